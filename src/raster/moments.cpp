// Moment sums kept exact with carry words, so that any number of points can be added
// without storing them; floating point only in the fits.
#include "raster/moments.h"

#include <array>
#include <cmath>

namespace {

MomentSums g_sums{};
LineFit g_line{};
CircleFit g_circle{};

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

double roundAway(double v) { return v < 0 ? -std::floor(-v + 0.5) : std::floor(v + 0.5); }

}  // namespace

MomentSums& Moments() { return g_sums; }
LineFit& LastLineFit() { return g_line; }
CircleFit& LastCircleFit() { return g_circle; }

void ResetMoments(int mode) {
    g_sums = MomentSums{};
    g_sums.mode = static_cast<std::int8_t>(mode);
}

void AddMomentPoint(int x, int y) {
    MomentSums& m = g_sums;
    const auto ux = static_cast<std::uint32_t>(x), uy = static_cast<std::uint32_t>(y);
    ++m.n;
    m.sx += ux;
    if (m.sx < ux) ++m.sxCarry;
    m.sy += uy;
    if (m.sy < uy) ++m.syCarry;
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
    const MomentSums& m = g_sums;
    const auto [n, sx, sy, sxx, syy, sxy] = lowOrder(m);
    const double A = n * sxx - sx * sx, B = n * syy - sy * sy, C = 2.0 * (n * sxy - sx * sy);
    const double D = A - B, R = std::sqrt(C * C + D * D);
    double u = 0, v = 0;
    if (D >= 0) {
        u = C;
        v = -R - D;
    } else {
        u = R - D;
        v = -C;
    }
    if (u == 0 && v == 0) {
        g_line = LineFit{};
        return;
    }
    const double L = std::sqrt(u * u + v * v);
    g_line.dx = static_cast<std::int16_t>(-roundAway(32767.0 * v / L));
    g_line.dy = static_cast<std::int16_t>(roundAway(32767.0 * u / L));
    g_line.cx = static_cast<std::int16_t>(sx / n + 0.5);
    g_line.cy = static_cast<std::int16_t>(sy / n + 0.5);
}

void FitMomentCircle() {
    const MomentSums& m = g_sums;
    const auto [n, sx, sy, sxx, syy, sxy] = lowOrder(m);
    const double A = n * sxx - sx * sx, B = n * syy - sy * sy, C = n * sxy - sx * sy;
    const double D = n * (wide(m.sxxx) + wide(m.sxyy)) - (sxx + syy) * sx;
    const double E = n * (wide(m.sxxy) + wide(m.syyy)) - (sxx + syy) * sy;
    const double J = 2.0 * (C * C - A * B);
    g_circle = CircleFit{};
    if (J == 0 || n == 0) return;
    const double a = (C * E - B * D) / J, b = (C * D - A * E) / J;
    const double r2 = std::fabs((sxx + syy - 2.0 * (a * sx + b * sy)) / n + a * a + b * b);
    if (r2 > 1073676289.0) return;
    g_circle.cx = static_cast<std::int32_t>(roundAway(a));
    g_circle.cy = static_cast<std::int32_t>(roundAway(b));
    g_circle.radius = static_cast<std::int16_t>(std::sqrt(r2) + 0.5);
}
