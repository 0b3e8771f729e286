// A large object's per-pixel stages split into bands of rows on several threads give
// exactly what one pass over all its rows gives.
#include <cstdint>
#include <initializer_list>
#include <vector>

#include "vectorize/core/vrdbutil.h"

#include "vectorize/core/vrbands.h"
#include "vectorize/frontend/vrthin.h"
#include "vectorize/run/vrcadr2v.h"
#include "vectorize/vrfront_util.h"
#include "vectorize/vrtest.h"

using drawgen::Grid;
using vrtest::Stage;

namespace {

class FrontEndBands : public VrTest {};
// The long comparisons on sheets made for the band edges, as suites of their own so that
// they run beside one another.
class FrontEndBandSeams : public FrontEndBands {};
class FrontEndBandThinning : public FrontEndBands {};
class FrontEndBandBlocks : public FrontEndBands {};

// A grid of w x h with a frame t pixels wide round its edge, which holds all its ink together.
Grid Framed(int w, int h, int t) {
    Grid g(w, h);
    drawgen::Drawing<Grid> d(g, g.width, g.height);
    d.Rect(0, 0, w - 1, t - 1);
    d.Rect(0, h - t, w - 1, h - 1);
    d.Rect(0, 0, t - 1, h - 1);
    d.Rect(w - t, 0, w - 1, h - 1);
    return g;
}

// A sheet-like object well over the size that splits: a frame, strokes of every width at
// many angles across the band edges, rings, and filled shapes far wider than the rows a
// band first takes around itself (their distances only a pass over more rows finds).
Grid LargeObject() {
    Grid g = Framed(900, 1300, 8);
    drawgen::Drawing<Grid> d(g, g.width, g.height);
    d.Disc(450, 650, 190);       // distances up to about 1900
    d.Rect(100, 200, 380, 560);  // a wide block across several bands
    d.Line(4, 4, 895, 1295, 5);  // through all of them, corner to corner
    d.Line(895, 4, 4, 1295, 2);
    drawgen::Rng rng(7);
    for (int k = 0; k < 60; ++k) {
        const double x = rng.Real(20, 880), y = rng.Real(20, 1280);
        d.Line(x, 4, rng.Real(20, 880), 1295, rng.Real(1, 9));
        d.Line(4, y, 895, rng.Real(20, 1280), rng.Real(1, 6));
    }
    for (int k = 0; k < 12; ++k)
        d.Circle(rng.Real(100, 800), rng.Real(100, 1200), rng.Real(20, 90), rng.Real(1, 6));
    return g;
}

// Strokes one to four pixels wide running across the band edges at shallow angles, with
// discs and blocks whose ridges climb across them: a band's first rows then meet marks
// that the band before sets, and the band's own first run must be redone.
Grid SeamSheet(std::uint64_t seed) {
    Grid g = Framed(720, 1300, 6);
    drawgen::Drawing<Grid> d(g, g.width, g.height);
    drawgen::Rng rng(seed);
    for (int k = 0; k < 120; ++k) {
        const double y = rng.Real(20, 1280);
        d.Line(3, y, 716, y + rng.Real(-40, 40), rng.Int(1, 4));
    }
    for (int k = 0; k < 30; ++k) {
        const double x = rng.Real(20, 700);
        d.Line(x, 3, x + rng.Real(-60, 60), 1296, rng.Int(1, 4));
    }
    for (int k = 0; k < 10; ++k) d.Disc(rng.Real(60, 660), rng.Real(60, 1240), rng.Real(8, 50));
    return g;
}

// Every row's runs and values, in order: what a later stage reads of the record.
std::vector<int> Snapshot(const VrWorkRecord* rec) {
    std::vector<int> out{rec->xmin, rec->xmax, rec->ymin, rec->ymax, rec->pixelCount};
    for (VrRowFrame* f = rec->firstRow; f; f = f->next) {
        out.push_back(-1);
        out.push_back(f->runCount);
        vrForEachRun(f, [&](VrRunEntry& run) {
            out.push_back(run.start);
            out.push_back(run.length);
            out.push_back(run.values != nullptr);
            if (run.values) out.insert(out.end(), run.values, run.values + run.length);
        });
    }
    return out;
}

// The object of `g` through `run` on each thread count, each record compared with one
// thread's.
template <class Run>
void ExpectOnePassOnAnyBands(const Grid& g, Run&& run, std::initializer_list<int> counts) {
    auto list = vrtest::Grab(g);
    ASSERT_TRUE(list);
    ASSERT_EQ(list->count, 1);
    ASSERT_GE(list->first->pixelCount, VR_BAND_MIN_PIXELS);
    std::vector<int> single;
    for (const int threads : counts) {
        SCOPED_TRACE(threads);
        r2vSetThreadCount(threads);
        EXPECT_EQ(vrBandCount(list->first->pixelCount, g.height), threads);
        vrtest::RecordPtr rec = run(g);
        ASSERT_TRUE(rec);
        if (threads == 1)
            single = Snapshot(rec.get());
        else
            EXPECT_TRUE(Snapshot(rec.get()) == single);
    }
    r2vSetThreadCount(0);
}

// The object of `g` taken up to `last`.
void ExpectOnePassOnAnyBands(const Grid& g, Stage last, std::initializer_list<int> counts) {
    ExpectOnePassOnAnyBands(
        g, [last](const Grid& s) { return vrtest::Front(s, last); }, counts);
}

// The thinning straight on the distances, every pixel of the object a centre pixel: many
// passes, each with pending deletions on both sides of every band edge.
vrtest::RecordPtr ThinAll(const Grid& g) {
    return vrtest::RecordPtr(VrThinning(vrtest::Front(g, Stage::Distance).release()));
}

}  // namespace

// Framing, the distance transform, centre location and both passes of the connection
// and the thinning's passes split into bands. Each stage's record is compared with one
// thread's.
TEST_F(FrontEndBands, SplitStagesGiveTheValuesOfOnePass) {
    const Grid g = LargeObject();
    for (const Stage last :
         {Stage::Frame, Stage::Distance, Stage::Locate, Stage::Connect, Stage::Thin}) {
        SCOPED_TRACE(int(last));
        ExpectOnePassOnAnyBands(g, last, {1, 2, 5, 8});
    }
}

// The connection and the thinning in any number of bands, on sheets made for their band
// edges.
TEST_F(FrontEndBandSeams, StagesAcrossBandEdgesAreTheOnePass) {
    for (const std::uint64_t seed : {3u, 11u, 29u}) {
        SCOPED_TRACE(seed);
        for (const Stage last : {Stage::Connect, Stage::Thin}) {
            SCOPED_TRACE(int(last));
            ExpectOnePassOnAnyBands(SeamSheet(seed), last, {1, 2, 3, 6, 8});
        }
    }
}

// The thinning of whole strokes and blocks in any number of bands: on the sheets made for
// the band edges, and on the large object.
TEST_F(FrontEndBandThinning, ThinningAcrossBandEdgesIsTheOnePass) {
    for (const std::uint64_t seed : {3u, 11u, 29u}) {
        SCOPED_TRACE(seed);
        ExpectOnePassOnAnyBands(SeamSheet(seed), ThinAll, {1, 2, 3, 6, 8});
    }
}
TEST_F(FrontEndBandBlocks, ThinningOfALargeObjectIsTheOnePass) {
    ExpectOnePassOnAnyBands(LargeObject(), ThinAll, {1, 2, 5, 8});
}

// Small and short objects, and a run counting allocations, stay whole.
TEST_F(FrontEndBands, OnlyLargeObjectsSplit) {
    r2vSetThreadCount(8);
    EXPECT_EQ(vrBandCount(VR_BAND_MIN_PIXELS - 1, 5000), 1);
    EXPECT_EQ(vrBandCount(VR_BAND_MIN_PIXELS, VR_BAND_MIN_ROWS * 3), 3);
    EXPECT_EQ(vrBandCount(VR_BAND_MIN_PIXELS, VR_BAND_MIN_ROWS - 1), 1);
    vrDbFailAllocation(1000);
    EXPECT_EQ(vrBandCount(VR_BAND_MIN_PIXELS * 4, 5000), 1);
    vrDbFailAllocation(0);
    r2vSetThreadCount(1);
    EXPECT_EQ(vrBandCount(VR_BAND_MIN_PIXELS * 4, 5000), 1);
    r2vSetThreadCount(0);
}


// Bands share the work of their rows, not the rows: where the ink sits in a few rows the
// bands there are short, down to the least rows a band keeps; without work they share
// the rows. Taken in the other order, the same bands come from the last row up.
TEST(BandStarts, EachBandTakesAboutTheSameWork) {
    struct Case {
        const char* what;
        std::vector<std::int64_t> work;  // per row
        int bands;
        std::vector<int> starts;
    };
    std::vector<std::int64_t> even(960, 1), top(1000, 0), late(1000, 0), none(500, 0);
    for (int y = 0; y < 200; ++y) top[std::size_t(y)] = 10;
    for (int y = 500; y < 1000; ++y) late[std::size_t(y)] = 3;
    for (const Case& c : {Case{"even", even, 4, {0, 240, 480, 720, 960}},
                          Case{"ink at the top", top, 4, {0, 96, 192, 288, 1000}},
                          Case{"ink in the lower half", late, 2, {0, 750, 1000}},
                          Case{"no ink", none, 5, {0, 100, 200, 300, 400, 500}}}) {
        SCOPED_TRACE(c.what);
        std::vector<std::int64_t> before(c.work.size() + 1, 0);
        for (std::size_t y = 0; y < c.work.size(); ++y) before[y + 1] = before[y] + c.work[y];
        const std::vector<int> starts = vrBandStarts(before, c.bands);
        EXPECT_EQ(starts, c.starts);
        std::vector<std::int64_t> after(c.work.size() + 1, 0);
        for (std::size_t y = 0; y < c.work.size(); ++y)
            after[y + 1] = after[y] + c.work[c.work.size() - 1 - y];
        EXPECT_EQ(vrBandStartsReversed(starts), vrBandStarts(after, c.bands));
    }
}
