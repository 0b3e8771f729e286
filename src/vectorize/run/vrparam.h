#pragma once
// Parameter blocks of the conversion commands (REDIT_CONVERT, REDIT_CONTOUR,
// REDIT_EDGE), the conversion settings they are filled from, and the vectorizer's
// recognition parameter record.
#include <cstdint>
#include <string>

#include "rastkit/geom.h"

// Called once per result record of a conversion: (kind, record).
using VrResultCallback = int (*)(int kind, const void* record);

struct reditConvert {
    double orthoTolerance;
    std::int32_t orthoUseWidth;
    double gridTolerance;
    std::int32_t gridUseWidth;
    std::int32_t composedSegments;
    VrResultCallback function;
    std::int32_t promoteAlignments;
    std::int32_t refineEnds;
    std::int32_t dashAnalysis;
    std::int32_t rectify;
    std::int32_t erase;
    std::int32_t joinDistance;
    G_PGON rectifyInfo;
};
#define REDIT_CONVERT_ORTHO_TOLERANCE(h) ((h)->orthoTolerance)
#define REDIT_CONVERT_ORTHO_USE_WIDTH(h) ((h)->orthoUseWidth)
#define REDIT_CONVERT_GRID_TOLERANCE(h) ((h)->gridTolerance)
#define REDIT_CONVERT_GRID_USE_WIDTH(h) ((h)->gridUseWidth)
#define REDIT_CONVERT_COMPOSED_SEGMENTS(h) ((h)->composedSegments)
#define REDIT_CONVERT_FUNCTION(h) ((h)->function)
#define REDIT_CONVERT_PROMOTE_ALIGNMENTS(h) ((h)->promoteAlignments)
#define REDIT_CONVERT_REFINE_ENDS(h) ((h)->refineEnds)
#define REDIT_CONVERT_DASH_ANALYSIS(h) ((h)->dashAnalysis)
#define REDIT_CONVERT_RECTIFY(h) ((h)->rectify)
#define REDIT_CONVERT_ERASE(h) ((h)->erase)
#define REDIT_CONVERT_JOIN_DISTANCE(h) ((h)->joinDistance)
#define REDIT_CONVERT_RECTIFY_INFO(h) ((h)->rectifyInfo)

struct reditContour {
    double lineWidthMax;
    double* lineWidths;  // 8 doubles
    double smoothing;
    double textOption;
    std::int32_t composeSegments;
    std::int32_t layerFill;
    std::int32_t textString;
    VrResultCallback function;
    std::int32_t erase;
    char units;  // 'M', 'I' or 'P'
};
#define REDIT_CONTOUR_LINE_WIDTH_MAX(h) ((h)->lineWidthMax)
#define REDIT_CONTOUR_LINE_WIDTHS(h) ((h)->lineWidths)
#define REDIT_CONTOUR_SMOOTHING(h) ((h)->smoothing)
#define REDIT_CONTOUR_TEXT_OPTION(h) ((h)->textOption)
#define REDIT_CONTOUR_COMPOSE_SEGMENTS(h) ((h)->composeSegments)
#define REDIT_CONTOUR_LAYER_FILL(h) ((h)->layerFill)
#define REDIT_CONTOUR_TEXT_STRING(h) ((h)->textString)
#define REDIT_CONTOUR_FUNCTION(h) ((h)->function)
#define REDIT_CONTOUR_ERASE(h) ((h)->erase)
#define REDIT_CONTOUR_UNITS(h) ((h)->units)

struct reditEdge {
    std::int32_t mode;  // 1 outline only, 2 CAD, 3 map
    void* block;        // reditConvert* (mode 2), reditContour* (mode 3), null
};
#define REDIT_EDGE_MODE(h) ((h)->mode)
#define REDIT_EDGE_BLOCK(h) ((h)->block)

// ---- The conversion settings the blocks are filled from (the settings store's "Convert"
// key, read by the settings library and handed over by the conversion driver) -----------
struct ConvertSettings {
    int mode = 0;               // 0 CAD, 1 map
    int smoothing = 5;          // 1 to 10
    double maxLineWidth = 5.0;  // mm, 0.3 to 10
    int erase = 1;
    double straightenAngle = 5.0;    // degrees
    double straightenLength = 10.0;  // mm
    int straighten = 0;              // 0 or 1
    int gapJoin = 1;                 // 0 or 1
};

// ---- Filling the blocks -------------------------------------------------------------
enum class VrConvertCaller { Vectorize, VectorizeBatch, EdgeEdit };

// Fills a REDIT_CONVERT block for the caller. `vertices` are the five points of the
// rectification reference that the caller owns for the duration of the command. The
// edge road leaves refine, dash, rectify and join distance as they were.
void vrFillConvertBlock(reditConvert& block, VrConvertCaller caller,
                        const ConvertSettings& settings, int composedSegments,
                        VrResultCallback function, G_POINT* vertices);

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
void vrSetLineWidths(vrRecogParam* param, std::int16_t w1, std::int16_t w2, std::int16_t w3,
                     std::int16_t w4, std::int16_t w5, std::int16_t w6, std::int16_t w7,
                     std::int16_t w8, std::int16_t terminator);
void vrFreeVrRecogParam(vrRecogParam* param);

// The CAD run's record: CAD defaults with the resolution (row dots per inch,
// truncated), speck limits 0 and 4, no small-object limits, lines up to 64 pixels wide,
// and the join distance and end refinement the command passes.
vrRecogParam* vrCreateCadRecogParam(double rowDpi, int joinDistance, int refineEnds);
