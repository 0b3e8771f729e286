// The kit's own GTX files: header fields, the run-length body word by word, and the
// row writer's padding.
#include "rastkit/rastfile_fixture.h"
#include "rastkit/rastfile_rcb.h"

namespace rkt {
namespace {

using rastkit::rio::be16;
using rastkit::rio::be32;

// Checks GTX files down to single header bytes and 32-bit body words. Some tests export a small
// picture and compare the bytes with values worked out by hand; others damage or rebuild an
// exported file and import it again. A third path bypasses the picture and hands run lists
// straight to the row writer, so that fewer or more rows than the declared height can reach it.
// Expected body words are built by a small packing helper and compared with the words found from
// byte 128 on.
class GtxTest : public KitTest {};

// Takes the body as big-endian words from byte 128, so it suits only files with the full 128-byte
// header. Trailing bytes that do not fill a word are ignored.
std::vector<std::uint32_t> BodyWords(const Bytes& file) {
    std::vector<std::uint32_t> words;
    for (std::size_t i = 128; i + 4 <= file.size(); i += 4) words.push_back(be32(file.data() + i));
    return words;
}

// Packs one body word: bit 31 ends the image, bits 16 to 30 hold the run's last column, bit 15
// ends the row and the low 15 bits hold the length. Word(9, 10, false) is 0x0009000A, columns 0 to
// 9; Word(99, 0, true, true) is 0x80638000. Arguments above 0x7FFF would spill into the flag bits.
constexpr std::uint32_t Word(std::uint32_t last, std::uint32_t length, bool endOfRow,
                             bool endOfImage = false) {
    return ((endOfImage ? 0x8000u : 0u) | last) << 16 | (endOfRow ? 0x8000u : 0u) | length;
}

TEST_F(GtxTest, RunLengthBodyWordByWord) {
    rastImage img = rastAllocImage(3, 100);
    PutSpanTPicture(img, 0, 0, 9, 1);
    PutSpanTPicture(img, 0, 90, 99, 1);
    PutSpanTPicture(img, 1, 5, 5, 1);
    const Bytes file = Export(img, RAST_FMT_GTX_RNL);
    rastFreeImage(img);
    // In row 0 the second run reaches column 99, so its own word carries the end-of-row flag. Row
    // 1 stops at column 5 and needs a closing word of length 0 at column 99. The blank row 2 is
    // such a word alone, which also ends the image.
    const std::vector<std::uint32_t> want = {Word(9, 10, false), Word(99, 10, true),
                                             Word(5, 1, false), Word(99, 0, true),
                                             Word(99, 0, true, true)};
    EXPECT_EQ(BodyWords(file), want);
}

TEST_F(GtxTest, HeaderFields) {
    rastImage img = rastAllocImage(7, 50);
    struct Case {
        int format;
        std::uint8_t version, optionFlag, reversed;
    } cases[] = {
        {RAST_FMT_GTX_RNL, 0, 0, 0}, {RAST_FMT_GTX_G3, 1, 1, 1}, {RAST_FMT_GTX_G4, 2, 0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "format " << c.format << " "
                                        << "version " << c.version << " "
                                        << "optionFlag " << c.optionFlag);
        const Bytes file = Export(img, c.format);
        ASSERT_GE(file.size(), 128u);
        EXPECT_EQ(std::string(file.begin(), file.begin() + 4), "GTX ");
        EXPECT_EQ(file[4], c.version);
        EXPECT_EQ(file[5], 1);
        EXPECT_EQ(file[6], 3);
        EXPECT_EQ(file[7], 2);
        EXPECT_EQ(be32(file.data() + 10), 128u);
        // Resolutions are stored in tenths of a dot per inch, hence 2000 for 200.
        EXPECT_EQ(be32(file.data() + 18), 2000u);  // no resolution: 200 dpi
        EXPECT_EQ(be32(file.data() + 22), 2000u);
        EXPECT_EQ(be32(file.data() + 26), 7u);
        EXPECT_EQ(be32(file.data() + 30), 50u);
        EXPECT_EQ(file[41], 126);
        EXPECT_EQ(file[53], c.optionFlag);
        EXPECT_EQ(file[54], c.reversed);
        // The 38 bytes behind the fixed fields come back as extra header data.
        Imported in;
        Import(file, in);
        ASSERT_NE(in.info, nullptr);
        EXPECT_EQ(in.info->extraLength, 38);
        EXPECT_EQ(in.info->attribute, 126);
    }
    rastFreeImage(img);
}

TEST_F(GtxTest, ReaderChecksOfTheHeader) {
    rastImage img = rastAllocImage(4, 16);
    PutSpanTPicture(img, 2, 3, 7, 1);
    const Bytes good = Export(img, RAST_FMT_GTX_RNL);
    rastFreeImage(img);
    struct Case {
        std::size_t offset;
        std::uint8_t value;
        bool loads;
        int status;
        int warning;
    } cases[] = {
        {5, 2, false, RIO_BAD_HEADER, 0},  // format code A
        {7, 1, false, RIO_BAD_HEADER, 0},  // format code C
        {6, 9, true, RIO_EOP, 0},          // format code B: only read for Group 3/4 bodies
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "value " << c.value << " "
                                        << "loads " << c.loads << " "
                                        << "status " << c.status);
        Bytes b = good;
        b[c.offset] = c.value;
        Imported in;
        Import(b, in);
        EXPECT_EQ(in.image != nullptr, c.loads) << c.offset;
        EXPECT_EQ(in.status, c.status) << c.offset;
    }
    // "NSC " is detected as the run-length format; its magic only draws a warning.
    Bytes nsc = good;
    std::memcpy(nsc.data(), "NSC ", 4);
    Imported in;
    Import(nsc, in);
    ASSERT_NE(in.image, nullptr);
    EXPECT_EQ(in.error, 0);
    EXPECT_EQ(in.warning, RIO_BAD_HEADER);
    // The pixel test takes the column first, PutSpanTPicture the row first: this is column 5 of
    // the span drawn in row 2.
    EXPECT_EQ(PixelIsBlackTPicture(in.image, 5, 2), 1);
    // Header length 90: no extra header data, the body right behind the fixed fields.
    Bytes shortHeader(good.begin(), good.begin() + 90);
    shortHeader.insert(shortHeader.end(), good.begin() + 128, good.end());
    // The length field has to shrink with the header, because the body is located through it.
    rastkit::rio::putBe32(shortHeader.data() + 10, 90);
    Imported sh;
    Import(shortHeader, sh);
    ASSERT_NE(sh.image, nullptr);
    EXPECT_EQ(sh.info->extraLength, 0);
    EXPECT_EQ(PixelIsBlackTPicture(sh.image, 7, 2), 1);
}

// Rows handed over as raw run lists through the row writer, fewer than the height.
Bytes WriteRows(int format, std::int32_t width, std::int32_t height,
                const std::vector<std::vector<std::int32_t>>& rows, int* warning = nullptr) {
    using namespace rastkit::rio;
    std::FILE* f = std::tmpfile();
    Stream out(f, true, true);
    int st = 0;
    RCB* rcb = rioOpenRasterWrite(&out, format, width, height, &st);
    EXPECT_NE(rcb, nullptr);
    if (!rcb) return {};
    for (const auto& row : rows) {
        std::size_t k = 0;
        for (; k < row.size(); ++k) rcb->current[k] = row[k];
        // rioWriteRasterSline gets no run count, so the list in the buffer must carry its own end
        // mark, two entries of -1. The entries before it are pairs of start and end, the end being
        // one past the last black column.
        rcb->current[k] = rcb->current[k + 1] = -1;
        rioWriteRasterSline(rcb);
    }
    int status = 0, warn = 0;
    // Closing supplies the rows that were not written, so the file is read back only afterwards.
    // It must also be read before fclose, since a tmpfile disappears when it is closed.
    rioCloseRaster(rcb, &status, &warn);
    if (warning) *warning = warn;
    Bytes b = ReadAll(f);
    std::fclose(f);
    return b;
}

TEST_F(GtxTest, PaddingKeepsALastRunThatEndsInTheLastColumn) {
    // The run [12, 20) becomes last column 19 and length 8, and already ends its row. The two
    // missing rows follow as one empty word each, the second of them ending the image.
    const Bytes file = WriteRows(RAST_FMT_GTX_RNL, 20, 3, {{12, 20}});
    const std::vector<std::uint32_t> want = {Word(19, 8, true), Word(19, 0, true),
                                             Word(19, 0, true, true)};
    EXPECT_EQ(BodyWords(file), want);
    Imported in;
    Import(file, in);
    ASSERT_NE(in.image, nullptr);
    EXPECT_EQ(in.error, 0);
    Model expect(20, 3);
    for (int x = 12; x < 20; ++x) expect.set(x, 0, 1);
    EXPECT_TRUE(ToModel(in.image) == expect);
}

TEST_F(GtxTest, ExtraRowsAreDroppedWithAWarning) {
    int warning = 0;
    // With height 1 the second list has no row to go to. Only [0, 2) is stored, as last column 1
    // and length 2, followed by the closing word for column 7.
    const Bytes file = WriteRows(RAST_FMT_GTX_RNL, 8, 1, {{0, 2}, {3, 4}}, &warning);
    EXPECT_EQ(warning, RIO_ROWS);
    EXPECT_EQ(BodyWords(file),
              (std::vector<std::uint32_t>{Word(1, 2, false), Word(7, 0, true, true)}));
}

TEST_F(GtxTest, WidthsBeyondFifteenBitsAreRefused) {
    for (int width : {32767, 32768, 40000}) {
        rastImage img = rastAllocImage(2, width);
        PutSpanTPicture(img, 1, 0, width - 1, 1);
        bool ok = false;
        Export(img, RAST_FMT_GTX_RNL, &ok);
        // The run fills the whole width, so its length must fit in 15 bits: 32767 is 0x7FFF and
        // fits, while 32768 is 0x8000, the end-of-row flag.
        EXPECT_EQ(ok, width <= 32767) << width;
        if (!ok) {
            EXPECT_EQ(rastFileStatus(), RIO_COLUMNS);
        }
        // Group 4 bodies have no such limit.
        const Bytes g4 = Export(img, RAST_FMT_GTX_G4, &ok);
        EXPECT_TRUE(ok);
        Imported in;
        Import(g4, in);
        ASSERT_NE(in.image, nullptr);
        EXPECT_TRUE(ToModel(in.image) == ToModel(img));
        rastFreeImage(img);
    }
}

TEST_F(GtxTest, IrregularRunsAreRepairedAndReported) {
    rastImage img = rastAllocImage(2, 30);
    const Bytes good = Export(img, RAST_FMT_GTX_RNL);
    rastFreeImage(img);
    // Only the header of a blank image of 2 rows and 30 columns is kept; the words put below form
    // the entire body.
    Bytes b(good.begin(), good.begin() + 128);
    auto put = [&](std::uint32_t w) {
        std::uint8_t x[4];
        rastkit::rio::putBe32(x, w);
        b.insert(b.end(), x, x + 4);
    };
    put(Word(9, 5, false));   // [5, 10)
    put(Word(11, 4, false));  // [8, 12): overlaps
    put(Word(40, 3, false));  // beyond the width
    put(Word(3, 0, false));   // length 0 without end of row: adds nothing
    put(Word(29, 0, true));
    put(Word(29, 0, true, true));
    Imported in;
    Import(b, in);
    ASSERT_NE(in.image, nullptr);
    EXPECT_EQ(in.error, 0);
    EXPECT_EQ(in.warning, RIO_COLUMNS);
    Model want(30, 2);
    // A run starts at last - length + 1, so the first two words cover 5 to 9 and 8 to 11 and join
    // to columns 5 to 11. The third would cover 38 to 40 and leaves no pixel.
    for (int x = 5; x < 12; ++x) want.set(x, 0, 1);
    EXPECT_TRUE(ToModel(in.image) == want);
}

TEST_F(GtxTest, EndOfImageBeforeTheHeightKeepsTheRows) {
    rastImage img = rastAllocImage(4, 10);
    PutSpanTPicture(img, 0, 2, 4, 1);
    // Row 0 takes two words, Word(4, 3, false) and Word(9, 0, true), so its last one starts at
    // byte 132. Words are big-endian, which puts bit 31 into that first byte.
    Bytes file = Export(img, RAST_FMT_GTX_RNL);
    rastFreeImage(img);
    // Mark the first row's last word as the end of the image.
    file[128 + 4 * 1] |= 0x80;
    Imported in;
    Import(file, in);
    ASSERT_NE(in.image, nullptr);
    // One row of four was read: the loss is reported as an error, yet the image is still handed
    // over.
    EXPECT_EQ(in.status, RIO_ROWS);
    EXPECT_EQ(in.error, RAST_ERR_FILE);
    EXPECT_EQ(PixelIsBlackTPicture(in.image, 3, 0), 1);
}

}  // namespace
}  // namespace rkt
