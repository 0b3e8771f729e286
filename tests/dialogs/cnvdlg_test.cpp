// The output dialogs' rules: the name and type a single output takes, what goes into the
// conversion parameters, the switches that exclude each other, and the batch dialog's
// unit change.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "dialogs/cnvdlg.h"
#include "dialogs/filedlg.h"
#include "document/dlgservice.h"
#include "document/document.h"
#include "exchange/cnvparam.h"
#include "platform/msgbox.h"

namespace {

class CnvDialogTest : public ::testing::Test {
protected:
    // The batch conversion and the document's output command read the application's
    // settings deep down: fresh ones for each test, and the ones before put back after it.
    CAppSettingsScope m_settings;
    // The settings whose conversion parameters the dialogs are handed and edit.
    CAppSettings m_values = DefaultAppSettings();
    CMessageBoxRecorder boxes_;
    CScopedMessageBoxService scoped_{&boxes_};
};

TEST_F(CnvDialogTest, SingleOutputTakesTheTypeAndItsRules) {
    const std::string dir = ::testing::TempDir() + "cnvdlg_single";
    std::filesystem::create_directories(dir);
    CDlgCnvSingle dlg(m_values, CString(dir + "/plan"), 3);  // R12J DWG
    dlg.m_layerNames = 1;
    dlg.m_image = 1;
    ASSERT_FALSE(dlg.Confirm(IDOK));
    dlg.Finish(IDOK);
    EXPECT_EQ(dlg.Target().str(), dir + "/plan.dwg");
    EXPECT_EQ(m_values.m_CnvParam.outputType, 3);
    EXPECT_EQ(m_values.m_CnvParam.enableLayerNames, 0);
    EXPECT_EQ(m_values.m_CnvParam.outputRasterImage, 0);

    // A name with ">" or a wildcard is never written: it is refused and the field shows
    // the type's pattern in the folder named.
    for (const char* name : {"/a>b", "/*.dxf", "/plan?", "/a*b.dwg"}) {
        SCOPED_TRACE(name);
        dlg.m_path = CString(dir + name);
        const CDlgFailure bad = dlg.Confirm(IDOK);
        EXPECT_EQ(bad.id, 50035u);
        EXPECT_EQ(dlg.m_path.str(), dir + "/*.dwg");
    }
    EXPECT_TRUE(std::filesystem::is_empty(dir));

    // An existing file is replaced only when the user agrees.
    std::ofstream(dir + "/old.dxf") << "old";
    dlg.m_path = CString(dir + "/old");
    dlg.m_type = 0;
    boxes_.answers = {IDNO};
    EXPECT_TRUE(dlg.Confirm(IDOK));
    boxes_.answers = {IDYES};
    EXPECT_FALSE(dlg.Confirm(IDOK));
    EXPECT_EQ(dlg.Target().str(), dir + "/old.dxf");
    std::filesystem::remove_all(dir);
}

TEST_F(CnvDialogTest, SingleOutputSwitchesFollowTheType) {
    CDlgCnvSingle dlg(m_values, CString("/tmp/x"), 5);  // text
    dlg.OnChanged(CDlgCnvSingle::kType);
    EXPECT_FALSE(dlg.Field(CDlgCnvSingle::kBlocks)->enabled);
    EXPECT_FALSE(dlg.Field(CDlgCnvSingle::kCut)->enabled);
    EXPECT_FALSE(dlg.Field(CDlgCnvSingle::kCutCount)->enabled);
    dlg.m_type = 0;
    dlg.m_image = 1;
    dlg.OnChanged(CDlgCnvSingle::kImage);
    EXPECT_FALSE(dlg.Field(CDlgCnvSingle::kVectorOnly)->enabled);
    dlg.m_image = 0;
    dlg.m_vectorOnly = 1;
    dlg.OnChanged(CDlgCnvSingle::kVectorOnly);
    EXPECT_FALSE(dlg.Field(CDlgCnvSingle::kImage)->enabled);
    EXPECT_TRUE(dlg.Field(CDlgCnvSingle::kVectorOnly)->enabled);
}

TEST_F(CnvDialogTest, BatchUnitChangeConvertsTheLengths) {
    CDlgCnvMulti dlg(m_values);
    dlg.m_filterW = 25.4;
    dlg.m_unit = 1;
    dlg.OnChanged(CDlgCnvMulti::kUnit);
    EXPECT_NEAR(dlg.m_filterW, 1.0, 1e-9);
    EXPECT_FALSE(dlg.Field(CDlgCnvMulti::kConvert)->enabled);
    dlg.AddInputs({CString("/scan/a.tif"), CString()});
    EXPECT_EQ(dlg.m_inputs.size(), 1u);
    EXPECT_TRUE(dlg.Field(CDlgCnvMulti::kConvert)->enabled);
    // A folder that takes no file stops the conversion before any file.
    dlg.m_folder = CString("/nonexistent/folder");
    const CBatchReport r = dlg.Convert();
    EXPECT_TRUE(r.written.empty());
    ASSERT_EQ(boxes_.calls.size(), 1u);
    EXPECT_EQ(boxes_.calls[0].id, 50028u);
    EXPECT_EQ(m_values.m_CnvParam.outputRasterImage, 0);
}

}  // namespace

TEST(WorkFolder, AnUnsetOrMissingWorkFolderFallsToTheDocumentsFolder) {
    const std::string home = ::testing::TempDir() + "cnvdlg_home";
    std::filesystem::remove_all(home);
    std::filesystem::create_directories(home + "/work");
    const char* oldHome = std::getenv("HOME");
    const std::string keptHome = oldHome ? oldHome : "";
    const char* oldDocs = std::getenv("XDG_DOCUMENTS_DIR");
    const std::string keptDocs = oldDocs ? oldDocs : "";
    ::setenv("HOME", home.c_str(), 1);
    ::unsetenv("XDG_DOCUMENTS_DIR");

    // Without a documents folder: home; with one: it. A work folder that exists wins.
    EXPECT_EQ(WorkFolderOrDefault(CString("/")).str(), home + "/");
    std::filesystem::create_directories(home + "/Documents");
    for (const char* work : {"", "/", "/no/such/folder/"})
        EXPECT_EQ(WorkFolderOrDefault(CString(work)).str(), home + "/Documents/") << work;
    EXPECT_EQ(WorkFolderOrDefault(CString(home + "/work")).str(), home + "/work/");

    if (oldHome) ::setenv("HOME", keptHome.c_str(), 1);
    if (oldDocs) ::setenv("XDG_DOCUMENTS_DIR", keptDocs.c_str(), 1);
    std::filesystem::remove_all(home);
}

// Records the name the single output's dialog proposes, and cancels it.
class ProposalDialogs : public CDialogService {
public:
    CString proposed;

protected:
    int RunForm(CDialogModel& model) override {
        if (auto* single = dynamic_cast<CDlgCnvSingle*>(&model)) proposed = single->m_path;
        return IDCANCEL;
    }
};

TEST_F(CnvDialogTest, SingleOutputOfAnUnsavedDrawingProposesARealFolder) {
    const std::string home = ::testing::TempDir() + "cnvdlg_proposal";
    std::filesystem::create_directories(home + "/Documents");
    const char* oldHome = std::getenv("HOME");
    const std::string keptHome = oldHome ? oldHome : "";
    ::setenv("HOME", home.c_str(), 1);
    const char* oldDocs = std::getenv("XDG_DOCUMENTS_DIR");
    const std::string keptDocs = oldDocs ? oldDocs : "";
    ::unsetenv("XDG_DOCUMENTS_DIR");
    CQvelDoc doc;  // never saved: no path
    ProposalDialogs dialogs;
    AppSettings().m_strWorkDirectory = "/";  // the work folder as an unset setting reads
    doc.SetDialogs(&dialogs);
    doc.OnConvertSingle();
    EXPECT_EQ(dialogs.proposed.str(), home + "/Documents/*.dxf");
    if (oldHome) ::setenv("HOME", keptHome.c_str(), 1);
    if (oldDocs) ::setenv("XDG_DOCUMENTS_DIR", keptDocs.c_str(), 1);
    std::filesystem::remove_all(home);
}

TEST_F(CnvDialogTest, BatchDialogConvertsWithItsOwnButtonOnly) {
    CDlgCnvMulti dlg(m_values);
    EXPECT_FALSE(dlg.HasOk());
    EXPECT_EQ(dlg.CancelText(), "ｷｬﾝｾﾙ");
    ASSERT_NE(dlg.Field(CDlgCnvMulti::kConvert), nullptr);
    EXPECT_EQ(dlg.Field(CDlgCnvMulti::kConvert)->label, "変換(&B)");
    EXPECT_EQ(dlg.Field(CDlgCnvMulti::kConvert)->closeCode, 0);  // the dialog stays open
}
