// The objects a conversion's records lie on, split off the converted selection: the same
// pixels as the object pick from the same seeds, on any number of threads, with objects
// that cross the bands the page is searched in.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <random>
#include <thread>
#include <vector>

#include "raster/convkeep.h"
#include "raster/rselect.h"
#include "rastkit/rastkit.h"
#include "support/kitpicture.h"
#include "vectorize/run/vrcadr2v.h"

namespace {

using kitpic::PicturePtr;
using kitpic::Pixels;

PicturePtr Copy(const TPicture* p) {
    PicturePtr c(AllocTPictureLike(p));
    TPictureOrTPicture(c.get(), const_cast<TPicture*>(p), 0);
    return c;
}

// A page of many small objects, a solid block, objects that touch only at a corner, diagonals and
// verticals across every band edge, and runs to the right edge.
PicturePtr Page(int w, int h, unsigned seed) {
    PicturePtr p(AllocTPicture(h, w));
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> xs(0, w - 1), ys(0, h - 1), len(1, 40);
    for (int i = 0; i < 1500; ++i) {
        const int x = xs(rng), y = ys(rng);
        PutSpanTPicture(p.get(), y, x, std::min(w - 1, x + len(rng)), 1);
    }
    // A solid block: whole black tiles once the page is packed.
    for (int y = 64; y < 134; ++y) PutSpanTPicture(p.get(), y, 32, 101, 1);
    for (int y = 0; y < h; ++y) {
        SetPixelTPicture(p.get(), (y * 3) % w, y, 1);      // a staircase: corners only
        SetPixelTPicture(p.get(), w / 2, y, y % 97 != 0);  // a dashed vertical
        if (y % 50 == 0) PutSpanTPicture(p.get(), y, w - 20, w - 1, 1);
    }
    return p;
}

// Records the conversion might hand back: points on black pixels (a line of no length
// samples its one point) and a few longer lines.
std::vector<std::int32_t> PointLine(int x, int y) {
    const std::int32_t px = x * 1024 + 512, py = y * 1024 + 512;
    return {px, py, px, py, 1024, 0, 0, 0};
}

struct Outcome {
    std::vector<std::uint8_t> kept, erased;
    int status = 0;
};

// `beside`: the objects are found on a thread of their own while the records come, as
// the conversion does while its run works.
Outcome SplitWith(const TPicture* page, const std::vector<IntPoint>& seeds, int threads,
                  bool logged, bool beside) {
    VrEngine engine;
    const VrEngineScope bound(engine);
    r2vSetThreadCount(threads);
    PicturePtr image = Copy(page);
    rastPackImage(image.get());
    if (logged) {
        rastUndoProtectImage(image.get());
    }
    PicturePtr erased(AllocTPictureLike(page));
    reditimpl::ConvertedObjects objects(image.get());
    if (beside) objects.FindObjectsBeside();
    for (const IntPoint& s : seeds) objects.Mark(R2V_LINE, PointLine(s.x, s.y).data());
    Outcome o;
    o.status = objects.Split(erased.get());
    o.kept = Pixels(image.get());
    o.erased = Pixels(erased.get());
    if (logged) {
        EXPECT_TRUE(rastUndoIsLogging(image.get()));
        rastUndoDisableImage(image.get());
    }
    r2vSetThreadCount(0);
    return o;
}

// Few seeds leave most objects on the page; dense seeds take most of it (the page's
// tiles then go over whole and what is left is drawn back), unless the page keeps an
// undo log. Striped, rows of the page hold as many runs as their tiles can: every other
// pixel black.
TEST(ConvertedObjects, SplitTakesTheSeededObjectsAsTheObjectPickDoesOnAnyThreadCount) {
    struct Case {
        int w, h;
        unsigned seed;
        bool dense, logged, striped;
    } cases[] = {{333, 1100, 1, false, false, false}, {512, 777, 2, true, false, false},
                 {64, 2049, 3, false, false, false},  {1000, 300, 4, true, false, false},
                 {512, 777, 5, true, true, false},    {333, 1100, 6, false, false, true},
                 {700, 600, 7, true, false, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.w << "x" << c.h << " dense " << c.dense << " striped " << c.striped);
        const PicturePtr page = Page(c.w, c.h, c.seed);
        if (c.striped) {
            for (int y = c.h / 3; y < c.h / 3 + 97; ++y)
                for (int x = 0; x < c.w; x += 2) SetPixelTPicture(page.get(), x, y, 1);
        }
        // Seeds on black pixels (each stands for one record): a few anywhere, or a sparse
        // lattice that misses only the shortest specks.
        std::vector<IntPoint> seeds;
        std::mt19937 rng(c.seed + 100);
        if (c.dense) {
            for (int y = 0; y < c.h; ++y)
                for (int x = (7 - y % 7) % 7; x < c.w; x += 7)
                    if (PixelIsBlackTPicture(page.get(), x, y)) seeds.push_back({x, y});
        } else {
            for (int tries = 0; seeds.size() < 60 && tries < 100000; ++tries) {
                const int x = int(rng() % unsigned(c.w)), y = int(rng() % unsigned(c.h));
                if (PixelIsBlackTPicture(page.get(), x, y)) seeds.push_back({x, y});
            }
        }
        PicturePtr expectKept = Copy(page.get());
        PicturePtr expectErased(AllocTPictureLike(page.get()));
        const IntWindow all{0, 0, c.w - 1, c.h - 1};
        ASSERT_EQ(1, SelectObjectTPicture(expectKept.get(), expectErased.get(), all, 1,
                                          seeds.data(), int(seeds.size())));
        const std::vector<std::uint8_t> kept = Pixels(expectKept.get());
        const std::vector<std::uint8_t> erased = Pixels(expectErased.get());
        ASSERT_FALSE(TPictureIsWhite(expectKept.get()));
        for (int threads : {1, 2, 3, 5, 8}) {
            for (bool beside : {false, true}) {
                SCOPED_TRACE(testing::Message() << threads << " threads, beside " << beside);
                const Outcome o = SplitWith(page.get(), seeds, threads, c.logged, beside);
                EXPECT_EQ(1, o.status);
                EXPECT_TRUE(o.kept == kept);
                EXPECT_TRUE(o.erased == erased);
            }
        }
    }
}

// The records are sampled in shares of about equal work: a few long rules handed back
// side by side among many short strokes must neither be left out nor sampled twice where
// the shares meet, whatever the number of threads.
TEST(ConvertedObjects, LongRecordsAmongShortOnesSplitAlikeOnAnyThreadCount) {
    const int w = 900, h = 700;
    const PicturePtr page = Page(w, h, 7);
    std::vector<std::vector<std::int32_t>> records;
    std::mt19937 rng(17);
    for (int i = 0; i < 12000; ++i) {
        const int x = int(rng() % unsigned(w)), y = int(rng() % unsigned(h));
        if (PixelIsBlackTPicture(page.get(), x, y)) records.push_back(PointLine(x, y));
    }
    // Rules across the page, in one block near the end, and one more at the very end.
    const auto line = [](int x1, int y1, int x2, int y2) {
        return std::vector<std::int32_t>{
            x1 * 1024 + 512, y1 * 1024 + 512, x2 * 1024 + 512, y2 * 1024 + 512, 1024, 0, 0, 0};
    };
    const std::size_t at = records.size() * 3 / 4;
    for (int k = 0; k < 40; ++k)
        records.insert(records.begin() + std::ptrdiff_t(at),
                       line(0, (k * 37) % h, w - 1, (k * 53) % h));
    records.push_back(line(w / 3, 0, w / 3, h - 1));

    // Beside, the records are sampled in batches as they come, the rest after them.
    std::vector<std::uint8_t> kept1, erased1;
    struct Run {
        int threads;
        bool beside;
    } runs[] = {{1, false}, {2, false}, {3, false}, {8, false}, {3, true}, {8, true}};
    for (const auto [threads, beside] : runs) {
        SCOPED_TRACE(testing::Message() << threads << " threads, beside " << beside);
        VrEngine engine;
        const VrEngineScope bound(engine);
        r2vSetThreadCount(threads);
        PicturePtr image = Copy(page.get());
        rastPackImage(image.get());
        PicturePtr erased(AllocTPictureLike(page.get()));
        reditimpl::ConvertedObjects objects(image.get());
        if (beside) objects.FindObjectsBeside();
        for (const auto& r : records) objects.Mark(R2V_LINE, r.data());
        EXPECT_FALSE(objects.Empty());
        EXPECT_EQ(1, objects.Split(erased.get()));
        r2vSetThreadCount(0);
        if (threads == 1) {
            kept1 = Pixels(image.get());
            erased1 = Pixels(erased.get());
            continue;
        }
        EXPECT_TRUE(Pixels(image.get()) == kept1);
        EXPECT_TRUE(Pixels(erased.get()) == erased1);
    }
}

TEST(ConvertedObjects, RecordsOnWhiteMarkNothingAndTrianglesAreSkipped) {
    VrEngine engine;
    const VrEngineScope bound(engine);
    PicturePtr page(AllocTPicture(100, 100));
    PutSpanTPicture(page.get(), 50, 10, 90, 1);
    reditimpl::ConvertedObjects objects(page.get());
    objects.Mark(R2V_LINE, PointLine(5, 5).data());
    const std::int32_t triangle[8] = {50 * 1024, 50 * 1024, 60 * 1024, 50 * 1024,
                                      55 * 1024, 50 * 1024, 0,         0};
    objects.Mark(R2V_TRIANGLE, triangle);
    EXPECT_TRUE(objects.Empty());
    // A line across the stroke marks it, asked after the first answer too.
    const std::int32_t across[8] = {50 * 1024, 40 * 1024, 50 * 1024, 60 * 1024, 1024, 0, 0, 0};
    objects.Mark(R2V_LINE, across);
    EXPECT_FALSE(objects.Empty());
    PicturePtr erased(AllocTPictureLike(page.get()));
    ASSERT_EQ(1, objects.Split(erased.get()));
    EXPECT_TRUE(TPictureIsWhite(page.get()));
    EXPECT_TRUE(PixelIsBlackTPicture(erased.get(), 10, 50));
    EXPECT_TRUE(PixelIsBlackTPicture(erased.get(), 90, 50));
}

// A record along a dashed stroke marks every dash: each pixel the stroke crosses is looked
// at, across, down and aslant. (A gap of one pixel is bridged: a sample's neighbours stand
// in for it where rounding put it just off a thin stroke.)
TEST(ConvertedObjects, ARecordAlongADashedStrokeMarksEveryDash) {
    VrEngine engine;
    const VrEngineScope bound(engine);
    struct Case {
        int dx, dy;
    } cases[] = {{1, 0}, {0, 1}, {1, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.dx << "," << c.dy);
        PicturePtr page(AllocTPicture(200, 200));
        for (int i = 10; i < 190; ++i)
            if (i % 5 < 2) SetPixelTPicture(page.get(), c.dx ? i : 100, c.dy ? i : 100, 1);
        reditimpl::ConvertedObjects objects(page.get());
        const int x0 = c.dx ? 10 : 100, y0 = c.dy ? 10 : 100;
        const int x1 = c.dx ? 189 : 100, y1 = c.dy ? 189 : 100;
        const std::int32_t line[8] = {
            x0 * 1024 + 512, y0 * 1024 + 512, x1 * 1024 + 512, y1 * 1024 + 512, 1024, 0, 0, 0};
        objects.Mark(R2V_LINE, line);
        PicturePtr erased(AllocTPictureLike(page.get()));
        ASSERT_EQ(1, objects.Split(erased.get()));
        EXPECT_TRUE(TPictureIsWhite(page.get()));
        EXPECT_TRUE(PixelIsBlackTPicture(erased.get(), c.dx ? 186 : 100, c.dy ? 186 : 100));
    }
}

// Records are kept as they come however many there are, a point list longer than the
// blocks they are kept in among them.
TEST(ConvertedObjects, ManyRecordsAndALongPointListAreAllSampled) {
    PicturePtr page(AllocTPicture(300, 300));
    PutSpanTPicture(page.get(), 100, 20, 280, 1);
    PutSpanTPicture(page.get(), 200, 20, 280, 1);
    // head (layer, count), then x, y pairs; along the stroke of row 100, back and forth.
    constexpr int kPoints = 300000;
    std::vector<double> list{0, kPoints};
    for (int i = 0; i < kPoints; ++i) {
        list.push_back(20.5 + (i % 520 < 260 ? i % 260 : 259 - i % 260));
        list.push_back(100.5);
    }
    const std::vector<double> onWhite{0, 2, 5.5, 5.5, 9.5, 5.5};
    for (int threads : {1, 4}) {
        SCOPED_TRACE(testing::Message() << threads << " threads");
        VrEngine engine;
        const VrEngineScope bound(engine);
        r2vSetThreadCount(threads);
        PicturePtr image = Copy(page.get());
        reditimpl::ConvertedObjects objects(image.get());
        for (int i = 0; i < 5000; ++i) objects.Mark(R2V_LINE, PointLine(5, 5 + i % 50).data());
        objects.Mark(R2V_POINT_LIST, onWhite.data());
        EXPECT_TRUE(objects.Empty());
        objects.Mark(R2V_POINT_LIST, list.data());
        objects.Mark(R2V_POINT_LIST, onWhite.data());
        EXPECT_FALSE(objects.Empty());
        PicturePtr erased(AllocTPictureLike(page.get()));
        ASSERT_EQ(1, objects.Split(erased.get()));
        r2vSetThreadCount(0);
        EXPECT_TRUE(PixelIsBlackTPicture(erased.get(), 280, 100));
        EXPECT_FALSE(PixelIsBlackTPicture(image.get(), 20, 100));
        EXPECT_TRUE(PixelIsBlackTPicture(image.get(), 20, 200));
        EXPECT_FALSE(PixelIsBlackTPicture(erased.get(), 280, 200));
    }
}

// Objects found beside the caller are dropped once it settles, so that a page changed
// afterwards is split as it then is: a stroke drawn later joins two objects into one.
TEST(ConvertedObjects, ObjectsFoundBesideAreFoundAnewWhenThePageChangedAfterSettling) {
    VrEngine engine;
    const VrEngineScope bound(engine);
    PicturePtr page(AllocTPicture(600, 300));
    PutSpanTPicture(page.get(), 100, 10, 90, 1);
    PutSpanTPicture(page.get(), 500, 10, 90, 1);
    reditimpl::ConvertedObjects objects(page.get());
    objects.FindObjectsBeside(3);
    objects.Mark(R2V_LINE, PointLine(50, 100).data());
    objects.Settle();
    for (int y = 100; y <= 500; ++y) SetPixelTPicture(page.get(), 50, y, 1);
    PicturePtr erased(AllocTPictureLike(page.get()));
    ASSERT_EQ(1, objects.Split(erased.get()));
    EXPECT_TRUE(TPictureIsWhite(page.get()));
    EXPECT_TRUE(PixelIsBlackTPicture(erased.get(), 90, 500));
}

// Records sampled beside their coming are sampled anew once the caller settled: many
// records on a white pixel that a stroke drawn later covers.
TEST(ConvertedObjects, RecordsSampledBesideAreSampledAnewWhenThePageChangedAfterSettling) {
    VrEngine engine;
    const VrEngineScope bound(engine);
    PicturePtr page(AllocTPicture(600, 300));
    PutSpanTPicture(page.get(), 100, 10, 90, 1);
    PutSpanTPicture(page.get(), 500, 10, 90, 1);
    reditimpl::ConvertedObjects objects(page.get());
    objects.FindObjectsBeside(3);
    for (int i = 0; i < 5000; ++i) objects.Mark(R2V_LINE, PointLine(50, 300).data());
    objects.Settle();
    for (int y = 300; y <= 500; ++y) SetPixelTPicture(page.get(), 50, y, 1);
    EXPECT_FALSE(objects.Empty());
    PicturePtr erased(AllocTPictureLike(page.get()));
    ASSERT_EQ(1, objects.Split(erased.get()));
    EXPECT_TRUE(PixelIsBlackTPicture(page.get(), 50, 100));
    EXPECT_FALSE(PixelIsBlackTPicture(page.get(), 50, 500));
    EXPECT_TRUE(PixelIsBlackTPicture(erased.get(), 90, 500));
}

// Seeds on every black pixel of a page but those of one object left out, or none.
std::vector<IntPoint> SeedsOnAllBut(const TPicture* page, IntPoint leftOut) {
    const int w = TPictureColumns(page), h = TPictureRows(page);
    PicturePtr rest = Copy(page);
    if (leftOut.x >= 0) {
        PicturePtr object(AllocTPictureLike(page));
        const IntWindow all{0, 0, w - 1, h - 1};
        SelectObjectTPicture(rest.get(), object.get(), all, 1, &leftOut, 1);
    }
    std::vector<IntPoint> seeds;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if (PixelIsBlackTPicture(rest.get(), x, y)) seeds.push_back({x, y});
    return seeds;
}

// A tile the image holds as a bitmap, though all white or all black: moving it to
// another image turns it into a marker.
void MakeUniformBitmap(TPicture* image, int tr, int tc, bool black) {
    std::uint8_t* bits = MakeTileBitmapTPicture(image, tr, tc);
    ASSERT_NE(bits, nullptr);
    for (int r = 0; r < kTileSide; ++r) SetTileRowBits(bits, r, black ? 0xFFFFFFFFu : 0u);
}

// With every object marked the image is taken whole as it is, its uniform bitmaps packed
// as a split moving them would leave them; one object unmarked, or an undo log, and it is
// split instead, alike on any number of threads, found beside the records or after them.
TEST(ConvertedObjects, AnImageWithEveryObjectMarkedIsTakenWhole) {
    const int w = 300, h = 700;
    const PicturePtr page = Page(w, h, 11);
    // The solid block of the page is one object: (40, 70) lies on it.
    struct Case {
        bool leaveOut, uniform, logged, whole;
    } cases[] = {{false, false, false, true},
                 {false, true, false, true},
                 {true, true, false, false},
                 {false, false, true, false}};
    for (const Case& c : cases) {
        const std::vector<IntPoint> seeds =
            SeedsOnAllBut(page.get(), c.leaveOut ? IntPoint{40, 70} : IntPoint{-1, -1});
        for (int threads : {1, 3, 8}) {
            for (bool beside : {false, true}) {
                SCOPED_TRACE(testing::Message()
                             << "leave out " << c.leaveOut << " uniform " << c.uniform << " logged "
                             << c.logged << ", " << threads << " threads, beside " << beside);
                VrEngine engine;
                const VrEngineScope bound(engine);
                r2vSetThreadCount(threads);
                PicturePtr image = Copy(page.get());
                if (c.uniform) {
                    // Inside the solid block (rows 64 .. 133, columns 32 .. 101), and a
                    // white tile away from any ink.
                    MakeUniformBitmap(image.get(), 2, 1, true);
                    for (int y = 0; y < 32; ++y) PutSpanTPicture(image.get(), 640 + y, 256, 287, 0);
                    MakeUniformBitmap(image.get(), 20, 8, false);
                }
                const std::vector<std::uint8_t> before = Pixels(image.get());
                // A copy holds no uniform bitmap.
                const TPictureTileCounts canonical = CountTilesTPicture(Copy(image.get()).get());
                EXPECT_EQ(c.uniform, CountTilesTPicture(image.get()).bitmap != canonical.bitmap);
                if (c.logged) {
                    rastUndoProtectImage(image.get());
                }
                reditimpl::ConvertedObjects objects(image.get());
                if (beside) objects.FindObjectsBeside();
                for (const IntPoint& s : seeds) objects.Mark(R2V_LINE, PointLine(s.x, s.y).data());
                EXPECT_EQ(c.whole, objects.Whole());
                if (c.whole) {
                    EXPECT_TRUE(Pixels(image.get()) == before);
                    const TPictureTileCounts packed = CountTilesTPicture(image.get());
                    EXPECT_EQ(canonical.white, packed.white);
                    EXPECT_EQ(canonical.black, packed.black);
                    EXPECT_EQ(canonical.bitmap, packed.bitmap);
                } else {
                    PicturePtr erased(AllocTPictureLike(page.get()));
                    ASSERT_EQ(1, objects.Split(erased.get()));
                    EXPECT_EQ(c.leaveOut, PixelIsBlackTPicture(image.get(), 40, 70) != 0);
                    EXPECT_EQ(c.leaveOut, !TPictureIsWhite(image.get()));
                    std::vector<std::uint8_t> together = Pixels(image.get());
                    const std::vector<std::uint8_t> taken = Pixels(erased.get());
                    for (std::size_t k = 0; k < together.size(); ++k) together[k] |= taken[k];
                    EXPECT_TRUE(together == before);
                }
                if (c.logged) {
                    EXPECT_TRUE(rastUndoIsLogging(image.get()));
                    rastUndoDisableImage(image.get());
                }
                r2vSetThreadCount(0);
            }
        }
    }
}

// A sample up to a pixel off the image finds the stroke along the image's edge (the
// pixel next to it stands in); one further off, or not a number, finds nothing.
TEST(ConvertedObjects, SamplesJustOffTheImageFindTheStrokeAlongItsEdge) {
    VrEngine engine;
    const VrEngineScope bound(engine);
    const int w = 70, h = 45;  // neither a whole number of tiles
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        double x, y;
        bool marks;
    } cases[] = {{-0.5, 20.5, true},  {-1.0, 20.5, true},   {-1.01, 20.5, false},
                 {70.5, 20.5, true},  {70.99, 20.5, true},  {71.0, 20.5, false},
                 {30.5, -0.5, true},  {30.5, -1.01, false}, {30.5, 45.99, true},
                 {30.5, 46.0, false}, {nan, 20.5, false},   {30.5, 20.5, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << ", " << c.y);
        PicturePtr page(AllocTPicture(h, w));
        for (int y = 0; y < h; ++y) {
            SetPixelTPicture(page.get(), 0, y, 1);
            SetPixelTPicture(page.get(), w - 1, y, 1);
        }
        PutSpanTPicture(page.get(), 0, 0, w - 1, 1);
        PutSpanTPicture(page.get(), h - 1, 0, w - 1, 1);
        reditimpl::ConvertedObjects objects(page.get());
        // A point list of one point: its coordinates as they are.
        const double list[] = {0, 1, c.x, c.y};
        objects.Mark(R2V_POINT_LIST, list);
        EXPECT_EQ(c.marks, !objects.Empty());
    }
    // Segments along the edges, all of whose samples lie inside, or some outside.
    struct Along {
        double x1, y1, x2, y2;
        bool marks;
    } segments[] = {{1.0, 5.5, 1.0, 40.5, true},    {68.99, 5.5, 68.99, 40.5, true},
                    {2.0, 5.5, 2.0, 40.5, false},   {67.99, 5.5, 67.99, 40.5, false},
                    {5.5, 1.0, 60.5, 1.0, true},    {5.5, 43.99, 60.5, 43.99, true},
                    {5.5, 2.0, 60.5, 2.0, false},   {-3.0, 20.5, 2.0, 20.5, true},
                    {69.5, 20.5, 75.0, 20.5, true}, {-9.0, -9.0, -2.0, -2.0, false}};
    for (const Along& c : segments) {
        SCOPED_TRACE(testing::Message() << c.x1 << ", " << c.y1 << " to " << c.x2 << ", " << c.y2);
        PicturePtr page(AllocTPicture(h, w));
        for (int y = 0; y < h; ++y) {
            SetPixelTPicture(page.get(), 0, y, 1);
            SetPixelTPicture(page.get(), w - 1, y, 1);
        }
        PutSpanTPicture(page.get(), 0, 0, w - 1, 1);
        PutSpanTPicture(page.get(), h - 1, 0, w - 1, 1);
        reditimpl::ConvertedObjects objects(page.get());
        const double list[] = {0, 2, c.x1, c.y1, c.x2, c.y2};
        objects.Mark(R2V_POINT_LIST, list);
        EXPECT_EQ(c.marks, !objects.Empty());
    }
}

// What the caller gives to do beside the run is done by the time the records are told
// apart, whichever way they are; with a run on one thread there is no thread for it.
TEST(ConvertedObjects, WorkGivenBesideIsDoneBeforeTheRecordsAreToldApart) {
    VrEngine engine;
    const VrEngineScope bound(engine);
    PicturePtr page(AllocTPicture(100, 100));
    PutSpanTPicture(page.get(), 50, 10, 90, 1);
    enum Ask { kEmpty, kSettle, kWhole, kSplit };
    for (int threads : {1, 3}) {
        for (Ask ask : {kEmpty, kSettle, kWhole, kSplit}) {
            SCOPED_TRACE(testing::Message() << threads << " threads, ask " << int(ask));
            std::atomic<bool> done{false};
            PicturePtr image = Copy(page.get());
            reditimpl::ConvertedObjects objects(image.get());
            objects.FindObjectsBeside(threads, [&done] {
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
                done = true;
            });
            objects.Mark(R2V_LINE, PointLine(50, 50).data());
            PicturePtr erased(AllocTPictureLike(page.get()));
            switch (ask) {
                case kEmpty:
                    EXPECT_FALSE(objects.Empty());
                    break;
                case kSettle:
                    objects.Settle();
                    break;
                case kWhole:
                    EXPECT_TRUE(objects.Whole());
                    break;
                case kSplit:
                    EXPECT_EQ(1, objects.Split(erased.get()));
                    break;
            }
            EXPECT_EQ(threads > 1, done.load());
        }
    }
}

}  // namespace
