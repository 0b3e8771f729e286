/*
 * Lays out, draws and measures a dimension. Draw reduces each mode to two extension lines and a
 * dimension line, strokes them, and passes the line's ends to DrawValueText, which has FormatValue
 * compute the text and store the length in m_dLength. GetResizeOffset relies on that stored
 * length, so Draw or DrawInWindow has to run after the points, mode, unit or scale change and
 * before it is called. The m_bDrawing flag holds back the painting but not the measuring.
 */
#include "elements/dimension.h"

#include <cmath>
#include <cstdio>

#include "elements/drawctx.h"
#include "elements/fonttable.h"
#include "elements/line.h"
#include "elements/text.h"
#include "elements/veclist.h"
#include "geometry/geometry.h"
#include "settings/settings.h"
#include "settings/units.h"

namespace {

constexpr double kBarbAngle = 3.141592653589793 / 9.0;  // 20 degrees
constexpr int kTextHeight = 15;                         // device units at any zoom

// Coinciding points have no direction; they yield (1, 0) instead of a division by zero.
CDPoint Unit(const CDPoint& from, const CDPoint& to) {
    const double dx = to.x - from.x, dy = to.y - from.y;
    const double len = std::sqrt(dx * dx + dy * dy);
    return len > 0.0 ? CDPoint(dx / len, dy / len) : CDPoint(1.0, 0.0);
}

void StrokeLine(CDrawCtx* ctx, CVecLine* line, const CDPoint& a, const CDPoint& b) {
    line->m_ptStart = a;
    line->m_ptEnd = b;
    line->Draw(ctx);
}

}  // namespace

void CVecDimension::AlignedPoints(CDPoint* p1, CDPoint* a1, CDPoint* a2, CDPoint* p2) const {
    CDPoint foot;
    // For measured points (0, 0) and (10, 0) and a place at (4, 3), the foot is (4, 0), n is (0,
    // 1) and h is 3, so the dimension line runs from (0, 3) to (10, 3).
    const double h = PointLineDistance(m_ptMeasure1, m_ptMeasure2, m_ptPlace, &foot);
    const CDPoint n = Unit(foot, m_ptPlace);
    // Each output may be null; Draw asks for the two feet only.
    if (p1) *p1 = m_ptMeasure1;
    if (a1) *a1 = CDPoint(m_ptMeasure1.x + n.x * h, m_ptMeasure1.y + n.y * h);
    if (a2) *a2 = CDPoint(m_ptMeasure2.x + n.x * h, m_ptMeasure2.y + n.y * h);
    if (p2) *p2 = m_ptMeasure2;
}

CString CVecDimension::FormatValue(LOGFONT* font, const CDPoint& start, const CDPoint& end,
                                   const CVecListOwner* owner) {
    const CAppSettings& s = AppSettings();
    double v = PointDistance(start, end);
    CDimensionDocInfo doc;
    doc.dpiX = s.m_dDefaultResolution;
    // An owner that reports failure may have filled in part of the record, so it is reset before
    // the defaults are used.
    if (owner && !owner->DimensionInfo(&doc)) {
        doc = CDimensionDocInfo();
        doc.dpiX = s.m_dDefaultResolution;
    }
    const int unit = s.m_nDisplayUnit;
    // The drawn length is divided by the scale: 25 mm at 1/100 stands for 2500 mm, shown as 2.5 in
    // metres. Pixels skip this, as they count the drawing itself. A scale with a part of zero or
    // less is ignored.
    if (unit != UNIT_PIXEL && doc.scaleNum > 0 && doc.scaleDen > 0)
        v /= static_cast<double>(doc.scaleNum) / doc.scaleDen;
    switch (unit) {
        case UNIT_CM:
            v = UnitToCm(UNIT_MM, v, doc.dpiX);
            break;
        case UNIT_M:
            v = UnitToMeter(UNIT_MM, v, doc.dpiX);
            break;
        case UNIT_INCH:
            v = UnitToInch(UNIT_MM, v, doc.dpiX);
            break;
        case UNIT_PIXEL:
            v = UnitToPixel(UNIT_MM, v, doc.dpiX);
            break;
        // Other units leave the value in millimetres.
        default:
            break;
    }
    // The stored value is not rounded: 12.9 pixels show as "12" while m_dLength keeps 12.9.
    m_dLength = v;
    char buf[64];
    if (unit == UNIT_PIXEL)
        std::snprintf(buf, sizeof buf, "%d", static_cast<int>(std::trunc(v)));
    else
        std::snprintf(buf, sizeof buf, "%.6f", v);
    if (font) *font = s.m_DimensionFont;
    return CString(buf);
}

void CVecDimension::OrderEnds(CDPoint* start, CDPoint* end) const {
    bool swap;
    // Ends whose x differ by less than 0.00001 are treated as vertical, so rounding noise cannot
    // flip the text. There the end with the larger y comes first, so (5, 2) to (5, 8) is swapped.
    if (m_nMode != 1 && std::fabs(start->x - end->x) >= 0.00001)
        swap = end->x < start->x;
    else
        swap = end->y > start->y;
    if (swap) std::swap(*start, *end);
}

void CVecDimension::DrawEndMark(CDrawCtx* ctx, CVecLine* line, const CDPoint& s, const CDPoint& e) {
    // The direction runs from the tip e back towards s, so turning it both ways by the barb angle
    // gives two strokes that open towards the start.
    const CDPoint u = Unit(e, s);
    const double len = AppSettings().m_DimensionStyle.m_dEndMarkLength;
    CDPoint b1, b2;
    RotateVector(&b1, u.x * len, u.y * len, kBarbAngle);
    RotateVector(&b2, u.x * len, u.y * len, -kBarbAngle);
    StrokeLine(ctx, line, e, CDPoint(e.x + b1.x, e.y + b1.y));
    StrokeLine(ctx, line, e, CDPoint(e.x + b2.x, e.y + b2.y));
}

void CVecDimension::DrawValueText(CDrawCtx* ctx, const CDPoint& start, const CDPoint& end) {
    LOGFONT lf;
    const CVecListOwner* owner = ctx ? ctx->m_pOwner : nullptr;
    if (!owner && ctx && ctx->m_pListDrawing) owner = ctx->m_pListDrawing->Owner();
    // The value is formatted before the device context is tested, because this call also stores
    // m_dLength, which is wanted even when nothing can be drawn.
    const CString value = FormatValue(&lf, start, end, owner);
    if (value.IsEmpty()) return;
    // Only these copies are put in reading order; the arrowhead keeps the caller's order of ends.
    CDPoint s = start, e = end;
    OrderEnds(&s, &e);
    lf.lfHeight = kTextHeight;
    const int index = g_FontTable.AddFont(lf);
    if (!ctx || !ctx->m_pDC) return;
    CDC* dc = ctx->m_pDC;
    CVecText text;
    text.m_nFont = index;
    text.m_nLayer = m_nLayer;
    text.m_nColor = m_nColor;
    // The font is selected just to measure the text and the old one is put back. The extent is in
    // device units and is converted to document lengths for the layout below.
    const LOGFONT old = dc->SelectFont(lf);
    const SIZE ext = dc->GetTextExtent(value);
    dc->SelectFont(old);
    text.m_dWidth = ctx->DeviceToDocLength(ext.cx);
    text.m_dHeight = ctx->DeviceToDocLength(kTextHeight);
    text.m_ptDir = Unit(s, e);
    const double half = PointDistance(s, e) / 2.0 - text.m_dWidth / 2.0;
    text.m_ptPos = CDPoint(s.x + text.m_ptDir.x * half, s.y + text.m_ptDir.y * half);
    text.m_strText = value;
    if (!m_bDrawing) text.Draw(ctx);
}

int CVecDimension::Draw(CDrawCtx* ctx) {
    const CDPoint& p1 = m_ptMeasure1;
    const CDPoint& p2 = m_ptMeasure2;
    const CDPoint& p3 = m_ptPlace;
    CDPoint a1, a2;
    double d1, d2;
    // d1 and d2 are the distances from the measured points to the dimension line. In modes 0 and 1
    // their sign tells on which side it lies; in the aligned case the unit vectors carry the
    // direction.
    if (m_nMode == 0) {
        d1 = p3.y - p1.y;
        d2 = p3.y - p2.y;
    } else if (m_nMode == 1) {
        d1 = p3.x - p1.x;
        d2 = p3.x - p2.x;
    } else {
        AlignedPoints(nullptr, &a1, &a2, nullptr);
        d1 = PointDistance(p1, a1);
        d2 = PointDistance(p2, a2);
    }
    const CAppSettings& settings = AppSettings();
    const CDimensionStyle& st = settings.m_DimensionStyle;
    // The gap never exceeds the whole part of the distance, so the stroke does not start beyond
    // the dimension line. With a setting of 2.5, d = -7.3 gives -2 and d = 1.6 gives 1.
    auto gap = [&](double d) {
        const double g = std::fmin(std::fabs(std::trunc(d)), std::trunc(st.m_dDistance));
        return d > 0 ? g : -g;
    };
    auto over = [&](double d) { return d > 0 ? st.m_dOvershoot : -st.m_dOvershoot; };
    const double off1 = gap(d1), off2 = gap(d2), o1 = over(d1), o2 = over(d2);

    CDPoint e1a, e1b, e2a, e2b, s, e;
    if (m_nMode == 0) {
        e1a = CDPoint(p1.x, p1.y + off1);
        e1b = CDPoint(p1.x, p3.y + o1);
        e2a = CDPoint(p2.x, p2.y + off2);
        e2b = CDPoint(p2.x, p3.y + o2);
        s = CDPoint(p1.x, p3.y);
        e = CDPoint(p2.x, p3.y);
    } else if (m_nMode == 1) {
        e1a = CDPoint(p1.x + off1, p1.y);
        e1b = CDPoint(p3.x + o1, p1.y);
        e2a = CDPoint(p2.x + off2, p2.y);
        e2b = CDPoint(p3.x + o2, p2.y);
        s = CDPoint(p3.x, p1.y);
        e = CDPoint(p3.x, p2.y);
    } else {
        const CDPoint u1 = Unit(p1, a1), u2 = Unit(p2, a2);
        e1a = CDPoint(p1.x + u1.x * off1, p1.y + u1.y * off1);
        e1b = CDPoint(a1.x + u1.x * o1, a1.y + u1.y * o1);
        e2a = CDPoint(p2.x + u2.x * off2, p2.y + u2.y * off2);
        e2b = CDPoint(a2.x + u2.x * o2, a2.y + u2.y * o2);
        s = a1;
        e = a2;
    }

    if (!m_bDrawing && ctx && ctx->m_pDC) {
        CVecLine line;
        line.m_nLayer = m_nLayer;
        line.m_nColor = m_nColor;
        line.m_nLineType = settings.m_nCurLineType;
        line.m_nWidthClass = settings.m_nCurLineWidth;
        line.m_nFlags = 0;
        StrokeLine(ctx, &line, e1a, e1b);
        StrokeLine(ctx, &line, e2a, e2b);
        StrokeLine(ctx, &line, s, e);
        DrawEndMark(ctx, &line, s, e);
    }
    // Stands outside the condition above because the value must be refreshed even when no stroke
    // is painted.
    DrawValueText(ctx, s, e);
    return 1;
}

// The flag is raised only around this one Draw and cleared again, so the next ordinary Draw
// paints.
int CVecDimension::DrawInWindow(CDrawCtx* ctx) {
    m_bDrawing = 1;
    Draw(ctx);
    m_bDrawing = 0;
    return 1;
}

CDPoint* CVecDimension::GetResizeOffset(CDPoint* out, double value) const {
    if (!out) return out;
    double dx = m_ptMeasure2.x - m_ptMeasure1.x, dy = m_ptMeasure2.y - m_ptMeasure1.y;
    // In modes 0 and 1 the length covers one axis only, so the second point may move along that
    // axis alone.
    if (m_nMode == 0) dy = 0.0;
    if (m_nMode == 1) dx = 0.0;
    const double v = m_dLength;
    // The stored length is the divisor below. With points 30 and 40 apart on the axes, a length of
    // 50 and a wanted value of 100, the offset is (30, 40). Only the ratio counts, so value must
    // be in the same unit and scale as m_dLength.
    if (v == 0.0 || !std::isfinite(v)) {
        *out = CDPoint(0.0, 0.0);
        return out;
    }
    *out = CDPoint((value - v) * dx / v, (value - v) * dy / v);
    return out;
}
