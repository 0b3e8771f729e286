// Scripted sessions of the join tool: two lines of a CAD drawing become one line, anything
// else one open polyline through all vertices; the result stays picked so that a chain
// grows click by click; differing contour heights ask first; closed polylines and other
// elements are never taken. On a converted sheet the two pieces a crossing cut a line into
// join into the one line again.
#include <cmath>

#include "platform/cmdids.h"
#include "tools/editing/join.h"
#include "veditsession.h"

namespace toolharness {
namespace {

class Join : public VectorEdit {
protected:
    void Cad(bool cad) { Settings().m_ConvertSettings.m_nMode = cad ? 0 : 1; }
    static void ExpectVertices(const CVecPolyline& p, std::initializer_list<CDPoint> want) {
        ASSERT_EQ(p.m_nCount, static_cast<int>(want.size()));
        int i = 0;
        for (const CDPoint& v : want) {
            EXPECT_LT(Dist(p.m_pVertices[i], v), kTol) << "vertex " << i;
            ++i;
        }
    }
};

TEST_F(Join, TwoLinesOfACadDrawingBecomeOneLineBetweenTheirFarEnds) {
    Cad(true);
    AddCircle(200, 200, 5);
    AddLine(10, 50, 40, 50, 3);  // picked near its end (40, 50)
    AddLine(70, 52, 45, 51);     // picked near its end (45, 51): far apart from (40, 50)
    const Bytes before = Stored();
    StartTool(kCmdJoin);
    Feed(CDPoint(35, 50));
    ASSERT_EQ(StepName(), "Second");
    Feed(CDPoint(50, 51.2));
    EXPECT_EQ(StepName(), "Second");
    ASSERT_EQ(doc.m_elements.GetCount(), 2);
    const CVecLine& joined = LineAt(1);
    EXPECT_LT(Dist(joined.m_ptStart, CDPoint(10, 50)), kTol);
    EXPECT_LT(Dist(joined.m_ptEnd, CDPoint(70, 52)), kTol);
    EXPECT_EQ(joined.m_nLineType, 3);
    EXPECT_TRUE(joined.m_nFlags & kElemSelected);
    auto* tool = static_cast<VCKOpJoin*>(Tool());
    EXPECT_EQ(tool->FirstIndex(), 1);
    EXPECT_EQ(tool->FirstEnd(), 1);
    ExpectOneStep(37, before);
}

// Two elements that meet at an end are joined there, wherever along them they are picked:
// picked at their far ends (both far ends would be the meeting point) or half way along
// the second (a middle counts as the far end, and the join would lay the result over the
// first line and lose the second). Nothing else in the drawing is touched.
TEST_F(Join, ElementsMeetingAtAnEndAreJoinedThereWhereverTheyArePicked) {
    struct Case {
        bool cad;
        CDPoint a0, a1, b1;  // the second runs from a1 to b1
        CDPoint pickA, pickB;
    } cases[] = {
        {true, {10, 50}, {40, 50}, {60, 70}, {12, 50}, {58, 68}},
        {true, {20, 140}, {60, 140}, {100, 150}, {40, 140}, {80, 145}},
        {false, {20, 140}, {60, 140}, {100, 150}, {40, 140}, {80, 145}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pickB.x);
        Cad(c.cad);
        doc.m_elements.RemoveAll();
        doc.m_selInfo.Reset();
        doc.m_undo.Reset();
        AddPolyline({CDPoint(15, 130), CDPoint(65, 130), CDPoint(65, 160), CDPoint(15, 160)}, 0);
        AddCircle(150, 150, 5);
        AddLine(c.a0.x, c.a0.y, c.a1.x, c.a1.y);
        AddLine(c.a1.x, c.a1.y, c.b1.x, c.b1.y);
        const Bytes before = Stored();
        StartTool(kCmdJoin);
        Feed(c.pickA);
        ASSERT_EQ(StepName(), "Second");
        Feed(c.pickB);
        ASSERT_EQ(doc.m_elements.GetCount(), 3);
        // The contour and the circle keep their places and shapes.
        EXPECT_EQ(PolylineAt(0).m_nCount, 4);
        EXPECT_LT(Dist(PolylineAt(0).m_pVertices[2], CDPoint(65, 160)), kTol);
        EXPECT_EQ(At(1)->GetType(), kVecCircle);
        if (c.cad) {
            EXPECT_LT(Dist(LineAt(2).m_ptStart, c.a0), kTol);
            EXPECT_LT(Dist(LineAt(2).m_ptEnd, c.b1), kTol);
        } else {
            ExpectVertices(PolylineAt(2), {c.a0, c.a1, c.b1});
        }
        ExpectOneStep(37, before);
    }
}

TEST_F(Join, MapModeLinesBecomeAPolylineThatSharesACoincidingEndOnce) {
    struct Case {
        CDPoint b0, b1;
        int vertices;
    } cases[] = {{{40, 50}, {40, 80}, 3}, {{41, 50}, {41, 80}, 4}};
    Cad(false);
    for (const Case& c : cases) {
        doc.m_elements.RemoveAll();
        doc.m_undo.Reset();
        AddLine(10, 50, 40, 50);
        AddLine(c.b0.x, c.b0.y, c.b1.x, c.b1.y);
        StartTool(kCmdJoin);
        Feed(CDPoint(38, 50));
        Feed(CDPoint(c.b0.x, 55));
        ASSERT_EQ(doc.m_elements.GetCount(), 1);
        const CVecPolyline& p = PolylineAt(0);
        EXPECT_EQ(p.m_nCount, c.vertices);
        EXPECT_EQ(p.GetOpenFlag(), 1);
        EXPECT_LT(Dist(p.m_pVertices[0], CDPoint(10, 50)), kTol);
        EXPECT_LT(Dist(p.m_pVertices[p.m_nCount - 1], c.b1), kTol);
    }
}

TEST_F(Join, PolylinePickedNearItsFirstVertexIsTakenBackwardsAndTheChainGrows) {
    Cad(false);
    AddPolyline({CDPoint(60, 10), CDPoint(50, 20), CDPoint(50, 40)});  // first vertex picked
    AddLine(50, 40, 20, 40);  // first element's far end meets here
    AddLine(0, 40, 0, 90);
    StartTool(kCmdJoin);
    Feed(CDPoint(20, 40));  // the line, nearer its end (20, 40)
    Feed(CDPoint(58, 12));  // the polyline, nearer its first vertex: taken in reverse
    ASSERT_EQ(doc.m_elements.GetCount(), 2);
    ExpectVertices(PolylineAt(1), {CDPoint(50, 40), CDPoint(20, 40), CDPoint(60, 10),
                                   CDPoint(50, 20), CDPoint(50, 40)});
    // A third click joins the next element onto the end of the result. Undo gives the two
    // back unpicked.
    doc.m_elements.Deselect(1, &doc.m_selInfo);
    const Bytes before = Stored();
    doc.m_elements.Select(1, &doc.m_selInfo);
    Feed(CDPoint(0, 85));
    ASSERT_EQ(doc.m_elements.GetCount(), 1);
    ExpectVertices(PolylineAt(0),
                   {CDPoint(50, 40), CDPoint(20, 40), CDPoint(60, 10), CDPoint(50, 20),
                    CDPoint(50, 40), CDPoint(0, 90), CDPoint(0, 40)});
    ExpectOneStep(37, before);
}

TEST_F(Join, DifferentContourHeightsAskFirstAndTheFirstElementsHeightIsKept) {
    Cad(false);
    for (const int answer : {IDCANCEL, IDOK}) {
        doc.m_elements.RemoveAll();
        doc.m_undo.Reset();
        AddLine(10, 10, 30, 10);
        CVecPolyline* p = AddPolyline({CDPoint(30, 10), CDPoint(30, 30)});
        p->SetHeight(5000.0);
        p->SetHeightAssigned(1);
        const Bytes before = Stored();
        StartTool(kCmdJoin);
        Feed(CDPoint(28, 10));
        boxes.answers.push_back(answer);
        Feed(CDPoint(30, 12));
        ASSERT_EQ(boxes.calls.size(), 1u);
        EXPECT_EQ(boxes.calls[0].id, 50216u);
        boxes.calls.clear();
        if (answer == IDCANCEL) {
            EXPECT_EQ(StepName(), "First");
            EXPECT_EQ(doc.m_selInfo.m_nSelTotal, 0);
            EXPECT_EQ(Stored(), before);
            continue;
        }
        ASSERT_EQ(doc.m_elements.GetCount(), 1);
        EXPECT_EQ(PolylineAt(0).GetHeight(), 0.0);
        EXPECT_EQ(PolylineAt(0).GetHeightAssigned(), 0);
    }
    // The same heights, or a line and a polyline of height 0: no question.
    doc.m_elements.RemoveAll();
    CVecPolyline* a = AddPolyline({CDPoint(10, 60), CDPoint(30, 60)});
    CVecPolyline* b = AddPolyline({CDPoint(30, 60), CDPoint(30, 80)});
    a->SetHeight(7000.0);
    b->SetHeight(7000.0);
    a->SetHeightAssigned(1);
    StartTool(kCmdJoin);
    Feed(CDPoint(28, 60));
    Feed(CDPoint(30, 62));
    ASSERT_EQ(doc.m_elements.GetCount(), 1);
    EXPECT_EQ(PolylineAt(0).GetHeight(), 7000.0);
    EXPECT_EQ(PolylineAt(0).GetHeightAssigned(), 1);
    ExpectVertices(PolylineAt(0), {CDPoint(10, 60), CDPoint(30, 60), CDPoint(30, 80)});
}

TEST_F(Join, ClosedPolylinesAndOtherElementsAreNeverTaken) {
    Cad(false);
    AddPolyline({CDPoint(10, 10), CDPoint(30, 10), CDPoint(30, 30)}, 0);  // closed
    AddCircle(80, 20, 5);
    AddLine(40, 60, 60, 60);
    const Bytes before = Stored();
    StartTool(kCmdJoin);
    for (const CDPoint p : {CDPoint(20, 10), CDPoint(80, 15)}) {
        Feed(p);
        EXPECT_EQ(StepName(), "First");
        EXPECT_EQ(doc.m_selInfo.m_nSelTotal, 0);
    }
    Feed(CDPoint(58, 60));
    ASSERT_EQ(StepName(), "Second");
    for (const CDPoint p : {CDPoint(20, 10), CDPoint(80, 15), CDPoint(50, 60), CDPoint(150, 150)})
        Feed(p);
    EXPECT_EQ(StepName(), "Second");
    EXPECT_EQ(doc.m_elements.GetCount(), 3);
    Tool()->OnBack({});
    EXPECT_EQ(StepName(), "First");
    EXPECT_EQ(Stored(), before);
}

// A sheet with one long horizontal line and a vertical one crossing it, converted in CAD
// mode: the crossing cuts the horizontal line in two, and joining the two pieces gives one
// line from one end of the drawn line to the other.
TEST_F(Join, ThePiecesOfAConvertedLineCutAtACrossingJoinIntoOne) {
    ConvertStrokes({{200, 400, 1000, 400}, {600, 200, 600, 600}}, 5);
    CDPoint left, right, mid;
    doc.PixelToMm(CDPoint(200, 400), &left);
    doc.PixelToMm(CDPoint(1000, 400), &right);
    doc.PixelToMm(CDPoint(600, 400), &mid);
    // The horizontal pieces: lines whose both ends lie on the drawn line's row.
    std::vector<int> pieces;
    for (int i = 0; i < doc.m_elements.GetCount(); ++i) {
        const CVecElement* e = At(i);
        if (e->GetType() != kVecLine) continue;
        const auto* l = static_cast<const CVecLine*>(e);
        if (std::fabs(l->m_ptStart.y - mid.y) < 0.5 && std::fabs(l->m_ptEnd.y - mid.y) < 0.5)
            pieces.push_back(i);
    }
    ASSERT_EQ(pieces.size(), 2u) << "the crossing did not cut the line";
    const auto& a = LineAt(pieces[0]);
    const auto& b = LineAt(pieces[1]);
    const CDPoint pickA = Mid(a.m_ptStart, a.m_ptEnd), pickB = Mid(b.m_ptStart, b.m_ptEnd);
    // Picked on the halves nearer the crossing.
    const CDPoint nearA =
        Mid(pickA, Dist(a.m_ptStart, mid) < Dist(a.m_ptEnd, mid) ? a.m_ptStart : a.m_ptEnd);
    const CDPoint nearB =
        Mid(pickB, Dist(b.m_ptStart, mid) < Dist(b.m_ptEnd, mid) ? b.m_ptStart : b.m_ptEnd);
    const int before = doc.m_elements.GetCount();
    StartTool(kCmdJoin);
    Feed(nearA);
    ASSERT_EQ(StepName(), "Second");
    Feed(nearB);
    ASSERT_EQ(doc.m_elements.GetCount(), before - 1);
    const CVecLine& joined = LineAt(before - 2);
    const double span = Dist(joined.m_ptStart, joined.m_ptEnd);
    EXPECT_NEAR(span, Dist(left, right), 1.0);
    EXPECT_NEAR(joined.m_ptStart.y, mid.y, 0.5);
    EXPECT_NEAR(joined.m_ptEnd.y, mid.y, 0.5);
    EXPECT_NEAR(std::fmin(joined.m_ptStart.x, joined.m_ptEnd.x), left.x, 0.5);
    EXPECT_NEAR(std::fmax(joined.m_ptStart.x, joined.m_ptEnd.x), right.x, 0.5);
}

// What a user does between the two picks: deselect everything (全解除), delete, select
// more, undo and redo. The join never takes an element the user did not
// pick, never leaves one released in the list, and its own step stays undoable.
TEST_F(Join, DeselectOrDeleteBetweenThePicksSendsTheToolBackToItsFirstPick) {
    Cad(true);
    for (const UINT between : {static_cast<UINT>(kCmdDeselectAll), static_cast<UINT>(kCmdDelete)}) {
        SCOPED_TRACE(between);
        doc.m_elements.RemoveAll();
        doc.m_selInfo.Reset();
        AddLine(20, 100, 60, 100);
        AddLine(20, 120, 60, 120);
        AddLine(20, 140, 60, 140);
        StartTool(kCmdJoin);
        Feed(CDPoint(30, 100));
        ASSERT_EQ(StepName(), "Second");
        doc.OnCmdMsg(between, 0);
        Pump();
        EXPECT_EQ(StepName(), "First");
        const int left = static_cast<int>(between) == kCmdDelete ? 2 : 3;
        ASSERT_EQ(doc.m_elements.GetCount(), left);
        // The next click is a first pick again; the one after joins the two it names.
        Feed(CDPoint(30, 120));
        ASSERT_EQ(StepName(), "Second");
        Feed(CDPoint(30, 140));
        ASSERT_EQ(doc.m_elements.GetCount(), left - 1);
        if (left == 3) {
            EXPECT_LT(Dist(LineAt(0).m_ptStart, CDPoint(20, 100)), kTol);
            EXPECT_LT(Dist(LineAt(0).m_ptEnd, CDPoint(60, 100)), kTol);
        }
        const CVecLine& joined = LineAt(left - 2);
        EXPECT_LT(Dist(joined.m_ptStart, CDPoint(60, 120)), kTol);
        EXPECT_LT(Dist(joined.m_ptEnd, CDPoint(60, 140)), kTol);
    }
}

TEST_F(Join, SelectAllBetweenThePicksJoinsOnlyThePickedTwoAndUndoGivesThemBack) {
    Cad(true);
    AddLine(20, 100, 60, 100);
    AddLine(20, 120, 60, 120);
    AddCircle(150, 150, 5);
    AddLine(100, 100, 100, 140);
    StartTool(kCmdJoin);
    Feed(CDPoint(58, 100));
    // Everything else selected as well (select all itself hands over to the selection tool).
    doc.m_elements.SelectAll(FALSE, &doc.m_selInfo);
    ASSERT_EQ(StepName(), "Second");
    Feed(CDPoint(100, 102));
    ASSERT_EQ(doc.m_elements.GetCount(), 3);
    EXPECT_EQ(LineAt(0).m_ptStart.y, 120);
    EXPECT_EQ(At(1)->GetType(), kVecCircle);
    EXPECT_LT(Dist(LineAt(2).m_ptStart, CDPoint(20, 100)), kTol);
    EXPECT_LT(Dist(LineAt(2).m_ptEnd, CDPoint(100, 140)), kTol);
    ASSERT_TRUE(doc.CanEditUndo());
    doc.OnCmdMsg(kCmdUndo, 0);
    Pump();
    EXPECT_EQ(doc.m_elements.GetCount(), 4);
    EXPECT_EQ(StepName(), "First");
    doc.OnCmdMsg(kCmdRedo, 0);
    Pump();
    ASSERT_EQ(doc.m_elements.GetCount(), 3);
    EXPECT_LT(Dist(LineAt(2).m_ptEnd, CDPoint(100, 140)), kTol);
}

// The one-level history survives starting the tool and its first pick, and the join's own
// step can be taken back while the tool still runs: the chain then starts afresh.
TEST_F(Join, UndoStaysAvailableThroughTheToolAndTakesTheJoinBack) {
    Cad(true);
    AddLine(20, 100, 60, 100);
    AddLine(60, 100, 60, 140);
    AddCircle(150, 150, 5);
    doc.m_elements.Select(2, &doc.m_selInfo);
    doc.OnCmdMsg(kCmdDelete, 0);
    Pump();
    ASSERT_TRUE(doc.CanEditUndo());
    StartTool(kCmdJoin);
    EXPECT_TRUE(doc.UpdateEditCommand(kCmdUndo, nullptr));
    Feed(CDPoint(30, 100));
    ASSERT_EQ(StepName(), "Second");
    EXPECT_TRUE(doc.UpdateEditCommand(kCmdUndo, nullptr));
    doc.m_elements.Deselect(0, &doc.m_selInfo);
    const Bytes before = Stored();
    doc.m_elements.Select(0, &doc.m_selInfo);
    Feed(CDPoint(60, 130));
    ASSERT_EQ(doc.m_elements.GetCount(), 1);
    EXPECT_EQ(UndoKind(), 37);
    EXPECT_TRUE(doc.UpdateEditCommand(kCmdUndo, nullptr));
    doc.OnCmdMsg(kCmdUndo, 0);
    Pump();
    EXPECT_EQ(StepName(), "First");
    EXPECT_EQ(Stored(), before);
    EXPECT_TRUE(doc.UpdateEditCommand(kCmdRedo, nullptr));
    doc.OnCmdMsg(kCmdRedo, 0);
    Pump();
    ASSERT_EQ(doc.m_elements.GetCount(), 1);
    // The tool picks afresh from the restored result, (20, 100) to (60, 140), once the
    // selection redo left is gone.
    EXPECT_EQ(StepName(), "First");
    doc.OnCmdMsg(kCmdDeselectAll, 0);
    Pump();
    Feed(CDPoint(40, 120));
    EXPECT_EQ(StepName(), "Second");
}

}  // namespace
}  // namespace toolharness
