/*
 * Supplies the output code with its windows by filling in three callbacks: choosing a target file,
 * choosing input files and showing batch progress. The callbacks sit in the shared object returned
 * by CnvOutputHooks(), so the output code can call them without knowing about Qt widgets. Paths
 * cross this border in the local 8-bit encoding, and Local() and FromLocal() convert them on the
 * way in and out. The progress callback keeps its window between calls and answers FALSE when the
 * user has asked to stop.
 */
#include "ui/outputhooks.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QFileInfo>
#include <QPointer>
#include <QProgressDialog>
#include <QThread>
#include <algorithm>
#include <cstdlib>

#include "dialogs/cnvdlg.h"
#include "platform/filepath.h"
#include "platform/strings.h"
#include "ui/filepreview.h"

namespace {

QString Local(const CString& s) { return QString::fromLocal8Bit(s.c_str()); }
CString FromLocal(const QString& s) { return CString(s.toLocal8Bit().constData()); }
QString Text(UINT id) { return QString::fromUtf8(std::string(LoadStringId(id)).c_str()); }

// Qt separates the filters by two semicolons and reads the patterns from the brackets, so both
// must survive any change of the texts.
const char* const kInputFilter =
    "TIFF ﾌｧｲﾙ(*.tif *.tiff);;VarnelquistV4 ﾌｧｲﾙ (*.rvx);;VarnelquistV3 ﾌｧｲﾙ (*.rvz);;"
    "VarnelquistV2 ﾌｧｲﾙ (*.rvd);;CALS G4 ﾌｧｲﾙ (*.cg4);;G3 ﾌｧｲﾙ(*.g3);;G4 ﾌｧｲﾙ (*.g4);;"
    "PC Paint ﾌｧｲﾙ(*.pcx);;すべてのﾌｧｲﾙ(*)";

// The batch's window at the end of the run, kept up as long as a window test asks.
void LingerForTests() {
    const char* env = std::getenv(kBatchProgressLingerEnv);
    if (!env || !*env) return;
    // Text that is not a number counts as 0, and the wait is held between 0 and 60000 ms: "-5"
    // gives 0 and "90000" gives 60000.
    const long ms = std::clamp(std::strtol(env, nullptr, 10), 0L, 60000L);
    QElapsedTimer shown;
    shown.start();
    while (shown.elapsed() < ms) {
        // Events are handled during the wait so that the window keeps painting, and the short
        // sleep keeps the loop from using a whole processor core.
        QApplication::processEvents(QEventLoop::AllEvents, 50);
        QThread::msleep(10);
    }
}

}  // namespace

// The callbacks keep the parent pointer, so the widget must live as long as they can be called.
void InstallOutputHooks(QWidget* parent) {
    CCnvOutputHooks& hooks = CnvOutputHooks();
    // Gives false and leaves *chosen alone when the user cancels. An empty start proposes neither
    // folder nor name.
    hooks.chooseTarget = [parent](const CString& start, CString* chosen) {
        // The proposed target's folder with its name; a pattern ("*.dxf") is no name.
        const QFileInfo proposed(Local(start));
        QFileDialog dlg(parent, QString::fromUtf8("単一ファイル出力"),
                        DialogFolder(start.IsEmpty() ? QString() : proposed.absolutePath()));
        dlg.setAcceptMode(QFileDialog::AcceptSave);
        dlg.setOption(QFileDialog::DontConfirmOverwrite, true);
        if (!start.IsEmpty() && !proposed.fileName().startsWith(QLatin1Char('*')))
            dlg.selectFile(proposed.fileName());
        const QStringList paths = RunJapaneseFileDialog(dlg, QString::fromUtf8("保存(&S)"));
        if (paths.isEmpty() || paths.front().isEmpty()) return false;
        *chosen = FromLocal(paths.front());
        return true;
    };
    // Adds the chosen files to the end of the list without clearing it first. A cancelled dialog
    // adds nothing and gives false.
    hooks.chooseInputs = [parent](const CString& start, std::vector<CString>* chosen) {
        QFileDialog dlg(parent, QString::fromUtf8("ﾌｧｲﾙを開く"), DialogFolder(Local(start)),
                        QString::fromUtf8(kInputFilter));
        dlg.setFileMode(QFileDialog::ExistingFiles);
        const QStringList paths = RunJapaneseFileDialog(dlg, QString::fromUtf8("開く(&O)"));
        for (const QString& p : paths) chosen->push_back(FromLocal(p));
        return !paths.isEmpty();
    };
    // One window for the run: made at the first file, gone after the last or the stop.
    hooks.progress = [parent](int index, int count, const CString& source) -> BOOL {
        // The window has to outlast a single call, hence static. QPointer turns null by itself if
        // the window is destroyed along with its parent, and the next call then makes a new one.
        static QPointer<QProgressDialog> window;
        if (!window) {
            window = new QProgressDialog(Text(kStrBatchStarting), Text(kStrConvertStop), 0, count,
                                         QApplication::activeWindow() ? QApplication::activeWindow() : parent);
            window->setWindowTitle(Text(kStrConvertTitle));
            window->setWindowModality(Qt::WindowModal);
            // Without this a progress dialog waits a few seconds before it appears, and a short
            // batch would never show it.
            window->setMinimumDuration(0);
        }
        if (window->wasCanceled()) {
            window->deleteLater();
            window = nullptr;
            return FALSE;
        }
        // The call with index equal to count marks the end: with three files, 0, 1 and 2 announce
        // a file and 3 closes the window.
        if (index >= count) {
            // Before the bar is full: a full bar closes the window.
            LingerForTests();
            window->setValue(count);
            window->deleteLater();
            window = nullptr;
            return TRUE;
        }
        const std::string name = PathFileName(Local(source).toStdString());
        // The text from the string table is used as a printf format, so it must take two integers
        // and a string in this order. The index is raised by one for display: the first of three
        // files shows 1 and 3.
        window->setLabelText(QString::asprintf(std::string(LoadStringId(kStrBatchFile)).c_str(),
                                               index + 1, count, name.c_str()));
        window->setValue(index);
        // Lets the label repaint and a waiting click on the stop button arrive, so that the answer
        // below already takes it into account.
        QApplication::processEvents();
        return window->wasCanceled() ? FALSE : TRUE;
    };
}
