// The polyline tool in the main window offscreen: its option controls change as the path
// grows (the finish button comes), the real command bar rebuilds them, and the button
// finishes the polyline; another tool then takes the bar back to fewer controls.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "app/mainframe.h"
#include "app_fixture.h"
#include "elements/polyline.h"
#include "platform/cmdids.h"
#include "ui/cmdbarwidget.h"

namespace apptest {
namespace {

class DrawToolsInFrame : public AppTest {};

TEST_F(DrawToolsInFrame, PolylineFinishButtonComesWithThePathAndFinishesIt) {
    CMainFrame frame(AppSettings());
    const std::string path = Path("sheet.tif");
    ASSERT_TRUE(WriteG4(path, 1000, 600, 200, [](int, int) { return false; }));
    frame.resize(900, 700);
    frame.show();
    ASSERT_TRUE(frame.openFile(QString::fromStdString(path)));
    QApplication::processEvents();
    ASSERT_NE(frame.action(kCmdPolyline), nullptr);
    frame.action(kCmdPolyline)->trigger();
    CCmdBarWidget* bar = frame.commandBar();
    ASSERT_NE(bar->findChild<QComboBox*>(QStringLiteral("option103")), nullptr);
    EXPECT_EQ(bar->findChild<QPushButton*>(QStringLiteral("option107")), nullptr);
    for (const char* p : {"10,10", "40,10", "40,30"}) {
        bar->edit()->setText(QString::fromLatin1(p));
        QTest::keyClick(bar->edit(), Qt::Key_Return);
        QApplication::processEvents();
    }
    auto* finish = bar->findChild<QPushButton*>(QStringLiteral("option107"));
    ASSERT_NE(finish, nullptr);
    QTest::mouseClick(finish, Qt::LeftButton);
    QApplication::processEvents();
    std::vector<CQvelDoc*> docs = frame.OpenDocuments();
    ASSERT_EQ(docs.size(), 1u);
    ASSERT_EQ(docs[0]->m_elements.GetCount(), 1);
    const CVecElement* e = docs[0]->m_elements.GetAt(0);
    ASSERT_EQ(e->GetType(), kVecPolyline);
    EXPECT_EQ(static_cast<const CVecPolyline*>(e)->m_nCount, 3);
    // A tool with the coordinate list alone takes the other controls away.
    frame.action(kCmdLine)->trigger();
    QApplication::processEvents();
    EXPECT_EQ(bar->findChild<QComboBox*>(QStringLiteral("option103")), nullptr);
    EXPECT_NE(bar->findChild<QComboBox*>(QStringLiteral("option101")), nullptr);
}

}  // namespace
}  // namespace apptest
