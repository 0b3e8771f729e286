// Moment sums kept exact with carry words, so that any number of points can be added
// without storing them; floating point only in the fits.
#include "raster/moments.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "platform/bound.h"
#include "raster/selfit.h"

namespace {

// Gathers point sums in integers and turns them into a line or circle only when a fit is asked
// for. The sums and the last fits live in one SelectionFit, reached through a per-thread pointer
// that SelectionFitScope sets and puts back. A run binds a fit, starts the sums, adds its points
// and then fits, leaving the result in the bound object. The arc box at the end is separate
// geometry and uses none of this state.
constinit thread_local SelectionFit* t_boundFit = nullptr;

// One flag is enough for both ways of overflowing into top: if adding hi wrapped mid, mid is at
// most 0xFFFFFFFE, so the carry from low cannot wrap it again.
void addWide(MomentSums::Wide& w, std::uint64_t v) {
    const auto lo = static_cast<std::uint32_t>(v), hi = static_cast<std::uint32_t>(v >> 32);
    const std::uint32_t midBefore = w.mid;
    w.mid += hi;
    bool topCarry = w.mid < midBefore;
    w.low += lo;
    if (w.low < lo) {
        ++w.mid;
        if (w.mid == 0) topCarry = true;
    }
    if (topCarry) ++w.top;
}

double wide(const MomentSums::Wide& w) {
    return double(w.low) + double(w.mid) * 4294967296.0 + double(w.top) * 18446744073709551616.0;
}

// The sums of the first and second order as doubles: n, x, y, x^2, y^2, xy.
std::array<double, 6> lowOrder(const MomentSums& m) {
    constexpr double kWord = 4294967296.0;
    return {double(m.n),
            m.sx + m.sxCarry * kWord,
            m.sy + m.syCarry * kWord,
            m.sxx + m.sxxCarry * kWord,
            m.syy + m.syyCarry * kWord,
            m.sxy + m.sxyCarry * kWord};
}

}  // namespace

int RoundHalfAway(double v) {
    return static_cast<int>(v < 0 ? -std::floor(-v + 0.5) : std::floor(v + 0.5));
}

bool SolveCircle(const CircleSums& s, double* cx, double* cy, double* r2) {
    const double A = s.n * s.sxx - s.sx * s.sx, B = s.n * s.syy - s.sy * s.sy;
    const double C = s.n * s.sxy - s.sx * s.sy;
    const double D = s.n * (s.sxxx + s.sxyy) - (s.sxx + s.syy) * s.sx;
    const double E = s.n * (s.sxxy + s.syyy) - (s.sxx + s.syy) * s.sy;
    const double J = 2.0 * (C * C - A * B);
    // A * B equals C * C for points on one line, and with no points everything is zero; the
    // outputs then stay unset. For (0,0), (2,0), (0,2): A = B = 8, C = -4, D = E = 8, J = -96, so
    // the centre is (1,1) and r2 is 2.
    if (J == 0) return false;
    *cx = (C * E - B * D) / J;
    *cy = (C * D - A * E) / J;
    *r2 =
        std::fabs((s.sxx + s.syy - 2.0 * (*cx * s.sx + *cy * s.sy)) / s.n + *cx * *cx + *cy * *cy);
    return true;
}

// Scopes on a thread must end in reverse order, since each puts back the pointer it found, and the
// fit must outlive its scope.
SelectionFitScope::SelectionFitScope(SelectionFit& fit) : previous_(t_boundFit) {
    t_boundFit = &fit;
}
SelectionFitScope::~SelectionFitScope() { t_boundFit = previous_; }

SelectionFit& BoundSelectionFit() { return BoundOrStop(t_boundFit, "selection fit"); }

MomentSums& Moments() { return BoundSelectionFit().sums; }
LineFit& LastLineFit() { return BoundSelectionFit().line; }
CircleFit& LastCircleFit() { return BoundSelectionFit().circle; }

void StartMomentSums(int mode) {
    MomentSums& m = Moments();
    m = MomentSums{};
    m.mode = static_cast<std::int8_t>(mode);
}

void AddMomentPoint(int x, int y) {
    MomentSums& m = Moments();
    const auto ux = static_cast<std::uint32_t>(x), uy = static_cast<std::uint32_t>(y);
    ++m.n;
    m.sx += ux;
    if (m.sx < ux) ++m.sxCarry;
    m.sy += uy;
    if (m.sy < uy) ++m.syCarry;
    // Coordinates must lie in 0..65535, as 65536 squared would already wrap to 0. Within that
    // range the carries are wide enough for as many points as n can count.
    const std::uint32_t xx = ux * ux, yy = uy * uy, xy = ux * uy;
    m.sxx += xx;
    if (m.sxx < xx) ++m.sxxCarry;
    m.syy += yy;
    if (m.syy < yy) ++m.syyCarry;
    m.sxy += xy;
    if (m.sxy < xy) ++m.sxyCarry;
    if (m.mode < 0) return;
    addWide(m.sxxx, std::uint64_t(xx) * ux);
    addWide(m.syyy, std::uint64_t(yy) * uy);
    addWide(m.sxxy, std::uint64_t(xx) * uy);
    addWide(m.sxyy, std::uint64_t(yy) * ux);
}

void FitMomentLine() {
    const MomentSums& m = Moments();
    const auto [n, sx, sy, sxx, syy, sxy] = lowOrder(m);
    const double A = n * sxx - sx * sx, B = n * syy - sy * sy, C = 2.0 * (n * sxy - sx * sy);
    const double D = A - B, R = std::sqrt(C * C + D * D);
    double u = 0, v = 0;
    // (u, v) is normal to the line. The sign of D picks the form that adds magnitudes instead of
    // cancelling them: for a vertical line C = 0 and R = -D, so the first form would give (0, 0),
    // while the second gives u = 2R and thus dy = 32767.
    if (D >= 0) {
        u = C;
        v = -R - D;
    } else {
        u = R - D;
        v = -C;
    }
    // No direction stands out, as for a single point or the corners of a square. An empty sum also
    // ends here, before the division by n.
    if (u == 0 && v == 0) {
        LastLineFit() = LineFit{};
        return;
    }
    const double L = std::sqrt(u * u + v * v);
    LineFit& f = LastLineFit();
    f.dx = static_cast<std::int16_t>(-RoundHalfAway(32767.0 * v / L));
    f.dy = static_cast<std::int16_t>(RoundHalfAway(32767.0 * u / L));
    f.cx = static_cast<std::int16_t>(sx / n + 0.5);
    f.cy = static_cast<std::int16_t>(sy / n + 0.5);
}

// Needs sums started with a non-negative mode; otherwise the third-order sums are still zero.
void FitMomentCircle() {
    const MomentSums& m = Moments();
    const auto [n, sx, sy, sxx, syy, sxy] = lowOrder(m);
    CircleFit& f = LastCircleFit();
    f = CircleFit{};
    double a = 0, b = 0, r2 = 0;
    if (n == 0 || !SolveCircle({n, sx, sy, sxx, syy, sxy, wide(m.sxxx), wide(m.syyy), wide(m.sxxy),
                                wide(m.sxyy)},
                               &a, &b, &r2))
        return;
    // The limit is 32767 squared, the largest radius the 16-bit field holds; beyond it the fit
    // stays cleared, with radius 0.
    if (r2 > 1073676289.0) return;
    f.cx = static_cast<std::int32_t>(RoundHalfAway(a));
    f.cy = static_cast<std::int32_t>(RoundHalfAway(b));
    f.radius = static_cast<std::int16_t>(std::sqrt(r2) + 0.5);
}

void GetArcBoundingBox(int x1, int y1, int x2, int y2, int cx, int cy, int r, int* xmin, int* ymin,
                       int* xmax, int* ymax) {
    const int left = cx - r, right = cx + r, top = cy - r, bottom = cy + r;
    if (x1 == x2 && y1 == y2) {
        *xmin = left;
        *ymin = top;
        *xmax = right;
        *ymax = bottom;
        return;
    }
    // Quadrants as seen: 0 upper left, 1 lower left, 2 upper right, 3 lower right.
    auto quadrant = [&](int x, int y) { return (x >= cx ? 2 : 0) + (y >= cy ? 1 : 0); };
    const int q1 = quadrant(x1, y1), q2 = quadrant(x2, y2);
    int bx0 = std::min(x1, x2), bx1 = std::max(x1, x2);
    int by0 = std::min(y1, y2), by1 = std::max(y1, y2);
    // Which extreme points the arc passes: left, right, top, bottom.
    constexpr unsigned L = 1, R = 2, T = 4, B = 8, All = 15;
    // By start and end quadrant; within one quadrant the arc either stays there or goes
    // all the way round.
    static constexpr unsigned kPasses[4][4] = {{0, L, L | R | B, L | B},
                                               {R | T | B, 0, R | B, B},
                                               {T, L | T, 0, L | T | B},
                                               {R | T, L | R | T, R, 0}};
    // With centre (0,0) and r = 10, (6,8) to (6,-8) goes from quadrant 3 to 2 and passes only R: x
    // 6..10, y -8..8. The reverse passes L, T and B: x -10..6, y -10..10.
    unsigned pass = kPasses[q1][q2];
    if (q1 == q2) {
        const bool round = q1 == 0   ? x1 < x2 || y2 < y1
                           : q1 == 1 ? x2 < x1 || y2 < y1
                           : q1 == 2 ? x1 < x2 || y1 < y2
                                     : x2 < x1 || y1 < y2;
        if (round) pass = All;
    }
    if (pass & L) bx0 = left;
    if (pass & R) bx1 = right;
    if (pass & T) by0 = top;
    if (pass & B) by1 = bottom;
    *xmin = bx0;
    *ymin = by0;
    *xmax = bx1;
    *ymax = by1;
}
