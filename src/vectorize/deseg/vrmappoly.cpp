#include "vectorize/deseg/vrmappoly.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "vectorize/core/vrdbutil.h"
#include "vectorize/core/vrerrrtn.h"
#include "vectorize/deseg/vrcombine.h"
#include "vectorize/deseg/vrtree.h"
#include "vectorize/deseg/vrwidth.h"

namespace {

constexpr int kCandidateMax = 30;
constexpr std::uint16_t kMarks = VR_MARK_BITS;

struct Chain {
    VrRecord* start = nullptr;
    VrRecord* end = nullptr;
    std::vector<VrRecord*> members;
    std::vector<std::uint8_t> flags;
    int firstCount = 0;
};

int RefCount(VrRecord* j) {
    int n = 0;
    while (V_Get_topo_ref(j, static_cast<std::int16_t>(n))) ++n;
    return n;
}

// R's flag at J: 1 when its near end there is its start. A loop takes the end nearer
// to the point the chain arrives at.
int NearFlag(const VrRecord* R, const VrRecord* J, VrIPoint at) {
    const VrLinkBody& b = R->link;
    if (b.start == b.end) {
        const std::int64_t d1 =
            std::int64_t(b.x1 - at.x) * (b.x1 - at.x) + std::int64_t(b.y1 - at.y) * (b.y1 - at.y);
        const std::int64_t d2 =
            std::int64_t(b.x2 - at.x) * (b.x2 - at.x) + std::int64_t(b.y2 - at.y) * (b.y2 - at.y);
        return d1 < d2 ? 1 : 0;
    }
    return b.start == J ? 1 : 0;
}

// The record that stands at J for a candidate reference: itself when it is free or
// already in a polyline. Straight lines (type 5) never stand in for their links: the
// junction processing gives their geometry back to the links and frees them, which
// would leave a polyline naming a freed member.
VrRecord* Candidate(VrRecord* x, const VrRecord* /*J*/) {
    if (vrType(x) == VR_LINE) return nullptr;
    if (!(x->type & kMarks) || x->link.polyOwner) return x;
    return nullptr;
}

// The continuation of C at junction J (C's end there is its start when c is 1): the
// straightest acceptable record, or null when there is none or two are too close to
// tell apart.
VrRecord* Find_continuation(VrRecord* J, VrRecord* C, int c, const std::vector<VrRecord*>& skip,
                            std::uint16_t mask, std::int32_t angleLimit, std::int32_t tieLimit,
                            int* flag) {
    if (!J) return nullptr;
    const int refs = RefCount(J);
    const VrIPoint at{c ? C->link.x1 : C->link.x2, c ? C->link.y1 : C->link.y2};
    VrRecord* best = nullptr;
    std::int32_t bestScore = 0;
    int bestFlag = 0;
    bool tie = false;
    int looked = 0;
    for (int i = 0; i < refs && looked < kCandidateMax; ++i) {
        VrRecord* x = V_Get_topo_ref(J, static_cast<std::int16_t>(i));
        if (!x) break;
        VrRecord* R = Candidate(x, J);
        if (!R || R == C || std::find(skip.begin(), skip.end(), R) != skip.end()) continue;
        if (!(mask & vrTypeMask(vrType(R)))) continue;
        ++looked;
        const int f = NearFlag(R, J, at);
        std::int32_t score = 0;
        if (refs != 2) {
            score = Angle_between_ends(C, c, R, f);
            if (score < angleLimit) continue;
        }
        if (!best) {
            best = R;
            bestScore = score;
            bestFlag = f;
            tie = false;
            continue;
        }
        tie = std::abs(score - bestScore) <= tieLimit;
        if (score > bestScore) {
            best = R;
            bestScore = score;
            bestFlag = f;
        }
    }
    if (!best || tie || best->link.polyOwner) return nullptr;
    *flag = bestFlag;
    return best;
}

// R continues C at J when C is also R's choice at that junction.
VrRecord* Find_extension(VrRecord* J, VrRecord* C, int c, const Chain& ch, std::uint16_t mask,
                         std::int32_t angleLimit, std::int32_t tieLimit, int* flag) {
    int f = 0;
    VrRecord* R = Find_continuation(J, C, c, ch.members, mask, angleLimit, tieLimit, &f);
    if (!R) return nullptr;
    int back = 0;
    const std::vector<VrRecord*> none{R};
    if (Find_continuation(J, R, f, none, mask, angleLimit, tieLimit, &back) != C) return nullptr;
    *flag = f;
    return R;
}

Chain Grow_polyline(VrRecord* seed, std::uint16_t mask, std::int32_t angleLimit,
                    std::int32_t tieLimit) {
    Chain ch;
    ch.start = seed->link.start;
    ch.end = seed->link.end;
    ch.members.push_back(seed);
    ch.flags.push_back(1);
    // Start side: C is left at its start (c = 1) or, for a later member, at its far end.
    VrRecord* C = seed;
    int c = 1;
    while (static_cast<int>(ch.members.size()) < VR_POLY_CHAIN_MAX) {
        int f = 0;
        VrRecord* R = Find_extension(ch.start, C, c, ch, mask, angleLimit, tieLimit, &f);
        if (!R) break;
        ch.start = f ? R->link.end : R->link.start;
        ch.members.push_back(R);
        ch.flags.push_back(static_cast<std::uint8_t>(!f));
        C = R;
        c = !f;
    }
    ch.firstCount = static_cast<int>(ch.members.size());
    C = seed;
    c = 0;
    while (static_cast<int>(ch.members.size()) < VR_POLY_CHAIN_MAX) {
        int f = 0;
        VrRecord* R = Find_extension(ch.end, C, c, ch, mask, angleLimit, tieLimit, &f);
        if (!R) break;
        ch.end = f ? R->link.end : R->link.start;
        ch.members.push_back(R);
        ch.flags.push_back(static_cast<std::uint8_t>(f));
        C = R;
        c = !f;
    }
    return ch;
}

VrIPoint StartSide(const VrRecord* m, int f) {
    return f ? VrIPoint{m->link.x1, m->link.y1} : VrIPoint{m->link.x2, m->link.y2};
}
VrIPoint EndSide(const VrRecord* m, int f) {
    return f ? VrIPoint{m->link.x2, m->link.y2} : VrIPoint{m->link.x1, m->link.y1};
}

VrListLink* NewLink(VrRecord* member, int flag, VrRecord* owner) {
    VrListLink* l = V_Create_listlink();
    l->member = member;
    l->flags = flag ? 1u : 0u;
    member->link.memberLink = l;
    member->link.polyOwner = owner;
    return l;
}

// Takes a polyline's tail out of the current tree (when there is one) and deletes it.
void DropSplicedPolyline(VrRecord* old) {
    if (VrTree* tree = Get_spatial_tree()) {
        const std::uint32_t a = Tree_point_code(tree, old->poly.x1, old->poly.y1);
        const std::uint32_t b = Tree_point_code(tree, old->poly.x2, old->poly.y2);
        Tree_remove(old, a, tree);
        if (b != a) Tree_remove(old, b, tree);
    }
    old->poly.members = nullptr;
    old->poly.memberCount = 0;
    V_Delete_record(old);
}

}  // namespace

VrRecord* Make_polyline(VrRecord* const* members, const std::uint8_t* flags, int n, VrRecord* start,
                        VrRecord* end) {
    for (int i = 0; i < n; ++i) {
        VrRecord* m = members[i];
        if (vrType(m) != VR_POLYLINE)
            m->type = static_cast<std::uint16_t>((m->type & ~VR_MARK_BITS) | VR_MARK_OWNED);
    }
    VrRecord* p = V_Create_record(VR_POLYLINE);
    // Joined over extended records, the polyline's ends are extended too.
    if (vrIsExtended(members[0])) p->type |= VR_EXTENDED;
    V_Link_record(p);
    VrPolyBody& b = p->poly;
    b.width = Weighted_mean_width(members, n);
    std::int64_t weight = 0;
    for (int i = 0; i < n; ++i) weight += members[i]->link.pntlength;
    b.pntlength = static_cast<std::uint16_t>(std::min<std::int64_t>(weight, 32767));
    b.start = start;
    b.end = end;
    const VrIPoint s = StartSide(members[0], flags[0]);
    const VrIPoint e = EndSide(members[n - 1], flags[n - 1]);
    b.x1 = s.x;
    b.y1 = s.y;
    b.x2 = e.x;
    b.y2 = e.y;

    std::vector<VrListLink*> links;
    std::vector<VrRecord*> spliced;
    for (int i = 0; i < n; ++i) {
        VrRecord* m = members[i];
        if (vrType(m) != VR_POLYLINE) {
            links.push_back(NewLink(m, flags[i], p));
            continue;
        }
        // Spliced whole, in its order or reversed.
        std::vector<VrListLink*> own;
        if (VrListLink* first = m->poly.members) {
            VrListLink* l = first;
            do {
                own.push_back(l);
                l = l->next;
            } while (l && l != first);
        }
        if (!flags[i]) {
            std::reverse(own.begin(), own.end());
            for (VrListLink* l : own) l->flags ^= 1u;
        }
        for (VrListLink* l : own) {
            l->member->link.polyOwner = p;
            links.push_back(l);
        }
        spliced.push_back(m);
    }
    const int count = static_cast<int>(links.size());
    for (int i = 0; i < count; ++i) {
        links[static_cast<std::size_t>(i)]->next = links[static_cast<std::size_t>((i + 1) % count)];
        links[static_cast<std::size_t>(i)]->prev =
            links[static_cast<std::size_t>((i + count - 1) % count)];
    }
    b.members = links.empty() ? nullptr : links.front();
    b.memberCount = count;
    for (VrRecord* old : spliced) DropSplicedPolyline(old);
    return p;
}

void Build_map_polylines(std::int16_t minSeedElongation, std::int32_t angleLimit,
                         std::int32_t tieLimit, std::uint16_t seedType, std::uint16_t joinMask) {
    // Seeds first: the scan must not meet the polylines this pass makes.
    std::vector<VrRecord*> seeds;
    V_Begin_scan(vrTypeMask(seedType), 1);
    while (VrRecord* r = V_Next_record()) {
        // Records narrower than a pixel count as a pixel wide.
        const int w = std::max(1, r->link.width / 5);
        if (r->link.pntlength / w >= minSeedElongation) seeds.push_back(r);
    }
    V_End_scan();
    std::vector<VrRecord*> gone;
    for (VrRecord* seed : seeds) {
        if (std::find(gone.begin(), gone.end(), seed) != gone.end()) continue;
        if ((seed->type & kMarks) || seed->link.polyOwner) continue;
        Chain ch = Grow_polyline(seed, joinMask, angleLimit, tieLimit);
        const int n = static_cast<int>(ch.members.size());
        if (n < 2) continue;
        Reverse_first_members(ch.members.data(), ch.flags.data(), ch.firstCount);
        // Cut where the width class changes; pieces of one member stay as they are.
        int from = 0;
        for (int i = 0; i < n; ++i) {
            const bool cut =
                i == n - 1 || Width_classes_differ(ch.members[static_cast<std::size_t>(i)],
                                                   ch.members[static_cast<std::size_t>(i + 1)], 0);
            if (!cut) continue;
            if (i - from + 1 >= 2) {
                VrRecord* first = ch.members[static_cast<std::size_t>(from)];
                VrRecord* last = ch.members[static_cast<std::size_t>(i)];
                const int ff = ch.flags[static_cast<std::size_t>(from)];
                const int lf = ch.flags[static_cast<std::size_t>(i)];
                VrRecord* s = from == 0 ? ch.start : (ff ? first->link.start : first->link.end);
                VrRecord* e = i == n - 1 ? ch.end : (lf ? last->link.end : last->link.start);
                for (int k = from; k <= i; ++k)
                    if (vrType(ch.members[static_cast<std::size_t>(k)]) == VR_POLYLINE)
                        gone.push_back(ch.members[static_cast<std::size_t>(k)]);
                Make_polyline(ch.members.data() + from, ch.flags.data() + from, i - from + 1, s, e);
            }
            from = i + 1;
        }
    }
}
