// Previews the document draws for others: one layer scaled into a small rectangle (the
// file dialog's and the layer dialog's previews), the selection while a tool drags it,
// and the centre-and-value input of the drawing tools.
#include <algorithm>
#include <cmath>
#include <vector>

#include "document/dlgservice.h"
#include "document/docengines.h"
#include "document/document.h"
#include "elements/drawctx.h"
#include "elements/drawtables.h"
#include "settings/units.h"

namespace {

// Pen, brush, colours and font of an element paint; put back by the destructor.
class CElementPaintState {
public:
    // Each Select call hands back the object it replaces, which is kept so that the destructor can
    // select it again. The DC must therefore outlive this object.
    CElementPaintState(CDC* dc, const CColorTable& colors)
        : m_dc(dc), m_pen(PS_SOLID, 1, colors.GetColor(colors.m_nDefaultColor)) {
        const COLORREF pen = colors.GetColor(colors.m_nDefaultColor);
        m_oldPen = dc->SelectPen(DrawPenFromCache());
        m_oldBrush = dc->SelectBrush(CBrush(colors.m_Background));
        dc->SetBkColor(colors.m_Background);
        dc->SetBkMode(TRANSPARENT);
        dc->SetTextColor(pen);
        dc->SetTextAlign(TA_BOTTOM);
        m_oldFont = dc->SelectFont(SystemFixedFont());
    }
    ~CElementPaintState() {
        // Passing null drops the clip region altogether, which ends the clipping DrawPreview sets
        // up after building this object.
        m_dc->SelectClipRgn(nullptr);
        m_dc->SelectFont(m_oldFont);
        m_dc->SelectBrush(m_oldBrush);
        m_dc->SelectPen(m_oldPen);
    }
    CElementPaintState(const CElementPaintState&) = delete;
    CElementPaintState& operator=(const CElementPaintState&) = delete;

private:
    CDC* m_dc;
    CDrawPenScope m_pen;
    CPen m_oldPen;
    CBrush m_oldBrush;
    LOGFONT m_oldFont;
};

}  // namespace

// Returns the rectangle the picture was fitted into, or an all-zero one when an argument is
// unusable or there is no area to draw. The caller's rect is itself shrunk by 2 on each side.
RECT CQvelDoc::DrawPreview(CDC* dc, RECT* rect, int layer) {
    const CDocEngineScope bound(*this);
    RECT device{};
    if (!dc || !rect || !m_pLayers || layer < 0 || layer >= m_nLayerCount) return device;
    rect->left += 2;
    rect->top += 2;
    rect->right -= 2;
    rect->bottom -= 2;
    const POINT a = dc->DPtoLP(POINT{rect->left, rect->top});
    const POINT b = dc->DPtoLP(POINT{rect->right, rect->bottom});
    const double w = b.x - a.x, h = b.y - a.y;
    int size[2] = {};
    GetRasterSize(size);
    if (size[0] <= 0 || size[1] <= 0 || w <= 0 || h <= 0) return device;
    const double W = size[0], H = size[1];
    const double sx = w / W, sy = h / H;
    // The smaller scale fits both sides and keeps the proportions. For a 400 x 200 area and a 1000
    // x 1000 raster, the scales are 0.4 and 0.2, so s is 0.2 and the picture is 200 x 200.
    // Centring with the margin of 7 gives left 107, right 307, top 7 and bottom 207.
    const double s = sx < sy ? sx : sy;
    device.left = static_cast<LONG>(std::trunc((w - W * s) / 2)) + 7;
    device.right = static_cast<LONG>(std::trunc(device.left + W * s));
    device.top = static_cast<LONG>(std::trunc((h - H * s) / 2)) + 7;
    device.bottom = static_cast<LONG>(std::trunc(device.top + H * s));

    CDrawCtx ctx;
    ctx.m_pDC = dc;
    ctx.m_pOwner = this;
    ctx.m_rcDevice = device;
    ctx.m_dScaleX = ctx.m_dScaleY = s;
    ctx.m_dRasterPerDeviceX = m_dDotsPerMmX / s;
    ctx.m_dRasterPerDeviceY = m_dDotsPerMmY / s;
    // Selected pixels show in the layer's own colour.
    CColorTable& colors = m_settings.m_ColorTable;
    // The colour table belongs to the document's settings, so the borrowed select colour must be
    // put back right after this one draw.
    const int savedSelect = colors.m_nSelectColor;
    colors.m_nSelectColor = m_pLayers[layer].m_nColor;
    m_pLayers[layer].Draw(&ctx, -1);
    colors.m_nSelectColor = savedSelect;

    CElementPaintState state(dc, colors);
    dc->IntersectClipRect(device.left, device.top, device.right, device.bottom);
    // Only the requested layer is flagged for the element passes, while hasRaster below looks at
    // every layer of the document.
    std::vector<int> flags(static_cast<std::size_t>(m_nLayerCount), 0);
    flags[static_cast<std::size_t>(layer)] = 1;
    bool hasRaster = false;
    for (int i = 0; i < m_nLayerCount; ++i) hasRaster = hasRaster || !m_pLayers[i].m_bRasterBlank;
    ctx.m_nSelectMode = 1;
    ctx.m_pLayerFlags = flags.data();
    ctx.m_nLayerFlagCount = m_nLayerCount;
    ctx.m_bHasRaster = hasRaster ? 1 : 0;
    ctx.m_nSelectPass = 0;
    m_elements.Draw(&ctx);
    ctx.m_nSelectPass = 2;
    m_elements.Draw(&ctx);
    // ctx is declared before flags and so outlives it; clearing the pointer keeps it from
    // dangling.
    ctx.m_pLayerFlags = nullptr;
    return device;
}

// Draws the active layer's raster, then the elements in a single pass numbered 1, where
// DrawPreview runs passes 0 and 2. Layers are flagged by their visibility.
void CQvelDoc::DrawToDC(CDrawCtx* ctx) {
    const CDocEngineScope bound(*this);
    CRasterLayer* layer = ActiveLayer();
    if (!ctx || !ctx->m_pDC || !layer) return;
    CDC* dc = ctx->m_pDC;
    layer->Draw(ctx, -1);
    CElementPaintState state(dc, m_settings.m_ColorTable);
    std::vector<int> flags(static_cast<std::size_t>(m_nLayerCount), 0);
    bool hasRaster = false;
    for (int i = 0; i < m_nLayerCount; ++i) {
        flags[static_cast<std::size_t>(i)] = m_pLayers[i].m_bVisible;
        hasRaster = hasRaster || !m_pLayers[i].m_bRasterBlank;
    }
    // The context is the caller's, and flags is freed on return, so the caller's pointer and count
    // are saved here and restored after the draw. The mode, pass and raster fields keep the values
    // set below.
    int* const savedFlags = ctx->m_pLayerFlags;
    const int savedCount = ctx->m_nLayerFlagCount;
    ctx->m_pLayerFlags = flags.data();
    ctx->m_nLayerFlagCount = m_nLayerCount;
    ctx->m_bHasRaster = hasRaster ? 1 : 0;
    ctx->m_nSelectMode = 1;
    ctx->m_nSelectPass = 1;
    // Set after the paint state is built, because its constructor applies the default colour.
    DrawSetColor(dc, RGB(128, 64, 255));
    m_elements.Draw(ctx);
    ctx->m_pLayerFlags = savedFlags;
    ctx->m_nLayerFlagCount = savedCount;
}

// TRUE only when the dialog is accepted with a value or centre that differs from the one passed
// in; otherwise both stay untouched. The selection is cleared in every case, even on cancel.
BOOL CQvelDoc::InputPointValue(CDPoint* centre, double* value) {
    CRasterLayer* layer = ActiveLayer();
    BOOL changed = FALSE;
    if (layer && centre && value && m_pDialogs) {
        double wpx = 0, hpx = 0;
        layer->GetSize(&wpx, &hpx);
        CDPoint size;
        PixelToMm(CDPoint(wpx, hpx), &size);
        const double H = size.y;
        // A zero denominator counts as scale 1, and a zero numerator leaves the limits below
        // unscaled. At 1/50, k is 0.02, so a width of 800 mm allows x up to 40000.
        const double k = m_nScaleDen != 0 ? static_cast<double>(m_nScaleNum) / m_nScaleDen : 1.0;
        CCenterValue v;
        v.unit = m_settings.m_nDisplayUnit;
        v.value = *value;
        v.x = centre->x;
        // The dialog measures y from the opposite edge: with H 500, a centre at 120 is shown as
        // 380, and 500 - 380 turns it back on return.
        v.y = H - centre->y;
        v.dpiX = m_dDpiX;
        v.dpiY = m_dDpiY;
        v.maxX = k != 0 ? size.x / k : size.x;
        v.maxY = k != 0 ? H / k : H;
        if (const std::optional<CCenterValue> chosen = m_pDialogs->CenterValue(v)) {
            v = *chosen;
            // The chosen unit is kept even if nothing else changed, and does not by itself make
            // the result TRUE.
            m_settings.m_nDisplayUnit = v.unit;
            if (v.value != *value || v.x != centre->x || H - v.y != centre->y) {
                *value = v.value;
                *centre = CDPoint(v.x, H - v.y);
                changed = TRUE;
            }
        }
    }
    ClearSelection(TRUE);
    return changed;
}
