// Object, polyline, segment, speck and window-object picks, and the public selection
// routines with their argument checks.
#include "raster/rselect.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <numeric>
#include <vector>

#include "raster/rselect_internal.h"

using namespace rselimpl;

namespace rselimpl {

bool readColourRuns(const TPicture* p, int y, int x0, int x1, int colour, RunBuffer& rb,
                    std::vector<Run>& out) {
    out.clear();
    if (x0 > x1) return true;
    rb.buf.resize(static_cast<std::size_t>(x1 - x0) + 4);
    if (GetRunsTPicture(p, y, x0, x1, rb.buf.data()) < 0) return false;
    if (colour) {
        for (std::size_t i = 0; rb.buf[2 * i] != -1; ++i)
            out.push_back({std::max(rb.buf[2 * i], x0), std::min(rb.buf[2 * i + 1], x1 + 1)});
        return true;
    }
    int at = x0;
    for (std::size_t i = 0; rb.buf[2 * i] != -1; ++i) {
        const int s = std::max(rb.buf[2 * i], x0);
        if (s > at) out.push_back({at, s});
        at = std::max(at, rb.buf[2 * i + 1]);
    }
    if (at <= x1) out.push_back({at, x1 + 1});
    return true;
}

bool putRuns(TPicture* p, int y, const std::vector<Run>& runs, int colour) {
    if (runs.empty()) return true;
    std::vector<std::int32_t> list;
    list.reserve(runs.size() * 2 + 1);
    for (const Run& r : runs) {
        list.push_back(r.s);
        list.push_back(r.e);
    }
    list.push_back(-1);
    return PutRunsTPicture(p, y, list.data(), colour) != 0;
}

}  // namespace rselimpl

std::int64_t isqrt_round(std::int64_t v) {
    if (v <= 0) return 0;
    auto r = static_cast<std::int64_t>(std::sqrt(static_cast<double>(v)));
    while (r * r > v) --r;
    while ((r + 1) * (r + 1) <= v) ++r;
    // Round: r + 1 when v is nearer (r + 1)^2, that is v > r^2 + r.
    return v > r * r + r ? r + 1 : r;
}

int CircleThroughThreePoints(const IntPoint& a, const IntPoint& b, const IntPoint& c, double* cx,
                             double* cy, double* r) {
    const double ax = a.x, ay = a.y, bx = b.x, by = b.y, qx = c.x, qy = c.y;
    const double d = 2.0 * (ax * (by - qy) + bx * (qy - ay) + qx * (ay - by));
    if (std::fabs(d) < 1e-9) return 0;
    const double a2 = ax * ax + ay * ay, b2 = bx * bx + by * by, c2 = qx * qx + qy * qy;
    *cx = (a2 * (by - qy) + b2 * (qy - ay) + c2 * (ay - by)) / d;
    *cy = (a2 * (qx - bx) + b2 * (ax - qx) + c2 * (bx - ax)) / d;
    *r = std::hypot(ax - *cx, ay - *cy);
    return 1;
}

// ---------------------------------------------------------------------------------------
// Seed pick.

namespace {

// The runs of `colour` in row y that overlap columns a..b, each widened to its true extent
// within the window.
bool runsThrough(const TPicture* p, int y, int a, int b, const IntWindow& w, int colour,
                 RunBuffer& rb, std::vector<Run>& runs, std::vector<Run>& out) {
    int lo = a, hi = b;
    for (;;) {
        if (!readColourRuns(p, y, lo, hi, colour, rb, runs)) return false;
        if (!runs.empty() && runs.front().s == lo && lo > w.xmin && runs.front().e > a) {
            lo = std::max(w.xmin, lo - 256);
            continue;
        }
        if (!runs.empty() && runs.back().e == hi + 1 && hi < w.xmax && runs.back().s <= b) {
            hi = std::min(w.xmax, hi + 256);
            continue;
        }
        break;
    }
    out.clear();
    for (const Run& r : runs)
        if (r.e - 1 >= a && r.s <= b) out.push_back(r);
    return true;
}

}  // namespace

int SelectObjectTPicture(TPicture* source, TPicture* destination, const IntWindow& w, int colour,
                         const IntPoint* seeds, int count) {
    struct Span {
        int a, b, y;
    };
    std::vector<Span> stack;
    RunBuffer rb;
    std::vector<Run> scratch, runs;
    // Takes the runs out of the source and paints them into the destination.
    auto take = [&](int y) -> bool {
        if (!putRuns(source, y, runs, colour ? 0 : 1)) return false;
        if (!putRuns(destination, y, runs, 1)) {
            putRuns(source, y, runs, colour);
            return false;
        }
        for (const Run& r : runs)
            stack.push_back({std::max(r.s - 1, w.xmin), std::min(r.e, w.xmax), y});
        return true;
    };
    auto fail = [&]() {
        if (colour)
            TPictureOrTPicture(source, destination, 1);
        else
            TPictureAndNotTPicture(source, destination, 1);
        return 0;
    };
    for (int i = 0; i < count; ++i) {
        const IntPoint s = seeds[i];
        if (s.x < w.xmin || s.x > w.xmax || s.y < w.ymin || s.y > w.ymax) continue;
        if (!runsThrough(source, s.y, s.x, s.x, w, colour, rb, scratch, runs)) return fail();
        if (runs.empty()) continue;
        if (!take(s.y)) return fail();
        while (!stack.empty()) {
            const Span sp = stack.back();
            stack.pop_back();
            for (int y : {sp.y - 1, sp.y + 1}) {
                if (y < w.ymin || y > w.ymax) continue;
                if (!runsThrough(source, y, sp.a, sp.b, w, colour, rb, scratch, runs))
                    return fail();
                if (!runs.empty() && !take(y)) return fail();
            }
        }
    }
    return 1;
}

int SelectPolyLineObjectsTPicture(TPicture* source, TPicture* destination, IntWindow w, int colour,
                                  const IntPoint* v, int count) {
    TPicture* work = AllocTPictureLike(source);
    if (!work) return 0;
    for (int i = 0; i + 1 < count || (count == 1 && i == 0); ++i) {
        const IntPoint a = v[i], b = count == 1 ? v[i] : v[i + 1];
        if (!DrawThinLineTPicture(work, a.x, a.y, b.x, b.y, 1)) {
            FreeTPicture(work);
            return 0;
        }
    }
    w.xmin = std::max(w.xmin, 0);
    w.ymin = std::max(w.ymin, 0);
    w.xmax = std::min(w.xmax, TPictureColumns(source) - 1);
    w.ymax = std::min(w.ymax, TPictureRows(source) - 1);
    if (w.xmin > w.xmax || w.ymin > w.ymax ||
        !FillRectangleTPicture(destination, w.xmin, w.ymin, w.xmax, w.ymax, 1)) {
        ClearTPicture(destination);
        FreeTPicture(work);
        return 0;
    }
    TPictureAndTPicture(work, destination, 1);
    IntPoint seed{-1, -1};
    RunBuffer rb;
    std::vector<Run> runs;
    for (int y = w.ymin; y <= w.ymax && seed.x < 0; ++y) {
        if (!readColourRuns(work, y, w.xmin, w.xmax, 1, rb, runs)) break;
        if (!runs.empty()) seed = {runs.front().s, y};
    }
    if (seed.x < 0) {
        FreeTPicture(work);
        return 0;
    }
    bool ok;
    if (colour) {
        ok = TPictureAndNotTPicture(work, source, 0) && TPictureOrTPicture(source, work, 0);
        if (ok) ok = SelectObjectTPicture(source, destination, w, colour, &seed, 1) != 0;
        TPictureAndNotTPicture(source, work, 0);
        if (ok) TPictureAndNotTPicture(destination, work, 1);
    } else {
        ok = TPictureAndTPicture(work, source, 0) && TPictureAndNotTPicture(source, work, 0);
        if (ok) ok = SelectObjectTPicture(source, destination, w, colour, &seed, 1) != 0;
        TPictureOrTPicture(source, work, 0);
        if (ok) TPictureAndNotTPicture(destination, work, 1);
    }
    FreeTPicture(work);
    if (!ok) return 0;
    return TPictureIsWhite(destination) ? 0 : 1;
}

// ---------------------------------------------------------------------------------------
// Connected objects of a window: labelled run by run, then filtered by size and position.

namespace {

struct RunObjectFilter {
    int lower;
    int upper;
    bool speckle;  // speckle size test, else window-object size test
    bool keepInRange;
    IntWindow inner;
};

int findRoot(std::vector<int>& parent, int i) {
    while (parent[static_cast<std::size_t>(i)] != i) {
        parent[static_cast<std::size_t>(i)] =
            parent[static_cast<std::size_t>(parent[static_cast<std::size_t>(i)])];
        i = parent[static_cast<std::size_t>(i)];
    }
    return i;
}

int selectRunObjects(TPicture* source, TPicture* destination, const IntWindow& scan, int colour,
                     const RunObjectFilter& f) {
    struct RowRun {
        int y, s, e;
    };
    std::vector<RowRun> all;
    std::vector<int> parent;
    RunBuffer rb;
    std::vector<Run> runs;
    std::size_t prevBegin = 0, prevEnd = 0;
    for (int y = scan.ymin; y <= scan.ymax; ++y) {
        if (!readColourRuns(source, y, scan.xmin, scan.xmax, colour, rb, runs)) return 0;
        const std::size_t begin = all.size();
        std::size_t p = prevBegin;
        for (const Run& r : runs) {
            const int id = static_cast<int>(all.size());
            all.push_back({y, r.s, r.e});
            parent.push_back(id);
            // Runs of the row before that overlap, corners included.
            while (p < prevEnd && all[p].e < r.s) ++p;
            for (std::size_t q = p; q < prevEnd && all[q].s <= r.e; ++q) {
                const int a = findRoot(parent, id), b = findRoot(parent, static_cast<int>(q));
                if (a != b) parent[static_cast<std::size_t>(std::max(a, b))] = std::min(a, b);
            }
        }
        prevBegin = begin;
        prevEnd = all.size();
    }
    if (all.empty()) return 0;
    struct Box {
        int xmin = 1 << 30, ymin = 1 << 30, xmax = -1, ymax = -1;
    };
    std::vector<Box> box(all.size());
    for (std::size_t i = 0; i < all.size(); ++i) {
        Box& b = box[static_cast<std::size_t>(findRoot(parent, static_cast<int>(i)))];
        b.xmin = std::min(b.xmin, all[i].s);
        b.xmax = std::max(b.xmax, all[i].e - 1);
        b.ymin = std::min(b.ymin, all[i].y);
        b.ymax = std::max(b.ymax, all[i].y);
    }
    std::vector<char> keep(all.size(), 0);
    int kept = 0;
    for (std::size_t i = 0; i < all.size(); ++i) {
        if (parent[i] != static_cast<int>(i)) continue;
        const Box& b = box[i];
        const int dx = b.xmax - b.xmin, dy = b.ymax - b.ymin;
        bool inRange;
        if (f.speckle)
            inRange = f.lower <= dx && dx <= f.upper && f.lower <= dy && dy <= f.upper;
        else
            inRange = (dx >= f.lower || dy >= f.lower) && dx <= f.upper && dy <= f.upper;
        const bool inside = b.xmin >= f.inner.xmin && b.xmax <= f.inner.xmax &&
                            b.ymin >= f.inner.ymin && b.ymax <= f.inner.ymax;
        if (inRange == f.keepInRange && inside) {
            keep[i] = 1;
            ++kept;
        }
    }
    if (kept == 0) return 0;
    std::vector<Run> out;
    std::size_t i = 0;
    while (i < all.size()) {
        const int y = all[i].y;
        out.clear();
        for (; i < all.size() && all[i].y == y; ++i)
            if (keep[static_cast<std::size_t>(findRoot(parent, static_cast<int>(i)))])
                out.push_back({all[i].s, all[i].e});
        if (!putRuns(destination, y, out, 1)) {
            ClearTPicture(destination);
            return 0;
        }
    }
    return 1;
}

IntWindow widen(const TPicture* p, const IntWindow& w, int by) {
    return {std::max(w.xmin - by, 0), std::max(w.ymin - by, 0),
            std::min(w.xmax + by, TPictureColumns(p) - 1),
            std::min(w.ymax + by, TPictureRows(p) - 1)};
}

}  // namespace

int SelectSpecklesTPicture(TPicture* source, TPicture* destination, const IntWindow& w, int colour,
                           int size) {
    const IntWindow scan = widen(source, w, size);
    if (scan.xmin > scan.xmax || scan.ymin > scan.ymax) return 0;
    RunObjectFilter f{
        0,
        size,
        true,
        true,
        {std::max(w.xmin, 0), std::max(w.ymin, 0), std::min(w.xmax, TPictureColumns(source) - 5),
         std::min(w.ymax, TPictureRows(source) - 5)}};
    return selectRunObjects(source, destination, scan, colour, f);
}

int SelectWindowObjectsTPicture(TPicture* source, TPicture* destination, const IntWindow& w,
                                int colour, int lower, int upper, int outside) {
    const IntWindow scan = widen(source, w, upper);
    if (scan.xmin > scan.xmax || scan.ymin > scan.ymax) return 0;
    RunObjectFilter f{
        lower,
        upper,
        false,
        outside == 0,
        {std::max(w.xmin, 0), std::max(w.ymin, 0), std::min(w.xmax, TPictureColumns(source) - 5),
         std::min(w.ymax, TPictureRows(source) - 5)}};
    return selectRunObjects(source, destination, scan, colour, f);
}

// ---------------------------------------------------------------------------------------
// Segment pick: follows the stroke cross-section by cross-section, across rows for
// strokes nearer the vertical and across columns for strokes nearer the horizontal, and
// stops where the cross-section forks, ends or grows into a crossing.

namespace {

struct SegmentReader {
    const TPicture* p;
    IntWindow w;
    bool columns;  // cross-sections are image columns
    RunBuffer rb;
    std::vector<Run> runs;

    int lineMin() const { return columns ? w.xmin : w.ymin; }
    int lineMax() const { return columns ? w.xmax : w.ymax; }
    int acrossMin() const { return columns ? w.ymin : w.xmin; }
    int acrossMax() const { return columns ? w.ymax : w.xmax; }
    bool black(int line, int at) const {
        return columns ? PixelIsBlackTPicture(p, line, at) : PixelIsBlackTPicture(p, at, line);
    }
    // The black runs of cross-section `line` between a and b.
    bool read(int line, int a, int b, std::vector<Run>& out) {
        a = std::max(a, acrossMin());
        b = std::min(b, acrossMax());
        out.clear();
        if (a > b) return true;
        if (!columns) return readColourRuns(p, line, a, b, 1, rb, out);
        int s = -1;
        for (int i = a; i <= b + 1; ++i) {
            const bool on = i <= b && black(line, i);
            if (on && s < 0) s = i;
            if (!on && s >= 0) {
                out.push_back({s, i});
                s = -1;
            }
        }
        return true;
    }
    // The run through `at` extended to its ends (at most `reach` each way).
    Run through(int line, int at, int reach) const {
        int s = at, e = at + 1;
        while (s - 1 >= acrossMin() && at - s < reach && black(line, s - 1)) --s;
        while (e <= acrossMax() && e - at < reach && black(line, e)) ++e;
        return {s, e};
    }
};

}  // namespace

int SelectSegmentTPicture(TPicture* source, TPicture* destination, const IntWindow& w,
                          IntPoint pt) {
    if (pt.x < w.xmin || pt.x + 1 > w.xmax || pt.y < w.ymin || pt.y > w.ymax) return 0;
    const int rowDpi = static_cast<int>(rastGetImageRowDPI(source));
    const int dpi = rowDpi > 0 ? rowDpi : 200;
    const int span = std::max(1, std::min({dpi, w.xmax - w.xmin, w.ymax - w.ymin}));
    // The start pixel: the point or the nearest black pixel by city-block distance.
    IntPoint start{-1, -1};
    if (PixelIsBlackTPicture(source, pt.x, pt.y)) {
        start = pt;
    } else {
        const int e = span / 4;
        int best = 1000;
        RunBuffer rb;
        std::vector<Run> runs;
        const int y0 = std::max(w.ymin, pt.y - e);
        const int y1 = std::min(w.ymax, y0 + 2 * e);
        for (int y = y0; y <= y1; ++y) {
            if (!readColourRuns(source, y, std::max(w.xmin, pt.x - e), std::min(w.xmax, pt.x + e),
                                1, rb, runs))
                return 0;
            for (const Run& r : runs) {
                const int x = std::clamp(pt.x, r.s, r.e - 1);
                const int d = std::abs(x - pt.x) + std::abs(y - pt.y);
                if (d < best) {
                    best = d;
                    start = {x, y};
                }
            }
        }
        if (start.x < 0) return 0;
    }
    // Cut across the stroke: the shorter of the row and the column run through the start.
    SegmentReader rows{source, w, false, {}, {}};
    SegmentReader cols{source, w, true, {}, {}};
    const Run hr = rows.through(start.y, start.x, span);
    const Run vr = cols.through(start.x, start.y, span);
    SegmentReader& rd = (hr.e - hr.s) <= (vr.e - vr.s) ? rows : cols;
    const int line0 = rd.columns ? start.x : start.y;
    const Run first = rd.columns ? vr : hr;
    const int width = first.e - first.s;
    const int grow = std::max(3, width);

    struct Piece {
        bool columns;
        int line;
        Run run;
    };
    std::vector<Piece> pieces;
    // What the pick has painted, by orientation and line: a trace that comes back onto its
    // own runs has gone round a loop and stops there.
    std::map<std::pair<bool, int>, std::vector<Run>> painted;
    auto isPainted = [&](bool columns, int line, const Run& r) {
        const auto it = painted.find({columns, line});
        if (it == painted.end()) return false;
        for (const Run& q : it->second)
            if (q.s < r.e && r.s < q.e) return true;
        return false;
    };
    auto paint = [&](bool columns, int line, const Run& r) {
        pieces.push_back({columns, line, r});
        painted[{columns, line}].push_back(r);
    };
    paint(rd.columns, line0, first);
    // A branch is significant when it reaches a tenth of an inch (and no more than half the
    // span) beyond where it leaves the stroke.
    const int budget = std::max(1, std::min(dpi / 10, span / 2));
    bool readOk = true;
    std::vector<Run> cand;
    // The runs of `line` that overlap p (a run touching it at a corner counts).
    auto overlapping = [&](SegmentReader& rdr, int line, const Run& p, std::vector<Run>& out) {
        out.clear();
        if (!rdr.read(line, p.s - 1 - span / 2, p.e + span / 2, cand)) {
            readOk = false;
            return;
        }
        for (const Run& r : cand)
            if (r.e >= p.s && r.s <= p.e) out.push_back(r);
    };
    // How far a branch reaches from run r: rows followed plus its spread, up to the budget; a
    // branch that forks again counts as reaching it.
    auto reach = [&](SegmentReader& rdr, int line, Run r, int dir) {
        const int s0 = r.s, e0 = r.e;
        int lo = r.s, hi = r.e, steps = 0, measure = 0;
        std::vector<Run> nx;
        for (int l = line + dir; l >= rdr.lineMin() && l <= rdr.lineMax(); l += dir) {
            overlapping(rdr, l, r, nx);
            if (nx.empty() || isPainted(rdr.columns, l, nx.front())) break;
            if (nx.size() >= 2) return budget;
            r = nx.front();
            lo = std::min(lo, r.s);
            hi = std::max(hi, r.e);
            ++steps;
            measure = std::max(0, hi - e0) + std::max(0, s0 - lo) + steps;
            if (measure >= budget) return budget;
        }
        return measure;
    };
    struct Trace {
        SegmentReader* rdr;
        SegmentReader* other;
        int from;
        Run prev;
        int dir;
    };
    // Follows the stroke from a cross-section in one direction. A cross-section that grows
    // well beyond the stroke's width on both sides is a crossing and the trace stops before
    // it; one that grows on one side only is a corner: the trace takes the corner and goes
    // on along the other leg, across the other way. Where the stroke forks, the trace stops
    // when two or more branches are significant and otherwise paints every branch and
    // follows each.
    SegmentReader& other0 = rd.columns ? rows : cols;
    std::vector<Trace> todo{{&rd, &other0, line0, first, 1}, {&rd, &other0, line0, first, -1}};
    std::vector<Run> next, behind;
    while (!todo.empty() && readOk) {
        Trace t = todo.back();
        todo.pop_back();
        SegmentReader& rdr = *t.rdr;
        SegmentReader& oth = *t.other;
        Run prev = t.prev;
        const int dir = t.dir;
        for (int line = t.from + dir; line >= rdr.lineMin() && line <= rdr.lineMax(); line += dir) {
            overlapping(rdr, line, prev, next);
            if (next.empty()) break;  // the stroke ends
            if (next.size() >= 2) {   // a fork ahead
                int significant = 0;
                for (const Run& b : next)
                    if (reach(rdr, line, b, dir) >= budget) ++significant;
                if (significant > 1) break;
                for (const Run& b : next)
                    if (!isPainted(rdr.columns, line, b)) {
                        paint(rdr.columns, line, b);
                        todo.push_back({&rdr, &oth, line, b, dir});
                    }
                break;
            }
            const Run r = next.front();
            if (isPainted(rdr.columns, line, r)) break;  // round a loop
            // A fork behind: another stroke joins the cross-section from the side the
            // trace came from.
            overlapping(rdr, line - dir, r, behind);
            if (behind.size() >= 2) {
                std::vector<Run> joined;
                for (const Run& b : behind)
                    if (!(b.s == prev.s && b.e == prev.e) &&
                        !isPainted(rdr.columns, line - dir, b) &&
                        reach(rdr, line - dir, b, -dir) >= budget)
                        joined.push_back(b);
                if (joined.size() > 1) break;
                for (const Run& b : joined) {
                    paint(rdr.columns, line - dir, b);
                    todo.push_back({&rdr, &oth, line - dir, b, -dir});
                }
            }
            if (r.e - r.s <= width + grow) {
                paint(rdr.columns, line, r);
                prev = r;
                continue;
            }
            const bool right = r.e > prev.e + grow && r.s >= prev.s - grow;
            const bool left = r.s < prev.s - grow && r.e <= prev.e + grow;
            if (right == left) break;
            // The corner block: its cross-sections as far as the incoming stroke runs.
            std::vector<std::pair<int, Run>> block;
            Run cur = r;
            int after = line;
            for (int l = line; l >= rdr.lineMin() && l <= rdr.lineMax(); l += dir) {
                after = l + dir;
                if (l != line) {
                    overlapping(rdr, l, cur, next);
                    if (next.size() != 1 || next.front().e - next.front().s <= width + grow) {
                        after = l;
                        break;
                    }
                    cur = next.front();
                }
                const Run part = right ? Run{cur.s, std::min(cur.e, prev.e)}
                                       : Run{std::max(cur.s, prev.s), cur.e};
                if (isPainted(rdr.columns, l, part)) break;
                block.emplace_back(l, part);
            }
            // Where the incoming stroke goes on beyond the block, the stroke was only joined
            // from the side: no corner, the trace ends before the junction.
            bool goesOn = false;
            if (after >= rdr.lineMin() && after <= rdr.lineMax()) {
                overlapping(rdr, after, prev, next);
                for (const Run& q : next)
                    if (q.e - q.s <= width + grow) goesOn = true;
            }
            if (goesOn || block.empty()) break;
            for (const auto& [l, part] : block) paint(rdr.columns, l, part);
            const int last = block.back().first;
            const int mid = (line + last) / 2;
            const int turnAt = right ? prev.e - 1 : prev.s;
            todo.push_back({&oth, &rdr, turnAt, oth.through(turnAt, mid, span), right ? 1 : -1});
            break;
        }
    }
    if (!readOk) return 0;
    for (const Piece& pc : pieces) {
        bool ok;
        if (!pc.columns) {
            ok = PutSpanTPicture(destination, pc.line, pc.run.s, pc.run.e - 1, 1) != 0;
        } else {
            ok = true;
            for (int y = pc.run.s; y < pc.run.e && ok; ++y)
                ok = SetPixelTPicture(destination, pc.line, y, 1) != 0;
        }
        if (!ok) return 0;
    }
    return 1;
}

// ---------------------------------------------------------------------------------------
// Public routines.

namespace {

bool noImage(const char* name, const void* a, const void* b) {
    if (!a || !b) {
        TraceError(RAST_ERR_NO_IMAGE, name);
        return true;
    }
    return false;
}
bool missing(const char* name, const void* p) {
    if (!p) {
        TraceError(RAST_ERR_NO_ARGUMENT, name);
        return true;
    }
    return false;
}
IntWindow toWindow(const G_EXTENTS& e) {
    return {static_cast<int>(e.xmin), static_cast<int>(e.ymin), static_cast<int>(e.xmax),
            static_cast<int>(e.ymax)};
}
std::vector<IntPoint> toPoints(const G_PGON& p) {
    std::vector<IntPoint> out;
    const int n = std::max(0, p.vertcnt);
    if (!p.vertlst) return out;
    out.reserve(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i)
        out.push_back({static_cast<int>(p.vertlst[i].x), static_cast<int>(p.vertlst[i].y)});
    return out;
}
bool sameSize(const TPicture* a, const TPicture* b, const char* name) {
    if (TPictureRows(a) != TPictureRows(b) || TPictureColumns(a) != TPictureColumns(b)) {
        TraceError(RAST_ERR_RANGE, name);
        return false;
    }
    return true;
}

// The checks of the pick routines, in their order: the images, the point or list, the
// window, the graphics context (when the routine takes one), one size for both images.
bool pickArgumentsOk(const char* name, rastImage source, rastImage destination, const void* what,
                     const void* window, bool takesGc, rastGC gc) {
    if (noImage(name, source, destination) || missing(name, what) || missing(name, window))
        return false;
    if (takesGc && !gc) {
        TraceError(RAST_ERR_NO_GC, name);
        return false;
    }
    return sameSize(source, destination, name);
}

// The checks of the line, circle and arc selections, in their order: the images, the
// shape, the two results, the type and the closing flag, one size for both images.
bool shapeArgumentsOk(const char* name, rastImage source, rastImage destination, const void* shape,
                      const void* result, const void* resultWidth, int type, int closing) {
    if (noImage(name, source, destination) || missing(name, shape) || missing(name, result) ||
        missing(name, resultWidth))
        return false;
    if (type < 0 || type > 2 || (closing != 0 && closing != 1)) {
        TraceError(RAST_ERR_RANGE, name);
        return false;
    }
    return sameSize(source, destination, name);
}

}  // namespace

int rastSelectObject(rastImage source, rastImage destination, const G_POINT* point,
                     const G_EXTENTS* window, rastGC gc) {
    if (!pickArgumentsOk("rastSelectObject", source, destination, point, window, true, gc))
        return 0;
    const IntPoint seed{static_cast<int>(point->x), static_cast<int>(point->y)};
    return SelectObjectTPicture(source, destination, toWindow(*window), gc->colour, &seed, 1);
}

int rastSelectSegment(rastImage source, rastImage destination, const G_POINT* point,
                      const G_EXTENTS* window) {
    if (!pickArgumentsOk("rastSelectSegment", source, destination, point, window, false, nullptr))
        return 0;
    return SelectSegmentTPicture(source, destination, toWindow(*window),
                                 {static_cast<int>(point->x), static_cast<int>(point->y)});
}

int rastSelectObjectPoints(rastImage source, rastImage destination, const G_PGON* points,
                           const G_EXTENTS* window, rastGC gc) {
    if (!pickArgumentsOk("rastSelectObjectPoints", source, destination, points, window, true, gc))
        return 0;
    const std::vector<IntPoint> seeds = toPoints(*points);
    return SelectObjectTPicture(source, destination, toWindow(*window), gc->colour, seeds.data(),
                                static_cast<int>(seeds.size()));
}

int rastSelectObjectPolyLines(rastImage source, rastImage destination, const G_PGON* polyline,
                              const G_EXTENTS* window, rastGC gc) {
    if (!pickArgumentsOk("rastSelectObjectPolyLines", source, destination, polyline, window, true,
                         gc))
        return 0;
    const std::vector<IntPoint> v = toPoints(*polyline);
    if (v.empty()) return 0;
    return SelectPolyLineObjectsTPicture(source, destination, toWindow(*window), gc->colour,
                                         v.data(), static_cast<int>(v.size()));
}

int rastSelectWindowObjects(rastImage source, rastImage destination, const G_EXTENTS* window,
                            int colour, double lower, double upper, int outside) {
    const char* name = "rastSelectWindowObjects";
    if (noImage(name, source, destination) || missing(name, window)) return 0;
    if (!sameSize(source, destination, name)) return 0;
    return SelectWindowObjectsTPicture(source, destination, toWindow(*window), colour,
                                       static_cast<int>(lower), static_cast<int>(upper),
                                       outside) != 0;
}

int rastSelectSpeckles(rastImage source, rastImage destination, const G_EXTENTS* window, rastGC gc,
                       double size) {
    const char* name = "rastSelectSpeckles";
    if (noImage(name, source, destination) || missing(name, window)) return 0;
    if (!gc) {
        TraceError(RAST_ERR_NO_GC, name);
        return 0;
    }
    if (!sameSize(source, destination, name)) return 0;
    return SelectSpecklesTPicture(source, destination, toWindow(*window), gc->colour,
                                  static_cast<int>(size)) != 0;
}

int rastSelectLine(rastImage source, rastImage destination, const G_LINE* line, int type,
                   int closing, int width, G_LINE* result, double* resultWidth) {
    if (!shapeArgumentsOk("rastSelectLine", source, destination, line, result, resultWidth, type,
                          closing))
        return 0;
    const int x1 = static_cast<int>(line->x1), y1 = static_cast<int>(line->y1);
    const int x2 = static_cast<int>(line->x2), y2 = static_cast<int>(line->y2);
    if (x1 == x2 && y1 == y2) return 0;
    int o[4], w = 0;
    if (!SelectLineTPicture(source, destination, x1, y1, x2, y2, type, closing, width, &o[0], &o[1],
                            &o[2], &o[3], &w))
        return 0;
    *result = G_LINE{double(o[0]), double(o[1]), double(o[2]), double(o[3])};
    *resultWidth = w;
    return 1;
}

int rastSelectCircle(rastImage source, rastImage destination, const G_CIRC* circle, int closing,
                     int width, G_CIRC* result, double* resultWidth) {
    const char* name = "rastSelectCircle";
    // The circle has no type: 0 passes the type check.
    if (!shapeArgumentsOk(name, source, destination, circle, result, resultWidth, 0, closing))
        return 0;
    if (!(circle->radius > 1.0)) {
        TraceError(RAST_ERR_GEOMETRY, name);
        return 0;
    }
    int cx = 0, cy = 0, r = 0, w = 0;
    if (!SelectCircleTPicture(source, destination, static_cast<int>(std::lround(circle->xcenter)),
                              static_cast<int>(std::lround(circle->ycenter)),
                              static_cast<int>(std::lround(circle->radius)), closing, width, &cx,
                              &cy, &r, &w))
        return 0;
    *result = G_CIRC{double(cx), double(cy), double(r)};
    *resultWidth = w;
    return 1;
}

int rastSelectArc(rastImage source, rastImage destination, const G_ARC* arc, int type, int closing,
                  int width, G_ARC* result, double* resultWidth) {
    const char* name = "rastSelectArc";
    if (!shapeArgumentsOk(name, source, destination, arc, result, resultWidth, type, closing))
        return 0;
    constexpr double kTwoPi = 6.283185307179586;
    double a0 = arc->stangle, a1 = arc->endangle;
    const double am = a1 > a0 ? (a0 + a1) / 2.0 : (a0 + a1 + kTwoPi) / 2.0;
    auto at = [&](double a) {
        return IntPoint{static_cast<int>(arc->xcenter + arc->radius * std::cos(a)),
                        static_cast<int>(arc->ycenter - arc->radius * std::sin(a))};
    };
    const IntPoint in[3] = {at(a0), at(am), at(a1)};
    auto same = [](IntPoint p, IntPoint q) { return p.x == q.x && p.y == q.y; };
    if (same(in[0], in[1]) || same(in[1], in[2]) || same(in[0], in[2])) return 0;
    IntPoint out[3];
    int w = 0;
    if (!SelectArcTPicture(source, destination, in, type, closing, width, out, &w)) return 0;
    double cx = 0, cy = 0, r = 0;
    // Three found points on one line give no arc: the selection fails instead of passing
    // a zero circle for a success.
    if (!CircleThroughThreePoints(out[0], out[1], out[2], &cx, &cy, &r)) {
        TraceError(RAST_ERR_GEOMETRY, name);
        ClearTPicture(destination);
        return 0;
    }
    auto angle = [&](IntPoint p) {
        double a = std::atan2(cy - p.y, p.x - cx);
        if (a < 0) a += kTwoPi;
        return a;
    };
    *result = G_ARC{cx, cy, r, angle(out[0]), angle(out[2])};
    *resultWidth = w;
    return 1;
}
