/*
 * Converts between document, device, raster and survey coordinates, and builds clipping regions
 * from document polygons. Document points are scaled, rounded and shifted by the corner of the
 * device rectangle, with saturation at both steps; the way back divides by the scale, which must
 * therefore not be zero.
 */
#include "elements/drawctx.h"

#include <cmath>

namespace {
// Far-away points (3.4e38 marks "none") saturate instead of overflowing the integer.
LONG Saturate(double v) {
    // The negated comparison is also true for NaN, which becomes 0. Converting a double outside
    // the integer's range is undefined, so the limits are tested before the cast.
    if (!(v > -2147483648.0)) return v != v ? 0 : -2147483647 - 1;
    if (v > 2147483647.0) return 2147483647;
    return static_cast<LONG>(v);
}
// Adds a half and cuts towards zero: 2.6 gives 3, while -2.6 gives -2.
LONG Map(double v, double scale) { return Saturate(std::trunc(v * scale + 0.5)); }
// The sum is formed in double, so adding the origin to an already saturated coordinate cannot
// overflow.
LONG Add(LONG a, LONG b) { return Saturate(static_cast<double>(a) + static_cast<double>(b)); }
}  // namespace

POINT CDrawCtx::DocToDevicePoint(const CDPoint& p) const {
    return POINT{Add(Map(p.x, m_dScaleX), m_rcDevice.left),
                 Add(Map(p.y, m_dScaleY), m_rcDevice.top)};
}

std::vector<POINT> CDrawCtx::DocToDevicePoints(int count, const CDPoint* pts) const {
    std::vector<POINT> out;
    if (!pts || count <= 0) return out;
    out.reserve(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) out.push_back(DocToDevicePoint(pts[i]));
    return out;
}

RECT CDrawCtx::DocToDeviceRect(const CDRect& r) const {
    POINT a = DocToDevicePoint(CDPoint(r.x1, r.y1));
    POINT b = DocToDevicePoint(CDPoint(r.x2, r.y2));
    return RECT{a.x, a.y, b.x, b.y};
}

CDPoint CDrawCtx::DeviceToDocPoint(int x, int y) const {
    return CDPoint((x - m_rcDevice.left) / m_dScaleX, (y - m_rcDevice.top) / m_dScaleY);
}

CDPoint CDrawCtx::DeviceToRasterPoint(int x, int y) const {
    return CDPoint((x - m_rcDevice.left) * m_dRasterPerDeviceX,
                   (y - m_rcDevice.top) * m_dRasterPerDeviceY);
}

// Lengths use the horizontal scale whatever their direction.
int CDrawCtx::DocToDeviceLength(double mm, int* out) const {
    int v = static_cast<int>(Map(mm, m_dScaleX));
    if (out) *out = v;
    return v;
}

double CDrawCtx::DeviceToDocLength(int length) const { return length / m_dScaleX; }

void CDrawCtx::ToDevice(double mm, double* out) const {
    // The half is already added, so a caller that truncates gets the rounded value.
    if (out) *out = mm * m_dScaleX + 0.5;
}

BOOL CDrawCtx::ShouldDraw(int flags) const {
    // Passes 0 and 1 complement each other: one bit of the flags decides which of them draws an
    // element.
    switch (m_nSelectPass) {
        case 0:
            return (flags & 0x10000) == 0;
        case 1:
        case 2:
            return (flags & 0x10000) != 0;
        default:
            return TRUE;
    }
}

std::optional<CRgn> CDrawCtx::CreatePolygonRegion(const CDPoint* pts, int count) const {
    // An export rendering has no view: its device is the bitmap itself.
    if (!m_pDC || (!m_pView && !m_bExport) || !pts || count <= 0) return std::nullopt;
    std::vector<POINT> dev = DocToDevicePoints(count, pts);
    const CDC& dc = *m_pDC;
    POINT org = dc.GetViewportOrg();
    // Regions take device coordinates, not logical ones, so the viewport has to be applied by
    // hand. A preview needs scaling and origin, the screen only the origin; export and real
    // printing use the points unchanged.
    if (dc.IsPrinting() || m_bExport) {
        if (dc.IsPreview()) {
            SIZE vp = dc.GetViewportExt(), win = dc.GetWindowExt();
            float rx = static_cast<float>(vp.cx) / static_cast<float>(win.cx);
            float ry = static_cast<float>(vp.cy) / static_cast<float>(win.cy);
            for (POINT& p : dev) {
                p.x = static_cast<LONG>(static_cast<float>(p.x) * rx) + org.x;
                p.y = static_cast<LONG>(static_cast<float>(p.y) * ry) + org.y;
            }
        }
    } else {
        for (POINT& p : dev) {
            p.x += org.x;
            p.y += org.y;
        }
    }
    CRgn rgn;
    if (!rgn.CreatePolygonRgn(dev.data(), count, ALTERNATE)) return std::nullopt;
    return rgn;
}

CDPoint CDrawCtx::SurveyToDocPoint(double ox, double oy, double angle, int flip, const CDPoint& p) {
    if (ox == 0.0 && oy == 0.0 && angle == 0.0 && flip == 0) return p;
    // The order is flip, rotate, shift. With origin (10, 0), a quarter turn and no flip, (2, 0)
    // becomes (10, 2).
    double y = flip ? -p.y : p.y;
    double c = std::cos(angle), s = std::sin(angle);
    return CDPoint(ox + c * p.x - s * y, oy + s * p.x + c * y);
}

CDPoint CDrawCtx::DocToSurveyPoint(double ox, double oy, double angle, int flip, const CDPoint& p) {
    if (ox == 0.0 && oy == 0.0 && angle == 0.0 && flip == 0) return p;
    // Undoes the steps in reverse order: shift, rotation by the complement to a full turn, then
    // flip, so (10, 2) returns to (2, 0) in the same frame. Angles below 1e-6 count as none.
    double a = std::fabs(angle) < 1e-6 ? 0.0 : 2.0 * 3.141592653589793 - angle;
    double dx = p.x - ox, dy = p.y - oy;
    double c = std::cos(a), s = std::sin(a);
    CDPoint r(c * dx - s * dy, s * dx + c * dy);
    if (flip) r.y = -r.y;
    return r;
}
