#pragma once
// CViewWidget: the window of one view. It gives the view logic its client area, scroll
// bars, cursor and repaints, paints through a QPainter-backed CDC into a screen image of
// its own and hands every mouse event on as client pixels with key flags.
#include <memory>

#include <QAbstractScrollArea>
#include <QImage>
#include <QRegion>

#include "view/view.h"

class CViewWidget : public QAbstractScrollArea, public CViewWindow {
    Q_OBJECT
public:
    CViewWidget(CQvelDoc* doc, QWidget* parent = nullptr);
    ~CViewWidget() override;

    CQvelView* view() { return m_view.get(); }

    // CViewWindow
    SIZE GetClientSize() const override;
    SIZE GetBarlessClientSize() const override;
    SIZE GetScrollBarExtent() const override;
    void SetScrollBars(SIZE total, SIZE page, POINT pos) override;
    void ScrollContent(int dx, int dy) override;
    void Invalidate(const RECT* rect) override;
    void UpdateWindow() override;
    void SetCursor(void* cursor) override;
    void SetCapture(BOOL on) override;
    POINT ClientToScreen(POINT p) const override;
    void SetCursorPos(POINT screen) override;
    BOOL CaptureClient(CPackedDib* out) override;
    std::unique_ptr<CDC> GetClientDC() override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    // The client area as last painted, with the tools' exclusive-or feedback on it. A
    // paint draws the invalidated part into it and shows it; feedback drawn between
    // paints goes into it directly, so moving a band repaints no drawing.
    void EnsureScreen();
    QImage m_screen;
    QRegion m_dirty;

    std::unique_ptr<CQvelView> m_view;
    // Set while the view moves the scroll bars itself.
    bool m_settingBars = false;
};

// Key and button flags of a Qt event in the view's form.
UINT MouseFlags(Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers);
