// The temporary save and restore without windows: the list file's form, the new set put
// in place only whole, damaged lists, and the application's own files (work folder,
// recent files, page set-up, desktop file types).
#include "document/backup.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <map>
#include <stdexcept>

#include "document/appcore.h"
#include "document/document.h"
#include "killsave.h"
#include "layer_fixture.h"
#include "platform/strings.h"
#include "settings/settings.h"

namespace {

namespace fs = std::filesystem;

// Fixture that keeps every settings path inside the test's own folder and plays the running
// program: docs holds the open drawings, and Host lends them to the save and takes in what the
// restore makes. Clearing docs stands for the program going away, while the list and the backup
// files stay on the disk.
class BackupTest : public ltest::LayerTest {
protected:
    void SetUp() override {
        ltest::LayerTest::SetUp();
        fs::create_directories(dir_ / "config");
        // Set before InitSettingsPaths, so that the settings paths are worked out under dir_ and a
        // test never touches the user's real settings.
        setenv("XDG_CONFIG_HOME", (dir_ / "config").c_str(), 1);
        InitSettingsPaths(AppSettings());
        commandUi_.Ui().startupNewDone = TRUE;
    }
    void TearDown() override {
        // The drawings and the work folder are let go while the settings variable and the test's
        // folder still stand; the base class comes last, mirroring SetUp.
        docs.clear();
        ReleaseTempFolder();
        unsetenv("XDG_CONFIG_HOME");
        ltest::LayerTest::TearDown();
    }

    // A drawing of `layers` layers, 40 x 30 pixels, with a box on each layer.
    CQvelDoc* Drawing(int layers, const char* path, const char* title) {
        // docs owns the drawing and the caller gets a borrowed pointer, which dies with
        // docs.clear(). An empty path makes a drawing that was never saved.
        auto doc = std::make_unique<CQvelDoc>();
        doc->m_pLayers = std::make_unique<CRasterLayer[]>(static_cast<std::size_t>(layers));
        doc->m_nLayerCount = layers;
        doc->m_dDpiX = doc->m_dDpiY = 200;
        doc->UpdateDotsPerMm();
        for (int i = 0; i < layers; ++i) {
            CRasterLayer& l = doc->m_pLayers[i];
            EXPECT_EQ(l.CreateRaster(40, 30, 200, 200), 1);
            // The box moves with the layer index (2 and 10 for the first layer, 4 and 12 for the
            // third), so no two layers hold the same picture.
            EXPECT_EQ(FillRectangleTPicture(l.m_hRaster, 2 + i, 2, 10 + i, 8, 1), 1);
            // Without this the layer counts as blank, and a drawing with nothing but blank layers
            // does not enable the temporary save.
            l.m_bRasterBlank = 0;
            l.SetName(("LAYER" + std::to_string(i + 1)).c_str());
        }
        doc->SetPathName(path, FALSE);
        doc->SetTitle(title);
        docs.push_back(std::move(doc));
        return docs.back().get();
    }

    // Connects save and restore to the fixture's docs. OpenDocuments lends raw pointers, whereas
    // ShowDocument takes ownership and appends, so restored drawings stand in docs in the order
    // they were shown.
    struct Host : CBackupHost {
        BackupTest* t;
        explicit Host(BackupTest* test) : t(test) {}
        std::vector<CQvelDoc*> OpenDocuments() override {
            std::vector<CQvelDoc*> v;
            for (auto& d : t->docs) v.push_back(d.get());
            return v;
        }
        std::unique_ptr<CQvelDoc> MakeDocument() override { return std::make_unique<CQvelDoc>(); }
        void ShowDocument(std::unique_ptr<CQvelDoc> doc) override {
            t->docs.push_back(std::move(doc));
        }
    };

    // A file that cannot be opened reads as an empty string, so a missing file and an empty one
    // look the same here.
    std::string Read(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    // Replaces the whole file. The temporary stream closes at the end of the statement, so the
    // bytes are in the file before the next call reads it; the folder must already exist.
    void WriteBytes(const std::string& path, const std::string& bytes) {
        std::ofstream(path, std::ios::binary) << bytes;
    }
    // Reduces each recorded message box to one string, its id as a number or, where the id is 0,
    // its text, so that a whole sequence can be compared at once.
    std::vector<std::string> Texts() {
        std::vector<std::string> t;
        for (const auto& c : boxes_.calls) t.push_back(c.id ? std::to_string(c.id) : c.text);
        return t;
    }

    std::vector<std::unique_ptr<CQvelDoc>> docs;
};

// Two drawings with opposite guide flags and different modified values go through save and
// restore, so a restore that gave every drawing the same state would fail on one of them.
TEST_F(BackupTest, SaveKillRestoreBringsBackEveryDrawingWithItsState) {
    CQvelDoc* a = Drawing(3, "/drawings/plan.rvx", "plan.rvx");
    a->m_nActiveLayer = 2;
    a->m_pLayers[1].m_bVisible = 0;
    *a->GetShowGuideFlag() = 1;
    a->SetModifiedFlag(kDocModified);
    CQvelDoc* b = Drawing(1, "", "Varnquis1");
    *b->GetShowGuideFlag() = 0;
    b->SetModifiedFlag(kDocRasterOnly);

    Host host(this);
    boxes_.answers = {IDOK};
    ASSERT_TRUE(OnBackupSave(host));
    EXPECT_EQ(Texts(), (std::vector<std::string>{std::to_string(kMsgBackupPrompt),
                                                 std::to_string(kMsgBackupDone)}));
    EXPECT_TRUE(CanBackupRestore());

    // The saved drawings keep their own path, title and state.
    EXPECT_EQ(a->GetPathName(), CString("/drawings/plan.rvx"));
    EXPECT_EQ(a->IsModified(), kDocModified);

    // The stored form: magic, count, fixed entries with their layer flags.
    const std::string dat = Read(GetBackupListPath());
    // 18 bytes of magic, 4 of count, then for each drawing a fixed part of 792 bytes and 4 bytes
    // per layer: 804 for the three layers, 796 for the single one, 1622 in all.
    ASSERT_EQ(dat.size(), 18u + 4 + (792 + 12) + (792 + 4));
    EXPECT_EQ(dat.substr(0, 18), "VQ_BACKUP_FILE_V40");
    // The count's low byte comes first, so two drawings show as 2 at offset 18.
    EXPECT_EQ(dat[18], 2);
    // Each path field ends at its first zero byte, which is where the std::string stops. The saved
    // path starts the entry at offset 22, and the drawing's own path follows 260 bytes later.
    EXPECT_EQ(std::string(dat.data() + 22), BackupFilePath(0));
    EXPECT_EQ(std::string(dat.data() + 22 + 260), "/drawings/plan.rvx");

    docs.clear();  // the program went away
    boxes_.calls.clear();
    // The result is the number of drawings brought back; a restore without losses shows no
    // message.
    EXPECT_EQ(OnBackupRestore(host), 2);
    EXPECT_TRUE(boxes_.calls.empty());
    ASSERT_EQ(docs.size(), 2u);
    const CQvelDoc& ra = *docs[0];
    EXPECT_EQ(ra.GetPathName(), CString("/drawings/plan.rvx"));
    EXPECT_EQ(ra.GetTitle(), CString("plan.rvx"));
    EXPECT_EQ(ra.IsModified(), kDocModified);
    EXPECT_EQ(ra.m_nLayerCount, 3);
    EXPECT_EQ(ra.m_nActiveLayer, 2);
    EXPECT_EQ(ra.m_pLayers[0].m_bVisible, 1);
    EXPECT_EQ(ra.m_pLayers[1].m_bVisible, 0);
    EXPECT_EQ(*docs[0]->GetShowGuideFlag(), 1);
    const CQvelDoc& rb = *docs[1];
    // A drawing never saved keeps its title and stays without a path.
    EXPECT_EQ(rb.GetPathName(), CString(""));
    EXPECT_EQ(rb.GetTitle(), CString("Varnquis1"));
    EXPECT_EQ(rb.IsModified(), kDocRasterOnly);
    EXPECT_EQ(*docs[1]->GetShowGuideFlag(), 0);
    // The restored drawings are the user's again: their saves go on the recent list.
    for (const auto& d : docs) EXPECT_EQ(d->m_bBackupBusy, 0);

    // A second restore leaves the drawings already open alone.
    EXPECT_EQ(OnBackupRestore(host), 0);
    EXPECT_EQ(docs.size(), 2u);
}

// A temporary save killed at one write step after another leaves the list naming a whole
// set, the old one or the new one, and the next save goes through.
TEST_F(BackupTest, ASaveKilledPartWayLeavesAWholeSet) {
    Drawing(2, "/d/one.rvx", "one.rvx");
    Drawing(1, "/d/two.rvx", "two.rvx");
    Host host(this);
    boxes_.fallback = IDOK;
    ASSERT_TRUE(OnBackupSave(host));
    // The list and the backup files: every file under the settings folder, by relative path.
    const fs::path folder = fs::path(GetBackupListPath()).parent_path();
    using Files = std::map<std::string, std::string>;
    // Snapshot of the folder as relative path to bytes, so that put can lay the same state down
    // again before each killed save.
    auto take = [&] {
        Files f;
        for (const auto& e : fs::recursive_directory_iterator(folder))
            if (e.is_regular_file())
                f[fs::relative(e.path(), folder).string()] = Read(e.path().string());
        return f;
    };
    // Puts the folder back to exactly the files in f. The paths are collected first because
    // removing files while the directory iterator runs could disturb the walk.
    auto put = [&](const Files& f) {
        std::vector<fs::path> old;
        for (const auto& e : fs::recursive_directory_iterator(folder))
            if (e.is_regular_file()) old.push_back(e.path());
        for (const auto& p : old) fs::remove(p);
        for (const auto& [name, bytes] : f) WriteBytes((folder / name).string(), bytes);
    };
    // The files the list names, with their bytes.
    auto named = [&](const Files& f) {
        // The list is read from the disk but the bytes come from f, so f has to be a snapshot of
        // the folder as it is now. An unreadable list gives an empty map, which matches neither
        // the old set nor the new one.
        Files out;
        CBackupList list;
        if (!list.Read(GetBackupListPath().c_str())) return out;
        for (int i = 0; i < list.GetCount(); ++i) {
            const std::string name = fs::relative(fs::path(list[i].szSavedPath), folder).string();
            // A file the list names but the folder lacks gets a marker in place of its bytes, so a
            // set with a gap cannot pass for a whole one.
            out[name] = f.count(name) ? f.at(name) : std::string("(missing)");
        }
        // The list's own bytes belong to the comparison too: entries that changed while the
        // drawings' files stayed alike would otherwise go unseen.
        out["(list)"] = f.at(fs::path(GetBackupListPath()).filename().string());
        return out;
    };
    const Files before = take();
    const Files oldSet = named(before);  // reads the list on the disk
    // With 0 the save runs to its end and the number of its write steps comes back; with k it is
    // killed at step k and the result is -1.
    const long steps = killsave::RunSave([&] { return OnBackupSave(host) != FALSE; }, 0);
    ASSERT_GT(steps, 2);
    const Files newSet = named(take());
    // If both sets were equal, the check in the loop could not tell an old set from a new one.
    ASSERT_NE(oldSet, newSet);
    // Fewer than 60 steps are all tried; beyond that the stride grows, so 300 steps give a stride
    // of 10 and 30 killed saves.
    for (long k = 1; k <= steps; k += std::max(1L, steps / 30)) {
        SCOPED_TRACE(testing::Message() << "killed at step " << k << " of " << steps);
        // Every round starts from the old set, not from what the save killed before it left
        // behind.
        put(before);
        ASSERT_EQ(killsave::RunSave([&] { return OnBackupSave(host) != FALSE; }, k), -1);
        const Files now = named(take());
        EXPECT_TRUE(now == oldSet || now == newSet);
    }
    // A save killed one step before its end leaves the most behind; the full save after it starts
    // on top of those leftovers and must still finish.
    put(before);
    ASSERT_EQ(killsave::RunSave([&] { return OnBackupSave(host) != FALSE; }, steps - 1), -1);
    EXPECT_GE(killsave::RunSave([&] { return OnBackupSave(host) != FALSE; }, 0), 0);
}

// The first save takes files 0 and 1. The list in place still names them during the second save,
// which therefore writes to 2 and 3 and clears away 0, 1 and the stray 7 afterwards.
TEST_F(BackupTest, ANewSaveUsesOtherFilesAndRemovesTheOldSetOnlyAfterTheSwitch) {
    Drawing(1, "/d/one.rvx", "one.rvx");
    Drawing(1, "/d/two.rvx", "two.rvx");
    Host host(this);
    boxes_.fallback = IDOK;
    ASSERT_TRUE(OnBackupSave(host));
    // A file left by a save that was cut short is not part of any set.
    WriteBytes(BackupFilePath(7), "stray");
    ASSERT_TRUE(OnBackupSave(host));
    CBackupList list;
    ASSERT_TRUE(list.Read(GetBackupListPath().c_str()));
    ASSERT_EQ(list.GetCount(), 2);
    EXPECT_EQ(std::string(list[0].szSavedPath), BackupFilePath(2));
    EXPECT_EQ(std::string(list[1].szSavedPath), BackupFilePath(3));
    for (int n : {0, 1, 7}) EXPECT_FALSE(fs::exists(BackupFilePath(n))) << n;
    for (int n : {2, 3}) EXPECT_TRUE(fs::exists(BackupFilePath(n))) << n;
}

// One drawing that fails makes the save return FALSE, yet the list still switches to the new set
// with the two that could be written.
TEST_F(BackupTest, ADrawingThatCannotBeWrittenGetsNoEntry) {
    Drawing(1, "/d/one.rvx", "one.rvx");
    CQvelDoc* broken = Drawing(1, "/d/two.rvx", "two.rvx");
    broken->m_pLayers[0].FreeImages();  // nothing the writer can write
    Drawing(1, "/d/three.rvx", "three.rvx");
    Host host(this);
    boxes_.fallback = IDOK;
    EXPECT_FALSE(OnBackupSave(host));
    CBackupList list;
    ASSERT_TRUE(list.Read(GetBackupListPath().c_str()));
    ASSERT_EQ(list.GetCount(), 2);
    EXPECT_STREQ(list[0].szTitle, "one.rvx");
    EXPECT_STREQ(list[1].szTitle, "three.rvx");
    // The failure between the two drawings must not lead both entries to the same backup file.
    EXPECT_STRNE(list[0].szSavedPath, list[1].szSavedPath);

    // When no drawing can be written at all, the set in place stays.
    for (auto& d : docs) d->m_pLayers[0].FreeImages();
    boxes_.calls.clear();
    EXPECT_FALSE(OnBackupSave(host));
    // The prompt is recorded as well, so the failure message is looked for at the end of the
    // calls.
    EXPECT_EQ(boxes_.calls.back().id, 50016u);
    ASSERT_TRUE(list.Read(GetBackupListPath().c_str()));
    EXPECT_EQ(list.GetCount(), 2);
    EXPECT_TRUE(fs::exists(list[0].szSavedPath));
}

TEST_F(BackupTest, CancelChangesNothing) {
    Drawing(1, "/d/one.rvx", "one.rvx");
    Host host(this);
    boxes_.answers = {IDCANCEL};
    EXPECT_FALSE(OnBackupSave(host));
    EXPECT_FALSE(fs::exists(GetBackupListPath()));
    EXPECT_FALSE(CanBackupRestore());
}

TEST_F(BackupTest, DamagedListsRestoreWhatTheyCanAndNameTheRest) {
    Drawing(2, "/d/one.rvx", "one.rvx");
    Drawing(1, "/d/two.rvx", "two.rvx");
    Host host(this);
    boxes_.fallback = IDOK;
    ASSERT_TRUE(OnBackupSave(host));
    const std::string good = Read(GetBackupListPath());
    // Offset of the second entry: 22 bytes of header, 792 of the first entry's fixed part and 4
    // for each of its two layers, 822 in all.
    const size_t first = 22 + 792 + 8;  // the first entry with its two layer flags

    // An outside file the list must never open.
    const std::string outside = (dir_ / "Backup0.rvx").string();
    // The outside files are true copies of a backup, so only the place they lie in can be the
    // reason for refusing them.
    fs::copy_file(BackupFilePath(0), outside);
    fs::create_directories(dir_ / "elsewhere");
    fs::copy_file(BackupFilePath(0), dir_ / "elsewhere" / "x.rvx");

    // damage gets a copy of the good list and returns the bytes to store; restored is the number
    // of drawings expected back, and told says whether a message must appear.
    struct Case {
        const char* what;
        std::function<std::string(std::string)> damage;
        int restored;
        bool told;
    };
    // Both entries are there to be damaged.
    ASSERT_GE(good.size(), first + 792);
    // The list with the bytes from `at` on replaced, through a checked write: the damage
    // never writes past the list it is given.
    const auto patch = [](std::string s, size_t at, const std::string& bytes) {
        // std::string::replace would lengthen the string when the bytes run over its end, and the
        // case would then test a longer list than it describes.
        if (at + bytes.size() > s.size()) throw std::out_of_range("the damage lies past the list");
        s.replace(at, bytes.size(), bytes);
        return s;
    };
    const auto poke = [&](const std::string& s, size_t at, char byte) {
        return patch(s, at, std::string(1, byte));
    };
    // Cuts or pads the path to the full 260 bytes, so nothing of the former path remains behind
    // the new one.
    const auto setSaved = [&](const std::string& s, size_t entry, const std::string& path) {
        std::string field = path.substr(0, 260);
        field.resize(260, '\0');
        return patch(s, entry, field);
    };
    // Offset 18 is the count's low byte and 21 its high byte, where 0x80 makes it negative. Offset
    // 22 + 780 + 3 is the high byte of the first layer count; as that count decides where the
    // second entry starts, the damage loses both drawings. A bad path or title costs only its own
    // entry, because the next one can still be found.
    const Case cases[] = {
        {"whole", [](std::string s) { return s; }, 2, false},
        {"truncated in the second entry", [&](std::string s) { return s.substr(0, first + 300); },
         1, true},
        {"truncated in the count", [](std::string s) { return s.substr(0, 20); }, 0, true},
        {"count larger than the entries", [&](std::string s) { return poke(s, 18, 9); }, 2, true},
        {"negative count", [&](std::string s) { return poke(s, 21, static_cast<char>(0x80)); }, 0,
         true},
        {"huge layer count", [&](std::string s) { return poke(s, 22 + 780 + 3, 0x7F); }, 0, true},
        {"saved path without its terminator",
         [&](std::string s) { return patch(s, 22, std::string(260, 'A')); }, 1, true},
        {"title without its terminator",
         [&](std::string s) { return patch(s, first + 520, std::string(256, 'T')); }, 1, true},
        {"saved path outside the backup folder",
         [&](std::string s) { return setSaved(s, 22, outside); }, 1, true},
        {"saved path leading out with ..",
         [&](std::string s) { return setSaved(s, 22, GetBackupFolder() + "/../elsewhere/x.rvx"); },
         1, true},
        {"saved path of another name",
         [&](std::string s) { return setSaved(s, 22, GetBackupFolder() + "/Backup00.rvx"); }, 1,
         true},
        {"wrong magic", [&](std::string s) { return poke(s, 0, 'X'); }, 0, true},
        {"empty file", [](std::string) { return std::string(); }, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A restore passes over drawings that are already open, so those of the previous case have
        // to go first. The backup files outlive each restore, and only the list is written anew.
        docs.clear();
        boxes_.calls.clear();
        WriteBytes(GetBackupListPath(), c.damage(good));
        EXPECT_EQ(OnBackupRestore(host), c.restored);
        EXPECT_EQ(static_cast<int>(docs.size()), c.restored);
        EXPECT_EQ(!boxes_.calls.empty(), c.told);
        for (const auto& d : docs) EXPECT_NE(d->GetTitle(), CString(""));
        for (const auto& d : docs) EXPECT_EQ(d->m_bBackupBusy, 0);
    }
}

// The list is sound here and one backup file is not: the other drawing still comes back, and the
// message names the lost drawing by its own file name.
TEST_F(BackupTest, AnUnreadableCopyIsSkippedAndTold) {
    Drawing(1, "/d/one.rvx", "one.rvx");
    Drawing(1, "/d/two.rvx", "two.rvx");
    Host host(this);
    boxes_.fallback = IDOK;
    ASSERT_TRUE(OnBackupSave(host));
    WriteBytes(BackupFilePath(0), "not a drawing at all");
    docs.clear();
    boxes_.calls.clear();
    EXPECT_EQ(OnBackupRestore(host), 1);
    ASSERT_EQ(docs.size(), 1u);
    EXPECT_EQ(docs[0]->GetPathName(), CString("/d/two.rvx"));
    ASSERT_FALSE(boxes_.calls.empty());
    EXPECT_NE(boxes_.calls.back().text.find("one.rvx"), std::string::npos);
    EXPECT_NE(boxes_.calls.back().text.find("復帰できません"), std::string::npos);
}

// Saving needs an open drawing with a layer that is not blank; restoring needs a list. Calling the
// restore without a list returns 0 and says that nothing was saved.
TEST_F(BackupTest, SaveIsEnabledByContentAndRestoreByTheList) {
    Host host(this);
    EXPECT_FALSE(CanBackupSave(host));
    CQvelDoc* d = Drawing(1, "", "blank");
    d->m_pLayers[0].m_bRasterBlank = 1;
    EXPECT_FALSE(CanBackupSave(host));
    d->m_pLayers[0].m_bRasterBlank = 0;
    EXPECT_TRUE(CanBackupSave(host));
    EXPECT_FALSE(CanBackupRestore());
    boxes_.fallback = IDOK;
    EXPECT_EQ(OnBackupRestore(host), 0);
    ASSERT_EQ(boxes_.calls.size(), 1u);
    EXPECT_EQ(boxes_.calls[0].text, "復帰できません\n未保存です");
}

// ---- the application's own files ------------------------------------------------------------

TEST_F(BackupTest, WorkFolderIsEmptiedWhenTakenAloneAndKeptWhileShared) {
    const std::string folder = GetTempFolder();
    fs::create_directories(folder);
    WriteBytes(folder + "/_C_U_T.$$$", "left from a run that crashed");
    ASSERT_TRUE(PrepareTempFolder());
    EXPECT_FALSE(fs::exists(folder + "/_C_U_T.$$$"));
    EXPECT_EQ(GetCutBufferPath(), folder + "/_C_U_T.$$$");
    WriteBytes(folder + "/_M_B_K.$$$", "work");
    // Another holder of the folder (a second run of the same settings) keeps it as it is.
    const int other = ::open((folder + "/.inuse").c_str(), O_RDWR);
    ASSERT_GE(other, 0);
    // A flock belongs to the open file description, so this second open counts as another holder
    // even within one process. The shared lock is granted beside the one PrepareTempFolder took;
    // an exclusive one there would block this call.
    ASSERT_EQ(::flock(other, LOCK_SH), 0);
    ReleaseTempFolder();
    EXPECT_TRUE(fs::exists(folder + "/_M_B_K.$$$"));
    // Taking the folder again while the other holder is still there must not empty it, unlike the
    // first PrepareTempFolder above.
    ASSERT_TRUE(PrepareTempFolder());
    EXPECT_TRUE(fs::exists(folder + "/_M_B_K.$$$"));
    ::close(other);
    // The last one out empties it.
    ReleaseTempFolder();
    EXPECT_FALSE(fs::exists(folder + "/_M_B_K.$$$"));
    // Only the contents go; the folder itself stays for the next run.
    EXPECT_TRUE(fs::is_directory(folder));
}

// After ten additions f10 to f3 remain. Moving f5 to the front gives f5, f10, f9, f8, f7, f6, f4,
// f3, which is why f4 and f3 stand at 6 and 7.
TEST_F(BackupTest, RecentFilesKeepEightAcrossALoad) {
    CRecentFileList list;
    for (int i = 1; i <= 10; ++i) list.Add(("/d/f" + std::to_string(i) + ".tif").c_str());
    list.Add("/d/f5.tif");  // moves to the front
    CRecentFileList again;
    // No call to save comes before this: Add has already written the list to the settings, and so
    // does Remove further down.
    again.Load();
    ASSERT_EQ(again.GetSize(), 8);
    EXPECT_EQ(again[0], "/d/f5.tif");
    EXPECT_EQ(again[1], "/d/f10.tif");
    EXPECT_EQ(again[6], "/d/f4.tif");
    EXPECT_EQ(again[7], "/d/f3.tif");
    again.Remove(0);
    CRecentFileList third;
    third.Load();
    EXPECT_EQ(third.GetSize(), 7);
    EXPECT_EQ(third[0], "/d/f10.tif");
    EXPECT_EQ(third.MenuText(0), "&1 /d/f10.tif");
    third.Add(("/very/long/folder/name/that/goes/on/and/on/and/on/further/still/" +
               std::string("drawing.tif"))
                  .c_str());
    // The menu text shortens a long path in the middle with "..." and keeps the file name whole.
    const std::string text = third.MenuText(0);
    EXPECT_LE(text.size(), 66u);
    EXPECT_NE(text.find("..."), std::string::npos);
    EXPECT_EQ(text.substr(text.size() - 12), "/drawing.tif");
}

TEST_F(BackupTest, RestoredPathsStayOffTheRecentList) {
    // Installs the hook that fills the recent list, so the restore has a way to add paths and the
    // 0 below means something. The later AddToRecentFileList shows that the hook works.
    commandUi_.Ui().recentFile = &AddToApplicationRecentFiles;
    RecentFiles().Load();
    Drawing(1, "/d/one.rvx", "one.rvx");
    Host host(this);
    boxes_.fallback = IDOK;
    ASSERT_TRUE(OnBackupSave(host));
    docs.clear();
    EXPECT_EQ(OnBackupRestore(host), 1);
    EXPECT_EQ(RecentFiles().GetSize(), 0);
    AddToRecentFileList("/d/opened.tif");
    EXPECT_EQ(RecentFiles().GetSize(), 1);
    // RecentFiles() is shared by the whole process, so the entry is taken out again for the tests
    // that follow.
    RecentFiles().Remove(0);
}

// Margins are cut to whole millimetres before the unit is applied: 12.7 becomes 12, which is 1200
// hundredths of a millimetre or 472 thousandths of an inch. Coming back, 472 gives 11.99 mm and is
// rounded to 12.
TEST_F(BackupTest, PageSetupGivesMillimetresWhateverTheDialogUnit) {
    CPageSetupMm mm;
    mm.width = 297;
    mm.height = 210;
    mm.orientation = 0;
    mm.margins[0] = 12.7;
    mm.margins[1] = 5;
    for (BOOL inch : {FALSE, TRUE}) {
        SCOPED_TRACE(inch ? "inch" : "mm");
        const CPageSetupValues v = PageSetupToDialog(mm, inch);
        if (inch) {
            EXPECT_EQ(v.paperWidth, 11693);  // thousandths of an inch
            EXPECT_EQ(v.margins[0], 472);    // 12 mm
        } else {
            EXPECT_EQ(v.paperWidth, 29700);
            EXPECT_EQ(v.margins[0], 1200);
        }
        const CPageSetupMm back = PageSetupFromDialog(v);
        EXPECT_EQ(back.width, 297);
        EXPECT_EQ(back.height, 210);
        EXPECT_EQ(back.orientation, 0);
        EXPECT_EQ(back.margins[0], 12.0);
        EXPECT_EQ(back.margins[1], 5.0);
    }
    // With Save the defaults go to paper.ini in millimetres.
    CPageSetupValues inchValues;
    inchValues.inch = TRUE;
    // 16535 thousandths of an inch are 419.99 mm, so the stored width of 420 also depends on
    // rounding.
    inchValues.paperWidth = 16535;  // 420 mm
    inchValues.paperHeight = 11693;
    inchValues.margins[2] = 394;  // 10 mm
    CAppSettings settings = DefaultAppSettings();
    EXPECT_TRUE(ApplyPageSetup(settings, nullptr, PageSetupFromDialog(inchValues), TRUE));
    EXPECT_EQ(settings.m_PaperSettings.m_nWidth, 420);
    // Read into a separate object, so the values checked come from the file and not from the
    // settings just changed.
    CAppSettings stored;
    LoadPaperSettings(stored);
    EXPECT_EQ(stored.m_PaperSettings.m_nPaper, kPaperCustom);
    EXPECT_EQ(stored.m_PaperSettings.m_nWidth, 420);
    EXPECT_EQ(stored.m_PaperSettings.m_nHeight, 297);
    EXPECT_EQ(stored.m_PaperSettings.m_dMarginRight, 10.0);
}

// Margins that use up the whole side are refused already: 400 + 440 equals the width of 840, while
// 400 + 439 leaves one millimetre and passes with message 0.
TEST_F(BackupTest, NewDrawingMarginsMustLeavePaper) {
    struct Case {
        int paper, orientation, customWidth, customHeight;
        double left, top, right, bottom;
        UINT message;
    };
    // For the custom size the orientation decides which side is the width: 300 x 200 in portrait
    // is 200 wide, so 150 + 50 leaves nothing.
    const Case cases[] = {
        {4, 1, 0, 0, 400, 0, 440, 0, kMsgMarginsTooWide},  // A1 landscape: 840 wide
        {4, 1, 0, 0, 400, 0, 439, 0, 0},
        {1, 0, 0, 0, 0, 150, 0, 150, kMsgMarginsTooHigh},  // A4 portrait: 297 high
        {1, 0, 0, 0, 100, 100, 100, 96, 0},
        {12, 1, 300, 200, 0, 100, 0, 100, kMsgMarginsTooHigh},  // custom, landscape 300 x 200
        {12, 0, 300, 200, 150, 0, 50, 0, kMsgMarginsTooWide},   // custom, portrait 200 x 300
    };
    for (const Case& c : cases) {
        // Paper and orientation in one number: 121 is paper 12 in landscape.
        SCOPED_TRACE(c.paper * 10 + c.orientation);
        CNewDocumentValues v;
        v.paper = c.paper;
        v.orientation = c.orientation;
        v.customWidth = c.customWidth;
        v.customHeight = c.customHeight;
        v.margins[0] = c.left;
        v.margins[1] = c.top;
        v.margins[2] = c.right;
        v.margins[3] = c.bottom;
        EXPECT_EQ(CheckNewDocumentMargins(v), c.message);
    }
}

// The result is the number of files written, 2 at first and 0 once both exist, even for a program
// at another path. The blank in the first path shows that Exec quotes the program.
TEST_F(BackupTest, DesktopFileTypesAreWrittenOnlyWhenMissing) {
    const fs::path data = dir_ / "data";
    setenv("XDG_DATA_HOME", data.c_str(), 1);
    EXPECT_EQ(RegisterShellFileTypes("/opt/vq 1/varnelquist"), 2);
    const std::string desktop = Read((data / "applications/varnelquist.desktop").string());
    EXPECT_NE(desktop.find("Exec=\"/opt/vq 1/varnelquist\" %F\n"), std::string::npos);
    EXPECT_NE(desktop.find("MimeType=application/x-varnelquist;"), std::string::npos);
    const std::string mime = Read((data / "mime/packages/varnelquist.xml").string());
    for (const char* glob : {"*.rvx", "*.rvz", "*.rvd"})
        EXPECT_NE(mime.find(glob), std::string::npos) << glob;
    WriteBytes((data / "applications/varnelquist.desktop").string(), "the user's own");
    EXPECT_EQ(RegisterShellFileTypes("/elsewhere/varnelquist"), 0);
    EXPECT_EQ(Read((data / "applications/varnelquist.desktop").string()), "the user's own");
    // TearDown drops only XDG_CONFIG_HOME, so this variable has to be cleared here.
    unsetenv("XDG_DATA_HOME");
}

TEST_F(BackupTest, SingleInstanceNameBelongsToTheUserAndTheSettingsFolder) {
    const std::string name = SingleInstanceName();
    // rfind with position 0 finds the text only at the very start, so this checks the prefix with
    // the user id in it.
    EXPECT_EQ(name.rfind("VarnelquistVer1001ZqwOrvik-" + std::to_string(::getuid()) + "-", 0), 0u);
    setenv("XDG_CONFIG_HOME", (dir_ / "other").c_str(), 1);
    // Works out the settings paths again for the new folder; the user is the same, so the name can
    // differ only through the folder.
    InitSettingsPaths(AppSettings());
    EXPECT_NE(SingleInstanceName(), name);
}

}  // namespace
