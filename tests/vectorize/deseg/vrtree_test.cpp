// The spatial tree and the locational read over it.
#include <algorithm>
#include <cmath>
#include <map>
#include <random>
#include <set>
#include <vector>

#include "vectorize/deseg/vrlocread.h"
#include "vectorize/deseg/vrtree.h"
#include "vectorize/vrdb_util.h"

namespace {

// Fixture for the tree and the read over it. Its helpers make links from bare end coordinates,
// file them in tree_ and collect what a query or a read hands out. A test that reads by location
// must first make its tree the current one with Set_spatial_tree.
class SpatialTest : public VrDbTest {
protected:
    // The order matters: an open read may still hold a bucket list taken from the tree, so it is
    // closed before the tree goes, and the records the tree points to go last with the base class.
    // Tests that build no tree arrive here with tree_ null.
    void TearDown() override {
        Close_locational_read();
        Tree_destroy(tree_);
        VrDbTest::TearDown();
    }
    // A straight link from (x1, y1) to (x2, y2) in the current object, without junctions.
    VrRecord* Seg(int x1, int y1, int x2, int y2, unsigned type = VR_LINK) {
        // The ends are plain coordinates, not taken from junctions, so a test can place them on an
        // exact cell or polygon boundary. The record is not in the tree until File is called.
        VrRecord* r = V_Create_record(static_cast<std::uint16_t>(type));
        r->link.x1 = x1, r->link.y1 = y1, r->link.x2 = x2, r->link.y2 = y2;
        V_Link_record(r);
        return r;
    }
    // Files a record under the cell of each of its ends, from the coordinates it has at this
    // moment. A later change to the ends would leave it listed under the old codes.
    void File(VrRecord* r) {
        const std::uint32_t a = Tree_point_code(tree_, r->link.x1, r->link.y1);
        const std::uint32_t b = Tree_point_code(tree_, r->link.x2, r->link.y2);
        Tree_insert(r, a, tree_);
        // Ends in the same cell have equal codes. Without this test a short link would be listed
        // twice in one cell and the counts checked below would be wrong.
        if (b != a) Tree_insert(r, b, tree_);
    }
    // Collects into a multiset so that a test can see how often a record comes: once for each
    // visited cell that lists it. The order of the list is lost here, so tests of order read the
    // list themselves.
    static std::multiset<VrRecord*> Query(VrTree* tree, int x1, int y1, int x2, int y2) {
        std::multiset<VrRecord*> out;
        VrBucketList* list = Tree_query_box(tree, x1, y1, x2, y2);
        while (VrRecord* r = Bucket_list_next(list)) out.insert(r);
        Bucket_list_free(list);
        return out;
    }
    // Drains the read that is open and closes it, so each Open_locational_read in a test is paired
    // with one call of this.
    static std::vector<VrRecord*> ReadAll() {
        std::vector<VrRecord*> out;
        while (VrRecord* r = Next_locational_record()) out.push_back(r);
        Close_locational_read();
        return out;
    }
    // Reads the square of half side r about (x, y) from the current tree. The type filter is on,
    // so the result also depends on the mask last given to Set_locational_type_mask.
    static std::vector<VrRecord*> ReadSquare(int x, int y, int r, int visitOnce = 1) {
        VrIPoint poly[VR_SEARCH_POLY_MAX];
        short n;
        Search_square(static_cast<std::uint16_t>(x), static_cast<std::uint16_t>(y), poly, &n,
                      static_cast<short>(r));
        Open_locational_read(nullptr, poly, n, 1, visitOnce);
        return ReadAll();
    }
    // Twice the signed area by the cross products of neighbouring points. For (0,0), (0,10),
    // (10,10), (10,0) the terms are 0, -100, -100 and 0, giving -200: this order of points is the
    // negative orientation that the polygon routines are told to expect.
    static long long Area2(const VrIPoint* p, int n) {
        long long s = 0;
        for (int i = 0; i < n; ++i) {
            const VrIPoint& a = p[i];
            const VrIPoint& b = p[(i + 1) % n];
            s += static_cast<long long>(a.x) * b.y - static_cast<long long>(b.x) * a.y;
        }
        return s;
    }
    // Owned by the fixture, which destroys whatever tree is here at the end. A test that builds a
    // second tree must destroy the first itself.
    VrTree* tree_ = nullptr;
};

// ---- Tree ------------------------------------------------------------------------------

TEST_F(SpatialTest, CreateChoosesRootLevelsAndScaleFromTheBox) {
    // The root is the largest power of two not above the width, but at least one 32-pixel cell,
    // and deepest counts the halvings down to 32: 1024 / 32 = 2^5 gives 5. In these cases scale is
    // the smallest power of two that brings the larger side below 4096, the range of a 12-bit
    // coordinate field in a code: 60000 / 16 = 3750, while 60000 / 8 = 7500 would not fit.
    struct Case {
        int w, h, root, deepest, scale;
    } cases[] = {
        {2000, 1000, 1024, 5, 1},  // the first power of two W reaches
        {20, 10, 32, 0, 1},        // smaller than one cell: a single level
        {60000, 100, 32768, 10, 16},
        {5000, 5000, 4096, 7, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "case " << (&c - cases));
        // The box starts away from the origin so that width and height are seen to be extents and
        // not the maximum coordinates.
        VrTree* t = Tree_create(10, 20, 10 + c.w, 20 + c.h, VR_TREE_MIN_CELL);
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(t->rootSize, c.root) << c.w;
        EXPECT_EQ(t->deepest, c.deepest) << c.w;
        EXPECT_EQ(t->scale, c.scale) << c.w;
        EXPECT_EQ(t->cellUnit, 32) << c.w;
        for (int i = 0; i <= t->deepest; ++i) EXPECT_EQ(t->levelSize[i], c.root >> i);
        EXPECT_EQ(t->levelSize[t->deepest], 32);
        EXPECT_EQ(t->width, c.w);
        EXPECT_EQ(t->height, c.h);
        Tree_destroy(t);
    }
}

// A code holds the block's two coordinates relative to the box in 12 bits each, from bits 20 and
// 8, a quadrant bit in bits 4 to 7 and the level in the low four bits. A block is two cells wide
// and high, so cell 3 starts at 96 and belongs to the block at 64. The quadrant bit is 0x80 for
// even i and j, 0x40 for odd j only, 0x20 for odd i only and 0x10 when both are odd.
TEST_F(SpatialTest, PointCodePacksBlockQuadrantAndLevel) {
    tree_ = Tree_create(100, 200, 2100, 1200, 32);
    // Cell (3, 2): block (2, 2) at 64, 64 relative; i odd, j even: quadrant 0x20.
    EXPECT_EQ(Tree_point_code(tree_, 100 + 3 * 32 + 5, 200 + 2 * 32 + 1),
              (64u << 20) | (64u << 8) | 0x20u | 5u);
    // At the box's own corner both block coordinates are 0, which leaves just the quadrant and the
    // level. Level 5 is the finest one here: the width of 2000 gives a root of 1024.
    EXPECT_EQ(Tree_point_code(tree_, 100, 200), 0x80u | 5u);
    EXPECT_EQ(Tree_point_code(tree_, 100 + 32, 200 + 32) & 0xF0u, 0x10u);
    EXPECT_EQ(Tree_point_code(tree_, 100, 200 + 32) & 0xF0u, 0x40u);
    // The box's maximum is inside, one pixel beyond is not.
    EXPECT_NE(Tree_point_code(tree_, 2100, 1200), VR_TREE_OUTSIDE);
    EXPECT_EQ(Tree_point_code(tree_, 2101, 1200), VR_TREE_OUTSIDE);
    EXPECT_EQ(Tree_point_code(tree_, 2100, 1201), VR_TREE_OUTSIDE);
    EXPECT_EQ(Tree_point_code(tree_, 99, 500), VR_TREE_OUTSIDE);
    EXPECT_EQ(Tree_point_code(tree_, 500, 199), VR_TREE_OUTSIDE);
}

TEST_F(SpatialTest, RecordIsListedOncePerCellOfItsEnds) {
    tree_ = Tree_create(0, 0, 1000, 1000, 32);
    VrRecord* shortOne = Seg(40, 40, 50, 60);  // both ends in cell (1, 1)
    VrRecord* longOne = Seg(40, 40, 300, 40);  // two cells
    File(shortOne);
    File(longOne);
    auto all = Query(tree_, 0, 0, 1000, 1000);
    EXPECT_EQ(all.count(shortOne), 1u);
    EXPECT_EQ(all.count(longOne), 2u);
    // A box near the far end only.
    auto far = Query(tree_, 290, 30, 310, 50);
    // The box meets cell 9 in x (288 to 319) and cells 0 and 1 in y. The far end at 300 is in
    // there, while the start at 40 is in cell 1 of x and is not visited.
    EXPECT_EQ(far.count(longOne), 1u);
    EXPECT_EQ(far.count(shortOne), 0u);
    // Outside the tree's box: no list at all.
    EXPECT_EQ(Tree_query_box(tree_, 1001, 0, 1100, 50), nullptr);
    EXPECT_EQ(Tree_query_box(tree_, -50, -50, -1, 10), nullptr);
    // A point outside is never filed.
    VrRecord* outside = Seg(2000, 2000, 2001, 2001);
    // Both ends give VR_TREE_OUTSIDE, so the codes are equal and Tree_insert is called once with
    // that value. It must leave the tree unchanged.
    File(outside);
    EXPECT_EQ(Query(tree_, 0, 0, 1000, 1000).count(outside), 0u);
}

// Checks both directions against a plain scan of the records: an end inside the box must be found,
// and a found record must have an end no more than a cell away. The clamping below keeps both ends
// in the tree's box, so every record is really filed.
TEST_F(SpatialTest, QueryFindsEveryRecordWithAnEndInTheBoxAndNothingFar) {
    std::mt19937 rng(7);
    tree_ = Tree_create(0, 0, 3000, 2000, 32);
    std::uniform_int_distribution<int> X(0, 3000), Y(0, 2000), off(-80, 80);
    std::vector<VrRecord*> recs;
    for (int i = 0; i < 400; ++i) {
        const int x = X(rng), y = Y(rng);
        recs.push_back(
            Seg(x, y, std::clamp(x + off(rng), 0, 3000), std::clamp(y + off(rng), 0, 2000)));
        File(recs.back());
    }
    // Remove a few again: they must not come back.
    std::set<VrRecord*> removed;
    // Removal needs the same codes the record was filed under. The ends have not changed since
    // File, so computing them again gives those codes, and the test for equal codes mirrors the
    // one in File.
    for (int i = 0; i < 400; i += 7) {
        VrRecord* r = recs[i];
        const std::uint32_t a = Tree_point_code(tree_, r->link.x1, r->link.y1);
        const std::uint32_t b = Tree_point_code(tree_, r->link.x2, r->link.y2);
        Tree_remove(r, a, tree_);
        if (b != a) Tree_remove(r, b, tree_);
        removed.insert(r);
    }
    // Slack widens the box on all four sides: 0 asks whether an end is truly inside, 32 allows for
    // a whole cell being returned when the box only touches it.
    auto endIn = [](const VrRecord* r, int x1, int y1, int x2, int y2, int slack) {
        auto in = [&](int x, int y) {
            return x >= x1 - slack && x <= x2 + slack && y >= y1 - slack && y <= y2 + slack;
        };
        return in(r->link.x1, r->link.y1) || in(r->link.x2, r->link.y2);
    };
    for (int q = 0; q < 60; ++q) {
        const int x1 = X(rng), y1 = Y(rng);
        const int x2 = std::min(3000, x1 + 150), y2 = std::min(2000, y1 + 100);
        auto got = Query(tree_, x1, y1, x2, y2);
        for (VrRecord* r : recs) {
            if (removed.count(r)) {
                EXPECT_EQ(got.count(r), 0u);
                continue;
            }
            if (endIn(r, x1, y1, x2, y2, 0)) {
                // At least once, not exactly once: a link whose ends lie in two visited cells
                // comes twice.
                EXPECT_GE(got.count(r), 1u) << q;
            }
            // Only cells meeting the box are visited: an end lies within one cell.
            if (got.count(r)) {
                // For example a box ending at x = 100 still visits the cell from 96 to 127, so an
                // end at 127 may come although it is 27 pixels past the box.
                EXPECT_TRUE(endIn(r, x1, y1, x2, y2, 32)) << q;
            }
        }
    }
}

// The records of a box straight from the tree come in the order of its bucket list,
// holes left by removals and boxes reaching past the tree's box included.
TEST_F(SpatialTest, RecordsInBoxComeInTheBucketListsOrder) {
    std::mt19937 rng(11);
    tree_ = Tree_create(0, 0, 3000, 2000, 32);
    std::uniform_int_distribution<int> X(0, 3000), Y(0, 2000), off(-80, 80);
    std::vector<VrRecord*> recs;
    for (int i = 0; i < 600; ++i) {
        const int x = X(rng), y = Y(rng);
        recs.push_back(
            Seg(x, y, std::clamp(x + off(rng), 0, 3000), std::clamp(y + off(rng), 0, 2000)));
        File(recs.back());
    }
    // Taking out every fifth record after all are filed leaves gaps inside the buckets, which both
    // ways of reading must pass over alike.
    for (int i = 0; i < 600; i += 5) {
        VrRecord* r = recs[std::size_t(i)];
        const std::uint32_t a = Tree_point_code(tree_, r->link.x1, r->link.y1);
        const std::uint32_t b = Tree_point_code(tree_, r->link.x2, r->link.y2);
        Tree_remove(r, a, tree_);
        if (b != a) Tree_remove(r, b, tree_);
    }
    std::uniform_int_distribution<int> side(0, 700);
    for (int q = 0; q < 80; ++q) {
        // The shift by 200 lets boxes begin before the tree's box, and the sides of up to 700 let
        // them run past its far edges. A side of 0 gives a box of a single column or row.
        const int x1 = X(rng) - 200, y1 = Y(rng) - 200;
        const int x2 = x1 + side(rng), y2 = y1 + side(rng);
        std::vector<VrRecord*> listed;
        VrBucketList* list = Tree_query_box(tree_, x1, y1, x2, y2);
        while (VrRecord* r = Bucket_list_next(list)) listed.push_back(r);
        Bucket_list_free(list);
        std::vector<VrRecord*> direct;
        Tree_records_in_box(tree_, x1, y1, x2, y2, &direct);
        // The vectors are compared element by element, so order and repeats count. A record with
        // ends in two visited cells must come twice, at the same places, from both.
        EXPECT_EQ(direct, listed) << q;
    }
    std::vector<VrRecord*> outside;
    Tree_records_in_box(tree_, 3100, 0, 3200, 100, &outside);
    EXPECT_TRUE(outside.empty());
}

TEST_F(SpatialTest, FullBlockWithAHoleTakesTheNewRecordInTheHole) {
    VrBucket* head = nullptr;
    VrRecord* r[6];
    // All six have the same ends; the bucket tells them apart by pointer alone.
    for (auto& x : r) x = Seg(0, 0, 1, 1);
    for (int i = 0; i < 4; ++i) Bucket_add(r[i], &head);
    ASSERT_NE(head, nullptr);
    EXPECT_EQ(head->used, 4);
    EXPECT_EQ(head->next, nullptr);
    // Removing from the middle leaves the other records where they are and clears the packed flag,
    // which marks that the block has a hole.
    Bucket_remove(r[1], &head);
    EXPECT_EQ(head->packed, 0);
    // The block has no free slot at its end, so the records are moved together first: r0, r2, r3
    // close up and r4 takes the fourth slot. Chaining a block here would let lists grow with every
    // removal and insertion.
    Bucket_add(r[4], &head);
    EXPECT_EQ(head->next, nullptr);  // squeezed, no second block
    EXPECT_EQ(head->used, 4);
    EXPECT_EQ(head->slot[0], r[0]);
    EXPECT_EQ(head->slot[1], r[2]);
    EXPECT_EQ(head->slot[3], r[4]);
    // A full packed block chains a second one; emptying both frees them.
    Bucket_add(r[5], &head);
    ASSERT_NE(head->next, nullptr);
    EXPECT_EQ(head->next->slot[0], r[5]);
    // r5 is the only record of the second block, so that block empties first. The last removal
    // empties the first block too and must set head to null, as the caller's pointer would
    // otherwise refer to a freed block.
    for (VrRecord* x : {r[5], r[0], r[2], r[3], r[4]}) Bucket_remove(x, &head);
    // Here the chain is already empty, so this covers removal through a null head as well as of an
    // absent record.
    Bucket_remove(r[1], &head);  // not there: harmless
    EXPECT_EQ(head, nullptr);
}

TEST_F(SpatialTest, CadGridFilesUnmarkedLinksOfTypesOneToThree) {
    VrRecord* link = Seg(10, 10, 200, 10, VR_LINK);
    VrRecord* arcCand = Seg(300, 300, 310, 300, VR_LINK_ARCCAND);
    VrRecord* arc = Seg(500, 500, 520, 540, VR_LINK_ARC);
    VrRecord* line = Seg(10, 10, 200, 10, VR_LINE);
    VrRecord* owned = Seg(12, 12, 30, 30, VR_LINK);
    // The mark is a bit added to the type field, set before either grid is built. It must keep the
    // link out of both grids, although its type alone would let it in.
    owned->type |= VR_MARK_OWNED;
    VrRecord* curve = Seg(15, 15, 20, 20, VR_CURVE);
    tree_ = Build_cad_grid(0, 0, 600, 600);
    auto got = Query(tree_, 0, 0, 600, 600);
    // The counts follow from 32-pixel cells: 10 and 200 fall in cells 0 and 6, so the link is
    // listed twice; 300 and 310 share cell 9, so the arc candidate is listed once; 500 and 520
    // fall in cells 15 and 16.
    EXPECT_EQ(got.count(link), 2u);
    EXPECT_EQ(got.count(arcCand), 1u);
    EXPECT_EQ(got.count(arc), 2u);
    EXPECT_EQ(got.count(line), 0u);
    EXPECT_EQ(got.count(owned), 0u);
    EXPECT_EQ(got.count(curve), 0u);
    // The fixture destroys just the tree that tree_ holds at the end, so the first one goes before
    // the pointer is reused.
    Tree_destroy(tree_);
    tree_ = Build_map_grid(0, 0, 600, 600);
    got = Query(tree_, 0, 0, 600, 600);
    EXPECT_EQ(got.count(line), 2u);
    EXPECT_EQ(got.count(curve), 1u);
    EXPECT_EQ(got.count(owned), 0u);
    EXPECT_EQ(Set_spatial_tree(tree_), tree_);
    EXPECT_EQ(Get_spatial_tree(), tree_);
}

TEST_F(SpatialTest, BoxAndSegmentCodesUseTheFinestFittingBlock) {
    tree_ = Tree_create(0, 0, 1000, 1000, 32);
    ASSERT_EQ(tree_->rootSize, 512);  // levels 512 .. 32, deepest 4
    // Inside one 64-pixel block of finest cells.
    EXPECT_EQ(Tree_box_code(tree_, 70, 70, 100, 100), (64u << 20) | (64u << 8) | 0xF0u | 4u);
    // Crossing the 128 boundary needs a block of 128-pixel cells (level 2).
    EXPECT_EQ(Tree_box_code(tree_, 120, 10, 140, 20), (0u << 20) | (0u << 8) | 0xF0u | 2u);
    // A diagonal segment through a 64-block touches two of its cells only.
    EXPECT_EQ(Tree_segment_code(tree_, 66, 66, 90, 90) & 0xF0u, 0x80u);
    // The segment satisfies x + y = 186. It starts in the lower-x, higher-y cell (0x40), passes y
    // = 96 at x = 90 into the cell at (64, 64) (0x80), then passes x = 96 at y = 90 into the
    // higher-x, lower-y cell (0x20). It never enters the fourth cell, so 0x10 stays clear where a
    // box code would set it.
    EXPECT_EQ(Tree_segment_code(tree_, 66, 120, 120, 66) & 0xF0u, 0x40u | 0x20u | 0x80u);
    EXPECT_EQ(Tree_point_code(tree_, 66, 66) & 0xF0u, 0x80u);
    // A filed box is found from each of its cells.
    VrRecord* r = Seg(66, 66, 120, 120);
    // One insertion with a code that has all four quadrant bits set lists the record in four
    // cells, hence the count of 4 for the whole box and 1 for a box inside the last cell. One
    // removal with the same code must take out all four.
    Tree_insert(r, Tree_box_code(tree_, 66, 66, 120, 120), tree_);
    EXPECT_EQ(Query(tree_, 0, 0, 1000, 1000).count(r), 4u);
    EXPECT_EQ(Query(tree_, 110, 110, 115, 115).count(r), 1u);
    Tree_remove(r, Tree_box_code(tree_, 66, 66, 120, 120), tree_);
    EXPECT_EQ(Query(tree_, 0, 0, 1000, 1000).count(r), 0u);
    // Quarter arc about (500, 500) from 90 to 0 degrees: box (500, 500)-(600, 600).
    EXPECT_EQ(Tree_arc_code(tree_, {500, 600}, {600, 500}, {500, 500}, 100),
              Tree_box_code(tree_, 500, 500, 600, 600));
    // The long way round covers the whole circle.
    EXPECT_EQ(Tree_arc_code(tree_, {600, 500}, {500, 600}, {500, 500}, 100),
              Tree_box_code(tree_, 400, 400, 600, 600));
}

// ---- Locational read -------------------------------------------------------------------

TEST_F(SpatialTest, PointInPolygonInsideOutsideAndBoundary) {
    // The orientation passed to Point_in_polygon must match the order of the points, and both
    // polygons here run the negative way. The spare last element of each array is (0, 0), which
    // repeats the first point.
    VrIPoint sq[5] = {{0, 0}, {0, 10}, {10, 10}, {10, 0}};  // negative orientation
    ASSERT_LT(Area2(sq, 4), 0);
    VrIPoint tri[4] = {{0, 0}, {5, 10}, {10, 0}};
    // The answer is 1 inside, 0 outside and -1 on an edge or corner. The triangle's sides are y =
    // 2x and y = 20 - 2x, so (2, 4) and (8, 4) lie exactly on them.
    struct Case {
        const VrIPoint* poly;
        int n, x, y, want;
    } cases[] = {
        {sq, 4, 5, 5, 1},  {sq, 4, 15, 5, 0},   {sq, 4, -1, 5, 0},  {sq, 4, 5, 11, 0},
        {sq, 4, 0, 0, -1}, {sq, 4, 10, 10, -1}, {tri, 3, 5, 3, 1},  {tri, 3, 1, 8, 0},
        {tri, 3, 9, 8, 0}, {tri, 3, 2, 4, -1},  {tri, 3, 8, 4, -1}, {tri, 3, 5, 10, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << "," << c.y);
        EXPECT_EQ(Point_in_polygon(c.x, c.y, c.poly, c.n, VR_POLY_NEGATIVE), c.want);
    }
    // Points on an axis-parallel edge count as inside for the read.
    for (VrIPoint p : {VrIPoint{5, 0}, VrIPoint{5, 10}, VrIPoint{0, 5}, VrIPoint{10, 5}})
        EXPECT_NE(Point_in_polygon(p.x, p.y, sq, 4, VR_POLY_NEGATIVE), 0) << p.x << "," << p.y;
}

TEST_F(SpatialTest, ClipToWindowKeepsTheRegionInside) {
    // One vector serves every call, and each result replaces the one before.
    std::vector<VrIPoint> out;
    VrIPoint inside[4] = {{10, 10}, {10, 20}, {20, 20}, {20, 10}};
    EXPECT_EQ(Clip_polygon_to_window(inside, 4, 0, 0, 100, 100, out), 4);
    EXPECT_EQ(out[2].x, 20);
    VrIPoint away[4] = {{-50, 10}, {-50, 20}, {-40, 20}, {-40, 10}};
    EXPECT_EQ(Clip_polygon_to_window(away, 4, 0, 0, 100, 100, out), 0);
    VrIPoint around[4] = {{-10, -10}, {-10, 200}, {200, 200}, {200, -10}};
    // The polygon covers the whole window without a point inside it, so the result must be made of
    // the window's four corners.
    ASSERT_EQ(Clip_polygon_to_window(around, 4, 0, 0, 100, 100, out), 4);
    for (const VrIPoint& p : out) EXPECT_TRUE((p.x == 0 || p.x == 100) && (p.y == 0 || p.y == 100));
    VrIPoint left[4] = {{-20, 0}, {-20, 10}, {20, 10}, {20, 0}};
    Clip_polygon_to_window(left, 4, 0, 0, 100, 100, out);
    // Clipping must keep the orientation, since the point test below is told it is negative. What
    // remains is x from 0 to 20, so (10, 5) is still inside and (-5, 5) has been cut off.
    EXPECT_LT(Area2(out.data(), static_cast<int>(out.size())), 0);
    EXPECT_EQ(Point_in_polygon(10, 5, out.data(), static_cast<int>(out.size()), VR_POLY_NEGATIVE),
              1);
    EXPECT_EQ(Point_in_polygon(-5, 5, out.data(), static_cast<int>(out.size()), VR_POLY_NEGATIVE),
              0);
}

TEST_F(SpatialTest, SearchAreaAheadOfAHorizontalEnd) {
    VrRecord* r = Seg(20, 50, 100, 50);
    r->link.dx = 32767, r->link.dy = 0;
    VrIPoint poly[VR_SEARCH_POLY_MAX];
    short n = 0;
    // The area starts 10 pixels back from the end at x = 100 and is 50 long, so it reaches 140,
    // and it is 10 wide to each side of the line. A point of (-1, -1) follows the last one.
    Search_area_ahead(r, 0, poly, &n, 50);
    ASSERT_EQ(n, 4);
    const VrIPoint want[5] = {{90, 40}, {90, 60}, {140, 60}, {140, 40}, {-1, -1}};
    for (int i = 0; i < 5; ++i) EXPECT_TRUE(poly[i].x == want[i].x && poly[i].y == want[i].y) << i;
    // At the start the direction is turned to point away from the other end, whatever
    // its sign in the record.
    r->link.dx = -32767;
    // The mirror image about the start at x = 20: from 30 back to -20. Coordinates may go negative
    // here, and the points are taken in the order that keeps the orientation negative.
    Search_area_ahead(r, 1, poly, &n, 50);
    const VrIPoint atStart[4] = {{30, 60}, {30, 40}, {-20, 40}, {-20, 60}};
    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE(poly[i].x == atStart[i].x && poly[i].y == atStart[i].y) << i;
    EXPECT_LT(Area2(poly, 4), 0);
}

// The band follows the arc's circle past the chosen end and must not cover the arc itself.
TEST_F(SpatialTest, SearchAreaAlongArcIsANegativeBandBeyondTheEnd) {
    // Quarter arc about (500, 500), r 100, from (500, 600) (90 degrees) down to (600, 500).
    VrRecord* arc = Seg(500, 600, 600, 500, VR_LINK_ARC);
    arc->link.cx = 500, arc->link.cy = 500, arc->link.radius = 100;
    // The two angles are places on the circle: beyondDeg must be covered by the band and
    // insideDeg, on the arc, must not. With r = 100 a distance of 60 turns 0.6 radians, about 34
    // degrees, so from the start at 90 it reaches 110. The counts are 2 * (B + 1): 4, 16 and 26
    // for B of 1, 7 and 12.
    struct Case {
        int atStart;
        short distance;
        int count;
        double beyondDeg, insideDeg;
    } cases[] = {
        {1, 60, 4, 110, 70},  // B = 1
        {0, 60, 4, -20, 20},
        {1, 200, 16, 160, 60},   // A = 1.9, B = 7
        {0, 500, 26, -200, 45},  // B capped at 12
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "case " << (&c - cases));
        VrIPoint poly[VR_SEARCH_POLY_MAX];
        short n = 0;
        EXPECT_EQ(Search_area_along_arc(arc, c.atStart, poly, &n, c.distance), c.count);
        ASSERT_EQ(n, c.count);
        EXPECT_LT(Area2(poly, n), 0) << c.distance;
        for (int i = 0; i < n; ++i) {
            const double d = std::hypot(poly[i].x - 500.0, poly[i].y - 500.0);
            EXPECT_GE(d, 100 - 31) << i;
            EXPECT_LE(d, 100 + 31) << i;
        }
        // Turns an angle into the nearest pixel of the circle: -20 degrees gives (594, 466).
        auto at = [](double deg) {
            const double a = deg * 3.14159265358979 / 180;
            return VrIPoint{static_cast<int>(std::lround(500 + 100 * std::cos(a))),
                            static_cast<int>(std::lround(500 + 100 * std::sin(a)))};
        };
        // Compared with 0 and not with 1, since a point on the band's boundary also counts as
        // covered.
        EXPECT_NE(Point_in_polygon(at(c.beyondDeg).x, at(c.beyondDeg).y, poly, n, VR_POLY_NEGATIVE),
                  0);
        EXPECT_EQ(Point_in_polygon(at(c.insideDeg).x, at(c.insideDeg).y, poly, n, VR_POLY_NEGATIVE),
                  0);
    }
}

TEST_F(SpatialTest, ReadByJunctionHandsOutReferencesEndingThere) {
    VrRecord* j = Junction(VR_BLOB, 100, 100);
    VrRecord* a = Junction(VR_BLOB, 200, 100);
    VrRecord* k1 = Link(VR_LINK, j, a);
    VrRecord* loop = Link(VR_LINK_ARC, j, j);  // referenced twice by j
    VrRecord* k2 = Link(VR_LINK_ARCCAND, a, j);
    // Both ends are at a, and the reference from j is added by hand, so j lists a link that does
    // not end there. The read must drop it by testing the ends, whichever flags are given.
    VrRecord* stranger = Link(VR_LINK, a, a, false);
    V_Add_topo_ref(j, stranger);  // referenced but ends elsewhere
    Set_locational_type_mask(0xFFFF);
    Open_locational_read(j, nullptr, 0, 1, 1);
    EXPECT_EQ(ReadAll(), (std::vector<VrRecord*>{k1, loop, k2}));
    // Without visit-once the loop comes twice; with the mask of types 1 and 2 only those.
    Open_locational_read(j, nullptr, 0, 0, 0);
    // The loop comes once for each of its two references, in the order in which j holds them.
    EXPECT_EQ(ReadAll(), (std::vector<VrRecord*>{k1, loop, loop, k2}));
    Set_locational_type_mask(VR_MASK_STRAIGHT_RUN_LINKS);
    Open_locational_read(j, nullptr, 0, 1, 1);
    EXPECT_EQ(ReadAll(), (std::vector<VrRecord*>{k1, k2}));
    EXPECT_EQ(Next_locational_record(), nullptr);  // closed
}

TEST_F(SpatialTest, ReadByLocationTestsEndPointsAgainstThePolygon) {
    tree_ = Tree_create(0, 0, 1000, 1000, 32);
    Set_spatial_tree(tree_);
    VrRecord* inside = Seg(100, 100, 400, 400);
    VrRecord* onEdge = Seg(90, 150, 10, 150);    // start on the left edge
    VrRecord* onVertex = Seg(110, 90, 300, 20);  // end... start on the corner
    // The start is moved onto the polygon's corner before File runs, so the record is filed under
    // the cell of its new start.
    onVertex->link.x1 = 90, onVertex->link.y1 = 90;
    // Both ends, at x = 50 and x = 250, are outside the square from 90 to 210. The read looks at
    // ends alone, so this link never comes, with or without the type filter.
    VrRecord* crossing = Seg(50, 120, 250, 120);  // middle crosses, ends outside
    VrRecord* wrongType = Seg(120, 120, 130, 130, VR_LINK_ARC);
    VrRecord* line = Seg(125, 125, 700, 700, VR_LINE);
    for (VrRecord* r : {inside, onEdge, onVertex, crossing, wrongType, line}) File(r);
    Set_locational_type_mask(VR_MASK_STRAIGHT_RUN_LINKS);
    VrIPoint poly[VR_SEARCH_POLY_MAX] = {{90, 90}, {90, 210}, {210, 210}, {210, 90}};
    Open_locational_read(nullptr, poly, 4, 1, 1);
    auto got = ReadAll();
    std::multiset<VrRecord*> s(got.begin(), got.end());
    EXPECT_EQ(s, (std::multiset<VrRecord*>{inside, onEdge, onVertex}));
    // Without the type filter the arc comes too; the line is not in the tree's files
    // as a line would be in a real pass, but here it is filed and found.
    Open_locational_read(nullptr, poly, 4, 0, 1);
    got = ReadAll();
    s = std::multiset<VrRecord*>(got.begin(), got.end());
    EXPECT_EQ(s, (std::multiset<VrRecord*>{inside, onEdge, onVertex, wrongType, line}));
}

TEST_F(SpatialTest, VisitOnceHandsOutARecordFiledTwiceOnce) {
    tree_ = Tree_create(0, 0, 1000, 1000, 32);
    Set_spatial_tree(tree_);
    // The ends at x = 100 and 150 are in cells 3 and 4, and the square covers 85 to 165, so both
    // listings pass the polygon test and only the visit mark can hold back the second.
    VrRecord* r = Seg(100, 100, 150, 100);  // two cells, both in the square
    File(r);
    Set_locational_type_mask(2);
    EXPECT_EQ(ReadSquare(125, 100, 40), std::vector<VrRecord*>{r});
    EXPECT_EQ(ReadSquare(125, 100, 40, 0), (std::vector<VrRecord*>{r, r}));
    // A square partly left of x = 0 finds what its part inside finds.
    VrRecord* nearOrigin = Seg(5, 100, 60, 100);
    File(nearOrigin);
    EXPECT_EQ(ReadSquare(0, 100, 20), std::vector<VrRecord*>{nearOrigin});
    // Wholly outside the tree: nothing.
    EXPECT_TRUE(ReadSquare(3000, 3000, 20).empty());
}

TEST_F(SpatialTest, VisitGenerationWrapStillHandsOutEveryRecord) {
    tree_ = Tree_create(0, 0, 1000, 1000, 32);
    Set_spatial_tree(tree_);
    VrRecord* a = Seg(100, 100, 110, 100);
    VrRecord* b = Seg(105, 105, 300, 300);
    File(a);
    File(b);
    Set_locational_type_mask(2);
    // With visit-once a read stamps each record it hands out with its generation number in work
    // and skips records already carrying it. Starting at 65534 puts the wrap between the first and
    // second read: 65535 is followed by 1, not 0. The stamps of 65535 left by the first read must
    // not hide the records from the second, nor the stamps of 1 from the third.
    vrSetVisitGeneration(65534);
    EXPECT_EQ(ReadSquare(105, 100, 20).size(), 2u);  // generation 65535
    EXPECT_EQ(a->work, 65535);
    EXPECT_EQ(ReadSquare(105, 100, 20).size(), 2u);  // wrapped to 1
    EXPECT_EQ(vrGetVisitGeneration(), 1);
    EXPECT_EQ(a->work, 1);
    EXPECT_EQ(ReadSquare(105, 100, 20).size(), 2u);
}

TEST_F(SpatialTest, OpeningANewReadClosesTheOpenOne) {
    tree_ = Tree_create(0, 0, 1000, 1000, 32);
    Set_spatial_tree(tree_);
    VrRecord* r = Seg(100, 100, 110, 100);
    File(r);
    Set_locational_type_mask(2);
    VrIPoint poly[VR_SEARCH_POLY_MAX];
    short n;
    Search_square(100, 100, poly, &n, 20);
    // Search_square also puts the (-1, ...) end mark after its four points, so the array needs
    // room for one more than n.
    EXPECT_EQ(poly[4].x, -1);
    Open_locational_read(nullptr, poly, n, 1, 1);
    Open_locational_read(nullptr, poly, n, 1, 1);  // the first read's list is freed
    EXPECT_EQ(ReadAll(), std::vector<VrRecord*>{r});
    // No current tree: nothing found.
    Set_spatial_tree(nullptr);
    EXPECT_TRUE(ReadSquare(100, 100, 20).empty());
}

}  // namespace
