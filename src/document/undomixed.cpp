// Undo records of the operations that change raster and vector data together: the
// vectorizations (5, 9, 38 and the picked shapes 6 to 8), the edge edit (34), the
// rasterization (10), the text replacement (28), and the deletion of a layer (61).
#include <tuple>
#include <unordered_set>
#include <vector>

#include "document/convdriver.h"
#include "document/docengines.h"
#include "document/undorecords.h"
#include "rastkit/kitthreads.h"
#include "rastkit/rastkit.h"
#include "settings/settings.h"

namespace undo {
namespace {

class MixedRecord : public Record {
public:
    MixedRecord(CUndoManager* m, int kind) : Record(m), m_nKind(kind) {}
    int GetKind() const override { return m_nKind; }

protected:
    // The list's elements from first to last pass to `kept`; whatever follows last is
    // deleted; the list ends at first.
    void TakeRange(KeptElements* kept, int first, int last) {
        if (first < 0) first = 0;
        if (last + 1 < List().GetCount()) DeleteLast(List(), List().GetCount() - (last + 1));
        kept->TakeTail(List(), first);
    }
    int m_nKind;
};

// ---- vectorization of the selection (5) and of raster text (9) --------------------------------

class VectorizeRecord : public MixedRecord {
public:
    using MixedRecord::MixedRecord;
    int GetDomain() const override { return 2; }
    int CaptureBefore(void* arg) override {
        m_nFirst = List().GetCount();
        if (arg && m_nKind == kUndoVectorizeSelection)
            return CaptureWholeLayer(*static_cast<CUndoWholeLayer*>(arg));
        return ExportSel(0);
    }
    int CaptureAfter() override {
        m_nLast = List().GetCount() - 1;
        const int saved = SaveLayerFile(0);
        if (!saved || m_nLast < 0 || m_nLast < m_nFirst - 1) {
            M().m_bUndo = M().m_bUndoRevert = M().m_bRedo = M().m_bRedoRevert = 0;
            return 0;
        }
        return 1;
    }
    int Undo() override {
        CUndoManager& m = M();
        if (m.m_bUndo) {
            m_kept.Clear();
            TakeRange(&m_kept, m_nFirst, m_nLast);
            LoadLayerFile(0);
            if (PasteSel(0)) ClearUnderSel();
            if (m.m_nSelectMode == 2) {
                if (m_nKind == kUndoVectorizeSelection) UpdateSelFlag();
                DeselectAll();
            }
            if (m_bWhole) PutPriorSelectionBack();
            m.m_bUndo = 0;
            m.m_bRedo = 1;
        } else if (m.m_bUndoRevert) {
            if (m_nKind == kUndoVectorizeSelection) UpdateSelFlag();
            DeselectAll();
            m.m_bUndoRevert = 0;
            m.m_bRedo = 0;
            m.m_bRedoRevert = 1;
        }
        return 1;
    }
    int Redo() override {
        CUndoManager& m = M();
        if (m.m_bRedoRevert) {
            LoadLayerFile(0);
            m.m_bRedo = PasteSel(0);
            if (m.m_bRedo) ClearUnderSel();
            m.m_bUndo = 0;
            m.m_bUndoRevert = 1;
            m.m_bRedoRevert = 0;
        } else if (m.m_bRedo) {
            CRasterLayer* layer = Layer();
            if (m_bWhole) {
                // The page as the conversion found it, selected whole, whatever the user
                // selected since; the conversion's result follows in the same redo.
                UpdateSelFlag();
                DeselectAll();
                LoadLayerFile(0);
                if (PasteSel(0)) ClearUnderSel();
            } else if (layer && !layer->HasSelection()) {
                LoadLayerFile(0);
                const int pasted = PasteSel(0);
                m.m_bUndoRevert = pasted;
                if (m_nKind == kUndoVectorizeSelection && m.m_nSelectMode != 2) return pasted;
            }
            if (!m_kept.Empty()) {
                const CAppSettings& s = Doc().Settings();
                const int erase = m_nKind == kUndoVectorizeSelection
                                      ? s.m_ConvertSettings.m_bDelete
                                      : s.m_TextConvert.m_bDelete;
                if (erase) {
                    DeleteSel();
                    // The raster as the conversion left it, with what it made nothing of.
                    LoadLayerFile(0);
                } else {
                    // The selection pasted back above is not counted yet.
                    if (m_bWhole) UpdateSelFlag();
                    DeselectAll();
                }
                m_kept.GiveBack(List());
            }
            m.m_bUndo = 1;
            m.m_bUndoRevert = m.m_bRedo = m.m_bRedoRevert = 0;
        }
        return 1;
    }
    void Revert() override {
        m_kept.Clear();
        TakeRange(&m_kept, m_nFirst, List().GetCount() - 1);
        LoadLayerFile(0);
        M().m_bUndoRevert = PasteSel(0);
        DeselectAll();
        if (m_bWhole) {
            // The drawing is as it was before the command, selection included: there is
            // nothing left to undo (a reverted step would only select the page whole).
            PutPriorSelectionBack();
            M().m_bUndo = M().m_bUndoRevert = M().m_bRedo = M().m_bRedoRevert = 0;
        }
    }

private:
    int CaptureWholeLayer(const CUndoWholeLayer& whole) {
        m_bWhole = true;
        UpdateSelFlag();
        CRasterLayer* layer = Layer();
        m_bHadSelection = layer && layer->HasSelection();
        if (m_bHadSelection && !ExportSel(1)) return 0;
        // The whole page is copied and written while the user waits for the conversion:
        // both on the threads the conversion may take.
        const int threads = Doc().Engines().conversion.State().threads;
        {
            const RastKitThreads split(threads);
            if (!whole.selectAll || !whole.selectAll()) return 0;
        }
        UpdateSelFlag();
        if (M().ExportSelection(layer, SelFile(0), threads)) return 1;
        // The command will not run: the user's selection comes back.
        PutPriorSelectionBack();
        return 0;
    }
    // The selection the user had before the whole-layer conversion, in place of whatever
    // is selected now (nothing when nothing was).
    void PutPriorSelectionBack() const {
        UpdateSelFlag();
        DeselectAll();
        if (m_bHadSelection && PasteSel(1)) ClearUnderSel();
        UpdateSelFlag();
    }
    // The raster after the step kept what the conversion made nothing of; with the
    // selection back, those pixels are selected again and leave the raster.
    void ClearUnderSel() const {
        CRasterLayer* layer = Layer();
        if (!layer) return;
        layer->DetachImages();
        if (layer->m_hRaster && layer->m_hSelection)
            TPictureAndNotTPicture(layer->m_hRaster, layer->m_hSelection, 0);
    }
    int m_nFirst = 0, m_nLast = -1;
    KeptElements m_kept;
    // A conversion of the whole layer (33733), and whether the user had a selection then
    // (kept in selection file 1).
    bool m_bWhole = false;
    bool m_bHadSelection = false;
};

// ---- smoothing (38) ------------------------------------------------------------------------

class SmoothingRecord : public MixedRecord {
public:
    using MixedRecord::MixedRecord;
    int GetDomain() const override { return 2; }
    int CaptureBefore(void*) override {
        m_nFirst = List().GetCount();
        if (!ExportSel(1)) return 0;
        if (!SaveLayerFile(1)) return 0;
        return PasteSel(1);
    }
    int Undo() override {
        const int saved = SaveLayerFile(0);
        LoadLayerFile(1);
        PasteSel(1);
        M().m_bUndo = 0;
        // Without the smoothed raster kept, there is nothing to redo.
        M().m_bRedo = saved;
        return 1;
    }
    int Redo() override {
        LoadLayerFile(0);
        M().m_bUndo = 1;
        M().m_bRedo = 0;
        return 1;
    }
    void Revert() override {
        DeleteLast(List(), List().GetCount() - m_nFirst);
        M().m_bUndoRevert = PasteSel(1);
        DeselectAll();
    }

private:
    int m_nFirst = 0;
};

// ---- a picked raster line, arc or circle made a vector element (6, 7, 8) -----------------------

template <class Shape>
class PickedShapeRecord : public MixedRecord {
public:
    using MixedRecord::MixedRecord;
    int GetDomain() const override { return 2; }
    int CaptureBefore(void* arg) override {
        m_nFirst = List().GetCount();
        if (arg) m_shape = *static_cast<const Shape*>(arg);
        return ExportSel(0);
    }
    int CaptureAfter() override {
        m_nLast = List().GetCount() - 1;
        return m_nLast >= m_nFirst - 1 ? 1 : 0;
    }
    int Undo() override {
        DeleteLast(List(), List().GetCount() - m_nFirst);
        PasteSel(0);
        DeselectAll();
        M().m_bUndo = 0;
        M().m_bRedo = 1;
        return 1;
    }
    int Redo() override {
        CRasterLayer* layer = Layer();
        m_nFirst = List().GetCount();
        if (layer) {
            Shape shape = m_shape;
            Select(layer, &shape);
            Add(layer, &shape);
        }
        m_nLast = List().GetCount() - 1;
        M().m_bUndo = 1;
        M().m_bRedo = 0;
        return 1;
    }

private:
    void Select(CRasterLayer* layer, reditLine* s) { layer->SelectLine(s, FALSE); }
    void Select(CRasterLayer* layer, reditArc* s) { layer->SelectArc(s, FALSE); }
    void Select(CRasterLayer* layer, reditCircle* s) { layer->SelectCircle(s, FALSE); }
    void Add(CRasterLayer* layer, const reditLine* s) {
        CLayerConversion::AddLineFromRecord(*layer, &List(), s);
    }
    void Add(CRasterLayer* layer, const reditArc* s) {
        CLayerConversion::AddArcFromRecord(*layer, &List(), s);
    }
    void Add(CRasterLayer* layer, const reditCircle* s) {
        CLayerConversion::AddCircleFromRecord(*layer, &List(), s);
    }
    int m_nFirst = 0, m_nLast = -1;
    Shape m_shape{};
};

// ---- edge edit (34) ------------------------------------------------------------------------

class EdgeEditRecord : public MixedRecord {
public:
    EdgeEditRecord(CUndoManager* m, void* arg) : MixedRecord(m, kUndoEdgeEdit) {
        if (arg) m_nFlags = *static_cast<const int*>(arg);
    }
    int GetDomain() const override { return 2; }
    int CaptureBefore(void*) override {
        m_nFirst = List().GetCount();
        return ExportSel(0);
    }
    int CaptureAfter() override {
        m_nLast = List().GetCount() - 1;
        if (m_nLast < m_nFirst - 1) return 0;
        return SaveLayerFile(0);
    }
    int Undo() override {
        if (!M().m_bUndo) return 1;
        if (m_nFlags & (2 | 4)) DeleteLast(List(), List().GetCount() - m_nFirst);
        LoadLayerFile(0);
        M().m_bRedo = PasteSel(0);
        M().m_bUndo = 0;
        return 1;
    }
    int Redo() override {
        if (!M().m_bRedo) return 1;
        CRasterLayer* layer = Layer();
        if (!layer) return 0;
        if (!layer->HasSelection()) {
            LoadLayerFile(0);
            PasteSel(0);
        }
        m_nFirst = List().GetCount();
        CLayerConversion::EdgeEdit(*layer, &List());
        m_nLast = List().GetCount() - 1;
        layer->DeleteSelection();
        M().m_bUndo = 1;
        M().m_bRedo = 0;
        return 1;
    }

private:
    int m_nFlags = 0;
    int m_nFirst = 0, m_nLast = -1;
};

// ---- rasterize the selected elements (10) -------------------------------------------------

class RasterizeRecord : public MixedRecord {
public:
    using MixedRecord::MixedRecord;
    int CaptureBefore(void*) override {
        List().CopySelected(Paper(), &m_elements);
        return SaveLayerFile(0);
    }
    int Undo() override {
        M().m_bRedo = LoadLayerFile(0);
        if (!List().RestoreFrom(&DocStats(), &m_elements)) M().m_bRedo = 0;
        M().m_bUndo = 0;
        return 1;
    }
    // The step drew the elements it took, which its undo gave back; a redo draws those
    // same elements again, whatever the user selected in between (the selection is what
    // the drawing takes), and leaves the other elements selected as they were. Drawing
    // the selection of the moment would take elements the record does not hold, lost for
    // good, and leave the record's own in the list for the next undo to add twice.
    int Redo() override {
        std::unordered_set<int> mine;
        for (int i = 0; i < m_elements.GetCount(); ++i) mine.insert(m_elements.GetAt(i)->m_nId);
        std::vector<int> others;
        bool any = false;
        for (int i = 0; i < List().GetCount(); ++i) {
            CVecElement* e = List().GetAt(i);
            const bool taken = mine.count(e->m_nId) != 0;
            any = any || taken;
            if (taken) {
                e->OrFlags(kElemSelected);
            } else if (e->IsSelected()) {
                others.push_back(e->m_nId);
                e->AndFlags(~kElemSelected);
            }
        }
        Rebuild();
        M().m_bUndo = any ? Doc().Rasterize() : 0;
        for (int id : others)
            if (const int i = List().IndexOfId(id); i >= 0) List().GetAt(i)->OrFlags(kElemSelected);
        Rebuild();
        M().m_bRedo = 0;
        return 1;
    }

private:
    CVecList m_elements;
};

// ---- raster text replaced by a vector text (28) ------------------------------------------------

class TextReplaceRecord : public MixedRecord {
public:
    using MixedRecord::MixedRecord;
    int CaptureBefore(void* arg) override {
        if (arg) m_polygon = *static_cast<const CUndoTextPolygon*>(arg);
        return ExportSel(0);
    }
    int Undo() override {
        M().m_bUndo = 0;
        if (List().GetCount() == 0) return 1;
        m_pText = List().TakeAt(List().GetCount() - 1);
        M().m_bRedo = PasteSel(0);
        DeselectAll();
        return 1;
    }
    int Redo() override {
        M().m_bRedo = 0;
        // With room made first the list cannot refuse the text, which stays the record's
        // when there is none.
        if (m_pText && List().Reserve(List().GetCount() + 1) &&
            List().Restore(std::move(m_pText)))
            M().m_bUndo = 1;
        if (M().m_bUndo) {
            if (CRasterLayer* layer = Layer()) {
                int n = m_polygon.count;
                if (n > 5) n = 5;
                if (n > 0) layer->SelectPolygon(n, m_polygon.points, FALSE, FALSE);
                layer->DeleteSelection();
            }
        }
        return 1;
    }

private:
    std::unique_ptr<CVecElement> m_pText;
    CUndoTextPolygon m_polygon{};
};

// ---- layer deletion (61) ------------------------------------------------------------------------

class LayerDeleteRecord : public MixedRecord {
public:
    using MixedRecord::MixedRecord;
    int CaptureBefore(void* arg) override {
        CQvelDoc& d = Doc();
        const int index = arg ? *static_cast<const int*>(arg) : -1;
        if (index < 0 || index >= d.m_nLayerCount || !d.m_pLayers) {
            m_nIndex = -1;
            return 0;
        }
        m_nIndex = index;
        m_nCount = d.m_nLayerCount;
        m_nActive = d.m_nActiveLayer;
        TakeLayerOut();
        m_snapshot.RemoveAll();
        for (int i = 0; i < List().GetCount(); ++i) {
            std::ignore = m_snapshot.Restore(CloneOwned(*List().GetAt(i)));
        }
        return 1;
    }
    int CaptureAfter() override { return m_nIndex != -1 ? 1 : 0; }
    int Undo() override {
        CQvelDoc& d = Doc();
        if (m_nIndex < 0 || !m_pLayer || m_nCount != d.m_nLayerCount + 1) return 0;
        auto layers = std::make_unique<CRasterLayer[]>(static_cast<size_t>(m_nCount));
        for (int i = 0, j = 0; i < m_nCount; ++i)
            layers[i] = i == m_nIndex ? std::move(*m_pLayer) : std::move(d.m_pLayers[j++]);
        d.m_pLayers = std::move(layers);
        d.m_nLayerCount = m_nCount;
        m_pLayer.reset();
        List().SwapContents(m_snapshot);
        // The elements come back with the flags they had; whatever runs counts them again.
        Rebuild();
        M().m_bUndo = 0;
        M().m_bRedo = 1;
        d.SetActiveLayer(m_nActive, TRUE);
        return 1;
    }
    int Redo() override {
        CQvelDoc& d = Doc();
        if (m_nIndex < 0 || m_nCount != d.m_nLayerCount) return 0;
        TakeLayerOut();
        List().SwapContents(m_snapshot);
        Rebuild();
        M().m_bUndo = 1;
        M().m_bRedo = 0;
        int active = m_nActive;
        if (active >= d.m_nLayerCount) active = d.m_nLayerCount - 1;
        if (active < 0) active = 0;
        d.SetActiveLayer(active, TRUE);
        return 1;
    }

private:
    // The layer record at the index leaves the array (the record owns its images from
    // now on); the records after it move down one.
    void TakeLayerOut() {
        CQvelDoc& d = Doc();
        m_pLayer = std::make_unique<CRasterLayer>(std::move(d.m_pLayers[m_nIndex]));
        for (int i = m_nIndex; i + 1 < d.m_nLayerCount; ++i)
            d.m_pLayers[i] = std::move(d.m_pLayers[i + 1]);
        --d.m_nLayerCount;
    }
    int m_nIndex = -1, m_nCount = 0, m_nActive = 0;
    std::unique_ptr<CRasterLayer> m_pLayer;
    CVecList m_snapshot;
};

}  // namespace

std::unique_ptr<CUndoRecord> MakeMixedRecord(int kind, CUndoManager* m, void* arg) {
    switch (kind) {
        case kUndoVectorizeSelection:
        case kUndoVectorizeText:
            return std::make_unique<VectorizeRecord>(m, kind);
        case kUndoPickedLine:
            return std::make_unique<PickedShapeRecord<reditLine>>(m, kind);
        case kUndoPickedArc:
            return std::make_unique<PickedShapeRecord<reditArc>>(m, kind);
        case kUndoPickedCircle:
            return std::make_unique<PickedShapeRecord<reditCircle>>(m, kind);
        case kUndoRasterize:
            return std::make_unique<RasterizeRecord>(m, kind);
        case kUndoReplaceRasterText:
            return std::make_unique<TextReplaceRecord>(m, kind);
        case kUndoEdgeEdit:
            return std::make_unique<EdgeEditRecord>(m, arg);
        case kUndoSmoothing:
            return std::make_unique<SmoothingRecord>(m, kind);
        case kUndoDeleteLayer:
            return std::make_unique<LayerDeleteRecord>(m, kind);
        default:
            return nullptr;
    }
}

}  // namespace undo

std::unique_ptr<CUndoRecord> CreateUndoRecord(UndoKind kind, CUndoManager* manager, void* arg) {
    if (!manager || !manager->GetDocument()) return nullptr;
    // Every kind is listed, so a kind added to UndoKind without a record does not compile.
    switch (kind) {
        case kUndoResizeAll:
        case kUndoInvertRaster:
        case kUndoLevelRaster:
        case kUndoTurnRaster:
        case kUndoCutRaster:
        case kUndoPasteRaster:
        case kUndoDeleteRaster:
        case kUndoEraseRaster:
        case kUndoMoveResizeRaster:
        case kUndoRotateRaster:
        case kUndoFlipRaster:
        case kUndoThreePointCorrection:
        case kUndoMultiPointCorrection:
        case kUndoMoveRasterToLayer:
        case kUndoCopyRasterToLayer:
        case kUndoTransformRaster:
        case kUndoCopyRasterByPoints:
        case kUndoArrayCopyRaster:
        case kUndoMirrorRaster:
        case kUndoGridCorrection:
            return undo::MakeRasterRecord(kind, manager);
        case kUndoCutElements:
        case kUndoPasteElements:
        case kUndoDeleteElements:
        case kUndoMoveResizeElements:
        case kUndoRotateElements:
        case kUndoFlipElements:
        case kUndoAddElement:
        case kUndoAddFourElements:
        case kUndoAddDimension:
        case kUndoAddElements:
        case kUndoJoin:
        case kUndoCopyElementsToLayer:
        case kUndoTransformElements:
        case kUndoCopyElementsByPoints:
        case kUndoArrayCopyElements:
        case kUndoExplodePolyline:
        case kUndoSplitPolyline:
        case kUndoPolylineHeights:
        case kUndoAddCounted:
            return undo::MakeVectorRecord(kind, manager, arg);
        case kUndoVectorizeSelection:
        case kUndoPickedLine:
        case kUndoPickedArc:
        case kUndoPickedCircle:
        case kUndoVectorizeText:
        case kUndoRasterize:
        case kUndoReplaceRasterText:
        case kUndoEdgeEdit:
        case kUndoSmoothing:
        case kUndoDeleteLayer:
            return undo::MakeMixedRecord(kind, manager, arg);
        case kUndoLineStyle:
        case kUndoReplaceElement:
        case kUndoOneElement:
        case kUndoElementList:
        case kUndoEditTexts:
        case kUndoCorner:
        case kUndoTwoElements:
        case kUndoMoveElementsToLayer:
        case kUndoEditPolyline:
        case kUndoMeasureChange:
        case kUndoProperties:
        case kUndoGroup:
        case kUndoUngroup:
            return undo::MakeSwapRecord(kind, manager);
    }
    return nullptr;
}
