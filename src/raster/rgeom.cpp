// Plane geometry helpers of the raster engine.
#include "raster/rgeom.h"

#include <cmath>
#include <utility>

namespace {

// Answers questions about points, angles, segments, circles and arcs: whether a point lies on a
// shape, which side of it the point is on, where shapes meet and which point is nearest. Apart
// from a few exact comparisons, the tests go through equal and greater and so share one absolute
// tolerance. Angle tests rest on Normalize_angle and Angle_between, and an arc is mostly handled
// as its full circle followed by a filter on the angle. Results go into storage the caller
// supplies, and nothing is kept between calls.
constexpr double kTwoPi = 6.283185307179586476925;
constexpr double kTol = kGeomTolerance;

// For finite values exactly one of equal(a, b), greater(a, b) and greater(b, a) holds, because a
// gap of kTol itself counts as greater.
bool equal(double a, double b) { return std::fabs(a - b) < kTol; }
bool greater(double a, double b) { return a - b >= kTol; }

G_CIRC circleOf(const G_ARC* arc) { return G_CIRC{arc->xcenter, arc->ycenter, arc->radius}; }

// Keeps, in order, those of the n circle points that lie on the arc; their number.
int KeepOnArc(const G_ARC* arc, int n, G_POINT pts[2]) {
    // Filtering in place works because k never runs ahead of i: a kept point goes to a slot that
    // has already been read.
    int k = 0;
    for (int i = 0; i < n; ++i)
        if (Point_on_arc(arc, &pts[i])) pts[k++] = pts[i];
    return k;
}

}  // namespace

double Normalize_angle(double a) {
    // The magnitude is reduced first and turned round afterwards for a negative input: -pi/2 gives
    // r = pi/2, then 2 pi - pi/2 = 3 pi/2.
    double r = std::fabs(a);
    if (equal(r, kTwoPi) || greater(r, kTwoPi)) r = std::fmod(r, kTwoPi);
    // An input between -kTol and 0 counts as zero and comes back as its small magnitude, not as an
    // angle just under 2 pi.
    if (a <= -kTol) r = kTwoPi - r;
    return r;
}

double Reflect_angle(double a, double b) { return Normalize_angle(2 * b - a); }

double Angle_from_center(const G_POINT* c, const G_POINT* p) {
    const double dx = p->x - c->x, dy = p->y - c->y;
    // A point on the centre has no direction, so it gets angle 0 by convention.
    if (equal(dx, 0) && equal(dy, 0)) return 0;
    return Normalize_angle(std::atan2(dy, dx));
}

int Angle_between(double lo, double hi, double x) {
    const bool fromLo = equal(x, lo) || greater(x, lo);
    const bool toHi = equal(x, hi) || greater(hi, x);
    // A plain interval needs both conditions. Otherwise it runs through angle 0 and one is enough:
    // from 6 to 1, x = 0.5 passes by toHi while x = 3 fails both. Equal ends accept every angle.
    if (lo < hi) return fromLo && toHi ? 1 : 0;
    return fromLo || toHi ? 1 : 0;
}

int Angle_strictly_between(double lo, double hi, double x) {
    // The ends go first, so when lo equals hi every angle but that one passes.
    if (equal(x, lo) || equal(x, hi)) return 0;
    if (lo < hi) return greater(x, lo) && greater(hi, x) ? 1 : 0;
    return greater(x, lo) || greater(hi, x) ? 1 : 0;
}

double Nearer_angle(double a, double b, double c) {
    const double da = Normalize_angle(std::fabs(c - a)), db = Normalize_angle(std::fabs(c - b));
    return !equal(da, db) && da > db ? b : a;
}

int Clamp_angle_to_arc(const G_ARC* arc, double* angle) {
    if (Angle_in_arc(arc, *angle)) return 0;
    *angle = Nearer_angle(arc->stangle, arc->endangle, *angle);
    // The exact comparison works because Nearer_angle hands back one of its first two arguments
    // unchanged.
    return *angle == arc->stangle ? 1 : 2;
}

int Angle_in_arc(const G_ARC* arc, double angle) {
    // Only the tested angle is normalized; the arc's own angles are compared as stored, so they
    // must already be in range.
    const double a = Normalize_angle(angle);
    if (arc->endangle > arc->stangle) return Angle_between(arc->stangle, arc->endangle, a);
    return Angle_between(0, arc->endangle, a) || Angle_between(arc->stangle, kTwoPi, a) ? 1 : 0;
}

void Point_at_angle(const G_POINT* c, double radius, double angle, G_POINT* out) {
    *out = G_POINT{c->x + radius * std::cos(angle), c->y + radius * std::sin(angle)};
}

void Arc_end_points(const G_ARC* arc, G_POINT* first, G_POINT* second) {
    const G_POINT c{arc->xcenter, arc->ycenter};
    Point_at_angle(&c, arc->radius, arc->stangle, first);
    Point_at_angle(&c, arc->radius, arc->endangle, second);
}

void Arc_midpoint(const G_ARC* arc, G_POINT* out) {
    double m = (arc->stangle + arc->endangle) / 2;
    // When the arc runs through angle 0 the plain mean falls in the gap, half a turn off. For 6 to
    // 1 the mean is 3.5, and adding pi gives 6.64, which normalizes to 0.36.
    if (!Angle_in_arc(arc, m)) m += kTwoPi / 2;
    const G_POINT c{arc->xcenter, arc->ycenter};
    Point_at_angle(&c, arc->radius, Normalize_angle(m), out);
}

void Midpoint(const G_POINT* a, const G_POINT* b, G_POINT* out) {
    *out = G_POINT{(a->x + b->x) / 2, (a->y + b->y) / 2};
}

int Point_on_circle(const G_CIRC* circle, const G_POINT* p) {
    const double d = std::hypot(p->x - circle->xcenter, p->y - circle->ycenter);
    return equal(d, circle->radius) ? 1 : 0;
}

int Point_on_arc(const G_ARC* arc, const G_POINT* p) {
    const G_CIRC circle = circleOf(arc);
    if (!Point_on_circle(&circle, p)) return 0;
    const G_POINT c{arc->xcenter, arc->ycenter};
    return Angle_in_arc(arc, Angle_from_center(&c, p));
}

double Dist2_point_point(const G_POINT* a, const G_POINT* b) {
    const double dx = a->x - b->x, dy = a->y - b->y;
    return dx * dx + dy * dy;
}

int Point_on_segment(const G_LINE* s, const G_POINT* p) {
    const G_POINT a{s->x1, s->y1}, b{s->x2, s->y2};
    const double len = std::sqrt(Dist2_point_point(&a, &b));
    // The detour through p equals the length only when p is between the ends: for (0,0)-(10,0) and
    // p = (12,0) it is 14 against 10.
    const double via = std::sqrt(Dist2_point_point(&a, p)) + std::sqrt(Dist2_point_point(p, &b));
    return equal(via, len) ? 1 : 0;
}

int Point_vs_circle(const G_CIRC* circle, const G_POINT* p) {
    const G_POINT c{circle->xcenter, circle->ycenter};
    const double d2 = Dist2_point_point(&c, p), r2 = circle->radius * circle->radius;
    // Squares are compared to avoid a root, so the tolerance here applies to squared distances,
    // unlike in Point_on_circle.
    if (equal(d2, r2)) return 1;
    return d2 < r2 ? 2 : 3;
}

int Side_of_line_slope(const G_LINE* s, const G_POINT* p) {
    const double m = (s->y1 - s->y2) / (s->x1 - s->x2);
    // The intercept: for (0,1)-(1,3), m = 2 and t = (0 * 3 - 1 * 1) / (0 - 1) = 1.
    const double t = (s->x1 * s->y2 - s->x2 * s->y1) / (s->x1 - s->x2);
    const double v = p->y - m * p->x - t;
    if (v == 0) return 1;
    return v > 0 ? 2 : 3;
}

int Side_of_line(const G_LINE* s, const G_POINT* p) {
    // A cross product, so reversing the segment swaps 2 and 3. For (0,0)-(10,0) and p = (5,3), k =
    // -30 gives 3, where Side_of_line_slope gives 2.
    const double k = (p->x - s->x1) * (s->y2 - s->y1) - (s->x2 - s->x1) * (p->y - s->y1);
    if (equal(k, 0)) return 1;
    return k > 0 ? 2 : 3;
}

const G_POINT* Nearer_end(const G_POINT* first, const G_POINT* second, const G_POINT* p) {
    return Dist2_point_point(first, p) <= Dist2_point_point(second, p) ? first : second;
}

const G_POINT* Farther_end(const G_POINT* first, const G_POINT* second, const G_POINT* p) {
    return Dist2_point_point(first, p) >= Dist2_point_point(second, p) ? first : second;
}

double Foot_on_line(const G_LINE* s, const G_POINT* p, G_POINT* foot) {
    // Vertical and horizontal lines are taken apart because the general case divides by the x
    // difference and by the slope.
    if (equal(s->x2 - s->x1, 0)) {
        *foot = G_POINT{s->x1, p->y};
    } else if (equal(s->y2 - s->y1, 0)) {
        *foot = G_POINT{p->x, s->y1};
    } else {
        const double m = (s->y2 - s->y1) / (s->x2 - s->x1);
        // The perpendicular has slope g and intercept h, and the foot is where it crosses the
        // line. For (0,0)-(2,2) and p = (2,0), h = 2 and the foot is (1,1).
        const double g = -1 / m;
        const double h = p->y - g * p->x;
        foot->x = (h - (s->y1 - s->x1 * m)) / (m - g);
        foot->y = g * foot->x + h;
    }
    return Dist2_point_point(p, foot);
}

double Dist2_point_segment(const G_LINE* s, const G_POINT* p, G_POINT* nearest) {
    G_POINT foot;
    Foot_on_line(s, p, &foot);
    // The foot belongs to the endless line; if it falls outside the segment, an end is nearest.
    if (Point_on_segment(s, &foot)) {
        *nearest = foot;
    } else {
        const G_POINT a{s->x1, s->y1}, b{s->x2, s->y2};
        *nearest = *Nearer_end(&a, &b, p);
    }
    return Dist2_point_point(p, nearest);
}

int Snap_to_segment(const G_LINE* s, G_POINT* p) {
    if (Point_on_segment(s, p)) return 0;
    const G_POINT a{s->x1, s->y1}, b{s->x2, s->y2};
    // Nearer_end returns one of the pointers it was given, so comparing addresses tells which end
    // won; a tie goes to the start.
    const bool start = Nearer_end(&a, &b, p) == &a;
    *p = start ? a : b;
    return start ? 1 : 2;
}

int Circle_from_3_points(const G_POINT* p1, const G_POINT* p2, const G_POINT* p3, G_CIRC* out) {
    // Works relative to p1, so (ux, uy) is the centre's offset and its length the radius. For
    // (0,0), (2,0), (0,2), e = -8 and the offset is (1,1).
    const double bx = p2->x - p1->x, by = p2->y - p1->y;
    const double cx = p3->x - p1->x, cy = p3->y - p1->y;
    const double e = 2 * (by * cx - bx * cy);
    if (equal(e, 0)) return 0;
    const double b2 = bx * bx + by * by, c2 = cx * cx + cy * cy;
    const double ux = (by * c2 - cy * b2) / e, uy = (cx * b2 - bx * c2) / e;
    *out = G_CIRC{p1->x + ux, p1->y + uy, std::sqrt(ux * ux + uy * uy)};
    return 1;
}

int Arc_from_3_points(const G_POINT* first, const G_POINT* middle, const G_POINT* last, G_ARC* out) {
    G_CIRC circle;
    if (!Circle_from_3_points(first, middle, last, &circle)) return 0;
    const G_POINT c{circle.xcenter, circle.ycenter};
    double start = Angle_from_center(&c, first), end = Angle_from_center(&c, last);
    // An arc is stored in the direction of growing angle, so the ends swap when the middle is not
    // on the way. With 0.5, 4 and 2 for first, middle and last, it is stored as 2 to 0.5.
    if (!Angle_between(start, end, Angle_from_center(&c, middle))) std::swap(start, end);
    *out = G_ARC{circle.xcenter, circle.ycenter, circle.radius, start, end};
    return 1;
}

int Line_circle_intersections(const G_LINE* s, const G_CIRC* c, G_POINT out[2]) {
    const double r = c->radius;
    // A segment whose ends coincide also takes this branch and counts as a vertical line.
    if (equal(s->x2 - s->x1, 0)) {
        const double d = s->x1 - c->xcenter;
        const double q = r * r - d * d;
        if (equal(q, 0)) {
            out[0] = G_POINT{s->x1, c->ycenter};
            return 1;
        }
        if (q < 0) return 0;
        out[0] = G_POINT{s->x1, c->ycenter - std::sqrt(q)};
        out[1] = G_POINT{s->x1, c->ycenter + std::sqrt(q)};
        return 2;
    }
    const double m = (s->y2 - s->y1) / (s->x2 - s->x1);
    // g is the line's height above the centre at the centre's x, and u in at() is an x offset from
    // there. For radius 5 around the origin and the line y = 3, g = 3, disc = 16 and u is -4 or 4.
    const double g = (s->y1 - c->ycenter) - m * (s->x1 - c->xcenter);
    const double q = m * m + 1;
    const double disc = r * r * q - g * g;
    auto at = [&](double u) { return G_POINT{c->xcenter + u, c->ycenter + g + m * u}; };
    if (equal(disc, 0)) {
        out[0] = at(-m * g / q);
        return 1;
    }
    if (disc < 0) return 0;
    out[0] = at((-m * g - std::sqrt(disc)) / q);
    out[1] = at((-m * g + std::sqrt(disc)) / q);
    return 2;
}

int Circle_points_towards(const G_CIRC* c, const G_POINT* p, G_POINT out[2]) {
    // At the centre itself no direction is defined, and the line would have no length.
    if (p->x == c->xcenter && p->y == c->ycenter) return 0;
    const G_LINE line{p->x, p->y, c->xcenter, c->ycenter};
    return Line_circle_intersections(&line, c, out);
}

int Arc_points_towards(const G_ARC* arc, const G_POINT* p, G_POINT out[2]) {
    const G_CIRC circle = circleOf(arc);
    return KeepOnArc(arc, Circle_points_towards(&circle, p, out), out);
}

double Line_circle_nearest_point(const G_CIRC* c, const G_POINT* p, G_POINT* nearest) {
    G_POINT pts[2];
    const int n = Circle_points_towards(c, p, pts);
    // From the centre every point of the circle is equally far, so the one at angle 0 is taken.
    if (n == 0) {
        *nearest = G_POINT{c->xcenter + c->radius, c->ycenter};
        return c->radius * c->radius;
    }
    if (n == 2 && Dist2_point_point(&pts[0], p) < Dist2_point_point(&pts[1], p))
        *nearest = pts[0];
    else
        *nearest = pts[n - 1];
    return Dist2_point_point(nearest, p);
}

double Arc_nearest_candidate(const G_ARC* arc, const G_POINT* p, G_POINT* nearest) {
    G_POINT cand[4];
    int n = Arc_points_towards(arc, p, cand);
    // With both crossings on the arc, the nearer one is already the circle's nearest point. With
    // one it may be the far crossing, so the ends must compete; at most three slots get filled.
    if (n < 2) {
        Arc_end_points(arc, &cand[n], &cand[n + 1]);
        n += 2;
    }
    int best = 0;
    double bestD = Dist2_point_point(&cand[0], p);
    for (int i = 1; i < n; ++i) {
        const double d = Dist2_point_point(&cand[i], p);
        if (d < bestD) {
            bestD = d;
            best = i;
        }
    }
    *nearest = cand[best];
    return bestD;
}

int Tangent_points(const G_CIRC* circle, const G_POINT* p, G_POINT out[2]) {
    const G_POINT c{circle->xcenter, circle->ycenter};
    const double d2 = Dist2_point_point(&c, p), r2 = circle->radius * circle->radius;
    if (equal(d2, r2)) {
        out[0] = *p;
        return 1;
    }
    // Past this line d2 exceeds r2, so the division is defined and k stays below 1, which keeps
    // the root real.
    if (d2 < r2) return 0;
    const double dx = p->x - c.x, dy = p->y - c.y;
    // k places the middle of the chord between the tangent points along the line to p, and w the
    // half chord across it. For radius 3 around the origin and p = (5,0), k = 0.36 and w = 0.48
    // give (1.8, 2.4) and (1.8, -2.4).
    const double k = r2 / d2, w = std::sqrt(k - k * k);
    out[0] = G_POINT{c.x + dx * k - dy * w, c.y + dy * k + dx * w};
    out[1] = G_POINT{c.x + dx * k + dy * w, c.y + dy * k - dx * w};
    return 2;
}

int Arc_tangent_points(const G_ARC* arc, const G_POINT* p, G_POINT out[2]) {
    const G_CIRC circle = circleOf(arc);
    return KeepOnArc(arc, Tangent_points(&circle, p, out), out);
}
