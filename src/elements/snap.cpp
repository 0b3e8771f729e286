/*
 * Finds the drawing point a cursor position snaps to. SnapPoint sets the aperture and then runs
 * its searches in order: characteristic points and vertices, then intersections among the elements
 * CollectHits found near the cursor, then the foot on the nearest of them, and last the free
 * point. The searches share the global pick tolerance, which holds the aperture meanwhile, and
 * they compare squared distances throughout.
 */
#include "elements/snap.h"

#include <vector>

#include "elements/line.h"
#include "elements/picktolerance.h"
#include "elements/polyline.h"
#include "elements/solveelements.h"
#include "elements/veclist.h"
#include "geometry/geometry.h"
#include "settings/settings.h"

namespace {

// Room for every point the intersection of two elements can give.
constexpr int kMaxCrossings = 100;

// The value -1 names the extra element, so the "nothing found" index -10000 has to be ruled out
// before calling this.
const CVecElement* HitElement(const CVecList& list, int index, CVecElement* extra) {
    return index == -1 ? extra : list.GetAt(index);
}

}  // namespace

// With a tolerance of 2.0, search area 0 gives an aperture of 4.0, area 2 gives 1.0 and area 1
// keeps 2.0. Each Begin needs its End before the next one: a second Begin would save the aperture
// as if it were the user's tolerance.
void CSnapAperture::Begin(int searchArea) {
    m_dSaved = GetPickTolerance();
    m_bActive = true;
    double aperture = m_dSaved;
    if (searchArea == 0)
        aperture = m_dSaved * 2.0;
    else if (searchArea == 2)
        aperture = m_dSaved / 2.0;
    m_dAperture = aperture;
    SetPickTolerance(aperture);
}

void CSnapAperture::End() {
    // Makes a repeated End harmless: after an explicit End, the destructor must not overwrite a
    // tolerance set in the meantime.
    if (!m_bActive) return;
    m_bActive = false;
    SetPickTolerance(m_dSaved);
}

BOOL IsIntersectableType(int type) {
    switch (type) {
        case kVecLine:
        case kVecArc:
        case kVecCircle:
        case kVecPolyline:
        case kVecOval:
        case kVecEArc:
        case kVecCLine:
            return TRUE;
        default:
            return FALSE;
    }
}

int NearestPointInAperture(const CDPoint& p, int n, const CDPoint* pts, double* d2) {
    double best = kFarAway;
    int index = -1;
    for (int i = 0; i < n; ++i) {
        const double d = PointDistance2(p, pts[i]);
        // A point exactly on the edge of the aperture still counts. Without a match, n = 0
        // included, the result is -1 and d2 stays unwritten.
        if (d <= GetPickTolerance2() && d < best) {
            best = d;
            index = i;
        }
    }
    if (index >= 0 && d2) *d2 = best;
    return index;
}

// Tries the characteristic points first, then the vertices, and returns the kind that won. On 0
// neither out nor d2 is written. The aperture comes in squared, like the distances it is compared
// with.
int CVecElement::SnapOnElement(int mode, const CDPoint& p, double aperture2, CDPoint* out,
                               double* d2) {
    if (IsGuideline()) return 0;
    int kind = 0;
    double best = 0.0;
    if (mode & kSnapEnd) {
        // The call with a null array only asks for the number of points, which sizes the buffer
        // for the second call.
        const int n = GetSnapPoints(nullptr);
        if (n > 0) {
            std::vector<CDPoint> pts(static_cast<size_t>(n));
            GetSnapPoints(pts.data());
            double d = 0.0;
            const int i = NearestVertexIndex(p, n, pts.data(), &d);
            if (d <= aperture2) {
                kind = kSnapEnd;
                best = d;
                if (out) *out = pts[static_cast<size_t>(i)];
            }
        }
    }
    if (mode & kSnapVertex) {
        int n = 0;
        const CDPoint* v = GetVertices(&n);
        if (v && n > 0) {
            double d = 0.0;
            const int i = NearestVertexIndex(p, n, v, &d);
            // A vertex wins a tie with the characteristic point.
            if (d <= aperture2 && (kind == 0 || d <= best)) {
                kind = kSnapVertex;
                best = d;
                if (out) *out = v[i];
            }
        }
    }
    if (kind && d2) *d2 = best;
    return kind;
}

// Without indexes the first count elements of the list are searched; with them, the listed ones,
// and positions outside the list are skipped. The extra element obeys layer visibility too. Being
// tried first, it loses a tie to a list element.
int CVecList::SnapNearestCharPoint(int count, const int* indexes, CVecElement* extra, int mode,
                                   const BYTE* layerVisible, const CDPoint& p, CDPoint* out,
                                   double* d2) {
    double best = kFarAway;
    int kind = 0;
    // Among equal distances the one found last wins.
    auto consider = [&](CVecElement* e) {
        if (!e || !IsLayerVisibleIn(layerVisible, e->m_nLayer)) return;
        CDPoint q;
        double d = 0.0;
        const int k = e->SnapOnElement(mode, p, GetPickTolerance2(), &q, &d);
        if (k && d <= best) {
            best = d;
            kind = k;
            if (out) *out = q;
        }
    };
    if (extra) consider(extra);
    for (int i = 0; i < count; ++i) {
        const int index = indexes ? indexes[i] : i;
        if (index < 0 || index >= GetCount()) continue;
        consider(GetAt(index));
    }
    if (kind && d2) *d2 = best;
    return kind;
}

int CVecList::CollectHits(const CDPoint& p, const BYTE* layerVisible, std::vector<int>* hits,
                          std::vector<int>* parts, int* nearest, int* nearestPart,
                          double* nearestD2, BOOL guidelinesShown, CVecElement* extra) const {
    double best = kFarAway;
    // The start value is -10000 because -1 already means the extra element.
    int bestIndex = -10000, bestPart = -1;
    int n = 0;
    auto consider = [&](const CVecElement* e, int index) {
        if (!e || !IsIntersectableType(e->GetType())) return;
        // Guidelines follow their own display switch and ignore layer visibility.
        if (e->IsGuideline() ? !guidelinesShown : !IsLayerVisibleIn(layerVisible, e->m_nLayer))
            return;
        int part = -1;
        double d = 0.0;
        if (!e->Distance(p, &part, &d) || d > GetPickTolerance2()) return;
        // Only a polyline's part is kept, as the segment index that SnapIntersections needs later.
        if (e->GetType() != kVecPolyline) part = -1;
        // Both arrays grow together, so hits[i] and parts[i] describe the same element.
        if (hits) hits->push_back(index);
        if (parts) parts->push_back(part);
        ++n;
        // The strict comparison keeps the first of equally near elements, unlike
        // SnapNearestCharPoint.
        if (d < best) {
            best = d;
            bestIndex = index;
            bestPart = part;
        }
    };
    if (extra) consider(extra, -1);
    for (int i = 0; i < GetCount(); ++i) consider(GetAt(i), i);
    if (nearest) *nearest = bestIndex;
    if (nearestPart) *nearestPart = bestPart;
    if (nearestD2) *nearestD2 = best;
    return n;
}

BOOL SnapIntersections(const CVecList& list, const std::vector<int>& hits,
                       const std::vector<int>& parts, const CDPoint& p, CDPoint* out, double* d2,
                       CVecElement* extra) {
    const size_t n = hits.size() < parts.size() ? hits.size() : parts.size();
    // A polyline takes part through its hit segment, as a line.
    std::vector<CVecLine> segments(n);
    // These pointers may point into segments, which therefore gets its full size beforehand and
    // must not grow afterwards.
    std::vector<const CVecElement*> curves(n);
    for (size_t i = 0; i < n; ++i) {
        const CVecElement* e = HitElement(list, hits[i], extra);
        if (e && e->GetType() == kVecPolyline) {
            static_cast<const CVecPolyline*>(e)->GetSegment(parts[i], &segments[i].m_ptStart,
                                                            &segments[i].m_ptEnd);
            e = &segments[i];
        }
        curves[i] = e;
    }
    double best = kFarAway;
    BOOL found = FALSE;
    CDPoint pts[kMaxCrossings];
    for (size_t i = 0; i < n; ++i) {
        // Starting at i + 1 tries each pair once: three hits give 0-1, 0-2 and 1-2. A null entry
        // is harmless, since CurveOfElement rejects it and the pair yields no points.
        for (size_t j = i + 1; j < n; ++j) {
            const int k = IntersectTwoElements(curves[i], curves[j], pts, 1);
            double d = 0.0;
            const int at = NearestPointInAperture(p, k, pts, &d);
            if (at >= 0 && d < best) {
                best = d;
                found = TRUE;
                if (out) *out = pts[at];
            }
        }
    }
    if (found && d2) *d2 = best;
    return found;
}

int CVecList::SnapPoint(CSnapRequest req) {
    // The destructor restores the pick tolerance on every return below, so no path has to call End
    // itself.
    CSnapAperture aperture;
    aperture.Begin(req.searchArea);
    // Gives the caller a defined point even when the result is 0.
    if (req.out) *req.out = req.point;
    const int mode = req.mode;
    if (mode == 0 || mode == kSnapFree) return mode;
    // Without layer flags the answer is 0, even if the mode also allows the free point.
    if (!req.layerVisible) return 0;

    CDPoint found = req.point;
    int kind = 0;
    double charD2 = kFarAway;
    if ((mode & (kSnapEnd | kSnapVertex)) && (GetCount() > 0 || req.extra))
        kind = SnapNearestCharPoint(GetCount(), nullptr, req.extra, mode, req.layerVisible, req.point,
                                    &found, &charD2);

    std::vector<int> hits, parts;
    int nearest = -10000, nearestPart = -1;
    int hitCount = 0;
    // A foot on an element is wanted only when no characteristic point or vertex was found, so the
    // scan is skipped if it could serve no purpose.
    if ((mode & kSnapCross) || ((mode & kSnapOnElement) && kind == 0)) {
        // The rubber-band element joins the hits only when intersections are asked for.
        CVecElement* extra = (mode & kSnapCross) ? req.extra : nullptr;
        hitCount = CollectHits(req.point, req.layerVisible, &hits, &parts, &nearest, &nearestPart,
                               nullptr, req.guidelinesShown, extra);
    }

    if ((mode & kSnapCross) && hitCount >= 2) {
        CDPoint cross;
        double crossD2 = 0.0;
        // An intersection must be strictly nearer to replace a point already found: with charD2 =
        // 0.09, a crossD2 of 0.04 wins, while 0.09 leaves the earlier point in place.
        if (SnapIntersections(*this, hits, parts, req.point, &cross, &crossD2, req.extra) &&
            (kind == 0 || crossD2 < charD2)) {
            found = cross;
            kind = kSnapCross;
        }
    }

    if (kind == 0 && (mode & kSnapOnElement) && nearest != -10000) {
        const CVecElement* e = HitElement(*this, nearest, req.extra);
        CDPoint foot;
        if (e && e->PerpendicularFoot(req.point, &foot)) {
            found = foot;
            kind = kSnapOnElement;
        }
    }

    // Here found still equals the cursor point, since each search writes it only on success.
    if (kind == 0 && (mode & kSnapFree)) kind = kSnapFree;
    if (kind != 0 && req.out) *req.out = found;
    return kind;
}
