// The three-point ellipse and elliptic-arc tools in scripted sessions: the ellipse passes
// through the axis ends and the shape point, degenerate picks are refused, and the arc is
// cut out of that ellipse between the rays toward its start and end points.
#include <cmath>

#include "drawsession.h"
#include "elements/arc.h"
#include "geometry/geometry.h"
#include "platform/cmdids.h"
#include "tools/drawing/drawellipse.h"

namespace {

using toolharness::DrawToolSession;

// (x/a)^2 + (y/b)^2 - 1 of p in the ellipse's own frame.
double EllipseResidual(const CDPoint& c, double a, double b, double angle, const CDPoint& p) {
    const double dx = p.x - c.x, dy = p.y - c.y;
    const double x = dx * std::cos(angle) + dy * std::sin(angle);
    const double y = -dx * std::sin(angle) + dy * std::cos(angle);
    return (x / a) * (x / a) + (y / b) * (y / b) - 1.0;
}

class EllipseTools : public DrawToolSession {};

TEST_F(EllipseTools, EllipsePassesThroughItsThreePoints) {
    struct Case {
        CDPoint p0, p1;
        double b;  // the shape point's distance from the axis, on the left of p0->p1
    };
    const Case cases[] = {
        {{40, 60}, {120, 60}, 25},    // level
        {{40, 60}, {120, 100}, 12.5}, // turned
        {{100, 20}, {100, 120}, 40},  // upright
        {{150, 110}, {30, 30}, 60},   // b longer than a
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.p0.x << "," << c.p0.y << " " << c.p1.x);
        StartTool(kCmdEllipse3Point);
        const int before = doc.m_elements.GetCount();
        const CDPoint centre((c.p0.x + c.p1.x) / 2, (c.p0.y + c.p1.y) / 2);
        CDPoint u;
        UnitDirection(&u, c.p0, c.p1);
        const CDPoint shape(centre.x + u.y * c.b, centre.y - u.x * c.b);
        Feed(c.p0);
        Feed(c.p1);
        Feed(shape);
        ASSERT_EQ(doc.m_elements.GetCount(), before + 1);
        ASSERT_EQ(Last()->GetType(), kVecOval);
        auto* o = static_cast<CVecOval*>(Last());
        for (const CDPoint& p : {c.p0, c.p1, shape})
            EXPECT_NEAR(EllipseResidual(o->m_ptCenter, o->m_dRadiusX, o->m_dRadiusY, o->m_dAngle, p),
                        0.0, 1e-6 / std::min(o->m_dRadiusX, o->m_dRadiusY));
        EXPECT_NEAR(o->m_dRadiusY, c.b, 1e-9);
        // Back at the first step for the next one.
        EXPECT_STREQ(mgr->GetCurrentOperation()->StepName(), "First");
    }
}

TEST_F(EllipseTools, ShapePointOffTheBisectorGivesTheSecondAxisByItsDistance) {
    StartTool(kCmdEllipse3Point);
    Feed(CDPoint(20, 50));
    Feed(CDPoint(100, 50));
    Feed(CDPoint(85, 30));  // 20 mm above the axis, not over the centre
    auto* o = static_cast<CVecOval*>(Last());
    EXPECT_DOUBLE_EQ(o->m_dRadiusX, 40.0);
    EXPECT_DOUBLE_EQ(o->m_dRadiusY, 20.0);
    EXPECT_NEAR(EllipseResidual(o->m_ptCenter, 40, 20, o->m_dAngle, CDPoint(60, 30)), 0, 1e-12);
}

TEST_F(EllipseTools, DegeneratePicksAreRefused) {
    VCKOperate* t = StartTool(kCmdEllipse3Point);
    const int before = doc.m_elements.GetCount();
    Feed(CDPoint(30, 40));
    Feed(CDPoint(30, 40));  // the same point again: no axis
    EXPECT_STREQ(t->StepName(), "Second");
    Feed(CDPoint(90, 40));
    EXPECT_STREQ(t->StepName(), "Shape");
    Feed(CDPoint(90, 40));  // an axis end as the shape point
    Feed(CDPoint(30, 40));
    EXPECT_STREQ(t->StepName(), "Shape");
    EXPECT_EQ(doc.m_elements.GetCount(), before);
    // A point on the axis line between the ends: the ellipse tool takes it (b = 0) ...
    Feed(CDPoint(50, 40));
    ASSERT_EQ(doc.m_elements.GetCount(), before + 1);
    EXPECT_EQ(static_cast<CVecOval*>(Last())->m_dRadiusY, 0.0);

    // ... the arc tool does not.
    t = StartTool(kCmdEllipticArc3Point);
    Feed(CDPoint(30, 40));
    Feed(CDPoint(90, 40));
    Feed(CDPoint(50, 40));
    EXPECT_STREQ(t->StepName(), "Shape");
    Feed(CDPoint(50, 70));
    EXPECT_STREQ(t->StepName(), "Start");
}

TEST_F(EllipseTools, ArcRunsBetweenTheRaysOfItsStartAndEndPoints) {
    auto* t = static_cast<VCKOpEllipticArc3Point*>(StartTool(kCmdEllipticArc3Point));
    Feed(CDPoint(40, 80));
    Feed(CDPoint(160, 80));  // a = 60 about (100, 80)
    Feed(CDPoint(100, 50));  // b = 30
    EXPECT_EQ(t->GetPreviewElement(), &t->Oval());
    // The rays cut the ellipse twice; the crossing on the point's side is the end.
    const CDPoint start(130, 40), end(20, 120);
    Feed(start);
    Feed(end);
    ASSERT_EQ(Last()->GetType(), kVecEArc);
    auto* a = static_cast<CVecEArc*>(Last());
    EXPECT_EQ(a->m_bReversed, 0);
    const CDPoint c(100, 80);
    for (auto [on, toward] : {std::pair{a->m_ptStart, start}, std::pair{a->m_ptEnd, end}}) {
        EXPECT_NEAR(EllipseResidual(c, 60, 30, 0, on), 0, 1e-9);
        // On the ray from the centre through the point, on its side.
        EXPECT_NEAR(CrossProduct(on.x - c.x, on.y - c.y, toward.x - c.x, toward.y - c.y), 0, 1e-6);
        EXPECT_GT((on.x - c.x) * (toward.x - c.x) + (on.y - c.y) * (toward.y - c.y), 0);
    }
}

TEST_F(EllipseTools, TypedAnglesCutTheArcAndOutOfRangeIsAnError) {
    StartTool(kCmdEllipticArc3Point);
    Feed(CDPoint(40, 80));
    Feed(CDPoint(160, 80));
    Feed(CDPoint(100, 50));
    Type("400");
    EXPECT_EQ(barWindow.popups.size(), 1u);
    EXPECT_STREQ(mgr->GetCurrentOperation()->StepName(), "Start");
    Type("0");   // toward +x
    Type("90");  // toward -y, up the page
    auto* a = static_cast<CVecEArc*>(Last());
    ASSERT_EQ(a->GetType(), kVecEArc);
    EXPECT_NEAR(a->m_ptStart.x, 160, 1e-9);
    EXPECT_NEAR(a->m_ptStart.y, 80, 1e-9);
    EXPECT_NEAR(a->m_ptEnd.x, 100, 1e-9);
    EXPECT_NEAR(a->m_ptEnd.y, 50, 1e-9);
}

TEST_F(EllipseTools, MouseSessionAddsOneUndoableEllipseAndKeepsTheBandExact) {
    StartTool(kCmdEllipse3Point, false);
    const int before = doc.m_elements.GetCount();
    MoveClick(100, 150);
    Move(250, 150);
    CheckOverlay("axis band");
    Click(250, 150);
    Move(175, 110);
    CheckOverlay("ellipse band");
    // The band goes away whole: the screen is the drawing as it was (the harness's
    // document names no views to repaint for the new element).
    std::vector<BYTE> drawingBefore;
    PlainPaint(drawingBefore);
    Click(175, 110);
    EXPECT_TRUE(win.screen == drawingBefore) << "the band was not wiped";
    ASSERT_EQ(doc.m_elements.GetCount(), before + 1);
    auto* o = static_cast<CVecOval*>(Last());
    const CDPoint p0 = DocAt(100, 150), p1 = DocAt(250, 150);
    EXPECT_NEAR(o->m_dRadiusX, PointDistance(p0, p1) / 2, 1e-9);
    // Right button at step 1 goes back and moves the mouse onto the first point.
    MoveClick(60, 60);
    win.warps.clear();
    RightClick(90, 90);
    EXPECT_STREQ(mgr->GetCurrentOperation()->StepName(), "First");
    ASSERT_EQ(win.warps.size(), 1u);
    EXPECT_EQ(win.warps[0].x, 60 + 1000);
    EXPECT_EQ(win.warps[0].y, 60 + 2000);
    doc.OnEditUndo();
    Pump();
    EXPECT_EQ(doc.m_elements.GetCount(), before);
}

}  // namespace
