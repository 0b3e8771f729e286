/*
 * Runs the layer commands without owning a window: RunLayerCommand checks availability, builds a
 * dialog model, hands it to the caller's callback and changes the document only after IDOK. The
 * settings dialog edits a private copy of each layer's visibility, colour and name, which Apply
 * writes back. The checks of the rows on screen are held apart from that copy until StoreRowChecks
 * folds them in, so this must happen before scrolling refills the rows or Apply reads the copy.
 * Moves and copies between layers are each wrapped in one undo step.
 */
#include "dialogs/layerdlg.h"

#include <algorithm>
#include <memory>

#include "dialogs/settingsdlg.h"
#include "document/convdriver.h"
#include "document/document.h"
#include "document/rasterlayer.h"
#include "elements/drawtables.h"
#include "platform/cmdids.h"
#include "platform/cp932.h"
#include "platform/msgbox.h"
#include "platform/strings.h"

namespace {
constexpr int kTiffFormat = 10;

// The raster selection of the active layer copied (33784) or moved (33783) onto another
// layer at the same place, in one undo step; the target becomes the active layer. The cut
// buffer receives the selection as by a copy or a cut. The target is given the whole
// selection image, pasted at the raster's lower left corner: a bounding window pasted at
// its own corner would land a row too high on a selection reaching the last row.
void TransferRasterSelection(CQvelDoc* doc, bool copy, int target) {
    CRasterLayer* layer = doc->ActiveLayer();
    CRasterLayer& to = doc->m_pLayers[target];
    const int source = doc->m_nActiveLayer;
    // A move onto its own layer ends before an undo step is opened; a copy onto the same layer
    // goes on.
    if (!copy && target == source) return;
    const std::string work = GetWarpWorkFilePath();
    int arg = target;
    if (!doc->m_undo.Begin(copy ? kUndoCopyRasterToLayer : kUndoMoveRasterToLayer, &arg, 1)) return;
    // The selection is written to the work file before it is copied or cut, since both the paste
    // into the target and the way back after a failed paste read that file. From here ok chains
    // the steps: after a failure the later ones are skipped, and End receives the result.
    int ok = ExportImageFile(work.c_str(), layer->m_hSelection, kTiffFormat);
    if (copy) {
        if (ok) ok = layer->CopySelection();
        if (ok) ok = to.PasteSelectionFromFile(work.c_str());
        // The source keeps its pixels; nothing stays lifted anywhere.
        for (int i = 0; i < doc->m_nLayerCount; ++i) doc->m_pLayers[i].SelectAll(1, 1);
        doc->SetActiveLayer(target, FALSE);
        doc->m_undo.End(ok);
        return;
    }
    if (ok) ok = layer->CutSelection();
    // The size filter leaves the cut speckles lifted: they go as well.
    if (ok && doc->m_bFilterSwitch) layer->DeleteSelection();
    layer->UpdateSelectionFlag();
    doc->SetActiveLayer(target, FALSE);
    if (ok && !to.PasteSelectionFromFile(work.c_str())) {
        // The pixels must not be lost: they go back where they came from.
        ok = 0;
        // The source is made active again before its pixels are pasted back, and End then gets 0
        // although the cut itself had succeeded.
        doc->SetActiveLayer(source, FALSE);
        layer->PasteSelectionFromFile(work.c_str());
        layer->SelectAll(1, 1);
    }
    to.SelectAll(1, 1);
    doc->m_undo.End(ok);
}

// 33783 and 33784: the selection moved or copied to another layer, in one undo step; the
// target becomes the active layer.
void TransferToLayer(CQvelDoc* doc, bool copy, int target) {
    CRasterLayer* layer = doc->ActiveLayer();
    doc->SetModifiedFlag(1);
    std::unique_ptr<CWaitCursor> wait;
    // Held by pointer so that only a copy shows the wait cursor, which then lasts until the
    // function returns.
    if (copy) wait = std::make_unique<CWaitCursor>();
    CRasterLayer& to = doc->m_pLayers[target];
    if (!doc->m_nVectorMode) {
        TransferRasterSelection(doc, copy, target);
    } else {
        // Guidelines leave the selection first, so neither the copy nor the move below takes them
        // along.
        doc->m_elements.DeselectGuidelines(&doc->m_selInfo);
        if (copy) {
            int mm[2] = {};
            layer->GetSizeMm(mm);
            const CPaperSize paper{mm[0], mm[1]};
            CVecList clones;
            // The order matters: the clones are made while the originals are still selected, then
            // the selection is cleared, then the clones are pasted. Clearing first would leave
            // nothing to clone.
            if (doc->m_undo.Begin(kUndoCopyElementsToLayer, nullptr, 1)) {
                // The target is a layer of the document with its colour: the copy is
                // never refused.
                std::ignore =
                    doc->m_elements.CopySelectedToLayer(paper, target, to.m_nColor, &clones);
                doc->ClearSelection(FALSE);
                doc->m_undo.End(
                    doc->m_elements.PasteFrom(&paper, &doc->m_selInfo, TRUE, 0.0, &clones));
            }
            doc->SetActiveLayer(target, FALSE);
        } else if (doc->m_undo.Begin(kUndoMoveElementsToLayer, nullptr, 1)) {
            // A move changes the elements in place: each selected one gets the target's layer
            // number and colour and keeps its position in the list. Without the colour it would go
            // on showing that of its old layer.
            for (int i = 0; i < doc->m_elements.GetCount(); ++i) {
                CVecElement* e = doc->m_elements.GetAt(i);
                if (!e->IsSelected()) continue;
                e->m_nLayer = target;
                e->m_nColor = to.m_nColor;
            }
            doc->m_undo.End(1);
            doc->SetActiveLayer(target, FALSE);
        }
    }
    // A running filter selection follows to the layer now active.
    doc->EndFilterForFrameCommand();
    doc->UpdateAllViews();
}
}  // namespace

// Copies the layers into the model, so cancelling needs no undo. The order counts: m_nMaxTop
// bounds ScrollTo, and ScrollTo must be forced because no row is filled yet, so there are no
// checks to store and the rows must be filled even if the top is already right.
CLayerSettingsModel::CLayerSettingsModel(CQvelDoc& doc) : m_doc(doc) {
    for (int i = 0; i < doc.m_nLayerCount; ++i) {
        const CRasterLayer& l = doc.m_pLayers[i];
        // The document keeps twice the colour number the dialog uses: 6 is shown as 3, and Apply
        // turns 3 back into 6.
        m_layers.push_back({l.m_bVisible ? 1 : 0, l.m_nColor / 2, CString(l.GetName())});
    }
    // m_nCurrent is 1-based while m_nActiveLayer and the indexes into m_layers are 0-based, hence
    // the - 1 wherever it is used as an index.
    m_nCurrent = doc.m_nActiveLayer + 1;
    m_nMaxTop = MaxTop(static_cast<int>(m_layers.size()));
    ScrollTo(m_nCurrent - 1, true);
    Select(m_nCurrent - 1);
}

// First layer of the last page. With 2 * kPage + 1 layers it is 2 * kPage, so the last page shows
// one layer; with exactly 2 * kPage it is kPage, as the remainder of 0 would otherwise give an
// empty page.
int CLayerSettingsModel::MaxTop(int count) {
    if (count <= 0) return 0;
    return count % kPage == 0 ? count - kPage : count - count % kPage;
}

// Until this runs, m_layers holds outdated visibility for the layers on screen. Rows marked -1
// have no layer behind them and are skipped.
void CLayerSettingsModel::StoreRowChecks() {
    for (int n = 0; n < kPage; ++n)
        if (m_nRowLayer[n] >= 0)
            m_layers[static_cast<std::size_t>(m_nRowLayer[n])].visible = m_nRowCheck[n];
}

void CLayerSettingsModel::ScrollTo(int position, bool forced) {
    const int p = std::clamp(position, 0, std::max(m_nMaxTop, 0));
    if (p == m_nTop && !forced) return;
    // Must come before the loop below, which overwrites both the row checks and the layers they
    // belong to.
    if (!forced) StoreRowChecks();
    m_nTop = p;
    const int count = static_cast<int>(m_layers.size());
    for (int n = 0; n < kPage; ++n) {
        const int layer = m_nTop + n;
        if (layer < count) {
            m_nRowLayer[n] = layer;
            m_nRowCheck[n] = m_layers[static_cast<std::size_t>(layer)].visible == 1 ? 1 : 0;
        } else {
            m_nRowLayer[n] = -1;
            m_nRowCheck[n] = 0;
        }
    }
}

void CLayerSettingsModel::VScroll(int code, int thumb) {
    // A dragged thumb snaps down to a multiple of 4, so 10 becomes 8. Codes without a case of
    // their own leave p at m_nTop, and ScrollTo then returns at once.
    int p = code == kScrollThumbPosition ? thumb / 4 * 4 : m_nTop;
    switch (code) {
        case kScrollLineUp:
            p -= 4;
            break;
        case kScrollLineDown:
            p += 4;
            break;
        case kScrollPageUp:
            p -= kPage;
            break;
        case kScrollPageDown:
            p += kPage;
            break;
        case kScrollTop:
            p = 0;
            break;
        case kScrollBottom:
            p = m_nMaxTop;
            break;
        default:
            break;
    }
    // Only the upper end is limited here; a negative p from a step up is raised to 0 in ScrollTo.
    ScrollTo(std::min(p, m_nMaxTop), false);
}

// Makes a 0-based layer current and loads its name and colour into the edit fields. An index out
// of range means layer 0. When a running command forbids the change it returns false and leaves
// m_nCurrent and both fields as they were.
bool CLayerSettingsModel::Select(int layer) {
    const int count = static_cast<int>(m_layers.size());
    if (layer < 0 || layer >= count) layer = 0;
    if (count == 0) return false;
    const int running = m_doc.GetCurrentCommandId();
    if (running == kCmdGridCorrection && m_doc.m_pLayers[layer].IsRasterBlank()) {
        MessageBoxUtf8(
            "方眼補正コマンド実行中はラスターデータの無いレイヤへアクティブレイヤを"
            "変更できません。",
            MB_OK | MB_ICONWARNING);
        return false;
    }
    // Unlike grid correction, which refuses only layers without raster data, this command refuses
    // every choice, even the layer already current.
    if (running == kCmdMultiPointCorrect) {
        MessageBoxUtf8("多点補正コマンド実行中はアクティブレイヤを変更できません。",
                       MB_OK | MB_ICONWARNING);
        return false;
    }
    m_nCurrent = layer + 1;
    m_strName = m_layers[static_cast<std::size_t>(layer)].name;
    m_nColor = m_layers[static_cast<std::size_t>(layer)].color;
    return true;
}

void CLayerSettingsModel::ClickRow(int row) {
    if (row < 0 || row >= kPage || m_nRowLayer[row] < 0) return;
    Select(m_nTop + row);
    // Comes after Select so that the check is compared with the newly current layer: clicking the
    // row of a hidden layer selects it and turns its check on.
    ClickCheck(row);
}

void CLayerSettingsModel::ClickCheck(int row) {
    // The current layer cannot be hidden.
    if (row >= 0 && row < kPage && m_nRowLayer[row] == m_nCurrent - 1 && !m_nRowCheck[row])
        m_nRowCheck[row] = 1;
}

void CLayerSettingsModel::ShowAll(bool visible) {
    // The condition groups as (visible || current) ? 1 : 0. Hiding all with m_nCurrent at 3 leaves
    // index 2 visible and sets the rest to 0.
    for (std::size_t i = 0; i < m_layers.size(); ++i)
        m_layers[i].visible = visible || static_cast<int>(i) == m_nCurrent - 1 ? 1 : 0;
    // The rows are refreshed from m_layers, the reverse of StoreRowChecks; otherwise the next
    // store would write the old checks back.
    for (int n = 0; n < kPage; ++n)
        if (m_nRowLayer[n] >= 0)
            m_nRowCheck[n] = m_layers[static_cast<std::size_t>(m_nRowLayer[n])].visible;
    Select(m_nCurrent - 1);
}

// Cuts the text to kNameBytes and stores it in the model only. An empty name is refused with a
// message, the field goes back to the stored name, and false is returned. Without a current layer
// there is nothing to check, so it returns true.
bool CLayerSettingsModel::NameEdited(const CString& text) {
    if (m_nCurrent < 1 || m_nCurrent > static_cast<int>(m_layers.size())) return true;
    const CString name = text.Left(CRasterLayer::kNameBytes);
    Layer& layer = m_layers[static_cast<std::size_t>(m_nCurrent - 1)];
    if (name.IsEmpty()) {
        MessageBoxId(kMsgLayerNameEmpty, MB_ICONWARNING);
        m_strName = layer.name;
        return false;
    }
    layer.name = m_strName = name;
    return true;
}

void CLayerSettingsModel::ColorChanged(int color) {
    m_nColor = color;
    if (m_nCurrent >= 1 && m_nCurrent <= static_cast<int>(m_layers.size()))
        m_layers[static_cast<std::size_t>(m_nCurrent - 1)].color = color;
}

void CLayerSettingsModel::Apply() {
    // Brings in the checks changed since the last scroll, which are not yet in m_layers.
    StoreRowChecks();
    // The smaller count keeps the loop inside both arrays should the number of layers differ from
    // when the model was built.
    const int count = std::min(static_cast<int>(m_layers.size()), m_doc.m_nLayerCount);
    for (int i = 0; i < count; ++i) {
        const Layer& w = m_layers[static_cast<std::size_t>(i)];
        CRasterLayer& l = m_doc.m_pLayers[i];
        l.m_bVisible = w.visible;
        l.m_nColor = 2 * w.color;
        // Every element of the layer takes its colour, also when the colour stayed.
        m_doc.m_elements.SetLayerColor(i, l.m_nColor);
        l.SetName(w.name.c_str());
    }
    // The selection is dropped only when the active layer really changes.
    if (m_nCurrent - 1 != m_doc.m_nActiveLayer) {
        m_doc.SetActiveLayer(m_nCurrent - 1, FALSE);
        m_doc.ClearSelection(FALSE);
    }
    m_doc.UpdateAllViews();
}

// ---- ﾚｲﾔ選択 ---------------------------------------------------------------------------------

CDlgLayerSelect::CDlgLayerSelect(const CQvelDoc& doc, const char* title, int selected)
    : m_nSelected(selected), m_strTitle(title) {
    std::vector<std::string> names;
    std::vector<COLORREF> swatches;
    const CColorTable& colors = AppSettings().m_ColorTable;
    for (int i = 0; i < doc.m_nLayerCount; ++i) {
        names.push_back(vq::ToUtf8(doc.m_pLayers[i].GetName()));
        // Takes the stored colour number as it is, without the halving done for the settings
        // dialog.
        swatches.push_back(colors.GetColor(doc.m_pLayers[i].m_nColor));
    }
    // Corrected before its address goes to AddChoice. Names are listed in layer order, so the
    // chosen position is itself the layer index.
    if (m_nSelected < 0 || m_nSelected >= doc.m_nLayerCount) m_nSelected = 0;
    AddChoice(3478, "ﾚｲﾔ名：", &m_nSelected, std::move(names)).swatches = std::move(swatches);
}

// ---- the layer commands ------------------------------------------------------------------------

bool CanRunLayerCommand(UINT id, const CQvelDoc* doc) {
    if (!doc || !doc->m_pLayers) return false;
    switch (id) {
        case kCmdDeleteLayer:
        case kCmdActiveLayer:
            // The last remaining layer cannot be deleted, and with one layer there is no other to
            // activate.
            return doc->m_nLayerCount > 1;
        case kCmdLayerMove:
        case kCmdLayerCopy:
            // Needs a second layer as target and something selected on the active one.
            return doc->m_nLayerCount > 1 && doc->GetCurrentCommandId() != kCmdMultiPointCorrect &&
                   doc->HasSelection(doc->m_nActiveLayer, TRUE);
        case kCmdAddLayer:
        case kCmdLayerImage:
            return doc->m_nLayerCount > 0;
        default:
            return false;
    }
}

// The result tells whether the id is a layer command, not whether anything was done: an
// unavailable command, a cancelled dialog and a completed change all return true. The callbacks
// show the model and return the button, and the choices are then read from the model.
bool RunLayerCommand(UINT id, CQvelDoc* doc, const std::function<int(CDialogModel&)>& run,
                     const std::function<int(CLayerSettingsModel&)>& runSettings) {
    if (id < kCmdDeleteLayer || id > kCmdLayerImage) return false;
    if (!CanRunLayerCommand(id, doc)) return true;
    switch (id) {
        case kCmdAddLayer: {
            if (doc->m_nLayerCount >= kMaxLayers) {
                MessageBoxId(kMsgTooManyLayers, MB_ICONERROR);
                return true;
            }
            CDlgLayerAdd dlg(AppSettings().m_ColorTable);
            dlg.m_strName = ProposedLayerName(doc->m_nLayerCount);
            if (run(dlg) != IDOK) return true;
            // Remembered so that the layer active before the addition can be made active again;
            // this happens only if AddLayer succeeds.
            const int active = doc->m_nActiveLayer;
            doc->ClearSelection(TRUE);
            if (doc->AddLayer(dlg.m_strName.c_str(), 2 * dlg.m_nColor, TRUE))
                doc->SetActiveLayer(active, TRUE);
            return true;
        }
        case kCmdDeleteLayer: {
            CDlgLayerSelect dlg(*doc, "ﾚｲﾔ削除", doc->m_nActiveLayer);
            if (run(dlg) != IDOK) return true;
            // The name is read before the deletion and converted to UTF-8, because the question
            // around it is UTF-8 text. Any answer but Yes keeps the layer.
            const std::string name = vq::ToUtf8(doc->m_pLayers[dlg.m_nSelected].GetName());
            const std::string ask =
                "レイヤ「" + name + "」とそのレイヤに属するオブジェクトを削除しますか？";
            if (MessageBoxUtf8(ask, MB_YESNO | MB_ICONWARNING) != IDYES) return true;
            doc->DeleteLayer(dlg.m_nSelected, TRUE);
            doc->UpdateAllViews();
            return true;
        }
        case kCmdLayerMove:
        case kCmdLayerCopy: {
            const bool copy = id == kCmdLayerCopy;
            CDlgLayerSelect dlg(*doc, copy ? "ﾚｲﾔｺﾋﾟｰ" : "ﾚｲﾔ移動", doc->m_nActiveLayer);
            if (run(dlg) != IDOK) {
                doc->UpdateAllViews();
                return true;
            }
            TransferToLayer(doc, copy, dlg.m_nSelected);
            return true;
        }
        case kCmdActiveLayer: {
            CDlgLayerSelect dlg(*doc, "ｱｸﾃｨﾌﾞﾚｲﾔ設定", doc->m_nActiveLayer);
            if (run(dlg) != IDOK) return true;
            doc->ClearSelection(FALSE);
            doc->SetActiveLayer(dlg.m_nSelected, TRUE);
            return true;
        }
        // Only kCmdLayerImage gets here, since CanRunLayerCommand has already turned away ids it
        // does not list. The views are redrawn even after a cancel.
        default: {
            CLayerSettingsModel dlg(*doc);
            if (runSettings(dlg) == IDOK) dlg.Apply();
            doc->UpdateAllViews();
            return true;
        }
    }
}
