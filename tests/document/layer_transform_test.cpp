// The layer record's transforms run end to end through the real raster engine, checked by
// the pixels the layer holds afterwards.
#include <cmath>
#include <vector>

#include "layer_fixture.h"

namespace ltest {
namespace {

constexpr double kPi = 3.141592653589793;

// Row by row, one byte a pixel, so pixel (x, y) is at y * columns + x, which the tests below use
// as an index. The vector does not record the shape: 256 x 200 and 200 x 256 both give 51200
// values, so sizes need their own check.
std::vector<unsigned char> Pixels(rastImage image) {
    std::vector<unsigned char> out;
    for (int y = 0; y < TPictureRows(image); ++y)
        for (int x = 0; x < TPictureColumns(image); ++x)
            out.push_back(static_cast<unsigned char>(PixelIsBlackTPicture(image, x, y)));
    return out;
}

class LayerTransform : public LayerTest {
protected:
    // A small line drawing: strokes 3 pixels wide in several directions and a circle.
    static void Drawing(CRasterLayer& layer, int w, int h, double dpi) {
        // An ASSERT leaves just this helper, not the test that called it, and it compiles here
        // because the helper returns void.
        ASSERT_EQ(layer.CreateRaster(w, h, dpi, dpi), 1);
        rastGCRec pen{1, 3};
        const G_LINE lines[] = {
            {40, 40, 200, 40}, {40, 40, 40, 160}, {60, 150, 210, 70}, {120, 60, 150, 170}};
        for (const G_LINE& l : lines) ASSERT_EQ(rastLine(layer.m_hRaster, &pen, &l), 1);
        G_CIRC c{170, 130, 25};
        ASSERT_EQ(rastDrawCircle(layer.m_hRaster, &pen, &c), 1);
        // The strokes went straight to the raster handle, past the layer's own methods, so the
        // flag is cleared by hand.
        layer.m_bRasterBlank = 0;
    }
    // The layer's raster with its floating selection settled into it.
    static std::vector<unsigned char> Settled(CRasterLayer& layer) {
        // EXPECT rather than ASSERT, because a function that returns a value cannot use ASSERT.
        EXPECT_EQ(layer.EndSelection(), 1);
        return Pixels(layer.m_hRaster);
    }
};

TEST_F(LayerTransform, QuarterTurnsAndMirrorsOfTheSelectionComeBackExactly) {
    struct Case {
        const char* name;
        int times;
    };
    // Four quarter turns make a full turn and a mirror undoes itself, so both cases must end where
    // they began.
    for (const Case& k : {Case{"rotate", 4}, Case{"mirror", 2}}) {
        SCOPED_TRACE(k.name);
        CRasterLayer layer;
        Drawing(layer, 256, 200, 400);
        const std::vector<unsigned char> before = Pixels(layer.m_hRaster);
        // The window cuts through strokes, such as the one from (40, 40) to (200, 40), so part of
        // the drawing floats and part stays behind.
        ASSERT_EQ(layer.SelectWindow({30, 30}, {100, 170}, FALSE), 1);
        const long selected = Black(layer.m_hSelection);
        for (int i = 0; i < k.times; ++i) {
            // The pivot and the axis lie between pixels on purpose: rounding must still carry
            // whole pixels onto whole pixels, or the black count or the final comparison changes.
            const int ok = std::string(k.name) == "rotate"
                               ? layer.RotateSelection({70.5, 99.2}, kPi / 2, 0)
                               : layer.MirrorSelectionAxis(2, 65.3, 0, 0);
            ASSERT_EQ(ok, 1);
            // The transformed pixels float; the layer raster keeps the rest.
            EXPECT_EQ(Black(layer.m_hSelection), selected);
            layer.UpdateSelectionFlag();
            EXPECT_EQ(layer.HasSelection(), 1);
        }
        EXPECT_EQ(Settled(layer), before);
    }
}

TEST_F(LayerTransform, TurningTheWholeRasterFourTimesComesBackExactly) {
    CRasterLayer layer;
    Drawing(layer, 256, 200, 400);
    const std::vector<unsigned char> before = Pixels(layer.m_hRaster);
    // Each quarter turn swaps the sides: after the first (i = 0) the width is 200, after the
    // second 256 again.
    for (int i = 0; i < 4; ++i) {
        ASSERT_EQ(layer.Turn(kPi / 2), 1);
        double w = 0, h = 0;
        layer.GetSize(&w, &h);
        EXPECT_EQ(w, i % 2 == 0 ? 200 : 256);
    }
    EXPECT_EQ(Pixels(layer.m_hRaster), before);
}

TEST_F(LayerTransform, RotatingThereAndBackKeepsTheDrawingWithinAPixel) {
    CRasterLayer layer;
    Drawing(layer, 256, 200, 400);
    const std::vector<unsigned char> before = Pixels(layer.m_hRaster);
    ASSERT_EQ(layer.SelectAll(0, FALSE), 1);
    // The pivot is the middle of the raster. Turned by 30 degrees either way, the outermost stroke
    // ends come to about 4 pixels from an edge, so none is cut off before the turn back.
    ASSERT_EQ(layer.RotateSelection({128, 100}, kPi / 6, 0), 1);
    ASSERT_EQ(layer.RotateSelection({128, 100}, -kPi / 6, 0), 1);
    const std::vector<unsigned char> after = Settled(layer);
    long black = 0, kept = 0;
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 256; ++x) {
            // Just the pixels that were black before are looked up, so a stroke that became
            // thicker does not count against the result.
            if (!before[std::size_t(y) * 256 + std::size_t(x)]) continue;
            ++black;
            bool near = false;
            for (int dy = -1; dy <= 1 && !near; ++dy)
                for (int dx = -1; dx <= 1 && !near; ++dx) {
                    const int xx = x + dx, yy = y + dy;
                    // The bounds come before the index: at x = 0, dx = -1 would otherwise read the
                    // last pixel of the row above.
                    near = xx >= 0 && yy >= 0 && xx < 256 && yy < 200 &&
                           after[std::size_t(yy) * 256 + std::size_t(xx)];
                }
            kept += near;
        }
    // Whole-number arithmetic rounds the limit down: of 1050 black pixels, 1039 must be found
    // again.
    EXPECT_GE(kept, black * 99 / 100) << kept << " of " << black;
}

// The resolution change: a larger raster, then everything scaled by two about the origin.
TEST_F(LayerTransform, ResizingFrom200To400DpiDoublesEveryPixel) {
    CRasterLayer layer;
    Drawing(layer, 256, 200, 200);
    const std::vector<unsigned char> before = Pixels(layer.m_hRaster);
    ASSERT_EQ(layer.Resize(512, 400, CDPoint{0, 0}), 1);
    // With 1 as its first argument the call leaves no selection and returns 0; with 0 it selects
    // the raster and returns 1.
    ASSERT_EQ(layer.SelectAll(1, FALSE), 0);
    ASSERT_EQ(layer.SelectAll(0, FALSE), 1);
    ASSERT_EQ(layer.ScaleSelection(2.0, 2.0, CDPoint{0, 0}, 0), 1);
    const std::vector<unsigned char> after = Settled(layer);
    double w = 0, h = 0;
    layer.GetSize(&w, &h);
    EXPECT_EQ(w, 512);
    EXPECT_EQ(h, 400);
    long wrong = 0;
    // Each old pixel must fill a 2 x 2 block: new pixel (301, 77) is compared with old pixel (150,
    // 38).
    for (int y = 0; y < 400; ++y)
        for (int x = 0; x < 512; ++x)
            wrong += after[std::size_t(y) * 512 + std::size_t(x)] !=
                     before[std::size_t(y / 2) * 256 + std::size_t(x / 2)];
    EXPECT_EQ(wrong, 0);
}

TEST_F(LayerTransform, InvertingTurnsEveryPixel) {
    CRasterLayer layer;
    Drawing(layer, 128, 96, 400);
    // Counted from the raster, since strokes that reach past 128 x 96 are missing from it.
    const long black = Black(layer.m_hRaster);
    ASSERT_EQ(layer.Invert(), 1);
    EXPECT_EQ(Black(layer.m_hRaster), 128 * 96 - black);
}

TEST_F(LayerTransform, TheWarpStraightensASkewedGridIntoTheFloatingSelection) {
    CRasterLayer layer;
    ASSERT_EQ(layer.CreateRaster(400, 400, 400, 400), 1);
    // The shift grows with the distance from y = 200: -11.2 pixels at y = 60, +11.2 at y = 340.
    // Horizontal lines slide along themselves and stay horizontal.
    auto sheared = [](double x, double y) { return CDPoint{x + 0.08 * (y - 200), y}; };
    rastGCRec pen{1, 2};
    for (int v = 80; v <= 320; v += 40) {
        const CDPoint a = sheared(v, 60), b = sheared(v, 340), c = sheared(60, v),
                      d = sheared(340, v);
        G_LINE vertical{a.x, a.y, b.x, b.y}, horizontal{c.x, c.y, d.x, d.y};
        ASSERT_EQ(rastLine(layer.m_hRaster, &pen, &vertical), 1);
        ASSERT_EQ(rastLine(layer.m_hRaster, &pen, &horizontal), 1);
    }
    layer.m_bRasterBlank = 0;
    const std::vector<unsigned char> before = Pixels(layer.m_hRaster);
    std::vector<CDPoint> src, dst;
    // Sixteen pairs, matched by index, on every second grid line. The lines at 120, 200 and 280
    // have no control points and show what the warp does in between.
    for (int x = 80; x <= 320; x += 80)
        for (int y = 80; y <= 320; y += 80) {
            src.push_back(sheared(x, y));
            dst.push_back(CDPoint{double(x), double(y)});
        }
    // The correction tool selects the whole raster before it warps.
    ASSERT_EQ(layer.SelectAll(0, FALSE), 1);
    ASSERT_EQ(layer.WarpByControlPoints(src.data(), dst.data(), unsigned(src.size())), 1);
    // Everything was selected, so the layer raster keeps nothing; the warped grid floats.
    EXPECT_EQ(Black(layer.m_hRaster), 0);
    EXPECT_NE(Pixels(layer.m_hSelection), before);
    auto nearest = [&](int x, int y) {
        // 9 stands for no black pixel in reach, as the farthest corner of the 7 x 7 search is
        // about 4.2 away.
        double best = 9;
        for (int dy = -3; dy <= 3; ++dy)
            for (int dx = -3; dx <= 3; ++dx)
                if (PixelIsBlackTPicture(layer.m_hSelection, x + dx, y + dy))
                    best = std::min(best, std::hypot(double(dx), double(dy)));
        return best;
    };
    for (int x = 80; x <= 320; x += 80)
        for (int y = 80; y <= 320; y += 80) EXPECT_LE(nearest(x, y), 1.0) << x << "," << y;
    // t stays 10 pixels from the crossing lines, so a hit within 3 pixels belongs to the line
    // under test. Unwarped, the vertical at 80 would be 8.8 pixels off at t = 90.
    for (int v = 80; v <= 320; v += 40)
        for (int t = 90; t <= 310; t += 20) {
            EXPECT_LE(nearest(v, t), 2.0) << v << "," << t;
            EXPECT_LE(nearest(t, v), 2.0) << t << "," << v;
        }

    // A set the warp cannot use (two control points at one place) is refused: nothing is
    // warped and the raster stays.
    ASSERT_EQ(layer.EndSelection(), 1);
    // Settling and selecting again lifts the warped grid off the raster, so a refused warp must
    // leave the raster empty and the selection as it was.
    ASSERT_EQ(layer.SelectAll(0, FALSE), 1);
    const std::vector<unsigned char> raster = Pixels(layer.m_hSelection);
    // One source point would have to go to both (80, 80) and (80, 160).
    const CDPoint same[2] = {src[0], src[0]};
    EXPECT_EQ(layer.WarpByControlPoints(same, dst.data(), 2), 0);
    EXPECT_EQ(Pixels(layer.m_hSelection), raster);
    EXPECT_EQ(Black(layer.m_hRaster), 0);
}

}  // namespace
}  // namespace ltest
