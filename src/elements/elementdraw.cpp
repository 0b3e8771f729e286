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

#include <utility>

namespace {
CDragPreview g_preview;
}  // namespace

CDPoint CDragPreview::Place(const CDPoint& p) const {
    CDPoint out;
    PlacePoint(&out, p, m_ptOrigin, m_ptTarget, m_dScale, m_dAngle);
    return out;
}

CDragPreview& DragPreview() { return g_preview; }
void ResetDragPreview() { g_preview = CDragPreview(); }

// ---- the shared protocol ----------------------------------------------------------------

bool SkipInRasterBand(const CDrawCtx* ctx) { return ctx->m_bBandRaster && !ctx->m_bBandVector; }

int DeviceLineWidth(const CDrawCtx* ctx, int widthClass) {
    return ctx->DocToDeviceLength(g_LineWidthTable.GetWidth(widthClass));
}

void BeginElementColor(CDrawCtx* ctx, const CVecElement& e) {
    if (!ctx->m_bExport) DrawSetColor(ctx->m_pDC, e.GetDrawColor(ctx));
}

void EndElementColor(CDrawCtx* ctx, const CVecElement& e) {
    if (e.IsSelected() || ctx->m_bExport) return;
    DrawSetColor(ctx->m_pDC, g_ColorTable.GetColor(g_ColorTable.m_nDefaultColor));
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
    const int index = IsSelected() ? g_ColorTable.m_nSelectColor : g_ColorTable.m_nGuideColor;
    CDC* dc = ctx->m_pDC;
    const CPen old = dc->SelectPen(CPen(PS_DASHDOT, 0, g_ColorTable.GetColor(index)));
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

int CVecArc::Draw(CDrawCtx* ctx) {
    if (!Ready(ctx)) return 1;
    if (SkipInRasterBand(ctx)) return 1;
    CDC* dc = ctx->m_pDC;
    const int w = DeviceLineWidth(ctx, m_nWidthClass);
    BeginElementColor(ctx, *this);
    if (DragPreview().m_bActive) {
        const CDPoint c = DragPreview().Place(m_ptCenter);
        const RECT box = CircleBox(ctx, c, m_dRadius);
        const POINT s = PreviewDevicePoint(ctx, m_ptStart), e = PreviewDevicePoint(ctx, m_ptEnd);
        PreviewRop rop(dc);
        if (!(s == e)) DrawArcDevice(ctx, dc, m_nLineType, box, s.x, s.y, e.x, e.y);
        EndElementColor(ctx, *this);
        return 1;
    }
    DrawSetPenStyle(dc, 0, w);
    const RECT box = CircleBox(ctx, m_ptCenter, m_dRadius);
    POINT s = ctx->DocToDevicePoint(m_ptStart), e = ctx->DocToDevicePoint(m_ptEnd);
    if (m_bReversed) std::swap(s, e);
    if (!(s == e)) DrawArcDevice(ctx, dc, m_nLineType, box, s.x, s.y, e.x, e.y);
    EndElementColor(ctx, *this);
    return 1;
}

int CVecCircle::Draw(CDrawCtx* ctx) {
    if (!Ready(ctx)) return 1;
    if (SkipInRasterBand(ctx)) return 1;
    CDC* dc = ctx->m_pDC;
    const int w = DeviceLineWidth(ctx, m_nWidthClass);
    BeginElementColor(ctx, *this);
    if (DragPreview().m_bActive) {
        const CDPoint c = DragPreview().Place(m_ptCenter);
        const RECT box = CircleBox(ctx, c, m_dRadius);
        // The start on the moved circle itself, so that the preview keeps the radius.
        const LONG sx = box.right, sy = (box.top + box.bottom) / 2;
        PreviewRop rop(dc);
        DrawArcDevice(ctx, dc, m_nLineType, box, sx, sy, sx, sy);
        EndElementColor(ctx, *this);
        return 1;
    }
    DrawSetPenStyle(dc, 0, w);
    const RECT box = CircleBox(ctx, m_ptCenter, m_dRadius);
    const LONG sx = box.right, sy = (box.top + box.bottom) / 2;
    DrawArcDevice(ctx, dc, m_nLineType, box, sx, sy, sx, sy);
    EndElementColor(ctx, *this);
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

int CVecOval::Draw(CDrawCtx* ctx) {
    if (!Ready(ctx)) return 1;
    CDC* dc = ctx->m_pDC;
    const int w = DeviceLineWidth(ctx, m_nWidthClass);
    BeginElementColor(ctx, *this);
    const CDragPreview& pv = DragPreview();
    const CDPoint start(m_ptCenter.x + m_dRadiusX, m_ptCenter.y);
    double a = 0.0, b = 0.0;
    POINT c{}, s{};
    double rotation = m_dAngle;
    if (pv.m_bActive) {
        c = PreviewDevicePoint(ctx, m_ptCenter);
        s = PreviewDevicePoint(ctx, start);
        ctx->ToDevice(m_dRadiusX * pv.m_dScale, &a);
        ctx->ToDevice(m_dRadiusY * pv.m_dScale, &b);
        rotation += pv.m_dAngle;
        PreviewRop rop(dc);
        DrawEArcDevice(ctx, dc, m_nLineType, c.x, c.y, s.x, s.y, s.x, s.y, a, b, rotation);
    } else {
        DrawSetPenStyle(dc, 0, w);
        c = ctx->DocToDevicePoint(m_ptCenter);
        s = ctx->DocToDevicePoint(start);
        ctx->ToDevice(m_dRadiusX, &a);
        ctx->ToDevice(m_dRadiusY, &b);
        DrawEArcDevice(ctx, dc, m_nLineType, c.x, c.y, s.x, s.y, s.x, s.y, a, b, rotation);
    }
    EndElementColor(ctx, *this);
    return 1;
}

int CVecEArc::Draw(CDrawCtx* ctx) {
    if (!Ready(ctx)) return 1;
    CDC* dc = ctx->m_pDC;
    const int w = DeviceLineWidth(ctx, m_nWidthClass);
    BeginElementColor(ctx, *this);
    const CDragPreview& pv = DragPreview();
    double a = 0.0, b = 0.0;
    if (pv.m_bActive) {
        const POINT c = PreviewDevicePoint(ctx, m_ptCenter);
        const POINT s = PreviewDevicePoint(ctx, m_ptStart), e = PreviewDevicePoint(ctx, m_ptEnd);
        ctx->ToDevice(m_dRadiusX * pv.m_dScale, &a);
        ctx->ToDevice(m_dRadiusY * pv.m_dScale, &b);
        PreviewRop rop(dc);
        DrawEArcDevice(ctx, dc, m_nLineType, c.x, c.y, s.x, s.y, e.x, e.y, a, b,
                       m_dAngle + pv.m_dAngle);
    } else {
        DrawSetPenStyle(dc, 0, w);
        const POINT c = ctx->DocToDevicePoint(m_ptCenter);
        POINT s = ctx->DocToDevicePoint(m_ptStart), e = ctx->DocToDevicePoint(m_ptEnd);
        if (m_bReversed) std::swap(s, e);
        ctx->ToDevice(m_dRadiusX, &a);
        ctx->ToDevice(m_dRadiusY, &b);
        DrawEArcDevice(ctx, dc, m_nLineType, c.x, c.y, s.x, s.y, e.x, e.y, a, b, m_dAngle);
    }
    EndElementColor(ctx, *this);
    return 1;
}
