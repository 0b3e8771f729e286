// The scale setting and the survey coordinate commands: their dialog models, the
// two-point measuring and the coordinate tool in each mode, and the grid correction that
// warps the raster onto the survey grid, with its undo step.
#include <cmath>

#include "harness.h"
#include "rastkit/rastkit.h"
#include "tools/dimensions/coordtool.h"

namespace toolharness {
namespace {

// The ratio is brought to a smaller side of 1 and the larger side is rounded to a tenth: 7/3 is
// 2.33, kept as 2.3 and written 10 / 23, while 3/2 gives 10 / 15 and reduces to 2 / 3. A zero or
// NaN on either side falls back to 1 / 1, and an extreme ratio stops at 32000.
TEST(CoordDialogs, ScaleRatiosKeepATenthAndTakeOutOneCommonDivisor) {
    struct Case {
        double a, b;
        int num, den;
    } cases[] = {
        {1, 250, 1, 250}, {2, 3, 2, 3},       {3, 7, 10, 23},       {1, 1, 1, 1},
        {250, 1, 250, 1}, {50, 5000, 1, 100}, {30, 7, 43, 10},      {0, 5, 1, 1},
        {5, 0, 1, 1},     {NAN, 1, 1, 1},     {1e-12, 1, 1, 32000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.a << " / " << c.b);
        int n = 0, d = 0;
        IntegerScaleRatio(c.a, c.b, &n, &d);
        EXPECT_EQ(n, c.num);
        EXPECT_EQ(d, c.den);
    }
}

class CoordTools : public ToolSession {
protected:
    void SetUp() override {
        ToolSession::SetUp();
        // Mode 0 makes the scale setting command open the plain scale dialog. With mode 1 the same
        // command opens the coordinate dialog, so the tests that need that one override this
        // value.
        Settings().m_nSurveyMode = 0;
    }
    void Run(UINT id) {
        doc.OnCmdMsg(id, 0);
        Pump();
    }
    // An exact document point as the running tool's OnPoint takes it.
    void PointAt(double x, double y, bool move = false) {
        // The tool is looked up afresh for each point, because an earlier point may have ended it
        // or put another in its place. A failed assertion here leaves only this helper, not the
        // calling test.
        VCKOperate* t = mgr->GetCurrentOperation();
        ASSERT_NE(t, nullptr);
        CDPoint p(x, y);
        // The two toggles bracket the handler, so every call makes an even number of them and the
        // rubber band's toggle state is balanced again before the refresh.
        t->ToggleRubberBand();
        if (move)
            t->OnMove(EventAt(p));
        else
            t->OnPoint(EventAt(p));
        t->ToggleRubberBand();
        t->Refresh(TRUE);
        // Pumping comes last because a finishing tool posts the command that replaces it. The
        // pointer t is used up to here and must not be used after this.
        Pump();
    }
    // The cast doubles as a type check: it gives null when no main operation runs or when it is
    // another kind of tool.
    VCKOpCoordManage* Coord() { return dynamic_cast<VCKOpCoordManage*>(mgr->GetMainOperation()); }
    // The scale-by-distance dialog: the real length the user types.
    void ExpectRealLength(double real, double* measuredShown = nullptr) {
        // The lambda runs later, when a click opens the dialog, so it copies its arguments. The
        // variable behind measuredShown must therefore outlive that click.
        dialogs.ExpectModel("尺度の設定", [=](CDialogModel& m) {
            auto* d = dynamic_cast<CDlgScaleByDistance*>(&m);
            ASSERT_NE(d, nullptr);
            if (measuredShown) *measuredShown = d->m_dMeasured;
            d->m_dLength = real;
        });
    }
    // Strokes 3 pixels wide on the active layer's raster, in raster mode.
    CRasterLayer* InkRaster(std::initializer_list<G_LINE> lines) {
        CRasterLayer* layer = doc.ActiveLayer();
        rastGCRec pen{1, 3};
        for (const G_LINE& l : lines) EXPECT_EQ(rastLine(layer->m_hRaster, &pen, &l), 1);
        // The strokes go straight into the raster handle, past the layer, so the layer's blank
        // flag is cleared by hand.
        layer->m_bRasterBlank = 0;
        doc.m_nVectorMode = 0;
        return layer;
    }
};

TEST_F(CoordTools, ScaleDialogStoresTheReducedRatioAndRefusesOutOfRange) {
    CDlgScale dlg(&doc);
    EXPECT_EQ(dlg.m_dNumerator, 1);
    dlg.m_dNumerator = 0.05;
    // A refused value is reported by the number of its input field, here the numerator's.
    EXPECT_EQ(dlg.Confirm(IDOK).field, 3245);
    dlg.m_dNumerator = 1;
    dlg.m_dDenominator = 250;
    // The result of Confirm tests true when the input is refused, so false means that 1 / 250 is
    // accepted. Finish is then called to store it.
    ASSERT_FALSE(dlg.Confirm(IDOK));
    dlg.Finish(IDOK);
    EXPECT_EQ(doc.m_nScaleNum, 1);
    EXPECT_EQ(doc.m_nScaleDen, 250);
    EXPECT_EQ(doc.m_nModified, kDocModified);

    CDlgScale measure(&doc);
    measure.m_dDenominator = 3;
    // Leaving by the measure button only raises m_bMeasure. The typed 3 is dropped, so the 250
    // stored above must survive.
    measure.Finish(kCoordMeasure);
    EXPECT_EQ(measure.m_bMeasure, 1);
    EXPECT_EQ(doc.m_nScaleDen, 250) << "the measure button stores nothing";
}

TEST_F(CoordTools, ScaleByDistanceShowsTheUnitAndRefusesANonPositiveLength) {
    CDlgScaleByDistance dlg;
    // A measured 5 mm is shown as 0.5 cm, and at 1 / 100 the proposed real length is 0.5 * 100 =
    // 50 cm.
    dlg.OnInitDialog(5.0, UNIT_CM, 1, 100, 8);
    EXPECT_DOUBLE_EQ(dlg.m_dMeasured, 0.5);
    EXPECT_DOUBLE_EQ(dlg.m_dLength, 50.0);
    EXPECT_EQ(dlg.m_strMeasured.str(), "0.500000 cm");
    dlg.m_dLength = 0;
    const CDlgFailure f = dlg.Confirm(IDOK);
    EXPECT_EQ(f.field, 3262);
    EXPECT_EQ(f.id, 50031u);
    // The length is still 0 here: only OK checks it, so the user can always leave by cancel.
    EXPECT_FALSE(dlg.Confirm(IDCANCEL));
}

TEST_F(CoordTools, CoordDialogSavesHeldValuesAndOkStoresTypedOnes) {
    doc.m_nScaleNum = 1;
    doc.m_nScaleDen = 500;
    // The dialog takes 1 / 500 from the document when it is built. Typing changes the field's
    // integer only, which is why saving below still writes 500.
    CDlgCoordManage dlg(&doc);
    *dlg.Field(3246)->integer = 1000;  // typed, not read by 保存
    EXPECT_TRUE(dlg.OnChanged(kCoordSave));
    EXPECT_EQ(doc.m_nScaleDen, 500);
    *dlg.Field(3245)->integer = 0;
    EXPECT_EQ(dlg.Confirm(IDOK).field, 3245) << "scale 1 to 32000";
    *dlg.Field(3245)->integer = 1;
    dlg.Finish(IDOK);
    EXPECT_EQ(dlg.m_nResult, 0);
    EXPECT_EQ(doc.m_nScaleDen, 1000);

    struct Case {
        int code, result;
    } cases[] = {{IDCANCEL, 2}, {kCoordMeasure, 3}, {kCoordPick, 4}, {kCoordThreePoints, 5}};
    // Each of these ways out only tells the caller, through m_nResult, what to do next. The typed
    // 7 must not reach the document, which keeps the 1000 stored by OK.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        CDlgCoordManage d(&doc);
        *d.Field(3246)->integer = 7;
        d.Finish(c.code);
        EXPECT_EQ(d.m_nResult, c.result);
        EXPECT_EQ(doc.m_nScaleDen, 1000);
    }
}

TEST_F(CoordTools, ResettingTheOriginPutsItAtTheRastersLowerLeftCorner) {
    double w = 0, h = 0;
    doc.ActiveLayer()->GetSize(&w, &h);
    ASSERT_GT(h, 0);
    // Offset, angle and flip start away from their reset values, so that the checks at the end can
    // tell a real reset from untouched defaults.
    doc.m_nSurveyOffsetX = 12;
    doc.m_dSurveyAngle = 1.0;
    doc.m_bSurveyFlip = 0;
    {
        CDlgCoordManage dlg(&doc);
        // The answer is queued before the change, because the confirmation box is answered while
        // OnChanged runs.
        boxes.answers.push_back(IDCANCEL);
        dlg.OnChanged(kCoordResetOrigin);
        EXPECT_EQ(doc.m_nSurveyOffsetX, 12) << "cancel leaves everything";
        boxes.answers.push_back(IDOK);
        dlg.OnChanged(kCoordResetOrigin);
        EXPECT_EQ(*dlg.Field(3247)->integer, 0);
    }
    ASSERT_EQ(boxes.calls.size(), 2u);
    EXPECT_EQ(boxes.calls[0].text, "測量原点を初期化しますか？");
    boxes.calls.clear();
    EXPECT_EQ(doc.m_nSurveyOffsetX, 0);
    EXPECT_EQ(doc.m_dSurveyOriginX, 0);
    // Document Y grows downwards, so the lower left corner is X 0 and Y the raster height. Dots
    // are turned into millimetres and cut to a whole number: 1485 dots at 254 dpi are 148.5 mm,
    // giving 148.
    EXPECT_EQ(doc.m_dSurveyOriginY, std::floor(h / (doc.m_dDpiY / 25.4)));
    EXPECT_EQ(doc.m_dSurveyAngle, 0);
    EXPECT_EQ(doc.m_bSurveyFlip, 1);
}

TEST_F(CoordTools, MeasuringTwoPointsSetsTheScaleFromTheRealDistance) {
    // Each ExpectModel queues one dialog by its title, with an optional function that works on its
    // model and the code that closes it, OK when left out. It must be queued before the action
    // that opens the dialog.
    dialogs.ExpectModel("尺度の設定", nullptr, kCoordMeasure);
    Run(kCmdScaleSetting);
    ASSERT_NE(dynamic_cast<VCKOpMeasure2Point*>(mgr->GetMainOperation()), nullptr);
    EXPECT_EQ(mgr->GetCurrentCommandId(), kCmdScaleSetting);
    EXPECT_EQ(mgr->GetMainCursorId(), kCursorCoordMeasure);
    EXPECT_EQ(shell.status, "測定点１を指定してください。");

    // Cancelled distance: measure again.
    PointAt(10, 10);
    EXPECT_EQ(shell.status, "測定点２を指定してください。");
    dialogs.ExpectModel("尺度の設定", nullptr, IDCANCEL);
    PointAt(60, 10);
    EXPECT_STREQ(mgr->GetMainOperation()->StepName(), "First");
    EXPECT_EQ(doc.m_nScaleDen, 1);

    // 50 mm stand for 5000 mm: 1 / 100, offered in the scale dialog and stored by its OK.
    PointAt(10, 10);
    double shown = 0;
    ExpectRealLength(5000, &shown);
    dialogs.ExpectModel("尺度の設定", [](CDialogModel& m) {
        auto* s = dynamic_cast<CDlgScale*>(&m);
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s->m_dNumerator, 1);
        EXPECT_EQ(s->m_dDenominator, 100);
    });
    // This one click opens both queued dialogs in turn, first the real length and then the scale
    // it leads to.
    PointAt(60, 10);
    EXPECT_DOUBLE_EQ(shown, 50.0);
    EXPECT_EQ(doc.m_nScaleNum, 1);
    EXPECT_EQ(doc.m_nScaleDen, 100);
    EXPECT_EQ(mgr->GetCurrentCommandId(), kCmdSelectObject) << "kCmdDefaultSelect was posted";
}

TEST_F(CoordTools, RightButtonGoesBackAPointThenOffersTheScaleDialog) {
    dialogs.ExpectModel("尺度の設定", nullptr, kCoordMeasure);
    Run(kCmdScaleSetting);
    PointAt(10, 10);
    // With one point set, the right button only takes that point back. No dialog is queued, as
    // none may open until the next right click at the first step.
    RightClick(50, 50);
    EXPECT_STREQ(mgr->GetMainOperation()->StepName(), "First");
    // 測定 again keeps measuring.
    dialogs.ExpectModel("尺度の設定", nullptr, kCoordMeasure);
    RightClick(50, 50);
    ASSERT_NE(dynamic_cast<VCKOpMeasure2Point*>(mgr->GetMainOperation()), nullptr);
    // OK stores the typed scale; the scale setting then runs again and shows its dialog
    // once more (with the stored scale), which may start measuring again.
    dialogs.ExpectModel("尺度の設定", [](CDialogModel& m) {
        auto& s = dynamic_cast<CDlgScale&>(m);
        // The scale is still 1 here because measuring that was started but not completed has
        // stored nothing.
        EXPECT_EQ(s.m_dDenominator, 1);
        s.m_dDenominator = 500;
    });
    dialogs.ExpectModel(
        "尺度の設定",
        [](CDialogModel& m) { EXPECT_EQ(dynamic_cast<CDlgScale&>(m).m_dDenominator, 500); },
        kCoordMeasure);
    RightClick(50, 50);
    EXPECT_EQ(doc.m_nScaleDen, 500);
    ASSERT_NE(dynamic_cast<VCKOpMeasure2Point*>(mgr->GetMainOperation()), nullptr);
    EXPECT_EQ(mgr->GetCurrentCommandId(), kCmdScaleSetting);
    EXPECT_STREQ(mgr->GetMainOperation()->StepName(), "First");
    // Closed twice without 測定: the measuring tool stays and waits for its first point.
    dialogs.ExpectModel("尺度の設定", nullptr, IDCANCEL);
    dialogs.ExpectModel("尺度の設定", nullptr, IDCANCEL);
    RightClick(50, 50);
    EXPECT_EQ(mgr->GetCurrentCommandId(), kCmdScaleSetting);
    EXPECT_EQ(doc.m_nScaleDen, 500);
}

TEST_F(CoordTools, ScaleSettingCancelledChangesNothingAndStartsNoTool) {
    // A known tool runs first, so the check below shows that the cancelled command left the
    // selection in place.
    mgr->StartDefaultSelection();
    dialogs.ExpectModel(
        "尺度の設定", [](CDialogModel& m) { dynamic_cast<CDlgScale&>(m).m_dDenominator = 20; },
        IDCANCEL);
    Run(kCmdScaleSetting);
    EXPECT_EQ(doc.m_nScaleDen, 1);
    EXPECT_EQ(mgr->GetCurrentCommandId(), kCmdSelectObject);
    // Both flags start at the opposite of the expected result, so the update call has to write
    // each of them.
    BOOL enabled = FALSE, checked = TRUE;
    ASSERT_TRUE(mgr->OnUpdateCommand(kCmdScaleSetting, &enabled, &checked));
    EXPECT_TRUE(enabled);
    EXPECT_FALSE(checked);
}

// The first point is the origin, the second gives the direction of the X axis and the third picks
// the side for Y. From (50, 50) to (90, 50) the angle is 0. With Y growing downwards, a third
// point at 80 lies below the axis and gives flip 0, one at 20 lies above it and gives flip 1.
TEST_F(CoordTools, ThreePointsLayTheAxesAndTheThirdPointChoosesTheYFlip) {
    Settings().m_nSurveyMode = 1;
    struct Case {
        double thirdY;
        int flip;
    } cases[] = {{80, 0}, {20, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.thirdY);
        dialogs.ExpectModel("座標管理", nullptr, kCoordThreePoints);
        Run(kCmdScaleSetting);
        ASSERT_NE(Coord(), nullptr);
        EXPECT_STREQ(Coord()->GetName(), "３点指示");
        EXPECT_EQ(mgr->GetMainCursorId(), kCursorCoordThree);
        EXPECT_EQ(shell.status, "１点目を指定してください。");
        PointAt(50, 50);
        PointAt(50, 50);  // no direction yet: asked again
        EXPECT_EQ(shell.status, "２点目を指定してください。");
        PointAt(90, 50);
        PointAt(70, c.thirdY, true);
        dialogs.ExpectModel("座標管理", [&](CDialogModel& m) {
            const CoordSystemRecord r = dynamic_cast<CDlgCoordManage&>(m).GetCoordSystem();
            EXPECT_EQ(r.m_dOriginX, 50);
            EXPECT_EQ(r.m_dOriginY, 50);
            EXPECT_NEAR(r.m_dAngle, 0, 1e-12);
            EXPECT_EQ(r.m_bFlip, c.flip);
        });
        PointAt(0, 0);  // the click itself does not count: the last move does
        EXPECT_EQ(doc.m_dSurveyOriginX, 50);
        EXPECT_EQ(doc.m_bSurveyFlip, c.flip);
        EXPECT_EQ(mgr->GetCurrentCommandId(), kCmdSelectObject);
    }
}

// The measured length is 50 mm in each case. 5000 / 50 gives 1 / 100 and 50 / 10 gives 5 / 1, but
// a ratio of 1.5 drops to 1 / 1: this tool keeps whole numbers only, where IntegerScaleRatio would
// keep the tenth and give 3 / 2.
TEST_F(CoordTools, MeasureModeTakesTheIntegerRatioAndCancelEndsWithoutStoring) {
    Settings().m_nSurveyMode = 1;
    struct Case {
        double real;
        int num, den;
    } cases[] = {{5000, 1, 100}, {50 / 1.5, 1, 1}, {10, 5, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.real);
        dialogs.ExpectModel("座標管理", nullptr, kCoordMeasure);
        Run(kCmdScaleSetting);
        ASSERT_NE(Coord(), nullptr);
        EXPECT_EQ(mgr->GetMainCursorId(), kCursorCoordMeasure);
        PointAt(10, 10);
        EXPECT_EQ(shell.status, "終点を指定してください。");
        ExpectRealLength(c.real);
        dialogs.ExpectModel(
            "座標管理",
            [&](CDialogModel& m) {
                const CoordSystemRecord r = dynamic_cast<CDlgCoordManage&>(m).GetCoordSystem();
                EXPECT_EQ(r.m_nScaleNum, c.num);
                EXPECT_EQ(r.m_nScaleDen, c.den);
            },
            IDCANCEL);
        PointAt(60, 10);
        // Cancel leaves the document at 1 / 1, which also gives the next case the same starting
        // scale.
        EXPECT_EQ(doc.m_nScaleNum, 1);
        EXPECT_EQ(doc.m_nScaleDen, 1);
        EXPECT_EQ(mgr->GetCurrentCommandId(), kCmdSelectObject);
    }
}

TEST_F(CoordTools, PickModeMovesTheOriginAndTheDialogsButtonsSwitchModes) {
    Settings().m_nSurveyMode = 1;
    dialogs.ExpectModel("座標管理", nullptr, kCoordPick);
    Run(kCmdScaleSetting);
    ASSERT_NE(Coord(), nullptr);
    EXPECT_EQ(mgr->GetMainCursorId(), kCursorCoordPick);
    EXPECT_EQ(shell.status, "移動する原点を指定してください。");
    // The dialog again offers three points: the tool stays, in the new mode.
    dialogs.ExpectModel("座標管理", nullptr, kCoordThreePoints);
    PointAt(30, 40);
    ASSERT_EQ(Coord(), mgr->GetMainOperation());
    EXPECT_STREQ(Coord()->GetName(), "３点指示");
    EXPECT_EQ(doc.m_hCursor, CursorOf(kCursorCoordThree));
    // Right button at the first point: the dialog; OK stores the picked origin.
    dialogs.ExpectModel("座標管理", nullptr, IDOK);
    RightClick(100, 100);
    // The origin picked in the first mode is held by the tool through the switch to three points,
    // and reaches the document only with this OK.
    EXPECT_EQ(doc.m_dSurveyOriginX, 30);
    EXPECT_EQ(doc.m_dSurveyOriginY, 40);
    EXPECT_EQ(mgr->GetCurrentCommandId(), kCmdSelectObject);
}

class GridCorrection : public CoordTools {
protected:
    void SetUp() override {
        CoordTools::SetUp();
        Settings().m_nSurveyMode = 1;
        // 1 / 1000 with a 50 m grid: a node every 50 mm on the 210 x 148 mm sheet.
        doc.m_nScaleDen = 1000;
    }
    // Sets the same spacing in both directions. The value is typed even when the answer is cancel,
    // and it is copied into the lambda because the dialog opens after this helper has returned.
    void ExpectSpacing(int metres, int answer = IDOK) {
        dialogs.ExpectModel(
            "方眼間隔の設定",
            [=](CDialogModel& m) {
                auto& s = dynamic_cast<CDlgGridSpacing&>(m);
                s.m_nX = s.m_nY = metres;
            },
            answer);
    }
    // Through the dialogs to the grid input.
    void StartGridInput() {
        // The three dialogs are queued in the order the command opens them: coordinates, spacing,
        // node list. OK on the list starts the input of the nodes.
        dialogs.ExpectModel("座標管理", nullptr, IDOK);
        ExpectSpacing(50);
        dialogs.ExpectModel("方眼補正", nullptr, IDOK);
        Run(kCmdGridCorrection);
        ASSERT_NE(Coord(), nullptr);
        ASSERT_STREQ(Coord()->GetName(), "方眼補正");
    }
};

TEST_F(GridCorrection, CancelsReturnToThePreviousDialogAndHideTheGrid) {
    dialogs.ExpectModel("座標管理", nullptr, IDOK);
    ExpectSpacing(50);
    dialogs.ExpectModel(
        "方眼補正", [&](CDialogModel&) { EXPECT_TRUE(doc.m_bGridValid); }, IDCANCEL);
    // Cancel on the node list leads back to the spacing dialog, and cancel there leads back to the
    // coordinate dialog, where a third cancel ends the command.
    ExpectSpacing(50, IDCANCEL);
    dialogs.ExpectModel(
        "座標管理", [&](CDialogModel&) { EXPECT_FALSE(doc.m_bGridValid); }, IDCANCEL);
    Run(kCmdGridCorrection);
    EXPECT_EQ(mgr->GetMainOperation(), nullptr);
    // The spacing accepted by the first OK stays in the document, although everything after it was
    // cancelled.
    EXPECT_EQ(doc.m_nGridX, 50);
}

TEST_F(GridCorrection, GridListDeletesNodesForGoodButNeverTheLast) {
    doc.m_nGridX = doc.m_nGridY = 50;
    ASSERT_TRUE(doc.ComputeGridLines());
    const std::size_t n = doc.m_gridPoints.size();
    ASSERT_GE(n, 3u);
    CDlgGridCorrection list(&doc, view.get());
    EXPECT_EQ(list.Rows().size(), n);
    // The view buttons move the view behind the open list.
    const double zoom = view->m_dZoom;
    list.OnChanged(4092);
    EXPECT_GT(view->m_dZoom, zoom);
    list.OnChanged(4094);
    EXPECT_DOUBLE_EQ(view->m_dZoom, zoom);
    EXPECT_TRUE(list.Field(kFieldGridDelete)->enabled);
    list.m_nRow = 1;
    list.OnChanged(kFieldGridDelete);
    EXPECT_EQ(list.Rows().size(), n - 1);
    // A deleted node is not erased from the document's list. It keeps its index and only loses its
    // label flag, while the dialog shows one row less.
    EXPECT_EQ(doc.m_gridPoints[1].m_bShowLabel, 0);
    while (list.Rows().size() > 1) list.OnChanged(kFieldGridDelete);
    EXPECT_FALSE(list.Field(kFieldGridDelete)->enabled);
    // The button is already disabled, but the handler is called directly to show that it refuses
    // the last node by itself.
    list.OnChanged(kFieldGridDelete);
    EXPECT_EQ(list.Rows().size(), 1u);
}

TEST_F(GridCorrection, NodesAreIndicatedInTurnAndTheRasterIsWarpedOntoThem) {
    CRasterLayer* layer = InkRaster({{400, 200, 400, 1000}});
    BOOL enabled = FALSE;
    ASSERT_TRUE(mgr->OnUpdateCommand(kCmdGridCorrection, &enabled, nullptr));
    EXPECT_TRUE(enabled);
    StartGridInput();
    // This is a copy, so the expected places and numbers stay fixed while the tool works on the
    // document's own nodes.
    const std::vector<CGridPoint> nodes = doc.m_gridPoints;
    ASSERT_GE(nodes.size(), 4u);
    EXPECT_EQ(mgr->GetMainCursorId(), kCursorGridNode);
    EXPECT_EQ(shell.status, "No.1を指定");

    // Right button at the second node goes back to the first.
    PointAt(nodes[0].m_dDocX, nodes[0].m_dDocY);
    EXPECT_EQ(shell.status, "No.2を指定");
    RightClick(10, 10);
    EXPECT_EQ(shell.status, "No.1を指定");

    // Every place lies 2 mm right of its node: the drawing moves 2 mm left.
    for (std::size_t i = 0; i + 1 < nodes.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(shell.status, "No." + std::to_string(nodes[i].m_nNo) + "を指定");
        PointAt(nodes[i].m_dDocX + 2, nodes[i].m_dDocY);
    }
    dialogs.ExpectModel("方眼補正", nullptr, IDCANCEL);  // the last node again
    // Cancelling after the last node discards only this place. The node is asked for again, so the
    // point at (0, 0) must not show up in the recorded values below.
    PointAt(0, 0);
    const CGridPoint& last = nodes.back();
    dialogs.ExpectModel("方眼補正", nullptr, IDOK);
    PointAt(last.m_dDocX + 2, last.m_dDocY);

    for (const CGridPoint& g : doc.m_gridPoints) {
        SCOPED_TRACE(g.m_nNo);
        EXPECT_TRUE(g.m_bRecorded);
        EXPECT_DOUBLE_EQ(g.m_dRecordedX, g.m_dDocX + 2);
    }
    EXPECT_FALSE(doc.m_bGridValid);
    // The warp leaves a single kind of undo record, 62. The conditional covers an empty undo list,
    // which counts as 0 and fails the comparison.
    EXPECT_EQ(doc.m_undo.GetRecord() ? doc.m_undo.GetRecord()->GetKind() : 0, 62);
    EXPECT_EQ(mgr->GetCurrentCommandId(), kCmdSelectObject);
    // The 2 mm are turned into dots, since the raster is checked by pixel. A node found 2 mm to
    // the right is pulled back onto its grid place, so the ink at column 400 ends up that many
    // dots to the left. Row 600 is the middle of the stroke.
    const double shift = 2 * doc.m_dDotsPerMmX;
    EXPECT_TRUE(rastPixelIsBlack(layer->m_hRaster, 400 - shift, 600));
    EXPECT_TRUE(rastPixelIsWhite(layer->m_hRaster, 400, 600));
    doc.OnEditUndo();
    EXPECT_TRUE(rastPixelIsBlack(layer->m_hRaster, 400, 600));
}

TEST_F(GridCorrection, NodesTheWarpCannotUseAreToldAndRecordNoStep) {
    CRasterLayer* layer = InkRaster({{400, 200, 400, 1000}});
    StartGridInput();
    const std::size_t n = doc.m_gridPoints.size();
    ASSERT_GE(n, 2u);
    // Every node indicated at one place of the scan.
    for (std::size_t i = 0; i + 1 < n; ++i) PointAt(30, 30);
    dialogs.ExpectModel("方眼補正", nullptr, IDOK);
    PointAt(30, 30);
    int told = 0;
    // Only boxes with this message id are counted, and exactly one is expected, so the user is
    // told once and not once per node.
    for (const auto& c : boxes.calls) told += c.id == 50943u;
    EXPECT_EQ(told, 1);
    boxes.calls.clear();
    EXPECT_FALSE(doc.m_undo.CanUndo());
    EXPECT_NE(doc.m_undo.GetRecord() ? doc.m_undo.GetRecord()->GetKind() : 0, 62);
    // The stroke is still in its old column: a refused warp leaves the raster as it was.
    EXPECT_TRUE(rastPixelIsBlack(layer->m_hRaster, 400, 600));
}

TEST_F(GridCorrection, RightButtonAtTheFirstNodeShowsTheListAgainWithNothingIndicated) {
    StartGridInput();
    PointAt(doc.m_gridPoints[0].m_dDocX, doc.m_gridPoints[0].m_dDocY);
    // The flag is set by hand so that there is certainly a recorded node for the list to clear.
    doc.m_gridPoints[0].m_bRecorded = 1;
    RightClick(10, 10);  // back to node 1
    dialogs.ExpectModel("方眼補正", [&](CDialogModel&) {
        for (const CGridPoint& g : doc.m_gridPoints) EXPECT_FALSE(g.m_bRecorded);
    });
    // At the first node there is no point left to take back, so this click opens the list. All
    // record flags are cleared by the time it shows, and its OK starts the input again at node 1.
    RightClick(10, 10);
    ASSERT_NE(Coord(), nullptr);
    EXPECT_STREQ(Coord()->GetName(), "方眼補正");
    EXPECT_EQ(shell.status, "No.1を指定");
}

}  // namespace
}  // namespace toolharness
