#pragma once
// Every core kept busy by other programs, for the figures taken "with every core busy".
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <vector>

namespace bench {

// count processes that spin until StopSpinners.
inline std::vector<pid_t> StartSpinners(long count) {
    std::vector<pid_t> pids;
    for (long i = 0; i < count; ++i) {
        const pid_t pid = fork();
        if (pid == 0) {
            // A session of its own, as an independent program has: the scheduler shares
            // the machine between sessions first, and spinners left in the benchmark's
            // session would be weighed as its own threads rather than as other work.
            setsid();
            volatile unsigned long n = 0;
            for (;;) n = n + 1;
        }
        if (pid > 0) pids.push_back(pid);
    }
    return pids;
}

inline void StopSpinners(const std::vector<pid_t>& pids) {
    for (pid_t pid : pids) kill(pid, SIGKILL);
    for (pid_t pid : pids) waitpid(pid, nullptr, 0);
}

}  // namespace bench
