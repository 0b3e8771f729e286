// The document's protocol run end to end, headless: create a raster, select by a
// window, erase, undo and redo, reselect, end a selection, redraw through callbacks.
#include "redit_fixture.h"

namespace rtest {
namespace {

// Runs command sequences on a small raster and checks where the black pixels are after each step.
// Selecting moves pixels from ctx().raster to ctx().selection, so the counts of the two images
// show what a command did. Each sequence needs a raster from create() and then REDIT_ADD before a
// window can select. The redraw tests read the recorded callbacks through passes() instead of the
// images.
class Protocol : public ReditTest {};

TEST_F(Protocol, EraseOfAWindowIsUndoneAndRedoneByUndo) {
    create(100, 60);
    // The bounds of fill are inclusive: 20 x 10 gives 200 pixels here and 10 x 10 gives 100 below,
    // 300 together.
    fill(ctx().raster, 10, 10, 29, 19);  // inside the window
    fill(ctx().raster, 60, 40, 69, 49);  // outside it
    ASSERT_EQ(blackPixels(ctx().raster), 300);

    ASSERT_EQ(RasterEdit(REDIT_ADD, nullptr), redit::kOk);
    ASSERT_EQ(window(5, 5, 40, 30), redit::kOk);
    // The window moves pixels and does not copy them, so 200 selected and 100 left still add up to
    // 300.
    EXPECT_EQ(blackPixels(ctx().selection), 200);
    EXPECT_EQ(blackPixels(ctx().raster), 100);
    EXPECT_EQ(ctx().stepCount, 1);

    ASSERT_EQ(RasterEdit(REDIT_ERASE, nullptr), redit::kOk);
    EXPECT_EQ(ctx().selActive, 0);
    EXPECT_EQ(blackIn(ctx().raster, 10, 10, 29, 19), 0);
    EXPECT_EQ(blackPixels(ctx().raster), 100);

    ASSERT_EQ(RasterEdit(REDIT_UNDO, nullptr), redit::kOk);
    EXPECT_EQ(blackIn(ctx().raster, 10, 10, 29, 19), 200);
    EXPECT_EQ(blackPixels(ctx().raster), 300);

    // A second undo reverses the first one: the erase is in force again and the count goes from
    // 300 back to 100.
    ASSERT_EQ(RasterEdit(REDIT_UNDO, nullptr), redit::kOk);
    EXPECT_EQ(blackPixels(ctx().raster), 100);
    EXPECT_EQ(blackIn(ctx().raster, 60, 40, 69, 49), 100);
}

TEST_F(Protocol, RemoveBeforeAnyStepGives18AndChangesNothing) {
    create(64, 64);
    fill(ctx().raster, 0, 0, 9, 9);
    ASSERT_EQ(RasterEdit(REDIT_ADD, nullptr), redit::kOk);
    // The handle is kept to show that the refused command does not even exchange the images.
    rastImage raster = ctx().raster;
    EXPECT_EQ(RasterEdit(REDIT_REMOVE, nullptr), redit::kNothingSelected);
    EXPECT_EQ(ctx().selOperation, redit::kOpAdd);
    EXPECT_EQ(ctx().raster, raster);

    // One selection step is enough for the same command to be accepted and to turn the operation
    // to removal.
    ASSERT_EQ(window(0, 0, 4, 9), redit::kOk);
    EXPECT_EQ(RasterEdit(REDIT_REMOVE, nullptr), redit::kOk);
    EXPECT_EQ(ctx().selOperation, redit::kOpRemove);
}

TEST_F(Protocol, CancelAfterAWholeImageWindowSwapsTheHandles) {
    create(100, 60);
    fill(ctx().raster, 10, 10, 29, 19);
    ASSERT_EQ(RasterEdit(REDIT_ADD, nullptr), redit::kOk);
    // The last pixel is (99, 59), so this window covers the whole raster and leaves it all white.
    ASSERT_EQ(window(0, 0, 100, 60), redit::kOk);
    rastImage oldRaster = ctx().raster;
    rastImage oldSelection = ctx().selection;
    EXPECT_TRUE(rastImageIsAllWhite(oldRaster));

    ASSERT_EQ(RasterEdit(REDIT_CANCEL, nullptr), redit::kOk);
    EXPECT_EQ(ctx().wholeImage, 1);
    // The two images have changed roles. Comparing handles, not pixels, proves that nothing was
    // copied on the way.
    EXPECT_EQ(ctx().raster, oldSelection);
    EXPECT_EQ(ctx().selection, oldRaster);
    EXPECT_EQ(blackPixels(ctx().raster), 200);
    EXPECT_EQ(ctx().selActive, 0);
    EXPECT_EQ(ctx().selOperation, redit::kOpReset);

    // Reselecting swaps the handles back instead of copying; unpicking swaps again.
    ASSERT_EQ(RasterEdit(REDIT_PICK_SELECT, nullptr), redit::kOk);
    ASSERT_EQ(RasterEdit(REDIT_ADD, nullptr), redit::kOk);
    ASSERT_EQ(RasterEdit(REDIT_PREVIOUS, nullptr), redit::kOk);
    EXPECT_EQ(ctx().raster, oldRaster);
    EXPECT_EQ(ctx().selection, oldSelection);
    ASSERT_EQ(RasterEdit(REDIT_UNPICK, nullptr), redit::kOk);
    EXPECT_EQ(ctx().raster, oldSelection);
    EXPECT_EQ(ctx().lastStepUndone, 1);
}

TEST_F(Protocol, PreviousAnswers14WithoutALastSelectionAnd15AfterAStep) {
    create(64, 64);
    fill(ctx().raster, 0, 0, 9, 9);
    ASSERT_EQ(RasterEdit(REDIT_ADD, nullptr), redit::kOk);
    EXPECT_EQ(RasterEdit(REDIT_PREVIOUS, nullptr), redit::kNoPrevious);
    // The refused command must not count as a step, or the window below would not be the first
    // one.
    EXPECT_EQ(ctx().stepCount, 0);
    ASSERT_EQ(window(0, 0, 20, 20), redit::kOk);
    EXPECT_EQ(RasterEdit(REDIT_PREVIOUS, nullptr), redit::kHasSteps);
}

TEST_F(Protocol, PreviousReselectsWhatTheLastSelectionHeld) {
    create(100, 60);
    fill(ctx().raster, 10, 10, 29, 19);
    fill(ctx().raster, 60, 40, 69, 49);
    ASSERT_EQ(RasterEdit(REDIT_ADD, nullptr), redit::kOk);
    ASSERT_EQ(window(5, 5, 40, 30), redit::kOk);
    ASSERT_EQ(RasterEdit(REDIT_CANCEL, nullptr), redit::kOk);
    // Cancel merged the 200 selected pixels back into the 100 that had stayed.
    EXPECT_EQ(blackPixels(ctx().raster), 300);
    ASSERT_EQ(RasterEdit(REDIT_PICK_SELECT, nullptr), redit::kOk);

    ASSERT_EQ(RasterEdit(REDIT_ADD, nullptr), redit::kOk);
    ASSERT_EQ(RasterEdit(REDIT_PREVIOUS, nullptr), redit::kOk);
    EXPECT_EQ(blackPixels(ctx().raster), 100);
    EXPECT_EQ(blackIn(ctx().selection, 10, 10, 29, 19), 200);
    EXPECT_EQ(ctx().lastStep, 16);

    // Deleting the reselected pixels erases exactly them, and undo brings them back.
    ASSERT_EQ(RasterEdit(REDIT_ERASE, nullptr), redit::kOk);
    EXPECT_EQ(blackPixels(ctx().raster), 100);
    ASSERT_EQ(RasterEdit(REDIT_UNDO, nullptr), redit::kOk);
    EXPECT_EQ(blackPixels(ctx().raster), 300);
}

// The order in which REDRAW shows the two fields: the selection first in cut mode, last
// in select mode; the operation colour is restored at the end.
TEST_F(Protocol, RedrawOrderFollowsCutOrSelectMode) {
    struct Case {
        unsigned pick;
        int firstColor;
        int firstXmin;
        int secondColor;
        int secondXmin;
    };
    const Case cases[] = {
        {REDIT_PICK_SELECT, kFg, 0, kHl, 64},
        {REDIT_PICK_CUT, kHl, 64, kFg, 0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.pick);
        RasterEditEngine fresh;
        // Binds the commands to a new engine for this pass, so the second case does not inherit
        // the pick mode and selection of the first.
        RasterEditScope on(fresh);
        create(128, 40);
        fill(ctx().raster, 0, 0, 9, 9);    // stays unselected
        fill(ctx().raster, 64, 0, 79, 9);  // selected
        ASSERT_EQ(RasterEdit(k.pick, nullptr), redit::kOk);
        ASSERT_EQ(RasterEdit(REDIT_ADD, nullptr), redit::kOk);
        ASSERT_EQ(window(60, 0, 127, 39), redit::kOk);
        // Building the selection may draw as well. Dropping those events leaves only what the
        // redraw itself shows.
        events().clear();

        ASSERT_EQ(RasterEdit(REDIT_REDRAW, nullptr), redit::kOk);
        const std::vector<Pass> p = passes();
        ASSERT_EQ(p.size(), 2u);
        EXPECT_EQ(p[0].color, k.firstColor);
        // A pass starts at its first black pixel: 64 for the selected block, although the window
        // began at 60.
        EXPECT_EQ(p[0].xmin, k.firstXmin);
        EXPECT_EQ(p[1].color, k.secondColor);
        EXPECT_EQ(p[1].xmin, k.secondXmin);
        // The blocks hold 10 x 10 and 16 x 10 pixels, so 100 + 160 = 260 when each is drawn
        // exactly once.
        EXPECT_EQ(p[0].pixels + p[1].pixels, 260);
        ASSERT_FALSE(events().empty());
        EXPECT_TRUE(events().back().isColor);
        EXPECT_EQ(events().back().a, kHl);  // adding: the highlight is the drawing colour
        EXPECT_EQ(events().back().b, kFg);
    }
}

TEST_F(Protocol, RedrawWhileRemovingShowsTheSelectedFieldInHighlight) {
    create(128, 40);
    fill(ctx().raster, 0, 0, 9, 9);
    fill(ctx().raster, 64, 0, 79, 9);
    ASSERT_EQ(RasterEdit(REDIT_PICK_SELECT, nullptr), redit::kOk);
    ASSERT_EQ(RasterEdit(REDIT_ADD, nullptr), redit::kOk);
    ASSERT_EQ(window(60, 0, 127, 39), redit::kOk);
    // No window follows, so the selection is unchanged and only the operation differs from the
    // case above.
    ASSERT_EQ(RasterEdit(REDIT_REMOVE, nullptr), redit::kOk);
    events().clear();
    ASSERT_EQ(RasterEdit(REDIT_REDRAW, nullptr), redit::kOk);
    const std::vector<Pass> p = passes();
    ASSERT_EQ(p.size(), 2u);
    EXPECT_EQ(p[0].color, kFg);
    // The unselected block spans columns 0 to 9. Ending at 9 shows that nothing of the selected
    // block at 64 was drawn in this pass.
    EXPECT_EQ(p[0].xmax, 9);
    EXPECT_EQ(p[1].color, kHl);
    EXPECT_EQ(p[1].xmin, 64);
}

}  // namespace
}  // namespace rtest
