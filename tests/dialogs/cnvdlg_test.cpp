// The output dialogs' rules: the name and type a single output takes, what goes into the
// conversion parameters, the switches that exclude each other, and the batch dialog's
// unit change.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "dialogs/cnvdlg.h"
#include "exchange/cnvparam.h"
#include "platform/msgbox.h"

namespace {

class CnvDialogTest : public ::testing::Test {
protected:
    void SetUp() override { AppSettings() = DefaultAppSettings(); }
    void TearDown() override { AppSettings() = DefaultAppSettings(); }
    CMessageBoxRecorder boxes_;
    CScopedMessageBoxService scoped_{&boxes_};
};

TEST_F(CnvDialogTest, SingleOutputTakesTheTypeAndItsRules) {
    const std::string dir = ::testing::TempDir() + "cnvdlg_single";
    std::filesystem::create_directories(dir);
    CDlgCnvSingle dlg(CString(dir + "/plan"), 3);  // R12J DWG
    dlg.m_layerNames = 1;
    dlg.m_image = 1;
    ASSERT_FALSE(dlg.Confirm(IDOK));
    dlg.Finish(IDOK);
    EXPECT_EQ(dlg.Target().str(), dir + "/plan.dwg");
    EXPECT_EQ(g_CnvParam.outputType, 3);
    EXPECT_EQ(g_CnvParam.enableLayerNames, 0);
    EXPECT_EQ(g_CnvParam.outputRasterImage, 0);

    // A name with ">" is refused and the field shows the type's pattern.
    dlg.m_path = CString(dir + "/a>b");
    const CDlgFailure bad = dlg.Confirm(IDOK);
    EXPECT_EQ(bad.id, 50035u);
    EXPECT_EQ(dlg.m_path.str(), "*.dwg");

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
    CDlgCnvSingle dlg(CString("/tmp/x"), 5);  // text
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
    CDlgCnvMulti dlg;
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
    EXPECT_EQ(g_CnvParam.outputRasterImage, 0);
}

}  // namespace
