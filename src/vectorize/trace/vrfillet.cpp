#include "vectorize/trace/vrfillet.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "vectorize/core/vrdbutil.h"
#include "vectorize/core/vrerrrtn.h"

namespace {

struct Pt {
    double x, y;
};

// A least-squares line: its centroid and unit direction.
struct Line {
    double cx, cy, ux, uy;
};

bool FitLine(const std::vector<Pt>& px, int b, int e, Line* out) {
    const int n = e - b + 1;
    if (n < 2) return false;
    double mx = 0, my = 0;
    for (int i = b; i <= e; ++i) mx += px[i].x, my += px[i].y;
    mx /= n;
    my /= n;
    double sxx = 0, syy = 0, sxy = 0;
    for (int i = b; i <= e; ++i) {
        const double dx = px[i].x - mx, dy = px[i].y - my;
        sxx += dx * dx;
        syy += dy * dy;
        sxy += dx * dy;
    }
    if (sxx + syy == 0) return false;
    const double a = 0.5 * std::atan2(2 * sxy, sxx - syy);
    *out = Line{mx, my, std::cos(a), std::sin(a)};
    return true;
}

double Cross(double ax, double ay, double bx, double by) { return ax * by - ay * bx; }

// The corner of two lines: where they meet, the unit directions from there along each
// towards its own far end, and half the angle between them.
struct Corner {
    Pt x;
    double ax, ay, bx, by;
    double half;
    // The round whose tangent points lie `t` from the corner.
    double Radius(double t) const { return t * std::tan(half); }
    Pt Centre(double t) const {
        const double mx = ax + bx, my = ay + by, m = std::hypot(mx, my);
        const double d = t / std::cos(half);
        return {x.x + mx / m * d, x.y + my / m * d};
    }
};

// Lines that turn by less than this make no fillet (two chords of a larger curve do), nor
// do lines that fold back by nearly as much.
constexpr double kLeastTurn = 30 * 3.14159265358979323846 / 180;

bool MakeCorner(const Line& a, const Line& b, Pt aFar, Pt bFar, Corner* c) {
    const double det = Cross(a.ux, a.uy, b.ux, b.uy);
    if (std::fabs(det) < std::sin(kLeastTurn)) return false;
    const double s = Cross(b.cx - a.cx, b.cy - a.cy, b.ux, b.uy) / det;
    c->x = {a.cx + s * a.ux, a.cy + s * a.uy};
    c->ax = a.ux;
    c->ay = a.uy;
    if ((aFar.x - c->x.x) * c->ax + (aFar.y - c->x.y) * c->ay < 0) c->ax = -c->ax, c->ay = -c->ay;
    c->bx = b.ux;
    c->by = b.uy;
    if ((bFar.x - c->x.x) * c->bx + (bFar.y - c->x.y) * c->by < 0) c->bx = -c->bx, c->by = -c->by;
    const double angle = std::acos(std::clamp(c->ax * c->bx + c->ay * c->by, -1.0, 1.0));
    if (angle < kLeastTurn || angle > 3.14159265358979323846 - kLeastTurn) return false;
    c->half = angle / 2;
    return true;
}

// The distance of p from the two lines rounded with tangent length t (t = 0: the sharp
// corner).
double Dist(Pt p, const Corner& c, double t) {
    const double px = p.x - c.x.x, py = p.y - c.x.y;
    const double sa = px * c.ax + py * c.ay, sb = px * c.bx + py * c.by;
    const Pt t1{c.x.x + t * c.ax, c.x.y + t * c.ay}, t2{c.x.x + t * c.bx, c.x.y + t * c.by};
    const double da =
        sa >= t ? std::fabs(Cross(px, py, c.ax, c.ay)) : std::hypot(p.x - t1.x, p.y - t1.y);
    const double db =
        sb >= t ? std::fabs(Cross(px, py, c.bx, c.by)) : std::hypot(p.x - t2.x, p.y - t2.y);
    double d = std::min(da, db);
    if (t > 0) {
        const Pt o = c.Centre(t);
        const double r = c.Radius(t);
        const double vx = p.x - o.x, vy = p.y - o.y;
        const double e1x = t1.x - o.x, e1y = t1.y - o.y, e2x = t2.x - o.x, e2y = t2.y - o.y;
        const double turn = Cross(e1x, e1y, e2x, e2y);
        const double c1 = Cross(e1x, e1y, vx, vy), c2 = Cross(vx, vy, e2x, e2y);
        if ((turn >= 0 && c1 >= 0 && c2 >= 0) || (turn < 0 && c1 <= 0 && c2 <= 0))
            d = std::min(d, std::fabs(std::hypot(vx, vy) - r));
    }
    return d;
}

double Cost(const std::vector<Pt>& px, const std::vector<int>& near, const Corner& c, double t) {
    double sum = 0;
    for (int i : near) {
        const double d = Dist(px[i], c, t);
        sum += d * d;
    }
    return sum;
}

// The tangent length of the best round on the corner, from a coarse scan refined by
// golden sections.
double BestTangent(const std::vector<Pt>& px, const std::vector<int>& near, const Corner& c,
                   double tmax) {
    const int steps = std::clamp(int(tmax / 0.5), 1, 60);
    const double step = tmax / steps;
    double best = 0, bestCost = Cost(px, near, c, 0);
    for (int k = 1; k <= steps; ++k) {
        const double cost = Cost(px, near, c, k * step);
        if (cost < bestCost) bestCost = cost, best = k * step;
    }
    double lo = std::max(0.0, best - step), hi = std::min(tmax, best + step);
    const double g = 0.6180339887498949;
    double m1 = hi - g * (hi - lo), m2 = lo + g * (hi - lo);
    double f1 = Cost(px, near, c, m1), f2 = Cost(px, near, c, m2);
    for (int k = 0; k < 16; ++k) {
        if (f1 < f2) {
            hi = m2;
            m2 = m1;
            f2 = f1;
            m1 = hi - g * (hi - lo);
            f1 = Cost(px, near, c, m1);
        } else {
            lo = m1;
            m1 = m2;
            f1 = f2;
            m2 = lo + g * (hi - lo);
            f2 = Cost(px, near, c, m2);
        }
    }
    const double t = (lo + hi) / 2;
    return Cost(px, near, c, t) < bestCost ? t : best;
}

int Nearest(const std::vector<Pt>& px, int b, int e, Pt q) {
    int at = b;
    double best = 1e300;
    for (int i = b; i <= e; ++i) {
        const double d = std::hypot(px[i].x - q.x, px[i].y - q.y);
        if (d < best) best = d, at = i;
    }
    return at;
}

struct Fillet {
    int t1, mid, t2;  // pixel indexes: where the round leaves each line, and its middle
    Pt centre;
    double radius;
};

// The stroke's pixels between two lines: a round is taken when it follows them clearly
// better than the sharp corner of the two lines and no worse than the fits they have
// (so a chamfer stays a chamfer), and when it is wide enough to show beside the
// stroke's own width.
bool FindFillet(const std::vector<Pt>& px, int a0, int a1, int b0, int b1, double current,
                double width, int side, Fillet* out) {
    Line la, lb;
    if (!FitLine(px, a0, a1, &la) || !FitLine(px, b0, b1, &lb)) return false;
    Corner c;
    // A round must show beside the stroke's own width: the skeleton of a sharp corner of
    // a thick stroke cuts the corner by about the stroke's half width.
    const double least = std::max(3.0, 3 * width);
    if (!MakeCorner(la, lb, px[a0], px[b1], &c)) return false;
    // A round of the least radius leaves the sharp corner by at least this much; where
    // no pixel near the corner does, there is nothing to look for.
    {
        double reach = least / std::tan(c.half) / std::cos(c.half) + width + 3;
        for (int i = a1; i <= b0; ++i)
            reach = std::max(reach, std::hypot(px[i].x - c.x.x, px[i].y - c.x.y) + 2);
        const double leave = 0.3 * least * (1 / std::sin(c.half) - 1);
        bool off = false;
        for (int i = a0; i <= b1 && !off; ++i)
            off =
                std::hypot(px[i].x - c.x.x, px[i].y - c.x.y) <= reach && Dist(px[i], c, 0) > leave;
        if (!off) return false;
    }
    double t = 0;
    std::vector<int> near;
    for (int iter = 0; iter < 3; ++iter) {
        if (!MakeCorner(la, lb, px[a0], px[b1], &c)) return false;
        const double ta = (px[a0].x - c.x.x) * c.ax + (px[a0].y - c.x.y) * c.ay;
        const double tb = (px[b1].x - c.x.x) * c.bx + (px[b1].y - c.x.y) * c.by;
        double reach = 0;
        for (int i = a1; i <= b0; ++i)
            reach = std::max(reach, std::hypot(px[i].x - c.x.x, px[i].y - c.x.y));
        const double tmax = std::min({ta - side / 2.0, tb - side / 2.0, 2 * reach + width + 4});
        if (tmax <= 1) return false;
        const double window = tmax / std::cos(c.half) + width + 3;
        near.clear();
        for (int i = a0; i <= b1; ++i)
            if (std::hypot(px[i].x - c.x.x, px[i].y - c.x.y) <= window) near.push_back(i);
        t = BestTangent(px, near, c, tmax);
        if (t <= 0) return false;
        // The lines again from their own pixels, the round's left out.
        const Pt p1{c.x.x + t * c.ax, c.x.y + t * c.ay}, p2{c.x.x + t * c.bx, c.x.y + t * c.by};
        const int i1 = Nearest(px, a0, b1, p1), i2 = Nearest(px, a0, b1, p2);
        if (i1 - a0 + 1 < side || b1 - i2 + 1 < side || i2 <= i1) return false;
        if (!FitLine(px, a0, i1, &la) || !FitLine(px, i2, b1, &lb)) return false;
    }
    if (!MakeCorner(la, lb, px[a0], px[b1], &c)) return false;
    // Nor may it stay closer to the sharp corner than a stroke width: at a shallow turn
    // the skeleton's own rounding of a sharp corner looks like a wide round.
    const double r = c.Radius(t);
    if (r < least || r * (1 / std::sin(c.half) - 1) < width) return false;
    const double round = Cost(px, near, c, t), sharp = Cost(px, near, c, 0);
    // Against the fits the piece has, a little slack: on a ragged edge two or three chords
    // follow the bumps a little closer than one round does. A chamfer still fails below.
    // Thin strokes get none: their noise blunts a small polygon's corners into rounds the
    // slack would take, and the rounds then join into a circle.
    if (round > 0.5 * sharp || round > (width >= 3 ? 1.3 : 1.0) * current) return false;
    const Pt p1{c.x.x + t * c.ax, c.x.y + t * c.ay}, p2{c.x.x + t * c.bx, c.x.y + t * c.by};
    out->t1 = Nearest(px, a0, b1, p1);
    out->t2 = Nearest(px, a0, b1, p2);
    if (out->t2 - out->t1 < 2 || out->t1 - a0 + 1 < side || b1 - out->t2 + 1 < side) return false;
    // A chamfer: the middle of the round's stretch lies on a line of its own, which
    // meets the two sides at two sharp corners that follow the pixels as well.
    const int q = (out->t2 - out->t1) / 4;
    Line lm;
    if (q >= 2 && FitLine(px, out->t1 + q, out->t2 - q, &lm)) {
        Corner ca, cb;
        if (MakeCorner(la, lm, px[a0], px[out->t2], &ca) &&
            MakeCorner(lm, lb, px[out->t1], px[b1], &cb)) {
            double cut = 0;
            for (int i : near) {
                const double d = std::min(Dist(px[i], ca, 0), Dist(px[i], cb, 0));
                cut += d * d;
            }
            if (cut <= round) return false;
        }
    }
    out->mid = (out->t1 + out->t2) / 2;
    out->centre = c.Centre(t);
    out->radius = r;
    return true;
}

// How far, squared and summed, the pixels near the corner lie from the fits they have.
double CurrentCost(const std::vector<Pt>& px, const std::vector<int>& ranges,
                   const std::vector<const VrFitRecord*>& fits) {
    double sum = 0;
    for (std::size_t k = 0; k < fits.size(); ++k) {
        const int b = ranges[2 * k], e = ranges[2 * k + 1];
        const VrFitRecord* f = fits[k];
        if (f->kind == VR_FIT_LINE) {
            Line l;
            if (!FitLine(px, b, e, &l)) continue;
            for (int i = b; i <= e; ++i) {
                const double d = Cross(px[i].x - l.cx, px[i].y - l.cy, l.ux, l.uy);
                sum += d * d;
            }
        } else {
            for (int i = b; i <= e; ++i) {
                const double d =
                    std::hypot(px[i].x - f->circle.cx, px[i].y - f->circle.cy) - f->circle.r;
                sum += d * d;
            }
        }
    }
    return sum;
}

void Accumulate(const std::vector<Pt>& px, int b, int e, regres* acc) {
    V_Clear_regres(acc);
    for (int i = b; i <= e; ++i)
        V_Regres_add_point(acc, static_cast<std::uint16_t>(px[i].x),
                           static_cast<std::uint16_t>(px[i].y));
}

}  // namespace

void Round_fillets(std::uint16_t* vx, std::uint16_t* vy, int& n, int capacity, int average,
                   std::vector<VrSegment>& segments, std::vector<std::int16_t>& breaks,
                   std::vector<VrFitRecord*>& fits) {
    const int count = static_cast<int>(segments.size());
    if (count < 2 || n < 3) return;
    // The piece's pixels in chain order, and each vertex's place among them.
    // Sized first: a piece along a sheet's rule has thousands of pixels, and growing to
    // them would copy each time into fresh memory.
    std::size_t pixels = 1;
    for (int i = 0; i + 1 < n; ++i)
        pixels += std::size_t(std::max(std::abs(vx[i + 1] - vx[i]), std::abs(vy[i + 1] - vy[i])));
    std::vector<Pt> px;
    px.reserve(pixels);
    std::vector<int> vpix(static_cast<std::size_t>(n));
    for (int i = 0; i + 1 < n; ++i) {
        vpix[i] = static_cast<int>(px.size());
        int x = vx[i], y = vy[i];
        const int tx = vx[i + 1], ty = vy[i + 1];
        const int sx = (tx > x) - (tx < x), sy = (ty > y) - (ty < y);
        while (x != tx || y != ty) {
            px.push_back({double(x), double(y)});
            if (x != tx) x += sx;
            if (y != ty) y += sy;
        }
    }
    vpix[n - 1] = static_cast<int>(px.size());
    px.push_back({double(vx[n - 1]), double(vy[n - 1])});

    std::vector<int> kept;
    for (int s = 0; s < count; ++s)
        if (fits[s]) kept.push_back(s);
    const int nk = static_cast<int>(kept.size());
    auto endOf = [&](int j) { return j + 1 < nk ? kept[j + 1] : count; };
    std::vector<int> first(nk), last(nk);
    for (int j = 0; j < nk; ++j) {
        first[j] = vpix[breaks[kept[j]]];
        last[j] = vpix[breaks[endOf(j)]];
    }

    const double width = average / 5.0;
    // A side must be long enough to give its line: a few pixels beyond the stroke's width.
    const int side = std::max(6, int(2 * width));
    // What may lie between two sides: short lines and arcs, of no more pixels than this.
    constexpr int kMiddle = 300;
    std::vector<bool> drop(nk, false), changed(nk, false);
    std::vector<Fillet> rounds(nk);
    std::vector<bool> rounded(nk, false);
    for (int ja = 0; ja < nk; ++ja) {
        const VrFitRecord* fa = fits[kept[ja]];
        if (fa->kind != VR_FIT_LINE || last[ja] - first[ja] + 1 < side) continue;
        // The widest pair of sides first: a short line between two sides may be a chord
        // of their round.
        for (int jb = std::min(nk - 1, ja + 4); jb > ja; --jb) {
            if (first[jb] - last[ja] > kMiddle) continue;
            const VrFitRecord* fb = fits[kept[jb]];
            if (fb->kind != VR_FIT_LINE || last[jb] - first[jb] + 1 < side) continue;
            std::vector<int> ranges;
            std::vector<const VrFitRecord*> now;
            for (int j = ja; j <= jb; ++j) {
                ranges.push_back(first[j]);
                ranges.push_back(last[j]);
                now.push_back(fits[kept[j]]);
            }
            Fillet f;
            // An arc between the sides may be a round's middle whose own circle misses the
            // round: it may fit its few pixels somewhat better than the round does.
            bool arcs = false;
            for (int j = ja + 1; j < jb; ++j) arcs = arcs || fits[kept[j]]->kind != VR_FIT_LINE;
            const double current = CurrentCost(px, ranges, now) * (arcs ? 2 : 1);
            if (FindFillet(px, first[ja], last[ja], first[jb], last[jb], current, width, side,
                           &f)) {
                last[ja] = f.t1;
                first[jb] = f.t2;
                changed[ja] = changed[jb] = true;
                for (int j = ja + 1; j < jb; ++j) drop[j] = true;
                rounds[ja] = f;
                rounded[ja] = true;
                ja = jb - 1;
                break;
            }
        }
    }
    if (std::find(rounded.begin(), rounded.end(), true) == rounded.end()) return;

    // The new vertices: the old ones and the rounds' ends and middles.
    std::vector<int> at(vpix.begin(), vpix.end());
    for (int j = 0; j < nk; ++j)
        if (rounded[j]) {
            at.push_back(rounds[j].t1);
            at.push_back(rounds[j].mid);
            at.push_back(rounds[j].t2);
        }
    std::sort(at.begin(), at.end());
    at.erase(std::unique(at.begin(), at.end()), at.end());
    if (static_cast<int>(at.size()) >= capacity) return;
    auto index = [&](int pixel) {
        return static_cast<std::int16_t>(std::lower_bound(at.begin(), at.end(), pixel) -
                                         at.begin());
    };

    std::vector<VrSegment> segs;
    std::vector<VrFitRecord*> out;
    std::vector<std::int16_t> brk;
    auto add = [&](int b, int e, VrFitRecord* f) {
        segs.push_back(
            VrSegment{static_cast<std::uint16_t>(px[b].x), static_cast<std::uint16_t>(px[b].y),
                      static_cast<std::uint16_t>(px[e].x), static_cast<std::uint16_t>(px[e].y)});
        out.push_back(f);
        brk.push_back(index(b));
    };
    for (int j = 0; j < nk; ++j) {
        VrFitRecord* f = fits[kept[j]];
        fits[kept[j]] = nullptr;
        if (drop[j]) {
            vrFreeFit(f);
            continue;
        }
        if (changed[j]) {
            f->kind = VR_FIT_LINE;
            Accumulate(px, first[j], last[j], &f->acc);
            V_Fit_line(&f->acc, 0, &f->line);
            add(first[j], last[j], f);
        } else {
            // As fitted: the first segment of a run ends where the run does.
            for (int s = kept[j]; s < endOf(j); ++s) {
                segs.push_back(segments[s]);
                out.push_back(s == kept[j] ? f : nullptr);
                brk.push_back(index(vpix[breaks[s]]));
            }
        }
        if (rounded[j]) {
            const Fillet& r = rounds[j];
            VrFitRecord* arc = vrNewFit();
            arc->kind = VR_FIT_ARC;
            Accumulate(px, r.t1, r.t2, &arc->acc);
            arc->circle = VrCircleFit{static_cast<std::int32_t>(std::lround(r.centre.x)),
                                      static_cast<std::int32_t>(std::lround(r.centre.y)),
                                      static_cast<std::int32_t>(std::lround(r.radius))};
            // The first segment of a fitted run ends where the run does; the second keeps
            // the round's middle, by which the arc is turned the right way.
            add(r.t1, r.mid, arc);
            segs.back().x2 = static_cast<std::uint16_t>(px[r.t2].x);
            segs.back().y2 = static_cast<std::uint16_t>(px[r.t2].y);
            add(r.mid, r.t2, nullptr);
        }
    }
    brk.push_back(index(vpix[n - 1]));
    brk.push_back(-1);
    for (std::size_t i = 0; i < at.size(); ++i) {
        vx[i] = static_cast<std::uint16_t>(px[at[i]].x);
        vy[i] = static_cast<std::uint16_t>(px[at[i]].y);
    }
    n = static_cast<int>(at.size());
    segments.swap(segs);
    breaks.swap(brk);
    fits.swap(out);
}
