/*
 * Builds small topologies by hand and checks what cleanup leaves of them. A test creates junctions
 * and links, adds the line records that own some of those links, runs a cleanup routine, then
 * reads back reference lists, type words and the record chains that start in the object's heads.
 * Where lines own links, the lines take their place: the owned links go, junctions refer to the
 * lines instead, and the lines are retyped as links.
 */
#include "vectorize/cleanup/vrclean.h"
#include "vectorize/vrdb_util.h"

namespace {

using Cleanup = VrDbTest;

TEST_F(Cleanup, JunctionsReferenceTheOwningLinesAndInteriorOnesGo) {
    // Blob J with three links owned by L1, L1, L2; blob K inside the straight line L3.
    VrRecord* J = Junction(VR_BLOB, 10, 10);
    VrRecord* a = Junction(VR_BLOB, 0, 10);
    VrRecord* b = Junction(VR_BLOB, 20, 10);
    VrRecord* c = Junction(VR_BLOB, 10, 20);
    // The false keeps the line out of the junctions' reference lists; at first only links are
    // referenced there, and cleanup has to put the lines in.
    VrRecord* L1 = Link(VR_LINE, a, b, false);
    VrRecord* L2 = Link(VR_LINE_ARC, J, c, false);
    VrRecord* k1 = Link(VR_LINK, a, J);
    VrRecord* k2 = Link(VR_LINK, J, b);
    VrRecord* k3 = Link(VR_LINK_ARC, J, c);
    Own(k1, L1);
    Own(k2, L1);
    Own(k3, L2);
    VrRecord* K = Junction(VR_BLOB, 40, 40);
    VrRecord* e = Junction(VR_BLOB, 30, 40);
    VrRecord* f = Junction(VR_BLOB, 50, 40);
    VrRecord* L3 = Link(VR_LINE, e, f, false);
    Own(Link(VR_LINK, e, K), L3);
    Own(Link(VR_LINK, K, f), L3);
    J->type |= 0x0083;  // pass flags and a form bit
    J->work = 9;

    V_Cleanup_topology();

    // One entry per former link, not per line: k1 and k2 both turn into L1, which passes through
    // J, and k3 turns into L2.
    EXPECT_EQ(Refs(J), (std::vector<VrRecord*>{L1, L1, L2}));
    EXPECT_EQ(J->type, VR_BLOB << VR_TYPE_SHIFT);
    EXPECT_EQ(J->work, 0);
    // Seven blobs were made; J, a, b, c, e and f stay.
    EXPECT_EQ(Count(VR_BLOB), 6);  // K is gone
    for (VrRecord* r = obj_->obj.heads[VR_BLOB]; r; r = r->next) EXPECT_NE(r, K);
    // The owned links are deleted, the lines are links now.
    EXPECT_EQ(Count(VR_LINE), 0);
    EXPECT_EQ(Count(VR_LINE_ARC), 0);
    // L1 and L3; the arc line L2 is counted under VR_LINK_ARC.
    EXPECT_EQ(Count(VR_LINK), 2);
    EXPECT_EQ(Count(VR_LINK_ARC), 1);
    EXPECT_EQ(vrType(L1), VR_LINK);
    EXPECT_EQ(vrType(L2), VR_LINK_ARC);
    EXPECT_EQ(obj_->obj.heads[VR_LINK_ARC], L2);
}

// The ten unowned links keep slots 0 to 9 and k sits in slot 10. Its first owner takes over that
// slot, while the second has to be appended as slot 11, so the count grows from 11 to 12.
TEST_F(Cleanup, SecondOwnerAtAFullBlobOpensAContinuationBlock) {
    VrRecord* J = Junction(VR_BLOB, 10, 10);
    VrRecord* far = Junction(VR_BLOB, 90, 90);
    for (int i = 0; i < 10; ++i) Link(VR_LINK, J, far);
    VrRecord* k = Link(VR_LINK, J, far);
    VrRecord* L1 = Link(VR_LINE, J, far, false);
    VrRecord* L2 = Link(VR_LINE, J, far, false);
    Own(k, L1);
    Own(k, L2);
    ASSERT_EQ(J->junc.refCount, 11);
    V_Cleanup_topology();
    EXPECT_EQ(J->junc.refCount, 12);
    ASSERT_NE(J->junc.cont, nullptr);
    EXPECT_EQ(J->junc.cont->next, nullptr);
    EXPECT_EQ(V_Get_topo_ref(J, 10), L1);
    EXPECT_EQ(V_Get_topo_ref(J, 11), L2);
}

// Node n joins k1 and k2, both owned by the circle. It stays a node if the circle starts there and
// vanishes if the circle merely passes through. A second owner on k1 gives it three references,
// and it becomes a blob.
TEST_F(Cleanup, NodesOfCirclesStayAtTheCircleEndsAndSecondOwnersMakeBlobs) {
    struct Case {
        const char* what;
        bool atCircleStart;
        bool secondOwner;
    };
    const Case cases[] = {{"circle start", true, false},
                          {"inside the circle", false, false},
                          {"link with two owners", false, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        VrRecord* p = Junction(VR_BLOB, 0, 0);
        VrRecord* q = Junction(VR_BLOB, 20, 0);
        VrRecord* n = Junction(VR_NODE, 10, 5);
        VrRecord* circle = Link(VR_LINE_CIRCLE, c.atCircleStart ? n : p, q, false);
        VrRecord* k1 = Link(VR_LINK_CIRCLE, p, n);
        VrRecord* k2 = Link(VR_LINK_CIRCLE, n, q);
        Own(k1, circle);
        Own(k2, circle);
        VrRecord* other = nullptr;
        if (c.secondOwner) {
            other = Link(VR_LINE_CIRCLE, p, q, false);
            Own(k1, other);
        }
        V_Cleanup_topology();
        bool nodeLeft = false, blobLeft = false;
        for (VrRecord* r = obj_->obj.heads[VR_NODE]; r; r = r->next) nodeLeft |= r == n;
        for (VrRecord* r = obj_->obj.heads[VR_BLOB]; r; r = r->next) blobLeft |= r == n;
        EXPECT_EQ(nodeLeft, c.atCircleStart);
        EXPECT_EQ(blobLeft, c.secondOwner);
        if (c.secondOwner) {
            // First owners replace k1 and k2 in place; k1's second owner is appended behind them.
            EXPECT_EQ(Refs(n), (std::vector<VrRecord*>{circle, circle, other}));
        }
        // Empties the object so that the next case counts only its own records. The successor is
        // read before its record is freed, and the head is cleared so it does not point at freed
        // memory.
        for (VrRecord*& head : obj_->obj.heads) {
            for (VrRecord* r = head; r;) {
                VrRecord* next = r->next;
                V_Free_record(r);
                r = next;
            }
            head = nullptr;
        }
    }
}

// The owned mark alone does not get a link deleted: member belongs to a polyline, not to a line,
// so it survives with the mark while its low flag bits are cleared.
TEST_F(Cleanup, PolylineMembersKeepTheirMarkAndOthersLoseTheirFlags) {
    VrRecord* a = Junction(VR_BLOB, 0, 0);
    VrRecord* b = Junction(VR_BLOB, 9, 0);
    VrRecord* member = Link(VR_LINK, a, b);
    VrRecord* plain = Link(VR_LINK, a, b);
    VrRecord* poly = V_Create_record(VR_POLYLINE);
    V_Link_record(poly);
    member->link.polyOwner = poly;
    member->type |= VR_MARK_OWNED | 0x0081;
    plain->type |= 0x0003;
    V_Cleanup_topology();
    EXPECT_EQ(member->type, (VR_LINK << VR_TYPE_SHIFT) | VR_MARK_OWNED);
    EXPECT_EQ(plain->type, VR_LINK << VR_TYPE_SHIFT);
    EXPECT_EQ(Count(VR_LINK), 2);
}

// The type word is rebuilt from the new type alone, so here even the owned mark goes.
TEST_F(Cleanup, ResetAndRetypePutsFormerLinesFirst) {
    VrRecord* a = Junction(VR_BLOB, 0, 0);
    VrRecord* b = Junction(VR_BLOB, 9, 0);
    VrRecord* link = Link(VR_LINK, a, b);
    VrRecord* line = Link(VR_LINE, a, b, false);
    line->type |= VR_MARK_OWNED | 0x0201;
    line->work = 4;
    V_Reset_and_retype(VR_LINE, VR_LINK);
    EXPECT_EQ(obj_->obj.heads[VR_LINK], line);
    EXPECT_EQ(line->next, link);
    EXPECT_EQ(line->type, VR_LINK << VR_TYPE_SHIFT);
    EXPECT_EQ(line->work, 0);
    EXPECT_EQ(obj_->obj.heads[VR_LINE], nullptr);
}

TEST_F(Cleanup, DatabaseCleanupRunsOnlyWhenLinesExist) {
    VrRecord* a = Junction(VR_BLOB, 0, 0);
    VrRecord* b = Junction(VR_BLOB, 9, 0);
    VrRecord* owned = Link(VR_LINK, a, b);
    owned->type |= VR_MARK_OWNED;  // marked, yet no line in the database
    vrDbCleanupObjects(db_);
    EXPECT_EQ(Count(VR_LINK), 1);
    VrRecord* line = Link(VR_LINE, a, b, false);
    owned->link.owners[0] = line;
    vrDbCleanupObjects(db_);
    // The count is 1 after both calls; only the identity of the chain's head shows that the line
    // has replaced the owned link.
    EXPECT_EQ(Count(VR_LINK), 1);
    EXPECT_EQ(obj_->obj.heads[VR_LINK], line);
}

}  // namespace
