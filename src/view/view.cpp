/*
 * Maps a document onto a window or a printer page, scrolls and zooms it, paints it, and passes
 * mouse and command input to the document's command manager. Zoom changes set m_dZoom and a centre
 * given as fractions of the canvas; UpdateScrollSizes then derives the canvas size, scroll range,
 * scroll position and the drawing context m_ctx, or refuses and the caller puts the old values
 * back. Painting goes from OnPaint through OnDraw to DrawDirect or DrawBanded, each preparing
 * m_ctx again. The coordinate functions read m_ctx as last prepared, so it must match the current
 * zoom and canvas before they are used.
 */
#include "view/view.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "document/docengines.h"
#include "document/document.h"
#include "elements/drawtables.h"
#include "platform/cmdids.h"
#include "platform/msgbox.h"
#include "platform/strings.h"
#include "settings/settings.h"

namespace {

// A stack for each thread: the flags bound last are the ones ViewFlags returns.
thread_local std::vector<CViewFlags*> t_boundFlags;

constexpr int kAutoScrollMargin = 8;
constexpr double kMaxCanvas = 2147483647.0;

// Converts to int by cutting the fraction, and saturates where a plain cast would be undefined:
// too large gives 2147483647, too small or NaN gives the lowest int. That value is written as a
// subtraction because 2147483648 does not fit an int.
int Trunc(double v) {
    if (!(v > -2147483648.0 && v < 2147483648.0)) return v > 0 ? 2147483647 : -2147483647 - 1;
    return static_cast<int>(v);
}

// Whether a canvas side of `side` pixels fits `room` client pixels: the scroll extent is
// whole pixels, and a fraction beyond the room leaves nothing to scroll.
bool Fits(double side, LONG room) { return Trunc(side) <= room; }

// The document's extent in whole millimetres; never zero, so that a drawing without a
// raster or paper still maps.
void DocExtent(CQvelDoc* doc, double* cx, double* cy) {
    // The zeros stand when there is no document. A side of 0 or less becomes 1, so callers can
    // divide by either side without a test.
    int s[2] = {0, 0};
    if (doc) doc->GetRasterSize(s);
    *cx = s[0] > 0 ? s[0] : 1;
    *cy = s[1] > 0 ? s[1] : 1;
}

// A DC that draws nothing: the screen DC the view prepares contexts with outside a paint.
class CNullDC : public CDC {
public:
    SIZE GetTextExtent(const CString&) override { return SIZE{}; }

protected:
    void DoLine(POINT, POINT) override {}
    void DoPolyline(const POINT*, int) override {}
    void DoPolygon(const POINT*, int) override {}
    void DoRectangle(const RECT&) override {}
    void DoArc(const RECT&, POINT, POINT) override {}
    void DoFillRect(const RECT&, const CBrush&) override {}
    void DoTextOut(LONG, LONG, const CString&) override {}
};

}  // namespace

CViewFlagsScope::CViewFlagsScope(CViewFlags& flags) : m_flags(&flags) {
    t_boundFlags.push_back(m_flags);
}

CViewFlagsScope::~CViewFlagsScope() {
    // Searched from the back, so the latest binding of these flags goes even when scopes end out
    // of order or the same flags are bound twice.
    const auto it = std::find(t_boundFlags.rbegin(), t_boundFlags.rend(), m_flags);
    // The base of a reverse iterator points one element behind the one it denotes, hence the step
    // before the erase.
    if (it != t_boundFlags.rend()) t_boundFlags.erase(std::next(it).base());
}

CViewFlags& ViewFlags() {
    if (!t_boundFlags.empty()) return *t_boundFlags.back();
    // Used while no scope is active. It keeps its values between calls, so a flag set here stays
    // set for the thread.
    thread_local CViewFlags unbound;
    return unbound;
}

// Splits a print surface into bands that stay within kBandLimitBytes at one bit per pixel. When
// the whole surface fits the limit, both results are the full height and there is a single band.
void ComputeBands(int width, int height, int* bandHeight, int* lastBandHeight) {
    const unsigned total = static_cast<unsigned>(width) * static_cast<unsigned>(height) / 8u;
    unsigned rowBytes = static_cast<unsigned>(width) / 8u;
    // A begun byte counts as a whole one: a width of 1001 pixels takes 126 bytes a row.
    if (width % 8 != 0) rowBytes += 1;
    if (total > kBandLimitBytes && rowBytes > 0) {
        *bandHeight = static_cast<int>(kBandLimitBytes / rowBytes);
        // A row longer than the limit would give height 0, and the loop in DrawBanded would not
        // advance. The remainder for the last band is 100 for a height of 1000 and bands of 300;
        // it is 0 when the bands divide evenly, and DrawBanded then does not use it.
        if (*bandHeight < 1) *bandHeight = 1;
        *lastBandHeight = height % *bandHeight;
    } else {
        *bandHeight = height;
        *lastBandHeight = height;
    }
}

// A view with a document enters itself in that document's list, and the destructor takes it out
// again. A view without one is in no list.
CQvelView::CQvelView(CQvelDoc* doc, CViewWindow* window) : m_pDoc(doc), m_pWindow(window) {
    if (doc) {
        m_viewList = doc->ViewList();
        m_viewList->views.push_back(this);
    }
}

CQvelView::~CQvelView() {
    // Works through the list kept since construction and does not touch m_pDoc. Without the
    // removal ViewsOf would hand out a pointer to a destroyed view.
    if (!m_viewList) return;
    auto& v = m_viewList->views;
    v.erase(std::remove(v.begin(), v.end(), this), v.end());
}

std::vector<CQvelView*> CQvelView::ViewsOf(const CQvelDoc* doc) {
    if (!doc) return {};
    // Returned by value, so views may be opened or closed while a caller walks the result; a view
    // destroyed meanwhile is still in that copy, though.
    return doc->ViewList()->views;
}

// ---- scrolling -------------------------------------------------------------------------------

void CQvelView::GetScrollRange(int bar, int* min, int* max) const {
    // Bar 0 is the horizontal one, any other value the vertical one. The maximum is the last
    // canvas pixel and not the last scroll position: for 1000 pixels in a client of 600 the range
    // ends at 999, while ScrollWithin stops at 400.
    const LONG total = bar == 0 ? m_sizeTotal.cx : m_sizeTotal.cy;
    *min = 0;
    *max = total > 0 ? total - 1 : 0;
}

void CQvelView::ScrollToPosition(POINT pos) { ScrollWithin(pos, m_pWindow->GetClientSize()); }

// Does the scrolling for a client size given by the caller, because UpdateScrollSizes has to pass
// the size the window will have once its bars have changed.
void CQvelView::ScrollWithin(POINT pos, SIZE c) {
    auto clamp = [](LONG p, LONG total, LONG client) {
        // A total of 0 stands for a side that fits, so the limit is 0 and the position goes back
        // to the origin.
        const LONG limit = total > client ? total - client : 0;
        return std::clamp<LONG>(p, 0, limit);
    };
    const POINT to{clamp(pos.x, m_sizeTotal.cx, c.cx), clamp(pos.y, m_sizeTotal.cy, c.cy)};
    const POINT from = m_ptScroll;
    m_ptScroll = to;
    m_pWindow->SetScrollBars(m_sizeTotal, c, m_ptScroll);
    // The content moves against the scroll: going from 100 to 132 shifts the pixels by -32. An
    // unchanged position skips the shift, while the bars are still set, since the total may have
    // changed.
    if (to.x != from.x || to.y != from.y) m_pWindow->ScrollContent(from.x - to.x, from.y - to.y);
}

void CQvelView::OnScrollBar(int bar, int pos) {
    POINT p = m_ptScroll;
    (bar == 0 ? p.x : p.y) = pos;
    ScrollToPosition(p);
}

void CQvelView::OnSize() {
    // At zoom 1 the next drawing context takes the canvas from the new window size; at any
    // other zoom the canvas is recomputed around the same centre.
    if (std::fabs(m_dZoom - 1.0) > 1e-6 && m_pDoc) {
        UpdateScrollSizes();
    } else {
        // A canvas width of 0 tells PrepareScreenContext to take the window size again. It tests
        // the width alone, so width and height have to be cleared together.
        m_dCanvasWidth = 0;
        m_dCanvasHeight = 0;
        m_sizeTotal = SIZE{};
        ScrollToPosition(POINT{});
    }
    m_pWindow->Invalidate(nullptr);
}

void CQvelView::ScrollLine(UINT id) {
    POINT p = m_ptScroll;
    int lo = 0, hi = 0;
    // Up and down move the vertical position; of the other ids, kCmdScrollLeft goes left and
    // anything else goes right. The range limits are looser than the real end, which
    // ScrollToPosition enforces.
    if (id == kCmdScrollUp || id == kCmdScrollDown) {
        GetScrollRange(1, &lo, &hi);
        p.y = id == kCmdScrollUp ? std::max<LONG>(lo, p.y - kScrollStep)
                                 : std::min<LONG>(hi, p.y + kScrollStep);
    } else {
        GetScrollRange(0, &lo, &hi);
        p.x = id == kCmdScrollLeft ? std::max<LONG>(lo, p.x - kScrollStep)
                                   : std::min<LONG>(hi, p.x + kScrollStep);
    }
    ScrollToPosition(p);
}

// ---- coordinates ----------------------------------------------------------------------------

void CQvelView::DocToDevicePoint(const CDPoint& p, POINT* out) const {
    *out = m_ctx.DocToDevicePoint(p);
}

void CQvelView::DocToDevicePoints(int n, const CDPoint* pts, POINT* out) const {
    for (int i = 0; i < n; ++i) out[i] = m_ctx.DocToDevicePoint(pts[i]);
}

void CQvelView::DeviceToDoc(int x, int y, CDPoint* out) const {
    *out = m_ctx.DeviceToDocPoint(x, y);
}

void CQvelView::DeviceToRaster(int x, int y, CDPoint* out) const {
    *out = m_ctx.DeviceToRasterPoint(x, y);
}

int CQvelView::LengthToDevice(double mm, int* out) const {
    return m_ctx.DocToDeviceLength(mm, out);
}

POINT CQvelView::ClientToLogical(POINT p) const {
    // Client pixels count from the window's corner, logical ones from the canvas corner. With the
    // scroll at (100, 50), client point (10, 20) is logical (110, 70). The context works in
    // logical pixels, so mouse positions go through here first.
    return POINT{p.x + m_ptScroll.x, p.y + m_ptScroll.y};
}

POINT CQvelView::LogicalToClient(POINT p) const {
    return POINT{p.x - m_ptScroll.x, p.y - m_ptScroll.y};
}

void CQvelView::DocToClient(const CDPoint& p, POINT* out) const {
    *out = LogicalToClient(m_ctx.DocToDevicePoint(p));
}

void CQvelView::ClientToDoc(POINT p, CDPoint* out) const {
    // The scroll has to be added before the context converts; fed with client pixels directly, it
    // would be off by the scroll position.
    const POINT l = ClientToLogical(p);
    *out = m_ctx.DeviceToDocPoint(l.x, l.y);
}

void CQvelView::ClientToRaster(POINT p, CDPoint* out) const {
    const POINT l = ClientToLogical(p);
    *out = m_ctx.DeviceToRasterPoint(l.x, l.y);
}

void CQvelView::SurveyToDocPoint(double ox, double oy, double angle, int flip, const CDPoint& p,
                                 CDPoint* out) const {
    *out = CDrawCtx::SurveyToDocPoint(ox, oy, angle, flip, p);
}

void CQvelView::DocToSurveyPoint(double ox, double oy, double angle, int flip, const CDPoint& p,
                                 CDPoint* out) const {
    *out = CDrawCtx::DocToSurveyPoint(ox, oy, angle, flip, p);
}

RECT CQvelView::GetClientCanvasRect() const {
    const SIZE c = m_pWindow->GetClientSize();
    return RECT{m_ptScroll.x, m_ptScroll.y, m_ptScroll.x + c.cx, m_ptScroll.y + c.cy};
}

// ---- drawing context --------------------------------------------------------------------------

void CQvelView::OnPrepareDC(CDC* dc) const {
    // Moves the origin so that drawing in canvas coordinates lands in the client area. A printed
    // page has no scroll position, so its origin stays.
    if (!dc->IsPrinting()) dc->SetViewportOrg(-m_ptScroll.x, -m_ptScroll.y);
}

void CQvelView::PrepareScreenContext(CDrawCtx* ctx) {
    double sx = 0, sy = 0;
    DocExtent(m_pDoc, &sx, &sy);
    // The fit is to the client area without scroll bars: the bars follow from the scale,
    // and a scale that followed the bars could undo them.
    const SIZE full = m_pWindow->GetBarlessClientSize();
    const double width = full.cx, height = full.cy;
    // A canvas of 0 means not set yet, or cleared by OnSize. UpdateScrollSizes later replaces it
    // with the size the zoom needs.
    if (m_dCanvasWidth == 0) {
        m_dCanvasWidth = width;
        m_dCanvasHeight = height;
    }
    // The smaller ratio makes the whole document fit at zoom 1. A 400 x 200 mm document in 800 x
    // 600 pixels gives min(2, 3) = 2 pixels per mm, and is centred with left 0, right 799, top 100
    // and bottom 499.
    const double scale = std::min(width / sx, height / sy) * m_dZoom;
    ctx->m_dScaleX = ctx->m_dScaleY = scale;
    RECT& d = ctx->m_rcDevice;
    d.left = Trunc((m_dCanvasWidth - sx * scale) / 2);
    d.right = Trunc(d.left + sx * scale) - 1;
    d.top = Trunc((m_dCanvasHeight - sy * scale) / 2);
    d.bottom = Trunc(d.top + sy * scale) - 1;
}

// The element list culls by what the context carries of the view's visibility.
void CQvelView::ShareVisibility() {
    m_ctx.m_bAllVisible = m_bAllVisible;
    m_ctx.m_rcVisibleDoc = m_rcVisibleDoc;
}

// Fills a context for the screen or for a printer. A null dc means the screen and leaves m_pDC
// null, so a context prepared that way serves for converting coordinates and not for drawing.
void CQvelView::PrepareDrawContext(CDC* dc, CDrawCtx* ctx) {
    if (!ctx) return;
    if (!dc || !dc->IsPrinting()) {
        PrepareScreenContext(ctx);
    } else {
        double sx = 0, sy = 0;
        DocExtent(m_pDoc, &sx, &sy);
        const double horzRes = dc->GetDeviceCaps(HORZRES), vertRes = dc->GetDeviceCaps(VERTRES);
        const double horzSize = dc->GetDeviceCaps(HORZSIZE), vertSize = dc->GetDeviceCaps(VERTSIZE);
        // Printer dots per millimetre: 4800 dots over 200 mm give 24. A device that reports no
        // size counts as 1.
        double px = horzSize > 0 ? horzRes / horzSize : 1.0;
        double py = vertSize > 0 ? vertRes / vertSize : 1.0;
        const double* m = m_pDoc ? m_pDoc->m_dMargin : nullptr;
        // The margins are millimetres in the order left, top, right, bottom. They are converted
        // here, before fit-to-page replaces px and py by document scales.
        const int mL = m ? Trunc(px * m[0]) : 0, mT = m ? Trunc(py * m[1]) : 0;
        const int mR = m ? Trunc(px * m[2]) : 0, mB = m ? Trunc(py * m[3]) : 0;
        if (ViewFlags().m_bFitToPage) {
            // Scales the document to the room between the margins. With 4800 dots, two margins of
            // 240 dots and a document 400 mm wide, this gives 10.8 dots per mm.
            px = (horzRes - mL - mR) / sx;
            py = (vertRes - mT - mB) / sy;
        }
        const double scale = std::min(px, py);
        ctx->m_dScaleX = ctx->m_dScaleY = scale;
        RECT& d = ctx->m_rcDevice;
        // Device coordinates start at the printable area, which lies inside the paper by the
        // physical offset, so the offset is taken off the margin. A margin smaller than the offset
        // cannot be reached and becomes 0.
        d.left = std::max(0, mL - dc->GetDeviceCaps(PHYSICALOFFSETX));
        d.top = std::max(0, mT - dc->GetDeviceCaps(PHYSICALOFFSETY));
        d.right = Trunc(sx * scale + d.left);
        d.bottom = Trunc(sy * scale + d.top);
    }
    ctx->m_pView = this;
    ctx->m_pOwner = m_pDoc;
    ctx->m_pDC = dc;
    const double dx = m_pDoc ? m_pDoc->m_dDotsPerMmX : 0, dy = m_pDoc ? m_pDoc->m_dDotsPerMmY : 0;
    // Raster pixels per device pixel: 16 raster dots per mm at a scale of 2 give 8. A scale of 0
    // would divide by zero, so the ratio is then 1.
    ctx->m_dRasterPerDeviceX = ctx->m_dScaleX > 0 ? dx / ctx->m_dScaleX : 1.0;
    ctx->m_dRasterPerDeviceY = ctx->m_dScaleY > 0 ? dy / ctx->m_dScaleY : 1.0;
}

SIZE CQvelView::ClientWithBars(double a, double b) const {
    const SIZE full = m_pWindow->GetBarlessClientSize();
    const SIZE bar = m_pWindow->GetScrollBarExtent();
    // A side needs its bar when the canvas is longer than the room beside the other bar.
    // Bars only take room, so the second round settles it.
    bool x = false, y = false;
    // The first round can miss a bar that only the other bar makes necessary. With 800 x 600
    // pixels, bars of 17 and a canvas of 790 x 700, round one finds just the vertical bar; round
    // two compares 790 with 783 and adds the horizontal one, leaving 783 x 583.
    for (int round = 0; round < 2; ++round) {
        x = !Fits(a, full.cx - (y ? bar.cx : 0));
        y = !Fits(b, full.cy - (x ? bar.cy : 0));
    }
    return SIZE{full.cx - (y ? bar.cx : 0), full.cy - (x ? bar.cy : 0)};
}

// Brings canvas, scroll range, position and context in line with m_dZoom and the zoom centre.
// FALSE means the zoom was refused: the scroll range and position are unchanged, but m_ctx still
// has the refused scale until it is prepared again, so callers restore their zoom and repaint.
BOOL CQvelView::UpdateScrollSizes() {
    PrepareDrawContext(nullptr, &m_ctx);
    double sx = 0, sy = 0;
    DocExtent(m_pDoc, &sx, &sy);
    const double a = sx * m_ctx.m_dScaleX, b = sy * m_ctx.m_dScaleX;
    // Refuses a canvas under 2 pixels on either side. Written as a negation so that NaN is refused
    // too.
    if (!(a >= 2 && b >= 2)) return FALSE;
    if (a > kMaxCanvas || b > kMaxCanvas) {
        MessageBoxId(kMsgCannotEnlargeWindow, MB_ICONERROR);
        return FALSE;
    }
    // The client area as the bars this canvas needs will leave it, not as it is now: the
    // window shows or hides its bars after this, and it must find nothing more to change.
    const SIZE c = ClientWithBars(a, b);
    // Zero stays in place for a side that fits: no range and no offset. The canvas then takes the
    // client size on that side, which centres the document in the window.
    SIZE total{};
    POINT pos{};
    if (Fits(a, c.cx)) {
        m_dCanvasWidth = c.cx;
    } else {
        m_dCanvasWidth = a;
        total.cx = Trunc(a);
        // Puts the zoom centre in the middle of the client area: a canvas of 2000, centre 0.5 and
        // a client of 800 give position 600. A centre near an edge can give a position out of
        // range, which ScrollWithin clamps.
        pos.x = Trunc(a * m_dZoomCenterX - c.cx / 2);
    }
    if (Fits(b, c.cy)) {
        m_dCanvasHeight = c.cy;
    } else {
        m_dCanvasHeight = b;
        total.cy = Trunc(b);
        pos.y = Trunc(b * m_dZoomCenterY - c.cy / 2);
    }
    m_sizeTotal = total;
    ScrollWithin(pos, c);
    // The context follows the new canvas.
    PrepareDrawContext(nullptr, &m_ctx);
    return TRUE;
}

// ---- zoom ---------------------------------------------------------------------------------------

void CQvelView::InvalidateAndUpdate() {
    m_pWindow->Invalidate(nullptr);
    // Paints at once instead of waiting for the next paint message, so the new zoom is on screen
    // when the caller goes on.
    m_pWindow->UpdateWindow();
}

void CQvelView::ResetZoom() {
    m_dZoom = 1.0;
    m_dZoomCenterX = m_dZoomCenterY = 0.5;
    // The centre is set before this call, which turns it into a scroll position. The repaint goes
    // to every view of the document when there is one.
    UpdateScrollSizes();
    if (m_pDoc)
        m_pDoc->UpdateAllViews();
    else
        m_pWindow->Invalidate(nullptr);
}

void CQvelView::OnZoomIn() {
    const double old = m_dZoom;
    m_dZoom *= kZoomStep;
    const RECT r = GetClientCanvasRect();
    // The middle of the visible canvas, as a fraction, becomes the centre to zoom about: scroll
    // 600 and client 800 on a canvas of 2000 give 0.5. It must be taken before UpdateScrollSizes
    // replaces the canvas; a canvas not set yet keeps the old centre.
    if (m_dCanvasWidth > 0 && m_dCanvasHeight > 0) {
        m_dZoomCenterX = static_cast<double>((r.left + r.right) / 2) / m_dCanvasWidth;
        m_dZoomCenterY = static_cast<double>((r.top + r.bottom) / 2) / m_dCanvasHeight;
    }
    // On refusal only the zoom goes back. The centre describes what the unchanged canvas shows, so
    // it stays right for the old zoom.
    if (!UpdateScrollSizes()) m_dZoom = old;
    InvalidateAndUpdate();
}

void CQvelView::OnZoomOut() {
    const double old = m_dZoom;
    m_dZoom /= kZoomStep;
    const RECT r = GetClientCanvasRect();
    if (m_dCanvasWidth > 0 && m_dCanvasHeight > 0) {
        m_dZoomCenterX = static_cast<double>((r.left + r.right) / 2) / m_dCanvasWidth;
        m_dZoomCenterY = static_cast<double>((r.top + r.bottom) / 2) / m_dCanvasHeight;
    }
    // Zooming out is refused when a side of the canvas would fall under 2 pixels; the zoom then
    // stays as it was.
    if (!UpdateScrollSizes()) m_dZoom = old;
    InvalidateAndUpdate();
}

// Multiplies the zoom while the document point under `at` (client pixels) keeps its place in the
// window, as far as the scroll limits allow. A factor of 0 or less, or an empty window, changes
// nothing.
void CQvelView::ZoomAt(double factor, POINT at) {
    double sx = 0, sy = 0;
    DocExtent(m_pDoc, &sx, &sy);
    const SIZE full = m_pWindow->GetBarlessClientSize();
    if (!(sx > 0 && sy > 0 && full.cx > 0 && full.cy > 0 && factor > 0)) return;
    CDPoint d;
    // Read while m_ctx still has the old scale; after UpdateScrollSizes the same pixel would name
    // another document point.
    ClientToDoc(at, &d);
    const double zoom = m_dZoom, cx = m_dZoomCenterX, cy = m_dZoomCenterY;
    m_dZoom *= factor;
    // The centre that puts the point under the cursor back where it was, on a canvas that
    // starts at the document's edge once it is larger than the window, in the client area
    // that the bars of the new zoom will leave.
    const double scale = std::min(full.cx / sx, full.cy / sy) * m_dZoom;
    const SIZE c = ClientWithBars(sx * scale, sy * scale);
    // Reverses the position formula of UpdateScrollSizes. For a document 400 wide at scale 5 the
    // canvas is 2000; point 100 under pixel 200 of an 800 client gives (500 + 400 - 200) / 2000 =
    // 0.35. That scrolls to 300, and the point lies at 500 - 300 = 200 again.
    m_dZoomCenterX = (d.x * scale + c.cx / 2.0 - at.x) / (sx * scale);
    m_dZoomCenterY = (d.y * scale + c.cy / 2.0 - at.y) / (sy * scale);
    if (!UpdateScrollSizes()) {
        m_dZoom = zoom;
        m_dZoomCenterX = cx;
        m_dZoomCenterY = cy;
    }
    InvalidateAndUpdate();
}

// Sets an absolute zoom that shows the given document rectangle as large as the window allows. The
// size accepts the corners in either order, but the centre is p1 plus half the size, so p1 has to
// be the corner with the smaller coordinates.
void CQvelView::ZoomToRect(const CDPoint& p1, const CDPoint& p2) {
    double sx = 0, sy = 0;
    DocExtent(m_pDoc, &sx, &sy);
    const double w = std::fabs(p1.x - p2.x), h = std::fabs(p1.y - p2.y);
    const double zoom = m_dZoom, cx = m_dZoomCenterX, cy = m_dZoomCenterY;
    // A rectangle without width or height zooms by the other side alone.
    const double zx = w > 0 ? sx / w : 0, zy = h > 0 ? sy / h : 0;
    // Both sides empty: a point gives no zoom, and the view stays as it is.
    if (zx <= 0 && zy <= 0) return;
    // The smaller factor keeps the whole rectangle in view: 100 x 100 in a document of 400 x 200
    // gives 4 and 2, so the zoom is 2. Factor 0 marks an empty side and must not win the minimum.
    m_dZoom = zx <= 0 ? zy : zy <= 0 ? zx : std::min(zy, zx);
    m_dZoomCenterX = (w / 2 + p1.x) / sx;
    m_dZoomCenterY = (h / 2 + p1.y) / sy;
    if (!UpdateScrollSizes()) {
        m_dZoom = zoom;
        m_dZoomCenterX = cx;
        m_dZoomCenterY = cy;
    }
    InvalidateAndUpdate();
}

// Moves the view to the rectangle's middle and keeps the zoom. On a side where the canvas fits the
// window the centre has no effect, because UpdateScrollSizes leaves that position at 0.
void CQvelView::CenterOnRect(const CDPoint& p1, const CDPoint& p2) {
    double sx = 0, sy = 0;
    DocExtent(m_pDoc, &sx, &sy);
    const double w = std::fabs(p1.x - p2.x), h = std::fabs(p1.y - p2.y);
    const double cx = m_dZoomCenterX, cy = m_dZoomCenterY;
    m_dZoomCenterX = (w / 2 + p1.x) / sx;
    m_dZoomCenterY = (h / 2 + p1.y) / sy;
    if (!UpdateScrollSizes()) {
        m_dZoomCenterX = cx;
        m_dZoomCenterY = cy;
    }
    InvalidateAndUpdate();
}

// There is one slot: a second save replaces the first. Restoring leaves it filled, so it can be
// repeated.
void CQvelView::SaveRestoreZoom(BOOL restore) {
    if (!restore) {
        m_savedZoom[0] = m_dZoom;
        m_savedZoom[1] = m_dZoomCenterX;
        m_savedZoom[2] = m_dZoomCenterY;
        return;
    }
    m_dZoom = m_savedZoom[0];
    m_dZoomCenterX = m_savedZoom[1];
    m_dZoomCenterY = m_savedZoom[2];
    UpdateScrollSizes();
    InvalidateAndUpdate();
}

void CQvelView::ClipCursorToClient() {
    // Confines the mouse to the part of the document that is visible. The document rectangle is in
    // canvas pixels, so it goes through client to screen coordinates, and is cut to the client
    // area on the way.
    const RECT& d = m_ctx.m_rcDevice;
    const POINT a = LogicalToClient(POINT{d.left, d.top});
    const POINT b = LogicalToClient(POINT{d.right, d.bottom});
    const SIZE c = m_pWindow->GetClientSize();
    const RECT r = IntersectRects(RECT{a.x, a.y, b.x, b.y}, RECT{0, 0, c.cx, c.cy});
    const POINT s1 = m_pWindow->ClientToScreen(POINT{r.left, r.top});
    const POINT s2 = m_pWindow->ClientToScreen(POINT{r.right, r.bottom});
    const RECT screen{s1.x, s1.y, s2.x, s2.y};
    m_pWindow->ClipCursor(&screen);
}

// Scrolls one step when the mouse comes within 8 pixels of an edge or leaves the window; FALSE
// means it was further inside and nothing happened. In a corner the horizontal direction wins,
// since the vertical branch needs x to be inside the margins.
BOOL CQvelView::AutoScroll(POINT p) {
    const SIZE c = m_pWindow->GetClientSize();
    const int m = kAutoScrollMargin;
    if (p.x > m && p.x < c.cx - m && p.y > m && p.y < c.cy - m) return FALSE;
    // Taken before the scroll changes, so that it names the canvas point now under the mouse.
    const POINT held = ClientToLogical(p);
    POINT pos = m_ptScroll;
    int lo = 0, hi = 0;
    if (p.x > m && p.x < c.cx - m) {
        GetScrollRange(1, &lo, &hi);
        pos.y = p.y > m ? std::min<LONG>(hi, pos.y + kScrollStep)
                        : std::max<LONG>(lo, pos.y - kScrollStep);
    } else {
        GetScrollRange(0, &lo, &hi);
        pos.x = p.x > m ? std::min<LONG>(hi, pos.x + kScrollStep)
                        : std::max<LONG>(lo, pos.x - kScrollStep);
    }
    ScrollToPosition(pos);
    // The same canvas point after scrolling: if the position went from 100 to 130, a mouse at
    // client x 795 is put at 765. This keeps a running drag on its point. At the end of the range
    // the cursor goes back to where it was.
    const POINT back = LogicalToClient(held);
    WarpCursor(this, back.x, back.y, nullptr);
    return TRUE;
}

// ---- painting ---------------------------------------------------------------------------------

void CQvelView::OnPaint(CDC* dc) {
    const SIZE c = m_pWindow->GetClientSize();
    // Filled before OnPrepareDC, because this rectangle is in client pixels; with the scroll
    // origin set it would miss part of the window.
    dc->FillRect(RECT{0, 0, c.cx, c.cy}, AppSettings().m_ColorTable.m_BackgroundBrush);
    OnPrepareDC(dc);
    OnDraw(dc);
}

// Gives the document rectangle inside the client area, with its corners sorted. The result is TRUE
// when the client area is at least as large as the document, which lets the caller mark everything
// visible.
BOOL CQvelView::ComputeVisibleDocRect(CDrawCtx* ctx, CDRect* out) const {
    const RECT client = GetClientCanvasRect();
    const RECT& d = ctx->m_rcDevice;
    const RECT r = IntersectRects(client, RECT{d.left, d.top, d.right, d.bottom});
    const CDPoint a = ctx->DeviceToDocPoint(r.left, r.top);
    const CDPoint b = ctx->DeviceToDocPoint(r.right, r.bottom);
    *out = CDRect(std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y));
    return client.Width() >= d.right - d.left && client.Height() >= d.bottom - d.top;
}

void CQvelView::OnDraw(CDC* dc) {
    // A paint that arrives while another draw is running on these flags is dropped; it would
    // otherwise overwrite m_ctx in the middle of that draw.
    if (ViewFlags().m_bViewDrawing) return;
    PrepareDrawContext(dc, &m_ctx);
    // Bands are for real printing on a raster printer with the plot setting at 0. Preview, screen
    // and other devices are drawn directly.
    if (dc->IsPrinting() && !ViewFlags().m_bPrintPreview &&
        dc->GetDeviceCaps(TECHNOLOGY) == DT_RASPRINTER && AppSettings().m_nPlot == 0)
        DrawBanded(dc);
    else
        DrawDirect(dc);
}

namespace {

// The selection colour of a print: selected elements print in an ordinary colour. The
// elements draw in the application's colour table, so that is the one changed for the print.
struct PrintColors {
    // Refers to the shared table, so the change reaches everything that reads the settings while
    // this object lives. The destructor puts both saved colours back, which is why the drawing
    // sits in a block of its own.
    CColorTable& table;
    int select, deflt;
    PrintColors()
        : table(AppSettings().m_ColorTable),
          select(table.m_nSelectColor),
          deflt(table.m_nDefaultColor) {}
    void ForPrint(const CQvelDoc* doc) const {
        table.m_nSelectColor =
            doc && doc->m_nVectorMode ? table.m_nDefaultColor : table.m_nLayerColor;
    }
    ~PrintColors() {
        table.m_nSelectColor = select;
        table.m_nDefaultColor = deflt;
    }
};

}  // namespace

void CQvelView::DrawDirect(CDC* dc) {
    ViewFlags().m_bViewDrawing = TRUE;
    {
        PrintColors colors;
        // Repeated although OnDraw has prepared the context: after DrawBanded m_pDC still points
        // to the memory surface, and this sets it back to dc.
        PrepareDrawContext(dc, &m_ctx);
        if (dc->IsPrinting()) {
            colors.ForPrint(m_pDoc);
        } else {
            const RECT& d = m_ctx.m_rcDevice;
            // Five points, the last equal to the first, close the dotted frame around the
            // document. It is drawn before the document, so the drawing lies over it, and it is
            // left out in print.
            const POINT outline[5] = {{d.left, d.top},
                                      {d.right, d.top},
                                      {d.right, d.bottom},
                                      {d.left, d.bottom},
                                      {d.left, d.top}};
            const CPen old = dc->SelectPen(colors.table.m_DottedPen);
            dc->Polyline(outline, 5);
            dc->SelectPen(old);
        }
        // Has to follow the preparation, whose scale and rectangle it uses, and precede Draw,
        // which receives the result through ShareVisibility.
        m_bAllVisible = ComputeVisibleDocRect(&m_ctx, &m_rcVisibleDoc);
        ShareVisibility();
        if (m_pDoc) m_pDoc->Draw(&m_ctx, TRUE);
    }
    ViewFlags().m_bViewDrawing = FALSE;
}

// Prints in two passes: first band by band through a memory surface, then once more directly on
// dc. The two band flags in m_ctx tell the passes apart: 1 and 0 for the bands, 1 and 1 for the
// direct pass, 0 and 0 for ordinary drawing.
void CQvelView::DrawBanded(CDC* dc) {
    m_ctx.m_bBandRaster = 1;
    m_ctx.m_bBandVector = 0;
    ViewFlags().m_bViewDrawing = TRUE;
    RECT clip{};
    dc->GetClipBox(&clip);
    const int width = clip.Width(), height = clip.Height();
    PrepareDrawContext(dc, &m_ctx);
    int band = 0, last = 0;
    ComputeBands(width, height, &band, &last);
    std::unique_ptr<CBandSurface> surface;
    // A band height of 0 yields no surface, so the loop below is sure to advance.
    if (m_bandFactory && width > 0 && band > 0) surface = m_bandFactory(dc, width, band);
    // Without a surface the page is drawn in one go. Both band flags are 0 by then, so it is
    // treated as an ordinary draw; the drawing flag is cleared because DrawDirect sets it itself.
    if (!surface) {
        m_ctx.m_bBandRaster = 0;
        ViewFlags().m_bViewDrawing = FALSE;
        DrawDirect(dc);
        return;
    }
    CDC* mem = surface->GetDC();
    const RECT bandRect{clip.left, clip.top, clip.right, band};
    const CColorTable& table = AppSettings().m_ColorTable;
    mem->FillRect(bandRect, table.m_BackgroundBrush);
    m_ctx.m_pDC = mem;
    {
        PrintColors colors;
        colors.ForPrint(m_pDoc);
        for (int top = 0; top < height; top += band) {
            // The last band may be shorter: with height 1000 and bands of 300 the tops are 0, 300,
            // 600 and 900, and the last copies 100 rows.
            const int rows = top + band > height ? last : band;
            // Set before Draw, which learns from it through the context which slice of the page
            // the surface stands for.
            m_ctx.m_nBandTop = top;
            m_bAllVisible = ComputeVisibleDocRect(&m_ctx, &m_rcVisibleDoc);
            ShareVisibility();
            if (m_pDoc) m_pDoc->Draw(&m_ctx, TRUE);
            surface->CopyTo(dc, clip.left, clip.top + top, width, rows);
            // The surface is used again for the next band, so what this band left on it has to be
            // painted over first.
            mem->FillRect(bandRect, table.m_BackgroundBrush);
        }
        // Back to 0 before the direct pass, which draws to the page itself with no band offset.
        m_ctx.m_nBandTop = 0;
    }
    surface.reset();
    ViewFlags().m_bViewDrawing = FALSE;
    m_ctx.m_bBandVector = 1;
    DrawDirect(dc);
    m_ctx.m_bBandRaster = 0;
    m_ctx.m_bBandVector = 0;
    ViewFlags().m_bPrintPreview = FALSE;
}

// Repaints what a change touched. A rectangle in document units with bit 0x1 or 0x2 in the hint
// limits the repaint, otherwise the whole window is redrawn; bit 0x20 paints at once.
void CQvelView::OnUpdate(int hint, const CDRect* rect) {
    if (rect && (hint & 0x3)) {
        // The scale and offset used below come from m_ctx, which may still describe a printer
        // page, so it is prepared for the screen first.
        PrepareDrawContext(nullptr, &m_ctx);
        double x1 = std::min(rect->x1, rect->x2), x2 = std::max(rect->x1, rect->x2);
        double y1 = std::min(rect->y1, rect->y2), y2 = std::max(rect->y1, rect->y2);
        // A changed raster window names its last pixel by that pixel's near corner (whole-
        // pixel bounds), and at a high zoom a pixel is many device pixels wide: the window
        // reaches one raster pixel further.
        if ((hint & 0x1) && m_pDoc) {
            // One raster pixel in millimetres: 0.0625 at 16 dots per mm.
            if (m_pDoc->m_dDotsPerMmX > 0) x2 += 1.0 / m_pDoc->m_dDotsPerMmX;
            if (m_pDoc->m_dDotsPerMmY > 0) y2 += 1.0 / m_pDoc->m_dDotsPerMmY;
        }
        // Every device pixel the rectangle touches: its edges rounded outwards, where the
        // mapping of points rounds to the nearest.
        const RECT& d = m_ctx.m_rcDevice;
        // Rounding outwards turns 10.2 to 20.1 at scale 2 into 20 to 41. The limit of 2 to the
        // power 30 leaves room for the scroll offset and the growth below before a 32-bit value
        // overflows.
        auto edge = [](double v, bool up) {
            const double e = up ? std::ceil(v) : std::floor(v);
            return static_cast<LONG>(std::clamp(e, -1073741824.0, 1073741824.0));
        };
        RECT r{edge(x1 * m_ctx.m_dScaleX + d.left, false), edge(y1 * m_ctx.m_dScaleY + d.top, false),
               edge(x2 * m_ctx.m_dScaleX + d.left, true), edge(y2 * m_ctx.m_dScaleY + d.top, true)};
        // One pixel more than the pen needs: a curve is stroked through device points of
        // its own (centred on its box's left and top by the box's width), which can lie one
        // pixel past the bottom or right of its bounds' device rectangle.
        const int grow = AppSettings().m_nCurLineWidth + ((hint & 0x1) ? 1 : 2) + 1;
        const POINT a = LogicalToClient(POINT{r.left, r.top});
        const POINT b = LogicalToClient(POINT{r.right, r.bottom});
        r = RECT{a.x - grow, a.y - grow, b.x + grow, b.y + grow};
        m_pWindow->Invalidate(&r);
    } else {
        m_pWindow->Invalidate(nullptr);
    }
    if (hint & 0x20) m_pWindow->UpdateWindow();
}

void CQvelView::OnInitialUpdate() {
    UpdateScrollSizes();
    ResetZoom();
}

void CQvelView::OnActivateView(BOOL activate) {
    if (!m_pDoc) return;
    CDocCommandManager* cm = m_pDoc->GetCommandManager();
    // Only a running command is told that the view was activated or left; with kCmdMoveResize the
    // view is also repainted at once.
    if (cm && m_pDoc->GetCurrentCommandId() != 0) {
        cm->NotifyViewActivate(activate ? 5 : 0);
        if (m_pDoc->GetCurrentCommandId() == kCmdMoveResize) InvalidateAndUpdate();
    }
}

// ---- events -----------------------------------------------------------------------------------

void CQvelView::OnMouse(ViewMouse kind, UINT flags, int x, int y) {
    CDocCommandManager* cm = m_pDoc ? m_pDoc->GetCommandManager() : nullptr;
    if (!cm) return;
    // Binds the engines to this view's document until the handler returns, so it has to stay in
    // scope for the whole switch. The coordinates are passed on as they came.
    const CDocEngineScope bound(*m_pDoc);
    switch (kind) {
        case ViewMouse::LButtonDown:
            cm->OnLButtonDown(flags, x, y, this);
            break;
        case ViewMouse::LButtonUp:
            cm->OnLButtonUp(flags, x, y, this);
            break;
        case ViewMouse::MouseMove:
            cm->OnMouseMove(flags, x, y, this);
            break;
        case ViewMouse::LButtonDblClk:
            cm->OnLButtonDblClk(flags, x, y, this);
            break;
        case ViewMouse::RButtonDown:
            cm->OnRButtonDown(flags, x, y, this);
            break;
        case ViewMouse::RButtonUp:
            cm->OnRButtonUp(flags, x, y, this);
            break;
    }
}

void CQvelView::OnSetCursor() {
    CDocCommandManager* cm = m_pDoc ? m_pDoc->GetCommandManager() : nullptr;
    // The running command has the first say; a nonzero answer ends the matter. Otherwise the
    // document's cursor applies, or null without a document.
    if (cm && cm->OnSetCursor(this)) return;
    m_pWindow->SetCursor(m_pDoc ? m_pDoc->m_hCursor : nullptr);
}

void CQvelView::OnViewAll() { ResetZoom(); }
void CQvelView::OnScrollUp() { ScrollLine(kCmdScrollUp); }
void CQvelView::OnScrollDown() { ScrollLine(kCmdScrollDown); }
void CQvelView::OnScrollLeft() { ScrollLine(kCmdScrollLeft); }
void CQvelView::OnScrollRight() { ScrollLine(kCmdScrollRight); }

void CQvelView::OnSelectVisibleRaster() {
    if (!m_pDoc) return;
    const SIZE c = m_pWindow->GetClientSize();
    CDPoint p1, p2;
    // The window's corners go through scroll and context into raster pixels, so the selection
    // covers exactly what the client area spans at this zoom.
    ClientToRaster(POINT{0, 0}, &p1);
    ClientToRaster(POINT{c.cx, c.cy}, &p2);
    m_pDoc->SelectRasterWindow(p1, p2);
}

void CQvelView::OnToggleGuides() {
    if (!m_pDoc) return;
    // While the guide tool is active the toggle is ignored; OnUpdateCommand shows the command as
    // checked during kCmdGuideTool.
    if (m_pDoc->GetCommandManager() && m_pDoc->GetCommandManager()->IsGuideToolActive()) return;
    if (int* flag = m_pDoc->GetShowGuideFlag()) *flag = !*flag;
    m_pDoc->UpdateAllViews();
}

// TRUE means the id belongs to the view, even when there was no document to act on, so the caller
// does not offer the command elsewhere.
BOOL CQvelView::OnCommand(UINT id) {
    // Optional because a view can exist without a document; when there is one, the binding lasts
    // until the function returns.
    std::optional<CDocEngineScope> bound;
    if (m_pDoc) bound.emplace(*m_pDoc);
    switch (id) {
        case kCmdResetZoom:
            ResetZoom();
            return TRUE;
        case kCmdViewAll:
            OnViewAll();
            return TRUE;
        case kCmdZoomIn:
            OnZoomIn();
            return TRUE;
        case kCmdZoomOut:
            OnZoomOut();
            return TRUE;
        case kCmdScrollUp:
            OnScrollUp();
            return TRUE;
        case kCmdScrollDown:
            OnScrollDown();
            return TRUE;
        case kCmdScrollLeft:
            OnScrollLeft();
            return TRUE;
        case kCmdScrollRight:
            OnScrollRight();
            return TRUE;
        case kCmdEnter:
            if (m_pDoc && m_pDoc->GetCommandManager())
                m_pDoc->GetCommandManager()->OnEnterKey(this);
            return TRUE;
        case kCmdDragPreview:
            if (m_pDoc && m_pDoc->GetCommandManager() &&
                m_pDoc->GetCurrentCommandId() != kCmdMoveResize) {
                // No paint is running here, so the command manager gets a context that draws
                // nothing but has the scroll origin set as in a real one.
                CNullDC dc;
                OnPrepareDC(&dc);
                m_pDoc->GetCommandManager()->OnToggleDragPreview(&dc);
            }
            return TRUE;
        case kCmdSelectVisibleRaster:
            OnSelectVisibleRaster();
            return TRUE;
        case kCmdEditText:
            OnEditText();
            return TRUE;
        case kCmdToggleGuides:
            OnToggleGuides();
            return TRUE;
        default:
            break;
    }
    // Works as a range test, so the ids from kCmdCtrlLeft to kCmdCtrlDown have to stay
    // consecutive. The id itself is passed on and names the direction.
    if (id >= kCmdCtrlLeft && id <= kCmdCtrlDown) {
        if (m_pDoc && m_pDoc->GetCommandManager()) m_pDoc->GetCommandManager()->OnCtrlArrow(id);
        return TRUE;
    }
    return FALSE;
}

// For an id it does not know it returns FALSE with checked cleared and enabled untouched. The
// scroll commands end there, although OnCommand carries them out.
BOOL CQvelView::OnUpdateCommand(UINT id, BOOL* enabled, BOOL* checked) const {
    *checked = FALSE;
    switch (id) {
        case kCmdResetZoom:
        case kCmdViewAll:
        case kCmdZoomIn:
        case kCmdZoomOut:
            *enabled = TRUE;
            return TRUE;
        case kCmdSelectVisibleRaster:
            *enabled = m_pDoc != nullptr;
            return TRUE;
        case kCmdEditText:
            *enabled = CanEditText();
            *checked = m_pDoc && m_pDoc->GetCurrentCommandId() == kCmdEditText;
            return TRUE;
        case kCmdToggleGuides: {
            // Without a guide in the document there is nothing to show or hide, so the command is
            // greyed and unchecked whatever the flag says.
            const bool has = m_pDoc && m_pDoc->m_elements.GetGuideCount() > 0;
            *enabled = has;
            if (has) {
                int* flag = m_pDoc->GetShowGuideFlag();
                *checked = (flag && *flag) || m_pDoc->GetCurrentCommandId() == kCmdGuideTool;
            }
            return TRUE;
        }
        default:
            return FALSE;
    }
}

// ---- services for the tools -----------------------------------------------------------------

void WarpCursor(CQvelView* view, int x, int y, POINT* out) {
    if (!view) return;
    const POINT s = view->GetWindow()->ClientToScreen(POINT{x, y});
    view->GetWindow()->SetCursorPos(s);
    if (out) *out = s;
}

BOOL CaptureWindowBitmap(CQvelView* view, CCapturedView* out) {
    if (!view || !out) return FALSE;
    if (!view->GetWindow()->CaptureClient(&out->dib)) return FALSE;
    // Stored together with the picture because a pixel of it names a canvas point only with the
    // scroll position added. Both fields are filled only after the capture has succeeded.
    out->scroll = view->GetScrollPosition();
    out->client = view->GetWindow()->GetClientSize();
    return TRUE;
}

int GetActiveDocCurrentLayer(int* out) {
    const CQvelDoc* doc = GetActiveDocument();
    // Without an active document the answer is layer 0, so the result alone does not tell whether
    // one is open. out may be null.
    const int layer = doc ? doc->m_nActiveLayer : 0;
    if (out) *out = layer;
    return layer;
}
