// Display through the caller's callbacks: colours, canvas, partial redraws, the display
// switch, the scanline form and the selection's own zoomed display.
#include "redit_fixture.h"

namespace rtest {
namespace {

// Records what the caller's callbacks receive and checks it as passes, each with a colour and a
// pixel count. SetUp places two blocks of different size, so a count tells which one was shown:
// 100 for the left, 160 for the right and 260 for both. Commands then select, redraw, switch the
// display or change its colours, and the event log is cleared wherever earlier output would blur
// the count. The last tests replace the recording callbacks with counters of their own.
class Display : public ReditTest {
protected:
    // An override replaces the base version, so the base has to be called explicitly. Some tests
    // count events without clearing the log first, so this set-up must not leave any in it.
    void SetUp() override {
        ReditTest::SetUp();
        create(128, 40);
        fill(ctx().raster, 0, 0, 9, 9);    // unselected: 100 pixels
        fill(ctx().raster, 64, 0, 79, 9);  // selected by selectRight(): 160 pixels
    }
    // Needs a void return type because ASSERT_EQ leaves the function with a plain return. Choosing
    // the mode and opening the selection come before the window, which would otherwise do nothing.
    // The log is cleared last, since the window step itself displays the pixels it adds.
    void selectRight() {
        ASSERT_EQ(RasterEdit(REDIT_PICK_SELECT, nullptr), redit::kOk);
        ASSERT_EQ(RasterEdit(REDIT_ADD, nullptr), redit::kOk);
        ASSERT_EQ(window(60, 0, 127, 39), redit::kOk);
        events().clear();
    }
    long colorCalls() {
        long n = 0;
        for (const Event& e : events()) n += e.isColor ? 1 : 0;
        return n;
    }
};

TEST_F(Display, AStepShowsWhatItAddedInTheHighlightColour) {
    ASSERT_EQ(RasterEdit(REDIT_PICK_SELECT, nullptr), redit::kOk);
    ASSERT_EQ(RasterEdit(REDIT_ADD, nullptr), redit::kOk);
    events().clear();
    ASSERT_EQ(window(60, 0, 127, 39), redit::kOk);
    const std::vector<Pass> p = passes();
    // One pass of 160 means that the step paints just the added block and does not repaint the 100
    // unselected pixels.
    ASSERT_EQ(p.size(), 1u);
    EXPECT_EQ(p[0].color, kHl);
    EXPECT_EQ(p[0].pixels, 160);
}

TEST_F(Display, ACanvasWithoutRowsDisplaysNothing) {
    reditZoom z{{0, 0, 128, 40}, 0, 128, 0, 0};
    ASSERT_EQ(RasterEdit(REDIT_ZOOM, &z), redit::kOk);
    ASSERT_EQ(RasterEdit(REDIT_REDRAW, nullptr), redit::kOk);
    EXPECT_TRUE(passes().empty());
    // Only the colour pair settings call the colour function: the display's own call
    // is skipped.
    EXPECT_EQ(colorCalls(), 2);
}

TEST_F(Display, ColourCommandWithNothingGivenOnlyReportsTheForegroundPair) {
    // Each -1 and the null function stand for "not given", so the stored colours and the callback
    // stay as they were. The one event still reports the foreground twice.
    reditColor none{-1, -1, -1, nullptr};
    ASSERT_EQ(RasterEdit(REDIT_COLOR, &none), redit::kOk);
    ASSERT_EQ(events().size(), 1u);
    EXPECT_EQ(events()[0].a, kFg);
    EXPECT_EQ(events()[0].b, kFg);
    EXPECT_EQ(ctx().bg, kBg);
    EXPECT_EQ(ctx().hl, kHl);
    EXPECT_EQ(ctx().colorFunc, recordColor);
}

TEST_F(Display, LayerSwitchWipesThenRestoresTheRaster) {
    ASSERT_EQ(RasterEdit(REDIT_LAYER, nullptr), redit::kOk);
    EXPECT_EQ(ctx().displayOn, 0);
    std::vector<Pass> p = passes();
    ASSERT_EQ(p.size(), 1u);
    // Switching off paints the black pixels over in the background colour, which takes the same
    // 260 pixels as drawing them.
    EXPECT_EQ(p[0].color, kBg);
    EXPECT_EQ(p[0].pixels, 260);

    // Nothing is shown while display is off.
    events().clear();
    ASSERT_EQ(RasterEdit(REDIT_REDRAW, nullptr), redit::kOk);
    // Stricter than checking passes(): with the display off, not even a colour call may reach the
    // caller.
    EXPECT_TRUE(events().empty());

    ASSERT_EQ(RasterEdit(REDIT_LAYER, nullptr), redit::kOk);
    EXPECT_EQ(ctx().displayOn, 1);
    p = passes();
    ASSERT_EQ(p.size(), 1u);
    EXPECT_EQ(p[0].color, kFg);
    EXPECT_EQ(p[0].pixels, 260);
}

TEST_F(Display, PartialRedrawsShowOneFieldEach) {
    selectRight();
    ASSERT_EQ(RasterEdit(REDIT_REDRAW_SELECTION, nullptr), redit::kOk);
    std::vector<Pass> p = passes();
    ASSERT_EQ(p.size(), 1u);
    EXPECT_EQ(p[0].color, kHl);
    EXPECT_EQ(p[0].pixels, 160);

    events().clear();
    ASSERT_EQ(RasterEdit(REDIT_REDRAW_RASTER, nullptr), redit::kOk);
    p = passes();
    ASSERT_EQ(p.size(), 1u);
    EXPECT_EQ(p[0].color, kFg);
    // The selected block has moved out of the raster into the selection image, so 100 of the 260
    // pixels remain here. Cancelling below brings the other 160 back.
    EXPECT_EQ(p[0].pixels, 100);

    // Without a selection only the raster redraw shows anything.
    ASSERT_EQ(RasterEdit(REDIT_CANCEL, nullptr), redit::kOk);
    events().clear();
    ASSERT_EQ(RasterEdit(REDIT_REDRAW_SELECTION, nullptr), redit::kOk);
    EXPECT_TRUE(passes().empty());
    ASSERT_EQ(RasterEdit(REDIT_REDRAW_RASTER, nullptr), redit::kOk);
    p = passes();
    ASSERT_EQ(p.size(), 1u);
    EXPECT_EQ(p[0].pixels, 260);
}

TEST_F(Display, PendingSelectAllIsShownByItsOperation) {
    ASSERT_EQ(RasterEdit(REDIT_PICK_SELECT, nullptr), redit::kOk);
    ASSERT_EQ(RasterEdit(REDIT_ADD, nullptr), redit::kOk);
    // Selecting everything leaves the pixels in the raster for now. A full redraw therefore shows
    // all 260 from there in the highlight colour, while the raster-only redraw shows none, as no
    // pixel counts as unselected.
    ASSERT_EQ(RasterEdit(REDIT_ALL, nullptr), redit::kOk);
    events().clear();
    ASSERT_EQ(RasterEdit(REDIT_REDRAW, nullptr), redit::kOk);
    std::vector<Pass> p = passes();
    ASSERT_EQ(p.size(), 1u);  // raster, then the (empty) selection image
    EXPECT_EQ(p[0].color, kHl);
    EXPECT_EQ(p[0].pixels, 260);
    events().clear();
    ASSERT_EQ(RasterEdit(REDIT_REDRAW_RASTER, nullptr), redit::kOk);
    EXPECT_TRUE(passes().empty());
}

// The callbacks are plain functions and cannot capture a test's locals, so their counts live in
// globals that the test must reset.
int g_initCalls = 0;
int g_slineRows = 0;
int g_slineBlack = 0;
int countInit(void*, int, int) {
    ++g_initCalls;
    return 1;
}
void countTerm(void*) {}
int countSline(void*, int, unsigned char* buffer) {
    ++g_slineRows;
    // 16 bytes hold one row of 128 pixels at one bit each, and a set bit is a black pixel.
    for (int i = 0; i < 16; ++i) g_slineBlack += __builtin_popcount(buffer[i]);
    return 1;
}

TEST_F(Display, WithoutALineCallbackTheScanlineFormIsUsed) {
    unsigned char line[16] = {};
    // Zeroed first, so the line callback stays null, and that is what selects the scanline form.
    reditFunction f{};
    f.initAddress = countInit;
    f.termAddress = countTerm;
    f.slineAddress = countSline;
    f.slineBuffer = line;
    ASSERT_EQ(RasterEdit(REDIT_FUNCTION, &f), redit::kOk);
    // Reset after the callbacks are installed, so the counts belong to the redraw alone: one
    // start, one call for each of the 40 rows, and 100 + 160 black pixels.
    g_initCalls = g_slineRows = g_slineBlack = 0;
    ASSERT_EQ(RasterEdit(REDIT_REDRAW, nullptr), redit::kOk);
    EXPECT_EQ(g_initCalls, 1);
    EXPECT_EQ(g_slineRows, 40);
    EXPECT_EQ(g_slineBlack, 260);
}

long g_zoomPixels = 0;
int g_zoomMaxX = 0;
void zoomRun(int x1, int x2, int) {
    // Both ends of a run belong to it, hence the + 1: a run from 32 to 39 is 8 pixels.
    g_zoomPixels += x2 - x1 + 1;
    g_zoomMaxX = std::max(g_zoomMaxX, x2);
}

TEST_F(Display, ZoomSelectionShowsTheSelectionAtTheGivenResolutionAndMergesIt) {
    selectRight();
    g_zoomPixels = 0;
    g_zoomMaxX = 0;
    reditZoomSelection z{100.0, 100.0, zoomRun};  // half of the raster's 200 dpi
    ASSERT_EQ(RasterEdit(REDIT_ZOOM_SELECTION, &z), redit::kOk);
    EXPECT_EQ(g_zoomPixels, 40);  // 16 x 10 pixels shown as 8 x 5
    // At half scale the 128 columns shrink to 64, so no run may end beyond column 63.
    EXPECT_LT(g_zoomMaxX, 64);
    EXPECT_EQ(ctx().selActive, 0);
    // The 160 selected pixels are back in the raster beside the other 100, at full size: the zoom
    // affects the display and not the image.
    EXPECT_EQ(blackPixels(ctx().raster), 260);
}

}  // namespace
}  // namespace rtest
