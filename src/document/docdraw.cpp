// The document's paint into a device context and its rendering into a one-bit bitmap,
// with the size queries both rely on.
#include <cmath>
#include <cstring>
#include <new>
#include <vector>

#include "document/dibdc.h"
#include "document/docengines.h"
#include "document/document.h"
#include "elements/drawctx.h"
#include "elements/drawtables.h"
#include "elements/filldraw.h"
#include "platform/cmdids.h"
#include "settings/appsettings.h"
#include "settings/settings.h"
#include "settings/units.h"

namespace {

// Screen colour index that PaintColor gives every raster layer, active or not, while the vector
// mode is on.
constexpr int kVectorModeLayerColor = 25;

// The runs the raster layers drew in this paint, for the tinted fills.
CRasterRunView RunsOfThisPaint() {
    // Handed to the elements as a callback, so the record is read when a fill asks for it; the
    // raster layers must therefore be painted before the elements.
    const CRasterRunRecord& r = GetRasterRunRecord();
    CRasterRunView v;
    v.count = r.count;
    v.starts = r.starts;
    v.ends = r.ends;
    v.colors = r.colors;
    return v;
}

// The scan stops at the first fill found and passes over null entries; an empty list gives false.
bool HoldsFill(const CVecList& list) {
    for (int i = 0; i < list.GetCount(); ++i)
        if (const CVecElement* e = list.GetAt(i); e && e->GetType() == kVecFill) return true;
    return false;
}

}  // namespace

// Works on colour indexes and leaves the layer untouched. Printing is decided first, so neither
// the vector mode nor the pale and dark variants reach paper. On screen an inactive layer's index
// is halved and moved up by 18: 6 and 7 both give 21, so neighbouring pairs share one variant.
int CQvelDoc::PaintColor(int color, bool active, const CDC* dc) const {
    if (dc->IsPrinting()) {
        // On paper the black-background scheme's black and white swap back.
        if (m_settings.m_ColorTable.m_nScheme == 1) {
            // The swap folds two indexes into one: 0 and 1 both print as 14, while 14 and 15 both
            // print as 0.
            if (color == 0 || color == 1) return 14;
            if (color == 14 || color == 15) return 0;
        }
        return color;
    }
    if (m_nVectorMode != 0) return kVectorModeLayerColor;
    // The pale or dark variant of the layer's base colour; the active layer keeps its own.
    if (m_settings.m_nColorSettings[0] == 1 && !active) return color / 2 + 18;
    return color;
}

void CQvelDoc::Draw(CDrawCtx* ctx, BOOL noDragPreview) {
    const CDocEngineScope bound(*this);
    if (!ctx || !ctx->m_pDC) return;
    CDC* dc = ctx->m_pDC;
    CRasterDragPreview& preview = RasterDragPreview();
    // The preview flag is shared beyond this paint, so its value is kept and put back before the
    // tool feedback is drawn.
    const BYTE savedPreview = preview.m_bActive;
    if (noDragPreview) preview.m_bActive = 0;

    // Raster layers: the others from the top index down, the active one last.
    int fillMode = HoldsFill(m_elements) ? 1 : -1;
    // The layer draws with its own m_nColor, so the paint colour is lent to it for the call and
    // then put back. With a fill in the list the mode stays 1 up to and including the first layer
    // that has raster, and later layers get 0; without fills it remains -1 throughout.
    auto paintLayer = [&](int i, bool active) {
        CRasterLayer& layer = m_pLayers[i];
        const int saved = layer.m_nColor;
        layer.m_nColor = PaintColor(saved, active, dc);
        layer.Draw(ctx, fillMode);
        if (fillMode == 1 && !layer.IsRasterBlank()) fillMode = 0;
        layer.m_nColor = saved;
    };
    if (m_pLayers) {
        for (int i = m_nLayerCount - 1; i >= 0; --i)
            if (i != m_nActiveLayer && (m_pLayers[i].m_bVisible & 1)) paintLayer(i, false);
        // The active index is checked against the count because it may name no layer; painting
        // this layer last keeps it on top of the others.
        if (m_nActiveLayer >= 0 && m_nActiveLayer < m_nLayerCount &&
            (m_pLayers[m_nActiveLayer].m_bVisible & 1))
            paintLayer(m_nActiveLayer, true);
    }

    const bool rasterDisplay = dc->GetDeviceCaps(TECHNOLOGY) == DT_RASDISPLAY;
    // The grid is a screen aid and does not go to a printer. The shown flag is set as soon as
    // survey mode is on, even when none of the conditions below lets the grid be drawn.
    if (rasterDisplay && m_settings.m_nSurveyMode == 1) {
        m_bSurveyShown = 1;
        const int cmd = GetCurrentCommandId();
        const bool gridTool = cmd == kCmdScaleSetting || cmd == kCmdGridCorrection;
        const int coordMode = m_cmdManager ? m_cmdManager->GetCoordinateMode() : 0;
        if (gridTool || coordMode == 2 || m_bGridValid) DrawSurveyGrid(ctx);
    }

    // The device context for the elements.
    const CColorTable& colors = m_settings.m_ColorTable;
    const COLORREF penColor = colors.GetColor(colors.m_nDefaultColor);
    const CDrawPenScope pen(PS_SOLID, 1, penColor);
    const CPen oldPen = dc->SelectPen(DrawPenFromCache());
    const CBrush oldBrush = dc->SelectBrush(CBrush(colors.m_Background));
    dc->SetBkColor(colors.m_Background);
    dc->SetBkMode(TRANSPARENT);
    dc->SetTextColor(penColor);
    dc->SetTextAlign(TA_BOTTOM);
    const LOGFONT oldFont = dc->SelectFont(SystemFixedFont());

    // At least one entry is allocated, so that the elements get a usable pointer even when the
    // document has no layers.
    std::vector<int> layerFlags(static_cast<std::size_t>(m_nLayerCount > 0 ? m_nLayerCount : 1), 0);
    bool hasRaster = false;
    for (int i = 0; i < m_nLayerCount; ++i) {
        layerFlags[static_cast<std::size_t>(i)] = m_pLayers[i].m_bVisible;
        if (!m_pLayers[i].IsRasterBlank()) hasRaster = true;
    }
    int* const savedFlags = ctx->m_pLayerFlags;
    // The elements are drawn twice: pass 0 here, then pass 1 in the selection colour, which
    // therefore lands on top of the first.
    ctx->m_nSelectPass = 0;
    // The device rectangle names its far corner's pixel, which the clip must keep: a frame
    // drawn along the page's right or bottom edge would vanish otherwise.
    dc->IntersectClipRect(ctx->m_rcDevice.left, ctx->m_rcDevice.top, ctx->m_rcDevice.right + 1,
                          ctx->m_rcDevice.bottom + 1);
    ctx->m_nSelectMode = m_nVectorMode;
    ctx->m_pLayerFlags = layerFlags.data();
    const int savedFlagCount = ctx->m_nLayerFlagCount;
    ctx->m_nLayerFlagCount = static_cast<int>(layerFlags.size());
    ctx->m_bHasRaster = hasRaster ? 1 : 0;
    ctx->m_nActiveLayer = m_nActiveLayer;

    const RasterRunSource savedRuns = ctx->m_pRasterRuns;
    ctx->m_pRasterRuns = RunsOfThisPaint;
    m_elements.Draw(ctx);
    if (rasterDisplay && m_cmdManager) {
        const int cmd = m_cmdManager->GetCurrentCommandId();
        if (cmd >= kCmdMeasureChangeHorizontal && cmd <= kCmdMeasureChangeFree)
            m_cmdManager->DrawAffectedPoints(ctx);
    }
    ctx->m_nSelectPass = 1;
    DrawSetColor(dc, colors.GetColor(colors.m_nSelectColor));
    m_elements.Draw(ctx);

    // The flags lived only for the paint.
    ctx->m_pRasterRuns = savedRuns;
    ctx->m_pLayerFlags = savedFlags;
    ctx->m_nLayerFlagCount = savedFlagCount;
    if (noDragPreview) preview.m_bActive = savedPreview;
    // This comes after the context's flags and the preview are restored, but before the clip is
    // dropped, so the feedback is still confined to the device rectangle.
    if (ctx->m_bToolOverlay && m_cmdManager) m_cmdManager->DrawToolFeedback(ctx);

    dc->SelectClipRgn(nullptr);
    dc->SelectFont(oldFont);
    dc->SelectBrush(oldBrush);
    dc->SelectPen(oldPen);
}

// Bit 4 of `what` asks for the raster, bits 1 and 2 for the elements. `out` is written only at the
// very end, so a FALSE return leaves it as it was.
BOOL CQvelDoc::RenderToDib(CLayerDib* out, int what, BOOL invert, BOOL allLayers) {
    const CDocEngineScope bound(*this);
    CRasterLayer* active = ActiveLayer();
    if (!out || !active) return FALSE;
    double w = 0.0, h = 0.0;
    active->GetSize(&w, &h);
    w = std::trunc(w);
    h = std::trunc(h);
    // The negated comparison also turns away NaN, and the upper limits keep the casts to LONG
    // within range.
    if (!(w >= 1.0 && h >= 1.0) || w > 2147483647.0 || h > 2147483647.0) return FALSE;
    const LONG width = static_cast<LONG>(w), height = static_cast<LONG>(h);
    const std::uint64_t bytes =
        static_cast<std::uint64_t>(DibRowStride(width, 1)) * static_cast<std::uint64_t>(height);
    // The size has to fit the 32-bit biSizeImage. DIB rows are padded to 4 bytes: 2480 pixels take
    // 312 bytes, and 3508 such rows 1,094,496.
    if (bytes > 0xFFFFFFFFull) return FALSE;

    BITMAPINFO1 info{};
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 1;
    info.bmiHeader.biCompression = BI_RGB;
    // Dots per inch become pixels per metre: 400 dpi gives 15748.03, stored as 15748.
    info.bmiHeader.biXPelsPerMeter = static_cast<LONG>(std::trunc(m_dDpiX * 1000.0 / 25.4));
    info.bmiHeader.biYPelsPerMeter = static_cast<LONG>(std::trunc(m_dDpiY * 1000.0 / 25.4));
    info.bmiHeader.biSizeImage = static_cast<DWORD>(bytes);
    const RGBQUAD white{255, 255, 255, 0}, black{0, 0, 0, 0};
    // Index 0 is the background, so the zeroed buffer reads as a white page, or as a black one
    // when inverted.
    info.bmiColors[0] = invert ? black : white;
    info.bmiColors[1] = invert ? white : black;

    std::vector<BYTE> bits;
    try {
        bits.assign(static_cast<std::size_t>(bytes), 0);
    } catch (const std::bad_alloc&) {
        return FALSE;
    }
    CDibSectionDC dc(info, bits.data());

    if (what & 4) {
        // The modes differ from those in Draw: -1 when fills are to be rendered too, otherwise -2.
        // After the first layer with raster it becomes 0 in both cases.
        int fillMode = (what & 1) && HoldsFill(m_elements) ? -1 : -2;
        auto render = [&](CRasterLayer& layer) {
            layer.DrawToDC(&dc, nullptr, nullptr, fillMode);
            if (!layer.IsRasterBlank()) fillMode = 0;
        };
        if (allLayers) {
            // Layers go in rising index order with no special place for the active one, and any
            // nonzero visibility value counts.
            for (int i = 0; i < m_nLayerCount; ++i)
                if (m_pLayers[i].m_bVisible != 0) render(m_pLayers[i]);
        } else {
            // A single-layer rendering takes the active layer even when it is hidden.
            render(*active);
        }
    }

    if ((what & 3) && !m_elements.IsEmpty(TRUE)) {
        int sizeMm[2] = {};
        GetRasterSize(sizeMm);
        std::vector<int> layerFlags(static_cast<std::size_t>(m_nLayerCount), 0);
        bool hasRaster = false;
        for (int i = 0; i < m_nLayerCount; ++i) {
            layerFlags[static_cast<std::size_t>(i)] = m_pLayers[i].m_bVisible;
            if (!m_pLayers[i].IsRasterBlank()) hasRaster = true;
        }
        CDrawCtx ctx;
        ctx.m_pView = nullptr;  // the document keeps no views of its own
        ctx.m_pOwner = this;
        ctx.m_pDC = &dc;
        ctx.m_rcDevice = RECT{0, 0, static_cast<LONG>(std::trunc(sizeMm[0] * m_dDotsPerMmX)),
                              static_cast<LONG>(std::trunc(sizeMm[1] * m_dDotsPerMmY))};
        ctx.m_dScaleX = m_dDotsPerMmX;
        ctx.m_dScaleY = m_dDotsPerMmY;
        // The bitmap has the raster's own resolution, so one device pixel is one raster pixel.
        ctx.m_dRasterPerDeviceX = 1.0;
        ctx.m_dRasterPerDeviceY = 1.0;
        ctx.m_pLayerFlags = layerFlags.data();
        ctx.m_nLayerFlagCount = m_nLayerCount;
        ctx.m_bHasRaster = hasRaster ? 1 : 0;
        // The second argument is true when bit 1 is absent, that is, when the elements were asked
        // for by bit 2 alone.
        m_elements.DrawToDC(&ctx, (what & 1) == 0, invert, allLayers);
    }

    out->info = info;
    out->bits = std::move(bits);
    return TRUE;
}

void CQvelDoc::GetRasterSize(int out[2]) {
    const CDocEngineScope bound(*this);
    out[0] = out[1] = 0;
    if (CRasterLayer* layer = ActiveLayer()) layer->GetSizeMm(out);
    // One missing side is enough to replace both with the paper size less its margins: entries 0
    // and 2 come off the width, 1 and 3 off the height.
    if (out[0] <= 0 || out[1] <= 0) {
        out[0] = static_cast<int>(std::trunc(m_sizePaper.cx - m_dMargin[0] - m_dMargin[2]));
        out[1] = static_cast<int>(std::trunc(m_sizePaper.cy - m_dMargin[1] - m_dMargin[3]));
    }
}

// Unlike GetRasterSize, this has no fallback to the paper: without an active layer a size of zero
// is converted.
void CQvelDoc::GetLayerSizeMm(CDPoint* out) const {
    double w = 0.0, h = 0.0;
    if (const CRasterLayer* layer = ActiveLayer()) layer->GetSize(&w, &h);
    PixelToMm(CDPoint(w, h), out);
}

void CQvelDoc::GetValueRange(int unit, double* min, double* max) const {
    // A scale of 1 to 500 gives 0.002; the cast prevents an integer division that would yield 0.
    // If either term is not positive, the scale counts as 1.
    const double scale = m_nScaleNum > 0 && m_nScaleDen > 0
                             ? static_cast<double>(m_nScaleNum) / m_nScaleDen
                             : 1.0;
    LengthValueRange(unit, m_dDpiX, scale, min, max);
}
