#pragma once
// Curved strokes for fidelity checks: each case is a set of centre paths (polylines in
// pixels) drawn with one stroke width, and a checker that measures how far the lines,
// arcs and circles a conversion hands back lie from those paths. Header-only, shared by
// the tests and the fidelity benchmark.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "support/drawgen.h"

namespace curvegen {

constexpr double kPi = 3.14159265358979323846;

struct Pt {
    double x, y;
};
using Path = std::vector<Pt>;

// A drawn round: its centre, radius and tangent points, and its centre line.
struct Round {
    Pt c;
    double r = 0;
    Pt a, b;
    Path path;
};

struct Shape {
    std::string name;
    std::vector<Path> paths;         // centre lines, in pixels, y down
    int w = 0, h = 0;                // the box the paths lie in, from (0, 0)
    std::vector<Round> rounds = {};  // the fillets among the paths, where the figure has any
};

// An arc about (cx, cy) from angle a0 to a1 (radians, y down: x = cx + r cos a,
// y = cy + r sin a), sampled at most 1 pixel apart.
inline Path ArcPath(double cx, double cy, double r, double a0, double a1) {
    const int n = std::max(8, int(std::ceil(std::fabs(a1 - a0) * r)));
    Path p;
    for (int i = 0; i <= n; ++i) {
        const double a = a0 + (a1 - a0) * i / n;
        p.push_back({cx + r * std::cos(a), cy + r * std::sin(a)});
    }
    return p;
}

inline Path Segment(double x1, double y1, double x2, double y2) { return {{x1, y1}, {x2, y2}}; }

inline void Append(Path& a, const Path& b) {
    for (std::size_t i = a.empty() ? 0 : 1; i < b.size(); ++i) a.push_back(b[i]);
}

inline Path EllipsePath(double cx, double cy, double a, double b) {
    const int n = int(2 * kPi * std::max(a, b));
    Path p;
    for (int i = 0; i <= n; ++i) {
        const double t = 2 * kPi * i / n;
        p.push_back({cx + a * std::cos(t), cy + b * std::sin(t)});
    }
    return p;
}

// A closed uniform cubic B-spline through the control polygon.
inline Path ClosedSpline(const std::vector<Pt>& c) {
    Path p;
    const int m = int(c.size());
    for (int i = 0; i < m; ++i) {
        const Pt& p0 = c[std::size_t(i)];
        const Pt& p1 = c[std::size_t((i + 1) % m)];
        const Pt& p2 = c[std::size_t((i + 2) % m)];
        const Pt& p3 = c[std::size_t((i + 3) % m)];
        for (int k = 0; k < 200; ++k) {
            const double t = k / 200.0, s = 1 - t;
            const double b0 = s * s * s / 6, b1 = (3 * t * t * t - 6 * t * t + 4) / 6,
                         b2 = (-3 * t * t * t + 3 * t * t + 3 * t + 1) / 6, b3 = t * t * t / 6;
            p.push_back({b0 * p0.x + b1 * p1.x + b2 * p2.x + b3 * p3.x,
                         b0 * p0.y + b1 * p1.y + b2 * p2.y + b3 * p3.y});
        }
    }
    p.push_back(p.front());
    return p;
}

// The curve cases, each in its own box with a margin of `margin` pixels.
inline std::vector<Shape> Cases(double margin = 30) {
    std::vector<Shape> out;
    const double m = margin;
    auto add = [&](std::string name, std::vector<Path> paths) {
        double w = 0, h = 0;
        for (const Path& p : paths)
            for (const Pt& q : p) {
                w = std::max(w, q.x);
                h = std::max(h, q.y);
            }
        out.push_back({std::move(name), std::move(paths), int(w + m), int(h + m)});
    };
    for (double r : {20.0, 60.0, 150.0, 350.0, 700.0}) {
        const std::string rs = std::to_string(int(r));
        // Quarter arc, centre at the top left, bulging to the lower right.
        add("quarter_r" + rs, {ArcPath(m, m, r, 0, kPi / 2)});
        add("quarter_crossed_r" + rs,
            {ArcPath(m, m, r, 0, kPi / 2), Segment(m, m + r * 0.9, m + r * 1.3 + 10, m + r * 0.3)});
        add("half_r" + rs, {ArcPath(m + r, m, r, 0, kPi)});
        add("half_crossed_r" + rs,
            {ArcPath(m + r, m, r, 0, kPi), Segment(m + r * 0.6, m, m + r * 0.6, m + r * 1.2 + 10)});
    }
    {
        Path s = ArcPath(m + 80, m + 80, 80, kPi, 2 * kPi);
        Append(s, ArcPath(m + 240, m + 80, 80, kPi, 0));
        add("s_curve", {s});
    }
    add("ellipse_2", {EllipsePath(m + 200, m + 100, 200, 100)});
    add("ellipse_4", {EllipsePath(m + 240, m + 60, 240, 60)});
    add("oval_spline", {ClosedSpline({{m, m + 60},
                                      {m + 100, m},
                                      {m + 260, m},
                                      {m + 360, m + 60},
                                      {m + 260, m + 160},
                                      {m + 100, m + 160}})});
    // A quarter arc closed by its chord into a segment, in two sizes and four
    // orientations; the chord must not pull the arc onto the other side.
    for (const auto& [r, q] : {std::pair{60.0, 0}, {60.0, 2}, {300.0, 1}, {300.0, 3}}) {
        const double c = m + r / 2;
        Path p = ArcPath(m, m, r, 0, kPi / 2);
        Append(p, Segment(m, m + r, m + r, m));
        for (Pt& v : p) {
            Pt t{v.x - c, v.y - c};
            for (int k = 0; k < q; ++k) t = {-t.y, t.x};
            v = {c + t.x, c + t.y};
        }
        add("quarter_chord_r" + std::to_string(int(r)) + "_q" + std::to_string(q), {p});
    }
    for (double r : {40.0, 100.0})
        for (int q = 0; q < 4; ++q) {
            // A corner of two 150-pixel sides joined by a fillet; q turns it by 90 degrees.
            const double L = 150 + r, c = m + L / 2;
            auto turn = [&](Pt p) {
                Pt t{p.x - c, p.y - c};
                for (int k = 0; k < q; ++k) t = {-t.y, t.x};
                return Pt{c + t.x, c + t.y};
            };
            Path p = {{m + L, m}, {m + r, m}};
            Append(p, ArcPath(m + r, m + r, r, -kPi / 2, -kPi));
            Append(p, Segment(m, m + r, m, m + L));
            for (Pt& v : p) v = turn(v);
            add("fillet_r" + std::to_string(int(r)) + "_q" + std::to_string(q), {p});
        }
    for (int touches : {1, 2, 4})
        for (double r : {30.0, 120.0}) {
            std::vector<Path> paths = {ArcPath(m + r + 60, m + r + 60, r, 0, 2 * kPi)};
            for (int k = 0; k < touches; ++k) {
                const double a = kPi / 4 + k * kPi / 2, c = m + r + 60;
                paths.push_back(Segment(c + r * std::cos(a), c + r * std::sin(a),
                                        c + (r + 55) * std::cos(a), c + (r + 55) * std::sin(a)));
            }
            add("circle_touched" + std::to_string(touches) + "_r" + std::to_string(int(r)), paths);
        }
    return out;
}

// A tee whose stem meets the wall through a fillet of radius r on either side: the
// fillets of the two inner corners, the wall running on past both. q turns the figure
// by q quarter turns about the box's centre.
inline Shape Tee(double r, int q, double margin = 30) {
    const double L = 3 * r + 60;
    const double size = 2 * L + 2 * margin;
    const double c = size / 2 + 0.3;
    Shape s;
    s.paths = {Segment(c - L, c, c + L, c), ArcPath(c - r, c + r, r, -kPi / 2, 0),
               ArcPath(c + r, c + r, r, -kPi / 2, -kPi), Segment(c, c + r, c, c + L)};
    auto rot = [&](Pt v) {
        Pt u{v.x - c, v.y - c};
        for (int k = 0; k < q; ++k) u = {-u.y, u.x};
        return Pt{c + u.x, c + u.y};
    };
    for (Path& p : s.paths)
        for (Pt& v : p) v = rot(v);
    for (int f = 1; f <= 2; ++f) {
        const Path& p = s.paths[std::size_t(f)];
        s.rounds.push_back({rot({f == 1 ? c - r : c + r, c + r}), r, p.front(), p.back(), p});
    }
    s.name = "tee_r" + std::to_string(int(r)) + "_q" + std::to_string(q);
    s.w = s.h = int(size);
    return s;
}

// A fillet of radius r turning by `turn` radians between a long side (3r + 60 px) and
// a short one (r + 25 px), the long side leaving the box's middle along +x. `left` turns
// the walk from the long side towards -y (on screen, up); the other sense is the mirror
// image, which for sides of unequal length no turn of the page gives. q turns the whole
// figure by q quarter turns about the box's centre.
inline Shape Fillet(double r, double turn, bool left, int q, double margin = 30) {
    const double L1 = 3 * r + 60, L2 = r + 25;
    const double size = 2 * (L1 + L2 + r) + 2 * margin;
    const double c = size / 2;
    const double s = left ? -1 : 1;  // y of the turn's side
    // Walk: from (c - L1, c) along +x to the tangent point (c, c), then about the centre
    // (c, c + s r) through `turn`, then straight on for L2.
    Path p = {{c - L1, c}};
    const double a0 = -s * kPi / 2;  // angle of the tangent point seen from the centre
    Append(p, ArcPath(c, c + s * r, r, a0, a0 + s * turn));
    const Pt t = p.back();
    const double hx = std::cos(s * turn), hy = std::sin(s * turn);
    p.push_back({t.x + L2 * hx, t.y + L2 * hy});
    auto rot = [&](Pt v) {
        Pt u{v.x - c, v.y - c};
        for (int k = 0; k < q; ++k) u = {-u.y, u.x};
        return Pt{c + u.x, c + u.y};
    };
    for (Pt& v : p) v = rot(v);
    Shape f;
    Round round{rot({c, c + s * r}), r, {}, {}, ArcPath(c, c + s * r, r, a0, a0 + s * turn)};
    for (Pt& v : round.path) v = rot(v);
    round.a = round.path.front();
    round.b = round.path.back();
    f.rounds = {round};
    f.name = "fillet_r" + std::to_string(int(r)) + "_t" +
             std::to_string(int(std::lround(turn * 180 / kPi))) + (left ? "_l" : "_r") + "_q" +
             std::to_string(q);
    f.paths = {p};
    f.w = f.h = int(size);
    return f;
}

// Scan gaps: pixels within half the gap's width of a line across the stroke are left
// white, whatever the canvas below is asked to paint. Each cut is a point on the stroke's
// centre line and the stroke's direction there.
template <class Canvas>
struct CutCanvas {
    Canvas& inner;
    struct Cut {
        Pt at, dir;         // dir: unit direction along the stroke
        double gap, reach;  // the gap's width; how far across the stroke it runs
    };
    std::vector<Cut> cuts;
    bool Cleared(int x, int y) const {
        for (const Cut& k : cuts) {
            const double dx = x - k.at.x, dy = y - k.at.y;
            const double along = dx * k.dir.x + dy * k.dir.y;
            const double across = -dx * k.dir.y + dy * k.dir.x;
            if (std::fabs(along) <= k.gap / 2 && std::fabs(across) <= k.reach) return true;
        }
        return false;
    }
    void Span(int y, int x0, int x1) {
        int a = x0;
        for (int x = x0; x <= x1 + 1; ++x) {
            if (x <= x1 && !Cleared(x, y)) continue;
            if (x > a) inner.Span(y, a, x - 1);
            a = x + 1;
        }
    }
};

// Edge noise: each span end moves by up to one pixel, the way the edges of a scanned
// stroke look.
template <class Canvas>
struct NoisyCanvas {
    Canvas& inner;
    drawgen::Rng rng;
    void Span(int y, int x0, int x1) {
        const int a = x0 + rng.Int(-1, 1), b = x1 + rng.Int(-1, 1);
        if (a <= b) inner.Span(y, a, b);
    }
};

// Draws the shape's paths at (ox, oy) with stroke width `width`.
template <class Canvas>
void Draw(drawgen::Drawing<Canvas>& d, const Shape& s, double ox, double oy, double width) {
    for (const Path& p : s.paths)
        for (std::size_t i = 1; i < p.size(); ++i)
            d.Line(ox + p[i - 1].x, oy + p[i - 1].y, ox + p[i].x, oy + p[i].y, width);
}

// Draws the shape's strokes on a canvas of the shape's size, with edge noise of that seed
// unless it is 0.
template <class Canvas>
void DrawShape(Canvas& canvas, const Shape& s, double width, int seed) {
    drawgen::Drawing<Canvas> clean(canvas, s.w, s.h);
    NoisyCanvas<Canvas> nc{canvas, drawgen::Rng(std::uint64_t(seed))};
    drawgen::Drawing<NoisyCanvas<Canvas>> rough(nc, s.w, s.h);
    if (seed)
        Draw(rough, s, 0, 0, width);
    else
        Draw(clean, s, 0, 0, width);
}

// A returned element in pixels: kind 1 line (x1, y1, x2, y2), 2 arc (cx, cy, r, x1, y1,
// x2, y2, counter-clockwise on the screen from the first point to the second), 3 circle
// (cx, cy, r).
struct Element {
    int kind;
    double v[7];
};

// The element of a conversion result record of `kind` (styled and rectified kinds
// included) whose fields `v` are in 1/1024 pixel; false for other kinds.
inline bool FromRecord(int kind, const std::int32_t* v, Element* e) {
    const int base = kind & 15;
    const int n = base == 1 ? 4 : base == 2 ? 7 : base == 3 ? 3 : 0;
    if (!n) return false;
    *e = Element{base, {}};
    for (int i = 0; i < n; ++i) e->v[i] = v[i] / 1024.0;
    return true;
}

// Points along an element about every pixel.
inline std::vector<Pt> Sample(const Element& e) {
    std::vector<Pt> out;
    if (e.kind == 1) {
        const double len = std::hypot(e.v[2] - e.v[0], e.v[3] - e.v[1]);
        const int n = std::max(1, int(len));
        for (int i = 0; i <= n; ++i)
            out.push_back({e.v[0] + (e.v[2] - e.v[0]) * i / n, e.v[1] + (e.v[3] - e.v[1]) * i / n});
        return out;
    }
    const double cx = e.v[0], cy = e.v[1], r = e.v[2];
    double a1 = 0, sweep = 2 * kPi;
    if (e.kind == 2) {
        // Image angles decrease from the first point to the second.
        a1 = std::atan2(e.v[4] - cy, e.v[3] - cx);
        const double a2 = std::atan2(e.v[6] - cy, e.v[5] - cx);
        sweep = a1 > a2 ? a1 - a2 : 2 * kPi - (a2 - a1);
    }
    const int n = std::max(8, int(std::min(sweep * r, 200000.0)));
    for (int i = 0; i <= n; ++i) {
        const double a = a1 - sweep * i / n;
        out.push_back({cx + r * std::cos(a), cy + r * std::sin(a)});
    }
    return out;
}

inline double SegDist(Pt p, Pt a, Pt b) {
    const double dx = b.x - a.x, dy = b.y - a.y, l2 = dx * dx + dy * dy;
    double t = l2 > 0 ? ((p.x - a.x) * dx + (p.y - a.y) * dy) / l2 : 0;
    t = std::clamp(t, 0.0, 1.0);
    return std::hypot(p.x - a.x - t * dx, p.y - a.y - t * dy);
}

// The distance from p to the nearest path; within `cap` of an open path's end point
// the stroke's round end is pixels of the path too.
inline double PathDist(Pt p, const std::vector<Path>& paths, double cap = 0) {
    double best = 1e300;
    for (const Path& q : paths) {
        for (std::size_t i = 1; i < q.size(); ++i)
            best = std::min(best, SegDist(p, q[i - 1], q[i]));
        const bool open = std::hypot(q.front().x - q.back().x, q.front().y - q.back().y) > 0.5;
        if (open && cap > 0)
            for (const Pt& e : {q.front(), q.back()})
                best = std::min(best, std::max(0.0, std::hypot(p.x - e.x, p.y - e.y) - cap));
    }
    return best;
}

inline double ElementDist(Pt p, const std::vector<std::vector<Pt>>& samples) {
    double best = 1e300;
    for (const auto& s : samples)
        for (std::size_t i = 1; i < s.size(); ++i)
            best = std::min(best, SegDist(p, s[i - 1], s[i]));
    return best;
}

// The arcs handed back for a drawn round: those whose centre lies within half the
// radius of its centre. `worst`: the greatest distance of their points from the drawn
// round; `ends`: the greatest angle (radians) between an arc's ends and the round's
// tangent points, the ends paired the nearer way.
struct RoundFit {
    int arcs = 0;
    double worst = 0, ends = 0;
};

inline RoundFit MeasureRound(const Round& d, const std::vector<Element>& out) {
    RoundFit f;
    const auto off = [](double u, double v) { return std::fabs(std::remainder(u - v, 2 * kPi)); };
    const double t1 = std::atan2(d.a.y - d.c.y, d.a.x - d.c.x);
    const double t2 = std::atan2(d.b.y - d.c.y, d.b.x - d.c.x);
    for (const Element& e : out) {
        if (e.kind != 2 || std::hypot(e.v[0] - d.c.x, e.v[1] - d.c.y) > d.r / 2) continue;
        ++f.arcs;
        for (const Pt& p : Sample(e)) f.worst = std::max(f.worst, PathDist(p, {d.path}));
        const double e1 = std::atan2(e.v[4] - e.v[1], e.v[3] - e.v[0]);
        const double e2 = std::atan2(e.v[6] - e.v[1], e.v[5] - e.v[0]);
        f.ends = std::max(f.ends, std::min(std::max(off(e1, t1), off(e2, t2)),
                                           std::max(off(e1, t2), off(e2, t1))));
    }
    return f;
}

// Whether a round came back as the drawn one: one arc, within a pixel of the drawn round
// beyond the skeleton's own offset from the drawn centre line (half a pixel for an even
// stroke width, 0.3 for an odd one, the figures lying off the pixel grid), its ends within
// 5 degrees of the tangent points.
inline bool RoundComesBack(const RoundFit& f, double width) {
    return f.arcs == 1 && f.worst <= (int(width) % 2 ? 1.3 : 1.5) && f.ends <= 5 * kPi / 180;
}

// Whether a fillet of radius r between strokes of `width` shows on the scan as a round of
// its own: from five stroke widths and `floor` pixels (below that it fuses with its
// strokes into one blot, or shows too few pixels to turn it within 5 degrees). On a ragged
// scan the strokes must be 3 pixels wide or more: edge noise of a pixel leaves one row in
// nine of a 2-pixel stroke running down the page blank, and breaks it.
inline bool RoundVisible(double r, double width, bool noisy, double floor = 16) {
    return r >= 5 * width && r >= floor && (!noisy || width >= 3);
}

// The tolerance an element must keep to the stroke it replaces.
inline double Tolerance(double width) { return std::max(1.5, width / 4.0); }

struct Fit {
    double worst = 0;    // greatest distance from an element's point to the paths
    double covered = 0;  // share of path length within reach of an element
    double precise = 0;  // share of element length within tolerance of the paths
    double length = 0;   // element length
    int elements = 0, arcs = 0, hugeArcs = 0;  // arcs with radius above 4000 px
};

// Measures elements, in the shape's frame, against the shape's paths.
inline Fit Measure(const Shape& s, const std::vector<Element>& elements, double width) {
    Fit f;
    const double tol = Tolerance(width);
    std::vector<std::vector<Pt>> samples;
    double len = 0, good = 0;
    for (const Element& e : elements) {
        ++f.elements;
        if (e.kind == 2) {
            ++f.arcs;
            if (e.v[2] > 4000) ++f.hugeArcs;
        }
        samples.push_back(Sample(e));
        const auto& pts = samples.back();
        for (std::size_t i = 0; i < pts.size(); ++i) {
            const double d = PathDist(pts[i], s.paths, width / 2);
            const double step =
                i ? std::hypot(pts[i].x - pts[i - 1].x, pts[i].y - pts[i - 1].y) : 0.0;
            len += step;
            if (d <= tol) good += step;
            f.worst = std::max(f.worst, d);
        }
    }
    f.precise = len > 0 ? good / len : 0;
    f.length = len;
    // Long straight steps of a path are checked every pixel, not only at their ends.
    double plen = 0, pgood = 0;
    for (const Path& p : s.paths)
        for (std::size_t i = 1; i < p.size(); ++i) {
            const double step = std::hypot(p[i].x - p[i - 1].x, p[i].y - p[i - 1].y);
            const int n = std::max(1, int(std::ceil(step)));
            for (int k = 1; k <= n; ++k) {
                const Pt q{p[i - 1].x + (p[i].x - p[i - 1].x) * k / n,
                           p[i - 1].y + (p[i].y - p[i - 1].y) * k / n};
                plen += step / n;
                if (ElementDist(q, samples) <= tol + width / 2) pgood += step / n;
            }
        }
    f.covered = plen > 0 ? pgood / plen : 0;
    return f;
}

}  // namespace curvegen
