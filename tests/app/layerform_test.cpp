// The layer list form offscreen: tiles with pictures of the layers, paging by the scroll
// bar, the current layer's name and colour, and Enter kept in the name field.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QFontInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>

#include <cstdlib>
#include <memory>

#include "app_fixture.h"
#include "dialogs/layerdlg.h"
#include "document/docengines.h"
#include "document/document.h"
#include "document/rasterlayer.h"
#include "rastkit/rastkit.h"
#include "ui/layerform.h"

namespace apptest {
namespace {

class LayerFormTest : public AppTest {
protected:
    void SetUp() override {
        AppTest::SetUp();
        std::filesystem::create_directories(m_root / "work");
        SetLayerWorkFolder((m_root / "work").c_str());
    }
    void TearDown() override {
        m_doc.reset();
        SetLayerWorkFolder(nullptr);
        AppTest::TearDown();
    }
    // `count` layers of 200 x 100 pixels; layer i has a black bar i * 10 pixels from the left.
    CQvelDoc& Doc(int count, int active) {
        m_doc = std::make_unique<CQvelDoc>();
        const CDocEngineScope bound(*m_doc);
        m_doc->m_pLayers = std::make_unique<CRasterLayer[]>(static_cast<std::size_t>(count));
        m_doc->m_nLayerCount = count;
        m_doc->m_dDpiX = m_doc->m_dDpiY = 100;
        m_doc->UpdateDotsPerMm();
        for (int i = 0; i < count; ++i) {
            CRasterLayer& l = m_doc->m_pLayers[i];
            EXPECT_EQ(l.CreateRaster(200, 100, 100, 100), 1);
            FillRectangleTPicture(l.m_hRaster, 10 * i, 20, 10 * i + 30, 80, 1);
            l.m_bRasterBlank = l.IsRasterEmpty();
            l.SetName(("LAYER" + std::to_string(i + 1)).c_str());
            l.m_nColor = 2 * (i % 7);
        }
        m_doc->m_nActiveLayer = active;
        return *m_doc;
    }
    std::unique_ptr<CQvelDoc> m_doc;
};

// Pixels in a colour (the layers draw in theirs), not the greys of the frame and paper.
int InkPixels(const QImage& img) {
    int n = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) n += QColor(img.pixel(x, y)).saturation() > 128;
    return n;
}

TEST_F(LayerFormTest, TilesPagesAndTexts) {
    QFont font(QStringLiteral("IPAPGothic"));
    font.setPointSize(10);
    const QFont saved = QApplication::font();
    QApplication::setFont(font);
    CQvelDoc& doc = Doc(10, 9);
    CLayerSettingsModel model(doc);
    CLayerSettingsForm form(model);
    form.adjustSize();
    form.show();
    QCoreApplication::processEvents();
    // Layer 10 active: the last page, rows 2 to 7 empty.
    EXPECT_EQ(form.scrollBar()->value(), 8);
    EXPECT_EQ(form.scrollBar()->maximum(), 8);
    EXPECT_TRUE(form.row(1)->isVisible());
    EXPECT_FALSE(form.row(2)->isVisible());
    EXPECT_FALSE(form.check(7)->isVisible());
    EXPECT_EQ(form.check(0)->text(), QStringLiteral("表示(9)"));
    EXPECT_EQ(form.nameEdit()->text(), QStringLiteral("LAYER10"));

    // Every text whole and drawn with the Japanese font.
    ExpectTextsWhole(&form, font);

    // The pictures show each layer's own bar.
    const QImage a = form.row(0)->grab().toImage(), b = form.row(1)->grab().toImage();
    EXPECT_GT(InkPixels(a), 20);
    EXPECT_GT(InkPixels(b), 20);
    EXPECT_NE(a, b);
    if (const char* shots = std::getenv("VQ_DIALOG_SHOTS"); shots && *shots)
        form.grab().save(QString::fromLocal8Bit(shots) + QStringLiteral("/layers.png"));

    // Back a page, then a tile click makes its layer current.
    form.scrollBar()->setValue(0);
    EXPECT_EQ(model.m_nTop, 0);
    EXPECT_TRUE(form.row(7)->isVisible());
    QTest::mouseClick(form.row(2), Qt::LeftButton);
    EXPECT_EQ(model.m_nCurrent, 3);
    EXPECT_EQ(form.nameEdit()->text(), QStringLiteral("LAYER3"));
    EXPECT_EQ(form.colorCombo()->currentIndex(), 2);
    QApplication::setFont(saved);
}

TEST_F(LayerFormTest, EnterStaysInTheNameFieldAndOkAppliesTheCopy) {
    CQvelDoc& doc = Doc(3, 0);
    CLayerSettingsModel model(doc);
    CLayerSettingsForm form(model);
    form.show();
    QCoreApplication::processEvents();
    form.nameEdit()->setFocus();
    form.nameEdit()->selectAll();
    QTest::keyClicks(form.nameEdit(), QStringLiteral("BASE"));
    QTest::keyClick(form.nameEdit(), Qt::Key_Return);
    EXPECT_TRUE(form.isVisible());
    EXPECT_EQ(model.m_layers[0].name, "BASE");
    // Too long a name: kMsgLayerNameTooLong, still open.
    form.nameEdit()->setText(QString(41, QLatin1Char('N')));
    QTest::keyClick(form.nameEdit(), Qt::Key_Return);
    EXPECT_TRUE(form.isVisible());
    ASSERT_EQ(boxes.calls.size(), 1u);
    EXPECT_EQ(boxes.calls[0].id, 50033u);
    form.nameEdit()->setText(QStringLiteral("BASE"));
    // Hide all keeps the current layer; the colour goes to the working copy.
    form.findChildren<QPushButton*>()[1]->click();  // 全非表示
    EXPECT_TRUE(form.check(0)->isChecked());
    EXPECT_FALSE(form.check(1)->isChecked());
    form.check(0)->click();
    EXPECT_TRUE(form.check(0)->isChecked());  // the current layer cannot be hidden
    form.colorCombo()->setCurrentIndex(3);
    emit form.colorCombo()->activated(3);
    form.accept();
    EXPECT_EQ(form.result(), QDialog::Accepted);
    model.Apply();
    EXPECT_EQ(std::string(doc.m_pLayers[0].GetName()), "BASE");
    EXPECT_EQ(doc.m_pLayers[0].m_nColor, 6);
    EXPECT_FALSE(doc.m_pLayers[1].m_bVisible);
    EXPECT_TRUE(doc.m_pLayers[0].m_bVisible);
}

}  // namespace
}  // namespace apptest
