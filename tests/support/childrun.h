#pragma once
// Runs a piece of a test in a child process: under a fault the parent must survive (a
// file-size limit, a user without write rights) or with a time limit, so that a save that
// never ends fails the test instead of hanging it. The child's result and the ids of the
// message boxes it showed come back through a pipe.
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <functional>
#include <vector>

#include "platform/msgbox.h"

namespace childrun {

struct Outcome {
    bool ended = false;  // the child ran fn to its end (not killed, not timed out)
    bool result = false;
    std::vector<UINT> ids;  // message boxes shown in the child, in order
};

// Limits the size a file may grow to (a full disk as the writers see it: writes fail with
// EFBIG once a file reaches `bytes`).
inline void FullDisk(std::uint64_t bytes = 16) {
    ::signal(SIGXFSZ, SIG_IGN);
    rlimit r{};
    ::getrlimit(RLIMIT_FSIZE, &r);
    r.rlim_cur = bytes;
    ::setrlimit(RLIMIT_FSIZE, &r);
}

// Gives up the rights of the superuser, who may write into any folder (a no-op for another
// user): folders the user does not own and may not write become read-only.
inline void Unprivileged() {
    if (::geteuid() != 0) return;
    (void)!::setgid(65534);
    (void)!::setuid(65534);
}

inline Outcome Run(const std::function<bool()>& fn, const CMessageBoxRecorder& boxes,
                   const std::function<void()>& setup = {}, unsigned seconds = 60) {
    Outcome out;
    int fds[2];
    if (::pipe(fds) != 0) return out;
    const std::size_t before = boxes.calls.size();
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(fds[0]);
        if (setup) setup();
        ::alarm(seconds);
        const std::uint32_t r = fn() ? 1 : 0;
        std::vector<std::uint32_t> msg = {r};
        for (std::size_t i = before; i < boxes.calls.size(); ++i) msg.push_back(boxes.calls[i].id);
        (void)!::write(fds[1], msg.data(), msg.size() * sizeof msg[0]);
        ::_exit(0);
    }
    ::close(fds[1]);
    std::vector<std::uint32_t> got;
    std::uint32_t v;
    while (::read(fds[0], &v, sizeof v) == static_cast<ssize_t>(sizeof v)) got.push_back(v);
    ::close(fds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    out.ended = WIFEXITED(status) && WEXITSTATUS(status) == 0 && !got.empty();
    if (!got.empty()) {
        out.result = got[0] != 0;
        out.ids.assign(got.begin() + 1, got.end());
    }
    return out;
}

}  // namespace childrun
