/*
 * Pins down what the Qt device context paints by drawing into small QImages and reading single
 * pixels back. Every test draws inside an inner block, so the CQtDC is destroyed before the image
 * is examined. The expected values follow GDI conventions: right and bottom edges are excluded,
 * and pens, raster operations, clips and the viewport origin are state set on the context before a
 * figure is drawn. Exact pixels are demanded of thin lines and fills, while curves, wide pens and
 * glyphs get tolerances.
 */
#include <gtest/gtest.h>

#include <QImage>

#include "platform/cp932.h"
#include "platform/qt/qtdc.h"
#include "qt_app.h"

namespace {

// An RGB32 image reads back with alpha 0xFF, so the constants carry it too and can be compared
// with pixel() directly.
constexpr QRgb kWhite = 0xFFFFFFFF;
constexpr QRgb kBlack = 0xFF000000;

// The fill is needed because a QImage made from a size and format starts uninitialized.
QImage WhiteImage(int w, int h) {
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(kWhite);
    return img;
}

// Bounding box of the pixels that are not white; an empty rectangle when there are none.
QRect InkBox(const QImage& img) {
    // A null QRect adds nothing to a union, so the first ink pixel alone sets the box. Near-white
    // counts as ink too, so stray smoothing would widen it.
    QRect box;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            if (img.pixel(x, y) != kWhite) box |= QRect(x, y, 1, 1);
    return box;
}

class QtDC : public ::testing::Test {
protected:
    static void SetUpTestSuite() { EnsureQtApp(); }
};

// The pattern is 18 pixels on and 6 off, counted from the line's start. From 0 to 90 that gives
// dashes at 0-17, 24-41, 48-65 and 72-89, hence a box 90 wide and one row high.
TEST_F(QtDC, DashedPenFollowsTheDashPatternAndLeavesOutTheLastPixel) {
    QImage img = WhiteImage(100, 5);
    {
        CQtDC dc(&img);
        dc.SelectPen(CPen(PS_DASH, 0, RGB(0, 0, 0)));
        dc.SetBkMode(TRANSPARENT);
        dc.MoveTo(0, 2);
        dc.LineTo(90, 2);
    }
    for (int x = 0; x < 100; ++x) {
        bool ink = x < 90 && x % 24 < 18;
        EXPECT_EQ(img.pixel(x, 2), ink ? kBlack : kWhite) << "x " << x;
    }
    EXPECT_EQ(InkBox(img), QRect(0, 2, 90, 1));
}

TEST_F(QtDC, WidePensAreSolidAndWide) {
    QImage img = WhiteImage(60, 30);
    {
        CQtDC dc(&img);
        dc.SelectPen(CPen(PS_DOT, 5, RGB(0, 0, 0)));  // styled and wide: solid
        dc.MoveTo(10, 15);
        dc.LineTo(50, 15);
    }
    // Two pixels at either end are left unchecked, so the shape of the line's ends stays open.
    // Between them a single white pixel would mean that the dot style had been applied.
    for (int x = 12; x < 48; ++x) EXPECT_EQ(img.pixel(x, 15), kBlack) << x;
    QRect ink = InkBox(img);
    EXPECT_GE(ink.height(), 4);
    EXPECT_LE(ink.height(), 6);
}

TEST_F(QtDC, RasterOperationsCombinePenAndScreen) {
    const struct {
        int rop;
        // A COLORREF keeps red in its low byte and a QRgb keeps it in bits 16 to 23, so the red
        // pen, 0x0000FF as a number, must arrive as 0xFFFF0000. Swapped channels would fail here.
        COLORREF pen;
        QRgb before;
        QRgb after;
    } cases[] = {
        {R2_COPYPEN, RGB(255, 0, 0), kWhite, 0xFFFF0000},
        {R2_NOTXORPEN, RGB(255, 0, 0), kWhite, 0xFFFF0000},  // ~(P ^ D)
        {R2_NOTXORPEN, RGB(255, 0, 0), kBlack, 0xFF00FFFF},
        {R2_XORPEN, RGB(255, 0, 0), kWhite, 0xFF00FFFF},
        {R2_XORPEN, RGB(0, 255, 0), 0xFF00FF00, kBlack},
        {R2_MASKNOTPEN, RGB(255, 255, 255), 0xFF123456, kBlack},  // D & ~P
        {R2_MASKNOTPEN, RGB(0, 0, 0), 0xFF123456, 0xFF123456},
        {R2_NOP, RGB(0, 0, 0), kWhite, kWhite},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "rop " << c.rop);
        QImage img(20, 5, QImage::Format_RGB32);
        img.fill(c.before);
        {
            CQtDC dc(&img);
            dc.SelectPen(CPen(PS_SOLID, 0, c.pen));
            dc.SetROP2(c.rop);
            dc.MoveTo(2, 2);
            dc.LineTo(15, 2);
        }
        EXPECT_EQ(img.pixel(8, 2), c.after) << "rop " << c.rop << std::hex << " pen " << c.pen;
        // Two rows above the line nothing may change, whatever the operation.
        EXPECT_EQ(img.pixel(8, 0), c.before);
    }
}

TEST_F(QtDC, ExclusiveOrFiguresDrawnTwiceLeaveNothing) {
    // A background with structure, so that a lost or doubled pixel shows.
    QImage img(120, 120, QImage::Format_RGB32);
    for (int y = 0; y < 120; ++y)
        for (int x = 0; x < 120; ++x) img.setPixel(x, y, qRgb(x * 2, y * 2, (x ^ y) & 0xFF));
    const QImage original = img.copy();
    const POINT poly[4] = {{5, 5}, {60, 20}, {30, 90}, {5, 5}};
    // Both operations undo themselves: (D ^ P) ^ P is D, and ~(~(D ^ P) ^ P) is D as well. That
    // holds for the whole image only if the second pass touches each pixel as often as the first,
    // dots included, so both passes use this one routine.
    auto draw = [&](CQtDC& dc, int rop) {
        dc.SelectPen(CPen(PS_DOT, 0, RGB(255, 0, 0)));
        dc.SelectBrush(CBrush(RGB(0, 128, 255)));
        dc.SetROP2(rop);
        dc.MoveTo(0, 119);
        dc.LineTo(119, 0);
        dc.Polyline(poly, 4);
        dc.Arc(RECT{20, 20, 100, 100}, POINT{100, 60}, POINT{60, 20});
        // Three points are enough here because Polygon closes itself; Polyline does not, so it
        // gets the fourth point that repeats the first.
        dc.Polygon(poly, 3);
        dc.Rectangle(70, 70, 110, 100);
        dc.SelectPen(CPen(PS_SOLID, 3, RGB(0, 255, 0)));
        dc.MoveTo(10, 110);
        dc.LineTo(110, 60);
    };
    for (int rop : {R2_XORPEN, R2_NOTXORPEN}) {
        {
            CQtDC dc(&img);
            draw(dc, rop);
        }
        // Without this, a context that drew nothing at all would pass the comparison below.
        EXPECT_NE(img, original) << "rop " << rop;
        {
            CQtDC dc(&img);
            draw(dc, rop);
        }
        EXPECT_EQ(img, original) << "rop " << rop;
    }
}

TEST_F(QtDC, RectangleLeavesOutRightAndBottomAndKeepsItsOutlineInXor) {
    QImage img = WhiteImage(30, 30);
    {
        CQtDC dc(&img);
        dc.SelectPen(CPen(PS_SOLID, 0, RGB(255, 0, 0)));
        dc.SelectBrush(CBrush(RGB(0, 0, 255)));
        dc.Rectangle(5, 5, 15, 12);
    }
    // Columns 5 to 14 and rows 5 to 11 are inked, so (14, 11) below is the last outline corner.
    EXPECT_EQ(InkBox(img), QRect(5, 5, 10, 7));
    EXPECT_EQ(img.pixel(5, 5), 0xFFFF0000u);
    EXPECT_EQ(img.pixel(14, 11), 0xFFFF0000u);
    EXPECT_EQ(img.pixel(10, 8), 0xFF0000FFu);

    QImage x = WhiteImage(30, 30);
    {
        CQtDC dc(&x);
        dc.SetROP2(R2_XORPEN);
        dc.SelectPen(CPen(PS_SOLID, 0, RGB(255, 0, 0)));
        dc.SelectBrush(CBrush(RGB(0, 0, 255)));
        dc.Rectangle(5, 5, 15, 12);
    }
    // Two sides meet at this corner. Hit by both, it would be back to white; with the fill laid
    // under the outline it would be 0xFF00FF00.
    EXPECT_EQ(x.pixel(5, 5), 0xFF00FFFFu);   // white ^ red, once
    EXPECT_EQ(x.pixel(10, 8), 0xFFFFFF00u);  // white ^ blue
}

// The box spans pixels 10 to 90, so the centre is (50, 50). The two points only give directions
// and need not lie on the curve. A clockwise arc would cover the other three quarters and reach
// left to about 10 and down to about 90, which the limits of 48 and 52 rule out.
TEST_F(QtDC, ArcRunsCounterClockwiseFromStartRayToEndRay) {
    QImage img = WhiteImage(101, 101);
    {
        CQtDC dc(&img);
        // The quarter from the right-hand point up to the top point of a radius-40 circle.
        dc.Arc(RECT{10, 10, 91, 91}, POINT{100, 50}, POINT{50, 0});
    }
    QRect ink = InkBox(img);
    ASSERT_FALSE(ink.isEmpty());
    EXPECT_GE(ink.left(), 48);
    EXPECT_LE(ink.bottom(), 52);
    EXPECT_NEAR(ink.right(), 90, 1);
    EXPECT_NEAR(ink.top(), 10, 1);
    // The ink lies on the circle: the 45-degree point is drawn.
    bool near45 = false;
    // 40 times the cosine of 45 degrees is about 28.3, which puts the point near (78, 22).
    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx) near45 = near45 || img.pixel(78 + dx, 22 + dy) != kWhite;
    EXPECT_TRUE(near45);

    // Equal rays give the whole ellipse.
    QImage full = WhiteImage(101, 101);
    {
        CQtDC dc(&full);
        dc.Arc(RECT{10, 30, 91, 71}, POINT{100, 50}, POINT{100, 50});
    }
    QRect all = InkBox(full);
    EXPECT_NEAR(all.left(), 10, 1);
    EXPECT_NEAR(all.right(), 90, 1);
    EXPECT_NEAR(all.top(), 30, 1);
    EXPECT_NEAR(all.bottom(), 70, 1);
}

TEST_F(QtDC, JapaneseTextIsDrawnInsideItsExtent) {
    const CString text = vq::FromUtf8("日本語");
    LOGFONT lf;
    // A negative height asks for the character size without internal leading, so each full-width
    // character advances 32 pixels; a positive one gives the cell height.
    lf.lfHeight = -32;
    lf.lfWeight = FW_NORMAL;
    lf.lfCharSet = SHIFTJIS_CHARSET;
    QImage img = WhiteImage(200, 200);
    SIZE extent;
    {
        CQtDC dc(&img);
        dc.SelectFont(lf);
        dc.SetTextColor(RGB(0, 0, 0));
        dc.SetBkMode(TRANSPARENT);
        dc.SetTextAlign(TA_LEFT | TA_TOP);
        extent = dc.GetTextExtent(text);
        dc.TextOut(10, 10, text);
    }
    EXPECT_NEAR(extent.cx, 96, 3);  // three full-width characters of 32 pixels
    EXPECT_GE(extent.cy, 32);
    QRect ink = InkBox(img);
    ASSERT_FALSE(ink.isEmpty());
    EXPECT_TRUE(QRect(10, 10, extent.cx, extent.cy).contains(ink))
        << ink.x() << "," << ink.y() << " " << ink.width() << "x" << ink.height();
    // Two characters would span at most about 64 pixels, so all three must have been drawn.
    EXPECT_GT(ink.width(), 80);

    // Real glyphs, not one missing-glyph box repeated: the three characters differ.
    auto cell = [&](int i) { return img.copy(10 + 32 * i, 10, 32, extent.cy); };
    EXPECT_NE(cell(0), cell(1));
    EXPECT_NE(cell(1), cell(2));

    // Escapement turns the run: 90 degrees reads upwards from the reference point.
    QImage up = WhiteImage(200, 200);
    {
        CQtDC dc(&up);
        // Escapement is in tenths of a degree.
        lf.lfEscapement = 900;
        dc.SelectFont(lf);
        dc.SetBkMode(TRANSPARENT);
        dc.SetTextAlign(TA_LEFT | TA_BOTTOM);
        dc.TextOut(100, 150, text);
    }
    QRect turned = InkBox(up);
    ASSERT_FALSE(turned.isEmpty());
    EXPECT_GT(turned.height(), 80);
    EXPECT_LT(turned.width(), 40);
    EXPECT_LE(turned.bottom(), 150);
    // The run's length now extends upwards: with an extent of 96 the ink may reach row 52, two
    // pixels of slack included.
    EXPECT_GE(turned.top(), 150 - extent.cx - 2);
    // The cell's bottom lies along x = 100 and the glyphs stand to its left.
    EXPECT_LE(turned.right(), 100);
    EXPECT_GE(turned.left(), 100 - extent.cy - 1);
}

TEST_F(QtDC, OpaqueBackgroundFillsTheTextCell) {
    LOGFONT lf;
    lf.lfHeight = 20;  // a cell height
    QImage img = WhiteImage(100, 40);
    SIZE extent;
    {
        CQtDC dc(&img);
        dc.SelectFont(lf);
        dc.SetBkMode(OPAQUE);
        dc.SetBkColor(RGB(0, 0, 255));
        dc.SetTextAlign(TA_LEFT | TA_TOP);
        extent = dc.GetTextExtent("ab");
        dc.TextOut(5, 5, "ab");
    }
    EXPECT_NEAR(extent.cy, 20, 1);
    EXPECT_EQ(img.pixel(5, 5), 0xFF0000FFu);
    EXPECT_EQ(img.pixel(5 + extent.cx - 1, 5 + extent.cy - 1), 0xFF0000FFu);
    // The column right after the cell is left unchecked, which allows one pixel of rounding in the
    // width.
    EXPECT_EQ(img.pixel(5 + extent.cx + 1, 5), kWhite);
}

TEST_F(QtDC, ClipRegionsCombineByExclusiveOr) {
    QImage img = WhiteImage(100, 100);
    {
        CQtDC dc(&img);
        const POINT outer[4] = {{10, 10}, {90, 10}, {90, 90}, {10, 90}};
        const POINT inner[4] = {{30, 30}, {70, 30}, {70, 70}, {30, 70}};
        CRgn a, b, both;
        ASSERT_TRUE(a.CreatePolygonRgn(outer, 4, ALTERNATE));
        ASSERT_TRUE(b.CreatePolygonRgn(inner, 4, ALTERNATE));
        EXPECT_EQ(both.CombineRgn(a, b, RGN_XOR), COMPLEXREGION);
        EXPECT_TRUE(both.PtInRegion(20, 20));
        EXPECT_FALSE(both.PtInRegion(50, 50));

        int saved = dc.SaveDC();
        dc.SelectClipRgn(&both);
        dc.IntersectClipRect(0, 0, 50, 100);
        RECT box;
        // Cut at x = 50, the frame is still open on its right where the hole was, so it is no
        // single rectangle and stays complex. Its bounding box runs from the outer square's left
        // edge to the cut.
        EXPECT_EQ(dc.GetClipBox(&box), COMPLEXREGION);
        EXPECT_EQ(box, (RECT{10, 10, 50, 90}));
        // The fill covers the whole image, so only the clip decides which pixels turn black.
        dc.FillSolidRect(RECT{0, 0, 100, 100}, RGB(0, 0, 0));
        dc.RestoreDC(saved);
        EXPECT_EQ(dc.GetClipBox(&box), SIMPLEREGION);
        EXPECT_EQ(box, (RECT{0, 0, 100, 100}));
        dc.FillSolidRect(RECT{95, 95, 100, 100}, RGB(0, 0, 0));
    }
    EXPECT_EQ(img.pixel(20, 20), kBlack);
    EXPECT_EQ(img.pixel(40, 80), kBlack);
    EXPECT_EQ(img.pixel(45, 50), kWhite);  // the hole
    EXPECT_EQ(img.pixel(60, 20), kWhite);  // cut off by the rectangle
    EXPECT_EQ(img.pixel(5, 5), kWhite);
    EXPECT_EQ(img.pixel(97, 97), kBlack);  // the clip is gone after the restore
}

TEST_F(QtDC, ViewportOriginShiftsDrawingAndTheClipBox) {
    QImage img = WhiteImage(50, 50);
    {
        CQtDC dc(&img);
        dc.SetViewportOrg(-30, -40);  // a view scrolled by (30, 40)
        RECT box;
        dc.GetClipBox(&box);
        EXPECT_EQ(box, (RECT{30, 40, 80, 90}));
        dc.MoveTo(35, 45);
        dc.LineTo(45, 45);
        EXPECT_EQ(dc.LPtoDP(POINT{35, 45}), (POINT{5, 5}));
    }
    // The origin is added to logical coordinates, so x runs from 35 - 30 = 5 to 45 - 30 = 15. The
    // end point is left out, which leaves 10 pixels, 5 to 14.
    EXPECT_EQ(InkBox(img), QRect(5, 5, 10, 1));
}

}  // namespace
