#pragma once
// The vectorizer's state, in one object: an engine. Every stage reaches its part through
// its own accessor functions (V_Set_intersect_tolerance, Set_spatial_tree,
// V_Set_current_object, ...), which read and write the engine bound to the calling
// thread (VrRunBinding); with none bound the program stops. An engine serves one
// thread at a time; a conversion that runs objects on several threads binds one engine
// of its own on each.
//
// r2vResetRunState() (run/vrcadr2v.h) puts the bound engine back to its initial values.
// Within a run two parts are cleared on their own: `stages` when a run starts (an
// aborted run may have left them pointing into memory since dropped) and `database` at
// the run boundary.
#include <climits>
#include <cstdint>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "platform/bound.h"
#include "vectorize/core/vrdbutil.h"
#include "vectorize/core/vrerrrtn.h"
#include "vectorize/core/vrstruct.h"

struct VrTree;
struct VrBucketList;
struct VrSearchResult;
struct VrRasterObject;
struct VrDatabasePair;
struct TPicture;

// ---- Error log -------------------------------------------------------------------------
constexpr const char VR_DEFAULT_LOG_FILE[] = "dav.err";

struct VrErrorLogState {
    VrAbortCallback abortCallback = vrDefaultAbortCallback;
    VrAbortCallback signalCallback = vrDefaultAbortCallback;
    int lastErrorCode = 0;
    bool openNoticeShown = false;
    std::string file = VR_DEFAULT_LOG_FILE;
    std::time_t (*clock)() = nullptr;
};

// ---- The conversion run (run/vrcadr2v.cpp) ---------------------------------------------
// What a failure anywhere must free: the objects grabbed and not yet processed (the
// search result, and the object on its way through the front end), the database being
// built and the database pair being filled.
struct VrCleanupRefs {
    VrSearchResult* search = nullptr;
    VrRasterObject* inFlight = nullptr;
    VrDatabaseHandle* building = nullptr;
    VrDatabasePair* pair = nullptr;
};

struct VrConversionState {
    void (*progress)(int percent) = nullptr;
    int threads = 0;               // of the per-object stages; 0: one per core
    int lastPercent = INT_MAX;     // of the pipeline's share, kept across runs
    int mapLastPercent = INT_MAX;  // the same for the map run's pipeline
    bool running = false;
    bool stopRequested = false;
    double total = 0;
    double done = 0;
    VrCleanupRefs refs;
    // The image being converted, while a CAD run reads it; null otherwise.
    const TPicture* image = nullptr;
};

// ---- The current database (core/vrdbutil.cpp) ------------------------------------------
// The root is a pseudo-object whose next is the chain head.
struct VrDatabaseContext {
    VrDatabaseContext();
    VrRecord root;
    VrObject* current = nullptr;
    VrScanState scan;
    // The chain's index while a VrChainIndex lives and the chain stays as indexed.
    VrChainSlots* index = nullptr;
};

// ---- Locational read (deseg/vrlocread.cpp) ---------------------------------------------
// End points of a record as the read tests them.
using VrEndPointFn = void (*)(const VrRecord* record, std::uint16_t* x1, std::uint16_t* y1,
                              std::uint16_t* x2, std::uint16_t* y2);

struct VrLocationalReadState {
    int state = 0;  // closed
    std::uint16_t typeMask = 0;
    bool typeFilter = false;
    bool visitOnce = false;
    VrRecord* junction = nullptr;
    int nextIndex = 0;
    std::vector<VrIPoint> polygon;
    std::int32_t minx = 0, miny = 0, maxx = 0, maxy = 0;
    VrBucketList* buckets = nullptr;
    VrEndPointFn endPoints = nullptr;
    std::uint16_t generation = 0;
    std::int32_t wx1 = 0, wy1 = 0, wx2 = 65535, wy2 = 65535;
};

// ---- Arc desegmentation (deseg/vrdesega.cpp) -------------------------------------------
// The circle a growing run lies on, kept between extensions. The squared bounds bound
// the ring in which candidate end points must lie; chord2 is the squared length of the
// longest straight piece accepted (a chord rising about 8 pixels above the circle).
struct ArcCircle {
    std::int32_t cx, cy, r;
    std::int64_t r2;
    std::int64_t outer2;  // (r + 100) squared
    std::int64_t inner2;  // (r - 100) squared, 0 when r <= 100
    std::int64_t chord2;  // 64 r - 256
};

// ---- Junction processing (junction/) ---------------------------------------------------
constexpr int VR_JUNCT_MAX_LINKS = 32;
constexpr int VR_JUNCT_MAX_EXTRAS = 16;
constexpr int VR_JUNCT_MAX_ATTACH = 32;

struct VrAttachment {
    std::int32_t x, y;
    VrRecord* link;
    VrRecord* to;
};

// Working state of the junction being handled.
struct VrJunctionState {
    VrRecord* links[VR_JUNCT_MAX_LINKS];
    int nLinks;
    VrRecord* extras[VR_JUNCT_MAX_EXTRAS];
    int nExtras;
    VrAttachment attach[VR_JUNCT_MAX_ATTACH];
    int nAttach;
    VrRecord* newJunctions;  // chain through prev/next, front first
};

// ---- Refinement (cleanup/vrrefine.cpp) -------------------------------------------------
// The records the raster check draws for a candidate; entry 0 is the junction. An
// entry beyond the capacity is not taken.
constexpr int VR_REFINE_INVOLVED_MAX = 10;
struct RefineInvolved {
    VrRecord* entries[VR_REFINE_INVOLVED_MAX] = {};
    int length = 0;
};

// The fit record one candidate may use as its axis, and the records its raster check
// draws.
struct VrRefineState {
    VrRecord fit{};
    regres fitReg{};
    RefineInvolved involved;
};

// ---- The stages' working state, cleared when a run starts ------------------------------
constexpr std::int16_t VR_DEFAULT_SPREAD_LIMIT = 256;

struct VrStageState {
    std::int32_t intersectTolerance = 1;  // V_Set_intersect_tolerance
    VrTree* spatialTree = nullptr;        // Set_spatial_tree
    VrLocationalReadState read;
    std::int16_t spreadLimit = VR_DEFAULT_SPREAD_LIMIT;  // Set_deseg_spread_limit
    ArcCircle arcCircle{};                               // of the growing arc run
    float arcSweep = 0.0f;                               // of the run's chain about arcCircle
    VrJunctionState junction{};
    std::int64_t splitKeyReference = 0;  // vrSetSplitKeyReference
    VrRefineState refine;
};

// ---- Snapping (run/r2vsnap.cpp) --------------------------------------------------------
constexpr int VR_SPACING_HISTOGRAM_BINS = 30;

struct VrSpacingHistogram {
    std::int32_t value[VR_SPACING_HISTOGRAM_BINS];
    std::int32_t count[VR_SPACING_HISTOGRAM_BINS];
    int used;
};

// ---- The map run's parameters (run/vrmapr2v.cpp) and width classes (deseg/vrwidth.cpp)
struct VrMapParamState {
    double resolution = 0;  // dots per inch of the last conversion to pixels
    char units = 'I';
    double values[8] = {};  // ids 2 and 6 hold integers
    std::int32_t switches[6] = {};
    double widths[8] = {};
    bool converted = false;
    std::int32_t pixels[8] = {};  // converted values
    std::int32_t widthPixels[8] = {};
};

struct VrSnapTable {
    std::uint8_t values[8] = {};
    std::int16_t count = 0;
};

// ---- Consistency checks (core/vrcheck.cpp, core/vrdebug.cpp) ---------------------------
struct VrCheckState {
    int level = 0;
    bool consistent = true;
    std::uint16_t dumpMaxX = 0, dumpMaxY = 0;
    VrRecord* errorJunction = nullptr;  // null: checks disabled
};

// The database memory (core/vrdbutil.cpp): created on first use, released with the
// engine.
struct VrMemoryPools;
struct VrMemoryPoolsDeleter {
    void operator()(VrMemoryPools* pools) const;
};

struct VrRunState {
    VrErrorLogState log;           // the caller's file and callbacks, kept across runs
    VrConversionState conversion;  // progress callback, stop request, cleanup references
    VrDatabaseContext database;    // cleared at the run boundary
    VrStageState stages;           // cleared when a run starts
    VrSpacingHistogram spacing{};
    VrCheckState check;
    VrMapParamState mapParams;
    VrSnapTable snap;
    long failAllocationCountdown = 0;                             // vrDbFailAllocation (tests)
    std::unique_ptr<VrMemoryPools, VrMemoryPoolsDeleter> memory;  // kept by a reset
};

// Hands `from`'s database memory, its blocks in use included, to `into`: what one
// engine made is then freed through the other.
void vrAdoptMemory(VrRunState& into, VrRunState& from);

// An engine for a thread that works for `owner`'s run: the owner's log, settings and
// stage state, and a database, memory and run of its own.
std::unique_ptr<VrRunState> vrWorkerEngine(const VrRunState& owner);

// The engine bound to this thread; null: none, and reaching it stops the program.
extern constinit thread_local VrRunState* t_vrBoundRunState;

inline VrRunState& vrRunState() { return BoundOrStop(t_vrBoundRunState, "vectorizer run state"); }

// Binds an engine to the calling thread for the binding's lifetime; the engine bound
// before comes back at its end. Bindings nest.
class VrRunBinding {
public:
    explicit VrRunBinding(VrRunState& state) : previous_(t_vrBoundRunState) {
        t_vrBoundRunState = &state;
    }
    ~VrRunBinding() { t_vrBoundRunState = previous_; }
    VrRunBinding(const VrRunBinding&) = delete;
    VrRunBinding& operator=(const VrRunBinding&) = delete;

private:
    VrRunState* previous_;
};
