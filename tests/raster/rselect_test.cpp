// Selection on the raster: lines, circles and arcs found under an indicated shape, seed
// and polyline picks, segments, specks, and the selection steps that use them.
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "raster/rselect.h"
#include "raster/rselect_internal.h"
#include "raster/selfit.h"
#include "redit_fixture.h"
#include "support/drawgen.h"

namespace rtest {
namespace {

constexpr double kPi = 3.141592653589793;

struct Canvas {
    rastImage p;
    void Span(int y, int x0, int x1) { PutSpanTPicture(p, y, x0, x1, 1); }
};

class RasterSelect : public ReditTest {
protected:
    void SetUp() override {
        ReditTest::SetUp();
        image_ = rastAllocImage(kSide, kSide);
        work_ = rastAllocRegisterImage(image_);
        canvas_.p = image_;
    }
    void TearDown() override {
        rastFreeImage(image_);
        rastFreeImage(work_);
        ReditTest::TearDown();
    }
    drawgen::Drawing<Canvas> pen() { return drawgen::Drawing<Canvas>(canvas_, kSide, kSide); }
    void reset() {
        rastClearImage(image_);
        rastClearImage(work_);
    }

    static constexpr int kSide = 700;
    rastImage image_ = nullptr;
    rastImage work_ = nullptr;
    Canvas canvas_{};
};

// Distance from p to the infinite line through a and b.
double lineDistance(double px, double py, double ax, double ay, double bx, double by) {
    return std::fabs((bx - ax) * (ay - py) - (ax - px) * (by - ay)) / std::hypot(bx - ax, by - ay);
}

// The width a line selection reports is the stages' width, one above the stroke's
// cross-section: what the picked elements and their width class are made of.
TEST_F(RasterSelect, LineWidthIsOneAboveTheCrossSection) {
    const struct {
        int x0, y0, x1, y1;  // the stroke, a filled rectangle
        G_LINE given;
        int width;
    } cases[] = {{100, 300, 600, 304, G_LINE{120, 302, 580, 302}, 6},
                 {350, 100, 352, 600, G_LINE{351, 120, 351, 580}, 4},
                 {100, 500, 600, 500, G_LINE{120, 500, 580, 500}, 2}};
    for (const auto& k : cases) {
        SCOPED_TRACE(k.width);
        reset();
        pen().Rect(k.x0, k.y0, k.x1, k.y1);
        G_LINE found{};
        double w = 0;
        ASSERT_EQ(rastSelectLine(image_, work_, &k.given, 0, 0, 0, &found, &w), 1);
        EXPECT_EQ(w, k.width);
    }
}

// A selection gathers and fits on state of its own: what a caller (or a selection on
// another thread) has bound is neither read nor changed.
TEST_F(RasterSelect, ASelectionFitsOnStateOfItsOwn) {
    pen().Rect(100, 300, 600, 304);
    SelectionFit mine;
    mine.circle = CircleFit{350, 302, 40};
    mine.line = LineFit{1, 2, 3, 4};
    mine.band.curve = 99;
    const SelectionFitScope bound(mine);
    const G_LINE given{120, 302, 580, 302};
    G_LINE found{};
    double w = 0;
    ASSERT_EQ(rastSelectLine(image_, work_, &given, 0, 0, 0, &found, &w), 1);
    EXPECT_EQ(w, 6);
    EXPECT_NEAR(found.y1, 302, 1.0);
    EXPECT_EQ(mine.circle.radius, 40);
    EXPECT_EQ(mine.line.cx, 1);
    EXPECT_EQ(mine.band.curve, 99);
    EXPECT_EQ(mine.sums.n, 0u);
}

TEST_F(RasterSelect, LinesOfManyWidthsAndAnglesAreFoundAndStopTheirCrossingAtTheirWidth) {
    for (int width : {1, 2, 3, 5, 8, 10}) {
        for (int deg = 0; deg < 180; deg += 17) {
            SCOPED_TRACE("width " + std::to_string(width) + " angle " + std::to_string(deg));
            reset();
            const double a = deg * kPi / 180.0, c = 350, half = 200;
            const double x1 = c - half * std::cos(a), y1 = c + half * std::sin(a);
            const double x2 = c + half * std::cos(a), y2 = c - half * std::sin(a);
            auto d = pen();
            d.Line(x1, y1, x2, y2, width);
            // A crossing stroke, perpendicular, through the middle.
            const double px = 120 * std::sin(a), py = 120 * std::cos(a);
            d.Line(c - px, c - py, c + px, c + py, 4);
            // Indicated roughly: a few pixels off and short of the ends.
            const G_LINE given{x1 + 3, y1 + 2, x2 - 2, y2 - 3};
            G_LINE found{};
            double w = 0;
            ASSERT_EQ(rastSelectLine(image_, work_, &given, 0, 0, 0, &found, &w), 1);
            EXPECT_LE(lineDistance(found.x1, found.y1, x1, y1, x2, y2), 1.0);
            EXPECT_LE(lineDistance(found.x2, found.y2, x1, y1, x2, y2), 1.0);
            // The stroke between the indicated ends, less about half its width at each end,
            // counted along the scanning direction (columns for a line nearer the
            // horizontal).
            const bool byX = std::fabs(std::cos(a)) > std::fabs(std::sin(a));
            auto along = [&](double x, double y) { return byX ? x : y; };
            const double lo =
                std::max(std::min(along(x1, y1), along(x2, y2)),
                         std::min(along(given.x1, given.y1), along(given.x2, given.y2)));
            const double hi =
                std::min(std::max(along(x1, y1), along(x2, y2)),
                         std::max(along(given.x1, given.y1), along(given.x2, given.y2)));
            const double f1 = along(found.x1, found.y1), f2 = along(found.x2, found.y2);
            EXPECT_LE(f1, f2);
            EXPECT_GE(f1, lo - 1.0);
            EXPECT_LE(f2, hi + 1.0);
            EXPECT_LE(f1, lo + width / 2.0 + 2.0);
            EXPECT_GE(f2, hi - width / 2.0 - 2.0);
            // The stages' width: one above the most frequent cross-section.
            EXPECT_NEAR(w, std::max(width, 1) + 1, 1.0);
            // The line's middle (away from the crossing) is selected, the crossing stroke
            // beyond the line's width is not.
            const int mx = int(std::lround(c + 100 * std::cos(a)));
            const int my = int(std::lround(c - 100 * std::sin(a)));
            EXPECT_GT(blackIn(work_, mx - 1, my - 1, mx + 1, my + 1), 0);
            const int qx = int(std::lround(c + 0.8 * px)), qy = int(std::lround(c + 0.8 * py));
            EXPECT_TRUE(PixelIsBlackTPicture(image_, qx, qy));
            EXPECT_FALSE(PixelIsBlackTPicture(work_, qx, qy));
            EXPECT_EQ(blackIn(work_, qx - 3, qy - 3, qx + 3, qy + 3), 0);
        }
    }
}

TEST_F(RasterSelect, LineSelectionRefusesWhatIsNoLine) {
    pen().Rect(100, 100, 160, 400);  // a bar 61 pixels wide
    G_LINE found{};
    double w = 0;
    struct Case {
        G_LINE line;
        int type, flag, error;
    };
    const Case cases[] = {
        {{130, 100, 130, 400}, 0, 0, RAST_ERR_NONE},      // too wide to be a line
        {{10.2, 10.7, 10.9, 10.1}, 0, 0, RAST_ERR_NONE},  // one pixel
        {{130, 100, 130, 400}, 3, 0, RAST_ERR_RANGE},
        {{130, 100, 130, 400}, 0, 2, RAST_ERR_RANGE},
        {{600, 600, 650, 690}, 0, 0, RAST_ERR_NONE},  // nothing there
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.line.x1);
        rastClearError();
        EXPECT_EQ(rastSelectLine(image_, work_, &k.line, k.type, k.flag, 0, &found, &w), 0);
        EXPECT_EQ(rastGetError(), k.error);
        EXPECT_TRUE(rastImageIsAllWhite(work_));
    }
}

TEST_F(RasterSelect, CirclesOfManyRadiiAreFittedWithinAPixelWithoutTheirCrossings) {
    for (int r : {12, 25, 60, 140, 300}) {
        for (int width : {1, 3, 6, 10}) {
            // A ring nearly as wide as its radius is no stroke to seed: its cross-sections
            // are estimated from their inner ends.
            if (2 * width > r + 2) continue;
            SCOPED_TRACE("radius " + std::to_string(r) + " width " + std::to_string(width));
            reset();
            const double cx = 350.3, cy = 349.6;
            auto d = pen();
            d.Circle(cx, cy, r, width);
            d.Line(cx - r - 40, cy + 3, cx + r + 40, cy - 5, 3);  // a crossing diameter
            // Indicated within the seed tolerance (7 pixels) of the stroke all round.
            const G_CIRC given{cx + 2, cy - 2, r + 3.0};
            G_CIRC found{};
            double w = 0;
            ASSERT_EQ(rastSelectCircle(image_, work_, &given, 0, 0, &found, &w), 1);
            EXPECT_NEAR(found.xcenter, cx, 1.0);
            EXPECT_NEAR(found.ycenter, cy, 1.0);
            EXPECT_NEAR(found.radius, r, 1.0);
            EXPECT_NEAR(w, width, 1.0);
            // The top of the ring is selected, the crossing line inside the ring is not.
            EXPECT_TRUE(PixelIsBlackTPicture(work_, int(cx), int(std::lround(cy - r))));
            if (r > 20) {
                EXPECT_FALSE(PixelIsBlackTPicture(work_, int(cx), int(std::lround(cy - 1))));
            }
        }
    }
}

TEST_F(RasterSelect, CircleSelectionChecksItsRadius) {
    G_CIRC found{};
    double w = 0;
    const G_CIRC small{100, 100, 1.0};
    EXPECT_EQ(rastSelectCircle(image_, work_, &small, 0, 0, &found, &w), 0);
    EXPECT_EQ(rastGetError(), RAST_ERR_GEOMETRY);
    const G_CIRC empty{100, 100, 40};
    rastClearError();
    EXPECT_EQ(rastSelectCircle(image_, work_, &empty, 0, 0, &found, &w), 0);
    EXPECT_EQ(rastGetError(), RAST_ERR_NONE);
}

TEST_F(RasterSelect, ArcsAreFittedAndEndWhereTheStrokeEnds) {
    struct Case {
        double r, a0, a1;
        int width;
    };
    const Case cases[] = {
        {200, 0.2, 2.4, 3},
        {120, 1.0, 4.5, 5},
        {300, 5.0, 7.5, 2},
        {80, 3.0, 5.5, 8},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.r);
        reset();
        const double cx = 350, cy = 350;
        pen().Arc(cx, cy, k.r, k.a0, k.a1, k.width);
        pen().Line(cx - k.r - 50, cy - 7, cx + k.r + 50, cy + 9, 3);
        const G_ARC given{cx + 2, cy - 1, k.r + 2, k.a0 - 0.05, k.a1 + 0.05};
        G_ARC found{};
        double w = 0;
        ASSERT_EQ(rastSelectArc(image_, work_, &given, 0, 0, 0, &found, &w), 1);
        EXPECT_NEAR(found.xcenter, cx, 1.0);
        EXPECT_NEAR(found.ycenter, cy, 1.0);
        EXPECT_NEAR(found.radius, k.r, 1.0);
        auto norm = [](double a) { return std::fmod(a + 4 * kPi, 2 * kPi); };
        // Ends within about a stroke width of the drawn ones.
        const double tol = (k.width + 2.0) / k.r;
        EXPECT_NEAR(std::remainder(norm(found.stangle) - norm(k.a0), 2 * kPi), 0.0, tol);
        EXPECT_NEAR(std::remainder(norm(found.endangle) - norm(k.a1), 2 * kPi), 0.0, tol);
        EXPECT_NEAR(w, k.width, 1.0);
    }
}

TEST_F(RasterSelect, ArcEnginesRefuseCollinearPoints) {
    IntPoint a{10, 10}, b{20, 20}, c{30, 30};
    double x = 1, y = 1, r = 1;
    EXPECT_EQ(CircleThroughThreePoints(a, b, c, &x, &y, &r), 0);
    const IntPoint in[3] = {a, b, c};
    IntPoint out[3];
    int w = 0;
    rastClearError();
    EXPECT_EQ(SelectArcTPicture(image_, work_, in, 0, 0, 0, out, &w), 0);
    EXPECT_EQ(rastGetError(), RAST_ERR_GEOMETRY);
    // An arc whose stroke is not there: no ends are found and the selection fails.
    pen().Arc(350, 350, 100, 0.0, 1.0, 3);
    const G_ARC away{350, 350, 100, 3.5, 5.0};
    G_ARC found{};
    double fw = 0;
    EXPECT_EQ(rastSelectArc(image_, work_, &away, 0, 0, 0, &found, &fw), 0);
    EXPECT_TRUE(rastImageIsAllWhite(work_));
}

// One drawing of strokes of every width from 1 to 10 crossing each other, with circles,
// arcs and text between them: every stroke is found and fitted within a pixel. Five lines
// run across the drawing and five down it, so that each crosses the five of the other kind.
TEST_F(RasterSelect, StrokesOfAllWidthsAmongCrossingsAndTextAreFittedWithinAPixel) {
    auto d = pen();
    drawgen::Rng rng(36);
    struct L {
        double x1, y1, x2, y2;
        int w;
    };
    std::vector<L> lines;
    for (int i = 0; i < 5; ++i) {
        const double y = 90 + 125 * i, dy = (i - 2) * 35.0, x = 85 + 130 * i, dx = (2 - i) * 30.0;
        lines.push_back({40, y - dy, 660, y + dy, 2 * i + 1});
        lines.push_back({x - dx, 40, x + dx, 660, 2 * i + 2});
    }
    for (const L& l : lines) d.Line(l.x1, l.y1, l.x2, l.y2, l.w);
    struct C {
        double cx, cy, r;
        int w;
    };
    const C circles[] = {{160.4, 150.7, 60, 2}, {480.2, 420.5, 110, 5}, {280.6, 520.3, 70, 8}};
    for (const C& k : circles) d.Circle(k.cx, k.cy, k.r, k.w);
    for (int i = 0; i < 5; ++i) d.Text(rng, 30 + 130 * i, 674, 4, 20, 3);
    for (const L& l : lines) {
        SCOPED_TRACE("line width " + std::to_string(l.w));
        const double len = std::hypot(l.x2 - l.x1, l.y2 - l.y1);
        const double ux = (l.x2 - l.x1) / len, uy = (l.y2 - l.y1) / len;
        for (int type : {0, 1}) {
            SCOPED_TRACE("type " + std::to_string(type));
            rastClearImage(work_);
            // Type 0 takes the stroke between the indicated ends; type 1 finds the stroke's
            // own ends, so it is indicated beyond them.
            const double ext = type == 0 ? -20 : 12;
            const G_LINE given{l.x1 - ext * ux + 1, l.y1 - ext * uy - 1, l.x2 + ext * ux - 1,
                               l.y2 + ext * uy + 1};
            G_LINE found{};
            double w = 0;
            ASSERT_EQ(rastSelectLine(image_, work_, &given, type, 0, 0, &found, &w), 1);
            EXPECT_LE(lineDistance(found.x1, found.y1, l.x1, l.y1, l.x2, l.y2), 1.0);
            EXPECT_LE(lineDistance(found.x2, found.y2, l.x1, l.y1, l.x2, l.y2), 1.0);
            EXPECT_NEAR(w, l.w + 1, 1.0);
            if (type == 1) {
                EXPECT_NEAR(std::hypot(found.x2 - found.x1, found.y2 - found.y1), len,
                            l.w / 2.0 + 2.0);
            }
            // The selection is the stroke: nearly all of it, and but for a few pixels where
            // another stroke joins, nothing beyond its width from the drawn line.
            long far = 0, on = 0;
            for (int y = 0; y < kSide; ++y)
                for (int x = 0; x < kSide; ++x)
                    if (PixelIsBlackTPicture(work_, x, y)) {
                        ++on;
                        if (lineDistance(x, y, l.x1, l.y1, l.x2, l.y2) > l.w / 2.0 + 2.0) ++far;
                    }
            EXPECT_GT(on, long(0.7 * (len - 40) * l.w));
            EXPECT_LE(far, on / 50);
        }
        // Type 2 ends where the set-aside rows end; its ends lie on the line as well.
        rastClearImage(work_);
        const G_LINE beyond{l.x1 - 12 * ux, l.y1 - 12 * uy, l.x2 + 12 * ux, l.y2 + 12 * uy};
        G_LINE found{};
        double w = 0;
        ASSERT_EQ(rastSelectLine(image_, work_, &beyond, 2, 0, 0, &found, &w), 1);
        EXPECT_LE(lineDistance(found.x1, found.y1, l.x1, l.y1, l.x2, l.y2), 1.0);
        EXPECT_LE(lineDistance(found.x2, found.y2, l.x1, l.y1, l.x2, l.y2), 1.0);
    }
    for (const C& k : circles) {
        SCOPED_TRACE("circle radius " + std::to_string(k.r));
        rastClearImage(work_);
        const G_CIRC given{k.cx + 2, k.cy - 1, k.r + 3};
        G_CIRC found{};
        double w = 0;
        ASSERT_EQ(rastSelectCircle(image_, work_, &given, 0, 0, &found, &w), 1);
        EXPECT_LE(std::hypot(found.xcenter - k.cx, found.ycenter - k.cy), 1.0);
        EXPECT_NEAR(found.radius, k.r, 1.0);
        EXPECT_NEAR(w, k.w, 1.0);
        for (int type : {0, 1, 2}) {
            SCOPED_TRACE("arc type " + std::to_string(type));
            rastClearImage(work_);
            const G_ARC arc{k.cx + 1, k.cy + 1, k.r + 2, 0.4, 3.6};
            G_ARC fa{};
            ASSERT_EQ(rastSelectArc(image_, work_, &arc, type, 0, 0, &fa, &w), 1);
            EXPECT_LE(std::hypot(fa.xcenter - k.cx, fa.ycenter - k.cy), 1.5);
            EXPECT_NEAR(fa.radius, k.r, 1.5);
        }
    }
}

// The closing flag closes one-pixel gaps of the stroke before selecting.
TEST_F(RasterSelect, ClosingBridgesOnePixelGaps) {
    auto d = pen();
    d.Line(100, 300, 600, 300, 3);
    for (int x = 150; x < 600; x += 50)
        ASSERT_EQ(FillRectangleTPicture(image_, x, 298, x, 302, 0), 1);
    const G_LINE given{110, 301, 590, 299};
    G_LINE found{};
    double w = 0;
    ASSERT_EQ(rastSelectLine(image_, work_, &given, 0, 1, 0, &found, &w), 1);
    EXPECT_TRUE(PixelIsBlackTPicture(work_, 300, 300));
    EXPECT_NEAR(found.y1, 300, 1.0);
    EXPECT_NEAR(found.y2, 300, 1.0);
    rastClearImage(work_);
    ASSERT_EQ(rastSelectLine(image_, work_, &given, 0, 0, 0, &found, &w), 1);
    EXPECT_FALSE(PixelIsBlackTPicture(work_, 300, 300));
    // A ring cut by one-pixel gaps at the top and the bottom.
    reset();
    pen().Circle(350, 350, 120, 3);
    ASSERT_EQ(FillRectangleTPicture(image_, 350, 200, 350, 500, 0), 1);
    const G_CIRC ring{351, 349, 122};
    G_CIRC fc{};
    ASSERT_EQ(rastSelectCircle(image_, work_, &ring, 1, 0, &fc, &w), 1);
    EXPECT_TRUE(PixelIsBlackTPicture(work_, 350, 230));
    EXPECT_NEAR(fc.radius, 120, 1.0);
    rastClearImage(work_);
    ASSERT_EQ(rastSelectCircle(image_, work_, &ring, 0, 0, &fc, &w), 1);
    EXPECT_FALSE(PixelIsBlackTPicture(work_, 350, 230));
}

TEST_F(RasterSelect, SeedPickMovesTheConnectedObjectOnce) {
    auto d = pen();
    d.Rect(10, 10, 20, 20);
    d.Rect(21, 21, 30, 30);  // touches the first only at a corner
    d.Rect(50, 10, 60, 20);  // apart
    const long before = blackPixels(image_);
    const IntPoint seeds[] = {{15, 15}, {25, 25}, {5, 5}};
    ASSERT_EQ(SelectObjectTPicture(image_, work_, {0, 0, kSide - 1, kSide - 1}, 1, seeds, 3), 1);
    EXPECT_EQ(blackPixels(work_), 121 + 100);
    EXPECT_EQ(blackPixels(image_), before - 221);
    EXPECT_EQ(blackIn(image_, 50, 10, 60, 20), 121);
    // Cut at the window: what lies outside stays.
    rastClearImage(work_);
    const IntPoint seed{55, 15};
    ASSERT_EQ(SelectObjectTPicture(image_, work_, {0, 0, 55, 699}, 1, &seed, 1), 1);
    EXPECT_EQ(blackPixels(work_), 6 * 11);
    EXPECT_EQ(blackIn(image_, 56, 10, 60, 20), 55);
}

TEST_F(RasterSelect, PolylinePickTakesEveryObjectItTouchesAndNothingOfItsOwn) {
    auto d = pen();
    d.Line(100, 100, 100, 300, 3);
    d.Line(200, 100, 260, 300, 5);
    d.Rect(400, 400, 420, 420);
    const IntPoint v[] = {{50, 200}, {300, 200}};
    ASSERT_EQ(SelectPolyLineObjectsTPicture(image_, work_, {0, 0, kSide - 1, kSide - 1}, 1, v, 2),
              1);
    EXPECT_TRUE(PixelIsBlackTPicture(work_, 100, 110));
    EXPECT_TRUE(PixelIsBlackTPicture(work_, 203, 110));
    EXPECT_FALSE(PixelIsBlackTPicture(work_, 150, 200));  // the polyline itself
    EXPECT_FALSE(PixelIsBlackTPicture(image_, 150, 200));
    EXPECT_EQ(blackIn(image_, 400, 400, 420, 420), 21 * 21);
    EXPECT_EQ(blackIn(image_, 0, 0, 300, 699), 0);
    // Touching nothing: 0, nothing left anywhere.
    const IntPoint far[] = {{500, 50}, {600, 50}};
    EXPECT_EQ(SelectPolyLineObjectsTPicture(image_, work_, {0, 0, kSide - 1, kSide - 1}, 1, far, 2),
              0);
    EXPECT_TRUE(rastImageIsAllWhite(work_));
}

TEST_F(RasterSelect, SpecklesAreTheObjectsUpToTheSizeWhollyInTheWindow) {
    auto d = pen();
    for (int s = 1; s <= 8; ++s) d.Rect(20 * s, 100, 20 * s + s - 1, 100 + s - 1);  // s x s
    d.Rect(300, 95, 304, 99);                                                       // crosses
    d.Line(100, 300, 400, 300, 2);
    ASSERT_EQ(SelectSpecklesTPicture(image_, work_, {0, 100, 600, 600}, 1, 4), 1);
    long expected = 0;
    for (int s = 1; s <= 5; ++s) expected += s * s;  // extents up to 4
    EXPECT_EQ(blackPixels(work_), expected);
    EXPECT_EQ(blackIn(work_, 300, 95, 304, 99), 0);
    EXPECT_EQ(blackIn(work_, 100, 290, 400, 310), 0);
    // White specks: the holes of a frame, written black.
    reset();
    pen().Rect(100, 100, 200, 200);
    ASSERT_EQ(FillRectangleTPicture(image_, 150, 150, 152, 152, 0), 1);
    ASSERT_EQ(SelectSpecklesTPicture(image_, work_, {110, 110, 190, 190}, 0, 5), 1);
    EXPECT_EQ(blackPixels(work_), 9);
}

// Forks: a trace goes on past a branch too short to matter, painting it, and stops
// before a fork into two strokes that matter; a closed outline is followed once round.
TEST_F(RasterSelect, SegmentPickPaintsShortSpursStopsAtForksAndGoesRoundALoopOnce) {
    const IntWindow all{0, 0, kSide - 1, kSide - 1};
    {
        SCOPED_TRACE("short spur");
        reset();
        pen().Rect(300, 100, 302, 500);
        pen().Line(303, 300, 308, 305, 2);  // shorter than a tenth of an inch
        ASSERT_EQ(SelectSegmentTPicture(image_, work_, all, {301, 150}), 1);
        EXPECT_EQ(blackPixels(work_), blackPixels(image_));
    }
    {
        SCOPED_TRACE("fork into two long branches");
        reset();
        pen().Rect(300, 100, 302, 300);
        pen().Line(301, 300, 231, 420, 3);
        pen().Line(301, 300, 371, 420, 3);
        ASSERT_EQ(SelectSegmentTPicture(image_, work_, all, {301, 150}), 1);
        EXPECT_GT(blackIn(work_, 300, 120, 302, 280), 0);
        EXPECT_EQ(blackIn(work_, 220, 340, 380, 430), 0);
    }
    {
        SCOPED_TRACE("joined from the side");
        reset();
        pen().Rect(300, 100, 302, 500);
        pen().Rect(303, 300, 450, 302);
        ASSERT_EQ(SelectSegmentTPicture(image_, work_, all, {301, 150}), 1);
        EXPECT_GT(blackIn(work_, 300, 100, 302, 290), 0);
        EXPECT_EQ(blackIn(work_, 310, 295, 450, 305), 0);
        EXPECT_EQ(blackIn(work_, 300, 310, 302, 500), 0);
    }
    {
        SCOPED_TRACE("closed outline");
        reset();
        auto d = pen();
        d.Rect(100, 100, 400, 102);
        d.Rect(100, 100, 102, 400);
        d.Rect(398, 100, 400, 400);
        d.Rect(100, 398, 400, 400);
        ASSERT_EQ(SelectSegmentTPicture(image_, work_, all, {250, 101}), 1);
        EXPECT_EQ(blackPixels(work_), blackPixels(image_));
    }
}

// Which pixels a segment pick selects, exactly, on strokes of widths 1 to 8: each case
// draws a picture, picks at a point and names the source pixels that must be selected
// (every other pixel must stay white in the destination).
TEST_F(RasterSelect, SegmentPickSelectsExactlyTheStrokeThroughThePoint) {
    using Keep = std::function<bool(int x, int y)>;
    struct Case {
        const char* name;
        std::function<void(drawgen::Drawing<Canvas>&, int w)> draw;
        IntPoint at;
        // Given the width, the first row below 300 where the picture splits into more than
        // one run (forks) and the first row below 150 where it has one run only (arms
        // meeting), whether a source pixel is selected.
        std::function<Keep(int w, int split, int merge)> keep;
        bool preselect = false;  // the destination already holds rows 300..309 of x 300..
    };
    const Keep all = [](int, int) { return true; };
    auto vertical = [](drawgen::Drawing<Canvas>& d, int w) { d.Rect(300, 100, 300 + w - 1, 500); };
    auto sideJoined = [&](drawgen::Drawing<Canvas>& d, int w) {
        vertical(d, w);
        d.Rect(300 + w, 300, 450, 300 + w - 1);
    };
    auto crossing = [](drawgen::Drawing<Canvas>& d, int w) {
        d.Rect(100, 300, 500, 300 + w - 1);
        d.Rect(300, 150, 300 + w - 1, 450);
    };
    auto corner = [](drawgen::Drawing<Canvas>& d, int w) {
        d.Rect(100, 400, 100 + w - 1, 600);
        d.Rect(100, 601 - w, 300, 600);
    };
    auto arms = [](drawgen::Drawing<Canvas>& d, int w) {
        d.Line(200, 100, 300, 300, w);
        d.Line(400, 100, 300, 300, w);
    };
    auto fork = [&](drawgen::Drawing<Canvas>& d, int w, bool three) {
        d.Rect(300, 100, 300 + w - 1, 300);
        const double c = 300 + (w - 1) / 2.0;
        d.Line(c, 300, c - 70, 420, w);
        d.Line(c, 300, c + 70, 420, w);
        if (three) d.Line(c, 300, c, 460, w);
    };
    const std::vector<Case> cases{
        {"spur shorter than a tenth of an inch",
         [&](auto& d, int w) {
             vertical(d, w);
             d.Line(300 + w, 300, 308 + w, 308, 2);
         },
         {300, 150},
         [&](int, int, int) { return all; }},
        {"fork into two long branches",
         [&](auto& d, int w) { fork(d, w, false); },
         {300, 150},
         [](int, int split, int) { return [split](int, int y) { return y < split; }; }},
        {"fork into three long branches",
         [&](auto& d, int w) { fork(d, w, true); },
         {300, 150},
         [](int, int split, int) { return [split](int, int y) { return y < split; }; }},
        {"joined from the side, picked above",
         sideJoined,
         {300, 150},
         [](int w, int, int) { return [w](int x, int y) { return x < 300 + w && y < 300; }; }},
        {"joined from the side, picked below",
         sideJoined,
         {300, 450},
         [](int w, int, int) { return [w](int x, int y) { return x < 300 + w && y >= 300 + w; }; }},
        {"joined from the side, picked on the branch",
         sideJoined,
         {440, 300},
         [](int w, int, int) { return [w](int x, int) { return x >= 300 + w; }; }},
        {"crossing, picked on the horizontal stroke",
         crossing,
         {200, 300},
         [](int w, int, int) { return [w](int x, int y) { return x < 300 && y < 300 + w; }; }},
        {"crossing, picked on the vertical stroke",
         crossing,
         {300, 200},
         [](int w, int, int) { return [w](int x, int y) { return x < 300 + w && y < 300; }; }},
        {"L corner, picked on the vertical leg",
         corner,
         {100, 450},
         [&](int, int, int) { return all; }},
        {"L corner, picked on the horizontal leg",
         corner,
         {250, 600},
         [&](int, int, int) { return all; }},
        {"closed outline",
         [&](auto& d, int w) {
             d.Rect(100, 100, 400, 100 + w - 1);
             d.Rect(100, 100, 100 + w - 1, 400);
             d.Rect(401 - w, 100, 400, 400);
             d.Rect(100, 401 - w, 400, 400);
         },
         {250, 100},
         [&](int, int, int) { return all; }},
        {"two arms meeting", arms, {250, 200}, [&](int, int, int) { return all; }},
        {"arm of a fork",
         [&](auto& d, int w) {
             arms(d, w);
             d.Line(300, 300, 300, 500, w);
         },
         {250, 200},
         [](int, int, int merge) {
             return [merge](int x, int y) { return x < 300 && y < merge; };
         }},
        {"stroke along the top of the picture",
         [](auto& d, int w) { d.Rect(100, 0, 500, w - 1); },
         {300, 0},
         [&](int, int, int) { return all; }},
        {"stroke meeting an earlier selection",
         vertical,
         {300, 150},
         [](int, int, int) { return [](int, int y) { return y < 310; }; },
         true},
    };
    const IntWindow window{0, 0, kSide - 1, kSide - 1};
    for (const Case& c : cases) {
        for (int w = 1; w <= 8; ++w) {
            SCOPED_TRACE(std::string(c.name) + ", width " + std::to_string(w));
            reset();
            auto d = pen();
            c.draw(d, w);
            int split = kSide, merge = kSide;
            rselimpl::RunBuffer rb;
            std::vector<rselimpl::Run> runs;
            for (int y = 150; y < kSide; ++y) {
                ASSERT_TRUE(rselimpl::readColourRuns(image_, y, 0, kSide - 1, 1, rb, runs));
                if (y >= 300 && runs.size() > 1) split = std::min(split, y);
                if (runs.size() == 1) merge = std::min(merge, y);
            }
            if (c.preselect) {
                ASSERT_EQ(FillRectangleTPicture(work_, 300, 300, 300 + w - 1, 309, 1), 1);
            }
            ASSERT_EQ(SelectSegmentTPicture(image_, work_, window, c.at), 1);
            const Keep keep = c.keep(w, split, merge);
            long wrong = 0;
            int fx = -1, fy = -1;
            for (int y = 0; y < kSide; ++y)
                for (int x = 0; x < kSide; ++x) {
                    const bool want = PixelIsBlackTPicture(image_, x, y) && keep(x, y);
                    if (want != (PixelIsBlackTPicture(work_, x, y) != 0) && wrong++ == 0) {
                        fx = x;
                        fy = y;
                    }
                }
            EXPECT_EQ(wrong, 0) << "first wrong pixel at " << fx << ", " << fy;
        }
    }
}

// A lone straight stroke is selected whole at every angle and width, longer than the
// copies that column trackers read, so that those are cut again along the stroke.
TEST_F(RasterSelect, SegmentPickTakesALoneStrokeWholeAtEveryAngle) {
    for (int deg = 0; deg < 180; deg += 10)
        for (int w = 1; w <= 8; w += 3) {
            SCOPED_TRACE(std::to_string(deg) + " degrees, width " + std::to_string(w));
            reset();
            const double a = deg * kPi / 180, dx = 250 * std::cos(a), dy = 250 * std::sin(a);
            pen().Line(350 - dx, 350 - dy, 350 + dx, 350 + dy, w);
            ASSERT_EQ(
                SelectSegmentTPicture(image_, work_, {0, 0, kSide - 1, kSide - 1}, {350, 350}), 1);
            EXPECT_EQ(blackPixels(work_), blackPixels(image_));
        }
}

TEST_F(RasterSelect, SegmentPickStopsAtACrossingAndFollowsOneStroke) {
    auto d = pen();
    d.Rect(100, 200, 400, 202);  // horizontal, 3 thick
    d.Rect(250, 100, 253, 300);  // crossing it
    const IntPoint at{150, 201};
    ASSERT_EQ(SelectSegmentTPicture(image_, work_, {0, 0, kSide - 1, kSide - 1}, at), 1);
    EXPECT_TRUE(PixelIsBlackTPicture(work_, 100, 200));
    EXPECT_TRUE(PixelIsBlackTPicture(work_, 245, 202));
    EXPECT_EQ(blackIn(work_, 250, 100, 253, 195), 0);
    EXPECT_EQ(blackIn(work_, 254, 200, 400, 202), 0);
    // An L corner: the trace turns and follows the second leg.
    reset();
    pen().Rect(100, 400, 102, 600);  // down ...
    pen().Rect(100, 598, 300, 600);  // ... and to the right
    ASSERT_EQ(SelectSegmentTPicture(image_, work_, {0, 0, kSide - 1, kSide - 1}, {101, 450}), 1);
    EXPECT_EQ(blackPixels(work_), blackPixels(image_));
    rastClearImage(work_);
    ASSERT_EQ(SelectSegmentTPicture(image_, work_, {0, 0, kSide - 1, kSide - 1}, {250, 599}), 1);
    EXPECT_EQ(blackPixels(work_), blackPixels(image_));
    reset();
    d.Rect(100, 200, 400, 202);
    d.Rect(250, 100, 253, 300);
    // A point next to the stroke starts on it; one far from everything finds nothing.
    rastClearImage(work_);
    ASSERT_EQ(SelectSegmentTPicture(image_, work_, {0, 0, kSide - 1, kSide - 1}, {120, 205}), 1);
    EXPECT_TRUE(PixelIsBlackTPicture(work_, 120, 201));
    rastClearImage(work_);
    EXPECT_EQ(SelectSegmentTPicture(image_, work_, {0, 0, kSide - 1, kSide - 1}, {600, 600}), 0);
    EXPECT_TRUE(rastImageIsAllWhite(work_));
}

// ---------------------------------------------------------------------------------------
// Through RasterEdit.

class SelectSteps : public ReditTest {
protected:
    void SetUp() override {
        ReditTest::SetUp();
        create(400, 300);
        canvas_.p = ctx().raster;
    }
    drawgen::Drawing<Canvas> pen() { return drawgen::Drawing<Canvas>(canvas_, 400, 300); }
    void begin() {
        ASSERT_EQ(RasterEdit(REDIT_PICK_SELECT, nullptr), redit::kOk);
        ASSERT_EQ(RasterEdit(REDIT_ADD, nullptr), redit::kOk);
    }
    Canvas canvas_{};
};

TEST_F(SelectSteps, LineCircleAndArcStepsMoveTheFoundStrokeIntoTheSelection) {
    auto d = pen();
    d.Line(20, 40, 380, 40, 3);
    d.Circle(200, 170, 60, 3);
    d.Arc(200, 170, 110, 0.3, 2.8, 3);
    const long total = blackPixels(ctx().raster);
    begin();
    // Indicated from beyond both ends: the whole stroke is taken.
    reditLine line{{14, 41, 386, 39}, {}, 0};
    ASSERT_EQ(RasterEdit(REDIT_LINE, &line), redit::kOk);
    EXPECT_NEAR(line.result.y1, 40, 1);
    EXPECT_NEAR(line.result.x1, 20, 1.5);
    EXPECT_NEAR(line.result.x2, 380, 1.5);
    EXPECT_NEAR(line.width, 3, 1);
    EXPECT_EQ(blackIn(ctx().raster, 0, 30, 399, 50), 0);
    reditCircle circle{{202, 168, 63}, {}, 1};
    ASSERT_EQ(RasterEdit(REDIT_CIRCLE, &circle), redit::kOk);
    EXPECT_NEAR(circle.result.radius, 60, 1);
    reditArc arc{{200, 170, 110, 0.3, 2.8}, {}, 0};
    ASSERT_EQ(RasterEdit(REDIT_ARC, &arc), redit::kOk);
    EXPECT_NEAR(arc.result.radius, 110, 1.5);
    // Every stroke pixel is selected but for a few at the arc's round ends; pixels of
    // the redrawn stroke stay in the raster as well.
    rastImage left = rastCopyImage(ctx().raster);
    ASSERT_EQ(rastAndNotImage(left, ctx().selection, 0), 1);
    EXPECT_LE(blackPixels(left), 6);
    rastFreeImage(left);
    EXPECT_GE(blackPixels(ctx().selection), total - 6);
    EXPECT_EQ(ctx().stepCount, 3);
    // Undo of the arc step gives its pixels back.
    ASSERT_EQ(RasterEdit(REDIT_UNPICK, nullptr), redit::kOk);
    EXPECT_GT(blackPixels(ctx().raster), 0);
    // Nothing under an indicated line: status 7, nothing changes.
    const long sel = blackPixels(ctx().selection);
    reditLine none{{50, 280, 350, 285}, {}, 0};
    EXPECT_EQ(RasterEdit(REDIT_LINE, &none), redit::kNoSource);
    EXPECT_EQ(blackPixels(ctx().selection), sel);
}

TEST_F(SelectSteps, ObjectPolylineInsideAndCrossingSteps) {
    auto d = pen();
    d.Rect(10, 10, 30, 30);    // A
    d.Rect(60, 10, 80, 30);    // B
    d.Rect(120, 10, 140, 30);  // C
    begin();
    reditObject obj{{20, 20}};
    ASSERT_EQ(RasterEdit(REDIT_OBJECT, &obj), redit::kOk);
    EXPECT_EQ(blackPixels(ctx().selection), 441);
    reditObject white{{45, 45}};
    EXPECT_EQ(RasterEdit(REDIT_OBJECT, &white), redit::kOk);
    EXPECT_EQ(blackPixels(ctx().selection), 441);
    // Inside a window that cuts C: only B; crossing: B and the whole of C.
    reditWindow inside{{50, 0, 130, 40}};
    ASSERT_EQ(RasterEdit(REDIT_INSIDE, &inside), redit::kOk);
    EXPECT_EQ(blackPixels(ctx().selection), 2 * 441);
    EXPECT_EQ(blackIn(ctx().raster, 120, 10, 140, 30), 441);
    reditWindow crossing{{100, 0, 130, 40}};
    ASSERT_EQ(RasterEdit(REDIT_CROSSING, &crossing), redit::kOk);
    EXPECT_EQ(blackPixels(ctx().selection), 3 * 441);
    EXPECT_EQ(blackPixels(ctx().raster), 0);
    // A polyline pick in remove orientation gives A back.
    ASSERT_EQ(RasterEdit(REDIT_REMOVE, nullptr), redit::kOk);
    G_POINT v[2] = {{0, 20}, {40, 20}};
    reditPline pl{{{0, 20, 40, 20}, 2, 0, 0, v}, 1};
    ASSERT_EQ(RasterEdit(REDIT_PLINE, &pl), redit::kOk);
    ASSERT_EQ(RasterEdit(REDIT_ADD, nullptr), redit::kOk);
    EXPECT_EQ(blackIn(ctx().raster, 10, 10, 30, 30), 441);
    EXPECT_EQ(blackPixels(ctx().selection), 2 * 441);
}

TEST_F(SelectSteps, SegmentStepTakesOneStrokeOfACrossing) {
    auto d = pen();
    d.Rect(20, 100, 380, 102);
    d.Rect(200, 20, 202, 280);
    begin();
    reditPoint p{{60, 101}, 1};
    ASSERT_EQ(RasterEdit(REDIT_POINT, &p), redit::kOk);
    EXPECT_EQ(blackIn(ctx().selection, 20, 100, 190, 102), 171 * 3);
    EXPECT_EQ(blackIn(ctx().selection, 200, 20, 202, 95), 0);
    reditPoint far{{390, 290}, 1};  // nothing within reach
    EXPECT_EQ(RasterEdit(REDIT_SEGMENT_POINT, &far), redit::kNoSource);
    EXPECT_EQ(ctx().stepCount, 1);
}

TEST_F(SelectSteps, PolygonStepsTakeThePixelsOrTheObjectsInside) {
    auto d = pen();
    d.Rect(10, 10, 30, 30);
    d.Rect(100, 100, 200, 110);
    begin();
    G_POINT v[5] = {{0, 0}, {50, 0}, {50, 50}, {0, 50}, {0, 0}};
    reditPolygon poly{{{0, 0, 50, 50}, 5, 1, 0, v}};
    ASSERT_EQ(RasterEdit(REDIT_PINSIDE, &poly), redit::kOk);
    EXPECT_EQ(blackPixels(ctx().selection), 441);
    G_POINT w[5] = {{90, 90}, {150, 90}, {150, 120}, {90, 120}, {90, 90}};
    reditPolygon cut{{{90, 90, 150, 120}, 5, 1, 0, w}};
    ASSERT_EQ(RasterEdit(REDIT_POLYGON, &cut), redit::kOk);
    EXPECT_EQ(blackIn(ctx().selection, 100, 100, 150, 110), 51 * 11);
    EXPECT_EQ(blackIn(ctx().raster, 151, 100, 200, 110), 50 * 11);
}

TEST_F(SelectSteps, MeasuringCommandsReportWidthAndSegmentSize) {
    auto d = pen();
    d.Rect(50, 50, 52, 250);   // vertical, 3 wide
    d.Rect(100, 20, 199, 22);  // horizontal, 100 long, 3 thick
    d.Line(250, 50, 350, 250, 5);
    reditMeasure m{{51, 100}, 0};
    ASSERT_EQ(RasterEdit(REDIT_STROKE_WIDTH, &m), redit::kOk);
    EXPECT_EQ(m.result, 3u);
    m = {{300, 150}, 0};
    ASSERT_EQ(RasterEdit(REDIT_STROKE_WIDTH, &m), redit::kOk);
    EXPECT_NEAR(double(m.result), 5, 1);
    m = {{150, 21}, 0};
    ASSERT_EQ(RasterEdit(REDIT_SEGMENT_SIZE, &m), redit::kOk);
    EXPECT_EQ(m.result, 100u);
    // An empty raster has no stroke to measure.
    ASSERT_EQ(FillRectangleTPicture(ctx().raster, 0, 0, 399, 299, 0), 1);
    m = {{10, 10}, 77};
    EXPECT_EQ(RasterEdit(REDIT_STROKE_WIDTH, &m), redit::kNoRaster);
    EXPECT_EQ(m.result, 77u);
}

int refuseAll(std::size_t, void*) { return 1; }

// A width that cannot be measured is reported, never passed with no result: a view that
// does not reach the nearest stroke, or no memory for the copy.
TEST_F(SelectSteps, StrokeWidthThatCannotBeMeasuredFails) {
    pen().Rect(300, 200, 302, 250);
    reditMeasure m{{310, 220}, 77};
    rastSetAllocHook(refuseAll, nullptr);
    EXPECT_EQ(RasterEdit(REDIT_STROKE_WIDTH, &m), redit::kNoMemory);
    rastSetAllocHook(nullptr, nullptr);
    EXPECT_EQ(m.result, 77u);
    reditZoom z{{0, 0, 100, 100}, 100, 100, 0, 0};
    ASSERT_EQ(RasterEdit(REDIT_ZOOM, &z), redit::kOk);
    m = {{50, 50}, 77};
    EXPECT_EQ(RasterEdit(REDIT_STROKE_WIDTH, &m), redit::kNoSource);
    EXPECT_EQ(m.result, 77u);
}

TEST_F(SelectSteps, SpeckleStepsTakeOnlyTheSpecksInsideThePolygon) {
    auto d = pen();
    d.Rect(20, 20, 22, 22);
    d.Rect(120, 20, 122, 22);
    d.Line(10, 200, 390, 200, 3);
    reditSpeckle s{4, 4, 1};
    ASSERT_EQ(RasterEdit(REDIT_SPECKLE, &s), redit::kOk);
    G_POINT v[5] = {{0, 0}, {60, 0}, {60, 299}, {0, 299}, {0, 0}};
    reditPolygon poly{{{0, 0, 60, 299}, 5, 1, 0, v}};
    ASSERT_EQ(RasterEdit(REDIT_POLYGON, &poly), redit::kOk);
    EXPECT_EQ(blackPixels(ctx().selection), 9);
    // A window without specks finds nothing: status 7, no step.
    reditWindow none{{200, 100, 390, 150}};
    EXPECT_EQ(RasterEdit(REDIT_WINDOW, &none), redit::kNoSource);
    EXPECT_EQ(ctx().stepCount, 1);
    ASSERT_EQ(RasterEdit(REDIT_SPECK_END, nullptr), redit::kOk);
    EXPECT_EQ(blackIn(ctx().raster, 20, 20, 22, 22), 0);
    EXPECT_EQ(blackIn(ctx().raster, 120, 20, 122, 22), 9);
    EXPECT_GT(blackIn(ctx().raster, 10, 195, 390, 205), 0);
}

}  // namespace
}  // namespace rtest
