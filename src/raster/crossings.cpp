// Crossing search and repair. Where another stroke crosses or joins the selected one, the
// stages leave a gap of set-aside rows; the gaps are found, the selected rows next to a
// junction that really belong to the other stroke are given to it, and the stroke's own
// edges are continued across each junction.
#include <algorithm>
#include <cstdlib>

#include "raster/selstages.h"
#include "rastkit/rastkit.h"

namespace {

// Both sentinels lie outside the usual rows and leave start above end, so a record with either
// side still unset fails the range test in FillCrossings.
constexpr int kUnsetStart = 32767;
constexpr int kUnsetEnd = -32767;

// Holds a slice's columns by value, because MovePRows changes the rows of both pictures while the
// records are still in use. `set` is false where no slice was found.
struct Span {
    bool set = false;
    int start = 0;
    int end = 0;
};

Span spanOf(const PSlice* s) { return s ? Span{true, s->start, s->end} : Span{}; }

// One gap of the selected rows at a junction. Newest first.
struct Crossing {
    // The scan runs down the rows and puts each new record in front, so `next` is the gap above
    // this one; the merges in RepairCrossings depend on that order.
    Crossing* next;
    int start;
    int end;
    Span asideStart;    // set-aside slice in the first gap row
    Span asideEnd;      // set-aside slice in the last gap row
    Span regionBefore;  // region slice in the row before the gap that reaches the set-aside one
    Span regionAfter;   // likewise in the row after the gap
};

Crossing* newCrossing(Crossing*& list) {
    auto* c = static_cast<Crossing*>(AllocMemory(sizeof(Crossing)));
    if (!c) return nullptr;
    *c = Crossing{list, kUnsetStart, kUnsetEnd, {}, {}, {}, {}};
    list = c;
    return c;
}

void FreeCrossings(Crossing* list) {
    while (list) {
        Crossing* n = list->next;
        FreeMemory(list);
        list = n;
    }
}

// The first slice of a row that ends at or after `start` and starts at or before `end`.
const PSlice* overlapping(const PPicture* p, int row, int start, int end) {
    // Relies on a row's slices running left to right: the first one ending at or after `start`
    // settles the answer, as later ones begin further right still.
    for (const PSlice* q = RowPSlices(p, row); q; q = q->next)
        if (q->end >= start) return q->start <= end ? q : nullptr;
    return nullptr;
}

// The first region slice of a row whose end + 1 reaches `col`.
const PSlice* reaching(const PPicture* p, int row, int col) {
    // The + 1 lets diagonal contact count: a slice ending at column 9 reaches column 10. There is
    // no limit on the right, so the slice returned may begin beyond `col`.
    for (const PSlice* q = RowPSlices(p, row); q; q = q->next)
        if (q->end + 1 >= col) return q;
    return nullptr;
}

// Scans rows first..last for the places where the selected rows (s) stop and start again. `inRun`
// tells whether the row before was selected; `open` is a record whose end is not known yet. A stop
// sets start, asideStart and regionBefore, the next start sets the other half. A record seen from
// one side only keeps its sentinel for CloseCrossingRuns. On failure the list is freed and null.
bool locate_intersects(const PPicture* r, const PPicture* w, const PPicture* s, int first, int last,
                       Crossing*& list) {
    list = nullptr;
    bool inRun = false;
    Crossing* open = nullptr;
    auto fail = [&]() {
        FreeCrossings(list);
        list = nullptr;
        TraceError(RAST_ERR_NO_MEMORY, "locate_intersects");
        return false;
    };
    for (int i = first; i <= last; ++i) {
        const PSlice* q = RowPSlices(s, i);
        if (q && inRun) continue;
        if (q) {
            if (open) {
                // The set-aside rows need not fill the whole gap. Each unbroken block of them gets
                // its own record: with a gap of rows 10..19 and set-aside rows 10..12 and 16..19,
                // the open record ends at 12 and a new one starts at 16. That one stays open, as
                // it reaches row i - 1.
                int k = open->start;
                while (k <= i - 1 && RowHasPSlice(w, k)) ++k;
                if (k <= i - 1) {
                    open->end = k - 1;
                    open = nullptr;
                    for (;;) {
                        while (k <= i - 1 && !RowHasPSlice(w, k)) ++k;
                        if (k > i - 1) break;
                        Crossing* c = newCrossing(list);
                        if (!c) return fail();
                        c->start = k;
                        open = c;
                        while (k <= i - 1 && RowHasPSlice(w, k)) ++k;
                        if (k > i - 1) break;
                        c->end = k - 1;
                        open = nullptr;
                    }
                }
            }
            // In the first row there is no row above within the range to look for a gap in.
            if (i != first) {
                const PSlice* a = overlapping(w, i - 1, q->start, q->end);
                if (a) {
                    if (const PSlice* g = reaching(r, i, a->start)) {
                        Crossing* c = open;
                        // Without an open record the gap was not recognised from above, so the new
                        // one gets only its lower end here.
                        if (!c && !(c = newCrossing(list))) return fail();
                        c->regionAfter = spanOf(g);
                        c->asideEnd = spanOf(a);
                        c->end = i - 1;
                        open = nullptr;
                    }
                }
            }
            inRun = true;
        } else if (inRun) {
            // Never null: `inRun` means that row i - 1 had a selected slice.
            const PSlice* p = RowPSlices(s, i - 1);
            const PSlice* a = overlapping(w, i, p->start, p->end);
            if (a) {
                if (const PSlice* g = reaching(r, i - 1, a->start)) {
                    Crossing* c = newCrossing(list);
                    if (!c) return fail();
                    c->start = i;
                    c->regionBefore = spanOf(g);
                    c->asideStart = spanOf(a);
                    open = c;
                }
            }
            inRun = false;
        }
    }
    return true;
}

bool near2(int a, int b) { return std::abs(a - b) <= 2; }

// Whether the straight edge from (ra, ca) to (rb, cb) stays inside the selected slices of
// rows from..to.
bool edgeInside(const PPicture* s, int from, int to, int ra, int ca, int rb, int cb) {
    // Only the first slice of each row is tested. The column is interpolated in whole numbers:
    // from (10, 20) to (16, 26), row 13 gives 20 + 6 * 3 / 6 = 23. The two end rows must differ;
    // both callers pass one row outside the gap and one inside it.
    for (int k = from; k <= to; ++k) {
        const PSlice* q = RowPSlices(s, k);
        if (!q) return false;
        const int col = ca + (cb - ca) * (k - ra) / (rb - ra);
        if (col < q->start || col > q->end) return false;
    }
    return true;
}

// Walks the gaps from the bottom up and gives a selected run beside a gap to w when the set-aside
// slice carries on both of its edges, but only one edge on the gap's other side. The head record
// is never freed, so the caller's list stays valid, also after a failed move.
bool RepairCrossings(PPicture* w, PPicture* s, Crossing*& list) {
    Crossing* prev = nullptr;
    Crossing* c = list;
    while (c) {
        const int st = c->start, en = c->end;
        const PSlice* sb =
            c->regionBefore.set && c->regionAfter.set ? RowPSlices(s, st - 1) : nullptr;
        const PSlice* sa = sb ? RowPSlices(s, en + 1) : nullptr;
        if (!sb || !sa || !c->asideStart.set || !c->asideEnd.set) {
            prev = c;
            c = c->next;
            continue;
        }
        const Span& ws = c->asideStart;
        const Span& we = c->asideEnd;
        const bool lb = near2(ws.start, sb->start), rb = near2(ws.end, sb->end);
        const bool la = near2(we.start, sa->start), ra = near2(we.end, sa->end);
        // For example, set-aside 40..60 under selected 41..59 matches on both sides, while
        // set-aside 48..70 over selected 47..52 matches on the left only. The run above is then a
        // candidate, and the line from its top left corner to column 70 in the last gap row must
        // stay inside it.
        if (lb && rb && la != ra) {
            int r0 = st - 1;
            while (RowHasPSlice(s, r0 - 1)) --r0;
            const PSlice* q0 = RowPSlices(s, r0);
            const int c0 = la ? q0->start : q0->end, c1 = la ? we.end : we.start;
            if (edgeInside(s, r0, st - 1, r0, c0, en, c1)) {
                // Read before the move, since q0 belongs to a row that leaves s.
                const int keep = q0->start;
                if (!MovePRows(s, w, r0, st - 1)) return false;
                Crossing* n = c->next;
                // With the run between them gone, the gap above and this one touch and become one
                // record, which takes its upper side from the gap above. Otherwise the gap just
                // grows up to r0 and has no region slice before it, so it cannot qualify again.
                if (n && n->end == r0 - 1) {
                    c->start = n->start;
                    c->asideStart = n->asideStart;
                    c->regionBefore = n->regionBefore;
                    c->next = n->next;
                    FreeMemory(n);
                } else {
                    c->start = r0;
                    c->asideStart = spanOf(overlapping(w, r0, keep, keep));
                    c->regionBefore = Span{};
                }
                if (prev) continue;  // look at the changed record once more
            }
            prev = c;
            c = c->next;
            continue;
        }
        // The mirror case: the run below the gap carries on the set-aside slice on both sides, so
        // it is tested from its last row upwards.
        if (la && ra && lb != rb) {
            int r1 = en + 1;
            while (r1 + 1 < s->height && RowHasPSlice(s, r1 + 1)) ++r1;
            const PSlice* q1 = RowPSlices(s, r1);
            const int c0 = lb ? q1->start : q1->end, c1 = lb ? ws.end : ws.start;
            if (edgeInside(s, en + 1, r1, r1, c0, st, c1)) {
                const int keep = q1->start;
                if (!MovePRows(s, w, en + 1, r1)) return false;
                // `prev` is the gap below. If the moved run reached up to it, it takes over this
                // record's upper side, and this record is unlinked before the walk goes on above.
                if (prev && prev->start == r1 + 1) {
                    prev->start = c->start;
                    prev->asideStart = c->asideStart;
                    prev->regionBefore = c->regionBefore;
                    prev->next = c->next;
                    FreeMemory(c);
                    c = prev->next;
                    continue;
                }
                c->end = r1;
                c->asideEnd = spanOf(overlapping(w, r1, keep, keep));
                c->regionAfter = Span{};
            }
        }
        prev = c;
        c = c->next;
    }
    return true;
}

// Gives half-known gaps their missing end by following the set-aside rows from the known one,
// within first..last. It must come after RepairCrossings, so that rows moved to w count too.
void CloseCrossingRuns(const PPicture* w, int first, int last, Crossing* list) {
    for (Crossing* c = list; c; c = c->next) {
        if (c->end == kUnsetEnd && c->start != kUnsetStart) {
            int k = c->start;
            while (k <= last && RowHasPSlice(w, k)) ++k;
            c->end = k - 1;
        }
        if (c->start == kUnsetStart && c->end != kUnsetEnd) {
            int k = c->end;
            while (k >= first && RowHasPSlice(w, k)) --k;
            c->start = k + 1;
        }
    }
}

// The set-aside slice of row k whose start (left) or end (right) lies nearest to col.
const PSlice* edgeSlice(const PPicture* w, int k, int col, bool left) {
    const PSlice* best = nullptr;
    int bestD = 1 << 30;
    for (const PSlice* q = RowPSlices(w, k); q; q = q->next) {
        const int d = std::abs((left ? q->start : q->end) - col);
        // The strict comparison keeps the leftmost slice on a tie; the result is null only for an
        // empty row.
        if (d < bestD) {
            bestD = d;
            best = q;
        }
    }
    return best;
}

// Rebuilds the stroke inside a gap from one side: anchor is the selected row next to the
// gap (s - 1 or f + 1), dir the step into the gap, far the gap's other end row.
bool fillSide(const PPicture* rp, const PPicture* w, PPicture* s, const Crossing& c, int anchor,
              int dir, int limit, PositionFn p) {
    const int gapNear = anchor + dir, gapFar = dir > 0 ? c.end : c.start;
    const Span& region = dir > 0 ? c.regionBefore : c.regionAfter;
    const bool otherSide =
        (dir > 0 ? c.regionAfter.set : c.regionBefore.set) && RowHasPSlice(s, gapFar + dir);
    const PSlice* sq = RowPSlices(s, anchor);
    if (!region.set || !sq) return true;
    int b = sq->start, e = sq->end;
    const PSlice* wn = overlapping(w, gapNear, b, e);
    if (!wn) return true;
    const bool leftOn = std::abs(wn->start - b) <= 2, rightOn = std::abs(wn->end - e) <= 2;
    // Exactly one edge must carry on into the set-aside slice. That edge is followed through the
    // gap, and the opposite one is replaced by a straight line.
    if (leftOn == rightOn) return true;
    const PSlice* wf = otherSide ? overlapping(w, gapFar, b, e) : nullptr;
    // Goes at most 3 * limit rows past the first gap row, and not beyond the gap: with gapNear 50,
    // limit 10 and gapFar 100, the downward walk stops at 80.
    const int stop =
        dir > 0 ? std::min(gapNear + 3 * limit, gapFar) : std::max(gapNear - 3 * limit, gapFar);
    // Moves the edge by the change of p between the rows and accepts a set-aside edge within 5
    // columns of it. Success means `last` differs from `anchor`, which keeps the divisions below
    // from dividing by zero, and that every row up to `last` has a slice for edgeSlice to return.
    auto follow = [&](int edge, bool left, int& last) {
        last = anchor;
        for (int k = gapNear; dir > 0 ? k <= stop : k >= stop; k += dir) {
            const int ex = edge - p(anchor) + p(k);
            const PSlice* q = edgeSlice(w, k, ex, left);
            if (!q || std::abs((left ? q->start : q->end) - ex) > 5) break;
            last = k;
        }
        return last != anchor;
    };
    if (leftOn) {
        int h = 0;
        // If the left edge also carries on at the far end, the line may start at the next region
        // slice on the right, when that is nearer than `limit`. If the right edge matches there
        // too, h keeps that slice's width free at the end of the line.
        if (wf && std::abs(wf->start - b) <= 2) {
            const PSlice* g = RowPSlices(rp, anchor);
            while (g && g->start != region.start) g = g->next;
            while (g && g->end <= e) g = g->next;
            if (g && g->start - e < limit) {
                if (std::abs(wf->end - e) <= 2) h = g->end - g->start + 1;
                e = g->start;
            }
        }
        int last = 0;
        if (!follow(b, true, last)) return true;
        const PSlice* ql = edgeSlice(w, last, b - p(anchor) + p(last), true);
        int t = ql->start;
        if (h != 0) {
            const int cc = ql->end - h;
            if (t < cc && cc < e) t = cc;
        }
        for (int m = gapNear; dir > 0 ? m <= last : m >= last; m += dir) {
            const int u = edgeSlice(w, m, b - p(anchor) + p(m), true)->start;
            // The line runs from e in the anchor row to t in row `last`: with anchor 10, last 14,
            // e 30 and t 20, row 12 gives (-20 + 120) / 4 = 25. Columns u..v - 1 are filled, so
            // with t at the slice's start the wedge closes to nothing.
            const int v = ((e - t) * (anchor - m) - e * (anchor - last)) / (last - anchor);
            if (v > u && !BlackPSlice(s, u, m, v - u)) return false;
        }
    } else {
        int q = 0;
        if (wf && std::abs(wf->end - e) <= 2 && region.start < b) {
            const PSlice* g = RowPSlices(rp, anchor);
            while (g && g->start != region.start) g = g->next;
            const PSlice* found = nullptr;
            // The mirror of the search above: takes the last region slice starting left of b,
            // counted from the recorded one.
            for (; g && g->start < b; g = g->next) found = g;
            if (found && found->end < b && b - found->end < limit) {
                if (std::abs(wf->start - b) <= 2) q = found->end - found->start + 1;
                b = found->end;
            }
        }
        int last = 0;
        if (!follow(e, false, last)) return true;
        const PSlice* ql = edgeSlice(w, last, e - p(anchor) + p(last), false);
        int o = ql->end;
        if (q != 0) {
            const int cc = ql->start + q;
            if (b < cc && cc < o) o = cc;
        }
        for (int m = gapNear; dir > 0 ? m <= last : m >= last; m += dir) {
            const int end = edgeSlice(w, m, e - p(anchor) + p(m), false)->end;
            // The same line for the left side, from b to o: with anchor 5, last 9, b 10 and o 18,
            // row 7 gives 14, and filling starts at column 15.
            const int wv = ((b - o) * (anchor - m) - b * (anchor - last)) / (last - anchor);
            if (wv < end && !BlackPSlice(s, wv + 1, m, end - wv)) return false;
        }
    }
    return true;
}

bool FillCrossings(const PPicture* rp, const PPicture* w, PPicture* s, int limit, PositionFn p,
                   const Crossing* list) {
    for (const Crossing* c = list; c; c = c->next) {
        if (c->start == kUnsetStart || c->end == kUnsetEnd || c->end < c->start) continue;
        if (!fillSide(rp, w, s, *c, c->start - 1, +1, limit, p)) return false;
        if (!fillSide(rp, w, s, *c, c->end + 1, -1, limit, p)) return false;
    }
    return true;
}

}  // namespace

// Returns 0 when a step fails, and 1 otherwise, also when a picture is missing and nothing is
// done. Rows moved or filled before a failure are not put back.
int RepairStrokeCrossings(PPicture* r, PPicture* w, PPicture* s, int first, int last, int limit,
                          PositionFn position) {
    if (!r || !w || !s) return 1;
    first = std::max(first, 0);
    last = std::min<int>(last, s->height - 1);
    Crossing* list = nullptr;
    if (!locate_intersects(r, w, s, first, last, list)) return 0;
    bool ok = RepairCrossings(w, s, list);
    if (ok) {
        CloseCrossingRuns(w, first, last, list);
        ok = FillCrossings(r, w, s, limit, position, list);
    }
    FreeCrossings(list);
    return ok ? 1 : 0;
}
