// The guideline tools: the clipping of an infinite line to the sheet, each tool's line in a
// scripted session, and the spacing sequences of the guide-base control.
#include <algorithm>
#include <cmath>
#include <memory>

#include "drawsession.h"
#include "elements/arc.h"
#include "elements/line.h"
#include "geometry/geometry.h"
#include "platform/cmdids.h"
#include "tools/drawing/guideline.h"

namespace {

using toolharness::DrawToolSession;

TEST(ClipLineToSheet, CutsTheLineAtTheSheetEdgesWithInclusiveBounds) {
    const double s = std::sqrt(0.5);
    struct Case {
        const char* what;
        CDPoint p, d;
        bool made;
        CDPoint p1, p2;
    };
    const Case cases[] = {
        {"horizontal on the top edge", {50, 0}, {1, 0}, true, {0, 0}, {200, 0}},
        {"horizontal on the bottom edge", {50, 100}, {-1, 0}, true, {0, 100}, {200, 100}},
        {"horizontal above the sheet", {50, -0.1}, {1, 0}, false, {}, {}},
        {"vertical on the right edge", {200, 30}, {0, 1}, true, {200, 0}, {200, 100}},
        {"vertical right of the sheet", {200.1, 30}, {0, -1}, false, {}, {}},
        {"diagonal down the page", {50, 50}, {s, s}, true, {0, 0}, {100, 100}},
        {"diagonal up the page", {150, 50}, {s, -s}, true, {200, 0}, {100, 100}},
        {"diagonal through a corner only", {0, 0}, {s, -s}, false, {}, {}},
        {"diagonal missing the sheet", {300, 0}, {s, s}, false, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CDPoint p1(-1, -1), p2(-1, -1);
        ASSERT_EQ(ClipLineToSheet(200, 100, c.p, c.d, &p1, &p2) != 0, c.made);
        if (!c.made) continue;
        EXPECT_NEAR(p1.x, c.p1.x, 1e-9);
        EXPECT_NEAR(p1.y, c.p1.y, 1e-9);
        EXPECT_NEAR(p2.x, c.p2.x, 1e-9);
        EXPECT_NEAR(p2.y, c.p2.y, 1e-9);
    }
    // Nearly level but not exactly: the general branch, ends on the side edges.
    CDPoint d(0.9999999, 0.00045), p1, p2;
    ASSERT_TRUE(ClipLineToSheet(200, 100, CDPoint(100, 50), d, &p1, &p2));
    EXPECT_DOUBLE_EQ(p1.x, 0);
    EXPECT_DOUBLE_EQ(p2.x, 200);
    EXPECT_LT(p1.y, 50);
    EXPECT_GT(p2.y, 50);
}

class Guides : public DrawToolSession {
protected:
    void SetUp() override {
        DrawToolSession::SetUp();
        doc.GetRasterSize(sheet);
    }
    // The spacing dialog confirmed with each spacing in turn, then 終了.
    void ExpectSpacings(std::vector<double> spacings) {
        for (double s : spacings)
            dialogs.ExpectModel("間隔入力", [s](CDialogModel& m) {
                static_cast<CDlgSpacing&>(m).m_dShown = s;
            });
        dialogs.ExpectModel("間隔入力", nullptr, IDCANCEL);
    }
    std::vector<CVecCLine*> Guidelines() {
        std::vector<CVecCLine*> out;
        for (int i = 0; i < doc.m_elements.GetCount(); ++i)
            if (doc.m_elements.GetAt(i)->GetType() == kVecCLine)
                out.push_back(static_cast<CVecCLine*>(doc.m_elements.GetAt(i)));
        return out;
    }
    // Whether the guideline runs along the line through p with direction d, cut to the sheet.
    void ExpectLine(const CVecCLine* g, const CDPoint& p, CDPoint d) {
        CDPoint u;
        UnitVector(&u, d);
        for (const CDPoint& e : {g->m_ptStart, g->m_ptEnd}) {
            EXPECT_NEAR(CrossProduct(e.x - p.x, e.y - p.y, u.x, u.y), 0, 1e-6);
            const bool onEdge = std::fabs(e.x) < 1e-6 || std::fabs(e.x - sheet[0]) < 1e-6 ||
                                std::fabs(e.y) < 1e-6 || std::fabs(e.y - sheet[1]) < 1e-6;
            EXPECT_TRUE(onEdge) << e.x << "," << e.y;
        }
    }
    // The distance of the guideline's carrier from a point.
    static double DistanceFrom(const CVecCLine* g, const CDPoint& p) {
        CDPoint foot;
        return PointLineDistance(g->m_ptStart, g->m_ptEnd, p, &foot);
    }

    int sheet[2] = {0, 0};
};

TEST_F(Guides, HorizontalAndVerticalRunAcrossTheSheetAndStayReady) {
    StartTool(kCmdGuideHorizontal);
    EXPECT_EQ(*doc.GetShowGuideFlag(), 1);
    EXPECT_STREQ(mgr->GetCurrentOperation()->StepName(), "Through");
    Feed(CDPoint(70, 40));
    Feed(CDPoint(20, 90));
    auto g = Guidelines();
    ASSERT_EQ(g.size(), 2u);
    EXPECT_EQ(g[0]->m_ptStart, CDPoint(0, 40));
    EXPECT_EQ(g[0]->m_ptEnd, CDPoint(sheet[0], 40));
    EXPECT_EQ(g[1]->m_ptStart.y, 90);
    // Guidelines keep the element defaults.
    EXPECT_EQ(g[0]->m_nColor, 0);
    StartTool(kCmdGuideVertical);
    Feed(CDPoint(70, 40));
    g = Guidelines();
    ASSERT_EQ(g.size(), 3u);
    EXPECT_EQ(g[2]->m_ptStart, CDPoint(70, 0));
    EXPECT_EQ(g[2]->m_ptEnd, CDPoint(70, sheet[1]));
    doc.OnEditUndo();
    EXPECT_EQ(Guidelines().size(), 2u);
}

TEST_F(Guides, SpacingSequencesFromAFixedOrAMovingBase) {
    // Fixed base: 10, 20, 30 from the clicked line; a horizontal line goes up the page.
    StartTool(kCmdGuideHorizontal);
    barWindow.Select(kOptGuideBase, 1);
    ExpectSpacings({10, 20, 30});
    Feed(CDPoint(50, 100));
    auto g = Guidelines();
    ASSERT_EQ(g.size(), 4u);
    for (int i = 0; i < 4; ++i) EXPECT_DOUBLE_EQ(g[static_cast<size_t>(i)]->m_ptStart.y, 100 - 10 * i);
    EXPECT_STREQ(mgr->GetCurrentOperation()->StepName(), "Through");

    // Moving base: 10 three times gives the same lines; the vertical goes right.
    StartTool(kCmdGuideVertical);
    barWindow.Select(kOptGuideBase, 2);
    ExpectSpacings({10, 10, 10});
    Feed(CDPoint(50, 100));
    g = Guidelines();
    ASSERT_EQ(g.size(), 8u);
    for (int i = 0; i < 4; ++i) EXPECT_DOUBLE_EQ(g[static_cast<size_t>(4 + i)]->m_ptStart.x, 50 + 10 * i);
    EXPECT_DOUBLE_EQ(doc.m_ptLastInput.x, 80);

    // The dialog opens again with the spacing last entered; a spacing off the sheet adds
    // nothing and the sequence goes on.
    StartTool(kCmdGuideHorizontal);
    barWindow.Select(kOptGuideBase, 1);
    dialogs.ExpectModel("間隔入力", [](CDialogModel& m) {
        static_cast<CDlgSpacing&>(m).m_dShown = 500;
    });
    dialogs.ExpectModel("間隔入力", [](CDialogModel& m) {
        EXPECT_EQ(static_cast<CDlgSpacing&>(m).m_dShown, 500);
        static_cast<CDlgSpacing&>(m).m_dShown = 5;
    });
    dialogs.ExpectModel("間隔入力", nullptr, IDCANCEL);
    Feed(CDPoint(50, 100));
    g = Guidelines();
    ASSERT_EQ(g.size(), 10u);
    EXPECT_DOUBLE_EQ(g[9]->m_ptStart.y, 95);
}

TEST_F(Guides, FixedAndMovingBaseIdsStartTheSameToolsWhoseControlChoosesTheSequence) {
    struct Row {
        int ids[3];
        UINT cursors[3];
    };
    const Row rows[] = {
        {{kCmdGuideHorizontal, kCmdGuideHorizontalFixed, kCmdGuideHorizontalMoving}, {3377, 3378, 3379}},
        {{kCmdGuideVertical, kCmdGuideVerticalFixed, kCmdGuideVerticalMoving}, {3380, 3381, 3382}},
        {{kCmdGuideCross, kCmdGuideCrossFixed, kCmdGuideCrossMoving}, {3383, 3384, 3385}},
        {{kCmdGuide2Point, kCmdGuide2PointFixed, kCmdGuide2PointMoving}, {3386, 3387, 3388}},
        {{kCmdGuideParallel, kCmdGuideParallelFixed, kCmdGuideParallelMoving}, {3392, 3393, 3394}},
        {{kCmdGuideOrthogonal, kCmdGuideOrthogonalFixed, kCmdGuideOrthogonalMoving}, {3395, 3396, 3397}},
        {{kCmdGuidePointTangent, kCmdGuidePointTangentFixed, kCmdGuidePointTangentMoving}, {3400, 3399, 3398}},
        {{kCmdGuide2Tangent, kCmdGuide2TangentFixed, kCmdGuide2TangentMoving}, {3403, 3402, 3401}},
    };
    for (const Row& r : rows) {
        const std::string name = StartTool(r.ids[0])->GetName();
        for (int i = 0; i < 3; ++i) {
            SCOPED_TRACE(r.ids[i]);
            VCKOperate* t = StartTool(r.ids[i]);
            ASSERT_NE(t, nullptr);
            EXPECT_EQ(t->GetName(), name);
            EXPECT_EQ(mgr->GetMainCursorId(), r.cursors[i]);
            EXPECT_EQ(*doc.GetShowGuideFlag(), 1);
            int count = 0;
            const int* controls = t->GetOptionControls(&count);
            EXPECT_EQ(std::count(controls, controls + count, kOptGuideBase), 1);
        }
    }
    // The angle tool asks for its angle as it starts.
    dialogs.ExpectModel("角度入力", nullptr, IDCANCEL);
    StartTool(kCmdGuideAngleMoving);
    EXPECT_STREQ(mgr->GetCurrentOperation()->GetName(), "ｶﾞｲﾄﾞﾗｲﾝ-角度");
    EXPECT_EQ(mgr->GetMainCursorId(), 3391u);

    // The moving-base id with the control on 固定基準 gives a fixed-base sequence, and the
    // single id with 移動基準 a moving-base one.
    StartTool(kCmdGuideHorizontalMoving);
    barWindow.Select(kOptGuideBase, 1);
    ExpectSpacings({10, 20});
    Feed(CDPoint(50, 100));
    StartTool(kCmdGuideHorizontal);
    barWindow.Select(kOptGuideBase, 2);
    ExpectSpacings({10, 20});
    Feed(CDPoint(50, 50));
    std::vector<double> ys;
    for (const CVecCLine* g : Guidelines()) ys.push_back(g->m_ptStart.y);
    EXPECT_EQ(ys, (std::vector<double>{100, 90, 80, 50, 40, 20}));
}

TEST_F(Guides, CrossMakesItsPairAsOneStepAndOnlyTheLinesThatCrossTheSheet) {
    StartTool(kCmdGuideCross);
    Feed(CDPoint(60, 30));
    auto g = Guidelines();
    ASSERT_EQ(g.size(), 2u);
    ExpectLine(g[0], CDPoint(60, 30), CDPoint(1, 0));
    ExpectLine(g[1], CDPoint(60, 30), CDPoint(0, 1));
    doc.OnEditUndo();
    EXPECT_TRUE(Guidelines().empty());
    // Above the sheet only the vertical line crosses it.
    Feed(CDPoint(60, -5));
    g = Guidelines();
    ASSERT_EQ(g.size(), 1u);
    ExpectLine(g[0], CDPoint(60, 0), CDPoint(0, 1));
    doc.OnEditUndo();
    EXPECT_TRUE(Guidelines().empty());
    // Spacing of a cross: the horizontal line up, the vertical one right.
    barWindow.Select(kOptGuideBase, 1);
    ExpectSpacings({7});
    Feed(CDPoint(60, 30));
    g = Guidelines();
    ASSERT_EQ(g.size(), 4u);
    EXPECT_DOUBLE_EQ(g[2]->m_ptStart.y, 23);
    EXPECT_DOUBLE_EQ(g[3]->m_ptStart.x, 67);
}

TEST_F(Guides, TwoPointsAndAngle) {
    VCKOperate* t = StartTool(kCmdGuide2Point);
    Feed(CDPoint(40, 20));
    Feed(CDPoint(40, 20));  // no direction from one point
    EXPECT_STREQ(t->StepName(), "Point2");
    Feed(CDPoint(100, 80));
    auto g = Guidelines();
    ASSERT_EQ(g.size(), 1u);
    ExpectLine(g[0], CDPoint(40, 20), CDPoint(1, 1));
    EXPECT_STREQ(t->StepName(), "Point1");

    // The angle tool asks at once; 30 degrees turns counter-clockwise on the page.
    dialogs.ExpectModel("角度入力", [](CDialogModel& m) {
        static_cast<CDlgFixedRotation&>(m).m_dAngle = 30;
    });
    t = StartTool(kCmdGuideAngle);
    EXPECT_STREQ(t->StepName(), "Through");
    Feed(CDPoint(100, 70));
    g = Guidelines();
    ASSERT_EQ(g.size(), 2u);
    ExpectLine(g[1], CDPoint(100, 70), CDPoint(std::cos(kPi / 6), -std::sin(kPi / 6)));
    // Right button back to step 0 asks again; cancelled, the tool waits at step 0.
    dialogs.ExpectModel("角度入力", nullptr, IDCANCEL);
    t->OnBack({});
    EXPECT_STREQ(t->StepName(), "Angle");
    // A typed angle at step 0.
    Type("90");
    EXPECT_STREQ(t->StepName(), "Through");
    Feed(CDPoint(30, 70));
    g = Guidelines();
    ASSERT_EQ(g.size(), 3u);
    ExpectLine(g[2], CDPoint(30, 70), CDPoint(0, 1));
}

TEST_F(Guides, ParallelAndPerpendicularToAPickedLine) {
    const double y = DocAt(0, 150).y;
    AddLine(20, y, 160, y);
    // Mode 0 still asks for spacings after the pick, and makes no line on the reference.
    StartTool(kCmdGuideParallel);
    ExpectSpacings({12});
    Feed(CDPoint(80, y + 3));
    auto g = Guidelines();
    ASSERT_EQ(g.size(), 1u);
    ExpectLine(g[0], CDPoint(0, y - 12), CDPoint(1, 0));
    EXPECT_STREQ(mgr->GetCurrentOperation()->StepName(), "Reference");
    // Nothing picked: the click is dropped without a dialog.
    Feed(CDPoint(80, y - 60));
    EXPECT_EQ(Guidelines().size(), 1u);

    StartTool(kCmdGuideOrthogonal);
    Feed(CDPoint(80, y + 3));
    EXPECT_STREQ(mgr->GetCurrentOperation()->StepName(), "Through");
    EXPECT_EQ(Guidelines().size(), 1u);
    Feed(CDPoint(33, 50));
    Feed(CDPoint(44, 50));
    g = Guidelines();
    ASSERT_EQ(g.size(), 3u);
    ExpectLine(g[1], CDPoint(33, 0), CDPoint(0, 1));
    ExpectLine(g[2], CDPoint(44, 0), CDPoint(0, 1));
}

TEST_F(Guides, PointAndTangentTouchesTheNearestElement) {
    auto* k = new CVecCircle;
    k->m_ptCenter = CDPoint(120, 70);
    k->m_dRadius = 20;
    ASSERT_GT(doc.m_elements.Add(std::unique_ptr<CVecElement>(k)), 0);
    StartTool(kCmdGuidePointTangent);
    const CDPoint through(40, 70);
    Feed(through);
    Feed(CDPoint(120, 48));  // near the upper touch point
    auto g = Guidelines();
    ASSERT_EQ(g.size(), 1u);
    EXPECT_NEAR(DistanceFrom(g[0], k->m_ptCenter), 20, 1e-6);
    EXPECT_NEAR(DistanceFrom(g[0], through), 0, 1e-6);
    EXPECT_LT(g[0]->m_ptStart.y + g[0]->m_ptEnd.y, 140);  // the upper tangent
    // From inside the circle there is no tangent.
    Feed(CDPoint(125, 70));
    Feed(CDPoint(120, 91));
    EXPECT_EQ(Guidelines().size(), 1u);
    EXPECT_STREQ(mgr->GetCurrentOperation()->StepName(), "Tangent");
}

TEST_F(Guides, PointAndTangentOnALineIsThePerpendicular) {
    AddLine(100, 20, 100, 120);
    StartTool(kCmdGuidePointTangent);
    Feed(CDPoint(30, 55));
    Feed(CDPoint(101, 60));
    auto g = Guidelines();
    ASSERT_EQ(g.size(), 1u);
    ExpectLine(g[0], CDPoint(30, 55), CDPoint(1, 0));
}

TEST_F(Guides, TwoTangentsTouchBothCirclesAndRefuseStraightElements) {
    auto circle = [this](double x, double y, double r) {
        auto* k = new CVecCircle;
        k->m_ptCenter = CDPoint(x, y);
        k->m_dRadius = r;
        EXPECT_GT(doc.m_elements.Add(std::unique_ptr<CVecElement>(k)), 0);
        return k;
    };
    CVecCircle* a = circle(50, 70, 15);
    CVecCircle* b = circle(140, 70, 25);
    AddLine(10, 130, 190, 130);
    VCKOperate* t = StartTool(kCmdGuide2Tangent);
    Feed(CDPoint(100, 129));  // the line: refused
    EXPECT_STREQ(t->StepName(), "Tangent1");
    Feed(CDPoint(50, 55));
    EXPECT_STREQ(t->StepName(), "Tangent2");
    Feed(CDPoint(51, 56));  // the same circle again: refused
    EXPECT_STREQ(t->StepName(), "Tangent2");
    Feed(CDPoint(140, 45));
    auto g = Guidelines();
    ASSERT_EQ(g.size(), 1u);
    EXPECT_NEAR(DistanceFrom(g[0], a->m_ptCenter), 15, 1e-6);
    EXPECT_NEAR(DistanceFrom(g[0], b->m_ptCenter), 25, 1e-6);
    EXPECT_STREQ(t->StepName(), "Tangent1");
}

// Between the picks the circle the tool was following goes away: Ctrl+Z takes back its
// drawing, or Delete takes it. The next click works on what is there: the two-tangent
// tool takes it as a new first pick, the point-and-tangent tool touches the circle under
// the click.
TEST_F(Guides, TangentToolsAfterTheirCircleWentAwayWorkOnWhatIsLeft) {
    for (const UINT how : {static_cast<UINT>(kCmdDelete), static_cast<UINT>(kCmdUndo)}) {
        for (const int id : {kCmdGuide2Tangent, kCmdGuidePointTangent}) {
            SCOPED_TRACE(testing::Message() << how << " " << id);
            doc.m_undo.Reset();
            doc.m_elements.RemoveAll();
            doc.m_selInfo.Reset();
            auto* b = new CVecCircle;
            b->m_ptCenter = CDPoint(140, 70);
            b->m_dRadius = 25;
            ASSERT_GT(doc.m_elements.Add(std::unique_ptr<CVecElement>(b)), 0);
            // The first circle is the last step drawn, as the circle tool records it.
            auto a = std::make_unique<CVecCircle>();
            a->m_ptCenter = CDPoint(50, 70);
            a->m_dRadius = 15;
            ASSERT_TRUE(doc.m_undo.Begin(kUndoAddElement));
            ASSERT_GT(doc.m_elements.Add(std::move(a)), 0);
            ASSERT_TRUE(doc.m_undo.End(1));
            // As after the circle tool: the drawing mode is on, so the tool keeps the step.
            doc.m_nVectorMode = 1;
            VCKOperate* t = StartTool(id);
            if (id == kCmdGuide2Tangent) {
                Feed(CDPoint(50, 55));  // the circle that goes away
            } else {
                Feed(CDPoint(90, 130));
                CDPoint over(50, 56);
                t->ToggleRubberBand();
                t->OnMove(toolharness::EventAt(over));  // the line touches it under the mouse
                t->ToggleRubberBand();
            }
            ASSERT_STREQ(t->StepName(), id == kCmdGuide2Tangent ? "Tangent2" : "Tangent");
            if (how == static_cast<UINT>(kCmdDelete)) {
                doc.m_elements.Select(1, &doc.m_selInfo);
            } else {
                ASSERT_TRUE(doc.CanEditUndo());
            }
            doc.OnCmdMsg(how, 0);
            win.dirty = true;
            Pump();
            ASSERT_EQ(doc.m_elements.GetCount(), 1);
            Feed(CDPoint(140, 45));
            const auto g = Guidelines();
            if (id == kCmdGuide2Tangent) {
                EXPECT_TRUE(g.empty());
                EXPECT_STREQ(t->StepName(), "Tangent2");
            } else {
                ASSERT_EQ(g.size(), 1u);
                EXPECT_NEAR(DistanceFrom(g[0], b->m_ptCenter), 25, 1e-6);
            }
        }
    }
}

TEST_F(Guides, TheBandFollowsTheMouse) {
    StartTool(kCmdGuideHorizontal, false);
    Move(100, 100);
    CheckOverlay("horizontal band");
    EXPECT_GT(BandPixels(), 300);
    StartTool(kCmdGuideCross, false);
    Move(120, 80);
    CheckOverlay("cross band");
    Click(120, 80);
    win.dirty = true;  // the program repaints for the new lines; the harness by hand
    Pump();
    CheckOverlay("after the cross");
    EXPECT_EQ(Guidelines().size(), 2u);
}

}  // namespace
