// Scripted sessions of the arc tools on a generated drawing: the construction circle each
// fixes, the arc placed on it by picks and by typed angles, its attributes and undo step,
// and the degenerate input each refuses while it waits at the same step.
#include <cmath>

#include "drawsession.h"
#include "elements/line.h"
#include "geometry/geometry.h"
#include "platform/cmdids.h"
#include "tools/drawing/drawarc.h"

namespace toolharness {
namespace {

class DrawArc : public DrawSession {
protected:
    CVecArc* LastArc() { return Last<CVecArc>(kVecArc); }
    void ExpectArc(const CDPoint& c, double r, const CDPoint& s, const CDPoint& e) {
        const CVecArc* a = LastArc();
        ASSERT_NE(a, nullptr);
        EXPECT_NEAR(a->m_ptCenter.x, c.x, kTol);
        EXPECT_NEAR(a->m_ptCenter.y, c.y, kTol);
        EXPECT_NEAR(a->m_dRadius, r, kTol);
        EXPECT_NEAR(a->m_ptStart.x, s.x, kTol);
        EXPECT_NEAR(a->m_ptStart.y, s.y, kTol);
        EXPECT_NEAR(a->m_ptEnd.x, e.x, kTol);
        EXPECT_NEAR(a->m_ptEnd.y, e.y, kTol);
        EXPECT_EQ(a->m_bReversed, 0);
    }
    VCKOpArcBase* ArcTool() { return dynamic_cast<VCKOpArcBase*>(Tool()); }
};

// Whether p lies on the arc's sweep, which runs counter-clockwise on the sheet (y up) from
// its start to its end.
bool OnSweep(const CVecArc& a, const CDPoint& p) {
    auto angle = [&](const CDPoint& q) {
        double t = std::atan2(a.m_ptCenter.y - q.y, q.x - a.m_ptCenter.x);
        return t < 0 ? t + 2 * kPi : t;
    };
    double sweep = angle(a.m_ptEnd) - angle(a.m_ptStart);
    double at = angle(p) - angle(a.m_ptStart);
    if (sweep <= 0) sweep += 2 * kPi;
    if (at < 0) at += 2 * kPi;
    return at <= sweep;
}

TEST_F(DrawArc, EachToolMakesItsArcInOneUndoStep) {
    struct Input {
        const char* typed;  // typed text, else the point clicked
        CDPoint p;
    };
    struct Case {
        const char* name;
        UINT id;
        std::vector<Input> inputs;
        CDPoint c;
        double r;
        CDPoint s, e;
        const char* stepAfter;
    };
    // A circle about (60, 50) of radius 13 and three points on it.
    auto on = [](double deg) {
        const double a = deg * kPi / 180;
        return CDPoint(60 + 13 * std::cos(a), 50 - 13 * std::sin(a));
    };
    const Case cases[] = {
        // Angles run counter-clockwise on the sheet: 0 then 180 is the upper half.
        {"two points, typed angles",
         kCmdArc2Point,
         {{nullptr, {40, 50}}, {nullptr, {60, 50}}, {"0", {}}, {"180", {}}},
         {50, 50},
         10,
         {60, 50},
         {40, 50},
         "First"},
        {"three points, picks off the circle",
         kCmdArc3Point,
         {{nullptr, on(10)},
          {nullptr, on(130)},
          {nullptr, on(250)},
          {nullptr, on(-40)},
          {nullptr, {60 - 30, 50}}},
         {60, 50},
         13,
         on(-40),
         on(180),
         "First"},
        {"centre and point, picks projected",
         kCmdArcCenterPoint,
         {{nullptr, {50, 50}}, {nullptr, {53, 54}}, {nullptr, {60, 50}}, {nullptr, {50, 30}}},
         {50, 50},
         5,
         {55, 50},
         {50, 45},
         "Centre"},
        {"radius and centre, typed angles",
         kCmdArcRadiusCenter,
         {{"8", {}}, {nullptr, {70, 60}}, {"90", {}}, {"-90", {}}},
         {70, 60},
         8,
         {70, 52},
         {70, 68},
         "Centre"},
        {"radius and two points",
         kCmdArcRadius2Point,
         {{"25", {}},
          {nullptr, {40, 60}},
          {nullptr, {70, 60}},
          {nullptr, {70, 80}},
          {nullptr, {40, 80}}},
         {55, 80},
         25,
         {80, 80},
         {30, 80},
         "First"},
        {"two points and direction above the chord",
         kCmdArc2PointDir,
         {{nullptr, {40, 50}}, {nullptr, {42, 50}}, {nullptr, {41, 49}}},
         {41, 50},
         1,
         {42, 50},
         {40, 50},
         "Start"},
        {"two points and direction below the chord",
         kCmdArc2PointDir,
         {{nullptr, {40, 50}}, {nullptr, {42, 50}}, {nullptr, {41, 51}}},
         {41, 50},
         1,
         {40, 50},
         {42, 50},
         "Start"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        doc.m_elements.RemoveAll();
        doc.SetModifiedFlag(0);
        // The radius tools' dialog cancelled: their radius is typed.
        if (c.id == kCmdArcRadiusCenter || c.id == kCmdArcRadius2Point) CancelRadius();
        Run(c.id);
        Bytes before = Stored();
        for (const Input& in : c.inputs) {
            ASSERT_EQ(doc.m_elements.GetCount(), 0);
            if (in.typed)
                Type(in.typed);
            else
                PointAt(in.p.x, in.p.y);
            EXPECT_TRUE(TakePopups().empty());
        }
        ASSERT_EQ(doc.m_elements.GetCount(), 1);
        ExpectArc(c.c, c.r, c.s, c.e);
        EXPECT_EQ(StepName(), c.stepAfter);
        ExpectAddedOnce(before);
    }
    // The direction point lies on the arc the tool made, and the three-point tool's
    // circle passes through its points.
    EXPECT_TRUE(OnSweep(*LastArc(), CDPoint(41, 51)));
    EXPECT_FALSE(OnSweep(*LastArc(), CDPoint(41, 49)));
}

TEST_F(DrawArc, TypedAnglesChooseTheHalfAndAreChecked) {
    Run(kCmdArc2Point);
    PointAt(40, 50);
    PointAt(60, 50);
    Type("400");
    EXPECT_EQ(TakePopups(), std::vector<std::string>{"角度入力エラー|-360≦Ａ≦360"});
    EXPECT_EQ(StepName(), "Start");
    Type("180");
    Type("0");
    // 180 then 0: the lower half on the sheet, through (50, 60).
    ExpectArc({50, 50}, 10, {40, 50}, {60, 50});
    EXPECT_TRUE(OnSweep(*LastArc(), CDPoint(50, 60)));
    // -90 is accepted: the bottom of the circle.
    PointAt(40, 50);
    PointAt(60, 50);
    Type("-90");
    Type("360");
    ExpectArc({50, 50}, 10, {50, 60}, {60, 50});
    EXPECT_TRUE(TakePopups().empty());
}

TEST_F(DrawArc, DegenerateInputIsIgnoredAtItsStep) {
    struct Case {
        const char* name;
        UINT id;
        std::vector<const char*> typed;  // before the clicks
        std::vector<CDPoint> clicks;
        const char* step;
    };
    const Case cases[] = {
        {"two coincident points", kCmdArc2Point, {}, {{30, 40}, {30, 40}}, "Second"},
        {"point on the centre", kCmdArcCenterPoint, {}, {{30, 40}, {30, 40}}, "OnCircle"},
        {"second point on the first", kCmdArc3Point, {}, {{30, 40}, {30, 40}}, "Second"},
        {"three points on a line", kCmdArc3Point, {}, {{10, 10}, {20, 20}, {40, 40}}, "Third"},
        {"radius below half the chord", kCmdArcRadius2Point, {"5"}, {{40, 50}, {60, 50}}, "Second"},
        {"start and end at one place",
         kCmdArc2Point,
         {},
         {{40, 50}, {60, 50}, {55, 55}, {55, 55}},
         "End"},
        {"end on the start", kCmdArc2PointDir, {}, {{40, 50}, {40, 50}}, "End"},
        {"direction on the chord's line",
         kCmdArc2PointDir,
         {},
         {{40, 50}, {60, 50}, {80, 50}},
         "Direction"},
        {"direction on the start",
         kCmdArc2PointDir,
         {},
         {{40, 50}, {60, 50}, {40, 50}},
         "Direction"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (!c.typed.empty()) CancelRadius();
        Run(c.id);
        for (const char* t : c.typed) Type(t);
        for (const CDPoint& p : c.clicks) PointAt(p.x, p.y);
        EXPECT_EQ(StepName(), c.step);
        EXPECT_EQ(doc.m_elements.GetCount(), 0);
        EXPECT_FALSE(doc.CanEditUndo());
        EXPECT_TRUE(TakePopups().empty()) << "refused without a message";
    }
    // No circle shows for three points on a line.
    Run(kCmdArc3Point);
    PointAt(10, 10);
    PointAt(20, 20);
    Move(ClientOf(40, 40).x, ClientOf(40, 40).y);
    EXPECT_EQ(ArcTool()->Circle().m_dRadius, 0);
    // A zero radius typed is refused with the bar's message.
    for (UINT id : {kCmdArcRadiusCenter, kCmdArcRadius2Point}) {
        CancelRadius();
        Run(id);
        Type("0");
        EXPECT_EQ(TakePopups(), std::vector<std::string>{"半径入力エラー|1e-06≦Ｒ≦1e+15"});
        EXPECT_EQ(StepName(), "Radius");
    }
    // Radius 10 over points 20 apart: the circle on the chord's middle.
    Type("10");
    PointAt(40, 50);
    PointAt(60, 50);
    EXPECT_EQ(StepName(), "Start");
    EXPECT_NEAR(ArcTool()->Circle().m_ptCenter.x, 50, kTol);
    EXPECT_NEAR(ArcTool()->Circle().m_ptCenter.y, 50, kTol);
}

TEST_F(DrawArc, PicksInOneDirectionGiveCoincidentEnds) {
    Run(kCmdArcCenterPoint);
    PointAt(50, 50);
    PointAt(55, 50);
    PointAt(53, 50);
    PointAt(70, 50);
    ExpectArc({50, 50}, 5, {55, 50}, {55, 50});
}

TEST_F(DrawArc, RadiusToolsKeepTheRadiusForTheNextArc) {
    CancelRadius();
    Run(kCmdArcRadiusCenter);
    doc.m_nScaleNum = 1;
    doc.m_nScaleDen = 2;
    Type("12");
    for (int i = 0; i < 2; ++i) {
        ASSERT_EQ(StepName(), "Centre");
        PointAt(40 + 30 * i, 60);
        Type("0");
        Type("90");
        ExpectArc({40.0 + 30 * i, 60}, 6, {46.0 + 30 * i, 60}, {40.0 + 30 * i, 54});
    }
    EXPECT_EQ(doc.m_elements.GetCount(), 2);
    // Back from the first point to the radius, which stays until another is typed.
    RightClick(100, 100);
    EXPECT_EQ(StepName(), "Radius");
    EXPECT_EQ(ArcTool()->Circle().m_dRadius, 6.0);
}

TEST_F(DrawArc, CtrlOnTheClickThatFixesTheCircleTakesTheDialogsValues) {
    centre.answer = [&](const CQvelDoc::CCenterValue& v) {
        CQvelDoc::CCenterValue out = v;
        out.value = 4;
        out.x = 80;
        out.y = sheetHeight - 70;
        return std::optional<CQvelDoc::CCenterValue>(out);
    };
    Run(kCmdArc3Point);
    PointAt(50, 40);
    PointAt(60, 50);
    PointAt(50, 60, MK_CONTROL);
    EXPECT_EQ(centre.opened, 1);
    EXPECT_NEAR(centre.shownValue, 10, kTol);
    EXPECT_EQ(StepName(), "Start");
    // The picks of start and end: no dialog there, even with Ctrl.
    PointAt(90, 70, MK_CONTROL);
    PointAt(80, 60, MK_CONTROL);
    EXPECT_EQ(centre.opened, 1);
    ExpectArc({80, 70}, 4, {84, 70}, {80, 66});

    // The direction tool asks on its last click and places the ends on the edited circle.
    Run(kCmdArc2PointDir);
    PointAt(40, 50);
    PointAt(42, 50);
    PointAt(41, 51, MK_CONTROL);
    EXPECT_EQ(centre.opened, 2);
    ExpectArc({80, 70}, 4, {76, 70}, {84, 70});
}

TEST_F(DrawArc, StartAndEndSnapWhereTheConstructionCircleCrossesALine) {
    // A vertical line through x = 58 crosses the circle about (50, 50) of radius 10 at
    // y = 44 and y = 56.
    AddLine(58, 20, 58, 80);
    Settings().m_nPointMode = 1;
    Settings().m_nPointKinds = kSnapIntersection | kSnapFree;
    Pump();
    Run(kCmdArcCenterPoint);
    PointAt(50, 50);
    PointAt(60, 50);
    EXPECT_EQ(ArcTool()->GetPreviewElement(), &ArcTool()->Circle());
    const POINT s = ClientOf(58, 56), e = ClientOf(58, 44);
    MoveClick(s.x + 2, s.y + 1);
    MoveClick(e.x - 1, e.y + 2);
    ExpectArc({50, 50}, 10, {58, 56}, {58, 44});
}

TEST_F(DrawArc, MouseSessionShowsTheBandOnceAndStepsBack) {
    Run(kCmdArc2Point);
    EXPECT_EQ(ArcTool()->GetPreviewElement(), nullptr);
    const CDPoint first = DocAt(100, 150);
    MoveClick(100, 150);
    Move(250, 150);
    CheckOverlay("construction circle");
    EXPECT_GT(BandPixels(), 0);
    MoveClick(260, 150);
    MoveClick(180, 60);
    Move(120, 200);
    CheckOverlay("arc preview");
    // Back to the start step, then to the second point: the mouse goes to the points
    // taken there.
    RightClick(120, 200);
    EXPECT_EQ(StepName(), "Start");
    CheckOverlay("back at the start");
    RightClick(120, 200);
    EXPECT_EQ(StepName(), "Second");
    RightClick(120, 200);
    EXPECT_EQ(StepName(), "First");
    const POINT at = win.ClientToScreen(ClientOf(first.x, first.y));
    EXPECT_EQ(LastWarp().x, at.x);
    EXPECT_EQ(LastWarp().y, at.y);
    CheckOverlay("back at the first point");

    // The direction tool: chord, then the arc through the moving point.
    Run(kCmdArc2PointDir);
    MoveClick(100, 150);
    Move(200, 150);
    CheckOverlay("chord");
    MoveClick(300, 150);
    Move(200, 100);
    CheckOverlay("arc through the direction point");
    Move(200, 150);
    CheckOverlay("direction on the chord");
    MoveClick(200, 200);
    ASSERT_EQ(doc.m_elements.GetCount(), 1);
    EXPECT_TRUE(OnSweep(*LastArc(), DocAt(200, 200)));
    CheckOverlay("arc made");
}

}  // namespace
}  // namespace toolharness
