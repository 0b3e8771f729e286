#pragma once
// Runs a save in a child process and kills it (SIGKILL) at a chosen write step, for the
// tests of saves cut short.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>

#include "platform/filereplace.h"

namespace killsave {

inline long g_steps = 0;
inline long g_killAt = 0;
inline void CountStep() {
    if (++g_steps == g_killAt) ::raise(SIGKILL);
}

// Runs save in a child that is killed at write step killAt (0: never). The number of
// steps of a save that ran to its end; -1 when the child was killed, -2 when it failed.
inline long RunSave(const std::function<bool()>& save, long killAt) {
    int fds[2];
    if (::pipe(fds) != 0) return -3;
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(fds[0]);
        g_steps = 0;
        g_killAt = killAt;
        SetFileWriteStepHook(CountStep);
        const long n = save() ? g_steps : -2;
        SetFileWriteStepHook(nullptr);
        (void)!::write(fds[1], &n, sizeof n);
        ::_exit(0);
    }
    ::close(fds[1]);
    long n = -1;
    if (::read(fds[0], &n, sizeof n) != static_cast<ssize_t>(sizeof n)) n = -1;
    ::close(fds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (WIFSIGNALED(status)) return WTERMSIG(status) == SIGKILL ? -1 : -4;
    return n;
}

}  // namespace killsave
