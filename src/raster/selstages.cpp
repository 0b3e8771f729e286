// Selection stages on slice pictures, shared by the line, circle and arc selections.
#include "raster/selstages.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "raster/moments.h"
#include "raster/rselect.h"

namespace {

// A nonzero radius in the last circle fit is the only switch between line and circle behaviour
// here, so a line selection needs that radius to be 0 before these stages run.
bool circleMode() { return LastCircleFit().radius != 0; }

const PSlice* lastOf(const PSlice* s) {
    if (!s) return nullptr;
    while (s->next) s = s->next;
    return s;
}

int countOf(const PSlice* s) {
    int k = 0;
    for (; s; s = s->next) ++k;
    return k;
}

// Slice ends are inclusive, so a slice from 10 to 13 has length 4.
int len(const PSlice* s) { return s->end - s->start + 1; }

int corrected(const PSlice* s) { return CorrectedLength(s->start, len(s)); }

// Paints the target before clearing the origin, so a failed paint leaves the span where it was.
// With no target the span is just erased.
bool moveSpan(PPicture* from, PPicture* to, int start, int row, int n) {
    if (to && !BlackPSlice(to, start, row, n)) return false;
    return WhitePSlice(from, start, row, n) != 0;
}

// For even lengths this is the pixel right of the centre: 10..13 gives 12.
int middle(const PSlice* s) { return s->start + len(s) / 2; }

// Fewer than two region slices of row j under s, or a cross-section of row j that spans
// the whole cluster of them.
bool NeighbourRowCheck(const PPicture* r, const PPicture* w, const PPicture* s, int start, int end,
                       int j) {
    const PSlice* first = nullptr;
    const PSlice* last = nullptr;
    int under = 0;
    for (const PSlice* q = RowPSlices(r, j); q && q->start <= end; q = q->next)
        if (q->end >= start) {
            if (!first) first = q;
            last = q;
            ++under;
        }
    // One slice or none below means there is no split to bridge. With region slices 5..8 and
    // 12..15, the cross-section must start before 5 and end after 15.
    if (under < 2) return true;
    // The selected picture is asked first and the working picture only when that row is empty
    // there; a row in neither gives no evidence against s.
    const PSlice* x = RowPSlices(s, j);
    if (!x) x = RowPSlices(w, j);
    if (!x) return true;
    return x->start < first->start && x->end > last->end;
}

// The rows of a picture's runs of consecutive non-empty rows, from `first` on.
template <class F>
bool forRuns(const PPicture* p, int first, int last, int stopAt, F f) {
    // A run that is already under way at `first` is reported from `first`, but one that starts by
    // `last` is followed past it up to `stopAt`. Callers therefore compare e with `last` to
    // recognise runs that reach the end of their range. The callback may change rows a..e, since
    // the scan resumes at e + 1; returning false from it ends the scan.
    int r = std::max(first, 0);
    const int hi = std::min<int>(stopAt, p ? p->height - 1 : -1);
    while (r <= std::min(last, hi)) {
        if (!RowHasPSlice(p, r)) {
            ++r;
            continue;
        }
        int e = r;
        while (e + 1 <= hi && RowHasPSlice(p, e + 1)) ++e;
        if (!f(r, e)) return false;
        r = e + 1;
    }
    return true;
}

}  // namespace

FitBand& Band() { return BoundSelectionFit().band; }

// Solves x dy - y dx = c for x, with c from SetLineBand: dx 1, dy 2, c 10 and row 4 give (4 + 10)
// / 2 = 7. A horizontal line has no single column per row and yields 0.
int LineColumnAt(int r) {
    const FitBand& band = Band();
    const LineFit& f = LastLineFit();
    if (f.dy == 0) return 0;
    return static_cast<int>((std::int64_t(r) * f.dx + band.curve) / f.dy);
}

int TouchesFittedLine(int x, int r, int n) {
    const FitBand& band = Band();
    const int c = LineColumnAt(r);
    // The inclusive slice is widened by the tolerance on both sides: x 8, n 3 and tolerance 1
    // accept columns 7 to 11.
    return (x - band.tolerance <= c && c <= x + n - 1 + band.tolerance) ? 1 : 0;
}

// Derives the line constant from the point (cx, cy) of the last line fit, so it has to be called
// again after each new fit before LineColumnAt or TouchesFittedLine is used.
void SetLineBand(int tolerance) {
    FitBand& band = Band();
    const LineFit& f = LastLineFit();
    band.curve = std::int64_t(f.cx) * f.dy - std::int64_t(f.cy) * f.dx;
    band.tolerance = tolerance;
}

int InFittedRing(int x, int r, int n) {
    const FitBand& band = Band();
    const int mid = x + n / 2;
    // A slice whose middle lies exactly on the centre column belongs to neither half.
    if (band.side > 0 ? mid <= band.cx : mid >= band.cx) return 0;
    const std::int64_t dy = r - band.cy, a = x - band.cx, b = x + n - 1 - band.cx;
    const std::int64_t d1 = a * a + dy * dy, d2 = b * b + dy * dy;
    // The distances are squared, so inner and outer must be squared radii too. The ends may
    // satisfy the two limits separately, which lets a slice that crosses the whole ring pass: with
    // limits 81 and 121 on the centre row, ends 5 and 15 away give 25 and 225 and are accepted.
    return ((d1 >= band.inner || d2 >= band.inner) &&
            (d1 <= band.outer || d2 <= band.outer))
               ? 1
               : 0;
}

// Takes the half of the circle that `side` names: squared radius 100, centre (40, 50), row 56 and
// side -1 give 40 - 8 = 32.
int CircleColumnAt(int r) {
    const FitBand& band = Band();
    const std::int64_t dy = r - band.cy;
    return static_cast<int>(band.side * isqrt_round(band.curve - dy * dy) + band.cx);
}

int ModeLength(const LengthHistogram& h) {
    int best = -1;
    std::uint32_t count = 0;
    // Going down with a strict comparison makes the larger length win a tie. The result is the
    // winning index plus one, so equal counts at 4 and 6 give 7, and an empty histogram gives 0.
    for (int i = 99; i >= 0; --i)
        if (h[std::size_t(i)] > count) {
            count = h[std::size_t(i)];
            best = i;
        }
    return best + 1;
}

// A row cuts a ring obliquely, and the cut grows longer away from the centre row. Scaling by the
// horizontal distance from the centre over the radius turns it into an approximate stroke width:
// length 10 at distance 60 on radius 100 becomes 6. In circle mode the result is at least 1; for
// lines the length is returned unchanged.
int CorrectedLength(int x, int n) {
    if (!circleMode()) return n;
    const FitBand& band = Band();
    const int d = std::abs(x + n / 2 - band.cx);
    return std::max(1, static_cast<int>(std::int64_t(n) * d / LastCircleFit().radius));
}

// Adds the middle of each slice no longer than `limit` to the running sums, which are not reset
// here. The length is the raw one, without the circle correction. `transposed` swaps the
// coordinates for pictures whose rows are source columns.
int GatherSliceMoments(PPicture* p, int limit, bool transposed) {
    if (!p || p->empty) return 1;
    for (int r = 0; r < p->height; ++r)
        for (const PSlice* s = p->rows[r]; s; s = s->next)
            if (len(s) <= limit) {
                const int m = middle(s);
                transposed ? AddMomentPoint(r, m) : AddMomentPoint(m, r);
            }
    return 1;
}

// Unlike GatherSliceMoments, this takes one point per row, from the row's first slice, and
// compares the corrected length with the limit.
int GatherRowMoments(PPicture* s, int first, int last, int limit, bool transposed) {
    if (!s) return 1;
    for (int r = std::max(first, 0); r <= std::min<int>(last, s->height - 1); ++r) {
        const PSlice* q = RowPSlices(s, r);
        if (!q) continue;
        const int n = corrected(q);
        if (n < 1 || n > limit) continue;
        const int m = middle(q);
        transposed ? AddMomentPoint(r, m) : AddMomentPoint(m, r);
    }
    return 1;
}

// Sorts the slices of w three ways: those the fit rejects are erased, accepted ones of permitted
// length move to s, and accepted ones that are too long stay in w. Returns 0 when an edit fails; a
// null picture counts as nothing to do.
int PartitionByFit(PPicture* w, PPicture* s, int first, int last, int limit, AcceptFn accept) {
    if (!w || !s) return 1;
    SeekPPicture(w, first);
    int x = 0, r = 0, n = 0;
    // x, r and n are copies, so the current slice can be removed from w inside the loop.
    while (NextPSlice(w, &x, &r, &n) && r <= last) {
        if (!accept(x, r, n)) {
            if (!WhitePSlice(w, x, r, n)) return 0;
            continue;
        }
        const int c = CorrectedLength(x, n);
        if (c >= 1 && c <= limit && !moveSpan(w, s, x, r, n)) return 0;
    }
    return 1;
}

// Leaves each row of the range with at most one slice, in either w or s, and counts the corrected
// lengths of the rows kept in s. Gaps that get filled are painted into rp as well, so that the
// region still covers what w and s hold.
int CleanSelectedRows(PPicture* rp, PPicture* w, PPicture* s, int first, int last, int limit,
                      AcceptFn accept, LengthHistogram& h) {
    if (!rp || !w || !s) return 1;
    const int lo = std::max(first, 0), hi = std::min<int>(last, s->height - 1);
    auto count = [&](int v) {
        if (v >= 1 && v <= 99) ++h[std::size_t(v)];
    };
    for (int r = lo; r <= hi; ++r) {
        const PSlice* wf = RowPSlices(w, r);
        if (!wf) continue;
        const PSlice* sf = RowPSlices(s, r);
        if (sf) {
            // The bounds are taken before any edit, because the edits change the slices these
            // pointers refer to.
            const int b = std::min<int>(wf->start, sf->start);
            const int e = std::max<int>(lastOf(wf)->end, lastOf(sf)->end);
            const int span = lastOf(sf)->end - sf->start + 1;
            // A selected stretch of three or more columns wins the row and w is cleared there; a
            // shorter one is given up to w. With s at 10..11 and w at 14..20, w ends up with
            // 10..20.
            if (span >= 3) {
                if (!WhitePSlice(w, b, r, e - b + 1)) return 0;
            } else if (!BlackPSlice(rp, b, r, e - b + 1) || !BlackPSlice(w, b, r, e - b + 1) ||
                       !WhitePSlice(s, b, r, e - b + 1)) {
                return 0;
            }
        } else if (wf->next) {
            const int b = wf->start, e = lastOf(wf)->end;
            if (!BlackPSlice(rp, b, r, e - b + 1) || !BlackPSlice(w, b, r, e - b + 1)) return 0;
        }
    }
    for (int r = lo; r <= hi; ++r) {
        const PSlice* sf = RowPSlices(s, r);
        if (!sf) continue;
        const int k = countOf(sf);
        if (k == 1) {
            count(corrected(sf));
            continue;
        }
        const int b = sf->start, e = lastOf(sf)->end;
        // Fragments that together still fit the stroke width are one cut with holes, so the holes
        // are filled.
        const int span = CorrectedLength(b, e - b + 1);
        if (span >= 1 && span <= limit) {
            if (!BlackPSlice(rp, b, r, e - b + 1) || !BlackPSlice(s, b, r, e - b + 1)) return 0;
            count(span);
            continue;
        }
        // When exactly one of two slices fits, the other is erased from s but stays in rp. If both
        // or neither fit, the row goes to w as one solid slice.
        if (k == 2) {
            const PSlice* a2 = sf->next;
            const bool okA = accept(sf->start, r, len(sf)) != 0;
            const bool okB = accept(a2->start, r, len(a2)) != 0;
            if (okA != okB) {
                const PSlice* drop = okA ? a2 : sf;
                const PSlice* keep = okA ? sf : a2;
                count(corrected(keep));
                if (!WhitePSlice(s, drop->start, r, len(drop))) return 0;
                continue;
            }
        }
        if (!BlackPSlice(rp, b, r, e - b + 1) || !BlackPSlice(w, b, r, e - b + 1) ||
            !WhitePSlice(s, b, r, e - b + 1))
            return 0;
    }
    return 1;
}

// Looks only at the first slice of a row, which is the whole row once CleanSelectedRows has run.
// Misfits go from s to w, and w slices that fit and are short enough come back.
int ExchangeByFit(PPicture* rp, PPicture* w, PPicture* s, int first, int last, int limit,
                  AcceptFn accept) {
    if (!rp || !w || !s) return 1;
    const int lo = std::max(first, 0), hi = std::min<int>(last, rp->height - 1);
    for (int r = lo; r <= hi; ++r) {
        if (const PSlice* q = RowPSlices(s, r)) {
            if (!accept(q->start, r, len(q)) && !moveSpan(s, w, q->start, r, len(q))) return 0;
        } else if (const PSlice* t = RowPSlices(w, r)) {
            const int c = corrected(t);
            if (accept(t->start, r, len(t)) && c >= 1 && c <= limit &&
                !moveSpan(w, s, t->start, r, len(t)))
                return 0;
        }
    }
    // A separate pass, because the check reads neighbouring rows and needs their exchange finished
    // first. A slice over a split in the region returns to w unless the neighbouring cut spans the
    // split.
    for (int r = lo; r <= hi; ++r) {
        const PSlice* q = RowPSlices(s, r);
        if (!q) continue;
        const int a = q->start, b = q->end;
        if ((r > lo && !NeighbourRowCheck(rp, w, s, a, b, r - 1)) ||
            (r < hi && !NeighbourRowCheck(rp, w, s, a, b, r + 1))) {
            if (!moveSpan(s, w, a, r, b - a + 1)) return 0;
        }
    }
    return 1;
}

int ResolveShortRuns(PPicture* rp, PPicture* w, PPicture* s, int first, int last, int width,
                     int limit) {
    if (!rp || !w || !s) return 1;
    const int height = s->height;
    bool ok = forRuns(s, first, last, height - 1, [&](int a, int e) {
        // A run reaching the end of the range may go on beyond it, so its length is not judged.
        if (e >= last) return true;
        const int m1 = middle(RowPSlices(s, a)), m2 = middle(RowPSlices(s, e));
        const int rows = e - a + 1;
        const std::int64_t dc = m2 - m1;
        // Length along the slanted stroke: 4 rows whose middles shift by 3 columns give 5.
        const std::int64_t length =
            m1 == m2 ? rows : isqrt_round(dc * dc + std::int64_t(rows) * rows);
        bool move = length <= 2;
        // A run no longer than the stroke is wide is given up only when w encloses it above and
        // below.
        if (!move && length <= width && a != 0 && RowHasPSlice(w, a - 1) && RowHasPSlice(w, e + 1))
            move = true;
        return !move || MovePRows(s, w, a, e);
    });
    if (!ok) return 0;
    // Runs after the first pass, so it sees the rows just moved to w. Gaps of one or two rows
    // return to s if they are narrow enough, touch a selected row and pass the split check at both
    // ends.
    ok = forRuns(w, first, last, height - 1, [&](int a, int e) {
        if (e > last) return true;
        if (a == 0 || e - a + 1 > 2) return true;
        for (int r = a; r <= e; ++r)
            if (len(RowPSlices(w, r)) > width + limit) return true;
        if (!RowHasPSlice(s, a - 1) && !RowHasPSlice(s, e + 1)) return true;
        const PSlice* fa = RowPSlices(w, a);
        const PSlice* fe = RowPSlices(w, e);
        if (!NeighbourRowCheck(rp, w, s, fa->start, fa->end, a - 1) ||
            !NeighbourRowCheck(rp, w, s, fe->start, fe->end, e + 1))
            return true;
        return MovePRows(w, s, a, e) != 0;
    });
    return ok ? 1 : 0;
}

int AbsorbFlares(PPicture* w, PPicture* s, int first, int last, int width) {
    if (!w || !s) return 1;
    // A flare step: the selected row next to the blob swells toward it.
    auto walk = [&](int from, int step, int prevWidth) {
        int k = 0;
        for (int r = from; r >= std::max(first, 0) && r <= std::min<int>(last, s->height - 1);
             r += step, ++k) {
            const PSlice* q = RowPSlices(s, r);
            if (!q || len(q) <= width) break;
            const int c = corrected(q);
            const int drop = prevWidth - c;
            if (drop < 0 || drop > 2) break;
            // Equal width is tolerated only on the step next to the blob. With width 5 and a blob
            // edge of 12, rows of 12, 10, 9 and 9 lose the first three and stop at the repeated 9.
            if (k >= 1 && c == prevWidth) break;
            if (!MovePRow(s, w, r)) return false;
            prevWidth = c;
        }
        return true;
    };
    // Runs are collected before any walk, since walking moves rows into w and would alter the runs
    // being scanned.
    std::vector<std::pair<int, int>> runs;
    forRuns(w, first, last, w->height - 1, [&](int a, int e) {
        if (e < last) runs.emplace_back(a, e);
        return true;
    });
    for (auto [a, e] : runs) {
        int widest = 0;
        for (int r = a; r <= e; ++r) widest = std::max(widest, corrected(RowPSlices(w, r)));
        // Blobs this wide are left alone; for width 5 the bound is 20.
        if (widest >= 2 * width + 10) continue;
        const int wa = corrected(RowPSlices(w, a)), we = corrected(RowPSlices(w, e));
        if (wa > width && !walk(a - 1, -1, wa)) return 0;
        if (we > width && !walk(e + 1, +1, we)) return 0;
    }
    return 1;
}

int CheckPieces(PPicture* rp, PPicture* w, PPicture* s, int first, int last, PositionFn position,
                int limit) {
    if (!rp || !w || !s) return 1;
    std::vector<std::pair<int, int>> drop;
    forRuns(w, first, last, w->height - 1, [&](int a, int e) {
        if (e >= last) return true;
        for (int r = a; r <= e; ++r)
            if (len(RowPSlices(w, r)) > limit) return true;
        drop.emplace_back(a, e);
        return true;
    });
    // Done before the pieces are examined, so that overlapsW no longer meets these short runs.
    for (auto [a, e] : drop)
        for (int r = a; r <= e; ++r) ClearPRow(w, r);

    auto continuesInRegion = [&](int row, const PSlice* q) {
        // Both ends may shift by up to two columns: 10..14 continues as 12..16, but not as 13..14.
        for (const PSlice* t = RowPSlices(rp, row); t; t = t->next)
            if (std::abs(t->start - q->start) <= 2 && std::abs(t->end - q->end) <= 2) return true;
        return false;
    };
    auto overlapsW = [&](int row, const PSlice* q) {
        for (const PSlice* t = RowPSlices(w, row); t && t->start <= q->end; t = t->next)
            if (t->end >= q->start) return true;
        return false;
    };
    const bool lineMode = !circleMode();
    // Closes the piece a..b; the end mark as given. Returns the end mark it leaves.
    auto closePiece = [&](int a, int b, bool startMark, bool endMark, bool& ok) {
        const PSlice* fa = RowPSlices(s, a);
        const PSlice* fb = RowPSlices(s, b);
        // A piece of a single row keeps this value and so always fails the slope test below.
        int d = 100;
        if (b > a) {
            const int m1 = middle(fa), m2 = middle(fb);
            // Difference between the piece's slope and the fit's, in hundredths of a column per
            // row. Over 20 rows, a shift of 10 columns against a fitted 2 gives 50 - 10 = 40, and
            // the piece moves to w.
            d = (m2 - m1) * 100 / (b - a) - (position(b) - position(a)) * 100 / (b - a);
        }
        if (d < -35 || d > 35) {
            if (!MovePRows(s, w, a, b)) ok = false;
            return false;
        }
        if (lineMode) {
            auto near = [&](int r) {
                const PSlice* q = RowPSlices(s, r);
                const int off = middle(q) - position(r);
                return off >= -1 && off <= 1;
            };
            int lo = a, hi = b;
            // A marked end runs on into other region pixels, so its rows are erased until one lies
            // within a column of the fitted line.
            if (startMark)
                while (lo <= hi && !near(lo)) ClearPRow(s, lo++);
            if (endMark)
                while (hi >= lo && !near(hi)) ClearPRow(s, hi--);
        }
        return endMark;
    };
    const int lo = std::max(first, 0), hi = std::min<int>(last, s->height - 1);
    bool ok = true;
    int a = -1;  // first row of the open piece
    bool startMark = false;
    auto markFor = [&](int row) {
        if (row == lo) return false;
        const PSlice* q = RowPSlices(s, row);
        if (overlapsW(row - 1, q)) return false;
        return continuesInRegion(row - 1, q);
    };
    for (int r = lo; r <= hi && ok; ++r) {
        const PSlice* q = RowPSlices(s, r);
        if (!q) continue;
        if (a < 0) {
            a = r;
            startMark = markFor(r);
        } else if (a != 0) {
            // The row above is never empty here, because a piece is closed as soon as the next row
            // has no slice.
            const PSlice* p = RowPSlices(s, r - 1);
            // Slices up to one empty column apart still count as joined: 10..14 and 16..20 do.
            const bool joined = p->end >= q->start - 2 && q->end >= p->start - 2;
            if (!joined) {
                if (continuesInRegion(r, p)) {
                    // The old stroke goes on in the region beside the new slice, so the piece ends
                    // here with a marked end. The next piece inherits that mark unless the old one
                    // was moved to w.
                    const bool left = closePiece(a, r - 1, startMark, true, ok);
                    a = r;
                    startMark = left;
                } else if (continuesInRegion(r - 1, q)) {
                    a = r;
                    startMark = true;
                }
            }
        }
        if (r == hi || !RowHasPSlice(s, r + 1)) {
            const PSlice* tail = RowPSlices(s, r);
            const bool endMark = overlapsW(r + 1, tail) ? false : continuesInRegion(r + 1, tail);
            closePiece(a, r, startMark, endMark, ok);
            a = -1;
        }
    }
    return ok ? 1 : 0;
}
