// The scanner and archive formats as a whole: round trips of every format the kit
// writes, detection by content, and damaged files of every format.
#include "rastkit/handbuilt.h"
#include "rastkit/rastfile_rcb.h"

namespace rkt {
namespace {

class ArchiveFormatTest : public KitTest {};

struct Written {
    int format;
    int readAs;             // format number handed to the import (0: detection)
    int detected;           // what the import reports
    double rowDpi, colDpi;  // read back from an image of 300 x 400 dots per inch
    int widthStep;          // widths read back are rounded up to a multiple of this
};
const Written kWritten[] = {
    {RAST_FMT_MMR, 0, RAST_FMT_MMR, 400, 400, 1},
    {RAST_FMT_C4, 0, RAST_FMT_C4, 300, 300, 8},
    {RAST_FMT_B4, 0, RAST_FMT_C4, 0, 0, 8},  // read through C4, which has no B4 resolution
    {RAST_FMT_B4, RAST_FMT_B4, RAST_FMT_B4, 300, 300, 8},
    {RAST_FMT_FILEET, 0, RAST_FMT_FILEET_TILED, 300, 300, 1},
    {RAST_FMT_RLC, RAST_FMT_RLC, RAST_FMT_RLC, 0, 0, 1},
    {RAST_FMT_RLC_B, RAST_FMT_RLC_B, RAST_FMT_RLC_B, 0, 0, 1},
    {RAST_FMT_RLC_GRAPHTEC, RAST_FMT_RLC_GRAPHTEC, RAST_FMT_RLC_GRAPHTEC, 0, 0, 1},
    {RAST_FMT_INTERGRAPH, 0, RAST_FMT_INTERGRAPH, 300, 300, 1},
    {RAST_FMT_DSI, 0, RAST_FMT_DSI, 300, 300, 1},
};

// Lines of a drawing: a frame, a grid of thin and thick lines, a diagonal.
Model LineDrawing(int w, int h) {
    Model m(w, h);
    for (int x = 0; x < w; ++x) {
        m.set(x, 0, 1);
        m.set(x, h - 1, 1);
        for (int y = 17; y < h; y += 37) m.set(x, y, 1);
    }
    for (int y = 0; y < h; ++y) {
        m.set(0, y, 1);
        m.set(w - 1, y, 1);
        for (int x = 11; x < w; x += 53)
            for (int t = 0; t < 1 + x % 3; ++t) m.set(x + t, y, 1);
        m.set(y * w / std::max(h, 1), y, 1);
    }
    return m;
}

Model PadTo(const Model& m, int step) {
    Model out((m.w + step - 1) / step * step, m.h);
    for (int y = 0; y < m.h; ++y)
        for (int x = 0; x < m.w; ++x) out.set(x, y, m.at(x, y));
    return out;
}

TEST_F(ArchiveFormatTest, RoundTripsKeepEveryPixel) {
    const Size sizes[] = {{1, 1}, {31, 1}, {2561, 1}, {13000, 1}, {97, 130}, {1030, 1030}};
    for (const Written& wf : kWritten) {
        for (const Size& s : sizes) {
            for (int kind = 0; kind < 2; ++kind) {
                SCOPED_TRACE("format " + std::to_string(wf.format) + " read as " +
                             std::to_string(wf.readAs) + " " + Describe(s) +
                             (kind ? " drawing" : " random"));
                std::mt19937 rng(unsigned(s.w * 31 + s.h + kind));
                const Model m = kind ? LineDrawing(s.w, s.h) : RandomModel(s.w, s.h, rng);
                rastImage img = FromModel(m);
                rastSetImageDPI(img, 300.0, 400.0);
                bool ok = false;
                const Bytes file = Export(img, wf.format, &ok);
                rastFreeImage(img);
                ASSERT_TRUE(ok) << rastFileStatus();
                Imported in;
                Import(file, in, wf.readAs);
                ASSERT_NE(in.image, nullptr) << in.status;
                EXPECT_EQ(in.error, 0) << in.status;
                EXPECT_EQ(in.warning, 0);
                EXPECT_EQ(in.format, wf.detected);
                EXPECT_TRUE(ToModel(in.image) == PadTo(m, wf.widthStep));
                EXPECT_DOUBLE_EQ(rastGetImageRowDPI(in.image), wf.rowDpi);
                EXPECT_DOUBLE_EQ(rastGetImageColumnDPI(in.image), wf.colDpi);
            }
        }
    }
}

TEST_F(ArchiveFormatTest, ShortImagesArePaddedWithWhiteRows) {
    // Fewer rows than the height reach the writer: every format still writes a file of
    // the full height.
    const Model m = Sample(40, 9);
    for (const Written& wf : kWritten) {
        SCOPED_TRACE(wf.format);
        std::FILE* f = std::tmpfile();
        rastkit::rio::Stream out(f, true, true);
        int st = 0;
        rastkit::rio::RCB* rcb = rastkit::rio::rioOpenRasterWrite(&out, wf.format, 40, 600, &st);
        ASSERT_NE(rcb, nullptr) << st;
        std::vector<std::int32_t> runs;
        for (int y = 0; y < m.h; ++y) {
            rastkit::ccitt::packedToRuns(PackedRow(m, 0, 40, y).data(), 40, runs);
            std::copy(runs.begin(), runs.end(), rcb->current);
            rcb->current[runs.size()] = rcb->current[runs.size() + 1] = -1;
            ASSERT_EQ(rastkit::rio::rioWriteRasterSline(rcb), 0);
        }
        int status = 0, warning = 0;
        rastkit::rio::rioCloseRaster(rcb, &status, &warning);
        EXPECT_EQ(status, 0);
        const Bytes file = ReadAll(f);
        std::fclose(f);
        Imported in;
        Import(file, in, wf.readAs);
        ASSERT_NE(in.image, nullptr);
        EXPECT_EQ(in.error, 0) << in.status;
        Model want(40, 600);
        for (int y = 0; y < m.h; ++y)
            for (int x = 0; x < 40; ++x) want.set(x, y, m.at(x, y));
        EXPECT_TRUE(ToModel(in.image) == want);
    }
}

TEST_F(ArchiveFormatTest, DetectionPicksTheDriverOfEachWrittenFile) {
    rastImage img = FromModel(Sample(50, 20));
    const struct {
        int format, detected;
    } cases[] = {{RAST_FMT_MMR, RAST_FMT_MMR},
                 {RAST_FMT_C4, RAST_FMT_C4},
                 {RAST_FMT_B4, RAST_FMT_C4},
                 {RAST_FMT_FILEET, RAST_FMT_FILEET_TILED},
                 {RAST_FMT_INTERGRAPH, RAST_FMT_INTERGRAPH},
                 {RAST_FMT_DSI, RAST_FMT_DSI}};
    for (const auto& c : cases) {
        const Bytes file = Export(img, c.format);
        ASSERT_GE(file.size(), 5u);
        EXPECT_EQ(rastkit::rio::rioDetectFormat(file.data()), c.detected) << c.format;
    }
    rastFreeImage(img);
}

// Every prefix of a written file and every header byte set to extreme values: the import
// never crashes; no image means a reported failure; an image is a prefix of the rows
// unless the failure is reported.
TEST_F(ArchiveFormatTest, TruncatedAndCorruptedFilesFailCleanly) {
    // Two tile columns in C4 and FileET (whole bytes: C4 rounds the width up).
    const Model m = Drawing(1032, 6, 11);
    rastImage img = FromModel(m);
    rastSetImageDPI(img, 200, 200);
    struct Fmt {
        int format, readAs;
        std::size_t headerBytes;
    } formats[] = {
        {RAST_FMT_MMR, 0, 46},           {RAST_FMT_C4, 0, 128 + 12},
        {RAST_FMT_B4, RAST_FMT_B4, 140}, {RAST_FMT_FILEET, 0, 1064 + 16 + 8 + 4},
        {RAST_FMT_RLC, RAST_FMT_RLC, 4}, {RAST_FMT_RLC_GRAPHTEC, RAST_FMT_RLC_GRAPHTEC, 20},
        {RAST_FMT_INTERGRAPH, 0, 256},   {RAST_FMT_DSI, 0, 164}};
    for (const Fmt& f : formats) {
        SCOPED_TRACE(f.format);
        const Bytes full = Export(img, f.format);
        ASSERT_GT(full.size(), f.headerBytes);
        auto check = [&](const Bytes& bytes, const std::string& what, bool truncated) {
            Imported in;
            Import(bytes, in, f.readAs);
            if (in.image == nullptr) {
                EXPECT_LT(in.status, -1) << what;
                EXPECT_NE(in.error, 0) << what;
                return;
            }
            if (!truncated) return;
            const Model got = ToModel(in.image);
            ASSERT_EQ(got.w, m.w) << what;
            ASSERT_EQ(got.h, m.h) << what;
            if (in.error == 0) {
                EXPECT_TRUE(got == m) << what;
            } else {
                EXPECT_EQ(in.error, RAST_ERR_FILE) << what;
            }
        };
        for (std::size_t cut = 0; cut < full.size(); ++cut)
            check(Bytes(full.begin(), full.begin() + long(cut)), "cut " + std::to_string(cut),
                  true);
        for (std::size_t at = 0; at < f.headerBytes; ++at) {
            for (std::uint8_t v : {std::uint8_t(0), std::uint8_t(0xFF), std::uint8_t(0x80)}) {
                Bytes bad = full;
                bad[at] = v;
                check(bad, "byte " + std::to_string(at) + " = " + std::to_string(v), false);
            }
        }
        std::mt19937 rng(unsigned(f.format));
        for (int trial = 0; trial < 200; ++trial) {
            Bytes bad = full;
            for (int k = 0; k < 4; ++k) bad[rng() % bad.size()] = std::uint8_t(rng());
            check(bad, "trial " + std::to_string(trial), false);
        }
    }
    rastFreeImage(img);
}

}  // namespace
}  // namespace rkt
