// Scripted sessions of the end-point moves: the common end of selected lines, an arc's end
// along its circle and a polyline vertex to a free point (kCmdEndPointMove) or onto another element
// (kCmdEndPointOnElement), and two lines or a polyline vertex to the right-angle point (kCmdEndPointPerp).
#include <cmath>

#include "platform/cmdids.h"
#include "tools/editing/endpoint.h"
#include "veditsession.h"

namespace toolharness {
namespace {

class EndPoint : public VectorEdit {
protected:
    CVecArc* AddArc(const CDPoint& c, double r, const CDPoint& s, const CDPoint& e) {
        auto* a = new CVecArc;
        a->m_ptCenter = c;
        a->m_dRadius = r;
        a->m_ptStart = s;
        a->m_ptEnd = e;
        EXPECT_GT(doc.m_elements.Add(std::unique_ptr<CVecElement>(a)), 0);
        return a;
    }
    void Select(int i) { doc.m_elements.Select(i, &doc.m_selInfo); }
};

TEST_F(EndPoint, SelectedLinesMeetingAtAPointMoveTheirCommonEndTogether) {
    AddCircle(200, 200, 5);
    AddLine(50, 50, 20, 50);  // its end at the meeting point
    AddLine(50, 50, 50, 20);
    AddLine(80, 80, 50, 50);
    const Bytes before = Stored();
    for (int i = 1; i <= 3; ++i) Select(i);
    StartTool(kCmdEndPointMove);
    EXPECT_EQ(doc.m_selInfo.m_nSelLines, 3);
    Feed(CDPoint(51, 51));
    ASSERT_EQ(StepName(), "Destination");
    Feed(CDPoint(60, 40));
    EXPECT_EQ(StepName(), "Source");
    for (int i = 1; i <= 3; ++i) EXPECT_LT(Dist(LineAt(i).m_ptEnd, CDPoint(60, 40)), kTol) << i;
    // Start = the end that stayed: the first line is stored reversed.
    EXPECT_LT(Dist(LineAt(1).m_ptStart, CDPoint(20, 50)), kTol);
    EXPECT_LT(Dist(LineAt(2).m_ptStart, CDPoint(50, 20)), kTol);
    EXPECT_LT(Dist(LineAt(3).m_ptStart, CDPoint(80, 80)), kTol);
    EXPECT_EQ(doc.m_selInfo.m_nSelTotal, 0);
    ExpectOneStep(32, before);
}

TEST_F(EndPoint, ArcEndSlidesAlongItsCircleButNotOntoItsFixedEndsDirection) {
    AddArc(CDPoint(50, 50), 10, CDPoint(60, 50), CDPoint(50, 60));
    const Bytes before = Stored();
    StartTool(kCmdEndPointMove);
    Feed(CDPoint(50, 60));  // picks the arc; its end (50, 60) is nearer
    ASSERT_EQ(StepName(), "Destination");
    Feed(CDPoint(70, 50));  // the direction of the fixed start: refused
    EXPECT_EQ(StepName(), "Destination");
    EXPECT_FALSE(doc.m_undo.CanUndo());
    Feed(CDPoint(20, 50));
    EXPECT_EQ(StepName(), "Source");
    const auto& arc = *static_cast<CVecArc*>(At(0));
    EXPECT_LT(Dist(arc.m_ptCenter, CDPoint(50, 50)), kTol);
    EXPECT_NEAR(arc.m_dRadius, 10, kTol);
    EXPECT_LT(Dist(arc.m_ptStart, CDPoint(60, 50)), kTol);
    EXPECT_LT(Dist(arc.m_ptEnd, CDPoint(40, 50)), kTol);
    EXPECT_NEAR(Dist(arc.m_ptEnd, arc.m_ptCenter), arc.m_dRadius, kTol);
    ExpectOneStep(31, before);
}

TEST_F(EndPoint, PolylineVertexGoesToTheFreePoint) {
    AddPolyline({CDPoint(10, 10), CDPoint(30, 10), CDPoint(30, 30)});
    const Bytes before = Stored();
    StartTool(kCmdEndPointMove);
    Feed(CDPoint(29, 11));
    Feed(CDPoint(35, 5));
    const CVecPolyline& p = PolylineAt(0);
    EXPECT_LT(Dist(p.m_pVertices[1], CDPoint(35, 5)), kTol);
    EXPECT_LT(Dist(p.m_pVertices[0], CDPoint(10, 10)), kTol);
    ExpectOneStep(31, before);
}

TEST_F(EndPoint, OnElementPutsTheEndOnTheElementNearestTheCursor) {
    struct Case {
        CDPoint cursor, want;
    } cases[] = {
        // A circle: the point on it in the direction of the cursor from the centre.
        {{100 + 19.9 * 0.6, 50 - 19.9 * 0.8}, {100 + 20 * 0.6, 50 - 20 * 0.8}},
        // A line: the foot on its segment.
        {{48, 100.2}, {48, 100}},
    };
    for (const Case& c : cases) {
        doc.m_elements.RemoveAll();
        doc.m_undo.Reset();
        AddCircle(100, 50, 20);
        AddLine(20, 100, 80, 100);
        AddLine(10, 10, 40, 40);
        const Bytes before = Stored();
        StartTool(kCmdEndPointOnElement);
        Feed(CDPoint(39, 39));
        ASSERT_EQ(StepName(), "Destination");
        Feed(c.cursor);
        EXPECT_EQ(StepName(), "Source");
        EXPECT_LT(Dist(LineAt(2).m_ptEnd, c.want), kTol);
        EXPECT_LT(Dist(LineAt(2).m_ptStart, CDPoint(10, 10)), kTol);
        ExpectOneStep(31, before);
    }
}

TEST_F(EndPoint, NothingUsableUnderTheClickChangesNothing) {
    AddCircle(50, 50, 10);
    AddLine(10, 10, 20, 10);
    const Bytes before = Stored();
    StartTool(kCmdEndPointMove);
    Feed(CDPoint(50, 40));  // a circle
    EXPECT_EQ(StepName(), "Source");
    Feed(CDPoint(150, 150));  // nothing
    EXPECT_EQ(StepName(), "Source");
    Feed(CDPoint(19, 10));
    ASSERT_EQ(StepName(), "Destination");
    Feed(CDPoint(10, 10));  // onto the fixed end: refused
    EXPECT_EQ(StepName(), "Destination");
    Tool()->OnBack({});
    EXPECT_EQ(StepName(), "Source");
    StartTool(kCmdEndPointOnElement);
    Feed(CDPoint(19, 10));
    Feed(CDPoint(150, 150));  // no element to land on
    EXPECT_EQ(StepName(), "Destination");
    Tool()->OnBack({});
    EXPECT_EQ(Stored(), before);
    EXPECT_FALSE(doc.m_undo.CanUndo());
}

TEST_F(EndPoint, RightAngleKeepsTheFarEndsAndTheDirectionClickPicksTheCorner) {
    struct Case {
        CDPoint direction, corner;
    } cases[] = {{{12, 38}, {10, 40}}, {{38, 12}, {40, 10}}};
    for (const Case& c : cases) {
        doc.m_elements.RemoveAll();
        doc.m_undo.Reset();
        AddLine(10, 10, 25, 20);  // fixed end (10, 10)
        AddLine(22, 25, 40, 40);  // fixed end (40, 40)
        const Bytes before = Stored();
        StartTool(kCmdEndPointPerp);
        Feed(CDPoint(17.5, 15));
        Feed(CDPoint(31, 32.5));
        ASSERT_EQ(StepName(), "Corner");
        Feed(CDPoint(24, 22));
        ASSERT_EQ(StepName(), "Direction");
        Feed(c.direction);
        EXPECT_EQ(StepName(), "First");
        EXPECT_LT(Dist(LineAt(0).m_ptStart, CDPoint(10, 10)), kTol);
        EXPECT_LT(Dist(LineAt(1).m_ptStart, CDPoint(40, 40)), kTol);
        EXPECT_LT(Dist(LineAt(0).m_ptEnd, c.corner), kTol);
        EXPECT_LT(Dist(LineAt(1).m_ptEnd, c.corner), kTol);
        ExpectOneStep(40, before);
    }
}

TEST_F(EndPoint, RightAngleOnAPolylineVertexRefusesTheEndsOfAnOpenOne) {
    for (const int open : {1, 0}) {
        doc.m_elements.RemoveAll();
        doc.m_undo.Reset();
        AddPolyline({CDPoint(10, 10), CDPoint(30, 12), CDPoint(32, 30)}, open);
        const Bytes before = Stored();
        StartTool(kCmdEndPointPerp);
        Feed(CDPoint(20, 11));
        ASSERT_EQ(StepName(), "Vertex");
        Feed(CDPoint(11, 10));  // the first vertex
        if (open) {
            EXPECT_EQ(StepName(), "Vertex");
            Feed(CDPoint(29, 13));  // a middle vertex is allowed
        }
        ASSERT_EQ(StepName(), "Direction");
        Feed(CDPoint(100, 0));
        EXPECT_EQ(StepName(), "First");
        const CVecPolyline& p = PolylineAt(0);
        if (open) {
            // Between (10, 10) and (32, 30): corner (32, 10) is nearer the click.
            EXPECT_LT(Dist(p.m_pVertices[1], CDPoint(32, 10)), kTol);
        } else {
            // Vertex 0 between the last (32, 30) and the next (30, 12).
            EXPECT_LT(Dist(p.m_pVertices[0], CDPoint(32, 12)), kTol);
        }
        ExpectOneStep(31, before);
    }
}

}  // namespace
}  // namespace toolharness
