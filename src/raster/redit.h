#pragma once
// The raster edit command interpreter: one entry, RasterEdit (command, handle), through
// which every raster operation of the program goes. It works on one process-wide edit
// context (reditctx.h); this header is what callers need: the command codes, the
// geometric records, every command's handle and the status codes.
//
// Handles are plain records owned by the caller. Field accessors are the macros below
// (REDIT_LOAD_FN(&h), G_EXTENTS_XMIN(&REDIT_ZOOM_VIEWPORT(&h)), ...); the transcript that
// GTXTRACE switches on prints the fields through the same names.
#include <cstdint>

#include "rastkit/geom.h"
#include "vectorize/run/vrcadr2v.h"
#include "vectorize/run/vrparam.h"

// The geometric records G_POINT, G_EXTENTS, G_LINE, G_CIRC, G_ARC, G_PGON and G_PLINE
// with their accessors are the kit's (rastkit/geom.h): the engine's handles are made of
// them.

// ---------------------------------------------------------------------------------------
// Command codes. Codes 18, 20, 40, 43, 65 and 83 have no handler; 24, 44 and 60 are
// accepted without effect.

enum : unsigned {
    REDIT_LOAD = 2,
    REDIT_WINDOW = 3,
    REDIT_ERASE = 4,
    REDIT_SAVE = 5,
    REDIT_POLYGON = 6,
    REDIT_MOVE = 7,
    REDIT_PASTE = 8,
    REDIT_LINE = 9,
    REDIT_COPY = 10,
    REDIT_CUT = 11,
    REDIT_ARC = 12,
    REDIT_ROTATE = 13,
    REDIT_CIRCLE = 14,
    REDIT_SPECKLE = 15,
    REDIT_PREVIOUS = 16,
    REDIT_ALL = 17,
    REDIT_OBJECT = 19,
    REDIT_SCALE = 21,
    REDIT_CROP = 22,
    REDIT_FLIP = 23,
    REDIT_CANVAS = 24,
    REDIT_ADD = 25,
    REDIT_UNDO = 26,
    REDIT_REDRAW = 27,
    REDIT_UNPICK = 28,
    REDIT_STATUS = 29,
    REDIT_FUNCTION = 30,
    REDIT_REMOVE = 31,
    REDIT_CLEAR = 32,
    REDIT_COLOR = 33,
    REDIT_CANCEL = 34,
    REDIT_ZOOM = 35,
    REDIT_PICK_SELECT = 36,
    REDIT_PICK_CUT = 37,
    REDIT_PLINE = 38,
    REDIT_APPLY = 39,
    REDIT_CREATE = 41,
    REDIT_MERGE = 42,
    REDIT_REPLACE = 44,
    REDIT_SPECK_END = 45,
    REDIT_DESKEW = 46,
    REDIT_CLOSE = 47,
    REDIT_SAVE_SELECTION = 48,
    REDIT_SCALE_SELECTION = 49,
    REDIT_ZOOM_SELECTION = 50,
    REDIT_BEGIN_RASTERIZE = 51,
    REDIT_END_RASTERIZE = 52,
    REDIT_SHUTDOWN = 53,  // internal: fatal reset after a memory failure
    REDIT_GET_DEFAULTS = 54,
    REDIT_SET_DEFAULTS = 55,
    REDIT_SET_CUR_RAST_LAYER = 56,
    REDIT_SET_LAYER_VISIBLE = 57,
    REDIT_SET_COLOR_BY_LAYER = 58,
    REDIT_SET_INSERT_BY_LAYER = 59,
    REDIT_ROTATE_ALL = 60,
    REDIT_CONVERT = 61,
    REDIT_INVERT = 62,
    REDIT_RESIZE = 63,
    REDIT_TURN = 64,
    REDIT_MIRROR = 66,
    REDIT_PICK_ENT = 67,
    REDIT_PICK_SHOW_ENT = 68,
    REDIT_VIEW = 69,
    REDIT_POINT = 70,
    REDIT_SNAP = 71,
    REDIT_BOUNDS = 72,
    REDIT_RECT_ARRAY = 73,
    REDIT_POLAR_ARRAY = 74,
    REDIT_CROSSING = 75,
    REDIT_PCROSSING = 76,
    REDIT_INSIDE = 77,
    REDIT_PINSIDE = 78,
    REDIT_LAYER = 79,
    REDIT_TEXTLINE = 80,
    REDIT_TEXTWINDOW = 81,
    REDIT_CONVERT_TEXT = 82,
    REDIT_CONTOUR = 84,
    REDIT_SEGMENT_POINT = 85,  // selection step like REDIT_POINT; draws nothing
    REDIT_EDGE = 86,
    REDIT_LAYER_STATUS = 87,
    REDIT_LAYER_ZOOM = 88,
    REDIT_TEXT_ICR_CORRECT = 89,  // applies recognition corrections
    REDIT_TEXT_ICR_INIT = 90,
    REDIT_TEXT_ICR_OPEN = 91,
    REDIT_TEXT_ICR_TRAIN = 92,
    REDIT_TEXT_ICR_SAVE = 93,
    REDIT_TEXT_ICR_CLOSE = 94,
    REDIT_STROKE_WIDTH = 95,   // stroke width at the black pixel nearest a point
    REDIT_SEGMENT_SIZE = 96,   // size of the segment at a point
    REDIT_MULTI_POLYGON = 97,  // selection step like REDIT_POLYGON; draws several rings
    REDIT_TEXT_WORD_INIT = 98,
    REDIT_TEXT_WORD_SAVE = 99,
    REDIT_TEXT_TOUCH_INIT = 100,
    REDIT_GET_ROW = 101,
    REDIT_PUT_ROW = 102,
    REDIT_WARP = 103,
    REDIT_REDRAW_SELECTION = 104,
    REDIT_REDRAW_RASTER = 105,
};

// ---------------------------------------------------------------------------------------
// Status codes of RasterEdit. 0 is success; callers treat every other value as failure
// except the answers of REDIT_LAYER_STATUS.

namespace redit {
inline constexpr int kOk = 0;
inline constexpr int kShutDown = 1;      // the edit context is shut down
inline constexpr int kCurrentLayer = 2;  // answer of REDIT_LAYER_STATUS
inline constexpr int kWriteFailed = 6;
inline constexpr int kNoSource = 7;
inline constexpr int kTooLarge = 9;
inline constexpr int kNoPrevious = 14;
inline constexpr int kHasSteps = 15;
inline constexpr int kCannotUnpick = 17;
inline constexpr int kNothingSelected = 18;
inline constexpr int kBadFile = 19;
inline constexpr int kNoRaster = R2V_NOTHING;
inline constexpr int kRasterLost = 21;
inline constexpr int kDrawNoMemory = 22;
inline constexpr int kBadSize = 23;
inline constexpr int kFailed = R2V_ABORTED;
inline constexpr int kImportFailed = 25;
inline constexpr int kImportWarning = 26;
inline constexpr int kNoMemory = R2V_NO_MEMORY;
inline constexpr int kRotateFailed = 28;
inline constexpr int kEmptyScale = 29;
// A command whose handler is not part of this build yet. Never returned by a finished
// interpreter; it keeps an unbuilt command from passing for a success.
inline constexpr int kNotBuilt = 99;

// Selection operations (the codes of REDIT_ADD and REDIT_REMOVE; 1 after a reset).
inline constexpr int kOpReset = 1;
inline constexpr int kOpAdd = 25;
inline constexpr int kOpRemove = 31;
}  // namespace redit

// ---------------------------------------------------------------------------------------
// Callbacks.

// Line callback of the display: one run x1..x2 (inclusive) of target row y.
using reditLineFunc = void (*)(int x1, int x2, int y);
// Colour function: called with (drawing colour, base colour) whenever the colour changes.
using reditColorFunc = void (*)(int drawColor, int baseColor);
// Callbacks of the scanline display (used only when no line callback is installed).
using reditDispInitFunc = int (*)(void* userContext, int columns, int rows);
using reditDispTermFunc = void (*)(void* userContext);
using reditSlineFunc = int (*)(void* userContext, int y, unsigned char* slineBuff);
using reditBitmapFunc = int (*)(void* userContext, int rows, unsigned char* bitmapBuff);
// Result callback of the conversions: (record kind, record) -> int.
using reditResultFunc = VrResultCallback;
// Export callback of REDIT_SAVE: called with 0 and the address of a name pointer.
using reditExportFunc = int (*)(int phase, char** name);

// ---------------------------------------------------------------------------------------
// Handles of the file and buffer commands.

struct reditLoad {
    char fn[256];
    double angle;
    std::int32_t fmt;  // 0 = detect
    double rowDpi;     // both non-zero: import with these resolutions
    double columnDpi;
    std::int32_t driverArg;  // handed unchanged to the format driver
    // Above one: a large page's rows are written into the image on another thread while
    // the next are decoded.
    std::int32_t threads;
};
#define REDIT_LOAD_FN(h) ((h)->fn)
#define REDIT_LOAD_ANGLE(h) ((h)->angle)
#define REDIT_LOAD_FMT(h) ((h)->fmt)
#define REDIT_LOAD_ROW_DPI(h) ((h)->rowDpi)
#define REDIT_LOAD_COLUMN_DPI(h) ((h)->columnDpi)
#define REDIT_LOAD_DRIVER_ARG(h) ((h)->driverArg)

struct reditSave {
    char fn[256];
    double angle;
    std::int32_t fmt;
    reditExportFunc function;  // optional
};
#define REDIT_SAVE_FN(h) ((h)->fn)
#define REDIT_SAVE_ANGLE(h) ((h)->angle)
#define REDIT_SAVE_FMT(h) ((h)->fmt)
#define REDIT_SAVE_FUNCTION(h) ((h)->function)

struct reditSaveSelection {
    char fn[256];
    std::int32_t fmt;
};
#define REDIT_SAVE_SELECTION_FN(h) ((h)->fn)
#define REDIT_SAVE_SELECTION_FMT(h) ((h)->fmt)

struct reditPaste {
    char fn[256];  // a file, or "PasteBuffer"
    G_POINT insert;
    std::int32_t fmt;
    double rowDpi;
    double columnDpi;
};
#define REDIT_PASTE_FN(h) ((h)->fn)
#define REDIT_PASTE_INSERT(h) ((h)->insert)
#define REDIT_PASTE_FMT(h) ((h)->fmt)
#define REDIT_PASTE_ROW_DPI(h) ((h)->rowDpi)
#define REDIT_PASTE_COLUMN_DPI(h) ((h)->columnDpi)

struct reditCut {
    char fn[256];  // a file, or "PasteBuffer"
    G_EXTENTS window;
    std::int32_t fmt;
};
#define REDIT_CUT_FN(h) ((h)->fn)
#define REDIT_CUT_WINDOW(h) ((h)->window)
#define REDIT_CUT_FMT(h) ((h)->fmt)

struct reditCreate {
    double width;
    double height;
    double rowDpi;
    double colDpi;
};
#define REDIT_CREATE_WIDTH(h) ((h)->width)
#define REDIT_CREATE_HEIGHT(h) ((h)->height)
#define REDIT_CREATE_ROW_DPI(h) ((h)->rowDpi)
#define REDIT_CREATE_COL_DPI(h) ((h)->colDpi)

struct reditStatus {  // written by REDIT_STATUS
    double width;
    double height;
    double rowDpi;
    double colDpi;
    std::int32_t fmt;  // format of the last import, 0 after REDIT_CREATE
};
#define REDIT_STATUS_WIDTH(h) ((h)->width)
#define REDIT_STATUS_HEIGHT(h) ((h)->height)
#define REDIT_STATUS_ROW_DPI(h) ((h)->rowDpi)
#define REDIT_STATUS_COL_DPI(h) ((h)->colDpi)
#define REDIT_STATUS_FMT(h) ((h)->fmt)

// ---------------------------------------------------------------------------------------
// Shape handles: shared by the selection steps (while a selection is active) and the
// drawing commands (otherwise).

struct reditWindow {
    G_EXTENTS extents;
};
#define REDIT_WINDOW_EXTENTS(h) ((h)->extents)
#define REDIT_CROSSING_EXTENTS(h) ((h)->extents)
#define REDIT_INSIDE_EXTENTS(h) ((h)->extents)

struct reditPolygon {
    G_PGON poly;
};
#define REDIT_POLYGON_POLY(h) ((h)->poly)
#define REDIT_PINSIDE_POLY(h) ((h)->poly)
#define REDIT_PCROSSING_POLY(h) ((h)->poly)

struct reditPoint {
    G_POINT source;
    std::int32_t width;  // pen width when drawing
};
#define REDIT_POINT_SOURCE(h) ((h)->source)
#define REDIT_POINT_WIDTH(h) ((h)->width)

struct reditLine {
    G_LINE source;
    G_LINE result;       // filled by the selection
    std::int32_t width;  // drawing: pen width; selection: the width found
};
#define REDIT_LINE_SOURCE(h) ((h)->source)
#define REDIT_LINE_RESULT(h) ((h)->result)
#define REDIT_LINE_WIDTH(h) ((h)->width)

struct reditCircle {
    G_CIRC source;
    G_CIRC result;
    std::int32_t width;
};
#define REDIT_CIRCLE_SOURCE(h) ((h)->source)
#define REDIT_CIRCLE_RESULT(h) ((h)->result)
#define REDIT_CIRCLE_WIDTH(h) ((h)->width)

struct reditArc {
    G_ARC source;
    G_ARC result;
    std::int32_t width;
};
#define REDIT_ARC_SOURCE(h) ((h)->source)
#define REDIT_ARC_RESULT(h) ((h)->result)
#define REDIT_ARC_WIDTH(h) ((h)->width)

struct reditPline {
    G_PLINE source;
    std::int32_t width;
};
#define REDIT_PLINE_SOURCE(h) ((h)->source)
#define REDIT_PLINE_WIDTH(h) ((h)->width)

struct reditObject {
    G_POINT point;
};
#define REDIT_OBJECT_POINT(h) ((h)->point)

struct reditTextLine {
    G_LINE SourceLine;
    std::uint32_t CharSizeMin;
    std::uint32_t CharSizeMax;
};

struct reditTextWindow {
    G_EXTENTS Window;
    std::uint32_t CharSizeMin;
    std::uint32_t CharSizeMax;
};

// Commands 95 and 96: a point in, an unsigned result out.
struct reditMeasure {
    G_POINT point;
    std::uint32_t result;
};
#define REDIT_MEASURE_POINT(h) ((h)->point)
#define REDIT_MEASURE_RESULT(h) ((h)->result)

// ---------------------------------------------------------------------------------------
// Handles of the selection state.

struct reditSpeckle {
    double height;
    double width;
    std::int32_t mode;  // 0: white specks (holes); otherwise black specks
};
#define REDIT_SPECKLE_HEIGHT(h) ((h)->height)
#define REDIT_SPECKLE_WIDTH(h) ((h)->width)
#define REDIT_SPECKLE_MODE(h) ((h)->mode)

struct reditBounds {      // written by REDIT_BOUNDS
    G_EXTENTS raster;     // the unselected pixels
    G_EXTENTS selection;  // the selected pixels
};
#define REDIT_BOUNDS_RASTER(h) ((h)->raster)
#define REDIT_BOUNDS_SELECTION(h) ((h)->selection)

// ---------------------------------------------------------------------------------------
// Handles of the display.

struct reditFunction {
    reditLineFunc address;          // zoomFunc
    reditDispInitFunc initAddress;  // DispInitFunc
    reditDispTermFunc termAddress;  // DispTermFunc
    reditSlineFunc slineAddress;    // SlineFunc
    reditBitmapFunc bitmapAddress;  // BitmapFunc
    unsigned char* slineBuffer;     // SlineBuff
    unsigned char* bitmapBuffer;    // BitmapBuff
    void* context;                  // userContext
};
#define REDIT_FUNCTION_ADDRESS(h) ((h)->address)
#define REDIT_FUNCTION_INIT_ADDRESS(h) ((h)->initAddress)
#define REDIT_FUNCTION_TERM_ADDRESS(h) ((h)->termAddress)
#define REDIT_FUNCTION_SLINE_ADDRESS(h) ((h)->slineAddress)
#define REDIT_FUNCTION_BITMAP_ADDRESS(h) ((h)->bitmapAddress)
#define REDIT_FUNCTION_SLINE_BUFFER(h) ((h)->slineBuffer)
#define REDIT_FUNCTION_BITMAP_BUFFER(h) ((h)->bitmapBuffer)
#define REDIT_FUNCTION_CONTEXT(h) ((h)->context)

struct reditColor {
    std::int32_t fg;  // -1 = leave unchanged
    std::int32_t bg;
    std::int32_t hl;
    reditColorFunc fn;  // null = leave unchanged
};
#define REDIT_COLOR_FG(h) ((h)->fg)
#define REDIT_COLOR_BG(h) ((h)->bg)
#define REDIT_COLOR_HL(h) ((h)->hl)
#define REDIT_COLOR_FN(h) ((h)->fn)

struct reditZoom {
    G_EXTENTS viewport;
    std::int32_t nrows;
    std::int32_t ncols;
    std::int32_t offsx;
    std::int32_t offsy;
};
#define REDIT_ZOOM_VIEWPORT(h) ((h)->viewport)
#define REDIT_ZOOM_CANVAS_NROWS(h) ((h)->nrows)
#define REDIT_ZOOM_CANVAS_NCOLS(h) ((h)->ncols)
#define REDIT_ZOOM_CANVAS_OFFSX(h) ((h)->offsx)
#define REDIT_ZOOM_CANVAS_OFFSY(h) ((h)->offsy)

struct reditZoomSelection {
    double rowDpi;
    double columnDpi;
    reditLineFunc function;
};
#define REDIT_ZOOM_SELECT_ROW_DPI(h) ((h)->rowDpi)
#define REDIT_ZOOM_SELECT_COLUMN_DPI(h) ((h)->columnDpi)
#define REDIT_ZOOM_SELECT_FUNCTION(h) ((h)->function)

// ---------------------------------------------------------------------------------------
// Handles of the transforms.

struct reditMove {
    G_POINT point1;
    G_POINT point2;
    std::int32_t preserve;
};
#define REDIT_MOVE_POINT1(h) ((h)->point1)
#define REDIT_MOVE_POINT2(h) ((h)->point2)
#define REDIT_MOVE_PRESERVE(h) ((h)->preserve)

struct reditCopy {
    G_POINT point1;
    G_POINT point2;
};
#define REDIT_COPY_POINT1(h) ((h)->point1)
#define REDIT_COPY_POINT2(h) ((h)->point2)

struct reditRotate {
    double angle;
    G_POINT point;
    std::int32_t preserve;
};
#define REDIT_ROTATE_ANGLE(h) ((h)->angle)
#define REDIT_ROTATE_POINT(h) ((h)->point)
#define REDIT_ROTATE_PRESERVE(h) ((h)->preserve)

struct reditScale {
    double scanline;  // factor across scanlines (y)
    double pixel;     // factor along a scanline (x)
    G_POINT point;
    std::int32_t preserve;
};
#define REDIT_SCALE_SCANLINE(h) ((h)->scanline)
#define REDIT_SCALE_PIXEL(h) ((h)->pixel)
#define REDIT_SCALE_POINT(h) ((h)->point)
#define REDIT_SCALE_PRESERVE(h) ((h)->preserve)

struct reditMirror {
    double angle;
    G_POINT point;
    std::int32_t preserve;
};
#define REDIT_MIRROR_ANGLE(h) ((h)->angle)
#define REDIT_MIRROR_POINT(h) ((h)->point)
#define REDIT_MIRROR_PRESERVE(h) ((h)->preserve)

struct reditRectArray {
    std::int32_t ncols;
    std::int32_t nrows;
    double xtran;
    double ytran;
};
#define REDIT_RECT_ARRAY_NCOLS(h) ((h)->ncols)
#define REDIT_RECT_ARRAY_NROWS(h) ((h)->nrows)
#define REDIT_RECT_ARRAY_XTRAN(h) ((h)->xtran)
#define REDIT_RECT_ARRAY_YTRAN(h) ((h)->ytran)

struct reditPolarArray {
    std::int32_t nitems;
    G_POINT basePoint;
    G_POINT dataPoint;
    double angle;  // between items
    std::int32_t rotate;
};
#define REDIT_POLAR_ARRAY_NITEMS(h) ((h)->nitems)
#define REDIT_POLAR_ARRAY_BASE_POINT(h) ((h)->basePoint)
#define REDIT_POLAR_ARRAY_DATA_POINT(h) ((h)->dataPoint)
#define REDIT_POLAR_ARRAY_ANGLE(h) ((h)->angle)
#define REDIT_POLAR_ARRAY_ROTATE(h) ((h)->rotate)

struct reditDeskew {
    double angle;
    G_POINT point;
};
#define REDIT_DESKEW_ANGLE(h) ((h)->angle)
#define REDIT_DESKEW_POINT(h) ((h)->point)

struct reditTurn {
    double angle;  // multiples of a quarter turn
};
#define REDIT_TURN_ANGLE(h) ((h)->angle)

struct reditResize {
    double width;
    double height;
    G_POINT origin;  // shift of the content
};
#define REDIT_RESIZE_WIDTH(h) ((h)->width)
#define REDIT_RESIZE_HEIGHT(h) ((h)->height)
#define REDIT_RESIZE_ORIGIN(h) ((h)->origin)

struct reditCrop {
    G_EXTENTS window;
};
#define REDIT_CROP_WINDOW(h) ((h)->window)

struct reditFlip {
    std::int32_t type;  // 1 horizontal, 2 vertical
};
#define REDIT_FLIP_TYPE(h) ((h)->type)

struct reditScaleSelection {
    G_EXTENTS window;
    double scanline;
    double pixel;
    double rowdpi;
    double coldpi;
    std::int32_t nrows;
    std::int32_t ncols;
    std::int32_t fit;
    double angle;
};
#define REDIT_SCALE_SELECTION_WINDOW(h) ((h)->window)
#define REDIT_SCALE_SELECTION_SCANLINE(h) ((h)->scanline)
#define REDIT_SCALE_SELECTION_PIXEL(h) ((h)->pixel)
#define REDIT_SCALE_SELECTION_ROWDPI(h) ((h)->rowdpi)
#define REDIT_SCALE_SELECTION_COLDPI(h) ((h)->coldpi)
#define REDIT_SCALE_SELECTION_NROWS(h) ((h)->nrows)
#define REDIT_SCALE_SELECTION_NCOLS(h) ((h)->ncols)
#define REDIT_SCALE_SELECTION_FIT(h) ((h)->fit)
#define REDIT_SCALE_SELECTION_ANGLE(h) ((h)->angle)

// Accepted without effect.
struct reditCanvas {
    double width;
    double height;
};
#define REDIT_CANVAS_WIDTH(h) ((h)->width)
#define REDIT_CANVAS_HEIGHT(h) ((h)->height)

struct reditRotateAll {
    double angle;
    G_POINT point;
};
#define REDIT_ROTATE_ALL_ANGLE(h) ((h)->angle)
#define REDIT_ROTATE_ALL_POINT(h) ((h)->point)

// ---------------------------------------------------------------------------------------
// Drawing, rasterizing and row access.

struct reditBeginRasterize {
    std::int32_t color;  // non-zero black, 0 white
};
#define REDIT_BEGIN_RASTERIZE_COLOR(h) ((h)->color)

struct reditRow {
    std::int32_t row;
    std::uint32_t* buffer;  // (width + 31) / 32 words in the kit's row-word layout
};
#define REDIT_ROW_NUMBER(h) ((h)->row)
#define REDIT_ROW_BUFFER(h) ((h)->buffer)

// ---------------------------------------------------------------------------------------
// Defaults and layers.

struct reditDefaults {
    double rowDpi;
    double columnDpi;
};
#define REDIT_DEFAULT_ROW_DPI(h) ((h)->rowDpi)
#define REDIT_DEFAULT_COLUMN_DPI(h) ((h)->columnDpi)

struct reditCurRastLayer {
    std::int32_t layer;
};
#define REDIT_CUR_RASTER_LAYER(h) ((h)->layer)

struct reditLayerVisible {
    std::int32_t value;
    std::int32_t layer;
};
#define REDIT_LAYER_VISIBLE_VALUE(h) ((h)->value)
#define REDIT_LAYER_VISIBLE_LAYER(h) ((h)->layer)

struct reditLayerColor {
    std::int32_t color;
    std::int32_t hilite;
    std::int32_t layer;
};
#define REDIT_LAYER_COLOR_VALUE(h) ((h)->color)
#define REDIT_LAYER_HILITE_VALUE(h) ((h)->hilite)
#define REDIT_LAYER_COLOR_LAYER(h) ((h)->layer)

struct reditLayerInsert {
    std::int32_t layer;
    double units;
    G_POINT origin;
};
#define REDIT_LAYER_INSERT_LAYER(h) ((h)->layer)
#define REDIT_LAYER_INSERT_UNITS(h) ((h)->units)
#define REDIT_LAYER_INSERT_ORIGIN(h) ((h)->origin)

struct reditLayerStatus {
    double imageWidth;
    double imageHeight;
    double imageRowDpi;
    double imageColumnDpi;
    double worldInsertX;
    double worldInsertY;
    double inchesPerUserUnit;
    std::int32_t layerNum;  // read and written
};
#define REDIT_LAYER_STATUS_IMAGE_WIDTH(h) ((h)->imageWidth)
#define REDIT_LAYER_STATUS_IMAGE_HEIGHT(h) ((h)->imageHeight)
#define REDIT_LAYER_STATUS_IMAGE_ROW_DPI(h) ((h)->imageRowDpi)
#define REDIT_LAYER_STATUS_IMAGE_COLUMN_DPI(h) ((h)->imageColumnDpi)
#define REDIT_LAYER_STATUS_WORLDINSERTX(h) ((h)->worldInsertX)
#define REDIT_LAYER_STATUS_WORLDINSERTY(h) ((h)->worldInsertY)
#define REDIT_LAYER_STATUS_INCHESPERUSERUNIT(h) ((h)->inchesPerUserUnit)
#define REDIT_LAYER_STATUS_LAYERNUM(h) ((h)->layerNum)

struct reditLayerZoom {
    G_EXTENTS viewport;
    std::int32_t nrows;
    std::int32_t ncols;
    std::int32_t offsx;
    std::int32_t offsy;
    std::int32_t layerNum;
};
#define REDIT_LAYER_ZOOM_VIEWPORT(h) ((h)->viewport)
#define REDIT_LAYER_ZOOM_CANVAS_NROWS(h) ((h)->nrows)
#define REDIT_LAYER_ZOOM_CANVAS_NCOLS(h) ((h)->ncols)
#define REDIT_LAYER_ZOOM_CANVAS_OFFSX(h) ((h)->offsx)
#define REDIT_LAYER_ZOOM_CANVAS_OFFSY(h) ((h)->offsy)
#define REDIT_LAYER_ZOOM_LAYERNUM(h) ((h)->layerNum)

// ---------------------------------------------------------------------------------------
// Snap and warp.

struct reditSnap {
    G_POINT source;      // in
    std::int32_t mode;   // in: 1 end points, 2 junctions, 4 on curves, 8 border
    double aperture;     // in: half side of the search square
    double tolerance;    // in
    G_POINT target;      // out
    std::uint32_t type;  // out, only on status 0
};
#define REDIT_SNAP_SOURCE(h) ((h)->source)
#define REDIT_SNAP_MODE(h) ((h)->mode)
#define REDIT_SNAP_APERTURE(h) ((h)->aperture)
#define REDIT_SNAP_TOLERANCE(h) ((h)->tolerance)
#define REDIT_SNAP_TARGET(h) ((h)->target)
#define REDIT_SNAP_TYPE(h) ((h)->type)

struct reditWarp {
    std::int32_t mode;  // 1 with gap filling, 2 without
    std::uint32_t numberOfPoints;
    G_POINT* sourcePoint;  // normalised in place by the command
    G_POINT* destPoint;
};
#define REDIT_WARP_MODE(h) ((h)->mode)
#define REDIT_WARP_NUMBER_OF_POINTS(h) ((h)->numberOfPoints)
#define REDIT_WARP_SOURCE_POINT(h) ((h)->sourcePoint)
#define REDIT_WARP_DEST_POINT(h) ((h)->destPoint)

// ---------------------------------------------------------------------------------------
// Conversion handles.

// reditConvert, reditContour and reditEdge: vectorize/run/vrparam.h.

// ---------------------------------------------------------------------------------------
// Recognition handles. The callbacks' signatures belong to the recogniser; they are kept
// here as untyped pointers.

struct reditConvertText {
    double char_alignment;
    double spacesize;
    double recogthresh;
    const char* const* ambiguous;  // codes always confirmed; ends at a null or empty entry
    std::int32_t numAmbiguous;
    void* callback;
    std::int32_t icrflag;
    std::int32_t delraster;
    std::int32_t maxSpaces;
    std::int32_t minCharSize;
    std::int32_t maxCharSize;
    void* ptrVerifyFunction;
    std::int32_t wordflag;
    std::int32_t wordlowsim;
    std::int32_t wordhighsim;
    void* ptrWordVerifyFunction;
    std::int32_t touchflag;
};

struct reditIcrCorrect {  // command 89
    std::int32_t numAngles;
    std::int16_t* angles;
    std::int32_t numNames;
    char** names;
    void* callback;
};

struct reditIcrInit {
    std::int16_t* orientations;
    std::int32_t numOfOrients;
};

struct reditIcrOpen {
    std::int32_t loadAnyFile;
    char* fileName;
    std::int32_t fileID;      // out
    std::int32_t numOfChars;  // out
    std::int32_t loadCode;    // out
};

struct reditIcrTrain {
    std::int32_t fileID;
    std::int32_t trainOn;
};

struct reditIcrSave {
    char* fileName;
    std::int32_t fileID;
    std::int32_t numOfChars;  // out
};

struct reditIcrClose {
    std::int32_t fileID;  // set to -1
};

struct reditTextWordInit {
    std::int32_t dictCount;
    char** dictNameList;
    std::int32_t* errorFlagList;  // out
    std::int32_t trainIndex;
    char* simFileName;
};

struct reditTextWordSave {
    std::int32_t count;
};

struct reditTextTouchInit {
    char* cfgFileName;
    char* refFileName;
};

// ---------------------------------------------------------------------------------------
// The entry.

// 0 when the command did what it was asked; every caller acts on the status or says, by
// calling RasterEditIgnoringStatus, that it has no use for it.
[[nodiscard]] int RasterEdit(unsigned command, void* handle);

// A command whose status its caller has no use for, named so at the call: a mode set
// again on the way out, a close, a drawing call whose failure simply draws nothing.
inline void RasterEditIgnoringStatus(unsigned command, void* handle) {
    static_cast<void>(RasterEdit(command, handle));
}

// Orders a window and clips it to the image's pixels in place; nothing is rounded.
// Returns 1.
struct TPicture;
int clipExtentsToImage(G_EXTENTS* extents, TPicture* image);
