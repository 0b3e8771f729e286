#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QMdiArea>

#include "app/mainframe.h"

TEST(MainFrame, BuildsOffscreenAndRenders) {
    int argc = 1;
    char name[] = "tests_app";
    char* argv[] = {name, nullptr};
    QApplication app(argc, argv);
    CMainFrame frame;
    frame.show();
    EXPECT_EQ(frame.windowTitle(), QStringLiteral("Varnelquist"));
    ASSERT_NE(frame.mdiArea(), nullptr);
    EXPECT_TRUE(frame.mdiArea()->subWindowList().isEmpty());
    QImage shot = frame.grab().toImage();
    EXPECT_EQ(shot.width(), frame.width());
    EXPECT_GT(shot.height(), 0);
}
