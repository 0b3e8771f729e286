/*
 * Checks how a drawing context turns document coordinates into device, raster and survey
 * coordinates and back, which elements a selection pass lets through, and where a polygon clip
 * region lands on screen, export and preview devices. The tests get a context with one scale and a
 * device origin, then override single fields to tell the axes or modes apart. Integer results are
 * compared exactly, since the rounding rule is part of what callers rely on.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "elements/drawctx.h"
#include "elements/element.h"
#include "platform/dc_record.h"

namespace {

// Gives both axes the same scale and puts the device origin at the rectangle's left and top. The
// DC and the view are left unset, so a test that needs them must assign them itself.
CDrawCtx MakeCtx(double scale, LONG left, LONG top) {
    CDrawCtx ctx;
    ctx.m_dScaleX = ctx.m_dScaleY = scale;
    ctx.m_rcDevice = RECT{left, top, left + 1000, top + 1000};
    return ctx;
}

TEST(DrawCtx, DocToDeviceRoundsHalfUpThenTruncatesTowardZero) {
    CDrawCtx ctx = MakeCtx(1.0, 10, 20);
    // Each result is origin + trunc(mm * scale + 0.5). With origin 10, -1.6 becomes trunc(-1.1) =
    // -1 and so 9, while 2.5 becomes 3 and so 13.
    const struct {
        double mm;
        LONG dev;
    } cases[] = {
        {-0.7, 10},  // trunc(-0.2) is 0, not -1
        {-0.5, 10}, {-1.6, 9}, {0.49, 10}, {0.5, 11}, {1.49, 11}, {2.5, 13},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "mm " << c.mm << " "
                                        << "dev " << c.dev);
        POINT p = ctx.DocToDevicePoint(CDPoint(c.mm, c.mm));
        EXPECT_EQ(p.x, c.dev) << c.mm;
        // The top is 20 against a left of 10, so y comes out ten higher than x for the same input.
        EXPECT_EQ(p.y, c.dev + 10) << c.mm;
    }
    // Lengths use the x scale in both directions.
    CDrawCtx scaled = MakeCtx(4.0, 0, 0);
    // The y scale differs widely so that using it by mistake would show: 1.3 gives trunc(5.7) = 5
    // by x but 130 by y.
    scaled.m_dScaleY = 100.0;
    int out = -1;
    EXPECT_EQ(scaled.DocToDeviceLength(1.3, &out), 5);
    EXPECT_EQ(out, 5);
    EXPECT_DOUBLE_EQ(scaled.DeviceToDocLength(6), 1.5);
    double unrounded = 0;
    // The value handed back already includes the added half, 5.7 here, and is taken before
    // truncation.
    scaled.ToDevice(1.3, &unrounded);
    EXPECT_DOUBLE_EQ(unrounded, 1.3 * 4.0 + 0.5);

    RECT r = scaled.DocToDeviceRect(CDRect(1.0, 2.0, 3.0, 4.0));
    EXPECT_EQ(r, (RECT{4, 200, 12, 400}));
}

TEST(DrawCtx, DeviceToDocAndRasterAreExact) {
    CDrawCtx ctx = MakeCtx(4.0, 100, 50);
    ctx.m_dScaleY = 8.0;
    ctx.m_dRasterPerDeviceX = 2.0;
    ctx.m_dRasterPerDeviceY = 0.5;
    // No half is added on the way back: (102 - 100) / 4 and (54 - 50) / 8 both give 0.5.
    CDPoint d = ctx.DeviceToDocPoint(102, 54);
    EXPECT_DOUBLE_EQ(d.x, 0.5);
    EXPECT_DOUBLE_EQ(d.y, 0.5);
    // The device origin is removed before the raster factor applies: (110 - 100) * 2 = 20 and (70
    // - 50) * 0.5 = 10.
    CDPoint r = ctx.DeviceToRasterPoint(110, 70);
    EXPECT_DOUBLE_EQ(r.x, 20.0);
    EXPECT_DOUBLE_EQ(r.y, 10.0);
}

TEST(DrawCtx, FarAwayPointsSaturate) {
    CDrawCtx ctx = MakeCtx(10.0, 5, 5);
    POINT p = ctx.DocToDevicePoint(CDPoint(kFarAway, -kFarAway));
    EXPECT_EQ(p.x, 2147483647);  // the origin added without overflowing
    EXPECT_EQ(p.y, -2147483647 - 1 + 5);
}

TEST(DrawCtx, ShouldDrawBySelectionPass) {
    // Pass 0 takes unselected elements, passes 1 and 2 take selected ones, and the other values
    // tried draw regardless. The 0x1 rows show that unrelated flag bits don't count.
    const struct {
        int pass;
        int flags;
        BOOL draw;
    } cases[] = {{0, 0, TRUE},
                 {0, kElemSelected, FALSE},
                 {1, 0, FALSE},
                 {1, kElemSelected | 0x1, TRUE},
                 {2, kElemSelected, TRUE},
                 {2, 0x1, FALSE},
                 {3, 0, TRUE},
                 {-1, kElemSelected, TRUE}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "pass " << c.pass << " "
                                        << "flags " << c.flags << " "
                                        << "draw " << c.draw);
        CDrawCtx ctx;
        ctx.m_nSelectPass = c.pass;
        EXPECT_EQ(ctx.ShouldDraw(c.flags), c.draw) << c.pass << " " << c.flags;
    }
}

TEST(DrawCtx, PolygonRegionIsPlacedForTheDevice) {
    const CDPoint square[4] = {{0, 0}, {10, 0}, {10, 10}, {0, 10}};
    int viewStandIn = 0;
    // Only an int lies behind this pointer, so the region code may test it for null but must not
    // read through it.
    CQvelView* view = reinterpret_cast<CQvelView*>(&viewStandIn);

    // Screen: a view scrolled by (30, 40) has its viewport origin at (-30, -40).
    CRecordDC screen;
    screen.SetViewportOrg(-30, -40);
    CDrawCtx ctx = MakeCtx(2.0, 100, 100);
    ctx.m_pDC = &screen;
    EXPECT_FALSE(ctx.CreatePolygonRegion(square, 4).has_value()) << "no view";
    ctx.m_pView = view;
    EXPECT_FALSE(ctx.CreatePolygonRegion(square, 0).has_value());
    // The mapping gives 100 to 120 on both axes, and adding the viewport origin (-30, -40) gives
    // 70 to 90 and 60 to 80.
    auto rgn = ctx.CreatePolygonRegion(square, 4);
    ASSERT_TRUE(rgn.has_value());
    RECT box;
    rgn->GetRgnBox(&box);
    EXPECT_EQ(box, (RECT{70, 60, 90, 80}));

    // Export: points stay where the mapping put them.
    ctx.m_bExport = 1;
    rgn = ctx.CreatePolygonRegion(square, 4);
    ASSERT_TRUE(rgn.has_value());
    rgn->GetRgnBox(&box);
    EXPECT_EQ(box, (RECT{100, 100, 120, 120}));

    // Print preview: scaled by viewport over window extent, then the viewport origin.
    CRecordDC preview(1000, 1000, DT_RASPRINTER);
    preview.device().preview = true;
    preview.SetExtents(SIZE{3, 3}, SIZE{1, 1});
    preview.SetViewportOrg(7, 9);
    // Export has to be off again, or the extents and viewport origin set above would not be
    // applied.
    ctx.m_bExport = 0;
    ctx.m_pDC = &preview;
    rgn = ctx.CreatePolygonRegion(square, 4);
    ASSERT_TRUE(rgn.has_value());
    rgn->GetRgnBox(&box);
    // 100 * (float)(1/3) = 33.33 -> 33; 120 -> 40
    EXPECT_EQ(box, (RECT{40, 42, 47, 49}));
}

TEST(DrawCtx, SurveyCoordinatesRoundTrip) {
    const CDPoint p(12.5, -3.25);
    CDPoint same = CDrawCtx::SurveyToDocPoint(0, 0, 0, 0, p);
    EXPECT_EQ(same, p);
    EXPECT_EQ(CDrawCtx::DocToSurveyPoint(0, 0, 0, 0, p), p);

    const struct {
        double ox, oy, angle;
        int flip;
    } cases[] = {{100, 200, 0.3, 0}, {100, 200, 0.3, 1}, {-5, 7, 0.0, 1}, {1, 2, 4.0, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "ox " << c.ox << " "
                                        << "oy " << c.oy << " "
                                        << "angle " << c.angle);
        CDPoint doc = CDrawCtx::SurveyToDocPoint(c.ox, c.oy, c.angle, c.flip, p);
        CDPoint back = CDrawCtx::DocToSurveyPoint(c.ox, c.oy, c.angle, c.flip, doc);
        // Sine and cosine round, so the trip back is only near the start; the unrotated, unflipped
        // case above must match exactly.
        EXPECT_NEAR(back.x, p.x, 1e-9) << c.angle << " " << c.flip;
        EXPECT_NEAR(back.y, p.y, 1e-9) << c.angle << " " << c.flip;
    }
    // A quarter turn carries survey +x to document +y.
    CDPoint q = CDrawCtx::SurveyToDocPoint(10, 10, 3.141592653589793 / 2, 0, CDPoint(1, 0));
    EXPECT_NEAR(q.x, 10, 1e-12);
    EXPECT_NEAR(q.y, 11, 1e-12);
}

}  // namespace
