/*
 * Draws lines, outlines, fills, arcs and text into the bits of a one-bit bitmap. The Do methods
 * map logical points to device pixels with LPtoDP and pick a palette index with Nearest; outlines
 * then go to Stroke, areas to FillPolygonDevice or Span. Everything drawn ends in Plot, the one
 * place that writes m_bits, after its bounds and clip test. Pens and shape fills go through the
 * raster operation, while DoFillRect and DoTextOut write their index plainly. Pen, brush, clip and
 * modes are read from m_st at each call, so they must be set before drawing.
 */
#include "document/dibdc.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

namespace {

constexpr double kPi = 3.141592653589793;

// Squared distance in RGB space; the largest, 3 * 255 * 255 = 195075, fits a long, and comparing
// squares needs no root.
long Dist2(COLORREF a, const RGBQUAD& q) {
    const long dr = static_cast<long>(GetRValue(a)) - q.rgbRed;
    const long dg = static_cast<long>(GetGValue(a)) - q.rgbGreen;
    const long db = static_cast<long>(GetBValue(a)) - q.rgbBlue;
    return dr * dr + dg * dg + db * db;
}

// Bresenham from a towards b, leaving out b itself.
template <class F>
void WalkLine(POINT a, POINT b, F&& f) {
    long x = a.x, y = a.y;
    const long dx = std::labs(static_cast<long>(b.x) - x),
               dy = -std::labs(static_cast<long>(b.y) - y);
    const long sx = x < b.x ? 1 : -1, sy = y < b.y ? 1 : -1;
    long err = dx + dy;
    // Stopping before b leaves a shared vertex to the next segment, so an XOR stroke does not
    // cancel it. From (0,0) to (3,1) err starts at 2 and the pixels are (0,0), (1,0), (2,1).
    while (!(x == b.x && y == b.y)) {
        f(x, y);
        const long e2 = 2 * err;
        if (e2 >= dy) {
            err += dy;
            x += sx;
        }
        if (e2 <= dx) {
            err += dx;
            y += sy;
        }
    }
}

// Squared distance from a point to the nearest point of segment ab. Clamping t to the segment is
// what rounds the ends of wide pens: for (0,0)-(10,0) and the point (13,4), t = 1.3 becomes 1 and
// the result is 9 + 16 = 25. A segment of no length measures from a.
double SegmentDist2(double px, double py, POINT a, POINT b) {
    const double vx = b.x - a.x, vy = b.y - a.y;
    const double len2 = vx * vx + vy * vy;
    double t = len2 > 0 ? ((px - a.x) * vx + (py - a.y) * vy) / len2 : 0.0;
    t = std::clamp(t, 0.0, 1.0);
    const double dx = px - (a.x + t * vx), dy = py - (a.y + t * vy);
    return dx * dx + dy * dy;
}

}  // namespace

// The header and palette are copied, but the bits stay the caller's buffer and are drawn into
// directly. A negative biHeight means top-down rows, so the size is kept absolute and the sign is
// read again from m_info when a row is located.
CDibSectionDC::CDibSectionDC(const BITMAPINFO1& info, BYTE* bits)
    : m_info(info),
      m_bits(bits),
      m_width(info.bmiHeader.biWidth),
      m_height(std::abs(static_cast<long>(info.bmiHeader.biHeight))),
      m_stride(DibRowStride(info.bmiHeader.biWidth, 1)) {
    m_dev.width = m_width;
    m_dev.height = m_height;
    m_dev.technology = DT_RASDISPLAY;
    m_dev.bitsPerPixel = 1;
    const double dpmX = info.bmiHeader.biXPelsPerMeter, dpmY = info.bmiHeader.biYPelsPerMeter;
    // Pixels per metre to dots per inch, rounded: 11811 * 0.0254 + 0.5 = 300.4994 gives 300. A
    // header without a resolution leaves the value m_dev already had.
    if (dpmX > 0) m_dev.dpiX = static_cast<int>(dpmX * 0.0254 + 0.5);
    if (dpmY > 0) m_dev.dpiY = static_cast<int>(dpmY * 0.0254 + 0.5);
    // A size of zero makes every bounds test fail, so m_bits is never dereferenced when it is
    // null.
    if (!m_bits || m_width <= 0) m_width = m_height = 0;
}

int CDibSectionDC::Nearest(COLORREF c) const {
    // A tie goes to entry 0, because entry 1 must be strictly nearer.
    return Dist2(c, m_info.bmiColors[1]) < Dist2(c, m_info.bmiColors[0]) ? 1 : 0;
}

int CDibSectionDC::GetPixelIndex(int x, int y) const {
    if (x < 0 || y < 0 || x >= m_width || y >= m_height) return 0;
    // With a positive biHeight the lowest row comes first in memory: y = 0 of a bitmap 100 high is
    // row 99.
    const int row = m_info.bmiHeader.biHeight > 0 ? m_height - 1 - y : y;
    const BYTE b =
        m_bits[static_cast<std::size_t>(row) * m_stride + static_cast<std::size_t>(x >> 3)];
    // The leftmost pixel is the high bit of its byte: x = 10 is byte 1, bit 5.
    return (b >> (7 - (x & 7))) & 1;
}

bool CDibSectionDC::Clipped(int x, int y) const {
    if (x < 0 || y < 0 || x >= m_width || y >= m_height) return true;
    // The clip is tested in device pixels, the same coordinates as x and y.
    return m_st.hasClip && !m_st.clip.PtInRegion(x, y);
}

void CDibSectionDC::Plot(int x, int y, int index, bool rop) {
    // This test must stay ahead of the write below, since callers may pass pixels off the bitmap.
    if (Clipped(x, y)) return;
    const int row = m_info.bmiHeader.biHeight > 0 ? m_height - 1 - y : y;
    BYTE& b = m_bits[static_cast<std::size_t>(row) * m_stride + static_cast<std::size_t>(x >> 3)];
    const int shift = 7 - (x & 7);
    int value = index;
    if (rop) {
        // The two-operand raster operations as truth tables over (pen, destination).
        const int dst = (b >> shift) & 1;
        // The code less one is a four-bit table, indexed by pen * 2 + destination. R2_XORPEN is 7,
        // so the table is 0110: pen 1 over 0 reads bit 2 and gives 1, pen 1 over 1 reads bit 3 and
        // gives 0.
        value = ((m_st.rop2 - 1) >> (index * 2 + dst)) & 1;
    }
    b = static_cast<BYTE>(value ? (b | (1 << shift)) : (b & ~(1 << shift)));
}

void CDibSectionDC::Span(int y, int x1, int x2, int index, bool rop) {
    if (y < 0 || y >= m_height) return;
    x1 = std::max(x1, 0);
    x2 = std::min(x2, m_width);
    // A clip that is just a box can shorten the span up front; for one with polygons Plot tests
    // pixel by pixel.
    if (m_st.hasClip && m_st.clip.Polygons().empty() && m_st.clip.Box()) {
        const RECT& box = *m_st.clip.Box();
        if (y < box.top || y >= box.bottom) return;
        x1 = std::max<int>(x1, box.left);
        x2 = std::min<int>(x2, box.right);
    }
    for (int x = x1; x < x2; ++x) Plot(x, y, index, rop);
}

void CDibSectionDC::Stroke(const POINT* dev, int count, bool closed) {
    if (count < 1 || m_width == 0) return;
    const int index = Nearest(m_st.pen.color);
    // A closed path has one more segment, from the last point back to the first, reached by the
    // modulo below.
    const int segments = closed ? count : count - 1;
    if (m_st.pen.width <= 1) {
        for (int i = 0; i < segments; ++i) {
            const POINT a = dev[i], b = dev[(i + 1) % count];
            // A segment wholly off the bitmap plots nothing: it is not walked pixel by pixel
            // (at a high zoom, or for the chords of a huge arc, that is millions of pixels).
            if (std::max(a.x, b.x) < 0 || std::min(a.x, b.x) >= m_width ||
                std::max(a.y, b.y) < 0 || std::min(a.y, b.y) >= m_height)
                continue;
            if (a.y == b.y && a.x != b.x) {
                // Horizontal strokes are most of what the raster display draws.
                if (a.x < b.x)
                    Span(a.y, a.x, b.x, index, true);
                else
                    Span(a.y, b.x + 1, a.x + 1, index, true);
                continue;
            }
            WalkLine(a, b, [&](long x, long y) {
                Plot(static_cast<int>(x), static_cast<int>(y), index, true);
            });
        }
        return;
    }
    // A wide pen covers every pixel whose centre lies within half its width of the path
    // (round ends and joins); each pixel is taken once so that XOR strokes stay exact.
    const double half = m_st.pen.width / 2.0;
    long l = dev[0].x, t = dev[0].y, r = dev[0].x, b = dev[0].y;
    for (int i = 1; i < count; ++i) {
        l = std::min<long>(l, dev[i].x);
        t = std::min<long>(t, dev[i].y);
        r = std::max<long>(r, dev[i].x);
        b = std::max<long>(b, dev[i].y);
    }
    // Truncated half width plus one, so that no covered pixel falls outside the box: width 3 gives
    // half 1.5 and pad 2.
    const long pad = static_cast<long>(half) + 1;
    // Clamping to the bitmap bounds the mask's size, however far away the points lie.
    l = std::max<long>(l - pad, 0);
    t = std::max<long>(t - pad, 0);
    r = std::min<long>(r + pad, m_width - 1);
    b = std::min<long>(b + pad, m_height - 1);
    if (l > r || t > b) return;
    const long w = r - l + 1;
    std::vector<unsigned char> mask(static_cast<std::size_t>(w * (b - t + 1)), 0);
    const double h2 = half * half;
    // A lone point has no segment but still goes round once, with q equal to p, and leaves a round
    // dot.
    for (int i = 0; i < std::max(segments, 1); ++i) {
        const POINT p = dev[i], q = segments > 0 ? dev[(i + 1) % count] : dev[i];
        const long sl = std::max<long>(std::min(p.x, q.x) - pad, l),
                   sr = std::min<long>(std::max(p.x, q.x) + pad, r);
        const long st = std::max<long>(std::min(p.y, q.y) - pad, t),
                   sb = std::min<long>(std::max(p.y, q.y) + pad, b);
        for (long y = st; y <= sb; ++y)
            for (long x = sl; x <= sr; ++x)
                if (SegmentDist2(x, y, p, q) <= h2)
                    mask[static_cast<std::size_t>((y - t) * w + (x - l))] = 1;
    }
    // Plotting waits until all segments are in the mask; doing it per segment would hit the
    // overlap at joins twice.
    for (long y = t; y <= b; ++y)
        for (long x = l; x <= r; ++x)
            if (mask[static_cast<std::size_t>((y - t) * w + (x - l))])
                Plot(static_cast<int>(x), static_cast<int>(y), index, true);
}

void CDibSectionDC::FillPolygonDevice(const POINT* dev, int count, int index) {
    if (count < 3 || m_width == 0) return;
    long t = dev[0].y, b = dev[0].y;
    for (int i = 1; i < count; ++i) {
        t = std::min<long>(t, dev[i].y);
        b = std::max<long>(b, dev[i].y);
    }
    t = std::max<long>(t, 0);
    b = std::min<long>(b, m_height);
    const bool winding = m_st.polyFillMode == WINDING;
    struct Cross {
        double x;
        int dir;
    };
    std::vector<Cross> xs;
    for (long y = t; y < b; ++y) {
        // Pixel centres inside the outline.
        const double py = y + 0.5;
        xs.clear();
        for (int i = 0, j = count - 1; i < count; j = i++) {
            const double yi = dev[i].y, yj = dev[j].y;
            // Vertices have whole coordinates and py ends in .5, so no vertex lies on the scan
            // line and horizontal edges are skipped. The division below therefore never has a zero
            // divisor.
            if ((yi > py) == (yj > py)) continue;
            const double x = dev[i].x + (py - yi) * (dev[j].x - dev[i].x) / (yj - yi);
            xs.push_back(Cross{x, yj > yi ? 1 : -1});
        }
        std::sort(xs.begin(), xs.end(), [](const Cross& a, const Cross& c) { return a.x < c.x; });
        int wind = 0;
        for (std::size_t k = 0; k + 1 < xs.size(); ++k) {
            wind += xs[k].dir;
            // WINDING fills while the running sum of edge directions is not zero; otherwise every
            // second gap between crossings is filled, starting with the first.
            const bool inside = winding ? wind != 0 : (k % 2) == 0;
            if (!inside) continue;
            // Rounds to the first pixel whose centre is at or right of the crossing. Crossings at
            // 2.5 and 5.5 give 2 and 5, so pixels 2 to 4 are filled and spans that meet at a
            // crossing never overlap.
            const int x1 = static_cast<int>(std::ceil(xs[k].x - 0.5));
            const int x2 = static_cast<int>(std::ceil(xs[k + 1].x - 0.5));
            Span(static_cast<int>(y), x1, x2, index, true);
        }
    }
}

void CDibSectionDC::DoLine(POINT a, POINT b) {
    const POINT dev[2] = {LPtoDP(a), LPtoDP(b)};
    Stroke(dev, 2, false);
}

void CDibSectionDC::DoPolyline(const POINT* pts, int count) {
    std::vector<POINT> dev(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) dev[static_cast<std::size_t>(i)] = LPtoDP(pts[i]);
    Stroke(dev.data(), count, false);
}

void CDibSectionDC::DoPolygon(const POINT* pts, int count) {
    std::vector<POINT> dev(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) dev[static_cast<std::size_t>(i)] = LPtoDP(pts[i]);
    // The fill comes first so that the outline is drawn over its edge.
    if (m_st.brush.style != BS_NULL)
        FillPolygonDevice(dev.data(), count, Nearest(m_st.brush.color));
    if (m_st.pen.style != PS_NULL) Stroke(dev.data(), count, true);
}

void CDibSectionDC::DoRectangle(const RECT& rc) {
    const POINT a = LPtoDP(POINT{rc.left, rc.top}), b = LPtoDP(POINT{rc.right, rc.bottom});
    // Sorted after mapping, since the mapping may flip an axis. Right and bottom are exclusive,
    // hence the - 1 in the outline below: a box from 0 to 10 has its right edge at pixel 9.
    const RECT d{std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y)};
    if (m_st.brush.style != BS_NULL) {
        const int index = Nearest(m_st.brush.color);
        for (LONG y = std::max<LONG>(d.top, 0); y < std::min<LONG>(d.bottom, m_height); ++y)
            Span(y, d.left, d.right, index, true);
    }
    if (m_st.pen.style != PS_NULL) {
        const POINT outline[4] = {{d.left, d.top},
                                  {d.right - 1, d.top},
                                  {d.right - 1, d.bottom - 1},
                                  {d.left, d.bottom - 1}};
        Stroke(outline, 4, true);
    }
}

void CDibSectionDC::DoArc(const RECT& box, POINT start, POINT end) {
    const POINT p = LPtoDP(POINT{box.left, box.top}), q = LPtoDP(POINT{box.right, box.bottom});
    const POINT s = LPtoDP(start), e = LPtoDP(end);
    // In doubles: the box of a circle through three nearly aligned points spans more than
    // an int holds.
    const double px = p.x, py = p.y, qx = q.x, qy = q.y;
    const double cx = (px + qx) / 2.0, cy = (py + qy) / 2.0;
    const double rx = std::fabs(qx - px) / 2.0, ry = std::fabs(qy - py) / 2.0;
    if (rx <= 0 || ry <= 0) return;
    // Angles with y upwards, so that counter-clockwise on the screen runs up.
    const double a0 = std::atan2(-(s.y - cy), s.x - cx);
    double a1 = std::atan2(-(e.y - cy), e.x - cx);
    // The arc runs counter-clockwise from start to end: 90 to 0 degrees becomes 90 to 360. Equal
    // angles give the whole ellipse.
    if (a1 <= a0) a1 += 2 * kPi;
    // A chord every two pixels of arc; however large the radius, no more chords than keep
    // a window's piece of the arc within a few pixels of the curve.
    const int steps =
        static_cast<int>(std::clamp((a1 - a0) * std::max(rx, ry) / 2.0, 8.0, 65536.0));
    std::vector<POINT> pts;
    pts.reserve(static_cast<std::size_t>(steps) + 1);
    // A quarter circle of radius 100 takes 78 chords (1.5708 * 100 / 2 = 78.5, truncated), and
    // both ends count, so there are steps + 1 points.
    for (int i = 0; i <= steps; ++i) {
        const double a = a0 + (a1 - a0) * i / steps;
        // Where the ray at angle a meets the ellipse.
        const double c = std::cos(a), sn = std::sin(a);
        // A polar radius, because start and end only give directions and need not lie on the
        // ellipse. With rx 4 and ry 2 it is 8 / 2 = 4 at angle 0 and 8 / 4 = 2 at 90 degrees.
        const double r = rx * ry / std::sqrt(ry * c * ry * c + rx * sn * rx * sn);
        constexpr double kFar = 1 << 30;  // far off any bitmap, still an int
        const POINT pt{static_cast<LONG>(std::lround(std::clamp(cx + r * c, -kFar, kFar))),
                       static_cast<LONG>(std::lround(std::clamp(cy - r * sn, -kFar, kFar)))};
        // Neighbouring points that round to the same pixel are merged, so Stroke gets no empty
        // segments.
        if (pts.empty() || !(pts.back() == pt)) pts.push_back(pt);
    }
    Stroke(pts.data(), static_cast<int>(pts.size()), false);
}

void CDibSectionDC::DoFillRect(const RECT& rc, const CBrush& brush) {
    const POINT a = LPtoDP(POINT{rc.left, rc.top}), b = LPtoDP(POINT{rc.right, rc.bottom});
    const int index = Nearest(brush.color);
    const LONG top = std::max<LONG>(std::min(a.y, b.y), 0);
    const LONG bottom = std::min<LONG>(std::max(a.y, b.y), m_height);
    for (LONG y = top; y < bottom; ++y) Span(y, std::min(a.x, b.x), std::max(a.x, b.x), index, false);
}

void CDibSectionDC::DoTextOut(LONG x, LONG y, const CString& text) {
    CTextEngine* engine = GetTextEngine();
    if (!engine) return;
    const POINT at = LPtoDP(POINT{x, y});
    std::vector<RECT> spans;
    // The engine receives the position already in device pixels and its spans are used as such,
    // without another mapping.
    engine->Render(m_st.font, m_st.textAlign, at.x, at.y, text, &spans);
    const int index = Nearest(m_st.textColor);
    for (const RECT& s : spans) Span(s.top, s.left, s.right, index, false);
}

SIZE CDibSectionDC::GetTextExtent(const CString& text) {
    if (CTextEngine* engine = GetTextEngine()) return engine->Extent(m_st.font, text);
    const LONG h = m_st.font.lfHeight == 0 ? 16 : std::labs(m_st.font.lfHeight);
    // Multiplied before halving to keep odd heights exact: 3 bytes at height 15 are 45 / 2 = 22
    // wide, not 21.
    return SIZE{static_cast<LONG>(text.GetLength()) * h / 2, h};
}

// Takes rc in device pixels, unmapped, and returns palette colours row by row from the top. Pixels
// off the bitmap read as entry 0, so out always matches the size of a non-empty rc.
BOOL CDibSectionDC::ReadPixels(const RECT& rc, std::vector<COLORREF>& out) const {
    out.clear();
    if (rc.IsEmpty()) return FALSE;
    for (LONG y = rc.top; y < rc.bottom; ++y)
        for (LONG x = rc.left; x < rc.right; ++x) {
            const RGBQUAD& q = m_info.bmiColors[GetPixelIndex(x, y)];
            out.push_back(RGB(q.rgbRed, q.rgbGreen, q.rgbBlue));
        }
    return TRUE;
}
