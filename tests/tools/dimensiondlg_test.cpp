// The text and spacing dialogs of the dimension and guideline tools as models: what they
// enable, what they refuse on OK, and the lengths they hand back.
#include <gtest/gtest.h>

#include "dialogs/dimensiondlg.h"
#include "dialogs/fontdlg.h"
#include "document/document.h"
#include "platform/msgbox.h"
#include "settings/settings.h"
#include "settings/units.h"
#include "tools/drawing/guideline.h"

namespace {

TEST(DimensionDialogs, NumberTextEnablesTheFieldsOfItsModeAndType) {
    CAppSettings settings = DefaultAppSettings();
    CDlgNumberText d(settings);
    EXPECT_TRUE(d.Field(kFieldDimText)->enabled);
    EXPECT_FALSE(d.Field(kFieldNumberStart)->enabled);
    d.m_nMode = 1;
    // Setting a member alone does not update the fields; the enabled flags follow when OnChanged
    // is called.
    d.OnChanged(kFieldNumberMode);
    EXPECT_FALSE(d.Field(kFieldDimText)->enabled);
    EXPECT_TRUE(d.Field(kFieldNumberStart)->enabled);
    EXPECT_FALSE(d.Field(kFieldLetterStart)->enabled);
    EXPECT_FALSE(d.Field(kFieldPrefix)->enabled);
    d.m_nType = 1;
    d.m_bAffix = 1;
    // Type and affix were both changed, yet one call brings all the fields up to date.
    d.OnChanged(kFieldNumberType);
    EXPECT_FALSE(d.Field(kFieldNumberStart)->enabled);
    EXPECT_TRUE(d.Field(kFieldLetterStart)->enabled);
    EXPECT_TRUE(d.Field(kFieldPrefix)->enabled);
    EXPECT_TRUE(d.Field(kFieldSuffix)->enabled);
}

TEST(DimensionDialogs, NumberTextRefusesAnEmptyStartLetterAndFoldsTheLetterStep) {
    CAppSettings settings = DefaultAppSettings();
    CDlgNumberText d(settings);
    d.m_nMode = 1;
    d.m_nType = 1;
    d.m_strLetterStart = "";
    // A refusal names the field at fault. A CDlgFailure is true when the dialog must stay open, so
    // EXPECT_FALSE on Confirm means that OK is accepted.
    const CDlgFailure f = d.Confirm(IDOK);
    EXPECT_EQ(f.field, kFieldLetterStart);
    d.m_strLetterStart = "b";
    d.m_nLetterStep = 27;
    EXPECT_FALSE(d.Confirm(IDOK));
    // Letter steps repeat after 26, so 27 is the same as 1. OK folds the value instead of refusing
    // it.
    EXPECT_EQ(d.m_nLetterStep, 1);
    // Out of range digits are the framework's range failure.
    d.m_nType = 0;
    d.OnChanged(kFieldNumberType);
    d.m_nDigits = 126;
    EXPECT_EQ(d.Confirm(IDOK).field, kFieldDigits);
}

TEST(DimensionDialogs, FixedSizeSwitchChangesAtOnceAndTheHeightOnlyOnOk) {
    CAppSettings settings = DefaultAppSettings();
    CDlgDimText d(settings);
    EXPECT_FALSE(d.Field(kFieldFixedHeight)->enabled);
    d.m_bFixed = 1;
    d.m_dHeight = 7.5;
    d.OnChanged(kFieldFixedSize);
    // The switch is written to the settings as soon as it changes, before any OK; the height of
    // 7.5 waits in the dialog.
    EXPECT_EQ(settings.m_bFixedTextSize, 1);
    EXPECT_TRUE(d.Field(kFieldFixedHeight)->enabled);
    d.Finish(IDCANCEL);
    EXPECT_EQ(settings.m_bFixedTextSize, 1);  // cancelled, the switch stays on
    // The height keeps its default of 3.0 after the cancel, unlike the switch.
    EXPECT_EQ(settings.m_dFixedTextHeight, 3.0);
    d.Finish(IDOK);
    EXPECT_EQ(settings.m_dFixedTextHeight, 7.5);
}

TEST(DimensionDialogs, TextsOfMoreThan256CharactersAreRefusedWithTheLengthMessage) {
    CAppSettings settings = DefaultAppSettings();
    const std::string wide = "\x82\xA0";  // one two-byte character
    struct Case {
        std::string text;
        bool refused;
    };
    std::string wide256;
    for (int i = 0; i < 256; ++i) wide256 += wide;
    // The limit counts characters, not bytes: 256 two-byte characters pass, and one more
    // single-byte character is refused.
    const Case cases[] = {{std::string(256, '1'), false},
                          {std::string(257, '1'), true},
                          {wide256, false},  // 512 bytes, 256 characters
                          {wide256 + "1", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.size());
        CDlgDimText dim(settings);
        dim.m_strText = CString(c.text);
        CDlgNumberText number(settings);
        number.m_strText = CString(c.text);
        // Both dialogs have to apply the same limit with the same message, so they share the
        // checks through their base class.
        for (CDialogModel* d : {static_cast<CDialogModel*>(&dim), static_cast<CDialogModel*>(&number)}) {
            const CDlgFailure f = d->Confirm(IDOK);
            EXPECT_EQ(static_cast<bool>(f), c.refused) << d->Title();
            if (c.refused) {
                EXPECT_EQ(f.field, kFieldDimText);
                EXPECT_EQ(f.text, "256 文字以内で入力してください。");
            }
            // Cancel skips the length check, so a text that is too long cannot trap the user in
            // the dialog.
            EXPECT_FALSE(d->Confirm(IDCANCEL));
        }
        // Running labels leave the typed text unread.
        number.m_nMode = 1;
        // With running labels chosen, even the texts refused above are accepted.
        number.OnChanged(kFieldNumberMode);
        EXPECT_FALSE(number.Confirm(IDOK));
    }
}

TEST(GuideSpacing, StartsAtOneDrawingUnitAndGivesMillimetres) {
    CQvelDoc doc;
    doc.m_nScaleNum = 1;
    doc.m_nScaleDen = 100;
    doc.m_dDotsPerMmX = 8;
    struct Case {
        int unit;
        double shown;  // what the dialog starts with
        double typed, mm;
    };
    // The typed length is turned into millimetres and divided by the scale: 2 cm is 20 mm, and at
    // 1:100 that is 0.2 mm on the paper. Pixels are divided by the 8 dots per millimetre instead,
    // so 40 gives 5.
    const Case cases[] = {
        {UNIT_MM, 100, 500, 5},      // 500 mm in the field: 5 mm on the paper
        {UNIT_CM, 100, 2, 0.2},      // 2 cm in the field
        {UNIT_M, 100, 1, 10},        // 1 m in the field
        {UNIT_PIXEL, 1, 40, 5},      // pixels are the paper's: no scale
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.unit);
        CDlgSpacing d(&doc, c.unit);
        // One unit on the paper is shown at the drawing's scale, so 1:100 starts at 100 in mm, cm
        // and m alike.
        EXPECT_DOUBLE_EQ(d.m_dShown, c.shown);
        EXPECT_EQ(d.Field(kFieldSpacing)->unit, LengthUnitName(c.unit));
        d.m_dShown = c.typed;
        EXPECT_NEAR(d.SpacingMm(), c.mm, 1e-6);
    }
}

}  // namespace
