// The CAD conversion run on a generated A0 drawing: the whole run in one call, then the
// same pipeline driven stage by stage with each stage's time summed over the objects,
// and beside it potrace's tracing of the same bitmap in the same process (outlines
// only: a speed reference, not a result of the same kind).
//
// Usage: bench_cadrun [dpi ...]   (default: 400)
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "rastkit/rastkit.h"
#include "support/drawgen.h"
#include "vectorize/vranalyz.h"
#include "vectorize/vrcadr2v.h"
#include "vectorize/vrcadstages.h"
#include "vectorize/vrcadvtr.h"
#include "vectorize/vrctrloc.h"
#include "vectorize/vrdbutil.h"
#include "vectorize/vrdstran.h"
#include "vectorize/vrframcr.h"
#include "vectorize/vrgeom.h"
#include "vectorize/vrobjgb.h"
#include "vectorize/vrobjsch.h"
#include "vectorize/vrparam.h"
#include "vectorize/vrthin.h"
#include "vectorize/vrtracer.h"

#ifdef VQ_HAVE_POTRACE
#include <potracelib.h>
#endif

namespace {

using Clock = std::chrono::steady_clock;
double Seconds(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double>(b - a).count(); }

struct PictureCanvas {
    TPicture* picture;
    void Span(int y, int x0, int x1) { PutSpanTPicture(picture, y, x0, x1, 1); }
};

long g_kinds[5];
int Count(int kind, const void*) {
    if (kind >= 1 && kind <= 4) ++g_kinds[kind];
    return 0;
}

double WholeRun(TPicture* pic) {
    G_POINT vertices[5] = {};
    G_PGON frames{};
    frames.vertcnt = 5;
    frames.vertlst = vertices;
    std::memset(g_kinds, 0, sizeof g_kinds);
    const auto t0 = Clock::now();
    const int status = r2vConvertCad(pic, 5.0, 1, 5.0, 1, 1, 0, Count, &frames, 0, 0, 0, 0);
    const auto t1 = Clock::now();
    if (status != 0) std::printf("run_status: %d\n", status);
    return Seconds(t0, t1);
}

void Stages(TPicture* pic, double dpi, const char* tag) {
    enum { kGrab, kSearch, kFrame, kDist, kLocate, kConnect, kThin, kTrace, kAnalyze, kVectorize, kCleanup, kPost,
           kHandBack, kStages };
    const char* names[kStages] = {"grab", "search", "frame", "distance", "centre_locate", "connect", "thin",
                                  "trace", "analyze", "vectorize", "cleanup_stages", "post_process", "hand_back"};
    double t[kStages] = {};
    vrRecogParam* param = vrCreateCadRecogParam(dpi, 0, 0);
    V_Set_intersect_tolerance(1);
    auto m0 = Clock::now();
    VrObjectList* list = VrObjectGrabberImage(pic);
    auto m1 = Clock::now();
    t[kGrab] = Seconds(m0, m1);
    VrSearchResult* search = vrObjectSearch(list, param);
    m0 = Clock::now();
    t[kSearch] = Seconds(m1, m0);
    VrDatabaseHandle* db = vrCreateVrDatabaseHandle();
    db->kind = 1;
    long objects = 0;
    for (VrRasterObject* o = search->main->first; o;) {
        VrRasterObject* next = o->next;
        ++objects;
        Clock::time_point m[kVectorize - kFrame + 2];
        m[0] = Clock::now();
        VrWorkRecord* rec = VrFrameCreator(o);
        vrFreeRasterObject(o);
        m[1] = Clock::now();
        rec = VrDistTransform(rec);
        m[2] = Clock::now();
        rec = VrCenterLocate(rec);
        m[3] = Clock::now();
        rec = vrConnect(rec);
        m[4] = Clock::now();
        rec = VrThinning(rec);
        m[5] = Clock::now();
        VrTraceResult* traced = VrTracer(rec);
        m[6] = Clock::now();
        traced = VrAnalyzer(traced, param);
        m[7] = Clock::now();
        vrDbAddObject(vrCadVectorizer(traced, param), db);
        m[8] = Clock::now();
        for (int s = 0; s < 8; ++s) t[kFrame + s] += Seconds(m[s], m[s + 1]);
        o = next;
    }
    search->main->first = nullptr;
    vrFreeSearchResult(search);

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
    t[kCleanup] = Seconds(m0, m1);
    G_POINT vertices[5] = {};
    G_PGON frames{};
    frames.vertcnt = 5;
    frames.vertlst = vertices;
    r2vPostProcess(db, 5.0, 1, 5.0, 1, 1, 0, 1, &frames, 0, 0);
    m0 = Clock::now();
    t[kPost] = Seconds(m1, m0);
    std::memset(g_kinds, 0, sizeof g_kinds);
    r2vHandBack(db, Count);
    m1 = Clock::now();
    t[kHandBack] = Seconds(m0, m1);
    vrFreeVrDatabase(db);
    vrResetDatabaseContext();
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
    for (int s = 0; s < kStages; ++s) {
        total += t[s];
        std::printf("%s_%s_time: %.3f s\n", tag, names[s], t[s]);
    }
    std::printf("%s_staged_total_time: %.3f s\n", tag, total);
}

#ifdef VQ_HAVE_POTRACE
double Potrace(TPicture* pic, long* paths) {
    const int w = TPictureColumns(pic), h = TPictureRows(pic);
    constexpr int kBits = 8 * sizeof(potrace_word);
    const int dy = (w + kBits - 1) / kBits;
    std::vector<potrace_word> map(std::size_t(dy) * std::size_t(h), 0);
    std::int32_t* runs = alloc_sline(w + 1);
    for (int y = 0; y < h; ++y) {
        if (GetRunsTPicture(pic, y, 0, w - 1, runs) < 0) continue;
        // potrace's rows go upwards; the orientation does not change the work.
        potrace_word* row = &map[std::size_t(h - 1 - y) * std::size_t(dy)];
        for (int k = 0; runs[k] != -1; k += 2)
            for (int x = runs[k]; x < runs[k + 1]; ++x)
                row[x / kBits] |= potrace_word(1) << (kBits - 1 - x % kBits);
    }
    free_sline(runs);
    potrace_bitmap_t bm{w, h, dy, map.data()};
    potrace_param_t* param = potrace_param_default();
    const auto t0 = Clock::now();
    potrace_state_t* st = potrace_trace(param, &bm);
    const auto t1 = Clock::now();
    *paths = 0;
    if (st && st->status == POTRACE_STATUS_OK)
        for (potrace_path_t* p = st->plist; p; p = p->next) ++*paths;
    potrace_state_free(st);
    potrace_param_free(param);
    return Seconds(t0, t1);
}
#endif

void Run(double dpi) {
    const int width = int(841.0 / 25.4 * dpi), height = int(1189.0 / 25.4 * dpi);
    TPicture* pic = AllocTPicture(height, width);
    if (!pic) {
        std::printf("cannot allocate %d x %d\n", width, height);
        return;
    }
    rastSetImageDPI(pic, dpi, dpi);
    PictureCanvas canvas{pic};
    drawgen::Drawing<PictureCanvas> drawing(canvas, width, height);
    drawgen::DrawSheet(drawing, dpi, 42);
    char tag[32];
    std::snprintf(tag, sizeof tag, "dpi%d", int(dpi));

    std::printf("%s_image: %d x %d pixels\n", tag, width, height);
    const double whole = WholeRun(pic);
    std::printf("%s_whole_run_time: %.3f s\n", tag, whole);
    std::printf("%s_result_lines: %ld records\n", tag, g_kinds[1]);
    std::printf("%s_result_arcs: %ld records\n", tag, g_kinds[2]);
    std::printf("%s_result_circles: %ld records\n", tag, g_kinds[3]);
    Stages(pic, dpi, tag);
#ifdef VQ_HAVE_POTRACE
    long paths = 0;
    const double pt = Potrace(pic, &paths);
    std::printf("%s_potrace_time: %.3f s\n", tag, pt);
    std::printf("%s_potrace_paths: %ld paths\n", tag, paths);
    if (pt > 0) std::printf("%s_run_to_potrace_ratio: %.2f x\n", tag, whole / pt);
#else
    std::printf("%s_potrace_time: not measured (potrace not found at build time)\n", tag);
#endif
    FreeTPicture(pic);
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<double> dpis;
    for (int i = 1; i < argc; ++i) dpis.push_back(std::atof(argv[i]));
    if (dpis.empty()) dpis = {400};
    for (double dpi : dpis) Run(dpi);
    return 0;
}
