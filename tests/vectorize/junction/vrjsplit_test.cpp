// Splitting records at new junctions: attachments of ends to another record's body,
// crossings of passing records, the ordering of split points into pieces, and the
// merging of junctions whose piece shrank to nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "vectorize/core/vrcheck.h"
#include "vectorize/core/vrdbutil.h"
#include "vectorize/core/vrerrrtn.h"
#include "vectorize/core/vrgeom.h"
#include "vectorize/core/vrtopo.h"
#include "vectorize/junction/vrjunct.h"
#include "vectorize/vrdb_util.h"

namespace {

constexpr std::int32_t K = VR_EXT_UNIT;  // one pixel in extended units

class JSplit : public VrDbTest {
protected:
    void SetUp() override {
        VrDbTest::SetUp();
        V_Set_intersect_tolerance(K);
    }
    VrRecord* J(int x, int y, int width = 10) {
        VrRecord* j = Junction(VR_BLOB, x * K, y * K, width);
        j->type |= VR_EXTENDED;
        return j;
    }
    // A straight link between two junctions, fitted through its ends (pixels).
    VrRecord* Straight(VrRecord* a, VrRecord* b, int x1, int y1, int x2, int y2,
                       std::uint32_t n = 100) {
        VrRecord* l = Link(VR_LINK, a, b);
        l->type |= VR_EXTENDED;
        l->link.x1 = x1 * K, l->link.y1 = y1 * K, l->link.x2 = x2 * K, l->link.y2 = y2 * K;
        l->link.cx = (x1 + x2) * K / 2, l->link.cy = (y1 + y2) * K / 2;
        Unit_direction(x2 - x1, y2 - y1, &l->link.dx, &l->link.dy);
        l->link.reg = V_Create_regres();
        l->link.reg->n = n;
        l->link.pntlength = static_cast<std::uint16_t>(n);
        return l;
    }
    std::vector<VrRecord*> List(unsigned type) const {
        std::vector<VrRecord*> v;
        for (VrRecord* r = obj_->obj.heads[type]; r; r = r->next) v.push_back(r);
        return v;
    }
};

// A short link that stops on the body of a long line passing its junction: its end goes
// onto the line, a three-way junction is made there and the line is cut into two pieces
// that it owns.
TEST_F(JSplit, EndStoppingOnALineBodySplitsTheLineThere) {
    VrRecord* a = J(0, 50);
    VrRecord* b = J(100, 50);
    VrRecord* c = J(50, 100);
    VrRecord* t = J(50, 51);
    VrRecord* line = Straight(a, b, 0, 50, 100, 50);
    VrRecord* stub = Straight(c, t, 50, 100, 50, 52, 48);
    AddRef(t, line);  // the line passes the stub's junction
    vrProcessJunctionsBodyImpl();

    ASSERT_EQ(vrType(line), VR_LINE);
    EXPECT_EQ(stub->link.x2, 50 * K);
    EXPECT_EQ(stub->link.y2, 50 * K);
    VrRecord* n = stub->link.end;
    ASSERT_NE(n, t);
    EXPECT_EQ(n->junc.cx, 50 * K);
    EXPECT_EQ(n->junc.cy, 50 * K);
    std::vector<VrRecord*> pieces;
    for (VrRecord* r : List(VR_LINK))
        if (r != stub) pieces.push_back(r);
    ASSERT_EQ(pieces.size(), 2u);
    VrRecord* left = pieces[0]->link.x1 == 0 ? pieces[0] : pieces[1];
    VrRecord* right = left == pieces[0] ? pieces[1] : pieces[0];
    EXPECT_EQ(left->link.x2, 50 * K);
    EXPECT_EQ(left->link.end, n);
    EXPECT_EQ(right->link.start, n);
    EXPECT_EQ(right->link.x2, 100 * K);
    EXPECT_EQ(left->link.start, a);
    EXPECT_EQ(right->link.end, b);
    for (VrRecord* p : pieces) {
        EXPECT_EQ(p->link.owners[0], line);
        EXPECT_TRUE(p->type & VR_MARK_OWNED);
    }
    EXPECT_EQ(Refs(a), std::vector<VrRecord*>{left});
    EXPECT_EQ(Refs(n).size(), 3u);
    EXPECT_EQ(line->link.splitType, 0);
    EXPECT_EQ(line->link.owners[0], nullptr);
}

// Split points are ordered along the line whatever order they were made in.
TEST_F(JSplit, SplitPointsBecomeOrderedPiecesOwnedByTheLine) {
    VrRecord* a = J(0, 10);
    VrRecord* b = J(150, 10);
    VrRecord* line = Straight(a, b, 0, 10, 150, 10);
    VrRecord* n100 = J(100, 10);
    VrRecord* n50 = J(50, 10);
    for (VrRecord* n : {n100, n50}) {
        AddRef(n, line);
        AddRef(n, line);
        Add_split_point(line, n);
    }
    Split_and_merge_lines();
    ASSERT_EQ(vrType(line), VR_LINE);
    std::vector<std::pair<int, int>> spans;
    for (VrRecord* r : List(VR_LINK)) spans.push_back({r->link.x1 / K, r->link.x2 / K});
    std::sort(spans.begin(), spans.end());
    EXPECT_EQ(spans, (std::vector<std::pair<int, int>>{{0, 50}, {50, 100}, {100, 150}}));
    EXPECT_EQ(Refs(n50).size(), 2u);
    EXPECT_NE(Refs(n50)[0], Refs(n50)[1]);
    for (VrRecord* r : Refs(n50)) EXPECT_EQ(vrType(r), VR_LINK);
}

// A split point at the line's own start gives a zero-length piece: it goes, and the
// split junction is merged into the start junction.
TEST_F(JSplit, ZeroLengthPieceIsDroppedAndItsJunctionsMerged) {
    VrRecord* a = J(0, 10);
    VrRecord* b = J(80, 10);
    VrRecord* other = J(0, 60);
    VrRecord* line = Straight(a, b, 0, 10, 80, 10);
    VrRecord* n = J(0, 10);
    VrRecord* stub = Straight(other, n, 0, 60, 0, 10);
    AddRef(n, line);
    AddRef(n, line);
    Add_split_point(line, n);
    Split_and_merge_lines();
    EXPECT_EQ(Count(VR_BLOB), 3);  // n merged into a
    EXPECT_EQ(stub->link.end, a);
    std::vector<VrRecord*> pieces;
    for (VrRecord* r : List(VR_LINK))
        if (r != stub) pieces.push_back(r);
    ASSERT_EQ(pieces.size(), 1u);
    EXPECT_EQ(pieces[0]->link.start, a);
    EXPECT_EQ(pieces[0]->link.x2, 80 * K);
    const auto refs = Refs(a);
    EXPECT_EQ(refs.size(), 2u);
    EXPECT_NE(std::find(refs.begin(), refs.end(), stub), refs.end());
    EXPECT_NE(std::find(refs.begin(), refs.end(), pieces[0]), refs.end());
}

// Two pieces of a split line shrank to nothing. Dropping the first one empties the head
// of the split chain in the line's owner slot; merging the junctions of the second one
// then visits the line, which must not name the dropped piece.
TEST_F(JSplit, DroppingSeveralEmptyPiecesNeverLeavesTheLineNamingOne) {
    VrRecord* a = J(0, 10);
    VrRecord* n1 = J(0, 10);
    VrRecord* n2 = J(80, 10);
    VrRecord* b = J(80, 10);
    VrRecord* line = V_Create_record(VR_LINE);
    line->type |= VR_EXTENDED;
    line->link.start = a, line->link.end = b;
    line->link.x2 = 80 * K, line->link.y1 = line->link.y2 = 10 * K;
    line->link.splitType = 1;
    V_Link_record(line);
    AddRef(n2, line);
    auto piece = [&](VrRecord* from, VrRecord* to) {
        VrRecord* h = V_Create_record(VR_LINK);
        h->type |= VR_EXTENDED;
        h->link.start = from, h->link.end = to;
        h->link.x1 = from->junc.cx, h->link.y1 = from->junc.cy;
        h->link.x2 = to->junc.cx, h->link.y2 = to->junc.cy;
        h->link.owners[0] = line;
        AddRef(from, h);
        AddRef(to, h);
        return h;
    };
    VrRecord* h1 = piece(a, n1);
    VrRecord* h2 = piece(n1, n2);
    VrRecord* h3 = piece(n2, b);
    h1->next = h2, h2->prev = h1, h2->next = h3, h3->prev = h2;
    line->link.owners[0] = h1;

    Install_split_pieces(line);

    EXPECT_EQ(List(VR_LINK), std::vector<VrRecord*>{h2});
    EXPECT_EQ(h2->link.start, a);
    EXPECT_EQ(h2->link.end, n2);
    EXPECT_EQ(line->link.owners[0], nullptr);
    EXPECT_EQ(line->link.splitType, 0);
}

TEST_F(JSplit, MergingJunctionsJoinsReferencesAndMovesEveryEndToTheirMean) {
    VrRecord* a = J(10, 10);
    VrRecord* b = J(13, 10);
    std::vector<VrRecord*> far;
    std::vector<VrRecord*> links;
    const int ends[5][2] = {{10, 10}, {11, 10}, {10, 12}, {13, 10}, {13, 11}};
    for (int i = 0; i < 5; ++i) {
        VrRecord* f = J(50 + i, 50);
        VrRecord* at = i < 3 ? a : b;
        links.push_back(Straight(f, at, 50 + i, 50, ends[i][0], ends[i][1]));
    }
    Merge_junctions(a, b);
    EXPECT_EQ(Count(VR_BLOB), 6);
    EXPECT_EQ(Refs(a), links);
    const std::int32_t mx = (10 + 11 + 10 + 13 + 13) * K / 5, my = (10 + 10 + 12 + 10 + 11) * K / 5;
    EXPECT_EQ(a->junc.cx, mx);
    EXPECT_EQ(a->junc.cy, my);
    for (VrRecord* l : links) {
        EXPECT_EQ(l->link.end, a);
        EXPECT_EQ(l->link.x2, mx);
        EXPECT_EQ(l->link.y2, my);
    }
}

TEST_F(JSplit, ChainSortKeepsTwoEqualKeysAndOrdersLongChainsAscending) {
    auto chain = [](std::vector<VrRecord*>& v) {
        for (std::size_t i = 0; i < v.size(); ++i) {
            v[i]->prev = i ? v[i - 1] : nullptr;
            v[i]->next = i + 1 < v.size() ? v[i + 1] : nullptr;
        }
        return v.front();
    };
    for (int count : {2, 5, 300}) {
        SCOPED_TRACE(count);
        std::vector<VrRecord*> v;
        for (int i = 0; i < count; ++i) {
            VrRecord* r = V_Create_record(VR_LINK);
            r->link.x1 = count == 2 ? 7 * K : ((i * 37) % count) * K;
            v.push_back(r);
        }
        vrSetSplitKeyReference(0);
        VrRecord* first = Sort_chain_by_key(chain(v), Split_key_x, Compare_keys_ascending);
        int n = 0;
        std::int32_t prev = -1;
        for (VrRecord* r = first; r; r = r->next, ++n) {
            EXPECT_GE(r->link.x1, prev);
            if (r->next) {
                EXPECT_EQ(r->next->prev, r);
            }
            prev = r->link.x1;
        }
        EXPECT_EQ(n, count);
        EXPECT_EQ(first->prev, nullptr);
        if (count == 2) {
            EXPECT_EQ(first, v[0]);
        }
        for (VrRecord* r : v) V_Free_record(r);
    }
}

// An arc's split points are ordered by angle from its start, against increasing angle.
TEST_F(JSplit, ArcSplitPointsFollowTheArcFromItsStart) {
    VrRecord* a = J(150, 100);  // angle 0 about (100, 100)
    VrRecord* b = J(100, 50);   // angle 3/2 pi (y down) reached going the other way
    VrRecord* arc = Link(VR_LINK_ARC, a, b);
    arc->type |= VR_EXTENDED;
    arc->link.cx = 100 * K, arc->link.cy = 100 * K, arc->link.radius = 50 * K;
    // Points at 1.75 pi and 1.9 pi: descending angle from the start (0 = 2 pi).
    VrRecord* n1 = J(135, 65);
    VrRecord* n2 = J(148, 85);
    for (VrRecord* n : {n1, n2}) {
        AddRef(n, arc);
        AddRef(n, arc);
        Add_split_point(arc, n);
    }
    re_order_split_line(arc);
    VrRecord* p = arc->link.owners[0];
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->link.start, a);
    EXPECT_EQ(p->link.end, n2);
    ASSERT_NE(p->next, nullptr);
    EXPECT_EQ(p->next->link.end, n1);
    ASSERT_NE(p->next->next, nullptr);
    EXPECT_EQ(p->next->next->link.end, b);
    EXPECT_EQ(vrType(arc), VR_LINE_ARC);
    Install_split_pieces(arc);
    EXPECT_EQ(Count(VR_LINK_ARC) + Count(VR_LINK), 3);
}

// A junction that does not hold the record it should is an internal error.
TEST_F(JSplit, MissingReferenceWhileOrderingEndsTheRun) {
    VrRecord* a = J(0, 10);
    VrRecord* b = J(80, 10);
    VrRecord* line = Straight(a, b, 0, 10, 80, 10);
    VrRecord* n = J(40, 10);  // never given the line
    Add_split_point(line, n);
    EXPECT_THROW(re_order_split_line(line), VrAbort);
    EXPECT_NE(LogText().find("counter overflow in re_order_split_line"), std::string::npos);
    VrRecord* chain = line->link.owners[0];
    while (chain->prev) chain = chain->prev;
    while (chain) {
        VrRecord* next = chain->next;
        V_Free_record(chain);
        chain = next;
    }
    line->link.owners[0] = nullptr;
}

// A polyline member that is split is replaced in the member ring by its pieces.
TEST_F(JSplit, SplitPolylineMemberIsReplacedByItsPiecesInTheRing) {
    VrRecord* a = J(0, 10);
    VrRecord* b = J(80, 10);
    VrRecord* c = J(80, 60);
    VrRecord* m1 = Straight(a, b, 0, 10, 80, 10);
    VrRecord* m2 = Straight(b, c, 80, 10, 80, 60);
    VrRecord* poly = V_Create_record(VR_POLYLINE);
    poly->type |= VR_EXTENDED;
    V_Link_record(poly);
    VrListLink* k1 = V_Create_listlink();
    VrListLink* k2 = V_Create_listlink();
    k1->member = m1, k2->member = m2;
    k1->flags = k2->flags = 1;
    k1->next = k2, k2->next = k1, k1->prev = k2, k2->prev = k1;
    poly->poly.members = k1;
    poly->poly.memberCount = 2;
    for (VrRecord* m : {m1, m2}) m->link.polyOwner = poly;
    m1->link.memberLink = k1;
    m2->link.memberLink = k2;
    VrRecord* n = J(30, 10);
    AddRef(n, m1);
    AddRef(n, m1);
    Add_split_point(m1, n);
    Split_and_merge_lines();
    EXPECT_EQ(poly->poly.memberCount, 3);
    ASSERT_EQ(Count(VR_LINK), 3);  // m1 gone, its two pieces and m2
    VrRecord* first = V_Nth_member(poly, 0);
    VrRecord* second = V_Nth_member(poly, 1);
    EXPECT_EQ(V_Nth_member(poly, 2), m2);
    EXPECT_EQ(V_Nth_member(poly, 3), first);  // still a ring
    EXPECT_EQ(first->link.x2, 30 * K);
    EXPECT_EQ(second->link.x1, 30 * K);
    EXPECT_EQ(poly->poly.start, a);
    EXPECT_EQ(poly->poly.end, c);
    EXPECT_EQ(first->link.polyOwner, poly);
    for (VrListLink* k = poly->poly.members;;) {
        VrListLink* next = k->next;
        V_Free_block(k);
        if (next == poly->poly.members) break;
        k = next;
    }
}

// A gap record (intvec) bridging two polyline members is never cut into pieces: an end
// attached to it keeps its junction on the gap, the split point is dropped, and the
// polyline keeps its members.
TEST_F(JSplit, GapRecordInAPolylineIsNotCutWhereAnEndWasAttached) {
    VrRecord* a = J(0, 10);
    VrRecord* b = J(40, 10);
    VrRecord* c = J(60, 10);
    VrRecord* d = J(100, 10);
    VrRecord* m1 = Straight(a, b, 0, 10, 40, 10);
    VrRecord* gap = Link(VR_INTVEC, b, c);
    gap->type |= VR_EXTENDED;
    gap->link.x1 = 40 * K, gap->link.y1 = 10 * K, gap->link.x2 = 60 * K, gap->link.y2 = 10 * K;
    gap->link.cx = 50 * K, gap->link.cy = 10 * K;
    Unit_direction(-20, 0, &gap->link.dx, &gap->link.dy);
    VrRecord* m2 = Straight(c, d, 60, 10, 100, 10);
    VrRecord* poly = V_Create_record(VR_POLYLINE);
    poly->type |= VR_EXTENDED;
    V_Link_record(poly);
    VrRecord* members[3] = {m1, gap, m2};
    VrListLink* k[3];
    for (int i = 0; i < 3; ++i) {
        k[i] = V_Create_listlink();
        k[i]->member = members[i];
        k[i]->flags = 1;
        members[i]->link.polyOwner = poly;
        members[i]->link.memberLink = k[i];
    }
    for (int i = 0; i < 3; ++i) {
        k[i]->next = k[(i + 1) % 3];
        k[i]->prev = k[(i + 2) % 3];
    }
    poly->poly.members = k[0];
    poly->poly.memberCount = 3;
    // A stub attached to the gap at (50, 10).
    VrRecord* n = J(50, 10);
    VrRecord* e = J(50, 60);
    VrRecord* stub = Straight(e, n, 50, 60, 50, 10);
    AddRef(n, gap);
    AddRef(n, gap);
    Add_split_point(gap, n);

    Split_and_merge_lines();
    EXPECT_EQ(vrType(gap), VR_INTVEC);
    EXPECT_EQ(gap->link.splitType, 0);
    EXPECT_EQ(gap->link.owners[0], nullptr);
    EXPECT_EQ(poly->poly.memberCount, 3);
    EXPECT_EQ(V_Nth_member(poly, 1), gap);
    EXPECT_EQ(stub->link.end, n);
    EXPECT_EQ(Count(VR_LINK), 3);
    EXPECT_EQ(DBG_Check_database(214), 1);
    for (VrListLink* l : k) V_Free_block(l);
}
}  // namespace
