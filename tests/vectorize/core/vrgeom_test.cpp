/*
 * Tests the geometry helpers against hand-worked values: directions, angles, distances,
 * intersections, circumcentres and bisectors, then the routines that take records. Directions are
 * unit vectors scaled to 32767, and computed points come back through output pointers with a
 * result code beside them. Many cases sit at the edges of the rules, such as parallel lines,
 * tangent circles and coordinates out of range. The intersection tolerance is shared state: the
 * test that changes it must put it back.
 */
#include "vectorize/core/vrgeom.h"
#include "vectorize/vrdb_util.h"

namespace {

class Geometry : public VrDbTest {};

TEST_F(Geometry, UnitDirections) {
    struct Case {
        int dx, dy;
        int ux, uy;
    };
    // Components are cut towards zero, not rounded: for (3, 1), 32767 / sqrt 10 is 10361.8 and
    // gives 10361, and negative ones behave alike. (0, 0) has no direction and gives (0, 0).
    const Case cases[] = {{5, -5, 23169, -23169}, {0, 0, 0, 0},         {3, 0, 32767, 0},
                          {0, -7, 0, -32767},     {3, 1, 31085, 10361}, {-1, 3, -10361, 31085}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "case " << (&c - cases));
        std::int16_t ux, uy;
        Unit_direction(c.dx, c.dy, &ux, &uy);
        EXPECT_EQ(ux, c.ux) << c.dx << "," << c.dy;
        EXPECT_EQ(uy, c.uy) << c.dx << "," << c.dy;
    }
}

TEST_F(Geometry, AnglesAndSweeps) {
    // A full turn is close to 2^31, so a quarter is near 536870912. The expected values keep a
    // small excess, 14 here and 3 for three quarters, and so pin the conversion exactly.
    EXPECT_EQ(Angle_to_int(5, 5, 5, 9), 536870926);
    EXPECT_EQ(Angle_to_int(5, 5, 5, 1), 1610612739);
    EXPECT_EQ(Angle_to_int(0, 0, 1, 0), 0);
    EXPECT_FLOAT_EQ(Angle_of(0, 0, -1, 0), 3.1415927f);
    // The sweep runs from the first point to the second with falling angle: from (0, 10) to (10,
    // 0) is a quarter turn, and the reverse is three quarters. Equal directions count as a full
    // turn, whatever the distances, and a point on the centre gives 0.
    EXPECT_NEAR(Arc_sweep(0, 0, 0, 10, 10, 0), 3.14159265 / 2, 1e-6);
    EXPECT_NEAR(Arc_sweep(0, 0, 10, 0, 0, 10), 3 * 3.14159265 / 2, 1e-6);
    EXPECT_NEAR(Arc_sweep(0, 0, 10, 0, 20, 0), 2 * 3.14159265358979, 1e-12);
    EXPECT_EQ(Arc_sweep(0, 0, 0, 0, 10, 0), 0.0);
}

TEST_F(Geometry, PointDistancesAndFeet) {
    // At the centre the distance to the circle is the radius, hence 25.
    EXPECT_EQ(Dist2_point_circle(7, 9, 7, 9, 5), 25.0L);
    EXPECT_EQ(Dist2_point_circle(20, 0, 0, 0, 5), 225.0L);
    EXPECT_EQ(Dist2_point_line(3, 7, 0, 0, 32767, 0), 49.0L);
    EXPECT_EQ(Dist2_point_line2p(5, 4, 0, 0, 10, 0), 16.0L);
    std::int32_t fx, fy;
    EXPECT_EQ(Project_point_on_line(4, 9, 0, 2, 0, 32767, &fx, &fy), 1);
    EXPECT_EQ(std::make_pair(fx, fy), std::make_pair(0, 9));
    // A computed point out of range is still written, with result 2.
    EXPECT_EQ(Project_point_on_line(-4, 9, 0, 2, 32767, 0, &fx, &fy), 2);
    EXPECT_EQ(fx, -4);
    EXPECT_EQ(Point_in_box(5, 5, 10, 10, 0, 0), 1);
    EXPECT_EQ(Point_in_box(11, 5, 10, 10, 0, 0), 0);
    // With the line running towards larger x, the side of smaller y is the left.
    EXPECT_EQ(Point_left_of_line(5, -3, 0, 0, 10, 0), 1);
}

TEST_F(Geometry, CircleIntersectionCodes) {
    std::int32_t x1 = -1, y1 = -1, x2 = -1, y2 = -1;
    // A horizontal line through a circle: two points, the smaller parameter first.
    EXPECT_EQ(Circle_line_intersections(50, 50, 10, 0, 50, 100, 50, &x1, &y1, &x2, &y2),
              VR_ISECT_TWO_IN);
    EXPECT_EQ(std::make_tuple(x1, y1, x2, y2), std::make_tuple(40, 50, 60, 50));
    // With the first point out of range, the in-range one comes first.
    EXPECT_EQ(Circle_line_intersections(2, 50, 10, 0, 50, 100, 50, &x1, &y1, &x2, &y2),
              VR_ISECT_TWO_ONE_IN);
    EXPECT_EQ(std::make_tuple(x1, x2), std::make_tuple(12, -8));
    EXPECT_EQ(Circle_line_intersections(50, 50, 10, 0, 80, 100, 80, &x1, &y1, &x2, &y2),
              VR_ISECT_NONE);

    // A line at the radius from the centre touches within the tolerance.
    EXPECT_EQ(Line_circle_intersection(0, 60, 32767, 0, 50, 50, 10, &x1, &y1, &x2, &y2),
              VR_ISECT_TOUCH_IN);
    EXPECT_EQ(std::make_pair(x1, y1), std::make_pair(50, 60));
    EXPECT_EQ(Line_circle_intersection(0, 62, 32767, 0, 50, 50, 10, &x1, &y1, &x2, &y2),
              VR_ISECT_NONE);
    V_Set_intersect_tolerance(VR_EXT_UNIT);  // one pixel in the extended form
    // In extended units the line is 12 pixels from the centre and the radius is 11; the gap of one
    // pixel equals the tolerance, so it counts as touching.
    EXPECT_EQ(Line_circle_intersection(0, 62 * VR_EXT_UNIT, 32767, 0, 50 * VR_EXT_UNIT,
                                       50 * VR_EXT_UNIT, 11 * VR_EXT_UNIT, &x1, &y1, &x2, &y2),
              VR_ISECT_TOUCH_IN);
    V_Set_intersect_tolerance(1);

    EXPECT_EQ(Circle_circle_intersection(0, 100, 10, 15, 100, 10, &x1, &y1, &x2, &y2),
              VR_ISECT_TWO_IN);
    // The circles cross at x = 7.5 and at y 6.6 either side of 100, rounded to 8, 93 and 107.
    EXPECT_EQ(std::make_tuple(x1, y1, x2, y2), std::make_tuple(8, 93, 8, 107));
    EXPECT_EQ(Circle_circle_intersection(0, 100, 10, 20, 100, 10, &x1, &y1, &x2, &y2),
              VR_ISECT_TOUCH_IN);
    EXPECT_EQ(std::make_tuple(x1, y1, x2, y2), std::make_tuple(10, 100, 10, 100));
    // Identical circles share all their points, so no pair can be named and the result is none.
    EXPECT_EQ(Circle_circle_intersection(0, 100, 10, 0, 100, 10, &x1, &y1, &x2, &y2),
              VR_ISECT_NONE);
    EXPECT_EQ(Circle_circle_intersection(0, 100, 10, 40, 100, 10, &x1, &y1, &x2, &y2),
              VR_ISECT_NONE);
}

TEST_F(Geometry, CircumcentreHoldsForFarApartPointsToo) {
    struct Case {
        int x1, y1, x2, y2, x3, y3;
        int cx, cy, r;
    };
    // The second case overflows 32-bit products.
    const Case cases[] = {
        {0, 10, 10, 0, 0, -10, 0, 0, 10},
        {0, 3000000, 3000000, 0, 0, -3000000, 0, 0, 3000000},
        {67107840, 0, 0, 67107840, 0, 0, 33553920, 33553920, 47452409},
    };
    // The third case has its right angle at the origin, so the centre is the middle of the longest
    // side and the radius is 33553920 * sqrt 2, rounded to 47452409.
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "case " << (&c - cases));
        std::int32_t cx, cy, r;
        ASSERT_EQ(Circumcenter_3_points(c.x1, c.y1, c.x2, c.y2, c.x3, c.y3, &cx, &cy, &r), 1);
        EXPECT_EQ(std::make_tuple(cx, cy, r), std::make_tuple(c.cx, c.cy, c.r));
    }
    std::int32_t cx, cy, r;
    EXPECT_EQ(Circumcenter_3_points(0, 0, 5, 5, 10, 10, &cx, &cy, &r), 0);
}

TEST_F(Geometry, RecordRoutines) {
    VrRecord* a = Junction(VR_BLOB, 0, 0);
    VrRecord* b = Junction(VR_BLOB, 20, 0);
    VrRecord* c = Junction(VR_BLOB, 0, 10);
    VrRecord* d = Junction(VR_BLOB, 20, 10);
    VrRecord* s1 = Link(VR_LINK, a, b);
    s1->link.cx = 10, s1->link.cy = 0, s1->link.dx = 32767;
    VrRecord* s2 = Link(VR_LINK, c, d);
    s2->link.cx = 10, s2->link.cy = 10, s2->link.dx = 32767;
    VrRecord* circle = Link(VR_LINK_CIRCLE, c, c);
    // The circle reaches y = 20 - 10 = 10, the line of s2, and so touches it at (10, 10).
    circle->link.cx = 10, circle->link.cy = 20, circle->link.radius = 10;
    std::int32_t x, y;
    EXPECT_EQ(V_Record_intersection(a, s1, s2, &x, &y), 0);      // parallel
    EXPECT_EQ(V_Record_intersection(a, s2, circle, &x, &y), 2);  // tangent
    EXPECT_EQ(std::make_pair(x, y), std::make_pair(10, 10));

    // Equal distances go to the end.
    VrRecord* mid = Junction(VR_BLOB, 10, 5);
    EXPECT_EQ(V_Nearest_end_junction(10, 5, s1), b);
    std::int32_t ex, ey;
    V_Nearest_end_point(10, 5, s1, &ex, &ey);
    EXPECT_EQ(std::make_pair(ex, ey), std::make_pair(20, 0));
    EXPECT_EQ(V_Dist2_to_junction_end(0, 3, s1, a), 9.0L);
    EXPECT_EQ(V_Min_dist2_to_ends(18, 0, s1), 4.0L);
    EXPECT_EQ(V_Point_within_record(5, 3, s1), 0);  // within the ends but off the line
    EXPECT_EQ(V_Point_within_record(5, 0, s1), 1);
    EXPECT_EQ(V_Dist2_to_record(5, 3, s1), 9.0);
    // A junction has no line to measure to; the largest double stands for no distance and loses a
    // search for the minimum.
    EXPECT_EQ(V_Dist2_to_record(5, 3, mid), 1.7976931348623157e308);
}

TEST_F(Geometry, PointWithinArcTestsTheSweepOrItsComplement) {
    VrRecord* a = Junction(VR_BLOB, 10, 0);
    VrRecord* b = Junction(VR_BLOB, 0, 10);
    // About the origin: the quarter from (0, 10) to (10, 0), and the three-quarter arc
    // from (10, 0) to (0, 10).
    VrRecord* quarter = Link(VR_LINK_ARC, b, a);
    VrRecord* major = Link(VR_LINK_ARC, a, b);
    // Only the radius is set here; the cases rely on the centre being at the origin already.
    for (VrRecord* r : {quarter, major}) r->link.radius = 10;
    struct Case {
        int x, y;
        int inQuarter;
    };
    const Case cases[] = {{7, 7, 1}, {10, 0, 1}, {-7, 7, 0}, {-7, -7, 0}, {7, -7, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "case " << (&c - cases));
        EXPECT_EQ(V_Point_within_arc(c.x, c.y, quarter), c.inQuarter) << c.x << "," << c.y;
        // (10, 0) is an end of both arcs, so the complement rule does not hold there.
        if (c.x != 10) {
            EXPECT_EQ(V_Point_within_arc(c.x, c.y, major), 1 - c.inQuarter) << c.x << "," << c.y;
        }
    }
}

TEST_F(Geometry, Bisectors) {
    std::int32_t x, y;
    std::int16_t dx, dy;
    // Parallel lines: midway, with the first line's direction.
    EXPECT_EQ(Line_line_bisector(0, 0, 32767, 0, 0, 10, 32767, 0, &x, &y, &dx, &dy), 1);
    EXPECT_EQ(std::make_tuple(x, y, dx, dy),
              std::make_tuple(0, 5, std::int16_t(32767), std::int16_t(0)));
    // Separate circles: the point between their nearest points, perpendicular to the centres.
    EXPECT_EQ(Circle_circle_bisector(0, 0, 10, 40, 0, 10, &x, &y, &dx, &dy), 1);
    // The facing points are (10, 0) and (30, 0), so the middle is at x = 20.
    EXPECT_EQ(std::make_tuple(x, y, dx, dy),
              std::make_tuple(20, 0, std::int16_t(0), std::int16_t(-32767)));
    // The centres are 5 apart, and 5 + 10 is less than 30.
    EXPECT_EQ(Circle_circle_bisector(0, 0, 30, 5, 0, 10, &x, &y, &dx, &dy),
              0);  // one inside the other
}

}  // namespace
