/*
 * Checks the two steps that turn a grabbed raster object into a row frame and then fill its runs
 * with distances to white. Frame structure and small blocks are held to fixed expectations. Larger
 * shapes are held to an independent shortest-path search over the same pixels, so the transform is
 * compared with a second method and not with stored output. The last test drives the frame step
 * into its abort on columns too large for it.
 */
#include <queue>

#include "vectorize/frontend/vrdstran.h"
#include "vectorize/vrfront_util.h"
#include "vectorize/vrtest.h"

using drawgen::Grid;
using vrtest::Front;
using vrtest::ReadValues;
using vrtest::Stage;

namespace {

class FrameAndDistance : public VrTest {};

// Shortest 10/14 path from any pixel outside the object (the plane around the grid is
// white as well): the chamfer distance the transform must reproduce.
std::map<std::pair<int, int>, int> ChamferReference(const Grid& g) {
    // One white pixel is added on each side, so grid pixel (x, y) sits at (x + 1, y + 1) here and
    // black pixels on the grid's edge still have white next to them.
    const int W = g.width + 2, H = g.height + 2;
    std::vector<int> dist(std::size_t(W) * H, 1 << 30);
    using Item = std::pair<int, int>;  // (distance, index)
    // std::greater puts the smallest distance on top; the default order would pop the largest
    // first.
    std::priority_queue<Item, std::vector<Item>, std::greater<Item>> q;
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x)
            if (!g.At(x - 1, y - 1)) {
                // Every white pixel starts at 0, so a single search gives each black pixel the
                // distance to its nearest white one.
                dist[std::size_t(y) * W + x] = 0;
                q.push({0, y * W + x});
            }
    while (!q.empty()) {
        auto [d, i] = q.top();
        q.pop();
        // A pixel is pushed again whenever its distance drops, and the older, larger entries stay
        // queued; they are skipped here.
        if (d > dist[std::size_t(i)]) continue;
        const int x = i % W, y = i / W;
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx) {
                const int nx = x + dx, ny = y + dy;
                if ((!dx && !dy) || nx < 0 || ny < 0 || nx >= W || ny >= H) continue;
                const int nd = d + (dx && dy ? 14 : 10);
                if (nd < dist[std::size_t(ny) * W + nx]) {
                    dist[std::size_t(ny) * W + nx] = nd;
                    q.push({nd, ny * W + nx});
                }
            }
    }
    std::map<std::pair<int, int>, int> out;
    for (int y = 0; y < g.height; ++y)
        for (int x = 0; x < g.width; ++x)
            if (g.At(x, y)) out[{x, y}] = dist[std::size_t(y + 1) * W + x + 1];
    return out;
}

Grid Block(int n) {
    Grid g(n + 4, n + 4);
    for (int y = 2; y < n + 2; ++y) g.Span(y, 2, n + 1);
    return g;
}

}  // namespace

TEST_F(FrameAndDistance, FrameHoldsEveryRowInColumnOrder) {
    // Twenty runs in one row (two white pixels apart, so no gap joining), tied together
    // by a bar below.
    Grid g(60, 2);
    for (int k = 0; k < 20; ++k) g.Set(3 * k, 0, true);
    g.Span(1, 0, 57);
    auto rec = Front(g, Stage::Frame);
    ASSERT_TRUE(rec);
    EXPECT_EQ(rec->xmin, 0);
    EXPECT_EQ(rec->xmax, 57);
    EXPECT_EQ(rec->ymin, 0);
    EXPECT_EQ(rec->ymax, 1);
    EXPECT_EQ(rec->pixelCount, 20 + 58);
    // The third block ends at runs[3], so the first two hold sixteen of the twenty runs, and a
    // zero length marks the unused entries after the last run.
    VrRowFrame* f = rec->firstRow;
    ASSERT_EQ(f->runCount, 20);
    EXPECT_EQ(f->prevBlock, nullptr);
    ASSERT_NE(f->nextBlock, nullptr);
    ASSERT_NE(f->nextBlock->next, nullptr);
    EXPECT_EQ(f->nextBlock->next->next, nullptr);
    EXPECT_EQ(f->nextBlock->next->prev, f->nextBlock);
    EXPECT_EQ(f->nextBlock->next->runs[3].length, 1);
    EXPECT_EQ(f->nextBlock->next->runs[4].length, 0);
    int k = 0;
    vrForEachRun(f, [&](VrRunEntry& run) {
        EXPECT_EQ(run.start, 3 * k);
        EXPECT_EQ(run.length, 1);
        EXPECT_EQ(run.values, nullptr);
        // Lookup by index must reach the very entry the walk visits, across block borders too.
        EXPECT_EQ(vrRowRun(f, k), &run);
        ++k;
    });
    EXPECT_EQ(k, 20);
    EXPECT_EQ(f->next, rec->lastRow);
    EXPECT_EQ(rec->lastRow->prev, f);
    EXPECT_EQ(rec->lastRow->runCount, 1);
}

TEST_F(FrameAndDistance, BlocksAndLinesHaveTheirChamferValues) {
    struct Case {
        const char* name;
        Grid grid;
        int x, y, value;
    };
    Grid diagonal(8, 8);
    for (int i = 0; i < 8; ++i) diagonal.Set(i, i, true);
    // Block(n) starts at (2, 2), so the middle of Block(5) is (4, 4): three straight steps from
    // white, 3 * 10 = 30. Each pixel of the diagonal has white beside it, hence 10 and not 14.
    const Case cases[] = {
        {"single pixel", Block(1), 2, 2, 10},     {"3 x 3 centre", Block(3), 3, 3, 20},
        {"3 x 3 edge", Block(3), 3, 2, 10},       {"5 x 5 centre", Block(5), 4, 4, 30},
        {"5 x 5 inner ring", Block(5), 3, 3, 20}, {"diagonal line", diagonal, 4, 4, 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto rec = Front(c.grid, Stage::Distance);
        ASSERT_TRUE(rec);
        auto v = ReadValues(rec.get());
        EXPECT_EQ(v[std::make_pair(c.x, c.y)], c.value);
    }
    auto rec = Front(diagonal, Stage::Distance);
    for (const auto& [p, value] : ReadValues(rec.get()))
        EXPECT_EQ(value, 10) << p.first << "," << p.second;
}

TEST_F(FrameAndDistance, ValuesMatchShortestChamferPaths) {
    drawgen::Rng rng(11);
    std::vector<Grid> shapes;
    {
        Grid g(70, 50);
        drawgen::Drawing<Grid> d(g, g.width, g.height);
        d.Line(3, 5, 60, 40, 7);
        d.Circle(35, 25, 18, 5);
        d.Disc(12, 40, 8);
        shapes.push_back(g);
    }
    {
        // A comb of 200 teeth: rows with more runs than any fixed neighbour buffer holds.
        Grid g(602, 6);
        g.Span(5, 0, 600);
        // Teeth are one pixel wide on even rows and two on odd ones. The odd rows leave single
        // white pixels between teeth, which gap joining can close.
        for (int k = 0; k < 200; ++k)
            for (int y = 0; y < 5; ++y) g.Span(y, 3 * k, 3 * k + (y % 2));
        shapes.push_back(g);
    }
    {
        // Runs over a thousand pixels long, notched above and below along their length.
        Grid g(1300, 9);
        for (int y = 1; y < 8; ++y) g.Span(y, 2, 1296);
        // For example, x = 513 clears (513, 2) and (514, 7).
        for (int x : {3, 300, 512, 513, 514, 515, 516, 800, 1024, 1025, 1026, 1027, 1028, 1290}) {
            g.Set(x, 1 + x % 2, false);
            g.Set(x + 1, 7 - x % 3, false);
        }
        shapes.push_back(g);
    }
    for (int t = 0; t < 6; ++t) {
        Grid g(40, 40);
        drawgen::Drawing<Grid> d(g, g.width, g.height);
        d.Disc(20, 20, 6);  // keeps the random strokes in one object
        for (int k = 0; k < 6; ++k)
            d.Line(20, 20, rng.Real(0, 39), rng.Real(0, 39), rng.Real(1, 9));
        shapes.push_back(g);
    }
    for (const Grid& shape : shapes) {
        SCOPED_TRACE(testing::Message() << "shape " << (&shape - shapes.data()));
        auto list = vrtest::Grab(shape);
        ASSERT_TRUE(list);
        // Only the first object is compared below, so the shape must not fall apart into several.
        ASSERT_EQ(list->count, 1);
        // Gap joining may have closed pixels: the reference works on the grabbed pixels.
        Grid grabbed = vrtest::ObjectPixels(list->first, shape.width, shape.height);
        vrtest::RecordPtr rec(VrDistTransform(VrFrameCreator(list->first)));
        ASSERT_TRUE(rec);
        EXPECT_EQ(ReadValues(rec.get()), ChamferReference(grabbed));
    }
}

TEST_F(FrameAndDistance, ObjectsBeyondSixteenBitColumnsAreRefused) {
    Grid g(40000, 1);
    // The run starts below 32767, the largest signed 16-bit value, and ends above it, so the start
    // column alone would not reveal the overflow.
    g.Span(0, 32700, 32800);
    auto list = vrtest::Grab(g);
    ASSERT_TRUE(list);
    // The guard turns the abort into a status; the lambda's 0 would come back only if the frame
    // had been built.
    const int status = vrRunGuarded([&] {
        vrFreeFrameRecord(VrFrameCreator(list->first));
        return 0;
    });
    EXPECT_EQ(status, R2V_ABORTED);
    EXPECT_NE(LogText().find("VrFrameCreator - BlackSlice"), std::string::npos);
}
