#include "ui/progresswindow.h"

#include <QApplication>
#include <QEventLoop>
#include <QProgressDialog>
#include <QTimer>
#include <cstdlib>

CQtProgressWindow::~CQtProgressWindow() { End(); }

void CQtProgressWindow::Begin() {
    End();
    m_previous = QApplication::activeWindow();
    m_dialog = new QProgressDialog(m_label, m_stop, 0, 100, m_parent);
    m_dialog->setWindowTitle(m_title);
    m_dialog->setWindowModality(Qt::ApplicationModal);
    m_dialog->setMinimumDuration(0);
    m_dialog->setAutoReset(false);
    m_dialog->setAutoClose(false);
    m_dialog->setValue(0);
    m_dialog->show();
    QApplication::processEvents();
}

bool CQtProgressWindow::Step(int percent) {
    if (!m_dialog) return true;
    // Work that does not know how far it has come shows a busy bar.
    if (percent < 0)
        m_dialog->setMaximum(0);
    else {
        if (m_dialog->maximum() == 0) m_dialog->setMaximum(100);
        m_dialog->setValue(percent);
    }
    QApplication::processEvents();
    if (percent >= 0 && HoldForStop(percent) && !m_dialog->wasCanceled()) {
        // A window test stops the work at a share it knows, however fast the machine is.
        // The program sleeps in the loop until the press, so that the test sees it idle
        // there and knows the press lands on the held run.
        QEventLoop held;
        QObject::connect(m_dialog, &QProgressDialog::canceled, &held, &QEventLoop::quit);
        QTimer::singleShot(kHoldMs, &held, &QEventLoop::quit);
        held.exec();
    }
    return !m_dialog->wasCanceled();
}

bool CQtProgressWindow::HoldForStop(int percent) {
    if (m_held) return false;
    const char* env = std::getenv(kProgressHoldEnv);
    if (!env || !*env) return false;
    char* end = nullptr;
    const long share = std::strtol(env, &end, 10);
    if (end == env || percent < share) return false;
    m_held = true;
    return true;
}

void CQtProgressWindow::End() {
    if (!m_dialog) return;
    delete m_dialog;
    m_dialog = nullptr;
    // The keyboard goes back to the window that had it, also where no window manager
    // hands it on.
    if (m_previous) m_previous->activateWindow();
    m_previous = nullptr;
}
