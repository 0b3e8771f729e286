#pragma once
// Parameter blocks of the conversion commands (REDIT_CONVERT, REDIT_CONTOUR,
// REDIT_EDGE), the conversion settings they are filled from, and the vectorizer's
// recognition parameter record.
#include <cstdint>
#include <string>

// Geometric records of the raster edit commands (pixels).
struct G_POINT {
    double G_XPOINT;
    double G_YPOINT;
};
struct G_EXTENTS {
    double G_EXTENTS_XMIN;
    double G_EXTENTS_YMIN;
    double G_EXTENTS_XMAX;
    double G_EXTENTS_YMAX;
};
struct G_PGON {
    G_EXTENTS G_PGON_EXTENTS;
    std::int32_t G_PGON_VERTCNT;
    std::int16_t G_PGON_FLAG1;
    std::int16_t G_PGON_FLAG2;
    G_POINT* G_PGON_VERTLST;
};

// Called once per result record of a conversion: (kind, record).
using VrResultCallback = int (*)(int kind, const void* record);

struct reditConvert {
    double REDIT_CONVERT_ORTHO_TOLERANCE;
    int REDIT_CONVERT_ORTHO_USE_WIDTH;
    double REDIT_CONVERT_GRID_TOLERANCE;
    int REDIT_CONVERT_GRID_USE_WIDTH;
    int REDIT_CONVERT_COMPOSED_SEGMENTS;
    VrResultCallback REDIT_CONVERT_FUNCTION;
    int REDIT_CONVERT_PROMOTE_ALIGNMENTS;
    int REDIT_CONVERT_REFINE_ENDS;
    int REDIT_CONVERT_DASH_ANALYSIS;
    int REDIT_CONVERT_RECTIFY;
    int REDIT_CONVERT_ERASE;
    int REDIT_CONVERT_JOIN_DISTANCE;
    G_PGON REDIT_CONVERT_RECTIFY_INFO;
};

struct reditContour {
    double REDIT_CONTOUR_LINE_WIDTH_MAX;
    double* REDIT_CONTOUR_LINE_WIDTHS;  // 8 widths
    double REDIT_CONTOUR_SMOOTHING;
    double REDIT_CONTOUR_TEXT_OPTION;
    int REDIT_CONTOUR_COMPOSE_SEGMENTS;
    int REDIT_CONTOUR_LAYER_FILL;
    int REDIT_CONTOUR_TEXT_STRING;
    VrResultCallback REDIT_CONTOUR_FUNCTION;
    int REDIT_CONTOUR_ERASE;
    char REDIT_CONTOUR_UNITS;  // 'M' millimetres, 'I' inches, 'P' pixels
};

struct reditEdge {
    int REDIT_EDGE_MODE;  // 1 outline only, 2 outline to CAD, 3 outline to map
    void* REDIT_EDGE_BLOCK;  // reditConvert (2), reditContour (3), null (1)
};

// ---- Conversion settings (settings key "Convert", "%d,%d,%d,%d,%d,%d,%d,%d",
// real values stored x 1000; key "Edge", "%d") ----------------------------------------
struct ConvertSettings {
    int mode = 0;                    // 0 CAD, 1 map
    int smoothing = 5;               // 1 to 10
    double maxLineWidth = 5.0;       // mm, 0.3 to 10
    int erase = 1;
    double straightenAngle = 5.0;    // degrees
    double straightenLength = 10.0;  // mm
    int straighten = 0;              // 0 or 1
    int gapJoin = 1;                 // 0 or 1
};
// Anything but exactly eight numbers gives all defaults; a value outside its range
// takes its own default.
ConvertSettings ParseConvertSetting(const char* text);
std::string FormatConvertSetting(const ConvertSettings& settings);
// 0 or 1; anything else 0.
int ParseEdgeSetting(const char* text);

// ---- Filling the blocks -------------------------------------------------------------
enum class VrConvertCaller { Vectorize, VectorizeBatch, EdgeEdit };

// Fills a REDIT_CONVERT block for the caller. `vertices` are the five points of the
// rectification reference that the caller owns for the duration of the command. The
// edge road leaves refine, dash, rectify and join distance as they were.
void vrFillConvertBlock(reditConvert& block, VrConvertCaller caller, const ConvertSettings& settings,
                        int composedSegments, VrResultCallback function, G_POINT* vertices);

// Fills a REDIT_CONTOUR block from the settings (interactive conversion and edge
// editing): widths are the first eight of the line-width table, in mm.
void vrFillContourBlock(reditContour& block, const ConvertSettings& settings, double* widthsMm,
                        VrResultCallback function);

// ---- vrRecogParam ---------------------------------------------------------------------
// The fields in their order. No file holds the record, so it keeps natural alignment:
// a packed record would make every reference to a field (std::min, test macros) a
// misaligned access.
struct vrRecogParam {
    std::uint8_t kind;  // 1 CAD, 2 map
    std::int16_t resolution;
    std::int16_t speckMin;
    std::int16_t speckMax;
    std::int16_t constant;
    std::int16_t maxLineWidth;
    std::int16_t joinDistance;
    std::int16_t lineWidths[9];  // eight classes and the terminator -1
    std::int16_t smallMin;
    std::int16_t smallMax;
    std::int16_t mapValue;
    std::int16_t smallListSelector;
    std::int32_t spatialValue;
    std::int16_t smoothing;
    std::int32_t mapTopoValue;
    std::int32_t DesegVec;
    std::int32_t DesegArc;
    std::int32_t refinement;
};

vrRecogParam* vrCreateVrRecogParam(char kind);
void vrSetLineWidths(vrRecogParam* param, std::int16_t w1, std::int16_t w2, std::int16_t w3, std::int16_t w4,
                     std::int16_t w5, std::int16_t w6, std::int16_t w7, std::int16_t w8, std::int16_t terminator);
void vrFreeVrRecogParam(vrRecogParam* param);

// The CAD run's record: CAD defaults with the resolution (row dots per inch,
// truncated), speck limits 0 and 4, no small-object limits, lines up to 64 pixels wide,
// and the join distance and end refinement the command passes.
vrRecogParam* vrCreateCadRecogParam(double rowDpi, int joinDistance, int refineEnds);
