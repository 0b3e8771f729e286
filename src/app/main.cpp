#include <QAbstractButton>
#include <QApplication>
#include <QEvent>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QLabel>
#include <QMenu>
#include <QSplashScreen>
#include <QStringList>
#include <QStyleHints>
#include <cstdio>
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
// Set by the window tests: a key sent before the widget that takes it has the keyboard, or
// before the menu it picks from is open, is lost. The program tells them on standard error
// where the focus went and which menu opened or closed, and they wait for that line.
constexpr char kFocusLogEnv[] = "VARNELQUIST_FOCUS_LOG";

void WriteFocusLine(const QString& line) {
    std::fprintf(stderr, "%s\n", line.toUtf8().constData());
    std::fflush(stderr);
}

// "focus", the window (its X id, as the tests' tools name it, and its title), the widget
// (its label's or its own text, its object name, its class) and its place on the screen;
// empty fields when no widget of the program has the keyboard.
void WriteFocus(QWidget* now) {
    if (!now) {
        WriteFocusLine(QStringLiteral("focus\t\t\t\t\t\t"));
        return;
    }
    QString text;
    if (auto* button = qobject_cast<QAbstractButton*>(now)) text = button->text();
    for (QLabel* label : now->window()->findChildren<QLabel*>())
        if (label->buddy() == now) text = label->text();
    const QPoint at = now->mapToGlobal(QPoint(0, 0));
    WriteFocusLine(QStringLiteral("focus\t%1\t%2\t%3\t%4\t%5\t%6 %7 %8 %9")
                       .arg(now->window()->winId())
                       .arg(now->window()->windowTitle(), text.remove(QLatin1Char('&')),
                            now->objectName(), QString::fromLatin1(now->metaObject()->className()))
                       .arg(at.x())
                       .arg(at.y())
                       .arg(now->width())
                       .arg(now->height()));
}

// A menu keeps the keyboard without taking the focus: its showing and hiding are told apart.
class CMenuLog : public QObject {
protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        const QEvent::Type type = event->type();
        if (type == QEvent::Show || type == QEvent::Hide)
            if (auto* menu = qobject_cast<QMenu*>(watched))
                WriteFocusLine(QStringLiteral("menu %1\t%2").arg(
                    type == QEvent::Show ? QStringLiteral("shown") : QStringLiteral("hidden"),
                    menu->title().remove(QLatin1Char('&'))));
        return false;
    }
};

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
    CMenuLog menuLog;
    if (std::getenv(kFocusLogEnv)) {
        QObject::connect(&app, &QApplication::focusChanged,
                         [](QWidget*, QWidget* now) { WriteFocus(now); });
        app.installEventFilter(&menuLog);
    }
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
