// Line, circle and arc selection on the raster: the stroke near an indicated shape is
// found, fitted and taken without the strokes that cross it (those keep every pixel that
// lies outside the selected stroke's own width).
#include <algorithm>
#include <cmath>
#include <map>
#include <vector>

#include "raster/rselect.h"
#include "raster/rselect_internal.h"

using namespace rselimpl;

namespace {

constexpr int kSearch = 30;    // search half-width around the indicated shape
constexpr int kMaxWidth = 45;  // widest stroke the selections accept
constexpr int kMaxSide = 32767;
constexpr double kTwoPi = 6.283185307179586;

int seedTolerance(int width) {
    if (width == 0) return 7;
    return width <= 3 ? 3 : width;
}

// The most frequent length (the shorter one on a tie); 0 without lengths.
int modeLength(const std::vector<int>& hist) {
    int best = 0, count = 0;
    for (std::size_t i = 1; i < hist.size(); ++i)
        if (hist[i] > count) {
            count = hist[i];
            best = static_cast<int>(i);
        }
    return best;
}

// Paints pixels given as (row, column) runs grouped by row into the picture.
bool paintRows(TPicture* p, std::map<int, std::vector<Run>>& rows) {
    for (auto& [y, runs] : rows) {
        std::sort(runs.begin(), runs.end(), [](const Run& a, const Run& b) { return a.s < b.s; });
        std::vector<Run> merged;
        for (const Run& r : runs) {
            if (!merged.empty() && r.s <= merged.back().e)
                merged.back().e = std::max(merged.back().e, r.e);
            else
                merged.push_back(r);
        }
        if (!putRuns(p, y, merged, 1)) return false;
    }
    return true;
}

// Adds pixel `at` to the runs of a row built in increasing order.
void appendPixel(std::vector<Run>& runs, int at) {
    if (!runs.empty() && runs.back().e == at)
        ++runs.back().e;
    else
        runs.push_back({at, at + 1});
}

}  // namespace

// ---------------------------------------------------------------------------------------
// Line selection. The work is done in scan coordinates: scan rows (v) run along the line,
// columns (u) across it; a line nearer the horizontal is scanned by image columns.

int SelectLineTPicture(TPicture* image, TPicture* work, int x1, int y1, int x2, int y2,
                       int /*type*/, int /*closing*/, int width, int* ox1, int* oy1, int* ox2,
                       int* oy2, int* owidth) {
    const int tol = seedTolerance(width);
    const bool tr = std::abs(y2 - y1) < std::abs(x2 - x1);
    int u1 = tr ? y1 : x1, v1 = tr ? x1 : y1, u2 = tr ? y2 : x2, v2 = tr ? x2 : y2;
    if (v1 == v2) return 0;
    if (v1 > v2) {
        std::swap(u1, u2);
        std::swap(v1, v2);
    }
    const int vCount = tr ? TPictureColumns(image) : TPictureRows(image);
    const int uCount = tr ? TPictureRows(image) : TPictureColumns(image);
    const double len = std::sqrt(double(u2 - u1) * (u2 - u1) + double(v2 - v1) * (v2 - v1));
    const double halfU = double(kSearch) * std::floor(len) / double(v2 - v1);
    const double slope = double(u2 - u1) / double(v2 - v1);
    auto uc = [&](double v) { return u1 + (v - v1) * slope; };
    if (v2 - v1 + 2 * kSearch > kMaxSide || std::fabs(u2 - u1) + 2 * halfU + 2 > kMaxSide) return 0;
    const int vlo = std::max(0, v1 - kSearch), vhi = std::min(vCount - 1, v2 + kSearch);
    if (vlo >= vhi) return 0;
    const double ulo0 = std::min(uc(vlo), uc(vhi)) - halfU,
                 uhi0 = std::max(uc(vlo), uc(vhi)) + halfU;
    if (uhi0 < 0 || ulo0 > uCount - 1) return 0;

    // The black runs across the line inside the search region, one list per scan row.
    std::vector<std::vector<Run>> R(static_cast<std::size_t>(vhi - vlo + 1));
    RunBuffer rb;
    std::vector<Run> runs;
    if (!tr) {
        for (int v = vlo; v <= vhi; ++v) {
            const int a = std::max(0, int(std::floor(uc(v) - halfU)));
            const int b = std::min(uCount - 1, int(std::ceil(uc(v) + halfU)));
            if (a > b) continue;
            if (!readColourRuns(image, v, a, b, 1, rb, runs)) return 0;
            R[static_cast<std::size_t>(v - vlo)] = runs;
        }
    } else {
        const int ya = std::max(0, int(std::floor(ulo0))),
                  yb = std::min(uCount - 1, int(std::ceil(uhi0)));
        for (int y = ya; y <= yb; ++y) {
            double va = vlo, vb = vhi;
            if (std::fabs(slope) > 1e-12) {
                va = v1 + (y - halfU - u1) / slope;
                vb = v1 + (y + halfU - u1) / slope;
                if (va > vb) std::swap(va, vb);
            } else if (std::fabs(y - u1) > halfU) {
                continue;
            }
            const int a = std::max(vlo, int(std::floor(va))), b = std::min(vhi, int(std::ceil(vb)));
            if (a > b) continue;
            if (!readColourRuns(image, y, a, b, 1, rb, runs)) return 0;
            for (const Run& r : runs)
                for (int x = r.s; x < r.e; ++x)
                    appendPixel(R[static_cast<std::size_t>(x - vlo)], y);
        }
    }
    auto row = [&](int v) -> std::vector<Run>& { return R[static_cast<std::size_t>(v - vlo)]; };

    // Seeds: the runs that hold the indicated line's column, give or take the tolerance.
    std::vector<int> hist(100, 0);
    struct Sample {
        int v;
        Run r;
    };
    std::vector<Sample> seeds;
    for (int v = std::max(v1, vlo); v <= std::min(v2, vhi); ++v) {
        const long long num = (long long)(v2 - v1) * u1 + (long long)(u1 - u2) * (v1 - v);
        const int ui = static_cast<int>(num / (v2 - v1));
        for (const Run& r : row(v))
            if (r.s - tol <= ui && ui <= r.e - 1 + tol) {
                seeds.push_back({v, r});
                if (r.e - r.s < 100) ++hist[static_cast<std::size_t>(r.e - r.s)];
            }
    }
    int w = modeLength(hist);
    if (w == 0 || w + 1 > kMaxWidth) return 0;
    int limit = w + 1 + 4;

    // Weighted least squares of the run centres: u = a + b v.
    double a = 0, b = 0;
    auto fit = [&](const std::vector<Sample>& samples) {
        double sw = 0, sv = 0, su = 0, svv = 0, svu = 0;
        for (const Sample& s : samples) {
            const int n = s.r.e - s.r.s;
            if (n > limit) continue;
            const double c = (s.r.s + s.r.e - 1) / 2.0, wt = n;
            sw += wt;
            sv += wt * s.v;
            su += wt * c;
            svv += wt * s.v * s.v;
            svu += wt * s.v * c;
        }
        const double det = sw * svv - sv * sv;
        if (sw <= 0 || std::fabs(det) < 1e-9) return false;
        b = (sw * svu - sv * su) / det;
        a = (su - b * sv) / sw;
        return true;
    };
    if (!fit(seeds)) return 0;

    // Partition: per scan row the run that the fitted line passes through (within the
    // tolerance); a run longer than the limit is a crossing, of which only the line's own
    // width is taken.
    struct Picked {
        int v;
        Run r;
        bool crossing;
    };
    std::vector<Picked> picked;
    auto partition = [&](double tolA) {
        picked.clear();
        for (int v = vlo; v <= vhi; ++v) {
            const double uf = a + b * v;
            const Run* best = nullptr;
            double bestD = 1e300;
            for (const Run& r : row(v)) {
                const double d = uf < r.s ? r.s - uf : (uf > r.e - 1 ? uf - (r.e - 1) : 0.0);
                if (d <= tolA && d < bestD) {
                    bestD = d;
                    best = &r;
                }
            }
            if (!best) continue;
            if (best->e - best->s <= limit) {
                picked.push_back({v, *best, false});
            } else {
                const int s = std::max(best->s, int(std::lround(uf - w / 2.0)));
                const int e = std::min(best->e, int(std::lround(uf - w / 2.0)) + w);
                if (s < e) picked.push_back({v, {s, e}, true});
            }
        }
    };
    partition(4);
    std::vector<Sample> own;
    std::fill(hist.begin(), hist.end(), 0);
    for (const Picked& p : picked)
        if (!p.crossing) {
            own.push_back({p.v, p.r});
            if (p.r.e - p.r.s < 100) ++hist[static_cast<std::size_t>(p.r.e - p.r.s)];
        }
    w = modeLength(hist);
    if (w == 0 || w + 1 > kMaxWidth) return 0;
    limit = w + 1 + 4;
    if (!fit(own)) return 0;
    partition(3);

    // Pieces of consecutive rows: those without a run of their own are crossing strokes
    // only, and short pieces at the ends belong to what lies beyond the line.
    struct Piece {
        std::size_t from, to;  // indices into picked, to excluded
        bool own;
    };
    std::vector<Piece> pieces;
    for (std::size_t i = 0; i < picked.size(); ++i) {
        if (pieces.empty() || picked[i].v != picked[i - 1].v + 1) pieces.push_back({i, i, false});
        pieces.back().to = i + 1;
        if (!picked[i].crossing) pieces.back().own = true;
    }
    pieces.erase(
        std::remove_if(pieces.begin(), pieces.end(), [](const Piece& p) { return !p.own; }),
        pieces.end());
    auto rowsOf = [&](const Piece& p) { return int(p.to - p.from); };
    while (pieces.size() > 1 && rowsOf(pieces.front()) < limit) pieces.erase(pieces.begin());
    while (pieces.size() > 1 && rowsOf(pieces.back()) < limit) pieces.pop_back();
    if (pieces.empty()) return 0;

    // Ends: the farthest selected pixels along the fitted line, moved in by the reach of
    // a drawn line's round end beyond its end point (half the width, less half a pixel).
    const double U = std::sqrt(b * b + 1.0);
    const int v10 = static_cast<int>(w * 10 / U);
    const int outW = v10 / 10 + (v10 % 10 > 4 ? 1 : 0);
    double tmin = 1e300, tmax = -1e300;
    for (const Piece& p : pieces)
        for (std::size_t i = p.from; i < p.to; ++i) {
            const Picked& k = picked[i];
            for (int u : {k.r.s, k.r.e - 1}) {
                const double t = (u * b + k.v) / U;
                tmin = std::min(tmin, t);
                tmax = std::max(tmax, t);
            }
        }
    const double reach = std::max(0.0, (w / U - 1.0) / 2.0);
    double tf = tmin + reach, tl = tmax - reach;
    if (tf > tl) tf = tl = (tf + tl) / 2.0;
    auto vAt = [&](double t) { return (t * U - a * b) / (1.0 + b * b); };
    const double vfd = vAt(tf), vld = vAt(tl);
    const int vf = int(std::lround(vfd)), vl = int(std::lround(vld));
    const int uf = int(std::lround(a + b * vfd)), ul = int(std::lround(a + b * vld));

    // Paint the selection.
    std::map<int, std::vector<Run>> out;
    for (const Piece& p : pieces)
        for (std::size_t i = p.from; i < p.to; ++i) {
            const Picked& k = picked[i];
            if (!tr) {
                out[k.v].push_back(k.r);
            } else {
                for (int u = k.r.s; u < k.r.e; ++u) appendPixel(out[u], k.v);
            }
        }
    if (!paintRows(work, out)) {
        ClearTPicture(work);
        return 0;
    }
    if (tr) {
        *ox1 = vf;
        *oy1 = uf;
        *ox2 = vl;
        *oy2 = ul;
    } else {
        *ox1 = uf;
        *oy1 = vf;
        *ox2 = ul;
        *oy2 = vl;
    }
    *owidth = std::max(1, outW);
    return 1;
}

// ---------------------------------------------------------------------------------------
// Circle and arc selection: the black pixels of a ring around the indicated circle are
// fitted (algebraically, then again on the band of the found stroke), the stroke's width
// is read along radii, and the pixels within the stroke's width of the fitted circle are
// selected.

namespace {

struct Pix {
    int x, y;
};

struct Circle {
    double cx, cy, r;
};

struct PointD {
    double x, y;
};

// Kasa fit: minimises the algebraic distance; exact for pixels of a full ring and close
// for arcs.
template <class P>
bool fitCircle(const std::vector<P>& pts, Circle* c) {
    if (pts.size() < 3) return false;
    double mx = 0, my = 0;
    for (const P& p : pts) {
        mx += p.x;
        my += p.y;
    }
    mx /= double(pts.size());
    my /= double(pts.size());
    double suu = 0, svv = 0, suv = 0, suuu = 0, svvv = 0, suvv = 0, svuu = 0;
    for (const P& p : pts) {
        const double u = p.x - mx, v = p.y - my;
        suu += u * u;
        svv += v * v;
        suv += u * v;
        suuu += u * u * u;
        svvv += v * v * v;
        suvv += u * v * v;
        svuu += v * u * u;
    }
    const double det = suu * svv - suv * suv;
    if (std::fabs(det) < 1e-9) return false;
    const double r1 = 0.5 * (suuu + suvv), r2 = 0.5 * (svvv + svuu);
    const double uc = (r1 * svv - r2 * suv) / det, vc = (r2 * suu - r1 * suv) / det;
    const double rr = uc * uc + vc * vc + (suu + svv) / double(pts.size());
    if (!(rr > 0)) return false;
    c->cx = uc + mx;
    c->cy = vc + my;
    c->r = std::sqrt(rr);
    return c->r <= kMaxSide;
}

double angleOf(double x, double y, const Circle& c) {
    double a = std::atan2(c.cy - y, x - c.cx);
    if (a < 0) a += kTwoPi;
    return a;
}

// Angle a measured from `from` counter-clockwise, in [0, 2 pi).
double relAngle(double a, double from) {
    double d = std::fmod(a - from, kTwoPi);
    if (d < 0) d += kTwoPi;
    return d;
}

struct Sector {
    bool full = true;
    double from = 0;  // counter-clockwise from `from` over `span`
    double span = kTwoPi;
    bool holds(double a) const { return full || relAngle(a, from) <= span; }
};

// The black pixels between radii ri and ro of (cx, cy) within the sector, by rows.
bool gatherRing(const TPicture* image, int cx, int cy, int ri, int ro, const Sector& sec,
                std::vector<Pix>& out) {
    out.clear();
    const int rows = TPictureRows(image), cols = TPictureColumns(image);
    const long long ro2 = (long long)ro * ro, ri2 = ri > 0 ? (long long)ri * ri : -1;
    const Circle c{double(cx), double(cy), 0.0};
    RunBuffer rb;
    std::vector<Run> runs;
    for (int y = std::max(0, cy - ro); y <= std::min(rows - 1, cy + ro); ++y) {
        const long long dy = y - cy;
        const int so = static_cast<int>(std::sqrt(double(ro2 - dy * dy)));
        int spans[2][2] = {{cx - so, cx + so}, {1, 0}};
        if (ri2 > dy * dy) {
            const int si = static_cast<int>(std::ceil(std::sqrt(double(ri2 - dy * dy))));
            spans[0][1] = cx - si;
            spans[1][0] = cx + si;
            spans[1][1] = cx + so;
        }
        for (auto& sp : spans) {
            const int a = std::max(0, sp[0]), b = std::min(cols - 1, sp[1]);
            if (a > b) continue;
            if (!readColourRuns(image, y, a, b, 1, rb, runs)) return false;
            for (const Run& r : runs)
                for (int x = r.s; x < r.e; ++x) {
                    const long long d2 = (long long)(x - cx) * (x - cx) + dy * dy;
                    if (d2 > ro2 || d2 < ri2) continue;
                    if (!sec.full && !sec.holds(angleOf(x, y, c))) continue;
                    out.push_back({x, y});
                }
        }
    }
    return true;
}

// The black runs along radii through the circle: their most frequent length, and the
// middles of the runs no longer than `limit` (0: all), which lie on the stroke's centre
// line where nothing crosses it.
int radialRuns(const TPicture* image, const Circle& c, const Sector& sec, int limit,
               std::vector<PointD>* middles) {
    std::vector<int> hist(100, 0);
    const double step = std::max(1.0 / std::max(c.r, 1.0), kTwoPi / 20000.0);
    const double span = sec.full ? kTwoPi : sec.span;
    if (middles) middles->clear();
    for (double t = 0; t < span; t += step) {
        const double a = sec.from + t, ux = std::cos(a), uy = -std::sin(a);
        auto blackAt = [&](double d) {
            return d >= 0 && PixelIsBlackTPicture(image, int(std::lround(c.cx + ux * d)),
                                                  int(std::lround(c.cy + uy * d))) != 0;
        };
        // The run at the circle or, failing that, the nearest within three pixels.
        double at = -1;
        for (int k = 0; k <= 3 && at < 0; ++k) {
            if (blackAt(c.r - k))
                at = c.r - k;
            else if (blackAt(c.r + k))
                at = c.r + k;
        }
        if (at < 0) continue;
        int in = 0, out = 0;
        while (in < 60 && blackAt(at - in - 1)) ++in;
        while (out < 60 && blackAt(at + out + 1)) ++out;
        const int n = in + out + 1;
        if (n < 100) ++hist[static_cast<std::size_t>(n)];
        if (middles && (limit == 0 || n <= limit)) {
            const double mid = at + (out - in) / 2.0;
            middles->push_back({c.cx + ux * mid, c.cy + uy * mid});
        }
    }
    return modeLength(hist);
}

std::vector<Pix> band(const std::vector<Pix>& pts, const Circle& c, double half) {
    std::vector<Pix> out;
    for (const Pix& p : pts) {
        const double d = std::hypot(p.x - c.cx, p.y - c.cy);
        if (std::fabs(d - c.r) <= half) out.push_back(p);
    }
    return out;
}

bool outsideBy30(const Circle& c, const IntPoint& p) {
    return std::hypot(p.x - c.cx, p.y - c.cy) - c.r > kSearch;
}

// Finds and fits the stroke of the circle (cx, cy, r0) inside the sector. On success
// `stroke` holds the stroke's pixels within its width of the fitted circle.
bool fitStroke(const TPicture* image, int cx, int cy, int r0, int tol, const Sector& sec,
               const IntPoint* given, int givenCount, Circle* c, int* width,
               std::vector<Pix>* stroke) {
    const int ro = r0 + kSearch, ri = r0 - kSearch;
    if (2 * ro + 1 > kMaxSide) return false;
    if (cx + ro < 0 || cy + ro < 0 || cx - ro > TPictureColumns(image) - 1 ||
        cy - ro > TPictureRows(image) - 1)
        return false;
    std::vector<Pix> ring;
    if (!gatherRing(image, cx, cy, ri, ro, sec, ring)) return false;
    const Circle c0{double(cx), double(cy), double(r0)};
    if (!fitCircle(band(ring, c0, tol), c)) return false;
    // Refit on the middles of the stroke's cross-sections until the circle settles.
    int w = 0;
    std::vector<PointD> middles;
    for (int pass = 0; pass < 8; ++pass) {
        w = radialRuns(image, *c, sec, 0, nullptr);
        if (w == 0 || w + 1 > kMaxWidth) return false;
        radialRuns(image, *c, sec, w + 5, &middles);
        const Circle before = *c;
        if (!fitCircle(middles, c)) return false;
        if (std::fabs(before.cx - c->cx) + std::fabs(before.cy - c->cy) +
                std::fabs(before.r - c->r) <
            0.05)
            break;
    }
    for (int i = 0; i < givenCount; ++i)
        if (outsideBy30(*c, given[i])) return false;
    w = radialRuns(image, *c, sec, 0, nullptr);
    if (w == 0 || w + 1 > kMaxWidth) return false;
    *width = w;
    *stroke = band(ring, *c, w / 2.0 + 1.0);
    return !stroke->empty();
}

bool paintPixels(TPicture* work, const std::vector<Pix>& pts) {
    std::map<int, std::vector<Run>> rows;
    for (const Pix& p : pts) appendPixel(rows[p.y], p.x);
    if (paintRows(work, rows)) return true;
    ClearTPicture(work);
    return false;
}

}  // namespace

int SelectCircleTPicture(TPicture* image, TPicture* work, int cx, int cy, int radius,
                         int /*closing*/, int width, int* ocx, int* ocy, int* oradius,
                         int* owidth) {
    if (radius <= 0) return 0;
    const IntPoint given[3] = {{cx + radius, cy}, {cx - radius, cy}, {cx, cy + radius}};
    Circle c{};
    int w = 0;
    std::vector<Pix> stroke;
    if (!fitStroke(image, cx, cy, radius, seedTolerance(width), Sector{}, given, 3, &c, &w,
                   &stroke))
        return 0;
    if (!paintPixels(work, stroke)) return 0;
    *ocx = int(std::lround(c.cx));
    *ocy = int(std::lround(c.cy));
    *oradius = int(std::lround(c.r));
    *owidth = w;
    return 1;
}

namespace {

// The point of the circle nearest to p, rounded half away from zero.
bool snapToCircle(const IntPoint& p, const Circle& c, IntPoint* out) {
    const double d = std::hypot(p.x - c.cx, p.y - c.cy);
    if (d == 0) return false;
    const double kx = (p.x - c.cx) * c.r / d, ky = (p.y - c.cy) * c.r / d;
    const IntPoint a{int(std::lround(c.cx + kx)), int(std::lround(c.cy + ky))};
    const IntPoint b{int(std::lround(c.cx - kx)), int(std::lround(c.cy - ky))};
    auto dist = [&](IntPoint q) { return std::hypot(q.x - p.x, q.y - p.y); };
    *out = dist(a) < dist(b) ? a : b;
    return true;
}

}  // namespace

int SelectArcTPicture(TPicture* image, TPicture* work, const IntPoint in[3], int /*type*/,
                      int /*closing*/, int width, IntPoint out[3], int* owidth) {
    double gx = 0, gy = 0, gr = 0;
    if (!CircleThroughThreePoints(in[0], in[1], in[2], &gx, &gy, &gr)) {
        TraceError(RAST_ERR_GEOMETRY, "SelectArcTPicture");
        return 0;
    }
    IntPoint p1 = in[0], p3 = in[2];
    const IntPoint p2 = in[1];
    // Clockwise as seen: the ends are exchanged so that the arc runs counter-clockwise.
    const float A = float(p3.y - p1.y), B = float(p1.x - p3.x), C = -(A * p1.x + B * p1.y);
    if (A * p2.x + B * p2.y + C > 0) std::swap(p1, p3);
    const int cx = int(std::lround(gx)), cy = int(std::lround(gy)), r0 = int(std::lround(gr));
    if (r0 <= 0) return 0;
    const Circle g{gx, gy, gr};
    const double aStart = angleOf(p1.x, p1.y, g), aEnd = angleOf(p3.x, p3.y, g);
    double span = relAngle(aEnd, aStart);
    if (span == 0) span = kTwoPi;
    Sector wide;
    const double grow = double(kSearch) / gr;
    if (span + 2 * grow < kTwoPi) {
        wide.full = false;
        wide.from = aStart - grow;
        wide.span = span + 2 * grow;
    }
    Circle c{};
    int w = 0;
    std::vector<Pix> stroke;
    const IntPoint given[3] = {p1, p2, p3};
    if (!fitStroke(image, cx, cy, r0, seedTolerance(width), wide, given, 3, &c, &w, &stroke))
        return 0;
    // The ends: the first stroke pixel from the given start towards the given end, and the
    // first from the end backwards. No stroke pixel between them: no arc.
    double first = 1e300, last = -1;
    for (const Pix& p : stroke) {
        const double t = relAngle(angleOf(p.x, p.y, c), aStart);
        if (t > span) continue;
        first = std::min(first, t);
        last = std::max(last, t);
    }
    if (last < 0 || first >= last) return 0;
    std::vector<Pix> kept;
    for (const Pix& p : stroke) {
        const double t = relAngle(angleOf(p.x, p.y, c), aStart);
        if (t >= first && t <= last) kept.push_back(p);
    }
    auto on = [&](double t) {
        const double a = aStart + t;
        return IntPoint{int(std::lround(c.cx + c.r * std::cos(a))),
                        int(std::lround(c.cy - c.r * std::sin(a)))};
    };
    const IntPoint s = on(first), e = on(last);
    IntPoint m{};
    if (!snapToCircle(p2, c, &m)) return 0;
    if ((m.x == s.x && m.y == s.y) || (m.x == e.x && m.y == e.y)) return 0;
    if (!paintPixels(work, kept)) return 0;
    out[0] = s;
    out[1] = m;
    out[2] = e;
    *owidth = w;
    return 1;
}
