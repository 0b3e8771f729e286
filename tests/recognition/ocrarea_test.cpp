// The area around a selection and its work image.
#include <gtest/gtest.h>
#include <tiffio.h>

#include <filesystem>
#include <string>
#include <vector>

#include "recognition/ocrarea.h"
#include "recognition/ocrengine.h"

namespace {

// Without the square flag, each side grows by a tenth of its own length: bounds 100 wide and 20
// high get 10 left and right, 2 above and below. The area is then clipped to the 300 by 200 page;
// right and bottom are inclusive, so they stop at 299 and 199.
TEST(OcrArea, MarginsAndClipping) {
    const struct {
        double bounds[4];
        bool square;
        RECT area;
    } cases[] = {
        {{100, 100, 200, 120}, false, {90, 98, 210, 122}},
        {{100, 100, 200, 120}, true, {90, 55, 210, 165}},     // 10 across, 45 up and down
        {{100, 100, 120, 120}, true, {99, 98, 121, 122}},     // 1 across, 2 up and down
        {{0, 5, 50, 25}, false, {0, 3, 55, 27}},              // the left edge gets no margin
        {{250, 150, 299, 199}, false, {245, 145, 299, 199}},  // the last column and row
    };
    for (const auto& c : cases) {
        // The first two cases share their bounds; the half tells them apart: 100200 and 100200.5.
        SCOPED_TRACE(c.bounds[0] * 1000 + c.bounds[2] + (c.square ? 0.5 : 0));
        const RECT a = OcrSelectionArea(c.bounds, 300, 200, c.square);
        EXPECT_EQ(a.left, c.area.left);
        EXPECT_EQ(a.top, c.area.top);
        EXPECT_EQ(a.right, c.area.right);
        EXPECT_EQ(a.bottom, c.area.bottom);
    }
}

TEST(OcrArea, WorkImageHoldsTheWindowAndAFailedWriteIsReported) {
    rastImage sel = rastAllocImage(200, 300);
    ASSERT_NE(sel, nullptr);
    rastGC gc = rastAllocGC();
    const G_EXTENTS box{50, 80, 149, 99};
    ASSERT_TRUE(rastDrawFilledRectangle(sel, gc, &box));
    rastFreeGC(gc);
    // Right and bottom belong to this area, so the image is 159 - 40 + 1 = 120 wide and 109 - 70 +
    // 1 = 40 high.
    const RECT area{40, 70, 159, 109};
    COcrWorkImage work;
    ASSERT_EQ(OcrWriteWorkImage(sel, area, work.Path().c_str()), 1);

    TIFF* tif = TIFFOpen(work.Path().c_str(), "r");
    ASSERT_NE(tif, nullptr);
    uint32_t w = 0, h = 0;
    uint16_t photometric = 0;
    TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &w);
    TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &h);
    TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &photometric);
    EXPECT_EQ(w, 120u);
    EXPECT_EQ(h, 40u);
    const size_t stride = static_cast<size_t>(TIFFScanlineSize(tif));
    std::vector<unsigned char> rows(stride * h);
    for (uint32_t y = 0; y < h; ++y) ASSERT_EQ(TIFFReadScanline(tif, &rows[y * stride], y, 0), 1);
    // A TIFF may store black as 1 or as 0, so the photometric tag decides how a bit is read.
    auto black = [&](uint32_t x, uint32_t y) {
        const bool bit = rows[y * stride + x / 8] & (0x80 >> (x % 8));
        return photometric == PHOTOMETRIC_MINISWHITE ? bit : !bit;
    };
    // Both ends of the box are pinned: its corner (50, 80) lands at (50 - 40, 80 - 70) = (10, 10),
    // (149, 99) at (109, 29), and the diagonal neighbours outside stay white.
    EXPECT_FALSE(black(9, 9));
    EXPECT_TRUE(black(10, 10));
    EXPECT_TRUE(black(109, 29));
    EXPECT_FALSE(black(110, 30));
    TIFFClose(tif);

    EXPECT_EQ(OcrWriteWorkImage(sel, area, "/nonexistent-folder/OCRWORK.TIF"), 0);
    EXPECT_EQ(OcrWriteWorkImage(nullptr, area, work.Path().c_str()), 0);
    rastFreeImage(sel);
}

TEST(OcrArea, PrepareImageDrawsTheAreaAndSetsTheOrigin) {
    rastImage raster = rastAllocImage(100, 200);
    rastImage selection = rastAllocRegisterImage(raster);
    rastSetImageDPI(raster, 400, 400);
    rastGC gc = rastAllocGC();
    const G_POINT a{30, 20}, b{31, 21};  // one pixel in each image
    rastPoint(raster, gc, &a);
    rastPoint(selection, gc, &b);
    rastFreeGC(gc);
    COcrEngine engine;
    // Here right and bottom lie just past the area, unlike in OcrWriteWorkImage: 45 - 25 = 20
    // columns, 40 - 10 = 30 rows.
    ASSERT_EQ(engine.PrepareImage(raster, selection, RECT{25, 10, 45, 40}), 1);
    EXPECT_EQ(engine.GetImageOrigin()[0], -25);
    EXPECT_EQ(engine.GetImageOrigin()[1], -10);
    SIZE size;
    engine.GetImageSize(&size);
    EXPECT_EQ(size, (SIZE{20, 30}));
    const CPackedDib& dib = engine.GetPreviewBitmap();
    const BITMAPINFOHEADER h = dib.Header();
    EXPECT_EQ(h.biBitCount, 1);
    EXPECT_EQ(h.biHeight, 30);
    EXPECT_EQ(h.biSizeImage, 4u * 30u);
    EXPECT_EQ(h.biXPelsPerMeter, 15748);  // 400 dpi
    EXPECT_EQ(dib.Color(0).rgbRed, 0);
    EXPECT_EQ(dib.Color(1).rgbRed, 255);
    auto black = [&](int x, int y) {  // top-down y
        // Rows are stored bottom up and padded to four bytes; a clear bit is colour 0, black.
        const BYTE* row = dib.Bits() + static_cast<size_t>(29 - y) * 4;
        return !(row[x / 8] & (0x80 >> (x % 8)));
    };
    int count = 0;
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 20; ++x) count += black(x, y);
    // The preview merges both images: (30, 20) of the raster moves to (5, 10), (31, 21) of the
    // selection to (6, 11).
    EXPECT_EQ(count, 2);
    EXPECT_TRUE(black(5, 10));
    EXPECT_TRUE(black(6, 11));
    // An empty area changes nothing.
    EXPECT_EQ(engine.PrepareImage(raster, selection, RECT{5, 5, 5, 9}), 0);
    EXPECT_EQ(engine.GetImageOrigin()[0], -25);
    rastFreeImage(selection);
    rastFreeImage(raster);
}

}  // namespace
