// The conversion hand-offs of the raster edit engine: the edge image, REDIT_CONVERT and
// REDIT_EDGE with what they leave in the raster and its undo.
#include <cstdint>
#include <vector>

#include "raster/edgeimage.h"
#include "redit_fixture.h"
#include "support/kitpicture.h"
#include "support/drawgen.h"
#include "vectorize/run/vrcadr2v.h"

namespace rtest {
namespace {

// ---- the edge image ----------------------------------------------------------------------

using kitpic::PicturePtr;
using kitpic::Pixels;

// Checks the edge image on its own and then the two commands that turn selected pixels into
// records or outlines. EdgeTPicture is compared with a slow model that follows the pixel
// definition, and is also run with unfit images and with failing allocations. The command tests
// draw a diagonal and a square, select by window, run REDIT_CONVERT or REDIT_EDGE, and compare
// pixel counts before, after and after undo. g_records is shared by those tests and counts what
// the conversion handed back, so it has to be zeroed before each run.
PicturePtr Blank(int w, int h) { return PicturePtr(AllocTPicture(h, w)); }

// The edge pixels by their definition: black, with a white 4-neighbour inside the image.
std::vector<std::uint8_t> ModelEdges(const TPicture* p) {
    const int w = TPictureColumns(p), h = TPictureRows(p);
    // Because outside counts as black, a pixel is no edge merely for lying on the image border. A
    // single black pixel in a 1 x 1 image therefore has no edge, and a fully black image gives an
    // empty result.
    auto black = [&](int x, int y) {
        if (x < 0 || y < 0 || x >= w || y >= h) return true;  // outside counts as black
        return PixelIsBlackTPicture(p, x, y) != 0;
    };
    std::vector<std::uint8_t> out(std::size_t(w) * std::size_t(h), 0);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            out[std::size_t(y) * std::size_t(w) + std::size_t(x)] =
                black(x, y) &&
                !(black(x - 1, y) && black(x + 1, y) && black(x, y - 1) && black(x, y + 1));
    return out;
}

TEST(EdgeImage, MatchesThePixelDefinitionOnMixedImages) {
    // Sizes on and off tile borders; noise, solid blocks packed into black tiles, lines.
    const int sizes[][2] = {{1, 1}, {33, 1}, {64, 64}, {70, 45}, {97, 130}};
    // The fixed seed makes the noise the same on every run, so a failing case can be repeated.
    drawgen::Rng rng(11);
    for (const auto& s : sizes) {
        // The distance from the start of the array is the index of the case.
        SCOPED_TRACE(testing::Message() << "case " << &s - &sizes[0]);
        const int w = s[0], h = s[1];
        PicturePtr raster = Blank(w, h), src = Blank(w, h), dst = Blank(w, h);
        for (int i = 0; i < w * h / 6; ++i) {
            const int x = rng.Int(0, w - 1);
            // The start is at most w - 1 and up to 5 is added, so some spans reach past the right
            // border.
            PutSpanTPicture(src.get(), rng.Int(0, h - 1), x, x + rng.Int(0, 5), 1);
        }
        FillRectangleTPicture(src.get(), 0, 0, w / 2, h / 2, 1);
        // The two blocks overlap. For 97 x 130 they cover columns 0 to 48 and 32 to 96, which
        // gives a stepped outline as well as straight sides.
        FillRectangleTPicture(src.get(), w / 3, h / 3, w - 1, h - 1, 1);
        rastPackBlackImage(src.get());
        FillRectangleTPicture(dst.get(), 0, 0, w - 1, h - 1, 1);  // stale content is cleared

        // Kept to show that the source is unchanged by a successful run.
        const std::vector<std::uint8_t> before = Pixels(src.get());
        ASSERT_EQ(EdgeTPicture(raster.get(), src.get(), dst.get()), 1) << w << "x" << h;
        EXPECT_EQ(Pixels(dst.get()), ModelEdges(src.get())) << w << "x" << h;
        EXPECT_EQ(Pixels(src.get()), before);
        // The raster takes part only when the run fails, as the out of memory test shows, so here
        // it has to stay white.
        EXPECT_EQ(blackPixels(raster.get()), 0);
    }
}

TEST(EdgeImage, SolidBlockGivesItsOutlineAndInnerTilesStayWhite) {
    // 96 x 96 pixels over whole tiles 1..3: the middle tile (2, 2) is black inside and
    // must not become a bitmap in the edge image.
    PicturePtr raster = Blank(160, 160), src = Blank(160, 160), dst = Blank(160, 160);
    FillRectangleTPicture(src.get(), 32, 32, 127, 127, 1);
    rastPackBlackImage(src.get());
    ASSERT_EQ(EdgeTPicture(raster.get(), src.get(), dst.get()), 1);
    // Four sides of 96 pixels count each corner twice, hence 384 - 4 = 380.
    EXPECT_EQ(blackPixels(dst.get()), 4 * 96 - 4);
    EXPECT_EQ(GetTileKindTPicture(dst.get(), 2, 2), TILE_WHITE);
    // The block covers 3 x 3 tiles. The outline passes through all but the middle one, which
    // leaves 8.
    EXPECT_EQ(CountTilesTPicture(dst.get()).bitmap, 8);
}

TEST(EdgeImage, RefusesMissingImagesAndMismatchedSizes) {
    // The destination has one row more than the other two images, and that alone must be enough
    // for a refusal.
    PicturePtr raster = Blank(40, 40), src = Blank(40, 40), dst = Blank(40, 41);
    FillRectangleTPicture(src.get(), 5, 5, 9, 9, 1);
    FillRectangleTPicture(dst.get(), 0, 0, 3, 3, 1);
    EXPECT_EQ(EdgeTPicture(nullptr, src.get(), dst.get()), 0);
    EXPECT_EQ(EdgeTPicture(raster.get(), nullptr, dst.get()), 0);
    EXPECT_EQ(EdgeTPicture(raster.get(), src.get(), nullptr), 0);
    EXPECT_EQ(EdgeTPicture(raster.get(), src.get(), dst.get()), 0);
    EXPECT_EQ(blackPixels(src.get()), 25);
    // The 4 x 4 block is still there, so the destination is not cleared before the sizes have been
    // compared.
    EXPECT_EQ(blackPixels(dst.get()), 16);
}

// Allocation hook: 0 lets a request pass and 1 refuses it. The context points to the number of
// tile bitmaps still allowed. Only requests of exactly kTileBytes are counted, so other
// allocations always go through. Starting from 1, the first bitmap passes and the second is
// refused.
int FailTileBitmaps(std::size_t bytes, void* context) {
    // Lets the first destination tile through, then refuses every tile bitmap.
    auto* left = static_cast<int*>(context);
    if (bytes != std::size_t(kTileBytes)) return 0;
    return (*left)-- > 0 ? 0 : 1;
}

TEST(EdgeImage, OutOfMemoryPutsTheSourceBackIntoTheRaster) {
    // This test does not use the raster fixture, so it opens a kit scope of its own before it
    // touches the allocation hook.
    RastKitScope kit;
    PicturePtr raster = Blank(128, 64), src = Blank(128, 64), dst = Blank(128, 64);
    FillRectangleTPicture(raster.get(), 0, 0, 3, 3, 1);
    FillRectangleTPicture(src.get(), 10, 10, 100, 50, 1);
    int left = 1;
    // Set only after the three images have been built, so that the failure falls inside
    // EdgeTPicture and not in the preparation.
    rastSetAllocHook(FailTileBitmaps, &left);
    EXPECT_EQ(EdgeTPicture(raster.get(), src.get(), dst.get()), 0);
    // Removed at once, since the hook holds a pointer to a local variable.
    rastSetAllocHook(nullptr, nullptr);
    // The raster keeps its own 4 x 4 block and gains the source's 91 x 41 pixels. The two areas do
    // not overlap, so the sum is exact, and the source ends up empty.
    EXPECT_EQ(blackPixels(raster.get()), 16 + 91 * 41);
    EXPECT_EQ(blackPixels(src.get()), 0);
    EXPECT_EQ(blackPixels(dst.get()), 0);
}

// ---- REDIT_CONVERT and REDIT_EDGE ---------------------------------------------------------

int g_records = 0;
// Callback for the records of a conversion. It ignores their content, since the tests only ask
// whether and how many arrived.
int CountRecord(int, const void*) {
    ++g_records;
    return 1;
}

// Adds the figures, the parameter block and the callback count to the raster fixture. Tests that
// loop over variants call SetUp again at the start of each pass, so it has to zero the count and
// replace the raster.
class Conversion : public ReditTest {
protected:
    void SetUp() override {
        ReditTest::SetUp();
        g_records = 0;
        create(200, 120);
    }

    // The runs of each test on a vectorizer engine of its own.
    VrEngine vectorizer_;
    // Declared after the engine it binds. Members are destroyed in reverse order, so the binding
    // ends while the engine still exists.
    VrEngineScope boundVectorizer_{vectorizer_};
    // A thick diagonal and a filled square in the raster.
    long drawFigures() {
        // Adapter for the drawing generator, which hands out spans with the row first. It writes
        // them as black into the raster that is current at this moment.
        struct Canvas {
            rastImage p;
            void Span(int y, int x0, int x1) { PutSpanTPicture(p, y, x0, x1, 1); }
        } canvas{ctx().raster};
        drawgen::Drawing<Canvas> d(canvas, 200, 120);
        d.Line(10, 10, 90, 100, 4);
        // Columns 120 to 169 and rows 30 to 79 make 50 x 50 = 2500 pixels, well to the right of
        // the diagonal's end at x = 90.
        fill(ctx().raster, 120, 30, 169, 79);
        const long pixels = blackPixels(ctx().raster);
        // More than the filled block alone: the line is there too.
        EXPECT_GT(pixels, 50L * 50L);
        return pixels;
    }
    reditConvert block(int erase) {
        // Fields not set below stay zero, so the optional treatments are off unless a test turns
        // them on.
        reditConvert b{};
        b.orthoTolerance = 5.0;
        b.orthoUseWidth = 1;
        b.gridTolerance = 5.0;
        b.gridUseWidth = 1;
        b.composedSegments = 1;
        b.function = CountRecord;
        b.erase = erase;
        b.rectifyInfo.vertcnt = 5;
        // The block points into the fixture's own array, whose five elements match vertcnt. It
        // must not be used after the fixture is gone.
        b.rectifyInfo.vertlst = vertices_;
        return b;
    }
    void selectAll() {
        ASSERT_EQ(RasterEdit(REDIT_PICK_SELECT, nullptr), redit::kOk);
        ASSERT_EQ(RasterEdit(REDIT_ADD, nullptr), redit::kOk);
        ASSERT_EQ(window(0, 0, 199, 119), redit::kOk);
    }
    G_POINT vertices_[5] = {};
};

TEST_F(Conversion, ConvertBeforeAnySelectionStepDoesNothing) {
    const long pixels = drawFigures();
    ASSERT_EQ(RasterEdit(REDIT_PICK_SELECT, nullptr), redit::kOk);
    ASSERT_EQ(RasterEdit(REDIT_ADD, nullptr), redit::kOk);
    // Erasing is asked for on purpose: without a selection step the raster must stay even then.
    reditConvert b = block(1);
    EXPECT_EQ(RasterEdit(REDIT_CONVERT, &b), redit::kOk);
    EXPECT_EQ(g_records, 0);
    EXPECT_EQ(blackPixels(ctx().raster), pixels);
    EXPECT_EQ(RasterEdit(REDIT_CONVERT, nullptr), redit::kFailed);
}

TEST_F(Conversion, ConvertKeepsOrErasesTheRasterAndUndoBringsItBack) {
    for (int erase : {0, 1}) {
        SCOPED_TRACE(erase);
        SetUp();
        const long pixels = drawFigures();
        selectAll();
        reditConvert b = block(erase);
        ASSERT_EQ(RasterEdit(REDIT_CONVERT, &b), redit::kOk);
        EXPECT_GT(g_records, 0);
        EXPECT_EQ(ctx().selActive, 0);
        if (erase) {
            // The diagonal's records took it away; the block, on which no record lies,
            // stays raster.
            EXPECT_EQ(blackPixels(ctx().raster), 50L * 50L);
            EXPECT_TRUE(PixelIsBlackTPicture(ctx().raster, 120, 30));
            EXPECT_TRUE(PixelIsBlackTPicture(ctx().raster, 169, 79));
            ASSERT_EQ(RasterEdit(REDIT_UNDO, nullptr), redit::kOk);
        }
        // Both passes end here. Without erasing nothing was lost, and with erasing the undo has
        // just restored it.
        EXPECT_EQ(blackPixels(ctx().raster), pixels);
        TearDown();
    }
}

TEST_F(Conversion, SelectionInRemovalOrientationIsConvertedInAddOrientation) {
    const long pixels = drawFigures();
    selectAll();
    // Deselect the square again: only the diagonal stays selected.
    ASSERT_EQ(RasterEdit(REDIT_REMOVE, nullptr), redit::kOk);
    // The window encloses the square at 120 to 169 by 30 to 79 and misses the diagonal.
    ASSERT_EQ(window(110, 20, 180, 90), redit::kOk);
    reditConvert b = block(1);
    ASSERT_EQ(RasterEdit(REDIT_CONVERT, &b), redit::kOk);
    // The conversion itself turned the operation back from removal, as no command of the test did
    // so.
    EXPECT_EQ(ctx().selOperation, redit::kOpAdd);
    EXPECT_EQ(blackPixels(ctx().raster), 50 * 50);  // the square stays
    ASSERT_EQ(RasterEdit(REDIT_UNDO, nullptr), redit::kOk);
    EXPECT_EQ(blackPixels(ctx().raster), pixels);
}

TEST_F(Conversion, NothingFoundReturns20AndLeavesTheRaster) {
    const long pixels = drawFigures();
    ASSERT_EQ(RasterEdit(REDIT_PICK_SELECT, nullptr), redit::kOk);
    ASSERT_EQ(RasterEdit(REDIT_ADD, nullptr), redit::kOk);
    ASSERT_EQ(window(180, 0, 199, 20), redit::kOk);  // white corner
    reditConvert b = block(1);
    // A step was taken, so this is not the quiet kOk of a convert without steps. The selection is
    // empty and the answer says so.
    EXPECT_EQ(RasterEdit(REDIT_CONVERT, &b), redit::kNoRaster);
    EXPECT_EQ(g_records, 0);
    EXPECT_EQ(blackPixels(ctx().raster), pixels);
}

// With composed segments off the run succeeds but hands back nothing (it keeps only the
// records the hand-back skips): erasing would lose the pixels with nothing in their place.
TEST_F(Conversion, ARunThatHandsBackNothingNeverErases) {
    // Runs the same case through REDIT_CONVERT and then through REDIT_EDGE, both with erasing
    // requested.
    for (int edge : {0, 1}) {
        SCOPED_TRACE(edge);
        SetUp();
        const long pixels = drawFigures();
        selectAll();
        reditConvert b = block(1);
        b.composedSegments = 0;
        reditEdge e{2, &b};
        ASSERT_EQ(edge ? RasterEdit(REDIT_EDGE, &e) : RasterEdit(REDIT_CONVERT, &b), redit::kOk);
        EXPECT_EQ(g_records, 0);
        // The block belongs to the caller, so its callback has to be the same one after the run.
        EXPECT_EQ(b.function, CountRecord);
        EXPECT_EQ(blackPixels(ctx().raster), pixels);
        TearDown();
    }
}

TEST_F(Conversion, EdgeModeOneReplacesTheSelectionByItsOutline) {
    const long pixels = drawFigures();
    ASSERT_EQ(RasterEdit(REDIT_PICK_SELECT, nullptr), redit::kOk);
    ASSERT_EQ(RasterEdit(REDIT_ADD, nullptr), redit::kOk);
    ASSERT_EQ(window(110, 20, 180, 90), redit::kOk);
    reditEdge e{1, nullptr};
    ASSERT_EQ(RasterEdit(REDIT_EDGE, &e), redit::kOk);
    EXPECT_EQ(blackIn(ctx().raster, 110, 20, 180, 90), 4 * 50 - 4);
    EXPECT_EQ(blackIn(ctx().raster, 121, 31, 168, 78), 0);
    // The square loses 2500 pixels and gets 4 * 50 - 4 = 196 back as its outline, while the
    // diagonal outside the window is untouched.
    EXPECT_EQ(blackPixels(ctx().raster), pixels - 50 * 50 + 4 * 50 - 4);
    ASSERT_EQ(RasterEdit(REDIT_UNDO, nullptr), redit::kOk);
    EXPECT_EQ(blackPixels(ctx().raster), pixels);
}

TEST_F(Conversion, EdgeConversionKeepsOrRemovesTheSelectedRaster) {
    for (int erase : {0, 1}) {
        SCOPED_TRACE(erase);
        SetUp();
        const long pixels = drawFigures();
        ASSERT_EQ(RasterEdit(REDIT_PICK_SELECT, nullptr), redit::kOk);
        ASSERT_EQ(RasterEdit(REDIT_ADD, nullptr), redit::kOk);
        ASSERT_EQ(window(110, 20, 180, 90), redit::kOk);
        reditConvert b = block(erase);
        b.refineEnds = b.rectify = b.dashAnalysis = 1;  // not passed on the edge road
        b.joinDistance = 50;
        reditEdge e{2, &b};
        ASSERT_EQ(RasterEdit(REDIT_EDGE, &e), redit::kOk);
        EXPECT_GE(g_records, 4);  // the outline's sides
        // The whole square goes, inside included. REDIT_CONVERT differs: there the square stays
        // because no record lies on it.
        EXPECT_EQ(blackPixels(ctx().raster), erase ? pixels - 50 * 50 : pixels);
        if (erase) {
            ASSERT_EQ(RasterEdit(REDIT_UNDO, nullptr), redit::kOk);
            EXPECT_EQ(blackPixels(ctx().raster), pixels);
        }
        TearDown();
    }
}

TEST_F(Conversion, EdgeRefusalsChangeNothing) {
    const long pixels = drawFigures();
    selectAll();
    const long selected = blackPixels(ctx().selection);
    reditConvert b = block(1);
    // Modes 2 and 3 fail without a parameter block. Modes 0 and 7 are answered with kOk but do
    // nothing, even with a block that asks for erasing.
    struct Case {
        reditEdge edge;
        int status;
    } cases[] = {
        {{3, nullptr}, redit::kFailed},  // map road without its block
        {{2, nullptr}, redit::kFailed},
        {{0, &b}, redit::kOk},
        {{7, &b}, redit::kOk},
    };
    // All cases run on the same selection without a new setup, so a change made by one would show
    // in the checks of the next.
    for (Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "status " << c.status);
        EXPECT_EQ(RasterEdit(REDIT_EDGE, &c.edge), c.status) << c.edge.mode;
        EXPECT_EQ(blackPixels(ctx().selection), selected);
        EXPECT_EQ(blackPixels(ctx().raster), pixels - selected);
        EXPECT_EQ(ctx().selActive, 1);
    }
    EXPECT_EQ(RasterEdit(REDIT_EDGE, nullptr), redit::kFailed);
    EXPECT_EQ(g_records, 0);
}

}  // namespace
}  // namespace rtest
