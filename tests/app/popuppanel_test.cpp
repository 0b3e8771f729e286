// The group buttons' panels in the main window, offscreen: a right press opens a group at
// once beside its bar by the edge the bar is docked at, and a click on one of its buttons
// runs the command, closes the panel and leaves the group button showing the command.
#include <gtest/gtest.h>

#include <memory>

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QTest>
#include <QToolBar>
#include <QToolButton>

#include "app/mainframe.h"
#include "app/popuppanel.h"
#include "app/toolbars.h"
#include "app_fixture.h"
#include "document/document.h"
#include "view/toolbars.h"

namespace apptest {
namespace {

class PopupPanelGui : public AppTest {};

TEST_F(PopupPanelGui, GroupOpensBesideItsBarAndRunsTheChosenCommand) {
    CMainFrame frame(AppSettings());
    frame.resize(1000, 800);
    frame.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&frame));
    std::unique_ptr<CQvelDoc> doc = frame.MakeDocument();
    ASSERT_TRUE(doc->InitNewDrawing(CNewDocumentValues{200, 0, 0, 0, 1, {0, 0, 0, 0}}));
    frame.ShowDocument(std::move(doc));
    CMainFrameBars* bars = frame.bars();
    ASSERT_NE(bars, nullptr);
    const UINT group = 163;
    const std::vector<UINT> commands = BuiltGroupCommands(group);
    ASSERT_GE(commands.size(), 2u);
    QToolButton* button = bars->GroupButton(group);
    ASSERT_NE(button, nullptr);
    auto* bar = qobject_cast<QToolBar*>(button->parentWidget());
    ASSERT_NE(bar, nullptr);

    struct Case {
        Qt::ToolBarArea area;
        const char* what;
    } cases[] = {{Qt::LeftToolBarArea, "left"},
                 {Qt::RightToolBarArea, "right"},
                 {Qt::TopToolBarArea, "top"},
                 {Qt::BottomToolBarArea, "bottom"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        frame.addToolBar(c.area, bar);
        bar->show();
        HandleQueuedEvents();
        QTest::mousePress(button, Qt::RightButton);
        QTest::mouseRelease(button, Qt::RightButton);
        ASSERT_EQ(bars->Popups()->OpenGroup(), group);
        QWidget* panel = bars->Popups()->Panel();
        ASSERT_TRUE(panel && panel->isVisible());
        const QRect b(button->mapToGlobal(QPoint(0, 0)), button->size());
        const QRect p = panel->geometry();
        switch (c.area) {
            case Qt::LeftToolBarArea: EXPECT_EQ(p.left(), b.right() + 1); EXPECT_EQ(p.top(), b.top()); break;
            case Qt::RightToolBarArea: EXPECT_EQ(p.right() + 1, b.left()); EXPECT_EQ(p.top(), b.top()); break;
            case Qt::TopToolBarArea: EXPECT_EQ(p.top(), b.bottom() + 1); EXPECT_EQ(p.left(), b.left()); break;
            default: EXPECT_EQ(p.bottom() + 1, b.top()); EXPECT_EQ(p.left(), b.left()); break;
        }
        // Every built command of the group, in rows of five.
        auto* first = panel->findChild<QToolButton*>(QStringLiteral("popup%1").arg(commands[0]));
        ASSERT_NE(first, nullptr);
        for (size_t i = 0; i < commands.size(); ++i) {
            auto* pb = panel->findChild<QToolButton*>(QStringLiteral("popup%1").arg(commands[i]));
            ASSERT_NE(pb, nullptr);
            EXPECT_EQ(pb->y() / pb->height(), static_cast<int>(i) / 5);
            EXPECT_EQ((pb->x() - first->x()) / pb->width(), static_cast<int>(i) % 5);
        }
        auto* label = panel->findChild<QLabel*>(QStringLiteral("popupLabel"));
        ASSERT_NE(label, nullptr);
        EXPECT_EQ(label->text(), QString::fromUtf8("円"));
        // A press elsewhere closes it.
        QTest::mousePress(frame.centralWidget(), Qt::LeftButton);
        QTest::mouseRelease(frame.centralWidget(), Qt::LeftButton);
        EXPECT_EQ(bars->Popups()->OpenGroup(), 0u);
        EXPECT_FALSE(panel->isVisible());
    }

    // The second command, chosen from the panel.
    QTest::mousePress(button, Qt::RightButton);
    QWidget* panel = bars->Popups()->Panel();
    auto* second = panel->findChild<QToolButton*>(QStringLiteral("popup%1").arg(commands[1]));
    ASSERT_NE(second, nullptr);
    ASSERT_TRUE(second->isEnabled());
    second->click();
    EXPECT_FALSE(panel->isVisible());
    ASSERT_TRUE(EventsUntil([&] { return button->defaultAction() == frame.action(commands[1]); }));
    ASSERT_NE(button->defaultAction(), nullptr);
    EXPECT_EQ(button->defaultAction(), frame.action(commands[1]));
}

// The label under the buttons names the one under the pointer: every name of every group
// fits it whole (the arc names are wider than their row of buttons).
TEST_F(PopupPanelGui, EveryNameFitsTheLabelOfItsGroup) {
    CMainFrame frame(AppSettings());
    frame.resize(1000, 800);
    frame.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&frame));
    std::unique_ptr<CQvelDoc> doc = frame.MakeDocument();
    ASSERT_TRUE(doc->InitNewDrawing(CNewDocumentValues{200, 0, 0, 0, 1, {0, 0, 0, 0}}));
    frame.ShowDocument(std::move(doc));
    CMainFrameBars* bars = frame.bars();
    ASSERT_NE(bars, nullptr);
    for (const CzqToolbarInfo& g : PopupGroups()) {
        SCOPED_TRACE(g.id);
        QToolButton* button = bars->GroupButton(g.id);
        if (!button || !button->isVisible()) continue;
        QTest::mousePress(button, Qt::RightButton);
        QTest::mouseRelease(button, Qt::RightButton);
        ASSERT_EQ(bars->Popups()->OpenGroup(), g.id);
        QWidget* panel = bars->Popups()->Panel();
        auto* label = panel->findChild<QLabel*>(QStringLiteral("popupLabel"));
        ASSERT_NE(label, nullptr);
        for (UINT cmd : BuiltGroupCommands(g.id)) {
            auto* pb = panel->findChild<QToolButton*>(QStringLiteral("popup%1").arg(cmd));
            ASSERT_NE(pb, nullptr);
            QEvent enter(QEvent::Enter);
            QApplication::sendEvent(pb, &enter);
            ASSERT_FALSE(label->text().isEmpty()) << cmd;
            EXPECT_LE(label->fontMetrics().horizontalAdvance(label->text()),
                      label->contentsRect().width())
                << cmd << " " << label->text().toStdString();
            // The buttons stay inside the panel.
            EXPECT_LE(pb->geometry().right(), panel->width()) << cmd;
        }
        QTest::mousePress(frame.centralWidget(), Qt::LeftButton);
        QTest::mouseRelease(frame.centralWidget(), Qt::LeftButton);
    }
}

}  // namespace
}  // namespace apptest
