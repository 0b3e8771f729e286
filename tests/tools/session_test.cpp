// Whole tool sessions driven headless through the view: the main tool and the zoom tool
// on top of it, right-button rules, dropped clicks, the factory, and the exclusive-or
// feedback, which must be on the screen exactly once after every event.
#include <gtest/gtest.h>

#include "elements/arc.h"
#include "elements/line.h"
#include "elements/picktolerance.h"
#include "harness.h"
#include "tools/framework/zoomrect.h"

namespace toolharness {
namespace {

constexpr int kProbeId = kCmdLine;
constexpr UINT kProbeCursor = 3337;

// A main tool that takes a first point and then draws a line to the cursor; a second
// point starts over.
const CStepRow kProbeSteps[] = {{"Start", {"始点", ""}}, {"End", {"終点", ""}}};
class ProbeTool : public VCKOperate {
public:
    ProbeTool() : VCKOperate("試験", kProbeSteps) {}
    int Draw(CDrawCtx* ctx) override {
        if (At(Step::End) && IsDisplay(ctx)) XorLine(ctx, m_a, m_b);
        return 1;
    }
    bool OnPoint(const CToolEvent& e) override {
        if (At(Step::Start)) {
            m_a = m_b = e.snapped;
            GoTo(Step::End);
        } else {
            GoTo(Step::Start);
            ++points;
        }
        return true;
    }
    bool OnMove(const CToolEvent& e) override {
        m_b = e.snapped;
        return true;
    }
    CDPoint m_a, m_b;
    int points = 0;

private:
    enum class Step { Start, End };
};

// A tool whose two steps differ in every column of their rows; it steps back as the base
// does.
constexpr UINT kRowCursor = 3340;
const CStepRow kRowSteps[] = {{"First", {"一", "いちです", kPointFree, 0}},
                              {"Second", {"二", "にです", kPointNoSnap, kRowCursor}}};
class RowTool : public VCKOperate {
public:
    RowTool() : VCKOperate("行", kRowSteps) {}
    bool OnPoint(const CToolEvent&) override {
        GoTo(Step::Second);
        return true;
    }
    bool OnTyped() override { return TypedPointAsClick() != 0; }

private:
    enum class Step { First, Second };
};

// A tool that will not start.
class RefusingTool : public VCKOperate {
public:
    BOOL Start(CQvelDoc*, int) override { return FALSE; }
};

class SessionTest : public ToolSession {
protected:
    void SetUp() override {
        ToolSession::SetUp();
        mgr->Factory().Add<ProbeTool>(kProbeId, kProbeCursor);
        Settings().m_nPointMode = 0;
    }
    ProbeTool* Probe() { return static_cast<ProbeTool*>(mgr->GetMainOperation()); }
};

TEST_F(SessionTest, ZoomOnTopOfTheMainToolZoomsAndGivesTheBandBack) {
    ASSERT_TRUE(doc.OnCmdMsg(kProbeId, 0));
    ASSERT_NE(Probe(), nullptr);
    EXPECT_EQ(doc.m_hCursor, CursorOf(kProbeCursor));
    EXPECT_EQ(barWindow.caption, "試験 : 始点");
    MoveClick(200, 150);
    Move(260, 200);
    CheckOverlay("probe band");
    const int probeBand = BandPixels();
    ASSERT_GT(probeBand, 0);

    // kCmdZoomRect starts the zoom tool on top; the probe's band goes meanwhile.
    ASSERT_TRUE(doc.OnCmdMsg(kCmdZoomRect, 0));
    ASSERT_NE(mgr->GetTemporaryOperation(), nullptr);
    EXPECT_EQ(mgr->GetCurrentCommandId(), static_cast<int>(kCmdZoomRect));
    EXPECT_EQ(doc.m_hCursor, CursorOf(3332));
    EXPECT_EQ(BandPixels(), 0);
    EXPECT_EQ(barWindow.caption, "部分拡大 : 1点目指定");
    EXPECT_EQ(shell.status, "ゾーン1点目を指定してください。");
    // A second kCmdZoomRect starts no second zoom tool.
    VCKOperate* zoom = mgr->GetTemporaryOperation();
    doc.OnCmdMsg(kCmdZoomRect, 0);
    EXPECT_EQ(mgr->GetTemporaryOperation(), zoom);

    const CDPoint a = DocAt(10, 10), b = DocAt(110, 60);
    MoveClick(10, 10);
    CheckOverlay("first corner");
    Move(60, 40);
    CheckOverlay("dragging");
    EXPECT_GT(BandPixels(), 0);
    Move(110, 60);
    CheckOverlay("at the second corner");
    Click(110, 60);
    // ZoomToRect: the rectangle fills the client area (its width here) about its centre.
    POINT lo{}, hi{};
    view->DocToClient(a, &lo);
    view->DocToClient(b, &hi);
    EXPECT_NEAR(lo.x, 0, 2);
    EXPECT_NEAR(hi.x, 420, 2);
    EXPECT_NEAR(hi.y - lo.y, 50 * 4.2, 2);
    EXPECT_NEAR(view->m_dZoom, 4.2, 0.05);
    // Near the sheet's top edge the view cannot scroll above the sheet: the rectangle
    // stays wholly in the window.
    EXPECT_GE(lo.y, 0);
    EXPECT_LE(hi.y, 300);

    // The posted kCmdEndTemporary ended the zoom tool; the probe continues where it was.
    EXPECT_EQ(mgr->GetTemporaryOperation(), nullptr);
    ASSERT_NE(Probe(), nullptr);
    EXPECT_STREQ(Probe()->StepName(), "End");
    EXPECT_EQ(doc.m_hCursor, CursorOf(kProbeCursor));
    EXPECT_EQ(barWindow.caption, "試験 : 終点");
    // Its band is back (off screen at this zoom until the mouse moves).
    CheckOverlay("probe band back");
    Move(300, 100);
    CheckOverlay("probe tracks again");
    EXPECT_GT(BandPixels(), 0);
    Click(300, 100);
    EXPECT_EQ(Probe()->points, 1);
    CheckOverlay("probe done");
    EXPECT_EQ(BandPixels(), 0);
}

TEST_F(SessionTest, RightButtonStepsBackEndsTheTemporaryToolOrOpensTheMenuOfTheMode) {
    doc.OnCmdMsg(kProbeId, 0);
    doc.OnCmdMsg(kCmdZoomRect, 0);
    MoveClick(20, 20);
    Move(80, 80);
    RightClick(80, 80);  // takes the corner back
    ASSERT_NE(mgr->GetTemporaryOperation(), nullptr);
    EXPECT_STREQ(mgr->GetTemporaryOperation()->StepName(), "FirstCorner");
    CheckOverlay("corner taken back");
    RightClick(80, 80);  // ends the zoom without zooming
    EXPECT_EQ(mgr->GetTemporaryOperation(), nullptr);
    EXPECT_DOUBLE_EQ(view->m_dZoom, 1.0);
    EXPECT_EQ(barWindow.caption, "試験 : 始点");
    EXPECT_TRUE(shell.menus.empty());
    CheckOverlay("zoom ended");

    struct Case {
        int vector;
        int selected;
        UINT menu;
    };
    const Case cases[] = {{1, 0, kMenuVectorEdit},
                          {1, 1, kMenuSelectedVector},
                          {0, 1, kMenuSelectedRaster},
                          {0, 0, kMenuRasterEdit}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.menu);
        doc.m_nVectorMode = c.vector;
        doc.m_selInfo.m_nSelTotal = c.vector ? c.selected : 0;
        doc.ActiveLayer()->m_bHasSelection = c.vector ? 0 : c.selected;
        shell.menus.clear();
        RightClick(50, 60);
        ASSERT_EQ(shell.menus.size(), 1u);
        EXPECT_EQ(shell.menus[0], c.menu);
        EXPECT_EQ(shell.menuAt, (POINT{1050, 2060}));
    }
    // At step 1 the right button only takes the step back.
    MoveClick(30, 30);
    shell.menus.clear();
    RightClick(30, 30);
    EXPECT_TRUE(shell.menus.empty());
    EXPECT_STREQ(Probe()->StepName(), "Start");
}

TEST_F(SessionTest, AClickWhereNothingSnappedIsDropped) {
    doc.OnCmdMsg(kProbeId, 0);
    Settings().m_nPointMode = 1;
    Settings().m_nPointKinds = 0x2;  // end points only, no free point
    Move(100, 100);
    EXPECT_EQ(mgr->m_nSnapResult, 0);
    Click(100, 100);
    EXPECT_STREQ(Probe()->StepName(), "Start");
    // A snapper that finds an end point lets the click through onto it.
    mgr->Services().snapper =
        [](CQvelDoc*, int, const CDPoint&, CDPoint* out, const BYTE*, int, CVecElement*, int) {
            *out = CDPoint(50, 40);
            return 2;
        };
    Move(100, 100);
    EXPECT_EQ(mgr->m_nSnapResult, 2);
    EXPECT_EQ(win.cursor, CursorOf(kCursorSnap + 1));
    Click(100, 100);
    EXPECT_STREQ(Probe()->StepName(), "End");
    EXPECT_DOUBLE_EQ(Probe()->m_a.x, 50);
    EXPECT_DOUBLE_EQ(Probe()->m_a.y, 40);
}

TEST_F(SessionTest, ZoomWithoutAMainToolLeavesTheBarEmptyAfterwards) {
    doc.OnCmdMsg(kCmdZoomRect, 0);
    EXPECT_EQ(barWindow.caption, "部分拡大 : 1点目指定");
    MoveClick(100, 100);
    MoveClick(200, 160);
    EXPECT_EQ(mgr->GetCurrentOperation(), nullptr);
    EXPECT_GT(view->m_dZoom, 1.0);
    EXPECT_EQ(barWindow.caption, "ｺﾏﾝﾄﾞﾗｲﾝ");
    EXPECT_FALSE(barWindow.editEnabled);
    EXPECT_EQ(shell.status, "ﾚﾃﾞｨ");
    CheckOverlay("nothing left");
}

TEST_F(SessionTest, SelectionModeSwitchesUnlessInputIsPending) {
    mgr->Factory().Add<ProbeTool>(kCmdDefaultSelect, 1032);
    doc.m_nVectorMode = 0;
    // Vector mode: the default selection tool starts.
    doc.OnCmdMsg(kCmdVectorSelectMode, 0);
    EXPECT_EQ(doc.m_nVectorMode, 1);
    EXPECT_EQ(mgr->GetCurrentCommandId(), static_cast<int>(kCmdSelectObject));
    // Asking for the mode already set changes nothing.
    VCKOperate* selector = mgr->GetMainOperation();
    doc.OnCmdMsg(kCmdVectorSelectMode, 0);
    EXPECT_EQ(mgr->GetMainOperation(), selector);
    // A tool with a point taken refuses the switch.
    doc.OnCmdMsg(kProbeId, 0);
    MoveClick(100, 100);
    doc.OnCmdMsg(kCmdRasterSelectMode, 0);
    EXPECT_EQ(doc.m_nVectorMode, 1);
    EXPECT_TRUE(shell.posted.empty());
    // Without input it switches to raster and asks for the raster rectangle selection.
    RightClick(100, 100);
    doc.OnCmdMsg(kCmdRasterSelectMode, 0);
    EXPECT_EQ(doc.m_nVectorMode, 0);
    ASSERT_EQ(shell.posted.size(), 1u);
    EXPECT_EQ(shell.posted[0], kCmdSelectRect);
    shell.posted.clear();
}

TEST_F(SessionTest, FactoryMakesOnlyTheToolsOfItsTable) {
    doc.OnCmdMsg(kProbeId, 0);
    VCKOperate* probe = mgr->GetMainOperation();
    EXPECT_FALSE(mgr->CreateOperation(33599, FALSE));
    EXPECT_FALSE(mgr->CreateOperation(33681, FALSE));
    EXPECT_EQ(mgr->GetMainOperation(), probe);
    EXPECT_TRUE(CToolFactory::Standard().Has(kCmdZoomRect));
    EXPECT_TRUE(CToolFactory::Standard().Has(kCmdMeasureDistance));
    EXPECT_TRUE(CToolFactory::Standard().Has(kCmdMeasureAngle));
    // The zoom tool on top of the probe keeps the probe alive under it.
    doc.OnCmdMsg(kCmdZoomRect, 0);
    EXPECT_EQ(mgr->GetMainOperation(), probe);
    // A new main command ends the running temporary tool too.
    doc.OnCmdMsg(kCmdMeasureDistance, 0);
    EXPECT_EQ(mgr->GetTemporaryOperation(), nullptr);
    EXPECT_EQ(mgr->GetCurrentCommandId(), kCmdMeasureDistance);
    EXPECT_EQ(doc.m_hCursor, CursorOf(3376));
}

TEST_F(SessionTest, ARefusedStartEndsTheToolAndFallsBackToTheDefaultSelection) {
    mgr->Factory().Add<RefusingTool>(kCmdMeasureDistance, 3376);
    mgr->Factory().Add<ProbeTool>(kCmdDefaultSelect, 1032);
    EXPECT_FALSE(mgr->CreateOperation(kCmdMeasureDistance, FALSE));
    ASSERT_NE(mgr->GetMainOperation(), nullptr);
    EXPECT_EQ(mgr->GetCurrentCommandId(), static_cast<int>(kCmdSelectObject));
    EXPECT_EQ(mgr->GetMainOperation()->GetDocument(), &doc);
    // The default selection refusing too leaves nothing running rather than looping.
    mgr->Factory().Add<RefusingTool>(kCmdDefaultSelect, 1032);
    EXPECT_FALSE(mgr->CreateOperation(kCmdMeasureDistance, FALSE));
    EXPECT_EQ(mgr->GetMainOperation(), nullptr);
    EXPECT_EQ(mgr->GetCurrentCommandId(), 0);
}

TEST_F(SessionTest, AFullRepaintClearsTheOverlayAndDrawsTheBandOnce) {
    doc.OnCmdMsg(kProbeId, 0);
    MoveClick(100, 100);
    Move(200, 180);
    win.Invalidate(nullptr);
    Pump();
    CheckOverlay("after a repaint");
    EXPECT_GT(BandPixels(), 0);
    // A band toggled by hand twice leaves the screen as it was.
    const std::vector<BYTE> before = win.screen;
    Probe()->ToggleRubberBand();
    EXPECT_NE(win.screen, before);
    Probe()->ToggleRubberBand();
    EXPECT_EQ(win.screen, before);
}

// The element hand-over: one undo step, the modified flag, and nothing on failure.
class CountingLine : public CVecLine {
public:
    static int live;
    CountingLine() { ++live; }
    CountingLine(const CountingLine& o) : CVecLine(o) { ++live; }
    ~CountingLine() override { --live; }
    CVecElement* Clone() const override { return new CountingLine(*this); }
};
int CountingLine::live = 0;

TEST_F(SessionTest, PickToleranceFollowsTheZoomAndNewElementsTakeTheToolAttributes) {
    doc.OnCmdMsg(kProbeId, 0);
    Move(100, 100);
    // 8 pixels at 2 pixels per millimetre.
    EXPECT_NEAR(GetPickTolerance(), 4.0, 1e-9);
    view->OnZoomIn();
    Pump();
    Move(100, 100);
    EXPECT_NEAR(GetPickTolerance(), 4.0 / kZoomStep, 1e-6);
    Settings().m_nCurLineType = 2;
    Settings().m_nCurLineWidth = 5;
    doc.ActiveLayer()->m_nColor = 7;
    CVecLine line;
    line.m_nId = 9;
    line.m_dWidth = 1.5;
    mgr->GetMainOperation()->InitElementAttributes(&line);
    EXPECT_EQ(line.m_nLayer, 0);
    EXPECT_EQ(line.m_nColor, 7);
    EXPECT_EQ(line.m_nId, 0);
    EXPECT_EQ(line.m_nLineType, 2);
    EXPECT_EQ(line.m_nWidthClass, 5);
    EXPECT_EQ(line.m_dWidth, 0);
    // Step tables fall back to their first row.
    const CStepView table[] = {{"a", ""}, {"b", ""}};
    EXPECT_STREQ(StepRow(table, 1).prompt, "b");
    EXPECT_STREQ(StepRow(table, 2).prompt, "a");
    // An empty status text reads as ready.
    EXPECT_EQ(shell.status, "ﾚﾃﾞｨ");
}

TEST_F(SessionTest, AddElementHandsACloneOverOrNothingAtAll) {
    doc.OnCmdMsg(kProbeId, 0);
    VCKOperate* t = mgr->GetMainOperation();
    CountingLine line;
    line.m_ptStart = CDPoint(1, 2);
    line.m_ptEnd = CDPoint(30, 40);
    t->InitElementAttributes(&line);
    doc.SetModifiedFlag(0);
    EXPECT_EQ(t->AddCopy(&line), 1);
    EXPECT_EQ(doc.m_elements.GetCount(), 1);
    EXPECT_EQ(doc.IsModified(), 1);
    EXPECT_TRUE(doc.CanEditUndo());
    EXPECT_EQ(CountingLine::live, 2);
    doc.OnEditUndo();
    EXPECT_EQ(doc.m_elements.GetCount(), 0);
}

namespace toolharness {
namespace {

TEST_F(SessionTest, EllipsesAndEllipticArcsAreOutlinedAndASecondDrawingErasesThem) {
    doc.OnCmdMsg(kProbeId, 0);
    MoveClick(100, 100);
    VCKOperate* t = Probe();
    ASSERT_NE(t, nullptr);
    CVecOval oval;
    oval.m_ptCenter = DocAt(200, 150);
    oval.m_dRadiusX = 30;
    oval.m_dRadiusY = 15;
    oval.m_dAngle = 0.5;
    CVecEArc arc;
    arc.m_ptCenter = oval.m_ptCenter;
    arc.m_dRadiusX = 30;
    arc.m_dRadiusY = 15;
    arc.m_ptStart = CDPoint(oval.m_ptCenter.x + 30, oval.m_ptCenter.y);
    arc.m_ptEnd = CDPoint(oval.m_ptCenter.x, oval.m_ptCenter.y + 15);
    const std::vector<BYTE> before = win.screen;
    int pixels[2] = {0, 0};
    CVecElement* shapes[2] = {&oval, &arc};
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        auto dc = win.GetClientDC();
        view->OnPrepareDC(dc.get());
        CDrawCtx ctx;
        view->PrepareDrawContext(dc.get(), &ctx);
        t->DrawElementWithPen(&ctx, shapes[i], R2_NOTXORPEN, nullptr, FALSE);
        for (std::size_t k = 0; k < before.size(); ++k)
            pixels[i] += __builtin_popcount(static_cast<unsigned>(before[k] ^ win.screen[k]));
        t->DrawElementWithPen(&ctx, shapes[i], R2_NOTXORPEN, nullptr, FALSE);
        EXPECT_EQ(win.screen, before);
    }
    // The whole ellipse is outlined, the quarter arc only in part.
    EXPECT_GT(pixels[0], 100);
    EXPECT_GT(pixels[1], 20);
    EXPECT_LT(pixels[1], pixels[0]);
}

}  // namespace
}  // namespace toolharness

TEST_F(SessionTest, EachStepShowsItsRowAndAStepBackShowsTheRowBefore) {
    mgr->Factory().Add<RowTool>(kProbeId + 1, kProbeCursor);
    Settings().m_nPointMode = 1;
    ASSERT_TRUE(doc.OnCmdMsg(kProbeId + 1, 0));
    VCKOperate* tool = mgr->GetMainOperation();
    ASSERT_NE(tool, nullptr);
    EXPECT_EQ(barWindow.caption, "行 : 一");
    EXPECT_EQ(shell.status, "いちです");
    EXPECT_EQ(tool->GetSnapFlags(), static_cast<int>(Settings().m_nPointKinds));
    EXPECT_EQ(doc.m_hCursor, CursorOf(kProbeCursor));

    // A typed point takes the click's road to the second row.
    Type("10,10");
    EXPECT_STREQ(tool->StepName(), "Second");
    EXPECT_EQ(barWindow.caption, "行 : 二");
    EXPECT_EQ(shell.status, "にです");
    EXPECT_EQ(tool->GetSnapFlags(), 0);
    EXPECT_EQ(doc.m_hCursor, CursorOf(kRowCursor));

    RightClick(100, 100);
    EXPECT_STREQ(tool->StepName(), "First");
    EXPECT_EQ(barWindow.caption, "行 : 一");
    EXPECT_EQ(shell.status, "いちです");
    MoveClick(100, 100);
    EXPECT_STREQ(tool->StepName(), "Second");
    EXPECT_EQ(shell.status, "にです");
}

}  // namespace
}  // namespace toolharness
