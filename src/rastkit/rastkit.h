#pragma once
// The raster kit: bilevel tiled images and the operations on them.
//
// An image (rastImage, the same object as a TPicture) is height rows by width columns
// of one bit per pixel, black = 1, cut into tiles of 32 x 32 pixels. A tile is an
// all-white marker, an all-black marker or a 128-byte bitmap: 32 rows of 4 bytes, the
// leftmost pixel in the most significant bit of the first byte. Pixels of a bitmap tile
// that lie beyond the image's right or bottom edge are always white, and a tile that
// reaches past an edge is never an all-black marker.
//
// Conventions:
// - Routines named rast... take images and doubles and return 1 for success, 0 for
//   failure (image-making routines return the image or null). Routines named ...TPicture
//   take integers. Every failure records a kit error (rastGetError) through TraceError.
// - A run list is a row's runs as pairs (first column, column after the run), ascending,
//   ended by -1. Spans are inclusive (first column, last column).
// - Row words: word k of a row holds columns 32k .. 32k + 31, the leftmost pixel in the
//   most significant bit of the 32-bit value.
// - Routines that fail for lack of memory leave every image they were given as it was.
//   The move forms of the booleans (flag 1) allocate nothing.
// - The last error and the status of the last file transfer are the calling thread's
//   own. The rest of the kit's state (allocator hook, trace hook, memory counts) belongs
//   to the allocator and so to the process; a RastKitScope gives a test clean hooks for
//   its lifetime. Allocation and the counts may be used from several threads at once
//   (each image by one thread at a time); the hooks are set while no other thread works.
#include <cstddef>
#include <cstdint>

#include "rastkit/geom.h"

struct TPicture;
typedef TPicture* rastImage;

// ---------------------------------------------------------------------------------
// Errors
enum : int {
    RAST_ERR_NONE = 0,
    RAST_ERR_NO_MEMORY = 1,
    RAST_ERR_GEOMETRY = 2,  // degenerate geometry (for instance three collinear points)
    RAST_ERR_LOGGING = 4,   // moving tiles out of an image whose undo logging is on
    RAST_ERR_NO_GC = 5,
    RAST_ERR_NO_ARGUMENT = 6,
    RAST_ERR_NO_IMAGE = 7,
    RAST_ERR_RANGE = 8,
    RAST_ERR_TOO_LARGE = 9,
    RAST_ERR_POLYGON = 12,  // a polygon of fewer than four vertices
    RAST_ERR_COLOR = 18,
    RAST_ERR_STOPPED = 20,  // stopped by a progress callback
};

int rastGetError();
int rastErrorIs(int code);
void rastClearError();
// Reports a failure: hands (code, name) to the trace hook, if any, and records the code
// as the last error.
void TraceError(int code, const char* name);
// Error trace hook: receives every TraceError (and TraceErrorMessage) call.
typedef void (*rastTraceHookFunc)(int code, const char* text);
void rastSetTraceHook(rastTraceHookFunc hook);
// A failure with a free-form message (the recogniser passes "ERROR: ..." texts).
void TraceErrorMessage(int code, const char* message);

// ---------------------------------------------------------------------------------
// Memory. Every allocation of the kit goes through one allocator; a test hook can make
// any allocation fail. The hook is asked before each allocation with its size; a
// non-zero answer makes that allocation fail.
typedef int (*rastAllocHookFunc)(std::size_t bytes, void* context);
void rastSetAllocHook(rastAllocHookFunc hook, void* context);
// Number of allocations the allocator has served or refused since the process started;
// lets tests prove that a routine allocates nothing.
std::uint64_t rastAllocationCount();
std::size_t rastMemoryInUse();
std::size_t rastMemoryPeak();

// The kit's hooks for the length of a scope (a test, a fuzzer's input): it starts with
// no trace hook, no allocator hook, the calling thread's last error cleared and the peak
// measured from the memory in use. At its end the hooks and the last error of before
// come back and the peak keeps the larger of both. Scopes nest; they are made and ended
// while no other thread works.
class RastKitScope {
public:
    RastKitScope();
    ~RastKitScope();
    RastKitScope(const RastKitScope&) = delete;
    RastKitScope& operator=(const RastKitScope&) = delete;
    // What the allocator served or refused since the scope began.
    std::uint64_t Allocations() const;

private:
    rastTraceHookFunc m_traceHook;
    rastAllocHookFunc m_allocHook;
    void* m_allocContext;
    int m_lastError;
    std::uint64_t m_allocations;
    std::size_t m_peak;
};

void* AllocMemory(std::size_t bytes);
void* AllocZeroMemory(std::size_t bytes);
void* ReallocMemory(void* block, std::size_t bytes);
void FreeMemory(void* block);

// Fixed-size item pools: items come from blocks of itemsPerBlock items; freed items are
// reused; FreeItemPool releases every block at once. Items are zero-filled.
struct ItemPool;
ItemPool* InitItemPool(std::size_t itemSize, int itemsPerBlock);
void* AllocPoolItem(ItemPool* pool);
void FreePoolItem(ItemPool* pool, void* item);
void FreeItemPool(ItemPool* pool);

// Run buffer for a row of `length` columns: room for every run of such a row and the
// terminator (length + 4 entries), initialised to an empty list.
std::int32_t* alloc_sline(int length);
void free_sline(std::int32_t* runs);

// ---------------------------------------------------------------------------------
// Images
constexpr std::int32_t kRastMaxSide = 2147483647;

// A new all-white image; sides rounded to whole pixels. Null with error 9 when a side
// exceeds 2147483647, 8 when it is below 1, 1 when memory runs out.
rastImage rastAllocImage(double rows, double columns);
// A new all-white image of the same size and resolutions as `like`.
rastImage rastAllocRegisterImage(rastImage like);
int rastFreeImage(rastImage image);        // NULL: 0
int rastClearImage(rastImage image);       // all white; needs no memory
rastImage rastCopyImage(rastImage image);  // same size, pixels and resolutions; no undo log
// Changes the size in place: the content keeps its place from the top left corner, what
// falls outside is cut, new pixels are white.
int rastResizeImage(rastImage image, double rows, double columns);
int rastSetImageDPI(rastImage image, double rowDpi, double columnDpi);
double rastGetImageRowDPI(rastImage image);
double rastGetImageColumnDPI(rastImage image);
double rastGetImageWidth(rastImage image);
double rastGetImageHeight(rastImage image);
int rastImageIsAllWhite(rastImage image);
// The box of the black content widened to whole tiles (min 32k, max 32k + 31); four
// zeros for an all-white image; 0 for NULL.
int rastGetImageBounds(rastImage image, double* xmin, double* ymin, double* xmax, double* ymax);
// Pixel tests; a pixel outside the image counts as white.
int rastPixelIsBlack(rastImage image, double x, double y);
int rastPixelIsWhite(rastImage image, double x, double y);
// The black pixel nearest to (x, y) (Euclidean distance between pixel positions; ties go
// to the smaller row, then the smaller column). 1 and the pixel in *found; 0 when the
// image has no black pixel.
int rastFindClosestBlackPixel(rastImage image, const G_POINT* point, G_POINT* found);
// Packing: uniform bitmap tiles become markers (white, black or both).
int rastPackWhiteImage(rastImage image);
int rastPackBlackImage(rastImage image);
int rastPackImage(rastImage image);

TPicture* AllocTPicture(int rows, int columns);
TPicture* AllocTPictureLike(const TPicture* like);
int ClearTPicture(TPicture* picture);
void FreeTPicture(TPicture* picture);
int TPictureIsWhite(const TPicture* picture);
int PixelIsBlackTPicture(const TPicture* picture, int x, int y);
int SetPixelTPicture(TPicture* picture, int x, int y, int colour);
int TPictureRows(const TPicture* picture);
int TPictureColumns(const TPicture* picture);

// ---------------------------------------------------------------------------------
// Tiles: the tiled store itself, for routines that work tile by tile.
enum : int { TILE_WHITE = 0, TILE_BLACK = 1, TILE_BITMAP = 2 };
constexpr int kTileSide = 32;
constexpr int kTileBytes = 128;

int TileRowsTPicture(const TPicture* picture);     // (rows + 31) / 32
int TileColumnsTPicture(const TPicture* picture);  // (columns + 31) / 32
int GetTileKindTPicture(const TPicture* picture, int tileRow, int tileColumn);
// The bitmap of a bitmap tile (read only); null for a marker.
const std::uint8_t* GetTileBitsTPicture(const TPicture* picture, int tileRow, int tileColumn);
// Makes the tile a writable bitmap (a marker is expanded, a logged image's tile is saved
// in the undo log first) and returns its bits; null with error 1 when memory runs out.
// The caller must keep the pixels beyond the image's edges white.
std::uint8_t* MakeTileBitmapTPicture(TPicture* picture, int tileRow, int tileColumn);
// Bits of a tile row that lie inside the image (pixel order, leftmost in bit 31), and
// the number of the tile's rows inside the image.
std::uint32_t TileColumnMaskTPicture(const TPicture* picture, int tileColumn);
int TileHeightTPicture(const TPicture* picture, int tileRow);

// Row r (0..31) of a tile bitmap as a 32-bit value in pixel order (leftmost pixel in
// bit 31), and the reverse.
inline std::uint32_t TileRowBits(const std::uint8_t* bits, int r) {
    const std::uint8_t* p = bits + 4 * r;
    return (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) | (std::uint32_t(p[2]) << 8) |
           std::uint32_t(p[3]);
}
inline void SetTileRowBits(std::uint8_t* bits, int r, std::uint32_t v) {
    std::uint8_t* p = bits + 4 * r;
    p[0] = std::uint8_t(v >> 24);
    p[1] = std::uint8_t(v >> 16);
    p[2] = std::uint8_t(v >> 8);
    p[3] = std::uint8_t(v);
}

// ---------------------------------------------------------------------------------
// Rows
// Reads the black runs of `row` between columns x0 and x1 (inclusive) into `runs`
// (which must hold x1 - x0 + 4 entries). Returns the number of runs, or -1 (error 7 or
// 8; the list is then empty).
int GetRunsTPicture(const TPicture* picture, int row, int x0, int x1, std::int32_t* runs);
// Writes a run list into `row` in `colour` (1 black, 0 white); runs are clipped to the
// image. 1, or 0 on failure (no memory: the row is as it was).
int PutRunsTPicture(TPicture* picture, int row, const std::int32_t* runs, int colour);
// Paints columns x0 .. x1 (inclusive, clipped) of `row` in `colour`.
int PutSpanTPicture(TPicture* picture, int row, int x0, int x1, int colour);
// Whole rows as words ((columns + 31) / 32 of them). Get sets the bits beyond the width
// to 0; Put ignores them.
int GetWordsTPicture(const TPicture* picture, int row, std::uint32_t* words);
int PutWordsTPicture(TPicture* picture, int row, const std::uint32_t* words);

// ---------------------------------------------------------------------------------
// Boolean operations: destination op= source, both of one size (else error 8). With
// move 1 the source's tiles are handed over, the source is left white and nothing is
// allocated (error 4 when the source's undo logging is on). Exception: the exclusive or
// of an all-black source tile onto a bitmap tile that the destination's undo log has
// not saved yet needs one tile.
int rastOrImage(rastImage destination, rastImage source, int move);
// first OR= source and second OR= source as one operation: both change, or neither when
// memory runs out. A source read once for both is cheaper than two copies of it.
int rastOrImageIntoBoth(rastImage first, rastImage second, rastImage source);
int rastAndImage(rastImage destination, rastImage source, int move);
int rastAndNotImage(rastImage destination, rastImage source, int move);
int rastXorImage(rastImage destination, rastImage source, int move);
int rastNotImage(rastImage image);
// destination = a AND b (the destination's former content is replaced).
int rastImageAndImage(rastImage a, rastImage b, rastImage destination);

int TPictureOrTPicture(TPicture* destination, TPicture* source, int move);
int TPictureAndTPicture(TPicture* destination, TPicture* source, int move);
int TPictureAndNotTPicture(TPicture* destination, TPicture* source, int move);
int TPictureXorTPicture(TPicture* destination, TPicture* source, int move);

// ---------------------------------------------------------------------------------
// Transforms. The ...Data routines keep the image's frame (what leaves it is cut) and
// return a new image of the same size and resolutions; with giveUp 1 the source is
// cleared once the result is made. On failure they return null and leave the source
// as it was. Angles count counter-clockwise as seen (y upwards); a pixel is mapped by
// its centre. Scale factors are given as (rows, columns), that is (y, x).
rastImage rastTranslateImageData(rastImage source, double dx, double dy, int giveUp);
rastImage rastRotateImageData(rastImage source, double angle, const G_POINT* centre, int giveUp);
rastImage rastScaleImageData(rastImage source, double rowFactor, double columnFactor,
                             const G_POINT* about, int giveUp);
// Mirror about the line through `point` at `angle`.
rastImage rastMirrorImageData(rastImage source, double angle, const G_POINT* point, int giveUp);
// The whole image rotated; the new image is as large as the rotated bounds. Quarter
// turns are exact.
rastImage rastRotateImage(rastImage source, double angle, int giveUp);
// The whole image scaled to round(rows x rowFactor) by round(columns x columnFactor).
rastImage rastScaleImage(rastImage source, double rowFactor, double columnFactor, int giveUp);
// The window (xmin, ymin) .. (xmax, ymax), maxima exclusive, scaled into a new image of
// `columns` by `rows` pixels; pixels outside the source are white. A side that is one
// pixel larger than the window's is read pixel for pixel with the window's far edge
// included, so that a window given inclusively copies at scale 1 as well.
rastImage rastScaleImageWindow(rastImage source, const G_EXTENTS* window, double columns,
                               double rows);
// In place: left-right and top-bottom mirrors.
int rastHorizontalMirrorImage(rastImage image);
int rastVerticalMirrorImage(rastImage image);
// In place: transpose (rows become columns). The panic form needs no memory.
int MirrorDiagonalTPicture(TPicture* picture);
int MirrorDiagonaTPicturePanic(TPicture* picture);

// ---------------------------------------------------------------------------------
// Graphics context and drawing. Lines, arcs, circles and polylines are drawn with a
// round pen of the context's width in whole pixels (below 1 taken as 1); points are
// the pen's dot. Filled shapes include their outline. Drawing either completes or, for
// lack of memory, leaves the image as it was.
struct rastGCRec {
    int colour;     // 0 white, 1 black
    int lineWidth;  // whole pixels
};
typedef rastGCRec* rastGC;

rastGC rastAllocGC();  // black, width 1
int rastFreeGC(rastGC gc);
int rastSetGCColor(rastGC gc, int colour);  // 0 or 1, else error 18
int rastSetGCLineWidth(rastGC gc, int width);

int rastPoint(rastImage image, rastGC gc, const G_POINT* point);
int rastLine(rastImage image, rastGC gc, const G_LINE* line);
// Arc from the start angle counter-clockwise to the end angle.
int rastDrawArc(rastImage image, rastGC gc, const G_ARC* arc);
int rastDrawCircle(rastImage image, rastGC gc, const G_CIRC* circle);
int rastDrawPline(rastImage image, rastGC gc, const G_PLINE* polyline);
// Filled polygon, even-odd, closed implicitly; vertices in pixels. Consecutive repeated
// vertices are dropped; fewer than four vertices left (a closed triangle has four) is
// error 12. The I form rounds the vertices to whole pixels first.
int rastDrawFilledPolygon(rastImage image, rastGC gc, const G_PGON* polygon);
int rastDrawFilledPolygonI(rastImage image, rastGC gc, const G_PGON* polygon);
// Pixels from (xmin, ymin) to (xmax, ymax) inclusive, rounded to whole pixels.
int rastDrawFilledRectangle(rastImage image, rastGC gc, const G_EXTENTS* rectangle);

int DrawThinLineTPicture(TPicture* picture, int x1, int y1, int x2, int y2, int colour);
int FillRectangleTPicture(TPicture* picture, int xmin, int ymin, int xmax, int ymax, int colour);
// points: count pairs (x, y).
int FillPolygonTPicture(TPicture* picture, const std::int32_t* points, int count, int colour);
int DrawFilledCircleTPicture(TPicture* picture, int cx, int cy, int radius, int colour);

// ---------------------------------------------------------------------------------
// Undo log by tiles. Protect gives the image an empty log with logging on (a protected
// image's log is emptied); while logging is on, the first change to a tile saves the
// tile as it was. Disable switches logging off and forgets the saved tiles, enable
// switches it on; reset forgets the saved tiles; abandon removes the log. Toggle
// exchanges the saved tiles with the current ones, so that a second toggle redoes.
// Inquire writes the changed pixels (saved XOR current) into a destination of the same
// size, replacing its content. Changing an image's geometry in place (resize, mirror,
// transpose) empties its log. None but protect and inquire needs memory.
int rastUndoProtectImage(rastImage image);
int rastUndoDisableImage(rastImage image);
int rastUndoEnableImage(rastImage image);
int rastUndoResetImage(rastImage image);
int rastUndoAbandonImage(rastImage image);
int rastUndoToggleImage(rastImage image);
int rastUndoInquireImage(rastImage image, rastImage destination);
int rastUndoIsLogging(rastImage image);  // 1 when the image has a log with logging on

// ---------------------------------------------------------------------------------
// Display of a window of an image on a canvas of `columns` by `rows` pixels. The window
// (xmin, ymin, xmax, ymax) is in image pixels, maxima exclusive; each canvas pixel
// covers a block of image pixels and is black when any of them is (a canvas larger than
// the window repeats pixels). Pixels outside the image are white.
//
// Line form: one call per black run of a canvas row, (first column, last column
// inclusive, row), offsets added.
typedef void (*rastLineFunc)(int x1, int x2, int y);
int rastDisplayImageAsLineDraw(rastImage image, rastLineFunc line, int xOffset, int yOffset,
                               int columns, int rows, const G_EXTENTS* window);
// Scanline form: init(context, columns, rows) once; then for every canvas row either
// sline(context, y, buffer) with the row packed in `slineBuffer` ((columns + 7) / 8
// bytes, leftmost pixel in the most significant bit), or, without a scanline function,
// the whole canvas packed row after row into `bitmapBuffer` and one
// bitmap(context, rows, bitmapBuffer); then term(context). A callback that returns 0
// stops the display (error 20).
typedef int (*rastDispInitFunc)(void* context, int columns, int rows);
typedef void (*rastDispTermFunc)(void* context);
typedef int (*rastSlineFunc)(void* context, int y, unsigned char* buffer);
typedef int (*rastBitmapFunc)(void* context, int rows, unsigned char* buffer);
int rastDisplayImage(rastImage image, void* context, rastDispInitFunc init, rastDispTermFunc term,
                     rastSlineFunc sline, unsigned char* slineBuffer, rastBitmapFunc bitmap,
                     unsigned char* bitmapBuffer, int rows, int columns, int xOffset, int yOffset,
                     const G_EXTENTS* window);

// ---------------------------------------------------------------------------------
// Statistics for tests and benchmarks.
struct TPictureTileCounts {
    std::int64_t white;
    std::int64_t black;
    std::int64_t bitmap;
};
TPictureTileCounts CountTilesTPicture(const TPicture* picture);
// The black pixels of a picture (0 for none).
std::int64_t CountBlackTPicture(const TPicture* picture);
