#pragma once
// Gives the keyboard back to the window under a modal window once that closes. A window
// manager does this on its own; without one (a bare X server, a kiosk session) the X
// focus falls to the root window when the dialog goes, and the program's keys, Alt for
// the menus among them, reach no window until the user clicks one.
#include <QObject>
#include <QPointer>

class QWidget;

class CFocusReturn : public QObject {
public:
    // Watches every modal window of the application for the life of `frame`, the window
    // that takes the keyboard when neither another modal window nor the closed one's own
    // window remains.
    explicit CFocusReturn(QWidget* frame);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void ReturnFocus();

    QPointer<QWidget> m_frame;
    QPointer<QWidget> m_owner;
    bool m_pending = false;
};
