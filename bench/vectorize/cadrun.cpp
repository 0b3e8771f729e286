// The CAD conversion run on a generated A0 drawing: the whole run in one call (on all
// cores, then on 1, 2, 4 and all threads with the records' fingerprints), then the same pipeline driven stage by stage with each stage's time summed over the objects,
// and beside it potrace's tracing of the same bitmap in the same process (outlines
// only: a speed reference, not a result of the same kind).
//
// Usage: bench_cadrun [[a1|plan] dpi ...]   (default: 400; a1: the A1 sheet at the next
// dpi; plan: the A0 building plan whose frame, walls, rules and dimensions are one object)
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#include "frontstages.h"
#include "vectorize/core/vrdbutil.h"
#include "vectorize/core/vrgeom.h"
#include "vectorize/frontend/vrobjsch.h"
#include "vectorize/run/vrcadr2v.h"
#include "vectorize/run/vrcadstages.h"
#include "vectorize/trace/vrcadvtr.h"

#include "potraceref.h"

namespace {

using namespace bench;

long g_kinds[5];
long g_shortLines;  // lines under 3 pixels long: stray bits rather than drawn strokes
Fnv64 g_records;
int Count(int kind, const void* record) {
    if (kind >= 1 && kind <= 4) ++g_kinds[kind];
    if ((kind & 15) == 1) {
        const auto* v = static_cast<const r2vResultRecord*>(record)->v;
        const double dx = (v[2] - v[0]) / 1024.0, dy = (v[3] - v[1]) / 1024.0;
        if (dx * dx + dy * dy < 9) ++g_shortLines;
    }
    g_records.Add(&kind, sizeof kind);
    g_records.Add(record, sizeof(r2vResultRecord));
    return 0;
}

// joinDistance 0: the driver's plain settings; 50: with the promote setting on
// (promotion of alignments and joining across gaps of up to 50 pixels).
double WholeRun(TPicture* pic, int joinDistance = 0, int threads = 0) {
    r2vSetThreadCount(threads);
    G_POINT vertices[5] = {};
    G_PGON frames{};
    frames.vertcnt = 5;
    frames.vertlst = vertices;
    std::memset(g_kinds, 0, sizeof g_kinds);
    g_shortLines = 0;
    g_records = Fnv64{};
    const auto t0 = Clock::now();
    const int status = r2vConvertCad(pic, 5.0, 1, 5.0, 1, 1, joinDistance ? 1 : 0, Count, &frames,
                                     0, 0, 0, joinDistance);
    const auto t1 = Clock::now();
    if (status != R2V_DONE) std::printf("run_status: %d\n", status);
    return Seconds(t0, t1);
}

void Stages(TPicture* pic, double dpi, const char* tag) {
    double front[kFrontStages] = {};
    double grab = 0, search = 0, vectorize = 0, cleanup = 0, post = 0, handBack = 0;
    vrRecogParam* param = vrCreateCadRecogParam(dpi, 0, 0);
    V_Set_intersect_tolerance(1);
    auto m0 = Clock::now();
    VrObjectList* list = VrObjectGrabberImage(pic);
    auto m1 = Clock::now();
    grab = Seconds(m0, m1);
    VrSearchResult* found = vrObjectSearch(list, param);
    m0 = Clock::now();
    search = Seconds(m1, m0);
    VrDatabaseHandle* db = vrCreateVrDatabaseHandle();
    db->kind = 1;
    long objects = 0;
    double perObject = 0, largest = 0;      // the per-object stages: all objects, the slowest one
    double slowest[kFrontStages + 1] = {};  // the slowest object's stages, then its vectorizer
    long slowestPixels = 0;
    for (VrRasterObject* o = found->main->first; o;) {
        VrRasterObject* next = o->next;
        ++objects;
        const long pixels = o->pixelCount;
        double own[kFrontStages + 1] = {};
        const auto o0 = Clock::now();
        VrTraceResult* traced = TraceObject(o, param, own);
        const auto v0 = Clock::now();
        vrDbAddObject(vrCadVectorizer(traced, param), db);
        const auto v1 = Clock::now();
        own[kFrontStages] = Seconds(v0, v1);
        for (int s = 0; s < kFrontStages; ++s) front[s] += own[s];
        vectorize += Seconds(v0, v1);
        perObject += Seconds(o0, v1);
        if (Seconds(o0, v1) > largest) {
            largest = Seconds(o0, v1);
            std::copy(own, own + kFrontStages + 1, slowest);
            slowestPixels = pixels;
        }
        o = next;
    }
    found->main->first = nullptr;
    vrFreeSearchResult(found);

    long records[VR_LIST_COUNT] = {};
    for (VrObject* o = db->objects; o; o = o->next)
        for (int k = 0; k < VR_LIST_COUNT; ++k)
            for (VrRecord* r = o->obj.heads[k]; r; r = r->next) ++records[k];

    m0 = Clock::now();
    vrDbFillHoles(db);
    VrCadTopoDeseg(db, param);
    vrCadFindCrossovers(db, param);
    vrCadRefineEnds(db, param);
    VrCadSpatialDeseg(db, param);
    m1 = Clock::now();
    cleanup = Seconds(m0, m1);
    G_POINT vertices[5] = {};
    G_PGON frames{};
    frames.vertcnt = 5;
    frames.vertlst = vertices;
    r2vPostProcess(db, 5.0, 1, 5.0, 1, 1, 0, 1, &frames, 0, 0);
    m0 = Clock::now();
    post = Seconds(m1, m0);
    std::memset(g_kinds, 0, sizeof g_kinds);
    g_records = Fnv64{};
    r2vHandBack(db, Count);
    m1 = Clock::now();
    handBack = Seconds(m0, m1);
    vrFreeVrDatabase(db);
    r2vResetRunState();
    vrDbReleaseFreeMemory();
    vrFreeVrRecogParam(param);

    std::printf("%s_objects: %ld objects\n", tag, objects);
    std::printf("%s_link_lines: %ld records\n", tag, records[VR_LINK]);
    std::printf("%s_links: %ld records\n", tag, records[VR_LINK_ARCCAND]);
    std::printf("%s_link_arcs: %ld records\n", tag, records[VR_LINK_ARC]);
    std::printf("%s_link_circles: %ld records\n", tag, records[VR_LINK_CIRCLE]);
    std::printf("%s_nodes: %ld records\n", tag, records[VR_NODE]);
    std::printf("%s_blobs: %ld records\n", tag, records[VR_BLOB]);
    double total = 0;
    auto stage = [&](const char* name, double seconds) {
        total += seconds;
        std::printf("%s_%s_time: %.3f s\n", tag, name, seconds);
    };
    stage("grab", grab);
    stage("search", search);
    for (int s = 0; s < kFrontStages; ++s) stage(kFrontStageNames[s], front[s]);
    stage("vectorize", vectorize);
    stage("cleanup_stages", cleanup);
    stage("post_process", post);
    stage("hand_back", handBack);
    std::printf("%s_staged_total_time: %.3f s\n", tag, total);
    if (total > 0)
        std::printf("%s_slowest_object_share_of_run: %.1f %% of the staged total\n", tag,
                    100.0 * largest / total);
    // The slowest object bounds what more threads can gain on the per-object stages.
    std::printf("%s_slowest_object_time: %.3f s\n", tag, largest);
    if (perObject > 0)
        std::printf("%s_slowest_object_share: %.1f %% of the per-object stages\n", tag,
                    100.0 * largest / perObject);
    std::printf("%s_slowest_object_pixels: %ld pixels\n", tag, slowestPixels);
    for (int s = 0; s < kFrontStages; ++s)
        std::printf("%s_slowest_object_%s_time: %.3f s\n", tag, kFrontStageNames[s], slowest[s]);
    std::printf("%s_slowest_object_vectorize_time: %.3f s\n", tag, slowest[kFrontStages]);
}

enum class Sheet { A0, A1, Plan };

// The generated sheet of wMm x hMm at `dpi`, drawn as the A0 one is, or the plan.
TPicture* MakeSheet(double wMm, double hMm, double dpi, bool plan = false) {
    return MakeSheetPicture(int(wMm / 25.4 * dpi), int(hMm / 25.4 * dpi), dpi, nullptr, plan);
}

void Run(double dpi, Sheet sheet) {
    TPicture* pic = sheet == Sheet::A1     ? MakeSheet(594.0, 841.0, dpi)
                    : sheet == Sheet::Plan ? MakeSheet(841.0, 1189.0, dpi, true)
                                           : MakeA0Sheet(dpi);
    if (!pic) return;
    const int width = TPictureColumns(pic), height = TPictureRows(pic);
    char tag[32];
    std::snprintf(tag, sizeof tag,
                  sheet == Sheet::A1     ? "a1_dpi%d"
                  : sheet == Sheet::Plan ? "plan_dpi%d"
                                         : "dpi%d",
                  int(dpi));

    std::printf("%s_image: %d x %d pixels\n", tag, width, height);
    const double whole = WholeRun(pic);
    std::printf("%s_whole_run_time: %.3f s\n", tag, whole);
    std::printf("%s_result_lines: %ld records\n", tag, g_kinds[1]);
    std::printf("%s_result_lines_under_3px: %ld records (ideal 0)\n", tag, g_shortLines);
    std::printf("%s_result_arcs: %ld records\n", tag, g_kinds[2]);
    std::printf("%s_result_circles: %ld records\n", tag, g_kinds[3]);
    std::printf("%s_result_hash: %016llx fnv64\n", tag, (unsigned long long)g_records.Value());
    // The records must not depend on the number of threads.
    const std::uint64_t allThreads = g_records.Value();
    const int cores = int(std::thread::hardware_concurrency());
    double single = 0;
    bool same = true;
    for (const int threads : {1, 2, 4, cores}) {
        const double t = WholeRun(pic, 0, threads);
        if (threads == 1) single = t;
        same = same && g_records.Value() == allThreads;
        std::printf("%s_threads%d_whole_run_time: %.3f s\n", tag, threads, t);
        std::printf("%s_threads%d_result_hash: %016llx fnv64\n", tag, threads,
                    (unsigned long long)g_records.Value());
    }
    std::printf("%s_result_same_on_all_thread_counts: %s\n", tag, same ? "yes" : "NO");
    r2vSetThreadCount(0);
    const double joined = WholeRun(pic, 50);
    std::printf("%s_promote_join50_result_hash: %016llx fnv64\n", tag,
                (unsigned long long)g_records.Value());
    std::printf("%s_whole_run_promote_join50_time: %.3f s\n", tag, joined);
    std::printf("%s_promote_join50_to_plain_ratio: %.2f x\n", tag,
                whole > 0 ? joined / whole : 0.0);
    // Stage by stage on one thread, then with a large object's bands on every core.
    char one[48];
    std::snprintf(one, sizeof one, "%s_threads1", tag);
    r2vSetThreadCount(1);
    Stages(pic, dpi, one);
    r2vSetThreadCount(0);
    Stages(pic, dpi, tag);
#ifdef VQ_HAVE_POTRACE
    long paths = 0;
    const double pt = Potrace(pic, &paths);
    std::printf("%s_potrace_time: %.3f s\n", tag, pt);
    std::printf("%s_potrace_paths: %ld paths\n", tag, paths);
    if (pt > 0) std::printf("%s_run_to_potrace_ratio: %.2f x\n", tag, whole / pt);
    if (pt > 0) std::printf("%s_one_thread_run_to_potrace_ratio: %.2f x\n", tag, single / pt);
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
    // "a1" before a resolution: the A1 sheet (594 x 841 mm) instead of the A0 one; "plan":
    // the A0 building plan.
    Sheet sheet = Sheet::A0;
    bool any = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "a1") == 0 || std::strcmp(argv[i], "plan") == 0) {
            sheet = argv[i][0] == 'a' ? Sheet::A1 : Sheet::Plan;
            continue;
        }
        Run(std::atof(argv[i]), sheet);
        sheet = Sheet::A0;
        any = true;
    }
    if (!any) Run(400, sheet);
    return 0;
}
