#include <QApplication>

#include "app/mainframe.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Varnelquist"));
    CMainFrame frame;
    frame.show();
    return app.exec();
}
