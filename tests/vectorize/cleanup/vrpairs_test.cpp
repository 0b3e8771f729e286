/*
 * Builds small record graphs by hand, runs Merge_link_pairs once on each, and checks which records
 * survive, who owns each link and where the owners now end. The cases cover closed loops on one
 * junction, owners sharing a single link, one owner lying inside another, and owners overlapping
 * over several links. Junctions and links are set up first, then the owners, because an owner's
 * point count is by default summed from links that already exist.
 */
#include <vector>

#include "vectorize/cleanup/vrpairs.h"
#include "vectorize/vrdb_util.h"

namespace {

// Shapes along the line y = 10: blobs at given x, straight links between neighbours
// with a fitted horizontal line and a point count, and lines owning runs of them.
class Pairs : public VrDbTest {
protected:
    // Appends to j_ but links from index 0, so a second call in one test needs both vectors
    // cleared first, or the old junctions would be linked again. Needs at least one point count
    // per link, that is one fewer than the junctions; p is not checked against the end.
    void Row(std::initializer_list<int> xs, std::initializer_list<int> points) {
        for (int x : xs) j_.push_back(Junction(VR_BLOB, x, 10));
        auto p = points.begin();
        for (std::size_t i = 0; i + 1 < j_.size(); ++i) {
            VrRecord* l = Link(VR_LINK, j_[i], j_[i + 1]);
            Fit(l, *p++);
            l_.push_back(l);
        }
    }
    // Each call attaches a new regression record, so no two records share one. Only its count n is
    // set here; the direction (32767, 0) is a full-scale unit vector along x.
    static void Fit(VrRecord* r, int points) {
        r->link.cx = r->link.x1;
        r->link.cy = r->link.y1;
        r->link.dx = 32767;
        r->link.dy = 0;
        r->link.reg = V_Create_regres();
        r->link.reg->n = static_cast<std::uint32_t>(points);
    }
    // A line from junction i to junction k owning links i .. k-1.
    VrRecord* Owner(std::size_t i, std::size_t k, int points = -1) {
        // With the default points the owner has exactly as many points as its links together; an
        // explicit count lets a test break that balance.
        VrRecord* o = Link(VR_LINE, j_[i], j_[k], false);
        int sum = 0;
        for (std::size_t n = i; n < k; ++n) {
            Own(l_[n], o);
            sum += static_cast<int>(l_[n]->link.reg->n);
        }
        Fit(o, points < 0 ? sum : points);
        return o;
    }
    using V = std::vector<VrRecord*>;
    // Index i ties the two vectors together: l_[i] joins j_[i] to j_[i + 1].
    std::vector<VrRecord*> j_;
    std::vector<VrRecord*> l_;
};

TEST_F(Pairs, OwnedLoopsGoUnlessAnOwnerStartsAtTheirJunction) {
    VrRecord* j = Junction(VR_BLOB, 20, 20);
    VrRecord* far = Junction(VR_BLOB, 80, 20);
    auto loop = [&] {
        VrRecord* l = V_Create_record(VR_LINK_ARC);
        l->link.start = l->link.end = j;
        V_Link_record(l);
        // Both ends of a loop sit at j, so it is referenced there twice.
        AddRef(j, l);
        AddRef(j, l);
        return l;
    };
    VrRecord* closedByCircle = loop();
    Own(closedByCircle, Link(VR_LINE_CIRCLE, j, j, false));
    VrRecord* runOver = loop();
    // This owner starts at far, not at the loop's junction, which makes runOver the one loop to
    // go.
    Own(runOver, Link(VR_LINE, far, far, false));
    VrRecord* unowned = loop();
    Merge_link_pairs();
    EXPECT_EQ(Count(VR_LINK_ARC), 2);
    // Three loops gave six references; removing one takes both of its references with it.
    EXPECT_EQ(j->junc.refCount, 4);
    for (std::int16_t i = 0; i < 4; ++i) EXPECT_NE(V_Get_topo_ref(j, i), runOver);
    (void)unowned;
}

TEST_F(Pairs, OwnersEndingAtOppositeEndsSplitTheirSharedLink) {
    Row({0, 20, 30, 50}, {20, 10, 20});
    VrRecord* a = Owner(1, 3);  // runs on from the shared link's start
    VrRecord* b = Owner(0, 2);  // runs on from its end
    VrRecord* link = l_[1];
    Merge_link_pairs();

    ASSERT_EQ(Count(VR_NODE), 1);
    VrRecord* node = obj_->obj.heads[VR_NODE];
    VrRecord* copy = obj_->obj.heads[VR_LINK];  // the copy goes to the head
    ASSERT_NE(copy, link);
    // The shared link runs from x = 20 to x = 30, so the new node sits at its midpoint, 25.
    EXPECT_EQ(node->junc.cx, 25);
    EXPECT_EQ(node->junc.width, link->link.width);
    EXPECT_EQ(node->junc.refs[0], link);
    EXPECT_EQ(node->junc.refs[1], copy);
    EXPECT_EQ(link->link.end, node);
    EXPECT_EQ(link->link.x2, 25);
    EXPECT_EQ(copy->link.start, node);
    EXPECT_EQ(copy->link.x1, 25);
    EXPECT_EQ(copy->link.end, j_[2]);
    EXPECT_EQ(copy->link.reg->n, 10u);
    EXPECT_NE(copy->link.reg, link->link.reg);
    // b arrives from x = 0 and keeps the first half; a goes on to x = 50 and takes the second.
    EXPECT_EQ(Owners(link), V{b});
    EXPECT_EQ(Owners(copy), V{a});
    EXPECT_EQ(a->link.start, node);
    EXPECT_EQ(a->link.x1, 25);
    EXPECT_EQ(b->link.end, node);
    EXPECT_EQ(b->link.x2, 25);
    EXPECT_EQ(V_Get_topo_ref(j_[2], 0), copy);  // in the link's place
}

TEST_F(Pairs, OwnersSharingAJunctionAreNotSplit) {
    Row({0, 20, 30, 50}, {20, 10, 20});
    VrRecord* a = Owner(1, 3);
    // Starts where a ends, and is given the middle link by hand, so the link has two owners as in
    // the split case but no cut may follow.
    VrRecord* b = Link(VR_LINE, j_[3], j_[2], false);  // shares j3 with a
    Fit(b, 10);
    Own(l_[1], b);
    Merge_link_pairs();
    EXPECT_EQ(Count(VR_NODE), 0);
    EXPECT_EQ(Owners(l_[1]), (V{a, b}));
}

TEST_F(Pairs, AnOwnerInsideAnotherIsDeletedWhenItsPointsAllLieOnSharedLinks) {
    struct Case {
        int innerPoints;
        bool dropped;
    };
    // Inner owns links 1 and 2 with 10 points each. A count of 20 is fully covered by them; 21
    // leaves one point that no shared link explains, so inner must stay.
    for (const Case c : {Case{20, true}, Case{21, false}}) {
        SCOPED_TRACE(testing::Message() << "inner points " << c.innerPoints);
        Row({0, 10, 20, 30, 40}, {10, 10, 10, 10});
        VrRecord* outer = Owner(0, 4);
        VrRecord* inner = Owner(1, 3, c.innerPoints);
        Merge_link_pairs();
        EXPECT_EQ(Count(VR_LINE), c.dropped ? 1 : 2) << c.innerPoints;
        for (VrRecord* l : l_)
            EXPECT_EQ(Owners(l),
                      c.dropped || l == l_[0] || l == l_[3] ? V{outer} : (V{outer, inner}));
        // Row and Count both see earlier records, so each round starts from an empty set.
        V_Free_records_of_type(VR_LINK);
        V_Free_records_of_type(VR_LINE);
        V_Free_records_of_type(VR_BLOB);
        j_.clear();
        l_.clear();
    }
}

TEST_F(Pairs, SharedStretchesOfMoreThanTwentyLinksAreLeftAlone) {
    std::vector<int> xs;
    for (int i = 0; i <= 22; ++i) xs.push_back(10 * i);
    for (int x : xs) j_.push_back(Junction(VR_BLOB, x, 10));
    for (std::size_t i = 0; i + 1 < j_.size(); ++i) {
        l_.push_back(Link(VR_LINK, j_[i], j_[i + 1]));
        Fit(l_.back(), 10);
    }
    VrRecord* outer = Owner(0, 22);
    // Its 210 points all lie on shared links, so it would be dropped as an inner owner if the
    // stretch were shorter.
    VrRecord* inner = Owner(1, 22);  // 21 shared links
    Merge_link_pairs();
    EXPECT_EQ(Count(VR_LINE), 2);
    EXPECT_EQ(Owners(l_[5]), (V{outer, inner}));
}

TEST_F(Pairs, OverlappingOwnersAreCutBackToAJunctionPreferringABranch) {
    for (bool branch : {false, true}) {
        Row({0, 10, 20, 30, 40, 50, 60}, {10, 10, 10, 10, 10, 10});
        if (branch) Link(VR_LINK, j_[4], Junction(VR_BLOB, 40, 40));  // a third reference at x = 40
        // a owns links 1 to 5 and b links 0 to 4, so they share links 1 to 4 with 40 points; 20 of
        // these lie on either side of x = 30.
        VrRecord* a = Owner(1, 6);
        VrRecord* b = Owner(0, 5);
        Merge_link_pairs();
        // Plain choice: x = 30, the middle of the shared points; with a branch, x = 40.
        const std::size_t m = branch ? 4 : 3;
        EXPECT_EQ(a->link.start, j_[m]) << branch;
        EXPECT_EQ(a->link.x1, 10 * static_cast<int>(m));
        EXPECT_EQ(b->link.end, j_[m]) << branch;
        EXPECT_EQ(b->link.x2, 10 * static_cast<int>(m));
        for (std::size_t i = 0; i < l_.size(); ++i)
            EXPECT_EQ(Owners(l_[i]), i < m ? V{b} : V{a}) << branch << " link " << i;
        EXPECT_EQ(Count(VR_NODE), 0);
        V_Free_records_of_type(VR_LINK);
        V_Free_records_of_type(VR_LINE);
        V_Free_records_of_type(VR_BLOB);
        j_.clear();
        l_.clear();
    }
}

TEST_F(Pairs, OverlapWithoutAFittingJunctionIsCutInsideALink) {
    // The shared points crowd into the last shared link, so every junction lies in
    // the first quarter; the midpoint of the free ends (x = 45) lies inside that link.
    Row({0, 10, 20, 30, 40, 80, 90}, {10, 1, 1, 1, 100, 10});
    // The shared links 1 to 4 carry 1, 1, 1 and 100 points, so the junctions at x = 20, 30 and 40
    // have only 1, 2 and 3 of the 103 points before them.
    VrRecord* a = Owner(1, 6);
    VrRecord* b = Owner(0, 5);
    VrRecord* cut = l_[4];
    Merge_link_pairs();

    ASSERT_EQ(Count(VR_NODE), 1);
    VrRecord* node = obj_->obj.heads[VR_NODE];
    VrRecord* copy = obj_->obj.heads[VR_LINK];
    EXPECT_EQ(node->junc.cx, 45);
    EXPECT_EQ(node->junc.refs[0], cut);
    EXPECT_EQ(node->junc.refs[1], copy);
    EXPECT_EQ(cut->link.start, j_[4]);
    EXPECT_EQ(cut->link.end, node);
    EXPECT_EQ(cut->link.x2, 45);
    EXPECT_EQ(copy->link.start, node);
    EXPECT_EQ(copy->link.end, j_[5]);
    EXPECT_EQ(a->link.start, node);
    EXPECT_EQ(a->link.x1, 45);
    EXPECT_EQ(b->link.end, node);
    EXPECT_EQ(b->link.x2, 45);
    EXPECT_EQ(Owners(cut), V{b});
    EXPECT_EQ(Owners(copy), V{a});
    for (std::size_t i = 0; i < 4; ++i) EXPECT_EQ(Owners(l_[i]), V{b}) << i;
    EXPECT_EQ(Owners(l_[5]), V{a});
    bool inJ5 = false;
    // Walks the references until a null one, since the copy must have replaced the cut link at the
    // far junction whatever its position there.
    for (std::int16_t i = 0; VrRecord* r = V_Get_topo_ref(j_[5], i); ++i) {
        EXPECT_NE(r, cut);
        inJ5 = inJ5 || r == copy;
    }
    EXPECT_TRUE(inJ5);
}

}  // namespace
