/*
 * Tests intersections of lines, segments, polylines, circles and ellipses, then clipping to a
 * rectangle and the constructions for circles, tangents, fillets and chamfers. Most cases check
 * the returned count or status first and then the points, either against known coordinates or
 * against the equations they must satisfy. The order of the output points is checked where a case
 * fixes it. Results for touching, parallel and degenerate input differ between the functions, so
 * each function has its own cases for them.
 */
#include "geometry/intersect.h"

#include <gtest/gtest.h>

#include <cmath>

#include "geometry/geometry.h"

namespace {

// Each message prints the other coordinate, so a single failing check still shows the whole point.
void ExpectPoint(const CDPoint& got, double x, double y, double tol = 1e-9) {
    EXPECT_NEAR(got.x, x, tol) << "y=" << got.y;
    EXPECT_NEAR(got.y, y, tol) << "x=" << got.x;
}

TEST(Lines, IntersectLinesCrossingsParallelsAndContinuations) {
    // Each line is given by two points. The expected point is looked at when result is 1, so the
    // rows without a crossing leave it empty.
    struct Case {
        CDPoint l1[2], l2[2];
        int result;
        CDPoint expected;
    };
    const Case cases[] = {
        {{{0, 0}, {1, 0}}, {{1, 0}, {2, 0}}, 1, {1, 0}},  // collinear, continuing at a shared end
        {{{1, 0}, {0, 0}}, {{2, 0}, {1, 0}}, 1, {1, 0}},
        {{{0, 0}, {2, 0}}, {{1, 0}, {3, 0}}, 0, {}},  // overlap
        {{{0, 0}, {2, 0}}, {{0, 0}, {1, 0}}, 0, {}},  // shared end, overlapping
        {{{0, 0}, {2, 0}}, {{2, 0}, {0, 0}}, 0, {}},  // the same piece
        {{{0, 0}, {1, 0}}, {{0, 1}, {1, 1}}, 0, {}},  // parallel
        {{{0, 0}, {4, 4}}, {{0, 4}, {4, 0}}, 1, {2, 2}},
        {{{0, 0}, {1, 0}}, {{5, -3}, {5, 7}}, 1, {5, 0}},  // crossing only when extended
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "case " << &c - &cases[0]);
        // The start value is far from every expected point, so a call that reports a crossing
        // without writing it fails.
        CDPoint out(-99, -99);
        EXPECT_EQ(IntersectLines(c.l1, c.l2, &out), c.result);
        if (c.result) ExpectPoint(out, c.expected.x, c.expected.y, 1e-12);
    }
}

TEST(Lines, IntersectSegmentsNeedsTheCrossingOnBoth) {
    CDPoint out;
    // The carrying lines meet at (5, 0), but the first segment ends at x = 1. IntersectLines
    // accepts this same pair.
    EXPECT_EQ(IntersectSegments(CDPoint(0, 0), CDPoint(1, 0), CDPoint(5, -3), CDPoint(5, 7), &out),
              0);
    // Meeting at an end point of both segments counts as a crossing.
    ASSERT_EQ(IntersectSegments(CDPoint(0, 0), CDPoint(4, 0), CDPoint(4, 0), CDPoint(4, 9), &out),
              1);
    ExpectPoint(out, 4, 0);
    ASSERT_EQ(IntersectSegments(CDPoint(0, 0), CDPoint(4, 4), CDPoint(0, 4), CDPoint(4, 0), &out),
              1);
    ExpectPoint(out, 2, 2);

    const CDSegment a(CDPoint(0, 0), CDPoint(10, 0));
    // A non-zero start value makes it visible that a miss overwrites the output.
    out.Set(7, 7);
    EXPECT_EQ(a.Intersect(CDSegment(CDPoint(20, -1), CDPoint(20, 1)), &out), 0);
    EXPECT_EQ(out, CDPoint(0, 0));  // zeroed even when they miss
    EXPECT_EQ(a.Intersect(CDSegment(CDPoint(3, -1), CDPoint(3, 1)), &out), 1);
    ExpectPoint(out, 3, 0);
    CDPoint n;
    EXPECT_DOUBLE_EQ(a.Distance(CDPoint(13, 4), &n), 5.0);
    EXPECT_EQ(n, CDPoint(10, 0));
}

TEST(Lines, CoefficientCrossingAndPolylineSearchFromTheEnd) {
    double x = 0, y = 0;
    // The three numbers are a, b and c of a * x + b * y + c = 0.
    const double l1[3] = {1, 0, -3};  // x = 3
    const double l2[3] = {0, 1, 2};   // y = -2
    ASSERT_EQ(LineIntersect3(l1, l2, &x, &y), 1);
    EXPECT_EQ(x, 3.0);
    EXPECT_EQ(y, -2.0);
    // The normals (1, 0) and (2, 0) are parallel, so the determinant 1 * 0 - 0 * 2 is zero and
    // there is no single crossing.
    const double l3[3] = {2, 0, 5};
    EXPECT_EQ(LineIntersect3(l1, l3, &x, &y), 0);

    const CDPoint poly[4] = {{0, 0}, {10, 0}, {10, 10}, {0, 10}};
    int seg = -1;
    CDPoint out;
    // The count 3 is the number of segments, one less than the number of points. The line crosses
    // segment 0 at (5, 0) and segment 2 at (5, 10).
    ASSERT_EQ(LinePolylineCrossing(5, -5, 5, 15, 3, poly, &seg, &out), 1);
    EXPECT_EQ(seg, 2);  // the last crossed segment wins
    ExpectPoint(out, 5, 10);
    ASSERT_EQ(LinePolylineCrossing(5, -5, 5, 0, 3, poly, &seg, &out),
              1);  // an end on the polyline counts
    EXPECT_EQ(seg, 0);
    EXPECT_EQ(LinePolylineCrossing(5, 1, 5, 9, 3, poly, &seg, &out), 0);
}

TEST(Circles, LineCircleSecantTangentMissAndThroughCentre) {
    const CDPoint c(1, 1);
    CDPoint out[2];
    const CDPoint secant[2] = {{-10, 4}, {10, 4}};
    ASSERT_EQ(IntersectLineCircle(secant, c, 5, out), 2);
    // The line passes 3 from the centre, so half the chord is sqrt(25 - 9) = 4 and the points are
    // 8 apart.
    EXPECT_NEAR(std::fabs(out[0].x - out[1].x), 8.0, 1e-12);
    for (const auto& p : out) EXPECT_NEAR(PointDistance(p, c), 5.0, 1e-12);

    const CDPoint tangent[2] = {{-10, 6}, {10, 6}};
    // A tangent yields two equal points here, whereas IntersectLineEllipse returns 1 for a
    // touching line. Code that handles both has to allow for this.
    ASSERT_EQ(IntersectLineCircle(tangent, c, 5, out), 2);
    EXPECT_EQ(out[0], out[1]);
    ExpectPoint(out[0], 1, 6);

    const CDPoint miss[2] = {{-10, 7}, {10, 7}};
    EXPECT_EQ(IntersectLineCircle(miss, c, 5, out), 0);

    const CDPoint through[2] = {{1, 1}, {4, 5}};  // first point is the centre
    // The direction (3, 4) has length 5, equal to the radius, so the points are the centre plus
    // and minus (3, 4), the forward one first.
    ASSERT_EQ(IntersectLineCircle(through, c, 5, out), 2);
    ExpectPoint(out[0], 4, 5);
    ExpectPoint(out[1], -2, -3);
    const CDPoint degenerate[2] = {{1, 1}, {1, 1}};
    EXPECT_EQ(IntersectLineCircle(degenerate, c, 5, out), 0);
}

TEST(Circles, TwoCirclesCrossTouchOrMiss) {
    CDPoint out[2];
    // With equal radii the common chord lies halfway at x = 4, and its half height is sqrt(25 -
    // 16) = 3. The first point is on the left when looking from the first centre to the second.
    ASSERT_EQ(IntersectCircles(CDPoint(0, 0), 5, CDPoint(8, 0), 5, out), 2);
    ExpectPoint(out[0], 4, 3);
    ExpectPoint(out[1], 4, -3);
    ASSERT_EQ(IntersectCircles(CDPoint(0, 0), 1, CDPoint(3, 0), 2, out), 1);  // outside touch
    ExpectPoint(out[0], 1, 0);
    // Inside contact: the distance between the centres, 1, equals the difference of the radii, 3 -
    // 2.
    ASSERT_EQ(IntersectCircles(CDPoint(0, 0), 3, CDPoint(1, 0), 2, out), 1);  // inside touch
    ExpectPoint(out[0], 3, 0);
    EXPECT_EQ(IntersectCircles(CDPoint(0, 0), 1, CDPoint(5, 0), 1, out), 0);  // apart
    EXPECT_EQ(IntersectCircles(CDPoint(0, 0), 5, CDPoint(1, 0), 1, out), 0);  // nested
    // Identical circles share infinitely many points, which is reported as none.
    EXPECT_EQ(IntersectCircles(CDPoint(2, 2), 4, CDPoint(2, 2), 4, out), 0);  // the same circle
}

TEST(Ellipses, LineEllipseOrderTangencyAndRotation) {
    CDPoint out[2];
    const CDPoint c(0, 0);
    // Axis-parallel lines: the positive coordinate comes first.
    ASSERT_EQ(IntersectLineEllipse(CDPoint(0, -100), CDPoint(0, 1), c, 10, 5, 0, out), 2);
    ExpectPoint(out[0], 0, 5);
    ExpectPoint(out[1], 0, -5);
    // The second argument is a direction, not a second point. It runs towards -x here, and the
    // positive x still comes first, so the order does not follow the direction.
    ASSERT_EQ(IntersectLineEllipse(CDPoint(3, 0), CDPoint(-1, 0), c, 10, 5, 0, out), 2);
    ExpectPoint(out[0], 10, 0);
    ExpectPoint(out[1], -10, 0);
    // Touching lines give one point.
    ASSERT_EQ(IntersectLineEllipse(CDPoint(-20, 5), CDPoint(1, 0), c, 10, 5, 0, out), 1);
    ExpectPoint(out[0], 0, 5);
    ASSERT_EQ(IntersectLineEllipse(CDPoint(10, 7), CDPoint(0, 1), c, 10, 5, 0, out), 1);
    ExpectPoint(out[0], 10, 0);
    EXPECT_EQ(IntersectLineEllipse(CDPoint(0, 6), CDPoint(1, 0), c, 10, 5, 0, out), 0);

    // An oblique line through a moved ellipse: both points on line and ellipse, lower x first.
    const CDPoint mc(3, -2);
    // Makes (r, r) a direction of unit length.
    const double r = std::sqrt(0.5);
    ASSERT_EQ(IntersectLineEllipse(mc, CDPoint(r, r), mc, 10, 5, 0, out), 2);
    EXPECT_LT(out[0].x, out[1].x);
    for (const auto& p : out) {
        const double dx = p.x - mc.x, dy = p.y - mc.y;
        EXPECT_NEAR(dx, dy, 1e-9);
        EXPECT_NEAR(dx * dx / 100 + dy * dy / 25, 1.0, 1e-12);
    }
    // On this line x + y = 20, while on the ellipse x + y reaches at most sqrt(100 + 25), about
    // 11.2.
    EXPECT_EQ(IntersectLineEllipse(CDPoint(0, 20), CDPoint(r, -r), c, 10, 5, 0, out), 0);

    // Turned a quarter: the major axis lies along y.
    ASSERT_EQ(IntersectLineEllipse(CDPoint(0, -50), CDPoint(0, 1), c, 10, 5, kPi / 2, out), 2);
    // Absolute values leave open which end comes first after the turn; the next check makes sure
    // that the two are opposite.
    EXPECT_NEAR(std::fabs(out[0].y), 10.0, 1e-9);
    EXPECT_NEAR(out[0].y, -out[1].y, 1e-9);
    EXPECT_NEAR(out[0].x, 0.0, 1e-9);
}

TEST(Ellipses, SegmentEllipseKeepsOnlyPointsOnTheSegment) {
    CDPoint out[2];
    const CDPoint seg[2] = {{0, 0}, {20, 0}};
    // With FALSE the segment stands for its whole line, so (-10, 0) counts although the segment
    // starts at x = 0. TRUE drops it.
    EXPECT_EQ(IntersectSegmentEllipse(out, seg, CDPoint(0, 0), 10, 5, 0, FALSE), 2);
    ASSERT_EQ(IntersectSegmentEllipse(out, seg, CDPoint(0, 0), 10, 5, 0, TRUE), 1);
    ExpectPoint(out[0], 10, 0);
    // The line cuts the ellipse at x = -10 and x = 10, but the segment lies wholly inside, so
    // nothing is left.
    const CDPoint inner[2] = {{-1, 0}, {1, 0}};
    EXPECT_EQ(IntersectSegmentEllipse(out, inner, CDPoint(0, 0), 10, 5, 0, TRUE), 0);
    const CDPoint dot[2] = {{1, 1}, {1, 1}};
    EXPECT_EQ(IntersectSegmentEllipse(out, dot, CDPoint(0, 0), 10, 5, 0, FALSE), 0);
}

TEST(Clip, SegmentToDeviceRectangle) {
    // In device coordinates y grows downwards, so the top is the smaller value and a negative y
    // lies above the rectangle.
    const int L = 0, T = 0, R = 100, B = 50;
    CDPoint p(10, -20), q(50, -5);
    EXPECT_EQ(ClipSegmentToRect(L, T, R, B, &p, &q), 0);  // above
    p.Set(10, 60), q.Set(50, 70);
    EXPECT_EQ(ClipSegmentToRect(L, T, R, B, &p, &q), 0);  // below
    p.Set(-30, 10), q.Set(-5, 40);
    EXPECT_EQ(ClipSegmentToRect(L, T, R, B, &p, &q), 0);  // left
    // One end is to the left and the other above, so no single side rules the segment out. It
    // follows x + y = -5 and passes (0, -5), outside the corner.
    p.Set(-10, 5), q.Set(5, -10);
    EXPECT_EQ(ClipSegmentToRect(L, T, R, B, &p, &q), 0);  // passes outside the corner

    p.Set(10, 10), q.Set(20, 20);
    RECT rc;
    rc.left = L, rc.top = T, rc.right = R, rc.bottom = B;
    // The result is 17 for an untouched segment and for a shortened one alike, and 0 when nothing
    // remains. It does not tell whether the end points moved.
    EXPECT_EQ(ClipSegmentToRect(rc, &p, &q), 17);
    EXPECT_EQ(p, CDPoint(10, 10));
    EXPECT_EQ(q, CDPoint(20, 20));

    p.Set(-20, -10), q.Set(120, 60);  // the diagonal from beyond one corner to beyond the other
    ASSERT_EQ(ClipSegmentToRect(L, T, R, B, &p, &q), 17);
    ExpectPoint(p, 0, 0);
    ExpectPoint(q, 100, 50);

    p.Set(150, 25), q.Set(50, 25);
    // The end that was outside moves to the right edge and the other stays; the two keep their
    // order.
    ASSERT_EQ(ClipSegmentToRect(L, T, R, B, &p, &q), 17);
    ExpectPoint(p, 100, 25);
    EXPECT_EQ(q, CDPoint(50, 25));

    p.Set(30, -40), q.Set(70, 90);
    ASSERT_EQ(ClipSegmentToRect(L, T, R, B, &p, &q), 17);
    EXPECT_NEAR(p.y, 0, 1e-9);
    EXPECT_NEAR(q.y, 50, 1e-9);
    EXPECT_NEAR((p.x - 30) / 40, (p.y + 40) / 130, 1e-9);  // still on the original line
}

TEST(Constructions, CircleThroughThreePoints) {
    CDPoint c;
    double r = 0;
    int st = -1, orient = -1;
    // The first and third points coincide, so that point becomes the centre and the distance to
    // the second becomes the radius.
    EXPECT_EQ(CircleFrom3Points(0, 0, 1, 0, 0, 0, &c, &r, &st, &orient), kCircleFound);
    EXPECT_EQ(st, kCircleFound);
    EXPECT_EQ(c, CDPoint(0, 0));
    EXPECT_EQ(r, 1.0);
    EXPECT_EQ(CircleFrom3Points(2, 2, 2, 2, 2, 2, &c, &r, &st, &orient), kCircleZeroRadius);
    // Three distinct points on one line have no circle. The status is both returned and stored
    // through the pointer.
    EXPECT_EQ(CircleFrom3Points(0, 0, 1, 1, 2, 2, &c, &r, &st, &orient), kCircleNone);
    EXPECT_EQ(st, kCircleNone);

    ASSERT_EQ(CircleFrom3Points(0, 0, 1, 1, 2, 0, &c, &r, &st, &orient), kCircleFound);
    // Going (0, 0), (1, 1), (2, 0) runs clockwise and gives 1; the mirrored middle point below
    // runs counter-clockwise and gives 0.
    EXPECT_EQ(orient, 1);
    ExpectPoint(c, 1, 0);
    EXPECT_NEAR(r, 1.0, 1e-12);
    ASSERT_EQ(CircleFrom3Points(0, 0, 1, -1, 2, 0, &c, &r, &st, &orient), kCircleFound);
    EXPECT_EQ(orient, 0);
    ExpectPoint(c, 1, 0);

    ASSERT_EQ(CircleFrom3Points(8, 1, -2, 1, 3, 6, &c, &r, &st, &orient), kCircleFound);
    ExpectPoint(c, 3, 1);
    EXPECT_NEAR(r, 5.0, 1e-12);
}

TEST(Constructions, TangentPointsFromAnOutsidePoint) {
    CDPoint out[2];
    EXPECT_EQ(CircleTangentPoints(0, 0, 5, CDPoint(3, 4), out), 0);  // on the circle
    EXPECT_EQ(CircleTangentPoints(0, 0, 5, CDPoint(1, 1), out), 0);  // inside

    struct Case {
        double cx, cy, r;
        CDPoint p;
    };
    const Case cases[] = {
        {0, 0, 5, {10, 0}},  // on the centre's horizontal: computed with x and y exchanged
        {0, 0, 5, {0, 10}},
        {3, -2, 2, {-4, 5}},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(testing::Message() << "case " << &k - &cases[0]);
        ASSERT_EQ(CircleTangentPoints(k.cx, k.cy, k.r, k.p, out), 1);
        for (const auto& t : out) {
            const double tx = t.x - k.cx, ty = t.y - k.cy;
            EXPECT_NEAR(tx * tx + ty * ty, k.r * k.r, 1e-9);
            // At a tangent point t the radius is perpendicular to t - p, so with the centre as
            // origin t * p equals t * t, which is r * r.
            EXPECT_NEAR(tx * (k.p.x - k.cx) + ty * (k.p.y - k.cy), k.r * k.r, 1e-9);
        }
        EXPECT_FALSE(PointsNear(out[0], out[1]));
    }
    ASSERT_EQ(CircleTangentPoints(0, 0, 5, CDPoint(10, 0), out), 1);
    // The x offset is r * r / d = 25 / 10 = 2.5, and y follows from sqrt(25 - 6.25).
    ExpectPoint(out[0], 2.5, std::sqrt(18.75));
    ExpectPoint(out[1], 2.5, -std::sqrt(18.75));
}

TEST(Constructions, SharedEndsFarEndAndPointOnSegment) {
    CDPoint c(-1, -1);
    const CDPoint a(0, 0), b(5, 0), d(0, 5);
    EXPECT_EQ(CountSharedEnds(a, b, d, b, &c), 1);
    EXPECT_EQ(c, b);
    EXPECT_EQ(CountSharedEnds(a, b, b, a, &c), 2);
    EXPECT_EQ(c, b);  // the last match's A end
    // All four pairings of an end of one segment with an end of the other are counted, so two
    // identical zero-length segments give 4, not 2.
    EXPECT_EQ(CountSharedEnds(a, a, a, a, &c), 4);
    EXPECT_EQ(CountSharedEnds(a, b, d, CDPoint(1, 1), &c), 0);

    EXPECT_EQ(FarEnd(a, b, a), b);
    EXPECT_EQ(FarEnd(a, b, b), a);
    // When the point matches neither end, the first end is returned, so the result alone does not
    // prove a match.
    EXPECT_EQ(FarEnd(a, b, d), a);

    EXPECT_TRUE(IsPointOnSegment(a, b, CDPoint(2, 0)));
    EXPECT_TRUE(IsPointOnSegment(a, b, b));
    EXPECT_FALSE(IsPointOnSegment(a, b, CDPoint(2, 1e-6)));
    EXPECT_FALSE(IsPointOnSegment(a, b, CDPoint(6, 0)));
    EXPECT_TRUE(IsPointOnSegment(d, d, d));
}

TEST(Constructions, FilletAtARightCorner) {
    const CDPoint o(0, 0), ax(10, 0), ay(0, 10);
    CDPoint corner, centre, t[2];
    ASSERT_EQ(FilletCorner(o, ax, o, ay, 2, &corner, &centre, t), 1);
    EXPECT_EQ(corner, o);
    ExpectPoint(centre, 2, 2);
    ExpectPoint(t[0], 2, 0);
    ExpectPoint(t[1], 0, 2);
    EXPECT_EQ(FilletCorner(o, ax, o, ay, 20, &corner, &centre, t),
              0);  // too large for the segments

    // Opening towards -y: the points come in counter-clockwise order at the corner.
    ASSERT_EQ(FilletCorner(ax, o, CDPoint(0, -10), o, 2, &corner, &centre, t), 1);
    ExpectPoint(centre, 2, -2);
    // The tangent points do not follow the order of the arguments. The arms point at 0 and 270
    // degrees, and the quarter turn counter-clockwise runs from 270 to 360, so the point on the
    // second segment comes first.
    ExpectPoint(t[0], 0, -2);
    ExpectPoint(t[1], 2, 0);

    EXPECT_EQ(FilletCorner(o, ax, CDPoint(0, 1), CDPoint(10, 1), 1, &corner, &centre, t),
              0);                                                                   // parallel
    EXPECT_EQ(FilletCorner(o, ax, ay, CDPoint(3, 10), 1, &corner, &centre, t), 0);  // no shared end
}

TEST(Constructions, FilletCentreIsRadiusFromBothLines) {
    const CDPoint o(1, 2);
    const CDPoint a(11, 2), b(1 + 10 * std::cos(1.0), 2 + 10 * std::sin(1.0));
    CDPoint centre;
    // The arms are 1 radian apart, so the centre lies on the bisector at 1.5 / sin(0.5), about
    // 3.13, from the corner.
    ASSERT_EQ(FilletCentre(a, o, o, b, 1.5, &centre), 1);
    EXPECT_NEAR(PointLineDistance(o, a, centre, nullptr), 1.5, 1e-9);
    EXPECT_NEAR(PointLineDistance(o, b, centre, nullptr), 1.5, 1e-9);
    EXPECT_NEAR(AngleOfLine(o, centre), 0.5, 1e-9);                   // on the bisector
    EXPECT_EQ(FilletCentre(o, a, o, CDPoint(-5, 2), 1, &centre), 0);  // straight continuation
}

TEST(Constructions, ChamferAlongBothSegments) {
    const CDPoint o(0, 0), ax(10, 0), ay(0, 10);
    CDPoint corner, out[2];
    // The distance 3 is measured from the shared end along each segment, and the points come in
    // the order of the segments. The shared end may be the second point of a segment, as here, or
    // the first, as in the next call.
    ASSERT_EQ(ChamferPoints(ax, o, ay, o, 3, &corner, out), 1);
    EXPECT_EQ(corner, o);
    ExpectPoint(out[0], 3, 0);
    ExpectPoint(out[1], 0, 3);
    EXPECT_EQ(ChamferPoints(o, ax, o, CDPoint(0, 4), 5, &corner, out),
              0);  // longer than one segment
    EXPECT_EQ(ChamferPoints(o, ax, ay, CDPoint(3, 10), 1, &corner, out), 0);
}

}  // namespace
