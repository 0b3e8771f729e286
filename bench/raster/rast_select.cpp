// Line and circle selection on an A0 drawing at 400 dpi: lines of 1 to 10 pixels at every
// angle and circles of radii 20 to 800 pixels crossing each other, with text between them.
// 1,000 line selections and 1,000 circle selections through RasterEdit, each indicated a
// few pixels off the drawn shape; each step is taken back (REDIT_UNPICK, not timed) so that
// the drawing stays whole. Prints the time per selection, its ratio to the 20 ms goal, and
// how many selections found their shape within one pixel. Then 1,000 segment picks at the
// lines' middles, with their time per pick.
#include <cmath>
#include <cstdio>
#include <vector>

#include "common/benchutil.h"
#include "raster/reditctx.h"
#include "raster/rselect.h"
#include "support/drawgen.h"

namespace {

struct Canvas {
    rastImage p;
    void Span(int y, int x0, int x1) { PutSpanTPicture(p, y, x0, x1, 1); }
};

struct Line {
    double x1, y1, x2, y2, w;
};
struct Circ {
    double cx, cy, r, w;
};

constexpr double kGoalMs = 20.0;

}  // namespace

int main() {
    const int W = bench::A0Width(400), H = bench::A0Height(400);
    rastImage sheet = rastAllocImage(H, W);
    if (!sheet) return 1;
    Canvas canvas{sheet};
    drawgen::Drawing<Canvas> d(canvas, W, H);
    drawgen::Rng rng(36);
    std::vector<Line> lines;
    std::vector<Circ> circles;
    for (int i = 0; i < 400; ++i) {
        const double len = rng.Real(400, 3000), a = rng.Real(0, 3.14159265);
        const double x = rng.Real(200, W - 200 - len * std::fabs(std::cos(a)));
        const double y = rng.Real(200 + len * std::sin(a), H - 200);
        Line l{x, y, x + len * std::cos(a), y - len * std::sin(a), double(rng.Int(1, 10))};
        d.Line(l.x1, l.y1, l.x2, l.y2, l.w);
        lines.push_back(l);
    }
    for (int i = 0; i < 200; ++i) {
        const double r = rng.Real(20, 800);
        Circ c{rng.Real(r + 100, W - r - 100), rng.Real(r + 100, H - r - 100), r,
               double(rng.Int(1, 10))};
        d.Circle(c.cx, c.cy, c.r, c.w);
        circles.push_back(c);
    }
    for (int i = 0; i < 300; ++i)
        d.Text(rng, rng.Real(100, W - 1000), rng.Real(100, H - 200), 8, rng.Real(30, 120), 4);
    rastPackImage(sheet);

    RasterEditEngine engine;
    const RasterEditScope bound(engine);
    reditCreate cr{double(W), double(H), 400, 400};
    if (RasterEdit(REDIT_CREATE, &cr) != 0) return 1;
    if (!rastOrImage(reditContext().raster, sheet, 0)) return 1;
    reditZoom z{{0, 0, double(W), double(H)}, 1000, 1000, 0, 0};
    RasterEditIgnoringStatus(REDIT_ZOOM, &z);
    RasterEditIgnoringStatus(REDIT_PICK_SELECT, nullptr);
    RasterEditIgnoringStatus(REDIT_ADD, nullptr);

    double lineMs = 0;
    int lineFound = 0, lineExact = 0;
    for (int i = 0; i < 1000; ++i) {
        const Line& l = lines[std::size_t(i) % lines.size()];
        reditLine h{{l.x1 + 2, l.y1 - 2, l.x2 - 2, l.y2 + 1}, {}, 0};
        const double t0 = bench::NowMs();
        const int st = RasterEdit(REDIT_LINE, &h);
        lineMs += bench::NowMs() - t0;
        if (st != 0) continue;
        ++lineFound;
        const double len = std::hypot(l.x2 - l.x1, l.y2 - l.y1);
        auto off = [&](double px, double py) {
            return std::fabs((l.x2 - l.x1) * (l.y1 - py) - (l.x1 - px) * (l.y2 - l.y1)) / len;
        };
        if (off(h.result.x1, h.result.y1) <= 1.0 && off(h.result.x2, h.result.y2) <= 1.0)
            ++lineExact;
        RasterEditIgnoringStatus(REDIT_UNPICK, nullptr);
    }
    double circMs = 0;
    int circFound = 0, circExact = 0;
    for (int i = 0; i < 1000; ++i) {
        const Circ& c = circles[std::size_t(i) % circles.size()];
        reditCircle h{{c.cx + 3, c.cy - 2, c.r + 3}, {}, 1};
        const double t0 = bench::NowMs();
        const int st = RasterEdit(REDIT_CIRCLE, &h);
        circMs += bench::NowMs() - t0;
        if (st != 0) continue;
        ++circFound;
        if (std::hypot(h.result.xcenter - c.cx, h.result.ycenter - c.cy) <= 1.0 &&
            std::fabs(h.result.radius - c.r) <= 1.0)
            ++circExact;
        RasterEditIgnoringStatus(REDIT_UNPICK, nullptr);
    }
    // Segment picks straight on the kit: the stroke through a point half-way along each line,
    // into a blank destination (cleared between picks, not timed).
    rastImage picked = rastAllocRegisterImage(sheet);
    if (!picked) return 1;
    double segMs = 0;
    int segFound = 0;
    const G_EXTENTS all{0, 0, double(W - 1), double(H - 1)};
    for (int i = 0; i < 1000; ++i) {
        const Line& l = lines[std::size_t(i) % lines.size()];
        const G_POINT at{std::round((l.x1 + l.x2) / 2), std::round((l.y1 + l.y2) / 2)};
        const double t0 = bench::NowMs();
        segFound += rastSelectSegment(sheet, picked, &at, &all);
        segMs += bench::NowMs() - t0;
        rastClearImage(picked);
    }
    rastFreeImage(picked);
    bench::Figure("", "line_selection", lineMs / 1000.0, 2, "ms");
    std::printf("line_selection_vs_goal: %.2f x\n", lineMs / 1000.0 / kGoalMs);
    bench::Figure("", "line_selection_found", lineFound, 0, "of 1000");
    bench::Figure("", "line_selection_within_1px", lineExact, 0, "of 1000");
    bench::Figure("", "circle_selection", circMs / 1000.0, 2, "ms");
    std::printf("circle_selection_vs_goal: %.2f x\n", circMs / 1000.0 / kGoalMs);
    bench::Figure("", "circle_selection_found", circFound, 0, "of 1000");
    bench::Figure("", "circle_selection_within_1px", circExact, 0, "of 1000");
    bench::Figure("", "segment_pick", segMs / 1000.0, 2, "ms");
    std::printf("segment_pick_vs_goal: %.2f x\n", segMs / 1000.0 / kGoalMs);
    bench::Figure("", "segment_pick_found", segFound, 0, "of 1000");
    rastFreeImage(sheet);
    return 0;
}
