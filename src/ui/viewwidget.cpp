/*
 * Hosts the view in a scroll area and keeps its picture in an off-screen image. Invalidate
 * collects stale areas, and paintEvent has the view redraw them into the image before copying it
 * to the viewport. Drawing through GetClientDC goes straight into the same image and shows when
 * the DC is destroyed. Mouse events reach the view as Win32-style flags and client positions, and
 * scroll bar moves are reported to it unless the view set the bars itself.
 */
#include "ui/viewwidget.h"

#include <QApplication>
#include <QCursor>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyle>
#include <QWheelEvent>

#include "platform/qt/qtdc.h"

UINT MouseFlags(Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers) {
    UINT f = 0;
    if (buttons & Qt::LeftButton) f |= MK_LBUTTON;
    if (buttons & Qt::RightButton) f |= MK_RBUTTON;
    if (modifiers & Qt::ShiftModifier) f |= MK_SHIFT;
    if (modifiers & Qt::ControlModifier) f |= MK_CONTROL;
    return f;
}

CViewWidget::CViewWidget(CQvelDoc* doc, QWidget* parent)
    : QAbstractScrollArea(parent), m_view(std::make_unique<CQvelView>(doc, this)) {
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // Moves are wanted without a button held too, for the cursor shape and the tools.
    viewport()->setMouseTracking(true);
    // paintEvent covers the area it is asked for from the image, so Qt need not clear the
    // background first.
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    viewport()->setAttribute(Qt::WA_NoSystemBackground);
    setFrameShape(QFrame::NoFrame);
    setFocusPolicy(Qt::StrongFocus);
}

CViewWidget::~CViewWidget() = default;

SIZE CViewWidget::GetClientSize() const { return SIZE{viewport()->width(), viewport()->height()}; }

// The viewport's size as it would be with both bars hidden.
SIZE CViewWidget::GetBarlessClientSize() const {
    const QSize s = maximumViewportSize();
    return SIZE{s.width(), s.height()};
}

SIZE CViewWidget::GetScrollBarExtent() const {
    // What the scroll area takes from the viewport for a bar it shows: the bar's preferred
    // thickness, nothing for a bar the style lays over the content.
    auto room = [](const QScrollBar* bar, int thickness) {
        return bar->style()->pixelMetric(QStyle::PM_ScrollView_ScrollBarOverlap, nullptr, bar) == 0
                   ? thickness
                   : 0;
    };
    const QScrollBar* v = verticalScrollBar();
    const QScrollBar* h = horizontalScrollBar();
    return SIZE{room(v, v->sizeHint().width()), room(h, h->sizeHint().height())};
}

void CViewWidget::SetScrollBars(SIZE total, SIZE page, POINT pos) {
    // Changing range or value can call scrollContentsBy, which would report the view's own
    // position back to it; the flag stops that.
    m_settingBars = true;
    auto set = [](QScrollBar* bar, LONG t, LONG p, LONG v) {
        // A total of 1000 with a page of 300 scrolls from 0 to 700. Content that fits gets a range
        // of 0, which hides the bar.
        const int max = t > p ? static_cast<int>(t - p) : 0;
        bar->setRange(0, max);
        bar->setPageStep(static_cast<int>(p));
        bar->setSingleStep(kScrollStep);
        bar->setValue(static_cast<int>(v));
    };
    set(horizontalScrollBar(), total.cx, page.cx, pos.x);
    set(verticalScrollBar(), total.cy, page.cy, pos.y);
    m_settingBars = false;
}

void CViewWidget::ScrollContent(int /*dx*/, int /*dy*/) {
    // The screen image holds feedback drawn at client positions: all of it is painted
    // again, and the paint draws the feedback where it now belongs.
    Invalidate(nullptr);
}

void CViewWidget::Invalidate(const RECT* rect) {
    if (rect) {
        // RECT's right and bottom are exclusive, so the differences are the width and height.
        const QRect r(rect->left, rect->top, rect->right - rect->left, rect->bottom - rect->top);
        // The area must be marked as well as updated; an update alone would copy the old image
        // again.
        m_dirty += r;
        viewport()->update(r);
    } else {
        m_dirty += viewport()->rect();
        viewport()->update();
    }
}

void CViewWidget::EnsureScreen() {
    if (m_screen.size() == viewport()->size()) return;
    m_screen = QImage(viewport()->size(), QImage::Format_RGB32);
    m_screen.fill(Qt::white);
    // Replaces the old region, which belonged to the former size; the new image is blank and needs
    // a full repaint.
    m_dirty = QRegion(viewport()->rect());
}

namespace {

// Draws into the view's screen image and shows the result when it goes.
class CScreenDC : public CQtDC {
public:
    CScreenDC(QImage* image, QWidget* widget) : CQtDC(image), m_widget(widget) {}
    ~CScreenDC() override {
        // Drawing on the image ends before the widget is asked to show it. The update does not
        // mark the area stale, so the next paint copies what was drawn here instead of having the
        // view draw over it.
        End();
        m_widget->update();
    }
    CScreenDC(const CScreenDC&) = delete;
    CScreenDC& operator=(const CScreenDC&) = delete;

private:
    QWidget* m_widget;
};

}  // namespace

std::unique_ptr<CDC> CViewWidget::GetClientDC() {
    EnsureScreen();
    // A viewport without width or height has no image, so callers must expect null.
    if (m_screen.isNull()) return nullptr;
    return std::make_unique<CScreenDC>(&m_screen, viewport());
}

void CViewWidget::UpdateWindow() { viewport()->repaint(); }

// The pointer must be to a QCursor; null brings back the default shape.
void CViewWidget::SetCursor(void* cursor) {
    if (cursor)
        viewport()->setCursor(*static_cast<QCursor*>(cursor));
    else
        viewport()->unsetCursor();
}

void CViewWidget::SetCapture(BOOL on) {
    if (on)
        viewport()->grabMouse();
    else
        viewport()->releaseMouse();
}

POINT CViewWidget::ClientToScreen(POINT p) const {
    const QPoint s = viewport()->mapToGlobal(QPoint(p.x, p.y));
    return POINT{s.x(), s.y()};
}

void CViewWidget::SetCursorPos(POINT screen) {
    QCursor::setPos(QPoint(screen.x, screen.y));
    // The move that setPos causes must not reach the tool as a new position.
    QApplication::removePostedEvents(viewport(), QEvent::MouseMove);
}

// Packs the viewport's picture as a 40-byte header followed directly by the 32-bit rows, without a
// colour table.
BOOL CViewWidget::CaptureClient(CPackedDib* out) {
    const QImage img = viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    if (img.isNull()) return FALSE;
    const int w = img.width(), h = img.height();
    const DWORD stride = DibRowStride(w, 32);
    out->bytes.assign(40 + static_cast<std::size_t>(stride) * h, 0);
    BITMAPINFOHEADER hdr{};
    hdr.biSize = 40;
    hdr.biWidth = w;
    // A negative height marks the rows as running from top to bottom, the order in which QImage
    // holds them.
    hdr.biHeight = -h;
    hdr.biPlanes = 1;
    hdr.biBitCount = 32;
    std::memcpy(out->bytes.data(), &hdr, sizeof hdr);
    for (int y = 0; y < h; ++y)
        std::memcpy(out->bytes.data() + 40 + static_cast<std::size_t>(y) * stride, img.scanLine(y),
                    static_cast<std::size_t>(w) * 4);
    return TRUE;
}

void CViewWidget::paintEvent(QPaintEvent* event) {
    EnsureScreen();
    // The box around the stale parts within the requested area; two stale corners are redrawn as
    // one rectangle.
    const QRect todo = (m_dirty & event->region()).boundingRect();
    if (!todo.isEmpty()) {
        // Cleared before the view paints, so an area it invalidates while painting stays marked.
        m_dirty -= QRegion(todo);
        // Only what needs painting is drawn; the raster display follows the clip box.
        QPainter painter(&m_screen);
        CQtDC dc(&painter, m_screen.width(), m_screen.height());
        // QRect's right() is the last pixel inside, while the clip edge is exclusive: left 10 and
        // width 5 give 14, so 15 is passed.
        dc.IntersectClipRect(todo.left(), todo.top(), todo.right() + 1, todo.bottom() + 1);
        m_view->OnPaint(&dc);
    }
    QPainter painter(viewport());
    // The copy is made even when nothing was stale, as after drawing through a client DC.
    painter.drawImage(event->rect(), m_screen, event->rect());
}

void CViewWidget::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    m_view->OnSize();
}

void CViewWidget::scrollContentsBy(int /*dx*/, int /*dy*/) {
    if (m_settingBars) return;
    // The bars have already moved while the view still holds its old position, so comparing them
    // shows which axis to report: 0 for horizontal, 1 for vertical.
    const POINT now = m_view->GetScrollPosition();
    const int x = horizontalScrollBar()->value(), y = verticalScrollBar()->value();
    if (x != now.x) m_view->OnScrollBar(0, x);
    if (y != now.y) m_view->OnScrollBar(1, y);
}

void CViewWidget::mousePressEvent(QMouseEvent* e) {
    const QPoint p = e->position().toPoint();
    const UINT f = MouseFlags(e->buttons(), e->modifiers());
    if (e->button() == Qt::LeftButton) m_view->OnMouse(ViewMouse::LButtonDown, f, p.x(), p.y());
    if (e->button() == Qt::RightButton) m_view->OnMouse(ViewMouse::RButtonDown, f, p.x(), p.y());
}

void CViewWidget::mouseReleaseEvent(QMouseEvent* e) {
    const QPoint p = e->position().toPoint();
    // buttons() no longer includes the button just released, so a left release comes without
    // MK_LBUTTON.
    const UINT f = MouseFlags(e->buttons(), e->modifiers());
    if (e->button() == Qt::LeftButton) m_view->OnMouse(ViewMouse::LButtonUp, f, p.x(), p.y());
    if (e->button() == Qt::RightButton) m_view->OnMouse(ViewMouse::RButtonUp, f, p.x(), p.y());
}

void CViewWidget::mouseMoveEvent(QMouseEvent* e) {
    const QPoint p = e->position().toPoint();
    m_view->OnSetCursor();
    m_view->OnMouse(ViewMouse::MouseMove, MouseFlags(e->buttons(), e->modifiers()), p.x(), p.y());
}

// Qt sends this in place of the second press, so the view gets down, up, double click, up. A right
// double click is not passed on.
void CViewWidget::mouseDoubleClickEvent(QMouseEvent* e) {
    const QPoint p = e->position().toPoint();
    if (e->button() == Qt::LeftButton)
        m_view->OnMouse(ViewMouse::LButtonDblClk, MouseFlags(e->buttons(), e->modifiers()), p.x(),
                        p.y());
}

void CViewWidget::wheelEvent(QWheelEvent* e) {
    // Ctrl with the wheel zooms about the cursor, one step a notch; the wheel alone scrolls.
    if (e->modifiers() & Qt::ControlModifier) {
        const int d = e->angleDelta().y();
        const QPoint at = e->position().toPoint();
        // The sign of the turn picks the direction, not its size. Zooming out uses the reciprocal,
        // so one notch each way restores the scale.
        if (d != 0) m_view->ZoomAt(d > 0 ? kZoomStep : 1.0 / kZoomStep, POINT{at.x(), at.y()});
        e->accept();
        return;
    }
    // The base class moves the scroll bars, which leads back to scrollContentsBy.
    QAbstractScrollArea::wheelEvent(e);
}
