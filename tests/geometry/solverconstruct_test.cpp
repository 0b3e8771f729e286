// Construction basics, solver geometry routines, foot and tangent points, and the
// tangent constructions: the documented examples and their degenerate inputs, plus a
// randomised check that every constructed circle touches its objects.
#include "geometry/solverconstruct.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>

#include "geometry/ellipse.h"
#include "geometry/geometry.h"

namespace {

// Each failure message prints the other coordinate, so one failing axis still shows the whole
// point. The tolerance applies per axis, not to the distance.
void ExpectPoint(const CDPoint& got, double x, double y, double tol = 1e-9) {
    EXPECT_NEAR(got.x, x, tol) << "y=" << got.y;
    EXPECT_NEAR(got.y, y, tol) << "x=" << got.x;
}

// Distance from a point to the carrier of a tangent object.
double DistanceTo(const SolverCurve& e, const CDPoint& p) {
    // Ellipses reach the foot search below; lines and circles return earlier through closed
    // formulas, so those two branches do not depend on FootPointNear.
    CDPoint f;
    double d = 0.0;
    if (e.IsLine()) return PointLineDistance(e.start, e.end, p, nullptr);
    // The absolute value makes points inside the circle count as well: with radius 5, points 3 and
    // 7 from the centre both give 2.
    if (e.IsCircular()) return std::fabs(PointDistance(p, e.centre) - e.a);
    FootPointNear(e, p, p, &f, &d);
    return PointDistance(p, f);
}

// The point at ellipse parameter t: scaled along the local axes, then turned by the curve's angle
// and moved to its centre. For a true ellipse t is not the polar angle. Touches sends circles
// through here too, so a circle needs its radius in both a and b.
CDPoint OnCurve(const SolverCurve& e, double t) {
    const double x = e.a * std::cos(t), y = e.b * std::sin(t);
    return {e.centre.x + x * std::cos(e.angle) - y * std::sin(e.angle),
            e.centre.y + x * std::sin(e.angle) + y * std::cos(e.angle)};
}

// The circle (c, r) touches the object: the distance from c to the object has a
// stationary value r (a normal from c of length r), from outside or inside.
bool Touches(const SolverCurve& e, const CDPoint& c, double r, double tol) {
    // A line has one stationary distance, the perpendicular one, so no search is needed.
    if (e.IsLine()) return std::fabs(PointLineDistance(e.start, e.end, c, nullptr) - r) < tol;
    // Samples lie 0.18 degree apart. Two extrema closer together than that could fall into one
    // bracket and be missed.
    const int n = 2000;
    auto g = [&](double t) { return PointDistance(OnCurve(e, t), c); };
    const double h = 2 * kPi / n;
    for (int i = 0; i < n; ++i) {
        // The index runs from -1 to n at the ends. That is harmless because the curve is periodic
        // in t.
        const double g0 = g((i - 1) * h), g1 = g(i * h), g2 = g((i + 1) * h);
        // The comparisons include equality so that an extremum lying midway between two samples is
        // still noticed. For a circle seen from its own centre nearly every sample qualifies.
        const bool isMin = g1 <= g0 && g1 <= g2, isMax = g1 >= g0 && g1 >= g2;
        if (!isMin && !isMax) continue;
        double lo = (i - 1) * h, hi = (i + 1) * h;
        // Ternary search: each pass keeps two thirds of the bracket, so 80 passes shrink it by
        // about 1e-14, down to rounding level.
        for (int k = 0; k < 80; ++k) {
            const double m1 = lo + (hi - lo) / 3, m2 = hi - (hi - lo) / 3;
            // Comparing with isMin serves both cases: for a minimum the side with the smaller
            // value is kept, for a maximum the side with the larger one.
            if ((g(m1) < g(m2)) == isMin)
                hi = m2;
            else
                lo = m1;
        }
        // One matching extremum is enough. An ellipse can have up to four normals from a point, so
        // a mismatch here moves on to the next extremum instead of failing.
        if (std::fabs(g((lo + hi) / 2) - r) < tol) return true;
    }
    return false;
}

TEST(ConstructionBasics, SnapToAngleStep) {
    struct Case {
        CDPoint p;
        double step;
        double wantDeg;
    };
    // The wanted angle is the direction rounded to the nearest multiple of the step: (2, 1) points
    // at 26.57 degrees, 0.59 steps of 45, hence 45; (-3, 0.1) points at 178.1 degrees, 5.94 steps
    // of 30, hence 180.
    const Case cases[] = {
        {{2, 1}, 45, 45},
        {{std::cos(10 * kDegToRad), std::sin(10 * kDegToRad)}, 45, 0},
        {{std::cos(-30 * kDegToRad), std::sin(-30 * kDegToRad)}, 45, -45},
        // Halves go away from zero.
        {{1, 1}, 90, 90},
        {{1, -1}, 90, -90},
        {{-3, 0.1}, 30, 180},
    };
    const CDPoint base(10, -4);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.wantDeg);
        // A base away from the origin and a length other than 1 show that the angle is measured
        // from the base and that the distance to it survives the snap.
        CDPoint p = base + c.p * 3.0;
        SnapToAngleStep(base, &p, c.step);
        EXPECT_NEAR(PointDistance(base, p), 3.0 * std::hypot(c.p.x, c.p.y), 1e-12);
        const double a = c.wantDeg * kDegToRad;
        ExpectPoint(p - base, 3.0 * std::hypot(c.p.x, c.p.y) * std::cos(a),
                    3.0 * std::hypot(c.p.x, c.p.y) * std::sin(a), 1e-9);
    }
    // A point equal to the base has no direction to snap, so it is expected to stay put.
    CDPoint same = base;
    SnapToAngleStep(base, &same, 45);
    EXPECT_EQ(same, base);
    // A stored step of 0 or less must not divide by zero: the point stays.
    for (double step : {0.0, -15.0}) {
        CDPoint p(3, 1);
        SnapToAngleStep(base, &p, step);
        EXPECT_EQ(p, CDPoint(3, 1));
    }
}

TEST(ConstructionBasics, CirclesThroughPointsAndCandidates) {
    CDPoint c;
    double r = 0;
    // Two equal points, and then three collinear ones, define no circle, and the result is 0.
    EXPECT_EQ(CircleThrough3Points({0, 0}, {0, 0}, {1, 2}, &c, &r), 0);
    EXPECT_EQ(CircleThrough3Points({0, 0}, {1, 1}, {2, 2}, &c, &r), 0);
    // A right angle at the origin puts the centre at the middle of the hypotenuse, (2, 1.5), with
    // half of its length 5 as radius.
    ASSERT_EQ(CircleThrough3Points({0, 0}, {4, 0}, {0, 3}, &c, &r), 1);
    ExpectPoint(c, 2, 1.5);
    EXPECT_DOUBLE_EQ(r, 2.5);

    // The chord is exactly the diameter, so the single centre is its midpoint. With 4.9 the
    // diameter of 9.8 cannot span 10.
    ASSERT_EQ(CenterOfRadiusThrough2Points(5, {0, 0}, {10, 0}, &c), 1);
    ExpectPoint(c, 5, 0);
    EXPECT_EQ(CenterOfRadiusThrough2Points(4.9, {0, 0}, {10, 0}, &c), 0);
    // The radius would be ample here, but points 5e-7 apart count as coincident and give no chord
    // direction.
    EXPECT_EQ(CenterOfRadiusThrough2Points(4.9, {0, 0}, {5e-7, 0}, &c), 0);
    // Half the chord is 3, so the centre stands sqrt(25 - 9) = 4 off it. Swapping the two points
    // selects the centre on the other side.
    ASSERT_EQ(CenterOfRadiusThrough2Points(5, {0, 0}, {6, 0}, &c), 1);
    ExpectPoint(c, 3, 4);  // turning p1->p2 by +90 degrees
    ASSERT_EQ(CenterOfRadiusThrough2Points(5, {6, 0}, {0, 0}, &c), 1);
    ExpectPoint(c, 3, -4);

    const CDPoint cand[3] = {{1, 0}, {-1, 0}, {0, 0.5}};
    CDPoint chosen;
    // The first two candidates are both at distance 1, and the earlier one wins the tie. The index
    // is zero-based, so 0 is a hit here, unlike in the matching functions below.
    EXPECT_EQ(NearestCandidateIndex({0, 0}, 2, cand, &chosen), 0);
    EXPECT_EQ(NearestCandidateIndex({0, 0}, 3, cand, &chosen), 2);
    EXPECT_EQ(chosen, cand[2]);

    // The points are about 1.27e-5 apart yet count as equal, because the 1e-5 limit applies to
    // each coordinate separately. The limit itself is already outside.
    EXPECT_EQ(PointsNearlyEqual({0, 0}, {0.9e-5, 0.9e-5}), 1);
    EXPECT_EQ(PointsNearlyEqual({0, 0}, {1e-5, 0}), 0);
    const CDPoint ends[2] = {{0, 0}, {5, 5}};
    // Matches are numbered from 1 and 0 means none. A deviation equal to the tolerance does not
    // match.
    EXPECT_EQ(MatchEndPoint({1e-3, 0}, ends, 1e-3), 0);
    EXPECT_EQ(MatchEndPoint({5, 5.0005}, ends, 1e-3), 2);
    EXPECT_EQ(FindMatchingPoint({5, 5}, 2, ends, 1e-6), 2);
}

TEST(SolverRoutines, DocumentedEdges) {
    CDPoint v;
    RotateVector(&v, 1, 0, kPi / 2);
    EXPECT_EQ(v, CDPoint(0, 1));
    CDPoint c;
    ASSERT_EQ(CentreFromChordRadius({0, 0}, {2, 0}, 1, &c), 1);
    ExpectPoint(c, 1, 0);
    // The radius falls 2e-6 short of half the chord, which is already too much for the rounding
    // allowance.
    EXPECT_EQ(CentreFromChordRadius({0, 0}, {2, 0}, 1 - 2e-6, &c), 0);
    // The outputs are filled with marker values first, to show that a failed call on collinear
    // points leaves both of them alone.
    double r = -1;
    c = CDPoint(7, 7);
    EXPECT_EQ(CircumCentre({0, 0}, {1, 1}, {3, 3}, &r, &c), 0);
    EXPECT_EQ(c, CDPoint(7, 7));
    EXPECT_EQ(r, -1);

    double roots[4];
    int n = 0;
    // x^2 + 2x + 1 has a double root, reported once as -1.
    SolveMonicQuadratic(roots, 2, 1, &n);
    ASSERT_EQ(n, 1);
    EXPECT_EQ(roots[0], -1);
    n = 0;
    // The discriminant is -1.6e-6, slightly below zero. It is treated as zero, so one root at 0
    // comes back rather than none.
    SolveMonicQuadratic(roots, 0, 4e-7, &n);
    ASSERT_EQ(n, 1);
    EXPECT_EQ(roots[0], 0);

    // The centre of an ellipse a = 10, b = 5 with the reference at local (0, 7).
    const SolverCurve e = EllipseAsEllipticArc(EllipseCurve({1, 1}, 10, 5, 0));
    CDPoint foot;
    // From the centre both ends of the minor axis are equally near, (1, 6) and (1, -4). The
    // reference point at (1, 8) decides for the upper one.
    EXPECT_NEAR(EllipseFootPoint(e, {1, 1}, {1, 8}, &foot, 0), 5, 1e-12);
    ExpectPoint(foot, 1, 6);
    // A point on the ellipse within 1e-5 is its own foot (mode 1: its reflection).
    const CDPoint on(11, 1 + 1e-7);
    EXPECT_EQ(EllipseFootPoint(e, on, on, &foot, 0), 0);
    EXPECT_EQ(foot, on);
    EXPECT_EQ(EllipseFootPoint(e, on, on, &foot, 1), 0);
    // The reflection goes through the ellipse's centre (1, 1): 2 * 1 - 11 = -9, and the tiny y
    // offset changes sign.
    ExpectPoint(foot, -9, 1 - 1e-7);

    // An arc sweeping 0.001 degree is closed only on request.
    const double t = 0.001 * kDegToRad;
    const SolverCurve tiny = ArcCurve({0, 0}, 5, {5, 0}, {5 * std::cos(t), 5 * std::sin(t)}, 1);
    double a0, a1;
    // The last argument asks for near-coincident ends to be read as a full turn; the return value
    // tells whether that happened. With 0 the real sweep of about 1.75e-5 radians is kept.
    EXPECT_EQ(ArcEndAngles(tiny, &a0, &a1, 1), 1);
    EXPECT_NEAR(a1 - a0, 2 * kPi, 1e-12);
    EXPECT_EQ(ArcEndAngles(tiny, &a0, &a1, 0), 0);
    EXPECT_NEAR(a1 - a0, t, 1e-12);

    // A gap a hair below zero stays as it is.
    const SolverCurve arc = ArcCurve({0, 0}, 5, {5, 0}, {0, 5}, 1);
    const CDPoint p = {5 * std::cos(1.0), 5 * std::sin(1.0)};
    // With flag 1 the gap runs from the point's parameter, 1.0, to the given one; with flag 0 it
    // runs the other way. A gap of -0.5 is wrapped to 2 pi - 0.5, whereas -5e-7 is taken as
    // rounding noise and not turned into almost a full circle.
    EXPECT_NEAR(ParameterGap(arc, 1, 1.0 - 5e-7, &p), -5e-7, 1e-12);
    EXPECT_NEAR(ParameterGap(arc, 1, 0.5, &p), 2 * kPi - 0.5, 1e-12);
    EXPECT_NEAR(ParameterGap(arc, 0, 0.5, &p), 0.5, 1e-12);
    // The parameter on a line is the projected fraction of its length, 2.5 / 10. The offset of 3
    // to the side has no influence.
    EXPECT_NEAR(ParameterAt(LineCurve({0, 0}, {10, 0}), {2.5, 3}), 0.25, 1e-15);

    EXPECT_EQ(RadToDegRound3(-kPi / 6), -30.0);
    // 0.1 radian is 5.7295779... degrees, which becomes 5.729578 at six decimals. Rounding is what
    // allows the exact comparisons here.
    EXPECT_EQ(RadToDegRound6(0.1), 5.729578);
    EXPECT_EQ(RadToDegRound4(kPi), 180.0);

    CDPoint pts[1] = {{1, 0}};
    // The axis is passed as sine first, then cosine. At 45 degrees it is the line y = x, which
    // swaps the coordinates.
    ReflectPointsAboutAxis(1, pts, {0, 0}, std::sin(kPi / 4), std::cos(kPi / 4));
    ExpectPoint(pts[0], 0, 1, 1e-12);
    CDPoint hz[1] = {{3, 1}};
    ReflectPointsTwoPointAxis(1, hz, {0, 2}, {5, 2});
    ExpectPoint(hz[0], 3, 3);
    CDPoint tangent;
    ASSERT_EQ(EllipseTangentAt({10, 0}, {0, 0}, 10, 5, 0, &tangent), 1);
    ExpectPoint(tangent, 0, 1, 1e-12);
    // A point to the left of the direction gives -1 and one to the right +1, the opposite of the
    // usual cross product sign.
    EXPECT_EQ(SideOfDirection({0, 1}, {0, 0}, {1, 0}), -1);
    EXPECT_EQ(SideOfDirection({0, -1}, {0, 0}, {1, 0}), 1);
}

TEST(FootAndTangentPoints, DocumentedCases) {
    const std::vector<CDPoint> ct = CenterTangentPointsCircle({10, 0}, 5, {0, 0});
    // The line from (10, 0) through the centre meets the circle twice, and the nearer point comes
    // first. A point 5e-7 from the centre has no usable direction, so the list is empty.
    ASSERT_EQ(ct.size(), 2u);
    ExpectPoint(ct[0], 5, 0);
    ExpectPoint(ct[1], -5, 0);
    EXPECT_TRUE(CenterTangentPointsCircle({0, 5e-7}, 5, {0, 0}).empty());

    const CDPoint seg[3] = {{0, 0}, {10, 0}, {10, 10}};
    // The last argument counts segments, not points, so the array must hold one point more.
    const std::vector<CDPoint> feet = FootPointsOnSegments({15, 3}, seg, 2);
    ASSERT_EQ(feet.size(), 2u);
    ExpectPoint(feet[0], 15, 0);  // on the first segment's extension
    ExpectPoint(feet[1], 10, 3);

    // A point on the circle itself yields no touch points from this function, while the ellipse
    // version further down returns a second point of the tangent.
    EXPECT_TRUE(TangentPointsCircleFromPoint({5, 0}, 5, {0, 0}).empty());
    const std::vector<CDPoint> tp = TangentPointsCircleFromPoint({10, 0}, 5, {0, 0});
    ASSERT_EQ(tp.size(), 2u);
    // The touch points lie at x = r^2 / d = 25 / 10. Both share this x, so the test does not
    // depend on their order.
    EXPECT_NEAR(tp[0].x, 2.5, 1e-12);
    EXPECT_NEAR(tp[1].x, 2.5, 1e-12);

    // From a point on the ellipse: a second point of its tangent there.
    const SolverCurve e = EllipseCurve({0, 0}, 10, 5, 0);
    const CDPoint on(6, 4);
    std::vector<CDPoint> te = TangentPointsEllipseFromPoint(on, on, e);
    ASSERT_EQ(te.size(), 1u);
    // The tangent at (6, 4) is 6x / 100 + 4y / 25 = 1. At x = 16 that leaves 0.16 y = 0.04, so y =
    // 0.25.
    ExpectPoint(te[0], 16, 0.25 * (100 - 16 * 6) / 4, 1e-9);
    te = TangentPointsEllipseFromPoint({0, 5}, {0, 5}, e);
    ASSERT_EQ(te.size(), 1u);
    ExpectPoint(te[0], 10, 5);
    // From outside: a touch point whose tangent passes through the point.
    te = TangentPointsEllipseFromPoint({20, 10}, {3, 6}, e);
    // Two tangents exist from an outside point, but one is returned; the second argument, near (3,
    // 6), is the pick.
    ASSERT_EQ(te.size(), 1u);
    CDPoint dir;
    EllipseTangentAt(te[0], {0, 0}, 10, 5, 0, &dir);
    const CDPoint w = CDPoint(20, 10) - te[0];
    // The cross product divided by the length of w vanishes when tangent and connecting line are
    // parallel, whichever way they point.
    EXPECT_NEAR((dir.x * w.y - dir.y * w.x) / std::hypot(w.x, w.y), 0.0, 1e-5);
    EXPECT_TRUE(TangentPointsEllipseFromPoint({0, 0}, {3, 6}, e).empty());

    // A circle with the source at its centre: the hint's direction, or (cx + r, cy).
    const SolverCurve circle = CircleCurve({1, 1}, 5);
    CDPoint f;
    double d;
    FootPointNear(circle, {1, 1}, {1, 3}, &f, &d);
    ExpectPoint(f, 1, 6);
    FootPointNear(circle, {1, 1}, {1, 1}, &f, &d);
    ExpectPoint(f, 6, 1);
    EXPECT_EQ(NearerFootPoint(LineCurve({0, 0}, {10, 0}), {3, 4}, {3, 4}, &f, &d), 1);
    ExpectPoint(f, 3, 0);
    EXPECT_EQ(d, 4);
}

TEST(RadiusTangentPoint, DocumentedCases) {
    const SolverCurve circle = CircleCurve({0, 0}, 10);
    CDPoint c;
    // The through point lies on the circle, so the touch point is fixed and the centre sits on the
    // outward normal at 10 + 5 = 15.
    ASSERT_EQ(RadiusTangentPointCircle(5, {10, 0}, {10, 0}, {10, 0}, circle, &c), 1);
    ExpectPoint(c, 15, 0);
    ASSERT_EQ(RadiusTangentPointCircle(3, {10, 0}, {14, 3}, {10, 0}, circle, &c), 1);
    // The expected values are rounded to four decimals, hence the loose tolerance. The two
    // distances below are the strict check: 10 + 3 from the origin and 3 from the through point.
    ExpectPoint(c, 12.9989, 0.1720, 1e-3);
    EXPECT_NEAR(PointDistance(c, {0, 0}), 13, 1e-5);
    EXPECT_NEAR(PointDistance(c, {14, 3}), 3, 1e-5);

    const SolverCurve line = LineCurve({0, 0}, {10, 0});
    struct LineCase {
        CDPoint q;
        CDPoint want;
    };
    // The through point (5, 0) is on the line, so the circle touches there and the pick chooses
    // the side. A pick on the line itself falls back to +y here and to +x for the vertical line
    // below, so the fallback is not tied to the left of the line's direction.
    for (const LineCase& lc :
         {LineCase{{7, 3}, {5, 2}}, LineCase{{7, -3}, {5, -2}}, LineCase{{7, 0}, {5, 2}}}) {
        SCOPED_TRACE(lc.q.y);
        ASSERT_EQ(RadiusTangentPointLine(2, lc.q, {5, 0}, {lc.q.x, 0}, line, &c), 1);
        ExpectPoint(c, lc.want.x, lc.want.y);
    }
    ASSERT_EQ(RadiusTangentPointLine(2, {0, 7}, {0, 5}, {0, 7}, LineCurve({0, 0}, {0, 10}), &c), 1);
    ExpectPoint(c, 2, 5);
    // N and P exactly 2R apart: the midpoint at once.
    ASSERT_EQ(RadiusTangentPointLine(2, {3, 0}, {3, 4}, {3, 0}, line, &c), 1);
    ExpectPoint(c, 3, 2);
    // Off the line: a circle through P touching the line.
    ASSERT_EQ(RadiusTangentPointLine(3, {4, 0}, {5, 2}, {4, 0}, line, &c), 1);
    // The centre must be 3 from both the line and (5, 2), which puts it at x = 5 +/- sqrt(8), y =
    // 3. Either solution passes.
    EXPECT_NEAR(std::fabs(c.y), 3, 1e-5);
    EXPECT_NEAR(PointDistance(c, {5, 2}), 3, 1e-5);

    // An ellipse picked at the through point: the circle outside it, normal there.
    const SolverCurve e = EllipseCurve({0, 0}, 10, 5, 0);
    ASSERT_EQ(RadiusTangentPointEllipse(2, {10, 0}, {10, 0}, {10, 0}, e, &c), 1);
    ExpectPoint(c, 12, 0, 1e-9);
    ASSERT_EQ(RadiusTangentPointEllipse(2, {6, 4}, {9, 6}, {6, 4}, e, &c), 1);
    EXPECT_NEAR(DistanceTo(e, c), 2, 1e-5);
    EXPECT_NEAR(PointDistance(c, {9, 6}), 2, 1e-5);
}

TEST(RadiusTwoTangents, DocumentedCases) {
    CDPoint c;
    const SolverCurve lx = LineCurve({-10, 0}, {10, 0}), ly = LineCurve({0, -10}, {0, 10});
    // Four circles of radius 1 touch both axes; the picks select the quadrant. Moving the second
    // pick to negative y moves the centre there too.
    ASSERT_EQ(RadiusTwoTangents(1, {5, 0}, {0, 5}, lx, ly, &c), 1);
    ExpectPoint(c, 1, 1);
    ASSERT_EQ(RadiusTwoTangents(1, {5, 0}, {0, -5}, lx, ly, &c), 1);
    ExpectPoint(c, 1, -1);
    EXPECT_EQ(RadiusTwoTangents(1, {5, 0}, {5, 3}, lx, LineCurve({0, 3}, {9, 3}), &c), 0);

    ASSERT_EQ(RadiusTwoTangents(4, {9, 4.36}, {18, 4}, CircleCurve({0, 0}, 10),
                                CircleCurve({25, 0}, 8), &c),
              1);
    // The centre is 14 from the first circle's centre and 12 from the second's: x = (196 - 144 +
    // 625) / 50 = 13.54. The sign of y is left open.
    EXPECT_NEAR(c.x, 13.54, 1e-9);
    EXPECT_NEAR(PointDistance(c, {0, 0}), 14, 1e-9);
    EXPECT_NEAR(PointDistance(c, {25, 0}), 12, 1e-9);

    // A line touching a circle: distance R from the line on the circle's side, 2 sqrt(rR)
    // along it towards the circle's pick.
    ASSERT_EQ(RadiusTwoTangents(2, {-4, 0}, {3, 4}, LineCurve({-20, 0}, {20, 0}),
                                CircleCurve({0, 8}, 8), &c),
              1);
    // 2 * sqrt(8 * 2) = 8 along the line, and the distance from (0, 8) to (8, 2) is 10 = 8 + 2.
    ExpectPoint(c, 8, 2, 1e-9);
    // The line's pick on the circle: no side to choose.
    EXPECT_EQ(RadiusTangentLineCircle(LineCurve({-20, -2}, {20, -2}), CircleCurve({0, 8}, 8),
                                      {8, 8}, {3, 4}, 2, &c),
              0);
    // A line and a circle apart.
    ASSERT_EQ(RadiusTwoTangents(3, {5, 0}, {10, 4}, LineCurve({-20, 0}, {20, 0}),
                                CircleCurve({10, 9}, 5), &c),
              1);
    EXPECT_NEAR(std::fabs(c.y), 3, 1e-9);
    EXPECT_NEAR(PointDistance(c, {10, 9}), 8, 1e-9);

    // An ellipse: the iteration.
    const SolverCurve e = EllipseCurve({0, 0}, 10, 5, 0);
    ASSERT_EQ(RadiusTwoTangents(2, {8, 3}, {12, 0}, e, LineCurve({12, -20}, {12, 20}), &c), 1);
    EXPECT_NEAR(DistanceTo(e, c), 2, 1e-5);
    // The ellipse ends at x = 10, so the circle may lie on either side of the line, with its
    // centre at x = 10 or x = 14.
    EXPECT_NEAR(std::fabs(c.x - 12), 2, 1e-5);
}

TEST(TwoPointsTangent, DocumentedCases) {
    CDPoint c;
    double r = 0;
    ASSERT_EQ(TwoPointsTangentCircle({20, 0}, {20, 10}, {10, 0}, CircleCurve({0, 0}, 10), &c, &r),
              1);
    // The centre lies on the bisector y = 5, and sqrt(15.7735^2 + 25) = 16.547 equals 10 + r.
    ExpectPoint(c, 15.7735, 5.0, 2e-4);
    EXPECT_NEAR(r, 6.5470, 2e-4);
    const SolverCurve line = LineCurve({0, 0}, {10, 0});
    ASSERT_EQ(TwoPointsTangentLine({2, 0}, {4, 4}, {5, 0}, line, &c, &r), 1);
    // A point on the line must be the touch point, so the centre is (2, y) with y^2 = 4 + (4 -
    // y)^2, giving y = 2.5.
    ExpectPoint(c, 2, 2.5);
    EXPECT_DOUBLE_EQ(r, 2.5);
    // B on the line instead: B is the touch point.
    ASSERT_EQ(TwoPointsTangentLine({4, 4}, {2, 0}, {5, 0}, line, &c, &r), 1);
    ExpectPoint(c, 2, 2.5);
    // A circle cannot touch a line and also meet it in two different points.
    EXPECT_EQ(TwoPointsTangentLine({2, 0}, {8, 0}, {5, 0}, line, &c, &r), 0);
    // Here the pick is in line with both points, a trio through which no circle runs; the result
    // is 0.
    EXPECT_EQ(TwoPointsTangentLine({1, 1}, {2, 2}, {3, 3}, LineCurve({0, -5}, {10, -5}), &c, &r),
              0);
    // The ellipse variant through two outside points.
    const SolverCurve e = EllipseCurve({0, 0}, 10, 5, 0);
    ASSERT_EQ(TwoPointsTangentEllipse({14, -3}, {14, 6}, {10, 0}, e, &c, &r), 1);
    EXPECT_NEAR(PointDistance(c, {14, -3}), r, 1e-9);
    EXPECT_NEAR(PointDistance(c, {14, 6}), r, 1e-9);
    EXPECT_NEAR(DistanceTo(e, c), r, 1e-3);
}

TEST(TwoTangentConstructions, DocumentedCases) {
    CDPoint c;
    double r = 0;
    const SolverCurve k1 = CircleCurve({0, 0}, 10), k2 = CircleCurve({30, 0}, 10);
    EXPECT_EQ(TwoTangentsPoint({0, 0}, {1, 1}, {2, 2}, k1, k2, &c, &r), 0);
    ASSERT_EQ(TwoTangentsPoint({7, 7.14}, {23, 7.14}, {15, 20}, k1, k2, &c, &r), 1);
    // By symmetry x = 15, and r = 20 - y. From 225 + y^2 = (30 - y)^2 follows y = 11.25 and r =
    // 8.75.
    ExpectPoint(c, 15, 11.25, 1e-6);
    EXPECT_NEAR(r, 8.75, 1e-6);

    ASSERT_EQ(ThreeTangents({3, 0}, {17, 0}, {10, 14.320508}, CircleCurve({0, 0}, 3),
                            CircleCurve({20, 0}, 3), CircleCurve({10, 17.320508}, 3), &c, &r),
              1);
    // The centres form an equilateral triangle of side 20, so the middle is 20 / sqrt(3) = 11.547
    // from each of them; subtracting the radius 3 leaves 8.547.
    ExpectPoint(c, 10, 5.773503, 1e-6);
    EXPECT_NEAR(r, 8.5470054, 1e-6);

    CDPoint pts[2];
    ASSERT_EQ(LinesTangentToTwo({0, 5.5}, {20, 4.5}, CircleCurve({0, 0}, 5),
                                CircleCurve({20, 0}, 5), pts),
              2);
    ExpectPoint(pts[0], 0, 5, 1e-6);
    ExpectPoint(pts[1], 20, 5, 1e-6);
    ASSERT_EQ(
        LinesTangentToTwo({5, 0}, {5, 0}, CircleCurve({0, 0}, 5), CircleCurve({10, 0}, 5), pts), 2);
    // The circles touch at (5, 0), where both touch points coincide. The second point is therefore
    // moved along the common tangent x = 5 so that the pair still defines a line.
    ExpectPoint(pts[0], 5, 0, 1e-6);
    ExpectPoint(pts[1], 5, 5, 1e-6);

    CDPoint t;
    EXPECT_EQ(TangentPointFromPoint({3, 0}, {3, 0}, LineCurve({0, 0}, {10, 0}), &t), 0);
    // For a point on the circle the result is not the touch point but a second point on the
    // tangent there.
    ASSERT_EQ(TangentPointFromPoint({5, 0}, {5, 0}, CircleCurve({0, 0}, 5), &t), 1);
    ExpectPoint(t, 5, 5);
    EXPECT_EQ(TangentPointFromPoint({0, 0}, {5, 0}, CircleCurve({0, 0}, 5), &t), 0);
    ASSERT_EQ(TangentTouchPointNear({10, 0}, {3, 4.5}, CircleCurve({0, 0}, 5), &t), 1);
    ExpectPoint(t, 2.5, std::sqrt(25 - 6.25), 1e-6);

    // The result -1 means that the two circles do not touch, as opposed to 0 further down, where
    // they touch but no circle exists. The radius comes before the centre in this argument list.
    EXPECT_EQ(TouchingCirclesPointCircle({5, 0}, k1, k2, &r, &c), -1);
    // Circles touching at (5, 0): the circle through P touching both there.
    const SolverCurve t1 = CircleCurve({0, 0}, 5), t2 = CircleCurve({10, 0}, 5);
    ASSERT_EQ(TouchingCirclesPointCircle({8, 6}, t1, t2, &r, &c), 1);
    // The centre lies on the x axis with (8 - x)^2 + 36 = (x - 5)^2, so x = 12.5.
    ExpectPoint(c, 12.5, 0);
    EXPECT_DOUBLE_EQ(r, 7.5);
    // (5, 7) lies on the common tangent x = 5, where the circle would degenerate into that line.
    EXPECT_EQ(TouchingCirclesPointCircle({5, 7}, t1, t2, &r, &c), 0);
    ASSERT_EQ(
        TouchingCirclesPointCircle({4, 3}, CircleCurve({0, 0}, 10), CircleCurve({4, 0}, 6), &r, &c),
        1);
    // The smaller circle touches the larger from inside at (10, 0). The solution has centre (6.25,
    // 0) and radius 3.75, inside both.
    EXPECT_NEAR(PointDistance(c, {4, 3}), r, 1e-12);
    EXPECT_NEAR(PointDistance(c, {0, 0}), 10 - r, 1e-12);
    EXPECT_EQ(TwoPointsTangentGeneral({2, 0}, {8, 0}, {5, 5}, LineCurve({0, 0}, {10, 0}), &c, &r),
              0);
}

// Random objects and picks: whenever a construction reports a circle, it touches its
// objects and passes through its points.
TEST(TangentConstructions, ResultsTouchTheirObjects) {
    // The seed fixes the engine's output, but std::uniform_real_distribution and the evaluation
    // order of function arguments may differ between toolchains, so the checks must hold for
    // whatever objects come up.
    std::mt19937 rng(20261214u);
    auto uni = [&](double lo, double hi) {
        return std::uniform_real_distribution<double>(lo, hi)(rng);
    };
    auto object = [&](int which) {
        const CDPoint c(uni(-20, 20), uni(-20, 20));
        switch (which % 3) {
            case 0:
                return LineCurve({uni(-40, 40), uni(-40, 40)}, {uni(-40, 40), uni(-40, 40)});
            case 1:
                return CircleCurve(c, uni(3, 15));
            default:
                return EllipseCurve(c, uni(8, 15), uni(3, 7), uni(0, 6.28));
        }
    };
    int found[4] = {0, 0, 0, 0};
    for (int trial = 0; trial < 240; ++trial) {
        SCOPED_TRACE("trial " + std::to_string(trial));
        // The two indices advance at different rates, so nine consecutive trials starting at a
        // multiple of nine cover all nine ordered pairs of line, circle and ellipse.
        const SolverCurve e = object(trial), e2 = object(trial / 3 + 1);
        const CDPoint q = CurveNearestPoint(e, {uni(-20, 20), uni(-20, 20)});
        const CDPoint q2 = CurveNearestPoint(e2, {uni(-20, 20), uni(-20, 20)});
        const CDPoint p(uni(-30, 30), uni(-30, 30)), p2(uni(-30, 30), uni(-30, 30));
        const double R = uni(2, 10);
        CDPoint c;
        double r = 0;
        int ok = 0;
        if (e.IsLine())
            ok = RadiusTangentPointLine(R, q, p, q, e, &c);
        else if (e.IsCircular())
            ok = RadiusTangentPointCircle(R, q, p, q, e, &c);
        else
            ok = RadiusTangentPointEllipse(R, q, p, q, e, &c);
        // Random input often has no solution, so a 0 is not an error. The counters at the end keep
        // the test from passing without having checked anything.
        if (ok) {
            ++found[0];
            EXPECT_TRUE(Touches(e, c, R, 1e-4)) << "radius, tangent and point";
            EXPECT_NEAR(PointDistance(c, p), R, 1e-4);
        }
        if (RadiusTwoTangents(R, q, q2, e, e2, &c)) {
            ++found[1];
            EXPECT_TRUE(Touches(e, c, R, 1e-4)) << "radius and two tangents";
            EXPECT_TRUE(Touches(e2, c, R, 1e-4));
        }
        if (e.IsLine())
            ok = TwoPointsTangentLine(p, p2, q, e, &c, &r);
        else if (e.IsCircular())
            ok = TwoPointsTangentCircle(p, p2, q, e, &c, &r);
        else
            ok = TwoPointsTangentEllipse(p, p2, q, e, &c, &r);
        if (ok) {
            ++found[2];
            // The iteration stops when the centre moves less than 1e-4.
            EXPECT_TRUE(Touches(e, c, r, 2e-3)) << "two points and a tangent";
            EXPECT_NEAR(PointDistance(c, p), r, 1e-9);
            EXPECT_NEAR(PointDistance(c, p2), r, 1e-9);
        }
        if (TwoTangentsPoint(q, q2, p, e, e2, &c, &r)) {
            ++found[3];
            EXPECT_TRUE(Touches(e, c, r, 1e-4)) << "two tangents and a point";
            EXPECT_TRUE(Touches(e2, c, r, 1e-4)) << e.kind << " " << e2.kind;
            EXPECT_NEAR(PointDistance(c, p), r, 1e-9);
        }
    }
    for (int k = 0; k < 4; ++k) EXPECT_GT(found[k], 40) << "construction " << k;
}

// Tangent lines and circles touching three objects, on random objects and picks.
TEST(TangentConstructions, LinesAndThreeTangentsTouch) {
    std::mt19937 rng(7u);
    auto uni = [&](double lo, double hi) {
        return std::uniform_real_distribution<double>(lo, hi)(rng);
    };
    auto curve = [&](int which) {
        const CDPoint c(uni(-30, 30), uni(-30, 30));
        return which % 2 ? CircleCurve(c, uni(2, 8))
                         : EllipseCurve(c, uni(6, 10), uni(2, 5), uni(0, 6.28));
    };
    int lines = 0, circles = 0;
    for (int trial = 0; trial < 150; ++trial) {
        SCOPED_TRACE("trial " + std::to_string(trial));
        // Odd indices give circles and even ones ellipses. The three rates bring up all eight
        // combinations within the first twelve trials.
        const SolverCurve e1 = curve(trial), e2 = curve(trial / 2), e3 = curve(trial / 3 + 1);
        const CDPoint q1 =
            CurveNearestPoint(e1, e1.centre + CDPoint(uni(-1, 1), uni(-1, 1)) * 20.0);
        const CDPoint q2 =
            CurveNearestPoint(e2, e2.centre + CDPoint(uni(-1, 1), uni(-1, 1)) * 20.0);
        const CDPoint q3 =
            CurveNearestPoint(e3, e3.centre + CDPoint(uni(-1, 1), uni(-1, 1)) * 20.0);
        CDPoint t[2];
        // The result is the number of points written, so both entries of t are valid inside this
        // block.
        if (LinesTangentToTwo(q1, q2, e1, e2, t) == 2) {
            ++lines;
            // Each touch point lies on its curve and the line runs along both tangents.
            EXPECT_LT(DistanceTo(e1, t[0]), 1e-5);
            EXPECT_LT(DistanceTo(e2, t[1]), 1e-5);
            CDPoint dir;
            // Circles use the ellipse tangent routine as well, with a and b both equal to the
            // radius.
            EllipseTangentAt(t[0], e1.centre, e1.a, e1.b, e1.angle, &dir);
            const CDPoint w = t[1] - t[0];
            EXPECT_NEAR((dir.x * w.y - dir.y * w.x) / std::hypot(w.x, w.y), 0.0, 1e-4);
            EllipseTangentAt(t[1], e2.centre, e2.a, e2.b, e2.angle, &dir);
            EXPECT_NEAR((dir.x * w.y - dir.y * w.x) / std::hypot(w.x, w.y), 0.0, 1e-4);
        }
        CDPoint c;
        double r = 0;
        if (ThreeTangents(q1, q2, q3, e1, e2, e3, &c, &r)) {
            ++circles;
            EXPECT_TRUE(Touches(e1, c, r, 1e-4));
            EXPECT_TRUE(Touches(e2, c, r, 1e-4));
            EXPECT_TRUE(Touches(e3, c, r, 1e-4));
        }
    }
    // Out of 150 trials, these minimum counts make sure that enough solutions were really checked.
    EXPECT_GT(lines, 30);
    EXPECT_GT(circles, 10);
}

}  // namespace
