// TIFF files made by libtiff itself, in every bilevel compression and layout, read
// through the kit; and damaged TIFF data.
#include <tiffio.h>
#include <unistd.h>

#include <atomic>
#include <thread>

#include "rastkit/rastfile_fixture.h"

namespace rkt {
namespace {

// One row of settings for MakeTiff. The rows are initialised by position, so a new field belongs
// at the end: {"g4 strips", COMPRESSION_CCITTFAX4, 0, FILLORDER_MSB2LSB, 7} reaches rowsPerStrip
// and leaves the later fields at their defaults.
struct Layout {
    const char* name;
    std::uint16_t compression;
    std::uint32_t t4options = 0;  // Group 3 options, or Group 4 options
    std::uint16_t fillOrder = FILLORDER_MSB2LSB;
    std::uint32_t rowsPerStrip = 0;  // 0: one strip
    // A nonzero tile wins over rowsPerStrip. TIFF asks for tile sides that are multiples of 16,
    // and MakeTiff counts on whole bytes when it uses tile / 8 as the row stride.
    std::uint32_t tile = 0;          // tile side; 0: strips
    std::uint16_t photometric = PHOTOMETRIC_MINISWHITE;
};

// Writes the pages with libtiff and returns the file's bytes.
Bytes MakeTiff(const std::vector<Model>& pages, const Layout& l, float xres = 0, float yres = 0,
               std::uint16_t unit = RESUNIT_INCH) {
    // The process id keeps test processes running side by side apart. Within one process the name
    // is the same for each call, so two threads must not be in here at once.
    const std::string path =
        ::testing::TempDir() + "fixture_" + std::to_string(::getpid()) + ".tif";
    TIFF* t = TIFFOpen(path.c_str(), "w");
    // ASSERT_NE needs a function that returns void, hence the expectation followed by an explicit
    // return of no bytes.
    EXPECT_NE(t, nullptr);
    if (!t) return {};
    for (const Model& m : pages) {
        TIFFSetField(t, TIFFTAG_IMAGEWIDTH, std::uint32_t(m.w));
        TIFFSetField(t, TIFFTAG_IMAGELENGTH, std::uint32_t(m.h));
        TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 1);
        TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 1);
        // The compression goes in before the Group 3 and Group 4 options, because libtiff knows
        // those tags only once the codec that owns them has been chosen.
        TIFFSetField(t, TIFFTAG_COMPRESSION, l.compression);
        TIFFSetField(t, TIFFTAG_PHOTOMETRIC, l.photometric);
        TIFFSetField(t, TIFFTAG_FILLORDER, l.fillOrder);
        if (l.compression == COMPRESSION_CCITTFAX3)
            TIFFSetField(t, TIFFTAG_GROUP3OPTIONS, l.t4options);
        if (l.compression == COMPRESSION_CCITTFAX4 && l.t4options)
            TIFFSetField(t, TIFFTAG_GROUP4OPTIONS, l.t4options);
        // With xres at 0 none of the three resolution tags is written, whatever yres and unit
        // hold; ResolutionUnits uses this for its file without a resolution.
        if (xres > 0) {
            TIFFSetField(t, TIFFTAG_XRESOLUTION, xres);
            TIFFSetField(t, TIFFTAG_YRESOLUTION, yres);
            TIFFSetField(t, TIFFTAG_RESOLUTIONUNIT, unit);
        }
        if (pages.size() > 1) TIFFSetField(t, TIFFTAG_SUBFILETYPE, FILETYPE_PAGE);
        // Gives the bit to store for a pixel. A set pixel is stored as 1 when the minimum is white
        // and as 0 when the minimum is black: there the two sides are both true, so the comparison
        // yields false.
        auto bit = [&](int x, int y) {
            return (m.at(x, y) != 0) != (l.photometric == PHOTOMETRIC_MINISBLACK);
        };
        if (l.tile) {
            TIFFSetField(t, TIFFTAG_TILEWIDTH, l.tile);
            TIFFSetField(t, TIFFTAG_TILELENGTH, l.tile);
            // The size comes from the tags set so far, so this has to follow the tile width and
            // length. A 32 x 32 tile takes 32 rows of 4 bytes, 128 in all.
            std::vector<std::uint8_t> buf(std::size_t(TIFFTileSize(t)));
            // Steps by whole tiles, so the last column and row of tiles may reach past the image.
            // A width of 97 with tiles of 32 starts tiles at 0, 32, 64 and 96, the last holding a
            // single image column; the positions outside keep 0 bits.
            for (std::uint32_t ty = 0; ty < std::uint32_t(m.h); ty += l.tile)
                for (std::uint32_t tx = 0; tx < std::uint32_t(m.w); tx += l.tile) {
                    // The loops below only set bits, so without this the tile before would show
                    // through.
                    std::fill(buf.begin(), buf.end(), 0);
                    for (std::uint32_t r = 0; r < l.tile; ++r)
                        for (std::uint32_t c = 0; c < l.tile; ++c)
                            if (bit(int(tx + c), int(ty + r)) && int(tx + c) < m.w &&
                                int(ty + r) < m.h)
                                buf[r * (l.tile / 8) + c / 8] |= std::uint8_t(0x80 >> (c % 8));
                    EXPECT_GE(TIFFWriteTile(t, buf.data(), tx, ty, 0, 0), 0);
                }
        } else {
            // A strip height of 0 becomes the page height, which gives one strip. With 7 rows a
            // strip, 33 rows make five strips, the last of 5 rows.
            TIFFSetField(t, TIFFTAG_ROWSPERSTRIP,
                         l.rowsPerStrip ? l.rowsPerStrip : std::uint32_t(m.h));
            // Rounded up to whole bytes: 97 pixels take 13. The pixels go in high bit first
            // whatever l.fillOrder says; the fill order tag leaves any turning of the bits to
            // libtiff.
            std::vector<std::uint8_t> row((m.w + 7) / 8);
            for (int y = 0; y < m.h; ++y) {
                std::fill(row.begin(), row.end(), 0);
                for (int x = 0; x < m.w; ++x)
                    if (bit(x, y)) row[x / 8] |= std::uint8_t(0x80 >> (x % 8));
                // Rows are handed over from top to bottom, as the compressing codecs need: they
                // cannot go back to an earlier row of a strip.
                EXPECT_GE(TIFFWriteScanline(t, row.data(), std::uint32_t(y), 0), 0);
            }
        }
        // Ends the page and starts an empty directory, which is why each page sets all its tags
        // again inside the loop.
        TIFFWriteDirectory(t);
    }
    // Closing writes out what libtiff still holds, so it comes before the file is read back.
    TIFFClose(t);
    Bytes b = ReadPath(path);
    std::remove(path.c_str());
    return b;
}

// The strip heights are chosen against the image sizes of EveryCompressionAndLayoutLoads: with 33
// rows, strips of 7, 16 and 5 end in short strips of 5, 1 and 3 rows. For the 1 x 1 image each
// strip height and tile side here is larger than the image.
const Layout kLayouts[] = {
    {"none", COMPRESSION_NONE},
    {"packbits", COMPRESSION_PACKBITS},
    {"ccitt rle", COMPRESSION_CCITTRLE},
    {"g3 1d", COMPRESSION_CCITTFAX3, 0},
    {"g3 1d aligned", COMPRESSION_CCITTFAX3, GROUP3OPT_FILLBITS},
    {"g3 2d", COMPRESSION_CCITTFAX3, GROUP3OPT_2DENCODING},
    {"g4", COMPRESSION_CCITTFAX4},
    {"g4 lsb first", COMPRESSION_CCITTFAX4, 0, FILLORDER_LSB2MSB},
    {"g3 2d lsb first", COMPRESSION_CCITTFAX3, GROUP3OPT_2DENCODING, FILLORDER_LSB2MSB},
    {"none lsb first", COMPRESSION_NONE, 0, FILLORDER_LSB2MSB},
    {"g4 strips", COMPRESSION_CCITTFAX4, 0, FILLORDER_MSB2LSB, 7},
    {"g3 strips", COMPRESSION_CCITTFAX3, GROUP3OPT_2DENCODING, FILLORDER_MSB2LSB, 16},
    {"packbits strips", COMPRESSION_PACKBITS, 0, FILLORDER_MSB2LSB, 5},
    {"none tiles", COMPRESSION_NONE, 0, FILLORDER_MSB2LSB, 0, 32},
    {"packbits tiles", COMPRESSION_PACKBITS, 0, FILLORDER_MSB2LSB, 0, 16},
    {"g4 tiles", COMPRESSION_CCITTFAX4, 0, FILLORDER_MSB2LSB, 0, 48},
    {"g4 min-is-black", COMPRESSION_CCITTFAX4, 0, FILLORDER_MSB2LSB, 0, 0, PHOTOMETRIC_MINISBLACK},
    {"g4 strips lsb first min-is-black", COMPRESSION_CCITTFAX4, 0, FILLORDER_LSB2MSB, 5, 0,
     PHOTOMETRIC_MINISBLACK},
    {"g4 uncompressed mode allowed", COMPRESSION_CCITTFAX4, GROUP4OPT_UNCOMPRESSED},
};

class TiffTest : public KitTest {};

TEST_F(TiffTest, EveryCompressionAndLayoutLoads) {
    for (const Layout& l : kLayouts) {
        // 97 columns leave one pixel in a thirteenth byte, 1 x 1 is the smallest page, and 200
        // columns fill 25 bytes exactly.
        for (const Size& s : {Size{97, 130}, Size{1, 1}, Size{200, 33}}) {
            SCOPED_TRACE(std::string(l.name) + " " + Describe(s));
            const Model m = Drawing(s.w, s.h, unsigned(s.w + 3 * s.h));
            // The two resolutions differ so that swapped axes would show: the x resolution must
            // come back as the row DPI and the y resolution as the column DPI.
            const Bytes file = MakeTiff({m}, l, 300.0f, 150.0f);
            Imported in;
            Import(file, in);
            ASSERT_NE(in.image, nullptr) << in.status;
            EXPECT_EQ(in.error, 0);
            EXPECT_EQ(in.format, RAST_FMT_TIFF);
            EXPECT_TRUE(ToModel(in.image) == m);
            EXPECT_DOUBLE_EQ(rastGetImageRowDPI(in.image), 300.0);
            EXPECT_DOUBLE_EQ(rastGetImageColumnDPI(in.image), 150.0);
        }
    }
}

TEST_F(TiffTest, ResolutionUnits) {
    const Model m = Drawing(20, 10, 1);
    const Layout g4{"g4", COMPRESSION_CCITTFAX4};
    // A resolution of 0 leaves the tags out and reads as 0. 100 per centimetre is 100 x 2.54 = 254
    // per inch. Without a unit, 300 says nothing about inches, so the result is 0 again.
    struct Case {
        float res;
        std::uint16_t unit;
        double dpi;
    } cases[] = {
        {0, RESUNIT_INCH, 0.0}, {100, RESUNIT_CENTIMETER, 254.0}, {300, RESUNIT_NONE, 0.0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "res " << c.res << " "
                                        << "unit " << c.unit << " "
                                        << "dpi " << c.dpi);
        Imported in;
        Import(MakeTiff({m}, g4, c.res, c.res, c.unit), in);
        ASSERT_NE(in.image, nullptr);
        // A tolerance, not equality, since the value passes through a float tag and the conversion
        // by 2.54.
        EXPECT_NEAR(rastGetImageRowDPI(in.image), c.dpi, 1e-3);
        EXPECT_NEAR(rastGetImageColumnDPI(in.image), c.dpi, 1e-3);
    }
}

TEST_F(TiffTest, PagesByIndex) {
    // The three pages differ in size as well as content, so a page read with another page's
    // dimensions cannot compare equal.
    const std::vector<Model> pages = {Drawing(40, 30, 1), Drawing(64, 20, 2), Drawing(17, 50, 3)};
    const Bytes file = MakeTiff(pages, Layout{"g4", COMPRESSION_CCITTFAX4});
    for (int p = 0; p < 3; ++p) {
        Imported in;
        Import(file, in, 0, p);
        ASSERT_NE(in.image, nullptr);
        EXPECT_TRUE(ToModel(in.image) == pages[std::size_t(p)]) << p;
        EXPECT_EQ(in.info->pages, 3);
    }
    Imported beyond;
    // Pages count from 0, so 3 is the first index past the end. It must give a status and no
    // image, not the last page again.
    Import(file, beyond, 0, 3);
    EXPECT_EQ(beyond.image, nullptr);
    EXPECT_EQ(beyond.status, RIO_BAD_PARAMETER);

    // Writing leaves the stream positioned at its end, and the page count is asked for without
    // rewinding it first.
    std::FILE* f = std::tmpfile();
    std::fwrite(file.data(), 1, file.size(), f);
    EXPECT_EQ(rastTiffPageCount(f), 3);
    std::fclose(f);
}

TEST_F(TiffTest, NonBilevelImagesAreRefused) {
    const std::string path = ::testing::TempDir() + "gray_" + std::to_string(::getpid()) + ".tif";
    TIFF* t = TIFFOpen(path.c_str(), "w");
    ASSERT_NE(t, nullptr);
    TIFFSetField(t, TIFFTAG_IMAGEWIDTH, 4u);
    TIFFSetField(t, TIFFTAG_IMAGELENGTH, 2u);
    // Eight bits a sample is what makes this file unacceptable; otherwise it is a well-formed page
    // of 4 x 2 pixels in one strip.
    TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
    TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, 2u);
    std::uint8_t row[4] = {0, 50, 100, 200};
    TIFFWriteScanline(t, row, 0, 0);
    TIFFWriteScanline(t, row, 1, 0);
    TIFFClose(t);
    Imported in;
    Import(ReadPath(path), in);
    std::remove(path.c_str());
    EXPECT_EQ(in.image, nullptr);
    EXPECT_EQ(in.status, RIO_NOT_SUPPORTED);
}

// Damaged Group 4 data that libtiff only warns about still fails the import, and the
// rows before the damage are kept.
TEST_F(TiffTest, CorruptStripIsAFailure) {
    // Each row has a pixel in every fifth column, starting at (3 * y) % 17: row 0 at 0, row 1 at
    // 3, row 6 at 1. Neighbouring rows differ, and Group 4 codes a row against the one above it,
    // so damage tends to carry into later rows.
    Model m(64, 40);
    for (int y = 0; y < 40; ++y)
        for (int x = (y * 3) % 17; x < 64; x += 5) m.set(x, y, 1);
    const Bytes file = MakeTiff({m}, Layout{"g4", COMPRESSION_CCITTFAX4});
    // libtiff writes the strip right after the 8-byte header.
    int failures = 0;
    for (std::size_t at = 40; at < 60 && at < file.size(); ++at) {
        Bytes bad = file;
        // Turns over all eight bits of one byte, in a fresh copy for each position, so damage does
        // not add up.
        bad[at] = std::uint8_t(~bad[at]);
        Imported in;
        Import(bad, in);
        ASSERT_NE(in.image, nullptr) << at;
        // Either outcome is accepted for a position, but not a mix: an error must come with
        // RIO_BAD_DATA, and no error means the picture has to be intact.
        if (in.error != 0) {
            ++failures;
            EXPECT_EQ(in.status, RIO_BAD_DATA);
        } else {
            EXPECT_TRUE(ToModel(in.image) == m) << "damage at " << at << " passed unnoticed";
        }
    }
    // Without this the test would also pass if no position had led to a failure.
    EXPECT_GT(failures, 0);
}

// libtiff's own reading of a file row by row: the rows up to its first complaint, and
// whether it complained.
std::vector<Bytes> RawStrips(const Bytes& file);

// The reference that an import is compared with. While reading, good is also the index of the next
// row, so only rows 0 to good - 1 hold pixels from the file.
struct LibtiffRows {
    Model rows;
    int good = 0;  // rows read before the first complaint
    bool complained = false;
};
// libtiff's handlers are plain function pointers without a context argument, so the count has to
// be global. It has no lock, so ReadWithLibtiff must not run on two threads at once.
int g_libtiffMessages = 0;
void CountLibtiffMessage(const char*, const char*, va_list) { ++g_libtiffMessages; }
LibtiffRows ReadWithLibtiff(const Bytes& file, int w, int h) {
    LibtiffRows out{Model(w, h)};
    const std::string path = ::testing::TempDir() + "ref_" + std::to_string(::getpid()) + ".tif";
    WritePath(path, file);
    // Reset before the file is opened, so that a message drawn by opening it also counts; the
    // first pass of the loop then stops with good at 0.
    g_libtiffMessages = 0;
    // Handlers hold for the whole process, so the ones found here are put back before returning,
    // or later tests would go on counting silently.
    const TIFFErrorHandler error = TIFFSetErrorHandler(CountLibtiffMessage);
    const TIFFErrorHandler warning = TIFFSetWarningHandler(CountLibtiffMessage);
    if (TIFF* t = TIFFOpen(path.c_str(), "r")) {
        std::vector<std::uint8_t> row(std::size_t(TIFFScanlineSize(t)));
        for (; out.good < h; ++out.good) {
            // Leaves before good is raised, so the row that drew the message is not counted: a
            // complaint while reading row 12 leaves good at 12, for rows 0 to 11.
            if (TIFFReadScanline(t, row.data(), std::uint32_t(out.good), 0) < 0 ||
                g_libtiffMessages != 0)
                break;
            // The high bit is the leftmost pixel: x = 10 looks at byte 1 and shifts it right by 5.
            for (int x = 0; x < w; ++x) out.rows.set(x, out.good, row[x / 8] >> (7 - x % 8) & 1);
        }
        TIFFClose(t);
    }
    // One test covers a failed read, a message and a file that did not open, since each of them
    // leaves good short of h.
    out.complained = out.good < h;
    TIFFSetErrorHandler(error);
    TIFFSetWarningHandler(warning);
    std::remove(path.c_str());
    return out;
}

void DamagedGroupFourStrips(int perStrip) {
    // 70 columns leave two pixels in a ninth byte. 41 rows in strips of 8 make six strips, the
    // last with one row.
    const int w = 70, h = 41;
    const Model m = Drawing(w, h, 17);
    const Bytes file = MakeTiff({m}, Layout{"g4 strips", COMPRESSION_CCITTFAX4, 0,
                                            FILLORDER_MSB2LSB, std::uint32_t(perStrip)});
    std::size_t coded = 0;
    for (const Bytes& strip : RawStrips(file)) coded += strip.size();
    ASSERT_GT(coded, 40u);
    int complaints = 0;
    // libtiff writes the strips right after the 8-byte header.
    for (std::size_t damage = 0; damage < 3 * coded; ++damage) {
        const std::size_t at = 8 + damage % coded;
        // A pattern that varies with the position, then a single bit, then all eight bits.
        const std::uint8_t flips[3] = {std::uint8_t(0x5A + at), std::uint8_t(1u << (at % 8)), 0xFF};
        SCOPED_TRACE(testing::Message() << "byte " << at << " ^ " << int(flips[damage / coded]));
        Bytes bad = file;
        bad[at] ^= flips[damage / coded];
        const LibtiffRows ref = ReadWithLibtiff(bad, w, h);
        Imported in;
        Import(bad, in);
        ASSERT_NE(in.image, nullptr);
        const Model got = ToModel(in.image);
        // The pixels are compared with libtiff's, not with the drawing: a changed byte can still
        // be valid code for another picture.
        if (!ref.complained) {
            EXPECT_EQ(in.error, 0);
            EXPECT_TRUE(got == ref.rows);
            continue;
        }
        ++complaints;
        EXPECT_EQ(in.status, RIO_BAD_DATA);
        // Rounds down to whole strips. With 8 rows a strip and 19 good rows, rows 0 to 15 are
        // compared. With one strip of 41 rows a complaint leaves no whole strip, so just the
        // status is checked.
        for (int y = 0; y < ref.good - ref.good % perStrip; ++y)
            for (int x = 0; x < w; ++x) ASSERT_EQ(got.at(x, y), ref.rows.at(x, y)) << x << "," << y;
    }
    EXPECT_GT(complaints, 0);
}

// Group 4 pages are decoded by the kit, and what it cannot decode goes back to libtiff:
// every byte of a file in strips damaged in turn, the import ends as libtiff's reading
// does. Where libtiff reads every row, the import has its pixels; where it complains,
// the import fails and keeps at least the strips before the damaged row's.
TEST_F(TiffTest, DamagedGroupFourStripsReadAsLibtiffReadsThem) {
    for (const int perStrip : {8, 41}) {
        SCOPED_TRACE(testing::Message() << perStrip << " rows a strip");
        DamagedGroupFourStrips(perStrip);
    }
}

// Two files read at once on two threads: each thread sees its own file's status, warning
// and error, and the damaged strip of one never fails the other's clean file.
TEST_F(TiffTest, TwoThreadsReadingAtOnceKeepTheirOwnErrors) {
    Model m(64, 40);
    for (int y = 0; y < 40; ++y)
        for (int x = (y * 3) % 17; x < 64; x += 5) m.set(x, y, 1);
    const Bytes clean = MakeTiff({m}, Layout{"g4", COMPRESSION_CCITTFAX4});
    Bytes bad;
    // Looks for the first position whose damage makes an import fail, since some changes may
    // decode without an error. Once bad is filled the loop ends.
    for (std::size_t at = 40; at < 60 && at < clean.size() && bad.empty(); ++at) {
        Bytes b = clean;
        b[at] = std::uint8_t(~b[at]);
        Imported in;
        Import(b, in);
        if (in.error != 0) bad = b;
    }
    ASSERT_FALSE(bad.empty());
    // What each file gives when it is read alone.
    Imported alone[2];
    Import(clean, alone[0]);
    Import(bad, alone[1]);
    ASSERT_EQ(alone[0].error, 0);
    ASSERT_EQ(alone[1].status, RIO_BAD_DATA);

    // Both threads wait on this flag, so the one created first does not get ahead while the other
    // is still starting.
    std::atomic<bool> start{false};
    // Each thread writes its own element alone, and the test reads them after both joins, so plain
    // integers are enough.
    int differing[2] = {0, 0};
    auto reader = [&](int which) {
        while (!start.load()) std::this_thread::yield();
        // A single pair of imports might not overlap in time; many in a row make it likely that
        // some do.
        for (int i = 0; i < 300; ++i) {
            Imported in;
            Import(which == 0 ? clean : bad, in);
            if (in.error != alone[which].error || in.status != alone[which].status ||
                in.warning != alone[which].warning ||
                (in.image == nullptr) != (alone[which].image == nullptr))
                ++differing[which];
        }
    };
    std::thread a(reader, 0), b(reader, 1);
    start = true;
    a.join();
    b.join();
    EXPECT_EQ(differing[0], 0) << "the clean file saw the damaged file's errors";
    EXPECT_EQ(differing[1], 0);
}

// A large page's rows are written into the image on a second thread while the next are
// decoded: the image, and what damage or a lack of memory leaves of it, are the same as
// when one thread reads it.
TEST_F(TiffTest, LargePageReadOnTwoThreadsIsThePageReadOnOne) {
    const int w = 2090, h = 2070;  // large enough for the second thread
    Model m(w, h);
    // Rows start at shifting columns with steps of 3 to 7, and the first three of every 40 rows
    // are black all across, so sparse and solid rows alternate down the page.
    for (int y = 0; y < h; ++y) {
        for (int x = (y * 7) % 23; x < w; x += 3 + y % 5) m.set(x, y, 1);
        if (y % 40 < 3)
            for (int x = 0; x < w; ++x) m.set(x, y, 1);
    }
    // 2070 rows in strips of 700 make three strips, of 700, 700 and 670 rows.
    const Bytes file =
        MakeTiff({m}, Layout{"g4 strips", COMPRESSION_CCITTFAX4, 0, FILLORDER_MSB2LSB, 700});
    // A clean file, and one damaged halfway: the same rows and the same error.
    Bytes damaged = file;
    for (std::size_t at = damaged.size() / 2; at < damaged.size() / 2 + 8; ++at)
        damaged[at] = std::uint8_t(~damaged[at]);
    const Bytes* const files[] = {&file, &damaged};
    for (const Bytes* bytes : files) {
        Imported one, two;
        // The last argument is the number of threads; the rest of the two calls is the same.
        Import(*bytes, one, 0, 0, 1);
        Import(*bytes, two, 0, 0, 2);
        ASSERT_NE(one.image, nullptr);
        ASSERT_NE(two.image, nullptr);
        EXPECT_EQ(one.error == 0, bytes == &file);
        EXPECT_EQ(two.error, one.error);
        EXPECT_EQ(two.status, one.status);
        // The clean file is measured against the drawing itself. For the damaged one there is no
        // known picture, so the single-threaded result is the reference.
        EXPECT_TRUE(ToModel(two.image) == (bytes == &file ? m : ToModel(one.image)));
    }

    // Memory running out at the image, in the first tiles, and late in the page.
    for (const long allowed : {0L, 1L, 40L, 3000L}) {
        SCOPED_TRACE(testing::Message() << allowed << " allocations allowed");
        Imported res[2];
        for (const int threads : {1, 2}) {
            FailAfter fail{allowed};
            fail.Install();
            Import(file, res[threads - 1], 0, 0, threads);
            // Clears the hook while fail is still in scope and before the next pass installs its
            // own.
            rastSetAllocHook(nullptr, nullptr);
        }
        // Damage keeps the rows read so far, but a lack of memory leaves no image at all, however
        // late it strikes.
        EXPECT_EQ(res[0].image, nullptr);
        EXPECT_EQ(res[1].image, nullptr);
        EXPECT_EQ(res[0].error, RAST_ERR_NO_MEMORY);
        EXPECT_EQ(res[1].error, RAST_ERR_NO_MEMORY);
    }
}

TEST_F(TiffTest, HugeDeclaredSizeIsRefusedBeforeAllocating) {
    const Model m = Drawing(16, 16, 4);
    Bytes file = MakeTiff({m}, Layout{"g4", COMPRESSION_CCITTFAX4});
    // Patch the width tag (256, LONG or SHORT) in the little-endian directory.
    const std::uint32_t ifd = std::uint32_t(file[4]) | std::uint32_t(file[5]) << 8 |
                              std::uint32_t(file[6]) << 16 | std::uint32_t(file[7]) << 24;
    // A directory is a two-byte count followed by entries of 12 bytes: tag, type, count and value.
    // Entry 2 thus starts at ifd + 26. libtiff writes in the byte order of the host, so reading it
    // this way needs a little-endian machine.
    const int entries = file[ifd] | file[ifd + 1] << 8;
    bool patched = false;
    for (int e = 0; e < entries; ++e) {
        std::uint8_t* p = file.data() + ifd + 2 + 12 * e;
        if ((p[0] | p[1] << 8) == 256) {
            // As a SHORT just the first two value bytes would count. With type LONG all four do,
            // and the width becomes 0x7FFFFFFF.
            p[2] = 4;  // LONG
            p[3] = 0;
            p[8] = p[9] = p[10] = 0xFF;
            p[11] = 0x7F;
            patched = true;
        }
    }
    // If the width entry were not found, the file would still be valid and the checks below would
    // test something else.
    ASSERT_TRUE(patched);
    Imported in;
    Import(file, in);
    EXPECT_EQ(in.image, nullptr);
    EXPECT_EQ(in.status, RIO_COLUMNS);
}

}  // namespace
}  // namespace rkt

namespace rkt {
namespace {

// The coded strips of a file, read raw.
std::vector<Bytes> RawStrips(const Bytes& file) {
    const std::string path = ::testing::TempDir() + "strips_" + std::to_string(::getpid()) + ".tif";
    WritePath(path, file);
    std::vector<Bytes> strips;
    // A file that libtiff cannot open gives an empty list, which the callers rule out before they
    // compare anything.
    if (TIFF* t = TIFFOpen(path.c_str(), "r")) {
        for (tstrip_t s = 0; s < TIFFNumberOfStrips(t); ++s) {
            Bytes b(std::size_t(TIFFGetStrileByteCount(t, s)));
            // Returns the bytes as stored, without decoding, so strips can be compared code for
            // code.
            TIFFReadRawStrip(t, s, b.data(), tmsize_t(b.size()));
            strips.push_back(std::move(b));
        }
        TIFFClose(t);
    }
    std::remove(path.c_str());
    return strips;
}

// The kit codes Group 4 rows itself: its strips must be the bytes libtiff codes for the
// same rows, so that files written before read and compare the same.
TEST_F(TiffTest, GroupFourStripsAreTheBytesLibtiffCodes) {
    // rowsPerStrip is what libtiff is told to use so that its strips match the kit's for that
    // format. 451 rows at 200 make strips of 200, 200 and 51; the 200-row image fills one strip
    // exactly.
    const struct {
        int format;
        std::uint32_t rowsPerStrip;  // 0: one strip
        int w, h;
    } cases[] = {
        {RAST_FMT_TIFF, 0, 203, 117},
        {RAST_FMT_TIFF, 0, 1, 5},
        {RAST_FMT_TIFF_G4_STRIPS, 200, 77, 451},
        {RAST_FMT_TIFF_G4_STRIPS, 200, 64, 200},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.format) + " " + std::to_string(c.w) + "x" +
                     std::to_string(c.h));
        const Model m = Drawing(c.w, c.h, unsigned(c.w * c.h));
        rastImage image = FromModel(m);
        bool ok = false;
        const Bytes ours = Export(image, c.format, &ok);
        // Freed before the assertion, which would leave the function on failure.
        rastFreeImage(image);
        ASSERT_TRUE(ok);
        const Layout layout{"g4", COMPRESSION_CCITTFAX4, 0, FILLORDER_MSB2LSB, c.rowsPerStrip};
        // Strips are compared and not whole files, because the directories around them may differ.
        const std::vector<Bytes> mine = RawStrips(ours), theirs = RawStrips(MakeTiff({m}, layout));
        // Two empty lists would compare equal, so the reference must hold at least one strip.
        ASSERT_FALSE(theirs.empty());
        EXPECT_EQ(mine, theirs);
        Imported back;
        Import(ours, back);
        ASSERT_NE(back.image, nullptr);
        EXPECT_EQ(ToModel(back.image), m);
    }
}

}  // namespace
}  // namespace rkt
