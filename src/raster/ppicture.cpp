// Slice pictures. Slices come from the picture's own item pool, so that clearing or freeing
// a picture gives every slice back at once.
#include "raster/ppicture.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "rastkit/rastkit.h"

namespace {

// Stores black pixels as one linked list of inclusive spans per row, and edits, walks and
// transforms those lists. BlackPSlice keeps a row sorted with at least one white column between
// spans, and the other operations rely on that order. The walk keeps its place in the picture
// itself, so removing a slice has to go through releaseSlice. The empty flag lets walks and
// transforms stop early, so whatever adds a slice must reset it; removing the last slice does not
// set it again.
constexpr int kSlicesPerBlock = 512;

PSlice* newSlice(PPicture* p, const char* name) {
    auto* s = static_cast<PSlice*>(AllocPoolItem(p->pool));
    if (!s) TraceError(RAST_ERR_NO_MEMORY, name);
    return s;
}

// The cursor holds the slice the walk returns next, so it must step on before that slice goes back
// to the pool. The caller unlinks the slice from its row.
void releaseSlice(PPicture* p, PSlice* s) {
    if (p->cursor == s) p->cursor = s->next;
    FreePoolItem(p->pool, s);
}

// Clips a span to the picture: false when nothing of it lies inside.
bool clipSpan(const PPicture* p, int& start, int row, int length, int& end) {
    end = start + length - 1;
    if (row < 0 || row >= p->height || length < 1 || end < 0 || start >= p->width) return false;
    start = std::max(start, 0);
    end = std::min(end, p->width - 1);
    return true;
}

}  // namespace

PPicture* AllocPPicture(int height, int width) {
    if (height < 1 || width < 1 || height > 32767 || width > 32767) {
        TraceError(RAST_ERR_RANGE, "AllocPPicture");
        return nullptr;
    }
    // The row heads follow the header in the same block, so one FreeMemory releases both.
    const std::size_t bytes = sizeof(PPicture) + sizeof(PSlice*) * std::size_t(height);
    auto* p = static_cast<PPicture*>(AllocMemory(bytes));
    if (!p) {
        TraceError(RAST_ERR_NO_MEMORY, "AllocPPicture");
        return nullptr;
    }
    p->height = static_cast<std::int16_t>(height);
    p->width = static_cast<std::int16_t>(width);
    p->cursorRow = -1;
    p->empty = 1;
    p->cursor = nullptr;
    p->rows = reinterpret_cast<PSlice**>(reinterpret_cast<char*>(p) + sizeof(PPicture));
    std::memset(p->rows, 0, sizeof(PSlice*) * std::size_t(height));
    p->pool = InitItemPool(sizeof(PSlice), kSlicesPerBlock);
    if (!p->pool) {
        FreeMemory(p);
        TraceError(RAST_ERR_NO_MEMORY, "AllocPPicture");
        return nullptr;
    }
    return p;
}

void ClearPPicture(PPicture* p) {
    if (!p) return;
    if (!p->empty) {
        std::memset(p->rows, 0, sizeof(PSlice*) * std::size_t(p->height));
        // The new pool is made before the old one is freed, so p->pool stays valid if this fails.
        ItemPool* fresh = InitItemPool(sizeof(PSlice), kSlicesPerBlock);
        if (fresh) {
            FreeItemPool(p->pool);
            p->pool = fresh;
        }
        // Without memory for a new pool the old one keeps its blocks; its items are lost
        // to reuse but stay owned, and go with the picture.
    }
    p->empty = 1;
    p->cursorRow = -1;
    p->cursor = nullptr;
}

void FreePPicture(PPicture* p) {
    if (!p) return;
    FreeItemPool(p->pool);
    FreeMemory(p);
}

void RewindPPicture(PPicture* p) {
    p->cursorRow = -1;
    p->cursor = nullptr;
}

// Stops one row early because NextPSlice steps forward before it reads: row 5 sets cursorRow to 4.
// A negative row acts as 0.
void SeekPPicture(PPicture* p, int row) {
    p->cursorRow = static_cast<std::int16_t>(std::max(row, 0) - 1);
    p->cursor = nullptr;
}

int NextPSlice(PPicture* p, int* start, int* row, int* length) {
    if (p->empty) return 0;
    PSlice* s = p->cursor;
    while (!s) {
        if (p->cursorRow + 1 >= p->height) {
            // Parked past the last row, so further calls keep returning 0 until a rewind or seek.
            p->cursorRow = p->height;
            return 0;
        }
        ++p->cursorRow;
        s = p->rows[p->cursorRow];
    }
    *start = s->start;
    *row = p->cursorRow;
    *length = s->end - s->start + 1;
    p->cursor = s->next;
    return 1;
}

// Returns 0 only when memory runs out; a span wholly outside the picture counts as done. Touching
// spans merge too: adding 5..7 to a row with 2..4 and 8..9 leaves the single span 2..9.
int BlackPSlice(PPicture* p, int start, int row, int length) {
    int end = 0;
    if (!clipSpan(p, start, row, length, end)) return 1;
    PSlice** link = &p->rows[row];
    while (*link) {
        PSlice* v = *link;
        if (end < v->start - 1) break;  // before v, not touching
        if (start > v->end + 1) {
            link = &v->next;
            continue;
        }
        v->start = static_cast<std::int16_t>(std::min<int>(start, v->start));
        int merged = std::max<int>(end, v->end);
        while (v->next && v->next->start <= merged + 1) {
            PSlice* w = v->next;
            merged = std::max<int>(merged, w->end);
            v->next = w->next;
            releaseSlice(p, w);
        }
        v->end = static_cast<std::int16_t>(merged);
        p->empty = 0;
        return 1;
    }
    PSlice* s = newSlice(p, "BlackPSlice");
    if (!s) return 0;
    s->start = static_cast<std::int16_t>(start);
    s->end = static_cast<std::int16_t>(end);
    s->next = *link;
    *link = s;
    p->empty = 0;
    return 1;
}

int WhitePSlice(PPicture* p, int start, int row, int length) {
    int end = 0;
    if (!clipSpan(p, start, row, length, end)) return 1;
    PSlice** link = &p->rows[row];
    while (*link) {
        PSlice* v = *link;
        if (v->start > end) break;
        if (v->end < start) {
            link = &v->next;
            continue;
        }
        if (v->start >= start && v->end <= end) {  // wholly covered
            *link = v->next;
            // link stays where it is, because it already leads to the slice after the removed one.
            releaseSlice(p, v);
            continue;
        }
        if (v->start >= start) {  // left part covered
            v->start = static_cast<std::int16_t>(end + 1);
            return 1;
        }
        if (v->end <= end) {  // right part covered
            v->end = static_cast<std::int16_t>(start - 1);
            link = &v->next;
            continue;
        }
        // The only case that needs memory. Whitening 4..5 in 2..9 leaves 2..3 and a new 6..9. If
        // the allocation fails the row is unchanged, since no other slice overlaps the span.
        PSlice* s = newSlice(p, "WhitePSlice");  // middle: split
        if (!s) return 0;
        s->start = static_cast<std::int16_t>(end + 1);
        s->end = v->end;
        s->next = v->next;
        v->next = s;
        v->end = static_cast<std::int16_t>(start - 1);
        return 1;
    }
    return 1;
}

// Adds to whatever the destination holds. It must not be the source, or spans just added to the
// next row would be grown again.
int DilatePPicture(const PPicture* source, PPicture* destination) {
    if (source->empty) return 1;
    for (int r = 0; r < source->height; ++r)
        for (const PSlice* s = source->rows[r]; s; s = s->next) {
            const int n = s->end - s->start + 1;
            for (int k = r - 1; k <= r + 1; ++k)
                if (!BlackPSlice(destination, s->start - 1, k, n + 2)) return 0;
        }
    return 1;
}

int ErodePPicture(const PPicture* source, PPicture* destination) {
    if (source->empty) return 1;
    for (int r = 0; r < source->height; ++r)
        for (const PSlice* s = source->rows[r]; s; s = s->next)
            if (!BlackPSlice(destination, s->start, r, s->end - s->start + 1)) return 0;
    const int w = source->width;
    // Every white run of the source, one column wider on each side, cleared in its own row
    // and the rows next to it; the picture's border counts as white.
    auto clear = [&](int r, int a, int b) {
        for (int k = r - 1; k <= r + 1; ++k)
            if (!WhitePSlice(destination, a - 1, k, b - a + 3)) return false;
        return true;
    };
    // Copying had to finish first, because clearing also reaches row r + 1. Rows -1 and height are
    // wholly white and clear the first and last rows. In a row of width 10 holding 3..6, the white
    // runs -1..2 and 7..10 clear up to column 3 and from column 6, leaving 4..5.
    for (int r = -1; r <= source->height; ++r) {
        const PSlice* s = (r >= 0 && r < source->height) ? source->rows[r] : nullptr;
        int prev = -2;  // column -1 is white
        for (; s; s = s->next) {
            if (prev + 1 <= s->start - 1 && !clear(r, prev + 1, s->start - 1)) return 0;
            prev = s->end;
        }
        if (!clear(r, prev + 1, w)) return 0;
    }
    return 1;
}

// Swaps rows and columns. The destination must start without slices and have a row for each source
// column and a column for each source row.
int MirrorPPicture(const PPicture* source, PPicture* destination) {
    if (source->empty) {
        destination->empty = 1;
        return 1;
    }
    destination->empty = 0;
    // Going from the bottom row up means a new pixel belongs at the head of its list, so no search
    // is needed. Black at rows 4, 3 and 1 of a column gives 4..4, then 3..4, then a separate 1..1
    // in front.
    for (int r = source->height - 1; r >= 0; --r)
        for (const PSlice* s = source->rows[r]; s; s = s->next)
            for (int c = s->start; c <= s->end; ++c) {
                PSlice* head = destination->rows[c];
                if (head && r >= head->start - 1) {
                    head->start = static_cast<std::int16_t>(std::min<int>(head->start, r));
                    continue;
                }
                PSlice* n = static_cast<PSlice*>(AllocPoolItem(destination->pool));
                if (!n) {
                    TraceError(RAST_ERR_NO_MEMORY, "MirrorPPicture");
                    return 0;
                }
                n->start = n->end = static_cast<std::int16_t>(r);
                n->next = head;
                destination->rows[c] = n;
            }
    return 1;
}

int MovePRow(PPicture* from, PPicture* to, int row) {
    if (!from || !to || row < 0 || row >= from->height) return 1;
    for (PSlice* s = from->rows[row]; s; s = s->next)
        if (!BlackPSlice(to, s->start, row, s->end - s->start + 1)) return 0;
    // Cleared only after the whole row was copied, so a failure may leave spans in both pictures
    // but loses none. The pictures must differ, or this would erase the row.
    ClearPRow(from, row);
    return 1;
}

// Stops at the first failure; rows before it have already moved.
int MovePRows(PPicture* from, PPicture* to, int first, int last) {
    for (int r = first; r <= last; ++r)
        if (!MovePRow(from, to, r)) return 0;
    return 1;
}

void ClearPRow(PPicture* p, int row) {
    if (!p || row < 0 || row >= p->height) return;
    PSlice* s = p->rows[row];
    p->rows[row] = nullptr;
    while (s) {
        // Read before the release, after which s belongs to the pool again.
        PSlice* n = s->next;
        releaseSlice(p, s);
        s = n;
    }
}
