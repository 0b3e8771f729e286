#pragma once
// The scan's progress window: a bar with ｷｬﾝｾﾙ over the main window, kept live while the
// scanner delivers the page.
#include <QPointer>

#include "platform/scanner.h"

class QProgressDialog;
class QWidget;

class CQtScanProgress : public CScanProgressUi {
public:
    explicit CQtScanProgress(QWidget* parent) : m_parent(parent) {}
    ~CQtScanProgress() override;
    void Begin() override;
    bool Step(int percent) override;
    void End() override;
    // The window while a scan runs (for tests), else null.
    QProgressDialog* dialog() const { return m_dialog; }

private:
    QPointer<QWidget> m_parent;
    QProgressDialog* m_dialog = nullptr;
};
