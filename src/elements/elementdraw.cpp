// Element drawing: the shared protocol (band pass, device width, colour, pen, geometry
// carried by the drag preview, stroke, colour restore) and the strokes of the line, arc,
// circle, arrow, polyline, ellipse, elliptic arc and guideline.
#include "elements/elementdraw.h"

#include "elements/arc.h"
#include "elements/drawctx.h"
#include "elements/drawtables.h"
#include "elements/line.h"
#include "elements/polyline.h"
#include "elements/stroke.h"
#include "geometry/geometry.h"
#include "geometry/intersect.h"
#include "platform/bound.h"

#include <cstdint>
#include <utility>

namespace {
constinit thread_local CDragPreview* t_boundPreview = nullptr;
}  // namespace

CDPoint CDragPreview::Place(const CDPoint& p) const {
    CDPoint out;
    PlacePoint(&out, p, m_ptOrigin, m_ptTarget, m_dScale, m_dAngle);
    return out;
}

CDragPreview& DragPreview() { return BoundOrStop(t_boundPreview, "drag preview"); }

CDragPreviewScope::CDragPreviewScope(CDragPreview& preview)
    : m_previous(std::exchange(t_boundPreview, &preview)) {}
CDragPreviewScope::~CDragPreviewScope() { t_boundPreview = m_previous; }

// ---- the shared protocol ----------------------------------------------------------------

bool SkipInRasterBand(const CDrawCtx* ctx) { return ctx->m_bBandRaster && !ctx->m_bBandVector; }

int DeviceLineWidth(const CDrawCtx* ctx, int widthClass) {
    return ctx->DocToDeviceLength(AppSettings().m_LineWidthTable.GetWidth(widthClass));
}

void BeginElementColor(CDrawCtx* ctx, const CVecElement& e) {
    if (!ctx->m_bExport) DrawSetColor(ctx->m_pDC, e.GetDrawColor(ctx));
}

void EndElementColor(CDrawCtx* ctx, const CVecElement& e) {
    if (e.IsSelected() || ctx->m_bExport) return;
    const CColorTable& colors = AppSettings().m_ColorTable;
    DrawSetColor(ctx->m_pDC, colors.GetColor(colors.m_nDefaultColor));
}

POINT PreviewDevicePoint(const CDrawCtx* ctx, const CDPoint& p) {
    return ctx->DocToDevicePoint(DragPreview().Place(p));
}

RECT StrokeClipBox(const CDC* dc) {
    RECT clip{};
    dc->GetClipBox(&clip);
    // The segment clipping counts the box's sides as outside; one pixel more keeps the
    // strokes that run along the first row or column of the box.
    clip.left -= 1;
    clip.top -= 1;
    clip.right += 1;
    clip.bottom += 1;
    return clip;
}

namespace {

bool Ready(const CDrawCtx* ctx) { return ctx && ctx->m_pDC; }

// Keeps the drag preview's raster operation for one element's strokes.
class PreviewRop {
public:
    explicit PreviewRop(CDC* dc) : m_dc(dc), m_old(dc->SetROP2(DragPreview().m_nRop2)) {}
    ~PreviewRop() { m_dc->SetROP2(m_old); }
    PreviewRop(const PreviewRop&) = delete;
    PreviewRop& operator=(const PreviewRop&) = delete;

private:
    CDC* m_dc;
    int m_old;
};

RECT CircleBox(const CDrawCtx* ctx, const CDPoint& c, double r) {
    return ctx->DocToDeviceRect(CDRect(c.x - r, c.y - r, c.x + r, c.y + r));
}

void StrokeSegment(CDrawCtx* ctx, int lineType, POINT a, POINT b) {
    CDC* dc = ctx->m_pDC;
    if (lineType == 0) {
        dc->MoveTo(a);
        dc->LineTo(b);
    } else {
        DrawDashedSegment(ctx, dc, lineType, a.x, a.y, b.x, b.y);
    }
}

}  // namespace

// ---- the types ----------------------------------------------------------------------------

int CVecLine::Draw(CDrawCtx* ctx) {
    if (!Ready(ctx)) return 1;
    if (SkipInRasterBand(ctx)) return 1;
    CDC* dc = ctx->m_pDC;
    const int w = DeviceLineWidth(ctx, m_nWidthClass);
    BeginElementColor(ctx, *this);
    if (DragPreview().m_bActive) {
        PreviewRop rop(dc);
        StrokeSegment(ctx, m_nLineType, PreviewDevicePoint(ctx, m_ptStart),
                      PreviewDevicePoint(ctx, m_ptEnd));
        EndElementColor(ctx, *this);
        return 1;
    }
    DrawSetPenStyle(dc, 0, w);
    const POINT a = ctx->DocToDevicePoint(m_ptStart), b = ctx->DocToDevicePoint(m_ptEnd);
    const RECT clip = StrokeClipBox(dc);
    CDPoint p(a.x, a.y), q(b.x, b.y);
    if (ClipSegmentToRect(clip, &p, &q)) {
        // The pattern therefore starts at the visible end of the line.
        const POINT pa{static_cast<LONG>(p.x), static_cast<LONG>(p.y)};
        const POINT pb{static_cast<LONG>(q.x), static_cast<LONG>(q.y)};
        if (m_nLineType == 0) {
            dc->MoveTo(pa);
            dc->LineTo(pb);
        } else {
            DrawDashed(ctx, pa.x, pa.y, pb.x, pb.y);
        }
    }
    EndElementColor(ctx, *this);
    return 1;
}

void CVecLine::DrawDashed(CDrawCtx* ctx, int x1, int y1, int x2, int y2) const {
    DrawDashedSegment(ctx, ctx->m_pDC, m_nLineType, x1, y1, x2, y2);
}

void CVecPolyline::DrawDashed(CDrawCtx* ctx, int x1, int y1, int x2, int y2) const {
    DrawDashedSegment(ctx, ctx->m_pDC, m_nLineType, x1, y1, x2, y2);
}

// A dash-dot line between the two points, in the selection colour when selected, else
// in the guideline colour. Whether guidelines are drawn at all is the list's decision.
int CVecCLine::Draw(CDrawCtx* ctx) {
    if (!Ready(ctx)) return 0;
    const CColorTable& colors = AppSettings().m_ColorTable;
    const int index = IsSelected() ? colors.m_nSelectColor : colors.m_nGuideColor;
    CDC* dc = ctx->m_pDC;
    const CPen old = dc->SelectPen(CPen(PS_DASHDOT, 0, colors.GetColor(index)));
    dc->MoveTo(ctx->DocToDevicePoint(m_ptStart));
    dc->LineTo(ctx->DocToDevicePoint(m_ptEnd));
    dc->SelectPen(old);
    return 1;
}

int CVecArrow::Draw(CDrawCtx* ctx) {
    if (!Ready(ctx)) return 1;
    if (SkipInRasterBand(ctx)) return 1;
    CDC* dc = ctx->m_pDC;
    const int w = DeviceLineWidth(ctx, m_nWidthClass);
    BeginElementColor(ctx, *this);
    DrawSetPenStyle(dc, m_nLineType, w);
    const bool preview = DragPreview().m_bActive != 0;
    auto map = [&](const CDPoint& p) {
        return preview ? PreviewDevicePoint(ctx, p) : ctx->DocToDevicePoint(p);
    };
    const POINT b1 = map(m_ptBarb1), tip = map(m_ptTip), b2 = map(m_ptBarb2);
    const int oldRop = preview ? dc->SetROP2(DragPreview().m_nRop2) : 0;
    dc->MoveTo(tip);
    dc->LineTo(b1);
    dc->MoveTo(tip);
    dc->LineTo(b2);
    if (preview) dc->SetROP2(oldRop);
    EndElementColor(ctx, *this);
    return 1;
}

namespace {

// A circular arc, drawn clockwise on the device from `start` to `end` (the two swapped
// when reversed), or the whole circle without them. In the drag preview the centre moves
// and the radius stays.
void DrawCircular(CDrawCtx* ctx, const CVecElement& e, int lineType, int widthClass,
                  const CDPoint& centre, double radius, const CDPoint* start, const CDPoint* end,
                  int reversed) {
    if (!Ready(ctx) || SkipInRasterBand(ctx)) return;
    CDC* dc = ctx->m_pDC;
    const int w = DeviceLineWidth(ctx, widthClass);
    BeginElementColor(ctx, e);
    const bool preview = DragPreview().m_bActive != 0;
    const RECT box = CircleBox(ctx, preview ? DragPreview().Place(centre) : centre, radius);
    // The box of a huge circle reaches the ends of int: its middle row is taken in 64 bits.
    const auto middle = static_cast<LONG>((std::int64_t{box.top} + box.bottom) / 2);
    POINT s{box.right, middle}, t = s;
    if (start && end) {
        if (preview) {
            s = PreviewDevicePoint(ctx, *start);
            t = PreviewDevicePoint(ctx, *end);
        } else {
            s = ctx->DocToDevicePoint(*start);
            t = ctx->DocToDevicePoint(*end);
            if (reversed) std::swap(s, t);
        }
    }
    // An arc whose ends meet on the device (also a tiny one at low zoom) is not drawn.
    const bool draw = !(start && end && s == t);
    if (preview) {
        PreviewRop rop(dc);
        if (draw) DrawArcDevice(ctx, dc, lineType, box, s.x, s.y, t.x, t.y);
    } else {
        DrawSetPenStyle(dc, 0, w);
        if (draw) DrawArcDevice(ctx, dc, lineType, box, s.x, s.y, t.x, t.y);
    }
    EndElementColor(ctx, e);
}

}  // namespace

int CVecArc::Draw(CDrawCtx* ctx) {
    // The arc runs counter-clockwise on the page from its start point to its end point
    // (as its bounds, picking and the exchange formats read it), which on the device is
    // the clockwise run from the end point to the start point.
    DrawCircular(ctx, *this, m_nLineType, m_nWidthClass, m_ptCenter, m_dRadius, &m_ptEnd,
                 &m_ptStart, m_bReversed);
    return 1;
}

int CVecCircle::Draw(CDrawCtx* ctx) {
    DrawCircular(ctx, *this, m_nLineType, m_nWidthClass, m_ptCenter, m_dRadius, nullptr, nullptr,
                 0);
    return 1;
}

int CVecPolyline::Draw(CDrawCtx* ctx) {
    if (!Ready(ctx)) return 1;
    if (SkipInRasterBand(ctx)) return 1;
    CDC* dc = ctx->m_pDC;
    const int w = DeviceLineWidth(ctx, m_nWidthClass);
    BeginElementColor(ctx, *this);
    DrawSetPenStyle(dc, 0, w);
    const bool preview = DragPreview().m_bActive != 0;
    const int oldRop = preview ? dc->SetROP2(DragPreview().m_nRop2) : 0;
    const int segments = m_bOpen == 1 ? m_nCount - 1 : m_nCount;
    for (int i = 0; i < segments; ++i) {
        const CDPoint& a = m_pVertices[i];
        const CDPoint& b = m_pVertices[(i + 1) % m_nCount];
        const POINT da = preview ? PreviewDevicePoint(ctx, a) : ctx->DocToDevicePoint(a);
        const POINT db = preview ? PreviewDevicePoint(ctx, b) : ctx->DocToDevicePoint(b);
        if (m_nLineType == 0) {
            dc->MoveTo(da);
            dc->LineTo(db);
        } else {
            DrawDashed(ctx, da.x, da.y, db.x, db.y);
        }
    }
    if (preview) dc->SetROP2(oldRop);
    EndElementColor(ctx, *this);
    return 1;
}

namespace {

// An elliptic arc from start to end (swapped when reversed), or the whole ellipse from
// start back to start. In the drag preview the axes scale and the rotation adds up.
// Ellipses draw into the raster bands of a banded print too.
void DrawElliptic(CDrawCtx* ctx, const CVecElement& e, int lineType, int widthClass,
                  const CDPoint& centre, double ra, double rb, double angle, const CDPoint& start,
                  const CDPoint& end, int reversed) {
    if (!Ready(ctx)) return;
    CDC* dc = ctx->m_pDC;
    const int w = DeviceLineWidth(ctx, widthClass);
    BeginElementColor(ctx, e);
    const CDragPreview& pv = DragPreview();
    double a = 0.0, b = 0.0;
    if (pv.m_bActive) {
        const POINT c = PreviewDevicePoint(ctx, centre);
        const POINT s = PreviewDevicePoint(ctx, start), t = PreviewDevicePoint(ctx, end);
        ctx->ToDevice(ra * pv.m_dScale, &a);
        ctx->ToDevice(rb * pv.m_dScale, &b);
        PreviewRop rop(dc);
        DrawEArcDevice(ctx, dc, lineType, c.x, c.y, s.x, s.y, t.x, t.y, a, b, angle + pv.m_dAngle);
    } else {
        DrawSetPenStyle(dc, 0, w);
        const POINT c = ctx->DocToDevicePoint(centre);
        POINT s = ctx->DocToDevicePoint(start), t = ctx->DocToDevicePoint(end);
        if (reversed) std::swap(s, t);
        ctx->ToDevice(ra, &a);
        ctx->ToDevice(rb, &b);
        DrawEArcDevice(ctx, dc, lineType, c.x, c.y, s.x, s.y, t.x, t.y, a, b, angle);
    }
    EndElementColor(ctx, e);
}

}  // namespace

int CVecOval::Draw(CDrawCtx* ctx) {
    // The start is the end of the first axis before the rotation, as the stroke wants it.
    const CDPoint start(m_ptCenter.x + m_dRadiusX, m_ptCenter.y);
    DrawElliptic(ctx, *this, m_nLineType, m_nWidthClass, m_ptCenter, m_dRadiusX, m_dRadiusY,
                 m_dAngle, start, start, 0);
    return 1;
}

int CVecEArc::Draw(CDrawCtx* ctx) {
    DrawElliptic(ctx, *this, m_nLineType, m_nWidthClass, m_ptCenter, m_dRadiusX, m_dRadiusY,
                 m_dAngle, m_ptStart, m_ptEnd, m_bReversed);
    return 1;
}
