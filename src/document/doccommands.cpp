// The document's conversion commands: vectorize all raster of the active layer (33733) or
// the selected raster (33732), each in one undo step, or the selection without one (33741).
#include "document/convdriver.h"
#include "document/document.h"
#include "platform/cmdids.h"
#include "settings/settings.h"

namespace {

constexpr int kUndoVectorize = 5;

}  // namespace

BOOL CQvelDoc::CanVectorizeAll() const { return !CRasterLayer::IsRasterBlank(ActiveLayer()); }

void CQvelDoc::OnVectorizeAll() {
    CRasterLayer* layer = ActiveLayer();
    if (!layer) return;
    SetModifiedFlag(kDocModified);
    ConversionState().lastStatus = 0;
    {
        CWaitCursor wait;
        // The whole page is selected first, so that the undo step holds all of it and
        // Undo gives back every pixel the conversion erased.
        if (CLayerConversion::SelectAllForConversion(*layer)) VectorizeSelectionInOneStep(*layer);
        // The select-all and the conversion changed the selection; the flag follows.
        layer->UpdateSelectionFlag();
    }
    RedrawAllViews(this, 0, nullptr);
}

void CQvelDoc::OnVectorizeSelection() {
    CRasterLayer* layer = ActiveLayer();
    if (!layer) return;
    SetModifiedFlag(kDocModified);
    ConversionState().lastStatus = 0;
    CDRect r;
    {
        CWaitCursor wait;
        GetSelectionRect(&r, m_nActiveLayer);
        VectorizeSelectionInOneStep(*layer);
        layer->UpdateSelectionFlag();
    }
    RedrawAllViews(this, 1, &r);
}

void CQvelDoc::VectorizeSelectionInOneStep(CRasterLayer& layer) {
    if (!m_undo.Begin(kUndoVectorize, nullptr, 1)) return;
    const int ok = CLayerConversion::Vectorize(layer, &m_elements, 1);
    if (ConversionNotBuilt()) {
        // Nothing ran, nothing changed: there is no step to keep.
        m_undo.End(0);
        return;
    }
    m_undo.End(1);
    // A failed conversion that erased the raster is taken back at once.
    if (!ok && g_ConvertSettings.m_bDelete) m_undo.Revert();
}

void CQvelDoc::OnVectorizeSelectionNoUndo() {
    CRasterLayer* layer = ActiveLayer();
    if (!layer) return;
    SetModifiedFlag(kDocModified);
    ConversionState().lastStatus = 0;
    CDRect r;
    GetSelectionRect(&r, m_nActiveLayer);
    const int ok = CLayerConversion::Vectorize(*layer, &m_elements, 0);
    layer->UpdateSelectionFlag();
    if (ok) RedrawAllViews(this, 1, &r);
}
