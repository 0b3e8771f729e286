#pragma once
// What the benchmarks share: timing, the printed figure lines and the generated A0
// drawings they measure on. Header-only; a bench target needs `bench` and `tests` on its
// include path (the drawing generator lives with the tests).
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>

#include "rastkit/rastkit.h"
#include "support/drawgen.h"

namespace bench {

using Clock = std::chrono::steady_clock;

inline double Seconds(Clock::time_point a, Clock::time_point b) {
    return std::chrono::duration<double>(b - a).count();
}

// FNV-1a over bytes, for printing a fingerprint of what a run produced: equal hashes
// before and after a change say the change kept the results.
class Fnv64 {
public:
    void Add(const void* data, std::size_t size) {
        const auto* p = static_cast<const unsigned char*>(data);
        for (std::size_t i = 0; i < size; ++i) h_ = (h_ ^ p[i]) * 0x100000001b3ULL;
    }
    std::uint64_t Value() const { return h_; }

private:
    std::uint64_t h_ = 0xcbf29ce484222325ULL;
};

inline double NowMs() {
    return std::chrono::duration<double, std::milli>(Clock::now().time_since_epoch()).count();
}

// A new folder of this run's own in the temporary folder, empty when none could be made. A
// fixed name there would meet what a run of another account left, which this one may not
// write, or a run at the same time.
inline std::string ScratchFolder(const char* prefix) {
    std::string tmpl =
        (std::filesystem::temp_directory_path() / (std::string(prefix) + "_XXXXXX")).string();
    return ::mkdtemp(tmpl.data()) ? tmpl : std::string();
}

// The shortest of `reps` runs of f, in milliseconds: the least disturbed run.
template <class F>
double BestMs(int reps, F&& f) {
    double best = 1e300;
    for (int i = 0; i < reps; ++i) {
        const double t0 = NowMs();
        f();
        best = std::min(best, NowMs() - t0);
    }
    return best;
}

// One figure line, "prefix_name: value unit" ("name: value unit" without a prefix).
inline void Figure(const char* prefix, const char* name, double value, int decimals,
                   const char* unit) {
    if (prefix && *prefix)
        std::printf("%s_%s: %.*f %s\n", prefix, name, decimals, value, unit);
    else
        std::printf("%s: %.*f %s\n", name, decimals, value, unit);
}

// A0 (841 x 1189 mm) in pixels at `dpi`.
inline int A0Width(double dpi) { return int(841.0 / 25.4 * dpi); }
inline int A0Height(double dpi) { return int(1189.0 / 25.4 * dpi); }

struct PictureCanvas {
    TPicture* picture;
    void Span(int y, int x0, int x1) { PutSpanTPicture(picture, y, x0, x1, 1); }
};

// The generated mechanical sheet (drawgen), or with `plan` the building plan whose frame,
// walls, rules and dimension lines are one object, on a picture of width x height at
// `dpi`, or on an A0 picture; null, with a line saying so, when the picture cannot be
// had. *drawSeconds, when given, is the drawing's time without the allocation.
inline TPicture* MakeSheetPicture(int width, int height, double dpi, double* drawSeconds = nullptr,
                                  bool plan = false) {
    TPicture* pic = AllocTPicture(height, width);
    if (!pic) {
        std::printf("cannot allocate %d x %d\n", width, height);
        return nullptr;
    }
    rastSetImageDPI(pic, dpi, dpi);
    PictureCanvas canvas{pic};
    drawgen::Drawing<PictureCanvas> drawing(canvas, width, height);
    const auto t0 = Clock::now();
    if (plan)
        drawgen::DrawPlanSheet(drawing, dpi, 42);
    else
        drawgen::DrawSheet(drawing, dpi, 42);
    if (drawSeconds) *drawSeconds = Seconds(t0, Clock::now());
    return pic;
}

inline TPicture* MakeA0Sheet(double dpi, double* drawSeconds = nullptr) {
    return MakeSheetPicture(A0Width(dpi), A0Height(dpi), dpi, drawSeconds);
}

// A busy `width` x `height` drawing drawn with the kit's own pen into `img`: a frame,
// long lines at any angle, circles and blocks of short text-like strokes. Packed at the
// end, as a loaded image is.
inline void DrawStrokeSheet(rastImage img, int width, int height, unsigned seed) {
    std::mt19937 rng(seed);
    rastGC gc = rastAllocGC();
    auto line = [&](double x1, double y1, double x2, double y2, int w) {
        rastSetGCLineWidth(gc, w);
        G_LINE l{x1, y1, x2, y2};
        rastLine(img, gc, &l);
    };
    line(200, 200, width - 200, 200, 8);
    line(200, height - 200, width - 200, height - 200, 8);
    line(200, 200, 200, height - 200, 8);
    line(width - 200, 200, width - 200, height - 200, 8);
    for (int i = 0; i < 220; ++i) {
        const double x = 300 + rng() % (width - 600), y = 300 + rng() % (height - 600);
        const double len = 1500 + rng() % 6000;
        const double a = (rng() % 360) * 3.141592653589793 / 180;
        const bool horiz = i % 3 == 0, vert = i % 3 == 1;
        const double x2 = horiz ? x + len : (vert ? x : x + len * std::cos(a));
        const double y2 = horiz ? y : (vert ? y + len : y + len * std::sin(a));
        line(x, y, x2, y2, 3 + int(rng() % 5));
    }
    for (int i = 0; i < 160; ++i) {
        rastSetGCLineWidth(gc, 3 + int(rng() % 4));
        G_CIRC c{double(500 + rng() % (width - 1000)), double(500 + rng() % (height - 1000)),
                 double(40 + rng() % 900)};
        rastDrawCircle(img, gc, &c);
    }
    // Text: blocks of characters about 60 pixels high made of a few strokes each.
    for (int block = 0; block < 400; ++block) {
        const double bx = 400 + rng() % (width - 3000), by = 400 + rng() % (height - 600);
        const int chars = 10 + int(rng() % 30);
        for (int c = 0; c < chars; ++c) {
            const double cx = bx + c * 55;
            const int strokes = 3 + int(rng() % 4);
            for (int s = 0; s < strokes; ++s) {
                const double x1 = cx + rng() % 40, y1 = by + rng() % 60;
                const double x2 = cx + rng() % 40, y2 = by + rng() % 60;
                line(x1, y1, x2, y2, 5);
            }
        }
    }
    rastFreeGC(gc);
    rastPackImage(img);
}

}  // namespace bench
