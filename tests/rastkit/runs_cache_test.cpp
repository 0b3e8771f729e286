// The run reader keeps a view of the tile row it read last; edits through every path
// that changes tiles, made between reads of the same rows, must show in the next read.
#include <algorithm>
#include <functional>

#include "rastkit/model.h"

using namespace rkt;

namespace {

// Applies random edits to an image and to a plain model in step, and after each one compares the
// runs read from the image with runs worked out from the model. ModelRuns supplies the expected
// pairs; ExpectRuns reads into a guarded buffer and compares. An edit has to change both sides
// alike, or the next comparison fails for the wrong reason. A fatal assertion returns only from
// the lambda or helper it is in, so the main loop asks HasFatalFailure before it goes on. A second
// test repeats the reads while the kit's allocations are refused.
class RunsView : public KitTest {};

// Runs of row y between x0 and x1 as the model has them.
std::vector<std::int32_t> ModelRuns(const Model& m, int y, int x0, int x1) {
    std::vector<std::int32_t> r;
    // Clipped to the row first; a window wholly outside ends up with x0 greater than x1 and gives
    // no runs.
    x0 = std::max(x0, 0);
    x1 = std::min(x1, m.w - 1);
    for (int x = x0; x <= x1;) {
        if (!m.at(x, y)) {
            ++x;
            continue;
        }
        // A run is stored as its first column and the column after its last: pixels 01101 give 1,
        // 3, 4, 5.
        int s = x;
        while (x <= x1 && m.at(x, y)) ++x;
        r.push_back(s);
        r.push_back(x);
    }
    return r;
}

// Reads runs of a few rows (whole rows and windows) and compares them with the model;
// the buffer has exactly the room the reader is allowed and is guarded on both sides.
void ExpectRuns(const TPicture* p, const Model& m, std::mt19937& rng, const std::string& what) {
    // Even rounds read a whole row, odd ones a random window.
    for (int k = 0; k < 6; ++k) {
        int y = int(rng() % m.h);
        int x0 = 0, x1 = m.w - 1;
        if (k % 2) {
            // The start lies from 35 columns left of the image to 34 past its last column plus
            // one, and the end from 20 before the start to well beyond it. Windows partly outside,
            // wholly outside and reversed all occur.
            x0 = int(rng() % (m.w + 70)) - 35;
            x1 = x0 + int(rng() % (m.w + 70)) - 20;
        }
        std::vector<std::int32_t> want = ModelRuns(m, y, x0, x1);
        // The clipped width plus four. Alternating pixels need the most: five columns can hold
        // three runs, so six numbers and the closing -1, within the nine allowed. An empty window
        // still leaves four.
        int room = std::max(0, std::min(x1, m.w - 1) - std::max(x0, 0) + 1) + 4;
        // The two extra entries are the guards; the reader is given the address of the second
        // entry.
        std::vector<std::int32_t> buf(std::size_t(room) + 2, 0x5A5A5A5A);
        int n = GetRunsTPicture(p, y, x0, x1, buf.data() + 1);
        ASSERT_EQ(n, int(want.size() / 2))
            << what << " row " << y << " window " << x0 << ".." << x1;
        ASSERT_TRUE(std::equal(want.begin(), want.end(), buf.begin() + 1)) << what << " row " << y;
        // The list closes with -1. The guard in front shifts it by one: two runs fill entries 1 to
        // 4, and the -1 is in entry 5.
        ASSERT_EQ(buf[std::size_t(2 * n) + 1], -1) << what;
        ASSERT_EQ(buf.front(), 0x5A5A5A5A) << what;
        ASSERT_EQ(buf.back(), 0x5A5A5A5A) << what;
    }
}

Model Transposed(const Model& m) {
    Model t(m.h, m.w);
    for (int y = 0; y < m.h; ++y)
        for (int x = 0; x < m.w; ++x) t.set(y, x, m.at(x, y));
    return t;
}

TEST_F(RunsView, ReadsFollowEveryTileChangingPath) {
    std::mt19937 rng(20240611);
    for (Size s : std::vector<Size>{{200, 70}, {97, 130}, {64, 33}, {31, 40}, {330, 64}}) {
        Model m = RandomModel(s.w, s.h, rng);
        rastImage img = FromModel(m);
        // Frees the image on the early returns too. It holds a reference because img is replaced
        // by a new image during the loop.
        struct Free {
            rastImage& img;
            ~Free() { rastFreeImage(img); }
        } freeImg{img};
        auto rnd = [&](int n) { return int(rng() % unsigned(n)); };
        auto tiles = [&](int& tr, int& tc) {
            tr = rnd(TileRowsTPicture(img));
            tc = rnd(TileColumnsTPicture(img));
        };
        // Each edit changes img through one path and the model alike.
        std::vector<std::pair<const char*, std::function<void()>>> edits = {
            {"span",
             [&] {
                 int y = rnd(m.h), a = rnd(m.w), b = rnd(m.w), c = rnd(2);
                 ASSERT_EQ(PutSpanTPicture(img, y, a, b, c), 1);
                 for (int x = std::min(a, b); x <= std::max(a, b); ++x) m.set(x, y, c);
             }},
            {"runs",
             [&] {
                 int y = rnd(m.h), c = rnd(2);
                 std::vector<std::int32_t> runs;
                 // After a run x stands at its end and the step adds at least 1, so runs come in
                 // ascending order with a gap between them.
                 for (int x = rnd(40); x < m.w; x += 1 + rnd(90)) {
                     int e = std::min(m.w, x + 1 + rnd(70));
                     runs.push_back(x);
                     runs.push_back(e);
                     for (int i = x; i < e; ++i) m.set(i, y, c);
                     x = e;
                 }
                 runs.push_back(-1);
                 ASSERT_EQ(PutRunsTPicture(img, y, runs.data(), c), 1);
             }},
            {"words",
             [&] {
                 int y = rnd(m.h);
                 std::vector<std::uint32_t> w(std::size_t(TileColumnsTPicture(img)));
                 // A third of the words are white, a third black and a third random, so whole tile
                 // rows of one colour are common.
                 for (auto& v : w)
                     v = rnd(3) == 0 ? 0u : (rnd(2) ? 0xFFFFFFFFu : std::uint32_t(rng()));
                 ASSERT_EQ(PutWordsTPicture(img, y, w.data()), 1);
                 // Bit 31 is the leftmost pixel of a word, so column 33 is bit 30 of the second
                 // word.
                 for (int x = 0; x < m.w; ++x) m.set(x, y, (w[x / 32] >> (31 - x % 32)) & 1);
             }},
            {"tile bits",
             [&] {
                 // Written after the call, through the pointer handed out.
                 int tr, tc;
                 tiles(tr, tc);
                 std::uint8_t* bits = MakeTileBitmapTPicture(img, tr, tc);
                 ASSERT_NE(bits, nullptr);
                 int r = rnd(TileHeightTPicture(img, tr));
                 // The mask keeps bits beyond the last column at 0, matching the model, which
                 // drops them.
                 std::uint32_t v =
                     (rnd(2) ? std::uint32_t(rng()) : 0u) & TileColumnMaskTPicture(img, tc);
                 SetTileRowBits(bits, r, v);
                 for (int i = 0; i < 32; ++i) m.set(tc * 32 + i, tr * 32 + r, (v >> (31 - i)) & 1);
             }},
            {"tile bits between reads",
             [&] {
                 int tr, tc;
                 tiles(tr, tc);
                 std::uint8_t* bits = MakeTileBitmapTPicture(img, tr, tc);
                 ASSERT_NE(bits, nullptr);
                 int y = tr * 32;
                 std::vector<std::int32_t> buf(std::size_t(m.w) + 4);
                 GetRunsTPicture(img, y, 0, m.w - 1, buf.data());
                 // The read just before may have left a view of this tile row. Inverting the row
                 // through the older pointer makes such a view wrong unless it is renewed.
                 std::uint32_t v = ~TileRowBits(bits, 0) & TileColumnMaskTPicture(img, tc);
                 SetTileRowBits(bits, 0, v);
                 for (int i = 0; i < 32; ++i) m.set(tc * 32 + i, y, (v >> (31 - i)) & 1);
             }},
            {"pixel",
             [&] {
                 int x = rnd(m.w), y = rnd(m.h), c = rnd(2);
                 ASSERT_EQ(SetPixelTPicture(img, x, y, c), 1);
                 m.set(x, y, c);
             }},
            {"pack",
             [&] {
                 // A tile made white or black bit by bit, read, then turned into a marker.
                 int tr, tc;
                 tiles(tr, tc);
                 std::uint8_t* bits = MakeTileBitmapTPicture(img, tr, tc);
                 ASSERT_NE(bits, nullptr);
                 int c = rnd(2);
                 // Only rows inside the picture are written. The model loop below goes over all 32
                 // and leaves it to set to drop the rest.
                 for (int r = 0; r < TileHeightTPicture(img, tr); ++r)
                     SetTileRowBits(bits, r, c ? TileColumnMaskTPicture(img, tc) : 0u);
                 for (int y = tr * 32; y < tr * 32 + 32; ++y)
                     for (int x = tc * 32; x < tc * 32 + 32; ++x) m.set(x, y, c);
                 ExpectRuns(img, m, rng, "before packing");
                 // ExpectRuns picks its rows at random; this read makes sure that the tile row
                 // about to be packed is the one read last.
                 std::vector<std::int32_t> buf(std::size_t(m.w) + 4);
                 GetRunsTPicture(img, tr * 32, 0, m.w - 1, buf.data());
                 ASSERT_EQ(rastPackImage(img), 1);
             }},
            {"not",
             [&] {
                 ASSERT_EQ(rastNotImage(img), 1);
                 for (auto& v : m.px) v ^= 1;
             }},
            {"booleans",
             [&] {
                 Model o = RandomModel(m.w, m.h, rng);
                 int op = rnd(4), move = rnd(2);
                 rastImage other = FromModel(o);
                 int (*fn[])(rastImage, rastImage, int) = {rastOrImage, rastAndImage,
                                                           rastAndNotImage, rastXorImage};
                 ASSERT_EQ(fn[op](img, other, move), 1);
                 for (std::size_t i = 0; i < m.px.size(); ++i) {
                     int a = m.px[i], b = o.px[i];
                     m.px[i] = std::uint8_t(op == 0   ? (a | b)
                                            : op == 1 ? (a & b)
                                            : op == 2 ? (a & !b)
                                                      : (a ^ b));
                 }
                 rastFreeImage(other);
             }},
            {"moved away",
             [&] {
                 // img is the source of a move: its tiles go to another picture.
                 rastImage other = rastAllocRegisterImage(img);
                 ASSERT_EQ(rastOrImage(other, img, 1), 1);
                 std::fill(m.px.begin(), m.px.end(), std::uint8_t(0));
                 rastFreeImage(other);
             }},
            {"undo",
             [&] {
                 // Read while the edit is in, then take it back and read again.
                 Model before = m;
                 ASSERT_EQ(rastUndoProtectImage(img), 1);
                 int y = rnd(m.h);
                 ASSERT_EQ(PutSpanTPicture(img, y, 0, m.w - 1, 1), 1);
                 for (int x = 0; x < m.w; ++x) m.set(x, y, 1);
                 ExpectRuns(img, m, rng, "logged edit");
                 ASSERT_EQ(rastUndoToggleImage(img), 1);
                 m = before;
                 // Logging has to end here: an image that logs is refused as the source of a move,
                 // which the edit that moves the tiles away needs.
                 ASSERT_EQ(rastUndoAbandonImage(img), 1);
             }},
            {"transpose twice",
             [&] {
                 ASSERT_EQ(MirrorDiagonalTPicture(img), 1);
                 // Between the two transposes the picture has its sides exchanged, so it is
                 // compared with the transposed model; the second one restores m.
                 ExpectRuns(img, Transposed(m), rng, "transposed");
                 ASSERT_EQ(MirrorDiagonaTPicturePanic(img), 1);
             }},
            {"clear",
             [&] {
                 ASSERT_EQ(rastClearImage(img), 1);
                 std::fill(m.px.begin(), m.px.end(), std::uint8_t(0));
             }},
        };
        for (int step = 0; step < 300; ++step) {
            auto& [name, edit] = edits[std::size_t(rnd(int(edits.size())))];
            edit();
            if (HasFatalFailure()) return;
            ExpectRuns(img, m, rng, std::string(name) + " on " + Describe(s));
            if (HasFatalFailure()) return;
            // Clears and moves leave the image white, so new random content comes in after each
            // fifty steps. The model is replaced first, since the new image is built from it.
            if (step % 50 == 49)
                m = RandomModel(s.w, s.h, rng), rastFreeImage(img), img = FromModel(m);
        }
        ASSERT_EQ(ToModel(img), m);
    }
}

TEST_F(RunsView, ReadsStayRightWhenTheViewCannotBeMade) {
    std::mt19937 rng(7);
    Model m = RandomModel(300, 40, rng);
    rastImage img = FromModel(m);
    // With 0 allowed, the first attempt already satisfies 0 >= 0 and fails, as do those after it.
    // The image was built before the hook went in.
    FailAfter fail{0};
    fail.Install();
    for (int k = 0; k < 40; ++k) ExpectRuns(img, m, rng, "no memory");
    // The hook keeps a pointer to the local fail, so it is taken out before that goes out of
    // scope.
    rastSetAllocHook(nullptr, nullptr);
    rastFreeImage(img);
}

}  // namespace
