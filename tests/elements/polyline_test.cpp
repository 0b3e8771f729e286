// Polyline vertex operations, ownership of the vertex array, snap points and feet.
#include <vector>

#include "element_fixture.h"
#include "elements/polyline.h"

namespace {
// Tests CVecPolyline by itself, with no list and no pick tolerance. Vertex edits return the
// resulting count, so each refusal can be checked by an unchanged count together with an unchanged
// array, which Vertices copies out for comparison by value. Square supplies a 10 by 10 outline
// whose open flag decides whether the side from the last vertex back to the first exists. The
// segment and foot tests rest on that flag, and the last test takes the same calls down to no
// vertex, one vertex and two equal ones.
std::vector<CDPoint> Vertices(const CVecPolyline& p) {
    return std::vector<CDPoint>(p.m_pVertices, p.m_pVertices + p.m_nCount);
}
// Passing 0 closes the outline and 1 leaves the side from (0, 10) to (0, 0) out. The caller owns
// the result.
CVecPolyline* Square(int open) {
    auto* p = new CVecPolyline;
    p->AddVertex(0, 0, 0);
    p->AddVertex(10, 0, 0);
    p->AddVertex(10, 10, 0);
    p->AddVertex(0, 10, 0);
    p->SetOpenFlag(open);
    return p;
}
}  // namespace

TEST(PolylineVertices, AddSkipsARepeatedLastVertexUnlessForced) {
    CVecPolyline p;
    EXPECT_EQ(p.AddVertex(1, 2, FALSE), 1);
    EXPECT_EQ(p.AddVertex(1, 2, FALSE), 1);
    // The comparison with the last vertex is exact: a difference of 0.0000001 in y is enough for a
    // new vertex.
    EXPECT_EQ(p.AddVertex(1, 2.0000001, FALSE), 2);
    EXPECT_EQ(p.AddVertex(1, 2.0000001, TRUE), 3);
    EXPECT_EQ(p.AddVertex(1, 2, FALSE), 4);  // equal to an earlier vertex, not the last
    // Four vertices were kept, at 16 bytes each on top of a fixed 56, which makes 120.
    EXPECT_EQ(p.GetDataSize(), 56 + 16 * 4);
}

TEST(PolylineVertices, InsertRemoveAndSetWithTheirRefusals) {
    struct Case {
        const char* op;
        int index;
        int wantCount;
        std::vector<CDPoint> want;
    };
    // Three vertices, so that one removal leaves two and is not refused by the minimum that the
    // next test checks.
    const std::vector<CDPoint> base = {{0, 0}, {1, 0}, {2, 0}};
    const Case cases[] = {
        {"insert", 0, 4, {{9, 9}, {0, 0}, {1, 0}, {2, 0}}},
        {"insert", 2, 4, {{0, 0}, {1, 0}, {9, 9}, {2, 0}}},
        {"insert", 3, 4, {{0, 0}, {1, 0}, {2, 0}, {9, 9}}},  // index == count appends
        {"insert", 4, 3, base},
        {"insert", -1, 3, base},
        {"remove", 0, 2, {{1, 0}, {2, 0}}},
        {"remove", 2, 2, {{0, 0}, {1, 0}}},
        {"remove", 3, 3, base},
        {"remove", -1, 3, base},
        {"set", 1, 3, {{0, 0}, {9, 9}, {2, 0}}},
        {"set", 3, 3, base},
        {"set", -1, 3, base},
    };
    // Every row starts from a fresh polyline, so the rows are independent. A refused index, below
    // 0 or past the end, returns the old count of 3.
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "index " << c.index << " "
                                        << "wantCount " << c.wantCount);
        CVecPolyline p;
        for (const CDPoint& v : base) p.AddVertex(v.x, v.y, TRUE);
        int n = 0;
        // Copied into a std::string because == on two const char pointers would compare addresses
        // and not the text.
        const std::string op = c.op;
        if (op == "insert") n = p.InsertVertex(c.index, 9, 9);
        if (op == "remove") n = p.RemoveVertex(c.index);
        if (op == "set") n = p.SetVertex(c.index, 9, 9);
        EXPECT_EQ(n, c.wantCount) << op << " " << c.index;
        EXPECT_EQ(Vertices(p), c.want) << op << " " << c.index;
    }
}

TEST(PolylineVertices, RemoveKeepsAtLeastTwoVertices) {
    CVecPolyline p;
    p.AddVertex(0, 0, 0);
    p.AddVertex(1, 1, 0);
    // The return value is the count that remains, so 2 here means that nothing was removed.
    EXPECT_EQ(p.RemoveVertex(0), 2);
    EXPECT_EQ(p.RemoveVertex(1), 2);
    EXPECT_EQ(Vertices(p), (std::vector<CDPoint>{{0, 0}, {1, 1}}));
}

TEST(PolylineVertices, SegmentsIncludeTheClosingOne) {
    ElemPtr<CVecPolyline> p(Square(0));
    CDPoint a, b;
    p->GetSegment(1, &a, &b);
    EXPECT_EQ(a, CDPoint(10, 0));
    EXPECT_EQ(b, CDPoint(10, 10));
    // With four vertices in a closed outline, segment 3 wraps round from the last vertex to the
    // first.
    p->GetSegment(3, &a, &b);
    EXPECT_EQ(a, CDPoint(0, 10));
    EXPECT_EQ(b, CDPoint(0, 0));
    // Marker values: segment 4 does not exist, and the call must leave both outputs as they are.
    a = b = {7, 7};
    EXPECT_EQ(p->GetSegment(4, &a, &b), 4);
    EXPECT_EQ(a, CDPoint(7, 7));
}

TEST(PolylineOwnership, CloneHasItsOwnVerticesAndFreeDataEmpties) {
    ElemPtr<CVecPolyline> p(Square(0));
    p->m_nFlags = kElemSelected;
    p->m_nId = 12;
    p->m_dWidth = 0.4;
    p->SetLineAttr(2, 5, 0);
    ElemPtr<> c(p->Clone());
    ASSERT_NE(c, nullptr);
    // Freed before the clone is read, so a clone that shared the vertex array would fail the
    // checks below.
    p->FreeData();
    EXPECT_EQ(p->m_nCount, 0);
    EXPECT_EQ(p->m_pVertices, nullptr);
    auto* pc = static_cast<CVecPolyline*>(c.get());
    EXPECT_EQ(pc->GetOpenFlag(), 0);
    EXPECT_EQ(pc->m_nId, 12);
    EXPECT_EQ(pc->m_dWidth, 0.4);
    int count = 0;
    CDPoint* v = pc->GetVertices(&count);
    ASSERT_EQ(count, 4);
    EXPECT_EQ(v[2], CDPoint(10, 10));
    int t = 0, w = 0;
    pc->GetLineAttr(&t, &w);
    EXPECT_EQ(t, 2);
    EXPECT_EQ(w, 5);
    // An emptied polyline still takes new vertices.
    EXPECT_EQ(p->AddVertex(3, 3, 0), 1);
}

TEST(PolylineSnap, FirstAndLastVertexOnly) {
    ElemPtr<CVecPolyline> p(Square(0));
    CDPoint pts[2];
    // Even for a closed square only two of the four corners are offered.
    ASSERT_EQ(p->GetSnapPoints(pts), 2);
    EXPECT_EQ(pts[0], CDPoint(0, 0));
    EXPECT_EQ(pts[1], CDPoint(0, 10));
    // With a null array the call only reports how many points there are.
    EXPECT_EQ(p->GetSnapPoints(nullptr), 2);
}

TEST(PolylineFoot, OnTheLineOfTheNearestSegment) {
    ElemPtr<CVecPolyline> closed(Square(0));
    ElemPtr<CVecPolyline> open(Square(1));
    CDPoint foot;
    // Next to the closing side x = 0.
    ASSERT_TRUE(closed->PerpendicularFoot({-1, 5}, &foot));
    // The closing side is 1 away, nearer than any other side, so the foot falls on it.
    EXPECT_TRUE(PointNear(foot, {0, 5}));
    // Open, the nearest segment is the first or the third; the foot lies on its line.
    ASSERT_TRUE(open->PerpendicularFoot({-1, 2}, &foot));
    // The first side is nearest, its end (0, 0) being 1 + 4 = 5 away squared against 65 for the
    // third. The foot is taken on the side's endless line y = 0 and so falls at x = -1, before the
    // side begins.
    EXPECT_TRUE(PointNear(foot, {-1, 0}));
}

TEST(PolylineEmpty, DegenerateInputsAreSafe) {
    CVecPolyline p;
    // Filled beforehand to show that a failed GetBounds does not touch the caller's box.
    CDRect box(1, 2, 3, 4);
    EXPECT_FALSE(p.GetBounds(&box));
    EXPECT_EQ(box, CDRect(1, 2, 3, 4));
    EXPECT_EQ(p.GetSnapPoints(nullptr), 0);
    CDPoint foot(5, 5);
    EXPECT_FALSE(p.PerpendicularFoot({0, 0}, &foot));
    const CDPoint o(0, 0);
    // These four calls must cope with a polyline that has no vertex array at all.
    p.Move(1, 1);
    p.Scale(&o, 2);
    p.Rotate(&o, 0, 1);
    p.Mirror(0, 10, 10, 0, 0);
    EXPECT_EQ(p.RemoveVertex(0), 0);
    ElemPtr<> c(p.Clone());
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(static_cast<CVecPolyline*>(c.get())->m_pVertices, nullptr);
    // One vertex, or two at the same place: no segment to project on.
    p.AddVertex(1, 1, 0);
    EXPECT_FALSE(p.PerpendicularFoot({0, 0}, &foot));
    // Forced in, since an equal last vertex would be skipped. The segment then has length 0 and
    // gives no direction to project on, while the bounds are still valid as a single point.
    p.AddVertex(1, 1, TRUE);
    EXPECT_FALSE(p.PerpendicularFoot({0, 0}, &foot));
    EXPECT_TRUE(p.GetBounds(&box));
    EXPECT_EQ(box, CDRect(1, 1, 1, 1));
}
