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
#include <unordered_set>
#include <vector>

#include "platform/parallel.h"
#include "vectorize/core/vrrunstate.h"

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

// Takes the decisions of candidates [0, count) in order and returns how many it took.
// - fit(k, Result*) -> bool: whether candidate k is taken, with what; reads only, and may
//   run on any thread;
// - reads(k, std::vector<const void*>*): appends every record fit(k) reads (a superset
//   does no harm but a record missing does); runs beside fit(k);
// - take(k, const Result&, std::unordered_set<const void*>* changed): takes the decision,
//   first adding every record it changes or deletes to `changed`.
// With `shares` below 2 nothing runs ahead.
template <class Result, class Fit, class Reads, class Take>
std::size_t vrDecideInOrder(std::size_t count, int shares, Fit&& fit, Reads&& reads, Take&& take) {
    std::vector<Result> ahead;
    std::vector<char> taken;
    std::vector<std::vector<const void*>> read;
    const bool speculate = shares > 1 && count > 1;
    if (speculate) {
        ahead.resize(count);
        taken.resize(count);
        read.resize(count);
        vrForShares(count, shares, [&](std::size_t k) {
            taken[k] = fit(k, &ahead[k]) ? 1 : 0;
            reads(k, &read[k]);
        });
    }
    std::unordered_set<const void*> changed;
    std::size_t decisions = 0;
    for (std::size_t k = 0; k < count; ++k) {
        const bool stale =
            !speculate || std::any_of(read[k].begin(), read[k].end(),
                                      [&](const void* r) { return changed.count(r) != 0; });
        Result result{};
        bool take_it;
        if (stale) {
            take_it = fit(k, &result);
        } else {
            take_it = taken[k] != 0;
            result = ahead[k];
        }
        if (!take_it) continue;
        take(k, result, &changed);
        ++decisions;
    }
    return decisions;
}
