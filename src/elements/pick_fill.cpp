// Hit tests, nearest points and fence crossings of the fill and its boundary pieces.
#include "elements/fill.h"
#include "elements/picktolerance.h"
#include "geometry/geometry.h"
#include "geometry/intersect.h"

// ---- CFillEdge ----

BOOL CFillEdge::Distance(const CDPoint& p, int* segment, double* d2) const {
    CDRect box;
    if (!GetBounds(&box) || !box.PtInRect(p, GetPickTolerance())) return FALSE;
    int seg = -1;
    double d = 0.0;
    const BOOL near =
        NearestPolylineSegment(m_nCount, m_pPoints, sizeof(CDPoint), p, &seg, &d, FALSE);
    // Inside the outline the squared distance is 0 however far the boundary is, so a click in the
    // middle of a filled area hits. The containment test comes first because it must win even when
    // no nearest segment was found.
    if (ContainsPoint(p))
        d = 0.0;
    else if (!near)
        return FALSE;
    if (segment) *segment = seg;
    if (d2) *d2 = d;
    return TRUE;
}

BOOL CFillEdge::NearestPoint(const CDPoint& p, CDPoint* out, double* d2) const {
    double best = kFarAway;
    BOOL any = FALSE;
    // Pairs neighbouring points only: 4 points give 3 segments. With fewer than 2 points the loop
    // does not run and the answer is FALSE with out and d2 untouched.
    for (int i = 0; i + 1 < m_nCount; ++i) {
        CDPoint q;
        PointSegmentDistance(m_pPoints[i], m_pPoints[i + 1], p, &q);
        const double d = PointDistance2(p, q);
        if (d < best) {
            best = d;
            if (out) *out = q;
            any = TRUE;
        }
    }
    if (any && d2) *d2 = best;
    return any;
}

BOOL CFillEdge::NearestEnd(const CDPoint& p, CDPoint* out, double* d2) const {
    if (m_nCount <= 0 || !m_pPoints) return FALSE;
    double d = 0.0;
    const int i = NearestVertexIndex(p, m_nCount, m_pPoints, &d);
    if (out) *out = m_pPoints[i];
    if (d2) *d2 = d;
    return TRUE;
}

BOOL CFillEdge::CrossesSegment(const CDPoint* a, const CDPoint* b) const {
    if (!a || !b || m_nCount <= 0) return FALSE;
    // A fence lying wholly inside the area crosses no boundary, so its ends are tested first.
    if (ContainsPoint(*a) || ContainsPoint(*b)) return TRUE;
    for (int i = 0; i < m_nCount; ++i) {
        CDPoint x;
        // The remainder closes the outline: with 4 points, i = 3 pairs point 3 with point 0.
        if (IntersectSegments(*a, *b, m_pPoints[i], m_pPoints[(i + 1) % m_nCount], &x)) return TRUE;
    }
    return FALSE;
}

// ---- CVecFill ----

BOOL CVecFill::CrossesSegment(const CDPoint* a, const CDPoint* b) const {
    for (int i = 0; i < m_nEdgeCount; ++i)
        if (m_ppEdges[i]->CrossesSegment(a, b)) return TRUE;
    return FALSE;
}

BOOL CVecFill::Distance(const CDPoint& p, int* segment, double* d2) const {
    double best = kFarAway;
    int piece = -1;
    for (int i = 0; i < m_nEdgeCount; ++i) {
        double d = 0.0;
        // The segment reported is the index of the piece, not the segment within it, hence the
        // nullptr. Where pieces overlap, both give 0 inside and the strict comparison keeps the
        // lower index.
        if (m_ppEdges[i]->Distance(p, nullptr, &d) && d < best) {
            best = d;
            piece = i;
        }
    }
    if (piece < 0) return FALSE;
    if (segment) *segment = piece;
    if (d2) *d2 = best;
    return TRUE;
}

// The nearest over the pieces, a later piece only when strictly nearer.
static BOOL NearestOverEdges(CVecFill* fill,
                             BOOL (CFillEdge::*op)(const CDPoint&, CDPoint*, double*) const,
                             const CDPoint& p, CVecElement** which, CDPoint* out, double* d2) {
    double best = kFarAway;
    BOOL any = FALSE;
    for (int i = 0; i < fill->m_nEdgeCount; ++i) {
        CDPoint q;
        double d = 0.0;
        // q and d are fresh for each piece, so a failed or farther piece leaves the answer so far
        // alone; out is overwritten at each improvement and ends as the nearest.
        if ((fill->m_ppEdges[i]->*op)(p, &q, &d) && d < best) {
            best = d;
            if (out) *out = q;
            any = TRUE;
        }
    }
    if (!any) return FALSE;
    // The answer names the fill, as the pieces' own operations have no element to report.
    if (which) *which = fill;
    if (d2) *d2 = best;
    return TRUE;
}

BOOL CVecFill::NearestEnd(const CDPoint& p, CVecElement** which, CDPoint* out, double* d2) {
    return NearestOverEdges(this, &CFillEdge::NearestEnd, p, which, out, d2);
}

BOOL CVecFill::NearestPoint(const CDPoint& p, CVecElement** which, CDPoint* out, double* d2) {
    return NearestOverEdges(this, &CFillEdge::NearestPoint, p, which, out, d2);
}
