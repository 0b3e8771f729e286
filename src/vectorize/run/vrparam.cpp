/*
 * Fills the command blocks for CAD and map conversion and builds the recognition record the
 * vectorizer works from. The fillers write into blocks the caller owns and keep the vertex and
 * width pointers, so those arrays must outlive the command. The recognition record is allocated
 * here and belongs to the caller, who returns it through vrFreeVrRecogParam. The CAD run's record
 * starts from the general CAD defaults and overrides some of them.
 */
#include "vectorize/run/vrparam.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "vectorize/core/vrerrrtn.h"

void vrFillConvertBlock(reditConvert& b, VrConvertCaller caller, const ConvertSettings& s,
                        int composedSegments, VrResultCallback function, G_POINT* vertices) {
    const bool edge = caller == VrConvertCaller::EdgeEdit;
    const bool batch = caller == VrConvertCaller::VectorizeBatch;
    REDIT_CONVERT_ORTHO_TOLERANCE(&b) = 5.0;
    REDIT_CONVERT_ORTHO_USE_WIDTH(&b) = 1;
    REDIT_CONVERT_GRID_TOLERANCE(&b) = 5.0;
    REDIT_CONVERT_GRID_USE_WIDTH(&b) = 1;
    REDIT_CONVERT_COMPOSED_SEGMENTS(&b) = edge ? 1 : composedSegments;
    REDIT_CONVERT_FUNCTION(&b) = function;
    REDIT_CONVERT_PROMOTE_ALIGNMENTS(&b) = edge ? 1 : batch ? 0 : (s.gapJoin ? 1 : 0);
    // For edge editing the caller must have set these four fields beforehand, since nothing here
    // gives them a value.
    if (!edge) {
        REDIT_CONVERT_REFINE_ENDS(&b) = 0;
        REDIT_CONVERT_DASH_ANALYSIS(&b) = 0;
        REDIT_CONVERT_RECTIFY(&b) = 0;
        REDIT_CONVERT_JOIN_DISTANCE(&b) = batch ? 0 : (s.gapJoin ? 50 : 0);
    }
    REDIT_CONVERT_ERASE(&b) = batch ? 1 : s.erase;
    G_PGON& info = REDIT_CONVERT_RECTIFY_INFO(&b);
    G_PGON_EXTENTS(&info) = G_EXTENTS{};
    G_PGON_VERTCNT(&info) = edge ? 0 : 5;
    G_PGON_FLAG1(&info) = 0;
    G_PGON_FLAG2(&info) = 1;
    // The array needs room for five points, and whatever it held is lost.
    if (vertices)
        for (int i = 0; i < 5; ++i) vertices[i] = G_POINT{};
    G_PGON_VERTLST(&info) = vertices;
}

void vrFillContourBlock(reditContour& b, const ConvertSettings& s, double* widthsMm,
                        VrResultCallback function) {
    REDIT_CONTOUR_LINE_WIDTH_MAX(&b) = s.maxLineWidth;
    // Only the pointer is stored. The widths must be in millimetres, like maxLineWidth, to agree
    // with the unit 'M' set below.
    REDIT_CONTOUR_LINE_WIDTHS(&b) = widthsMm;
    REDIT_CONTOUR_SMOOTHING(&b) = s.smoothing;
    REDIT_CONTOUR_TEXT_OPTION(&b) = 0.0;
    REDIT_CONTOUR_COMPOSE_SEGMENTS(&b) = 1;
    REDIT_CONTOUR_LAYER_FILL(&b) = 1;
    REDIT_CONTOUR_TEXT_STRING(&b) = 1;
    REDIT_CONTOUR_FUNCTION(&b) = function;
    REDIT_CONTOUR_ERASE(&b) = s.erase;
    REDIT_CONTOUR_UNITS(&b) = 'M';
}

// Any kind other than 1 gives the map defaults. A failed allocation is logged and thrown as
// VrAbort, so the caller never receives null.
vrRecogParam* vrCreateVrRecogParam(char kind) {
    auto* p = static_cast<vrRecogParam*>(std::calloc(1, sizeof(vrRecogParam)));
    if (!p) {
        VR_ERROR_LOG(VR_LEVEL_FATAL, VR_ERR_NO_MEMORY, "vrCreateVrRecogParam() - out of memory",
                     nullptr, 0);
        throw VrAbort(VR_LEVEL_FATAL, VR_ERR_NO_MEMORY, "vrCreateVrRecogParam() - out of memory");
    }
    const bool cad = kind == 1;
    p->kind = cad ? 1 : 2;
    p->resolution = 400;
    p->speckMin = 0;
    p->speckMax = cad ? 4 : 2;
    p->constant = 1;
    p->maxLineWidth = cad ? 32 : 20;
    p->joinDistance = 0;
    if (cad)
        vrSetLineWidths(p, 5, 10, 15, 20, 25, 30, 32, 32, -1);
    else
        vrSetLineWidths(p, 3, 6, 9, 12, 15, 18, 20, 20, -1);
    p->smallMin = 0;
    p->smallMax = 32;
    p->mapValue = 2;
    p->smallListSelector = 2;
    p->spatialValue = 0;
    p->smoothing = cad ? 0 : 2;
    p->mapTopoValue = 0;
    p->DesegVec = cad ? 1 : 0;
    p->DesegArc = cad ? 1 : 0;
    p->refinement = cad ? 1 : 0;
    return p;
}

void vrSetLineWidths(vrRecogParam* p, std::int16_t w1, std::int16_t w2, std::int16_t w3,
                     std::int16_t w4, std::int16_t w5, std::int16_t w6, std::int16_t w7,
                     std::int16_t w8, std::int16_t terminator) {
    // The terminator is stored as passed, so the caller must supply the -1 that closes the eight
    // classes.
    const std::int16_t w[9] = {w1, w2, w3, w4, w5, w6, w7, w8, terminator};
    for (int i = 0; i < 9; ++i) p->lineWidths[i] = w[i];
}

void vrFreeVrRecogParam(vrRecogParam* p) { std::free(p); }

vrRecogParam* vrCreateCadRecogParam(double rowDpi, int joinDistance, int refineEnds) {
    vrRecogParam* p = vrCreateVrRecogParam(1);
    p->resolution = static_cast<std::int16_t>(std::trunc(rowDpi));
    p->speckMin = 0;
    p->speckMax = 4;
    p->smallMin = 0;
    // A limit of 0 turns off VrAnalyzer's shortcut for small objects, because an object is at
    // least one pixel wide and high.
    p->smallMax = 0;
    p->maxLineWidth = 64;
    p->joinDistance = static_cast<std::int16_t>(joinDistance);
    p->refinement = refineEnds;
    return p;
}
