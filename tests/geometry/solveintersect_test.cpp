// Intersections of curve pairs, the arc-chain approximation and scan-line crossings:
// the documented cases, the degenerate ones and the order of the results.
#include "geometry/solveintersect.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "geometry/geometry.h"
#include "geometry/scanline.h"

namespace {

constexpr double kTwoPi = 2.0 * kPi;

void ExpectPoint(const CDPoint& got, double x, double y, double tol = 1e-9) {
    EXPECT_NEAR(got.x, x, tol) << "y=" << got.y;
    EXPECT_NEAR(got.y, y, tol) << "x=" << got.x;
}

CDPoint Polar(const CDPoint& c, double r, double t) {
    return c + CDPoint(std::cos(t), std::sin(t)) * r;
}

CDPoint OnEllipse(const CDPoint& c, double a, double b, double angle, double t) {
    const double x = a * std::cos(t), y = b * std::sin(t);
    return {c.x + x * std::cos(angle) - y * std::sin(angle),
            c.y + x * std::sin(angle) + y * std::cos(angle)};
}

double Residual(const SolverCurve& e, const CDPoint& p) {
    const CDPoint l = ToLocalFrame(p, e.centre, std::sin(e.angle), std::cos(e.angle));
    return l.x * l.x / (e.a * e.a) + l.y * l.y / (e.b * e.b) - 1.0;
}

TEST(SolverAngles, SweepAndArcMembership) {
    const CDPoint c(0, 0);
    EXPECT_DOUBLE_EQ(SweepAngle(c, {1, 0}, {0, 1}), kPi / 2);
    EXPECT_DOUBLE_EQ(SweepAngle(c, {0, 1}, {1, 0}), 3 * kPi / 2);
    EXPECT_DOUBLE_EQ(SweepAngle(c, {1, 0}, {2, 0}), kTwoPi);  // the same direction
    EXPECT_EQ(DirectionAngle(c, {0, 3}), kPi / 2);
    EXPECT_EQ(DirectionAngle(c, {-3, 0}), kPi);
    // A quarter from +x to +y: its start direction and a point just past the end (within
    // the 1e-6 slack) are on it, one further on is not.
    EXPECT_EQ(IsOnArc({5, 0}, c, {1, 0}, {0, 1}), 1);
    EXPECT_EQ(IsOnArc(Polar(c, 5, kPi / 2 + 5e-7), c, {1, 0}, {0, 1}), 1);
    EXPECT_EQ(IsOnArc(Polar(c, 5, kPi / 2 + 1e-4), c, {1, 0}, {0, 1}), 0);
    EXPECT_EQ(IsOnArc({-3, -3}, c, {1, 0}, {1, 0}), 1);  // a full turn
}

TEST(LineLineAndArcs, DocumentedCases) {
    struct Case {
        const char* name;
        SolverCurve a, b;
        int bounded;
        int count;
        CDPoint p0, p1;
    };
    const CDPoint o(0, 0);
    const Case cases[] = {
        {"collinear, continuing",
         LineCurve({0, 0}, {1, 0}),
         LineCurve({1, 0}, {2, 0}),
         1,
         1,
         {1, 0},
         {}},
        {"collinear, overlapping",
         LineCurve({0, 0}, {2, 0}),
         LineCurve({1, 0}, {3, 0}),
         1,
         0,
         {},
         {}},
        {"identical", LineCurve({0, 0}, {2, 0}), LineCurve({2, 0}, {0, 0}), 0, 0, {}, {}},
        {"crossing beyond the first segment",
         LineCurve({0, 0}, {1, 0}),
         LineCurve({5, -3}, {5, 7}),
         1,
         0,
         {},
         {}},
        {"carriers cross", LineCurve({0, 0}, {1, 0}), LineCurve({5, -3}, {5, 7}), 0, 1, {5, 0}, {}},
        {"guideline as a segment",
         LineCurve({0, 0}, {1, 0}, kCurveGuideline),
         LineCurve({5, -3}, {5, 7}),
         1,
         0,
         {},
         {}},
        {"guideline as a line",
         LineCurve({0, 0}, {1, 0}, kCurveGuideline),
         LineCurve({5, -3}, {5, 7}),
         0,
         1,
         {5, 0},
         {}},
        // A tangent line reports the touching point twice.
        {"tangent line", LineCurve({-10, 5}, {10, 5}), CircleCurve(o, 5), 1, 2, {0, 5}, {0, 5}},
        {"secant, bounded by the segment only",
         LineCurve({-10, 0}, {2, 0}),
         CircleCurve(o, 5),
         1,
         1,
         {-5, 0},
         {}},
        {"secant both ways",
         LineCurve({-10, 3}, {10, 3}),
         CircleCurve(o, 5),
         1,
         2,
         {-4, 3},
         {4, 3}},
        // Just beyond the segment's end, inside the 1e-5 box of it.
        {"end within the box",
         LineCurve({-10, 0}, {-5.000004, 0}),
         CircleCurve(o, 5),
         1,
         1,
         {-5, 0},
         {}},
        {"touching circles", CircleCurve(o, 5), CircleCurve({8, 0}, 3), 1, 1, {5, 0}, {}},
        {"inner touch", CircleCurve(o, 5), CircleCurve({2, 0}, 3), 1, 1, {5, 0}, {}},
        {"equal concentric circles", CircleCurve(o, 5), CircleCurve(o, 5), 0, 0, {}, {}},
        {"an arc on a whole circle",
         ArcCurve(o, 5, {5, 0}, {0, 5}, 0),
         CircleCurve(o, 5),
         1,
         0,
         {},
         {}},
        {"one inside the other", CircleCurve(o, 5), CircleCurve({1, 0}, 1), 0, 0, {}, {}},
        // Arcs of one circle: end to end, a full circle together, overlapping.
        {"arcs end to end",
         ArcCurve(o, 5, {5, 0}, {0, 5}, 1),
         ArcCurve(o, 5, {0, 5}, {-5, 0}, 1),
         1,
         1,
         {0, 5},
         {}},
        {"arcs end to end, carriers",
         ArcCurve(o, 5, {5, 0}, {0, 5}, 1),
         ArcCurve(o, 5, {0, 5}, {-5, 0}, 1),
         0,
         1,
         {0, 5},
         {}},
        {"arcs making a full circle",
         ArcCurve(o, 5, {5, 0}, {-5, 0}, 1),
         ArcCurve(o, 5, {-5, 0}, {5, 0}, 1),
         1,
         2,
         {5, 0},
         {-5, 0}},
        {"overlapping arcs",
         ArcCurve(o, 5, {5, 0}, {-5, 0}, 1),
         ArcCurve(o, 5, {0, 5}, {0, -5}, 1),
         1,
         0,
         {},
         {}},
        // Flag 0 covers end -> start in increasing angle: here the lower half.
        {"arc with flag 0",
         LineCurve({0, -10}, {0, 10}),
         ArcCurve(o, 5, {5, 0}, {-5, 0}, 0),
         1,
         1,
         {0, -5},
         {}},
        {"arc with flag 1",
         LineCurve({0, -10}, {0, 10}),
         ArcCurve(o, 5, {5, 0}, {-5, 0}, 1),
         1,
         1,
         {0, 5},
         {}},
        {"polyline gives nothing", LineCurve({0, 0}, {1, 1}, 6), CircleCurve(o, 5), 0, 0, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CDPoint pts[4];
        SolverCount count = 3;  // the dispatcher must not add to a stale count
        const int r = IntersectCurves(c.a, c.b, &count, pts, c.bounded);
        ASSERT_EQ(count, c.count);
        EXPECT_EQ(r, c.count > 0 ? 1 : 0);
        if (c.count >= 1) ExpectPoint(pts[0], c.p0.x, c.p0.y, 1e-9);
        if (c.count >= 2) ExpectPoint(pts[1], c.p1.x, c.p1.y, 1e-9);
    }
}

TEST(LineLineAndArcs, AxisParallelLinesKeepTheirCoordinateExactly) {
    const SolverCurve arc = ArcCurve({0.3, 0.7}, 7.1, {7.4, 0.7}, {0.3, 0.7}, 0);
    CDPoint pts[4];
    SolverCount count = 0;
    ASSERT_TRUE(IntersectLineArc(LineCurve({-20, 1.2345678}, {20, 1.2345678}),
                                 CircleAsArc(CircleCurve({0.3, 0.7}, 7.1)), &count, pts, 1));
    ASSERT_EQ(count, 2);
    EXPECT_EQ(pts[0].y, 1.2345678);
    EXPECT_EQ(pts[1].y, 1.2345678);
    ASSERT_TRUE(IntersectCurves(LineCurve({2.2, -20}, {2.2, 20}), arc, &count, pts, 0));
    for (int i = 0; i < count; ++i) EXPECT_EQ(pts[i].x, 2.2);
}

TEST(LineEllipse, TouchingAtAnAxisEndAndTheBand) {
    // Ellipse a = 10, b = 5 turned by 30 degrees; lines parallel to its a axis.
    const double th = kPi / 6;
    const SolverCurve e = EllipseCurve({3, 4}, 10, 5, th);
    const CDPoint u(std::cos(th), std::sin(th)), n(-std::sin(th), std::cos(th));
    for (double off : {5.0, 5.0 - 1e-7, -5.0}) {
        SCOPED_TRACE(off);
        const CDPoint p = e.centre + n * off;
        const CDPoint line[2] = {p - u * 20.0, p + u * 20.0};
        CDPoint out[2];
        ASSERT_EQ(SolveLineEllipse(line, e.centre, 10, 5, th, out), 1);
        const CDPoint want = e.centre + n * (off > 0 ? 5.0 : -5.0);
        ExpectPoint(out[0], want.x, want.y, 1e-6);
    }
    // Two points; a degenerate line gives none.
    const CDPoint through[2] = {e.centre - u * 20.0, e.centre + u * 20.0};
    CDPoint out[2];
    ASSERT_EQ(SolveLineEllipse(through, e.centre, 10, 5, th, out), 2);
    EXPECT_NEAR(PointDistance(out[0], e.centre), 10.0, 1e-9);
    const CDPoint dot[2] = {e.centre, e.centre + CDPoint(5e-6, 0)};
    EXPECT_EQ(SolveLineEllipse(dot, e.centre, 10, 5, th, out), 0);
}

TEST(CircleEllipse, ConcentricAxisAndGeneralCases) {
    const SolverCurve e = EllipticArcCurve({0, 0}, {10, 0}, {10, 0}, 10, 5, 0, 0);
    struct Case {
        const char* name;
        CDPoint centre;
        double R;
        int count;
    };
    const Case cases[] = {
        {"concentric, R = a", {0, 0}, 10, 2},
        {"concentric, R = b", {0, 0}, 5, 2},
        {"concentric, between", {0, 0}, 7, 4},
        {"concentric, outside", {0, 0}, 12, 0},
        // Touching at (0, -5) (twice) and crossing at y = 11/3.
        {"on the b axis, touching at (0, -5)", {0, 2}, 7, 4},
        {"on the a axis, crossing", {8, 0}, 3, 2},
        {"general", {6, 3}, 4, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CDPoint pts[4];
        SolverCount count = 0;
        SolveCircleEllipse(CircleAsArc(CircleCurve(c.centre, c.R)), e, &count, pts);
        ASSERT_EQ(count, c.count);
        for (int i = 0; i < count; ++i) {
            EXPECT_NEAR(Residual(e, pts[i]), 0.0, 1e-6) << i;
            EXPECT_NEAR(PointDistance(pts[i], c.centre), c.R, 1e-6) << i;
        }
    }
    // Concentric between the semi-axes: four points symmetric about both axes.
    CDPoint pts[4];
    SolverCount count = 0;
    SolveCircleEllipse(CircleAsArc(CircleCurve({0, 0}, 7)), e, &count, pts);
    ASSERT_EQ(count, 4);
    EXPECT_DOUBLE_EQ(pts[0].x, -pts[2].x);
    EXPECT_DOUBLE_EQ(pts[0].y, -pts[1].y);
    EXPECT_GT(pts[0].x, 0);
    EXPECT_GT(pts[0].y, 0);
}

TEST(CircleEllipse, EqualSemiAxesOffTheAxesGiveTheCirclesCrossings) {
    // The quartic would divide by 1 - b^2/a^2 = 0 here.
    const SolverCurve e = EllipseCurve({0, 0}, 5, 5, 0.3);
    CDPoint pts[4];
    SolverCount count = 0;
    ASSERT_TRUE(IntersectCurves(CircleCurve({4, 3}, 5), e, &count, pts, 0));
    ASSERT_EQ(count, 2);
    for (int i = 0; i < 2; ++i) {
        EXPECT_TRUE(std::isfinite(pts[i].x) && std::isfinite(pts[i].y));
        EXPECT_NEAR(PointDistance(pts[i], {0, 0}), 5, 1e-9);
        EXPECT_NEAR(PointDistance(pts[i], {4, 3}), 5, 1e-9);
    }
    EXPECT_FALSE(IntersectCurves(CircleCurve({30, 30}, 5), e, &count, pts, 0));
}

TEST(CircleEllipse, BoundedKeepsOnlyPointsInsideBothSweeps) {
    // Circle about the origin of radius 7 against the ellipse 10 x 5: four points, one
    // per quadrant. The arc covers the upper half (flag 1 from (7, 0) to (-7, 0)), the
    // elliptic arc the right half (flag 0: from end (0, 5)... to start (0, -5)).
    const SolverCurve arc = ArcCurve({0, 0}, 7, {7, 0}, {-7, 0}, 1);
    const SolverCurve earc = EllipticArcCurve({0, 0}, {0, 5}, {0, -5}, 10, 5, 0, 0);
    CDPoint pts[4];
    SolverCount count = 0;
    ASSERT_TRUE(IntersectCurves(arc, earc, &count, pts, 1));
    ASSERT_EQ(count, 1);
    EXPECT_GT(pts[0].x, 0);
    EXPECT_GT(pts[0].y, 0);
    ASSERT_TRUE(IntersectCurves(arc, earc, &count, pts, 0));
    EXPECT_EQ(count, 4);
    // A point exactly at the arc's from point is inside.
    SolverCount two = 2;
    CDPoint at[4] = {{7, 0}, {0, -7}};
    KeepPointsOnArc(arc, &two, at);
    ASSERT_EQ(two, 1);
    ExpectPoint(at[0], 7, 0);
}

TEST(EllipseEllipse, DocumentedCases) {
    struct Case {
        const char* name;
        SolverCurve a, b;
        int bounded;
        int count;
    };
    const Case cases[] = {
        {"same ellipse, other ranges",
         EllipticArcCurve({1, 2}, OnEllipse({1, 2}, 9, 4, 0.4, 0.2),
                          OnEllipse({1, 2}, 9, 4, 0.4, 2), 9, 4, 0.4, 1),
         EllipseCurve({1, 2}, 9, 4, 0.4), 0, 0},
        {"crossed ellipses, four points", EllipseCurve({0, 0}, 10, 4, 0),
         EllipseCurve({0, 0}, 10, 4, kPi / 2), 0, 4},
        {"crossed, shifted", EllipseCurve({0, 0}, 10, 4, 0),
         EllipseCurve({1, 0.5}, 10, 4, kPi / 2 + 0.1), 0, 4},
        {"concentric, crossing", EllipseCurve({2, 3}, 10, 4, 0.2), EllipseCurve({2, 3}, 7, 6, 0.2),
         0, 4},
        {"apart", EllipseCurve({0, 0}, 10, 4, 0), EllipseCurve({40, 0}, 10, 4, 0), 0, 0},
        {"two crossings", EllipseCurve({0, 0}, 10, 4, 0), EllipseCurve({15, 0}, 8, 3, 0.3), 0, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CDPoint pts[4];
        SolverCount count = 9;
        IntersectCurves(c.a, c.b, &count, pts, c.bounded);
        ASSERT_EQ(count, c.count);
        for (int i = 0; i < count; ++i) {
            EXPECT_NEAR(Residual(c.a, pts[i]), 0.0, 1.01e-5) << i;
            EXPECT_NEAR(Residual(c.b, pts[i]), 0.0, 1.01e-5) << i;
            for (int j = 0; j < i; ++j) EXPECT_GT(PointDistance(pts[i], pts[j]), 1.0);
        }
    }
}

TEST(EllipseEllipse, TouchesAxisEndsAndRanges) {
    // A circle-like ellipse touching another from outside at (10, 0).
    CDPoint pts[4];
    SolverCount count = 0;
    ASSERT_TRUE(IntersectCurves(EllipseCurve({0, 0}, 10, 4, 0), EllipseCurve({13, 0}, 3, 3, 0),
                                &count, pts, 0));
    ASSERT_EQ(count, 1);
    ExpectPoint(pts[0], 10, 0, 1e-5);
    // An axis end of one lying on the other: (0, 4) is the first's b end and lies on
    // the second, which crosses there.
    const SolverCurve second = EllipseCurve({0, 8}, 6, 4, 0);
    ASSERT_TRUE(IntersectCurves(EllipseCurve({0, 0}, 10, 4, 0), second, &count, pts, 0));
    bool found = false;
    for (int i = 0; i < count; ++i) found = found || PointDistance(pts[i], {0, 4}) < 1e-6;
    EXPECT_TRUE(found);
    // Elliptic arcs limit the points in bounded mode by their direction flags: the
    // upper half of the first (flag 0: from end to start in increasing angle).
    const SolverCurve upper = EllipticArcCurve({0, 0}, {-10, 0}, {10, 0}, 10, 4, 0, 0);
    ASSERT_TRUE(IntersectCurves(upper, EllipseCurve({0, 0}, 10, 4, kPi / 2), &count, pts, 1));
    ASSERT_EQ(count, 2);
    EXPECT_GT(pts[0].y, 0);
    EXPECT_GT(pts[1].y, 0);
    // The carriers in unbounded mode, whatever the ranges.
    ASSERT_TRUE(IntersectCurves(upper, EllipseCurve({0, 0}, 10, 4, kPi / 2), &count, pts, 0));
    EXPECT_EQ(count, 4);
}

TEST(EllipseEllipse, AlgebraicPathNeverGivesNaN) {
    // Second centre on the first's local x axis with the same rotation: the quartic's
    // odd part vanishes and the abscissae are taken alone; with b > a some of them lie
    // beyond the first ellipse's x range.
    for (double h = 0.5; h < 40; h += 0.75) {
        for (double a2 : {3.0, 8.0, 15.0, 25.0}) {
            SCOPED_TRACE(std::to_string(h) + " " + std::to_string(a2));
            const SolverCurve e1 = EllipseAsEllipticArc(EllipseCurve({0, 0}, 10, 20, 0.3));
            const SolverCurve e2 = EllipseAsEllipticArc(EllipseCurve(
                FromLocalFrame({h, 0}, {0, 0}, std::sin(0.3), std::cos(0.3)), a2, 12, 0.3));
            CDPoint pts[4];
            SolverCount count = 0;
            SolveEllipsesAlgebraic(e1, e2, &count, pts, 0);
            for (int i = 0; i < count; ++i) {
                ASSERT_TRUE(std::isfinite(pts[i].x) && std::isfinite(pts[i].y));
                EXPECT_NEAR(Residual(e1, pts[i]), 0.0, 1e-4);
                EXPECT_NEAR(Residual(e2, pts[i]), 0.0, 1e-4);
            }
        }
    }
}

TEST(ArcChain, RowsAndRanges) {
    const CDPoint c(5, -3);
    const double a = 12, b = 5, th = 0.4;
    SolverCurve arcs[9];
    // A full ellipse: nine arcs, joined end to end, close to the ellipse.
    const CDPoint s = OnEllipse(c, a, b, th, 0.0);
    ASSERT_EQ(EllipticArcToArcs(c, s, s, th, a, b, 1.0, arcs), 9);
    for (int i = 0; i < 9; ++i) {
        SCOPED_TRACE(i);
        ExpectPoint(arcs[i].end, arcs[(i + 1) % 9].start.x, arcs[(i + 1) % 9].start.y, 1e-9);
        const CDPoint mid = Polar(arcs[i].centre, arcs[i].a,
                                  DirectionAngle(arcs[i].centre, arcs[i].start) +
                                      SweepAngle(arcs[i].centre, arcs[i].start, arcs[i].end) / 2);
        EXPECT_LT(std::fabs(Residual(EllipseCurve(c, a, b, th), mid)), 0.05);
    }
    // Within one row: one arc. Starting and ending in one row but running around: nine.
    const CDPoint p = OnEllipse(c, a, b, th, 1.2), q = OnEllipse(c, a, b, th, 1.3);
    EXPECT_EQ(EllipticArcToArcs(c, p, q, th, a, b, 1.0, arcs), 1);
    EXPECT_EQ(EllipticArcToArcs(c, q, p, th, a, b, 1.0, arcs), 9);
    // Orientation below 1 exchanges the ends.
    EXPECT_EQ(EllipticArcToArcs(c, q, p, th, a, b, 0.0, arcs), 1);
    // a < b: the same ellipse with the frame turned gives the same arcs.
    SolverCurve other[9];
    ASSERT_EQ(EllipticArcToArcs(c, s, s, th + kPi / 2, b, a, 1.0, other), 9);
    // A circle-like ellipse: one arc, a full circle when whole, a half when half.
    ASSERT_EQ(EllipticArcToArcs(c, c + CDPoint(4, 0), c + CDPoint(4, 0), 0, 4, 4 + 1e-7, 1.0, arcs),
              1);
    EXPECT_EQ(arcs[0].start, arcs[0].end);
    ASSERT_EQ(EllipticArcToArcs(c, c + CDPoint(4, 0), c + CDPoint(-4, 0), 0, 4, 4, 1.0, arcs), 1);
    ExpectPoint(arcs[0].end, c.x - 4, c.y, 1e-9);
}

TEST(ScanLine, ElementRules) {
    struct Case {
        const char* name;
        SolverCurve c;
        double y;
        int n;
        double x0, y0;
        int d0;
        double x1;
        int d1;
    };
    const CDPoint o(0, 0);
    const Case cases[] = {
        {"horizontal line", LineCurve({0, 1}, {5, 1}), 1, 0, 0, 0, 0, 0, 0},
        {"through a line's end", LineCurve({0, 0}, {4, 2}), 2, 1, 4, 2, -1, 0, 0},
        {"downward line", LineCurve({4, 2}, {0, 0}), 1, 1, 2, 1, 1, 0, 0},
        {"circle", CircleCurve(o, 5), 3, 2, -4, 3, 1, 4, -1},
        {"circle top", CircleCurve(o, 5), 5, 1, 0, 5, -2, 0, 0},
        {"circle bottom", CircleCurve(o, 5), -5, 1, 0, -5, 2, 0, 0},
        {"just beyond a circle", CircleCurve(o, 5), 5 + 5e-11, 2, 0, 5, 1, 0, -1},
        {"ellipse", EllipseCurve(o, 10, 5, 0), 0, 2, -10, 0, 1, 10, -1},
        {"arc, flag 1", ArcCurve(o, 5, {5, 0}, {-5, 0}, 1), 3, 2, -4, 3, 1, 4, -1},
        {"arc, flag 0", ArcCurve(o, 5, {5, 0}, {-5, 0}, 0), -3, 2, -4, -3, -1, 4, 1},
        {"arc, second only", ArcCurve(o, 5, {5, 0}, {0, 5}, 1), 3, 1, 4, 3, -1, 0, 0},
        // The crossing lies 2e-6 beyond the arc's end, within the 1e-5 end box.
        {"arc end box", ArcCurve(o, 5, {5, 0}, Polar(o, 5, std::asin(3.0 / 5) - 4e-7), 1), 3, 1, 4,
         3, -1, 0, 0},
        {"elliptic arc, flag 1", EllipticArcCurve(o, {10, 0}, {-10, 0}, 10, 5, 0, 1), 3, 2, -8, 3,
         1, 8, -1},
        {"elliptic arc, flag 0", EllipticArcCurve(o, {10, 0}, {-10, 0}, 10, 5, 0, 0), 3, 0, 0, 0, 0,
         0, 0},
        {"polyline", LineCurve({0, 0}, {1, 1}, 6), 0, 0, 0, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScanCrossing buf[4];
        const int n = CurveScanCrossings(c.c, c.y, buf);
        ASSERT_EQ(n, c.n);
        if (n >= 1) {
            EXPECT_NEAR(buf[0].x, c.x0, 1e-6);
            EXPECT_NEAR(buf[0].y, c.y0, 1e-12);
            EXPECT_EQ(buf[0].direction, c.d0);
        }
        if (n >= 2) {
            EXPECT_NEAR(buf[1].x, c.x1, 1e-6);
            EXPECT_EQ(buf[1].direction, c.d1);
        }
    }
}

TEST(ScanLine, GroupsMergeVerticesAndNeedTwoCrossings) {
    ScanCrossing out[16];
    // A triangle whose vertex (5, 0) the line passes through: the two sides meeting
    // there give one crossing, the third side another.
    const SolverCurve tri[3] = {LineCurve({0, -5}, {5, 0}), LineCurve({5, 0}, {0, 5}),
                                LineCurve({0, 5}, {0, -5})};
    ASSERT_EQ(GroupScanCrossings(2, 3, tri, 0, out), 2);
    EXPECT_DOUBLE_EQ(out[0].x, 0);
    EXPECT_DOUBLE_EQ(out[1].x, 5);
    EXPECT_EQ(out[0].index, 2);
    EXPECT_EQ(-out[0].direction, out[1].direction);
    // A V touching the line at its vertex gives nothing there.
    const SolverCurve vee[3] = {LineCurve({0, 5}, {5, 0}), LineCurve({5, 0}, {10, 5}),
                                LineCurve({10, 5}, {0, 5})};
    EXPECT_EQ(GroupScanCrossings(0, 3, vee, 0, out), 0);
    // A group of one element with one crossing means nothing.
    const SolverCurve one[1] = {LineCurve({0, -1}, {0, 1})};
    EXPECT_EQ(GroupScanCrossings(0, 1, one, 0, out), 0);
    // A circle alone gives its two.
    const SolverCurve circle[1] = {CircleCurve({0, 0}, 2)};
    EXPECT_EQ(GroupScanCrossings(0, 1, circle, 0, out), 2);
    // Appending keeps the records sorted by x.
    ScanCrossing all[8] = {};
    int total = AppendCrossingsSorted(0, all, 2, out);
    ScanCrossing more[2] = {{-5, 0, 1, 1}, {0.5, 0, 1, -1}};
    total = AppendCrossingsSorted(total, all, 2, more);
    ASSERT_EQ(total, 4);
    for (int i = 1; i < total; ++i) EXPECT_LE(all[i - 1].x, all[i].x);
}

TEST(ScanLine, CrossingArrayDropsTouchesAndSortsAfterEqualX) {
    CScanCrossings arr;
    const ScanCrossing a[3] = {{2, 0, 0, 1}, {1, 0, 0, -2}, {1, 0, 0, -1}};
    arr.InsertSorted(7, 3, a);
    const ScanCrossing b[1] = {{1, 0, 0, 1}};
    arr.InsertSorted(8, 1, b);
    ASSERT_EQ(arr.GetCount(), 3);
    EXPECT_EQ(arr.GetAt(0).index, 7);
    EXPECT_EQ(arr.GetAt(1).index, 8);
    EXPECT_EQ(arr.GetAt(2).x, 2);
}

}  // namespace
