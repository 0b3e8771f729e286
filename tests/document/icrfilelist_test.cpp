// The list of open pattern sets: the default file, closing one or all sets, text angles.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "document/icrfilelist.h"
#include "platform/msgbox.h"
#include "raster/reditctx.h"
#include "recognition/icr/icr.h"
#include "settings/settings.h"

namespace {

namespace fs = std::filesystem;

// Gives each test a folder named after it, holding separate settings and program folders, so
// copying the default file and saving sets touch nothing of the user's.
class IcrFileList : public ::testing::Test {
protected:
    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        dir_ = fs::path(::testing::TempDir()) / ("vq_icrlist_" + std::string(info->name()));
        // A run that stopped before TearDown may have left files here, and an old default.icr
        // among the settings would upset the first test.
        fs::remove_all(dir_);
        fs::create_directories(dir_ / "config");
        fs::create_directories(dir_ / "data");
        // Both locations are redirected before InitSettingsPaths runs, so that the paths it sets
        // up are the test's own.
        setenv("XDG_CONFIG_HOME", (dir_ / "config").c_str(), 1);
        SetProgramFolder((dir_ / "data").c_str());
        InitSettingsPaths(AppSettings());
    }
    void TearDown() override {
        unsetenv("XDG_CONFIG_HOME");
        SetProgramFolder(nullptr);
        fs::remove_all(dir_);
    }
    // The stream creates or empties the file and closes it as the temporary ends, leaving zero
    // bytes; the size checks below count from that.
    static void Touch(const fs::path& p) { std::ofstream(p, std::ios::binary).flush(); }
    fs::path dir_;
    // The pattern commands run on an edit context of the test's own.
    RasterEditEngine engine_;
    // Declared after engine_, so it is bound once the engine exists and released before the engine
    // is destroyed.
    RasterEditScope bound_{engine_};
};

TEST_F(IcrFileList, TheDefaultFileIsCopiedOnceAndWhatWasLearntIsSavedAtTheEnd) {
    Touch(dir_ / "data" / "default.icr");
    const fs::path target = fs::path(GetSettingsFolder()) / "default.icr";
    {
        CIcrFileList list;
        ASSERT_TRUE(list.LoadDefault());
        ASSERT_TRUE(fs::exists(target));
        EXPECT_EQ(list.Path(0), target.string());
        list.SetTraining(-1, 1);
        EXPECT_EQ(list.Training(0), 1);
        // The free icr functions work on the engine bound here. Being declared after list, this
        // binding ends before the list's destructor saves.
        IcrEngineScope sets(list.Engine());
        IcrPatternSet* set = icrFindSet(list.Handle(0));
        ASSERT_NE(set, nullptr);
        EXPECT_EQ(set->training, 1);
        IcrPattern learnt;
        learnt.id[0] = 'A';
        learnt.gsize = learnt.size = 20;
        set->patterns.push_front(learnt);
    }  // the list's end saves and closes every set
    // The copy started empty, so these bytes come from the save of the one learnt pattern.
    EXPECT_EQ(fs::file_size(target), 20u + 416u);
    // A second start opens the copy, not the program folder's file.
    fs::remove(dir_ / "data" / "default.icr");
    CIcrFileList again;
    ASSERT_TRUE(again.LoadDefault());
    IcrEngineScope sets(again.Engine());
    EXPECT_EQ(icrFindSet(again.Handle(0))->patterns.size(), 1u);
}

TEST_F(IcrFileList, ClosingOneSetMovesTheLaterOnesDownWithoutSaving) {
    CIcrFileList list;
    for (const char* name : {"a.icr", "b.icr", "c.icr"}) {
        Touch(dir_ / name);
        ASSERT_TRUE(list.Open((dir_ / name).c_str()));
    }
    // Handles are noted before the close, to show that b and c keep theirs while their indexes
    // drop from 1 and 2 to 0 and 1.
    const int b = list.Handle(1), c = list.Handle(2);
    IcrEngineScope sets(list.Engine());
    // An unsaved change to a.icr: had Close saved it, the file would no longer be 0 bytes.
    icrFindSet(list.Handle(0))->patterns.emplace_back();
    list.Close(0);
    ASSERT_EQ(list.Count(), 2);
    EXPECT_EQ(list.Handle(0), b);
    EXPECT_EQ(list.Handle(1), c);
    EXPECT_EQ(list.Path(0), (dir_ / "b.icr").string());
    EXPECT_EQ(fs::file_size(dir_ / "a.icr"), 0u);
    EXPECT_EQ(icrOpenSets().size(), 2u);

    CMessageBoxRecorder recorder;
    CScopedMessageBoxService scoped(&recorder);
    // A missing file fails silently here, while Open shows one message; neither adds an entry.
    EXPECT_FALSE(list.OpenIfReadable((dir_ / "missing.icr").c_str()));
    EXPECT_TRUE(recorder.calls.empty());
    EXPECT_FALSE(list.Open((dir_ / "missing.icr").c_str()));
    ASSERT_EQ(recorder.calls.size(), 1u);
    EXPECT_EQ(recorder.calls[0].id, 50014u);
    EXPECT_EQ(list.Count(), 2);
}

TEST_F(IcrFileList, TextAnglesAreRoundedAndKeptOnce) {
    CIcrFileList list;
    IcrEngineScope sets(list.Engine());
    EXPECT_TRUE(list.AddTextAngle(44.6));
    // 44.6 and 45.2 both round to 45, so the second call succeeds without adding an entry.
    EXPECT_TRUE(list.AddTextAngle(45.2));
    ASSERT_EQ(list.AngleCount(), 1);
    EXPECT_EQ(list.Angle(0), 45);
    EXPECT_EQ(icrAngles(), std::vector<std::int16_t>{45});
    // Replaces the angles the recogniser uses, 89.5 becoming 90, but leaves the list's own 45 for
    // RestoreTextAngles to put back.
    EXPECT_TRUE(list.SetTextAngle(89.5));
    EXPECT_EQ(icrAngles(), std::vector<std::int16_t>{90});
    EXPECT_EQ(list.AngleCount(), 1);
    EXPECT_TRUE(list.RestoreTextAngles());
    EXPECT_EQ(icrAngles(), std::vector<std::int16_t>{45});
    // Adds 100 to 457, none equal to 45 and not wrapped at 360, so 1 + 358 gives 359 entries. The
    // list is then full and refuses 7, a new value.
    for (int a = 0; a < 358; ++a) ASSERT_TRUE(list.AddTextAngle(a + 100));
    EXPECT_EQ(list.AngleCount(), 359);
    EXPECT_FALSE(list.AddTextAngle(7));
}

// A list in a scope stands in for the application's, with a recogniser of its own: what
// one list opened is not among another's sets.
TEST_F(IcrFileList, AScopedListStandsInForTheApplicationsWithSetsOfItsOwn) {
    CIcrFileList* const app = &GetIcrFileList();
    Touch(dir_ / "a.icr");
    {
        CIcrFileListScope scope;
        ASSERT_EQ(&GetIcrFileList(), &scope.List());
        ASSERT_TRUE(GetIcrFileList().Open((dir_ / "a.icr").c_str()));
        {
            CIcrFileListScope inner;
            EXPECT_EQ(GetIcrFileList().Count(), 0);
            IcrEngineScope sets(inner.List().Engine());
            EXPECT_TRUE(icrOpenSets().empty());
        }
        // Ending the inner scope brings back the outer list, not the application's, with its one
        // set still open.
        EXPECT_EQ(&GetIcrFileList(), &scope.List());
        IcrEngineScope sets(scope.List().Engine());
        EXPECT_EQ(icrOpenSets().size(), 1u);
    }
    EXPECT_EQ(&GetIcrFileList(), app);
    IcrEngineScope sets(app->Engine());
    EXPECT_TRUE(icrOpenSets().empty());
}

}  // namespace
