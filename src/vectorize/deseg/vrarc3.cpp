#include "vectorize/deseg/vrarc3.h"

#include <cstdlib>
#include <functional>
#include <memory>
#include <unordered_set>
#include <utility>
#include <vector>

#include "vectorize/core/vrdbutil.h"
#include "vectorize/core/vrgeom.h"
#include "vectorize/deseg/vrarcsect.h"
#include "vectorize/deseg/vrdesega.h"
#include "vectorize/deseg/vrlocread.h"
#include "vectorize/deseg/vrtreeread.h"
#include "vectorize/junction/vrahead.h"

namespace {

constexpr std::uint32_t kLeastElongation = 7;
constexpr std::uint32_t kGreatestElongation = 25;
constexpr int kLeastWidthTolerance = 20;  // fifths of a pixel
constexpr std::uint16_t kGrowElongation = 10;

VrIPoint StartOf(const VrRecord* r) { return VrIPoint{r->link.x1, r->link.y1}; }
VrIPoint EndOf(const VrRecord* r) { return VrIPoint{r->link.x2, r->link.y2}; }
bool Same(VrIPoint a, VrIPoint b) { return a.x == b.x && a.y == b.y; }
std::uint32_t Count(const VrRecord* r) { return r->link.reg ? r->link.reg->n : 0; }

bool ElongationInRange(const VrRecord* r) {
    const std::uint32_t w = r->link.width / 5 > 1 ? r->link.width / 5u : 1u;
    const std::uint32_t e = Count(r) / w;
    return e >= kLeastElongation && e <= kGreatestElongation;
}

bool HasNoOwner(const VrRecord* r) {
    for (const VrRecord* o : r->link.owners)
        if (o) return false;
    return true;
}

std::int64_t Len2(const VrRecord* r) {
    const std::int64_t dx = static_cast<std::int64_t>(r->link.x2) - r->link.x1;
    const std::int64_t dy = static_cast<std::int64_t>(r->link.y2) - r->link.y1;
    return dx * dx + dy * dy;
}

// The read of the engine, which the pass uses when it decides.
struct EngineRead {
    void OpenArea(const VrIPoint* poly, short n) { Open_locational_read(nullptr, poly, n, 1, 0); }
    VrRecord* Next() { return Next_locational_record(); }
    void Close() { Close_locational_read(); }
};

// The dash ahead of one end of L nearest to that end: similar elongation and width, and
// free of any owner.
template <class Read>
VrRecord* FindPiece(Read& read, VrRecord* L, int atStart, short radius, int tolerance,
                    const VrRecord* found) {
    VrIPoint poly[VR_SEARCH_POLY_MAX];
    short count = 0;
    Search_area_ahead(L, atStart, poly, &count, radius);
    if (count <= 0) return nullptr;
    const VrIPoint end = atStart ? StartOf(L) : EndOf(L);
    read.OpenArea(poly, count);
    VrRecord* best = nullptr;
    long double bestD = 0;
    while (VrRecord* R = read.Next()) {
        if (R == L || R == found) continue;
        if (!ElongationInRange(R)) continue;
        if (std::abs(static_cast<int>(R->link.width) - static_cast<int>(L->link.width)) > tolerance)
            continue;
        if (!HasNoOwner(R)) continue;
        const long double d = V_Min_dist2_to_ends(end.x, end.y, R);
        if (!best || d < bestD) best = R, bestD = d;
    }
    read.Close();
    return best;
}

bool NearCircle(const VrRecord* r, std::int32_t cx, std::int32_t cy, std::int32_t radius,
                long long tol) {
    const VrIPoint pts[3] = {StartOf(r), VrIPoint{r->link.cx, r->link.cy}, EndOf(r)};
    for (const VrIPoint& p : pts)
        if (static_cast<long long>(Dist2_point_circle(p.x, p.y, cx, cy, radius)) > tol)
            return false;
    return true;
}

// The junction of a record at one of its end points.
VrRecord* JunctionAt(const VrRecord* r, VrIPoint p) {
    return Same(p, StartOf(r)) ? r->link.start : r->link.end;
}

// The two dashes beside a middle dash L and the circle through the three.
struct ThreePieces {
    VrRecord* A = nullptr;
    VrRecord* B = nullptr;
    VrIPoint aNear{}, aOuter{}, bNear{}, bOuter{};
    bool swapped = false;
    std::int32_t cx = 0, cy = 0, r = 0;
};

// Whether L has a dash ahead of either end and the three lie on one circle. Reads
// records only (through `read`), so that it may run ahead on any thread.
template <class Read>
bool Pieces_on_circle(Read& read, VrRecord* L, ThreePieces* p) {
    const int halfWidth = static_cast<std::int16_t>(L->link.width) / 2;
    const int tolerance = halfWidth > kLeastWidthTolerance ? halfWidth : kLeastWidthTolerance;
    const short radius = static_cast<short>(2 * Count(L));

    VrRecord* A = FindPiece(read, L, 1, radius, tolerance, nullptr);
    if (!A) return false;
    VrRecord* B = FindPiece(read, L, 0, radius, tolerance, A);
    if (!B) return false;

    VrIPoint aNear, aOuter, bNear, bOuter;
    Order_by_distance(StartOf(L), StartOf(A), EndOf(A), &aNear, &aOuter);
    Order_by_distance(EndOf(L), StartOf(B), EndOf(B), &bNear, &bOuter);

    // The chain runs from B's outer end to A's outer end in the sense of decreasing
    // angle; when the three turn the other way, A and B change places.
    const VrIPoint a = StartOf(A), l = StartOf(L), b = StartOf(B);
    const std::int64_t turn =
        (static_cast<std::int64_t>(l.x) - a.x) * (static_cast<std::int64_t>(b.y) - l.y) -
        (static_cast<std::int64_t>(l.y) - a.y) * (static_cast<std::int64_t>(b.x) - l.x);
    bool swapped = false;
    if (turn < 0) {
        std::swap(A, B);
        Order_by_distance(EndOf(L), StartOf(A), EndOf(A), &aNear, &aOuter);
        Order_by_distance(StartOf(L), StartOf(B), EndOf(B), &bNear, &bOuter);
        swapped = true;
    }

    std::int32_t cx = 0, cy = 0, r = 0;
    if (!Circumcenter_3_points(aOuter.x, aOuter.y, L->link.cx, L->link.cy, bOuter.x, bOuter.y, &cx,
                               &cy, &r))
        return false;  // collinear: no circle
    const long long tol =
        static_cast<long long>((A->link.width + 5) / 10) * ((A->link.width + 5) / 10);
    for (const VrRecord* piece : {A, L, B})
        if (!NearCircle(piece, cx, cy, r, tol)) return false;
    p->A = A, p->B = B;
    p->aNear = aNear, p->aOuter = aOuter, p->bNear = bNear, p->bOuter = bOuter;
    p->swapped = swapped;
    p->cx = cx, p->cy = cy, p->r = r;
    return true;
}

void TryLinkLine(VrRecord* L, std::uint16_t distance,
                 const std::function<void(const ArcChain&)>& beforeChange) {
    EngineRead read;
    ThreePieces p;
    if (!Pieces_on_circle(read, L, &p)) return;
    VrRecord* const A = p.A;
    VrRecord* const B = p.B;
    const VrIPoint aNear = p.aNear, aOuter = p.aOuter, bNear = p.bNear, bOuter = p.bOuter;
    const bool swapped = p.swapped;
    const std::int32_t cx = p.cx, cy = p.cy, r = p.r;

    ArcChain chain;
    VrLinkBody& h = chain.rec.link;
    h.width = A->link.width;
    V_Regres_add(A->link.reg, L->link.reg, &chain.reg);
    V_Regres_add(&chain.reg, B->link.reg, &chain.reg);
    h.cx = cx, h.cy = cy, h.radius = r;
    h.x1 = bOuter.x, h.y1 = bOuter.y, h.start = JunctionAt(B, bOuter);
    h.x2 = aOuter.x, h.y2 = aOuter.y, h.end = JunctionAt(A, aOuter);
    chain.members[0] = A, chain.flags[0] = Same(aNear, StartOf(A)) ? 1 : 0;
    // L runs from the chain's start (B's side) towards its end (A's side) exactly when
    // A, found at L's start, had to change places with B.
    chain.members[1] = L, chain.flags[1] = swapped ? 1 : 0;
    chain.members[2] = B, chain.flags[2] = Same(bNear, EndOf(B)) ? 1 : 0;
    chain.count = 3;
    chain.firstCount = 3;
    chain.doubt = 0;
    Set_current_circle(&chain.rec);

    const std::int64_t chord2 = Get_current_circle().chord2;
    for (const VrRecord* piece : {A, L, B})
        if (Len2(piece) > chord2) return;

    VrRecord* temp = Create_chain_arc(&chain, VR_LINK_ARC, 0);
    Grow_arc(temp, &chain, VR_LINK_ARC, distance, kGrowElongation, beforeChange);
    V_Free_record(temp);
}

// ---- Dashes found ahead ------------------------------------------------------------------
// On several threads the pass first looks for the dashes beside every middle dash at
// once, against the records as they stand. Most middle dashes have none on a circle
// with them, and while nothing near the areas searched for them has changed since, the
// pass goes on past them as it would after searching again. A growing changes the
// members of its chain only; their ends, before and after, tell which searches are
// stale. Every other middle dash is tried on the spot as before.

// Links looked at ahead on the run's threads only where each thread gets this many.
constexpr std::size_t kLinksPerShare = 128;

class PiecesAhead {
public:
    // Null when the pass runs on one thread.
    static std::unique_ptr<PiecesAhead> Build() {
        const VrTree* tree = Get_spatial_tree();
        if (!tree) return nullptr;
        // Which links are middle dashes is told on the band threads as well.
        std::vector<VrRecord*> dashes;
        V_Begin_scan(VR_MASK_STRAIGHT_LINKS, 1);
        while (VrRecord* L = V_Next_record()) dashes.push_back(L);
        V_End_scan();
        const int shares = vrAheadShares(dashes.size(), kLinksPerShare);
        if (shares < 2) return nullptr;
        auto ahead = std::unique_ptr<PiecesAhead>(new PiecesAhead(tree));
        ahead->shares_.resize(std::size_t(shares));
        for (int s = 0; s < shares; ++s)
            ahead->shares_[std::size_t(s)].first = vq::ShareStart(s, shares, dashes.size());
        vrForShareRanges(dashes.size(), shares, [&](int s, std::size_t begin, std::size_t end) {
            Share& share = ahead->shares_[std::size_t(s)];
            VrTreeRead read(tree, VR_MASK_STRAIGHT_LINKS, &share.boxes);
            share.dashes.reserve(end - begin);
            share.boxes.reserve(2 * (end - begin));
            for (std::size_t k = begin; k < end; ++k) {
                Dash dash{};
                dash.boxesBegin = static_cast<std::uint32_t>(share.boxes.size());
                VrRecord* L = dashes[k];
                dash.middle = L->link.reg && ElongationInRange(L);
                ThreePieces p;
                dash.onCircle = dash.middle && Pieces_on_circle(read, L, &p);
                dash.boxesEnd = static_cast<std::uint32_t>(share.boxes.size());
                share.dashes.push_back(dash);
            }
        });
        ahead->dashes_ = std::move(dashes);
        return ahead;
    }

    // The links of the pass's scan as it began, in its order. The pass files no new link
    // line and takes none out of its lists, so the scan would give these less those a
    // growing marked or made a link arc since.
    const std::vector<VrRecord*>& Links() const { return dashes_; }

    // Whether trying link k now would do nothing, as far as what was found ahead tells:
    // it was no middle dash then (a link a growing changes is marked or made a link arc,
    // so none becomes one later), or searching for the dashes beside it would still find
    // none on a circle.
    bool NothingFor(std::size_t k) const {
        std::size_t s = shares_.size() - 1;
        while (shares_[s].first > k) --s;
        const Share& share = shares_[s];
        const Dash& dash = share.dashes[k - share.first];
        if (!dash.middle) return true;
        if (dash.onCircle || changed_.count(dashes_[k])) return false;
        for (std::uint32_t b = dash.boxesBegin; b < dash.boxesEnd; ++b)
            if (changedEnds_.AnyMet(share.boxes[b])) return false;
        return true;
    }

    // A record about to change, or just changed: where it lies now.
    void Note(const VrRecord* r) {
        changed_.insert(r);
        changedEnds_.Mark(r->link.x1, r->link.y1);
        changedEnds_.Mark(r->link.x2, r->link.y2);
    }

private:
    explicit PiecesAhead(const VrTree* tree) : changedEnds_(tree) {}

    struct Dash {
        std::uint32_t boxesBegin, boxesEnd;
        bool middle, onCircle;
    };
    struct Share {
        std::size_t first;  // its first dash
        std::vector<Dash> dashes;
        std::vector<AheadBox> boxes;
    };
    std::vector<VrRecord*> dashes_;
    std::vector<Share> shares_;
    std::unordered_set<const VrRecord*> changed_;
    ChangedEnds changedEnds_;
};

}  // namespace

void Find_three_link_arcs(std::uint16_t distance, std::uint16_t, std::uint16_t) {
    Set_locational_type_mask(VR_MASK_STRAIGHT_LINKS);
    const std::unique_ptr<PiecesAhead> ahead = PiecesAhead::Build();
    std::vector<VrRecord*> changing;
    std::function<void(const ArcChain&)> beforeChange;
    if (ahead)
        beforeChange = [&](const ArcChain& chain) {
            for (int i = 0; i < chain.count; ++i) {
                ahead->Note(chain.members[i]);
                changing.push_back(chain.members[i]);
            }
        };
    if (!ahead) {
        V_Begin_scan(VR_MASK_STRAIGHT_LINKS, 1);
        while (VrRecord* L = V_Next_record()) {
            if (!L->link.reg || !ElongationInRange(L)) continue;
            TryLinkLine(L, distance, beforeChange);
        }
        V_End_scan();
        return;
    }
    const std::vector<VrRecord*>& links = ahead->Links();
    for (std::size_t k = 0; k < links.size(); ++k) {
        // Skipping a link that trying would leave alone changes nothing, whatever the
        // scan would have made of it.
        if (ahead->NothingFor(k)) continue;
        VrRecord* L = links[k];
        if (vrType(L) != VR_LINK || vrIsMarked(L)) continue;
        if (!L->link.reg || !ElongationInRange(L)) continue;
        TryLinkLine(L, distance, beforeChange);
        // Records a combination absorbed stay in place until the pass ends.
        for (const VrRecord* r : changing) ahead->Note(r);
        changing.clear();
    }
}
