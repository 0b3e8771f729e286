// Decisions taken in order with their searches run ahead on several threads: the outcome
// must be that of searching and deciding one candidate at a time, also where a decision
// changes what later candidates read.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <unordered_set>
#include <utility>
#include <vector>

#include "vectorize/core/vrrunstate.h"
#include "vectorize/junction/vrahead.h"
#include "vectorize/vrtest.h"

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

// Records gathered in shares of an indexed chain's objects come in the order of a scan:
// types one after another, each through the objects in chain order, objects without
// records of a type and records the filter drops left out.
TEST_F(VrTest, GatheringInSharesOfObjectsKeepsTheScanOrder) {
    VrDatabaseHandle* h = vrCreateVrDatabaseHandle();
    std::uint32_t x = 99;
    auto rnd = [&](std::uint32_t n) { return ((x = x * 1664525u + 1013904223u) >> 8) % n; };
    constexpr std::uint16_t kTypes[] = {VR_LINK, VR_LINK_ARCCAND, VR_LINK_ARC, VR_BLOB};
    std::uint16_t id = 0;
    for (int i = 0; i < 700; ++i) {
        VrObject* o = V_Create_record(VR_OBJECT);
        vrDbAddObject(o, h);
        V_Set_current_object(o);
        for (std::uint32_t k = rnd(5); k > 0; --k) {
            VrRecord* r = V_Create_record(kTypes[rnd(4)]);
            r->work = ++id;
            V_Link_record(r);
        }
    }
    V_Set_object_chain(h->objects);
    auto keep = [](const VrRecord* r) { return r->work % 3 != 0; };
    std::vector<VrRecord*> scanned;
    V_Begin_scan(VR_MASK_LINKS, 0);
    while (VrRecord* r = V_Next_record())
        if (keep(r)) scanned.push_back(r);
    V_End_scan();
    ASSERT_GT(scanned.size(), 500u);
    for (const int threads : {1, 8})
        for (const bool indexed : {false, true}) {
            SCOPED_TRACE(testing::Message() << threads << " threads, indexed " << indexed);
            vrRunState().conversion.threads = threads;
            std::unique_ptr<VrChainIndex> index;
            if (indexed) index = std::make_unique<VrChainIndex>();
            V_Begin_scan(VR_MASK_LINKS, 0);
            V_Next_record();  // a scan standing in the chain is left as one that has ended
            std::vector<VrRecord*> gathered{nullptr};
            vrGatherInScanOrder(VR_MASK_LINKS, keep, &gathered);
            EXPECT_EQ(gathered.front(), nullptr);
            EXPECT_EQ(std::vector<VrRecord*>(gathered.begin() + 1, gathered.end()), scanned);
            EXPECT_EQ(V_Get_scan_object(), nullptr);
            EXPECT_EQ(V_Next_record(), nullptr);
        }
    vrFreeVrDatabase(h);
}

}  // namespace
