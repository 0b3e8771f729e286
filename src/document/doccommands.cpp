// The document's conversion commands: vectorize all raster of the active layer (33733) or
// the selected raster (33732), each in one undo step, or the selection without one (33741).
#include <optional>

#include "document/convdriver.h"
#include "document/docengines.h"
#include "document/document.h"
#include "document/undorecords.h"
#include "platform/cmdids.h"
#include "platform/steptimes.h"
#include "rastkit/rastkit.h"
#include "settings/settings.h"

namespace {

long long Inked(const CRasterLayer& layer) {
    long long n = CountBlackTPicture(layer.m_hRaster);
    if (layer.m_hSelection != layer.m_hRaster) n += CountBlackTPicture(layer.m_hSelection);
    return n;
}

// A conversion command the user can watch and stop. The progress window shows only when
// a copy of the layer could be kept: a stop puts the layer back from it, so that the
// drawing is as it was before the command (raster, selection, elements, modified state;
// the command's undo step is not kept). Afterwards the status bar says what the run did.
class CStoppableConversion {
public:
    CStoppableConversion(CQvelDoc& doc, CRasterLayer& layer)
        : m_doc(doc),
          m_layer(layer),
          m_modified(doc.IsModified()),
          m_elements(doc.m_elements.GetCount()) {
        if (CommandUi().progressUi && layer.SaveState(&m_saved)) m_window.emplace();
    }
    CStoppableConversion(const CStoppableConversion&) = delete;
    CStoppableConversion& operator=(const CStoppableConversion&) = delete;

    // Ends the window; a stopped run's changes are taken back.
    void Finish() {
        const BOOL stopped = m_window && m_window->Stopped();
        m_window.reset();
        m_layer.DetachImages();
        if (stopped) {
            m_layer.RestoreState(&m_saved);
            undo::DeleteLast(m_doc.m_elements, m_doc.m_elements.GetCount() - m_elements);
            m_doc.SetModifiedFlag(m_modified);
        }
        if (ConversionNotBuilt()) return;
        CConversionSummary summary;
        summary.status = ConversionState().lastStatus;
        summary.stopped = stopped;
        summary.elements = stopped ? 0 : ConversionState().elements;
        summary.rasterLeft = Inked(m_layer);
        summary.refused = stopped ? 0 : ConversionState().refused;
        ShowStatusMessage(ConversionSummaryText(summary));
    }

private:
    CQvelDoc& m_doc;
    CRasterLayer& m_layer;
    const int m_modified;
    const int m_elements;
    CRasterLayer::CSavedState m_saved;
    std::optional<CConversionWindow> m_window;
};

}  // namespace

BOOL CQvelDoc::CanVectorizeAll() const { return !CRasterLayer::IsRasterBlank(ActiveLayer()); }

void CQvelDoc::OnVectorizeAll() {
    const CDocEngineScope bound(*this);
    CRasterLayer* layer = ActiveLayer();
    if (!layer) return;
    CStoppableConversion run(*this, *layer);
    SetModifiedFlag(kDocModified);
    ConversionState().lastStatus = 0;
    {
        CWaitCursor wait;
        // The step selects the whole page itself, so that it holds all of it and Undo gives
        // back every pixel the conversion erased, with the selection the user had.
        CUndoWholeLayer whole{[layer] { return CLayerConversion::SelectAllForConversion(*layer); }};
        VectorizeSelectionInOneStep(*layer, &whole);
        vq::StepTimer step("doc.finish");
        run.Finish();
        // The select-all and the conversion changed the selection; the flag follows.
        layer->UpdateSelectionFlag();
    }
    RedrawAllViews(this, 0, nullptr);
}

void CQvelDoc::OnVectorizeSelection() {
    const CDocEngineScope bound(*this);
    CRasterLayer* layer = ActiveLayer();
    if (!layer) return;
    CStoppableConversion run(*this, *layer);
    SetModifiedFlag(kDocModified);
    ConversionState().lastStatus = 0;
    CDRect r;
    {
        CWaitCursor wait;
        GetSelectionRect(&r, m_nActiveLayer);
        VectorizeSelectionInOneStep(*layer);
        run.Finish();
        layer->UpdateSelectionFlag();
    }
    RedrawAllViews(this, 1, &r);
}

void CQvelDoc::VectorizeSelectionInOneStep(CRasterLayer& layer, CUndoWholeLayer* whole) {
    vq::StepTimer step("doc.begin");
    if (!m_undo.Begin(kUndoVectorizeSelection, whole, 1)) return;
    step.Next("doc.vectorize");
    const int ok = CLayerConversion::Vectorize(layer, &m_elements, 1);
    step.Next("doc.end");
    // Nothing ran, or the user stopped the run (the command puts the drawing back):
    // there is no step to keep.
    if (ConversionNotBuilt() || ConversionState().stopped) {
        m_undo.End(0);
        return;
    }
    m_undo.End(1);
    // A failed conversion that erased the raster is taken back at once.
    if (!ok && m_settings.m_ConvertSettings.m_bDelete) m_undo.Revert();
}

void CQvelDoc::OnVectorizeSelectionNoUndo() {
    const CDocEngineScope bound(*this);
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
