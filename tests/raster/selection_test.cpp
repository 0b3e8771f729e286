// Selection state: add and remove orientation, undoing steps, select-all, reselecting,
// applying, bounds, and a step that runs out of memory.
#include "rastkit/kitthreads.h"
#include "redit_fixture.h"

namespace rtest {
namespace {

// Raster 100 x 60 with a left block (in tile column 0) and a right block (tile column 2).
class Selection : public ReditTest {
protected:
    void SetUp() override {
        ReditTest::SetUp();
        create(100, 60);
        fill(ctx().raster, 2, 2, 5, 5);      // left: 16 pixels
        fill(ctx().raster, 70, 40, 75, 45);  // right: 36 pixels
        ASSERT_EQ(RasterEdit(REDIT_PICK_SELECT, nullptr), redit::kOk);
        ASSERT_EQ(RasterEdit(REDIT_ADD, nullptr), redit::kOk);
    }
    // Pixels selected / unselected whatever the orientation.
    rastImage selectedField() { return isAdding() ? ctx().selection : ctx().raster; }
    rastImage unselectedField() { return isAdding() ? ctx().raster : ctx().selection; }
    bool isAdding() { return ctx().selOperation == redit::kOpAdd; }
};

TEST_F(Selection, RemoveDeselectsAndAddTurnsTheOrientationBack) {
    ASSERT_EQ(window(0, 0, 99, 59), redit::kOk);
    EXPECT_EQ(blackPixels(ctx().selection), 52);
    rastImage rasterImage = ctx().raster;
    ASSERT_EQ(RasterEdit(REDIT_REMOVE, nullptr), redit::kOk);
    EXPECT_EQ(ctx().selection, rasterImage);  // handles exchanged
    ASSERT_EQ(window(0, 0, 50, 59), redit::kOk);
    EXPECT_EQ(blackPixels(selectedField()), 36);
    ASSERT_EQ(RasterEdit(REDIT_ADD, nullptr), redit::kOk);
    EXPECT_EQ(ctx().raster, rasterImage);
    EXPECT_EQ(blackIn(ctx().raster, 2, 2, 5, 5), 16);
    EXPECT_EQ(blackPixels(ctx().selection), 36);
    EXPECT_EQ(ctx().stepCount, 2);
}

TEST_F(Selection, UnpickUndoesAndRedoesTheLastStepInEitherOrientation) {
    ASSERT_EQ(window(0, 0, 99, 59), redit::kOk);
    ASSERT_EQ(RasterEdit(REDIT_UNPICK, nullptr), redit::kOk);
    EXPECT_EQ(blackPixels(ctx().raster), 52);
    EXPECT_EQ(blackPixels(ctx().selection), 0);
    ASSERT_EQ(RasterEdit(REDIT_UNPICK, nullptr), redit::kOk);
    EXPECT_EQ(blackPixels(ctx().raster), 0);
    EXPECT_EQ(blackPixels(ctx().selection), 52);

    // A removal step, undone while removing and then after returning to add.
    ASSERT_EQ(RasterEdit(REDIT_REMOVE, nullptr), redit::kOk);
    ASSERT_EQ(window(60, 30, 99, 59), redit::kOk);
    EXPECT_EQ(blackPixels(selectedField()), 16);
    ASSERT_EQ(RasterEdit(REDIT_UNPICK, nullptr), redit::kOk);
    EXPECT_EQ(blackPixels(selectedField()), 52);
    EXPECT_EQ(blackPixels(unselectedField()), 0);
    ASSERT_EQ(RasterEdit(REDIT_ADD, nullptr), redit::kOk);
    ASSERT_EQ(RasterEdit(REDIT_UNPICK, nullptr), redit::kOk);  // redo after the exchange
    EXPECT_EQ(blackPixels(ctx().selection), 16);
    EXPECT_EQ(blackPixels(ctx().raster), 36);
}

// A window over the whole page takes every pixel of the side it selects from, whatever
// was selected before and in either orientation; its change is the pixels it moved, and
// unpicking puts them back.
TEST_F(Selection, AWholePageWindowTakesAllOfItsSideAndUnpickPutsItBack) {
    struct Case {
        bool leftFirst;  // the left block selected by a step before
        bool removing;   // the whole-page step in remove orientation
        int selected, changed, selectedAfterUnpick;
    } cases[] = {{false, false, 52, 52, 0},
                 {true, false, 52, 36, 16},
                 {true, true, 0, 16, 16}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.leftFirst << c.removing);
        if (&c != cases) {  // a fresh page for each case
            TearDown();
            SetUp();
        }
        if (c.leftFirst) {
            ASSERT_EQ(window(0, 0, 10, 10), redit::kOk);
        }
        if (c.removing) {
            ASSERT_EQ(RasterEdit(REDIT_REMOVE, nullptr), redit::kOk);
        }
        ASSERT_EQ(window(0, 0, 99, 59), redit::kOk);
        EXPECT_EQ(blackPixels(selectedField()), c.selected);
        EXPECT_EQ(blackPixels(unselectedField()), 52 - c.selected);
        EXPECT_EQ(blackPixels(ctx().lastChange), c.changed);
        ASSERT_EQ(RasterEdit(REDIT_UNPICK, nullptr), redit::kOk);
        EXPECT_EQ(blackPixels(selectedField()), c.selectedAfterUnpick);
        EXPECT_EQ(blackPixels(unselectedField()), 52 - c.selectedAfterUnpick);
    }
}

// A first step on a page tall enough for its copies to split into bands of tile rows:
// on one thread and on three the same pixels in every image, for a window over the whole
// page and one whose edges cut tiles and whose rows cross a band's seam; what was taken,
// what is new to the selection and the selection itself are the same pixels.
class TallSelection : public ReditTest {
protected:
    static std::vector<std::uint32_t> Words(rastImage image) {
        const int rows = TPictureRows(image), words = (TPictureColumns(image) + 31) / 32;
        std::vector<std::uint32_t> out(std::size_t(rows) * std::size_t(words));
        for (int y = 0; y < rows; ++y)
            EXPECT_EQ(GetWordsTPicture(image, y, out.data() + std::size_t(y) * words), 1);
        return out;
    }
};

TEST_F(TallSelection, AFirstStepIsTheSameOnOneThreadAndOnSeveral) {
    const G_EXTENTS windows[] = {{0, 0, 299, 2099}, {5, 700, 250, 1400}};
    for (const G_EXTENTS& w : windows) {
        SCOPED_TRACE(w.ymin);
        std::vector<std::uint32_t> seen[2][4];
        for (int k = 0; k < 2; ++k) {
            create(300, 2100);
            fill(ctx().raster, 3, 10, 290, 12);       // a rule across the page
            fill(ctx().raster, 40, 1000, 200, 1100);  // a block across the seam of two bands
            fill(ctx().raster, 64, 1536, 95, 1567);   // one whole tile
            fill(ctx().raster, 0, 2090, 299, 2099);   // the last rows, in a partial tile row
            ASSERT_EQ(RasterEdit(REDIT_PICK_SELECT, nullptr), redit::kOk);
            ASSERT_EQ(RasterEdit(REDIT_ADD, nullptr), redit::kOk);
            {
                const RastKitThreads split(k == 0 ? 1 : 3);
                ASSERT_EQ(window(w.xmin, w.ymin, w.xmax, w.ymax), redit::kOk);
            }
            const rastImage images[] = {ctx().raster, ctx().selection, ctx().work1, ctx().work2};
            for (int i = 0; i < 4; ++i) seen[k][i] = Words(images[i]);
            EXPECT_EQ(seen[k][2], seen[k][1]);
            EXPECT_EQ(seen[k][3], seen[k][1]);
        }
        for (int i = 0; i < 4; ++i) EXPECT_TRUE(seen[0][i] == seen[1][i]) << "image " << i;
        const long block = 161 * 101;
        EXPECT_EQ(blackPixels(ctx().selection),
                  w.ymin == 0 ? 288 * 3 + block + 32 * 32 + 3000 : block);
    }
}

TEST_F(Selection, UnpickWithoutStepsDoesNothing) {
    EXPECT_EQ(RasterEdit(REDIT_UNPICK, nullptr), redit::kOk);
    EXPECT_EQ(blackPixels(ctx().raster), 52);
    EXPECT_EQ(ctx().lastStepUndone, 0);
}

TEST_F(Selection, UnpickOfAReselectionPutsThePixelsBackAndTakesThemAgain) {
    ASSERT_EQ(window(60, 30, 99, 59), redit::kOk);
    ASSERT_EQ(RasterEdit(REDIT_CANCEL, nullptr), redit::kOk);
    ASSERT_EQ(RasterEdit(REDIT_PICK_SELECT, nullptr), redit::kOk);
    ASSERT_EQ(RasterEdit(REDIT_ADD, nullptr), redit::kOk);
    ASSERT_EQ(RasterEdit(REDIT_PREVIOUS, nullptr), redit::kOk);
    EXPECT_EQ(blackPixels(ctx().selection), 36);
    EXPECT_EQ(blackPixels(ctx().raster), 16);
    ASSERT_EQ(RasterEdit(REDIT_UNPICK, nullptr), redit::kOk);
    EXPECT_EQ(blackPixels(ctx().raster), 52);
    EXPECT_EQ(blackPixels(ctx().selection), 0);
    ASSERT_EQ(RasterEdit(REDIT_UNPICK, nullptr), redit::kOk);
    EXPECT_EQ(blackPixels(ctx().raster), 16);
    EXPECT_EQ(blackPixels(ctx().selection), 36);
}

TEST_F(Selection, SelectAllStaysPendingUntilAStepSettlesIt) {
    ASSERT_EQ(RasterEdit(REDIT_ALL, nullptr), redit::kOk);
    EXPECT_EQ(ctx().lastStep, 17);
    EXPECT_EQ(blackPixels(ctx().raster), 52);  // nothing moved yet
    reditBounds b{};
    ASSERT_EQ(RasterEdit(REDIT_BOUNDS, &b), redit::kOk);
    EXPECT_EQ(b.raster.xmin, 0);
    EXPECT_EQ(b.raster.xmax, 0);
    EXPECT_EQ(b.raster.ymax, 0);
    EXPECT_EQ(b.selection.xmin, 0);
    EXPECT_EQ(b.selection.xmax, 95);
    EXPECT_EQ(b.selection.ymax, 59);

    // Everything selected, then the left block removed.
    ASSERT_EQ(RasterEdit(REDIT_REMOVE, nullptr), redit::kOk);
    ASSERT_EQ(window(0, 0, 50, 59), redit::kOk);
    ASSERT_EQ(RasterEdit(REDIT_ADD, nullptr), redit::kOk);
    EXPECT_EQ(blackPixels(ctx().selection), 36);
    EXPECT_EQ(blackIn(ctx().raster, 2, 2, 5, 5), 16);
    EXPECT_EQ(blackPixels(ctx().raster), 16);
}

TEST_F(Selection, CancelSettlesAPendingSelectAll) {
    ASSERT_EQ(RasterEdit(REDIT_ALL, nullptr), redit::kOk);
    ASSERT_EQ(RasterEdit(REDIT_CANCEL, nullptr), redit::kOk);
    EXPECT_EQ(blackPixels(ctx().raster), 52);
    EXPECT_EQ(ctx().wholeImage, 1);
}

TEST_F(Selection, BoundsReportUnselectedThenSelectedPixels) {
    reditBounds b{};
    ASSERT_EQ(RasterEdit(REDIT_BOUNDS, &b), redit::kOk);
    // No step yet: only the raster's box, widened to whole tiles and cut to the image.
    EXPECT_EQ(b.raster.xmin, 0);
    EXPECT_EQ(b.raster.xmax, 95);
    EXPECT_EQ(b.raster.ymax, 59);
    EXPECT_EQ(b.selection.xmax, 0);

    ASSERT_EQ(window(60, 30, 99, 59), redit::kOk);
    for (unsigned op : {REDIT_ADD, REDIT_REMOVE}) {
        ASSERT_EQ(RasterEdit(op, nullptr), redit::kOk);
        ASSERT_EQ(RasterEdit(REDIT_BOUNDS, &b), redit::kOk);
        EXPECT_EQ(b.raster.xmin, 0);
        EXPECT_EQ(b.raster.xmax, 31);
        EXPECT_EQ(b.raster.ymax, 31);
        EXPECT_EQ(b.selection.xmin, 64);
        EXPECT_EQ(b.selection.ymin, 32);
        EXPECT_EQ(b.selection.xmax, 95);
        EXPECT_EQ(b.selection.ymax, 59);
    }
}

TEST_F(Selection, ApplyMergesAndUndoEmptiesTheKeptSelection) {
    ASSERT_EQ(window(60, 30, 99, 59), redit::kOk);
    ASSERT_EQ(RasterEdit(REDIT_APPLY, nullptr), redit::kOk);
    EXPECT_EQ(blackPixels(ctx().raster), 52);
    EXPECT_EQ(blackPixels(ctx().selection), 36);
    ASSERT_EQ(RasterEdit(REDIT_UNDO, nullptr), redit::kOk);
    EXPECT_EQ(blackPixels(ctx().selection), 0);
    EXPECT_EQ(blackPixels(ctx().raster), 52);
}

// After an apply the raster holds the selected pixels as well: a whole-page window then
// takes all of them, but only those the selection lacked are new to it.
TEST_F(Selection, AWholePageWindowAfterApplyAddsOnlyWhatTheSelectionLacked) {
    ASSERT_EQ(window(60, 30, 99, 59), redit::kOk);
    ASSERT_EQ(RasterEdit(REDIT_APPLY, nullptr), redit::kOk);
    ASSERT_EQ(window(0, 0, 99, 59), redit::kOk);
    EXPECT_EQ(blackPixels(ctx().raster), 0);
    EXPECT_EQ(blackPixels(ctx().selection), 52);
    EXPECT_EQ(blackPixels(ctx().work1), 52);
    EXPECT_EQ(blackPixels(ctx().lastChange), 16);
}

TEST_F(Selection, ClearEmptiesSelectionAndWorkImages) {
    ASSERT_EQ(window(60, 30, 99, 59), redit::kOk);
    ASSERT_EQ(RasterEdit(REDIT_CLEAR, nullptr), redit::kOk);
    EXPECT_EQ(blackPixels(ctx().selection), 0);
    EXPECT_EQ(blackPixels(ctx().work1), 0);
    EXPECT_EQ(blackPixels(ctx().work2), 0);
    EXPECT_EQ(blackPixels(ctx().raster), 16);
}

TEST_F(Selection, ResetsSetModesAndLeaveTheActiveFlag) {
    struct Case {
        unsigned code;
        int cut, entity, show;
    };
    const Case cases[] = {
        {REDIT_PICK_SHOW_ENT, 1, 1, 1},
        {REDIT_PICK_SELECT, 0, 0, 1},  // show entities untouched
        {REDIT_PICK_ENT, 1, 1, 0},
        {REDIT_PICK_CUT, 1, 0, 0},
    };
    ASSERT_EQ(window(60, 30, 99, 59), redit::kOk);
    for (const Case& k : cases) {
        SCOPED_TRACE(k.code);
        ASSERT_EQ(RasterEdit(k.code, nullptr), redit::kOk);
        EXPECT_EQ(ctx().cutMode, k.cut);
        EXPECT_EQ(ctx().entityMode, k.entity);
        EXPECT_EQ(ctx().showEntities, k.show);
        EXPECT_EQ(ctx().stepCount, 0);
        EXPECT_EQ(ctx().selOperation, redit::kOpReset);
        EXPECT_EQ(ctx().lastStep, 1);
        EXPECT_EQ(ctx().selActive, 1);
    }
}

TEST_F(Selection, SpeckleStartsACutSelectionWithSizesCutToTheRaster) {
    reditSpeckle s{500, 8, 1};
    ASSERT_EQ(RasterEdit(REDIT_SPECKLE, &s), redit::kOk);
    EXPECT_EQ(ctx().speckleMode, 1);
    EXPECT_EQ(ctx().speckleHeight, 60);
    EXPECT_EQ(ctx().speckleWidth, 8);
    EXPECT_EQ(ctx().cutMode, 1);
    EXPECT_EQ(ctx().selOperation, redit::kOpAdd);
    EXPECT_EQ(ctx().selActive, 1);
    // Both squares are specks of the window: they are selected.
    EXPECT_EQ(window(0, 0, 99, 59), redit::kOk);
    EXPECT_EQ(blackPixels(ctx().raster), 0);
    EXPECT_EQ(blackPixels(ctx().selection), 52);
    ASSERT_EQ(RasterEdit(REDIT_SPECK_END, nullptr), redit::kOk);
    EXPECT_EQ(ctx().speckleMode, 0);
    EXPECT_EQ(ctx().selActive, 0);
    EXPECT_EQ(blackPixels(ctx().raster), 0);
}

// Refuses tile bitmaps only, so that the display (whose buffers are not tiles) still runs.
int failTileAllocations(std::size_t bytes, void*) { return bytes == std::size_t(kTileBytes); }

TEST_F(Selection, AStepOutOfMemoryLeavesTheImagesAndIsNotCounted) {
    events().clear();
    rastSetAllocHook(failTileAllocations, nullptr);
    const int st = window(1, 1, 40, 40);
    rastSetAllocHook(nullptr, nullptr);
    EXPECT_EQ(st, redit::kNoMemory);
    EXPECT_EQ(ctx().stepCount, 0);
    EXPECT_EQ(blackPixels(ctx().raster), 52);
    EXPECT_EQ(blackPixels(ctx().selection), 0);
    // The failed step redisplays everything.
    const std::vector<Pass> p = passes();
    ASSERT_FALSE(p.empty());
    EXPECT_EQ(p[0].pixels, 52);
}

}  // namespace
}  // namespace rtest
