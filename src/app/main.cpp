#include <QApplication>
#include <QFontDatabase>
#include <QSplashScreen>
#include <QStringList>

#include <filesystem>
#include <system_error>

#include "app/mainframe.h"
#include "document/rasterlayer.h"
#include "elements/drawtables.h"
#include "platform/qt/qtclipboard.h"
#include "settings/settings.h"
#include "ui/qtmsgbox.h"
#include "ui/splash.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Varnelquist"));
    QApplication::setWindowIcon(AppIcon());
    // Menus, panes and dialogs in the Japanese gothic face where it is installed.
    if (QFontDatabase::hasFamily(QStringLiteral("IPAPGothic"))) {
        QFont font(QStringLiteral("IPAPGothic"));
        font.setPointSize(QApplication::font().pointSize());
        QApplication::setFont(font);
    }
    CQtMessageBoxService boxes;
    SetMessageBoxService(&boxes);
    // Cut and copied drawing data travel to other instances in the program's own format.
    CQtClipboard clipboard;
    SetSystemClipboard(&clipboard);

    std::unique_ptr<QSplashScreen> splash = ShowSplash();
    InitSettingsPaths();
    // The undo files, the cut buffer and the work file live in the temporary work folder.
    {
        std::error_code ec;
        std::filesystem::create_directories(GetLayerWorkFolder(), ec);
    }
    // The colour table is built once, before the main window, from the stored scheme.
    LoadColors();
    g_ColorTable.Build(g_nColorSettings[4]);

    int rc = 0;
    {
        CMainFrame frame;
        boxes.setParent(&frame);
        frame.show();
        if (splash) splash->finish(&frame);
        const QStringList files = QApplication::arguments().mid(1);
        for (const QString& f : files) frame.openFile(f);
        rc = app.exec();
        boxes.setParent(nullptr);
    }
    SetMessageBoxService(nullptr);
    SetSystemClipboard(nullptr);
    return rc;
}
