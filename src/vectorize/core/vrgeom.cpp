/*
 * Computes distances, projections, intersections and bisectors of lines and circles on integer
 * coordinates, then applies the same operations to database records. The record functions use the
 * type masks to tell straight from circular records and pass the stored centre, direction, radius
 * and end points to the plain geometry functions. Calculation is mostly in floating point, and
 * results are rounded or truncated back to 32 bits. A zero return means that there is no usable
 * result, while a nonzero one may still describe a point outside the coordinate range. The only
 * shared state is the intersection tolerance in the run state, which must be set before the circle
 * intersections that read it.
 */
#include "vectorize/core/vrgeom.h"
#include "platform/intmath.h"

#include "vectorize/core/vrrunstate.h"

#include <cfloat>
#include <cmath>
#include <limits>

namespace {

constexpr double kTwoPi = 6.283185307179586;

// Half away from zero; values beyond 32 bits saturate instead of wrapping.
std::int32_t Round(double v) {
    // NaN compares false with everything and would pass both limit tests below, and converting it
    // to an integer is undefined, so it is caught first. Otherwise 2.5 gives 3 and -2.5 gives -3.
    if (std::isnan(v)) return 0;
    const double r = v >= 0 ? std::trunc(v + 0.5) : std::trunc(v - 0.5);
    if (r >= 2147483647.0) return std::numeric_limits<std::int32_t>::max();
    if (r <= -2147483648.0) return std::numeric_limits<std::int32_t>::min();
    return static_cast<std::int32_t>(r);
}

// Drops the fraction towards zero, so 7.9 gives 7 and -7.9 gives -7, with the same handling of NaN
// and saturation as Round. Projections use this one and intersections use Round, so the two can
// differ by one unit for the same exact point.
std::int32_t Trunc(double v) {
    if (std::isnan(v)) return 0;
    if (v >= 2147483647.0) return std::numeric_limits<std::int32_t>::max();
    if (v <= -2147483648.0) return std::numeric_limits<std::int32_t>::min();
    return static_cast<std::int32_t>(v);
}

// Both borders, 0 and VR_COORD_MAX, count as inside.
bool InRange(std::int32_t v) { return v >= 0 && v <= VR_COORD_MAX; }
bool InRange(std::int32_t x, std::int32_t y) { return InRange(x) && InRange(y); }
// Result shared by the functions that compute one point: 1 when it lies in range, 2 when it was
// computed but lies outside. Both are nonzero, so a caller that only tests for success also
// accepts the outside point.
int RangeResult(std::int32_t x, std::int32_t y) { return InRange(x, y) ? 1 : 2; }

// Code of two computed points by how many lie in range.
int TwoPointCode(bool firstIn, bool secondIn) {
    if (firstIn && secondIn) return VR_ISECT_TWO_IN;
    if (firstIn || secondIn) return VR_ISECT_TWO_ONE_IN;
    return VR_ISECT_TWO_OUT;
}

// The record type selects one bit of the mask, so it must be smaller than the mask's width in
// bits; a larger shift would be undefined.
bool IsStraight(const VrRecord* r) { return (VR_MASK_GEOM_STRAIGHT >> vrType(r)) & 1u; }
bool IsCircular(const VrRecord* r) { return (VR_MASK_GEOM_CIRCULAR >> vrType(r)) & 1u; }
bool IsFullCircle(const VrRecord* r) { return (VR_MASK_GEOM_FULL_CIRCLE >> vrType(r)) & 1u; }

// The square root of a 64-bit value rounded to the nearest integer.
std::int64_t IsqrtRound64(std::uint64_t n) { return static_cast<std::int64_t>(IsqrtRound(n)); }

}  // namespace

// Stored in the state of the current run. Line_circle_intersection and Circle_circle_intersection
// read it as a distance in coordinate units; Circle_line_intersections does not use it.
void V_Set_intersect_tolerance(std::int32_t tolerance) {
    vrRunState().stages.intersectTolerance = tolerance;
}
std::int32_t V_Get_intersect_tolerance() { return vrRunState().stages.intersectTolerance; }

// ---- Points ------------------------------------------------------------------------------

int Point_in_box(std::int32_t x, std::int32_t y, std::int32_t x1, std::int32_t y1, std::int32_t x2,
                 std::int32_t y2) {
    // The corners may come in either order on each axis, and the border belongs to the box: (5,5)
    // lies in the box from (10,0) to (0,10).
    const bool inX = x1 <= x2 ? (x >= x1 && x <= x2) : (x >= x2 && x <= x1);
    const bool inY = y1 <= y2 ? (y >= y1 && y <= y2) : (y >= y2 && y <= y1);
    return inX && inY ? 1 : 0;
}

// Tells whether (x1, y1) is strictly nearer than (x2, y2). A tie gives 0, so callers that choose
// with it fall to the second point.
int Is_nearer_point(std::int32_t x, std::int32_t y, std::int32_t x1, std::int32_t y1,
                    std::int32_t x2, std::int32_t y2) {
    const double d1 = static_cast<double>(Dist2_points(x, y, x1, y1));
    const double d2 = static_cast<double>(Dist2_points(x, y, x2, y2));
    return d1 < d2 ? 1 : 0;
}

long double Dist2_points(std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2) {
    // Widened before subtracting, because the difference of two 32-bit coordinates can itself
    // exceed 32 bits.
    const long double dx = static_cast<long double>(x2) - x1;
    const long double dy = static_cast<long double>(y2) - y1;
    return dx * dx + dy * dy;
}

// Drops a perpendicular from (x, y) to the infinite line and returns its foot. The scalar product
// is divided by the squared direction length, so the direction need not be normalised: for (3,4),
// the point (0,0) and direction (2,0), t is 6/4 = 1.5 and the foot is (3,0).
int Project_point_on_line(std::int32_t x, std::int32_t y, std::int32_t px, std::int32_t py,
                          std::int16_t dx, std::int16_t dy, std::int32_t* fx, std::int32_t* fy) {
    const double a = dx, b = dy;
    const double len2 = a * a + b * b;
    // A line without a direction has only its point to offer.
    const double t =
        len2 == 0 ? 0.0
                  : (a * (static_cast<double>(x) - px) + b * (static_cast<double>(y) - py)) / len2;
    *fx = Trunc(px + a * t);
    *fy = Trunc(py + b * t);
    return RangeResult(*fx, *fy);
}

// The distance is measured to the truncated foot, not to the exact one, so it can differ slightly
// from the true perpendicular distance. A foot outside the coordinate range still counts.
long double Dist2_point_line(std::int32_t x, std::int32_t y, std::int32_t px, std::int32_t py,
                             std::int16_t dx, std::int16_t dy) {
    std::int32_t fx, fy;
    Project_point_on_line(x, y, px, py, dx, dy, &fx, &fy);
    return Dist2_points(x, y, fx, fy);
}

long double Dist2_point_line2p(std::int32_t x, std::int32_t y, std::int32_t x1, std::int32_t y1,
                               std::int32_t x2, std::int32_t y2) {
    // The direction has to fit 16 bits, so it is normalised first. Anchoring the line at the
    // midpoint halves the drift that the rounded direction causes at the far end. Two equal points
    // give a zero direction, and the result is then the distance to that point.
    std::int16_t ux, uy;
    Unit_direction(x1 - x2, y1 - y2, &ux, &uy);
    const std::int32_t mx = static_cast<std::int32_t>((static_cast<std::int64_t>(x1) + x2) / 2);
    const std::int32_t my = static_cast<std::int32_t>((static_cast<std::int64_t>(y1) + y2) / 2);
    return Dist2_point_line(x, y, mx, my, ux, uy);
}

// Scales the vector from the centre to (x, y) to the length r and tries it on both sides of the
// centre. For (10,0), centre (0,0) and radius 5 the candidates are (5,0) and (-5,0), and the first
// is taken.
int Nearest_point_on_circle(std::int32_t x, std::int32_t y, std::int32_t cx, std::int32_t cy,
                            std::int32_t r, std::int32_t* nx, std::int32_t* ny) {
    // At the centre every point of the circle is equally near and the division by d would fail, so
    // nothing is written to the outputs.
    if (x == cx && y == cy) return 0;
    const double vx = static_cast<double>(x) - cx, vy = static_cast<double>(y) - cy;
    const double d = std::sqrt(vx * vx + vy * vy);
    const double ox = vx * r / d, oy = vy * r / d;
    const std::int32_t ax = Round(cx + ox), ay = Round(cy + oy);
    const std::int32_t bx = Round(cx - ox), by = Round(cy - oy);
    // The nearer candidate; the other one only on an exact tie.
    const bool first = Is_nearer_point(x, y, ax, ay, bx, by);
    *nx = first ? ax : bx;
    *ny = first ? ay : by;
    return RangeResult(*nx, *ny);
}

// Measures to the circle line, not to the disc, so a point inside has a distance too. From the
// centre it is the radius, which replaces the missing nearest point.
long double Dist2_point_circle(std::int32_t x, std::int32_t y, std::int32_t cx, std::int32_t cy,
                               std::int32_t r) {
    std::int32_t nx, ny;
    if (!Nearest_point_on_circle(x, y, cx, cy, r, &nx, &ny)) return static_cast<long double>(r) * r;
    return Dist2_points(x, y, nx, ny);
}

// Intersects the infinite lines through both point pairs; the hit may lie beyond either pair. For
// (0,0)-(10,0) and (4,-5)-(4,5), den is 100 and t is 40/100 = 0.4, which gives (4,0).
int Line_line_intersection(std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2,
                           std::int32_t x3, std::int32_t y3, std::int32_t x4, std::int32_t y4,
                           std::int32_t* x, std::int32_t* y) {
    const double ax = static_cast<double>(x2) - x1, ay = static_cast<double>(y2) - y1;
    const double bx = static_cast<double>(x4) - x3, by = static_cast<double>(y4) - y3;
    const double den = ax * by - ay * bx;
    // Zero for parallel lines and also when either pair consists of two equal points. The outputs
    // stay unwritten.
    if (den == 0) return 0;
    const double t =
        ((static_cast<double>(x3) - x1) * by - (static_cast<double>(y3) - y1) * bx) / den;
    *x = Round(x1 + ax * t);
    *y = Round(y1 + ay * t);
    return RangeResult(*x, *y);
}

// The same intersection for lines given by a point and a direction, solved for the multiple u of
// the first direction.
int Line_line_intersection_dir(std::int32_t px, std::int32_t py, std::int16_t dx, std::int16_t dy,
                               std::int32_t qx, std::int32_t qy, std::int16_t ex, std::int16_t ey,
                               std::int32_t* x, std::int32_t* y) {
    const double den = static_cast<double>(ex) * dy - static_cast<double>(dx) * ey;
    if (den == 0) return 0;
    const double u =
        (ex * (static_cast<double>(qy) - py) - ey * (static_cast<double>(qx) - px)) / den;
    const double fx = px + dx * u, fy = py + dy * u;
    // Nearly parallel lines can meet so far away that the point does not fit 32 bits. They are
    // treated as parallel here, whereas Line_line_intersection saturates such a point.
    if (std::fabs(fx) > 2147483647.0 || std::fabs(fy) > 2147483647.0) return 0;
    *x = Round(fx);
    *y = Round(fy);
    return RangeResult(*x, *y);
}

int Circle_line_intersections(std::int32_t cx, std::int32_t cy, std::int32_t r, std::int32_t x1,
                              std::int32_t y1, std::int32_t x2, std::int32_t y2, std::int32_t* ox1,
                              std::int32_t* oy1, std::int32_t* ox2, std::int32_t* oy2) {
    // Because of the 16-bit unit direction, A is close to 32767 squared rather than 1. The
    // quantities c, D and along carry the same scale, which the divisions by A remove again.
    std::int16_t iux, iuy;
    Unit_direction(x2 - x1, y2 - y1, &iux, &iuy);
    const double ux = iux, uy = iuy;
    const double A = ux * ux + uy * uy;
    const double ex = static_cast<double>(cx) - x1, ey = static_cast<double>(cy) - y1;
    const double c = ux * ey - uy * ex;
    // D compares the radius with the distance from the centre to the line, both scaled: clearly
    // positive means two crossings, clearly negative none. The band from -1 to 1 is taken as a
    // touch, because D is rarely exactly zero. With centre (10,10), radius 5 and the line
    // (0,10)-(20,10), c is 0 and the crossings are (5,10) and (15,10).
    const double D = static_cast<double>(r) * r * A - c * c;
    if (D < -1) return VR_ISECT_NONE;
    const double along = ux * ex + uy * ey;
    // Equal points make c and D zero, which passes the test above, so this check must come before
    // the divisions by A.
    if (A == 0) return VR_ISECT_NONE;  // two equal points make no line
    if (D >= 1) {
        const double s = std::sqrt(D);
        const double t1 = (along - s) / A, t2 = (along + s) / A;
        std::int32_t ax = Round(x1 + ux * t1), ay = Round(y1 + uy * t1);
        std::int32_t bx = Round(x1 + ux * t2), by = Round(y1 + uy * t2);
        const bool aIn = InRange(ax, ay), bIn = InRange(bx, by);
        // The points are found in the order of the line's direction, but a point in range goes
        // first. With only one in range, the caller finds it in the first pair of outputs.
        if (aIn) {
            *ox1 = ax, *oy1 = ay, *ox2 = bx, *oy2 = by;
        } else {
            *ox1 = bx, *oy1 = by, *ox2 = ax, *oy2 = ay;
        }
        return TwoPointCode(aIn, bIn);
    }
    const double t = along / A;
    *ox1 = Round(x1 + ux * t);
    *oy1 = Round(y1 + uy * t);
    return InRange(*ox1, *oy1) ? VR_ISECT_TOUCH_IN : VR_ISECT_TOUCH_OUT;
}

// Classifies by the distance between the centre and its foot on the line, within the run's
// tolerance, and solves for two points only when the line clearly cuts the circle. Unlike
// Circle_line_intersections it keeps the points in the line's direction order, even if only the
// second is in range.
int Line_circle_intersection(std::int32_t px, std::int32_t py, std::int16_t dx, std::int16_t dy,
                             std::int32_t cx, std::int32_t cy, std::int32_t r, std::int32_t* ox1,
                             std::int32_t* oy1, std::int32_t* ox2, std::int32_t* oy2) {
    std::int32_t fx, fy;
    Project_point_on_line(cx, cy, px, py, dx, dy, &fx, &fy);
    const double delta = std::sqrt(static_cast<double>(Dist2_points(cx, cy, fx, fy))) - r;
    const double T = vrRunState().stages.intersectTolerance;
    if (delta > T) return VR_ISECT_NONE;
    // Within the tolerance of the radius the line counts as touching, and the foot stands for the
    // single contact point, although it may lie slightly off the circle.
    if (delta >= -T) {
        *ox1 = fx;
        *oy1 = fy;
        return InRange(fx, fy) ? VR_ISECT_TOUCH_IN : VR_ISECT_TOUCH_OUT;
    }
    const double a = dx, b = dy;
    const double A = a * a + b * b;
    // A line without a direction gets this far when its only point lies well inside the circle.
    if (A == 0) return VR_ISECT_NONE;
    const double ex = static_cast<double>(cx) - px, ey = static_cast<double>(cy) - py;
    const double w = a * ey - b * ex;
    // The decision above used a truncated foot, so the exact expression may come out slightly
    // negative; the absolute value keeps the square root from returning NaN.
    const double s = std::sqrt(std::fabs(static_cast<double>(r) * r * A - w * w));
    const double along = a * ex + b * ey;
    const double t1 = (along - s) / A, t2 = (along + s) / A;
    *ox1 = Round(px + a * t1);
    *oy1 = Round(py + b * t1);
    *ox2 = Round(px + a * t2);
    *oy2 = Round(py + b * t2);
    return TwoPointCode(InRange(*ox1, *oy1), InRange(*ox2, *oy2));
}

int Circle_circle_intersection(std::int32_t c1x, std::int32_t c1y, std::int32_t r1,
                               std::int32_t c2x, std::int32_t c2y, std::int32_t r2,
                               std::int32_t* ox1, std::int32_t* oy1, std::int32_t* ox2,
                               std::int32_t* oy2) {
    const double T = vrRunState().stages.intersectTolerance;
    // Here a tells how far circle 2 stays outside circle 1, measured from the centre of circle 1,
    // and b is the reverse. Both are clearly negative only for crossing circles. For a circle of
    // radius 3 at distance 2 from the centre of one of radius 10, one value is -9 but the other is
    // 8 - 3 = 5, so nested circles are not taken as crossing.
    const double a =
        std::sqrt(static_cast<double>(Dist2_point_circle(c1x, c1y, c2x, c2y, r2))) - r1;
    const double b =
        std::sqrt(static_cast<double>(Dist2_point_circle(c2x, c2y, c1x, c1y, r1))) - r2;
    if (a < -T && b < -T) {
        const double vx = static_cast<double>(c1x) - c2x, vy = static_cast<double>(c1y) - c2y;
        const double w = vx * vx + vy * vy;
        if (w == 0) return VR_ISECT_NONE;
        const double R1 = static_cast<double>(r1) * r1, R2 = static_cast<double>(r2) * r2;
        const double k = 0.5 / w;
        // E is the fraction of the way from centre 2 to centre 1 at which the common chord
        // crosses, and s scales the perpendicular half chord. For centres (10,10) and (18,10) with
        // both radii 5, w is 64, E is 0.5 and s is 0.375, which gives (14,7) and (14,13).
        const double E = 0.5 - k * (R1 - R2);
        const double s = k * std::sqrt(std::fabs(w * (2 * (R1 + R2) - w) - (R1 - R2) * (R1 - R2)));
        const double Fx = c2x + vx * E, Fy = c2y + vy * E;
        *ox1 = Round(Fx - s * vy);
        *oy1 = Round(Fy + s * vx);
        *ox2 = Round(Fx + s * vy);
        *oy2 = Round(Fy - s * vx);
        return TwoPointCode(InRange(*ox1, *oy1), InRange(*ox2, *oy2));
    }
    if (a <= T && b <= T) {
        // Equal circles around the same centre have a and b at zero and so reach this branch, but
        // they have no single contact point.
        if (c1x == c2x && c1y == c2y) return VR_ISECT_NONE;
        std::int32_t nx = 0, ny = 0;
        // The smaller circle's centre is projected onto the larger circle, which is right for
        // touching from inside as well. With radius 10 at (0,0) and radius 3 at (7,0) this gives
        // (10,0); the other way round it would give (4,0), on the far side of the small circle.
        if (r1 < r2)
            Nearest_point_on_circle(c1x, c1y, c2x, c2y, r2, &nx, &ny);
        else
            Nearest_point_on_circle(c2x, c2y, c1x, c1y, r1, &nx, &ny);
        *ox1 = *ox2 = nx;
        *oy1 = *oy2 = ny;
        return InRange(nx, ny) ? VR_ISECT_TOUCH_IN : VR_ISECT_TOUCH_OUT;
    }
    return VR_ISECT_NONE;
}

// Shifts the third point to the origin and solves for the point equally distant from all three.
// For (0,0), (10,0) and (0,10), g is -200, the centre becomes (5,5), and the squared radius 50
// gives a radius of 7.
int Circumcenter_3_points(std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2,
                          std::int32_t x3, std::int32_t y3, std::int32_t* cx, std::int32_t* cy,
                          std::int32_t* r) {
    // 64-bit throughout: the products of squared distances overflow 32 bits as soon as
    // the points lie more than about a thousand apart.
    const std::int64_t a = static_cast<std::int64_t>(x1) - x3,
                       b = static_cast<std::int64_t>(y1) - y3;
    const std::int64_t c = static_cast<std::int64_t>(x2) - x3,
                       d = static_cast<std::int64_t>(y2) - y3;
    const std::int64_t g = 2 * (b * c - a * d);
    // The points lie on one line, or at least two of them coincide, so no circle exists and the
    // outputs stay unwritten.
    if (g == 0) return 0;
    const std::int64_t h = c * c + d * d, l = a * a + b * b;
    // A difference times a squared distance grows with the cube of the spacing and needs more than
    // 64 bits for widely spread points.
    const __int128 nx = static_cast<__int128>(b) * h - static_cast<__int128>(d) * l;
    const __int128 ny = static_cast<__int128>(c) * l - static_cast<__int128>(a) * h;
    const std::int64_t ox = x3 + static_cast<std::int64_t>(nx / g);
    const std::int64_t oy = y3 + static_cast<std::int64_t>(ny / g);
    // The radius is measured from the already truncated centre to the third point, so the other
    // two may lie slightly off the resulting circle.
    const std::int64_t ex = x3 - ox, ey = y3 - oy;
    const unsigned __int128 r2 = static_cast<unsigned __int128>(static_cast<__int128>(ex) * ex) +
                                 static_cast<unsigned __int128>(static_cast<__int128>(ey) * ey);
    // Nearly collinear points put the centre very far away, so the squared radius is capped before
    // the root, and centre and radius are clamped to 32 bits below.
    const std::uint64_t r2c =
        r2 > 0xffffffffffffffffull ? 0xffffffffffffffffull : static_cast<std::uint64_t>(r2);
    auto clamp = [](std::int64_t v) {
        return static_cast<std::int32_t>(v > INT32_MAX ? INT32_MAX : v < INT32_MIN ? INT32_MIN : v);
    };
    *cx = clamp(ox);
    *cy = clamp(oy);
    *r = clamp(IsqrtRound64(r2c));
    return 1;
}

// Scales a vector to a length of about 32767, so each component fits 16 bits. The longer axis is
// set to 1 and the other to the ratio: (3,4) gives e = 0.75, f = 1 and L = 1.25, hence (19660,
// 26213). A zero vector stays zero, which callers must expect as a line without direction.
void Unit_direction(std::int32_t dx, std::int32_t dy, std::int16_t* ux, std::int16_t* uy) {
    if (dx == 0 && dy == 0) {
        *ux = *uy = 0;
        return;
    }
    // Widened before negating, because the smallest 32-bit value has no positive counterpart in 32
    // bits.
    const std::int64_t adx = dx < 0 ? -static_cast<std::int64_t>(dx) : dx;
    const std::int64_t ady = dy < 0 ? -static_cast<std::int64_t>(dy) : dy;
    // Exact diagonals use the fixed value 32767 divided by the root of 2, truncated, so both
    // components have the same size.
    if (adx == ady) {
        *ux = static_cast<std::int16_t>(dx < 0 ? -23169 : 23169);
        *uy = static_cast<std::int16_t>(dy < 0 ? -23169 : 23169);
        return;
    }
    double e, f;
    if (adx > ady) {
        e = dx < 0 ? -1.0 : 1.0;
        f = static_cast<double>(dy) / static_cast<double>(adx);
    } else {
        f = dy < 0 ? -1.0 : 1.0;
        e = static_cast<double>(dx) / static_cast<double>(ady);
    }
    const double L = std::sqrt(e * e + f * f);
    *ux = static_cast<std::int16_t>(std::trunc(std::trunc(32767 * e) / L));
    *uy = static_cast<std::int16_t>(std::trunc(std::trunc(32767 * f) / L));
}

int Point_left_of_line(std::int32_t x, std::int32_t y, std::int32_t x1, std::int32_t y1,
                       std::int32_t x2, std::int32_t y2) {
    // The sign of a cross product decides the side. For the line from (0,0) to (0,10) the point
    // (5,0) gives 50 and counts as left, which matches a y axis pointing down. A point on the line
    // gives 0.
    const double v = (static_cast<double>(y2) - y1) * (static_cast<double>(x) - x1) -
                     (static_cast<double>(x2) - x1) * (static_cast<double>(y) - y1);
    return v > 0 ? 1 : 0;
}

float Angle_of(std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2) {
    // Vertical directions get fixed constants for three quarters and one quarter of a turn. Two
    // equal points also land here and give a quarter turn.
    if (x1 == x2) return y2 < y1 ? 4.712389f : 1.5707964f;
    float a =
        static_cast<float>(std::atan2(static_cast<double>(y2) - y1, static_cast<double>(x2) - x1));
    // atan2 returns negative angles for the lower half turn; adding a full turn makes them
    // positive.
    if (a < 0) a = static_cast<float>(a + kTwoPi);
    return a;
}

std::int32_t Angle_to_int(std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2) {
    const float a = Angle_of(x1, y1, x2, y2);
    // A full turn corresponds to 2147483647, so a quarter turn comes out near 536870911. The angle
    // passes through a float, so the low digits carry no information.
    return static_cast<std::int32_t>(static_cast<double>(a) / kTwoPi * 2147483647.0);
}

// Sweep from the first point to the second in the direction of decreasing angle. From 90 to 0
// degrees it is a quarter turn, and from 0 to 90 degrees three quarters. Equal angles give a full
// turn, not zero.
double Arc_sweep(std::int32_t cx, std::int32_t cy, std::int32_t x1, std::int32_t y1,
                 std::int32_t x2, std::int32_t y2) {
    // A point at the centre has no angle.
    if ((x1 == cx && y1 == cy) || (x2 == cx && y2 == cy)) return 0;
    const double a1 = std::atan2(static_cast<double>(y1) - cy, static_cast<double>(x1) - cx);
    const double a2 = std::atan2(static_cast<double>(y2) - cy, static_cast<double>(x2) - cx);
    return a1 > a2 ? a1 - a2 : kTwoPi - (a2 - a1);
}

// ---- Records ---------------------------------------------------------------------------

long double V_Dist2_to_junction_end(std::int32_t x, std::int32_t y, const VrRecord* record,
                                    const VrRecord* junction) {
    const VrLinkBody& l = record->link;
    // A junction that is not the record's start is taken as its end without a check, so it must be
    // one of the two. If both ends meet the same junction, the start point is used.
    return l.start == junction ? Dist2_points(x, y, l.x1, l.y1) : Dist2_points(x, y, l.x2, l.y2);
}

long double V_Min_dist2_to_ends(std::int32_t x, std::int32_t y, const VrRecord* record) {
    const VrLinkBody& l = record->link;
    const long double a = Dist2_points(x, y, l.x1, l.y1), b = Dist2_points(x, y, l.x2, l.y2);
    return a < b ? a : b;
}

VrRecord* V_Nearest_end_junction(std::int32_t x, std::int32_t y, const VrRecord* record) {
    const VrLinkBody& l = record->link;
    // On a tie this returns the end junction, just as V_Nearest_end_point returns the end point,
    // so both functions choose the same end for the same input.
    return Is_nearer_point(x, y, l.x1, l.y1, l.x2, l.y2) ? l.start : l.end;
}

void V_Nearest_end_point(std::int32_t x, std::int32_t y, const VrRecord* record, std::int32_t* ex,
                         std::int32_t* ey) {
    const VrLinkBody& l = record->link;
    const bool start = Is_nearer_point(x, y, l.x1, l.y1, l.x2, l.y2);
    *ex = start ? l.x1 : l.x2;
    *ey = start ? l.y1 : l.y2;
}

int V_Point_within_segment(std::int32_t x, std::int32_t y, const VrRecord* record) {
    const VrLinkBody& l = record->link;
    std::int32_t ax, ay, bx, by;
    // The stored ends need not lie exactly on the record's line, so they are projected onto it
    // before they span the box. The tested point is not projected: on a horizontal or vertical
    // line the box has no thickness, and a point one unit off fails.
    Project_point_on_line(l.x1, l.y1, l.cx, l.cy, l.dx, l.dy, &ax, &ay);
    Project_point_on_line(l.x2, l.y2, l.cx, l.cy, l.dx, l.dy, &bx, &by);
    return Point_in_box(x, y, ax, ay, bx, by);
}

// Tests only the angle, not the distance from the circle. The arc runs from its end to its start
// with increasing angle, which is the direction Arc_sweep measures in reverse.
int V_Point_within_arc(std::int32_t x, std::int32_t y, const VrRecord* record) {
    const VrLinkBody& l = record->link;
    const double px = static_cast<double>(x) - l.cx, py = static_cast<double>(y) - l.cy;
    const double sx = static_cast<double>(l.x1) - l.cx, sy = static_cast<double>(l.y1) - l.cy;
    const double ex = static_cast<double>(l.x2) - l.cx, ey = static_cast<double>(l.y2) - l.cy;
    auto cross = [](double ux, double uy, double vx, double vy) { return ux * vy - uy * vx; };
    // Up to half a turn, the point must lie after the end and before the start. With the centre at
    // (0,0), end (5,0) and start (0,5), the point (3,4) gives 20 and 15 and is inside.
    if (cross(ex, ey, sx, sy) >= 0)
        return cross(ex, ey, px, py) >= 0 && cross(px, py, sx, sy) >= 0 ? 1 : 0;
    // Beyond half a turn the two conditions overlap around the arc, and only the gap fails both,
    // so one is enough.
    return cross(ex, ey, px, py) >= 0 || cross(px, py, sx, sy) >= 0 ? 1 : 0;
}

int V_Point_within_record(std::int32_t x, std::int32_t y, const VrRecord* record) {
    if (IsStraight(record)) return V_Point_within_segment(x, y, record);
    // Must precede the circular test, since a type set in both masks would otherwise be judged by
    // its end points. As with arcs, the distance is not checked.
    if (IsFullCircle(record)) return 1;
    if (IsCircular(record)) return V_Point_within_arc(x, y, record);
    return 0;
}

// Measures to the whole line or circle that carries the record, ignoring where the record ends.
// Other types return the largest double, so they lose every search for a minimum.
double V_Dist2_to_record(std::int32_t x, std::int32_t y, const VrRecord* record) {
    const VrLinkBody& l = record->link;
    if (IsStraight(record))
        return static_cast<double>(Dist2_point_line(x, y, l.cx, l.cy, l.dx, l.dy));
    if (IsCircular(record))
        return static_cast<double>(Dist2_point_circle(x, y, l.cx, l.cy, l.radius));
    return DBL_MAX;
}

int V_Project_point_on_record(std::int32_t x, std::int32_t y, const VrRecord* record,
                              std::int32_t* px, std::int32_t* py) {
    const VrLinkBody& l = record->link;
    if (IsStraight(record)) return Project_point_on_line(x, y, l.cx, l.cy, l.dx, l.dy, px, py);
    if (IsCircular(record)) return Nearest_point_on_circle(x, y, l.cx, l.cy, l.radius, px, py);
    // Neither this case nor a point at a circle's centre writes the outputs, so callers must test
    // the result before using them.
    return 0;
}

namespace {

// Of two points, the one nearer to (x, y); the second on a tie.
void PickNearer(std::int32_t x, std::int32_t y, std::int32_t ax, std::int32_t ay, std::int32_t bx,
                std::int32_t by, std::int32_t* ox, std::int32_t* oy) {
    const bool first = Is_nearer_point(x, y, ax, ay, bx, by);
    *ox = first ? ax : bx;
    *oy = first ? ay : by;
}

}  // namespace

// Finds where the carriers of two records meet and reduces two crossings to the one that belongs
// to the junction. Returns 0 for no meeting, 2 for a single contact involving a circle, and 1
// otherwise. Whether the point lies in the coordinate range is not reported.
int V_Record_intersection(const VrRecord* junction, const VrRecord* a, const VrRecord* b,
                          std::int32_t* x, std::int32_t* y) {
    const VrLinkBody& la = a->link;
    const VrLinkBody& lb = b->link;
    std::int32_t x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    int code;
    const bool bothStraight = IsStraight(a) && IsStraight(b);
    if (bothStraight) {
        code = Line_line_intersection_dir(la.cx, la.cy, la.dx, la.dy, lb.cx, lb.cy, lb.dx, lb.dy,
                                          &x1, &y1);
    } else if (IsStraight(a) && IsCircular(b)) {
        code = Line_circle_intersection(la.cx, la.cy, la.dx, la.dy, lb.cx, lb.cy, lb.radius, &x1,
                                        &y1, &x2, &y2);
    } else if (IsCircular(a) && IsStraight(b)) {
        code = Line_circle_intersection(lb.cx, lb.cy, lb.dx, lb.dy, la.cx, la.cy, la.radius, &x1,
                                        &y1, &x2, &y2);
    } else if (IsCircular(a) && IsCircular(b)) {
        code = Circle_circle_intersection(la.cx, la.cy, la.radius, lb.cx, lb.cy, lb.radius, &x1,
                                          &y1, &x2, &y2);
    } else {
        return 0;
    }
    if (code == 0) return 0;
    if (code == 1 || code == 2) {
        *x = x1;
        *y = y1;
        return bothStraight ? 1 : 2;
    }
    const std::int32_t jx = junction->junc.cx, jy = junction->junc.cy;
    const VrRecord* ref = nullptr;
    // Full circles have no end to go by, so the other record becomes the reference. When both
    // qualify, a is preferred.
    if (!IsFullCircle(a))
        ref = a;
    else if (!IsFullCircle(b))
        ref = b;
    // With two full circles only the junction's position can decide.
    if (!ref) {
        PickNearer(jx, jy, x1, y1, x2, y2, x, y);
        return 1;
    }
    const VrLinkBody& r = ref->link;
    const bool atStart = r.start == junction, atEnd = r.end == junction;
    // The reference record ends at the junction here, so the crossing nearest to that end
    // continues the record with the least change.
    if (atStart && !atEnd) {
        PickNearer(r.x1, r.y1, x1, y1, x2, y2, x, y);
    } else if (atEnd && !atStart) {
        PickNearer(r.x2, r.y2, x1, y1, x2, y2, x, y);
    } else if (!atStart) {
        PickNearer(jx, jy, x1, y1, x2, y2, x, y);
    } else {
        // Both ends meet this junction, so a crossing is taken only if it is strictly the nearer
        // one for both. If the ends disagree or one has a tie, the junction's position decides.
        const bool startFirst = Is_nearer_point(r.x1, r.y1, x1, y1, x2, y2);
        const bool startSecond = Is_nearer_point(r.x1, r.y1, x2, y2, x1, y1);
        const bool endFirst = Is_nearer_point(r.x2, r.y2, x1, y1, x2, y2);
        const bool endSecond = Is_nearer_point(r.x2, r.y2, x2, y2, x1, y1);
        if (startFirst && endFirst) {
            *x = x1, *y = y1;
        } else if (startSecond && endSecond) {
            *x = x2, *y = y2;
        } else {
            PickNearer(jx, jy, x1, y1, x2, y2, x, y);
        }
    }
    return 1;
}

// Tries the three parts of a crossover in fixed order and returns the first hit, not the nearest.
// The point must lie within the part but not within the record, so the record may be extended to
// reach it. Without a hit the outputs stay unwritten.
int V_Intersect_first_of_three(const VrRecord* junction, const VrRecord* record,
                               const VrRecord* crossover, std::int32_t* x, std::int32_t* y,
                               VrRecord** hit) {
    VrRecord* const parts[3] = {crossover->cross.intvec, crossover->cross.link1,
                                crossover->cross.link2};
    for (VrRecord* part : parts) {
        if (!part) continue;
        std::int32_t px, py;
        const int result = V_Record_intersection(junction, record, part, &px, &py);
        if (result && V_Point_within_record(px, py, part)) {
            *x = px;
            *y = py;
            *hit = part;
            return result;
        }
    }
    return 0;
}

int V_Intersect_pairs_of_three(const VrRecord* junction, const VrRecord* a, const VrRecord* b,
                               std::int32_t* x, std::int32_t* y, VrRecord** ra, VrRecord** rb) {
    VrRecord* const ap[3] = {a->cross.intvec, a->cross.link1, a->cross.link2};
    VrRecord* const bp[3] = {b->cross.intvec, b->cross.link1, b->cross.link2};
    // Index 0 is intvec. Its pairs are tried before those made of two links, so a hit on it takes
    // precedence. Here the point must lie within both parts.
    static const int kOrder[9][2] = {{0, 0}, {0, 1}, {0, 2}, {1, 0}, {2, 0},
                                     {1, 1}, {1, 2}, {2, 1}, {2, 2}};
    for (const auto& pair : kOrder) {
        VrRecord* pa = ap[pair[0]];
        VrRecord* pb = bp[pair[1]];
        if (!pa || !pb) continue;
        std::int32_t px, py;
        const int result = V_Record_intersection(junction, pa, pb, &px, &py);
        if (result && V_Point_within_record(px, py, pa) && V_Point_within_record(px, py, pb)) {
            *x = px;
            *y = py;
            *ra = pa;
            *rb = pb;
            return result;
        }
    }
    return 0;
}

int Line_line_bisector(std::int32_t ax, std::int32_t ay, std::int16_t adx, std::int16_t ady,
                       std::int32_t bx, std::int32_t by, std::int16_t bdx, std::int16_t bdy,
                       std::int32_t* x, std::int32_t* y, std::int16_t* dx, std::int16_t* dy) {
    std::int32_t ix, iy;
    // Parallel lines, or ones meeting beyond 32 bits, get a line halfway between the two given
    // points, with the direction of the first.
    if (!Line_line_intersection_dir(ax, ay, adx, ady, bx, by, bdx, bdy, &ix, &iy)) {
        *x = static_cast<std::int32_t>((static_cast<std::int64_t>(ax) + bx) / 2);
        *y = static_cast<std::int32_t>((static_cast<std::int64_t>(ay) + by) / 2);
        *dx = adx;
        *dy = ady;
        return 1;
    }
    std::int32_t f1x, f1y, f2x, f2y;
    // The second point of the result line is the middle between the feet that each line's given
    // point has on the other line. The result therefore depends on where those points lie along
    // their lines.
    Project_point_on_line(ax, ay, bx, by, bdx, bdy, &f1x, &f1y);
    Project_point_on_line(bx, by, ax, ay, adx, ady, &f2x, &f2y);
    const std::int32_t mx =
        static_cast<std::int32_t>((static_cast<std::int64_t>(f1x) + f2x + 1) / 2);
    const std::int32_t my =
        static_cast<std::int32_t>((static_cast<std::int64_t>(f1y) + f2y + 1) / 2);
    // No direction can be formed from two equal points. This happens for perpendicular lines: with
    // (0,10) along (1,0) and (10,0) along (0,1), both feet and the crossing are (10,10).
    if (ix == mx && iy == my) return 0;
    *x = ix;
    *y = iy;
    Unit_direction(ix - mx, iy - my, dx, dy);
    return 1;
}

int Line_circle_bisector(std::int32_t px, std::int32_t py, std::int16_t pdx, std::int16_t pdy,
                         std::int32_t cx, std::int32_t cy, std::int32_t r, std::int32_t* x,
                         std::int32_t* y, std::int16_t* dx, std::int16_t* dy) {
    *dx = pdx;
    *dy = pdy;
    std::int32_t fx, fy;
    Project_point_on_line(cx, cy, px, py, pdx, pdy, &fx, &fy);
    // Preset to the foot, because a line through the centre makes the call below return 0 without
    // writing; the middle then falls on the foot. Otherwise it lies halfway to the circle: for the
    // line y = 20 and a circle at (10,10) with radius 4, the foot (10,20) and the circle point
    // (10,14) give (10,17).
    std::int32_t nx = fx, ny = fy;
    Nearest_point_on_circle(fx, fy, cx, cy, r, &nx, &ny);
    std::int32_t mx = static_cast<std::int32_t>((static_cast<std::int64_t>(fx) + nx + 1) / 2);
    std::int32_t my = static_cast<std::int32_t>((static_cast<std::int64_t>(fy) + ny + 1) / 2);
    // Keep the point inside the coordinate range by sliding it along the bisector.
    const std::int32_t ex = mx + pdx, ey = my + pdy;
    if (mx < 0 || mx > VR_COORD_MAX) {
        const std::int32_t border = mx < 0 ? 0 : VR_COORD_MAX;
        std::int32_t qx, qy;
        // A bisector parallel to this border never meets it, and the point then keeps its
        // position.
        if (Line_line_intersection(mx, my, ex, ey, border, 0, border, VR_COORD_MAX, &qx, &qy))
            mx = qx, my = qy;
    }
    if (my < 0 || my > VR_COORD_MAX) {
        const std::int32_t border = my < 0 ? 0 : VR_COORD_MAX;
        std::int32_t qx, qy;
        // Starts from the x already corrected above, so both steps move along the same bisector.
        if (Line_line_intersection(mx, my, mx + pdx, my + pdy, 0, border, VR_COORD_MAX, border, &qx,
                                   &qy))
            mx = qx, my = qy;
    }
    *x = mx;
    *y = my;
    return 1;
}

int Circle_circle_bisector(std::int32_t c1x, std::int32_t c1y, std::int32_t r1, std::int32_t c2x,
                           std::int32_t c2y, std::int32_t r2, std::int32_t* x, std::int32_t* y,
                           std::int16_t* dx, std::int16_t* dy) {
    // A quarter turn of the line between the centres, the direction of the common chord. It is
    // written before the cases are told apart, so it is set even when the function returns 0.
    Unit_direction(c2y - c1y, c1x - c2x, dx, dy);
    std::int32_t ax = 0, ay = 0, bx = 0, by = 0;
    const int code = Circle_circle_intersection(c1x, c1y, r1, c2x, c2y, r2, &ax, &ay, &bx, &by);
    if (code == VR_ISECT_NONE) {
        const long double sum = static_cast<long double>(r1) + r2;
        if (Dist2_points(c1x, c1y, c2x, c2y) <= sum * sum) return 0;  // one inside the other
        // Separate circles: the middle between the two points that face each other. Centres
        // (10,10) and (30,10) with radius 5 give (25,10) and (15,10), hence (20,10).
        std::int32_t q1x = c2x, q1y = c2y, q2x = c1x, q2y = c1y;
        Nearest_point_on_circle(c1x, c1y, c2x, c2y, r2, &q1x, &q1y);
        Nearest_point_on_circle(c2x, c2y, c1x, c1y, r1, &q2x, &q2y);
        *x = static_cast<std::int32_t>((static_cast<std::int64_t>(q1x) + q2x + 1) / 2);
        *y = static_cast<std::int32_t>((static_cast<std::int64_t>(q1y) + q2y + 1) / 2);
        return 1;
    }
    if (code == VR_ISECT_TOUCH_IN || code == VR_ISECT_TOUCH_OUT) {
        *x = ax;
        *y = ay;
        return 1;
    }
    std::int32_t ix, iy;
    // Two crossings: the chord meets the line of centres here. If rounding made the crossings
    // coincide, the intersection fails and their middle is used.
    if (Line_line_intersection(ax, ay, bx, by, c1x, c1y, c2x, c2y, &ix, &iy)) {
        *x = ix;
        *y = iy;
    } else {
        *x = static_cast<std::int32_t>((static_cast<std::int64_t>(ax) + bx) / 2);
        *y = static_cast<std::int32_t>((static_cast<std::int64_t>(ay) + by) / 2);
    }
    return 1;
}

int V_Bisector_of_records(const VrRecord* a, const VrRecord* b, std::int32_t* x, std::int32_t* y,
                          std::int16_t* dx, std::int16_t* dy) {
    const VrLinkBody& la = a->link;
    const VrLinkBody& lb = b->link;
    if (IsStraight(a) && IsStraight(b))
        return Line_line_bisector(la.cx, la.cy, la.dx, la.dy, lb.cx, lb.cy, lb.dx, lb.dy, x, y, dx,
                                  dy);
    if (IsStraight(a) && IsCircular(b))
        return Line_circle_bisector(la.cx, la.cy, la.dx, la.dy, lb.cx, lb.cy, lb.radius, x, y, dx,
                                    dy);
    // The arguments are swapped so that the straight record always comes first; the bisector takes
    // its direction from it.
    if (IsCircular(a) && IsStraight(b))
        return Line_circle_bisector(lb.cx, lb.cy, lb.dx, lb.dy, la.cx, la.cy, la.radius, x, y, dx,
                                    dy);
    if (IsCircular(a) && IsCircular(b))
        return Circle_circle_bisector(la.cx, la.cy, la.radius, lb.cx, lb.cy, lb.radius, x, y, dx,
                                      dy);
    return 0;
}

double V_Regres_count2(const VrRecord* record) {
    const regres* reg = record->link.reg;
    if (!reg) return 0;
    // Converted before squaring, so a large count cannot overflow an integer product.
    const double n = reg->n;
    return n * n;
}

// Projects each end of both records onto the other one and reports an overlap as soon as a foot
// falls into the box of that record's ends. The distance between them is not tested: (0,0)-(10,0)
// and (5,50)-(20,50) overlap, because (10,0) projects to (10,50).
int V_Segments_overlap(const VrRecord* a, const VrRecord* b) {
    struct Probe {
        std::int32_t x, y;
        const VrRecord* on;
    };
    const VrLinkBody& la = a->link;
    const VrLinkBody& lb = b->link;
    // All four ends are needed: when one record spans the other, only the ends of the shorter one
    // fall inside.
    const Probe probes[4] = {
        {la.x1, la.y1, b}, {la.x2, la.y2, b}, {lb.x1, lb.y1, a}, {lb.x2, lb.y2, a}};
    for (const Probe& p : probes) {
        std::int32_t fx, fy;
        // An end at the centre of a circular record, or a record that is neither straight nor
        // circular, has no foot and is skipped.
        if (!V_Project_point_on_record(p.x, p.y, p.on, &fx, &fy)) continue;
        const VrLinkBody& o = p.on->link;
        if (Point_in_box(fx, fy, o.x1, o.y1, o.x2, o.y2)) return 1;
    }
    return 0;
}
