/*
 * Reads the colour scheme, remembers per thread which pen a paint last asked for, and draws
 * feedback figures in device pixels. DrawSetColor and DrawSetPenStyle compare a request with the
 * remembered pen and touch the device context only on a change, so that record has to match the
 * pen really selected. The figures go through PenScope instead, which bypasses the record and puts
 * the context's own pen and raster operation back, keeping the two in step.
 */
#include "elements/drawtables.h"

#include <cstdio>

#include "platform/ini.h"

int ParseColorScheme(const char* colorsValue) {
    if (!colorsValue) return 0;
    int v[5];
    // Fewer than five numbers give a lower count: "1,2,3,4" yields scheme 0, "1,2,3,4,7" yields 7.
    // Text after the fifth number is ignored.
    if (std::sscanf(colorsValue, "%d,%d,%d,%d,%d", &v[0], &v[1], &v[2], &v[3], &v[4]) != 5)
        return 0;
    return v[4];
}

void InitColorTable(CColorTable& table, const char* settingsIniPath) {
    CString colors;
    if (settingsIniPath)
        colors = vq::ProfileGetString(settingsIniPath, "VarnelquistSettings", "Colors", "", 50);
    table.Build(ParseColorScheme(colors));
}

// ---- pen cache -------------------------------------------------------------------------

namespace {
constinit thread_local CDrawPenCache* t_boundPen = nullptr;
}  // namespace

CDrawPenScope::CDrawPenScope(int style, int width, COLORREF color)
    : m_cache{style, width, color}, m_previous(t_boundPen) {
    // The pointer leads into this object, so scopes must end in the reverse order of their start
    // and on the same thread. No pen is selected here: the context must already hold this one,
    // because a first request equal to it is skipped.
    t_boundPen = &m_cache;
}

CDrawPenScope::~CDrawPenScope() { t_boundPen = m_previous; }

CDrawPenCache& DrawPen() {
    if (t_boundPen) return *t_boundPen;
    // Keeps its values between calls, so it describes the last request on this thread even if that
    // went to another context.
    thread_local CDrawPenCache unbound;
    return unbound;
}

CPen DrawPenFromCache() {
    const CDrawPenCache& pen = DrawPen();
    return CPen(pen.style, pen.width, pen.color);
}

void DrawSetColor(CDC* dc, COLORREF color) {
    // Text colour changes only together with the pen, so code that sets it directly must also
    // restore it.
    if (!dc || color == DrawPen().color) return;
    DrawPen().color = color;
    dc->SetTextColor(color);
    dc->SelectPen(DrawPenFromCache());
}

void DrawSetPenStyle(CDC* dc, int lineType, int width) {
    if (!dc) return;
    // Widths 0 and 1 both give a one-pixel line and share one cached value. A cache still at its
    // default width 1 makes one new pen on the first solid request, as 0 differs from 1.
    if (width == 1) width = 0;
    CDrawPenCache& pen = DrawPen();
    int style = AppSettings().m_LineStyleMap.PenStyle(lineType);
    if (style != PS_SOLID) {
        // GDI draws broken styles only one pixel wide, so the requested width is dropped and the
        // style alone decides whether a new pen is needed.
        width = 0;
        if (style == pen.style) return;
    } else if (style == pen.style && width == pen.width) {
        return;
    }
    pen.style = style;
    pen.width = width;
    dc->SelectPen(DrawPenFromCache());
}

// ---- rubber-band drawing ------------------------------------------------------------------

namespace {

// Selects pen and raster operation for the life of the object.
class PenScope {
public:
    PenScope(CDC* dc, int rop2, const CPen& pen)
        : m_dc(dc), m_oldPen(dc->SelectPen(pen)), m_oldRop(dc->SetROP2(rop2)) {}
    ~PenScope() {
        m_dc->SetROP2(m_oldRop);
        m_dc->SelectPen(m_oldPen);
    }
    PenScope(const PenScope&) = delete;
    PenScope& operator=(const PenScope&) = delete;

private:
    CDC* m_dc;
    CPen m_oldPen;
    int m_oldRop;
};

void Seg(CDC* dc, POINT a, POINT b) {
    dc->MoveTo(a);
    dc->LineTo(b);
}

// Both indices are included. LineTo leaves out its end pixel, so a joint is not drawn twice, which
// would erase it under an inverting raster operation.
void Chain(CDC* dc, const POINT* pts, int from, int to) {
    dc->MoveTo(pts[from]);
    for (int i = from + 1; i <= to; ++i) dc->LineTo(pts[i]);
}

// (x cos t - y sin t, x sin t + y cos t)
void Rotate(double x, double y, double t, double& ox, double& oy) {
    double c = std::cos(t), s = std::sin(t);
    ox = x * c - y * s;
    oy = x * s + y * c;
}

}  // namespace

void XorLine(CDC* dc, int x1, int y1, int x2, int y2, int rop2, const CPen& pen) {
    if (!dc) return;
    PenScope scope(dc, rop2, pen);
    Seg(dc, POINT{x1, y1}, POINT{x2, y2});
}

void XorArc(CDC* dc, const RECT& box, int xs, int ys, int xe, int ye, int rop2, const CPen& pen) {
    if (!dc) return;
    PenScope scope(dc, rop2, pen);
    dc->Arc(box, POINT{xs, ys}, POINT{xe, ye});
}

void XorRect(CDC* dc, int x1, int y1, int x2, int y2, int rop2, const CPen& pen) {
    if (!dc) return;
    PenScope scope(dc, rop2, pen);
    POINT pts[5] = {{x1, y1}, {x2, y1}, {x2, y2}, {x1, y2}, {x1, y1}};
    dc->Polyline(pts, 5);
}

void XorPolyline(CDC* dc, int count, const POINT* pts, int rop2, const CPen& pen) {
    if (!dc || !pts || count < 1) return;
    PenScope scope(dc, rop2, pen);
    dc->Polyline(pts, count);
}

void XorEllipticArc(CDC* dc, int cx, int cy, int xs, int ys, int xe, int ye, double a, double b,
                    double rotation, int rop2, const CPen& pen) {
    if (!dc) return;
    PenScope scope(dc, rop2, pen);
    constexpr double kTwoPi = 2.0 * 3.141592653589793;
    double sx, sy, ex, ey;
    Rotate(xs - cx, ys - cy, -rotation, sx, sy);
    Rotate(xe - cx, ye - cy, -rotation, ex, ey);
    // Converts each end, already turned into the ellipse's own axes, to the curve parameter, which
    // differs from the plain angle. With a = 20, b = 10 and an end at (10, 10), atan2(200, 100) is
    // about 63 degrees, giving the point (8.9, 8.9) on the same ray.
    double t0 = std::atan2(sy * a, sx * b);
    double t1 = std::atan2(ey * a, ex * b);
    if (t0 >= kTwoPi) t0 -= kTwoPi;
    if (t1 > kTwoPi) t1 -= kTwoPi;
    // The curve runs with t increasing, so an end at or before the start moves one turn on; equal
    // parameters therefore draw the whole ellipse.
    if (t0 >= t1) t1 += kTwoPi;
    auto at = [&](double t) {
        double px, py;
        Rotate(a * std::cos(t), b * std::sin(t), rotation, px, py);
        return POINT{static_cast<LONG>(px + cx), static_cast<LONG>(py + cy)};
    };
    double t = t0;
    dc->MoveTo(at(t));
    while (t1 > t) {
        // Steps of about 5 degrees: a quarter turn takes 18 chords. The clamp below makes the last
        // chord stop exactly at t1.
        t += 0.0872664626;
        if (t > t1) t = t1;
        dc->LineTo(at(t));
    }
}

// The array must hold what the case reads: four points for kinds 0, 5 and 6 with n = 2, three for
// kind 3 with n = 2, otherwise two. Other kinds draw nothing.
void XorRubberLines(CDC* dc, int kind, int n, const POINT* pts, int rop2, const CPen& pen) {
    if (!dc || !pts) return;
    PenScope scope(dc, rop2, pen);
    switch (kind) {
        case 0:
        case 5:
        case 6:
            if (n == 2)
                Chain(dc, pts, 0, 3);
            else
                Seg(dc, pts[0], pts[1]);
            break;
        case 3:
            if (n == 2)
                Chain(dc, pts, 0, 2);
            else
                Seg(dc, pts[0], pts[1]);
            break;
        case 1:
        case 2:
        case 4:
        case 10:
            Seg(dc, pts[0], pts[1]);
            break;
        default:
            break;
    }
}

void XorCorner(CDC* dc, int mode, const POINT pts[4], int rop2, const CPen& pen) {
    if (!dc || !pts) return;
    PenScope scope(dc, rop2, pen);
    Seg(dc, pts[0], pts[1]);
    // pts[2] is not read in either mode.
    if (mode == 2) Seg(dc, pts[0], pts[3]);
}

void DrawAxisMarker(CDC* dc, const POINT pts[21], int rop2, const CPen& pen) {
    if (!dc || !pts) return;
    PenScope scope(dc, rop2, pen);
    Chain(dc, pts, 0, 6);
    Seg(dc, pts[7], pts[8]);
    Seg(dc, pts[9], pts[10]);
    // Starts again from pts[0], which the first chain and this one share.
    dc->MoveTo(pts[0]);
    for (int i = 11; i <= 16; ++i) dc->LineTo(pts[i]);
    Chain(dc, pts, 17, 19);
    Seg(dc, pts[18], pts[20]);
}

void DrawFilledPolygon(CDC* dc, int count, const POINT* pts, const CPen& pen, const CBrush& brush) {
    if (!dc || !pts || count < 1) return;
    CBrush oldBrush = dc->SelectBrush(brush);
    {
        // Copy mode makes the fill and outline replace what is below, whatever operation the
        // context had. The block ends the scope before the old brush returns.
        PenScope scope(dc, R2_COPYPEN, pen);
        dc->Polygon(pts, count);
    }
    dc->SelectBrush(oldBrush);
}

void SelectNewFont(CDC* dc, const LOGFONT& font) {
    if (dc) dc->SelectFont(font);
}
