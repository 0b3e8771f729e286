#include "vectorize/run/vrcadr2v.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <cmath>
#include <condition_variable>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "platform/parallel.h"
#include "platform/steptimes.h"
#include "vectorize/core/vrdbutil.h"
#include "vectorize/core/vrerrrtn.h"
#include "vectorize/core/vrgeom.h"
#include "vectorize/core/vrrunstate.h"
#include "vectorize/deseg/vrlocread.h"
#include "vectorize/frontend/vrctrloc.h"
#include "vectorize/frontend/vrdstran.h"
#include "vectorize/frontend/vrframcr.h"
#include "vectorize/frontend/vrobjgb.h"
#include "vectorize/frontend/vrobjsch.h"
#include "vectorize/frontend/vrthin.h"
#include "vectorize/run/vrcadstages.h"
#include "vectorize/trace/vranalyz.h"
#include "vectorize/trace/vrcadvtr.h"
#include "vectorize/trace/vrfill.h"
#include "vectorize/trace/vrmapvtr.h"
#include "vectorize/trace/vrtracer.h"

namespace {

using CleanupRefs = VrCleanupRefs;
using RunState = VrConversionState;

RunState& S() { return vrRunState().conversion; }

void FreeCleanupRefs() {
    CleanupRefs& r = S().refs;
    // Each reference is cleared before its release, so that a failure while releasing
    // cannot free it twice.
    if (VrRasterObject* o = r.inFlight) {
        r.inFlight = nullptr;
        vrFreeRasterObject(o);
    }
    if (VrSearchResult* s = r.search) {
        r.search = nullptr;
        vrFreeSearchResult(s);
    }
    if (VrDatabaseHandle* d = r.building) {
        r.building = nullptr;
        vrFreeVrDatabase(d);
    }
    if (VrDatabasePair* p = r.pair) {
        r.pair = nullptr;
        vrFreeVrDatabasePair(p);
    }
}

// Unwinds the run when the user asked to stop; a stop is not an error, so nothing goes
// to the log.
void CheckStop() {
    if (S().stopRequested) throw VrAbort(VR_LEVEL_SEVERE, 0, "conversion stopped");
}

void Report(int percent) {
    if (!S().progress) return;
    S().progress(percent);
    if (percent < 100) CheckStop();
}

void CadProgress(double done, double total) {
    RunState& s = S();
    if (total == 0 || !s.progress) return;
    const int percent = static_cast<int>(std::trunc(done * 90.0 / total));
    if (percent == s.lastPercent) return;
    s.lastPercent = percent;
    Report(percent);
}

std::int64_t PixelCount(const VrRasterObject* o) {
    std::int64_t n = 0;
    for (; o; o = o->next) n += o->pixelCount;
    return n;
}

[[noreturn]] void StageFailed(const char* stage) {
    // A front-end stage gave no result without ending the run through the log.
    const int code = vrGetLastErrorCode() == VR_ERR_NO_MEMORY ? VR_ERR_NO_MEMORY : VR_ERR_INTERNAL;
    throw VrAbort(VR_LEVEL_FATAL, code, stage);
}

std::int32_t Ext(const VrRecord* r, std::int32_t v) {
    return vrIsExtended(r)
               ? v
               : static_cast<std::int32_t>(static_cast<std::uint32_t>(v) << VR_EXT_SHIFT);
}
std::int32_t ExtPoint(const VrRecord* r, std::int32_t v) {
    return vrIsExtended(r)
               ? v
               : static_cast<std::int32_t>(static_cast<std::uint32_t>(v & 0xFFFF) << VR_EXT_SHIFT);
}
std::int32_t Width(const VrRecord* r) {
    return static_cast<std::int32_t>(r->link.width) * VR_EXT_UNIT / 5;
}
int StyledKind(const VrRecord* r, int base) { return r->lineStyle == 0 ? base : base + R2V_STYLED; }

}  // namespace

void r2vSetProgressCallback(r2vProgressCallback callback) { S().progress = callback; }
r2vProgressCallback r2vGetProgressCallback() { return S().progress; }

void r2vStopConversion() {
    if (S().running) S().stopRequested = true;
}

void r2vResetRunState() {
    FreeCleanupRefs();
    VrRunState fresh;
    // Blocks the caller still holds stay valid.
    fresh.memory = std::move(vrRunState().memory);
    vrRunState() = std::move(fresh);
}

void r2vSetThreadCount(int threads) { S().threads = threads > 0 ? threads : 0; }
int r2vGetThreadCount() { return S().threads; }

VrEngine::VrEngine() : state_(std::make_unique<VrRunState>()) {}
VrEngine::~VrEngine() = default;

std::unique_ptr<VrEngine> r2vSideEngine() {
    const VrRunState& owner = vrRunState();
    auto engine = std::make_unique<VrEngine>();
    engine->state() = std::move(*vrWorkerEngine(owner));
    engine->state().conversion.threads = owner.conversion.threads;
    return engine;
}

VrEngineScope::VrEngineScope(VrEngine& engine)
    : binding_(std::make_unique<VrRunBinding>(engine.state())) {}
VrEngineScope::~VrEngineScope() = default;

namespace {

// Set on the thread that converts a list's largest object, whose steps the benches time.
thread_local bool t_largest = false;
const char* LargestStep(const char* name) { return t_largest ? name : nullptr; }

// The front end on one grabbed object (freed here): the analysed trace.
VrTraceResult* FrontEnd(VrRasterObject* object, vrRecogParam* param) {
    vq::StepTimer step(LargestStep("largest.frame"));
    VrWorkRecord* rec = VrFrameCreator(object);
    if (S().refs.inFlight == object) S().refs.inFlight = nullptr;
    vrFreeRasterObject(object);
    if (!rec) StageFailed("VrFrameCreator");
    step.Next(LargestStep("largest.disttransform"));
    if (!(rec = VrDistTransform(rec))) StageFailed("VrDistTransform");
    step.Next(LargestStep("largest.centre"));
    if (!(rec = VrCenterLocate(rec))) StageFailed("VrCenterLocate");
    step.Next(LargestStep("largest.connect"));
    if (!(rec = vrConnect(rec))) StageFailed("vrConnect");
    step.Next(LargestStep("largest.thinning"));
    if (!(rec = VrThinning(rec))) StageFailed("VrThinning");
    step.Next(LargestStep("largest.tracer"));
    VrTraceResult* traced = VrTracer(rec);
    if (!traced) StageFailed("VrTracer");
    step.Next(LargestStep("largest.analyzer"));
    traced = VrAnalyzer(traced, param);
    if (!traced) StageFailed("VrAnalyzer");
    return traced;
}

}  // namespace

VrObject* vrCadVectorizeObject(VrRasterObject* object, vrRecogParam* param) {
    VrTraceResult* traced = FrontEnd(object, param);
    vq::StepTimer step(LargestStep("largest.vectorizer"));
    return vrCadVectorizer(traced, param);
}

VrObject* vrMapVectorizeObject(VrRasterObject* object, vrRecogParam* param) {
    return vrMapVectorizer(FrontEnd(object, param), param);
}

namespace {

// The object's own passes after its vectorizer; a failure in them leaves the object in
// `*out`, so that the database it joins frees it.
void VectorizeOne(VrRasterObject* object, vrRecogParam* param, bool map, VrObjectPass pass,
                  VrObject** out) {
    *out = map ? vrMapVectorizeObject(object, param) : vrCadVectorizeObject(object, param);
    if (!pass) return;
    vq::StepTimer step(LargestStep("largest.objectpasses"));
    pass(*out, param);
}

// The threads of one list's per-object stages: none for fewer than two objects, one while
// the allocation-failure hook counts allocations (it counts them in call order).
int ThreadsFor(std::size_t objects) {
    const VrRunState& state = vrRunState();
    if (objects < 2 || state.failAllocationCountdown > 0) return 1;
    const int n = vq::ThreadsOrCores(state.conversion.threads);
    return static_cast<int>(std::clamp<std::size_t>(std::size_t(n), 1, objects));
}

// The front end and vectorizer of a list's objects on several threads, each with an
// engine of its own; the results join the database in the list's order, and progress
// is reported in that order too, so the database is the one a single thread builds.
// The engines' memory passes to the run's engine when the threads have ended.
class ParallelObjects {
public:
    ParallelObjects(VrDatabaseHandle* handle, vrRecogParam* param, VrObjectPass pass, int threads)
        : handle_(handle), param_(param), pass_(pass), owner_(vrRunState()) {
        for (VrRasterObject* o = handle->rasterObjects; o;) {
            VrRasterObject* next = o->next;
            o->next = o->prev = nullptr;
            Slot& slot = slots_.emplace_back();
            slot.raster = o;
            slot.pixels = o->pixelCount;
            o = next;
        }
        handle->rasterObjects = nullptr;
        // The largest objects first, so that no large one is left to run alone at the end.
        order_.resize(slots_.size());
        for (std::size_t i = 0; i < order_.size(); ++i) order_[i] = i;
        std::stable_sort(order_.begin(), order_.end(), [&](std::size_t a, std::size_t b) {
            return slots_[a].pixels > slots_[b].pixels;
        });
        for (int t = 0; t < threads; ++t) engines_.push_back(vrWorkerEngine(owner_));
        for (int t = 0; t < threads; ++t) {
            try {
                workers_.emplace_back([this, t] { Work(*engines_[std::size_t(t)]); });
            } catch (...) {
                // The threads already started do the work; without any, nothing would.
                if (!workers_.empty()) break;
                Finish();
                throw;
            }
        }
    }
    ~ParallelObjects() { Finish(); }
    ParallelObjects(const ParallelObjects&) = delete;
    ParallelObjects& operator=(const ParallelObjects&) = delete;

    std::size_t size() const { return slots_.size(); }
    std::int64_t pixels(std::size_t i) const { return slots_[i].pixels; }

    // The i-th object's result, waiting for it; rethrows the failure that ended it.
    VrObject* Take(std::size_t i) {
        Slot& slot = slots_[i];
        {
            std::unique_lock lock(mutex_);
            ready_.wait(lock, [&] { return slot.done; });
        }
        if (slot.error) {
            if (slot.errorCode) owner_.log.lastErrorCode = slot.errorCode;
            std::rethrow_exception(std::exchange(slot.error, nullptr));
        }
        return std::exchange(slot.result, nullptr);
    }

private:
    struct Slot {
        VrRasterObject* raster = nullptr;  // until a worker takes it
        std::int64_t pixels = 0;
        VrObject* result = nullptr;  // until taken
        std::exception_ptr error;
        int errorCode = 0;
        bool done = false;
    };

    void Work(VrRunState& engine) {
        VrRunBinding bind(engine);
        const bool map = param_ && param_->kind == 2;
        bool lowered = false;
        while (!stop_.load(std::memory_order_relaxed)) {
            const std::size_t k = next_.fetch_add(1);
            if (k >= order_.size()) break;
            // The largest object is the run's longest chain of work, and its bands of rows
            // want every core: the other objects fill the cores it leaves idle instead of
            // taking turns with its bands.
            if (k > 0 && !lowered) {
                vq::LowerThreadPriority();
                lowered = true;
            }
            Slot& slot = slots_[order_[k]];
            VrRasterObject* o = std::exchange(slot.raster, nullptr);
            S().refs.inFlight = o;
            t_largest = k == 0;
            try {
                vq::StepTimer step(LargestStep("largest"));
                VectorizeOne(o, param_, map, pass_, &slot.result);
            } catch (...) {
                slot.error = std::current_exception();
                slot.errorCode = vrGetLastErrorCode();
                // A stage that failed before framing the object leaves it to this engine.
                FreeCleanupRefs();
            }
            t_largest = false;
            {
                std::lock_guard lock(mutex_);
                slot.done = true;
            }
            ready_.notify_all();
        }
    }

    // Ends the threads and gives what is left (objects not started, results not taken)
    // back to the database, whose release frees them.
    void Finish() {
        stop_ = true;
        for (std::thread& w : workers_) w.join();
        workers_.clear();
        for (auto& engine : engines_) vrAdoptMemory(owner_, *engine);
        engines_.clear();
        for (auto it = slots_.rbegin(); it != slots_.rend(); ++it) {
            if (VrRasterObject* o = std::exchange(it->raster, nullptr)) {
                o->next = handle_->rasterObjects;
                if (o->next) o->next->prev = o;
                handle_->rasterObjects = o;
            }
            if (VrObject* r = std::exchange(it->result, nullptr)) vrDbAddObject(r, handle_);
        }
    }

    VrDatabaseHandle* handle_;
    vrRecogParam* param_;
    VrObjectPass pass_;
    VrRunState& owner_;
    std::vector<Slot> slots_;
    std::vector<std::size_t> order_;
    std::vector<std::unique_ptr<VrRunState>> engines_;
    std::vector<std::thread> workers_;
    std::atomic<std::size_t> next_{0};
    std::atomic<bool> stop_{false};
    std::mutex mutex_;
    std::condition_variable ready_;
};

std::size_t CountObjects(const VrRasterObject* o) {
    std::size_t n = 0;
    for (; o; o = o->next) ++n;
    return n;
}

}  // namespace

VrDatabaseHandle* vrCadBuildDatabase(VrObjectList* list, vrRecogParam* param,
                                     VrProgressRoutine progress, VrObjectPass pass) {
    RunState& s = S();
    VrDatabaseHandle* handle = vrCreateVrDatabaseHandle();
    s.refs.building = handle;
    const bool map = param && param->kind == 2;
    handle->cadCreated = map ? 0 : 1;
    handle->mapCreated = map ? 1 : 0;
    handle->kind = map ? 2 : 1;
    if (list) {
        handle->minx = static_cast<std::uint16_t>(list->xmin);
        handle->miny = static_cast<std::uint16_t>(list->ymin);
        handle->maxx = static_cast<std::uint16_t>(list->xmax);
        handle->maxy = static_cast<std::uint16_t>(list->ymax);
        handle->rasterObjects = list->first;
        handle->freeRasterObjects = vrFreeRasterObjectList;
        list->first = nullptr;
        list->count = 0;
    }
    if (const int threads = ThreadsFor(CountObjects(handle->rasterObjects)); threads > 1) {
        ParallelObjects objects(handle, param, pass, threads);
        for (std::size_t i = 0; i < objects.size(); ++i) {
            s.done += objects.pixels(i);
            vrDbAddObject(objects.Take(i), handle);
            if (progress) progress(s.done, s.total);
        }
        // The objects' passes stamped what they read with the visit counters of the
        // threads' engines, which this engine's counter does not follow: its later reads
        // would take those records for visited. Its next read starts the counter again,
        // clearing every stamp first.
        if (pass) vrSetVisitGeneration(65535);
    }
    const VrRasterObject* largest = handle->rasterObjects;
    for (const VrRasterObject* o = largest; o; o = o->next)
        if (o->pixelCount > largest->pixelCount) largest = o;
    while (VrRasterObject* o = handle->rasterObjects) {
        t_largest = o == largest;
        vq::StepTimer step(LargestStep("largest"));
        handle->rasterObjects = o->next;
        if (o->next) o->next->prev = nullptr;
        o->next = o->prev = nullptr;
        s.done += o->pixelCount;
        s.refs.inFlight = o;
        VrObject* result = nullptr;
        try {
            VectorizeOne(o, param, map, pass, &result);
        } catch (...) {
            if (result) vrDbAddObject(result, handle);
            throw;
        }
        vrDbAddObject(result, handle);
        t_largest = false;
        if (progress) progress(s.done, s.total);
    }
    s.refs.building = nullptr;
    return handle;
}

VrDatabasePair* vrCadR2v(rastImage image, vrRecogParam* param, VrProgressRoutine progress,
                         VrObjectPass firstPass) {
    RunState& s = S();
    FreeCleanupRefs();
    vq::StepTimer step("run.grab");
    VrObjectList* grabbed = VrObjectGrabberImage(image);
    step.Next("run.search");
    if (!grabbed) return nullptr;
    VrSearchResult* search = vrObjectSearch(grabbed, param);
    if (!search) {
        vrFreeObjectList(grabbed);
        StageFailed("vrObjectSearch");
    }
    s.refs.search = search;
    VrObjectList* first = search->main;
    VrObjectList* second = search->second;
    const bool none = (!first || !first->first) && (!second || !second->first);
    if (none) {
        s.refs.search = nullptr;
        vrFreeSearchResult(search);
        return nullptr;
    }
    s.done = 0;
    s.total = progress ? double(PixelCount(first ? first->first : nullptr)) +
                             double(PixelCount(second ? second->first : nullptr))
                       : 0;

    auto* pair = static_cast<VrDatabasePair*>(vrDbCalloc(1, sizeof(VrDatabasePair)));
    if (!pair) {
        const char* text = param && param->kind == 2 ? "vrMapR2v - Insuffient memory"
                                                     : "vrCadR2v - Insuffient memory";
        VR_ERROR_LOG(VR_LEVEL_FATAL, VR_ERR_NO_MEMORY, text, nullptr, 0);
        throw VrAbort(VR_LEVEL_FATAL, VR_ERR_NO_MEMORY, text);
    }
    s.refs.pair = pair;
    step.Next("run.objects");
    pair->first = vrCadBuildDatabase(first, param, progress, firstPass);
    pair->second = vrCadBuildDatabase(second, param, progress);
    s.refs.search = nullptr;
    vrFreeSearchResult(search);
    s.refs.pair = nullptr;
    return pair;
}

void r2vHandBack(VrDatabaseHandle* database, VrResultCallback function) {
    r2vResultRecord rec{};
    auto emit = [&](int kind) {
        if (function) function(kind, &rec);
        rec = r2vResultRecord{};
    };
    vrDbBeginScan(database, VR_MASK_STRAIGHT);
    while (VrRecord* r = vrDbNextRecord()) {
        if (r->lineStyle == 255) continue;
        rec.v[0] = ExtPoint(r, r->link.x1);
        rec.v[1] = ExtPoint(r, r->link.y1);
        rec.v[2] = ExtPoint(r, r->link.x2);
        rec.v[3] = ExtPoint(r, r->link.y2);
        rec.v[4] = Width(r);
        emit(StyledKind(r, R2V_LINE) + (r->spare ? R2V_RECTIFIED : 0));
    }
    vrDbEndScan();
    vrDbBeginScan(database, VR_MASK_ARCS);
    while (VrRecord* r = vrDbNextRecord()) {
        if (r->lineStyle == 255) continue;
        rec.v[0] = Ext(r, r->link.cx);
        rec.v[1] = Ext(r, r->link.cy);
        rec.v[2] = Ext(r, r->link.radius);
        rec.v[3] = ExtPoint(r, r->link.x1);
        rec.v[4] = ExtPoint(r, r->link.y1);
        rec.v[5] = ExtPoint(r, r->link.x2);
        rec.v[6] = ExtPoint(r, r->link.y2);
        rec.v[7] = Width(r);
        emit(StyledKind(r, R2V_ARC));
    }
    vrDbEndScan();
    vrDbBeginScan(database, VR_MASK_CIRCLES);
    while (VrRecord* r = vrDbNextRecord()) {
        if (r->lineStyle == 255) continue;
        rec.v[0] = Ext(r, r->link.cx);
        rec.v[1] = Ext(r, r->link.cy);
        rec.v[2] = Ext(r, r->link.radius);
        rec.v[3] = Width(r);
        emit(StyledKind(r, R2V_CIRCLE));
    }
    vrDbEndScan();
    vrDbBeginScan(database, VR_MASK_BLOBS);
    while (VrRecord* r = vrDbNextRecord()) {
        for (const VrFillItem* f = r->junc.fill; f; f = f->next) {
            if (f->code != VR_FILL_POLYGON || vrFillCount(f) != 3) continue;
            const std::uint16_t* d = vrFillData(f);
            for (int i = 0; i < 6; ++i)
                rec.v[i] = static_cast<std::int32_t>(std::uint32_t(d[i]) << VR_EXT_SHIFT);
            emit(R2V_TRIANGLE);
        }
    }
    vrDbEndScan();
}

VrDatabasePair* vrMapR2v(rastImage image, vrRecogParam* param, VrProgressRoutine progress) {
    return vrCadR2v(image, param, progress);
}

void r2vReport(int percent) { Report(percent); }

int r2vGuardedRun(const std::function<vrRecogParam*()>& makeParam,
                  const std::function<int(vrRecogParam*)>& body) {
    RunState& s = S();
    // A callback may not start another conversion: the engine serves one run at a time.
    if (s.running) return R2V_ABORTED;
    s.running = true;
    s.stopRequested = false;
    const int status = vrRunGuarded([&]() -> int {
        struct Scope {
            vrRecogParam* param = nullptr;
            ~Scope() {
                try {
                    FreeCleanupRefs();
                } catch (...) {
                    // The structures were damaged by the failure that ended the run; the
                    // run boundary drops the database memory as a whole.
                    S().refs = CleanupRefs{};
                }
                vrFreeVrRecogParam(param);
            }
        } scope;
        S().refs = CleanupRefs{};
        vrClearLastErrorCode();
        // A run that aborted left its tree, read and work tables pointing into memory
        // the run boundary has since dropped.
        vrRunState().stages = VrStageState{};
        scope.param = makeParam();
        return body(scope.param);
    });
    s.running = false;
    s.stopRequested = false;
    return status;
}

int r2vConvertCad(rastImage image, double orthoTolerance, int orthoUseWidth, double gridTolerance,
                  int gridUseWidth, int composedSegments, int promoteAlignments,
                  VrResultCallback function, G_PGON* rectifyInfo, int refineEnds, int rectify,
                  int dashPatterns, int joinDistance) {
    auto make = [&] {
        const double dpi = image ? rastGetImageRowDPI(image) : 0.0;
        return vrCreateCadRecogParam(dpi, joinDistance, refineEnds);
    };
    return r2vGuardedRun(make, [&](vrRecogParam* param) -> int {
        V_Set_intersect_tolerance(1);
        // The post-processing reads the ink where the skeleton alone says too little.
        struct ImageScope {
            explicit ImageScope(const TPicture* image) { vrRunState().conversion.image = image; }
            ~ImageScope() { vrRunState().conversion.image = nullptr; }
        } imageScope(image);

        // The passes that stay inside one object run as each is vectorized, beside the
        // others.
        const bool objectPasses = vrCadObjectPassesApply(param);
        VrDatabasePair* pair =
            vrCadR2v(image, param, CadProgress, objectPasses ? vrCadObjectPasses : nullptr);
        if (!pair) return R2V_NOTHING;
        S().refs.pair = pair;
        VrDatabaseHandle* db = pair->first;
        if (db && db->objects) {
            vq::StepTimer step("run.fillholes");
            if (!objectPasses) vrDbFillHoles(db);
            Report(91);
            step.Next("run.topodeseg");
            VrCadTopoDeseg(db, param, objectPasses);
            Report(93);
            step.Next("run.crossovers");
            vrCadFindCrossovers(db, param);
            Report(94);
            step.Next("run.refineends");
            vrCadRefineEnds(db, param);
            Report(95);
            step.Next("run.spatialdeseg");
            VrCadSpatialDeseg(db, param);
            Report(97);
            step.Next("run.postprocess");
            r2vPostProcess(db, orthoTolerance, orthoUseWidth, gridTolerance, gridUseWidth,
                           composedSegments, promoteAlignments, 1, rectifyInfo, rectify,
                           dashPatterns);
            Report(99);
            step.Next("run.handback");
            r2vHandBack(db, function);
            Report(100);
            step.Next(nullptr);
        }
        S().refs.pair = nullptr;
        vrFreeVrDatabasePair(pair);
        return R2V_DONE;
    });
}

int r2vConvertCadBlock(rastImage image, reditConvert* b) {
    return r2vConvertCad(image, REDIT_CONVERT_ORTHO_TOLERANCE(b), REDIT_CONVERT_ORTHO_USE_WIDTH(b),
                         REDIT_CONVERT_GRID_TOLERANCE(b), REDIT_CONVERT_GRID_USE_WIDTH(b),
                         REDIT_CONVERT_COMPOSED_SEGMENTS(b), REDIT_CONVERT_PROMOTE_ALIGNMENTS(b),
                         REDIT_CONVERT_FUNCTION(b), &REDIT_CONVERT_RECTIFY_INFO(b),
                         REDIT_CONVERT_REFINE_ENDS(b), REDIT_CONVERT_RECTIFY(b),
                         REDIT_CONVERT_DASH_ANALYSIS(b), REDIT_CONVERT_JOIN_DISTANCE(b));
}
