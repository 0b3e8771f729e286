/*
 * Computes distances, perpendicular feet, offsets, ellipse frame changes and rotations from plain
 * coordinates. Points come back through an output pointer, while the return value carries that
 * pointer, a distance, a parameter or a 1/0 flag. PointDistance rests on VecLength, LineFoot
 * serves both the segment and the infinite-line distance, and RotatePointAbout and PlacePoint
 * build on RotateVector. Where a length is too small to divide by, several functions substitute
 * the first point or the +x direction, so a caller that cares must look at the flag where there is
 * one.
 */
#include "geometry/geometry.h"

#include <cmath>
#include <cstddef>

namespace {
constexpr double kTiny = 1e-200;  // guards divisions by lengths
constexpr double kNorm = 1e-20;   // guards normalisations
constexpr double kSame = 1e-10;   // point equality
constexpr double kEps = 1e-6;     // parallelism, tangency, betweenness
}  // namespace

// ---- vector arithmetic ----

CDPoint* VecAdd(CDPoint* out, const CDPoint& a, const CDPoint& b) {
    // Both sums are formed before Set runs, so out may point at a or b; VecSub and VecScale work
    // the same way.
    out->Set(a.x + b.x, a.y + b.y);
    return out;
}

CDPoint* VecSub(CDPoint* out, const CDPoint& a, const CDPoint& b) {
    out->Set(a.x - b.x, a.y - b.y);
    return out;
}

CDPoint* VecScale(CDPoint* out, const CDPoint& v, double k) {
    out->Set(v.x * k, v.y * k);
    return out;
}

double DotProduct(double ax, double ay, double bx, double by) { return ax * bx + ay * by; }

// Positive when b is turned from a in the +x to +y sense: (1, 0) with (0, 1) gives 1. Parallel
// vectors give 0.
double CrossProduct(double ax, double ay, double bx, double by) { return ax * by - ay * bx; }

double VecLength(double x, double y) {
    if (std::fabs(x) < kTiny && std::fabs(y) < kTiny) return 0.0;
    return std::sqrt(x * x + y * y);
}

CDPoint* UnitVector(CDPoint* out, const CDPoint& v) {
    double len = VecLength(v.x, v.y);
    if (len < kTiny)
        out->Set(1.0, 0.0);
    else
        out->Set(v.x / len, v.y / len);
    return out;
}

CDPoint* UnitDirection(CDPoint* out, const CDPoint& p1, const CDPoint& p2) {
    return UnitVector(out, p2 - p1);
}

void SwapPoints(CDPoint* a, CDPoint* b) {
    CDPoint t = *a;
    *a = *b;
    *b = t;
}

// ---- comparisons and distances ----

BOOL PointsEqual(const CDPoint& a, const CDPoint& b) {
    // Tests a square box, not a radius, and is not transitive: x values 0, 0.8e-10 and 1.6e-10
    // match neighbour to neighbour but not end to end.
    return std::fabs(a.x - b.x) < kSame && std::fabs(a.y - b.y) < kSame;
}

BOOL PointsNear(const CDPoint& a, const CDPoint& b) {
    return std::fabs(a.x - b.x) < kEps && std::fabs(a.y - b.y) < kEps;
}

double PointDistance(double x1, double y1, double x2, double y2) {
    return VecLength(x2 - x1, y2 - y1);
}

double PointDistance(const CDPoint& a, const CDPoint& b) {
    return PointDistance(a.x, a.y, b.x, b.y);
}

double PointDistanceH(const CDPoint& a, const CDPoint& b) {
    // hypot avoids the overflow and underflow that squaring can cause in VecLength.
    return std::hypot(b.x - a.x, b.y - a.y);
}

double PointDistance2(const CDPoint& a, const CDPoint& b) {
    double dx = b.x - a.x, dy = b.y - a.y;
    return dx * dx + dy * dy;
}

int PointSegmentDistance2(const CDPoint& p, const CDPoint& a, const CDPoint& b, double* out) {
    double sx = b.x - a.x, sy = b.y - a.y;
    double l2 = sx * sx + sy * sy;
    if (l2 <= kTiny) return 0;
    double da = DotProduct(p.x - a.x, p.y - a.y, sx, sy);
    double db = DotProduct(p.x - b.x, p.y - b.y, -sx, -sy);
    // Both products positive means p projects strictly between a and b. For a = (0, 0), b = (10,
    // 0), the point (3, 4) gives da 30, db 70, cross 40 and 1600 / 100 = 16; (-3, 4) gives da -30
    // and takes the nearer end, 25.
    if (da > 0.0 && db > 0.0) {
        double cross = sx * (p.y - a.y) - sy * (p.x - a.x);
        *out = cross * cross / l2;
    } else {
        double d1 = PointDistance2(p, a), d2 = PointDistance2(p, b);
        *out = d1 < d2 ? d1 : d2;
    }
    return 1;
}

namespace {
// Shared by the segment and line distances: the foot F on the line p1-p2 and the
// perpendicular distance. Returns false for a degenerate line (F = p1, distance |p - p1|).
bool LineFoot(const CDPoint& p1, const CDPoint& p2, const CDPoint& p, CDPoint* foot, double* dist) {
    CDPoint s = p2 - p1;
    double len = VecLength(s.x, s.y);
    if (len < kTiny) {
        *foot = p1;
        *dist = PointDistance(p, p1);
        return false;
    }
    // t counts in segment lengths, 0 at p1 and 1 at p2, and is not clamped.
    double t = DotProduct(s.x, s.y, p.x - p1.x, p.y - p1.y) / (len * len);
    // An axis-parallel line keeps its constant coordinate exactly.
    foot->x = std::fabs(s.x) >= kEps ? p1.x + t * s.x : p1.x;
    foot->y = std::fabs(s.y) >= kEps ? p1.y + t * s.y : p1.y;
    // The constant term is p2.x p1.y - p1.x p2.y: the line's equation vanishes at p1 and p2.
    *dist = std::fabs(s.y * p.x - s.x * p.y + (p2.x * p1.y - p1.x * p2.y)) / len;
    return true;
}
}  // namespace

double PointSegmentDistance(const CDPoint& p1, const CDPoint& p2, const CDPoint& p,
                            CDPoint* nearest) {
    CDPoint f;
    double dist;
    if (!LineFoot(p1, p2, p, &f, &dist)) {
        if (nearest) *nearest = f;
        return dist;
    }
    CDPoint n;
    // Vectors from the foot to the two ends point apart when it lies between them; the slack
    // admits a foot that rounds just past an end. With p1 = (0, 0), p2 = (10, 0), p = (12, 5), the
    // foot (12, 0) gives 24, so p2 is taken and dist becomes 5.385.
    if (DotProduct(p1.x - f.x, p1.y - f.y, p2.x - f.x, p2.y - f.y) <= kEps) {
        n = f;
    } else {
        n = PointDistance(f, p1) >= PointDistance(f, p2) ? p2 : p1;
        dist = PointDistance(n, p);
    }
    if (nearest) *nearest = n;
    return dist;
}

double PointLineDistance(const CDPoint& p1, const CDPoint& p2, const CDPoint& p, CDPoint* foot) {
    CDPoint f;
    double dist;
    // The flag can be ignored: LineFoot fills f and dist for a degenerate line too.
    LineFoot(p1, p2, p, &f, &dist);
    if (foot) *foot = f;
    return dist;
}

namespace {
const CDPoint& StridedPoint(const CDPoint* pts, int stride, int i) {
    const auto* base = reinterpret_cast<const unsigned char*>(pts);
    // stride is in bytes, so the points may sit inside larger records. Widening i first keeps the
    // product from overflowing an int.
    return *reinterpret_cast<const CDPoint*>(base + static_cast<std::ptrdiff_t>(i) * stride);
}
}  // namespace

int NearestPolylineSegment(int n, const CDPoint* pts, int stride, const CDPoint& p, int* segment,
                           double* dist2, BOOL closed) {
    double best = kFarAway;
    int bestSeg = -1;
    double d2;
    for (int i = 0; i + 1 < n; ++i) {
        // d2 is written on success alone, so the call must come before the comparison. Strict
        // less-than keeps the lower index on a tie.
        if (PointSegmentDistance2(p, StridedPoint(pts, stride, i), StridedPoint(pts, stride, i + 1),
                                  &d2) &&
            d2 < best) {
            best = d2;
            bestSeg = i;
        }
    }
    if (closed && n >= 2) {
        if (PointSegmentDistance2(p, StridedPoint(pts, stride, n - 1), StridedPoint(pts, stride, 0),
                                  &d2) &&
            d2 < best) {
            best = d2;
            bestSeg = n - 1;
        }
    }
    // Fewer than two points, or nothing but zero-length segments, ends here with the outputs
    // untouched.
    if (bestSeg < 0) return 0;
    if (segment) *segment = bestSeg;
    if (dist2) *dist2 = best;
    return 1;
}

int NearestVertexIndex(const CDPoint& p, int count, const CDPoint* pts, double* dist2) {
    int best = 0;
    double bestD2 = count >= 1 ? PointDistance2(p, pts[0]) : kFarAway;
    for (int i = 1; i < count; ++i) {
        double d2 = PointDistance2(p, pts[i]);
        if (d2 < bestD2) {
            bestD2 = d2;
            best = i;
        }
    }
    if (dist2) *dist2 = bestD2;
    return best;
}

// ---- projections and constructed points ----

double ProjectionParam(const CDPoint& a, const CDPoint& b, double x, double y, double* t) {
    double sx = b.x - a.x, sy = b.y - a.y;
    double l2 = sx * sx + sy * sy;
    // A result outside 0 to 1 means the projection falls beyond an end.
    double r = l2 == 0.0 ? 0.0 : DotProduct(sx, sy, x - a.x, y - a.y) / l2;
    if (t) *t = r;
    return r;
}

double ProjectOnUnitLine(const CDPoint& o, const CDPoint& u, const CDPoint& p, CDPoint* out,
                         double* t) {
    // Because u has length 1, r is a signed distance from o and no division is needed.
    double r = DotProduct(p.x - o.x, p.y - o.y, u.x, u.y);
    out->Set(o.x + r * u.x, o.y + r * u.y);
    if (t) *t = r;
    return r;
}

int PerpendicularFoot(const CDPoint& p, const CDPoint& a, const CDPoint& b, CDPoint* out) {
    double sx = b.x - a.x, sy = b.y - a.y;
    double len = VecLength(sx, sy);
    if (len < kNorm) {
        *out = a;
        return 0;
    }
    double ux = sx / len, uy = sy / len;
    double t = DotProduct(p.x - a.x, p.y - a.y, ux, uy);
    out->Set(a.x + t * ux, a.y + t * uy);
    return 1;
}

// Measures d from origin towards target, and the other way when d is negative. Coinciding points
// give no direction, so +x is used and 0 returned.
int PointAtDistance(const CDPoint& target, const CDPoint& origin, double d, CDPoint* out) {
    double dx = target.x - origin.x, dy = target.y - origin.y;
    double len = VecLength(dx, dy);
    if (len < kNorm) {
        out->Set(origin.x + d, origin.y);
        return 0;
    }
    out->Set(origin.x + d * dx / len, origin.y + d * dy / len);
    return 1;
}

double PointToward(const CDPoint& p1, const CDPoint& p2, double d, CDPoint* out) {
    double dx = p1.x - p2.x, dy = p1.y - p2.y;
    double len = VecLength(dx, dy);
    if (len < kTiny) {
        out->Set(p1.x + d, p1.y);
        return d;
    }
    // k scales the vector from p2 to p1. For p1 = (0, 0), p2 = (10, 0), d = 3 gives k = 0.7, the
    // point (3, 0) and a return of 7; d = 12 gives k = -0.2, (12, 0) and 2.
    double k = (len - d) / len;
    out->Set(p2.x + dx * k, p2.y + dy * k);
    return PointDistance(p2, *out);
}

CDPoint* OffsetPerpendicular(const CDPoint& a, const CDPoint& b, double d, CDPoint* out) {
    double sx = b.x - a.x, sy = b.y - a.y;
    double k = d / VecLength(sx, sy);
    // Goes to the side opposite OffsetLeft: (0, 0) to (10, 0) with d = 2 gives (10, -2), where
    // OffsetLeft adds (0, 2) to its base.
    out->Set(b.x + k * sy, b.y - k * sx);
    return out;
}

CDPoint* OffsetLeft(const CDPoint& a, const CDPoint& b, const CDPoint& base, double d,
                    CDPoint* out) {
    double sx = b.x - a.x, sy = b.y - a.y;
    double len = VecLength(sx, sy);
    double nx = 0.0, ny = 1.0;
    if (len >= kNorm) {
        nx = -sy / len;
        ny = sx / len;
    }
    out->Set(base.x + d * nx, base.y + d * ny);
    return out;
}

CDPoint* ToEllipseFrame(const CDPoint& p, CDPoint* out, const CDPoint& centre, double s, double c) {
    double dx = p.x - centre.x, dy = p.y - centre.y;
    // Shifts first, then turns by minus the angle; FromEllipseFrame undoes this in reverse order
    // with the same s and c.
    out->Set(c * dx + s * dy, -s * dx + c * dy);
    return out;
}

CDPoint* FromEllipseFrame(const CDPoint& v, CDPoint* out, const CDPoint& centre, double s,
                          double c) {
    double x = c * v.x - s * v.y + centre.x;
    double y = s * v.x + c * v.y + centre.y;
    out->Set(x, y);
    return out;
}

int EllipseRadialPoint(const CDPoint& p, const CDPoint& centre, double a, double b, double angle,
                       CDPoint* out) {
    // A flat ellipse has no scaled frame; refuse rather than produce NaN points.
    if (std::fabs(a) < kTiny || std::fabs(b) < kTiny) return 0;
    double s = std::sin(angle), c = std::cos(angle);
    CDPoint f;
    ToEllipseFrame(p, &f, centre, s, c);
    // Dividing by the semi-axes makes the ellipse a unit circle, and dividing by r then lands on
    // it along the ray from the centre, which in general is not the nearest point. With a = 4, b =
    // 2 and f = (4, 2), r is 1.414 and the result (2.828, 1.414).
    double u = f.x / a, v = f.y / b;
    double r = VecLength(u, v);
    if (r < kNorm) return 0;
    CDPoint on(a * u / r, b * v / r);
    FromEllipseFrame(on, out, centre, s, c);
    return 1;
}

int ProjectToEllipse(CDPoint* p, const CDPoint& centre, double a, double b, double angle) {
    // A point this close to the centre has no usable ray, so it stays where it is.
    if (std::fabs(p->x - centre.x) < kEps && std::fabs(p->y - centre.y) < kEps) return 0;
    if (std::fabs(a) < kTiny || std::fabs(b) < kTiny) return 0;
    double s = std::sin(angle), c = std::cos(angle);
    CDPoint f;
    ToEllipseFrame(*p, &f, centre, s, c);
    double u = f.x / a, v = f.y / b;
    double r = VecLength(u, v);
    if (r > kTiny) {
        u /= r;
        v /= r;
    }
    FromEllipseFrame(CDPoint(a * u, b * v), p, centre, s, c);
    return 1;
}

// ---- angles and rotation ----

double AngleOfLine(double x1, double y1, double x2, double y2) {
    double dx = x2 - x1, dy = y2 - y1;
    int quadrant;
    if (dx >= 0.0)
        quadrant = dy >= 0.0 ? 1 : 4;
    else
        quadrant = dy >= 0.0 ? 2 : 3;
    // Vertical lines must leave here, before dy / dx divides by zero.
    if (std::fabs(dx) <= kTiny) return quadrant <= 2 ? kPi / 2.0 : 3.0 * kPi / 2.0;
    // A rightward line answers 0 even when dy is a hair below zero, instead of jumping to 2 pi.
    if (std::fabs(dy) <= kTiny) return (quadrant == 1 || quadrant == 4) ? 0.0 : kPi;
    // The absolute slope gives an acute angle that the quadrant unfolds: (-1, -1) has a = pi/4 in
    // quadrant 3, so 5 pi/4.
    double a = std::atan(std::fabs(dy / dx));
    switch (quadrant) {
        case 1:
            return a;
        case 2:
            return kPi - a;
        case 3:
            return kPi + a;
        default:
            return 2.0 * kPi - a;
    }
}

double ArcSweepAngle(const CDPoint& centre, const CDPoint& start, const CDPoint& end) {
    double a1 = AngleOfLine(centre, start);
    double a2 = AngleOfLine(centre, end);
    // An end angle below the start means the sweep passes +x: from 350 to 10 degrees, -340 + 360 =
    // 20.
    if (a1 > a2) return a2 - a1 + 2.0 * kPi;
    if (std::fabs(a1 - a2) < kEps) return 2.0 * kPi;
    return a2 - a1;
}

CDPoint* RotateVector(CDPoint* out, double x, double y, double angle) {
    // The cosine of a rounded pi/2 is about 6e-17 rather than 0, so quarter turns exchange
    // coordinates instead.
    if (std::fabs(angle - kPi / 2.0) < kSame) {
        out->Set(-y, x);
    } else if (std::fabs(angle + kPi / 2.0) < kSame) {
        out->Set(y, -x);
    } else {
        double s = std::sin(angle), c = std::cos(angle);
        out->Set(x * c - y * s, x * s + y * c);
    }
    return out;
}

CDPoint* RotateCS(double x, double y, CDPoint* out, double s, double c) {
    // Takes sine before cosine, so that one pair of values can serve many points.
    out->Set(x * c - y * s, x * s + y * c);
    return out;
}

CDPoint* RotatePointAbout(CDPoint* out, double cx, double cy, double x, double y, double angle) {
    CDPoint v;
    RotateVector(&v, x - cx, y - cy, angle);
    out->Set(cx + v.x, cy + v.y);
    return out;
}

void RotateIntPoint(int cx, int cy, int x, int y, int* outX, int* outY, double angle) {
    CDPoint r;
    RotatePointAbout(&r, cx, cy, x, y, angle);
    *outX = static_cast<int>(r.x);
    *outY = static_cast<int>(r.y);
}

CDPoint* PlacePoint(CDPoint* out, const CDPoint& p, const CDPoint& origin, const CDPoint& target,
                    double scale, double angle) {
    CDPoint v = p - origin;
    // Scaling comes before the turn; a scale below 1e-12, zero and negatives included, leaves the
    // size alone. An offset of (2, 0) with scale 3 and a quarter turn becomes (6, 0), then (0, 6).
    if (scale >= 1e-12) v = v * scale;
    RotateVector(&v, v.x, v.y, angle);
    out->Set(target.x + v.x, target.y + v.y);
    return out;
}
