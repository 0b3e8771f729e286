// Raster snap over the CAD vectorizer's records and the window's pixels.
#include "raster/snap.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "raster/redit.h"
#include "raster/rgeom.h"
#include "vectorize/vrcadr2v.h"
#include "vectorize/vrcadstages.h"
#include "vectorize/vrdbutil.h"
#include "vectorize/vrerrrtn.h"
#include "vectorize/vrgeom.h"
#include "vectorize/vrjunct.h"
#include "vectorize/vrparam.h"
#include "vectorize/vrstruct.h"

using namespace redit;

namespace {

// Finds the snap candidate nearest to a given point. rastSnapPoint cuts a window out of the
// raster, ORs the selection into it and hands it to SnapFindPoint, which runs the vectorizer for
// the vector kinds and then the pixel search for the border. The passes are measured against one
// SnapContext: a later candidate wins only when it is strictly nearer than best, so the earlier
// one keeps a tie. Coordinates are window pixels throughout, and the window's corner is added back
// at the end.
struct SnapContext {
    G_POINT point;
    G_POINT result;
    int mode;
    int kind;
    double best;
    double tolerance;
};

// Records hold integers in 1/1024 pixel; dividing by 1024.0 keeps the fraction, so 1536 becomes
// 1.5.
G_POINT extended(std::int32_t x, std::int32_t y) { return G_POINT{x / 1024.0, y / 1024.0}; }

// 1 when the junction ends an element: one of its references belongs to no element, or
// to an element that starts or ends here but not both.
int IsElementEnd(VrRecord* junction) {
    for (std::int16_t i = 0;; ++i) {
        VrRecord* ref = V_Get_topo_ref(junction, i);
        if (!ref) return 0;
        const VrRecord* owner = ref->link.owners[0];
        if (!owner) return 1;
        const bool starts = owner->link.start == junction, ends = owner->link.end == junction;
        // A closed element that starts and ends at this junction has no free end here, so the next
        // reference is looked at; an element that only passes through fails both tests and goes on
        // the same way.
        if (starts && ends) continue;
        if (starts || ends) return 1;
    }
}

void takeJunctions(VrDatabaseHandle* db, SnapContext* s, bool ends) {
    vrDbBeginScan(db, VR_MASK_JUNCTIONS);
    while (VrRecord* r = vrDbNextRecord()) {
        const bool node = vrType(r) == VR_NODE;
        if (ends ? !IsElementEnd(r) : !(node || r->junc.refCount >= 2)) continue;
        const G_POINT p = extended(r->junc.cx, r->junc.cy);
        // This gate is a square, while the ranking below uses the straight distance: with
        // tolerance 5 a junction 4 across and 4 down passes, though it is about 5.66 away.
        if (!(std::max(std::fabs(p.x - s->point.x), std::fabs(p.y - s->point.y)) < s->tolerance))
            continue;
        const double d = std::sqrt(Dist2_point_point(&p, &s->point));
        if (!(d < s->best)) continue;
        s->best = d;
        s->result = p;
        s->kind = ends ? SNAP_END_POINT : SNAP_JUNCTION;
    }
    vrDbEndScan();
}

// p must stay a reference. Callers fill nearest inside the argument that yields d2, and the order
// of evaluating arguments is not fixed; the reference is read only in the body, when nearest is
// already written. d2 is a squared distance, hence the root before it meets the tolerance.
void consider(SnapContext* s, double d2, const G_POINT& p) {
    const double d = std::sqrt(d2);
    if (d < s->best && d < s->tolerance) {
        s->best = d;
        s->result = p;
        s->kind = SNAP_ON_ELEMENT;
    }
}

void SnapElements(VrDatabaseHandle* db, SnapContext* s) {
    G_POINT nearest;
    vrDbBeginScan(db, 0xA6);
    while (VrRecord* r = vrDbNextRecord()) {
        const G_POINT a = extended(r->link.x1, r->link.y1), b = extended(r->link.x2, r->link.y2);
        const G_LINE seg{a.x, a.y, b.x, b.y};
        consider(s, Dist2_point_segment(&seg, &s->point, &nearest), nearest);
    }
    vrDbEndScan();
    vrDbBeginScan(db, 0x108);
    while (VrRecord* r = vrDbNextRecord()) {
        const G_POINT c = extended(r->link.cx, r->link.cy);
        const G_POINT a = extended(r->link.x1, r->link.y1), b = extended(r->link.x2, r->link.y2);
        // The start angle is taken from the second end point and the end angle from the first;
        // swapping them would describe the rest of the circle instead.
        const G_ARC arc{c.x, c.y, r->link.radius / 1024.0, Angle_from_center(&c, &b),
                        Angle_from_center(&c, &a)};
        consider(s, Arc_nearest_candidate(&arc, &s->point, &nearest), nearest);
    }
    vrDbEndScan();
    vrDbBeginScan(db, 0x440);
    while (VrRecord* r = vrDbNextRecord()) {
        const G_POINT c = extended(r->link.cx, r->link.cy);
        const G_CIRC circle{c.x, c.y, r->link.radius / 1024.0};
        consider(s, Line_circle_nearest_point(&circle, &s->point, &nearest), nearest);
    }
    vrDbEndScan();
}

void SnapCollectCandidates(VrDatabaseHandle* db, SnapContext* s) {
    if (s->mode & SNAP_END_POINT) takeJunctions(db, s, true);
    if (s->mode & SNAP_JUNCTION) takeJunctions(db, s, false);
    if (s->mode & SNAP_ON_ELEMENT) SnapElements(db, s);
}

// The CAD pipeline on the window, as the CAD conversion runs it, then the junction
// processing that brings the records to 1/1024 pixel. Failures of the run (memory,
// an internal error) unwind to the run boundary, which frees what the run made; the
// status tells them apart.
int SnapVectorizeWindow(rastImage window, SnapContext* s) {
    return vrRunGuarded([&]() -> int {
        struct Scope {
            vrRecogParam* param = nullptr;
            VrDatabasePair* pair = nullptr;
            ~Scope() {
                if (pair) vrFreeVrDatabasePair(pair);
                if (param) vrFreeVrRecogParam(param);
            }
        } scope;
        vrResetCleanupState();
        scope.param = vrCreateVrRecogParam(1);
        if (!scope.param) return VR_STATUS_NO_MEMORY;
        scope.param->resolution = static_cast<std::int16_t>(std::trunc(rastGetImageRowDPI(window)));
        scope.param->speckMin = 0;
        scope.param->speckMax = 4;
        scope.param->smallMin = 0;
        scope.param->smallMax = 0;
        scope.param->refinement = 0;
        V_Set_intersect_tolerance(1);
        scope.pair = vrCadR2v(window, scope.param, nullptr);
        if (!scope.pair) return 0;
        VrDatabaseHandle* db = scope.pair->first;
        if (db && db->objects) {
            vrDbFillHoles(db);
            VrCadTopoDeseg(db, scope.param);
            vrCadFindCrossovers(db, scope.param);
            vrCadRefineEnds(db, scope.param);
            VrCadSpatialDeseg(db, scope.param);
            VrProcessJunctions(db);
            // Candidates must be taken while the pair is alive: scope frees it on return, and only
            // the point, kind and distance copied into s outlast the run.
            SnapCollectCandidates(db, s);
        }
        return 0;
    });
}

// The nearest point of the border between black and white: on the outline of the
// nearest pixel of the other colour. False when memory ran out.
bool rasterPass(rastImage window, SnapContext* s, G_POINT* out, int* kind) {
    // The search below looks for black. On a black pixel the window's colours are turned over
    // first, so the nearest black pixel is then the nearest formerly white one. This changes the
    // window, so the pass has to come after the vectorizer.
    if (!rastPixelIsWhite(window, s->point.x, s->point.y) && !rastNotImage(window)) return false;
    G_POINT q;
    if (!rastFindClosestBlackPixel(window, &s->point, &q)) {
        if (rastErrorIs(RAST_ERR_NO_MEMORY)) {
            rastClearError();
            return false;
        }
        // With no black pixel there is no border, which is not an error: kind and out keep what
        // the vector passes left.
        return true;
    }
    // Pixel q covers the square from q to q + 1. From a white point (2.5, 3.5) with q = (5, 3) the
    // left side is nearest: foot (5, 3.5), squared distance 6.25, distance 2.5.
    const G_LINE edges[4] = {{q.x, q.y, q.x + 1, q.y},
                             {q.x, q.y, q.x, q.y + 1},
                             {q.x + 1, q.y + 1, q.x + 1, q.y},
                             {q.x + 1, q.y + 1, q.x, q.y + 1}};
    G_POINT foot{}, nearest{};
    double best = DBL_MAX;
    for (const G_LINE& e : edges) {
        const double d2 = Dist2_point_segment(&e, &s->point, &nearest);
        if (d2 < best) {
            best = d2;
            foot = nearest;
        }
    }
    const double d = std::sqrt(best);
    if (d < s->best && d < s->tolerance) {
        *kind = SNAP_BORDER;
        *out = foot;
    }
    return true;
}

// 0 with the kind (0: nothing) and point; 27 when memory ran out.
int SnapFindPoint(rastImage window, const G_POINT& point, double tolerance, int mode, G_POINT* out,
                  int* kind) {
    // The tolerance loses its fraction and the tests against it are strict, so 0.9 becomes 0 and
    // accepts nothing.
    SnapContext s{point, G_POINT{0, 0}, mode, 0, DBL_MAX, std::trunc(tolerance)};
    if (mode != SNAP_BORDER) {
        const int st = SnapVectorizeWindow(window, &s);
        if (st == VR_STATUS_NO_MEMORY) return kNoMemory;
        // Any other failure leaves the vector passes without candidates.
        if (st != 0) s.kind = 0;
    }
    *kind = s.kind;
    if (s.kind) *out = s.result;
    if ((mode & SNAP_BORDER) && !rasterPass(window, &s, out, kind)) return kNoMemory;
    return kOk;
}

double truncate(double v) { return std::trunc(v); }

}  // namespace

int rastSnapPoint(rastImage raster, rastImage selection, const G_POINT* source, double aperture,
                  double tolerance, int mode, G_POINT* target, std::uint32_t* type) {
    if (!raster || !source) return kNoSource;
    mode &= SNAP_END_POINT | SNAP_JUNCTION | SNAP_ON_ELEMENT | SNAP_BORDER;
    const double a = truncate(aperture);
    // The window is laid out on whole pixels but local keeps the fraction: for source x 10.7 and
    // aperture 5 it spans 5 to 15, and local x is 5.7.
    const double x = truncate(source->x), y = truncate(source->y);
    const double W = truncate(rastGetImageWidth(raster)), H = truncate(rastGetImageHeight(raster));
    if (!std::isfinite(a + x + y) || x + a <= 0 || x - a > W || y + a <= 0 || y - a > H)
        return kNoSource;
    G_EXTENTS win{x - a > 0 ? x - a : 0, y - a > 0 ? y - a : 0, x + a >= W ? W : x + a,
                  y + a >= H ? H : y + a};
    const double ww = win.xmax - win.xmin, wh = win.ymax - win.ymin;
    // An aperture that truncates to 0 gives an empty window and a negative one an inverted window;
    // both end here.
    if (!(ww >= 1) || !(wh >= 1)) return kNoSource;
    rastImage joined = rastScaleImageWindow(raster, &win, ww, wh);
    if (!joined) return rastErrorIs(RAST_ERR_NO_MEMORY) ? kNoMemory : kNoSource;
    if (selection) {
        rastImage sel = rastScaleImageWindow(selection, &win, ww, wh);
        if (!sel) {
            rastFreeImage(joined);
            return rastErrorIs(RAST_ERR_NO_MEMORY) ? kNoMemory : kNoSource;
        }
        rastOrImage(joined, sel, 1);
        rastFreeImage(sel);
    }
    const G_POINT local{source->x - win.xmin, source->y - win.ymin};
    G_POINT found{};
    int kind = 0;
    const int st = SnapFindPoint(joined, local, tolerance, mode, &found, &kind);
    rastFreeImage(joined);
    if (st != kOk) return st;
    if (kind != SNAP_END_POINT && kind != SNAP_JUNCTION && kind != SNAP_ON_ELEMENT &&
        kind != SNAP_BORDER)
        return kNoSource;
    *target = G_POINT{found.x + win.xmin, found.y + win.ymin};
    *type = static_cast<std::uint32_t>(kind);
    return kOk;
}
