// The area around a selection and its work image.
#include <gtest/gtest.h>
#include <tiffio.h>

#include <filesystem>
#include <string>
#include <vector>

#include "recognition/ocrarea.h"
#include "recognition/ocrengine.h"

namespace {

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
    auto black = [&](uint32_t x, uint32_t y) {
        const bool bit = rows[y * stride + x / 8] & (0x80 >> (x % 8));
        return photometric == PHOTOMETRIC_MINISWHITE ? bit : !bit;
    };
    EXPECT_FALSE(black(9, 9));
    EXPECT_TRUE(black(10, 10));
    EXPECT_TRUE(black(109, 29));
    EXPECT_FALSE(black(110, 30));
    TIFFClose(tif);

    EXPECT_EQ(OcrWriteWorkImage(sel, area, "/nonexistent-folder/OCRWORK.TIF"), 0);
    EXPECT_EQ(OcrWriteWorkImage(nullptr, area, work.Path().c_str()), 0);
    rastFreeImage(sel);
}

}  // namespace
