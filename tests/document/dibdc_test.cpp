// The memory device context on a one-bit bitmap that the document renders into.
#include "document/dibdc.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

class DibDC : public ::testing::Test {
protected:
    // A white-on-0, black-on-1 bitmap of w x h, or the inverted palette.
    void Make(int w, int h, bool inverted = false) {
        info = BITMAPINFO1{};
        info.bmiHeader.biWidth = w;
        info.bmiHeader.biHeight = h;
        info.bmiHeader.biBitCount = 1;
        info.bmiHeader.biSizeImage = DibRowStride(w, 1) * static_cast<DWORD>(h);
        const RGBQUAD white{255, 255, 255, 0}, black{0, 0, 0, 0};
        info.bmiColors[0] = inverted ? black : white;
        info.bmiColors[1] = inverted ? white : black;
        bits.assign(info.bmiHeader.biSizeImage, 0);
        dc = std::make_unique<CDibSectionDC>(info, bits.data());
    }
    // The bitmap as rows of '.' and '#' (set bits), top row first.
    std::string Picture() const {
        std::string s;
        for (int y = 0; y < info.bmiHeader.biHeight; ++y) {
            for (int x = 0; x < info.bmiHeader.biWidth; ++x)
                s += dc->GetPixelIndex(x, y) ? '#' : '.';
            s += '\n';
        }
        return s;
    }

    BITMAPINFO1 info;
    std::vector<BYTE> bits;
    std::unique_ptr<CDibSectionDC> dc;
};

TEST_F(DibDC, LinesLeaveOutTheirEndAndLandBottomUp) {
    Make(6, 4);
    dc->MoveTo(0, 0);
    dc->LineTo(4, 0);
    dc->MoveTo(5, 3);
    dc->LineTo(2, 0);
    EXPECT_EQ(Picture(),
              "####..\n"
              "...#..\n"
              "....#.\n"
              ".....#\n");
    // Row 0 of the picture is the last row of the bits.
    EXPECT_EQ(bits[3 * 4], 0xF0);
    EXPECT_EQ(bits[0], 0x04);
}

TEST_F(DibDC, ColoursTakeTheNearerPaletteEntry) {
    struct Case {
        COLORREF color;
        bool inverted;
        int index;
    } cases[] = {
        {RGB(0, 0, 0), false, 1},       {RGB(255, 255, 255), false, 0},
        {RGB(128, 128, 128), false, 0}, {RGB(127, 127, 127), false, 1},
        {RGB(255, 0, 0), false, 1},     {RGB(0, 0, 0), true, 0},
        {RGB(255, 255, 255), true, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "inverted " << c.inverted << " "
                                        << "index " << c.index);
        Make(3, 1, c.inverted);
        dc->SelectPen(CPen(PS_SOLID, 1, c.color));
        dc->MoveTo(0, 0);
        dc->LineTo(2, 0);
        dc->FillSolidRect(RECT{2, 0, 3, 1}, c.color);
        EXPECT_EQ(dc->GetPixelIndex(0, 0), c.index) << std::hex << c.color;
        EXPECT_EQ(dc->GetPixelIndex(2, 0), c.index) << std::hex << c.color;
    }
}

TEST_F(DibDC, RasterOperationsWorkOnTheBit) {
    Make(8, 3);
    dc->FillSolidRect(RECT{0, 0, 4, 3}, RGB(0, 0, 0));
    const std::string before = Picture();
    ASSERT_EQ(before,
              "####....\n"
              "####....\n"
              "####....\n");
    // Drawn twice in XOR, a figure leaves nothing behind, also a wide one.
    for (int rop : {R2_XORPEN, R2_NOTXORPEN}) {
        dc->SetROP2(rop);
        for (int width : {1, 3}) {
            dc->SelectPen(
                CPen(PS_SOLID, width, rop == R2_XORPEN ? RGB(0, 0, 0) : RGB(255, 255, 255)));
            const POINT pts[3] = {{1, 1}, {6, 1}, {6, 2}};
            dc->Polyline(pts, 3);
            EXPECT_NE(Picture(), before) << rop << " " << width;
            dc->Polyline(pts, 3);
            EXPECT_EQ(Picture(), before) << rop << " " << width;
        }
    }
    dc->SetROP2(R2_NOT);
    dc->SelectPen(CPen(PS_SOLID, 1, 0));
    dc->MoveTo(0, 2);
    dc->LineTo(8, 2);
    EXPECT_EQ(Picture(),
              "####....\n"
              "####....\n"
              "....####\n");
    // A fill takes the brush whatever the raster operation.
    dc->FillSolidRect(RECT{0, 0, 8, 1}, RGB(0, 0, 0));
    EXPECT_EQ(Picture().substr(0, 8), "########");
}

TEST_F(DibDC, ClipAndMappingApply) {
    Make(8, 4);
    dc->IntersectClipRect(2, 1, 6, 3);
    dc->FillSolidRect(RECT{0, 0, 8, 4}, RGB(0, 0, 0));
    EXPECT_EQ(Picture(),
              "........\n"
              "..####..\n"
              "..####..\n"
              "........\n");
    dc->SelectClipRgn(nullptr);
    dc->SetViewportOrg(-4, 0);  // a view scrolled by four pixels
    dc->MoveTo(10, 0);
    dc->LineTo(12, 0);
    EXPECT_EQ(Picture(),
              "......##\n"
              "..####..\n"
              "..####..\n"
              "........\n");
}

TEST_F(DibDC, PolygonsAndRectanglesFillInsideTheirOutline) {
    Make(7, 5);
    dc->SelectPen(CPen(PS_NULL, 0, 0));
    dc->SelectBrush(CBrush(RGB(0, 0, 0)));
    dc->Rectangle(1, 1, 4, 4);
    const POINT tri[3] = {{4, 0}, {7, 0}, {7, 3}};
    dc->Polygon(tri, 3);
    EXPECT_EQ(Picture(),
              "....###\n"
              ".###.##\n"
              ".###..#\n"
              ".###...\n"
              ".......\n");
    // Outline with the pen only: right and bottom edges one pixel inside the box.
    Make(5, 4);
    dc->SelectBrush(CBrush::Null());
    dc->Rectangle(0, 0, 5, 4);
    EXPECT_EQ(Picture(),
              "#####\n"
              "#...#\n"
              "#...#\n"
              "#####\n");
}

// A circle through three nearly aligned points has a box far larger than the bitmap: its
// arc is drawn where it crosses the bitmap, in bounded time, and a fill of a box as large
// walks only the bitmap's rows.
TEST_F(DibDC, AHugeArcAndAHugeFillDrawOnlyWhatCrossesTheBitmap) {
    Make(7, 5);
    constexpr LONG r = 1 << 29;
    // The circle's right-most point is (3, 2); the arc starts and ends there.
    const RECT box{3 - 2 * r, 2 - r, 3, 2 + r};
    dc->Arc(box, POINT{3, 2}, POINT{3, 2});
    EXPECT_EQ(Picture(),
              "...#...\n"
              "...#...\n"
              "...#...\n"
              "...#...\n"
              "...#...\n");
    Make(7, 5);
    dc->SelectPen(CPen(PS_NULL, 0, 0));
    dc->SelectBrush(CBrush(RGB(0, 0, 0)));
    dc->Rectangle(-(1 << 30), -(1 << 30), 1 << 30, 1 << 30);
    EXPECT_EQ(Picture(), "#######\n#######\n#######\n#######\n#######\n");
}

}  // namespace
