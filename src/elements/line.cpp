/*
 * Carries out the geometry and attribute operations of the line, guideline and arrow by applying
 * shared point helpers to each of their defining points. Transformations overwrite the points in
 * place, and no bounds are cached, so a box is computed afresh from the current points at every
 * request. The line and arrow pass their attribute fields to one pair of functions, so the mode
 * rules exist once. The guideline also answers picking queries here, using its box as a quick
 * rejection before measuring. Most results go through optional pointers, and a null one is
 * skipped.
 */
#include "elements/line.h"

#include <new>

#include "elements/picktolerance.h"
#include "geometry/geometry.h"
#include "geometry/intersect.h"

BOOL GetLineAttrOf(int lineTypeField, int widthClassField, int* lineType, int* widthClass) {
    if (lineType) *lineType = lineTypeField;
    if (widthClass) *widthClass = widthClassField;
    return TRUE;
}

// Mode 0 sets both fields, 1 the line type only, 2 the width class only; any other mode changes
// nothing and still returns TRUE. With mode 2, line type 3 and width class 5, only the width class
// becomes 5. Values are stored without a range check.
BOOL SetLineAttrOf(int* lineTypeField, int* widthClassField, int lineType, int widthClass,
                   int mode) {
    if (mode == 0 || mode == 1) *lineTypeField = lineType;
    if (mode == 0 || mode == 2) *widthClassField = widthClass;
    return TRUE;
}

namespace {

// The box covers the bare points; stroke width plays no part in it.
BOOL BoundsOf(const CDPoint* pts, int n, CDRect* box) {
    if (!box) return FALSE;
    GetPointsBounds(n, pts, box);
    return TRUE;
}

}  // namespace

// ---- CVecLine ----

BOOL CVecLine::GetBounds(CDRect* box) const {
    const CDPoint pts[2] = {m_ptStart, m_ptEnd};
    return BoundsOf(pts, 2, box);
}

void CVecLine::Move(double dx, double dy) {
    m_ptStart += CDPoint(dx, dy);
    m_ptEnd += CDPoint(dx, dy);
}

void CVecLine::Scale(const CDPoint* centre, double k) {
    // The copy keeps the centre fixed even if the pointer refers to one of this element's own
    // points, which are overwritten below.
    const CDPoint o = *centre;
    ScalePoint(&o, k, &m_ptStart, &m_ptStart);
    ScalePoint(&o, k, &m_ptEnd, &m_ptEnd);
}

void CVecLine::Rotate(const CDPoint* centre, double c, double s) {
    const CDPoint o = *centre;
    RotatePointCS(&o, c, s, &m_ptStart, &m_ptStart);
    RotatePointCS(&o, c, s, &m_ptEnd, &m_ptEnd);
}

void CVecLine::Mirror(int mode, int w, int h, double x, double y) {
    MirrorPointMode(mode, w, h, x, y, &m_ptStart);
    MirrorPointMode(mode, w, h, x, y, &m_ptEnd);
}

void CVecLine::FlipY(double y) {
    // Reflection about the horizontal line at y: with y 10, a point at 4 goes to 16.
    m_ptStart.y = y + (y - m_ptStart.y);
    m_ptEnd.y = y + (y - m_ptEnd.y);
}

// The caller owns the copy and must expect null when memory runs out.
CVecElement* CVecLine::Clone() const { return new (std::nothrow) CVecLine(*this); }

BOOL CVecLine::GetLineAttr(int* lineType, int* widthClass) const {
    return GetLineAttrOf(m_nLineType, m_nWidthClass, lineType, widthClass);
}

BOOL CVecLine::SetLineAttr(int lineType, int widthClass, int mode) {
    return SetLineAttrOf(&m_nLineType, &m_nWidthClass, lineType, widthClass, mode);
}

// Null asks for the count only; otherwise out must have room for two points.
int CVecLine::GetSnapPoints(CDPoint* out) const {
    if (out) {
        out[0] = m_ptStart;
        out[1] = m_ptEnd;
    }
    return 2;
}

BOOL CVecLine::PerpendicularFoot(const CDPoint& p, CDPoint* out) const {
    CDPoint foot;
    // The leading :: is needed: inside the class the plain name finds this member and hides the
    // geometry function.
    if (!::PerpendicularFoot(p, m_ptStart, m_ptEnd, &foot)) return FALSE;
    if (out) *out = foot;
    return TRUE;
}

// ---- CVecCLine ----

BOOL CVecCLine::GetBounds(CDRect* box) const {
    const CDPoint pts[2] = {m_ptStart, m_ptEnd};
    return BoundsOf(pts, 2, box);
}

void CVecCLine::Move(double dx, double dy) {
    m_ptStart += CDPoint(dx, dy);
    m_ptEnd += CDPoint(dx, dy);
}

void CVecCLine::Scale(const CDPoint* centre, double k) {
    const CDPoint o = *centre;
    ScalePoint(&o, k, &m_ptStart, &m_ptStart);
    ScalePoint(&o, k, &m_ptEnd, &m_ptEnd);
}

void CVecCLine::Rotate(const CDPoint* centre, double c, double s) {
    const CDPoint o = *centre;
    RotatePointCS(&o, c, s, &m_ptStart, &m_ptStart);
    RotatePointCS(&o, c, s, &m_ptEnd, &m_ptEnd);
}

CVecElement* CVecCLine::Clone() const { return new (std::nothrow) CVecCLine(*this); }

BOOL CVecCLine::CrossesSegment(const CDPoint* a, const CDPoint* b) const {
    if (!a || !b) return FALSE;
    CDPoint x;
    // The crossing point is required by the call but not passed on; only whether there is one
    // counts.
    return IntersectSegments(m_ptStart, m_ptEnd, *a, *b, &x) != 0;
}

BOOL CVecCLine::Distance(const CDPoint& p, int*, double* d2) const {
    CDRect box;
    GetBounds(&box);
    // A cheap rejection only. For a guideline from (0, 0) to (10, 10), the point (9, 1) lies in
    // the box though its squared distance is 32, so TRUE does not mean within tolerance.
    if (!box.PtInRect(p, GetPickTolerance())) return FALSE;
    double d = 0.0;
    if (!PointSegmentDistance2(p, m_ptStart, m_ptEnd, &d)) return FALSE;
    // In that example 35.2 is reported. The factor applies to the squared distance, and only here:
    // NearestEnd and NearestPoint report theirs unweighted.
    if (d2) *d2 = d * 1.1;
    return TRUE;
}

BOOL CVecCLine::NearestEnd(const CDPoint& p, CVecElement** which, CDPoint* out, double* d2) {
    const double d1 = PointDistance2(p, m_ptStart);
    const double dEnd = PointDistance2(p, m_ptEnd);
    // On a tie the start point wins.
    const bool first = d1 <= dEnd;
    if (which) *which = this;
    if (out) *out = first ? m_ptStart : m_ptEnd;
    if (d2) *d2 = first ? d1 : dEnd;
    return TRUE;
}

BOOL CVecCLine::NearestPoint(const CDPoint& p, CVecElement** which, CDPoint* out, double* d2) {
    CDPoint nearest;
    PointSegmentDistance(m_ptStart, m_ptEnd, p, &nearest);
    if (which) *which = this;
    if (out) *out = nearest;
    // Squared again from the point found, so that it compares directly with the result of
    // NearestEnd.
    if (d2) *d2 = PointDistance2(p, nearest);
    return TRUE;
}

int CVecCLine::GetSnapPoints(CDPoint* out) const {
    if (out) {
        out[0] = m_ptStart;
        out[1] = m_ptEnd;
    }
    return 2;
}

BOOL CVecCLine::PerpendicularFoot(const CDPoint& p, CDPoint* out) const {
    CDPoint foot;
    if (!::PerpendicularFoot(p, m_ptStart, m_ptEnd, &foot)) return FALSE;
    if (out) *out = foot;
    return TRUE;
}

// ---- CVecArrow ----

BOOL CVecArrow::GetBounds(CDRect* box) const {
    // Both strokes run between these corners, so their box holds the whole arrow.
    const CDPoint pts[3] = {m_ptBarb1, m_ptTip, m_ptBarb2};
    return BoundsOf(pts, 3, box);
}

void CVecArrow::Move(double dx, double dy) {
    const CDPoint d(dx, dy);
    m_ptBarb1 += d;
    m_ptTip += d;
    m_ptBarb2 += d;
}

void CVecArrow::Scale(const CDPoint* centre, double k) {
    // Copied for the same reason as in the line: the corners are rewritten one after another.
    const CDPoint o = *centre;
    ScalePoint(&o, k, &m_ptBarb1, &m_ptBarb1);
    ScalePoint(&o, k, &m_ptTip, &m_ptTip);
    ScalePoint(&o, k, &m_ptBarb2, &m_ptBarb2);
}

void CVecArrow::Rotate(const CDPoint* centre, double c, double s) {
    const CDPoint o = *centre;
    RotatePointCS(&o, c, s, &m_ptBarb1, &m_ptBarb1);
    RotatePointCS(&o, c, s, &m_ptTip, &m_ptTip);
    RotatePointCS(&o, c, s, &m_ptBarb2, &m_ptBarb2);
}

void CVecArrow::Mirror(int mode, int w, int h, double x, double y) {
    MirrorPointMode(mode, w, h, x, y, &m_ptBarb1);
    MirrorPointMode(mode, w, h, x, y, &m_ptTip);
    MirrorPointMode(mode, w, h, x, y, &m_ptBarb2);
}

// The mirror mode for a horizontal axis uses y; the other arguments are passed as zero.
void CVecArrow::FlipY(double y) { Mirror(kMirrorAtY, 0, 0, 0.0, y); }

CVecElement* CVecArrow::Clone() const { return new (std::nothrow) CVecArrow(*this); }

BOOL CVecArrow::GetLineAttr(int* lineType, int* widthClass) const {
    return GetLineAttrOf(m_nLineType, m_nWidthClass, lineType, widthClass);
}

BOOL CVecArrow::SetLineAttr(int lineType, int widthClass, int mode) {
    return SetLineAttrOf(&m_nLineType, &m_nWidthClass, lineType, widthClass, mode);
}
