// Scripted sessions of the hatching and offset tools on a document: boundaries picked by a
// click, by points; the fill placed with the chosen pattern and the hatch settings, its
// lines inside the region only; offsets at growing distances; undo of each.
#include <cmath>
#include <functional>
#include <memory>
#include <set>
#include <string>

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
    // The running tool takes an exact document point, as clicked with nothing snapped.
    VCKOpContourPick* Tool() { return dynamic_cast<VCKOpContourPick*>(mgr->GetCurrentOperation()); }
    void EventOn(const CDPoint& p) {
        VCKOperate* t = mgr->GetCurrentOperation();
        ASSERT_NE(t, nullptr);
        t->ToggleRubberBand();
        t->OnPoint(toolharness::EventAt(p));
        t->ToggleRubberBand();
        Pump();
    }
    // The box of n elements from the first.
    CDRect BoundsOf(int first, int n) {
        CDRect box;
        for (int i = first; i < first + n; ++i) {
            CDRect b;
            EXPECT_TRUE(doc.m_elements.GetAt(i)->GetBounds(&b));
            box.Union(b);
        }
        return box;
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
        ClickDoc(20, 30);  // nothing there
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
    auto* tool = dynamic_cast<VCKOpHatching*>(mgr->GetCurrentOperation());
    ASSERT_TRUE(tool);
    EXPECT_FALSE(tool->Fill());
    EXPECT_FALSE(Offered(kOptPlace));
    ClickDoc(40, 60);
    ClickDoc(82, 61);
    ClickDoc(30, 30);  // the same outer loop again: nothing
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

// Distance 5 typed once, then 配置 twice, or Enter on an empty line twice: offsets at 5, 10
// and 15 mm on the clicked side, one undo step each. A right click goes back to the
// distance, and the next distance typed carries on from the last offset.
TEST_F(ContourTools, OffsetsRepeatOnTheClickedSideAtTwiceAndThriceTheDistance) {
    for (const bool enter : {false, true}) {
        SCOPED_TRACE(enter ? "Enter" : "配置");
        doc.OnCmdMsg(kCmdLine, 0);  // the offset before ends
        Pump();
        doc.m_elements.RemoveAll();
        doc.m_undo.Reset();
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
        EXPECT_EQ(StepName(), "Placed");
        EXPECT_TRUE(Offered(kOptPlace));
        EXPECT_EQ(barWindow.caption.find("Enterで入力") != std::string::npos, true);
        for (int k = 0; k < 2; ++k) {
            if (enter)
                Type("");
            else
                Press(kOptPlace);
        }
        // A value typed, a click or 終了 at this step change nothing.
        Type("7");
        ClickDoc(40, 60);
        Press(kOptFinish);
        ASSERT_EQ(doc.m_elements.GetCount(), 16);
        for (int k = 0; k < 3; ++k) {
            SCOPED_TRACE(k);
            const CDRect box = BoundsOf(4 + 4 * k, 4);
            const double d = 5.0 * (k + 1);
            EXPECT_NEAR(box.x1, 20 + d, 1e-9);
            EXPECT_NEAR(box.y1, 20 + d, 1e-9);
            EXPECT_NEAR(box.x2, 120 - d, 1e-9);
            EXPECT_NEAR(box.y2, 100 - d, 1e-9);
        }
        EXPECT_EQ(UndoKind(), 36);
        // Back to the distance: 配置 goes from the bar, a new distance is typed.
        const POINT c = At(40, 60);
        RightClick(c.x, c.y);
        EXPECT_EQ(StepName(), "Distance");
        EXPECT_FALSE(Offered(kOptPlace));
        EXPECT_TRUE(shell.menus.empty());
        Type("3");
        ASSERT_EQ(doc.m_elements.GetCount(), 20);
        const CDRect box = BoundsOf(16, 4);
        EXPECT_NEAR(box.x1, 38, 1e-9);
        EXPECT_NEAR(box.y2, 82, 1e-9);
        doc.OnEditUndo();
        EXPECT_EQ(doc.m_elements.GetCount(), 16);
    }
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
    EXPECT_EQ(shell.beeps, 0);
    Press(kOptPlace);  // further in: nothing again
    EXPECT_EQ(doc.m_elements.GetCount(), 4);
    // The other side still works from the same picked loop.
    const POINT c = At(40, 60);
    RightClick(c.x, c.y);  // back to the distance
    RightClick(c.x, c.y);  // back to picking
    Press(kOptFinish);
    ClickDoc(10, 60);
    Type("3");
    ASSERT_EQ(doc.m_elements.GetCount(), 8);
    const CDRect box = BoundsOf(4, 4);
    EXPECT_NEAR(box.x1, 17.0, 1e-9);
    EXPECT_NEAR(box.y2, 103.0, 1e-9);
}

// A click one to three pixels beside a wall, on either side, takes the loop around the
// clicked point, whichever way the wall runs and however wide the cells on either side;
// beside an island circle, the circle from inside and the frame from outside. Exactly on
// the wall (or the rim) the loop taken runs along it; just outside a lone rectangle's edge,
// where no loop is around the click, the rectangle's. For offset and for hatching.
TEST_F(ContourTools, AClickBesideAWallTakesTheLoopAroundTheClickedPoint) {
    struct Drawing {
        const char* name;
        std::function<void()> draw;  // into the rectangle 20..120 by 20..100
        CDPoint wall;           // a point on the wall (or rim), where the clicks go beside it
        double leftX1, leftX2;  // the loop left of it
        double rightX1, rightX2;
        int pixels;  // how far out the clicks go
    };
    const Drawing drawings[] = {
        {"a wall at 100, the narrow cell right", [this] { AddLine(100, 20, 100, 100); },
         {100, 45}, 20, 100, 100, 120, 3},
        {"a wall at 70 drawn one way", [this] { AddLine(70, 20, 70, 100); },
         {70, 45}, 20, 70, 70, 120, 3},
        {"a wall at 70 drawn the other way", [this] { AddLine(70, 100, 70, 20); },
         {70, 45}, 20, 70, 70, 120, 3},
        {"an island circle", [this] { AddCircle(70, 60, 15); }, {85, 60}, 55, 85, 20, 120, 3},
        {"a lone rectangle's left edge", [] {}, {20, 45}, 20, 120, 20, 120, 2},
    };
    struct ToolCase {
        int command;
        int mode;
    };
    ASSERT_NEAR(PixelMm(), 0.5, 0.2);
    for (const Drawing& drawing : drawings) {
        doc.OnCmdMsg(kCmdLine, 0);
        Pump();
        doc.m_elements.RemoveAll();
        AddRect(20, 20, 120, 100);
        drawing.draw();
        win.dirty = true;
        Pump();
        const POINT c = At(drawing.wall.x, drawing.wall.y);
        for (const ToolCase tool :
             {ToolCase{kCmdOffset, kBoundaryAutoTrace}, ToolCase{kCmdHatching, kBoundaryLoop}}) {
            const auto start = [&] {
                doc.OnCmdMsg(kCmdLine, 0);
                doc.OnCmdMsg(tool.command, 0);
                Pump();
                ASSERT_EQ(Tool()->Mode(), tool.mode);
            };
            for (int k = -drawing.pixels; k <= drawing.pixels; ++k) {
                if (k == 0) continue;
                SCOPED_TRACE(std::string(drawing.name) + ", " + std::to_string(k) + " px, tool " +
                             std::to_string(tool.command));
                start();
                MoveClick(c.x + k, c.y);
                ASSERT_EQ(Tool()->Picked().GetChainCount(), 1);
                const CDRect& box = Tool()->Picked().GetBounds();
                EXPECT_NEAR(box.x1, k < 0 ? drawing.leftX1 : drawing.rightX1, 1e-6);
                EXPECT_NEAR(box.x2, k < 0 ? drawing.leftX2 : drawing.rightX2, 1e-6);
                EXPECT_EQ(StepName(), "Picking");
            }
            // Exactly on it: one of the loops on either side, the smaller where they differ.
            SCOPED_TRACE(std::string(drawing.name) + ", on it, tool " + std::to_string(tool.command));
            start();
            EventOn(drawing.wall);
            ASSERT_EQ(Tool()->Picked().GetChainCount(), 1);
            const CDRect& box = Tool()->Picked().GetBounds();
            const bool left = std::abs(box.x1 - drawing.leftX1) < 1e-6 &&
                              std::abs(box.x2 - drawing.leftX2) < 1e-6;
            const bool right = std::abs(box.x1 - drawing.rightX1) < 1e-6 &&
                               std::abs(box.x2 - drawing.rightX2) < 1e-6;
            const double leftWidth = drawing.leftX2 - drawing.leftX1;
            const double rightWidth = drawing.rightX2 - drawing.rightX1;
            EXPECT_TRUE(leftWidth < rightWidth   ? left
                        : rightWidth < leftWidth ? right
                                                 : left || right)
                << box.x1 << ".." << box.x2;
        }
    }
    EXPECT_TRUE(boxes.calls.empty());
}

// A new A3 drawing, as the program makes one.
class ContourToolsA3 : public ContourTools {
protected:
    CNewDocumentValues NewDrawing() const override { return {200, 2, 0, 0, 1, {0, 0, 0, 0}}; }
};

// A click on the pixels of a drawn edge, at a zoom where they lie a fraction of a pixel off
// the element on either side, takes the loop along that edge, whichever way the edge runs:
// the rectangle drawn from the points typed, a slanted quadrilateral and a circle, for
// offset and for hatching. A click on the empty sheet changes nothing and says nothing.
TEST_F(ContourToolsA3, AClickOnTheDrawnEdgeOfAShapeTakesItsLoop) {
    doc.OnCmdMsg(kCmdRectangle, 0);
    Pump();
    Type("100,100");
    Type("250,200");
    ASSERT_EQ(doc.m_elements.GetCount(), 4);
    CDRect rect;
    for (int i = 0; i < 4; ++i) {
        CDRect b;
        ASSERT_TRUE(doc.m_elements.GetAt(i)->GetBounds(&b));
        rect.Union(b);
    }
    const CDPoint quad[] = {{280, 40}, {380, 60}, {360, 140}, {270, 110}};
    for (int i = 0; i < 4; ++i)
        AddLine(quad[i].x, quad[i].y, quad[(i + 1) % 4].x, quad[(i + 1) % 4].y);
    const CDPoint centre(330, 220);
    AddCircle(centre.x, centre.y, 40);
    struct Shape {
        const char* name;
        int first, count;  // its elements
        std::vector<CDPoint> on;  // points on its edges
    };
    const CDPoint mid(0.5 * (rect.x1 + rect.x2), 0.5 * (rect.y1 + rect.y2));
    std::vector<Shape> shapes = {
        {"rectangle", 0, 4, {{rect.x1, mid.y}, {rect.x2, mid.y}, {mid.x, rect.y1}, {mid.x, rect.y2}}},
        {"quadrilateral", 4, 4, {}},
        {"circle", 8, 1, {}},
    };
    for (int i = 0; i < 4; ++i) shapes[1].on.push_back((quad[i] + quad[(i + 1) % 4]) * 0.5);
    for (int k = 0; k < 8; ++k) {
        const double a = k * 3.141592653589793 / 4 + 0.1;
        shapes[2].on.push_back(centre + CDPoint(std::cos(a), std::sin(a)) * 40.0);
    }
    struct ToolCase {
        int command;
        int mode;
    };
    // Zoomed out, the sheet's millimetres fall between pixels.
    view->OnZoomOut();
    win.dirty = true;
    Pump();
    ASSERT_GT(PixelMm(), 1.1);
    const std::vector<BYTE> plain = Painted();
    const int stride = static_cast<int>(DibRowStride(win.client.cx, 1));
    const auto ink = [&](int x, int y) {
        if (x < 0 || y < 0 || x >= win.client.cx || y >= win.client.cy) return false;
        const std::size_t i = static_cast<std::size_t>((win.client.cy - 1 - y) * stride + x / 8);
        return ((plain[i] >> (7 - x % 8)) & 1) == 0;
    };
    for (const ToolCase tool :
         {ToolCase{kCmdOffset, kBoundaryAutoTrace}, ToolCase{kCmdHatching, kBoundaryLoop}}) {
        for (const Shape& shape : shapes) {
            for (const CDPoint& p : shape.on) {
                // Every pixel of the edge's stroke about the point.
                const POINT c = At(p.x, p.y);
                int clicks = 0;
                for (int dy = -2; dy <= 2; ++dy)
                    for (int dx = -2; dx <= 2; ++dx) {
                        if (!ink(c.x + dx, c.y + dy)) continue;
                        SCOPED_TRACE(std::string(shape.name) + " at " + std::to_string(c.x + dx) +
                                     "," + std::to_string(c.y + dy) + " with " +
                                     std::to_string(tool.command));
                        doc.OnCmdMsg(kCmdLine, 0);
                        doc.OnCmdMsg(tool.command, 0);
                        Pump();
                        ASSERT_EQ(Tool()->Mode(), tool.mode);
                        ASSERT_EQ(StepName(), "Idle");
                        MoveClick(c.x + dx, c.y + dy);
                        ++clicks;
                        ASSERT_EQ(Tool()->Picked().GetChainCount(), 1);
                        std::set<int> got;
                        for (int i = 0; i < Tool()->Picked().GetPieceCount(); ++i)
                            got.insert(Tool()->Picked().GetPiece(i).m_nElement);
                        std::set<int> want;
                        for (int i = shape.first; i < shape.first + shape.count; ++i) want.insert(i);
                        EXPECT_EQ(got, want);
                        EXPECT_EQ(StepName(), "Picking");
                    }
                EXPECT_GT(clicks, 0) << shape.name << ": no stroke at " << c.x << "," << c.y;
            }
        }
        // The empty sheet.
        doc.OnCmdMsg(kCmdLine, 0);
        doc.OnCmdMsg(tool.command, 0);
        Pump();
        ClickDoc(50, 250);
        EXPECT_EQ(StepName(), "Idle");
        EXPECT_EQ(Tool()->Picked().GetChainCount(), 0);
        EXPECT_TRUE(boxes.calls.empty());
    }
    EXPECT_EQ(doc.m_elements.GetCount(), 9);
}

// A pick the contour tools cannot use changes nothing and says nothing: the tool stays at
// its step.
TEST_F(ContourToolsA3, APickTheToolCannotUseChangesNothing) {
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
    EventOn(CDPoint(170, 80));
    EXPECT_EQ(StepName(), "Idle");
    EXPECT_EQ(Tool()->Picked().GetChainCount(), 0);
    // Free trace: a start, then nothing, a text and the start itself as the element; a
    // traced element, then an end on the current point.
    Press(kOptTraceMode, 1);
    struct Case {
        const char* what;
        CDPoint at;
        const char* prompt;  // after the pick
    };
    const Case cases[] = {
        {"the start", {40, 60}, "要素を指定"},
        {"nothing there", {170, 80}, "要素を指定"},
        {"a text", onText, "要素を指定"},
        {"the element at the start", {40, 60}, "要素を指定"},
        {"the element", {40, 100}, "終点を指定"},
        {"the end on the start", {40, 60}, "終点を指定"},
        {"the end", {40, 120}, "要素を指定"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EventOn(c.at);
        EXPECT_STREQ(Tool()->GetPrompt(), c.prompt);
        EXPECT_TRUE(boxes.calls.empty());
        EXPECT_FALSE(text->IsSelected());
    }
    EXPECT_EQ(doc.m_selInfo.m_nSelTotal, 0);
    // Two separate pieces finished as one boundary do not make one chain: the side click
    // keeps the tool at the side.
    EventOn(CDPoint(200, 60));
    EventOn(CDPoint(200, 100));
    Press(kOptFinish);
    ASSERT_EQ(StepName(), "Side");
    EventOn(CDPoint(100, 80));
    EXPECT_EQ(StepName(), "Side");
    EXPECT_TRUE(boxes.calls.empty());
}

}  // namespace
