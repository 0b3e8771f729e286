/*
 * Redirects wheel events from a dialog and its controls to another widget: one event filter sits
 * on all of them, rebuilds each wheel event for the target and consumes the first.
 */
#include "ui/wheelforward.h"

#include <QAbstractScrollArea>
#include <QCoreApplication>
#include <QPointer>
#include <QWheelEvent>
#include <QWidget>

#include "view/viewwindow.h"

namespace {

class CWheelForwarder : public QObject {
public:
    CWheelForwarder(QWidget* dialog, QWidget* target) : QObject(dialog), m_target(target) {}

protected:
    bool eventFilter(QObject* /*watched*/, QEvent* e) override {
        if (e->type() != QEvent::Wheel) return false;
        // Once the target is destroyed the QPointer reads null, and the wheel then goes on to the
        // dialog's own widgets.
        if (!m_target) return false;
        auto* we = static_cast<QWheelEvent*>(e);
        // The view's scroll area takes wheels through its viewport; the turn lands on the
        // view's middle.
        QWidget* to = m_target;
        if (auto* area = qobject_cast<QAbstractScrollArea*>(to)) to = area->viewport();
        // A 401 by 300 viewport gives (200.5, 150).
        const QPointF at(to->width() / 2.0, to->height() / 2.0);
        QWheelEvent copy(at, to->mapToGlobal(at), we->pixelDelta(), we->angleDelta(), we->buttons(),
                         we->modifiers(), we->phase(), we->inverted(), we->source());
        QCoreApplication::sendEvent(to, &copy);
        return true;
    }

private:
    QPointer<QWidget> m_target;
};

}  // namespace

void ForwardWheelToView(QWidget* dialog, CViewWindow* view) {
    auto* target = dynamic_cast<QWidget*>(view);
    if (!dialog || !target) return;
    // The dialog is the forwarder's QObject parent and deletes it, so nothing frees it here.
    auto* forwarder = new CWheelForwarder(dialog, target);
    dialog->installEventFilter(forwarder);
    for (QWidget* w : dialog->findChildren<QWidget*>()) w->installEventFilter(forwarder);
}
