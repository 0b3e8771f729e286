// "文字認識イメージ" over a scripted engine's result: what it opens with, the string update
// with the current font and the fixed size, the learn marks, recognising again with
// another character kind, and the picture of the area.
#include "dialogs/ocrimageexdlg.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "document/dibdc.h"
#include "platform/msgbox.h"
#include "recognition/fakebackend.h"
#include "recognition/ocrengine.h"
#include "settings/settings.h"

namespace {

class OcrImageEx : public ::testing::Test {
protected:
    void SetUp() override {
        // The engine keeps its user dictionary in the settings folder.
        // One folder per test: the tests may run side by side.
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        m_root = ::testing::TempDir() + "vq_ocrimageex_" + info->name() + "/";
        std::filesystem::remove_all(m_root);
        std::filesystem::create_directories(m_root + "data");
        setenv("XDG_CONFIG_HOME", (m_root + "config").c_str(), 1);
        SetProgramFolder((m_root + "data").c_str());
        AppSettings() = DefaultAppSettings();
        InitSettingsPaths();
        SetOcrBackendFactory(MakeOcrFakeFactory(m_script));
        m_raster = rastAllocImage(100, 200);
        m_selection = rastAllocRegisterImage(m_raster);
        // A bar where the first line's characters lie.
        for (int y = 22; y < 38; ++y) PutSpanTPicture(m_selection, y, 12, 28, 1);
        ASSERT_EQ(m_engine->PrepareImage(m_raster, m_selection, RECT{0, 0, 200, 100}), 1);
    }
    void TearDown() override {
        m_engine.reset();
        rastFreeImage(m_selection);
        rastFreeImage(m_raster);
        SetOcrBackendFactory(nullptr);
        unsetenv("XDG_CONFIG_HOME");
        SetProgramFolder(nullptr);
        AppSettings() = DefaultAppSettings();
        std::filesystem::remove_all(m_root);
    }
    // Recognises the scripted lines, 20 pixels high.
    void Recognise(const std::vector<std::string>& lines) {
        m_script->results.push_back(OcrFakeLines(lines, 10, 20, 10, 20));
        ASSERT_EQ(OcrRecognizeWorkImage(*m_engine, m_root + "work.tif"), 1)
            << "error " << m_engine->LastError();
    }
    const char* LineText(int i) { return m_engine->GetResult().GetLineText(i, nullptr); }

    std::string m_root;
    std::shared_ptr<COcrFakeScript> m_script = std::make_shared<COcrFakeScript>();
    std::unique_ptr<COcrEngine> m_engine = std::make_unique<COcrEngine>();
    rastImage m_raster = nullptr;
    rastImage m_selection = nullptr;
};

TEST_F(OcrImageEx, OpensOnTheFirstLineWithItsShownHeightAndTheEngineStyle) {
    Recognise({"AB", "CD"});
    m_engine->GetResult().SetLearn(1, 0);
    m_engine->Params().mode = kOcrModeMixed;
    m_engine->Params().charKind = 2;
    m_engine->Params().style = kOcrStyleVertical;
    CDlgOcrImageEx dlg(*m_engine);
    EXPECT_EQ(std::string(dlg.m_strCounter.c_str()), "1/2");
    EXPECT_EQ(std::string(dlg.m_strText.c_str()), "AB");
    EXPECT_EQ(dlg.Field(kFieldOcrLines)->items, (std::vector<std::string>{"AB", "CD"}));
    EXPECT_EQ(dlg.m_bLearn, 1);
    EXPECT_EQ(dlg.m_bLearnAll, 0);
    // 20 pixels on the default paper (297 x 210): -(23 x 1.4143 + 0.5), truncated.
    EXPECT_EQ(m_engine->GetResult().GetLine(0)->font.lfHeight, -33);
    EXPECT_EQ(dlg.m_font.lfHeight, -33);
    // Mode 3 with the alphanumeric kind shows 英数.
    EXPECT_EQ(dlg.m_nKind, CDlgOcrImageEx::Alphanumeric);
    EXPECT_EQ(dlg.m_nDirection, CDlgOcrImageEx::Vertical);
    EXPECT_FALSE(dlg.Field(kFieldOcrFixedSizeMm)->enabled);
}

TEST_F(OcrImageEx, TheStringUpdateGivesTheChosenLineTheTextAndTheCurrentFont) {
    Recognise({"AB", "CD"});
    CDlgOcrImageEx dlg(*m_engine);
    const LOGFONT first = m_engine->GetResult().GetLine(0)->font;
    m_engine->GetResult().GetLine(1)->font.lfWeight = 700;
    dlg.m_nLine = 1;
    ASSERT_TRUE(dlg.OnChanged(kFieldOcrLines));
    EXPECT_EQ(std::string(dlg.m_strCounter.c_str()), "2/2");
    EXPECT_EQ(std::string(dlg.m_strText.c_str()), "CD");
    dlg.m_strText = CString("XY");
    ASSERT_TRUE(dlg.OnChanged(kFieldOcrUpdateText));
    EXPECT_EQ(std::string(LineText(1)), "XY");
    EXPECT_EQ(std::string(LineText(0)), "AB");
    EXPECT_EQ(dlg.Field(kFieldOcrLines)->items, (std::vector<std::string>{"AB", "XY"}));
    // The current font is still line 0's: the line takes it.
    EXPECT_EQ(m_engine->GetResult().GetLine(1)->font.lfWeight, first.lfWeight);
    EXPECT_FALSE(dlg.Confirm(IDOK));
}

TEST_F(OcrImageEx, AFixedSizeBelowTheSmallestIsRefusedAndTheEngineKeepsItsSize) {
    Recognise({"AB"});
    m_engine->SetFixedSize(3.0);
    CDlgOcrImageEx dlg(*m_engine);
    dlg.m_bFixedSize = 1;
    ASSERT_TRUE(dlg.OnChanged(kFieldOcrFixedSize));
    EXPECT_EQ(m_engine->GetFixedSize(), 1);
    EXPECT_TRUE(dlg.Field(kFieldOcrFixedSizeMm)->enabled);
    struct Case {
        double mm;
        bool taken;
        double kept;
    };
    for (const Case c : {Case{0.79, false, 3.0}, Case{0.8, true, 0.8}, Case{2.5, true, 2.5}}) {
        SCOPED_TRACE(c.mm);
        dlg.m_dFixedSizeMm = c.mm;
        dlg.m_strText = CString("AC");
        EXPECT_EQ(dlg.OnChanged(kFieldOcrUpdateText), c.taken);
        const CDlgFailure f = dlg.Confirm(IDOK);
        EXPECT_EQ(static_cast<bool>(f), !c.taken);
        if (f) {
            EXPECT_EQ(f.field, kFieldOcrFixedSizeMm);
            EXPECT_EQ(f.text, "入力した文字サイズが不正です。");
        }
        EXPECT_DOUBLE_EQ(m_engine->GetFixedSizeMm(), c.kept);
        // The text is stored before the size is looked at.
        EXPECT_EQ(std::string(LineText(0)), "AC");
    }
    // OK itself is never refused once the refusal has been told.
    EXPECT_FALSE(dlg.Confirm(IDOK));
}

TEST_F(OcrImageEx, LearnMarksFollowTheBoxes) {
    Recognise({"AB", "CD", "EF"});
    CDlgOcrImageEx dlg(*m_engine);
    COcrResult& r = m_engine->GetResult();
    EXPECT_EQ(dlg.m_bLearnAll, 1);
    ASSERT_TRUE(dlg.OnChanged(kFieldOcrLearnNone));
    EXPECT_EQ(r.GetLearn(0) + r.GetLearn(1) + r.GetLearn(2), 0);
    EXPECT_EQ(dlg.m_bLearn, 0);
    EXPECT_EQ(dlg.m_bLearnNone, 1);
    dlg.m_nLine = 2;
    ASSERT_TRUE(dlg.OnChanged(kFieldOcrLines));
    dlg.m_bLearn = 1;
    ASSERT_TRUE(dlg.OnChanged(kFieldOcrLearn));
    EXPECT_EQ(r.GetLearn(2), 1);
    EXPECT_EQ(r.GetLearn(0), 0);
    EXPECT_EQ(dlg.m_bLearnNone, 0);
    ASSERT_TRUE(dlg.OnChanged(kFieldOcrLearnAll));
    EXPECT_EQ(r.GetLearn(0) + r.GetLearn(1) + r.GetLearn(2), 3);
    EXPECT_EQ(dlg.m_bLearnAll, 1);
}

TEST_F(OcrImageEx, RecognisingAgainWithAnotherKindShowsTheNewLines) {
    Recognise({"AB"});
    CDlgOcrImageEx dlg(*m_engine);
    dlg.m_nKind = CDlgOcrImageEx::Alphanumeric;
    ASSERT_TRUE(dlg.OnChanged(kFieldOcrKind));
    EXPECT_EQ(m_engine->GetMode(), kOcrModeAlnum);
    m_script->results.push_back(OcrFakeLines({"A8", "Z1"}, 10, 20, 10, 20));
    ASSERT_TRUE(dlg.OnChanged(kFieldOcrRecogniseAgain));
    EXPECT_EQ(dlg.m_nLine, 0);
    EXPECT_EQ(std::string(dlg.m_strText.c_str()), "A8");
    EXPECT_EQ(dlg.Field(kFieldOcrLines)->items, (std::vector<std::string>{"A8", "Z1"}));
}

TEST_F(OcrImageEx, TheRasterPictureShowsTheAreaStretchedIntoItsFrame) {
    Recognise({"AB"});
    CDlgOcrImageEx dlg(*m_engine);
    BITMAPINFO1 info{};
    info.bmiHeader.biWidth = 400;
    info.bmiHeader.biHeight = 200;
    info.bmiHeader.biBitCount = 1;
    info.bmiHeader.biSizeImage = DibRowStride(400, 1) * 200;
    info.bmiColors[1] = RGBQUAD{255, 255, 255, 0};
    std::vector<BYTE> bits(info.bmiHeader.biSizeImage);
    CDibSectionDC dc(info, bits.data());
    dlg.PaintField(kFieldOcrRaster, &dc, RECT{0, 0, 400, 200}, 4.0);
    // Twice the area's size: the bar from (12, 22) to (28, 37) lands at twice that.
    EXPECT_EQ(dc.GetPixelIndex(40, 60), 0);
    EXPECT_EQ(dc.GetPixelIndex(20, 60), 1);
    EXPECT_EQ(dc.GetPixelIndex(40, 90), 1);
    EXPECT_EQ(dc.GetPixelIndex(200, 100), 1);
}

}  // namespace
