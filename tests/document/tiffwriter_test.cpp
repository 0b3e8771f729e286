/*
 * Checks the TIFF writer from three sides: against bytes and codes worked out by hand, against the
 * computed page layout, and by reading the files back through libtiff. Test pictures are built in
 * a TestDib, whose accessors hide the bottom-up rows and the palette order, so one picture can be
 * written under either palette. Written pages return as ReadPage records and are compared pixel by
 * pixel, while libtiff's messages are collected and must stay empty. Message boxes go to a
 * recorder in the fixture, which lets the tests check both silence on success and the message on
 * failure.
 */
#include "document/tiffwriter.h"

#include <gtest/gtest.h>
#include <tiffio.h>

#include <cstdarg>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "platform/msgbox.h"

namespace {

namespace fs = std::filesystem;

// A bottom-up 1-bit DIB addressed top-down, as the page shows it.
struct TestDib {
    BITMAPINFO1 info;
    std::vector<BYTE> bits;
    // Bytes from one row to the next, padded to a multiple of four: 100 pixels need 13 bytes and
    // take 16.
    std::size_t stride = 0;

    TestDib(int w, int h, bool whiteAtZero = true) {
        info.bmiHeader.biWidth = w;
        info.bmiHeader.biHeight = h;
        info.bmiHeader.biBitCount = 1;
        stride = DibRowStride(w, 1);
        info.bmiHeader.biSizeImage = static_cast<DWORD>(stride * h);
        const RGBQUAD white{255, 255, 255, 0}, black{0, 0, 0, 0};
        info.bmiColors[0] = whiteAtZero ? white : black;
        info.bmiColors[1] = whiteAtZero ? black : white;
        // All white, and the padding bits filled with noise that must never show.
        bits.assign(stride * h, whiteAtZero ? 0x00 : 0xFF);
        // Noise in two parts. For a width of 100 this loop fills the whole spare bytes, bits 104
        // to 127, and the next one the left-over bits 100 to 103 of the last byte in use.
        for (int y = 0; y < h; ++y)
            for (std::size_t b = (w + 7) / 8 * 8; b < stride * 8; ++b)
                Raw(b, y, (b * 7 + y) % 3 == 0);
        for (int y = 0; y < h; ++y)
            for (int x = w; x < static_cast<int>((w + 7) / 8 * 8); ++x) Raw(x, y, (x + y) % 2 == 0);
    }
    int W() const { return info.bmiHeader.biWidth; }
    int H() const { return info.bmiHeader.biHeight; }
    bool WhiteAtZero() const { return info.bmiColors[0].rgbRed > 128; }
    // The last row of the page comes first in memory, so the top row of a 5-row picture starts at
    // 4 * stride.
    BYTE* Row(int yTop) { return bits.data() + stride * static_cast<std::size_t>(H() - 1 - yTop); }
    // Sets the bit itself, whatever colour it stands for. The leftmost pixel is the highest bit: x
    // = 10 is mask 0x20 of byte 1.
    void Raw(std::size_t x, int yTop, bool on) {
        BYTE& b = Row(yTop)[x / 8];
        const BYTE m = static_cast<BYTE>(0x80 >> (x % 8));
        b = on ? (b | m) : (b & ~m);
    }
    // The comparison picks the bit for the palette: black is bit 1 when colour 0 is white, and bit
    // 0 when colour 0 is black.
    void SetBlack(int x, int yTop, bool black) { Raw(x, yTop, black == WhiteAtZero()); }
    bool IsBlack(int x, int yTop) const {
        const BYTE* r = bits.data() + stride * static_cast<std::size_t>(H() - 1 - yTop);
        const bool bit = r[x / 8] & (0x80 >> (x % 8));
        return bit == WhiteAtZero();
    }
};

void FillRandom(TestDib& d, unsigned seed, int blackPercent) {
    // A fixed seed gives the same numbers on each run, so a failing picture can be made again.
    std::mt19937 rng(seed);
    for (int y = 0; y < d.H(); ++y)
        for (int x = 0; x < d.W(); ++x)
            d.SetBlack(x, y, static_cast<int>(rng() % 100) < blackPercent);
}

// Frame, thick and thin lines, a filled block and a row pattern of growing runs, so that
// every run length from 0 to past 2560 of both colours is coded somewhere.
void FillDrawing(TestDib& d) {
    const int w = d.W(), h = d.H();
    for (int x = 0; x < w; ++x) {
        d.SetBlack(x, 0, true);
        d.SetBlack(x, h - 1, true);
    }
    for (int y = 0; y < h; ++y) {
        d.SetBlack(0, y, true);
        d.SetBlack(w - 1, y, true);
        // Spreads the diagonal over the full width whatever the proportions, three pixels thick
        // and cut at the right edge.
        const int diag = y * w / h;
        for (int t = 0; t < 3 && diag + t < w; ++t) d.SetBlack(diag + t, y, true);
    }
    for (int y = h / 4; y < h / 3; ++y)
        for (int x = w / 5; x < w / 2; ++x) d.SetBlack(x, y, true);
    int run = 1, y = 2, x = 1;
    bool black = false;
    // Spans of alternating colour, each one longer than the last, fill every third row inside the
    // frame, also painting white over earlier strokes. At the end of a row the length jumps, for
    // example from 400 to 2800 % 2700 = 100, to spread the lengths. A length of 0 paints nothing,
    // but the increment after it keeps the loop moving.
    while (y < h - 1) {
        for (int i = 0; i < run && x < w - 1; ++i, ++x) d.SetBlack(x, y, black);
        black = !black;
        ++run;
        if (x >= w - 1) {
            x = 1;
            y += 3;
            run = (run * 7) % 2700;
        }
    }
}

// libtiff only warns about a damaged strip; every message it prints fails the test.
std::vector<std::string>& TiffMessages() {
    // libtiff calls its handler without any pointer to the caller's data, so the messages have to
    // live in static storage.
    static std::vector<std::string> messages;
    return messages;
}
void CollectTiffMessage(const char* module, const char* fmt, va_list ap) {
    char buf[512];
    // Longer messages are cut to the buffer, which is enough for a test report.
    std::vsnprintf(buf, sizeof buf, fmt, ap);
    TiffMessages().push_back(std::string(module ? module : "") + ": " + buf);
}

struct ReadPage {
    uint32_t width = 0, height = 0, rowsPerStrip = 0;
    // 99 is neither of the two values the tests expect, so a photometric tag that is missing from
    // the file shows up.
    uint16_t photometric = 99, compression = 0;
    float xres = 0, yres = 0;
    std::vector<std::vector<bool>> black;  // [y][x]
};

// Reads every directory of a TIFF file through libtiff, pixels as white or black.
std::vector<ReadPage> ReadWithLibtiff(const std::string& path) {
    // The messages belong to the latest read alone; tests look at them right after it.
    TiffMessages().clear();
    TIFFSetErrorHandler(CollectTiffMessage);
    TIFFSetWarningHandler(CollectTiffMessage);
    std::vector<ReadPage> pages;
    TIFF* tif = TIFFOpen(path.c_str(), "r");
    if (!tif) return pages;
    do {
        ReadPage p;
        TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &p.width);
        TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &p.height);
        TIFFGetField(tif, TIFFTAG_ROWSPERSTRIP, &p.rowsPerStrip);
        TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &p.photometric);
        TIFFGetField(tif, TIFFTAG_COMPRESSION, &p.compression);
        TIFFGetField(tif, TIFFTAG_XRESOLUTION, &p.xres);
        TIFFGetField(tif, TIFFTAG_YRESOLUTION, &p.yres);
        std::vector<uint8_t> line(TIFFScanlineSize(tif));
        // Rows are read in order from the top, because libtiff cannot jump back and forth inside a
        // compressed strip.
        for (uint32_t y = 0; y < p.height; ++y) {
            std::vector<bool> row(p.width);
            // A row that fails is noted as a message and reading goes on, so the test fails
            // through the message list.
            if (TIFFReadScanline(tif, line.data(), y) < 0)
                TiffMessages().push_back("scanline failed");
            for (uint32_t x = 0; x < p.width; ++x) {
                const bool bit = line[x / 8] & (0x80 >> (x % 8));
                // With MINISWHITE a set bit is black, otherwise a clear bit is; from here on the
                // page no longer depends on the palette.
                row[x] = p.photometric == PHOTOMETRIC_MINISWHITE ? bit : !bit;
            }
            p.black.push_back(std::move(row));
        }
        // TIFFReadDirectory returns 0 after the last page, which ends the loop.
        pages.push_back(std::move(p));
    } while (TIFFReadDirectory(tif));
    TIFFClose(tif);
    TIFFSetErrorHandler(nullptr);
    TIFFSetWarningHandler(nullptr);
    return pages;
}

void ExpectSamePixels(const TestDib& d, const ReadPage& p) {
    // The sizes must agree before the loop, since it indexes the read page with the DIB's
    // coordinates.
    ASSERT_EQ(p.width, static_cast<uint32_t>(d.W()));
    ASSERT_EQ(p.height, static_cast<uint32_t>(d.H()));
    // Counts the wrong pixels but reports just the first three, so a badly broken page does not
    // flood the log.
    int wrong = 0;
    for (int y = 0; y < d.H(); ++y)
        for (int x = 0; x < d.W(); ++x)
            if (p.black[y][x] != d.IsBlack(x, y) && ++wrong <= 3)
                ADD_FAILURE() << "pixel " << x << "," << y;
    EXPECT_EQ(wrong, 0);
}

std::vector<BYTE> ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<BYTE>(std::istreambuf_iterator<char>(in), {});
}

class TiffWriterTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id and the test name keep tests that run at the same time out of each
        // other's files.
        dir = fs::path(::testing::TempDir()) /
              ("vq_tiffwriter_" + std::to_string(::getpid()) + "_" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }
    std::string Path(const char* name) const { return (dir / name).string(); }

    fs::path dir;
    CMessageBoxRecorder recorder;
    // Declared after the recorder it points to, so it is released first.
    CScopedMessageBoxService scoped{&recorder};
};

// Bits given as '0'/'1' strings, packed from the most significant bit.
struct BitString {
    std::vector<BYTE> bytes;
    std::size_t n = 0;
    BitString& operator<<(const char* s) {
        for (; *s; ++s) {
            // Each new byte starts as zero, so the unused low bits of the last one are zero.
            if (n % 8 == 0) bytes.push_back(0);
            if (*s == '1') bytes.back() |= static_cast<BYTE>(0x80 >> (n % 8));
            ++n;
        }
        return *this;
    }
};

}  // namespace

// The whole file of an all-white 100 x 5 page, built here byte by byte: the two strips
// of 3 and 2 rows, the entries in their order, and the two ways a strip's code can end
// (78 + 12 bits get 6 zero bits; 52 + 12 close exactly on a byte and get a whole zero byte).
TEST_F(TiffWriterTest, SmallPageMatchesTheLayoutByteForByte) {
    TestDib d(100, 5);
    // The fractions of the resolutions are dropped, not rounded: 200.9 is stored as 200.
    ASSERT_TRUE(WriteTiffFile(Path("p.tif").c_str(), d.info, d.bits.data(), 200.9, 300.2, 4, 0));

    // 26 bits, the same for each row. The code 000000000001 below closes a strip, not a row.
    const char* row =
        "001"
        "11011"
        "00010101"
        "0000110111";  // H, white 64 + 36, black 0
    const char* eol = "000000000001";
    BitString s1, s2;
    s1 << row << row << row << eol << "000000";
    s2 << row << row << eol << "00000000";
    ASSERT_EQ(s1.bytes.size(), 12u);
    ASSERT_EQ(s2.bytes.size(), 9u);

    le::Writer w;
    w.U8('I');
    w.U8('I');
    w.U16(42);
    w.U32(8);
    w.U16(13);
    // A value of type 3 takes the first two bytes of the four-byte field and zeros fill the rest.
    // Where the data does not fit into four bytes, the field holds its file offset.
    auto entry = [&](uint16_t tag, uint16_t type, uint32_t count, uint32_t value) {
        w.U16(tag);
        w.U16(type);
        w.U32(count);
        if (type == 3) {
            w.U16(static_cast<uint16_t>(value));
            w.U16(0);
        } else {
            w.U32(value);
        }
    };
    entry(254, 4, 1, 0);
    entry(256, 4, 1, 100);
    entry(257, 4, 1, 5);
    entry(258, 3, 1, 1);
    entry(259, 3, 1, 4);
    entry(262, 3, 1, 0);
    // The offsets follow from the sizes. The header takes 8 bytes and the directory 2 + 13 * 12 +
    // 4 = 162, so the resolutions start at 170 and 178, the strip offsets at 186, the strip byte
    // counts at 194 and the strips at 202 and 214.
    entry(273, 4, 2, 186);
    entry(277, 3, 1, 1);
    entry(278, 4, 1, 3);
    entry(279, 4, 2, 194);
    entry(282, 5, 1, 170);
    entry(283, 5, 1, 178);
    entry(296, 3, 1, 2);
    // No further directory: this is the last page.
    w.U32(0);
    w.U32(200);
    w.U32(1);
    w.U32(300);
    w.U32(1);
    w.U32(202);
    w.U32(214);
    w.U32(12);
    w.U32(9);
    w.Bytes(s1.bytes.data(), s1.bytes.size());
    w.Bytes(s2.bytes.data(), s2.bytes.size());

    const std::vector<BYTE> got = ReadBytes(Path("p.tif"));
    // Must hold before the loop, which uses one size to index both buffers.
    ASSERT_EQ(got.size(), w.bytes().size());
    for (std::size_t i = 0; i < got.size(); ++i) EXPECT_EQ(got[i], w.bytes()[i]) << "byte " << i;
    EXPECT_TRUE(recorder.calls.empty());
}

TEST(TiffPageLayout, StripsAndPhotometric) {
    // The expected numbers come from a limit of 32768 raw bytes a strip. A row of 4000 pixels has
    // 500 bytes, so 65 rows fit; 3000 rows make 46 full strips and one of 10. A small page of two
    // or more rows is still split in two, and a row over the limit gets a strip to itself.
    struct Case {
        int w, h;
        bool whiteAtZero;
        BOOL invert;
        DWORD strips, rowsPerStrip, lastRows;
        WORD photometric;
    } cases[] = {
        {100, 5, true, 0, 2, 3, 2, 0},  // the odd row in the first strip
        {100, 4, false, 0, 2, 2, 2, 1},
        {4000, 3000, true, 1, 47, 65, 10, 1},
        {4000, 3000, false, 1, 47, 65, 10, 0},
        {100, 2, true, 0, 2, 1, 1, 0},
        {100, 1, true, 0, 1, 1, 1, 0},     // never a strip of no rows
        {300000, 1, true, 0, 1, 1, 1, 0},  // a row longer than a raw strip
        {300000, 3, true, 0, 3, 1, 1, 0},
        {262144, 1, true, 0, 1, 1, 1, 0},  // exactly 32768 bytes
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "w " << c.w << " "
                                        << "h " << c.h << " "
                                        << "whiteAtZero " << c.whiteAtZero);
        // The layout is computed from the header and palette, so a 1 x 1 picture with its size
        // overwritten stands in for large pages without their pixels.
        TestDib d(1, 1, c.whiteAtZero);
        d.info.bmiHeader.biWidth = c.w;
        d.info.bmiHeader.biHeight = c.h;
        TIFFPAGEINFO info;
        ASSERT_TRUE(ComputeTiffPageInfo(d.info, 400.7, 400.0, 4, c.invert, &info))
            << c.w << "x" << c.h;
        EXPECT_EQ(info.nStrips, c.strips) << c.w << "x" << c.h;
        EXPECT_EQ(info.nRowsPerStrip, c.rowsPerStrip) << c.w << "x" << c.h;
        EXPECT_EQ(info.nLastStripRows, c.lastRows) << c.w << "x" << c.h;
        EXPECT_EQ(info.nPhotometric, c.photometric) << c.w << "x" << c.h;
        // Four bytes of offset and four of byte count for each strip, plus 16 for the two
        // resolutions. With two strips that is 32, the distance from 170 to 202 in the small page
        // above.
        EXPECT_EQ(info.nIfdToData, c.strips * 8 + 16);
        EXPECT_EQ(info.nXResolution, 400);
    }
    // A light colour means every component above 128.
    TestDib grey(8, 8);
    // Green is exactly 128, which does not count as light, although red and blue do. Colour 0 is
    // therefore taken as dark and the photometric value is 1.
    grey.info.bmiColors[0] = RGBQUAD{200, 128, 200, 0};
    TIFFPAGEINFO info;
    ASSERT_TRUE(ComputeTiffPageInfo(grey.info, 200, 200, 4, 0, &info));
    EXPECT_EQ(info.nPhotometric, 1);
}

TEST(G4StripEncoder, LongWhiteRowsUseTheMakeUpCodes) {
    struct Case {
        int width;
        const char* white;
    } cases[] = {
        {100,
         "11011"
         "00010101"},  // 64 + 36
        {2600,
         "000000011111"
         "00101001"},  // 2560 + 40
        {2560,
         "000000011111"
         "00110101"},  // 2560 + 0
        {5200,
         "000000011111"
         "000000011111"
         "11011"
         "101010"},  // 2560 + 2560 + 64 + 16
        {1800,
         "00000001000"
         "10011"},  // 1792 + 8
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "width " << c.width);
        TestDib d(c.width, 1);
        CG4StripEncoder enc;
        // The pointer passed is one stride past the top row, which is the end of the DIB's bits.
        // Lower rows of the page lie at lower addresses, so the encoder works back from there.
        const std::size_t n = enc.EncodeStrip(d.Row(0) + d.stride, c.width, 1, d.stride);
        BitString expect;
        expect << "001" << c.white << "0000110111"
               << "000000000001";
        // Adds 1 to 8 zero bits, never none. Width 100 gives 3 + 13 + 10 + 12 = 38 bits and gets 2
        // more; code that ends on a byte boundary gets a whole zero byte.
        expect << std::string(8 - expect.n % 8, '0').c_str();
        ASSERT_EQ(n, expect.bytes.size()) << c.width;
        EXPECT_EQ(std::vector<BYTE>(enc.Data(), enc.Data() + n), expect.bytes) << c.width;
    }
    // A row that starts black codes a white run of 0 first.
    TestDib d(8, 1);
    d.SetBlack(0, 0, true);
    CG4StripEncoder enc;
    const std::size_t n = enc.EncodeStrip(d.Row(0) + d.stride, 8, 1, d.stride);
    BitString expect;
    // Two horizontal codes: white 0 and black 1, then white 7 and black 0, which make up the 8
    // pixels.
    expect << "001"
           << "00110101"
           << "010"
           << "001"
           << "1111"
           << "0000110111"
           << "000000000001";
    expect << std::string(8 - expect.n % 8, '0').c_str();
    EXPECT_EQ(std::vector<BYTE>(enc.Data(), enc.Data() + n), expect.bytes);
}

// libtiff as the independent reader: the same pixels come back for every kind of page,
// both palettes and both compressions, with nothing for libtiff to complain about.
TEST_F(TiffWriterTest, LibtiffReadsTheSamePixels) {
    // The sizes reach different paths: 5300 is wide enough for runs past 2560, one row gives a
    // single strip, and 2000 x 300 has rows of 250 bytes, so 131 fit in a strip and the page needs
    // three.
    struct Image {
        const char* name;
        int w, h;
        int kind;  // 0 random sparse, 1 random dense, 2 drawing
    } images[] = {
        {"random", 301, 37, 0}, {"dense", 97, 45, 1},          {"drawing", 700, 400, 2},
        {"wide", 5300, 30, 2},  {"one row", 3001, 1, 0},       {"two rows", 129, 2, 1},
        {"tall", 17, 2100, 0},  {"many strips", 2000, 300, 2},
    };
    for (const Image& im : images) {
        SCOPED_TRACE(im.kind);
        for (bool whiteAtZero : {true, false}) {
            for (int compression : {4, 1}) {
                SCOPED_TRACE(std::string(im.name) + (whiteAtZero ? " white0" : " black0") +
                             (compression == 4 ? " g4" : " raw"));
                TestDib d(im.w, im.h, whiteAtZero);
                // The seed depends on the size alone, so both palettes and both compressions get
                // the same picture.
                if (im.kind == 2)
                    FillDrawing(d);
                else
                    FillRandom(d, im.w * 31 + im.h, im.kind == 0 ? 8 : 55);
                const std::string path = Path("r.tif");
                // The two resolutions differ, so swapped tags would be noticed. The path is the
                // same each time and the earlier file is overwritten.
                ASSERT_TRUE(
                    WriteTiffFile(path.c_str(), d.info, d.bits.data(), 400, 300, compression, 0));
                const std::vector<ReadPage> pages = ReadWithLibtiff(path);
                ASSERT_EQ(pages.size(), 1u);
                // front() is reached only when the check fails, that is when the list has an
                // entry.
                EXPECT_TRUE(TiffMessages().empty()) << TiffMessages().front();
                EXPECT_EQ(pages[0].compression, compression);
                EXPECT_EQ(pages[0].xres, 400.0f);
                EXPECT_EQ(pages[0].yres, 300.0f);
                EXPECT_GE(pages[0].rowsPerStrip, 1u);
                ExpectSamePixels(d, pages[0]);
            }
        }
    }
    EXPECT_TRUE(recorder.calls.empty());
}

// Pages written into a stream at chosen offsets chain into one multi-page file.
TEST_F(TiffWriterTest, PagesChainInAStream) {
    TestDib a(300, 40), b(77, 1, false);
    FillDrawing(a);
    FillRandom(b, 5, 30);
    const std::string path = Path("chain.tif");
    CFile f;
    ASSERT_TRUE(f.Open(path.c_str(), CFile::modeCreate | CFile::modeReadWrite));
    // Header whose IFD link is patched below, then some bytes of the caller's own.
    le::Writer head;
    head.U8('I');
    head.U8('I');
    head.U16(42);
    head.U32(0);
    // With these the first page starts at offset 21, not right behind the 8-byte header, so
    // offsets counted from the start of the page instead of the file would be caught.
    head.Zeros(13);
    ASSERT_TRUE(f.Write(head.bytes().data(), static_cast<UINT>(head.bytes().size())));

    DWORD first = static_cast<DWORD>(f.GetPosition());
    // Goes in as the place where the page starts and comes back as the place of the page's link to
    // the next directory.
    DWORD link1 = first;
    ASSERT_TRUE(WriteTiffPage(f, link1, a.info, a.bits.data(), 200, 200, 4, 0));
    // The link follows the entry count and 13 entries of 12 bytes: 2 + 156 = 158. For the first
    // page that is offset 179.
    EXPECT_EQ(link1, first + 158);
    // The file must be left at its end, because the next page is appended there.
    EXPECT_EQ(f.GetPosition(), f.GetLength());

    // TIFF wants word-aligned IFDs.
    if (f.GetLength() % 2) {
        ASSERT_TRUE(f.WriteU8(0));
    }
    DWORD second = static_cast<DWORD>(f.GetPosition());
    DWORD link2 = second;
    ASSERT_TRUE(WriteTiffPage(f, link2, b.info, b.bits.data(), 200, 200, 4, 1));
    EXPECT_EQ(link2, second + 158);
    EXPECT_EQ(f.GetPosition(), f.GetLength());

    // The header's link, at byte 4, gets the first page and the first page's link the second. The
    // second page's link is left alone and ends the chain.
    ASSERT_GE(f.Seek(4, CFile::begin), 0);
    ASSERT_TRUE(f.WriteU32(first));
    ASSERT_GE(f.Seek(link1, CFile::begin), 0);
    ASSERT_TRUE(f.WriteU32(second));
    f.Close();

    const std::vector<ReadPage> pages = ReadWithLibtiff(path);
    ASSERT_EQ(pages.size(), 2u);
    EXPECT_TRUE(TiffMessages().empty()) << TiffMessages().front();
    ExpectSamePixels(a, pages[0]);
    // The invert flag swaps the photometric value, so the page reads inverted.
    EXPECT_EQ(pages[1].photometric, 0);
    TestDib inverted = b;
    // One row is enough, since this picture is 1 pixel high.
    for (int x = 0; x < b.W(); ++x) inverted.SetBlack(x, 0, !b.IsBlack(x, 0));
    ExpectSamePixels(inverted, pages[1]);
}

TEST_F(TiffWriterTest, FailuresShowTheirMessage) {
    TestDib d(16, 4);
    // Just 1-bit pictures are accepted. The refusal has to come before the file is created, so no
    // file may be left at the path.
    d.info.bmiHeader.biBitCount = 8;
    const std::string path = Path("x.tif");
    EXPECT_FALSE(WriteTiffFile(path.c_str(), d.info, d.bits.data(), 200, 200, 4, 0));
    ASSERT_EQ(recorder.calls.size(), 1u);
    EXPECT_EQ(recorder.calls[0].id, 50029u);
    EXPECT_EQ(recorder.calls[0].flags & MB_ICONMASK, MB_ICONERROR);
    EXPECT_FALSE(fs::exists(path));

    CFile f;
    ASSERT_TRUE(f.Open(path.c_str(), CFile::modeCreate | CFile::modeWrite));
    DWORD offset = 0;
    // The same refusal on a file that is already open: it shows the message and writes no bytes.
    EXPECT_FALSE(WriteTiffPage(f, offset, d.info, d.bits.data(), 200, 200, 4, 0));
    EXPECT_EQ(recorder.calls.back().id, 50029u);
    EXPECT_EQ(f.GetLength(), 0);
    f.Close();

    TestDib ok(16, 4);
    // Drops the two messages from above, so the count below belongs to this call.
    recorder.calls.clear();
    EXPECT_FALSE(
        WriteTiffFile(Path("missing/x.tif").c_str(), ok.info, ok.bits.data(), 200, 200, 4, 0));
    ASSERT_EQ(recorder.calls.size(), 1u);
    EXPECT_EQ(recorder.calls[0].id, 50016u);
}
