#pragma once
// Runs a piece of a test in a child process: under a fault the parent must survive (a
// file-size limit, a folder it may not write into) or with a time limit, so that a save that
// never ends fails the test instead of hanging it. Whether the fault could be made, the
// child's result and the ids of the message boxes it showed come back through a pipe.
#include <fcntl.h>
#include <linux/capability.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/msgbox.h"

namespace childrun {

struct Outcome {
    bool faulted = false;  // the child's setup made its fault (true without a setup)
    bool ended = false;    // the child ran fn to its end (not killed, not timed out)
    bool result = false;
    std::vector<UINT> ids;  // message boxes shown in the child, in order
};

// Limits the size a file may grow to (a full disk as the writers see it: writes fail with
// EFBIG once a file reaches `bytes`).
inline bool FullDisk(std::uint64_t bytes = 16) {
    ::signal(SIGXFSZ, SIG_IGN);
    rlimit r{};
    ::getrlimit(RLIMIT_FSIZE, &r);
    r.rlim_cur = bytes;
    return ::setrlimit(RLIMIT_FSIZE, &r) == 0;
}

// Gives up the capability to write whatever a file's mode says (the superuser's), so that a
// folder of mode 0555 is read-only to this process as to any user, whoever runs the test.
// The account stays, and with it the owner of the files the test made; so does the
// capability to read and search any folder, so that a checkout under another account's
// private folder stays reachable. True once `folder` refuses a new file.
inline bool ReadOnly(const std::string& folder) {
    __user_cap_header_struct head{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct caps[_LINUX_CAPABILITY_U32S_3] = {};
    if (::syscall(SYS_capget, &head, caps) != 0) return false;
    const unsigned i = CAP_TO_INDEX(CAP_DAC_OVERRIDE), bit = CAP_TO_MASK(CAP_DAC_OVERRIDE);
    caps[i].effective &= ~bit;
    caps[i].permitted &= ~bit;
    caps[i].inheritable &= ~bit;
    if (::syscall(SYS_capset, &head, caps) != 0) return false;
    const std::string probe = folder + "/.writeprobe";
    const int fd = ::open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) return errno == EACCES;
    ::close(fd);
    ::unlink(probe.c_str());
    return false;
}

// `setup` makes the fault in the child and tells whether it holds; fn runs only if it does.
inline Outcome Run(const std::function<bool()>& fn, const CMessageBoxRecorder& boxes,
                   const std::function<bool()>& setup = {}, unsigned seconds = 60) {
    Outcome out;
    int fds[2];
    if (::pipe(fds) != 0) return out;
    const std::size_t before = boxes.calls.size();
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(fds[0]);
        const std::uint32_t faulted = !setup || setup() ? 1 : 0;
        (void)!::write(fds[1], &faulted, sizeof faulted);
        if (!faulted) ::_exit(0);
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
    out.faulted = !got.empty() && got[0] != 0;
    out.ended = WIFEXITED(status) && WEXITSTATUS(status) == 0 && got.size() >= 2;
    if (got.size() >= 2) {
        out.result = got[1] != 0;
        out.ids.assign(got.begin() + 2, got.end());
    }
    return out;
}

}  // namespace childrun
