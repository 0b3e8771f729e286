// Decisions taken in order with their searches run ahead on several threads: the outcome
// must be that of searching and deciding one candidate at a time, also where a decision
// changes what later candidates read.
#include <gtest/gtest.h>

#include <cstdint>
#include <unordered_set>
#include <utility>
#include <vector>

#include "vectorize/junction/vrahead.h"

namespace {

// Candidate k reads cells k and k + 1 and one further off; taking it changes cell k + 1
// and another one further off, which later candidates read in turn.
struct Cells {
    std::vector<int> v;
    std::vector<std::pair<std::size_t, int>> taken;

    explicit Cells(std::size_t n) : v(n + 1) {
        std::uint32_t x = 12345;
        for (int& c : v) c = int((x = x * 1103515245u + 12345u) >> 20);
    }
    std::size_t Far(std::size_t k) const { return (k * 7 + 3) % v.size(); }
    bool Fit(std::size_t k, int* out) const {
        const int sum = v[k] + v[k + 1] + v[Far(k)];
        if (sum % 3 == 0) return false;
        *out = sum % 1000;
        return true;
    }
    void Reads(std::size_t k, std::vector<const void*>* reads) const {
        reads->push_back(&v[k]);
        reads->push_back(&v[k + 1]);
        reads->push_back(&v[Far(k)]);
    }
    void Take(std::size_t k, int result, VrChangedSet* changed) {
        const std::size_t other = (k * 13 + 5) % v.size();
        changed->insert(&v[k + 1]);
        changed->insert(&v[other]);
        v[k + 1] += result % 5 + 1;
        v[other] -= result % 7 + 1;
        taken.push_back({k, result});
    }
};

std::size_t Decide(Cells& cells, std::size_t count, int shares) {
    return vrDecideInOrder<int>(
        count, shares, [&](std::size_t k, int* out) { return cells.Fit(k, out); },
        [&](std::size_t k, std::vector<const void*>* reads) { cells.Reads(k, reads); },
        [&](std::size_t k, int result, VrChangedSet* changed) { cells.Take(k, result, changed); });
}

TEST(DecideInOrder, RunningAheadGivesTheDecisionsOfOneAtATime) {
    for (std::size_t count : {0u, 1u, 2u, 700u}) {
        Cells one(count);
        for (std::size_t k = 0; k < count; ++k) {
            int result = 0;
            if (one.Fit(k, &result)) {
                VrChangedSet ignored;
                one.Take(k, result, &ignored);
            }
        }
        for (int shares : {1, 2, 3, 8}) {
            SCOPED_TRACE(testing::Message() << count << " candidates, " << shares << " shares");
            Cells cells(count);
            EXPECT_EQ(Decide(cells, count, shares), one.taken.size());
            EXPECT_EQ(cells.taken, one.taken);
            EXPECT_EQ(cells.v, one.v);
        }
    }
}

}  // namespace
