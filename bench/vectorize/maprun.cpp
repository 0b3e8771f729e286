// The map conversion run on a generated A0 sheet, beside the CAD run and potrace
// tracing the same bitmap in the same process.
//
// Usage: bench_maprun [dpi ...]   (default: 400)
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "frontstages.h"
#include "potraceref.h"
#include "vectorize/run/vrcadr2v.h"
#include "vectorize/run/vrmapr2v.h"

namespace {

using namespace bench;

// The result callback gets nothing but the kind and the record, so its totals live here. MapRun
// resets them, and they hold the last map run's figures until the next.
long g_lines = 0, g_lists = 0, g_points = 0;
int Count(int kind, const void* record) {
    if (kind == R2V_POINT_LIST) {
        ++g_lists;
        // A point list arrives as an array of doubles whose second value is its number of points.
        g_points += static_cast<long>(static_cast<const double*>(record)[1]);
    } else {
        ++g_lines;
    }
    return 0;
}

// Times one map conversion and leaves its record counts in the globals. A status other than
// R2V_DONE is printed, but the elapsed time is returned all the same.
double MapRun(TPicture* pic) {
    double widths[8] = {0.1, 0.2, 0.3, 0.5, 0.8, 1.0, 1.5, 2.0};
    g_lines = g_lists = g_points = 0;
    const auto t0 = Clock::now();
    const int status = rastMapConvert(pic, 5.0, widths, 2, 1, 1, 1, 0, 'M', Count);
    const auto t1 = Clock::now();
    if (status != R2V_DONE) std::printf("map_run_status: %d\n", status);
    return Seconds(t0, t1);
}

// Drops every record, so the CAD time holds no cost of storing results and the map counts stay
// untouched.
int Ignore(int, const void*) { return 0; }

double CadRun(TPicture* pic) {
    // The frame polygon only points at this local array, so both must outlive the conversion call.
    G_POINT vertices[5] = {};
    G_PGON frames{};
    frames.vertcnt = 5;
    frames.vertlst = vertices;
    const auto t0 = Clock::now();
    r2vConvertCad(pic, 5.0, 1, 5.0, 1, 1, 0, Ignore, &frames, 0, 0, 0, 0);
    return Seconds(t0, Clock::now());
}

// All conversions get the same bitmap, one after another. The ratios divide the map time by the
// other's: 6 s against 4 s prints 1.50, and above 1 means that the map run is slower.
void Run(double dpi) {
    TPicture* pic = MakeA0Sheet(dpi);
    if (!pic) return;
    char tag[32];
    std::snprintf(tag, sizeof tag, "dpi%d", int(dpi));
    std::printf("%s_image: %d x %d pixels\n", tag, TPictureColumns(pic), TPictureRows(pic));
    const double map = MapRun(pic);
    std::printf("%s_map_run_time: %.3f s\n", tag, map);
    std::printf("%s_map_result_lines: %ld records\n", tag, g_lines);
    std::printf("%s_map_result_point_lists: %ld records\n", tag, g_lists);
    std::printf("%s_map_result_points: %ld points\n", tag, g_points);
    const double cad = CadRun(pic);
    std::printf("%s_cad_run_time: %.3f s\n", tag, cad);
    // A time too short for the clock to register would be a zero divisor, so the ratio is then
    // left out.
    if (cad > 0) std::printf("%s_map_to_cad_ratio: %.2f x\n", tag, map / cad);
#ifdef VQ_HAVE_POTRACE
    long paths = 0;
    const double pt = Potrace(pic, &paths);
    std::printf("%s_potrace_time: %.3f s\n", tag, pt);
    if (pt > 0) std::printf("%s_map_to_potrace_ratio: %.2f x\n", tag, map / pt);
#else
    std::printf("%s_potrace_time: not measured (potrace not found at build time)\n", tag);
#endif
    FreeTPicture(pic);
}

}  // namespace

int main(int argc, char** argv) {
    // The runs share one vectorizer engine, bound for the program's length.
    VrEngine engine;
    const VrEngineScope bound(engine);
    std::vector<double> dpis;
    for (int i = 1; i < argc; ++i) dpis.push_back(std::atof(argv[i]));
    if (dpis.empty()) dpis = {400};
    for (double dpi : dpis) Run(dpi);
    return 0;
}
