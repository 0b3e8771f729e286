/*
 * Checks one-bit bitmap files and captures of a drawing surface down to single bytes. A pattern is
 * packed by hand and written, and the file is then compared by offset and read back through Qt.
 * The captures are taken from a QImage behind the Qt device context, and their rows are expected
 * bottom-up and padded to four bytes. The last test searches CP932 text for a character whose
 * value can also occur as a trail byte.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include <QImage>
#include <QImageReader>

#include "platform/dib.h"
#include "platform/msgbox.h"
#include "platform/qt/qtdc.h"
#include "qt_app.h"

namespace {

std::string ReadAll(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

class Dib : public ::testing::Test {
protected:
    static void SetUpTestSuite() { EnsureQtApp(); }
};

// A 16 x 16 pattern, 1 where the pixel takes palette entry 1.
bool Pattern(int x, int y) { return (x == y) || (x == 3 && y > 8) || (y == 0 && x < 5); }

TEST_F(Dib, WriteBmp1LayoutAndAnIndependentReader) {
    BITMAPINFO1 info;
    info.bmiHeader.biWidth = 16;
    info.bmiHeader.biHeight = 16;
    info.bmiHeader.biBitCount = 1;
    // Sixteen pixels of one bit take 2 bytes, padded to a stride of 4, and 16 rows make 64.
    info.bmiHeader.biSizeImage = DibRowStride(16, 1) * 16;
    info.bmiColors[0] = RGBQUAD{0, 0, 0, 0};
    info.bmiColors[1] = RGBQUAD{255, 255, 255, 0};
    ASSERT_EQ(info.bmiHeader.biSizeImage, 64u);
    // The leftmost pixel is the high bit of its byte. Pixel (10, 10) goes to byte (15 - 10) * 4 +
    // 10 / 8 = 21 with the mask 0x80 >> 2 = 0x20. The last two bytes of each row are padding and
    // stay 0.
    std::vector<BYTE> bits(64, 0);
    for (int y = 0; y < 16; ++y)  // rows bottom-up
        for (int x = 0; x < 16; ++x)
            if (Pattern(x, y))
                bits[static_cast<size_t>(15 - y) * 4 + x / 8] |= static_cast<BYTE>(0x80 >> (x % 8));

    std::string path = ::testing::TempDir() + "dib_16x16_" + std::to_string(::getpid()) + ".bmp";
    ASSERT_TRUE(WriteBmp1(path.c_str(), info, bits.data()));
    std::string file = ReadAll(path);
    // The parts are 14 bytes of file header, 40 of info header, 8 of palette and 64 of pixels. The
    // pixels therefore start at 62, and palette entry 1 at 14 + 40 + 4 = 58.
    ASSERT_EQ(file.size(), 126u);
    EXPECT_EQ(file.substr(0, 2), "BM");
    EXPECT_EQ(file.substr(2, 4), std::string("\x7e\x00\x00\x00", 4));   // 126
    EXPECT_EQ(file.substr(10, 4), std::string("\x3e\x00\x00\x00", 4));  // 62
    EXPECT_EQ(file.substr(14, 4), std::string("\x28\x00\x00\x00", 4));  // 40
    EXPECT_EQ(file.substr(58, 4), std::string("\xff\xff\xff\x00", 4));

    QImageReader reader(QString::fromStdString(path));
    QImage img = reader.read();
    ASSERT_FALSE(img.isNull()) << reader.errorString().toStdString();
    ASSERT_EQ(img.size(), QSize(16, 16));
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
            EXPECT_EQ(img.pixel(x, y), Pattern(x, y) ? 0xFFFFFFFFu : 0xFF000000u) << x << "," << y;
    std::remove(path.c_str());
}

TEST_F(Dib, WriteBmp1ReportsAFileThatCannotBeMade) {
    CMessageBoxRecorder recorder;
    CScopedMessageBoxService scope(&recorder);
    BITMAPINFO1 info;
    std::string folder =
        ::testing::TempDir() + "dib_folder_in_the_way_" + std::to_string(::getpid());
    // A folder that already has the name makes opening the file for writing fail, whatever rights
    // the user has.
    std::filesystem::create_directories(folder);
    EXPECT_FALSE(WriteBmp1(folder.c_str(), info, nullptr));
    ASSERT_EQ(recorder.calls.size(), 1u);
    EXPECT_EQ(recorder.calls[0].id, 50016u);
    // The mask takes the icon out of the flags, so the button bits do not matter here.
    EXPECT_EQ(recorder.calls[0].flags & MB_ICONMASK, MB_ICONERROR);
    std::filesystem::remove_all(folder);
}

TEST_F(Dib, CaptureOfABilevelSurface) {
    QImage mono(40, 20, QImage::Format_Mono);
    mono.setColor(0, qRgb(0, 0, 0));
    mono.setColor(1, qRgb(255, 255, 255));
    mono.fill(1);
    CQtDC dc(&mono, DT_RASPRINTER);
    ASSERT_EQ(dc.GetDeviceCaps(BITSPIXEL), 1);
    dc.SelectPen(CPen(PS_SOLID, 0, RGB(0, 0, 0)));
    dc.MoveTo(5, 3);
    dc.LineTo(30, 3);  // x 5..29 on row 3

    // The right and bottom edges are exclusive: x 4 to 13 and y 2 to 5. Ten pixels need 2 bytes,
    // padded to 4, so four rows give 16 bytes.
    auto dib = CaptureScreenDIB(dc, RECT{4, 2, 14, 6});  // 10 x 4
    ASSERT_TRUE(dib.has_value());
    BITMAPINFOHEADER h = dib->Header();
    EXPECT_EQ(h.biWidth, 10);
    EXPECT_EQ(h.biHeight, 4);
    EXPECT_EQ(h.biBitCount, 1);
    EXPECT_EQ(h.biSizeImage, 16u);
    ASSERT_EQ(dib->ColorCount(), 2);
    EXPECT_EQ(dib->Color(1).rgbRed, 255);
    EXPECT_EQ(dib->bytes.size(), 40u + 8u + 16u);
    // Row 3 of the surface is row 1 of the capture, the third row from the bottom.
    const BYTE* bits = dib->Bits();
    EXPECT_EQ(bits[2 * 4], 0x80);  // only x 0 (surface x 4) is white
    EXPECT_EQ(bits[2 * 4 + 1], 0x00);
    EXPECT_EQ(bits[0], 0xFF);  // bottom row all white
    // Pixels 8 and 9 fill the two high bits, and the six unused bits stay 0.
    EXPECT_EQ(bits[1], 0xC0);

    // The rectangle starts inside the 40 x 20 surface but ends at (50, 30). Such a request gives
    // no capture at all, not a clipped one.
    EXPECT_FALSE(CaptureScreenDIB(dc, RECT{30, 10, 50, 30}).has_value()) << "outside the surface";
}

TEST_F(Dib, CaptureOfAColourSurfaceKeepsItsDepth) {
    QImage img(3, 2, QImage::Format_RGB32);
    img.fill(qRgb(10, 20, 30));
    img.setPixel(0, 0, qRgb(200, 100, 50));
    CQtDC dc(&img);
    auto dib = CaptureScreenDIB(dc, RECT{0, 0, 3, 2});
    ASSERT_TRUE(dib.has_value());
    BITMAPINFOHEADER h = dib->Header();
    EXPECT_EQ(h.biBitCount, 32);
    // Three pixels of 4 bytes make a row of 12 with no padding, times two rows.
    EXPECT_EQ(h.biSizeImage, 24u);
    const BYTE* top = dib->Bits() + 12;  // the top row is stored last
    // The bytes of a pixel are stored blue, green, red.
    EXPECT_EQ(top[0], 50);
    EXPECT_EQ(top[1], 100);
    EXPECT_EQ(top[2], 200);
}

TEST(ReverseFindChar, WalksWholeCharacters) {
    const char* s = "a\\b\\c";
    EXPECT_EQ(ReverseFindChar(s, '\\'), s + 3);
    const char* only = "\\abc";
    EXPECT_EQ(ReverseFindChar(only, '\\'), nullptr);  // position 0 is never reported
    // Searching for 0 finds the terminator, as strrchr does.
    EXPECT_EQ(ReverseFindChar(only, 0), only + 4);
    // "表" is 0x95 0x5C: its trail byte is a backslash but no match.
    const char* dbcs = "x\x95\x5cy";
    EXPECT_EQ(ReverseFindChar(dbcs, '\\'), nullptr);
    const char* mixed = "a\\\x95\x5c";
    // The byte at index 3 is a trail byte with the value of a backslash, so the real one at index
    // 1 is the answer.
    EXPECT_EQ(ReverseFindChar(mixed, '\\'), mixed + 1);
    EXPECT_EQ(ReverseFindChar(nullptr, 'a'), nullptr);
}

}  // namespace
