// The command bar: what the user types becomes numbers, points or input codes; what the
// bar shows follows the running tool.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "harness.h"
#include "platform/scriptvalue.h"

namespace toolharness {
namespace {

// Each row is typed into the fake window's edit line and read back by ParseValue, which reports by
// code whether the line gave a number. The value is compared only for kInputOk, so the 0 in the
// other rows is just filler.
TEST(CommandBarParse, ValuesAndTheirCodes) {
    FakeBarWindow w;
    COpCmdLineBar bar(&w);
    struct Case {
        std::string text;
        int code;
        double value;
    };
    // Numbers separated by spaces are degrees, minutes and seconds: "30 15 36" is 30 + 15/60 +
    // 36/3600 = 30.26, and a leading minus covers the whole, so "-30 30" is -30.5. A fourth part
    // is a formula error. A ratio a:b gives the angle whose tangent is b/a, so "1:1" is 45 and
    // "1:2" about 63.43 degrees.
    const Case cases[] = {
        {"", kInputEmpty, 0},
        {"12.5", kInputOk, 12.5},
        {"  2*3+1", kInputOk, 7},
        {"(1+2)*-3", kInputOk, -9},
        {"1e3/4", kInputOk, 250},
        {"30 30", kInputOk, 30.5},
        {"-30 30", kInputOk, -30.5},
        {"30 15 36", kInputOk, 30.26},
        {"10 20 30 40", kInputFormula, 0},
        {"1:1", kInputOk, 45},
        {"1:2", kInputOk, 63.434948822922},
        {"abc", kInputFormula, 0},
        {"1/0", kInputFormula, 0},
        {"2+", kInputFormula, 0},
        {"inf", kInputFormula, 0},
        {std::string(256, '1'), kInputFormula, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.substr(0, 40));
        w.edit = c.text;
        double v = 0;
        EXPECT_EQ(bar.ParseValue(&v), c.code);
        if (c.code == kInputOk) {
            EXPECT_NEAR(v, c.value, 1e-9);
        }
    }
    // 255 characters are still read.
    w.edit = std::string(254, ' ') + "7";
    double v = 0;
    // 254 blanks and one digit make 255 characters, one fewer than the 256 digits the table
    // expects to be refused, so the two together pin the length limit from both sides.
    EXPECT_EQ(bar.ParseValue(&v), kInputOk);
    EXPECT_EQ(v, 7);
}

TEST(CommandBarParse, PointsAndTheirCodes) {
    FakeBarWindow w;
    COpCmdLineBar bar(&w);
    struct Case {
        std::string text;
        int code;
        double x, y;
    };
    // Each side of the comma is an expression of its own and takes the same angle forms as a
    // single value: "10 30,1:1" gives 10.5 and 45. A third part is ignored. A line without a comma
    // is a format error, while a comma with an empty or unreadable side is a formula error.
    const Case cases[] = {
        {"10,20", kInputOk, 10, 20},
        {"1+1, 3*2", kInputOk, 2, 6},
        {"1,2,3", kInputOk, 1, 2},
        {"10 30,1:1", kInputOk, 10.5, 45},
        {"10", kInputPointFormat, 0, 0},
        {"", kInputEmpty, 0, 0},
        {"a,1", kInputFormula, 0, 0},
        {"1,", kInputFormula, 0, 0},
        {std::string(300, '1') + ",1", kInputFormula, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.substr(0, 40));
        w.edit = c.text;
        double x = 0, y = 0;
        EXPECT_EQ(bar.ParsePoint(&x, &y), c.code);
        if (c.code == kInputOk) {
            EXPECT_NEAR(x, c.x, 1e-9);
            EXPECT_NEAR(y, c.y, 1e-9);
        }
    }
}

// ScriptGetValueReal returns 1 on success and 0 on failure, and wants exactly one expression
// closed by a semicolon.
TEST(CommandBarParse, EvaluatorTakesOneTerminatedExpression) {
    double v = 0;
    EXPECT_EQ(ScriptGetValueReal("2^10;", &v), 1);
    EXPECT_EQ(v, 1024);
    EXPECT_EQ(ScriptGetValueReal("2", &v), 0);  // no terminator
    EXPECT_EQ(ScriptGetValueReal("1;2;", &v), 0);
    EXPECT_EQ(ScriptGetValueReal("0x10;", &v), 0);
    // Deep nesting that is never closed has to come back as an ordinary failure.
    EXPECT_EQ(ScriptGetValueReal(std::string(1000, '(').c_str(), &v), 0);
    std::string conv = "1 30";
    // The string is rewritten in place as decimal degrees in exponent form: 1 + 30/60 = 1.5.
    ASSERT_TRUE(ConvertDegMinSec(conv));
    EXPECT_EQ(conv, "1.500000e+00");
}

TEST(CommandBarParse, ErrorLinesByCode) {
    struct Case {
        int code;
        const char* a;
        const char* b;
    };
    // Codes 0 and 1 have no message, and a code without a text of its own, such as 99, falls back
    // to the general error line.
    const Case cases[] = {{0, "", ""},
                          {1, "", ""},
                          {2, "数式エラー", ""},
                          {3, "点入力フォーマットエラー", "点入力 x,y"},
                          {4, "半径入力エラー", "1e-06≦Ｒ≦1e+15"},
                          {5, "角度入力エラー", "-360≦Ａ≦360"},
                          {99, "入力エラー", ""}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        std::string a, b;
        InputErrorLines(c.code, &a, &b);
        EXPECT_EQ(a, c.a);
        EXPECT_EQ(b, c.b);
    }
}

class CommandBarTest : public ToolSession {};

TEST_F(CommandBarTest, ShowsTheRunningToolOrTheEmptyCommandLine) {
    // No tool has been started yet, so the bar shows its idle caption and takes no typing.
    bar.Rebuild(FALSE);
    EXPECT_EQ(barWindow.caption, "ｺﾏﾝﾄﾞﾗｲﾝ");
    EXPECT_EQ(barWindow.mode, "D>");
    EXPECT_FALSE(barWindow.editEnabled);
    doc.OnCmdMsg(kCmdMeasureDistance, 0);
    EXPECT_EQ(barWindow.caption, "２点距離 : 始点を指定");
    EXPECT_EQ(barWindow.mode, "A>");
    EXPECT_TRUE(barWindow.editEnabled);
    ASSERT_EQ(barWindow.options.size(), 1u);
    EXPECT_EQ(barWindow.options[0].id, kOptCoordMode);
    // Survey coordinates are offered only while the survey mode is on.
    EXPECT_EQ(barWindow.options[0].items.size(), 3u);
    // A tool with the same control list keeps the controls and their selection.
    barWindow.Select(kOptCoordMode, 1);
    // The count is taken after the selection, so only a rebuild caused by starting the next tool
    // could change it. The mode "D>" below then shows that selection 1 survived the change of
    // tool.
    const int rebuilds = barWindow.optionRebuilds;
    doc.OnCmdMsg(kCmdMeasureAngle, 0);
    EXPECT_EQ(barWindow.optionRebuilds, rebuilds);
    EXPECT_EQ(barWindow.mode, "D>");
    // A lock message disables the options and stops rebuilding until a tool starts.
    bar.SetLockMessage("ダイアログからサイズ、解像度を選択してください。");
    EXPECT_FALSE(barWindow.optionsEnabled);
    EXPECT_EQ(shell.messageLine, "ダイアログからサイズ、解像度を選択してください。");
    // The caption is emptied first, so that a Rebuild which ignored the lock would show by filling
    // it again.
    barWindow.caption.clear();
    bar.Rebuild(TRUE);
    EXPECT_EQ(barWindow.caption, "");
    doc.OnCmdMsg(kCmdMeasureDistance, 0);
    EXPECT_TRUE(barWindow.optionsEnabled);
    EXPECT_EQ(barWindow.caption, "２点距離 : 始点を指定");
}

// The bar keeps each list's selection for the rest of its run: a list that goes and comes
// back shows what was chosen in it, and another bar starts at the start selections.
TEST_F(CommandBarTest, AListsSelectionComesBackWithItAndANewBarStartsAfresh) {
    doc.OnCmdMsg(kCmdPolyline, 0);
    Pump();
    ASSERT_EQ(barWindow.options.size(), 2u);
    ASSERT_EQ(barWindow.options[1].id, kOptOpenClosed);
    EXPECT_EQ(barWindow.options[1].selection, 0);
    barWindow.Select(kOptOpenClosed, 1);
    // This tool has a single list, so the open/closed list really leaves the bar before the
    // polyline brings it back.
    doc.OnCmdMsg(kCmdMeasureDistance, 0);  // two-point distance: no such list
    Pump();
    ASSERT_EQ(barWindow.options.size(), 1u);
    doc.OnCmdMsg(kCmdPolyline, 0);
    Pump();
    ASSERT_EQ(barWindow.options.size(), 2u);
    EXPECT_EQ(barWindow.options[1].selection, 1);

    FakeBarWindow otherWindow;
    COpCmdLineBar other(&otherWindow, &shell);
    // The second bar is built for the same document with the polyline still running, so it gets
    // the same two lists. Its selection of 0 shows that the choice is remembered per bar.
    other.Rebuild(FALSE, &doc);
    ASSERT_EQ(otherWindow.options.size(), 2u);
    EXPECT_EQ(otherWindow.options[1].selection, 0);
}

TEST_F(CommandBarTest, TypedPointsInAbsoluteRelativeAndScaledForm) {
    doc.OnCmdMsg(kCmdMeasureDistance, 0);
    VCKOperate* t = mgr->GetCurrentOperation();
    CDPoint size;
    doc.GetLayerSizeMm(&size);
    struct Case {
        const char* text;
        int mode;
        int unit;
        int num, den;
        double x, y;
    };
    // Typed y runs upwards and document y downwards: absolute 20 lands at size.y - 20, and
    // relative 10,20 from the last input 50,50 gives 50 + 10 = 60 and 50 - 20 = 30. Centimetres
    // are turned into millimetres, and at scale 1:100 a typed 1000 becomes 1000 * 1 / 100 = 10.
    const Case cases[] = {
        {"10,20", 0, UNIT_MM, 1, 1, 10, size.y - 20},
        {"10,20", 1, UNIT_MM, 1, 1, 60, 30},
        {"1,2", 0, UNIT_CM, 1, 1, 10, size.y - 20},
        {"1000,2000", 0, UNIT_MM, 1, 100, 10, size.y - 20},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        barWindow.Select(kOptCoordMode, c.mode);
        Settings().m_nDisplayUnit = c.unit;
        doc.m_nScaleNum = c.num;
        doc.m_nScaleDen = c.den;
        // Every round gets the same last input, the base the relative row is measured from.
        doc.m_ptLastInput = CDPoint(50, 50);
        barWindow.edit = c.text;
        CDPoint p;
        ASSERT_EQ(t->GetTypedPoint(&p), kInputOk);
        EXPECT_NEAR(p.x, c.x, 1e-6);
        EXPECT_NEAR(p.y, c.y, 1e-6);
    }
}

TEST_F(CommandBarTest, ABadLineShowsItsPopupAndLeavesTheToolAsItWas) {
    doc.OnCmdMsg(kCmdZoomRect, 0);
    // One number without a comma is not a point: the popup appears, the edit line is emptied and
    // the tool still waits for its first corner. The popup's two lines are recorded joined by a
    // bar sign.
    Type("10");
    ASSERT_EQ(barWindow.popups.size(), 1u);
    EXPECT_EQ(barWindow.popups[0], "点入力フォーマットエラー|点入力 x,y");
    EXPECT_EQ(barWindow.edit, "");
    EXPECT_STREQ(mgr->GetTemporaryOperation()->StepName(), "FirstCorner");
    Type("");
    EXPECT_EQ(barWindow.popups.size(), 1u);  // an empty line says nothing
    Type(std::string(256, '1') + ",1");
    // The popup list accumulates, so 2 means that this line added exactly one.
    ASSERT_EQ(barWindow.popups.size(), 2u);
    EXPECT_EQ(barWindow.popups[1], "数式エラー|");
    // A typed point goes the way of a click.
    Type("10,20");
    EXPECT_STREQ(mgr->GetTemporaryOperation()->StepName(), "SecondCorner");
}

TEST_F(CommandBarTest, SurveyCoordinatesSwitchTheUnitToMetresAndBack) {
    doc.OnCmdMsg(kCmdMeasureDistance, 0);
    // Centimetres differ from the metres of survey mode, so the return to the earlier unit can be
    // told apart from no change.
    Settings().m_nDisplayUnit = UNIT_CM;
    barWindow.Select(kOptCoordMode, 2);
    // Select only sets the list's selection; this call is what makes the bar act on it.
    bar.OnOptionChanged(kOptCoordMode);
    Pump();
    EXPECT_EQ(Settings().m_nDisplayUnit, UNIT_M);
    EXPECT_EQ(barWindow.mode, "S>");
    barWindow.Select(kOptCoordMode, 1);
    bar.OnOptionChanged(kOptCoordMode);
    Pump();
    EXPECT_EQ(Settings().m_nDisplayUnit, UNIT_CM);
    EXPECT_EQ(barWindow.mode, "D>");
    // Between absolute and relative nothing else changes.
    Settings().m_nDisplayUnit = UNIT_INCH;
    // Survey mode was left above, so this switch must not bring back the centimetres remembered
    // from then; inches stay.
    barWindow.Select(kOptCoordMode, 0);
    bar.OnOptionChanged(kOptCoordMode);
    Pump();
    EXPECT_EQ(Settings().m_nDisplayUnit, UNIT_INCH);
}

}  // namespace
}  // namespace toolharness
