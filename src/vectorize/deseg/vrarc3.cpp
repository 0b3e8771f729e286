#include "vectorize/deseg/vrarc3.h"

#include <cstdlib>
#include <utility>

#include "vectorize/core/vrdbutil.h"
#include "vectorize/core/vrgeom.h"
#include "vectorize/deseg/vrarcsect.h"
#include "vectorize/deseg/vrdesega.h"
#include "vectorize/deseg/vrlocread.h"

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

// The dash ahead of one end of L nearest to that end: similar elongation and width, and
// free of any owner.
VrRecord* FindPiece(VrRecord* L, int atStart, short radius, int tolerance, const VrRecord* found) {
    VrIPoint poly[VR_SEARCH_POLY_MAX];
    short count = 0;
    Search_area_ahead(L, atStart, poly, &count, radius);
    if (count <= 0) return nullptr;
    const VrIPoint end = atStart ? StartOf(L) : EndOf(L);
    Open_locational_read(nullptr, poly, count, 1, 0);
    VrRecord* best = nullptr;
    long double bestD = 0;
    while (VrRecord* R = Next_locational_record()) {
        if (R == L || R == found) continue;
        if (!ElongationInRange(R)) continue;
        if (std::abs(static_cast<int>(R->link.width) - static_cast<int>(L->link.width)) > tolerance)
            continue;
        if (!HasNoOwner(R)) continue;
        const long double d = V_Min_dist2_to_ends(end.x, end.y, R);
        if (!best || d < bestD) best = R, bestD = d;
    }
    Close_locational_read();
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

void TryLinkLine(VrRecord* L, std::uint16_t distance) {
    const int halfWidth = static_cast<std::int16_t>(L->link.width) / 2;
    const int tolerance = halfWidth > kLeastWidthTolerance ? halfWidth : kLeastWidthTolerance;
    const short radius = static_cast<short>(2 * Count(L));

    VrRecord* A = FindPiece(L, 1, radius, tolerance, nullptr);
    if (!A) return;
    VrRecord* B = FindPiece(L, 0, radius, tolerance, A);
    if (!B) return;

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
        return;  // collinear: no circle
    const long long tol =
        static_cast<long long>((A->link.width + 5) / 10) * ((A->link.width + 5) / 10);
    for (const VrRecord* piece : {A, L, B})
        if (!NearCircle(piece, cx, cy, r, tol)) return;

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
    Grow_arc(temp, &chain, VR_LINK_ARC, distance, kGrowElongation);
    V_Free_record(temp);
}

}  // namespace

void Find_three_link_arcs(std::uint16_t distance, std::uint16_t, std::uint16_t) {
    Set_locational_type_mask(VR_MASK_STRAIGHT_LINKS);
    V_Begin_scan(VR_MASK_STRAIGHT_LINKS, 1);
    while (VrRecord* L = V_Next_record()) {
        if (!L->link.reg || !ElongationInRange(L)) continue;
        TryLinkLine(L, distance);
    }
    V_End_scan();
}
