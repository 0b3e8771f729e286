#include "platform/sanescanner.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <thread>

#include "platform/scanwire.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr const char* kNoProgramText = "スキャンのプログラムが見つかりません。";
constexpr const char* kBrokeOffText = "スキャンのプログラムが途中で終了しました。";

// How often a waiting scan gives the progress window a turn, so that it repaints and its
// stop button works while the scanner sends nothing.
constexpr auto kTick = 100ms;
// How long a stopped scan may take to end before its program is killed.
constexpr auto kStopGrace = 10s;
// How long the scan program may take to end once it has answered.
constexpr auto kExitGrace = 5s;

// One run of the scan program, ended and reaped when it goes out of scope.
class CScanChild {
public:
    CScanChild() = default;
    CScanChild(const CScanChild&) = delete;
    CScanChild& operator=(const CScanChild&) = delete;
    ~CScanChild() { End(kExitGrace); }

    bool Start(const std::vector<std::string>& args) {
        const std::string program = ScanProgramPath();
        if (program.empty()) return false;
        int sv[2];
        if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv) != 0) return false;
        m_fd = sv[0];
        int theirs = sv[1];
        // dup2 onto itself would leave the descriptor closed at exec.
        if (theirs == scanwire::kChannelFd) {
            theirs = ::fcntl(sv[1], F_DUPFD_CLOEXEC, scanwire::kChannelFd + 1);
            ::close(sv[1]);
            if (theirs < 0) return false;
        }
        std::vector<char*> argv;
        argv.push_back(const_cast<char*>(program.c_str()));
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, theirs, scanwire::kChannelFd);
        // The scanner library may ask nothing of the user.
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        pid_t pid = -1;
        const int rc = ::posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        ::close(theirs);
        if (rc != 0) return false;
        m_pid = pid;
        return true;
    }

    int fd() const { return m_fd; }

    // Waits up to `wait` for one message; 0 on none yet, 1 on one, -1 when the program
    // has gone without saying more.
    int Next(std::chrono::milliseconds wait, char* kind, std::vector<char>* body) {
        pollfd p{m_fd, POLLIN, 0};
        const int n = ::poll(&p, 1, static_cast<int>(wait.count()));
        if (n == 0) return 0;
        if (n < 0) return errno == EINTR ? 0 : -1;
        return scanwire::Receive(m_fd, kind, body) ? 1 : -1;
    }

    void AskToStop() {
        const char c = scanwire::kStop;
        if (m_fd >= 0) (void)::send(m_fd, &c, 1, MSG_NOSIGNAL);
    }

    // Lets the program end on its own within `grace`, else kills it; reaps it either way.
    void End(Clock::duration grace) {
        if (m_fd >= 0) ::close(m_fd);
        m_fd = -1;
        if (m_pid <= 0) return;
        const auto until = Clock::now() + grace;
        int status = 0;
        while (::waitpid(m_pid, &status, WNOHANG) == 0) {
            if (Clock::now() >= until) {
                ::kill(m_pid, SIGKILL);
                ::waitpid(m_pid, &status, 0);
                break;
            }
            std::this_thread::sleep_for(5ms);
        }
        m_pid = -1;
    }

private:
    int m_fd = -1;
    pid_t m_pid = -1;
};

// How long listing the scanners may take: a backend probing its buses takes seconds, one
// that takes this long is stuck.
constexpr auto kAskLimit = 60s;

// Runs a request that answers with a result and nothing before it.
bool Ask(const std::vector<std::string>& args, std::vector<char>* result) {
    CScanChild child;
    if (!child.Start(args)) return false;
    const auto until = Clock::now() + kAskLimit;
    char kind = 0;
    while (Clock::now() < until) {
        const int got = child.Next(kTick, &kind, result);
        if (got < 0) return false;
        if (got > 0 && kind == scanwire::kResult) return true;
    }
    child.End(0s);
    return false;
}

std::string NumberText(double v) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.17g", v);
    return buf;
}

}  // namespace

std::string ScanProgramPath() {
    namespace fs = std::filesystem;
    std::error_code ec;
    const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    if (!ec) {
        const fs::path beside = exe.parent_path() / VQ_SCAN_PROGRAM_NAME;
        if (::access(beside.c_str(), X_OK) == 0) return beside.string();
    }
    // Test programs run from their own folders of the build.
    if (::access(VQ_SCAN_PROGRAM_BUILT, X_OK) == 0) return VQ_SCAN_PROGRAM_BUILT;
    return {};
}

bool CSaneScanner::IsAvailable() {
    // Whether the library starts is asked once.
    static const bool available = [] {
        std::vector<char> body;
        if (!Ask({"available"}, &body)) return false;
        scanwire::Reader r(body);
        return r.Int() == 1 && r.Ok();
    }();
    return available;
}

std::vector<CScanSource> CSaneScanner::Sources() {
    std::vector<char> body;
    std::vector<CScanSource> sources;
    if (!Ask({"sources"}, &body) || !scanwire::DecodeSources(body, &sources)) return {};
    return sources;
}

ScanResult CSaneScanner::Acquire(const std::string& source, double dpi,
                                 const ScanProgressFunc& progress, CScanPage* page,
                                 std::string* error) {
    *page = CScanPage{};
    error->clear();
    std::vector<std::string> args = {"scan", source, NumberText(dpi)};
    for (const auto& [option, value] : presets) {
        args.push_back(option);
        args.push_back(value);
    }
    CScanChild child;
    if (!child.Start(args)) {
        *error = kNoProgramText;
        return ScanResult::NoSource;
    }
    bool stopping = false;
    Clock::time_point giveUp{};
    int percent = -1;
    const auto stop = [&] {
        stopping = true;
        giveUp = Clock::now() + kStopGrace;
        child.AskToStop();
    };
    for (;;) {
        char kind = 0;
        std::vector<char> body;
        const int got = child.Next(kTick, &kind, &body);
        if (got < 0) break;
        if (got == 0) {
            if (stopping && Clock::now() >= giveUp) break;
            if (!stopping && progress && !progress(percent)) stop();
            continue;
        }
        if (kind == scanwire::kProgress) {
            scanwire::Reader r(body);
            const auto p = r.Int();
            if (r.Ok() && p >= -1 && p <= 100) percent = static_cast<int>(p);
            if (!stopping && progress && !progress(percent)) stop();
            continue;
        }
        if (kind != scanwire::kResult) continue;
        ScanResult r = ScanResult::Failed;
        if (!scanwire::DecodeScan(body, &r, error, page)) break;
        if (stopping) {
            // Stopped by the user: what came before the stop is not a page.
            *page = CScanPage{};
            error->clear();
            return ScanResult::Cancelled;
        }
        return r;
    }
    // The program ended, or would not end after a stop, without an answer.
    *page = CScanPage{};
    child.End(0s);
    if (stopping) return ScanResult::Cancelled;
    *error = kBrokeOffText;
    return ScanResult::Failed;
}
