// Single-stream formats laid out byte by byte: MMR, DSI, Intergraph, the fixed page and
// the run-length rlc files; their header fields and the values they refuse.
#include "rastkit/fmt_common.h"
#include "rastkit/handbuilt.h"

namespace rkt {
namespace {

using rastkit::ccitt::Coding;

// Pins down the byte layout of formats that hold one image in a single stream. For most of them a
// header builder and a coded body make a file by hand, which is imported and compared pixel by
// pixel with its model; exported files are then checked against the same builder, so reader and
// writer are held to one layout. Further cases change single bytes or cut the file and expect a
// certain status. The fixed page is only read, and its export is expected to fail.
class StreamFormatTest : public KitTest {};

// The import of `file` (read as `format`) gives `want` with the given resolutions.
void ExpectReads(const Bytes& file, int format, int detected, const Model& want, double rowDpi,
                 double colDpi) {
    Imported in;
    Import(file, in, format);
    // A fatal assertion leaves only this helper; the calling test goes on with its next statement.
    ASSERT_NE(in.image, nullptr) << in.status;
    EXPECT_EQ(in.error, 0) << in.status;
    EXPECT_EQ(in.format, detected);
    EXPECT_TRUE(ToModel(in.image) == want);
    EXPECT_DOUBLE_EQ(rastGetImageRowDPI(in.image), rowDpi);
    EXPECT_DOUBLE_EQ(rastGetImageColumnDPI(in.image), colDpi);
}

// ---- MMR ----

Layout MmrHeader(const Model& m, int resolutionFlag, int bitOrder) {
    // Fields follow one another as 0x9B, a tag letter, a 16-bit length and the data. The first has
    // length 2 and so ends at 0 + 4 + 2 = 6, where the next begins; the size block at 12 with
    // length 18 ends at 34. The last field holds a 32-bit value at 42, which puts the body at byte
    // 46.
    Layout f;
    f.u8(0, 0x9B), f.text(1, "N"), f.be16(2, 2), f.text(4, "01");
    f.u8(6, 0x9B), f.text(7, "R"), f.be16(8, 2), f.u8(11, resolutionFlag);
    f.u8(12, 0x9B), f.text(13, "_"), f.be16(14, 18), f.be32(20, m.h), f.be32(24, m.w),
        f.be32(28, m.h);
    f.u8(34, 0x9B), f.text(35, "]"), f.be16(36, 2), f.u8(38, bitOrder), f.u8(39, 7);
    f.u8(40, 0x9B), f.text(41, "\\"), f.be32(42, 0);
    return f;
}

TEST_F(StreamFormatTest, MmrHandBuiltFilesRead) {
    const Model m = Sample(45, 7);
    // Bit order 0: least significant bit first; 2: most significant bit first.
    Layout lsb = MmrHeader(m, 1, 0);
    // Coded() yields bytes with the most significant bit first, so a body for bit order 0 has to
    // be reversed.
    lsb.append(Reversed(Coded(m, 0, m.w, 0, m.h)));
    ExpectReads(lsb.b, 0, RAST_FMT_MMR, m, 400, 400);
    Layout msb = MmrHeader(m, 0, 2);
    msb.append(Coded(m, 0, m.w, 0, m.h));
    ExpectReads(msb.b, 0, RAST_FMT_MMR, m, 200, 200);

    // No resolution field: 400; a size block of length 8 holds width and height.
    Layout shortSize;
    shortSize.u8(0, 0x9B), shortSize.text(1, "_"), shortSize.be16(2, 8);
    shortSize.be32(4, std::uint32_t(m.w)), shortSize.be32(8, std::uint32_t(m.h));
    shortSize.u8(14, 0x9B), shortSize.text(15, "]"), shortSize.be16(16, 2), shortSize.u8(19, 7);
    // The body directly follows the field that names the coding; this file has no field with a
    // body length.
    shortSize.append(Reversed(Coded(m, 0, m.w, 0, m.h)));
    ExpectReads(shortSize.b, 0, RAST_FMT_MMR, m, 400, 400);
}

TEST_F(StreamFormatTest, MmrWrittenLayout) {
    const Model m = Sample(60, 12);
    for (double dpi : {200.0, 300.0}) {
        rastImage img = FromModel(m);
        rastSetImageDPI(img, dpi, dpi);
        const Bytes file = Export(img, RAST_FMT_MMR);
        rastFreeImage(img);
        // Flag 0 reads back as 200 and flag 1 as 400, so an image of 300 dots per inch returns as
        // 400.
        const Bytes head = MmrHeader(m, dpi > 200 ? 1 : 0, 0).b;
        ASSERT_GT(file.size(), 52u);
        // The comparison stops at byte 42 because the body length stands there, which the builder
        // leaves at 0.
        EXPECT_EQ(Bytes(file.begin(), file.begin() + 42), Bytes(head.begin(), head.begin() + 42));
        EXPECT_EQ(Bytes(file.end() - 6, file.end()), (Bytes{0x9B, ']', 0, 2, 0, 0}));
        // The length counts the coded bytes alone, without the 46 header bytes and the 6 bytes
        // that close the file.
        EXPECT_EQ(rastkit::rio::be32(file.data() + 42), file.size() - 46 - 6);
        const double back = dpi > 200 ? 400 : 200;
        ExpectReads(file, 0, RAST_FMT_MMR, m, back, back);
    }
}

TEST_F(StreamFormatTest, MmrRefusals) {
    const Model m = Sample(20, 3);
    const Bytes good = [&] {
        Layout f = MmrHeader(m, 0, 0);
        f.append(Reversed(Coded(m, 0, m.w, 0, m.h)));
        return f.b;
    }();
    auto with = [&](std::size_t at, std::uint8_t v) {
        Bytes b = good;
        b[at] = v;
        return b;
    };
    EXPECT_EQ(ImportStatus(with(39, 4)), RIO_NOT_IMPLEMENTED);  // coding other than Group 4
    EXPECT_EQ(ImportStatus(with(35, 'Q')), RIO_BAD_HEADER);     // tag without a layout
    EXPECT_EQ(ImportStatus(with(38, 4)), RIO_BAD_HEADER);       // bit order above 3
    // Fields that run past the first 128 bytes.
    Layout past;
    // 21 fields of 6 bytes fill the space up to byte 126, so the size block starts inside the
    // first 128 bytes but has its length and its values beyond them.
    for (std::size_t at = 0; at < 126; at += 6)
        past.u8(at, 0x9B), past.text(at + 1, "N"), past.be16(at + 2, 2);
    past.u8(126, 0x9B), past.text(127, "_"), past.be16(128, 18);
    // The size block would end at 126 + 4 + 18 = 148, so with 400 bytes the refusal does not come
    // from a short file.
    past.grow(400);
    EXPECT_EQ(ImportStatus(past.b), RIO_BAD_HEADER);
}

// ---- DSI ----

Layout DsiHeader(const Model& m, int dpi, std::uint32_t firstBlock = 0) {
    // The header takes 164 bytes and everything is little-endian. The value at 48 is the length of
    // a block between header and image: with 100 there, the body starts at 264.
    Layout f(164);
    f.text(0, "DI");
    f.le16(40, std::uint16_t(dpi));
    f.le32(48, firstBlock);
    f.le16(132, 4);
    f.le32(134, std::uint32_t(m.w));
    f.le32(138, std::uint32_t(m.h));
    return f;
}

TEST_F(StreamFormatTest, DsiHandBuiltFilesRead) {
    const Model m = Sample(70, 9);
    Layout f = DsiHeader(m, 300);
    f.append(Coded(m, 0, m.w, 0, m.h));
    ExpectReads(f.b, 0, RAST_FMT_DSI, m, 300, 300);
    // A block of 100 bytes before the image; a resolution of 0 stays unknown.
    Layout blocks = DsiHeader(m, 0, 100);
    blocks.grow(264);
    blocks.append(Coded(m, 0, m.w, 0, m.h));
    ExpectReads(blocks.b, 0, RAST_FMT_DSI, m, 0, 0);
    // 65536 - 300 is the 16-bit pattern of -300. Unlike Intergraph files, a negative value here
    // leaves the resolution unknown.
    Layout negative = DsiHeader(m, 0x10000 - 300);
    negative.append(Coded(m, 0, m.w, 0, m.h));
    ExpectReads(negative.b, 0, RAST_FMT_DSI, m, 0, 0);
}

TEST_F(StreamFormatTest, DsiWrittenLayoutAndRefusals) {
    const Model m = Sample(33, 5);
    rastImage img = FromModel(m);
    rastSetImageDPI(img, 254.5, 100);
    const Bytes file = Export(img, RAST_FMT_DSI);
    rastFreeImage(img);
    // The resolution is rounded, 254.5 to 255, and the second one, 100, is not kept.
    Layout want = DsiHeader(m, 255);
    want.le16(2, 1992), want.le32(4, 0x01010101), want.le16(8, 1992), want.le32(10, 0x01010101);
    ASSERT_GT(file.size(), 164u);
    Layout got;
    got.b.assign(file.begin(), file.begin() + 164);
    // The body length at 128 depends on the coder, so it is cleared for the comparison and checked
    // by itself below.
    got.le32(128, 0);
    EXPECT_EQ(got.b, want.b);
    EXPECT_EQ(std::size_t(rastkit::rio::le32(file.data() + 128)), file.size() - 164);

    Bytes bad = file;
    bad[132] = 3;
    EXPECT_EQ(ImportStatus(bad), RIO_NOT_IMPLEMENTED);
    bad = file;
    for (int i = 0; i < 4; ++i) bad[80 + i] = 0xFF;  // a block longer than the file
    EXPECT_EQ(ImportStatus(bad), RIO_STREAM_IO);
    bad = file;
    // Byte 137 is the top byte of the little-endian width that starts at 134.
    bad[137] = 0x7F;  // width of two billion
    EXPECT_EQ(ImportStatus(bad), RIO_COLUMNS);
}

// ---- Intergraph ----

Layout IntergraphHeader(const Model& m, int type, int dpiField) {
    Layout f(1024);
    // The resolution field counts as dots per inch only when negative, so callers pass 0x10000 -
    // 300 for 300. Width and height have 16 bits each.
    f.u8(0, 8), f.u8(1, 9), f.le16(2, 510), f.u8(4, type), f.u8(6, 3);
    f.le16(184, std::uint16_t(m.w)), f.le16(188, std::uint16_t(m.h));
    f.le16(192, std::uint16_t(dpiField)), f.u8(511, 3);
    return f;
}

TEST_F(StreamFormatTest, IntergraphHandBuiltFilesRead) {
    const Model m = Sample(50, 8);
    Layout g4 = IntergraphHeader(m, 24, 0x10000 - 300);
    g4.append(Reversed(Coded(m, 0, m.w, 0, m.h)));
    ExpectReads(g4.b, 0, RAST_FMT_INTERGRAPH, m, 300, 300);

    // Byte runs: rows of 7 bytes, literal bytes and repeats; a repeat past the row's end
    // is cut there. A positive resolution field leaves the resolution unknown.
    Model runs(50, 3);
    Layout br = IntergraphHeader(runs, 9, 200);
    // A byte from 0xC0 up repeats the next byte, with the count in its low six bits; other bytes
    // stand for themselves. Row 0 is 0x81, three times 0xFF, 0x00, no copies of 0x55, then 0x01
    // and 0x00: 1 + 3 + 1 + 0 + 1 + 1 = 7 bytes.
    br.u8(1, 0);                                                // second byte 0 is detected too
    br.append({0x81, 0xC3, 0xFF, 0x00, 0xC0, 0x55, 0x01, 0x00,  // row 0
               0xC9, 0x3C,                                      // row 1: repeat of 9, cut to 7
               0x00, 0xC6, 0x00});                              // row 2
    const std::uint8_t row0[7] = {0x81, 0xFF, 0xFF, 0xFF, 0x00, 0x01, 0x00};
    for (int x = 0; x < 50; ++x) {
        // The leftmost pixel is the highest bit of its byte. The 50 columns end two bits into the
        // seventh byte.
        runs.set(x, 0, (row0[x / 8] >> (7 - x % 8)) & 1);
        runs.set(x, 1, (0x3C >> (7 - x % 8)) & 1);
    }
    ExpectReads(br.b, 0, RAST_FMT_INTERGRAPH, runs, 0, 0);

    // Data type 65 opens but every row fails; other types read as white rows.
    Layout tiled = IntergraphHeader(m, 65, 0);
    tiled.grow(1100);
    Imported in;
    Import(tiled.b, in);
    ASSERT_NE(in.image, nullptr);
    EXPECT_EQ(in.status, RIO_NOT_IMPLEMENTED);
    Layout other = IntergraphHeader(m, 3, 0);
    ExpectReads(other.b, 0, RAST_FMT_INTERGRAPH, Model(m.w, m.h), 0, 0);
}

TEST_F(StreamFormatTest, IntergraphWrittenLayoutAndRefusals) {
    const Model m = Sample(40, 6);
    rastImage img = FromModel(m);
    rastSetImageDPI(img, 299.7, 100);
    const Bytes file = Export(img, RAST_FMT_INTERGRAPH);
    rastFreeImage(img);
    ASSERT_GT(file.size(), 1024u);
    // The fraction is dropped here, 299.7 to 299, whereas DSI rounds.
    EXPECT_EQ(Bytes(file.begin(), file.begin() + 1024), IntergraphHeader(m, 24, 0x10000 - 299).b);
    ExpectReads(file, 0, RAST_FMT_INTERGRAPH, m, 299, 299);

    EXPECT_EQ(ImportStatus(Bytes(file.begin(), file.begin() + 255)), RIO_STREAM_IO);
    Bytes bad = file;
    bad[2] = bad[3] = 0xFF;  // body beyond the file
    EXPECT_EQ(ImportStatus(bad), RIO_STREAM_IO);
    bad = file;
    bad[184] = bad[185] = 0;
    EXPECT_EQ(ImportStatus(bad), RIO_COLUMNS);

    // Sizes the 16-bit fields cannot hold are refused rather than cut.
    rastImage wide = rastAllocImage(2, 70000);
    // Starting from true shows that the export itself reports the failure. 70000 is more than the
    // 65535 that 16 bits can hold.
    bool ok = true;
    Export(wide, RAST_FMT_INTERGRAPH, &ok);
    EXPECT_FALSE(ok);
    EXPECT_EQ(rastFileStatus(), RIO_COLUMNS);
    rastFreeImage(wide);
}

// ---- fixed page ----

TEST_F(StreamFormatTest, FixedPagesOfBothSizes) {
    for (bool large : {false, true}) {
        SCOPED_TRACE(large);
        const int width = large ? 6976 : 6736, height = large ? 4524 : 4500;
        // The start of the first row and the row length depend on the page size: 839 and 842 bytes
        // for the small page, 869 and 872 for the large one.
        const std::size_t first = large ? 869 : 839, rowBytes = std::size_t(width + 7) / 8;
        Layout f(first + rowBytes * std::size_t(height));
        f.u8(0, 0x12);
        // The small page's first row begins at the mark: 0xFF there without a second one
        // is eight black pixels of that row.
        f.u8(839, 0xFF);
        // A second 0xFF behind the one at 839 marks the large page. Its rows start only at 869, so
        // the mark is not part of the picture.
        if (large) f.u8(840, 0xFF), f.u8(first, 0x80);
        f.u8(first + rowBytes - 1, 0xFF);              // row 0, the last byte
        f.u8(first + rowBytes * 3 + 10, 0x3C);         // row 3, columns 82..85
        f.u8(first + rowBytes * (height - 1) + 5, 1);  // last row, column 47
        Imported in;
        Import(f.b, in);
        ASSERT_NE(in.image, nullptr) << in.status;
        EXPECT_EQ(in.error, 0);
        EXPECT_EQ(in.format, RAST_FMT_FIXED_PAGE);
        EXPECT_EQ(TPictureColumns(in.image), width);
        EXPECT_EQ(TPictureRows(in.image), height);
        std::vector<std::int32_t> runs(std::size_t(width) + 4);
        GetRunsTPicture(in.image, 0, 0, width - 1, runs.data());
        const int lastByte = int(rowBytes - 1) * 8;
        // Row 0 gives two runs: eight pixels on the small page or one on the large page, then the
        // last byte of the row. On the small page that byte covers columns 6728 to 6735.
        EXPECT_EQ(std::vector<std::int32_t>(runs.begin(), runs.begin() + 5),
                  (std::vector<std::int32_t>{0, large ? 1 : 8, lastByte, width, -1}));
        GetRunsTPicture(in.image, 3, 0, width - 1, runs.data());
        EXPECT_EQ(std::vector<std::int32_t>(runs.begin(), runs.begin() + 3),
                  (std::vector<std::int32_t>{82, 86, -1}));
        EXPECT_EQ(PixelIsBlackTPicture(in.image, 47, height - 1), 1);
        EXPECT_EQ(rastGetImageRowDPI(in.image), 0.0);
    }
}

TEST_F(StreamFormatTest, AShortFixedPageKeepsItsRowsAndReportsTheLoss) {
    // Room for two whole rows and the first 100 bytes of a third.
    Layout f(839 + 842 * 2 + 100);
    f.u8(0, 0x12);
    f.u8(839, 0x80);
    f.u8(839 + 842 * 2, 0xFF);  // the third row, cut short
    Imported in;
    Import(f.b, in);
    ASSERT_NE(in.image, nullptr);
    EXPECT_EQ(in.status, RIO_ROWS);
    EXPECT_EQ(in.error, RAST_ERR_FILE);
    EXPECT_EQ(PixelIsBlackTPicture(in.image, 0, 0), 1);
    // The bytes present of the cut row are kept and the rest of it stays white: column 7 belongs
    // to the 0xFF byte, column 8 no longer does.
    EXPECT_EQ(PixelIsBlackTPicture(in.image, 7, 2), 1);
    EXPECT_EQ(PixelIsBlackTPicture(in.image, 8, 2), 0);

    // 800 bytes end before the first row at 839, so there is no image at all.
    EXPECT_EQ(ImportStatus(Bytes(f.b.begin(), f.b.begin() + 800)), RIO_STREAM_IO);
    rastImage img = rastAllocImage(4, 4);
    bool ok = true;
    Export(img, RAST_FMT_FIXED_PAGE, &ok);
    EXPECT_FALSE(ok);
    EXPECT_EQ(rastFileStatus(), RIO_NOT_IMPLEMENTED);
    rastFreeImage(img);
}

// ---- rlc ----

TEST_F(StreamFormatTest, RlcRowsFromTheRightEdge) {
    rastImage img = rastAllocImage(2, 100);
    PutSpanTPicture(img, 0, 0, 9, 1);
    PutSpanTPicture(img, 0, 90, 99, 1);
    const Bytes file = Export(img, RAST_FMT_RLC);
    // After rows and columns, each row has a run count and pairs counted from 1 at the right edge.
    // A run [s, e) is stored as width - e + 1 and width - s: [90, 100) becomes 1, 10 and [0, 10)
    // becomes 91, 100. The rightmost run comes first, and the blank row is a count of 0.
    const Bytes want = {0, 2, 0, 100, 0, 2, 0, 1, 0, 10, 0, 91, 0, 100, 0, 0};
    EXPECT_EQ(file, want);
    ExpectReads(want, RAST_FMT_RLC, RAST_FMT_RLC, ToModel(img), 0, 0);

    const Bytes graphtec = Export(img, RAST_FMT_RLC_GRAPHTEC);
    Layout head;
    head.text(0, "GRAPHTEC"), head.u8(9, 16), head.be16(10, 2), head.be16(12, 100);
    head.be16(16, 2), head.be16(18, 100);
    ASSERT_GT(graphtec.size(), 20u);
    EXPECT_EQ(Bytes(graphtec.begin(), graphtec.begin() + 20), head.b);
    // The rows are coded alike in both variants; the 20-byte header merely replaces the 4 bytes of
    // plain rlc.
    EXPECT_EQ(Bytes(graphtec.begin() + 20, graphtec.end()), Bytes(want.begin() + 4, want.end()));
    rastFreeImage(img);
}

TEST_F(StreamFormatTest, RlcWriterCutsOverlappingRunsToTouch) {
    std::FILE* f = std::tmpfile();
    rastkit::rio::Stream out(f, true, true);
    int st = 0;
    rastkit::rio::RCB* rcb = rastkit::rio::rioOpenRasterWrite(&out, RAST_FMT_RLC, 100, 1, &st);
    ASSERT_NE(rcb, nullptr);
    // The runs [10, 30) and [20, 40) share columns 20 to 29. The right one is stored whole and the
    // left one gives way.
    const std::int32_t row[] = {10, 30, 20, 40, -1, -1};
    std::copy(std::begin(row), std::end(row), rcb->current);
    rastkit::rio::rioWriteRasterSline(rcb);
    rastkit::rio::rioCloseRaster(rcb);
    // [20, 40) as 61, 80; [10, 30) cut to [10, 20) as 81, 90.
    EXPECT_EQ(ReadAll(f), (Bytes{0, 1, 0, 100, 0, 2, 0, 61, 0, 80, 0, 81, 0, 90}));
    std::fclose(f);
}

TEST_F(StreamFormatTest, RlcIrregularRunsAreRepairedWithAWarning) {
    // Width 40. Row 0: [32, 38) and [30, 35), which overlap; row 1: a run from column 39
    // to column -5, past the left edge.
    const Bytes file = {0, 2, 0, 40, 0, 2, 0, 3, 0, 8, 0, 6, 0, 10, 0, 1, 0, 1, 0, 45};
    Imported in;
    Import(file, in, RAST_FMT_RLC);
    ASSERT_NE(in.image, nullptr);
    EXPECT_EQ(in.error, 0);
    EXPECT_EQ(in.warning, RIO_BAD_DATA);
    // Row 0 becomes the union of its runs, columns 30 to 37. In row 1 the stored end 45 gives the
    // start 40 - 45 = -5, which is cut to 0, so the whole row is black.
    Model want(40, 2);
    for (int x = 0; x < 40; ++x) {
        want.set(x, 0, x >= 30 && x < 38);
        want.set(x, 1, 1);
    }
    EXPECT_TRUE(ToModel(in.image) == want);
}

TEST_F(StreamFormatTest, RlcSizeLimits) {
    EXPECT_EQ(ImportStatus({0xFF, 0xFF, 0, 10, 0, 0}, RAST_FMT_RLC), RIO_ROWS);
    EXPECT_EQ(ImportStatus({0, 1, 0xFF, 0xFF, 0, 0}, RAST_FMT_RLC), RIO_COLUMNS);
    // A height of 0 is refused as well, with the same status as one that is too large.
    EXPECT_EQ(ImportStatus({0, 0, 0, 10}, RAST_FMT_RLC), RIO_ROWS);
    EXPECT_EQ(
        ImportStatus({'G', 'R', 'A', 'P', 'H', 0, 0, 0, 0, 16, 0, 1, 0, 1, 0, 0, 0, 1, 0, 1, 0, 0},
                     RAST_FMT_RLC_GRAPHTEC),
        RIO_BAD_HEADER);
    rastImage wide = rastAllocImage(1, 70000);
    bool ok = true;
    Export(wide, RAST_FMT_RLC, &ok);
    EXPECT_FALSE(ok);
    EXPECT_EQ(rastFileStatus(), RIO_COLUMNS);
    rastFreeImage(wide);
}

}  // namespace
}  // namespace rkt
