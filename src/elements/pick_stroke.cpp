// Hit tests, nearest points and fence crossings of the straight-stroke elements: the
// line, the arrowhead, the polyline and the text box.
#include <cmath>

#include "elements/line.h"
#include "elements/pickanswer.h"
#include "elements/picktolerance.h"
#include "elements/polyline.h"
#include "elements/text.h"
#include "geometry/geometry.h"
#include "geometry/intersect.h"

namespace {

BOOL SegmentsCross(const CDPoint& a1, const CDPoint& a2, const CDPoint& b1, const CDPoint& b2) {
    CDPoint x;
    return IntersectSegments(a1, a2, b1, b2, &x) != 0;
}

}  // namespace

// ---- CVecLine ----

BOOL CVecLine::CrossesSegment(const CDPoint* a, const CDPoint* b) const {
    if (!a || !b) return FALSE;
    return SegmentsCross(*a, *b, m_ptStart, m_ptEnd);
}

BOOL CVecLine::Distance(const CDPoint& p, int*, double* d2) const {
    CDRect box;
    GetBounds(&box);
    // The box grown by the tolerance only rules out far points cheaply. A point in the box of a
    // slanting line can pass and report a squared distance beyond the tolerance's square, so a
    // caller that needs the limit compares d2 itself.
    if (!box.PtInRect(p, GetPickTolerance())) return FALSE;
    double d = 0.0;
    if (!PointSegmentDistance2(p, m_ptStart, m_ptEnd, &d)) return FALSE;  // no length
    if (d2) *d2 = d;
    return TRUE;
}

BOOL CVecLine::NearestEnd(const CDPoint& p, CVecElement** which, CDPoint* out, double* d2) {
    const CDPoint ends[2] = {m_ptStart, m_ptEnd};
    // Answers at any distance, as no tolerance is asked; halfway between the ends the start wins.
    AnswerNearestOf(this, p, ends, 2, which, out, d2);
    return TRUE;
}

BOOL CVecLine::NearestPoint(const CDPoint& p, CVecElement** which, CDPoint* out, double* d2) {
    CDPoint q;
    PointSegmentDistance(m_ptStart, m_ptEnd, p, &q);
    AnswerNearest(this, p, q, which, out, d2);
    return TRUE;
}

// ---- CVecArrow ----

BOOL CVecArrow::Distance(const CDPoint& p, int* segment, double* d2) const {
    CDRect box;
    GetBounds(&box);
    if (!box.PtInRect(p, GetPickTolerance())) return FALSE;
    // The barbs meet at the tip, so the order barb, tip, barb gives two strokes; the FALSE below
    // leaves out the side between the barbs.
    const CDPoint pts[3] = {m_ptBarb1, m_ptTip, m_ptBarb2};
    int seg = 0;
    double d = 0.0;
    if (!NearestPolylineSegment(3, pts, sizeof(CDPoint), p, &seg, &d, FALSE)) return FALSE;
    if (segment) *segment = seg;
    if (d2) *d2 = d;
    return TRUE;
}

// ---- CVecPolyline ----

BOOL CVecPolyline::CrossesSegment(const CDPoint* a, const CDPoint* b) const {
    if (!a || !b || m_nCount < 2) return FALSE;
    for (int i = 0; i + 1 < m_nCount; ++i)
        if (SegmentsCross(*a, *b, m_pVertices[i], m_pVertices[i + 1])) return TRUE;
    return !m_bOpen && SegmentsCross(*a, *b, m_pVertices[m_nCount - 1], m_pVertices[0]);
}

BOOL CVecPolyline::Distance(const CDPoint& p, int* segment, double* d2) const {
    CDRect box;
    if (!GetBounds(&box) || !box.PtInRect(p, GetPickTolerance())) return FALSE;
    int seg = 0;
    double d = 0.0;
    if (!NearestPolylineSegment(m_nCount, m_pVertices, sizeof(CDPoint), p, &seg, &d, !m_bOpen))
        return FALSE;
    // This number fits GetSegment: for a closed polyline the last one stands for the closing
    // stretch.
    if (segment) *segment = seg;
    if (d2) *d2 = d;
    return TRUE;
}

BOOL CVecPolyline::NearestEnd(const CDPoint& p, CVecElement** which, CDPoint* out, double* d2) {
    if (m_nCount <= 0 || !m_pVertices) return FALSE;
    const int i = NearestVertexIndex(p, m_nCount, m_pVertices, nullptr);
    AnswerNearest(this, p, m_pVertices[i], which, out, d2);
    return TRUE;
}

BOOL CVecPolyline::NearestPoint(const CDPoint& p, CVecElement** which, CDPoint* out, double* d2) {
    const int segments = m_bOpen ? m_nCount - 1 : m_nCount;
    // An open chain of 4 vertices has 3 segments, a closed one 4, the last wrapping round in
    // GetSegment. The vertex count is tested as well because a closed polyline of one vertex would
    // otherwise pass with one segment.
    if (m_nCount < 2 || segments <= 0) return FALSE;
    double best = kFarAway;
    CDPoint bestPoint;
    for (int i = 0; i < segments; ++i) {
        CDPoint a, b, q;
        GetSegment(i, &a, &b);
        PointSegmentDistance(a, b, p, &q);
        const double d = PointDistance2(p, q);
        if (d < best) {
            best = d;
            bestPoint = q;
        }
    }
    AnswerNearest(this, p, bestPoint, which, out, d2);
    return TRUE;
}

// ---- CVecText ----

BOOL CVecText::CrossesSegment(const CDPoint* a, const CDPoint* b) const {
    if (!a || !b) return FALSE;
    CDRect box;
    GetBounds(&box);
    // The fence is tested against the bounding box, not against the corners Distance uses. A fence
    // wholly inside crosses no side, so its ends are looked at first.
    if (box.PtInRect(*a, 0.0) || box.PtInRect(*b, 0.0)) return TRUE;
    CDPoint c[4];
    box.GetCorners(c);
    for (int i = 0; i < 4; ++i)
        if (SegmentsCross(*a, *b, c[i], c[(i + 1) % 4])) return TRUE;
    return FALSE;
}

BOOL CVecText::Distance(const CDPoint& p, int*, double* d2) const {
    CDPoint c[4];
    GetCorners(c);
    // A box without area (no text, no width) would pass the triangle test everywhere.
    if (CrossProduct(c[1].x - c[0].x, c[1].y - c[0].y, c[3].x - c[0].x, c[3].y - c[0].y) == 0.0)
        return FALSE;
    // The triangles 0-1-2 and 2-3-0 together cover the box, split along the diagonal from corner 0
    // to corner 2. The pick tolerance plays no part here.
    if (!PointInTriangle(c[0], c[1], c[2], p) && !PointInTriangle(c[2], c[3], c[0], p)) return FALSE;
    // A hit counts as distance 0, so a text wins over a stroke that merely passes close by.
    if (d2) *d2 = 0.0;
    return TRUE;
}
