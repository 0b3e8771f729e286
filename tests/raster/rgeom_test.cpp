// Plane geometry helpers of the raster engine.
#include <gtest/gtest.h>

#include <cmath>

#include "raster/rgeom.h"

namespace {

// Checks plane geometry helpers on small shapes whose answers can be worked by hand, comparing
// returned codes, values written through output pointers, or both. Angles are in radians, and an
// arc runs counter-clockwise from stangle to endangle, passing through 0 when stangle is the
// larger. The tests share only kPi, but within a test the output variables are reused, so each
// check has to stay directly behind the call that filled them.
constexpr double kPi = 3.14159265358979323846;

TEST(RasterGeometry, AnglesNormaliseAndLieOnArcs) {
    EXPECT_NEAR(Normalize_angle(-kPi / 2), 3 * kPi / 2, 1e-12);
    EXPECT_NEAR(Normalize_angle(7 * kPi), kPi, 1e-9);
    // A full negative turn is expected at 2pi, not 0, so the upper end belongs to the result
    // range.
    EXPECT_NEAR(Normalize_angle(-2 * kPi), 2 * kPi, 1e-12);
    // A tiny negative angle loses its sign instead of wrapping to just under 2pi.
    EXPECT_EQ(Normalize_angle(-1e-9), 1e-9);
    const G_ARC arc{0, 0, 1, 3 * kPi / 2, kPi / 2};
    EXPECT_EQ(Angle_in_arc(&arc, 0), 1);
    EXPECT_EQ(Angle_in_arc(&arc, 2 * kPi - 1e-9), 1);
    EXPECT_EQ(Angle_in_arc(&arc, kPi), 0);
    // These two offsets bracket the angular tolerance: 0.5e-8 past the end still counts as inside,
    // 2e-8 does not.
    EXPECT_EQ(Angle_between(0, 1, 1 + 0.5e-8), 1);
    EXPECT_EQ(Angle_between(0, 1, 1 + 2e-8), 0);
}

TEST(RasterGeometry, NearestPointsOfSegmentsCirclesAndArcs) {
    G_POINT n;
    const G_LINE seg{0, 0, 10, 0};
    const G_POINT beyond{14, 3}, inside{4, 3};
    // The result is a squared distance: the foot is held at the end (10, 0), giving 4 * 4 + 3 * 3
    // = 25.
    EXPECT_DOUBLE_EQ(Dist2_point_segment(&seg, &beyond, &n), 16 + 9);
    EXPECT_EQ(n.x, 10);
    EXPECT_DOUBLE_EQ(Dist2_point_segment(&seg, &inside, &n), 9);
    EXPECT_EQ(n.x, 4);
    const G_LINE slanted{0, 0, 10, 10};
    const G_POINT off{0, 10};
    EXPECT_NEAR(Dist2_point_segment(&slanted, &off, &n), 50, 1e-9);
    EXPECT_NEAR(n.x, 5, 1e-9);

    const G_CIRC c{5, 5, 2};
    const G_POINT centre{5, 5};
    // The centre has no direction to the circle, so the point at angle 0, (7, 5), is expected, at
    // squared distance 2 * 2.
    EXPECT_EQ(Line_circle_nearest_point(&c, &centre, &n), 4);
    EXPECT_EQ(n.x, 7);
    const G_POINT far{5, 20};
    EXPECT_NEAR(Line_circle_nearest_point(&c, &far, &n), 169, 1e-9);
    EXPECT_NEAR(n.y, 7, 1e-9);

    // An arc from 0 to pi/2; a point whose direction misses it gets the nearer end.
    const G_ARC arc{0, 0, 1, 0, kPi / 2};
    const G_POINT below{2, -3};
    Arc_nearest_candidate(&arc, &below, &n);
    EXPECT_NEAR(n.x, 1, 1e-12);
    EXPECT_NEAR(n.y, 0, 1e-12);

    // y = 7 is the centre's 5 plus the radius 2, so the touching point must be counted once, not
    // as two equal crossings.
    const G_LINE tangent{-5, 7, 5, 7};
    G_POINT pts[2];
    EXPECT_EQ(Line_circle_intersections(&tangent, &c, pts), 1);
}

TEST(RasterGeometry, CircleThroughThreePoints) {
    const G_POINT a{0, 0}, b{2, 0}, c{0, 2}, d{4, 0};
    G_CIRC circle{-1, -1, -1};
    ASSERT_EQ(Circle_from_3_points(&a, &b, &c, &circle), 1);
    EXPECT_NEAR(circle.xcenter, 1, 1e-12);
    EXPECT_NEAR(circle.ycenter, 1, 1e-12);
    EXPECT_NEAR(circle.radius, std::sqrt(2.0), 1e-12);
    // The -1 values are markers: a refused collinear triple must leave the radius as it was.
    G_CIRC untouched{-1, -1, -1};
    EXPECT_EQ(Circle_from_3_points(&a, &b, &d, &untouched), 0);
    EXPECT_EQ(untouched.radius, -1);
}

TEST(RasterGeometry, AnglesMirrorClampAndHalveAlongArcs) {
    // Mirroring is twice the axis minus the angle: pi - pi/4 = 3pi/4. The next case gives -pi/2,
    // which must come back as 3pi/2.
    EXPECT_NEAR(Reflect_angle(kPi / 4, kPi / 2), 3 * kPi / 4, 1e-12);
    EXPECT_NEAR(Reflect_angle(kPi / 2, 0), 3 * kPi / 2, 1e-12);
    // Ends excluded, also across 0; the tolerance decides what an end is.
    EXPECT_EQ(Angle_strictly_between(1, 2, 1.5), 1);
    EXPECT_EQ(Angle_strictly_between(1, 2, 2 - 0.5e-8), 0);
    EXPECT_EQ(Angle_strictly_between(1, 2, 1), 0);
    EXPECT_EQ(Angle_strictly_between(5, 1, 0.5), 1);
    EXPECT_EQ(Angle_strictly_between(5, 1, 3), 0);
    EXPECT_EQ(Angle_between(1, 2, 1), 1);
    EXPECT_EQ(Nearer_angle(1, 2, 1.8), 2);
    EXPECT_EQ(Nearer_angle(1, 2, 1.5), 1);  // a tie keeps a

    // An arc through 0, from 3pi/2 to pi/2.
    const G_ARC arc{0, 0, 2, 3 * kPi / 2, kPi / 2};
    double a = 0.3;
    // The code names the end used: 0 leaves the angle alone, 1 moves it to stangle, 2 to endangle.
    EXPECT_EQ(Clamp_angle_to_arc(&arc, &a), 0);
    EXPECT_EQ(a, 0.3);
    a = kPi / 2 + 0.2;
    EXPECT_EQ(Clamp_angle_to_arc(&arc, &a), 2);
    EXPECT_EQ(a, kPi / 2);
    a = 3 * kPi / 2 - 0.2;
    EXPECT_EQ(Clamp_angle_to_arc(&arc, &a), 1);
    EXPECT_EQ(a, 3 * kPi / 2);
    G_POINT m;
    // Averaging the two angles would give pi, on the side the arc does not cover; half the sweep
    // of pi added to 3pi/2 gives 2pi.
    Arc_midpoint(&arc, &m);
    EXPECT_NEAR(m.x, 2, 1e-12);  // halfway is angle 0, not pi
    EXPECT_NEAR(m.y, 0, 1e-12);
    const G_ARC upper{0, 0, 2, 0, kPi};
    Arc_midpoint(&upper, &m);
    EXPECT_NEAR(m.y, 2, 1e-12);
    const G_POINT p{1, 2}, q{3, -4};
    Midpoint(&p, &q, &m);
    EXPECT_EQ(m.x, 2);
    EXPECT_EQ(m.y, -1);
}

TEST(RasterGeometry, PointsAgainstCirclesLinesAndSegments) {
    const G_CIRC c{0, 0, 5};
    const G_POINT on{3, 4}, in{1, 1}, out{6, 0};
    // Codes are 1 on, 2 inside, 3 outside; here 9 + 16 equals 25 exactly.
    EXPECT_EQ(Point_vs_circle(&c, &on), 1);
    EXPECT_EQ(Point_vs_circle(&c, &in), 2);
    EXPECT_EQ(Point_vs_circle(&c, &out), 3);

    // y = x + 1: exactly on it, above it (v > 0), below it.
    const G_LINE line{0, 1, 2, 3};
    const G_POINT exact{4, 5}, above{0, 3}, below{0, 0};
    EXPECT_EQ(Side_of_line_slope(&line, &exact), 1);
    EXPECT_EQ(Side_of_line_slope(&line, &above), 2);
    EXPECT_EQ(Side_of_line_slope(&line, &below), 3);

    const G_POINT a{0, 0}, b{10, 0}, mid{5, 3};
    // Addresses are compared, so the result must be one of the pointers passed in, not a copy.
    EXPECT_EQ(Farther_end(&a, &b, &mid), &a);  // a tie keeps the first
    const G_POINT nearA{1, 0};
    EXPECT_EQ(Farther_end(&a, &b, &nearA), &b);

    const G_LINE seg{0, 0, 10, 0};
    G_POINT s{4, 0};
    // The point is changed in place; 0 means it was kept, 1 and 2 that it moved to the first or
    // second end.
    EXPECT_EQ(Snap_to_segment(&seg, &s), 0);
    EXPECT_EQ(s.x, 4);
    s = G_POINT{-3, 1};
    EXPECT_EQ(Snap_to_segment(&seg, &s), 1);
    EXPECT_EQ(s.x, 0);
    s = G_POINT{12, 1};
    EXPECT_EQ(Snap_to_segment(&seg, &s), 2);
    EXPECT_EQ(s.x, 10);
}

TEST(RasterGeometry, ArcsThroughThreePointsAndTangents) {
    // Counter-clockwise from the first through the middle to the last, whichever way the
    // points are given.
    const G_POINT e{1, 0}, n{0, 1}, w{-1, 0}, s{0, -1};
    G_ARC arc{};
    ASSERT_EQ(Arc_from_3_points(&e, &n, &w, &arc), 1);
    EXPECT_NEAR(arc.stangle, 0, 1e-12);
    EXPECT_NEAR(arc.endangle, kPi, 1e-12);
    ASSERT_EQ(Arc_from_3_points(&w, &n, &e, &arc), 1);
    EXPECT_NEAR(arc.stangle, 0, 1e-12);
    EXPECT_NEAR(arc.endangle, kPi, 1e-12);
    // Passing through the bottom selects the lower half, from pi to an end reported as 0, not 2pi.
    ASSERT_EQ(Arc_from_3_points(&e, &s, &w, &arc), 1);
    EXPECT_NEAR(arc.stangle, kPi, 1e-12);
    EXPECT_NEAR(arc.endangle, 0, 1e-12);
    const G_POINT far{3, 0};
    EXPECT_EQ(Arc_from_3_points(&e, &w, &far, &arc), 0);

    const G_CIRC c{0, 0, 1};
    G_POINT t[2];
    const G_POINT p{2, 0};
    // The tangent points lie at 60 degrees either side of the x axis, since radius / distance =
    // 1/2. The loop accepts them in either order.
    ASSERT_EQ(Tangent_points(&c, &p, t), 2);
    for (const G_POINT& q : t) {
        EXPECT_NEAR(q.x * q.x + q.y * q.y, 1, 1e-12);
        EXPECT_NEAR((p.x - q.x) * q.x + (p.y - q.y) * q.y, 0, 1e-12);  // square to the radius
    }
    EXPECT_EQ(Tangent_points(&c, &e, t), 1);
    EXPECT_EQ(t[0].x, 1);
    const G_POINT inside{0.2, 0};
    EXPECT_EQ(Tangent_points(&c, &inside, t), 0);
    // The upper half keeps only the upper tangent point.
    const G_ARC upper{0, 0, 1, 0, kPi};
    // Of the points at 60 and 300 degrees only the first is on the arc, and it must land in t[0].
    ASSERT_EQ(Arc_tangent_points(&upper, &p, t), 1);
    EXPECT_GT(t[0].y, 0);
}

}  // namespace
