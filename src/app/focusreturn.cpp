#include "app/focusreturn.h"

#include <QApplication>
#include <QEvent>
#include <QTimer>
#include <QWidget>

CFocusReturn::CFocusReturn(QWidget* frame) : QObject(frame), m_frame(frame) {
    qApp->installEventFilter(this);
}

bool CFocusReturn::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Hide && watched->isWidgetType() && !m_pending) {
        const auto* w = static_cast<const QWidget*>(watched);
        // Once the hiding is done: a dialog that closes into another one (a message box
        // over a dialog) leaves that one modal, and it takes the keyboard instead.
        if (w->isWindow() && w->isModal()) {
            m_pending = true;
            m_owner = w->parentWidget() ? w->parentWidget()->window() : nullptr;
            QTimer::singleShot(0, this, &CFocusReturn::ReturnFocus);
        }
    }
    return QObject::eventFilter(watched, event);
}

void CFocusReturn::ReturnFocus() {
    m_pending = false;
    // An open menu keeps the keyboard it has.
    if (QApplication::activePopupWidget()) return;
    // The window the dialog belonged to, as a window manager would choose, else the frame.
    QWidget* target = QApplication::activeModalWidget();
    if (!target && m_owner && m_owner->isVisible()) target = m_owner;
    if (!target) target = m_frame;
    if (!target || !target->isVisible()) return;
    target->activateWindow();
    if (!target->focusWidget()) target->setFocus(Qt::ActiveWindowFocusReason);
}
