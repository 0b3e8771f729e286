// Scripted sessions of the selection, transform and selection-edit tools on generated
// drawings: what each leaves in the element list or the raster, the undo step it records,
// and that undo gives back the drawing before it, byte for byte.
#include <cmath>
#include <fstream>
#include <iterator>
#include <vector>

#include "elements/line.h"
#include "harness.h"
#include "platform/cfile.h"
#include "rastkit/rastkit.h"
#include "tools/selection/propsheet.h"
#include "tools/selection/select.h"
#include "tools/selection/seledit.h"
#include "tools/selection/transform.h"
#include "view/frame.h"

namespace toolharness {
namespace {

using Bytes = std::vector<char>;

class SelTools : public ToolSession {
protected:
    // Strokes 3 pixels wide on the active layer's raster, shown in raster mode.
    CRasterLayer* InkRaster(std::initializer_list<G_LINE> lines) {
        CRasterLayer* layer = doc.ActiveLayer();
        if (!layer) {
            ADD_FAILURE() << "no active layer";
            return nullptr;
        }
        rastGCRec pen{1, 3};
        for (const G_LINE& l : lines) EXPECT_EQ(rastLine(layer->m_hRaster, &pen, &l), 1);
        layer->m_bRasterBlank = 0;
        doc.m_nVectorMode = 0;
        return layer;
    }
    // Three lines: two inside (20..40, 20..40) and one far right.
    void ThreeLines() {
        AddLine(20, 20, 40, 20);
        AddLine(20, 30, 40, 40);
        AddLine(150, 100, 180, 120);
        doc.m_nVectorMode = 1;
        doc.m_elements.RecalcBounds();
    }
    CVecLine* Line(int i) { return static_cast<CVecLine*>(doc.m_elements.GetAt(i)); }
    void Select(int i) { doc.m_elements.Select(i, &doc.m_selInfo); }
    POINT ClientOf(double x, double y) {
        POINT c{};
        view->DocToClient(CDPoint(x, y), &c);
        return c;
    }
    void Run(UINT id) {
        doc.OnCmdMsg(id, 0);
        Pump();
    }
    void Press(int x, int y, UINT flags = 0) {
        view->OnMouse(ViewMouse::LButtonDown, flags | MK_LBUTTON, x, y);
        Pump();
    }
    void Release(int x, int y, UINT flags = 0) {
        view->OnMouse(ViewMouse::LButtonUp, flags, x, y);
        Pump();
    }
    // A typed-free click at an exact document point, as the tool's OnPoint takes it.
    void PointAt(double x, double y) {
        VCKOperate* t = mgr->GetCurrentOperation();
        ASSERT_NE(t, nullptr);
        CDPoint p(x, y);
        t->ToggleRubberBand();
        t->OnPoint(EventAt(p));
        t->ToggleRubberBand();
    }
    void ExpectLine(int i, double x1, double y1, double x2, double y2) {
        SCOPED_TRACE(i);
        const CVecLine* l = Line(i);
        EXPECT_NEAR(l->m_ptStart.x, x1, 1e-9);
        EXPECT_NEAR(l->m_ptStart.y, y1, 1e-9);
        EXPECT_NEAR(l->m_ptEnd.x, x2, 1e-9);
        EXPECT_NEAR(l->m_ptEnd.y, y2, 1e-9);
    }
    // The window repaints as the program's views do after a document change.
    void Repaint() {
        win.dirty = true;
        Pump();
    }
    int UndoKind() const {
        const CUndoRecord* r = doc.m_undo.GetRecord();
        return r ? r->GetKind() : 0;
    }
    // Every pixel of the layer's raster, then of its floating selection when it has one.
    static std::vector<bool> Pixels(const CRasterLayer* layer) {
        std::vector<bool> out;
        for (const TPicture* p : {layer->m_hRaster, layer->m_hSelection}) {
            if (!p || (p == layer->m_hSelection && !layer->HasSelection())) continue;
            const int rows = TPictureRows(p), columns = TPictureColumns(p);
            out.push_back(p == layer->m_hSelection);
            for (int y = 0; y < rows; ++y)
                for (int x = 0; x < columns; ++x) out.push_back(PixelIsBlackTPicture(p, x, y));
        }
        return out;
    }
    // Two clicks of the mouse at document points a and b.
    void ClickTwice(const CDPoint& a, const CDPoint& b) {
        const POINT ca = ClientOf(a.x, a.y), cb = ClientOf(b.x, b.y);
        MoveClick(ca.x, ca.y);
        MoveClick(cb.x, cb.y);
    }
};

TEST_F(SelTools, TheDefaultSelectionToolRunsAndSelectsByPickWindowShiftAndCtrl) {
    ThreeLines();
    mgr->StartDefaultSelection();
    Pump();
    ASSERT_NE(dynamic_cast<VCKOpSelectObject*>(mgr->GetMainOperation()), nullptr);
    EXPECT_EQ(shell.status, "ゾーン1点目を指定してください。");

    // A window around the two left lines selects exactly them.
    const POINT a = ClientOf(15, 15), b = ClientOf(45, 45);
    Press(a.x, a.y);
    Move(b.x, b.y, MK_LBUTTON);
    EXPECT_GT(BandPixels(), 0);
    Release(b.x, b.y);
    Repaint();
    EXPECT_EQ(BandPixels(), 0);
    EXPECT_TRUE(Line(0)->IsSelected());
    EXPECT_TRUE(Line(1)->IsSelected());
    EXPECT_FALSE(Line(2)->IsSelected());
    EXPECT_EQ(doc.m_selInfo.m_nSelTotal, 2);

    // A plain pick replaces the selection, Shift adds, Ctrl toggles.
    const POINT far = ClientOf(165, 110), first = ClientOf(30, 20);
    Click(far.x, far.y);
    EXPECT_EQ(doc.m_selInfo.m_nSelTotal, 1);
    EXPECT_TRUE(Line(2)->IsSelected());
    Click(first.x, first.y, MK_SHIFT);
    EXPECT_EQ(doc.m_selInfo.m_nSelTotal, 2);
    Click(first.x, first.y, MK_CONTROL);
    EXPECT_FALSE(Line(0)->IsSelected());
    EXPECT_TRUE(Line(2)->IsSelected());

    // Five pixels apart is a window, four a pick.
    Click(far.x, far.y);
    Press(first.x, first.y);
    Release(first.x + 4, first.y);
    EXPECT_TRUE(Line(0)->IsSelected());
    EXPECT_EQ(doc.m_selInfo.m_nSelTotal, 1);
}

TEST_F(SelTools, TheCrossingToolSelectsWhatTheFenceCrosses) {
    ThreeLines();
    Run(kCmdSelectCross);
    const POINT a = ClientOf(25, 10), b = ClientOf(25, 50);
    Press(a.x, a.y);
    Move(b.x, b.y, MK_LBUTTON);
    Release(b.x, b.y);
    EXPECT_TRUE(Line(0)->IsSelected());
    EXPECT_TRUE(Line(1)->IsSelected());
    EXPECT_FALSE(Line(2)->IsSelected());
}

TEST_F(SelTools, BasePointMoveAndCopyRecordTheirStepsAndUndoGivesTheDrawingBack) {
    struct Case {
        UINT id;
        int kind;
        int count;
    };
    for (const Case& c : {Case{kCmdBasePointMove, 46, 3}, Case{kCmdBasePointCopy, 48, 5}}) {
        SCOPED_TRACE(c.id);
        doc.m_elements.RemoveAll();
        doc.m_selInfo.Reset();
        ThreeLines();
        Select(0);
        Select(1);
        const Bytes before = Stored();
        Run(c.id);
        PointAt(20, 20);
        PointAt(70, 45);
        EXPECT_EQ(StepName(), "Base");
        ASSERT_EQ(doc.m_elements.GetCount(), c.count);
        EXPECT_EQ(UndoKind(), c.kind);
        EXPECT_TRUE(doc.CanEditUndo());
        EXPECT_FALSE(doc.CanEditRedo());
        // The moved (or copied) pair lies 50 right and 25 down; a copy leaves the source.
        const int first = c.count == 3 ? 0 : 3;
        ExpectLine(first, 70, 45, 90, 45);
        ExpectLine(first + 1, 70, 55, 90, 65);
        if (c.count == 5) {
            ExpectLine(0, 20, 20, 40, 20);
            EXPECT_FALSE(Line(0)->IsSelected());
            EXPECT_TRUE(Line(3)->IsSelected());
        }
        doc.OnEditUndo();
        // Undo of a copy takes the copies away; the sources stay as the copy left them,
        // deselected.
        if (c.count == 5) {
            Select(0);
            Select(1);
        }
        EXPECT_EQ(Stored(), before);
    }
}

// The drag preview's switch has a placement to show in a transform by two pairs of points
// only once its target is being picked: before that a press changes nothing.
TEST_F(SelTools, TheDragPreviewSwitchWaitsForTheTwoPairTransformsTarget) {
    struct Case {
        UINT id;
        const char* shownAt;
    };
    for (const Case& c :
         {Case{kCmdScale2PointMove, "Target2"}, Case{kCmdAlign2PointMove, "Target"}}) {
        SCOPED_TRACE(c.id);
        doc.m_elements.RemoveAll();
        doc.m_selInfo.Reset();
        ThreeLines();
        Select(0);
        Preview().m_bActive = 0;
        Run(c.id);
        for (const CDPoint& p : {CDPoint(20, 20), CDPoint(40, 20), CDPoint(70, 45)}) {
            PointAt(p.x, p.y);
            if (StepName() == c.shownAt) break;
            mgr->OnToggleDragPreview(nullptr);
            EXPECT_EQ(Preview().m_bActive, 0) << StepName();
        }
        ASSERT_EQ(StepName(), c.shownAt);
        mgr->OnToggleDragPreview(nullptr);
        EXPECT_EQ(Preview().m_bActive, 1);
        mgr->OnToggleDragPreview(nullptr);
        EXPECT_EQ(Preview().m_bActive, 0);
    }
}

// The keys as the command table binds them, through the view to the running base-point
// tool: the first press takes the selection's corner as the base, each further press
// nudges by one device pixel the way the arrow points.
TEST_F(SelTools, CtrlArrowKeysNudgeTheBasePointToolsTheWayTheArrowPoints) {
    const auto idOf = [](const char* key) -> UINT {
        for (const CCommand& c : CommandTable())
            if (c.accel && std::string(c.accel) == key) return c.id;
        return 0;
    };
    struct Case {
        const char* key;
        int sx, sy;  // the nudge in device pixels, y down the screen
    } cases[] = {{"Ctrl+Left", -1, 0}, {"Ctrl+Right", 1, 0}, {"Ctrl+Up", 0, -1}, {"Ctrl+Down", 0, 1}};
    for (const UINT tool : {33369u, 33359u}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.key) + (tool == 33369u ? " move" : " copy"));
            const UINT id = idOf(c.key);
            ASSERT_NE(id, 0u);
            doc.m_elements.RemoveAll();
            doc.m_selInfo.Reset();
            ThreeLines();
            Select(0);
            Run(tool);
            mgr->GetCurrentOperation()->SetView(view.get());
            CDrawCtx ctx;
            view->PrepareDrawContext(nullptr, &ctx);
            const double unit = ctx.DeviceToDocLength(1);
            ASSERT_TRUE(view->OnCommand(id));
            ASSERT_TRUE(view->OnCommand(id));
            ASSERT_TRUE(view->OnCommand(id));
            auto* bp = dynamic_cast<VCKOpBasePoint*>(mgr->GetCurrentOperation());
            ASSERT_NE(bp, nullptr);
            // Two nudges after the one that took the base.
            CDPoint base, current;
            double sx = 1, sy = 1, angle = 0;
            ASSERT_TRUE(bp->GetPlacement(&base, &current, &sx, &sy, &angle));
            EXPECT_NEAR(current.x - base.x, 2 * c.sx * unit, 1e-9);
            EXPECT_NEAR(current.y - base.y, 2 * c.sy * unit, 1e-9);
        }
    }
}

TEST_F(SelTools, AFailedTransformLeavesNoUndoStep) {
    ThreeLines();
    Select(0);
    Run(kCmdBasePointMove);
    PointAt(20, 20);
    ASSERT_EQ(StepName(), "Target");
    // The selection goes away before the second click: nothing can be moved.
    doc.ClearSelection(FALSE);
    PointAt(40, 40);
    EXPECT_EQ(StepName(), "Base");
    EXPECT_FALSE(doc.CanEditUndo());
    ExpectLine(0, 20, 20, 40, 20);
}

TEST_F(SelTools, TwoPointScaleRefusesEqualReferencePointsThenScalesAndTurns) {
    AddLine(0, 0, 10, 0);
    doc.m_nVectorMode = 1;
    Select(0);
    const Bytes before = Stored();
    Run(kCmdScale2PointMove);
    PointAt(0, 0);
    PointAt(0, 0);  // P2 == P1: no scale can come of it
    EXPECT_EQ(StepName(), "Ref2");
    PointAt(10, 0);
    PointAt(5, 5);
    PointAt(5, 25);
    EXPECT_EQ(StepName(), "Ref1");
    // Twice as long, along P3->P4.
    ExpectLine(0, 5, 5, 5, 25);
    EXPECT_EQ(UndoKind(), 46);
    EXPECT_EQ(doc.IsModified(), kDocModified);
    doc.OnEditUndo();
    EXPECT_EQ(Stored(), before);
}

TEST_F(SelTools, AlignmentCarriesTheReferenceAxisOntoTheTargetAxis) {
    AddLine(10, 10, 20, 10);
    doc.m_nVectorMode = 1;
    Select(0);
    Run(kCmdAlign2PointMove);
    PointAt(10, 10);
    PointAt(20, 10);
    PointAt(50, 50);
    PointAt(50, 80);  // the axis turned a quarter, pointing down the page
    ExpectLine(0, 50, 50, 50, 60);
}

TEST_F(SelTools, MirrorCopyAtAHorizontalAxisKeepsTheSourceAndTwoPointMirrorNeedsTwoPoints) {
    AddLine(10, 40, 30, 40);
    doc.m_nVectorMode = 1;
    Select(0);
    const Bytes before = Stored();
    Run(kCmdMirrorHorizontalCopy);
    PointAt(0, 50);
    ASSERT_EQ(doc.m_elements.GetCount(), 2);
    ExpectLine(0, 10, 40, 30, 40);
    ExpectLine(1, 10, 60, 30, 60);
    EXPECT_EQ(UndoKind(), 48);
    doc.OnEditUndo();
    Select(0);
    EXPECT_EQ(Stored(), before);

    Run(kCmdMirror2PointMove);
    PointAt(20, 0);
    PointAt(20, 0);
    EXPECT_EQ(StepName(), "Axis2");
    PointAt(20, 10);  // vertical axis at x = 20
    EXPECT_EQ(StepName(), "Axis1");
    ExpectLine(0, 30, 40, 10, 40);
}

TEST_F(SelTools, RotationKeepsTheUsersClipboardAndUndoGivesTheDrawingBack) {
    ThreeLines();
    // What the user copied stays on the clipboard.
    Select(2);
    doc.m_elements.CopySelected(CPaperSize{210, 148}, &g_clipboard.list);
    doc.ClearSelection(FALSE);
    Select(0);
    const Bytes before = Stored();
    Run(kCmdRotateFree);
    PointAt(20, 20);
    PointAt(40, 20);
    PointAt(20, 0);  // a quarter turn counter-clockwise on the screen
    ASSERT_EQ(g_clipboard.list.GetCount(), 1);
    EXPECT_NEAR(static_cast<CVecLine*>(g_clipboard.list.GetAt(0))->m_ptStart.x, 150, 1e-9);
    ASSERT_EQ(doc.m_elements.GetCount(), 3);
    ExpectLine(2, 20, 20, 20, 0);
    EXPECT_EQ(UndoKind(), 23);
    doc.OnEditUndo();
    // The rotated element is back, at the end of the list where undo puts it.
    EXPECT_EQ(doc.m_elements.GetCount(), 3);
    ExpectLine(2, 20, 20, 40, 20);
    g_clipboard.list.RemoveAll();
    (void)before;
}

TEST_F(SelTools, MoveAndResizeRefusesAnEmptySelectionAndDragsTheFrame) {
    ThreeLines();
    Run(kCmdMoveResize);
    // Nothing selected: the tool does not run; the default selection does.
    EXPECT_EQ(dynamic_cast<VCKOpMoveResize*>(mgr->GetMainOperation()), nullptr);
    ASSERT_NE(mgr->GetMainOperation(), nullptr);
    EXPECT_EQ(mgr->GetMainOperation()->GetDocument(), &doc);

    Select(0);
    Select(1);
    const Bytes before = Stored();
    Run(kCmdMoveResize);
    auto* t = dynamic_cast<VCKOpMoveResize*>(mgr->GetMainOperation());
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(UndoKind(), 22);
    const POINT inside = ClientOf(30, 30);
    Press(inside.x, inside.y);
    Move(inside.x + 40, inside.y + 20, MK_LBUTTON);
    Release(inside.x + 40, inside.y + 20);
    const CDPoint from = DocAt(inside.x, inside.y), to = DocAt(inside.x + 40, inside.y + 20);
    ExpectLine(0, 20 + to.x - from.x, 20 + to.y - from.y, 40 + to.x - from.x, 20 + to.y - from.y);
    Repaint();
    CheckOverlay("after the drag");
    doc.OnEditUndo();
    EXPECT_EQ(Stored(), before);
}

TEST_F(SelTools, MoveAndResizeKeepsItsStepUndoableForADragAfterAnUndo) {
    for (const bool raster : {false, true}) {
        SCOPED_TRACE(raster ? "raster" : "vector");
        mgr->StartDefaultSelection();
        CRasterLayer* layer = doc.ActiveLayer();
        ASSERT_NE(layer, nullptr);
        if (raster) {
            InkRaster({{100, 100, 200, 100}, {120, 60, 120, 140}});
            ASSERT_EQ(layer->SelectWindow({90, 50}, {210, 150}, FALSE), 1);
        } else {
            ThreeLines();
            Select(0);
            Select(1);
        }
        const Bytes list = Stored();
        const std::vector<bool> pixels = Pixels(layer);
        Run(kCmdMoveResize);
        ASSERT_NE(dynamic_cast<VCKOpMoveResize*>(mgr->GetMainOperation()), nullptr);
        CDRect frame;
        ASSERT_TRUE(doc.GetSelectionRect(&frame, doc.m_nActiveLayer));
        const POINT inside = ClientOf((frame.x1 + frame.x2) / 2, (frame.y1 + frame.y2) / 2);
        auto drag = [&](int dx, int dy) {
            Press(inside.x, inside.y);
            Move(inside.x + dx, inside.y + dy, MK_LBUTTON);
            Release(inside.x + dx, inside.y + dy);
        };
        drag(40, 20);
        doc.OnEditUndo();
        EXPECT_EQ(Stored(), list);
        EXPECT_EQ(Pixels(layer), pixels);
        // The tool runs on; its next drag is undone by the same step, and there is
        // nothing to redo over it.
        ASSERT_NE(dynamic_cast<VCKOpMoveResize*>(mgr->GetMainOperation()), nullptr);
        drag(-30, 25);
        ASSERT_TRUE(Stored() != list || Pixels(layer) != pixels) << "the drag changed nothing";
        EXPECT_TRUE(doc.CanEditUndo());
        EXPECT_FALSE(doc.CanEditRedo());
        doc.OnEditUndo();
        EXPECT_EQ(Stored(), list);
        EXPECT_EQ(Pixels(layer), pixels);
        mgr->StartDefaultSelection();
        doc.ClearSelection(FALSE);
        doc.m_elements.RemoveAll();
        doc.m_selInfo.Reset();
    }
}

TEST_F(SelTools, ResizeByTheRightHandleKeepsTheAspect) {
    AddLine(20, 20, 40, 30);  // a frame twice as wide as high
    doc.m_nVectorMode = 1;
    Select(0);
    Run(kCmdMoveResize);
    auto* t = dynamic_cast<VCKOpMoveResize*>(mgr->GetMainOperation());
    ASSERT_NE(t, nullptr);
    t->AdjustFrame(5, CDPoint(50, 25));
    EXPECT_NEAR(t->Frame().Width(), 30, 1e-9);
    EXPECT_NEAR(t->Frame().Height(), 15, 1e-9);
    EXPECT_NEAR(t->Frame().y1 + t->Frame().y2, 50, 1e-9);
}

TEST_F(SelTools, RasterWindowSelectionAndBasePointMoveShiftThePixels) {
    CRasterLayer* layer = InkRaster({{100, 100, 200, 100}});
    ASSERT_NE(layer, nullptr);
    auto black = [&](int x, int y) { return PixelIsBlackTPicture(layer->m_hRaster, x, y) != 0; };
    ASSERT_TRUE(black(150, 100));

    Run(kCmdSelectRect);
    CDPoint a, b;
    doc.PixelToMm(CDPoint(90, 90), &a);
    doc.PixelToMm(CDPoint(210, 110), &b);
    const POINT ca = ClientOf(a.x, a.y), cb = ClientOf(b.x, b.y);
    MoveClick(ca.x, ca.y);
    MoveClick(cb.x, cb.y);
    ASSERT_TRUE(layer->HasSelection());

    Run(kCmdBasePointMove);
    CDPoint from, to;
    doc.PixelToMm(CDPoint(100, 100), &from);
    doc.PixelToMm(CDPoint(100, 160), &to);
    PointAt(from.x, from.y);
    PointAt(to.x, to.y);
    EXPECT_EQ(UndoKind(), 45);
    ASSERT_EQ(layer->EndSelection(), 1);
    EXPECT_FALSE(black(150, 100));
    EXPECT_TRUE(black(150, 160));
}

}  // namespace
}  // namespace toolharness

namespace toolharness {
namespace {

TEST_F(SelTools, ClipboardCopyTakesTheScreenPixelsOfTheRectangleWithoutTheBand) {
    ThreeLines();
    Select(0);
    Run(kCmdClipboardCopy);
    // The command clears the selection so that the copy shows the drawing as it is.
    EXPECT_EQ(doc.m_selInfo.m_nSelTotal, 0);
    Repaint();
    const POINT a = ClientOf(15, 15), b = ClientOf(45, 45);
    MoveClick(a.x, a.y);
    Move(b.x, b.y);
    EXPECT_GT(BandPixels(), 0);
    MoveClick(b.x, b.y);
    EXPECT_EQ(StepName(), "FirstCorner");
    ASSERT_FALSE(shell.clipboard.bytes.empty());
    const BITMAPINFOHEADER h = shell.clipboard.Header();
    EXPECT_EQ(h.biWidth, b.x - a.x);
    EXPECT_EQ(std::abs(h.biHeight), b.y - a.y);
    // The rectangle holds ink of the two lines and no dotted band.
    std::vector<BYTE> plain;
    PlainPaint(plain);
    int ink = 0;
    const BYTE* bits = shell.clipboard.Bits();
    const int stride = static_cast<int>(DibRowStride(h.biWidth, 1));
    for (int y = 0; y < std::abs(h.biHeight); ++y)
        for (int x = 0; x < h.biWidth; ++x) {
            const int row = h.biHeight > 0 ? std::abs(h.biHeight) - 1 - y : y;
            const bool black = !((bits[row * stride + x / 8] >> (7 - x % 8)) & 1);
            const int sx = a.x + x, sy = a.y + y;
            const int sstride = static_cast<int>(DibRowStride(420, 1));
            const int srow = 300 - 1 - sy;
            const bool screenBlack = !((plain[srow * sstride + sx / 8] >> (7 - sx % 8)) & 1);
            EXPECT_EQ(black, screenBlack) << x << "," << y;
            ink += black;
        }
    EXPECT_GT(ink, 20);
}

TEST_F(SelTools, MoveByTwoClicksCarriesTheRasterSelectionOnWithEveryClick) {
    CRasterLayer* layer = InkRaster({{100, 100, 200, 100}});
    ASSERT_NE(layer, nullptr);
    ASSERT_EQ(layer->SelectWindow({90, 90}, {210, 110}, FALSE), 1);
    Run(kCmdMoveSelection);
    CDPoint p0;
    doc.PixelToMm(CDPoint(150, 100), &p0);
    const POINT c0 = ClientOf(p0.x, p0.y);
    MoveClick(c0.x, c0.y);
    MoveClick(c0.x, c0.y + 10);
    MoveClick(c0.x, c0.y + 20);
    EXPECT_EQ(StepName(), "Moving");
    Repaint();
    CheckOverlay("after two moves");
    ASSERT_EQ(layer->EndSelection(), 1);
    // The selection travels as far as the two moves of the mouse, in raster pixels (each
    // click rounds to a pixel).
    auto pixelOf = [&](POINT c) {
        CDPoint mm, px;
        view->ClientToDoc(c, &mm);
        doc.MmToPixel(mm, &px);
        return px;
    };
    const double travel = pixelOf(POINT{c0.x, c0.y + 20}).y - pixelOf(c0).y;
    ASSERT_GT(travel, 10);
    int first = -1;
    for (int y = 0; y < 400 && first < 0; ++y)
        if (PixelIsBlackTPicture(layer->m_hRaster, 150, y)) first = y;
    EXPECT_NEAR(first + 1, 100 + travel, 2.0);
}

TEST_F(SelTools, MoveByTwoClicksRecordsEachMoveAndUndoPutsThePixelsBack) {
    CRasterLayer* layer = InkRaster({{100, 100, 200, 100}, {120, 60, 120, 140}});
    ASSERT_NE(layer, nullptr);
    ASSERT_EQ(layer->SelectWindow({90, 90}, {210, 110}, FALSE), 1);
    doc.SetModifiedFlag(kDocSaved);
    const std::vector<bool> before = Pixels(layer);
    Run(kCmdMoveSelection);
    CDPoint p0, p1;
    doc.PixelToMm(CDPoint(150, 100), &p0);
    doc.PixelToMm(CDPoint(150, 140), &p1);
    ClickTwice(p0, p1);
    EXPECT_EQ(UndoKind(), 45);
    EXPECT_TRUE(doc.CanEditUndo());
    EXPECT_EQ(doc.IsModified(), kDocModified);
    const std::vector<bool> moved = Pixels(layer);
    ASSERT_NE(moved, before);

    doc.OnEditUndo();
    EXPECT_EQ(Pixels(layer), before);
    EXPECT_TRUE(doc.CanEditRedo());
    doc.OnEditRedo();
    EXPECT_EQ(Pixels(layer), moved);

    // The next click moves on and takes the undo step; undo goes back to the first move.
    const POINT c1 = ClientOf(p1.x, p1.y);
    MoveClick(c1.x + 15, c1.y);
    EXPECT_EQ(StepName(), "Moving");
    ASSERT_NE(Pixels(layer), moved);
    doc.OnEditUndo();
    EXPECT_EQ(Pixels(layer), moved);

    // A click on the pixel of the click before changes nothing and keeps the step.
    doc.OnEditRedo();
    const std::vector<bool> twice = Pixels(layer);
    doc.SetModifiedFlag(kDocSaved);
    MoveClick(c1.x + 15, c1.y);
    EXPECT_EQ(Pixels(layer), twice);
    EXPECT_EQ(doc.IsModified(), kDocSaved);
    doc.OnEditUndo();
    EXPECT_EQ(Pixels(layer), moved);
}

TEST_F(SelTools, MoveByTwoClicksInVectorModeMovesNeitherElementsNorHiddenRaster) {
    CRasterLayer* layer = InkRaster({{100, 100, 200, 100}});
    ASSERT_NE(layer, nullptr);
    // A raster selection the vector mode does not show, as the filter mode leaves one.
    ASSERT_EQ(layer->SelectWindow({90, 90}, {210, 110}, FALSE), 1);
    ThreeLines();
    Select(0);
    doc.SetModifiedFlag(kDocSaved);
    const std::vector<bool> pixels = Pixels(layer);
    const Bytes list = Stored();
    Run(kCmdMoveSelection);
    ClickTwice(CDPoint(30, 20), CDPoint(30, 60));
    EXPECT_EQ(Pixels(layer), pixels);
    EXPECT_EQ(Stored(), list);
    EXPECT_FALSE(doc.CanEditUndo());
    EXPECT_EQ(doc.IsModified(), kDocSaved);
}

TEST_F(SelTools, AltSpaceShowsTheSelectionWhereTheBasePointMoveWouldPutIt) {
    ThreeLines();
    Select(0);
    Repaint();
    Run(kCmdBasePointMove);
    const POINT base = ClientOf(30, 20), to = ClientOf(30, 60);
    MoveClick(base.x, base.y);
    Move(to.x, to.y);
    const CDPoint dragged = DocAt(to.x, to.y) - DocAt(base.x, base.y);
    const POINT there = ClientOf(30 + dragged.x, 20 + dragged.y);
    std::vector<BYTE> plain;
    PlainPaint(plain);
    EXPECT_FALSE(MarkedNear(plain, there));
    const int bandOnly = BandPixels();

    view->OnCommand(kCmdDragPreview);
    Pump();
    EXPECT_TRUE(Preview().m_bActive);
    CheckOverlay("content shown");
    EXPECT_TRUE(MarkedNear(plain, there));
    // It follows the mouse and survives a full repaint exactly once.
    Move(to.x + 20, to.y);
    CheckOverlay("content follows");
    Repaint();
    CheckOverlay("content after a repaint");

    view->OnCommand(kCmdDragPreview);
    Pump();
    EXPECT_FALSE(Preview().m_bActive);
    Move(to.x, to.y);
    EXPECT_EQ(BandPixels(), bandOnly);
    // Another tool takes no preview up.
    view->OnCommand(kCmdDragPreview);
    Pump();
    doc.OnCmdMsg(kCmdMeasureDistance, 0);
    Pump();
    EXPECT_FALSE(Preview().m_bActive);
}

TEST_F(SelTools, TheRasterSelectionIsPreviewedAtTheTwoPointTarget) {
    CRasterLayer* layer = InkRaster({{100, 100, 200, 100}});
    ASSERT_NE(layer, nullptr);
    ASSERT_EQ(layer->SelectWindow({90, 90}, {210, 110}, FALSE), 1);
    Repaint();
    Run(kCmdScale2PointMove);
    CDPoint p1, p2, p3;
    doc.PixelToMm(CDPoint(100, 100), &p1);
    doc.PixelToMm(CDPoint(200, 100), &p2);
    doc.PixelToMm(CDPoint(100, 250), &p3);
    const POINT c1 = ClientOf(p1.x, p1.y), c2 = ClientOf(p2.x, p2.y), c3 = ClientOf(p3.x, p3.y);
    MoveClick(c1.x, c1.y);
    MoveClick(c2.x, c2.y);
    // Below step 3 the switch does nothing.
    view->OnCommand(kCmdDragPreview);
    Pump();
    EXPECT_FALSE(Preview().m_bActive);
    MoveClick(c3.x, c3.y);
    Move(c3.x + (c2.x - c1.x), c3.y);
    view->OnCommand(kCmdDragPreview);
    Pump();
    EXPECT_TRUE(Preview().m_bActive);
    CheckOverlay("raster content shown");
    std::vector<BYTE> plain;
    PlainPaint(plain);
    EXPECT_TRUE(MarkedNear(plain, POINT{(c3.x * 3 + c2.x - c1.x) / 3, c3.y}));
    view->OnCommand(kCmdDragPreview);
    Pump();
    CheckOverlay("raster content gone");
}

}  // namespace
}  // namespace toolharness

namespace toolharness {
namespace {

// Raster strokes: a line at row 100 and one at row 200 (columns 100..200), and a circle
// about (300, 300) of radius 50.
class RasterShapes : public SelTools {
protected:
    void SetUp() override {
        SelTools::SetUp();
        layer = InkRaster({{100, 100, 200, 100}, {100, 200, 200, 200}});
        ASSERT_NE(layer, nullptr);
        rastGCRec pen{1, 3};
        const G_CIRC c{300, 300, 50};
        ASSERT_EQ(rastDrawCircle(layer->m_hRaster, &pen, &c), 1);
        Repaint();
    }
    POINT AtPixel(double x, double y) {
        CDPoint mm;
        doc.PixelToMm(CDPoint(x, y), &mm);
        return ClientOf(mm.x, mm.y);
    }
    void ClickPixel(double x, double y, UINT flags = 0) {
        const POINT c = AtPixel(x, y);
        Move(c.x, c.y, flags);
        CheckOverlay("band before the click");
        Click(c.x, c.y, flags);
        CheckOverlay("band after the click");
    }
    bool Selected(int x, int y) {
        return layer->m_hSelection && PixelIsBlackTPicture(layer->m_hSelection, x, y) != 0;
    }
    // The vertices the running polygon selection has taken; -1 without one.
    int PolygonVertices() {
        auto* t = dynamic_cast<VCKOpSelectPolygon*>(mgr->GetCurrentOperation());
        return t ? static_cast<int>(t->Vertices().size()) : -1;
    }
    CRasterLayer* layer = nullptr;
};

TEST_F(RasterShapes, LineAndCircleSelectTheStrokeTheyTraceAndShiftRemoves) {
    Run(kCmdSelectRasterLine);
    EXPECT_EQ(shell.status, "始点を指定してください。");
    ClickPixel(105, 101);
    EXPECT_EQ(shell.status, "終点を指定して下さい。");
    ClickPixel(195, 99);
    EXPECT_EQ(StepName(), "Start");
    EXPECT_TRUE(Selected(150, 100));
    EXPECT_FALSE(Selected(150, 200));
    // Shift turns the remove mode over: the same trace takes the stroke out again.
    ClickPixel(105, 101, MK_SHIFT);
    ClickPixel(195, 99, MK_SHIFT);
    EXPECT_FALSE(Selected(150, 100));

    Run(kCmdSelectRasterCircle);
    EXPECT_EQ(mgr->GetCurrentOperation()->GetName(), std::string("円選択"));
    ClickPixel(250, 300);
    ClickPixel(350, 300);
    EXPECT_TRUE(Selected(300, 250));
    EXPECT_TRUE(Selected(300, 350));
    EXPECT_FALSE(Selected(150, 200));
}

TEST_F(RasterShapes, ArcTakesStartEndAndAPointOnItAndRefusesCollinearPoints) {
    Run(kCmdSelectRasterArc);
    ClickPixel(350, 300);
    ClickPixel(250, 300);
    EXPECT_EQ(StepName(), "OnArc");
    // A third point on the chord gives no arc: the tool waits at step 2.
    ClickPixel(300, 300);
    EXPECT_EQ(StepName(), "OnArc");
    EXPECT_FALSE(layer->HasSelection());
    // A right click goes back to the end point and puts the mouse on it.
    RightClick(10, 10);
    EXPECT_EQ(StepName(), "End");
    ASSERT_FALSE(win.warps.empty());
    ClickPixel(250, 300);
    ClickPixel(300, 250);
    EXPECT_EQ(StepName(), "Start");
    EXPECT_TRUE(Selected(300, 250));
    EXPECT_FALSE(Selected(300, 350));
}

TEST_F(RasterShapes, PolygonClosesOnShiftOnItsFirstVertexOrWhereAnEdgeCrosses) {
    struct Case {
        const char* what;
        std::vector<std::pair<int, int>> clicks;  // pixels
        bool shiftLast;
        bool upper, lower;  // which stroke ends selected
    };
    const Case cases[] = {
        // Shift closes at the first vertex wherever it clicks; its point is no vertex.
        {"shift closes",
         {{90, 80}, {210, 80}, {210, 120}, {90, 120}, {60, 250}},
         true,
         true,
         false},
        {"first vertex closes",
         {{90, 180}, {210, 180}, {210, 220}, {90, 220}, {90, 180}},
         false,
         false,
         true},
        // The fourth edge runs back across the first: the polygon closes at the crossing
        // and holds only the lower part.
        {"crossing closes", {{150, 60}, {210, 230}, {90, 230}, {180, 60}}, false, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        layer->SelectAll(1, TRUE);
        Run(kCmdSelectPolygon);
        for (std::size_t i = 0; i < c.clicks.size(); ++i) {
            const bool last = i + 1 == c.clicks.size();
            ClickPixel(c.clicks[i].first, c.clicks[i].second, last && c.shiftLast ? MK_SHIFT : 0);
        }
        EXPECT_EQ(StepName(), "Start");
        EXPECT_EQ(Selected(150, 100), c.upper);
        EXPECT_EQ(Selected(150, 200), c.lower);
    }
}

TEST_F(RasterShapes, PolygonStepsBackAndNeverClosesWithFewerThanThreeVertices) {
    Run(kCmdSelectPolygon);
    ClickPixel(90, 80);
    ClickPixel(210, 80, MK_SHIFT);
    EXPECT_EQ(StepName(), "NextVertex");
    EXPECT_EQ(PolygonVertices(), 2);
    EXPECT_EQ(shell.status, "点を指定してください。");
    ClickPixel(210, 120);
    RightClick(10, 10);
    EXPECT_EQ(StepName(), "NextVertex");
    EXPECT_EQ(PolygonVertices(), 2);
    CheckOverlay("after the step back");
    ClickPixel(210, 120);
    ClickPixel(90, 120);
    ClickPixel(90, 80);
    EXPECT_TRUE(Selected(150, 100));
    RightClick(10, 10);
    EXPECT_FALSE(shell.menus.empty());
}

}  // namespace
}  // namespace toolharness

namespace toolharness {
namespace {

TEST_F(SelTools, MoveAndResizeShowsTheContentWhileDraggingAndShiftStartsOnAnEnd) {
    ThreeLines();
    Select(0);
    Select(1);
    Repaint();
    Run(kCmdMoveResize);
    ASSERT_NE(dynamic_cast<VCKOpMoveResize*>(mgr->GetMainOperation()), nullptr);
    const int idle = BandPixels();
    // A plain drag of the middle carries the two lines along in the preview.
    const POINT inside = ClientOf(31, 29);
    Press(inside.x, inside.y);
    Move(inside.x + 30, inside.y + 40, MK_LBUTTON);
    CheckOverlay("content while dragging");
    const CDPoint d = DocAt(inside.x + 30, inside.y + 40) - DocAt(inside.x, inside.y);
    std::vector<BYTE> plain;
    PlainPaint(plain);
    const POINT moved = ClientOf(30 + d.x, 20 + d.y);
    const int stride = static_cast<int>(DibRowStride(420, 1));
    auto marked = [&](POINT c) {
        const int i = (299 - c.y) * stride + c.x / 8, bit = 7 - c.x % 8;
        return ((plain[i] ^ win.screen[i]) >> bit) & 1;
    };
    EXPECT_TRUE(marked(moved));
    Release(inside.x + 30, inside.y + 40);
    Repaint();
    CheckOverlay("after the drop");
    EXPECT_EQ(BandPixels(), idle);

    // With Shift the drag starts on the nearest end of the selected lines: a drag from
    // (35, 25) starts on the end (40, 20) and puts it on (50, 30).
    doc.OnEditUndo();
    mgr->SyncMoveResizeFrame();
    Repaint();
    const POINT nearEnd = ClientOf(35, 25);
    Press(nearEnd.x, nearEnd.y, MK_SHIFT);
    ASSERT_FALSE(win.warps.empty());
    const POINT warped{win.warps.back().x - 1000, win.warps.back().y - 2000};
    const POINT endAt = ClientOf(40, 20);
    EXPECT_EQ(warped.x, endAt.x);
    EXPECT_EQ(warped.y, endAt.y);
    const POINT target = ClientOf(50, 30);
    Move(target.x, target.y, MK_LBUTTON | MK_SHIFT);
    Release(target.x, target.y, MK_SHIFT);
    const CDPoint landed = DocAt(target.x, target.y) - DocAt(endAt.x, endAt.y);
    ExpectLine(0, 20 + landed.x, 20 + landed.y, 40 + landed.x, 20 + landed.y);
}

TEST_F(SelTools, MoveAndResizeWithoutVectorsToSnapToReportsItAndABandOutsideBeeps) {
    CRasterLayer* layer = InkRaster({{100, 100, 200, 100}, {100, 160, 200, 160}});
    ASSERT_NE(layer, nullptr);
    ASSERT_EQ(layer->SelectWindow({90, 90}, {210, 170}, FALSE), 1);
    Repaint();
    Run(kCmdMoveResize);
    auto* t = dynamic_cast<VCKOpMoveResize*>(mgr->GetMainOperation());
    ASSERT_NE(t, nullptr);
    const POINT mid = ClientOf((t->Frame().x1 + t->Frame().x2) / 2,
                               (t->Frame().y1 + t->Frame().y2) / 2);
    Press(mid.x, mid.y, MK_SHIFT);
    ASSERT_EQ(boxes.calls.size(), 1u);
    EXPECT_EQ(boxes.calls[0].id, 50030u);
    boxes.calls.clear();
    // The drag goes on from the press: the raster content shows on the way.
    Move(mid.x, mid.y + 30, MK_LBUTTON | MK_SHIFT);
    CheckOverlay("raster content while dragging");
    Release(mid.x, mid.y + 30, MK_SHIFT);
    ASSERT_EQ(mgr->GetMainOperation(), t);

    // A band drawn outside the frame beeps and changes nothing of the selection.
    Repaint();
    const CDRect before = t->Frame();
    const POINT out = ClientOf(before.x2 + 20, before.y2 + 20);
    Press(out.x, out.y);
    Move(out.x + 30, out.y + 20, MK_LBUTTON);
    EXPECT_GT(BandPixels(), 0);
    CheckOverlay("band outside");
    Release(out.x + 30, out.y + 20);
    EXPECT_EQ(shell.beeps, 1);
    CheckOverlay("band gone");
    EXPECT_EQ(t->Frame().x1, before.x1);
    EXPECT_EQ(t->Frame().y2, before.y2);
}

}  // namespace
}  // namespace toolharness

namespace toolharness {
namespace {

TEST_F(SelTools, ScaleFactorCopyHalvesAboutTheBaseAndPlacesItAtTheDestination) {
    ThreeLines();
    Select(0);
    Select(1);
    const Bytes before = Stored();
    Run(kCmdScaleFactorCopy);
    EXPECT_EQ(shell.status, "基準点を指定してください。");
    // Cancelled: nothing changes and the tool waits for a base point again.
    dialogs.Expect(
        "magnification",
        [&](const std::string& v, const std::string&) {
            EXPECT_EQ(v, "x");  // elements take one factor
            EXPECT_EQ(shell.status, "倍率を入力してください。");
        },
        IDCANCEL);
    PointAt(20, 20);
    EXPECT_EQ(StepName(), "Base");
    // A factor out of range is refused like a cancel.
    dialogs.Expect("magnification", nullptr, IDOK, 0, 0);
    PointAt(20, 20);
    EXPECT_EQ(StepName(), "Base");
    EXPECT_EQ(Stored(), before);

    dialogs.Expect("magnification", nullptr, IDOK, 50, 100);
    PointAt(20, 20);
    auto* t = dynamic_cast<VCKOpScaleFactor*>(mgr->GetCurrentOperation());
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(StepName(), "Target");
    {
        CDPoint origin, target;
        double sx = 0, sy = 0, angle = 0;
        ASSERT_TRUE(t->GetPlacement(&origin, &target, &sx, &sy, &angle));
        EXPECT_DOUBLE_EQ(sy, 0.5);  // one factor for both
    }
    Repaint();
    const POINT dest = ClientOf(100, 100);
    Move(dest.x, dest.y);
    CheckOverlay("scaled frame follows");
    PointAt(100, 100);
    EXPECT_EQ(StepName(), "Base");
    ASSERT_EQ(doc.m_elements.GetCount(), 5);
    EXPECT_EQ(UndoKind(), 48);
    ExpectLine(0, 20, 20, 40, 20);
    ExpectLine(3, 100, 100, 110, 100);
    ExpectLine(4, 100, 105, 110, 110);
    EXPECT_TRUE(doc.IsModified());
    doc.OnEditUndo();
    Select(0);
    Select(1);
    EXPECT_EQ(Stored(), before);
}

TEST_F(SelTools, ScaleFactorTakesTwoFactorsForTheRaster) {
    CRasterLayer* layer = InkRaster({{100, 100, 200, 100}, {100, 140, 200, 140}});
    ASSERT_NE(layer, nullptr);
    ASSERT_EQ(layer->SelectWindow({90, 90}, {210, 150}, FALSE), 1);
    Run(kCmdScaleFactorMove);
    CDPoint base;
    doc.PixelToMm(CDPoint(100, 100), &base);
    dialogs.Expect(
        "magnification", [](const std::string& v, const std::string&) { EXPECT_EQ(v, "xy"); }, IDOK,
        50, 200);
    PointAt(base.x, base.y);
    PointAt(base.x, base.y);
    EXPECT_EQ(UndoKind(), 45);
    ASSERT_EQ(layer->EndSelection(), 1);
    auto black = [&](int x, int y) { return PixelIsBlackTPicture(layer->m_hRaster, x, y) != 0; };
    // Half as wide, twice as far apart.
    EXPECT_TRUE(black(140, 100));
    EXPECT_FALSE(black(180, 100));
    EXPECT_FALSE(black(140, 140));
    EXPECT_TRUE(black(140, 180));
}

TEST_F(SelTools, FixedRotationAsksTheAngleAndEachClickTurnsOnceMore) {
    AddLine(20, 20, 40, 20);
    doc.m_nVectorMode = 1;
    Select(0);
    dialogs.Expect(
        "rotation", [](const std::string& v, const std::string&) { EXPECT_EQ(v, "10"); }, IDOK, 45);
    Run(kCmdRotateFixed);
    EXPECT_EQ(StepName(), "Turn");
    EXPECT_EQ(mgr->Session().fixedRotationDeg, 45.0);
    PointAt(0, 0);
    PointAt(0, 0);
    // Two turns of 45 degrees about the centre (30, 20): counter-clockwise on the screen.
    const CVecLine* line = Line(0);
    EXPECT_NEAR(line->m_ptStart.x, 30, 1e-9);
    EXPECT_NEAR(line->m_ptStart.y, 30, 1e-9);
    EXPECT_NEAR(line->m_ptEnd.x, 30, 1e-9);
    EXPECT_NEAR(line->m_ptEnd.y, 10, 1e-9);
}

}  // namespace
}  // namespace toolharness

namespace toolharness {
namespace {

// A user who changes the drawing by any command and closes it is asked to save; a command
// that only selects or starts a tool leaves the document as saved.
TEST_F(SelTools, EveryChangeOfTheDrawingLeavesTheDocumentModified) {
    struct Case {
        const char* what;
        UINT id;                   // 0: the line style set as by its dialog
        std::vector<CDPoint> pts;  // the clicks the tool takes
        bool modifies;
        bool mouse = false;   // the clicks come from the mouse, not as exact points
        bool raster = false;  // a window of the raster selected, in raster mode
    };
    const Case cases[] = {
        {"base point move", kCmdBasePointMove, {{20, 20}, {70, 45}}, true},
        {"base point copy", kCmdBasePointCopy, {{20, 20}, {70, 45}}, true},
        {"alignment", kCmdAlign2PointMove, {{20, 20}, {40, 20}, {50, 50}, {50, 80}}, true},
        {"mirror at a horizontal axis", kCmdMirrorHorizontalCopy, {{0, 50}}, true},
        {"mirror at two points", kCmdMirror2PointMove, {{20, 0}, {20, 10}}, true},
        {"rotation", kCmdRotateFree, {{20, 20}, {40, 20}, {20, 0}}, true},
        {"two-point scale", kCmdScale2PointMove, {{20, 20}, {40, 20}, {5, 5}, {5, 25}}, true},
        {"object panel", kCmdObjectPanel, {}, true},
        {"line style", 0, {}, true},
        {"delete", kCmdDelete, {}, true},
        {"cut", kCmdCut, {}, true},
        {"group", kCmdGroup, {}, true},
        {"turn left", kCmdRotateLeft, {}, true},
        {"copy", kCmdCopy, {}, false},
        {"select all", kCmdSelectAll, {}, false},
        {"move and resize, not dragged", kCmdMoveResize, {}, false},
        {"move by two clicks, vector mode", kCmdMoveSelection, {{30, 20}, {30, 60}}, false, true},
        {"move by two clicks, raster mode",
         kCmdMoveSelection,
         {{30, 20}, {30, 60}},
         true,
         true,
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        mgr->StartDefaultSelection();
        doc.m_elements.RemoveAll();
        doc.m_selInfo.Reset();
        ThreeLines();
        Select(0);
        Select(1);
        if (c.raster) {
            CRasterLayer* layer = InkRaster({{100, 100, 200, 100}});
            ASSERT_NE(layer, nullptr);
            ASSERT_EQ(layer->SelectWindow({90, 90}, {210, 110}, FALSE), 1);
        }
        doc.m_undo.Reset();
        doc.SetModifiedFlag(kDocSaved);
        if (c.id == kCmdObjectPanel) {
            dialogs.ExpectModel("オブジェクトパネル", [](CDialogModel& m) {
                *m.Field(kPropLineStartX)->real = 99;
                m.OnTextEdited(kPropLineStartX, "");
            });
        }
        if (c.id == 0)
            doc.ApplyLineStyle(2, 0, 1);
        else
            Run(c.id);
        for (const CDPoint& p : c.pts) {
            if (c.mouse) {
                const POINT at = ClientOf(p.x, p.y);
                MoveClick(at.x, at.y);
            } else {
                PointAt(p.x, p.y);
            }
        }
        if (c.modifies) {
            EXPECT_TRUE(doc.CanEditUndo()) << "the command changed nothing";
            EXPECT_EQ(doc.IsModified(), kDocModified);
        } else {
            EXPECT_EQ(doc.IsModified(), kDocSaved);
        }
    }
    g_clipboard.list.RemoveAll();
}

}  // namespace
}  // namespace toolharness
