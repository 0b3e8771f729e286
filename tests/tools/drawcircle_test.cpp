// Scripted sessions of the circle tools on a generated drawing: the circle each makes from
// clicks and typed input, its attributes, its undo step, and the degenerate input each
// refuses while it waits at the same step.
#include <cmath>
#include <cstdlib>

#include "drawsession.h"
#include "platform/cmdids.h"
#include "settings/units.h"
#include "tools/drawing/drawarc.h"
#include "tools/drawing/drawcircle.h"
#include "tools/drawing/drawtangent.h"

namespace toolharness {
namespace {

class DrawCircle : public DrawSession {
protected:
    CVecCircle* LastCircle() { return Last<CVecCircle>(kVecCircle); }
    void ExpectCircle(double cx, double cy, double r) {
        const CVecCircle* c = LastCircle();
        ASSERT_NE(c, nullptr);
        EXPECT_NEAR(c->m_ptCenter.x, cx, kTol);
        EXPECT_NEAR(c->m_ptCenter.y, cy, kTol);
        EXPECT_NEAR(c->m_dRadius, r, kTol);
    }
};

// A point of the circle about (60, 50) of radius 13 at an angle.
CDPoint OnTestCircle(double a) { return CDPoint(60 + 13 * std::cos(a), 50 + 13 * std::sin(a)); }

TEST_F(DrawCircle, EachToolMakesItsCircleInOneUndoStep) {
    struct Case {
        const char* name;
        UINT id;
        const char* radius;  // typed first, when set
        std::vector<CDPoint> clicks;
        double cx, cy, r;
        const char* stepAfter;
    };
    const CDPoint p1 = OnTestCircle(0.3), p2 = OnTestCircle(2.0), p3 = OnTestCircle(4.1);
    const Case cases[] = {
        {"radius and centre", kCmdCircleRadiusCenter, "10", {{30, 40}}, 30, 40, 10, "Centre"},
        {"centre and point", kCmdCircleCenterPoint, nullptr, {{30, 40}, {33, 44}}, 30, 40, 5,
         "Centre"},
        // The centre lies right of the direction from the first point to the second, as
        // seen on the sheet (y grows downwards): below the chord.
        {"radius and two points", kCmdCircleRadius2Point, "25", {{50, 50}, {80, 50}}, 65, 70, 25,
         "First"},
        {"two points", kCmdCircle2Point, nullptr, {{20, 30}, {40, 30}}, 30, 30, 10, "First"},
        {"three points", kCmdCircle3Point, nullptr, {p1, p2, p3}, 60, 50, 13, "First"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        doc.m_elements.RemoveAll();
        doc.SetModifiedFlag(0);
        if (c.radius) CancelRadius();
        Run(c.id);
        if (c.radius) Type(c.radius);
        const Bytes before = Stored();
        for (const CDPoint& p : c.clicks) PointAt(p.x, p.y);
        ASSERT_EQ(doc.m_elements.GetCount(), 1);
        ExpectCircle(c.cx, c.cy, c.r);
        EXPECT_EQ(StepName(), c.stepAfter);
        ExpectAddedOnce(before);
    }
    // The three-point circle passes through its points.
    const CVecCircle* c = LastCircle();
    for (const CDPoint& p : {p1, p2, p3}) EXPECT_NEAR(Dist(c->m_ptCenter, p), c->m_dRadius, kTol);
}

TEST_F(DrawCircle, RadiusAndCentreRefusesARadiusOutOfRangeThenRepeats) {
    CancelRadius();
    Run(kCmdCircleRadiusCenter);
    for (const char* typed : {"0", "2e15", "-3"}) {
        SCOPED_TRACE(typed);
        Type(typed);
        EXPECT_EQ(TakePopups(), std::vector<std::string>{"半径入力エラー|1e-06≦Ｒ≦1e+15"});
        EXPECT_EQ(StepName(), "Radius");
        PointAt(30, 40);
        EXPECT_EQ(doc.m_elements.GetCount(), 0);
    }
    // A drawing at 1:2: the typed radius is a length of the real object.
    doc.m_nScaleNum = 1;
    doc.m_nScaleDen = 2;
    Type("10");
    EXPECT_TRUE(TakePopups().empty());
    ASSERT_EQ(StepName(), "Centre");
    for (int i = 0; i < 3; ++i) {
        PointAt(30 + 20 * i, 40);
        ExpectCircle(30 + 20 * i, 40, 5);
        EXPECT_EQ(StepName(), "Centre");
    }
    EXPECT_EQ(doc.m_elements.GetCount(), 3);
    // Back to the radius, which stays until another is typed.
    RightClick(100, 100);
    EXPECT_EQ(StepName(), "Radius");
    EXPECT_EQ(static_cast<VCKOpCircleBase*>(Tool())->Circle().m_dRadius, 5.0);
}

// The radius of a circle or arc tool's circle, on whichever base the tool stands.
double ToolRadius(VCKOperate* t) {
    if (auto* c = dynamic_cast<VCKCircleInput<VCKOperate>*>(t)) return c->Circle().m_dRadius;
    if (auto* c = dynamic_cast<VCKCircleInput<CTangentToolBase>*>(t)) return c->Circle().m_dRadius;
    ADD_FAILURE() << "not a circle or arc tool";
    return -1;
}

TEST_F(DrawCircle, RadiusToolsStartWithTheRadiusDialog) {
    struct Case {
        const char* name;
        UINT id;
        const char* next;  // the step the radius leads to
    };
    const Case cases[] = {
        {"circle: radius and centre", kCmdCircleRadiusCenter, "Centre"},
        {"circle: radius and two points", kCmdCircleRadius2Point, "First"},
        {"circle: radius and two tangents", kCmdCircleRadius2Tangent, "Tangent1"},
        {"circle: radius, tangent and point", kCmdCircleRadiusTangentPoint, "Tangent"},
        {"arc: radius and centre", kCmdArcRadiusCenter, "Centre"},
        {"arc: radius and two points", kCmdArcRadius2Point, "First"},
        {"arc: radius and two tangents", kCmdArcRadius2Tangent, "Tangent1"},
        {"arc: radius, tangent and point", kCmdArcRadiusTangentPoint, "Tangent"},
    };
    // Centimetres at 1:2: the tool's 100 mm show as 20 cm of the real object.
    Settings().m_nDisplayUnit = UNIT_CM;
    doc.m_nScaleNum = 1;
    doc.m_nScaleDen = 2;
    auto answer = [](double radius) {
        return [radius](CDialogModel& m) {
            auto& d = dynamic_cast<CDlgCircleRadius&>(m);
            EXPECT_NEAR(d.m_dRadius, 20, 1e-9);
            EXPECT_EQ(d.Field(3069)->unit, "cm");
            d.m_dRadius = radius;
        };
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Cancelled, whatever was typed in it: the tool waits for its radius in the command
        // bar, which goes on as before.
        dialogs.ExpectModel("円－半径", answer(7), IDCANCEL);
        Run(c.id);
        EXPECT_EQ(StepName(), "Radius");
        EXPECT_STREQ(Tool()->GetPrompt(), "半径を入力");
        EXPECT_EQ(ToolRadius(Tool()), 100);
        Type("4");
        EXPECT_EQ(StepName(), c.next);
        EXPECT_NEAR(ToolRadius(Tool()), 20, kTol);
        // OK: 3 cm of the object are 15 mm on the sheet.
        dialogs.ExpectModel("円－半径", answer(3));
        Run(c.id);
        EXPECT_EQ(StepName(), c.next);
        EXPECT_NEAR(ToolRadius(Tool()), 15, kTol);
        EXPECT_EQ(doc.m_elements.GetCount(), 0);
        EXPECT_TRUE(TakePopups().empty());
    }
    // The circle and the arc drawn then have that radius.
    dialogs.ExpectModel("円－半径", answer(3));
    Run(kCmdCircleRadiusCenter);
    const Bytes before = Stored();
    PointAt(30, 40);
    ExpectCircle(30, 40, 15);
    ExpectAddedOnce(before);
    dialogs.ExpectModel("円－半径", answer(3));
    Run(kCmdArcRadiusCenter);
    PointAt(70, 60);
    Type("0");
    Type("90");
    const CVecArc* arc = Last<CVecArc>(kVecArc);
    ASSERT_NE(arc, nullptr);
    EXPECT_NEAR(arc->m_dRadius, 15, kTol);
    EXPECT_NEAR(arc->m_ptStart.x, 85, kTol);
    EXPECT_NEAR(arc->m_ptEnd.y, 45, kTol);
}

TEST_F(DrawCircle, DegenerateClicksAreIgnoredAtTheirStep) {
    struct Case {
        const char* name;
        UINT id;
        const char* radius;
        std::vector<CDPoint> clicks;
        const char* step;  // where the tool waits after the clicks
    };
    const Case cases[] = {
        {"centre clicked again", kCmdCircleCenterPoint, nullptr, {{30, 40}, {30, 40}}, "OnCircle"},
        {"two coincident points", kCmdCircle2Point, nullptr, {{30, 40}, {30, 40}}, "Second"},
        {"second point on the first", kCmdCircle3Point, nullptr, {{30, 40}, {30, 40}}, "Second"},
        {"three points on a line", kCmdCircle3Point, nullptr, {{10, 10}, {20, 20}, {40, 40}},
         "Third"},
        {"third point repeats the first", kCmdCircle3Point, nullptr, {{10, 10}, {20, 20}, {10, 10}},
         "Third"},
        {"radius below half the chord", kCmdCircleRadius2Point, "10", {{0, 50}, {30, 50}},
         "Second"},
        {"radius and coincident points", kCmdCircleRadius2Point, "10", {{30, 50}, {30, 50}},
         "Second"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.radius) CancelRadius();
        Run(c.id);
        if (c.radius) Type(c.radius);
        for (const CDPoint& p : c.clicks) PointAt(p.x, p.y);
        EXPECT_EQ(StepName(), c.step);
        EXPECT_EQ(doc.m_elements.GetCount(), 0);
        EXPECT_FALSE(doc.CanEditUndo());
        EXPECT_TRUE(TakePopups().empty()) << "refused without a message";
    }
    // The three-point tool then takes a good third point.
    Run(kCmdCircle3Point);
    PointAt(10, 10);
    PointAt(20, 20);
    PointAt(40, 40);
    PointAt(40, 10);
    ExpectCircle(25, 5, std::hypot(15, 5));
}

TEST_F(DrawCircle, RadiusAndTwoPointsPutsTheCentreRightOfTheChord) {
    struct Case {
        const char* radius;
        CDPoint a, b;
        double cx, cy;
    };
    // Points (0, 0) and (30, 0) moved onto the sheet by (40, 60).
    const Case cases[] = {
        {"15", {40, 60}, {70, 60}, 55, 60},
        {"25", {40, 60}, {70, 60}, 55, 80},
        {"25", {70, 60}, {40, 60}, 55, 40},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.radius) + (c.a.x < c.b.x ? " forwards" : " backwards"));
        CancelRadius();
        Run(kCmdCircleRadius2Point);
        Type(c.radius);
        PointAt(c.a.x, c.a.y);
        PointAt(c.b.x, c.b.y);
        ExpectCircle(c.cx, c.cy, std::atof(c.radius));
        // The radius stays: the next circle needs only its points.
        EXPECT_EQ(StepName(), "First");
    }
}

TEST_F(DrawCircle, TypedPointsCountAsClicksNotTheMousePosition) {
    // Two points: the second typed.
    Run(kCmdCircle2Point);
    PointAt(20, 30);
    Move(300, 250);
    TypePoint(40, 30);
    ExpectCircle(30, 30, 10);
    // Three points: the third typed while the mouse stands elsewhere.
    Run(kCmdCircle3Point);
    TypePoint(10, 10);
    TypePoint(20, 20);
    Move(350, 40);
    TypePoint(40, 10);
    ExpectCircle(25, 5, std::hypot(15, 5));
    const CVecCircle* c = LastCircle();
    EXPECT_NEAR(Dist(c->m_ptCenter, CDPoint(40, 10)), c->m_dRadius, kTol);
    // A point the bar cannot read shows its error and changes nothing.
    Type("12;");
    EXPECT_EQ(TakePopups().size(), 1u);
    EXPECT_EQ(StepName(), "First");
}

TEST_F(DrawCircle, CtrlOnTheCompletingClickTakesTheDialogsValues) {
    Run(kCmdCircleCenterPoint);
    PointAt(30, 40);
    centre.answer = [&](const CQvelDoc::CCenterValue& v) {
        // Shown in sheet coordinates.
        EXPECT_NEAR(v.x, 30, kTol);
        EXPECT_NEAR(v.y, sheetHeight - 40, kTol);
        CQvelDoc::CCenterValue out = v;
        out.value = 7;
        out.x = 50;
        out.y = sheetHeight - 60;
        return std::optional<CQvelDoc::CCenterValue>(out);
    };
    const Bytes before = Stored();
    PointAt(33, 44, MK_CONTROL);
    EXPECT_EQ(centre.opened, 1);
    EXPECT_NEAR(centre.shownValue, 5, kTol);
    ExpectCircle(50, 60, 7);
    ExpectAddedOnce(before);
    // Cancelled: the circle as it was clicked.
    centre.answer = [](const CQvelDoc::CCenterValue&) {
        return std::optional<CQvelDoc::CCenterValue>();
    };
    Run(kCmdCircle2Point);
    PointAt(20, 30);
    PointAt(40, 30, MK_CONTROL);
    EXPECT_EQ(centre.opened, 2);
    ExpectCircle(30, 30, 10);
}

TEST_F(DrawCircle, MouseSessionShowsTheBandOnceAndStepsBack) {
    // Three points clicked with the mouse: the band follows and the screen holds it once.
    Run(kCmdCircle3Point);
    const CDPoint a = DocAt(100, 150), b = DocAt(200, 60), c = DocAt(300, 150);
    MoveClick(100, 150);
    Move(180, 70);
    CheckOverlay("segment to the second point");
    EXPECT_GT(BandPixels(), 0);
    MoveClick(200, 60);
    Move(290, 160);
    CheckOverlay("circle through the moving third point");
    // Collinear with the first two: the last good preview stays.
    Move(300, -30);
    CheckOverlay("collinear third point");
    // A right click at step 2 goes back to the second point and puts the mouse there.
    RightClick(290, 160);
    EXPECT_EQ(StepName(), "Second");
    const POINT at = ClientOf(b.x, b.y);
    EXPECT_EQ(LastWarp().x, win.ClientToScreen(at).x);
    EXPECT_EQ(LastWarp().y, win.ClientToScreen(at).y);
    CheckOverlay("back at the second point");
    MoveClick(200, 60);
    MoveClick(300, 150);
    ASSERT_EQ(doc.m_elements.GetCount(), 1);
    const CVecCircle* circle = LastCircle();
    for (const CDPoint& p : {a, b, c})
        EXPECT_NEAR(Dist(circle->m_ptCenter, p), circle->m_dRadius, kTol);
    EXPECT_EQ(StepName(), "First");
    CheckOverlay("circle made");
    // At the first step a right click is the framework's: the context menu.
    const size_t menus = shell.menus.size();
    RightClick(50, 50);
    EXPECT_EQ(shell.menus.size(), menus + 1);
    EXPECT_EQ(StepName(), "First");

    // The radius-and-centre circle, its radius from the dialog it opens with, hangs at the
    // cursor.
    AnswerRadius(10);
    Run(kCmdCircleRadiusCenter);
    CheckOverlay("radius taken");
    Move(120, 120);
    CheckOverlay("circle at the cursor");
    EXPECT_GT(BandPixels(), 0);
    Move(220, 140);
    CheckOverlay("circle moved");
    MoveClick(220, 140);
    CheckOverlay("circle placed");
    EXPECT_EQ(doc.m_elements.GetCount(), 2);
}

}  // namespace
}  // namespace toolharness
