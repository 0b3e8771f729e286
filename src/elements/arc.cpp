/*
 * Implements circles, circular arcs, ellipses and elliptical arcs as drawing elements that can be
 * bounded, transformed, copied, hit-tested and snapped to. Arcs store their centre, both end
 * points and their radius or radii, so a transform has to update them together; sweeps are worked
 * out afresh from the points at each query. Circular arcs measure directions with y negated, so
 * they run counter-clockwise from start to end on a page with y downward, while elliptical arcs
 * use an ellipse parameter that grows the other way. The tilt of an ellipse is the one angle
 * stored, and small helpers shift angles by whole turns so that ranges can be compared.
 */
#include "elements/arc.h"

#include <cmath>
#include <new>
#include <utility>

#include "elements/line.h"
#include "geometry/geometry.h"

namespace {

constexpr double kTwoPi = 2.0 * kPi;

// Adds 2 pi while the angle is negative (a far-off angle is first reduced, so the
// loop stays short and never spins on an infinite value).
double AddTurnsWhileNegative(double a) {
    if (!std::isfinite(a)) return a;
    // fmod keeps the sign, so the value lands in (-2 pi, 0] and the loop then adds at most one
    // turn.
    if (a < -1e6) a = std::fmod(a, kTwoPi);
    while (a < 0.0) a += kTwoPi;
    return a;
}

// Brings an angle into [0, 2 pi) by whole turns.
double NormalizeTurns(double a) {
    if (!std::isfinite(a)) return a;
    if (a >= 1e6) a = std::fmod(a, kTwoPi);
    while (a >= kTwoPi) a -= kTwoPi;
    return AddTurnsWhileNegative(a);
}

// The smallest value t + k 2 pi that is >= base.
double TurnsAtLeast(double t, double base) {
    if (!std::isfinite(t) || !std::isfinite(base)) return t;
    // Reducing the distance from base, not t itself, puts t within one turn of base on either
    // side. The loops then settle it in [base, base + 2 pi): with base 270 and t 30 degrees the
    // first gives 390, with base 30 and t 400 the second gives 40.
    if (std::fabs(t - base) > 1e6) t = base + std::fmod(t - base, kTwoPi);
    while (t < base) t += kTwoPi;
    while (t - kTwoPi >= base) t -= kTwoPi;
    return t;
}

// An ellipse looks the same after half a turn, so 2 pi - a also serves for the left-right mirror,
// which strictly gives pi - a. The result is not reduced: a tilt of 0 becomes 2 pi or 4 pi.
void MirrorAngleOval(int mode, double* angle) {
    if (mode == kMirrorPageV || mode == kMirrorAtX)
        *angle = kTwoPi - *angle;
    else if (mode == kMirrorPageH || mode == kMirrorAtY)
        *angle = 2.0 * kTwoPi - *angle;
}

// atan2 recovers the rotation from its cosine and sine, and the tilt falls by that amount. With c
// = 0, s = 1 a tilt of 0 becomes -pi/2 and is lifted to 3 pi/2; values above 2 pi are not brought
// down.
void RotateAngle(double c, double s, double* angle) {
    *angle = AddTurnsWhileNegative(*angle - std::atan2(s, c));
}

// Relies on the mirror modes being consecutive numbers from kMirrorPageV to kMirrorAtY.
BOOL IsMirrorMode(int mode) { return mode >= kMirrorPageV && mode <= kMirrorAtY; }

// (u / (rx + tol))^2 + (v / (ry + tol))^2 <= 1; a flat enlarged ellipse encloses nothing.
BOOL InsideEnlargedEllipse(double u, double v, double rx, double ry, double tol) {
    // The tolerance lengthens both semi-axes. With rx 3, ry 1 and tol 0.5, the point (3.4, 0)
    // gives (3.4 / 3.5)^2 = 0.94 and counts as inside.
    const double ax = rx + tol;
    const double ay = ry + tol;
    if (ax == 0.0 || ay == 0.0) return FALSE;
    const double qx = u / ax;
    const double qy = v / ay;
    return qx * qx + qy * qy <= 1.0;
}

// Turns a point given along the ellipse's own axes into an offset from its centre, which the
// caller still has to add. At 90 degrees (3, 0) becomes (0, 3), which is downward on the page.
CDPoint EllipseAxisPoint(double angle, double x, double y) {
    const double c = std::cos(angle), s = std::sin(angle);
    return CDPoint(x * c - y * s, x * s + y * c);
}

}  // namespace

double ArcDirectionAngle(const CDPoint& c, const CDPoint& p) {
    double a = std::atan2(-(p.y - c.y), p.x - c.x);
    // Lifts atan2's lower half into one positive turn. A point due left yields atan2(-0.0,
    // negative) = -pi and so ends up at pi.
    if (a < 0.0) a += kTwoPi;
    return a;
}

// ---- CVecArc ----

BOOL CVecArc::GetBounds(CDRect* box) const {
    if (!box) return FALSE;
    double a1 = ArcDirectionAngle(m_ptCenter, m_ptStart);
    double a2 = ArcDirectionAngle(m_ptCenter, m_ptEnd);
    // A reversed arc sweeps from m_ptEnd to m_ptStart, so the angles trade places before the sweep
    // is unrolled.
    if (m_bReversed) std::swap(a1, a2);
    if (a2 < a1) a2 += kTwoPi;
    const CDPoint pts[2] = {m_ptStart, m_ptEnd};
    // The end points give the box its first extent; the axis points can only enlarge it
    // afterwards.
    GetPointsBounds(2, pts, box);
    const double cx = m_ptCenter.x, cy = m_ptCenter.y, r = m_dRadius;
    const struct {
        double alpha;
        double x, y;
    } axis[4] = {{kPi / 2.0, cx, cy - r},
                 {kPi, cx - r, cy},
                 {3.0 * kPi / 2.0, cx, cy + r},
                 {kTwoPi, cx + r, cy}};
    for (const auto& q : axis) {
        // The unrolled end can pass 2 pi, so each axis direction is also tried one turn later. For
        // a sweep from 300 to 60 degrees a2 becomes 420: 360 lies inside and adds the rightmost
        // point, while 90 + 360 = 450 does not. Strict comparisons suffice because the ends are
        // already in the box.
        const bool inside =
            (a1 < q.alpha && q.alpha < a2) || (a1 < q.alpha + kTwoPi && q.alpha + kTwoPi < a2);
        if (inside) RectIncludePoint(box, q.x, q.y);
    }
    return TRUE;
}

void CVecArc::Move(double dx, double dy) {
    const CDPoint d(dx, dy);
    m_ptCenter += d;
    m_ptStart += d;
    m_ptEnd += d;
}

void CVecArc::Scale(const CDPoint* centre, double k) {
    // A copy keeps the pivot fixed even if centre points at one of the points rewritten below.
    const CDPoint o = *centre;
    ScalePoint(&o, k, &m_ptCenter, &m_ptCenter);
    ScalePoint(&o, k, &m_ptStart, &m_ptStart);
    ScalePoint(&o, k, &m_ptEnd, &m_ptEnd);
    m_dRadius *= k;
}

void CVecArc::Rotate(const CDPoint* centre, double c, double s) {
    const CDPoint o = *centre;
    RotatePointCS(&o, c, s, &m_ptCenter, &m_ptCenter);
    RotatePointCS(&o, c, s, &m_ptStart, &m_ptStart);
    RotatePointCS(&o, c, s, &m_ptEnd, &m_ptEnd);
}

void CVecArc::Mirror(int mode, int w, int h, double x, double y) {
    // Must come before the swap: with an unknown mode, exchanging the ends would select the other
    // part of the circle.
    if (!IsMirrorMode(mode)) return;
    MirrorPointMode(mode, w, h, x, y, &m_ptCenter);
    MirrorPointMode(mode, w, h, x, y, &m_ptStart);
    MirrorPointMode(mode, w, h, x, y, &m_ptEnd);
    std::swap(m_ptStart, m_ptEnd);  // keeps the arc running counter-clockwise
}

void CVecArc::FlipY(double y) {
    m_ptCenter.y = 2.0 * y - m_ptCenter.y;
    m_ptStart.y = 2.0 * y - m_ptStart.y;
    m_ptEnd.y = 2.0 * y - m_ptEnd.y;
    // A flip reverses the sense of rotation, so the ends trade places to keep the same curve;
    // m_bReversed stays as it is.
    std::swap(m_ptStart, m_ptEnd);
}

// Returns null when memory runs out instead of throwing; otherwise the caller owns the copy.
CVecElement* CVecArc::Clone() const { return new (std::nothrow) CVecArc(*this); }

BOOL CVecArc::GetLineAttr(int* lineType, int* widthClass) const {
    return GetLineAttrOf(m_nLineType, m_nWidthClass, lineType, widthClass);
}

BOOL CVecArc::SetLineAttr(int lineType, int widthClass, int mode) {
    return SetLineAttrOf(&m_nLineType, &m_nWidthClass, lineType, widthClass, mode);
}

// Tests the whole pie slice between centre and arc, not just the curve. The tolerance extends the
// radius but not the sweep, whose two edges count as inside. The centre itself gets direction 0,
// so it is contained only if the sweep covers that direction.
BOOL CVecArc::ContainsPoint(const CDPoint& p, double tol) const {
    const double rr = m_dRadius + tol;
    if (rr * rr < PointDistance2(p, m_ptCenter)) return FALSE;
    const double ap = ArcDirectionAngle(m_ptCenter, p);
    double as = ArcDirectionAngle(m_ptCenter, m_ptStart);
    double ae = ArcDirectionAngle(m_ptCenter, m_ptEnd);
    if (m_bReversed) std::swap(as, ae);
    if (ae < as) ae += kTwoPi;
    return (as <= ap && ap <= ae) || (as <= ap + kTwoPi && ap + kTwoPi <= ae);
}

// With a null out only the count is returned, so a caller can size the buffer first; otherwise
// there must be room for three points.
int CVecArc::GetSnapPoints(CDPoint* out) const {
    if (out) {
        out[0] = m_ptCenter;
        out[1] = m_ptStart;
        out[2] = m_ptEnd;
    }
    return 3;
}

// Uses only the centre and radius, so the result does not depend on where the arc starts or ends.
// On failure *out keeps its old value, and a null out just asks whether a foot exists.
BOOL CVecArc::PerpendicularFoot(const CDPoint& p, CDPoint* out) const {
    CDPoint q;
    if (!PointAtDistance(p, m_ptCenter, m_dRadius, &q)) return FALSE;
    if (out) *out = q;
    return TRUE;
}

// ---- CVecCircle ----

BOOL CVecCircle::GetBounds(CDRect* box) const {
    if (!box) return FALSE;
    *box = CDRect(m_ptCenter.x - m_dRadius, m_ptCenter.y - m_dRadius, m_ptCenter.x + m_dRadius,
                  m_ptCenter.y + m_dRadius);
    return TRUE;
}

void CVecCircle::Move(double dx, double dy) { m_ptCenter += CDPoint(dx, dy); }

void CVecCircle::Scale(const CDPoint* centre, double k) {
    const CDPoint o = *centre;
    ScalePoint(&o, k, &m_ptCenter, &m_ptCenter);
    m_dRadius *= k;
}

void CVecCircle::Rotate(const CDPoint* centre, double c, double s) {
    const CDPoint o = *centre;
    RotatePointCS(&o, c, s, &m_ptCenter, &m_ptCenter);
}

void CVecCircle::Mirror(int mode, int w, int h, double x, double y) {
    MirrorPointMode(mode, w, h, x, y, &m_ptCenter);
}

void CVecCircle::FlipY(double y) { m_ptCenter.y = y + (y - m_ptCenter.y); }

CVecElement* CVecCircle::Clone() const { return new (std::nothrow) CVecCircle(*this); }

BOOL CVecCircle::GetLineAttr(int* lineType, int* widthClass) const {
    return GetLineAttrOf(m_nLineType, m_nWidthClass, lineType, widthClass);
}

BOOL CVecCircle::SetLineAttr(int lineType, int widthClass, int mode) {
    return SetLineAttrOf(&m_nLineType, &m_nWidthClass, lineType, widthClass, mode);
}

BOOL CVecCircle::ContainsPoint(const CDPoint& p, double tol) const {
    const double rr = m_dRadius + tol;
    return rr * rr >= PointDistance2(p, m_ptCenter);
}

int CVecCircle::GetSnapPoints(CDPoint* out) const {
    if (out) {
        const double cx = m_ptCenter.x, cy = m_ptCenter.y, r = m_dRadius;
        // The order is centre, left, bottom, right, top, with y growing downward.
        out[0] = m_ptCenter;
        out[1] = CDPoint(cx - r, cy);
        out[2] = CDPoint(cx, cy + r);
        out[3] = CDPoint(cx + r, cy);
        out[4] = CDPoint(cx, cy - r);
    }
    return 5;
}

BOOL CVecCircle::PerpendicularFoot(const CDPoint& p, CDPoint* out) const {
    CDPoint q;
    if (!PointAtDistance(p, m_ptCenter, m_dRadius, &q)) return FALSE;
    if (out) *out = q;
    return TRUE;
}

// ---- CVecOval ----

BOOL CVecOval::GetBounds(CDRect* box) const {
    if (!box) return FALSE;
    const double c = std::cos(m_dAngle), s = std::sin(m_dAngle);
    const double a2 = m_dRadiusX * m_dRadiusX, b2 = m_dRadiusY * m_dRadiusY;
    // Half the width and height of a tilted ellipse, found without searching for the extreme
    // points. Radii 3 and 1 at 45 degrees give sqrt(4.5 + 0.5), about 2.24, both ways; at 90
    // degrees they give 1 and 3.
    const double hx = std::sqrt(a2 * c * c + b2 * s * s);
    const double hy = std::sqrt(a2 * s * s + b2 * c * c);
    *box = CDRect(m_ptCenter.x - hx, m_ptCenter.y - hy, m_ptCenter.x + hx, m_ptCenter.y + hy);
    return TRUE;
}

void CVecOval::Move(double dx, double dy) { m_ptCenter += CDPoint(dx, dy); }

void CVecOval::Scale(const CDPoint* centre, double k) {
    const CDPoint o = *centre;
    ScalePoint(&o, k, &m_ptCenter, &m_ptCenter);
    m_dRadiusX *= k;
    m_dRadiusY *= k;
}

void CVecOval::Rotate(const CDPoint* centre, double c, double s) {
    const CDPoint o = *centre;
    RotatePointCS(&o, c, s, &m_ptCenter, &m_ptCenter);
    RotateAngle(c, s, &m_dAngle);
}

void CVecOval::Mirror(int mode, int w, int h, double x, double y) {
    // The tilt changes only if the centre was mirrored, so the two cannot get out of step.
    if (!MirrorPointMode(mode, w, h, x, y, &m_ptCenter)) return;
    MirrorAngleOval(mode, &m_dAngle);
}

void CVecOval::FlipY(double y) {
    m_ptCenter.y = 2.0 * y - m_ptCenter.y;
    m_dAngle = kTwoPi - m_dAngle;
}

CVecElement* CVecOval::Clone() const { return new (std::nothrow) CVecOval(*this); }

BOOL CVecOval::GetLineAttr(int* lineType, int* widthClass) const {
    return GetLineAttrOf(m_nLineType, m_nWidthClass, lineType, widthClass);
}

BOOL CVecOval::SetLineAttr(int lineType, int widthClass, int mode) {
    return SetLineAttrOf(&m_nLineType, &m_nWidthClass, lineType, widthClass, mode);
}

BOOL CVecOval::ContainsPoint(const CDPoint& p, double tol) const {
    CDPoint uv;
    ToEllipseFrame(p, &uv, m_ptCenter, std::sin(m_dAngle), std::cos(m_dAngle));
    return InsideEnlargedEllipse(uv.x, uv.y, m_dRadiusX, m_dRadiusY, tol);
}

int CVecOval::GetSnapPoints(CDPoint* out) const {
    if (out) {
        const CDPoint c = m_ptCenter;
        const double a = m_dRadiusX, b = m_dRadiusY;
        out[0] = c;
        // Without tilt the points follow the circle's order, left first, and need no trigonometry.
        // Otherwise they start at the positive end of the X radius and go round by quarter turns.
        // A tilt of exactly 2 pi takes the second branch.
        if (m_dAngle == 0.0) {
            out[1] = CDPoint(c.x - a, c.y);
            out[2] = CDPoint(c.x, c.y + b);
            out[3] = CDPoint(c.x + a, c.y);
            out[4] = CDPoint(c.x, c.y - b);
        } else {
            const CDPoint ax = EllipseAxisPoint(m_dAngle, a, 0.0);
            const CDPoint ay = EllipseAxisPoint(m_dAngle, 0.0, b);
            out[1] = c + ax;
            out[2] = c + ay;
            out[3] = c - ax;
            out[4] = c - ay;
        }
    }
    return 5;
}

BOOL CVecOval::PerpendicularFoot(const CDPoint& p, CDPoint* out) const {
    CDPoint q;
    if (!EllipseRadialPoint(p, m_ptCenter, m_dRadiusX, m_dRadiusY, m_dAngle, &q)) return FALSE;
    if (out) *out = q;
    return TRUE;
}

// ---- CVecEArc ----

double CVecEArc::ParamOf(const CDPoint& p) const {
    CDPoint uv;
    // ToEllipseFrame takes the sine before the cosine, unlike RotatePointCS.
    ToEllipseFrame(p, &uv, m_ptCenter, std::sin(m_dAngle), std::cos(m_dAngle));
    // Solves u = rx cos t, v = ry sin t for t; cross-multiplying by the radii avoids dividing by
    // them. With rx 4 and ry 2 the point (2.83, 1.41) gives 45 degrees, although its plain
    // direction is about 27.
    return std::atan2(uv.y * m_dRadiusX, uv.x * m_dRadiusY);
}

CDPoint CVecEArc::PointAt(double t) const {
    return m_ptCenter +
           EllipseAxisPoint(m_dAngle, m_dRadiusX * std::cos(t), m_dRadiusY * std::sin(t));
}

// The parameter grows clockwise on the page, so the arc covers tE up to tS, from its end back to
// its start. tS is at least tE and less than a turn above it: an end at -90 and a start at 30
// degrees give 270 to 390. Coinciding ends give an empty range, not a full ellipse.
void CVecEArc::ParamRange(double* tE, double* tS) const {
    const CDPoint& s = m_bReversed ? m_ptEnd : m_ptStart;
    const CDPoint& e = m_bReversed ? m_ptStart : m_ptEnd;
    *tE = AddTurnsWhileNegative(ParamOf(e));
    *tS = TurnsAtLeast(ParamOf(s), *tE);
}

BOOL CVecEArc::GetBounds(CDRect* box) const {
    if (!box) return FALSE;
    const CDPoint pts[2] = {m_ptStart, m_ptEnd};
    GetPointsBounds(2, pts, box);
    double tE = 0.0, tS = 0.0;
    ParamRange(&tE, &tS);
    const double sa = std::sin(m_dAngle), ca = std::cos(m_dAngle);
    // Where x or y of the rotated ellipse is extreme: (sin a, -cos a) and its quarter turns.
    double vx = sa, vy = -ca;
    for (int i = 0; i < 4; ++i) {
        // The four directions give the leftmost, lowest, rightmost and topmost points in turn.
        // Lifting t to tE or above leaves just the upper limit to test; t equal to tS is an end
        // point, already in the box.
        const double t = TurnsAtLeast(std::atan2(m_dRadiusY * vx, m_dRadiusX * vy), tE);
        if (t < tS) {
            const CDPoint q = PointAt(t);
            RectIncludePoint(box, q.x, q.y);
        }
        // Quarter turn: (vx, vy) becomes (-vy, vx), so the old vy must be saved before it is
        // overwritten.
        const double nx = -vy;
        vy = vx;
        vx = nx;
    }
    return TRUE;
}

void CVecEArc::Move(double dx, double dy) {
    const CDPoint d(dx, dy);
    m_ptCenter += d;
    m_ptStart += d;
    m_ptEnd += d;
}

void CVecEArc::Scale(const CDPoint* centre, double k) {
    const CDPoint o = *centre;
    ScalePoint(&o, k, &m_ptCenter, &m_ptCenter);
    ScalePoint(&o, k, &m_ptStart, &m_ptStart);
    ScalePoint(&o, k, &m_ptEnd, &m_ptEnd);
    m_dRadiusX *= k;
    m_dRadiusY *= k;
}

void CVecEArc::Rotate(const CDPoint* centre, double c, double s) {
    const CDPoint o = *centre;
    RotatePointCS(&o, c, s, &m_ptCenter, &m_ptCenter);
    RotatePointCS(&o, c, s, &m_ptStart, &m_ptStart);
    RotatePointCS(&o, c, s, &m_ptEnd, &m_ptEnd);
    RotateAngle(c, s, &m_dAngle);
}

void CVecEArc::Mirror(int mode, int w, int h, double x, double y) {
    if (!IsMirrorMode(mode)) return;
    MirrorPointMode(mode, w, h, x, y, &m_ptCenter);
    MirrorPointMode(mode, w, h, x, y, &m_ptStart);
    MirrorPointMode(mode, w, h, x, y, &m_ptEnd);
    std::swap(m_ptStart, m_ptEnd);
    if (mode == kMirrorPageV || mode == kMirrorAtX)
        m_dAngle = kPi - m_dAngle;
    else
        m_dAngle = kTwoPi - m_dAngle;
    // pi - a is negative for tilts above pi: 270 degrees gives -90, which is brought back to 270.
    m_dAngle = NormalizeTurns(m_dAngle);
}

void CVecEArc::FlipY(double y) {
    m_ptCenter.y = 2.0 * y - m_ptCenter.y;
    m_ptStart.y = 2.0 * y - m_ptStart.y;
    m_ptEnd.y = 2.0 * y - m_ptEnd.y;
    m_dAngle = kTwoPi - m_dAngle;
    std::swap(m_ptStart, m_ptEnd);
}

CVecElement* CVecEArc::Clone() const { return new (std::nothrow) CVecEArc(*this); }

BOOL CVecEArc::GetLineAttr(int* lineType, int* widthClass) const {
    return GetLineAttrOf(m_nLineType, m_nWidthClass, lineType, widthClass);
}

BOOL CVecEArc::SetLineAttr(int lineType, int widthClass, int mode) {
    return SetLineAttrOf(&m_nLineType, &m_nWidthClass, lineType, widthClass, mode);
}

BOOL CVecEArc::ContainsPoint(const CDPoint& p, double tol) const {
    CDPoint uv;
    ToEllipseFrame(p, &uv, m_ptCenter, std::sin(m_dAngle), std::cos(m_dAngle));
    if (!InsideEnlargedEllipse(uv.x, uv.y, m_dRadiusX, m_dRadiusY, tol)) return FALSE;
    // A flat arc has no sweep area to lie in.
    if (m_dRadiusX == 0.0 || m_dRadiusY == 0.0) return FALSE;
    const double h = std::hypot(uv.x / m_dRadiusX, uv.y / m_dRadiusY);
    // At the centre there is no direction to compare with the sweep, and dividing by h would fail.
    if (h < 1e-200) return FALSE;
    double tE = 0.0, tS = 0.0;
    ParamRange(&tE, &tS);
    // Same formula as ParamOf, with the coordinates first scaled by h, which leaves the angle
    // unchanged but keeps the products moderate. Both ends of the sweep count as inside.
    const double t = TurnsAtLeast(std::atan2((uv.y / h) * m_dRadiusX, (uv.x / h) * m_dRadiusY), tE);
    return t <= tS;
}

int CVecEArc::GetSnapPoints(CDPoint* out) const {
    if (out) {
        out[0] = m_ptCenter;
        out[1] = m_ptStart;
        out[2] = m_ptEnd;
    }
    return 3;
}

// Works on the full ellipse without consulting the sweep, as the circular arc does with its
// circle.
BOOL CVecEArc::PerpendicularFoot(const CDPoint& p, CDPoint* out) const {
    CDPoint q;
    if (!EllipseRadialPoint(p, m_ptCenter, m_dRadiusX, m_dRadiusY, m_dAngle, &q)) return FALSE;
    if (out) *out = q;
    return TRUE;
}
