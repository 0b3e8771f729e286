/*
 * Keeps a drawing's page, resolution, raster layers, vector elements and undo history consistent,
 * and carries out the commands that change them. The paper in millimetres and the resolution give
 * the pixel size of the layers' rasters, and the same dots-per-millimetre factors convert points
 * between the two units. Work that may touch layer images runs inside a CDocEngineScope for the
 * document owning them. The vector mode decides whether selection queries look at the element list
 * or at a raster layer. Commands enter at OnCmdMsg, where the command manager gets the first
 * chance and the document the second.
 */
#include "document/document.h"

#include "elements/dimension.h"
#include "platform/strings.h"

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "document/convdriver.h"
#include "document/docengines.h"
#include "document/dlgservice.h"
#include "document/tiffwriter.h"
#include "platform/cmdids.h"
#include "platform/msgbox.h"

#include "settings/appsettings.h"
#include "settings/settings.h"
#include "settings/units.h"

namespace {

// Long and short sides; each size halves the next larger one, rounded down.
constexpr int kPaperSides[12][2] = {
    {210, 148}, {297, 210}, {420, 297}, {594, 420}, {840, 594},  {1188, 840},
    {257, 182}, {364, 257}, {514, 364}, {728, 514}, {1028, 728}, {1456, 1028},
};

// Four pixels of a 96-dpi screen, for want of a screen to measure.
constexpr double kScreenMmPerPixel = 25.4 / 96.0;

}  // namespace

// Process-wide: every document of the process cuts into and pastes from one clipboard.
CAppClipboard g_clipboard;

// The application supplies the lookup as a callback. Calling an empty std::function would throw,
// so a callback not set yet yields null, and callers must test for it.
CQvelDoc* GetActiveDocument() {
    const std::function<CQvelDoc*()>& source = CommandUi().activeDocument;
    return source ? source() : nullptr;
}

// An index out of range, or a document whose layers are released, counts as not shown.
BOOL CQvelDoc::IsLayerShown(int layer) const {
    if (!m_pLayers || layer < 0 || layer >= m_nLayerCount) return FALSE;
    return m_pLayers[layer].m_bVisible != 0;
}

BOOL CQvelDoc::DimensionInfo(CDimensionDocInfo* out) const {
    if (!out) return FALSE;
    out->scaleNum = m_nScaleNum;
    out->scaleDen = m_nScaleDen;
    out->dpiX = m_dDpiX;
    return TRUE;
}

// The result is always usable: with no frame registered, one shared static CDocFrame stands in, so
// callers chain calls without a test.
CDocFrame& GetDocFrame() {
    static CDocFrame none;
    CDocFrame* frame = CommandUi().docFrame;
    return frame ? *frame : none;
}

// Only stores the handle; ApplyToolCursor puts it on the frame.
void CQvelDoc::SetCursorStd(UINT id) { m_hCursor = GetDocFrame().LoadStandardCursor(id); }

void CQvelDoc::SetCursorRes(UINT id) { m_hCursor = GetDocFrame().LoadCursorResource(id); }

// FALSE means that no command is running or no cursor is loaded, and the frame's cursor is left
// alone.
BOOL CQvelDoc::ApplyToolCursor() {
    if (GetCurrentCommandId() == 0 || !m_hCursor) return FALSE;
    CDocFrame& frame = GetDocFrame();
    if (frame.GetCursor() != m_hCursor) frame.SetCursor(m_hCursor);
    return TRUE;
}

// Paper 1 gives 297 and 210. An index outside 0 to 11 leaves both outputs unwritten, and
// UpdatePaperSize takes that refusal as a custom size.
BOOL GetStandardPaperSides(int paper, int* longSide, int* shortSide) {
    if (paper < 0 || paper >= 12) return FALSE;
    *longSide = kPaperSides[paper][0];
    *shortSide = kPaperSides[paper][1];
    return TRUE;
}


CQvelDoc::CQvelDoc() : CQvelDoc(AppSettings()) {}

// The order counts: UpdatePaperSize reads the paper fields and UpdateDotsPerMm the resolution, so
// each follows its inputs. No layer exists yet; CreateLayers makes them later.
CQvelDoc::CQvelDoc(CAppSettings& settings)
    : m_engines(std::make_unique<CDocEngines>()), m_settings(settings) {
    m_engines->conversion.SetDocument(this);
    m_elements.SetOwner(this);
    const CPaperSettings& ps = m_settings.m_PaperSettings;
    m_nPaper = ps.m_nPaper;
    m_nCustomWidth = ps.m_nWidth;
    m_nCustomHeight = ps.m_nHeight;
    m_nOrientation = ps.m_nOrientation;
    m_dMargin[0] = ps.m_dMarginLeft;
    m_dMargin[1] = ps.m_dMarginTop;
    m_dMargin[2] = ps.m_dMarginRight;
    m_dMargin[3] = ps.m_dMarginBottom;
    UpdatePaperSize();
    m_dDpiX = m_dDpiY = m_settings.m_dDefaultResolution;
    UpdateDotsPerMm();
    // Four screen pixels are about 1.06 mm; GetSelectionRect uses this as the least half-width and
    // half-height of a vector selection.
    m_dMinSelHalf = kScreenMmPerPixel * 4.0;
}

CQvelDoc::~CQvelDoc() {
    // The layers give their images back to the document's engines, which outlive them;
    // so do the layers the undo history keeps (a deleted layer, say).
    const CDocEngineScope bound(*this);
    // Both are released by hand because members are destroyed after this body, when the engine
    // scope has already ended.
    m_undo.Reset();
    m_pLayers.reset();
}

// Orientation 1 lays the long side across: paper 1 becomes 297 wide and 210 high, otherwise 210
// wide and 297 high.
void CQvelDoc::UpdatePaperSize() {
    int longSide = 0, shortSide = 0;
    if (GetStandardPaperSides(m_nPaper, &longSide, &shortSide)) {
        m_sizePaper =
            m_nOrientation == 1 ? CPaperSize{longSide, shortSide} : CPaperSize{shortSide, longSide};
    } else {
        // A custom size is held as it reads in orientation 1 and is swapped for the other: 500 by
        // 300 turns into 300 by 500. The two sides are not sorted by length.
        m_sizePaper = m_nOrientation == 1 ? CPaperSize{m_nCustomWidth, m_nCustomHeight}
                                          : CPaperSize{m_nCustomHeight, m_nCustomWidth};
    }
}

// An inch is 25.4 mm, so 400 dpi gives about 15.748 dots per millimetre. Call this after each
// change of the resolution, or conversions and new rasters keep the old scale.
void CQvelDoc::UpdateDotsPerMm() {
    m_dDotsPerMmX = m_dDpiX / 25.4;
    m_dDotsPerMmY = m_dDpiY / 25.4;
}

void CQvelDoc::ResetSurvey() {
    m_nSurveyOffsetX = 0;
    m_nSurveyOffsetY = 0;
    m_dSurveyOriginX = 0.0;
    // Taken from the paper height, so the paper size must be settled before the reset.
    m_dSurveyOriginY = static_cast<double>(m_sizePaper.cy);
    m_bSurveyShown = 0;
    m_dSurveyAngle = 0.0;
    m_bSurveyFlip = 1;
    m_nGridX = 100;
    m_nGridY = 100;
}

// Replaces the whole array, so pointers to earlier layers become invalid. A count out of range
// leaves the present layers untouched. The new layers still need CreateRaster.
BOOL CQvelDoc::CreateLayers(int count) {
    if (count < 1 || count > kMaxLayers) return FALSE;
    const CDocEngineScope bound(*this);
    m_pLayers = std::make_unique<CRasterLayer[]>(count);
    m_nLayerCount = count;
    m_nActiveLayer = 0;
    return TRUE;
}

// Tries the special cases in turn, restore, copy of the active document, start-up, before it asks
// the user. A cancelled dialog returns FALSE, so no document comes of it.
BOOL CQvelDoc::OnNewDocument() {
    if (m_bBackupBusy) return NewForRestore();
    CCommandUi& ui = CommandUi();
    if (ui.newDocMode == 1) return NewLikeActive();
    if (!ui.startupNewDone) {
        // The framework's empty document at start-up: no window opens.
        ui.startupNewDone = TRUE;
        return FALSE;
    }
    SetCursorStd(kCursorArrow);
    // The dialog opens with the stored settings, and InitNewDrawing writes the choice back to
    // them, so the next new drawing starts from the last one accepted.
    CNewDocumentValues v;
    const CPaperSettings& ps = m_settings.m_PaperSettings;
    v.dpi = m_settings.m_dDefaultResolution;
    v.paper = ps.m_nPaper;
    v.customWidth = ps.m_nWidth;
    v.customHeight = ps.m_nHeight;
    v.orientation = ps.m_nOrientation;
    v.margins[0] = ps.m_dMarginLeft;
    v.margins[1] = ps.m_dMarginTop;
    v.margins[2] = ps.m_dMarginRight;
    v.margins[3] = ps.m_dMarginBottom;
    if (!m_pDialogs) return FALSE;
    const std::optional<CNewDocumentValues> chosen = m_pDialogs->NewDocument(v);
    if (!chosen) return FALSE;
    return InitNewDrawing(*chosen);
}

// The settings are stored before anything that can fail, so the choice is remembered even when the
// raster cannot be made.
BOOL CQvelDoc::InitNewDrawing(const CNewDocumentValues& v) {
    const CDocEngineScope bound(*this);
    m_settings.m_dDefaultResolution = v.dpi;
    CPaperSettings& ps = m_settings.m_PaperSettings;
    ps.m_nPaper = v.paper;
    ps.m_nOrientation = v.orientation;
    ps.m_nWidth = v.customWidth;
    ps.m_nHeight = v.customHeight;
    ps.m_dMarginLeft = v.margins[0];
    ps.m_dMarginTop = v.margins[1];
    ps.m_dMarginRight = v.margins[2];
    ps.m_dMarginBottom = v.margins[3];

    m_nPaper = v.paper;
    m_nOrientation = v.orientation;
    m_nCustomWidth = v.customWidth;
    m_nCustomHeight = v.customHeight;
    for (int i = 0; i < 4; ++i) m_dMargin[i] = v.margins[i];
    UpdatePaperSize();
    ResetSurvey();
    m_dDpiX = m_dDpiY = m_settings.m_dDefaultResolution;
    m_nScaleNum = m_nScaleDen = 1;
    UpdateDotsPerMm();
    if (!CreateLayers(1)) return FALSE;
    // Whole pixels, cut off rather than rounded by the raster kit.
    const double w = std::trunc((m_sizePaper.cx - m_dMargin[0] - m_dMargin[2]) * m_dDotsPerMmX);
    // At 400 dpi, a height of 297 mm less two margins of 10 mm is 277 mm, or 4362.2 pixels, cut to
    // 4362.
    const double h = std::trunc((m_sizePaper.cy - m_dMargin[1] - m_dMargin[3]) * m_dDotsPerMmY);
    CRasterLayer& layer = m_pLayers[0];
    if (!layer.CreateRaster(w, h, m_dDpiX, m_dDpiY)) return FALSE;
    layer.SetName("LAYER1");
    layer.m_nColor = 0;
    // The views and the default tool start only once the layer has its raster; a failure above
    // returns before either.
    SendViewsReset();
    StartDefaultSelection();
    return TRUE;
}

// The temporary restore makes the document and then fills it from the backup: one
// unnamed layer at the present paper, whether or not its raster could be made.
BOOL CQvelDoc::NewForRestore() {
    const CDocEngineScope bound(*this);
    if (!CreateLayers(1)) return FALSE;
    UpdateDotsPerMm();
    const double w = std::trunc((m_sizePaper.cx - m_dMargin[0] - m_dMargin[2]) * m_dDotsPerMmX);
    const double h = std::trunc((m_sizePaper.cy - m_dMargin[1] - m_dMargin[3]) * m_dDotsPerMmY);
    m_pLayers[0].CreateRaster(w, h, m_dDpiX, m_dDpiY);
    m_pLayers[0].m_nColor = 0;
    return TRUE;
}

// The conversion commands' new document: the active document's page, resolution, scale
// and layers (names and colours), every raster empty.
BOOL CQvelDoc::NewLikeActive() {
    CQvelDoc* src = GetActiveDocument();
    // A document cannot be its own model, since CreateLayers would destroy the layers still to be
    // copied from.
    if (!src || src == this || !src->m_pLayers || src->m_nLayerCount < 1) return FALSE;
    m_nPaper = src->m_nPaper;
    m_nCustomWidth = src->m_nCustomWidth;
    m_nCustomHeight = src->m_nCustomHeight;
    m_nOrientation = src->m_nOrientation;
    for (int i = 0; i < 4; ++i) m_dMargin[i] = src->m_dMargin[i];
    m_dMinSelHalf = src->m_dMinSelHalf;
    int sizeMm[2] = {};
    {
        // The source's layer is asked under the source's engines; the inner block ends that scope
        // before this document's own one begins.
        const CDocEngineScope bound(*src);
        src->m_pLayers[0].GetSizeMm(sizeMm);
    }
    const CDocEngineScope bound(*this);
    m_sizePaper = CPaperSize{sizeMm[0], sizeMm[1]};
    src->m_pLayers[0].GetResolution(&m_dDpiX, &m_dDpiY);
    m_nScaleNum = src->m_nScaleNum;
    m_nScaleDen = src->m_nScaleDen;
    UpdateDotsPerMm();
    if (!CreateLayers(src->m_nLayerCount)) return FALSE;
    // No margins come off here, unlike in InitNewDrawing, because the size was read from the
    // source's first layer and not from its paper.
    const double w = std::trunc(m_sizePaper.cx * m_dDotsPerMmX);
    const double h = std::trunc(m_sizePaper.cy * m_dDotsPerMmY);
    for (int i = 0; i < m_nLayerCount; ++i) {
        CRasterLayer& layer = m_pLayers[i];
        // A layer whose raster cannot be made is passed over without its name and colour, but
        // keeps its place, so the indices still match the source.
        if (!layer.CreateRaster(w, h, m_dDpiX, m_dDpiY)) continue;
        layer.m_nColor = src->m_pLayers[i].m_nColor;
        layer.SetName(src->m_pLayers[i].GetName());
    }
    SendViewsReset();
    return TRUE;
}

void CQvelDoc::OnCloseDocument() {
    {
        const CDocEngineScope bound(*this);
        m_pLayers.reset();
    }
    // The count must fall to zero with the array: ClearSelection loops by the count alone and
    // would otherwise index a null pointer.
    m_nLayerCount = 0;
    m_nActiveLayer = 0;
    UnlockFiles();
    // The layer box shows whichever document is active now.
    GetDocFrame().RefreshLayerCombo();
}

void CQvelDoc::ActivateLayerRaster() {
    const CDocEngineScope bound(*this);
    if (CRasterLayer* layer = ActiveLayer()) layer->AttachImages();
}

void CQvelDoc::SetActiveLayer(int index, BOOL redraw) {
    const CDocEngineScope bound(*this);
    const int running = GetCurrentCommandId();
    // Grid correction refuses only a layer with a blank raster, whereas multi-point correction
    // below refuses every change.
    if (running == kCmdGridCorrection && index >= 0 && index < m_nLayerCount &&
        m_pLayers[index].IsRasterBlank()) {
        MessageBoxUtf8(
            "方眼補正コマンド実行中はラスターデータの無いレイヤへアクティブレイヤを"
            "変更できません。",
            MB_OK | MB_ICONWARNING);
        // The user has already picked another entry in the layer box; refreshing it brings back
        // the layer that is still active.
        RefreshLayerCombo();
        return;
    }
    if (running == kCmdMultiPointCorrect) {
        MessageBoxUtf8("多点補正コマンド実行中はアクティブレイヤを変更できません。",
                       MB_OK | MB_ICONWARNING);
        RefreshLayerCombo();
        return;
    }
    if (!m_pLayers || index < 0 || index >= m_nLayerCount) return;
    // The layer being left is cleared with the same call as in ClearSelection. If that reports a
    // change, the views are redrawn even though the caller did not ask for it.
    if (index != m_nActiveLayer && m_nActiveLayer >= 0 && m_nActiveLayer < m_nLayerCount &&
        m_pLayers[m_nActiveLayer].SelectAll(1, 1))
        redraw = TRUE;
    m_nActiveLayer = index;
    RefreshLayerCombo();
    if (redraw) UpdateAllViews();
}

int CQvelDoc::Rasterize() {
    CRasterLayer* layer = ActiveLayer();
    if (!layer) return 0;
    const std::string work = GetWarpWorkFilePath();
    // Two passes: the lines, arcs and fills first, then the texts, which are drawn
    // white on black and written back inverted so that their ink lands black as well.
    BOOL written = FALSE;
    for (int pass = 0; pass < 2; ++pass) {
        CLayerDib dib;
        // Lack of memory ends the run in either pass with the elements still in the list, because
        // they are taken out only after the second file is written.
        if (!RenderToDib(&dib, 2, pass, FALSE)) {
            MessageBoxId(kMsgNoMemory, MB_ICONWARNING);
            return 0;
        }
        written = WriteTiffFile(work.c_str(), dib.info, dib.bits.data(), m_dDpiX, m_dDpiY,
                                kTiffCompressionG4, pass);
        if (!written) {
            MessageBoxId(kMsgRasterWriteError, MB_ICONWARNING);
            continue;
        }
        if (pass == 0) {
            if (!layer->PasteSelectionFromFile(work.c_str()))
                MessageBoxId(kMsgRasterWriteError, MB_ICONWARNING);
            continue;
        }
        // The drawn elements are now raster: they leave the list for good.
        m_elements.TakeSelected(&m_selInfo);
        layer->PasteSelectionFromFile(work.c_str());
        layer->SelectAll(1, 1);
    }
    return written ? 1 : 0;
}

void CQvelDoc::OnEditUndo() {
    const CDocEngineScope bound(*this);
    SetModifiedFlag(1);
    int done;
    {
        // The inner block takes the wait cursor away before the views are redrawn.
        CWaitCursor wait;
        done = m_undo.Undo();
    }
    if (done) RedrawAllViews(this, 0, nullptr);
}

void CQvelDoc::OnEditRedo() {
    const CDocEngineScope bound(*this);
    SetModifiedFlag(1);
    int done;
    {
        CWaitCursor wait;
        done = m_undo.Redo();
    }
    if (done) RedrawAllViews(this, 0, nullptr);
}

// ---- conversions ----------------------------------------------------------------------------
void CQvelDoc::PixelToMm(const CDPoint& px, CDPoint* out) const {
    *out = CDPoint(px.x / m_dDotsPerMmX, px.y / m_dDotsPerMmY);
}

// Each corner is converted by itself, x and y with their own factors, so unequal resolutions come
// out right.
void CQvelDoc::PixelRectToMm(const double px[4], CDRect* out) const {
    CDPoint a, b;
    PixelToMm(CDPoint(px[0], px[1]), &a);
    PixelToMm(CDPoint(px[2], px[3]), &b);
    *out = CDRect(a.x, a.y, b.x, b.y);
}

// The target needs room for n points. Converting in place works, since both coordinates are read
// before the result is assigned.
void CQvelDoc::MmToPixels(int n, const CDPoint src[], CDPoint dst[]) const {
    for (int i = 0; i < n; ++i) MmToPixel(src[i], &dst[i]);
}

// The result keeps its fraction: at 400 dpi, 10 mm becomes about 157.48 pixels, and rounding is
// left to the caller.
void CQvelDoc::MmToPixel(const CDPoint& mm, CDPoint* out) const {
    *out = CDPoint(mm.x * m_dDotsPerMmX, mm.y * m_dDotsPerMmY);
}

// ---- selection --------------------------------------------------------------------------------
BOOL CQvelDoc::GetSelectionRect(CDRect* out, int layer) {
    // The layer index matters only in raster mode, and the raster rectangle gets no minimum size.
    // On FALSE the output is not written.
    if (m_nVectorMode == 0) {
        if (!m_pLayers || layer < 0 || layer >= m_nLayerCount) return FALSE;
        double px[4] = {};
        if (!m_pLayers[layer].GetSelectionBounds(px)) return FALSE;
        PixelRectToMm(px, out);
        return TRUE;
    }
    if (m_selInfo.m_nSelTotal == 0) return FALSE;
    CDRect box;
    if (!m_elements.GetSelectedBounds(&box)) return FALSE;
    // A point-like selection still gives a box of eight screen pixels.
    const double w = (box.x2 - box.x1) / 2.0, h = (box.y2 - box.y1) / 2.0;
    // Both sides move out equally, so the centre stays: a box 1 mm wide has a half-width of 0.5,
    // gains about 0.56 on each side and ends about 2.12 mm wide.
    if (w < m_dMinSelHalf) {
        box.x1 -= m_dMinSelHalf - w;
        box.x2 += m_dMinSelHalf - w;
    }
    if (h < m_dMinSelHalf) {
        box.y1 -= m_dMinSelHalf - h;
        box.y2 += m_dMinSelHalf - h;
    }
    *out = box;
    return TRUE;
}

// In vector mode an empty selection returns 0 without a redraw. In raster mode all layers are
// cleared, not just the active one, and the result is 1 whether or not anything was selected.
int CQvelDoc::ClearSelection(BOOL redraw) {
    int result;
    if (m_nVectorMode != 0) {
        if (m_selInfo.m_nSelTotal == 0) return 0;
        result = m_elements.SelectAll(TRUE, &m_selInfo);
    } else {
        for (int i = 0; i < m_nLayerCount; ++i) m_pLayers[i].SelectAll(1, 1);
        result = 1;
    }
    if (result && redraw) UpdateAllViews();
    return result;
}

BOOL CQvelDoc::HasSelection(int layer, BOOL withoutGuidelines) const {
    if (m_nVectorMode != 0) {
        // Three selected elements that are all guidelines count as no selection here.
        if (withoutGuidelines) return m_selInfo.m_nSelTotal - m_selInfo.m_nSelGuidelines > 0;
        return m_selInfo.m_nSelTotal > 0;
    }
    if (!m_pLayers || layer < 0 || layer >= m_nLayerCount) return FALSE;
    return m_pLayers[layer].HasSelection() ? TRUE : FALSE;
}

// Goes half the diagonal from the first corner: for (0, 0) and (6, 8) the diagonal is 10, and 5
// along it gives (3, 4). In raster mode the active layer's selection is used.
BOOL CQvelDoc::GetSelectionCenter(CDPoint* out) {
    CDRect r;
    if (!GetSelectionRect(&r, m_nActiveLayer)) return FALSE;
    const double dx = r.x2 - r.x1, dy = r.y2 - r.y1;
    const double d = std::hypot(dx, dy);
    // The middle of the rectangle; a rectangle of no extent is its own corner (the
    // direction towards the second corner would divide by zero).
    if (d == 0.0) {
        *out = CDPoint(r.x1, r.y1);
        return TRUE;
    }
    *out = CDPoint(r.x1 + dx / d * (d / 2.0), r.y1 + dy / d * (d / 2.0));
    return TRUE;
}

BOOL CQvelDoc::IsListEmpty(BOOL all) const { return m_elements.IsEmpty(all); }

// ---- command routing ----------------------------------------------------------------------------
BOOL CQvelDoc::OnCmdMsg(UINT id, int code) {
    const CDocEngineScope bound(*this);
    if (code == 0) GetDocFrame().OnDocCommand(id);
    // A command the manager takes ends here, without a stamp or a notice to the tool.
    if (m_cmdManager && m_cmdManager->OnCmdMsg(id, code)) return TRUE;
    // Undo, redo, delete, cut, paste, the selection, layer and mode commands all come this
    // way; a tool waiting between two picks must not go on with an element they took away
    // or a selection they changed. Commands that leave all that as it was (the point mode,
    // settings) do not disturb the tool.
    const std::uint64_t before = m_cmdManager && code == 0 ? ToolStateStamp() : 0;
    const BOOL done = OnDocumentCommand(id, code);
    // The first stamp was taken under the same conditions, so the 0 standing in for a skipped one
    // is not compared. A command the document did not handle sends no notice.
    if (done && code == 0 && m_cmdManager && ToolStateStamp() != before)
        m_cmdManager->NotifyDocumentChanged();
    return done;
}

// Stamps are only good for comparison within one run, as they contain addresses. The order of the
// elements counts too, but their geometry is not mixed in; state that a tool newly depends on must
// be added here.
std::uint64_t CQvelDoc::ToolStateStamp() const {
    // FNV-1a over what the running tool reads: each element's address, id and flags (an
    // undo puts clones back, at new addresses), the mode and the layers' visibility.
    std::uint64_t h = 1469598103934665603ull;
    const auto mix = [&h](std::uint64_t v) {
        h ^= v;
        // Unsigned arithmetic wraps at 64 bits, so the overflow is well defined.
        h *= 1099511628211ull;
    };
    mix(static_cast<std::uint64_t>(m_elements.GetCount()));
    for (int i = 0; i < m_elements.GetCount(); ++i) {
        const CVecElement* e = m_elements.GetAt(i);
        mix(reinterpret_cast<std::uintptr_t>(e));
        // The id fills the upper 32 bits and the flags the lower: id 5 with flags 1 gives
        // 0x500000001. The casts through unsigned keep a negative value from spreading its sign
        // into the other half. A null entry mixes in 0.
        mix(e ? static_cast<std::uint64_t>(static_cast<unsigned>(e->m_nId)) << 32 |
                    static_cast<unsigned>(e->m_nFlags)
              : 0);
    }
    mix(static_cast<std::uint64_t>(m_nVectorMode));
    mix(static_cast<std::uint64_t>(m_nActiveLayer));
    mix(static_cast<std::uint64_t>(m_nLayerCount));
    for (int i = 0; m_pLayers && i < m_nLayerCount; ++i)
        mix(static_cast<std::uint64_t>(m_pLayers[i].m_bVisible));
    return h;
}

// 0 stands for no running command, also when there is no command manager.
int CQvelDoc::GetCurrentCommandId() const {
    return m_cmdManager ? m_cmdManager->GetCurrentCommandId() : 0;
}

void CQvelDoc::StartDefaultSelection() {
    if (m_cmdManager) m_cmdManager->StartDefaultSelection();
}

void CQvelDoc::StartMoveResizeTool() {
    if (m_cmdManager) m_cmdManager->StartMainTool(kCmdMoveResize);
}

// Any vector element is enough to enable the command, whatever the active layer holds. Without
// elements, the active layer must exist and have a raster that is not blank.
BOOL CQvelDoc::OnUpdateConvertSingle() const {
    if (!m_settings.m_bSettingsLoaded || !m_pLayers) return FALSE;
    if (m_elements.GetCount() > 0) return TRUE;
    const int a = m_nActiveLayer;
    return a >= 0 && a < m_nLayerCount && !m_pLayers[a].IsRasterBlank();
}
