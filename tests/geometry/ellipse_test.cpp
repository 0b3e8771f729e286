#include "geometry/ellipse.h"

#include <gtest/gtest.h>

#include <cmath>

#include "geometry/geometry.h"

namespace {

TEST(Quartic, RootsComeInFactorThenQuotientOrder) {
    // (x - 1)(x - 2)(x - 3)(x - 4)
    const double k[5] = {1, -10, 35, -50, 24};
    double roots[4];
    ASSERT_EQ(SolveQuartic(k, roots), 4);
    EXPECT_NEAR(roots[0], 2.0, 1e-7);
    EXPECT_NEAR(roots[1], 1.0, 1e-7);
    EXPECT_NEAR(roots[2], 4.0, 1e-7);
    EXPECT_NEAR(roots[3], 3.0, 1e-7);

    const double none[5] = {1, 0, 0, 0, 1};  // x^4 + 1
    EXPECT_EQ(SolveQuartic(none, roots), 0);

    const double sym[5] = {1, 0, -5, 0, 4};  // (x^2 - 1)(x^2 - 4)
    ASSERT_EQ(SolveQuartic(sym, roots), 4);
    EXPECT_NEAR(roots[0], 1.0, 1e-7);
    EXPECT_NEAR(roots[1], -1.0, 1e-7);
    EXPECT_NEAR(roots[2], 2.0, 1e-7);
    EXPECT_NEAR(roots[3], -2.0, 1e-7);
}

TEST(Quartic, QuadraticRootsAndBairstowStep) {
    double roots[4];
    int n = 0;
    EXPECT_EQ(SolveMonicQuadratic(roots, -3, 2, &n), 2);  // (x - 1)(x - 2)
    EXPECT_EQ(roots[0], 2.0);
    EXPECT_EQ(roots[1], 1.0);
    EXPECT_EQ(SolveMonicQuadratic(roots, 2, 1, &n), 3);  // double root
    EXPECT_EQ(roots[2], -1.0);
    EXPECT_EQ(SolveMonicQuadratic(roots, 0, 1, &n), 3);      // none
    EXPECT_EQ(SolveMonicQuadratic(roots, 0, -5e-7, &n), 4);  // tiny b counts as 0
    EXPECT_EQ(roots[3], 0.0);
    EXPECT_EQ(n, 4);

    // At an exact factor the step makes no correction and the quotient is the other factor.
    const double k[5] = {1, -10, 35, -50, 24};  // (x^2 - 3x + 2)(x^2 - 7x + 12)
    double bq[5], cq[5], r = -3, s = 2, dr = 1, ds = 1;
    BairstowStep(k, bq, cq, &r, &s, &dr, &ds);
    EXPECT_NEAR(dr, 0.0, 1e-12);
    EXPECT_NEAR(ds, 0.0, 1e-12);
    EXPECT_NEAR(bq[1], -7.0, 1e-12);
    EXPECT_NEAR(bq[2], 12.0, 1e-12);
    EXPECT_NEAR(bq[3], 0.0, 1e-12);
    EXPECT_NEAR(bq[4], 0.0, 1e-12);
}

TEST(EllipseFoot, CandidatesAndFootHelpers) {
    const CDPoint cand[3] = {{5, 0}, {0, 5}, {-5, 0}};
    CDPoint out;
    // Chosen by q, measured from p; ties keep the first.
    EXPECT_DOUBLE_EQ(NearestCandidate(CDPoint(0, 0), CDPoint(0, 6), &out, cand, 3), 5.0);
    EXPECT_EQ(out, CDPoint(0, 5));
    EXPECT_DOUBLE_EQ(NearestCandidate(CDPoint(5, 3), CDPoint(0, 0), &out, cand, 3), 3.0);
    EXPECT_EQ(out, CDPoint(5, 0));

    // The foot of the normal from (X, Y) on x^2/100 + y^2/25 = 1.
    const double x = 8.0;
    const double y = EllipseYFromX(x, 12, 6, 10, 5);
    // The normal at (x, y) has direction (x / a^2, y / b^2) and passes through (X, Y).
    EXPECT_NEAR((12 - x) * (y / 25) - (6 - y) * (x / 100), 0.0, 1e-12);
}

struct FootCase {
    double a, b, angle;
    CDPoint p;
    CDPoint expected;
    double dist;
};

TEST(EllipseFoot, NearestPointTable) {
    const CDPoint centre(0, 0), fallback(5, 0);
    const FootCase cases[] = {
        {5, 5, 0, {10, 0}, {5, 0}, 5},  // a circle
        {5, 5, 0, {0, 0}, {5, 0}, 5},   // centre of a circle: the fallback
        {10, 5, 0, {20, 0}, {10, 0}, 10},
        {10, 5, 0, {0, 20}, {0, 5}, 15},
        {10, 5, 0, {0, 1}, {0, 5}, 4},  // the vertex beats the off-axis foot
        {10, 5, 0, {0, 0}, {0, 5}, 5},  // two vertices at 5: the first wins
        {10, 5, 0, {0, -20}, {0, -5}, 15},
        {10,
         5,
         0,
         {-3, 0},
         {-4, -std::sqrt(21.0)},
         std::sqrt(22.0)},  // inside on the major axis: off-axis foot
        {10, 5, 0, {-9, 0}, {-10, 0}, 1},
        {10, 5, 0, {6, 4}, {6, 4}, 0},  // on the ellipse
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "case " << &c - &cases[0]);
        for (double turn : {0.0, kPi / 2}) {
            CDPoint p, expected, out;
            RotateVector(&p, c.p.x, c.p.y, turn);
            RotateVector(&expected, c.expected.x, c.expected.y, turn);
            const double d =
                EllipseNearestPoint(centre, fallback, c.a, c.b, c.angle + turn, p, p, &out);
            const bool circle = c.a == c.b;
            if (circle && turn != 0.0) continue;  // the circle's answers do not turn with it
            EXPECT_NEAR(d, c.dist, 1e-9) << c.p.x << "," << c.p.y << " turn " << turn;
            EXPECT_NEAR(out.x, expected.x, 1e-9) << c.p.x << "," << c.p.y << " turn " << turn;
            EXPECT_NEAR(out.y, expected.y, 1e-9) << c.p.x << "," << c.p.y << " turn " << turn;
        }
    }
}

TEST(EllipseFoot, GeneralPositionGivesATrueFoot) {
    // A moved, turned ellipse and points off both axes, inside and outside.
    const CDPoint centre(40, -15);
    const double a = 12, b = 4, angle = 0.6;
    const double s = std::sin(angle), c = std::cos(angle);
    const CDPoint frame[] = {{15, 7}, {3, 2}, {-20, -1}, {-5, -6}, {11, 0.5}};
    for (const auto& f : frame) {
        SCOPED_TRACE(testing::Message() << "case " << &f - &frame[0]);
        CDPoint p, out;
        FromEllipseFrame(f, &p, centre, s, c);
        const double d = EllipseNearestPoint(centre, centre, a, b, angle, p, p, &out);
        CDPoint g;
        ToEllipseFrame(out, &g, centre, s, c);
        EXPECT_NEAR(g.x * g.x / (a * a) + g.y * g.y / (b * b), 1.0, 1e-9) << f.x << "," << f.y;
        EXPECT_NEAR(d, PointDistance(p, out), 1e-9);
        // No sampled point of the ellipse is nearer.
        double best = 1e300;
        for (int i = 0; i < 20000; ++i) {
            const double t = 2 * kPi * i / 20000;
            const CDPoint e(a * std::cos(t), b * std::sin(t));
            best = std::fmin(best, PointDistance(f, e));
        }
        EXPECT_LE(d, best + 1e-6) << f.x << "," << f.y;
    }
}

TEST(EllipseFoot, ReferencePointChoosesAmongFeet) {
    // From the centre of an ellipse all four vertices are feet; q picks one.
    CDPoint out;
    const CDPoint c(0, 0);
    EXPECT_NEAR(EllipseNearestPoint(c, c, 10, 5, 0, c, CDPoint(-30, 1), &out), 10.0, 1e-12);
    EXPECT_EQ(out, CDPoint(-10, 0));
    // On the major axis: q below the axis picks the lower off-axis foot.
    const double d = EllipseNearestPoint(c, c, 10, 5, 0, CDPoint(3, 0), CDPoint(3, -1), &out);
    EXPECT_LT(out.y, 0.0);
    EXPECT_NEAR(out.x * out.x / 100 + out.y * out.y / 25, 1.0, 1e-12);
    EXPECT_NEAR(d, PointDistance(CDPoint(3, 0), out), 1e-12);
}

}  // namespace
