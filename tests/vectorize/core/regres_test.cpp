/*
 * Checks least-squares fitting of lines and circles done from running sums alone. Points go into a
 * regres through Accumulate or the weighted and joining calls; the fits and spread functions then
 * read that accumulator and not the points. Expected results come from hand-worked tables, from
 * residuals computed here directly, or from the same figure fitted elsewhere. The sums must be
 * exact, since subtraction has to give back what addition put in.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <tuple>
#include <utility>
#include <vector>

#include "vectorize/core/vrstruct.h"

namespace {

using Points = std::vector<std::pair<int, int>>;

// An empty list gives back zero sums, which the tables use for their no-points cases. Coordinates
// are cut to 16 bits, so callers must keep them within 0 to 65535; a negative one would wrap to a
// large positive value.
regres Accumulate(const Points& points) {
    regres acc{};
    for (auto [x, y] : points)
        V_Regres_add_point(&acc, static_cast<std::uint16_t>(x), static_cast<std::uint16_t>(y));
    return acc;
}

bool Same(const regres& a, const regres& b) {
    return a.n == b.n && a.sx == b.sx && a.sy == b.sy && a.sxx == b.sxx && a.syy == b.syy &&
           a.sxy == b.sxy && a.sxxx == b.sxxx && a.syyy == b.syyy && a.sxxy == b.sxxy &&
           a.sxyy == b.sxyy && a.sxxxx == b.sxxxx && a.syyyy == b.syyyy && a.sxxyy == b.sxxyy;
}

TEST(Isqrt, RoundsToNearest) {
    // The point halfway between k and k + 1 squares to k * k + k + 1/4, so k * k + k still rounds
    // down and the next integer rounds up: 12 gives 3, 13 gives 4. At the top, 65535 * 65536 =
    // 4294901760 gives 65535 and one more gives 65536, which no longer fits 16 bits.
    const std::pair<std::uint32_t, std::uint32_t> cases[] = {{0, 0},
                                                             {1, 1},
                                                             {2, 1},
                                                             {3, 2},
                                                             {12, 3},
                                                             {13, 4},
                                                             {4294967295u, 65536},
                                                             {4294836225u, 65535},
                                                             {4294901760u, 65535},
                                                             {4294901761u, 65536},
                                                             {2147395600u, 46340}};
    for (auto [a, r] : cases) EXPECT_EQ(Isqrt_round(a), r) << a;
}

TEST(LineFit, Table) {
    // Flag 1 returns the spread as the status, in 1/256 pixel. Flag 2 gives the centre in 1/1024
    // pixel, so (3, 4) becomes (3072, 4096), and leaves the direction alone. One point or none has
    // no direction: the fit fails and must replace the 99s preset below with zeros.
    const struct {
        Points points;
        int flags;
        std::int16_t status;
        VrLineFit fit;
    } cases[] = {
        {{{0, 5}, {10, 5}, {20, 5}}, 0, 0, {10, 5, 32767, 0}},
        {{{0, 5}, {10, 5}, {20, 5}}, 1, 0, {10, 5, 32767, 0}},
        {{{3, 0}, {3, 8}}, 0, 0, {3, 4, 0, 32767}},
        {{{3, 0}, {3, 8}}, 2, 0, {3072, 4096, 0, 32767}},
        {{{7, 7}}, 1, VR_FIT_FAILED, {0, 0, 0, 0}},
        {{}, 0, VR_FIT_FAILED, {0, 0, 0, 0}},
        // One pixel off a horizontal line: residual sqrt(2/9) pixel = 120.7/256.
        {{{0, 0}, {10, 1}, {20, 0}}, 1, 121, {10, 0, 32767, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "case " << (&c - cases));
        const regres acc = Accumulate(c.points);
        VrLineFit out{99, 99, 99, 99};
        EXPECT_EQ(V_Fit_line(&acc, c.flags, &out), c.status)
            << c.points.size() << " flags " << c.flags;
        EXPECT_EQ(out.cx, c.fit.cx);
        EXPECT_EQ(out.cy, c.fit.cy);
        EXPECT_EQ(out.dx, c.fit.dx);
        EXPECT_EQ(out.dy, c.fit.dy);
    }
}

TEST(LineFit, DiagonalDirectionIsAUnitVector) {
    const regres acc = Accumulate({{0, 0}, {1, 1}, {2, 2}, {3, 3}});
    VrLineFit out{};
    EXPECT_EQ(V_Fit_line(&acc, 1, &out), 0);
    // Negating twice gives dy back, so this asks for equal components, as a 45 degree line has.
    EXPECT_EQ(out.dx, -out.dy * -1);
    EXPECT_NEAR(out.dx, 23170, 1);  // 32767 / sqrt 2
}

TEST(CircleFit, Table) {
    // The eight points lie exactly 10 from (50, 50): four on the axes and four at offsets of 6 and
    // 8, where 36 + 64 = 100. The fit therefore has whole-pixel results and a spread of 0.
    const Points ring = {{60, 50}, {40, 50}, {50, 60}, {50, 40},
                         {56, 58}, {58, 56}, {44, 42}, {42, 44}};
    const struct {
        Points points;
        int flags;
        std::int16_t status;
        VrCircleFit fit;
    } cases[] = {
        {ring, 3, 0, {50 * VR_EXT_UNIT, 50 * VR_EXT_UNIT, 10 * VR_EXT_UNIT}},
        {ring, 0, 0, {50, 50, 10}},
        {{{0, 0}, {1, 1}, {2, 2}}, 1, VR_FIT_FAILED, {0, 0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "case " << (&c - cases));
        const regres acc = Accumulate(c.points);
        VrCircleFit out{7, 7, 7};
        EXPECT_EQ(V_Fit_circle(&acc, c.flags, &out), c.status) << "flags " << c.flags;
        EXPECT_EQ(out.cx, c.fit.cx);
        EXPECT_EQ(out.cy, c.fit.cy);
        EXPECT_EQ(out.r, c.fit.r);
    }
}

TEST(CircleFit, TooLargeARadiusForThePointsLeavesTheOutputAlone) {
    // Three points on a circle of radius 1000: 9 / 10^6 < 0.001904.
    const regres acc = Accumulate({{1000, 0}, {0, 1000}, {2000, 1000}});
    // The centre would be (1000, 1000). Unlike the collinear case in the table, this failure must
    // keep the preset radius of 7.
    VrCircleFit out{7, 7, 7};
    EXPECT_EQ(V_Fit_circle(&acc, 1, &out), VR_FIT_FAILED);
    EXPECT_EQ(out.r, 7);
}

// The spread about a given circle: 0 for points on it, the same near the far corner of
// the coordinate range (where the fourth powers of the sums run to 80 bits), and the
// points' distance in 1/256 pixel for a circle a pixel too large.
TEST(CircleSpread, MeasuresPointsAgainstAGivenCircle) {
    Points ring = {{60, 50}, {40, 50}, {50, 60}, {50, 40}, {56, 58}, {58, 56}, {44, 42}, {42, 44}};
    Points far = ring;
    for (auto& [x, y] : far) x += 65000, y += 65000;
    // A residual is taken as (d * d - r * r) / 2r, close to d - r near the circle. At distance 10
    // and radius 11 that is (100 - 121) / 22, or -21/22 pixel. A zero radius cannot divide, and no
    // points leave no mean.
    const struct {
        const char* what;
        Points points;
        VrCircleFit circle;
        std::int16_t spread;
    } cases[] = {
        {"on the circle", ring, {50, 50, 10}, 0},
        {"on the circle, far out", far, {65050, 65050, 10}, 0},
        // Each point lies about 21 / 22 pixel inside: sqrt(65536 x 441 / 484) = 244.
        {"radius a pixel too large", ring, {50, 50, 11}, 244},
        {"the same far out", far, {65050, 65050, 11}, 244},
        {"no radius", ring, {50, 50, 0}, VR_FIT_FAILED},
        {"no points", {}, {50, 50, 10}, VR_FIT_FAILED},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const regres acc = Accumulate(c.points);
        EXPECT_EQ(V_Circle_spread(&acc, c.circle), c.spread);
    }
    // More points than the sums hold exactly.
    regres many{};
    // The point (60, 50) lies on the circle tested, so its distance gives no reason to fail; the
    // count of 32768 is what must be refused.
    V_Regres_weighted_point(60, 50, 32768, &many);
    EXPECT_EQ(V_Circle_spread(&many, VrCircleFit{50, 50, 10}), VR_FIT_FAILED);
}

// The mean square about a circle whose centre lies between pixels, near the origin and
// thousands of pixels out: the same as the points' own residuals say.
TEST(CircleMeanSquare, MatchesThePointsOwnResiduals) {
    // The three points at offsets of 7 and 7 are only near the circle, since 49 + 49 = 98. For
    // radius 10 each gives (98 - 100) / 20 = -0.1, so the first circle has a mean square of 0.03 /
    // 7, not zero.
    const Points ring = {{60, 50}, {40, 50}, {50, 60}, {50, 40}, {57, 57}, {43, 43}, {44, 57}};
    for (int shift : {0, 9000, 65000}) {
        Points pts = ring;
        for (auto& [x, y] : pts) x += shift, y += shift;
        const regres acc = Accumulate(pts);
        for (const auto& [cx, cy, r] :
             {std::tuple{50.0, 50.0, 10.0}, {50.3, 49.6, 9.5}, {48.75, 51.5, 12.25}}) {
            SCOPED_TRACE(testing::Message()
                         << "shift " << shift << " circle " << cx << "," << cy << " r " << r);
            double want = 0;
            // The reference value uses the unshifted ring, where doubles lose almost nothing;
            // moving points and centre together must not change the result.
            for (auto [x, y] : ring) {
                const double e = ((x - cx) * (x - cx) + (y - cy) * (y - cy) - r * r) / (2 * r);
                want += e * e;
            }
            want /= double(ring.size());
            EXPECT_NEAR(V_Circle_mean_square(&acc, cx + shift, cy + shift, r), want,
                        1e-9 * (1 + want));
        }
    }
    const regres acc = Accumulate(ring);
    // A mean square cannot be negative, so a negative result is free to signal failure: here a
    // zero radius, then no points.
    EXPECT_LT(V_Circle_mean_square(&acc, 50, 50, 0), 0);
    const regres none{};
    EXPECT_LT(V_Circle_mean_square(&none, 50, 50, 10), 0);
}

// The fits read the sums' moments about the points' own mean: a figure moved by whole
// pixels gives the same spread and the same fit moved by as much, near the origin or
// thousands of pixels out, where the uncentred fourth powers no longer fit a double.
TEST(Fits, MovingThePointsMovesTheFitAndKeepsTheSpread) {
    struct Shape {
        const char* what;
        Points points;
    };
    std::vector<Shape> shapes;
    for (int r : {10, 20, 100}) {
        Points arc;
        for (int i = 0; i <= 30; ++i) {
            // The angles run from 0 to 1.2 radians, where sine and cosine are not negative, so the
            // coordinates stay valid for Accumulate. At radius 10 the arc is 12 pixels long, so
            // some of its 31 points share a pixel and count repeatedly.
            const double a = i * 1.2 / 30;
            arc.emplace_back(int(std::lround(r * std::cos(a))), int(std::lround(r * std::sin(a))));
        }
        shapes.push_back({r == 10 ? "arc r 10" : r == 20 ? "arc r 20" : "arc r 100", arc});
    }
    // Nearly straight: a circle fit far out runs to its largest radius.
    shapes.push_back({"bar with a step", {{0, 0}, {5, 0}, {10, 0}, {15, 1}, {20, 1}, {25, 1}}});
    for (const auto& shape : shapes) {
        const regres here = Accumulate(shape.points);
        VrCircleFit c0{}, c0x{};
        VrLineFit l0{}, l0x{};
        const std::int16_t cs0 = V_Fit_circle(&here, VR_FIT_SPREAD, &c0);
        V_Fit_circle(&here, VR_FIT_EXTENDED, &c0x);
        const std::int16_t ls0 = V_Fit_line(&here, VR_FIT_SPREAD, &l0);
        V_Fit_line(&here, VR_FIT_EXTENDED, &l0x);
        for (int off : {3000, 9000, 13000, 18000, 40000}) {
            SCOPED_TRACE(testing::Message() << shape.what << " moved by " << off);
            Points moved = shape.points;
            for (auto& [x, y] : moved) x += 200 + off, y += 200 + off / 2;
            const regres there = Accumulate(moved);
            VrCircleFit c{}, cx{};
            VrLineFit l{}, lx{};
            EXPECT_EQ(V_Fit_circle(&there, VR_FIT_SPREAD, &c), cs0);
            V_Fit_circle(&there, VR_FIT_EXTENDED, &cx);
            EXPECT_EQ(V_Fit_line(&there, VR_FIT_SPREAD, &l), ls0);
            V_Fit_line(&there, VR_FIT_EXTENDED, &lx);
            // Both statuses are compared before this point. Without a circle there are no circle
            // values to compare, and the shape's line values are passed over too.
            if (cs0 == VR_FIT_FAILED) continue;
            EXPECT_EQ(c.cx - c0.cx, 200 + off);
            EXPECT_EQ(c.cy - c0.cy, 200 + off / 2);
            EXPECT_EQ(c.r, c0.r);
            EXPECT_EQ(cx.cx - c0x.cx, (200 + off) * VR_EXT_UNIT);
            EXPECT_EQ(cx.cy - c0x.cy, (200 + off / 2) * VR_EXT_UNIT);
            EXPECT_EQ(cx.r, c0x.r);
            EXPECT_EQ(lx.cx - l0x.cx, (200 + off) * VR_EXT_UNIT);
            EXPECT_EQ(l.dx, l0.dx);
            EXPECT_EQ(l.dy, l0.dy);
        }
    }
}

TEST(Fits, MoreThan65535PointsFailAtOnce) {
    regres acc{};
    // Adding accepts the 65536th point; the limit applies in the fits, which must return before
    // writing their outputs.
    V_Regres_weighted_point(3, 4, 65535, &acc);
    V_Regres_add_point(&acc, 5, 9);
    ASSERT_EQ(acc.n, 65536u);
    VrLineFit line{1, 2, 3, 4};
    VrCircleFit circle{1, 2, 3};
    EXPECT_EQ(V_Fit_line(&acc, 1, &line), VR_FIT_FAILED);
    EXPECT_EQ(V_Fit_circle(&acc, 1, &circle), VR_FIT_FAILED);
    EXPECT_EQ(line.cx, 1);
    EXPECT_EQ(circle.cx, 1);
}

TEST(Regres, WeightedPointEqualsRepeatedPointsAndSumsStayExact) {
    regres weighted{}, repeated{};
    V_Regres_weighted_point(65535, 65534, 300, &weighted);
    for (int i = 0; i < 300; ++i) V_Regres_add_point(&repeated, 65535, 65534);
    EXPECT_TRUE(Same(weighted, repeated));
    // 300 x 65535^4 needs more than 64 bits: the 80-bit sum holds it.
    const unsigned __int128 x4 =
        static_cast<unsigned __int128>(65535ull * 65535ull) * (65535ull * 65535ull);
    // x4 alone is just below 2^64; multiplying it by 300 is what needs the 128-bit type.
    EXPECT_TRUE(weighted.sxxxx == 300 * x4);

    regres zero{};
    // The result may be the same object as either operand; here it is both.
    V_Regres_subtract(&weighted, &weighted, &weighted);
    EXPECT_TRUE(Same(weighted, zero));

    // Subtracting a part gives back the rest, whatever borrowing the words need.
    const regres a = Accumulate({{1, 2}, {65535, 3}, {40000, 65535}});
    const regres b = Accumulate({{65535, 3}});
    regres rest{};
    V_Regres_subtract(&a, &b, &rest);
    EXPECT_TRUE(Same(rest, Accumulate({{1, 2}, {40000, 65535}})));
    // Adding the part again must restore the first accumulator exactly, so carries have to undo
    // the borrows made by the subtraction.
    regres sum{};
    V_Regres_add(&rest, &b, &sum);
    EXPECT_TRUE(Same(sum, a));
    V_Clear_regres(&sum);
    EXPECT_TRUE(Same(sum, zero));
}

TEST(Regres, JoinedAccumulatorFitsLikeAllItsPoints) {
    // The points lie on x = 5y and their mean is (50 / 5, 10 / 5) = (10, 2), so the centre needs
    // no rounding.
    const regres left = Accumulate({{0, 0}, {5, 1}, {10, 2}});
    const regres right = Accumulate({{15, 3}, {20, 4}});
    regres joined{};
    V_Regres_add(&left, &right, &joined);
    const regres all = Accumulate({{0, 0}, {5, 1}, {10, 2}, {15, 3}, {20, 4}});
    VrLineFit a{}, b{};
    EXPECT_EQ(V_Fit_line(&joined, 3, &a), V_Fit_line(&all, 3, &b));
    EXPECT_EQ(std::memcmp(&a, &b, sizeof a), 0);
    EXPECT_EQ(a.cx, 10 * VR_EXT_UNIT);
    EXPECT_EQ(a.cy, 2 * VR_EXT_UNIT);
}

}  // namespace
