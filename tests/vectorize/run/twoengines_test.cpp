// Two whole conversions at once, each on its own thread with its own engine: each gives
// the records it gives alone, and the raster kit's memory counts come out right. Built
// with VQ_TSAN this is also the ThreadSanitizer's check of the kit and the engines.
#include <gtest/gtest.h>

#include <cstring>
#include <thread>
#include <vector>

#include "rastkit/rastkit.h"
#include "vectorize/core/vrdbutil.h"
#include "vectorize/core/vrerrrtn.h"
#include "vectorize/run/vrcadr2v.h"
#include "vectorize/vrpicture.h"
#include "vectorize/vrtest.h"

namespace {

using vrtest::PicturePtr;

struct Record {
    int kind;
    r2vResultRecord rec;
    bool operator==(const Record& o) const {
        return kind == o.kind && std::memcmp(&rec, &o.rec, sizeof rec) == 0;
    }
};

// Where each thread's callback puts its records: the callback has no context of its own.
thread_local std::vector<Record>* t_records = nullptr;
int Collect(int kind, const void* record) {
    t_records->push_back(Record{kind, *static_cast<const r2vResultRecord*>(record)});
    return 1;
}
thread_local int t_reports = 0;
void CountReport(int) { ++t_reports; }


struct Outcome {
    int status = -1;
    int reports = 0;
    std::vector<Record> records;
};

// One whole conversion on an engine of the calling thread: the sheet drawn, copied (the
// copy is converted, as the raster edit engine converts its selection image), converted
// on two threads of its own, and freed.
Outcome ConvertOnOwnEngine(std::uint64_t seed, const std::string& log) {
    Outcome out;
    VrEngine engine;
    VrEngineScope bound(engine);
    vrSetErrorLogFile(log);
    r2vSetThreadCount(2);
    r2vSetProgressCallback(CountReport);
    t_reports = 0;
    t_records = &out.records;
    {
        // Drawn here, so that the kit allocates its tiles on the calling thread.
        PicturePtr sheet = vrtest::Sheet(100, seed);
        PicturePtr copy(rastCopyImage(sheet.get()));
        G_POINT vertices[5] = {};
        G_PGON frames{};
        frames.vertcnt = 5;
        frames.vertlst = vertices;
        out.status = r2vConvertCad(copy.get(), 5.0, 1, 5.0, 1, 1, 0, Collect, &frames, 0, 0, 0, 0);
    }
    t_records = nullptr;
    out.reports = t_reports;
    EXPECT_EQ(vrDbLiveBlocks(), 0u);
    return out;
}

class TwoEngines : public VrTest {};

TEST_F(TwoEngines, ConversionsOnTwoThreadsGiveWhatEachGivesAlone) {
    const std::string logA = (dir_ / "a.err").string(), logB = (dir_ / "b.err").string();
    const std::size_t inUse = rastMemoryInUse();
    const Outcome aloneA = ConvertOnOwnEngine(11, logA);
    const Outcome aloneB = ConvertOnOwnEngine(29, logB);
    ASSERT_EQ(aloneA.status, R2V_DONE);
    ASSERT_EQ(aloneB.status, R2V_DONE);
    ASSERT_GT(aloneA.records.size(), 100u);
    ASSERT_GT(aloneB.records.size(), 100u);
    ASSERT_NE(aloneA.records, aloneB.records);
    EXPECT_EQ(rastMemoryInUse(), inUse);

    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        const std::uint64_t allocations = rastAllocationCount();
        Outcome a, b;
        std::thread ta([&] { a = ConvertOnOwnEngine(11, logA); });
        std::thread tb([&] { b = ConvertOnOwnEngine(29, logB); });
        ta.join();
        tb.join();
        EXPECT_EQ(a.status, R2V_DONE);
        EXPECT_EQ(b.status, R2V_DONE);
        EXPECT_EQ(a.records, aloneA.records);
        EXPECT_EQ(b.records, aloneB.records);
        EXPECT_EQ(a.reports, aloneA.reports);
        EXPECT_EQ(b.reports, aloneB.reports);
        // Every tile and block the two threads took was counted and given back.
        EXPECT_EQ(rastMemoryInUse(), inUse);
        EXPECT_GE(rastMemoryPeak(), rastMemoryInUse());
        EXPECT_GT(rastAllocationCount(), allocations);
    }
    // The fixture's engine saw nothing of either run.
    EXPECT_EQ(r2vGetProgressCallback(), nullptr);
}

}  // namespace
