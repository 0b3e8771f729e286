/*
 * Exercises the topology operations on small record graphs: merging junctions, joining and
 * collapsing links, orienting records, and walking owners, polyline members and curve points. Each
 * test builds junctions and links through the VrDbTest helpers, calls one operation or a few
 * lookups, and then checks the graph from both sides: the references a junction lists and the
 * start and end a link names. Merges delete records, so afterwards the tests look only at the
 * survivors and at record counts. The two small helpers below turn fill chains into plain code
 * lists and back.
 */
#include "vectorize/core/vrtopo.h"
#include "vectorize/vrdb_util.h"

namespace {

using Topology = VrDbTest;

// Appends through a pointer to the last next field, so the chain keeps the order of the list. The
// zeroed allocation ends the chain, and an empty list gives null, which the merging cases use for
// a junction without fills.
VrFillItem* Fill(std::initializer_list<std::uint16_t> codes) {
    VrFillItem* head = nullptr;
    VrFillItem** tail = &head;
    for (std::uint16_t c : codes) {
        auto* f = static_cast<VrFillItem*>(vrDbCalloc(1, sizeof(VrFillItem)));
        f->code = c;
        *tail = f;
        tail = &f->next;
    }
    return head;
}

std::vector<std::uint16_t> Codes(const VrFillItem* f) {
    std::vector<std::uint16_t> out;
    for (; f; f = f->next) out.push_back(f->code);
    return out;
}

TEST_F(Topology, MergingBlobsJoinsReferencesCentresWeightsAndFills) {
    VrRecord* a = Junction(VR_BLOB, 10, 11, 10);
    VrRecord* b = Junction(VR_NODE, 13, 14, 25);
    VrRecord* far = Junction(VR_BLOB, 50, 50);
    // 30000 + 5000 = 35000 is more than the 32767 the merged weight may reach, so this pair tests
    // the cap.
    a->junc.pntlength = 30000;
    b->junc.pntlength = 5000;
    a->junc.mergeCount = 1;
    b->junc.mergeCount = 2;
    std::vector<VrRecord*> links;
    // Ten links take references 0 to 9 of a, so the two taken over from b must land at 10 and 11
    // and need the continuation block checked below.
    for (int i = 0; i < 10; ++i) links.push_back(Link(VR_LINK, a, far));
    VrRecord* fromB = Link(VR_LINK, b, far);
    VrRecord* intoB = Link(VR_LINK, far, b);
    // This line is not among the 12 references counted below (10 + 2). Its start can follow the
    // merge only by way of fromB, the link it owns.
    VrRecord* line = Link(VR_LINE, b, far, false);
    Own(fromB, line);
    a->junc.fill = Fill({512, 1024});
    V_Merge_blobs(a, b);  // b, a node, becomes a blob first and is deleted

    EXPECT_EQ(a->junc.refCount, 12);
    ASSERT_NE(a->junc.cont, nullptr);
    EXPECT_EQ(V_Get_topo_ref(a, 10), fromB);
    EXPECT_EQ(V_Get_topo_ref(a, 11), intoB);
    EXPECT_EQ(fromB->link.start, a);
    EXPECT_EQ(intoB->link.end, a);
    EXPECT_EQ(line->link.start, a);
    // The centre is the plain mean, rounded down: (10 + 13) / 2 = 11 and (11 + 14) / 2 = 12.
    // Weighting by pntlength would give 10 for x. The width is the larger of 10 and 25.
    EXPECT_EQ(a->junc.cx, 11);
    EXPECT_EQ(a->junc.cy, 12);
    EXPECT_EQ(a->junc.width, 25);
    EXPECT_EQ(a->junc.pntlength, 32767);
    EXPECT_EQ(a->junc.mergeCount, 1);  // a node turned blob starts from 0
    EXPECT_EQ(Count(VR_NODE), 0);
    EXPECT_EQ(Count(VR_BLOB), 2);
}

TEST_F(Topology, MergedFillChainsEndInTheLowFamily) {
    struct Case {
        std::initializer_list<std::uint16_t> a, b;
        std::vector<std::uint16_t> merged;
    };
    // When one chain has the high codes 1024 and 1280 and the other the low codes 512 and 768, the
    // high ones come out 512 lower: 1280 becomes 768 and 1024 becomes 512. Two high chains are
    // joined unchanged, and an empty chain takes over the other as it is, even if that one is
    // mixed.
    const Case cases[] = {
        {{512, 512}, {1280, 1024}, {512, 512, 768, 512}},
        {{1280}, {768}, {768, 768}},
        {{1024}, {1280}, {1024, 1280}},
        {{}, {768, 1024}, {768, 1024}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "case " << (&c - cases));
        VrRecord* a = Junction(VR_BLOB, 0, 0);
        VrRecord* b = Junction(VR_BLOB, 4, 4);
        a->junc.fill = Fill(c.a);
        b->junc.fill = Fill(c.b);
        V_Merge_blobs(a, b);
        EXPECT_EQ(Codes(a->junc.fill), c.merged);
        // The merge has already deleted b, so deleting a clears both junctions before the next
        // case.
        V_Delete_record(a);
    }
}

TEST_F(Topology, JoiningLinkEndsCapsTheWeightAndDropsTheLink) {
    VrRecord* s = Junction(VR_BLOB, 0, 0);
    VrRecord* e = Junction(VR_BLOB, 6, 0);
    VrRecord* other = Junction(VR_BLOB, 20, 0);
    VrRecord* k = Link(VR_LINK, s, e);
    VrRecord* rest = Link(VR_LINK, e, other);
    s->junc.pntlength = 32000;
    k->link.pntlength = 100;
    V_Join_link_ends(k);
    EXPECT_EQ(s->junc.pntlength, 32767);
    // Both junctions referred to k and both references must go. What remains is rest, taken over
    // from e and now at index 0.
    EXPECT_EQ(s->junc.refCount, 1);
    EXPECT_EQ(V_Get_topo_ref(s, 0), rest);
    EXPECT_EQ(rest->link.start, s);
    EXPECT_EQ(Count(VR_LINK), 1);
    EXPECT_EQ(Count(VR_BLOB), 2);
}

TEST_F(Topology, CollapsingMovesOwnersOffTheLinkOrDropsCoincidentOnes) {
    // a --k-- b --m-- c; line L runs a..c over k and m, line C coincides with k.
    VrRecord* a = Junction(VR_BLOB, 0, 0);
    VrRecord* b = Junction(VR_BLOB, 2, 0);
    VrRecord* c = Junction(VR_BLOB, 20, 0);
    VrRecord* k = Link(VR_LINK, a, b);
    VrRecord* m = Link(VR_LINK, b, c);
    // L also owns m and can live on without k, whereas C has nothing but k and must go with it.
    VrRecord* L = Link(VR_LINE, a, c, false);
    VrRecord* C = Link(VR_LINE, a, b, false);
    Own(k, L);
    Own(m, L);
    Own(k, C);
    V_Collapse_link(k);
    // L's start moved to b's end of m; b was merged into a, which m now starts at.
    EXPECT_EQ(L->link.start, a);
    // The end point keeps b's old x of 2, while the centre of the merged junction moves to (0 + 2)
    // / 2 = 1. A record's end coordinates therefore need not equal its junction's centre.
    EXPECT_EQ(L->link.x1, 2);
    EXPECT_EQ(m->link.start, a);
    EXPECT_EQ(Count(VR_LINE), 1);  // C is gone
    EXPECT_EQ(obj_->obj.heads[VR_LINE], L);
    EXPECT_EQ(Count(VR_LINK), 1);
    EXPECT_EQ(a->junc.refCount, 1);
    EXPECT_EQ(a->junc.cx, 1);
}

TEST_F(Topology, OrientSwapsByTheSideOfTheReferencePoint) {
    struct Case {
        unsigned type;
        int px, py;  // reference point
        int cy;      // arc centre y
        bool swapped;
    };
    // Chord from (0, 0) to (10, 0); a point with y < 0 lies on the positive side.
    const Case cases[] = {
        {VR_LINK, 5, -3, 0, false},
        {VR_LINK, 5, 3, 0, true},
        {VR_LINK_ARC, 5, -3, -8, false},
        {VR_LINK_ARC, 5, -3, 8, true},
    };
    // The arc cases share the reference point (5, -3) and differ only in the centre: at y = -8, on
    // the same side of the chord, the order stays; at y = 8 it is swapped. For arcs the reference
    // point alone does not decide.
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "case " << (&c - cases));
        VrRecord* s = Junction(VR_BLOB, 0, 0);
        VrRecord* e = Junction(VR_BLOB, 10, 0);
        VrRecord* r = Link(c.type, s, e);
        r->link.cx = 5;
        r->link.cy = c.cy;
        V_Orient_record(r, c.px, c.py, 0, 0, 10, 0);
        // Junction pointer and end coordinates must be swapped together, or start would name one
        // end and x1 the other.
        EXPECT_EQ(r->link.start, c.swapped ? e : s);
        EXPECT_EQ(r->link.x1, c.swapped ? 10 : 0);
    }
}

TEST_F(Topology, MembersAndFlagsFromEitherEnd) {
    VrRecord* poly = V_Create_record(VR_POLYLINE);
    V_Link_record(poly);
    VrRecord* a = Junction(VR_BLOB, 0, 0);
    VrRecord* members[3];
    VrListLink* links[3];
    for (int i = 0; i < 3; ++i) {
        members[i] = Link(VR_LINK, a, a, false);
        links[i] = V_Create_listlink();
        links[i]->member = members[i];
        // Only the last member is flagged, so reading flag 0 from the front and from the back
        // gives different answers.
        links[i]->flags = i == 2 ? 1 : 0;
        members[i]->link.memberLink = links[i];
        members[i]->link.polyOwner = poly;
    }
    for (int i = 0; i < 3; ++i) {
        // The links form a ring: link 0 has link 1 as next and link 2 as prev, which lets a walk
        // from the back begin at the head's prev.
        links[i]->next = links[(i + 1) % 3];
        links[i]->prev = links[(i + 2) % 3];
    }
    poly->poly.members = links[0];
    poly->poly.memberCount = 3;
    EXPECT_EQ(V_Nth_member(poly, 1), members[1]);
    EXPECT_EQ(V_Nth_member_back(poly, 0), members[2]);
    // Counting from the back, index 2 of 3 members is 3 - 1 - 2 = 0, the first one.
    EXPECT_EQ(V_Nth_element_back(poly, 2), members[0]);
    EXPECT_EQ(V_Member_flag_back(poly, 0), 1);
    EXPECT_EQ(V_Member_flag(poly, 0), 0);
    for (VrListLink* l : links) V_Free_block(l);
}

TEST_F(Topology, OwnerTwiceAndSharedJunctions) {
    VrRecord* a = Junction(VR_BLOB, 0, 0);
    VrRecord* j = Junction(VR_BLOB, 5, 0);
    VrRecord* b = Junction(VR_BLOB, 9, 0);
    VrRecord* k1 = Link(VR_LINK, a, j);
    VrRecord* k2 = Link(VR_LINK, j, b);
    VrRecord* through = Link(VR_LINE, a, b, false);
    VrRecord* ending = Link(VR_LINE, a, j, false);
    Own(k1, through);
    Own(k2, through);
    // This line owns the same two links as the other, so only its end at j can account for the
    // different answer.
    Own(k1, ending);
    Own(k2, ending);
    EXPECT_EQ(V_Owner_twice_at_junction(through, j), 1);
    EXPECT_EQ(V_Owner_twice_at_junction(ending, j), 0);  // it ends there
    EXPECT_EQ(V_Records_share_junction(k1, k2), 1);
    EXPECT_EQ(V_Records_share_junction(k1, Link(VR_LINK, b, b, false)), 0);
}

TEST_F(Topology, CurvePointsFromEitherEndAcrossBlocks) {
    VrRecord* curve = V_Create_record(VR_CURVE);
    V_Link_record(curve);
    auto* b1 = static_cast<VrPointBlock*>(vrDbCalloc(1, sizeof(VrPointBlock)));
    auto* b2 = static_cast<VrPointBlock*>(vrDbCalloc(1, sizeof(VrPointBlock)));
    b1->next = b2;
    // The back pointer of the first block names the curve itself; that of a later block names the
    // block before it.
    b1->back = curve;
    b2->back = b1;
    curve->curve.points = b1;
    // Access from the far end depends on this count: index 0 from the back is point 20 - 1 - 0 =
    // 19.
    curve->curve.pointCount = 20;
    for (int i = 0; i < 20; ++i)
        V_Set_lnpoints_pnt(curve, std::int16_t(i), 1, std::uint32_t(i) << 16 | std::uint32_t(i));
    EXPECT_EQ(V_Get_lnpoints_pnt(curve, 19, 1), (19u << 16) | 19u);
    // Point 19 sits at index 1 of the second block, so the first block holds 18 points.
    EXPECT_EQ(b2->points[1], (19u << 16) | 19u);
    EXPECT_EQ(V_Get_lnpoints_pnt(curve, 0, 0), (19u << 16) | 19u);
    EXPECT_EQ(V_Get_lnpoints_pnt(curve, 19, 0), 0u);
    EXPECT_THROW(V_Set_lnpoints_pnt(curve, -1, 1, 0), VrAbort);
    // Two blocks of 18 give 36 slots, so index 40 has no slot at all, beyond merely exceeding the
    // count of 20.
    EXPECT_THROW(V_Set_lnpoints_pnt(curve, 40, 1, 0), VrAbort);  // past the last block
}

}  // namespace
