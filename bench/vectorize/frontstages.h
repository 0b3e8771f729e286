#pragma once
// One grabbed object through the vectorizer's front end, each stage timed on its own, for
// the benchmarks that sum stage times over every object of a sheet.
#include "common/benchutil.h"
#include "vectorize/frontend/vrctrloc.h"
#include "vectorize/frontend/vrdstran.h"
#include "vectorize/frontend/vrframcr.h"
#include "vectorize/frontend/vrobjgb.h"
#include "vectorize/frontend/vrthin.h"
#include "vectorize/run/vrparam.h"
#include "vectorize/trace/vranalyz.h"
#include "vectorize/trace/vrtracer.h"

namespace bench {

enum FrontStage { kFrame, kDistance, kLocate, kConnect, kThin, kTrace, kAnalyze, kFrontStages };

// Figure names of the stages, by FrontStage.
inline constexpr const char* kFrontStageNames[kFrontStages] = {
    "frame", "distance", "centre_locate", "connect", "thin", "trace", "analyze"};

// Frames (freeing the object), distance-transforms, locates centres, connects and thins
// `o`, adding each stage's seconds to t[kFrame .. kThin]. `afterDistance` runs between
// the distance transform and centre location, inside the centre location's time.
template <class Hook>
VrWorkRecord* ThinObject(VrRasterObject* o, double* t, Hook&& afterDistance) {
    Clock::time_point m[kThin + 2];
    m[0] = Clock::now();
    VrWorkRecord* rec = VrFrameCreator(o);
    vrFreeRasterObject(o);
    m[1] = Clock::now();
    rec = VrDistTransform(rec);
    m[2] = Clock::now();
    afterDistance();
    rec = VrCenterLocate(rec);
    m[3] = Clock::now();
    rec = vrConnect(rec);
    m[4] = Clock::now();
    rec = VrThinning(rec);
    m[5] = Clock::now();
    for (int s = kFrame; s <= kThin; ++s) t[s] += Seconds(m[s], m[s + 1]);
    return rec;
}

// ThinObject, then tracing and analysis, adding to t[kFrame .. kAnalyze].
inline VrTraceResult* TraceObject(VrRasterObject* o, vrRecogParam* param, double* t) {
    VrWorkRecord* rec = ThinObject(o, t, [] {});
    const auto m0 = Clock::now();
    VrTraceResult* traced = VrTracer(rec);
    const auto m1 = Clock::now();
    traced = VrAnalyzer(traced, param);
    const auto m2 = Clock::now();
    t[kTrace] += Seconds(m0, m1);
    t[kAnalyze] += Seconds(m1, m2);
    return traced;
}

}  // namespace bench
