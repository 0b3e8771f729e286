#include <QApplication>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QSplashScreen>
#include <QStringList>
#include <QStyleHints>
#include <cstdlib>

#include "app/application.h"
#include "app/mainframe.h"
#include "document/appcore.h"
#include "settings/settings.h"
#include "ui/qtmsgbox.h"
#include "ui/splash.h"

namespace {

// Set by the window tests: they wait for the program to go quiet between steps, and a
// blinking caret wakes it twice a second, which on a loaded machine left them no quiet
// moment at all.
constexpr char kSteadyCaretEnv[] = "VARNELQUIST_STEADY_CARET";

int RunApplication(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Varnelquist"));
    const QStringList files = QApplication::arguments().mid(1);
    // The settings folder names the running instance; a second start hands over its
    // files and ends before any window.
    InitSettingsPaths(AppSettings());
    const int startLock = LockInstanceStart();
    if (CQvelApp::HandToRunningInstance(files)) {
        UnlockInstanceStart(startLock);
        return 0;
    }

    QApplication::setWindowIcon(AppIcon());
    InstallFrameworkTranslations();
    // Menus, panes and dialogs in the Japanese gothic face where it is installed.
    if (QFontDatabase::hasFamily(QStringLiteral("IPAPGothic"))) {
        QFont font(QStringLiteral("IPAPGothic"));
        font.setPointSize(QApplication::font().pointSize());
        QApplication::setFont(font);
    }
    if (std::getenv(kSteadyCaretEnv)) QGuiApplication::styleHints()->setCursorFlashTime(0);
    CQtMessageBoxService boxes;
    SetMessageBoxService(&boxes);

    std::unique_ptr<QSplashScreen> splash = ShowSplash();
    int rc = 0;
    {
        CQvelApp theApp;
        if (theApp.InitInstance(files, startLock)) {
            boxes.setParent(theApp.mainFrame());
            if (splash) splash->finish(theApp.mainFrame());
            rc = app.exec();
        }
        boxes.setParent(nullptr);
        rc = theApp.ExitInstance(rc);
    }
    SetMessageBoxService(nullptr);
    return rc;
}

}  // namespace

int main(int argc, char** argv) { return RunApplication(argc, argv); }
