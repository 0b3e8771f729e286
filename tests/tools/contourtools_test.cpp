// Scripted sessions of the hatching and offset tools on a document: boundaries picked by a
// click, by points; the fill placed with the chosen pattern and the hatch settings, its
// lines inside the region only; offsets at growing distances; undo of each.
#include <cmath>
#include <memory>

#include "elements/arc.h"
#include "elements/construct/contour.h"
#include "elements/fill.h"
#include "elements/line.h"
#include "elements/text.h"
#include "geometry/geometry.h"
#include "harness.h"
#include "platform/cmdids.h"
#include "platform/strings.h"
#include "tools/editing/contourtools.h"

namespace {

using toolharness::ToolSession;

class ContourTools : public ToolSession {
protected:
    POINT At(double x, double y) {
        POINT c{};
        view->DocToClient(CDPoint(x, y), &c);
        return c;
    }
    void ClickDoc(double x, double y, UINT flags = 0) {
        const POINT c = At(x, y);
        MoveClick(c.x, c.y, flags);
    }
    void Press(int control, int selection = -1) {
        if (selection >= 0) barWindow.Select(control, selection);
        bar.OnOptionChanged(control);
        Pump();
    }
    void AddRect(double x1, double y1, double x2, double y2) {
        AddLine(x1, y1, x2, y1);
        AddLine(x2, y1, x2, y2);
        AddLine(x2, y2, x1, y2);
        AddLine(x1, y2, x1, y1);
    }
    int UndoKind() const {
        const CUndoRecord* r = doc.m_undo.GetRecord();
        return r ? r->GetKind() : 0;
    }
    bool Offered(int control) const {
        for (const auto& c : barWindow.options)
            if (c.id == control) return true;
        return false;
    }
    // The document painted alone into a new buffer.
    std::vector<BYTE> Painted() {
        std::vector<BYTE> bits;
        PlainPaint(bits);
        return bits;
    }
    // The client points where b differs from a.
    std::vector<POINT> Changed(const std::vector<BYTE>& a, const std::vector<BYTE>& b) const {
        std::vector<POINT> out;
        const int stride = static_cast<int>(DibRowStride(win.client.cx, 1));
        for (int y = 0; y < win.client.cy; ++y)
            for (int x = 0; x < win.client.cx; ++x) {
                const std::size_t i = static_cast<std::size_t>((win.client.cy - 1 - y) * stride + x / 8);
                if (((a[i] ^ b[i]) >> (7 - x % 8)) & 1) out.push_back(POINT{x, y});
            }
        return out;
    }
    double PixelMm() { return DocAt(1, 0).x - DocAt(0, 0).x; }
    // The ids of the message boxes shown since the last call.
    std::vector<UINT> Told() {
        std::vector<UINT> ids;
        for (const auto& c : boxes.calls) ids.push_back(c.id);
        boxes.calls.clear();
        return ids;
    }
};

TEST_F(ContourTools, AHatchOfARectangleWithAHoleStaysInsideTheRegionWithTheSettingsPattern) {
    AddRect(20, 20, 120, 100);
    AddCircle(80, 60, 15);
    // The hatch settings, as the settings dialog leaves them, reach the new fill.
    Settings().m_HatchParams[0] = 30.0;
    Settings().m_HatchParams[1] = 4.0;
    const std::vector<BYTE> before = Painted();
    doc.OnCmdMsg(kCmdHatching, 0);
    Pump();
    EXPECT_EQ(barWindow.caption.find("ハッチング") != std::string::npos, true);
    EXPECT_FALSE(Offered(kOptPlace));
    ClickDoc(40, 60);
    ClickDoc(82, 61);
    auto* tool = dynamic_cast<VCKOpHatching*>(mgr->GetCurrentOperation());
    ASSERT_TRUE(tool);
    ASSERT_TRUE(tool->Fill());
    EXPECT_EQ(tool->Fill()->m_nEdgeCount, 2);
    EXPECT_TRUE(Offered(kOptPlace));
    EXPECT_GT(BandPixels(), 0);
    Press(kOptHatchPattern, 1);  // シングル
    Press(kOptPlace);
    ASSERT_EQ(doc.m_elements.GetCount(), 6);
    ASSERT_EQ(doc.m_elements.GetAt(5)->GetType(), kVecFill);
    const auto* fill = static_cast<const CVecFill*>(doc.m_elements.GetAt(5));
    ASSERT_EQ(fill->m_nEdgeCount, 2);
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(fill->m_ppEdges[i]->GetKind(), 1);
        ASSERT_TRUE(fill->m_ppEdges[i]->m_pParams);
        EXPECT_EQ(fill->m_ppEdges[i]->m_pParams[0], 30.0);
        EXPECT_EQ(fill->m_ppEdges[i]->m_pParams[1], 4.0);
    }
    EXPECT_EQ(UndoKind(), 25);
    // The program's views repaint after the change; then no feedback is left.
    win.dirty = true;
    Pump();
    EXPECT_EQ(BandPixels(), 0);
    // Every pixel the fill adds lies in the region: inside the rectangle, outside the
    // hole, within a pixel and a half of the boundary's strokes.
    const std::vector<POINT> hatch = Changed(before, Painted());
    const double px = PixelMm(), slack = 1.5 * px;
    int inRegion = 0;
    for (const POINT& c : hatch) {
        const CDPoint p = DocAt(c.x, c.y);
        EXPECT_TRUE(p.x > 20 - slack && p.x < 120 + slack && p.y > 20 - slack && p.y < 100 + slack)
            << p.x << "," << p.y;
        EXPECT_GT(PointDistance(p, CDPoint(80, 60)), 15 - slack) << p.x << "," << p.y;
        inRegion += p.x > 21 && p.x < 119 && p.y > 21 && p.y < 99 &&
                    PointDistance(p, CDPoint(80, 60)) > 16;
    }
    EXPECT_GT(inRegion, 300);  // the region is hatched, not left empty
    doc.OnEditUndo();
    EXPECT_EQ(doc.m_elements.GetCount(), 5);
}

// A free trace follows the element it highlighted. Ctrl+Z of that element's drawing, or
// Delete (the highlight is its selection), takes it away: the trace goes back to picking
// the element to follow, and placing makes no fill of an edge without points. Choosing
// the free trace switches snapping on.
TEST_F(ContourTools, AFreeTraceAfterItsElementWentAwayPicksAgainAndPlacesNoEmptyFill) {
    for (const UINT how : {static_cast<UINT>(kCmdDelete), static_cast<UINT>(kCmdUndo)}) {
        SCOPED_TRACE(how);
        doc.m_undo.Reset();
        doc.m_elements.RemoveAll();
        doc.m_selInfo.Reset();
        AddLine(20, 20, 120, 20);
        AddLine(120, 20, 120, 100);
        AddLine(120, 100, 20, 100);
        // The left side is the last step drawn.
        auto left = std::make_unique<CVecLine>();
        left->m_ptStart = CDPoint(20, 100);
        left->m_ptEnd = CDPoint(20, 20);
        ASSERT_TRUE(doc.m_undo.Begin(kUndoAddElement));
        ASSERT_GT(doc.m_elements.Add(std::move(left)), 0);
        ASSERT_TRUE(doc.m_undo.End(1));
        // As after the line tool: the drawing mode is on, so the tool keeps the step.
        doc.m_nVectorMode = 1;
        Settings().m_nPointMode = 0;
        doc.OnCmdMsg(kCmdHatching, 0);
        Pump();
        Press(kOptHatchBoundary, 0);  // the tools remember the row before's choice
        Press(kOptHatchBoundary, 1);
        EXPECT_EQ(Settings().m_nPointMode, 1);
        ClickDoc(20, 70);  // the trace's start
        ClickDoc(20, 50);  // the element to follow
        EXPECT_TRUE(doc.m_elements.GetAt(3)->IsSelected());
        if (how == static_cast<UINT>(kCmdUndo)) {
            ASSERT_TRUE(doc.CanEditUndo());
        }
        doc.OnCmdMsg(how, 0);
        win.dirty = true;
        Pump();
        ASSERT_EQ(doc.m_elements.GetCount(), 3);
        ClickDoc(20, 30);
        EXPECT_EQ(Told(), std::vector<UINT>{kMsgNoElementThere});
        Press(kOptPlace);
        Press(kOptFinish);
        EXPECT_EQ(doc.m_elements.GetCount(), 3);
        // The next element picked is followed as before.
        ClickDoc(70, 20);
        EXPECT_EQ(doc.m_selInfo.m_nSelTotal, 1);
        Settings().m_nPointMode = 0;
    }
}

// The bar keeps 任意ﾄﾚｰｽ from the tool's run before: started again in it, hatching and
// offset trace with snapping on, so that the trace starts on the element end clicked near.
TEST_F(ContourTools, AFreeTraceChosenInTheBarBeforeSnapsFromTheFirstPick) {
    AddRect(20, 20, 120, 100);
    struct Case {
        int command;
        int combo;
    };
    for (const Case c : {Case{kCmdHatching, kOptHatchBoundary}, Case{kCmdOffset, kOptTraceMode}}) {
        SCOPED_TRACE(c.command);
        doc.OnCmdMsg(c.command, 0);
        Pump();
        Press(c.combo, 1);
        doc.OnCmdMsg(kCmdLine, 0);
        Pump();
        Settings().m_nPointMode = 0;
        doc.OnCmdMsg(c.command, 0);
        Pump();
        EXPECT_EQ(Settings().m_nPointMode, 1);
        const double px = PixelMm();
        ClickDoc(20 + 2 * px, 20 + 2 * px);
        EXPECT_EQ(doc.m_ptLastInput, CDPoint(20, 20));
        EXPECT_EQ(barWindow.caption.find("要素を指定") != std::string::npos, true);
    }
}

TEST_F(ContourTools, APointListBoundaryIsClosedBy107AndPlacedBy107Again) {
    doc.OnCmdMsg(kCmdHatching, 0);
    Pump();
    Press(kOptHatchBoundary, 2);  // 点ﾘｽﾄ
    Press(kOptHatchPattern, 0);   // 塗りつぶし
    ClickDoc(30, 30);
    ClickDoc(90, 30);
    EXPECT_FALSE(Offered(kOptFinish));  // two points cannot close
    ClickDoc(60, 80);
    EXPECT_TRUE(Offered(kOptFinish));
    Press(kOptFinish);
    auto* tool = dynamic_cast<VCKOpHatching*>(mgr->GetCurrentOperation());
    ASSERT_TRUE(tool && tool->Fill());
    EXPECT_EQ(tool->Fill()->m_ppEdges[0]->m_nCount, 4);  // three corners and the first again
    Press(kOptFinish);
    ASSERT_EQ(doc.m_elements.GetCount(), 1);
    const auto* fill = static_cast<const CVecFill*>(doc.m_elements.GetAt(0));
    EXPECT_EQ(fill->m_ppEdges[0]->GetKind(), 15);
    ASSERT_TRUE(fill->m_ppEdges[0]->m_pParams);
    EXPECT_EQ(fill->m_ppEdges[0]->m_pParams[0], Settings().m_HatchParams[27]);
}

TEST_F(ContourTools, AClickOutsideEveryLoopAndARightClickChangeWhatIsPicked) {
    AddRect(20, 20, 120, 100);
    AddCircle(80, 60, 15);
    doc.OnCmdMsg(kCmdHatching, 0);
    Pump();
    ClickDoc(150, 60);  // outside
    EXPECT_EQ(Told(), std::vector<UINT>{kMsgNoLoopAround});
    auto* tool = dynamic_cast<VCKOpHatching*>(mgr->GetCurrentOperation());
    ASSERT_TRUE(tool);
    EXPECT_FALSE(tool->Fill());
    EXPECT_FALSE(Offered(kOptPlace));
    ClickDoc(40, 60);
    ClickDoc(82, 61);
    ClickDoc(30, 30);  // the same outer loop again: nothing
    EXPECT_EQ(Told(), std::vector<UINT>{kMsgLoopPickedAlready});
    ASSERT_TRUE(tool->Fill());
    EXPECT_EQ(tool->Fill()->m_nEdgeCount, 2);
    const POINT c = At(40, 60);
    RightClick(c.x, c.y);
    ASSERT_TRUE(tool->Fill());
    EXPECT_EQ(tool->Fill()->m_nEdgeCount, 1);
    RightClick(c.x, c.y);
    EXPECT_FALSE(tool->Fill());
    EXPECT_TRUE(shell.menus.empty());
    RightClick(c.x, c.y);  // nothing left to take back: the context menu
    EXPECT_EQ(shell.menus.size(), 1u);
    EXPECT_EQ(doc.m_elements.GetCount(), 5);
}

TEST_F(ContourTools, AnOffsetIsPlacedOnceOnTheClickedSideAndThePickIsLetGo) {
    AddRect(20, 20, 120, 100);
    doc.OnCmdMsg(kCmdOffset, 0);
    Pump();
    ClickDoc(40, 60);
    EXPECT_TRUE(Offered(kOptFinish));
    Press(kOptFinish);
    EXPECT_EQ(barWindow.caption.find("オフセット") != std::string::npos, true);
    EXPECT_FALSE(Offered(kOptFinish));
    ClickDoc(40, 60);  // the inside
    Type("5");
    ASSERT_EQ(doc.m_elements.GetCount(), 8);
    CDRect box;
    for (int i = 4; i < 8; ++i) {
        CDRect b;
        ASSERT_TRUE(doc.m_elements.GetAt(i)->GetBounds(&b));
        box.Union(b);
    }
    EXPECT_NEAR(box.x1, 25, 1e-9);
    EXPECT_NEAR(box.y1, 25, 1e-9);
    EXPECT_NEAR(box.x2, 115, 1e-9);
    EXPECT_NEAR(box.y2, 95, 1e-9);
    // Placed: the bar offers neither a second placement nor a finish, and the tool waits
    // for the next chain.
    EXPECT_FALSE(Offered(kOptPlace));
    EXPECT_FALSE(Offered(kOptFinish));
    EXPECT_EQ(StepName(), "Idle");
    Type("");
    EXPECT_EQ(doc.m_elements.GetCount(), 8);
    EXPECT_EQ(UndoKind(), 36);
    doc.OnEditUndo();
    EXPECT_EQ(doc.m_elements.GetCount(), 4);
}

TEST_F(ContourTools, AnOffsetThatCollapsesTheLoopAddsNothing) {
    AddRect(20, 20, 120, 100);
    doc.OnCmdMsg(kCmdOffset, 0);
    Pump();
    ClickDoc(40, 60);
    Press(kOptFinish);
    ClickDoc(40, 60);
    Type("50");  // wider than half the rectangle's height
    EXPECT_EQ(doc.m_elements.GetCount(), 4);
    EXPECT_EQ(UndoKind(), 0);
    EXPECT_EQ(shell.beeps, 1);
    // The distance is asked again; the other side still works from the same picked loop.
    EXPECT_EQ(StepName(), "Distance");
    const POINT c = At(40, 60);
    RightClick(c.x, c.y);  // back to picking
    Press(kOptFinish);
    ClickDoc(10, 60);
    Type("3");
    ASSERT_EQ(doc.m_elements.GetCount(), 8);
    CDRect box;
    for (int i = 4; i < 8; ++i) {
        CDRect b;
        ASSERT_TRUE(doc.m_elements.GetAt(i)->GetBounds(&b));
        box.Union(b);
    }
    EXPECT_NEAR(box.x1, 17.0, 1e-9);
    EXPECT_NEAR(box.y2, 103.0, 1e-9);
}

// A new A3 drawing, as the program makes one.
class ContourToolsA3 : public ContourTools {
protected:
    CNewDocumentValues NewDrawing() const override { return {200, 2, 0, 0, 1, {0, 0, 0, 0}}; }
    // The running tool takes an exact document point, as clicked with nothing snapped.
    void EventOn(const CDPoint& p) {
        VCKOperate* t = mgr->GetCurrentOperation();
        ASSERT_NE(t, nullptr);
        t->ToggleRubberBand();
        t->OnPoint(toolharness::EventAt(p));
        t->ToggleRubberBand();
        Pump();
    }
};

// A rectangle drawn with the rectangle tool, then offset: a click on its bottom edge lands
// on the row of pixels the edge was drawn from, and picks the rectangle.
TEST_F(ContourToolsA3, AnOffsetPickOnTheEdgeOfADrawnRectangleTakesIt) {
    doc.OnCmdMsg(kCmdRectangle, 0);
    Pump();
    MoveClick(100, 80);
    MoveClick(300, 220);
    ASSERT_EQ(doc.m_elements.GetCount(), 4);
    doc.OnCmdMsg(kCmdOffset, 0);
    Pump();
    MoveClick(180, 220);
    EXPECT_EQ(Told(), std::vector<UINT>{});
    ASSERT_EQ(StepName(), "Picking");
    ASSERT_TRUE(Offered(kOptFinish));
    // The same pick again: the rectangle is picked already.
    MoveClick(250, 220);
    EXPECT_EQ(Told(), std::vector<UINT>{kMsgLoopPickedAlready});
    Press(kOptFinish);
    MoveClick(200, 150);  // the inside
    Type("5");
    ASSERT_EQ(doc.m_elements.GetCount(), 8);
    CDRect outer, inner;
    for (int i = 0; i < 8; ++i) {
        CDRect b;
        ASSERT_TRUE(doc.m_elements.GetAt(i)->GetBounds(&b));
        (i < 4 ? outer : inner).Union(b);
    }
    EXPECT_NEAR(inner.x1, outer.x1 + 5, 1e-9);
    EXPECT_NEAR(inner.y2, outer.y2 - 5, 1e-9);
}

// Every pick the contour tools cannot use says why.
TEST_F(ContourToolsA3, APickTheToolCannotUseSaysWhy) {
    AddRect(40, 40, 140, 120);
    AddRect(200, 40, 260, 120);
    auto* text = new CVecText;
    text->m_strText = "A";
    text->m_ptPos = CDPoint(300, 200);
    text->m_ptDir = CDPoint(1, 0);
    text->m_dHeight = 10;
    text->m_dWidth = 10;
    ASSERT_GT(doc.m_elements.Add(std::unique_ptr<CVecElement>(text)), 0);
    CDRect textBox;
    ASSERT_TRUE(text->GetBounds(&textBox));
    const CDPoint onText((textBox.x1 + textBox.x2) / 2, (textBox.y1 + textBox.y2) / 2);
    doc.OnCmdMsg(kCmdOffset, 0);
    Pump();
    // Automatic trace: a click outside every loop.
    ClickDoc(170, 80);
    EXPECT_EQ(Told(), std::vector<UINT>{kMsgNoLoopAround});
    EXPECT_EQ(StepName(), "Idle");
    // Free trace: a start, then nothing, a text and the start itself as the element; a
    // traced element, then an end on the current point.
    Press(kOptTraceMode, 1);
    struct Case {
        const char* what;
        CDPoint at;
        std::vector<UINT> told;
    };
    const Case cases[] = {
        {"the start", {40, 60}, {}},
        {"nothing there", {170, 80}, {kMsgNoElementThere}},
        {"a text", onText, {kMsgCannotTraceElement}},
        {"the element at the start", {40, 60}, {kMsgTraceNoDirection}},
        {"the element", {40, 100}, {}},
        {"the end on the start", {40, 60}, {kMsgTraceNoPiece}},
        {"the end", {40, 120}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EventOn(c.at);
        EXPECT_EQ(Told(), c.told);
    }
    EXPECT_EQ(doc.m_selInfo.m_nSelTotal, 0);
    // Two separate pieces finished as one boundary do not make one chain.
    EventOn(CDPoint(200, 60));
    EventOn(CDPoint(200, 100));
    Press(kOptFinish);
    ASSERT_EQ(StepName(), "Side");
    EventOn(CDPoint(100, 80));
    EXPECT_EQ(Told(), std::vector<UINT>{kMsgOffsetNotOneChain});
    EXPECT_EQ(StepName(), "Side");
}

}  // namespace
