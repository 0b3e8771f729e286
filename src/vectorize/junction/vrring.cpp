#include "vectorize/junction/vrring.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <memory_resource>
#include <span>
#include <unordered_map>
#include <utility>
#include <vector>

#include "rastkit/rastkit.h"
#include "vectorize/core/vrdbutil.h"
#include "vectorize/core/vrgeom.h"
#include "vectorize/core/vrrunstate.h"
#include "vectorize/junction/vrahead.h"
#include "vectorize/junction/vrjarena.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

// The arc desegmentation starts its runs at arcs of this radius, and the circles it
// closed from there on stay as it made them.
constexpr double kArcRunRadius = 16;
// Rings up to this radius are closed here: a little above the arc desegmentation's
// start, since a ring whose scan broke it into chords gives it no arc to start from.
constexpr double kMaxRadius = 20;
// Below this a ring is a dot.
constexpr double kMinRadius = 2.5;
// A loop has at most this many pieces, and the search from one piece takes at most this
// many steps.
constexpr int kMaxPieces = 16;
constexpr int kStepBudget = 4000;
// Links looked at on the run's threads only where each thread gets this many.
constexpr std::size_t kLinksPerShare = 512;

struct Pt {
    double x, y;
};

Pt Sub(Pt a, Pt b) { return {a.x - b.x, a.y - b.y}; }
double Len(Pt a) { return std::hypot(a.x, a.y); }
Pt Px(std::int32_t x, std::int32_t y) { return {x / VR_EXT_SCALE, y / VR_EXT_SCALE}; }
std::int32_t Ext(double v) {
    return static_cast<std::int32_t>(
        std::clamp(std::lround(v * VR_EXT_SCALE), 0L, static_cast<long>(VR_COORD_MAX)));
}

struct Circle {
    double x = 0, y = 0, r = 0;
};

// A link that may be a piece of a small ring, with its two ends.
struct Piece {
    VrRecord* rec;
    Pt end[2];          // 0: start, 1: end
    VrRecord* junc[2];  // the junctions there
    bool free[2];       // the junction holds this piece alone: the end of a stroke
    bool open[2];       // no other piece ends at the junction
    double width;       // pixels
    double length;      // pixels along the piece
    bool used = false;  // taken into a ring, or dropped with it
    bool dead = false;  // an end goes nowhere: on no loop
};

// One end of a piece: the piece's index and which end.
struct End {
    int piece;
    int side;
};

double WidthPx(const VrRecord* r) { return r->link.width / 5.0; }

int JunctionRefs(VrRecord* j) {
    int n = 0;
    while (V_Get_topo_ref(j, static_cast<std::int16_t>(n))) ++n;
    return n;
}

// ---- The ink ---------------------------------------------------------------------

// What a ray from the circle's centre meets of the ring.
struct RaySample {
    double angle;
    double middle;  // the middle of the ink run, from the centre
    double width;   // the run's length along the ray
    bool ink;       // some ink lies near the circle
};

class Ink {
public:
    explicit Ink(const TPicture* image)
        : image_(image), rows_(TPictureRows(image)), cols_(TPictureColumns(image)) {}

    bool Black(double x, double y) const {
        const long px = std::lround(x), py = std::lround(y);
        return px >= 0 && py >= 0 && px < cols_ && py < rows_ &&
               PixelIsBlackTPicture(image_, static_cast<int>(px), static_cast<int>(py));
    }

    // The ink run on the ray at `angle` nearest the circle, within half a stroke and two
    // pixels of it.
    RaySample Ray(const Circle& c, double angle, double width) const {
        RaySample s{angle, 0, 0, false};
        const double ux = std::cos(angle), uy = std::sin(angle), step = 0.25;
        auto at = [&](double d) { return d >= 0 && Black(c.x + d * ux, c.y + d * uy); };
        const double span = width / 2 + 2;
        double d = c.r;
        bool found = at(d);
        for (double e = step; !found && e <= span; e += step) {
            if (at(c.r - e))
                d = c.r - e, found = true;
            else if (at(c.r + e))
                d = c.r + e, found = true;
        }
        if (!found) {
            // A ray may slip between the diagonal steps of a one-pixel stroke: ink touching
            // the ray counts as ink, though it gives no middle.
            for (double e = -span; e <= span; e += step) {
                const double x = c.x + (c.r + e) * ux, y = c.y + (c.r + e) * uy;
                if (Black(std::floor(x), std::floor(y)) || Black(std::ceil(x), std::floor(y)) ||
                    Black(std::floor(x), std::ceil(y)) || Black(std::ceil(x), std::ceil(y))) {
                    s.ink = true;
                    s.width = 1e9;
                    break;
                }
            }
            return s;
        }
        const double reach = 2 * width + 6;
        double d0 = d, d1 = d;
        while (d0 - step >= 0 && at(d0 - step) && d - d0 < reach) d0 -= step;
        while (at(d1 + step) && d1 - d < reach) d1 += step;
        s.ink = true;
        s.middle = (d0 + d1) / 2;
        s.width = d1 - d0 + step;
        return s;
    }

private:
    const TPicture* image_;
    int rows_, cols_;
};

// Least squares of d(angle) = c0 + the sum over k = 1..K of a_k cos(k angle) + b_k sin(k
// angle), over (angle, d) samples; false when the samples cannot tell the terms apart.
// `coef` gets c0, a1, b1, a2, b2, ...
bool FitHarmonics(const std::vector<Pt>& samples, std::size_t K, std::vector<double>* coef) {
    const std::size_t m = 2 * K + 1;
    if (samples.size() < 2 * m) return false;
    std::vector<double> A(m * m, 0.0), b(m, 0.0), f(m);
    for (const Pt& s : samples) {
        f[0] = 1;
        for (std::size_t k = 1; k <= K; ++k) {
            f[2 * k - 1] = std::cos(double(k) * s.x);
            f[2 * k] = std::sin(double(k) * s.x);
        }
        for (std::size_t i = 0; i < m; ++i) {
            b[i] += f[i] * s.y;
            for (std::size_t j = 0; j < m; ++j) A[i * m + j] += f[i] * f[j];
        }
    }
    for (std::size_t col = 0; col < m; ++col) {
        std::size_t piv = col;
        for (std::size_t r = col + 1; r < m; ++r)
            if (std::fabs(A[r * m + col]) > std::fabs(A[piv * m + col])) piv = r;
        if (std::fabs(A[piv * m + col]) < 1e-6 * double(samples.size())) return false;
        if (piv != col) {
            for (std::size_t j = 0; j < m; ++j) std::swap(A[col * m + j], A[piv * m + j]);
            std::swap(b[col], b[piv]);
        }
        for (std::size_t r = 0; r < m; ++r) {
            if (r == col) continue;
            const double k = A[r * m + col] / A[col * m + col];
            if (k == 0) continue;
            for (std::size_t j = col; j < m; ++j) A[r * m + j] -= k * A[col * m + j];
            b[r] -= k * b[col];
        }
    }
    coef->assign(m, 0.0);
    for (std::size_t i = 0; i < m; ++i) (*coef)[i] = b[i] / A[i * m + i];
    return true;
}

// Gaps in the ink along the ring: a scan gap is a few pixels wide; an arc drawn open
// leaves three stroke widths and more.
constexpr double kMaxInkGap = 5;
constexpr int kMaxInkGaps = 3;
// How closely the ink's middle must follow the circle: the corners of a polygon, or an
// ellipse's flattening, show as a wave of 2 to 8 periods round the ring. The edge noise
// of a scan makes a wave of its own, the stronger the thicker the stroke about a small
// hole.
double MaxWave(double width) { return std::clamp(0.35 + width / 40, 0.4, 0.55); }
constexpr double kMaxRms = 0.7;

// Whether the ink round `c` is a ring of stroke width about `width`; on success `c` is the
// circle through the ink's middle.
bool InkIsRing(const Ink& ink, double width, Circle* c) {
    std::vector<Pt> samples;
    std::vector<RaySample> rays;
    auto cast = [&](const Circle& at, double w) {
        const std::size_t n =
            std::max<std::size_t>(64, static_cast<std::size_t>(std::ceil(4 * kPi * at.r)));
        rays.clear();
        for (std::size_t i = 0; i < n; ++i)
            rays.push_back(ink.Ray(at, 2 * kPi * double(i) / double(n), w));
    };
    // The stroke's width from the ink: the median run.
    cast(*c, width);
    {
        std::vector<double> widths;
        for (const RaySample& s : rays)
            if (s.ink && s.middle > 0) widths.push_back(s.width);
        if (widths.size() < rays.size() / 2) return false;
        std::nth_element(widths.begin(), widths.begin() + std::ptrdiff_t(widths.size() / 2),
                         widths.end());
        width = widths[widths.size() / 2];
    }
    // A run much wider than the stroke is where another stroke crosses the ring.
    const double wide = width + 2.5;
    auto measure = [&] {
        samples.clear();
        for (const RaySample& s : rays)
            if (s.ink && s.width <= wide) samples.push_back({s.angle, s.middle - c->r});
        return samples.size() * 2 >= rays.size();
    };
    const Circle first = *c;
    std::vector<double> coef;
    for (int iter = 0; iter < 4; ++iter) {
        if (!measure() || !FitHarmonics(samples, 1, &coef)) return false;
        c->r += coef[0];
        c->x += coef[1];
        c->y += coef[2];
        if (Len(Sub({c->x, c->y}, {first.x, first.y})) > width / 2 + 2 ||
            std::fabs(c->r - first.r) > width / 2 + 2 || c->r < kMinRadius)
            return false;
        cast(*c, width);
        if (std::fabs(coef[0]) + std::fabs(coef[1]) + std::fabs(coef[2]) < 0.05) break;
    }
    if (!measure()) return false;
    // Gaps: runs of rays that meet no ink, round the ring.
    const std::size_t n = rays.size();
    std::size_t firstInk = 0;
    while (firstInk < n && !rays[firstInk].ink) ++firstInk;
    if (firstInk == n) return false;
    const double perRay = 2 * kPi * c->r / double(n);
    int gaps = 0;
    for (std::size_t k = 0, run = 0; k <= n; ++k) {
        const RaySample& s = rays[(firstInk + k) % n];
        if (k < n && !s.ink) {
            ++run;
            continue;
        }
        if (run) {
            ++gaps;
            if (double(run) * perRay > kMaxInkGap) return false;
        }
        run = 0;
    }
    if (gaps > kMaxInkGaps) return false;
    // The wave of the ink's middle about the circle, the few samples that stray by more
    // than a stroke's noise left out.
    if (!FitHarmonics(samples, 1, &coef)) return false;
    std::vector<Pt> kept;
    for (const Pt& s : samples) {
        const double fit = coef[0] + coef[1] * std::cos(s.x) + coef[2] * std::sin(s.x);
        if (std::fabs(s.y - fit) <= 2) kept.push_back(s);
    }
    if (kept.size() * 10 < samples.size() * 9) return false;
    constexpr std::size_t kWaves = 8;
    if (!FitHarmonics(kept, kWaves, &coef)) return false;
    double wave = 0;
    for (std::size_t k = 2; k <= kWaves; ++k)
        wave = std::max(wave, std::hypot(coef[2 * k - 1], coef[2 * k]));
    double ss = 0;
    for (const Pt& s : kept) {
        double fit = coef[0] + coef[1] * std::cos(s.x) + coef[2] * std::sin(s.x);
        ss += (s.y - fit) * (s.y - fit);
    }
    const double rms = std::sqrt(ss / double(kept.size()));
    return wave <= MaxWave(width) && rms <= kMaxRms;
}

// ---- The loops of pieces -----------------------------------------------------------

class RingFinder {
public:
    // The finder's tables come from `mem`, which only this thread may use.
    explicit RingFinder(std::pmr::memory_resource* mem)
        : pieces_(mem), index_(mem), grid_(mem), next_(mem), nextAt_(mem) {
        // The links are looked at on the run's threads, each share of them keeping its
        // own pieces and ways on, joined in scan order: looking only reads the records.
        std::pmr::vector<VrRecord*> links(mem);
        vrGatherInScanOrder(
            VR_MASK_LINKS, [](const VrRecord*) { return true; }, &links);
        const int shares = vrAheadShares(links.size(), kLinksPerShare);
        std::vector<std::vector<Piece>> found(static_cast<std::size_t>(shares));
        vrForShareRanges(links.size(), shares, [&](int s, std::size_t begin, std::size_t end) {
            std::vector<Piece>& out = found[std::size_t(s)];
            for (std::size_t k = begin; k < end; ++k) {
                Piece p;
                if (Consider(links[k], &p)) out.push_back(p);
            }
        });
        std::size_t total = 0;
        for (const std::vector<Piece>& f : found) total += f.size();
        pieces_.reserve(total);
        for (const std::vector<Piece>& f : found) pieces_.insert(pieces_.end(), f.begin(), f.end());
        found = {};
        // One table and one list instead of a node or a list per piece.
        index_.reserve(pieces_.size());
        for (std::size_t i = 0; i < pieces_.size(); ++i) index_.push_back({pieces_[i].rec, int(i)});
        std::sort(index_.begin(), index_.end(), ByRecord);
        const int pieceShares = vrAheadShares(pieces_.size(), kLinksPerShare);
        vrForShareRanges(pieces_.size(), pieceShares, [&](int, std::size_t begin, std::size_t end) {
            for (std::size_t i = begin; i < end; ++i)
                for (int s = 0; s < 2; ++s)
                    pieces_[i].open[s] = !OthersEndAt(pieces_[i].junc[s], pieces_[i].rec);
        });
        for (std::size_t i = 0; i < pieces_.size(); ++i)
            for (int s = 0; s < 2; ++s) {
                const Piece& p = pieces_[i];
                if (p.open[s])
                    grid_[Key(CellOf(p.end[s].x), CellOf(p.end[s].y))].push_back({int(i), s});
            }
        // Where each end goes on, once; a piece with an end that goes nowhere lies on no
        // loop, nor does one whose only way on is such a piece.
        std::vector<std::vector<End>> onward(static_cast<std::size_t>(pieceShares));
        nextAt_.assign(pieces_.size() * 2 + 1, 0);
        vrForShareRanges(pieces_.size(), pieceShares,
                         [&](int share, std::size_t begin, std::size_t end) {
                             std::vector<End>& out = onward[std::size_t(share)];
                             std::vector<End> on;
                             for (std::size_t i = begin; i < end; ++i)
                                 for (int s = 0; s < 2; ++s) {
                                     Neighbours({int(i), s}, &on);
                                     out.insert(out.end(), on.begin(), on.end());
                                     // Counted within the share; made into places in the list below.
                                     nextAt_[2 * i + std::size_t(s) + 1] = on.size();
                                 }
                         });
        total = 0;
        for (const std::vector<End>& w : onward) total += w.size();
        next_.reserve(total);
        for (const std::vector<End>& w : onward) next_.insert(next_.end(), w.begin(), w.end());
        for (std::size_t at = 1; at < nextAt_.size(); ++at) nextAt_[at] += nextAt_[at - 1];
        for (bool changed = true; changed;) {
            changed = false;
            for (std::size_t i = 0; i < pieces_.size(); ++i) {
                Piece& p = pieces_[i];
                for (std::size_t s = 0; s < 2 && !p.dead; ++s) {
                    const std::span<const End> ways = Next({int(i), int(s)});
                    if (std::all_of(ways.begin(), ways.end(),
                                    [&](End e) { return pieces_[std::size_t(e.piece)].dead; }))
                        p.dead = changed = true;
                }
            }
        }
    }

    void Run(const Ink& ink) {
        for (std::size_t i = 0; i < pieces_.size(); ++i) {
            if (pieces_[i].used || (pieces_[i].dead && !GoesAllRound(pieces_[i]))) continue;
            Search(int(i));
            std::sort(found_.begin(), found_.end(),
                      [](const Loop& a, const Loop& b) { return a.rms < b.rms; });
            for (std::size_t k = 0; k < found_.size() && k < 3; ++k) {
                Circle c = found_[k].circle;
                if (!OthersCross(found_[k], c)) continue;
                if (!InkIsRing(ink, found_[k].width, &c) || c.r >= kMaxRadius) continue;
                Replace(found_[k], c);
                break;
            }
            found_.clear();
        }
    }

private:
    struct Loop {
        std::vector<int> pieces;
        Circle circle;
        double rms = 0, width = 0;
    };

    // An arc whose pixels would go all round its circle, whatever its ends say.
    static bool GoesAllRound(const Piece& p) {
        const VrLinkBody& l = p.rec->link;
        return vrType(p.rec) == VR_LINK_ARC &&
               p.length >= 2 * kPi * (l.radius / VR_EXT_SCALE) * 0.9;
    }

    // The free ends in cells of 16 pixels, a gap's reach at most.
    static long long CellOf(double v) { return static_cast<long long>(std::floor(v / 16)); }
    static long long Key(long long cx, long long cy) { return (cx << 32) ^ (cy + (1 << 30)); }

    // The ends that go on from end e (Neighbours, as the finder keeps them).
    std::span<const End> Next(End e) const {
        const std::size_t at = 2 * std::size_t(e.piece) + std::size_t(e.side);
        return {next_.data() + nextAt_[at], next_.data() + nextAt_[at + 1]};
    }

    static bool ByRecord(const std::pair<const VrRecord*, int>& a,
                         const std::pair<const VrRecord*, int>& b) {
        return std::less<const VrRecord*>()(a.first, b.first);
    }

    // The piece of record r, or -1.
    int IndexOf(const VrRecord* r) const {
        const auto it = std::lower_bound(index_.begin(), index_.end(),
                                         std::pair<const VrRecord*, int>{r, -1}, ByRecord);
        return it != index_.end() && it->first == r ? it->second : -1;
    }

    // Whether link r may be a piece of a small ring, and the piece.
    static bool Consider(VrRecord* r, Piece* out) {
        const VrLinkBody& l = r->link;
        if (!l.start || !l.end || !l.reg || l.reg->n < 2 || vrIsMarked(r) || l.owners[0])
            return false;
        if (vrType(l.start) != VR_BLOB || vrType(l.end) != VR_BLOB) return false;
        if (vrType(r) == VR_LINK_CIRCLE && l.radius / VR_EXT_SCALE >= kArcRunRadius) return false;
        const Pt a = Px(l.x1, l.y1), b = Px(l.x2, l.y2);
        const double chord = Len(Sub(b, a)), n = l.reg->n;
        if (n > 2 * kPi * (kMaxRadius + 1)) return false;
        if (vrType(r) == VR_LINK && chord > 2 * (kMaxRadius + 1)) return false;
        if (vrType(r) != VR_LINK && l.radius / VR_EXT_SCALE > 3 * kMaxRadius &&
            chord > 2 * (kMaxRadius + 1))
            return false;
        *out = Piece{r, {a, b}, {l.start, l.end}, {false, false}, {false, false}, WidthPx(r), n};
        out->free[0] = JunctionRefs(l.start) == 1;
        out->free[1] = JunctionRefs(l.end) == 1;
        return true;
    }

    // Whether a piece other than `own` ends at junction j (a stroke that passes by, as
    // a line that another one meets at a tee, is referenced there but does not end).
    bool OthersEndAt(VrRecord* j, const VrRecord* own) const {
        for (std::int16_t i = 0;; ++i) {
            const VrRecord* r = V_Get_topo_ref(j, i);
            if (!r) return false;
            if (r == own || IndexOf(r) < 0) continue;
            if (r->link.start == j || r->link.end == j) return true;
        }
    }

    // The gap two open ends may lie apart: the scan gap, and the half stroke width by
    // which the skeleton stops short of the ink's end on either side.
    double GapTolerance(const Piece& a, const Piece& b) const {
        return (a.width + b.width) / 2 + 5;
    }

    bool Connects(End a, End b) const {
        const Piece& p = pieces_[std::size_t(a.piece)];
        const Piece& q = pieces_[std::size_t(b.piece)];
        if (a.piece == b.piece && a.side == b.side) return false;
        if (p.junc[a.side] == q.junc[b.side]) return true;
        return p.open[a.side] && q.open[b.side] &&
               Len(Sub(p.end[a.side], q.end[b.side])) <= GapTolerance(p, q);
    }

    // The ends that go on from end e: those at its junction, or those of other strokes'
    // ends across a gap; a piece's own other end too, when the piece closes on itself.
    void Neighbours(End e, std::vector<End>* out) const {
        out->clear();
        const Piece& p = pieces_[std::size_t(e.piece)];
        if (!p.open[e.side]) {
            VrRecord* j = p.junc[e.side];
            for (std::int16_t i = 0;; ++i) {
                VrRecord* r = V_Get_topo_ref(j, i);
                if (!r) break;
                const int at = IndexOf(r);
                if (at < 0) continue;
                const Piece& q = pieces_[std::size_t(at)];
                for (int s = 0; s < 2; ++s) {
                    const End f{at, s};
                    if (q.junc[s] == j && !(f.piece == e.piece && f.side == e.side) &&
                        std::find_if(out->begin(), out->end(), [&](End g) {
                            return g.piece == f.piece && g.side == f.side;
                        }) == out->end())
                        out->push_back(f);
                }
            }
            return;
        }
        const long long cx = CellOf(p.end[e.side].x), cy = CellOf(p.end[e.side].y);
        for (long long dx = -1; dx <= 1; ++dx)
            for (long long dy = -1; dy <= 1; ++dy) {
                const auto it = grid_.find(Key(cx + dx, cy + dy));
                if (it == grid_.end()) continue;
                for (End f : it->second)
                    if (Connects(e, f)) out->push_back(f);
            }
    }

    // The circle of the pixels, with their root-mean-square distance from it; false
    // when there is none of a small ring's size.
    static bool FitOf(const regres& acc, double maxRadius, Circle* c, double* rms) {
        VrCircleFit fit{};
        if (V_Fit_circle(&acc, VR_FIT_EXTENDED, &fit) < 0) return false;
        c->x = fit.cx / VR_EXT_SCALE;
        c->y = fit.cy / VR_EXT_SCALE;
        c->r = fit.r / VR_EXT_SCALE;
        if (c->r < kMinRadius || c->r > maxRadius) return false;
        const double ms = V_Circle_mean_square(&acc, c->x, c->y, c->r);
        if (ms < 0) return false;
        *rms = std::sqrt(ms);
        return true;
    }

    // The pixels' tolerance about their circle: a skeleton wanders with the edges of a
    // noisy stroke, the more the wider the stroke. The pieces of a part of a ring may
    // stray further from their own circle than the whole ring's from its.
    static double PixelTolerance(double width) { return 0.8 + width / 8; }
    static double PartTolerance(double width) { return 1.0 + width / 6; }

    void Search(int seed) {
        const Piece& s = pieces_[std::size_t(seed)];
        start_ = {seed, 0};
        path_.assign(1, seed);
        steps_ = 0;
        Extend({seed, 1}, *s.rec->link.reg, s.length, s.width * s.length);
    }

    void Extend(End exit, const regres& acc, double length, double widthSum) {
        if (++steps_ > kStepBudget) return;
        if (Connects(exit, start_)) {
            Loop loop;
            if (FitOf(acc, kMaxRadius + 2, &loop.circle, &loop.rms) &&
                loop.rms <= PixelTolerance(widthSum / length) &&
                length >= 2 * kPi * loop.circle.r * 0.6) {
                loop.pieces = path_;
                loop.width = widthSum / length;
                found_.push_back(loop);
            }
            return;
        }
        // A thick ring's pieces shorter than about two and a half stroke widths collapse
        // into a blob where two runs owned them both, which leaves an arc whose pixels
        // still go all round but whose ends lie far apart: it counts as a loop by itself.
        if (path_.size() == 1 && GoesAllRound(pieces_[std::size_t(exit.piece)])) {
            Loop loop;
            if (FitOf(acc, kMaxRadius + 2, &loop.circle, &loop.rms) &&
                loop.rms <= PixelTolerance(widthSum / length) &&
                length >= 2 * kPi * loop.circle.r * 0.9) {
                loop.pieces = path_;
                loop.width = widthSum / length;
                found_.push_back(loop);
                return;
            }
        }
        if (path_.size() >= std::size_t(kMaxPieces)) return;
        // Each loop is searched for from its first piece only.
        for (End e : Next(exit)) {
            const Piece& q = pieces_[std::size_t(e.piece)];
            if (e.piece < start_.piece || q.used || q.dead ||
                std::find(path_.begin(), path_.end(), e.piece) != path_.end())
                continue;
            const double len = length + q.length;
            if (len > 2 * kPi * (kMaxRadius + 1)) continue;
            regres sum{};
            V_Regres_add(&acc, q.rec->link.reg, &sum);
            const double ws = widthSum + q.width * q.length;
            Circle c;
            double rms = 0;
            // A few pieces of a ring may bend less than the whole: their circle may be
            // larger than the ring's.
            if (!FitOf(sum, 3 * kMaxRadius, &c, &rms) || rms > PartTolerance(ws / len)) continue;
            path_.push_back(e.piece);
            Extend({e.piece, 1 - e.side}, sum, len, ws);
            path_.pop_back();
        }
    }

    // A short stray bit hanging on the ring at junction j within the ring's band, such as
    // edge noise leaves: it ends there, and its other end is free.
    static bool IsBit(const VrRecord* q, const VrRecord* j, const Circle& c, double width) {
        const VrLinkBody& l = q->link;
        if (!vrIsLinkOrLineType(vrType(q)) || (l.start == j) == (l.end == j)) return false;
        VrRecord* tip = l.start == j ? l.end : l.start;
        if (!tip || vrType(tip) != VR_BLOB || JunctionRefs(tip) != 1) return false;
        const Pt a = Px(l.x1, l.y1), b = Px(l.x2, l.y2);
        const double band = width / 2 + 2;
        auto onBand = [&](Pt p) { return std::fabs(Len(Sub(p, {c.x, c.y})) - c.r) <= band; };
        return Len(Sub(b, a)) <= width + 3 && onBand(a) && onBand(b);
    }
    std::vector<VrRecord*> JunctionsOf(const Loop& loop, const Circle& c, std::size_t* ends) const;
    bool OthersCross(const Loop& loop, const Circle& c) const;
    void Replace(const Loop& loop, const Circle& c);

    std::pmr::vector<Piece> pieces_;
    std::pmr::vector<std::pair<const VrRecord*, int>> index_;  // by record
    std::pmr::unordered_map<long long, std::pmr::vector<End>> grid_;
    std::pmr::vector<End> next_;            // Neighbours of every end, end after end
    std::pmr::vector<std::size_t> nextAt_;  // where end 2 x piece + side begins in next_
    End start_{0, 0};
    std::vector<int> path_;
    int steps_ = 0;
    std::vector<Loop> found_;
};

// The junctions of the loop's pieces: first those where they end (`ends` of them), then
// those they pass through, where another stroke meets one of them.
std::vector<VrRecord*> RingFinder::JunctionsOf(const Loop& loop, const Circle& c,
                                               std::size_t* ends) const {
    std::vector<VrRecord*> out;
    std::vector<const VrRecord*> members;
    double reach = c.r + 4;
    for (int i : loop.pieces) {
        const Piece& p = pieces_[std::size_t(i)];
        members.push_back(p.rec);
        reach = std::max(reach, c.r + p.width + 4);
        for (VrRecord* j : p.junc)
            if (std::find(out.begin(), out.end(), j) == out.end()) out.push_back(j);
    }
    *ends = out.size();
    VrScanState scan;
    vrScanBegin(scan, V_Get_root_object(), VR_MASK_BLOBS, false);
    while (VrRecord* j = vrScanNext(scan, V_Get_root_object())) {
        if (std::find(out.begin(), out.end(), j) != out.end() ||
            Len(Sub(Px(j->junc.cx, j->junc.cy), {c.x, c.y})) > reach)
            continue;
        for (std::int16_t i = 0; const VrRecord* r = V_Get_topo_ref(j, i); ++i)
            if (std::find(members.begin(), members.end(), r) != members.end()) {
                out.push_back(j);
                break;
            }
    }
    return out;
}

// Whether every other stroke that meets the ring crosses it: straight lines at a clear
// angle to the ring that go on both inside and outside it. A curve that touches it, or
// strokes that all leave it outwards, such as the other loop of a figure 8 whose waist
// the two loops share, say the loop is a letter's. Bits of the ring's own band that edge
// noise left on it do not count.
bool RingFinder::OthersCross(const Loop& loop, const Circle& c) const {
    const double cosLimit = std::cos(30 * kPi / 180);
    std::size_t ends = 0;
    for (VrRecord* j : JunctionsOf(loop, c, &ends)) {
        {
            const Pt at = Px(j->junc.cx, j->junc.cy);
            const Pt radial = Sub(at, {c.x, c.y});
            const double rl = Len(radial);
            if (rl <= 0) return false;
            const Pt out{radial.x / rl, radial.y / rl};
            bool inwards = false, outwards = false, others = false;
            for (std::int16_t k = 0;; ++k) {
                const VrRecord* r = V_Get_topo_ref(j, k);
                if (!r) break;
                const int piece = IndexOf(r);
                if (piece >= 0 &&
                    std::find(loop.pieces.begin(), loop.pieces.end(), piece) != loop.pieces.end())
                    continue;
                if (IsBit(r, j, c, loop.width)) continue;
                others = true;
                if (vrType(r) != VR_LINK) return false;
                const double dl = std::hypot(double(r->link.dx), double(r->link.dy));
                if (dl <= 0) return false;
                const Pt d{r->link.dx / dl, r->link.dy / dl};
                if (std::fabs(out.y * d.x - out.x * d.y) > cosLimit) return false;
                if (r->link.start != j && r->link.end != j) {
                    inwards = outwards = true;  // passes through
                    continue;
                }
                const Pt far =
                    r->link.start == j ? Px(r->link.x2, r->link.y2) : Px(r->link.x1, r->link.y1);
                (Len(Sub(far, {c.x, c.y})) < rl ? inwards : outwards) = true;
            }
            if (others && !(inwards && outwards)) return false;
        }
    }
    return true;
}

void RingFinder::Replace(const Loop& loop, const Circle& c) {
    std::vector<VrRecord*> members, junctions;
    regres sum{};
    double widthSum = 0, count = 0;
    for (int i : loop.pieces) {
        Piece& p = pieces_[std::size_t(i)];
        p.used = true;
        members.push_back(p.rec);
        V_Regres_add(&sum, p.rec->link.reg, &sum);
        widthSum += p.rec->link.width * double(p.rec->link.reg->n);
        count += p.rec->link.reg->n;
    }
    // The circle keeps the junction where most other strokes meet it, as the promotion
    // of a joined circle does.
    auto others = [&](VrRecord* j) {
        int n = 0;
        for (std::int16_t i = 0;; ++i) {
            VrRecord* r = V_Get_topo_ref(j, i);
            if (!r) break;
            if (std::find(members.begin(), members.end(), r) == members.end()) ++n;
        }
        return n;
    };
    std::size_t ends = 0;
    junctions = JunctionsOf(loop, c, &ends);
    VrRecord* keep = junctions.front();
    int best = others(keep);
    for (std::size_t k = 1; k < ends; ++k)
        if (const int n = others(junctions[k]); n > best) keep = junctions[k], best = n;
    for (VrRecord* j : junctions)
        for (VrRecord* m : members) V_Remove_topo_references(j, m);

    VrRecord* ring = members.front();
    VrLinkBody& l = ring->link;
    if (vrType(ring) != VR_LINK_CIRCLE) {
        VrObject* was = V_Get_current_object();
        V_Set_current_object(ring->holder);
        V_Change_record_type(ring, VR_LINK_CIRCLE);
        V_Set_current_object(was);
    }
    l.cx = Ext(c.x);
    l.cy = Ext(c.y);
    l.radius = static_cast<std::int32_t>(std::lround(c.r * VR_EXT_SCALE));
    const Pt at = Px(keep->junc.cx, keep->junc.cy);
    const Pt u = Sub(at, {c.x, c.y});
    const double ul = Len(u);
    const Pt on = ul > 0 ? Pt{c.x + c.r * u.x / ul, c.y + c.r * u.y / ul} : Pt{c.x + c.r, c.y};
    l.x1 = l.x2 = Ext(on.x);
    l.y1 = l.y2 = Ext(on.y);
    l.start = l.end = keep;
    l.dx = l.dy = 0;
    *l.reg = sum;
    l.width = static_cast<std::uint16_t>(std::lround(widthSum / count));
    V_Add_topo_ref(keep, ring);
    V_Add_topo_ref(keep, ring);
    for (std::size_t i = 1; i < members.size(); ++i) V_Delete_record(members[i]);

    // Bits of the ring's band that edge noise left hanging on its junctions.
    for (VrRecord* j : junctions) {
        for (std::int16_t i = 0;;) {
            VrRecord* r = V_Get_topo_ref(j, i);
            if (!r) break;
            if (r != ring && IsBit(r, j, c, l.width / 5.0)) {
                if (const int piece = IndexOf(r); piece >= 0)
                    pieces_[std::size_t(piece)].used = true;
                VrRecord* tip = r->link.start == j ? r->link.end : r->link.start;
                V_Remove_topo_references(j, r);
                V_Delete_record(r);
                V_Delete_record(tip);
                continue;
            }
            ++i;
        }
    }
    for (VrRecord* j : junctions)
        if (j != keep && j->junc.refCount == 0) V_Delete_record(j);
}

}  // namespace

void Close_small_rings() {
    const TPicture* image = vrRunState().conversion.image;
    if (!image) return;
    VrPassArena arena(std::size_t(32) << 20);
    RingFinder finder(arena.resource());
    finder.Run(Ink(image));
}
