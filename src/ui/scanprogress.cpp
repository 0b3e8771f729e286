#include "ui/scanprogress.h"

#include <QApplication>
#include <QProgressDialog>

CQtScanProgress::~CQtScanProgress() { End(); }

void CQtScanProgress::Begin() {
    End();
    m_dialog = new QProgressDialog(QString::fromUtf8("スキャンしています..."),
                                   QString::fromUtf8("ｷｬﾝｾﾙ"), 0, 100, m_parent);
    m_dialog->setWindowTitle(QString::fromUtf8("新規スキャン"));
    m_dialog->setWindowModality(Qt::ApplicationModal);
    m_dialog->setMinimumDuration(0);
    m_dialog->setAutoReset(false);
    m_dialog->setAutoClose(false);
    m_dialog->setValue(0);
    m_dialog->show();
    QApplication::processEvents();
}

bool CQtScanProgress::Step(int percent) {
    if (!m_dialog) return true;
    // A scanner that does not know the page's length shows a busy bar.
    if (percent < 0)
        m_dialog->setMaximum(0);
    else {
        if (m_dialog->maximum() == 0) m_dialog->setMaximum(100);
        m_dialog->setValue(percent);
    }
    QApplication::processEvents();
    return !m_dialog->wasCanceled();
}

void CQtScanProgress::End() {
    delete m_dialog;
    m_dialog = nullptr;
}
