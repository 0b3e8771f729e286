// Two running instances share cut and copied drawing data through the system clipboard
// in the program's own format: one process copies elements, a second one pastes them.
// Runs under a virtual X server of its own (the offscreen platform's clipboard does not
// reach other processes); skipped when Xvfb is not installed.
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "../document/docfile_fixture.h"
#include "document/clipboard.h"
#include "document/convdriver.h"
#include "platform/clipboard.h"
#include "platform/cmdids.h"
#include "platform/qt/qtclipboard.h"
#include "qt_app.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

// Starts args[0] with the current environment plus extraEnv and returns its pid, or -1 when it
// cannot be started. posix_spawn does not search PATH, so args[0] must be a path to the program.
pid_t Spawn(const std::vector<std::string>& args, const std::vector<std::string>& extraEnv) {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        const std::string kv = *e;
        bool replaced = false;
        // The comparison includes the '=', so "DISPLAY=:150" replaces "DISPLAY=:0" but leaves
        // "DISPLAY_X=1" in place.
        for (const std::string& x : extraEnv)
            replaced = replaced || kv.compare(0, x.find('=') + 1, x, 0, x.find('=') + 1) == 0;
        if (!replaced) env.push_back(kv);
    }
    env.insert(env.end(), extraEnv.begin(), extraEnv.end());
    // These arrays only point into args and env, so env must be complete by now: adding to it
    // later could move its strings.
    std::vector<char*> argv, envp;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    for (const std::string& e : env) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    pid_t pid = -1;
    if (posix_spawn(&pid, args[0].c_str(), nullptr, nullptr, argv.data(), envp.data()) != 0)
        return -1;
    return pid;
}

// Polls every 50 ms and asks once more after the deadline, so a condition that came true during
// the last sleep still counts. It stops at the first true answer, which matters for callers whose
// condition reaps a child with waitpid and cannot succeed twice.
bool WaitFor(const std::function<bool()>& done, int seconds) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (std::chrono::steady_clock::now() < end) {
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return done();
}

std::string Which(const char* name) {
    for (const char* dir : {"/usr/bin", "/usr/local/bin", "/bin"}) {
        const std::string p = std::string(dir) + "/" + name;
        if (access(p.c_str(), X_OK) == 0) return p;
    }
    return {};
}

// One side of the exchange, run in a process of its own by the test below.
class ClipboardPeer : public dftest::DocFileTest {};

// Without both variables the role is skipped, so an ordinary run of all tests passes over it.
// Otherwise "write" selects the copying side and any other value the pasting side.
TEST_F(ClipboardPeer, Role) {
    const char* role = std::getenv("VQ_CLIP_ROLE");
    const char* dir = std::getenv("VQ_CLIP_DIR");
    if (!role || !dir) GTEST_SKIP() << "run by SystemClipboard.CarriesElementsBetweenInstances";
    EnsureQtApp();
    CQtClipboard clipboard;
    CCommandUiScope ui;
    ui.Ui().clipboard = &clipboard;
    CQvelDoc doc;
    Build(doc, {{200, 160, {}}});
    doc.m_nVectorMode = 1;
    if (std::string(role) == "write") {
        // The line spans 7.75 - 1.5 = 6.25 by 5.5 - 2.25 = 3.25. The reader compares these
        // differences and not the end points, so the position of the pasted line does not matter.
        CVecLine* l = AddLine(doc, 1.5, 2.25, 7.75, 5.5, 0);
        l->m_nLineType = 3;
        l->m_nWidthClass = 4;
        l->OrFlags(kElemSelected);
        // The flag was set on the element directly, so the selection summary has to be rebuilt
        // before the copy command runs.
        doc.m_elements.RebuildSelInfo(&doc.m_selInfo);
        doc.OnCmdMsg(kCmdCopy, 0);
        ASSERT_TRUE(SystemClipboardHoldsOurs());
        // Written only after the copy is confirmed, because the parent starts the reader as soon
        // as this file exists.
        std::ofstream(fs::path(dir) / "ready") << "1";
        // Serve the clipboard until the reader is done.
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        // Under X11 the copying process keeps the data and answers each request for it, so its
        // event loop must run while the reader pastes. The 60 second limit ends the process if
        // "done" never comes.
        while (!fs::exists(fs::path(dir) / "done") && std::chrono::steady_clock::now() < end) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return;
    }
    // The reader: nothing of its own on the clipboard, the other instance's block pasted.
    g_clipboard.list.RemoveAll();
    g_clipboard.kind = 0;
    ASSERT_TRUE(doc.UpdateEditCommand(kCmdPaste, nullptr));
    doc.OnCmdMsg(kCmdPaste, 0);
    ASSERT_EQ(doc.m_elements.GetCount(), 1);
    const auto* l = static_cast<const CVecLine*>(doc.m_elements.GetAt(0));
    EXPECT_EQ(l->GetType(), kVecLine);
    EXPECT_NEAR(l->m_ptEnd.x - l->m_ptStart.x, 6.25, 1e-12);
    EXPECT_NEAR(l->m_ptEnd.y - l->m_ptStart.y, 3.25, 1e-12);
    EXPECT_EQ(l->m_nLineType, 3);
    EXPECT_EQ(l->m_nWidthClass, 4);
    // A failed ASSERT has already returned by here and leaves no result file, which the parent
    // reads as an empty string. Failed EXPECTs arrive here and give "fail".
    std::ofstream(fs::path(dir) / "result") << (HasFailure() ? "fail" : "ok");
    g_clipboard.list.RemoveAll();
    g_clipboard.kind = 0;
}

TEST(SystemClipboard, CarriesElementsBetweenInstances) {
    // Keeps a process that was given a role from starting peers of its own.
    if (std::getenv("VQ_CLIP_ROLE")) GTEST_SKIP();
    const std::string xvfb = Which("Xvfb");
    if (xvfb.empty()) GTEST_SKIP() << "Xvfb is not installed";
    int n = 0;
    // A display number counts as free when neither its socket nor its lock file exists.
    for (n = 150; n < 250; ++n)
        if (!fs::exists("/tmp/.X11-unix/X" + std::to_string(n)) &&
            !fs::exists("/tmp/.X" + std::to_string(n) + "-lock"))
            break;
    const std::string display = ":" + std::to_string(n);
    const fs::path dir =
        fs::path(::testing::TempDir()) / ("clip_peers_" + std::to_string(getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    const pid_t server =
        Spawn({xvfb, display, "-screen", "0", "640x480x24", "-nolisten", "tcp"}, {});
    ASSERT_GT(server, 0);
    // Every failed ASSERT below returns from the test, so the destructor does the stopping. It
    // signals and reaps the processes in list order.
    struct Stop {
        std::vector<pid_t> pids;
        ~Stop() {
            for (pid_t p : pids) {
                kill(p, SIGTERM);
                waitpid(p, nullptr, 0);
            }
        }
    } stop;
    stop.pids.push_back(server);
    // The socket is waited for because a client started earlier would find no display to connect
    // to.
    ASSERT_TRUE(WaitFor([&] { return fs::exists("/tmp/.X11-unix/X" + std::to_string(n)); }, 20))
        << "the X server did not start";

    // readlink writes no terminator. The zeroed buffer and the size less one supply it.
    char self[4096] = {};
    ASSERT_GT(readlink("/proc/self/exe", self, sizeof self - 1), 0);
    auto env = [&](const char* role) {
        return std::vector<std::string>{"DISPLAY=" + display, "QT_QPA_PLATFORM=xcb",
                                        std::string("VQ_CLIP_ROLE=") + role,
                                        "VQ_CLIP_DIR=" + dir.string()};
    };
    const std::vector<std::string> args = {self, "--gtest_filter=ClipboardPeer.Role"};
    const pid_t writer = Spawn(args, env("write"));
    ASSERT_GT(writer, 0);
    // Put in front of the server so that the writer is stopped first, while its display still
    // exists.
    stop.pids.insert(stop.pids.begin(), writer);
    ASSERT_TRUE(WaitFor([&] { return fs::exists(dir / "ready"); }, 30))
        << "the first instance did not copy";

    const pid_t reader = Spawn(args, env("read"));
    ASSERT_GT(reader, 0);
    int status = 0;
    // The condition also reaps the reader and fills in its status.
    ASSERT_TRUE(WaitFor([&] { return waitpid(reader, &status, WNOHANG) == reader; }, 60));
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    std::string result;
    std::ifstream(dir / "result") >> result;
    // A skipped test exits with 0 as well, so the exit status alone would not show that the paste
    // took place.
    EXPECT_EQ(result, "ok");

    // Releases the writer from its loop. It has to come after the reader has ended, since the
    // clipboard data goes away with the writer.
    std::ofstream(dir / "done") << "1";
    int wstatus = 0;
    EXPECT_TRUE(WaitFor([&] { return waitpid(writer, &wstatus, WNOHANG) == writer; }, 30));
    stop.pids.erase(stop.pids.begin());
    EXPECT_TRUE(WIFEXITED(wstatus) && WEXITSTATUS(wstatus) == 0);
    fs::remove_all(dir);
}

}  // namespace
