// Scripted sessions of the tangent circle and arc tools on generated drawings: the element
// each adds touches the picked elements (checked on the elements' own geometry), carries
// the current attributes, comes in one undo step whose undo and redo give the stored
// vector block back byte for byte; a tangent that does not exist is refused at its step
// and adds nothing.
#include <cmath>
#include <fstream>
#include <iterator>
#include <numbers>
#include <optional>
#include <vector>

#include "drawsession.h"
#include "elements/arc.h"
#include "elements/fill.h"
#include "elements/line.h"
#include "harness.h"
#include "platform/cfile.h"
#include "platform/cmdids.h"
#include "tools/drawing/drawtangent.h"

namespace toolharness {
namespace {

using Bytes = std::vector<char>;

// The distance of p from the infinite line of the element.
double LineDistance(const CVecLine& l, const CDPoint& p) {
    const CDPoint a = l.m_ptStart, b = l.m_ptEnd;
    return std::fabs((b.x - a.x) * (a.y - p.y) - (a.x - p.x) * (b.y - a.y)) / Dist(a, b);
}

class DrawTangent : public DrawingToolSession {
protected:
    void SetUp() override {
        DrawingToolSession::SetUp();
        // No snapping: a click is taken where it is.
        Settings().m_nPointMode = 0;
        Settings().m_nCurLineType = 2;
        Settings().m_nCurLineWidth = 3;
        doc.ActiveLayer()->m_nColor = 5;
        doc.m_nVectorMode = 1;
    }
    // The window repaints the drawing as it now stands.
    void Repaint() {
        win.dirty = true;
        Pump();
    }
    void Run(UINT id) {
        doc.OnCmdMsg(id, 0);
        Pump();
        ASSERT_NE(Tool(), nullptr);
        ASSERT_EQ(Tool()->GetCommandId(), static_cast<int>(id));
    }
    POINT ClientOf(const CDPoint& p) {
        POINT c{};
        view->DocToClient(p, &c);
        return c;
    }
    void ClickAt(const CDPoint& p, UINT flags = 0) {
        const POINT c = ClientOf(p);
        MoveClick(c.x, c.y, flags);
    }
    void MoveTo(const CDPoint& p) {
        const POINT c = ClientOf(p);
        Move(c.x, c.y);
    }
    // The point a click at p takes (the client pixel's document point).
    CDPoint Clicked(const CDPoint& p) { return DocAt(ClientOf(p).x, ClientOf(p).y); }
    int Count() { return doc.m_elements.GetCount(); }
    CVecElement* Last() { return doc.m_elements.GetAt(Count() - 1); }
    // The element just added came in one undo step of the default kind; undo gives the
    // stored block from before back, redo the one with it.
    void ExpectUndoRoundTrip(const Bytes& before) {
        const Bytes after = Stored();
        EXPECT_NE(before, after);
        EXPECT_EQ(UndoKind(), 25);
        EXPECT_TRUE(doc.IsModified());
        const int n = Count();
        doc.OnEditUndo();
        EXPECT_EQ(Count(), n - 1);
        EXPECT_EQ(Stored(), before);
        doc.OnEditRedo();
        EXPECT_EQ(Count(), n);
        EXPECT_EQ(Stored(), after);
    }
    void ExpectCurrentAttributes(const CVecElement* e) {
        int type = -1, width = -1;
        ASSERT_TRUE(e->GetLineAttr(&type, &width));
        EXPECT_EQ(type, 2);
        EXPECT_EQ(width, 3);
        EXPECT_EQ(e->m_nLayer, doc.m_nActiveLayer);
        EXPECT_EQ(e->m_nColor, 5);
    }
};

TEST_F(DrawTangent, CentreAndTangentCircleTouchesTheLineAndTakesTheSideOfThePick) {
    CVecLine* floor = AddLine(20, 120, 190, 120);
    CVecCircle* ring = AddCircle(150, 50, 20);
    Repaint();
    Run(kCmdCircleCenterTangent);
    EXPECT_EQ(std::string(Tool()->GetPrompt()), "中心点を指定");
    const Bytes before = Stored();
    ClickAt({60, 80});
    EXPECT_EQ(std::string(Tool()->GetPrompt()), "接物を指定");
    EXPECT_EQ(Tool()->GetPointKind(), kPointElement);
    MoveTo({100, 118});
    CheckOverlay("circle and the line highlighted");
    ClickAt({100, 118});
    ASSERT_EQ(Count(), 3);
    ASSERT_EQ(Last()->GetType(), kVecCircle);
    const auto* c = static_cast<const CVecCircle*>(Last());
    const CDPoint centre = Clicked({60, 80});
    EXPECT_EQ(c->m_ptCenter, centre);
    EXPECT_NEAR(c->m_dRadius, LineDistance(*floor, centre), 1e-9);
    ExpectCurrentAttributes(c);
    EXPECT_EQ(StepName(), "Centre");
    ExpectUndoRoundTrip(before);

    // On a circle: the near side gives the smaller circle, the far side the larger one.
    const CDPoint o = Clicked({60, 50});
    const double d = Dist(o, ring->m_ptCenter);
    ClickAt({60, 50});
    ClickAt({128, 52});
    EXPECT_NEAR(static_cast<const CVecCircle*>(Last())->m_dRadius, d - 20, 1e-9);
    ClickAt({60, 50});
    ClickAt({172, 48});
    EXPECT_NEAR(static_cast<const CVecCircle*>(Last())->m_dRadius, d + 20, 1e-9);
    EXPECT_EQ(Count(), 5);
}

TEST_F(DrawTangent, AClickThatSolvesNothingAddsNothingAndKeepsTheStep) {
    auto* fill = new CVecFill;
    auto* edge = new CFillEdge;
    for (const CDPoint& q : {CDPoint(80, 40), CDPoint(120, 40), CDPoint(120, 80), CDPoint(80, 40)})
        edge->AddPoint(q.x, q.y);
    fill->AddEdge(edge);
    ASSERT_GT(doc.m_elements.Add(std::unique_ptr<CVecElement>(fill)), 0);
    Repaint();
    Run(kCmdCircleCenterTangent);
    ClickAt({30, 30});
    ClickAt({100, 45});
    EXPECT_EQ(StepName(), "Tangent");
    EXPECT_EQ(Count(), 1);
    EXPECT_FALSE(doc.CanEditUndo());
    CheckOverlay("no circle shown");
    EXPECT_TRUE(barWindow.popups.empty()) << "the refusal is silent";
}

TEST_F(DrawTangent, RadiusAndTwoTangentsRefusesTheSameElementTwiceAndParallelsTooClose) {
    CVecLine* floor = AddLine(10, 120, 200, 120);
    CVecLine* wall = AddLine(30, 10, 30, 140);
    AddLine(10, 130, 200, 130);  // 10 below the floor, parallel
    Repaint();
    CancelRadius();
    Run(kCmdCircleRadius2Tangent);
    EXPECT_EQ(Tool()->GetPointKind(), kPointNoSnap);
    ClickAt({100, 60});
    EXPECT_EQ(StepName(), "Radius") << "a click does not give the radius";
    Type("0");
    EXPECT_EQ(barWindow.popups.back(), "半径入力エラー|1e-06≦Ｒ≦1e+15");
    EXPECT_EQ(StepName(), "Radius");
    Type("12");
    ASSERT_EQ(StepName(), "Tangent1");
    ClickAt({100, 121});
    ASSERT_EQ(StepName(), "Tangent2");
    // The floor again, at another place: refused.
    ClickAt({150, 119});
    EXPECT_EQ(StepName(), "Tangent2");
    // The parallel line 10 below: no circle of radius 12 touches both.
    ClickAt({150, 131});
    EXPECT_EQ(StepName(), "Tangent2");
    EXPECT_EQ(Count(), 3);
    // The wall: a circle of radius 12 in the corner.
    const Bytes before = Stored();
    ClickAt({31, 100});
    ASSERT_EQ(Count(), 4);
    const auto* c = static_cast<const CVecCircle*>(Last());
    EXPECT_NEAR(c->m_dRadius, 12, 1e-9);
    EXPECT_NEAR(LineDistance(*floor, c->m_ptCenter), 12, 1e-6);
    EXPECT_NEAR(LineDistance(*wall, c->m_ptCenter), 12, 1e-6);
    EXPECT_EQ(StepName(), "Tangent1") << "the radius stays for the next circle";
    ExpectCurrentAttributes(c);
    ExpectUndoRoundTrip(before);
}

TEST_F(DrawTangent, TwoTangentsAndPointRefusesAThroughPointInsideTheSecondCircle) {
    CVecLine* floor = AddLine(10, 120, 200, 120);
    CVecCircle* ring = AddCircle(120, 70, 25);
    Repaint();
    Run(kCmdCircle2TangentPoint);
    ClickAt({60, 121});
    ClickAt({120, 44});
    ASSERT_EQ(StepName(), "Through");
    ClickAt({125, 75});  // inside the circle
    EXPECT_EQ(StepName(), "Through");
    EXPECT_EQ(Count(), 2);
    const Bytes before = Stored();
    ClickAt({70, 60});
    ASSERT_EQ(Count(), 3);
    const auto* c = static_cast<const CVecCircle*>(Last());
    EXPECT_NEAR(Dist(c->m_ptCenter, Clicked({70, 60})), c->m_dRadius, 1e-6);
    EXPECT_NEAR(LineDistance(*floor, c->m_ptCenter), c->m_dRadius, 1e-5);
    const double d = Dist(c->m_ptCenter, ring->m_ptCenter);
    EXPECT_NEAR(
        std::min(std::fabs(d - c->m_dRadius - 25), std::fabs(d - std::fabs(c->m_dRadius - 25))), 0,
        1e-5);
    EXPECT_EQ(StepName(), "Tangent1");
    ExpectUndoRoundTrip(before);
}

TEST_F(DrawTangent, TwoPointsAndTangentStepsBackOntoThePointsAndThreeTangentsMakesTheIncircle) {
    CVecLine* floor = AddLine(10, 130, 200, 130);
    CVecLine* wall = AddLine(20, 10, 20, 140);
    CVecLine* slope = AddLine(20, 20, 150, 130);
    Repaint();
    Run(kCmdCircle2PointTangent);
    ClickAt({60, 100});
    Move(200, 150);
    CheckOverlay("the segment of the two points");
    ClickAt({80, 105});
    ASSERT_EQ(StepName(), "Tangent");
    MoveTo({70, 129});
    CheckOverlay("circle through both points, floor highlighted");
    win.warps.clear();
    RightClick(10, 10);
    EXPECT_EQ(StepName(), "Point2");
    ASSERT_EQ(win.warps.size(), 1u);
    const POINT p2 = ClientOf(Clicked({80, 105}));
    EXPECT_EQ(win.warps[0].x, p2.x + 1000);
    EXPECT_EQ(win.warps[0].y, p2.y + 2000);
    ClickAt({80, 105});
    ClickAt({70, 129});
    ASSERT_EQ(Count(), 4);
    const auto* c = static_cast<const CVecCircle*>(Last());
    EXPECT_NEAR(Dist(c->m_ptCenter, Clicked({60, 100})), c->m_dRadius, 1e-6);
    EXPECT_NEAR(Dist(c->m_ptCenter, Clicked({80, 105})), c->m_dRadius, 1e-6);
    EXPECT_NEAR(LineDistance(*floor, c->m_ptCenter), c->m_dRadius, 1e-6);

    Run(kCmdCircle3Tangent);
    ClickAt({60, 131});
    ClickAt({19, 100});
    ClickAt({19, 90});  // the wall again
    EXPECT_EQ(StepName(), "Tangent3");
    const Bytes before = Stored();
    ClickAt({90, 80});
    ASSERT_EQ(Count(), 5);
    c = static_cast<const CVecCircle*>(Last());
    for (const CVecLine* l : {floor, wall, slope})
        EXPECT_NEAR(LineDistance(*l, c->m_ptCenter), c->m_dRadius, 1e-5);
    EXPECT_GT(c->m_ptCenter.x, 20);
    EXPECT_LT(c->m_ptCenter.y, 130);
    ExpectUndoRoundTrip(before);
}

TEST_F(DrawTangent, RadiusTangentAndPointCircleWithTheCentreAndRadiusDialog) {
    CVecLine* floor = AddLine(10, 120, 200, 120);
    Repaint();
    AnswerRadius(15);
    Run(kCmdCircleRadiusTangentPoint);
    ClickAt({60, 119});
    ASSERT_EQ(StepName(), "Through");
    // Ctrl on the completing click: the dialog shows the circle; the radius confirmed
    // there is the one made.
    struct CenterDialogs : CDialogService {
        std::optional<CQvelDoc::CCenterValue> CenterValue(
            const CQvelDoc::CCenterValue& v) override {
            shown = v;
            CQvelDoc::CCenterValue changed = v;
            changed.value = 18;
            return changed;
        }
        CQvelDoc::CCenterValue shown;
    } centre;
    doc.SetDialogs(&centre);
    ClickAt({70, 110}, MK_CONTROL);
    doc.SetDialogs(&dialogs);
    ASSERT_EQ(Count(), 2);
    const auto* c = static_cast<const CVecCircle*>(Last());
    EXPECT_NEAR(centre.shown.value, 15, 1e-9);
    EXPECT_NEAR(c->m_dRadius, 18, 1e-9);
    // The centre the construction found: 15 from the line and from the clicked point.
    EXPECT_NEAR(LineDistance(*floor, c->m_ptCenter), 15, 1e-6);
    EXPECT_NEAR(Dist(c->m_ptCenter, Clicked({70, 110})), 15, 1e-6);
    EXPECT_EQ(StepName(), "Tangent");
}

TEST_F(DrawTangent, CentreAndTangentArcTakesTypedAnglesOnTheConstructionCircle) {
    CVecLine* floor = AddLine(10, 120, 200, 120);
    Repaint();
    Run(kCmdArcCenterTangent);
    ClickAt({100, 80});
    ClickAt({60, 121});
    ASSERT_EQ(StepName(), "Start");
    EXPECT_EQ(std::string(Tool()->GetPrompt()), "開始点(角)を指定");
    auto* tool = static_cast<CTangentArcTool*>(Tool());
    EXPECT_EQ(tool->GetPreviewElement(), &tool->Circle());
    Type("400");
    EXPECT_EQ(barWindow.popups.back(), "角度入力エラー|-360≦Ａ≦360");
    EXPECT_EQ(StepName(), "Start");
    const Bytes before = Stored();
    Type("0");
    Type("180");
    ASSERT_EQ(Count(), 2);
    ASSERT_EQ(Last()->GetType(), kVecArc);
    const auto* a = static_cast<const CVecArc*>(Last());
    const CDPoint o = Clicked({100, 80});
    const double r = LineDistance(*floor, o);
    EXPECT_EQ(a->m_ptCenter, o);
    EXPECT_NEAR(a->m_dRadius, r, 1e-9);
    // From the right of the centre counter-clockwise on the sheet to its left: the upper half.
    EXPECT_NEAR(a->m_ptStart.x, o.x + r, 1e-9);
    EXPECT_NEAR(a->m_ptStart.y, o.y, 1e-9);
    EXPECT_NEAR(a->m_ptEnd.x, o.x - r, 1e-9);
    EXPECT_EQ(a->m_bReversed, 0);
    ExpectCurrentAttributes(a);
    EXPECT_EQ(StepName(), "Centre");
    ExpectUndoRoundTrip(before);
}

TEST_F(DrawTangent, ArcOfRadiusBetweenTwoLinesRoundsTheCorner) {
    CVecLine* floor = AddLine(10, 120, 200, 120);
    CVecLine* wall = AddLine(30, 10, 30, 140);
    Repaint();
    AnswerRadius(20);
    Run(kCmdArcRadius2Tangent);
    CheckOverlay("radius taken");
    ClickAt({100, 121});
    MoveTo({31, 60});
    CheckOverlay("both lines and the construction circle");
    ClickAt({31, 60});
    ASSERT_EQ(StepName(), "Start");
    auto* tool = static_cast<CTangentArcTool*>(Tool());
    const CDPoint o = tool->Circle().m_ptCenter;
    EXPECT_NEAR(LineDistance(*floor, o), 20, 1e-6);
    EXPECT_NEAR(LineDistance(*wall, o), 20, 1e-6);
    // Start towards the wall, end towards the floor: counter-clockwise on the sheet, the
    // quarter that faces the corner. The picks are projected onto the circle.
    const Bytes before = Stored();
    ClickAt({10, o.y});
    Move(5, 5);
    CheckOverlay("the arc's preview");
    ClickAt({o.x, 130});
    ASSERT_EQ(Count(), 3);
    const auto* a = static_cast<const CVecArc*>(Last());
    EXPECT_NEAR(a->m_dRadius, 20, 1e-9);
    EXPECT_NEAR(a->m_ptStart.x, o.x - 20, 1e-6);
    EXPECT_NEAR(a->m_ptStart.y, o.y, 1e-6);
    EXPECT_NEAR(a->m_ptEnd.x, o.x, 1e-6);
    EXPECT_NEAR(a->m_ptEnd.y, o.y + 20, 1e-6);
    EXPECT_TRUE(a->ContainsPoint(CDPoint(o.x - 10, o.y + 10), 0)) << "not the corner's quarter";
    EXPECT_FALSE(a->ContainsPoint(CDPoint(o.x + 10, o.y - 10), 0));
    EXPECT_EQ(StepName(), "Tangent1") << "the radius stays for the next arc";
    ExpectUndoRoundTrip(before);
}

TEST_F(DrawTangent, PointAndRadiusArcsPutTheirEndsOnTheSolvedCircle) {
    CVecLine* floor = AddLine(10, 120, 200, 120);
    CVecCircle* ring = AddCircle(140, 60, 20);
    Repaint();
    const CDPoint a = Clicked({60, 90}), b = Clicked({80, 95});
    struct Case {
        const char* what;
        UINT id;
        const char* radius;            // typed first, when the tool asks for one
        std::vector<CDPoint> clicks;   // before the start step
        std::vector<CDPoint> through;  // points the circle passes through
        bool touchesRing;
    };
    const Case cases[] = {
        {"radius, tangent and point",
         kCmdArcRadiusTangentPoint,
         "25",
         {{60, 121}, {60, 90}},
         {a},
         false},
        {"two points and tangent",
         kCmdArc2PointTangent,
         nullptr,
         {{60, 90}, {80, 95}, {70, 121}},
         {a, b},
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.radius) CancelRadius();
        Run(c.id);
        if (c.radius) Type(c.radius);
        for (const CDPoint& p : c.clicks) ClickAt(p);
        ASSERT_EQ(StepName(), "Start");
        auto* tool = static_cast<CTangentArcTool*>(Tool());
        const CDPoint o = tool->Circle().m_ptCenter;
        const double r = tool->Circle().m_dRadius;
        EXPECT_NEAR(LineDistance(*floor, o), r, 1e-5);
        for (const CDPoint& p : c.through) EXPECT_NEAR(Dist(o, p), r, 1e-5);
        if (c.touchesRing) {
            const double d = Dist(o, ring->m_ptCenter);
            EXPECT_NEAR(std::min(std::fabs(d - r - 20), std::fabs(d - std::fabs(r - 20))), 0, 1e-5);
        }
        const int n = Count();
        const Bytes before = Stored();
        Type("90");
        Type("-90");
        ASSERT_EQ(Count(), n + 1);
        const auto* arc = static_cast<const CVecArc*>(Last());
        EXPECT_EQ(arc->m_ptCenter, o);
        EXPECT_NEAR(arc->m_ptStart.y, o.y - r, 1e-9);  // 90 degrees: the top on the sheet
        EXPECT_NEAR(arc->m_ptEnd.y, o.y + r, 1e-9);
        ExpectCurrentAttributes(arc);
        EXPECT_EQ(StepName(), c.radius ? "Tangent" : "Point1");
        ExpectUndoRoundTrip(before);
    }
}

TEST_F(DrawTangent, ThreeTangentArcShowsNoCircleBeforeTheThirdClick) {
    AddLine(10, 130, 200, 130);
    AddLine(20, 10, 20, 140);
    AddLine(20, 20, 150, 130);
    Repaint();
    Run(kCmdArc3Tangent);
    ClickAt({60, 131});
    ClickAt({19, 100});
    MoveTo({90, 80});
    auto* tool = static_cast<CTangentArcTool*>(Tool());
    EXPECT_EQ(tool->Circle().m_dRadius, 0);
    ASSERT_NE(tool->Picked(2), nullptr);
    CheckOverlay("three lines highlighted, no circle");
    ClickAt({90, 80});
    EXPECT_EQ(StepName(), "Start");
    EXPECT_GT(tool->Circle().m_dRadius, 0);
    // A right click takes the third pick back; the same line may be picked again.
    RightClick(5, 5);
    EXPECT_EQ(StepName(), "Tangent3");
    ClickAt({90, 80});
    EXPECT_EQ(StepName(), "Start");
}

TEST_F(DrawTangent, AnElementTakenAwayWhileHeldRestartsTheTool) {
    AddLine(10, 120, 200, 120);
    Pump();
    // A circle to be picked, then taken away again by undo while the next tool holds it.
    Run(kCmdCircleCenterTangent);
    ClickAt({100, 60});
    ClickAt({100, 119});
    ASSERT_EQ(Count(), 2);
    Run(kCmdCircle2TangentPoint);
    ClickAt({155, 60});  // 5 right of the circle
    ASSERT_EQ(StepName(), "Tangent2");
    ASSERT_EQ(static_cast<CTangentToolBase*>(Tool())->Picked(0), Last());
    doc.OnEditUndo();
    Repaint();
    EXPECT_EQ(Count(), 1);
    Move(40, 40);
    EXPECT_EQ(StepName(), "Tangent1");
    EXPECT_EQ(static_cast<CTangentToolBase*>(Tool())->Picked(0), nullptr);
    CheckOverlay("nothing held");
}

}  // namespace
}  // namespace toolharness
