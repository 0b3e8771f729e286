// The vectorizer's front end on a generated A0 drawing: object grabbing, framing,
// distance transform, centre location and connection, thinning. Times are set beside the
// time to read every run of the image once, measured in the same run; memory is the
// growth of the process's peak resident size over the image itself.
//
// Usage: bench_frontend [dpi ...]   (default: 200 400)
#include <malloc.h>
#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "vectorize/run/vrcadr2v.h"
#include "frontstages.h"

namespace {

using namespace bench;

// Peak resident size of the process so far, which Linux gives in kilobytes. It never falls, so the
// difference of two readings is the growth of the peak between them, and stays 0 while later work
// fits under an earlier high.
long PeakKb() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss;
}

// Heap bytes in use at this moment: blocks handed out from the arenas plus those mapped on their
// own, where large allocations go. Unlike PeakKb it drops again after a free.
double LiveMb() {
    const struct mallinfo2 m = mallinfo2();
    return double(m.uordblks + m.hblkhd) / (1024.0 * 1024.0);
}

void Run(double dpi) {
    double drawTime = 0;
    TPicture* pic = MakeA0Sheet(dpi, &drawTime);
    if (!pic) return;
    const int width = TPictureColumns(pic), height = TPictureRows(pic);

    // Reference: every run of the image read once.
    std::int32_t* runs = alloc_sline(width);
    // Each run is a pair of start and one-past-end columns, so a pair 10, 14 adds 4 black pixels.
    long long runCount = 0, blackPixels = 0;
    const auto r0 = Clock::now();
    for (int y = 0; y < height; ++y) {
        const int n = GetRunsTPicture(pic, y, 0, width - 1, runs);
        runCount += n;
        for (int k = 0; k < n; ++k) blackPixels += runs[2 * k + 1] - runs[2 * k];
    }
    const auto r1 = Clock::now();
    free_sline(runs);
    const double readTime = Seconds(r0, r1);
    // Both baselines are taken with the image already allocated and read and the run buffer
    // released, so the later differences leave the image out.
    const long baseKb = PeakKb();
    const double baseLive = LiveMb();

    const auto g0 = Clock::now();
    VrObjectList* list = VrObjectGrabberImage(pic);
    const auto g1 = Clock::now();
    const double grabTime = Seconds(g0, g1);
    const long grabKb = PeakKb();
    const double grabLive = LiveMb() - baseLive;

    // The largest object and its size in runs.
    VrRasterObject* largest = nullptr;
    // These figures must be gathered before the stage loop, which frees the objects one by one.
    // Afterwards `largest` serves only as an address to compare with.
    for (VrRasterObject* o = list ? list->first : nullptr; o; o = o->next)
        if (!largest || o->pixelCount > largest->pixelCount) largest = o;
    const int largestPixels = largest ? largest->pixelCount : 0;
    long long largestRuns = 0;
    // A slice has one run in each row from firstRow to lastRow, both included: rows 10 to 14 make
    // 5 runs.
    for (const VrSlice* s = largest ? largest->firstSlice : nullptr; s; s = s->next)
        largestRuns += s->lastRow - s->firstRow + 1;

    // ThinObject adds to these entries, so they start at zero and end as sums over all objects.
    double t[kFrontStages] = {}, hugeLive = 0;
    long long skeletonPixels = 0;
    const int objects = list ? list->count : 0;
    VrRasterObject* o = list ? list->first : nullptr;
    // The objects are detached from the list because ThinObject frees each of them. Left attached,
    // they would be reached again through the list when it is freed below.
    if (list) list->first = nullptr;
    while (o) {
        // The link has to be read first, since `o` is gone once ThinObject returns.
        VrRasterObject* next = o->next;
        const bool huge = o == largest;
        // The hook takes its reading for the largest object only, right after its distance
        // transform. It covers all heap growth since the baseline, including objects still waiting
        // their turn.
        VrWorkRecord* rec = ThinObject(o, t, [&] {
            if (huge) hugeLive = LiveMb() - baseLive;
        });
        for (VrRowFrame* row = rec ? rec->firstRow : nullptr; row; row = row->next)
            vrForEachRun(row, [&](VrRunEntry& run) {
                if (!run.values) return;
                for (int i = 0; i < run.length; ++i) skeletonPixels += run.values[i] != 0;
            });
        vrFreeFrameRecord(rec);
        o = next;
    }
    vrFreeObjectList(list);
    const long endKb = PeakKb();

    // Turns a stage's seconds into nanoseconds per black run: with 2,000,000 runs the factor is
    // 500, so a stage of 0.5 s costs 250 ns per run.
    const double perRun = 1e9 / double(runCount);
    const int tag = int(dpi);
    std::printf("dpi%d_image: %d x %d pixels\n", tag, width, height);
    std::printf("dpi%d_image_area: %.1f Mpixel\n", tag, double(width) * height / 1e6);
    std::printf("dpi%d_draw_time: %.3f s\n", tag, drawTime);
    std::printf("dpi%d_black_runs: %lld runs\n", tag, runCount);
    std::printf("dpi%d_black_pixels: %lld pixels\n", tag, blackPixels);
    std::printf("dpi%d_objects: %d objects\n", tag, objects);
    std::printf("dpi%d_largest_object: %d pixels\n", tag, largestPixels);
    std::printf("dpi%d_largest_object_runs: %lld runs\n", tag, largestRuns);
    std::printf("dpi%d_read_runs_time: %.3f s\n", tag, readTime);
    const struct {
        const char* name;
        double t;
    } stages[] = {{"grab", grabTime},         {"frame", t[kFrame]},
                  {"distance", t[kDistance]}, {"centre_locate", t[kLocate]},
                  {"connect", t[kConnect]},   {"thin", t[kThin]}};
    // The total sums the six stages only; drawing, the reference read and the freeing of the
    // thinned records stay outside it.
    double total = 0;
    for (const auto& s : stages) {
        total += s.t;
        std::printf("dpi%d_%s_time: %.3f s\n", tag, s.name, s.t);
        std::printf("dpi%d_%s_per_run: %.1f ns\n", tag, s.name, s.t * perRun);
        std::printf("dpi%d_%s_ratio_to_read_runs: %.2f x\n", tag, s.name, s.t / readTime);
    }
    std::printf("dpi%d_front_end_time: %.3f s\n", tag, total);
    std::printf("dpi%d_front_end_ratio_to_read_runs: %.2f x\n", tag, total / readTime);
    std::printf("dpi%d_skeleton_pixels: %lld pixels\n", tag, skeletonPixels);
    std::printf("dpi%d_object_list_memory: %.1f MB\n", tag, grabLive);
    std::printf("dpi%d_largest_record_memory: %.1f MB\n", tag, hugeLive);
    std::printf("dpi%d_peak_growth_grab: %.1f MB\n", tag, double(grabKb - baseKb) / 1024.0);
    std::printf("dpi%d_peak_growth_front_end: %.1f MB\n", tag, double(endKb - baseKb) / 1024.0);
    std::printf("dpi%d_image_area_at_one_byte_per_pixel: %.1f MB\n", tag,
                double(width) * height / (1024.0 * 1024.0));
    FreeTPicture(pic);
}

}  // namespace

int main(int argc, char** argv) {
    // The runs share one vectorizer engine, bound for the program's length.
    VrEngine engine;
    const VrEngineScope bound(engine);
    std::vector<double> dpis;
    for (int i = 1; i < argc; ++i) dpis.push_back(std::atof(argv[i]));
    if (dpis.empty()) dpis = {200, 400};
    // Resolutions run in the order given, in one process. As the peak never falls, a later one
    // shows growth only above the highest size reached before it.
    for (double dpi : dpis) Run(dpi);
    return 0;
}
