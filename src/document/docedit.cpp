// The document's editing commands: selection and its modes, cut, copy, paste and delete
// in either selection mode, the raster commands (turns, flips, inversion, rasterize,
// smoothing, edge editing, resize of all data), the line style of the selection and the
// layer table. Every change is wrapped in one undo step of the document's manager.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "document/cmdrow.h"
#include "document/convdriver.h"
#include "document/dlgservice.h"
#include "document/docengines.h"
#include "document/document.h"
#include "platform/cmdids.h"
#include "platform/msgbox.h"
#include "platform/strings.h"
#include "rastkit/rastfile.h"
#include "rastkit/rastkit.h"
#include "settings/appsettings.h"
#include "settings/settings.h"
#include "settings/units.h"

namespace {

constexpr double kPi = 3.141592653589793;

// The command bar's lock message for the life of a dialog.
class CBarLock {
public:
    explicit CBarLock(const char* utf8) { GetDocFrame().SetLockMessage(utf8); }
    ~CBarLock() { GetDocFrame().SetLockMessage(nullptr); }
    CBarLock(const CBarLock&) = delete;
    CBarLock& operator=(const CBarLock&) = delete;
};

// The list the turns and flips of the selected elements go through.
CVecList& TempList() {
    static CVecList list;
    return list;
}

void Redraw(CQvelDoc* doc, const CDRect* r) { RedrawAllViews(doc, r ? 1 : 0, r); }

// What the selection covers on the screen, to be painted again once it goes. A raster
// selection's bounds name its last row and column, whose pixels end one raster pixel past
// where that corner is mapped; and a paint draws the raster from the whole pixel at its
// clip's corner, so the picture can lie up to one more raster pixel right of and below
// its mapped place. Without both, a row or column of the selection colour stays on the
// screen wherever a raster pixel is wider than the redraw's margin.
BOOL SelectionArea(CQvelDoc& doc, CDRect* r) {
    if (!doc.GetSelectionRect(r, doc.m_nActiveLayer)) return FALSE;
    if (!doc.m_nVectorMode && doc.m_dDotsPerMmX > 0 && doc.m_dDotsPerMmY > 0) {
        r->x2 += 2.0 / doc.m_dDotsPerMmX;
        r->y2 += 2.0 / doc.m_dDotsPerMmY;
    }
    return TRUE;
}

// Takes the selected elements out of the list and releases them.
int DestroySelected(CVecList& list, CVecSelInfo* stats) {
    list.TakeSelected(stats);
    return 1;
}

}  // namespace

BOOL CQvelDoc::OnDocumentCommand(UINT id, int code) {
    if (code != 0) return FALSE;
    const CCommand* cmd = FindCommand(id);
    if (!cmd || !cmd->docRun) return FALSE;
    cmd->docRun(*this, *cmd);
    return TRUE;
}

void CQvelDoc::OnClearSelection() {
    SetModifiedFlag(1);
    ClearSelection(TRUE);
}

void CQvelDoc::OnInvertWait() {
    CWaitCursor wait;
    OnInvert();
}

void CQvelDoc::OnScaling() {
    SetModifiedFlag(1);
    CRasterLayer* layer = ActiveLayer();
    if (layer && layer->m_hSelection) {
        double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
        rastGetImageBounds(layer->m_hSelection, &x0, &y0, &x1, &y1);
        layer->ScaleSelection(2.0, 2.0, CDPoint(x0, y0), 0);
    }
    Redraw(this, nullptr);
}

void CQvelDoc::OnExchange() {
    // A layer without either image has nothing to exchange.
    CRasterLayer* layer = ActiveLayer();
    if (layer && layer->m_hRaster && layer->m_hSelection)
        std::swap(layer->m_hRaster, layer->m_hSelection);
    Redraw(this, nullptr);
}

void CQvelDoc::OnReselect() {
    if (CRasterLayer* layer = ActiveLayer()) layer->ReselectPrevious();
    Redraw(this, nullptr);
}

void CQvelDoc::OnEndSelection() {
    if (CRasterLayer* layer = ActiveLayer()) layer->EndSelection();
    Redraw(this, nullptr);
}

void CQvelDoc::OnFilterSettings() { GetDocFrame().PostFrameCommand(kCmdFilterSize); }

void CQvelDoc::OnFigureColourMode() {
    int& figureColours = m_settings.m_nColorSettings[0];
    figureColours = figureColours ? 0 : 1;
    UpdateAllViews();
}

BOOL CQvelDoc::IsGroupingOpen() const {
    const int running = GetCurrentCommandId();
    return m_nVectorMode && (running == kCmdSelectCross || running == kCmdSelectObject ||
                             running == kCmdSelectRectTexts);
}

void CQvelDoc::OnResizeAll() {
    CRasterLayer* layer = ActiveLayer();
    CResizeAllValues v;
    double w = 0, h = 0;
    if (layer) {
        layer->GetResolution(&v.dpi, &w);
        layer->GetSize(&w, &h);
    }
    v.paper = m_nPaper;
    v.orientation = m_nOrientation;
    v.width = m_dDotsPerMmX > 0 ? w / m_dDotsPerMmX : 0;
    v.height = m_dDotsPerMmY > 0 ? h / m_dDotsPerMmY : 0;
    v.keepAspect = TRUE;
    v.aspect = w > 0 ? h / w : 0;
    CBarLock lock("ダイアログからサイズ、解像度を選択してください。");
    if (!m_pDialogs) return;
    if (const std::optional<CResizeAllValues> chosen = m_pDialogs->ResizeAll(v)) ResizeAll(*chosen);
}

BOOL CQvelDoc::UpdateEditCommand(UINT id, BOOL* checked) const {
    BOOL dummy = FALSE;
    if (!checked) checked = &dummy;
    *checked = FALSE;
    // The command manager's rules come before the document's own.
    if (m_cmdManager) {
        BOOL enabled = TRUE;
        if (m_cmdManager->OnUpdateCommand(id, &enabled, checked)) return enabled;
    }
    if (const CCommand* cmd = FindCommand(id); cmd && cmd->docUpdate)
        return cmd->docUpdate(*this, *cmd, checked);
    return ActiveLayer() != nullptr;
}

BOOL CQvelDoc::SelectElement(int index) {
    if (index < 0 || index >= m_elements.GetCount()) return FALSE;
    CVecElement* e = m_elements.GetAt(index);
    if (e->IsSelected()) return FALSE;
    e->OrFlags(kElemSelected);
    m_selInfo.Update(e, index, FALSE);
    return TRUE;
}

// ---- selection ------------------------------------------------------------------------------

namespace {
// The vectorize-on-select rule shared by select all and the window selection.
void VectorizeOnSelection(CQvelDoc* doc) {
    CRasterLayer* layer = doc->ActiveLayer();
    if (doc->m_nSelectMode != 2 || !layer || !layer->HasSelection()) return;
    doc->SetModifiedFlag(1);
    if (!doc->m_undo.Begin(kUndoVectorizeSelection, nullptr, 1)) return;
    const int ok = CLayerConversion::Vectorize(*layer, &doc->m_elements, 1);
    doc->m_undo.End(1);
    if (!ok && doc->Settings().m_ConvertSettings.m_bDelete) doc->m_undo.Revert();
}
}  // namespace

void CQvelDoc::OnSelectAll() {
    CRasterLayer* layer = ActiveLayer();
    if (!layer) return;
    {
        CWaitCursor wait;
        if (m_nVectorMode) {
            StartDefaultSelection();
            // With the size filter on, select all takes what a window over the whole
            // drawing would: the small elements only, in place of what was selected
            // (a large element left selected would stay out of the statistics).
            if (m_nFilterMode) {
                m_elements.SelectAll(TRUE, &m_selInfo);
                m_elements.SelectSmall(FALSE, m_settings.m_dSpeckleWidth, m_settings.m_dSpeckleHeight,
                                      &m_selInfo);
            } else
                m_elements.SelectAll(FALSE, &m_selInfo);
        } else {
            // The window selection tool takes over, so that the next drag adds to or takes
            // from what select all took.
            GetDocFrame().PostFrameCommand(kCmdSelectRect);
            layer->SelectAll(0, 0);
            layer->UpdateSelectionFlag();
            VectorizeOnSelection(this);
        }
    }
    CDRect r;
    Redraw(this, GetSelectionRect(&r, m_nActiveLayer) ? &r : nullptr);
}

void CQvelDoc::OnDeselectAll() {
    ClearSelection(FALSE);
    Redraw(this, nullptr);
}

void CQvelDoc::SelectRasterWindow(CDPoint p1, CDPoint p2) {
    const CDocEngineScope bound(*this);
    CRasterLayer* layer = ActiveLayer();
    if (!layer) return;
    {
        CWaitCursor wait;
        ClearSelection(FALSE);
        layer->SelectWindow(p1, p2, m_bRemoveSelect);
        layer->UpdateSelectionFlag();
        if (m_nSelectMode != 2)
            m_undo.Reset();
        else
            VectorizeOnSelection(this);
    }
    Redraw(this, nullptr);
}

void CQvelDoc::OnSelectionAction(int action) {
    if (m_nSelectMode == action) {
        m_nSelectMode = 0;
    } else {
        m_nSelectMode = action;
        if (ClearSelection(FALSE)) {
            m_undo.Reset();
            UpdateAllViews();
        }
    }
    if (action != 2) return;
    m_nVectorMode = 0;
    UpdateAllViews();
    if (m_bFilterSwitch) {
        if (CRasterLayer* layer = ActiveLayer()) layer->SelectSpeckles(FALSE, 0, 0);
        m_bFilterSwitch = 0;
    }
}

void CQvelDoc::OnEscape() {
    if (ClearSelection(FALSE)) m_undo.Reset();
    if (m_nVectorMode) m_nSelectMode = 0;
    if (m_bFilterSwitch) {
        if (CRasterLayer* layer = ActiveLayer()) layer->SelectSpeckles(FALSE, 0, 0);
        m_nFilterMode = 0;
        m_bFilterSwitch = 0;
    }
    UpdateAllViews();
    StartDefaultSelection();
}

namespace {
void ClearForFilter(CQvelDoc* doc) {
    if (doc->ClearSelection(FALSE)) {
        doc->m_undo.Reset();
        doc->UpdateAllViews();
    }
}
}  // namespace

void CQvelDoc::EndFilterForFrameCommand() {
    CRasterLayer* layer = ActiveLayer();
    if (!m_bFilterSwitch || !layer) return;
    ClearForFilter(this);
    layer->SelectSpeckles(FALSE, 0, 0);
    layer->SelectSpeckles(TRUE, m_settings.m_dSpeckleWidth * m_dDotsPerMmX,
                          m_settings.m_dSpeckleHeight * m_dDotsPerMmX);
}

void CQvelDoc::EndFilterOnReset() {
    if (!m_nVectorMode) ClearForFilter(this);
    if (!m_bFilterSwitch) return;
    m_bFilterSwitch = 0;
    m_nFilterMode = 0;
    if (CRasterLayer* layer = ActiveLayer()) layer->SelectSpeckles(FALSE, 0, 0);
}

void CQvelDoc::EndFilterOnActivate() {
    ClearForFilter(this);
    if (!m_bFilterSwitch) return;
    m_bFilterSwitch = 0;
    m_nFilterMode = 0;
    if (CRasterLayer* layer = ActiveLayer()) layer->SelectSpeckles(FALSE, 0, 0);
}

// ---- clipboard ------------------------------------------------------------------------------

void CQvelDoc::OnCut() {
    CRasterLayer* layer = ActiveLayer();
    if (!layer) return;
    int ok = 0;
    {
        CWaitCursor wait;
        SetModifiedFlag(1);
        if (m_nVectorMode) {
            const CPaperSize paper = LayerPaper(layer);
            if (m_undo.Begin(kUndoCutElements, nullptr, 1)) {
                g_clipboard.list.RemoveAll();
                ok = m_elements.CutSelected(paper, &m_selInfo, &g_clipboard.list);
                m_undo.End(ok);
            }
        } else if (m_undo.Begin(kUndoCutRaster, nullptr, 1)) {
            ok = layer->CutSelection();
            layer->UpdateSelectionFlag();
            m_undo.End(ok);
        }
    }
    if (!ok) return;
    g_clipboard.kind = m_nVectorMode ? 2 : 1;
    Redraw(this, nullptr);
}

void CQvelDoc::OnCopy() {
    CRasterLayer* layer = ActiveLayer();
    if (!layer) return;
    int ok;
    if (m_nVectorMode) {
        g_clipboard.list.RemoveAll();
        ok = m_elements.CopySelected(LayerPaper(layer), &g_clipboard.list);
    } else {
        ok = layer->CopySelection();
    }
    if (!ok) return;
    g_clipboard.kind = m_nVectorMode ? 2 : 1;
}

void CQvelDoc::OnPaste() {
    CRasterLayer* layer = ActiveLayer();
    if (!layer) return;
    if (g_clipboard.kind == 0) return;
    CWaitCursor wait;
    SetModifiedFlag(1);
    ClearSelection(FALSE);
    if (g_clipboard.kind == 2) {
        m_nVectorMode = 1;
        if (!m_undo.Begin(kUndoPasteElements, nullptr, 1)) return;
        const CPaperSize paper = LayerPaper(layer);
        const int ok = m_elements.PasteToLayer(&paper, &m_selInfo, TRUE, m_dMinSelHalf,
                                               m_nActiveLayer, layer->m_nColor, &g_clipboard.list);
        m_undo.End(ok);
        if (!ok) return;
        SetModifiedFlag(1);
        StartMoveResizeTool();
        Redraw(this, nullptr);
        return;
    }
    m_nVectorMode = 0;
    if (!m_undo.Begin(kUndoPasteRaster, nullptr, 1)) return;
    const int ok = layer->PasteSelectionFromFile(GetCutBufferPath().c_str());
    layer->UpdateSelectionFlag();
    m_undo.End(ok);
    if (!ok) return;
    SetModifiedFlag(1);
    // The paste is applied again through its undo record, which leaves the step in the
    // state the record knows.
    OnEditUndo();
    OnEditRedo();
}

void CQvelDoc::OnDelete() {
    CRasterLayer* layer = ActiveLayer();
    if (!layer) return;
    SetModifiedFlag(1);
    CDRect r;
    const BOOL hasRect = SelectionArea(*this, &r);
    if (m_nVectorMode) {
        if (m_undo.Begin(kUndoDeleteElements, nullptr, 1))
            m_undo.End(DestroySelected(m_elements, &m_selInfo));
    } else if (m_undo.Begin(kUndoDeleteRaster, nullptr, 1)) {
        const int ok = layer->DeleteSelection();
        layer->UpdateSelectionFlag();
        m_undo.End(ok);
    }
    if (CDocCommandManager* m = GetCommandManager()) m->SyncMoveResizeFrame();
    Redraw(this, hasRect ? &r : nullptr);
}

// ---- raster commands ------------------------------------------------------------------------

void CQvelDoc::OnInvert() {
    CRasterLayer* layer = ActiveLayer();
    if (!layer) return;
    SetModifiedFlag(1);
    ClearSelection(FALSE);
    if (m_undo.Begin(kUndoInvertRaster, nullptr, 1)) m_undo.End(layer->Invert());
    Redraw(this, nullptr);
}

void CQvelDoc::OnRotateFlip(UINT id) {
    CRasterLayer* layer = ActiveLayer();
    CDPoint c;
    if (!layer || !GetSelectionCenter(&c)) return;
    SetModifiedFlag(1);
    const bool rotate = id == kCmdRotateLeft || id == kCmdRotateRight;
    const double angle = id == kCmdRotateLeft ? kPi / 2 : -kPi / 2;
    // Mirror modes: 1 top-bottom and 0 left-right about the raster's centre lines, 3 and
    // 2 the same about the selection's centre.
    int mode = 0;
    if (id == kCmdFlipVertical) mode = 1;
    if (id == kCmdFlipVerticalInPlace) mode = 3;
    if (id == kCmdFlipHorizontalInPlace) mode = 2;
    if (!m_nVectorMode) {
        CDPoint px;
        MmToPixel(c, &px);
        if (m_undo.Begin(rotate ? kUndoRotateRaster : kUndoFlipRaster, nullptr, 1)) {
            const int ok = rotate ? layer->RotateSelection(px, angle, 0)
                                  : layer->MirrorSelectionAxis(mode, px.x, px.y, 0);
            layer->UpdateSelectionFlag();
            m_undo.End(ok);
        }
    } else if (m_undo.Begin(rotate ? kUndoRotateElements : kUndoFlipElements, nullptr, 1)) {
        CPaperSize paper = LayerPaper(layer);
        if (!rotate) {
            int mm[2] = {};
            GetRasterSize(mm);
            paper = CPaperSize{mm[0], mm[1]};
        }
        CVecList& temp = TempList();
        temp.RemoveAll();
        m_elements.CopySelected(paper, &temp);
        // The step keeps clones of the originals; the originals go.
        DestroySelected(m_elements, &m_selInfo);
        m_elements.PasteFrom(&paper, &m_selInfo, TRUE, 0.0, &temp);
        temp.RemoveAll();
        const int ok = rotate ? m_elements.RotateSelected(&c, angle)
                              : m_elements.MirrorSelected(mode, paper.cx, paper.cy, c.x, c.y);
        m_undo.End(ok);
    }
    if (CDocCommandManager* m = GetCommandManager()) m->SyncMoveResizeFrame();
    UpdateAllViews();
}

void CQvelDoc::OnRotateAll(double theta) {
    CRasterLayer* layer = ActiveLayer();
    if (!layer) return;
    SetModifiedFlag(1);
    ClearSelection(FALSE);
    m_undo.Begin(kUndoTurnRaster, &theta, 1);
    double wpx = 0, hpx = 0;
    layer->GetSize(&wpx, &hpx);
    CDPoint size;
    PixelToMm(CDPoint(wpx, hpx), &size);
    const double W = size.x, H = size.y, x = m_dSurveyOriginX, y = m_dSurveyOriginY;
    if (std::fabs(theta - kPi / 2) < 1e-9) {
        m_dSurveyOriginX = y;
        m_dSurveyOriginY = W - x;
    } else if (std::fabs(theta - kPi) < 1e-9) {
        m_dSurveyOriginX = W - x;
        m_dSurveyOriginY = H - y;
    } else {
        m_dSurveyOriginX = H - y;
        m_dSurveyOriginY = x;
    }
    m_dSurveyAngle -= theta;
    if (std::fabs(m_dSurveyAngle) < 1e-6) m_dSurveyAngle = 0.0;
    if (m_dSurveyAngle > 2 * kPi) m_dSurveyAngle -= 2 * kPi;
    if (m_dSurveyAngle < 0.0) m_dSurveyAngle += 2 * kPi;
    // The full turn of a quarter turn applied four times lands within rounding of 2π.
    if (std::fabs(m_dSurveyAngle - 2 * kPi) < 1e-6) m_dSurveyAngle = 0.0;
    int ok = 0;
    for (int i = 0; i < m_nLayerCount; ++i) ok = m_pLayers[i].Turn(theta);
    // A turn of several layers cannot be taken back: the step keeps one layer.
    m_undo.End(m_nLayerCount == 1 ? ok : 0);
    UpdateAllViews();
}

void CQvelDoc::OnRasterize() {
    CRasterLayer* layer = ActiveLayer();
    if (!layer) return;
    SetModifiedFlag(1);
    {
        CWaitCursor wait;
        // Guidelines are construction aids, never ink.
        for (int i = 0; i < m_elements.GetCount(); ++i) {
            CVecElement* e = m_elements.GetAt(i);
            if (e->GetType() == kVecCLine && e->IsSelected()) {
                e->AndFlags(~kElemSelected);
                m_selInfo.Update(e, i, TRUE);
            }
        }
        if (m_undo.Begin(kUndoRasterize, nullptr, 1)) m_undo.End(Rasterize());
    }
    layer->SelectAll(1, 1);
    UpdateAllViews();
}

void CQvelDoc::OnSmoothing() {
    const CDocEngineScope bound(*this);
    CRasterLayer* layer = ActiveLayer();
    if (!layer) return;
    const int first = m_elements.GetCount();
    SetModifiedFlag(1);
    CWaitCursor wait;
    if (m_undo.Begin(kUndoSmoothing, nullptr, 1)) {
        // The step's capture ends the selection to save the layer and pastes the
        // selection back over it, so its pixels now lie in the raster as well; they
        // leave the raster, or the old outline would stay under the smoothed one.
        if (layer->m_hRaster && layer->m_hSelection)
            rastAndNotImage(layer->m_hRaster, layer->m_hSelection, 0);
        int& erase = m_settings.m_ConvertSettings.m_bDelete;
        const int saved = erase;
        erase = 1;
        const int ok = CLayerConversion::Vectorize(*layer, &m_elements, 1);
        erase = saved;
        m_undo.End(1);
        if (!ok && saved) {
            m_undo.Revert();
            UpdateAllViews();
            return;
        }
    }
    for (int i = first; i < m_elements.GetCount(); ++i) SelectElement(i);
    Rasterize();
    UpdateAllViews();
}

void CQvelDoc::OnEdgeEdit() {
    const CDocEngineScope bound(*this);
    CRasterLayer* layer = ActiveLayer();
    if (!layer) return;
    SetModifiedFlag(1);
    {
        CWaitCursor wait;
        const CConvertSettings& convert = m_settings.m_ConvertSettings;
        int mode = !m_settings.m_bEdgeVectorize ? 1 : (convert.m_nMode == 1 ? 4 : 2);
        if (convert.m_bDelete) mode |= 0x10;
        if (m_undo.Begin(kUndoEdgeEdit, &mode, 1))
            m_undo.End(CLayerConversion::EdgeEdit(*layer, &m_elements));
    }
    UpdateAllViews();
}

// ---- line style -----------------------------------------------------------------------------

void CQvelDoc::ApplyLineStyle(int lineType, int widthClass, int apply) {
    const int n = m_selInfo.CountLineAttrElements();
    if (n <= 0) return;
    auto* list = new CLineAttrList(n);
    m_elements.GetSelectedLineAttrs(list);
    const bool differs = list->m_nCount < 1 || static_cast<int>(list->m_lineTypes[0]) != lineType ||
                         static_cast<int>(list->m_widths[0]) != widthClass || !list->IsUniform();
    if (!differs) {
        delete list;
        return;
    }
    SetModifiedFlag(1);
    m_elements.SetSelectedLineAttr(lineType, widthClass, apply);
    list->m_nNewLineType = lineType;
    list->m_nNewWidth = widthClass;
    // The record owns the list from here, also when it cannot begin.
    if (m_undo.Begin(kUndoLineStyle, list, 1)) m_undo.End(1);
    UpdateAllViews();
}

void CQvelDoc::OnChangeLineType() {
    const int n = m_selInfo.CountLineAttrElements();
    if (n <= 0 || !m_pDialogs) return;
    CLineAttrList probe(n);
    m_elements.GetSelectedLineAttrs(&probe);
    int type = probe.m_nCount > 0 ? static_cast<int>(probe.m_lineTypes[0]) : 0;
    int width = probe.m_nCount > 0 ? static_cast<int>(probe.m_widths[0]) : 0;
    const std::optional<CLineTypeChoice> chosen = m_pDialogs->LineType({type, width});
    if (!chosen) return;
    ApplyLineStyle(chosen->lineType, chosen->widthClass, 0);
    Redraw(this, nullptr);
}

// ---- resize all -----------------------------------------------------------------------------

BOOL CQvelDoc::ResizeAll(const CResizeAllValues& v) {
    CRasterLayer* layer = ActiveLayer();
    if (!layer || !(v.dpi > 0.0) || !std::isfinite(v.dpi)) return FALSE;
    double w = 0, h = 0, lx = 0, ly = 0;
    layer->GetSize(&w, &h);
    layer->GetResolution(&lx, &ly);
    if (!(lx > 0.0)) return FALSE;
    const double R = v.dpi, d = R / 25.4;
    // The canvas is computed once: either at the new resolution from the paper, or in
    // the old pixels, which are then scaled by the resolution ratio. (Computing it at
    // the new resolution and scaling it again made a changed paper and resolution
    // twice too large.)
    bool canvasAtNewResolution = false;
    double tw = w, th = h;
    int paper = m_nPaper, orientation = m_nOrientation;
    int customW = m_nCustomWidth, customH = m_nCustomHeight;
    CPaperSize sizePaper = m_sizePaper;
    if (v.paper != m_nPaper) {
        if (v.paper == kPaperCustom) {
            if (!(v.width >= 1.0 && v.height >= 1.0)) return FALSE;
            tw = d * v.width;
            th = d * v.height;
            customW = static_cast<int>(v.width);
            customH = static_cast<int>(v.height);
        } else {
            int L = 0, S = 0;
            if (!GetStandardPaperSides(v.paper, &L, &S)) return FALSE;
            tw = (v.orientation ? L : S) * d;
            th = (v.orientation ? S : L) * d;
            sizePaper = v.orientation ? CPaperSize{L, S} : CPaperSize{S, L};
        }
        paper = v.paper;
        orientation = v.orientation;
        canvasAtNewResolution = true;
    } else if (v.orientation != m_nOrientation && v.paper != kPaperCustom) {
        tw = h;
        th = w;
        orientation = v.orientation;
    } else if (R == lx && v.width >= 1.0 && v.height >= 1.0) {
        tw = d * v.width;
        th = d * v.height;
        customW = static_cast<int>(v.width);
        customH = static_cast<int>(v.height);
    }
    double s = 1.0;
    if (R != lx) {
        s = R / lx;
        if (!canvasAtNewResolution) {
            tw = std::trunc(tw * s);
            th = std::trunc(th * s);
        }
    }
    tw = std::trunc(tw);
    th = std::trunc(th);
    if (!(tw >= 1.0 && th >= 1.0) || tw > 2147483647.0 || th > 2147483647.0) return FALSE;

    SetModifiedFlag(1);
    CWaitCursor wait;
    ClearSelection(FALSE);
    if (!m_undo.Begin(kUndoResizeAll, nullptr, 1)) {
        Redraw(this, nullptr);
        return TRUE;
    }
    m_nPaper = paper;
    m_nOrientation = orientation;
    m_nCustomWidth = customW;
    m_nCustomHeight = customH;
    m_sizePaper = sizePaper;
    m_dDpiX = m_dDpiY = R;
    UpdateDotsPerMm();
    const int savedMode = m_nVectorMode;
    m_nVectorMode = 0;
    int ok = 0;
    auto filterOff = [&](CRasterLayer& l) {
        if (m_nFilterMode) l.SelectSpeckles(FALSE, 0, 0);
    };
    auto filterOn = [&](CRasterLayer& l) {
        if (m_nFilterMode)
            l.SelectSpeckles(TRUE, m_settings.m_dSpeckleWidth * m_dDotsPerMmX,
                             m_settings.m_dSpeckleHeight * m_dDotsPerMmX);
    };
    auto scaleContent = [&](CRasterLayer& l) {
        filterOff(l);
        l.SelectAll(1, 0);
        l.SelectAll(0, 0);
        ok = l.ScaleSelection(s, s, CDPoint(0, 0), 0);
        l.SelectAll(1, 0);
        filterOn(l);
    };
    for (int i = 0; i < m_nLayerCount; ++i) {
        CRasterLayer& l = m_pLayers[i];
        rastSetImageDPI(l.m_hRaster, R, R);
        if (s == 1.0) {
            ok = l.Resize(tw, th, CDPoint(0, 0));
        } else if (s > 1.0) {
            ok = l.Resize(tw, th, CDPoint(0, 0));
            scaleContent(l);
        } else {
            scaleContent(l);
            ok = l.Resize(tw, th, CDPoint(0, 0));
        }
        l.UpdateSelectionFlag();
    }
    m_nVectorMode = savedMode;
    m_undo.End(m_nLayerCount == 1 ? ok : 0);
    Redraw(this, nullptr);
    return TRUE;
}

// ---- layers ---------------------------------------------------------------------------------

int CQvelDoc::AddLayer(const char* name, int colour, BOOL refreshCombo) {
    const CDocEngineScope bound(*this);
    if (m_nLayerCount >= kMaxLayers) {
        MessageBoxId(kMsgTooManyLayers, MB_ICONERROR);
        return 0;
    }
    double w = 0, h = 0;
    if (m_pLayers && m_nLayerCount > 0) m_pLayers[0].GetSize(&w, &h);
    auto layers = std::make_unique<CRasterLayer[]>(static_cast<size_t>(m_nLayerCount) + 1);
    for (int i = 0; i < m_nLayerCount; ++i) layers[i] = std::move(m_pLayers[i]);
    m_pLayers = std::move(layers);
    CRasterLayer& added = m_pLayers[m_nLayerCount];
    if (added.CreateRaster(w, h, m_dDpiX, m_dDpiY)) {
        added.m_nColor = colour;
        if (name && *name) {
            added.SetName(name);
        } else {
            char buf[32];
            std::snprintf(buf, sizeof buf, "LAYER%d", m_nLayerCount + 1);
            added.SetName(buf);
        }
        ++m_nLayerCount;
    }
    SetModifiedFlag(1);
    if (refreshCombo) RefreshLayerCombo();
    return 1;
}

void CQvelDoc::DeleteLayer(int index, BOOL refreshCombo) {
    if (m_nLayerCount <= 1 || index < 0 || index >= m_nLayerCount) return;
    int arg = index;
    if (!m_undo.Begin(kUndoDeleteLayer, &arg, 1)) return;
    for (int i = m_elements.GetCount() - 1; i >= 0; --i) {
        CVecElement* e = m_elements.GetAt(i);
        if (e->GetType() == kVecCLine) continue;
        if (e->m_nLayer == index) {
            m_elements.RemoveAt(i);
        } else if (e->m_nLayer > index) {
            e->m_nLayer -= 1;
            e->m_nColor = m_pLayers[e->m_nLayer].m_nColor;
        }
    }
    m_elements.RebuildSelInfo(&m_selInfo);
    m_undo.End(1);
    if (m_nActiveLayer >= index) {
        int active = index;
        if (active >= m_nLayerCount) active = index - 1;
        if (active < 0) active = 0;
        // The record already moved the records down; the active index may point past
        // the end until SetActiveLayer puts it right.
        m_nActiveLayer = std::min(m_nActiveLayer, m_nLayerCount - 1);
        SetActiveLayer(active, TRUE);
    }
    SetModifiedFlag(1);
    if (refreshCombo) RefreshLayerCombo();
}

// ---- array copy and groups --------------------------------------------------------------------

int CQvelDoc::ArrayCopy(int nx, int ny, double dx, double dy) {
    CRasterLayer* layer = ActiveLayer();
    if (!layer || nx < 1 || ny < 1) return 0;
    if (m_nVectorMode) {
        CDRect r;
        if (!GetSelectionRect(&r, m_nActiveLayer)) return 0;
        const CPaperSize paper = LayerPaper(layer);
        const double left = std::min(r.x1, r.x2), top = std::max(r.y1, r.y2);
        // Columns that would start beyond the sheet's width and rows above its top are
        // left out.
        int columns = 1, rows = 1;
        while (columns < nx && paper.cx >= left + dx * columns) ++columns;
        while (rows < ny && top - dy * rows >= 0) ++rows;
        CVecList& temp = TempList();
        const CDPoint origin(left, top);
        m_elements.ArrayCopy(paper, &origin, columns, rows, dx, dy, &temp);
        m_elements.SelectAll(TRUE, &m_selInfo);
        int ok = 0;
        if (m_undo.Begin(kUndoArrayCopyElements, nullptr, 1)) {
            ok = m_elements.PasteFrom(&paper, &m_selInfo, TRUE, 0.0, &temp);
            m_undo.End(ok);
        }
        temp.RemoveAll();
        return ok;
    }
    double b[4] = {};
    if (!layer->GetSelectionBounds(b)) return 0;
    // Every copy starts from the whole selection image pasted on its own place: a bounding
    // window pasted at its lower corner lands a row too high, the more so when it reaches
    // the raster's last row. Each offset is the pixel nearest to the copy's place in mm, so
    // that a spacing of whole pixels is not shortened by one through a rounding error.
    const std::string work = GetWarpWorkFilePath();
    if (!m_undo.Begin(kUndoArrayCopyRaster, nullptr, 1)) return 0;
    // The cut buffer still receives the selection, as by a copy.
    layer->CopySelection();
    const int exported = ExportImageFile(work.c_str(), layer->m_hSelection, RAST_FMT_TIFF);
    layer->SelectAll(1, FALSE);
    if (!exported) {
        m_undo.End(0);
        return 0;
    }
    const CDPoint from(b[0], b[3]);
    auto place = [&](int k, int l) {
        layer->PasteSelectionFromFile(work.c_str());
        CDPoint offset;
        MmToPixel(CDPoint(dx * k, dy * l), &offset);
        const CDPoint to(from.x + std::round(offset.x), from.y - std::round(offset.y));
        layer->MoveSelection(from, to, 0);
    };
    for (int k = 1; k < nx; ++k) place(k, 0);
    for (int l = 1; l < ny; ++l)
        for (int k = 0; k < nx; ++k) place(k, l);
    layer->UpdateSelectionFlag();
    m_undo.End(1);
    return 1;
}

void CQvelDoc::OnArrayCopy() {
    CRasterLayer* layer = ActiveLayer();
    if (!layer || !m_pDialogs) return;
    CArrayCopyValues v;
    v.unit = m_settings.m_nDisplayUnit;
    CDPoint extent;
    GetLayerSizeMm(&extent);
    const double k = m_nScaleDen != 0 ? static_cast<double>(m_nScaleNum) / m_nScaleDen : 1.0;
    v.maxX = k != 0 ? extent.x / k : extent.x;
    v.maxY = k != 0 ? extent.y / k : extent.y;
    v.dpiX = m_dDpiX;
    v.dpiY = m_dDpiY;
    CBarLock lock("点数、間隔を入力してください。");
    const std::optional<CArrayCopyValues> chosen = m_pDialogs->ArrayCopy(v);
    if (!chosen) return;
    SetModifiedFlag(1);
    {
        CWaitCursor wait;
        ArrayCopy(chosen->columns, chosen->rows, chosen->dx, chosen->dy);
    }
    UpdateAllViews();
}

void CQvelDoc::OnGroup(BOOL group) {
    CDRect r;
    const BOOL hasRect = GetSelectionRect(&r, m_nActiveLayer);
    if (m_undo.Begin(group ? kUndoGroup : kUndoUngroup, nullptr, 1))
        m_undo.End(group ? m_elements.Group(&m_selInfo) : m_elements.Ungroup(&m_selInfo));
    SetModifiedFlag(1);
    Redraw(this, hasRect ? &r : nullptr);
}

// ---- point mode -------------------------------------------------------------------------------

namespace {
// The stored point-kind bits of each menu kind: free point, end point and vertex,
// intersection, point on an element.
constexpr UINT kStoredBits[4] = {0x1, 0x2 | 0x8, 0x4, 0x10};
constexpr UINT kStoredMask = 0x1F;
}  // namespace

int GetPointModeValue(const CAppSettings& settings) {
    int value = 0;
    for (int i = 0; i < 4; ++i)
        if (settings.m_nPointKinds & kStoredBits[i]) value |= 1 << i;
    return value;
}

void SetPointModeValue(CAppSettings& settings, int value) {
    UINT bits = 0;
    for (int i = 0; i < 4; ++i)
        if (value & (1 << i)) bits |= kStoredBits[i];
    settings.m_nPointKinds = (settings.m_nPointKinds & ~kStoredMask) | bits;
}

BOOL RunPointModeCommand(CAppSettings& settings, UINT id) {
    if (id >= kCmdPointFree && id <= kCmdPointOnElement) {
        SetPointModeValue(settings, 1 << (id - kCmdPointFree));
        return TRUE;
    }
    if (id != kCmdPointModeStep) return FALSE;
    int value = GetPointModeValue(settings) * 2;
    // No kind at all (possible from the dialog) steps like a value past the last kind.
    if (value > 8 || value == 0) value = 2;
    SetPointModeValue(settings, value);
    return TRUE;
}

BOOL IsPointModeChecked(const CAppSettings& settings, UINT id) {
    if (id < kCmdPointFree || id > kCmdPointModeStep) return FALSE;
    return (GetPointModeValue(settings) & (1 << (id - kCmdPointFree))) != 0;
}

CPaperSize LayerPaper(CRasterLayer* layer) {
    int mm[2] = {};
    if (layer) layer->GetSizeMm(mm);
    return CPaperSize{mm[0], mm[1]};
}
