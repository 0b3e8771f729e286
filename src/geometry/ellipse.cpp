/*
 * Finds the foot of a perpendicular from a point to an ellipse by turning the geometry into a
 * quartic in x. EllipseNearestPoint settles circles and points already on the curve first, then
 * moves p and q into the ellipse's frame, where the axis cases are solved directly and the rest
 * goes through SolveQuartic. Candidates gather in one array, NearestCandidate picks among them by
 * q, and the winner is turned back to page coordinates. When the quartic gives no root, a radial
 * projection stands in.
 */
#include "geometry/ellipse.h"

#include <cmath>

#include "geometry/geometry.h"

namespace {
constexpr double kTiny = 1e-200;
constexpr double kEps = 1e-6;
constexpr int kMaxBairstowSteps = 100;
}  // namespace

// Rearranged from the condition that the normal at (x, y) passes through (X, Y): a2 (X - x) y = b2
// (Y - y) x. Needs a2 X + (b2 - a2) x nonzero.
double EllipseYFromX(double x, double X, double Y, double a, double b) {
    const double a2 = a * a, b2 = b * b;
    return b2 * Y * x / (a2 * X + (b2 - a2) * x);
}

double NearestCandidate(const CDPoint& p, const CDPoint& q, CDPoint* out, const CDPoint* candidates,
                        int count) {
    int best = 0;
    double bestD = PointDistance(q, candidates[0]);
    for (int i = 1; i < count; ++i) {
        const double d = PointDistance(q, candidates[i]);
        if (d < bestD) {
            bestD = d;
            best = i;
        }
    }
    *out = candidates[best];
    return PointDistance(p, *out);
}

int SolveMonicQuadratic(double* roots, double a, double b, int* n) {
    if (std::fabs(a) < kEps) a = 0.0;
    if (std::fabs(b) < kEps) b = 0.0;
    const double D = a * a - 4.0 * b;
    // A discriminant within 1e-6 of zero counts as a double root and is appended once. For a = -3,
    // b = 2, D is 1 and h 0.5, giving 2 and then 1.
    if (std::fabs(D) < kEps) {
        roots[(*n)++] = -a / 2.0;
    } else if (D > 0.0) {
        const double h = std::sqrt(D) / 2.0;
        roots[(*n)++] = -a / 2.0 + h;
        roots[(*n)++] = -a / 2.0 - h;
    }
    return *n;
}

// Divides the quartic by x^2 + r x + s into bq, then bq by the same factor into cq, whose entries
// supply the derivatives for a two-variable Newton correction. bq[3] and bq[4] hold the remainder,
// which goes to zero as the factor becomes exact.
void BairstowStep(const double k[5], double bq[5], double cq[5], double* r, double* s, double* dr,
                  double* ds) {
    bq[0] = k[0];
    bq[1] = k[1] - *r * bq[0];
    for (int i = 2; i <= 4; ++i) bq[i] = k[i] - *r * bq[i - 1] - *s * bq[i - 2];
    cq[0] = bq[0];
    cq[1] = bq[1] - *r * cq[0];
    for (int i = 2; i <= 4; ++i) cq[i] = bq[i] - *r * cq[i - 1] - *s * cq[i - 2];
    const double den = cq[2] * cq[2] - cq[1] * (cq[3] - bq[3]);
    if (std::fabs(den) < kEps) {
        *dr = 0.0;
        *ds = 0.0;
    } else {
        *dr = (bq[3] * cq[2] - bq[4] * cq[1]) / den;
        *ds = (bq[4] * cq[2] - bq[3] * (cq[3] - bq[3])) / den;
    }
    *r += *dr;
    *s += *ds;
}

int SolveQuartic(const double k[5], double roots[4]) {
    double r = 1.0, s = 1.0, dr = 0.0, ds = 0.0;
    double bq[5], cq[5];
    bool converged = false;
    for (int step = 0; step < kMaxBairstowSteps && !converged; ++step) {
        BairstowStep(k, bq, cq, &r, &s, &dr, &ds);
        converged = std::fabs(dr) + std::fabs(ds) < kEps;
    }
    if (!converged) return 0;
    int n = 0;
    SolveMonicQuadratic(roots, r, s, &n);
    // bq[1] and bq[2] describe the other quadratic factor, monic because k[0] is 1.
    SolveMonicQuadratic(roots, bq[1], bq[2], &n);
    return n;
}

double EllipseNearestPoint(const CDPoint& centre, const CDPoint& fallback, double a, double b,
                           double angle, const CDPoint& p, const CDPoint& q, CDPoint* out) {
    if (std::fabs(a - b) < kEps) {
        const CDPoint v = p - centre;
        const double d = std::hypot(v.x, v.y);
        if (d < kTiny) {
            *out = fallback;
            return PointDistance(p, fallback);
        }
        *out = centre + v * (a / d);
        return std::fabs(d - a);
    }

    const double sn = std::sin(angle), cs = std::cos(angle);
    CDPoint f, fq;
    ToEllipseFrame(p, &f, centre, sn, cs);
    ToEllipseFrame(q, &fq, centre, sn, cs);
    const double X = f.x, Y = f.y;
    const double a2 = a * a, b2 = b * b;
    if (std::fabs(X * X / a2 + Y * Y / b2 - 1.0) < kEps) {
        *out = p;
        return 0.0;
    }

    // The x of every foot of a normal through (X, Y) solves this quartic.
    const double t = b2 / a2 - 1.0;
    const double e = b2 - a2;
    double k[5] = {t * t, 2.0 * t * X, X * X + (b2 * Y * Y - e * e) / a2, -2.0 * X * e,
                   -a2 * X * X};

    CDPoint cand[4];
    int n = 0;
    const bool onYAxis = std::fabs(X) < kEps, onXAxis = std::fabs(Y) < kEps;
    if (onYAxis && onXAxis) {
        const CDPoint vertices[4] = {CDPoint(a, 0.0), CDPoint(-a, 0.0), CDPoint(0.0, b),
                                     CDPoint(0.0, -b)};
        NearestCandidate(fq, fq, &cand[0], vertices, 4);
        n = 1;
    } else if (onYAxis) {
        cand[n++].Set(0.0, fq.y > 0.0 ? b : -b);
        // With X = 0 the quartic shrinks to x^2 (k[0] x^2 + k[2]), so off-axis feet need a
        // negative k[2]. For a = 2, b = 1, Y = 0.5, k[2] is -2.1875 and k[0] 0.5625, hence |x| =
        // 1.972 and y = -1/6.
        if (k[2] < 0.0) {
            double x = std::sqrt(-k[2] / k[0]);
            if (!(fq.x > 0.0)) x = -x;
            cand[n++].Set(x, std::fabs(x) < kEps ? b : EllipseYFromX(x, X, Y, a, b));
        }
    } else if (onXAxis) {
        cand[n++].Set(fq.x > 0.0 ? a : -a, 0.0);
        const double x = -X / t;
        const double S = 1.0 - x * x / a2;
        if (S > 0.0) cand[n++].Set(x, fq.y > 0.0 ? b * std::sqrt(S) : -b * std::sqrt(S));
    } else {
        for (int i = 1; i <= 4; ++i) k[i] /= k[0];
        k[0] = 1.0;
        double roots[4];
        const int nr = SolveQuartic(k, roots);
        if (nr == 1 && std::fabs(roots[0]) < kTiny) {
            cand[n++].Set(0.0, b);
            cand[n++].Set(0.0, -b);
        } else {
            for (int i = 0; i < nr; ++i)
                cand[n++].Set(roots[i], EllipseYFromX(roots[i], X, Y, a, b));
        }
    }

    if (n > 0) {
        CDPoint chosen;
        // Measured in the ellipse's frame, yet equal to the page distance, since the frame is
        // merely shifted and turned.
        const double d = NearestCandidate(f, fq, &chosen, cand, n);
        FromEllipseFrame(chosen, out, centre, sn, cs);
        return d;
    }
    *out = p;
    ProjectToEllipse(out, centre, a, b, angle);
    return PointDistance(p, *out);
}
