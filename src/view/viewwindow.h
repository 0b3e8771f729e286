#pragma once
// What the view logic asks of the window it shows itself in. The Qt widget implements
// it over a real window; tests implement it with a fake one. Client coordinates are
// pixels of the window's client area; the scroll position is kept by the view itself.
#include <memory>

#include "document/rasterlayer.h"
#include "platform/dc.h"
#include "platform/types.h"

class CViewWindow {
public:
    virtual ~CViewWindow() = default;

    virtual SIZE GetClientSize() const = 0;
    // The client area as it is without scroll bars, and the room the bars take where they
    // show: cx the vertical bar's width, cy the horizontal bar's height. The view takes its
    // scale and decides its bars from these, never from the client area the bars leave, so
    // that a bar that appears cannot take away its own need. A window without bars of its
    // own answers its client size and no room.
    virtual SIZE GetBarlessClientSize() const { return GetClientSize(); }
    virtual SIZE GetScrollBarExtent() const { return SIZE{}; }
    // The scroll bars: a total extent of 0 hides the bar of that direction; page is the
    // client size, pos the current position (0 .. total - page).
    virtual void SetScrollBars(SIZE total, SIZE page, POINT pos) = 0;
    // The content moved by (dx, dy) client pixels; a window may shift what it shows and
    // repaint only what came into view. The default repaints everything.
    virtual void ScrollContent(int /*dx*/, int /*dy*/) { Invalidate(nullptr); }
    // Repaint a client rectangle, or the whole client area for null.
    virtual void Invalidate(const RECT* rect) = 0;
    // Carry out pending repaints now.
    virtual void UpdateWindow() {}
    // The cursor (an opaque handle of the window system), null for the standard arrow.
    virtual void SetCursor(void* /*cursor*/) {}
    virtual void SetCapture(BOOL /*on*/) {}
    virtual void SetTimer(UINT /*id*/, UINT /*milliseconds*/) {}
    virtual void KillTimer(UINT /*id*/) {}
    // Screen position of a client point; moving and confining the mouse cursor (screen
    // coordinates, null: free again).
    virtual POINT ClientToScreen(POINT p) const { return p; }
    virtual void SetCursorPos(POINT /*screen*/) {}
    virtual void ClipCursor(const RECT* /*screen*/) {}
    // A copy of the client area as it shows now; FALSE when the window cannot be read.
    virtual BOOL CaptureClient(CPackedDib* /*out*/) { return FALSE; }
    // A device context on the client area as it shows now, for the tools' exclusive-or
    // feedback drawn between paints: what it draws shows when the DC goes. Null when
    // the window cannot be drawn on outside a paint.
    virtual std::unique_ptr<CDC> GetClientDC() { return nullptr; }
};
