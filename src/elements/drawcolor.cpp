/*
 * Decides the colour an element is drawn in by a fixed order of precedence. Selection wins, then
 * the grey of raster mode, then the default for a colour index out of range; only after these do
 * layer, band and printing rules apply.
 */
#include "elements/drawctx.h"
#include "elements/drawtables.h"
#include "elements/element.h"
#include "settings/appsettings.h"

namespace {
constexpr int kGreyColor = 17;
constexpr int kPaleColorBase = 18;
}  // namespace

DWORD CVecElement::GetDrawColor(CDrawCtx* ctx) const { return GetDrawColor(ctx, true); }

DWORD CVecElement::GetDrawColor(CDrawCtx* ctx, bool paleOtherLayers) const {
    const CAppSettings& s = AppSettings();
    const CColorTable& table = s.m_ColorTable;
    if (IsSelected()) return table.GetColor(table.m_nSelectColor);
    const bool printing = ctx && ctx->m_pDC && ctx->m_pDC->IsPrinting();
    // Raster selection mode greys out every element on screen.
    if (ctx && ctx->m_nSelectMode == 0 && !printing) return table.GetColor(kGreyColor);
    // This test also bounds the pale index below: 0 to 16 halve to 0 to 8, so neighbouring colours
    // share a pale entry.
    if (m_nColor < 0 || m_nColor > 16) return table.GetColor(table.m_nDefaultColor);
    COLORREF color;
    if (paleOtherLayers && s.m_nColorSettings[1] != 0 && ctx && m_nLayer != ctx->m_nActiveLayer)
        color = table.GetColor(kPaleColorBase + m_nColor / 2);
    else if (ctx && ctx->m_bBandRaster && ctx->m_bBandVector)
        color = table.GetColor(0);
    else
        color = table.GetColor(m_nColor);
    // A black-background scheme prints on white paper: black and white change places.
    if (printing && s.m_nColorSettings[4] == 1) {
        // The test is on the element's own index, so the exchange also overrides a pale or band
        // colour chosen above.
        if (m_nColor == 0 || m_nColor == 1)
            color = table.GetColor(14);
        else if (m_nColor == 14 || m_nColor == 15)
            color = table.GetColor(0);
    }
    return color;
}
