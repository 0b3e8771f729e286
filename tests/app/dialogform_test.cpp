// The settings forms offscreen: every dialog's texts fit and have glyphs, a refused value
// keeps the form open with the field focused, and OK hands the values to the model.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFontInfo>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>

#include <memory>

#include "app_fixture.h"
#include "dialogs/settingsdlg.h"
#include "tools/tooldlgs.h"
#include "ui/dialogform.h"

namespace apptest {
namespace {

class DialogFormTest : public AppTest {};

std::vector<std::unique_ptr<CDialogModel>> AllModels() {
    std::vector<std::unique_ptr<CDialogModel>> out;
    out.push_back(std::make_unique<CDlgColorSettings>());
    out.push_back(std::make_unique<CDlgConvertSettings>(200));
    out.push_back(std::make_unique<CDlgTextConvertSettings>(200));
    out.push_back(std::make_unique<CDlgDefaultSettings>(200));
    out.push_back(std::make_unique<CDlgFilterSize>(200));
    out.push_back(std::make_unique<CDlgPointMode>());
    out.push_back(std::make_unique<CDlgShapeLineSettings>(200));
    auto hatch = std::make_unique<CDlgHatchInterval>();
    hatch->ShowPattern(6);
    out.push_back(std::move(hatch));
    auto doc = std::make_unique<CDlgNewDocument>();
    doc->m_nPaper = 4;
    doc->m_nOrientation = 1;
    doc->m_dDpi = 200;
    out.push_back(std::move(doc));
    out.push_back(std::make_unique<CDlgNewScan>());
    out.push_back(std::make_unique<CDlgLayerAdd>());
    out.push_back(std::make_unique<CDlgLineTypeSettings>(200, nullptr));
    auto pitch = std::make_unique<CDlgPitch>(200);
    const double values[6] = {4, 1, 1, 1, 1, 1};
    pitch->SetValues(3, values);
    out.push_back(std::move(pitch));
    out.push_back(std::make_unique<CDlgFixedRotation>(10.0));
    out.push_back(std::make_unique<CDlgMagnification>(0));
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
    const QFontMetrics fm(font);
    const char* shots = std::getenv("VQ_DIALOG_SHOTS");
    for (auto& model : AllModels()) {
        SCOPED_TRACE(model->Title());
        CDialogForm form(*model);
        form.adjustSize();
        form.show();
        QCoreApplication::processEvents();
        QStringList texts{form.windowTitle()};
        for (QLabel* l : form.findChildren<QLabel*>()) {
            if (!l->isVisible()) continue;
            texts << l->text();
            EXPECT_GE(l->width(), l->sizeHint().width()) << l->text().toStdString();
        }
        for (QAbstractButton* b : form.findChildren<QAbstractButton*>()) {
            if (!b->isVisible()) continue;
            texts << b->text();
            EXPECT_GE(b->width(), b->sizeHint().width()) << b->text().toStdString();
        }
        for (QGroupBox* g : form.findChildren<QGroupBox*>()) {
            texts << g->title();
            EXPECT_GE(g->width(), fm.horizontalAdvance(g->title()));
        }
        for (QComboBox* c : form.findChildren<QComboBox*>())
            for (int i = 0; i < c->count(); ++i) texts << c->itemText(i);
        for (const QString& t : texts)
            for (char32_t ch : t.toUcs4()) EXPECT_TRUE(fm.inFontUcs4(ch)) << t.toStdString();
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

TEST_F(DialogFormTest, RefusedValuesKeepTheFormOpenAndOkHandsThemOver) {
    CDlgConvertSettings model(200);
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
    CDlgHatchInterval model;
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

}  // namespace
}  // namespace apptest
