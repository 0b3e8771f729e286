// The editing commands' dialogs as models, and the dialog service that shows them for the document.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "dialogs/editdlg.h"
#include "document/document.h"
#include "document/layer_fixture.h"
#include "elements/drawtables.h"
#include "elements/line.h"
#include "platform/cmdids.h"
#include "settings/units.h"
#include "support/putelement.h"

namespace {

class EditDialogs : public ltest::LayerTest {
protected:
    // One layer of w x h pixels at dpi.
    static std::unique_ptr<CQvelDoc> Doc(int w, int h, double dpi) {
        auto doc = std::make_unique<CQvelDoc>();
        doc->m_pLayers = std::make_unique<CRasterLayer[]>(1);
        doc->m_nLayerCount = 1;
        doc->m_dDpiX = doc->m_dDpiY = dpi;
        doc->UpdateDotsPerMm();
        EXPECT_EQ(doc->m_pLayers[0].CreateRaster(w, h, dpi, dpi), 1);
        doc->m_pLayers[0].SetName("LAYER1");
        return doc;
    }
};

// 固定回転 takes −360 to 360 degrees; anything else keeps it open with the range message.
TEST_F(EditDialogs, FixedRotationTakesAFullTurnEitherWay) {
    const struct {
        double angle;
        bool ok;
    } cases[] = {{-360, true}, {360, true}, {0, true}, {-360.5, false}, {361, false}, {1e9, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.angle);
        CDlgFixedRotation dlg(10.0);
        dlg.m_dAngle = c.angle;
        const CDlgFailure f = dlg.Confirm(IDOK);
        EXPECT_EQ(!f, c.ok);
        if (!c.ok) {
            EXPECT_EQ(f.field, kFieldFixedAngle);
            EXPECT_EQ(f.text, "-360 から 360 までの数値を入力してください。");
        }
    }
}

// 線種変更: the class's width and limits, the type number, the unit in the labels.
TEST_F(EditDialogs, ChangeLineTypeShowsTheClassLimits) {
    CDlgChangeLineType first(0, 0);
    EXPECT_EQ(first.m_dMin, 0.0);
    EXPECT_EQ(first.m_dMax, AppSettings().m_LineWidthTable.m_Limits[0]);
    EXPECT_EQ(first.m_dWidth, 0.15);
    EXPECT_TRUE(first.Field(3024)->readOnly);

    // Opened on the last class the table's final limit shows; chosen there, 10000.
    CDlgChangeLineType last(0, 15);
    EXPECT_EQ(last.m_dMax, 20.0);
    EXPECT_EQ(last.m_dMin, AppSettings().m_LineWidthTable.m_Limits[14]);
    last.m_nWidthClass = 14;
    last.OnChanged(3041);
    last.m_nWidthClass = 15;
    last.OnChanged(3041);
    EXPECT_EQ(last.m_dMax, 10000.0);

    last.m_nLineType = 3;
    last.OnChanged(3039);
    EXPECT_EQ(last.m_nLineTypeNo, 4);

    AppSettings().m_nDisplayUnit = UNIT_INCH;
    CDlgChangeLineType inch(0, 2);
    EXPECT_EQ(inch.Field(3024)->label, "線幅値(inch)");
    EXPECT_EQ(inch.Field(3045)->label, "最大値(inch)");
    EXPECT_EQ(inch.m_dWidth, 0.5);  // the values stay in millimetres
}

// サイズ変更: a table paper locks the custom sizes, the aspect follows the width.
TEST_F(EditDialogs, ResizeAllCustomSizeAndAspect) {
    CResizeAllValues v;
    v.dpi = 200;
    v.paper = 1;  // A4
    v.orientation = 0;
    v.width = 200;
    v.height = 100;
    CDlgResizeAll m(v);
    EXPECT_FALSE(m.Field(3072)->enabled);
    EXPECT_FALSE(m.Field(3028)->enabled);
    EXPECT_TRUE(m.Field(3013)->enabled);
    EXPECT_EQ(m.m_dAspect, 0.5);

    m.m_nPaper = 12;
    m.OnChanged(3001);
    EXPECT_TRUE(m.Field(3072)->enabled);
    EXPECT_FALSE(m.Field(3013)->enabled);
    EXPECT_TRUE(m.OnTextEdited(3072, "400"));
    EXPECT_EQ(m.m_dHeightMm, 200.0);
    EXPECT_TRUE(m.OnTextEdited(3073, "50"));
    EXPECT_EQ(m.m_dWidthMm, 100.0);
    // 200 dpi and 100 mm: 787.4 pixels, counted whole.
    EXPECT_EQ(m.m_dWidthPx, 787.0);
    m.OnTextEdited(3072, "abc");  // no number counts as 0
    EXPECT_EQ(m.m_dWidthMm, 0.0);

    m.m_bKeepAspect = 0;
    m.OnTextEdited(3072, "300");
    EXPECT_EQ(m.m_dHeightMm, 0.0);
    m.m_dDpiX = 29.9;
    EXPECT_EQ(m.Confirm(IDOK).field, 3035);
    m.m_dDpiX = 2000;
    m.m_dHeightMm = 150;
    ASSERT_FALSE(m.Confirm(IDOK));
    CResizeAllValues out;
    m.Store(&out);
    EXPECT_EQ(out.paper, 12);
    EXPECT_EQ(out.width, 300.0);
    EXPECT_EQ(out.height, 150.0);
    EXPECT_EQ(out.dpi, 2000.0);
}

// Lengths in the display unit: scaled except in pixels, three decimals.
TEST_F(EditDialogs, RadiusCentreAndArrayCopyConvertUnits) {
    struct Case {
        int unit;
        double mm, dpi, scale, shown;
    };
    const Case cases[] = {
        {UNIT_CM, 25, 200, 1, 2.5},        {UNIT_PIXEL, 25.4, 400, 0.01, 400},
        {UNIT_M, 1, 200, 0.01, 0.1},       {UNIT_INCH, 25.4, 200, 2, 0.5},
        {UNIT_MM, 1.23456, 200, 1, 1.235},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.unit);
        CDlgRadiusCenter r(c.unit, c.mm, 0, 0, c.dpi, c.dpi, 100, 100, c.scale);
        EXPECT_DOUBLE_EQ(r.m_dRadius, c.shown);
        CDlgArrayCopy a(c.unit, c.dpi, c.dpi, c.scale);
        EXPECT_DOUBLE_EQ(a.m_dPitchX, Round3(DocToDisplay(c.unit, 1.0, c.dpi, c.scale)));
        // Back in millimetres on OK.
        r.m_dRadius = c.shown;
        r.Finish(IDOK);
        EXPECT_NEAR(r.m_dDocRadius, DisplayToDoc(c.unit, c.shown, c.dpi, c.scale), 1e-9);
    }
    CDlgArrayCopy m(UNIT_M, 200, 200, 0.01);
    EXPECT_DOUBLE_EQ(m.m_dPitchX, 0.1);

    // A centre beyond the sheet is refused.
    CDlgRadiusCenter r(UNIT_MM, 5, 10, 10, 200, 200, 100, 50, 1);
    r.m_dX = 100.5;
    EXPECT_EQ(r.Confirm(IDOK).field, 3048);
    r.m_dX = 100;
    r.m_dY = 50.5;
    EXPECT_EQ(r.Confirm(IDOK).field, 3049);
    r.m_dY = 50;
    EXPECT_FALSE(r.Confirm(IDOK));

    // Counts 1 to 10000; pitches may be negative.
    struct Count {
        int n;
        bool ok;
    };
    for (const Count& c :
         {Count{0, false}, Count{1, true}, Count{10000, true}, Count{10001, false}}) {
        SCOPED_TRACE(c.n);
        CDlgArrayCopy a(UNIT_MM, 200, 200, 1);
        a.m_nCountY = c.n;
        a.m_dPitchX = -12.5;
        EXPECT_EQ(!a.Confirm(IDOK), c.ok);
    }
}

// The radius is ranged in the unit it is typed in: from one pixel to a million pixels at
// the drawing's resolution, the largest divided by the drawing scale. Five millimetres
// typed in any unit come back as five millimetres; less than a pixel is refused with the
// range in that unit.
TEST_F(EditDialogs, RadiusCentreRangesTheRadiusInItsUnit) {
    struct Case {
        int unit;
        double scale;
        const char* range;
    };
    const Case cases[] = {
        {UNIT_MM, 1, "0.127 から 127000 までの数値を入力してください。"},
        {UNIT_CM, 1, "0.0127 から 12700 までの数値を入力してください。"},
        {UNIT_M, 1, "0.000127 から 127 までの数値を入力してください。"},
        {UNIT_M, 0.01, "0.000127 から 12700 までの数値を入力してください。"},
        {UNIT_INCH, 1, "0.005 から 5000 までの数値を入力してください。"},
        {UNIT_PIXEL, 0.01, "1 から 1e+06 までの数値を入力してください。"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.unit << " at " << c.scale);
        // An A3 sheet, its range divided by the scale as the document gives it.
        CDlgRadiusCenter r(c.unit, 20, 10, 10, 200, 200, 420 / c.scale, 297 / c.scale, c.scale);
        EXPECT_EQ(r.Field(3034)->unit, LengthUnitName(c.unit));
        r.m_dRadius = DocToDisplay(c.unit, 5, 200, c.scale);
        EXPECT_FALSE(r.Confirm(IDOK));
        r.Finish(IDOK);
        EXPECT_NEAR(r.m_dDocRadius, 5, 1e-9);
        // Half a pixel.
        r.m_dRadius = DocToDisplay(c.unit, 0.0635, 200, 1);
        const CDlgFailure f = r.Confirm(IDOK);
        EXPECT_EQ(f.field, 3034);
        EXPECT_EQ(f.text, c.range);
    }
}

// The service: the document's line-type command shows the dialog preset from the first
// selected element and applies what the user picks; the centre input converts through it.
TEST_F(EditDialogs, InstalledHooksReachTheDocument) {
    auto doc = Doc(400, 300, 254);
    auto* line = new CVecLine;
    line->m_nLineType = 1;
    line->m_nWidthClass = 6;
    Put(doc->m_elements, line);
    ASSERT_TRUE(doc->SelectElement(0));
    std::vector<std::string> shown;
    double pitchMm = 0;
    struct RunnerDialogs : CModelDialogService {
        std::function<int(CDialogModel&)> run;
        int RunForm(CDialogModel& m) override { return run(m); }
    } dialogs;
    doc->SetDialogs(&dialogs);
    dialogs.run = [&](CDialogModel& m) {
        shown.push_back(m.Title());
        if (auto* lt = dynamic_cast<CDlgChangeLineType*>(&m)) {
            EXPECT_EQ(lt->m_nLineType, 1);
            EXPECT_EQ(lt->m_nWidthClass, 6);
            lt->m_nLineType = 4;
            lt->m_nWidthClass = 9;
            return IDOK;
        }
        if (auto* rc = dynamic_cast<CDlgRadiusCenter*>(&m)) {
            EXPECT_DOUBLE_EQ(rc->m_dRadius, 0.5);  // 5 mm in cm
            rc->m_dRadius = 1.5;
            return IDOK;
        }
        if (auto* ac = dynamic_cast<CDlgArrayCopy*>(&m)) {
            ac->m_nCountX = 3;
            ac->m_dPitchX = 2 * ac->m_dPitchX;
            ac->Finish(IDOK);
            pitchMm = ac->m_dDocPitchX;
            return IDOK;
        }
        return IDCANCEL;
    };
    doc->OnCmdMsg(kCmdLineType, 0);
    EXPECT_EQ(line->m_nLineType, 4);
    EXPECT_EQ(line->m_nWidthClass, 9);

    AppSettings().m_nDisplayUnit = UNIT_CM;
    CDPoint centre(10, 10);
    double value = 5;
    EXPECT_TRUE(doc->InputPointValue(&centre, &value));
    EXPECT_NEAR(value, 15.0, 1e-9);
    doc->OnCmdMsg(kCmdResizeAll, 0);
    // The array copy puts two more copies of the selected line to the right.
    const CDPoint start = line->m_ptStart;
    doc->m_nVectorMode = 1;
    doc->OnCmdMsg(kCmdArrayCopy, 0);
    ASSERT_EQ(doc->m_elements.GetCount(), 3);
    ASSERT_GT(pitchMm, 0);
    const auto* last = dynamic_cast<const CVecLine*>(doc->m_elements.GetAt(2));
    ASSERT_NE(last, nullptr);
    EXPECT_NEAR(last->m_ptStart.x - start.x, 2 * pitchMm, 1e-6);
    EXPECT_EQ(shown,
              (std::vector<std::string>{"線種変更", "半径と中心", "サイズ変更", "配列コピー"}));
}

}  // namespace
