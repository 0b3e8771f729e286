#pragma once
// Object grabber: reads a bilevel image row by row as black runs and collects them into
// 8-connected raster objects. Each object keeps its runs as slices (a stretch over
// consecutive rows with exactly one run per row), 18 runs to a block.
#include <cstdint>
#include <functional>

struct TPicture;
struct VrGrabArena;

constexpr int VR_RUNS_PER_BLOCK = 18;

struct VrRun {
    std::int32_t start;
    std::int32_t length;  // 0: entry not used yet
};

struct VrRunBlock18 {
    VrRun runs[VR_RUNS_PER_BLOCK];
    VrRunBlock18* prev;
    VrRunBlock18* next;
};

struct VrSlice {
    VrSlice* prev;
    VrSlice* next;
    std::int32_t firstRow;
    std::int32_t lastRow;
    VrRunBlock18* firstBlock;
    VrRunBlock18* lastBlock;
};

struct VrRasterObject {
    VrRasterObject* prev;
    VrRasterObject* next;
    VrSlice* firstSlice;
    VrSlice* lastSlice;
    std::int32_t pixelCount;
    std::int32_t xmin, xmax;
    std::int32_t ymin, ymax;
    // Grabber-internal: the object this one was merged into (null while alive).
    VrRasterObject* mergedInto;
    // The memory of the grab that made the object (its slices, blocks and itself), shared
    // with the other objects of the grab and freed with the last of them; null when each
    // piece is the heap's.
    VrGrabArena* arena;
};

struct VrObjectList {
    std::int32_t xmin, xmax, ymin, ymax;
    std::int32_t count;
    double resolution;
    VrRasterObject* first;
    VrRasterObject* second;
};

// Delivers the next row's runs as (start, end) pairs, end one past the last black pixel,
// ended by a start of -1; null when there are no more rows.
using VrRowSource = std::function<const std::int32_t*()>;

// Null when the image holds no object (or on failure, after an error log entry).
VrObjectList* VrObjectGrabber(const VrRowSource& source, std::int32_t xmin, std::int32_t ymin,
                              std::int32_t xmax, std::int32_t ymax, double resolution);
VrObjectList* VrObjectGrabberImage(TPicture* image);

void vrFreeRasterObject(VrRasterObject* object);
void vrFreeRasterObjectList(VrRasterObject* first);
// Frees both chains of a list and the list itself.
void vrFreeObjectList(VrObjectList* list);
