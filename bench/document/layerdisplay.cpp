// Display of a raster layer: a generated A0 drawing at 400 dpi (13244 x 18724 pixels)
// drawn through the engine's run callbacks into a 1-bit device, the whole layer reduced
// to fit a 1920 x 1080 view and a 1:1 window of the view's size, each against a plain
// memcpy of the packed image. Prints "name: value unit (ratio x memcpy)".
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "common/benchutil.h"
#include "document/rasterlayer.h"
#include "elements/drawctx.h"
#include "raster/reditctx.h"

namespace {

constexpr int kW = 13244, kH = 18724;
constexpr int kViewW = 1920, kViewH = 1080;

using bench::BestMs;
using bench::NowMs;

// A device painting horizontal lines into a packed 1-bit buffer, as a monochrome memory
// bitmap would.
class BitDevice : public CDC {
public:
    BitDevice(int w, int h)
        : w_(w), h_(h), stride_((w + 7) / 8), bits_(std::size_t(stride_) * h, 0) {
        m_dev.width = w;
        m_dev.height = h;
    }
    void Clear() { std::fill(bits_.begin(), bits_.end(), 0); }
    long long Black() const {
        long long n = 0;
        for (unsigned char b : bits_) n += __builtin_popcount(b);
        return n;
    }
    SIZE GetTextExtent(const CString&) override { return SIZE{0, 0}; }

protected:
    void DoLine(POINT a, POINT b) override {
        if (a.y != b.y || a.y < 0 || a.y >= h_) return;
        int x0 = std::max<int>(0, std::min(a.x, b.x)), x1 = std::min<int>(w_, std::max(a.x, b.x));
        unsigned char* row = bits_.data() + std::size_t(a.y) * stride_;
        for (int x = x0; x < x1; ++x) row[x >> 3] |= static_cast<unsigned char>(0x80 >> (x & 7));
    }
    void DoPolyline(const POINT*, int) override {}
    void DoPolygon(const POINT*, int) override {}
    void DoRectangle(const RECT&) override {}
    void DoArc(const RECT&, POINT, POINT) override {}
    void DoFillRect(const RECT&, const CBrush&) override {}
    void DoTextOut(LONG, LONG, const CString&) override {}

private:
    int w_, h_, stride_;
    std::vector<unsigned char> bits_;
};

}  // namespace

int main() {
    const double t0 = NowMs();
    RasterEditEngine engine;
    const RasterEditScope bound(engine);
    CRasterLayer layer;
    if (!layer.CreateRaster(kW, kH, 400, 400)) {
        std::printf("error: cannot create the raster\n");
        return 1;
    }
    bench::DrawStrokeSheet(layer.m_hRaster, kW, kH, 1);
    layer.m_bRasterBlank = 0;
    const double made = NowMs() - t0;

    const std::size_t packed = std::size_t(kW + 7) / 8 * kH;
    std::vector<unsigned char> src(packed, 0x5A), dst(packed);
    const double memcpyMs = BestMs(5, [&] { std::memcpy(dst.data(), src.data(), packed); });
    auto report = [&](const char* name, double ms) {
        std::printf("%s: %.2f ms (%.2f x memcpy)\n", name, ms, ms / memcpyMs);
    };
    std::printf("image: %d x %d pixels (made in %.0f ms)\n", kW, kH, made);
    std::printf("memcpy_packed: %.2f ms (%.1f MB)\n", memcpyMs, packed / 1e6);

    // The whole layer fitted into the view, as a zoom-to-fit paint of the view does it.
    BitDevice view(kViewW, kViewH);
    const double fit = std::min(double(kViewW) / kW, double(kViewH) / kH);
    const int fitW = int(kW * fit), fitH = int(kH * fit);
    CDrawCtx ctx;
    ctx.m_pDC = &view;
    ctx.m_rcDevice = RECT{0, 0, fitW, fitH};
    ctx.m_dRasterPerDeviceX = double(kW) / fitW;
    ctx.m_dRasterPerDeviceY = double(kH) / fitH;
    const double reduced = BestMs(5, [&] {
        view.Clear();
        layer.Draw(&ctx, 1);
    });
    report("display_reduced_to_view", reduced);
    std::printf("display_reduced_runs: %d runs, %lld black device pixels (%d x %d)\n",
                GetRasterRunRecord().count, view.Black(), fitW, fitH);

    // A 1:1 window of the view's size in the middle of the drawing.
    const int x0 = (kW - kViewW) / 2, y0 = (kH - kViewH) / 2;
    ctx.m_rcDevice = RECT{-x0, -y0, kW - x0, kH - y0};
    ctx.m_dRasterPerDeviceX = ctx.m_dRasterPerDeviceY = 1.0;
    const double window = BestMs(5, [&] {
        view.Clear();
        layer.Draw(&ctx, 1);
    });
    report("display_window_1to1", window);
    std::printf("display_window_runs: %d runs, %lld black device pixels\n",
                GetRasterRunRecord().count, view.Black());

    layer.FreeImages();
    return 0;
}
