#include "vectorize/trace/vrcadvtr.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/largepages.h"
#include "platform/parallel.h"
#include "vectorize/core/vrbands.h"
#include "vectorize/core/vrdbutil.h"
#include "vectorize/core/vrerrrtn.h"
#include "vectorize/core/vrgeom.h"
#include "vectorize/trace/vrfill.h"
#include "vectorize/trace/vrfillet.h"
#include "vectorize/trace/vrmapvtr.h"
#include "vectorize/trace/vrvtrwork.h"

namespace {

constexpr const char* kNoMemory = "vrCadVectorizer - Insufficient memory";
constexpr int kVertexLimit = 998;

// The work record owns the chains and junctions it still holds, so that an abort
// anywhere in the vectorizer leaves nothing behind.
struct WorkOwner {
    VtrWork& w;
    ~WorkOwner() {
        for (VtrChain* c = w.chains; c;) {
            VtrChain* next = c->next;
            w.nodes.Delete(c);
            c = next;
        }
        for (VtrJunction* j = w.junctions; j;) {
            VtrJunction* next = j->next;
            w.nodes.Delete(j);
            j = next;
        }
        w.chains = nullptr;
        w.junctions = nullptr;
    }
};

template <class T>
T* NewOrAbort(VtrWork& w) {
    T* p = w.nodes.New<T>();
    if (!p) VtrOutOfMemory(kNoMemory);
    return p;
}

// A junction whose references come from the work's node store too.
template <>
VtrJunction* NewOrAbort<VtrJunction>(VtrWork& w) {
    auto* j = w.nodes.New<VtrJunction>(nullptr, nullptr, 0, 0, std::uint16_t(0),
                                       std::pmr::vector<VtrRef>(w.nodes.resource()));
    if (!j) VtrOutOfMemory(kNoMemory);
    return j;
}

// ---- Junction references -----------------------------------------------------------

// A front-end junction takes the link in place of its first reference to the chain,
// else as a new reference.
void AddToJunction(VtrJunction* j, VtrChain* chain, VrRecord* link) {
    for (VtrRef& r : j->refs)
        if (r.chain == chain && chain) {
            r = VtrRef{nullptr, link};
            return;
        }
    j->refs.push_back(VtrRef{nullptr, link});
}

void AddChainToJunction(VtrJunction* j, VtrChain* walked, VtrChain* fill) {
    for (VtrRef& r : j->refs)
        if (r.chain == walked && walked) {
            r = VtrRef{fill, nullptr};
            return;
        }
    j->refs.push_back(VtrRef{fill, nullptr});
}

void AddToNode(VrRecord* node, VtrChain* chain, VrRecord* link) {
    (void)chain;  // nodes are made here and never reference a chain
    if (node->junc.refCount == 0) {
        node->junc.refs[0] = link;
        node->junc.refCount = 1;
    } else if (node->junc.refCount == 1) {
        node->junc.refs[1] = link;
        node->junc.refCount = 2;
    }
}

// The current start of a piece: a front-end junction or a node made by the walk.
struct Start {
    VtrJunction* junction = nullptr;
    VrRecord* node = nullptr;
    VrRecord* tag() const { return node ? node : VtrTag(junction); }
    std::uint16_t width() const { return node ? node->junc.width : junction->width; }
    std::int32_t x() const { return node ? node->junc.cx : junction->x; }
    std::int32_t y() const { return node ? node->junc.cy : junction->y; }
};

// ---- Building the work graph from the trace result -----------------------------------

// The entries of a traced link before the first whose value is 0.
std::size_t ChainLength(const VrTraceLink* l) {
    std::size_t n = 0;
    for (const VrChainBlock* b = l->chain; b; b = b->next)
        for (const VrChainEntry& e : b->entries) {
            if (e.value == 0) return n;
            ++n;
        }
    return n;
}

void TakeTraceResult(VtrWork& w, VrTraceResult* traced, int shares) {
    // Junctions first, in the trace result's order.
    // The junctions and chains in the trace result's order, and looked up by node and link:
    // a large object has thousands of each.
    std::size_t nodes = 0, count = 0;
    for (const VrTraceNode* n = traced->nodes; n; n = n->next) ++nodes;
    for (const VrTraceLink* l = traced->links; l; l = l->next) ++count;
    // Room for the junctions and chains, those the walk makes too, and the tables below.
    if (shares > 1) w.nodes.Reserve((nodes + count) * 512);
    std::pmr::memory_resource* room = w.nodes.resource();
    std::pmr::vector<std::pair<VrTraceNode*, VtrJunction*>> map(room);
    std::pmr::unordered_map<const VrTraceNode*, VtrJunction*> junctionOf(room);
    map.reserve(nodes);
    junctionOf.reserve(nodes);
    VtrJunction* tail = nullptr;
    for (VrTraceNode* n = traced->nodes; n; n = n->next) {
        auto* j = NewOrAbort<VtrJunction>(w);
        j->x = n->x;
        j->y = n->y;
        j->width = static_cast<std::uint16_t>(n->value);
        j->prev = tail;
        if (tail)
            tail->next = j;
        else
            w.junctions = j;
        tail = j;
        map.emplace_back(n, j);
        junctionOf.emplace(n, j);
    }
    auto find = [&](VrTraceNode* n) -> VtrJunction* {
        const auto it = n ? junctionOf.find(n) : junctionOf.end();
        return it == junctionOf.end() ? nullptr : it->second;
    };
    // A large object's chains are measured and copied in shares of its links, each share
    // reading its own links and writing its own chains' elements, placed before the copy.
    std::pmr::vector<VrTraceLink*> links(room);
    links.reserve(count);
    for (VrTraceLink* l = traced->links; l; l = l->next) links.push_back(l);
    std::pmr::vector<std::size_t> before(count + 1, 0, room);  // elements before each chain
    auto inShares = [&](auto&& share) {
        if (shares > 1)
            vq::RunBands(shares, share);
        else
            share(0);
    };
    inShares([&](int b) {
        const std::size_t end = vq::ShareStart(b + 1, shares, count);
        for (std::size_t i = vq::ShareStart(b, shares, count); i < end; ++i)
            before[i + 1] = ChainLength(links[i]);
    });
    for (std::size_t i = 0; i < count; ++i) before[i + 1] += before[i];
    w.elements.Reserve(before[count]);
    std::pmr::unordered_map<const VrTraceLink*, VtrChain*> chainOf(room);
    chainOf.reserve(count);
    std::pmr::vector<VtrChain*> chains(count, room);
    VtrChain* ctail = nullptr;
    for (std::size_t i = 0; i < count; ++i) {
        const VrTraceLink* l = links[i];
        auto* c = w.nodes.New<VtrChain>(nullptr, nullptr, 0, nullptr, nullptr,
                                        std::pmr::vector<VtrElement>(w.elements.resource()), false);
        if (!c) VtrOutOfMemory(kNoMemory);
        c->type = static_cast<int>(vrTraceType(l));
        c->start = find(l->start);
        c->end = find(l->end);
        c->elements.resize(before[i + 1] - before[i]);
        c->prev = ctail;
        if (ctail)
            ctail->next = c;
        else
            w.chains = c;
        ctail = c;
        chainOf.emplace(l, c);
        chains[i] = c;
    }
    // The shares of the copy take about as many elements each.
    inShares([&](int b) {
        auto first = [&](int s) {
            const std::size_t at = vq::ShareStart(s, shares, before[count]);
            return std::size_t(std::lower_bound(before.begin(), before.end() - 1, at) -
                               before.begin());
        };
        const std::size_t end = b + 1 == shares ? count : first(b + 1);
        for (std::size_t i = b == 0 ? 0 : first(b); i < end; ++i) {
            VtrElement* out = chains[i]->elements.data();
            std::size_t left = chains[i]->elements.size();
            for (const VrChainBlock* blk = links[i]->chain; blk && left > 0; blk = blk->next)
                for (const VrChainEntry& e : blk->entries) {
                    if (left == 0) break;
                    --left;
                    *out++ = VtrElement{static_cast<std::uint16_t>(e.code),
                                        static_cast<std::uint16_t>(e.value)};
                }
        }
    });
    // The junctions' references in the order the tracer attached them.
    for (auto& [tn, j] : map) {
        for (unsigned k = 0; k < tn->linkCount && k < VR_TRACE_NODE_LINKS; ++k) {
            VrTraceLink* l = tn->links[k];
            if (!l) break;
            if (const auto it = chainOf.find(l); it != chainOf.end())
                j->refs.push_back(VtrRef{it->second, nullptr});
        }
    }
}

// ---- Emission of one piece -------------------------------------------------------------

struct Piece {
    std::uint16_t vx[VR_PIECE_LIMIT + 1];
    std::uint16_t vy[VR_PIECE_LIMIT + 1];
    int n = 0;
    std::int32_t prevX = 0, prevY = 0;
    std::uint16_t average = 0;
    VtrJunction* end = nullptr;
};

void AccumulateSegment(regres* acc, const Piece& p, int b, int e) {
    V_Clear_regres(acc);
    for (int i = b; i < e; ++i) {
        std::int32_t x = p.vx[i], y = p.vy[i];
        const std::int32_t tx = p.vx[i + 1], ty = p.vy[i + 1];
        const int sx = (tx > x) - (tx < x), sy = (ty > y) - (ty < y);
        while (x != tx || y != ty) {
            V_Regres_add_point(acc, static_cast<std::uint16_t>(x), static_cast<std::uint16_t>(y));
            if (x != tx) x += sx;
            if (y != ty) y += sy;
        }
    }
    V_Regres_add_point(acc, p.vx[e], p.vy[e]);
}

// The greatest distance of vertices b..e from the least-squares line of `acc` (its exact
// centroid, its fitted direction).
double LineDeviation(const regres& acc, const VrLineFit& line, const Piece& p, int b, int e) {
    if (acc.n == 0) return 0;
    const double cx = double(acc.sx) / acc.n, cy = double(acc.sy) / acc.n;
    const double len = std::hypot(double(line.dx), double(line.dy));
    if (len == 0) return 0;
    const double nx = -line.dy / len, ny = line.dx / len;
    double worst = 0;
    for (int i = b; i <= e; ++i)
        worst = std::max(worst, std::fabs((p.vx[i] - cx) * nx + (p.vy[i] - cy) * ny));
    return worst;
}

// Where a straight piece over vertices b..e (indexes into the piece) must be cut: b when
// it keeps within `tol` of them, else the vertex farthest from its chord. A cut next to
// an end would only make a hook of the stroke's ragged end, or of its bend into a
// junction, a line of its own: such a piece is not cut either.
int CutVertex(const Piece& p, const regres& acc, const VrLineFit& line, int b, int e, double tol) {
    if (e - b < 2 || LineDeviation(acc, line, p, b, e) <= tol) return b;
    int m = b;
    Farthest_vertex(b, e, p.vx, p.vy, &m);
    const double reach = std::max(6.0, 2 * tol);
    if (std::hypot(p.vx[m] - p.vx[b], p.vy[m] - p.vy[b]) < reach ||
        std::hypot(p.vx[m] - p.vx[e], p.vy[m] - p.vy[e]) < reach)
        return b;
    return m;
}

// A straight piece over vertices b..e is one line while it keeps within `tol` of them;
// otherwise it is cut (CutVertex) and both halves are fitted again. The pieces go to
// `segs`, `fits` and `breaks` in order. `fit`, when given, is the piece's own line.
void SplitLine(const Piece& p, int b, int e, double tol, std::vector<VrSegment>& segs,
               std::vector<VrFitRecord*>& fits, std::vector<std::int16_t>& breaks,
               VrFitRecord* fit) {
    if (!fit) {
        fit = vrNewFit();
        fit->kind = VR_FIT_LINE;
        AccumulateSegment(&fit->acc, p, b, e);
        V_Fit_line(&fit->acc, 0, &fit->line);
    }
    const int m = CutVertex(p, fit->acc, fit->line, b, e, tol);
    if (m == b) {
        segs.push_back(VrSegment{p.vx[b], p.vy[b], p.vx[e], p.vy[e]});
        fits.push_back(fit);
        breaks.push_back(static_cast<std::int16_t>(b));
        return;
    }
    vrFreeFit(fit);
    SplitLine(p, b, m, tol, segs, fits, breaks, nullptr);
    SplitLine(p, m, e, tol, segs, fits, breaks, nullptr);
}

// Where a fitted piece that is taken for straight (a line, or a nearly straight arc,
// which junction processing makes a line) must be cut; b when it keeps or is an arc.
int PieceCut(const Piece& p, const VrFitRecord& f, int b, int e, double tol) {
    if (f.kind == VR_FIT_LINE) return CutVertex(p, f.acc, f.line, b, e, tol);
    if (f.kind != VR_FIT_LINK) return b;
    VrLineFit line;
    if (V_Fit_line(&f.acc, 0, &line) < 0) return b;
    return CutVertex(p, f.acc, line, b, e, tol);
}

// Every straight element of the fitted piece must lie within the fit tolerance of the
// pixels it replaces: a quarter of the stroke's width, at least 1.5 pixels. The merges
// judge lines (and nearly straight arcs) by their mean scatter, so one over the chord
// of a gentle curve, or over the tangent end of an arc, can stray further at its ends;
// such a piece is split at its vertex of greatest deviation and the halves are fitted
// again as lines, until each keeps.
void SplitStrayLines(std::vector<VrSegment>& segments, std::vector<std::int16_t>& pieceBreaks,
                     const Piece& p, std::vector<VrFitRecord*>& fits) {
    const double tol = std::max(1.5, p.average / 20.0);
    const int count = static_cast<int>(segments.size());
    auto kept = [&](int s) {
        int k = s + 1;
        while (k < count && !fits[static_cast<std::size_t>(k)]) ++k;
        return k;
    };
    auto at = [&](int s) { return int(pieceBreaks[static_cast<std::size_t>(s)]); };
    bool any = false;
    for (int s = 0; s < count && !any; ++s) {
        const VrFitRecord* f = fits[static_cast<std::size_t>(s)];
        if (f) any = PieceCut(p, *f, at(s), at(kept(s)), tol) != at(s);
    }
    if (!any) return;
    std::vector<VrSegment> segs;
    std::vector<VrFitRecord*> out;
    std::vector<std::int16_t> breaks;
    for (int s = 0; s < count; ++s) {
        VrFitRecord* f = fits[static_cast<std::size_t>(s)];
        if (!f) continue;
        const int k = kept(s);
        fits[static_cast<std::size_t>(s)] = nullptr;
        if (f->kind == VR_FIT_LINE) {
            SplitLine(p, at(s), at(k), tol, segs, out, breaks, f);
            continue;
        }
        const int m = PieceCut(p, *f, at(s), at(k), tol);
        if (m != at(s)) {
            vrFreeFit(f);
            SplitLine(p, at(s), m, tol, segs, out, breaks, nullptr);
            SplitLine(p, m, at(k), tol, segs, out, breaks, nullptr);
            continue;
        }
        // Arcs keep their partition segments: their orientation reads the middle one.
        for (int j = s; j < k; ++j) {
            segs.push_back(segments[static_cast<std::size_t>(j)]);
            out.push_back(j == s ? f : nullptr);
            breaks.push_back(pieceBreaks[static_cast<std::size_t>(j)]);
        }
    }
    breaks.push_back(pieceBreaks[static_cast<std::size_t>(count)]);
    breaks.push_back(-1);
    segments.swap(segs);
    pieceBreaks.swap(breaks);
    fits.swap(out);
}

void ProjectOnCircle(std::int32_t& x, std::int32_t& y, const VrLinkBody& b) {
    std::int32_t nx = 0, ny = 0;
    if (Nearest_point_on_circle(x, y, b.cx, b.cy, b.radius, &nx, &ny) == 0) return;
    x = std::clamp(nx, 0, 65535);
    y = std::clamp(ny, 0, 65535);
}

void Orient(VrRecord* link, const std::vector<VrSegment>& segs, int s, int kept) {
    VrLinkBody& b = link->link;
    std::int32_t sx = b.x1, sy = b.y1, ex = b.x2, ey = b.y2;
    const int k = kept - s;
    const int mid = s + (k + 1) / 2;
    std::int32_t mx = ex, my = ey;
    if (k > 1 && mid < static_cast<int>(segs.size())) {
        mx = segs[mid].x1;
        my = segs[mid].y1;
    }
    ProjectOnCircle(sx, sy, b);
    ProjectOnCircle(ex, ey, b);
    ProjectOnCircle(mx, my, b);
    const std::int64_t lhs = std::int64_t(my - sy) * (ex - sx);
    const std::int64_t rhs = std::int64_t(ey - sy) * (mx - sx);
    if (lhs < rhs) {
        std::swap(b.start, b.end);
        std::swap(b.x1, b.x2);
        std::swap(b.y1, b.y2);
    }
}

// Map mode: segments s..last become one curve, added to the start like a link and
// ended at the piece's end junction or a new node; its end links follow its junctions.
void EmitCurve(VtrWork& w, VtrChain* chain, Start& start, const Piece& p,
               std::vector<VrFitRecord*>& fits, int s, int last) {
    const std::vector<VrSegment>& segs = w.segments;
    VrRecord* curve = vrMapMakeCurve(segs, fits, s, last, p.average);
    VrCurveBody& c = curve->curve;
    c.start = start.tag();
    c.startLine = vrMapMakeEndLink(curve, segs[static_cast<std::size_t>(s)],
                                   *fits[static_cast<std::size_t>(s)], p.average, true);
    if (start.node)
        AddToNode(start.node, chain, curve);
    else
        AddToJunction(start.junction, chain, curve);
    if (p.end) {
        AddToJunction(p.end, chain, curve);
        c.end = VtrTag(p.end);
    } else {
        VrRecord* node = V_Create_record(VR_NODE);
        node->junc.width = p.average;
        node->junc.refCount = 1;
        node->junc.cx = c.x2;
        node->junc.cy = c.y2;
        node->junc.refs[0] = curve;
        VtrAppend(w, node);
        c.end = node;
        start = Start{nullptr, node};
    }
    c.endLine = vrMapMakeEndLink(curve, segs[static_cast<std::size_t>(last)],
                                 *fits[static_cast<std::size_t>(last)], p.average, false);
    VtrAppend(w, curve);
}

void EmitPiece(VtrWork& w, VtrChain* chain, Start& start, const Piece& p,
               std::vector<VrFitRecord*>& fits) {
    const std::vector<VrSegment>& segs = w.segments;
    const int count = static_cast<int>(segs.size());
    int last = -1;
    for (int i = 0; i < count; ++i)
        if (fits[i]) last = i;
    for (int s = 0; s < count; ++s) {
        VrFitRecord* f = fits[s];
        if (!f) continue;
        if (w.map && f->curveStart && s != last) {
            EmitCurve(w, chain, start, p, fits, s, last);
            return;
        }
        int kept = s + 1;
        while (kept < count && !fits[kept]) ++kept;

        VrRecord* link = V_Create_record(static_cast<std::uint16_t>(f->kind));
        VrLinkBody& b = link->link;
        b.width = p.average;
        b.pntlength = static_cast<std::uint16_t>(std::min<std::uint32_t>(f->acc.n, 65535u));
        b.start = start.tag();
        b.x1 = segs[s].x1;
        b.y1 = segs[s].y1;
        b.x2 = segs[s].x2;
        b.y2 = segs[s].y2;
        if (f->kind == VR_FIT_LINE) {
            b.cx = f->line.cx;
            b.cy = f->line.cy;
            b.dx = f->line.dx;
            b.dy = f->line.dy;
        } else {
            b.cx = f->circle.cx;
            b.cy = f->circle.cy;
            b.radius = f->circle.r;
        }
        b.reg = V_Create_regres();
        *b.reg = f->acc;

        if (start.node)
            AddToNode(start.node, chain, link);
        else
            AddToJunction(start.junction, chain, link);

        if (s == last && p.end) {
            AddToJunction(p.end, chain, link);
            b.end = VtrTag(p.end);
        } else {
            VrRecord* node = V_Create_record(VR_NODE);
            node->junc.width = p.average;
            node->junc.refCount = 1;
            node->junc.cx = segs[s].x2;
            node->junc.cy = segs[s].y2;
            node->junc.refs[0] = link;
            VtrAppend(w, node);
            b.end = node;
            start = Start{nullptr, node};
        }

        if (f->kind == VR_FIT_LINE) {
            VtrAppend(w, link);
        } else {
            Orient(link, segs, s, kept);
            if (f->kind == VR_FIT_ARC && b.start == b.end) vrSetType(link, VR_LINK_CIRCLE);
            VtrAppend(w, link);
        }
    }
}

// ---- Walks -------------------------------------------------------------------------------

struct Walk {
    VtrChain* chain;
    std::size_t pos;
    int state;
    Start start;
};

bool LiveAt(const VtrChain* c, std::size_t i) {
    return i < c->elements.size() && c->elements[i].width != 0;
}

// Fit records owned until they are emitted.
struct FitsOwner {
    std::vector<VrFitRecord*> fits;
    FitsOwner() = default;
    FitsOwner(const FitsOwner&) = delete;
    FitsOwner& operator=(const FitsOwner&) = delete;
    FitsOwner(FitsOwner&& o) noexcept : fits(std::move(o.fits)) {}
    FitsOwner& operator=(FitsOwner&& o) noexcept {
        std::swap(fits, o.fits);
        return *this;
    }
    ~FitsOwner() {
        for (VrFitRecord* r : fits) vrFreeFit(r);
    }
};

// Where the walk of a line stretch stopped: the walk's next state (1 a break, after which
// a fill stretch follows from a junction at (x, y) of `width`; 2 the vertex limit; -1 the
// chain's end) and the element it goes on from.
struct StretchEnd {
    int state = -1;
    std::size_t pos = 0;
    std::int32_t x = 0, y = 0;
    std::uint16_t width = 0;
};

// Walks the line stretch of chain c from element `pos`, from (x, y) of `width`, into the
// piece's vertices and average width; false when there is nothing to walk.
bool GatherPiece(const VtrChain* c, std::size_t pos, std::int32_t x, std::int32_t y,
                 std::uint16_t width, Piece& p, StretchEnd& end) {
    p.n = 0;
    x &= 0xFFFF;
    y &= 0xFFFF;
    std::uint32_t sum = width & 0x7FFFu, samples = 1;
    int prevCode = -1;
    std::size_t i = pos;
    // Nothing to walk (the front end gives no such chain): the chain simply ends.
    if (!LiveAt(c, i)) return false;
    for (;;) {
        const VtrElement e = c->elements[i];
        sum += e.width & 0x7FFFu;
        ++samples;
        const int code = e.code & 0x7FFF;
        if (code != prevCode) {
            p.vx[p.n] = static_cast<std::uint16_t>(x);
            p.vy[p.n] = static_cast<std::uint16_t>(y);
            ++p.n;
            prevCode = code;
        }
        p.prevX = x;
        p.prevY = y;
        VtrStep(x, y, e.code);
        if (e.code & VTR_BREAK) {
            end = StretchEnd{1, i + 1, x, y, static_cast<std::uint16_t>(e.width & 0x7FFF)};
            break;
        }
        ++i;
        if (!LiveAt(c, i)) {
            end = StretchEnd{-1, i, x, y, 0};
            break;
        }
        if (p.n == kVertexLimit) {
            end = StretchEnd{2, i, x, y, 0};
            break;
        }
    }
    p.average = static_cast<std::uint16_t>(sum / samples);
    if (x == p.vx[0] && y == p.vy[0]) {
        x = p.prevX;
        y = p.prevY;
    }
    p.vx[p.n] = static_cast<std::uint16_t>(x);
    p.vy[p.n] = static_cast<std::uint16_t>(y);
    ++p.n;
    return true;
}

// How the pieces of one object are fitted.
struct FitMode {
    int tolerance;
    bool small;
    bool map;
};

// Partitions the piece's vertices into segments and fits each run of them (the piece's
// vertices change where fillets are rounded). Touches nothing but its arguments.
void FitPiece(const FitMode& mode, Piece& p, std::vector<VrSegment>& segments,
              std::vector<std::int16_t>& breaks, FitsOwner& owner) {
    Partition_vertices(mode.tolerance, segments, breaks, p.vx, p.vy, p.n);
    const int count = static_cast<int>(segments.size());
    std::vector<VrFitRecord*>& fits = owner.fits;
    fits.assign(static_cast<std::size_t>(count), nullptr);
    for (int s = 0; s < count; ++s) {
        VrFitRecord* f = vrNewFit();
        fits[s] = f;
        f->kind = VR_FIT_LINE;
        AccumulateSegment(&f->acc, p, breaks[s], breaks[s + 1]);
    }
    if (mode.small)
        Fit_small_pieces(segments, fits, p.average);
    else if (mode.map)
        Fit_map_pieces(segments, fits);
    else {
        Fit_pieces(segments, fits, p.average);
        SplitStrayLines(segments, breaks, p, fits);
        Round_fillets(p.vx, p.vy, p.n, VR_PIECE_LIMIT, p.average, segments, breaks, fits);
    }
}

// Where the walk of a line stretch starts: the element and the start's place and width.
// The stretch's vertices, average and end follow from these and the chain alone.
struct StretchStart {
    std::size_t pos;
    std::int32_t x, y;
    std::uint16_t width;
    bool operator==(const StretchStart&) const = default;
};

// A line piece gathered and fitted before the walk reaches it.
struct FittedPiece {
    StretchStart start;
    StretchEnd end;
    std::uint16_t average = 0;
    std::vector<VrSegment> segments;
    std::vector<std::int16_t> breaks;
    FitsOwner fits;
};

// The pieces of one chain fitted ahead, in walk order, and the next one the walk takes.
struct ChainFits {
    std::vector<FittedPiece> pieces;
    std::size_t next = 0;

    // The next piece when it starts where the walk is (it always does, unless the way the
    // pieces were found ahead parts from the walk's own).
    FittedPiece* Take(const StretchStart& at) {
        if (next == pieces.size() || !(pieces[next].start == at)) return nullptr;
        return &pieces[next++];
    }
};

void LineWalk(VtrWork& w, Walk& k, Piece& p, ChainFits* ahead = nullptr) {
    VtrChain* c = k.chain;
    p.end = nullptr;
    StretchEnd end;
    FitsOwner owner;
    const StretchStart at{k.pos, k.start.x(), k.start.y(), k.start.width()};
    if (FittedPiece* f = ahead ? ahead->Take(at) : nullptr) {
        end = f->end;
        p.average = f->average;
        w.segments.swap(f->segments);
        w.breaks.swap(f->breaks);
        owner = std::move(f->fits);
    } else {
        if (!GatherPiece(c, at.pos, at.x, at.y, at.width, p, end)) {
            k.state = -1;
            return;
        }
        FitPiece(FitMode{w.tolerance, w.small, w.map}, p, w.segments, w.breaks, owner);
    }
    k.state = end.state;
    k.pos = end.pos;
    if (end.state == 1) {
        auto* j = NewOrAbort<VtrJunction>(w);
        j->x = end.x;
        j->y = end.y;
        j->width = end.width;
        VtrPushJunction(w, j);
        p.end = j;
    } else if (end.state == -1) {
        p.end = c->end;
    }
    EmitPiece(w, c, k.start, p, owner.fits);
    if (k.state == 1) k.start = Start{p.end, nullptr};
}

// The pieces of a traced chain's line stretches, fitted as its walk will meet them: the
// walk's way through its fill stretches and on from a piece's last node is followed
// here without making anything.
void FitChain(const VtrChain& c, const FitMode& mode, Piece& p, ChainFits& out) {
    if ((c.type != VR_TRACE_FILL_FIRST && c.type != VR_TRACE_LINE_FIRST) || !c.start) return;
    std::int32_t x = c.start->x, y = c.start->y;
    std::uint16_t width = c.start->width;
    std::size_t pos = 1;
    int state = c.type;
    while (state == 1 || state == 2) {
        if (state == 1) {
            // A fill stretch: a line stretch follows its break from a junction there.
            state = -1;
            for (std::size_t i = pos; LiveAt(&c, i); ++i) {
                const VtrElement e = c.elements[i];
                VtrStep(x, y, e.code);
                if (e.code & VTR_BREAK) {
                    if (LiveAt(&c, i + 1)) {
                        state = 2;
                        pos = i + 1;
                        width = e.width;
                    }
                    break;
                }
            }
            continue;
        }
        StretchEnd end;
        if (!GatherPiece(&c, pos, x, y, width, p, end)) break;
        FittedPiece& f = out.pieces.emplace_back();
        f.start = StretchStart{pos, x, y, width};
        f.end = end;
        f.average = p.average;
        FitPiece(mode, p, f.segments, f.breaks, f.fits);
        state = end.state;
        pos = end.pos;
        if (state == 1) {
            x = end.x;
            y = end.y;
            width = end.width;
        } else if (state == 2) {
            // On from the node that ends the piece's last segment.
            for (std::size_t s = f.fits.fits.size(); s-- > 0;)
                if (f.fits.fits[s]) {
                    x = f.segments[s].x2;
                    y = f.segments[s].y2;
                    width = p.average;
                    break;
                }
        }
    }
}

// The line pieces of every traced chain, fitted ahead in `shares` shares: fitting is most
// of the walk's time on a large object, and a piece's fit depends on nothing but its
// chain. The chains are taken one at a time, since their lengths differ by thousands.
// A chain whose fitting failed is left to the walk.
// Their tables come from the work's node store.
std::pmr::vector<ChainFits> FitAhead(VtrWork& w, int shares) {
    std::pmr::vector<const VtrChain*> chains(w.nodes.resource());
    for (const VtrChain* c = w.chains; c; c = c->next) chains.push_back(c);
    std::pmr::vector<ChainFits> out(chains.size(), w.nodes.resource());
    std::atomic<std::size_t> next{0};
    const FitMode mode{w.tolerance, w.small, w.map};
    vq::RunBands(shares, [&](int) {
        try {
            auto piece = std::make_unique<Piece>();
            for (std::size_t i;
                 (i = next.fetch_add(1, std::memory_order_relaxed)) < chains.size();) {
                try {
                    FitChain(*chains[i], mode, *piece, out[i]);
                } catch (const std::bad_alloc&) {
                    out[i].pieces.clear();
                }
            }
        } catch (const std::bad_alloc&) {}
    });
    return out;
}

void FillWalk(VtrWork& w, Walk& k) {
    VtrChain* c = k.chain;
    VtrJunction* j = k.start.junction;
    auto* fill = NewOrAbort<VtrChain>(w);
    fill->type = VR_TRACE_NO_LINE;
    fill->start = j;
    fill->elements.push_back(VtrElement{0xFFFF, j ? j->width : std::uint16_t(0)});
    fill->next = w.chains;
    if (w.chains) w.chains->prev = fill;
    w.chains = fill;
    if (j) AddChainToJunction(j, c, fill);

    VtrJunction* next = nullptr;
    bool ended = true;
    std::size_t i = k.pos;
    if (j && LiveAt(c, i)) {
        std::int32_t x = j->x, y = j->y;
        for (;;) {
            const VtrElement e = c->elements[i];
            VtrStep(x, y, e.code);
            if (e.code & VTR_BREAK) {
                if (LiveAt(c, i + 1)) {
                    next = NewOrAbort<VtrJunction>(w);
                    next->x = x;
                    next->y = y;
                    next->width = e.width;
                    VtrPushJunction(w, next);
                    k.pos = i + 1;
                    ended = false;
                }
                break;
            }
            fill->elements.push_back(
                VtrElement{static_cast<std::uint16_t>(e.code & 0x7FFF), e.width});
            ++i;
            if (!LiveAt(c, i)) break;
        }
    }
    VtrJunction* endJ = ended ? c->end : next;
    k.state = ended ? -1 : 2;
    fill->end = endJ;
    if (endJ) AddChainToJunction(endJ, c, fill);
    if (!ended) k.start = Start{next, nullptr};
}

void FreeWalkedChain(VtrWork& w, VtrChain* c) {
    // References the walk did not replace (a chain that gave no output) go with it.
    for (VtrJunction* j : {c->start, c->end}) {
        if (!j) continue;
        auto& refs = j->refs;
        refs.erase(
            std::remove_if(refs.begin(), refs.end(), [c](const VtrRef& r) { return r.chain == c; }),
            refs.end());
    }
    VtrUnlinkChain(w, c);
    w.nodes.Delete(c);
}

// ---- Junction conversion -----------------------------------------------------------------

void PointAt(VrRecord* record, VrRecord* from, VrRecord* to) {
    if (record->link.start == from)
        record->link.start = to;
    else
        record->link.end = to;
}

void ConvertJunctions(VtrWork& w) {
    while (VtrJunction* j = w.junctions) {
        VrRecord* blob = V_Create_record(VR_BLOB);
        blob->junc.cx = j->x;
        blob->junc.cy = j->y;
        blob->junc.width = j->width;
        VtrAppend(w, blob);
        bool any = false;
        for (const VtrRef& r : j->refs) {
            if (!r.record) continue;
            any = true;
            V_Add_topo_ref(blob, r.record);
            PointAt(r.record, VtrTag(j), blob);
        }
        if (!any) {
            const int radius = ((j->width & 0x7FFF) + 5) / 10;
            if (radius > 1)
                vrAddFillDisc(blob, static_cast<std::uint16_t>(j->x),
                              static_cast<std::uint16_t>(j->y), static_cast<std::uint16_t>(radius),
                              kNoMemory);
        }
        VtrUnlinkJunction(w, j);
        w.nodes.Delete(j);
    }
}

void CloseArcs(VtrWork& w) {
    VrRecord* r = w.object->obj.heads[VR_LINK_ARC];
    while (r) {
        VrRecord* next = r->next;
        const VrLinkBody& b = r->link;
        if (b.start == b.end) {
            const std::int64_t v = std::int64_t(b.x2 - b.x1) * (b.cy - b.y1) -
                                   std::int64_t(b.y2 - b.y1) * (b.cx - b.x1);
            if (v > 0) {
                // Out of the arc list and onto the end of the circle list.
                if (r->prev)
                    r->prev->next = r->next;
                else
                    w.object->obj.heads[VR_LINK_ARC] = r->next;
                if (r->next)
                    r->next->prev = r->prev;
                else
                    w.tails[VR_LINK_ARC] = r->prev;
                r->prev = r->next = nullptr;
                vrSetType(r, VR_LINK_CIRCLE);
                VtrAppend(w, r);
            }
        }
        r = next;
    }
}

}  // namespace

// ---- Shared with the fill recognition ----------------------------------------------------

void VtrNodeStore::Reserve(std::size_t bytes) {
    // Only worth it on large pages: a region from the heap faults as the heap does.
    if (vrWorthLargeScratch(bytes)) region_.Take(bytes, true);
}

void VtrElementStore::Reserve(std::size_t count) {
    // Without the region each chain takes its elements from the heap.
    const std::size_t bytes = count * sizeof(VtrElement);
    region_.Take(bytes, vq::WorthLargeAlloc(bytes));
}

void VtrOutOfMemory(const char* text) {
    VR_ERROR_LOG(VR_LEVEL_FATAL, VR_ERR_NO_MEMORY, text, nullptr, 0);
    throw VrAbort(VR_LEVEL_FATAL, VR_ERR_NO_MEMORY, text);
}

void VtrAppend(VtrWork& w, VrRecord* record) {
    const unsigned t = vrType(record);
    record->next = nullptr;
    record->prev = w.tails[t];
    if (w.tails[t])
        w.tails[t]->next = record;
    else
        w.object->obj.heads[t] = record;
    w.tails[t] = record;
    record->holder = w.object;
}

void VtrPushJunction(VtrWork& w, VtrJunction* j) {
    j->prev = nullptr;
    j->next = w.junctions;
    if (w.junctions) w.junctions->prev = j;
    w.junctions = j;
}

void VtrUnlinkJunction(VtrWork& w, VtrJunction* j) {
    if (j->prev)
        j->prev->next = j->next;
    else
        w.junctions = j->next;
    if (j->next) j->next->prev = j->prev;
    j->prev = j->next = nullptr;
}

void VtrUnlinkChain(VtrWork& w, VtrChain* c) {
    if (c->prev)
        c->prev->next = c->next;
    else if (w.chains == c)
        w.chains = c->next;
    if (c->next) c->next->prev = c->prev;
    c->prev = c->next = nullptr;
}

void Remove_fill_chain(VtrWork& w, VtrChain* chain) {
    auto drop = [&](VtrJunction* j) {
        if (!j) return;
        auto& refs = j->refs;
        for (auto it = refs.begin(); it != refs.end(); ++it)
            if (it->chain == chain) {
                refs.erase(it);
                break;
            }
    };
    VtrJunction* s = chain->start;
    VtrJunction* e = chain->end;
    drop(s);
    drop(e);
    for (VtrJunction* j : {s, e == s ? nullptr : e}) {
        if (j && j->refs.empty()) {
            VtrUnlinkJunction(w, j);
            w.nodes.Delete(j);
        }
    }
    VtrUnlinkChain(w, chain);
    w.nodes.Delete(chain);
}

// ---- The vectorizer -------------------------------------------------------------------------

namespace {

// The end links of a curve end where the curve does, also after the junction
// conversion and fill recognition moved its ends onto blobs.
void FollowCurveEnds(VtrWork& w) {
    for (VrRecord* c = w.object->obj.heads[VR_CURVE]; c; c = c->next) {
        if (c->curve.startLine) c->curve.startLine->link.end = c->curve.start;
        if (c->curve.endLine) c->curve.endLine->link.end = c->curve.end;
    }
}

}  // namespace

void VtrWalkAsLine(VtrWork& w, VtrChain* chain) {
    auto piece = std::make_unique<Piece>();
    Walk k{chain, 1, 2, Start{chain->start, nullptr}};
    while (k.state == 2) LineWalk(w, k, *piece);
    FreeWalkedChain(w, chain);
}

VrObject* vrCadVectorizer(VrTraceResult* analysed, const vrRecogParam* param) {
    return VtrVectorize(analysed, param, false);
}

namespace {

VrObject* Vectorize(VrTraceResult* analysed, const vrRecogParam* param, bool map) {
    VtrWork w;
    w.map = map;
    WorkOwner owner{w};
    struct TraceOwner {
        VrTraceResult* r;
        ~TraceOwner() { vrFreeTraceResult(r); }
    } traceOwner{analysed};

    w.object = V_Create_record(VR_OBJECT);
    w.object->obj.minx = analysed ? analysed->xmin : 0;
    w.object->obj.maxx = analysed ? analysed->xmax : 0;
    w.object->obj.miny = static_cast<std::int16_t>(analysed ? analysed->ymin : 0);
    w.object->obj.maxy = static_cast<std::int16_t>(analysed ? analysed->ymax : 0);
    if (!analysed) return w.object;

    int s = param ? param->smallMax : 0;
    const int width = analysed->xmax - analysed->xmin + 1;
    const int height = int(analysed->ymax) - int(analysed->ymin) + 1;
    const std::int32_t pixels = analysed->pixelCount;
    if (map) {
        // Inclusive, and anything up to 50 x 50 pixels is small.
        w.small = (width <= s && height <= s) || (width <= 50 && height <= 50);
        w.tolerance = w.small ? 1 : std::max<int>(1, param ? param->smoothing : 1);
    } else {
        if (s == 0) s = 5;
        w.small = width < s && height < s;
        w.tolerance = w.small ? 1 : 2;
    }
    w.breaks.reserve(VR_PIECE_LIMIT);
    w.segments.reserve(VR_PIECE_LIMIT);

    // A large object's chains are taken, and its pieces fitted, on several threads.
    const int shares = vrBandCount(pixels, height);
    TakeTraceResult(w, analysed, shares);
    vrFreeTraceResult(analysed);
    traceOwner.r = nullptr;

    // Not the map vectorizer's pieces, whose curves take the walk's own order of nodes.
    std::pmr::vector<ChainFits> ahead(w.nodes.resource());
    if (shares > 1 && !map) ahead = FitAhead(w, shares);
    std::size_t index = 0;

    auto piece = std::make_unique<Piece>();
    for (VtrChain* c = w.chains; c; ++index) {
        VtrChain* after = c->next;
        if (c->type == VR_TRACE_NO_LINE) {
            c = after;
            continue;
        }
        ChainFits* fitted = index < ahead.size() ? &ahead[index] : nullptr;
        Walk k{c, 1, c->type, Start{c->start, nullptr}};
        if (c->type == VR_TRACE_FILL_FIRST || c->type == VR_TRACE_LINE_FIRST) {
            while (k.state == 1 || k.state == 2) {
                if (k.state == 2)
                    LineWalk(w, k, *piece, fitted);
                else
                    FillWalk(w, k);
            }
        }
        FreeWalkedChain(w, c);
        c = after;
    }

    // On two threads the groups found twice cost what the shapes found ahead save.
    if (shares > 2) VtrFindFillsAhead(w, shares);
    while (w.chains) VtrFillGroup(w);
    ConvertJunctions(w);
    if (map)
        FollowCurveEnds(w);
    else
        CloseArcs(w);
    return w.object;
}

}  // namespace

VrObject* VtrVectorize(VrTraceResult* analysed, const vrRecogParam* param, bool map) {
    // The fit records and the walk's own lists come from the heap.
    try {
        return Vectorize(analysed, param, map);
    } catch (const std::bad_alloc&) {
        VtrOutOfMemory(kNoMemory);
    }
}
