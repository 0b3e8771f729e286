// The vectorizer's front end on a generated A0 drawing through tracing and analysis:
// every object grabbed from the sheet goes through framing, distance transform, centre
// location and connection, thinning, tracing and analysis; the time of each stage is
// summed over the objects, with the size of the traced graph.
//
// Usage: bench_trace [dpi ...]   (default: 200 400)
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "vectorize/run/vrcadr2v.h"
#include "frontstages.h"

namespace {

using namespace bench;

void Run(double dpi) {
    TPicture* pic = MakeA0Sheet(dpi);
    if (!pic) return;
    const int width = TPictureColumns(pic), height = TPictureRows(pic);

    vrRecogParam* param = vrCreateCadRecogParam(dpi, 0, 0);
    const auto g0 = Clock::now();
    VrObjectList* list = VrObjectGrabberImage(pic);
    const auto g1 = Clock::now();

    double t[kFrontStages] = {};
    long long nodes = 0, links = 0, steps = 0, lineLinks = 0, splitMarks = 0;
    const int objects = list ? list->count : 0;
    VrRasterObject* o = list ? list->first : nullptr;
    if (list) list->first = nullptr;
    while (o) {
        VrRasterObject* next = o->next;
        VrTraceResult* traced = TraceObject(o, param, t);
        for (VrTraceNode* n = traced->nodes; n; n = n->next) ++nodes;
        for (VrTraceLink* l = traced->links; l; l = l->next) {
            ++links;
            steps += l->steps;
            lineLinks += vrTraceType(l) != 0;
            for (VrChainBlock* b = l->chain; b; b = b->next)
                for (const VrChainEntry& e : b->entries)
                    if (e.value != 0 && e.code != -1 && (e.code & 0x8000)) ++splitMarks;
        }
        vrFreeTraceResult(traced);
        o = next;
    }
    vrFreeObjectList(list);
    vrFreeVrRecogParam(param);

    const int tag = int(dpi);
    std::printf("dpi%d_image: %d x %d pixels\n", tag, width, height);
    std::printf("dpi%d_objects: %d objects\n", tag, objects);
    std::printf("dpi%d_trace_nodes: %lld nodes\n", tag, nodes);
    std::printf("dpi%d_trace_links: %lld links\n", tag, links);
    std::printf("dpi%d_trace_steps: %lld steps\n", tag, steps);
    std::printf("dpi%d_line_links: %lld links\n", tag, lineLinks);
    std::printf("dpi%d_split_marks: %lld marks\n", tag, splitMarks);
    double total = Seconds(g0, g1);
    std::printf("dpi%d_grab_time: %.3f s\n", tag, total);
    for (int s = 0; s < kFrontStages; ++s) {
        total += t[s];
        std::printf("dpi%d_%s_time: %.3f s\n", tag, kFrontStageNames[s], t[s]);
    }
    if (steps) std::printf("dpi%d_trace_per_step: %.1f ns\n", tag, t[kTrace] * 1e9 / double(steps));
    if (steps)
        std::printf("dpi%d_analyze_per_step: %.1f ns\n", tag, t[kAnalyze] * 1e9 / double(steps));
    std::printf("dpi%d_front_end_time: %.3f s\n", tag, total);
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
    for (double dpi : dpis) Run(dpi);
    return 0;
}
