// The radius dialog of the circle and arc tools as a model: the radius it shows in the
// display unit and the drawing scale, what it hands back on OK and on Cancel, and the
// radii it refuses.
#include <gtest/gtest.h>

#include "dialogs/drawshapedlg.h"
#include "document/document.h"
#include "platform/msgbox.h"
#include "settings/units.h"

namespace {

class CircleRadiusDialog : public ::testing::Test {
protected:
    CAppSettingsScope fresh;
    CQvelDoc doc;

    void SetUp() override {
        AppSettings().m_dDefaultResolution = 200;
        doc.m_dDpiX = doc.m_dDpiY = 200;
    }
    void Scale(int num, int den) {
        doc.m_nScaleNum = num;
        doc.m_nScaleDen = den;
    }
};

TEST_F(CircleRadiusDialog, OpensOnAHundredMillimetres) {
    for (const int unit : {UNIT_MM, UNIT_CM}) {
        SCOPED_TRACE(unit);
        AppSettings().m_nDisplayUnit = unit;
        CDlgCircleRadius dlg;
        EXPECT_EQ(dlg.Title(), "円－半径");
        EXPECT_FALSE(dlg.HasSave());
        EXPECT_FALSE(dlg.KeepsPosition());
        ASSERT_NE(dlg.Field(3069), nullptr);
        EXPECT_EQ(dlg.Field(3069)->label, "半径(&R):");
        EXPECT_DOUBLE_EQ(DisplayUnitToMm(dlg.m_dRadius), 100);
    }
}

// The tool hands it 100 mm; the user types a radius in the unit shown, of the real object
// at the drawing's scale; the tool takes the radius back in millimetres on the sheet.
TEST_F(CircleRadiusDialog, ShowsTheRadiusInTheUnitAndTheScaleAndHandsBackMillimetres) {
    struct Case {
        const char* name;
        int unit;
        int num, den;  // the drawing's scale
        double shown;  // the 100 mm as the field shows them
        const char* unitName;
        double typed;
        int code;
        double mm;  // what the tool takes back
    };
    const Case cases[] = {
        {"mm", UNIT_MM, 1, 1, 100, "mm", 25, IDOK, 25},
        {"cm", UNIT_CM, 1, 1, 10, "cm", 2.5, IDOK, 25},
        {"cm at 1:2", UNIT_CM, 1, 2, 20, "cm", 5, IDOK, 25},
        {"m at 1:100", UNIT_M, 1, 100, 10, "m", 2.5, IDOK, 25},
        {"inch", UNIT_INCH, 1, 1, 3.937008, "inch", 1, IDOK, 25.399999},
        // Pixels count on the sheet: the scale leaves them alone. (The inch the units convert
    // by is 25.399999 mm.)
        {"pixel at 1:2", UNIT_PIXEL, 1, 2, 787.401606, "pixel", 200, IDOK, 25.399999},
        {"cancelled", UNIT_CM, 1, 2, 20, "cm", 5, IDCANCEL, 100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AppSettings().m_nDisplayUnit = c.unit;
        Scale(c.num, c.den);
        CDlgCircleRadius dlg;
        dlg.SetRadius(100);
        dlg.OnInitDialog(&doc);
        EXPECT_NEAR(dlg.m_dRadius, c.shown, 1e-9);
        EXPECT_EQ(dlg.Field(3069)->unit, c.unitName);
        dlg.m_dRadius = c.typed;
        if (c.code == IDOK) {
            EXPECT_FALSE(dlg.Confirm(IDOK));
        }
        dlg.Finish(c.code);
        EXPECT_NEAR(DisplayUnitToMm(dlg.m_dRadius), c.mm, 1e-9);
    }
}

// The range is the drawing's, from one pixel to a million pixels at its resolution (the
// largest shrinking with the scale), in the unit the field shows.
TEST_F(CircleRadiusDialog, RefusesRadiiOutsideTheDrawingsRange) {
    struct Case {
        int unit;
        int den;  // scale 1:den
        double typed;
        const char* message;  // none when accepted
    };
    const char* mm = "0.127 から 127000 までの数値を入力してください。";
    const char* m = "0.000127 から 127 までの数値を入力してください。";
    const Case cases[] = {
        {UNIT_MM, 1, 0, mm},
        {UNIT_MM, 1, -5, mm},
        {UNIT_MM, 1, 0.127, nullptr},
        {UNIT_MM, 1, 126999, nullptr},
        {UNIT_MM, 1, 127001, mm},
        // Fifty millimetres typed in metres, and the largest radius in metres.
        {UNIT_M, 1, 0.05, nullptr},
        {UNIT_M, 1, 126.999, nullptr},
        {UNIT_M, 1, 128, m},
        {UNIT_M, 10, 1269.99, nullptr},
        {UNIT_PIXEL, 10, 1000000, nullptr},
        {UNIT_PIXEL, 10, 0.5, "1 から 1e+06 までの数値を入力してください。"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.unit << " 1:" << c.den << " " << c.typed);
        AppSettings().m_nDisplayUnit = c.unit;
        Scale(1, c.den);
        CDlgCircleRadius dlg;
        dlg.OnInitDialog(&doc);
        dlg.m_dRadius = c.typed;
        const CDlgFailure f = dlg.Confirm(IDOK);
        if (!c.message) {
            EXPECT_FALSE(f);
            continue;
        }
        EXPECT_EQ(f.field, 3069);
        EXPECT_EQ(f.text, c.message);
    }
}

}  // namespace
