// "文字単位認識": what it shows of the character asked about, which fields the mode locks,
// the refusal of an empty or a longer character, and the answers the recogniser gets.
#include "dialogs/ocrchardlg.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "document/dlgservice.h"
#include "document/dococr.h"
#include "elements/drawtables.h"
#include "platform/dc_record.h"

namespace {

// A character picture: the surroundings as a frame, the character as a bar in the middle.
COcrCharConfirm Asked(const char* character, int mode) {
    COcrCharConfirm c;
    c.picture.assign(200 * 200, 0);
    for (int i = 0; i < 200; ++i) c.picture[i] = c.picture[199 * 200 + i] = 1;
    for (int y = 60; y < 140; ++y)
        for (int x = 90; x < 110; ++x) c.picture[static_cast<std::size_t>(y * 200 + x)] = 2;
    c.character = CString(character);
    c.angle = 90.0;
    c.confidence = 42;
    c.mode = mode;
    return c;
}

// A dialog service whose form does what the test tells it and ends with the given code.
class OneForm : public CDialogService {
public:
    std::function<int(CDialogModel&)> form;

protected:
    int RunForm(CDialogModel& m) override { return form(m); }
};

TEST(OcrCharDialog, ShowsTheCharacterItsConfidenceAndAngleWithTheLockedFieldsDisabled) {
    struct Case {
        int mode;
        bool charEnabled, angleEnabled;
    };
    for (const Case c : {Case{0, true, true}, Case{1, false, true}, Case{2, true, false}}) {
        SCOPED_TRACE(c.mode);
        CDlgOcrChar dlg;
        dlg.SetData(Asked("A", c.mode));
        EXPECT_EQ(std::string(dlg.m_strChar.c_str()), "A");
        EXPECT_EQ(dlg.m_nConfidence, 42);
        EXPECT_EQ(dlg.m_dAngle, 90.0);
        EXPECT_EQ(dlg.Field(kFieldOcrChar)->enabled, c.charEnabled);
        EXPECT_EQ(dlg.Field(kFieldOcrAngle)->enabled, c.angleEnabled);
    }
}

TEST(OcrCharDialog, OkTakesOneCharacterOnly) {
    struct Case {
        const char* text;
        bool taken;
        bool message;
    };
    const Case cases[] = {
        {"", false, false},                     // stays open, the field takes the focus
        {"AB", false, true},                    // one character at most
        {"\x82\xa0", true, false},              // "あ": one character of two bytes
        {"7", true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        CDlgOcrChar dlg;
        dlg.SetData(Asked("A", 2));
        dlg.m_strChar = CString(c.text);
        const CDlgFailure f = dlg.Confirm(IDOK);
        EXPECT_EQ(!f, c.taken);
        if (!c.taken) {
            EXPECT_EQ(f.field, kFieldOcrChar);
        }
        EXPECT_EQ(!f.text.empty(), c.message);
    }
    // The confidence keeps to its range.
    CDlgOcrChar dlg;
    dlg.SetData(Asked("A", 2));
    dlg.m_nConfidence = 101;
    EXPECT_EQ(dlg.Confirm(IDOK).field, kFieldOcrConfidence);
}

TEST(OcrCharDialog, ThePictureShowsTheCharacterInTheSelectionColourOverItsSurroundings) {
    CDlgOcrChar dlg;
    dlg.SetData(Asked("A", 2));
    // A frame wider than high: the picture stays square, in the middle.
    CRecordDC dc(300, 100);
    dlg.PaintField(kFieldOcrCharPicture, &dc, RECT{0, 0, 300, 100}, 4.0);
    std::map<long long, long long> area;  // painted pixels by colour
    long long minX = 300, maxX = -1;
    for (const CDcCall& c : dc.Of("FillRect")) {
        const long long w = c.args[2] - c.args[0], h = c.args[3] - c.args[1];
        area[c.args[4]] += w * h;
        if (c.args[4] != RGB(255, 255, 255)) {
            minX = std::min(minX, c.args[0]);
            maxX = std::max(maxX, c.args[2]);
        }
    }
    const COLORREF select =
        AppSettings().m_ColorTable.GetColor(AppSettings().m_ColorTable.m_nSelectColor);
    // The bar of 20 x 80 of 200 x 200, shown 98 pixels across: about 16 x 39 pixels.
    EXPECT_NEAR(static_cast<double>(area[select]), 98 * 98 * 0.04, 98 * 98 * 0.01);
    EXPECT_GT(area[AppSettings().m_ColorTable.GetColor(0)], 0);
    // The surroundings' frame spans the square's width: 98 pixels centred in 300.
    EXPECT_EQ(minX, 101);
    EXPECT_EQ(maxX, 199);
}

TEST(OcrCharDialog, TheAnswersReachTheRecogniserAsAcceptIgnoreAndCancel) {
    struct Case {
        const char* name;
        int code;
        int mode;
        int want;
        double angle;
    };
    const Case cases[] = {
        {"accepted with the angle locked", IDOK, 2, 1, 90.0},
        {"accepted with the angle free", IDOK, 0, 1, 45.0},
        {"ignored", kFieldOcrIgnore, 2, -1, 90.0},
        {"cancelled", IDCANCEL, 2, 0, 90.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OneForm dialogs;
        dialogs.form = [&](CDialogModel& m) {
            EXPECT_EQ(m.Title(), "文字単位認識");
            auto& d = static_cast<CDlgOcrChar&>(m);
            d.m_strChar = CString("B");
            d.m_dAngle = 45.0;
            return c.code;
        };
        COcrCharConfirm asked = Asked("A", c.mode);
        EXPECT_EQ(ConfirmOcrCharInDialog(dialogs, asked), c.want);
        EXPECT_EQ(std::string(asked.character.c_str()), "B");
        EXPECT_EQ(asked.angle, c.angle);
    }
}

}  // namespace
