#include "vectorize/junction/vrjfillet.h"

#include <algorithm>
#include <cmath>
#include <memory_resource>
#include <unordered_set>
#include <utility>
#include <vector>

#include "platform/parallel.h"
#include "rastkit/rastkit.h"
#include "vectorize/core/vrdbutil.h"
#include "vectorize/core/vrgeom.h"
#include "vectorize/core/vrrunstate.h"
#include "vectorize/junction/vrahead.h"
#include "vectorize/junction/vrjarena.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

struct Pt {
    double x, y;
};

Pt Sub(Pt a, Pt b) { return {a.x - b.x, a.y - b.y}; }
double Dot(Pt a, Pt b) { return a.x * b.x + a.y * b.y; }
double Cross(Pt a, Pt b) { return a.x * b.y - a.y * b.x; }
double Len(Pt a) { return std::hypot(a.x, a.y); }

Pt Px(std::int32_t x, std::int32_t y) { return {x / VR_EXT_SCALE, y / VR_EXT_SCALE}; }

double WidthPx(const VrRecord* r) { return r->link.width / 5.0; }

// The end of a link at junction j, in pixels.
Pt EndAt(const VrRecord* l, const VrRecord* j) {
    return l->link.start == j ? Px(l->link.x1, l->link.y1) : Px(l->link.x2, l->link.y2);
}

// A straight line of the database: a point and its unit direction.
// `blob`: the radius of the junction where the piece leaves it, within which the
// piece's own end stops; `from`, `to`: the record's ends.
struct Line {
    Pt p, d;
    double width, blob;
    Pt from, to;
};

// A round touches a line only where the line has ink: between its ends, give or take
// its half width. The base of a triangle is no round of the two sides, which would touch
// them beyond the corners.
bool OnLine(const Line& l, Pt t) {
    const Pt v = Sub(l.to, l.from);
    const double len = Len(v);
    if (len <= 0) return false;
    const double s = Dot(Sub(t, l.from), v) / len, slack = l.width / 2 + 1;
    return s >= -slack && s <= len + slack;
}

Line LineOf(const VrRecord* r, const VrRecord* j) {
    const VrLinkBody& l = r->link;
    const Pt d{l.dx / 32767.0, l.dy / 32767.0};
    const double n = Len(d);
    return {Px(l.cx, l.cy),       {d.x / n, d.y / n}, WidthPx(r),
            j->junc.width / 10.0, Px(l.x1, l.y1),     Px(l.x2, l.y2)};
}

// The straight records at a junction that a round may leave: long enough to give their
// line, the piece itself left out.
std::vector<VrRecord*> LinesAt(VrRecord* j, const VrRecord* piece) {
    std::vector<VrRecord*> out;
    for (std::int16_t i = 0;; ++i) {
        VrRecord* r = V_Get_topo_ref(j, i);
        if (!r) break;
        if (r == piece || vrType(r) != VR_LINK || !r->link.reg) continue;
        if (r->link.dx == 0 && r->link.dy == 0) continue;
        if (std::find(out.begin(), out.end(), r) != out.end()) continue;
        const double n = r->link.reg->n;
        if (n < std::max(8.0, 2 * WidthPx(r))) continue;
        out.push_back(r);
    }
    return out;
}

struct Round {
    Pt corner, centre, ta, tb;  // tb: the tangent point on the line at the piece's end junction
    double radius = 0, cost = 0;
};

// The angle from u to v about the centre, signed, in (-pi, pi].
double Turn(Pt u, Pt v) { return std::atan2(Cross(u, v), Dot(u, v)); }

// Whether the pixel nearest p is black; white beyond the picture.
bool BlackAt(const TPicture* image, Pt p) {
    const int px = static_cast<int>(std::lround(p.x)), py = static_cast<int>(std::lround(p.y));
    return px >= 0 && py >= 0 && px < TPictureColumns(image) && py < TPictureRows(image) &&
           PixelIsBlackTPicture(image, px, py);
}

// The line moved onto the middle of its ink beyond the tangent point t, away from the
// corner x. The skeleton of a stroke lies up to a pixel off its middle (half a pixel for
// an even width, more on a ragged edge), and the round tangent to both lines that runs
// through the ink of its own middle turns that offset into an error of its radius more
// than three times as large. Cross sections of the stroke alone, between the tangent
// point and the line's far end, give its middle; sections that run into other ink (a
// wider run than the stroke) are left out, and the line stays where too few are left.
Line InkLine(const TPicture* image, const Line& l, Pt x, Pt t) {
    if (!image) return l;
    Pt u = Sub(t, x);
    const double tl = Len(u);
    if (tl <= 0) return l;
    u = {u.x / tl, u.y / tl};
    const Pt n{-l.d.y, l.d.x};
    const double len = Len(Sub(l.to, l.from)), w = l.width;
    const double step = 0.25, span = w / 2 + 2;
    std::vector<double> offs;
    for (double s = tl + w / 2 + 2; s <= tl + w / 2 + 26; s += 1) {
        const Pt c{x.x + s * u.x, x.y + s * u.y};
        // Only where the line has ink of its own, short of its far end's round cap.
        const double along = Dot(Sub(c, l.from), Sub(l.to, l.from)) / std::max(len, 1e-9);
        if (along < w / 2 + 1 || along > len - w / 2 - 1) continue;
        // Samples between the pixel grid's halves, so that none falls on an edge between
        // two pixels, where rounding would take one side only.
        auto at = [&](double d) {
            return BlackAt(image, {c.x + (d + step / 2) * n.x, c.y + (d + step / 2) * n.y});
        };
        double d = 0;
        bool found = at(0);
        for (double e = step; !found && e <= span; e += step) {
            if (at(-e))
                d = -e, found = true;
            else if (at(e))
                d = e, found = true;
        }
        if (!found) continue;
        double d0 = d, d1 = d;
        while (at(d0 - step) && d - d0 < 2 * w + 4) d0 -= step;
        while (at(d1 + step) && d1 - d < 2 * w + 4) d1 += step;
        if (d1 - d0 > w + 2) continue;
        offs.push_back((d0 + d1) / 2 + step / 2);
    }
    if (offs.size() < 6) return l;
    // The mean of the middle three fifths: a section through a bump of a ragged edge is
    // off by its bump, and the sections' middles fall on a few values half a pixel apart,
    // between which a median jumps.
    std::sort(offs.begin(), offs.end());
    const std::size_t cut = offs.size() / 5;
    double sum = 0;
    for (std::size_t i = cut; i < offs.size() - cut; ++i) sum += offs[i];
    const double off = sum / double(offs.size() - 2 * cut);
    if (std::fabs(off) > w / 2 + 1) return l;
    Line m = l;
    m.p = {l.p.x + off * n.x, l.p.y + off * n.y};
    return m;
}

// The run of ink that the ray from o along u crosses at distance r, or the nearest one
// within half a width of it: its near and far edges. A run much wider than the stroke
// runs into another stroke and counts as none.
bool InkRunOnRay(const TPicture* image, Pt o, Pt u, double r, double wp, double* d0out,
                 double* d1out) {
    const double span = wp / 2 + 2, step = 0.25;
    auto at = [&](double d) { return BlackAt(image, {o.x + d * u.x, o.y + d * u.y}); };
    double d = r;
    bool found = at(d);
    for (double e = step; !found && e <= span; e += step) {
        if (at(r - e))
            d = r - e, found = true;
        else if (at(r + e))
            d = r + e, found = true;
    }
    if (!found) return false;
    double d0 = d, d1 = d;
    while (at(d0 - step) && r - d0 < 2 * wp + 4) d0 -= step;
    while (at(d1 + step) && d1 - r < 2 * wp + 4) d1 += step;
    if (d1 - d0 > wp + 2) return false;
    *d0out = d0;
    *d1out = d1;
    return true;
}

// The round's radius from the ink: the skeleton of a short curved stroke lies up to a
// pixel off its middle, by the thinning's order, and on the few pixels of a round's
// visible middle that shifts the round tangent to both lines by twice as much. Rays from
// the centre across the visible middle meet the stroke's two edges, whose midpoint is
// the middle of the ink; the radius moves along the rounds tangent to both lines until
// the round runs through those middles. The skeleton's radius stays where the ink says
// too little.
double InkRadius(const TPicture* image, Pt x, Pt k, double r, double wp, double fromAngle,
                 double sweep, double* spread) {
    *spread = 0;
    if (!image) return r;
    for (int iter = 0; iter < 3; ++iter) {
        const Pt o{x.x + r * k.x, x.y + r * k.y};
        double sda = 0, saa = 0, sdd = 0;
        int samples = 0;
        for (int i = 0; i < 24; ++i) {
            const double phi = fromAngle + sweep * (0.1 + 0.8 * i / 23.0);
            const Pt u{std::cos(phi), std::sin(phi)};
            double d0 = 0, d1 = 0;
            if (!InkRunOnRay(image, o, u, r, wp, &d0, &d1)) continue;
            const double a = 1 + k.x * u.x + k.y * u.y;
            const double off = (d0 + d1) / 2 - r;
            sda += off * a;
            saa += a * a;
            sdd += off * off;
            ++samples;
        }
        if (samples < 8 || saa <= 0) break;
        const double dr = sda / saa;
        // What is left about the moved round: a bar's straight middle strays from it.
        *spread = std::sqrt(std::max(0.0, (sdd - dr * sda) / samples));
        r += dr;
        if (std::fabs(dr) < 0.05) break;
    }
    return r;
}

// The round tangent to lines a (at the piece's start junction) and b (at its end
// junction) that follows the piece's pixels best, when the piece is its middle and the
// rest of it lies within the lines' ink.
bool FitRoundOn(const TPicture* image, const regres& pixels, double wp, double ownRms,
                const Line& a, const Line& b, Pt ea, Pt eb, bool alongLines, Round* out) {
    const double det = Cross(a.d, b.d);
    if (std::fabs(det) < std::sin(20 * kPi / 180)) return false;
    // The corner, and the normals of both lines towards the piece.
    const Pt ab = Sub(b.p, a.p);
    const double s = Cross(ab, b.d) / det;
    const Pt x{a.p.x + s * a.d.x, a.p.y + s * a.d.y};
    const regres* reg = &pixels;
    const Pt g{static_cast<double>(reg->sx) / reg->n, static_cast<double>(reg->sy) / reg->n};
    Pt na{-a.d.y, a.d.x}, nb{-b.d.y, b.d.x};
    if (Dot(Sub(g, a.p), na) < 0) na = {-na.x, -na.y};
    if (Dot(Sub(g, b.p), nb) < 0) nb = {-nb.x, -nb.y};
    // The centre of the round of radius r lies r from both lines on the piece's side:
    // x + r k with k . na = k . nb = 1.
    const double dn = Cross(na, nb);
    if (std::fabs(dn) < 1e-9) return false;
    const Pt k{(nb.y - na.y) / dn, (na.x - nb.x) / dn};
    // The sums once, about the pixel next to the pixels' mean.
    VrCircleMoments moments;
    if (!V_Circle_moments(reg, static_cast<std::int32_t>(std::lround(g.x)),
                          static_cast<std::int32_t>(std::lround(g.y)), &moments))
        return false;
    auto cost = [&](double r) {
        return V_Circle_mean_square_about(moments, x.x + r * k.x, x.y + r * k.y, r);
    };
    const double reach = std::max(Len(Sub(ea, x)), Len(Sub(eb, x)));
    const double lo = 1, hi = 4 * reach + 4;
    const int steps = 80;
    double best = -1, bestCost = 0;
    for (int i = 0; i <= steps; ++i) {
        const double r = lo * std::pow(hi / lo, double(i) / steps);
        const double c = cost(r);
        if (c >= 0 && (best < 0 || c < bestCost)) best = r, bestCost = c;
    }
    if (best < 0) return false;
    {
        const double f = std::pow(hi / lo, 1.0 / steps);
        double l = best / f, h = best * f;
        const double gr = 0.6180339887498949;
        double m1 = h - gr * (h - l), m2 = l + gr * (h - l);
        double f1 = cost(m1), f2 = cost(m2);
        for (int i = 0; i < 30; ++i) {
            if (f1 < f2) {
                h = m2, m2 = m1, f2 = f1;
                m1 = h - gr * (h - l);
                f1 = cost(m1);
            } else {
                l = m1, m1 = m2, f1 = f2;
                m2 = l + gr * (h - l);
                f2 = cost(m2);
            }
        }
        const double r = (l + h) / 2, c = cost(r);
        if (c >= 0 && c < bestCost) best = r, bestCost = c;
    }
    // It must follow the piece about as well as the piece's own line or circle does.
    if (std::sqrt(bestCost) > std::max(0.7, ownRms + 0.25)) return false;
    Pt o, ta, tb;
    // Whether the round of radius r fits the strokes, with its centre and tangent points.
    auto fits = [&](double r) {
        // A round shows beside its strokes only from some four of its widths: a smaller
        // one fuses with them into a blot, and what the skeleton gives there between two
        // junctions is a bar of its own, such as the crossbar of a letter A. The width is
        // the smaller of the piece's and its lines': edge noise on a curved stroke widens
        // its ink and its skeleton's width well beyond the straight strokes'.
        if (r < 4 * std::min(wp, (a.width + b.width) / 2)) return false;
        o = {x.x + r * k.x, x.y + r * k.y};
        ta = {o.x - r * na.x, o.y - r * na.y};
        tb = {o.x - r * nb.x, o.y - r * nb.y};
        if (!OnLine(a, ta) || !OnLine(b, tb)) return false;
        // Nor does a round reach further along a line from the corner than the line is
        // long: a short stroke leaving a long one at a slant is no middle of a wide round
        // hugging the long one.
        const double la = Len(Sub(a.to, a.from)), lb = Len(Sub(b.to, b.from));
        if (Len(Sub(ta, x)) > la + a.width || Len(Sub(tb, x)) > lb + b.width) return false;
        // Rounds of corners under 60 degrees turn by more than 120 and show little between
        // their strokes; what lies between two strokes meeting that sharply, such as the
        // crossbar of a letter A, is a bar of its own.
        const Pt ua = Sub(ta, o), ub = Sub(tb, o), pa = Sub(ea, o), pb = Sub(eb, o);
        const double sweep = Turn(ua, ub);
        if (std::fabs(sweep) > 2 * kPi / 3) return false;
        // The piece lies on the round between its tangent points, start side first. On an
        // L's corner it may begin on a side's own stroke, short of the tangent point: the
        // junctions of a ragged edge fall anywhere along it. Its end then lies in the
        // side's ink, beyond the tangent point as seen from the corner, and the round adds
        // nothing beyond it on that side.
        // Less far beyond the tangent point than that, within the side's ink, it ends
        // at the tangent point as far as the round is concerned.
        auto beyond = [&](const Line& l, Pt t, Pt n, Pt e) {
            const Pt u = Sub(t, x);
            const double lu = Len(u);
            if (!alongLines || lu <= 0 || std::fabs(Dot(Sub(e, t), n)) > l.width / 2 + 1) return 0;
            const double past = Dot(Sub(e, t), u) / lu;
            return past > std::max(1.5, l.width / 2) ? 2 : past > 0 ? 1 : 0;
        };
        const int pastA = beyond(a, ta, na, ea), pastB = beyond(b, tb, nb, eb);
        const bool overA = pastA == 2, overB = pastB == 2;
        const double sa = overA   ? 0
                          : pastA ? std::max(0.0, Turn(ua, pa) / sweep)
                                  : Turn(ua, pa) / sweep;
        const double sb = overB   ? 1
                          : pastB ? std::min(1.0, Turn(ua, pb) / sweep)
                                  : Turn(ua, pb) / sweep;
        if (!(sa >= -0.05 && sa < sb && sb <= 1.05)) return false;
        // What the round adds beyond each end of the piece stays in the ink of the line
        // and the junction: it rises no further from the line than the strokes' half
        // widths together and the junction's radius.
        const double ha = overA ? 0 : r * (1 - std::cos(std::fabs(Turn(ua, pa))));
        const double hb = overB ? 0 : r * (1 - std::cos(std::fabs(Turn(pb, ub))));
        return ha <= (a.width + wp) / 2 + a.blob + 1.5 && hb <= (b.width + wp) / 2 + b.blob + 1.5;
    };
    double r = best;
    if (!fits(r)) return false;
    {
        const double from = std::atan2(ea.y - o.y, ea.x - o.x);
        const double sweep = Turn(Sub(ea, o), Sub(eb, o));
        double spread = 0;
        const double ink = InkRadius(image, x, k, r, wp, from, sweep, &spread);
        if (spread > 0.8) return false;
        if (std::fabs(ink - r) < 0.25 * r) r = ink;
    }
    if (!fits(r)) return false;
    out->corner = x;
    out->centre = o;
    out->ta = ta;
    out->tb = tb;
    out->radius = r;
    out->cost = bestCost;
    return true;
}

// The same on the lines moved onto the middles of their ink, where the image is at hand
// and the round still fits them; else on the lines as they are.
bool FitRound(const TPicture* image, const regres& pixels, double wp, double ownRms, const Line& a,
              const Line& b, Pt ea, Pt eb, bool alongLines, Round* out) {
    if (!FitRoundOn(image, pixels, wp, ownRms, a, b, ea, eb, alongLines, out)) return false;
    if (!image) return true;
    const Line ia = InkLine(image, a, out->corner, out->ta);
    const Line ib = InkLine(image, b, out->corner, out->tb);
    Round again;
    if (!FitRoundOn(image, pixels, wp, ownRms, ia, ib, ea, eb, alongLines, &again)) return true;
    *out = again;
    // An L's sides keep their own lines, and junction processing meets the round's ends
    // with them: a round tangent to the ink's lines ends up to a pixel off them, and the
    // circle then drawn through the moved ends misses the round by more than that. The
    // round's ends go onto the sides' own lines, straight across from the centre the ink
    // gives. That centre stays: on a ragged scan a side's skeleton strays a pixel off its
    // ink's middle, and a round slid along the bisector until it touches the skeleton's
    // lines at the ink's radius lies as far off the drawn one. The radius is the mean of
    // the centre's distances to the two lines. (A tee's rounds follow their drawn rounds
    // better on the ink's lines, and keep them.)
    if (!alongLines) return true;
    const double det = Cross(a.d, b.d);
    if (std::fabs(det) < 1e-9) return true;
    const double s = Cross(Sub(b.p, a.p), b.d) / det;
    const Pt x{a.p.x + s * a.d.x, a.p.y + s * a.d.y};
    const Pt o = again.centre;
    Pt na{-a.d.y, a.d.x}, nb{-b.d.y, b.d.x};
    if (Dot(Sub(o, x), na) < 0) na = {-na.x, -na.y};
    if (Dot(Sub(o, x), nb) < 0) nb = {-nb.x, -nb.y};
    const double da = Dot(Sub(o, a.p), na), db = Dot(Sub(o, b.p), nb);
    out->corner = x;
    if (da > 0 && db > 0) {
        out->centre = o;
        out->radius = (da + db) / 2;
        out->ta = {o.x - da * na.x, o.y - da * na.y};
        out->tb = {o.x - db * nb.x, o.y - db * nb.y};
        return true;
    }
    // A centre beyond a side's own line: the ink's radius, slid along the bisector.
    const double dn = Cross(na, nb);
    if (std::fabs(dn) < 1e-9) return true;
    const Pt k{(nb.y - na.y) / dn, (na.x - nb.x) / dn};
    const double r = again.radius;
    out->centre = {x.x + r * k.x, x.y + r * k.y};
    out->ta = {out->centre.x - r * na.x, out->centre.y - r * na.y};
    out->tb = {out->centre.x - r * nb.x, out->centre.y - r * nb.y};
    return true;
}

std::int32_t Ext(double v) {
    return static_cast<std::int32_t>(
        std::clamp(std::lround(v * VR_EXT_SCALE), 0L, static_cast<long>(VR_COORD_MAX)));
}

}  // namespace

namespace {

bool IsPieceLink(const VrRecord* r) {
    const unsigned t = vrType(r);
    return t == VR_LINK || t == VR_LINK_ARCCAND || t == VR_LINK_ARC;
}

// The link on from l through junction j, when j is a plain joint of two links.
VrRecord* OnFrom(VrRecord* j, const VrRecord* l) {
    if (vrType(j) != VR_BLOB || j->junc.refCount != 2) return nullptr;
    VrRecord* a = j->junc.refs[0];
    VrRecord* b = j->junc.refs[1];
    if (!a || !b || a == b) return nullptr;
    VrRecord* n = a == l ? b : b == l ? a : nullptr;
    return n && IsPieceLink(n) && n->link.reg ? n : nullptr;
}

VrRecord* FarJunction(const VrRecord* l, const VrRecord* j) {
    return l->link.start == j ? l->link.end : l->link.start;
}

// A run of links between two junctions where three or more records meet, through
// junctions that only join two links: the visible middle of a round.
struct Run {
    std::vector<VrRecord*> links;  // from ja to jb
    VrRecord* ja = nullptr;
    VrRecord* jb = nullptr;
    regres reg{};
};

constexpr std::size_t kRunLinks = 8;

bool RunThrough(VrRecord* seed, Run* run) {
    std::vector<VrRecord*> back, ahead;
    VrRecord* ja = seed->link.start;
    VrRecord* jb = seed->link.end;
    auto taken = [&](const VrRecord* r) {
        return r == seed || std::find(back.begin(), back.end(), r) != back.end() ||
               std::find(ahead.begin(), ahead.end(), r) != ahead.end();
    };
    for (VrRecord* cur = seed; ja;) {
        VrRecord* n = OnFrom(ja, cur);
        if (!n || taken(n) || back.size() + ahead.size() + 1 >= kRunLinks) break;
        back.push_back(n);
        ja = FarJunction(n, ja);
        cur = n;
    }
    for (VrRecord* cur = seed; jb;) {
        VrRecord* n = OnFrom(jb, cur);
        if (!n || taken(n) || back.size() + ahead.size() + 1 >= kRunLinks) break;
        ahead.push_back(n);
        jb = FarJunction(n, jb);
        cur = n;
    }
    if (!ja || !jb || ja == jb || vrType(ja) != VR_BLOB || vrType(jb) != VR_BLOB) return false;
    if (ja->junc.refCount < 3 || jb->junc.refCount < 3) return false;
    run->links.assign(back.rbegin(), back.rend());
    run->links.push_back(seed);
    run->links.insert(run->links.end(), ahead.begin(), ahead.end());
    run->ja = ja;
    run->jb = jb;
    run->reg = regres{};
    for (VrRecord* l : run->links) V_Regres_add(&run->reg, l->link.reg, &run->reg);
    return run->reg.n >= 3 && run->reg.n <= 32767;
}

// The run's width in pixels: the mean of its links' widths by their pixels.
double Width(const Run& run) {
    double sum = 0, n = 0;
    for (const VrRecord* l : run.links) {
        sum += WidthPx(l) * l->link.reg->n;
        n += l->link.reg->n;
    }
    return n > 0 ? sum / n : 0;
}

// The mean squared distance of the run's pixels from the best line or circle of their
// own.
double OwnFit(const Run& run) {
    double best = -1;
    VrLineFit lf;
    const std::int16_t ls = V_Fit_line(&run.reg, VR_FIT_SPREAD, &lf);
    if (ls >= 0) best = (ls / 256.0) * (ls / 256.0);
    VrCircleFit cf;
    const std::int16_t cs = V_Fit_circle(&run.reg, VR_FIT_SPREAD, &cf);
    if (cs >= 0 && (best < 0 || (cs / 256.0) * (cs / 256.0) < best))
        best = (cs / 256.0) * (cs / 256.0);
    return best;
}

// The run becomes one link arc, its first link, from ja to jb.
VrRecord* MergeRun(const Run& run) {
    // The joints between the links go with them.
    std::vector<VrRecord*> joints;
    VrRecord* j = run.ja;
    for (std::size_t i = 0; i + 1 < run.links.size(); ++i) {
        j = FarJunction(run.links[i], j);
        joints.push_back(j);
    }
    VrRecord* p = run.links.front();
    VrLinkBody& l = p->link;
    if (l.start != run.ja) {
        std::swap(l.start, l.end);
        std::swap(l.x1, l.x2);
        std::swap(l.y1, l.y2);
    }
    if (run.links.size() > 1) {
        V_Replace_topo_references(run.jb, run.links.back(), p);
        l.end = run.jb;
        *l.reg = run.reg;
        for (std::size_t i = 1; i < run.links.size(); ++i) V_Delete_record(run.links[i]);
        for (VrRecord* k : joints) V_Delete_record(k);
    }
    if (vrType(p) != VR_LINK_ARC) {
        VrObject* was = V_Get_current_object();
        V_Set_current_object(p->holder);
        V_Change_record_type(p, VR_LINK_ARC);
        V_Set_current_object(was);
    }
    return p;
}

// Whether a straight record leaves junction j in direction u, within 25 degrees: a
// piece that another stroke carries on through the junction is a part of that stroke
// (the leg of a letter A below its crossbar), no round leaving a line there.
bool CarriedOn(VrRecord* j, const VrRecord* piece, Pt u) {
    for (std::int16_t i = 0;; ++i) {
        const VrRecord* r = V_Get_topo_ref(j, i);
        if (!r) return false;
        if (r == piece || vrType(r) != VR_LINK) continue;
        const VrLinkBody& l = r->link;
        const Pt d{l.dx / 32767.0, l.dy / 32767.0};
        const double n = Len(d);
        if (n <= 0) continue;
        if (std::fabs(Dot(d, u)) / n > std::cos(25 * kPi / 180)) {
            // Straight on only where the record lies beyond the junction.
            const Pt far = l.start == j ? Px(l.x2, l.y2) : Px(l.x1, l.y1);
            const Pt at = Px(j->junc.cx, j->junc.cy);
            if (l.start != j && l.end != j) return true;
            if (Dot(Sub(far, at), u) > 0) return true;
        }
    }
}

// The pass's tables of records, in its arena.
using Links = std::pmr::vector<VrRecord*>;
using RecordSet = std::pmr::unordered_set<const VrRecord*>;

// The links with both junctions and their pixels' sums, in scan order.
Links JoinedLinks(std::pmr::memory_resource* mem) {
    Links links(mem);
    vrGatherInScanOrder(
        VR_MASK_LINKS,
        [](const VrRecord* r) { return r->link.start && r->link.end && r->link.reg; }, &links);
    return links;
}

// The round of an L whose middle the junctions split: a ragged edge leaves junctions along
// the round, where its spurs were, and the chain's pieces between them came back as chords
// or short arcs, with a straight stroke on either side joined to them at plain joints. The
// rounds tangent to the two strokes are tried for the pieces between every pair of straight
// links in the chain through plain joints, the widest pair first; a side must be at least
// twice as long as any piece between, so that no chord of a round is taken for its side.
// One arc between two lines is the trace's own round (Round_fillets), fitted again to
// the ink on strokes wide enough to show its middle.
struct CornerRun {
    Run run;
    VrRecord* la = nullptr;
    VrRecord* lb = nullptr;
};

constexpr std::size_t kChainLinks = 12;

// Every link of the chain is appended to `chain`: each of them gives the same chain.
// Reads the database only.
std::vector<CornerRun> CornerRunsThrough(VrRecord* seed, std::vector<const VrRecord*>* chain) {
    // The chain through the seed, in order, and the joints between its links.
    std::vector<VrRecord*> back{seed}, ahead;
    std::vector<VrRecord*> jback, jahead;
    for (VrRecord *cur = seed, *j = seed->link.start; j && back.size() < kChainLinks;) {
        VrRecord* n = OnFrom(j, cur);
        if (!n || std::find(back.begin(), back.end(), n) != back.end()) break;
        back.push_back(n);
        jback.push_back(j);
        j = FarJunction(n, j);
        cur = n;
    }
    for (VrRecord *cur = seed, *j = seed->link.end; j && ahead.size() < kChainLinks;) {
        VrRecord* n = OnFrom(j, cur);
        if (!n || n == seed || std::find(back.begin(), back.end(), n) != back.end() ||
            std::find(ahead.begin(), ahead.end(), n) != ahead.end())
            break;
        ahead.push_back(n);
        jahead.push_back(j);
        j = FarJunction(n, j);
        cur = n;
    }
    std::vector<VrRecord*> seq(back.rbegin(), back.rend());
    seq.insert(seq.end(), ahead.begin(), ahead.end());
    std::vector<VrRecord*> joints(jback.rbegin(), jback.rend());
    joints.insert(joints.end(), jahead.begin(), jahead.end());
    chain->insert(chain->end(), seq.begin(), seq.end());
    std::vector<CornerRun> out;
    const int n = static_cast<int>(seq.size());
    auto straight = [&](const VrRecord* r) {
        return vrType(r) == VR_LINK && r->link.reg && (r->link.dx != 0 || r->link.dy != 0);
    };
    std::vector<bool> used(seq.size(), false);
    for (int i = 0; i + 2 < n; ++i) {
        if (!straight(seq[i])) continue;
        for (int j = n - 1; j >= i + 2; --j) {
            if (!straight(seq[j])) continue;
            bool free = true;
            double longest = 0;
            for (int k = i + 1; k < j; ++k) {
                free = free && !used[k];
                longest = std::max(longest, double(seq[k]->link.reg->n));
            }
            // The trace's own round between two lines is no chord: its sides need only
            // give their lines. Its circle comes from the skeleton in whole pixels, which
            // on strokes of 3 pixels and more lies off the ink's middle by up to a pixel;
            // the round through the ink then follows the drawn one closer. Thinner
            // strokes have their skeleton on the middle, and too few ink samples across
            // them to do better: their round stays as traced.
            if (j == i + 2 && vrType(seq[i + 1]) == VR_LINK_ARC) {
                if (WidthPx(seq[i]) + WidthPx(seq[j]) < 6) continue;
                longest = 0;
            }
            const double na = seq[i]->link.reg->n, nb = seq[j]->link.reg->n;
            if (!free || na < std::max({8.0, 2 * WidthPx(seq[i]), 2 * longest}) ||
                nb < std::max({8.0, 2 * WidthPx(seq[j]), 2 * longest}))
                continue;
            CornerRun c;
            c.la = seq[i];
            c.lb = seq[j];
            c.run.ja = joints[i];
            c.run.jb = joints[j - 1];
            c.run.links.assign(seq.begin() + i + 1, seq.begin() + j);
            for (VrRecord* l : c.run.links) V_Regres_add(&c.run.reg, l->link.reg, &c.run.reg);
            if (c.run.reg.n < 3 || c.run.reg.n > 32767) continue;
            out.push_back(c);
            for (int k = i + 1; k < j; ++k) used[k] = true;
            break;
        }
    }
    return out;
}

// The arc of a link set to a round: its circle, and its ends at the tangent points.
void SetArcOf(VrLinkBody& l, const Round& f) {
    l.cx = Ext(f.centre.x);
    l.cy = Ext(f.centre.y);
    l.radius = static_cast<std::int32_t>(std::lround(f.radius * VR_EXT_SCALE));
    l.x1 = Ext(f.ta.x);
    l.y1 = Ext(f.ta.y);
    l.x2 = Ext(f.tb.x);
    l.y2 = Ext(f.tb.y);
}

// The round fitted to a run between lines la and lb, put in the run's place.
void PlaceRound(const Run& run, const Round& best) {
    VrRecord* p = MergeRun(run);
    VrLinkBody& l = p->link;
    SetArcOf(l, best);
    if (!Point_left_of_line(l.cx, l.cy, l.x1, l.y1, l.x2, l.y2)) {
        std::swap(l.start, l.end);
        std::swap(l.x1, l.x2);
        std::swap(l.y1, l.y2);
    }
    // The arc stands for the round from here on: junction processing fits its circle
    // again to its pixels once it moves an end onto a line, and the skeleton's pixels,
    // off the ink's middle, would give back the skeleton's radius. The pixels of the
    // round itself, a pixel apart, keep it.
    if (l.reg) {
        const Pt ua = Sub(best.ta, best.centre), ub = Sub(best.tb, best.centre);
        const double from = std::atan2(ua.y, ua.x), sweep = Turn(ua, ub);
        const int n = std::max(3, static_cast<int>(std::ceil(std::fabs(sweep) * best.radius)));
        V_Clear_regres(l.reg);
        for (int i = 0; i <= n; ++i) {
            const double phi = from + sweep * i / n;
            const double px = best.centre.x + best.radius * std::cos(phi);
            const double py = best.centre.y + best.radius * std::sin(phi);
            V_Regres_add_point(l.reg,
                               static_cast<std::uint16_t>(std::clamp(std::lround(px), 0L, 65535L)),
                               static_cast<std::uint16_t>(std::clamp(std::lround(py), 0L, 65535L)));
        }
    }
}

// Whether the ink across a corner follows the round f rather than a straight cut: the
// middles of the ink on rays from the round's centre, over the middle of its sweep, lie
// on a circle about that centre for a round and on a line for a chamfer. Pieces of a few
// pixels between two junctions lie on a line whatever the corner holds; the ink between
// the tangent points still tells the two apart.
bool InkFollowsRound(const TPicture* image, const Round& f, double wp) {
    if (!image) return false;
    const Pt ua = Sub(f.ta, f.centre), ub = Sub(f.tb, f.centre);
    const double from = std::atan2(ua.y, ua.x), sweep = Turn(ua, ub), r = f.radius;
    std::vector<Pt> mids;
    std::vector<double> radii;
    for (int i = 0; i <= 24; ++i) {
        const double phi = from + sweep * (0.2 + 0.6 * i / 24.0);
        const Pt u{std::cos(phi), std::sin(phi)};
        double d0 = 0, d1 = 0;
        if (!InkRunOnRay(image, f.centre, u, r, wp, &d0, &d1)) continue;
        const double m = (d0 + d1) / 2;
        radii.push_back(m);
        mids.push_back({f.centre.x + m * u.x, f.centre.y + m * u.y});
    }
    // Rays that find no ink of the stroke's width speak against the round.
    if (mids.size() < 20) return false;
    const double n = static_cast<double>(mids.size());
    double mr = 0, mx = 0, my = 0;
    for (std::size_t i = 0; i < mids.size(); ++i) mr += radii[i], mx += mids[i].x, my += mids[i].y;
    mr /= n, mx /= n, my /= n;
    double rr = 0, sxx = 0, syy = 0, sxy = 0;
    for (std::size_t i = 0; i < mids.size(); ++i) {
        rr += (radii[i] - mr) * (radii[i] - mr);
        const double dx = mids[i].x - mx, dy = mids[i].y - my;
        sxx += dx * dx, syy += dy * dy, sxy += dx * dy;
    }
    const double roundRms = std::sqrt(rr / n);
    // The least spread about any line through the middles' mean.
    const double lam = (sxx + syy) / 2 - std::sqrt((sxx - syy) * (sxx - syy) / 4 + sxy * sxy);
    const double cutRms = std::sqrt(std::max(0.0, lam) / n);
    return roundRms <= 0.6 && roundRms + 0.15 < cutRms;
}

// The round tangent to lines a and b that the ink of the corner follows, found from the
// ink alone: the pieces between the sides may hold a stretch of a side's straight ink as
// well (the trace's arc ran on past a tangent point), which no round tangent to both
// follows. `hint`: a point on the round's ink, the pieces' mean. Only a round whose ink
// shows it over its whole sweep, and none a straight cut would follow, is taken.
bool InkRound(const TPicture* image, const Line& a, const Line& b, Pt hint, double wp, Round* out) {
    if (!image) return false;
    const double det = Cross(a.d, b.d);
    if (std::fabs(det) < std::sin(20 * kPi / 180)) return false;
    const double s = Cross(Sub(b.p, a.p), b.d) / det;
    const Pt x{a.p.x + s * a.d.x, a.p.y + s * a.d.y};
    Pt na{-a.d.y, a.d.x}, nb{-b.d.y, b.d.x};
    if (Dot(Sub(hint, a.p), na) < 0) na = {-na.x, -na.y};
    if (Dot(Sub(hint, b.p), nb) < 0) nb = {-nb.x, -nb.y};
    const double dn = Cross(na, nb);
    if (std::fabs(dn) < 1e-9) return false;
    const Pt k{(nb.y - na.y) / dn, (na.x - nb.x) / dn};
    const double kl = Len(k);
    if (kl <= 1 + 1e-6) return false;
    // The round's middle lies r (|k| - 1) from the corner, on the bisector.
    double r = Dot(Sub(hint, x), k) / kl / (kl - 1);
    const double least = 4 * std::min(wp, (a.width + b.width) / 2);
    if (!(r >= least)) return false;
    double spread = 1e9;
    for (int pass = 0; pass < 3; ++pass) {
        // From the centre, the tangent points lie against the lines' normals.
        const Pt ua{-na.x, -na.y}, ub{-nb.x, -nb.y};
        const double was = r;
        r = InkRadius(image, x, k, r, wp, std::atan2(ua.y, ua.x), Turn(ua, ub), &spread);
        if (!(r >= least) || std::fabs(r - was) < 0.05) break;
    }
    if (!(r >= least) || spread <= 0 || spread > 0.6) return false;
    Round f;
    f.corner = x;
    f.centre = {x.x + r * k.x, x.y + r * k.y};
    f.ta = {f.centre.x - r * na.x, f.centre.y - r * na.y};
    f.tb = {f.centre.x - r * nb.x, f.centre.y - r * nb.y};
    f.radius = r;
    if (!OnLine(a, f.ta) || !OnLine(b, f.tb)) return false;
    const double la = Len(Sub(a.to, a.from)), lb = Len(Sub(b.to, b.from));
    if (Len(Sub(f.ta, x)) > la + a.width || Len(Sub(f.tb, x)) > lb + b.width) return false;
    if (std::fabs(Turn(Sub(f.ta, f.centre), Sub(f.tb, f.centre))) > 2 * kPi / 3) return false;
    if (!InkFollowsRound(image, f, wp)) return false;
    f.cost = spread * spread;
    *out = f;
    return true;
}

// The line of a side of an L's corner: where the pieces between run on straight along it
// past its end (a chord of the round may begin on the side's own stroke), the side's ink
// reaches as far as the far end of those pieces, seen along the side. `other`: the end of
// the pieces at the other side.
Line SideOf(const VrRecord* r, const VrRecord* j, Pt other) {
    Line l = LineOf(r, j);
    const bool atTo = Len(Sub(EndAt(r, j), l.to)) <= Len(Sub(EndAt(r, j), l.from));
    Pt& end = atTo ? l.to : l.from;
    const Pt far = atTo ? l.from : l.to;
    const Pt u = Sub(end, far);
    const double len = Len(u);
    if (len <= 0) return l;
    const double s = Dot(Sub(other, far), u) / (len * len);
    if (s > 1) end = {far.x + s * u.x, far.y + s * u.y};
    return l;
}

void ReachTangent(VrRecord* r, const VrRecord* j, Pt corner, Pt t) {
    // Ends within the stroke's half width of the tangent point are left to the junction.
    // A side that runs on past its tangent point into the round, short of the corner, is
    // cut back there: else junction processing meets the round with the side's end,
    // moving the round's end along its circle by as much.
    const Pt u = Sub(t, corner);
    const double lu = Len(u);
    if (lu <= 0) return;
    const double past = Dot(Sub(EndAt(r, j), t), u) / lu;
    if (std::fabs(past) <= std::max(1.5, WidthPx(r) / 2) || past <= -lu) return;
    VrLinkBody& l = r->link;
    if (l.start == j) {
        l.x1 = Ext(t.x);
        l.y1 = Ext(t.y);
    } else {
        l.x2 = Ext(t.x);
        l.y2 = Ext(t.y);
    }
}

// A line a round may leave at a junction, and the record that gives it.
struct SideLine {
    const VrRecord* record;
    Line line;
};

// The lines at junction j (LinesAt), and beyond a stub too short to give its line: on a
// ragged edge the rounds on either side of a stem may meet a few pixels short of where the
// stem's ink parts from them, and the stem's first pixels then come back as a stub to a
// plain joint, the stem going on straight from there. The stem's line reaches back over
// the stub to j.
std::vector<SideLine> SideLinesAt(VrRecord* j, const VrRecord* piece) {
    std::vector<SideLine> out;
    for (VrRecord* r : LinesAt(j, piece)) out.push_back({r, LineOf(r, j)});
    for (std::int16_t i = 0;; ++i) {
        VrRecord* r = V_Get_topo_ref(j, i);
        if (!r) break;
        if (r == piece || vrType(r) != VR_LINK || !r->link.reg || r->link.start == r->link.end)
            continue;
        if (r->link.reg->n >= std::max(8.0, 2 * WidthPx(r))) continue;
        VrRecord* far = FarJunction(r, j);
        VrRecord* on = far ? OnFrom(far, r) : nullptr;
        if (!on || vrType(on) != VR_LINK || (on->link.dx == 0 && on->link.dy == 0)) continue;
        if (on->link.reg->n < std::max(8.0, 2 * WidthPx(on))) continue;
        // The stub runs on along the stem: its ends lie on the stem's line, within the
        // stem's half width.
        Line l = LineOf(on, j);
        const Pt nrm{-l.d.y, l.d.x};
        const Pt e1 = EndAt(r, j), e2 = EndAt(r, far);
        if (std::fabs(Dot(Sub(e1, l.p), nrm)) > l.width / 2 + 1 ||
            std::fabs(Dot(Sub(e2, l.p), nrm)) > l.width / 2 + 1)
            continue;
        const bool atTo = Len(Sub(EndAt(on, far), l.to)) <= Len(Sub(EndAt(on, far), l.from));
        (atTo ? l.to : l.from) = e1;
        out.push_back({on, l});
    }
    return out;
}

// Rounds are fitted ahead on the run's threads only where each thread gets this many.
constexpr std::size_t kRoundsPerShare = 64;
// Links looked at on the run's threads only where each thread gets this many.
constexpr std::size_t kLinksPerShare = 512;

int AheadShares(std::size_t candidates) { return vrAheadShares(candidates, kRoundsPerShare); }

// The round of an L whose whole visible middle the trace gave to its sides: the two
// lines meet at a plain joint on the round's ink, with no piece between them. Where the
// ink across the corner shows the round, it goes in between the sides, from a junction of
// its own at the second side's tangent point.
void Place_joint_rounds(const RecordSet& done, const Links& links, std::pmr::memory_resource* mem) {
    struct Joint {
        VrRecord *j, *la, *lb;
    };
    // The plain joints at the links' ends are looked for on the run's threads, each
    // share keeping those it found; a joint is taken from the first link in scan order
    // that reaches it.
    const int shares = vrAheadShares(links.size(), kLinksPerShare);
    std::vector<std::vector<Joint>> found(static_cast<std::size_t>(shares));
    vrForShareRanges(links.size(), shares, [&](int s, std::size_t begin, std::size_t end) {
        for (std::size_t k = begin; k < end; ++k) {
            VrRecord* r = links[k];
            for (VrRecord* j : {r->link.start, r->link.end})
                if (VrRecord* o = j ? OnFrom(j, r) : nullptr)
                    found[std::size_t(s)].push_back({j, r, o});
        }
    });
    std::pmr::vector<Joint> joints(mem);
    RecordSet seen(mem);
    seen.reserve(links.size());
    for (const std::vector<Joint>& share : found)
        for (const Joint& jt : share)
            if (seen.insert(jt.j).second) joints.push_back(jt);
    found = {};
    const TPicture* image = vrRunState().conversion.image;
    auto fit = [&](std::size_t k, Round* out) {
        const Joint& jt = joints[k];
        const VrRecord* la = jt.la;
        const VrRecord* lb = jt.lb;
        if (done.count(la) || done.count(lb)) return false;
        for (const VrRecord* l : {la, lb})
            if (vrType(l) != VR_LINK || l->link.start == l->link.end ||
                (l->link.dx == 0 && l->link.dy == 0) ||
                l->link.reg->n < std::max(8.0, 2 * WidthPx(l)))
                return false;
        const Pt at = Px(jt.j->junc.cx, jt.j->junc.cy);
        const double wp = (WidthPx(la) + WidthPx(lb)) / 2;
        Round f;
        if (!InkRound(image, LineOf(la, jt.j), LineOf(lb, jt.j), at, wp, &f)) return false;
        // The joint lies on the round's ink.
        if (std::fabs(Len(Sub(at, f.centre)) - f.radius) > wp / 2 + 1) return false;
        *out = f;
        return true;
    };
    auto reads = [&](std::size_t k, std::vector<const void*>* out) {
        out->insert(out->end(), {joints[k].j, joints[k].la, joints[k].lb});
    };
    auto place = [&](std::size_t k, const Round& f, VrChangedSet* changed) {
        const Joint& jt = joints[k];
        VrRecord* la = jt.la;
        VrRecord* lb = jt.lb;
        changed->insert({jt.j, la, lb});
        VrObject* was = V_Get_current_object();
        V_Set_current_object(la->holder);
        VrRecord* arc = V_Create_record(VR_LINK_ARC);
        arc->type |= VR_EXTENDED;
        VrRecord* j2 = V_Create_record(VR_BLOB);
        j2->type |= VR_EXTENDED;
        VrLinkBody& l = arc->link;
        l.width = static_cast<std::uint16_t>((la->link.width + lb->link.width) / 2);
        l.start = jt.j;
        l.end = j2;
        SetArcOf(l, f);
        l.reg = V_Create_regres();
        {
            const Pt ua = Sub(f.ta, f.centre), ub = Sub(f.tb, f.centre);
            const double from = std::atan2(ua.y, ua.x), sweep = Turn(ua, ub);
            const int n = std::max(3, static_cast<int>(std::ceil(std::fabs(sweep) * f.radius)));
            for (int i = 0; i <= n; ++i) {
                const double phi = from + sweep * i / n;
                V_Regres_add_point(
                    l.reg,
                    static_cast<std::uint16_t>(
                        std::clamp(std::lround(f.centre.x + f.radius * std::cos(phi)), 0L, 65535L)),
                    static_cast<std::uint16_t>(std::clamp(
                        std::lround(f.centre.y + f.radius * std::sin(phi)), 0L, 65535L)));
            }
        }
        j2->junc.cx = l.x2;
        j2->junc.cy = l.y2;
        j2->junc.width = jt.j->junc.width;
        j2->junc.refCount = 2;
        j2->junc.refs[0] = arc;
        j2->junc.refs[1] = lb;
        V_Replace_topo_references(jt.j, lb, arc);
        jt.j->junc.cx = l.x1;
        jt.j->junc.cy = l.y1;
        VrLinkBody& a = la->link;
        if (a.start == jt.j)
            a.x1 = l.x1, a.y1 = l.y1;
        else
            a.x2 = l.x1, a.y2 = l.y1;
        VrLinkBody& b = lb->link;
        if (b.start == jt.j)
            b.start = j2, b.x1 = l.x2, b.y1 = l.y2;
        else
            b.end = j2, b.x2 = l.x2, b.y2 = l.y2;
        if (!Point_left_of_line(l.cx, l.cy, l.x1, l.y1, l.x2, l.y2)) {
            std::swap(l.start, l.end);
            std::swap(l.x1, l.x2);
            std::swap(l.y1, l.y2);
        }
        V_Link_record(j2);
        V_Link_record(arc);
        V_Set_current_object(was);
    };
    vrDecideInOrder<Round>(joints.size(), AheadShares(joints.size()), fit, reads, place);
}

// The round of a run between the lines at its ends, as the ink and the run's pixels give
// it; false where none goes in. Reads the database and the image only.
bool TangentRound(const TPicture* image, const Run& run, Round* out) {
    const VrRecord* first = run.links.front();
    const VrRecord* last = run.links.back();
    const Pt ea = EndAt(first, run.ja), eb = EndAt(last, run.jb);
    const Pt chord = Sub(eb, ea);
    const double cl = Len(chord);
    if (cl <= 0) return false;
    const Pt u{chord.x / cl, chord.y / cl};
    if (CarriedOn(run.jb, last, u) || CarriedOn(run.ja, first, {-u.x, -u.y})) return false;
    const std::vector<SideLine> linesA = SideLinesAt(run.ja, first);
    const std::vector<SideLine> linesB = SideLinesAt(run.jb, last);
    if (linesA.empty() || linesB.empty()) return false;
    const double own = OwnFit(run);
    const double ownRms = own >= 0 ? std::sqrt(own) : 1e9;
    bool found = false;
    for (const SideLine& la : linesA)
        for (const SideLine& lb : linesB) {
            if (la.record == lb.record) continue;
            Round f;
            if (!FitRound(image, run.reg, Width(run), ownRms, la.line, lb.line, ea, eb, false, &f))
                continue;
            if (!found || f.cost < out->cost) *out = f, found = true;
        }
    return found;
}

// The round of an L's corner run, or false where the pieces between are a chamfer or the
// ink shows no round. Reads the database and the image only.
bool CornerRound(const TPicture* image, const CornerRun& c, Round* out) {
    const Run& run = c.run;
    const Pt ea = EndAt(run.links.front(), run.ja), eb = EndAt(run.links.back(), run.jb);
    const double own = OwnFit(run);
    Round f;
    if (!FitRound(image, run.reg, Width(run), own >= 0 ? std::sqrt(own) : 1e9,
                  SideOf(c.la, run.ja, eb), SideOf(c.lb, run.jb, ea), ea, eb, true, &f)) {
        // The trace's arc may have run on past a tangent point into a side's straight
        // ink, which no round tangent to both sides follows: the ink may still show the
        // round.
        const Pt mean{double(run.reg.sx) / run.reg.n, double(run.reg.sy) / run.reg.n};
        if (!InkRound(image, SideOf(c.la, run.ja, eb), SideOf(c.lb, run.jb, ea), mean,
                      std::max(Width(run), (WidthPx(c.la) + WidthPx(c.lb)) / 2), &f))
            return false;
        *out = f;
        return true;
    }
    // A chamfer: the pieces between lie on one straight cut, which follows them at least
    // as well as the round does. A few pixels lie on a line whatever the corner holds (on
    // a ragged edge the junctions may leave no more of a round): the ink across the whole
    // corner then decides.
    VrLineFit lf;
    const std::int16_t spread = V_Fit_line(&run.reg, VR_FIT_SPREAD, &lf);
    const double sides = (WidthPx(c.la) + WidthPx(c.lb)) / 2;
    if (spread >= 0 && (spread / 256.0) * (spread / 256.0) <= f.cost &&
        !InkFollowsRound(image, f, std::max(Width(run), sides)))
        return false;
    *out = f;
    return true;
}

// The records of a run: its links and the junctions at their ends, the joints between
// them included. A round reads them, and placing it changes or deletes them (they are
// taken before the placement, which moves the ends).
template <class Add>
void ForRunRecords(const Run& run, Add&& add) {
    for (const VrRecord* l : run.links) {
        add(l);
        add(l->link.start);
        add(l->link.end);
    }
}
void RunReads(const Run& run, std::vector<const void*>* reads) {
    ForRunRecords(run, [&](const void* r) { reads->push_back(r); });
}
void RunChanges(const Run& run, VrChangedSet* changed) {
    ForRunRecords(run, [&](const void* r) { changed->insert(r); });
}

// `links`: what JoinedLinks() gives now (the caller scans again only where its own
// placements changed them).
void Place_corner_rounds(Links links, std::pmr::memory_resource* mem) {
    // The chain through every link is followed on the run's threads, each share keeping
    // its chains' links and rounds; the chains are then taken in scan order from their
    // first link not yet in one.
    struct Through {
        std::size_t chainEnd;  // in the share's chain list; begins where the last ended
        std::vector<CornerRun> runs;
    };
    struct Share {
        std::vector<const VrRecord*> chains;
        std::vector<Through> through;
    };
    const int shares = vrAheadShares(links.size(), kLinksPerShare);
    std::vector<Share> found(static_cast<std::size_t>(shares));
    vrForShareRanges(links.size(), shares, [&](int s, std::size_t begin, std::size_t end) {
        Share& out = found[std::size_t(s)];
        out.through.reserve(end - begin);
        for (std::size_t k = begin; k < end; ++k) {
            std::vector<CornerRun> runs = CornerRunsThrough(links[k], &out.chains);
            out.through.push_back({out.chains.size(), std::move(runs)});
        }
    });
    RecordSet seen(mem);
    seen.reserve(links.size());
    std::vector<CornerRun> runs;
    for (int s = 0; s < shares; ++s) {
        const Share& share = found[std::size_t(s)];
        const std::size_t begin = vq::ShareStart(s, shares, links.size());
        std::size_t chainBegin = 0;
        for (std::size_t i = 0; i < share.through.size(); ++i) {
            const Through& t = share.through[i];
            if (!seen.count(links[begin + i])) {
                seen.insert(share.chains.begin() + std::ptrdiff_t(chainBegin),
                            share.chains.begin() + std::ptrdiff_t(t.chainEnd));
                runs.insert(runs.end(), t.runs.begin(), t.runs.end());
            }
            chainBegin = t.chainEnd;
        }
    }
    found = {};
    RecordSet done(mem);
    for (const CornerRun& c : runs) {
        done.insert(c.la);
        done.insert(c.lb);
    }
    const TPicture* image = vrRunState().conversion.image;
    const std::size_t placed = vrDecideInOrder<Round>(
        runs.size(), AheadShares(runs.size()),
        [&](std::size_t k, Round* f) { return CornerRound(image, runs[k], f); },
        [&](std::size_t k, std::vector<const void*>* reads) {
            const CornerRun& c = runs[k];
            RunReads(c.run, reads);
            reads->push_back(c.la);
            reads->push_back(c.lb);
        },
        [&](std::size_t k, const Round& f, VrChangedSet* changed) {
            const CornerRun& c = runs[k];
            RunChanges(c.run, changed);
            changed->insert(c.la);
            changed->insert(c.lb);
            PlaceRound(c.run, f);
            // A side that stopped short of its tangent point, the pieces between having
            // begun on its stroke, now reaches it: junction processing meets the round
            // there and not halfway along the straight.
            ReachTangent(c.la, c.run.ja, f.corner, f.ta);
            ReachTangent(c.lb, c.run.jb, f.corner, f.tb);
        });
    if (placed) links = JoinedLinks(mem);
    Place_joint_rounds(done, links, mem);
}

}  // namespace

void Place_fillets_at_tangents() {
    VrPassArena arena(std::size_t(32) << 20);
    std::pmr::memory_resource* mem = arena.resource();
    Links links = JoinedLinks(mem);
    // The run through each link is looked for on the run's threads (it only reads), each
    // share keeping those it found; they are taken in scan order, a link going to one run
    // at most.
    const int shares = vrAheadShares(links.size(), kLinksPerShare);
    std::vector<std::vector<std::pair<std::size_t, Run>>> through(static_cast<std::size_t>(shares));
    vrForShareRanges(links.size(), shares, [&](int s, std::size_t begin, std::size_t end) {
        for (std::size_t k = begin; k < end; ++k) {
            Run run;
            if (RunThrough(links[k], &run)) through[std::size_t(s)].emplace_back(k, std::move(run));
        }
    });
    RecordSet seen(mem);
    seen.reserve(links.size());
    std::size_t found = 0;
    for (const std::vector<std::pair<std::size_t, Run>>& share : through) found += share.size();
    std::pmr::vector<Run> runs(mem);
    runs.reserve(found);
    for (std::vector<std::pair<std::size_t, Run>>& share : through)
        for (auto& [k, run] : share) {
            if (seen.count(links[k])) continue;
            for (VrRecord* m : run.links) seen.insert(m);
            runs.push_back(std::move(run));
        }
    through = {};
    const TPicture* image = vrRunState().conversion.image;
    const std::size_t placed = vrDecideInOrder<Round>(
        runs.size(), AheadShares(runs.size()),
        [&](std::size_t k, Round* f) { return TangentRound(image, runs[k], f); },
        [&](std::size_t k, std::vector<const void*>* reads) {
            const Run& run = runs[k];
            RunReads(run, reads);
            // The side lines and the strokes carried on through the run's ends, and the
            // stems beyond their stubs.
            for (VrRecord* j : {run.ja, run.jb})
                for (std::int16_t i = 0;; ++i) {
                    VrRecord* r = V_Get_topo_ref(j, i);
                    if (!r) break;
                    reads->push_back(r);
                    if (vrType(r) != VR_LINK) continue;
                    for (VrRecord* end : {r->link.start, r->link.end}) {
                        if (!end) continue;
                        reads->push_back(end);
                        if (vrType(end) != VR_BLOB) continue;
                        for (std::int16_t e = 0; e < 2 && e < end->junc.refCount; ++e)
                            reads->push_back(end->junc.refs[e]);
                    }
                }
        },
        [&](std::size_t k, const Round& f, VrChangedSet* changed) {
            RunChanges(runs[k], changed);
            PlaceRound(runs[k], f);
        });
    if (placed) links = JoinedLinks(mem);
    Place_corner_rounds(std::move(links), mem);
}
