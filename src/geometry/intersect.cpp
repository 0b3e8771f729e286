/*
 * Computes crossings of lines, segments, circles and ellipses, clips a segment to a rectangle, and
 * constructs circles, fillets and chamfers. Segment versions solve for the infinite line first and
 * then drop points outside the piece: IntersectSegments filters IntersectLines, and
 * IntersectSegmentEllipse filters IntersectLineEllipse. Lines travel as two points, as a point
 * with a direction, or as coefficients of a x + b y + c = 0. FilletCorner chains the shared-end
 * search, FilletCentre, CircleTangentPoints and the on-segment test, stopping at the first
 * failure. Some functions have written part of their output by the time they return 0, so read
 * results after success.
 */
#include "geometry/intersect.h"

#include <cmath>
#include <utility>

#include "geometry/geometry.h"

namespace {
constexpr double kTiny = 1e-200;
constexpr double kNorm = 1e-20;
constexpr double kSame = 1e-10;
constexpr double kEps = 1e-6;

double Dot(const CDPoint& a, const CDPoint& b) { return a.x * b.x + a.y * b.y; }
double Len(const CDPoint& v) { return VecLength(v.x, v.y); }

// Coefficients (a, b, c) of a x + b y + c = 0 through two points.
void LineCoefficients(double x0, double y0, double x1, double y1, double* a, double* b, double* c) {
    *a = y1 - y0;
    *b = x0 - x1;
    *c = x1 * y0 - y1 * x0;
}

double ZeroBelow(double v, double limit) { return std::fabs(v) < limit ? 0.0 : v; }
}  // namespace

// ---- CDSegment ----

double CDSegment::Distance(const CDPoint& p, CDPoint* nearest) const {
    return PointSegmentDistance(start, end, p, nearest);
}

int CDSegment::Intersect(const CDSegment& other, CDPoint* out) const {
    // Preset because IntersectSegments leaves the output alone on a miss.
    out->Set(0.0, 0.0);
    return IntersectSegments(start, end, other.start, other.end, out);
}

// ---- crossings ----

int IntersectLines(const CDPoint L1[2], const CDPoint L2[2], CDPoint* out) {
    double a1, b1, c1, a2, b2, c2;
    LineCoefficients(L1[0].x, L1[0].y, L1[1].x, L1[1].y, &a1, &b1, &c1);
    LineCoefficients(L2[0].x, L2[0].y, L2[1].x, L2[1].y, &a2, &b2, &c2);
    a1 = ZeroBelow(a1, kEps);
    b1 = ZeroBelow(b1, kEps);
    a2 = ZeroBelow(a2, kEps);
    b2 = ZeroBelow(b2, kEps);
    const double det = a1 * b2 - b1 * a2;
    if (std::fabs(det) < kEps) {
        // Parallel: only two collinear pieces that continue each other from a shared
        // end have a single common point.
        for (int i = 0; i < 2; ++i) {
            for (int j = 0; j < 2; ++j) {
                if (PointDistance(L1[i], L2[j]) >= kEps) continue;
                if (PointDistance(L1[1 - i], L2[1 - j]) < kEps) return 0;
                // Seen from the shared end, a non-negative product means both pieces run the same
                // way and overlap. (0, 0)-(5, 0) and (5, 0)-(9, 0) give -5 * 4 = -20, so (5, 0) is
                // the answer.
                if (Dot(L1[1 - i] - L1[i], L2[1 - j] - L1[i]) >= 0.0) return 0;
                *out = L1[i];
                return 1;
            }
        }
        return 0;
    }
    a1 = ZeroBelow(a1, kSame);
    b1 = ZeroBelow(b1, kSame);
    c1 = ZeroBelow(c1, kSame);
    a2 = ZeroBelow(a2, kSame);
    b2 = ZeroBelow(b2, kSame);
    c2 = ZeroBelow(c2, kSame);
    // Cramer's rule: (0, 0)-(10, 0) and (5, -5)-(5, 5) give b1 = -10, a2 = 10, c2 = -50, det = 100
    // and hence (5, 0).
    out->Set((b1 * c2 - b2 * c1) / det, (c1 * a2 - c2 * a1) / det);
    return 1;
}

int IntersectSegments(const CDPoint& a1, const CDPoint& a2, const CDPoint& b1, const CDPoint& b2,
                      CDPoint* out) {
    const CDPoint l1[2] = {a1, a2};
    const CDPoint l2[2] = {b1, b2};
    CDPoint x;
    if (!IntersectLines(l1, l2, &x)) return 0;
    // x is within a segment when the vectors to its ends point apart; the slack admits a touch at
    // an end.
    if (Dot(a1 - x, a2 - x) > kEps || Dot(b1 - x, b2 - x) > kEps) return 0;
    *out = x;
    return 1;
}

int LineIntersect3(const double l1[3], const double l2[3], double* x, double* y) {
    const double det = l1[0] * l2[1] - l1[1] * l2[0];
    if (det == 0.0) return 0;
    *x = (l1[1] * l2[2] - l2[1] * l1[2]) / det;
    *y = (l2[0] * l1[2] - l1[0] * l2[2]) / det;
    return 1;
}

int LinePolylineCrossing(double x1, double y1, double x2, double y2, int n, const CDPoint* pts,
                         int* segment, CDPoint* out) {
    double seg[3], edge[3];
    LineCoefficients(x1, y1, x2, y2, &seg[0], &seg[1], &seg[2]);
    const CDPoint s1(x1, y1), s2(x2, y2);
    // n counts edges, so pts must hold n + 1 points. Walking backwards reports the crossed edge
    // with the highest index, not the crossing nearest (x1, y1).
    for (int i = n - 1; i >= 0; --i) {
        LineCoefficients(pts[i].x, pts[i].y, pts[i + 1].x, pts[i + 1].y, &edge[0], &edge[1],
                         &edge[2]);
        CDPoint x;
        if (!LineIntersect3(seg, edge, &x.x, &x.y)) continue;
        if (Dot(x - s1, x - s2) <= 0.0 && Dot(x - pts[i], x - pts[i + 1]) <= 0.0) {
            if (segment) *segment = i;
            *out = x;
            return 1;
        }
    }
    return 0;
}

int IntersectLineCircle(const CDPoint line[2], const CDPoint& centre, double r, CDPoint out[2]) {
    CDPoint foot;
    const double d = PointLineDistance(line[0], line[1], centre, &foot);
    if (std::fabs(d) >= kEps) {
        // A tangent still reports 2, with both points at the foot.
        if (std::fabs(d - r) < kEps) {
            out[0] = out[1] = foot;
            return 2;
        }
        if (d > r) return 0;
        // Half the chord: r = 5 and d = 3 give h = 4. The centre-to-foot vector, turned a quarter
        // and rescaled from d to h, runs along the line, and the second point mirrors the first
        // about the foot.
        const double h = std::sqrt(r * r - d * d);
        CDPoint v;
        RotateVector(&v, foot.x - centre.x, foot.y - centre.y, kPi / 2.0);
        v = v * (h / d);
        out[0] = foot + v;
        out[1] = foot * 2.0 - out[0];
        return 2;
    }
    // When the line passes through the centre, centre-to-foot has no usable direction, so a line
    // point away from the centre supplies it.
    CDPoint v = line[0] - centre;
    if (Len(v) < kEps) {
        v = line[1] - centre;
        if (Len(v) < kEps) return 0;
    }
    out[0] = centre + v * (r / Len(v));
    out[1] = centre * 2.0 - out[0];
    return 2;
}

int IntersectCircles(const CDPoint& c1, double r1, const CDPoint& c2, double r2, CDPoint out[2]) {
    const CDPoint p = c2 - c1;
    const double D = Len(p);
    const double s = r1 + r2, e = r1 - r2;
    // A compares the centre distance with outer contact, B with inner contact. Near zero means
    // tangency; A > 0 means apart, B < 0 one circle within the other.
    const double A = D - s, B = D - std::fabs(e);
    if (std::fabs(A) >= kEps && std::fabs(B) >= kEps) {
        if (A > 0.0 || B < 0.0) return 0;
        // h is the distance from c1 to the common chord and k half that chord. With r1 = r2 = 5
        // and D = 6, h = 3, k2 = 2 * 8 = 16 and k = 4.
        const double h = (D + s * e / D) / 2.0;
        const double k2 = (r1 - h) * (r1 + h);
        const double k = k2 > 0.0 ? std::sqrt(k2) : 0.0;
        const CDPoint q = c1 + p * (h / D);
        const CDPoint w = p * (k / D);
        CDPoint t;
        RotateVector(&t, w.x, w.y, kPi / 2.0);
        out[0] = q + t;
        RotateVector(&t, w.x, w.y, -kPi / 2.0);
        out[1] = q + t;
        return 2;
    }
    // Negating r2 for inner contact lets one weighted mean serve both tangencies: r1 = 5 at (0, 0)
    // and r2 = 2 at (3, 0) give 15 / 3, the point (5, 0). Equal concentric circles bring t to zero
    // and report nothing.
    if (std::fabs(B) < kEps) r2 = -r2;
    const double t = r1 + r2;
    if (std::fabs(t) < kEps) return 0;
    out[0] = (c1 * r2 + c2 * r1) * (1.0 / t);
    return 1;
}

int IntersectLineEllipse(const CDPoint& p0, const CDPoint& u, const CDPoint& centre, double a,
                         double b, double angle, CDPoint out[2]) {
    const bool turned = angle != 0.0;
    const double sn = turned ? std::sin(angle) : 0.0;
    const double cs = turned ? std::cos(angle) : 1.0;
    CDPoint pf = p0 - centre, uf = u;
    if (turned) {
        ToEllipseFrame(p0, &pf, centre, sn, cs);
        // u is a direction, so it is turned without subtracting the ellipse's centre.
        ToEllipseFrame(u, &uf, CDPoint(), sn, cs);
    }
    const double px = pf.x, py = pf.y, ux = uf.x, uy = uf.y;
    const double a2 = a * a, b2 = b * b;
    // For a unit u, f is the signed distance of the line from the centre, and l the square of the
    // distance at which a line of this direction is tangent. D is thus negative for a miss, zero
    // for a tangent and positive for two crossings.
    const double f = ux * py - uy * px;
    const double l = a2 * uy * uy + b2 * ux * ux;
    double D = l - f * f;
    if (D < 0.0) {
        if (D <= -kEps) return 0;
        D = 0.0;
    }
    CDPoint pts[2];
    int n = 0;
    if (std::fabs(uy) >= kEps && std::fabs(ux) >= kEps) {
        const double x0 = -a2 * uy * f / l;
        const double hx = a * b * ux * std::sqrt(D) / l;
        double xs[2];
        if (std::fabs(hx) >= kEps) {
            xs[0] = x0 - hx;
            xs[1] = x0 + hx;
            n = 2;
        } else {
            xs[0] = x0;
            n = 1;
        }
        for (int i = 0; i < n; ++i) pts[i].Set(xs[i], (f + uy * xs[i]) / ux);
    } else if (std::fabs(uy) >= kEps) {
        // Vertical line: a = 5, b = 10, px = 3 give F = 16 and y = 10 / 5 * 4 = 8. The +y point
        // comes first whatever the sign of uy, so output order need not follow u.
        const double F = a2 - px * px;
        if (F < -kEps) return 0;
        if (F >= kEps) {
            const double y = b / a * std::sqrt(F);
            pts[0].Set(px, y);
            pts[1].Set(px, -y);
            n = 2;
        } else {
            pts[0].Set(px, 0.0);
            n = 1;
        }
    } else {
        const double E = b2 - py * py;
        if (E < -kEps) return 0;
        if (E >= kEps) {
            const double x = a / b * std::sqrt(E);
            pts[0].Set(x, py);
            pts[1].Set(-x, py);
            n = 2;
        } else {
            pts[0].Set(0.0, py);
            n = 1;
        }
    }
    for (int i = 0; i < n; ++i) {
        if (turned)
            FromEllipseFrame(pts[i], &out[i], centre, sn, cs);
        else
            out[i] = pts[i] + centre;
    }
    return n;
}

int IntersectSegmentEllipse(CDPoint out[2], const CDPoint segment[2], const CDPoint& centre,
                            double a, double b, double angle, BOOL insideOnly) {
    const CDPoint dir = segment[1] - segment[0];
    // UnitVector can turn a vanishing vector into (1, 0), which would report crossings of an
    // unrelated horizontal line.
    if (Len(dir) < kNorm) return 0;
    CDPoint u;
    UnitVector(&u, dir);
    CDPoint pts[2];
    const int n = IntersectLineEllipse(segment[0], u, centre, a, b, angle, pts);
    int kept = 0;
    for (int i = 0; i < n; ++i) {
        if (insideOnly && !IsPointOnSegment(segment[0], segment[1], pts[i])) continue;
        out[kept++] = pts[i];
    }
    return kept;
}

int ClipSegmentToRect(int left, int top, int right, int bottom, CDPoint* p, CDPoint* q) {
    CDPoint e[2] = {*p, *q};
    // e is captured by reference, so each pass works on the segment as already shortened. Edges
    // act as infinite lines, and a hit beyond a corner is trimmed by a later pass: in the square 0
    // to 10, (-10, -5)-(10, 15) becomes (-5, 0)-(5, 10), then the left pass gives (0, 5)-(5, 10).
    auto cross = [&](double x0, double y0, double x1, double y1, CDPoint* end) {
        const CDPoint edge[2] = {CDPoint(x0, y0), CDPoint(x1, y1)};
        CDPoint x;
        if (IntersectLines(e, edge, &x)) *end = x;
    };
    // y grows downwards: top is the smaller y.
    {
        // Ordering by index rather than by swapping keeps p and q in their original order. A
        // segment that merely reaches the top line from above, or lies on it, returns 0 with *p
        // and *q unchanged.
        const int lo = e[0].y <= e[1].y ? 0 : 1, hi = 1 - lo;
        if (e[lo].y < top && top < e[hi].y)
            cross(left, top, right, top, &e[lo]);
        else if (top >= e[hi].y)
            return 0;
    }
    {
        const int lo = e[0].y <= e[1].y ? 0 : 1, hi = 1 - lo;
        if (e[lo].y < bottom && bottom < e[hi].y)
            cross(left, bottom, right, bottom, &e[hi]);
        else if (bottom <= e[lo].y)
            return 0;
    }
    {
        const int lo = e[0].x <= e[1].x ? 0 : 1, hi = 1 - lo;
        if (e[lo].x < right && right < e[hi].x)
            cross(right, top, right, bottom, &e[hi]);
        else if (right <= e[lo].x)
            return 0;
    }
    {
        const int lo = e[0].x <= e[1].x ? 0 : 1, hi = 1 - lo;
        if (e[lo].x < left && left < e[hi].x)
            cross(left, top, left, bottom, &e[lo]);
        else if (left >= e[hi].x)
            return 0;
    }
    *p = e[0];
    *q = e[1];
    return 17;
}

// ---- constructions ----

int CircleFrom3Points(double x1, double y1, double x2, double y2, double x3, double y3,
                      CDPoint* centre, double* radius, int* status, int* orientation) {
    int st = kCircleFound;
    if (orientation) *orientation = 0;
    const CDPoint p1(x1, y1), p2(x2, y2), p3(x3, y3);
    if (p1 == p3) {
        // A closed pick: the circle is centred on the repeated point.
        const double r = PointDistanceH(p1, p2);
        *centre = p3;
        *radius = r;
        st = r == 0.0 ? kCircleZeroRadius : kCircleFound;
    } else {
        const CDPoint d1 = p2 - p1, d2 = p3 - p2;
        // Cross product of successive chords: near zero the points are collinear and have no
        // circle, otherwise its sign sets orientation.
        const double t = d1.x * d2.y - d1.y * d2.x;
        if (t >= -kNorm && t <= kNorm) {
            st = kCircleNone;
        } else {
            if (t < 0.0 && orientation) *orientation = 1;
            const CDPoint m1 = (p1 + p2) * 0.5, m2 = (p2 + p3) * 0.5;
            // Perpendicular bisectors of the two chords. For (0, 0), (2, 0), (2, 2) they read 2x -
            // 2 = 0 and 2y - 2 = 0, so the centre is (1, 1).
            const double l1[3] = {d1.x, d1.y, -Dot(d1, m1)};
            const double l2[3] = {d2.x, d2.y, -Dot(d2, m2)};
            CDPoint c;
            if (!LineIntersect3(l1, l2, &c.x, &c.y)) {
                st = kCircleNone;
            } else {
                *centre = c;
                *radius = PointDistanceH(c, p1);
            }
        }
    }
    if (status) *status = st;
    return st;
}

int CircleTangentPoints(double cx, double cy, double r, const CDPoint& p, CDPoint out[2]) {
    double dx = p.x - cx, dy = p.y - cy;
    const double r2 = r * r;
    const double l = dx * dx + dy * dy;
    if (r2 >= l) return 0;
    const bool swapped = std::fabs(dy) < kEps;
    // y is later found by dividing by dy, so a near-zero dy exchanges the axes here and again on
    // output. With r = 3 and p 5 to the right of the centre, xs is +-2.4 and y 1.8, giving offsets
    // (1.8, +-2.4).
    if (swapped) std::swap(dx, dy);
    const double m = r2 * dx;
    const double t = std::sqrt(m * m - l * (r2 * r2 - dy * dy * r2));
    const double xs[2] = {(m + t) / l, (m - t) / l};
    for (int i = 0; i < 2; ++i) {
        const double y = (r2 - dx * xs[i]) / dy;
        if (swapped)
            out[i].Set(y + cx, xs[i] + cy);
        else
            out[i].Set(xs[i] + cx, y + cy);
    }
    return 1;
}

// Callers here need exactly 1: identical segments, or a zero-length one at the other's end, count
// 2 and define no corner.
int CountSharedEnds(const CDPoint& A0, const CDPoint& A1, const CDPoint& B0, const CDPoint& B1,
                    CDPoint* common) {
    const CDPoint* pairs[4][2] = {{&A0, &B0}, {&A0, &B1}, {&A1, &B0}, {&A1, &B1}};
    int n = 0;
    for (auto& pr : pairs) {
        if (PointsEqual(*pr[0], *pr[1])) {
            ++n;
            if (common) *common = *pr[0];
        }
    }
    return n;
}

CDPoint FarEnd(const CDPoint& a0, const CDPoint& a1, const CDPoint& p) {
    return PointsEqual(a0, p) ? a1 : a0;
}

BOOL IsPointOnSegment(const CDPoint& a, const CDPoint& b, const CDPoint& p) {
    const double d1 = PointDistance(a, p), d2 = PointDistance(b, p);
    const double sum = d1 + d2;
    if (sum == 0.0) return TRUE;
    // m divides a-b in the ratio of p's distances, which reproduces p when p lies on the segment.
    // On (0, 0)-(10, 0), p = (4, 0) gives x = 4, but p = (12, 0) gives 120 / 14 = 8.57.
    const CDPoint m = (a * d2 + b * d1) * (1.0 / sum);
    return PointsEqual(m, p);
}

int FilletCentre(const CDPoint& A0, const CDPoint& A1, const CDPoint& B0, const CDPoint& B1,
                 double r, CDPoint* centre) {
    const CDPoint sA = A0 - A1, sB = B0 - B1;
    const double lA = Len(sA), lB = Len(sB);
    if (lA < kTiny || lB < kTiny) return 0;  // a point has no direction to fillet against
    const double cs = Dot(sA, sB) / (lA * lB);
    if (std::fabs(std::fabs(cs) - 1.0) < kEps) return 0;
    CDPoint c;
    if (CountSharedEnds(A0, A1, B0, B1, &c) != 1) return 0;
    const CDPoint vA = FarEnd(A0, A1, c) - c;
    CDPoint vB = FarEnd(B0, B1, c) - c;
    // Equal lengths make vA + vB bisect the corner.
    vB = vB * (Len(vA) / Len(vB));
    const CDPoint h = vA + vB;
    const double lh = Len(h);
    if (lh < kEps) return 0;
    // sn is the sine of half the corner angle, and the centre lies r / sn from the corner. Legs
    // (10, 0) and (0, 5) with r = 2 give h = (10, 10), sn = 0.7071 and an offset of (2, 2).
    const double sn = std::fabs(CrossProduct(vA.x, vA.y, h.x, h.y)) / (Len(vA) * lh);
    *centre = c + h * (r / (sn * lh));
    return 1;
}

int FilletCorner(const CDPoint& A0, const CDPoint& A1, const CDPoint& B0, const CDPoint& B1,
                 double r, CDPoint* corner, CDPoint* centre, CDPoint tangents[2]) {
    if (CountSharedEnds(A0, A1, B0, B1, corner) != 1) return 0;
    if (!FilletCentre(A0, A1, B0, B1, r, centre)) return 0;
    if (!CircleTangentPoints(centre->x, centre->y, r, *corner, tangents)) return 0;
    // Rejects a radius too large for the legs: with legs 10 and 5 at a right angle, r = 6 puts one
    // tangent point past the end of the shorter leg.
    for (int i = 0; i < 2; ++i)
        if (!IsPointOnSegment(A0, A1, tangents[i]) && !IsPointOnSegment(B0, B1, tangents[i]))
            return 0;
    // Orders the tangent points so that the sweep from first to second, seen from the corner, is
    // at most half a turn.
    if (ArcSweepAngle(*corner, tangents[0], tangents[1]) > kPi)
        SwapPoints(&tangents[0], &tangents[1]);
    return 1;
}

int ChamferPoints(const CDPoint& A0, const CDPoint& A1, const CDPoint& B0, const CDPoint& B1,
                  double d, CDPoint* corner, CDPoint out[2]) {
    if (CountSharedEnds(A0, A1, B0, B1, corner) != 1) return 0;
    CDPoint u;
    UnitVector(&u, FarEnd(A0, A1, *corner) - *corner);
    out[0] = *corner + u * d;
    UnitVector(&u, FarEnd(B0, B1, *corner) - *corner);
    out[1] = *corner + u * d;
    // A d longer than a leg puts its point past that leg's end and fails here, after corner and
    // out have been written.
    for (int i = 0; i < 2; ++i)
        if (!IsPointOnSegment(A0, A1, out[i]) && !IsPointOnSegment(B0, B1, out[i])) return 0;
    return 1;
}
