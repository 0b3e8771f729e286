// Segment pick: follows a stroke cross-section by cross-section with trackers. A row
// tracker reads source rows; a column tracker reads the rows of a transposed square copy
// of the source, that is source columns, so that its runs always cut across the stroke.
// Each step classifies how the run changed: a run that grows on one side only is a corner
// and the trace turns, one that grows on both sides is a crossing and the trace stops.
// Where runs split or join, short look-ahead traces decide whether the branches matter.
#include <algorithm>
#include <cstdlib>
#include <memory>
#include <vector>

#include "raster/rselect.h"
#include "raster/rselect_internal.h"

using namespace rselimpl;

namespace {

using Picture = std::shared_ptr<TPicture>;

struct Tracker {
    Picture image;  // what it reads: the source, or its own transposed copy
    int paint = 0;  // what it paints into: a Target
    int xmin = 0, ymin = 0, xmax = 0, ymax = 0;  // limits in its own coordinates, inclusive
    int ox = 0, oy = 0;                          // copy origin in the source (column trackers)
    bool column = false;
    int s = 0, e = 0, row = 0;  // current run, end excluded
    int ps = 0, pe = 0;         // previous run
    int ref = 0;                // previous run's length when the step began
    int span = 0;               // rows across the run that made it by turning
    int dir = 1;
    int code = 0;
    bool zone = false;  // rows exR0 .. exR1 are read only within columns exC0 .. exC1
    int exR0 = 0, exR1 = 0, exC0 = 0, exC1 = 0;
    std::vector<Run> cur, prev;
    std::size_t cursor = 0;
    int len() const { return e - s; }
};

enum class Side { behind, ahead };

// The images trackers paint into: the destination, the column destination (transposed)
// and the scratch images of look-aheads in either orientation.
enum Target : int { kDestination, kColumnDestination, kRowScratch, kColumnScratch, kTargets };

bool overlaps(const Run& r, int s, int e) { return r.e >= s && r.s <= e; }

class SegmentPick {
public:
    SegmentPick(TPicture* source, TPicture* destination, const IntWindow& w)
        : source_(source), destination_(destination), w_(w) {}
    ~SegmentPick() {
        for (int k = kColumnDestination; k < kTargets; ++k)
            if (images_[k]) FreeTPicture(images_[k]);
    }
    int run(IntPoint pt);

private:
    int clampX(int x) const { return std::max(std::min(x, w_.xmax - W_), w_.xmin); }
    int clampY(int y) const { return std::max(std::min(y, w_.ymax - W_), w_.ymin); }
    bool cutCopy(Tracker& t, int x, int y);
    bool recut(Tracker& t, bool along);
    bool readRow(Tracker& t);
    bool takeRun(Tracker& t);
    int classify(const Tracker& t) const;
    bool paintRun(Tracker& t);
    bool painted(const Tracker& t);
    int follow(Tracker& t, int budget, bool paintMode);
    int countBranches(const Tracker& t, int budget, bool paintMode, Side side);
    bool turn(const Tracker& t, Tracker& n);
    bool checkTurn(Tracker& t);
    void measureSpread(const Tracker& t, int dir, int& lo, int& hi);

    TPicture* source_;
    TPicture* destination_;
    IntWindow w_;
    int W_ = 1, T_ = 1;
    // Made when first painted: most picks never look ahead.
    TPicture* images_[kTargets] = {};
    TPicture* target(int k);
    // Source columns and rows the column destination received.
    int colLo_ = 1 << 30, colHi_ = -1, rowLo_ = 1 << 30, rowHi_ = -1;
    bool mergeColumns();
    Tracker rowTemplate_{}, colTemplate_{};
    RunBuffer rb_;
    std::vector<std::int32_t> paintedRuns_;
    bool failed_ = false;
};

// A W by W copy of the source at (x, y), held inside the window and transposed.
bool SegmentPick::cutCopy(Tracker& t, int x, int y) {
    x = clampX(x);
    y = clampY(y);
    const G_EXTENTS win{double(x), double(y), double(x + W_), double(y + W_)};
    TPicture* copy = rastScaleImageWindow(source_, &win, W_, W_);
    if (!copy || !MirrorDiagonalTPicture(copy)) {
        if (copy) FreeTPicture(copy);
        failed_ = true;
        return false;
    }
    t.image = Picture(copy, FreeTPicture);
    t.ox = x;
    t.oy = y;
    t.xmin = t.ymin = 0;
    t.xmax = t.ymax = W_ - 1;
    return true;
}

// A new copy for a column tracker that leaves its copy along the stroke (`along`) or
// whose run touches a side of it. The tracker's coordinates follow the copy; its reading
// zone is kept in place on the source.
bool SegmentPick::recut(Tracker& t, bool along) {
    int dx = 0, dy = 0;
    if (along) {
        if (t.row >= W_)
            dx = t.row - 1;
        else if (t.row < 0)
            dx = t.row - W_ + 1;
    } else {
        if (t.s == 0)
            dy = t.e - W_;
        else if (t.e == W_)
            dy = t.s - 1;
    }
    const int ox = t.ox, oy = t.oy;
    dx = clampX(ox + dx) - ox;
    dy = clampY(oy + dy) - oy;
    // A copy held at the window's side already shows all there is across the stroke:
    // the run is taken as it is. Along the stroke the window's end ends the trace.
    if (dx == 0 && dy == 0) return !along;
    if (!cutCopy(t, ox + dx, oy + dy)) return false;
    t.row -= dx;
    t.exR0 -= dx;
    t.exR1 -= dx;
    if (dy != 0) {
        t.s -= dy;
        t.e -= dy;
        t.ps -= dy;
        t.pe -= dy;
        t.exC0 -= dy;
        t.exC1 -= dy;
        if (!along) {
            const int row = t.row;
            t.row = row - t.dir;
            if (t.row >= 0 && t.row < W_ && !readRow(t)) return false;
            t.row = row;
            if (!readRow(t) || t.cursor >= t.cur.size()) return false;
            t.s = t.cur[t.cursor].s;
            t.e = t.cur[t.cursor].e;
            ++t.cursor;
        }
    }
    return true;
}

bool SegmentPick::readRow(Tracker& t) {
    if (t.row < t.ymin || t.row > t.ymax) {
        if (!t.column || !recut(t, true)) return false;
    }
    std::swap(t.cur, t.prev);
    int a = t.xmin, b = t.xmax;
    if (!t.column) {
        a = std::max(t.xmin, t.s - W_ / 2);
        b = std::min(t.xmax, t.e + W_ / 2);
    }
    if (t.zone && t.row >= t.exR0 && t.row <= t.exR1) {
        a = std::max(a, t.exC0);
        b = std::min(b, t.exC1);
    }
    if (!readColourRuns(t.image.get(), t.row, a, b, 1, rb_, t.cur)) {
        failed_ = true;
        return false;
    }
    t.cursor = 0;
    while (t.cursor < t.cur.size() && !overlaps(t.cur[t.cursor], t.s, t.e)) ++t.cursor;
    return true;
}

bool SegmentPick::takeRun(Tracker& t) {
    if (t.cursor >= t.cur.size() || t.cur[t.cursor].s > t.pe) return false;
    t.s = t.cur[t.cursor].s;
    t.e = t.cur[t.cursor].e;
    ++t.cursor;
    // A run across the whole copy lies along the copy's rows: no cut would hold it, so it
    // is taken as the copy shows it.
    if (t.column && (t.s == 0) != (t.e == W_)) return recut(t, false);
    return true;
}

int SegmentPick::classify(const Tracker& t) const {
    const int b = std::max(T_, t.ref);
    if (std::abs(t.len() - t.ref) <= b) return 0;
    int c = t.s - t.ps, d = t.e - t.pe;
    if (std::abs(c) <= b) c = 0;
    if (std::abs(d) <= b) d = 0;
    if (t.len() > t.ref) return c < 0 && d > 0 ? 3 : c < 0 ? 1 : 2;
    return c > 0 && d < 0 ? 48 : c > 0 ? 32 : 16;
}

bool SegmentPick::paintRun(Tracker& t) {
    TPicture* p = target(t.paint);
    if (!p) return false;
    if (t.paint == kColumnDestination) {
        colLo_ = std::min(colLo_, t.row + t.ox);
        colHi_ = std::max(colHi_, t.row + t.ox);
        rowLo_ = std::min(rowLo_, t.s + t.oy);
        rowHi_ = std::max(rowHi_, t.e - 1 + t.oy);
    }
    if (PutSpanTPicture(p, t.row + t.ox, t.s + t.oy, t.e - 1 + t.oy, 1)) return true;
    failed_ = true;
    return false;
}

bool SegmentPick::painted(const Tracker& t) {
    const int y = t.row + t.ox;
    const int a = std::max(0, t.s + t.oy);
    const TPicture* p = images_[t.paint];
    if (!p) return false;
    const int b = std::min(TPictureColumns(p) - 1, t.e + t.oy);
    if (y < 0 || y >= TPictureRows(p) || a > b) return false;
    paintedRuns_.resize(static_cast<std::size_t>(b - a) + 4);
    return GetRunsTPicture(p, y, a, b, paintedRuns_.data()) > 0;
}

void SegmentPick::measureSpread(const Tracker& t0, int dir, int& lo, int& hi) {
    Tracker t = t0;
    for (int i = 0; i < 5; ++i) {
        t.row += dir;
        if (t.row < t.ymin || t.row > t.ymax || !readRow(t)) break;
        if (t.cursor >= t.cur.size()) break;
        int s = t.cur[t.cursor].s, e = t.cur[t.cursor].e;
        for (std::size_t k = t.cursor + 1; k < t.cur.size() && t.cur[k].s <= e; ++k)
            e = std::max(e, t.cur[k].e);
        t.s = s;
        t.e = e;
        lo = std::min(lo, s);
        hi = std::max(hi, e);
    }
}

// The tracker of the other orientation at a corner, standing on the far end of the run
// that grew, facing the way the run grew.
bool SegmentPick::turn(const Tracker& t, Tracker& n) {
    const bool back = t.code == 1;
    if (!t.column) {
        n = colTemplate_;
        const int at = back ? t.e - 1 : t.s;
        if (!cutCopy(n, at - W_ / 2, t.row - W_ / 2)) return false;
        n.s = t.row - n.oy;
        n.e = n.s + 1;
        const int first = t.s - n.ox, last = t.e - 1 - n.ox;
        n.row = back ? first : last;
        n.dir = back ? -1 : 1;
        n.exR0 = t.ps - n.ox;
        n.exR1 = t.pe - 1 - n.ox;
    } else {
        n = rowTemplate_;
        n.s = t.ox + t.row;
        n.e = n.s + 1;
        const int first = t.oy + t.s, last = t.oy + t.e - 1;
        n.row = back ? first : last;
        n.dir = back ? -1 : 1;
        n.exR0 = t.oy + t.ps;
        n.exR1 = t.oy + t.pe - 1;
    }
    n.zone = true;
    if (t.dir > 0) {
        n.exC0 = n.s;
        n.exC1 = n.xmax;
    } else {
        n.exC0 = n.xmin;
        n.exC1 = n.s;
    }
    n.ps = n.s;
    n.pe = n.e;
    n.span = t.len() - 1;
    n.ref = t.ref;
    n.code = t.code;
    return true;
}

// Walks back from the far end of a new corner tracker: behind a true corner the stroke
// ends within the width of the stroke that came in, while a stroke that only joins from
// the side goes on (the reading zone keeps the incoming stroke out of its own rows).
bool SegmentPick::checkTurn(Tracker& t) {
    t.dir = -t.dir;
    const int s0 = t.s, e0 = t.e;
    int runS = s0, runE = e0, lo = s0, hi = e0;
    bool ranOut = false;
    for (int i = 0; i < t.span + 4; ++i) {
        if (!readRow(t)) {
            ranOut = true;
            break;
        }
        t.ps = t.s;
        t.pe = t.e;
        if (!takeRun(t)) {
            ranOut = true;
            break;
        }
        runS += t.s - t.ps;
        runE += t.e - t.pe;
        lo = std::min(lo, runS);
        hi = std::max(hi, runE);
        t.row += t.dir;
    }
    if (failed_) return false;
    if (std::max(0, hi - e0) + std::max(0, s0 - lo) > std::max(3, 2 * t.ref)) return false;
    t.dir = -t.dir;
    t.row += t.dir;
    return ranOut;
}

int SegmentPick::countBranches(const Tracker& t, int budget, bool paintMode, Side side) {
    Tracker c = t;
    if (side == Side::behind) {
        c.dir = -c.dir;
        c.row += c.dir;
        if (!readRow(c)) return 0;
        for (std::size_t k = 0; k < c.cur.size(); ++k)
            if (c.cur[k].s == t.ps) {
                c.cur.erase(c.cur.begin() + static_cast<std::ptrdiff_t>(k));
                break;
            }
        c.cursor = 0;
        while (c.cursor < c.cur.size() && !overlaps(c.cur[c.cursor], c.s, c.e)) ++c.cursor;
        c.ps = c.s;
        c.pe = c.e;
        if (!takeRun(c)) return 0;
    }
    int count = 0;
    do {
        Tracker b = c;
        if (!paintMode) b.paint = b.column ? kColumnScratch : kRowScratch;
        if (!paintRun(b)) return count;
        if (side == Side::ahead)
            std::erase_if(b.cur,
                          [&](const Run& r) { return r.s != b.s && overlaps(r, t.ps, t.pe); });
        b.row += b.dir;
        if (follow(b, budget, paintMode) >= budget) ++count;
        if (failed_) return count;
    } while (takeRun(c));
    return count;
}

int SegmentPick::follow(Tracker& t, int budget, bool paintMode) {
    const int s0 = t.s, e0 = t.e;
    int measure = 0, steps = 0;
    int runS = s0, runE = e0, minS = s0, maxE = e0;
    for (;;) {
        if (!readRow(t)) break;
        t.ps = t.s;
        t.pe = t.e;
        t.ref = t.len();
        if (!takeRun(t)) break;
        if (painted(t)) break;
        t.code = classify(t);
        if (!paintMode) {
            runS += t.s - t.ps;
            runE += t.e - t.pe;
            minS = std::min(minS, runS);
            maxE = std::max(maxE, runE);
            measure = std::max(0, maxE - e0) + std::max(0, s0 - minS) + steps;
            if (measure >= budget) break;
            ++steps;
        } else if (t.code == 1 || t.code == 2) {
            Tracker n;
            if (!turn(t, n) || !readRow(n) || !takeRun(n) || !checkTurn(n) || !readRow(n)) break;
            n.ps = n.s;
            n.pe = n.e;
            if (!takeRun(n)) break;
            n.ps = n.s;
            n.pe = n.e;
            t = std::move(n);
        } else if (t.code == 3) {
            return budget;
        }
        int behind = 0;
        for (const Run& r : t.prev)
            if (overlaps(r, t.s, t.e)) ++behind;
        int branches = 0;
        if (behind >= 2) {
            branches = countBranches(t, budget - measure, false, Side::behind);
            if (branches > 1) return budget;
        }
        const bool forkAhead = t.cursor < t.cur.size() && t.cur[t.cursor].s <= t.pe;
        if (branches == 1 || forkAhead) {
            branches += countBranches(t, budget - measure, false, Side::ahead);
            if (branches > 1) return budget;
        }
        if (!paintMode && branches > 0) return budget;
        if (paintMode && branches == 1) {
            // One stroke that matters joins or leaves here: it is painted, and so is what
            // goes on ahead (short, or it would have counted), from the current run on.
            if (behind >= 2) countBranches(t, T_, true, Side::behind);
            countBranches(t, T_, true, Side::ahead);
            break;
        }
        if (!paintRun(t)) return -1;
        t.row += t.dir;
    }
    if (failed_) return -1;
    return paintMode ? 0 : measure;
}

TPicture* SegmentPick::target(int k) {
    if (!images_[k]) {
        const int rows = TPictureRows(destination_), cols = TPictureColumns(destination_);
        const bool transposed = k == kColumnDestination || k == kColumnScratch;
        images_[k] = transposed ? AllocTPicture(cols, rows) : AllocTPicture(rows, cols);
        if (!images_[k]) failed_ = true;
    }
    return images_[k];
}

// Puts what column trackers painted into the destination, transposed back. Only the
// columns and rows they reached are read.
bool SegmentPick::mergeColumns() {
    const TPicture* p = images_[kColumnDestination];
    if (!p || colHi_ < colLo_) return true;
    std::vector<std::vector<int>> byRow(static_cast<std::size_t>(rowHi_ - rowLo_ + 1));
    std::vector<Run> runs;
    for (int x = colLo_; x <= colHi_; ++x) {
        if (!readColourRuns(p, x, rowLo_, rowHi_, 1, rb_, runs)) return false;
        for (const Run& r : runs)
            for (int y = r.s; y < r.e; ++y)
                byRow[static_cast<std::size_t>(y - rowLo_)].push_back(x);
    }
    for (std::size_t i = 0; i < byRow.size(); ++i) {
        runs.clear();
        for (const int x : byRow[i]) {
            if (!runs.empty() && runs.back().e == x)
                ++runs.back().e;
            else
                runs.push_back({x, x + 1});
        }
        if (!putRuns(destination_, rowLo_ + static_cast<int>(i), runs, 1)) return false;
    }
    return true;
}

int SegmentPick::run(IntPoint pt) {
    const int dpi = static_cast<int>(rastGetImageRowDPI(source_));
    W_ = std::max(1, std::min({dpi > 0 ? dpi : 200, w_.xmax - w_.xmin, w_.ymax - w_.ymin}));
    T_ = std::max(1, std::min((dpi > 0 ? dpi : 200) / 10, W_ / 2));
    if (pt.x < w_.xmin || pt.x + 1 > w_.xmax || pt.y < w_.ymin || pt.y > w_.ymax) return 0;
    images_[kDestination] = destination_;
    Picture src(source_, [](TPicture*) {});
    rowTemplate_.image = src;
    rowTemplate_.paint = kDestination;
    rowTemplate_.xmin = w_.xmin;
    rowTemplate_.ymin = w_.ymin;
    rowTemplate_.xmax = rowTemplate_.exC1 = w_.xmax;
    rowTemplate_.ymax = w_.ymax;
    colTemplate_.paint = kColumnDestination;
    colTemplate_.xmax = colTemplate_.ymax = W_ - 1;
    colTemplate_.column = true;

    // The start: the point, or the black pixel nearest to it by city-block distance.
    IntPoint start{pt};
    if (!PixelIsBlackTPicture(source_, pt.x, pt.y)) {
        const int e = W_ / 4;
        int best = 1000;
        start = {-1, -1};
        Tracker probe = rowTemplate_;
        probe.s = std::max(w_.xmin, pt.x - e);
        probe.e = std::min(w_.xmax, pt.x + e);
        const int y0 = std::max(w_.ymin, pt.y - e);
        const int n = std::min(2 * e, w_.ymax - y0);
        for (int y = y0; y < y0 + n; ++y) {
            probe.row = y;
            if (!readRow(probe)) return 0;
            for (const Run& r : probe.cur) {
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
    Tracker rowT = rowTemplate_;
    rowT.s = rowT.ps = start.x;
    rowT.e = rowT.pe = start.x + 1;
    rowT.row = start.y;
    Tracker colT;
    if (!turn(rowT, colT)) return 0;
    colT.zone = false;
    colT.row = start.x - colT.ox;
    // The tracker whose runs spread less cuts across the stroke; one that cannot take the
    // start's run is out.
    int spread[2];
    for (int k = 0; k < 2; ++k) {
        Tracker& t = k == 0 ? rowT : colT;
        spread[k] = -1;
        if (!readRow(t) || !takeRun(t)) continue;
        t.ps = t.s;
        t.pe = t.e;
        int lo = t.s, hi = t.e;
        measureSpread(t, -1, lo, hi);
        measureSpread(t, 1, lo, hi);
        spread[k] = hi - lo;
    }
    if (failed_ || (spread[0] < 0 && spread[1] < 0)) return 0;
    const Tracker& chosen =
        spread[0] < 0 || (spread[1] >= 0 && spread[1] < spread[0]) ? colT : rowT;
    Tracker t = chosen;
    if (!paintRun(t)) return 0;
    t.dir = -1;
    t.row += t.dir;
    if (follow(t, T_, true) < 0) return 0;
    t = chosen;
    t.dir = 1;
    t.row += t.dir;
    if (follow(t, T_, true) < 0) return 0;
    return mergeColumns() ? 1 : 0;
}

}  // namespace

int SelectSegmentTPicture(TPicture* source, TPicture* destination, const IntWindow& window,
                          IntPoint point) {
    SegmentPick pick(source, destination, window);
    return pick.run(point);
}
