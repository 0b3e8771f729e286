// Scripted sessions of the line tools on generated drawings: the lines they add with the
// current settings, one undo step each that undo and redo take back and give again byte
// for byte, the tangent lines checked against the picked curves themselves, and the
// picks they refuse.
#include <cmath>

#include "elements/arc.h"
#include "elements/fill.h"
#include "elements/polyline.h"
#include "geometry/geometry.h"
#include "lineshape_session.h"
#include "tools/drawing/drawline.h"

namespace toolharness {
namespace {

class LineTools : public LineShapeSession {
protected:
    // The distance of point p from the infinite line a-b.
    static double LineDistance(const CDPoint& a, const CDPoint& b, const CDPoint& p) {
        const CDPoint d = b - a;
        return std::fabs(d.x * (p.y - a.y) - d.y * (p.x - a.x)) / std::hypot(d.x, d.y);
    }
};

TEST_F(LineTools, ContinuousLinesChainFromPointToPointUntilARightClick) {
    Run(kCmdLineContinuous);
    ASSERT_NE(Tool(), nullptr);
    EXPECT_STREQ(Tool()->GetName(), "連続直線");
    EXPECT_EQ(barWindow.caption.find("連続直線"), 0u) << barWindow.caption;
    TypePoint(10, 10);
    TypePoint(30, 10);
    const Bytes oneLine = Stored();
    TypePoint(30, 40);
    ASSERT_EQ(Count(), 2);
    ExpectLine(0, 10, 10, 30, 10);
    ExpectLine(1, 30, 10, 30, 40);
    ExpectCurrentAttributes(0);
    ExpectPoint(doc.m_ptLastInput, 30, 40);
    EXPECT_EQ(StepName(), "End");
    // The chain goes on from the last end, where the band has no length and shows nothing.
    Repaint();
    EXPECT_EQ(BandPixels(), 0);
    // Each line is its own step: undo takes the last one only.
    ExpectUndoRoundTrip(oneLine, 25);
    // A right click ends the chain and keeps what it made.
    RightClick(100, 100);
    EXPECT_EQ(StepName(), "Start");
    EXPECT_EQ(Count(), 2);
}

TEST_F(LineTools, SingleLineStartsOverAndAddsNoLineOfNoLength) {
    Run(kCmdLine);
    EXPECT_STREQ(Tool()->GetName(), "単直線");
    const Bytes empty = Stored();
    TypePoint(50, 50);
    TypePoint(50, 50);
    EXPECT_EQ(Count(), 0);
    EXPECT_EQ(StepName(), "End");
    TypePoint(80, 60);
    ASSERT_EQ(Count(), 1);
    ExpectLine(0, 50, 50, 80, 60);
    ExpectCurrentAttributes(0);
    EXPECT_EQ(StepName(), "Start");
    ExpectUndoRoundTrip(empty, 25);
}

TEST_F(LineTools, CtrlTurnsTheEndOntoTheAngleStep) {
    Settings().m_dLineDeg = 45;
    Run(kCmdLine);
    PointAt(10, 10);
    PointAt(20, 13, MK_CONTROL);
    ASSERT_EQ(Count(), 1);
    ExpectLine(0, 10, 10, 10 + std::sqrt(109.0), 10);
}

TEST_F(LineTools, MouseClicksDrawWithTheBandFollowingAndNothingLeftBehind) {
    Run(kCmdLine);
    MoveClick(100, 80);
    Move(180, 140);
    CheckOverlay("band to the cursor");
    EXPECT_GT(BandPixels(), 40);
    Move(60, 200);
    CheckOverlay("band moved");
    Click(60, 200);
    ASSERT_EQ(Count(), 1);
    const CDPoint a = DocAt(100, 80), b = DocAt(60, 200);
    ExpectLine(0, a.x, a.y, b.x, b.y);
    Repaint();
    CheckOverlay("after the line");
    EXPECT_EQ(BandPixels(), 0);
}

TEST_F(LineTools, TypingErrorsShowThePopupAndKeepTheStep) {
    Run(kCmdLine);
    TypePoint(20, 20);
    Type("12;");
    Type("x,3");
    EXPECT_EQ(barWindow.popups.size(), 2u);
    EXPECT_EQ(StepName(), "End");
    EXPECT_EQ(Count(), 0);
}

TEST_F(LineTools, PointTangentLineTouchesTheCurveOnThePickedSide) {
    AddCircle(100, 60, 10);
    Run(kCmdLinePointTangent);
    EXPECT_EQ(Tool()->GetPointKind(), kPointFree);
    struct Case {
        double pickY;
        bool upper;
    };
    for (const Case c : {Case{49, true}, Case{71, false}}) {
        SCOPED_TRACE(c.pickY);
        const Bytes before = Stored();
        TypePoint(60, 60);
        EXPECT_EQ(Tool()->GetPointKind(), kPointElement);
        TypePoint(100, c.pickY);
        ASSERT_EQ(Count(), 2);
        const CVecLine* l = Line(1);
        const CDPoint centre(100, 60), s = l->m_ptStart, e = l->m_ptEnd;
        ExpectPoint(s, 60, 60);
        EXPECT_NEAR(PointDistance(e, centre), 10, 1e-6);
        // A tangent: the radius at the touch point is square to the line.
        EXPECT_NEAR((e - centre).x * (e - s).x + (e - centre).y * (e - s).y, 0, 1e-6);
        EXPECT_EQ(e.y < 60, c.upper);
        ExpectCurrentAttributes(1);
        EXPECT_EQ(StepName(), "Start");
        ExpectUndoRoundTrip(before, 25);
        doc.OnEditUndo();
        Pump();
    }
}

TEST_F(LineTools, PointTangentLineMeetsLinesAndPolylinesSquarely) {
    AddLine(40, 100, 160, 100);
    auto* pl = new CVecPolyline;
    for (const CDPoint& v : {CDPoint(20, 20), CDPoint(80, 20), CDPoint(80, 45)})
        pl->AddVertex(v.x, v.y, TRUE);
    ASSERT_GT(doc.m_elements.Add(std::unique_ptr<CVecElement>(pl)), 0);
    Run(kCmdLinePointTangent);
    // The foot on the line.
    TypePoint(60, 60);
    TypePoint(90, 100.5);
    ASSERT_EQ(Count(), 3);
    ExpectLine(2, 60, 60, 60, 100);
    // The foot on the polyline's segment nearest the pick, among the feet of all of them.
    TypePoint(50, 35);
    TypePoint(79.5, 30);
    ASSERT_EQ(Count(), 4);
    ExpectLine(3, 50, 35, 80, 35);
}

TEST_F(LineTools, PointTangentLineTouchesAnEllipse) {
    auto* o = new CVecOval;
    o->m_ptCenter = CDPoint(150, 60);
    o->m_dRadiusX = 20;
    o->m_dRadiusY = 10;
    ASSERT_GT(doc.m_elements.Add(std::unique_ptr<CVecElement>(o)), 0);
    Run(kCmdLinePointTangent);
    TypePoint(100, 30);
    TypePoint(150, 49);
    ASSERT_EQ(Count(), 2);
    const CDPoint s = Line(1)->m_ptStart, e = Line(1)->m_ptEnd;
    const double u = (e.x - 150) / 20, v = (e.y - 60) / 10;
    EXPECT_NEAR(u * u + v * v, 1, 1e-6);
    // The ellipse's normal at the touch point is square to the line.
    const CDPoint normal((e.x - 150) / 400, (e.y - 60) / 100), dir = e - s;
    EXPECT_NEAR((normal.x * dir.x + normal.y * dir.y) / (std::hypot(normal.x, normal.y) *
                                                         std::hypot(dir.x, dir.y)),
                0, 1e-6);
    EXPECT_LT(e.y, 60);
}

TEST_F(LineTools, PointTangentLineFromInsideTheCircleIsRefused) {
    AddCircle(100, 60, 10);
    Run(kCmdLinePointTangent);
    TypePoint(102, 61);
    TypePoint(100, 49);
    EXPECT_EQ(Count(), 1);
    EXPECT_EQ(StepName(), "Object");
    EXPECT_FALSE(doc.CanEditUndo());
}

TEST_F(LineTools, TwoTangentLineTouchesBothCirclesAsPicked) {
    AddCircle(50, 60, 5);
    AddCircle(120, 60, 15);
    Run(kCmdLine2Tangent);
    EXPECT_EQ(Tool()->GetPointKind(), kPointElement);
    struct Case {
        double pick1Y, pick2Y;
        bool upper1, upper2;
    };
    // Picked on the same side: the outer tangent; on opposite sides: the crossing one.
    for (const Case c : {Case{54, 44, true, true}, Case{54, 76, true, false}}) {
        SCOPED_TRACE(c.pick2Y);
        const Bytes before = Stored();
        TypePoint(50, c.pick1Y);
        EXPECT_EQ(StepName(), "Second");
        TypePoint(120, c.pick2Y);
        ASSERT_EQ(Count(), 3);
        const CDPoint a = Line(2)->m_ptStart, b = Line(2)->m_ptEnd;
        EXPECT_NEAR(PointDistance(a, CDPoint(50, 60)), 5, 1e-6);
        EXPECT_NEAR(PointDistance(b, CDPoint(120, 60)), 15, 1e-6);
        EXPECT_NEAR(LineDistance(a, b, CDPoint(50, 60)), 5, 1e-6);
        EXPECT_NEAR(LineDistance(a, b, CDPoint(120, 60)), 15, 1e-6);
        EXPECT_EQ(a.y < 60, c.upper1);
        EXPECT_EQ(b.y < 60, c.upper2);
        ExpectCurrentAttributes(2);
        ExpectPoint(doc.m_ptLastInput, b.x, b.y);
        ExpectUndoRoundTrip(before, 25);
        doc.OnEditUndo();
        Pump();
    }
}

TEST_F(LineTools, TwoTangentLineRefusesLinesTheSameCurveAndNoTangent) {
    AddLine(10, 130, 60, 130);
    AddCircle(150, 60, 10);
    AddCircle(150, 60, 20);
    Run(kCmdLine2Tangent);
    // A line cannot be a tangent object.
    TypePoint(30, 131);
    EXPECT_EQ(StepName(), "First");
    // The same circle twice.
    TypePoint(150, 50.5);
    EXPECT_EQ(StepName(), "Second");
    TypePoint(150, 49.5);
    EXPECT_EQ(StepName(), "Second");
    // Concentric circles have no common tangent.
    TypePoint(150, 41);
    EXPECT_EQ(StepName(), "Second");
    EXPECT_EQ(Count(), 3);
    EXPECT_FALSE(doc.CanEditUndo());
    RightClick(10, 10);
    EXPECT_EQ(StepName(), "First");
}

// Anything but a guideline, a line or a polyline is taken as a tangent object; what the
// construction cannot touch (a fill) then makes no line, and the tool waits on.
TEST_F(LineTools, TwoTangentLineTakesEveryObjectButLinesAndMakesNoLineOnWhatItCannotTouch) {
    auto put = [&](CVecElement* e) {
        EXPECT_GT(doc.m_elements.Add(std::unique_ptr<CVecElement>(e)), 0);
    };
    AddLine(10, 130, 60, 130);
    auto* guide = new CVecCLine;
    guide->m_ptStart = CDPoint(190, 10);
    guide->m_ptEnd = CDPoint(190, 20);
    put(guide);
    auto* poly = new CVecPolyline;
    poly->AddVertex(10, 100, 1);
    poly->AddVertex(60, 100, 1);
    poly->AddVertex(60, 110, 1);
    put(poly);
    AddCircle(150, 60, 10);
    auto* oval = new CVecOval;
    oval->m_ptCenter = CDPoint(100, 30);
    oval->m_dRadiusX = 10;
    oval->m_dRadiusY = 5;
    put(oval);
    auto* fill = new CVecFill;
    auto* edge = new CFillEdge;
    for (const CDPoint& p : {CDPoint(20, 40), CDPoint(50, 40), CDPoint(50, 70), CDPoint(20, 40)})
        edge->AddPoint(p.x, p.y);
    ASSERT_GT(fill->AddEdge(edge), 0);
    put(fill);
    const int count = Count();
    Run(kCmdLine2Tangent);
    struct Case {
        const char* what;
        CDPoint pick;
        const char* step;
    };
    const Case cases[] = {
        {"line", {30, 130}, "First"},    {"guideline", {190, 15}, "First"},
        {"polyline", {30, 100}, "First"}, {"circle", {150, 50}, "Second"},
        {"ellipse", {110, 30}, "Second"}, {"fill", {35, 40}, "Second"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TypePoint(c.pick.x, c.pick.y);
        EXPECT_EQ(StepName(), c.step);
        if (StepName() == std::string("Second")) RightClick(10, 10);
    }
    // A fill first, a circle second: no common tangent is made.
    TypePoint(35, 40);
    ASSERT_EQ(StepName(), "Second");
    TypePoint(150, 50);
    EXPECT_EQ(StepName(), "Second");
    EXPECT_EQ(Count(), count);
    EXPECT_FALSE(doc.CanEditUndo());
}

TEST_F(LineTools, ACurveThatAnUndoTookAwayIsNoLongerUsed) {
    AddCircle(120, 60, 10);
    Run(kCmdLine2Tangent);
    // A circle made in an undo step of its own, then picked as the first object.
    CVecCircle made;
    made.m_ptCenter = CDPoint(60, 100);
    made.m_dRadius = 5;
    ASSERT_GT(Tool()->AddCopy(&made, kUndoAddElement), 0);
    TypePoint(60, 94.5);
    ASSERT_EQ(StepName(), "Second");
    // The undo frees the picked circle while the tool still waits for the second one:
    // the band and the next pick must not reach it.
    doc.OnEditUndo();
    Pump();
    ASSERT_EQ(Count(), 1);
    Repaint();
    Move(200, 150);
    CheckOverlay("after the picked curve went");
    TypePoint(120, 49.5);
    EXPECT_EQ(StepName(), "Second");
    EXPECT_EQ(Count(), 1);
}

}  // namespace
}  // namespace toolharness
