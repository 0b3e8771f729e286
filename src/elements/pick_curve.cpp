// Hit tests, nearest points and fence crossings of the curved elements: arc, circle,
// ellipse and elliptic arc.
#include <algorithm>
#include <cmath>

#include "elements/arc.h"
#include "elements/pickanswer.h"
#include "elements/picktolerance.h"
#include "geometry/ellipse.h"
#include "geometry/geometry.h"
#include "geometry/intersect.h"

namespace {

// How far a computed crossing may lie from its curve and still count as on it.
constexpr double kOnCurve = 1e-6;

// The squared distance of a point of a circle's pick zone from the circle.
double RingDistance2(const CDPoint& p, const CDPoint& centre, double r) {
    const double d = PointDistance(p, centre) - r;
    return d * d;
}

// The squared distance from (u, v) to the point of the ellipse on its ray, with the
// scale s = hypot(u / a, v / b) of that ray.
double RadialDistance2(const CDPoint& uv, double s) {
    const double dx = uv.x - uv.x / s, dy = uv.y - uv.y / s;
    return dx * dx + dy * dy;
}

double RayScale(const CDPoint& uv, double a, double b) {
    if (a == 0.0 || b == 0.0) return 0.0;
    return std::hypot(uv.x / a, uv.y / b);
}

BOOL FenceBoxHolds(const CDPoint* a, const CDPoint* b, const CDPoint& q) {
    const CDPoint ends[2] = {*a, *b};
    CDRect box;
    GetPointsBounds(2, ends, &box);
    return box.PtInRect(q, 0.0);
}

}  // namespace

// ---- CVecArc ----

// A crossing counts only where the arc is: one in the missing part of the circle does
// not touch the arc.
BOOL CVecArc::CrossesSegment(const CDPoint* a, const CDPoint* b) const {
    if (!a || !b) return FALSE;
    const CDPoint line[2] = {*a, *b};
    CDPoint pts[2];
    const int n = IntersectLineCircle(line, m_ptCenter, m_dRadius, pts);
    for (int i = 0; i < n; ++i)
        if (FenceBoxHolds(a, b, pts[i]) && ContainsPoint(pts[i], kOnCurve)) return TRUE;
    return FALSE;
}

BOOL CVecArc::Distance(const CDPoint& p, int*, double* d2) const {
    if (!ContainsPoint(p, GetPickTolerance())) return FALSE;
    if (d2) *d2 = RingDistance2(p, m_ptCenter, m_dRadius);
    return TRUE;
}

BOOL CVecArc::NearestEnd(const CDPoint& p, CVecElement** which, CDPoint* out, double* d2) {
    const CDPoint pts[3] = {m_ptCenter, m_ptStart, m_ptEnd};
    AnswerNearestOf(this, p, pts, 3, which, out, d2);
    return TRUE;
}

BOOL CVecArc::NearestPoint(const CDPoint& p, CVecElement** which, CDPoint* out, double* d2) {
    CDPoint q;
    PointToward(m_ptCenter, p, m_dRadius, &q);
    if (!ContainsPoint(q, 2.0)) return FALSE;  // outside the sweep
    AnswerNearest(this, p, q, which, out, d2);
    return TRUE;
}

// ---- CVecCircle ----

BOOL CVecCircle::CrossesSegment(const CDPoint* a, const CDPoint* b) const {
    if (!a || !b) return FALSE;
    const CDPoint line[2] = {*a, *b};
    CDPoint pts[2];
    const int n = IntersectLineCircle(line, m_ptCenter, m_dRadius, pts);
    for (int i = 0; i < n; ++i)
        if (FenceBoxHolds(a, b, pts[i])) return TRUE;
    return FALSE;
}

BOOL CVecCircle::Distance(const CDPoint& p, int*, double* d2) const {
    if (!ContainsPoint(p, GetPickTolerance())) return FALSE;
    if (d2) *d2 = RingDistance2(p, m_ptCenter, m_dRadius);
    return TRUE;
}

BOOL CVecCircle::NearestEnd(const CDPoint& p, CVecElement** which, CDPoint* out, double* d2) {
    AnswerNearest(this, p, m_ptCenter, which, out, d2);
    return TRUE;
}

BOOL CVecCircle::NearestPoint(const CDPoint& p, CVecElement** which, CDPoint* out, double* d2) {
    CDPoint q;
    PointToward(m_ptCenter, p, m_dRadius, &q);
    AnswerNearest(this, p, q, which, out, d2);
    return TRUE;
}

// ---- CVecOval ----

BOOL CVecOval::CrossesSegment(const CDPoint* a, const CDPoint* b) const {
    if (!a || !b) return FALSE;
    const CDPoint fence[2] = {*a, *b};
    CDPoint pts[2];
    return IntersectSegmentEllipse(pts, fence, m_ptCenter, m_dRadiusX, m_dRadiusY, m_dAngle, TRUE) >
           0;
}

BOOL CVecOval::Distance(const CDPoint& p, int*, double* d2) const {
    if (!ContainsPoint(p, GetPickTolerance())) return FALSE;  // the grown ellipse
    CDPoint uv;
    ToEllipseFrame(p, &uv, m_ptCenter, std::sin(m_dAngle), std::cos(m_dAngle));
    const double s = RayScale(uv, m_dRadiusX, m_dRadiusY);
    if (d2) {
        if (s > 1e-200) {
            *d2 = RadialDistance2(uv, s);
        } else {
            const double m = std::min(m_dRadiusX, m_dRadiusY);
            *d2 = m * m;
        }
    }
    return TRUE;
}

BOOL CVecOval::NearestEnd(const CDPoint& p, CVecElement** which, CDPoint* out, double* d2) {
    AnswerNearest(this, p, m_ptCenter, which, out, d2);
    return TRUE;
}

BOOL CVecOval::NearestPoint(const CDPoint& p, CVecElement** which, CDPoint* out, double* d2) {
    // The fallback for a circle's centre: the ellipse's point on the ray along +x.
    const CDPoint ray[2] = {m_ptCenter, m_ptCenter + CDPoint(m_dRadiusX, 0.0)};
    CDPoint cross[2];
    CDPoint fallback = ray[1];
    if (IntersectSegmentEllipse(cross, ray, m_ptCenter, m_dRadiusX, m_dRadiusY, m_dAngle, TRUE) > 0)
        fallback = cross[0];
    CDPoint q;
    EllipseNearestPoint(m_ptCenter, fallback, m_dRadiusX, m_dRadiusY, m_dAngle, p, p, &q);
    AnswerNearest(this, p, q, which, out, d2);
    return TRUE;
}

// ---- CVecEArc ----

// A crossing counts only where the arc is, as for the circular arc.
BOOL CVecEArc::CrossesSegment(const CDPoint* a, const CDPoint* b) const {
    if (!a || !b) return FALSE;
    const CDPoint fence[2] = {*a, *b};
    CDPoint pts[2];
    const int n =
        IntersectSegmentEllipse(pts, fence, m_ptCenter, m_dRadiusX, m_dRadiusY, m_dAngle, TRUE);
    for (int i = 0; i < n; ++i)
        if (ContainsPoint(pts[i], kOnCurve)) return TRUE;
    return FALSE;
}

BOOL CVecEArc::Distance(const CDPoint& p, int*, double* d2) const {
    // The zone (the grown ellipse) and the sweep.
    if (!ContainsPoint(p, GetPickTolerance())) return FALSE;
    CDPoint uv;
    ToEllipseFrame(p, &uv, m_ptCenter, std::sin(m_dAngle), std::cos(m_dAngle));
    const double s = RayScale(uv, m_dRadiusX, m_dRadiusY);
    if (s < 1e-200) return FALSE;
    if (d2) *d2 = RadialDistance2(uv, s);
    return TRUE;
}

BOOL CVecEArc::NearestEnd(const CDPoint& p, CVecElement** which, CDPoint* out, double* d2) {
    const CDPoint pts[3] = {m_ptCenter, m_ptStart, m_ptEnd};
    AnswerNearestOf(this, p, pts, 3, which, out, d2);
    return TRUE;
}

BOOL CVecEArc::NearestPoint(const CDPoint& p, CVecElement** which, CDPoint* out, double* d2) {
    CDPoint q;
    EllipseNearestPoint(m_ptCenter, m_ptStart, m_dRadiusX, m_dRadiusY, m_dAngle, p, p, &q);
    AnswerNearest(this, p, q, which, out, d2);
    return TRUE;
}
