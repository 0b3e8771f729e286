#include "recognition/ocrthreads.h"

#include <unistd.h>

#include <cstdlib>

namespace {

constexpr const char* kThreadLimit = "OMP_THREAD_LIMIT";
constexpr const char* kWaitPolicy = "OMP_WAIT_POLICY";

}  // namespace

bool OcrEngineThreadsQuiet() { return std::getenv(kThreadLimit) && std::getenv(kWaitPolicy); }

void OcrQuietEngineThreads(char** argv) {
    if (OcrEngineThreadsQuiet() || !argv || !argv[0]) return;
    // A single thread: the page is read line by line anyway, and more threads only pay
    // off on an idle machine, where one thread is fast enough.
    setenv(kThreadLimit, "1", 0);
    setenv(kWaitPolicy, "PASSIVE", 0);
    execv("/proc/self/exe", argv);
    // Still here: the process cannot be replaced; go on with the settings as they were.
}
