#pragma once
// Decisions taken one after another in a fixed order, where each one may change records
// that later ones read, but most of the work of each is a search or a fit that only
// reads. The searches run ahead, all at once on several threads against the records as
// they stand, each noting what it read; the decisions are then taken in order, and a
// candidate whose reads an earlier decision changed is searched again on the spot. The
// outcome is that of searching and deciding one candidate at a time, on any number of
// threads.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory_resource>
#include <unordered_set>
#include <vector>

#include "platform/parallel.h"
#include "vectorize/core/vrdbutil.h"
#include "vectorize/core/vrrunstate.h"
#include "vectorize/junction/vrjarena.h"

// Shares for `count` candidates on the run's threads, each share getting at least
// `perShare` of them (1: run on the calling thread). Read on the run's own thread.
inline int vrAheadShares(std::size_t count, std::size_t perShare) {
    const VrRunState& state = vrRunState();
    // The allocation-failure hook counts the engine's allocations in call order.
    if (state.failAllocationCountdown > 0) return 1;
    return static_cast<int>(std::max<std::size_t>(
        1, std::min<std::size_t>(
               static_cast<std::size_t>(vq::ThreadsOrCores(state.conversion.threads)),
               count / std::max<std::size_t>(perShare, 1))));
}

// Calls fn(k) for every k in [0, count), in `shares` runs of k on several threads (on
// the calling thread alone for fewer than 2).
template <class Fn>
void vrForShares(std::size_t count, int shares, Fn&& fn) {
    if (shares < 2 || count < 2) {
        for (std::size_t k = 0; k < count; ++k) fn(k);
        return;
    }
    vq::RunBands(shares, [&](int s) {
        const std::size_t end = vq::ShareStart(s + 1, shares, count);
        for (std::size_t k = vq::ShareStart(s, shares, count); k < end; ++k) fn(k);
    });
}

// Calls fn(s, begin, end) for every share s of `shares` over [0, count), the shares on
// several threads (on the calling thread alone for fewer than 2): for work that gathers
// into a share's own output, joined in share order afterwards.
template <class Fn>
void vrForShareRanges(std::size_t count, int shares, Fn&& fn) {
    if (shares < 2 || count < 2) {
        fn(0, std::size_t(0), count);
        return;
    }
    vq::RunBands(shares, [&](int s) {
        fn(s, vq::ShareStart(s, shares, count), vq::ShareStart(s + 1, shares, count));
    });
}

// Objects of the chain to a share of a walk over their lists.
constexpr std::size_t kVrObjectsPerShare = 64;

// Appends to `out` the records of the types in `mask` that keep(r) takes, in the order of
// a scan of the chain: found in shares of the chain's objects on the run's threads where
// the chain is indexed (keep only reads, on any thread), else by the scan itself. The
// engine's scan is left as a scan run to its end.
template <class Keep, class Out>
void vrGatherInScanOrder(std::uint16_t mask, Keep&& keep, Out* out) {
    std::vector<VrObject*> objects;
    const int shares =
        vrIndexedObjects(mask, &objects) ? vrAheadShares(objects.size(), kVrObjectsPerShare) : 1;
    if (shares < 2) {
        V_Begin_scan(mask, 0);
        while (VrRecord* r = V_Next_record())
            if (keep(r)) out->push_back(r);
        V_End_scan();
        return;
    }
    // A scan takes the types one after another, each through every object.
    std::vector<std::vector<std::vector<VrRecord*>>> found(
        static_cast<std::size_t>(shares), std::vector<std::vector<VrRecord*>>(VR_LIST_COUNT));
    vrForShareRanges(objects.size(), shares, [&](int s, std::size_t begin, std::size_t end) {
        for (unsigned t = 0; t < VR_LIST_COUNT; ++t) {
            if (!(mask & (1u << t))) continue;
            std::vector<VrRecord*>& into = found[std::size_t(s)][t];
            for (std::size_t k = begin; k < end; ++k)
                for (VrRecord* r = objects[k]->obj.heads[t]; r; r = r->next)
                    if (keep(r)) into.push_back(r);
        }
    });
    std::size_t total = out->size();
    for (const auto& share : found)
        for (const std::vector<VrRecord*>& list : share) total += list.size();
    out->reserve(total);
    for (unsigned t = 0; t < VR_LIST_COUNT; ++t)
        for (const auto& share : found) out->insert(out->end(), share[t].begin(), share[t].end());
    vrScanAsEnded();
}

// The records decisions changed, as take() is given them.
using VrChangedSet = std::pmr::unordered_set<const void*>;

// Takes the decisions of candidates [0, count) in order and returns how many it took.
// - fit(k, Result*) -> bool: whether candidate k is taken, with what; reads only, and may
//   run on any thread;
// - reads(k, std::vector<const void*>*): appends every record fit(k) reads (a superset
//   does no harm but a record missing does); runs beside fit(k) on the same thread, and
//   the list may already hold the reads of other candidates;
// - take(k, const Result&, VrChangedSet* changed): takes the decision, first adding every
//   record it changes or deletes to `changed`.
// With `shares` below 2 nothing runs ahead.
template <class Result, class Fit, class Reads, class Take>
std::size_t vrDecideInOrder(std::size_t count, int shares, Fit&& fit, Reads&& reads, Take&& take) {
    const bool speculate = shares > 1 && count > 1;
    // A byte and the end of its reads for each candidate; the results found ahead are kept
    // for the candidates taken alone, few of them: memory the pass has to touch for the
    // first time costs more than the searches, more so in a fresh large page.
    VrPassArena arena(speculate ? count * (1 + sizeof(std::size_t)) : 0);
    std::pmr::vector<char> taken(arena.resource());
    // A share's reads go into one list: those of candidate k end at readEnd[k], and begin
    // where those of k - 1 end, or at the list's start for the share's first candidate.
    std::pmr::vector<std::size_t> readEnd(arena.resource());
    std::vector<std::vector<const void*>> read;
    // A share's results ahead, in the order of its candidates taken.
    std::vector<std::vector<Result>> ahead;
    if (speculate) {
        taken.resize(count);
        readEnd.resize(count);
        read.resize(static_cast<std::size_t>(shares));
        ahead.resize(static_cast<std::size_t>(shares));
        vrForShareRanges(count, shares, [&](int s, std::size_t begin, std::size_t end) {
            std::vector<const void*>& out = read[std::size_t(s)];
            std::vector<Result>& found = ahead[std::size_t(s)];
            for (std::size_t k = begin; k < end; ++k) {
                Result result{};
                if (fit(k, &result)) {
                    taken[k] = 1;
                    found.push_back(result);
                }
                reads(k, &out);
                readEnd[k] = out.size();
            }
        });
    }
    VrChangedSet changed(arena.resource());
    std::size_t decisions = 0;
    int share = 0;
    std::size_t shareBegin = 0, shareEnd = speculate ? vq::ShareStart(1, shares, count) : count;
    std::size_t nextAhead = 0;  // the share's next result ahead
    for (std::size_t k = 0; k < count; ++k) {
        while (k >= shareEnd) {
            shareBegin = shareEnd;
            shareEnd = vq::ShareStart(++share + 1, shares, count);
            nextAhead = 0;
        }
        bool stale = !speculate;
        if (speculate && !changed.empty()) {
            const std::vector<const void*>& list = read[std::size_t(share)];
            const auto from = list.begin() + std::ptrdiff_t(k == shareBegin ? 0 : readEnd[k - 1]);
            const auto to = list.begin() + std::ptrdiff_t(readEnd[k]);
            stale = std::any_of(from, to, [&](const void* r) { return changed.count(r) != 0; });
        }
        const bool takenAhead = speculate && taken[k] != 0;
        Result result{};
        bool take_it;
        if (stale) {
            take_it = fit(k, &result);
        } else {
            take_it = takenAhead;
            if (take_it) result = ahead[std::size_t(share)][nextAhead];
        }
        if (takenAhead) ++nextAhead;
        if (!take_it) continue;
        take(k, result, &changed);
        ++decisions;
    }
    return decisions;
}
