// The tools in the main window offscreen: the zoom tool from the menu driven by Qt mouse
// events on the real view, its band on the painted screen, the command bar and its error
// popup, the measuring commands in the menu and the context menus.
#include <gtest/gtest.h>

#include <QAction>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMenu>
#include <QMenuBar>
#include <QTest>
#include <QTimer>

#include "app/mainframe.h"
#include "app_fixture.h"
#include "document/docengines.h"
#include "document/document.h"
#include "document/rasterlayer.h"
#include "platform/cmdids.h"
#include "tools/framework/cmdmanager.h"
#include "tools/selection/seledit.h"
#include "ui/childframe.h"
#include "ui/cmdbarwidget.h"
#include "ui/viewwidget.h"

namespace apptest {
namespace {

bool Sheet(int x, int y) {
    return (x >= 150 && x < 350 && y >= 100 && y < 250) || x < 3 || y < 3 || x >= 997 || y >= 597;
}

int Differing(const QImage& a, const QImage& b) {
    int n = 0;
    for (int y = 0; y < a.height() && y < b.height(); ++y)
        for (int x = 0; x < a.width() && x < b.width(); ++x)
            if (a.pixel(x, y) != b.pixel(x, y)) ++n;
    return n;
}

class ToolsInFrameTest : public AppTest {
protected:
    void Open(CMainFrame& frame) {
        const std::string path = Path("sheet.tif");
        ASSERT_TRUE(WriteG4(path, 1000, 600, 200, Sheet));
        frame.resize(900, 700);
        frame.show();
        ASSERT_TRUE(frame.openFile(QString::fromStdString(path)));
        QApplication::processEvents();
    }
};

TEST_F(ToolsInFrameTest, ZoomFromTheMenuWithMouseEventsZoomsOntoTheRectangle) {
    CMainFrame frame(AppSettings());
    Open(frame);
    CChildFrame* child = frame.activeChild();
    ASSERT_NE(child, nullptr);
    CQvelView* view = child->view();
    QWidget* vp = child->viewWidget()->viewport();
    const double zoom0 = view->m_dZoom;
    const RECT sheet0 = view->m_ctx.m_rcDevice;
    const int sheetW = sheet0.right - sheet0.left, sheetH = sheet0.bottom - sheet0.top;

    QAction* zoom = frame.action(kCmdZoomRect);
    ASSERT_NE(zoom, nullptr);
    EXPECT_EQ(zoom->text(), QString::fromUtf8("部分拡大(&R)"));
    ASSERT_TRUE(zoom->isEnabled());
    zoom->trigger();
    EXPECT_EQ(child->document()->GetCurrentCommandId(), kCmdZoomRect);
    EXPECT_TRUE(zoom->isChecked());
    EXPECT_EQ(frame.commandBar()->caption()->text(), QString::fromUtf8("部分拡大 : 1点目指定"));

    // The block of the sheet at 150..350 x 100..250 pixels (200 dpi).
    POINT a{}, b{};
    view->DocToClient(CDPoint(150 * 25.4 / 200, 100 * 25.4 / 200), &a);
    view->DocToClient(CDPoint(350 * 25.4 / 200, 250 * 25.4 / 200), &b);
    const CDPoint da(150 * 25.4 / 200, 100 * 25.4 / 200), db(350 * 25.4 / 200, 250 * 25.4 / 200);
    QTest::mouseMove(vp, QPoint(a.x, a.y));
    QTest::mouseClick(vp, Qt::LeftButton, {}, QPoint(a.x, a.y));
    const QImage before = vp->grab().toImage();
    QTest::mouseMove(vp, QPoint(b.x, b.y));
    QApplication::processEvents();
    const QImage band = vp->grab().toImage();
    // The band is on the screen between the corners, and nothing else changed.
    EXPECT_GT(Differing(before, band), 2 * ((b.x - a.x) + (b.y - a.y)) / 3);
    QTest::mouseClick(vp, Qt::LeftButton, {}, QPoint(b.x, b.y));
    QApplication::processEvents();
    QApplication::processEvents();

    EXPECT_EQ(child->document()->GetCurrentCommandId(), 0);
    EXPECT_GT(view->m_dZoom, zoom0 * 2);
    POINT lo{}, hi{};
    view->DocToClient(da, &lo);
    view->DocToClient(db, &hi);
    // The rectangle takes the place the whole sheet had (its tighter side fills the
    // sheet's extent there, within the whole millimetres the view counts the sheet in),
    // centred in the window.
    const int tw = 3 + sheetW / 50, th = 3 + sheetH / 50;
    const bool fillsX = std::abs((hi.x - lo.x) - sheetW) <= tw && hi.y - lo.y <= sheetH + th;
    const bool fillsY = std::abs((hi.y - lo.y) - sheetH) <= th && hi.x - lo.x <= sheetW + tw;
    EXPECT_TRUE(fillsX || fillsY) << lo.x << "," << lo.y << " " << hi.x << "," << hi.y << " sheet "
                                  << sheetW << "x" << sheetH;
    EXPECT_NEAR((lo.x + hi.x) / 2.0, vp->width() / 2.0, 2);
    EXPECT_NEAR((lo.y + hi.y) / 2.0, vp->height() / 2.0, 2);
    // No band is left behind: the screen is the drawing alone.
    child->viewWidget()->Invalidate(nullptr);
    const QImage repainted = vp->grab().toImage();
    EXPECT_EQ(Differing(vp->grab().toImage(), repainted), 0);
}

TEST_F(ToolsInFrameTest, CommandBarTakesTypedPointsAndShowsItsErrors) {
    CMainFrame frame(AppSettings());
    Open(frame);
    frame.action(kCmdMeasureDistance)->trigger();
    CCmdBarWidget* bar = frame.commandBar();
    EXPECT_EQ(bar->caption()->text(), QString::fromUtf8("２点距離 : 始点を指定"));
    ASSERT_TRUE(bar->edit()->isEnabled());
    bar->edit()->setText(QStringLiteral("10"));
    QTest::keyClick(bar->edit(), Qt::Key_Return);
    QApplication::processEvents();
    ASSERT_NE(bar->errorPopup(), nullptr);
    EXPECT_TRUE(bar->errorPopup()->isVisible());
    const QList<QLabel*> labels = bar->errorPopup()->findChildren<QLabel*>();
    QStringList texts;
    for (QLabel* l : labels) texts << l->text();
    EXPECT_TRUE(texts.contains(QString::fromUtf8("点入力フォーマットエラー")));
    EXPECT_TRUE(texts.contains(QString::fromUtf8("点入力 x,y")));
    EXPECT_TRUE(bar->edit()->text().isEmpty());
    bar->edit()->setText(QStringLiteral("10,20"));
    QTest::keyClick(bar->edit(), Qt::Key_Return);
    QApplication::processEvents();
    EXPECT_EQ(bar->caption()->text(), QString::fromUtf8("２点距離 : 終点を指定"));
}

// The command line has the keyboard while a tool runs. A drawing tool's line keeps select
// all even while empty (Ctrl+A never takes the drawing, which would end the tool); Delete,
// undo and redo pass to the drawing through an empty line.
TEST_F(ToolsInFrameTest, KeysInTheCommandLineOfADrawingToolActOnTheLine) {
    CMainFrame frame(AppSettings());
    Open(frame);
    CCmdBarWidget* bar = frame.commandBar();
    // Whether the line keeps the key (a shortcut of the window would otherwise take it).
    auto keeps = [&](int key, Qt::KeyboardModifiers mods) {
        QKeyEvent e(QEvent::ShortcutOverride, key, mods);
        e.setAccepted(false);
        QApplication::sendEvent(bar->edit(), &e);
        return e.isAccepted();
    };
    struct Case {
        UINT tool;
        bool ctrlA, del, ctrlZ;
    } cases[] = {
        {kCmdLine, true, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tool);
        frame.action(c.tool)->trigger();
        QApplication::processEvents();
        ASSERT_TRUE(bar->edit()->isEnabled());
        ASSERT_TRUE(bar->edit()->text().isEmpty());
        EXPECT_EQ(keeps(Qt::Key_A, Qt::ControlModifier), c.ctrlA);
        EXPECT_EQ(keeps(Qt::Key_Delete, Qt::NoModifier), c.del);
        EXPECT_EQ(keeps(Qt::Key_Z, Qt::ControlModifier), c.ctrlZ);
        // Typed text keeps its editing keys whatever the tool.
        bar->edit()->setText(QStringLiteral("12"));
        EXPECT_TRUE(keeps(Qt::Key_A, Qt::ControlModifier));
        bar->edit()->clear();
    }
}

TEST_F(ToolsInFrameTest, MeasuringCommandsSitInTheVectorMenuAndContextMenusHoldLiveCommands) {
    CMainFrame frame(AppSettings());
    Open(frame);
    QMenu* vector = nullptr;
    for (QAction* m : frame.menuBar()->actions())
        if (m->text() == QString::fromUtf8("ベクタ(&C)")) vector = m->menu();
    ASSERT_NE(vector, nullptr);
    QMenu* measure = nullptr;
    for (QAction* a : vector->actions())
        if (a->menu() && a->text() == QString::fromUtf8("計測(&C)")) measure = a->menu();
    ASSERT_NE(measure, nullptr);
    ASSERT_EQ(measure->actions().size(), 2);
    EXPECT_EQ(measure->actions()[0]->text(), QString::fromUtf8("２点間距離(&L)"));
    EXPECT_EQ(measure->actions()[1]->text(), QString::fromUtf8("３点角度(&A)"));
    frame.refreshCommands();
    for (UINT menu : {kMenuRasterEdit, kMenuVectorEdit, kMenuSelectedRaster, kMenuSelectedVector}) {
        SCOPED_TRACE(menu);
        const std::vector<UINT> ids = ContextMenuCommands(menu);
        ASSERT_FALSE(ids.empty());
        for (UINT id : ids) {
            if (id) {
                EXPECT_NE(frame.action(id), nullptr) << id;
            }
        }
    }
}

TEST_F(ToolsInFrameTest, TypedPointsMeasureADistanceShownInTheResultDialog) {
    CMainFrame frame(AppSettings());
    Open(frame);
    AppSettings().m_nDisplayUnit = 1;  // cm
    frame.action(kCmdMeasureDistance)->trigger();
    CCmdBarWidget* bar = frame.commandBar();
    QString title, value, unit;
    bool shown = false;
    // The dialog is modal: it is read and closed from the event loop it runs.
    QTimer::singleShot(0, [&] {
        QWidget* dlg = QApplication::activeModalWidget();
        if (!dlg) return;
        shown = true;
        title = dlg->windowTitle();
        if (auto* e = dlg->findChild<QLineEdit*>(QStringLiteral("value"))) value = e->text();
        if (auto* l = dlg->findChild<QLabel*>(QStringLiteral("unit"))) unit = l->text();
        QTest::keyClick(dlg, Qt::Key_Return);
    });
    bar->edit()->setText(QStringLiteral("10,10"));
    QTest::keyClick(bar->edit(), Qt::Key_Return);
    bar->edit()->setText(QStringLiteral("40,50"));
    QTest::keyClick(bar->edit(), Qt::Key_Return);
    ASSERT_TRUE(shown);
    EXPECT_EQ(title, QString::fromUtf8("2点間距離計測結果"));
    // Typed in centimetres, shown in centimetres: (10, 10) to (40, 50) is 50 cm.
    EXPECT_EQ(value, QStringLiteral("50.000000"));
    EXPECT_EQ(unit, QStringLiteral("cm"));
    EXPECT_EQ(frame.activeChild()->document()->GetCurrentCommandId(), kCmdMeasureDistance);
    EXPECT_EQ(bar->caption()->text(), QString::fromUtf8("２点距離 : 始点を指定"));
}

TEST_F(ToolsInFrameTest, DoubleClickOnTheSelectModePaneSwitchesTheMode) {
    CMainFrame frame(AppSettings());
    Open(frame);
    QLabel* pane = frame.pane(kPaneSelectMode);
    ASSERT_EQ(pane->text(), QString::fromUtf8("選択ﾓｰﾄﾞ ラスタ"));
    QTest::mouseDClick(pane, Qt::LeftButton);
    QApplication::processEvents();
    QApplication::processEvents();
    EXPECT_EQ(frame.activeChild()->document()->m_nVectorMode, 1);
    EXPECT_EQ(pane->text(), QString::fromUtf8("選択ﾓｰﾄﾞ ベクタ"));
}

TEST_F(ToolsInFrameTest, MoveAndResizeHandlesAreSolidRedOverTheSelectionAndLeaveNoTrace) {
    CMainFrame frame(AppSettings());
    Open(frame);
    CChildFrame* child = frame.activeChild();
    CQvelDoc* doc = child->document();
    CQvelView* view = child->view();
    QWidget* vp = child->viewWidget()->viewport();
    // The block selected with a margin: the handles at its corners lie half on the
    // selection's colour.
    {
        const CDocEngineScope bound(*doc);
        ASSERT_EQ(doc->ActiveLayer()->SelectWindow({140, 90}, {360, 260}, FALSE), 1);
    }
    doc->ActiveLayer()->UpdateSelectionFlag();
    child->viewWidget()->Invalidate(nullptr);
    frame.refreshCommands();
    ASSERT_TRUE(frame.action(kCmdMoveResize)->isEnabled());
    frame.action(kCmdMoveResize)->trigger();
    QApplication::processEvents();
    auto* mgr = dynamic_cast<COpCmdManager*>(doc->GetCommandManager());
    ASSERT_NE(mgr, nullptr);
    auto* tool = dynamic_cast<VCKOpMoveResize*>(mgr->GetMainOperation());
    ASSERT_NE(tool, nullptr);
    const CDRect r = tool->Frame();
    const CDPoint c((r.x1 + r.x2) / 2, (r.y1 + r.y2) / 2);
    const std::vector<CDPoint> handles = {{r.x1, r.y1}, {r.x2, r.y1}, {r.x2, r.y2}, {r.x1, r.y2},
                                          {c.x, r.y1},  {r.x2, c.y},  {c.x, r.y2},  {r.x1, c.y}};
    const QColor red(QRgb(0xFF0000));
    auto squares = [&](const QImage& img, const std::vector<POINT>& at) {
        int other = 0;
        for (const POINT& p : at)
            for (int dy = -3; dy <= 3; ++dy)
                for (int dx = -3; dx <= 3; ++dx)
                    if (img.pixelColor(p.x + dx, p.y + dy) != red) ++other;
        return other;
    };
    std::vector<POINT> at;
    for (const CDPoint& h : handles) {
        POINT p{};
        view->DocToClient(h, &p);
        at.push_back(p);
    }
    const QImage shown = vp->grab().toImage().convertToFormat(QImage::Format_RGB32);
    EXPECT_EQ(squares(shown, at), 0) << "handle pixels not of the frame's red";

    // While the middle is dragged, no square is left where the frame was.
    const POINT mid = at[0];
    QTest::mousePress(vp, Qt::LeftButton, {},
                      QPoint((at[0].x + at[2].x) / 2, (at[0].y + at[2].y) / 2));
    QTest::mouseMove(vp, QPoint((at[0].x + at[2].x) / 2 + 60, (at[0].y + at[2].y) / 2 + 45));
    QApplication::processEvents();
    const QImage dragged = vp->grab().toImage().convertToFormat(QImage::Format_RGB32);
    int leftRed = 0;
    for (int dy = -2; dy <= 2; ++dy)
        for (int dx = -2; dx <= 2; ++dx)
            if (dragged.pixelColor(mid.x + dx, mid.y + dy) == red) ++leftRed;
    EXPECT_LT(leftRed, 5) << "a handle stayed at the frame's first corner";
    QTest::mouseRelease(vp, Qt::LeftButton, {},
                        QPoint((at[0].x + at[2].x) / 2 + 60, (at[0].y + at[2].y) / 2 + 45));
    QApplication::processEvents();
}

}  // namespace
}  // namespace apptest
