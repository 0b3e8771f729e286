#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/cfile.h"
#include "platform/filepath.h"
#include "platform/filereplace.h"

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

TEST_F(FileReplace, NoTemporaryFileInAMissingFolder) {
    EXPECT_TRUE(MakeFolderTempFile(Path("missing").c_str(), "TMP").IsEmpty());
    EXPECT_TRUE(Files().empty());
}

}  // namespace
