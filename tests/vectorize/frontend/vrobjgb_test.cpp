#include <algorithm>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "rastkit/rastkit.h"
#include "vectorize/frontend/vrobjgb.h"
#include "vectorize/vrfront_util.h"
#include "vectorize/vrtest.h"

using drawgen::Grid;
using vrtest::Grab;
using vrtest::Objects;

namespace {

class Grabber : public VrTest {};

// Row by row gap joining as the grabber does it: a single white pixel between two runs is
// closed, and a run made by joining is not joined again.
Grid GapJoined(const Grid& g) {
    Grid out(g.width, g.height);
    for (int y = 0; y < g.height; ++y) {
        auto runs = g.Runs(y);
        for (std::size_t k = 0; runs[k] != -1; k += 2) {
            int s = runs[k], e = runs[k + 1];
            if (runs[k + 2] != -1 && runs[k + 2] <= e + 1) {
                e = runs[k + 3];
                k += 2;
            }
            out.Span(y, s, e - 1);
        }
    }
    return out;
}

struct Component {
    long pixels;
    int xmin, xmax, ymin, ymax;
    bool operator<(const Component& o) const {
        return std::tie(ymin, xmin, pixels, xmax, ymax) <
               std::tie(o.ymin, o.xmin, o.pixels, o.xmax, o.ymax);
    }
    bool operator==(const Component& o) const {
        return pixels == o.pixels && xmin == o.xmin && xmax == o.xmax && ymin == o.ymin &&
               ymax == o.ymax;
    }
};

std::vector<Component> ReferenceComponents(const Grid& g) {
    std::vector<int> label(g.px.size(), -1);
    std::vector<Component> out;
    for (int y = 0; y < g.height; ++y)
        for (int x = 0; x < g.width; ++x) {
            if (!g.At(x, y) || label[std::size_t(y) * g.width + x] >= 0) continue;
            Component c{0, x, x, y, y};
            std::vector<std::pair<int, int>> stack{{x, y}};
            label[std::size_t(y) * g.width + x] = int(out.size());
            while (!stack.empty()) {
                auto [cx, cy] = stack.back();
                stack.pop_back();
                ++c.pixels;
                c.xmin = std::min(c.xmin, cx);
                c.xmax = std::max(c.xmax, cx);
                c.ymin = std::min(c.ymin, cy);
                c.ymax = std::max(c.ymax, cy);
                for (int dy = -1; dy <= 1; ++dy)
                    for (int dx = -1; dx <= 1; ++dx) {
                        const int nx = cx + dx, ny = cy + dy;
                        if (!g.At(nx, ny) || label[std::size_t(ny) * g.width + nx] >= 0) continue;
                        label[std::size_t(ny) * g.width + nx] = int(out.size());
                        stack.push_back({nx, ny});
                    }
            }
            out.push_back(c);
        }
    std::sort(out.begin(), out.end());
    return out;
}

// Every slice has one run per consecutive row and the counts and bounds agree with the
// runs.
void ExpectConsistent(const VrRasterObject* o) {
    long pixels = 0;
    int xmin = 1 << 30, xmax = -1, ymin = 1 << 30, ymax = -1;
    for (const VrSlice* s = o->firstSlice; s; s = s->next) {
        int rows = 0;
        for (const VrRunBlock18* b = s->firstBlock; b; b = b->next) {
            for (const VrRun& r : b->runs) {
                if (!r.length) continue;
                pixels += r.length;
                xmin = std::min(xmin, r.start);
                xmax = std::max(xmax, r.start + r.length - 1);
                ++rows;
            }
            if (!b->next) {
                EXPECT_EQ(b, s->lastBlock);
            }
        }
        EXPECT_EQ(rows, s->lastRow - s->firstRow + 1);
        ymin = std::min(ymin, s->firstRow);
        ymax = std::max(ymax, s->lastRow);
        if (!s->next) {
            EXPECT_EQ(s, o->lastSlice);
        }
    }
    EXPECT_EQ(pixels, o->pixelCount);
    EXPECT_EQ(xmin, o->xmin);
    EXPECT_EQ(xmax, o->xmax);
    EXPECT_EQ(ymin, o->ymin);
    EXPECT_EQ(ymax, o->ymax);
}

int SliceCount(const VrRasterObject* o) {
    int n = 0;
    for (const VrSlice* s = o->firstSlice; s; s = s->next) ++n;
    return n;
}

}  // namespace

TEST_F(Grabber, SmallShapesGiveTheExpectedObjects) {
    struct Case {
        const char* name;
        std::vector<std::string> rows;
        int objects;
        std::vector<int> pixels;  // per object, in chain order
    };
    const Case cases[] = {
        {"diagonal pixels touch", {"#..", ".#.", "..."}, 1, {2}},
        {"one white pixel is closed", {"#.#"}, 1, {3}},
        {"two white pixels stay apart", {"#..#"}, 2, {1, 1}},
        {"of three runs the first two join", {"#.#.#"}, 2, {3, 1}},
        {"U shape merges at the bottom", {"#...#", "#...#", "#####"}, 1, {9}},
        {"rows apart are apart", {"##", "..", "##"}, 2, {2, 2}},
        {"anti-diagonal", {"..#", ".#.", "#.."}, 1, {3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto list = Grab(Grid(c.rows));
        ASSERT_TRUE(list);
        auto objs = Objects(list.get());
        ASSERT_EQ(int(objs.size()), c.objects);
        EXPECT_EQ(list->count, c.objects);
        for (std::size_t k = 0; k < objs.size(); ++k) {
            EXPECT_EQ(objs[k]->pixelCount, c.pixels[k]);
            ExpectConsistent(objs[k]);
        }
    }
}

TEST_F(Grabber, ThreeRunsWithSingleGapsBecomeTwoRuns) {
    auto list = Grab(Grid({"#.#.#...##"}));
    ASSERT_TRUE(list);
    auto objs = Objects(list.get());
    ASSERT_EQ(objs.size(), 3u);
    EXPECT_EQ(objs[0]->firstSlice->firstBlock->runs[0].start, 0);
    EXPECT_EQ(objs[0]->firstSlice->firstBlock->runs[0].length, 3);
    EXPECT_EQ(objs[1]->firstSlice->firstBlock->runs[0].start, 4);
    EXPECT_EQ(objs[1]->firstSlice->firstBlock->runs[0].length, 1);
}

TEST_F(Grabber, UShapeArmsMergeIntoOneObjectWithAllSlices) {
    auto list = Grab(Grid({"##....##", "##....##", "##....##", "########"}));
    ASSERT_TRUE(list);
    auto objs = Objects(list.get());
    ASSERT_EQ(objs.size(), 1u);
    EXPECT_EQ(objs[0]->pixelCount, 6 * 2 + 8);
    EXPECT_EQ(objs[0]->xmin, 0);
    EXPECT_EQ(objs[0]->xmax, 7);
    EXPECT_EQ(objs[0]->ymin, 0);
    EXPECT_EQ(objs[0]->ymax, 3);
    ExpectConsistent(objs[0]);
}

TEST_F(Grabber, StemSplittingIntoTwoLegsGivesTwoSlices) {
    auto list = Grab(Grid({"..##..", "..##..", ".#..#.", "#....#"}));
    ASSERT_TRUE(list);
    auto objs = Objects(list.get());
    ASSERT_EQ(objs.size(), 1u);
    EXPECT_EQ(SliceCount(objs[0]), 2);
    const VrSlice* stem = objs[0]->firstSlice;
    EXPECT_EQ(stem->firstRow, 0);
    EXPECT_EQ(stem->lastRow, 3);
    EXPECT_EQ(stem->firstBlock->runs[2].start, 1);  // the left leg continues the stem
    EXPECT_EQ(stem->next->firstRow, 2);
    EXPECT_EQ(stem->next->firstBlock->runs[0].start, 4);
    ExpectConsistent(objs[0]);
}

TEST_F(Grabber, LongSliceSpillsIntoFurtherRunBlocks) {
    std::vector<std::string> rows(40, "#");
    auto list = Grab(Grid(rows));
    ASSERT_TRUE(list);
    const VrSlice* s = list->first->firstSlice;
    int blocks = 0;
    for (const VrRunBlock18* b = s->firstBlock; b; b = b->next) ++blocks;
    EXPECT_EQ(blocks, 3);
    EXPECT_EQ(s->lastBlock->runs[3].length, 1);
    EXPECT_EQ(s->lastBlock->runs[4].length, 0);
    ExpectConsistent(list->first);
}

TEST_F(Grabber, RandomPatternsMatchAFloodFillOfTheGapJoinedImage) {
    drawgen::Rng rng(7);
    for (int trial = 0; trial < 30; ++trial) {
        Grid g(40, 30);
        const int density = rng.Int(20, 55);
        for (int y = 0; y < g.height; ++y)
            for (int x = 0; x < g.width; ++x) g.Set(x, y, rng.Int(0, 99) < density);
        auto list = Grab(g);
        auto expect = ReferenceComponents(GapJoined(g));
        std::vector<Component> got;
        for (auto* o : Objects(list.get())) {
            ExpectConsistent(o);
            got.push_back(Component{o->pixelCount, o->xmin, o->xmax, o->ymin, o->ymax});
        }
        std::sort(got.begin(), got.end());
        ASSERT_EQ(got, expect) << "trial " << trial;
        ASSERT_EQ(list ? list->count : 0, int(expect.size()));
    }
}

TEST_F(Grabber, EmptyRowsAndEmptyImagesGiveNoObjects) {
    EXPECT_FALSE(Grab(Grid({"....", "....", "...."})));
    // Objects separated by an empty row are not joined through it.
    auto list = Grab(Grid({"#", ".", "#"}));
    ASSERT_TRUE(list);
    EXPECT_EQ(list->count, 2);
}

TEST_F(Grabber, IllegalRunsAreRefusedAndLogged) {
    const std::vector<std::vector<std::int32_t>> bad = {
        {3, 2, -1},        // end before start
        {-5, 2, -1},       // negative start
        {5, 8, 1, 3, -1},  // descending
        {0, 0, -1},        // empty run
    };
    for (const auto& row : bad) {
        SCOPED_TRACE(testing::Message() << "case " << (&row - bad.data()));
        bool given = false;
        VrRowSource src = [&]() -> const std::int32_t* {
            if (given) return nullptr;
            given = true;
            return row.data();
        };
        const int status = vrRunGuarded([&] {
            VrObjectList* l = VrObjectGrabber(src, 0, 0, 10, 10, 300.0);
            vrFreeObjectList(l);
            return 0;
        });
        EXPECT_EQ(status, R2V_ABORTED);
    }
    EXPECT_NE(LogText().find("VrObjectGrabber - Indecipherable or illegal raster file"),
              std::string::npos);
}

TEST_F(Grabber, ImageEntryReadsTheKitImage) {
    Grid g({
        "............",
        ".###.....#..",
        ".#.#....#...",
        ".###...#....",
        "............",
        "..........##",
    });
    TPicture* pic = AllocTPicture(g.height, g.width);
    ASSERT_NE(pic, nullptr);
    for (int y = 0; y < g.height; ++y)
        for (int x = 0; x < g.width; ++x)
            if (g.At(x, y)) SetPixelTPicture(pic, x, y, 1);
    rastSetImageDPI(pic, 400, 300);
    VrObjectList* list = VrObjectGrabberImage(pic);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->count, 3);
    EXPECT_DOUBLE_EQ(list->resolution, 300.0);
    auto objs = Objects(list);
    ASSERT_EQ(objs.size(), 3u);
    EXPECT_EQ(objs[0]->pixelCount, 9);  // the one-pixel hole is closed by gap joining
    EXPECT_EQ(objs[1]->pixelCount, 3);
    EXPECT_EQ(objs[2]->pixelCount, 2);
    EXPECT_EQ(objs[2]->ymin, 5);
    vrFreeObjectList(list);

    ClearTPicture(pic);
    EXPECT_EQ(VrObjectGrabberImage(pic), nullptr);
    FreeTPicture(pic);
}

namespace {

// Everything a grab hands on, in chain order: the list, each object's fields, and each of
// its slices with every entry of its run blocks.
std::vector<std::int64_t> Structure(const VrObjectList* l) {
    std::vector<std::int64_t> out;
    if (!l) return out;
    out.insert(out.end(), {l->count, l->xmin, l->xmax, l->ymin, l->ymax,
                           std::int64_t(l->resolution), l->second != nullptr});
    for (const VrRasterObject* o = l->first; o; o = o->next) {
        out.insert(out.end(), {-1, o->pixelCount, o->xmin, o->xmax, o->ymin, o->ymax});
        for (const VrSlice* s = o->firstSlice; s; s = s->next) {
            out.insert(out.end(), {-2, s->firstRow, s->lastRow});
            for (const VrRunBlock18* b = s->firstBlock; b; b = b->next)
                for (const VrRun& r : b->runs) out.insert(out.end(), {r.start, r.length});
        }
    }
    return out;
}

// The grid as a kit picture, packed as a loaded image is: uniform tiles become markers.
TPicture* Picture(const Grid& g) {
    TPicture* pic = AllocTPicture(g.height, g.width);
    if (!pic) return nullptr;
    for (int y = 0; y < g.height; ++y) PutRunsTPicture(pic, y, g.Runs(y).data(), 1);
    rastPackImage(pic);
    rastSetImageDPI(pic, 400, 400);
    return pic;
}

// Rows are read ahead in batches of 32: U shapes whose arms meet on the first rows of a
// batch, a whole batch of white rows, a line down the last column of a width that leaves
// part of the last tile outside, black tiles, runs that end on a tile's last column
// before a white tile, and scattered dots.
Grid SeamPage() {
    Grid g(203, 300);
    for (int seam = 32; seam < 300; seam += 32) {
        if (seam >= 96 && seam < 160) continue;
        for (int x0 = 4; x0 < 150; x0 += 24) {
            const int bar = seam + (x0 / 24) % 2;
            for (int y = seam - 9; y < bar; ++y) {
                g.Set(x0, y, true);
                g.Set(x0 + 9, y, true);
            }
            g.Span(bar, x0, x0 + 9);
        }
    }
    for (int y = 0; y < 300; ++y) g.Set(202, y, true);
    for (int y = 160; y < 224; ++y) {
        g.Span(y, 64, 127);
        if (y < 192) g.Span(y, 192, 202);
    }
    for (int y = 236; y < 246; ++y) g.Span(y, 130, 159);
    drawgen::Rng rng(5);
    for (int y = 230; y < 300; ++y)
        for (int x = 0; x < 120; ++x) g.Set(x, y, rng.Int(0, 99) < 30);
    return g;
}

// Rows with a run on every third pixel, more runs than one batch's slot holds, and every
// fortieth row black across, merging the columns above into one object after another.
Grid DensePage() {
    Grid g(6000, 170);
    for (int y = 0; y < g.height; ++y) {
        if (y % 40 == 39) {
            g.Span(y, 0, g.width - 1);
            continue;
        }
        for (int x = y % 3; x + 1 < g.width; x += 3) g.Span(y, x, x + 1);
    }
    return g;
}

}  // namespace

// The rows read ahead on other threads give the grab of one thread, object for object and
// run for run, whether a batch came from a helper or the grabber read it itself.
TEST_F(Grabber, ReadAheadOnAnyThreadCountIsTheOneThreadGrab) {
    const struct {
        const char* name;
        Grid page;
    } pages[] = {{"seams", SeamPage()}, {"dense", DensePage()}, {"white", Grid(90, 200)}};
    for (const auto& p : pages) {
        SCOPED_TRACE(p.name);
        TPicture* pic = Picture(p.page);
        ASSERT_NE(pic, nullptr);
        r2vSetThreadCount(1);
        VrObjectList* one = VrObjectGrabberImage(pic);
        const std::vector<std::int64_t> expect = Structure(one);
        vrFreeObjectList(one);
        EXPECT_EQ(expect.empty(), std::string(p.name) == "white");
        for (const int threads : {2, 3, 8, 8}) {
            SCOPED_TRACE(threads);
            r2vSetThreadCount(threads);
            VrObjectList* list = VrObjectGrabberImage(pic);
            EXPECT_TRUE(Structure(list) == expect);
            vrFreeObjectList(list);
        }
        FreeTPicture(pic);
    }
    r2vSetThreadCount(0);
}
