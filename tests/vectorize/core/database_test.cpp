/*
 * Exercises the record database with GoogleTest: records and their topology references, per-type
 * lists, scans, object passes and the block pool. The calls work on an engine context that holds
 * the object chain, the current object and a running scan, so chain and object must be set before
 * records are linked or scanned. The fixture's helpers do that and tag records with ids, and the
 * tests compare the ids that come back. A seeded random run, made with and without an index over
 * the chain, must see the same records and leave the same lists.
 */
#include <cstdint>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

#include "vectorize/core/vrrunstate.h"
#include "vectorize/vrtest.h"

namespace {

class Database : public VrTest {
protected:
    // The scan ends first, so the context holds no place in records that the next call frees. db_
    // can still be null here, as in tests that build no object.
    void TearDown() override {
        V_End_scan();
        vrFreeVrDatabase(db_);
        db_ = nullptr;
        VrTest::TearDown();
    }
    // A database whose object chain is also the current chain.
    VrObject* AddObject() {
        // The database is made on first use. A new object goes to the front, so db_->objects
        // changes and the context must be given the chain again.
        if (!db_) db_ = vrCreateVrDatabaseHandle();
        VrObject* o = V_Create_record(VR_OBJECT);
        vrDbAddObject(o, db_);
        V_Set_object_chain(db_->objects);
        V_Set_current_object(o);
        return o;
    }
    // A record tagged with an id in its work word, linked into the current object.
    VrRecord* Add(unsigned type, std::uint16_t id) {
        // Linking puts the record at the head of its list, so adding 1, 2, 3 lists 3, 2, 1.
        VrRecord* r = V_Create_record(static_cast<std::uint16_t>(type));
        r->work = id;
        V_Link_record(r);
        return r;
    }
    std::vector<int> Scan(std::uint16_t mask, int skipMarked = 0) {
        std::vector<int> ids;
        V_Begin_scan(mask, skipMarked);
        while (VrRecord* r = V_Next_record()) ids.push_back(vrType(r) == VR_OBJECT ? -1 : r->work);
        return ids;
    }
    // Walks one list by its next pointers and checks each prev on the way, so comparing the ids
    // also proves the back links. The head must have a null prev.
    static std::vector<int> List(const VrObject* o, unsigned type) {
        std::vector<int> ids;
        const VrRecord* prev = nullptr;
        for (const VrRecord* r = o->obj.heads[type]; r; prev = r, r = r->next) {
            EXPECT_EQ(r->prev, prev);
            ids.push_back(r->work);
        }
        return ids;
    }
    // Null until the first AddObject. A test that frees the database itself must set it back to
    // null, or TearDown frees it again.
    VrDatabaseHandle* db_ = nullptr;
};

using Ids = std::vector<int>;

TEST_F(Database, NewHandleAndRecordsAreZeroed) {
    VrDatabaseHandle* h = vrCreateVrDatabaseHandle();
    const VrDatabaseHandle zero{};
    EXPECT_EQ(std::memcmp(h, &zero, sizeof zero), 0);
    vrFreeVrDatabase(h);

    // 0x1f keeps 0xf, and the type sits in the top four bits: 0xf << 12 is 0xf000, with the flag
    // bits below it clear.
    VrRecord* o = V_Create_record(0x1f);  // only the low four bits count
    EXPECT_EQ(o->type, 0xf000);
    EXPECT_EQ(o->prev, nullptr);
    for (VrRecord* head : o->obj.heads) EXPECT_EQ(head, nullptr);
    V_Free_record(o);
}

// The free hook is a plain function, hence the global count, which a test must reset before use.
int g_rasterFrees = 0;
void FreeRaster(VrRasterObject*) { ++g_rasterFrees; }

TEST_F(Database, FreeingADatabaseFreesEveryOwnedBlock) {
    AddObject();
    VrRecord* blob = Add(VR_BLOB, 1);
    // Forty references fill the 11 slots in the blob and one block of 19, and put 10 in a second
    // block, so the blob owns a chain of two blocks.
    for (int i = 0; i < 40; ++i) V_Add_topo_ref(blob, blob);
    for (std::uint16_t code : {512, 768}) {
        auto* f = static_cast<VrFillItem*>(vrDbCalloc(1, 48));
        f->code = code;
        f->next = blob->junc.fill;
        blob->junc.fill = f;
    }
    VrRecord* curve = Add(VR_CURVE, 2);
    // Each end link owns a regres in turn, so freeing the curve has to go two levels down.
    for (VrRecord** end : {&curve->curve.startLine, &curve->curve.endLine}) {
        *end = V_Create_record(VR_LINK);  // private, in no list
        (*end)->link.reg = V_Create_regres();
    }
    // The back pointer of a point block leads to the block before it, except in the first block,
    // where it leads to the curve.
    auto* p1 = static_cast<VrPointBlock*>(vrDbCalloc(1, sizeof(VrPointBlock)));
    auto* p2 = static_cast<VrPointBlock*>(vrDbCalloc(1, sizeof(VrPointBlock)));
    p1->back = curve;
    p1->next = p2;
    p2->back = p1;
    curve->curve.points = p1;
    // Eight record types, given by number, each get a regres through the link view of the record,
    // and the free must release it for all of them.
    for (unsigned t : {1u, 2u, 3u, 5u, 6u, 7u, 8u, 10u}) Add(t, 3)->link.reg = V_Create_regres();
    Add(VR_POLYLINE, 4);
    Add(VR_NODE, 5);
    Add(VR_CROSSOVER, 6);
    Add(VR_INTVEC, 7);
    AddObject();
    Add(VR_LINESTYLE, 8);
    // A non-null pointer is all that is needed here, because FreeRaster only counts and does not
    // look at its argument.
    db_->rasterObjects = reinterpret_cast<VrRasterObject*>(db_);
    db_->freeRasterObjects = FreeRaster;
    g_rasterFrees = 0;
    vrFreeVrDatabase(db_);
    db_ = nullptr;
    EXPECT_EQ(g_rasterFrees, 1);
    EXPECT_EQ(vrDbLiveBlocks(), 0u);
    EXPECT_EQ(V_Get_current_object(), nullptr);  // the context forgets freed objects
    EXPECT_EQ(V_Get_root_object()->next, nullptr);
}

TEST_F(Database, ContinuationBlocksComeAt12And31References) {
    AddObject();
    // A blob holds 11 references itself and 19 in each continuation block. The pairs 11/12 and
    // 30/31 stand on both sides of a limit, and 50 is 11 + 19 + 19 + 1, the first reference of a
    // third block.
    const struct {
        int refs;
        int blocks;
    } cases[] = {{0, 0}, {11, 0}, {12, 1}, {30, 1}, {31, 2}, {50, 3}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "case " << (&c - cases));
        VrRecord* blob = Add(VR_BLOB, 0);
        std::vector<VrRecord*> refs;
        for (int i = 0; i < c.refs; ++i) {
            refs.push_back(V_Create_record(VR_LINK));
            V_Add_topo_ref(blob, refs.back());
        }
        int blocks = 0;
        for (VrContinueBlock* b = blob->junc.cont; b; b = b->next) ++blocks;
        EXPECT_EQ(blocks, c.blocks) << c.refs;
        EXPECT_EQ(blob->junc.refCount, c.refs);
        for (int i = 0; i < c.refs; ++i)
            EXPECT_EQ(V_Get_topo_ref(blob, static_cast<std::int16_t>(i)), refs[i]);
        // Reading at the count itself, one past the last reference, gives null and does not abort.
        EXPECT_EQ(V_Get_topo_ref(blob, static_cast<std::int16_t>(c.refs)), nullptr);
        for (VrRecord* r : refs) V_Free_record(r);
    }
}

TEST_F(Database, RemovingReferencesClosesGapsAndDropsSurplusBlocks) {
    AddObject();
    VrRecord* blob = Add(VR_BLOB, 0);
    VrRecord* other[11];
    VrRecord* gone = V_Create_record(VR_LINK);
    for (VrRecord*& r : other) r = V_Create_record(VR_LINK);
    // 14 references, three of them to `gone`, one inside the continuation block.
    for (int i = 0, k = 0; i < 14; ++i)
        V_Add_topo_ref(blob, (i == 0 || i == 5 || i == 12) ? gone : other[k++]);
    // Index 12 lies past the 11 slots in the blob, so the removal has to pull references back
    // across the block border.
    ASSERT_NE(blob->junc.cont, nullptr);
    V_Remove_topo_references(blob, gone);
    // 14 - 3 = 11 just fits in the blob, so the block must be gone, and the remaining references
    // keep their order.
    EXPECT_EQ(blob->junc.refCount, 11);
    EXPECT_EQ(blob->junc.cont, nullptr);
    for (int i = 0; i < 11; ++i)
        EXPECT_EQ(V_Get_topo_ref(blob, static_cast<std::int16_t>(i)), other[i]);

    // Position 3 now holds other[0], which then stands at 0 and 3, so the second call has to
    // change both places to `gone`.
    V_Replace_topo_reference_first(blob, other[3], other[0]);
    V_Replace_topo_references(blob, other[0], gone);
    EXPECT_EQ(V_Get_topo_ref(blob, 0), gone);
    EXPECT_EQ(V_Get_topo_ref(blob, 3), gone);
    V_Free_record(gone);
    for (VrRecord* r : other) V_Free_record(r);
}

TEST_F(Database, ImpossibleReferenceRequestsEndTheRunWithTheirMessage) {
    AddObject();
    VrRecord* blob = Add(VR_BLOB, 0);
    // Twelve references open one block of 19 behind the 11 slots in the blob, so positions 0 to 29
    // exist and 30 is the first one too high.
    for (int i = 0; i < 12; ++i) V_Add_topo_ref(blob, blob);
    // A node has two reference slots, 0 and 1, so position 2 is already out of range.
    VrRecord* node = Add(VR_NODE, 0);
    VrRecord* link = Add(VR_LINK, 0);
    const struct {
        std::function<void()> call;
        const char* message;
    } cases[] = {
        {[&] { V_Set_topo_ref(blob, 30, blob); },
         "Error: V_Set_topo_ref(): position too high in blob : Internal Error 58"},
        {[&] { V_Set_topo_ref(node, 2, blob); },
         "Error: V_Set_topo_ref(): position too high in node : Internal Error 58"},
        {[&] { V_Get_topo_ref(link, 0); },
         "Error: V_Get_topo_ref(): default case : Internal Error 58"},
        {[&] { V_Add_topo_ref(node, blob); },
         "Error: V_Add_topo_ref(): not a blob record : Internal Error 58"},
        {[&] { V_Get_basic_line_type(blob); },
         "Error: V_Get_basic_line_type(): default case : Internal Error 58"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "case " << (&c - cases));
        EXPECT_THROW(c.call(), VrAbort) << c.message;
        EXPECT_NE(LogText().find(c.message), std::string::npos) << c.message;
    }
}

TEST_F(Database, BasicLineTypes) {
    // Indexed by record type: type 3 gives 6, type 13 gives 9. A zero marks a number the loop
    // skips; for a blob, for one, the call aborts.
    const std::uint16_t expected[] = {0, 1, 1, 6, 9, 1, 6, 1, 6, 9, 6, 0, 0, 9, 9};
    for (unsigned t = 1; t < 15; ++t) {
        if (expected[t] == 0) continue;
        VrRecord* r = V_Create_record(static_cast<std::uint16_t>(t));
        EXPECT_EQ(V_Get_basic_line_type(r), expected[t]) << t;
        V_Free_record(r);
    }
}

TEST_F(Database, NodeBecomesABlobInTheCurrentObject) {
    VrObject* first = AddObject();
    VrRecord* node = Add(VR_NODE, 9);
    VrRecord* a = Add(VR_LINK, 1);
    VrRecord* b = Add(VR_LINK, 2);
    node->junc.refs[0] = a;
    node->junc.refs[1] = b;
    // Replaced and put back: the change is seen in slot 1, then the two slots differ again for the
    // conversion below.
    V_Replace_topo_reference_first(node, b, a);
    EXPECT_EQ(node->junc.refs[1], a);
    node->junc.refs[1] = b;
    // The conversion links the blob into the current object, so with `second` current the record
    // leaves the first object.
    VrObject* second = AddObject();
    V_Node_to_blob(node);
    EXPECT_EQ(vrType(node), VR_BLOB);
    EXPECT_EQ(first->obj.heads[VR_NODE], nullptr);
    EXPECT_EQ(List(second, VR_BLOB), Ids{9});
    EXPECT_EQ(node->junc.refCount, 2);
    // The conversion counted the two filled slots, so an appended reference must land at position
    // 2.
    V_Add_topo_ref(node, a);
    EXPECT_EQ(V_Get_topo_ref(node, 1), b);
    EXPECT_EQ(V_Get_topo_ref(node, 2), a);
}

TEST_F(Database, OwnerSlotsCloseGapsAndClearTheMarkWithTheLastOwner) {
    AddObject();
    VrRecord* l1 = Add(VR_LINE, 1);
    VrRecord* l2 = Add(VR_LINE, 2);
    VrRecord* link = Add(VR_LINK, 3);
    link->link.owners[0] = l1;
    link->link.owners[1] = l2;
    link->type |= VR_MARK_OWNED;
    // Removing the owner in slot 0 moves l2 down from slot 1, so the owners stay packed at the
    // front. The mark stays while one is left.
    V_Remove_owner(link, l1);
    EXPECT_EQ(link->link.owners[0], l2);
    EXPECT_EQ(link->link.owners[1], nullptr);
    EXPECT_TRUE(vrIsMarked(link));
    EXPECT_EQ(V_Has_owner(link, l1), 0);
    EXPECT_EQ(V_Has_owner(link, l2), 1);
    VrRecord* poly = Add(VR_POLYLINE, 4);
    // The mark depends on the polyline owner too: with both owner slots empty, polyOwner alone
    // keeps it set.
    link->link.polyOwner = poly;
    V_Remove_owner(link, l2);
    EXPECT_TRUE(vrIsMarked(link));  // still a polyline member
    // Puts the last owner back and drops the polyline, so the same removal now leaves no owner of
    // either kind.
    link->link.owners[0] = l2;
    link->link.polyOwner = nullptr;
    V_Remove_owner(link, l2);
    EXPECT_FALSE(vrIsMarked(link));
}

// ---- Lists and scans -------------------------------------------------------------------

TEST_F(Database, ScanOrderIsTypesThenObjectsThenListsFromTheHead) {
    AddObject();  // older object: later in the chain
    Add(VR_LINK, 11);
    Add(VR_LINE, 12);
    Add(VR_LINK, 13);
    AddObject();
    Add(VR_LINK, 21);
    Add(VR_LINE, 22);
    EXPECT_EQ(Scan(VR_MASK_STRAIGHT), (Ids{21, 13, 11, 22, 12}));
    EXPECT_EQ(Scan(VR_MASK_STRAIGHT | VR_MASK_OBJECTS), (Ids{21, 13, 11, 22, 12, -1, -1}));
    EXPECT_EQ(Scan(VR_MASK_OBJECTS), (Ids{-1, -1}));
    EXPECT_EQ(Scan(VR_MASK_BLOBS), Ids{});
}

TEST_F(Database, MaskZeroStartsNoScanAndAnEmptyChainEndsAtOnce) {
    AddObject();
    Add(VR_LINK, 1);
    V_Begin_scan(VR_MASK_STRAIGHT_LINKS, 0);
    EXPECT_NE(V_Next_record(), nullptr);
    V_Begin_scan(0, 0);  // ends the running scan
    EXPECT_EQ(V_Next_record(), nullptr);
    // With no chain, even a mask with all bits set gives nothing, object records included.
    V_Set_object_chain(nullptr);
    EXPECT_EQ(Scan(0xffff), Ids{});
}

TEST_F(Database, DeletingTheReturnedRecordOrAListHeadKeepsTheScan) {
    AddObject();
    Add(VR_LINK, 13);
    Add(VR_LINK, 12);
    Add(VR_LINK, 11);
    AddObject();  // the first object of the chain
    Add(VR_LINK, 22);
    Add(VR_LINK, 21);
    // Delete every record as soon as it comes, heads of both objects included.
    std::vector<int> seen;
    V_Begin_scan(VR_MASK_STRAIGHT_LINKS, 0);
    while (VrRecord* r = V_Next_record()) {
        seen.push_back(r->work);
        // Those before r are gone, so r is the head of its list. Each delete thus changes the
        // object's head pointer in the middle of the scan.
        V_Delete_record(r);
    }
    EXPECT_EQ(seen, (Ids{21, 22, 11, 12, 13}));
    EXPECT_EQ(Scan(VR_MASK_STRAIGHT_LINKS), Ids{});

    // Delete a record in the middle: the one after it still comes.
    VrObject* o = db_->objects;
    V_Set_current_object(o);
    Add(VR_LINK, 3);
    Add(VR_LINK, 2);
    Add(VR_LINK, 1);
    seen.clear();
    V_Begin_scan(VR_MASK_STRAIGHT_LINKS, 0);
    while (VrRecord* r = V_Next_record()) {
        seen.push_back(r->work);
        // Record 2 has a neighbour on both sides. The scan must still reach 3, and List then
        // checks that 1 and 3 are joined both ways.
        if (r->work == 2) V_Delete_record(r);
    }
    EXPECT_EQ(seen, (Ids{1, 2, 3}));
    EXPECT_EQ(List(o, VR_LINK), (Ids{1, 3}));
}

TEST_F(Database, RetypedRecordComesAgainUnderItsNewType) {
    VrObject* second = AddObject();
    Add(VR_LINK, 2);
    VrObject* first = AddObject();
    Add(VR_LINK, 1);
    // V_Change_record_type links the record into the current object, so record 1 goes from the
    // first object's links to the second object's lines.
    V_Set_current_object(second);
    std::vector<int> seen;
    V_Begin_scan(VR_MASK_STRAIGHT, 0);
    while (VrRecord* r = V_Next_record()) {
        seen.push_back(r->work);
        // Lines are scanned after links, so record 1 comes a second time, and the type test then
        // leaves it alone.
        if (vrType(r) == VR_LINK && r->work == 1) V_Change_record_type(r, VR_LINE);
    }
    EXPECT_EQ(seen, (Ids{1, 2, 1}));
    EXPECT_EQ(List(first, VR_LINK), Ids{});
    EXPECT_EQ(List(second, VR_LINE), Ids{1});  // moved to the current object
}

TEST_F(Database, SkipMarkedPassesOverFullyMarkedLists) {
    AddObject();
    Add(VR_LINK, 3);
    AddObject();
    // The newer object's whole list is marked, by two different mark bits, and the scan must move
    // on to the older object instead of ending.
    Add(VR_LINK, 2)->type |= VR_MARK_OWNED;
    Add(VR_LINK, 1)->type |= 0x0800;
    EXPECT_EQ(Scan(VR_MASK_STRAIGHT_LINKS, 1), Ids{3});
    EXPECT_EQ(Scan(VR_MASK_STRAIGHT_LINKS, 0), (Ids{1, 2, 3}));
    // The database-level scan takes no skip argument but passes over marked records as well, so 3
    // is all it gives.
    vrDbBeginScan(db_, VR_MASK_STRAIGHT_LINKS);
    VrRecord* r = vrDbNextRecord();
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->work, 3);
    EXPECT_EQ(vrDbNextRecord(), nullptr);
    vrDbEndScan();
}

TEST_F(Database, UnlinkingAHeadUsesItsOwnObjectEvenOutsideTheChain) {
    VrObject* a = AddObject();
    VrRecord* head = Add(VR_BLOB, 1);
    Add(VR_BLOB, 2);
    VrRecord* headB = Add(VR_BLOB, 3);  // list: 3, 2, 1
    // Moves the current object away from `a`. With the chain cleared too, only the record itself
    // can lead to the list head that must change.
    AddObject();
    V_Set_object_chain(nullptr);  // `a` is in no chain the context knows
    V_Delete_record(headB);
    EXPECT_EQ(List(a, VR_BLOB), (Ids{2, 1}));
    V_Unlink_record(head);  // the tail: only its neighbour changes
    V_Free_record(head);
    EXPECT_EQ(List(a, VR_BLOB), Ids{2});
}

TEST_F(Database, SpliceInsertsAChainAtTheHeadOfTheCurrentObject) {
    VrObject* o = AddObject();
    Add(VR_BLOB, 9);
    VrRecord* chain[3];
    // The records are tied together by hand, both ways, and belong to no object yet; the splice
    // takes the first and the last of them.
    for (int i = 0; i < 3; ++i) {
        chain[i] = V_Create_record(VR_BLOB);
        chain[i]->work = static_cast<std::uint16_t>(i + 1);
        if (i) {
            chain[i - 1]->next = chain[i];
            chain[i]->prev = chain[i - 1];
        }
    }
    EXPECT_EQ(V_Splice_records(chain[0], chain[2]), chain[0]);
    EXPECT_EQ(List(o, VR_BLOB), (Ids{1, 2, 3, 9}));
    AddObject();
    V_Delete_record(chain[0]);  // a head of another object than the current one
    EXPECT_EQ(List(o, VR_BLOB), (Ids{2, 3, 9}));
}

TEST_F(Database, RetypeMovesWholeListsInFrontAndRewritesTypes) {
    VrObject* o2 = AddObject();
    Add(VR_LINE, 22);
    VrObject* o1 = AddObject();
    Add(VR_LINK, 11);
    Add(VR_LINE, 13);
    Add(VR_LINE, 12);
    V_Retype_records(VR_LINE, VR_LINK);
    EXPECT_EQ(List(o1, VR_LINK), (Ids{12, 13, 11}));
    EXPECT_EQ(List(o2, VR_LINK), Ids{22});
    EXPECT_EQ(List(o1, VR_LINE), Ids{});
    EXPECT_EQ(Scan(VR_MASK_STRAIGHT_LINKS), (Ids{12, 13, 11, 22}));
    V_Retype_records(VR_LINK, VR_LINK);  // a list joined to itself must stay a list
    EXPECT_EQ(List(o1, VR_LINK), (Ids{12, 13, 11}));
    // Records keep their object after a retype: deleting the new head still works.
    V_Set_current_object(o2);
    V_Delete_record(o1->obj.heads[VR_LINK]);
    EXPECT_EQ(List(o1, VR_LINK), (Ids{13, 11}));
}

TEST_F(Database, FreeRecordsOfTypeAndClearMarks) {
    VrObject* o2 = AddObject();
    Add(VR_NODE, 1);
    Add(VR_LINK, 2)->type |= VR_MARK_OWNED | VR_EXTENDED | 0x0083;
    VrObject* o1 = AddObject();
    Add(VR_NODE, 3);
    V_Free_records_of_type(VR_NODE);
    EXPECT_EQ(List(o1, VR_NODE), Ids{});
    EXPECT_EQ(List(o2, VR_NODE), Ids{});
    // The type number and VR_MARK_OWNED are all that stays in the type word; VR_EXTENDED and the
    // bits 0x0083 are cleared.
    V_Clear_record_marks(VR_MASK_STRAIGHT_LINKS);
    EXPECT_EQ(o2->obj.heads[VR_LINK]->type, (VR_LINK << 12) | VR_MARK_OWNED);
}

TEST_F(Database, RemovingTheOnlyObjectLeavesAnEmptyChain) {
    VrObject* o = AddObject();
    EXPECT_EQ(vrVrObjectEmpty(o), 1);
    Add(VR_INTVEC, 1);
    EXPECT_EQ(vrVrObjectEmpty(o), 0);
    V_Free_records_of_type(VR_INTVEC);
    vrDbRemoveFirstObject(db_);
    EXPECT_EQ(db_->objects, nullptr);
    // A null object counts as not empty and leaves a warning in the log, without an abort.
    EXPECT_EQ(vrVrObjectEmpty(nullptr), 0);
    EXPECT_NE(LogText().find("(warning level)\n     vrVrObjectEmpty\n"), std::string::npos);
}

// Scans and whole-chain list operations by the chain index against the same by the
// chain: a random chain of objects with empty and full lists, scanned over and over
// while records are deleted, retyped, made in the scan's object or others (some with
// lists still empty) and, now and then, a new object is linked, which drops the index.
// Every record visited and every list left must be the same.
struct ChainRun {
    std::vector<int> seen;
    // The final lists, VR_LIST_COUNT of them for each object in chain order, empty ones included,
    // so the position tells object and type.
    std::vector<std::vector<int>> lists;
};
// Builds and edits a chain from one seed. The random numbers are drawn inside the scan loops, so a
// single record visited differently shifts the later choices and drives the two runs apart, which
// makes a small difference easy to detect.
ChainRun RunOnChain(std::uint32_t seed, bool indexed) {
    std::uint32_t state = seed;
    // A linear congruential generator modulo 2^32. The lowest bits of such a state repeat after
    // short periods, so they are shifted out before the remainder is taken.
    auto rnd = [&](std::uint32_t n) {
        state = state * 1664525u + 1013904223u;
        return (state >> 8) % n;
    };
    constexpr std::uint16_t kTypes[] = {VR_BLOB, VR_LINK, VR_LINE, VR_NODE, VR_INTVEC};
    auto type = [&] { return kTypes[rnd(5)]; };
    VrDatabaseHandle* db = vrCreateVrDatabaseHandle();
    std::vector<VrObject*> objects;
    std::uint16_t id = 0;
    // V_Link_record links into the current object, so that is set first, and it stays changed
    // afterwards.
    auto add = [&](VrObject* o, std::uint16_t t) {
        V_Set_current_object(o);
        VrRecord* r = V_Create_record(t);
        r->work = ++id;
        V_Link_record(r);
    };
    for (int i = 0; i < 40; ++i) {
        VrObject* o = V_Create_record(VR_OBJECT);
        vrDbAddObject(o, db);
        objects.push_back(o);
        if (rnd(3) == 0) continue;  // an object with no records at all
        for (std::uint32_t k = rnd(6); k > 0; --k) add(o, type());
    }
    V_Set_object_chain(db->objects);
    std::unique_ptr<VrChainIndex> index;
    // The pointer is not used again until it is reset; that the index exists is what makes the
    // scans use it.
    if (indexed) index = std::make_unique<VrChainIndex>();
    ChainRun run;
    for (int pass = 0; pass < 60; ++pass) {
        // A random choice of the low fifteen bits, with the top bit added in about one pass of
        // four. A mask of 0 is possible and starts no engine scan.
        const auto mask = static_cast<std::uint16_t>(rnd(0x8000) | (rnd(4) == 0 ? 0x8000 : 0));
        VrScanState own;
        const bool engine = rnd(2) == 0;  // the engine's scan, or one of the caller's
        if (engine)
            V_Begin_scan(mask, 0);
        else
            vrScanBegin(own, V_Get_root_object(), mask, false);
        while (VrRecord* r = engine ? V_Next_record() : vrScanNext(own, V_Get_root_object())) {
            if (vrType(r) == VR_OBJECT) {
                run.seen.push_back(-1);
                continue;
            }
            run.seen.push_back(r->work);
            // The caller's own scan draws only 0 to 3, so deletes, retypes and new objects come up
            // just under the engine's scan. Values without a case leave the records alone.
            switch (rnd(engine ? 8 : 4)) {
                case 0:
                    add(objects[rnd(std::uint32_t(objects.size()))], type());
                    break;
                case 1:  // the scan's object, as the junction passes make records
                    // The scan's object can be the root, which heads the chain but is not one of
                    // the database's objects, so nothing is added then.
                    if (engine && V_Get_scan_object() != V_Get_root_object())
                        add(V_Get_scan_object(), type());
                    break;
                case 4:
                    V_Delete_record(r);
                    break;
                case 5:
                    // A retype links into the current object. Making the holder current keeps the
                    // record in its object, so just its list changes.
                    V_Set_current_object(r->holder);
                    V_Change_record_type(r, type());
                    break;
                case 6:
                    if (rnd(20) == 0) {
                        VrObject* o = V_Create_object();
                        objects.push_back(o);
                        // The database must point at the new head as well, or the walk at the end
                        // and the free would start behind it.
                        db->objects = o;
                        add(o, type());
                    }
                    break;
                default:
                    break;
            }
        }
        switch (rnd(4)) {
            case 0:
                V_Retype_records(type(), type());
                break;
            case 1:
                if (rnd(3) == 0) V_Free_records_of_type(type());
                break;
            default:
                break;
        }
    }
    for (VrObject* o = db->objects; o; o = o->next)
        for (unsigned t = 0; t < VR_LIST_COUNT; ++t) {
            run.lists.emplace_back();
            for (VrRecord* r = o->obj.heads[t]; r; r = r->next) run.lists.back().push_back(r->work);
        }
    V_End_scan();
    // The index goes before the database, so it does not outlive the objects of the chain.
    index.reset();
    vrFreeVrDatabase(db);
    return run;
}

TEST_F(Database, ScansByTheChainIndexVisitWhatTheChainWalkVisits) {
    for (std::uint32_t seed = 1; seed <= 40; ++seed) {
        const ChainRun chain = RunOnChain(seed, false), indexed = RunOnChain(seed, true);
        ASSERT_EQ(indexed.seen, chain.seen) << "seed " << seed;
        ASSERT_EQ(indexed.lists, chain.lists) << "seed " << seed;
        ASSERT_GT(chain.seen.size(), 200u);  // the edits leave records to scan
    }
}

// ---- Database-level context ---------------------------------------------------------------

std::vector<VrObject*> g_seenChains;
void PassOnOneObject() {
    VrObject* o = V_Get_current_object();
    // Records the object only if it stands alone in the chain, right behind the root; otherwise a
    // null goes in and the test's comparison fails.
    g_seenChains.push_back(V_Get_root_object()->next == o && !o->next && !o->prev ? o : nullptr);
    // relink a line as a link and make a new blob, both in this object
    V_Begin_scan(VR_MASK_LINES, 0);
    while (VrRecord* r = V_Next_record()) V_Change_record_type(r, VR_LINK);
    V_Link_record(V_Create_record(VR_BLOB));
}

TEST_F(Database, EachObjectPassSeesOneObjectAndKeepsItsRecords) {
    VrObject* o2 = AddObject();
    Add(VR_LINE, 2);
    VrObject* o1 = AddObject();
    Add(VR_LINK, 1);
    // An object outside the database is made current, to show that the call puts back the current
    // object it found.
    VrObject* unrelated = V_Create_record(VR_OBJECT);
    V_Set_current_object(unrelated);
    g_seenChains.clear();
    vrDbRunOnEachObject(db_, PassOnOneObject);
    // o1 has no line, yet the pass ran on it: one line in the database is enough to start the pass
    // for both objects, in chain order.
    EXPECT_EQ(g_seenChains, (std::vector<VrObject*>{o1, o2}));
    EXPECT_EQ(V_Get_current_object(), unrelated);
    EXPECT_EQ(db_->objects, o1);
    EXPECT_EQ(o1->next, o2);
    EXPECT_EQ(o2->prev, o1);
    EXPECT_EQ(List(o2, VR_LINK), Ids{2});
    EXPECT_EQ(List(o2, VR_LINE), Ids{});
    EXPECT_EQ(List(o1, VR_BLOB).size(), 1u);
    EXPECT_EQ(List(o2, VR_BLOB).size(), 1u);

    // Without lines the pass does not run.
    g_seenChains.clear();
    vrDbRunOnEachObject(db_, PassOnOneObject);
    EXPECT_TRUE(g_seenChains.empty());
    V_Free_record(unrelated);
}

TEST_F(Database, JunctionProcessingRefusesASecondRun) {
    AddObject();
    vrDbBeginJunctionProcessing(db_);
    EXPECT_EQ(db_->junctionsDone, 1);
    EXPECT_EQ(db_->extendedInteger, 1);
    EXPECT_THROW(vrDbBeginJunctionProcessing(db_), VrAbort);
    EXPECT_NE(LogText().find("VR - VrProcessJunctions: Junction processing already done"),
              std::string::npos);
    // With the first flag cleared, the call gets as far as the second check, which shows that the
    // two flags bar a second run independently.
    db_->junctionsDone = 0;
    EXPECT_THROW(vrDbBeginJunctionProcessing(db_), VrAbort);
    EXPECT_NE(
        LogText().find("VR - VrProcessJunctions: Database already converted to extended integer"),
        std::string::npos);
}

TEST_F(Database, PoolsReuseFreedBlocksAndServeLargeOnes) {
    void* big = vrDbCalloc(1, 5000);
    ASSERT_NE(big, nullptr);
    EXPECT_EQ(static_cast<unsigned char*>(big)[4999], 0);
    VrRecord* a = V_Create_record(VR_LINK);
    a->link.width = 10;
    V_Free_record(a);
    VrRecord* b = V_Create_record(VR_LINK);
    EXPECT_EQ(b->link.width, 0);  // zeroed again
    EXPECT_EQ(vrDbLiveBlocks(), 2u);
    // The product does not fit in size_t, and the answer is null instead of a block that is too
    // small.
    EXPECT_EQ(vrDbCalloc(SIZE_MAX / 2, 4), nullptr);
    vrDbFree(big);
    V_Free_record(b);
    EXPECT_THROW(vrDbFree(b), VrAbort);  // a second free is refused, not corrupting
}

// A thread's engine hands its memory to the run's engine, which carves what the thread
// left uncarved before it asks for fresh blocks: the blocks it hands out there are zero
// and lie apart from every block the thread still holds.
TEST_F(Database, AdoptedMemoryIsCarvedFurtherWithoutTouchingTheBlocksInUse) {
    constexpr std::size_t kSizes[] = {48, 400};
    std::unique_ptr<VrRunState> worker = vrWorkerEngine(vrRunState());
    std::vector<std::pair<unsigned char*, std::size_t>> held;
    {
        // While the binding lives, allocations go to the worker. It ends with the scope, so
        // vrRunState() below is the run's engine again.
        VrRunBinding bind(*worker);
        // 300 times 48 + 400 is 134,400 bytes, far below the 2 MiB that blockOf works with, so
        // much is left to carve.
        for (int i = 0; i < 300; ++i)
            for (std::size_t n : kSizes) {
                auto* p = static_cast<unsigned char*>(vrDbCalloc(1, n));
                ASSERT_NE(p, nullptr);
                std::memset(p, 0xAB, n);
                held.emplace_back(p, n);
            }
    }
    vrAdoptMemory(vrRunState(), *worker);
    // Clears the low 21 bits, so two addresses give the same value when they lie in the same
    // aligned 2 MiB.
    const auto blockOf = [](const void* p) {
        return reinterpret_cast<std::uintptr_t>(p) & ~(std::uintptr_t(2 << 20) - 1);
    };
    bool inTheThreadsBlock = false;
    std::vector<std::pair<unsigned char*, std::size_t>> carved;
    for (int i = 0; i < 3000; ++i)
        for (std::size_t n : {std::size_t(48), std::size_t(400), std::size_t(96)}) {
            auto* p = static_cast<unsigned char*>(vrDbCalloc(1, n));
            ASSERT_NE(p, nullptr);
            for (std::size_t k = 0; k < n; ++k) ASSERT_EQ(p[k], 0) << n << " at " << k;
            // The fill makes overlapping memory show up: a later block that shares bytes with this
            // one would not read as zero.
            std::memset(p, 0xCD, n);
            inTheThreadsBlock = inTheThreadsBlock || blockOf(p) == blockOf(held.front().first);
            carved.emplace_back(p, n);
        }
    // Without this the test could pass on fresh blocks alone and show nothing about the adopted
    // memory.
    EXPECT_TRUE(inTheThreadsBlock);
    for (const auto& [p, n] : held)
        for (std::size_t k = 0; k < n; ++k) ASSERT_EQ(p[k], 0xAB);
    for (const auto& [p, n] : held) vrDbFree(p);
    for (const auto& [p, n] : carved) vrDbFree(p);
}

}  // namespace
