// Regression accumulators and the line and circle fits read from them.
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "platform/intmath.h"
#include "vectorize/core/vrstruct.h"

namespace {

using u128 = unsigned __int128;
constexpr std::uint64_t kMask48 = (std::uint64_t{1} << 48) - 1;
const u128 kMask80 = (u128{1} << 80) - 1;

// "Rounded": half away from zero, then truncated.
double RoundHalfAway(double v) { return v >= 0 ? std::trunc(v + 0.5) : std::trunc(v - 0.5); }

std::uint32_t ToU32(double v) {
    if (!(v > 0)) return 0;
    if (v >= 4294967295.0) return 4294967295u;
    return static_cast<std::uint32_t>(v);
}

// Spread from the mean squared residual S: 1/256 pixel below 16384 square pixels,
// else the negated whole pixels. Kept clear of the failure value.
std::int16_t Spread(double s) {
    if (s < 16384.0)
        return static_cast<std::int16_t>(Isqrt_round(ToU32(std::trunc(65536.0 * s + 0.5))));
    const std::uint32_t pixels = Isqrt_round(ToU32(std::trunc(s + 0.5)));
    return static_cast<std::int16_t>(pixels > 32766u ? -32766 : -static_cast<std::int32_t>(pixels));
}

}  // namespace

void V_Clear_regres(regres* acc) { *acc = regres{}; }

void V_Regres_add_point(regres* acc, std::uint16_t x, std::uint16_t y) {
    regres p;
    V_Regres_weighted_point(x, y, 1, &p);
    V_Regres_add(acc, &p, acc);
}

void V_Regres_weighted_point(std::uint16_t x, std::uint16_t y, std::uint16_t weight, regres* out) {
    const std::uint64_t X = x, Y = y, w = weight;
    out->n = weight;
    out->sx = static_cast<std::uint32_t>(w * X);
    out->sy = static_cast<std::uint32_t>(w * Y);
    out->sxx = (w * X * X) & kMask48;
    out->syy = (w * Y * Y) & kMask48;
    out->sxy = (w * X * Y) & kMask48;
    out->sxxx = static_cast<std::uint64_t>(u128{w} * (X * X * X));
    out->syyy = static_cast<std::uint64_t>(u128{w} * (Y * Y * Y));
    out->sxxy = static_cast<std::uint64_t>(u128{w} * (X * X * Y));
    out->sxyy = static_cast<std::uint64_t>(u128{w} * (X * Y * Y));
    out->sxxxx = (u128{w} * (X * X * X * X)) & kMask80;
    out->syyyy = (u128{w} * (Y * Y * Y * Y)) & kMask80;
    out->sxxyy = (u128{w} * (X * X * Y * Y)) & kMask80;
}

void V_Regres_add(const regres* a, const regres* b, regres* out) {
    regres r;
    r.n = a->n + b->n;
    r.sx = a->sx + b->sx;
    r.sy = a->sy + b->sy;
    r.sxx = (a->sxx + b->sxx) & kMask48;
    r.syy = (a->syy + b->syy) & kMask48;
    r.sxy = (a->sxy + b->sxy) & kMask48;
    r.sxxx = a->sxxx + b->sxxx;
    r.syyy = a->syyy + b->syyy;
    r.sxxy = a->sxxy + b->sxxy;
    r.sxyy = a->sxyy + b->sxyy;
    r.sxxxx = (a->sxxxx + b->sxxxx) & kMask80;
    r.syyyy = (a->syyyy + b->syyyy) & kMask80;
    r.sxxyy = (a->sxxyy + b->sxxyy) & kMask80;
    *out = r;
}

void V_Regres_subtract(const regres* a, const regres* b, regres* out) {
    regres r;
    r.n = a->n - b->n;
    r.sx = a->sx - b->sx;
    r.sy = a->sy - b->sy;
    r.sxx = (a->sxx - b->sxx) & kMask48;
    r.syy = (a->syy - b->syy) & kMask48;
    r.sxy = (a->sxy - b->sxy) & kMask48;
    r.sxxx = a->sxxx - b->sxxx;
    r.syyy = a->syyy - b->syyy;
    r.sxxy = a->sxxy - b->sxxy;
    r.sxyy = a->sxyy - b->sxyy;
    r.sxxxx = (a->sxxxx - b->sxxxx) & kMask80;
    r.syyyy = (a->syyyy - b->syyyy) & kMask80;
    r.sxxyy = (a->sxxyy - b->sxxyy) & kMask80;
    *out = r;
}

namespace {

// The sums moved, in exact integers, to a whole-pixel point next to the points' mean, so
// that the fits read only small moments: the uncentred powers of coordinates thousands
// of pixels out cancel in floating point to a result that depends on where the points
// lie, and a fit would then take a figure differently from its copy elsewhere on the
// sheet. With at most 65535 points of 16-bit coordinates, every sum holds its true value.
struct Centred {
    std::int64_t x0, y0;  // the new origin (pixels)
    double n;
    double u, v;                // first moments, within n / 2 of 0
    double A, B, C;             // n suu - su^2, n svv - sv^2, n suv - su sv
    double uu, vv, uv;          // second moments
    double P, Q;                // n (suuu + suvv) - su (suu + svv), likewise for v
    double uuu, vvv, uuv, uvv;  // third moments
    double uuuu, vvvv, uuvv;    // fourth moments (only with `fourth`)
};

using i128 = __int128;

// The sums moved to the origin (a, b) in exact integers: U = sum (x - a), UUV =
// sum (x - a)^2 (y - b), and so on; the third and fourth moments only when asked for.
struct Moments {
    i128 U, V, UU, VV, UV;
    i128 UUU, VVV, UUV, UVV;
    i128 UUUU, VVVV, UUVV;
};

Moments MomentsAbout(const regres* acc, i128 a, i128 b, bool third, bool fourth) {
    Moments m{};
    const i128 N = acc->n;
    const i128 x = acc->sx, y = acc->sy, xx = acc->sxx, yy = acc->syy, xy = acc->sxy;
    m.U = x - N * a;
    m.V = y - N * b;
    m.UU = xx - 2 * a * x + N * a * a;
    m.VV = yy - 2 * b * y + N * b * b;
    m.UV = xy - a * y - b * x + N * a * b;
    if (!third && !fourth) return m;
    const i128 xxx = acc->sxxx, yyy = acc->syyy, xxy = acc->sxxy, xyy = acc->sxyy;
    m.UUU = xxx - 3 * a * xx + 3 * a * a * x - N * a * a * a;
    m.VVV = yyy - 3 * b * yy + 3 * b * b * y - N * b * b * b;
    m.UUV = xxy - b * xx - 2 * a * xy + 2 * a * b * x + a * a * y - N * a * a * b;
    m.UVV = xyy - a * yy - 2 * b * xy + 2 * a * b * y + b * b * x - N * a * b * b;
    if (!fourth) return m;
    const i128 xxxx = static_cast<i128>(acc->sxxxx), yyyy = static_cast<i128>(acc->syyyy),
               xxyy = static_cast<i128>(acc->sxxyy);
    m.UUUU = xxxx - 4 * a * xxx + 6 * a * a * xx - 4 * a * a * a * x + N * a * a * a * a;
    m.VVVV = yyyy - 4 * b * yyy + 6 * b * b * yy - 4 * b * b * b * y + N * b * b * b * b;
    m.UUVV = xxyy - 2 * b * xxy + b * b * xx - 2 * a * xyy + 4 * a * b * xy - 2 * a * b * b * x +
             a * a * yy - 2 * a * a * b * y + a * a * b * b * N;
    return m;
}

Centred Centre(const regres* acc, bool third, bool fourth) {
    Centred c{};
    const std::int64_t n = acc->n;
    c.x0 = (static_cast<std::int64_t>(acc->sx) + n / 2) / n;
    c.y0 = (static_cast<std::int64_t>(acc->sy) + n / 2) / n;
    const i128 N = n;
    const Moments m = MomentsAbout(acc, c.x0, c.y0, third, fourth);
    const i128 U = m.U, V = m.V, UU = m.UU, VV = m.VV, UV = m.UV;
    c.n = static_cast<double>(n);
    c.u = static_cast<double>(U);
    c.v = static_cast<double>(V);
    c.uu = static_cast<double>(UU);
    c.vv = static_cast<double>(VV);
    c.uv = static_cast<double>(UV);
    c.A = static_cast<double>(N * UU - U * U);
    c.B = static_cast<double>(N * VV - V * V);
    c.C = static_cast<double>(N * UV - U * V);
    if (!third) return c;
    c.uuu = static_cast<double>(m.UUU);
    c.vvv = static_cast<double>(m.VVV);
    c.uuv = static_cast<double>(m.UUV);
    c.uvv = static_cast<double>(m.UVV);
    c.P = static_cast<double>(N * (m.UUU + m.UVV) - U * (UU + VV));
    c.Q = static_cast<double>(N * (m.UUV + m.VVV) - V * (UU + VV));
    if (!fourth) return c;
    c.uuuu = static_cast<double>(m.UUUU);
    c.vvvv = static_cast<double>(m.VVVV);
    c.uuvv = static_cast<double>(m.UUVV);
    return c;
}

// Half up, so that a whole-pixel shift of the points shifts the result by exactly as much.
std::int32_t RoundHalfUp(double v) { return static_cast<std::int32_t>(std::floor(v + 0.5)); }

}  // namespace

std::int16_t V_Fit_line(const regres* acc, int flags, VrLineFit* out) {
    if (acc->n > 65535u) return VR_FIT_FAILED;
    if (acc->n == 0) {
        *out = VrLineFit{};
        return VR_FIT_FAILED;
    }
    const Centred m = Centre(acc, false, false);
    const double N = m.n;
    const double A = m.A;
    const double B = m.B;
    const double C = 2.0 * m.C;
    const double Dd = A - B;
    const double R = std::sqrt(C * C + Dd * Dd);
    double u, v;
    if (Dd >= 0) {
        u = C;
        v = -R - Dd;
    } else {
        u = R - Dd;
        v = -C;
    }
    if (u == 0 && v == 0) {
        *out = VrLineFit{};
        return VR_FIT_FAILED;
    }

    std::int16_t spread = 0;
    if (flags & VR_FIT_SPREAD) {
        double E = A + B - R;
        if (E < 0) E = 0;
        spread = Spread(E / (2.0 * N * N));
    }

    std::int32_t p, q;
    if (std::fabs(u) < std::fabs(v)) {
        p = static_cast<std::int32_t>(RoundHalfAway(32767.0 * u / std::fabs(v)));
        q = v < 0 ? -32767 : 32767;
    } else {
        p = u < 0 ? -32767 : 32767;
        q = static_cast<std::int32_t>(RoundHalfAway(32767.0 * v / std::fabs(u)));
    }
    const std::int32_t F =
        static_cast<std::int32_t>(Isqrt_round(static_cast<std::uint32_t>(p * p + q * q)));
    const std::int32_t g = F >> 1;
    const std::int32_t P = 32767 * p + (p >= 0 ? g : -g);
    const std::int32_t Q = 32767 * q + (q >= 0 ? g : -g);
    out->dx = static_cast<std::int16_t>(-Q / F);
    out->dy = static_cast<std::int16_t>(P / F);

    const std::uint64_t n = acc->n;
    const std::uint64_t h = n / 2;
    if (flags & VR_FIT_EXTENDED) {
        // Rounded in the finer unit: the half count is added after scaling, not before
        // (before, it would shift the point by up to half a pixel).
        out->cx = static_cast<std::int32_t>((VR_EXT_UNIT * std::uint64_t{acc->sx} + h) / n);
        out->cy = static_cast<std::int32_t>((VR_EXT_UNIT * std::uint64_t{acc->sy} + h) / n);
    } else {
        out->cx = static_cast<std::int32_t>((acc->sx + h) / n);
        out->cy = static_cast<std::int32_t>((acc->sy + h) / n);
    }
    return (flags & VR_FIT_SPREAD) ? spread : 0;
}

std::int16_t V_Fit_circle(const regres* acc, int flags, VrCircleFit* out) {
    if (acc->n > 65535u) return VR_FIT_FAILED;
    if (acc->n == 0) {
        *out = VrCircleFit{};
        return VR_FIT_FAILED;
    }
    const bool spreadWanted = (flags & VR_FIT_SPREAD) != 0;
    const Centred m = Centre(acc, true, spreadWanted);
    const double N = m.n, X = m.u, Y = m.v;
    const double sxx = m.uu, syy = m.vv, sxy = m.uv;
    const double sxxx = m.uuu, syyy = m.vvv, sxxy = m.uuv, sxyy = m.uvv;
    const double A = m.A;
    const double B = m.B;
    const double C = m.C;
    const double P = m.P;
    const double Q = m.Q;
    const double M = 2.0 * (C * C - A * B);
    if (M == 0) {
        *out = VrCircleFit{};
        return VR_FIT_FAILED;
    }
    // The centre relative to the new origin.
    const double a = (C * Q - B * P) / M;
    const double b = (C * P - A * Q) / M;
    const double L = sxx + syy - 2.0 * (a * X + b * Y);
    const double r2 = std::fabs(a * a + b * b + L / N);
    if (N * N / r2 < 0.001904) return VR_FIT_FAILED;
    if (r2 > 1073676289.0) {
        *out = VrCircleFit{};
        return VR_FIT_FAILED;
    }
    if (flags & VR_FIT_EXTENDED) {
        out->cx = static_cast<std::int32_t>(VR_EXT_UNIT * m.x0) + RoundHalfUp(VR_EXT_SCALE * a);
        out->cy = static_cast<std::int32_t>(VR_EXT_UNIT * m.y0) + RoundHalfUp(VR_EXT_SCALE * b);
        out->r = static_cast<std::int32_t>(RoundHalfAway(VR_EXT_SCALE * std::sqrt(r2)));
    } else {
        out->cx = static_cast<std::int32_t>(m.x0) + RoundHalfUp(a);
        out->cy = static_cast<std::int32_t>(m.y0) + RoundHalfUp(b);
        out->r = static_cast<std::int32_t>(Isqrt_round(ToU32(std::trunc(r2 + 0.5))));
    }
    if (!spreadWanted) return 0;
    const double Z = m.uuuu + m.vvvv + 2.0 * m.uuvv;
    const double T =
        4.0 * (a * (a * sxx + b * sxy - (sxxx + sxyy)) + b * (b * syy + a * sxy - (syyy + sxxy)));
    double V = Z + T - L * L / N;
    if (V < 0) V = 0;
    return Spread(V / (4.0 * N * r2));
}

std::int16_t V_Circle_spread(const regres* acc, const VrCircleFit& circle) {
    // Up to 32767 points of 16-bit coordinates, every sum holds its true value; the sums
    // are moved to the circle's centre in exact integers, so that no large power cancels
    // in floating point.
    if (acc->n == 0 || acc->n > 32767u || circle.r <= 0) return VR_FIT_FAILED;
    const i128 n = acc->n;
    const Moments m = MomentsAbout(acc, circle.cx, circle.cy, false, true);
    // The residual of a point is (x - a)^2 + (y - b)^2 - r^2, about 2 r times its distance
    // from the circle.
    const i128 r2 = static_cast<i128>(circle.r) * circle.r;
    const i128 V = m.UUUU + m.VVVV + 2 * m.UUVV - 2 * r2 * (m.UU + m.VV) + n * r2 * r2;
    const double v = static_cast<double>(V < 0 ? 0 : V);
    return Spread(v / (4.0 * static_cast<double>(n) * static_cast<double>(r2)));
}

bool V_Circle_moments(const regres* acc, std::int32_t x0, std::int32_t y0, VrCircleMoments* out) {
    if (acc->n == 0 || acc->n > 32767u) return false;
    const Moments m = MomentsAbout(acc, x0, y0, true, true);
    out->x0 = x0;
    out->y0 = y0;
    out->n = acc->n;
    out->u = static_cast<double>(m.U);
    out->v = static_cast<double>(m.V);
    out->uu = static_cast<double>(m.UU);
    out->vv = static_cast<double>(m.VV);
    out->uv = static_cast<double>(m.UV);
    out->su = static_cast<double>(m.UUU + m.UVV);
    out->sv = static_cast<double>(m.UUV + m.VVV);
    out->ss = static_cast<double>(m.UUUU + m.VVVV + 2 * m.UUVV);
    return true;
}

double V_Circle_mean_square_about(const VrCircleMoments& m, double cx, double cy, double r) {
    if (m.n == 0 || !(r > 0)) return -1;
    const double fx = cx - m.x0, fy = cy - m.y0, k = fx * fx + fy * fy - r * r;
    // The sum of (s - 2 fx u - 2 fy v + k)^2 with s = u^2 + v^2.
    const double sum = m.ss + 4 * fx * fx * m.uu + 4 * fy * fy * m.vv + k * k * m.n -
                       4 * fx * m.su - 4 * fy * m.sv + 2 * k * (m.uu + m.vv) + 8 * fx * fy * m.uv -
                       4 * fx * k * m.u - 4 * fy * k * m.v;
    return std::max(0.0, sum) / (4 * m.n * r * r);
}

double V_Circle_mean_square(const regres* acc, double cx, double cy, double r) {
    // Moved in exact integers to the whole pixel next to the centre, then by the small
    // rest in floating point, where nothing large cancels.
    VrCircleMoments m;
    if (!V_Circle_moments(acc, static_cast<std::int32_t>(std::floor(cx + 0.5)),
                          static_cast<std::int32_t>(std::floor(cy + 0.5)), &m))
        return -1;
    return V_Circle_mean_square_about(m, cx, cy, r);
}

std::uint32_t Isqrt_round(std::uint32_t a) { return static_cast<std::uint32_t>(IsqrtRound(a)); }
