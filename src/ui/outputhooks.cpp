#include "ui/outputhooks.h"

#include <QApplication>
#include <QFileDialog>
#include <QPointer>
#include <QProgressDialog>

#include "dialogs/cnvdlg.h"
#include "platform/filepath.h"

namespace {

QString Local(const CString& s) { return QString::fromLocal8Bit(s.c_str()); }
CString FromLocal(const QString& s) { return CString(s.toLocal8Bit().constData()); }

const char* const kInputFilter =
    "TIFF ﾌｧｲﾙ(*.tif *.tiff);;VarnelquistV4 ﾌｧｲﾙ (*.rvx);;VarnelquistV3 ﾌｧｲﾙ (*.rvz);;"
    "VarnelquistV2 ﾌｧｲﾙ (*.rvd);;CALS G4 ﾌｧｲﾙ (*.cg4);;G3 ﾌｧｲﾙ(*.g3);;G4 ﾌｧｲﾙ (*.g4);;"
    "PC Paint ﾌｧｲﾙ(*.pcx);;すべてのﾌｧｲﾙ(*)";

}  // namespace

void InstallOutputHooks(QWidget* parent) {
    CCnvOutputHooks& hooks = CnvOutputHooks();
    hooks.chooseTarget = [parent](const CString& start, CString* chosen) {
        const QString path = QFileDialog::getSaveFileName(
            parent, QString::fromUtf8("単一ファイル出力"), Local(start), QString(), nullptr,
            QFileDialog::DontConfirmOverwrite);
        if (path.isEmpty()) return false;
        *chosen = FromLocal(path);
        return true;
    };
    hooks.chooseInputs = [parent](const CString& start, std::vector<CString>* chosen) {
        const QStringList paths = QFileDialog::getOpenFileNames(
            parent, QString::fromUtf8("ﾌｧｲﾙを開く"), Local(start), QString::fromUtf8(kInputFilter));
        for (const QString& p : paths) chosen->push_back(FromLocal(p));
        return !paths.isEmpty();
    };
    // One window for the run: made at the first file, gone after the last or the stop.
    hooks.progress = [parent](int index, int count, const CString& source) -> BOOL {
        static QPointer<QProgressDialog> window;
        if (!window) {
            window = new QProgressDialog(QString::fromUtf8("変換中..."), QString::fromUtf8("中止"),
                                         0, count, QApplication::activeWindow() ? QApplication::activeWindow() : parent);
            window->setWindowTitle(QString::fromUtf8("変換中"));
            window->setWindowModality(Qt::WindowModal);
            window->setMinimumDuration(0);
        }
        if (window->wasCanceled()) {
            window->deleteLater();
            window = nullptr;
            return FALSE;
        }
        if (index >= count) {
            window->setValue(count);
            window->deleteLater();
            window = nullptr;
            return TRUE;
        }
        window->setLabelText(QString::fromUtf8("変換中 (%1/%2): %3")
                                 .arg(index + 1)
                                 .arg(count)
                                 .arg(QString::fromStdString(PathFileName(Local(source).toStdString()))));
        window->setValue(index);
        QApplication::processEvents();
        return window->wasCanceled() ? FALSE : TRUE;
    };
}
