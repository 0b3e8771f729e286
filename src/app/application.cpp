#include "app/application.h"

#include <QApplication>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLocale>
#include <QPageLayout>
#include <QPageSize>
#include <QPointer>
#include <QPrinter>
#include <QTimer>
#include <QTranslator>

#include "app/mainframe.h"
#include "document/appcore.h"
#include "document/document.h"
#include "elements/drawtables.h"
#include "recognition/ocrengine.h"
#include "settings/settings.h"

namespace {

QString ServerName() { return QString::fromStdString(SingleInstanceName()); }

// The paths travel as absolute paths in the local encoding, each ended by a zero byte.
QByteArray EncodeFiles(const QStringList& files) {
    QByteArray bytes;
    for (const QString& f : files) {
        bytes += QFileInfo(f).absoluteFilePath().toLocal8Bit();
        bytes += '\0';
    }
    return bytes;
}

QStringList DecodeFiles(const QByteArray& bytes) {
    QStringList files;
    for (const QByteArray& part : bytes.split('\0'))
        if (!part.isEmpty()) files << QString::fromLocal8Bit(part);
    return files;
}

}  // namespace

QTranslator* InstallFrameworkTranslations() {
    auto* translator = new QTranslator(QCoreApplication::instance());
    const QLocale japanese(QLocale::Japanese, QLocale::Japan);
    if (!translator->load(japanese, QStringLiteral("qtbase"), QStringLiteral("_"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        delete translator;
        return nullptr;
    }
    QCoreApplication::installTranslator(translator);
    // Dates, numbers and the paper defaults of the dialogs follow the same language.
    QLocale::setDefault(japanese);
    return translator;
}

void UseDefaultPaper(QPrinter* printer) {
    printer->setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait,
                                       QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter));
}

CQvelApp::CQvelApp() = default;

CQvelApp::~CQvelApp() { m_frame.reset(); }

bool CQvelApp::HandToRunningInstance(const QStringList& files) {
    QLocalSocket socket;
    socket.connectToServer(ServerName());
    if (!socket.waitForConnected(2000)) return false;
    socket.write(EncodeFiles(files));
    if (!socket.waitForBytesWritten(5000)) return false;
    socket.disconnectFromServer();
    if (socket.state() != QLocalSocket::UnconnectedState) socket.waitForDisconnected(5000);
    return true;
}

bool CQvelApp::InitInstance(const QStringList& files, int startLock) {
    PrepareTempFolder();
    // The socket of a run that ended abruptly is in the way of a new one.
    m_server = new QLocalServer(this);
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!m_server->listen(ServerName())) {
        QLocalServer::removeServer(ServerName());
        m_server->listen(ServerName());
    }
    connect(m_server, &QLocalServer::newConnection, this, &CQvelApp::onNewConnection);
    UnlockInstanceStart(startLock);

    RecentFiles().Load();
    // The colour table is built once, before the main window, from the stored scheme.
    CAppSettings& settings = AppSettings();
    LoadColors(settings);
    settings.m_ColorTable.Build(settings.m_nColorSettings[4]);
    m_frame = std::make_unique<CMainFrame>(settings);
    m_frame->setAcceptDrops(true);
    RegisterShellFileTypes(QApplication::applicationFilePath().toLocal8Bit().constData());
    m_frame->show();
    for (const QString& f : files) m_frame->openFile(f);
    // Last of start-up: the recognition engine's settings and user dictionary.
    OcrEngineStartup();
    return true;
}

int CQvelApp::ExitInstance(int status) {
    if (m_server) m_server->close();
    m_frame.reset();
    SavePointMode(AppSettings());
    OcrEngineExit();
    ReleaseTempFolder();
    return status;
}

void CQvelApp::openHandedFiles(const QStringList& files) {
    if (!m_frame) return;
    if (m_frame->isMinimized()) m_frame->showNormal();
    m_frame->raise();
    m_frame->activateWindow();
    for (const QString& f : files) m_frame->openFile(f);
}

void CQvelApp::onNewConnection() {
    while (QLocalSocket* socket = m_server->nextPendingConnection()) {
        auto* buffer = new QByteArray;
        connect(socket, &QLocalSocket::readyRead, socket,
                [socket, buffer] { *buffer += socket->readAll(); });
        connect(socket, &QLocalSocket::disconnected, this, [this, socket, buffer] {
            *buffer += socket->readAll();
            const QStringList files = DecodeFiles(*buffer);
            delete buffer;
            socket->deleteLater();
            // Opened from the event loop: a message box of the open path must not run
            // inside the socket's signal.
            QTimer::singleShot(0, this, [this, files] { openHandedFiles(files); });
        });
    }
}
