// Vector desegmentation: runs of collinear links become owning line records.
#include "vectorize/deseg/vrdesegv.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <unordered_set>
#include <vector>

#include "vectorize/core/vrdbutil.h"
#include "vectorize/core/vrgeom.h"
#include "vectorize/core/vrrunstate.h"
#include "vectorize/deseg/vrcombine.h"
#include "vectorize/deseg/vrlocread.h"
#include "vectorize/deseg/vrtreeread.h"
#include "vectorize/junction/vrahead.h"

namespace {

// Junctions with this many references or more are too busy to seed a run through.
constexpr int kMaxSeedJunctionRefs = 50;
// A candidate's far end must lie closer than this to the chain's line (squared pixels).
constexpr long double kMaxFarEndOffLine2 = 2500.0L;
// Spreads below this may still be rescued as a slightly bent run.
constexpr std::int16_t kRescueSpread = 800;
// Pixels of edge noise beyond a line's half-width that still count as inside its stroke.
constexpr long double kOwnerBandSlack = 1.5L;
// A merge onto an owned link may turn the run's direction by at most 30 degrees.
constexpr float kMinCosOntoOwned = 0.866f;

// The work record of one run. The header is a line record so that the search-area
// builder can read the run's ends and direction like those of any straight record; its
// regression data point at the run's own running sums.
struct VrChain {
    VrRecord head;
    regres acc;
    int count;       // members
    int firstCount;  // members found from the seed towards the start, seed included
    VrRecord* members[VR_CHAIN_MAX_MEMBERS];
    int flags[VR_CHAIN_MAX_MEMBERS];  // 1: the member runs from the run's start to its end
};

// What a chain end may be extended with.
struct VrExtension {
    VrRecord* record;
    VrIPoint near;
    regres merged;
    VrLineFit fit;
};

VrIPoint StartOf(const VrRecord* r) { return {r->link.x1, r->link.y1}; }
VrIPoint EndOf(const VrRecord* r) { return {r->link.x2, r->link.y2}; }
bool Same(VrIPoint a, VrIPoint b) { return a.x == b.x && a.y == b.y; }

std::int64_t Dist2(VrIPoint a, VrIPoint b) {
    const std::int64_t dx = static_cast<std::int64_t>(a.x) - b.x;
    const std::int64_t dy = static_cast<std::int64_t>(a.y) - b.y;
    return dx * dx + dy * dy;
}

std::uint32_t ClampU32(long double v) {
    if (!(v > 0)) return 0;
    if (v >= 4294967295.0L) return 4294967295u;
    return static_cast<std::uint32_t>(v);
}

// Number of references of a junction: a node always has two. A link without a
// junction counts as busy (never seeds, never a through-run).
int JunctionRefs(const VrRecord* j) {
    if (!j) return -1;
    if (vrType(j) == VR_NODE) return 2;
    return j->junc.refCount;
}

// Divisors that a zero width or weight would make undefined count as the smallest
// meaningful value instead.
std::uint32_t NonZero(std::uint32_t v) { return v ? v : 1u; }

// Weighted mean width of the members, fifths of a pixel; never 0.
std::uint32_t MeanWidth(const VrChain& chain) {
    return NonZero(Weighted_mean_width(chain.members, chain.count));
}

// Whether a record the scan gives seeds a run. Reads the record and its junctions only.
bool Is_deseg_seed(const VrRecord* r, std::uint16_t minSeedElongation) {
    const VrLinkBody& l = r->link;
    if (!l.reg) return false;  // nothing to fit a run from
    if (JunctionRefs(l.start) < 0 || JunctionRefs(l.start) >= kMaxSeedJunctionRefs) return false;
    if (JunctionRefs(l.end) < 0 || JunctionRefs(l.end) >= kMaxSeedJunctionRefs) return false;
    if ((static_cast<std::uint32_t>(l.pntlength) * 5u) / NonZero(l.width) < minSeedElongation)
        return false;
    return !(r->type & VR_FLAG_THROUGH_RUN);
}

VrRecord* Next_deseg_seed(std::uint16_t minSeedElongation) {
    while (VrRecord* r = V_Next_record())
        if (Is_deseg_seed(r, minSeedElongation)) return r;
    return nullptr;
}

void Init_chain(VrChain& chain, VrRecord* seed) {
    std::memset(&chain.head, 0, sizeof chain.head);
    chain.head.type = static_cast<std::uint16_t>(VR_LINE << VR_TYPE_SHIFT);
    VrLinkBody& h = chain.head.link;
    const VrLinkBody& s = seed->link;
    h.start = s.start;
    h.end = s.end;
    h.x1 = s.x1, h.y1 = s.y1, h.x2 = s.x2, h.y2 = s.y2;
    h.width = s.width;
    chain.acc = *s.reg;
    h.reg = &chain.acc;
    const unsigned t = vrType(seed);
    if (t == VR_LINK || t == VR_LINE) {
        h.cx = s.cx, h.cy = s.cy, h.dx = s.dx, h.dy = s.dy;
    } else {
        VrLineFit fit{};
        V_Fit_line(s.reg, 0, &fit);
        h.cx = fit.cx, h.cy = fit.cy, h.dx = fit.dx, h.dy = fit.dy;
    }
    chain.members[0] = seed;
    chain.flags[0] = 1;
    chain.count = 1;
    chain.firstCount = 1;
}

int Chain_has_member(const VrChain& chain, const VrRecord* r) {
    for (int i = 0; i < chain.count; ++i)
        if (chain.members[i] == r) return 1;
    return 0;
}

// Refuses a candidate that would make the run bend away from its line: past ten times
// the candidate's length, the far end must stay within the member width of the line.
int Far_end_off_line(const VrChain& chain, unsigned ratio, VrIPoint F, std::uint16_t width) {
    if (ratio <= 10) return 0;
    const VrLinkBody& h = chain.head.link;
    const std::uint32_t off =
        Isqrt_round(ClampU32(Dist2_point_line(F.x, F.y, h.cx, h.cy, h.dx, h.dy)));
    return (width / 5u) < off ? 1 : 0;
}

// A link that a line already owns may be shared by a second run (at a corner, or where two
// lines cross at a shallow angle), but not taken over by a run that is only a few pixels'
// stub beside that line: a noise spur, or the other branch of a square end's fork. With the
// length ratio at 10 or less no direction test applies and the stub's spread is lost among
// the line's own points, so it would re-own the line's links as a second line lying over
// the first. Such a run either lies wholly within the owner's stroke, or the merge swings
// its direction round onto the owned link.
bool Stub_takes_owned_link(const VrLinkBody& run, const VrLineFit& merged, const VrRecord* C) {
    if (!C->link.owners[0]) return false;
    const float l1 = std::hypot(static_cast<float>(run.dx), static_cast<float>(run.dy));
    const float l2 = std::hypot(static_cast<float>(merged.dx), static_cast<float>(merged.dy));
    if (l1 > 0.0f && l2 > 0.0f &&
        std::fabs(static_cast<float>(run.dx) * merged.dx + static_cast<float>(run.dy) * merged.dy) <
            kMinCosOntoOwned * l1 * l2)
        return true;
    for (const VrRecord* o : C->link.owners) {
        if (!o) break;
        if (vrType(o) != VR_LINE) continue;
        const VrLinkBody& l = o->link;
        if (l.dx == 0 && l.dy == 0) continue;
        const long double band = l.width / 10.0L + kOwnerBandSlack;
        const long double band2 = band * band;
        if (Dist2_point_line(run.x1, run.y1, l.cx, l.cy, l.dx, l.dy) <= band2 &&
            Dist2_point_line(run.x2, run.y2, l.cx, l.cy, l.dx, l.dy) <= band2)
            return true;
    }
    return false;
}

// The candidates of a chain end through the engine's locational read.
struct EngineRead {
    std::int16_t limit;  // the spread limit
    void OpenAtJunction(VrRecord* J) { Open_locational_read(J, nullptr, 0, 1, 1); }
    void OpenArea(const VrIPoint* poly, short n) { Open_locational_read(nullptr, poly, n, 1, 1); }
    VrRecord* Next() { return Next_locational_record(); }
    void Close() { Close_locational_read(); }
};

template <class Read>
bool Find_chain_extension(Read& read, VrChain& chain, int atStart, std::uint16_t distance,
                          const VrRecord* last, VrExtension* out) {
    const VrLinkBody& h = chain.head.link;
    const VrIPoint P = atStart ? StartOf(&chain.head) : EndOf(&chain.head);
    const VrIPoint Q = atStart ? EndOf(&chain.head) : StartOf(&chain.head);
    VrRecord* J = atStart ? h.start : h.end;
    const std::int16_t limit = read.limit;

    if (distance == 0) {
        if (!J) return false;  // an end without a junction has nothing to continue through
        read.OpenAtJunction(J);
    } else {
        VrIPoint poly[VR_SEARCH_POLY_MAX];
        short n = 0;
        Search_area_ahead(&chain.head, atStart, poly, &n,
                          static_cast<short>(std::min<std::uint16_t>(distance, 32767)));
        read.OpenArea(poly, n);
    }

    bool found = false;
    VrExtension best{};
    VrCandidateEnds bestEnds{};
    std::uint64_t bestScore = 0;
    while (VrRecord* C = read.Next()) {
        if (Chain_has_member(chain, C)) continue;
        if (!C->link.reg) continue;  // nothing to merge
        VrCandidateEnds e{};
        if (!Candidate_beyond_end(C, P, Q, &e)) continue;
        if (distance == 0 && !Touches_at_near_end(0, J, C, e.N)) continue;
        if (found && !(e.dN < bestEnds.dF)) continue;

        regres merged;
        V_Regres_add(C->link.reg, &chain.acc, &merged);
        VrLineFit mergedFit{};
        std::int16_t s = V_Fit_line(&merged, VR_FIT_SPREAD, &mergedFit);

        if (s > limit && s < kRescueSpread) {
            // A long, slightly bent run: accept it when every end stays within one mean
            // width of both fits.
            VrLineFit own{};
            V_Fit_line(&chain.acc, 0, &own);
            const std::int32_t w = static_cast<std::int32_t>(NonZero(MeanWidth(chain) / 5u));
            if (chain.acc.n / static_cast<std::uint32_t>(w) > 20u && Ends_near_line(own, w, C) &&
                Ends_near_line(mergedFit, w, C) && Ends_near_line(mergedFit, w, &chain.head))
                s = limit;
        }

        const std::uint32_t L =
            static_cast<std::uint32_t>(std::abs(static_cast<std::int64_t>(Q.x) - e.F.x) +
                                       std::abs(static_cast<std::int64_t>(Q.y) - e.F.y));
        const std::uint32_t l =
            static_cast<std::uint32_t>(std::abs(static_cast<std::int64_t>(e.N.x) - e.F.x) +
                                       std::abs(static_cast<std::int64_t>(e.N.y) - e.F.y));
        if (l == 0) continue;
        const unsigned ratio = std::min<std::uint32_t>(L / l, 65535u);

        if (s < 0 || s > limit) continue;
        if (!Directions_agree(h.dx, h.dy, mergedFit.dx, mergedFit.dy, ratio)) continue;
        if (Far_end_off_line(chain, ratio, e.F, last->link.width)) continue;
        if (Stub_takes_owned_link(h, mergedFit, C)) continue;

        const std::uint64_t q = static_cast<std::uint64_t>(Dist2(StartOf(C), EndOf(C)));
        const std::uint64_t m = static_cast<std::uint64_t>(std::max<std::int16_t>(s, 64));
        const std::uint64_t lim = static_cast<std::uint64_t>(std::max<std::int16_t>(limit, 0));
        const std::uint64_t score = q > 8388608u ? lim * (q / m) : (lim * q) / m;

        if (!found || score > bestScore || bestEnds.dN >= e.dF) {
            found = true;
            best.record = C;
            best.near = e.N;
            best.merged = merged;
            best.fit = mergedFit;
            bestEnds = e;
            bestScore = score;
        }
    }
    read.Close();

    if (!found) return false;
    if (!Extension_allowed(best.record, best.near)) return false;
    *out = best;
    return true;
}

template <class Read>
void Build_chain(Read& read, VrChain& chain, VrRecord* seed, std::uint16_t distance) {
    Init_chain(chain, seed);
    VrLinkBody& h = chain.head.link;
    const VrRecord* last = seed;
    VrExtension ext;
    auto take = [&](bool atStart) {
        VrRecord* R = ext.record;
        chain.acc = ext.merged;
        h.cx = ext.fit.cx, h.cy = ext.fit.cy, h.dx = ext.fit.dx, h.dy = ext.fit.dy;
        chain.members[chain.count] = R;
        chain.flags[chain.count] = Extend_chain_end(h, R, ext.near, atStart);
        ++chain.count;
        last = R;
    };
    while (Find_chain_extension(read, chain, 1, distance, last, &ext)) {
        take(true);
        if (chain.count >= VR_CHAIN_MAX_MEMBERS) {
            chain.firstCount = VR_CHAIN_MAX_MEMBERS;
            return;
        }
    }
    chain.firstCount = chain.count;
    last = seed;
    while (chain.count < VR_CHAIN_MAX_MEMBERS &&
           Find_chain_extension(read, chain, 0, distance, last, &ext))
        take(false);
}

// Whether a built run is joined into a line (the runs of a map's plain two-way junctions
// are told apart later).
bool Chain_joins(const VrChain& chain, std::uint16_t minElongation) {
    if (chain.count < 3 || chain.head.link.start == chain.head.link.end) return false;
    const std::uint64_t W = MeanWidth(chain);
    return (static_cast<std::uint64_t>(chain.acc.n) * 5u) / W >= minElongation;
}

// ---- Spatial runs built ahead ------------------------------------------------------------
// A spatial pass builds the run of every seed on the run's threads before it joins any,
// against the records as they stand. It then goes through the seeds in order as before,
// taking a run built ahead where nothing it looked at has changed since: no record of
// its seed and no record with an end in the areas it searched. Joining a run changes its
// members only, and their ends, before and after, tell which runs built ahead are stale;
// such a run is built again on the spot. The lines are those of building one run at a
// time.

// The candidates of a chain end read straight from the tree (spatial passes only).
struct AheadRead : VrTreeRead {
    AheadRead(const VrTree* tree, std::uint16_t typeMask, std::int16_t spreadLimit,
              std::vector<AheadBox>* boxes)
        : VrTreeRead(tree, typeMask, boxes), limit(spreadLimit) {}
    const std::int16_t limit;
    void OpenAtJunction(VrRecord*) { Close(); }
};

// Runs build ahead on the run's threads only where each thread gets this many links of
// the scan (about half of them seeds).
constexpr std::size_t kLinksPerShare = 256;

class RunsAhead {
public:
    // Builds the run of every seed the pass's scan would give now. Null when the pass
    // runs on one thread, or when its new records would not go to the first object of
    // the scan (see Links).
    static std::unique_ptr<RunsAhead> Build(std::uint16_t type, std::uint16_t candidateMask,
                                            std::uint16_t distance, std::uint16_t minElongation,
                                            std::uint16_t minSeedElongation) {
        const VrTree* tree = Get_spatial_tree();
        if (distance == 0 || !tree) return nullptr;
        if (V_Get_root_object()->next != V_Get_current_object()) return nullptr;
        std::vector<VrRecord*> links;
        V_Begin_scan(static_cast<std::uint16_t>(1u << (type & 15u)), 1);
        while (VrRecord* r = V_Next_record()) links.push_back(r);
        V_End_scan();
        const int shares = vrAheadShares(links.size(), kLinksPerShare);
        if (shares < 2) return nullptr;
        auto ahead = std::unique_ptr<RunsAhead>(new RunsAhead(tree));
        ahead->shares_.resize(std::size_t(shares));
        for (int s = 0; s < shares; ++s)
            ahead->shares_[std::size_t(s)].first = vq::ShareStart(s, shares, links.size());
        const std::int16_t limit = Get_deseg_spread_limit();
        vrForShareRanges(links.size(), shares, [&](int s, std::size_t begin, std::size_t end) {
            Share& share = ahead->shares_[std::size_t(s)];
            AheadRead read(tree, candidateMask, limit, &share.boxes);
            VrChain chain;
            share.runs.reserve(end - begin);
            share.boxes.reserve(3 * (end - begin));
            // The members of a run joined are marked and seed none later: their own runs
            // are left to be built on the spot, should they be seeds after all.
            std::unordered_set<const VrRecord*> members;
            for (std::size_t k = begin; k < end; ++k) {
                Run run{};
                run.boxesBegin = static_cast<std::uint32_t>(share.boxes.size());
                if (!Is_deseg_seed(links[k], minSeedElongation)) {
                    run.boxesEnd = run.boxesBegin;
                    run.joined = kNoSeed;
                    share.runs.push_back(run);
                    continue;
                }
                if (members.count(links[k])) {
                    run.boxesEnd = run.boxesBegin;
                    run.joined = kNotBuilt;
                    share.runs.push_back(run);
                    continue;
                }
                Build_chain(read, chain, links[k], distance);
                run.boxesEnd = static_cast<std::uint32_t>(share.boxes.size());
                if (Chain_joins(chain, minElongation)) {
                    members.insert(chain.members, chain.members + chain.count);
                    run.joined = static_cast<std::int32_t>(share.joined.size());
                    share.joined.push_back(
                        Joined{chain.head, chain.acc, chain.count, chain.firstCount,
                               static_cast<std::uint32_t>(share.members.size())});
                    for (int i = 0; i < chain.count; ++i)
                        share.members.push_back({chain.members[i], chain.flags[i]});
                } else {
                    run.joined = -1;
                }
                share.runs.push_back(run);
            }
        });
        ahead->links_ = std::move(links);
        return ahead;
    }

    // The links of the pass's scan as it began, in its order. A join changes its members
    // only and marks them; it makes a straight link of an arc candidate by filing it anew
    // at the head of the current object's list, where a scan that began at that object
    // has passed already. So the scan would give these links, less those marked since.
    const std::vector<VrRecord*>& Links() const { return links_; }

    // The run of link k built ahead into `chain`, when it is still what building it now
    // gives: 1 joined, 0 not joined or no seed (the same to the pass: nothing happens,
    // whatever became of the link since); -1 when it must be built again.
    int Take(std::size_t k, VrChain* chain) const {
        std::size_t s = shares_.size() - 1;
        while (shares_[s].first > k) --s;
        const Share& share = shares_[s];
        const Run& run = share.runs[k - share.first];
        // Nothing a join changes makes a seed of a link that was none.
        if (run.joined == kNoSeed) return 0;
        if (run.joined == kNotBuilt || changed_.count(links_[k])) return -1;
        for (std::uint32_t b = run.boxesBegin; b < run.boxesEnd; ++b)
            if (changedEnds_.AnyMet(share.boxes[b])) return -1;
        if (run.joined < 0) return 0;
        const Joined& j = share.joined[std::size_t(run.joined)];
        chain->head = j.head;
        chain->acc = j.acc;
        chain->head.link.reg = &chain->acc;
        chain->count = j.count;
        chain->firstCount = j.firstCount;
        for (int i = 0; i < j.count; ++i) {
            chain->members[i] = share.members[j.members + std::size_t(i)].record;
            chain->flags[i] = share.members[j.members + std::size_t(i)].flag;
        }
        return 1;
    }

    // The members of a run about to be joined, and where they lie, before and after.
    void NoteMembers(const VrChain& chain) {
        for (int i = 0; i < chain.count; ++i) {
            const VrRecord* m = chain.members[i];
            changed_.insert(m);
            changedEnds_.Mark(m->link.x1, m->link.y1);
            changedEnds_.Mark(m->link.x2, m->link.y2);
        }
    }

private:
    explicit RunsAhead(const VrTree* tree) : changedEnds_(tree) {}

    struct Run {
        std::uint32_t boxesBegin, boxesEnd;
        std::int32_t joined;  // index in the share's joined runs, -1: not joined
    };
    static constexpr std::int32_t kNotBuilt = -2;
    static constexpr std::int32_t kNoSeed = -3;
    struct Joined {
        VrRecord head;
        regres acc;
        int count, firstCount;
        std::uint32_t members;  // first in the share's members
    };
    struct Member {
        VrRecord* record;
        int flag;
    };
    struct Share {
        std::size_t first;  // the seed of its first run
        std::vector<Run> runs;
        std::vector<AheadBox> boxes;
        std::vector<Joined> joined;
        std::vector<Member> members;
    };
    std::vector<VrRecord*> links_;  // every link of the scan
    std::vector<Share> shares_;
    std::unordered_set<const VrRecord*> changed_;
    ChangedEnds changedEnds_;
};

// Map mode leaves runs through plain two-way junctions to the polyline pass; their
// links are flagged so that they seed no run again.
int Chain_is_through_run(std::uint16_t distance, int mapTopology, VrChain& chain) {
    if (distance != 0 || mapTopology != 1) return 0;
    if (JunctionRefs(chain.members[0]->link.start) != 2) return 0;
    for (int i = 0; i < chain.count; ++i) {
        const VrRecord* m = chain.members[i];
        if (JunctionRefs(chain.flags[i] ? m->link.end : m->link.start) != 2) return 0;
    }
    for (int i = 0; i < chain.count; ++i) chain.members[i]->type |= VR_FLAG_THROUGH_RUN;
    return 1;
}

// Spatial runs: members that meet at a junction become one link.
void Combine_chain_members(VrChain& chain) {
    int a = 0;
    int b = 1;
    while (b < chain.count) {
        VrRecord* A = chain.members[a];
        VrRecord* B = chain.members[b];
        VrRecord* J = nullptr;
        if (Members_meet(A, chain.flags[a], B, chain.flags[b], &J) &&
            Combine_recs(A, B, J, VR_COMBINE_LINE, &chain.flags[a])) {
            for (int i = b; i + 1 < chain.count; ++i) {
                chain.members[i] = chain.members[i + 1];
                chain.flags[i] = chain.flags[i + 1];
            }
            --chain.count;
        } else {
            a = b;
            ++b;
        }
    }
    if (chain.count < 2) return;
    VrLinkBody& h = chain.head.link;
    const VrRecord* first = chain.members[0];
    if (chain.flags[0]) {
        h.start = first->link.start, h.x1 = first->link.x1, h.y1 = first->link.y1;
    } else {
        h.start = first->link.end, h.x1 = first->link.x2, h.y1 = first->link.y2;
    }
    const VrRecord* lastMember = chain.members[chain.count - 1];
    if (chain.flags[chain.count - 1]) {
        h.end = lastMember->link.end, h.x2 = lastMember->link.x2, h.y2 = lastMember->link.y2;
    } else {
        h.end = lastMember->link.start, h.x2 = lastMember->link.x1, h.y2 = lastMember->link.y1;
    }
}

void Create_chain_line(const VrChain& chain) {
    VrRecord* line = V_Create_record(VR_LINE);
    V_Link_record(line);
    line->link.reg = V_Create_regres();
    *line->link.reg = chain.acc;
    VrLinkBody& l = line->link;
    const VrLinkBody& h = chain.head.link;
    l.width = Weighted_mean_width(chain.members, chain.count);
    l.pntlength = static_cast<std::uint16_t>(std::min<std::uint32_t>(chain.acc.n, 32767u));
    l.x1 = h.x1, l.y1 = h.y1, l.x2 = h.x2, l.y2 = h.y2;
    l.cx = h.cx, l.cy = h.cy, l.dx = h.dx, l.dy = h.dy;
    l.start = h.start;
    l.end = h.end;
    for (VrRecord*& o : l.owners) o = nullptr;
    for (int i = 0; i < chain.count; ++i) {
        // A member whose four slots are full keeps them: its extra owner is not recorded.
        for (VrRecord*& slot : chain.members[i]->link.owners) {
            if (!slot) {
                slot = line;
                break;
            }
        }
    }
}

void Mark_chain_members(const VrChain& chain) {
    for (int i = 0; i < chain.count; ++i) {
        Mark_line_member(chain.members[i]);
        chain.members[i]->type |= VR_MARK_OWNED;
    }
}

}  // namespace

void Set_deseg_spread_limit(std::int16_t limit) { vrRunState().stages.spreadLimit = limit; }
std::int16_t Get_deseg_spread_limit() { return vrRunState().stages.spreadLimit; }

int Candidate_beyond_end(const VrRecord* C, VrIPoint P, VrIPoint Q, VrCandidateEnds* out) {
    const VrIPoint S = StartOf(C), E = EndOf(C);
    const std::int64_t d1 = Dist2(P, S), d2 = Dist2(P, E);
    if (d1 > d2) {
        out->N = E, out->F = S, out->dN = d2, out->dF = d1;
    } else {
        out->N = S, out->F = E, out->dN = d1, out->dF = d2;
    }
    const VrIPoint F = out->F;
    VrIPoint foot{};
    Foot_on_line_through(F, P, Q, &foot);
    const bool horizontal = std::abs(static_cast<std::int64_t>(Q.x) - P.x) >
                            std::abs(static_cast<std::int64_t>(Q.y) - P.y);
    if (horizontal) {
        if (Q.x > P.x ? !(foot.x < P.x) : !(foot.x > P.x)) return 0;
    } else {
        if (Q.y > P.y ? !(foot.y < P.y) : !(foot.y > P.y)) return 0;
    }
    if (Same(P, Q)) return 0;
    if (!(Dist2_point_line2p(F.x, F.y, P.x, P.y, Q.x, Q.y) < kMaxFarEndOffLine2)) return 0;
    return 1;
}

int Directions_agree(std::int16_t d1x, std::int16_t d1y, std::int16_t d2x, std::int16_t d2y,
                     unsigned ratio) {
    if (d1x == 32767 || d1y == 32767 || d2x == 32767 || d2y == 32767) return 1;
    float bound;
    if (ratio <= 10) return 1;
    if (ratio <= 20)
        bound = 0.999847f;
    else if (ratio <= 40)
        bound = 0.999986f;
    else if (ratio <= 100)
        bound = 0.9999999f;
    else
        bound = 0.999999999f;
    const float l1 = std::sqrt(static_cast<float>(d1x) * d1x + static_cast<float>(d1y) * d1y);
    const float l2 = std::sqrt(static_cast<float>(d2x) * d2x + static_cast<float>(d2y) * d2y);
    if (l1 == 0.0f || l2 == 0.0f) return 0;  // no direction to agree with
    const float c = std::fabs((d1x / l1) * (d2x / l2) + (d1y / l1) * (d2y / l2));
    return c >= bound ? 1 : 0;
}

int Ends_near_line(const VrLineFit& fit, std::int32_t t, const VrRecord* record) {
    const long double t2 = static_cast<long double>(t) * t;
    const VrLinkBody& l = record->link;
    return Dist2_point_line(l.x1, l.y1, fit.cx, fit.cy, fit.dx, fit.dy) <= t2 &&
                   Dist2_point_line(l.x2, l.y2, fit.cx, fit.cy, fit.dx, fit.dy) <= t2
               ? 1
               : 0;
}

int Extension_allowed(const VrRecord* R, VrIPoint N) {
    if (R->link.owners[2]) return 0;
    for (const VrRecord* o : R->link.owners) {
        if (!o) break;
        if (Same(StartOf(o), N) || Same(EndOf(o), N)) return 0;
    }
    return 1;
}

void Deseg_vectors(std::uint16_t type, std::uint16_t candidateMask, std::uint16_t distance,
                   std::uint16_t minElongation, std::uint16_t minSeedElongation, int mapTopology) {
    Set_locational_type_mask(candidateMask);
    const std::unique_ptr<RunsAhead> ahead =
        RunsAhead::Build(type, candidateMask, distance, minElongation, minSeedElongation);
    EngineRead engine{Get_deseg_spread_limit()};
    VrChain chain;
    const unsigned seedType = type & 15u;
    std::size_t k = 0;
    if (!ahead) V_Begin_scan(static_cast<std::uint16_t>(1u << seedType), 1);
    for (;;) {
        VrRecord* seed = nullptr;
        int built = -1;
        if (!ahead) {
            seed = Next_deseg_seed(minSeedElongation);
            if (!seed) break;
        } else {
            if (k == ahead->Links().size()) break;
            built = ahead->Take(k, &chain);
            seed = ahead->Links()[k++];
            if (built == 0) continue;
            if (vrType(seed) != seedType || vrIsMarked(seed) ||
                !Is_deseg_seed(seed, minSeedElongation))
                continue;
        }
        if (built < 0) {
            Build_chain(engine, chain, seed, distance);
            if (!Chain_joins(chain, minElongation) ||
                Chain_is_through_run(distance, mapTopology, chain))
                continue;
        }
        Reverse_first_members(chain.members, chain.flags, chain.firstCount);
        if (ahead) ahead->NoteMembers(chain);
        if (distance > 0) Combine_chain_members(chain);
        if (ahead) ahead->NoteMembers(chain);
        if (chain.count > 1) {
            Create_chain_line(chain);
            Mark_chain_members(chain);
        }
    }
    if (!ahead) V_End_scan();
    if (distance > 0) Purge_combined_records(candidateMask);
}
