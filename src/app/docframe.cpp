/*
 * Carries what documents and tools ask for to the main window: toolbar state, cursors, lock
 * messages and posted commands. A cursor travels as an untyped pointer to a QCursor, and the one
 * last set is kept as a property of the viewport it was set on, where GetCursor reads it back.
 * Work that must wait for the caller to finish goes through zero timers tied to the frame, which
 * lapse if the frame goes first.
 */
#include "app/docframe.h"

#include <QApplication>
#include <QMdiArea>
#include <QTimer>
#include <QVariant>

#include "app/mainframe.h"
#include "app/toolbars.h"
#include "tools/framework/cmdbar.h"
#include "ui/childframe.h"
#include "ui/viewwidget.h"

namespace {

// Which cursor a window shows, as the handle the document gave.
constexpr char kShownCursor[] = "vqDocCursor";

Qt::CursorShape StandardShape(UINT id) {
    switch (id) {
        case kCursorIBeam:
            return Qt::IBeamCursor;
        case kCursorWait:
            return Qt::WaitCursor;
        case kCursorCross:
            return Qt::CrossCursor;
        case kCursorSizeAll:
            return Qt::SizeAllCursor;
        case kCursorNo:
            return Qt::ForbiddenCursor;
        default:
            return Qt::ArrowCursor;
    }
}

}  // namespace

void CQtDocFrame::OnDocCommand(UINT id) {
    if (CMainFrameBars* bars = m_frame->bars()) bars->OnDocCommand(id);
}

void CQtDocFrame::RefreshLayerCombo() {
    // Later, so that a closing document has left the window list by then.
    QTimer::singleShot(0, m_frame, [frame = m_frame] {
        // Looked up when the timer fires, not when the refresh was asked for; with no drawing left
        // the bars get a null document.
        CChildFrame* child = frame->activeChild();
        if (frame->bars()) frame->bars()->Refresh(child ? child->document() : nullptr);
    });
}

void* CQtDocFrame::LoadStandardCursor(UINT id) {
    auto it = m_standard.find(id);
    // A map does not move its entries, so the address handed out stays good while other cursors
    // are added.
    if (it == m_standard.end()) it = m_standard.emplace(id, QCursor(StandardShape(id))).first;
    return &it->second;
}

void* CQtDocFrame::LoadCursorResource(UINT id) {
    CToolShell* shell = m_frame->toolServices().shell;
    return shell ? shell->LoadCursor(id) : nullptr;
}

QWidget* CQtDocFrame::CursorWindow() const {
    QWidget* under = QApplication::widgetAt(QCursor::pos());
    for (CChildFrame* child : m_frame->children())
        if (child->viewWidget() && child->viewWidget()->viewport() == under) return under;
    CChildFrame* active = m_frame->activeChild();
    return active && active->viewWidget() ? active->viewWidget()->viewport() : nullptr;
}

void* CQtDocFrame::GetCursor() const {
    QWidget* w = CursorWindow();
    return w ? w->property(kShownCursor).value<void*>() : nullptr;
}

void CQtDocFrame::SetCursor(void* cursor) {
    QWidget* w = CursorWindow();
    if (!w) return;
    // The pointer is kept beside the cursor itself because QWidget::cursor returns a QCursor by
    // value, not the caller's handle.
    w->setProperty(kShownCursor, QVariant::fromValue(cursor));
    if (cursor)
        w->setCursor(*static_cast<QCursor*>(cursor));
    else
        w->unsetCursor();
}

void CQtDocFrame::SetLockMessage(const char* utf8) {
    if (COpCmdLineBar* bar = m_frame->toolServices().commandBar) bar->SetLockMessage(utf8);
}

void CQtDocFrame::PostFrameCommand(UINT id) {
    QTimer::singleShot(0, m_frame, [frame = m_frame, id] { frame->routeCommand(id); });
}
