// Record combination, direction vectors and the small chain tests shared by the
// desegmentation passes.
#include <cmath>
#include <set>
#include <vector>

#include "vectorize/core/vrtopo.h"
#include "vectorize/deseg/vrcombine.h"
#include "vectorize/deseg/vrtree.h"
#include "vectorize/vrdb_util.h"

namespace {

class CombineTest : public VrDbTest {
protected:
    void TearDown() override {
        Tree_destroy(tree_);
        VrDbTest::TearDown();
    }
    // A link between two junctions whose regression data hold its pixels along the
    // straight segment (or along the given points).
    VrRecord* Fitted(unsigned type, VrRecord* a, VrRecord* b) {
        VrRecord* l = Link(type, a, b);
        l->link.reg = V_Create_regres();
        const int n = 20;
        for (int i = 0; i <= n; ++i) {
            const int x = a->junc.cx + (b->junc.cx - a->junc.cx) * i / n;
            const int y = a->junc.cy + (b->junc.cy - a->junc.cy) * i / n;
            V_Regres_add_point(l->link.reg, static_cast<std::uint16_t>(x),
                               static_cast<std::uint16_t>(y));
        }
        l->link.pntlength = static_cast<std::uint16_t>(l->link.reg->n);
        return l;
    }
    void AddArcPoints(VrRecord* l, int cx, int cy, int r, double from, double to) {
        if (!l->link.reg) l->link.reg = V_Create_regres();
        for (int i = 0; i <= 30; ++i) {
            const double a = from + (to - from) * i / 30;
            V_Regres_add_point(l->link.reg,
                               static_cast<std::uint16_t>(std::lround(cx + r * std::cos(a))),
                               static_cast<std::uint16_t>(std::lround(cy + r * std::sin(a))));
        }
    }
    std::multiset<VrRecord*> Near(int x, int y) {
        std::multiset<VrRecord*> out;
        VrBucketList* list = Tree_query_box(tree_, x - 2, y - 2, x + 2, y + 2);
        while (VrRecord* r = Bucket_list_next(list)) out.insert(r);
        Bucket_list_free(list);
        return out;
    }
    void File(VrRecord* r) {
        const std::uint32_t a = Tree_point_code(tree_, r->link.x1, r->link.y1);
        const std::uint32_t b = Tree_point_code(tree_, r->link.x2, r->link.y2);
        Tree_insert(r, a, tree_);
        if (b != a) Tree_insert(r, b, tree_);
    }
    static std::vector<VrRecord*> Refs(VrRecord* j) {
        std::vector<VrRecord*> v;
        const int n = vrType(j) == VR_NODE ? 2 : j->junc.refCount;
        for (int i = 0; i < n; ++i) v.push_back(V_Get_topo_ref(j, static_cast<std::int16_t>(i)));
        return v;
    }
    VrTree* tree_ = nullptr;
};

TEST_F(CombineTest, LineCombinationTakesOverFarEndReferencesAndTreeFiling) {
    tree_ = Set_spatial_tree(Tree_create(0, 0, 1000, 1000, 32));
    VrRecord* j0 = Junction(VR_BLOB, 100, 100);
    VrRecord* j1 = Junction(VR_BLOB, 110, 100);  // same cell as j0: S is filed once
    VrRecord* j2 = Junction(VR_BLOB, 400, 103);
    VrRecord* S = Fitted(VR_LINK_ARCCAND, j0, j1);
    VrRecord* T = Fitted(VR_LINK, j2, j1);  // runs towards the shared junction
    File(S);
    File(T);
    const std::uint32_t sumN = S->link.reg->n + T->link.reg->n;
    EXPECT_EQ(Combine_recs(S, T, j1, VR_COMBINE_LINE, nullptr), 1);
    EXPECT_EQ(vrType(S), VR_LINK);
    EXPECT_EQ(S->link.end, j2);
    EXPECT_EQ(S->link.x2, 400);
    EXPECT_EQ(S->link.y2, 103);
    EXPECT_EQ(S->link.reg->n, sumN);
    EXPECT_GT(S->link.dx, 32000);  // refitted along the combined run
    EXPECT_EQ(Refs(j2), std::vector<VrRecord*>{S});
    EXPECT_EQ(Refs(j1), (std::vector<VrRecord*>{S, S}));
    EXPECT_EQ(T->type & 0x0FFFu, VR_FLAG_ABSORBED | VR_FLAG_LINE_ONCE | VR_MARK_OWNED);
    EXPECT_EQ(T->link.owners[0], S);
    // S is found at both of its ends, once each; T nowhere.
    EXPECT_EQ(Near(100, 100), std::multiset<VrRecord*>{S});
    EXPECT_EQ(Near(400, 103), std::multiset<VrRecord*>{S});
    EXPECT_EQ(Near(110, 100).count(T), 0u);
}

TEST_F(CombineTest, OwnersEndingAtTheJunctionAreDropped) {
    VrRecord* j0 = Junction(VR_BLOB, 0, 0);
    VrRecord* j1 = Junction(VR_BLOB, 50, 0);
    VrRecord* j2 = Junction(VR_BLOB, 100, 0);
    VrRecord* S = Fitted(VR_LINK, j0, j1);
    VrRecord* T = Fitted(VR_LINK, j1, j2);
    VrRecord* through = Link(VR_LINE, j0, j2, false);
    VrRecord* ending1 = Link(VR_LINE, j0, j1, false);
    VrRecord* ending2 = Link(VR_LINE, j1, j0, false);
    Own(S, ending1);
    Own(S, through);
    Own(S, ending2);
    Combine_recs(S, T, j1, VR_COMBINE_LINE, nullptr);
    EXPECT_EQ(S->link.owners[0], through);
    EXPECT_EQ(S->link.owners[1], nullptr);
    EXPECT_NE(S->type & VR_MARK_OWNED, 0);
    // Left without owners, the marks go.
    VrRecord* j3 = Junction(VR_BLOB, 150, 0);
    VrRecord* U = Fitted(VR_LINK, j2, j3);
    S->link.owners[0] = nullptr;
    Own(S, Link(VR_LINE, j0, j2, false));
    S->type |= 0x0800;
    Combine_recs(S, U, j2, VR_COMBINE_LINE, nullptr);
    EXPECT_EQ(S->type & VR_MARK_BITS, 0);
    EXPECT_EQ(S->link.end, j3);
}

TEST_F(CombineTest, ArcCombinationOrientsTheSurvivor) {
    // Two halves of an upper arc about (200, 200), radius 100.
    VrRecord* a = Junction(VR_BLOB, 300, 200);  // 0 degrees
    VrRecord* m = Junction(VR_BLOB, 200, 300);  // 90 degrees
    VrRecord* b = Junction(VR_BLOB, 100, 200);  // 180 degrees
    struct Case {
        bool sRunsDown;  // S from 90 to 0 degrees (with the decreasing angle)
        int f, wantF;
    } cases[] = {
        {true, 1, 1},   // already along the chain and the circle
        {false, 0, 1},  // against the chain: turned before the combination
        {false, 1, 0},  // said to run along but would run the wrong way round: turned after
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "case " << (&c - cases));
        VrRecord* S = c.sRunsDown ? Link(VR_LINK_ARC, m, a) : Link(VR_LINK_ARC, a, m);
        VrRecord* T = Link(VR_LINK_ARC, b, m);
        AddArcPoints(S, 200, 200, 100, 0.0, 1.5707963);
        AddArcPoints(T, 200, 200, 100, 1.5707963, 3.1415926);
        S->link.cx = 200, S->link.cy = 200, S->link.radius = 100;
        int f = c.f;
        Combine_recs(S, T, m, VR_COMBINE_ARC, &f);
        EXPECT_NEAR(S->link.radius, 100, 1);
        EXPECT_NEAR(S->link.cy, 200, 1);
        // The combined arc runs with decreasing angle: from 180 to 0 degrees.
        EXPECT_EQ(S->link.start, b);
        EXPECT_EQ(S->link.end, a);
        EXPECT_EQ(S->link.x1, 100);
        EXPECT_EQ(f, c.wantF);
        EXPECT_EQ(T->type & 0x1F, VR_FLAG_ABSORBED | VR_FLAG_ARC_ONCE);
    }
}

TEST_F(CombineTest, UnknownKindIsAnInternalError) {
    VrRecord* j0 = Junction(VR_BLOB, 0, 0);
    VrRecord* j1 = Junction(VR_BLOB, 50, 0);
    VrRecord* j2 = Junction(VR_BLOB, 90, 0);
    VrRecord* S = Fitted(VR_LINK, j0, j1);
    VrRecord* T = Fitted(VR_LINK, j1, j2);
    EXPECT_THROW(Combine_recs(S, T, j1, 2, nullptr), VrAbort);
    EXPECT_NE(LogText().find("Combine_recs()"), std::string::npos);
}

TEST_F(CombineTest, PurgeRedirectsToTheFinalSurvivorAndDeletesAbsorbed) {
    VrRecord* j0 = Junction(VR_BLOB, 0, 0);
    VrRecord* j1 = Junction(VR_BLOB, 50, 0);
    VrRecord* j2 = Junction(VR_BLOB, 100, 0);
    VrRecord* j3 = Junction(VR_BLOB, 150, 0);
    VrRecord* A = Fitted(VR_LINK, j0, j1);
    VrRecord* B = Fitted(VR_LINK, j1, j2);
    VrRecord* C = Fitted(VR_LINK, j2, j3);
    VrRecord* witness = Junction(VR_BLOB, 500, 500);  // a blob that still names B
    V_Add_topo_ref(witness, B);
    V_Add_topo_ref(witness, C);
    Combine_recs(B, C, j2, VR_COMBINE_LINE, nullptr);  // C into B
    Combine_recs(A, B, j1, VR_COMBINE_LINE, nullptr);  // B into A
    EXPECT_EQ(C->link.owners[0], B);
    Purge_combined_records(VR_MASK_STRAIGHT_LINKS);
    EXPECT_EQ(Refs(witness), (std::vector<VrRecord*>{A, A}));
    EXPECT_EQ(Count(VR_LINK), 1);
    EXPECT_EQ(obj_->obj.heads[VR_LINK], A);
    EXPECT_EQ(A->link.end, j3);
    EXPECT_EQ(Refs(j3), std::vector<VrRecord*>{A});
}

TEST_F(CombineTest, PurgeRedirectsNodeReferencesToo) {
    // C is absorbed into B at the node n2, then B into A: n2 still names B, which the
    // purge deletes. A node left naming it would point at freed memory.
    VrRecord* j0 = Junction(VR_BLOB, 0, 0);
    VrRecord* n1 = Junction(VR_NODE, 50, 0);
    VrRecord* n2 = Junction(VR_NODE, 100, 0);
    VrRecord* j3 = Junction(VR_BLOB, 150, 0);
    VrRecord* A = Fitted(VR_LINK, j0, n1);
    VrRecord* B = Fitted(VR_LINK, n1, n2);
    VrRecord* C = Fitted(VR_LINK, n2, j3);
    Combine_recs(B, C, n2, VR_COMBINE_LINE, nullptr);
    Combine_recs(A, B, n1, VR_COMBINE_LINE, nullptr);
    ASSERT_EQ(Refs(n2), (std::vector<VrRecord*>{B, B}));
    Purge_combined_records(VR_MASK_STRAIGHT_LINKS);
    EXPECT_EQ(Count(VR_LINK), 1);
    EXPECT_EQ(Refs(n1), (std::vector<VrRecord*>{A, A}));
    EXPECT_EQ(Refs(n2), (std::vector<VrRecord*>{A, A}));
}

TEST_F(CombineTest, AbsorbedRecordsOfTypesNotPurgedWaitForALaterPurge) {
    // T (an arc candidate) is absorbed, but the first purge takes link lines only; the
    // second, with no combination in between, must still delete T.
    VrRecord* j0 = Junction(VR_BLOB, 0, 0);
    VrRecord* j1 = Junction(VR_BLOB, 50, 0);
    VrRecord* j2 = Junction(VR_BLOB, 100, 0);
    VrRecord* S = Fitted(VR_LINK, j0, j1);
    VrRecord* T = Fitted(VR_LINK_ARCCAND, j1, j2);
    Combine_recs(S, T, j1, VR_COMBINE_LINE, nullptr);
    Purge_combined_records(VR_MASK_STRAIGHT_LINKS);
    EXPECT_EQ(Count(VR_LINK_ARCCAND), 1);
    Purge_combined_records(vrTypeMask(VR_LINK_ARCCAND));
    EXPECT_EQ(Count(VR_LINK_ARCCAND), 0);
    EXPECT_EQ(Count(VR_LINK), 1);
    EXPECT_EQ(Refs(j2), std::vector<VrRecord*>{S});
}

TEST_F(CombineTest, MembersMeetAndNearEndTouch) {
    VrRecord* j0 = Junction(VR_BLOB, 0, 0);
    VrRecord* j1 = Junction(VR_BLOB, 50, 0);
    VrRecord* j2 = Junction(VR_BLOB, 100, 0);
    VrRecord* A = Link(VR_LINK, j0, j1);
    VrRecord* B = Link(VR_LINK, j1, j2);
    VrRecord* loop = Link(VR_LINK, j1, j1);
    VrRecord* J = nullptr;
    EXPECT_EQ(Members_meet(A, 1, B, 1, &J), 1);
    EXPECT_EQ(J, j1);
    EXPECT_EQ(Members_meet(A, 1, B, 0, &J), 0);
    EXPECT_EQ(Members_meet(A, 0, B, 1, &J), 0);
    EXPECT_EQ(J, j0);
    struct Case {
        int distance;
        VrRecord* j;
        VrRecord* r;
        VrIPoint n;
        int want;
    } cases[] = {
        {5, j0, B, {100, 0}, 1},  // spatial: always
        {0, j1, B, {50, 0}, 1},   // near end is the start, start junction j1
        {0, j2, B, {50, 0}, 0},   // near end is the start but j2 is at the far end
        {0, j2, B, {100, 0}, 1},  // near end is the end
        {0, j1, B, {100, 0}, 0}, {0, j1, loop, {7, 7}, 1},  // both ends at the junction
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "case " << (&c - cases));
        EXPECT_EQ(Touches_at_near_end(c.distance, c.j, c.r, c.n), c.want);
    }
}

TEST_F(CombineTest, WidthsReversalAndMarks) {
    VrRecord* j = Junction(VR_BLOB, 0, 0);
    VrRecord* m[3];
    const int widths[3] = {10, 20, 40}, weights[3] = {3, 1, 0};
    for (int i = 0; i < 3; ++i) {
        m[i] = Link(VR_LINK, j, j, false);
        m[i]->link.width = static_cast<std::uint16_t>(widths[i]);
        m[i]->link.pntlength = static_cast<std::uint16_t>(weights[i]);
    }
    EXPECT_EQ(Weighted_mean_width(m, 3), (30 + 20) / 4);
    m[0]->link.pntlength = m[1]->link.pntlength = 0;
    EXPECT_EQ(Weighted_mean_width(m, 3), 70 / 3);  // no weight at all: plain mean
    EXPECT_EQ(Weighted_mean_width(m, 0), 0);

    VrRecord* list[5] = {m[0], m[1], m[2], nullptr, nullptr};
    int flags[5] = {1, 0, 0, 1, 1};
    Reverse_first_members(list, flags, 3);
    EXPECT_EQ(list[0], m[2]);
    EXPECT_EQ(list[2], m[0]);
    EXPECT_EQ(flags[0], 0);
    EXPECT_EQ(flags[2], 1);
    EXPECT_EQ(list[3], nullptr);

    struct Case {
        std::uint16_t before;
        bool arc;
        std::uint16_t after;
    } cases[] = {
        {0, false, 0x401}, {0x1, false, 0x3}, {0x20, false, 0x22},
        {0, true, 0x404},  {0x4, true, 0xC},  {0x1, true, 0x9},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "case " << (&c - cases));
        VrRecord* r = m[0];
        r->type = static_cast<std::uint16_t>((VR_LINK << VR_TYPE_SHIFT) | c.before);
        c.arc ? Mark_arc_member(r) : Mark_line_member(r);
        EXPECT_EQ(r->type & 0x0FFF, c.after) << c.before << c.arc;
    }
}

TEST_F(CombineTest, DirectionVectorsOfLinesCurvesAndPolylines) {
    VrRecord* a = Junction(VR_BLOB, 10, 20);
    VrRecord* b = Junction(VR_BLOB, 110, 20);
    VrRecord* line = Link(VR_LINE, a, b, false);
    VrIPoint e, d;
    Set_direction_vector(1, line, &e, &d);
    EXPECT_TRUE(e.x == 10 && d.x == 110);
    Set_direction_vector(0, line, &e, &d);
    EXPECT_TRUE(e.x == 110 && d.x == 10);

    // A curve of width 10 (2 pixels): the second point counts when its squared
    // distance over 4 is at least 6.
    VrRecord* curve = V_Create_record(VR_CURVE);
    V_Link_record(curve);
    auto* block = static_cast<VrPointBlock*>(vrDbCalloc(1, sizeof(VrPointBlock)));
    block->back = curve;
    curve->curve.points = block;
    curve->curve.pointCount = 4;
    curve->curve.width = 10;
    curve->curve.x1 = 0, curve->curve.y1 = 0, curve->curve.x2 = 30, curve->curve.y2 = 0;
    const std::uint32_t pts[4] = {0, 4, 9, 30};  // x only, y 0
    for (int i = 0; i < 4; ++i) V_Set_lnpoints_pnt(curve, static_cast<std::int16_t>(i), 1, pts[i]);
    Set_direction_vector(1, curve, &e, &d);
    EXPECT_EQ(d.x, 9);  // 16 / 4 = 4: too near, the third point
    Set_short_direction_vector(1, curve, &e, &d);
    EXPECT_EQ(d.x, 4);  // no distance test
    V_Set_lnpoints_pnt(curve, 1, 1, 5);
    Set_direction_vector(1, curve, &e, &d);
    EXPECT_EQ(d.x, 5);  // 25 / 4 = 6
    Set_direction_vector(0, curve, &e, &d);
    EXPECT_TRUE(e.x == 30 && d.x == 9);

    // A polyline of two members; the last member runs against the polyline.
    VrRecord* c = Junction(VR_BLOB, 210, 20);
    VrRecord* m0 = Link(VR_LINK, a, b, false);
    VrRecord* m1 = Link(VR_LINK, c, b, false);
    VrRecord* poly = V_Create_record(VR_POLYLINE);
    V_Link_record(poly);
    VrListLink* l0 = V_Create_listlink();
    VrListLink* l1 = V_Create_listlink();
    l0->member = m0, l0->flags = 1, l0->next = l1, l0->prev = l1;
    l1->member = m1, l1->flags = 0, l1->next = l0, l1->prev = l0;
    m0->link.memberLink = l0;
    m1->link.memberLink = l1;
    poly->poly.members = l0;
    poly->poly.memberCount = 2;
    Set_direction_vector(1, poly, &e, &d);
    EXPECT_TRUE(e.x == 10 && d.x == 110);
    Set_direction_vector(0, poly, &e, &d);
    EXPECT_TRUE(e.x == 210 && d.x == 110);
    Set_short_direction_vector(0, poly, &e, &d);
    EXPECT_TRUE(e.x == 210 && d.x == 110);

    // Types the operations do not handle.
    VrRecord* arc = Link(VR_LINK_ARC, a, b, false);
    EXPECT_THROW(Set_direction_vector(1, arc, &e, &d), VrAbort);
    VrRecord* cand = Link(VR_LINK_ARCCAND, a, b, false);
    Set_direction_vector(1, cand, &e, &d);
    EXPECT_THROW(Set_short_direction_vector(1, cand, &e, &d), VrAbort);
    EXPECT_NE(LogText().find("Set_short_direction_vector()"), std::string::npos);
    V_Free_block(l0);
    V_Free_block(l1);
}

TEST_F(CombineTest, AnglesBetweenEnds) {
    VrRecord* a = Junction(VR_BLOB, 0, 0);
    VrRecord* j = Junction(VR_BLOB, 100, 0);
    VrRecord* b = Junction(VR_BLOB, 200, 0);
    VrRecord* hairpinEnd = Junction(VR_BLOB, 0, 2);
    VrRecord* A = Link(VR_LINK, a, j, false);
    VrRecord* B = Link(VR_LINK, j, b, false);
    VrRecord* H = Link(VR_LINK, hairpinEnd, j, false);
    // Angle codes come from a single-precision angle, so a half turn is met within a
    // few dozen units.
    EXPECT_NEAR(Angle_between_ends(A, 0, B, 1), VR_HALF_TURN, 64);
    EXPECT_NEAR(Angle_between_short_ends(A, 0, B, 1), VR_HALF_TURN, 64);
    EXPECT_LT(Angle_between_ends(A, 0, H, 0), 20000000);
    EXPECT_NEAR(Angle_at_point({0, 0}, {100, 0}, {200, 0}), VR_HALF_TURN, 64);
    EXPECT_NEAR(Angle_at_point({100, 100}, {100, 0}, {200, 0}), VR_HALF_TURN / 2, 100);
}

TEST_F(CombineTest, PointTests) {
    EXPECT_EQ(Cosine_at_point({10, 0}, {0, 0}, {0, 10}), 0);
    EXPECT_EQ(Cosine_at_point({10, 0}, {0, 0}, {-10, 0}), -32767);
    EXPECT_EQ(Cosine_at_point({10, 10}, {0, 0}, {10, 0}), 23169);  // cos 45, truncated
    EXPECT_EQ(Cosine_at_point({0, 0}, {0, 0}, {10, 0}), 0);

    VrIPoint f;
    Foot_on_line_through({5, 7}, {0, 0}, {10, 0}, &f);
    EXPECT_TRUE(f.x == 5 && f.y == 0);
    Foot_on_line_through({0, 10}, {0, 0}, {10, 10}, &f);
    EXPECT_TRUE(f.x == 5 && f.y == 5);
    Foot_on_line_through({3, 4}, {2, 2}, {2, 2}, &f);
    EXPECT_TRUE(f.x == 3 && f.y == 4);

    struct Case {
        VrIPoint x, e, d;
        int notBeyond;
    } beyond[] = {
        {{5, 0}, {10, 0}, {20, 0}, 0},   // X past E on the far side from D
        {{15, 0}, {10, 0}, {20, 0}, 1},  // between E and D
        {{25, 0}, {10, 0}, {20, 0}, 1},  // past D
    };
    for (const Case& c : beyond) {
        SCOPED_TRACE(testing::Message() << "x " << c.x.x);
        EXPECT_EQ(Point_not_beyond_end(c.x, c.e, c.d), c.notBeyond);
    }
    EXPECT_EQ(Within_span({5, 0}, {0, 0}, {10, 0}), 1);
    EXPECT_EQ(Within_span({15, 0}, {0, 0}, {10, 0}), 0);
    EXPECT_EQ(Within_span({0, 0}, {0, 0}, {10, 0}), 1);
    EXPECT_EQ(Points_far_enough({0, 0}, {5, 0}, 2), 1);
    EXPECT_EQ(Points_far_enough({0, 0}, {4, 0}, 2), 0);
    EXPECT_EQ(Points_far_enough({0, 0}, {3, 0}, 0), 1);  // a width below one pixel counts as one
}

}  // namespace
