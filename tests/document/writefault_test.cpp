// Every writer on a full disk and into a folder it may not write: the save fails, the user
// is told, the old files stay byte for byte and no temporary file is left. Each save runs
// in a child process, under a file-size limit (a full disk as the writers see it) or
// without the rights to write into the folder, whoever runs the tests.
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "docfile_fixture.h"
#include "document/appcore.h"
#include "document/backup.h"
#include "document/convoutput.h"
#include "elements/text.h"
#include "exchange/cnvparam.h"
#include "platform/strings.h"
#include "settings/settings.h"
#include "support/childrun.h"

namespace {

namespace fs = std::filesystem;
using dftest::DocFileTest;

// Gives each test an output folder and a configuration folder of its own under dir_, so that
// taking away a folder's write right or comparing its file list touches nothing outside the test.
class WriteFaultTest : public DocFileTest {
protected:
    void SetUp() override {
        DocFileTest::SetUp();
        out_ = dir_ / "out";
        fs::create_directories(out_);
        fs::create_directories(dir_ / "cfg");
        // Set before InitSettingsPaths, so that the settings paths are worked out with the test's
        // folder in place and not the user's own configuration.
        setenv("XDG_CONFIG_HOME", (dir_ / "cfg").c_str(), 1);
        InitSettingsPaths(AppSettings());
    }
    // Both folders get their write right back before any cleanup, because entries cannot be
    // deleted from a folder left at 0555.
    void TearDown() override {
        ::chmod(out_.c_str(), 0755);
        ::chmod(GetSettingsFolder().c_str(), 0755);
        ReleaseTempFolder();
        unsetenv("XDG_CONFIG_HOME");
        DocFileTest::TearDown();
    }
    std::string Out(const char* name) const { return (out_ / name).string(); }
    // The names are sorted because directory_iterator gives no fixed order, and two listings are
    // later compared as whole vectors.
    static std::vector<std::string> FilesIn(const fs::path& folder) {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename());
        std::sort(names.begin(), names.end());
        return names;
    }
    // A drawing whose content depends on `version`, with elements.
    static void Drawing(CQvelDoc& doc, int version) {
        Build(doc, {{96 + 32 * version, 64, {{4, 4, 20 + version, 30}}},
                    {96 + 32 * version, 64, {{60, 40, 70, 50}}}});
        // Version 0 adds one line and version 1 adds 21, and the width grows from 96 to 128. A
        // version 1 save that reached the old file would therefore show in the byte comparison.
        for (int i = 0; i <= version * 20; ++i) AddLine(doc, i, 1, i + 5, 10, 0);
    }

    fs::path out_;
};

// Each writer first saves version 0 normally, which gives the old files. Version 1 is then saved
// in a child process under each fault, and the parent checks the result, the messages, the bytes
// and the folder listing.
TEST_F(WriteFaultTest, AFullDiskOrAReadOnlyFolderKeepsTheOldFilesAndTellsTheUser) {
    struct Writer {
        const char* what;
        std::vector<std::string> files;  // in the folder of the first
        // Called with 0 for the good save and 1 for the faulted one; true means the writer
        // reported success.
        std::function<bool(int version)> save;
        std::vector<UINT> asked = {};  // questions every save asks first
        // Expected after the good save only; under a fault kMsgCannotSave takes its place.
        std::vector<UINT> done = {};   // what a save that succeeds says
    };
    const std::string settings = GetSettingsFolder();
    // A document save by the target's extension.
    auto saveAs = [&](const char* name) {
        // The name is captured by value since the parameter is gone once saveAs returns; the
        // string literals it points to live on.
        return [this, name](int v) {
            CQvelDoc doc;
            Drawing(doc, v);
            boxes_.answers = {IDNO};  // a TIFF: the layers merged into one page
            return doc.OnSaveDocument(Out(name).c_str()) != FALSE;
        };
    };
    // The order matters: the writers share out_, and the dxf entry expects a question about an
    // existing plan.tif even on its first save. That file comes from the tif entry before it.
    const std::vector<Writer> writers = {
        {"rvx", {Out("plan.rvx")}, saveAs("plan.rvx")},
        {"rvz", {Out("plan.rvz")}, saveAs("plan.rvz")},
        {"rvd with its rvr", {Out("plan.rvd"), Out("plan.rvr")}, saveAs("plan.rvd")},
        {"a page into a tif", {Out("plan.tif")}, saveAs("plan.tif"), {kMsgKeepLayersPrompt}},
        {"pcx", {Out("plan.pcx")}, saveAs("plan.pcx")},
        {"bmp", {Out("plan.bmp")}, saveAs("plan.bmp")},
        {"dxf with its image",
         {Out("plan.dxf"), Out("plan.tif")},
         [&](int v) {
             CAppSettings withImage = DefaultAppSettings();
             withImage.m_CnvParam.outputRasterImage = 1;
             CQvelDoc doc(withImage);
             Drawing(doc, v);
             boxes_.answers = {IDYES};  // the image there may be replaced
             return doc.ExportDrawing(Out("plan.dxf").c_str()) != FALSE;
         },
         {0}},  // the Save As question (a text of its own) on the existing image
        {"text export",
         {Out("notes.txt")},
         [&](int v) {
             CQvelDoc doc;
             Drawing(doc, v);
             auto* t = new CVecText;
             t->m_strText = std::string(40 + 20 * v, 'A').c_str();
             t->m_dHeight = 3.0;
             t->m_dWidth = 6.0;
             t->m_ptDir = CDPoint(1, 0);
             // A refused element also returns false, but without a message, so under a fault the
             // check of the message ids still tells it from a failed save.
             if (doc.m_elements.Add(std::unique_ptr<CVecElement>(t)) <= 0) return false;
             return ExportTextFile(doc, Out("notes.txt").c_str()) != FALSE;
         }},
        {"conversion parameters",
         {Out("plan.cnv")},
         [&](int v) {
             // The parameter file is written from the application's record.
             AppSettings().m_CnvParam.polylineCutCount = 2 + v;
             SetCnvFileChooser([&](const CCnvFileDialogRequest&, CString* path) {
                 *path = Out("plan.cnv").c_str();
                 return TRUE;
             });
             // The result is kept so that the chooser, which refers to this call's locals, is
             // removed before returning.
             const bool ok = CCnvParamFile::SaveAs() != FALSE;
             SetCnvFileChooser(nullptr);
             return ok;
         }},
        {"settings values",
         {GetSettingsIniPath()},
         [&](int v) {
             CAppSettings values;
             values.m_nSurveyMode = v;
             return SaveDefaultSettings(values) != FALSE;
         }},
        {"recent files",
         {GetSettingsIniPath()},
         [&](int v) {
             CRecentFileList list;
             return list.Add(v ? "/b/new.rvx" : "/a/old.rvx") != FALSE;
         }},
        {"paper",
         {settings + "paper.ini"},
         [&](int v) {
             CPageSetupMm mm;
             mm.width = 297 + v;
             mm.height = 210;
             CAppSettings paper = DefaultAppSettings();
             return ApplyPageSetup(paper, nullptr, mm, TRUE) != FALSE;
         }},
        {"temporary save",
         {GetBackupListPath()},
         [&](int v) {
             struct Host : CBackupHost {
                 CQvelDoc doc;
                 // The pointer is to the host's own member, so it is valid only while host lives,
                 // which covers the OnBackupSave call.
                 std::vector<CQvelDoc*> OpenDocuments() override { return {&doc}; }
                 std::unique_ptr<CQvelDoc> MakeDocument() override { return nullptr; }
                 void ShowDocument(std::unique_ptr<CQvelDoc>) override {}
             } host;
             Drawing(host.doc, v);
             boxes_.answers = {IDOK};
             return OnBackupSave(host) != FALSE;
         },
         {kMsgBackupPrompt},
         {kMsgBackupDone}},
    };
    struct Fault {
        const char* what;
        std::function<bool(const fs::path& folder)> inChild;
        bool readOnlyFolder;
    };
    const Fault faults[] = {
        {"full disk", [](const fs::path&) { return childrun::FullDisk(); }, false},
        {"read-only folder", [](const fs::path& f) { return childrun::ReadOnly(f); }, true}};
    for (const Writer& w : writers) {
        SCOPED_TRACE(w.what);
        const fs::path folder = fs::path(w.files.front()).parent_path();
        // Drops the previous writer's messages, so that Ids() holds just those of this save.
        boxes_.calls.clear();
        ASSERT_TRUE(w.save(0));
        std::vector<UINT> saved = w.asked;
        saved.insert(saved.end(), w.done.begin(), w.done.end());
        ASSERT_EQ(Ids(), saved);
        std::vector<std::vector<char>> before;
        for (const auto& f : w.files) before.push_back(dftest::ReadBytes(f));
        // Taken after the good save, so it also lists what earlier writers left in the same
        // folder.
        const std::vector<std::string> names = FilesIn(folder);
        for (const Fault& fault : faults) {
            SCOPED_TRACE(fault.what);
            // The folder is closed only around the child run and reopened before the checks, since
            // a failing ASSERT leaves the test at once.
            if (fault.readOnlyFolder) ::chmod(folder.c_str(), 0555);
            const childrun::Outcome o = childrun::Run([&] { return w.save(1); }, boxes_,
                                                      [&] { return fault.inChild(folder); });
            ::chmod(folder.c_str(), 0755);
            // Without this, a save that met no fault would be judged as if it had.
            ASSERT_TRUE(o.faulted) << "the fault could not be made in " << folder;
            EXPECT_TRUE(o.ended);
            EXPECT_FALSE(o.result);
            // For the temporary save this gives kMsgBackupPrompt, then kMsgCannotSave, and no
            // kMsgBackupDone.
            std::vector<UINT> told = w.asked;
            told.push_back(kMsgCannotSave);
            EXPECT_EQ(o.ids, told);
            for (std::size_t i = 0; i < w.files.size(); ++i)
                EXPECT_TRUE(dftest::ReadBytes(w.files[i]) == before[i]) << w.files[i];
            // An equal listing means that no temporary file was left and that no old file was
            // removed or renamed.
            EXPECT_EQ(FilesIn(folder), names);
        }
    }
}

}  // namespace
