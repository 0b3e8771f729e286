// Erasing what a conversion took, through the raster edit engine: a selection that
// converts whole, or all but an object no record lies on, leaves the same raster,
// selection, work images and undo on one thread as on several.
#include <cstdint>
#include <vector>

#include "redit_fixture.h"
#include "support/drawgen.h"
#include "support/kitpicture.h"
#include "vectorize/run/vrcadr2v.h"

namespace rtest {
namespace {

using kitpic::Pixels;

int TakeRecord(int, const void*) { return 1; }

struct Outcome {
    std::vector<std::uint8_t> raster, selection, undone;
    TPictureTileCounts undoneTiles{};
    bool workWhite = false;
};

class ConvertedErase : public ReditTest {
protected:
    // A thick diagonal, and a filled square no record lies on when `block`, all selected
    // and converted with erase on `threads` threads; then undone.
    Outcome ConvertAndUndo(int threads, bool block) {
        Outcome o;
        SetUp();
        create(200, 120);
        struct Canvas {
            rastImage p;
            void Span(int y, int x0, int x1) { PutSpanTPicture(p, y, x0, x1, 1); }
        } canvas{ctx().raster};
        drawgen::Drawing<Canvas> d(canvas, 200, 120);
        d.Line(10, 10, 90, 100, 4);
        if (block) fill(ctx().raster, 120, 30, 169, 79);
        const std::vector<std::uint8_t> before = Pixels(ctx().raster);
        EXPECT_EQ(RasterEdit(REDIT_PICK_SELECT, nullptr), redit::kOk);
        EXPECT_EQ(RasterEdit(REDIT_ADD, nullptr), redit::kOk);
        EXPECT_EQ(window(0, 0, 199, 119), redit::kOk);
        r2vSetThreadCount(threads);
        G_POINT vertices[5] = {};
        reditConvert b{};
        b.orthoTolerance = 5.0;
        b.orthoUseWidth = 1;
        b.gridTolerance = 5.0;
        b.gridUseWidth = 1;
        b.composedSegments = 1;
        b.function = TakeRecord;
        b.erase = 1;
        b.rectifyInfo.vertcnt = 5;
        b.rectifyInfo.vertlst = vertices;
        EXPECT_EQ(RasterEdit(REDIT_CONVERT, &b), redit::kOk);
        r2vSetThreadCount(0);
        o.raster = Pixels(ctx().raster);
        o.selection = Pixels(ctx().selection);
        o.workWhite = TPictureIsWhite(ctx().work1) && TPictureIsWhite(ctx().work2);
        EXPECT_EQ(RasterEdit(REDIT_UNDO, nullptr), redit::kOk);
        o.undone = Pixels(ctx().raster);
        o.undoneTiles = CountTilesTPicture(ctx().raster);
        EXPECT_TRUE(o.undone == before);
        TearDown();
        return o;
    }
};

TEST_F(ConvertedErase, ErasesAlikeOnAnyThreadCount) {
    for (bool block : {false, true}) {
        SCOPED_TRACE(testing::Message() << "block " << block);
        const Outcome one = ConvertAndUndo(1, block);
        // The diagonal goes; the square stays.
        long left = 0;
        for (std::uint8_t p : one.raster) left += p;
        EXPECT_EQ(left, block ? 50L * 50L : 0L);
        for (int threads : {2, 8}) {
            SCOPED_TRACE(testing::Message() << threads << " threads");
            const Outcome o = ConvertAndUndo(threads, block);
            EXPECT_TRUE(o.raster == one.raster);
            EXPECT_TRUE(o.selection == one.selection);
            EXPECT_TRUE(o.undone == one.undone);
            EXPECT_EQ(o.undoneTiles.white, one.undoneTiles.white);
            EXPECT_EQ(o.undoneTiles.black, one.undoneTiles.black);
            EXPECT_EQ(o.undoneTiles.bitmap, one.undoneTiles.bitmap);
            EXPECT_EQ(o.workWhite, one.workWhite);
        }
    }
}

}  // namespace
}  // namespace rtest
