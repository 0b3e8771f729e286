#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/cfile.h"
#include "platform/filepath.h"
#include "platform/filereplace.h"
#include "platform/msgbox.h"

namespace {

namespace fs = std::filesystem;

TEST(FilePath, SplitsFolderNameAndExtension) {
    struct Case {
        const char* path;
        const char* separators;
        const char* folder;
        const char* name;
        const char* extension;
        const char* withoutExtension;
    };
    const Case cases[] = {
        {"/a/b/plan.dxf", kSlashSeparator, "/a/b", "plan.dxf", ".dxf", "/a/b/plan"},
        {"plan.tar.gz", kSlashSeparator, "", "plan.tar.gz", ".gz", "plan.tar"},
        {"/plan", kSlashSeparator, "/", "plan", "", "/plan"},
        // A dot in a folder name is no extension.
        {"dir.v2/plan", kSlashSeparator, "dir.v2", "plan", "", "dir.v2/plan"},
        {"dir/.hidden", kSlashSeparator, "dir", ".hidden", ".hidden", "dir/"},
        {"dir/plan.", kSlashSeparator, "dir", "plan.", ".", "dir/plan"},
        {"", kSlashSeparator, "", "", "", ""},
        // A backslash is part of the name unless asked for.
        {"c:\\work\\plan.dxf", kSlashSeparator, "", "c:\\work\\plan.dxf", ".dxf", "c:\\work\\plan"},
        {"c:\\work\\plan.dxf", kAnySeparator, "c:\\work", "plan.dxf", ".dxf", "c:\\work\\plan"},
        {"a.b\\plan", kAnySeparator, "a.b", "plan", "", "a.b\\plan"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.path) + " / " + c.separators);
        EXPECT_EQ(PathFolder(c.path, c.separators), c.folder);
        EXPECT_EQ(PathFileName(c.path, c.separators), c.name);
        EXPECT_EQ(PathExtension(c.path, c.separators), c.extension);
        EXPECT_EQ(PathWithoutExtension(c.path, c.separators), c.withoutExtension);
    }
}

class FileReplace : public ::testing::Test {
protected:
    void SetUp() override {
        std::string tmpl = ::testing::TempDir() + "replace_XXXXXX";
        ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
        dir_ = tmpl;
    }
    void TearDown() override {
        SetReplaceFileHook(nullptr);
        fs::remove_all(dir_);
    }
    std::string Path(const char* name) const { return (dir_ / name).string(); }
    static void Put(const std::string& path, const std::string& bytes) {
        std::ofstream(path, std::ios::binary) << bytes;
    }
    static std::string Read(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    static unsigned Mode(const std::string& path) {
        struct stat st {};
        return ::stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : ~0u;
    }
    std::vector<std::string> Files() const {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(dir_)) names.push_back(e.path().filename());
        std::sort(names.begin(), names.end());
        return names;
    }
    // A new temporary file beside the target holding bytes, as a writer makes it.
    std::string Temp(const std::string& bytes) {
        const CString temp = MakeFolderTempFile(dir_.c_str(), "TMP");
        EXPECT_FALSE(temp.IsEmpty());
        Put(temp.str(), bytes);
        return temp.str();
    }
    fs::path dir_;
};

TEST_F(FileReplace, TheNewFileTakesTheTargetsPlaceAndPermissions) {
    const std::string target = Path("plan.ini");
    Put(target, "old");
    ASSERT_EQ(::chmod(target.c_str(), 0640), 0);
    const std::string temp = Temp("new");
    // The temporary file is private until it is in place.
    EXPECT_EQ(Mode(temp), 0600u);
    ASSERT_TRUE(ReplaceFileWith(temp.c_str(), target.c_str()));
    EXPECT_EQ(Read(target), "new");
    EXPECT_EQ(Mode(target), 0640u);
    EXPECT_EQ(Files(), std::vector<std::string>{"plan.ini"});
}

TEST_F(FileReplace, ANewTargetGetsTheUsualPermissions) {
    const mode_t mask = ::umask(022);
    const std::string target = Path("new.dxf");
    const std::string temp = Temp("new");
    const BOOL ok = ReplaceFileWith(temp.c_str(), target.c_str());
    ::umask(mask);
    ASSERT_TRUE(ok);
    EXPECT_EQ(Mode(target), 0644u);
    EXPECT_EQ(Files(), std::vector<std::string>{"new.dxf"});
}

TEST_F(FileReplace, AFailureKeepsTheOldFile) {
    enum Way { kRenameFails, kHeldElsewhere, kTargetIsAFolder };
    struct Case {
        const char* what;
        Way way;
    };
    const Case cases[] = {{"the rename fails", kRenameFails},
                          {"another holds the target", kHeldElsewhere},
                          {"the target is a folder", kTargetIsAFolder}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (const std::string& f : Files()) fs::remove_all(dir_ / f);
        const std::string target = Path("plan.rvx");
        int holder = -1;
        switch (c.way) {
            case kRenameFails:
                Put(target, "old");
                SetReplaceFileHook([](const char*, const char*) { return FALSE; });
                break;
            case kHeldElsewhere:
                Put(target, "old");
                holder = ::open(target.c_str(), O_RDONLY | O_CLOEXEC);
                ASSERT_GE(holder, 0);
                ASSERT_EQ(::flock(holder, LOCK_SH), 0);
                EXPECT_TRUE(IsFileHeldElsewhere(target.c_str()));
                break;
            case kTargetIsAFolder:
                fs::create_directory(target);
                break;
        }
        const std::string temp = Temp("new");
        EXPECT_FALSE(ReplaceFileWith(temp.c_str(), target.c_str()));
        if (holder >= 0) ::close(holder);
        SetReplaceFileHook(nullptr);
        if (c.way == kTargetIsAFolder) {
            EXPECT_TRUE(fs::is_directory(target));
        } else {
            EXPECT_EQ(Read(target), "old");
        }
        // The temporary file is still there for the writer to remove.
        EXPECT_EQ(Read(temp), "new");
        EXPECT_TRUE(CFile::Remove(temp.c_str()));
        EXPECT_EQ(Files(), std::vector<std::string>{"plan.rvx"});
    }
}

TEST_F(FileReplace, ALinkAtTheTargetIsFollowed) {
    const std::string file = Path("real.ini");
    const std::string link = Path("link.ini");
    Put(file, "old");
    ASSERT_EQ(::symlink(file.c_str(), link.c_str()), 0);
    const std::string target = ReplaceTargetOf(link.c_str());
    EXPECT_EQ(fs::canonical(target), fs::canonical(file));
    EXPECT_EQ(ReplaceTargetOf(file.c_str()), file);
    EXPECT_EQ(ReplaceTargetOf(Path("missing.ini").c_str()), Path("missing.ini"));
    const std::string temp = Temp("new");
    ASSERT_TRUE(ReplaceFileWith(temp.c_str(), target.c_str()));
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(Read(link), "new");
}

TEST_F(FileReplace, AFileNobodyHoldsIsFree) {
    const std::string target = Path("free.rvx");
    EXPECT_FALSE(IsFileHeldElsewhere(target.c_str()));  // missing
    Put(target, "x");
    EXPECT_FALSE(IsFileHeldElsewhere(target.c_str()));
    EXPECT_FALSE(IsFileHeldElsewhere(""));
    EXPECT_FALSE(IsFileHeldElsewhere(nullptr));
}

// The id of a process that has ended.
long DeadPid() {
    const pid_t pid = ::fork();
    if (pid == 0) ::_exit(0);
    ::waitpid(pid, nullptr, 0);
    return pid;
}

TEST(OwnTempFiles, TheNameCarriesTheMakersProcess) {
    struct Case {
        const char* name;
        long owner;
    };
    const Case cases[] = {
        {"VAR~vq1234~aB3xYz", 1234},
        {".vq~vq7~000000", 7},
        {"VQJ~vq99~zzzzzz", 99},
        {"VARa8Bc9z", 0},          // the older naming, or a user's file
        {"VAR~vq~aB3xYz", 0},      // no process
        {"VAR~vq12a4~aB3xYz", 0},  // not a number
        {"VAR~vq1234~aB3x", 0},    // too short
        {"VAR~vq1234~aB3x.z", 0},  // not the made characters
        {"plan~vq1234~aB3xYz.rvx", 0},
        {"~vq1~abcdef", 1},
        {"", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(OwnTempFileOwner(c.name), c.owner);
    }
    EXPECT_EQ(OwnTempFileOwner(nullptr), 0);
    const CString made = MakeFolderTempFile(::testing::TempDir().c_str(), "VAR");
    ASSERT_FALSE(made.IsEmpty());
    EXPECT_EQ(OwnTempFileOwner(PathFileName(made.str()).c_str()), static_cast<long>(::getpid()));
    CFile::Remove(made);
}

TEST_F(FileReplace, TheNextSaveRemovesTheTemporaryFilesOfEndedSaves) {
    const long dead = DeadPid();
    const std::string stale = "VAR~vq" + std::to_string(dead) + "~aB3xYz";
    const std::string staleHidden = ".redit~vq" + std::to_string(dead) + "~000000";
    const std::string mine = "TMP~vq" + std::to_string(::getpid()) + "~qwerty";
    for (const std::string& f :
         {stale, staleHidden, mine, std::string("VARa8Bc9z"), std::string("plan.rvx")})
        Put(Path(f.c_str()), "x");
    const CString temp = MakeFolderTempFile(dir_.c_str(), "VAR");
    ASSERT_FALSE(temp.IsEmpty());
    std::vector<std::string> want = {"VARa8Bc9z", mine, "plan.rvx", PathFileName(temp.str())};
    std::sort(want.begin(), want.end());
    EXPECT_EQ(Files(), want);
}

class ReplaceGroup : public FileReplace {
protected:
    void SetUp() override {
        FileReplace::SetUp();
        a_ = Path("plan.rvd");
        b_ = Path("plan.rvr");
        Put(a_, "old doc");
        Put(b_, "old raster");
    }
    std::string a_, b_;
};

TEST_F(ReplaceGroup, BothFilesGoInPlaceOnlyOnCommit) {
    {
        CReplaceGroup group;
        ASSERT_TRUE(ReplaceFileWith(Temp("new raster").c_str(), b_.c_str()));
        ASSERT_TRUE(ReplaceFileWith(Temp("new doc").c_str(), a_.c_str()));
        // Nothing is in place before the commit.
        EXPECT_EQ(Read(a_), "old doc");
        EXPECT_EQ(Read(b_), "old raster");
        ASSERT_TRUE(group.Commit());
    }
    EXPECT_EQ(Read(a_), "new doc");
    EXPECT_EQ(Read(b_), "new raster");
    EXPECT_EQ(Files(), (std::vector<std::string>{"plan.rvd", "plan.rvr"}));

    // A group given up removes what it readied.
    {
        CReplaceGroup group;
        ASSERT_TRUE(ReplaceFileWith(Temp("newer").c_str(), b_.c_str()));
    }
    EXPECT_EQ(Read(b_), "new raster");
    EXPECT_EQ(Files(), (std::vector<std::string>{"plan.rvd", "plan.rvr"}));
    // Outside a group the replacement is immediate again.
    ASSERT_TRUE(ReplaceFileWith(Temp("alone").c_str(), b_.c_str()));
    EXPECT_EQ(Read(b_), "alone");
}

TEST_F(ReplaceGroup, ASecondRenameThatFailsPutsTheFirstBack) {
    int renames = 0;
    SetReplaceFileHook([&](const char* from, const char* to) {
        return ++renames == 2 ? FALSE : CFile::Rename(from, to);
    });
    CReplaceGroup group;
    ASSERT_TRUE(ReplaceFileWith(Temp("new raster").c_str(), b_.c_str()));
    ASSERT_TRUE(ReplaceFileWith(Temp("new doc").c_str(), a_.c_str()));
    EXPECT_FALSE(group.Commit());
    EXPECT_EQ(renames, 3);  // the raster, the document's that fails, the raster's old file back
    EXPECT_EQ(Read(a_), "old doc");
    EXPECT_EQ(Read(b_), "old raster");
    EXPECT_EQ(Files(), (std::vector<std::string>{"plan.rvd", "plan.rvr"}));
}

// A child commits a group and is killed at each step; the next tidy of the folder leaves
// the old pair, or the new one once the journal's removal made it the saved pair.
TEST_F(ReplaceGroup, AKilledCommitIsUndoneByTheNextTidyUntilItIsDone) {
    static long steps = 0, killAt = 0;
    int killedDone = 0;
    for (killAt = 1;; ++killAt) {
        SCOPED_TRACE(killAt);
        Put(a_, "old doc");
        Put(b_, "old raster");
        int fds[2];
        ASSERT_EQ(::pipe(fds), 0);
        const pid_t pid = ::fork();
        if (pid == 0) {
            steps = 0;
            SetFileWriteStepHook([] {
                if (++steps == killAt) ::raise(SIGKILL);
            });
            CReplaceGroup group;
            const bool ok = ReplaceFileWith(Temp("new raster").c_str(), b_.c_str()) &&
                            ReplaceFileWith(Temp("new doc").c_str(), a_.c_str()) && group.Commit();
            (void)!::write(fds[1], &ok, 1);
            ::_exit(0);
        }
        ::close(fds[1]);
        bool finished = false;
        const bool got = ::read(fds[0], &finished, 1) == 1;
        ::close(fds[0]);
        ::waitpid(pid, nullptr, 0);
        TidyFolder(dir_.c_str());
        const std::string a = Read(a_), b = Read(b_);
        EXPECT_TRUE((a == "old doc" && b == "old raster") || (a == "new doc" && b == "new raster"))
            << a << " / " << b;
        EXPECT_EQ(Files(), (std::vector<std::string>{"plan.rvd", "plan.rvr"}));
        if (got) {
            EXPECT_TRUE(finished);
            EXPECT_EQ(a, "new doc");
            break;
        }
        killedDone += a == "new doc" ? 1 : 0;
        ASSERT_LT(killAt, 50);
    }
    EXPECT_GT(killAt, 4);
    // Only the kill after the journal's removal, the last step, keeps the new pair; one
    // after both renames but before it does not.
    EXPECT_EQ(killedDone, 1);
}

// The files a killed save left carry its process id; after a restart, or seen from another
// pid namespace, that id may be a live process's. Here every name and the journal are
// given pid 1 (written with leading zeros, so that the journal's lengths stay), which
// always runs: the save is still undone, by the journal's lock being free.
TEST_F(ReplaceGroup, AKilledCommitIsUndoneWhenItsProcessIdIsTakenAgain) {
    static long steps = 0, killAt = 0;
    for (killAt = 1; killAt <= 4; ++killAt) {
        SCOPED_TRACE(killAt);
        Put(a_, "old doc");
        Put(b_, "old raster");
        const pid_t pid = ::fork();
        if (pid == 0) {
            steps = 0;
            SetFileWriteStepHook([] {
                if (++steps == killAt) ::raise(SIGKILL);
            });
            CReplaceGroup group;
            const bool ok = ReplaceFileWith(Temp("new raster").c_str(), b_.c_str()) &&
                            ReplaceFileWith(Temp("new doc").c_str(), a_.c_str()) && group.Commit();
            ::_exit(ok ? 0 : 1);
        }
        int status = 0;
        ::waitpid(pid, &status, 0);
        ASSERT_TRUE(WIFSIGNALED(status));
        const std::string dead = "~vq" + std::to_string(pid) + "~";
        const std::string taken = "~vq" + std::string(std::to_string(pid).size() - 1, '0') + "1~";
        auto retag = [&](std::string t) {
            for (std::size_t at; (at = t.find(dead)) != std::string::npos;)
                t.replace(at, dead.size(), taken);
            return t;
        };
        bool journal = false;
        for (const std::string& name : Files()) {
            if (name.find(dead) == std::string::npos) continue;
            journal = journal || name.rfind("VQJ", 0) == 0;
            Put(Path(retag(name).c_str()), retag(Read(Path(name.c_str()))));
            ::chmod(Path(retag(name).c_str()).c_str(), 0600);
            ::unlink(Path(name.c_str()).c_str());
        }
        ASSERT_TRUE(journal);
        TidyFolder(dir_.c_str());
        EXPECT_EQ(Read(a_), "old doc");
        EXPECT_EQ(Read(b_), "old raster");
        EXPECT_EQ(Files(), (std::vector<std::string>{"plan.rvd", "plan.rvr"}));
    }
}

// A save that runs holds its journal: a tidy of the folder meanwhile leaves it alone.
TEST_F(ReplaceGroup, ARunningCommitIsLeftToItself) {
    int ready[2], go[2];
    ASSERT_EQ(::pipe(ready), 0);
    ASSERT_EQ(::pipe(go), 0);
    static int s_ready = -1, s_go = -1;
    const pid_t pid = ::fork();
    if (pid == 0) {
        s_ready = ready[1];
        s_go = go[0];
        SetFileWriteStepHook([] {
            static int steps = 0;
            if (++steps != 3) return;  // after the first rename
            char c = 1;
            (void)!::write(s_ready, &c, 1);
            (void)!::read(s_go, &c, 1);
        });
        CReplaceGroup group;
        const bool ok = ReplaceFileWith(Temp("new raster").c_str(), b_.c_str()) &&
                        ReplaceFileWith(Temp("new doc").c_str(), a_.c_str()) && group.Commit();
        ::_exit(ok ? 0 : 1);
    }
    char c = 0;
    ASSERT_EQ(::read(ready[0], &c, 1), 1);
    TidyFolder(dir_.c_str());
    EXPECT_EQ(Read(a_), "old doc");  // not yet renamed, and not renamed by the tidy
    EXPECT_EQ(Read(b_), "new raster");
    EXPECT_EQ(::write(go[1], &c, 1), 1);
    int status = 0;
    ::waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(Read(a_), "new doc");
    EXPECT_EQ(Files(), (std::vector<std::string>{"plan.rvd", "plan.rvr"}));
    for (int fd : {ready[0], ready[1], go[0], go[1]}) ::close(fd);
}

// A commit whose second rename fails, run in a child. The child tells through report when the
// rename failed, before any kill, and sends the message it showed.
struct FailedCommit {
    int failedAt[2] = {-1, -1};
    int message[2] = {-1, -1};
    pid_t pid = -1;
    bool rolledBack = false;  // the rename had failed when the child ended
    std::string text;
};

// Kept in statics for the child's hooks.
long g_steps = 0, g_killAt = 0;
int g_failedFd = -1;
bool g_failPutBack = false;
std::string g_doc;

class RollBack : public ReplaceGroup {
protected:
    // The child's commit: the document file's own rename fails; with failPutBack the
    // renames of the old files back to their places fail too.
    void Run(FailedCommit* c, long killAt, bool failPutBack) {
        ASSERT_EQ(::pipe(c->failedAt), 0);
        ASSERT_EQ(::pipe(c->message), 0);
        g_doc = a_;
        c->pid = ::fork();
        if (c->pid == 0) {
            g_steps = 0;
            g_killAt = killAt;
            g_failedFd = c->failedAt[1];
            g_failPutBack = failPutBack;
            SetFileWriteStepHook([] {
                if (++g_steps == g_killAt) ::raise(SIGKILL);
            });
            SetReplaceFileHook([](const char* from, const char* to) {
                if (g_doc == to && PathFileName(from).rfind("TMP", 0) == 0) {
                    (void)!::write(g_failedFd, "x", 1);
                    return FALSE;
                }
                if (g_failPutBack && PathFileName(from).rfind("VQK", 0) == 0) return FALSE;
                return CFile::Rename(from, to);
            });
            CMessageBoxRecorder boxes;
            CScopedMessageBoxService scope(&boxes);
            CReplaceGroup group;
            const bool ok = ReplaceFileWith(Temp("new raster").c_str(), b_.c_str()) &&
                            ReplaceFileWith(Temp("new doc").c_str(), a_.c_str());
            if (ok && !group.Commit()) group.ReportFailure();
            for (const auto& box : boxes.calls)
                (void)!::write(c->message[1], box.text.data(), box.text.size());
            ::_exit(0);
        }
        ::close(c->failedAt[1]);
        ::close(c->message[1]);
        int status = 0;
        ::waitpid(c->pid, &status, 0);
        char x;
        c->rolledBack = ::read(c->failedAt[0], &x, 1) == 1;
        char buf[4096];
        for (ssize_t n; (n = ::read(c->message[0], buf, sizeof buf)) > 0;) c->text.append(buf, n);
        ::close(c->failedAt[0]);
        ::close(c->message[0]);
    }
    std::vector<std::string> Kept() const {
        std::vector<std::string> out;
        for (const auto& f : Files())
            if (f.rfind("VQK", 0) == 0) out.push_back(f);
        return out;
    }
};

// Killed at each step of a commit whose second rename fails, before the roll-back or
// however far it went: the next tidy puts the old pair back.
TEST_F(RollBack, AKillDuringTheRollBackLeavesTheOldPairAfterTheTidy) {
    long killAt = 1;
    int killedRollingBack = 0;
    for (;; ++killAt) {
        SCOPED_TRACE(killAt);
        Put(a_, "old doc");
        Put(b_, "old raster");
        FailedCommit c;
        Run(&c, killAt, false);
        const bool finished = !c.text.empty();
        TidyFolder(dir_.c_str());
        EXPECT_EQ(Read(a_) + " / " + Read(b_), "old doc / old raster");
        if (c.rolledBack && !finished) ++killedRollingBack;
        EXPECT_EQ(Files(), (std::vector<std::string>{"plan.rvd", "plan.rvr"}));
        if (finished) {
            EXPECT_EQ(c.text, "ファイルを保存することができません");
            break;
        }
        ASSERT_LT(killAt, 50);
    }
    // After the raster went back, after the journal's end.
    EXPECT_GE(killedRollingBack, 2);
}

// The old file that cannot go back to its place stays under its second name, which the
// message names and no tidy removes while the journal is unfinished, even with its process
// gone; once the renames work again the tidy puts the old pair back.
TEST_F(RollBack, AnOldFileThatCannotGoBackIsNamedAndKept) {
    Put(a_, "old doc");
    Put(b_, "old raster");
    FailedCommit c;
    Run(&c, 0, true);
    ASSERT_TRUE(c.rolledBack);
    // Both old files keep their second names; the raster's is the only copy of its version.
    ASSERT_EQ(Kept().size(), 2u);
    std::string kept;
    for (const std::string& f : Kept())
        if (Read(Path(f.c_str())) == "old raster") kept = f;
    ASSERT_FALSE(kept.empty());
    EXPECT_EQ(Read(b_), "new raster");
    EXPECT_EQ(Read(a_), "old doc");
    EXPECT_EQ(c.text, "ファイルを保存することができません\n" + b_ +
                          " を元に戻せませんでした。保存前の内容は " + Path(kept.c_str()) +
                          " にあります。");

    SetReplaceFileHook([](const char* from, const char* to) {
        return PathFileName(from).rfind("VQK", 0) == 0 ? FALSE : CFile::Rename(from, to);
    });
    TidyFolder(dir_.c_str());
    EXPECT_EQ(Read(Path(kept.c_str())), "old raster");
    // A later save of the raster, alone or in a pair, would be overwritten by that roll-back
    // once it can run: it is refused while the old file waits.
    {
        const std::string temp = Temp("newer raster");
        EXPECT_FALSE(ReplaceFileWith(temp.c_str(), b_.c_str()));
        CFile::Remove(temp.c_str());
        CReplaceGroup group;
        EXPECT_TRUE(ReplaceFileWith(Temp("newer doc").c_str(), a_.c_str()));
        const std::string second = Temp("newer raster");
        EXPECT_FALSE(ReplaceFileWith(second.c_str(), b_.c_str()));
        CFile::Remove(second.c_str());
    }
    EXPECT_EQ(Read(Path(kept.c_str())), "old raster");
    SetReplaceFileHook(nullptr);
    TidyFolder(dir_.c_str());
    EXPECT_EQ(Read(a_), "old doc");
    EXPECT_EQ(Read(b_), "old raster");
    EXPECT_EQ(Files(), (std::vector<std::string>{"plan.rvd", "plan.rvr"}));
    // Once it is back, saves go through and stay.
    ASSERT_TRUE(ReplaceFileWith(Temp("newer raster").c_str(), b_.c_str()));
    TidyFolder(dir_.c_str());
    EXPECT_EQ(Read(b_), "newer raster");
}

// A killed commit is undone by the tidy, which never tries the renames it did not make:
// here the one left would fail.
TEST_F(RollBack, ACommitTheTidyCannotFinishIsUndone) {
    Put(a_, "old doc");
    Put(b_, "old raster");
    FailedCommit c;
    Run(&c, 3, false);  // killed after the raster went in place
    ASSERT_FALSE(c.rolledBack);
    ASSERT_EQ(Read(b_), "new raster");
    const std::string doc = a_;
    SetReplaceFileHook([doc](const char* from, const char* to) {
        return doc == to ? FALSE : CFile::Rename(from, to);
    });
    TidyFolder(dir_.c_str());
    EXPECT_EQ(Read(a_), "old doc");
    EXPECT_EQ(Read(b_), "old raster");
    EXPECT_EQ(Files(), (std::vector<std::string>{"plan.rvd", "plan.rvr"}));
}

// The file system refuses every rename from the n-th on, the put-backs included: the save
// says it failed and names the old file it could not put back. A tidy while the renames
// still fail moves nothing; once they work it puts the old pair back, never the new pair
// the user was told was not saved. A journal that an older build renamed to mark its
// roll-back is undone the same way.
TEST_F(RollBack, ARollBackWhoseRenamesAllFailIsUndoneByTheTidy) {
    struct Case {
        const char* what;
        int failFrom;
        bool olderMark;
    };
    const Case cases[] = {{"from the first", 1, false},
                          {"from the second", 2, false},
                          {"from the second, marked by an older build", 2, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (const std::string& f : Files()) fs::remove_all(dir_ / f);
        Put(a_, "old doc");
        Put(b_, "old raster");
        int renames = 0;
        SetReplaceFileHook([&](const char* from, const char* to) {
            return ++renames >= c.failFrom ? FALSE : CFile::Rename(from, to);
        });
        CMessageBoxRecorder boxes;
        {
            CScopedMessageBoxService scope(&boxes);
            CReplaceGroup group;
            ASSERT_TRUE(ReplaceFileWith(Temp("new raster").c_str(), b_.c_str()));
            ASSERT_TRUE(ReplaceFileWith(Temp("new doc").c_str(), a_.c_str()));
            EXPECT_FALSE(group.Commit());
            group.ReportFailure();
        }
        // The raster went in place only when the first rename worked; its old file is then
        // where the message says.
        const bool rasterMoved = Read(b_) == "new raster";
        EXPECT_EQ(rasterMoved, c.failFrom > 1);
        std::string kept;
        for (const std::string& f : Kept())
            if (rasterMoved && Read(Path(f.c_str())) == "old raster") kept = Path(f.c_str());
        ASSERT_EQ(kept.empty(), !rasterMoved);
        ASSERT_EQ(boxes.calls.size(), 1u);
        EXPECT_EQ(boxes.calls[0].text,
                  "ファイルを保存することができません" +
                      (kept.empty() ? std::string()
                                    : "\n" + b_ + " を元に戻せませんでした。保存前の内容は " +
                                          kept + " にあります。"));
        for (const std::string& f : Files()) {
            if (!c.olderMark || f.rfind("VQJ", 0) != 0) continue;
            const std::string older = "VQU" + f.substr(3);
            ASSERT_EQ(::rename(Path(f.c_str()).c_str(), Path(older.c_str()).c_str()), 0);
        }

        TidyFolder(dir_.c_str());
        EXPECT_EQ(Read(a_), "old doc");
        if (!kept.empty()) {
            EXPECT_EQ(Read(kept), "old raster");
        }
        SetReplaceFileHook(nullptr);
        TidyFolder(dir_.c_str());
        EXPECT_EQ(Read(a_) + " / " + Read(b_), "old doc / old raster");
        EXPECT_EQ(Files(), (std::vector<std::string>{"plan.rvd", "plan.rvr"}));
    }
}

TEST_F(FileReplace, WritingAFileInOneStep) {
    const std::string target = Path("paper.ini");
    Put(target, "old");
    ASSERT_TRUE(WriteFileReplacing(target.c_str(), "new", 3));
    EXPECT_EQ(Read(target), "new");
    SetReplaceFileHook([](const char*, const char*) { return FALSE; });
    EXPECT_FALSE(WriteFileReplacing(target.c_str(), "newer", 5));
    EXPECT_EQ(Read(target), "new");
    EXPECT_EQ(Files(), std::vector<std::string>{"paper.ini"});
    EXPECT_FALSE(WriteFileReplacing(Path("missing/paper.ini").c_str(), "x", 1));
}

TEST_F(FileReplace, NoTemporaryFileInAMissingFolder) {
    EXPECT_TRUE(MakeFolderTempFile(Path("missing").c_str(), "TMP").IsEmpty());
    EXPECT_TRUE(Files().empty());
}

}  // namespace
