#include <algorithm>
#include <set>

#include "vectorize/core/vrcheck.h"
#include "vectorize/core/vrdebug.h"
#include "vectorize/vrfront_util.h"
#include "vectorize/vrtest.h"
#include "vectorize/vrtrace_util.h"

using namespace vrtrace;

namespace {

class Tracer : public VrTest {
protected:
    ResultPtr Trace(const std::vector<std::string>& rows) {
        return ResultPtr(VrTracer(Picture(rows)));
    }
};

// A row of n centre pixels of value 10.
std::string Ones(int n) { return std::string(std::size_t(n), '1'); }

VrTraceNode* NodeAt(const VrTraceResult* r, int x, int y) {
    for (VrTraceNode* n : Nodes(r))
        if (n->x == x && n->y == y) return n;
    return nullptr;
}

TEST_F(Tracer, StraightStrokesBecomeOneLinkBetweenTheirEnds) {
    struct Case {
        std::vector<std::string> rows;
        Pixel from, to;
        std::string codes;
    };
    const Case cases[] = {
        {{"11111"}, {0, 0}, {4, 0}, "0000"},
        {{"1", "1", "1", "1"}, {0, 0}, {0, 3}, "222"},
        {{"1...", ".1..", "..1.", "...1"}, {0, 0}, {3, 3}, "111"},
        {{"...1", "..1.", ".1..", "1..."}, {3, 0}, {0, 3}, "333"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "case " << (&c - cases));
        auto r = Trace(c.rows);
        ASSERT_EQ(Links(r.get()).size(), 1u);
        ASSERT_EQ(Nodes(r.get()).size(), 2u);
        const VrTraceLink* l = r->links;
        EXPECT_EQ(Pixel(l->start->x, l->start->y), c.from);
        EXPECT_EQ(Pixel(l->end->x, l->end->y), c.to);
        EXPECT_EQ(Codes(l), c.codes);
        Path(l);
        const auto e = Entries(l);
        EXPECT_EQ(e[0].code, -1);
        EXPECT_EQ(e[0].value, 10);
        EXPECT_EQ(vrTraceType(l), 0u);
    }
}

TEST_F(Tracer, IsolatedPixelIsANodeWithoutLinks) {
    auto r = Trace({".4."});
    ASSERT_EQ(Nodes(r.get()).size(), 1u);
    EXPECT_EQ(r->links, nullptr);
    EXPECT_EQ(r->nodes->value, 40);
    EXPECT_EQ(r->nodes->linkCount, 0);
}

TEST_F(Tracer, ResultCarriesTheObjectsBoxAndValuesAlongTheChain) {
    auto r = Trace({"..12345", "......#"});
    ASSERT_EQ(Links(r.get()).size(), 1u);
    EXPECT_EQ(r->xmin, 2);
    EXPECT_EQ(r->xmax, 6);
    EXPECT_EQ(r->ymin, 0);
    EXPECT_EQ(r->ymax, 1);
    EXPECT_EQ(r->pixelCount, 6);
    const auto e = Entries(r->links);
    ASSERT_EQ(e.size(), 5u);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(e[std::size_t(i)].value, 10 * (i + 1));
}

TEST_F(Tracer, LongChainsSpillIntoFurtherBlocks) {
    auto r = Trace({Ones(40)});
    ASSERT_EQ(Links(r.get()).size(), 1u);
    const VrTraceLink* l = r->links;
    ASSERT_NE(l->chain->next, nullptr);
    ASSERT_NE(l->chain->next->next, nullptr);
    EXPECT_EQ(l->chain->next->prev, l->chain);
    EXPECT_EQ(Entries(l).size(), 40u);  // 18 + 18 + 4
    EXPECT_EQ(l->steps, 39);
}

TEST_F(Tracer, RingClosesOnOneNodeWithTwoLinkEnds) {
    auto r = Trace({".11.", "1..1", ".11."});
    ASSERT_EQ(Links(r.get()).size(), 1u);
    ASSERT_EQ(Nodes(r.get()).size(), 1u);
    const VrTraceLink* l = r->links;
    EXPECT_EQ(l->start, l->end);
    EXPECT_EQ(l->start->linkCount, 2);
    EXPECT_EQ(l->steps, 6);
    const auto path = Path(l);
    EXPECT_EQ(std::set<Pixel>(path.begin(), path.end()).size(), 6u);
    ExpectLinkedBothWays(r.get());
}

TEST_F(Tracer, DegreeTwoNodesAreMergedAndReversedLinksRunBackwards) {
    // The corner makes three links (two nodes joined by one vertical step); the apex of
    // the roof makes two links that both start at the apex.
    struct Case {
        std::vector<std::string> rows;
        std::string codes;
    };
    const Case cases[] = {
        {{"111.....", "..111111"}, "00200000"},
        {{"..1..", ".1.1.", "1...1"}, "5533"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "case " << (&c - cases));
        auto r = Trace(c.rows);
        ASSERT_EQ(Links(r.get()).size(), 1u) << c.rows[0];
        ASSERT_EQ(Nodes(r.get()).size(), 2u);
        EXPECT_EQ(Codes(r->links), c.codes);
        Path(r->links);
        ExpectLinkedBothWays(r.get());
    }
}

TEST_F(Tracer, MergingStopsAtJunctionsAndEnds) {
    auto r = Trace({"1...1", ".1.1.", "..1..", "..1..", "..1.."});
    ASSERT_EQ(Links(r.get()).size(), 3u);
    VrTraceNode* fork = NodeAt(r.get(), 2, 2);
    ASSERT_NE(fork, nullptr);
    EXPECT_EQ(fork->linkCount, 3);
    int ends = 0;
    for (VrTraceNode* n : Nodes(r.get())) ends += n->linkCount == 1;
    EXPECT_EQ(ends, 3);
    for (VrTraceLink* l : Links(r.get())) Path(l);
    ExpectLinkedBothWays(r.get());
}

// A junction at the left end of a stroke that runs right and down, with a spur drawn
// above it: the spur rows are placed so that column 2 of them is the junction's column.
std::vector<std::string> SpurFigure(std::vector<std::string> spur, int length) {
    const std::string pad(10, '.');
    std::vector<std::string> rows;
    for (auto& s : spur) rows.push_back(pad + s);
    rows.push_back(pad + ".." + Ones(length));
    for (int i = 0; i < length; ++i) rows.push_back(pad + "..1");
    return rows;
}

// A figure of a stroke with one spur: a pruned spur leaves one link between two ends,
// merged through the old junction; a kept one, three links and three ends.
void ExpectSpurPruned(const VrTraceResult* r, bool pruned) {
    int ends = 0;
    for (VrTraceNode* n : Nodes(r)) ends += n->linkCount == 1;
    EXPECT_EQ(ends, pruned ? 2 : 3);
    EXPECT_EQ(Links(r).size(), pruned ? 1u : 3u);
    for (VrTraceLink* l : Links(r)) Path(l);
    ExpectLinkedBothWays(r);
}

TEST_F(Tracer, SpursGoWhenNoLongerThanTheThreshold) {
    struct Case {
        const char* what;
        std::vector<std::string> spur;
        int length;  // over 50: threshold 20; within 50 x 50: threshold 10
        bool pruned;
    };
    const Case cases[] = {
        {"orthogonal 20 at 20", {"..1", "..1"}, 55, true},
        {"orthogonal 30 at 20", {"..1", "..1", "..1"}, 55, false},
        {"diagonal 28 at 20, end values 18 and 10", {"I..", ".1."}, 55, true},
        {"diagonal 28 at 20, end values 17 and 10", {"H..", ".1."}, 55, false},
        {"orthogonal 10 at 10", {"..1"}, 20, true},
        {"orthogonal 20 at 10", {"..1", "..1"}, 20, false},
        {"diagonal 14 at 10, end values 14 and 10", {".E."}, 20, true},
        {"diagonal 14 at 10, end values 13 and 10", {".D."}, 20, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto r = Trace(SpurFigure(c.spur, c.length));
        ExpectSpurPruned(r.get(), c.pruned);
        if (c.pruned) {
            // The former junction took part in pruning and keeps the mark.
            VrTraceNode* corner = NodeAt(r.get(), 12, int(c.spur.size()));
            EXPECT_EQ(corner, nullptr) << "merged away";
        }
    }
}

// A spur the length rule keeps (a small object, length 30 less a value drop of 10 is over
// 10) goes when its end stays within the stroke's width plus a pixel and the stroke runs
// straight on through its root; a longer one, or one off a corner, stays.
TEST_F(Tracer, SpursWithinTheStrokesWidthGoOffStraightStrokesOnly) {
    const std::string stroke(10, '3');
    auto spur = [](int length, int column) {
        std::vector<std::string> rows;
        for (int i = 0; i < length; ++i)
            rows.push_back(std::string(std::size_t(column), '.') + "1");
        return rows;
    };
    struct Case {
        const char* what;
        std::vector<std::string> rows;
        bool pruned;
    };
    std::vector<Case> cases;
    {
        auto rows = spur(3, 10);
        rows.push_back(stroke + "2" + stroke);
        cases.push_back({"3 pixels off a straight stroke of half-width 3", rows, true});
    }
    {
        auto rows = spur(4, 10);
        rows.push_back(stroke + "2" + stroke);
        cases.push_back({"4 pixels off a straight stroke of half-width 3", rows, false});
    }
    {
        auto rows = spur(3, 10);
        rows.push_back(std::string(10, '.') + "2" + stroke);
        for (int i = 0; i < 10; ++i) rows.push_back(std::string(10, '.') + "3");
        cases.push_back({"3 pixels off a corner", rows, false});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto r = Trace(c.rows);
        ExpectSpurPruned(r.get(), c.pruned);
    }
}

// Edge noise leaves spurs in clusters, which the single spur's test misreads: a
// neighbouring spur's root a diagonal step away bends the way on, and a spur pair forked off
// a short stub sees only the stub as its way on. The stroke's direction is read past such
// roots and a stub's spurs are judged from the node the stub leaves; spurs reaching beyond
// the stroke stay.
TEST_F(Tracer, ClustersOfSpursWithinTheStrokeGo) {
    auto col = [](int x, char v) { return std::string(std::size_t(x), '.') + v; };
    // A vertical stroke of half-width 3 that steps one column right at two spur roots.
    auto stepped = [&](int spur) {
        std::vector<std::string> rows;
        for (int i = 0; i < 10; ++i) rows.push_back(col(11, '3'));
        rows.push_back(col(11, '2') + std::string(std::size_t(spur), '1'));
        rows.push_back(std::string(std::size_t(10 - spur), '.') +
                       std::string(std::size_t(spur), '1') + "2");
        for (int i = 0; i < 10; ++i) rows.push_back(col(10, '3'));
        return rows;
    };
    // A horizontal stroke of half-width 4 with a 2-pixel stub holding two diagonal spurs.
    auto forked = [&](int reach) {
        std::vector<std::string> rows;
        for (int i = reach; i >= 1; --i)
            rows.push_back(col(20 - i, '1') + std::string(std::size_t(2 * i - 1), '.') + '1');
        rows.push_back(col(20, '2'));
        rows.push_back(col(20, '2'));
        rows.push_back(std::string(20, '4') + "2" + std::string(20, '4'));
        return rows;
    };
    struct Case {
        const char* what;
        std::vector<std::string> rows;
        int ends;  // 2: every spur gone
    };
    const Case cases[] = {
        {"3-pixel spurs rooted a diagonal step apart", stepped(3), 2},
        {"5-pixel spurs rooted a diagonal step apart", stepped(5), 4},
        {"2-pixel spurs forked off a 2-pixel stub", forked(2), 2},
        {"4-pixel spurs forked off a 2-pixel stub", forked(4), 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto r = Trace(c.rows);
        int ends = 0;
        for (VrTraceNode* n : Nodes(r.get())) ends += n->linkCount == 1;
        EXPECT_EQ(ends, c.ends);
        if (c.ends == 2) {
            EXPECT_EQ(Links(r.get()).size(), 1u);
        }
        for (VrTraceLink* l : Links(r.get())) Path(l);
        ExpectLinkedBothWays(r.get());
    }
}

TEST_F(Tracer, AnIsolatedStrokeIsNeverPruned) {
    auto r = Trace({"11"});
    ASSERT_EQ(Links(r.get()).size(), 1u);
    EXPECT_EQ(r->links->steps, 1);
}

TEST_F(Tracer, ThirteenthLinkAtANodeFailsThroughTheLog) {
    VrTraceNode node{};
    VrTraceLink link{};
    for (int i = 0; i < VR_TRACE_NODE_LINKS; ++i) vrTraceAttachLink(&node, &link);
    EXPECT_EQ(node.linkCount, VR_TRACE_NODE_LINKS);
    EXPECT_THROW(vrTraceAttachLink(&node, &link), VrAbort);
    EXPECT_EQ(node.linkCount, VR_TRACE_NODE_LINKS);
    EXPECT_NE(LogText().find("VrTracer - too many links at a node"), std::string::npos);
}

// ---- Real figures through the whole front end ----------------------------------------------

// Copies a trace graph into a record database: nodes become blobs, links straight links
// referenced by both their ends (twice by a node they start and end at).
VrDatabaseHandle* ToDatabase(const VrTraceResult* r) {
    VrDatabaseHandle* db = vrCreateVrDatabaseHandle();
    VrObject* o = V_Create_record(VR_OBJECT);
    vrDbAddObject(o, db);
    V_Set_object_chain(o);
    V_Set_current_object(o);
    std::map<const VrTraceNode*, VrRecord*> blobs;
    for (VrTraceNode* n : Nodes(r)) {
        VrRecord* b = V_Create_record(VR_BLOB);
        b->junc.width = std::uint16_t(std::max<int>(10, n->value));
        b->junc.cx = n->x;
        b->junc.cy = n->y;
        V_Link_record(b);
        blobs[n] = b;
    }
    for (VrTraceLink* l : Links(r)) {
        VrRecord* k = V_Create_record(VR_LINK);
        k->link.width = 10;
        k->link.start = blobs[l->start];
        k->link.end = blobs[l->end];
        k->link.x1 = l->start->x, k->link.y1 = l->start->y;
        k->link.x2 = l->end->x, k->link.y2 = l->end->y;
        V_Link_record(k);
        V_Add_topo_ref(k->link.start, k);
        V_Add_topo_ref(k->link.end, k);
    }
    return db;
}

struct Figure {
    const char* name;
    void (*draw)(drawgen::Drawing<drawgen::Grid>&);
    int ends;       // nodes with one link
    int junctions;  // nodes with three or more
};

TEST_F(Tracer, RealFiguresTraceIntoConsistentGraphs) {
    const Figure figures[] = {
        {"L",
         [](auto& d) {
             d.Line(10, 10, 10, 70, 5);
             d.Line(10, 70, 80, 70, 5);
         },
         2, 0},
        {"T",
         [](auto& d) {
             d.Line(10, 10, 90, 10, 5);
             d.Line(50, 10, 50, 80, 5);
         },
         3, 1},
        {"X",
         [](auto& d) {
             d.Line(10, 10, 80, 80, 5);
             d.Line(10, 80, 80, 10, 5);
         },
         4, -1},
        {"circle and line",
         [](auto& d) {
             d.Circle(50, 50, 30, 4);
             d.Line(5, 50, 95, 50, 4);
         },
         2, -1},
    };
    for (const Figure& f : figures) {
        SCOPED_TRACE(f.name);
        drawgen::Grid grid(100, 100);
        drawgen::Drawing<drawgen::Grid> d(grid, 100, 100);
        f.draw(d);
        auto rec = vrtest::Front(grid, vrtest::Stage::Thin);
        ASSERT_TRUE(rec);
        const drawgen::Grid skeleton = vrtest::NonZero(rec.get(), 100, 100);
        ResultPtr r(VrTracer(rec.release()));
        ASSERT_TRUE(r);
        int ends = 0, junctions = 0, twos = 0;
        for (VrTraceNode* n : Nodes(r.get())) {
            ends += n->linkCount == 1;
            junctions += n->linkCount >= 3;
            twos += n->linkCount == 2;
            EXPECT_NE(n->linkCount, 0);
        }
        EXPECT_EQ(ends, f.ends);
        if (f.junctions >= 0)
            EXPECT_EQ(junctions, f.junctions);
        else
            EXPECT_GE(junctions, 1);
        EXPECT_EQ(twos, 0);
        for (VrTraceLink* l : Links(r.get()))
            for (const Pixel& p : Path(l))
                EXPECT_TRUE(skeleton.At(p.first, p.second)) << p.first << "," << p.second;
        ExpectLinkedBothWays(r.get());

        VrDatabaseHandle* db = ToDatabase(r.get());
        DBG_Set_error_junction(db->objects->obj.heads[VR_BLOB]);
        testing::internal::CaptureStdout();
        EXPECT_EQ(DBG_vr_data_consistent("vrtracer_test", __LINE__, db), 1);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
        DBG_Set_error_junction(nullptr);
        vrFreeVrDatabase(db);
    }
}

}  // namespace
