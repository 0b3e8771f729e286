// The settings forms offscreen: every dialog's texts fit and have glyphs, a refused value
// keeps the form open with the field focused, and OK hands the values to the model.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFontInfo>
#include <QFontMetrics>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QStyleOptionViewItem>
#include <QTableWidget>
#include <QTest>
#include <QTimer>

#include <cstdio>
#include <memory>

#include "app_fixture.h"
#include "dialogs/cnvdlg.h"
#include "dialogs/drawshapedlg.h"
#include "dialogs/dxfadddlg.h"
#include "dialogs/editdlg.h"
#include "dialogs/layerdlg.h"
#include "dialogs/settingsdlg.h"
#include "dialogs/tooldlgs.h"
#include "document/document.h"
#include "document/rasterlayer.h"
#include "elements/arc.h"
#include "elements/fill.h"
#include "elements/line.h"
#include "elements/polyline.h"
#include "elements/text.h"
#include "platform/cp932.h"
#include "settings/appsettings.h"
#include "settings/settings.h"
#include "tools/dimensions/coordtool.h"
#include "tools/selection/propsheet.h"
#include "ui/dialogform.h"
#include "ui/fontform.h"

namespace apptest {
namespace {

class DialogFormTest : public AppTest {
protected:
    // The settings the settings dialogs are handed and edit.
    CAppSettings m_values = DefaultAppSettings();
};

std::vector<std::unique_ptr<CDialogModel>> AllModels(CAppSettings& settings) {
    std::vector<std::unique_ptr<CDialogModel>> out;
    out.push_back(std::make_unique<CDlgColorSettings>(settings));
    out.push_back(std::make_unique<CDlgConvertSettings>(settings, 200));
    out.push_back(std::make_unique<CDlgTextConvertSettings>(settings, 200));
    out.push_back(std::make_unique<CDlgDefaultSettings>(settings, 200));
    out.push_back(std::make_unique<CDlgFilterSize>(settings, 200));
    out.push_back(std::make_unique<CDlgPointMode>(settings));
    out.push_back(std::make_unique<CDlgShapeLineSettings>(settings, 200));
    auto hatch = std::make_unique<CDlgHatchInterval>(settings);
    hatch->ShowPattern(6);
    out.push_back(std::move(hatch));
    auto doc = std::make_unique<CDlgNewDocument>();
    doc->m_nPaper = 4;
    doc->m_nOrientation = 1;
    doc->m_dDpi = 200;
    out.push_back(std::move(doc));
    out.push_back(std::make_unique<CDlgNewScan>());
    out.push_back(std::make_unique<CDlgLayerAdd>(settings.m_ColorTable));
    out.push_back(std::make_unique<CDlgLineTypeSettings>(settings, 200, nullptr));
    auto pitch = std::make_unique<CDlgPitch>(200);
    const double values[6] = {4, 1, 1, 1, 1, 1};
    pitch->SetValues(3, values);
    out.push_back(std::move(pitch));
    out.push_back(std::make_unique<CDlgChangeLineType>(2, 15));
    CResizeAllValues resize;
    resize.dpi = 400;
    resize.paper = 12;
    resize.orientation = 1;
    resize.width = 420;
    resize.height = 297;
    out.push_back(std::make_unique<CDlgResizeAll>(resize));
    out.push_back(std::make_unique<CDlgRadiusCenter>(0, 5, 10, 20, 200, 200, 420, 297, 1));
    out.push_back(std::make_unique<CDlgArrayCopy>(4, 200, 200, 1));
    static CQvelDoc layers;
    if (!layers.m_pLayers) {
        layers.m_pLayers = std::make_unique<CRasterLayer[]>(2);
        layers.m_nLayerCount = 2;
        layers.m_pLayers[0].SetName("LAYER1");
        layers.m_pLayers[1].SetName(vq::FromUtf8("図面").c_str());
    }
    out.push_back(std::make_unique<CDlgLayerSelect>(layers, "ﾚｲﾔ削除", 1));
    // The object panel with its widest type page (the arc's) and the attribute page.
    static CVecArc panelArc;
    panelArc.m_ptCenter = CDPoint(50, 50);
    panelArc.m_dRadius = 10;
    panelArc.m_ptStart = CDPoint(60, 50);
    panelArc.m_ptEnd = CDPoint(50, 40);
    auto panel = std::make_unique<CDlgPropMain>("オブジェクトパネル");
    panel->AddElement(&panelArc, 0);
    panel->SetDocument(&layers);
    panel->Prepare();
    out.push_back(std::move(panel));
    // The other type pages, each with the attribute page where it has one.
    static CVecPolyline panelPoly;
    if (panelPoly.m_nCount == 0)
        for (const CDPoint& q : {CDPoint(10, 10), CDPoint(200.5, 10), CDPoint(200.5, 150)})
            panelPoly.AddVertex(q.x, q.y, TRUE);
    static CVecText panelText;
    panelText.m_strText = "ABC";
    panelText.m_dHeight = 5;
    panelText.m_ptDir = CDPoint(1, 0);
    static CVecFill panelFill;
    if (panelFill.m_nEdgeCount == 0) {
        auto* edge = new CFillEdge;
        edge->AddPoint(0, 0);
        edge->SetKind(12);
        panelFill.AddEdge(edge);
    }
    static CVecEArc panelEArc;
    panelEArc.m_ptCenter = CDPoint(50, 50);
    panelEArc.m_dRadiusX = 20;
    panelEArc.m_dRadiusY = 10;
    panelEArc.m_ptStart = CDPoint(70, 50);
    panelEArc.m_ptEnd = CDPoint(50, 40);
    static CVecCLine panelGuide;
    panelGuide.m_ptEnd = CDPoint(100, 0);
    for (CVecElement* e : std::initializer_list<CVecElement*>{&panelPoly, &panelText, &panelFill,
                                                              &panelEArc, &panelGuide}) {
        auto page = std::make_unique<CDlgPropMain>("オブジェクトパネル");
        page->AddElement(e, 0);
        page->SetDocument(&layers);
        page->Prepare();
        out.push_back(std::move(page));
    }
    out.push_back(std::make_unique<CDlgFixedRotation>(10.0));
    out.push_back(std::make_unique<CDlgMagnification>(0));
    out.push_back(std::make_unique<CDlgCircleRadius>());
    out.push_back(std::make_unique<CDlgScale>(nullptr));
    auto distance = std::make_unique<CDlgScaleByDistance>();
    distance->OnInitDialog(123.456, 2, 1, 500, 16);
    out.push_back(std::move(distance));
    out.push_back(std::make_unique<CDlgCoordManage>(nullptr));
    out.push_back(std::make_unique<CDlgGridSpacing>(nullptr));
    static CQvelDoc grid;
    if (grid.m_gridPoints.empty()) {
        grid.m_gridPoints.resize(2);
        grid.m_gridPoints[0] = CGridPoint{1, 1, 0, 0, -12345, 67890, 0, 0, -12300, 67900, 0, 0, 1};
        grid.m_gridPoints[1] = CGridPoint{2, 0, 0, 0, 0, 0, 0, 0, -12200, 67900, 0, 0, 1};
    }
    out.push_back(std::make_unique<CDlgGridCorrection>(&grid, nullptr));
    out.push_back(std::make_unique<CDlgDxfAddParam>());
    return out;
}

// Each form at its natural size in the Japanese font: no text is cut, every character has
// a glyph. The pictures go to VQ_DIALOG_SHOTS when it names a folder, to be looked at.
TEST_F(DialogFormTest, EveryFormShowsItsTextsWhole) {
    QFont font(QStringLiteral("IPAPGothic"));
    font.setPointSize(10);
    ASSERT_EQ(QFontInfo(font).family(), QStringLiteral("IPAPGothic"));
    const QFont saved = QApplication::font();
    QApplication::setFont(font);
    const char* shots = std::getenv("VQ_DIALOG_SHOTS");
    for (auto& model : AllModels(m_values)) {
        SCOPED_TRACE(model->Title());
        CDialogForm form(*model);
        form.adjustSize();
        form.show();
        QCoreApplication::processEvents();
        ExpectTextsWhole(&form, font);
        if (shots && *shots) {
            QDir().mkpath(QString::fromLocal8Bit(shots));
            form.grab().save(QString::fromLocal8Bit(shots) + QLatin1Char('/') +
                             QString::fromUtf8(model->Title().c_str()) + QStringLiteral(".png"));
        }
        // Growing with the window: a wider form gives its edits the room.
        const auto edits = form.findChildren<QLineEdit*>();
        if (!edits.isEmpty()) {
            QLineEdit* e = edits.front();
            const int before = e->width();
            form.resize(form.width() + 200, form.height());
            QCoreApplication::processEvents();
            EXPECT_GT(e->width(), before);
        }
    }
    QApplication::setFont(saved);
}

// The line-type boxes of the line-type settings and of the line-type change show sample
// lines, closed and in their lists: five patterns that tell apart, the solid one unbroken,
// and no name written beside them.
TEST_F(DialogFormTest, LineTypeBoxesDrawSampleLines) {
    CDlgLineTypeSettings settings(m_values, 200, nullptr);
    CDlgChangeLineType change(2, 15);
    for (CDialogModel* model :
         {static_cast<CDialogModel*>(&settings), static_cast<CDialogModel*>(&change)}) {
        SCOPED_TRACE(model->Title());
        CDialogForm form(*model);
        form.show();
        QCoreApplication::processEvents();
        auto* box = qobject_cast<QComboBox*>(form.fieldWidget(3039));
        ASSERT_NE(box, nullptr);
        ASSERT_EQ(box->count(), 5);
        EXPECT_NE(dynamic_cast<CLineSampleDelegate*>(box->itemDelegate()), nullptr);
        // Dark pixels of the face left of the arrow, by row.
        QStringList patterns;
        for (int t = 0; t < 5; ++t) {
            SCOPED_TRACE(t);
            box->setCurrentIndex(t);
            const QImage img = box->grab().toImage();
            const int x0 = 4, x1 = img.width() * 6 / 10;
            int best = -1, most = 0, total = 0;
            for (int y = 3; y < img.height() - 3; ++y) {
                int n = 0;
                for (int x = x0; x < x1; ++x) n += qGray(img.pixel(x, y)) < 80;
                total += n;
                if (n > most) most = n, best = y;
            }
            ASSERT_GE(best, 0);
            // One line and nothing else: no text.
            EXPECT_EQ(total, most);
            QString row;
            for (int x = x0; x < x1; ++x)
                row += qGray(img.pixel(x, best)) < 80 ? QLatin1Char('#') : QLatin1Char('.');
            const QString line =
                row.mid(row.indexOf('#'), row.lastIndexOf('#') - row.indexOf('#') + 1);
            EXPECT_GT(line.size(), 30);
            EXPECT_EQ(line.contains('.'), t != 0) << line.toStdString();
            patterns << line;
        }
        patterns.removeDuplicates();
        EXPECT_EQ(patterns.size(), 5);
        // The list draws its items the same way: a line, no text.
        QStyleOptionViewItem opt;
        opt.rect = QRect(0, 0, 120, 20);
        opt.palette = box->palette();
        QImage item(120, 20, QImage::Format_RGB32);
        item.fill(Qt::white);
        {
            QPainter p(&item);
            box->itemDelegate()->paint(&p, opt, box->model()->index(3, 0));
        }
        int dark = 0, rows = 0;
        for (int y = 0; y < 20; ++y) {
            int n = 0;
            for (int x = 3; x < 117; ++x) n += qGray(item.pixel(x, y)) < 80;
            dark = std::max(dark, n);
            rows += n > 0;
        }
        EXPECT_GT(dark, 30);
        EXPECT_EQ(rows, 1);
    }
}

TEST_F(DialogFormTest, RefusedValuesKeepTheFormOpenAndOkHandsThemOver) {
    CDlgConvertSettings model(m_values, 200);
    model.m_nMode = 1;
    model.OnChanged(3083);
    CDialogForm form(model);
    form.showFields();
    auto* precision = qobject_cast<QLineEdit*>(form.fieldWidget(3085));
    ASSERT_NE(precision, nullptr);
    form.show();
    QCoreApplication::processEvents();
    for (const char* text : {"10", "abc"}) {
        SCOPED_TRACE(text);
        boxes.calls.clear();
        precision->setText(QString::fromLatin1(text));
        form.confirm(IDOK);
        EXPECT_TRUE(form.isVisible());
        ASSERT_EQ(boxes.calls.size(), 1u);
        EXPECT_EQ(form.focusWidget(), precision);
    }
    precision->setText(QStringLiteral("3"));
    // CAD greys the precision; the radios switch the fields at once.
    auto radios = form.fieldWidget(3083)->findChildren<QRadioButton*>();
    ASSERT_EQ(radios.size(), 2);
    radios[0]->click();
    EXPECT_FALSE(precision->isEnabled());
    EXPECT_TRUE(form.fieldWidget(3088)->isEnabled());
    form.confirm(kDlgSave);
    EXPECT_EQ(form.result(), kDlgSave);
    EXPECT_EQ(model.m_nPrecision, 3);
    EXPECT_EQ(model.m_nMode, 0);
}

TEST_F(DialogFormTest, HatchPatternChangeRelabelsAndRefusesABadValue) {
    CDlgHatchInterval model(m_values);
    CDialogForm form(model);
    form.show();
    QCoreApplication::processEvents();
    auto* combo = qobject_cast<QComboBox*>(form.fieldWidget(4095));
    ASSERT_NE(combo, nullptr);
    EXPECT_FALSE(form.fieldWidget(4099)->isVisible());
    combo->setCurrentIndex(6);
    emit combo->activated(6);
    EXPECT_TRUE(form.fieldWidget(4105)->isVisible());
    qobject_cast<QLineEdit*>(form.fieldWidget(4099))->setText(QStringLiteral("0"));
    combo->setCurrentIndex(1);
    emit combo->activated(1);
    EXPECT_EQ(combo->currentIndex(), 6);
    EXPECT_EQ(boxes.calls.size(), 1u);
}

// The pitch previews: the opening dashes before, the typed ones after, drawn at once; a
// value out of range is put back as it is typed.
TEST_F(DialogFormTest, PitchPreviewFollowsTheTypedDashes) {
    CDlgPitch model(200);
    const double values[6] = {2, 2, 1, 1, 1, 1};
    model.SetValues(1, values);
    CDialogForm form(model);
    form.resize(500, form.sizeHint().height());
    form.show();
    QCoreApplication::processEvents();
    QWidget* before = form.fieldWidget(3061);
    QWidget* after = form.fieldWidget(3068);
    ASSERT_TRUE(before && after);
    // Runs of ink along the middle row of a preview.
    auto runs = [](QWidget* w) {
        const QImage img = w->grab().toImage();
        const int y = img.height() / 2;
        int count = 0;
        bool ink = false;
        for (int x = 0; x < img.width(); ++x) {
            const bool dark = qGray(img.pixel(x, y)) < 100;
            if (dark && !ink) ++count;
            ink = dark;
        }
        return count;
    };
    const int dashes = runs(after);
    EXPECT_GT(dashes, 3);
    EXPECT_EQ(runs(before), dashes);
    auto* p1 = qobject_cast<QLineEdit*>(form.fieldWidget(3036));
    auto* p2 = qobject_cast<QLineEdit*>(form.fieldWidget(3038));
    p1->selectAll();
    QTest::keyClicks(p1, QStringLiteral("8"));
    p2->selectAll();
    QTest::keyClicks(p2, QStringLiteral("8"));
    QCoreApplication::processEvents();
    EXPECT_LT(runs(after), dashes);  // longer dashes and gaps: fewer of them
    EXPECT_EQ(runs(before), dashes);
    EXPECT_EQ(model.m_dValue[0], 8.0);
    p2->selectAll();
    QTest::keyClicks(p2, QStringLiteral("-"));
    EXPECT_EQ(p2->text(), QStringLiteral("-"));  // a minus waits for its digits
    QTest::keyClicks(p2, QStringLiteral("1"));
    EXPECT_EQ(p2->text(), QStringLiteral("-"));  // and a negative value is put back
    EXPECT_EQ(model.m_dValue[1], 8.0);
    // Nothing short enough to see: an empty preview.
    p1->setText(QStringLiteral("0"));
    p2->setText(QStringLiteral("0.01"));
    model.m_dValue[0] = 0;
    model.m_dValue[1] = 0.01;
    after->repaint();
    EXPECT_EQ(runs(after), 0);
}

// With the fixed text height the font dialog has no size label or list, and the font
// keeps its height; without it the size is chosen too.
TEST_F(DialogFormTest, FontDialogHidesTheSizesForFixedTextHeights) {
    LOGFONT lf;
    std::snprintf(lf.lfFaceName, sizeof lf.lfFaceName, "IPAGothic");
    lf.lfHeight = 12;
    for (int fixed : {0, 1}) {
        SCOPED_TRACE(fixed);
        AppSettings().m_bFixedTextSize = fixed;
        CDlgFont model(lf);
        CFontForm form(model);
        form.show();
        QCoreApplication::processEvents();
        EXPECT_EQ(form.sizeList()->isVisible(), fixed == 0);
        EXPECT_EQ(form.sizeLabel()->isVisible(), fixed == 0);
        EXPECT_TRUE(form.faceList()->isVisible());
        if (const char* shots = std::getenv("VQ_DIALOG_SHOTS"); shots && *shots)
            form.grab().save(QString::fromLocal8Bit(shots) +
                             QStringLiteral("/font%1.png").arg(fixed));
        EXPECT_EQ(form.faceList()->currentItem()->text(), QStringLiteral("IPAGothic"));
        // Without the size column the face list takes its room.
        if (fixed) {
            EXPECT_GT(form.faceList()->width() + form.styleList()->width(), form.width() * 3 / 4);
        }
        form.sizeList()->setCurrentRow(form.sizeList()->count() - 1);
        form.styleList()->setCurrentRow(3);
        form.accept();
        EXPECT_EQ(model.m_font.lfHeight, fixed ? 12 : 72);
        EXPECT_EQ(model.m_font.lfWeight, 700);
        EXPECT_EQ(model.m_font.lfItalic, 1);
        ExpectTextsWhole(&form, form.font());
    }
}

TEST_F(DialogFormTest, BatchOutputListsShowSeveralFilesAtOnce) {
    CDlgCnvMulti batch(m_values);
    CDialogForm form(batch);
    form.showFields();
    form.show();
    QCoreApplication::processEvents();
    for (const auto& [id, rows] : {std::pair{CDlgCnvMulti::kInputs, 4}, {CDlgCnvMulti::kOutputs, 3}}) {
        SCOPED_TRACE(id);
        auto* table = qobject_cast<QTableWidget*>(form.fieldWidget(id));
        ASSERT_NE(table, nullptr);
        const int row = table->verticalHeader()->defaultSectionSize();
        EXPECT_GE(table->viewport()->height() / row, rows);
    }
    // 変換 is the dialog's own button; the box at the bottom only closes it.
    auto* box = form.findChild<QDialogButtonBox*>();
    ASSERT_NE(box, nullptr);
    ASSERT_EQ(box->buttons().size(), 1);
    EXPECT_EQ(box->buttons()[0]->text(), QString::fromUtf8("ｷｬﾝｾﾙ"));
}

TEST_F(DialogFormTest, LongParameterFileShowsItsStartAndItsNameAndReadsBackWhole) {
    const std::string path = "/home/planner/projects/2026/survey-north/conversion-settings/"
                             "archive/old/drawings/sheet-settings-final.cnv";
    m_values.m_strParamFileName = CString(path.c_str());
    CDlgCnvMulti batch(m_values);
    CDialogForm form(batch);
    form.showFields();
    form.show();
    QCoreApplication::processEvents();
    auto* edit = qobject_cast<QLineEdit*>(form.fieldWidget(CDlgCnvMulti::kParamFile));
    ASSERT_NE(edit, nullptr);
    // What the field shows fits it, begins as the path does and ends as the file name does.
    const QString shown = edit->text();
    EXPECT_LT(shown.size(), static_cast<int>(path.size()));
    EXPECT_TRUE(shown.startsWith(QStringLiteral("/home/"))) << shown.toStdString();
    EXPECT_TRUE(shown.endsWith(QStringLiteral(".cnv"))) << shown.toStdString();
    EXPECT_LE(edit->fontMetrics().horizontalAdvance(shown), edit->contentsRect().width());
    EXPECT_EQ(edit->toolTip().toStdString(), path);
    // Confirming keeps the whole path.
    ASSERT_TRUE(form.readFields());
    EXPECT_EQ(batch.Field(CDlgCnvMulti::kParamFile)->text->str(), path);
    // A short path shows whole.
    *batch.Field(CDlgCnvMulti::kParamFile)->text = CString("/tmp/a.cnv");
    form.showFields();
    EXPECT_EQ(edit->text(), QStringLiteral("/tmp/a.cnv"));
}

// A form whose frames are taller than the screen puts them in two columns, split where the
// taller column is least tall; one that fits, or a single frame, stays in one column.
TEST(DialogFormColumns, TallFormsTakeTwoBalancedColumns) {
    struct Case {
        std::vector<int> heights;
        int room;
        int columns;
        std::size_t split;  // where the second column starts
    } cases[] = {
        {{250, 290, 290, 340}, 1000, 2, 2},  // the batch output's frames
        {{250, 290, 290, 340}, 1400, 1, 2},
        {{900}, 600, 1, 1},
        {{100, 100, 100, 500}, 600, 2, 3},
        {{500, 100, 100, 100}, 600, 2, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.room);
        EXPECT_EQ(FormColumns(c.heights, 6, 60, c.room), c.columns);
        EXPECT_EQ(FormColumnSplit(c.heights), c.split);
    }
}

TEST_F(DialogFormTest, OpeningAnotherDxfFileTakesNothingTyped) {
    CDlgDxfAddParam param;
    param.SetValues(30, 2);
    CDialogForm form(param);
    form.showFields();
    qobject_cast<QLineEdit*>(form.fieldWidget(kFieldDxfRotation))->setText(QStringLiteral("45"));
    form.show();
    qobject_cast<QPushButton*>(form.fieldWidget(kFieldDxfOpenFile))->click();
    EXPECT_EQ(form.result(), kDxfAddOpenFile);
    EXPECT_EQ(param.m_dRotation, 30);
    EXPECT_EQ(param.m_dScale, 2);
    EXPECT_TRUE(boxes.calls.empty());
}

}  // namespace
}  // namespace apptest

namespace apptest {
namespace {

// A button with its own ending code closes the form with it: the scale dialog's 測定 without
// reading the fields, the coordinate dialog's only after they read and check.
// In the object panel a typed value ticks its apply box on screen as well as in the model:
// the form shows what OK will write.
TEST_F(DialogFormTest, ObjectPanelTypingTicksTheValuesBox) {
    CVecArc arc;
    arc.m_ptCenter = CDPoint(50, 50);
    arc.m_dRadius = 10;
    arc.m_ptStart = CDPoint(60, 50);
    arc.m_ptEnd = CDPoint(50, 40);
    CQvelDoc doc;
    CDlgPropMain model("オブジェクトパネル");
    model.AddElement(&arc, 0);
    model.SetDocument(&doc);
    model.Prepare();
    CDialogForm form(model);
    form.show();
    QCoreApplication::processEvents();
    auto* radius = qobject_cast<QLineEdit*>(form.fieldWidget(kPropRadius));
    auto* box = qobject_cast<QCheckBox*>(form.fieldWidget(kPropBoxRadius));
    auto* other = qobject_cast<QCheckBox*>(form.fieldWidget(kPropBoxCenterX));
    ASSERT_TRUE(radius && box && other);
    EXPECT_FALSE(box->isChecked());
    radius->selectAll();
    QTest::keyClicks(radius, QStringLiteral("12"));
    QCoreApplication::processEvents();
    EXPECT_TRUE(box->isChecked());
    EXPECT_FALSE(other->isChecked());
    EXPECT_EQ(radius->text(), QStringLiteral("12"));
}

// The polyline's coordinate list: a double click opens a cell, Enter keeps the typed text
// and checks the row without closing the form, Esc drops it, an unchanged text checks
// nothing, and leaving the cell keeps what was typed.
TEST_F(DialogFormTest, ObjectPanelCoordinateCellsEditInPlace) {
    CVecPolyline poly;
    for (const CDPoint& q : {CDPoint(10, 10), CDPoint(20, 10), CDPoint(30, 20)})
        poly.AddVertex(q.x, q.y, TRUE);
    CQvelDoc doc;
    CDlgPropMain model("オブジェクトパネル");
    model.AddElement(&poly, 0);
    model.SetDocument(&doc);
    model.Prepare();
    CDialogForm form(model);
    form.show();
    QCoreApplication::processEvents();
    auto* table = qobject_cast<QTableWidget*>(form.fieldWidget(kPropPolyList));
    ASSERT_NE(table, nullptr);
    ASSERT_EQ(table->rowCount(), 3);
    ASSERT_EQ(table->columnCount(), 3);
    EXPECT_EQ(table->horizontalHeaderItem(0)->text(), QStringLiteral("No."));
    EXPECT_EQ(table->item(2, 0)->checkState(), Qt::Unchecked);
    auto edit = [&](int row, int col, const QString& text, int key) {
        const QRect cell = table->visualItemRect(table->item(row, col));
        QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, cell.center());
        QTest::mouseDClick(table->viewport(), Qt::LeftButton, {}, cell.center());
        QCoreApplication::processEvents();
        auto* editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
        ASSERT_NE(editor, nullptr);
        ASSERT_TRUE(editor->isVisible());
        if (!text.isNull()) {
            editor->selectAll();
            QTest::keyClicks(editor, text);
        }
        if (key) QTest::keyClick(editor, static_cast<Qt::Key>(key));
        QCoreApplication::processEvents();
    };
    edit(2, 2, QStringLiteral("7"), Qt::Key_Return);
    EXPECT_TRUE(form.isVisible());
    EXPECT_EQ(model.m_points.cells[2][2], "7");
    EXPECT_EQ(model.m_points.checked[2], 1);
    EXPECT_EQ(table->item(2, 0)->checkState(), Qt::Checked);
    edit(1, 1, QStringLiteral("99"), Qt::Key_Escape);
    EXPECT_TRUE(form.isVisible());
    EXPECT_EQ(model.m_points.cells[1][1], "20");
    EXPECT_EQ(model.m_points.checked[1], 0);
    edit(0, 1, QString(), Qt::Key_Return);
    EXPECT_EQ(model.m_points.checked[0], 0);
    // The number column is not typed into.
    const QRect number = table->visualItemRect(table->item(1, 0));
    QTest::mouseDClick(table->viewport(), Qt::LeftButton, {}, number.center());
    QCoreApplication::processEvents();
    EXPECT_EQ(qobject_cast<QLineEdit*>(QApplication::focusWidget()), nullptr);
    // Leaving the cell for another field keeps the text.
    edit(1, 2, QStringLiteral("5"), 0);
    form.fieldWidget(kPropPolyCount)->setFocus();
    QCoreApplication::processEvents();
    EXPECT_EQ(model.m_points.cells[1][2], "5");
    EXPECT_EQ(model.m_points.checked[1], 1);
}

// The object panel opens where it was last closed, kept on the screen.
TEST_F(DialogFormTest, ObjectPanelReopensWhereItWasKeptOnTheScreen) {
    CVecLine line;
    CQvelDoc doc;
    CDlgPropMain model("オブジェクトパネル");
    model.AddElement(&line, 0);
    model.SetDocument(&doc);
    model.Prepare();
    SaveDialogPos(-40, 100000);
    {
        CDialogForm form(model);
        form.show();
        QCoreApplication::processEvents();
        const QRect screen = form.screen()->geometry();
        EXPECT_EQ(form.pos().x(), 0);
        EXPECT_EQ(form.frameGeometry().bottom(), screen.bottom());
        form.move(30, 40);
        form.done(IDCANCEL);
    }
    POINT at{};
    ASSERT_TRUE(LoadDialogPos(&at));
    EXPECT_EQ(at.x, 30);
    EXPECT_EQ(at.y, 40);
}

TEST_F(DialogFormTest, ToolButtonsCloseTheFormWithTheirCode) {
    CDlgScale scale(nullptr);
    CDialogForm scaleForm(scale);
    scaleForm.showFields();
    qobject_cast<QLineEdit*>(scaleForm.fieldWidget(3245))->setText(QStringLiteral("0"));
    scaleForm.show();
    qobject_cast<QPushButton*>(scaleForm.fieldWidget(kCoordMeasure))->click();
    EXPECT_EQ(scaleForm.result(), kCoordMeasure);
    EXPECT_TRUE(boxes.calls.empty());

    CDlgCoordManage coord(nullptr);
    CDialogForm coordForm(coord);
    coordForm.showFields();
    auto* num = qobject_cast<QLineEdit*>(coordForm.fieldWidget(3245));
    num->setText(QStringLiteral("0"));
    coordForm.show();
    QCoreApplication::processEvents();
    auto* pick = qobject_cast<QPushButton*>(coordForm.fieldWidget(kCoordPick));
    pick->click();
    EXPECT_TRUE(coordForm.isVisible());
    EXPECT_EQ(boxes.calls.size(), 1u);
    boxes.calls.clear();
    num->setText(QStringLiteral("2"));
    pick->click();
    EXPECT_FALSE(coordForm.isVisible());
    EXPECT_EQ(coordForm.result(), kCoordPick);
    EXPECT_EQ(coord.GetCoordSystem().m_nScaleNum, 2);
}

}  // namespace
}  // namespace apptest
