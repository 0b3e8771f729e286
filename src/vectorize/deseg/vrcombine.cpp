/*
 * Joins two records into one and keeps junctions, owners, fit and spatial tree in step, and
 * supplies angle and distance measures on records and points. Combine_recs grows the survivor and
 * leaves the other record in place, flagged as absorbed and naming the survivor in its first owner
 * slot. Purge_combined_records later sends junction references on to the survivors and deletes the
 * absorbed records. It must run on the thread that made the joins, whose thread-local notes tell
 * it whether there is work, and before the flags are cleared.
 */
#include "vectorize/deseg/vrcombine.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "vectorize/core/vrdbutil.h"
#include "vectorize/core/vrerrrtn.h"
#include "vectorize/core/vrgeom.h"
#include "vectorize/core/vrtopo.h"
#include "vectorize/junction/vrahead.h"

namespace {

// Records with owner slots (links, lines, intvecs): only these take part in
// combinations.
bool HasOwnerSlots(const VrRecord* r) {
    const unsigned t = vrType(r);
    return vrIsLinkOrLineType(t) || t == VR_INTVEC;
}

bool IsAbsorbed(const VrRecord* r) {
    return r && HasOwnerSlots(r) && (r->type & VR_FLAG_ABSORBED) != 0;
}

void SwapEnds(VrRecord* r) {
    VrLinkBody& l = r->link;
    std::swap(l.start, l.end);
    std::swap(l.x1, l.x2);
    std::swap(l.y1, l.y2);
}

std::int64_t Dist2(VrIPoint a, VrIPoint b) {
    const std::int64_t dx = static_cast<std::int64_t>(a.x) - b.x,
                       dy = static_cast<std::int64_t>(a.y) - b.y;
    return dx * dx + dy * dy;
}

VrIPoint StartPoint(const VrRecord* r) { return VrIPoint{r->link.x1, r->link.y1}; }
VrIPoint EndPoint(const VrRecord* r) { return VrIPoint{r->link.x2, r->link.y2}; }

VrIPoint Unpack(std::uint32_t p) {
    return VrIPoint{static_cast<std::int32_t>(p & 0xFFFFu), static_cast<std::int32_t>(p >> 16)};
}

std::uint32_t CodeOf(const VrTree* tree, VrIPoint p) { return Tree_point_code(tree, p.x, p.y); }

// Brings the difference of two angle codes into 0 to half a turn, whatever its sign: 350 against
// 10 degrees is 340, which folds to 20.
std::int32_t Fold(std::int64_t d) {
    if (d < 0) d = -d;
    if (d > VR_HALF_TURN) d = 2147483647 - d;
    return static_cast<std::int32_t>(d);
}

// Gives two points, the chosen end and one further into the record, so the direction leads inward
// from either end. Types it cannot handle break out of the switch to the error at the bottom.
void DirectionVector(int fromStart, const VrRecord* R, VrIPoint* end, VrIPoint* dir,
                     bool shortForm) {
    const char* who = shortForm ? "Set_short_direction_vector()" : "Set_direction_vector()";
    if (!R) Err_Rtn(who, VR_IERR_COMBINE);
    switch (vrType(R)) {
        case VR_LINK:
        case VR_LINE:
        case VR_LINK_ARCCAND:
            if (shortForm && vrType(R) == VR_LINK_ARCCAND) break;
            *end = fromStart ? StartPoint(R) : EndPoint(R);
            *dir = fromStart ? EndPoint(R) : StartPoint(R);
            return;
        case VR_CURVE: {
            // Curve points stay in pixels when the ends become extended; compare like
            // with like.
            const int shift = vrIsExtended(R) ? VR_EXT_SHIFT : 0;
            auto point = [&](std::int16_t i) {
                const VrIPoint p = Unpack(V_Get_lnpoints_pnt(R, i, fromStart));
                return VrIPoint{p.x << shift, p.y << shift};
            };
            *end = fromStart ? StartPoint(R) : EndPoint(R);
            *dir = point(1);
            // A first point too close to the end gives only a rough direction, so the next one is
            // taken. For width 20 the unit is 4 pixels and the squared distance must reach 96,
            // about ten pixels.
            if (!shortForm &&
                !Points_far_enough(*end, *dir, std::max(1, R->curve.width / 5) << shift))
                *dir = point(2);
            return;
        }
        // Goes down to the first or last member. The member's flag tells which way it runs in the
        // polyline, and is negated at the back because the polyline leaves that member by its
        // other end.
        case VR_POLYLINE:
            if (fromStart)
                DirectionVector(V_Member_flag(R, 0), V_Nth_member(R, 0), end, dir, shortForm);
            else
                DirectionVector(!V_Member_flag_back(R, 0), V_Nth_member_back(R, 0), end, dir,
                                shortForm);
            return;
        case VR_LINESTYLE: {
            if (shortForm) break;
            if (fromStart) {
                const VrRecord* e = V_Nth_element(R, 0);
                if (!e) break;
                const bool same = e->link.x1 == R->poly.x1 && e->link.y1 == R->poly.y1;
                DirectionVector(same ? 1 : 0, e, end, dir, false);
            } else {
                const VrRecord* e = V_Nth_element_back(R, 0);
                if (!e) break;
                const bool same = e->link.x2 == R->poly.x2 && e->link.y2 == R->poly.y2;
                DirectionVector(same ? 0 : 1, e, end, dir, false);
            }
            return;
        }
        default:
            break;
    }
    Err_Rtn(who, VR_IERR_COMBINE);
}

// Both directions lead away from the joint, so records that carry straight on give half a turn,
// not 0: (0,0)-(10,0) taken at its end and (10,0)-(20,0) taken at its start point opposite ways.
std::int32_t AngleBetween(const VrRecord* A, int a, const VrRecord* B, int b, bool shortForm) {
    VrIPoint e1, d1, e2, d2;
    DirectionVector(a, A, &e1, &d1, shortForm);
    DirectionVector(b, B, &e2, &d2, shortForm);
    const std::int64_t g1 = Angle_to_int(e1.x, e1.y, d1.x, d1.y);
    const std::int64_t g2 = Angle_to_int(e2.x, e2.y, d2.x, d2.y);
    return Fold(g1 - g2);
}

// The survivor of an absorbed record: first owner slots followed to a record not
// absorbed. A broken or cyclic chain gives null.
VrRecord* FinalSurvivor(VrRecord* r) {
    for (int guard = 0; IsAbsorbed(r); ++guard) {
        if (guard > 1000000) return nullptr;
        r = r->link.owners[0];
    }
    return r;
}

int JunctionRefCount(const VrRecord* junction) {
    return vrType(junction) == VR_NODE ? 2 : junction->junc.refCount;
}

// The junction's references to absorbed records go to their survivors.
void RedirectAbsorbed(VrRecord* junction) {
    const int count = JunctionRefCount(junction);
    for (int i = 0; i < count; ++i) {
        VrRecord* r = V_Get_topo_ref(junction, static_cast<std::int16_t>(i));
        if (!IsAbsorbed(r)) continue;
        VrRecord* survivor = FinalSurvivor(r);
        if (survivor) V_Replace_topo_references(junction, r, survivor);
    }
}

// Combinations made on this thread since its last purge, and the types (mask bits) of
// the records absorbed on it and not yet deleted. Every spatial pass purges what its own
// combinations absorbed on the thread it ran on: with no combination since the last
// purge no junction names an absorbed record, and with none of the masked types left
// absorbed a purge would only read the whole database.
thread_local std::uint64_t t_combinesSincePurge = 0;
thread_local std::uint16_t t_absorbedTypes = 0;

// Junctions looked at on the run's threads only where each thread gets this many.
constexpr std::size_t kJunctionsPerShare = 4096;

}  // namespace

// Makes S run through J and on over T, whose far junction K becomes S's new end. With S
// (0,0)-(10,0) and T (12,0)-(20,0) meeting at J, S becomes (0,0)-(20,0). For arcs, *f is 0 while
// S's ends stand swapped by an earlier join, and that swap is undone first; a null f counts as 1.
int Combine_recs(VrRecord* S, VrRecord* T, VrRecord* J, short kind, int* f) {
    ++t_combinesSincePurge;
    int noFlag = 1;
    if (!f) f = &noFlag;
    VrLinkBody& s = S->link;

    // Owners of S that end at the shared junction do not run through the combined record.
    for (int i = 0; i < VR_OWNER_SLOTS && s.owners[i];) {
        const VrRecord* o = s.owners[i];
        if (o->link.start == J || o->link.end == J) {
            // The next owner moves into slot i, so i stays where it is and that owner is checked
            // too.
            for (int k = i; k + 1 < VR_OWNER_SLOTS; ++k) s.owners[k] = s.owners[k + 1];
            s.owners[VR_OWNER_SLOTS - 1] = nullptr;
        } else {
            ++i;
        }
    }
    if (!s.owners[0]) S->type &= static_cast<std::uint16_t>(~VR_MARK_BITS);

    if (kind == VR_COMBINE_ARC) {
        if (*f == 0) {
            SwapEnds(S);
            *f = 1;
        }
        if (vrType(S) != VR_LINK_ARC) V_Change_record_type(S, VR_LINK_ARC);
    } else if (kind == VR_COMBINE_LINE) {
        if (vrType(S) != VR_LINK) V_Change_record_type(S, VR_LINK);
    }

    // The refit works from the summed regressions, so T's share goes in first. If S has none, the
    // fit keeps the values it starts with.
    if (s.reg && T->link.reg) V_Regres_add(s.reg, T->link.reg, s.reg);
    if (kind == VR_COMBINE_LINE) {
        VrLineFit fit{s.cx, s.cy, s.dx, s.dy};
        if (s.reg) V_Fit_line(s.reg, 0, &fit);
        s.cx = fit.cx, s.cy = fit.cy, s.dx = fit.dx, s.dy = fit.dy;
    } else if (kind == VR_COMBINE_ARC) {
        VrCircleFit fit{s.cx, s.cy, s.radius};
        if (s.reg) V_Fit_circle(s.reg, 0, &fit);
        s.cx = fit.cx, s.cy = fit.cy, s.radius = fit.r;
    } else {
        Err_Rtn_code57("Combine_recs()");
    }

    const bool atStart = s.start == J;
    const VrIPoint P = atStart ? StartPoint(S) : EndPoint(S);
    const bool tAtStart = T->link.start == J;
    VrRecord* K = tAtStart ? T->link.end : T->link.start;
    const VrIPoint far = tAtStart ? EndPoint(T) : StartPoint(T);

    // Refile S under its new end. S is filed once per distinct cell of its two ends, so
    // the old cell stays when the other end lies in it too, and the new cell is not
    // filed twice.
    VrTree* tree = Get_spatial_tree();
    const VrIPoint other = atStart ? EndPoint(S) : StartPoint(S);
    if (tree) {
        const std::uint32_t oldCode = CodeOf(tree, P), otherCode = CodeOf(tree, other);
        if (oldCode != otherCode) Tree_remove(S, oldCode, tree);
    }
    if (atStart) {
        s.start = K;
        s.x1 = far.x, s.y1 = far.y;
    } else {
        s.end = K;
        s.x2 = far.x, s.y2 = far.y;
    }
    if (tree) {
        const std::uint32_t newCode = CodeOf(tree, far), otherCode = CodeOf(tree, other);
        if (newCode != otherCode) Tree_insert(S, newCode, tree);
    }

    // K now ends S instead of T. J stays inside S and names S in T's place as well; either may be
    // null at an open end.
    if (K) V_Replace_topo_references(K, T, S);
    if (J) V_Replace_topo_references(J, T, S);

    T->type |= static_cast<std::uint16_t>(
        VR_FLAG_ABSORBED | (kind == VR_COMBINE_LINE ? VR_FLAG_LINE_ONCE : VR_FLAG_ARC_ONCE) |
        VR_MARK_OWNED);
    // FinalSurvivor follows this slot, so it must keep leading to S until T is purged.
    T->link.owners[0] = S;
    for (int i = 1; i < VR_OWNER_SLOTS; ++i) T->link.owners[i] = nullptr;
    t_absorbedTypes |= vrTypeMask(vrType(T));

    // Needs the new fit and S's new ends. Swapping the ends there leaves the tree right, since S
    // is filed under the cells of both ends in either order.
    if (kind == VR_COMBINE_ARC) Orient_combined_arc(S, f, P);

    if (tree) {
        const std::uint32_t a = CodeOf(tree, StartPoint(T)), b = CodeOf(tree, EndPoint(T));
        Tree_remove(T, a, tree);
        if (b != a) Tree_remove(T, b, tree);
    }
    return 1;
}

void Orient_combined_arc(VrRecord* S, int* f, VrIPoint P) {
    const VrLinkBody& s = S->link;
    // Ends and joint need not lie exactly on the new circle, so they are moved onto it first; a
    // point for which that fails stays as it is.
    auto project = [&](VrIPoint p) {
        VrIPoint q = p;
        if (!Nearest_point_on_circle(p.x, p.y, s.cx, s.cy, s.radius, &q.x, &q.y)) q = p;
        return q;
    };
    const VrIPoint a = project(StartPoint(S)), b = project(EndPoint(S)), p = project(P);
    // The old joint P must lie on the arc between the ends. The turn from p over a to b shows
    // whether it does in the present order; if not, the ends are swapped and *f = 0 tells the next
    // join to undo that.
    if (Point_left_of_line(p.x, p.y, a.x, a.y, b.x, b.y) == 1) {
        SwapEnds(S);
        if (f) *f = 0;
    }
}

void Purge_combined_records(std::uint16_t mask) {
    if (t_combinesSincePurge == 0 && !(t_absorbedTypes & mask)) return;
    VrObject* root = V_Get_root_object();
    VrScanState scan;
    // Nodes as well as blobs: a junction left inside a combined record keeps naming it,
    // and once that record is absorbed in turn and deleted below, a node not redirected
    // here would point at freed memory.
    vrScanBegin(scan, root, VR_MASK_JUNCTIONS, false);
    if (vrAheadShares(SIZE_MAX, kJunctionsPerShare) < 2) {
        while (VrRecord* junction = vrScanNext(scan, root)) RedirectAbsorbed(junction);
    } else {
        // Few junctions name an absorbed record: they are looked for on the run's
        // threads (reading only), and redirected here in order.
        std::vector<VrRecord*> junctions;
        while (VrRecord* junction = vrScanNext(scan, root)) junctions.push_back(junction);
        // One char for each junction, not a vector of bool, whose packed bits would make several
        // threads write to the same byte.
        std::vector<char> names(junctions.size());
        vrForShares(junctions.size(), vrAheadShares(junctions.size(), kJunctionsPerShare),
                    [&](std::size_t k) {
                        VrRecord* junction = junctions[k];
                        const int count = JunctionRefCount(junction);
                        for (int i = 0; i < count && !names[k]; ++i)
                            names[k] = IsAbsorbed(V_Get_topo_ref(junction, std::int16_t(i)));
                    });
        for (std::size_t k = 0; k < junctions.size(); ++k)
            if (names[k]) RedirectAbsorbed(junctions[k]);
    }
    std::vector<VrRecord*> absorbed;
    vrScanBegin(scan, root, mask, false);
    while (VrRecord* r = vrScanNext(scan, root))
        if (IsAbsorbed(r)) absorbed.push_back(r);
    for (VrRecord* r : absorbed) V_Delete_record(r);
    // The count falls to 0 whatever the mask, so absorbed types outside the mask stay noted in
    // t_absorbedTypes and let a later purge through.
    t_combinesSincePurge = 0;
    t_absorbedTypes = static_cast<std::uint16_t>(t_absorbedTypes & ~mask);
}

int Members_meet(const VrRecord* A, int a, const VrRecord* B, int b, VrRecord** junction) {
    VrRecord* J = a == 1 ? A->link.end : A->link.start;
    if (junction) *junction = J;
    return (b == 1 ? B->link.start : B->link.end) == J ? 1 : 0;
}

// With a join distance a gap is allowed and anything passes. Without one, R must be tied to J at
// the end where N lies; a loop with both ends at J passes at once, whichever end N is.
int Touches_at_near_end(int distance, const VrRecord* J, const VrRecord* R, VrIPoint N) {
    if (distance != 0) return 1;
    const VrLinkBody& l = R->link;
    if (l.start == J && l.end == J) return 1;
    if (N.x == l.x1 && N.y == l.y1) return l.start == J ? 1 : 0;
    return l.end == J ? 1 : 0;
}

std::uint16_t Weighted_mean_width(VrRecord* const* members, int n) {
    std::uint32_t sum = 0, weights = 0, plain = 0;
    for (int i = 0; i < n; ++i) {
        const VrLinkBody& l = members[i]->link;
        sum += static_cast<std::uint32_t>(l.pntlength) * l.width;
        // Lengths 30 and 10 with widths 4 and 8 give (120 + 80) / 40 = 5; fractions are dropped.
        weights += l.pntlength;
        plain += l.width;
    }
    // Members without weight count alike rather than dividing by zero.
    if (weights == 0)
        return n > 0 ? static_cast<std::uint16_t>(plain / static_cast<std::uint32_t>(n)) : 0;
    return static_cast<std::uint16_t>(sum / weights);
}

void Mark_line_member(VrRecord* record) {
    if (!(record->type & VR_WORK_FLAGS))
        record->type |= VR_FLAG_LINE_ONCE | VR_MARK_OWNED;
    else
        record->type |= VR_FLAG_LINE_AGAIN;
}

void Mark_arc_member(VrRecord* record) {
    if (!(record->type & VR_WORK_FLAGS))
        record->type |= VR_FLAG_ARC_ONCE | VR_MARK_OWNED;
    else
        record->type |= VR_FLAG_ARC_AGAIN;
}

void Set_direction_vector(int fromStart, const VrRecord* R, VrIPoint* end, VrIPoint* dir) {
    DirectionVector(fromStart, R, end, dir, false);
}

void Set_short_direction_vector(int fromStart, const VrRecord* R, VrIPoint* end, VrIPoint* dir) {
    DirectionVector(fromStart, R, end, dir, true);
}

int Points_far_enough(VrIPoint end, VrIPoint point, int w) {
    // Widths below one pixel count as one pixel.
    if (w < 1) w = 1;
    // Whole-number division: for w = 2 a squared distance of 23 gives 5 and fails, while 24 gives
    // 6 and passes.
    return Dist2(end, point) / (static_cast<std::int64_t>(w) * w) > 5 ? 1 : 0;
}

std::int32_t Angle_between_ends(const VrRecord* A, int a, const VrRecord* B, int b) {
    return AngleBetween(A, a, B, b, false);
}

std::int32_t Angle_between_short_ends(const VrRecord* A, int a, const VrRecord* B, int b) {
    return AngleBetween(A, a, B, b, true);
}

std::int32_t Angle_at_point(VrIPoint a, VrIPoint c, VrIPoint b) {
    const std::int64_t g1 = Angle_to_int(c.x, c.y, a.x, a.y);
    const std::int64_t g2 = Angle_to_int(c.x, c.y, b.x, b.y);
    return Fold(g1 - g2);
}

// The cosine is scaled to 32767: about 32767 for the same direction, 0 for a right angle and about
// -32767 for opposite ones.
int Cosine_at_point(VrIPoint a, VrIPoint c, VrIPoint b) {
    const double ux = static_cast<double>(a.x) - c.x, uy = static_cast<double>(a.y) - c.y;
    const double vx = static_cast<double>(b.x) - c.x, vy = static_cast<double>(b.y) - c.y;
    const double len = std::sqrt(ux * ux + uy * uy) * std::sqrt(vx * vx + vy * vy);
    // A direction of length 0 shows no angle.
    if (len == 0) return 0;
    return static_cast<int>((ux * vx + uy * vy) / len * 32767.0);
}

void Foot_on_line_through(VrIPoint P, VrIPoint P1, VrIPoint P2, VrIPoint* foot) {
    const std::int64_t dx = static_cast<std::int64_t>(P2.x) - P1.x,
                       dy = static_cast<std::int64_t>(P2.y) - P1.y;
    if (dx == 0 && dy == 0) {
        *foot = P;
        return;
    }
    const std::int64_t mx = (static_cast<std::int64_t>(P1.x) + P2.x) >> 1;
    const std::int64_t my = (static_cast<std::int64_t>(P1.y) + P2.y) >> 1;
    // s runs from about -0.5 at P1 to 0.5 at P2 and is not limited, so the foot can lie outside
    // the segment. For P (8,3) and the line (0,0)-(10,0), s is 0.3 and the foot's x is 5 + 3 = 8.
    const double s = static_cast<double>((P.x - mx) * dx + (P.y - my) * dy) /
                     static_cast<double>(dx * dx + dy * dy);
    foot->x = static_cast<std::int32_t>(static_cast<double>(mx) + s * static_cast<double>(dx));
    foot->y = static_cast<std::int32_t>(static_cast<double>(my) + s * static_cast<double>(dy));
}

// X is beyond E only if its distance to D is the longest of the three. With D at 0 and E at 10 on
// a line, X at 12 gives 144 against 100 and 4 and is beyond; X at -20 gives 400 against 900 and is
// not.
int Point_not_beyond_end(VrIPoint X, VrIPoint E, VrIPoint D) {
    const std::int64_t r = Dist2(X, D);
    return Dist2(E, D) >= r || Dist2(X, E) >= r ? 1 : 0;
}

// The side from c to e must be the longest, ties allowed. For c (0,0) and e (10,0), a at (5,8)
// passes with 89 against 100 and (5,9) fails with 106.
int Within_span(VrIPoint a, VrIPoint c, VrIPoint e) {
    const std::int64_t ce = Dist2(c, e);
    return ce >= Dist2(a, c) && ce >= Dist2(a, e) ? 1 : 0;
}

// The chain takes over R's far point and junction; its fit is not updated here. The answer is 1
// when R runs the chain's way, as when R's start touches the chain's end.
int Extend_chain_end(VrLinkBody& chain, const VrRecord* R, VrIPoint near, bool atStart) {
    const VrLinkBody& r = R->link;
    const bool nearIsStart = near.x == r.x1 && near.y == r.y1;
    const std::int32_t fx = nearIsStart ? r.x2 : r.x1, fy = nearIsStart ? r.y2 : r.y1;
    VrRecord* far = nearIsStart ? r.end : r.start;
    if (atStart) {
        chain.x1 = fx, chain.y1 = fy, chain.start = far;
    } else {
        chain.x2 = fx, chain.y2 = fy, chain.end = far;
    }
    return atStart != nearIsStart ? 1 : 0;
}
