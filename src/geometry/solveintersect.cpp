/*
 * Finds the points where two curves meet, be they lines, circular arcs, circles, ellipses or
 * elliptic arcs. IntersectCurves zeroes the count, brings both curves to one of three classes and
 * passes them to the routine for that pair. With bounded set, points outside either curve are
 * dropped; without it the full carriers count. Two ellipses go a longer way: chains of circular
 * arcs yield candidates, which are then refined on the true curves, with an algebraic solution as
 * the fallback. Output arrays need room for four points, as the solvers write up to four.
 */
#include "geometry/solveintersect.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "geometry/ellipse.h"
#include "geometry/geometry.h"
#include "geometry/intersect.h"
#include "geometry/solverconstruct.h"

namespace {
constexpr double kEps = 1e-6;
constexpr double kBand = 1e-5;
constexpr double kTwoPi = 2.0 * kPi;
constexpr int kMaxPoints = 4;

double Dot(const CDPoint& a, const CDPoint& b) { return a.x * b.x + a.y * b.y; }

void Push(SolverCount* count, CDPoint* out, const CDPoint& p) {
    if (*count < kMaxPoints) out[(*count)++] = p;
}

// Keeps the points whose bit is set, in order, packed to the front; returns their number.
int Pack(int mask, int n, CDPoint* pts) {
    int kept = 0;
    for (int k = 0; k < n; ++k)
        if (mask & (1 << k)) pts[kept++] = pts[k];
    return kept;
}

// Points next to either end pass before the angular test, because rounding can put an end point
// just outside the arc's range. With bounded at 0 the remaining points pass as well, as the whole
// circle is meant.
bool ArcPointPasses(const CDPoint& x, const SolverCurve& arc, const CDPoint& from,
                    const CDPoint& to, int bounded) {
    if (PointsNearlyEqual(x, from) || PointsNearlyEqual(x, to)) return true;
    return !bounded || IsOnArc(x, arc.centre, from, to);
}

// The negated comparisons also catch NaN axes, which a plain test for small values would let
// through to the divisions.
bool Degenerate(const SolverCurve& c) { return !(c.a > 1e-12) || !(c.b > 1e-12); }
}  // namespace

// ---- lines, arcs and circles ----

int SolveLineLine(const CDPoint l1[2], const CDPoint l2[2], CDPoint* out) {
    return IntersectLines(l1, l2, out);
}

int IntersectLineLine(const SolverCurve& l1, const SolverCurve& l2, CDPoint* out, int bounded) {
    const CDPoint a[2] = {l1.start, l1.end}, b[2] = {l2.start, l2.end};
    if (!SolveLineLine(a, b, out)) return 0;
    if (!bounded) return 1;
    const CDPoint x = out[0];
    // The vectors from x to the two ends point in opposite directions when x lies between them,
    // which makes their dot product negative. For ends at 0 and 10, x = 4 gives -24 and passes, x
    // = 12 gives 24 and fails. The tolerance applies to this product, not to a distance.
    if (Dot(l1.start - x, l1.end - x) > kEps) return 0;
    if (Dot(l2.start - x, l2.end - x) > kEps) return 0;
    return 1;
}

int SolveLineCircle(const CDPoint& centre, double r, const CDPoint line[2], CDPoint out[2]) {
    return IntersectLineCircle(line, centre, r, out);
}

int IntersectLineArc(const SolverCurve& line, const SolverCurve& arc, SolverCount* count,
                     CDPoint* out, int bounded) {
    const CDPoint s = line.start, t = line.end;
    CDPoint from, to;
    ArcFromTo(arc, &from, &to);
    const CDPoint seg[2] = {s, t};
    // SolveLineCircle reports 0 or 2 points, so the loops below test both slots, and a touching
    // line can return the same point twice with a count of 2. Both slots of out may be written
    // even when the result is 0.
    const int n = SolveLineCircle(arc.centre, arc.a, seg, out);
    // An axis-parallel line keeps its constant coordinate exactly in its crossings.
    if (std::fabs(t.y - s.y) < kEps) out[0].y = out[1].y = s.y;
    if (std::fabs(t.x - s.x) < kEps) out[0].x = out[1].x = s.x;
    *count = 0;
    if (n == 0) return 0;
    int mask = 0;
    for (int k = 0; k < 2; ++k) {
        const CDPoint& x = out[k];
        if (PointsNearlyEqual(x, s) || PointsNearlyEqual(x, t) || !bounded ||
            Dot(s - x, t - x) <= kEps)
            mask |= 1 << k;
    }
    for (int k = 0; k < 2; ++k)
        if ((mask & (1 << k)) && !ArcPointPasses(out[k], arc, from, to, bounded)) mask &= ~(1 << k);
    if (mask == 0) return 0;
    *count = static_cast<SolverCount>(Pack(mask, 2, out));
    return 1;
}

int IntersectArcArc(const SolverCurve& a1, const SolverCurve& a2, SolverCount* count, CDPoint* out,
                    int bounded) {
    CDPoint f1, t1, f2, t2;
    ArcFromTo(a1, &f1, &t1);
    ArcFromTo(a2, &f2, &t2);
    const int n = IntersectCircles(a1.centre, a1.a, a2.centre, a2.a, out);
    *count = 0;
    if (n > 0) {
        int mask = n == 1 ? 1 : 3;
        if (bounded) {
            for (int k = 0; k < n; ++k)
                if (!IsOnArc(out[k], a1.centre, f1, t1)) mask &= ~(1 << k);
            for (int k = 0; k < n; ++k)
                if ((mask & (1 << k)) && !IsOnArc(out[k], a2.centre, f2, t2)) mask &= ~(1 << k);
        }
        if (mask == 0) return 0;
        *count = static_cast<SolverCount>(Pack(mask, n, out));
        return 1;
    }
    // No crossing: two arcs of one circle meet only where they join end to end. A whole
    // circle overlaps every arc of its own circle and meets none at a single point.
    if (PointDistance(a1.centre, a2.centre) >= kEps || std::fabs(a1.a - a2.a) >= kEps) return 0;
    if (PointDistance(f1, t1) < kEps || PointDistance(f2, t2) < kEps) return 0;
    // The end of one arc must meet the start of the other. Two halves of one circle join at both
    // places and give two points; this holds with or without bounded.
    const bool j1 = PointDistance(f1, t2) < kEps, j2 = PointDistance(t1, f2) < kEps;
    if (j1) out[(*count)++] = f1;
    if (j2) out[(*count)++] = t1;
    return *count > 0 ? 1 : 0;
}

// ---- line and circle against ellipse ----

int SolveLineEllipse(const CDPoint line[2], const CDPoint& centre, double a, double b, double angle,
                     CDPoint out[2]) {
    if (PointsNearlyEqual(line[0], line[1])) return 0;
    if (!(a > 1e-12) || !(b > 1e-12)) return 0;
    const double d = LineFootPoint(line[0], line[1], centre, nullptr);
    const double sn = std::sin(angle), cs = std::cos(angle);
    const CDPoint p1 = ToLocalFrame(line[0], centre, sn, cs);
    const CDPoint p2 = ToLocalFrame(line[1], centre, sn, cs);
    const double dx = p2.x - p1.x, dy = p2.y - p1.y;
    // In the local frame the line is dx y - dy x = c. Put into the ellipse equation this gives the
    // discriminant D = S - c^2: negative means a miss, near zero one touching point, positive two
    // crossings.
    const double c = p2.x * p1.y - p2.y * p1.x;
    CDPoint pts[2];
    int n = 0;
    if (std::fabs(dy) <= kEps && std::fabs(d - b) < kEps) {
        pts[n++].Set(0.0, p1.y > 0.0 ? b : -b);
    } else if (std::fabs(dx) <= kEps && std::fabs(d - a) < kEps) {
        pts[n++].Set(p1.x > 0.0 ? a : -a, 0.0);
    } else {
        const double S = a * a * dy * dy + b * b * dx * dx;
        const double D = S - c * c;
        if (std::fabs(D) <= kBand) {
            pts[n++].Set(-a * a * dy * c / S, b * b * dx * c / S);
        } else if (D < -kBand) {
            return 0;
        } else if (std::fabs(dy) < kEps) {
            const double y0 = p2.y;
            if (std::fabs(b - y0) >= kEps) {
                // Example with a = 5, b = 3 and the line y = 2.4: the product is 5.4 * 0.6 = 3.24,
                // its root 1.8, and x = 5 / 3 * 1.8 = 3, so the points are (3, 2.4) and (-3, 2.4).
                // The maximum with 0 keeps rounding from producing a negative radicand.
                const double x = a / b * std::sqrt(std::max(0.0, (b + y0) * (b - y0)));
                pts[n++].Set(x, y0);
                pts[n++].Set(-x, y0);
            } else {
                pts[n++].Set(0.0, y0);
            }
        } else if (std::fabs(dx) >= kEps) {
            const double r = a * b * dx * std::sqrt(D);
            const double x1 = (-a * a * dy * c + r) / S, x2 = (-a * a * dy * c - r) / S;
            pts[n++].Set(x1, (dy * x1 + c) / dx);
            pts[n++].Set(x2, (dy * x2 + c) / dx);
        } else {
            const double x0 = p2.x;
            if (std::fabs(a - x0) >= kEps) {
                const double y = b / a * std::sqrt(std::max(0.0, (a + x0) * (a - x0)));
                pts[n++].Set(x0, y);
                pts[n++].Set(x0, -y);
            } else {
                pts[n++].Set(x0, 0.0);
            }
        }
    }
    for (int i = 0; i < n; ++i) out[i] = FromLocalFrame(pts[i], centre, sn, cs);
    return n;
}

int IntersectLineEllipticArc(const SolverCurve& line, const SolverCurve& earc, SolverCount* count,
                             CDPoint* out, int bounded) {
    const CDPoint seg[2] = {line.start, line.end};
    CDPoint pts[2];
    int n = SolveLineEllipse(seg, earc.centre, earc.a, earc.b, earc.angle, pts);
    *count = 0;
    if (n == 0) return 0;
    if (bounded) {
        const SolverCurve asLine = LineCurve(line.start, line.end);
        int mask = PointsWithinElement(asLine, pts, n);
        if (mask == 0) return 0;
        // Packing moves the surviving points, so the second mask must be built from the packed
        // array for its bits to match.
        n = Pack(mask, n, pts);
        SolverCurve asArc = earc;
        asArc.kind = kCurveEllipticArc;
        mask = PointsWithinElement(asArc, pts, n);
        if (mask == 0) return 0;
        n = Pack(mask, n, pts);
    }
    for (int i = 0; i < n; ++i) out[i] = pts[i];
    *count = static_cast<SolverCount>(n);
    return 1;
}

// An ellipse looks the same after half a turn, so its angle can be brought into -pi/2 to pi/2
// without changing the curve. An angle of 2.0 becomes 2.0 - pi = -1.14, and 5.0 loses a full turn
// to become -1.28.
double NormaliseHalfTurn(double t) {
    while (t < -kPi / 2.0 || t > kPi / 2.0) {
        if (t > kPi / 2.0 && t <= 3.0 * kPi / 2.0)
            t -= kPi;
        else if (t > 3.0 * kPi / 2.0)
            t -= kTwoPi;
        else if (t >= -3.0 * kPi / 2.0)
            t += kPi;
        else
            t += kTwoPi;
    }
    return t;
}

void KeepPointsOnArc(const SolverCurve& curve, SolverCount* count, CDPoint* pts) {
    CDPoint from, to;
    ArcFromTo(curve, &from, &to);
    const double s = SweepAngle(curve.centre, from, to);
    int kept = 0;
    for (int i = 0; i < *count; ++i) {
        double t = SweepAngle(curve.centre, from, pts[i]);
        // A sweep of a full turn means the point sits at the arc's start. Counted as 0 it is kept;
        // left as it is, it would exceed s on an open arc and be lost.
        if (t == kTwoPi) t = 0.0;
        if (t <= s) pts[kept++] = pts[i];
    }
    *count = static_cast<SolverCount>(kept);
}

namespace {
// The radicand of an axis end that close to zero places the point on the axis.
double EllipseOtherCoordinate(double v, double a, double b) {
    double r = 1.0 - v * v / (b * b);
    if (r < 1e-4) r = 0.0;
    return a * std::sqrt(r);
}

void AxisPointPair(int axis, double v, double a, double b, SolverCount* count, CDPoint* out) {
    if (std::fabs(v) - b >= kEps) return;
    const double w = EllipseOtherCoordinate(v, a, b);
    if (axis == 1) {
        Push(count, out, CDPoint(w, v));
        Push(count, out, CDPoint(-w, v));
    } else {
        Push(count, out, CDPoint(v, w));
        Push(count, out, CDPoint(v, -w));
    }
}

// The circle's centre lies on a local axis at offset k (axis 1: the y axis, solving
// for y; axis 2: the x axis, called with the semi-axes exchanged).
void CircleEllipseOnAxis(double a, double b, double k, int axis, double R, SolverCount* count,
                         CDPoint* out) {
    *count = 0;
    // Inserting the ellipse's x^2 into the circle leaves g y^2 - 2 k y + e = 0, which turns linear
    // when a equals b. Example a = 2, b = 1, k = 1, R = 2: g = -3, e = 1, q = -1/3 and D = 4/9, so
    // y is 1/3 or -1, giving x = +-1.886 and x = 0. k is not near zero here, as SolveCircleEllipse
    // handles a shared centre before.
    const double g = 1.0 - a * a / (b * b);
    const double e = a * a + k * k - R * R;
    if (std::fabs(g) < 1e-10) {
        AxisPointPair(axis, e / (2.0 * k), a, b, count, out);
        return;
    }
    const double q = k / g, m = e / g, D = q * q - m;
    if (D > kEps) {
        AxisPointPair(axis, q + std::sqrt(D), a, b, count, out);
        AxisPointPair(axis, q - std::sqrt(D), a, b, count, out);
    } else if (std::fabs(D) <= kEps) {
        AxisPointPair(axis, q, a, b, count, out);
    }
}

// Real roots of the factor x^2 + r x + s, a double root once; r and s below 1e-6 count
// as zero.
int FactorRoots(double r, double s, double xs[2]) {
    if (std::fabs(r) < kEps) r = 0.0;
    if (std::fabs(s) < kEps) s = 0.0;
    const double D = r * r - 4.0 * s;
    if (D > kEps) {
        xs[0] = -r / 2.0 + std::sqrt(D) / 2.0;
        xs[1] = -r / 2.0 - std::sqrt(D) / 2.0;
        return 2;
    }
    if (std::fabs(D) < kEps) {
        xs[0] = -r / 2.0;
        return 1;
    }
    return 0;
}

// Replacing y^2 in the circle by its value from the ellipse leaves r x^2 + p x + q y + s = 0, so a
// root x has one ordinate. q must not be zero, which the caller checks.
double OrdinateOnCircleLine(double x, double p, double q, double r, double s) {
    return (-r * x * x - p * x - s) / q;
}

// Newton's method on the circle (x - h)^2 + (y - k)^2 = R^2 and the ellipse; the radius
// comes from s = b^2 + h^2 + k^2 - R^2 of the quartic's set-up. Leaves the point when the
// curves run parallel there.
void PolishCircleEllipse(double h, double k, double a, double b, double /*r*/, double s,
                         CDPoint* pt) {
    const double R2 = b * b + h * h + k * k - s;
    CDPoint x = *pt;
    for (int i = 0; i < 8; ++i) {
        const double f1 = (x.x - h) * (x.x - h) + (x.y - k) * (x.y - k) - R2;
        const double f2 = x.x * x.x / (a * a) + x.y * x.y / (b * b) - 1.0;
        const double j11 = 2.0 * (x.x - h), j12 = 2.0 * (x.y - k);
        const double j21 = 2.0 * x.x / (a * a), j22 = 2.0 * x.y / (b * b);
        const double det = j11 * j22 - j12 * j21;
        // The determinant is compared with the size of its own terms, so the test works at any
        // scale; 1e-300 lets it also catch the case where both terms are zero. Returning here
        // discards the steps taken so far.
        if (std::fabs(det) < 1e-12 * (std::fabs(j11 * j22) + std::fabs(j12 * j21) + 1e-300)) return;
        x.x -= (f1 * j22 - f2 * j12) / det;
        x.y -= (j11 * f2 - j21 * f1) / det;
    }
    if (std::isfinite(x.x) && std::isfinite(x.y)) *pt = x;
}

void CircleEllipseFactorPoints(double fr, double fs, double a, double b, double p, double q,
                               double r, double s, SolverCount* count, CDPoint* out) {
    double xs[2];
    const int n = FactorRoots(fr, fs, xs);
    for (int i = 0; i < n; ++i) {
        if (!(std::fabs(q) > kEps)) continue;
        CDPoint pt(xs[i], OrdinateOnCircleLine(xs[i], p, q, r, s));
        // Where the circle meets the ellipse near an end of its a axis two roots lie
        // close together and the ordinate magnifies their error; a few Newton steps on
        // both curves bring the point back onto them.
        if (std::fabs(pt.x * pt.x / (a * a) + pt.y * pt.y / (b * b) - 1.0) < 1e-2)
            PolishCircleEllipse(-p / 2.0, -q / 2.0, a, b, r, s, &pt);
        // The ordinate comes from an equation that combines both curves, so it does not prove a
        // crossing by itself. A point that satisfies the ellipse as well also lies on the circle.
        if (std::fabs(pt.x * pt.x / (a * a) + pt.y * pt.y / (b * b) - 1.0) < kEps)
            Push(count, out, pt);
    }
}
}  // namespace

// The circle's centre is moved into the ellipse's frame, and its position there picks the method:
// shared centre, centre on a local axis, equal semi-axes or the general quartic. Degenerate axes
// and a failed factorisation return with *count and out untouched, so the caller must set *count
// before the call.
int SolveCircleEllipse(const SolverCurve& arc, const SolverCurve& earc, SolverCount* count,
                       CDPoint out[4]) {
    const double a = earc.a, b = earc.b, R = arc.a;
    if (Degenerate(earc)) return *count;
    const double sn = std::sin(earc.angle), cs = std::cos(earc.angle);
    const CDPoint hk = ToLocalFrame(arc.centre, earc.centre, sn, cs);
    const double h = hk.x, k = hk.y;
    SolverCount n = 0;
    CDPoint pts[kMaxPoints];
    if (std::fabs(h) < kEps && std::fabs(k) < kEps) {
        if (std::fabs(R - a) < kEps) {
            pts[n++].Set(a, 0.0);
            pts[n++].Set(-a, 0.0);
        } else if (std::fabs(R - b) < kEps) {
            pts[n++].Set(0.0, b);
            pts[n++].Set(0.0, -b);
        } else if ((R > a && R < b) || (R > b && R < a)) {
            // With a shared centre, a radius between the semi-axes gives four mirrored points. For
            // a = 5, b = 3, R = 4: x = 5 * sqrt(7 / 16) = 3.307 and y = 3 * sqrt(9 / 16) = 2.25,
            // and the squares add up to 16.
            const double x = a * std::sqrt((R * R - b * b) / (a * a - b * b));
            const double y = b * std::sqrt((a * a - R * R) / (a * a - b * b));
            pts[n++].Set(x, y);
            pts[n++].Set(x, -y);
            pts[n++].Set(-x, y);
            pts[n++].Set(-x, -y);
        }
    } else if (std::fabs(h) < kEps) {
        CircleEllipseOnAxis(a, b, k, 1, R, &n, pts);
    } else if (std::fabs(k) < kEps) {
        CircleEllipseOnAxis(b, a, h, 2, R, &n, pts);
    } else if (std::fabs(a - b) < kEps) {
        // Equal semi-axes: the quartic's leading factor vanishes; two circles instead.
        CDPoint two[2];
        const int m = IntersectCircles(earc.centre, a, arc.centre, R, two);
        for (int i = 0; i < m; ++i) out[i] = two[i];
        *count = static_cast<SolverCount>(m);
        return *count;
    } else {
        const double A = b, B = a;
        const double p = -2.0 * h, q = -2.0 * k, l = A * A / (B * B), r = 1.0 - l;
        const double s = A * A + h * h + k * k - R * R;
        // Squaring q y = -(r x^2 + p x + s) and replacing y^2 from the ellipse gives this quartic,
        // divided by r^2 to lead with 1. The factorisation splits it into two quadratics, whose
        // roots are handled separately.
        const double c[5] = {1.0, 2.0 * p / r, 2.0 * s / r + p * p / (r * r) + q * q * l / (r * r),
                             2.0 * p * s / (r * r), s * s / (r * r) - q * q * A * A / (r * r)};
        double fr, fs, b1, b2;
        if (!BairstowFactor(c, std::max(a, b), 101, &fr, &fs, &b1, &b2)) return *count;
        CircleEllipseFactorPoints(fr, fs, a, b, p, q, r, s, &n, pts);
        CircleEllipseFactorPoints(b1, b2, a, b, p, q, r, s, &n, pts);
    }
    for (int i = 0; i < n; ++i) out[i] = FromLocalFrame(pts[i], earc.centre, sn, cs);
    *count = n;
    return *count;
}

int IntersectArcEllipticArc(const SolverCurve& arc, const SolverCurve& earc, SolverCount* count,
                            CDPoint* out, int bounded) {
    SolverCurve e = earc;
    e.angle = NormaliseHalfTurn(e.angle);
    *count = 0;
    SolveCircleEllipse(arc, e, count, out);
    if (bounded && *count > 0) {
        KeepPointsOnArc(e, count, out);
        if (*count > 0) KeepPointsOnArc(arc, count, out);
    }
    return *count > 0 ? 1 : 0;
}

// ---- elliptic arc as circular arcs ----

namespace {
// Means no point. It is compared exactly, and EllipseArcChain also uses it as the end of an arc to
// announce a full circle.
const CDPoint kFarMarker(1e300, 1e300);

double NormaliseAngle2Pi(double t) {
    while (t > kTwoPi) t -= kTwoPi;
    while (t < 0.0) t += kTwoPi;
    return t;
}

int WrapChainRow(int row) {
    while (row > 7) row -= 8;
    while (row < 0) row += 8;
    return row;
}

CDPoint RotateAbout(const CDPoint& p, const CDPoint& c, double angle) {
    CDPoint out;
    RotatePointAbout(&out, c.x, c.y, p.x, p.y, angle);
    return out;
}

// g is the offset of the circle's centre from the ray's line and p its projection on the ray, so
// the hits lie at p -+ sqrt(G). Of two hits in front of o the farther is taken. From the origin at
// t = 0 with centre (3, 0) and radius 5: p = 3, G = 25, distances -2 and 8, result (8, 0).
CDPoint RayCircleIntersection(const CDPoint& o, const CDPoint& c, double r, double t) {
    const CDPoint u(std::cos(t), std::sin(t));
    const CDPoint w = c - o;
    const double g = u.x * w.y - u.y * w.x;
    const double G = r * r - g * g;
    if (G < -kEps) return kFarMarker;
    const double p = Dot(u, w);
    if (G >= kEps) {
        const double t1 = p - std::sqrt(G), t2 = p + std::sqrt(G);
        if (t1 > 0.0 && t2 > 0.0) return o + u * std::max(t1, t2);
        if (t1 > 0.0) return o + u * t1;
        if (t2 > 0.0) return o + u * t2;
        return kFarMarker;
    }
    if (p > 0.0) return o + u * p;
    return kFarMarker;
}

// k is the share of the way from A to B at which the common chord cuts it, t the scaled offset to
// either side. Of the two crossings the one nearer the origin is returned.
CDPoint CircleCircleNearer(const CDPoint& A, double ra, const CDPoint& B, double rb) {
    const CDPoint d = B - A;
    const double e = Dot(d, d);
    if (e < kEps) return kFarMarker;
    const double f = ra * ra, g = rb * rb, h = g - f;
    const double l = e * 2.0 * (f + g) - e * e - h * h;
    if (l < -kEps) return kFarMarker;
    const double s = 0.5 / e, k = 0.5 - h * s;
    const CDPoint o = A + d * k;
    if (l < kEps) return o;
    const double t = s * std::sqrt(l);
    const CDPoint p1(o.x - d.y * t, o.y + d.x * t), p2(o.x + d.y * t, o.y - d.x * t);
    return PointDistance2(p2, CDPoint()) > PointDistance2(p1, CDPoint()) ? p1 : p2;
}

struct ChainRow {
    CDPoint centre;
    double radius;
    CDPoint start, end;
    double from, to;
};

// Approximates an ellipse with a > b, centred at the origin, by eight circular arcs that join
// smoothly. The arcs at the axis ends take the ellipse's own radii of curvature, b^2 / a and a^2 /
// b, and the arcs between them use sqrt(a b). For a = 2, b = 1 these are 0.5, 4 and 1.414, with
// centres (1.5, 0) and (0, -3) for the first two.
struct ChainTable {
    ChainRow rows[8];

    ChainTable(double a, double b) {
        const CDPoint c1(a - b * b / a, 0.0), c2(0.0, b - a * a / b);
        const double r1 = b * b / a, r2 = a * a / b, r3 = std::sqrt(a * b);
        // An arc of radius r3 is tangent to both neighbours when its centre is r3 - r1 from c1 and
        // r2 - r3 from c2, which is where these two circles cross.
        const CDPoint j = CircleCircleNearer(c1, r3 - r1, c2, r2 - r3);
        const double phi1 = std::atan2(c1.y - j.y, c1.x - j.x);
        const CDPoint p1 = RotateAbout(CDPoint(a, 0.0), c1, phi1);
        const CDPoint p2 = RotateAbout(p1, j, std::atan2(j.y - c2.y, j.x - c2.x) - phi1);
        const double al1 = std::atan2(p1.y, p1.x), al2 = std::atan2(p2.y, p2.x);
        // Rows run counter-clockwise from the a end, and rows 3 to 7 mirror the first three across
        // the axes. Adjacent rows use the same expression for their shared boundary angle, so
        // RowOfAngle finds no gap between them.
        rows[0] = {c1, r1, {p1.x, -p1.y}, p1, kTwoPi - al1, al1};
        rows[1] = {j, r3, p1, p2, al1, al2};
        rows[2] = {c2, r2, p2, {-p2.x, p2.y}, al2, kPi - al2};
        rows[3] = {{-j.x, j.y}, r3, {-p2.x, p2.y}, {-p1.x, p1.y}, kPi - al2, kPi - al1};
        rows[4] = {{-c1.x, 0.0}, r1, {-p1.x, p1.y}, {-p1.x, -p1.y}, kPi - al1, kPi + al1};
        rows[5] = {{-j.x, -j.y}, r3, {-p1.x, -p1.y}, {-p2.x, -p2.y}, kPi + al1, kPi + al2};
        rows[6] = {{0.0, -c2.y}, r2, {-p2.x, -p2.y}, {p2.x, -p2.y}, kPi + al2, kTwoPi - al2};
        rows[7] = {{j.x, -j.y}, r3, {p2.x, -p2.y}, {p1.x, -p1.y}, kTwoPi - al2, kTwoPi - al1};
    }

    int RowOfAngle(CDPoint* out, double t) const {
        t = NormaliseAngle2Pi(t);
        for (int i = 0; i < 8; ++i) {
            const ChainRow& r = rows[i];
            // Row 0 lies across angle 0, so its start angle is larger than its end and the two
            // conditions are joined with or. The half-open ranges give a joint to the later row
            // alone.
            const bool holds = i == 0 ? (t >= r.from || t < r.to) : (r.from <= t && t < r.to);
            if (holds) {
                *out = RayCircleIntersection(CDPoint(), r.centre, r.radius, t);
                return i;
            }
        }
        return -1;
    }
};

// The chain of arcs from parameter angle ts to te (polar angles about the centre in
// the frame of the a axis), a >= b; returns the number of arcs written.
int EllipseArcChain(double a, double b, const CDPoint& centre, double angle, double ts, double te,
                    SolverCurve out[9]) {
    a = std::fabs(a);
    b = std::fabs(b);
    if (a < kEps || b < kEps || a < b) return 0;
    if (a - b < kEps) {
        const CDPoint us(std::cos(ts + angle), std::sin(ts + angle));
        const CDPoint ue(std::cos(te + angle), std::sin(te + angle));
        const double turns = (te - ts) / kTwoPi;
        const bool full = std::fabs(turns - std::round(turns)) * kTwoPi < kEps;
        out[0] = ArcCurve(centre, a, centre + us * a, full ? kFarMarker : centre + ue * a, 1);
        return 1;
    }
    const ChainTable table(a, b);
    CDPoint ps, pe;
    const int rs = table.RowOfAngle(&ps, ts), re = table.RowOfAngle(&pe, te);
    if (rs < 0 || re < 0) return 0;
    struct Piece {
        CDPoint centre, start, end;
        double radius;
    } pieces[9];
    int n = 0;
    // Row 0 crosses angle 0, where the raw difference of two angles in it can jump by a full turn.
    // A quarter turn of shift avoids this: ts = 6.2 and te = 0.1 become 1.488 and 1.671, so te
    // lies 0.183 after ts.
    const double tsShift = NormaliseAngle2Pi(ts + kPi / 2.0),
                 teShift = NormaliseAngle2Pi(te + kPi / 2.0);
    const bool oneArc =
        rs == re && ((rs != 0 && te - ts >= kEps) || (rs == 0 && teShift - tsShift >= kEps));
    if (oneArc) {
        pieces[n++] = {table.rows[rs].centre, ps, pe, table.rows[rs].radius};
    } else {
        // Reached when the arc spans several rows or comes back to its own row from behind. A full
        // turn starting within a row uses that row twice, as first and last piece, plus the seven
        // others, hence nine entries.
        const bool whole =
            rs == re && (rs == 0 ? std::fabs(tsShift - teShift) < kEps : std::fabs(ts - te) < kEps);
        if (whole) pe = ps;
        pieces[n++] = {table.rows[rs].centre, ps, table.rows[rs].end, table.rows[rs].radius};
        for (int row = WrapChainRow(rs + 1); row != re; row = WrapChainRow(row + 1))
            pieces[n++] = {table.rows[row].centre, table.rows[row].start, table.rows[row].end,
                           table.rows[row].radius};
        pieces[n++] = {table.rows[re].centre, table.rows[re].start, pe, table.rows[re].radius};
    }
    for (int i = 0; i < n; ++i) {
        const CDPoint c = RotateAbout(pieces[i].centre, CDPoint(), angle) + centre;
        const CDPoint s = RotateAbout(pieces[i].start, CDPoint(), angle) + centre;
        const CDPoint e = RotateAbout(pieces[i].end, CDPoint(), angle) + centre;
        out[i] = ArcCurve(c, pieces[i].radius, s, e, 1);
    }
    return n;
}
}  // namespace

int EllipticArcToArcs(const CDPoint& centre, const CDPoint& start, const CDPoint& end, double angle,
                      double a, double b, double orientation, SolverCurve out[9]) {
    CDPoint s = start, e = end;
    // The chain expects a to be the longer semi-axis; exchanging the two and turning by a quarter
    // describes the same ellipse. For the other orientation the ends are exchanged, because the
    // chain runs in the direction of growing angle.
    if (a < b) {
        std::swap(a, b);
        angle += kPi / 2.0;
    }
    if (orientation < 1.0) std::swap(s, e);
    const CDPoint m = centre + CDPoint(std::cos(angle), std::sin(angle));
    double ts = SweepAngle(centre, m, s);
    if (std::fabs(ts - kTwoPi) < kEps) ts = 0.0;
    const double te = SweepAngle(centre, m, e);
    SolverCurve chain[9];
    const int n = EllipseArcChain(a, b, centre, angle, ts, te, chain);
    // The closed circle is returned with equal start and end, the form in which IntersectArcArc
    // recognises a whole circle. It leaves before the loop below, which drops pieces of zero
    // length such as those left where an end falls on a joint.
    if (n == 1 && chain[0].end == kFarMarker) {
        out[0] = chain[0];
        out[0].end = out[0].start;
        return 1;
    }
    int kept = 0;
    for (int i = 0; i < n; ++i)
        if (chain[i].a >= 0.0 && !PointsCoincide(chain[i].start, chain[i].end, kEps))
            out[kept++] = chain[i];
    return kept;
}

// ---- two ellipses ----

namespace {
bool CircleTouchesConic(const SolverCurve& e, const CDPoint& c, double r, CDPoint* p) {
    CDPoint f;
    double d = 0.0;
    FootPointNear(e, c, *p, &f, &d);
    if (std::fabs(r - d) < kEps) {
        *p = f;
        return true;
    }
    return false;
}

CDPoint TangentSecondPoint(const SolverCurve& e, const CDPoint& n) {
    return CurveTangentSecondPoint(e, n);
}
}  // namespace

int CrossTangentLines(CDPoint* out, const CDPoint& p1, const CDPoint& q1, const CDPoint& p2,
                      const CDPoint& q2) {
    double a1 = q1.y - p1.y, b1 = p1.x - q1.x, c1 = q1.x * p1.y - q1.y * p1.x;
    double a2 = q2.y - p2.y, b2 = p2.x - q2.x, c2 = q2.x * p2.y - q2.y * p2.x;
    // det vanishes for parallel lines, and *out is then left as it was. For the line through (0,
    // 0), (2, 2) and the one through (0, 2), (2, 0), det is -8 and the crossing (1, 1).
    const double det = a1 * b2 - b1 * a2;
    if (std::fabs(det) < 1e-10) return 0;
    auto zero = [](double* v) {
        if (std::fabs(*v) < 1e-10) *v = 0.0;
    };
    zero(&a1), zero(&b1), zero(&c1), zero(&a2), zero(&b2), zero(&c2);
    out->Set((c2 * b1 - c1 * b2) / det, (c1 * a2 - c2 * a1) / det);
    return 1;
}

// Moves a rough crossing onto both ellipses. Direct answers are tried first, a circle touching the
// other curve or an axis end lying on it; otherwise the tangents at the nearest points of both
// curves are crossed repeatedly. *p changes on success only, and 0 comes back after 50 rounds
// without convergence.
int RefineEllipsesPoint(const SolverCurve& e1, const SolverCurve& e2, CDPoint* p) {
    const SolverCurve* curves[2] = {&e1, &e2};
    // An axis end lying on the other curve is taken directly, but only for a candidate
    // near it: a far candidate belongs to another crossing.
    const double near = std::min(std::min(e1.a, e1.b), std::min(e2.a, e2.b)) / 2.0;
    bool iterate = false;
    for (int i = 0; i < 2 && !iterate; ++i) {
        const SolverCurve& ei = *curves[i];
        const SolverCurve& eo = *curves[1 - i];
        if (std::fabs(ei.a - ei.b) < 1e-10 && CircleTouchesConic(eo, ei.centre, ei.a, p)) return 1;
        const double sn = std::sin(ei.angle), cs = std::cos(ei.angle);
        const CDPoint ends[4] = {CDPoint(ei.a, 0.0), CDPoint(0.0, ei.b), CDPoint(-ei.a, 0.0),
                                 CDPoint(0.0, -ei.b)};
        for (const CDPoint& local : ends) {
            const CDPoint v = FromLocalFrame(local, ei.centre, sn, cs);
            CDPoint f;
            double d;
            FootPointNear(eo, v, v, &f, &d);
            if (!PointsCoincide(f, v, kEps) || PointDistance(v, *p) >= near) continue;
            CDPoint g;
            FootPointFar(eo, v, v, &g, &d);
            if (Dot(g - v, ei.centre - v) > kEps) {
                iterate = true;
                break;
            }
            *p = v;
            return 1;
        }
    }
    CDPoint x = *p, n1, n2;
    double d1 = 0.0, d2 = 0.0;
    auto feet = [&]() {
        FootPointNear(e1, x, x, &n1, &d1);
        FootPointNear(e2, x, x, &n2, &d2);
    };
    feet();
    for (int round = 0; round < 50; ++round) {
        const CDPoint t1 = TangentSecondPoint(e1, n1), t2 = TangentSecondPoint(e2, n2);
        CDPoint y;
        if (CrossTangentLines(&y, n1, t1, n2, t2)) {
            x = y;
            feet();
            if (d1 + d2 < kEps) {
                *p = x;
                return 1;
            }
        } else {
            // Parallel tangents give no next point. If x is already on both curves the search ends
            // with 0; otherwise it goes on from the foot on a curve that x has not reached yet.
            if (d1 + d2 < kEps) return 0;
            x = d1 < kEps ? n2 : n1;
            feet();
        }
    }
    return 0;
}

namespace {
// Coefficients of A x^2 + B x y + Dx x + Dy y + C0 = 0, the second ellipse after the first one has
// been used to replace y^2. For a given x it yields one y, as long as B x + Dy is not zero.
struct SecondConic {
    double A, B, C0, Dx, Dy;
};

void EllipsesFactorPoints(double r, double s, double a1, double b1, const SecondConic& q,
                          SolverCount* count, CDPoint* out) {
    double xs[2];
    const int n = FactorRoots(r, s, xs);
    for (int i = 0; i < n; ++i) {
        const double x = xs[i];
        const double qx = q.B * x + q.Dy;
        if (!(std::fabs(qx) > kEps)) continue;
        const double y = -(q.A * x * x + q.Dx * x + q.C0) / qx;
        if (std::fabs(x * x / (a1 * a1) + y * y / (b1 * b1) - 1.0) < kEps)
            Push(count, out, CDPoint(x, y));
    }
}
}  // namespace

// Works in the frame of the first ellipse and reduces the pair to a polynomial in x of degree four
// or less. Points are appended at *count, which is not reset here, so the caller must set it
// first.
void SolveEllipsesAlgebraic(const SolverCurve& e1, const SolverCurve& e2, SolverCount* count,
                            CDPoint* out, int concentric) {
    if (Degenerate(e1) || Degenerate(e2)) return;
    const SolverCurve orig1 = e1, orig2 = e2;
    double a1 = e1.a, b1 = e1.b, a2 = e2.a, b2 = e2.b;
    // Scaling by tens brings the larger b into the range 10 to 100, so that the fixed tolerances
    // meet numbers of similar size: b = 2500 is scaled by 0.01 to 25, b = 0.5 by 100 to 50.
    double m = std::max(b1, b2), scale = 1.0;
    while (m > 100.0) {
        m *= 0.1;
        scale *= 0.1;
    }
    while (m < 10.0) {
        m *= 10.0;
        scale *= 10.0;
    }
    a1 *= scale, b1 *= scale, a2 *= scale, b2 *= scale;
    CDPoint c2 = e2.centre;
    // With a shared centre Dx and Dy would both be close to zero. The second ellipse is therefore
    // moved aside by a hundredth of its b, and RefineEllipsesPoint later brings the points found
    // back onto the unmoved ellipses.
    if (concentric) c2.x += e2.b / 100.0;
    const double sn1 = std::sin(e1.angle), cs1 = std::cos(e1.angle);
    const CDPoint hk = ToLocalFrame(c2, e1.centre, sn1, cs1) * scale;
    const double h = hk.x, k = hk.y;
    double delta = e2.angle - e1.angle;
    if (delta > kPi) delta -= kTwoPi;
    double c = std::cos(delta), s = std::sin(delta);
    auto snap = [](double v) {
        if (std::fabs(v) < 1e-10) return 0.0;
        if (std::fabs(v - 1.0) < 1e-10) return 1.0;
        if (std::fabs(v + 1.0) < 1e-10) return -1.0;
        return v;
    };
    // Rounding residue in c or s would leave a tiny B; snapped to exact values, parallel and
    // perpendicular axes give B = 0 and can reach the simpler case below.
    c = snap(c);
    s = snap(s);
    const double L = c * h + s * k, M = s * h - c * k;
    const double ia2 = 1.0 / (a2 * a2), ib2 = 1.0 / (b2 * b2);
    const double t = c * c * ia2 + s * s * ib2, g = s * s * ia2 + c * c * ib2;
    const double B = 2.0 * c * s * (ia2 - ib2);
    const double Dx = -2.0 * (c * L * ia2 + s * M * ib2), Dy = 2.0 * (-s * L * ia2 + c * M * ib2);
    const double K = L * L * ia2 + M * M * ib2 - 1.0;
    const double u = 1.0 / (a1 * a1), v = 1.0 / (b1 * b1), w = u / v;
    const double A = t - w * g, C0 = g / v + K;
    const SecondConic q{A, B, C0, Dx, Dy};
    double co[5] = {A * A + w * B * B, 2.0 * (Dx * A + w * Dy * B),
                    Dx * Dx + w * Dy * Dy - B * B / v + 2.0 * A * C0, 2.0 * (Dx * C0 - Dy * B / v),
                    C0 * C0 - Dy * Dy / v};
    int first = 0;
    while (first < 5 && std::fabs(co[first]) <= 1e-12) ++first;
    const int degree = 4 - first;
    if (degree <= 0) return;
    double mono[5] = {1.0, 0.0, 0.0, 0.0, 0.0};
    for (int i = 1; i <= degree; ++i) {
        const double val = co[first + i] / co[first];
        mono[i] = std::fabs(val) < 1e-10 ? 0.0 : val;
    }
    CDPoint pts[kMaxPoints];
    SolverCount n = 0;
    // No term contains y, so the equation gives x alone and the two ordinates come from the first
    // ellipse. This happens, for instance, when the axes are parallel and the second centre lies
    // on the x axis of the first.
    if (std::fabs(B) < kEps && std::fabs(Dy) < kEps) {
        double xs[2];
        int nx = 0;
        if (std::fabs(A) < kEps) {
            if (std::fabs(Dx) > kEps) xs[nx++] = -C0 / Dx;
        } else {
            const double disc = Dx * Dx - 4.0 * A * C0;
            if (std::fabs(disc) < kEps) {
                xs[nx++] = -Dx / (2.0 * A);
            } else if (disc > kEps) {
                xs[nx++] = (-Dx + std::sqrt(disc)) / (2.0 * A);
                xs[nx++] = (-Dx - std::sqrt(disc)) / (2.0 * A);
            }
        }
        for (int i = 0; i < nx; ++i) {
            // Only abscissae within the first ellipse's own x range have an ordinate.
            if (std::fabs(xs[i]) > a1 + kEps) continue;
            const double y = (b1 / a1) * std::sqrt(std::max(0.0, (a1 + xs[i]) * (a1 - xs[i])));
            Push(&n, pts, CDPoint(xs[i], y));
            Push(&n, pts, CDPoint(xs[i], -y));
        }
    } else if (degree == 2) {
        EllipsesFactorPoints(mono[1], mono[2], a1, b1, q, &n, pts);
    } else if (degree >= 3) {
        double quart[5] = {1.0, mono[1], mono[2], mono[3], degree == 4 ? mono[4] : 0.0};
        double r, sq, qb1, qb2;
        if (BairstowFactor(quart, std::max(a1, b1), 200, &r, &sq, &qb1, &qb2)) {
            EllipsesFactorPoints(r, sq, a1, b1, q, &n, pts);
            if (degree == 4) {
                EllipsesFactorPoints(qb1, qb2, a1, b1, q, &n, pts);
            } else {
                // The quotient of the padded cubic is x (x + b1): its root -b1.
                const double x = -qb1;
                const double qx = B * x + Dy;
                if (std::fabs(x) < a1 + 0.002 && std::fabs(qx) > kEps)
                    Push(&n, pts, CDPoint(x, -(A * x * x + Dx * x + C0) / qx));
            }
        }
    }
    for (int i = 0; i < n; ++i) {
        const CDPoint doc = FromLocalFrame(pts[i] * (1.0 / scale), e1.centre, sn1, cs1);
        if (!concentric) {
            Push(count, out, doc);
            continue;
        }
        CDPoint refined = doc;
        if (RefineEllipsesPoint(orig1, orig2, &refined)) Push(count, out, refined);
    }
}

int IntersectEllipticArcs(const SolverCurve& e1in, const SolverCurve& e2in, SolverCount* count,
                          CDPoint* out, int bounded) {
    SolverCurve e1 = e1in, e2 = e2in;
    e1.angle = NormaliseHalfTurn(e1.angle);
    e2.angle = NormaliseHalfTurn(e2.angle);
    *count = 0;
    if (PointsNearlyEqual(e1.centre, e2.centre) && std::fabs(e1.angle - e2.angle) < kEps &&
        std::fabs(e1.a - e2.a) < kEps && std::fabs(e1.b - e2.b) < kEps)
        return 0;
    if (Degenerate(e1) || Degenerate(e2)) return 0;
    // The candidates come from the parts the curves cover in their own direction, or
    // from the whole ellipses when the carriers are asked for.
    SolverCurve arcs1[9], arcs2[9];
    auto chain = [bounded](const SolverCurve& e, SolverCurve* arcs) {
        if (!bounded)
            return EllipticArcToArcs(e.centre, e.start, e.start, e.angle, e.a, e.b, 1.0, arcs);
        return EllipticArcToArcs(e.centre, e.start, e.end, e.angle, e.a, e.b,
                                 e.reversed == 1 ? 1.0 : 0.0, arcs);
    };
    const int n1 = chain(e1, arcs1), n2 = chain(e2, arcs2);
    CDPoint cand[100];
    int nc = 0;
    for (int i = 0; i < n1 && nc < 100; ++i) {
        for (int j = 0; j < n2 && nc < 100; ++j) {
            CDPoint pts[kMaxPoints];
            SolverCount lc = 0;
            IntersectArcArc(arcs1[i], arcs2[j], &lc, pts, 1);
            for (int k = 0; k < lc && nc < 100; ++k) cand[nc++] = pts[k];
        }
    }
    if (nc > 0) {
        const double m = std::min(std::min(e1.a, e1.b), std::min(e2.a, e2.b));
        // A refined point closer than half the shortest semi-axis to one already kept counts as
        // the same crossing, since several candidates can converge to one point. With semi-axes 5,
        // 3 and 6, 4 that distance is 1.5, compared as its square, 2.25.
        const double merge = (m / 2.0) * (m / 2.0);
        for (int i = 0; i < nc && *count < kMaxPoints; ++i) {
            CDPoint p = cand[i];
            if (!RefineEllipsesPoint(e1, e2, &p)) continue;
            if (bounded && !(PointsWithinElement(e1, &p, 1) && PointsWithinElement(e2, &p, 1)))
                continue;
            bool fresh = true;
            for (int j = 0; j < *count && fresh; ++j) fresh = PointDistance2(p, out[j]) >= merge;
            if (fresh) out[(*count)++] = p;
        }
        if (*count > 0) return 1;
    }
    // Reached when no candidate survived, for instance because the arc chains just miss each other
    // where the ellipses come close. Points from here have passed no range test yet, so the
    // filters follow.
    SolveEllipsesAlgebraic(e1, e2, count, out, PointsNearlyEqual(e1.centre, e2.centre));
    if (bounded && *count > 0) {
        KeepPointsOnArc(e1, count, out);
        if (*count > 0) KeepPointsOnArc(e2, count, out);
    }
    return *count > 0 ? 1 : 0;
}

// ---- dispatcher ----

int IntersectCurves(const SolverCurve& a, const SolverCurve& b, SolverCount* count, CDPoint* out,
                    int bounded) {
    *count = 0;
    // Classes 1, 2 and 8 stand for line, circular arc and elliptic arc; 0 marks a kind that yields
    // no crossings. Whole circles and ellipses become arcs, so six routines cover the nine ordered
    // pairings, with mixed pairs passed simpler curve first.
    auto norm = [](const SolverCurve& c, SolverCurve* to) {
        switch (c.kind) {
            case kCurveLine:
            case kCurveGuideline:
                *to = LineCurve(c.start, c.end);
                return 1;
            case kCurveArc:
                *to = c;
                return 2;
            case kCurveCircle:
                *to = CircleAsArc(c);
                return 2;
            case kCurveEllipticArc:
                *to = c;
                return 8;
            case kCurveEllipse:
                *to = EllipseAsEllipticArc(c);
                return 8;
            default:
                return 0;
        }
    };
    SolverCurve ca, cb;
    const int ka = norm(a, &ca), kb = norm(b, &cb);
    if (ka == 0 || kb == 0) return 0;
    if (ka == 1 && kb == 1) {
        if (!IntersectLineLine(ca, cb, out, bounded)) return 0;
        *count = 1;
        return 1;
    }
    if (ka == 1 && kb == 2) return IntersectLineArc(ca, cb, count, out, bounded);
    if (ka == 2 && kb == 1) return IntersectLineArc(cb, ca, count, out, bounded);
    if (ka == 1 && kb == 8) return IntersectLineEllipticArc(ca, cb, count, out, bounded);
    if (ka == 8 && kb == 1) return IntersectLineEllipticArc(cb, ca, count, out, bounded);
    if (ka == 2 && kb == 2) return IntersectArcArc(ca, cb, count, out, bounded);
    if (ka == 2 && kb == 8) return IntersectArcEllipticArc(ca, cb, count, out, bounded);
    if (ka == 8 && kb == 2) return IntersectArcEllipticArc(cb, ca, count, out, bounded);
    return IntersectEllipticArcs(ca, cb, count, out, bounded);
}
