#include "vectorize/cleanup/vrpairs.h"

#include <cstdint>
#include <cstdlib>
#include <utility>
#include <vector>

#include "vectorize/cleanup/vrholes.h"
#include "vectorize/core/vrdbutil.h"
#include "vectorize/core/vrgeom.h"
#include "vectorize/core/vrtopo.h"

namespace {

constexpr std::size_t kMaxShared = 20;  // longer shared stretches are left alone
constexpr std::int64_t kNoJunction = 1073741823;
// Each rule takes an owner off at least one shared record, so a link settles after a
// few rounds; the bound only guards against records that break that rule.
constexpr int kMaxRounds = 64;

bool HasLinkBody(const VrRecord* r) {
    const unsigned t = vrType(r);
    return vrIsLinkOrLineType(t) || t == VR_INTVEC;
}

int RefCount(const VrRecord* junction) {
    return vrType(junction) == VR_NODE ? 2 : junction->junc.refCount;
}

bool IsJunction(const VrRecord* r) { return r && (vrType(r) == VR_BLOB || vrType(r) == VR_NODE); }

std::int64_t PointCount(const VrRecord* r) { return r->link.reg ? r->link.reg->n : 0; }

std::int32_t Clamp16(std::int32_t v) { return v < 0 ? 0 : (v > 65535 ? 65535 : v); }

std::int32_t Half(std::int64_t a, std::int64_t b) {
    const std::int64_t s = a + b;
    return static_cast<std::int32_t>(s >= 0 ? s / 2 : -((-s + 1) / 2));  // rounded down
}

VrRecord* OtherJunction(const VrRecord* r, const VrRecord* j) {
    return r->link.start == j ? r->link.end : r->link.start;
}

void SetEnd(VrRecord* r, bool atStart, VrRecord* junction, std::int32_t x, std::int32_t y) {
    VrLinkBody& l = r->link;
    if (atStart) {
        l.start = junction;
        l.x1 = x;
        l.y1 = y;
    } else {
        l.end = junction;
        l.x2 = x;
        l.y2 = y;
    }
}

// The owner's start or end moves to the junction, at the link's end there.
void Set_owner_start_at(VrRecord* owner, const VrRecord* link, VrRecord* junction) {
    const bool s = link->link.start == junction;
    SetEnd(owner, true, junction, s ? link->link.x1 : link->link.x2,
           s ? link->link.y1 : link->link.y2);
}
void Set_owner_end_at(VrRecord* owner, const VrRecord* link, VrRecord* junction) {
    const bool s = link->link.start == junction;
    SetEnd(owner, false, junction, s ? link->link.x1 : link->link.x2,
           s ? link->link.y1 : link->link.y2);
}

bool Shared(const VrRecord* r, const VrRecord* a, const VrRecord* b) {
    return HasLinkBody(r) && V_Has_owner(r, a) && V_Has_owner(r, b);
}

// The first record at the junction, in reference order, other than `previous` that
// both owners own.
VrRecord* NextShared(VrRecord* junction, const VrRecord* previous, const VrRecord* a,
                     const VrRecord* b) {
    const int count = RefCount(junction);
    for (int i = 0; i < count; ++i) {
        VrRecord* r = V_Get_topo_ref(junction, static_cast<std::int16_t>(i));
        if (r && r != previous && Shared(r, a, b)) return r;
    }
    return nullptr;
}

// A copy of the record (owner slots and regression data included) in the current
// object, and a node at (x, y) between the record and its copy.
VrRecord* CopyWithNode(VrRecord* r, std::int32_t x, std::int32_t y, VrRecord** node) {
    VrRecord* copy = V_Create_record(static_cast<std::uint16_t>(vrType(r)));
    copy->work = r->work;
    copy->lineStyle = r->lineStyle;
    copy->spare = r->spare;
    copy->type = r->type;
    copy->link = r->link;
    copy->link.reg = nullptr;
    // A member link belongs to one record of its polyline.
    copy->link.memberLink = nullptr;
    if (r->link.reg) {
        copy->link.reg = V_Create_regres();
        *copy->link.reg = *r->link.reg;
    }
    V_Link_record(copy);
    VrRecord* n = V_Create_record(VR_NODE);
    n->junc.width = r->link.width;
    n->junc.cx = x;
    n->junc.cy = y;
    n->junc.refs[0] = r;
    n->junc.refs[1] = copy;
    V_Link_record(n);
    *node = n;
    return copy;
}

// Every link of the chain is cleared of the owner before it goes, so that none keeps
// a freed record.
void DeleteOwner(VrRecord* owner) {
    VrScanState scan;
    VrObject* root = V_Get_root_object();
    vrScanBegin(scan, root, VR_MASK_OWNED_LINKS, false);
    while (VrRecord* r = vrScanNext(scan, root))
        if (V_Has_owner(r, owner)) V_Remove_owner(r, owner);
    V_Delete_record(owner);
}

void Orient_half_to_owner(VrRecord* half, const VrRecord* owner, std::int32_t fx, std::int32_t fy) {
    VrLinkBody& h = half->link;
    const VrLinkBody& o = owner->link;
    if (vrType(owner) == VR_LINE) {
        const bool alongX = std::llabs(static_cast<long long>(o.y2) - o.y1) <
                            std::llabs(static_cast<long long>(o.x2) - o.x1);
        const std::int32_t hs = alongX ? h.x1 : h.y1, he = alongX ? h.x2 : h.y2;
        const std::int32_t os = alongX ? o.x1 : o.y1, oe = alongX ? o.x2 : o.y2;
        if ((hs > he && os < oe) || (hs < he && os > oe)) {
            std::swap(h.start, h.end);
            std::swap(h.x1, h.x2);
            std::swap(h.y1, h.y2);
        }
        return;
    }
    V_Orient_record(half, o.cx, o.cy, h.x1, h.y1, fx, fy);
}

// ---- the pair rules -------------------------------------------------------------------

int Split_shared_link(VrRecord* link, VrRecord* a, VrRecord* b) {
    if (!V_Records_share_junction(link, a) || !V_Records_share_junction(link, b)) return 0;
    if (V_Records_share_junction(a, b)) return 0;
    if (vrType(a) == VR_LINE_CIRCLE || vrType(b) == VR_LINE_CIRCLE) return 0;
    VrLinkBody& k = link->link;
    VrRecord* s = k.start;
    VrRecord* e = k.end;
    if (!IsJunction(s) || !IsJunction(e) || s == e) return 0;

    const std::int32_t mx = Half(k.x1, k.x2), my = Half(k.y1, k.y2);
    std::int32_t fx = mx, fy = my;
    if (vrType(link) == VR_LINK)
        Project_point_on_line(mx, my, k.cx, k.cy, k.dx, k.dy, &fx, &fy);
    else
        Nearest_point_on_circle(mx, my, k.cx, k.cy, k.radius, &fx, &fy);
    fx = Clamp16(fx);
    fy = Clamp16(fy);

    VrRecord* node = nullptr;
    VrRecord* copy = CopyWithNode(link, fx, fy, &node);
    for (VrRecord* owner : {a, b}) {
        VrLinkBody& o = owner->link;
        if (o.start == s) {
            SetEnd(owner, true, node, fx, fy);
            V_Remove_owner(link, owner);
        } else if (o.end == s) {
            SetEnd(owner, false, node, fx, fy);
            V_Remove_owner(link, owner);
        } else if (o.start == e) {
            SetEnd(owner, true, node, fx, fy);
            V_Remove_owner(copy, owner);
        } else if (o.end == e) {
            SetEnd(owner, false, node, fx, fy);
            V_Remove_owner(copy, owner);
        }
    }
    SetEnd(link, false, node, fx, fy);
    SetEnd(copy, true, node, fx, fy);
    V_Replace_topo_references(e, link, copy);
    return 1;
}

// An end of `p` is touched by `q` when it is one of q's ends or q runs through it.
bool Touched(VrRecord* junction, const VrRecord* q) {
    return junction == q->link.start || junction == q->link.end ||
           V_Owner_twice_at_junction(q, junction);
}

int Drop_contained_owner(VrRecord* link, VrRecord* a, VrRecord* b) {
    VrRecord* inner;
    VrRecord* outer;
    if (Touched(a->link.start, b) && Touched(a->link.end, b)) {
        inner = a;
        outer = b;
    } else if (Touched(b->link.start, a) && Touched(b->link.end, a)) {
        inner = b;
        outer = a;
    } else {
        return 0;
    }
    if (!IsJunction(inner->link.start)) return 0;

    std::vector<VrRecord*> walked;
    VrRecord* j = inner->link.start;
    VrRecord* previous = nullptr;
    std::int64_t points = 0;
    bool throughLink = false;
    while (VrRecord* r = NextShared(j, previous, inner, outer)) {
        walked.push_back(r);
        if (walked.size() > kMaxShared) return 0;
        points += PointCount(r);
        throughLink = throughLink || r == link;
        j = OtherJunction(r, j);
        previous = r;
    }
    if (j != inner->link.end || points != PointCount(inner)) return 0;
    // Deleting an owner the walk did not take off this link would leave its slot
    // naming a freed record.
    if (!throughLink) return 0;
    for (VrRecord* r : walked) V_Remove_owner(r, inner);
    DeleteOwner(inner);
    return 1;
}

int Divide_overlapping_owners(VrRecord*, VrRecord* a, VrRecord* b) {
    if (vrType(a) == VR_LINE_CIRCLE || vrType(b) == VR_LINE_CIRCLE) return 0;
    bool wAtStart;
    if (V_Owner_twice_at_junction(b, a->link.start))
        wAtStart = true;
    else if (V_Owner_twice_at_junction(b, a->link.end))
        wAtStart = false;
    else
        return 0;
    bool gAtStart;
    if (V_Owner_twice_at_junction(a, b->link.start))
        gAtStart = true;
    else if (V_Owner_twice_at_junction(a, b->link.end))
        gAtStart = false;
    else
        return 0;
    VrRecord* w = wAtStart ? a->link.start : a->link.end;
    VrRecord* g = gAtStart ? b->link.start : b->link.end;
    if (!IsJunction(w) || !IsJunction(g)) return 0;

    // The shared stretch from W to G: records r, junctions between them, points.
    std::vector<VrRecord*> r;
    std::vector<VrRecord*> jn;
    std::int64_t total = 0;
    VrRecord* j = w;
    VrRecord* previous = nullptr;
    while (VrRecord* next = NextShared(j, previous, a, b)) {
        if (previous) {
            // Either owner leaving the stretch at a junction inside it means the two
            // do not simply overlap here.
            jn.push_back(j);
            const int count = RefCount(j);
            for (int i = 0; i < count; ++i) {
                const VrRecord* q = V_Get_topo_ref(j, static_cast<std::int16_t>(i));
                if (!q || q == previous || q == next || !HasLinkBody(q)) continue;
                if (V_Has_owner(q, a) || V_Has_owner(q, b)) return 0;
            }
        }
        r.push_back(next);
        if (r.size() > kMaxShared) return 0;
        total += PointCount(next);
        j = OtherJunction(next, j);
        previous = next;
    }
    if (j != g || r.empty()) return 0;
    const std::size_t n = r.size();

    // The meeting junction: nearest the middle of the shared points, a branching one first.
    std::int64_t bestBranch = kNoJunction, bestPlain = kNoJunction;
    std::size_t kBranch = 0, kPlain = 0;
    std::int64_t s = 0;
    for (std::size_t k = 0; k + 1 < n; ++k) {
        s += PointCount(r[k]);
        const std::int64_t d = total - 2 * s;
        const bool branching = vrType(jn[k]) == VR_BLOB && jn[k]->junc.refCount >= 3;
        std::int64_t& best = branching ? bestBranch : bestPlain;
        if (std::llabs(d) < std::llabs(best)) {
            best = d;
            (branching ? kBranch : kPlain) = k;
        }
    }
    std::size_t meet = n;
    if (2 * bestBranch < total)
        meet = kBranch;
    else if (2 * bestPlain < total)
        meet = kPlain;

    if (meet < n) {
        VrRecord* jm = jn[meet];
        if (wAtStart)
            Set_owner_start_at(a, r[meet + 1], jm);
        else
            Set_owner_end_at(a, r[meet + 1], jm);
        if (gAtStart)
            Set_owner_start_at(b, r[meet], jm);
        else
            Set_owner_end_at(b, r[meet], jm);
        for (std::size_t k = 0; k <= meet; ++k) V_Remove_owner(r[k], a);
        for (std::size_t k = meet + 1; k < n; ++k) V_Remove_owner(r[k], b);
        return 1;
    }

    // No junction: cut inside the record that holds the projected midpoint.
    const VrLinkBody& al = a->link;
    const VrLinkBody& bl = b->link;
    const std::int32_t mx = Half(wAtStart ? al.x1 : al.x2, gAtStart ? bl.x1 : bl.x2);
    const std::int32_t my = Half(wAtStart ? al.y1 : al.y2, gAtStart ? bl.y1 : bl.y2);
    std::int32_t px = mx, py = my;
    V_Project_point_on_record(mx, my, a, &px, &py);
    px = Clamp16(px);
    py = Clamp16(py);
    std::size_t k = n;
    std::int32_t fx = 0, fy = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const VrLinkBody& l = r[i]->link;
        if (vrType(r[i]) == VR_LINK) {
            Project_point_on_line(px, py, l.cx, l.cy, l.dx, l.dy, &fx, &fy);
            fx = Clamp16(fx);
            fy = Clamp16(fy);
            if (V_Point_within_segment(fx, fy, r[i])) {
                k = i;
                break;
            }
        } else {
            if (!Nearest_point_on_circle(px, py, l.cx, l.cy, l.radius, &fx, &fy)) continue;
            fx = Clamp16(fx);
            fy = Clamp16(fy);
            if (V_Point_within_arc(fx, fy, r[i])) {
                k = i;
                break;
            }
        }
    }
    if (k == n) return 0;

    VrRecord* rk = r[k];
    // The junctions of r(k) on the side of W and on the side of G.
    VrRecord* jw = k == 0 ? w : jn[k - 1];
    VrRecord* jg = k + 1 == n ? g : jn[k];
    VrRecord* node = nullptr;
    VrRecord* copy = CopyWithNode(rk, fx, fy, &node);
    Orient_half_to_owner(copy, a, fx, fy);
    Orient_half_to_owner(rk, b, fx, fy);
    // The ends are chosen by junction, not by the orientation, so that the halves stay
    // joined to the stretch even when a half runs across the owner's main axis.
    SetEnd(b, gAtStart, node, fx, fy);
    V_Remove_owner(copy, b);
    SetEnd(rk, rk->link.start == jg, node, fx, fy);
    SetEnd(a, wAtStart, node, fx, fy);
    V_Remove_owner(rk, a);
    SetEnd(copy, copy->link.start == jw, node, fx, fy);
    V_Replace_topo_references(jg, rk, copy);
    for (std::size_t i = 0; i < k; ++i) V_Remove_owner(r[i], a);
    for (std::size_t i = k + 1; i < n; ++i) V_Remove_owner(r[i], b);
    return 1;
}

void Resolve_owner_pairs(VrRecord* link) {
    VrRecord** owners = link->link.owners;
    int rounds = 0;
    for (int a = 0; a < VR_OWNER_SLOTS - 1 && owners[a];) {
        bool changed = false;
        for (int b = a + 1; b < VR_OWNER_SLOTS && owners[b]; ++b) {
            VrRecord* first = owners[a];
            VrRecord* second = owners[b];
            if (Split_shared_link(link, first, second) ||
                Drop_contained_owner(link, first, second) ||
                Divide_overlapping_owners(link, first, second)) {
                changed = true;
                break;
            }
        }
        if (changed && ++rounds < kMaxRounds) continue;
        ++a;
    }
}

}  // namespace

void Merge_link_pairs() {
    V_Begin_scan(VR_MASK_LINKS, 0);
    while (VrRecord* link = V_Next_record()) {
        VrRecord* j = link->link.start;
        if (!IsJunction(j) || j != link->link.end || !link->link.owners[0]) continue;
        bool closedHere = false;
        for (VrRecord* owner : link->link.owners) {
            if (!owner) break;
            if (owner->link.start == j) closedHere = true;
        }
        if (closedHere) continue;
        V_Remove_topo_references(vrEnsureBlob(j), link);
        V_Delete_record(link);
    }
    V_End_scan();

    V_Begin_scan(VR_MASK_LINKS, 0);
    while (VrRecord* link = V_Next_record()) Resolve_owner_pairs(link);
    V_End_scan();
}
