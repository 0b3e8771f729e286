// "文字認識イメージ" of the trainable recogniser and its "認識文字変更": the learn marks and
// their boxes, the edit of one string (its text and face, never its height), and the
// strings drawn over the picture of the area.
#include "dialogs/ocrimagedlg.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "dialogs/fontdlg.h"
#include "document/dibdc.h"
#include "document/dlgservice.h"
#include "elements/drawtables.h"
#include "settings/settings.h"

namespace {

// Runs every model through `form` and answers the font dialog with `font`.
class ModelDialogs : public CDialogService {
public:
    std::function<int(CDialogModel&)> form;
    std::function<bool(LOGFONT*)> font;
    bool sizeOffered = true;
    std::optional<LOGFONT> ChooseFont(const LOGFONT& now) override {
        sizeOffered = CDlgFont::SizeShown();
        LOGFONT f = now;
        if (!font || !font(&f)) return {};
        return f;
    }

protected:
    int RunForm(CDialogModel& m) override {
        const int r = form ? form(m) : IDCANCEL;
        if (r == IDOK && m.Confirm(IDOK)) return IDCANCEL;
        return r;
    }
};

LOGFONT Face(const char* face, LONG height) {
    LOGFONT f{};
    f.lfHeight = height;
    std::strncpy(f.lfFaceName, face, sizeof f.lfFaceName - 1);
    return f;
}

class OcrImage : public ::testing::Test {
protected:
    // The code under test reads the application's settings deep down: fresh ones for
    // each test, and the ones before put back after it.
    CAppSettingsScope m_settings;
    void SetUp() override { AppSettings().m_TextConvert.m_bLearn = 1; }
    // Strings at (10, 10 + 30 i) in a picture of 200 x 100 white pixels.
    void Fill(CDlgOcrImage& dlg, const std::vector<std::string>& texts, double height = -33.7) {
        COcrPicture pic;
        pic.width = 200;
        pic.height = 100;
        pic.pixels.assign(200 * 100, RGB(255, 255, 255));
        dlg.SetDrawObjects(pic);
        std::vector<POINT> at;
        std::vector<LOGFONT> fonts;
        std::vector<CString> strings;
        std::vector<double> heights;
        for (std::size_t i = 0; i < texts.size(); ++i) {
            at.push_back(POINT{10, 10 + 30 * static_cast<LONG>(i)});
            fonts.push_back(Face("Gothic", -20));
            strings.emplace_back(texts[i].c_str());
            heights.push_back(height);
        }
        ASSERT_TRUE(dlg.SetData(static_cast<int>(texts.size()), at.data(), fonts.data(),
                                strings.data(), heights.data()));
    }
    // The dialog as the form leaves it after the user clicked a box.
    static void Click(CDlgOcrImage& dlg, int field, int* box) {
        *box = 1 - *box;
        dlg.OnChanged(field);
    }
};

TEST_F(OcrImage, TheLearnBoxesFollowTheMarksOfTheStrings) {
    CDlgOcrImage one;
    Fill(one, {"AB"});
    EXPECT_EQ(std::string(one.m_strCounter.c_str()), "1/1");
    EXPECT_EQ(one.Field(kFieldOcrImageChars)->items, std::vector<std::string>{"AB"});
    EXPECT_EQ(one.m_bLearn, 1);
    EXPECT_EQ(one.m_bLearnAll, 1);
    EXPECT_EQ(one.m_bLearnNone, 0);
    Click(one, kFieldOcrImageLearn, &one.m_bLearn);
    EXPECT_EQ(one.Learn(0), 0);
    EXPECT_EQ(one.m_bLearnAll, 0);
    EXPECT_EQ(one.m_bLearnNone, 1);

    CDlgOcrImage dlg;
    Fill(dlg, {"A", "B", "C"});
    dlg.m_nChar = 1;
    dlg.OnChanged(kFieldOcrImageChars);
    EXPECT_EQ(std::string(dlg.m_strCounter.c_str()), "2/3");
    Click(dlg, kFieldOcrImageLearn, &dlg.m_bLearn);
    // Mixed: neither box.
    EXPECT_EQ(dlg.m_bLearnAll, 0);
    EXPECT_EQ(dlg.m_bLearnNone, 0);
    Click(dlg, kFieldOcrImageLearnNone, &dlg.m_bLearnNone);
    EXPECT_EQ(dlg.Learn(0) + dlg.Learn(1) + dlg.Learn(2), 0);
    EXPECT_EQ(dlg.m_bLearnNone, 1);
    Click(dlg, kFieldOcrImageLearnAll, &dlg.m_bLearnAll);
    EXPECT_EQ(dlg.m_bLearnAll, 1);
    // 全て clicked while checked: it stays checked and every mark is set.
    Click(dlg, kFieldOcrImageLearnAll, &dlg.m_bLearnAll);
    EXPECT_EQ(dlg.m_bLearnAll, 1);
    EXPECT_EQ(dlg.Learn(0) + dlg.Learn(1) + dlg.Learn(2), 3);
    EXPECT_EQ(dlg.m_bLearn, 1);
}

TEST_F(OcrImage, WithoutLearningNothingTrainsAndTheBoxesAreOff) {
    AppSettings().m_TextConvert.m_bLearn = 0;
    CDlgOcrImage dlg;
    Fill(dlg, {"AB", "CD"});
    EXPECT_EQ(dlg.Learn(0) + dlg.Learn(1), 0);
    for (int id : {kFieldOcrImageLearn, kFieldOcrImageLearnAll, kFieldOcrImageLearnNone})
        EXPECT_FALSE(dlg.Field(id)->enabled) << id;
    EXPECT_EQ(dlg.m_bLearnNone, 1);
    // No string: nothing to show.
    CDlgOcrImage none;
    EXPECT_FALSE(none.SetData(0, nullptr, nullptr, nullptr, nullptr));
    EXPECT_EQ(none.Count(), 0);
}

TEST_F(OcrImage, AnEditChangesTheTextAndFaceAndKeepsTheHeight) {
    ModelDialogs dialogs;
    CDlgOcrImage dlg;
    dlg.SetDialogs(&dialogs);
    Fill(dlg, {"??", "XY"});
    dlg.m_nChar = 0;
    dlg.OnChanged(kFieldOcrImageChars);
    LONG shownHeight = 0;
    std::string shownText;
    dialogs.font = [](LOGFONT* f) {
        std::strcpy(f->lfFaceName, "Mincho");
        f->lfHeight = -99;  // the dialog offers no size; a height it hands back is not taken
        return true;
    };
    dialogs.form = [&](CDialogModel& m) {
        EXPECT_EQ(m.Title(), "認識文字変更");
        auto& edit = static_cast<CDlgOcrCharEdit&>(m);
        shownHeight = edit.m_font.lfHeight;
        shownText = edit.m_strText.c_str();
        // An empty text is refused.
        edit.m_strText = CString();
        EXPECT_TRUE(edit.Confirm(IDOK));
        edit.m_strText = CString("AB");
        edit.OnChanged(kFieldOcrCharFont);
        return IDOK;
    };
    dlg.OnChanged(kFieldOcrImageEdit);
    EXPECT_FALSE(dialogs.sizeOffered);
    EXPECT_EQ(shownHeight, -33);  // -33.7 truncated
    EXPECT_EQ(shownText, "??");
    EXPECT_EQ(std::string(dlg.Text(0).c_str()), "AB");
    EXPECT_STREQ(dlg.Font(0).lfFaceName, "Mincho");
    EXPECT_EQ(dlg.Font(0).lfHeight, -20);
    EXPECT_EQ(dlg.Font(0).lfQuality, 1);
    EXPECT_EQ(dlg.Field(kFieldOcrImageChars)->items, (std::vector<std::string>{"AB", "XY"}));
    EXPECT_EQ(dlg.m_nChar, 0);

    // Cancelled, in the font dialog and then in the edit: nothing changes.
    dialogs.font = nullptr;
    dialogs.form = [](CDialogModel& m) {
        auto& edit = static_cast<CDlgOcrCharEdit&>(m);
        edit.OnChanged(kFieldOcrCharFont);
        EXPECT_STREQ(edit.m_font.lfFaceName, "Mincho");
        edit.m_strText = CString("ZZ");
        return IDCANCEL;
    };
    dlg.OnChanged(kFieldOcrImageEdit);
    EXPECT_EQ(std::string(dlg.Text(0).c_str()), "AB");
}

TEST_F(OcrImage, TheTextPictureDrawsEveryStringAndTheSelectedOneInTheSelectionColour) {
    CDlgOcrImage dlg;
    Fill(dlg, {"AB", "CD"});
    dlg.m_nChar = 1;
    dlg.OnChanged(kFieldOcrImageChars);
    // A picture twice the area's size, drawn through a recording of the text calls.
    struct Recorder : CDibSectionDC {
        using CDibSectionDC::CDibSectionDC;
        struct Out {
            LONG x, y, height;
            COLORREF colour;
            std::string text;
        };
        std::vector<Out> outs;
        BOOL TextOut(LONG x, LONG y, const CString& t) override {
            outs.push_back({x, y, GetCurrentFont().lfHeight, GetTextColor(), t.c_str()});
            return TRUE;
        }
    };
    BITMAPINFO1 info{};
    info.bmiHeader.biWidth = 400;
    info.bmiHeader.biHeight = 200;
    info.bmiHeader.biBitCount = 1;
    info.bmiHeader.biSizeImage = DibRowStride(400, 1) * 200;
    std::vector<BYTE> bits(info.bmiHeader.biSizeImage);
    Recorder raster(info, bits.data());
    dlg.PaintField(kFieldOcrImageRaster, &raster, RECT{0, 0, 400, 200}, 4.0);
    EXPECT_TRUE(raster.outs.empty());
    Recorder text(info, bits.data());
    dlg.PaintField(kFieldOcrImageText, &text, RECT{0, 0, 400, 200}, 4.0);
    ASSERT_EQ(text.outs.size(), 3u);
    EXPECT_EQ(text.outs[0].text, "AB");
    EXPECT_EQ(text.outs[0].x, 20);
    EXPECT_EQ(text.outs[0].y, 20);
    EXPECT_EQ(text.outs[0].height, -40);
    EXPECT_EQ(text.outs[0].colour,
              AppSettings().m_ColorTable.m_Colors[AppSettings().m_ColorTable.m_nDefaultColor]);
    EXPECT_EQ(text.outs[2].text, "CD");
    EXPECT_EQ(text.outs[2].y, 80);
    EXPECT_EQ(text.outs[2].colour,
              AppSettings().m_ColorTable.m_Colors[AppSettings().m_ColorTable.m_nSelectColor]);
}

}  // namespace
