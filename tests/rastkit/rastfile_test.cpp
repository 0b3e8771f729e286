// The raster file layer: detection, the save mapping, round trips of every format the
// kit writes, and damaged files.
#include "rastkit/rastfile_fixture.h"
#include "rastkit/rastfile_rcb.h"

namespace rkt {
namespace {

// Takes model drawings through the file layer and back: a drawing becomes a kit image, Export
// writes it to a temporary file and returns the bytes, Import reads them again, and the pixels are
// compared with the model. Import copies the kit's error and file status into an Imported right
// after the call, so later kit calls can't disturb what a test looks at. Cut and damaged files are
// made by editing exported bytes, which keeps the rest of such a file well formed. Further tests
// cover detection by leading bytes and the choice of a format from a file name.
class RastFileTest : public KitTest {};

// One format to write. The flag decides which densities the round trip sets and expects: 300 by
// 400 where both survive, 300 by 300 where only one is stored.
struct WrittenFormat {
    int format;
    bool keepsBothResolutions;  // CALS carries one density only
};
const WrittenFormat kWritten[] = {
    {RAST_FMT_GTX_RNL, true},
    {RAST_FMT_GTX_G3, true},
    {RAST_FMT_GTX_G4, true},
    {RAST_FMT_CALS, false},
    {RAST_FMT_TIFF, true},
    {RAST_FMT_TIFF_G4_STRIPS, true},
    {RAST_FMT_TIFF_RAW_STRIPS, true},
    {RAST_FMT_TIFF_G3_STRIPS, true},
    {RAST_FMT_PCX, true},
};

TEST_F(RastFileTest, RoundTripsKeepPixelsAndResolution) {
    for (const WrittenFormat& wf : kWritten) {
        for (const Size& s : OddSizes()) {
            SCOPED_TRACE("format " + std::to_string(wf.format) + " " + Describe(s));
            // The seed depends on the size alone, so the formats are all given the same drawing
            // for a size; 33x65 has seed 33 * 7 + 65 = 296.
            const Model m = Drawing(s.w, s.h, unsigned(s.w * 7 + s.h));
            rastImage img = FromModel(m);
            // Unequal densities make an exchange of rows and columns visible, which equal ones
            // would hide.
            rastSetImageDPI(img, 300.0, wf.keepsBothResolutions ? 400.0 : 300.0);
            bool ok = false;
            const Bytes file = Export(img, wf.format, &ok);
            // Freed before the first assertion that could return early. From here on the pixels
            // can come only from the file bytes.
            rastFreeImage(img);
            ASSERT_TRUE(ok) << rastFileStatus();
            Imported in;
            Import(file, in);
            ASSERT_NE(in.image, nullptr) << in.status;
            EXPECT_EQ(in.error, 0);
            // The strip codes choose a way of writing; the reader reports those files as plain
            // TIFF. The other codes come back as they were written.
            EXPECT_EQ(in.format, wf.format == RAST_FMT_TIFF_G4_STRIPS ||
                                         wf.format == RAST_FMT_TIFF_RAW_STRIPS ||
                                         wf.format == RAST_FMT_TIFF_G3_STRIPS
                                     ? RAST_FMT_TIFF
                                     : wf.format);
            EXPECT_TRUE(ToModel(in.image) == m);
            EXPECT_DOUBLE_EQ(rastGetImageRowDPI(in.image), 300.0);
            EXPECT_DOUBLE_EQ(rastGetImageColumnDPI(in.image),
                             wf.keepsBothResolutions ? 400.0 : 300.0);
        }
    }
}

// The strips of a whole image coded side by side: the same pixels back, and the same
// bytes on any number of threads. Heights cross strip boundaries (and end inside a strip
// and a tile), with a black band of whole tiles across a boundary and a white strip.
TEST_F(RastFileTest, StripsCodedOnSeveralThreadsMakeOneFile) {
    // The third height leaves 37 rows for its last strip, the fourth fills one strip exactly, and
    // the fifth leaves a single row for a fourth strip.
    const std::vector<Size> sizes = {{1, 1},
                                     {33, 65},
                                     {97, 2 * rastG4StripRows + 37},
                                     {1000, rastG4StripRows},
                                     {70, 3 * rastG4StripRows + 1}};
    for (const Size& s : sizes) {
        SCOPED_TRACE(Describe(s));
        Model m = Drawing(s.w, s.h, unsigned(s.w * 3 + s.h));
        // The band has 80 rows, 40 on each side of the first boundary, enough to contain a whole
        // row of 32-row tiles. Model::set drops coordinates outside the drawing, so short drawings
        // need no check here.
        for (int y = rastG4StripRows - 40; y < rastG4StripRows + 40; ++y)
            for (int x = 0; x < s.w; ++x) m.set(x, y, 1);
        // Whitens the third strip: in the tallest drawing a complete strip, in the 97 column one
        // the last 37 rows.
        for (int y = 2 * rastG4StripRows; y < 3 * rastG4StripRows; ++y)
            for (int x = 0; x < s.w; ++x) m.set(x, y, 0);
        rastImage img = FromModel(m);
        rastSetImageDPI(img, 300.0, 400.0);
        Bytes first;
        // One thread has to come first: its file is imported and checked, then serves as the
        // reference for the other counts.
        for (int threads : {1, 2, 3, 8}) {
            std::FILE* f = std::tmpfile();
            ASSERT_EQ(rastExportImageG4Strips(img, f, threads), 1) << threads;
            const Bytes file = ReadAll(f);
            std::fclose(f);
            if (threads == 1) {
                first = file;
                Imported in;
                Import(file, in);
                ASSERT_NE(in.image, nullptr) << in.status;
                EXPECT_EQ(in.error, 0);
                EXPECT_EQ(in.format, RAST_FMT_TIFF);
                EXPECT_TRUE(ToModel(in.image) == m);
                EXPECT_DOUBLE_EQ(rastGetImageRowDPI(in.image), 300.0);
                EXPECT_DOUBLE_EQ(rastGetImageColumnDPI(in.image), 400.0);
            } else {
                EXPECT_TRUE(file == first) << threads << " threads";
            }
        }
        rastFreeImage(img);
    }
}

TEST_F(RastFileTest, WindowExportWritesTheInclusiveWindowOnly) {
    const Model m = Drawing(120, 90, 5);
    rastImage img = FromModel(m);
    // Both ends belong to the window: 74 - 10 + 1 = 65 columns and 60 - 20 + 1 = 41 rows. It
    // starts and ends inside tiles, so its rows can't be taken over as whole words.
    const G_EXTENTS window{10, 20, 74, 60};
    for (int format : {RAST_FMT_GTX_RNL, RAST_FMT_TIFF, RAST_FMT_PCX, RAST_FMT_CALS}) {
        SCOPED_TRACE(format);
        const Bytes file = Export(img, format, nullptr, &window);
        Imported in;
        Import(file, in);
        ASSERT_NE(in.image, nullptr);
        Model want(65, 41);
        for (int y = 0; y < 41; ++y)
            for (int x = 0; x < 65; ++x) want.set(x, y, m.at(x + 10, y + 20));
        EXPECT_TRUE(ToModel(in.image) == want);
    }
    rastFreeImage(img);
}

TEST_F(RastFileTest, DetectionByFirstBytes) {
    // Each literal supplies exactly five bytes before its terminator. Some are split because a hex
    // escape swallows the hex digits after it: \x5F followed directly by abc would be read as one
    // escape.
    struct Case {
        const char* bytes;
        int format;
    } cases[] = {
        {"II*\0\0", RAST_FMT_TIFF},
        {"MM\0*\0", RAST_FMT_TIFF},
        {"DIxyz", RAST_FMT_DSI},
        {"srcdo", RAST_FMT_CALS},
        {"GTX \0", RAST_FMT_GTX_RNL},
        {"GTX \1", RAST_FMT_GTX_G3},
        {"GTX\0\2", RAST_FMT_GTX_G4},
        {"NSC \0", RAST_FMT_GTX_RNL},
        {"GTX \3", RIO_UNKNOWN_FORMAT},
        {"GTX-\0", RIO_UNKNOWN_FORMAT},
        {"\x9BNabc", RAST_FMT_MMR},
        {"\x9B\x5F"
         "abc",
         RAST_FMT_MMR},
        {"\0\0\0\0\x9B", RAST_FMT_C4},
        {"\x80\0\0\0x", RAST_FMT_C4},
        {"\x0A\5\1\1\0", RAST_FMT_PCX},
        {"\2abcd", RAST_FMT_FILEET},
        {"\3abcd", RAST_FMT_FILEET_TILED},
        {"\x12xyzw", RAST_FMT_FIXED_PAGE},
        {"\x08\x09xyz", RAST_FMT_INTERGRAPH},
        {"\x08\x01xyz", RIO_UNKNOWN_FORMAT},
        {"\x9B"
         "Axyz",
         RIO_UNKNOWN_FORMAT},
        {"hello", RIO_UNKNOWN_FORMAT},
    };
    // For GTX the fourth byte may be a space or zero, and the fifth selects the coding from 0 to
    // 2; a 3 there or a dash in fourth place makes the format unknown.
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "format " << c.format);
        std::uint8_t b[5];
        // Copied by length, since several cases contain zero bytes that would end a string copy
        // early.
        std::memcpy(b, c.bytes, 5);
        EXPECT_EQ(rastkit::rio::rioDetectFormat(b), c.format) << c.bytes;
    }
}

TEST_F(RastFileTest, ShortAndUnknownFilesAreRefusedBeforeAnyImage) {
    // Import overwrites the fields without freeing what they held, so each call here gets an
    // Imported of its own.
    Imported four;
    // One byte short of the five that detection takes, so the result is a stream error although
    // the start looks like GTX.
    Import(Bytes{'G', 'T', 'X', ' '}, four);
    EXPECT_EQ(four.image, nullptr);
    EXPECT_EQ(four.status, RIO_STREAM_IO);
    EXPECT_EQ(four.error, RAST_ERR_FILE);

    Imported unknown;
    Import(Bytes{'h', 'e', 'l', 'l', 'o', '!'}, unknown);
    EXPECT_EQ(unknown.status, RIO_UNKNOWN_FORMAT);

    // Formats this build does not carry (plotter output) answer "not implemented".
    Imported plot;
    // The format is given as 8 instead of being detected; by detection these first bytes would
    // mean RAST_FMT_DSI.
    Import(Bytes{'D', 'I', 0, 0, 0, 0, 0, 0}, plot, 8);
    EXPECT_EQ(plot.image, nullptr);
    EXPECT_EQ(plot.status, RIO_NOT_IMPLEMENTED);

    Imported outOfTable;
    // Format 35 is refused even though the bytes themselves start like a GTX file: a given format
    // is not replaced by a detected one.
    Import(Bytes{'G', 'T', 'X', ' ', 0, 0, 0, 0}, outOfTable, 35);
    EXPECT_EQ(outOfTable.status, RIO_UNKNOWN_FORMAT);
}

TEST_F(RastFileTest, SaveMappingByExtension) {
    // Letter case counts: cg4 and CG4 give 6, but the mixed Cg4 falls back to 10. That is also the
    // answer for png and for a name without an extension.
    struct Case {
        const char* name;
        int format;
    } cases[] = {{"a.cg4", 6},  {"a.CG4", 6}, {"a.Cg4", 10}, {"a.g4", 5},   {"a.G3", 4},
                 {"a.B4", 33},  {"a.rnl", 3}, {"a.DSI", 13}, {"a.c4", 32},  {"a.Img", 25},
                 {"a.pcx", 20}, {"a.RLC", 7}, {"a.mmr", 34}, {"a.cit", 31}, {"a.tif", 10},
                 {"a.png", 10}, {"noext", 10}};
    for (const Case& c : cases) EXPECT_EQ(rastFormatForFileName(c.name), c.format) << c.name;
}

// Every prefix of a valid file: a header cut short gives no image; a body cut short
// keeps the rows read so far and reports the failure. Flipped header bytes never crash.
TEST_F(RastFileTest, TruncatedAndCorruptedFilesFailCleanly) {
    const Model m = Drawing(70, 45, 11);
    rastImage img = FromModel(m);
    rastSetImageDPI(img, 200, 200);
    // headerBytes is the length without which no image may come back. TIFF has 0 because its
    // directory may lie anywhere in the file, so the lower bound always holds and the upper one is
    // skipped.
    struct Fmt {
        int format;
        std::size_t headerBytes;
    } formats[] = {{RAST_FMT_GTX_RNL, 128}, {RAST_FMT_GTX_G3, 128}, {RAST_FMT_GTX_G4, 128},
                   {RAST_FMT_CALS, 2048},   {RAST_FMT_PCX, 128},    {RAST_FMT_TIFF, 0}};
    for (const Fmt& f : formats) {
        SCOPED_TRACE(f.format);
        const Bytes full = Export(img, f.format);
        ASSERT_GT(full.size(), f.headerBytes);
        // Past the header the cuts advance by about a 97th of the file: 9700 bytes give steps of
        // 100. The minimum of 1 matters for files under 97 bytes, where a step of 0 would never
        // end the loop.
        const std::size_t step = std::max<std::size_t>(1, full.size() / 97);
        for (std::size_t cut = 0; cut < full.size(); cut += (cut < f.headerBytes + 8 ? 1 : step)) {
            Imported in;
            Import(Bytes(full.begin(), full.begin() + long(cut)), in);
            if (in.image == nullptr) {
                EXPECT_LT(in.status, 0) << cut;
                EXPECT_NE(in.status, RIO_EOP) << cut;
                EXPECT_NE(in.error, 0) << cut;
                if (f.headerBytes) {
                    // With the header and eight more bytes present, a longer prefix has to give an
                    // image, however little of the body is left.
                    EXPECT_LE(cut, f.headerBytes + 8);
                }
            } else {
                EXPECT_GE(cut, f.headerBytes) << cut;
                // Whatever came back is a prefix of the image's rows, and the loss is reported
                // unless only white rows were lost.
                const Model got = ToModel(in.image);
                ASSERT_EQ(got.w, m.w);
                ASSERT_EQ(got.h, m.h);
                if (in.error == 0) {
                    EXPECT_TRUE(got == m) << cut;
                } else {
                    EXPECT_EQ(in.error, RAST_ERR_FILE);
                    EXPECT_LT(in.status, -1);
                }
            }
        }
        // A fixed seed for each format repeats the same damage on each run, so a failing trial can
        // be reproduced.
        std::mt19937 rng(unsigned(f.format));
        const std::size_t headerSpan =
            f.headerBytes ? f.headerBytes : std::min<std::size_t>(full.size(), 200);
        for (int trial = 0; trial < 300; ++trial) {
            Bytes bad = full;
            // Two draws may hit the same byte or write the value already there, and some header
            // bytes may not matter. An import that succeeds is therefore accepted; only a refusal
            // has to set an error.
            for (int k = 0; k < 3; ++k) bad[rng() % headerSpan] = std::uint8_t(rng());
            Imported in;
            Import(bad, in);
            if (!in.image) {
                EXPECT_NE(in.error, 0);
            }
        }
    }
    rastFreeImage(img);
}

TEST_F(RastFileTest, DeclaredSizesBeyondTheLimitsAllocateNothingLarge) {
    rastImage img = rastAllocImage(8, 8);
    const Bytes gtx = Export(img, RAST_FMT_GTX_G4);
    const Bytes pcx = Export(img, RAST_FMT_PCX);
    rastFreeImage(img);
    struct Case {
        Bytes bytes;
        int status;
    };
    std::vector<Case> cases;
    Bytes b = gtx;  // width 2^31 - 1
    // As the expected statuses show, the column count sits at offset 30 and the row count at 26,
    // high byte first.
    rastkit::rio::putBe32(b.data() + 30, 0x7FFFFFFF);
    cases.push_back({b, RIO_COLUMNS});
    b = gtx;  // height of 4 billion rows
    rastkit::rio::putBe32(b.data() + 26, 0xFFFFFFF0);
    cases.push_back({b, RIO_ROWS});
    b = gtx;  // each side allowed, but too many tiles together
    // 2^19 pixels a side are 2^14 tiles of 32, so both sides together ask for 2^28 tiles.
    rastkit::rio::putBe32(b.data() + 26, 1 << 19);
    rastkit::rio::putBe32(b.data() + 30, 1 << 19);
    cases.push_back({b, RIO_ROWS});
    b = gtx;  // a header length claiming 2 GB of extra header data
    rastkit::rio::putBe32(b.data() + 10, 0x7FFFFFFF);
    cases.push_back({b, RIO_STREAM_IO});
    b = gtx;
    // No rows at all is refused with the same status as too many.
    rastkit::rio::putBe32(b.data() + 26, 0);
    cases.push_back({b, RIO_ROWS});
    b = pcx;  // bytes per line shorter than the width
    rastkit::rio::putLe16(b.data() + 66, 0);
    cases.push_back({b, RIO_BAD_HEADER});
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "status " << c.status);
        const std::size_t before = rastMemoryInUse();
        Imported in;
        Import(c.bytes, in);
        EXPECT_EQ(in.image, nullptr);
        EXPECT_EQ(in.status, c.status);
        // The peak is compared, not the current use, because a big block taken and given back
        // during the import would not show in the latter. The allowance is one megabyte.
        EXPECT_LT(rastMemoryPeak() - before, std::size_t(1) << 20);
    }
}

}  // namespace
}  // namespace rkt
