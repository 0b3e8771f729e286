#pragma once
// Slice pictures: a rectangular region of a bilevel image kept, row by row, as sorted lists
// of black spans. The line, circle and arc selections move spans between several such
// pictures, walk them in row order, thicken, thin and transpose them; all of this is cheap
// here and costly on the tiled image.
#include <cstdint>

struct ItemPool;

struct PSlice {
    PSlice* next;
    std::int16_t start;
    std::int16_t end;  // inclusive
};

struct PPicture {
    std::int16_t height;
    std::int16_t width;
    std::int16_t cursorRow;  // -1: before the first row
    std::int16_t empty;      // 1 while known to hold nothing
    PSlice* cursor;          // next slice of the cursor row; null: go on with the next row
    ItemPool* pool;
    PSlice** rows;  // one head per row, in the same block as the header
};

PPicture* AllocPPicture(int height, int width);
void ClearPPicture(PPicture* p);
void FreePPicture(PPicture* p);
void RewindPPicture(PPicture* p);
void SeekPPicture(PPicture* p, int row);
// The next slice in row, then column order; 0 at the end. The slice just returned may be
// removed and slices may be added while walking.
int NextPSlice(PPicture* p, int* start, int* row, int* length);
int BlackPSlice(PPicture* p, int start, int row, int length);
int WhitePSlice(PPicture* p, int start, int row, int length);
int DilatePPicture(const PPicture* source, PPicture* destination);
int ErodePPicture(const PPicture* source, PPicture* destination);
int MirrorPPicture(const PPicture* source, PPicture* destination);

// The first slice of a row; null for an empty row, a row outside the picture or no picture.
inline const PSlice* RowPSlices(const PPicture* p, int row) {
    if (!p || p->empty || row < 0 || row >= p->height) return nullptr;
    return p->rows[row];
}
inline bool RowHasPSlice(const PPicture* p, int row) { return RowPSlices(p, row) != nullptr; }
// Moves every slice of a row from one picture to another; 0 when memory ran out.
int MovePRow(PPicture* from, PPicture* to, int row);
// Moves rows first..last; 0 when memory ran out.
int MovePRows(PPicture* from, PPicture* to, int first, int last);
// Removes every slice of a row.
void ClearPRow(PPicture* p, int row);
