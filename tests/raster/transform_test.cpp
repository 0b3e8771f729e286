// Selection and whole-raster transforms of the edit engine, checked by pixels.
#include <cmath>
#include <vector>

#include "redit_fixture.h"

namespace rtest {
namespace {

// These tests hand RasterEdit a command code and its parameter struct, then check the images held
// by the context pixel by pixel. The fixture draws simple boxes, and selectWindow lifts some of
// them out of the raster into the selection image. A snapshot taken before that step is compared
// with the raster after an undo, a cancel or enough repeated transforms to cancel out. The context
// carries raster, selection and work images from one command to the next, so the order of commands
// within a test matters.
constexpr double kPi = 3.14159265358979323846;

// The black pixels of an image, row by row.
std::vector<unsigned char> pixels(rastImage image) {
    // The entry of (x, y) is at y * columns + x. A 100 by 70 and a 70 by 100 image both give 7000
    // entries, so the vector alone does not tell their sizes apart.
    std::vector<unsigned char> out;
    for (int y = 0; y < TPictureRows(image); ++y)
        for (int x = 0; x < TPictureColumns(image); ++x)
            out.push_back(static_cast<unsigned char>(PixelIsBlackTPicture(image, x, y)));
    return out;
}

// Every black pixel of raster or selection (the drawing as the user sees it).
std::vector<unsigned char> drawing(RasterEditContext& c) {
    // Both images must have the same size, because the loop below indexes b by the length of a.
    std::vector<unsigned char> a = pixels(c.raster), b = pixels(c.selection);
    for (std::size_t i = 0; i < a.size(); ++i) a[i] = a[i] | b[i];
    return a;
}

class Transform : public ReditTest {
protected:
    // Two boxes: one to select (10..19, 10..19), one to leave (60..69, 40..49).
    void twoBoxes() {
        create(128, 64);
        fill(ctx().raster, 10, 10, 19, 19);
        fill(ctx().raster, 60, 40, 69, 49);
    }
    // The ASSERTs return from this helper only, so a test that calls it carries on after a failed
    // selection.
    void selectWindow(double x0, double y0, double x1, double y1) {
        // REDIT_ADD has to come before the window, which then picks the pixels for the step it
        // opened.
        ASSERT_EQ(RasterEdit(REDIT_ADD, nullptr), 0);
        ASSERT_EQ(window(x0, y0, x1, y1), 0);
    }
};

TEST_F(Transform, MoveTruncatesItsPointsAndUndoBringsTheRasterBack) {
    for (int preserve : {0, 1}) {
        SCOPED_TRACE(preserve);
        twoBoxes();
        // Taken before the selection is lifted: one undo must bring back this raster, not the one
        // with a hole where the selected box was.
        const std::vector<unsigned char> before = pixels(ctx().raster);
        selectWindow(0, 0, 30, 30);
        // Truncation gives (10, 5) and (20, 5), a shift of (10, 0). Rounding the points, or their
        // difference of (9.2, 0.7), would give (9, 1) instead.
        reditMove m{{10.9, 5.2}, {20.1, 5.9}, preserve};
        ASSERT_EQ(RasterEdit(REDIT_MOVE, &m), 0);
        EXPECT_EQ(ctx().selActive, 0);
        // Moved by (10, 0): the selection holds the moved box, the raster the rest too.
        EXPECT_EQ(blackPixels(ctx().selection), 100);
        EXPECT_EQ(blackIn(ctx().selection, 20, 10, 29, 19), 100);
        EXPECT_EQ(blackIn(ctx().raster, 20, 10, 29, 19), 100);
        EXPECT_EQ(blackIn(ctx().raster, 60, 40, 69, 49), 100);
        // Without preserve the old place is empty; with it the original stays.
        EXPECT_EQ(blackIn(ctx().raster, 10, 10, 19, 19), preserve ? 100 : 0);
        // The overlap of the moved box with what stays (columns 20..29 with the original
        // box 10..19 when preserved: none).
        EXPECT_EQ(blackPixels(ctx().work1), 0);
        ASSERT_EQ(RasterEdit(REDIT_UNDO, nullptr), 0);
        EXPECT_EQ(pixels(ctx().raster), before);
    }
}

TEST_F(Transform, MovingEverythingExchangesTheImages) {
    create(96, 64);
    fill(ctx().raster, 10, 10, 19, 19);
    // The window covers all 96 by 64 pixels, so nothing stays behind in the raster.
    selectWindow(0, 0, 95, 63);
    reditMove m{{0, 0}, {5, 7}, 0};
    ASSERT_EQ(RasterEdit(REDIT_MOVE, &m), 0);
    EXPECT_EQ(ctx().wholeImage, 1);
    // A partial move leaves a copy of the moved box in the selection; here the selection ends up
    // empty.
    EXPECT_EQ(blackPixels(ctx().selection), 0);
    // Shifted by (5, 7), the box 10..19 lands on columns 15..24 and rows 17..26. The total on the
    // next line shows that no black is left anywhere else.
    EXPECT_EQ(blackIn(ctx().raster, 15, 17, 24, 26), 100);
    EXPECT_EQ(blackPixels(ctx().raster), 100);
    // REDIT_PREVIOUS lifts the moved pixels back into the selection by exchanging.
    ASSERT_EQ(RasterEdit(REDIT_PICK_SELECT, nullptr), 0);
    ASSERT_EQ(RasterEdit(REDIT_ADD, nullptr), 0);
    ASSERT_EQ(RasterEdit(REDIT_PREVIOUS, nullptr), 0);
    // All 100 pixels are in the selection and none in the raster, so they were exchanged and not
    // copied.
    EXPECT_EQ(blackPixels(ctx().selection), 100);
    EXPECT_EQ(blackPixels(ctx().raster), 0);
}

TEST_F(Transform, SelectionTransformsWithoutStepsDoNothing) {
    twoBoxes();
    const std::vector<unsigned char> before = pixels(ctx().raster);
    // The parameters are valid but nothing has been selected, so each call must return 0 and leave
    // the raster alone.
    reditRotate r{kPi / 2, {64, 32}, 0};
    reditMirror mi{0, {64, 32}, 0};
    reditScale s{2, 2, {0, 0}, 0};
    EXPECT_EQ(RasterEdit(REDIT_ROTATE, &r), 0);
    EXPECT_EQ(RasterEdit(REDIT_MIRROR, &mi), 0);
    EXPECT_EQ(RasterEdit(REDIT_SCALE, &s), 0);
    EXPECT_EQ(pixels(ctx().raster), before);
    // Missing parameters are an error even with nothing selected, so that check has to come before
    // the early return for an empty selection.
    EXPECT_EQ(RasterEdit(REDIT_ROTATE, nullptr), redit::kFailed);
}

// Rotation, scaling and mirroring through the engine's own reselect sequence: the
// transformed pixels are lifted again with REDIT_PREVIOUS after every step.
TEST_F(Transform, QuarterTurnsAndMirrorsOfASelectionComeBackExactly) {
    struct Case {
        const char* name;
        unsigned code;
        int times;
    };
    // Four turns of kPi / 2 make a full circle, and two mirrorings about the same axis cancel out.
    const Case cases[] = {{"rotate", REDIT_ROTATE, 4}, {"mirror", REDIT_MIRROR, 2}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        create(160, 120);
        fill(ctx().raster, 40, 30, 79, 33);  // an L of two strokes
        fill(ctx().raster, 40, 30, 43, 69);
        fill(ctx().raster, 120, 100, 130, 110);  // stays
        // The small box lies outside the window 30..90 by 20..80, so this snapshot also shows
        // whether unselected pixels survive all the steps.
        const std::vector<unsigned char> before = pixels(ctx().raster);
        selectWindow(30, 20, 90, 80);
        for (int i = 0; i < k.times; ++i) {
            // The centre is fractional, yet every pixel must land on a whole pixel, or the errors
            // of four turns would add up and the final comparison would fail.
            reditRotate r{kPi / 2, {60.3, 50.6}, 0};
            reditMirror m{kPi / 2, {61.3, 0}, 0};
            // RasterEdit takes an untyped pointer, so the struct must match the code. The casts
            // give both branches of the conditional one type.
            ASSERT_EQ(RasterEdit(k.code, k.code == REDIT_ROTATE ? static_cast<void*>(&r)
                                                                : static_cast<void*>(&m)),
                      0);
            // A transform ends the selection, so these three commands must run in this order
            // before the next pass has pixels to work on.
            ASSERT_EQ(RasterEdit(REDIT_PICK_SELECT, nullptr), 0);
            ASSERT_EQ(RasterEdit(REDIT_ADD, nullptr), 0);
            ASSERT_EQ(RasterEdit(REDIT_PREVIOUS, nullptr), 0);
            if (i == 0) {
                // The pixels are lifted at this point, so raster and selection are compared
                // together. Without this check a transform that did nothing would pass the test.
                EXPECT_NE(drawing(ctx()), before);
            }
        }
        // Cancelling puts the lifted pixels back, which is why the raster alone can be compared
        // afterwards.
        ASSERT_EQ(RasterEdit(REDIT_CANCEL, nullptr), 0);
        EXPECT_EQ(pixels(ctx().raster), before);
    }
}

TEST_F(Transform, AFailedTransformLosesNoPixel) {
    twoBoxes();
    const std::vector<unsigned char> before = pixels(ctx().raster);
    selectWindow(0, 0, 30, 30);
    // Every allocation fails from here on.
    rastSetAllocHook([](std::size_t, void*) { return 1; }, nullptr);
    for (int preserve : {0, 1}) {
        SCOPED_TRACE(preserve);
        reditRotate r{0.3, {15, 15}, preserve};
        // Set again on each pass so that the engine sees a selection; with no steps the call would
        // return 0 instead of kNoMemory.
        ctx().stepCount = 1;
        EXPECT_EQ(RasterEdit(REDIT_ROTATE, &r), redit::kNoMemory);
        // The pixels may be in either image after the failure; only their union has to match.
        EXPECT_EQ(drawing(ctx()), before);
    }
    // The hook outlives the test unless it is removed. The loop uses EXPECT, which does not return
    // early, so this line is reached even after a failure.
    rastSetAllocHook(nullptr, nullptr);
}

TEST_F(Transform, ArraysPlaceTheirItems) {
    create(200, 100);
    fill(ctx().raster, 2, 3, 5, 6);
    selectWindow(0, 0, 10, 10);
    // Three columns 40 apart and two rows 30 apart: the last 4 by 4 copy covers columns 82..85 and
    // rows 33..36.
    reditRectArray a{3, 2, 40, 30};
    ASSERT_EQ(RasterEdit(REDIT_RECT_ARRAY, &a), 0);
    EXPECT_EQ(blackPixels(ctx().raster), 6 * 16);
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 2; ++j)
            EXPECT_EQ(blackIn(ctx().raster, 2 + 40 * i, 3 + 30 * j, 5 + 40 * i, 6 + 30 * j), 16);
}

TEST_F(Transform, DeskewTurnsTheSelectionToTheNearestAxis) {
    struct Case {
        double drawn;  // direction of the stroke as seen (counter-clockwise)
        double given;
    };
    // The nearest axes lie at 0, pi / 2 (about 1.57) and pi (about 3.14), so the strokes must turn
    // by about 0.1, 0.17 and 0.14.
    const Case cases[] = {{0.1, 0.1}, {1.4, 1.4}, {3.0, 3.0}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.given);
        create(400, 400);
        rastGCRec pen{1, 3};
        const double c = std::cos(k.drawn), s = std::sin(k.drawn);
        // Rows count downwards, so a counter-clockwise angle subtracts the sine at the right end.
        // For 0.1 the stroke runs from about (50.7, 215) to (349.3, 185).
        G_LINE line{200 - 150 * c, 200 + 150 * s, 200 + 150 * c, 200 - 150 * s};
        ASSERT_EQ(rastLine(ctx().raster, &pen, &line), 1);
        selectWindow(0, 0, 399, 399);
        reditDeskew d{k.given, {200, 200}};
        ASSERT_EQ(RasterEdit(REDIT_DESKEW, &d), 0);
        // Strokes may end up flat or upright, so the smaller extent is the one tested. Two tiles
        // of 32 pixels span 63 from first to last.
        double xmin, ymin, xmax, ymax;
        ASSERT_EQ(rastGetImageBounds(ctx().selection, &xmin, &ymin, &xmax, &ymax), 1);
        // Straight to an axis: the stroke fits in one or two tiles across.
        EXPECT_LE(std::min(xmax - xmin, ymax - ymin), 63);
        EXPECT_EQ(blackPixels(ctx().raster), 0);
        EXPECT_NE(ctx().work1, nullptr);
    }
}

TEST_F(Transform, TurnsAndFlipsOfTheWholeRasterComeBackExactly) {
    create(100, 70);
    fill(ctx().raster, 3, 5, 40, 8);
    fill(ctx().raster, 3, 5, 6, 60);
    const std::vector<unsigned char> before = pixels(ctx().raster);
    reditTurn t{kPi / 2};
    ASSERT_EQ(RasterEdit(REDIT_TURN, &t), 0);
    EXPECT_EQ(rastGetImageWidth(ctx().raster), 70);
    EXPECT_EQ(rastGetImageHeight(ctx().raster), 100);
    EXPECT_EQ(ctx().wholeImage, 1);
    // A quarter turn counter-clockwise: the top-left corner goes to the bottom left.
    EXPECT_EQ(PixelIsBlackTPicture(ctx().raster, 5, 96), 1);
    for (int i = 0; i < 3; ++i) ASSERT_EQ(RasterEdit(REDIT_TURN, &t), 0);
    EXPECT_EQ(pixels(ctx().raster), before);
    // The selection image follows the raster through each change of shape and is 100 wide again
    // after four turns.
    EXPECT_EQ(rastGetImageWidth(ctx().selection), 100);

    for (int type : {1, 2}) {
        reditFlip f{type};
        ASSERT_EQ(RasterEdit(REDIT_FLIP, &f), 0);
        // Each flip undoes itself, so only this check after the first one shows that anything
        // happened.
        EXPECT_NE(pixels(ctx().raster), before);
        ASSERT_EQ(RasterEdit(REDIT_FLIP, &f), 0);
        EXPECT_EQ(pixels(ctx().raster), before);
    }
}

TEST_F(Transform, InvertAndCropCanBeUndone) {
    create(64, 64);
    fill(ctx().raster, 0, 0, 9, 9);
    fill(ctx().raster, 40, 40, 49, 49);
    const std::vector<unsigned char> before = pixels(ctx().raster);
    ASSERT_EQ(RasterEdit(REDIT_INVERT, nullptr), 0);
    // The two boxes hold 200 of the 4096 pixels, which leaves 3896 black.
    EXPECT_EQ(blackPixels(ctx().raster), 64 * 64 - 200);
    ASSERT_EQ(RasterEdit(REDIT_UNDO, nullptr), 0);
    EXPECT_EQ(pixels(ctx().raster), before);

    // The rectangle reaches past the 64 by 64 raster. The crop whitens what lies outside it, here
    // the first box, and keeps the image size.
    reditCrop cr{{30, 30, 100, 100}};
    ASSERT_EQ(RasterEdit(REDIT_CROP, &cr), 0);
    EXPECT_EQ(blackPixels(ctx().raster), 100);
    EXPECT_EQ(rastGetImageWidth(ctx().raster), 64);
    ASSERT_EQ(RasterEdit(REDIT_UNDO, nullptr), 0);
    EXPECT_EQ(pixels(ctx().raster), before);
}

TEST_F(Transform, ResizeGrowsShiftsAndCuts) {
    create(100, 50);
    fill(ctx().raster, 90, 0, 99, 9);
    fill(ctx().raster, 0, 40, 9, 49);
    reditResize r{60, 80, {-40, 30}};
    ASSERT_EQ(RasterEdit(REDIT_RESIZE, &r), 0);
    EXPECT_EQ(rastGetImageWidth(ctx().raster), 60);
    EXPECT_EQ(rastGetImageHeight(ctx().raster), 80);
    EXPECT_EQ(rastGetImageHeight(ctx().work2), 80);
    // The box at (90, 0) moved to (50, 30); the one at (0, 40) left the raster.
    EXPECT_EQ(blackIn(ctx().raster, 50, 30, 59, 39), 100);
    EXPECT_EQ(blackPixels(ctx().raster), 100);

    // A width of 0 must be refused before anything is changed, so the raster keeps the 60 columns
    // of the previous resize.
    reditResize bad{0, 10, {0, 0}};
    EXPECT_EQ(RasterEdit(REDIT_RESIZE, &bad), redit::kBadSize);
    EXPECT_EQ(rastGetImageWidth(ctx().raster), 60);
}

TEST_F(Transform, ScaledSelectionTakesItsTargetSize) {
    create(400, 300);
    fill(ctx().raster, 10, 10, 109, 59);
    selectWindow(0, 0, 200, 100);
    // The target has 100 rows and 200 columns. The quarter turn swaps them while fitting, so the
    // work image gets 200 rows and 100 columns.
    reditScaleSelection s{{0, 0, 200, 100}, 0, 0, 300, 300, 100, 200, 1, kPi / 2};
    ASSERT_EQ(RasterEdit(REDIT_SCALE_SELECTION, &s), 0);
    EXPECT_EQ(ctx().rasterizing, 1);
    EXPECT_EQ(ctx().fitTransposed, 1);
    EXPECT_EQ(rastGetImageHeight(ctx().work1), 200);
    EXPECT_EQ(rastGetImageWidth(ctx().work1), 100);
    // Saving turns it back to the target's 100 rows by 200 columns.
    EXPECT_EQ(ctx().targetHeight, 100);
    EXPECT_EQ(ctx().targetWidth, 200);

    ASSERT_EQ(RasterEdit(REDIT_CANCEL, nullptr), 0);
    // The source rectangle runs from (5, 5) to (5, 5) and has no extent to scale from.
    reditScaleSelection empty{{5, 5, 5, 5}, 0, 0, 300, 300, 100, 200, 1, 0};
    ASSERT_EQ(RasterEdit(REDIT_ADD, nullptr), 0);
    EXPECT_EQ(RasterEdit(REDIT_SCALE_SELECTION, &empty), redit::kEmptyScale);
}

}  // namespace
}  // namespace rtest
