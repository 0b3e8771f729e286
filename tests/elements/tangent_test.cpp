// The tangent constructions on generated elements: every circle they give is checked
// against the picked elements' own geometry (the distance from its centre to the element
// is stationary at its radius), the touch point chosen is the one nearest the pick, and
// the cases without a solution are refused with nothing written.
#include "elements/construct/tangent.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "element_fixture.h"
#include "elements/arc.h"
#include "elements/fill.h"
#include "elements/line.h"
#include "elements/polyline.h"
#include "elements/veclist.h"

namespace {

using ElementPtr = std::shared_ptr<CVecElement>;

ElementPtr Line(double x1, double y1, double x2, double y2) {
    auto l = std::make_shared<CVecLine>();
    l->m_ptStart = CDPoint(x1, y1);
    l->m_ptEnd = CDPoint(x2, y2);
    return l;
}
ElementPtr Guide(double x1, double y1, double x2, double y2) {
    auto l = std::make_shared<CVecCLine>();
    l->m_ptStart = CDPoint(x1, y1);
    l->m_ptEnd = CDPoint(x2, y2);
    return l;
}
ElementPtr Circle(double cx, double cy, double r) {
    auto c = std::make_shared<CVecCircle>();
    c->m_ptCenter = CDPoint(cx, cy);
    c->m_dRadius = r;
    return c;
}
// The arc of the circle from angle a0 to a1 (degrees, counter-clockwise on the sheet).
ElementPtr Arc(double cx, double cy, double r, double a0, double a1) {
    auto a = std::make_shared<CVecArc>();
    a->m_ptCenter = CDPoint(cx, cy);
    a->m_dRadius = r;
    const double k = std::numbers::pi / 180;
    a->m_ptStart = CDPoint(cx + r * std::cos(a0 * k), cy - r * std::sin(a0 * k));
    a->m_ptEnd = CDPoint(cx + r * std::cos(a1 * k), cy - r * std::sin(a1 * k));
    return a;
}
ElementPtr Ellipse(double cx, double cy, double a, double b, double angle) {
    auto o = std::make_shared<CVecOval>();
    o->m_ptCenter = CDPoint(cx, cy);
    o->m_dRadiusX = a;
    o->m_dRadiusY = b;
    o->m_dAngle = angle;
    return o;
}
ElementPtr Poly(std::initializer_list<CDPoint> pts, bool closed) {
    auto p = std::shared_ptr<CVecPolyline>(new CVecPolyline, [](CVecPolyline* x) {
        x->FreeData();
        delete x;
    });
    for (const CDPoint& q : pts) p->AddVertex(q.x, q.y, TRUE);
    p->SetOpenFlag(closed ? 0 : 1);
    return p;
}

// A stationary value of |P(t) - c| over a closed curve P, nearest r: |value - r|.
double StationaryGap(const std::function<CDPoint(double)>& curve, const CDPoint& c, double r) {
    const int n = 7200;
    auto f = [&](double t) {
        const CDPoint p = curve(t);
        return std::hypot(p.x - c.x, p.y - c.y);
    };
    const double h = 2 * std::numbers::pi / n;
    double best = 1e300;
    for (int i = 0; i < n; ++i) {
        const double a = f((i - 1) * h), b = f(i * h), d = f((i + 1) * h);
        const bool minimum = b <= a && b <= d, maximum = b >= a && b >= d;
        if (!minimum && !maximum) continue;
        // Golden-section refinement of the extremum in [t - h, t + h].
        double lo = (i - 1) * h, hi = (i + 1) * h;
        for (int k = 0; k < 100; ++k) {
            const double m1 = lo + (hi - lo) * 0.382, m2 = lo + (hi - lo) * 0.618;
            const bool keepLeft = minimum ? f(m1) < f(m2) : f(m1) > f(m2);
            (keepLeft ? hi : lo) = keepLeft ? m2 : m1;
        }
        best = std::min(best, std::fabs(f((lo + hi) / 2) - r));
    }
    return best;
}

// How far the circle (c, r) is from touching the element's carrier: 0 when it touches.
// Lines and polyline segments count as their infinite lines, arcs as their circles.
double TouchGap(const CVecElement& e, const CDPoint& c, double r, int segment = 0) {
    auto lineGap = [&](CDPoint a, CDPoint b) {
        const double len = std::hypot(b.x - a.x, b.y - a.y);
        const double d = std::fabs((b.x - a.x) * (a.y - c.y) - (a.x - c.x) * (b.y - a.y)) / len;
        return std::fabs(d - r);
    };
    switch (e.GetType()) {
        case kVecLine: {
            const auto& l = static_cast<const CVecLine&>(e);
            return lineGap(l.m_ptStart, l.m_ptEnd);
        }
        case kVecCLine: {
            const auto& l = static_cast<const CVecCLine&>(e);
            return lineGap(l.m_ptStart, l.m_ptEnd);
        }
        case kVecPolyline: {
            const auto& p = static_cast<const CVecPolyline&>(e);
            return lineGap(p.m_pVertices[segment], p.m_pVertices[(segment + 1) % p.m_nCount]);
        }
        case kVecCircle:
        case kVecArc: {
            CDPoint o;
            double R;
            if (e.GetType() == kVecCircle) {
                o = static_cast<const CVecCircle&>(e).m_ptCenter;
                R = static_cast<const CVecCircle&>(e).m_dRadius;
            } else {
                o = static_cast<const CVecArc&>(e).m_ptCenter;
                R = static_cast<const CVecArc&>(e).m_dRadius;
            }
            const double d = std::hypot(c.x - o.x, c.y - o.y);
            return std::min(std::fabs(d - (r + R)), std::fabs(d - std::fabs(r - R)));
        }
        case kVecOval: {
            const auto& o = static_cast<const CVecOval&>(e);
            const double s = std::sin(o.m_dAngle), k = std::cos(o.m_dAngle);
            return StationaryGap(
                [&](double t) {
                    const double u = o.m_dRadiusX * std::cos(t), v = o.m_dRadiusY * std::sin(t);
                    return CDPoint(o.m_ptCenter.x + u * k - v * s, o.m_ptCenter.y + u * s + v * k);
                },
                c, r);
        }
        default:
            ADD_FAILURE() << "no touch test for type " << e.GetType();
            return 1e300;
    }
}

double Dist(const CDPoint& a, const CDPoint& b) { return std::hypot(a.x - b.x, a.y - b.y); }

constexpr double kTouch = 1e-6;

TEST(TangentConstruction, CentreAndTangentTakesTheCandidateNearestThePick) {
    struct Case {
        const char* what;
        ElementPtr e;
        CDPoint centre, pick, touch;
        double radius;
    };
    const Case cases[] = {
        // The foot of the perpendicular, whichever side the pick lies on.
        {"line", Line(0, 0, 100, 0), {30, 40}, {80, 5}, {30, 0}, 40},
        {"line picked beyond its end", Line(0, 0, 10, 0), {30, 40}, {-50, -5}, {30, 0}, 40},
        {"guideline", Guide(50, 0, 50, 10), {10, 20}, {50, 90}, {50, 20}, 40},
        // Of the two points of the circle on the centre line, the one nearer the pick.
        {"circle, near side", Circle(100, 100, 20), {40, 100}, {85, 101}, {80, 100}, 40},
        {"circle, far side", Circle(100, 100, 20), {40, 100}, {125, 99}, {120, 100}, 80},
        // The touch point lies outside the arc's sweep and still counts.
        {"arc outside its sweep",
         Arc(100, 100, 20, 90, 180),
         {160, 100},
         {130, 100},
         {120, 100},
         40},
        // A closed square: the closing segment takes part, its foot beyond the segment's
        // ends is a candidate too.
        {"closed polyline, closing side",
         Poly({{0, 0}, {100, 0}, {100, 100}, {0, 100}}, true),
         {30, 60},
         {-3, 40},
         {0, 60},
         30},
        {"open polyline, foot beyond the ends",
         Poly({{0, 0}, {100, 0}, {100, 100}}, false),
         {150, 50},
         {99, 50},
         {100, 50},
         50},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        double r = -1;
        CDPoint touch;
        ASSERT_TRUE(DispatchCenterTangent(c.centre, c.pick, c.e.get(), &r, &touch));
        EXPECT_NEAR(r, c.radius, 1e-9);
        EXPECT_NEAR(touch.x, c.touch.x, 1e-9);
        EXPECT_NEAR(touch.y, c.touch.y, 1e-9);
    }
    // An ellipse: the touch points are feet of normals from the centre; each pick gets
    // the one nearer to it.
    const ElementPtr ell = Ellipse(100, 80, 40, 20, 0.3);
    const CDPoint picks[2] = {{60, 60}, {150, 100}};
    CDPoint touches[2];
    for (int i = 0; i < 2; ++i) {
        double r = 0;
        ASSERT_TRUE(DispatchCenterTangent(CDPoint(90, 90), picks[i], ell.get(), &r, &touches[i]));
        EXPECT_LT(TouchGap(*ell, CDPoint(90, 90), r), kTouch);
        EXPECT_NEAR(Dist(touches[i], CDPoint(90, 90)), r, 1e-9);
    }
    EXPECT_LT(Dist(touches[0], picks[0]), Dist(touches[1], picks[0]));
    EXPECT_LT(Dist(touches[1], picks[1]), Dist(touches[0], picks[1]));
}

TEST(TangentConstruction, EachConstructionTouchesEveryKindOfElement) {
    const ElementPtr line = Line(0, 0, 200, 0);
    const ElementPtr guide = Guide(0, 150, 10, 150);
    const ElementPtr circle = Circle(100, 80, 25);
    const ElementPtr arc = Arc(100, 80, 25, 0, 30);  // its sweep is not consulted
    const ElementPtr ellipse = Ellipse(150, 90, 30, 15, 0.4);
    const ElementPtr poly = Poly({{0, 200}, {200, 200}, {200, 300}}, false);
    struct Kind {
        const char* what;
        ElementPtr e;
        CDPoint touch;   // a point of the element
        CDPoint normal;  // the unit normal there, towards the free side
        int segment;
    };
    const double c4 = std::cos(0.4), s4 = std::sin(0.4);
    const Kind kinds[] = {
        {"line", line, {60, 0}, {0, -1}, 0},
        {"guideline", guide, {60, 150}, {0, -1}, 0},
        {"circle", circle, {100, 55}, {0, -1}, 0},
        {"arc", arc, {75, 80}, {-1, 0}, 0},
        {"ellipse", ellipse, {150 - 30 * c4, 90 - 30 * s4}, {-c4, -s4}, 0},
        {"polyline segment", poly, {200, 260}, {1, 0}, 1},
    };
    for (const Kind& k : kinds) {
        SCOPED_TRACE(k.what);
        const CDPoint n = k.normal, t(-n.y, n.x);
        // Radius, tangent and point: radius 12 through a point 6 off the element.
        const CDPoint through = k.touch + n * 6 + t * 5;
        CDPoint centre;
        if (DispatchRadiusTangentPoint(12, k.touch, through, k.e.get(), &centre)) {
            EXPECT_NEAR(Dist(centre, through), 12, 1e-6);
            EXPECT_LT(TouchGap(*k.e, centre, 12, k.segment), kTouch);
        } else {
            ADD_FAILURE() << "radius, tangent and point found no circle";
        }
        // Two points and tangent.
        const CDPoint a = k.touch + n * 30 - t * 10, b = k.touch + n * 28 + t * 15;
        double r = 0;
        if (DispatchTwoPointsTangent(a, b, k.touch, k.e.get(), &centre, &r)) {
            EXPECT_NEAR(Dist(centre, a), r, 1e-6);
            EXPECT_NEAR(Dist(centre, b), r, 1e-6);
            EXPECT_LT(TouchGap(*k.e, centre, r, k.segment), kTouch);
        } else {
            ADD_FAILURE() << "two points and tangent found no circle";
        }
    }
}

TEST(TangentConstruction, TwoAndThreeElementConstructionsTouchEachElement) {
    const ElementPtr floor = Line(0, 0, 200, 0);
    const ElementPtr wall = Line(0, 0, 0, 200);
    const ElementPtr slope = Line(0, 150, 150, 0);
    const ElementPtr circle = Circle(120, 100, 30);
    const ElementPtr ellipse = Ellipse(60, 120, 30, 15, 0.2);
    const ElementPtr guide = Guide(0, 180, 10, 180);
    const ElementPtr poly = Poly({{-50, -50}, {250, -50}, {250, 250}}, false);
    struct Pair {
        const char* what;
        ElementPtr e1, e2;
        CDPoint t1, t2;
        int seg1 = 0, seg2 = 0;
    };
    const Pair pairs[] = {
        {"two crossing lines", floor, wall, {40, 0}, {0, 40}},
        {"line and circle", floor, circle, {120, 0}, {120, 70}},
        {"circle and guideline", circle, guide, {120, 130}, {120, 180}},
        {"line and ellipse", floor, ellipse, {60, 0}, {60, 105}},
        {"polyline segment and line", poly, floor, {250, 20}, {220, 0}, 1, 0},
    };
    for (const Pair& p : pairs) {
        SCOPED_TRACE(p.what);
        CDPoint centre;
        if (DispatchRadiusTwoTangents(60, p.t1, p.t2, p.e1.get(), p.e2.get(), &centre)) {
            EXPECT_LT(TouchGap(*p.e1, centre, 60, p.seg1), kTouch);
            EXPECT_LT(TouchGap(*p.e2, centre, 60, p.seg2), kTouch);
        } else {
            ADD_FAILURE() << "radius and two tangents found no circle";
        }
        // Through a point between the two touch points, a little aside.
        const CDPoint through((p.t1.x + p.t2.x) / 2 + 3, (p.t1.y + p.t2.y) / 2 + 4);
        double r = 0;
        if (DispatchTwoTangentsPoint(p.t1, p.t2, through, p.e1.get(), p.e2.get(), &centre, &r)) {
            EXPECT_NEAR(Dist(centre, through), r, 1e-6);
            EXPECT_LT(TouchGap(*p.e1, centre, r, p.seg1), 1e-5);
            EXPECT_LT(TouchGap(*p.e2, centre, r, p.seg2), 1e-5);
        } else {
            ADD_FAILURE() << "two tangents and point found no circle";
        }
    }
    // The circle inside the triangle of three lines, and one touching a circle and two lines.
    const CDPoint t3[3] = {{50, 0}, {0, 50}, {70, 80}};
    const CVecElement* const lines[3] = {floor.get(), wall.get(), slope.get()};
    CDPoint centre;
    double r = 0;
    ASSERT_TRUE(DispatchThreeTangents(t3, lines, &centre, &r));
    for (const CVecElement* e : lines) EXPECT_LT(TouchGap(*e, centre, r), 1e-5);
    EXPECT_GT(centre.x, 0);
    EXPECT_GT(centre.y, 0);
    const CDPoint m3[3] = {{120, 0}, {0, 100}, {90, 100}};
    const CVecElement* const mixed[3] = {floor.get(), wall.get(), circle.get()};
    ASSERT_TRUE(DispatchThreeTangents(m3, mixed, &centre, &r));
    for (const CVecElement* e : mixed) EXPECT_LT(TouchGap(*e, centre, r), 1e-5);
}

TEST(TangentConstruction, WithoutASolutionNothingIsWritten) {
    const ElementPtr floor = Line(0, 0, 200, 0);
    const ElementPtr ceiling = Line(0, 10, 200, 10);
    auto fill = std::make_shared<CVecFill>();
    auto edge = new CFillEdge;
    for (const CDPoint& q : {CDPoint(0, 0), CDPoint(10, 0), CDPoint(10, 10), CDPoint(0, 0)})
        edge->AddPoint(q.x, q.y);
    fill->AddEdge(edge);
    const ElementPtr lone = Poly({{5, 5}}, false);
    const CDPoint untouched(-777, -777);
    CDPoint centre = untouched;
    double r = -7;
    CDPoint touch = untouched;
    // Parallel lines 10 apart cannot both touch a circle of radius 8.
    EXPECT_FALSE(
        DispatchRadiusTwoTangents(8, {50, 0}, {60, 10}, floor.get(), ceiling.get(), &centre));
    // A fill, and a polyline without a segment, answer no construction.
    const CVecElement* const unsolvable[] = {fill.get(), lone.get()};
    for (const CVecElement* e : unsolvable) {
        EXPECT_FALSE(DispatchCenterTangent({1, 1}, {2, 2}, e, &r, &touch));
        EXPECT_FALSE(DispatchRadiusTangentPoint(5, {1, 1}, {3, 3}, e, &centre));
        EXPECT_FALSE(DispatchRadiusTwoTangents(5, {1, 1}, {50, 0}, e, floor.get(), &centre));
        EXPECT_FALSE(DispatchTwoPointsTangent({20, 20}, {30, 25}, {1, 1}, e, &centre, &r));
        EXPECT_FALSE(
            DispatchTwoTangentsPoint({1, 1}, {50, 0}, {40, 30}, e, floor.get(), &centre, &r));
        const CDPoint t[3] = {{1, 1}, {50, 0}, {60, 10}};
        const CVecElement* const es[3] = {e, floor.get(), ceiling.get()};
        EXPECT_FALSE(DispatchThreeTangents(t, es, &centre, &r));
    }
    EXPECT_EQ(centre, untouched);
    EXPECT_EQ(touch, untouched);
    EXPECT_EQ(r, -7);
}

TEST(TangentConstruction, PolylineSegmentIsTheOneUnderTheTouchPoint) {
    // An L whose short vertical leg is picked near the corner, with the two points far
    // along the long leg's line: the circle must touch the leg that was picked.
    const ElementPtr ell = Poly({{0, 0}, {100, 0}, {100, 100}}, false);
    const CDPoint touch(100, 5);
    CDPoint centre;
    double r = 0;
    ASSERT_TRUE(DispatchTwoPointsTangent({95, 90}, {80, 70}, touch, ell.get(), &centre, &r));
    EXPECT_LT(TouchGap(*ell, centre, r, 1), kTouch);
    EXPECT_NEAR(Dist(centre, {95, 90}), r, 1e-6);
    ASSERT_TRUE(DispatchRadiusTangentPoint(20, touch, {96, 3}, ell.get(), &centre));
    EXPECT_LT(TouchGap(*ell, centre, 20, 1), kTouch);
}

TEST(TangentConstruction, PickFindsTheNearestVisibleElementAtAnyDistance) {
    CVecList list;
    auto* line = new CVecLine;
    line->m_ptStart = CDPoint(0, 0);
    line->m_ptEnd = CDPoint(100, 0);
    ASSERT_GT(list.Add(std::unique_ptr<CVecElement>(line)), 0);
    auto* guide = new CVecCLine;
    guide->m_ptStart = CDPoint(0, 500);
    guide->m_ptEnd = CDPoint(100, 500);
    ASSERT_GT(list.Add(std::unique_ptr<CVecElement>(guide)), 0);
    auto* hidden = new CVecCircle;
    hidden->m_ptCenter = CDPoint(50, 300);
    hidden->m_dRadius = 10;
    hidden->m_nLayer = 1;
    ASSERT_GT(list.Add(std::unique_ptr<CVecElement>(hidden)), 0);
    CVecElement* e = nullptr;
    CDPoint q;
    // Far below everything but the guideline: with guidelines shown it wins.
    ASSERT_TRUE(PickTangentElement(list, TRUE, {40, 490}, &e, &q));
    EXPECT_EQ(e, guide);
    EXPECT_EQ(q, CDPoint(40, 500));
    // Hidden guidelines are never picked; the circle on the hidden layer neither.
    list.SetOwner(&kLayer1Hidden);
    ASSERT_TRUE(PickTangentElement(list, FALSE, {40, 490}, &e, &q));
    EXPECT_EQ(e, line);
    EXPECT_EQ(q, CDPoint(40, 0));
    list.SetOwner(nullptr);
    ASSERT_TRUE(PickTangentElement(list, FALSE, {40, 290}, &e, &q));
    EXPECT_EQ(e, hidden);
    CVecList empty;
    EXPECT_FALSE(PickTangentElement(empty, TRUE, {0, 0}, &e, &q));
}

}  // namespace
