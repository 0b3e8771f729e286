// The eraser bitmap editor's window offscreen: its texts are whole in the Japanese font,
// the cells follow the raster, clicks in them paint it, the radio buttons resize it and
// the tool's letting go leaves a window that no longer reaches the model.
#include <gtest/gtest.h>

#include <QFontInfo>
#include <QLineEdit>
#include <QRadioButton>
#include <QScrollBar>
#include <QTest>

#include "app_fixture.h"
#include "dialogs/eraserdlg.h"
#include "document/docengines.h"
#include "document/document.h"
#include "document/rasterlayer.h"
#include "rastkit/rastkit.h"
#include "ui/eraserform.h"

namespace apptest {
namespace {

struct NullHost : CEraserEditorHost {
    void XorViewFrame() override {}
    void UpdateViews() override { ++updates; }
    void EndEditor() override { ++ends; }
    int updates = 0, ends = 0;
};

class EraserFormTest : public AppTest {};

TEST_F(EraserFormTest, TheWindowShowsAndPaintsTheRaster) {
    QFont font(QStringLiteral("IPAPGothic"));
    font.setPointSize(10);
    ASSERT_EQ(QFontInfo(font).family(), QStringLiteral("IPAPGothic"));
    const QFont saved = QApplication::font();
    QApplication::setFont(font);
    CQvelDoc doc;
    const CDocEngineScope bound(doc);
    doc.m_pLayers = std::make_unique<CRasterLayer[]>(1);
    doc.m_nLayerCount = 1;
    ASSERT_EQ(doc.m_pLayers[0].CreateRaster(300, 200, 200, 200), 1);
    rastImage image = doc.m_pLayers[0].m_hRaster;
    // A black row 20 across the first cells.
    for (int x = 0; x < 100; ++x) ASSERT_EQ(SetPixelTPicture(image, x, 20, 1), 1);
    NullHost host;
    CDlgEraserEditor dlg;
    dlg.Open(&doc, &host);
    auto* form = new CEraserForm(&dlg, nullptr);
    dlg.ResetView();
    form->show();
    QCoreApplication::processEvents();
    ExpectTextsWhole(form, font, {QStringLiteral("終了")});
    auto* cells = form->findChild<CEraserCells*>();
    ASSERT_NE(cells, nullptr);
    EXPECT_EQ(cells->width(), 8 * 32 + 5);
    EXPECT_EQ(form->findChild<QLineEdit*>(QStringLiteral("eraserSize"))->text(), "8");
    // Cell (3, 20) is black on the screen; a left click erases it, a right click on
    // (3, 10) draws there.
    const auto cellPoint = [](int i, int j) { return QPoint(2 + 8 * i + 4, 2 + 8 * j + 4); };
    QImage shot = cells->grab().toImage();
    EXPECT_EQ(shot.pixelColor(cellPoint(3, 20)), QColor(Qt::black));
    QTest::mouseClick(cells, Qt::LeftButton, {}, cellPoint(3, 20));
    QTest::mouseClick(cells, Qt::RightButton, {}, cellPoint(3, 10));
    EXPECT_EQ(PixelIsBlackTPicture(image, 3, 20), 0);
    EXPECT_EQ(PixelIsBlackTPicture(image, 3, 10), 1);
    EXPECT_EQ(host.updates, 2);
    QCoreApplication::processEvents();
    shot = cells->grab().toImage();
    EXPECT_EQ(shot.pixelColor(cellPoint(3, 10)).lightness() < 128, true);
    // 64 x 64 makes the cells and the window larger.
    const int height = form->height();
    form->findChild<QRadioButton*>(QStringLiteral("size64"))->click();
    QCoreApplication::processEvents();
    EXPECT_EQ(dlg.N(), 64);
    EXPECT_EQ(cells->width(), 8 * 64 + 5);
    EXPECT_GT(form->height(), height);
    ExpectTextsWhole(form, font);
    // The horizontal bar moves the window by a pixel a step.
    form->findChild<QScrollBar*>(QStringLiteral("hscroll"))
        ->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    EXPECT_EQ(dlg.GetCenter().x, 33);
    // Let go by the tool: the window goes later and never reaches the model again.
    { CEraserWindowHold hold(form); }
    EXPECT_FALSE(form->isVisible());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QApplication::setFont(saved);
}

}  // namespace
}  // namespace apptest
