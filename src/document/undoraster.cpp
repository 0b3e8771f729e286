// Undo records of the operations that change only raster data. They keep the raster
// states in the manager's undo files and run the active layer's operations to go back and
// forth; a file that was not written completely is never read back.
#include "document/undorecords.h"
#include "rastkit/rastkit.h"

namespace undo {
namespace {

// Turns a raster undo kind into a record that can take the step back and repeat it. Data comes in
// through CaptureBefore, ahead of the operation, and CaptureAfter, behind it; what a class
// captures there must exist before its Undo or Redo can read it. The files are numbered slots that
// belong to the manager, so what slot 0 or 1 holds depends on the class. Undo and Redo report
// through the manager's m_bUndo and m_bRedo: the direction just used is cleared, and the other one
// is offered, in many classes only if the restoring call succeeded.
class RasterRecord : public Record {
public:
    RasterRecord(CUndoManager* m, int kind) : Record(m), m_nKind(kind) {}
    int GetKind() const override { return m_nKind; }
    int GetDomain() const override { return 2; }

protected:
    // Set once by the constructor; classes that serve several kinds branch on it.
    int m_nKind;
};

// ---- family A: the operation reversed --------------------------------------------------------

class InvertRecord : public RasterRecord {
public:
    using RasterRecord::RasterRecord;
    int Undo() override { return Again(&M().m_bUndo, &M().m_bRedo); }
    int Redo() override { return Again(&M().m_bRedo, &M().m_bUndo); }

private:
    // `own` is the flag of the direction being run and `other` its opposite; Undo and Redo pass
    // the same two flags in swapped order.
    int Again(int* own, int* other) {
        DeselectAll();
        CRasterLayer* layer = Layer();
        const int r = layer ? layer->Invert() : 0;
        *own = 0;
        *other = 1;
        return r;
    }
};

// Keeps only the angle, no raster: a step of 90 is undone with Turn(-90) and redone with Turn(90).
class TurnRecord : public RasterRecord {
public:
    using RasterRecord::RasterRecord;
    int CaptureBefore(void* arg) override {
        // The value is copied, so the caller's double need not outlive this call; without an
        // argument the angle stays 0.
        if (arg) m_dAngle = *static_cast<const double*>(arg);
        return 1;
    }
    int Undo() override {
        CRasterLayer* layer = Layer();
        return Undone(layer ? layer->Turn(-m_dAngle) : 0);
    }
    int Redo() override {
        CRasterLayer* layer = Layer();
        return Redone(layer ? layer->Turn(m_dAngle) : 0);
    }

private:
    double m_dAngle = 0.0;
};

// ---- family B: one selection image -------------------------------------------------------------

// Cut (11), delete (13) and the eraser (14): the selection before, pasted back.
class ErasedSelectionRecord : public RasterRecord {
public:
    using RasterRecord::RasterRecord;
    int CaptureBefore(void*) override { return ExportSel(0); }
    int Undo() override {
        const int r = PasteSel(0);
        // The paste result is also the redo flag: if nothing could be pasted back, there is
        // nothing for a redo to delete.
        M().m_bRedo = r;
        M().m_bUndo = 0;
        if (m_nKind == kUndoEraseRaster) {
            // An eraser stroke cannot be made again.
            M().m_bRedo = 0;
            // Cut and delete leave the pasted pixels selected because Redo deletes the current
            // selection; the eraser has no redo, so its selection can go.
            Doc().ClearSelection(FALSE);
        }
        return r;
    }
    int Redo() override { return Redone(DeleteSel()); }
};

class PasteRecord : public RasterRecord {
public:
    using RasterRecord::RasterRecord;
    int Undo() override { return Undone(DeleteSel()); }
    int Redo() override {
        CRasterLayer* layer = Layer();
        // The pixels come from the cut buffer file, not from one of the manager's undo slots,
        // which is why this class captures nothing.
        const int r = layer ? layer->PasteSelectionFromFile(GetCutBufferPath().c_str()) : 0;
        M().m_bUndo = r;
        M().m_bRedo = 0;
        // The tool is started only when something was pasted; after a failed paste there is
        // nothing for it to hold.
        if (r) Doc().StartMoveResizeTool();
        return r;
    }
};

// Slot 0 holds the new copy here, not a state before the step, because it is written in
// CaptureAfter. Undo deletes the selected copy and redo pastes it from that slot.
class CopyByPointsRecord : public RasterRecord {
public:
    using RasterRecord::RasterRecord;
    int CaptureAfter() override { return ExportSel(0); }
    int Undo() override { return Undone(DeleteSel()); }
    int Redo() override { return Redone(PasteSel(0)); }
};

// ---- family C: the selection before, and at the first undo the selection after ------------

class SelectionSwapRecord : public RasterRecord {
public:
    using RasterRecord::RasterRecord;
    int CaptureBefore(void*) override { return ExportSel(0); }
    // The two corners are used only by the three-point correction, where Prefix selects the window
    // between them again.
    void SetWindow(CDPoint p1, CDPoint p2) override {
        m_p1 = p1;
        m_p2 = p2;
    }
    int Undo() override {
        Prefix();
        // Must run before DeleteSel, since the pixels after the step exist nowhere else until they
        // are in slot 1. If this export fails but the paste works, Undo still returns 1 while
        // m_bRedo becomes 0.
        const int saved = ExportSel(1);
        DeleteSel();
        const int r = PasteSel(0);
        Suffix(true);
        // Without the selection after, a redo would erase and have nothing to paste.
        M().m_bRedo = saved ? r : 0;
        M().m_bUndo = 0;
        return r;
    }
    int Redo() override {
        // Checked before anything is deleted, so a missing or incomplete file leaves the raster as
        // it is and only withdraws the redo.
        if (!M().IsWritten(SelFile(1))) {
            M().m_bRedo = 0;
            return 0;
        }
        Prefix();
        DeleteSel();
        const int r = PasteSel(1);
        Suffix(false);
        M().m_bUndo = r;
        M().m_bRedo = 0;
        return r;
    }

private:
    // Suffix deselects after a three-point correction, so the window has to be selected again
    // before the export and the delete, which both work on the selection.
    void Prefix() {
        if (m_nKind == kUndoThreePointCorrection)
            if (CRasterLayer* layer = Layer()) layer->SelectWindow(m_p1, m_p2, FALSE);
    }
    // Puts the selection or the tool into the state that belongs to the kind. A mirror is
    // deselected after an undo but stays selected after a redo; kinds without a case keep what the
    // paste left.
    void Suffix(bool undo) {
        switch (m_nKind) {
            case kUndoMoveResizeRaster:
                Doc().StartMoveResizeTool();
                break;
            case kUndoFlipRaster:
                UpdateSelFlag();
                break;
            case kUndoThreePointCorrection:
                DeselectAll();
                break;
            case kUndoMirrorRaster:
                UpdateSelFlag();
                if (undo) DeselectAll();
                break;
            default:
                break;
        }
    }
    CDPoint m_p1, m_p2;
};

// ---- family D: whole layer images ------------------------------------------------------------

class GridCorrectionRecord : public RasterRecord {
public:
    using RasterRecord::RasterRecord;
    // The tool selected the whole raster: the selection is the raster before.
    int CaptureBefore(void*) override { return M().ExportSelection(Layer(), LayerFile(0)); }
    // The result is saved as soon as the step ends, so a redo loads it instead of running the
    // correction again.
    int CaptureAfter() override { return SaveLayerFile(1); }
    int Undo() override {
        const int r = LoadLayerFile(0);
        M().m_bUndo = 0;
        M().m_bRedo = 1;
        return r;
    }
    int Redo() override { return Redone(LoadLayerFile(1)); }
};

class ArrayCopyRecord : public RasterRecord {
public:
    using RasterRecord::RasterRecord;
    int CaptureBefore(void*) override {
        if (!ExportSel(0)) return 0;
        // Saving the layer ends its selection, so the line below pastes the exported pixels back
        // and the array copy still finds its source selected. The return value tells only whether
        // the layer was saved.
        const int saved = SaveLayerFile(0);
        PasteSel(0);
        return saved;
    }
    int CaptureAfter() override { return SaveLayerFile(1); }
    int Undo() override {
        // Both flags start at 0, and redo is offered only when the whole raster and then the
        // selection have been pasted back.
        M().m_bUndo = 0;
        M().m_bRedo = 0;
        // The test comes before the raster is erased; otherwise an unreadable file would leave the
        // layer empty.
        if (!M().IsWritten(LayerFile(0))) return 0;
        SelectAllRaster();
        DeleteSel();
        if (M().PasteFile(Layer(), LayerFile(0))) M().m_bRedo = PasteSel(0);
        return 1;
    }
    int Redo() override {
        M().m_bRedo = 0;
        // Same order as in Undo: without a complete file the method leaves before erasing, and
        // both flags end at 0.
        if (!M().IsWritten(LayerFile(1))) {
            M().m_bUndo = 0;
            return 0;
        }
        SelectAllRaster();
        DeleteSel();
        const int r = LoadLayerFile(1);
        M().m_bUndo = r;
        return r;
    }
};

// Undo loads the saved raster rather than rotating back, while redo repeats the rotation from the
// kept points, so only the state before needs a file.
class LevelRecord : public RasterRecord {
public:
    using RasterRecord::RasterRecord;
    int CaptureBefore(void* arg) override {
        if (arg) m_block = *static_cast<const CUndoLevelLine*>(arg);
        return SaveLayerFile(0);
    }
    int Undo() override {
        DeselectAll();
        return Undone(LoadLayerFile(0));
    }
    int Redo() override {
        DeselectAll();
        CRasterLayer* layer = Layer();
        return Redone(layer ? layer->RotateByPoints(m_block.p1, m_block.p2, m_block.vertical) : 0);
    }

private:
    CUndoLevelLine m_block{};
};

// A step that changes the document's paper and resolution along with the raster. Both sets of
// settings are kept in memory, but only the raster before is saved; redo rebuilds the one after by
// scaling and resizing.
class ResizeAllRecord : public RasterRecord {
public:
    using RasterRecord::RasterRecord;
    int CaptureBefore(void*) override {
        Take(&m_before);
        return SaveLayerFile(0);
    }
    int CaptureAfter() override {
        Take(&m_after);
        return 1;
    }
    int Undo() override {
        Put(m_before);
        CRasterLayer* layer = Layer();
        // The zero test guards the division. With 300 before and 150 after, k is 300 / 150 = 2;
        // the factor from the X resolutions serves both axes.
        if (layer && m_before.dpiX != m_after.dpiX && m_after.dpiX != 0.0) {
            const double k = m_before.dpiX / m_after.dpiX;
            ScaleWhole(layer, k);
        }
        M().m_bUndo = 0;
        M().m_bRedo = 1;
        return LoadLayerFile(0);
    }
    int Redo() override {
        Put(m_after);
        CRasterLayer* layer = Layer();
        // The mirror case of Undo, with the other value as divisor: going from 300 to 150 again
        // gives 150 / 300 = 0.5.
        if (layer && m_before.dpiX != m_after.dpiX && m_before.dpiX != 0.0) {
            rastSetImageDPI(layer->m_hRaster, m_after.dpiX, m_after.dpiY);
            ScaleWhole(layer, m_after.dpiX / m_before.dpiX);
        }
        // Runs after the scaling, so the layer ends with the size captured after the step, also
        // when the resolution did not change.
        if (layer) layer->Resize(m_after.width, m_after.height, CDPoint(0, 0));
        M().m_bUndo = 1;
        M().m_bRedo = 0;
        return 1;
    }

private:
    // A document setting added here must be handled in both Take and Put, or an undo will not
    // restore it.
    struct State {
        double width = 0, height = 0;
        int paper = 0, orientation = 0;
        double dpiX = 0, dpiY = 0, dpmmX = 0, dpmmY = 0;
        int customWidth = 0, customHeight = 0;
        CPaperSize paperSize;
    };
    void Take(State* s) const {
        CQvelDoc& d = Doc();
        // Without an active layer the width and height stay 0.
        if (CRasterLayer* layer = Layer()) layer->GetSize(&s->width, &s->height);
        s->paper = d.m_nPaper;
        s->orientation = d.m_nOrientation;
        s->dpiX = d.m_dDpiX;
        s->dpiY = d.m_dDpiY;
        s->dpmmX = d.m_dDotsPerMmX;
        s->dpmmY = d.m_dDotsPerMmY;
        s->customWidth = d.m_nCustomWidth;
        s->customHeight = d.m_nCustomHeight;
        s->paperSize = d.m_sizePaper;
    }
    // Width and height are left out because they belong to the layer, not the document; Redo
    // passes them to Resize itself.
    void Put(const State& s) const {
        CQvelDoc& d = Doc();
        d.m_nPaper = s.paper;
        d.m_nOrientation = s.orientation;
        d.m_dDpiX = s.dpiX;
        d.m_dDpiY = s.dpiY;
        d.m_dDotsPerMmX = s.dpmmX;
        d.m_dDotsPerMmY = s.dpmmY;
        d.m_nCustomWidth = s.customWidth;
        d.m_nCustomHeight = s.customHeight;
        d.m_sizePaper = s.paperSize;
    }
    // ScaleSelection works on the selection, so any earlier one is ended, the whole raster is
    // selected and scaled, and the selection is ended again.
    void ScaleWhole(CRasterLayer* layer, double k) const {
        layer->SelectAll(1, 1);
        layer->SelectAll(0, 0);
        layer->ScaleSelection(k, k, CDPoint(0, 0), 0);
        layer->SelectAll(1, 1);
    }
    State m_before, m_after;
};

// ---- family E: two layers ------------------------------------------------------------------

class LayerPairRecord : public RasterRecord {
public:
    using RasterRecord::RasterRecord;

protected:
    // Layers are looked up by index on each call, and nullptr covers a missing array as well as an
    // index such as the -1 stored when no target was given.
    CRasterLayer* At(int index) const {
        CQvelDoc& d = Doc();
        if (!d.m_pLayers || index < 0 || index >= d.m_nLayerCount) return nullptr;
        return &d.m_pLayers[index];
    }
    // The layer's whole raster becomes the file's; nothing of it stays selected, as
    // before the command.
    void Replace(int index, const std::string& file) const {
        CRasterLayer* layer = At(index);
        // Both tests come before the delete, so a layer is never emptied unless a complete file is
        // there to refill it. The caller is not told when nothing was replaced.
        if (!layer || !M().IsWritten(file)) return;
        layer->SelectAll(0, 0);
        layer->DeleteSelection();
        M().PasteFile(layer, file);
        layer->SelectAll(1, 1);
    }
};

// The target's raster is kept whole before and after: taking back only the moved pixels
// would also erase the target's own ink under them. `Begin`'s argument points to the
// target layer index.
class LayerMoveRecord : public LayerPairRecord {
public:
    using LayerPairRecord::LayerPairRecord;
    int CaptureBefore(void* arg) override {
        M().m_nSrcLayer = Doc().m_nActiveLayer;
        M().m_nDstLayer = arg ? *static_cast<const int*>(arg) : -1;
        if (!ExportSel(0)) return 0;
        return M().SaveLayer(At(M().m_nDstLayer), LayerFile(0));
    }
    int CaptureAfter() override {
        // The target is read again here because the active layer after the move is the one that
        // received the pixels.
        M().m_nDstLayer = Doc().m_nActiveLayer;
        // The source without the moved pixels, for a redo after its selection changed.
        if (!M().ExportRaster(At(M().m_nSrcLayer), SelFile(1))) return 0;
        // Saving ends the target's selection: the moved pixels are in its raster then.
        return M().SaveLayer(At(M().m_nDstLayer), LayerFile(1));
    }
    int Undo() override {
        Replace(M().m_nDstLayer, LayerFile(0));
        // The source needs only the moved pixels pasted back, since the move took nothing else
        // from it; this paste decides whether redo is offered.
        return Undone(M().PasteFile(At(M().m_nSrcLayer), SelFile(0)));
    }
    // Replaces both rasters whole from the files, so it does not depend on what is selected at
    // that moment.
    int Redo() override {
        Replace(M().m_nSrcLayer, SelFile(1));
        Replace(M().m_nDstLayer, LayerFile(1));
        return Redone(1);
    }
};

// Copying leaves the source raster as it was, so undo and redo exchange only the target's raster,
// between layer slot 0 (before) and slot 1 (after).
class LayerCopyRecord : public LayerPairRecord {
public:
    using LayerPairRecord::LayerPairRecord;
    int CaptureBefore(void* arg) override {
        M().m_nSrcLayer = Doc().m_nActiveLayer;
        M().m_nDstLayer = arg ? *static_cast<const int*>(arg) : -1;
        if (!ExportSel(1)) return 0;
        // Without the target's raster before, an undo would erase it for good.
        return M().SaveLayer(At(M().m_nDstLayer), LayerFile(0));
    }
    int CaptureAfter() override { return M().ExportRaster(At(M().m_nDstLayer), LayerFile(1)); }
    int Undo() override {
        Replace(M().m_nDstLayer, LayerFile(0));
        M().m_bUndo = 0;
        M().m_bRedo = 1;
        return 1;
    }
    int Redo() override {
        Replace(M().m_nDstLayer, LayerFile(1));
        M().m_bUndo = 1;
        M().m_bRedo = 0;
        return 1;
    }
};

}  // namespace

// The caller owns the record, which keeps using the manager passed in. A new kind needs a case
// here and, if it joins a shared class, a look at that class's branches on m_nKind.
std::unique_ptr<CUndoRecord> MakeRasterRecord(int kind, CUndoManager* m) {
    switch (kind) {
        case kUndoResizeAll:
            return std::make_unique<ResizeAllRecord>(m, kind);
        case kUndoInvertRaster:
            return std::make_unique<InvertRecord>(m, kind);
        case kUndoLevelRaster:
            return std::make_unique<LevelRecord>(m, kind);
        case kUndoTurnRaster:
            return std::make_unique<TurnRecord>(m, kind);
        case kUndoCutRaster:
        case kUndoDeleteRaster:
        case kUndoEraseRaster:
            return std::make_unique<ErasedSelectionRecord>(m, kind);
        case kUndoPasteRaster:
            return std::make_unique<PasteRecord>(m, kind);
        case kUndoMoveResizeRaster:
        case kUndoRotateRaster:
        case kUndoFlipRaster:
        case kUndoThreePointCorrection:
        case kUndoMultiPointCorrection:
        case kUndoTransformRaster:
        case kUndoMirrorRaster:
            return std::make_unique<SelectionSwapRecord>(m, kind);
        case kUndoMoveRasterToLayer:
            return std::make_unique<LayerMoveRecord>(m, kind);
        case kUndoCopyRasterToLayer:
            return std::make_unique<LayerCopyRecord>(m, kind);
        case kUndoCopyRasterByPoints:
            return std::make_unique<CopyByPointsRecord>(m, kind);
        case kUndoArrayCopyRaster:
            return std::make_unique<ArrayCopyRecord>(m, kind);
        case kUndoGridCorrection:
            return std::make_unique<GridCorrectionRecord>(m, kind);
        default:
            // Kinds that are not raster steps end here, so the result must be tested before use.
            return nullptr;
    }
}

}  // namespace undo
