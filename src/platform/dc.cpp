/*
 * Keeps the state of a drawing context and the regions it clips with, and leaves the drawing
 * itself to Do... methods. Drawing calls check their arguments and the selected pen, brush or
 * raster mode, then pass on only what can leave a mark. Pen, font, colours, clip and current
 * position live in m_st, which SaveDC and RestoreDC copy as a whole. Size and coordinate mapping
 * live in m_dev and are not saved. The clip is kept in device units, and the On... methods are
 * called after the clip, the mapping or the restored state is in place.
 */
#include "platform/dc.h"

#include <algorithm>
#include <cstring>
#include <limits>

RECT IntersectRects(const RECT& a, const RECT& b) {
    RECT r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
           std::min(a.bottom, b.bottom)};
    if (r.IsEmpty()) return RECT{};
    return r;
}

LOGFONT SystemFixedFont() {
    LOGFONT lf;
    lf.lfHeight = 16;
    lf.lfWeight = FW_NORMAL;
    lf.lfCharSet = SHIFTJIS_CHARSET;
    lf.lfPitchAndFamily = 0x31;  // fixed pitch, modern family
    std::strcpy(lf.lfFaceName, "Monospace");
    return lf;
}

// ---- CRgn --------------------------------------------------------------------------------

BOOL CRgn::CreatePolygonRgn(const POINT* pts, int count, int fillMode) {
    *this = CRgn();
    // A region needs an area; the winding rule is not offered because nothing combines
    // regions under it.
    if (!pts || count < 3 || fillMode != ALTERNATE) return FALSE;
    // The points are copied, so the caller's array need not outlive the call. Without m_box the
    // polygon is not limited by a rectangle.
    m_polys.emplace_back(pts, pts + count);
    m_valid = true;
    return TRUE;
}

// Corners may come in either order. A rectangle without area is still a valid region; it just
// contains no point.
BOOL CRgn::CreateRectRgn(LONG l, LONG t, LONG r, LONG b) {
    *this = CRgn();
    m_box = RECT{std::min(l, r), std::min(t, b), std::max(l, r), std::max(t, b)};
    m_valid = true;
    return TRUE;
}

// A region is the even-odd area of all its polygons, cut by m_box if there is one, or m_box alone
// when there are no polygons. Only combinations that fit this form are carried out; the others
// return RGN_ERROR.
int CRgn::CombineRgn(const CRgn& a, const CRgn& b, int mode) {
    if (!a.m_valid || (mode != RGN_COPY && !b.m_valid)) return RGN_ERROR;
    // Built aside, so a or b may be this very region and an error leaves the target as it was.
    CRgn out;
    switch (mode) {
        case RGN_COPY:
            out = a;
            break;
        case RGN_XOR:
            // Parity of the union of the edges is the XOR of the parities.
            if (a.m_box || b.m_box) return RGN_ERROR;
            out = a;
            out.m_polys.insert(out.m_polys.end(), b.m_polys.begin(), b.m_polys.end());
            break;
        case RGN_AND: {
            const CRgn* poly = &a;
            const CRgn* box = &b;
            // One operand of RGN_AND has to be a plain rectangle. If b has polygons the roles are
            // swapped, and two polygon regions are refused just below.
            if (!b.m_polys.empty()) std::swap(poly, box);
            if (!box->m_polys.empty() || !box->m_box) return RGN_ERROR;
            out = *poly;
            // An empty intersection is stored as an empty box, not as no box, because polygons
            // without a box would count as unclipped.
            out.m_box = out.m_box ? IntersectRects(*out.m_box, *box->m_box) : *box->m_box;
            break;
        }
        default:
            return RGN_ERROR;
    }
    out.m_valid = true;
    *this = std::move(out);
    RECT rc;
    return GetRgnBox(&rc);
}

// Gives the bounds of all polygon points, cut by m_box. The returned kind is judged from these
// bounds, not from the pixels actually covered. out may be null.
int CRgn::GetRgnBox(RECT* out) const {
    RECT r{};
    if (!m_valid) {
        if (out) *out = r;
        return RGN_ERROR;
    }
    if (!m_polys.empty()) {
        // Starting from the opposite extremes lets the first point set all four edges.
        LONG l = std::numeric_limits<LONG>::max(), t = l, rr = std::numeric_limits<LONG>::min(),
             b = rr;
        for (const auto& poly : m_polys)
            for (const POINT& p : poly) {
                l = std::min(l, p.x);
                t = std::min(t, p.y);
                rr = std::max(rr, p.x);
                b = std::max(b, p.y);
            }
        r = RECT{l, t, rr, b};
        if (m_box) r = IntersectRects(r, *m_box);
    } else if (m_box) {
        r = *m_box;
    }
    if (out) *out = r;
    if (r.IsEmpty()) return NULLREGION;
    return m_polys.empty() ? SIMPLEREGION : COMPLEXREGION;
}

BOOL CRgn::PtInRegion(LONG x, LONG y) const {
    if (!m_valid) return FALSE;
    // Left and top edges belong to the region, right and bottom do not.
    if (m_box && !(x >= m_box->left && x < m_box->right && y >= m_box->top && y < m_box->bottom))
        return FALSE;
    if (m_polys.empty()) return m_box.has_value();
    // Pixel centres under the even-odd rule over every edge of every polygon.
    double px = x + 0.5, py = y + 0.5;
    bool inside = false;
    for (const auto& poly : m_polys) {
        size_t n = poly.size();
        // j trails i and starts at the last point, so the closing edge is included: for three
        // points the edges are 2-0, 0-1 and 1-2.
        for (size_t i = 0, j = n - 1; i < n; j = i++) {
            double xi = poly[i].x, yi = poly[i].y, xj = poly[j].x, yj = poly[j].y;
            // Counts edges to the right of the pixel centre. The first test passes only if yi and
            // yj differ, so the division cannot be by zero. For a square 0..10 and pixel (3, 4),
            // only the edge at x = 10 counts: one flip, inside. A second square 2..6 adds the edge
            // at 6, and the pixel is outside again.
            if ((yi > py) != (yj > py) && px < (xj - xi) * (py - yi) / (yj - yi) + xi)
                inside = !inside;
        }
    }
    return inside;
}

// ---- CDC -----------------------------------------------------------------------------------

CDC::CDC() {
    m_st.pen = CPen(PS_SOLID, 0, RGB(0, 0, 0));
    m_st.brush = CBrush(RGB(255, 255, 255));
    m_st.font = SystemFixedFont();
}

CDC::~CDC() = default;

int CDC::GetDeviceCaps(int index) const {
    switch (index) {
        case TECHNOLOGY:
            return m_dev.technology;
        case HORZRES:
            return m_dev.width;
        case VERTRES:
            return m_dev.height;
        case BITSPIXEL:
            return m_dev.bitsPerPixel;
        case PLANES:
            return 1;
        case LOGPIXELSX:
            return m_dev.dpiX;
        case LOGPIXELSY:
            return m_dev.dpiY;
        case HORZSIZE:
            // A size given in millimetres wins; otherwise it is derived from pixels and dpi and
            // rounded: 1280 pixels at 96 dpi give 339. Without a dpi the answer is 0, which avoids
            // dividing by zero.
            return m_dev.sizeMmX > 0 ? m_dev.sizeMmX
                   : m_dev.dpiX > 0  ? static_cast<int>(m_dev.width * 25.4 / m_dev.dpiX + 0.5)
                                     : 0;
        case VERTSIZE:
            return m_dev.sizeMmY > 0 ? m_dev.sizeMmY
                   : m_dev.dpiY > 0  ? static_cast<int>(m_dev.height * 25.4 / m_dev.dpiY + 0.5)
                                     : 0;
        case PHYSICALOFFSETX:
            return m_dev.physicalOffset.x;
        case PHYSICALOFFSETY:
            return m_dev.physicalOffset.y;
        default:
            return 0;
    }
}

// Pens, brushes and fonts are held by value. The old one is returned so that the caller can select
// it again afterwards.
CPen CDC::SelectPen(const CPen& pen) {
    CPen old = m_st.pen;
    m_st.pen = pen;
    return old;
}

CBrush CDC::SelectBrush(const CBrush& brush) {
    CBrush old = m_st.brush;
    m_st.brush = brush;
    return old;
}

LOGFONT CDC::SelectFont(const LOGFONT& font) {
    LOGFONT old = m_st.font;
    m_st.font = font;
    return old;
}

// Does not return the replaced object; bracket it with SaveDC and RestoreDC to get that back. An
// unknown id changes nothing.
void CDC::SelectStockObject(int id) {
    switch (id) {
        case BLACK_BRUSH:
            SelectBrush(CBrush(RGB(0, 0, 0)));
            break;
        case NULL_BRUSH:
            SelectBrush(CBrush::Null());
            break;
        case WHITE_PEN:
            SelectPen(CPen(PS_SOLID, 0, RGB(255, 255, 255)));
            break;
        case BLACK_PEN:
            SelectPen(CPen(PS_SOLID, 0, RGB(0, 0, 0)));
            break;
        case NULL_PEN:
            SelectPen(CPen(PS_NULL, 0, 0));
            break;
        case SYSTEM_FIXED_FONT:
            SelectFont(SystemFixedFont());
            break;
        default:
            break;
    }
}

int CDC::SetROP2(int rop) {
    int old = m_st.rop2;
    // An out-of-range mode is ignored, and the return value is the current mode either way.
    if (rop >= R2_BLACK && rop <= R2_WHITE) m_st.rop2 = rop;
    return old;
}

int CDC::SetBkMode(int mode) {
    int old = m_st.bkMode;
    if (mode == TRANSPARENT || mode == OPAQUE) m_st.bkMode = mode;
    return old;
}

COLORREF CDC::SetBkColor(COLORREF c) {
    COLORREF old = m_st.bkColor;
    m_st.bkColor = c;
    return old;
}

COLORREF CDC::SetTextColor(COLORREF c) {
    COLORREF old = m_st.textColor;
    m_st.textColor = c;
    return old;
}

UINT CDC::SetTextAlign(UINT align) {
    UINT old = m_st.textAlign;
    m_st.textAlign = align;
    return old;
}

int CDC::SetPolyFillMode(int mode) {
    int old = m_st.polyFillMode;
    if (mode == ALTERNATE || mode == WINDING) m_st.polyFillMode = mode;
    return old;
}

POINT CDC::MoveTo(LONG x, LONG y) {
    POINT old = m_st.cur;
    m_st.cur = POINT{x, y};
    return old;
}

BOOL CDC::LineTo(LONG x, LONG y) {
    POINT to{x, y};
    if (m_st.rop2 != R2_NOP && m_st.pen.style != PS_NULL) DoLine(m_st.cur, to);
    // The current position moves even when nothing is drawn, so the next LineTo starts at the
    // right place.
    m_st.cur = to;
    return TRUE;
}

BOOL CDC::Polyline(const POINT* pts, int count) {
    if (!pts || count < 2) return FALSE;
    if (m_st.rop2 != R2_NOP && m_st.pen.style != PS_NULL) DoPolyline(pts, count);
    return TRUE;
}

BOOL CDC::Polygon(const POINT* pts, int count) {
    if (!pts || count < 2) return FALSE;
    // A PS_NULL pen does not stop the call as it does for lines, since the brush may still fill
    // the inside.
    if (m_st.rop2 != R2_NOP) DoPolygon(pts, count);
    return TRUE;
}

BOOL CDC::Rectangle(LONG l, LONG t, LONG r, LONG b) {
    RECT rc{std::min(l, r), std::min(t, b), std::max(l, r), std::max(t, b)};
    if (m_st.rop2 != R2_NOP && !rc.IsEmpty()) DoRectangle(rc);
    return TRUE;
}

BOOL CDC::Arc(const RECT& box, POINT start, POINT end) {
    if (m_st.rop2 != R2_NOP && m_st.pen.style != PS_NULL) DoArc(box, start, end);
    return TRUE;
}

// Uses the brush passed in, not the selected one, and does not look at the raster mode.
void CDC::FillRect(const RECT& rc, const CBrush& brush) {
    if (!rc.IsEmpty() && brush.style != BS_NULL) DoFillRect(rc, brush);
}

BOOL CDC::TextOut(LONG x, LONG y, const CString& text) {
    if (!text.IsEmpty()) DoTextOut(x, y, text);
    return TRUE;
}

// rgn is taken in device units, unlike the rectangle given to IntersectClipRect. A null or invalid
// region with RGN_COPY removes the clip; with another mode it is an error.
int CDC::SelectClipRgn(const CRgn* rgn, int mode) {
    if (!rgn || !rgn->IsValid()) {
        if (mode != RGN_COPY) return RGN_ERROR;
        m_st.hasClip = false;
        m_st.clip = CRgn();
    } else if (mode == RGN_COPY || !m_st.hasClip) {
        // With no clip set the whole surface is open, so RGN_AND amounts to a copy. Other modes
        // have nothing to combine with.
        if (mode != RGN_COPY && mode != RGN_AND) return RGN_ERROR;
        m_st.clip = *rgn;
        m_st.hasClip = true;
    } else {
        CRgn combined;
        // An error returns before the clip is changed or OnClipChanged is called.
        if (combined.CombineRgn(m_st.clip, *rgn, mode) == RGN_ERROR) return RGN_ERROR;
        m_st.clip = combined;
    }
    OnClipChanged();
    RECT rc;
    return GetClipBox(&rc);
}

POINT CDC::SetViewportOrg(LONG x, LONG y) {
    POINT old = m_dev.viewportOrg;
    m_dev.viewportOrg = POINT{x, y};
    OnMappingChanged();
    return old;
}

BOOL CDC::SetExtents(SIZE windowExt, SIZE viewportExt) {
    // The mapping functions divide by these extents, windowExt in LPtoDP and viewportExt in
    // DPtoLP, so none may be zero. Negative ones are accepted and flip an axis.
    if (windowExt.cx == 0 || windowExt.cy == 0 || viewportExt.cx == 0 || viewportExt.cy == 0)
        return FALSE;
    m_dev.windowExt = windowExt;
    m_dev.viewportExt = viewportExt;
    OnMappingChanged();
    return TRUE;
}

// Scales, then adds the origin: with window extent 100, viewport extent 200 and origin 10, 30 maps
// to 70. The product is formed in long long so that large coordinates do not overflow before the
// division.
POINT CDC::LPtoDP(POINT p) const {
    const Device& d = m_dev;
    return POINT{static_cast<LONG>(static_cast<long long>(p.x) * d.viewportExt.cx / d.windowExt.cx +
                                   d.viewportOrg.x),
                 static_cast<LONG>(static_cast<long long>(p.y) * d.viewportExt.cy / d.windowExt.cy +
                                   d.viewportOrg.y)};
}

// Reverses LPtoDP, but both divisions drop the fraction: with window 200 and viewport 100, 3 maps
// to 1 and comes back as 2.
POINT CDC::DPtoLP(POINT p) const {
    const Device& d = m_dev;
    return POINT{static_cast<LONG>(static_cast<long long>(p.x - d.viewportOrg.x) * d.windowExt.cx /
                                   d.viewportExt.cx),
                 static_cast<LONG>(static_cast<long long>(p.y - d.viewportOrg.y) * d.windowExt.cy /
                                   d.viewportExt.cy)};
}

namespace {
RECT Normalised(POINT a, POINT b) {
    return RECT{std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y)};
}
}  // namespace

int CDC::IntersectClipRect(LONG l, LONG t, LONG r, LONG b) {
    // Converted once, with the current mapping; a later change of origin or extents does not move
    // the clip. Sorting is needed because a negative extent swaps the corners.
    RECT dev = Normalised(LPtoDP(POINT{l, t}), LPtoDP(POINT{r, b}));
    CRgn box;
    box.CreateRectRgn(dev.left, dev.top, dev.right, dev.bottom);
    if (!m_st.hasClip) {
        m_st.clip = box;
        m_st.hasClip = true;
    } else {
        CRgn combined;
        if (combined.CombineRgn(m_st.clip, box, RGN_AND) == RGN_ERROR) return RGN_ERROR;
        m_st.clip = combined;
    }
    OnClipChanged();
    RECT rc;
    return GetClipBox(&rc);
}

// Reports in logical units the part of the clip that lies on the device surface, or the whole
// surface when no clip is set. An empty result is RECT{}.
int CDC::GetClipBox(RECT* out) const {
    RECT dev{0, 0, m_dev.width, m_dev.height};
    auto logical = [this](const RECT& d) {
        return Normalised(DPtoLP(POINT{d.left, d.top}), DPtoLP(POINT{d.right, d.bottom}));
    };
    if (!m_st.hasClip) {
        if (out) *out = logical(dev);
        return dev.IsEmpty() ? NULLREGION : SIMPLEREGION;
    }
    RECT box;
    int kind = m_st.clip.GetRgnBox(&box);
    if (kind == RGN_ERROR) {
        if (out) *out = RECT{};
        return RGN_ERROR;
    }
    RECT r = IntersectRects(box, dev);
    if (out) *out = r.IsEmpty() ? RECT{} : logical(r);
    if (r.IsEmpty()) return NULLREGION;
    return kind == COMPLEXREGION ? COMPLEXREGION : SIMPLEREGION;
}

// The returned level counts from 1 and can be handed to RestoreDC.
int CDC::SaveDC() {
    m_saved.push_back(m_st);
    return static_cast<int>(m_saved.size());
}

BOOL CDC::RestoreDC(int level) {
    int n = static_cast<int>(m_saved.size());
    // Negative levels count back from the newest: with 3 saved, -1 becomes 3 and -3 becomes 1.
    if (level < 0) level = n + 1 + level;
    if (level < 1 || level > n) return FALSE;
    m_st = m_saved[static_cast<size_t>(level - 1)];
    // Drops the restored level and those above it: restoring 2 of 3 leaves only level 1.
    m_saved.resize(static_cast<size_t>(level - 1));
    OnStateRestored();
    OnClipChanged();
    return TRUE;
}

namespace {
// The platform's font engine, installed once at start-up: the fonts are the process's.
CTextEngine* g_textEngine = nullptr;
}  // namespace

// Only the pointer is kept, so the engine must live as long as it is installed. The previous one
// is returned so that it can be put back.
CTextEngine* SetTextEngine(CTextEngine* engine) {
    CTextEngine* old = g_textEngine;
    g_textEngine = engine;
    return old;
}

// Null until an engine has been installed.
CTextEngine* GetTextEngine() { return g_textEngine; }
