// Drawing with a graphics context, and the tile undo log.
#include <cmath>

#include "rastkit/model.h"

using namespace rkt;

namespace {

// Each test gets a fresh graphics context, so a pen width or colour set in one test cannot leak
// into the next. The context is allocated after the base set-up and freed before the base
// tear-down.
class Draw : public KitTest {
protected:
    void SetUp() override {
        KitTest::SetUp();
        gc = rastAllocGC();
    }
    void TearDown() override {
        rastFreeGC(gc);
        KitTest::TearDown();
    }
    rastGC gc = nullptr;
};

// Black pixels 8-connected to the first one found.
long Component(const Model& m) {
    // Flood fill with an explicit stack. The result equals m.count() exactly when the black pixels
    // form one connected piece, which is how the stroke tests use it; an all-white model gives 0.
    Model seen(m.w, m.h);
    std::vector<std::pair<int, int>> stack;
    for (int y = 0; y < m.h && stack.empty(); ++y)
        for (int x = 0; x < m.w; ++x)
            if (m.at(x, y)) {
                stack.push_back({x, y});
                seen.set(x, y, 1);
                // This leaves only the inner loop; the stack.empty() test in the outer loop ends
                // the search for a seed.
                break;
            }
    long n = 0;
    while (!stack.empty()) {
        auto [x, y] = stack.back();
        stack.pop_back();
        ++n;
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx)
                if (m.at(x + dx, y + dy) && !seen.at(x + dx, y + dy)) {
                    // Pixels are marked when pushed, not when popped. Otherwise a pixel with
                    // several black neighbours could be pushed more than once and counted twice.
                    seen.set(x + dx, y + dy, 1);
                    stack.push_back({x + dx, y + dy});
                }
    }
    return n;
}

TEST_F(Draw, RectanglesAndAxisLinesHaveExactPixels) {
    // The image takes rows first and the model takes width first, so 90, 100 here matches
    // Model(100, 90) below.
    rastImage img = rastAllocImage(90, 100);
    G_EXTENTS r{70.4, 70.6, 5, 10};  // unordered, rounded, inclusive
    ASSERT_EQ(rastDrawFilledRectangle(img, gc, &r), 1);
    Model e(100, 90);
    for (int y = 10; y <= 71; ++y)
        for (int x = 5; x <= 70; ++x) e.set(x, y, 1);
    EXPECT_EQ(ToModel(img), e);
    // Whole tiles inside the rectangle are markers, not bitmaps.
    EXPECT_EQ(GetTileKindTPicture(img, 1, 1), TILE_BLACK);
    rastClearImage(img);
    struct {
        int width;
        int rows;
    } pens[] = {{0, 1}, {1, 1}, {2, 2}, {3, 3}, {6, 6}};
    // A pen of width 0 still draws one row, the same as width 1.
    for (auto p : pens) {
        SCOPED_TRACE(testing::Message() << "width " << p.width << " "
                                        << "rows " << p.rows);
        rastClearImage(img);
        rastSetGCLineWidth(gc, p.width);
        G_LINE l{10, 40, 60, 40};
        ASSERT_EQ(rastLine(img, gc, &l), 1);
        // These starting values mean that a column without black gives a negative height and fails
        // the comparison.
        int top = 90, bottom = -1;
        // The thickness is measured at x = 35, the middle of the line, where the shape of its ends
        // has no influence.
        for (int y = 0; y < 90; ++y)
            if (PixelIsBlackTPicture(img, 35, y))
                top = std::min(top, y), bottom = std::max(bottom, y);
        EXPECT_EQ(bottom - top + 1, p.rows) << "pen " << p.width;
        EXPECT_EQ(PixelIsBlackTPicture(img, 60, 40), 1);
        // This bounds how far the pen may reach past the end point: for width 6 the pixel at 60 +
        // 4 + 1 = 65 must be white.
        EXPECT_EQ(PixelIsBlackTPicture(img, 60 + (p.width + 2) / 2 + 1, 40), 0);
    }
    rastFreeImage(img);
}

TEST_F(Draw, StrokesAreConnectedAndEndWhereTheyShould) {
    rastImage img = rastAllocImage(200, 200);
    // The third line has zero length and must still leave one pixel. The last one runs corner to
    // corner, so its ends lie on the image border.
    struct {
        double x1, y1, x2, y2;
    } lines[] = {{3, 4, 190, 77}, {150, 10, 20, 190}, {5, 5, 5, 5}, {0, 199, 199, 0}};
    for (auto l : lines) {
        SCOPED_TRACE(testing::Message() << "x1 " << l.x1 << " "
                                        << "y1 " << l.y1 << " "
                                        << "x2 " << l.x2);
        rastClearImage(img);
        rastSetGCLineWidth(gc, 1);
        G_LINE g{l.x1, l.y1, l.x2, l.y2};
        ASSERT_EQ(rastLine(img, gc, &g), 1);
        Model m = ToModel(img);
        EXPECT_EQ(m.at(int(l.x1), int(l.y1)), 1);
        EXPECT_EQ(m.at(int(l.x2), int(l.y2)), 1);
        EXPECT_EQ(Component(m), m.count());
        // A thin line has one pixel per step along its longer axis.
        EXPECT_EQ(m.count(), long(std::max(std::fabs(l.x2 - l.x1), std::fabs(l.y2 - l.y1))) + 1);
    }
    for (int width : {1, 5}) {
        rastClearImage(img);
        rastSetGCLineWidth(gc, width);
        G_CIRC c{100, 100, 60};
        ASSERT_EQ(rastDrawCircle(img, gc, &c), 1);
        Model m = ToModel(img);
        EXPECT_EQ(Component(m), m.count());
        for (int y = 0; y < 200; ++y)
            for (int x = 0; x < 200; ++x)
                if (m.at(x, y)) {
                    double d = std::hypot(x - 100.0, y - 100.0);
                    // The stroke may stray half its width plus one pixel of rounding from the
                    // radius: for width 5 the distance must lie between 56.5 and 63.5.
                    ASSERT_LE(std::fabs(d - 60), width / 2.0 + 1) << x << "," << y;
                }
        // Symmetric under the eight reflections of the square.
        for (int y = 0; y < 200; ++y)
            for (int x = 0; x < 200; ++x) ASSERT_EQ(m.at(x, y), m.at(200 - x, y)) << x << "," << y;
    }
    // A quarter arc counter-clockwise from 0: only the upper right quadrant (y up).
    rastClearImage(img);
    rastSetGCLineWidth(gc, 1);
    // Image rows grow downwards while the angle turns with y up, so the arc runs from (150, 100)
    // to (100, 50).
    G_ARC a{100, 100, 50, 0, M_PI / 2};
    ASSERT_EQ(rastDrawArc(img, gc, &a), 1);
    Model m = ToModel(img);
    EXPECT_EQ(m.at(150, 100), 1);
    EXPECT_EQ(m.at(100, 50), 1);
    EXPECT_EQ(m.at(50, 100), 0);
    EXPECT_EQ(m.at(100, 150), 0);
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 200; ++x)
            if (m.at(x, y)) {
                // One pixel of slack is allowed on both axes where the arc meets its end points.
                ASSERT_TRUE(x >= 99 && y <= 101) << x << "," << y;
            }
    rastFreeImage(img);
}

TEST_F(Draw, PolygonsFillEvenOddAndIncludeTheirOutline) {
    rastImage img = rastAllocImage(120, 120);
    // This ring repeats its first vertex at the end, while the bow tie below leaves the closing
    // edge implied. Both forms are accepted.
    G_POINT sq[] = {{10, 10}, {10, 80}, {80, 80}, {80, 10}, {10, 10}};
    G_PGON pg{{0, 0, 0, 0}, 5, 1, 0, sq};
    ASSERT_EQ(rastDrawFilledPolygonI(img, gc, &pg), 1);
    rastImage rect = rastAllocImage(120, 120);
    // Both corners are inclusive, so equality shows that the polygon fill covers its right and
    // bottom outline too.
    FillRectangleTPicture(rect, 10, 10, 80, 80, 1);
    EXPECT_EQ(ToModel(img), ToModel(rect));
    // A self-crossing bow tie: the two triangles fill, the pixel rows they share meet.
    rastClearImage(img);
    // The diagonals cross at (55, 35). The triangles lie to the left and right of that point, so
    // (55, 15) above it and (55, 55) below it stay white.
    G_POINT bow[] = {{10, 10}, {100, 60}, {100, 10}, {10, 60}};
    G_PGON pb{{0, 0, 0, 0}, 4, 1, 0, bow};
    ASSERT_EQ(rastDrawFilledPolygon(img, gc, &pb), 1);
    EXPECT_EQ(rastPixelIsBlack(img, 20, 35), 1);
    EXPECT_EQ(rastPixelIsBlack(img, 90, 35), 1);
    EXPECT_EQ(rastPixelIsBlack(img, 55, 15), 0);
    EXPECT_EQ(rastPixelIsBlack(img, 55, 55), 0);
    // Nested rings combined by exclusive or leave the inner square white.
    rastClearImage(img);
    rastImage inner = rastAllocImage(120, 120);
    G_POINT in[] = {{30, 30}, {30, 60}, {60, 60}, {60, 30}};
    G_PGON pi{{0, 0, 0, 0}, 4, 1, 0, in};
    rastDrawFilledPolygon(img, gc, &pg);
    rastDrawFilledPolygon(inner, gc, &pi);
    rastXorImage(img, inner, 1);
    // This pixel is black in both images, so exclusive or clears it; (20, 45) is black only in the
    // outer square and stays.
    EXPECT_EQ(rastPixelIsBlack(img, 45, 45), 0);
    EXPECT_EQ(rastPixelIsBlack(img, 20, 45), 1);
    // Fewer than four vertices once repeats are dropped is refused, and nothing is drawn.
    rastClearImage(img);
    // The second vertex rounds to (10, 10) and repeats the first, so three of the four remain.
    G_POINT few[] = {{10, 10}, {10.2, 10.1}, {50, 50}, {10, 90}};
    G_PGON pf{{0, 0, 0, 0}, 4, 1, 0, few};
    EXPECT_EQ(rastDrawFilledPolygonI(img, gc, &pf), 0);
    EXPECT_EQ(rastGetError(), RAST_ERR_POLYGON);
    EXPECT_EQ(rastImageIsAllWhite(img), 1);
    for (rastImage i : {img, rect, inner}) rastFreeImage(i);
}

TEST_F(Draw, ContextErrorsAndWhitePen) {
    rastImage img = rastAllocImage(40, 40);
    G_POINT p{5, 5};
    // The error code is read straight after each failing call, before another call can replace it.
    EXPECT_EQ(rastPoint(img, nullptr, &p), 0);
    EXPECT_EQ(rastGetError(), RAST_ERR_NO_GC);
    EXPECT_EQ(rastPoint(nullptr, gc, &p), 0);
    EXPECT_EQ(rastGetError(), RAST_ERR_NO_IMAGE);
    EXPECT_EQ(rastLine(img, gc, nullptr), 0);
    EXPECT_EQ(rastGetError(), RAST_ERR_NO_ARGUMENT);
    EXPECT_EQ(rastSetGCColor(gc, 2), 0);
    EXPECT_EQ(rastGetError(), RAST_ERR_COLOR);
    FillRectangleTPicture(img, 0, 0, 39, 39, 1);
    rastSetGCColor(gc, 0);
    rastSetGCLineWidth(gc, 3);
    ASSERT_EQ(rastPoint(img, gc, &p), 1);
    // A white pen of width 3 on a point clears the 3 x 3 square from (4, 4) to (6, 6), which
    // leaves 1591 of the 1600 black pixels.
    EXPECT_EQ(ToModel(img).count(), 1600 - 9);
    EXPECT_EQ(rastPixelIsWhite(img, 4, 4), 1);
    EXPECT_EQ(rastPixelIsWhite(img, 6, 6), 1);
    // A polyline draws every segment, not closed.
    rastClearImage(img);
    rastSetGCColor(gc, 1);
    rastSetGCLineWidth(gc, 1);
    G_POINT v[] = {{1, 1}, {30, 1}, {30, 30}};
    G_PLINE pl{{0, 0, 0, 0}, 3, 1, 0, v};
    ASSERT_EQ(rastDrawPline(img, gc, &pl), 1);
    // The first segment has 30 pixels and the second adds 29, since the corner (30, 1) is shared.
    // A closing segment would raise the count.
    EXPECT_EQ(ToModel(img).count(), 30 + 29);
    rastFreeImage(img);
}

class Undo : public KitTest {};

// A random change of one of several kinds, applied to the image and to the model.
void RandomChange(rastImage img, Model& m, std::mt19937& rng, rastImage scratch) {
    // Every branch must make the same change to the image and to the model, because the undo test
    // takes the model as the truth.
    int kind = int(rng() % 4);
    int w = m.w, h = m.h;
    if (kind == 0) {
        // The corners are drawn independently and may come in either order. The kit gets them as
        // they are, while the model loops sort them.
        int x0 = int(rng() % w), x1 = int(rng() % w), y0 = int(rng() % h), y1 = int(rng() % h),
            c = int(rng() % 2);
        FillRectangleTPicture(img, x0, y0, x1, y1, c);
        for (int y = std::min(y0, y1); y <= std::max(y0, y1); ++y)
            for (int x = std::min(x0, x1); x <= std::max(x0, x1); ++x) m.set(x, y, c);
    } else if (kind == 1) {
        int y = int(rng() % h), c = int(rng() % 2);
        int a = int(rng() % w), b = int(rng() % w);
        PutSpanTPicture(img, y, a, b, c);
        for (int x = std::min(a, b); x <= std::max(a, b); ++x) m.set(x, y, c);
    } else if (kind == 2) {
        Model s = RandomModel(w, h, rng);
        rastImage si = FromModel(s);
        // The last argument is random because the result in img must be the same either way; si is
        // not read again, only freed.
        rastXorImage(img, si, int(rng() % 2));
        for (std::size_t i = 0; i < m.px.size(); ++i) m.px[i] ^= s.px[i];
        rastFreeImage(si);
    } else {
        rastNotImage(img);
        for (auto& v : m.px) v ^= 1;
    }
    (void)scratch;
}

TEST_F(Undo, ToggleTwiceRedoesAndInquireGivesTheChangedPixels) {
    std::mt19937 rng(41);
    for (Size s : OddSizes())
        for (int round = 0; round < 6; ++round) {
            Model m = RandomModel(s.w, s.h, rng);
            rastImage img = FromModel(m);
            // Logging starts before the first change, so the state that toggle returns to is the
            // one copied into before.
            ASSERT_EQ(rastUndoProtectImage(img), 1);
            Model before = m;
            int changes = 1 + int(rng() % 4);
            for (int k = 0; k < changes; ++k) RandomChange(img, m, rng, nullptr);
            ASSERT_EQ(ToModel(img), m);
            rastImage diff = rastAllocRegisterImage(img);
            FillRectangleTPicture(diff, 0, 0, s.w, s.h, 1);  // inquire replaces what it held
            ASSERT_EQ(rastUndoInquireImage(img, diff), 1);
            Model x = m;
            // Only the net difference counts: a pixel changed twice and back at its old value must
            // not appear in diff.
            for (std::size_t i = 0; i < x.px.size(); ++i) x.px[i] = m.px[i] ^ before.px[i];
            EXPECT_EQ(ToModel(diff), x) << Describe(s);
            // Inquire must leave the log intact, since this toggle still has to restore the old
            // state. The second toggle then brings the changes back.
            ASSERT_EQ(rastUndoToggleImage(img), 1);
            ASSERT_EQ(ToModel(img), before) << Describe(s) << " round " << round;
            ASSERT_EQ(rastUndoToggleImage(img), 1);
            ASSERT_EQ(ToModel(img), m);
            rastFreeImage(diff);
            rastFreeImage(img);
        }
}

TEST_F(Undo, DisableResetAndAbandonDropTheLog) {
    rastImage img = rastAllocImage(64, 64);
    rastUndoProtectImage(img);
    EXPECT_EQ(rastUndoIsLogging(img), 1);
    // Both ends are included, so each span adds 41 pixels. The counts below are multiples of that:
    // 82, 123 and 164 for two, three and four rows.
    PutSpanTPicture(img, 3, 0, 40, 1);
    rastUndoDisableImage(img);
    EXPECT_EQ(rastUndoIsLogging(img), 0);
    PutSpanTPicture(img, 4, 0, 40, 1);
    rastUndoToggleImage(img);  // nothing logged: nothing changes
    EXPECT_EQ(ToModel(img).count(), 82);
    rastUndoEnableImage(img);
    PutSpanTPicture(img, 5, 0, 40, 1);
    // Reset drops the logged row 5 but keeps its pixels, so the toggle that follows has nothing to
    // take back.
    rastUndoResetImage(img);
    rastUndoToggleImage(img);
    EXPECT_EQ(ToModel(img).count(), 123);
    PutSpanTPicture(img, 6, 0, 40, 1);
    rastUndoAbandonImage(img);
    EXPECT_EQ(rastUndoIsLogging(img), 0);
    rastUndoToggleImage(img);
    EXPECT_EQ(ToModel(img).count(), 164);
    rastFreeImage(img);
}

TEST_F(Undo, MovingTilesIntoALoggingImageIsUndoneByToggle) {
    std::mt19937 rng(42);
    Model a = RandomModel(100, 70, rng), b = RandomModel(100, 70, rng);
    rastImage ia = FromModel(a), ib = FromModel(b);
    rastUndoProtectImage(ia);
    // The last argument of 1 lets the kit move tiles out of ib, which is left white. Undo must
    // still restore ia, although the new content came from another image.
    ASSERT_EQ(rastOrImage(ia, ib, 1), 1);
    EXPECT_EQ(rastImageIsAllWhite(ib), 1);
    rastUndoToggleImage(ia);
    EXPECT_EQ(ToModel(ia), a);
    // The engine's erase: selection moved in, changed pixels inquired, then toggled.
    rastUndoToggleImage(ia);
    rastImage changed = rastAllocRegisterImage(ia);
    rastUndoInquireImage(ia, changed);
    Model added = a;
    // Or can only turn white pixels black, so the changed ones are those black in b and white in
    // a.
    for (std::size_t i = 0; i < added.px.size(); ++i) added.px[i] = b.px[i] & !a.px[i];
    EXPECT_EQ(ToModel(changed), added);
    // The emptied ib is still owned by the test and has to be freed like the others.
    for (rastImage i : {ia, ib, changed}) rastFreeImage(i);
}

TEST_F(Undo, GeometryChangesEmptyTheLog) {
    rastImage img = rastAllocImage(50, 70);
    rastUndoProtectImage(img);
    PutSpanTPicture(img, 3, 0, 40, 1);
    ASSERT_EQ(MirrorDiagonalTPicture(img), 1);
    rastUndoToggleImage(img);
    // The mirror turned row 3 into column 3. The pixel at (3, 20) is still black, so the toggle
    // found no entry for the earlier span.
    EXPECT_EQ(rastPixelIsBlack(img, 3, 20), 1);
    ASSERT_EQ(rastResizeImage(img, 100, 100), 1);
    // After the mirror the image had 70 rows, so row 90 exists only since the resize; undoing this
    // span shows that the log covers the new area.
    PutSpanTPicture(img, 90, 0, 99, 1);  // still logging after a resize
    rastUndoToggleImage(img);
    EXPECT_EQ(rastPixelIsBlack(img, 50, 90), 0);
    rastFreeImage(img);
}

}  // namespace
