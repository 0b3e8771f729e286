// Bounds, containment, snap points and feet of arcs, circles, ellipses and elliptic
// arcs, including degenerate geometry.
#include <algorithm>
#include <cmath>

#include "element_fixture.h"
#include "elements/arc.h"

namespace {
constexpr double kPi = 3.141592653589793;

// y grows downwards on the page, so {0, -10} is the top and the sweep covers the upper-right
// quarter. With reversed 1 the same two ends bound the other three quarters, which lets the tests
// check an arc against its complement.
CVecArc QuarterArc(int reversed) {
    CVecArc a;
    a.m_ptCenter = {0, 0};
    a.m_dRadius = 10;
    a.m_ptStart = {10, 0};
    a.m_ptEnd = {0, -10};  // a quarter counter-clockwise on the page
    a.m_bReversed = reversed;
    return a;
}

// The box of an elliptic arc found by walking the full ellipse and keeping the points
// that lie in the counter-clockwise (on the page) sweep from start to end.
CDRect SampledEArcBox(const CVecEArc& a) {
    // Reversed exchanges the roles of the ends, so from here on the sweep runs counter-clockwise
    // from s to e whichever way the arc is stored.
    const CDPoint& s = a.m_bReversed ? a.m_ptEnd : a.m_ptStart;
    const CDPoint& e = a.m_bReversed ? a.m_ptStart : a.m_ptEnd;
    auto dir = [&](const CDPoint& p) { return ArcDirectionAngle(a.m_ptCenter, p); };
    const double as = dir(s);
    double sweep = dir(e) - as;
    // The difference comes out negative when the sweep crosses the 0 angle; a full turn corrects
    // that. Equal directions leave a sweep of 0: an arc of its end points, not a whole ellipse.
    if (sweep < 0) sweep += 2 * kPi;
    CDRect box;
    const CDPoint ends[2] = {a.m_ptStart, a.m_ptEnd};
    // The ends go in first because the samples seldom land on them, and the box would fall short
    // wherever an end is the extreme point.
    GetPointsBounds(2, ends, &box);
    for (int i = 0; i < 20000; ++i) {
        const CDPoint q = a.PointAt(2 * kPi * i / 20000.0);
        double d = dir(q) - as;
        if (d < 0) d += 2 * kPi;
        if (d <= sweep) box.Union(CDRect(q.x, q.y, q.x, q.y));
    }
    return box;
}
}  // namespace

TEST(ArcBounds, QuarterAndItsComplement) {
    CDRect box;
    CVecArc a = QuarterArc(0);
    ASSERT_TRUE(a.GetBounds(&box));
    EXPECT_TRUE(RectNear(box, {0, -10, 10, 0}));
    a = QuarterArc(1);
    ASSERT_TRUE(a.GetBounds(&box));
    EXPECT_TRUE(RectNear(box, {-10, -10, 10, 10}));
}

TEST(ArcBounds, AxisPointsInsideTheSweep) {
    struct Case {
        CDPoint start, end;
        CDRect want;
    };
    // h is about 7.07, the coordinate of a point at 45 degrees on the circle. The centre and
    // m_bReversed keep their defaults, so the expected boxes rest on a centre at the origin and a
    // counter-clockwise sweep.
    const double r = 10, h = r * std::sqrt(0.5);
    const Case cases[] = {
        // From 45 degrees (up and right on the page) to 135 degrees: passes the top.
        {{h, -h}, {-h, -h}, {-h, -10, h, -h}},
        // From 315 degrees to 45 degrees: passes the right axis point across the 0 angle.
        {{h, h}, {h, -h}, {h, -h, 10, h}},
        // From 135 to 45 degrees: three quarters, everything but the top.
        {{-h, -h}, {h, -h}, {-10, -h, 10, 10}},
        // Start and end in the same direction: only the two points.
        {{10, 0}, {10, 0}, {10, 0, 10, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "case " << &c - &cases[0]);
        CVecArc a;
        a.m_dRadius = r;
        a.m_ptStart = c.start;
        a.m_ptEnd = c.end;
        CDRect box;
        a.GetBounds(&box);
        EXPECT_TRUE(RectNear(box, c.want, 1e-9));
    }
}

TEST(ArcContains, RadiusAndSweep) {
    const CVecArc a = QuarterArc(0);
    struct Case {
        CDPoint p;
        double tol;
        BOOL want;
    };
    const Case cases[] = {
        {{5, -5}, 0, TRUE},      // inside the quarter
        {{5, 5}, 0, FALSE},      // other side of the centre
        {{10, 0}, 0, TRUE},      // on the start direction
        {{0, -10.5}, 0, FALSE},  // beyond the radius
        {{0, -10.5}, 1, TRUE},   // within radius + tol
        {{-0.1, -9}, 0, FALSE},  // just past the end direction
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "tol " << c.tol << " "
                                        << "want " << c.want);
        EXPECT_EQ(a.ContainsPoint(c.p, c.tol), c.want) << c.p.x << "," << c.p.y;
    }
    const CVecArc r = QuarterArc(1);
    EXPECT_FALSE(r.ContainsPoint({5, -5}, 0));
    EXPECT_TRUE(r.ContainsPoint({5, 5}, 0));
    EXPECT_TRUE(r.ContainsPoint({-5, -5}, 0));
}

TEST(CircleContains, BoundaryIsInside) {
    CVecCircle c;
    c.m_ptCenter = {1, 1};
    c.m_dRadius = 5;
    // The distance is exactly 5 + 0.5, and these values have exact binary forms, so the limit
    // itself is tested without rounding getting in the way.
    EXPECT_TRUE(c.ContainsPoint({1 + 5.5, 1}, 0.5));
    EXPECT_FALSE(c.ContainsPoint({1 + 5.5001, 1}, 0.5));
    CDRect box;
    c.GetBounds(&box);
    EXPECT_EQ(box, CDRect(-4, -4, 6, 6));
}

TEST(OvalBounds, RotatedExtent) {
    CVecOval e;
    e.m_ptCenter = {10, 20};
    e.m_dRadiusX = 5;
    e.m_dRadiusY = 2;
    e.m_dAngle = kPi / 2;
    CDRect box;
    e.GetBounds(&box);
    // A quarter turn swaps the half extents to 2 along x and 5 along y, hence 10 - 2 to 10 + 2 by
    // 20 - 5 to 20 + 5. The tolerance is needed because cos(kPi / 2) is not exactly 0.
    EXPECT_TRUE(RectNear(box, {8, 15, 12, 25}, 1e-12));
    e.m_dAngle = 0.3;
    e.GetBounds(&box);
    // Every point of the ellipse lies in the box and the box is tight.
    double minX = 1e9, maxX = -1e9;
    CVecEArc asArc;
    asArc.m_ptCenter = e.m_ptCenter;
    asArc.m_dRadiusX = 5;
    asArc.m_dRadiusY = 2;
    asArc.m_dAngle = 0.3;
    for (int i = 0; i < 3600; ++i) {
        const CDPoint q = asArc.PointAt(2 * kPi * i / 3600);
        EXPECT_TRUE(box.PtInRect(q, 1e-12));
        minX = std::min(minX, q.x);
        maxX = std::max(maxX, q.x);
    }
    // The samples miss the extreme point by at most half a step, 0.00087 radians; with a half
    // width of about 4.8 that is less than 2e-6 in x, so 1e-5 leaves room.
    EXPECT_NEAR(minX, box.x1, 1e-5);
    EXPECT_NEAR(maxX, box.x2, 1e-5);
}

TEST(OvalContains, EnlargedEllipse) {
    CVecOval e;
    e.m_ptCenter = {0, 0};
    e.m_dRadiusX = 4;
    e.m_dRadiusY = 2;
    e.m_dAngle = kPi / 2;  // own x axis along the page's y
    EXPECT_TRUE(e.ContainsPoint({0, 3.9}, 0));
    EXPECT_FALSE(e.ContainsPoint({3.9, 0}, 0));
    // The tolerance lengthens the radii: the 2 across the page becomes 3, which takes in 2.9.
    EXPECT_TRUE(e.ContainsPoint({2.9, 0}, 1));
}

TEST(EArcBounds, MatchesTheSampledCurve) {
    struct Case {
        double rx, ry, angle, t0, t1;
        int reversed;
    };
    const Case cases[] = {
        {4, 2, 0, 0, -kPi / 2, 0}, {4, 2, 0, 0, -kPi / 2, 1}, {5, 2, 0.6, 0.3, -1.9, 0},
        {5, 2, 0.6, 0.3, -1.9, 1}, {3, 7, 2.5, 2.0, 1.0, 0},  {6, 1, 4.0, -0.2, 0.2, 0},
        {6, 1, 4.0, -0.2, 0.2, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "rx " << c.rx << " "
                                        << "ry " << c.ry << " "
                                        << "angle " << c.angle);
        CVecEArc a;
        a.m_ptCenter = {1, -2};
        a.m_dRadiusX = c.rx;
        a.m_dRadiusY = c.ry;
        a.m_dAngle = c.angle;
        // Taking the ends from PointAt puts them on the rotated ellipse. Cases that differ just in
        // reversed test the two complementary sweeps between the same ends.
        a.m_ptStart = a.PointAt(c.t0);
        a.m_ptEnd = a.PointAt(c.t1);
        a.m_bReversed = c.reversed;
        CDRect box;
        ASSERT_TRUE(a.GetBounds(&box));
        EXPECT_TRUE(RectNear(box, SampledEArcBox(a), 1e-3))
            << c.rx << " " << c.angle << " rev " << c.reversed;
    }
}

TEST(EArcContains, SweepAndEnlargedEllipse) {
    CVecEArc a;
    a.m_ptCenter = {0, 0};
    a.m_dRadiusX = 4;
    a.m_dRadiusY = 2;
    a.m_ptStart = {4, 0};
    a.m_ptEnd = {0, -2};  // the upper-right quarter on the page
    EXPECT_TRUE(a.ContainsPoint({1, -1}, 0));
    EXPECT_FALSE(a.ContainsPoint({1, 1}, 0));
    EXPECT_FALSE(a.ContainsPoint({-1, -1}, 0));
    // Inside the bounding rectangle of the quarter but off the ellipse: (3.9/4)^2 + (1.9/2)^2 is
    // about 1.85, above 1.
    EXPECT_FALSE(a.ContainsPoint({3.9, -1.9}, 0));
    // With the plain radii this point gives 0.25 + 0.81 = 1.06, just outside; with 4.5 and 2.5 it
    // gives about 0.72.
    EXPECT_TRUE(a.ContainsPoint({2, -1.8}, 0.5));
    a.m_bReversed = 1;
    EXPECT_FALSE(a.ContainsPoint({1, -1}, 0));
    EXPECT_TRUE(a.ContainsPoint({1, 1}, 0));
    EXPECT_TRUE(a.ContainsPoint({-1, -1}, 0));
}

TEST(CurvedElements, DegenerateGeometryNeverFails) {
    // Zero radii and coincident points: answers, no division by zero (UBSan watches).
    CVecArc arc;
    arc.m_dRadius = 0;
    CDRect box;
    EXPECT_TRUE(arc.GetBounds(&box));
    EXPECT_EQ(box, CDRect(0, 0, 0, 0));
    EXPECT_FALSE(arc.ContainsPoint({1, 0}, 0));
    EXPECT_TRUE(arc.ContainsPoint({0, 0}, 0));
    // A recognisable value that is no answer here: it must still be there after the call that
    // returns FALSE.
    CDPoint foot(7, 7);
    EXPECT_FALSE(arc.PerpendicularFoot({0, 0}, &foot));
    EXPECT_EQ(foot, CDPoint(7, 7));

    CVecCircle circle;
    circle.m_ptCenter = {2, 2};
    circle.m_dRadius = 5;
    // The centre is equally far from the whole rim, so no foot can be chosen. From {2, 12} the ray
    // to the centre meets the rim 5 away from it, at {2, 7}.
    EXPECT_FALSE(circle.PerpendicularFoot({2, 2}, &foot));
    EXPECT_TRUE(circle.PerpendicularFoot({2, 12}, &foot));
    EXPECT_TRUE(PointNear(foot, {2, 7}));

    CVecOval flat;
    flat.m_dRadiusX = 0;
    flat.m_dRadiusY = 0;
    EXPECT_TRUE(flat.GetBounds(&box));
    // Zero radii exclude even the oval's own centre, unlike the zero-radius arc above. For the
    // elliptic arc below one zero radius is enough, and a tolerance does not bring the point back.
    EXPECT_FALSE(flat.ContainsPoint({0, 0}, 0));
    EXPECT_FALSE(flat.PerpendicularFoot({0, 0}, &foot));

    CVecEArc earc;
    earc.m_dRadiusX = 0;
    earc.m_dRadiusY = 3;
    EXPECT_TRUE(earc.GetBounds(&box));
    EXPECT_FALSE(earc.ContainsPoint({0, 1}, 0));
    EXPECT_FALSE(earc.ContainsPoint({0, 1}, 1));
    earc.m_dRadiusX = 3;
    EXPECT_FALSE(earc.ContainsPoint({0, 0}, 0));  // the centre has no direction
}

TEST(CurvedElements, SnapPointsInOrder) {
    CVecCircle c;
    c.m_ptCenter = {1, 2};
    c.m_dRadius = 3;
    CDPoint pts[5];
    // A null buffer asks just for the count, so a caller can size the array before the second
    // call.
    EXPECT_EQ(c.GetSnapPoints(nullptr), 5);
    ASSERT_EQ(c.GetSnapPoints(pts), 5);
    // The order is centre, left, bottom, right, top on the page: {1, 5} has the larger y and so
    // lies below the centre.
    const CDPoint want[5] = {{1, 2}, {-2, 2}, {1, 5}, {4, 2}, {1, -1}};
    for (int i = 0; i < 5; ++i) EXPECT_EQ(pts[i], want[i]) << i;

    CVecOval e;
    e.m_ptCenter = {0, 0};
    e.m_dRadiusX = 4;
    e.m_dRadiusY = 2;
    ASSERT_EQ(e.GetSnapPoints(pts), 5);
    const CDPoint flat[5] = {{0, 0}, {-4, 0}, {0, 2}, {4, 0}, {0, -2}};
    for (int i = 0; i < 5; ++i) EXPECT_EQ(pts[i], flat[i]) << i;
    e.m_dAngle = kPi / 2;
    ASSERT_EQ(e.GetSnapPoints(pts), 5);
    const CDPoint turned[5] = {{0, 0}, {0, 4}, {-2, 0}, {0, -4}, {2, 0}};
    for (int i = 0; i < 5; ++i) EXPECT_TRUE(PointNear(pts[i], turned[i], 1e-12)) << i;

    CVecArc a = QuarterArc(0);
    ASSERT_EQ(a.GetSnapPoints(pts), 3);
    EXPECT_EQ(pts[0], CDPoint(0, 0));
    EXPECT_EQ(pts[1], CDPoint(10, 0));
    EXPECT_EQ(pts[2], CDPoint(0, -10));
}

TEST(CurvedElements, EllipseFootOnTheRayTowardsThePoint) {
    CVecEArc a;
    a.m_ptCenter = {1, 1};
    a.m_dRadiusX = 4;
    a.m_dRadiusY = 2;
    CDPoint foot;
    // The foot is where the ray from the centre towards the point meets the ellipse: 4 along x
    // gives {5, 1}, and 2 upwards gives {1, -1}. The ends of the arc are not set, and feet are
    // still found in both directions, so the sweep plays no part.
    ASSERT_TRUE(a.PerpendicularFoot({11, 1}, &foot));
    EXPECT_TRUE(PointNear(foot, {5, 1}, 1e-9));
    ASSERT_TRUE(a.PerpendicularFoot({1, -9}, &foot));
    EXPECT_TRUE(PointNear(foot, {1, -1}, 1e-9));
}
