// Text selections (REDIT_TEXTWINDOW, REDIT_TEXTLINE): characters apart from the line
// work, and the recognition run on the selection (REDIT_CONVERT_TEXT).
#include <cmath>

#include "recognition/icr/icr.h"
#include "vectorize/run/vrcadr2v.h"
#include "redit_fixture.h"

namespace rtest {
namespace {

// A capital "E" 18 x 28 with strokes 3 pixels wide, top-left at (x, y).
void DrawE(rastImage image, int x, int y) {
    FillRectangleTPicture(image, x, y, x + 2, y + 27, 1);
    FillRectangleTPicture(image, x, y, x + 17, y + 2, 1);
    FillRectangleTPicture(image, x, y + 12, x + 14, y + 14, 1);
    FillRectangleTPicture(image, x, y + 25, x + 17, y + 27, 1);
}

// A capital "H" 18 x 28 with strokes 3 pixels wide, top-left at (x, y).
void DrawH(rastImage image, int x, int y) {
    FillRectangleTPicture(image, x, y, x + 2, y + 27, 1);
    FillRectangleTPicture(image, x + 15, y, x + 17, y + 27, 1);
    FillRectangleTPicture(image, x, y + 12, x + 17, y + 14, 1);
}

// A ring of the given outer radius and stroke.
void DrawRing(rastImage image, int cx, int cy, int radius, int stroke) {
    for (int y = cy - radius; y <= cy + radius; ++y)
        for (int x = cx - radius; x <= cx + radius; ++x) {
            const double d = std::hypot(x - cx, y - cy);
            if (d <= radius && d > radius - stroke) SetPixelTPicture(image, x, y, 1);
        }
}

class TextSelection : public ReditTest {
protected:
    void SetUp() override {
        ReditTest::SetUp();
        create(420, 240);
        ASSERT_EQ(RasterEdit(REDIT_PICK_SELECT, nullptr), redit::kOk);
        ASSERT_EQ(RasterEdit(REDIT_ADD, nullptr), redit::kOk);
    }
    // The recognition runs go to a recogniser of the test's own.
    IcrEngine icr_;
    IcrEngineScope icrBound_{icr_};
    int textWindow(double x0, double y0, double x1, double y1, unsigned mn, unsigned mx) {
        reditTextWindow t{{x0, y0, x1, y1}, mn, mx};
        const int st = RasterEdit(REDIT_TEXTWINDOW, &t);
        lastMin = t.CharSizeMin;
        lastMax = t.CharSizeMax;
        return st;
    }
    unsigned lastMin = 0, lastMax = 0;
};

TEST_F(TextSelection, CharactersOnARuleAreSelectedWithoutTheRule) {
    rastImage r = ctx().raster;
    // Six characters standing on a rule that runs the width of the drawing.
    for (int k = 0; k < 6; ++k) DrawH(r, 40 + 40 * k, 52);
    const long chars = blackPixels(r);
    FillRectangleTPicture(r, 10, 80, 400, 82, 1);
    const long all = blackPixels(r);

    ASSERT_EQ(textWindow(0, 0, 419, 239, 8, 40), redit::kOk);
    rastImage s = ctx().selection;
    long inBoxes = 0;
    for (int k = 0; k < 6; ++k) inBoxes += blackIn(s, 40 + 40 * k, 52, 57 + 40 * k, 79);
    EXPECT_GE(inBoxes, chars * 95 / 100);
    // None of the rule outside the character boxes.
    EXPECT_EQ(
        blackIn(s, 0, 80, 419, 82) -
            [&] {
                long under = 0;
                for (int k = 0; k < 6; ++k) under += blackIn(s, 40 + 40 * k, 80, 57 + 40 * k, 82);
                return under;
            }(),
        0);
    EXPECT_EQ(blackPixels(s) + blackPixels(ctx().raster), all);  // nothing lost
}

int g_progressCalls = 0;
void CountProgress(int) { ++g_progressCalls; }

// The extraction looks at the line work with a vectorizer of its own: the caller's
// engine keeps its progress callback throughout and hears nothing of it.
TEST_F(TextSelection, TheLineWorkRunLeavesTheCallersVectorizerAlone) {
    VrEngine mine;
    VrEngineScope bound(mine);
    r2vSetProgressCallback(CountProgress);
    g_progressCalls = 0;
    rastImage r = ctx().raster;
    for (int k = 0; k < 6; ++k) DrawH(r, 40 + 40 * k, 52);
    FillRectangleTPicture(r, 10, 80, 400, 82, 1);
    DrawRing(r, 300, 160, 60, 3);
    ASSERT_EQ(textWindow(0, 0, 419, 239, 8, 40), redit::kOk);
    EXPECT_EQ(blackIn(ctx().selection, 300, 80, 400, 82), 0);  // the rule was seen as lines
    EXPECT_EQ(g_progressCalls, 0);
    EXPECT_EQ(r2vGetProgressCallback(), &CountProgress);
}

TEST_F(TextSelection, RemovingTakesTheCharactersOutOfTheSelection) {
    rastImage r = ctx().raster;
    for (int k = 0; k < 6; ++k) DrawH(r, 40 + 40 * k, 52);
    FillRectangleTPicture(r, 10, 80, 400, 82, 1);
    const long all = blackPixels(r);
    ASSERT_EQ(window(0, 0, 419, 239), redit::kOk);
    ASSERT_EQ(RasterEdit(REDIT_REMOVE, nullptr), redit::kOk);
    ASSERT_EQ(textWindow(0, 0, 419, 239, 8, 40), redit::kOk);
    ASSERT_EQ(RasterEdit(REDIT_ADD, nullptr), redit::kOk);
    // The rule stays selected, the characters are back in the raster.
    EXPECT_EQ(blackIn(ctx().selection, 300, 80, 400, 82), 101 * 3);
    EXPECT_GT(blackIn(ctx().raster, 40, 52, 57, 79), 0);
    EXPECT_EQ(blackIn(ctx().selection, 40, 52, 57, 79), 0);
    EXPECT_EQ(blackPixels(ctx().raster) + blackPixels(ctx().selection), all);
}

TEST_F(TextSelection, ABigCircleIsLineWorkAndALetterOIsText) {
    rastImage r = ctx().raster;
    DrawRing(r, 120, 120, 70, 3);  // circumference far above pi x the maximum
    DrawRing(r, 300, 120, 12, 3);  // a letter O
    DrawE(r, 330, 106);
    const long circle = blackIn(r, 40, 40, 200, 200);
    ASSERT_EQ(textWindow(0, 0, 419, 239, 8, 40), redit::kOk);
    EXPECT_EQ(blackIn(ctx().selection, 40, 40, 200, 200), 0);
    EXPECT_EQ(blackIn(ctx().raster, 40, 40, 200, 200), circle);
    EXPECT_GT(blackIn(ctx().selection, 287, 107, 313, 133), 0);
    EXPECT_EQ(blackIn(ctx().raster, 287, 107, 313, 133), 0);
    EXPECT_EQ(blackIn(ctx().raster, 330, 106, 347, 133), 0);
}

TEST_F(TextSelection, CutCharactersSpecksAndWindowsOutsideAreLeftAlone) {
    rastImage r = ctx().raster;
    DrawE(r, 40, 40);
    DrawE(r, 100, 40);                            // cut by the window's right edge
    FillRectangleTPicture(r, 70, 50, 71, 51, 1);  // a speck
    const long before = blackPixels(r);
    ASSERT_EQ(textWindow(30, 30, 110, 80, 8, 40), redit::kOk);
    EXPECT_EQ(blackIn(ctx().selection, 40, 40, 57, 67), blackIn(ctx().selection, 0, 0, 419, 239));
    EXPECT_GT(blackIn(ctx().selection, 40, 40, 57, 67), 0);
    EXPECT_EQ(blackPixels(ctx().raster) + blackPixels(ctx().selection), before);

    ASSERT_EQ(textWindow(500, 300, 600, 400, 8, 40), redit::kOk);
    // Sizes are put in order; a window narrower than the minimum lowers it.
    ASSERT_EQ(textWindow(0, 0, 200, 200, 10, 10), redit::kOk);
    EXPECT_EQ(lastMin, 10u);
    EXPECT_EQ(lastMax, 11u);
    ASSERT_EQ(textWindow(0, 0, 30, 200, 40, 60), redit::kOk);
    EXPECT_EQ(lastMin, 29u);
}

TEST_F(TextSelection, TheEnginesGraphicsContextIsGivenBack) {
    rastImage r = ctx().raster;
    for (int k = 0; k < 6; ++k) DrawE(r, 40 + 40 * k, 52);
    FillRectangleTPicture(r, 10, 80, 400, 84, 1);  // a rule 5 pixels wide
    rastSetGCColor(ctx().gc, 0);
    rastSetGCLineWidth(ctx().gc, 2);
    ASSERT_EQ(textWindow(0, 0, 419, 239, 8, 40), redit::kOk);
    EXPECT_GT(blackPixels(ctx().selection), 0);
    EXPECT_EQ(ctx().gc->colour, 0);
    EXPECT_EQ(ctx().gc->lineWidth, 2);
}

TEST_F(TextSelection, ABandAtFortyFiveDegreesTakesTheCharactersAlongIt) {
    rastImage r = ctx().raster;
    // Rings of radius 8 centred on the diagonal from (40, 20) to (220, 200), one well off it.
    for (int k = 0; k < 5; ++k) DrawRing(r, 60 + 35 * k, 40 + 35 * k, 8, 3);
    DrawRing(r, 200, 60, 8, 3);
    reditTextLine t{{40, 20, 220, 200}, 8, 30};
    ASSERT_EQ(RasterEdit(REDIT_TEXTLINE, &t), redit::kOk);
    for (int k = 0; k < 5; ++k) {
        SCOPED_TRACE(k);
        const int c = 60 + 35 * k, cy = 40 + 35 * k;
        EXPECT_GT(blackIn(ctx().selection, c - 8, cy - 8, c + 8, cy + 8), 0);
        EXPECT_EQ(blackIn(ctx().raster, c - 8, cy - 8, c + 8, cy + 8), 0);
    }
    EXPECT_EQ(blackIn(ctx().selection, 190, 50, 210, 70), 0);
    EXPECT_GT(blackIn(ctx().raster, 190, 50, 210, 70), 0);
}

// ---- REDIT_CONVERT_TEXT ------------------------------------------------------------------

int g_stringCalls = 0;
void CountStrings(int /*n*/, char** /*s*/, double* /*h*/, double (*)[2], int /*angle*/,
                  int /*first*/) {
    ++g_stringCalls;
}

int FailAfter(std::size_t /*bytes*/, void* context) {
    int& left = *static_cast<int*>(context);
    return left-- <= 0 ? 1 : 0;
}

TEST_F(TextSelection, ConvertTextRunsOnTheSelectionAndReportsAFailedRun) {
    rastImage r = ctx().raster;
    DrawE(r, 41, 45);
    DrawE(r, 71, 45);
    const long before = blackPixels(r);
    const std::int16_t zero = 0;
    reditIcrInit init{const_cast<std::int16_t*>(&zero), 1};
    ASSERT_EQ(RasterEdit(REDIT_TEXT_ICR_INIT, &init), redit::kOk);

    reditConvertText h{};
    h.char_alignment = 0;
    h.spacesize = 1.0;
    h.recogthresh = 100.0;
    h.callback = reinterpret_cast<void*>(&CountStrings);
    h.maxSpaces = 1;
    h.minCharSize = 8;
    h.maxCharSize = 80;
    // Before any selection step nothing runs.
    g_stringCalls = 0;
    ASSERT_EQ(RasterEdit(REDIT_CONVERT_TEXT, &h), redit::kOk);
    EXPECT_EQ(g_stringCalls, 0);

    ASSERT_EQ(window(0, 0, 419, 239), redit::kOk);
    ASSERT_EQ(RasterEdit(REDIT_CONVERT_TEXT, &h), redit::kOk);
    EXPECT_EQ(g_stringCalls, 1);
    EXPECT_EQ(blackPixels(ctx().raster), before);  // merged back

    // The run itself runs out of memory once the copy is made: status 27, raster kept.
    ASSERT_EQ(RasterEdit(REDIT_PICK_SELECT, nullptr), redit::kOk);
    ASSERT_EQ(RasterEdit(REDIT_ADD, nullptr), redit::kOk);
    ASSERT_EQ(window(0, 0, 419, 239), redit::kOk);
    const std::uint64_t start = rastAllocationCount();
    rastImage probe = rastCopyImage(ctx().selection);
    int left = static_cast<int>(rastAllocationCount() - start);
    rastFreeImage(probe);
    rastSetAllocHook(FailAfter, &left);
    g_stringCalls = 0;
    EXPECT_EQ(RasterEdit(REDIT_CONVERT_TEXT, &h), redit::kNoMemory);
    rastSetAllocHook(nullptr, nullptr);
    EXPECT_EQ(g_stringCalls, 0);
    EXPECT_EQ(blackPixels(ctx().raster) + blackPixels(ctx().selection), before);
    EXPECT_EQ(blackPixels(ctx().raster), before);
}

}  // namespace
}  // namespace rtest
