// "文字認識イメージ" over a scripted engine's result: what it opens with, the string update
// with the current font and the fixed size, the learn marks, recognising again with
// another character kind, and the picture of the area.
#include "dialogs/ocrimageexdlg.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <optional>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "document/dibdc.h"
#include "document/dlgservice.h"
#include "elements/drawtables.h"
#include "platform/dc_record.h"
#include "platform/msgbox.h"
#include "recognition/ocrengine.h"
#include "settings/appsettings.h"
#include "settings/settings.h"
#include "support/fakebackend.h"

namespace {

class OcrImageEx : public ::testing::Test {
protected:
    // The code under test reads the application's settings deep down: fresh ones for
    // each test, and the ones before put back after it.
    CAppSettingsScope m_settings;
    void SetUp() override {
        // The engine keeps its user dictionary in the settings folder.
        // One folder per test: the tests may run side by side.
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        m_root = ::testing::TempDir() + "vq_ocrimageex_" + info->name() + "/";
        std::filesystem::remove_all(m_root);
        std::filesystem::create_directories(m_root + "data");
        setenv("XDG_CONFIG_HOME", (m_root + "config").c_str(), 1);
        SetProgramFolder((m_root + "data").c_str());
        InitSettingsPaths(AppSettings());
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

// A dialog service whose form does what the test tells it.
class Forms : public CDialogService {
public:
    std::function<int(CDialogModel&)> form;
    std::function<bool(LOGFONT*)> font;
    int fontAskedWithFixedSize = -1;
    std::optional<LOGFONT> ChooseFont(const LOGFONT& now) override {
        fontAskedWithFixedSize = AppSettings().m_bFixedTextSize;
        LOGFONT f = now;
        if (!font || !font(&f)) return {};
        return f;
    }

protected:
    int RunForm(CDialogModel& m) override { return form(m); }
};

// "..." opens "認識文字変更" on the current line: its text and font come in, OK writes them
// straight into the result (an empty text too), and the list shows the new text. A line
// the result does not hold shows nothing and changes nothing.
TEST_F(OcrImageEx, TheLineEditOpensOnTheCurrentLineAndWritesItIntoTheResult) {
    Recognise({"AB", "CD"});
    CDlgOcrImageEx dlg(*m_engine);
    ASSERT_TRUE(dlg.Field(kFieldOcrEditLine)->visible);
    dlg.m_nLine = 1;
    dlg.OnChanged(kFieldOcrLines);
    LOGFONT lineFont;
    m_engine->GetResult().GetLineText(1, &lineFont);
    Forms forms;
    std::string shown;
    LONG shownHeight = 0;
    forms.font = [](LOGFONT* f) {
        std::strcpy(f->lfFaceName, "IPAMincho");
        return true;
    };
    forms.form = [&](CDialogModel& m) {
        EXPECT_EQ(m.Title(), "認識文字変更");
        auto& e = static_cast<CDlgOcrCharEditEx&>(m);
        shown = e.m_strText.c_str();
        shownHeight = e.m_font.lfHeight;
        e.OnChanged(kFieldOcrEditLineFont);
        e.m_strText = CString("XY");
        return IDOK;
    };
    dlg.SetDialogs(&forms);
    dlg.OnChanged(kFieldOcrEditLine);
    EXPECT_EQ(shown, "CD");
    EXPECT_EQ(shownHeight, lineFont.lfHeight);
    EXPECT_EQ(forms.fontAskedWithFixedSize, 1);  // no size offered
    EXPECT_STREQ(LineText(1), "XY");
    LOGFONT after;
    m_engine->GetResult().GetLineText(1, &after);
    EXPECT_STREQ(after.lfFaceName, "IPAMincho");
    EXPECT_EQ(after.lfHeight, lineFont.lfHeight);
    EXPECT_EQ(dlg.Field(kFieldOcrLines)->items, (std::vector<std::string>{"AB", "XY"}));
    EXPECT_EQ(std::string(dlg.m_strText.c_str()), "XY");
    EXPECT_STREQ(LineText(0), "AB");

    // Cancel changes nothing.
    forms.form = [](CDialogModel& m) {
        static_cast<CDlgOcrCharEditEx&>(m).m_strText = CString("QQ");
        return IDCANCEL;
    };
    dlg.OnChanged(kFieldOcrEditLine);
    EXPECT_STREQ(LineText(1), "XY");

    CDlgOcrCharEditEx empty(*m_engine);
    empty.SetLine(0);
    empty.m_strText = CString("");
    empty.Finish(IDOK);
    EXPECT_STREQ(LineText(0), "");

    CDlgOcrCharEditEx beyond(*m_engine);
    beyond.SetLine(5);
    EXPECT_TRUE(beyond.m_strText.IsEmpty());
    beyond.m_strText = CString("ZZ");
    beyond.Finish(IDOK);
    EXPECT_EQ(m_engine->GetResult().GetLineCount(), 2);
    EXPECT_STREQ(LineText(1), "XY");
}

// The text picture stands each line where its text element will stand and at its height,
// from all its characters: a leading dash gives the line neither its foot nor its height,
// and the chosen line's frame in the raster picture holds all of its ink.
TEST_F(OcrImageEx, TheTextPictureStandsALineWhereItWillBePlaced) {
    std::vector<OcrEngineRecord> block = {
        MakeOcrRecord('-', 10, 28, 20, 32), MakeOcrRecord('B', 22, 20, 40, 40),
        MakeOcrRecord('C', 42, 20, 60, 40), MakeOcrRecord(kOcrCodeLineBreak, 0, 0, 0, 0),
        MakeOcrRecord(kOcrCodeEnd, 0, 0, 0, 0)};
    m_script->results.push_back(block);
    ASSERT_EQ(OcrRecognizeWorkImage(*m_engine, m_root + "work.tif"), 1);
    const OcrLine& line = *m_engine->GetResult().GetLine(0);
    OcrLinePlace place;
    ASSERT_TRUE(GetOcrLinePlace(line, &place));
    EXPECT_NEAR(place.foot[0], 10, 1e-9);
    EXPECT_NEAR(place.foot[1], 40, 1e-9);
    EXPECT_NEAR(place.height, 20, 1e-9);
    EXPECT_NEAR(place.length, 50, 1e-9);

    CDlgOcrImageEx dlg(*m_engine);
    // 20 pixels, not the dash's 4: -(23 x 1.4143 + 0.5), truncated.
    EXPECT_EQ(m_engine->GetResult().GetLine(0)->font.lfHeight, -33);
    // The whole 200 x 100 picture at twice its size: the text goes out at the line's foot.
    CRecordDC dc(400, 200);
    dlg.PaintField(kFieldOcrTextPicture, &dc, RECT{0, 0, 400, 200}, 4.0);
    const std::vector<CDcCall> out = dc.Of("TextOut");
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].args[0], 20);
    EXPECT_EQ(out[0].args[1], 80);
    const std::vector<CDcCall> fonts = dc.Of("SelectFont");
    ASSERT_FALSE(fonts.empty());
    // Drawn as high as the element will be: 20 pixels, twice.
    EXPECT_EQ(fonts.back().args[0], -40);
    m_engine->GetResult().Clear();
}

// On a large area whose lines would show a few pixels high, both pictures show the chosen
// line large in the middle, framed in the selection colour in the raster picture; choosing
// the other line moves both pictures to it.
TEST_F(OcrImageEx, BothPicturesZoomToTheChosenLine) {
    rastImage raster = rastAllocImage(400, 2000);
    rastImage selection = rastAllocRegisterImage(raster);
    struct Bar {
        int l, t, r, b;
    };
    const Bar bars[] = {{100, 50, 140, 70}, {1500, 300, 1540, 320}};
    for (const Bar& b : bars) FillRectangleTPicture(selection, b.l, b.t, b.r - 1, b.b - 1, 1);
    ASSERT_EQ(m_engine->PrepareImage(raster, selection, RECT{0, 0, 2000, 400}), 1);
    std::vector<OcrEngineRecord> block;
    for (const Bar& b : bars) {
        block.push_back(MakeOcrRecord('A', b.l, b.t, b.l + 20, b.b));
        block.push_back(MakeOcrRecord('B', b.l + 20, b.t, b.r, b.b));
        block.push_back(MakeOcrRecord(kOcrCodeLineBreak, 0, 0, 0, 0));
    }
    block.push_back(MakeOcrRecord(kOcrCodeEnd, 0, 0, 0, 0));
    m_script->results.push_back(block);
    ASSERT_EQ(OcrRecognizeWorkImage(*m_engine, m_root + "work.tif"), 1);
    CDlgOcrImageEx dlg(*m_engine);
    const COLORREF select =
        AppSettings().m_ColorTable.m_Colors[AppSettings().m_ColorTable.m_nSelectColor];
    // The box of the ink and of the selection colour painted into a 400 x 100 frame.
    struct Painted {
        long inkL = 1 << 30, inkT = 1 << 30, inkR = -1, inkB = -1;
        bool framed = false;
    };
    auto paint = [&](int field) {
        CRecordDC dc(400, 100);
        dlg.PaintField(field, &dc, RECT{0, 0, 400, 100}, 4.0);
        Painted p;
        for (const CDcCall& c : dc.Of("FillRect")) {
            if (c.args[4] == RGB(0, 0, 0)) {
                p.inkL = std::min<long>(p.inkL, c.args[0]);
                p.inkT = std::min<long>(p.inkT, c.args[1]);
                p.inkR = std::max<long>(p.inkR, c.args[2]);
                p.inkB = std::max<long>(p.inkB, c.args[3]);
            }
            if (static_cast<COLORREF>(c.args[4]) == select) p.framed = true;
        }
        return p;
    };
    // The bar of 40 x 20 shown 50 x 25 (a fifth of its size in the whole picture), in the
    // middle of the frame but for the picture's edge: the first bar lies 100 pixels from
    // the left, and the part shown stays inside the picture. The other bar lies far outside.
    const long wantLeft[2] = {125, 175};
    for (int line = 0; line < 2; ++line) {
        SCOPED_TRACE(line);
        dlg.m_nLine = line;
        dlg.OnChanged(kFieldOcrLines);
        for (const int field : {kFieldOcrRaster, kFieldOcrTextPicture}) {
            const Painted p = paint(field);
            EXPECT_NEAR(p.inkL, wantLeft[line], 2);
            EXPECT_NEAR(p.inkR, wantLeft[line] + 50, 2);
            EXPECT_NEAR(p.inkT, 37, 2);
            EXPECT_NEAR(p.inkB, 63, 2);
            EXPECT_EQ(p.framed, field == kFieldOcrRaster);
        }
    }
    m_engine->GetResult().Clear();
    rastFreeImage(selection);
    rastFreeImage(raster);
}

}  // namespace
