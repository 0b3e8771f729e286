#pragma once
// Wall time of named steps of a long operation, summed per name, for the benches that
// ask where the time of a run goes. Recording is off unless a caller turns it on; off,
// a step costs one flag test.
#include <string>
#include <utility>
#include <vector>

namespace vq {

void RecordStepTimes(bool on);
bool RecordingStepTimes();

// The steps timed since recording was turned on, in the order they first ended, with
// their summed seconds; taking them empties the table.
std::vector<std::pair<std::string, double>> TakeStepTimes();

// Times from its construction (or the last Next) to its destruction (or the next Next),
// under the name it was given; a null name times nothing. `name` must outlive the
// recording (a literal).
class StepTimer {
public:
    explicit StepTimer(const char* name);
    ~StepTimer();
    StepTimer(const StepTimer&) = delete;
    StepTimer& operator=(const StepTimer&) = delete;
    // Ends the current step and starts `name`.
    void Next(const char* name);

private:
    void End();
    const char* name_;
    long long start_ = 0;
};

}  // namespace vq
