// Scripted sessions of the join tool: two lines of a CAD drawing become one line, anything
// else one open polyline through all vertices; the result stays picked so that a chain
// grows click by click; differing contour heights ask first; closed polylines and other
// elements are never taken. On a converted sheet the two pieces a crossing cut a line into
// join into the one line again.
#include <cmath>

#include "platform/cmdids.h"
#include "tools/join.h"
#include "veditsession.h"

namespace toolharness {
namespace {

class Join : public VectorEdit {
protected:
    void Cad(bool cad) { g_ConvertSettings.m_nMode = cad ? 0 : 1; }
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
    ASSERT_EQ(Tool()->GetStep(), 1);
    // Undo would put back what the chain is still using.
    EXPECT_FALSE(doc.CanEditUndo());
    Feed(CDPoint(50, 51.2));
    EXPECT_EQ(Tool()->GetStep(), 1);
    ASSERT_EQ(doc.m_elements.GetCount(), 2);
    const CVecLine& joined = LineAt(1);
    EXPECT_LT(Dist(joined.m_ptStart, CDPoint(10, 50)), kTol);
    EXPECT_LT(Dist(joined.m_ptEnd, CDPoint(70, 52)), kTol);
    EXPECT_EQ(joined.m_nLineType, 3);
    EXPECT_TRUE(joined.m_nFlags & kElemSelected);
    auto* tool = static_cast<VCKOpJoin*>(Tool());
    EXPECT_EQ(tool->m_nFirst, 1);
    EXPECT_EQ(tool->m_nFirstEnd, 1);
    ExpectOneStep(37, before);
}

// Two lines meeting at (40, 50), each picked near its other end: both far ends are the
// meeting point, and a join would leave one line of no length where the two were.
TEST_F(Join, LinesPickedAwayFromTheirCommonEndAreNotJoinedIntoNothing) {
    Cad(true);
    AddLine(10, 50, 40, 50);
    AddLine(40, 50, 60, 70);
    StartTool(kCmdJoin);
    Feed(CDPoint(12, 50));
    ASSERT_EQ(Tool()->GetStep(), 1);
    Feed(CDPoint(58, 68));
    EXPECT_EQ(Tool()->GetStep(), 1);
    ASSERT_EQ(doc.m_elements.GetCount(), 2);
    EXPECT_LT(Dist(LineAt(0).m_ptStart, CDPoint(10, 50)), kTol);
    EXPECT_LT(Dist(LineAt(1).m_ptEnd, CDPoint(60, 70)), kTol);
    EXPECT_FALSE(doc.IsModified());
    // Only the first line stays picked, and a pick at its partner's near end still joins.
    EXPECT_EQ(doc.m_selInfo.m_nSelTotal, 1);
    Feed(CDPoint(47, 57));
    ASSERT_EQ(doc.m_elements.GetCount(), 1);
    EXPECT_LT(Dist(LineAt(0).m_ptStart, CDPoint(40, 50)), kTol);
    EXPECT_LT(Dist(LineAt(0).m_ptEnd, CDPoint(60, 70)), kTol);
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
            EXPECT_EQ(Tool()->GetStep(), 0);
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
        EXPECT_EQ(Tool()->GetStep(), 0);
        EXPECT_EQ(doc.m_selInfo.m_nSelTotal, 0);
    }
    Feed(CDPoint(58, 60));
    ASSERT_EQ(Tool()->GetStep(), 1);
    for (const CDPoint p : {CDPoint(20, 10), CDPoint(80, 15), CDPoint(50, 60), CDPoint(150, 150)})
        Feed(p);
    EXPECT_EQ(Tool()->GetStep(), 1);
    EXPECT_EQ(doc.m_elements.GetCount(), 3);
    Tool()->StepBack(0, 0, 0);
    EXPECT_EQ(Tool()->GetStep(), 0);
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
    ASSERT_EQ(Tool()->GetStep(), 1);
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

}  // namespace
}  // namespace toolharness
