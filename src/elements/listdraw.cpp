// The paint of the element list and its rendering into an export bitmap.
#include <utility>

#include "elements/drawctx.h"
#include "elements/drawtables.h"
#include "elements/veclist.h"

namespace {

// Marks the list whose Draw or DrawToDC runs on the context for the length of the call.
class ListMarker {
public:
    // The list found in the context is kept and put back by the destructor, so a list drawn from
    // inside another restores the outer one on every way out. The context is read at once and must
    // not be null.
    ListMarker(CDrawCtx* ctx, const CVecList* list)
        : m_ctx(ctx), m_saved(std::exchange(ctx->m_pListDrawing, list)) {}
    ~ListMarker() { m_ctx->m_pListDrawing = m_saved; }
    ListMarker(const ListMarker&) = delete;
    ListMarker& operator=(const ListMarker&) = delete;
    const CVecList* Saved() const { return m_saved; }

private:
    CDrawCtx* m_ctx;
    const CVecList* m_saved;
};

// Boxes that only touch count as overlapping, and so does a box of no width, such as an upright
// line's. With a.x2 = 10 and b.x1 = 10 the test 10 > 10.000001 fails, so the pair stays. Both
// boxes need x1 <= x2 and y1 <= y2.
bool Overlaps(const CDRect& a, const CDRect& b) {
    constexpr double kTol = 1e-6;
    return !(a.x1 > b.x2 + kTol || b.x1 > a.x2 + kTol || a.y1 > b.y2 + kTol || b.y1 > a.y2 + kTol);
}

bool LayerVisible(const CDrawCtx* ctx, int layer) {
    // Layers past the flags (a damaged file) are not drawn rather than read past them.
    if (!ctx->m_pLayerFlags) return true;
    const int count = ctx->m_nLayerFlagCount > 0 ? ctx->m_nLayerFlagCount : 64;
    return layer >= 0 && layer < count && ctx->m_pLayerFlags[layer] != 0;
}

}  // namespace

int CVecList::Draw(CDrawCtx* ctx) {
    if (!ctx || !ctx->m_pDC) return 1;
    const bool display = ctx->m_pDC->GetDeviceCaps(TECHNOLOGY) == DT_RASDISPLAY;
    ListMarker marker(ctx, this);
    // Only the outermost list asks ShouldDraw; members of a list drawn from within another pass
    // without that test.
    const bool topLevel = marker.Saved() == nullptr;
    const bool cull = !ctx->m_bAllVisible && !DragPreview().m_bActive;
    for (int pass = 0; pass < 2; ++pass) {
        for (int i = 0; i < GetCount(); ++i) {
            CVecElement* e = GetAt(i);
            if (!e) continue;
            if (e->IsGuideline()) {
                if (!m_bShowGuides || !display) continue;
            } else {
                const bool active = e->m_nLayer == ctx->m_nActiveLayer;
                // Pass 0 takes the other layers and pass 1 the active one, which therefore ends up
                // on top. With layer 3 active, a member on layer 3 gives true != false in pass 0
                // and is skipped, then true != true in pass 1 and goes on.
                if (active != (pass == 1) || !LayerVisible(ctx, e->m_nLayer)) continue;
            }
            if (cull && pass == 0) e->m_bDrawn = 0;
            if (topLevel && !ctx->ShouldDraw(e->GetFlags())) continue;
            if (cull) {
                if (pass == 1) e->m_bDrawn = 0;
                // The measure annotation gives no box: it is never culled.
                if (display && e->GetType() != kVecDimension) {
                    // A member rejected here keeps the m_bDrawn of 0 it was just given; one that
                    // is painted gets 1 below. Off a raster display the box is not tested, so a
                    // printer gets members outside the visible part too.
                    CDRect box;
                    if (!e->GetBounds(&box) || !Overlaps(box, ctx->m_rcVisibleDoc)) continue;
                }
            }
            e->Draw(ctx);
            e->m_bDrawn = 1;
        }
    }
    return 1;
}

int CVecList::DrawAll(CDrawCtx* ctx, BOOL textsOnly, BOOL visibleLayersOnly) {
    if (!ctx || !ctx->m_pDC) return 1;
    for (int i = 0; i < GetCount(); ++i) {
        CVecElement* e = GetAt(i);
        if (!e || e->IsGuideline()) continue;
        // Texts and the rest are separate sets: TRUE draws only texts, FALSE everything but texts,
        // so a full picture takes two calls.
        if ((e->GetType() == kVecText) != (textsOnly != 0)) continue;
        if (visibleLayersOnly && !LayerVisible(ctx, e->m_nLayer)) continue;
        e->Draw(ctx);
    }
    return 1;
}

int CVecList::DrawSelected(CDrawCtx* ctx, BOOL textsOnly, BOOL visibleLayersOnly) {
    if (!ctx || !ctx->m_pDC) return 1;
    for (int i = 0; i < GetCount(); ++i) {
        CVecElement* e = GetAt(i);
        if (!e || e->IsGuideline() || !e->IsSelected()) continue;
        if ((e->GetType() == kVecText) != (textsOnly != 0)) continue;
        if (visibleLayersOnly && !LayerVisible(ctx, e->m_nLayer)) continue;
        e->Draw(ctx);
    }
    return 1;
}

int CVecList::DrawToDC(CDrawCtx* ctx, BOOL selectedOnly, BOOL textsOnly, BOOL visibleLayersOnly) {
    if (!ctx || !ctx->m_pDC) return 1;
    CDC* dc = ctx->m_pDC;
    ListMarker marker(ctx, this);
    const CDrawPenScope pen(PS_SOLID, 1, RGB(0, 0, 0));
    dc->SetBkMode(TRANSPARENT);
    const CColorTable& colors = AppSettings().m_ColorTable;
    COLORREF back = colors.m_Background, text = RGB(0, 0, 0);
    if (textsOnly) {
        if (colors.m_nScheme == 1) {
            back = text = colors.GetColor(0);
        } else {
            back = RGB(0, 0, 0);
            text = colors.m_Background;
        }
    }
    dc->SetBkColor(back);
    dc->SetTextColor(text);
    dc->SelectPen(DrawPenFromCache());
    dc->SelectBrush(CBrush(back));
    dc->SetTextAlign(TA_BOTTOM);
    dc->SelectStockObject(SYSTEM_FIXED_FONT);
    ctx->m_nSelectPass = 0;
    ctx->m_bExport = 1;
    if (selectedOnly)
        DrawSelected(ctx, textsOnly, visibleLayersOnly);
    else
        DrawAll(ctx, textsOnly, visibleLayersOnly);
    ctx->m_bExport = 0;
    // Stock objects take the place of the font, brush and pen, so the context does not go on
    // holding the brush chosen above.
    dc->SelectStockObject(SYSTEM_FIXED_FONT);
    dc->SelectStockObject(BLACK_BRUSH);
    dc->SelectStockObject(BLACK_PEN);
    return 1;
}
