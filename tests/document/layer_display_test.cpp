// Display of a raster layer through the engine's run callbacks into a device context.
#include <cmath>
#include <vector>

#include "elements/drawctx.h"
#include "layer_fixture.h"

namespace ltest {
namespace {

using Strings = std::vector<std::string>;

// Paints raster layers through Draw and DrawToDC into 1-bit CBitDC buffers and compares the result
// with the raster's own pixels. A test fills a layer with Pattern or Make, wraps the device in a
// CDrawCtx, paints, and then reads the buffer, the engine transcript gathered between Trace() and
// Calls(), or the run record. The run record belongs to the display the fixture binds, so paints
// within one test share it and their order matters. Draw's second argument steers that record: 1
// starts it afresh, 0 adds to a running one, and -1 empties it and stops recording.
class LayerDisplay : public LayerTest {
protected:
    // A layer with a pattern that tells rows, columns and tiles apart.
    void Pattern(CRasterLayer& layer, int w, int h) {
        // The boxes are inclusive: a lone corner pixel, a wide bar, a block touching the last row
        // and column, and a bar over columns 30 to 33 that crosses the 32-pixel tile edge. In a
        // raster 40 rows high the last bar's bottom, 40, lies one row past the end.
        Make(layer, w, h,
             {RECT{0, 0, 0, 0}, RECT{3, 2, 17, 4}, RECT{w - 5, h - 3, w - 1, h - 1},
              RECT{30, 7, 33, 40}});
        // A dot at every third diagonal position gives many rows a run of their own, so a swapped
        // axis or a shifted row shows up in the comparison.
        for (int i = 0; i < std::min(w, h); i += 3) SetPixelTPicture(layer.m_hRaster, i, i, 1);
        // These dots are written straight into the image, past the layer, so its flag is set by
        // hand; a layer flagged blank would paint nothing.
        layer.m_bRasterBlank = 0;
    }
    // The scale counts raster pixels per device pixel, so 4.0 shrinks the raster to a quarter;
    // both axes get the same value.
    static CDrawCtx Context(CDC* dc, RECT device, double rasterPerDevice) {
        CDrawCtx ctx;
        ctx.m_pDC = dc;
        ctx.m_rcDevice = device;
        ctx.m_dRasterPerDeviceX = rasterPerDevice;
        ctx.m_dRasterPerDeviceY = rasterPerDevice;
        return ctx;
    }
};

TEST_F(LayerDisplay, AtZoomOneEveryPixelIsReproduced) {
    CRasterLayer layer;
    Pattern(layer, 70, 45);
    CBitDC dc(70, 45);
    layer.DrawToDC(&dc, nullptr, nullptr, 0);
    for (int y = 0; y < 45; ++y)
        for (int x = 0; x < 70; ++x)
            ASSERT_EQ(dc.At(x, y), PixelIsBlackTPicture(layer.m_hRaster, x, y) != 0)
                << x << "," << y;
    // Runs are drawn as one-pixel-high lines with the end point one past the run.
    for (const auto& l : dc.lines) EXPECT_EQ(l.first.y, l.second.y);
    // Drawing must leave the context with a null pen and must take the raster back from the edit
    // context.
    EXPECT_EQ(dc.GetCurrentPen().style, PS_NULL);
    EXPECT_EQ(reditContext().raster, nullptr);

    // The view's paint draws the same pixels at the device origin.
    CBitDC view(90, 60);
    // The device rectangle is 70 x 45, the raster's own size, so raster pixel (0, 0) lands on
    // device pixel (10, 5).
    CDrawCtx ctx = Context(&view, RECT{10, 5, 80, 50}, 1.0);
    layer.m_nColor = 0;
    layer.Draw(&ctx, 1);
    for (int y = 0; y < 60; ++y)
        for (int x = 0; x < 90; ++x) {
            // The first two tests keep the lookup from negative coordinates. Right of column 79
            // and below row 49 it runs past the raster, where it has to read as white.
            const bool expected =
                x >= 10 && y >= 5 && PixelIsBlackTPicture(layer.m_hRaster, x - 10, y - 5);
            ASSERT_EQ(view.At(x, y), expected) << x << "," << y;
        }
}

TEST_F(LayerDisplay, AQuarterViewShowsEveryBlockWithABlackPixel) {
    CRasterLayer layer;
    Pattern(layer, 96, 64);
    CBitDC dc(24, 16);
    // 96 / 24 and 64 / 16 are both 4, so one device pixel stands for a block of 4 x 4 raster
    // pixels.
    const RECT source{0, 0, 96, 64}, target{0, 0, 24, 16};
    layer.DrawToDC(&dc, &source, &target, 0);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 24; ++x) {
            // One black pixel among the 16 is enough to blacken the device pixel; thin lines would
            // vanish if the reduction sampled a single pixel instead.
            bool any = false;
            for (int dy = 0; dy < 4; ++dy)
                for (int dx = 0; dx < 4; ++dx)
                    any = any || PixelIsBlackTPicture(layer.m_hRaster, 4 * x + dx, 4 * y + dy);
            ASSERT_EQ(dc.At(x, y), any) << x << "," << y;
        }

    // The same through the view at a quarter: the source window follows the clip box.
    CBitDC view(24, 16);
    // CBitDC's own painting checks the buffer's edges but not the clip box, so white pixels
    // outside the box show that the layer narrowed its source window itself.
    view.IntersectClipRect(8, 4, 16, 12);
    CDrawCtx ctx = Context(&view, RECT{0, 0, 24, 16}, 4.0);
    layer.Draw(&ctx, 1);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 24; ++x) {
            // The clip box is widened by a pixel on every side.
            const bool inside = x >= 7 && x < 17 && y >= 3 && y < 13;
            ASSERT_EQ(view.At(x, y), inside && dc.At(x, y)) << x << "," << y;
        }
}

TEST_F(LayerDisplay, PaintsOutsideTheRasterOrOfABlankLayerDrawNothing) {
    CRasterLayer layer;
    Pattern(layer, 40, 40);
    CBitDC dc(200, 200);
    // The clip box starts at 150 while the layer ends at 40. With no overlap the paint must return
    // before any engine command is issued.
    dc.IntersectClipRect(150, 150, 200, 200);
    CDrawCtx ctx = Context(&dc, RECT{0, 0, 40, 40}, 1.0);
    Trace();
    layer.Draw(&ctx, 1);
    EXPECT_TRUE(Calls().empty());
    EXPECT_EQ(dc.Count(), 0);

    // A blank layer resets the record of a first paint but draws nothing.
    CBitDC all(40, 40);
    CDrawCtx whole = Context(&all, RECT{0, 0, 40, 40}, 1.0);
    layer.Draw(&whole, 1);
    // The record has to hold runs here, or the checks on the blank layer below would prove
    // nothing.
    ASSERT_GT(GetRasterRunRecord().count, 0);
    CRasterLayer blank;
    Make(blank, 40, 40);
    blank.Draw(&whole, 0);
    EXPECT_GT(GetRasterRunRecord().count, 0);
    blank.Draw(&whole, 1);
    EXPECT_EQ(GetRasterRunRecord().count, 0);
    EXPECT_EQ(blank.m_bRasterBlank, 1);

    // The vector pass of a banded print draws no raster.
    CBitDC band(40, 40);
    CDrawCtx bandCtx = Context(&band, RECT{0, 0, 40, 40}, 1.0);
    // Both band flags are set together; with this pair the layer stays out of the paint.
    bandCtx.m_bBandRaster = bandCtx.m_bBandVector = 1;
    layer.Draw(&bandCtx, 1);
    EXPECT_EQ(band.Count(), 0);
}

TEST_F(LayerDisplay, PrintBandsShiftRowsByTheBandTop) {
    CRasterLayer layer;
    Pattern(layer, 40, 40);
    CBitDC band(40, 10);
    CDrawCtx ctx = Context(&band, RECT{0, 0, 40, 40}, 1.0);
    // The band is 10 rows high and starts at page row 20, so raster rows 20 to 29 land on band
    // rows 0 to 9.
    ctx.m_nBandTop = 20;
    layer.Draw(&ctx, -1);
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 40; ++x)
            ASSERT_EQ(band.At(x, y), PixelIsBlackTPicture(layer.m_hRaster, x, y + 20) != 0)
                << x << "," << y;
}

TEST_F(LayerDisplay, RecordedPaintsKeepEveryRunWithItsColour) {
    CRasterLayer layer;
    Pattern(layer, 40, 40);
    layer.m_nColor = 6;
    CBitDC dc(40, 40);
    CDrawCtx ctx = Context(&dc, RECT{0, 0, 40, 40}, 1.0);
    Trace();
    layer.Draw(&ctx, 1);
    const auto calls = Calls();
    // Draw sends the zoom before the colours, so the colour block is calls[1]; DrawToDC sends them
    // the other way round.
    ASSERT_EQ(Names(calls),
              (Strings{"REDIT_ZOOM", "REDIT_COLOR", "REDIT_FUNCTION", "REDIT_REDRAW"}));
    EXPECT_EQ(calls[1].num("REDIT_COLOR_FG"), 6);
    EXPECT_EQ(calls[1].num("REDIT_COLOR_BG"), 14);
    EXPECT_EQ(calls[1].num("REDIT_COLOR_HL"), AppSettings().m_ColorTable.m_nSelectColor);

    const CRasterRunRecord& r = GetRasterRunRecord();
    ASSERT_EQ(static_cast<std::size_t>(r.count), dc.lines.size());
    EXPECT_EQ(r.capacity, 1000000);
    for (int i = 0; i < r.count; ++i) {
        EXPECT_EQ(r.starts[i].x, dc.lines[i].first.x);
        // The device line ends one past the run while the record keeps the last black pixel, hence
        // the difference of 1.
        EXPECT_EQ(r.ends[i].x, dc.lines[i].second.x - 1);
        EXPECT_EQ(r.starts[i].y, dc.lines[i].first.y);
        EXPECT_EQ(r.colors[i], AppSettings().m_ColorTable.GetColor(6));
    }
    const int first = r.count;
    // The second paint appends the same runs, so the entry at index first repeats entry 0, which
    // the snapshot check below relies on.
    layer.Draw(&ctx, 0);
    EXPECT_EQ(r.count, 2 * first);
    CRasterRunSnapshot snap;
    EXPECT_EQ(snap.m_nCount, 2 * first);
    EXPECT_EQ(snap.m_pEnds[first].x, r.ends[0].x);
    // This empties the record and also switches recording off, which is why the following paint
    // with 0 adds nothing.
    layer.Draw(&ctx, -1);
    EXPECT_EQ(r.count, 0);
    layer.Draw(&ctx, 0);
    EXPECT_EQ(r.count, 0);  // recording stays off until the next first paint
    FreeRunRecord();
    EXPECT_FALSE(r.allocated);
    layer.Draw(&ctx, 1);
    EXPECT_TRUE(r.allocated);
    EXPECT_EQ(r.count, first);
}

TEST_F(LayerDisplay, TheRunRecordGrowsPastAMillionRuns) {
    // Every other pixel black: 1000 runs a row, 1001 rows.
    CRasterLayer layer;
    Make(layer, 2000, 1001);
    // 2000 pixels need 62.5 words of 32 bits, rounded up to 63. The top bit is the leftmost pixel,
    // so 0xAA... blackens the even columns 0, 2, ... 1998.
    std::vector<std::uint32_t> words(63, 0xAAAAAAAAu);
    for (int y = 0; y < 1001; ++y) ASSERT_EQ(PutWordsTPicture(layer.m_hRaster, y, words.data()), 1);
    layer.m_bRasterBlank = 0;
    CBitDC dc(2000, 1001);
    layer.DrawToDC(&dc, nullptr, nullptr, -1);
    const CRasterRunRecord& r = GetRasterRunRecord();
    // 1001 rows of 1000 runs exceed the initial capacity of 1,000,000 by 1000, which forces the
    // record to grow once, to 1,500,000.
    ASSERT_EQ(r.count, 1001000);
    EXPECT_EQ(r.capacity, 1500000);
    EXPECT_EQ(r.starts[1000999].x, 1998);
    EXPECT_EQ(r.starts[1000999].y, 1000);
    // Index 999999 is the last entry that fitted before the growth, the final run of row 999; it
    // must survive the move to the larger arrays.
    EXPECT_EQ(r.starts[999999].x, 1998);
    EXPECT_EQ(r.starts[999999].y, 999);
}

TEST_F(LayerDisplay, PreviewColoursFollowTheModeAndScheme) {
    struct Case {
        int scheme, mode, fg, bg, hl;
    };
    // Scheme 1 swaps the values 0 and 14 of scheme 0. Mode 0 gives the selection the foreground
    // colour, mode 1 sinks it into the background, and mode 2 sinks the rest so that the selection
    // alone stands out.
    const Case cases[] = {
        {0, 0, 0, 14, 0},  {0, 1, 0, 14, 14}, {0, 2, 14, 14, 0},
        {1, 0, 14, 0, 14}, {1, 1, 14, 0, 0},  {1, 2, 0, 0, 14},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "scheme " << c.scheme << " "
                                        << "mode " << c.mode << " "
                                        << "fg " << c.fg);
        // The table is rebuilt before the layer is drawn because the expected values depend on the
        // scheme; the fixture's settings scope puts the old settings back after the test.
        AppSettings().m_ColorTable.Build(c.scheme);
        CRasterLayer layer;
        Pattern(layer, 40, 40);
        CBitDC dc(40, 40);
        Trace();
        const RECT source{0, 0, 20, 20};
        layer.DrawToDC(&dc, &source, nullptr, c.mode);
        const auto calls = Calls();
        ASSERT_EQ(Names(calls),
                  (Strings{"REDIT_COLOR", "REDIT_ZOOM", "REDIT_FUNCTION", "REDIT_REDRAW"}));
        EXPECT_EQ(calls[0].num("REDIT_COLOR_FG"), c.fg) << c.scheme << "/" << c.mode;
        EXPECT_EQ(calls[0].num("REDIT_COLOR_BG"), c.bg) << c.scheme << "/" << c.mode;
        EXPECT_EQ(calls[0].num("REDIT_COLOR_HL"), c.hl) << c.scheme << "/" << c.mode;
        // Without a target the source rectangle is the target.
        EXPECT_EQ(calls[1].num("REDIT_ZOOM_CANVAS_NCOLS"), 20);
        EXPECT_EQ(calls[1].num("G_EXTENTS_XMAX(&REDIT_ZOOM_VIEWPORT"), 20);
    }
}

TEST_F(LayerDisplay, RasterPrintersWithoutPlotFillRunsInColourZero) {
    // On a raster printer m_nPlot decides how runs are drawn: 0 fills one-row rectangles in colour
    // 0 whatever the layer's colour, 1 draws lines in the layer's colour 6. The black pixels must
    // be the same either way.
    for (int plot : {0, 1}) {
        AppSettings().m_nPlot = plot;
        CRasterLayer layer;
        Pattern(layer, 40, 40);
        layer.m_nColor = 6;
        CBitDC printer(40, 40, DT_RASPRINTER);
        CDrawCtx ctx = Context(&printer, RECT{0, 0, 40, 40}, 1.0);
        layer.Draw(&ctx, 1);
        if (plot == 0) {
            EXPECT_TRUE(printer.lines.empty());
            ASSERT_FALSE(printer.fills.empty());
            for (const RECT& f : printer.fills) EXPECT_EQ(f.bottom - f.top, 1);
            EXPECT_EQ(GetRasterRunRecord().colors[0], AppSettings().m_ColorTable.GetColor(0));
        } else {
            EXPECT_TRUE(printer.fills.empty());
            EXPECT_EQ(printer.lineColors.at(0), AppSettings().m_ColorTable.GetColor(6));
        }
        for (int y = 0; y < 40; ++y)
            for (int x = 0; x < 40; ++x)
                ASSERT_EQ(printer.At(x, y), PixelIsBlackTPicture(layer.m_hRaster, x, y) != 0);
    }
}

TEST_F(LayerDisplay, ABusyLayerShowsTheCapturedViewInstead) {
    CRasterLayer layer;
    Pattern(layer, 40, 40);
    layer.m_bBusy = 1;
    // A 1-bit picture 16 x 2: the first row (stored last) has its left 8 pixels black.
    BITMAPINFOHEADER h;
    h.biWidth = 16;
    h.biHeight = 2;
    h.biBitCount = 1;
    h.biClrUsed = 2;
    // DIB rows are padded to 4 bytes: 16 pixels take 2 bytes plus 2 of padding, and two rows make
    // 8.
    h.biSizeImage = 8;
    const BYTE bits[8] = {0xFF, 0xFF, 0, 0, 0x00, 0xFF, 0, 0};
    std::vector<RGBQUAD> colours(2);
    // Index 1 becomes white and index 0 stays black, so a 0 bit is a black pixel; the byte 0x00 in
    // the row stored last gives the 8 black pixels.
    colours[1].rgbRed = colours[1].rgbGreen = colours[1].rgbBlue = 255;
    CCapturedView view;
    view.dib = PackDib(h, colours, bits);
    // The scroll position is where the picture's top left corner lands, so the black pixels cover
    // x 3 to 10 on row 4.
    view.scroll = POINT{3, 4};
    view.client = SIZE{16, 2};
    display_.captured = &view;
    CBitDC dc(40, 40);
    CDrawCtx ctx = Context(&dc, RECT{0, 0, 40, 40}, 1.0);
    Trace();
    layer.Draw(&ctx, 1);
    EXPECT_TRUE(Calls().empty());
    EXPECT_EQ(dc.Count(), 8);
    EXPECT_TRUE(dc.At(3, 4));
    EXPECT_TRUE(dc.At(10, 4));
    EXPECT_FALSE(dc.At(11, 4));
    EXPECT_FALSE(dc.At(3, 5));
    // The display outlives this local view, so the pointer is cleared before the view goes.
    // Without a captured view a busy layer paints nothing.
    display_.captured = nullptr;
    CBitDC none(40, 40);
    CDrawCtx noneCtx = Context(&none, RECT{0, 0, 40, 40}, 1.0);
    layer.Draw(&noneCtx, 1);
    EXPECT_EQ(none.Count(), 0);
}

TEST_F(LayerDisplay, TheDragPreviewDrawsTheFloatingSelectionCarried) {
    CRasterLayer layer;
    Make(layer, 40, 40, {RECT{2, 3, 5, 3}, RECT{30, 30, 35, 35}});
    // The window takes in the first box but not the one at (30, 30), so a single run is left to
    // preview.
    ASSERT_EQ(layer.SelectWindow({0, 0}, {10, 10}, FALSE), 1);
    CRasterDragPreview& p = RasterDragPreview();
    p.m_bActive = 1;
    p.m_ptDevOrigin = POINT{0, 0};
    p.m_ptDevTarget = POINT{10, 20};
    p.m_dScale = 1.0;
    p.m_dScaleRaster = 1.0;
    p.m_dAngle = 1.5707963267948966;
    CBitDC dc(60, 60);
    CDrawCtx ctx = Context(&dc, RECT{0, 0, 40, 40}, 1.0);
    Trace();
    layer.Draw(&ctx, 1);
    const auto calls = Calls();
    ASSERT_EQ(Names(calls),
              (Strings{"REDIT_ZOOM", "REDIT_COLOR", "REDIT_FUNCTION", "REDIT_REDRAW_SELECTION"}));
    EXPECT_EQ(calls[1].num("REDIT_COLOR_FG"), AppSettings().m_ColorTable.m_nSelectColor);
    // The run (2..5, 3) turned a quarter about the origin lands on x = 10 - 3.
    ASSERT_EQ(dc.lines.size(), 1u);
    // With a quarter turn (x, y) goes to (-y, x): (2, 3) becomes (-3, 2), and adding the target
    // (10, 20) gives (7, 22). The end (5, 3) becomes (7, 25), and the extra end pixel is added in
    // x after the turn, giving (8, 25).
    EXPECT_EQ(dc.lines[0].first, (POINT{7, 22}));
    EXPECT_EQ(dc.lines[0].second, (POINT{8, 25}));
    // In this mode drawing the same line twice restores the pixels beneath, so a preview can be
    // wiped by repeating it.
    EXPECT_EQ(dc.GetROP2(), R2_NOTXORPEN);
    EXPECT_EQ(GetRasterRunRecord().count, 0);
}

TEST_F(LayerDisplay, DevicePointsTurnExactlyByQuarters) {
    struct Case {
        double angle;
        POINT out;
    };
    // Quarter turns need exact results because the cast truncates: at minus a quarter, plain
    // cosine and sine give y = -2.9999999999999996, which would become -2 instead of -3. Other
    // angles do truncate towards zero, so 0.5 turns (-0.72, 7.58) into (0, 7).
    const Case cases[] = {
        {1.5707963267948966, {-7, 3}},
        {-1.5707963267948966, {7, -3}},
        {0.0, {3, 7}},
        {3.141592653589793, {-3, -7}},
        {0.5,
         {static_cast<LONG>(3 * std::cos(0.5) - 7 * std::sin(0.5)),
          static_cast<LONG>(3 * std::sin(0.5) + 7 * std::cos(0.5))}},
    };
    for (const Case& c : cases) EXPECT_EQ(RotateDevicePoint(3, 7, c.angle), c.out) << c.angle;
}

}  // namespace
}  // namespace ltest
