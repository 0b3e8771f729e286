/*
 * Runs the plane-geometry helpers on literal inputs and compares the results with answers worked
 * out by hand, from angles and rotations through distances and projections to bounding rectangles.
 * Results come back both as return values and through output pointers, and many checks cover the
 * two together. Degenerate input such as zero vectors, zero-length segments and inverted
 * rectangles is tested beside the ordinary cases, because the helpers give it fixed answers. The
 * tests share no state, but inside a test the output variables are reused, so each check belongs
 * directly after its call.
 */
#include "geometry/geometry.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// A line from (x1, y1) to (x2, y2) and the direction expected for it, in radians from +x
// counter-clockwise.
struct AngleCase {
    double x1, y1, x2, y2, expected;
};

TEST(Angles, AngleOfLineCoversAxesQuadrantsAndZeroVector) {
    const AngleCase cases[] = {
        {0, 0, 0, 0, kPi / 2},  // zero vector
        {0, 0, 1, 0, 0.0},          {0, 0, -1, 0, kPi},
        {0, 0, 0, 1, kPi / 2},      {0, 0, 0, -1, 3 * kPi / 2},
        {0, 0, 1, -1e-201, 0.0},  // negligible dy in quadrant 4
        {0, 0, -1, -1e-201, kPi},   {0, 0, 1, 1, kPi / 4},
        {0, 0, -1, 1, 3 * kPi / 4}, {0, 0, -1, -1, 5 * kPi / 4},
        {0, 0, 1, -1, 7 * kPi / 4}, {5, 5, 5 + std::sqrt(3.0), 6, kPi / 6},
    };
    for (const auto& c : cases) {
        // The row number is the element's address minus the start of the array, so c has to stay a
        // reference; a copy would have an unrelated address.
        SCOPED_TRACE(testing::Message() << "case " << &c - &cases[0]);
        double a = AngleOfLine(c.x1, c.y1, c.x2, c.y2);
        EXPECT_NEAR(a, c.expected, 1e-12) << c.x2 << "," << c.y2;
        // The range is half open. For the row (1, -1e-201), adding a full turn to the tiny
        // negative angle would round to exactly 2 * kPi and fail the upper bound, which is why
        // that row expects 0.
        EXPECT_GE(a, 0.0);
        EXPECT_LT(a, 2 * kPi);
    }
}

TEST(Angles, ArcSweepIsCounterClockwiseAndFullTurnForEqualDirections) {
    const CDPoint o(1, 1);
    // Both ends lie in direction +x from o, at distances 1 and 4. A difference of zero is reported
    // as a full circle, not as an empty arc.
    EXPECT_DOUBLE_EQ(ArcSweepAngle(o, CDPoint(2, 1), CDPoint(5, 1)), 2 * kPi);
    EXPECT_NEAR(ArcSweepAngle(o, CDPoint(2, 1), CDPoint(1, 2)), kPi / 2, 1e-12);
    // From +y round past 0 to +x wraps.
    EXPECT_NEAR(ArcSweepAngle(o, CDPoint(1, 2), CDPoint(2, 1)), 3 * kPi / 2, 1e-12);
    // The start direction is -x (kPi) and the end direction is +x (0), so the raw difference is
    // -kPi and one full turn is added to it.
    EXPECT_NEAR(ArcSweepAngle(o, CDPoint(0, 1), CDPoint(2, 1)), kPi, 1e-12);
}

TEST(Angles, ConstantsHaveTheirValues) {
    EXPECT_DOUBLE_EQ(kPi, 3.141592653589793);
    EXPECT_DOUBLE_EQ(kPiDiv18 * 18, kPi);
    EXPECT_DOUBLE_EQ(kPiDiv360 * 360, kPi);
    EXPECT_DOUBLE_EQ(kPiDiv4 * 4, kPi);
    EXPECT_DOUBLE_EQ(kDegToRad * kRadToDeg, 1.0);
}

TEST(Rotation, QuarterTurnsAreExact) {
    CDPoint r;
    // In double arithmetic cos(kPi / 2) is about 6e-17 rather than 0, so a plain sine and cosine
    // product would leave a residue in x.
    RotateVector(&r, 1, 0, kPi / 2);
    EXPECT_EQ(r, CDPoint(0, 1));
    RotateVector(&r, 1, 0, -kPi / 2);
    EXPECT_EQ(r, CDPoint(0, -1));
    // An angle this close to a quarter turn is treated as one: (x, y) becomes (-y, x), here (2,
    // 3). Used as given, the angle would shift the result by about 1e-10.
    RotateVector(&r, 3, -2, kPi / 2 + 5e-11);
    EXPECT_EQ(r, CDPoint(2, 3));
    RotateVector(&r, 1, 0, kPi / 6);
    EXPECT_NEAR(r.x, std::sqrt(3.0) / 2, 1e-15);
    EXPECT_NEAR(r.y, 0.5, 1e-15);
}

TEST(Rotation, AboutPointIntegerAndPlacement) {
    CDPoint r;
    RotatePointAbout(&r, 10, 10, 12, 10, kPi / 2);
    EXPECT_EQ(r, CDPoint(10, 12));

    int x = 0, y = 0;
    RotateIntPoint(0, 0, 10, 0, &x, &y, kPi / 6);  // (8.66, 5.0000..) truncates
    EXPECT_EQ(x, 8);
    // 10 * sin(kPi / 6) can fall on either side of 5 by a rounding error, and truncation turns
    // that into 4 or 5. The next call leaves y unchecked, as it meets the same problem.
    EXPECT_TRUE(y == 4 || y == 5);
    RotateIntPoint(0, 0, 10, 0, &x, &y, 5 * kPi / 6);  // (-8.66, 5) truncates towards zero
    EXPECT_EQ(x, -8);

    // The point merely carries a pair here, sine in x and cosine in y, in the order RotateCS takes
    // them.
    const CDPoint s(std::sin(0.3), std::cos(0.3));
    CDPoint a, b;
    RotateCS(2, 1, &a, s.x, s.y);
    RotateVector(&b, 2, 1, 0.3);
    EXPECT_NEAR(a.x, b.x, 1e-15);
    EXPECT_NEAR(a.y, b.y, 1e-15);

    // Placement: scale, then turn, then move onto the target.
    PlacePoint(&r, CDPoint(3, 2), CDPoint(1, 2), CDPoint(100, 50), 2.0, kPi / 2);
    // The offset from the base is (2, 0), scaled to (4, 0), turned to (0, 4) and added to (100,
    // 50).
    EXPECT_EQ(r, CDPoint(100, 54));
    // A scale of zero or below leaves the vector unscaled.
    PlacePoint(&r, CDPoint(3, 2), CDPoint(1, 2), CDPoint(100, 50), 0.0, kPi / 2);
    EXPECT_EQ(r, CDPoint(100, 52));
    PlacePoint(&r, CDPoint(3, 2), CDPoint(1, 2), CDPoint(100, 50), -3.0, kPi / 2);
    // Had the factor -3 been applied, the point would have landed at (100, 44).
    EXPECT_EQ(r, CDPoint(100, 52));
}

TEST(Vectors, LengthsAndUnitVectorsGuardTinyInput) {
    EXPECT_EQ(VecLength(1e-201, -1e-201), 0.0);
    EXPECT_DOUBLE_EQ(VecLength(3, 4), 5.0);
    EXPECT_EQ(PointDistance(1, 1, 1 + 1e-201, 1), 0.0);

    CDPoint u;
    // A zero vector has no direction, so the convention is +x. UnitDirection follows it for
    // coinciding points, and the fallbacks of PointAtDistance and PointToward below agree with it.
    UnitVector(&u, CDPoint(0, 0));
    EXPECT_EQ(u, CDPoint(1, 0));
    UnitVector(&u, CDPoint(0, -3));
    EXPECT_EQ(u, CDPoint(0, -1));
    UnitDirection(&u, CDPoint(2, 2), CDPoint(2, 2));
    EXPECT_EQ(u, CDPoint(1, 0));
    UnitDirection(&u, CDPoint(1, 1), CDPoint(4, 5));
    EXPECT_DOUBLE_EQ(u.x, 0.6);
    EXPECT_DOUBLE_EQ(u.y, 0.8);

    CDPoint o;
    EXPECT_EQ(*VecAdd(&o, CDPoint(1, 2), CDPoint(3, 5)), CDPoint(4, 7));
    EXPECT_EQ(*VecSub(&o, CDPoint(1, 2), CDPoint(3, 5)), CDPoint(-2, -3));
    EXPECT_EQ(*VecScale(&o, CDPoint(1, -2), 3), CDPoint(3, -6));
    EXPECT_EQ(CrossProduct(1, 0, 0, 1), 1.0);
    EXPECT_EQ(DotProduct(1, 2, 3, 4), 11.0);
    CDPoint a(1, 2), b(3, 4);
    SwapPoints(&a, &b);
    EXPECT_EQ(a, CDPoint(3, 4));
    EXPECT_EQ(b, CDPoint(1, 2));
}

TEST(Distances, EqualityTolerances) {
    // The values bracket two different tolerances: PointsEqual accepts 5e-11 and rejects 2e-10,
    // while PointsNear accepts 5e-7 and rejects 2e-6. Swapping one function for the other changes
    // which points count as the same.
    EXPECT_TRUE(PointsEqual(CDPoint(1, 1), CDPoint(1 + 5e-11, 1 - 5e-11)));
    EXPECT_FALSE(PointsEqual(CDPoint(1, 1), CDPoint(1 + 2e-10, 1)));
    EXPECT_TRUE(PointsNear(CDPoint(1, 1), CDPoint(1 + 5e-7, 1)));
    EXPECT_FALSE(PointsNear(CDPoint(1, 1), CDPoint(1, 1 + 2e-6)));
    EXPECT_DOUBLE_EQ(PointDistanceH(CDPoint(0, 0), CDPoint(3, 4)), 5.0);
    EXPECT_DOUBLE_EQ(PointDistance2(CDPoint(0, 0), CDPoint(3, 4)), 25.0);
}

TEST(Distances, PointSegmentDistanceFootAndEnds) {
    CDPoint n;
    // Beyond the end: distance to that end, the end itself as nearest.
    EXPECT_DOUBLE_EQ(PointSegmentDistance(CDPoint(0, 0), CDPoint(10, 0), CDPoint(13, 4), &n), 5.0);
    EXPECT_EQ(n, CDPoint(10, 0));
    EXPECT_DOUBLE_EQ(PointSegmentDistance(CDPoint(0, 0), CDPoint(10, 0), CDPoint(-3, -4), &n), 5.0);
    EXPECT_EQ(n, CDPoint(0, 0));
    // Vertical segment: the foot keeps the segment's x exactly.
    const double x = 0.1 + 0.2;
    EXPECT_NEAR(PointSegmentDistance(CDPoint(x, 1.3), CDPoint(x, 9.7), CDPoint(x + 2, 4.1), &n),
                2.0, 1e-12);
    // Compared without tolerance, because a foot computed by interpolation could differ from x in
    // the last bit.
    EXPECT_EQ(n.x, x);
    EXPECT_NEAR(n.y, 4.1, 1e-12);
    // Degenerate segment.
    EXPECT_DOUBLE_EQ(PointSegmentDistance(CDPoint(1, 1), CDPoint(1, 1), CDPoint(4, 5), &n), 5.0);
    EXPECT_EQ(n, CDPoint(1, 1));
    // The line distance ignores the ends.
    CDPoint foot;
    EXPECT_DOUBLE_EQ(PointLineDistance(CDPoint(0, 0), CDPoint(10, 0), CDPoint(13, 4), &foot), 4.0);
    EXPECT_EQ(foot, CDPoint(13, 0));
}

TEST(Distances, SquaredSegmentDistanceForPicking) {
    double d2 = -1;
    // Level with the middle of a long segment, farther than half its length.
    ASSERT_EQ(PointSegmentDistance2(CDPoint(50, 80), CDPoint(0, 0), CDPoint(100, 0), &d2), 1);
    EXPECT_DOUBLE_EQ(d2, 6400.0);
    ASSERT_EQ(PointSegmentDistance2(CDPoint(103, 4), CDPoint(0, 0), CDPoint(100, 0), &d2), 1);
    EXPECT_DOUBLE_EQ(d2, 25.0);
    // No squared distance is negative, so -1 reveals whether a failed call wrote to its output.
    d2 = -1;
    EXPECT_EQ(PointSegmentDistance2(CDPoint(3, 4), CDPoint(2, 2), CDPoint(2, 2), &d2), 0);
    EXPECT_EQ(d2, -1);  // untouched on failure
}

TEST(Distances, NearestPolylineSegmentOpenClosedAndStride) {
    const CDPoint sq[4] = {{0, 0}, {10, 0}, {10, 10}, {0, 10}};
    const CDPoint nearClosingSide(1, 5);
    int seg = -1;
    double d2 = 0;
    // Closing the outline adds a segment from the last point back to the first, numbered n - 1 =
    // 3. It runs along x = 0, at distance 1 from the point.
    ASSERT_EQ(NearestPolylineSegment(4, sq, sizeof(CDPoint), nearClosingSide, &seg, &d2, TRUE), 1);
    EXPECT_EQ(seg, 3);
    EXPECT_DOUBLE_EQ(d2, 1.0);
    ASSERT_EQ(NearestPolylineSegment(4, sq, sizeof(CDPoint), nearClosingSide, &seg, &d2, FALSE), 1);
    EXPECT_EQ(
        seg, 0);  // (1, 5) is 5 from segment 0 and segment 2 and 9 from segment 1: the earlier wins
    EXPECT_DOUBLE_EQ(d2, 25.0);

    // Points embedded in larger records.
    struct Vertex {
        // The members around pt make the record larger than a CDPoint, so stepping by the wrong
        // stride would read tag or extra as coordinates.
        int tag;
        CDPoint pt;
        double extra;
    };
    const Vertex v[3] = {{1, {0, 0}, 0}, {2, {10, 0}, 0}, {3, {10, 10}, 0}};
    ASSERT_EQ(NearestPolylineSegment(3, &v[0].pt, sizeof(Vertex), CDPoint(12, 6), &seg, &d2, FALSE),
              1);
    EXPECT_EQ(seg, 1);
    EXPECT_DOUBLE_EQ(d2, 4.0);

    const CDPoint same[3] = {{2, 2}, {2, 2}, {2, 2}};
    // Zero is returned when no segment has any length, and also when there are fewer than two
    // points.
    EXPECT_EQ(NearestPolylineSegment(3, same, sizeof(CDPoint), CDPoint(0, 0), &seg, &d2, TRUE), 0);
    EXPECT_EQ(NearestPolylineSegment(1, sq, sizeof(CDPoint), CDPoint(0, 0), &seg, &d2, TRUE), 0);
}

TEST(Distances, NearestVertexPrefersLowestIndexOnTies) {
    const CDPoint pts[4] = {{5, 0}, {0, 5}, {-5, 0}, {1, 1}};
    double d2 = 0;
    EXPECT_EQ(NearestVertexIndex(CDPoint(0, 0), 3, pts, &d2), 0);
    EXPECT_DOUBLE_EQ(d2, 25.0);
    EXPECT_EQ(NearestVertexIndex(CDPoint(0, 0), 4, pts, nullptr), 3);
}

TEST(Projections, ParametersFeetAndDistances) {
    double t = -1;
    EXPECT_DOUBLE_EQ(ProjectionParam(CDPoint(0, 0), CDPoint(4, 0), 1, 7, &t), 0.25);
    EXPECT_DOUBLE_EQ(t, 0.25);
    EXPECT_EQ(ProjectionParam(CDPoint(2, 2), CDPoint(2, 2), 9, 9, &t), 0.0);

    CDPoint out;
    // With a unit direction the parameter is a signed distance: (5 - 1) * 0 + (-2 - 1) * 1 = -3.
    // ProjectionParam instead gives a fraction of the segment's length.
    EXPECT_DOUBLE_EQ(ProjectOnUnitLine(CDPoint(1, 1), CDPoint(0, 1), CDPoint(5, -2), &out, &t),
                     -3.0);
    EXPECT_EQ(out, CDPoint(1, -2));
    EXPECT_EQ(t, -3.0);

    ASSERT_EQ(PerpendicularFoot(CDPoint(3, 5), CDPoint(0, 0), CDPoint(10, 0), &out), 1);
    EXPECT_EQ(out, CDPoint(3, 0));
    // A zero-length segment is reported as a failure, yet the output still receives the common end
    // point.
    EXPECT_EQ(PerpendicularFoot(CDPoint(3, 5), CDPoint(1, 2), CDPoint(1, 2), &out), 0);
    EXPECT_EQ(out, CDPoint(1, 2));

    // The second argument is the origin and the first gives the direction: (3, 4) / 5 times 10 is
    // (6, 8), added to (1, 2).
    ASSERT_EQ(PointAtDistance(CDPoint(4, 6), CDPoint(1, 2), 10, &out), 1);
    EXPECT_DOUBLE_EQ(out.x, 7.0);
    EXPECT_DOUBLE_EQ(out.y, 10.0);
    EXPECT_EQ(PointAtDistance(CDPoint(1, 2), CDPoint(1, 2), 3, &out), 0);
    EXPECT_EQ(out, CDPoint(4, 2));
}

TEST(Projections, PointTowardBeforeAndBeyondTheTarget) {
    CDPoint out;
    EXPECT_DOUBLE_EQ(PointToward(CDPoint(0, 0), CDPoint(10, 0), 4, &out), 6.0);
    EXPECT_DOUBLE_EQ(out.x, 4.0);
    EXPECT_DOUBLE_EQ(out.y, 0.0);
    // Past p2: positive distance d - |p1 - p2|.
    EXPECT_DOUBLE_EQ(PointToward(CDPoint(0, 0), CDPoint(0, 10), 13, &out), 3.0);
    EXPECT_DOUBLE_EQ(out.x, 0.0);
    EXPECT_DOUBLE_EQ(out.y, 13.0);
    EXPECT_EQ(PointToward(CDPoint(2, 2), CDPoint(2, 2), 5, &out), 5.0);
    EXPECT_EQ(out, CDPoint(7, 2));
}

TEST(Projections, PerpendicularOffsetsGoToOppositeSides) {
    CDPoint out;
    // a-b along +x; minus a quarter turn of +x is -y.
    OffsetPerpendicular(CDPoint(0, 0), CDPoint(10, 0), 2, &out);
    EXPECT_EQ(out, CDPoint(10, -2));
    // The side is taken from the line a-b, but the offset starts at the third point, unlike
    // OffsetPerpendicular, which starts at b.
    OffsetLeft(CDPoint(0, 0), CDPoint(10, 0), CDPoint(5, 0), 2, &out);
    EXPECT_EQ(out, CDPoint(5, 2));
    OffsetLeft(CDPoint(3, 3), CDPoint(3, 3), CDPoint(5, 0), 2, &out);
    EXPECT_EQ(out, CDPoint(5, 2));
}

TEST(Projections, EllipseFramesAndRadialPoints) {
    const CDPoint c(10, 20);
    const double ang = 0.7, s = std::sin(ang), co = std::cos(ang);
    CDPoint f, back;
    ToEllipseFrame(CDPoint(13, 17), &f, c, s, co);
    FromEllipseFrame(f, &back, c, s, co);
    EXPECT_NEAR(back.x, 13, 1e-12);
    EXPECT_NEAR(back.y, 17, 1e-12);

    // Unrotated ellipse a = 10, b = 5: the ray through (20, 20) on the diagonal.
    CDPoint out;
    ASSERT_EQ(EllipseRadialPoint(CDPoint(1, 1), CDPoint(0, 0), 10, 5, 0, &out), 1);
    // On the diagonal x = y the ellipse equation gives x * x * (1 / 100 + 1 / 25) = 1, so both
    // coordinates are about 4.47.
    EXPECT_NEAR(out.x, out.y, 1e-12);
    EXPECT_NEAR(out.x * out.x / 100 + out.y * out.y / 25, 1.0, 1e-12);
    EXPECT_EQ(EllipseRadialPoint(CDPoint(0, 0), CDPoint(0, 0), 10, 5, 0, &out), 0);

    // Rotated by a quarter turn the major axis runs along y.
    CDPoint p(0, 30);
    ASSERT_EQ(ProjectToEllipse(&p, CDPoint(0, 0), 10, 5, kPi / 2), 1);
    EXPECT_NEAR(p.x, 0, 1e-12);
    EXPECT_NEAR(p.y, 10, 1e-12);
    // A point this close to the centre gives no usable direction, so the call fails and leaves it
    // where it was.
    p = CDPoint(5e-7, 0);
    EXPECT_EQ(ProjectToEllipse(&p, CDPoint(0, 0), 10, 5, 0), 0);
    EXPECT_EQ(p, CDPoint(5e-7, 0));
}

TEST(Rect, BoundsUnionAndEmptiness) {
    CDRect empty;
    // A new rectangle is inverted, so the first union with real bounds replaces every side, and
    // using it as the argument of a union changes nothing.
    EXPECT_EQ(empty.x1, 3.4e38);
    EXPECT_EQ(empty.x2, -3.4e38);
    EXPECT_FALSE(empty.IsNotEmpty());

    CDRect r(1, 2, 5, 7);
    const CDRect before = r;
    r.Union(empty);
    EXPECT_EQ(r, before);

    CDRect pt;
    pt.SetPoint(CDPoint(3, 3));
    EXPECT_FALSE(pt.IsNotEmpty());
    // A single point counts as empty, but an extent along one axis is enough: this union has no
    // width and a height of 1.
    EXPECT_TRUE(pt.Union(CDRect(3, 3, 3, 4)).IsNotEmpty());

    const CDPoint pts[3] = {{4, -1}, {-2, 6}, {1, 1}};
    CDRect b;
    GetPointsBounds(3, pts, &b);
    EXPECT_EQ(b, CDRect(-2, -1, 4, 6));
    CDPoint corners[4];
    b.GetCorners(corners);
    EXPECT_EQ(corners[1], CDPoint(4, -1));
    EXPECT_EQ(corners[3], CDPoint(-2, 6));

    EXPECT_TRUE(b.PtInRect(CDPoint(4.5, 0), 0.5));
    EXPECT_FALSE(b.PtInRect(CDPoint(4.6, 0), 0.5));
    // The margin moves the left side from -2 to -2.1, and the limit itself is still accepted.
    EXPECT_TRUE(b.ContainsRect(CDRect(-2.1, -1, 4, 6), 0.1));
    EXPECT_FALSE(b.ContainsRect(CDRect(-2.2, -1, 4, 6), 0.1));

    CDRect n;
    CDRect(5, 1, 2, 3).Normalize(&n);
    EXPECT_EQ(n, CDRect(2, 1, 5, 3));
    CDRect(5, 1, 2, 3).Normalize(nullptr);  // no output, no effect
}

}  // namespace
