#pragma once
// A progress window over the main window: a bar in shares with a stop button, modal for
// the whole program and kept live (events are handled at every step) while the work
// runs on the user-interface thread.
#include <QPointer>
#include <QString>
#include <QWidget>
#include <utility>

#include "platform/progress.h"

class QProgressDialog;

class CQtProgressWindow : public CProgressUi {
public:
    CQtProgressWindow(QWidget* parent, QString title, QString label, QString stopText)
        : m_parent(parent),
          m_title(std::move(title)),
          m_label(std::move(label)),
          m_stop(std::move(stopText)) {}
    ~CQtProgressWindow() override;
    void Begin() override;
    bool Step(int percent) override;
    void End() override;
    // The window while the work runs (for tests), else null.
    QProgressDialog* dialog() const { return m_dialog; }

    // Window tests set this to a share (0-100): the first run that reaches it waits there,
    // for at most kHoldMs, until 中止 is pressed.
    static constexpr char kProgressHoldEnv[] = "VARNELQUIST_PROGRESS_HOLD_AT";
    static constexpr int kHoldMs = 60000;

private:
    bool HoldForStop(int percent);

    bool m_held = false;
    QPointer<QWidget> m_parent;
    QString m_title, m_label, m_stop;
    QProgressDialog* m_dialog = nullptr;
    QPointer<QWidget> m_previous;
};
