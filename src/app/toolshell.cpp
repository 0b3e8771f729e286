/*
 * Serves the drawing tools' requests to the window system through Qt: status text, context menus,
 * clipboard, timers, key state and cursors. Menu entries and posted commands go through the main
 * frame, which is also the QObject parent. Timers sit in a map from id to QTimer shared by the
 * start, kill and timeout paths, and cursors are drawn on first request and cached. Esc is
 * followed by an application-wide event filter, installed at construction and removed at
 * destruction, whose flag the key query reads.
 */
#include "app/toolshell.h"

#include <QAction>
#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QDateTime>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImage>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QPixmap>
#include <QStyleHints>
#include <QTimer>

#include "app/mainframe.h"
#include "tools/framework/operate.h"
#include "view/frame.h"

namespace {

// The clock starts at the first call, so GetTickCount counts milliseconds from then, not from
// system start.
QElapsedTimer& Clock() {
    static QElapsedTimer clock = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return clock;
}

// The tool cursors, drawn here: a cross hair, with a square over a snapped end point or
// intersection, a circle over a point on an element, a lens for the zoom.
QCursor DrawCursor(UINT id) {
    QPixmap pm(32, 32);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    auto cross = [&p](const QColor& c, int w) {
        p.setPen(QPen(c, w));
        p.drawLine(16, 2, 16, 30);
        p.drawLine(2, 16, 30, 16);
    };
    // The wide white strokes go first and the thin black ones over them, leaving a white edge that
    // shows on dark drawings.
    cross(Qt::white, 3);
    cross(Qt::black, 1);
    p.setPen(QPen(Qt::black, 1));
    p.setBrush(Qt::NoBrush);
    if (id >= kCursorSnap && id <= kCursorSnap + 2) {
        // The three ids step the half size down through 6, 4 and 2: kCursorSnap + 1 gives a square
        // 8 wide.
        const int r = 6 - 2 * static_cast<int>(id - kCursorSnap);
        p.drawRect(16 - r, 16 - r, 2 * r, 2 * r);
    } else if (id >= kCursorOnElement && id <= kCursorOnElement + 2) {
        const int r = 6 - 2 * static_cast<int>(id - kCursorOnElement);
        p.drawEllipse(QPoint(16, 16), r, r);
    } else if (id == 3332) {
        p.drawEllipse(QPoint(24, 24), 5, 5);
    }
    p.end();
    return QCursor(pm, 16, 16);
}

}  // namespace

CQtToolShell::CQtToolShell(CMainFrame* frame) : QObject(frame), m_frame(frame) {
    qApp->installEventFilter(this);
}

CQtToolShell::~CQtToolShell() {
    if (qApp) qApp->removeEventFilter(this);
}

void CQtToolShell::SetStatusText(const std::string& utf8) {
    m_frame->SetPaneText(kPaneMessage, utf8);
}

void CQtToolShell::SetMessageLine(const std::string& utf8) {
    m_frame->SetPaneText(kPaneMessage, utf8.empty() ? std::string("ﾚﾃﾞｨ") : utf8);
}

void CQtToolShell::TrackContextMenu(UINT menuId, POINT screen) {
    QMenu menu(m_frame);
    menu.setObjectName(QStringLiteral("contextMenu%1").arg(menuId));
    m_frame->refreshCommands();
    for (UINT id : ContextMenuCommands(menuId)) {
        // Id 0 marks a separator, dropped while the menu is still empty so that it cannot open
        // with one.
        if (id == 0) {
            if (!menu.isEmpty()) menu.addSeparator();
            continue;
        }
        if (QAction* a = m_frame->action(id)) menu.addAction(a);
    }
    if (!menu.isEmpty()) menu.exec(QPoint(screen.x, screen.y));
}

void CQtToolShell::SetWaitCursor(BOOL on) {
    // Qt stacks override cursors, so each TRUE needs its own FALSE.
    if (on)
        QApplication::setOverrideCursor(Qt::WaitCursor);
    else
        QApplication::restoreOverrideCursor();
}

void CQtToolShell::Beep() { QApplication::beep(); }

std::vector<CQvelDoc*> CQtToolShell::OpenDocuments() {
    return m_frame ? m_frame->OpenDocuments() : std::vector<CQvelDoc*>{};
}

BOOL CQtToolShell::SetClipboardDib(const CPackedDib& dib) {
    // 40 bytes is the size of BITMAPINFOHEADER; with less, the copy below would read past the end.
    if (dib.bytes.size() < 40) return FALSE;
    // A file header in front of the packed bitmap makes it a BMP file Qt reads.
    QByteArray file("BM", 2);
    const quint32 size = static_cast<quint32>(14 + dib.bytes.size());
    quint32 bitsAt = 14;
    {
        BITMAPINFOHEADER h{};
        std::memcpy(&h, dib.bytes.data(), sizeof h);
        // A colour count of 0 means a full palette at 8 bits or fewer: 8 bits gives 256 entries,
        // so the pixels start at 14 + 40 + 1024 = 1078.
        const quint32 colors =
            h.biClrUsed ? h.biClrUsed : (h.biBitCount <= 8 ? 1u << h.biBitCount : 0u);
        bitsAt += h.biSize + colors * 4;
    }
    auto put32 = [&file](quint32 v) {
        for (int i = 0; i < 4; ++i) file.append(static_cast<char>((v >> (8 * i)) & 0xFF));
    };
    put32(size);
    put32(0);
    put32(bitsAt);
    file.append(reinterpret_cast<const char*>(dib.bytes.data()),
                static_cast<int>(dib.bytes.size()));
    QImage img;
    if (!img.loadFromData(file, "BMP")) return FALSE;
    QGuiApplication::clipboard()->setImage(img);
    return TRUE;
}

UINT CQtToolShell::StartTimer(UINT ms, BOOL repeat, std::function<void()> fire) {
    const UINT id = m_nextTimer++;
    auto* t = new QTimer(this);
    t->setSingleShot(!repeat);
    connect(t, &QTimer::timeout, this, [this, id, repeat, fire] {
        // A one-shot timer leaves the map before its callback runs, so the callback may start a
        // new timer or kill this id without effect.
        if (!repeat) KillTimer(id);
        if (fire) fire();
    });
    m_timers[id] = t;
    t->start(static_cast<int>(ms));
    return id;
}

void CQtToolShell::KillTimer(UINT id) {
    auto it = m_timers.find(id);
    if (it == m_timers.end()) return;
    it->second->stop();
    // The kill may come from inside this timer's own timeout, so deletion waits for the event
    // loop.
    it->second->deleteLater();
    m_timers.erase(it);
}

DWORD CQtToolShell::GetTickCount() const { return static_cast<DWORD>(Clock().elapsed()); }

UINT CQtToolShell::GetDoubleClickTime() const {
    return static_cast<UINT>(QGuiApplication::styleHints()->mouseDoubleClickInterval());
}

BOOL CQtToolShell::IsKeyDown(int vk) const {
    switch (vk) {
        case VK_SHIFT:
            return (QGuiApplication::queryKeyboardModifiers() & Qt::ShiftModifier) != 0;
        case VK_CONTROL:
            return (QGuiApplication::queryKeyboardModifiers() & Qt::ControlModifier) != 0;
        case VK_LBUTTON:
            return (QGuiApplication::mouseButtons() & Qt::LeftButton) != 0;
        case VK_ESCAPE:
            return m_escDown;
        default:
            return FALSE;
    }
}

void CQtToolShell::PostCommand(UINT id) {
    // Runs once control is back in the event loop; with the frame as context, the call is dropped
    // if the frame is destroyed first.
    QTimer::singleShot(0, m_frame, [frame = m_frame, id] { frame->routeCommand(id); });
}

void* CQtToolShell::LoadCursor(UINT id) {
    if (!id) return nullptr;
    auto it = m_cursors.find(id);
    if (it == m_cursors.end()) it = m_cursors.emplace(id, DrawCursor(id)).first;
    // The pointer leads into the map, whose nodes stay put as others are added; the shell keeps
    // ownership.
    return &it->second;
}

bool CQtToolShell::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease) {
        auto* k = static_cast<QKeyEvent*>(event);
        if (k->key() == Qt::Key_Escape) m_escDown = event->type() == QEvent::KeyPress;
    }
    return QObject::eventFilter(watched, event);
}
