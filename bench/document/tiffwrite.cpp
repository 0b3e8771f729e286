// Writing an A0 drawing page at 400 dots per inch as a Group 4 TIFF: our page writer
// beside libtiff's own Group 4 writer, on the same pixels, in the same run.
#include <tiffio.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "document/tiffwriter.h"

namespace {

using Clock = std::chrono::steady_clock;

struct Page {
    int width = 13244;   // 841 mm at 400 dpi
    int height = 18720;  // 1189 mm
    std::size_t stride = 0;
    std::vector<BYTE> bits;  // bottom-up, 0 white
    BITMAPINFO1 info;

    Page() {
        stride = DibRowStride(width, 1);
        bits.assign(stride * height, 0);
        info.bmiHeader.biWidth = width;
        info.bmiHeader.biHeight = height;
        info.bmiHeader.biBitCount = 1;
        info.bmiColors[0] = RGBQUAD{255, 255, 255, 0};
    }
    BYTE* Row(int yTop) { return bits.data() + stride * static_cast<std::size_t>(height - 1 - yTop); }
    void Span(int x0, int x1, int y) {
        if (y < 0 || y >= height) return;
        x0 = std::max(x0, 0);
        x1 = std::min(x1, width);
        BYTE* r = Row(y);
        for (int x = x0; x < x1; ++x) r[x >> 3] |= static_cast<BYTE>(0x80 >> (x & 7));
    }
    void Dot(double x, double y, int t) {
        for (int d = 0; d < t; ++d) Span(int(x) - t / 2, int(x) - t / 2 + t, int(y) - t / 2 + d);
    }
    void Line(double x0, double y0, double x1, double y1, int t) {
        const int steps = static_cast<int>(std::max(std::abs(x1 - x0), std::abs(y1 - y0))) + 1;
        for (int i = 0; i <= steps; ++i) {
            const double s = double(i) / steps;
            Dot(x0 + (x1 - x0) * s, y0 + (y1 - y0) * s, t);
        }
    }
    void Circle(double cx, double cy, double r, int t) {
        const int steps = static_cast<int>(2 * M_PI * r) + 8;
        for (int i = 0; i < steps; ++i) Dot(cx + r * std::cos(2 * M_PI * i / steps), cy + r * std::sin(2 * M_PI * i / steps), t);
    }
};

// Frame, views with outlines and circles, hatching, dimension lines and lettering.
void Draw(Page& p) {
    std::mt19937 rng(7);
    const int w = p.width, h = p.height;
    p.Line(150, 150, w - 150, 150, 12);
    p.Line(w - 150, 150, w - 150, h - 150, 12);
    p.Line(w - 150, h - 150, 150, h - 150, 12);
    p.Line(150, h - 150, 150, 150, 12);
    for (int vy = 0; vy < 4; ++vy) {
        for (int vx = 0; vx < 3; ++vx) {
            const double x0 = 600 + vx * 4100.0, y0 = 600 + vy * 4300.0;
            p.Line(x0, y0, x0 + 3200, y0, 6);
            p.Line(x0 + 3200, y0, x0 + 3200, y0 + 2800, 6);
            p.Line(x0 + 3200, y0 + 2800, x0, y0 + 2800, 6);
            p.Line(x0, y0 + 2800, x0, y0, 6);
            p.Circle(x0 + 1600, y0 + 1400, 500 + rng() % 400, 5);
            p.Circle(x0 + 1600, y0 + 1400, 200, 3);
            for (int k = 0; k < 40; ++k) p.Line(x0 + 100 + k * 25, y0 + 2000, x0 + 400 + k * 25, y0 + 2700, 2);
            p.Line(x0, y0 - 200, x0 + 3200, y0 - 200, 2);
            // Lettering: short strokes in character cells.
            for (int c = 0; c < 60; ++c) {
                const double cx = x0 + (c % 30) * 100, cy = y0 + 3000 + (c / 30) * 140;
                for (int s = 0; s < 4; ++s) {
                    const double a = (rng() % 100) / 100.0 * 80, b = (rng() % 100) / 100.0 * 110;
                    p.Line(cx + a, cy, cx + b * 0.7, cy + b, 3);
                }
            }
        }
    }
}

double WriteOurs(const Page& p, const std::string& path) {
    const auto t0 = Clock::now();
    if (!WriteTiffFile(path.c_str(), p.info, p.bits.data(), 400, 400, kTiffCompressionG4, 0)) return -1;
    return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

double WriteLibtiff(const Page& p, const std::string& path, uint32_t rowsPerStrip) {
    const auto t0 = Clock::now();
    TIFF* tif = TIFFOpen(path.c_str(), "w");
    if (!tif) return -1;
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, uint32_t(p.width));
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, uint32_t(p.height));
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 1);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_CCITTFAX4);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, rowsPerStrip);
    TIFFSetField(tif, TIFFTAG_XRESOLUTION, 400.0f);
    TIFFSetField(tif, TIFFTAG_YRESOLUTION, 400.0f);
    TIFFSetField(tif, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
    for (int y = 0; y < p.height; ++y) {
        const BYTE* row = p.bits.data() + p.stride * static_cast<std::size_t>(p.height - 1 - y);
        if (TIFFWriteScanline(tif, const_cast<BYTE*>(row), y, 0) < 0) {
            TIFFClose(tif);
            return -1;
        }
    }
    TIFFClose(tif);
    return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

}  // namespace

int main() {
    Page page;
    Draw(page);
    TIFFPAGEINFO info;
    ComputeTiffPageInfo(page.info, 400, 400, kTiffCompressionG4, 0, &info);
    const std::string dir = std::filesystem::temp_directory_path().string();
    const std::string ours = dir + "/vq_bench_tiffwrite_ours.tif";
    const std::string theirs = dir + "/vq_bench_tiffwrite_libtiff.tif";

    // Best of three runs each, interleaved.
    double best0 = 1e300, best1 = 1e300;
    for (int run = 0; run < 3; ++run) {
        best0 = std::min(best0, WriteOurs(page, ours));
        best1 = std::min(best1, WriteLibtiff(page, theirs, info.nRowsPerStrip));
    }
    std::printf("page: %d x %d pixels\n", page.width, page.height);
    std::printf("ours_g4_write: %.1f ms\n", best0);
    std::printf("libtiff_g4_write: %.1f ms\n", best1);
    std::printf("ours_bytes: %lld bytes\n", static_cast<long long>(std::filesystem::file_size(ours)));
    std::printf("libtiff_bytes: %lld bytes\n", static_cast<long long>(std::filesystem::file_size(theirs)));
    std::printf("ratio_ours_to_libtiff: %.2f x\n", best0 / best1);
    std::filesystem::remove(ours);
    std::filesystem::remove(theirs);
    return 0;
}
