// File and buffer commands: load, save, cut and paste through files and the paste buffer.
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "raster/redit_fixture.h"
#include "rastkit/rastfile.h"

namespace rtest {
namespace {

// Tests the commands that move images between the edit context, files and the paste buffer.
// Expected files are written and results read back directly through the kit, so a fault in the
// load command cannot hide one in the save command, or the reverse. The fixture's helpers fill the
// command blocks and call RasterEdit, and the checks then look at the status code, the pixels and
// the files left on disk. Names contain the process id, which keeps parallel runs apart, and files
// named through path() are removed after each test.
std::string TempPath(const std::string& name) {
    return ::testing::TempDir() + "redit_" + std::to_string(::getpid()) + "_" + name;
}

bool Exists(const std::string& path) { return ::access(path.c_str(), F_OK) == 0; }

template <class H>
void SetName(H& h, const std::string& name) {
    // Clearing first and copying one byte less than the field holds keeps the name terminated. A
    // longer name is cut.
    std::memset(h.fn, 0, sizeof h.fn);
    std::strncpy(h.fn, name.c_str(), sizeof h.fn - 1);
}

// Writes an image through the kit and frees it.
void WriteImage(rastImage image, const std::string& path, int format) {
    std::FILE* f = std::fopen(path.c_str(), "wb+");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(rastExportImage(image, f, format, nullptr, nullptr), 1);
    std::fclose(f);
    rastFreeImage(image);
}

// Reads a file through the kit (format detected).
rastImage ReadImage(const std::string& path) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return nullptr;
    rastImage image = rastImportImage(f, 0, 0, nullptr, nullptr);
    std::fclose(f);
    return image;
}

// Returns the raw content, or an empty vector when the file cannot be opened, so a missing file
// and an empty one look alike.
std::vector<std::uint8_t> FileBytes(const std::string& path) {
    std::vector<std::uint8_t> b;
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return b;
    // An int and not a byte, because EOF must stay distinct from a data byte of 0xFF.
    int c;
    while ((c = std::fgetc(f)) != EOF) b.push_back(std::uint8_t(c));
    std::fclose(f);
    return b;
}

void PutBytes(const std::string& path, const std::vector<std::uint8_t>& b) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    // An empty vector still creates the file, with length zero.
    if (!b.empty()) std::fwrite(b.data(), 1, b.size(), f);
    std::fclose(f);
}

// Fixture that remembers each name given out by path() and deletes those files in TearDown. A name
// is recorded before its file exists, so the file goes even when the test stops early. Removing a
// name that was never written just fails, and that result is ignored.
class ReditFile : public ReditTest {
protected:
    void TearDown() override {
        for (const std::string& p : made_) std::remove(p.c_str());
        ReditTest::TearDown();
    }
    std::string path(const std::string& name) {
        made_.push_back(TempPath(name));
        return made_.back();
    }
    // A resolution left at 0 means that the caller states none, and the default then applies if
    // the file has none either.
    int load(const std::string& name, double rowDpi = 0, double colDpi = 0) {
        reditLoad h{};
        SetName(h, name);
        h.rowDpi = rowDpi;
        h.columnDpi = colDpi;
        return RasterEdit(REDIT_LOAD, &h);
    }
    int save(const std::string& name, int format, double angle = 0, reditExportFunc fn = nullptr) {
        reditSave h{};
        SetName(h, name);
        h.fmt = format;
        h.angle = angle;
        h.function = fn;
        return RasterEdit(REDIT_SAVE, &h);
    }
    int cut(const std::string& name, G_EXTENTS window, int format = 10) {
        reditCut h{};
        SetName(h, name);
        h.window = window;
        h.fmt = format;
        return RasterEdit(REDIT_CUT, &h);
    }
    int paste(const std::string& name, double x, double y) {
        reditPaste h{};
        SetName(h, name);
        h.insert = {x, y};
        return RasterEdit(REDIT_PASTE, &h);
    }
    reditStatus status() {
        reditStatus s{};
        // EXPECT and not ASSERT, since the fatal form cannot be used in a function that returns a
        // value.
        EXPECT_EQ(RasterEdit(REDIT_STATUS, &s), 0);
        return s;
    }

private:
    std::vector<std::string> made_;
};

TEST_F(ReditFile, LoadTakesTheFileOrTheDefaultResolution) {
    const std::string file = path("nodpi.pcx");
    // The kit takes rows before columns: this image is 50 wide and 30 high, as the status below
    // confirms.
    rastImage img = rastAllocImage(30, 50);
    FillRectangleTPicture(img, 3, 4, 20, 9, 1);
    WriteImage(img, file, RAST_FMT_PCX);

    ASSERT_EQ(load(file), redit::kOk);
    reditStatus s = status();
    EXPECT_EQ(s.width, 50);
    EXPECT_EQ(s.height, 30);
    EXPECT_EQ(s.rowDpi, 200.0);
    EXPECT_EQ(s.colDpi, 200.0);
    EXPECT_EQ(s.fmt, RAST_FMT_PCX);
    // Columns 3 to 20 and rows 4 to 9, both inclusive, give 18 * 6 = 108 pixels.
    EXPECT_EQ(blackPixels(ctx().raster), 18 * 6);
    ASSERT_NE(ctx().selection, nullptr);
    ASSERT_NE(ctx().work1, nullptr);

    reditDefaults d{300.0, 250.0};
    RasterEditIgnoringStatus(REDIT_SET_DEFAULTS, &d);
    ASSERT_EQ(load(file), redit::kOk);
    EXPECT_EQ(status().rowDpi, 300.0);
    EXPECT_EQ(status().colDpi, 250.0);

    // Values given with the command win over the defaults of 300 and 250 set above.
    ASSERT_EQ(load(file, 400, 100), redit::kOk);
    EXPECT_EQ(status().rowDpi, 400.0);
    EXPECT_EQ(status().colDpi, 100.0);
}

TEST_F(ReditFile, LoadFailures) {
    const std::string good = path("good.g4");
    rastImage img = rastAllocImage(40, 40);
    FillRectangleTPicture(img, 0, 0, 39, 39, 1);
    WriteImage(img, good, RAST_FMT_GTX_G4);
    const std::vector<std::uint8_t> bytes = FileBytes(good);

    EXPECT_EQ(load(""), redit::kBadFile);
    EXPECT_EQ(load(path("missing.tif")), redit::kBadFile);

    const std::string header = path("header.g4");
    // Sixty bytes end before the image data, which the shortened body below takes to start at byte
    // 128.
    PutBytes(header, std::vector<std::uint8_t>(bytes.begin(), bytes.begin() + 60));
    // Gives the context a raster first, so that its release by the failed load can be seen.
    create(10, 10);
    EXPECT_EQ(load(header), redit::kImportFailed);
    EXPECT_EQ(ctx().raster, nullptr);  // the previous raster was released

    // A body cut short: the rows read so far stay.
    const std::string body = path("body.g4");
    PutBytes(body, std::vector<std::uint8_t>(bytes.begin(), bytes.begin() + 128 + 3));
    EXPECT_EQ(load(body), redit::kImportWarning);
    ASSERT_NE(ctx().raster, nullptr);
    // The full height is kept. Row 0 was decoded and is black, while row 39 was never reached and
    // stays white.
    EXPECT_EQ(status().height, 40);
    EXPECT_EQ(PixelIsBlackTPicture(ctx().raster, 5, 0), 1);
    EXPECT_EQ(PixelIsBlackTPicture(ctx().raster, 5, 39), 0);

    // A name ending in RLC is read as the rlc format, which has no detection of its own.
    const std::string rlc = path("run.RLC");
    rastImage runs = rastAllocImage(600, 20);
    FillRectangleTPicture(runs, 2, 3, 9, 599, 1);
    WriteImage(runs, rlc, RAST_FMT_RLC);
    EXPECT_EQ(load(rlc), 0);
    EXPECT_EQ(status().fmt, RAST_FMT_RLC);
    EXPECT_EQ(status().height, 600);
    EXPECT_EQ(PixelIsBlackTPicture(ctx().raster, 5, 599), 1);
    const std::string misnamed = path("run.rlc");
    PutBytes(misnamed, bytes);
    // The ending counts in lower case too. The content is a valid file of another format, so it
    // would load if it were detected by content.
    EXPECT_NE(load(misnamed), 0);

    // A fixed page that ends early keeps its rows; the loss is reported.
    std::vector<std::uint8_t> page(839 + 842 * 3, 0);
    page[0] = 0x12;
    // The first byte of the second 842-byte row after the leading 839 bytes. Its top bit is the
    // leftmost pixel, checked below as (0, 1).
    page[839 + 842] = 0x80;
    const std::string fixed = path("page.bin");
    PutBytes(fixed, page);
    EXPECT_EQ(load(fixed), redit::kImportWarning);
    EXPECT_EQ(status().fmt, RAST_FMT_FIXED_PAGE);
    // Only three rows are present, yet the page has its full height.
    EXPECT_EQ(status().height, 4500);
    EXPECT_EQ(PixelIsBlackTPicture(ctx().raster, 0, 1), 1);
}

TEST_F(ReditFile, SaveWritesTheSelectedPixelsToo) {
    create(40, 30);
    fill(ctx().raster, 2, 2, 30, 20);
    const long total = blackPixels(ctx().raster);
    ASSERT_EQ(RasterEdit(REDIT_ADD, nullptr), redit::kOk);
    // Selects the part from 2 to 10 in both directions, 81 pixels, and leaves the rest in the
    // raster.
    ASSERT_EQ(window(0, 0, 10, 10), redit::kOk);
    ASSERT_GT(blackPixels(ctx().selection), 0);

    const std::string file = path("sel.rnl");
    ASSERT_EQ(save(file, RAST_FMT_GTX_RNL), redit::kOk);
    // The save ended the selection and merged it back, so raster and file both hold the full
    // count.
    EXPECT_EQ(ctx().selActive, 0);
    EXPECT_EQ(blackPixels(ctx().raster), total);
    rastImage back = ReadImage(file);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(blackPixels(back), total);
    EXPECT_EQ(blackIn(back, 2, 2, 30, 20), total);
    rastFreeImage(back);
}

// The callback has no argument for data of the test, so the name reaches it through this variable.
const char* g_callbackName = nullptr;
int NameCallback(int, char** name) {
    *name = const_cast<char*>(g_callbackName);
    return 0;
}

TEST_F(ReditFile, SaveOntoTheCallbacksNameGoesThroughATemporaryName) {
    create(20, 10);
    fill(ctx().raster, 1, 1, 5, 5);
    const std::string file = path("target.pcx");
    // The temporary name is the target with its last character replaced, here one ending in .pc$
    // in place of .pcx.
    const std::string temp = file.substr(0, file.size() - 1) + "$";
    PutBytes(file, {'o', 'l', 'd'});
    // Only the pointer is stored, so the string has to outlive the save.
    g_callbackName = file.c_str();
    ASSERT_EQ(save(file, RAST_FMT_PCX, 0, NameCallback), redit::kOk);
    EXPECT_FALSE(Exists(temp));
    rastImage back = ReadImage(file);
    ASSERT_NE(back, nullptr);
    // The 5 x 5 block is readable under the target name, so the three old bytes were replaced.
    EXPECT_EQ(blackPixels(back), 25);
    rastFreeImage(back);
}

TEST_F(ReditFile, SaveFailures) {
    EXPECT_EQ(save(path("none.tif"), RAST_FMT_TIFF), redit::kNoRaster);
    // Few rows but 40000 columns, which the last case below needs. The two cases before it fail on
    // the name alone.
    create(40000, 2);
    EXPECT_EQ(save("", RAST_FMT_TIFF), redit::kBadFile);
    // TempPath is used directly because no file can be made in a directory that does not exist.
    EXPECT_EQ(save(TempPath("no/such/dir.tif"), RAST_FMT_TIFF), redit::kBadFile);
    // The run-length format cannot hold this width: the partial file goes.
    const std::string wide = path("wide.rnl");
    EXPECT_EQ(save(wide, RAST_FMT_GTX_RNL), redit::kWriteFailed);
    EXPECT_FALSE(Exists(wide));
}

// The file is written beside the target and put in its place whole: a failed save keeps
// the old file, and a link at the target keeps pointing at the saved file.
TEST_F(ReditFile, SaveReplacesTheTargetWhole) {
    const std::string old = path("old.rnl");
    PutBytes(old, {'o', 'l', 'd'});
    create(40000, 2);  // too wide for the run-length format
    EXPECT_EQ(save(old, RAST_FMT_GTX_RNL), redit::kWriteFailed);
    EXPECT_EQ(FileBytes(old), (std::vector<std::uint8_t>{'o', 'l', 'd'}));

    create(20, 10);
    fill(ctx().raster, 1, 1, 5, 5);
    const std::string file = path("linked.tif");
    const std::string link = path("link.tif");
    PutBytes(file, {'o', 'l', 'd'});
    // The link is in the list of files to delete as well. Removing it takes away the link and not
    // the file behind it.
    ASSERT_EQ(::symlink(file.c_str(), link.c_str()), 0);
    ASSERT_EQ(save(link, RAST_FMT_TIFF), redit::kOk);
    char pointsTo[4096] = {};
    // readlink adds no terminator. The zeroed buffer and the byte held back supply it.
    ASSERT_GT(::readlink(link.c_str(), pointsTo, sizeof pointsTo - 1), 0);
    // Moving the new file over the link's own name would have replaced the link by a plain file.
    EXPECT_EQ(std::string(pointsTo), file);
    rastImage back = ReadImage(file);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(blackPixels(back), 25);
    rastFreeImage(back);
}

TEST_F(ReditFile, SaveRotatedLeavesTheRasterAsItWas) {
    create(30, 10);
    fill(ctx().raster, 0, 0, 4, 9);
    const std::string file = path("turned.tif");
    ASSERT_EQ(save(file, RAST_FMT_TIFF, M_PI / 2), redit::kOk);
    EXPECT_EQ(status().width, 30);
    EXPECT_EQ(blackIn(ctx().raster, 0, 0, 4, 9), 50);
    rastImage back = ReadImage(file);
    ASSERT_NE(back, nullptr);
    // A quarter turn exchanges the sides, 30 x 10 to 10 x 30. Only the file holds the turned
    // image.
    EXPECT_EQ(rastGetImageWidth(back), 10);
    EXPECT_EQ(rastGetImageHeight(back), 30);
    EXPECT_EQ(blackPixels(back), 50);
    rastFreeImage(back);
}

TEST_F(ReditFile, CutToAFileAndPasteItBack) {
    create(60, 40);
    fill(ctx().raster, 5, 5, 14, 14);
    ASSERT_EQ(RasterEdit(REDIT_ADD, nullptr), redit::kOk);
    ASSERT_EQ(window(0, 0, 20, 20), redit::kOk);
    const std::string file = path("cut.tif");
    // The corners are rounded to the nearest pixel, giving 5 to 14 and a width of 14 - 5 + 1 = 10.
    // Cutting off the fractions would start at 4 and give 11.
    ASSERT_EQ(cut(file, {4.6, 5.2, 14.4, 14.49}), redit::kOk);
    // Select mode: the selection is merged back.
    EXPECT_EQ(ctx().selActive, 0);
    EXPECT_EQ(blackPixels(ctx().raster), 100);
    rastImage back = ReadImage(file);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(rastGetImageWidth(back), 10);
    EXPECT_EQ(blackPixels(back), 100);
    rastFreeImage(back);

    ASSERT_EQ(paste(file, 30, 20), redit::kOk);
    // The insert point is the bottom left corner and y grows downwards, so ten rows inserted at y
    // = 20 fill rows 10 to 19.
    EXPECT_EQ(blackIn(ctx().raster, 30, 10, 39, 19), 100);
    EXPECT_EQ(blackPixels(ctx().raster), 200);
    // The pasted pixels are also held in the selection image although no selection is active. The
    // undo below empties it again.
    EXPECT_EQ(blackPixels(ctx().selection), 100);
    EXPECT_EQ(ctx().selActive, 0);
    ASSERT_EQ(RasterEdit(REDIT_UNDO, nullptr), redit::kOk);
    EXPECT_EQ(blackPixels(ctx().raster), 100);
    EXPECT_EQ(blackPixels(ctx().selection), 0);
}

TEST_F(ReditFile, PasteIsPlacedByItsBottomLeftCorner) {
    const std::string file = path("block.pcx");
    rastImage block = rastAllocImage(10, 10);
    FillRectangleTPicture(block, 0, 0, 9, 9, 1);
    WriteImage(block, file, RAST_FMT_PCX);
    // Each case pushes the 10 x 10 block over a border. At y = 3 it would cover rows -7 to 2, of
    // which 0 to 2 remain. At x = -4 columns 0 to 5 remain, and at x = 55 columns 55 to 59 of a
    // raster 60 wide.
    struct Case {
        double x, y;
        int x0, y0, x1, y1;  // visible part, inclusive
    } cases[] = {{5, 3, 5, 0, 14, 2}, {-4, 50, 0, 40, 5, 49}, {55, 10, 55, 0, 59, 9}};
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << "x " << k.x << " "
                                        << "y " << k.y << " "
                                        << "x0 " << k.x0);
        create(60, 50);
        ASSERT_EQ(paste(file, k.x, k.y), redit::kOk);
        const long n = long(k.x1 - k.x0 + 1) * (k.y1 - k.y0 + 1);
        EXPECT_EQ(blackIn(ctx().raster, k.x0, k.y0, k.x1, k.y1), n) << k.x << "," << k.y;
        // The total equals the visible part, so nothing wrapped round to the opposite side.
        EXPECT_EQ(blackPixels(ctx().raster), n) << k.x << "," << k.y;
    }
}

TEST_F(ReditFile, PasteBuffer) {
    create(50, 50);
    // This name stands for the buffer in the context and not for a file. While the buffer is empty
    // the answer differs from that for a missing file.
    EXPECT_EQ(paste("PasteBuffer", 0, 0), redit::kNoSource);
    EXPECT_EQ(paste("", 0, 0), redit::kBadFile);
    EXPECT_EQ(paste(path("missing.tif"), 0, 0), redit::kBadFile);

    fill(ctx().raster, 0, 0, 3, 3);
    ASSERT_EQ(RasterEdit(REDIT_PICK_CUT, nullptr), redit::kOk);
    ASSERT_EQ(RasterEdit(REDIT_ADD, nullptr), redit::kOk);
    ASSERT_EQ(window(0, 0, 10, 10), redit::kOk);
    ASSERT_EQ(cut("PasteBuffer", {0, 0, 7, 7}), redit::kOk);
    // Cut mode: the pixels leave the raster.
    EXPECT_EQ(blackPixels(ctx().raster), 0);
    ASSERT_NE(ctx().pasteBuffer, nullptr);
    // The buffer takes the size of the cut window, 0 to 7 inclusive, and not that of the 4 x 4
    // pixels in it.
    EXPECT_EQ(rastGetImageWidth(ctx().pasteBuffer), 8);

    ASSERT_EQ(paste("PasteBuffer", 20, 30), redit::kOk);
    // Eight rows inserted at y = 30 cover 22 to 29. The black pixels lie in the top left of the
    // buffer and land in rows 22 to 25.
    EXPECT_EQ(blackIn(ctx().raster, 20, 22, 23, 25), 16);
    EXPECT_EQ(blackPixels(ctx().raster), 16);
}

TEST_F(ReditFile, CutWithoutStepsDoesNothing) {
    create(20, 20);
    fill(ctx().raster, 0, 0, 5, 5);
    const std::string file = path("nothing.tif");
    // Without a selection step the answer is still kOk, so the missing file is what shows that
    // nothing was done.
    EXPECT_EQ(cut(file, {0, 0, 10, 10}), redit::kOk);
    EXPECT_FALSE(Exists(file));
    EXPECT_EQ(blackPixels(ctx().raster), 36);
}

TEST_F(ReditFile, SaveSelectionWritesWorkImageOne) {
    create(30, 20);
    fill(ctx().work1, 2, 3, 6, 8);
    // The test sets up the work image and this flag by hand, so the command is checked without a
    // rasterizing run before it.
    ctx().rasterizing = 1;
    const std::string file = path("scaled.g3");
    reditSaveSelection h{};
    SetName(h, file);
    h.fmt = RAST_FMT_GTX_G3;
    ASSERT_EQ(RasterEdit(REDIT_SAVE_SELECTION, &h), redit::kOk);
    EXPECT_EQ(ctx().rasterizing, 0);
    // The work image is available again afterwards, but blank, and the flag is reset.
    ASSERT_NE(ctx().work1, nullptr);
    EXPECT_EQ(blackPixels(ctx().work1), 0);
    rastImage back = ReadImage(file);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(blackIn(back, 2, 3, 6, 8), 30);
    EXPECT_EQ(blackPixels(back), 30);
    rastFreeImage(back);
}

}  // namespace
}  // namespace rtest
