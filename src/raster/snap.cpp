// Raster snap over the CAD vectorizer's records and the window's pixels.
#include "raster/snap.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "raster/redit.h"
#include "raster/rgeom.h"
#include "vectorize/run/vrcadr2v.h"
#include "vectorize/run/vrsnapwin.h"

using namespace redit;

namespace {

struct SnapContext {
    G_POINT point;
    G_POINT result;
    int mode;
    int kind;
    double best;
    double tolerance;
};

void takeJunctions(const VrSnapFeatures& f, SnapContext* s, bool ends) {
    for (const VrSnapFeatures::Junction& j : f.junctions) {
        if (ends ? !j.elementEnd : !j.crossing) continue;
        const G_POINT& p = j.point;
        if (!(std::max(std::fabs(p.x - s->point.x), std::fabs(p.y - s->point.y)) < s->tolerance))
            continue;
        const double d = std::sqrt(Dist2_point_point(&p, &s->point));
        if (!(d < s->best)) continue;
        s->best = d;
        s->result = p;
        s->kind = ends ? SNAP_END_POINT : SNAP_JUNCTION;
    }
}

void consider(SnapContext* s, double d2, const G_POINT& p) {
    const double d = std::sqrt(d2);
    if (d < s->best && d < s->tolerance) {
        s->best = d;
        s->result = p;
        s->kind = SNAP_ON_ELEMENT;
    }
}

void SnapElements(const VrSnapFeatures& f, SnapContext* s) {
    G_POINT nearest;
    for (const G_LINE& seg : f.lines)
        consider(s, Dist2_point_segment(&seg, &s->point, &nearest), nearest);
    for (const VrSnapFeatures::Arc& a : f.arcs) {
        const G_ARC arc{a.centre.x, a.centre.y, a.radius, Angle_from_center(&a.centre, &a.second),
                        Angle_from_center(&a.centre, &a.first)};
        consider(s, Arc_nearest_candidate(&arc, &s->point, &nearest), nearest);
    }
    for (const G_CIRC& circle : f.circles)
        consider(s, Line_circle_nearest_point(&circle, &s->point, &nearest), nearest);
}

// The CAD pipeline on the window, then the candidates of the wanted kinds among what it
// found.
int SnapVectorizeWindow(rastImage window, SnapContext* s) {
    VrSnapFeatures f;
    const int st = vrSnapVectorizeWindow(window, &f);
    if (st != 0) return st;
    if (s->mode & SNAP_END_POINT) takeJunctions(f, s, true);
    if (s->mode & SNAP_JUNCTION) takeJunctions(f, s, false);
    if (s->mode & SNAP_ON_ELEMENT) SnapElements(f, s);
    return 0;
}

// The nearest point of the border between black and white: on the outline of the
// nearest pixel of the other colour. False when memory ran out.
bool rasterPass(rastImage window, SnapContext* s, G_POINT* out, int* kind) {
    if (!rastPixelIsWhite(window, s->point.x, s->point.y) && !rastNotImage(window)) return false;
    G_POINT q;
    if (!rastFindClosestBlackPixel(window, &s->point, &q)) {
        if (rastErrorIs(RAST_ERR_NO_MEMORY)) {
            rastClearError();
            return false;
        }
        return true;
    }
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
    SnapContext s{point, G_POINT{0, 0}, mode, 0, DBL_MAX, std::trunc(tolerance)};
    if (mode != SNAP_BORDER) {
        const int st = SnapVectorizeWindow(window, &s);
        if (st == R2V_NO_MEMORY) return kNoMemory;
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
    const double x = truncate(source->x), y = truncate(source->y);
    const double W = truncate(rastGetImageWidth(raster)), H = truncate(rastGetImageHeight(raster));
    if (!std::isfinite(a + x + y) || x + a <= 0 || x - a > W || y + a <= 0 || y - a > H)
        return kNoSource;
    G_EXTENTS win{x - a > 0 ? x - a : 0, y - a > 0 ? y - a : 0, x + a >= W ? W : x + a,
                  y + a >= H ? H : y + a};
    const double ww = win.xmax - win.xmin, wh = win.ymax - win.ymin;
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
