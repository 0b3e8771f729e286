// The batch output's progress window offscreen: one window for the run, its texts from the
// string table, the file being converted named by its number and name, gone after the last.
#include <gtest/gtest.h>

#include <QApplication>
#include <QProgressDialog>

#include "app_fixture.h"
#include "dialogs/cnvdlg.h"
#include "platform/strings.h"
#include "ui/outputhooks.h"

namespace apptest {
namespace {

QProgressDialog* ProgressWindow() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* p = qobject_cast<QProgressDialog*>(w); p && p->isVisible()) return p;
    return nullptr;
}

QString Text(UINT id) { return QString::fromUtf8(std::string(LoadStringId(id)).c_str()); }

TEST(BatchProgress, TheWindowNamesEachFileAndGoesAfterTheLast) {
    EnsureApp();
    QWidget owner;
    InstallOutputHooks(&owner);
    const auto progress = CnvOutputHooks().progress;
    ASSERT_TRUE(progress);
    ASSERT_TRUE(progress(0, 2, CString("/scans/a.tif")));
    QProgressDialog* window = ProgressWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->windowTitle(), Text(kStrConvertTitle));
    EXPECT_EQ(window->labelText(), QString::fromUtf8("変換中 (1/2): a.tif"));
    EXPECT_EQ(window->maximum(), 2);
    ASSERT_TRUE(progress(1, 2, CString("/scans/b.tif")));
    EXPECT_EQ(ProgressWindow(), window);
    EXPECT_EQ(window->labelText(), QString::fromUtf8("変換中 (2/2): b.tif"));
    EXPECT_TRUE(progress(2, 2, CString()));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(ProgressWindow(), nullptr);
    // Stopped: the next step says so and the window goes.
    ASSERT_TRUE(progress(0, 3, CString("a.tif")));
    ASSERT_NE(ProgressWindow(), nullptr);
    ProgressWindow()->cancel();
    EXPECT_FALSE(progress(1, 3, CString("b.tif")));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(ProgressWindow(), nullptr);
    CnvOutputHooks() = {};
}

}  // namespace
}  // namespace apptest
