// Fillets through the CAD run, one small picture per case: the two rounds in a tee's inner
// corners (concave: the wall runs on past them) and the round of an L, both senses
// (convex), in all four quarter turns, clean and with edge noise of several seeds. A round
// passes when it comes back as one arc within a pixel of the drawn one, its ends within
// 5 degrees of the tangent points (curvegen::RoundComesBack). Figures: the passes in the
// visible set (curvegen::RoundVisible: radius at least five stroke widths and `floor`
// pixels, noisy strokes 3 pixels wide or more) for each kind, clean and noisy, with their
// share (ideal 1); with -v, the table of passes per radius and width, the cases outside the
// visible set included.
//
// Usage: bench_fillets [-v] [-visible] [-floor N] [-seeds N] [-only NAME WIDTH SEED]
//   (default floor 16, 3 seeds; -only: that one case, with the elements it gives)
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "collect.h"
#include "common/benchutil.h"
#include "support/curvegen.h"
#include "vectorize/run/vrcadr2v.h"

namespace {

using namespace bench;

// The program's own setting: promotion of joined records, joining across gaps of 50 px.
std::vector<curvegen::Element> Convert(const curvegen::Shape& s, double width, int seed) {
    std::vector<curvegen::Element> out;
    TPicture* pic = AllocTPicture(s.h, s.w);
    if (!pic) return out;
    rastSetImageDPI(pic, 300, 300);
    PictureCanvas canvas{pic};
    curvegen::DrawShape(canvas, s, width, seed);
    ConvertInto(pic, 50, &out);
    FreeTPicture(pic);
    return out;
}

struct Tally {
    int pass = 0, all = 0;
};

}  // namespace

int main(int argc, char** argv) {
    // The runs share one vectorizer engine, bound for the program's length.
    VrEngine engine;
    const VrEngineScope bound(engine);
    bool verbose = false;
    double floor = 16;
    int seeds = 3;
    bool visibleOnly = false;
    std::string only;
    double onlyWidth = 0;
    int onlySeed = 0;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "-v"))
            verbose = true;
        else if (!std::strcmp(argv[i], "-visible"))
            visibleOnly = true;
        else if (!std::strcmp(argv[i], "-floor") && i + 1 < argc)
            floor = std::atof(argv[++i]);
        else if (!std::strcmp(argv[i], "-seeds") && i + 1 < argc)
            seeds = std::atoi(argv[++i]);
        else if (!std::strcmp(argv[i], "-only") && i + 3 < argc) {
            only = argv[++i];
            onlyWidth = std::atof(argv[++i]);
            onlySeed = std::atoi(argv[++i]);
        }
    }
    const char* kinds[] = {"tee", "convex"};
    const double radii[] = {3, 5, 8, 12, 16, 20, 24, 30, 40};
    const double widths[] = {1, 2, 3, 4, 5, 6, 8};
    // (kind, noisy, r, width) -> passes
    std::map<std::tuple<int, int, double, double>, Tally> table;
    Tally shown[2][2];
    const auto t0 = Clock::now();
    for (int kind = 0; kind < 2; ++kind)
        for (double r : radii)
            for (double w : widths) {
                for (int seed = 0; seed <= seeds; ++seed) {
                    if (r < 3 * w ||
                        (visibleOnly && !curvegen::RoundVisible(r, w, seed != 0, floor)))
                        continue;
                    for (int q = 0; q < 4; ++q)
                        for (bool left : {false, true}) {
                            if (kind == 0 && left) continue;
                            const curvegen::Shape s =
                                kind == 0 ? curvegen::Tee(r, q)
                                          : curvegen::Fillet(r, curvegen::kPi / 2, left, q);
                            if (!only.empty() &&
                                (s.name != only || w != onlyWidth || seed != onlySeed))
                                continue;
                            const std::vector<curvegen::Element> out = Convert(s, w, seed);
                            if (!only.empty())
                                for (const curvegen::Element& e : out)
                                    std::printf("  kind %d: %.2f %.2f %.2f %.2f %.2f %.2f %.2f\n",
                                                e.kind, e.v[0], e.v[1], e.v[2], e.v[3], e.v[4],
                                                e.v[5], e.v[6]);
                            for (const curvegen::Round& d : s.rounds) {
                                const curvegen::RoundFit f = curvegen::MeasureRound(d, out);
                                const bool ok = curvegen::RoundComesBack(f, w);
                                Tally& t = table[{kind, seed != 0, r, w}];
                                ++t.all;
                                t.pass += ok;
                                const bool visible = curvegen::RoundVisible(r, w, seed != 0, floor);
                                if (visible) {
                                    Tally& v = shown[kind][seed != 0];
                                    ++v.all;
                                    v.pass += ok;
                                }
                                if (!only.empty() || (verbose && !ok && visible))
                                    std::printf(
                                        "  %s %s width %g seed %d: arcs %d worst %.2f "
                                        "ends %.1f deg\n",
                                        ok ? "pass" : "miss", s.name.c_str(), w, seed, f.arcs,
                                        f.worst, f.ends * 180 / curvegen::kPi);
                            }
                        }
                }
            }
    const double seconds = Seconds(t0, Clock::now());
    if (verbose)
        for (int kind = 0; kind < 2; ++kind)
            for (int noisy = 0; noisy < 2; ++noisy) {
                std::printf("%s %s: passes per radius (rows) and width (columns)\n      ",
                            kinds[kind], noisy ? "noisy" : "clean");
                for (double w : widths) std::printf("%8g", w);
                std::printf("\n");
                for (double r : radii) {
                    std::printf("  r%-3g", r);
                    for (double w : widths) {
                        const auto it = table.find({kind, noisy, r, w});
                        if (it == table.end())
                            std::printf("%8s", "");
                        else
                            std::printf("%5d/%-2d", it->second.pass, it->second.all);
                    }
                    std::printf("\n");
                }
            }
    for (int kind = 0; kind < 2; ++kind)
        for (int noisy = 0; noisy < 2; ++noisy) {
            const Tally& v = shown[kind][noisy];
            std::printf("fillets_%s_%s_visible: %d of %d rounds (%.3f, ideal 1)\n", kinds[kind],
                        noisy ? "noisy" : "clean", v.pass, v.all,
                        v.all ? double(v.pass) / v.all : 0.0);
        }
    std::printf("fillets_run_time: %.2f s\n", seconds);
    return 0;
}
