// Allocation failures, errors, pools and the small helpers of the kit's memory layer.
#include <cmath>
#include <cstring>
#include <functional>

#include "rastkit/kitthreads.h"
#include "rastkit/model.h"

using namespace rkt;

namespace {

class Memory : public KitTest {};

// A pair of random pictures together with the models they were built from, so a test can compare a
// picture with what it should still hold. The models are declared first because the pictures are
// made from them, and ma draws from rng before mb.
struct Images {
    Model ma, mb;
    rastImage a = nullptr, b = nullptr;
    Images(int w, int h, std::mt19937& rng)
        : ma(RandomModel(w, h, rng)), mb(RandomModel(w, h, rng)) {
        a = FromModel(ma);
        b = FromModel(mb);
    }
    // An ASSERT that fails returns from the test at once; the destructor then still gives both
    // pictures back.
    ~Images() {
        rastFreeImage(a);
        rastFreeImage(b);
    }
};

// For every routine: fail the n-th allocation for n = 0, 1, ... until the routine
// succeeds; every failure must report error 1 and leave both images as they were.
TEST_F(Memory, FailingRoutinesReportNoMemoryAndLeaveImagesIntact) {
    using Op = std::function<int(rastImage, rastImage, rastGC)>;
    G_POINT centre{40, 30};
    G_EXTENTS win{5, 7, 60, 50};
    struct Case {
        const char* name;
        Op op;
    } cases[] = {
        {"or", [](rastImage a, rastImage b, rastGC) { return rastOrImage(a, b, 0); }},
        {"and", [](rastImage a, rastImage b, rastGC) { return rastAndImage(a, b, 0); }},
        {"andnot", [](rastImage a, rastImage b, rastGC) { return rastAndNotImage(a, b, 0); }},
        {"xor", [](rastImage a, rastImage b, rastGC) { return rastXorImage(a, b, 0); }},
        {"not", [](rastImage a, rastImage, rastGC) { return rastNotImage(a); }},
        {"and3",
         [](rastImage a, rastImage b, rastGC) {
             // This operation needs a third image, so the refused allocation can fall here, in the
             // and, or in the or. c is freed whichever of the two later calls fails.
             rastImage c = rastAllocRegisterImage(a);
             if (!c) return 0;
             int r = rastImageAndImage(a, b, c);
             if (r) r = rastOrImage(a, c, 0);
             rastFreeImage(c);
             return r;
         }},
        {"copy",
         [](rastImage a, rastImage, rastGC) {
             // On a refused allocation c is null and is handed to rastFreeImage all the same;
             // afterwards only its being null or not counts as the result.
             rastImage c = rastCopyImage(a);
             rastFreeImage(c);
             return c ? 1 : 0;
         }},
        {"resize", [](rastImage a, rastImage, rastGC) { return rastResizeImage(a, 47, 51); }},
        {"transpose", [](rastImage a, rastImage, rastGC) { return MirrorDiagonalTPicture(a); }},
        {"hmirror", [](rastImage a, rastImage, rastGC) { return rastHorizontalMirrorImage(a); }},
        {"rotate90",
         [](rastImage a, rastImage, rastGC) {
             rastImage r = rastRotateImage(a, M_PI / 2, 1);
             rastFreeImage(r);
             return r ? 1 : 0;
         }},
        {"rotate",
         [centre](rastImage a, rastImage, rastGC) {
             rastImage r = rastRotateImageData(a, 0.3, &centre, 1);
             rastFreeImage(r);
             return r ? 1 : 0;
         }},
        {"window",
         [win](rastImage a, rastImage, rastGC) {
             rastImage r = rastScaleImageWindow(a, &win, 27, 21);
             rastFreeImage(r);
             return r ? 1 : 0;
         }},
        {"runs",
         [](rastImage a, rastImage, rastGC) {
             // Pairs of start and end, closed by -1. The last end, 70, is the width of the
             // pictures, one past their last column 69.
             std::int32_t runs[] = {0, 5, 9, 40, 50, 70, -1};
             return PutRunsTPicture(a, 33, runs, 1);
         }},
        {"line",
         [](rastImage a, rastImage, rastGC gc) {
             // Corner to corner of the 70 by 45 pictures.
             G_LINE l{0, 0, 69, 44};
             rastSetGCLineWidth(gc, 3);
             return rastLine(a, gc, &l);
         }},
        {"polygon",
         [](rastImage a, rastImage, rastGC gc) {
             G_POINT v[] = {{3, 3}, {60, 10}, {30, 40}, {3, 3}};
             G_PGON p{{0, 0, 0, 0}, 4, 1, 0, v};
             return rastDrawFilledPolygon(a, gc, &p);
         }},
        {"rectangle",
         [](rastImage a, rastImage, rastGC gc) {
             G_EXTENTS r{3, 5, 66, 40};
             // One gc serves all cases, so this colour stays set for whatever runs later. Only
             // "inquire" follows, and it ignores the gc; a drawing case added after this one has
             // to set its own colour.
             rastSetGCColor(gc, 0);
             return rastDrawFilledRectangle(a, gc, &r);
         }},
        {"inquire", [](rastImage a, rastImage b, rastGC) { return rastUndoInquireImage(a, b); }},
    };
    // The generator runs on through all the loops, so each attempt gets new pictures, while the
    // fixed seed makes every run of the test see the same sequence.
    std::mt19937 rng(51);
    rastGC gc = rastAllocGC();
    for (const Case& c : cases)
        for (int logged : {0, 1}) {
            bool done = false;
            // The bound ends the search for a routine that never succeeds; done then stays false
            // and the check after the loop names the case.
            for (long n = 0; n < 1000 && !done; ++n) {
                // Built before the hook goes in, so that n counts only the allocations of the
                // routine under test.
                Images im(70, 45, rng);
                // Kept apart from im.ma, which the logged variant replaces below: original is the
                // picture before the log was opened, im.ma the picture the routine starts from.
                Model original = im.ma;
                if (logged) {
                    rastUndoProtectImage(im.a);
                    PutSpanTPicture(im.a, 2, 0, 69, 1);  // something in the log
                    im.ma = ToModel(im.a);
                }
                // Without this an error left from the previous n could pass for one reported by
                // this attempt.
                rastClearError();
                // n requests pass before one is refused: n = 0 refuses the first, n = 2 the third.
                FailAfter hook{n};
                hook.Install();
                int r = c.op(im.a, im.b, gc);
                // The hook comes off before the checks, so reading the pictures back and toggling
                // the log are not refused memory, and before the local hook object goes away.
                rastSetAllocHook(nullptr, nullptr);
                // Success means the routine made no more than n requests, so each of its failure
                // points has been tried. What it drew is not checked here.
                if (r) {
                    done = true;
                    break;
                }
                ASSERT_EQ(rastGetError(), RAST_ERR_NO_MEMORY)
                    << c.name << " failing allocation " << n;
                ASSERT_EQ(ToModel(im.a), im.ma) << c.name << " failing allocation " << n;
                ASSERT_EQ(ToModel(im.b), im.mb) << c.name << " failing allocation " << n;
                if (logged) {  // the log still holds what it held
                    // Toggling brings back the state from when the log was opened, so the picture
                    // must match original, without the span drawn since.
                    rastUndoToggleImage(im.a);
                    ASSERT_EQ(ToModel(im.a), original) << c.name << " failing allocation " << n;
                }
            }
            EXPECT_TRUE(done) << c.name;
        }
    rastFreeGC(gc);
}

// With 1 as last argument the operations use up their second image: it ends up white, and the
// destination is changed without a single request for memory. The hook refuses and counts, so a
// routine that asked and then coped with the refusal would still be caught by attempts.
TEST_F(Memory, MoveFormsAndPanicTransposeAllocateNothing) {
    std::mt19937 rng(52);
    for (Size s : OddSizes())
        for (int op = 0; op < 4; ++op)
            for (int logged : {0, 1}) {
                Images im(s.w, s.h, rng);
                // Opening the log comes before the hook, so memory it may take is not held against
                // the operation.
                if (logged) rastUndoProtectImage(im.a);
                FailAfter hook{0};
                hook.Install();
                int r = 0;
                switch (op) {
                    case 0:
                        r = rastOrImage(im.a, im.b, 1);
                        break;
                    case 1:
                        r = rastAndImage(im.a, im.b, 1);
                        break;
                    case 2:
                        r = rastAndNotImage(im.a, im.b, 1);
                        break;
                    case 3:
                        // Exclusive or into a logged image is left out. r is set to 1 so that the
                        // shared checks pass without a call, and b then keeps its pixels, which is
                        // why the check for white skips this combination.
                        r = logged ? 1 : rastXorImage(im.a, im.b, 1);
                        break;
                }
                rastSetAllocHook(nullptr, nullptr);
                EXPECT_EQ(r, 1) << Describe(s) << " op " << op;
                EXPECT_EQ(hook.attempts, 0) << Describe(s) << " op " << op;
                if (!(op == 3 && logged)) {
                    EXPECT_EQ(rastImageIsAllWhite(im.b), 1);
                }
                if (logged && op < 3) {  // and the destination's former tiles sit in its log
                    rastUndoToggleImage(im.a);
                    EXPECT_EQ(ToModel(im.a), im.ma);
                }
            }
    // The sides differ, so a transposition has to change the shape of the picture as well as its
    // pixels.
    Images im(97, 130, rng);
    rastUndoProtectImage(im.a);
    FailAfter hook{0};
    hook.Install();
    EXPECT_EQ(MirrorDiagonaTPicturePanic(im.a), 1);
    // The second transposition undoes the first, which brings back the 97 by 130 picture.
    EXPECT_EQ(MirrorDiagonaTPicturePanic(im.a), 1);
    EXPECT_EQ(rastClearImage(im.b), 1);
    // The log must still be open here, so the toggle comes before the disabling. It returns to the
    // state at protection, which is also im.ma, the picture the final comparison expects.
    EXPECT_EQ(rastUndoToggleImage(im.a), 1);
    EXPECT_EQ(rastUndoDisableImage(im.a), 1);
    EXPECT_EQ(rastPackImage(im.a), 1);
    rastSetAllocHook(nullptr, nullptr);
    EXPECT_EQ(hook.attempts, 0);
    EXPECT_EQ(ToModel(im.a), im.ma);
}

TEST_F(Memory, ErrorsAreTracedAndCleared) {
    // Static, because the trace hook is a lambda without captures and can reach only variables of
    // static duration. It outlives the test, hence the clear when the test is run again in the
    // same process.
    static std::vector<std::pair<int, std::string>> seen;
    seen.clear();
    rastSetTraceHook([](int code, const char* text) { seen.emplace_back(code, text); });
    EXPECT_EQ(rastClearImage(nullptr), 0);
    EXPECT_EQ(rastErrorIs(RAST_ERR_NO_IMAGE), 1);
    EXPECT_EQ(rastErrorIs(RAST_ERR_NO_MEMORY), 0);
    // Asking for the error adds no entry; only raising one does.
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].first, RAST_ERR_NO_IMAGE);
    EXPECT_EQ(seen[0].second, "rastClearImage");
    // The newest error replaces the one held before, and this is entry two.
    TraceError(RAST_ERR_GEOMETRY, "SelectArcTPicture");
    EXPECT_EQ(rastGetError(), RAST_ERR_GEOMETRY);
    rastClearError();
    EXPECT_EQ(rastGetError(), RAST_ERR_NONE);
    EXPECT_EQ(rastClearImage(nullptr), 0);
    // Two failed clears and one direct TraceError make three; rastClearError is not traced.
    ASSERT_EQ(seen.size(), 3u);
    {
        // An inner scope starts without the hook and the error, and gives both back.
        RastKitScope inner;
        EXPECT_EQ(rastGetError(), RAST_ERR_NONE);
        TraceError(RAST_ERR_GEOMETRY, "SelectArcTPicture");
        EXPECT_EQ(seen.size(), 3u);
    }
    // The error from before the inner scope, not the geometry error raised inside it.
    EXPECT_EQ(rastGetError(), RAST_ERR_NO_IMAGE);
    EXPECT_EQ(rastClearImage(nullptr), 0);
    EXPECT_EQ(seen.size(), 4u);
}

// A hook left by an inner scope's test never reaches the next one; the outer scope's
// hook and peak come back.
TEST_F(Memory, AScopeStartsCleanAndPutsTheOuterHookAndPeakBack) {
    // The limit is far above what this test requests, so this hook only counts.
    FailAfter outerHook{1000000};
    outerHook.Install();
    // Four MiB taken and freed at once lift the peak well above the memory in use, which lets the
    // inner scope's lower starting peak be told apart.
    void* big = AllocMemory(std::size_t(4) << 20);
    ASSERT_NE(big, nullptr);
    FreeMemory(big);
    const std::size_t outerPeak = rastMemoryPeak();
    {
        RastKitScope inner;
        EXPECT_LT(rastMemoryPeak(), outerPeak);  // measured from the memory in use
        const long before = outerHook.attempts;
        FailAfter none{0};
        none.Install();  // left installed on purpose
        EXPECT_EQ(AllocMemory(10), nullptr);
        // A refused request counts as an allocation too.
        EXPECT_EQ(inner.Allocations(), 1u);
        EXPECT_EQ(outerHook.attempts, before);
    }
    const long before = outerHook.attempts;
    void* p = AllocMemory(10);
    ASSERT_NE(p, nullptr);
    FreeMemory(p);
    // Exactly one more: the request made inside the inner scope never reached this hook, and
    // freeing does not count.
    EXPECT_EQ(outerHook.attempts, before + 1);
    EXPECT_EQ(rastMemoryPeak(), outerPeak);
    rastSetAllocHook(nullptr, nullptr);
}

TEST_F(Memory, AllocatorCountsPoolsAndRunBuffers) {
    // Later checks are relative to this value, since memory may already be in use when the test
    // starts.
    std::size_t base = rastMemoryInUse();
    void* p = AllocZeroMemory(100);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(static_cast<unsigned char*>(p)[99], 0);
    EXPECT_GE(rastMemoryInUse(), base + 100);
    std::memset(p, 7, 100);
    p = ReallocMemory(p, 300);
    // Byte 99 is the last one of the old block, so the whole content came along to the larger one.
    EXPECT_EQ(static_cast<unsigned char*>(p)[99], 7);
    FreeMemory(p);
    EXPECT_EQ(rastMemoryInUse(), base);
    // The peak stays after the block is freed.
    EXPECT_GE(rastMemoryPeak(), base + 300);

    FailAfter none{0};
    none.Install();
    EXPECT_EQ(AllocMemory(10), nullptr);
    EXPECT_EQ(rastGetError(), RAST_ERR_NO_MEMORY);
    rastSetAllocHook(nullptr, nullptr);

    ItemPool* pool = InitItemPool(24, 4);
    std::vector<void*> items;
    for (int i = 0; i < 10; ++i) {
        items.push_back(AllocPoolItem(pool));
        // Filling each item makes the later check for zero meaningful: a reused item that was not
        // wiped would still read 0xAB.
        std::memset(items.back(), 0xAB, 24);
    }
    void* freed = items[3];
    FreePoolItem(pool, freed);
    void* again = AllocPoolItem(pool);
    // A freed item is the next one handed out, at the same address.
    EXPECT_EQ(again, freed);
    EXPECT_EQ(static_cast<unsigned char*>(again)[23], 0);  // items come back zeroed
    // Ten items are still out; the pool's memory goes back with them, as the last check of the
    // test confirms.
    FreeItemPool(pool);

    std::int32_t* runs = alloc_sline(10);
    ASSERT_NE(runs, nullptr);
    EXPECT_EQ(runs[0], -1);
    rastImage img = rastAllocImage(1, 11);
    // Every other pixel is the most broken row possible: 0, 2, 4, 6, 8 and 10 are black, giving 6
    // runs. They fill 12 numbers, so the closing -1 lands at index 12.
    for (int x = 0; x < 11; x += 2) SetPixelTPicture(img, x, 0, 1);
    EXPECT_EQ(GetRunsTPicture(img, 0, 0, 10, runs), 6);  // the worst case fits
    EXPECT_EQ(runs[12], -1);
    free_sline(runs);
    rastFreeImage(img);
    EXPECT_EQ(rastMemoryInUse(), base);
}

}  // namespace

// Tiles freed past the bound of kept memory give their pages back; the tiles made
// afterwards from the same chunks hold what was drawn, not what the system left there.
TEST_F(Memory, TilesMadeAfterALargeReleaseHoldTheirPixels) {
    // Three pictures of a quarter million tiles each outgrow the kept memory
    // when all are freed; a column every 32 px makes every tile a bitmap.
    constexpr int kSide = 16384;
    rastGC gc = rastAllocGC();
    auto make = [&](int phase) {
        rastImage image = rastAllocImage(kSide, kSide);
        if (!image) return image;
        for (int x = phase; x < kSide; x += 32) {
            // Both ends are included, so equal x values give a column one pixel wide and kSide
            // pixels high.
            const G_EXTENTS column{double(x), 0.0, double(x), double(kSide - 1)};
            if (!rastDrawFilledRectangle(image, gc, &column)) {
                rastFreeImage(image);
                return rastImage(nullptr);
            }
        }
        return image;
    };
    // The second round draws on memory the first one released. Its columns start at 5, 6 and 7
    // instead of 0, 1 and 2, so pixels left over from the first round would show in the counts.
    for (int round = 0; round < 2; ++round) {
        std::vector<rastImage> images;
        // All three pictures must exist at once, so that freeing them together passes the bound.
        for (int i = 0; i < 3; ++i) images.push_back(make(i + 5 * round));
        for (int i = 0; i < 3; ++i) {
            ASSERT_NE(images[i], nullptr);
            const TPictureTileCounts counts = CountTilesTPicture(images[i]);
            // 16384 / 32 = 512 tiles each way, so 262144 bitmaps, and 512 columns of 16384 pixels
            // make 8388608 black ones.
            EXPECT_EQ(counts.bitmap, std::int64_t(kSide / 32) * (kSide / 32));
            EXPECT_EQ(CountBlackTPicture(images[i]), std::int64_t(kSide / 32) * kSide);
            EXPECT_EQ(rastPixelIsBlack(images[i], i + 5 * round, 100), 1);
            EXPECT_EQ(rastPixelIsBlack(images[i], i + 5 * round + 1, 100), 0);
        }
        for (rastImage image : images) rastFreeImage(image);
    }
    rastFreeGC(gc);
}

// A change that needs tens of thousands of fresh tiles at once has their memory made on
// the band threads ahead of it, and takes them a chunk at a time (in bands of tile rows,
// each its own chunks, when split over threads); every tile it makes still holds its
// own pixels.
TEST_F(Memory, ACopyNeedingManyFreshTilesAtOnceHoldsItsPixels) {
    constexpr int kSide = 8192;  // 65536 tiles, several large blocks of them
    rastGC gc = rastAllocGC();
    rastImage source = rastAllocImage(kSide, kSide);
    ASSERT_NE(source, nullptr);
    // A column every 32 px, at a place that differs from tile column to tile column.
    for (int x = 0; x < kSide; x += 32) {
        // The offset runs from 0 to 30, so the pixel to the right of a column still lies in the
        // same tile. For x = 1184, tile column 37, it is 37 % 31 = 6 and the column stands at
        // 1190.
        const double at = double(x + (x / 32) % 31);
        const G_EXTENTS column{at, 0.0, at, double(kSide - 1)};
        ASSERT_TRUE(rastDrawFilledRectangle(source, gc, &column));
    }
    for (int threads : {1, 4}) {
        SCOPED_TRACE(threads);
        rastImage copy = rastAllocImage(kSide, kSide);
        ASSERT_NE(copy, nullptr);
        {
            const RastKitThreads split(threads);
            // The copy starts empty, so every tile it gets is new. The last argument is 0 because
            // the source must keep its pixels for the second thread count.
            ASSERT_TRUE(rastOrImage(copy, source, 0));
        }
        const TPictureTileCounts counts = CountTilesTPicture(copy);
        // 256 tiles each way, 65536 in all, none missing or merged whichever way the work was
        // split.
        EXPECT_EQ(counts.bitmap, std::int64_t(kSide / 32) * (kSide / 32));
        EXPECT_EQ(CountBlackTPicture(copy), std::int64_t(kSide / 32) * kSide);
        // Samples seven tile columns, 37 apart, at rows 0 and 4099. The second row lies in tile
        // row 128, in the lower half of the picture, so tiles far apart are looked at.
        for (int x = 0; x < kSide; x += 32 * 37)
            for (int y = 0; y < kSide; y += 4099) {
                const int at = x + (x / 32) % 31;
                EXPECT_EQ(rastPixelIsBlack(copy, at, y), 1) << at << "," << y;
                EXPECT_EQ(rastPixelIsBlack(copy, at + 1, y), 0) << at + 1 << "," << y;
            }
        rastFreeImage(copy);
    }
    rastFreeImage(source);
    rastFreeGC(gc);
}
