// Fidelity of the CAD conversion on curved strokes: a generated sheet of arcs, S-curves,
// ellipses, a spline, fillets and touched circles, at several stroke widths, clean and
// with edge noise, converted in one run. Figures: recall (share of drawn path length
// that an element covers), precision (share of element length within tolerance of a
// drawn path), fragmentation (elements per drawn path), the largest deviation of an
// element from its path, and the share of arcs with a radius above 4000 pixels (ideal
// 0). Beside it, the generated mechanical sheet of bench_cadrun: its arc and circle
// counts and its share of such arcs. Last, small rings (radius 8 to 14 pixels, strokes of
// 2 to 8) broken by one or two scan gaps of 1 to 3 pixels, clean and with edge noise,
// converted with the program's gap joining: the share that comes back as one circle on
// the ring (ideal 1; every such ring shows on the scan).
//
// Usage: bench_fidelity [-v] [dpi ...]   (default: 200 300 400)
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "collect.h"
#include "common/benchutil.h"
#include "support/curvegen.h"
#include "vectorize/run/vrcadr2v.h"

namespace {

using namespace bench;

struct Placed {
    const curvegen::Shape* shape;
    double x, y, width;
};

bool g_verbose = false;

void Run(double dpi) {
    const auto cases = curvegen::Cases();
    const double widths[] = {2, 4, 8};
    // Rows of cases: one row per (width, noise), cases side by side, wrapping at 6000 px.
    std::vector<Placed> placed;
    std::vector<bool> noisy;
    double x = 0, y = 0, rowH = 0;
    const double maxW = 6000;
    for (int noise = 0; noise < 2; ++noise)
        for (double w : widths)
            for (const auto& s : cases) {
                if (x + s.w > maxW) {
                    x = 0;
                    y += rowH;
                    rowH = 0;
                }
                placed.push_back({&s, x, y, w});
                noisy.push_back(noise != 0);
                x += s.w;
                rowH = std::max(rowH, double(s.h));
            }
    const int W = int(maxW), H = int(y + rowH) + 1;
    TPicture* pic = AllocTPicture(H, W);
    if (!pic) return;
    rastSetImageDPI(pic, dpi, dpi);
    PictureCanvas canvas{pic};
    drawgen::Drawing<PictureCanvas> clean(canvas, W, H);
    curvegen::NoisyCanvas<PictureCanvas> nc{canvas, drawgen::Rng(7)};
    drawgen::Drawing<curvegen::NoisyCanvas<PictureCanvas>> rough(nc, W, H);
    for (std::size_t i = 0; i < placed.size(); ++i) {
        if (noisy[i])
            curvegen::Draw(rough, *placed[i].shape, placed[i].x, placed[i].y, placed[i].width);
        else
            curvegen::Draw(clean, *placed[i].shape, placed[i].x, placed[i].y, placed[i].width);
    }
    std::vector<curvegen::Element> out;
    const auto t0 = Clock::now();
    ConvertInto(pic, 0, &out);
    const double seconds = Seconds(t0, Clock::now());
    FreeTPicture(pic);

    double plen = 0, pgood = 0, elen = 0, egood = 0, worst = 0;
    long elements = 0, paths = 0, arcs = 0, huge = 0, failed = 0;
    for (std::size_t i = 0; i < placed.size(); ++i) {
        const Placed& p = placed[i];
        std::vector<curvegen::Element> mine;
        for (const auto& e : out) {
            double mx = e.v[0], my = e.v[1];
            if (e.kind == 1) mx = (e.v[0] + e.v[2]) / 2, my = (e.v[1] + e.v[3]) / 2;
            if (e.kind == 2) mx = (e.v[3] + e.v[5]) / 2, my = (e.v[4] + e.v[6]) / 2;
            if (mx >= p.x && mx < p.x + p.shape->w && my >= p.y && my < p.y + p.shape->h) {
                curvegen::Element f = e;
                f.v[0] -= p.x, f.v[1] -= p.y;
                if (e.kind == 1) f.v[2] -= p.x, f.v[3] -= p.y;
                if (e.kind == 2) f.v[3] -= p.x, f.v[4] -= p.y, f.v[5] -= p.x, f.v[6] -= p.y;
                mine.push_back(f);
            }
        }
        const curvegen::Fit f = curvegen::Measure(*p.shape, mine, p.width);
        double len = 0;
        for (const auto& path : p.shape->paths)
            for (std::size_t k = 1; k < path.size(); ++k)
                len += std::hypot(path[k].x - path[k - 1].x, path[k].y - path[k - 1].y);
        plen += len;
        pgood += f.covered * len;
        elen += f.length;
        egood += f.precise * f.length;
        worst = std::max(worst, f.worst);
        elements += f.elements;
        paths += long(p.shape->paths.size());
        arcs += f.arcs;
        huge += f.hugeArcs;
        const bool bad = f.worst > curvegen::Tolerance(p.width) || f.covered < 0.98;
        failed += bad;
        if (g_verbose && bad) {
            std::printf("  %s w%g%s at %.0f,%.0f: worst %.2f covered %.3f elements %d\n",
                        p.shape->name.c_str(), p.width, noisy[i] ? " noisy" : "", p.x, p.y, f.worst,
                        f.covered, f.elements);
            for (const auto& e : mine) {
                const curvegen::Fit one = curvegen::Measure(*p.shape, {e}, p.width);
                std::printf("    kind %d: %.1f %.1f %.1f %.1f %.1f %.1f %.1f  (off %.2f)\n", e.kind,
                            e.v[0], e.v[1], e.v[2], e.v[3], e.v[4], e.v[5], e.v[6], one.worst);
            }
        }
    }
    const int d = int(dpi);
    std::printf("dpi%d_fidelity_cases: %zu cases\n", d, placed.size());
    std::printf("dpi%d_fidelity_run_time: %.3f s\n", d, seconds);
    std::printf("dpi%d_fidelity_recall: %.4f of drawn length (ideal 1)\n", d,
                plen ? pgood / plen : 0);
    std::printf("dpi%d_fidelity_precision: %.4f of element length (ideal 1)\n", d,
                elen ? egood / elen : 0);
    std::printf("dpi%d_fidelity_fragmentation: %.2f elements per drawn path\n", d,
                paths ? double(elements) / double(paths) : 0);
    std::printf("dpi%d_fidelity_largest_deviation: %.2f px\n", d, worst);
    std::printf("dpi%d_fidelity_huge_radius_arcs: %.4f of %ld arcs (ideal 0)\n", d,
                arcs ? double(huge) / double(arcs) : 0, arcs);
    std::printf("dpi%d_fidelity_cases_out_of_tolerance: %ld of %zu cases\n", d, failed,
                placed.size());
}

void MechanicalSheet(double dpi) {
    TPicture* pic = MakeA0Sheet(dpi);
    if (!pic) return;
    std::vector<curvegen::Element> out;
    ConvertInto(pic, 0, &out);
    FreeTPicture(pic);
    long arcs = 0, circles = 0, huge = 0;
    for (const auto& e : out) {
        arcs += e.kind == 2;
        circles += e.kind == 3;
        huge += e.kind == 2 && e.v[2] > 4000;
    }
    const int d = int(dpi);
    std::printf("dpi%d_sheet_arcs: %ld arcs\n", d, arcs);
    std::printf("dpi%d_sheet_circles: %ld circles\n", d, circles);
    std::printf("dpi%d_sheet_huge_radius_arcs: %.4f of %ld arcs (ideal 0)\n", d,
                arcs ? double(huge) / double(arcs) : 0, arcs);
}

void SmallRings() {
    struct Ring {
        double cx, cy, r, width;
        int gaps;
        double gap;
        bool noisy;
    };
    const double cell = 60, rs[] = {8, 10, 12, 14}, widths[] = {2, 4, 6, 8};
    const int perRow = 24, count = 2 * 4 * 4 * 2 * 3;
    const int W = int(perRow * cell), H = int((count + perRow - 1) / perRow * cell);
    TPicture* pic = AllocTPicture(H, W);
    if (!pic) return;
    rastSetImageDPI(pic, 300, 300);
    PictureCanvas canvas{pic};
    std::vector<Ring> rings;
    for (int noise = 0; noise < 2; ++noise)
        for (double r : rs)
            for (double w : widths)
                for (int gaps = 1; gaps <= 2; ++gaps)
                    for (double gap = 1; gap <= 3; ++gap) {
                        const int k = int(rings.size());
                        const Ring g{(k % perRow + 0.5) * cell + 0.3,
                                     (k / perRow + 0.5) * cell + 0.3, r, w, gaps, gap,
                                     noise != 0};
                        rings.push_back(g);
                        curvegen::CutCanvas<PictureCanvas> cut{canvas, {}};
                        for (int i = 0; i < gaps; ++i) {
                            const double t = 0.7 + i * 2.3;
                            cut.cuts.push_back({{g.cx + r * std::cos(t), g.cy + r * std::sin(t)},
                                                {-std::sin(t), std::cos(t)},
                                                gap,
                                                w + 2});
                        }
                        curvegen::NoisyCanvas<curvegen::CutCanvas<PictureCanvas>> nc{
                            cut, drawgen::Rng(std::uint64_t(11 + k))};
                        drawgen::Drawing<curvegen::CutCanvas<PictureCanvas>> clean(cut, W, H);
                        drawgen::Drawing<decltype(nc)> rough(nc, W, H);
                        if (noise)
                            rough.Circle(g.cx, g.cy, r, w);
                        else
                            clean.Circle(g.cx, g.cy, r, w);
                    }
    std::vector<curvegen::Element> out;
    g_out = &out;
    G_POINT vertices[5] = {};
    G_PGON frames{};
    frames.vertcnt = 5;
    frames.vertlst = vertices;
    r2vConvertCad(pic, 5.0, 1, 5.0, 1, 1, 1, Collect, &frames, 0, 0, 0, 50);
    g_out = nullptr;
    FreeTPicture(pic);
    // One circle on the ring and no arc of it left over.
    long good = 0;
    for (const Ring& g : rings) {
        int circles = 0, arcs = 0;
        for (const auto& e : out) {
            const bool on = e.kind != 1 && std::hypot(e.v[0] - g.cx, e.v[1] - g.cy) < 1.5 &&
                            std::fabs(e.v[2] - g.r) <= curvegen::Tolerance(g.width) + 0.5;
            circles += on && e.kind == 3;
            arcs += on && e.kind == 2;
        }
        const bool ok = circles == 1 && arcs == 0;
        good += ok;
        if (g_verbose && !ok)
            std::printf("  ring r %g width %g gaps %d of %g%s: %d circles, %d arcs\n", g.r,
                        g.width, g.gaps, g.gap, g.noisy ? " noisy" : "", circles, arcs);
    }
    std::printf("small_gap_rings_as_circles: %.4f of %zu rings (ideal 1)\n",
                double(good) / double(rings.size()), rings.size());
}

}  // namespace

int main(int argc, char** argv) {
    // The runs share one vectorizer engine, bound for the program's length.
    VrEngine engine;
    const VrEngineScope bound(engine);
    std::vector<double> dpis;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "-v"))
            g_verbose = true;
        else
            dpis.push_back(std::atof(argv[i]));
    }
    if (dpis.empty()) dpis = {200, 300, 400};
    for (double dpi : dpis) {
        Run(dpi);
        MechanicalSheet(dpi);
    }
    SmallRings();
    return 0;
}
