/*
 * Builds curve records and does the shared planar calculations on them: sweep tests, circle
 * centres, tangents, ellipse feet, quartic factoring, parameters and point transforms. The
 * routines hold no changing state between calls; results go back through return values and out
 * pointers. Arc tests depend on the direction flag, which ArcFromTo turns into a from-to pair for
 * IsOnArc. Ellipse work moves points into the axis-aligned frame centred on the ellipse, solves
 * there and moves the answer back. EllipseFootPoint is the longest such path: it gathers candidate
 * feet from a quartic or from axis formulas, then lets the reference point choose one.
 */
#include "geometry/solvercurve.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "geometry/ellipse.h"
#include "geometry/geometry.h"
#include "geometry/intersect.h"

namespace {
// Guards divisions against a zero length or squared length; it is far too small to act as a
// geometric tolerance.
constexpr double kTiny = 1e-200;
// Shared slack for lengths, squared lengths, angles in radians and iteration corrections, so
// changing it shifts all of those tests together.
constexpr double kEps = 1e-6;
constexpr double kBox = 1e-5;
constexpr double kTwoPi = 2.0 * kPi;

double Dot(const CDPoint& a, const CDPoint& b) { return a.x * b.x + a.y * b.y; }

// Angle of p about c by atan2, brought into [0, 2 pi) by one turn.
double Atan2Positive(double y, double x) {
    double t = std::atan2(y, x);
    // One turn is enough because atan2 never returns less than -pi.
    if (t < 0.0) t += kTwoPi;
    return t;
}
}  // namespace

// ---- curve records ----

SolverCurve LineCurve(const CDPoint& start, const CDPoint& end, int kind) {
    SolverCurve c;
    c.kind = kind;
    c.start = start;
    c.end = end;
    return c;
}

// Both semi-axes take the radius and the rotation stays 0, so formulas written for ellipses also
// hold for the arc.
SolverCurve ArcCurve(const CDPoint& centre, double radius, const CDPoint& start, const CDPoint& end,
                     int reversed) {
    SolverCurve c;
    c.kind = kCurveArc;
    c.centre = centre;
    c.a = c.b = radius;
    c.start = start;
    c.end = end;
    c.reversed = reversed;
    return c;
}

// The closed curve starts and ends at angle 0. Equal end points are what mark a full turn, so they
// must stay identical.
SolverCurve CircleCurve(const CDPoint& centre, double radius) {
    SolverCurve c;
    c.kind = kCurveCircle;
    c.centre = centre;
    c.a = c.b = radius;
    c.start = c.end = CDPoint(centre.x + radius, centre.y);
    c.reversed = 1;
    return c;
}

SolverCurve EllipseCurve(const CDPoint& centre, double a, double b, double angle) {
    SolverCurve c;
    c.kind = kCurveEllipse;
    c.centre = centre;
    c.a = a;
    c.b = b;
    c.angle = angle;
    c.start = c.end = centre + CDPoint(std::cos(angle), std::sin(angle)) * a;
    return c;
}

SolverCurve EllipticArcCurve(const CDPoint& centre, const CDPoint& start, const CDPoint& end,
                             double a, double b, double angle, int reversed) {
    SolverCurve c;
    c.kind = kCurveEllipticArc;
    c.centre = centre;
    c.start = start;
    c.end = end;
    c.a = a;
    c.b = b;
    c.angle = angle;
    c.reversed = reversed;
    return c;
}

// Rebuilds the record from centre and radius alone; the start point and flag of the record passed
// in are dropped.
SolverCurve CircleAsArc(const SolverCurve& circle) {
    SolverCurve c = CircleCurve(circle.centre, circle.a);
    c.kind = kCurveArc;
    return c;
}

SolverCurve EllipseAsEllipticArc(const SolverCurve& ellipse) {
    SolverCurve c = EllipseCurve(ellipse.centre, ellipse.a, ellipse.b, ellipse.angle);
    c.kind = kCurveEllipticArc;
    c.reversed = 0;
    return c;
}

void ArcFromTo(const SolverCurve& arc, CDPoint* from, CDPoint* to) {
    *from = arc.start;
    *to = arc.end;
    // Keep the flag to 0 or 1: here every value but 1 swaps the points, while ArcEndAngles swaps
    // only for 0.
    if (arc.reversed != 1) SwapPoints(from, to);
}

// ---- angles on arcs ----

double DirectionAngle(const CDPoint& origin, const CDPoint& p) { return AngleOfLine(origin, p); }

double SweepAngle(const CDPoint& centre, const CDPoint& p, const CDPoint& q) {
    return ArcSweepAngle(centre, p, q);
}

// Measures the sweep from the from point to p and compares it with the sweep of the whole arc; the
// distance of p from the centre plays no part.
int IsOnArc(const CDPoint& p, const CDPoint& centre, const CDPoint& from, const CDPoint& to) {
    const double s = SweepAngle(centre, from, to);
    double t = SweepAngle(centre, from, p);
    // A sweep is never 0, so p lying at the from point measures 2 pi. Resetting it to 0 keeps that
    // end on the arc: for a quarter arc, 2 pi would fail against pi/2. It also gives the from end
    // the same slack as the to end.
    if (std::fabs(t - kTwoPi) < kEps) t = 0.0;
    return t <= s + kEps ? 1 : 0;
}

// The mask is an int, so n must stay below its number of bits. An unknown kind leaves the bits
// clear.
int PointsWithinElement(const SolverCurve& curve, const CDPoint* pts, int n) {
    int mask = 0;
    for (int k = 0; k < n; ++k) {
        const CDPoint& x = pts[k];
        bool in = false;
        switch (curve.kind) {
            // The vectors from x to the two ends point in opposite directions between them, making
            // the product negative. With ends (0,0) and (10,0), x = (4,0) gives -24 and is in, x =
            // (12,0) gives 24 and is out. This presumes x is already on the line: a point beside
            // it can pass too.
            case kCurveLine:
            case kCurveGuideline:
                in = Dot(curve.start - x, curve.end - x) <= kEps;
                break;
            case kCurveArc:
            case kCurveEllipticArc: {
                CDPoint from, to;
                ArcFromTo(curve, &from, &to);
                in = IsOnArc(x, curve.centre, from, to) != 0;
                break;
            }
            case kCurveCircle:
            case kCurveEllipse:
                in = true;
                break;
            default:
                break;
        }
        if (in) mask |= 1 << k;
    }
    return mask;
}

// ---- point matching ----

int PointsNearlyEqual(const CDPoint& p, const CDPoint& q) {
    return std::fabs(p.x - q.x) < kBox && std::fabs(p.y - q.y) < kBox ? 1 : 0;
}

// The comparisons are strict, so a tolerance of 0 matches nothing, not even identical points.
BOOL PointsCoincide(const CDPoint& p, const CDPoint& q, double tol) {
    const double dx = p.x - q.x, dy = p.y - q.y;
    return -tol < dx && dx < tol && -tol < dy && dy < tol;
}

// The first end is tested first, so a closed curve whose ends coincide reports 1, not 2.
int MatchEndPoint(const CDPoint& p, const CDPoint ends[2], double tol) {
    if (PointsCoincide(p, ends[0], tol)) return 1;
    if (PointsCoincide(p, ends[1], tol)) return 2;
    return 0;
}

// The result is the index plus one, which leaves 0 free to mean no match.
int FindMatchingPoint(const CDPoint& p, int count, const CDPoint* pts, double tol) {
    for (int i = 0; i < count; ++i)
        if (PointsCoincide(p, pts[i], tol)) return i + 1;
    return 0;
}

// ---- construction basics ----

void SnapToAngleStep(const CDPoint& base, CDPoint* point, double stepDeg) {
    // The settings dialog refuses a step of 0 or less; a stored one must not divide by 0.
    if (!(stepDeg > 0.0)) return;
    const CDPoint d = *point - base;
    const double len = std::hypot(d.x, d.y);
    // A point on the base has no direction to snap.
    if (len == 0.0) return;
    const double deg = std::atan2(d.y, d.x) / (kPi / 180.0);
    const double q = deg / stepDeg;
    // Adding or subtracting a half before truncation makes both signs round alike: with a step of
    // 15, 22.5 degrees gives q = 1.5 and snaps to 30, and -22.5 snaps to -30.
    const double k = deg >= 0.0 ? std::trunc(q + 0.5) : std::trunc(q - 0.5);
    const double a = stepDeg * k * kPi / 180.0;
    *point = base + CDPoint(std::cos(a), std::sin(a)) * len;
}

// Intersects the perpendicular bisectors of p1-p2 and p2-p3, each held as a x + b y + c = 0. For
// (0,0), (2,0), (2,2) they are 2x - 2 = 0 and 2y - 2 = 0, so the centre is (1,1). The outputs stay
// untouched when no intersection is reported.
int CircleThrough3Points(const CDPoint& p1, const CDPoint& p2, const CDPoint& p3, CDPoint* centre,
                         double* radius) {
    const CDPoint m1 = (p1 + p2) * 0.5, m2 = (p2 + p3) * 0.5;
    const double a1 = p2.x - p1.x, b1 = p2.y - p1.y;
    const double a2 = p3.x - p2.x, b2 = p3.y - p2.y;
    const double l1[3] = {a1, b1, -a1 * m1.x - b1 * m1.y};
    const double l2[3] = {a2, b2, -a2 * m2.x - b2 * m2.y};
    CDPoint c;
    if (!LineIntersect3(l1, l2, &c.x, &c.y)) return 0;
    *centre = c;
    *radius = std::hypot(c.x - p1.x, c.y - p1.y);
    return 1;
}

int CenterOfRadiusThrough2Points(double radius, const CDPoint& p1, const CDPoint& p2,
                                 CDPoint* centre) {
    const CDPoint d = p2 - p1;
    const double len = std::hypot(d.x, d.y);
    if (len < kEps) return 0;
    const CDPoint u = d * (1.0 / len);
    const CDPoint m = (p1 + p2) * 0.5;
    // Squared distance from the chord's midpoint to the centre, by Pythagoras. Chord (0,0)-(6,0)
    // with radius 5 gives 25 - 9 = 16, hence the centre (3,4). A negative value means the radius
    // is shorter than half the chord.
    const double h2 = radius * radius - len * len / 4.0;
    if (h2 < 0.0) return 0;
    if (h2 == 0.0) {
        *centre = m;
        return 1;
    }
    *centre = m + CDPoint(-u.y, u.x) * std::sqrt(h2);
    return 1;
}

int NearestCandidateIndex(const CDPoint& reference, int count, const CDPoint* candidates,
                          CDPoint* chosen) {
    int best = 0;
    double dbest = PointDistance(reference, candidates[0]);
    for (int i = 1; i < count; ++i) {
        const double d = PointDistance(reference, candidates[i]);
        if (d < dbest) {
            dbest = d;
            best = i;
        }
    }
    // A caller that needs only the index may pass null.
    if (chosen) *chosen = candidates[best];
    return best;
}

// ---- lines, circles, directions ----

double LineFootPoint(const CDPoint& p1, const CDPoint& p2, const CDPoint& p, CDPoint* foot) {
    return PointLineDistance(p1, p2, p, foot);
}

// Like CenterOfRadiusThrough2Points, but forgiving about a radius that just fails to span the
// chord: a squared height between -1e-6 and 1e-6 counts as 0 and puts the centre on the midpoint.
int CentreFromChordRadius(const CDPoint& p1, const CDPoint& p2, double radius, CDPoint* centre) {
    const CDPoint h = (p2 - p1) * 0.5;
    const double h2 = h.x * h.x + h.y * h.y;
    if (h2 < kTiny) return 0;
    double e = radius * radius - h2;
    if (e < -kEps) return 0;
    if (e < kEps) e = 0.0;
    CDPoint n;
    RotateVector(&n, h.x, h.y, kPi / 2.0);
    UnitVector(&n, n);
    *centre = p1 + h + n * std::sqrt(e);
    return 1;
}

// Solves m.a = |a|^2/2 and m.b = |b|^2/2 for the centre m relative to p0. For (0,0), (4,0), (0,2):
// k = 8 and m = (32,16)/16 = (2,1). k is twice the signed triangle area, so (nearly) collinear or
// repeated points return 0 with the outputs unset.
int CircumCentre(const CDPoint& p0, const CDPoint& p1, const CDPoint& p2, double* radius,
                 CDPoint* centre) {
    const CDPoint a = p1 - p0, b = p2 - p0;
    const double k = a.x * b.y - a.y * b.x;
    if (std::fabs(k) < 1e-10) return 0;
    const double la = Dot(a, a), lb = Dot(b, b);
    const CDPoint m = CDPoint(b.y * la - a.y * lb, a.x * lb - b.x * la) * (0.5 / k);
    *radius = std::hypot(m.x, m.y);
    *centre = p0 + m;
    return 1;
}

// The vector points from q towards p. Coinciding points still produce a unit vector, (1,0), and
// only the return value tells that it is arbitrary.
int UnitVectorBetween(const CDPoint& p, const CDPoint& q, CDPoint* out) {
    const CDPoint d = p - q;
    const double len = std::hypot(d.x, d.y);
    if (len < kTiny) {
        out->Set(1.0, 0.0);
        return 0;
    }
    *out = d * (1.0 / len);
    return 1;
}

// The direction from q to p turned by +90 degrees: p - q = (3,4) gives (-0.8,0.6). Swapping the
// arguments flips the normal.
int UnitNormalBetween(const CDPoint& p, const CDPoint& q, CDPoint* out) {
    const CDPoint d = p - q;
    const double len = std::hypot(d.x, d.y);
    if (len < kTiny) {
        out->Set(1.0, 0.0);
        return 0;
    }
    out->Set(-d.y / len, d.x / len);
    return 1;
}

// The normal (x/a^2, y/b^2) turned by +90 degrees and multiplied by a^2 b^2 gives (-a^2 y, b^2 x),
// which needs no division. The centre has no tangent and returns 0 with (1,0).
int EllipseTangentAt(const CDPoint& p, const CDPoint& centre, double a, double b, double angle,
                     CDPoint* out) {
    const double s = std::sin(angle), c = std::cos(angle);
    const CDPoint l = ToLocalFrame(p, centre, s, c);
    if (std::hypot(l.x / a, l.y / b) < 1e-20) {
        out->Set(1.0, 0.0);
        return 0;
    }
    const CDPoint t(-a * a * l.y, b * b * l.x);
    const double len = std::hypot(t.x, t.y);
    if (len < 1e-20) {
        out->Set(1.0, 0.0);
        return 0;
    }
    const CDPoint u = t * (1.0 / len);
    // A direction is only rotated back; adding the centre, as FromLocalFrame does for points,
    // would spoil it.
    out->Set(c * u.x - s * u.y, s * u.x + c * u.y);
    return 1;
}

// The sign of a cross product. For direction (1,0), a point with larger y than the origin gives
// -1; points on the line itself count as 1.
int SideOfDirection(const CDPoint& p, const CDPoint& origin, const CDPoint& direction) {
    return (p.x - origin.x) * direction.y - (p.y - origin.y) * direction.x >= 0.0 ? 1 : -1;
}

// s and c are the sine and cosine of the frame's rotation; FromLocalFrame needs the same origin, s
// and c to undo this.
CDPoint ToLocalFrame(const CDPoint& p, const CDPoint& origin, double s, double c) {
    CDPoint out;
    ToEllipseFrame(p, &out, origin, s, c);
    return out;
}

CDPoint FromLocalFrame(const CDPoint& local, const CDPoint& origin, double s, double c) {
    CDPoint out;
    FromEllipseFrame(local, &out, origin, s, c);
    return out;
}

// ---- ellipses ----

CDPoint EllipseTangentSecondPoint(const CDPoint& p, double a, double b) {
    // Solves the tangent equation x x0/a^2 + y y0/b^2 = 1 for y at x = x0 + 10, a step that keeps
    // the two points apart. With a = b = 5 and (3,4), x = 13 gives y = -3.5, a slope of -0.75.
    if (std::fabs(p.x) >= kEps && std::fabs(p.y) >= kEps) {
        const double x = p.x + 10.0;
        return {x, (b * b / (a * a)) * (a * a - x * p.x) / p.y};
    }
    // At the ends of the axes the tangent is vertical or horizontal, and the division by p.y above
    // could fail, so a corner of the bounding box serves as second point.
    if (std::fabs(p.x) >= kEps) return {p.x > 0.0 ? a : -a, b};
    return {a, p.y > 0.0 ? b : -b};
}

// Circles and arcs take the elliptic path as well, which works because their semi-axes are equal.
CDPoint CurveTangentSecondPoint(const SolverCurve& curve, const CDPoint& p) {
    if (curve.IsLine()) return p + (curve.end - curve.start);
    const double s = std::sin(curve.angle), c = std::cos(curve.angle);
    const CDPoint l = ToLocalFrame(p, curve.centre, s, c);
    return FromLocalFrame(EllipseTangentSecondPoint(l, curve.a, curve.b), curve.centre, s, c);
}

// The choice is made by distance from the reference, but the value returned is the distance from
// p. The first candidate wins ties, and count must be at least 1.
double FarthestCandidateTo(const CDPoint& p, const CDPoint& reference, CDPoint* out,
                           const CDPoint* candidates, int count) {
    int best = 0;
    double dbest = PointDistance(reference, candidates[0]);
    for (int i = 1; i < count; ++i) {
        const double d = PointDistance(reference, candidates[i]);
        if (d > dbest) {
            dbest = d;
            best = i;
        }
    }
    *out = candidates[best];
    return PointDistance(p, *out);
}

double EllipseFootPoint(const SolverCurve& curve, const CDPoint& p, const CDPoint& reference,
                        CDPoint* out, int mode) {
    const CDPoint& centre = curve.centre;
    const double a = curve.a, b = curve.b;
    // On a circle the feet follow from the direction of p alone and the reference is ignored. With
    // radius 5 and p at 8 from the centre, mode 0 returns 3 and mode 1 returns 13. At the centre
    // every direction is a normal, so the stored start point is used.
    if (std::fabs(a - b) < kEps) {
        const CDPoint v = p - centre;
        const double len = VecLength(v.x, v.y);
        if (len < kTiny) {
            *out = curve.start;
            return 0.0;
        }
        if (mode == 0) {
            *out = centre + v * (a / len);
            return std::fabs(len - a);
        }
        if (mode == 1) {
            *out = centre - v * (a / len);
            return len + a;
        }
        *out = p;
        return len;
    }
    const double sn = std::sin(curve.angle), cs = std::cos(curve.angle);
    const CDPoint lp = ToLocalFrame(p, centre, sn, cs);
    const CDPoint lq = ToLocalFrame(reference, centre, sn, cs);
    const double a2 = a * a, b2 = b * b;
    if (std::fabs(lp.x * lp.x / a2 + lp.y * lp.y / b2 - 1.0) < kBox) {
        *out = mode == 1 ? centre * 2.0 - p : p;
        return 0.0;
    }
    // A foot (x, y) has its normal passing through p, so y = b^2 x py / (a^2 px + (b^2 - a^2) x).
    // Putting that into the ellipse equation gives (x^2 - a^2)(px + u x)^2 + (b^2/a^2) x^2 py^2 =
    // 0, whose expanded coefficients are k[0] to k[4], highest power first.
    const double u = b2 / a2 - 1.0;
    double k[5] = {u * u, 2.0 * lp.x * u,
                   (a2 * lp.x * lp.x + b2 * lp.y * lp.y - (b2 - a2) * (b2 - a2)) / a2,
                   -2.0 * lp.x * (b2 - a2), -a2 * lp.x * lp.x};
    CDPoint cand[4];
    int n = 0;
    // On an axis the quartic has a double root, and one x can stand for two feet mirrored across
    // the axis. Those positions are therefore solved directly, with the reference deciding the
    // sign.
    const bool xSmall = std::fabs(lp.x) < 1e-4, ySmall = std::fabs(lp.y) < 1e-4;
    if (xSmall && ySmall) {
        const CDPoint ends[4] = {CDPoint(a, 0.0), CDPoint(-a, 0.0), CDPoint(0.0, b),
                                 CDPoint(0.0, -b)};
        NearestCandidate(lq, lq, &cand[0], ends, 4);
        n = 1;
    } else if (!xSmall && !ySmall) {
        // The root finders expect a monic quartic. k[0] is u squared, which is not 0 since nearly
        // equal semi-axes were handled above.
        for (int i = 1; i <= 4; ++i) k[i] /= k[0];
        k[0] = 1.0;
        double roots[4];
        int nr = SolveQuartic(k, roots);
        double fr, fs, fb1, fb2;
        // Every point off the ellipse has at least two normals: no root means the
        // iteration did not settle, not that there is no foot.
        if (nr == 0 && BairstowFactor(k, std::max(a, b), 100, &fr, &fs, &fb1, &fb2)) {
            SolveMonicQuadratic(roots, fr, fs, &nr);
            SolveMonicQuadratic(roots, fb1, fb2, &nr);
        }
        if (nr == 1 && std::fabs(roots[0]) < kTiny) {
            cand[n++].Set(0.0, b);
            cand[n++].Set(0.0, -b);
        } else {
            for (int i = 0; i < nr; ++i)
                cand[n++].Set(roots[i], EllipseYFromX(roots[i], lp.x, lp.y, a, b));
        }
    } else if (!xSmall) {
        cand[n++].Set(lq.x > 0.0 ? a : -a, 0.0);
        // With py = 0 the foot condition leaves y = 0 or x = -px/u. For a = 5, b = 3, p = (2,0): u
        // = -0.64, x = 3.125 and y = 2.34, about 2.6 from p, while the vertex (5,0) is 3 away. l
        // is not positive once that x reaches the vertex or passes it, and then only the vertex
        // remains.
        const double kx = -lp.x / u;
        const double l = 1.0 - kx * kx / a2;
        if (l > 0.0) cand[n++].Set(kx, lq.y > 0.0 ? b * std::sqrt(l) : -b * std::sqrt(l));
    } else {
        cand[n++].Set(0.0, lq.y > 0.0 ? b : -b);
        // With px = 0 the quartic shrinks to x^2 (k[0] x^2 + k[2]), so feet away from the minor or
        // major axis end exist only for negative k[2]. For a = 5, b = 3, p = (0,1): k[2] = -9.88,
        // k[0] = 0.4096 and x = 4.91.
        if (k[2] < 0.0) {
            double x = std::sqrt(-k[2] / k[0]);
            if (!(lq.x > 0.0)) x = -x;
            cand[n++].Set(x, std::fabs(x) < 1e-4 ? b : EllipseYFromX(x, lp.x, lp.y, a, b));
        }
    }
    if (n > 0) {
        CDPoint foot;
        // The candidates are in local coordinates, so the reference must be the local lq.
        // Distances need no conversion, as the frame is only shifted and rotated.
        const double d = mode == 1 ? FarthestCandidateTo(lp, lq, &foot, cand, n)
                                   : NearestCandidate(lp, lq, &foot, cand, n);
        *out = FromLocalFrame(foot, centre, sn, cs);
        return d;
    }
    // No root: the radial projection, which leaves a point at the centre where it is.
    *out = p;
    if (!(std::fabs(p.x - centre.x) < kBox && std::fabs(p.y - centre.y) < kBox)) {
        // kk is 1 on the ellipse and grows in proportion along a ray from the centre, so dividing
        // by it lands on the curve: with a = 5, local (6,0) has kk = 1.2 and becomes (5,0).
        const double kk = std::hypot(lp.x / a, lp.y / b);
        if (std::fabs(kk) > kTiny) *out = FromLocalFrame(lp * (1.0 / kk), centre, sn, cs);
    }
    if (mode == 1) *out = centre * 2.0 - *out;
    return 0.0;
}

// ---- polynomial roots ----

namespace {
// Iterates until the corrections to r and s together fall below 1e-6. Outputs are written only on
// success, so a failed start leaves the caller's values alone; an infinite or NaN step ends the
// attempt early.
bool BairstowFrom(const double c[5], double r0, double s0, int maxSteps, double* r, double* s,
                  double* b1, double* b2) {
    double fr = r0, fs = s0, dr = 0.0, ds = 0.0, bq[5], cq[5];
    for (int step = 0; step < maxSteps; ++step) {
        BairstowStep(c, bq, cq, &fr, &fs, &dr, &ds);
        if (!std::isfinite(fr) || !std::isfinite(fs)) return false;
        if (std::fabs(dr) + std::fabs(ds) < kEps) {
            *r = fr;
            *s = fs;
            *b1 = bq[1];
            *b2 = bq[2];
            return true;
        }
    }
    return false;
}
}  // namespace

bool BairstowFactor(const double c[5], double scale, int maxSteps, double* r, double* s, double* b1,
                    double* b2) {
    if (BairstowFrom(c, 1.0, 1.0, maxSteps, r, s, b1, b2)) return true;
    if (!(scale > 0.0)) return false;
    // From (1, 1) the iteration can wander for ever on roots of tens of millimetres; on
    // roots of order one it settles from one of these starts.
    const double d[5] = {1.0, c[1] / scale, c[2] / (scale * scale), c[3] / (scale * scale * scale),
                         c[4] / (scale * scale * scale * scale)};
    static const double kStarts[][2] = {{1.0, 1.0},  {0.0, -1.0}, {-1.0, 0.5},
                                        {0.5, -0.5}, {2.0, 2.0},  {0.0, 1.0}};
    // Substituting x = scale z divides the coefficient of x^(4-k) by scale^k, so r is scaled back
    // once and s twice. With scale 50, the factor z^2 - 1.5 z + 0.5 returns as x^2 - 75 x + 1250,
    // with roots 25 and 50. These starts get 200 steps each, whatever maxSteps says.
    for (const auto& st : kStarts) {
        double zr, zs, zb1, zb2;
        if (!BairstowFrom(d, st[0], st[1], 200, &zr, &zs, &zb1, &zb2)) continue;
        *r = zr * scale;
        *s = zs * scale * scale;
        *b1 = zb1 * scale;
        *b2 = zb2 * scale * scale;
        return true;
    }
    return false;
}

// ---- parameters and angles ----

int ArcEndAngles(const SolverCurve& arc, double* start, double* end, int close) {
    // Other kinds leave start and end unset, and this 0 is the same value an ordinary open arc
    // returns.
    if (arc.kind != kCurveArc) return 0;
    double s = Atan2Positive(arc.start.y - arc.centre.y, arc.start.x - arc.centre.x);
    double e = Atan2Positive(arc.end.y - arc.centre.y, arc.end.x - arc.centre.x);
    if (arc.reversed == 0) std::swap(s, e);
    // Keeps the end at or after the start, so it may exceed 2 pi: from 350 to 10 degrees becomes
    // 350 to 370. Equal end points give a sweep of 0 here, and only close turns that into a full
    // turn.
    if (e < s) e += kTwoPi;
    *start = s;
    *end = e;
    if (close && e - s < 0.5 * kPi / 180.0 / 100.0) {
        *end = s + kTwoPi;
        return 1;
    }
    return 0;
}

double ParameterAt(const SolverCurve& curve, const CDPoint& p) {
    switch (curve.kind) {
        case kCurveLine:
        case kCurveGuideline:
            return ProjectionParam(curve.start, curve.end, p.x, p.y, nullptr);
        case kCurveArc:
        case kCurveCircle:
            return Atan2Positive(p.y - curve.centre.y, p.x - curve.centre.x);
        case kCurveEllipse:
        case kCurveEllipticArc: {
            const CDPoint l =
                ToLocalFrame(p, curve.centre, std::sin(curve.angle), std::cos(curve.angle));
            // The eccentric angle t of x = a cos t, y = b sin t, not the direction of the point.
            // With a = 4, b = 2, local (2.83, 1.41) yields 45 degrees although it is seen at about
            // 26.6 from the centre.
            return Atan2Positive(l.y * curve.a, l.x * curve.b);
        }
        default:
            return 0.0;
    }
}

// How far the parameter runs from p to value, or from value to p when forward is 0. Without p,
// open curves measure from parameter 0 and closed ones return a whole turn.
double ParameterGap(const SolverCurve& curve, int forward, double value, const CDPoint* p) {
    switch (curve.kind) {
        case kCurveLine:
        case kCurveGuideline: {
            const double f = p ? ParameterAt(curve, *p) : 0.0;
            return forward == 1 ? value - f : f - value;
        }
        case kCurveArc:
        case kCurveEllipticArc: {
            const double f = p ? ParameterAt(curve, *p) : 0.0;
            const bool set = curve.reversed != 0;
            // The flag and forward together decide the sign: when they agree the angle increases
            // from p to value. From 350 to 10 degrees this gives -340, wrapped below to 20.
            double g = (set && forward == 1) || (!set && forward == 0) ? value - f : f - value;
            // Gaps within 1e-6 skip the wrapping; otherwise a rounding error of -1e-9 would turn
            // into almost a full turn.
            if (std::fabs(g) > kEps) {
                while (g < 0.0) g += kTwoPi;
                while (g >= kTwoPi) g -= kTwoPi;
            }
            return g;
        }
        case kCurveCircle:
        case kCurveEllipse: {
            if (!p) return kTwoPi;
            const double f = ParameterAt(curve, *p);
            double g = forward == 1 ? value - f : f - value;
            while (g < 0.0) g += kTwoPi;
            while (g >= kTwoPi) g -= kTwoPi;
            return g;
        }
        default:
            return 0.0;
    }
}

namespace {
// Rounds to 1/scale degree, halves away from zero for both signs; truncation after the added half
// does the rounding.
double RadToDegRound(double rad, double scale) {
    const double d = rad * 180.0 / 3.141592653589793;
    const double s = d >= 0.0 ? d * scale + 0.5 : d * scale - 0.5;
    return std::trunc(s) / scale;
}
}  // namespace

double RadToDegRound3(double rad) { return RadToDegRound(rad, 1e3); }
double RadToDegRound4(double rad) { return RadToDegRound(rad, 1e4); }
double RadToDegRound6(double rad) { return RadToDegRound(rad, 1e6); }

// ---- point arrays ----

void RotatePoints(int count, CDPoint* pts, const CDPoint& centre, double s, double c) {
    for (int i = 0; i < count; ++i) {
        const CDPoint d = pts[i] - centre;
        pts[i] = centre + CDPoint(d.x * c - d.y * s, d.x * s + d.y * c);
    }
}

void ReflectPointsHorizontal(int count, CDPoint* pts, double y) {
    for (int i = 0; i < count; ++i) pts[i].y = 2.0 * y - pts[i].y;
}

// Turns the axis horizontal, mirrors across it and turns back, so the two rotations must use
// opposite s and the same centre. For a 45 degree axis through (0,0), (1,0) goes to (0.71,-0.71),
// then (0.71,0.71), then (0,1).
void ReflectPointsAboutAxis(int count, CDPoint* pts, const CDPoint& centre, double s, double c) {
    RotatePoints(count, pts, centre, -s, c);
    ReflectPointsHorizontal(count, pts, centre.y);
    RotatePoints(count, pts, centre, s, c);
}

void ReflectPointsTwoPointAxis(int count, CDPoint* pts, const CDPoint& p1, const CDPoint& p2) {
    // Besides sparing a horizontal axis the rotations, this catches p1 equal to p2, where the
    // division by len would fail; the points are then mirrored across the horizontal through p1.
    if (p2.y == p1.y) {
        ReflectPointsHorizontal(count, pts, p1.y);
        return;
    }
    const double len = std::hypot(p2.x - p1.x, p2.y - p1.y);
    ReflectPointsAboutAxis(count, pts, p1, (p2.y - p1.y) / len, (p2.x - p1.x) / len);
}
