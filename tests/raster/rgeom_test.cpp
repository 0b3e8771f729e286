// Plane geometry helpers of the raster engine.
#include <gtest/gtest.h>

#include <cmath>

#include "raster/rgeom.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

TEST(RasterGeometry, AnglesNormaliseAndLieOnArcs) {
    EXPECT_NEAR(Normalize_angle(-kPi / 2), 3 * kPi / 2, 1e-12);
    EXPECT_NEAR(Normalize_angle(7 * kPi), kPi, 1e-9);
    EXPECT_NEAR(Normalize_angle(-2 * kPi), 2 * kPi, 1e-12);
    EXPECT_EQ(Normalize_angle(-1e-9), 1e-9);
    const G_ARC arc{0, 0, 1, 3 * kPi / 2, kPi / 2};
    EXPECT_EQ(Angle_in_arc(&arc, 0), 1);
    EXPECT_EQ(Angle_in_arc(&arc, 2 * kPi - 1e-9), 1);
    EXPECT_EQ(Angle_in_arc(&arc, kPi), 0);
    EXPECT_EQ(Angle_between(0, 1, 1 + 0.5e-8), 1);
    EXPECT_EQ(Angle_between(0, 1, 1 + 2e-8), 0);
}

TEST(RasterGeometry, NearestPointsOfSegmentsCirclesAndArcs) {
    G_POINT n;
    const G_LINE seg{0, 0, 10, 0};
    const G_POINT beyond{14, 3}, inside{4, 3};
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
    G_CIRC untouched{-1, -1, -1};
    EXPECT_EQ(Circle_from_3_points(&a, &b, &d, &untouched), 0);
    EXPECT_EQ(untouched.radius, -1);
}

}  // namespace
