// Step times: summed per name while recording is on, nothing while it is off, and emptied
// when taken.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/steptimes.h"

namespace {

std::vector<std::string> Names(const std::vector<std::pair<std::string, double>>& steps) {
    std::vector<std::string> names;
    for (const auto& step : steps) names.push_back(step.first);
    return names;
}

TEST(StepTimes, StepsAreSummedPerNameInTheOrderTheyFirstEnded) {
    vq::TakeStepTimes();
    vq::RecordStepTimes(true);
    for (int i = 0; i < 2; ++i) {
        vq::StepTimer step("first");
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        step.Next(nullptr);  // a null name times nothing
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        step.Next("second");
    }
    // Another thread's steps join the same table.
    std::thread([] { vq::StepTimer step("third"); }).join();
    vq::RecordStepTimes(false);
    const auto steps = vq::TakeStepTimes();
    ASSERT_EQ(Names(steps), (std::vector<std::string>{"first", "second", "third"}));
    EXPECT_GE(steps[0].second, 0.010);
    EXPECT_LT(steps[1].second, steps[0].second);
    EXPECT_TRUE(vq::TakeStepTimes().empty());
}

TEST(StepTimes, NothingIsRecordedWhileRecordingIsOff) {
    vq::RecordStepTimes(false);
    vq::TakeStepTimes();
    { vq::StepTimer step("off"); }
    // A step started while off stays untimed even when recording comes on before it ends.
    {
        vq::StepTimer step("started off");
        vq::RecordStepTimes(true);
    }
    vq::RecordStepTimes(false);
    EXPECT_TRUE(vq::TakeStepTimes().empty());
}

}  // namespace
