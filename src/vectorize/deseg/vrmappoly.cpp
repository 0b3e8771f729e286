#include "vectorize/deseg/vrmappoly.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "vectorize/core/vrdbutil.h"
#include "vectorize/core/vrerrrtn.h"
#include "vectorize/core/vrgeom.h"
#include "vectorize/deseg/vrcombine.h"
#include "vectorize/deseg/vrlocread.h"
#include "vectorize/deseg/vrtree.h"
#include "vectorize/deseg/vrwidth.h"

namespace {

constexpr int kCandidateMax = 30;
constexpr std::int32_t kDeg150 = 894784852;
constexpr std::uint16_t kMarks = VR_MARK_BITS;

struct Chain {
    VrRecord* start = nullptr;
    VrRecord* end = nullptr;
    std::vector<VrRecord*> members;
    std::vector<std::uint8_t> flags;
    int firstCount = 0;
};

// Units of one pixel in a record's coordinates.
std::int64_t Unit(const VrRecord* r) { return vrIsExtended(r) ? VR_EXT_UNIT : 1; }

int RefCount(const VrRecord* j) {
    if (!j) return 0;
    if (vrType(j) == VR_NODE) return 2;
    return vrType(j) == VR_BLOB ? j->junc.refCount : 0;
}

bool IsLoop(const VrRecord* r) { return r->link.start == r->link.end; }
bool HasOwnerSlots(const VrRecord* r) {
    return vrIsLinkOrLineType(vrType(r)) || vrType(r) == VR_INTVEC;
}

VrIPoint StartPoint(const VrRecord* r) { return VrIPoint{r->link.x1, r->link.y1}; }
VrIPoint EndPoint(const VrRecord* r) { return VrIPoint{r->link.x2, r->link.y2}; }
// A member's point at the chain's start side and at its end side.
VrIPoint StartSide(const VrRecord* m, int f) { return f ? StartPoint(m) : EndPoint(m); }
VrIPoint EndSide(const VrRecord* m, int f) { return f ? EndPoint(m) : StartPoint(m); }
// C's point at its end c (its start when c is 1).
VrIPoint PointAt(const VrRecord* C, int c) { return c ? StartPoint(C) : EndPoint(C); }
VrRecord* JunctionAt(const VrRecord* C, int c) { return c ? C->link.start : C->link.end; }

std::int64_t Dist2(VrIPoint a, VrIPoint b) {
    const std::int64_t dx = std::int64_t(a.x) - b.x, dy = std::int64_t(a.y) - b.y;
    return dx * dx + dy * dy;
}

// A point in pixels (squared distances of the spatial runs are taken in pixels).
VrIPoint Pixel(const VrRecord* r, VrIPoint p) {
    if (!vrIsExtended(r)) return p;
    return VrIPoint{p.x >> VR_EXT_SHIFT, p.y >> VR_EXT_SHIFT};
}

void MapEndPoints(const VrRecord* r, std::uint16_t* x1, std::uint16_t* y1, std::uint16_t* x2,
                  std::uint16_t* y2) {
    const VrIPoint a = Pixel(r, StartPoint(r)), b = Pixel(r, EndPoint(r));
    *x1 = static_cast<std::uint16_t>(a.x);
    *y1 = static_cast<std::uint16_t>(a.y);
    *x2 = static_cast<std::uint16_t>(b.x);
    *y2 = static_cast<std::uint16_t>(b.y);
}

VrRecord*& ContinuationAt(VrRecord* R, int atStart) {
    return atStart ? R->link.startCont : R->link.endCont;
}

bool InChain(const std::vector<VrRecord*>& chain, const VrRecord* C, const VrRecord* R) {
    return R == C || std::find(chain.begin(), chain.end(), R) != chain.end();
}

// ---- Candidates -------------------------------------------------------------------------

// The record that stands at J for a reference x, or null when it is passed over.
// Spatial runs take free records only. Topological runs take free records and polyline
// members; a record owned otherwise stands for its one owner that ends at J.
VrRecord* Next_candidate_at(VrRecord* x, const VrRecord* J, int distance) {
    if (!x || vrType(x) == VR_CROSSOVER) return nullptr;
    if (distance > 0) return (x->type & kMarks) ? nullptr : x;
    if (!(x->type & kMarks) || x->link.polyOwner) return x;
    if (!HasOwnerSlots(x)) return nullptr;
    VrRecord* found = nullptr;
    int matches = 0;
    const int slots = vrIsExtended(x) ? 1 : VR_OWNER_SLOTS;
    for (int i = 0; i < slots && x->link.owners[i]; ++i) {
        VrRecord* o = x->link.owners[i];
        if (o->link.start == J || o->link.end == J) {
            found = o;
            ++matches;
        }
    }
    return matches == 1 ? found : nullptr;
}

// R's flag by distance: its near end lies within reach of P, C's point at its end.
int Near_end_by_distance(const VrRecord* C, const VrRecord* R, int c, int* flag) {
    const VrIPoint P = Pixel(C, PointAt(C, c));
    const std::int64_t w = std::int64_t(C->link.width) + R->link.width;
    const std::int64_t a = (w / 5) * (w / 5), b = 2 * (w / 10 + 2) * (w / 10 + 2);
    const std::int64_t limit = std::max(a, b);
    const std::int64_t d1 = Dist2(P, Pixel(R, StartPoint(R)));
    const std::int64_t d2 = Dist2(P, Pixel(R, EndPoint(R)));
    if (d1 > limit && d2 > limit) return 0;
    *flag = d1 <= limit && d2 >= d1 ? 1 : 0;
    return 1;
}

// R's flag at J and whether its near end meets C's end there: their lines meet close
// to both ends, or they run on nearly in line.
int Near_end_by_direction(const VrRecord* J, const VrRecord* C, int c, const VrRecord* R,
                          int* flag) {
    const std::int64_t unit = Unit(C);
    const std::int64_t b = (std::int64_t(C->link.width) + R->link.width) * unit / 10;
    const std::int64_t B = b * b;
    if (IsLoop(R)) {
        const VrIPoint P = PointAt(C, c);
        *flag = Dist2(StartPoint(R), P) < Dist2(EndPoint(R), P) ? 1 : 0;
    } else {
        *flag = R->link.start == J ? 1 : 0;
    }
    VrIPoint E0, E1, F0, F1;
    Set_direction_vector(c, C, &E0, &E1);
    Set_direction_vector(*flag, R, &F0, &F1);
    std::int32_t xx = 0, xy = 0;
    const bool usable =
        Line_line_intersection(E1.x, E1.y, E0.x, E0.y, F0.x, F0.y, F1.x, F1.y, &xx, &xy) == 1;
    const VrIPoint X{xx, xy};
    int tE = 0, tF = 0;
    if (usable) {
        if (E0.x == F0.x && E0.y == F0.y) return 1;
        const std::int64_t dE = Dist2(X, E0), dF = Dist2(X, F0);
        tE = Point_not_beyond_end(X, E0, E1);
        tF = Point_not_beyond_end(X, F0, F1);
        if (tE == 0 && tF == 0) return 1;
        if (tE == 1 && tF == 1) {
            if (dE <= B && dF <= B) return 1;
        } else if (tE == 1) {
            if (dE <= B) return 1;
        } else if (dF <= B) {
            return 1;
        }
    }
    if (Angle_between_ends(C, c, R, *flag) <= kDeg150) return 0;
    const auto sE =
        static_cast<std::int64_t>(Dist2_point_line2p(E0.x, E0.y, F0.x, F0.y, F1.x, F1.y));
    const auto sF =
        static_cast<std::int64_t>(Dist2_point_line2p(F0.x, F0.y, E0.x, E0.y, E1.x, E1.y));
    const std::int64_t L = 5 * B;
    if (usable) {
        if (tE == 1 && tF == 1) return 0;
        if (tE == 1) return sE <= L ? 1 : 0;
        return sF <= L ? 1 : 0;
    }
    return sE <= L || sF <= L ? 1 : 0;
}

// R continues C at J: its flag and its score (the angle between their ends).
int Continuation_ok(VrRecord* C, int c, VrRecord* J, VrRecord* R, int distance,
                    std::int32_t angleLimit, int refsAtJ, std::int32_t* score, int* flag) {
    if (distance > 0) {
        if (!Near_end_by_distance(C, R, c, flag)) return 0;
        if (RefCount(JunctionAt(R, *flag)) != 1) return 0;
    } else {
        if (!Near_end_by_direction(J, C, c, R, flag)) return 0;
        if (ContinuationAt(R, *flag)) return 0;
        if (refsAtJ == 2) {
            *score = 0;
            return 1;
        }
    }
    *score = Angle_between_ends(C, c, R, *flag);
    return *score >= angleLimit ? 1 : 0;
}

// 1 when A lies wholly before B, seen from E: B's near end is no nearer to E than A's
// far end. Polylines and long curves never do.
int Lies_before(const VrRecord* A, int a, const VrRecord* B, int b, VrIPoint E) {
    if (vrType(A) == VR_POLYLINE || (vrType(A) == VR_CURVE && A->link.pntlength > 10)) return 0;
    const VrIPoint bNear = b ? StartPoint(B) : EndPoint(B);
    const VrIPoint aFar = a ? EndPoint(A) : StartPoint(A);
    return Dist2(E, bNear) >= Dist2(E, aFar) ? 1 : 0;
}

struct Best {
    VrRecord* record = nullptr;
    std::int32_t score = 0;
    int flag = 0;
    bool tie = false;
};

void Keep_best_continuation(Best& best, VrRecord* R, std::int32_t s, std::int32_t tieLimit,
                            int flag, VrIPoint E) {
    if (!best.record) {
        best = Best{R, s, flag, false};
        return;
    }
    if (Lies_before(R, flag, best.record, best.flag, E)) {
        best.record = R;
        best.score = s;
        best.flag = flag;
        return;
    }
    if (Lies_before(best.record, best.flag, R, flag, E)) return;
    best.tie = std::abs(std::int64_t(s) - best.score) <= tieLimit;
    if (s > best.score) {
        best.record = R;
        best.score = s;
        best.flag = flag;
    }
}

// 1 found, 2 nothing to look at, 3 nothing acceptable, 4 found but not clearly best.
int Find_continuation(VrRecord* J, VrRecord* C, int c, int distance,
                      const std::vector<VrRecord*>& chain, std::int32_t angleLimit,
                      std::int32_t tieLimit, VrRecord** R, int* F) {
    if (!J) return 2;
    const int refs = RefCount(J);
    std::vector<VrRecord*> candidates;
    const std::uint16_t mask = vrGetLocationalTypeMask();
    if (distance > 0) {
        if (refs != 1 || !Get_spatial_tree()) return 2;
        const VrIPoint E = Pixel(C, PointAt(C, c));
        VrIPoint square[VR_SEARCH_POLY_MAX];
        short count = 0;
        const int half = std::max(1, 4 * (C->link.width / 5));
        Search_square(static_cast<std::uint16_t>(std::max(0, E.x)),
                      static_cast<std::uint16_t>(std::max(0, E.y)), square, &count,
                      static_cast<short>(std::min(half, 32767)));
        Open_locational_read(nullptr, square, count, 1, 1, MapEndPoints);
        while (static_cast<int>(candidates.size()) < kCandidateMax) {
            VrRecord* x = Next_locational_record();
            if (!x) break;
            VrRecord* r = Next_candidate_at(x, J, distance);
            if (!r || InChain(chain, C, r)) continue;
            candidates.push_back(r);
        }
        Close_locational_read();
    } else {
        for (int i = 0; i < refs && static_cast<int>(candidates.size()) < kCandidateMax; ++i) {
            VrRecord* r = Next_candidate_at(V_Get_topo_ref(J, static_cast<std::int16_t>(i)), J, 0);
            if (!r || !(mask & vrTypeMask(vrType(r))) || InChain(chain, C, r)) continue;
            if (r->link.start != J && r->link.end != J) continue;
            if (std::find(candidates.begin(), candidates.end(), r) != candidates.end()) continue;
            candidates.push_back(r);
        }
    }
    if (candidates.empty()) return 2;
    const VrIPoint E = PointAt(C, c);
    Best best;
    for (VrRecord* r : candidates) {
        std::int32_t s = 0;
        int f = 0;
        if (Continuation_ok(C, c, J, r, distance, angleLimit, refs, &s, &f))
            Keep_best_continuation(best, r, s, tieLimit, f, E);
    }
    if (!best.record) return 3;
    if (distance == 0 && best.record->link.polyOwner) return 3;
    *R = best.record;
    *F = best.flag;
    return best.tie ? 4 : 1;
}

// ---- Chains ------------------------------------------------------------------------------

Chain Grow_polyline(VrRecord* seed, int distance, std::int32_t angleLimit, std::int32_t tieLimit) {
    Chain ch;
    ch.start = seed->link.start;
    ch.end = seed->link.end;
    ch.members.push_back(seed);
    ch.flags.push_back(1);
    // Start side: C is left at its start (c = 1) or, for a later member, at its far end.
    VrRecord* C = seed;
    int c = 1;
    while (static_cast<int>(ch.members.size()) < VR_POLY_CHAIN_MAX) {
        VrRecord* R = nullptr;
        int f = 0;
        if (Find_polyline_extension(ch.start, C, c, ch.members, distance, angleLimit, tieLimit, &R,
                                    &f) != 1)
            break;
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
        VrRecord* R = nullptr;
        int f = 0;
        if (Find_polyline_extension(ch.end, C, c, ch.members, distance, angleLimit, tieLimit, &R,
                                    &f) != 1)
            break;
        ch.end = f ? R->link.end : R->link.start;
        ch.members.push_back(R);
        ch.flags.push_back(static_cast<std::uint8_t>(f));
        C = R;
        c = !f;
    }
    return ch;
}

VrListLink* NewLink(VrRecord* member, int flag, VrRecord* owner) {
    VrListLink* l = V_Create_listlink();
    l->member = member;
    l->flags = flag ? 1u : 0u;
    member->link.memberLink = l;
    member->link.polyOwner = owner;
    return l;
}

void MarkOwned(VrRecord* r) {
    r->type = static_cast<std::uint16_t>((r->type & ~VR_MARK_BITS) | VR_MARK_OWNED);
}

// Files a record under the pixel cells of its end points, or takes it out of them.
void FileEnds(VrRecord* r, VrTree* tree, bool insert) {
    const VrIPoint s = Pixel(r, StartPoint(r)), e = Pixel(r, EndPoint(r));
    const std::uint32_t a = Tree_point_code(tree, s.x, s.y);
    const std::uint32_t b = Tree_point_code(tree, e.x, e.y);
    for (std::uint32_t code : {a, b}) {
        if (insert)
            Tree_insert(r, code, tree);
        else
            Tree_remove(r, code, tree);
        if (b == a) break;
    }
}

// Takes a polyline's tail out of the current tree (when there is one) and deletes it.
void DropSplicedPolyline(VrRecord* old) {
    if (VrTree* tree = Get_spatial_tree()) FileEnds(old, tree, false);
    old->poly.members = nullptr;
    old->poly.memberCount = 0;
    V_Delete_record(old);
}

// A straight record from a to b between junctions ja and jb, in the coordinate form of
// `like`, linked into the current object.
VrRecord* MakeStraight(std::uint16_t type, const VrRecord* like, VrIPoint a, VrIPoint b,
                       VrRecord* ja, VrRecord* jb) {
    VrRecord* r = V_Create_record(type);
    if (vrIsExtended(like)) r->type |= VR_EXTENDED;
    VrLinkBody& l = r->link;
    l.width = 10;
    l.start = ja;
    l.end = jb;
    l.x1 = a.x;
    l.y1 = a.y;
    l.x2 = b.x;
    l.y2 = b.y;
    l.cx = static_cast<std::int32_t>((std::int64_t(a.x) + b.x) / 2);
    l.cy = static_cast<std::int32_t>((std::int64_t(a.y) + b.y) / 2);
    Unit_direction(a.x - b.x, a.y - b.y, &l.dx, &l.dy);
    V_Link_record(r);
    return r;
}

// The reference of K that stands for E: E itself, or a link E owns; null when none.
VrRecord* Get_blob_ref_corr_to_entity(VrRecord* K, const VrRecord* E) {
    const int n = RefCount(K);
    for (int i = 0; i < n; ++i)
        if (V_Get_topo_ref(K, static_cast<std::int16_t>(i)) == E) return const_cast<VrRecord*>(E);
    for (int i = 0; i < n; ++i) {
        VrRecord* r = V_Get_topo_ref(K, static_cast<std::int16_t>(i));
        if (!r || !HasOwnerSlots(r)) continue;
        const int slots = vrIsExtended(r) ? 1 : VR_OWNER_SLOTS;
        for (int s = 0; s < slots && r->link.owners[s]; ++s)
            if (r->link.owners[s] == E) return r;
    }
    return nullptr;
}

// The record of a member at one of its ends as junction references and crossovers see
// it: a curve's end piece there, else the member.
VrRecord* PieceAt(VrRecord* m, int atStart) {
    if (vrType(m) != VR_CURVE) return m;
    VrRecord* piece = atStart ? m->curve.startLine : m->curve.endLine;
    return piece ? piece : m;
}

void SetEnd(VrRecord* m, int atStart, VrRecord* node) {
    if (atStart)
        m->link.start = node;
    else
        m->link.end = node;
    if (vrType(m) == VR_CURVE) {
        // The end pieces end where the curve does.
        if (VrRecord* piece = atStart ? m->curve.startLine : m->curve.endLine)
            piece->link.end = node;
    }
}

// Bridges prev (its chain-end side at K) and next (its chain-start side at K) whose end
// points differ: each is moved onto a node of its own at its end point and the two
// nodes are joined by a connecting link, which K's crossover names in their place.
// Returns the connecting link, or null when K does not hold both.
VrRecord* Make_crossover(VrRecord* prev, int pf, VrRecord* next, int nf) {
    VrRecord* K = pf ? prev->link.end : prev->link.start;
    if (!K || vrType(K) != VR_BLOB || (nf ? next->link.start : next->link.end) != K) return nullptr;
    VrRecord* e1 = Get_blob_ref_corr_to_entity(K, prev);
    VrRecord* e2 = Get_blob_ref_corr_to_entity(K, next);
    // Only the members themselves are moved: a link a member owns stays where it is.
    if (e1 != prev || e2 != next || e1 == e2) return nullptr;
    const int prevAtStart = !pf, nextAtStart = nf;
    VrRecord* p1 = PieceAt(prev, prevAtStart);
    VrRecord* p2 = PieceAt(next, nextAtStart);
    const VrIPoint a = EndSide(prev, pf), b = StartSide(next, nf);

    auto node = [&](VrIPoint at) {
        VrRecord* n = V_Create_record(VR_NODE);
        if (vrIsExtended(K)) n->type |= VR_EXTENDED;
        n->junc.width = 10;
        n->junc.cx = at.x;
        n->junc.cy = at.y;
        n->junc.refCount = 2;
        V_Link_record(n);
        return n;
    };
    VrRecord* n1 = node(a);
    VrRecord* n2 = node(b);
    VrRecord* link = MakeStraight(VR_LINK, prev, a, b, n1, n2);
    SetEnd(prev, prevAtStart, n1);
    SetEnd(next, nextAtStart, n2);
    n1->junc.refs[0] = p1;
    n1->junc.refs[1] = link;
    n2->junc.refs[0] = link;
    n2->junc.refs[1] = p2;

    VrRecord* x = V_Create_record(VR_CROSSOVER);
    if (vrIsExtended(K)) x->type |= VR_EXTENDED;
    x->cross.link1 = p1;
    x->cross.intvec = link;
    x->cross.link2 = p2;
    x->cross.junction = K;
    V_Link_record(x);
    V_Replace_topo_reference_first(K, e1, x);
    V_Replace_topo_reference_first(K, e2, x);
    return link;
}

}  // namespace

int Find_polyline_extension(VrRecord* J, VrRecord* C, int c, const std::vector<VrRecord*>& chain,
                            int distance, std::int32_t angleLimit, std::int32_t tieLimit,
                            VrRecord** R, int* F) {
    if (distance == 0) {
        if (VrRecord* r = ContinuationAt(C, c)) {
            if (InChain(chain, C, r) || r->link.polyOwner) return 2;
            *R = r;
            *F = r->link.start == J ? 1 : 0;
            return 1;
        }
    }
    VrRecord* r = nullptr;
    int f = 0;
    if (Find_continuation(J, C, c, distance, chain, angleLimit, tieLimit, &r, &f) != 1) return 2;
    // The candidate must choose C back at its own end.
    VrRecord* back = nullptr;
    int bf = 0;
    const std::vector<VrRecord*> one{r};
    if (Find_continuation(JunctionAt(r, f), r, f, distance, one, angleLimit, tieLimit, &back,
                          &bf) != 1 ||
        back != C)
        return 2;
    *R = r;
    *F = f;
    return 1;
}

VrRecord* Make_polyline(VrRecord* const* members, const std::uint8_t* flags, int n, VrRecord* start,
                        VrRecord* end, int distance) {
    for (int i = 0; i < n; ++i)
        if (vrType(members[i]) != VR_POLYLINE) MarkOwned(members[i]);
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
    auto bridge = [&](VrRecord* link) {
        MarkOwned(link);
        links.push_back(NewLink(link, 1, p));
    };
    for (int i = 0; i < n; ++i) {
        VrRecord* m = members[i];
        if (i > 0) {
            VrRecord* before = members[i - 1];
            const int bf = flags[i - 1], mf = flags[i];
            const VrIPoint from = EndSide(before, bf), to = StartSide(m, mf);
            if (from.x != to.x || from.y != to.y) {
                VrRecord* link =
                    distance == 0 && vrType(before) != VR_POLYLINE && vrType(m) != VR_POLYLINE
                        ? Make_crossover(before, bf, m, mf)
                        : nullptr;
                if (!link) {
                    // A gap record between the two ends; both junctions name it.
                    VrRecord* ja = bf ? before->link.end : before->link.start;
                    VrRecord* jb = mf ? m->link.start : m->link.end;
                    link = MakeStraight(VR_INTVEC, before, from, to, ja, jb);
                    for (VrRecord* j : {ja, jb}) {
                        if (!j) continue;
                        if (vrType(j) == VR_NODE) V_Node_to_blob(j);
                        V_Add_topo_ref(j, link);
                    }
                }
                bridge(link);
            }
        }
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

void Build_map_polylines(std::int16_t distance, std::int16_t minSeedElongation,
                         std::int32_t angleLimit, std::int32_t tieLimit, std::uint16_t seedType,
                         std::uint16_t joinMask) {
    Set_locational_type_mask(joinMask);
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
        Chain ch = Grow_polyline(seed, distance, angleLimit, tieLimit);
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
                Make_polyline(ch.members.data() + from, ch.flags.data() + from, i - from + 1, s, e,
                              distance);
            }
            from = i + 1;
        }
    }
}

VrTree* vrMapBuildPolylineTree(int x1, int y1, int x2, int y2, std::uint16_t mask) {
    VrTree* tree = Tree_create(x1, y1, x2, y2, VR_TREE_MIN_CELL);
    if (!tree) return nullptr;
    V_Begin_scan(mask, 1);
    while (VrRecord* r = V_Next_record()) FileEnds(r, tree, true);
    V_End_scan();
    return tree;
}
