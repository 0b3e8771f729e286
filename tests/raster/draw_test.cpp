// Drawing outside a selection, rasterizing and row access.
#include <cstdint>
#include <vector>

#include "redit_fixture.h"

namespace rtest {
namespace {

// Draws lines, circles, polygons and arcs through RasterEdit with no selection open and probes
// single pixels or small areas of the result. Shapes normally land in the selection image. Between
// the begin and end commands of rasterizing they are instead merged into the raster or erased from
// it when the end command runs. One test sets the rasterizing fields of the context directly to
// check how coordinates are mapped. The last test moves a row of pixels out as 32-bit words and
// back in.
constexpr double kHalfTurn = 3.14159265358979323846;

class Draw : public ReditTest {};

TEST_F(Draw, LinesTakeTheirPenWidth) {
    struct Case {
        int width;
        long across;  // black pixels in one column crossing the line
    };
    // A width of 0 still draws a line one pixel thick.
    const Case cases[] = {{0, 1}, {1, 1}, {2, 2}, {5, 5}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.width);
        // A new image for each width, so that the previous, thinner line does not add to the
        // count.
        create(100, 60);
        reditLine l{{10, 30, 90, 30}, {}, k.width};
        ASSERT_EQ(RasterEdit(REDIT_LINE, &l), 0);
        EXPECT_EQ(blackIn(ctx().selection, 50, 0, 50, 59), k.across);
        EXPECT_EQ(blackPixels(ctx().raster), 0);
    }
}

TEST_F(Draw, ShapesDrawIntoTheSelectionImage) {
    create(120, 120);
    reditCircle c{{60, 60, 30}, {}, 1};
    ASSERT_EQ(RasterEdit(REDIT_CIRCLE, &c), 0);
    EXPECT_EQ(PixelIsBlackTPicture(ctx().selection, 90, 60), 1);
    EXPECT_EQ(PixelIsBlackTPicture(ctx().selection, 60, 60), 0);
    // The first point is repeated to close the ring, which makes five points for four corners. The
    // area checked below lies two pixels inside the edges, so it tests the fill: columns and rows
    // 12 to 28 are 17 each.
    G_POINT square[] = {{10, 10}, {30, 10}, {30, 30}, {10, 30}, {10, 10}};
    reditPolygon p{{{10, 10, 30, 30}, 5, 1, 0, square}};
    ASSERT_EQ(RasterEdit(REDIT_POLYGON, &p), 0);
    EXPECT_EQ(blackIn(ctx().selection, 12, 12, 28, 28), 17 * 17);
    reditArc a{{60, 60, 20, 0, kHalfTurn}, {}, 1};
    ASSERT_EQ(RasterEdit(REDIT_ARC, &a), 0);
    // Counter-clockwise from 0 to pi as seen: the upper half.
    EXPECT_EQ(PixelIsBlackTPicture(ctx().selection, 60, 40), 1);
    EXPECT_EQ(PixelIsBlackTPicture(ctx().selection, 60, 80), 0);
}

TEST_F(Draw, SeveralRingsLeaveTheInnerSquareWhite) {
    create(100, 100);
    // Two closed squares of five points each, both running the same way round. The white centre
    // therefore cannot depend on the inner ring having the opposite direction.
    G_POINT rings[] = {{10, 10}, {90, 10}, {90, 90}, {10, 90}, {10, 10},
                       {30, 30}, {70, 30}, {70, 70}, {30, 70}, {30, 30}};
    reditPolygon p{{{10, 10, 90, 90}, 10, 1, 0, rings}};
    ASSERT_EQ(RasterEdit(REDIT_MULTI_POLYGON, &p), 0);
    EXPECT_EQ(PixelIsBlackTPicture(ctx().selection, 20, 50), 1);
    EXPECT_EQ(PixelIsBlackTPicture(ctx().selection, 50, 50), 0);
    EXPECT_EQ(blackIn(ctx().selection, 35, 35, 65, 65), 0);
}

TEST_F(Draw, RasterizingMapsTheShapeAndWritesItBack) {
    create(200, 200);
    RasterEditContext& c = ctx();
    c.rasterizing = 1;
    c.rzOriginX = 100;
    c.rzOriginY = 50;
    c.rzScale = 0.5;
    c.drawTarget = c.work1;
    reditCircle circle{{120, 70, 9}, {}, 3};
    ASSERT_EQ(RasterEdit(REDIT_CIRCLE, &circle), 0);
    // The origin is subtracted before scaling: (120 - 100) * 0.5 = 10 and (70 - 50) * 0.5 = 10.
    // The radius 4.5 and the width 1.5 lose their fractions and become 4 and 1. The results
    // replace the caller's values, so the record cannot be sent again unchanged.
    EXPECT_EQ(circle.source.xcenter, 10);
    EXPECT_EQ(circle.source.ycenter, 10);
    EXPECT_EQ(circle.source.radius, 4);
    EXPECT_EQ(circle.width, 1);
    // Centre column 10 plus radius 4.
    EXPECT_EQ(PixelIsBlackTPicture(c.work1, 14, 10), 1);
    EXPECT_EQ(blackPixels(c.selection), 0);
}

TEST_F(Draw, RasterizeMergesBlackAndErasesWhite) {
    create(100, 60);
    fill(ctx().raster, 0, 28, 99, 32);
    reditBeginRasterize black{1};
    ASSERT_EQ(RasterEdit(REDIT_BEGIN_RASTERIZE, &black), 0);
    reditLine l{{50, 0, 50, 59}, {}, 1};
    ASSERT_EQ(RasterEdit(REDIT_LINE, &l), 0);
    ASSERT_EQ(RasterEdit(REDIT_END_RASTERIZE, nullptr), 0);
    EXPECT_EQ(blackIn(ctx().raster, 50, 0, 50, 59), 60);
    ASSERT_EQ(RasterEdit(REDIT_UNDO, nullptr), 0);
    // Undo takes the whole line back and leaves the 5 rows of the band, 28 to 32.
    EXPECT_EQ(blackIn(ctx().raster, 50, 0, 50, 59), 5);

    reditBeginRasterize white{0};
    ASSERT_EQ(RasterEdit(REDIT_BEGIN_RASTERIZE, &white), 0);
    reditLine cut{{20, 0, 20, 59}, {}, 1};
    ASSERT_EQ(RasterEdit(REDIT_LINE, &cut), 0);
    ASSERT_EQ(RasterEdit(REDIT_END_RASTERIZE, nullptr), 0);
    EXPECT_EQ(blackIn(ctx().raster, 20, 0, 20, 59), 0);
    EXPECT_EQ(blackIn(ctx().raster, 21, 28, 21, 32), 5);
    // Ending returns the colour to 1 even after a white run, so white does not carry over.
    EXPECT_EQ(ctx().rasterizeColor, 1);
}

TEST_F(Draw, RowsRoundTripAsWords) {
    create(70, 10);
    fill(ctx().raster, 3, 4, 40, 4);
    // 70 pixels need three words. The filler shows that the last one is written too, including the
    // bits past column 69.
    std::vector<std::uint32_t> words(3, 0xDEADBEEF);
    reditRow get{4, words.data()};
    ASSERT_EQ(RasterEdit(REDIT_GET_ROW, &get), 0);
    // The leftmost pixel is the highest bit. Columns 3 to 31 clear the top three bits and set the
    // other 29; columns 32 to 40 set the top nine of the next word. Together they make the 38
    // pixels counted after the row is put back.
    EXPECT_EQ(words[0], 0x1FFFFFFFu);
    EXPECT_EQ(words[1], 0xFF800000u);
    EXPECT_EQ(words[2], 0u);
    reditRow put{7, words.data()};
    ASSERT_EQ(RasterEdit(REDIT_PUT_ROW, &put), 0);
    EXPECT_EQ(blackIn(ctx().raster, 0, 7, 69, 7), 38);
}

}  // namespace
}  // namespace rtest
