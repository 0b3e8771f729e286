// The raster edit engine's whole-sheet transforms on a generated A0 drawing at 400 dpi:
// a quarter turn, a deskew by half a degree, the resolution change 400 to 200 dpi and a
// warp over a 10 x 10 mesh of control points, each against a memcpy of the packed image
// (one bit per pixel) measured in the same run.
// Prints one line per figure: "name: value unit", then the ratio to the memcpy.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "common/benchutil.h"
#include "raster/reditctx.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

// The edit context of the measurement in progress.
std::unique_ptr<RasterEditEngine> g_engine;
std::unique_ptr<RasterEditScope> g_bound;

// A fresh edit context whose raster is a copy of the sheet, everything selected when
// asked for, as the document's commands find it.
bool Start(rastImage sheet, bool selectAll) {
    g_bound.reset();
    g_engine = std::make_unique<RasterEditEngine>();
    g_bound = std::make_unique<RasterEditScope>(*g_engine);
    reditCreate c{rastGetImageWidth(sheet), rastGetImageHeight(sheet), 400, 400};
    if (RasterEdit(REDIT_CREATE, &c) != 0) return false;
    RasterEditContext& ctx = reditContext();
    if (!rastOrImage(ctx.raster, sheet, 0)) return false;
    reditZoom z{{0, 0, c.width, c.height}, int(c.height), int(c.width), 0, 0};
    RasterEditIgnoringStatus(REDIT_ZOOM, &z);
    if (selectAll) {
        RasterEditIgnoringStatus(REDIT_ADD, nullptr);
        reditWindow w{{0, 0, c.width, c.height}};
        if (RasterEdit(REDIT_WINDOW, &w) != 0) return false;
    }
    return true;
}

void Report(const char* name, double ms, double memcpyMs, int status) {
    bench::Figure("", name, ms, 1, "ms");
    std::printf("%s_vs_memcpy: %.1f x (status %d)\n", name, ms / memcpyMs, status);
}

}  // namespace

int main() {
    rastImage sheet = bench::MakeA0Sheet(400);
    if (!sheet) return 1;
    rastPackImage(sheet);
    const int W = int(rastGetImageWidth(sheet)), H = int(rastGetImageHeight(sheet));
    const std::size_t packed = std::size_t(H) * std::size_t((W + 7) / 8);
    std::vector<unsigned char> a(packed, 0x5A), b(packed, 0);
    const double memcpyMs = bench::BestMs(5, [&] { std::memcpy(b.data(), a.data(), packed); });
    bench::Figure("", "sheet_pixels", double(W) * H / 1e6, 1, "Mpixel");
    bench::Figure("", "memcpy_packed", memcpyMs, 2, "ms");

    int st = 0;
    double best = 1e300;
    for (int rep = 0; rep < 3; ++rep) {
        if (!Start(sheet, false)) return 1;
        reditTurn t{kPi / 2};
        const double t0 = bench::NowMs();
        st = RasterEdit(REDIT_TURN, &t);
        best = std::min(best, bench::NowMs() - t0);
    }
    Report("turn_90", best, memcpyMs, st);

    best = 1e300;
    for (int rep = 0; rep < 2; ++rep) {
        if (!Start(sheet, true)) return 1;
        reditDeskew d{0.5 * kPi / 180, {W / 2.0, H / 2.0}};
        const double t0 = bench::NowMs();
        st = RasterEdit(REDIT_DESKEW, &d);
        best = std::min(best, bench::NowMs() - t0);
    }
    Report("deskew_0_5_deg", best, memcpyMs, st);

    // The resolution change: everything scaled by one half about the origin, then the
    // raster cut to its new size.
    best = 1e300;
    for (int rep = 0; rep < 2; ++rep) {
        if (!Start(sheet, true)) return 1;
        reditScale s{0.5, 0.5, {0, 0}, 0};
        reditResize r{std::floor(W / 2.0), std::floor(H / 2.0), {0, 0}};
        const double t0 = bench::NowMs();
        st = RasterEdit(REDIT_SCALE, &s);
        if (st == 0) st = RasterEdit(REDIT_RESIZE, &r);
        best = std::min(best, bench::NowMs() - t0);
    }
    Report("resize_400_to_200_dpi", best, memcpyMs, st);

    best = 1e300;
    for (int rep = 0; rep < 2; ++rep) {
        if (!Start(sheet, false)) return 1;
        std::vector<G_POINT> src, dst;
        for (int i = 1; i <= 10; ++i)
            for (int j = 1; j <= 10; ++j) {
                const double x = W * i / 11.0, y = H * j / 11.0;
                src.push_back(G_POINT{x, y});
                dst.push_back(
                    G_POINT{x + 6 * std::sin(i + 2.0 * j), y + 6 * std::cos(2.0 * i + j)});
            }
        reditWarp w{1, 100, src.data(), dst.data()};
        const double t0 = bench::NowMs();
        st = RasterEdit(REDIT_WARP, &w);
        best = std::min(best, bench::NowMs() - t0);
    }
    Report("warp_10x10_mesh", best, memcpyMs, st);

    g_bound.reset();
    g_engine.reset();
    rastFreeImage(sheet);
    return 0;
}
