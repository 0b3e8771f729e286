/*
 * Opens a drawing file into a document, wraps it in an MDI child window and keeps the window's
 * title and closing in step with it. OpenDocumentFile yields an owned document or null; the frame
 * takes it over and hooks onStateChanged. View updates and changes of the modified flag then end
 * in that callback, which refreshes the title and emits stateChanged.
 */
#include "ui/childframe.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QFileInfo>
#include <QMenu>

#include "document/docfile.h"
#include "platform/msgbox.h"
#include "platform/strings.h"
#include "ui/viewwidget.h"
#include "view/view.h"

void CViewedDoc::UpdateAllViews() {
    CQvelDoc::UpdateAllViews();
    for (CQvelView* v : CQvelView::ViewsOf(this)) v->OnUpdate(0, nullptr);
    if (onStateChanged) onStateChanged();
}

void CViewedDoc::SendViewsReset() {
    CQvelDoc::SendViewsReset();
    for (CQvelView* v : CQvelView::ViewsOf(this)) v->ResetZoom();
}

void CViewedDoc::SetModifiedFlag(int state) {
    CQvelDoc::SetModifiedFlag(state);
    if (onStateChanged) onStateChanged();
}

namespace {

// Passes every box on and notes whether one of them reported an error, so that a failed
// open that its reader has explained already is not told a second time.
class CErrorBoxWatch : public CMessageBoxService {
public:
    // Takes the service in force at construction, so the watch must be made before it is installed
    // itself; otherwise Show would forward to itself without end.
    CErrorBoxWatch() : m_next(&GetMessageBoxService()) {}
    int Show(const MessageBoxRequest& request) override {
        // The icon is a number within the mask, not a single bit: a warning (0x30) contains the
        // error bit (0x10), so only the comparison under the mask tells them apart.
        if ((request.flags & MB_ICONMASK) == MB_ICONERROR) m_errorShown = true;
        return m_next->Show(request);
    }
    bool errorShown() const { return m_errorShown; }

private:
    CMessageBoxService* m_next;
    bool m_errorShown = false;
};

}  // namespace

std::unique_ptr<CViewedDoc> OpenDocumentFile(const QString& path, CDialogService* dialogs) {
    auto doc = std::make_unique<CViewedDoc>();
    doc->SetDialogs(dialogs);
    const QByteArray local = QFileInfo(path).absoluteFilePath().toLocal8Bit();
    CErrorBoxWatch watch;
    BOOL ok;
    {
        // The watch is in force for the reading alone; the message below goes to the normal
        // service again.
        CScopedMessageBoxService scope(&watch);
        ok = doc->OnOpenDocument(local.constData());
    }
    if (!ok) {
        if (!doc->m_bOpenFailureReported && !watch.errorShown())
            MessageBoxId(kMsgCannotRead, MB_ICONERROR);
        return nullptr;
    }
    return doc;
}

CChildFrame::CChildFrame(std::unique_ptr<CViewedDoc> doc, QWidget* parent)
    : QMdiSubWindow(parent), m_doc(std::move(doc)), m_widget(new CViewWidget(m_doc.get(), this)) {
    setWidget(m_widget);
    setAttribute(Qt::WA_DeleteOnClose);
    if (!QApplication::windowIcon().isNull()) setWindowIcon(QApplication::windowIcon());
    // Ctrl+W fits the drawing (全表示); the window's own close keeps its other keys, so the
    // main window's shortcut is not made ambiguous and dead.
    if (QMenu* menu = systemMenu()) {
        const QKeySequence fitKey(Qt::CTRL | Qt::Key_W);
        for (QAction* a : menu->actions()) {
            QList<QKeySequence> keys = a->shortcuts();
            if (keys.removeAll(fitKey) > 0) a->setShortcuts(keys);
        }
    }
    // The callback holds this window, so the destructor clears it before it closes the document.
    m_doc->onStateChanged = [this] {
        refreshTitle();
        emit stateChanged();
    };
    refreshTitle();
}

CChildFrame::~CChildFrame() {
    emit closing(this);
    if (m_doc) {
        m_doc->onStateChanged = nullptr;
        m_doc->OnCloseDocument();
    }
}

CQvelView* CChildFrame::view() const { return m_widget->view(); }

QString CChildFrame::documentTitle() const {
    QString name = QString::fromLocal8Bit(m_doc->GetTitle().c_str());
    if (name.isEmpty())
        name = QFileInfo(QString::fromLocal8Bit(m_doc->GetPathName().c_str())).fileName();
    if (m_doc->IsModified()) name += QLatin1Char('*');
    return name;
}

void CChildFrame::refreshTitle() {
    const QString title = documentTitle();
    if (windowTitle() != title) setWindowTitle(title);
}

void CChildFrame::closeEvent(QCloseEvent* event) {
    // The document's close prompt: save, discard or stay open.
    if (!m_doc->SaveModified()) {
        // Ignoring the event keeps the window; once accepted, WA_DeleteOnClose destroys it.
        event->ignore();
        return;
    }
    QMdiSubWindow::closeEvent(event);
}
