// Vector desegmentation: which runs of links become lines, what the lines look like,
// and what the joined links carry afterwards.
#include "vectorize/deseg/vrdesegv.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "vectorize/core/vrgeom.h"
#include "vectorize/core/vrrunstate.h"
#include "vectorize/deseg/vrcombine.h"
#include "vectorize/deseg/vrlocread.h"
#include "vectorize/deseg/vrtree.h"
#include "vectorize/vrdb_util.h"

namespace {

class Desegv : public VrDbTest {
protected:
    void TearDown() override {
        if (tree_) Tree_destroy(tree_);
        VrDbTest::TearDown();
    }

    // A straight link from a to b whose regression data hold one point per pixel step
    // along it, widened by `thick` rows on either side (horizontal links only), and
    // whose fitted line comes from those points.
    VrRecord* Seg(VrRecord* a, VrRecord* b, int thick = 0, unsigned type = VR_LINK) {
        VrRecord* l = Link(type, a, b);
        l->link.reg = V_Create_regres();
        const int x1 = a->junc.cx, y1 = a->junc.cy, x2 = b->junc.cx, y2 = b->junc.cy;
        const int steps = std::max(std::abs(x2 - x1), std::abs(y2 - y1));
        for (int i = 0; i <= steps; ++i) {
            const int x = steps ? x1 + (x2 - x1) * i / steps : x1;
            const int y = steps ? y1 + (y2 - y1) * i / steps : y1;
            for (int o = -thick; o <= thick; ++o)
                V_Regres_add_point(l->link.reg, static_cast<std::uint16_t>(x),
                                   static_cast<std::uint16_t>(y + o));
        }
        l->link.pntlength = static_cast<std::uint16_t>(l->link.reg->n);
        VrLineFit fit{};
        V_Fit_line(l->link.reg, 0, &fit);
        l->link.cx = fit.cx, l->link.cy = fit.cy, l->link.dx = fit.dx, l->link.dy = fit.dy;
        return l;
    }
    // Junctions along y = 50 at the given x positions.
    std::vector<VrRecord*> Row(std::initializer_list<int> xs, int y = 50, unsigned type = VR_BLOB) {
        std::vector<VrRecord*> js;
        for (int x : xs) js.push_back(Junction(type, x, y));
        return js;
    }
    std::vector<VrRecord*> Lines() const {
        std::vector<VrRecord*> v;
        for (VrRecord* r = obj_->obj.heads[VR_LINE]; r; r = r->next) v.push_back(r);
        return v;
    }
    static int OwnedBy(const std::vector<VrRecord*>& links, const VrRecord* line) {
        int n = 0;
        for (const VrRecord* l : links) n += V_Has_owner(l, line) ? 1 : 0;
        return n;
    }
    void BuildTree() {
        tree_ = Build_cad_grid(0, 0, 400, 400);
        Set_spatial_tree(tree_);
    }
    VrTree* tree_ = nullptr;
};

// The line's start point and start junction belong together, and so do its ends.
void ExpectEnds(const VrRecord* line, VrRecord* ja, VrRecord* jb) {
    const VrLinkBody& l = line->link;
    EXPECT_EQ(l.x1, l.start->junc.cx);
    EXPECT_EQ(l.y1, l.start->junc.cy);
    EXPECT_EQ(l.x2, l.end->junc.cx);
    EXPECT_EQ(l.y2, l.end->junc.cy);
    EXPECT_TRUE((l.start == ja && l.end == jb) || (l.start == jb && l.end == ja));
}

TEST_F(Desegv, TopologicalRunBecomesOneOwningLine) {
    // Five collinear links in a row, created in several orders (the scan starts from
    // the last created, so the seed lies at either end or in the middle) and with some
    // links running against the others.
    struct Case {
        int order[5];
        unsigned reversed;  // bit i: link i runs right to left
    } cases[] = {{{0, 1, 2, 3, 4}, 0},
                 {{4, 3, 2, 1, 0}, 0},
                 {{0, 1, 3, 4, 2}, 0},
                 {{0, 4, 1, 3, 2}, 0x15},
                 {{2, 3, 1, 0, 4}, 0x0A}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "order " << c.order[0] << c.order[1] << c.order[2]
                                        << c.order[3] << c.order[4] << " reversed " << c.reversed);
        std::vector<VrRecord*> j = Row({0, 20, 40, 60, 80, 100});
        std::vector<VrRecord*> links(5);
        std::uint32_t points = 0;
        for (int i : c.order) {
            links[i] = (c.reversed >> i) & 1 ? Seg(j[i + 1], j[i]) : Seg(j[i], j[i + 1]);
            points += links[i]->link.reg->n;
        }
        Set_deseg_spread_limit(256);
        Deseg_vectors(VR_LINK, VR_MASK_STRAIGHT_RUN_LINKS, 0, 10, 3, 0);

        const std::vector<VrRecord*> lines = Lines();
        ASSERT_EQ(lines.size(), 1u);
        const VrRecord* line = lines[0];
        ExpectEnds(line, j.front(), j.back());
        EXPECT_EQ(line->link.width, 10);
        EXPECT_EQ(line->link.pntlength, points);
        ASSERT_NE(line->link.reg, nullptr);
        EXPECT_EQ(line->link.reg->n, points);
        EXPECT_EQ(line->link.cy, 50);
        EXPECT_EQ(line->link.dy, 0);
        EXPECT_EQ(std::abs(line->link.dx), 32767);
        for (const VrRecord* o : line->link.owners) EXPECT_EQ(o, nullptr);
        for (VrRecord* l : links) {
            EXPECT_EQ(l->link.owners[0], line);
            EXPECT_EQ(l->link.owners[1], nullptr);
            EXPECT_EQ(l->type & 0x0FFF, VR_MARK_OWNED | VR_FLAG_LINE_ONCE);
        }
        // The links stay where they were; junctions do not reference the line.
        EXPECT_EQ(Count(VR_LINK), 5);
        for (VrRecord* jj : j)
            for (int k = 0; V_Get_topo_ref(jj, static_cast<std::int16_t>(k)); ++k)
                EXPECT_NE(V_Get_topo_ref(jj, static_cast<std::int16_t>(k)), line);

        // A second pass finds every link marked and joins nothing more.
        Deseg_vectors(VR_LINK, VR_MASK_STRAIGHT_RUN_LINKS, 0, 2, 1, 0);
        EXPECT_EQ(Lines().size(), 1u);

        V_Free_records_of_type(VR_LINE);
        V_Free_records_of_type(VR_LINK);
        V_Free_records_of_type(VR_BLOB);
    }
}

TEST_F(Desegv, ShortOrClosedRunsAreNotJoined) {
    // Two links only.
    {
        std::vector<VrRecord*> j = Row({0, 30, 60});
        Seg(j[0], j[1]);
        Seg(j[1], j[2]);
        Deseg_vectors(VR_LINK, VR_MASK_STRAIGHT_RUN_LINKS, 0, 2, 1, 0);
        EXPECT_EQ(Count(VR_LINE), 0);
    }
    V_Free_records_of_type(VR_LINK);
    V_Free_records_of_type(VR_BLOB);
    // Three links whose last one, drawn on to the right, ends at the first junction:
    // the run closes on itself.
    {
        std::vector<VrRecord*> j = Row({0, 30, 60, 90});
        Seg(j[0], j[1]);
        Seg(j[1], j[2]);
        VrRecord* back = Seg(j[2], j[3]);
        V_Remove_topo_references(j[3], back);
        back->link.end = j[0];
        V_Add_topo_ref(j[0], back);
        Deseg_vectors(VR_LINK, VR_MASK_STRAIGHT_RUN_LINKS, 0, 2, 1, 0);
        EXPECT_EQ(Count(VR_LINE), 0);
    }
}

TEST_F(Desegv, ElongationThresholds) {
    // Three links of 5 pixels (6 points each, width 2 pixels): point count 18, so
    // (18 x 5) / 10 = 9; each seed has (6 x 5) / 10 = 3.
    struct Case {
        std::uint16_t minElongation, minSeed;
        bool joined;
    } cases[] = {{9, 3, true}, {10, 3, false}, {2, 3, true}, {2, 4, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.minElongation << " / " << c.minSeed);
        std::vector<VrRecord*> j = Row({0, 5, 10, 15});
        for (int i = 0; i < 3; ++i) Seg(j[i], j[i + 1]);
        Deseg_vectors(VR_LINK, VR_MASK_STRAIGHT_RUN_LINKS, 0, c.minElongation, c.minSeed, 0);
        EXPECT_EQ(Count(VR_LINE), c.joined ? 1 : 0);
        V_Free_records_of_type(VR_LINE);
        V_Free_records_of_type(VR_LINK);
        V_Free_records_of_type(VR_BLOB);
    }
}

TEST_F(Desegv, BendEndsTheRun) {
    // Three links along x meet three links along y at the corner (60, 50).
    std::vector<VrRecord*> h = Row({0, 20, 40, 60});
    VrRecord* v1 = Junction(VR_BLOB, 60, 70);
    VrRecord* v2 = Junction(VR_BLOB, 60, 90);
    VrRecord* v3 = Junction(VR_BLOB, 60, 110);
    std::vector<VrRecord*> horiz, vert;
    for (int i = 0; i < 3; ++i) horiz.push_back(Seg(h[i], h[i + 1]));
    vert.push_back(Seg(h[3], v1));
    vert.push_back(Seg(v1, v2));
    vert.push_back(Seg(v2, v3));
    Deseg_vectors(VR_LINK, VR_MASK_STRAIGHT_RUN_LINKS, 0, 10, 3, 0);
    const std::vector<VrRecord*> lines = Lines();
    ASSERT_EQ(lines.size(), 2u);
    const VrRecord* hl = lines[0]->link.dy == 0 ? lines[0] : lines[1];
    const VrRecord* vl = hl == lines[0] ? lines[1] : lines[0];
    EXPECT_EQ(OwnedBy(horiz, hl), 3);
    EXPECT_EQ(OwnedBy(vert, hl), 0);
    EXPECT_EQ(OwnedBy(vert, vl), 3);
    ExpectEnds(hl, h[0], h[3]);
    ExpectEnds(vl, h[3], v3);
}

TEST_F(Desegv, SpreadLimitAndBentRunRescue) {
    // Links three rows thick: a root mean square spread of about 0.8 pixel (about 209
    // in 1/256 pixel). Long links make a run long enough (point count over width above
    // 20) to be rescued under a tighter limit; short ones do not.
    struct Case {
        int step;
        std::int16_t limit;
        bool joined;
    } cases[] = {{6, 256, true}, {6, 100, false}, {30, 100, true}, {30, 256, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "step " << c.step << " limit " << c.limit);
        std::vector<VrRecord*> j = Row({0, c.step, 2 * c.step, 3 * c.step});
        for (int i = 0; i < 3; ++i) Seg(j[i], j[i + 1], 1);
        Set_deseg_spread_limit(c.limit);
        EXPECT_EQ(Get_deseg_spread_limit(), c.limit);
        Deseg_vectors(VR_LINK, VR_MASK_STRAIGHT_RUN_LINKS, 0, 2, 1, 0);
        EXPECT_EQ(Count(VR_LINE), c.joined ? 1 : 0);
        V_Free_records_of_type(VR_LINE);
        V_Free_records_of_type(VR_LINK);
        V_Free_records_of_type(VR_BLOB);
    }
}

TEST_F(Desegv, OwnedCandidates) {
    // The middle of three links (marked, so it only extends runs) already has owners
    // elsewhere, or one lying exactly over it: it may extend a run only with fewer
    // than three owners and no owner ending where the run would enter it.
    struct Case {
        int owners;
        bool ownerEndsAtJoint;
        bool joined;
    } cases[] = {{0, false, true}, {2, false, true}, {3, false, false}, {1, true, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.owners << " owners, at joint " << c.ownerEndsAtJoint);
        std::vector<VrRecord*> j = Row({0, 20, 40, 60});
        VrRecord* first = Seg(j[0], j[1]);
        VrRecord* middle = Seg(j[1], j[2]);
        VrRecord* last = Seg(j[2], j[3]);
        std::vector<VrRecord*> others;
        for (int k = 0; k < c.owners; ++k) {
            VrRecord* o = V_Create_record(VR_LINE_ARC);
            o->link.x1 = 300, o->link.y1 = 300 + k, o->link.x2 = 350, o->link.y2 = 300 + k;
            if (c.ownerEndsAtJoint)
                o->link.x1 = 20, o->link.y1 = 50, o->link.x2 = 40, o->link.y2 = 50;
            V_Link_record(o);
            Own(middle, o);
            others.push_back(o);
        }
        Deseg_vectors(VR_LINK, VR_MASK_STRAIGHT_RUN_LINKS, 0, 2, 1, 0);
        ASSERT_EQ(Count(VR_LINE), c.joined ? 1 : 0);
        if (c.joined) {
            VrRecord* line = obj_->obj.heads[VR_LINE];
            EXPECT_EQ(first->link.owners[0], line);
            EXPECT_EQ(last->link.owners[0], line);
            EXPECT_EQ(middle->link.owners[c.owners], line);
            EXPECT_EQ(middle->type & 0x0FFF, VR_MARK_OWNED | VR_FLAG_LINE_ONCE);
        }
        V_Free_records_of_type(VR_LINE);
        V_Free_records_of_type(VR_LINE_ARC);
        V_Free_records_of_type(VR_LINK);
        V_Free_records_of_type(VR_BLOB);
    }
}

TEST_F(Desegv, StubBesideAnOwnedLineDoesNotDoubleIt) {
    // A line of links with a stub of a few pixels that edge noise leaves beside it: a spur
    // sticking out sideways at a joint, or the second branch of the fork at a square end
    // (the first branch joins the line). The first pass joins the line; in the second the
    // stub seeds a run, and with the ratio waiver and a spread swamped by the line's points
    // it would re-own the line's links as a second line lying over the first.
    struct Case {
        const char* name;
        int x[5], y[5];        // the line's junctions
        int stubFrom, sx, sy;  // the stub runs from (sx, sy) to junction stubFrom
    } cases[] = {{"sideways spur", {50, 51, 52, 53, 54}, {0, 20, 40, 60, 80}, 2, 50, 40},
                 {"end fork", {0, 20, 40, 60, 64}, {50, 50, 50, 50, 52}, 3, 63, 48}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<VrRecord*> j;
        for (int k = 0; k < 5; ++k) j.push_back(Junction(VR_BLOB, c.x[k], c.y[k]));
        std::vector<VrRecord*> links;
        for (int k = 0; k < 4; ++k) links.push_back(Seg(j[k], j[k + 1]));
        VrRecord* stub = Seg(Junction(VR_BLOB, c.sx, c.sy), j[c.stubFrom]);
        Set_deseg_spread_limit(256);
        Deseg_vectors(VR_LINK, VR_MASK_STRAIGHT_RUN_LINKS, 0, 10, 3, 0);
        ASSERT_EQ(Lines().size(), 1u);
        EXPECT_EQ(OwnedBy(links, Lines()[0]), 4);
        Deseg_vectors(VR_LINK, VR_MASK_STRAIGHT_RUN_LINKS, 0, 2, 1, 0);
        EXPECT_EQ(Lines().size(), 1u);
        for (const VrRecord* l : links) EXPECT_EQ(l->link.owners[1], nullptr);
        EXPECT_EQ(stub->link.owners[0], nullptr);
        V_Free_records_of_type(VR_LINE);
        V_Free_records_of_type(VR_LINK);
        V_Free_records_of_type(VR_BLOB);
    }
}

TEST_F(Desegv, OwnedAgainFlag) {
    // A link that already carries a work flag gets 0x2 instead of 0x1.
    std::vector<VrRecord*> j = Row({0, 20, 40, 60});
    VrRecord* a = Seg(j[0], j[1]);
    VrRecord* b = Seg(j[1], j[2]);
    VrRecord* c = Seg(j[2], j[3]);
    b->type |= VR_FLAG_ARC_ONCE;
    Deseg_vectors(VR_LINK, VR_MASK_STRAIGHT_RUN_LINKS, 0, 2, 1, 0);
    ASSERT_EQ(Count(VR_LINE), 1);
    EXPECT_EQ(a->type & 0x0FFF, VR_MARK_OWNED | VR_FLAG_LINE_ONCE);
    EXPECT_EQ(b->type & 0x0FFF, VR_MARK_OWNED | VR_FLAG_ARC_ONCE | VR_FLAG_LINE_AGAIN);
    EXPECT_EQ(c->type & 0x0FFF, VR_MARK_OWNED | VR_FLAG_LINE_ONCE);
}

TEST_F(Desegv, HundredMembersAtTheStartSideEndTheRun) {
    // 105 links from left to right; the first seed is the rightmost (created last), so
    // its start side reaches 100 members and its end side is never tried. The five
    // links left over make their own line: they may not continue into the first
    // line's links, whose owner ends exactly at the shared point.
    std::vector<VrRecord*> j;
    for (int i = 0; i <= 105; ++i) j.push_back(Junction(VR_BLOB, 10 + 10 * i, 50));
    std::vector<VrRecord*> links;
    for (int i = 0; i < 105; ++i) links.push_back(Seg(j[i], j[i + 1]));
    Deseg_vectors(VR_LINK, VR_MASK_STRAIGHT_RUN_LINKS, 0, 10, 3, 0);
    const std::vector<VrRecord*> lines = Lines();
    ASSERT_EQ(lines.size(), 2u);
    const VrRecord* big = OwnedBy(links, lines[0]) == 100 ? lines[0] : lines[1];
    const VrRecord* small = big == lines[0] ? lines[1] : lines[0];
    EXPECT_EQ(OwnedBy(links, big), 100);
    EXPECT_EQ(OwnedBy(links, small), 5);
    ExpectEnds(big, j[5], j[105]);
    ExpectEnds(small, j[0], j[5]);
    for (VrRecord* l : links) EXPECT_EQ(l->link.owners[1], nullptr);
}

TEST_F(Desegv, MapThroughRunsAreLeftToThePolylinePass) {
    // Four links along y = 50 between two bends; every junction a node with two
    // references, unless the right end is a blob of three.
    struct Case {
        int mapTopology;
        bool busyEnd;
        bool joined;
    } cases[] = {{1, false, false}, {0, false, true}, {1, true, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "map " << c.mapTopology << " busy end " << c.busyEnd);
        std::vector<VrRecord*> j = Row({0, 20, 40, 60, 80}, 50, VR_NODE);
        if (c.busyEnd) {
            V_Delete_record(j[4]);
            j[4] = Junction(VR_BLOB, 80, 50);
        }
        VrRecord* top = Junction(VR_BLOB, 0, 0);
        VrRecord* bottom = Junction(VR_BLOB, 80, 100);
        Seg(top, j[0]);
        std::vector<VrRecord*> run;
        for (int i = 0; i < 4; ++i) run.push_back(Seg(j[i], j[i + 1]));
        Seg(j[4], bottom);
        if (c.busyEnd) Seg(j[4], Junction(VR_BLOB, 120, 20));
        Deseg_vectors(VR_LINK, VR_MASK_STRAIGHT_LINKS, 0, 10, 3, c.mapTopology);
        EXPECT_EQ(Count(VR_LINE), c.joined ? 1 : 0);
        for (VrRecord* l : run) {
            EXPECT_EQ((l->type & VR_FLAG_THROUGH_RUN) != 0, !c.joined);
            EXPECT_EQ(l->link.owners[0] != nullptr, c.joined);
        }
        // Flagged links never seed again.
        Deseg_vectors(VR_LINK, VR_MASK_STRAIGHT_LINKS, 0, 10, 3, 0);
        EXPECT_EQ(Count(VR_LINE), c.joined ? 1 : 0);
        V_Free_records_of_type(VR_LINE);
        V_Free_records_of_type(VR_LINK);
        V_Free_records_of_type(VR_BLOB);
        V_Free_records_of_type(VR_NODE);
    }
}

TEST_F(Desegv, GapIsBridgedOnlyWithAJoinDistance) {
    // Two pairs of links on one line with a 30-pixel gap: neither pair is long enough
    // alone, and only a spatial run jumps the gap. Links meeting at a junction are
    // merged, so the line owns the two merged links.
    for (int distance : {0, 50}) {
        SCOPED_TRACE(distance);
        std::vector<VrRecord*> j = Row({10, 30, 50, 80, 100, 120});
        VrRecord* a = Seg(j[0], j[1]);
        VrRecord* b = Seg(j[2], j[1]);  // runs against a
        VrRecord* c = Seg(j[3], j[4]);
        VrRecord* d = Seg(j[4], j[5]);
        const std::uint32_t points =
            a->link.reg->n + b->link.reg->n + c->link.reg->n + d->link.reg->n;
        BuildTree();
        Deseg_vectors(VR_LINK, VR_MASK_STRAIGHT_RUN_LINKS, static_cast<std::uint16_t>(distance), 20,
                      5, 0);
        Tree_destroy(tree_);
        tree_ = nullptr;
        if (distance == 0) {
            EXPECT_EQ(Count(VR_LINE), 0);
            EXPECT_EQ(Count(VR_LINK), 4);
        } else {
            ASSERT_EQ(Count(VR_LINE), 1);
            VrRecord* line = obj_->obj.heads[VR_LINE];
            ExpectEnds(line, j[0], j[5]);
            EXPECT_EQ(line->link.reg->n, points);
            EXPECT_EQ(line->link.pntlength, points);
            // b and d were absorbed and are gone; a and c span their pairs.
            ASSERT_EQ(Count(VR_LINK), 2);
            const VrRecord* left = obj_->obj.heads[VR_LINK];
            const VrRecord* right = left->next;
            if (left->link.x1 + left->link.x2 > right->link.x1 + right->link.x2)
                std::swap(left, right);
            EXPECT_EQ(std::min(left->link.x1, left->link.x2), 10);
            EXPECT_EQ(std::max(left->link.x1, left->link.x2), 50);
            EXPECT_EQ(std::min(right->link.x1, right->link.x2), 80);
            EXPECT_EQ(std::max(right->link.x1, right->link.x2), 120);
            for (const VrRecord* l : {left, right}) {
                EXPECT_EQ(l->link.owners[0], line);
                EXPECT_TRUE(l->type & VR_MARK_OWNED);
            }
            // The junctions now name the survivors only.
            EXPECT_EQ(V_Get_topo_ref(j[2], 0), left);
            EXPECT_EQ(V_Get_topo_ref(j[5], 0), right);
        }
        V_Free_records_of_type(VR_LINE);
        V_Free_records_of_type(VR_LINK);
        V_Free_records_of_type(VR_BLOB);
    }
}

TEST_F(Desegv, WhollyNearerCandidateWinsOverHigherScore) {
    // Beyond the gap lie a short link close to the run's end and a long one further
    // on, both in the search area. The long one scores higher, but the short one lies
    // wholly nearer, so the run takes it first and then the long one.
    std::vector<VrRecord*> j = Row({10, 30, 50, 60, 66, 90, 200});
    VrRecord* a = Seg(j[0], j[1]);
    Seg(j[1], j[2]);
    VrRecord* shortLink = Seg(j[3], j[4]);
    VrRecord* longLink = Seg(j[5], j[6]);
    BuildTree();
    Deseg_vectors(VR_LINK, VR_MASK_STRAIGHT_RUN_LINKS, 100, 20, 5, 0);
    ASSERT_EQ(Count(VR_LINE), 1);
    VrRecord* line = obj_->obj.heads[VR_LINE];
    EXPECT_TRUE(V_Has_owner(shortLink, line));
    EXPECT_TRUE(V_Has_owner(longLink, line));
    // b met a at a junction and was merged into it.
    EXPECT_TRUE(V_Has_owner(a, line));
    EXPECT_EQ(Count(VR_LINK), 3);
    EXPECT_EQ(std::max(a->link.x1, a->link.x2), 50);
    ExpectEnds(line, j[0], j[6]);
}

TEST_F(Desegv, CandidateGeometry) {
    VrRecord* p = Junction(VR_BLOB, 0, 0);
    VrRecord* q = Junction(VR_BLOB, 0, 0);
    VrRecord* c = Link(VR_LINK, p, q, false);
    struct Case {
        int x1, y1, x2, y2;
        int beyond;
        int nx, ny;
    } cases[] = {
        {110, 50, 130, 50, 1, 110, 50},  // ahead of the end (100, 50), starting near it
        {130, 50, 110, 50, 1, 110, 50},  // the same, running the other way
        {90, 50, 80, 50, 0, 0, 0},       // back along the chain
        {110, 50, 130, 99, 1, 110, 50},  // far end 49 pixels off the line
        {110, 50, 130, 100, 0, 0, 0},    // 50 pixels off
        {100, 60, 100, 90, 0, 0, 0},     // square to the chain at its end: the foot is P
    };
    const VrIPoint P{100, 50}, Q{0, 50};
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << k.x1 << "," << k.y1 << " - " << k.x2 << "," << k.y2);
        c->link.x1 = k.x1, c->link.y1 = k.y1, c->link.x2 = k.x2, c->link.y2 = k.y2;
        VrCandidateEnds e{};
        EXPECT_EQ(Candidate_beyond_end(c, P, Q, &e), k.beyond);
        if (k.beyond) {
            EXPECT_EQ(e.N.x, k.nx);
            EXPECT_EQ(e.N.y, k.ny);
            EXPECT_LE(e.dN, e.dF);
        }
    }
    // A vertical chain growing downwards (Q below P) takes candidates above P.
    c->link.x1 = 0, c->link.y1 = 40, c->link.x2 = 0, c->link.y2 = 10;
    VrCandidateEnds e{};
    EXPECT_EQ(Candidate_beyond_end(c, VrIPoint{0, 50}, VrIPoint{0, 90}, &e), 1);
    EXPECT_EQ(Candidate_beyond_end(c, VrIPoint{0, 50}, VrIPoint{0, 10}, &e), 0);
    // P equal to Q gives no direction to lie beyond.
    EXPECT_EQ(Candidate_beyond_end(c, VrIPoint{0, 50}, VrIPoint{0, 50}, &e), 0);
}

TEST_F(Desegv, DirectionAgreementBounds) {
    // Directions about 0.5 degree apart: (32767, 0) is skipped outright, (-32767, 0)
    // is not; the ratio of run to candidate length picks the bound.
    const std::int16_t off = 286;  // atan(286 / 32767) = 0.50 degree
    struct Case {
        std::int16_t ax, ay, bx, by;
        unsigned ratio;
        int agree;
    } cases[] = {
        {32767, 0, 32766, off, 1000, 1},  // exact horizontal: no test
        {-32767, 0, -32766, off, 10, 1},  // short ratio: no bound
        {-32767, 0, -32766, off, 11, 1},  // 1 degree bound
        {-32767, 0, -32766, off, 21, 0},  // 0.3 degree bound
        {-32767, 0, 32767, -1, 50, 1},    // first component 32767 in the second
        {-32767, 0, -32767, 0, 500, 1},   // identical
        {-32767, 0, -32767, 20, 40, 1},   // 0.035 degree within the 0.3 degree bound
        {-32767, 0, -32767, 20, 500, 0},  // but not for a very long run
        {-32767, 0, -32767, 100, 40, 1},  // 0.17 degree
        {-32767, 0, -32767, 100, 50, 0},
        {0, -32767, 0, 32766, 30, 1},  // opposite senses agree (|cos|)
        {0, 0, -32767, 0, 30, 0},      // no direction at all
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.ax << "," << c.ay << " / " << c.bx << "," << c.by
                                        << " ratio " << c.ratio);
        EXPECT_EQ(Directions_agree(c.ax, c.ay, c.bx, c.by, c.ratio), c.agree);
    }
}

TEST_F(Desegv, ExtensionAllowedByOwners) {
    VrRecord* a = Junction(VR_BLOB, 0, 0);
    VrRecord* b = Junction(VR_BLOB, 10, 0);
    VrRecord* r = Link(VR_LINK, a, b);
    auto owner = [&](int x1, int y1, int x2, int y2) {
        VrRecord* o = V_Create_record(VR_LINE);
        o->link.x1 = x1, o->link.y1 = y1, o->link.x2 = x2, o->link.y2 = y2;
        V_Link_record(o);
        Own(r, o);
    };
    EXPECT_EQ(Extension_allowed(r, VrIPoint{0, 0}), 1);
    owner(50, 50, 60, 60);
    EXPECT_EQ(Extension_allowed(r, VrIPoint{0, 0}), 1);
    owner(40, 40, 0, 0);  // ends at N
    EXPECT_EQ(Extension_allowed(r, VrIPoint{0, 0}), 0);
    EXPECT_EQ(Extension_allowed(r, VrIPoint{10, 0}), 1);
    owner(70, 70, 80, 80);  // a third owner
    EXPECT_EQ(Extension_allowed(r, VrIPoint{10, 0}), 0);
}

TEST_F(Desegv, EndsNearLine) {
    VrRecord* a = Junction(VR_BLOB, 0, 52);
    VrRecord* b = Junction(VR_BLOB, 40, 48);
    VrRecord* r = Link(VR_LINK, a, b, false);
    const VrLineFit fit{20, 50, 32767, 0};
    EXPECT_EQ(Ends_near_line(fit, 2, r), 1);
    EXPECT_EQ(Ends_near_line(fit, 1, r), 0);
    r->link.y2 = 50;
    EXPECT_EQ(Ends_near_line(fit, 1, r), 0);  // both ends must be near
}

}  // namespace

// A spatial pass on several threads builds its runs ahead and joins them in the seeds'
// order, building again any run whose seed or searched cells an earlier join changed.
// Rows of dashes, each row a little tilted, lie close enough that their search areas
// take in the rows beside them, and dashes meeting at a junction are merged as their
// runs are joined: the lines and the links left are those of one thread.
TEST_F(Desegv, SpatialRunsAreTheSameOnAnyNumberOfThreads) {
    struct Outcome {
        std::vector<std::vector<int>> lines, links;
        bool operator==(const Outcome&) const = default;
    };
    auto run = [&](int threads) {
        vrRunState().conversion.threads = threads;
        for (int row = 0; row < 40; ++row) {
            VrRecord* prev = nullptr;
            for (int k = 0; k < 24; ++k) {
                const int x = 10 + k * 26, y = 20 + row * 9 + (row % 3) * k / 8;
                // Every third dash meets the one before at a junction; the others leave a
                // gap the run must jump.
                VrRecord* a = prev && k % 3 == 0 ? prev : Junction(VR_BLOB, x, y);
                VrRecord* b =
                    Junction(VR_BLOB, x + 20 + (k % 3 == 2 ? 6 : 0), y + (row % 5 == 4 ? 1 : 0));
                Seg(a, b);
                prev = b;
            }
        }
        tree_ = Build_cad_grid(0, 0, 700, 420);
        Set_spatial_tree(tree_);
        Deseg_vectors(VR_LINK, VR_MASK_STRAIGHT_RUN_LINKS, 50, 20, 5, 0);
        Set_spatial_tree(nullptr);
        Tree_destroy(tree_);
        tree_ = nullptr;
        Outcome out;
        for (VrRecord* r = obj_->obj.heads[VR_LINE]; r; r = r->next) {
            const VrLinkBody& l = r->link;
            out.lines.push_back(
                {l.x1, l.y1, l.x2, l.y2, l.cx, l.cy, l.dx, l.dy, l.width, int(l.reg->n)});
        }
        for (VrRecord* r = obj_->obj.heads[VR_LINK]; r; r = r->next) {
            const VrLinkBody& l = r->link;
            std::vector<int> v{l.x1, l.y1, l.x2, l.y2, r->type & VR_WORK_FLAGS};
            for (VrRecord* o : Owners(r)) {
                const auto lines = Lines();
                v.push_back(int(std::find(lines.begin(), lines.end(), o) - lines.begin()));
            }
            out.links.push_back(v);
        }
        V_Free_records_of_type(VR_LINE);
        V_Free_records_of_type(VR_LINK);
        V_Free_records_of_type(VR_BLOB);
        return out;
    };
    const Outcome one = run(1);
    ASSERT_GT(one.lines.size(), 40u);
    for (int threads : {2, 8}) {
        SCOPED_TRACE(threads);
        EXPECT_TRUE(run(threads) == one);
    }
    vrRunState().conversion.threads = 0;
}
