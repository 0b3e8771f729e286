// Hot paths of the raster kit on a generated A0 drawing at 400 dpi (13000 x 18000
// pixels, about 5% black): or of two images, reading every run of every row, a quarter
// turn and a window copy, each against a plain memcpy of the packed image.
// Prints one line per figure: "name: value unit (ratio x memcpy)".
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <random>
#include <vector>

#include "rastkit/rastkit.h"

namespace {

constexpr int kW = 13000, kH = 18000;

double Now() {
    using namespace std::chrono;
    return duration<double, std::milli>(steady_clock::now().time_since_epoch()).count();
}

template <class F>
double Best(int reps, F f) {
    double best = 1e300;
    for (int i = 0; i < reps; ++i) {
        double t0 = Now();
        f();
        best = std::min(best, Now() - t0);
    }
    return best;
}

// A drawing: a frame and title block, a sparse grid of long lines, circles and arcs,
// and blocks of short text-like strokes.
rastImage MakeDrawing(unsigned seed) {
    std::mt19937 rng(seed);
    rastImage img = rastAllocImage(kH, kW);
    rastGC gc = rastAllocGC();
    auto line = [&](double x1, double y1, double x2, double y2, int w) {
        rastSetGCLineWidth(gc, w);
        G_LINE l{x1, y1, x2, y2};
        rastLine(img, gc, &l);
    };
    line(200, 200, kW - 200, 200, 8);
    line(200, kH - 200, kW - 200, kH - 200, 8);
    line(200, 200, 200, kH - 200, 8);
    line(kW - 200, 200, kW - 200, kH - 200, 8);
    for (int i = 0; i < 220; ++i) {
        double x = 300 + rng() % (kW - 600), y = 300 + rng() % (kH - 600);
        double len = 1500 + rng() % 6000;
        bool horiz = i % 3 == 0, vert = i % 3 == 1;
        double a = (rng() % 360) * M_PI / 180;
        double x2 = horiz ? x + len : (vert ? x : x + len * std::cos(a));
        double y2 = horiz ? y : (vert ? y + len : y + len * std::sin(a));
        line(x, y, x2, y2, 3 + int(rng() % 5));
    }
    for (int i = 0; i < 160; ++i) {
        rastSetGCLineWidth(gc, 3 + int(rng() % 4));
        G_CIRC c{double(500 + rng() % (kW - 1000)), double(500 + rng() % (kH - 1000)),
                 double(40 + rng() % 900)};
        rastDrawCircle(img, gc, &c);
    }
    // Text: blocks of characters about 60 pixels high made of a few strokes each.
    for (int block = 0; block < 400; ++block) {
        double bx = 400 + rng() % (kW - 3000), by = 400 + rng() % (kH - 600);
        int chars = 10 + int(rng() % 30);
        for (int c = 0; c < chars; ++c) {
            double cx = bx + c * 55;
            int strokes = 3 + int(rng() % 4);
            for (int s = 0; s < strokes; ++s) {
                double x1 = cx + rng() % 40, y1 = by + rng() % 60, x2 = cx + rng() % 40,
                       y2 = by + rng() % 60;
                line(x1, y1, x2, y2, 5);
            }
        }
    }
    rastFreeGC(gc);
    rastPackImage(img);
    return img;
}

}  // namespace

int main() {
    double t0 = Now();
    rastImage a = MakeDrawing(1), b = MakeDrawing(2);
    double made = Now() - t0;

    long long black = 0, runCount = 0;
    std::vector<std::int32_t> runs(kW + 4);
    for (int y = 0; y < kH; ++y) {
        int n = GetRunsTPicture(a, y, 0, kW - 1, runs.data());
        runCount += n;
        for (int k = 0; k < n; ++k) black += runs[2 * k + 1] - runs[2 * k];
    }
    TPictureTileCounts tc = CountTilesTPicture(a);

    // The same pixels packed into plain rows, copied with memcpy.
    std::size_t packed = std::size_t(kW + 7) / 8 * kH;
    std::vector<unsigned char> src(packed, 0x5A), dst(packed);
    double memcpyMs = Best(5, [&] { std::memcpy(dst.data(), src.data(), packed); });

    auto report = [&](const char* name, double ms) {
        std::printf("%s: %.2f ms (%.2f x memcpy)\n", name, ms, ms / memcpyMs);
    };
    std::printf(
        "image: %d x %d pixels, %.2f %% black, tiles %lld white %lld black %lld bitmap (made in "
        "%.0f ms)\n",
        kW, kH, 100.0 * double(black) / (double(kW) * kH), (long long)tc.white, (long long)tc.black,
        (long long)tc.bitmap, made);
    std::printf("runs_in_image: %lld runs\n", runCount);
    std::printf("memcpy_packed: %.2f ms (%.1f MB)\n", memcpyMs, packed / 1e6);

    // Or (copying): b's tiles are combined into a copy of a, made outside the timing.
    double orMs = 1e300;
    for (int i = 0; i < 5; ++i) {
        rastImage d = rastCopyImage(a);
        double s = Now();
        rastOrImage(d, b, 0);
        orMs = std::min(orMs, Now() - s);
        rastFreeImage(d);
    }
    report("or_copy", orMs);

    double orMoveMs = 1e300;
    for (int i = 0; i < 5; ++i) {
        rastImage d = rastCopyImage(a), s2 = rastCopyImage(b);
        double s = Now();
        rastOrImage(d, s2, 1);
        orMoveMs = std::min(orMoveMs, Now() - s);
        rastFreeImage(d);
        rastFreeImage(s2);
    }
    report("or_move", orMoveMs);

    rastImage white = rastAllocRegisterImage(a);
    report("or_white_source", Best(5, [&] { rastOrImage(a, white, 0); }));

    long long sink = 0;
    double runsMs = Best(5, [&] {
        for (int y = 0; y < kH; ++y) sink += GetRunsTPicture(a, y, 0, kW - 1, runs.data());
    });
    report("runs_all_rows", runsMs);
    report("runs_all_rows_white_image", Best(5, [&] {
               for (int y = 0; y < kH; ++y)
                   sink += GetRunsTPicture(white, y, 0, kW - 1, runs.data());
           }));

    report("rotate_90", Best(3, [&] {
               rastImage r = rastRotateImage(a, M_PI / 2, 0);
               rastFreeImage(r);
           }));

    G_EXTENTS win{1001, 2003, 1001 + 9000, 2003 + 12000};
    report("window_copy_9000x12000", Best(3, [&] {
               rastImage r = rastScaleImageWindow(a, &win, 9000, 12000);
               rastFreeImage(r);
           }));
    report("copy_image", Best(3, [&] {
               rastImage r = rastCopyImage(a);
               rastFreeImage(r);
           }));

    rastFreeImage(white);
    rastFreeImage(a);
    rastFreeImage(b);
    return sink == 42 ? 1 : 0;
}
