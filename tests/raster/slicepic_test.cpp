// Slice pictures, exact moment sums and the selection stages that the line, circle and arc
// selections are built from.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "raster/moments.h"
#include "raster/ppicture.h"
#include "raster/selfit.h"
#include "raster/selstages.h"
#include "rastkit/rastkit.h"

namespace {

using Spans = std::vector<std::pair<int, int>>;

Spans rowOf(const PPicture* p, int row) {
    Spans out;
    for (const PSlice* s = RowPSlices(p, row); s; s = s->next) out.emplace_back(s->start, s->end);
    return out;
}

struct PicDeleter {
    void operator()(PPicture* p) const { FreePPicture(p); }
};
using Pic = std::unique_ptr<PPicture, PicDeleter>;

Pic pic(int h, int w) { return Pic(AllocPPicture(h, w)); }

void put(PPicture* p, int row, const Spans& spans) {
    for (auto [a, b] : spans) ASSERT_EQ(BlackPSlice(p, a, row, b - a + 1), 1);
}

TEST(SlicePicture, SpansMergeSplitAndClip) {
    struct Case {
        const char* name;
        Spans before;
        int start, length;
        bool black;
        Spans after;
    };
    const Case cases[] = {
        {"touching spans join", {{3, 5}}, 6, 3, true, {{3, 8}}},
        {"one white column keeps two", {{0, 5}, {10, 12}}, 7, 2, true, {{0, 5}, {7, 8}, {10, 12}}},
        {"joins the right one", {{0, 5}, {10, 12}}, 7, 3, true, {{0, 5}, {7, 12}}},
        {"absorbs two", {{0, 1}, {4, 5}, {7, 12}, {20, 21}}, 2, 8, true, {{0, 12}, {20, 21}}},
        {"lies between", {{0, 5}, {20, 25}}, 12, 2, true, {{0, 5}, {12, 13}, {20, 25}}},
        {"clipped at the left", {}, -3, 5, true, {{0, 1}}},
        {"length 0", {{4, 6}}, 0, 0, true, {{4, 6}}},
        {"wholly right of the picture", {}, 40, 3, true, {}},
        {"cleared in the middle", {{0, 10}}, 4, 3, false, {{0, 3}, {7, 10}}},
        {"cleared at the left", {{2, 10}}, 0, 5, false, {{5, 10}}},
        {"cleared over two", {{0, 3}, {6, 9}, {12, 14}}, 2, 9, false, {{0, 1}, {12, 14}}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        Pic p = pic(4, 32);
        put(p.get(), 1, k.before);
        const int ok = k.black ? BlackPSlice(p.get(), k.start, 1, k.length)
                               : WhitePSlice(p.get(), k.start, 1, k.length);
        EXPECT_EQ(ok, 1);
        EXPECT_EQ(rowOf(p.get(), 1), k.after);
    }
    // Rows outside the picture are left alone.
    Pic p = pic(4, 32);
    EXPECT_EQ(BlackPSlice(p.get(), 2, -1, 3), 1);
    EXPECT_EQ(BlackPSlice(p.get(), 2, 4, 3), 1);
    int x = 0, r = 0, n = 0;
    SeekPPicture(p.get(), 0);
    EXPECT_EQ(NextPSlice(p.get(), &x, &r, &n), 0);
}

TEST(SlicePicture, WalkingSurvivesRemovingTheSliceJustReturned) {
    Pic p = pic(5, 20);
    put(p.get(), 0, {{1, 2}, {5, 6}});
    put(p.get(), 3, {{0, 19}});
    std::vector<std::tuple<int, int, int>> seen;
    int x = 0, r = 0, n = 0;
    SeekPPicture(p.get(), 0);
    while (NextPSlice(p.get(), &x, &r, &n)) {
        seen.emplace_back(x, r, n);
        ASSERT_EQ(WhitePSlice(p.get(), x, r, n), 1);
    }
    EXPECT_EQ(seen, (std::vector<std::tuple<int, int, int>>{{1, 0, 2}, {5, 0, 2}, {0, 3, 20}}));
    for (int row = 0; row < 5; ++row) EXPECT_TRUE(rowOf(p.get(), row).empty());
    // A cleared picture walks empty, even from a seek.
    put(p.get(), 2, {{3, 4}});
    ClearPPicture(p.get());
    SeekPPicture(p.get(), 2);
    EXPECT_EQ(NextPSlice(p.get(), &x, &r, &n), 0);
}

TEST(SlicePicture, ThickenThinAndTranspose) {
    // Thinning keeps what has all eight neighbours: the centre of a 3 x 3 square, and all
    // but the border of a picture black everywhere.
    Pic square = pic(7, 7), thin = pic(7, 7);
    for (int r = 2; r <= 4; ++r) put(square.get(), r, {{2, 4}});
    ASSERT_EQ(ErodePPicture(square.get(), thin.get()), 1);
    for (int r = 0; r < 7; ++r) EXPECT_EQ(rowOf(thin.get(), r), (r == 3 ? Spans{{3, 3}} : Spans{}));
    Pic full = pic(5, 6), inner = pic(5, 6);
    for (int r = 0; r < 5; ++r) put(full.get(), r, {{0, 5}});
    ASSERT_EQ(ErodePPicture(full.get(), inner.get()), 1);
    for (int r = 0; r < 5; ++r)
        EXPECT_EQ(rowOf(inner.get(), r), ((r == 0 || r == 4) ? Spans{} : Spans{{1, 4}}));
    // Thickening grows by the 3 x 3 square, clipped to the picture.
    Pic dot = pic(5, 5), fat = pic(5, 5);
    put(dot.get(), 0, {{0, 0}});
    ASSERT_EQ(DilatePPicture(dot.get(), fat.get()), 1);
    EXPECT_EQ(rowOf(fat.get(), 0), (Spans{{0, 1}}));
    EXPECT_EQ(rowOf(fat.get(), 1), (Spans{{0, 1}}));
    EXPECT_TRUE(rowOf(fat.get(), 2).empty());
    // Transposing one row's slice gives one pixel in each of its columns' rows.
    Pic row = pic(1, 6), col = pic(6, 1);
    put(row.get(), 0, {{2, 4}});
    ASSERT_EQ(MirrorPPicture(row.get(), col.get()), 1);
    for (int r = 0; r < 6; ++r)
        EXPECT_EQ(rowOf(col.get(), r), ((r >= 2 && r <= 4) ? Spans{{0, 0}} : Spans{}));
}

TEST(SlicePicture, RunningOutOfMemoryIsReported) {
    Pic p = pic(4, 40);
    put(p.get(), 0, {{0, 3}});
    rastClearError();
    rastSetAllocHook([](std::size_t, void*) { return 1; }, nullptr);
    EXPECT_EQ(AllocPPicture(4, 4), nullptr);
    rastSetAllocHook(nullptr, nullptr);
    EXPECT_TRUE(rastErrorIs(RAST_ERR_NO_MEMORY));
    EXPECT_EQ(rowOf(p.get(), 0), (Spans{{0, 3}}));
    rastClearError();
}

TEST(MomentSums, LineFitsGiveCentroidAndUnitDirection) {
    struct Case {
        const char* name;
        std::vector<std::pair<int, int>> points;
        LineFit fit;
    };
    auto run = [](int n, auto f) {
        std::vector<std::pair<int, int>> v;
        for (int i = 0; i < n; ++i) v.push_back(f(i));
        return v;
    };
    const Case cases[] = {
        {"horizontal",
         run(10,
             [](int i) {
                 return std::pair{i, 5};
             }),
         {5, 5, 32767, 0}},
        {"vertical",
         run(10,
             [](int i) {
                 return std::pair{5, i};
             }),
         {5, 5, 0, 32767}},
        {"diagonal",
         run(10,
             [](int i) {
                 return std::pair{i, i};
             }),
         {5, 5, 23170, 23170}},
        {"other diagonal",
         run(10,
             [](int i) {
                 return std::pair{i, 9 - i};
             }),
         {5, 5, 23170, -23170}},
        {"one point", {{7, 7}}, {0, 0, 0, 0}},
        {"square corners", {{0, 0}, {4, 0}, {0, 4}, {4, 4}}, {0, 0, 0, 0}},
    };
    const SelectionFitScope fit;
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        StartMomentSums(-1);
        for (auto [x, y] : k.points) AddMomentPoint(x, y);
        FitMomentLine();
        const LineFit& f = LastLineFit();
        EXPECT_EQ(f.cx, k.fit.cx);
        EXPECT_EQ(f.cy, k.fit.cy);
        EXPECT_EQ(f.dx, k.fit.dx);
        EXPECT_EQ(f.dy, k.fit.dy);
    }
}

TEST(MomentSums, CircleFitAndExactCarries) {
    const SelectionFitScope fit;
    StartMomentSums(0);
    for (int i = 0; i < 3600; ++i) {
        const double a = i * 3.141592653589793 / 1800;
        AddMomentPoint(int(std::lround(100 + 50 * std::cos(a))),
                       int(std::lround(100 + 50 * std::sin(a))));
    }
    FitMomentCircle();
    EXPECT_EQ(LastCircleFit().cx, 100);
    EXPECT_EQ(LastCircleFit().cy, 100);
    EXPECT_EQ(LastCircleFit().radius, 50);
    StartMomentSums(0);
    for (int i = 0; i < 3; ++i) AddMomentPoint(10 * i, 10 * i);
    FitMomentCircle();
    EXPECT_EQ(LastCircleFit().radius, 0);
    // The low words wrap and the carries keep the sums exact.
    StartMomentSums(0);
    const std::uint64_t n = 140000, v = 32767;
    for (std::uint64_t i = 0; i < n; ++i) AddMomentPoint(int(v), int(v));
    const MomentSums& m = Moments();
    EXPECT_EQ(m.n, n);
    EXPECT_EQ(m.sx + (std::uint64_t(m.sxCarry) << 32), n * v);
    EXPECT_EQ(m.sxy + (std::uint64_t(m.sxyCarry) << 32), n * v * v);
    const unsigned __int128 cube = (unsigned __int128)(n)*v * v * v;
    const unsigned __int128 got = (unsigned __int128)(m.sxxy.low) +
                                  ((unsigned __int128)(m.sxxy.mid) << 32) +
                                  ((unsigned __int128)(m.sxxy.top) << 64);
    EXPECT_TRUE(got == cube);
}

// The arc's box against the extremes of points walked along it: every pair of end angles
// in sixteenths of a turn (both orders, so arcs of every length and quadrant pair), the
// arc running from the start with decreasing angle.
TEST(MomentSums, ArcBoundingBoxesMatchTheArcWalked) {
    const double kPi = 3.141592653589793;
    const int cx = 500, cy = 400, r = 100;
    for (int i = 0; i < 16; ++i)
        for (int j = 0; j < 16; ++j) {
            if (i == j) continue;
            SCOPED_TRACE("from " + std::to_string(i) + " to " + std::to_string(j) + " sixteenths");
            const double a1 = 2 * kPi * (i + 0.25) / 16, a2 = 2 * kPi * (j + 0.25) / 16;
            const int x1 = int(std::lround(cx + r * std::cos(a1))),
                      y1 = int(std::lround(cy + r * std::sin(a1)));
            const int x2 = int(std::lround(cx + r * std::cos(a2))),
                      y2 = int(std::lround(cy + r * std::sin(a2)));
            double span = a1 - a2;
            if (span <= 0) span += 2 * kPi;
            double x0 = std::min(x1, x2), xm = std::max(x1, x2);
            double y0 = std::min(y1, y2), ym = std::max(y1, y2);
            for (int k = 0; k <= 2000; ++k) {
                const double a = a1 - span * k / 2000;
                x0 = std::min(x0, cx + r * std::cos(a));
                xm = std::max(xm, cx + r * std::cos(a));
                y0 = std::min(y0, cy + r * std::sin(a));
                ym = std::max(ym, cy + r * std::sin(a));
            }
            int b[4];
            GetArcBoundingBox(x1, y1, x2, y2, cx, cy, r, &b[0], &b[1], &b[2], &b[3]);
            EXPECT_NEAR(b[0], x0, 1.0);
            EXPECT_NEAR(b[1], y0, 1.0);
            EXPECT_NEAR(b[2], xm, 1.0);
            EXPECT_NEAR(b[3], ym, 1.0);
        }
    int b[4];
    GetArcBoundingBox(600, 400, 600, 400, cx, cy, r, &b[0], &b[1], &b[2], &b[3]);
    EXPECT_EQ(std::vector<int>(b, b + 4), (std::vector<int>{400, 300, 600, 500}));
}

class Stages : public ::testing::Test {
protected:
    void SetUp() override {
        R = pic(20, 40);
        W = pic(20, 40);
        S = pic(20, 40);
    }
    // A vertical line fit at column `col`, accepting within `tol`.
    static void lineAt(int col, int tol) {
        LastLineFit() = LineFit{std::int16_t(col), 10, 0, 32767};
        SetLineBand(tol);
    }
    // Each case works on a fit of its own, as a selection does.
    SelectionFitScope fit_;
    Pic R, W, S;
};

TEST_F(Stages, ModeLengthPrefersTheLongerOfEqualCounts) {
    LengthHistogram h{};
    EXPECT_EQ(ModeLength(h), 0);
    h[6] = 5;
    h[7] = 5;
    EXPECT_EQ(ModeLength(h), 8);
    h[3] = 6;
    EXPECT_EQ(ModeLength(h), 4);
}

TEST_F(Stages, CleaningMergesCloseSlicesAndSetsAsideWideRows) {
    lineAt(12, 0);
    put(S.get(), 2, {{10, 11}, {14, 15}});  // span 6: one slice, also in the region
    put(S.get(), 4, {{2, 3}, {12, 13}});    // span 12: only the slice on the line is kept
    put(S.get(), 6, {{2, 3}, {20, 21}});    // neither on the line: set aside
    LengthHistogram h{};
    ASSERT_EQ(CleanSelectedRows(R.get(), W.get(), S.get(), 0, 19, 8, TouchesFittedLine, h), 1);
    EXPECT_EQ(rowOf(S.get(), 2), (Spans{{10, 15}}));
    EXPECT_EQ(rowOf(R.get(), 2), (Spans{{10, 15}}));
    EXPECT_EQ(rowOf(S.get(), 4), (Spans{{12, 13}}));
    EXPECT_TRUE(rowOf(S.get(), 6).empty());
    EXPECT_EQ(rowOf(W.get(), 6), (Spans{{2, 21}}));
    EXPECT_EQ(h[6], 1u);
    EXPECT_EQ(h[2], 1u);
}

TEST_F(Stages, PiecesOfOneRowAndStraySetAsideRunsGo) {
    lineAt(10, 3);
    for (int r = 2; r <= 12; ++r) {
        put(R.get(), r, {{9, 11}});
        put(S.get(), r, {{9, 11}});
    }
    put(R.get(), 16, {{20, 22}});
    put(S.get(), 16, {{20, 22}});  // a piece of one row always fails the slope test
    put(W.get(), 14, {{9, 11}});   // a short set-aside run is dropped
    ASSERT_EQ(CheckPieces(R.get(), W.get(), S.get(), 0, 19, LineColumnAt, 7), 1);
    for (int r = 2; r <= 12; ++r) EXPECT_EQ(rowOf(S.get(), r), (Spans{{9, 11}}));
    EXPECT_TRUE(rowOf(S.get(), 16).empty());
    EXPECT_EQ(rowOf(W.get(), 16), (Spans{{20, 22}}));
    EXPECT_TRUE(rowOf(W.get(), 14).empty());
}

TEST_F(Stages, ShortSetAsideRunsComeBackButNotThreeRows) {
    for (int r = 1; r <= 18; ++r) put(R.get(), r, {{9, 11}});
    for (int r = 1; r <= 18; ++r)
        if (r < 5 || r > 7) put(S.get(), r, {{9, 11}});
    for (int r = 5; r <= 7; ++r) put(W.get(), r, {{9, 11}});
    ASSERT_EQ(ResolveShortRuns(R.get(), W.get(), S.get(), 0, 19, 4, 8), 1);
    for (int r = 5; r <= 7; ++r) EXPECT_TRUE(rowOf(S.get(), r).empty()) << r;
    // Two rows do come back.
    MovePRow(W.get(), S.get(), 5);
    ASSERT_EQ(ResolveShortRuns(R.get(), W.get(), S.get(), 0, 19, 4, 8), 1);
    for (int r = 5; r <= 7; ++r) EXPECT_EQ(rowOf(S.get(), r), (Spans{{9, 11}})) << r;
}

TEST_F(Stages, CrossingRepairLeavesAStrokeWithoutJunctionsAlone) {
    lineAt(10, 3);
    for (int r = 0; r < 20; ++r) {
        put(R.get(), r, {{9, 11}});
        put(S.get(), r, {{9, 11}});
    }
    ASSERT_EQ(RepairStrokeCrossings(R.get(), W.get(), S.get(), 0, 19, 7, LineColumnAt), 1);
    for (int r = 0; r < 20; ++r) EXPECT_EQ(rowOf(S.get(), r), (Spans{{9, 11}}));
    EXPECT_TRUE(rowOf(W.get(), 5).empty());
}

TEST_F(Stages, CrossingRepairCarriesTheStrokeThroughATee) {
    // A vertical stroke at columns 9..11 with a branch leaving to the right over rows 8..11:
    // there the black reaches from 9 to 30 and lies in the set-aside picture.
    lineAt(10, 3);
    for (int r = 0; r < 20; ++r) {
        const bool branch = r >= 8 && r <= 11;
        put(R.get(), r, {{9, branch ? 30 : 11}});
        put(branch ? W.get() : S.get(), r, {{9, branch ? 30 : 11}});
    }
    // Only the stroke's left edge runs on through the junction: the missing right edge is
    // drawn from the stroke's edge next to the gap to the found edge inside it, so the
    // filled rows narrow toward the gap's far side and never reach into the branch.
    ASSERT_EQ(RepairStrokeCrossings(R.get(), W.get(), S.get(), 0, 19, 7, LineColumnAt), 1);
    EXPECT_EQ(rowOf(S.get(), 8), (Spans{{9, 9}}));
    EXPECT_EQ(rowOf(S.get(), 11), (Spans{{9, 9}}));
    for (int r = 8; r <= 11; ++r) {
        SCOPED_TRACE(r);
        const Spans got = rowOf(S.get(), r);
        ASSERT_LE(got.size(), 1u);
        if (!got.empty()) {
            EXPECT_EQ(got[0].first, 9);
            EXPECT_LE(got[0].second, 11);
        }
    }
}

}  // namespace
