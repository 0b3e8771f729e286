// Group 4 coding and decoding of an A0 drawing at 400 dots per inch: our codec beside
// libtiff's, in the same run, on the same image.
#include <tiffio.h>

#include <algorithm>
#include <cstdio>
#include <random>
#include <vector>

#include "common/benchutil.h"
#include "rastkit/ccitt.h"
#include "support/memtiff.h"
#include "support/packedimage.h"

namespace {

using namespace rastkit::ccitt;
using bench::BestMs;
using memtiff::MemFile;
using memtiff::openMem;
using packedimage::Image;

// A mechanical drawing: frame, title block, grid of views with outlines, circles,
// hatching, dimension lines and plenty of lettering.
Image makeDrawing() {
    // The width follows from the paper size: 841 mm / 25.4 * 400 dpi is about 13244 pixels.
    Image im = packedimage::blank(13244, 18720);  // 841 x 1189 mm at 400 dpi
    // The fixed seed makes one build draw the same sheet on each run, so timings of different runs
    // can be compared.
    std::mt19937 rng(12345);
    // All random values come from this one generator, so adding, removing or reordering a call
    // changes everything drawn after it.
    auto uni = [&](double a, double b) {
        return std::uniform_real_distribution<double>(a, b)(rng);
    };
    const int W = im.width, H = im.height;
    im.line(150, 150, W - 150, 150, 12);
    im.line(W - 150, 150, W - 150, H - 150, 12);
    im.line(W - 150, H - 150, 150, H - 150, 12);
    im.line(150, H - 150, 150, 150, 12);
    // Twelve rules 150 pixels apart: the first lies at H - 1800 and the last at H - 1800 + 1650 =
    // H - 150, on the bottom frame line.
    for (int k = 0; k < 12; ++k)
        im.line(W - 4500, H - 1800 + 150 * k, W - 160, H - 1800 + 150 * k, 3);
    // The views are 3600 x 3400 pixels at a pitch of 4200 x 4300, which leaves a band of 900
    // pixels below each for its dimension lines at y0 + 3500 to y0 + 3675.
    for (int vx = 0; vx < 3; ++vx) {
        for (int vy = 0; vy < 4; ++vy) {
            const double x0 = 500 + vx * 4200.0, y0 = 500 + vy * 4300.0;
            im.line(x0, y0, x0 + 3600, y0, 6);
            im.line(x0 + 3600, y0, x0 + 3600, y0 + 3400, 6);
            im.line(x0 + 3600, y0 + 3400, x0, y0 + 3400, 6);
            im.line(x0, y0 + 3400, x0, y0, 6);
            // The ranges keep circles inside the view: the largest radius of 450 reaches from 500
            // - 450 = 50 to 3100 + 450 = 3550 across, within 3600.
            for (int c = 0; c < 6; ++c)
                im.circle(x0 + uni(500, 3100), y0 + uni(500, 2900), uni(60, 450), 4);
            for (int h = 0; h < 40; ++h) {  // hatching
                const double hx = x0 + 200 + h * 30;
                im.line(hx, y0 + 2400, hx + 600, y0 + 3000, 2);
            }
            for (int d = 0; d < 8; ++d) {  // dimension lines with arrows
                const double y = y0 + 3500 + d * 25;
                im.line(x0, y, x0 + uni(800, 3600), y, 1);
            }
            for (int l = 0; l < 30; ++l)
                im.line(x0 + uni(0, 3600), y0 + uni(0, 3400), x0 + uni(0, 3600), y0 + uni(0, 3400),
                        3);
        }
    }
    // Lettering: rows of characters about 60 pixels high made of short strokes.
    for (int line = 0; line < 320; ++line) {
        const double y = 300 + uni(0, H - 600);
        // Leaves room for the longest row: 59 characters end about 58 * 55 + 40 = 3230 pixels
        // after x, which is itself below W - 3700.
        const double x = 300 + uni(0, W - 4000);
        const int chars = 20 + static_cast<int>(uni(0, 40));
        for (int c = 0; c < chars; ++c) {
            const double cx = x + c * 55;
            for (int s = 0; s < 4; ++s)
                im.line(cx + uni(0, 40), y + uni(0, 60), cx + uni(0, 40), y + uni(0, 60), 5);
        }
    }
    return im;
}

// One strip holds the whole image, so strip 0 is a single Group 4 stream that can be compared with
// the one our encoder makes.
void setTags(TIFF* t, const Image& im) {
    TIFFSetField(t, TIFFTAG_IMAGEWIDTH, static_cast<std::uint32_t>(im.width));
    TIFFSetField(t, TIFFTAG_IMAGELENGTH, static_cast<std::uint32_t>(im.height));
    TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 1);
    TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
    TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, static_cast<std::uint32_t>(im.height));
    TIFFSetField(t, TIFFTAG_COMPRESSION, COMPRESSION_CCITTFAX4);
}

}  // namespace

// The file libtiff encodes feeds everything after it: its raw strip sizes our output buffer, is
// compared with our stream and is the input of both our decoding passes. Our decoder is therefore
// tested on libtiff's codes, not on those of our own encoder.
int main() {
    const int reps = 5;
    Image im = makeDrawing();
    std::size_t black = 0;
    for (std::uint8_t b : im.bits) black += static_cast<std::size_t>(__builtin_popcount(b));
    std::printf("image: %d x %d pixels\n", im.width, im.height);
    std::printf("black: %.2f %%\n",
                100.0 * static_cast<double>(black) / (static_cast<double>(im.width) * im.height));

    // --- encoding
    MemFile tiffFile;
    tiffFile.mappable = true;
    const double libEnc = BestMs(reps, [&] {
        // Each repetition rebuilds the file from nothing; the last one stays for the reads below.
        tiffFile.data.clear();
        TIFF* t = openMem(tiffFile, "w");
        setTags(t, im);
        TIFFWriteEncodedStrip(t, 0, im.bits.data(), static_cast<tmsize_t>(im.bits.size()));
        TIFFClose(t);
    });
    std::vector<std::uint8_t> raw;
    {
        TIFF* t = openMem(tiffFile, "r");
        raw.resize(static_cast<std::size_t>(TIFFRawStripSize(t, 0)));
        TIFFReadRawStrip(t, 0, raw.data(), static_cast<tmsize_t>(raw.size()));
        TIFFClose(t);
    }
    std::vector<std::uint8_t> ours;
    // Reserved ahead, and kept by clear(), so that growing the buffer is not part of our encoding
    // time.
    ours.reserve(raw.size() * 2);
    const double ourEnc = BestMs(reps, [&] {
        ours.clear();
        VectorSink sink(ours);
        Encoder enc;
        enc.start({}, im.width, &sink);
        // Group 4 codes each row against the one above, so the rows must go through one encoder
        // from top to bottom.
        for (int y = 0; y < im.height; ++y) enc.encodePackedRow(im.row(y));
        enc.finish();
    });
    std::printf("coded size libtiff: %zu bytes\n", raw.size());
    std::printf("coded size ours: %zu bytes\n", ours.size());
    std::printf("coded streams identical: %s\n", raw == ours ? "yes" : "no");

    // --- decoding
    std::vector<std::uint8_t> out(im.bits.size());
    const double libDec = BestMs(reps, [&] {
        TIFF* t = openMem(tiffFile, "r");
        TIFFReadEncodedStrip(t, 0, out.data(), static_cast<tmsize_t>(out.size()));
        TIFFClose(t);
    });
    // Compares whole bytes, so the padding bits at the end of each row must match too.
    const bool libOk = out == im.bits;
    // Wipes libtiff's result, which would otherwise let a decoder that wrote nothing pass the
    // check.
    std::fill(out.begin(), out.end(), 0);
    const double ourDec = BestMs(reps, [&] {
        Decoder dec;
        dec.start({}, im.width, raw);
        for (int y = 0; y < im.height; ++y)
            dec.decodeRow(out.data() + im.stride * static_cast<std::size_t>(y));
    });
    const bool ourOk = out == im.bits;
    std::size_t runCount = 0;
    const double ourRuns = BestMs(reps, [&] {
        Decoder dec;
        dec.start({}, im.width, raw);
        // Restarted in each repetition, so the figure is the count of one pass and not a sum over
        // all of them.
        runCount = 0;
        for (int y = 0; y < im.height; ++y) {
            dec.decodeRow();
            runCount += dec.runs().size() / 2;
        }
    });
    std::printf("decoded pixels match libtiff: %s, ours: %s\n", libOk ? "yes" : "NO",
                ourOk ? "yes" : "NO");
    std::printf("black runs: %zu\n", runCount);

    std::printf("libtiff_g4_encode: %.2f ms\n", libEnc);
    std::printf("ours_g4_encode: %.2f ms\n", ourEnc);
    // Below 1 means ours is faster. The libtiff times include opening and closing the file, ours
    // only the coding.
    std::printf("encode_ratio_ours_over_libtiff: %.3f\n", ourEnc / libEnc);
    std::printf("libtiff_g4_decode: %.2f ms\n", libDec);
    std::printf("ours_g4_decode: %.2f ms\n", ourDec);
    std::printf("decode_ratio_ours_over_libtiff: %.3f\n", ourDec / libDec);
    std::printf("ours_g4_decode_to_runs: %.2f ms\n", ourRuns);
    // Only wrong pixels fail the run; differing coded streams and slow times are just printed.
    return libOk && ourOk ? 0 : 1;
}
