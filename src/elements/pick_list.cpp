// The element list's searches: the nearest element under a point, the nearest point and
// characteristic point over the visible members, the region test and the line-end pick.
#include <vector>

#include "elements/line.h"
#include "elements/picktolerance.h"
#include "elements/polyline.h"
#include "elements/solveelements.h"
#include "elements/veclist.h"

namespace {

using NearestOp = BOOL (CVecElement::*)(const CDPoint&, CVecElement**, CDPoint*, double*);

}  // namespace

BOOL CVecList::Distance(const CDPoint& p, int* index, double* d2) const {
    double best = kFarAway;
    int bestIndex = -1;
    for (int i = 0; i < GetCount(); ++i) {
        const CVecElement* e = GetAt(i);
        if (!e || !IsVisible(*e)) continue;
        double d = 0.0;
        if (e->Distance(p, nullptr, &d) && d < best) {
            best = d;
            bestIndex = i;
        }
    }
    if (bestIndex < 0) return FALSE;
    if (index) *index = bestIndex;
    if (d2) *d2 = best;
    return TRUE;
}

BOOL CVecList::FindNearestElement(const CDPoint& p, int* index, double* d2) const {
    return Distance(p, index, d2);
}

// mode 0: guidelines whatever their layer and the other members on visible layers; 1 no
// guidelines; 2 guidelines only; -1 every member on a visible layer, guidelines too.
static BOOL NearestOver(const CVecList& list, int mode, NearestOp op,
                        const CDPoint& p, CVecElement** which, CDPoint* out, double* d2) {
    double best = kFarAway;
    CVecElement* bestElement = nullptr;
    CDPoint bestPoint;
    for (int i = 0; i < list.GetCount(); ++i) {
        CVecElement* e = list.GetAt(i);
        if (!e) continue;
        if (mode < 0) {
            if (!list.IsLayerShown(e->m_nLayer)) continue;
        } else if (e->IsGuideline()) {
            if (mode == 1) continue;
        } else if (mode == 2 || !list.IsLayerShown(e->m_nLayer)) {
            continue;
        }
        CVecElement* w = nullptr;
        CDPoint q;
        double d = 0.0;
        if ((e->*op)(p, &w, &q, &d) && d < best) {
            best = d;
            bestElement = w ? w : e;
            bestPoint = q;
        }
    }
    if (!bestElement) {
        // On failure which is cleared, while out and d2 keep what the caller had in them.
        if (which) *which = nullptr;
        return FALSE;
    }
    if (which) *which = bestElement;
    if (out) *out = bestPoint;
    if (d2) *d2 = best;
    return TRUE;
}

BOOL CVecList::NearestPoint(const CDPoint& p, CVecElement** which, CDPoint* out, double* d2) {
    return NearestOver(*this, -1, &CVecElement::NearestPoint, p, which, out, d2);
}

BOOL CVecList::NearestEnd(const CDPoint& p, CVecElement** which, CDPoint* out, double* d2) {
    return NearestOver(*this, -1, &CVecElement::NearestEnd, p, which, out, d2);
}

BOOL CVecList::NearestPointMode(const CDPoint& p, CVecElement** which, CDPoint* out, double* d2,
                                int mode) {
    // A negative mode becomes 0 here, so guidelines on hidden layers are found; the -1 rule is
    // reached only through NearestPoint and NearestEnd above.
    return NearestOver(*this, mode < 0 ? 0 : mode, &CVecElement::NearestPoint, p,
                       which, out, d2);
}

BOOL CVecList::ContainsPoint(const CDPoint& p, int groupCount, const int* groupSizes,
                             double tolFactor) const {
    if (GetCount() == 0) return FALSE;
    if (GetCount() == 1) return GetAt(0) && GetAt(0)->ContainsPoint(p, 0.0);
    if (groupCount <= 0 || !groupSizes) return FALSE;
    std::vector<ScanCrossing> xs(3 * static_cast<size_t>(GetCount()) + 3);
    const int n = ScanlineCrossingsOfGroups(*this, groupCount, groupSizes, p.y, xs.data());
    if (n < 2) return FALSE;
    const double e = tolFactor * 1e-8;
    // The crossings are used in rising x: the first and last bound the region on this scanline,
    // widened by e.
    if (p.x < xs[0].x - e || p.x > xs[n - 1].x + e) return FALSE;
    if (tolFactor == 0.0) {
        for (int k = 0; k < n; ++k)
            if (xs[k].x == p.x) return TRUE;  // on the boundary
    }
    int counter = 0;
    for (int k = 0; k + 1 < n; ++k) {
        double g = 0.0;
        if (tolFactor != 0.0) {
            // The widening is capped at a quarter of the gap's width, so that narrow gaps are not
            // swamped: a gap of 2e-8 gives 5e-9, a gap of 1 gives the full 1e-8, each times
            // tolFactor.
            double quarter = (xs[k + 1].x - xs[k].x) / 4.0;
            if (quarter > 1e-8) quarter = 1e-8;
            g = quarter < 0.0 ? 0.0 : tolFactor * quarter;
        }
        // An even counter means inside. With crossings at 0, 4, 6 and 10 whose index values
        // differ, x = 5 lies in the second gap with counter 1 and is outside; x = 8 meets counter
        // 2 and is inside.
        if (xs[k].x - g < p.x && p.x < xs[k + 1].x + g) return counter % 2 == 0;
        // The second of two neighbouring crossings with the same index and direction counts as one
        // with the first and does not flip inside and outside.
        if (xs[k].index != xs[k + 1].index || xs[k].direction != xs[k + 1].direction) ++counter;
    }
    return FALSE;
}

int CVecList::PickLineEnds(const CDPoint& p, CDPoint out[2], const BYTE* layerVisible,
                           int mode) const {
    const double tol2 = GetPickTolerance2();
    double best = kFarAway;
    int bestIndex = -1, bestPart = -1;
    for (int i = 0; i < GetCount(); ++i) {
        const CVecElement* e = GetAt(i);
        if (!e) continue;
        const int type = e->GetType();
        if (type == kVecCLine) {
            if (mode == 1) continue;
        } else if (type == kVecLine || type == kVecPolyline) {
            if (mode == 2 || !IsLayerVisibleIn(layerVisible, e->m_nLayer)) continue;
        } else {
            continue;
        }
        int part = -1;
        double d = 0.0;
        // A member's own test may accept a point well off its strokes, since it looks at the grown
        // box: the line from (0, 0) to (10, 10) accepts (10, 0) with a squared distance of 50. A
        // tolerance of 2, squared to 4, turns it down here.
        if (e->Distance(p, &part, &d) && d <= tol2 && d < best) {
            best = d;
            bestIndex = i;
            bestPart = part;
        }
    }
    if (bestIndex < 0) return -1;
    const CVecElement* e = GetAt(bestIndex);
    if (out) {
        // A polyline answers with the ends of the segment that was hit, not of the whole chain,
        // which is why bestPart is kept.
        if (e->GetType() == kVecPolyline)
            static_cast<const CVecPolyline*>(e)->GetSegment(bestPart, &out[0], &out[1]);
        else
            e->GetSnapPoints(out);
    }
    return bestIndex;
}

BOOL IsLayerVisibleIn(const BYTE* layerVisible, int layer) {
    if (!layerVisible) return TRUE;
    return layer >= 0 && layer < kLayerTableSize && layerVisible[layer] != 0;
}
