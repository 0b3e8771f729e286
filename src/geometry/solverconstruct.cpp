/*
 * Builds circles and lines that touch lines, circles and ellipses, starting from picks that say
 * roughly where the contact should be. Some cases have closed formulas; the others refine a guess
 * by projecting a centre or a distant probe onto the curves until it stops moving. A circle or
 * ellipse offers a near and a far foot point, so NearerFootPoint chooses one by the pick before a
 * loop starts, and the loop keeps that mode to stay on one branch. Nothing is stored between
 * calls. Results go through output pointers, and the loops that write centre and radius at each
 * step leave them changed even when they end with 0.
 */
#include "geometry/solverconstruct.h"

#include <cmath>
#include <utility>

#include "geometry/ellipse.h"
#include "geometry/geometry.h"
#include "geometry/intersect.h"
#include "geometry/solveintersect.h"

namespace {
// kTiny catches lengths that are practically zero before a division, while kEps is the working
// tolerance for points that coincide and iterations that have settled.
constexpr double kTiny = 1e-200;
constexpr double kEps = 1e-6;

double Dot(const CDPoint& a, const CDPoint& b) { return a.x * b.x + a.y * b.y; }
double Len(const CDPoint& v) { return std::hypot(v.x, v.y); }
// A quarter turn counter-clockwise that keeps the length: (1, 0) becomes (0, 1). It turns a normal
// into a tangent direction and back.
CDPoint Rot90(const CDPoint& v) { return {-v.y, v.x}; }

// A probe far out on the perpendicular to p - t through t.
CDPoint FarProbe(const CDPoint& t, const CDPoint& p) {
    // If the line from p touches the curve at t, the probe lies on the normal at t, so projecting
    // it gives t again and the iteration rests. With the unit circle at the origin, p = (2, 0) and
    // t = (0.5, 0.866), the offset is (866, 1500), which is 1732 times t. The offset grows with
    // the distance from p to t and vanishes when they coincide.
    return t + CDPoint(-(p.y - t.y), p.x - t.x) * 1000.0;
}

bool MovedLessThan(const CDPoint& a, const CDPoint& b, double tol) {
    // The test is per axis, not on the length: a move of 0.9 tol in both x and y passes although
    // it is about 1.27 tol long.
    return std::fabs(a.x - b.x) < tol && std::fabs(a.y - b.y) < tol;
}

// Walks from the source through the centre by len - r for the near foot or len + r for the far
// one. For r = 2 about the origin and p = (5, 0), the factors 3/5 and 7/5 give (2, 0) at distance
// 3 and (-2, 0) at distance 7. From inside, p = (1, 0), the near factor is -1 and the walk goes
// outwards to (2, 0). An arc's sweep is not considered.
double CircularFoot(const SolverCurve& e, const CDPoint& p, const CDPoint& hint, CDPoint* foot,
                    double* distance, bool far) {
    const CDPoint& c = e.centre;
    const double r = e.a;
    const double sign = far ? 1.0 : -1.0;
    CDPoint v = c - p;
    double len = VecLength(v.x, v.y);
    CDPoint from = p;
    if (len < kTiny) {
        // The source at the centre: the hint gives the direction.
        v = c - hint;
        len = VecLength(v.x, v.y);
        // Seen from the centre, the whole circle is equally far away, so a hint already on it is
        // kept as the foot.
        if (std::fabs(len - r) < kTiny) {
            *foot = hint;
            *distance = r;
            return r;
        }
        // Source and hint both at the centre leave no direction at all; the point at angle zero is
        // taken so that the division below is not reached with a zero length.
        if (len < kTiny) {
            foot->Set(c.x + r, c.y);
            *distance = r;
            return r;
        }
        // v and len were measured from the hint, so the walk has to start there too.
        from = hint;
    }
    *foot = from + v * ((len + sign * r) / len);
    *distance = far ? len + r : std::fabs(len - r);
    // Two different distances leave this function: *distance belongs to the source, the return
    // value to the hint. The foot is written first, so a caller passing one variable as both hint
    // and foot gets 0 back; the iterations do that and ignore the return value.
    return PointDistance(hint, *foot);
}

double FootPoint(const SolverCurve& e, const CDPoint& p, const CDPoint& hint, CDPoint* foot,
                 double* distance, bool far) {
    if (e.IsLine()) {
        *distance = LineFootPoint(e.start, e.end, p, foot);
        // A line has a single foot, so far is ignored and both modes return 0. The tie in
        // NearerFootPoint then yields mode 1, which makes no difference for a line.
        return 0.0;
    }
    if (e.IsCircular()) return CircularFoot(e, p, hint, foot, distance, far);
    if (e.IsElliptic()) {
        const SolverCurve form = e.kind == kCurveEllipse ? EllipseAsEllipticArc(e) : e;
        *distance = EllipseFootPoint(form, p, hint, foot, far ? 1 : 0);
        return PointDistance(hint, *foot);
    }
    // Other kinds leave foot and distance untouched, so a caller that may meet them has to
    // initialise both.
    return 0.0;
}

// The two starts of an iteration for circles of radius R: the centres of the circles
// through both picks, or their midpoint when the picks are farther apart than 2R.
int ChordStarts(const CDPoint& q1, const CDPoint& q2, double R, CDPoint starts[2]) {
    // Exchanging the two points gives the centre on the other side of the chord. For (0, 0), (6,
    // 0) and R = 5 the starts are (3, 4) and (3, -4); for R = 2 the picks are farther apart than 4
    // and the single start is (3, 0).
    if (CentreFromChordRadius(q1, q2, R, &starts[0]) &&
        CentreFromChordRadius(q2, q1, R, &starts[1]))
        return 2;
    starts[0] = (q1 + q2) * 0.5;
    return 1;
}

SolverCurve AsLine(const SolverCurve& e) {
    // A guideline becomes a line through the same two points; other kinds are copied unchanged.
    return e.kind == kCurveGuideline ? LineCurve(e.start, e.end) : e;
}
}  // namespace

// ---- foot points and tangent points ----

double FootPointNear(const SolverCurve& e, const CDPoint& source, const CDPoint& hint,
                     CDPoint* foot, double* distance) {
    return FootPoint(e, source, hint, foot, distance, false);
}

double FootPointFar(const SolverCurve& e, const CDPoint& source, const CDPoint& hint, CDPoint* foot,
                    double* distance) {
    return FootPoint(e, source, hint, foot, distance, true);
}

double FootPointMode(const SolverCurve& e, int mode, const CDPoint& source, const CDPoint& hint,
                     CDPoint* foot, double* distance) {
    // Mode 1 selects the far foot and other values the near one, matching what NearerFootPoint
    // returns.
    return FootPoint(e, source, hint, foot, distance, mode == 1);
}

// Nearer refers to the hint, not to the source: both feet are computed and the one closer to the
// hint wins, with ties going to the far foot. The returned mode is meant to be passed to
// FootPointMode in later steps.
int NearerFootPoint(const SolverCurve& e, const CDPoint& source, const CDPoint& hint, CDPoint* foot,
                    double* distance) {
    // Locals hold both feet until the choice is made, so the caller may pass the same variable as
    // hint and foot. They start at the hint, which is therefore the result, with distance 0, for a
    // kind that FootPoint does not handle.
    CDPoint f0 = hint, f1 = hint;
    double d0 = 0.0, d1 = 0.0;
    const double r0 = FootPointNear(e, source, hint, &f0, &d0);
    const double r1 = FootPointFar(e, source, hint, &f1, &d1);
    if (r1 > r0) {
        *foot = f0;
        *distance = d0;
        return 0;
    }
    *foot = f1;
    *distance = d1;
    return 1;
}

std::vector<CDPoint> CenterTangentPointsCircle(const CDPoint& p, double radius,
                                               const CDPoint& centre) {
    // With p on the centre the two points define no line.
    if (PointDistance(p, centre) < kEps) return {};
    const CDPoint line[2] = {p, centre};
    CDPoint out[2];
    if (IntersectLineCircle(line, centre, radius, out) != 2) return {};
    // Towards p first.
    if (PointDistance2(out[1], p) < PointDistance2(out[0], p)) std::swap(out[0], out[1]);
    return {out[0], out[1]};
}

// Segment i runs from vertices[i] to vertices[i + 1], so the array must hold n + 1 points. A zero
// or negative n gives an empty result.
std::vector<CDPoint> FootPointsOnSegments(const CDPoint& p, const CDPoint* vertices, int n) {
    std::vector<CDPoint> feet(n > 0 ? n : 0);
    for (int i = 0; i < n; ++i) PointLineDistance(vertices[i], vertices[i + 1], p, &feet[i]);
    return feet;
}

std::vector<CDPoint> FootPointsOnLine(const CDPoint& p, const CDPoint* vertices, int n) {
    return FootPointsOnSegments(p, vertices, n);
}

std::vector<CDPoint> CenterTangentPointsEllipse(const CDPoint& p, const CDPoint& reference,
                                                const SolverCurve& e) {
    const SolverCurve form = e.kind == kCurveEllipse ? EllipseAsEllipticArc(e) : e;
    // The order is fixed: index 0 holds the near foot and index 1 the far one.
    std::vector<CDPoint> out(2);
    EllipseFootPoint(form, p, reference, &out[0], 0);
    EllipseFootPoint(form, p, reference, &out[1], 1);
    return out;
}

std::vector<CDPoint> TangentPointsCircleFromPoint(const CDPoint& p, double radius,
                                                  const CDPoint& centre) {
    CDPoint out[2];
    if (!CircleTangentPoints(centre.x, centre.y, radius, p, out)) return {};
    return {out[0], out[1]};
}

CDPoint CurveNearestPoint(const SolverCurve& e, const CDPoint& p) {
    // Starting from p means that a kind without a branch below returns p itself. For circles and
    // ellipses no end of the sweep is passed on, so the answer refers to the full curve.
    CDPoint out = p;
    if (e.IsLine()) {
        PointSegmentDistance(e.start, e.end, p, &out);
    } else if (e.IsCircular()) {
        PointAtDistance(p, e.centre, e.a, &out);
    } else if (e.IsElliptic()) {
        const SolverCurve form = e.kind == kCurveEllipse ? EllipseAsEllipticArc(e) : e;
        EllipseNearestPoint(e.centre, form.start, e.a, e.b, e.angle, p, p, &out);
    }
    return out;
}

std::vector<CDPoint> TangentPointsEllipseFromPoint(const CDPoint& p, const CDPoint& start,
                                                   const SolverCurve& e) {
    // The start point is first brought onto the curve, because the iteration needs a first
    // touching point. Each step then sets a probe on the perpendicular at t and replaces t by the
    // probe's foot, until t is the point where the line from p touches.
    CDPoint t = CurveNearestPoint(e, start);
    if (PointDistance(p, e.centre) < kEps) return {};
    double d = 0.0;
    CDPoint s = FarProbe(t, p);
    const int mode = NearerFootPoint(e, s, t, &t, &d);
    CDPoint onP;
    FootPointNear(e, p, p, &onP, &d);
    // When p is its own foot it lies on the curve and is itself the touching point. A second point
    // of the tangent is returned instead, so that the caller still gets a direction.
    if (MovedLessThan(onP, p, kEps)) return {CurveTangentSecondPoint(e, p)};
    bool settled = false;
    for (int i = 0; i < 20 && !settled; ++i) {
        const CDPoint prev = t;
        s = FarProbe(t, p);
        FootPointMode(e, mode, s, t, &t, &d);
        settled = MovedLessThan(t, prev, kEps);
    }
    if (!settled) return {};
    // Here t has run into p and the two no longer span a line. The probe lies along the normal, so
    // a step at right angles to it moves along the tangent.
    if (MovedLessThan(t, p, kEps)) return {t + CDPoint(-(s.y - t.y), s.x - t.x) * 0.01};
    return {t};
}

// ---- circles of radius R through P tangent to an object ----

namespace {
// The centres of radius-R circles touching the object lie on the offset of its tangent
// at the touch point; those through P on the circle of radius R about P. Each step
// crosses the two local lines.
int RadiusTangentIterate(double R, const CDPoint& q, const CDPoint& p, const CDPoint& n,
                         const SolverCurve& e, const CDPoint* starts, int nStarts,
                         CDPoint* centre) {
    // One slot per start. With a single start ok[1] stays false, so the comparison of two results
    // at the end is not reached.
    CDPoint found[2];
    bool ok[2] = {false, false};
    for (int k = 0; k < nStarts; ++k) {
        CDPoint x = starts[k], t;
        double d = 0.0;
        // The mode is chosen once, by the foot nearer to n, and kept for all steps from this
        // start.
        const int mode = NearerFootPoint(e, x, n, &t, &d);
        for (int step = 0; step < 500; ++step) {
            const CDPoint prev = x;
            FootPointMode(e, mode, x, t, &t, &d);
            const CDPoint u = x - t, w = x - p;
            const double l1 = Len(u), l2 = Len(w);
            // The point at distance R from the foot t towards x, through which the object's offset
            // line passes; b below is its counterpart on the circle about p. If x sits on t, there
            // is no direction and t itself is used.
            const CDPoint a = t + u * (l1 < kEps ? 0.0 : R / l1);
            const CDPoint b = p + w * (l2 < kEps ? 0.0 : R / l2);
            const double c = u.x * w.y - u.y * w.x;
            // Solves for the point a + Rot90(u) * s on the line through b perpendicular to w. For
            // the line y = 0, p = (0, 1), R = 1 and x = (1, 2): a = (1, 1), b = (0.707, 1.707), c
            // = -2 and s = -0.207, so x becomes (1.414, 1). The next step lands on the solution
            // (1, 1). Parallel directions have no crossing and take s = 1.
            double s = std::fabs(c) < kEps ? 1.0 : Dot(b - a, w) / c;
            // Nearly parallel lines cross very far away; a sideways step as long as u keeps the
            // iteration in the neighbourhood.
            if (std::fabs(s) > 10000.0) s = 1.0;
            x = a + Rot90(u) * s;
            if (PointsNearlyEqual(x, prev)) {
                ok[k] = true;
                found[k] = x;
                break;
            }
        }
    }
    if (!ok[0] && !ok[1]) return 0;
    if (ok[0] != ok[1]) {
        *centre = ok[0] ? found[0] : found[1];
        return 1;
    }
    // Both starts converged, so the circle that passes closer to the pick q is taken, the second
    // one on a tie.
    const double e1 = std::fabs(PointDistance(q, found[0]) - R);
    const double e2 = std::fabs(PointDistance(q, found[1]) - R);
    *centre = e1 < e2 ? found[0] : found[1];
    return 1;
}

// Starts from the centres of the two radius-R circles through n and p, or their midpoint.
int RadiusTangentStarts(double R, const CDPoint& p, const CDPoint& n, bool lineRule,
                        CDPoint starts[2], CDPoint* direct) {
    CDPoint c1, c2;
    const int h1 =
        lineRule ? CenterOfRadiusThrough2Points(R, n, p, &c1) : CentreFromChordRadius(n, p, R, &c1);
    const int h2 =
        lineRule ? CenterOfRadiusThrough2Points(R, p, n, &c2) : CentreFromChordRadius(p, n, R, &c2);
    if (h1 && h2) {
        // The centres coincide when n and p are about 2R apart. The solution is then already in
        // *direct, and the 0 returned here means solved, not failed: callers turn it into 1.
        if (PointsNearlyEqual(c1, c2)) {
            *direct = c1;
            return 0;
        }
        starts[0] = c1;
        starts[1] = c2;
        return 2;
    }
    starts[0] = (n + p) * 0.5;
    return 1;
}
}  // namespace

int RadiusTangentPointCircle(double R, const CDPoint& q, const CDPoint& p, const CDPoint& n,
                             const SolverCurve& e, CDPoint* centre) {
    if (!e.IsCurve()) return 0;
    // p is the touching point itself, so the centre lies on the ray from e's centre through n, at
    // distance R + a, which makes the circles touch from outside. With a = 2, R = 3 and n = (2, 0)
    // about the origin, the factor 5/2 gives (5, 0).
    if (PointDistance(n, p) < kEps) {
        *centre = e.centre + (n - e.centre) * ((R + e.a) / e.a);
        return 1;
    }
    CDPoint starts[2];
    const int ns = RadiusTangentStarts(R, p, n, false, starts, centre);
    if (ns == 0) return 1;
    return RadiusTangentIterate(R, q, p, n, e, starts, ns, centre);
}

int RadiusTangentPointLine(double R, const CDPoint& q, const CDPoint& p, const CDPoint& n,
                           const SolverCurve& e, CDPoint* centre) {
    if (!e.IsLine()) return 0;
    // With p on the line the circle must touch at p, so its centre is on the normal there, R away
    // on the side of q.
    if (LineFootPoint(e.start, e.end, p, nullptr) < kEps) {
        CDPoint fq;
        const double dq = LineFootPoint(e.start, e.end, q, &fq);
        if (dq >= kEps) {
            *centre = p + (q - fq) * (R / dq);
            return 1;
        }
        // q lies on the line too and names no side, so a fixed rule decides. Of the two points on
        // the line at distance R from p the one with larger x is turned by 90 degrees, putting the
        // centre above the line. On a vertical line the lower point is used, (0, -R) turns into
        // (R, 0), and the centre is on the right.
        const CDPoint line[2] = {e.start, e.end};
        CDPoint x[2];
        if (IntersectLineCircle(line, p, R, x) != 2) return 0;
        int pick = x[1].x > x[0].x ? 1 : 0;
        if (std::fabs(x[0].x - x[1].x) < kEps) pick = x[1].y < x[0].y ? 1 : 0;
        *centre = p + Rot90(x[pick] - p);
        return 1;
    }
    CDPoint starts[2];
    const int ns = RadiusTangentStarts(R, p, n, true, starts, centre);
    if (ns == 0) return 1;
    return RadiusTangentIterate(R, q, p, n, AsLine(e), starts, ns, centre);
}

int RadiusTangentPointEllipse(double R, const CDPoint& q, const CDPoint& p, const CDPoint& n,
                              const SolverCurve& e, CDPoint* centre) {
    if (!e.IsCurve()) return 0;
    // p is the touching point. Turning the two points at distance R along the tangent gives the
    // two centres on the normal, and the one farther from the ellipse's centre, on the outer side,
    // is kept.
    if (PointDistance(n, p) < kEps) {
        const CDPoint line[2] = {n, CurveTangentSecondPoint(e, n)};
        CDPoint x[2];
        if (SolveLineCircle(p, R, line, x) != 2) return 0;
        const CDPoint c1 = p + Rot90(x[0] - p), c2 = p + Rot90(x[1] - p);
        *centre = PointDistance(c1, e.centre) > PointDistance(c2, e.centre) ? c1 : c2;
        return 1;
    }
    CDPoint starts[2];
    const int ns = RadiusTangentStarts(R, p, n, false, starts, centre);
    if (ns == 0) return 1;
    return RadiusTangentIterate(R, q, p, n, e, starts, ns, centre);
}

// ---- circles of radius R tangent to two objects ----

int RadiusTangentTwoLines(const SolverCurve& l1, const SolverCurve& l2, const CDPoint& q1,
                          const CDPoint& q2, double R, CDPoint* centre) {
    const CDPoint d = l1.start - l1.end, e = l2.start - l2.end;
    const double ld = Len(d), le = Len(e);
    if (ld < kTiny || le < kTiny) return 0;
    // The cosine of the angle between the lines is within 1e-6 of 1 or -1, so they count as
    // parallel and have no corner to fit a circle into.
    if (std::fabs(std::fabs(Dot(d, e)) / (ld * le) - 1.0) < kEps) return 0;
    const CDPoint a1[2] = {l1.start, l1.end}, a2[2] = {l2.start, l2.end};
    CDPoint x;
    if (!SolveLineLine(a1, a2, &x)) return 0;
    // The directions from the crossing to the picks decide which of the four corners receives the
    // circle.
    const CDPoint a = q1 - x, b = q2 - x;
    const double la = Len(a), lb = Len(b);
    if (lb < 1e-20) return 0;
    // Scaling b to the length of a makes the sum run along the bisector. With the crossing at the
    // origin, picks (4, 0) and (0, 2) and R = 1: s = (4, 4), the sine of the half angle is 0.707,
    // and the centre lies 1.414 along the bisector at (1, 1).
    const CDPoint s = a + b * (la / lb);
    const double ls = Len(s);
    if (ls < kEps || la * ls < 1e-20) return 0;
    const double sinPhi = std::fabs(a.x * s.y - a.y * s.x) / (la * ls);
    if (!(sinPhi > 0.0)) return 0;
    *centre = x + s * (R / sinPhi / ls);
    return 1;
}

int RadiusTangentLineCircle(const SolverCurve& l, const SolverCurve& k, const CDPoint& pl,
                            const CDPoint& pk, double R, CDPoint* centre) {
    const CDPoint c = k.centre;
    const double r = k.a;
    CDPoint g;
    const double a = LineFootPoint(l.start, l.end, c, &g);
    // The line already touches the circle, at g. The new circle stands on the same side of the
    // line and touches the old one from outside, so the centres are r + R apart with heights r and
    // R, which leaves 2 * sqrt(r * R) along the line. For r = 4 and R = 1 that is 4, and 4 across
    // with 3 down is the required distance 5.
    if (std::fabs(a - r) < kEps) {
        CDPoint h;
        PointLineDistance(g, c, pk, &h);
        double cl = PointDistance(pk, h);
        CDPoint hv = pk - h;
        // The pick on the axis through g gives no side, so a fixed one is used; Rot90(g - c) has
        // length r, hence the new cl.
        if (cl < kEps) {
            hv = Rot90(g - c);
            cl = r;
        }
        *centre = c + (g - c) * ((r - R) / r) + hv * (2.0 * std::sqrt(r * R) / cl);
        return 1;
    }
    CDPoint h;
    const double cl = LineFootPoint(l.start, l.end, pk, &h);
    if (cl < kEps) return 0;
    // The centre must lie R from the line on the side of pk, that is on this shifted copy of the
    // line.
    const CDPoint shift = (pk - h) * (R / cl);
    const CDPoint offset[2] = {l.start + shift, l.end + shift};
    const double e = PointDistance(pl, c);
    if (std::fabs(e - r) < kEps) return 0;
    CDPoint cand[4];
    int n = 0;
    // Touching from outside puts the centres r + R apart and is tried when the line's pick is
    // outside the circle. The distance |r - R|, one circle within the other, is tried in both
    // cases, so up to four candidates arise.
    if (e > r) n += SolveLineCircle(c, r + R, offset, cand + n);
    n += SolveLineCircle(c, std::fabs(r - R), offset, cand + n);
    if (n == 0) return 0;
    int best = 0;
    double bestSum = 0.0;
    for (int i = 0; i < n; ++i) {
        // Measures how far the candidate circle misses the two picks; the smallest total wins.
        const double sum =
            std::fabs(PointDistance(pl, cand[i]) - R) + std::fabs(PointDistance(pk, cand[i]) - R);
        if (i == 0 || sum < bestSum) {
            best = i;
            bestSum = sum;
        }
    }
    *centre = cand[best];
    return 1;
}

int RadiusTangentTwoCircles(const SolverCurve& ka, const SolverCurve& kb, const CDPoint& pa,
                            const CDPoint& pb, double R, CDPoint* centre) {
    CDPoint starts[2];
    const int ns = ChordStarts(pa, pb, R, starts);
    auto sum = [&](const CDPoint& y) {
        return std::fabs(PointDistance(pa, y) - R) + std::fabs(PointDistance(pb, y) - R);
    };
    CDPoint cand[2];
    int nc = 0;
    for (int k = 0; k < ns; ++k) {
        const CDPoint x = starts[k];
        // The sign chooses the kind of contact: -1 leads to centre distance |a - R|, one circle
        // inside the other, and +1 to a + R, touching from outside.
        double sign[2] = {-1.0, -1.0};
        const SolverCurve* curves[2] = {&ka, &kb};
        const CDPoint* picks[2] = {&pa, &pb};
        for (int i = 0; i < 2; ++i) {
            const SolverCurve& kc = *curves[i];
            if (PointDistance(kc.centre, x) <= kc.a) continue;
            CDPoint f;
            double d;
            const double o = FootPointNear(kc, x, *picks[i], &f, &d);
            const double fa = FootPointFar(kc, x, *picks[i], &f, &d);
            // Reached when the start is outside this circle. If the near foot is closer to the
            // pick, the contact faces the start and is external; a pick on the far side means the
            // new circle encloses this one.
            if (fa > o) sign[i] = 1.0;
        }
        CDPoint y[2];
        const int n = IntersectCircles(ka.centre, std::fabs(ka.a + sign[0] * R), kb.centre,
                                       std::fabs(kb.a + sign[1] * R), y);
        if (n == 0) continue;
        // Two crossings are two possible centres for this start, and the one whose circle passes
        // closer to both picks is kept.
        cand[nc++] = n == 2 && sum(y[1]) < sum(y[0]) ? y[1] : y[0];
    }
    if (nc == 0) return 0;
    *centre = nc == 2 && sum(cand[1]) < sum(cand[0]) ? cand[1] : cand[0];
    return 1;
}

int RadiusTwoTangents(double R, const CDPoint& q1, const CDPoint& q2, const SolverCurve& e1in,
                      const SolverCurve& e2in, CDPoint* centre) {
    SolverCurve e1 = AsLine(e1in), e2 = AsLine(e2in);
    if (!(e1.IsLine() || e1.IsCurve()) || !(e2.IsLine() || e2.IsCurve())) return 0;
    if (!e1.IsElliptic() && !e2.IsElliptic()) {
        if (e1.IsLine() && e2.IsLine()) return RadiusTangentTwoLines(e1, e2, q1, q2, R, centre);
        if (e1.IsLine()) return RadiusTangentLineCircle(e1, e2, q1, q2, R, centre);
        // The helper expects the line first, so the picks change places together with the curves.
        if (e2.IsLine()) return RadiusTangentLineCircle(e2, e1, q2, q1, R, centre);
        return RadiusTangentTwoCircles(e2, e1, q2, q1, R, centre);
    }
    CDPoint starts[2];
    const int ns = ChordStarts(q1, q2, R, starts);
    CDPoint t1 = q1, t2 = q2;
    // The counter lives outside the lambda, so the 60 steps are shared by up to four attempts.
    // Since the loop tests at its end, an attempt that begins after they are used up still makes
    // one step.
    int steps = 0;
    bool exchanged = false;
    auto attempt = [&](const CDPoint& x0, CDPoint* result) {
        const SolverCurve& a = exchanged ? e2 : e1;
        const SolverCurve& b = exchanged ? e1 : e2;
        CDPoint x = x0, u1, u2;
        double d;
        // u1 and u2 move with the iteration, while t1 and t2 stay at the picks for use as hints
        // and for the final comparison.
        const int m1 = NearerFootPoint(a, x, t1, &u1, &d);
        const int m2 = NearerFootPoint(b, x, t2, &u2, &d);
        do {
            const CDPoint prev = x;
            FootPointMode(a, m1, x, u1, &u1, &d);
            const CDPoint u = x - u1;
            const double lu = Len(u);
            const CDPoint pa = u1 + u * (lu < kTiny ? 0.0 : R / lu);
            FootPointMode(b, m2, x, u2, &u2, &d);
            const CDPoint w = x - u2;
            const double lw = Len(w);
            const CDPoint pb = u2 + w * (lw < kTiny ? 0.0 : R / lw);
            const double c = u.x * w.y - u.y * w.x;
            // The same crossing of two perpendiculars as in RadiusTangentIterate, with the second
            // one taken at distance R from the other curve's foot instead of from a fixed point.
            double s = c == 0.0 ? 1.0 : Dot(pb - pa, w) / c;
            if (std::fabs(s) > 10000.0) s = 1.0;
            x = pa + Rot90(u) * s;
            if (MovedLessThan(x, prev, kEps)) {
                *result = x;
                return true;
            }
            ++steps;
        } while (steps < 60);
        return false;
    };
    CDPoint found[2];
    bool ok[2] = {false, false};
    for (int k = 0; k < ns; ++k) {
        ok[k] = attempt(starts[k], &found[k]);
        if (!ok[k]) {
            // Crossing two lines gives the same point in either order; the exchange matters when
            // the fallback s = 1 is used, since that step starts from the first curve's offset
            // point. The hints are swapped along with the curves, and the exchange stays in force
            // for the next start.
            exchanged = !exchanged;
            std::swap(t1, t2);
            ok[k] = attempt(starts[k], &found[k]);
        }
    }
    if (!ok[0] && !ok[1]) return 0;
    if (ok[0] != ok[1]) {
        *centre = ok[0] ? found[0] : found[1];
        return 1;
    }
    auto err = [&](const CDPoint& x) {
        // The sum is symmetric, so it does not matter whether t1 and t2 have been swapped.
        return std::fabs(PointDistance(t1, x) - R) + std::fabs(PointDistance(t2, x) - R);
    };
    *centre = err(found[0]) < err(found[1]) ? found[0] : found[1];
    return 1;
}

// ---- circles through two points tangent to an object ----

namespace {
// The kind is checked when a or b lies on the object; the iterative case below accepts the curve
// without that check.
enum class TouchKind { kCircle, kLine, kEllipse };

// If a or b lies on the object, the circle must touch there, and its centre is where the normal at
// that point meets the perpendicular bisector of a and b. Otherwise the circle through a, b and a
// touching point is rebuilt while that point is replaced by the foot of the centre; at rest the
// radius to it is normal to the object, so the circle touches.
int TwoPointsTangent(TouchKind kind, const CDPoint& a, const CDPoint& b, const CDPoint& q,
                     const SolverCurve& ein, CDPoint* centre, double* radius) {
    const SolverCurve e = AsLine(ein);
    CDPoint fa, fb;
    double da = 0.0, db = 0.0;
    NearerFootPoint(e, a, a, &fa, &da);
    const bool aOn = da < kEps;
    bool bOn = false;
    if (aOn) {
        NearerFootPoint(e, b, b, &fb, &db);
        bOn = db < kEps;
    } else {
        NearerFootPoint(e, b, b, &fb, &db);
        bOn = db < kEps;
    }
    if (aOn || bOn) {
        // p is the point on the object, a being preferred when both are, o is the other point and
        // f the foot of p.
        const CDPoint p = aOn ? a : b, o = aOn ? b : a, f = aOn ? fa : fb;
        const bool both = aOn && bOn;
        CDPoint dir;
        if (kind == TouchKind::kLine) {
            // A circle through two points of a line crosses the line and cannot touch it.
            if (both || !e.IsLine()) return 0;
            dir = e.start - e.end;
        } else {
            const bool wanted = kind == TouchKind::kCircle ? e.IsCircular() : e.IsElliptic();
            if (!wanted) return 0;
            if (!both) {
                CDPoint h;
                PointLineDistance(a, b, e.centre, &h);
                // On a circle this means that the chord direction is the tangent at p: the
                // centre's foot on the line ab is p itself. No circle through both points can then
                // touch there.
                if (PointDistance(f, h) < 1e-4) return 0;
            }
            CDPoint t;
            double d;
            NearerFootPoint(e, o, p, &t, &d);
            // The other point projects onto p, so it lies on the normal at p and the segment ab is
            // a diameter.
            if (PointDistance(t, p) < 1e-4) {
                *centre = (a + b) * 0.5;
                *radius = PointDistance(p, *centre);
                return 1;
            }
            CDPoint g;
            // p is on the curve, so this yields a second point of the tangent at p, not another
            // touching point.
            if (!TangentTouchPointNear(p, t, e, &g)) return 0;
            dir = g - p;
        }
        const CDPoint m = (a + b) * 0.5;
        // For the line y = 0 with a = (0, 0) and b = (2, 2), the bisector through (1, 1) meets the
        // normal x = 0 at (0, 2), which is 2 away from both points. If the two lines do not meet,
        // the midpoint is used.
        const CDPoint bis[2] = {m, m + Rot90(a - b)};
        const CDPoint nrm[2] = {p, p + Rot90(dir)};
        CDPoint x;
        *centre = SolveLineLine(bis, nrm, &x) ? x : m;
        *radius = PointDistance(p, *centre);
        return 1;
    }
    CDPoint c;
    double r;
    if (!CircleThrough3Points(a, b, q, &c, &r)) return 0;
    CDPoint t;
    double d;
    // The pick q gave the first circle; from here on the touching point is a foot of the centre,
    // in the mode closest to q.
    const int mode = NearerFootPoint(e, c, q, &t, &d);
    for (int i = 0; i < 20; ++i) {
        const CDPoint prev = c;
        if (!CircleThrough3Points(a, b, t, &c, &r)) return 0;
        *centre = c;
        *radius = r;
        if (MovedLessThan(c, prev, 1e-4)) return 1;
        FootPointMode(e, mode, c, t, &t, &d);
    }
    return 0;
}
}  // namespace

int TwoPointsTangentCircle(const CDPoint& a, const CDPoint& b, const CDPoint& q,
                           const SolverCurve& e, CDPoint* centre, double* radius) {
    return TwoPointsTangent(TouchKind::kCircle, a, b, q, e, centre, radius);
}

int TwoPointsTangentLine(const CDPoint& a, const CDPoint& b, const CDPoint& q, const SolverCurve& e,
                         CDPoint* centre, double* radius) {
    return TwoPointsTangent(TouchKind::kLine, a, b, q, e, centre, radius);
}

int TwoPointsTangentEllipse(const CDPoint& a, const CDPoint& b, const CDPoint& q,
                            const SolverCurve& e, CDPoint* centre, double* radius) {
    return TwoPointsTangent(TouchKind::kEllipse, a, b, q, e, centre, radius);
}

// ---- two-tangent constructions ----

int TangentPointFromPoint(const CDPoint& p, const CDPoint& q, const SolverCurve& ein,
                          CDPoint* out) {
    const SolverCurve e = AsLine(ein);
    CDPoint f;
    double d = 0.0;
    // For a line the result is the foot of the perpendicular from p, and a p on the line gives 0.
    if (e.IsLine()) {
        FootPointNear(e, p, p, &f, &d);
        if (d < kEps) return 0;
        *out = f;
        return 1;
    }
    if (!e.IsCurve()) return 0;
    if (PointDistance(p, e.centre) < kEps) return 0;
    // The same iteration as in TangentPointsEllipseFromPoint, but started from q as given, so q
    // should already be on or near the curve.
    CDPoint t = q, s = FarProbe(t, p), near, far;
    const double rn = FootPointNear(e, s, t, &near, &d);
    const double rf = FootPointFar(e, s, t, &far, &d);
    const int mode = rf > rn ? 0 : 1;
    t = mode == 0 ? near : far;
    FootPointNear(e, p, p, &f, &d);
    // p lies on the curve: the result is a second point of the tangent at p, which
    // TwoPointsTangent relies on to get its direction.
    if (MovedLessThan(f, p, kEps)) {
        *out = CurveTangentSecondPoint(e, p);
        return 1;
    }
    bool settled = false;
    for (int i = 0; i < 20 && !settled; ++i) {
        const CDPoint prev = t;
        s = FarProbe(t, p);
        FootPointMode(e, mode, s, t, &t, &d);
        settled = MovedLessThan(t, prev, kEps);
    }
    if (!settled) return 0;
    *out = MovedLessThan(t, p, kEps) ? t + CDPoint(-(s.y - t.y), s.x - t.x) * 0.01 : t;
    return 1;
}

int TangentTouchPointNear(const CDPoint& p, const CDPoint& pick, const SolverCurve& e,
                          CDPoint* touch) {
    // The pick is first moved onto the curve to give the iteration a proper start.
    return TangentPointFromPoint(p, CurveNearestPoint(e, pick), e, touch) > 0 ? 1 : 0;
}

int TwoPointsTangentGeneral(const CDPoint& a, const CDPoint& b, const CDPoint& t0in,
                            const SolverCurve& ein, CDPoint* centre, double* radius) {
    const SolverCurve e = AsLine(ein);
    const CDPoint pts[3] = {a, b, t0in};
    // Looks for a point that already lies on the object, a before b. The normal there and the
    // bisector of a and b then fix the centre, as in TwoPointsTangent but with no required kind of
    // curve.
    for (int j = 0; j < 2; ++j) {
        CDPoint n;
        double d = 0.0;
        NearerFootPoint(e, pts[j], pts[j], &n, &d);
        if (!(std::fabs(d) < kEps)) continue;
        const CDPoint m = (a + b) * 0.5;
        const CDPoint bis[2] = {m, m + Rot90(a - b)};
        CDPoint nb;
        // The start value 1 keeps bothOn false for j = 1, which is reached only when a is not on
        // the object.
        double dbv = 1.0;
        if (j == 0) NearerFootPoint(e, b, b, &nb, &dbv);
        const bool bothOn = j == 0 && dbv < kEps;
        CDPoint dir;
        if (e.IsLine()) {
            if (bothOn) return 0;
            dir = e.start - e.end;
        } else {
            if (!e.IsCurve()) return 0;
            if (!bothOn) {
                CDPoint f;
                LineFootPoint(a, b, e.centre, &f);
                if (PointDistance(n, f) < 1e-4) return 0;
            }
            CDPoint n2;
            NearerFootPoint(e, pts[1 - j], pts[j], &n2, &d);
            if (PointDistance(n2, pts[j]) < 1e-4) {
                *centre = m;
                *radius = PointDistance(*centre, pts[j]);
                return 1;
            }
            CDPoint x;
            if (!TangentTouchPointNear(pts[j], n2, e, &x)) return 0;
            dir = x - pts[j];
        }
        const CDPoint nrm[2] = {pts[j], pts[j] + Rot90(dir)};
        CDPoint x;
        *centre = SolveLineLine(bis, nrm, &x) ? x : m;
        *radius = PointDistance(*centre, pts[j]);
        return 1;
    }
    // Neither point is on the object, so the circle through a, b and the touching point is rebuilt
    // until its centre settles within 1e-4.
    CDPoint c;
    double r;
    if (!CircumCentre(a, b, t0in, &r, &c)) return 0;
    CDPoint t, t0 = t0in;
    double d;
    const int mode = NearerFootPoint(e, c, t0, &t, &d);
    for (int i = 0; i < 20; ++i) {
        const CDPoint prev = c;
        t0 = t;
        if (!CircumCentre(a, b, t0, &r, &c)) return 0;
        *centre = c;
        *radius = r;
        if (MovedLessThan(c, prev, 1e-4)) return 1;
        FootPointMode(e, mode, c, t0, &t, &d);
    }
    return 0;
}

// Returns 1 with a circle, 0 when there is none, and -1 when this construction does not apply,
// which tells TwoTangentsPoint to go on with its other cases.
int TouchingCirclesPointCircle(const CDPoint& p, const SolverCurve& e1, const SolverCurve& e2,
                               double* radius, CDPoint* centre) {
    if (!e1.IsCircular() || !e2.IsCircular()) return 0;
    const CDPoint c1 = e1.centre, c2 = e2.centre;
    const double r1 = e1.a, r2 = e2.a;
    const CDPoint dv = c2 - c1;
    const double d = Len(dv);
    if (d < kEps) return 0;
    if (PointLineDistance(c1, c2, p, nullptr) == 0.0) return -1;
    const double d1 = PointDistance(p, c1), d2 = PointDistance(p, c2);
    const bool on1 = std::fabs(d1 - r1) < kEps, on2 = std::fabs(d2 - r2) < kEps;
    if (on1 && on2) return 0;
    // Touching circles: the circle through P that touches both at their contact point T
    // has its centre on the line of centres, as far from P as from T.
    const CDPoint u = dv * (1.0 / d);
    auto throughContact = [&](const CDPoint& t) {
        const CDPoint w = t - p;
        const double k = u.x * w.x + u.y * w.y;
        if (std::fabs(k) < kEps) return 0;  // P on the common tangent at T
        // The centre t + u * s must be |s| away from p, and solving |w + u * s| = |s| gives this
        // s. For t at the origin, u = (1, 0) and p = (2, 2): k = -2, s = 2, and the centre (2, 0)
        // is 2 from both points.
        const double s = -(w.x * w.x + w.y * w.y) / (2.0 * k);
        *centre = t + u * s;
        *radius = std::fabs(s);
        return 1;
    };
    if (std::fabs(d - r1 - r2) < kEps) return throughContact(c1 + dv * (r1 / d));
    // One circle inside the other. The signed divisor sends the contact to the proper side: r1 =
    // 5, r2 = 2, d = 3 gives factor 5/3, which is 5 beyond c1 towards c2, while r1 = 2, r2 = 5
    // gives -2/3, which is 2 on the side away from c2.
    if (std::fabs(d - std::fabs(r1 - r2)) < kEps) return throughContact(c1 + dv * (r1 / (r1 - r2)));
    return -1;
}

int TwoTangentsPoint(const CDPoint& p1, const CDPoint& p2, const CDPoint& p,
                     const SolverCurve& e1in, const SolverCurve& e2in, CDPoint* centre,
                     double* radius) {
    const SolverCurve e1 = AsLine(e1in), e2 = AsLine(e2in);
    CDPoint c;
    double r;
    // The circle through p and both picks is the first guess. Each step replaces the picks by the
    // feet of its centre on the two curves and draws the circle through p again.
    if (!CircumCentre(p, p1, p2, &r, &c)) return 0;
    *centre = c;
    *radius = r;
    CDPoint t1, t2;
    double d;
    const int m1 = NearerFootPoint(e1, c, p1, &t1, &d);
    const int m2 = NearerFootPoint(e2, c, p2, &t2, &d);
    for (int i = 0; i < 50; ++i) {
        const CDPoint prev = c;
        if (!CircumCentre(p, t1, t2, &r, &c)) return 0;
        *centre = c;
        *radius = r;
        if (MovedLessThan(c, prev, kEps)) return 1;
        FootPointMode(e1, m1, c, t1, &t1, &d);
        FootPointMode(e2, m2, c, t2, &t2, &d);
    }
    // The iteration did not settle within its steps; what follows handles curves that touch each
    // other, where one circle can touch both at the shared contact.
    if (e1.IsCircular() && e2.IsCircular()) {
        const int k = TouchingCirclesPointCircle(p, e1, e2, radius, centre);
        if (k != -1) return k;
    }
    if (e1.IsLine() && e2.IsLine()) return 0;
    // A line touching a circle: the circle through P touching the one at the contact
    // point touches the other there too. The foot of the centre always lies on the
    // line, so the contact is tested on the circle.
    auto lineOnCircle = [&](const SolverCurve& line, const SolverCurve& circle, const CDPoint& t) {
        if (!circle.IsCircular()) return 0;
        CDPoint f, g;
        LineFootPoint(line.start, line.end, circle.centre, &f);
        FootPointNear(circle, f, f, &g, &d);
        // f is on both curves if d is small. Line and circle share their tangent there, so e1
        // gives the same normal whichever of the two it is.
        return d < kEps ? TwoPointsTangentGeneral(f, p, t, e1, centre, radius) : 0;
    };
    if (e1.IsLine()) return lineOnCircle(e1, e2, t1);
    if (e2.IsLine()) return lineOnCircle(e2, e1, t2);
    if (!e1.IsCircular()) return 0;
    // n is the near foot of e1's centre on e2, so the normal of e2 at n passes through that
    // centre. If n is also on the circle e1, the curves touch at n.
    CDPoint n, g;
    FootPointNear(e2, e1.centre, e1.centre, &n, &d);
    FootPointNear(e1, n, n, &g, &d);
    if (d < kEps) return TwoPointsTangentGeneral(n, p, t2, e2, centre, radius);
    return 0;
}

int ThreeTangents(const CDPoint& p1, const CDPoint& p2, const CDPoint& p3, const SolverCurve& e1,
                  const SolverCurve& e2, const SolverCurve& e3, CDPoint* centre, double* radius) {
    CDPoint c;
    double r;
    if (!CircleThrough3Points(p1, p2, p3, &c, &r)) return 0;
    const SolverCurve* es[3] = {&e1, &e2, &e3};
    const CDPoint picks[3] = {p1, p2, p3};
    CDPoint t[3];
    int mode[3];
    double d;
    // Each curve gets its own mode, fixed by its pick against the first circle.
    for (int k = 0; k < 3; ++k) mode[k] = NearerFootPoint(*es[k], c, picks[k], &t[k], &d);
    for (int i = 0; i < 20; ++i) {
        const CDPoint prev = c;
        // Once the centre stops moving it is equally far from its own feet on the three curves, so
        // the circle through them is normal to each radius and touches all three.
        if (!CircleThrough3Points(t[0], t[1], t[2], &c, &r)) return 0;
        *centre = c;
        *radius = r;
        if (MovedLessThan(c, prev, kEps)) return 1;
        for (int k = 0; k < 3; ++k) FootPointMode(*es[k], mode[k], c, t[k], &t[k], &d);
    }
    return 0;
}

// pts is both input and output: on entry the hints for the two feet, on success the contact and a
// second point of the tangent there. It is left unchanged when 0 is returned.
int TangentAtContact(const SolverCurve& e1, const SolverCurve& e2, CDPoint pts[2]) {
    if (!e1.IsCurve() || !e2.IsCurve()) return 0;
    const bool round1 = std::fabs(e1.a - e1.b) < kEps, round2 = std::fabs(e2.a - e2.b) < kEps;
    // Concentric circles have no single contact.
    if (round1 && round2 && MovedLessThan(e1.centre, e2.centre, kEps)) return 0;
    CDPoint ta, tb;
    double d;
    FootPointNear(e2, e1.centre, pts[0], &ta, &d);
    FootPointNear(e1, e2.centre, pts[1], &tb, &d);
    auto onCurve = [](const SolverCurve& e, const CDPoint& p) {
        const CDPoint l = ToLocalFrame(p, e.centre, std::sin(e.angle), std::cos(e.angle));
        const double a2 = e.a * e.a, b2 = e.b * e.b;
        // The ellipse equation without division, b2 * x * x + a2 * y * y = a2 * b2 in the curve's
        // own frame. The tolerance applies to this difference, not to a distance.
        return std::fabs(b2 * l.x * l.x + a2 * l.y * l.y - a2 * b2) < kEps;
    };
    // For curves touching from outside, the feet of both centres meet at the contact. When one
    // lies inside the other they differ: radius 5 at the origin and radius 2 at (3, 0) give ta =
    // (1, 0) and tb = (5, 0), and the tests below find that tb is on both.
    if (MovedLessThan(ta, tb, kEps)) {
        pts[0] = ta;
        pts[1] = CurveTangentSecondPoint(e1, ta);
        return 1;
    }
    if (onCurve(e1, ta)) {
        pts[0] = ta;
        pts[1] = CurveTangentSecondPoint(e1, ta);
        return 1;
    }
    if (onCurve(e2, tb)) {
        pts[0] = tb;
        pts[1] = CurveTangentSecondPoint(e2, tb);
        return 1;
    }
    return 0;
}

int LinesTangentToTwo(const CDPoint& p1, const CDPoint& p2, const SolverCurve& e1in,
                      const SolverCurve& e2in, CDPoint out[2]) {
    const SolverCurve e1 = AsLine(e1in), e2 = AsLine(e2in);
    // t1 and t2 are the moving contacts; ref keeps the original picks for the fallback at the end.
    CDPoint t1 = p1, t2 = p2;
    CDPoint ref[2] = {p1, p2};
    const SolverCurve* es[2] = {&e1, &e2};
    CDPoint* ts[2] = {&t1, &t2};
    int mode[2];
    double d;
    for (int k = 0; k < 2; ++k) {
        // Each curve is probed at right angles to the joining line at its own contact. The second
        // probe already uses the updated t1.
        const CDPoint s = k == 0 ? FarProbe(t1, t2) : FarProbe(t2, t1);
        CDPoint near, far;
        const double rn = FootPointNear(*es[k], s, *ts[k], &near, &d);
        const double rf = FootPointFar(*es[k], s, *ts[k], &far, &d);
        mode[k] = rf <= rn ? 1 : 0;
        *ts[k] = mode[k] == 1 ? far : near;
    }
    bool settled = false;
    for (int i = 0; i < 20 && !settled; ++i) {
        const CDPoint prev1 = t1, prev2 = t2;
        FootPointMode(e1, mode[0], FarProbe(t1, t2), t1, &t1, &d);
        FootPointMode(e2, mode[1], FarProbe(t2, t1), t2, &t2, &d);
        // Both contacts must rest in the same step, because a move of one turns the joining line
        // for the other.
        settled = MovedLessThan(t1, prev1, kEps) && MovedLessThan(t2, prev2, kEps);
    }
    // Coinciding contacts define no line, so that case goes on to the common tangent at a contact
    // of the two curves, as does an iteration that did not settle.
    if (settled && !MovedLessThan(t1, t2, kEps)) {
        out[0] = t1;
        out[1] = t2;
        return 2;
    }
    if (TangentAtContact(e1, e2, ref)) {
        // Here out[0] is the shared contact, and out[1] only gives the direction of the tangent.
        out[0] = ref[0];
        out[1] = ref[1];
        return 2;
    }
    return 0;
}
