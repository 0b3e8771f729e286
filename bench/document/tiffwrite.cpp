// Writing an A0 drawing page at 400 dots per inch as a Group 4 TIFF: our page writer
// beside libtiff's own Group 4 writer, on the same pixels, in the same run.
#include <tiffio.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "common/benchutil.h"
#include "document/tiffwriter.h"
#include "support/packedimage.h"

namespace {

using bench::NowMs;

// A bottom-up 1-bit DIB, 0 white.
struct Page {
    // 841 x 1189 mm at 400 dpi.
    packedimage::Image image = packedimage::blank(13244, 18720, DibRowStride(13244, 1), true);
    // Holds only the header and palette; the pixels stay in image, and both go to the page writer
    // together, so size and bit depth here must match that buffer.
    BITMAPINFO1 info;

    // A positive biHeight marks the rows as bottom-up in the DIB convention, and palette entry 0
    // is white, so a cleared bit is paper.
    Page() {
        info.bmiHeader.biWidth = image.width;
        info.bmiHeader.biHeight = image.height;
        info.bmiHeader.biBitCount = 1;
        info.bmiColors[0] = RGBQUAD{255, 255, 255, 0};
    }
};

// Frame, views with outlines and circles, hatching, dimension lines and lettering.
void Draw(packedimage::Image& p) {
    // The fixed seed gives the same strokes on each run, so times and byte counts stay comparable
    // between builds.
    std::mt19937 rng(7);
    const int w = p.width, h = p.height;
    p.line(150, 150, w - 150, 150, 12);
    p.line(w - 150, 150, w - 150, h - 150, 12);
    p.line(w - 150, h - 150, 150, h - 150, 12);
    p.line(150, h - 150, 150, 150, 12);
    for (int vy = 0; vy < 4; ++vy) {
        for (int vx = 0; vx < 3; ++vx) {
            // The last column starts at 8800 and its frame ends at 12000; the last row starts at
            // 13500 and its lettering ends near 16750, so all views stay inside the border.
            const double x0 = 600 + vx * 4100.0, y0 = 600 + vy * 4300.0;
            p.line(x0, y0, x0 + 3200, y0, 6);
            p.line(x0 + 3200, y0, x0 + 3200, y0 + 2800, 6);
            p.line(x0 + 3200, y0 + 2800, x0, y0 + 2800, 6);
            p.line(x0, y0 + 2800, x0, y0, 6);
            p.circle(x0 + 1600, y0 + 1400, 500 + rng() % 400, 5);
            p.circle(x0 + 1600, y0 + 1400, 200, 3);
            for (int k = 0; k < 40; ++k)
                p.line(x0 + 100 + k * 25, y0 + 2000, x0 + 400 + k * 25, y0 + 2700, 2);
            p.line(x0, y0 - 200, x0 + 3200, y0 - 200, 2);
            // Lettering: short strokes in character cells.
            for (int c = 0; c < 60; ++c) {
                // Two rows of 30 cells: c = 31 lands in the second column of the second row, at x0
                // + 100, y0 + 3140.
                const double cx = x0 + (c % 30) * 100, cy = y0 + 3000 + (c / 30) * 140;
                for (int s = 0; s < 4; ++s) {
                    // a stays below 80 and b below 110, so strokes keep within the 100 by 140 cell
                    // pitch and neighbouring characters do not merge.
                    const double a = (rng() % 100) / 100.0 * 80, b = (rng() % 100) / 100.0 * 110;
                    p.line(cx + a, cy, cx + b * 0.7, cy + b, 3);
                }
            }
        }
    }
}

double WriteOurs(const Page& p, const std::string& path) {
    const double t0 = NowMs();
    if (!WriteTiffFile(path.c_str(), p.info, p.image.bits.data(), 400, 400, kTiffCompressionG4, 0))
        return -1;
    return NowMs() - t0;
}

// Takes the strip height from the caller so that both files can be cut into the same strips;
// returns -1 on failure.
double WriteLibtiff(const Page& p, const std::string& path, uint32_t rowsPerStrip) {
    const double t0 = NowMs();
    TIFF* tif = TIFFOpen(path.c_str(), "w");
    if (!tif) return -1;
    // TIFFSetField is variadic, so the casts must give exactly the type libtiff reads for the tag.
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, uint32_t(p.image.width));
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, uint32_t(p.image.height));
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 1);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_CCITTFAX4);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, rowsPerStrip);
    TIFFSetField(tif, TIFFTAG_XRESOLUTION, 400.0f);
    TIFFSetField(tif, TIFFTAG_YRESOLUTION, 400.0f);
    TIFFSetField(tif, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
    // Rows go in ascending order because libtiff cannot seek backwards within a compressed strip.
    for (int y = 0; y < p.image.height; ++y) {
        if (TIFFWriteScanline(tif, const_cast<BYTE*>(p.image.row(y)), y, 0) < 0) {
            TIFFClose(tif);
            return -1;
        }
    }
    // Closing flushes the last strip and writes the directory, so it belongs inside the measured
    // time.
    TIFFClose(tif);
    return NowMs() - t0;
}

}  // namespace

int main() {
    Page page;
    Draw(page.image);
    TIFFPAGEINFO info;
    // Uses the same resolution, compression and last argument as WriteOurs; only the strip height
    // is taken from the result.
    ComputeTiffPageInfo(page.info, 400, 400, kTiffCompressionG4, 0, &info);
    const std::string dir = bench::ScratchFolder("vq_bench_tiffwrite");
    if (dir.empty()) {
        std::printf("cannot make a work folder\n");
        return 1;
    }
    const std::string ours = dir + "/ours.tif";
    const std::string theirs = dir + "/libtiff.tif";

    // Best of three runs each, interleaved.
    double best0 = 1e300, best1 = 1e300;
    for (int run = 0; run < 3; ++run) {
        best0 = std::min(best0, WriteOurs(page, ours));
        best1 = std::min(best1, WriteLibtiff(page, theirs, info.nRowsPerStrip));
    }
    std::printf("page: %d x %d pixels\n", page.image.width, page.image.height);
    std::printf("ours_g4_write: %.1f ms\n", best0);
    std::printf("libtiff_g4_write: %.1f ms\n", best1);
    std::printf("ours_bytes: %lld bytes\n",
                static_cast<long long>(std::filesystem::file_size(ours)));
    std::printf("libtiff_bytes: %lld bytes\n",
                static_cast<long long>(std::filesystem::file_size(theirs)));
    // Below 1 our writer is faster: 50 ms against 100 ms prints 0.50.
    std::printf("ratio_ours_to_libtiff: %.2f x\n", best0 / best1);
    std::filesystem::remove_all(dir);
    return 0;
}
