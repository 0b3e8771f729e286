// The image store, rows, booleans and transforms against the bit-array model.
#include <cmath>
#include <utility>

#include "rastkit/kitthreads.h"
#include "rastkit/model.h"

using namespace rkt;

namespace {

// Checks the tiled store by doing each operation twice: once through the kit and once with plain
// loops on a Model, then comparing the two through ToModel, which reads single pixels. Images are
// mostly built from random models, over sizes that end inside tiles as well as on their edges.
// Other tests look at what pixels can't show: error codes, tile kinds, densities, memory in use
// and the undo log. Allocation hooks are removed before results are compared, so that the
// comparison itself can allocate.
class Store : public KitTest {};

TEST_F(Store, AllocationSizesAndErrors) {
    // Sizes are rounded to the nearest whole number with halves going up: 100.5 rows become 101,
    // 33.49 columns 33, and 0.4 becomes 0 and is refused. 2147483648 is one more than a signed
    // 32-bit integer holds. The expected h and w count only where an image is made.
    struct Case {
        double rows, cols;
        int ok;
        int error;
        int h, w;
    } cases[] = {
        {1.4, 0.6, 1, 0, 1, 1},
        {100.5, 33.49, 1, 0, 101, 33},
        {0.4, 10, 0, RAST_ERR_RANGE, 0, 0},
        {10, 2147483648.0, 0, RAST_ERR_TOO_LARGE, 0, 0},
        {NAN, 10, 0, RAST_ERR_RANGE, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "rows " << c.rows << " "
                                        << "cols " << c.cols << " "
                                        << "ok " << c.ok);
        // Without this a successful case would still see the error of an earlier refused one.
        rastClearError();
        rastImage img = rastAllocImage(c.rows, c.cols);
        EXPECT_EQ(img != nullptr, c.ok != 0) << c.rows << " x " << c.cols;
        EXPECT_EQ(rastGetError(), c.error);
        if (img) {
            EXPECT_EQ(rastGetImageHeight(img), c.h);
            EXPECT_EQ(rastGetImageWidth(img), c.w);
            EXPECT_EQ(rastImageIsAllWhite(img), 1);
            EXPECT_EQ(rastGetImageRowDPI(img), 0.0);
        }
        // Also reached with a null image in the refused cases; freeing null does nothing but
        // answer 0, as checked below.
        rastFreeImage(img);
    }
    EXPECT_EQ(rastFreeImage(nullptr), 0);
    EXPECT_EQ(rastSetImageDPI(nullptr, 1, 2), 0);
    EXPECT_EQ(rastGetImageWidth(nullptr), 0.0);
    EXPECT_EQ(rastGetImageColumnDPI(nullptr), 0.0);
    EXPECT_EQ(rastImageIsAllWhite(nullptr), 0);
}

TEST_F(Store, RegisterImageAndCopyKeepSizeResolutionAndPixels) {
    std::mt19937 rng(7);
    Model m = RandomModel(97, 130, rng);
    rastImage a = FromModel(m);
    rastSetImageDPI(a, 300, 400);
    rastImage reg = rastAllocRegisterImage(a);
    rastImage cp = rastCopyImage(a);
    EXPECT_EQ(rastGetImageRowDPI(reg), 300);
    EXPECT_EQ(rastGetImageColumnDPI(reg), 400);
    // A register image takes over the densities but none of the pixels, while a copy takes both.
    EXPECT_EQ(rastImageIsAllWhite(reg), 1);
    EXPECT_EQ(ToModel(cp), m);
    EXPECT_EQ(rastGetImageColumnDPI(cp), 400);
    // The copy is independent of its original.
    rastClearImage(a);
    EXPECT_EQ(ToModel(cp), m);
    for (rastImage i : {a, reg, cp}) rastFreeImage(i);
}

TEST_F(Store, BoundsAreWidenedToWholeTiles) {
    rastImage img = rastAllocImage(100, 100);
    // Starting from 1 shows that the call really writes the zeros expected for an empty image.
    double v[4] = {1, 1, 1, 1};
    ASSERT_EQ(rastGetImageBounds(img, &v[0], &v[1], &v[2], &v[3]), 1);
    EXPECT_EQ(v[0] + v[1] + v[2] + v[3], 0);
    // Column 40, row 5 is in the tile covering columns 32 to 63 and rows 0 to 31. The next pixel,
    // 99 and 70, is in the one covering 96 to 127 and 64 to 95. The bounds are the union of the
    // two.
    SetPixelTPicture(img, 40, 5, 1);
    SetPixelTPicture(img, 99, 70, 1);
    rastGetImageBounds(img, &v[0], &v[1], &v[2], &v[3]);
    EXPECT_EQ(v[0], 32);
    EXPECT_EQ(v[1], 0);
    EXPECT_EQ(v[2], 127);  // past the last column
    EXPECT_EQ(v[3], 95);
    // A bitmap tile whose pixels were all cleared again is no content.
    SetPixelTPicture(img, 99, 70, 0);
    rastGetImageBounds(img, &v[0], &v[1], &v[2], &v[3]);
    // Only the first tile still counts, so the maxima fall back to its last column and row.
    EXPECT_EQ(v[2], 63);
    EXPECT_EQ(v[3], 31);
    EXPECT_EQ(rastGetImageBounds(nullptr, &v[0], &v[1], &v[2], &v[3]), 0);
    rastFreeImage(img);
}

TEST_F(Store, PixelTestsTreatOutsideAsWhite) {
    rastImage img = rastAllocImage(40, 40);
    SetPixelTPicture(img, 39, 39, 1);
    // Fractions are cut off: 39.7 means column 39. Rounding would give 40, which is outside and
    // white.
    EXPECT_EQ(rastPixelIsBlack(img, 39.7, 39.2), 1);
    EXPECT_EQ(rastPixelIsWhite(img, 39, 39), 0);
    EXPECT_EQ(rastPixelIsBlack(img, 40, 39), 0);
    EXPECT_EQ(rastPixelIsWhite(img, -1, 3), 1);
    // Without an image a pixel is not even white, unlike one outside an existing image.
    EXPECT_EQ(rastPixelIsWhite(nullptr, 1, 1), 0);
    rastFreeImage(img);
}

TEST_F(Store, RunsReadEveryRowAndWindowLikeTheModel) {
    std::mt19937 rng(11);
    for (Size s : OddSizes()) {
        Model m = RandomModel(s.w, s.h, rng);
        rastImage img = FromModel(m);
        // Room for the worst row: with alternating pixels, w columns give at most w + 1 numbers,
        // and the closing -1 comes on top.
        std::vector<std::int32_t> runs(s.w + 4);
        for (int trial = 0; trial < 200; ++trial) {
            int y = int(rng() % s.h);
            int x0 = int(rng() % s.w), x1 = int(rng() % s.w);
            // Each fourth trial reads the whole row; the others take a random window with its ends
            // put in order.
            if (trial % 4 == 0) x0 = 0, x1 = s.w - 1;
            if (x0 > x1) std::swap(x0, x1);
            int n = GetRunsTPicture(img, y, x0, x1, runs.data());
            std::vector<std::int32_t> expect;
            // A run that began left of the window starts at x0, and one that goes on beyond it
            // stops at x1 + 1: pixels 5 to 20 seen through the window 10 to 15 give the pair 10,
            // 16.
            for (int x = x0; x <= x1; ++x)
                if (m.at(x, y) && (x == x0 || !m.at(x - 1, y))) {
                    int e = x;
                    while (e <= x1 && m.at(e, y)) ++e;
                    expect.push_back(x);
                    expect.push_back(e);
                }
            ASSERT_EQ(n, int(expect.size() / 2)) << Describe(s) << " row " << y;
            for (std::size_t k = 0; k < expect.size(); ++k) ASSERT_EQ(runs[k], expect[k]);
            ASSERT_EQ(runs[expect.size()], -1);
        }
        // Row s.h is one past the last. The answer is -1 rather than 0, because 0 is the valid
        // count of a white row.
        EXPECT_EQ(GetRunsTPicture(img, s.h, 0, 0, runs.data()), -1);
        EXPECT_EQ(rastGetError(), RAST_ERR_RANGE);
        rastFreeImage(img);
    }
}

TEST_F(Store, RunsAndSpansWriteBothColoursAndWordsRoundTrip) {
    std::mt19937 rng(12);
    for (Size s : OddSizes()) {
        Model m = RandomModel(s.w, s.h, rng);
        rastImage img = FromModel(m);
        for (int trial = 0; trial < 100; ++trial) {
            int y = int(rng() % s.h), colour = int(rng() % 2);
            std::vector<std::int32_t> runs;
            int x = int(rng() % 3);
            // Runs may start up to two columns past the right edge and end further out. The model
            // drops those pixels, and the kit has to cut the runs likewise.
            while (x < s.w + 3) {
                int len = 1 + int(rng() % 40);
                runs.push_back(x);
                runs.push_back(x + len);
                for (int k = x; k < x + len; ++k) m.set(k, y, colour);
                x += len + 1 + int(rng() % 40);
            }
            runs.push_back(-1);
            ASSERT_EQ(PutRunsTPicture(img, y, runs.data(), colour), 1);
            int a = int(rng() % s.w), b = int(rng() % s.w);
            int sc = int(rng() % 2);
            // The span goes into the next row, wrapping round after the last. In an image one row
            // high that is the row just written, so the model has to take the runs first and the
            // span second. The ends a and b come in either order.
            ASSERT_EQ(PutSpanTPicture(img, (y + 1) % s.h, a, b, sc), 1);
            for (int k = std::min(a, b); k <= std::max(a, b); ++k) m.set(k, (y + 1) % s.h, sc);
        }
        EXPECT_EQ(ToModel(img), m) << Describe(s);
        // Words: bits beyond the width read as 0, and written ones there are ignored.
        std::vector<std::uint32_t> words((s.w + 31) / 32);
        for (int y = 0; y < s.h; ++y) {
            GetWordsTPicture(img, y, words.data());
            for (int x = 0; x < int(words.size()) * 32; ++x)
                ASSERT_EQ((words[x / 32] >> (31 - x % 32)) & 1u, unsigned(m.at(x, y)));
            // Inverts the padding as well: with 33 columns the second word holds one pixel and 31
            // bits beyond the edge, which become ones.
            for (auto& w : words) w = ~w;
            PutWordsTPicture(img, y, words.data());
            for (int x = 0; x < s.w; ++x) m.set(x, y, !m.at(x, y));
        }
        EXPECT_EQ(ToModel(img), m);
        rastFreeImage(img);
    }
}

// Names an operation once for both sides: Apply works it out for a pixel, RunOp calls the kit for
// a whole image. A new entry needs a case in each.
enum class Bop { kOr, kAnd, kAndNot, kXor };
// Takes d and s as 0 or 1, for which !s is the complement: with both 1, kAndNot gives 1 & 0 = 0.
int Apply(Bop op, int d, int s) {
    switch (op) {
        case Bop::kOr:
            return d | s;
        case Bop::kAnd:
            return d & s;
        case Bop::kAndNot:
            return d & !s;
        case Bop::kXor:
            return d ^ s;
    }
    return 0;
}
// Hands back the kit's own answer, 1 for success. The 0 at the end is reached only by a value
// outside the enumeration and counts as a failure.
int RunOp(Bop op, rastImage d, rastImage s, int move) {
    switch (op) {
        case Bop::kOr:
            return rastOrImage(d, s, move);
        case Bop::kAnd:
            return rastAndImage(d, s, move);
        case Bop::kAndNot:
            return rastAndNotImage(d, s, move);
        case Bop::kXor:
            return rastXorImage(d, s, move);
    }
    return 0;
}

TEST_F(Store, BooleansMatchTheModelInCopyAndMoveForms) {
    std::mt19937 rng(21);
    for (Size s : OddSizes())
        for (Bop op : {Bop::kOr, Bop::kAnd, Bop::kAndNot, Bop::kXor})
            for (int move : {0, 1})
                for (int logged : {0, 1}) {
                    Model md = RandomModel(s.w, s.h, rng), ms = RandomModel(s.w, s.h, rng);
                    rastImage d = FromModel(md), src = FromModel(ms);
                    // Only the destination logs here, since moving tiles out of a source that logs
                    // is refused.
                    if (logged) rastUndoProtectImage(d);
                    ASSERT_EQ(RunOp(op, d, src, move), 1);
                    Model expect = md;
                    for (std::size_t i = 0; i < expect.px.size(); ++i)
                        expect.px[i] = std::uint8_t(Apply(op, md.px[i], ms.px[i]));
                    ASSERT_EQ(ToModel(d), expect)
                        << Describe(s) << " op " << int(op) << " move " << move;
                    // A move leaves the source white whatever the operation, even where its tiles
                    // add nothing to the result; a copy leaves it as it was.
                    if (move)
                        EXPECT_EQ(rastImageIsAllWhite(src), 1);
                    else
                        EXPECT_EQ(ToModel(src), ms);
                    if (logged) {  // the destination's log brings the former pixels back
                        // One toggle takes the whole operation back, also in the move form, where
                        // tiles came from another image.
                        rastUndoToggleImage(d);
                        ASSERT_EQ(ToModel(d), md);
                    }
                    rastFreeImage(d);
                    rastFreeImage(src);
                }
}

// Copies of a tall image split into bands of tile rows on several threads: the same
// pixels as on one, across the seams (3089 rows: 97 tile rows, the last one partial;
// 1061 columns end inside a tile), the source untouched, the memory all given back, and
// a lack of memory in any band leaving the destination as it was.
TEST_F(Store, BooleansSplitOverThreadsMatchTheModel) {
    std::mt19937 rng(23);
    const Size s{1061, 3089};
    const Model md = RandomModel(s.w, s.h, rng), ms = RandomModel(s.w, s.h, rng);
    // Taken before any image exists, so that the figure must be reached again once the three
    // images of a round are freed.
    const std::size_t inUse = rastMemoryInUse();
    for (Bop op : {Bop::kOr, Bop::kAnd})
        for (int threads : {1, 3}) {
            SCOPED_TRACE(testing::Message() << "op " << int(op) << " threads " << threads);
            rastImage d = FromModel(md), src = FromModel(ms);
            // An empty destination takes every source bitmap as a new one.
            rastImage empty = rastAllocImage(s.h, s.w);
            {
                // The object lives only for the two operations; the comparisons come after its
                // block.
                const RastKitThreads split(threads);
                ASSERT_EQ(RunOp(op, d, src, 0), 1);
                ASSERT_EQ(RunOp(Bop::kOr, empty, src, 0), 1);
            }
            Model expect = md;
            for (std::size_t i = 0; i < expect.px.size(); ++i)
                expect.px[i] = std::uint8_t(Apply(op, md.px[i], ms.px[i]));
            EXPECT_TRUE(ToModel(d) == expect);
            EXPECT_TRUE(ToModel(empty) == ms);
            EXPECT_TRUE(ToModel(src) == ms);
            for (rastImage i : {d, src, empty}) rastFreeImage(i);
            EXPECT_EQ(rastMemoryInUse(), inUse);
        }
    rastImage src = FromModel(ms);
    // The allocations of the whole copy, then failures from the first, one inside and the
    // last of them.
    auto orWithHook = [&](long allowed, rastImage d) {
        // Grants the first allowed allocations and refuses the later ones. The hook points at this
        // local, so it must be out before the lambda returns; the number of attempts goes back
        // with the result.
        FailAfter fail{allowed};
        fail.Install();
        int ok;
        {
            const RastKitThreads split(3);
            ok = rastOrImage(d, src, 0);
        }
        rastSetAllocHook(nullptr, nullptr);
        return std::pair<int, long>(ok, fail.attempts);
    };
    rastImage counted = FromModel(md);
    // A limit of 2^40 is never reached in practice, so this run only counts the allocations that a
    // complete or needs.
    const auto [whole, attempts] = orWithHook(1L << 40, counted);
    ASSERT_EQ(whole, 1);
    // More than two attempts keep the three limits below apart: 3 attempts give 0, 1 and 2,
    // whereas 2 would give 0, 1 and 1.
    ASSERT_GT(attempts, 2);
    rastFreeImage(counted);
    // With attempts - 1 allowed, nearly all the work is done when the refusal comes, so the most
    // has to be taken back.
    for (long allowed : {0L, attempts / 2, attempts - 1}) {
        SCOPED_TRACE(allowed);
        rastImage d = FromModel(md);
        EXPECT_EQ(orWithHook(allowed, d).first, 0);
        EXPECT_TRUE(ToModel(d) == md);
        rastFreeImage(d);
    }
    rastFreeImage(src);
}

// One source or'ed into two images at once is the two ors, tile kinds included (the
// step that selects a whole page relies on the copies being packed as a single or packs
// them): on one thread and split over several across the seams, with a destination that
// logs (its log gives the former pixels back), and a lack of memory at any allocation
// leaves both destinations as they were.
TEST_F(Store, OrIntoBothIsTheTwoOrsAndAllOrNothing) {
    std::mt19937 rng(24);
    const Size s{1061, 3089};
    const Model ma = RandomModel(s.w, s.h, rng);
    Model ms = RandomModel(s.w, s.h, rng);
    rastImage src = FromModel(ms);
    // A source tile all black left as a bitmap, and one left as a bitmap of white pixels.
    for (int y = 64; y < 96; ++y)
        for (int x = 0; x < 64; ++x) SetPixelTPicture(src, x, y, x < 32 ? 1 : 0);
    // Setting a pixel and clearing it again leaves the tile at tile row 2, tile column 1 as a
    // bitmap without black pixels.
    SetPixelTPicture(src, 40, 70, 1);
    SetPixelTPicture(src, 40, 70, 0);
    // The source was changed after it was built, so its model is read back; the expected results
    // below depend on that.
    ms = ToModel(src);
    Model both = ma;
    for (std::size_t i = 0; i < both.px.size(); ++i) both.px[i] |= ms.px[i];
    // The plain or into an empty image serves as the reference for the tile kinds of the second
    // destination.
    rastImage once = rastAllocImage(s.h, s.w);
    ASSERT_EQ(rastOrImage(once, src, 0), 1);
    // The source and the reference stay alive through the cases and are part of this figure.
    const std::size_t inUse = rastMemoryInUse();
    struct Case {
        int threads;
        bool firstLogs;
    } cases[] = {{1, false}, {3, false}, {3, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "threads " << c.threads << " logs " << c.firstLogs);
        rastImage first = FromModel(ma), second = rastAllocImage(s.h, s.w);
        if (c.firstLogs) rastUndoProtectImage(first);
        {
            const RastKitThreads split(c.threads);
            ASSERT_EQ(rastOrImageIntoBoth(first, second, src), 1);
        }
        EXPECT_TRUE(ToModel(first) == both);
        EXPECT_TRUE(ToModel(src) == ms);
        // Equal pixels are not enough here: a black tile may be a marker or a full bitmap, and
        // ToModel can't tell them apart.
        for (int tr = 0; tr < TileRowsTPicture(src); ++tr)
            for (int tc = 0; tc < TileColumnsTPicture(src); ++tc)
                ASSERT_EQ(GetTileKindTPicture(second, tr, tc), GetTileKindTPicture(once, tr, tc))
                    << tr << " " << tc;
        EXPECT_TRUE(ToModel(second) == ms);
        if (c.firstLogs) {
            // Only the first image was given a log, so only it can be turned back.
            rastUndoToggleImage(first);
            EXPECT_TRUE(ToModel(first) == ma);
        }
        rastFreeImage(first);
        rastFreeImage(second);
        EXPECT_EQ(rastMemoryInUse(), inUse);
    }
    // The allocations of the whole operation, then failures from the first, one inside and
    // the last of them.
    auto withHook = [&](long allowed, rastImage first, rastImage second) {
        // Works like the hook lambda of the test before, but for two destinations.
        FailAfter fail{allowed};
        fail.Install();
        int ok;
        {
            const RastKitThreads split(3);
            ok = rastOrImageIntoBoth(first, second, src);
        }
        rastSetAllocHook(nullptr, nullptr);
        return std::pair<int, long>(ok, fail.attempts);
    };
    rastImage a = FromModel(ma), b = rastAllocImage(s.h, s.w);
    // Counts the allocations of a complete run, from which the three limits below are derived.
    const auto [whole, attempts] = withHook(1L << 40, a, b);
    ASSERT_EQ(whole, 1);
    ASSERT_GT(attempts, 2);
    rastFreeImage(a);
    rastFreeImage(b);
    for (long allowed : {0L, attempts / 2, attempts - 1}) {
        SCOPED_TRACE(allowed);
        a = FromModel(ma);
        b = rastAllocImage(s.h, s.w);
        EXPECT_EQ(withHook(allowed, a, b).first, 0);
        EXPECT_EQ(rastGetError(), RAST_ERR_NO_MEMORY);
        EXPECT_TRUE(ToModel(a) == ma);
        // The second destination started out empty, so unchanged means white.
        EXPECT_EQ(rastImageIsAllWhite(b), 1);
        rastFreeImage(a);
        rastFreeImage(b);
    }
    rastFreeImage(once);
    rastFreeImage(src);
}

TEST_F(Store, NotAndThirdImageAndKeepEdgePaddingWhite) {
    std::mt19937 rng(22);
    for (Size s : OddSizes()) {
        Model a = RandomModel(s.w, s.h, rng), b = RandomModel(s.w, s.h, rng),
              c = RandomModel(s.w, s.h, rng);
        rastImage ia = FromModel(a), ib = FromModel(b), ic = FromModel(c);
        // The third image held random pixels of its own; they have to be replaced by the result
        // and not mixed with it.
        ASSERT_EQ(rastImageAndImage(ia, ib, ic), 1);
        Model both = a;
        for (std::size_t i = 0; i < both.px.size(); ++i) both.px[i] = a.px[i] & b.px[i];
        EXPECT_EQ(ToModel(ic), both);
        ASSERT_EQ(rastNotImage(ia), 1);
        Model inv = a;
        for (auto& v : inv.px) v ^= 1;
        EXPECT_EQ(ToModel(ia), inv);
        // An all-white image inverted is black everywhere inside and nowhere beyond it.
        rastClearImage(ib);
        rastNotImage(ib);
        std::vector<std::int32_t> runs(s.w + 4);
        for (int y = 0; y < s.h; ++y) {
            // One run from column 0 to s.w in each row: the black must not go on into the unused
            // columns of the last tile.
            ASSERT_EQ(GetRunsTPicture(ib, y, 0, s.w - 1, runs.data()), 1);
            ASSERT_EQ(runs[1], s.w);
        }
        rastNotImage(ib);
        EXPECT_EQ(rastImageIsAllWhite(ib), 1);
        for (rastImage i : {ia, ib, ic}) rastFreeImage(i);
    }
}

TEST_F(Store, BooleanArgumentErrors) {
    // One column of difference is enough for the pair to be refused, although both fit the same
    // number of tiles.
    rastImage a = rastAllocImage(10, 10), b = rastAllocImage(10, 11);
    EXPECT_EQ(rastOrImage(a, b, 0), 0);
    EXPECT_EQ(rastGetError(), RAST_ERR_RANGE);
    EXPECT_EQ(rastAndImage(a, nullptr, 0), 0);
    EXPECT_EQ(rastGetError(), RAST_ERR_NO_IMAGE);
    // Moving tiles out of an image that logs its changes is refused.
    rastImage c = rastAllocImage(10, 10);
    SetPixelTPicture(c, 3, 3, 1);
    rastUndoProtectImage(c);
    EXPECT_EQ(rastOrImage(a, c, 1), 0);
    EXPECT_EQ(rastGetError(), RAST_ERR_LOGGING);
    // A refused move must leave the source's pixels where they were.
    EXPECT_EQ(PixelIsBlackTPicture(c, 3, 3), 1);
    // The same image on both sides.
    EXPECT_EQ(rastXorImage(c, c, 0), 1);
    EXPECT_EQ(rastImageIsAllWhite(c), 1);
    // Or'ed into two images: sizes checked, and an image named twice takes the source once.
    EXPECT_EQ(rastOrImageIntoBoth(a, b, c), 0);
    EXPECT_EQ(rastGetError(), RAST_ERR_RANGE);
    EXPECT_EQ(rastOrImageIntoBoth(a, c, nullptr), 0);
    EXPECT_EQ(rastGetError(), RAST_ERR_NO_IMAGE);
    rastImage d = rastAllocImage(10, 10);
    SetPixelTPicture(d, 7, 2, 1);
    EXPECT_EQ(rastOrImageIntoBoth(a, a, d), 1);
    // Here d is a destination and the source at once: it keeps its pixel while c receives it.
    EXPECT_EQ(rastOrImageIntoBoth(d, c, d), 1);
    EXPECT_EQ(PixelIsBlackTPicture(a, 7, 2) + PixelIsBlackTPicture(c, 7, 2), 2);
    EXPECT_EQ(PixelIsBlackTPicture(d, 7, 2), 1);
    for (rastImage i : {a, b, c, d}) rastFreeImage(i);
}

// Expected pixel of a whole-image quarter turn counter-clockwise (y down on screen).
Model Turn(const Model& m, int k) {
    // k counts the quarter turns, and an odd number exchanges the sides. In a 3 by 2 image turned
    // once, the top right pixel (2, 0) goes to x = 0, y = 3 - 1 - 2 = 0, the top left of a 2 by 3
    // image.
    Model r = (k % 2) ? Model(m.h, m.w) : Model(m.w, m.h);
    for (int y = 0; y < m.h; ++y)
        for (int x = 0; x < m.w; ++x) {
            int nx = x, ny = y;
            if (k == 1) nx = y, ny = m.w - 1 - x;
            if (k == 2) nx = m.w - 1 - x, ny = m.h - 1 - y;
            if (k == 3) nx = m.h - 1 - y, ny = x;
            r.set(nx, ny, m.at(x, y));
        }
    return r;
}

TEST_F(Store, QuarterTurnsMirrorsAndTransposesMatchTheModel) {
    std::mt19937 rng(31);
    for (Size s : OddSizes()) {
        Model m = RandomModel(s.w, s.h, rng);
        rastImage img = FromModel(m);
        // Different densities show whether an odd turn exchanges them along with the sides.
        rastSetImageDPI(img, 100, 200);
        struct {
            double angle;
            // The same angle modulo a full turn: -M_PI / 2 is three turns counter-clockwise, 2 *
            // M_PI is none.
            int k;
        } turns[] = {{M_PI / 2, 1}, {M_PI, 2}, {3 * M_PI / 2, 3}, {-M_PI / 2, 3}, {2 * M_PI, 0}};
        for (auto t : turns) {
            SCOPED_TRACE(testing::Message() << "angle " << t.angle << " "
                                            << "k " << t.k);
            rastImage r = rastRotateImage(img, t.angle, 0);
            ASSERT_NE(r, nullptr);
            EXPECT_EQ(ToModel(r), Turn(m, t.k)) << Describe(s) << " turn " << t.angle;
            EXPECT_EQ(rastGetImageRowDPI(r), t.k % 2 ? 200 : 100);
            rastFreeImage(r);
        }
        EXPECT_EQ(ToModel(img), m);  // the source was kept
        // h and v start as copies only to get their size; the loop writes each of their pixels.
        // The transpose needs its sides exchanged from the start.
        Model h = m, v = m, tr(m.h, m.w);
        for (int y = 0; y < m.h; ++y)
            for (int x = 0; x < m.w; ++x) {
                h.set(m.w - 1 - x, y, m.at(x, y));
                v.set(x, m.h - 1 - y, m.at(x, y));
                tr.set(y, x, m.at(x, y));
            }
        rastHorizontalMirrorImage(img);
        EXPECT_EQ(ToModel(img), h);
        // Mirroring again restores the image, so the vertical mirror starts from m and not from h.
        rastHorizontalMirrorImage(img);
        rastVerticalMirrorImage(img);
        EXPECT_EQ(ToModel(img), v);
        rastVerticalMirrorImage(img);
        ASSERT_EQ(MirrorDiagonalTPicture(img), 1);
        EXPECT_EQ(ToModel(img), tr);
        // The transpose exchanges the densities too: the rows now have the 200 that belonged to
        // the columns.
        EXPECT_EQ(rastGetImageRowDPI(img), 200);
        // Called twice in a row to check both directions: from the transposed image back to m, and
        // from m to the transposed one.
        ASSERT_EQ(MirrorDiagonaTPicturePanic(img), 1);
        EXPECT_EQ(ToModel(img), m);
        ASSERT_EQ(MirrorDiagonaTPicturePanic(img), 1);
        EXPECT_EQ(ToModel(img), tr);
        rastFreeImage(img);
    }
}

TEST_F(Store, GiveUpClearsTheSourceOnlyOnSuccess) {
    std::mt19937 rng(32);
    Model m = RandomModel(70, 50, rng);
    rastImage img = FromModel(m);
    // The last argument gives up the source: its pixels are cleared, but the image itself remains
    // and still has to be freed.
    rastImage r = rastRotateImage(img, M_PI / 2, 1);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(rastImageIsAllWhite(img), 1);
    EXPECT_EQ(ToModel(r), Turn(m, 1));
    rastFreeImage(r);
    rastFreeImage(img);
}

TEST_F(Store, TranslateRotateScaleAndMirrorAboutAPoint) {
    std::mt19937 rng(33);
    for (Size s : OddSizes()) {
        Model m = RandomModel(s.w, s.h, rng);
        rastImage img = FromModel(m);
        struct {
            // Positive values move the content right and down. The list has a shift by whole tiles
            // across, shifts that are no multiple of 32, and one by the full width that leaves
            // nothing in view.
            int dx, dy;
        } shifts[] = {{0, 0}, {5, -3}, {-33, 40}, {64, 1}, {s.w, 0}};
        for (auto sh : shifts) {
            SCOPED_TRACE(testing::Message() << "dx " << sh.dx << " "
                                            << "dy " << sh.dy);
            rastImage r = rastTranslateImageData(img, sh.dx, sh.dy, 0);
            ASSERT_NE(r, nullptr);
            Model e(s.w, s.h);
            // Looks up where each target pixel comes from: with dx 5 and dy -3, pixel (5, 0) comes
            // from (0, 3). A source outside the image reads as 0, so what moves in is white.
            for (int y = 0; y < s.h; ++y)
                for (int x = 0; x < s.w; ++x) e.set(x, y, m.at(x - sh.dx, y - sh.dy));
            EXPECT_EQ(ToModel(r), e) << Describe(s) << " shift " << sh.dx << "," << sh.dy;
            rastFreeImage(r);
        }
        // A quarter turn about a pixel corner (cx, cy): the pixel whose centre is
        // (x + 0.5, y + 0.5) lands on the one whose centre is (cx + y + 0.5 - cy,
        // cy - x - 0.5 + cx).
        G_POINT c{double(s.w / 2), double(s.h / 2)};
        rastImage r = rastRotateImageData(img, M_PI / 2, &c, 0);
        Model e(s.w, s.h);
        int cx = int(c.x), cy = int(c.y);
        // With 33 x 65 the corner is (16, 32), and pixel (16, 32), just below and right of it,
        // goes to column 16, row 32 + 16 - 16 - 1 = 31, just above it. Pixels turned out of the
        // image are dropped, and targets that none reaches stay white.
        for (int y = 0; y < s.h; ++y)
            for (int x = 0; x < s.w; ++x) e.set(cx + y - cy, cy + cx - x - 1, m.at(x, y));
        EXPECT_EQ(ToModel(r), e) << Describe(s);
        rastFreeImage(r);
        // Doubling about the origin repeats every pixel twice in each direction.
        G_POINT o{0, 0};
        r = rastScaleImageData(img, 2.0, 2.0, &o, 0);
        // e still holds the turned pixels, but this loop writes each one anew, as does the one for
        // the mirror.
        for (int y = 0; y < s.h; ++y)
            for (int x = 0; x < s.w; ++x) e.set(x, y, m.at(x / 2, y / 2));
        EXPECT_EQ(ToModel(r), e);
        rastFreeImage(r);
        // Mirror about the vertical line x = w / 2 (angle pi / 2).
        G_POINT p{s.w / 2.0, 0};
        r = rastMirrorImageData(img, M_PI / 2, &p, 0);
        // With 33 columns the axis at 16.5 runs through the middle of column 16, which therefore
        // stays in place: 33 - 1 - 16 = 16.
        for (int y = 0; y < s.h; ++y)
            for (int x = 0; x < s.w; ++x) e.set(x, y, m.at(s.w - 1 - x, y));
        EXPECT_EQ(ToModel(r), e);
        rastFreeImage(r);
        rastFreeImage(img);
    }
}

TEST_F(Store, ScaleWindowCopiesOneToOneAndSamplesWhenScaling) {
    std::mt19937 rng(34);
    Model m = RandomModel(150, 120, rng);
    rastImage img = FromModel(m);
    rastSetImageDPI(img, 400, 400);
    // The window in source pixels, then the size of the result. In these cases the two match at a
    // scale of 1, so the pixels must come over unchanged and the density stays.
    struct Case {
        G_EXTENTS win;
        double cols, rows;
    } cases[] = {
        {{10, 20, 74, 90}, 64, 70},   // maxima exclusive
        {{10, 20, 73, 89}, 64, 70},   // an inclusive window at scale 1
        {{-20, -5, 30, 40}, 50, 45},  // partly outside: white there
        {{140, 110, 180, 150}, 40, 40},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "cols " << c.cols << " "
                                        << "rows " << c.rows);
        rastImage r = rastScaleImageWindow(img, &c.win, c.cols, c.rows);
        ASSERT_NE(r, nullptr);
        ASSERT_EQ(rastGetImageWidth(r), c.cols);
        ASSERT_EQ(rastGetImageHeight(r), c.rows);
        EXPECT_EQ(rastGetImageRowDPI(r), 400);
        Model e(int(c.cols), int(c.rows));
        for (int y = 0; y < e.h; ++y)
            for (int x = 0; x < e.w; ++x)
                e.set(x, y, m.at(int(c.win.xmin) + x, int(c.win.ymin) + y));
        EXPECT_EQ(ToModel(r), e) << c.win.xmin << "," << c.win.ymin;
        rastFreeImage(r);
    }
    // Halving samples every second pixel (the centre of each 2 x 2 block falls in its
    // bottom right pixel).
    G_EXTENTS all{0, 0, 150, 120};
    rastImage half = rastScaleImageWindow(img, &all, 75, 60);
    Model e(75, 60);
    // The centre of target column x is x + 0.5, doubled 2x + 1, the left edge of source column 2x
    // + 1; that is the column sampled.
    for (int y = 0; y < 60; ++y)
        for (int x = 0; x < 75; ++x) e.set(x, y, m.at(2 * x + 1, 2 * y + 1));
    EXPECT_EQ(ToModel(half), e);
    // Half as many pixels cover the same length, so the density halves from 400 to 200.
    EXPECT_EQ(rastGetImageRowDPI(half), 200);
    // The factor for the rows comes first: 120 rows times 2 are 240, and 150 columns times 3 are
    // 450.
    rastImage dbl = rastScaleImage(img, 2.0, 3.0, 0);
    ASSERT_EQ(rastGetImageWidth(dbl), 450);
    ASSERT_EQ(rastGetImageHeight(dbl), 240);
    Model d(450, 240);
    for (int y = 0; y < 240; ++y)
        for (int x = 0; x < 450; ++x) d.set(x, y, m.at(x / 3, y / 2));
    EXPECT_EQ(ToModel(dbl), d);
    for (rastImage i : {img, half, dbl}) rastFreeImage(i);
}

TEST_F(Store, ArbitraryRotationGrowsToTheRotatedBounds) {
    rastImage img = rastAllocImage(100, 200);
    // Blackens the whole image, 200 columns by 100 rows, so its outline is the rotated shape.
    FillRectangleTPicture(img, 0, 0, 199, 99, 1);
    rastImage r = rastRotateImage(img, M_PI / 4, 0);
    ASSERT_NE(r, nullptr);
    // At 45 degrees the bounds measure (200 + 100) / sqrt(2) = 212.13 both ways, rounded up to
    // 213. One pixel of tolerance allows for another rounding.
    double side = std::ceil(300 / std::sqrt(2.0));
    EXPECT_NEAR(rastGetImageWidth(r), side, 1);
    EXPECT_NEAR(rastGetImageHeight(r), side, 1);
    // Area is kept within the rasterisation's error; the centre stays black, corners white.
    long black = ToModel(r).count();
    // 200 times 100 pixels, give or take 3 percent for the stepped edges.
    EXPECT_NEAR(double(black), 20000.0, 600.0);
    EXPECT_EQ(rastPixelIsBlack(r, rastGetImageWidth(r) / 2, rastGetImageHeight(r) / 2), 1);
    EXPECT_EQ(rastPixelIsBlack(r, 1, 1), 0);
    rastFreeImage(r);
    rastFreeImage(img);
}

TEST_F(Store, ResizeKeepsTheTopLeftAndCutsTheRest) {
    std::mt19937 rng(35);
    for (Size s : OddSizes()) {
        Model m = RandomModel(s.w, s.h, rng);
        rastImage img = FromModel(m);
        // The image logs its changes while it is resized, which must not make the resize fail.
        rastUndoProtectImage(img);
        struct {
            int w, h;
        } sizes[] = {{s.w + 40, s.h + 1},
                     {std::max(1, s.w - 7), s.h + 33},
                     {1, 1},
                     {s.w * 2 + 5, std::max(1, s.h / 2)}};
        for (auto ns : sizes) {
            SCOPED_TRACE(testing::Message() << "w " << ns.w << " "
                                            << "h " << ns.h);
            ASSERT_EQ(rastResizeImage(img, ns.h, ns.w), 1);
            Model e(ns.w, ns.h);
            for (int y = 0; y < ns.h; ++y)
                for (int x = 0; x < ns.w; ++x) e.set(x, y, m.at(x, y));
            // The next round has to expect white wherever this one cut something off.
            m = e;
            ASSERT_EQ(ToModel(img), m) << Describe(s) << " -> " << ns.w << "x" << ns.h;
            // Nothing beyond the new edges comes back when the image grows again.
            EXPECT_EQ(TPictureIsWhite(img), m.count() == 0 ? 1 : 0);
        }
        rastFreeImage(img);
    }
}

TEST_F(Store, PackingMakesUniformTilesMarkersWithoutChangingPixels) {
    // 70 columns make three tile columns, the last with only 6 inside the image; 64 rows make two
    // tile rows.
    rastImage img = rastAllocImage(64, 70);
    for (int y = 0; y < 32; ++y) PutSpanTPicture(img, y, 0, 31, 1);  // one whole tile black
    PutSpanTPicture(img, 40, 3, 9, 1);
    PutSpanTPicture(img, 40, 3, 9, 0);  // a bitmap tile that is white again
    for (int y = 0; y < 32; ++y) PutSpanTPicture(img, y, 64, 69, 1);  // edge tile, black inside
    Model before = ToModel(img);
    TPictureTileCounts c = CountTilesTPicture(img);
    // Written span by span, the black tile, the tile whitened again and the edge tile are still
    // bitmaps before packing.
    EXPECT_EQ(c.bitmap, 3);
    rastPackImage(img);
    c = CountTilesTPicture(img);
    EXPECT_EQ(c.black, 1);
    EXPECT_EQ(c.bitmap, 1);  // a tile past the edge never becomes a black marker
    EXPECT_EQ(ToModel(img), before);
    EXPECT_EQ(GetTileKindTPicture(img, 0, 0), TILE_BLACK);
    EXPECT_EQ(GetTileKindTPicture(img, 1, 1), TILE_WHITE);
    // The last tile column has 6 columns in use, so the mask has the top 6 bits set.
    EXPECT_EQ(TileColumnMaskTPicture(img, 2), 0xFC000000u);
    EXPECT_EQ(TileHeightTPicture(img, 1), 32);
    rastFreeImage(img);
}

TEST_F(Store, TileAccessExpandsMarkersAndRespectsTheLog) {
    rastImage img = rastAllocImage(64, 64);
    FillRectangleTPicture(img, 0, 0, 31, 31, 1);
    // The fill covers the tile completely and stores it as a marker at once, without a call to
    // pack it.
    ASSERT_EQ(GetTileKindTPicture(img, 0, 0), TILE_BLACK);
    // A marker has no bitmap to hand out; MakeTileBitmapTPicture below expands it to one.
    EXPECT_EQ(GetTileBitsTPicture(img, 0, 0), nullptr);
    rastUndoProtectImage(img);
    std::uint8_t* bits = MakeTileBitmapTPicture(img, 0, 0);
    ASSERT_NE(bits, nullptr);
    EXPECT_EQ(TileRowBits(bits, 5), 0xFFFFFFFFu);
    // Bit 31 is the leftmost pixel, so this whitens columns 0 to 15 and leaves 16 to 31 black:
    // column 3 reads 0 and column 20 reads 1.
    SetTileRowBits(bits, 5, 0x0000FFFFu);
    EXPECT_EQ(PixelIsBlackTPicture(img, 3, 5), 0);
    EXPECT_EQ(PixelIsBlackTPicture(img, 20, 5), 1);
    rastUndoToggleImage(img);
    // The undo brings back the marker itself and not just a bitmap with the same black pixels.
    EXPECT_EQ(GetTileKindTPicture(img, 0, 0), TILE_BLACK);
    // 64 rows have tile rows 0 and 1 only, so tile row 2 gives null and a range error.
    EXPECT_EQ(MakeTileBitmapTPicture(img, 2, 0), nullptr);
    EXPECT_EQ(rastGetError(), RAST_ERR_RANGE);
    rastFreeImage(img);
}

}  // namespace
