#pragma once
// CQvelApp: the application around the main window. One instance runs per user and
// settings folder: a second start hands its files to the first through a local socket and
// ends. The application owns the temporary work folder for its run, keeps the recent-file
// list and registers the native file types with the desktop.
#include <memory>

#include <QObject>
#include <QStringList>

class QLocalServer;
class QPrinter;
class QTranslator;
class CMainFrame;

class CQvelApp : public QObject {
    Q_OBJECT
public:
    CQvelApp();
    ~CQvelApp() override;

    // Hands the files to a running instance; true when one took them.
    static bool HandToRunningInstance(const QStringList& files);
    // Brings the program up with the files of its command line; false when it cannot run
    // (the settings are in place already). The start-up lock is let go as soon as this
    // program can be found by the next start.
    bool InitInstance(const QStringList& files, int startLock);
    // Takes it down; the status to exit with.
    int ExitInstance(int status);
    CMainFrame* mainFrame() const { return m_frame.get(); }
    // Opens files as a second start asked for, the window brought to the front.
    void openHandedFiles(const QStringList& files);

private:
    void onNewConnection();

    QLocalServer* m_server = nullptr;
    std::unique_ptr<CMainFrame> m_frame;
};

// The framework's own dialogs (file, print, page set-up) speak Japanese as the rest of the
// program does. The translator belongs to the application; null when the translations are
// not installed.
QTranslator* InstallFrameworkTranslations();
// A printer without a document's paper starts on A4 portrait, the office's paper.
void UseDefaultPaper(QPrinter* printer);
