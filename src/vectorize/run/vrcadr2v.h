#pragma once
// The CAD conversion run: one bilevel image in, lines, arcs, circles and filled
// triangles out, handed to the caller's callback one record at a time.
//
// A run is not re-entrant on its engine: the progress callback, cleanup references and
// current database are the engine's (core/vrrunstate.h). The raster objects go through
// the front end and the vectorizer on several threads, and the passes across objects
// follow in a fixed order: the records are the same on any number of threads.
#include <cstdint>
#include <functional>
#include <memory>

#include "rastkit/geom.h"
#include "rastkit/rastkit.h"
#include "vectorize/core/vrstatus.h"
#include "vectorize/core/vrstruct.h"
#include "vectorize/run/vrparam.h"

struct VrObjectList;
struct VrRasterObject;
struct VrRunState;
class VrRunBinding;

// A vectorizer engine of the caller's own (a document's, a test's): the whole state of
// its conversions, from the progress callback to the database memory. Calls reach it
// while a VrEngineScope binds it to the calling thread; with none bound the program
// stops.
class VrEngine {
public:
    VrEngine();
    ~VrEngine();
    VrEngine(const VrEngine&) = delete;
    VrEngine& operator=(const VrEngine&) = delete;
    VrRunState& state() { return *state_; }

private:
    std::unique_ptr<VrRunState> state_;
};

// An engine for a run made on behalf of the engine bound to the calling thread (a raster
// command's look at the line work of its image): that engine's log, settings and thread
// count, and a run, database and memory of its own without a progress callback, so that
// the side run neither reports to nor disturbs its owner's run or progress.
std::unique_ptr<VrEngine> r2vSideEngine();

class VrEngineScope {
public:
    explicit VrEngineScope(VrEngine& engine);
    ~VrEngineScope();
    VrEngineScope(const VrEngineScope&) = delete;
    VrEngineScope& operator=(const VrEngineScope&) = delete;

private:
    std::unique_ptr<VrRunBinding> binding_;
};

// Result record kinds.
enum : int {
    R2V_LINE = 1,
    R2V_ARC = 2,
    R2V_CIRCLE = 3,
    R2V_TRIANGLE = 4,
    R2V_POINT_LIST = 5,   // map mode
    R2V_STYLED = 16,      // added for line style 1..254 (dashed)
    R2V_RECTIFIED = 256,  // added to a line that has a rectification partner
};

// The record the callback receives. It lives in the run's storage and is valid only
// during the call. Integer kinds use `v`: coordinates and radii in 1/1024 pixel,
// widths in 1/1024 pixel:
//   line (1, 17, 257, 273): x1, y1, x2, y2, width
//   arc (2, 18):             cx, cy, radius, x1, y1, x2, y2, width
//   circle (3, 19):          cx, cy, radius, width
//   triangle (4):            x1, y1, x2, y2, x3, y3 (pixels shifted left by 10)
// The map run's point list (5) is an array of doubles instead: width, n, then n pairs
// x, y in pixels.
struct r2vResultRecord {
    std::int32_t v[8];
};

// Conversion statuses: R2V_DONE, R2V_NOTHING, R2V_ABORTED, R2V_NO_MEMORY
// (core/vrstatus.h).

// The one progress callback of both conversion modes (percent 0..100); null: none.
using r2vProgressCallback = void (*)(int percent);
void r2vSetProgressCallback(r2vProgressCallback callback);
r2vProgressCallback r2vGetProgressCallback();

// Threads of the per-object stages of the engine's runs; 0 (the start value): one per
// core.
void r2vSetThreadCount(int threads);
int r2vGetThreadCount();

// Asks the run in progress to stop (for a progress callback that polls the user): the
// run unwinds at its next progress report, frees everything and returns 24. Outside a
// run it does nothing.
void r2vStopConversion();

// The run. `image` is read, not changed. The result callback's return value is
// ignored. `rectifyInfo` may be null (no reference frames).
int r2vConvertCad(rastImage image, double orthoTolerance, int orthoUseWidth, double gridTolerance,
                  int gridUseWidth, int composedSegments, int promoteAlignments,
                  VrResultCallback function, G_PGON* rectifyInfo, int refineEnds, int rectify,
                  int dashPatterns, int joinDistance);

// The same with the fields of a REDIT_CONVERT block.
int r2vConvertCadBlock(rastImage image, reditConvert* block);

// ---- The pipeline (also used by the raster snap, which cleans the result itself) ----
using VrProgressRoutine = void (*)(double done, double total);
// Work on one vectorized object alone, before it joins its database.
using VrObjectPass = void (*)(VrObject* object, vrRecogParam* param);

// Grabs the image's objects, splits them into two lists and builds one database per
// list; null when there is no object. Failures end through the error log. Each object
// of the first database takes `firstPass` (when given) on the thread that vectorized it.
VrDatabasePair* vrCadR2v(rastImage image, vrRecogParam* param, VrProgressRoutine progress,
                         VrObjectPass firstPass = nullptr);
// One database of the pair from one object list (the list record is freed here).
VrDatabaseHandle* vrCadBuildDatabase(VrObjectList* list, vrRecogParam* param,
                                     VrProgressRoutine progress, VrObjectPass pass = nullptr);
// The front end and the CAD vectorizer on one grabbed object (freed here).
VrObject* vrCadVectorizeObject(VrRasterObject* object, vrRecogParam* param);

// The map twins: the database gets the map marks and kind 2, and every object ends in
// the map vectorizer.
VrDatabasePair* vrMapR2v(rastImage image, vrRecogParam* param, VrProgressRoutine progress);
VrObject* vrMapVectorizeObject(VrRasterObject* object, vrRecogParam* param);

// The guard scheme of both runs: refused while a run is in progress; the error log's
// code and the cleanup references are cleared, `makeParam`'s record is handed to
// `body` and freed afterwards, and an abort anywhere frees what the run left and gives
// 24 (27 out of memory). `body` returns the run's status.
int r2vGuardedRun(const std::function<vrRecogParam*()>& makeParam,
                  const std::function<int(vrRecogParam*)>& body);
// Reports a run's progress to the progress callback; unwinds the run when a stop was
// asked for.
void r2vReport(int percent);

// Hands the records of a database (in either coordinate form) to the callback.
void r2vHandBack(VrDatabaseHandle* database, VrResultCallback function);

// The bound engine's state (core/vrrunstate.h) back to its initial values: what a
// failed run left for cleanup is freed first; then the progress callback, the thread
// count, the stop request, the error log's file and callbacks, the current database and
// every stage's working state start afresh. The database memory stays.
void r2vResetRunState();
