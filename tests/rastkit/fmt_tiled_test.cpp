// Tiled formats laid out byte by byte: C4 and B4 (tiles of 512 x 512 with a directory)
// and FileET (tiles cut into strips of mixed codings), their written layouts and the
// header values they refuse.
#include "rastkit/fmt_common.h"
#include "rastkit/handbuilt.h"

namespace rkt {
namespace {

using rastkit::ccitt::Coding;
using rastkit::rio::be16;
using rastkit::rio::be32;
using rastkit::rio::le16;

class TiledFormatTest : public KitTest {};

// ---- C4 and B4 ----

struct C4Tile {
    // One directory entry. Tiles are numbered from 0 along each row of tiles and then down; raw
    // asks for the tile's packed pixels in place of Group 4 code.
    int number;
    bool raw;
};

// A C4 (or B4) file of the model with its directory in the given order of tiles.
Bytes BuildC4(const Model& m, bool b4, const std::vector<C4Tile>& order, int dpi,
              std::uint32_t gap = 0) {
    // A tile is 512 pixels or 64 bytes wide, so tiles across are counted in bytes. 600 columns
    // take 75 bytes and (75 + 63) / 64 = 2 tiles.
    const int rowBytes = (m.w + 7) / 8, across = (rowBytes + 63) / 64;
    // Tiles down are rounded up as well: 520 rows give (520 + 511) / 512 = 2, so a 600 x 520 image
    // has 4 tiles.
    const int tiles = across * ((m.h + 511) / 512);
    Layout f(128);
    f.le32(0, 128);
    f.le16(4, m.h);
    f.le16(6, rowBytes);
    f.u8(36, 4);
    f.text(41, "drawing 12-345");
    // The B4 fields are big-endian while the C4 ones are little-endian. The tile data offset at 8
    // is written just when there is a gap: 4 tiles and a gap of 10 put the data at 128 + 16 + 10 =
    // 154.
    if (b4) {
        f.be16(28, 1);
        f.be16(121, dpi);
        if (gap) f.be32(8, 128 + 4 * tiles + gap);
    } else {
        f.le16(38, dpi);
    }
    Bytes data;
    for (std::size_t i = 0; i < order.size(); ++i) {
        // Turns the number into the tile's corner: with 2 tiles across, number 3 lies at column
        // 512, row 512.
        const int x0 = 512 * (order[i].number % across), y0 = 512 * (order[i].number / across);
        Bytes tile;
        if (order[i].raw) {
            // A raw tile holds all 512 rows of 64 bytes, even where it reaches past the image, so
            // its size is the same for any tile.
            for (int y = 0; y < 512; ++y) {
                const Bytes row = PackedRow(m, x0, 512, y0 + y);
                tile.insert(tile.end(), row.begin(), row.end());
            }
        } else {
            tile = Coded(m, x0, 512, y0, 512);
        }
        // Entries follow the order of the list, not the tile numbers, and the data is appended in
        // that same order. A reader has to go by the number to place a tile.
        f.le16(128 + 4 * i, order[i].number);
        // A length of 0 marks a raw tile, whose size is known without it.
        f.le16(128 + 4 * i + 2, order[i].raw ? 0 : unsigned(tile.size()));
        data.insert(data.end(), tile.begin(), tile.end());
    }
    // Reserves the directory by the image's tile count, plus the gap, before the data is appended,
    // so the first tile starts right behind them.
    f.grow(128 + 4 * std::size_t(tiles) + gap);
    f.append(data);
    return f.b;
}

TEST_F(TiledFormatTest, C4AndB4HandBuiltFilesRead) {
    const Model m = Sample(600, 520);  // 2 x 2 tiles, the right and bottom ones partly outside
    // The tiles are out of order and one is raw, so a reader that placed them by position, or took
    // length 0 for an empty tile, would fail the comparison.
    const std::vector<C4Tile> order = {{2, false}, {0, false}, {3, true}, {1, false}};
    for (bool b4 : {false, true}) {
        SCOPED_TRACE(b4 ? "B4" : "C4");
        const Bytes file = BuildC4(m, b4, order, 300);
        Imported in;
        // C4 is left to detection, while B4 has to be asked for by its format.
        Import(file, in, b4 ? RAST_FMT_B4 : 0);
        ASSERT_NE(in.image, nullptr) << in.status;
        EXPECT_EQ(in.error, 0) << in.status;
        EXPECT_EQ(in.format, b4 ? RAST_FMT_B4 : RAST_FMT_C4);
        EXPECT_TRUE(ToModel(in.image) == m);
        EXPECT_EQ(rastGetImageRowDPI(in.image), 300.0);
        EXPECT_EQ(rastGetImageColumnDPI(in.image), 300.0);
        ASSERT_NE(in.info, nullptr);
        // Three bytes for the format's name and its terminating zero, then the 80 bytes of text
        // from header offsets 41 to 120: 3 + 80 = 83. The text therefore starts at extra + 3
        // below.
        ASSERT_EQ(in.info->extraLength, 83);
        const std::uint8_t* extra = rastFileInfoExtra(in.info);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(extra)), b4 ? "B4" : "C4");
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(extra) + 3), "drawing 12-345");

        // Written again with the file's information: the identification text stays.
        const Bytes again =
            Export(in.image, b4 ? RAST_FMT_B4 : RAST_FMT_C4, nullptr, nullptr, in.info);
        ASSERT_GE(again.size(), 128u);
        EXPECT_EQ(Bytes(again.begin() + 41, again.begin() + 121),
                  Bytes(file.begin() + 41, file.begin() + 121));
    }
    // A B4 file may put its tiles away from the directory; C4 reading it by detection
    // does not look at that offset nor at the B4 resolution.
    const Bytes gap = BuildC4(m, true, order, 400, 10);
    Imported in;
    Import(gap, in, RAST_FMT_B4);
    ASSERT_NE(in.image, nullptr);
    EXPECT_TRUE(ToModel(in.image) == m);
    EXPECT_EQ(rastGetImageRowDPI(in.image), 400.0);
    Imported asC4;
    Import(BuildC4(m, true, order, 400), asC4);
    ASSERT_NE(asC4.image, nullptr);
    EXPECT_EQ(asC4.format, RAST_FMT_C4);
    EXPECT_TRUE(ToModel(asC4.image) == m);
    // BuildC4 writes a B4 file's resolution at 121 and leaves the C4 field at 38 alone, so read as
    // C4 there is no resolution.
    EXPECT_EQ(rastGetImageRowDPI(asC4.image), 0.0);
}

TEST_F(TiledFormatTest, C4WrittenLayout) {
    // rastAllocImage takes rows first: 700 rows of 1000 columns, which is 125 bytes a row and 2 x
    // 2 tiles.
    rastImage img = rastAllocImage(700, 1000);
    const Bytes file = Export(img, RAST_FMT_C4);
    ASSERT_GT(file.size(), 144u);
    EXPECT_EQ(rastkit::rio::le32(file.data()), 128u);
    EXPECT_EQ(le16(file.data() + 4), 700);
    EXPECT_EQ(le16(file.data() + 6), 125);
    // Four entries of 4 bytes end the directory at 128 + 16 = 144. This is the B4 data offset, and
    // the B4 version at 28 is filled in too, so a C4 file also carries these B4 fields.
    EXPECT_EQ(be32(file.data() + 8), 144u);
    EXPECT_EQ(file[12], 4);
    EXPECT_EQ(be16(file.data() + 28), 1);
    EXPECT_EQ(file[36], 4);
    EXPECT_EQ(le16(file.data() + 38), 200);  // no resolution: 200, as B4 writes it
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(file[128 + 4 * i], i);
        EXPECT_GT(le16(file.data() + 128 + 4 * i + 2), 0);  // every tile coded
    }
    rastFreeImage(img);

    // 16 x 16 tiles cannot be numbered in a byte: form 8, every number 0.
    rastImage big = rastAllocImage(8000, 8000);
    // The span call takes the row first and an inclusive last column, while PixelIsBlackTPicture
    // below takes the column first.
    PutSpanTPicture(big, 7999, 7990, 7999, 1);
    PutSpanTPicture(big, 4000, 500, 600, 1);
    const Bytes bigFile = Export(big, RAST_FMT_C4);
    // 8000 pixels are 1000 bytes a row, so 16 tiles across and 16 down: 256 entries of 4 bytes, or
    // 1024 bytes of directory.
    ASSERT_GT(bigFile.size(), 128u + 1024u);
    EXPECT_EQ(bigFile[12], 0);
    EXPECT_EQ(bigFile[36], 8);
    bool allZero = true;
    for (int i = 0; i < 256; ++i) allZero = allZero && le16(bigFile.data() + 128 + 4 * i) == 0;
    EXPECT_TRUE(allZero);
    Imported in;
    Import(bigFile, in);
    ASSERT_NE(in.image, nullptr);
    EXPECT_EQ(in.error, 0);
    // These pixels show that tiles without numbers go by their place in the directory. Row 7999
    // lies in the last tile, and column 512 of row 4000 is the first column of tile 7 * 16 + 1 =
    // 113, reached by a span that begins in the tile before.
    EXPECT_EQ(PixelIsBlackTPicture(in.image, 7995, 7999), 1);
    EXPECT_EQ(PixelIsBlackTPicture(in.image, 7989, 7999), 0);
    EXPECT_EQ(PixelIsBlackTPicture(in.image, 512, 4000), 1);
    EXPECT_EQ(PixelIsBlackTPicture(in.image, 512, 4001), 0);
    rastFreeImage(big);

    // A width of 1001 takes 126 bytes a row and reads back as 1008.
    rastImage odd = rastAllocImage(3, 1001);
    PutSpanTPicture(odd, 1, 990, 1000, 1);
    const Bytes oddFile = Export(odd, RAST_FMT_C4);
    // The header stores bytes and not columns, so the reader cannot recover the 1001 and gives 126
    // * 8 = 1008.
    EXPECT_EQ(le16(oddFile.data() + 6), 126);
    Imported oddIn;
    Import(oddFile, oddIn);
    ASSERT_NE(oddIn.image, nullptr);
    EXPECT_EQ(TPictureColumns(oddIn.image), 1008);
    EXPECT_EQ(PixelIsBlackTPicture(oddIn.image, 1000, 1), 1);
    EXPECT_EQ(PixelIsBlackTPicture(oddIn.image, 1001, 1), 0);
    rastFreeImage(odd);
}

TEST_F(TiledFormatTest, C4TilesThatCodeBadlyAreStoredUncompressed) {
    // A fixed seed gives the same noise on each run. Random pixels have such short runs that Group
    // 4 code for them is longer than the pixels themselves.
    std::mt19937 rng(5);
    Model noise(512, 512);
    for (int y = 0; y < 512; ++y)
        for (int x = 0; x < 512; ++x) noise.set(x, y, rng() % 2);
    rastImage img = FromModel(noise);
    for (int format : {RAST_FMT_C4, RAST_FMT_B4}) {
        const Bytes file = Export(img, format);
        // The header, one directory entry and a raw tile of 512 rows of 64 bytes, which is 32768.
        ASSERT_EQ(file.size(), 128u + 4u + 32768u);
        // Offset 130 is the length half of the first entry; 0 is the mark for a raw tile.
        EXPECT_EQ(le16(file.data() + 130), 0);
        Imported in;
        Import(file, in, format);
        ASSERT_NE(in.image, nullptr);
        EXPECT_TRUE(ToModel(in.image) == noise);
    }
    rastFreeImage(img);
}

TEST_F(TiledFormatTest, C4AndB4Refusals) {
    const Model m = Sample(600, 520);
    const std::vector<C4Tile> order = {{0, false}, {1, false}, {2, false}, {3, false}};
    const Bytes good = BuildC4(m, false, order, 0);
    // The unpatched file must load, so that each refusal below comes from the one byte changed.
    ASSERT_EQ(ImportStatus(good), 0);
    // at is the offset of the byte to replace, and format 0 leaves the choice to detection. Offset
    // 128 + 4 is the low byte of the second entry's tile number, where 4 is one past the last of
    // four tiles and 0 repeats the first.
    struct Case {
        std::size_t at;
        std::uint8_t value;
        int format, status;
    } cases[] = {
        {0, 64, RAST_FMT_C4, RIO_BAD_HEADER},      // directory offset other than 0 or 128
        {36, 9, 0, RIO_BAD_HEADER},                // directory form 9
        {128 + 4, 4, 0, RIO_BAD_HEADER},           // tile number past the tile count
        {128 + 4, 0, 0, RIO_BAD_HEADER},           // the same tile twice
        {6, 0, 0, RIO_COLUMNS},                    // no bytes per row
        {0, 0, RAST_FMT_B4, RIO_NOT_IMPLEMENTED},  // as B4: version 0
    };
    for (const Case& c : cases) {
        Bytes b = good;
        b[c.at] = c.value;
        EXPECT_EQ(ImportStatus(b, c.format), c.status) << c.at;
    }
    // A directory longer than the file.
    EXPECT_EQ(ImportStatus(Bytes(good.begin(), good.begin() + 140)), RIO_STREAM_IO);
    Bytes b4 = BuildC4(m, true, order, 0);
    // The version is a big-endian pair at 28, so 29 is its low byte.
    b4[29] = 2;  // version 2
    EXPECT_EQ(ImportStatus(b4, RAST_FMT_B4), RIO_NOT_IMPLEMENTED);
    b4 = BuildC4(m, true, order, 0);
    rastkit::rio::putBe32(b4.data() + 8, 0x7FFFFFFF);  // data beyond the file
    EXPECT_EQ(ImportStatus(b4, RAST_FMT_B4), RIO_STREAM_IO);

    // Sizes that do not fit the header are refused before anything is written.
    rastImage tall = rastAllocImage(65536, 8);
    // Starts as true so that the export has to clear it. The row count has 16 bits in the header,
    // and 65536 is the first height that does not fit.
    bool ok = true;
    Export(tall, RAST_FMT_C4, &ok);
    EXPECT_FALSE(ok);
    EXPECT_EQ(rastFileStatus(), RIO_ROWS);
    rastFreeImage(tall);
}

// ---- FileET ----

struct EtStrip {
    // One strip of a FileET tile. TileBody stores the row count in one byte, so a strip can have
    // at most 255 rows.
    int coding;
    int rows;
};

// Codes rows [y0, y0 + rows) of the tile's columns as one strip.
Bytes StripData(const Model& m, int x0, int w, int y0, int rows, int coding) {
    Bytes out;
    // Coding 0 is a white strip and adds no bytes. 2 and 5 give the same Modified Huffman code
    // here, 6 is what Coded produces by default, and any other number gets plain packed rows,
    // including the 7 that FileEtRefusals uses.
    switch (coding) {
        case 0:
            return out;
        case 2:
        case 5:
            return Coded(m, x0, w, y0, rows, Coding::kModifiedHuffman);
        case 6:
            return Coded(m, x0, w, y0, rows);
        default:
            for (int y = y0; y < y0 + rows; ++y) {
                const Bytes row = PackedRow(m, x0, w, y);
                out.insert(out.end(), row.begin(), row.end());
            }
            return out;
    }
}

// The strip table and strips of one tile.
Bytes TileBody(const Model& m, int x0, int w, int y0, const std::vector<EtStrip>& strips) {
    // The whole table comes before the first strip's data, so the two are gathered apart and
    // joined at the end. Each entry has four bytes: coding, rows and a big-endian length. A strip
    // of coding 6 with 3 rows and 300 bytes is 6, 3, 1, 44.
    Bytes table, data;
    int y = y0;
    for (const EtStrip& s : strips) {
        const Bytes d = StripData(m, x0, w, y, s.rows, s.coding);
        table.push_back(std::uint8_t(s.coding));
        table.push_back(std::uint8_t(s.rows));
        table.push_back(std::uint8_t(d.size() >> 8));
        table.push_back(std::uint8_t(d.size()));
        data.insert(data.end(), d.begin(), d.end());
        y += s.rows;
    }
    table.insert(table.end(), data.begin(), data.end());
    return table;
}

// Strips of `per` rows for `rows` rows, cycling through the codings.
std::vector<EtStrip> Strips(int rows, int per, const std::vector<int>& codings, int& next) {
    // The counter belongs to the caller and runs on from tile to tile, so short tiles still get
    // through all the codings. 10 rows at 7 a strip give strips of 7 and 3.
    std::vector<EtStrip> out;
    for (int y = 0; y < rows; y += per)
        out.push_back({codings[std::size_t(next++) % codings.size()], std::min(per, rows - y)});
    return out;
}

// A version 3 file with its directory at 200, behind a record the reader skips.
Bytes BuildFileEt(const Model& m, int tw, int th, int placement, const std::vector<int>& codings,
                  int per) {
    const int across = (m.w + tw - 1) / tw, down = (m.h + th - 1) / th;
    // The width left over when tiles do not divide the image: 40 % 16 = 8. It is 0 when they fit,
    // and then no column is narrow.
    const int narrow = m.w % tw;
    Layout f;
    f.u8(0, 3);
    // Three records of 12 bytes follow, at 8, 20 and 32, each starting with its kind. Kind 7 is
    // the one to be skipped, kind 2 holds the width and height, and kind 1 the directory's offset.
    f.be32(4, 3);
    f.be32(8, 7), f.be32(12, 1), f.be32(16, 1);
    f.be32(20, 2), f.be32(24, std::uint32_t(m.w)), f.be32(28, std::uint32_t(m.h));
    f.be32(32, 1), f.be32(36, 200), f.be32(40, 0);
    // Has to agree with the 200 written into the record above.
    const std::size_t dir = 200;
    f.be32(dir, 0x12345678), f.be32(dir + 4, 3), f.be32(dir + 8, 2);
    f.be16(dir + 14, placement), f.be32(dir + 16, 300);
    f.be32(dir + 24, std::uint32_t(m.w)), f.be32(dir + 28, std::uint32_t(m.h));
    f.be32(dir + 32, std::uint32_t(tw)), f.be32(dir + 36, std::uint32_t(th));
    // Makes room for the tile table, 8 bytes a tile from dir + 40, before any tile is appended.
    // With 3 x 3 tiles the first tile starts at 200 + 40 + 72 = 312.
    f.grow(dir + 40 + 8 * std::size_t(across * down));
    int next = 0;
    for (int r = 0; r < down; ++r) {
        const int y0 = r * th;
        // In placements 1 and 3 the bottom tiles keep their full height and run past the image. In
        // the others they are cut: with 10 rows and tiles of 4, the last row of tiles has 2.
        const bool fullHeight = placement == 1 || placement == 3;
        const int rows = fullHeight ? th : std::min(th, m.h - y0);
        int x0 = 0;
        for (int c = 0; c < across; ++c) {
            const bool isNarrow =
                narrow != 0 && c == ((placement == 1 || placement == 3) ? 0 : across - 1);
            const int w = isNarrow ? narrow : tw;
            const std::size_t at = f.b.size();
            const Bytes body = TileBody(m, x0, w, y0, Strips(rows, per, codings, next));
            f.be32(at, 0x33323349);
            f.be32(at + 4, std::uint32_t((rows + per - 1) / per));
            f.append(body);
            const int t = r * across + c;
            // Tile offsets count from the directory and not from the start of the file; the length
            // covers the 8 bytes of magic and strip count as well.
            f.be32(dir + 40 + 8 * std::size_t(t), std::uint32_t(at - dir));
            f.be32(dir + 44 + 8 * std::size_t(t), std::uint32_t(f.b.size() - at));
            // Adds the actual width, since the narrow column may come first: widths of 8, 16 and
            // 16 start at 0, 8 and 24.
            x0 += w;
        }
    }
    return f.b;
}

TEST_F(TiledFormatTest, FileEtVersion3HandBuiltFilesRead) {
    const Model m = Sample(40, 10);
    // per is the most rows a strip may have. In the case of one oversized tile, BuildFileEt still
    // codes just the 40 columns and 10 rows of the image, although the directory says 64 x 64.
    struct Case {
        int tw, th, placement;
        std::vector<int> codings;
        int per;
    } cases[] = {
        {16, 4, 0, {6}, 4},                 // 3 x 3 tiles, the last column 8 wide
        {16, 4, 0, {1, 2, 3, 4, 5, 6}, 1},  // every coding, strips of one row
        {16, 4, 1, {6, 2, 1}, 3},           // the narrow column first
        {64, 64, 0, {6}, 64},               // one tile larger than the image
        {40, 10, 3, {4}, 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.tw) + "x" + std::to_string(c.th) + " placement " +
                     std::to_string(c.placement) + " per " + std::to_string(c.per));
        const Bytes file = BuildFileEt(m, c.tw, c.th, c.placement, c.codings, c.per);
        Imported in;
        Import(file, in);
        ASSERT_NE(in.image, nullptr) << in.status;
        EXPECT_EQ(in.error, 0) << in.status;
        EXPECT_EQ(in.format, RAST_FMT_FILEET_TILED);
        EXPECT_TRUE(ToModel(in.image) == m);
        EXPECT_EQ(rastGetImageRowDPI(in.image), 300.0);
    }
    // White strips (coding 0) take no data.
    Model white = m;
    // Clears rows 4 to 7, which are exactly the second of three tiles of 4 rows. With one strip a
    // tile, the codings 6, 0, 6 make that tile the one without data.
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 40; ++x) white.set(x, y, y >= 4 && y < 8 ? 0 : m.at(x, y));
    const Bytes file = BuildFileEt(white, 40, 4, 0, {6, 0, 6}, 4);
    Imported in;
    Import(file, in);
    ASSERT_NE(in.image, nullptr);
    EXPECT_TRUE(ToModel(in.image) == white);
}

// Version 2 is a single tile as wide as the page: an 8-byte header followed directly by the strip
// table, with no directory or magic. The resolution code sits in the high half of byte 1, so code
// 3 is stored as 0x30.
Bytes BuildFileEtV2(const Model& m, int resolutionCode, const std::vector<EtStrip>& strips) {
    Layout f;
    f.u8(0, 2);
    f.u8(1, std::uint8_t(resolutionCode << 4));
    f.be16(2, unsigned(strips.size()));
    f.be16(4, m.w), f.be16(6, m.h);
    f.append(TileBody(m, 0, m.w, 0, strips));
    return f.b;
}

TEST_F(TiledFormatTest, FileEtVersion2HandBuiltFilesRead) {
    const Model m = Sample(37, 9);
    // The rows add up to 2 + 3 + 0 + 4 = 9, the height of the image. The strip of no rows in the
    // middle must not shift the one after it.
    const std::vector<EtStrip> strips = {{1, 2}, {6, 3}, {0, 0}, {2, 4}};
    // Code 0 reads as 200 like code 1, and the codes 5 and 7 leave the image without a resolution.
    const struct {
        int code;
        double dpi;
    } resolutions[] = {{0, 200}, {1, 200}, {2, 300}, {3, 400}, {4, 100}, {5, 0}, {7, 0}};
    for (const auto& r : resolutions) {
        SCOPED_TRACE(r.code);
        Imported in;
        Import(BuildFileEtV2(m, r.code, strips), in);
        ASSERT_NE(in.image, nullptr) << in.status;
        EXPECT_EQ(in.error, 0);
        EXPECT_EQ(in.format, RAST_FMT_FILEET);
        EXPECT_TRUE(ToModel(in.image) == m);
        EXPECT_EQ(rastGetImageRowDPI(in.image), r.dpi);
        EXPECT_EQ(rastGetImageColumnDPI(in.image), r.dpi);
    }
    // Strips that hold fewer rows than the tile: the rows they have, then -10.
    Imported few;
    Import(BuildFileEtV2(m, 0, {{1, 2}, {6, 3}}), few);
    ASSERT_NE(few.image, nullptr);
    EXPECT_EQ(few.status, RIO_UNEXPECTED_EOF);
    EXPECT_EQ(few.error, RAST_ERR_FILE);
    // Row 3 lies in the second strip, which covers rows 2 to 4, so both strips present were kept.
    EXPECT_EQ(PixelIsBlackTPicture(few.image, 0, 3), m.at(0, 3));
}

TEST_F(TiledFormatTest, FileEtWrittenLayout) {
    rastImage img = rastAllocImage(3000, 2500);
    PutSpanTPicture(img, 2999, 2400, 2499, 1);
    // One resolution is stored, the row DPI cut to a whole number: 400.7 becomes the 400 expected
    // in the directory, and the 300 does not appear.
    rastSetImageDPI(img, 400.7, 300);
    const Bytes file = Export(img, RAST_FMT_FILEET);
    ASSERT_GT(file.size(), 1136u);
    // The version is in the top byte, then come two records: kind 2 with 2500 columns and 3000
    // rows, and kind 1 with the directory at 1024. The value at 28 completes the second record
    // with the byte count from the directory to the end of the file.
    const std::uint32_t header[] = {0x03000000, 2, 2, 2500, 3000, 1, 1024};
    for (int i = 0; i < 7; ++i) EXPECT_EQ(be32(file.data() + 4 * i), header[i]) << i;
    EXPECT_EQ(be32(file.data() + 28), file.size() - 1024);
    const std::uint32_t dir[] = {0x12345678, 3, 2, 0, 400, 0, 2500, 3000, 1024, 1024};
    for (int i = 0; i < 10; ++i) EXPECT_EQ(be32(file.data() + 1024 + 4 * i), dir[i]) << i;
    EXPECT_EQ(be32(file.data() + 1064), 1136u - 1024u);
    // Runs along with the tiles, relative to the directory. Each tile must start where the one
    // before ended, and after nine tiles the end must be that of the file.
    std::uint32_t end = 1136 - 1024;
    for (int t = 0; t < 9; ++t) {
        SCOPED_TRACE(t);
        const std::uint32_t offset = be32(file.data() + 1064 + 8 * t);
        EXPECT_EQ(offset, end);
        end += be32(file.data() + 1068 + 8 * t);
        const std::uint8_t* tile = file.data() + 1024 + offset;
        EXPECT_EQ(be32(tile), 0x33323349u);
        // The bottom tiles are cut to 3000 - 2 * 1024 = 952 rows, which take 15 strips of 64; a
        // full tile takes 16.
        const int rows = t / 3 == 2 ? 952 : 1024;
        EXPECT_EQ(be32(tile + 4), std::uint32_t((rows + 63) / 64));
        EXPECT_EQ(tile[8], 6);
        EXPECT_EQ(tile[9], 64);
    }
    EXPECT_EQ(end + 1024, file.size());
    Imported in;
    Import(file, in);
    ASSERT_NE(in.image, nullptr);
    EXPECT_EQ(in.error, 0);
    EXPECT_EQ(PixelIsBlackTPicture(in.image, 2450, 2999), 1);
    EXPECT_EQ(PixelIsBlackTPicture(in.image, 2399, 2999), 0);
    rastFreeImage(img);

    rastImage small = rastAllocImage(50, 100);
    const Bytes one = Export(small, RAST_FMT_FILEET);
    // An image smaller than a tile keeps the tile width of 1024 but has its tile height cut to 50
    // rows. With one table entry the tile starts at 1024 + 40 + 8 = 1072, and its single strip
    // holds all 50 rows.
    EXPECT_EQ(be32(one.data() + 1056), 1024u);
    EXPECT_EQ(be32(one.data() + 1060), 50u);
    EXPECT_EQ(be32(one.data() + 1072), 0x33323349u);
    EXPECT_EQ(be32(one.data() + 1076), 1u);
    EXPECT_EQ(one[1080], 6);
    EXPECT_EQ(one[1081], 50);
    rastFreeImage(small);
}

TEST_F(TiledFormatTest, FileEtRefusals) {
    const Model m = Sample(40, 10);
    const Bytes good = BuildFileEt(m, 16, 4, 0, {6}, 4);
    ASSERT_EQ(ImportStatus(good), 0);
    // The first table entry is at dir + 40 = 240, and its offset counts from the directory at 200.
    const std::size_t tile0 = 200 + be32(good.data() + 240);
    // Each case replaces a big-endian 32-bit value. The width of 0xFFFFFFFF is expected to load:
    // rounding the tile count up in 32 bits would wrap, as 40 + 0xFFFFFFFF - 1 gives 38 and so no
    // tiles at all.
    struct Case {
        std::size_t at;
        std::uint32_t value;
        int format, status;
    } cases[] = {
        {4, 0x7FFFFFFF, 0, RIO_STREAM_IO},                 // records beyond the file
        {200, 0x12345679, 0, RIO_BAD_HEADER},              // directory magic
        {tile0, 0x33323348, 0, RIO_BAD_HEADER},            // tile magic
        {tile0 + 4, 0, 0, RIO_BAD_HEADER},                 // a tile without strips
        {tile0 + 4, 0x10000000, 0, RIO_STREAM_IO},         // strips beyond the file
        {232, 0, 0, RIO_BAD_HEADER},                       // tile width 0
        {232, 0xFFFFFFFF, 0, 0},                           // one tile as wide as the image
        {236, 1, 0, RIO_STREAM_IO},                        // 30 tiles: a table beyond the file
        {240, 0x7FFFFFF0, 0, RIO_STREAM_IO},               // a tile beyond the file
        {0, 0x04000000, RAST_FMT_FILEET, RIO_BAD_HEADER},  // version 4
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.at);
        Bytes b = good;
        rastkit::rio::putBe32(b.data() + c.at, c.value);
        EXPECT_EQ(ImportStatus(b, c.format), c.status);
    }
    // A tile width of 1 makes more tile columns than are read side by side.
    Model wide(5000, 1);
    EXPECT_EQ(ImportStatus(BuildFileEt(wide, 1, 1, 0, {0}, 1)), RIO_BAD_HEADER);
    // A coding above 6 is not implemented.
    Bytes seven = BuildFileEtV2(m, 0, {{7, 10}});
    // The strip of coding 7 does have data, the packed rows from StripData, so the status comes
    // from the coding and not from a short file.
    Imported in;
    Import(seven, in);
    EXPECT_EQ(in.status, RIO_NOT_IMPLEMENTED);
}

}  // namespace
}  // namespace rkt
