// The fax codec checked against an independent implementation (libtiff) in both
// directions, plus its own contracts: run lists, restarts, chunked input, damaged data.
#include "rastkit/ccitt.h"

#include <gtest/gtest.h>
#include <tiffio.h>

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "support/memtiff.h"
#include "support/packedimage.h"

namespace {

using namespace rastkit::ccitt;
using memtiff::MemFile;
using memtiff::openMem;
using packedimage::blank;
using packedimage::Image;

// ---------------------------------------------------------------------------------
// Test images: packed rows, most significant bit the leftmost pixel, a set bit black.

Image randomImage(int w, int h, double density, unsigned seed) {
    Image im = blank(w, h);
    std::mt19937 rng(seed);
    std::bernoulli_distribution black(density);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if (black(rng)) im.set(x, y);
    return im;
}

// Lines, circles and short strokes like lettering, on white.
Image drawingImage(int w, int h, unsigned seed) {
    Image im = blank(w, h);
    std::mt19937 rng(seed);
    auto ux = [&](int n) {
        return static_cast<double>(std::uniform_int_distribution<int>(0, n - 1)(rng));
    };
    for (int i = 0; i < 6; ++i) im.line(ux(w), ux(h), ux(w), ux(h), 1 + i % 4);
    im.line(0, h / 2.0, w - 1, h / 2.0, 3);  // full-width rule
    for (int i = 0; i < 3; ++i) {
        const double cx = ux(w), cy = ux(h), r = 5 + ux(std::max(6, h));
        for (int a = 0; a < 720; ++a) {
            const double t = a * 3.14159265358979 / 360;
            im.set(static_cast<int>(cx + r * std::cos(t)), static_cast<int>(cy + r * std::sin(t)));
        }
    }
    for (int i = 0; i < w / 40; ++i) {  // lettering
        const double x = ux(w), y = ux(h);
        for (int s = 0; s < 3; ++s) im.line(x + ux(8), y + ux(12), x + ux(8), y + ux(12), 2);
    }
    return im;
}

// Every run length from 0 to 2700 in both colours, plus rows all white, all black and
// with runs far beyond the largest make-up code.
Image runLadder(int w) {
    std::vector<std::vector<std::pair<int, int>>> rows;  // black runs per row
    std::vector<std::pair<int, int>> cur;
    int x = 0;
    for (int len = 1; len <= 2700; ++len) {
        // white run of len - 1 (starting at 0 covers a zero white run), black run of len
        const int white = len - 1;
        if (x + white + len > w) {
            rows.push_back(cur);
            cur.clear();
            x = 0;
        }
        cur.push_back({x + white, x + white + len});
        x += white + len;
    }
    rows.push_back(cur);
    rows.push_back({});            // all white
    rows.push_back({{0, w}});      // all black
    rows.push_back({{1, w - 1}});  // long black, white margins of 1
    rows.push_back({{w - 1, w}});  // long white, one black at the end
    rows.push_back({{0, 1}, {2561, 2562}, {5185, w}});
    Image im = blank(w, static_cast<int>(rows.size()));
    for (std::size_t y = 0; y < rows.size(); ++y)
        for (auto [a, b] : rows[y]) im.span(a, b, static_cast<int>(y));
    return im;
}

std::string firstDifference(const Image& a, const Image& b) {
    if (a.width != b.width || a.height != b.height) return "size differs";
    for (int y = 0; y < a.height; ++y) {
        if (std::memcmp(a.row(y), b.row(y), a.stride) != 0)
            return "row " + std::to_string(y) + " differs";
    }
    return "";
}

// ---------------------------------------------------------------------------------
// One way of coding, as our options and as the TIFF tags that say the same.
struct Variant {
    const char* name;
    Options opt;
    int compression;
    std::uint32_t t4options;
};

Options make(Coding c, bool lsb, bool eol, bool align, int k = 4) {
    Options o;
    o.coding = c;
    o.lsbFirst = lsb;
    o.eol = eol;
    o.byteAlign = align;
    o.k = k;
    return o;
}

const Variant kVariants[] = {
    {"G4", make(Coding::kGroup4, false, false, false), COMPRESSION_CCITTFAX4, 0},
    {"G4-lsb", make(Coding::kGroup4, true, false, false), COMPRESSION_CCITTFAX4, 0},
    {"G3-1D", make(Coding::kModifiedHuffman, false, true, false), COMPRESSION_CCITTFAX3, 0},
    {"G3-1D-fill-lsb", make(Coding::kModifiedHuffman, true, true, true), COMPRESSION_CCITTFAX3,
     GROUP3OPT_FILLBITS},
    {"G3-2D", make(Coding::kModifiedRead, false, true, false), COMPRESSION_CCITTFAX3,
     GROUP3OPT_2DENCODING},
    {"G3-2D-fill-k2", make(Coding::kModifiedRead, false, true, true, 2), COMPRESSION_CCITTFAX3,
     GROUP3OPT_2DENCODING | GROUP3OPT_FILLBITS},
    {"MH-rows-aligned", make(Coding::kModifiedHuffman, false, false, true), COMPRESSION_CCITTRLE,
     0},
};

void setTags(TIFF* t, const Image& im, const Variant& v, int rowsPerStrip) {
    TIFFSetField(t, TIFFTAG_IMAGEWIDTH, static_cast<std::uint32_t>(im.width));
    TIFFSetField(t, TIFFTAG_IMAGELENGTH, static_cast<std::uint32_t>(im.height));
    TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 1);
    TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
    TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(t, TIFFTAG_FILLORDER, v.opt.lsbFirst ? FILLORDER_LSB2MSB : FILLORDER_MSB2LSB);
    TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, static_cast<std::uint32_t>(rowsPerStrip));
    TIFFSetField(t, TIFFTAG_COMPRESSION, v.compression);
    if (v.compression == COMPRESSION_CCITTFAX3) TIFFSetField(t, TIFFTAG_GROUP3OPTIONS, v.t4options);
}

// libtiff codes the image; returns the raw strips.
std::vector<std::vector<std::uint8_t>> libtiffEncode(const Image& im, const Variant& v,
                                                     int rowsPerStrip) {
    MemFile f;
    TIFF* t = openMem(f, "w");
    setTags(t, im, v, rowsPerStrip);
    const int strips = (im.height + rowsPerStrip - 1) / rowsPerStrip;
    for (int s = 0; s < strips; ++s) {
        const int rows = std::min(rowsPerStrip, im.height - s * rowsPerStrip);
        std::vector<std::uint8_t> tmp(im.row(s * rowsPerStrip),
                                      im.row(s * rowsPerStrip) + im.stride * rows);
        EXPECT_GE(TIFFWriteEncodedStrip(t, s, tmp.data(), static_cast<tmsize_t>(tmp.size())), 0);
    }
    TIFFClose(t);
    std::vector<std::vector<std::uint8_t>> out;
    t = openMem(f, "r");
    for (tstrip_t s = 0; s < TIFFNumberOfStrips(t); ++s) {
        std::vector<std::uint8_t> raw(TIFFRawStripSize(t, s));
        EXPECT_EQ(TIFFReadRawStrip(t, s, raw.data(), static_cast<tmsize_t>(raw.size())),
                  static_cast<tmsize_t>(raw.size()));
        out.push_back(std::move(raw));
    }
    TIFFClose(t);
    return out;
}

// libtiff decodes raw strips of the given coding.
Image libtiffDecode(const std::vector<std::vector<std::uint8_t>>& strips, int w, int h,
                    const Variant& v, int rowsPerStrip) {
    Image im = blank(w, h);
    MemFile f;
    TIFF* t = openMem(f, "w");
    setTags(t, im, v, rowsPerStrip);
    for (std::size_t s = 0; s < strips.size(); ++s) {
        std::vector<std::uint8_t> raw = strips[s];
        EXPECT_GE(TIFFWriteRawStrip(t, static_cast<tstrip_t>(s), raw.data(),
                                    static_cast<tmsize_t>(raw.size())),
                  0);
    }
    TIFFClose(t);
    t = openMem(f, "r");
    for (std::size_t s = 0; s < strips.size(); ++s) {
        const int rows = std::min(rowsPerStrip, h - static_cast<int>(s) * rowsPerStrip);
        const tmsize_t want = static_cast<tmsize_t>(im.stride * rows);
        EXPECT_EQ(TIFFReadEncodedStrip(t, static_cast<tstrip_t>(s),
                                       im.row(static_cast<int>(s) * rowsPerStrip), want),
                  want)
            << "strip " << s;
    }
    TIFFClose(t);
    return im;
}

// Our coder, one stream per strip.
std::vector<std::vector<std::uint8_t>> oursEncode(const Image& im, const Options& opt,
                                                  int rowsPerStrip) {
    std::vector<std::vector<std::uint8_t>> out;
    std::vector<std::uint8_t> all;
    VectorSink sink(all);
    Encoder enc;
    EXPECT_EQ(enc.start(opt, im.width, &sink), kOk);
    for (int y0 = 0; y0 < im.height; y0 += rowsPerStrip) {
        if (y0 > 0) {
            EXPECT_EQ(enc.restart(), kOk);
        }
        const std::uint64_t at = enc.bytesWritten();
        for (int y = y0; y < std::min(im.height, y0 + rowsPerStrip); ++y)
            EXPECT_EQ(enc.encodePackedRow(im.row(y)), kOk);
        EXPECT_EQ(enc.finish(), kOk);
        EXPECT_EQ(enc.bytesWritten(), all.size());
        out.emplace_back(all.begin() + static_cast<std::ptrdiff_t>(at), all.end());
    }
    return out;
}

// Our decoder, one stream per strip; checks that each strip ends cleanly after its rows.
Image oursDecode(const std::vector<std::vector<std::uint8_t>>& strips, int w, int h,
                 const Options& opt, int rowsPerStrip) {
    Image im = blank(w, h);
    Decoder dec;
    for (std::size_t s = 0; s < strips.size(); ++s) {
        const int rc = s == 0 ? dec.start(opt, w, strips[s]) : dec.restart(strips[s]);
        EXPECT_EQ(rc, kOk);
        const int y0 = static_cast<int>(s) * rowsPerStrip;
        for (int y = y0; y < std::min(h, y0 + rowsPerStrip); ++y) {
            const int r = dec.decodeRow(im.row(y));
            EXPECT_EQ(r, kOk) << "row " << y;
            if (r != kOk) return im;
        }
        EXPECT_EQ(dec.decodeRow(), kEndOfData) << "strip " << s;
    }
    return im;
}

struct TiffErrors {
    static inline std::vector<std::string> messages;
    static void handler(const char* module, const char* fmt, va_list ap) {
        char buf[512];
        std::vsnprintf(buf, sizeof buf, fmt, ap);
        messages.push_back(std::string(module ? module : "") + ": " + buf);
    }
};

class CcittInterop : public ::testing::Test {
protected:
    void SetUp() override {
        TiffErrors::messages.clear();
        oldError_ = TIFFSetErrorHandler(TiffErrors::handler);
        oldWarning_ = TIFFSetWarningHandler(TiffErrors::handler);
    }
    void TearDown() override {
        TIFFSetErrorHandler(oldError_);
        TIFFSetWarningHandler(oldWarning_);
    }

    // Both directions for every coding.
    void roundTrip(const Image& im, const std::string& what, int rowsPerStrip = 0) {
        const int rps = rowsPerStrip > 0 ? rowsPerStrip : std::max(1, im.height);
        for (const Variant& v : kVariants) {
            SCOPED_TRACE(what + " / " + v.name);
            TiffErrors::messages.clear();
            const auto ours = oursEncode(im, v.opt, rps);
            EXPECT_EQ(firstDifference(libtiffDecode(ours, im.width, im.height, v, rps), im), "")
                << "libtiff reading ours";
            const auto theirs = libtiffEncode(im, v, rps);
            EXPECT_EQ(firstDifference(oursDecode(theirs, im.width, im.height, v.opt, rps), im), "")
                << "ours reading libtiff's";
            EXPECT_TRUE(TiffErrors::messages.empty()) << TiffErrors::messages.front();
        }
    }

private:
    TIFFErrorHandler oldError_ = nullptr;
    TIFFErrorHandler oldWarning_ = nullptr;
};

TEST_F(CcittInterop, RandomImagesOfAwkwardWidths) {
    const struct {
        int w, h;
        double density;
    } cases[] = {{1, 40, 0.5},
                 {31, 33, 0.5},
                 {31, 1, 0.3},
                 {2561, 24, 0.1},
                 {2561, 6, 0.9},
                 {13000, 2, 0.02},
                 // Rows with more colour changes than the coders first make room for: the
                 // room grows in the middle of a row and keeps what the row had.
                 {140001, 3, 0.5}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "w " << c.w << " "
                                        << "h " << c.h << " "
                                        << "density " << c.density);
        roundTrip(randomImage(c.w, c.h, c.density, static_cast<unsigned>(c.w * 7 + c.h)),
                  "random " + std::to_string(c.w) + "x" + std::to_string(c.h));
    }
}

TEST_F(CcittInterop, DrawingLikeImages) {
    roundTrip(drawingImage(13000, 48, 1), "drawing 13000");
    roundTrip(drawingImage(2561, 70, 2), "drawing 2561");
    roundTrip(drawingImage(13000, 1, 3), "drawing 13000x1");
    roundTrip(drawingImage(31, 31, 4), "drawing 31");
}

TEST_F(CcittInterop, EveryRunLengthAndRunsBeyondTheLargestMakeupCode) {
    roundTrip(runLadder(13000), "ladder");
}

TEST_F(CcittInterop, StripsRestartWithWhiteReference) {
    // The second strip starts with rows identical to the first strip's last rows; coding
    // them against the previous strip instead of white would decode wrongly.
    roundTrip(drawingImage(700, 50, 5), "strips of 16", 16);
    roundTrip(randomImage(33, 7, 0.4, 9), "strips of 1", 1);
}

// ---------------------------------------------------------------------------------
// Run lists.

std::vector<std::uint8_t> encodeAll(const Options& opt, int width,
                                    const std::vector<std::vector<std::int32_t>>& rows) {
    std::vector<std::uint8_t> out;
    VectorSink sink(out);
    Encoder enc;
    EXPECT_EQ(enc.start(opt, width, &sink), kOk);
    for (const auto& r : rows) EXPECT_EQ(enc.encodeRow(r), kOk);
    EXPECT_EQ(enc.finish(), kOk);
    return out;
}

std::vector<std::vector<std::int32_t>> decodeAll(const Options& opt, int width,
                                                 std::span<const std::uint8_t> data,
                                                 int* lastStatus = nullptr) {
    std::vector<std::vector<std::int32_t>> rows;
    Decoder dec;
    EXPECT_EQ(dec.start(opt, width, data), kOk);
    int rc;
    while ((rc = dec.decodeRow()) == kOk) {
        auto r = dec.runs();
        rows.emplace_back(r.begin(), r.end());
    }
    if (lastStatus) *lastStatus = rc;
    return rows;
}

TEST(CcittRuns, RunListsRoundTripAndAreNormalised) {
    const int W = 100;
    // Input rows (flat pairs) and the rows that must come back.
    const std::vector<std::pair<std::vector<std::int32_t>, std::vector<std::int32_t>>> cases = {
        {{}, {}},
        {{0, 100}, {0, 100}},
        {{0, 1, 99, 100}, {0, 1, 99, 100}},
        {{5, 10, 10, 20}, {5, 20}},           // touching runs merge
        {{5, 15, 8, 12, 14, 30}, {5, 30}},    // overlapping runs merge
        {{-5, 3, 90, 250}, {0, 3, 90, 100}},  // clipped to the row
        {{40, 40, 50, 51}, {50, 51}},         // empty run dropped
        {{120, 130}, {}},                     // wholly outside
    };
    for (Coding c : {Coding::kGroup4, Coding::kModifiedHuffman, Coding::kModifiedRead}) {
        Options opt;
        opt.coding = c;
        std::vector<std::vector<std::int32_t>> in, want;
        for (const auto& [i, w] : cases) {
            in.push_back(i);
            want.push_back(w);
        }
        int last = 0;
        EXPECT_EQ(decodeAll(opt, W, encodeAll(opt, W, in), &last), want) << static_cast<int>(c);
        EXPECT_EQ(last, kEndOfData);
    }
}

TEST(CcittRuns, KitRunListsAndPackedRowsCodeAlike) {
    const Image im = drawingImage(300, 20, 11);
    std::vector<std::uint8_t> fromPacked, fromRuns;
    VectorSink s1(fromPacked), s2(fromRuns);
    Encoder e1, e2;
    ASSERT_EQ(e1.start({}, im.width, &s1), kOk);
    ASSERT_EQ(e2.start({}, im.width, &s2), kOk);
    std::vector<std::int32_t> runs;
    for (int y = 0; y < im.height; ++y) {
        ASSERT_EQ(e1.encodePackedRow(im.row(y)), kOk);
        packedToRuns(im.row(y), im.width, runs);
        runs.push_back(-1);  // the kit's list ends with (-1, -1)
        runs.push_back(-1);
        ASSERT_EQ(e2.encodeRunList(runs.data()), kOk);
    }
    e1.finish();
    e2.finish();
    EXPECT_EQ(fromPacked, fromRuns);
}

TEST(CcittRuns, DescendingRunListIsRefused) {
    std::vector<std::uint8_t> out;
    VectorSink sink(out);
    Encoder enc;
    ASSERT_EQ(enc.start({}, 50, &sink), kOk);
    const std::vector<std::int32_t> bad = {20, 25, 5, 8};
    EXPECT_EQ(enc.encodeRow(bad), kBadParameter);
    EXPECT_EQ(enc.rows(), 0);
}

TEST(CcittRuns, PackedConversionsIgnorePadBits) {
    // Width 13: the last byte's three pad bits are set and must not become pixels.
    const std::uint8_t row[2] = {0x81, 0xFF};
    std::vector<std::int32_t> runs;
    packedToRuns(row, 13, runs);
    EXPECT_EQ(runs, (std::vector<std::int32_t>{0, 1, 7, 13}));
    std::uint8_t back[2] = {0xAA, 0xAA};
    runsToPacked(runs, 13, back);
    EXPECT_EQ(back[0], 0x81);
    EXPECT_EQ(back[1], 0xF8);
}

// ---------------------------------------------------------------------------------
// Streams, restarts and input in chunks.

TEST(CcittStream, TilesCodedOneAfterAnotherDecodeFromTheirOffsets) {
    // Strips of 64 rows each ended with the end-of-block code, as tiled formats store
    // them: each decodes on its own from its offset with a white reference row.
    const Image im = drawingImage(200, 150, 21);
    std::vector<std::uint8_t> out;
    VectorSink sink(out);
    Encoder enc;
    ASSERT_EQ(enc.start({}, im.width, &sink), kOk);
    std::vector<std::uint64_t> offsets;
    for (int y = 0; y < im.height; ++y) {
        if (y % 64 == 0) {
            if (y > 0) {
                ASSERT_EQ(enc.restart(), kOk);
            }
            offsets.push_back(enc.bytesWritten());
        }
        ASSERT_EQ(enc.encodePackedRow(im.row(y)), kOk);
        if (y % 64 == 63 || y == im.height - 1) {
            ASSERT_EQ(enc.finish(), kOk);
        }
    }
    offsets.push_back(out.size());
    ASSERT_EQ(offsets.size(), 4u);
    // Last strip first, to show no state carries over between streams.
    Decoder dec;
    std::vector<std::uint8_t> row(im.stride);
    for (int s = 2; s >= 0; --s) {
        std::span<const std::uint8_t> strip(out.data() + offsets[s], offsets[s + 1] - offsets[s]);
        ASSERT_EQ(s == 2 ? dec.start({}, im.width, strip) : dec.restart(strip), kOk);
        for (int y = s * 64; y < std::min(im.height, s * 64 + 64); ++y) {
            ASSERT_EQ(dec.decodeRow(row.data()), kOk);
            ASSERT_EQ(std::memcmp(row.data(), im.row(y), im.stride), 0) << "row " << y;
        }
        EXPECT_EQ(dec.decodeRow(), kEndOfData);
    }
}

TEST(CcittStream, ExactBytesOfSmallStreams) {
    // White rows of 8 pixels: white run 8 is 10011, vertical 0 is 1, end-of-line
    // 000000000001, end-of-block two of those.
    const struct {
        const char* what;
        Options opt;
        int rows;
        std::vector<std::uint8_t> bytes;
    } cases[] = {
        {"G4 with end-of-block",
         make(Coding::kGroup4, false, false, false),
         1,
         {0x80, 0x08, 0x00, 0x80}},
        {"G4 lsb first", make(Coding::kGroup4, true, false, false), 1, {0x01, 0x10, 0x00, 0x01}},
        {"MH with EOL", make(Coding::kModifiedHuffman, false, true, false), 1, {0x00, 0x19, 0x80}},
        // Fill in front of the end-of-line code so that it ends on a byte boundary.
        {"MH with EOL, filled",
         make(Coding::kModifiedHuffman, false, true, true),
         2,
         {0x00, 0x01, 0x98, 0x00, 0x01, 0x98}},
        {"MR with EOL and tag, filled",
         make(Coding::kModifiedRead, false, true, true),
         1,
         {0x00, 0x01, 0xCC}},
        // Rows without codes between them, each padded to its byte.
        {"MH rows aligned", make(Coding::kModifiedHuffman, false, false, true), 2, {0x98, 0x98}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "rows " << c.rows);
        Options opt = c.opt;
        opt.endCode = c.opt.coding == Coding::kGroup4;
        EXPECT_EQ(encodeAll(opt, 8, std::vector<std::vector<std::int32_t>>(c.rows)), c.bytes)
            << c.what;
    }
    Options noEnd;
    noEnd.endCode = false;
    EXPECT_EQ(encodeAll(noEnd, 8, {{}}), (std::vector<std::uint8_t>{0x80}));
    // Return-to-control: six end-of-line codes after the last row.
    Options rtc = make(Coding::kModifiedHuffman, false, true, false);
    const auto withRtc = encodeAll(rtc, 8, {{}});
    EXPECT_EQ(withRtc.size(), 3u + 9u);
    int last = 0;
    EXPECT_EQ(decodeAll(rtc, 8, withRtc, &last).size(), 1u);
    EXPECT_EQ(last, kEndOfData);
}

class ChunkSource : public ByteSource {
public:
    ChunkSource(std::span<const std::uint8_t> data, std::size_t chunk)
        : data_(data), chunk_(chunk) {}
    std::span<const std::uint8_t> next() override {
        const std::size_t k = std::min(chunk_, data_.size() - pos_);
        // Each chunk is a copy of its own, so that reading past it is caught.
        chunks_.emplace_back(data_.begin() + static_cast<std::ptrdiff_t>(pos_),
                             data_.begin() + static_cast<std::ptrdiff_t>(pos_ + k));
        pos_ += k;
        return chunks_.back();
    }

private:
    std::span<const std::uint8_t> data_;
    std::size_t chunk_;
    std::size_t pos_ = 0;
    std::vector<std::vector<std::uint8_t>> chunks_;
};

TEST(CcittStream, InputInChunksDecodesAlike) {
    const Image im = drawingImage(900, 40, 31);
    for (const Variant& v : kVariants) {
        const auto stream = oursEncode(im, v.opt, im.height).front();
        for (std::size_t chunk : {1, 3, 8, 9, 4096}) {
            SCOPED_TRACE(std::string(v.name) + " chunk " + std::to_string(chunk));
            ChunkSource src(stream, chunk);
            Decoder dec;
            ASSERT_EQ(dec.start(v.opt, im.width, {}, &src), kOk);
            std::vector<std::uint8_t> row(im.stride);
            for (int y = 0; y < im.height; ++y) {
                ASSERT_EQ(dec.decodeRow(row.data()), kOk) << "row " << y;
                ASSERT_EQ(std::memcmp(row.data(), im.row(y), im.stride), 0) << "row " << y;
            }
            EXPECT_EQ(dec.decodeRow(), kEndOfData);
        }
    }
}

TEST(CcittStream, CallsOutOfOrderAndBadWidthsAreRefused) {
    Decoder dec;
    EXPECT_EQ(dec.decodeRow(), kBadParameter);
    EXPECT_EQ(dec.start({}, 0, {}), kBadParameter);
    EXPECT_EQ(dec.restart({}), kBadParameter);
    // Row arithmetic stays within a column number only up to the kit's widest row.
    EXPECT_EQ(dec.start({}, 2147483647, {}), kBadParameter);
    EXPECT_EQ(dec.start({}, kMaxDecodeWidth + 1, {}), kBadParameter);
    {
        // The widest row, starting with a vertical code to the right (011) and then
        // other codes, decodes without overflowing (the sanitizers would stop the test).
        SCOPED_TRACE("widest row");
        const std::vector<std::uint8_t> bytes = {0x61, 0x11, 0x11, 0x11};
        ASSERT_EQ(dec.start({}, kMaxDecodeWidth, bytes), kOk);
        while (dec.decodeRow() == kOk) {}
        Options mr;
        mr.coding = Coding::kModifiedRead;
        const std::vector<std::uint8_t> eol2d = {0x00, 0x10, 0x61, 0x11, 0x11};
        ASSERT_EQ(dec.start(mr, kMaxDecodeWidth, eol2d), kOk);
        while (dec.decodeRow() == kOk) {}
    }
    Encoder enc;
    const std::vector<std::int32_t> none;
    EXPECT_EQ(enc.encodeRow(none), kBadParameter);
    EXPECT_EQ(enc.finish(), kBadParameter);
    std::vector<std::uint8_t> out;
    VectorSink sink(out);
    EXPECT_EQ(enc.start({}, -5, &sink), kBadParameter);
    EXPECT_EQ(enc.start({}, 5, nullptr), kBadParameter);
    // A finished stream takes no rows until it is restarted, and ends only once.
    ASSERT_EQ(enc.start({}, 8, &sink), kOk);
    EXPECT_EQ(enc.finish(), kOk);
    const std::size_t size = out.size();
    EXPECT_EQ(enc.encodeRow(none), kBadParameter);
    EXPECT_EQ(enc.finish(), kOk);
    EXPECT_EQ(out.size(), size);
    EXPECT_EQ(enc.restart(), kOk);
    EXPECT_EQ(enc.encodeRow(none), kOk);
}

TEST(CcittStream, RefusingSinkIsReported) {
    struct Refuse : ByteSink {
        bool write(std::span<const std::uint8_t>) override { return false; }
    } sink;
    Encoder enc;
    ASSERT_EQ(enc.start({}, 64, &sink), kOk);
    const std::vector<std::int32_t> row = {3, 9};
    EXPECT_EQ(enc.encodeRow(row), kOk);  // still buffered
    EXPECT_EQ(enc.finish(), kStreamError);
}

// ---------------------------------------------------------------------------------
// Damaged data: a status, never a crash or a read past the bytes given.

bool isFailure(int rc) { return rc == kTruncated || rc == kBadData; }

// Decodes at most `height` rows from exactly `data`; returns the rows decoded and the
// status that stopped it (kOk when all rows came).
std::pair<int, int> decodeDamaged(const Options& opt, int width, int height,
                                  std::vector<std::uint8_t> data) {
    data.shrink_to_fit();  // the sanitizer then catches any read past the last byte
    Decoder dec;
    EXPECT_EQ(dec.start(opt, width, data), kOk);
    std::vector<std::uint8_t> row((width + 7) / 8);
    for (int y = 0; y < height; ++y) {
        const int rc = dec.decodeRow(row.data());
        if (rc != kOk) {
            EXPECT_TRUE(rc == kEndOfData || isFailure(rc)) << rc;
            if (isFailure(rc)) {
                EXPECT_EQ(dec.decodeRow(), rc) << "failures stick";
            }
            return {y, rc};
        }
    }
    return {height, kOk};
}

TEST(CcittDamaged, TruncatedStreamsStopWithAStatus) {
    const Image im = drawingImage(2561, 30, 41);
    for (const Variant& v : kVariants) {
        SCOPED_TRACE(v.name);
        const auto full = oursEncode(im, v.opt, im.height).front();
        for (std::size_t len = 0; len < full.size(); len += 1 + len / 16) {
            std::vector<std::uint8_t> cut(full.begin(),
                                          full.begin() + static_cast<std::ptrdiff_t>(len));
            const auto [rows, rc] = decodeDamaged(v.opt, im.width, im.height, cut);
            // Only the end code and the last row's few bytes may go unnoticed.
            if (len + 24 <= full.size()) {
                EXPECT_LT(rows, im.height) << "cut at " << len;
            }
            (void)rc;
        }
    }
}

TEST(CcittDamaged, CorruptedBytesStopWithAStatus) {
    const Image im = drawingImage(700, 40, 51);
    std::mt19937 rng(7);
    for (const Variant& v : kVariants) {
        SCOPED_TRACE(v.name);
        const auto full = oursEncode(im, v.opt, im.height).front();
        for (int trial = 0; trial < 150; ++trial) {
            std::vector<std::uint8_t> bad = full;
            const int flips = 1 + trial % 5;
            for (int f = 0; f < flips; ++f)
                bad[rng() % bad.size()] ^= static_cast<std::uint8_t>(1u << (rng() % 8));
            decodeDamaged(v.opt, im.width, im.height, bad);
        }
        // Pure noise and all-zero data.
        std::vector<std::uint8_t> noise(500);
        for (auto& b : noise) b = static_cast<std::uint8_t>(rng());
        decodeDamaged(v.opt, im.width, im.height, noise);
        decodeDamaged(v.opt, im.width, im.height, std::vector<std::uint8_t>(300, 0));
        decodeDamaged(v.opt, im.width, im.height, std::vector<std::uint8_t>(300, 0xFF));
    }
}

TEST(CcittDamaged, KnownBadCodesAreReportedAsUndecipherable) {
    Options g4;
    // Vertical right 3 from the row's imaginary start over a white reference row puts a1
    // past the end of a row of 2 pixels.
    EXPECT_EQ(decodeDamaged(g4, 2, 1, {0x06, 0x00, 0xFF}).second, kBadData);
    // The uncompressed-mode extension code is not supported.
    EXPECT_EQ(decodeDamaged(g4, 64, 1, {0x03, 0xC0, 0xFF}).second, kBadData);
    // A horizontal run longer than the row.
    Options mh;
    mh.coding = Coding::kModifiedHuffman;
    mh.eol = false;
    // White run 64 (make-up 11011) + 0 in a row of 10 pixels.
    EXPECT_EQ(decodeDamaged(mh, 10, 1, {0xD9, 0xAB, 0xFF}).second, kBadData);
    // The stream ends in the middle of the row.
    EXPECT_EQ(decodeDamaged(g4, 5000, 1, {0x20}).second, kTruncated);
}

}  // namespace

namespace {

// Strict decoding refuses codes no encoder writes, which a lenient decoder reads as well
// as it can, and reads every coded image as the lenient one does.
TEST(CcittDamaged, StrictDecodingRefusesWhatNoEncoderWrites) {
    Options lenient, strict;
    strict.strict = true;
    const struct {
        const char* what;
        std::vector<std::uint8_t> data;
        std::vector<std::int32_t> lenientRow;
    } uncoded[] = {
        // Pass with no change left on the white reference row.
        {"pass past the last change", {0x10, 0x01, 0x00, 0x10}, {}},
        // Horizontal white 0 black 3, then horizontal white 0 black 2 inside the row.
        {"empty horizontal run inside the row", {0x26, 0xB1, 0x35, 0xE0, 0x02, 0x00, 0x20}, {0, 5}},
        // Horizontal white 2 black 1, vertical left 3 twice onto the same column.
        {"empty vertical run", {0x2E, 0x81, 0x02, 0x80, 0x08, 0x00, 0x80}, {2, 3}},
    };
    for (const auto& c : uncoded) {
        SCOPED_TRACE(c.what);
        int rc = kOk;
        EXPECT_EQ(decodeAll(lenient, 8, c.data, &rc),
                  std::vector<std::vector<std::int32_t>>{c.lenientRow});
        EXPECT_EQ(rc, kEndOfData);
        EXPECT_TRUE(decodeAll(strict, 8, c.data, &rc).empty());
        EXPECT_EQ(rc, kBadData);
    }
    for (const int width : {1, 7, 8, 61, 200}) {
        SCOPED_TRACE(width);
        for (const Image& im : {randomImage(width, 40, 0.3, unsigned(width)),
                                randomImage(width, 40, 0.02, unsigned(width) + 1),
                                drawingImage(width, 40, unsigned(width) + 2)}) {
            const std::vector<std::uint8_t> coded = oursEncode(im, Options(), im.height)[0];
            int rc = kOk;
            const auto rows = decodeAll(strict, width, coded, &rc);
            EXPECT_EQ(rc, kEndOfData);
            EXPECT_EQ(rows, decodeAll(lenient, width, coded));
            EXPECT_EQ(int(rows.size()), im.height);
        }
    }
}

}  // namespace
