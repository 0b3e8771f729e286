#pragma once
// Frame creator: turns a raster object's slices into the work record, one row frame per
// row from the object's first row to its last, each with the row's runs in column order.
// The later front-end stages (distance transform, centre location, thinning, tracing)
// work on this record in place.
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

struct VrRasterObject;
struct VrRaster;

constexpr int VR_FRAME_RUNS = 7;  // runs held by the row frame itself
constexpr int VR_BLOCK_RUNS = 9;  // runs per continuation block

struct VrRunEntry {
    std::int16_t start;
    std::uint16_t length;  // 0: no run
    // One value per pixel from the start column on, in chamfer units; null until the
    // distance transform fills it, and again once a later stage drops the run.
    std::int16_t* values;
};

struct VrFrameBlock {
    VrRunEntry runs[VR_BLOCK_RUNS];
    VrFrameBlock* prev;
    VrFrameBlock* next;
};

struct VrRowFrame {
    VrRowFrame* prev;
    VrRowFrame* next;
    std::int32_t runCount;
    VrRunEntry runs[VR_FRAME_RUNS];
    VrFrameBlock* prevBlock;  // always null for the row frame itself
    VrFrameBlock* nextBlock;
};

struct VrValueArena;

struct VrWorkRecord {
    VrRowFrame* firstRow;
    VrRowFrame* lastRow;
    std::int32_t pixelCount;
    std::int16_t xmin, xmax;
    std::uint16_t ymin, ymax;
    // Storage of the runs' distance values; released with the record.
    VrValueArena* values;
    // The row frames and their blocks, in one region released with the record (a large
    // object's taken whole from the system); null when each came from the heap.
    void* frameRegion;
    std::size_t frameRegionBytes;
    bool frameRegionLarge;
    // The row frames in order, in the frame region; the stages index them rather than
    // each walking the chain into a table of its own, a fresh one per stage.
    VrRowFrame** rowTable;
    std::int32_t rowCount;
    // The same for a record made without the frame creator, made when first asked for.
    std::vector<VrRowFrame*> rowsMade;
    // For a large object, the pixels of the row frames before each, in row order (one more
    // than there are frames), in the frame region: the later stages split their bands of
    // rows by it.
    std::span<std::int64_t> inkBefore;
};

VrWorkRecord* VrFrameCreator(const VrRasterObject* object);

// The first rows of `bands` bands over the record's `rows` row frames (and `rows` after
// them): about as many pixels in each, when the frame creator counted them, else as many
// rows.
std::vector<int> vrRecordBandStarts(const VrWorkRecord* record, int bands, int rows);
// The record's row frames in order.
std::span<VrRowFrame*> vrRecordRows(VrWorkRecord* record);
VrRowFrame* CreateFrameRecd(VrRaster* raster, int row);
void vrFreeFrameRecord(VrWorkRecord* record);

// Distance values of `length` pixels for a run of the record (uninitialised); null when
// memory runs out. vrReleaseRunValues drops a run's values (the reference becomes null).
std::int16_t* vrAllocRunValues(VrWorkRecord* record, int length);
void vrReleaseRunValues(VrWorkRecord* record, VrRunEntry* run);

// Run k (0 .. runCount - 1) of a row frame.
VrRunEntry* vrRowRun(VrRowFrame* frame, int k);

// Calls fn(VrRunEntry&) for every run of the row, left to right.
template <class F>
void vrForEachRun(VrRowFrame* frame, F&& fn) {
    int k = 0;
    for (; k < frame->runCount && k < VR_FRAME_RUNS; ++k)
        if (frame->runs[k].length) fn(frame->runs[k]);
    for (VrFrameBlock* b = frame->nextBlock; b && k < frame->runCount; b = b->next)
        for (int j = 0; j < VR_BLOCK_RUNS && k < frame->runCount; ++j, ++k)
            if (b->runs[j].length) fn(b->runs[j]);
}

// A scratch copy of one row's runs for the stages that compare neighbouring rows, ended
// by an entry with first = -1.
struct VrRowListEntry {
    std::int32_t first;
    std::int32_t last;  // inclusive
    std::int16_t* values;
    VrRunEntry* run;
};

// Fills `out` with the runs of `frame` (none for a null frame); with onlyWithValues, only
// the runs that have distance values.
void vrBuildRowList(VrRowFrame* frame, std::vector<VrRowListEntry>& out, bool onlyWithValues);

// The values of columns [x0, x0 + count) of a row list into out, 0 where the row has no
// value cell. `cur` starts at the list's first entry and moves along the row as
// successive windows do, left to right.
inline void vrGatherRowValues(const VrRowListEntry*& cur, int x0, int count, int* out) {
    for (int i = 0; i < count; ++i) out[i] = 0;
    while (cur->first != -1 && cur->last < x0) ++cur;
    const int x1 = x0 + count - 1;
    for (const VrRowListEntry* e = cur; e->first != -1 && e->first <= x1; ++e) {
        if (!e->values) continue;
        const int a = e->first > x0 ? e->first : x0;
        const int b = e->last < x1 ? e->last : x1;
        const std::int16_t* v = e->values + (a - e->first);
        for (int x = a; x <= b; ++x) out[x - x0] = *v++;
    }
}

// Looks up columns of one row list. Successive lookups may move either way; the cost is
// proportional to the distance moved.
class VrRowCursor {
public:
    explicit VrRowCursor(const VrRowListEntry* list) : begin_(list), cur_(list) {}
    // The value cell of column x, or null when x is not in a run that has values.
    std::int16_t* At(int x) {
        while (cur_->first != -1 && cur_->last < x) ++cur_;
        while (cur_ != begin_ && (cur_ - 1)->last >= x) --cur_;
        if (cur_->first == -1 || cur_->first > x || !cur_->values) return nullptr;
        return cur_->values + (x - cur_->first);
    }
    // The value at column x, 0 where there is none.
    int Value(int x) {
        const std::int16_t* p = At(x);
        return p ? *p : 0;
    }

private:
    const VrRowListEntry* begin_;
    const VrRowListEntry* cur_;
};
