#include "vectorize/deseg/vrdesega.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "vectorize/core/vrdbutil.h"
#include "vectorize/core/vrgeom.h"
#include "vectorize/deseg/vrarcsect.h"
#include "vectorize/deseg/vrcombine.h"
#include "vectorize/deseg/vrlocread.h"

namespace {

constexpr int kSeedJunctionRefs = 50;  // crowded junctions start no run
// Arcs of a smaller radius are the bends of strokes into junctions and arrow heads.
// Small drawn circles (radius 8 to 16 pixels) that other strokes touch or cross reach
// this pass as several arcs and must be able to start a run, or they never close.
constexpr std::int32_t kSeedMinRadius = 8;
constexpr std::uint32_t kMaxMergedPoints = 32767;
constexpr std::int32_t kSmallRingReach = 30;  // pixels of search band, see Find_arc_extension
constexpr float kPi = 3.14159265f;

// The circle of the growing run and the sweep of the chain about it (single precision),
// kept between extensions in the run state.
ArcCircle& Circle() { return vrRunState().stages.arcCircle; }
float& Sweep() { return vrRunState().stages.arcSweep; }

void SetSquares(ArcCircle& c) {
    const std::int64_t r = c.r;
    c.r2 = r * r;
    c.outer2 = (r + 100) * (r + 100);
    c.inner2 = r > 100 ? (r - 100) * (r - 100) : 0;
    c.chord2 = 64 * r - 256;
}

VrCircleFit CurrentFit() { return VrCircleFit{Circle().cx, Circle().cy, Circle().r}; }

VrIPoint StartOf(const VrRecord* r) { return VrIPoint{r->link.x1, r->link.y1}; }
VrIPoint EndOf(const VrRecord* r) { return VrIPoint{r->link.x2, r->link.y2}; }
bool Same(VrIPoint a, VrIPoint b) { return a.x == b.x && a.y == b.y; }

std::uint32_t Count(const VrRecord* r) { return r->link.reg ? r->link.reg->n : 0; }

std::uint32_t ToU32(long double v) {
    if (!(v > 0)) return 0;
    return v >= 4294967295.0L ? 0xFFFFFFFFu : static_cast<std::uint32_t>(v);
}

std::int64_t Len2(const VrRecord* r) {
    const std::int64_t dx = static_cast<std::int64_t>(r->link.x2) - r->link.x1;
    const std::int64_t dy = static_cast<std::int64_t>(r->link.y2) - r->link.y1;
    return dx * dx + dy * dy;
}

int JunctionRefs(const VrRecord* j) { return vrType(j) == VR_NODE ? 2 : j->junc.refCount; }

bool ChainClosed(const ArcChain* chain) {
    return chain->rec.link.start != nullptr && chain->rec.link.start == chain->rec.link.end;
}

void SetChainCircle(ArcChain* chain, const VrCircleFit& c) {
    chain->rec.link.cx = c.cx;
    chain->rec.link.cy = c.cy;
    chain->rec.link.radius = c.r;
}

void ComputeSweep(const ArcChain* chain) {
    const VrLinkBody& h = chain->rec.link;
    Sweep() = static_cast<float>(Arc_sweep(Circle().cx, Circle().cy, h.x1, h.y1, h.x2, h.y2));
}

// The spread (1/256 pixel) up to which an arc keeps its path within the fit tolerance,
// max(1.5 px, a quarter of the width), of it: the largest distance of a path from its arc
// runs to about twice the root mean square distance the spread measures, so 3/8 of the
// tolerance. Widths in fifths of a pixel.
int Path_spread_limit(int width) { return static_cast<int>(96.0 * std::max(1.5, width / 20.0)); }

// A candidate extension of the chain at one side.
struct ArcExtension {
    VrRecord* rec = nullptr;
    VrIPoint n{}, f{};
    regres merged{};
    VrCircleFit circle{};
    std::uint32_t score = 0;
};

VrRecord* Next_arc_seed(std::uint16_t minSeedElongation) {
    while (VrRecord* r = V_Next_record()) {
        const VrLinkBody& l = r->link;
        if (!l.start || !l.end) continue;
        if (JunctionRefs(l.start) >= kSeedJunctionRefs || JunctionRefs(l.end) >= kSeedJunctionRefs)
            continue;
        // Arc members of either kind of ownership run once only.
        if (r->type & (VR_FLAG_ARC_ONCE | VR_FLAG_ARC_AGAIN | VR_FLAG_LINE_AGAIN)) continue;
        // A record thinner than a fifth of a pixel has no elongation to speak of.
        if (l.width == 0 || (Count(r) * 6) / l.width < minSeedElongation) continue;
        if (l.radius < kSeedMinRadius) continue;
        Set_current_circle(r);
        return r;
    }
    return nullptr;
}

int Owner_is_other_circle(const VrRecord* owner) {
    const std::int64_t ro = owner->link.radius, rc = Circle().r;
    const std::int64_t m = ro < rc ? ro : rc;
    if (4 * std::llabs(ro - rc) >= m) return 1;
    if (std::llabs(static_cast<std::int64_t>(Circle().cx) - owner->link.cx) > m) return 1;
    if (std::llabs(static_cast<std::int64_t>(Circle().cy) - owner->link.cy) > m) return 1;
    return 0;
}

int Arc_extension_allowed(const VrRecord* R, VrIPoint N) {
    if (R->link.owners[3]) return 0;
    for (VrRecord* o : R->link.owners) {
        if (!o) break;
        const unsigned t = vrType(o);
        if (t != VR_LINE_ARC && t != VR_LINE_CIRCLE) continue;
        if ((Same(StartOf(o), N) || Same(EndOf(o), N)) && !Owner_is_other_circle(o)) return 0;
    }
    return 1;
}

int Arc_fit_acceptable(const ArcCircle& Q, const regres* before, const VrCircleFit& after,
                       const regres* afterData, ArcChain* chain, int width) {
    const VrCircleFit q{Q.cx, Q.cy, Q.r};
    if (Radii_consistent(q, before, after, afterData, width)) return 1;
    if (chain->count < 3 && Sweep() <= 0.523f) {
        chain->doubt = 1;
        return 1;
    }
    return 0;
}

int Far_end_off_circle(const ArcCircle& Q, std::uint32_t chainCount, std::uint32_t candidateCount,
                       VrIPoint F, int width) {
    if (chainCount == 0) return 0;
    const float x = static_cast<float>(candidateCount) / static_cast<float>(chainCount);
    if (!(x < 0.5f)) return 0;
    const std::int64_t g = Isqrt_round(ToU32(Dist2_points(Q.cx, Q.cy, F.x, F.y)));
    const std::int64_t d = std::llabs(Q.r - g);
    if (x < 0.1f) return d > width / 5 ? 1 : 0;
    return d > width ? 1 : 0;
}

int Candidate_on_circle(const VrRecord* R, const ArcChain* chain, int side, VrIPoint* N,
                        VrIPoint* F) {
    if (!Get_near_and_far_points(chain, R, side, N, F)) return 0;
    if (vrType(R) == VR_LINK && Len2(R) > Circle().chord2) return 0;
    for (VrIPoint p : {StartOf(R), EndOf(R)}) {
        const long double d2 = Dist2_points(Circle().cx, Circle().cy, p.x, p.y);
        if (d2 > Circle().outer2 || d2 < Circle().inner2) return 0;
    }
    return 1;
}

bool IsMember(const ArcChain* chain, const VrRecord* R) {
    for (int i = 0; i < chain->count; ++i)
        if (chain->members[i] == R) return true;
    return false;
}

// R lies behind B (nearer the chain than B's far end) or wholly before it, seen from
// the chain's end E about the centre C.
bool Behind(int side, VrIPoint C, VrIPoint E, const ArcExtension& B, VrIPoint rN) {
    if (side == ARC_START_SIDE)
        return Point_left_of_line(C.x, C.y, B.f.x, B.f.y, E.x, E.y) == 1 &&
               Point_left_of_line(C.x, C.y, B.f.x, B.f.y, rN.x, rN.y) == 0;
    return Point_left_of_line(C.x, C.y, E.x, E.y, B.f.x, B.f.y) == 1 &&
           Point_left_of_line(C.x, C.y, rN.x, rN.y, B.f.x, B.f.y) == 0;
}
bool WhollyBefore(int side, VrIPoint C, VrIPoint E, const ArcExtension& B, VrIPoint rF) {
    if (side == ARC_START_SIDE)
        return Point_left_of_line(C.x, C.y, rF.x, rF.y, E.x, E.y) == 1 &&
               Point_left_of_line(C.x, C.y, rF.x, rF.y, B.n.x, B.n.y) == 0;
    return Point_left_of_line(C.x, C.y, E.x, E.y, rF.x, rF.y) == 1 &&
           Point_left_of_line(C.x, C.y, B.n.x, B.n.y, rF.x, rF.y) == 0;
}

bool Find_arc_extension(ArcChain* chain, int side, std::uint16_t distance, const VrRecord* last,
                        ArcExtension* out) {
    const ArcCircle Q = Circle();
    VrRecord* J = side == ARC_START_SIDE ? chain->rec.link.start : chain->rec.link.end;
    const VrIPoint E = side == ARC_START_SIDE ? StartOf(&chain->rec) : EndOf(&chain->rec);
    const VrIPoint C0{Q.cx, Q.cy};
    const bool closed = ChainClosed(chain);
    const bool farSearch = distance != 0 || closed;

    std::int32_t D = distance <= Q.r ? distance : Q.r + Q.r / 2;
    // The band along the circle starts 10 pixels inside the arc and runs D - 20 pixels
    // beyond its end, so below a radius of about 27 pixels r + r / 2 reaches less than
    // the 10 pixels a crossing or a scan gap leaves between two arcs of a small ring,
    // or nothing at all.
    if (D < kSmallRingReach && distance > D) D = std::min<std::int32_t>(distance, kSmallRingReach);
    if (D > 32767) D = 32767;

    SetChainCircle(chain, CurrentFit());
    if (distance == 0) {
        if (!J) return false;
        Open_locational_read(J, nullptr, 0, 1, 1);
    } else {
        if (Q.r <= 0) return false;
        VrIPoint poly[VR_SEARCH_POLY_MAX];
        short count = 0;
        Search_area_along_arc(&chain->rec, side == ARC_START_SIDE ? 1 : 0, poly, &count,
                              static_cast<short>(D));
        if (count <= 0) return false;
        Open_locational_read(nullptr, poly, count, 1, 1);
    }

    ArcExtension best;
    while (VrRecord* R = Next_locational_record()) {
        if (IsMember(chain, R) || !R->link.reg) continue;
        ArcExtension c;
        c.rec = R;
        if (!Candidate_on_circle(R, chain, side, &c.n, &c.f)) continue;
        if (!Touches_at_near_end(distance, J, R, c.n)) continue;
        if (closed && R->link.start != R->link.end) continue;
        if (best.rec && farSearch && Behind(side, C0, E, best, c.n)) continue;
        V_Regres_add(R->link.reg, &chain->reg, &c.merged);
        if (c.merged.n > kMaxMergedPoints) {
            // Too many points to fit reliably: this end of the chain stays as it is.
            Close_locational_read();
            return false;
        }
        const int e = V_Fit_circle(&c.merged, VR_FIT_SPREAD, &c.circle);
        if (e < 0 || e >= Arc_fit_limit(side, c.f.x, c.f.y, chain, c.circle)) continue;
        if (!Merge_keeps_to_path(Q, c.circle, e, last->link.width)) continue;
        if (Far_end_off_circle(Q, chain->reg.n, Count(R), c.f, last->link.width)) continue;
        const std::uint32_t m = e > 64 ? static_cast<std::uint32_t>(e) : 64u;
        const std::uint32_t n = c.merged.n;
        c.score = n > 4194303u ? (n / m) * 512u : (n * 512u) / m;
        if (Link_runs_radially(Q, R)) c.score >>= 2;
        if (!best.rec) {
            best = c;
        } else if (farSearch && WhollyBefore(side, C0, E, best, c.f)) {
            best = c;
        } else if (c.score > best.score) {
            best = c;
        }
    }
    Close_locational_read();
    if (!best.rec) return false;
    if (!Arc_extension_allowed(best.rec, best.n)) return false;
    if (!Arc_fit_acceptable(Q, &chain->reg, best.circle, &best.merged, chain, best.rec->link.width))
        return false;
    *out = best;
    return true;
}

void Append(ArcChain* chain, VrRecord* R, int flag) {
    chain->members[chain->count] = R;
    chain->flags[chain->count] = flag;
    ++chain->count;
}

void Drop_last_member(int side, ArcChain* chain) {
    const int last = chain->count - 1;
    VrRecord* gone = chain->members[last];
    if (gone->link.reg) V_Regres_subtract(&chain->reg, gone->link.reg, &chain->reg);
    int now = last - 1;
    if (side == ARC_END_SIDE && last == chain->firstCount) now = 0;
    const VrRecord* m = chain->members[now];
    const int f = chain->flags[now];
    chain->count = static_cast<std::int16_t>(last);
    VrLinkBody& h = chain->rec.link;
    if (side == ARC_START_SIDE) {
        if (f)
            h.x1 = m->link.x1, h.y1 = m->link.y1, h.start = m->link.start;
        else
            h.x1 = m->link.x2, h.y1 = m->link.y2, h.start = m->link.end;
    } else {
        if (f)
            h.x2 = m->link.x2, h.y2 = m->link.y2, h.end = m->link.end;
        else
            h.x2 = m->link.x1, h.y2 = m->link.y1, h.end = m->link.start;
    }
}

// Refits the chain after a member was dropped; a failed fit keeps the circle it had.
void RefitChain(ArcChain* chain) {
    VrCircleFit fit{};
    if (V_Fit_circle(&chain->reg, 0, &fit) >= 0) {
        SetChainCircle(chain, fit);
        Adopt_circle(fit);
    }
    ComputeSweep(chain);
}

int Centre_moved_far(const ArcCircle& Q0, const VrRecord* seed) {
    if (Dist2_points(Q0.cx, Q0.cy, Circle().cx, Circle().cy) <= static_cast<long double>(Q0.r2))
        return 0;
    // A short, shallow seed fixes its own centre badly: a few pixels of a wide stroke,
    // bent where it runs into a junction, can fit half the radius they were drawn with.
    // The move means the run left the seed's curve only when the seed's own points
    // leave the run's circle.
    if (!seed->link.reg) return 1;
    const int spread = V_Circle_spread(seed->link.reg, CurrentFit());
    return spread < 0 || spread > Path_spread_limit(seed->link.width) ? 1 : 0;
}

int Seed_fit_inconsistent(const ArcChain* chain, const VrRecord* seed) {
    if (chain->count <= 2) return 1;
    regres rest = chain->reg;
    if (seed->link.reg) V_Regres_subtract(&chain->reg, seed->link.reg, &rest);
    VrCircleFit fit{};
    V_Fit_circle(&rest, 0, &fit);
    return Radii_consistent(fit, &rest, CurrentFit(), &chain->reg, seed->link.width) ? 0 : 1;
}

void ResetToSeed(ArcChain* chain, const ArcCircle& Q0, VrRecord* seed) {
    Circle() = Q0;
    Init_arc_chain(seed, chain);
    ComputeSweep(chain);
}

void Close_start_side(ArcChain* chain, const ArcCircle& Q0, VrRecord* seed) {
    if (chain->count > 1 && Link_runs_radially(Circle(), chain->members[chain->count - 1])) {
        Drop_last_member(ARC_START_SIDE, chain);
        RefitChain(chain);
    }
    chain->firstCount = chain->count;
    if (chain->count > 1 &&
        (Centre_moved_far(Q0, seed) || (chain->doubt && Seed_fit_inconsistent(chain, seed))))
        ResetToSeed(chain, Q0, seed);
}

void Close_end_side(ArcChain* chain, const ArcCircle& Q0, VrRecord* seed, int L1) {
    if (chain->count > chain->firstCount &&
        Link_runs_radially(Circle(), chain->members[chain->count - 1])) {
        Drop_last_member(ARC_END_SIDE, chain);
        RefitChain(chain);
    }
    if (chain->count > L1 && chain->count > 1 &&
        (Centre_moved_far(Q0, seed) || (chain->doubt && Seed_fit_inconsistent(chain, seed))))
        ResetToSeed(chain, Q0, seed);
}

void Build_arc_chain(VrRecord* seed, ArcChain* chain, std::uint16_t distance) {
    const ArcCircle Q0 = Circle();
    ComputeSweep(chain);
    VrLinkBody& h = chain->rec.link;

    const VrRecord* last = seed;
    for (;;) {
        ArcExtension x;
        if (!Find_arc_extension(chain, ARC_START_SIDE, distance, last, &x)) {
            Close_start_side(chain, Q0, seed);
            break;
        }
        const float sweep =
            static_cast<float>(Arc_sweep(Circle().cx, Circle().cy, x.f.x, x.f.y, h.x2, h.y2));
        if (!(sweep > 0.8 * Sweep())) {  // gone all the way round
            Close_start_side(chain, Q0, seed);
            return;
        }
        Sweep() = sweep;
        chain->reg = x.merged;
        SetChainCircle(chain, x.circle);
        VrRecord* R = x.rec;
        const int flag = Extend_chain_end(h, R, x.n, true);
        Append(chain, R, flag);
        last = R;
        if (chain->count >= ARC_CHAIN_MAX) {
            Close_start_side(chain, Q0, seed);
            return;
        }
        Adopt_circle(x.circle);
    }

    const int L1 = chain->count;
    last = seed;
    for (;;) {
        ArcExtension x;
        if (!Find_arc_extension(chain, ARC_END_SIDE, distance, last, &x)) {
            Close_end_side(chain, Q0, seed, L1);
            return;
        }
        const float sweep =
            static_cast<float>(Arc_sweep(Circle().cx, Circle().cy, h.x1, h.y1, x.f.x, x.f.y));
        if (!(sweep > 0.8 * Sweep())) {
            Close_end_side(chain, Q0, seed, L1);
            return;
        }
        Sweep() = sweep;
        chain->reg = x.merged;
        SetChainCircle(chain, x.circle);
        VrRecord* R = x.rec;
        const int flag = Extend_chain_end(h, R, x.n, false);
        Append(chain, R, flag);
        last = R;
        if (chain->count >= ARC_CHAIN_MAX) {
            Close_end_side(chain, Q0, seed, L1);
            return;
        }
        Adopt_circle(x.circle);
    }
}

bool EndsMatchChain(const VrRecord* line, const ArcChain* chain) {
    const VrIPoint a = StartOf(line), b = EndOf(line);
    const VrIPoint s = StartOf(&chain->rec), e = EndOf(&chain->rec);
    return (Same(a, s) && Same(b, e)) || (Same(a, e) && Same(b, s));
}

int Arc_owners_allow_join(std::uint16_t type, const ArcChain* chain) {
    if (type == VR_LINK_ARC) return 1;
    const VrRecord* first = chain->members[0];
    for (int i = 0; i < 3; ++i) {
        const VrRecord* o = first->link.owners[i];
        if (!o) break;
        if (vrType(o) == VR_LINE && EndsMatchChain(o, chain)) return 1;
    }
    for (int i = 0; i < chain->count; ++i)
        if (!chain->members[i]->link.owners[0]) return 1;
    return 0;
}

// Removes `line` from the owner slots of every member; the number of its slots below
// `below` in member `at` is returned so that a walk paused there can resume correctly.
int RemoveLineFromMembers(ArcChain* chain, VrRecord* line, int at, int below) {
    int shift = 0;
    for (int i = 0; i < chain->count; ++i) {
        VrRecord* m = chain->members[i];
        if (i == at)
            for (int s = 0; s < below && s < VR_OWNER_SLOTS; ++s)
                if (m->link.owners[s] == line) ++shift;
        while (V_Has_owner(m, line)) V_Remove_owner(m, line);
    }
    return shift;
}

void Drop_covered_lines(ArcChain* chain) {
    constexpr int kBatch = 10;
    const std::int64_t limit = 2 * Circle().chord2;
    int m = 0, o = 0;  // where the walk resumes: member and owner slot
    for (;;) {
        VrRecord* lines[kBatch] = {};
        std::uint32_t sums[kBatch] = {};
        int n = 0;
        bool full = false;
        while (m < chain->count && !full) {
            VrRecord* mem = chain->members[m];
            while (o < VR_OWNER_SLOTS && mem->link.owners[o]) {
                VrRecord* own = mem->link.owners[o++];
                if (vrType(own) != VR_LINE || Len2(own) > limit) continue;
                int k = 0;
                while (k < n && lines[k] != own) ++k;
                if (k < n) {
                    sums[k] += Count(mem);
                    continue;
                }
                lines[n] = own;
                sums[n] = Count(mem);
                if (++n == kBatch) {
                    full = true;
                    break;
                }
            }
            if (full) {
                if (o >= VR_OWNER_SLOTS || !mem->link.owners[o]) ++m, o = 0;
                break;
            }
            ++m, o = 0;
        }
        for (int k = 0; k < n; ++k) {
            if (Count(lines[k]) != sums[k]) continue;
            o -= RemoveLineFromMembers(chain, lines[k], m, o);
            V_Delete_record(lines[k]);
        }
        if (!full) break;
    }
}

void ReadChainEndsFromMembers(ArcChain* chain) {
    VrLinkBody& h = chain->rec.link;
    const VrRecord* first = chain->members[0];
    const VrRecord* last = chain->members[chain->count - 1];
    if (chain->flags[0])
        h.x1 = first->link.x1, h.y1 = first->link.y1, h.start = first->link.start;
    else
        h.x1 = first->link.x2, h.y1 = first->link.y2, h.start = first->link.end;
    if (chain->flags[chain->count - 1])
        h.x2 = last->link.x2, h.y2 = last->link.y2, h.end = last->link.end;
    else
        h.x2 = last->link.x1, h.y2 = last->link.y1, h.end = last->link.start;
}

void Combine_arc_members(ArcChain* chain) {
    // A closed run: the last member joins the first across the closing junction.
    while (chain->count > 1) {
        VrRecord* J = nullptr;
        const int last = chain->count - 1;
        if (!Members_meet(chain->members[last], chain->flags[last], chain->members[0],
                          chain->flags[0], &J))
            break;
        if (!Combine_recs(chain->members[0], chain->members[last], J, VR_COMBINE_ARC,
                          &chain->flags[0]))
            break;
        chain->count = static_cast<std::int16_t>(last);
    }
    int a = 0, b = 1;
    while (b < chain->count) {
        VrRecord* J = nullptr;
        if (Members_meet(chain->members[a], chain->flags[a], chain->members[b], chain->flags[b],
                         &J) &&
            Combine_recs(chain->members[a], chain->members[b], J, VR_COMBINE_ARC,
                         &chain->flags[a])) {
            for (int i = b; i + 1 < chain->count; ++i) {
                chain->members[i] = chain->members[i + 1];
                chain->flags[i] = chain->flags[i + 1];
            }
            --chain->count;
        } else {
            ++a, ++b;
        }
    }
    if (chain->count == 1) {
        VrRecord* only = chain->members[0];
        if (only->link.start == only->link.end) V_Change_record_type(only, VR_LINK_CIRCLE);
    } else if (chain->count > 1) {
        ReadChainEndsFromMembers(chain);
    }
}

// A ring broken by a scan gap reaches the spatial run as one arc, or a run of arcs,
// whose two free ends face each other across the gap: nothing lies in the gap to join,
// so the run would stay an open arc of nearly a full turn. The run is joined all the
// same when it turns more than half a circle and its ends lie no further apart than the
// gap a stroke of its width leaves where a few pixels of it are missing (its ends
// retreat about half the width each, more on ragged edges), and within the search
// distance; the nearly full arc it then owns is closed into its circle by the
// post-processing.
bool Closes_scan_gap(const ArcChain* chain, std::uint16_t distance) {
    if (distance == 0 || ChainClosed(chain) || !(Sweep() > kPi)) return false;
    const VrLinkBody& h = chain->rec.link;
    const double width = Weighted_mean_width(chain->members, chain->count) / 5.0;
    const double reach = std::min(static_cast<double>(distance), 2.5 * width + 4);
    return static_cast<double>(Dist2_points(h.x1, h.y1, h.x2, h.y2)) <= reach * reach;
}

void Mark_arc_members(ArcChain* chain) {
    for (int i = 0; i < chain->count; ++i) {
        VrRecord* m = chain->members[i];
        m->type |= (m->type & VR_WORK_FLAGS) == 0 ? VR_FLAG_ARC_ONCE : VR_FLAG_ARC_AGAIN;
        m->type |= VR_MARK_OWNED;
    }
}

}  // namespace

ArcChain::ArcChain() {
    std::memset(&rec, 0, sizeof rec);
    std::memset(&reg, 0, sizeof reg);
    rec.type = static_cast<std::uint16_t>(VR_LINK_ARC << VR_TYPE_SHIFT);
    rec.link.reg = &reg;
    count = firstCount = 0;
    doubt = 0;
    for (int i = 0; i < ARC_CHAIN_MAX; ++i) members[i] = nullptr, flags[i] = 0;
}

void Set_current_circle(const VrRecord* record) {
    Circle().cx = record->link.cx;
    Circle().cy = record->link.cy;
    Circle().r = record->link.radius;
    SetSquares(Circle());
}

void Adopt_circle(const VrCircleFit& circle) {
    Circle().cx = circle.cx;
    Circle().cy = circle.cy;
    if (circle.r != Circle().r) {
        Circle().r = circle.r;
        SetSquares(Circle());
    }
}

const ArcCircle& Get_current_circle() { return Circle(); }

void Init_arc_chain(VrRecord* seed, ArcChain* chain) {
    VrLinkBody& h = chain->rec.link;
    const VrLinkBody& s = seed->link;
    chain->rec.type = static_cast<std::uint16_t>(VR_LINK_ARC << VR_TYPE_SHIFT);
    h.start = s.start, h.end = s.end;
    h.width = s.width;
    h.x1 = s.x1, h.y1 = s.y1, h.x2 = s.x2, h.y2 = s.y2;
    h.cx = s.cx, h.cy = s.cy, h.radius = s.radius;
    if (s.reg)
        chain->reg = *s.reg;
    else
        std::memset(&chain->reg, 0, sizeof chain->reg);
    h.reg = &chain->reg;
    chain->count = 1;
    chain->members[0] = seed;
    chain->flags[0] = 1;
    chain->firstCount = 1;
    chain->doubt = 0;
}

void Grow_arc(VrRecord* seed, ArcChain* chain, std::uint16_t type, std::uint16_t distance,
              std::uint16_t minElongation,
              const std::function<void(const ArcChain&)>& beforeChange) {
    Build_arc_chain(seed, chain, distance);
    const bool closesGap = Closes_scan_gap(chain, distance);
    if (chain->count <= 1 && !closesGap) return;
    // The three-link pass seeds with a temporary record that is in no list and is freed
    // after the call. A chain that fell back to it (and grew again at its end side) joins
    // nothing: the temporary record must not be owned, merged or filed anywhere.
    if (!seed->holder && chain->members[0] == seed) return;
    if (!Arc_owners_allow_join(type, chain)) return;
    // A run closing across a scan gap is a ring: its elongation is its circumference
    // over its width, which small thick rings keep below the bound meant for stubs.
    const std::uint16_t W = Weighted_mean_width(chain->members, chain->count);
    if (W == 0 || (!closesGap && (chain->reg.n * 5u) / W < minElongation)) return;
    if (beforeChange) beforeChange(*chain);
    Drop_covered_lines(chain);
    Reverse_first_members(chain->members, chain->flags, chain->firstCount);
    if (distance != 0) Combine_arc_members(chain);
    // A run that closed on itself across a gap it jumped combines into one record whose
    // two ends face each other across that gap: an open arc of a full turn, which nothing
    // after would take for a circle. It gets its circle as a run of several does.
    const bool combinedOpen = chain->count == 1 && ChainClosed(chain) &&
                              chain->members[0]->link.start != chain->members[0]->link.end;
    if (chain->count > 1 || closesGap || combinedOpen) {
        Create_chain_arc(chain, type, 1);
        Mark_arc_members(chain);
    }
}

VrRecord* Create_chain_arc(ArcChain* chain, std::uint16_t type, int linkIt) {
    unsigned kind = VR_LINE_ARC;
    if (ChainClosed(chain)) {
        kind = VR_LINE_CIRCLE;
    } else if (type == VR_LINK_ARCCAND) {
        VrLineFit line{};
        const int s = V_Fit_line(&chain->reg, VR_FIT_SPREAD, &line);
        if (s >= 0 && s < 256) kind = VR_LINE_ARCCAND;
    }
    VrRecord* r = V_Create_record(static_cast<std::uint16_t>(kind));
    r->link.reg = V_Create_regres();
    *r->link.reg = chain->reg;
    const VrLinkBody& h = chain->rec.link;
    r->link.width = Weighted_mean_width(chain->members, chain->count);
    r->link.pntlength = static_cast<std::uint16_t>(chain->reg.n >= 32767u ? 32767u : chain->reg.n);
    r->link.x1 = h.x1, r->link.y1 = h.y1, r->link.x2 = h.x2, r->link.y2 = h.y2;
    r->link.start = h.start, r->link.end = h.end;
    // Lines of type 7 keep the circle too, until junction processing refits them.
    r->link.cx = Circle().cx, r->link.cy = Circle().cy, r->link.radius = Circle().r;
    if (linkIt) {
        V_Link_record(r);
        for (int i = 0; i < chain->count; ++i) {
            VrRecord* m = chain->members[i];
            for (VrRecord*& slot : m->link.owners) {
                if (slot) continue;
                slot = r;
                break;
            }
        }
    }
    return r;
}

int Arc_fit_limit(int side, std::int32_t fx, std::int32_t fy, const ArcChain* chain,
                  const VrCircleFit& circle) {
    const VrLinkBody& h = chain->rec.link;
    const double sweep = side == ARC_START_SIDE
                             ? Arc_sweep(circle.cx, circle.cy, fx, fy, h.x2, h.y2)
                             : Arc_sweep(circle.cx, circle.cy, h.x1, h.y1, fx, fy);
    const float a = static_cast<float>(sweep);
    const float b = static_cast<float>(circle.r) * a;
    if (b >= 720.0f) return 512;
    if (b <= 32.0f) return 256;
    const int c = a <= kPi ? 256 : static_cast<int>(256.0f + (a - kPi) * 50.92958f);
    return static_cast<int>(static_cast<float>(c) +
                            (b - 32.0f) / 688.0f * static_cast<float>(512 - c));
}

int Merge_keeps_to_path(const ArcCircle& Q, const VrCircleFit& merged, int spread, int width) {
    // A merged arc spreading up to the limit keeps its path within the tolerance. A wider
    // spread is the skeleton's own roughness only when the merge leaves the chain's
    // circle where it was; when the circle moves, the pieces lie on different circles
    // (the quadrants of an ellipse) and one arc through them would leave the stroke.
    if (spread <= Path_spread_limit(width)) return 1;
    const double tolerance = std::max(1.5, width / 20.0);  // widths in fifths of a pixel
    const double moved =
        std::hypot(static_cast<double>(merged.cx) - Q.cx, static_cast<double>(merged.cy) - Q.cy);
    return moved <= tolerance && std::fabs(static_cast<double>(merged.r) - Q.r) <= tolerance;
}

int Radii_consistent(const VrCircleFit& a, const regres* dataA, const VrCircleFit& b,
                     const regres* dataB, int width) {
    // Widths under a pixel count as one pixel, so the ratio test below stays defined.
    const std::int64_t w = width / 5 > 0 ? width / 5 : 1;
    const std::int64_t d = std::llabs(static_cast<std::int64_t>(a.r) - b.r);
    const std::int64_t k =
        static_cast<std::int64_t>(dataB->n) - static_cast<std::int64_t>(dataA->n);
    if (a.r / w <= 5 && d < w) return 1;
    if (d == 1) return 1;
    if (a.r == 0 || dataA->n == 0) return 0;
    return static_cast<double>(d / a.r) <=
                   0.4 * static_cast<double>(k) / static_cast<double>(dataA->n)
               ? 1
               : 0;
}

int Link_runs_radially(const ArcCircle& circle, const VrRecord* R) {
    const unsigned t = vrType(R);
    if (t != VR_LINK && t != VR_LINK_ARCCAND) return 0;
    const std::int64_t g =
        Isqrt_round(ToU32(Dist2_points(circle.cx, circle.cy, R->link.x1, R->link.y1)));
    const std::int64_t m =
        Isqrt_round(ToU32(Dist2_points(circle.cx, circle.cy, R->link.x2, R->link.y2)));
    const std::int64_t d = std::llabs(g - m);
    const std::uint32_t len = Isqrt_round(ToU32(static_cast<long double>(Len2(R))));
    return d != 1 && 0.8 * len <= static_cast<double>(d) ? 1 : 0;
}

void Deseg_arcs(std::uint16_t type, std::uint16_t candidateMask, std::uint16_t distance,
                std::uint16_t minElongation, std::uint16_t minSeedElongation) {
    Set_locational_type_mask(candidateMask);
    V_Begin_scan(static_cast<std::uint16_t>(1u << type), 0);
    ArcChain chain;
    while (VrRecord* seed = Next_arc_seed(minSeedElongation)) {
        Init_arc_chain(seed, &chain);
        Grow_arc(seed, &chain, type, distance, minElongation);
    }
    V_End_scan();
    if (distance != 0) Purge_combined_records(candidateMask);
}
