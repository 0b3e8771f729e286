// The process's band threads: every band of every call runs once, the call returns when
// all have ended, and a failure comes back in band order.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <stdexcept>
#include <thread>
#include <vector>

#include "platform/parallel.h"

namespace {

// A failure in one band reaches the caller once every band has ended, the first in band
// order; every band ran.
TEST(BandThreads, AFailingBandIsReportedAfterAllHaveEnded) {
    std::vector<int> ran(6, 0);
    try {
        vq::RunBands(6, [&](int b) {
            ran[std::size_t(b)] = 1;
            if (b == 2 || b == 4) throw std::runtime_error(b == 2 ? "two" : "four");
        });
        ADD_FAILURE() << "no failure came back";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "two");
    }
    EXPECT_EQ(ran, std::vector<int>(6, 1));
}

// The band threads stay from call to call and serve every caller: objects on several
// threads each split their own stages, and a band may split its work again. Every call
// runs each of its bands exactly once and returns only when they have ended, whether it
// waits its turn beside the others (half the callers) or not.
TEST(BandThreads, BandsOfCallersOnSeveralThreadsEachRunOnce) {
    constexpr int kCallers = 4, kCalls = 150, kBands = 5, kInner = 3;
    std::vector<std::vector<int>> wrong(kCallers);
    std::vector<std::thread> callers;
    for (int c = 0; c < kCallers; ++c) {
        callers.emplace_back([&wrong, c] {
            const auto run = c % 2 ? vq::RunBandsBeside : vq::RunBands;
            for (int call = 0; call < kCalls; ++call) {
                std::vector<std::atomic<int>> ran(kBands * (kInner + 1));
                run(kBands, [&](int b) {
                    ran[std::size_t(b * (kInner + 1))]++;
                    if (b % 2 == 0)
                        vq::RunBands(kInner,
                                     [&](int i) { ran[std::size_t(b * (kInner + 1) + 1 + i)]++; });
                });
                for (int b = 0; b < kBands; ++b)
                    for (int i = 0; i <= kInner; ++i) {
                        const int want = i == 0 || b % 2 == 0 ? 1 : 0;
                        if (ran[std::size_t(b * (kInner + 1) + i)] != want)
                            wrong[std::size_t(c)].push_back(call);
                    }
            }
        });
    }
    for (std::thread& t : callers) t.join();
    for (int c = 0; c < kCallers; ++c) EXPECT_TRUE(wrong[std::size_t(c)].empty()) << "caller " << c;
}

}  // namespace

// Only the calling thread gives way: the thread that asked, and no other of the process.
TEST(ThreadPriority, OnlyTheCallingThreadIsLowered) {
    const auto nice = [] { return getpriority(PRIO_PROCESS, id_t(gettid())); };
    const int mine = nice();
    int before = 0, after = 0;
    std::thread([&] {
        before = nice();
        vq::LowerThreadPriority();
        after = nice();
    }).join();
    EXPECT_GT(after, before);
    EXPECT_EQ(nice(), mine);
    std::thread([&] { EXPECT_EQ(nice(), mine); }).join();
}
