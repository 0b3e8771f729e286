/*
 * Vectorizes a small window with the CAD stages and copies the junctions, lines, arcs and circles
 * it finds into plain vectors. The run sets up a recognition record, makes the database, passes it
 * through the stages in a fixed order and collects last, so the features show the records as the
 * final stage left them. The features hold copied coordinates and no record pointers, which lets
 * the database be freed on return.
 */
#include "vectorize/run/vrsnapwin.h"

#include <cmath>

#include "vectorize/core/vrdbutil.h"
#include "vectorize/core/vrerrrtn.h"
#include "vectorize/core/vrgeom.h"
#include "vectorize/core/vrstatus.h"
#include "vectorize/core/vrstruct.h"
#include "vectorize/core/vrtopo.h"
#include "vectorize/junction/vrjunct.h"
#include "vectorize/run/vrcadr2v.h"
#include "vectorize/run/vrcadstages.h"
#include "vectorize/run/vrparam.h"

namespace {

G_POINT Pixels(std::int32_t x, std::int32_t y) {
    return G_POINT{x / VR_EXT_SCALE, y / VR_EXT_SCALE};
}

// 1 when the junction ends an element: one of its references belongs to no element, or
// to an element that starts or ends here but not both.
int IsElementEnd(VrRecord* junction) {
    for (std::int16_t i = 0;; ++i) {
        VrRecord* ref = V_Get_topo_ref(junction, i);
        if (!ref) return 0;
        // Only the first owner is looked at. A closed element and one that merely passes through
        // both leave the search going to the next reference.
        const VrRecord* owner = ref->link.owners[0];
        if (!owner) return 1;
        const bool starts = owner->link.start == junction, ends = owner->link.end == junction;
        if (starts && ends) continue;
        if (starts || ends) return 1;
    }
}

// Appends to the vectors without clearing them, so features already in out stay there. Each scan
// is ended before the next one begins on the same handle.
void Collect(VrDatabaseHandle* db, VrSnapFeatures* out) {
    vrDbBeginScan(db, VR_MASK_JUNCTIONS);
    while (VrRecord* r = vrDbNextRecord())
        out->junctions.push_back({Pixels(r->junc.cx, r->junc.cy), IsElementEnd(r) != 0,
                                  vrType(r) == VR_NODE || r->junc.refCount >= 2});
    vrDbEndScan();
    vrDbBeginScan(db,
                  VR_MASK_STRAIGHT_RUN_LINKS | vrTypeMask(VR_LINE) | vrTypeMask(VR_LINE_ARCCAND));
    while (VrRecord* r = vrDbNextRecord()) {
        const G_POINT a = Pixels(r->link.x1, r->link.y1), b = Pixels(r->link.x2, r->link.y2);
        out->lines.push_back(G_LINE{a.x, a.y, b.x, b.y});
    }
    vrDbEndScan();
    vrDbBeginScan(db, VR_MASK_ARCS);
    while (VrRecord* r = vrDbNextRecord())
        out->arcs.push_back({Pixels(r->link.cx, r->link.cy), r->link.radius / VR_EXT_SCALE,
                             Pixels(r->link.x1, r->link.y1), Pixels(r->link.x2, r->link.y2)});
    vrDbEndScan();
    vrDbBeginScan(db, VR_MASK_CIRCLES);
    while (VrRecord* r = vrDbNextRecord()) {
        const G_POINT c = Pixels(r->link.cx, r->link.cy);
        out->circles.push_back(G_CIRC{c.x, c.y, r->link.radius / VR_EXT_SCALE});
    }
    vrDbEndScan();
}

}  // namespace

// Failures of the run (memory, an internal error) unwind to the run boundary, which
// frees what the run made; the status tells them apart.
int vrSnapVectorizeWindow(rastImage window, VrSnapFeatures* out) {
    return vrRunGuarded([&]() -> int {
        // Both pointers start null, so an early return or an exception frees just what the run had
        // made by then.
        struct Scope {
            vrRecogParam* param = nullptr;
            VrDatabasePair* pair = nullptr;
            ~Scope() {
                if (pair) vrFreeVrDatabasePair(pair);
                if (param) vrFreeVrRecogParam(param);
            }
        } scope;
        r2vResetRunState();
        scope.param = vrCreateVrRecogParam(1);
        if (!scope.param) return R2V_NO_MEMORY;
        scope.param->resolution = static_cast<std::int16_t>(std::trunc(rastGetImageRowDPI(window)));
        // Join distance and largest line width are not overridden here and keep the CAD defaults,
        // 0 and 32.
        scope.param->speckMin = 0;
        scope.param->speckMax = 4;
        scope.param->smallMin = 0;
        scope.param->smallMax = 0;
        scope.param->refinement = 0;
        V_Set_intersect_tolerance(1);
        scope.pair = vrCadR2v(window, scope.param, nullptr);
        // A missing pair counts as a window with nothing found: out stays as it was and the status
        // is 0.
        if (!scope.pair) return 0;
        VrDatabaseHandle* db = scope.pair->first;
        if (db && db->objects) {
            vrDbFillHoles(db);
            VrCadTopoDeseg(db, scope.param);
            vrCadFindCrossovers(db, scope.param);
            vrCadRefineEnds(db, scope.param);
            VrCadSpatialDeseg(db, scope.param);
            VrProcessJunctions(db);
            Collect(db, out);
        }
        return 0;
    });
}
