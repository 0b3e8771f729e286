/*
 * Checks the parameter blocks that are handed to the raster conversion and contour calls, and the
 * recognition parameter records, by filling each one and reading back its fields. The block tests
 * pass settings, a callback and caller-owned arrays to a fill function, then compare values and
 * pointers. The record tests create a record, inspect it and free it again. No conversion is run,
 * so a failure here points at the filling code or its defaults.
 */
#include <gtest/gtest.h>

#include "vectorize/core/vrdbutil.h"
#include "vectorize/core/vrerrrtn.h"
#include "vectorize/run/vrparam.h"

namespace {

// Only its address matters: the fill functions must store exactly this pointer in the block.
int Callback(int, const void*) { return 1; }

// One table row per combination of caller and settings, because the caller can override a setting.
// With the same gapOff, Vectorize gives erase 0 while VectorizeBatch gives erase 1.
TEST(ConvertBlock, FilledPerCaller) {
    ConvertSettings gapOn, gapOff;
    gapOff.gapJoin = 0;
    gapOff.erase = 0;
    const struct {
        VrConvertCaller caller;
        const ConvertSettings* settings;
        int promote, join, erase, vertices;
    } cases[] = {
        {VrConvertCaller::Vectorize, &gapOn, 1, 50, 1, 5},
        {VrConvertCaller::Vectorize, &gapOff, 0, 0, 0, 5},
        {VrConvertCaller::VectorizeBatch, &gapOff, 0, 0, 1, 5},
        {VrConvertCaller::EdgeEdit, &gapOff, 1, -7, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "case " << (&c - cases));
        reditConvert b;
        // The preset -7 marks fields the fill may leave alone: if it is still there afterwards,
        // nothing was written.
        REDIT_CONVERT_REFINE_ENDS(&b) = REDIT_CONVERT_DASH_ANALYSIS(&b) =
            REDIT_CONVERT_RECTIFY(&b) = -7;
        REDIT_CONVERT_JOIN_DISTANCE(&b) = -7;
        G_POINT points[5];
        // Nonzero start values make the later check for 0.0 prove that the fill cleared all five
        // points, even for EdgeEdit, whose vertex count is 0.
        for (G_POINT& p : points) p = {3, 4};
        vrFillConvertBlock(b, c.caller, *c.settings, 0, Callback, points);
        const int expectedComposed = c.caller == VrConvertCaller::EdgeEdit ? 1 : 0;
        EXPECT_EQ(REDIT_CONVERT_COMPOSED_SEGMENTS(&b), expectedComposed);
        EXPECT_EQ(REDIT_CONVERT_PROMOTE_ALIGNMENTS(&b), c.promote);
        EXPECT_EQ(REDIT_CONVERT_JOIN_DISTANCE(&b), c.join);
        EXPECT_EQ(REDIT_CONVERT_ERASE(&b), c.erase);
        EXPECT_EQ(G_PGON_VERTCNT(&REDIT_CONVERT_RECTIFY_INFO(&b)), c.vertices);
        // EdgeEdit leaves these three fields as they were, whereas the other callers set them to
        // 0.
        const int untouched = c.caller == VrConvertCaller::EdgeEdit ? -7 : 0;
        EXPECT_EQ(REDIT_CONVERT_REFINE_ENDS(&b), untouched);
        EXPECT_EQ(REDIT_CONVERT_DASH_ANALYSIS(&b), untouched);
        EXPECT_EQ(REDIT_CONVERT_RECTIFY(&b), untouched);
        EXPECT_EQ(REDIT_CONVERT_ORTHO_TOLERANCE(&b), 5.0);
        EXPECT_EQ(REDIT_CONVERT_GRID_TOLERANCE(&b), 5.0);
        EXPECT_EQ(REDIT_CONVERT_ORTHO_USE_WIDTH(&b), 1);
        EXPECT_EQ(REDIT_CONVERT_GRID_USE_WIDTH(&b), 1);
        EXPECT_EQ(REDIT_CONVERT_FUNCTION(&b), &Callback);
        EXPECT_EQ(G_PGON_FLAG1(&REDIT_CONVERT_RECTIFY_INFO(&b)), 0);
        EXPECT_EQ(G_PGON_FLAG2(&REDIT_CONVERT_RECTIFY_INFO(&b)), 1);
        // The block points at the caller's array, which therefore has to outlive it.
        EXPECT_EQ(G_PGON_VERTLST(&REDIT_CONVERT_RECTIFY_INFO(&b)), points);
        for (const G_POINT& p : points) {
            EXPECT_EQ(G_XPOINT(&p), 0.0);
            EXPECT_EQ(G_YPOINT(&p), 0.0);
        }
    }
}

TEST(ContourBlock, FilledFromSettings) {
    ConvertSettings s;
    s.maxLineWidth = 2.5;
    s.smoothing = 7;
    s.erase = 0;
    double widths[8] = {0.1, 0.2, 0.3, 0.4, 0.5, 0.6, 0.7, 0.8};
    reditContour b{};
    vrFillContourBlock(b, s, widths, Callback);
    EXPECT_EQ(REDIT_CONTOUR_LINE_WIDTH_MAX(&b), 2.5);
    // Compares addresses, not contents: the widths must stay alive as long as the block is used.
    EXPECT_EQ(REDIT_CONTOUR_LINE_WIDTHS(&b), widths);
    EXPECT_EQ(REDIT_CONTOUR_SMOOTHING(&b), 7.0);
    EXPECT_EQ(REDIT_CONTOUR_TEXT_OPTION(&b), 0.0);
    EXPECT_EQ(REDIT_CONTOUR_COMPOSE_SEGMENTS(&b), 1);
    EXPECT_EQ(REDIT_CONTOUR_LAYER_FILL(&b), 1);
    EXPECT_EQ(REDIT_CONTOUR_TEXT_STRING(&b), 1);
    EXPECT_EQ(REDIT_CONTOUR_ERASE(&b), 0);
    EXPECT_EQ(REDIT_CONTOUR_UNITS(&b), 'M');
}

// Kind 3 is stored as 2 and shares all defaults with kind 2.
TEST(RecogParam, DefaultsByKind) {
    const struct {
        char kind;
        std::uint8_t byte;
        std::int16_t speckMax, maxWidth, firstWidth, lastWidth, smoothing;
        std::int32_t deseg;
    } cases[] = {
        {1, 1, 4, 32, 5, 32, 0, 1}, {2, 2, 2, 20, 3, 20, 2, 0}, {3, 2, 2, 20, 3, 20, 2, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "case " << (&c - cases));
        vrRecogParam* p = vrCreateVrRecogParam(c.kind);
        EXPECT_EQ(p->kind, c.byte);
        EXPECT_EQ(p->resolution, 400);
        EXPECT_EQ(p->speckMin, 0);
        EXPECT_EQ(p->speckMax, c.speckMax);
        EXPECT_EQ(p->constant, 1);
        EXPECT_EQ(p->maxLineWidth, c.maxWidth);
        EXPECT_EQ(p->lineWidths[0], c.firstWidth);
        EXPECT_EQ(p->lineWidths[7], c.lastWidth);
        // With eight widths in slots 0 to 7, slot 8 holds the closing -1.
        EXPECT_EQ(p->lineWidths[8], -1);
        EXPECT_EQ(p->smallMax, 32);
        EXPECT_EQ(p->mapValue, 2);
        EXPECT_EQ(p->smallListSelector, 2);
        EXPECT_EQ(p->smoothing, c.smoothing);
        EXPECT_EQ(p->DesegVec, c.deseg);
        EXPECT_EQ(p->DesegArc, c.deseg);
        EXPECT_EQ(p->refinement, c.deseg);
        vrFreeVrRecogParam(p);
    }
}

TEST(RecogParam, CadRunRecordAndLineWidths) {
    vrRecogParam* p = vrCreateCadRecogParam(399.9, 50, 0);
    // The fraction is cut off, not rounded: 399.9 becomes 399.
    EXPECT_EQ(p->resolution, 399);
    EXPECT_EQ(p->speckMax, 4);
    EXPECT_EQ(p->smallMax, 0);
    EXPECT_EQ(p->maxLineWidth, 64);
    EXPECT_EQ(p->joinDistance, 50);
    EXPECT_EQ(p->refinement, 0);
    EXPECT_EQ(p->DesegVec, 1);
    vrSetLineWidths(p, 2, 4, 6, 8, 10, 12, 14, 16, -1);
    // Slot 0 holds 2 and slot 7 holds 16, so the arguments keep their order.
    for (int i = 0; i < 8; ++i) EXPECT_EQ(p->lineWidths[i], 2 * (i + 1));
    EXPECT_EQ(p->lineWidths[8], -1);
    vrFreeVrRecogParam(p);
}

}  // namespace
