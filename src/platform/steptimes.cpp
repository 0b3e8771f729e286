/*
 * Adds up elapsed time per step name, across threads, in one table guarded by a mutex. A StepTimer
 * reads the clock at the start and end of a step, and Add merges the difference into the name's
 * entry until TakeStepTimes empties the table.
 */
#include "platform/steptimes.h"

#include <atomic>
#include <chrono>
#include <cstring>
#include <mutex>

namespace vq {

namespace {

// The benchmarks' switch for the whole run: the steps of every thread are timed or none.
std::atomic<bool> g_on{false};

struct Table {
    std::mutex mutex;
    std::vector<std::pair<const char*, long long>> steps;  // nanoseconds
};

Table& Steps() {
    static Table table;
    return table;
}

long long Now() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void Add(const char* name, long long ns) {
    Table& t = Steps();
    std::lock_guard lock(t.mutex);
    // Equal literals may have different addresses in different source files, so the text is
    // compared when the pointers differ.
    for (auto& [n, sum] : t.steps)
        if (n == name || std::strcmp(n, name) == 0) {
            sum += ns;
            return;
        }
    t.steps.emplace_back(name, ns);
}

}  // namespace

void RecordStepTimes(bool on) { g_on.store(on, std::memory_order_relaxed); }
bool RecordingStepTimes() { return g_on.load(std::memory_order_relaxed); }

std::vector<std::pair<std::string, double>> TakeStepTimes() {
    Table& t = Steps();
    std::lock_guard lock(t.mutex);
    std::vector<std::pair<std::string, double>> out;
    for (const auto& [n, ns] : t.steps) out.emplace_back(n, double(ns) * 1e-9);
    t.steps.clear();
    return out;
}

StepTimer::StepTimer(const char* name) : name_(name) {
    if (name && RecordingStepTimes()) start_ = Now();
}

StepTimer::~StepTimer() { End(); }

void StepTimer::Next(const char* name) {
    End();
    name_ = name;
    if (name && RecordingStepTimes()) start_ = Now();
}

void StepTimer::End() {
    // Zero means that no step is being timed; a step begun while recording was on still counts if
    // recording is switched off before it ends.
    if (!start_) return;
    const long long now = Now();
    Add(name_, now - start_);
    start_ = 0;
}

}  // namespace vq
