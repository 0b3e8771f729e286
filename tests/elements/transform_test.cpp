// Move, scale, rotate and mirror of every element type, checked against the point
// formulas, plus the types and operations that leave an element unchanged.
#include <functional>
#include <string>
#include <vector>

#include "element_fixture.h"
#include "elements/arc.h"
#include "elements/dimension.h"
#include "elements/fill.h"
#include "elements/line.h"
#include "elements/polyline.h"
#include "elements/text.h"

namespace {

// One row of the table that drives the generic tests below. The two accessor functions hide the
// concrete type, so one loop can read the positions before an operation, work out the expected
// ones by formula and compare. Fields that neither accessor reports, such as angles and pen
// widths, need tests of their own.
struct Sample {
    std::string name;
    // Returns a new element at each call, owned by the caller; the tests wrap it in ElemPtr. A
    // test that needs an untouched element simply calls it again.
    std::function<CVecElement*()> make;
    // The element's position fields, in a fixed order.
    std::function<std::vector<CDPoint>(const CVecElement*)> points;
    // Lengths that scale with k (radii, semi-axes, text width and height).
    std::function<std::vector<double>(const CVecElement*)> lengths;
};

// Builds an edge on the heap, with the points in the order listed. The callers pass it straight to
// AddEdge and keep no pointer to it.
CFillEdge* Edge(std::initializer_list<CDPoint> pts) {
    auto* e = new CFillEdge;
    for (const CDPoint& p : pts) e->AddPoint(p.x, p.y);
    return e;
}

// The order of the rows matters: the fill is the tenth row pushed, and NoOpTypesAndOperations
// fetches it as Samples()[9]. The names matter too, because the mirror test skips rows by name.
// Add new rows at the end.
std::vector<Sample> Samples() {
    std::vector<Sample> s;
    s.push_back({"line",
                 [] {
                     auto* l = new CVecLine;
                     l->m_ptStart = {1, 2};
                     l->m_ptEnd = {7, -3};
                     // The width is left out of the lengths below because Scale does not touch it;
                     // LineExamples checks that 0.35 stays 0.35.
                     l->m_dWidth = 0.5;
                     return l;
                 },
                 [](const CVecElement* e) {
                     auto* l = static_cast<const CVecLine*>(e);
                     return std::vector<CDPoint>{l->m_ptStart, l->m_ptEnd};
                 },
                 [](const CVecElement*) { return std::vector<double>{}; }});
    s.push_back({"guideline",
                 [] {
                     auto* l = new CVecCLine;
                     l->m_ptStart = {-4, 2};
                     l->m_ptEnd = {6, 6};
                     return l;
                 },
                 [](const CVecElement* e) {
                     auto* l = static_cast<const CVecCLine*>(e);
                     return std::vector<CDPoint>{l->m_ptStart, l->m_ptEnd};
                 },
                 [](const CVecElement*) { return std::vector<double>{}; }});
    s.push_back({"arrow",
                 [] {
                     auto* a = new CVecArrow;
                     a->m_ptBarb1 = {0, 1};
                     a->m_ptTip = {3, 0};
                     a->m_ptBarb2 = {0, -1};
                     return a;
                 },
                 [](const CVecElement* e) {
                     auto* a = static_cast<const CVecArrow*>(e);
                     return std::vector<CDPoint>{a->m_ptBarb1, a->m_ptTip, a->m_ptBarb2};
                 },
                 [](const CVecElement*) { return std::vector<double>{}; }});
    s.push_back({"arc",
                 [] {
                     auto* a = new CVecArc;
                     a->m_ptCenter = {5, 5};
                     // Both ends lie on the circle: (7, 5) is the centre plus (2, 0) and (5, 3) is
                     // the centre plus (0, -2).
                     a->m_dRadius = 2;
                     a->m_ptStart = {7, 5};
                     a->m_ptEnd = {5, 3};
                     return a;
                 },
                 [](const CVecElement* e) {
                     auto* a = static_cast<const CVecArc*>(e);
                     return std::vector<CDPoint>{a->m_ptCenter, a->m_ptStart, a->m_ptEnd};
                 },
                 [](const CVecElement* e) {
                     return std::vector<double>{static_cast<const CVecArc*>(e)->m_dRadius};
                 }});
    s.push_back({"circle",
                 [] {
                     auto* c = new CVecCircle;
                     c->m_ptCenter = {-2, 8};
                     c->m_dRadius = 3;
                     return c;
                 },
                 [](const CVecElement* e) {
                     return std::vector<CDPoint>{static_cast<const CVecCircle*>(e)->m_ptCenter};
                 },
                 [](const CVecElement* e) {
                     return std::vector<double>{static_cast<const CVecCircle*>(e)->m_dRadius};
                 }});
    s.push_back({"ellipse",
                 [] {
                     auto* o = new CVecOval;
                     o->m_ptCenter = {3, 4};
                     o->m_dRadiusX = 5;
                     o->m_dRadiusY = 2;
                     // Neither accessor reports the angle, so the generic tests cannot see it
                     // change; EllipseAngles checks it.
                     o->m_dAngle = 0.4;
                     return o;
                 },
                 [](const CVecElement* e) {
                     return std::vector<CDPoint>{static_cast<const CVecOval*>(e)->m_ptCenter};
                 },
                 [](const CVecElement* e) {
                     auto* o = static_cast<const CVecOval*>(e);
                     return std::vector<double>{o->m_dRadiusX, o->m_dRadiusY};
                 }});
    s.push_back({"elliptic arc",
                 [] {
                     auto* a = new CVecEArc;
                     a->m_ptCenter = {0, 0};
                     a->m_dRadiusX = 4;
                     a->m_dRadiusY = 2;
                     // The ends sit on the axes of the ellipse, 4 along x and 2 along y, so they
                     // are points of the curve without any trigonometry.
                     a->m_ptStart = {4, 0};
                     a->m_ptEnd = {0, -2};
                     return a;
                 },
                 [](const CVecElement* e) {
                     auto* a = static_cast<const CVecEArc*>(e);
                     return std::vector<CDPoint>{a->m_ptCenter, a->m_ptStart, a->m_ptEnd};
                 },
                 [](const CVecElement* e) {
                     auto* a = static_cast<const CVecEArc*>(e);
                     return std::vector<double>{a->m_dRadiusX, a->m_dRadiusY};
                 }});
    s.push_back({"text",
                 [] {
                     auto* t = new CVecText;
                     t->m_ptPos = {10, 20};
                     // The direction is not a position: moving or scaling it by the point formulas
                     // would be meaningless. Only m_ptPos is therefore reported as a point.
                     t->m_ptDir = {1, 0};
                     t->m_dWidth = 30;
                     t->m_dHeight = 5;
                     t->m_strText = "ab";
                     return t;
                 },
                 [](const CVecElement* e) {
                     return std::vector<CDPoint>{static_cast<const CVecText*>(e)->m_ptPos};
                 },
                 [](const CVecElement* e) {
                     auto* t = static_cast<const CVecText*>(e);
                     return std::vector<double>{t->m_dWidth, t->m_dHeight};
                 }});
    s.push_back({"polyline",
                 [] {
                     auto* p = new CVecPolyline;
                     p->AddVertex(0, 0, 0);
                     p->AddVertex(4, 1, 0);
                     p->AddVertex(2, 6, 0);
                     return p;
                 },
                 [](const CVecElement* e) {
                     auto* p = static_cast<const CVecPolyline*>(e);
                     return std::vector<CDPoint>(p->m_pVertices, p->m_pVertices + p->m_nCount);
                 },
                 [](const CVecElement*) { return std::vector<double>{}; }});
    s.push_back({"fill",
                 [] {
                     auto* f = new CVecFill;
                     // Each edge repeats its first point at the end, which closes the outline.
                     // With two edges of four points the accessor below must return eight.
                     f->AddEdge(Edge({{0, 0}, {4, 0}, {4, 4}, {0, 0}}));
                     f->AddEdge(Edge({{10, 10}, {12, 10}, {10, 13}, {10, 10}}));
                     return f;
                 },
                 [](const CVecElement* e) {
                     auto* f = static_cast<const CVecFill*>(e);
                     std::vector<CDPoint> v;
                     // Joins the points of the edges into one list, in edge order, so an operation
                     // that skipped the second edge would show up as a mismatch at index 4 or
                     // later.
                     for (int i = 0; i < f->m_nEdgeCount; ++i)
                         v.insert(v.end(), f->m_ppEdges[i]->m_pPoints,
                                  f->m_ppEdges[i]->m_pPoints + f->m_ppEdges[i]->m_nCount);
                     return v;
                 },
                 [](const CVecElement*) { return std::vector<double>{}; }});
    return s;
}

void ExpectPoints(const std::string& what, const std::vector<CDPoint>& got,
                  const std::vector<CDPoint>& want) {
    // The size check must be fatal, since the loop indexes want by the size of got. In a helper,
    // ASSERT leaves only the helper, so the calling test goes on with its next check.
    ASSERT_EQ(got.size(), want.size()) << what;
    for (size_t i = 0; i < got.size(); ++i)
        EXPECT_TRUE(PointNear(got[i], want[i], 1e-9)) << what << " point " << i;
}

}  // namespace

// The expected points are always computed from the untouched positions in before, never from the
// element's own later state, so one operation cannot hide an error in another.
TEST(ElementTransform, MoveScaleRotateFollowThePointFormulas) {
    const CDPoint centre(1.5, -2.0);
    // The factor is negative on purpose of coverage: points go through the centre to the other
    // side, and lengths must take the sign as well. A radius of 2 becomes -3.5, not 3.5.
    const double angle = 0.7, c = std::cos(angle), s = std::sin(angle), k = -1.75;
    for (const Sample& sm : Samples()) {
        ElemPtr<> e(sm.make());
        const auto before = sm.points(e.get());
        const auto lenBefore = sm.lengths(e.get());

        e->Move(3, -4);
        std::vector<CDPoint> want;
        for (const CDPoint& p : before) want.push_back({p.x + 3, p.y - 4});
        ExpectPoints(sm.name + " move", sm.points(e.get()), want);
        // Undoes the move so that scaling starts from before again. The sample coordinates are
        // whole numbers, so adding and subtracting 3 and 4 leaves no rounding error.
        e->Move(-3, 4);

        e->Scale(&centre, k);
        want.clear();
        // For the line's start (1, 2): x = 1.5 + (-0.5)(-1.75) = 2.375 and y = -2 + 4(-1.75) = -9.
        for (const CDPoint& p : before)
            want.push_back({centre.x + (p.x - centre.x) * k, centre.y + (p.y - centre.y) * k});
        ExpectPoints(sm.name + " scale", sm.points(e.get()), want);
        const auto lenAfter = sm.lengths(e.get());
        // Types without lengths return an empty vector and pass through here without a check.
        for (size_t i = 0; i < lenAfter.size(); ++i)
            EXPECT_DOUBLE_EQ(lenAfter[i], lenBefore[i] * k) << sm.name;

        // A fresh element is needed, because e has been scaled by now and no longer matches
        // before.
        ElemPtr<> r(sm.make());
        r->Rotate(&centre, c, s);
        want.clear();
        for (const CDPoint& p : before) {
            const double dx = p.x - centre.x, dy = p.y - centre.y;
            // With y pointing down the page, a positive angle has to turn x towards negative y.
            // For c = 0 and s = 1 the offset (1, 0) becomes (0, -1), which is up on the page.
            want.push_back({centre.x + c * dx + s * dy, centre.y - s * dx + c * dy});
        }
        ExpectPoints(sm.name + " rotate", sm.points(r.get()), want);
    }
}

// Pins the sign of the rotation with plain numbers, apart from the formula used above: a point to
// the right of the origin ends up above it, at negative y.
TEST(ElementTransform, QuarterTurnIsCounterClockwiseOnThePage) {
    CVecLine l;
    l.m_ptStart = {1, 0};
    l.m_ptEnd = {2, 0};
    const CDPoint o(0, 0);
    l.Rotate(&o, 0, 1);
    EXPECT_TRUE(PointNear(l.m_ptStart, {0, -1}));
    EXPECT_TRUE(PointNear(l.m_ptEnd, {0, -2}));
}

TEST(ElementTransform, MirrorModesOfPointElements) {
    // Every mirrored type except arcs, texts and guidelines keeps its point order.
    struct Case {
        // Modes 0 and 1 mirror x or y within an extent (w or h); modes 2 and 3 mirror x or y about
        // a coordinate (x or y). Each case fills in just the value its mode uses.
        int mode;
        int w, h;
        double x, y;
    };
    // The odd width in the last case puts the axis at 50.5: x = 1 must go to 100. Halving the
    // width as an integer first would give 99.
    const Case cases[] = {{0, 100, 0, 0, 0},
                          {1, 0, 60, 0, 0},
                          {2, 0, 0, 7.5, 0},
                          {3, 0, 0, 0, -2.5},
                          {0, 101, 0, 0, 0}};
    for (const Sample& sm : Samples()) {
        // These types do not follow the plain point formula: guidelines stay put, arcs swap their
        // ends, and a text may move its position to the other end of the baseline. Circles and
        // ellipses stay in because only their centre is compared.
        if (sm.name == "guideline" || sm.name == "arc" || sm.name == "elliptic arc" ||
            sm.name == "text")
            continue;
        for (const Case& k : cases) {
            SCOPED_TRACE(testing::Message() << "mode " << k.mode << " "
                                            << "w " << k.w << " "
                                            << "h " << k.h);
            ElemPtr<> e(sm.make());
            std::vector<CDPoint> want = sm.points(e.get());
            for (CDPoint& p : want) {
                if (k.mode == 0) p.x = k.w - p.x;
                if (k.mode == 1) p.y = k.h - p.y;
                // The axis counts twice because the distance to it is kept on the other side: with
                // the axis at 7.5, x = 1 becomes 15 - 1 = 14.
                if (k.mode == 2) p.x = 2 * k.x - p.x;
                if (k.mode == 3) p.y = 2 * k.y - p.y;
            }
            e->Mirror(k.mode, k.w, k.h, k.x, k.y);
            ExpectPoints(sm.name + " mirror " + std::to_string(k.mode), sm.points(e.get()), want);
        }
        // FlipY is the horizontal mirror at y; modes beyond 3 change nothing.
        ElemPtr<> f(sm.make());
        // Two separate elements from the same row, one for each route to the same result.
        ElemPtr<> m(sm.make());
        f->FlipY(3.25);
        m->Mirror(3, 0, 0, 0, 3.25);
        ExpectPoints(sm.name + " flip", sm.points(f.get()), sm.points(m.get()));
        ElemPtr<> n(sm.make());
        const auto before = sm.points(n.get());
        // The values on either side of the valid range 0 to 3. The extents and coordinates are not
        // zero, so a mode that was wrongly accepted would move the points.
        n->Mirror(4, 100, 100, 1, 1);
        n->Mirror(-1, 100, 100, 1, 1);
        ExpectPoints(sm.name + " mode 4", sm.points(n.get()), before);
    }
}

// The steps share one line, and the scaling at the end works on the coordinates that FlipY left
// behind.
TEST(ElementTransform, LineExamples) {
    CVecLine l;
    l.m_ptStart = {10, 0};
    l.m_ptEnd = {20, 0};
    // 100 - 10 = 90 and 100 - 20 = 80. The ends keep their roles, so the line now runs from right
    // to left.
    l.Mirror(0, 100, 0, 0, 0);
    EXPECT_EQ(l.m_ptStart, CDPoint(90, 0));
    EXPECT_EQ(l.m_ptEnd, CDPoint(80, 0));
    l.m_ptStart = {0, 2};
    l.m_ptEnd = {5, 4};
    // Mirrors about y = 10: 20 - 2 = 18 and 20 - 4 = 16.
    l.FlipY(10);
    EXPECT_EQ(l.m_ptStart, CDPoint(0, 18));
    EXPECT_EQ(l.m_ptEnd, CDPoint(5, 16));
    l.m_dWidth = 0.35;
    const CDPoint o(0, 0);
    l.Scale(&o, 2);
    EXPECT_EQ(l.m_ptEnd, CDPoint(10, 32));
    EXPECT_EQ(l.m_dWidth, 0.35);
}

TEST(ElementTransform, NoOpTypesAndOperations) {
    const CDPoint p(1, 2);
    // Guidelines move, scale and rotate but never mirror.
    CVecCLine g;
    g.m_ptStart = {1, 1};
    g.m_ptEnd = {5, 3};
    // Both the extents and the axis coordinates are set, so that each mode would visibly move the
    // points if it acted: x = 1 would become 99 in mode 0 and 13 in mode 2.
    for (int mode = 0; mode < 4; ++mode) g.Mirror(mode, 100, 100, 7, 7);
    g.FlipY(4);
    g.MirrorLine(&p, 0, 1);
    EXPECT_EQ(g.m_ptStart, CDPoint(1, 1));
    EXPECT_EQ(g.m_ptEnd, CDPoint(5, 3));

    // A fill ignores the mirror in a line.
    ElemPtr<> fill(Samples()[9].make());
    // Each call of Samples() builds a new table that is gone at the end of the statement. That is
    // harmless here, because the points are returned by value and the element is held by fill.
    const auto before = Samples()[9].points(fill.get());
    fill->MirrorLine(&p, 0.6, 0.8);
    ExpectPoints("fill", Samples()[9].points(fill.get()), before);

    // A dimension takes part in no transformation.
    CVecDimension d;
    d.m_ptMeasure1 = {1, 2};
    d.m_ptMeasure2 = {3, 4};
    d.m_ptPlace = {5, 6};
    d.m_dLength = 9;
    // The operations run one after another and the fields are compared once at the end, against
    // the values set above.
    d.Move(10, 10);
    d.Scale(&p, 3);
    d.Rotate(&p, 0, 1);
    d.Mirror(2, 0, 0, 5, 5);
    d.FlipY(1);
    d.MirrorLine(&p, 0, 1);
    EXPECT_EQ(d.m_ptMeasure1, CDPoint(1, 2));
    EXPECT_EQ(d.m_ptMeasure2, CDPoint(3, 4));
    EXPECT_EQ(d.m_ptPlace, CDPoint(5, 6));
    EXPECT_EQ(d.m_dLength, 9);
}

// A mirror reverses the direction of travel along a curve. Arcs run from start to end in a fixed
// direction, so the two ends must trade places for the arc to cover the same piece.
TEST(ElementTransform, ArcsSwapEndsWhenMirroredAndTwiceRestores) {
    CVecArc a;
    a.m_ptCenter = {0, 0};
    a.m_dRadius = 10;
    a.m_ptStart = {10, 0};
    a.m_ptEnd = {0, -10};
    // The old start (10, 0) lands on (30, 0) and the old end (0, -10) on (40, -10); after the swap
    // these are the new end and start. The flag m_bReversed stays 0, since the swap already does
    // its work.
    a.Mirror(0, 40, 0, 0, 0);
    EXPECT_EQ(a.m_ptCenter, CDPoint(40, 0));
    EXPECT_EQ(a.m_ptStart, CDPoint(40, -10));
    EXPECT_EQ(a.m_ptEnd, CDPoint(30, 0));
    EXPECT_EQ(a.m_bReversed, 0);
    a.Mirror(0, 40, 0, 0, 0);
    EXPECT_EQ(a.m_ptStart, CDPoint(10, 0));
    EXPECT_EQ(a.m_ptEnd, CDPoint(0, -10));
    // The mirrored quarter keeps its shape: still the quarter between the two axis points.
    a.FlipY(0);
    EXPECT_EQ(a.m_ptStart, CDPoint(0, 10));
    EXPECT_EQ(a.m_ptEnd, CDPoint(10, 0));
    CDRect box;
    a.GetBounds(&box);
    // The box tells the quarter from the other three quarters. With the ends not swapped, the arc
    // would run the long way round and the box would reach -10.
    EXPECT_TRUE(RectNear(box, {0, 0, 10, 10}));
    // An unknown mode must skip the swap of the ends as well as the mirroring of the points.
    a.Mirror(7, 40, 0, 0, 0);
    EXPECT_EQ(a.m_ptStart, CDPoint(0, 10));
}

TEST(ElementTransform, EllipseAngles) {
    const double pi = 3.141592653589793;
    const CDPoint o(0, 0);
    CVecOval e;
    e.m_dAngle = 0.1;
    // Rotate gets a cosine and a sine, not an angle, yet the stored angle has to change by 0.3. It
    // goes down because y points down the page: 0.1 - 0.3 = -0.2, brought up to about 6.083.
    e.Rotate(&o, std::cos(0.3), std::sin(0.3));
    EXPECT_NEAR(e.m_dAngle, 0.1 - 0.3 + 2 * pi, 1e-12);
    e.m_dAngle = 0.5;
    e.Mirror(1, 0, 10, 0, 0);
    // The same orientation as 2 pi - 0.5, one full turn further: about 12.07 is stored instead of
    // 5.78. Code that reads the angle cannot count on it being below 2 pi.
    EXPECT_DOUBLE_EQ(e.m_dAngle, 4 * pi - 0.5);  // not brought back below 2 pi
    e.m_dAngle = 0.5;
    e.Mirror(2, 0, 0, 1, 0);
    EXPECT_DOUBLE_EQ(e.m_dAngle, 2 * pi - 0.5);
    e.m_dAngle = 0.5;
    e.m_ptCenter = {0, 3};
    e.FlipY(1);
    EXPECT_DOUBLE_EQ(e.m_dAngle, 2 * pi - 0.5);
    EXPECT_EQ(e.m_ptCenter, CDPoint(0, -1));

    CVecEArc a;
    a.m_ptStart = {1, 0};
    a.m_ptEnd = {0, 1};
    a.m_dAngle = 0.5;
    a.Mirror(2, 0, 0, 0, 0);
    // An elliptic arc turns by pi - angle in a left-right mirror and by 2 pi - angle in an up-down
    // one. The full ellipse above can use the second form for both, as a half turn maps it onto
    // itself.
    EXPECT_NEAR(a.m_dAngle, pi - 0.5, 1e-15);
    // The old end (0, 1) lies on the axis and stays, and the old start goes to (-1, 0); then the
    // two trade places as for a circular arc.
    EXPECT_EQ(a.m_ptStart, CDPoint(0, 1));
    EXPECT_EQ(a.m_ptEnd, CDPoint(-1, 0));
    a.m_dAngle = 0.5;
    a.Mirror(3, 0, 0, 0, 0);
    EXPECT_NEAR(a.m_dAngle, 2 * pi - 0.5, 1e-15);
    a.m_dAngle = 4.0;
    a.Mirror(0, 0, 0, 0, 0);  // pi - 4 is negative: brought into [0, 2 pi)
    EXPECT_NEAR(a.m_dAngle, pi - 4.0 + 2 * pi, 1e-12);
    a.m_dAngle = -9.0;
    a.Mirror(1, 0, 0, 0, 0);  // 2 pi + 9 is above 2 pi
    // 2 pi + 9 is about 15.28. Taking off one turn leaves 9, still above 2 pi, so a second one is
    // needed to reach about 2.72.
    EXPECT_NEAR(a.m_dAngle, 9.0 - 2 * pi, 1e-12);
}

TEST(ElementTransform, MirroredEllipticArcCoversTheMirroredCurve) {
    // Sample the arc, mirror the element, and check every mirrored sample lies in it.
    CVecEArc a;
    a.m_ptCenter = {2, 1};
    a.m_dRadiusX = 5;
    a.m_dRadiusY = 2;
    a.m_dAngle = 0.6;
    // Taking the ends from PointAt puts them exactly on the tilted ellipse, at parameters 0.3 and
    // -1.9.
    a.m_ptStart = a.PointAt(0.3);
    a.m_ptEnd = a.PointAt(-1.9);
    for (int mode = 0; mode < 4; ++mode) {
        CVecEArc m = a;
        m.Mirror(mode, 10, 8, 3, -1);
        double tE = 0, tS = 0;
        // The range comes from the original arc, not from the mirrored one, so the samples do not
        // depend on the swapped ends or the new angle that are being tested.
        a.ParamRange(&tE, &tS);
        // Runs from 1 to 19 and so leaves out both ends, where rounding alone could put a sample
        // just outside the sweep.
        for (int i = 1; i < 20; ++i) {
            CDPoint q = a.PointAt(tE + (tS - tE) * i / 20.0);
            MirrorPointMode(mode, 10, 8, 3, -1, &q);
            // Pulls the sample a thousandth of the way towards the centre. The tolerance below is
            // 0, so a point exactly on the curve could fall outside through rounding.
            const CDPoint inward = m.m_ptCenter + (q - m.m_ptCenter) * 0.999;
            EXPECT_TRUE(m.ContainsPoint(inward, 0)) << "mode " << mode << " sample " << i;
        }
    }
}
