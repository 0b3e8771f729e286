// The raster corrections on a generated A0 drawing at 400 dpi, on one layer as the tools
// run them: the horizontal correction's turn of the whole raster by a picked line 0.7
// degrees off, the three-point correction of a parallelogram covering most of the sheet
// (turned 0.7 degrees and sheared by 1 %), and the multi-point correction's warp over 20
// pairs with the whole raster selected; each against a memcpy of the packed image (one bit
// per pixel) measured in the same run.
// Prints one line per figure: "name: value unit", then the ratio to the memcpy.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <vector>

#include "common/benchutil.h"
#include "document/docengines.h"
#include "document/rasterlayer.h"
#include "tools/raster/rastcorr.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

// A layer holding a copy of the sheet.
bool Load(CRasterLayer& layer, rastImage sheet) {
    const double w = rastGetImageWidth(sheet), h = rastGetImageHeight(sheet);
    if (!layer.CreateRaster(w, h, 400, 400)) return false;
    layer.DetachImages();
    if (!rastOrImage(layer.m_hRaster, sheet, 0)) return false;
    layer.m_bRasterBlank = 0;
    return true;
}

void Report(const char* name, double ms, double memcpyMs, int ok) {
    bench::Figure("", name, ms, 1, "ms");
    std::printf("%s_vs_memcpy: %.1f x (ok %d)\n", name, ms / memcpyMs, ok);
}

template <class F>
double Timed(rastImage sheet, int reps, int* ok, F&& run) {
    double best = 1e300;
    for (int rep = 0; rep < reps; ++rep) {
        CRasterLayer layer;
        if (!Load(layer, sheet)) return -1;
        const double t0 = bench::NowMs();
        *ok = run(layer);
        best = std::min(best, bench::NowMs() - t0);
    }
    return best;
}

}  // namespace

int main() {
    const std::string work = bench::ScratchFolder("vq_bench_rastcorr");
    if (work.empty()) {
        std::printf("cannot make a work folder\n");
        return 1;
    }
    SetLayerWorkFolder(work.c_str());
    // The layers work through a document's engines, as the tools' do.
    CDocEngines engines;
    const CDocEngineScope bound(engines);
    rastImage sheet = bench::MakeA0Sheet(400);
    if (!sheet) return 1;
    rastPackImage(sheet);
    const double W = rastGetImageWidth(sheet), H = rastGetImageHeight(sheet);
    const std::size_t packed = std::size_t(H) * std::size_t((int(W) + 7) / 8);
    std::vector<unsigned char> a(packed, 0x5A), b(packed, 0);
    const double memcpyMs = bench::BestMs(5, [&] { std::memcpy(b.data(), a.data(), packed); });
    bench::Figure("", "sheet_pixels", W * H / 1e6, 1, "Mpixel");
    bench::Figure("", "memcpy_packed", memcpyMs, 2, "ms");

    const double skew = 0.7 * kPi / 180;
    int ok = 0;
    double ms = Timed(sheet, 2, &ok, [&](CRasterLayer& layer) {
        const CDPoint p1(W * 0.1, H * 0.5), p2(W * 0.9, H * 0.5 + W * 0.8 * std::tan(skew));
        return layer.RotateByPoints(p1, p2, FALSE);
    });
    Report("horizontal_correction", ms, memcpyMs, ok);

    ms = Timed(sheet, 2, &ok, [&](CRasterLayer& layer) {
        const double x0 = W * 0.05, y0 = H * 0.05, w = W * 0.85, h = H * 0.85;
        const double c = std::cos(skew), s = std::sin(skew);
        auto at = [&](double x, double y) {
            const double sx = x + 0.01 * y;
            return CDPoint(x0 + c * sx - s * y, y0 + s * sx + c * y);
        };
        const CDPoint q[4] = {at(0, 0), at(w, 0), at(w, h), at(0, h)};
        const CParallelogramPlan plan = PlanParallelogram(q, skew);
        CorrectParallelogram(nullptr, &layer, plan);
        return plan.usable ? 1 : 0;
    });
    Report("three_point_correction", ms, memcpyMs, ok);

    ms = Timed(sheet, 2, &ok, [&](CRasterLayer& layer) {
        std::vector<CDPoint> src, dst;
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 5; ++c) {
                const CDPoint node(W * (0.1 + 0.2 * c), H * (0.1 + 0.8 * r / 3));
                const double t = (node.y - H * 0.1) / (H * 0.8);
                src.push_back(CDPoint(node.x + 40 * 4 * t * (1 - t), node.y));
                dst.push_back(node);
            }
        layer.SelectAll(0, FALSE);
        const int r = layer.WarpByControlPoints(src.data(), dst.data(), unsigned(src.size()));
        layer.SelectAll(1, FALSE);
        return r;
    });
    Report("multi_point_correction", ms, memcpyMs, ok);

    rastFreeImage(sheet);
    SetLayerWorkFolder(nullptr);
    std::filesystem::remove_all(work);
    return 0;
}
