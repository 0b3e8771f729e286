// "認識文字列": an empty string refused with the focus kept on it, the fixed character size
// that holds for the program's run, the font button, and what the recogniser's string
// callback gets back through the window.
#include "dialogs/ocrstringdlg.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "dialogs/ocrchardlg.h"
#include "document/dlgservice.h"
#include "document/dococr.h"
#include "settings/appsettings.h"

namespace {

// A dialog service whose form and font chooser do what the test tells them.
class OneForm : public CDialogService {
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

// The fixed character size of the run the dialogs are shown in.
class OcrStringDialog : public ::testing::Test {
protected:
    COcrFixedCharSize fixedSize;
};

TEST_F(OcrStringDialog, OkRefusesAnEmptyStringWithTheFocusOnItAndAnOversizedFixedSize) {
    struct Case {
        const char* name;
        const char* text;
        int fixed;
        double size;
        int failingField;  // 0: taken
    };
    const Case cases[] = {
        {"empty string", "", 0, 3.0, kFieldOcrString},
        {"empty string, size fixed", "", 1, 3.0, kFieldOcrString},
        {"a string", "AB", 0, 3.0, 0},
        {"size at its maximum", "AB", 1, 10000, 0},
        {"size above it", "AB", 1, 10001, kFieldOcrStringSize},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fixedSize.on = c.fixed;
        CDlgOcrString dlg(fixedSize);
        dlg.SetText(CString(c.text));
        dlg.m_dSize = c.size;
        const CDlgFailure f = dlg.Confirm(IDOK);
        EXPECT_EQ(f.field, c.failingField);
        if (c.failingField == kFieldOcrString) {
            EXPECT_TRUE(f.text.empty());  // no message: only the focus moves
            EXPECT_EQ(f.id, 0u);
        }
        // Cancel and stop take whatever the field holds.
        EXPECT_FALSE(CDlgOcrString(fixedSize).Confirm(IDCANCEL));
    }
}

// Each control's access key reaches one control: 了解 and ｷｬﾝｾﾙ are the form's own.
TEST_F(OcrStringDialog, EveryAccessKeyIsTheOnlyOneOfItsLetter) {
    CDlgOcrString dlg(fixedSize);
    std::vector<std::string> labels = {"了解(&O)", "ｷｬﾝｾﾙ(&C)"};
    for (const CDlgField& f : dlg.Fields()) labels.push_back(f.label);
    std::map<char, std::string> seen;
    for (const std::string& label : labels) {
        const size_t amp = label.find('&');
        if (amp == std::string::npos || amp + 1 >= label.size()) continue;
        const char key = static_cast<char>(std::toupper(static_cast<unsigned char>(label[amp + 1])));
        const auto [it, fresh] = seen.emplace(key, label);
        EXPECT_TRUE(fresh) << label << " shares " << key << " with " << it->second;
    }
    EXPECT_EQ(dlg.Field(kFieldOcrStop)->label, "中止(&A)");
    EXPECT_EQ(dlg.Field(kFieldOcrStringFixed)->label, "文字サイズ固定(&S)");
}

TEST_F(OcrStringDialog, TheFixedSizeSwitchHoldsAtOnceTheSizeOnlyWithOk) {
    fixedSize.mm = 2.5;
    CDlgOcrString dlg(fixedSize);
    EXPECT_EQ(dlg.m_bFixed, 0);
    EXPECT_EQ(dlg.m_dSize, 2.5);
    EXPECT_FALSE(dlg.Field(kFieldOcrStringSize)->enabled);
    dlg.m_bFixed = 1;
    dlg.OnChanged(kFieldOcrStringFixed);
    EXPECT_TRUE(dlg.Field(kFieldOcrStringSize)->enabled);
    EXPECT_EQ(fixedSize.on, 1);
    dlg.m_dSize = 4.0;
    dlg.Finish(IDCANCEL);
    EXPECT_EQ(fixedSize.on, 1);  // even when the dialog is then cancelled
    EXPECT_EQ(fixedSize.mm, 2.5);

    CDlgOcrString next(fixedSize);
    EXPECT_EQ(next.m_bFixed, 1);
    EXPECT_TRUE(next.Field(kFieldOcrStringSize)->enabled);
    next.m_dSize = 4.0;
    next.Finish(IDOK);
    EXPECT_EQ(fixedSize.mm, 4.0);
    next.m_bFixed = 0;
    next.OnChanged(kFieldOcrStringFixed);
    EXPECT_FALSE(next.Field(kFieldOcrStringSize)->enabled);
    EXPECT_EQ(fixedSize.on, 0);
}

TEST_F(OcrStringDialog, TheFontButtonOffersNoSizeWhileTheSizeIsFixedAndCancelKeepsTheFont) {
    // The font dialog learns of the fixed size through the application's switch: off in
    // fresh settings, and the ones before put back after.
    const CAppSettingsScope fresh;
    const char face[] = "IPAMincho";
    for (const int fixed : {0, 1}) {
        SCOPED_TRACE(fixed);
        fixedSize.on = fixed;
        CDlgOcrString dlg(fixedSize);
        dlg.SetText(CString("AB"), -33);
        EXPECT_EQ(dlg.m_font.lfHeight, -33);
        const LOGFONT before = dlg.m_font;
        OneForm dialogs;
        bool take = false;
        dialogs.font = [&](LOGFONT* f) {
            std::memcpy(f->lfFaceName, face, sizeof face);
            f->lfQuality = 5;
            return take;
        };
        dialogs.form = [&](CDialogModel& m) {
            m.OnChanged(kFieldOcrStringFont);  // cancelled
            EXPECT_EQ(std::string(dlg.m_font.lfFaceName), std::string(before.lfFaceName));
            take = true;
            m.OnChanged(kFieldOcrStringFont);
            return IDOK;
        };
        EXPECT_EQ(dialogs.Run(dlg), IDOK);
        EXPECT_EQ(dialogs.fontAskedWithFixedSize, fixed);
        EXPECT_EQ(std::string(dlg.m_font.lfFaceName), face);
        EXPECT_EQ(dlg.m_font.lfQuality, 1);  // the drawing's precision and quality
        EXPECT_EQ(dlg.m_font.lfPitchAndFamily, 1);
        EXPECT_EQ(AppSettings().m_bFixedTextSize, 0);
    }
}

// Through the window the recogniser's string callback opens: the counter, the corrected
// string, the chosen font and the run's fixed size go back; 中止 and Cancel answer stop
// and skip.
TEST_F(OcrStringDialog, TheWindowAnswersTheRecogniserWithTheStringAndTheFont) {
    struct Case {
        const char* name;
        int code;
        int want;
    };
    const Case cases[] = {
        {"OK", IDOK, kOcrReviewAccept},
        {"skip", IDCANCEL, kOcrReviewSkip},
        {"stop", kFieldOcrStop, kOcrReviewStop},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        COcrStringReview r;
        r.index = 3;
        r.count = 5;
        r.text = CString("AB");
        r.font = LOGFONT{};
        r.font.lfHeight = -40;
        OneForm dialogs;
        std::string counter;
        LONG shownHeight = 0;
        dialogs.form = [&](CDialogModel& m) {
            auto& d = static_cast<CDlgOcrString&>(m);
            counter = d.m_strCounter.c_str();
            shownHeight = d.m_font.lfHeight;
            d.m_strText = CString("AC");
            d.m_font.lfWeight = 700;
            d.m_bFixed = 1;
            d.OnChanged(kFieldOcrStringFixed);
            d.m_dSize = 5.0;
            return c.code;
        };
        EXPECT_EQ(OcrReviewStringInDialog(dialogs, r), c.want);
        EXPECT_EQ(counter, "3/5");
        EXPECT_EQ(shownHeight, -40);
        EXPECT_EQ(std::string(r.text.c_str()), c.code == IDOK ? "AC" : "AB");
        EXPECT_EQ(r.font.lfWeight, c.code == IDOK ? 700 : 0);
        // The run's fixed size: switched whatever the answer, sized only with OK.
        EXPECT_EQ(r.fixedSize.on, 1);
        EXPECT_EQ(r.fixedSize.mm, c.code == IDOK ? 5.0 : 3.0);
    }
}

}  // namespace
