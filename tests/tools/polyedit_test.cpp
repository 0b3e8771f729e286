// Scripted sessions of polyline editing and decomposition, with real mouse events: a
// vertex dragged, a vertex deleted by a double click (never by the double click that chose
// the polyline), the context menu's vertex add, open, close and split, and a polyline
// broken into one line per segment after the confirmation.
#include "platform/cmdids.h"
#include "tools/editing/polyedit.h"
#include "veditsession.h"

namespace toolharness {
namespace {

class PolylineEdit : public VectorEdit {
protected:
    // Where a click at p lands once it went through the screen's pixels.
    CDPoint OnScreen(const CDPoint& p) {
        POINT c{};
        view->DocToClient(p, &c);
        CDPoint back;
        view->ClientToDoc(c, &back);
        return back;
    }
    void DoubleClickDoc(const CDPoint& p) {
        POINT c{};
        view->DocToClient(p, &c);
        Click(c.x, c.y);
        view->OnMouse(ViewMouse::LButtonDblClk, MK_LBUTTON, c.x, c.y);
        Pump();
        view->OnMouse(ViewMouse::LButtonUp, 0, c.x, c.y);
        Pump();
    }
    // The menu of the chosen polyline, opened by a right click at p.
    void Menu(const CDPoint& p, UINT command) {
        shell.menus.clear();
        RightClickDoc(p);
        ASSERT_EQ(shell.menus, std::vector<UINT>{kMenuPolylineEdit});
        doc.OnCmdMsg(command, 0);
        Pump();
    }
    VCKOpPolylineEdit* Edit() { return static_cast<VCKOpPolylineEdit*>(Tool()); }
};

TEST_F(PolylineEdit, AVertexDraggedLandsWhereTheButtonIsReleased) {
    AddLine(0, 100, 50, 100);
    AddPolyline({CDPoint(10, 10), CDPoint(30, 10), CDPoint(30, 30)});
    StartTool(kCmdPolylineEdit, false);
    ClickDoc(CDPoint(20, 10));
    ASSERT_EQ(StepName(), "Chosen");
    EXPECT_EQ(Edit()->ChosenIndex(), 1);
    const Bytes before = Stored();
    Drag(CDPoint(29.5, 10), CDPoint(40, 5));
    EXPECT_EQ(StepName(), "Chosen");
    const CVecPolyline& p = PolylineAt(1);
    EXPECT_LT(Dist(p.m_pVertices[1], OnScreen(CDPoint(40, 5))), kTol);
    EXPECT_LT(Dist(p.m_pVertices[0], CDPoint(10, 10)), kTol);
    ExpectOneStep(51, before);
    // A press and release at one point records nothing.
    doc.m_undo.Reset();
    const Bytes still = Stored();
    Drag(CDPoint(30, 29), CDPoint(30, 29));
    EXPECT_EQ(Stored(), still);
    EXPECT_FALSE(doc.m_undo.CanUndo());
}

TEST_F(PolylineEdit, OnlyADoubleClickAfterTheDoubleClickTimeDeletesTheNearestVertex) {
    AddPolyline({CDPoint(10, 10), CDPoint(30, 10), CDPoint(30, 30), CDPoint(50, 30)});
    StartTool(kCmdPolylineEdit, false);
    DoubleClickDoc(CDPoint(30, 20));  // chooses the polyline and no more
    ASSERT_EQ(StepName(), "Chosen");
    EXPECT_EQ(PolylineAt(0).m_nCount, 4);
    shell.Elapse(shell.GetDoubleClickTime());
    const Bytes before = Stored();
    DoubleClickDoc(CDPoint(30, 28));
    ASSERT_EQ(PolylineAt(0).m_nCount, 3);
    EXPECT_LT(Dist(PolylineAt(0).m_pVertices[2], CDPoint(50, 30)), kTol);
    ExpectOneStep(51, before);
}

TEST_F(PolylineEdit, VertexAddOnTheClosingSegmentAppendsTheClickPoint) {
    AddPolyline({CDPoint(10, 10), CDPoint(40, 10), CDPoint(40, 40), CDPoint(10, 40)}, 0);
    StartTool(kCmdPolylineEdit, false);
    ClickDoc(CDPoint(25, 10));
    const Bytes before = Stored();
    const CDPoint at(10.2, 25);  // beside the closing segment (10, 40)-(10, 10)
    Menu(at, kCmdVertexAdd);
    const CVecPolyline& p = PolylineAt(0);
    ASSERT_EQ(p.m_nCount, 5);
    EXPECT_LT(Dist(p.m_pVertices[4], OnScreen(at)), kTol);  // the click, not its projection
    ExpectOneStep(51, before);
}

TEST_F(PolylineEdit, OpenAndCloseAreCheckedByTheShapeAndChangeIt) {
    AddPolyline({CDPoint(10, 10), CDPoint(40, 10), CDPoint(40, 40)});
    StartTool(kCmdPolylineEdit, false);
    ClickDoc(CDPoint(25, 10));
    BOOL enabled = FALSE, checked = FALSE;
    EXPECT_TRUE(Tool()->OnUpdateCommand(kCmdPolylineOpen, &enabled, &checked));
    EXPECT_TRUE(enabled && checked);
    EXPECT_TRUE(Tool()->OnUpdateCommand(kCmdPolylineClose, &enabled, &checked));
    EXPECT_FALSE(checked);
    const Bytes before = Stored();
    Menu(CDPoint(40, 25), kCmdPolylineClose);
    EXPECT_EQ(PolylineAt(0).GetOpenFlag(), 0);
    EXPECT_TRUE(Tool()->OnUpdateCommand(kCmdPolylineClose, &enabled, &checked));
    EXPECT_TRUE(checked);
    ExpectOneStep(51, before);
}

TEST_F(PolylineEdit, SplittingAClosedPolylineKeepsItsHeightOnBothOpenParts) {
    CVecPolyline* whole =
        AddPolyline({CDPoint(10, 10), CDPoint(40, 10), CDPoint(40, 40), CDPoint(10, 40)}, 0);
    whole->SetHeight(12500.0);
    whole->SetHeightAssigned(1);
    whole->m_nLineType = 2;
    StartTool(kCmdPolylineEdit, false);
    ClickDoc(CDPoint(25, 10));
    const Bytes before = Stored();
    Menu(CDPoint(10, 39), kCmdPolylineSplit);  // vertex 3
    ASSERT_EQ(doc.m_elements.GetCount(), 2);
    const CVecPolyline& a = PolylineAt(0);
    const CVecPolyline& b = PolylineAt(1);
    ASSERT_EQ(a.m_nCount, 4);
    ASSERT_EQ(b.m_nCount, 2);
    EXPECT_LT(Dist(b.m_pVertices[0], CDPoint(10, 40)), kTol);
    EXPECT_LT(Dist(b.m_pVertices[1], CDPoint(10, 10)), kTol);
    for (const CVecPolyline* part : {&a, &b}) {
        EXPECT_EQ(part->GetOpenFlag(), 1);
        EXPECT_EQ(part->GetHeight(), 12500.0);
        EXPECT_EQ(part->GetHeightAssigned(), 1);
        EXPECT_EQ(part->m_nLineType, 2);
    }
    // The second part is the one now chosen.
    EXPECT_EQ(Edit()->ChosenIndex(), 1);
    EXPECT_TRUE(b.m_nFlags & kElemSelected);
    ExpectOneStep(53, before);
}

// Between the menu and the split the selection changes: everything deselected (全解除) or
// everything else selected too. Only the chosen polyline is split; every other element
// stays, and undo gives the drawing back.
TEST_F(PolylineEdit, SplitTakesOnlyTheChosenPolylineWhateverIsSelected) {
    for (const bool selectAll : {false, true}) {
        SCOPED_TRACE(selectAll);
        doc.m_elements.RemoveAll();
        doc.m_selInfo.Reset();
        doc.m_undo.Reset();
        AddLine(0, 100, 50, 100);
        AddCircle(150, 150, 5);
        AddPolyline({CDPoint(10, 10), CDPoint(40, 10), CDPoint(40, 40), CDPoint(70, 40)});
        StartTool(kCmdPolylineEdit, false);
        ClickDoc(CDPoint(25, 10));
        ASSERT_EQ(Edit()->ChosenIndex(), 2);
        shell.menus.clear();
        RightClickDoc(CDPoint(39, 11));  // beside vertex 1
        ASSERT_EQ(shell.menus, std::vector<UINT>{kMenuPolylineEdit});
        if (selectAll) {
            doc.m_elements.SelectAll(FALSE, &doc.m_selInfo);
        } else {
            doc.OnCmdMsg(kCmdDeselectAll, 0);
            Pump();
        }
        doc.OnCmdMsg(kCmdPolylineSplit, 0);
        Pump();
        ASSERT_EQ(doc.m_elements.GetCount(), 4);
        EXPECT_EQ(At(0)->GetType(), kVecLine);
        EXPECT_EQ(At(1)->GetType(), kVecCircle);
        EXPECT_EQ(PolylineAt(2).m_nCount, 2);
        EXPECT_EQ(PolylineAt(3).m_nCount, 3);
        EXPECT_EQ(UndoKind(), 53);
        doc.OnCmdMsg(kCmdUndo, 0);
        Pump();
        ASSERT_EQ(doc.m_elements.GetCount(), 3);
        EXPECT_LT(Dist(LineAt(0).m_ptEnd, CDPoint(50, 100)), kTol);
        EXPECT_EQ(At(1)->GetType(), kVecCircle);
        EXPECT_EQ(PolylineAt(2).m_nCount, 4);
    }
}

// After an undo of its split the tool goes on with the whole polyline the undo put back:
// its marks, and the menu's commands on it.
TEST_F(PolylineEdit, AfterAnUndoOfTheSplitTheToolEditsTheRestoredPolyline) {
    AddLine(0, 100, 50, 100);
    AddPolyline({CDPoint(10, 10), CDPoint(40, 10), CDPoint(40, 40), CDPoint(70, 40)});
    StartTool(kCmdPolylineEdit, false);
    ClickDoc(CDPoint(25, 10));
    Menu(CDPoint(39, 11), kCmdPolylineSplit);
    ASSERT_EQ(doc.m_elements.GetCount(), 3);
    doc.OnCmdMsg(kCmdUndo, 0);
    Pump();
    ASSERT_EQ(doc.m_elements.GetCount(), 2);
    EXPECT_EQ(StepName(), "Chosen");
    Menu(CDPoint(55, 40.2), kCmdVertexAdd);
    ASSERT_EQ(PolylineAt(1).m_nCount, 5);
    EXPECT_LT(Dist(PolylineAt(1).m_pVertices[3], OnScreen(CDPoint(55, 40.2))), kTol);
    // Redo of the split hands the tool its second part again.
    doc.m_undo.Reset();
    Menu(CDPoint(39, 11), kCmdPolylineSplit);
    doc.OnCmdMsg(kCmdUndo, 0);
    doc.OnCmdMsg(kCmdRedo, 0);
    Pump();
    ASSERT_EQ(doc.m_elements.GetCount(), 3);
    EXPECT_EQ(Edit()->ChosenIndex(), 2);
}

TEST_F(PolylineEdit, SplitAtTheEndsOfAnOpenPolylineIsRefusedWithItsMessage) {
    AddPolyline({CDPoint(10, 10), CDPoint(40, 10), CDPoint(40, 40)});
    StartTool(kCmdPolylineEdit, false);
    ClickDoc(CDPoint(25, 10));
    const Bytes before = Stored();
    Menu(CDPoint(11, 10), kCmdPolylineSplit);
    Menu(CDPoint(40, 39), kCmdPolylineSplit);
    ASSERT_EQ(boxes.calls.size(), 2u);
    EXPECT_EQ(boxes.calls[0].text, "始点での分割は出来ません");
    EXPECT_EQ(boxes.calls[1].text, "終点での分割は出来ません");
    EXPECT_TRUE(boxes.calls[0].flags & MB_ICONEXCLAMATION);
    boxes.calls.clear();
    EXPECT_EQ(Stored(), before);
    EXPECT_FALSE(doc.m_undo.CanUndo());
}

TEST_F(PolylineEdit, DecompositionGivesOneLinePerSegmentAfterTheConfirmation) {
    struct Case {
        int open, lines;
    } cases[] = {{0, 3}, {1, 2}};
    for (const Case& c : cases) {
        doc.m_elements.RemoveAll();
        doc.m_undo.Reset();
        AddPolyline({CDPoint(10, 10), CDPoint(40, 10), CDPoint(40, 40)}, c.open)->m_nLineType = 3;
        StartTool(kCmdPolylineExplode);
        const Bytes unchanged = Stored();
        boxes.answers.push_back(IDCANCEL);
        Feed(CDPoint(25, 10));
        EXPECT_EQ(Stored(), unchanged);
        EXPECT_EQ(StepName(), "Choose");
        // The polyline comes back from undo chosen, as the tool leaves it while it asks.
        doc.SelectElement(0);
        const Bytes before = Stored();
        doc.ClearSelection(FALSE);
        boxes.answers.push_back(IDOK);
        Feed(CDPoint(25, 10));
        ASSERT_EQ(boxes.calls.size(), 2u);
        EXPECT_EQ(boxes.calls[1].text, "選択したポリラインを直線に分解します。\nよろしいですか？");
        EXPECT_TRUE(boxes.calls[1].flags & MB_ICONQUESTION);
        boxes.calls.clear();
        ASSERT_EQ(doc.m_elements.GetCount(), c.lines);
        const CDPoint v[] = {{10, 10}, {40, 10}, {40, 40}};
        for (int i = 0; i < c.lines; ++i) {
            EXPECT_LT(Dist(LineAt(i).m_ptStart, v[i]), kTol) << i;
            EXPECT_LT(Dist(LineAt(i).m_ptEnd, v[(i + 1) % 3]), kTol) << i;
            EXPECT_EQ(LineAt(i).m_nLineType, 3);
        }
        ExpectOneStep(52, before);
    }
}

}  // namespace
}  // namespace toolharness
