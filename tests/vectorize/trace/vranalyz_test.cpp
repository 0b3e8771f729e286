#include "vectorize/trace/vranalyz.h"
#include "support/drawgen.h"
#include "vectorize/frontend/vrctrloc.h"
#include "vectorize/frontend/vrdstran.h"
#include "vectorize/frontend/vrobjgb.h"
#include "vectorize/frontend/vrthin.h"
#include "vectorize/vrtest.h"
#include "vectorize/vrtrace_util.h"

using namespace vrtrace;

namespace {

// Hand-made trace results: nodes with a value and a link count, links with their steps.
class Analyzer : public VrTest {
protected:
    void SetUp() override {
        VrTest::SetUp();
        param_ = vrCreateVrRecogParam(1);
        param_->smallMax = 0;
        param_->maxLineWidth = 32;
    }
    void TearDown() override {
        result_.reset();
        vrFreeVrRecogParam(param_);
        VrTest::TearDown();
    }
    void Box(int w, int h) {
        result_.reset(static_cast<VrTraceResult*>(vrWorkCalloc(1, sizeof(VrTraceResult))));
        result_->xmin = 100;
        result_->xmax = std::int16_t(100 + w - 1);
        result_->ymin = 0;
        result_->ymax = std::uint16_t(h - 1);
    }
    VrTraceNode* Node(int value, int links) {
        auto* n = static_cast<VrTraceNode*>(vrWorkCalloc(1, sizeof(VrTraceNode)));
        n->value = std::int16_t(value);
        n->linkCount = std::uint16_t(links);
        n->next = result_->nodes;
        result_->nodes = n;
        return n;
    }
    // Steps as (code, value); the first entry is the start node's.
    VrTraceLink* Add(VrTraceNode* s, VrTraceNode* e,
                     const std::vector<std::pair<int, int>>& steps) {
        auto* l = static_cast<VrTraceLink*>(vrWorkCalloc(1, sizeof(VrTraceLink)));
        l->start = s;
        l->end = e;
        std::vector<VrChainEntry> all{{-1, s->value}};
        for (auto [c, v] : steps) {
            all.push_back({std::int16_t(c), std::int16_t(v)});
            ++l->steps;
            l->evenSteps += c % 2 == 0;
        }
        VrChainBlock** tail = &l->chain;
        VrChainBlock* prev = nullptr;
        for (std::size_t i = 0; i < all.size(); ++i) {
            if (i % VR_CHAIN_ENTRIES == 0) {
                *tail = static_cast<VrChainBlock*>(vrWorkCalloc(1, sizeof(VrChainBlock)));
                (*tail)->prev = prev;
                prev = *tail;
                tail = &prev->next;
            }
            prev->entries[i % VR_CHAIN_ENTRIES] = all[i];
        }
        VrTraceLink** at = &result_->links;
        while (*at) at = &(*at)->next;
        *at = l;
        return l;
    }
    void Run() { EXPECT_EQ(VrAnalyzer(result_.get(), param_), result_.get()); }

    static std::vector<int> SplitMarks(const VrTraceLink* l) {
        std::vector<int> out;
        const auto e = Entries(l);
        for (std::size_t i = 1; i < e.size(); ++i)
            if (e[i].code & 0x8000) out.push_back(int(i));
        return out;
    }
    static std::vector<int> ValueMarks(const VrTraceLink* l) {
        std::vector<int> out;
        const auto e = Entries(l);
        for (std::size_t i = 0; i < e.size(); ++i)
            if (e[i].value & 0x8000) out.push_back(int(i));
        return out;
    }
    static std::vector<std::pair<int, int>> Steps(int n, int code, int value) {
        return std::vector<std::pair<int, int>>(std::size_t(n), {code, value});
    }
    static std::vector<std::pair<int, int>> Cat(std::vector<std::pair<int, int>> a,
                                                const std::vector<std::pair<int, int>>& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    }

    vrRecogParam* param_ = nullptr;
    ResultPtr result_;
};

using Ints = std::vector<int>;

TEST_F(Analyzer, UniformStrokeIsTypeTwoWithoutMarks) {
    Box(200, 10);
    VrTraceLink* l = Add(Node(20, 1), Node(20, 1), Steps(20, 0, 20));
    Run();
    EXPECT_EQ(vrTraceType(l), 2u);
    EXPECT_EQ(SplitMarks(l), Ints{});
    EXPECT_EQ(ValueMarks(l), Ints{});
}

TEST_F(Analyzer, LinksThatAreNoLinesGetTypeZero) {
    Box(200, 10);
    // Shorter than the half-widths at its ends together.
    VrTraceLink* shortInThick = Add(Node(50, 3), Node(50, 3), Steps(6, 0, 50));
    // No width four times.
    std::vector<std::pair<int, int>> spread;
    for (int i = 0; i < 12; ++i) spread.push_back({0, 10 * (i + 1)});
    VrTraceLink* scattered = Add(Node(10, 1), Node(120, 1), spread);
    // Half-width 3 pixels is over half the maximum line width 4.
    VrTraceLink* tooWide = Add(Node(30, 1), Node(30, 1), Steps(20, 0, 30));
    param_->maxLineWidth = 4;
    Run();
    EXPECT_EQ(vrTraceType(shortInThick), 0u);
    EXPECT_EQ(vrTraceType(scattered), 0u);
    EXPECT_EQ(vrTraceType(tooWide), 0u);
}

TEST_F(Analyzer, StrokeRunningIntoAWideAreaEndsItsPieceAndMarksTheTransition) {
    Box(200, 10);
    const auto steps =
        Cat(Steps(20, 0, 20), {{0, 30}, {0, 40}, {0, 50}, {0, 60}, {0, 70}, {0, 80}});
    VrTraceLink* l = Add(Node(20, 1), Node(80, 1), steps);
    Run();
    EXPECT_EQ(vrTraceType(l), 2u);
    // The piece ends at entry 21 (value 30); the next step is horizontal, so the mark
    // stays on the piece's last entry.
    EXPECT_EQ(SplitMarks(l), Ints{21});
    // Value marks until 20 tenths (the value before the mark) have been covered.
    EXPECT_EQ(ValueMarks(l), (Ints{21, 22, 23}));
}

TEST_F(Analyzer, JunctionZonesMoveTheMarksToTheirEdge) {
    Box(200, 10);
    // From a wide junction into a uniform stroke: the piece's start mark inside the zone
    // is replaced by one at its edge, and the climb back to the junction gets value marks.
    VrTraceLink* intoStroke =
        Add(Node(50, 3), Node(20, 1), Cat({{0, 40}, {0, 30}}, Steps(28, 0, 20)));
    // A uniform stroke from a junction: type 2 becomes 1 with a mark at the zone's edge.
    VrTraceLink* fromJunction = Add(Node(20, 3), Node(20, 1), Steps(20, 2, 20));
    Run();
    EXPECT_EQ(vrTraceType(intoStroke), 1u);
    EXPECT_EQ(SplitMarks(intoStroke), Ints{3});
    EXPECT_EQ(ValueMarks(intoStroke), (Ints{1, 2}));
    EXPECT_EQ(vrTraceType(fromJunction), 1u);
    EXPECT_EQ(SplitMarks(fromJunction), Ints{1});
    EXPECT_EQ(ValueMarks(fromJunction), Ints{});
}

TEST_F(Analyzer, SmallObjectsAreJudgedByLengthOrTakenWhole) {
    Box(40, 40);
    VrTraceLink* longer = Add(Node(20, 1), Node(20, 1), Steps(3, 0, 20));
    VrTraceLink* stub = Add(Node(30, 3), Node(20, 1), Steps(3, 0, 20));
    Run();
    EXPECT_EQ(vrTraceType(longer), 2u);
    EXPECT_EQ(vrTraceType(stub), 0u);
    EXPECT_EQ(SplitMarks(longer), Ints{});

    param_->smallMax = 40;
    Run();
    EXPECT_EQ(vrTraceType(stub), 2u);
}

TEST_F(Analyzer, ResultWithoutLinksComesBackUnchanged) {
    Box(200, 200);
    Node(30, 0);
    Run();
    EXPECT_EQ(result_->links, nullptr);
}

TEST_F(Analyzer, TracedStrokeOfUniformWidthIsALine) {
    drawgen::Grid grid(120, 12);
    drawgen::Drawing<drawgen::Grid> d(grid, 120, 12);
    d.Line(5, 6, 114, 6, 5);
    // Built through the front end by the tracer tests' helpers.
    VrTraceResult* r = nullptr;
    {
        std::vector<std::vector<std::int32_t>> rows;
        for (int y = 0; y < grid.height; ++y) rows.push_back(grid.Runs(y));
        std::size_t next = 0;
        VrRowSource src = [&]() -> const std::int32_t* {
            return next < rows.size() ? rows[next++].data() : nullptr;
        };
        VrObjectList* list = VrObjectGrabber(src, 0, 0, grid.width - 1, grid.height - 1, 400.0);
        ASSERT_NE(list, nullptr);
        VrWorkRecord* rec = VrFrameCreator(list->first);
        vrFreeObjectList(list);
        r = VrTracer(VrThinning(vrConnect(VrCenterLocate(VrDistTransform(rec)))));
    }
    result_.reset(r);
    Run();
    ASSERT_EQ(Links(r).size(), 1u);
    EXPECT_EQ(vrTraceType(r->links), 2u);
    EXPECT_EQ(SplitMarks(r->links), Ints{});
}

}  // namespace
