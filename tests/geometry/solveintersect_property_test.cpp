// Randomised checks of every intersection pair: each returned point lies on both
// curves, and no crossing that a dense walk along one curve finds is missed.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "geometry/geometry.h"
#include "geometry/solveintersect.h"

namespace {

// Draws random curve pairs, hands them to IntersectCurves and judges the answer with geometry
// worked out here rather than in the solver. Each trial takes two curves from a seeded Generator;
// every returned point is tested against both carriers, and in the bounded test against the
// covered parts too. SampledCrossings then walks the first curve, notes where the second's
// implicit function changes sign, and each crossing it finds must have a solver point within 0.01.
// Pairs that the walk cannot judge reliably skip only this second comparison, and the tests demand
// a minimum number of judged pairs.
constexpr double kTwoPi = 2.0 * kPi;

// fmod keeps the sign of its argument, so a negative remainder needs one more turn: -kPi/2 becomes
// 3*kPi/2.
double Wrap(double t) {
    t = std::fmod(t, kTwoPi);
    return t < 0.0 ? t + kTwoPi : t;
}

CDPoint OnEllipse(const CDPoint& c, double a, double b, double angle, double t) {
    const double x = a * std::cos(t), y = b * std::sin(t);
    return {c.x + x * std::cos(angle) - y * std::sin(angle),
            c.y + x * std::sin(angle) + y * std::cos(angle)};
}

// Undoes the shift and turn of OnEllipse: a point made there with parameter t comes back as (a cos
// t, b sin t).
CDPoint Local(const SolverCurve& c, const CDPoint& p) {
    const double s = std::sin(c.angle), k = std::cos(c.angle);
    const CDPoint d = p - c.centre;
    return {k * d.x + s * d.y, -s * d.x + k * d.y};
}

// Parameter range of the part a curve covers, in increasing parameter: a line's [0, 1],
// an arc's polar angles, an elliptic arc's eccentric angles.
void Range(const SolverCurve& c, double* t0, double* t1) {
    if (c.kind == kCurveLine) {
        *t0 = 0.0;
        *t1 = 1.0;
        return;
    }
    if (c.kind == kCurveCircle || c.kind == kCurveEllipse) {
        *t0 = 0.0;
        *t1 = kTwoPi;
        return;
    }
    // The parameter grows from start to end when reversed is 1 and from end to start otherwise.
    // The upper limit may pass a full turn: parameters 5 and 1 give the range 5 to about 7.28.
    // Equal ends give an empty range, not a full turn.
    const CDPoint from = c.reversed == 1 ? c.start : c.end;
    const CDPoint to = c.reversed == 1 ? c.end : c.start;
    auto param = [&](const CDPoint& p) {
        const CDPoint l = Local(c, p);
        // Cross-multiplying by the semi-axes turns (a cos t, b sin t) into ab(cos t, sin t), so
        // atan2 yields the eccentric angle. With a = 10, b = 5 the local point (7.07, 3.54) gives
        // 45 degrees. For an arc, where a and b are equal, it is the polar angle.
        return Wrap(std::atan2(l.y * c.a, l.x * c.b));
    };
    *t0 = param(from);
    *t1 = *t0 + Wrap(param(to) - *t0);
}

CDPoint PointAt(const SolverCurve& c, double t) {
    if (c.kind == kCurveLine) return c.start + (c.end - c.start) * t;
    return OnEllipse(c.centre, c.a, c.b, c.angle, t);
}

// Signed implicit function of the carrier of c, scaled to roughly millimetres.
double Implicit(const SolverCurve& c, const CDPoint& p) {
    if (c.kind == kCurveLine) {
        const CDPoint d = c.end - c.start;
        // Cross product over length, which is the signed distance from the line; the ends must
        // differ.
        return ((p.x - c.start.x) * d.y - (p.y - c.start.y) * d.x) / std::hypot(d.x, d.y);
    }
    const CDPoint l = Local(c, p);
    // Exact signed distance for a circle. For an ellipse only the sign and the zero are exact:
    // with a = 10, b = 5 the local point (20, 0) gives 5, though it is 10 away.
    return (std::hypot(l.x / c.a, l.y / c.b) - 1.0) * std::min(c.a, c.b);
}

// Whether p (on the carrier) lies within the covered part, and how far from its ends.
bool Covers(const SolverCurve& c, const CDPoint& p, double* endDistance) {
    *endDistance = 1e9;
    // Whole curves have no ends, so the distance stays at 1e9 and never counts as close to one.
    if (c.kind == kCurveCircle || c.kind == kCurveEllipse) return true;
    if (c.kind == kCurveLine) {
        const CDPoint d = c.end - c.start;
        const double t =
            ((p.x - c.start.x) * d.x + (p.y - c.start.y) * d.y) / (d.x * d.x + d.y * d.y);
        *endDistance = std::min(PointDistance(p, c.start), PointDistance(p, c.end));
        return t >= 0.0 && t <= 1.0;
    }
    double t0, t1;
    Range(c, &t0, &t1);
    const CDPoint l = Local(c, p);
    // Measuring onward from t0 keeps ranges that pass angle zero in one piece. With the range 5 to
    // 7.28, a point at 0.5 becomes 6.78 and is covered.
    const double t = t0 + Wrap(std::atan2(l.y * c.a, l.x * c.b) - t0);
    *endDistance = std::min(PointDistance(p, c.start), PointDistance(p, c.end));
    return t <= t1;
}

// Whether p lies on the carrier of c: within 1e-6 of a line or circle; on an ellipse
// within the 1e-5 band of x^2/a^2 + y^2/b^2 that the solvers take as on the curve.
bool OnCarrier(const SolverCurve& c, const CDPoint& p) {
    if (c.kind == kCurveLine) return PointLineDistance(c.start, c.end, p, nullptr) < 1e-6;
    if (c.kind == kCurveArc || c.kind == kCurveCircle)
        return std::fabs(PointDistance(p, c.centre) - c.a) < 1e-6;
    const CDPoint l = Local(c, p);
    // The residual is relative to the size of the ellipse: at the end of a semi-axis of 40 this
    // limit allows about 2e-4 of distance.
    return std::fabs(l.x * l.x / (c.a * c.a) + l.y * l.y / (c.b * c.b) - 1.0) < 1.01e-5;
}

// Curves depend on the seed and on the sequence of draws, so adding or moving a Uniform call
// changes all later curves of a test.
class Generator {
public:
    explicit Generator(unsigned seed) : m_rng(seed) {}

    double Uniform(double lo, double hi) {
        return std::uniform_real_distribution<double>(lo, hi)(m_rng);
    }

    SolverCurve Make(int kind) {
        const CDPoint c(Uniform(-30, 30), Uniform(-30, 30));
        switch (kind) {
            case kCurveLine:
                return LineCurve(CDPoint(Uniform(-70, 70), Uniform(-70, 70)),
                                 CDPoint(Uniform(-70, 70), Uniform(-70, 70)));
            case kCurveCircle:
                return CircleCurve(c, Uniform(5, 40));
            case kCurveArc: {
                // A sweep of 0.5 to 5.5 radians is never tiny and leaves a gap of at least 0.78
                // before the full turn.
                const double r = Uniform(5, 40), t = Uniform(0, kTwoPi), sweep = Uniform(0.5, 5.5);
                const int flag = Uniform(0, 1) < 0.5 ? 1 : 0;
                const CDPoint p = c + CDPoint(std::cos(t), std::sin(t)) * r;
                const CDPoint q = c + CDPoint(std::cos(t + sweep), std::sin(t + sweep)) * r;
                // Both flags cover the same angles t to t + sweep. With flag 0 the ends are
                // exchanged because Range then runs from end to start.
                return flag ? ArcCurve(c, r, p, q, 1) : ArcCurve(c, r, q, p, 0);
            }
            case kCurveEllipse: {
                double a = Uniform(6, 40), b = Uniform(6, 40);
                // Keeps the semi-axes at least 2 apart, away from near-circles: a = 39, b = 40
                // turns b into 35, and a = 10, b = 9 turns it into 14.
                if (std::fabs(a - b) < 2.0) b = a > 20 ? a - 4.0 : a + 4.0;
                return EllipseCurve(c, a, b, Uniform(0, kTwoPi));
            }
            default: {
                double a = Uniform(6, 40), b = Uniform(6, 40);
                if (std::fabs(a - b) < 2.0) b = a > 20 ? a - 4.0 : a + 4.0;
                const double angle = Uniform(0, kTwoPi), t = Uniform(0, kTwoPi),
                             sweep = Uniform(0.5, 5.5);
                const int flag = Uniform(0, 1) < 0.5 ? 1 : 0;
                const CDPoint p = OnEllipse(c, a, b, angle, t),
                              q = OnEllipse(c, a, b, angle, t + sweep);
                return flag ? EllipticArcCurve(c, p, q, a, b, angle, 1)
                            : EllipticArcCurve(c, q, p, a, b, angle, 0);
            }
        }
    }

private:
    std::mt19937 m_rng;
};

// The crossings of the covered parts found by walking along a and watching the sign of
// b's implicit function. Returns false when the pair is not well conditioned: a crossing
// near an end, at a shallow angle, or two crossings close together.
bool SampledCrossings(const SolverCurve& a, const SolverCurve& b, std::vector<CDPoint>* out) {
    double t0, t1;
    Range(a, &t0, &t1);
    // A full turn at radius 40 gives steps of about 0.04. A touch without a sign change goes
    // unnoticed, as do two crossings inside one step.
    const int n = 6000;
    CDPoint prev = PointAt(a, t0);
    double fprev = Implicit(b, prev);
    for (int i = 1; i <= n; ++i) {
        const CDPoint p = PointAt(a, t0 + (t1 - t0) * i / n);
        const double f = Implicit(b, p);
        // Zero counts as not positive, so values 1, 0, -1 give a single crossing. The two values
        // differ whenever this holds, so the division below is never by zero.
        if ((f > 0.0) != (fprev > 0.0)) {
            // Linear interpolation between the samples: 3 followed by -1 puts the crossing at 0.75
            // of the step.
            const double s = fprev / (fprev - f);
            const CDPoint x = prev + (p - prev) * s;
            double endB, endA;
            const bool onB = Covers(b, x, &endB);
            Covers(a, x, &endA);
            // Comes before the use of onB, so a crossing of b's carrier just outside b's end also
            // rejects the pair; rounding could put it on either side.
            if (std::min(endA, endB) < 0.5) return false;
            // Angle between a's direction and b's level line.
            const CDPoint da = p - prev;
            const double h = 1e-4;
            const CDPoint g(
                (Implicit(b, x + CDPoint(h, 0)) - Implicit(b, x - CDPoint(h, 0))) / (2 * h),
                (Implicit(b, x + CDPoint(0, h)) - Implicit(b, x - CDPoint(0, h))) / (2 * h));
            // The gradient g is normal to b, so its normalised product with a's direction is the
            // sine of the crossing angle. The limit 0.25 is about 14.5 degrees.
            const double sinAngle = std::fabs(da.x * g.x + da.y * g.y) /
                                    (std::hypot(da.x, da.y) * std::hypot(g.x, g.y));
            if (sinAngle < 0.25) return false;
            if (onB) out->push_back(x);
        }
        prev = p;
        fprev = f;
    }
    // The smallest semi-axis sets the allowed closeness: a line and a circle of radius 10 are
    // rejected when crossings are nearer than 6. Two lines keep 1e9, which does no harm since they
    // cross at most once.
    double spread = 1e9;
    if (a.kind != kCurveLine) spread = std::min(spread, std::min(a.a, a.b));
    if (b.kind != kCurveLine) spread = std::min(spread, std::min(b.a, b.b));
    for (std::size_t i = 0; i < out->size(); ++i)
        for (std::size_t j = i + 1; j < out->size(); ++j)
            if (PointDistance((*out)[i], (*out)[j]) < spread / 2.0 + 1.0) return false;
    return true;
}

// Seventeen significant digits reproduce each double exactly, so a failing pair can be rebuilt
// from the trace.
std::string Describe(const SolverCurve& c) {
    char buf[256];
    std::snprintf(
        buf, sizeof buf,
        "kind %d c(%.17g,%.17g) a %.17g b %.17g ang %.17g s(%.17g,%.17g) e(%.17g,%.17g) f %d",
        c.kind, c.centre.x, c.centre.y, c.a, c.b, c.angle, c.start.x, c.start.y, c.end.x, c.end.y,
        c.reversed);
    return buf;
}

struct PairCase {
    int first, second;
};

class IntersectPairs : public ::testing::TestWithParam<PairCase> {};

TEST_P(IntersectPairs, PointsLieOnBothAndNoSampledCrossingIsMissed) {
    const PairCase pc = GetParam();
    // The seed comes from the kinds and not from the position in kPairs, so adding or moving a
    // pair leaves the curves of the others unchanged.
    Generator gen(1234u + 97u * pc.first + pc.second);
    int checked = 0, crossings = 0;
    for (int trial = 0; trial < 300; ++trial) {
        const SolverCurve a = gen.Make(pc.first), b = gen.Make(pc.second);
        SCOPED_TRACE("trial " + std::to_string(trial) + "\n a: " + Describe(a) +
                     "\n b: " + Describe(b));
        CDPoint pts[4];
        // A stale nonzero value: a solver that leaves it alone or adds to it fails the ASSERT_LE,
        // which also keeps the loops below inside pts.
        SolverCount count = 7;
        const int found = IntersectCurves(a, b, &count, pts, 1);
        ASSERT_LE(count, 4);
        EXPECT_EQ(found != 0, count > 0);
        for (int i = 0; i < count; ++i) {
            EXPECT_TRUE(OnCarrier(a, pts[i])) << "point " << i << " off a";
            EXPECT_TRUE(OnCarrier(b, pts[i])) << "point " << i << " off b";
            double end;
            // Covers has no slack at the ends, and a point a hair before an arc's start wraps to
            // almost a full turn later. Hence the separate 1e-4 allowance.
            const bool inA = Covers(a, pts[i], &end) || end < 1e-4;
            const bool inB = Covers(b, pts[i], &end) || end < 1e-4;
            EXPECT_TRUE(inA && inB) << "point " << i << " outside a covered part";
        }
        std::vector<CDPoint> sampled;
        // Only the search for missed crossings is skipped; the checks on returned points above
        // have already run for every trial.
        if (!SampledCrossings(a, b, &sampled)) continue;
        ++checked;
        crossings += static_cast<int>(sampled.size());
        for (const CDPoint& x : sampled) {
            // With no returned points best stays at 1e9 and the check fails. The match runs one
            // way: a solver point without a sampled partner is not reported here.
            double best = 1e9;
            for (int i = 0; i < count; ++i) best = std::min(best, PointDistance(x, pts[i]));
            EXPECT_LT(best, 0.01) << "missed the crossing near (" << x.x << ", " << x.y << ")";
        }
    }
    // The generator must give the comparison something to bite on.
    EXPECT_GT(checked, 100);
    // Without these minimums the test could pass with nearly every pair rejected or hardly any
    // crossing compared.
    EXPECT_GT(crossings, 50);
}

SolverCurve Carrier(const SolverCurve& c) {
    if (c.kind == kCurveLine) {
        const CDPoint d = c.end - c.start;
        // Adds 300 at each end. Line ends lie within 99 of the origin and the round curves within
        // about 83, so the stretched line passes every possible crossing with them and its own
        // ends stay clear.
        const CDPoint u = d * (300.0 / std::hypot(d.x, d.y));
        return LineCurve(c.start - u, c.end + u);
    }
    if (c.kind == kCurveArc) return CircleCurve(c.centre, c.a);
    if (c.kind == kCurveEllipticArc) return EllipseCurve(c.centre, c.a, c.b, c.angle);
    return c;
}

// Unbounded, lines stand for the infinite lines and arcs and elliptic arcs for their
// whole circles and ellipses.
TEST_P(IntersectPairs, UnboundedFindsTheCarriersCrossings) {
    const PairCase pc = GetParam();
    Generator gen(777u + 31u * pc.first + pc.second);
    int checked = 0;
    for (int trial = 0; trial < 150; ++trial) {
        const SolverCurve a = gen.Make(pc.first), b = gen.Make(pc.second);
        SCOPED_TRACE("trial " + std::to_string(trial) + "\n a: " + Describe(a) +
                     "\n b: " + Describe(b));
        CDPoint pts[4];
        SolverCount count = 0;
        // Bounded is 0 here, so points are tested against the carriers only and may lie outside
        // the covered parts.
        IntersectCurves(a, b, &count, pts, 0);
        for (int i = 0; i < count; ++i) {
            EXPECT_TRUE(OnCarrier(a, pts[i]) && OnCarrier(b, pts[i])) << "point " << i;
        }
        std::vector<CDPoint> sampled;
        // The solver gets the original curves and the walk gets their carriers, so crossings near
        // an original end no longer reject the pair.
        if (!SampledCrossings(Carrier(a), Carrier(b), &sampled)) continue;
        ++checked;
        for (const CDPoint& x : sampled) {
            double best = 1e9;
            for (int i = 0; i < count; ++i) best = std::min(best, PointDistance(x, pts[i]));
            EXPECT_LT(best, 0.01) << "missed the crossing near (" << x.x << ", " << x.y << ")";
        }
    }
    EXPECT_GT(checked, 50);
}

// Order matters: the first curve is the one walked, and it is the solver's first argument. The
// line and elliptic arc pair is listed both ways round to exercise both orders.
const PairCase kPairs[] = {
    {kCurveLine, kCurveLine},
    {kCurveLine, kCurveCircle},
    {kCurveLine, kCurveArc},
    {kCurveLine, kCurveEllipse},
    {kCurveLine, kCurveEllipticArc},
    {kCurveCircle, kCurveCircle},
    {kCurveArc, kCurveCircle},
    {kCurveArc, kCurveArc},
    {kCurveCircle, kCurveEllipse},
    {kCurveArc, kCurveEllipse},
    {kCurveArc, kCurveEllipticArc},
    {kCurveEllipse, kCurveEllipse},
    {kCurveEllipse, kCurveEllipticArc},
    {kCurveEllipticArc, kCurveEllipticArc},
    {kCurveEllipticArc, kCurveLine},
    {kCurveEllipticArc, kCurveCircle},
};

INSTANTIATE_TEST_SUITE_P(AllPairs, IntersectPairs, ::testing::ValuesIn(kPairs),
                         [](const ::testing::TestParamInfo<PairCase>& pair) {
                             // Test names must be unique within the suite, so a pair may appear
                             // only once in kPairs.
                             return "kinds_" + std::to_string(pair.param.first) + "_" +
                                    std::to_string(pair.param.second);
                         });

}  // namespace
