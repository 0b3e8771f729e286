#include "vectorize/trace/vrfill.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <memory>
#include <unordered_set>
#include <vector>

#include "platform/parallel.h"
#include "vectorize/core/vrdbutil.h"
#include "vectorize/core/vrerrrtn.h"
#include "vectorize/trace/vrvtrwork.h"

namespace {

// Layout after the item's next pointer: code, count, then 16-bit data.
constexpr std::size_t kCodeAt = sizeof(void*);
constexpr std::size_t kCountAt = kCodeAt + 2;
constexpr std::size_t kDataAt = kCountAt + 2;
constexpr std::size_t kDiscBytes = kDataAt + 6 * 2 + 4;

VrFillItem* NewShape(std::size_t bytes, std::uint16_t code, const char* noMemoryText) {
    auto* f = static_cast<VrFillItem*>(vrDbCalloc(1, std::max(bytes, sizeof(VrFillItem))));
    if (!f) VtrOutOfMemory(noMemoryText);
    f->code = code;
    return f;
}

}  // namespace

std::uint16_t vrFillCount(const VrFillItem* shape) {
    std::uint16_t n;
    std::memcpy(&n, reinterpret_cast<const char*>(shape) + kCountAt, 2);
    return n;
}

std::uint16_t* vrFillData(VrFillItem* shape) {
    return reinterpret_cast<std::uint16_t*>(reinterpret_cast<char*>(shape) + kDataAt);
}
const std::uint16_t* vrFillData(const VrFillItem* shape) {
    return reinterpret_cast<const std::uint16_t*>(reinterpret_cast<const char*>(shape) + kDataAt);
}

VrFillItem* vrNewFillPolygon(std::uint16_t count, const char* noMemoryText) {
    VrFillItem* f = NewShape(kDataAt + (std::size_t(count) + 1) * 4, VR_FILL_POLYGON, noMemoryText);
    std::memcpy(reinterpret_cast<char*>(f) + kCountAt, &count, 2);
    vrFillData(f)[2 * count] = 0xFFFF;
    return f;
}

void vrAppendFillShape(VrRecord* blob, VrFillItem* shape) {
    shape->next = nullptr;
    VrFillItem** at = &blob->junc.fill;
    while (*at) at = &(*at)->next;
    *at = shape;
}

VrFillItem* vrAddFillDisc(VrRecord* blob, std::uint16_t cx, std::uint16_t cy, std::uint16_t radius,
                          const char* noMemoryText) {
    VrFillItem* f = NewShape(kDiscBytes, VR_FILL_DISC, noMemoryText);
    std::uint16_t* d = vrFillData(f);
    d[0] = cx;
    d[1] = cy;
    d[2] = radius;
    vrAppendFillShape(blob, f);
    return f;
}

// ===================================================================================
// Fill recognition of one group of fill chains
// ===================================================================================
namespace {

struct Span {
    std::uint16_t first, last;
};

// The fill area as merged spans per row; memory follows the outline, not the area.
struct SpanTable {
    std::int32_t firstRow = 0;
    std::vector<std::vector<Span>> rows;
};

void PRTITION2(SpanTable& t, std::int32_t y, std::int32_t x1, std::int32_t x2) {
    const auto index = static_cast<std::int16_t>(y - t.firstRow);
    if (index < 0 || index >= static_cast<std::int32_t>(t.rows.size())) return;
    x1 = std::max(x1, 0);
    x2 = std::min(x2, 65534);
    if (x2 < x1) return;
    auto& row = t.rows[static_cast<std::size_t>(index)];
    const Span s{static_cast<std::uint16_t>(x1), static_cast<std::uint16_t>(x2)};
    std::size_t p = 0;
    while (p < row.size() && row[p].last + 1 < x1) ++p;
    if (p == row.size()) {
        row.push_back(s);
        return;
    }
    if (x2 < row[p].first - 1) {
        row.insert(row.begin() + static_cast<std::ptrdiff_t>(p), s);
        return;
    }
    row[p].first = std::min(row[p].first, s.first);
    row[p].last = std::max(row[p].last, s.last);
    while (p + 1 < row.size() && row[p + 1].first - 1 <= row[p].last) {
        row[p].first = std::min(row[p].first, row[p + 1].first);
        row[p].last = std::max(row[p].last, row[p + 1].last);
        row.erase(row.begin() + static_cast<std::ptrdiff_t>(p + 1));
    }
}

void Draw_fill_disc(SpanTable& t, std::int32_t cx, std::int32_t cy, std::int32_t r) {
    std::int32_t d = -r, a = -1, b = r;
    do {
        d += 2 * a + 1;
        ++a;
        if (d > 0) {
            d += 2 - 2 * b;
            --b;
        }
        PRTITION2(t, cy + a, cx - b, cx + b);
        PRTITION2(t, cy + b, cx - a, cx + a);
        PRTITION2(t, cy - a, cx - b, cx + b);
        PRTITION2(t, cy - b, cx - a, cx + a);
    } while (b > a + 1);
}

std::int64_t Span_table_area(const SpanTable& t) {
    std::int64_t n = 0;
    for (const auto& row : t.rows)
        for (const Span& s : row) n += s.last - s.first + 1;
    return n;
}

struct Strip {
    std::uint16_t lx[VR_PIECE_LIMIT], rx[VR_PIECE_LIMIT], row[VR_PIECE_LIMIT];
    int n = 0;
    std::int64_t pixels = 0;
};

int Take_strip(SpanTable& t, Strip& s) {
    s.n = 0;
    s.pixels = 0;
    std::size_t r = 0;
    while (r < t.rows.size() && t.rows[r].empty()) ++r;
    Span prev{0, 0};
    for (; r < t.rows.size() && s.n < VR_PIECE_LIMIT - 1; ++r) {
        auto& row = t.rows[r];
        if (row.empty()) break;
        std::size_t k = 0;
        if (s.n > 0) {
            while (k < row.size() && row[k].last < prev.first) ++k;
            if (k == row.size() || row[k].first > prev.last) break;
        }
        const Span taken = row[k];
        row.erase(row.begin() + static_cast<std::ptrdiff_t>(k));
        s.lx[s.n] = taken.first;
        s.rx[s.n] = taken.last;
        s.row[s.n] = static_cast<std::uint16_t>(t.firstRow + static_cast<std::int32_t>(r));
        s.pixels += taken.last - taken.first + 1;
        ++s.n;
        prev = taken;
    }
    s.lx[s.n] = s.rx[s.n] = s.row[s.n] = 0xFFFF;
    return s.n;
}

std::int64_t Cross(std::int64_t x0, std::int64_t y0, std::int64_t x1, std::int64_t y1,
                   std::int64_t x2, std::int64_t y2) {
    return (y1 - y0) * (x2 - x0) - (y2 - y0) * (x1 - x0);
}

// The shape of a strip whose left and right edges are l and r: a disc round the blob's
// centre (cx, cy) of its width, or the polygon of its edges.
void FILLRCG(std::int32_t cx, std::int32_t cy, int width, const std::vector<VrSegment>& l,
             const std::vector<VrSegment>& r, const Strip& s, VtrFillShape& out) {
    const int p = static_cast<int>(l.size()), q = static_cast<int>(r.size());
    std::int64_t xmin = 65535, xmax = 0;
    for (const VrSegment& g : l) xmin = std::min<std::int64_t>({xmin, g.x1, g.x2});
    for (const VrSegment& g : r) xmax = std::max<std::int64_t>({xmax, g.x1, g.x2});
    const std::int64_t w = std::max<std::int64_t>(xmax - xmin + 1, 1);
    const std::int64_t h = std::int64_t(s.row[s.n - 1]) - s.row[0] + 1;
    const std::int64_t A = std::max<std::int64_t>(s.pixels, 1);
    const std::int64_t f = A * 100 / (w * h);
    const std::int64_t a = std::max(w, h) * 10 / std::min(w, h);
    bool disc = a < 12 && f >= 75 && f <= 85 && p > 2 && q > 2;
    if (disc) {
        const VrSegment &l0 = l[0], &lm = l[std::size_t(p / 2)], &ll = l[std::size_t(p - 1)];
        const VrSegment &r0 = r[0], &rm = r[std::size_t(q / 2)], &rl = r[std::size_t(q - 1)];
        disc = Cross(l0.x1, l0.y1, lm.x1, lm.y1, ll.x2, ll.y2) > 0 &&
               Cross(r0.x1, r0.y1, rm.x1, rm.y1, rl.x2, rl.y2) < 0;
        if (disc) {
            std::int64_t U = 0;
            for (const auto* list : {&l, &r})
                for (const VrSegment& g : *list) {
                    const double dx = double(g.x2) - g.x1, dy = double(g.y2) - g.y1;
                    U += static_cast<std::int64_t>(std::sqrt(dx * dx + dy * dy));
                }
            U += (std::int64_t(r0.x1) - l0.x1) + (std::int64_t(rl.x2) - ll.x2);
            const std::int64_t U2 = U * U;
            std::int64_t k = U2 / A;
            if (2 * (U2 % A) >= A) ++k;
            disc = k >= 10 && k <= 13;
        }
    }
    out.disc = disc;
    out.points.clear();
    if (disc) {
        out.points = {static_cast<std::uint16_t>(cx), static_cast<std::uint16_t>(cy),
                      static_cast<std::uint16_t>((width + 5) / 10)};
        return;
    }
    auto put = [&](std::uint16_t x, std::uint16_t y) {
        out.points.insert(out.points.end(), {x, y});
    };
    for (const VrSegment& g : l) put(g.x1, g.y1);
    put(l[std::size_t(p - 1)].x2, l[std::size_t(p - 1)].y2);
    for (int i = q - 1; i >= 0; --i) put(r[std::size_t(i)].x2, r[std::size_t(i)].y2);
    put(r[0].x1, r[0].y1);
}

// The shape as a fill item of the blob's.
VrFillItem* MakeShape(const VtrFillShape& shape) {
    if (shape.disc) {
        VrFillItem* item = NewShape(kDiscBytes, VR_FILL_DISC, "FILLRCG - Insufficient memory");
        std::copy(shape.points.begin(), shape.points.end(), vrFillData(item));
        return item;
    }
    VrFillItem* item = vrNewFillPolygon(static_cast<std::uint16_t>(shape.points.size() / 2),
                                        "FILLRCG - Insufficient memory");
    std::copy(shape.points.begin(), shape.points.end(), vrFillData(item));
    return item;
}

// A rejected group's chain that runs on well beyond its own width is a stretch of stroke
// the front end found too wide for a line (a ragged round, a line's ragged end), not the
// blot a junction makes: it goes back to tracing as a line between its junctions, so its
// ink stays. Shrunk to the group's one junction, it took that ink with it and left the
// lines on either side ending short of each other.
bool IsStrokeStretch(const VtrChain* c) {
    if (!c->start || !c->end || c->start == c->end) return false;
    int widest = 0;
    for (const VtrElement& e : c->elements)
        if (!(e.width & VTR_WIDTH_FLAG)) widest = std::max<int>(widest, e.width);
    const std::int64_t steps = static_cast<std::int64_t>(c->elements.size()) - 1;
    const std::int64_t dx = std::int64_t(c->end->x) - c->start->x;
    const std::int64_t dy = std::int64_t(c->end->y) - c->start->y;
    // Widths are in fifths of a pixel: the stretch and the distance between its ends both
    // exceed twice the widest width.
    return steps * 5 > 2 * widest && (dx * dx + dy * dy) * 25 > 4 * std::int64_t(widest) * widest;
}

// The fill chains connected to `first` through their junctions, in the order they are
// gathered, with the junctions in the order first met and the links met there (each
// junction's once). `visit(c)` says whether chain c is new to the group, met already, or
// ends the gathering, which then answers false.
struct FillGroup {
    std::vector<VtrChain*> list;
    std::vector<VtrJunction*> seen;
    std::vector<VrRecord*> met;
};

enum class Visit { kNew, kMet, kStop };

template <class F>
bool Gather(VtrChain* first, FillGroup& g, F&& visit) {
    g.list.clear();
    g.seen.clear();
    g.met.clear();
    if (visit(first) == Visit::kStop) return false;
    g.list.push_back(first);
    // Most groups meet a few junctions, which a look along those seen finds sooner than
    // a table would be made.
    constexpr std::size_t kFew = 16;
    std::unordered_set<const VtrJunction*> visited;
    auto firstVisit = [&](const VtrJunction* j) {
        if (g.seen.size() < kFew) return std::find(g.seen.begin(), g.seen.end(), j) == g.seen.end();
        if (visited.empty()) visited.insert(g.seen.begin(), g.seen.end());
        return visited.insert(j).second;
    };
    for (std::size_t i = 0; i < g.list.size(); ++i) {
        VtrChain* c = g.list[i];
        for (VtrJunction* j : {c->start, c->end}) {
            if (!j || !firstVisit(j)) continue;
            g.seen.push_back(j);
            for (const VtrRef& ref : j->refs) {
                if (!ref.chain) {
                    g.met.push_back(ref.record);
                    continue;
                }
                const Visit v = visit(ref.chain);
                if (v == Visit::kStop) return false;
                if (v == Visit::kNew) g.list.push_back(ref.chain);
            }
        }
    }
    return true;
}

// Whether the group becomes a fill, with the widths the decision and the shapes take.
struct FillDecision {
    int W = 0;  // the group's width
    int D = 0;  // its decision width
    int L = 0;  // the widest of the first eight links met
    int m = 0;  // the narrowest of them
    int n = 0;  // links met
    bool fill = false;
    // A fill that ends a stroke or two rather than standing on its own.
    bool Attached() const {
        return (n == 2 && m > 0 && D <= 2 * L && (m / 2 + D) / m < 2) || (n == 1 && D <= 2 * L);
    }
};

FillDecision Decide(const FillGroup& g) {
    FillDecision d;
    for (VtrChain* c : g.list)
        for (const VtrElement& e : c->elements)
            if (!(e.width & VTR_WIDTH_FLAG)) d.W = std::max<int>(d.W, e.width);
    d.n = static_cast<int>(g.met.size());
    d.D = d.W;
    if (d.n == 2) {
        VrRecord* a = g.met[0];
        VrRecord* b = g.met[1];
        if (vrType(a) != VR_CURVE && vrType(b) != VR_CURVE && a->link.reg && b->link.reg) {
            regres sum;
            V_Regres_add(a->link.reg, b->link.reg, &sum);
            VrLineFit line;
            const std::int16_t spread = V_Fit_line(&sum, VR_FIT_SPREAD, &line);
            if (spread < 0 || spread > 255) d.D = d.W * 72 / 100;
        }
    }
    for (int i = 0; i < d.n && i < 8; ++i) {
        const int wi = g.met[static_cast<std::size_t>(i)]->link.width;
        d.L = std::max(d.L, wi);
        d.m = i == 0 ? wi : std::min(d.m, wi);
    }
    if (d.n >= 1 && d.n <= 8)
        d.fill = d.n <= 2 ? d.D > d.L + 10 : d.D > 2 * d.L;
    else
        d.fill = (d.W + 5) / 10 >= 2;
    return d;
}

// The blob's centre: the mean place of the elements of the group's width, else the
// group's first junction; false when there is neither.
bool CentreOf(const std::vector<VtrChain*>& list, int W, std::int32_t& cx, std::int32_t& cy) {
    std::int64_t sx = 0, sy = 0, count = 0;
    for (VtrChain* c : list) {
        if (!c->start) continue;
        std::int32_t x = c->start->x, y = c->start->y;
        for (std::size_t i = 0; i < c->elements.size(); ++i) {
            if (i > 0) VtrStep(x, y, c->elements[i].code);
            if (c->elements[i].width == W) {
                sx += x;
                sy += y;
                ++count;
            }
        }
    }
    if (count) {
        cx = static_cast<std::int32_t>(sx / count);
        cy = static_cast<std::int32_t>(sy / count);
        return true;
    }
    // No element carries the width: the group's first junction stands for it.
    if (!list.front()->start) return false;
    cx = list.front()->start->x;
    cy = list.front()->start->y;
    return true;
}

// The fill geometry: the union of discs along the chains, cut into strips, each a shape
// for the blob at (cx, cy) of width W.
void FillGeometryOf(const std::vector<VtrChain*>& list, int W, std::int32_t cx, std::int32_t cy,
                    VtrFillGeometry& out) {
    // Every element's disc along the chains, with its centre and radius.
    auto discs = [&list](auto&& f) {
        for (VtrChain* c : list) {
            std::int32_t x = c->start ? c->start->x : 0, y = c->start ? c->start->y : 0;
            for (std::size_t i = 0; i < c->elements.size(); ++i) {
                if (i > 0) VtrStep(x, y, c->elements[i].code);
                const std::uint16_t wd = c->elements[i].width;
                if (wd & VTR_WIDTH_FLAG) continue;
                f(x, y, std::int32_t((wd + 5) / 10 - 1));
            }
        }
    };
    std::int32_t lowest = 65535, highest = 0;
    discs([&](std::int32_t, std::int32_t y, std::int32_t r) {
        lowest = std::min(lowest, y - r);
        highest = std::max(highest, y + r);
    });
    SpanTable table;
    if (highest >= lowest) {
        table.firstRow = lowest;
        table.rows.resize(static_cast<std::size_t>(highest - lowest + 1));
    }
    discs([&](std::int32_t x, std::int32_t y, std::int32_t r) {
        if (r >= 1) Draw_fill_disc(table, x, y, r);
    });
    out.area = Span_table_area(table);
    out.shapes.clear();
    std::vector<VrSegment> left, right;
    std::vector<std::int16_t> breaks;
    auto strip = std::make_unique<Strip>();
    while (Take_strip(table, *strip) > 0) {
        if (strip->n < 2) continue;
        for (int tol = 1;; ++tol) {
            Partition_vertices(tol, left, breaks, strip->lx, strip->row, strip->n);
            Partition_vertices(tol, right, breaks, strip->rx, strip->row, strip->n);
            if (left.size() + right.size() + 2 < 255) break;
        }
        FILLRCG(cx, cy, W, left, right, *strip, out.shapes.emplace_back());
    }
}

}  // namespace

void VtrFindFillsAhead(VtrWork& w, int shares) {
    std::vector<VtrChain*> chains;
    for (VtrChain* c = w.chains; c; c = c->next) {
        c->order = chains.size();
        chains.push_back(c);
    }
    std::vector<std::vector<std::unique_ptr<VtrFillAhead>>> found(static_cast<std::size_t>(shares));
    std::atomic<std::size_t> next{0};
    vq::RunBands(shares, [&](int share) {
        try {
            FillGroup g;
            for (std::size_t i;
                 (i = next.fetch_add(1, std::memory_order_relaxed)) < chains.size();) {
                // The group is taken when its first chain in the list is.
                const bool first = Gather(chains[i], g, [&](const VtrChain* c) {
                    if (c->order < i) return Visit::kStop;
                    return c->order == i ||
                                   std::find(g.list.begin(), g.list.end(), c) != g.list.end()
                               ? Visit::kMet
                               : Visit::kNew;
                });
                if (!first) continue;
                const FillDecision d = Decide(g);
                if (!d.fill) continue;
                std::int32_t cx = 0, cy = 0;
                CentreOf(g.list, d.W, cx, cy);
                auto out = std::make_unique<VtrFillAhead>();
                FillGeometryOf(g.list, d.W, cx, cy, out->geometry);
                out->chains = g.list;
                found[std::size_t(share)].push_back(std::move(out));
                chains[i]->ahead = found[std::size_t(share)].back().get();
            }
        } catch (const std::bad_alloc&) {}
    });
    for (auto& share : found)
        for (auto& f : share) w.fillsAhead.push_back(std::move(f));
}

void VtrFillGroup(VtrWork& w) {
    VtrChain* first = w.chains;
    FillGroup g;
    Gather(first, g, [](VtrChain* c) {
        if (c->marked) return Visit::kMet;
        c->marked = true;
        return Visit::kNew;
    });
    const std::vector<VtrChain*>& list = g.list;
    const FillDecision d = Decide(g);
    const int W = d.W;

    if (!d.fill && !w.map && std::any_of(list.begin(), list.end(), [](const VtrChain* c) {
            return IsStrokeStretch(c);
        })) {
        // The stretches of stroke are traced as lines; the rest of the group, no longer
        // held together by them, is taken again as groups of its own.
        for (VtrChain* c : list) {
            c->marked = false;
            if (IsStrokeStretch(c)) VtrWalkAsLine(w, c);
        }
        return;
    }

    VrRecord* blob = V_Create_record(VR_BLOB);
    VtrAppend(w, blob);
    for (VtrJunction* j : g.seen) {
        for (std::size_t k = 0; k < j->refs.size();) {
            const VtrRef ref = j->refs[k];
            if (ref.chain) {
                ++k;
                continue;
            }
            V_Add_topo_ref(blob, ref.record);
            if (ref.record->link.start == VtrTag(j))
                ref.record->link.start = blob;
            else
                ref.record->link.end = blob;
            j->refs.erase(j->refs.begin() + static_cast<std::ptrdiff_t>(k));
        }
    }
    blob->junc.mergeCount = static_cast<std::int16_t>(list.size());
    blob->junc.width = static_cast<std::uint16_t>(W);
    {
        std::int32_t cx = 0, cy = 0;
        if (CentreOf(list, W, cx, cy)) {
            blob->junc.cx = cx;
            blob->junc.cy = cy;
        }
    }

    if (!d.fill) {
        for (VtrChain* c : list) Remove_fill_chain(w, c);
        return;
    }

    // The geometry found ahead for the same group, else found now.
    const VtrFillGeometry* geometry = nullptr;
    VtrFillGeometry own;
    if (first->ahead && first->ahead->chains == list) geometry = &first->ahead->geometry;
    if (!geometry) {
        FillGeometryOf(list, W, blob->junc.cx, blob->junc.cy, own);
        geometry = &own;
    }
    for (VtrChain* c : list) Remove_fill_chain(w, c);
    blob->junc.pntlength =
        static_cast<std::uint16_t>(std::min<std::int64_t>(geometry->area, 65535));

    const bool attached = d.Attached();
    for (const VtrFillShape& shape : geometry->shapes) {
        VrFillItem* item = MakeShape(shape);
        if (attached)
            item->code =
                item->code == VR_FILL_DISC ? VR_FILL_DISC_ATTACHED : VR_FILL_POLYGON_ATTACHED;
        vrAppendFillShape(blob, item);
    }
}
