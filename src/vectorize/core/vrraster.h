#pragma once
// The vectorizer's own small bilevel raster: per row a sorted list of black runs that
// never overlap or touch. All coordinates are unsigned 16-bit; anything outside the
// raster is refused (the operation returns 0 and changes nothing), never clipped.
#include <cstdint>

struct VrRasterRun {
    VrRasterRun* prev;
    VrRasterRun* next;
    std::uint16_t start;
    std::uint16_t end;  // inclusive
};

struct VrRasterPool;

struct VrRaster {
    std::uint16_t rows;
    std::uint16_t width;
    std::uint16_t cursorRow;  // 0xFFFF before the first row of a walk
    std::int16_t empty;       // 1 until the first run is set
    VrRasterRun* cursorRun;
    VrRasterRun** rowTable;  // first run of each row, null for an empty row
    VrRasterRun** rowTail;   // last run of each row: appending in column order costs O(1)
    VrRasterPool* pool;
};

VrRaster* VrRasterCreate(std::uint16_t rows, std::uint16_t width);
int VrRasterDestroy(VrRaster* raster);
void VrRasterRewind(VrRaster* raster);
VrRasterRun* VrRasterNextRun(VrRaster* raster, std::uint16_t* start, std::int16_t* row,
                             std::int16_t* length);

// 1, or 0 when refused. When memory runs out the raster is destroyed before the error
// entry is written, and 0 is returned if the abort callback returns.
int VrRasterSetRun(VrRaster* raster, int x, int row, int n);
int VrRasterClearRun(VrRaster* raster, int x, int row, int n);

// `set` 1 sets pixels, 0 clears them.
int VrRasterFillRect(int set, VrRaster* raster, int x1, int y1, int x2, int y2);
// `points` holds n pairs (x, y).
int VrRasterFillPolygon(int set, VrRaster* raster, const std::int16_t* points, int n);
int VrRasterDrawDisc(int set, VrRaster* raster, int x, int y, int diameter);
int VrRasterDrawLine(int set, VrRaster* raster, int x1, int y1, int x2, int y2, int width);
// Walks from (x2, y2) about (cx, cy) through the sweep to the direction of (x1, y1).
int VrRasterDrawArc(int set, VrRaster* raster, int cx, int cy, int x1, int y1, int x2, int y2,
                    int width);
