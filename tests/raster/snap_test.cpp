// Raster snap on generated strokes.
#include <cmath>

#include "redit_fixture.h"

namespace rtest {
namespace {

// Every snap test draws the same strokes first and then sends requests through one helper, so the
// expected targets below follow from the coordinates in strokes().
class Snap : public ReditTest {
protected:
    // Strokes 3 pixels wide: a free line from (40, 200) to (160, 200), a cross of two
    // lines through (300, 120), and a circle about (300, 300) of radius 50.
    void strokes() {
        create(420, 400);
        rastGCRec pen{1, 3};
        G_LINE free{40, 200, 160, 200}, a{240, 60, 360, 180}, b{240, 180, 360, 60};
        ASSERT_EQ(rastLine(ctx().raster, &pen, &free), 1);
        ASSERT_EQ(rastLine(ctx().raster, &pen, &a), 1);
        ASSERT_EQ(rastLine(ctx().raster, &pen, &b), 1);
        G_CIRC c{300, 300, 50};
        ASSERT_EQ(rastDrawCircle(ctx().raster, &pen, &c), 1);
    }
    // The tolerance is half the aperture. The type starts at 999, a value no case expects, so a
    // test can tell whether a failed request left it untouched.
    int snap(double x, double y, int mode, double aperture, reditSnap* out) {
        *out = reditSnap{{x, y}, mode, aperture, aperture / 2, {0, 0}, 999};
        return RasterEdit(REDIT_SNAP, out);
    }
};

TEST_F(Snap, FindsEndPointsCrossingsAndPointsOnStrokes) {
    strokes();
    struct Case {
        const char* name;
        double x, y;
        int mode;
        unsigned kind;
        double tx, ty;  // where the snapped point belongs
        double within;
        double aperture;
    };
    // Each query lies within its tolerance: for "end", (165, 196) is about 6.4 pixels from (160,
    // 200) and the tolerance is 15. A 3 pixel pen covers rows 199 to 201 around y = 200, which
    // puts the border near 202.
    const Case cases[] = {
        {"end", 165, 196, 1, 1, 160, 200, 2.5, 30},
        {"crossing", 305, 118, 2, 2, 300, 120, 2.5, 30},
        {"on line", 100, 206, 4, 4, 100, 200, 1.5, 30},
        {"on circle", 300, 244, 4, 4, 300, 250, 1.5, 80},
        {"border", 100, 205, 8, 8, 100, 202, 1.0, 30},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        reditSnap s;
        EXPECT_EQ(snap(k.x, k.y, k.mode, k.aperture, &s), 0);
        EXPECT_EQ(s.type, k.kind);
        EXPECT_LE(std::hypot(s.target.x - k.tx, s.target.y - k.ty), k.within)
            << s.target.x << "," << s.target.y;
    }
}

TEST_F(Snap, MissesAndDegenerateRequestsAnswerSeven) {
    strokes();
    // Counted before the requests, to show that misses neither alter the image nor leave black in
    // the selection.
    const long before = blackPixels(ctx().raster);
    reditSnap s;
    EXPECT_EQ(snap(-40, 50, 15, 30, &s), redit::kNoSource);  // window outside the image
    EXPECT_EQ(s.type, 999u);
    EXPECT_EQ(snap(100, 205, 8, 1.5, &s), redit::kNoSource);  // tolerance truncates to 0
    EXPECT_EQ(snap(20, 20, 15, 30, &s), redit::kNoSource);    // nothing near
    EXPECT_EQ(snap(100, 205, 16, 30, &s), redit::kNoSource);  // no known mode bit
    EXPECT_EQ(blackPixels(ctx().raster), before);
    EXPECT_EQ(blackPixels(ctx().selection), 0);
}

TEST_F(Snap, AWindowAtTheEdgeKeepsImageCoordinates) {
    strokes();
    reditSnap s;
    ASSERT_EQ(snap(8, 198, 8, 40, &s), redit::kNoSource);  // beyond tolerance 20
    // The free line starts at x = 40, its border near 38. That is 8 pixels from this query but 30
    // from the one before.
    ASSERT_EQ(snap(30, 199, 8, 40, &s), 0);
    EXPECT_NEAR(s.target.x, 38, 1.0);
    EXPECT_NEAR(s.target.y, 199, 1.0);
}

TEST_F(Snap, RunningOutOfMemoryEndsTheCommand) {
    strokes();
    rastSetAllocHook([](std::size_t, void*) { return 1; }, nullptr);
    reditSnap s;
    // An EXPECT, not an ASSERT, because returning here would leave the failing allocation hook
    // installed for later tests.
    EXPECT_EQ(snap(100, 205, 15, 30, &s), redit::kNoMemory);
    rastSetAllocHook(nullptr, nullptr);
    EXPECT_EQ(s.type, 999u);
}

}  // namespace
}  // namespace rtest
