// Element drawing. The shapes other than the guideline are not wired to the drawing
// context yet: until they are, their Draw reports 0 (nothing drawn); a drawn element
// always reports 1.
#include "elements/arc.h"
#include "elements/dimension.h"
#include "elements/drawctx.h"
#include "elements/drawtables.h"
#include "elements/fill.h"
#include "elements/line.h"
#include "elements/polyline.h"
#include "elements/text.h"

int CVecLine::Draw(CDrawCtx*) { return 0; }

// A dash-dot line between the two points, in the selection colour when selected, else
// in the guideline colour. Whether guidelines are drawn at all is the list's decision.
int CVecCLine::Draw(CDrawCtx* ctx) {
    if (!ctx || !ctx->m_pDC) return 0;
    const int index = IsSelected() ? g_ColorTable.m_nSelectColor : g_ColorTable.m_nGuideColor;
    CDC* dc = ctx->m_pDC;
    const CPen old = dc->SelectPen(CPen(PS_DASHDOT, 0, g_ColorTable.GetColor(index)));
    dc->MoveTo(ctx->DocToDevicePoint(m_ptStart));
    dc->LineTo(ctx->DocToDevicePoint(m_ptEnd));
    dc->SelectPen(old);
    return 1;
}

int CVecArrow::Draw(CDrawCtx*) { return 0; }
int CVecArc::Draw(CDrawCtx*) { return 0; }
int CVecCircle::Draw(CDrawCtx*) { return 0; }
int CVecOval::Draw(CDrawCtx*) { return 0; }
int CVecEArc::Draw(CDrawCtx*) { return 0; }
int CVecText::Draw(CDrawCtx*) { return 0; }
int CVecPolyline::Draw(CDrawCtx*) { return 0; }
int CVecDimension::Draw(CDrawCtx*) { return 0; }
int CVecFill::Draw(CDrawCtx*) { return 0; }
