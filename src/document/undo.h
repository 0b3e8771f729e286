#pragma once
// The document's single undo step: CUndoManager keeps one record of the last editing
// operation, whatever it changed, and takes the document back before it (Undo) or
// forward again (Redo). There is no history beyond that one step.
//
// An editing command opens the step with Begin(kind, arg, value) before it changes
// anything (the record captures the state it needs), performs its change only when
// Begin succeeded, and closes the step with End(ok). Raster states go into four image
// files that the manager owns in the temporary work folder; vector states stay in the
// record (element clones, element pointers taken out of the list, indexes, flags).
#include <functional>
#include <memory>
#include <string>

#include "geometry/point.h"
#include "platform/types.h"

// What an undo step records. The numbers are the kinds' own and never change: records
// report them through GetKind, and a later step compares them with its own.
enum UndoKind : int {
    kUndoResizeAll = 1,              // resize all data (paper and resolution)
    kUndoInvertRaster = 2,           // invert the raster
    kUndoLevelRaster = 3,            // level the raster by a picked line
    kUndoTurnRaster = 4,             // rotate the whole raster by an angle
    kUndoVectorizeSelection = 5,     // vectorize the raster selection
    kUndoPickedLine = 6,             // a raster line picked and made a vector line
    kUndoPickedArc = 7,              // the same for an arc
    kUndoPickedCircle = 8,           // the same for a circle
    kUndoVectorizeText = 9,          // vectorize the selected raster text
    kUndoRasterize = 10,             // rasterize the selected vectors
    kUndoCutRaster = 11,             // cut the raster selection
    kUndoPasteRaster = 12,           // paste into the raster
    kUndoDeleteRaster = 13,          // delete the raster selection
    kUndoEraseRaster = 14,           // erase raster with the eraser
    kUndoMoveResizeRaster = 15,      // move and resize the raster selection
    kUndoRotateRaster = 16,          // rotate the raster selection
    kUndoFlipRaster = 17,            // flip the raster selection
    kUndoThreePointCorrection = 18,  // three-point correction
    kUndoCutElements = 19,           // cut the selected elements
    kUndoPasteElements = 20,         // paste elements
    kUndoDeleteElements = 21,        // delete the selected elements
    kUndoMoveResizeElements = 22,    // move and resize the selected elements
    kUndoRotateElements = 23,        // rotate the selected elements
    kUndoFlipElements = 24,          // flip the selected elements
    kUndoAddElement = 25,            // add one element
    kUndoAddFourElements = 26,       // add four elements
    kUndoAddDimension = 27,          // add a dimension (arg: the int shape code)
    kUndoReplaceRasterText = 28,     // replace raster text by a vector text (arg: CUndoTextPolygon)
    kUndoLineStyle =
        29,  // change line type and width (arg: the CLineAttrList, which passes to the record)
    kUndoReplaceElement = 30,        // replace one element (arg: int index)
    kUndoOneElement = 31,            // change one element (arg: int index)
    kUndoElementList = 32,           // change several elements (arg: CUIntArray of indexes)
    kUndoEditTexts = 33,             // edit texts (arg: int array of indexes; value: their count)
    kUndoEdgeEdit = 34,              // edge edit (arg: int edge flags)
    kUndoCorner = 35,                // corner of two elements (arg: two int indexes)
    kUndoAddElements = 36,           // add n elements (arg: the count)
    kUndoJoin = 37,                  // join two elements (arg: CUndoJoinParts or none)
    kUndoSmoothing = 38,             // smoothing
    kUndoMultiPointCorrection = 39,  // multi-point correction
    kUndoTwoElements = 40,           // change two elements (arg: two int indexes)
    kUndoMoveRasterToLayer = 41,     // move the raster selection to another layer
    kUndoMoveElementsToLayer = 42,   // move the selected elements to another layer
    kUndoCopyRasterToLayer =
        43,  // copy the raster selection to another layer (arg: int target layer)
    kUndoCopyElementsToLayer = 44,   // copy the selected elements to another layer
    kUndoTransformRaster = 45,       // move, scale or rotate the raster selection by points
    kUndoTransformElements = 46,     // move, scale, rotate or mirror the selected elements
    kUndoCopyRasterByPoints = 47,    // copy the raster selection by points
    kUndoCopyElementsByPoints = 48,  // copy the selected elements by points or mirror
    kUndoArrayCopyRaster = 49,       // array copy of the raster selection
    kUndoArrayCopyElements = 50,     // array copy of the selected elements
    kUndoEditPolyline = 51,          // edit one polyline (arg: int index)
    kUndoExplodePolyline = 52,       // explode a polyline into lines (arg: the polyline)
    kUndoSplitPolyline = 53,         // split a polyline in two (arg: the polyline)
    kUndoPolylineHeights = 54,       // set polyline heights
    kUndoMeasureChange = 55,         // measure change (arg: int array of indexes ended by -1)
    kUndoProperties = 56,            // object properties (arg: CUIntArray of indexes)
    kUndoGroup = 57,                 // group
    kUndoUngroup = 58,               // ungroup
    kUndoAddCounted = 59,            // add n elements, counted (arg: the count)
    kUndoMirrorRaster = 60,          // mirror the raster selection
    kUndoDeleteLayer = 61,           // delete a layer (arg: int layer index)
    kUndoGridCorrection = 62,        // grid correction
};

class CQvelDoc;
class CRasterLayer;
class CVecList;
class CVecSelInfo;
class CUndoManager;

// The base of the 62 record kinds. Undo and Redo set the manager's availability flags
// themselves; a record that captured nothing changes only the flag of its own direction.
class CUndoRecord {
public:
    explicit CUndoRecord(CUndoManager* manager) : m_pManager(manager) {}
    virtual ~CUndoRecord() = default;
    CUndoRecord(const CUndoRecord&) = delete;
    CUndoRecord& operator=(const CUndoRecord&) = delete;

    virtual int GetKind() const = 0;
    // Runs inside Begin before the change; 0 makes Begin fail. arg is Begin's argument.
    virtual int CaptureBefore(void* /*arg*/) { return 1; }
    // Runs inside End after a change that succeeded; 0 makes End fail.
    virtual int CaptureAfter() { return 1; }
    virtual int Undo() = 0;
    virtual int Redo() = 0;
    virtual void NotifyOmitted(int /*n*/) {}
    virtual void SetWindow(CDPoint /*p1*/, CDPoint /*p2*/) {}
    // Takes the operation back right after End (the vectorizing kinds).
    virtual void Revert() {}
    // 1: the step changed vector data, 2: raster data.
    virtual int GetDomain() const { return 1; }

protected:
    CUndoManager* m_pManager;
};

// The parameter of the levelling step (kUndoLevelRaster): the two ends of the picked line, in
// pixels, and 0 to make it horizontal or 1 vertical.
struct CUndoLevelLine {
    CDPoint p1, p2;
    int vertical = 0;
};

// The parameter of the join (kUndoJoin): the two elements the join takes out of the list,
// whatever else is selected. Without it the step keeps the selected elements.
class CVecElement;
struct CUndoJoinParts {
    const CVecElement* parts[2] = {nullptr, nullptr};
};

// The parameter of the text replacement (kUndoReplaceRasterText): the polygon around the raster text,
// in pixels, of at most five vertices.
struct CUndoTextPolygon {
    int count = 0;
    CDPoint points[5];
};

// The parameter of a conversion of the whole layer (kUndoVectorizeSelection): the record keeps the selection
// the user had, then selects the whole raster through `selectAll` (FALSE: nothing to
// convert, Begin fails), so that the step holds every pixel the conversion may erase and
// Undo gives back the drawing with the user's own selection, not a page selected whole.
struct CUndoWholeLayer {
    std::function<BOOL()> selectAll;
};

// A new record of the kind owned by `manager`; null for a value that is no kind.
// kUndoAddDimension and kUndoEdgeEdit read their int parameter through `arg` already here.
std::unique_ptr<CUndoRecord> CreateUndoRecord(UndoKind kind, CUndoManager* manager, void* arg);

// What a failed write of an undo file looks like to the tests: when the hook answers
// true for a path, the write into that file fails as on a full disk (the file is left
// cut short and the write reports failure).
using UndoWriteFaultHook = std::function<bool(const std::string& path)>;

class CUndoManager {
public:
    explicit CUndoManager(CQvelDoc* doc);
    // Removes the four undo files, then the record.
    ~CUndoManager();
    CUndoManager(const CUndoManager&) = delete;
    CUndoManager& operator=(const CUndoManager&) = delete;

    // Opens a step of the kind; the previous step is discarded, except that a move-and-resize
    // (kUndoMoveResizeRaster, kUndoMoveResizeElements) right after a paste (kUndoPasteRaster,
    // kUndoPasteElements) stays in the paste's step. arg is the kind's parameter (a pointer;
    // kUndoAddElements and kUndoAddCounted point to their count); value is kept for the text
    // edit (kUndoEditTexts, the number of edited texts). Returns
    // the capture's result; 0 means the caller must not make its change, and leaves no
    // step behind.
    int Begin(UndoKind kind, void* arg = nullptr, int value = 1);
    // Closes the step: ok 0 discards it (nothing to undo); otherwise the record captures
    // the state after the change and the step becomes undoable. 0 only when that
    // capture failed.
    int End(int ok);
    int Undo();
    int Redo();
    BOOL CanUndo() const;
    BOOL CanRedo() const;
    // Forgets the step.
    void Reset();
    void NotifyOmitted(int n);
    void SetRecordWindow(CDPoint p1, CDPoint p2);
    // The current record's own take-back (kUndoVectorizeSelection, kUndoVectorizeText, kUndoSmoothing), for a command whose
    // operation failed after End.
    void Revert();

    CUndoRecord* GetRecord() const { return m_pRecord.get(); }
    CQvelDoc* GetDocument() const { return m_pDoc; }
    // The layer raster steps act on: the document's active layer.
    CRasterLayer* GetActiveLayer() const;
    CVecList* GetList() const { return m_pList; }
    CVecSelInfo* GetSelInfo() const;

    // ---- the undo files ----------------------------------------------------------------
    // Creates the four files (once per document, at the first step) with unique names in
    // the temporary work folder; FALSE, with message kMsgUnstable, when one cannot be made.
    BOOL ReserveFiles();
    const std::string& LayerFile(int i) const { return m_strLayerFile[i & 1]; }
    const std::string& SelFile(int i) const { return m_strSelFile[i & 1]; }
    // Writes a layer's selection image (or its raster) into an undo file; a file that
    // cannot be written shows message kMsgCannotSave. 1 on success. With more than one
    // thread the selection's file is coded in strips side by side.
    int ExportSelection(CRasterLayer* layer, const std::string& path, int threads = 1);
    int ExportRaster(CRasterLayer* layer, const std::string& path);
    // The layer's whole raster into a file and back; the same message on a failed save.
    int SaveLayer(CRasterLayer* layer, const std::string& path);
    int LoadLayer(CRasterLayer* layer, const std::string& path);
    // The file's image pasted onto the layer as its selection; 0 for a file that was
    // never written.
    int PasteFile(CRasterLayer* layer, const std::string& path);
    // Whether a file holds an image this manager wrote completely.
    BOOL IsWritten(const std::string& path) const;

    // ---- state (read and written by the records) ----------------------------------------
    CQvelDoc* m_pDoc;
    CVecList* m_pList;
    int m_nVectorMode = 0;
    int m_nFilterMode = 0;
    int m_nSelectMode = 0;
    int m_bUndo = 0;
    int m_bUndoRevert = 0;
    int m_bRedo = 0;
    int m_bRedoRevert = 0;
    int m_nCommandId = 0;
    int m_nValue = 0;
    int m_nSrcLayer = 0;
    int m_nDstLayer = 0;
    // Null in the program: every write stands as written.
    UndoWriteFaultHook m_writeFault;

private:
    void ClearFlags() { m_bUndo = m_bUndoRevert = m_bRedo = m_bRedoRevert = 0; }
    void AfterStep(int domain);
    bool IsSelectionCommand() const;
    // Marks a file written or not; a failed write is never read back.
    void MarkWritten(const std::string& path, bool ok);
    int FinishWrite(const std::string& path, int ok);

    std::unique_ptr<CUndoRecord> m_pRecord;
    std::string m_strLayerFile[2];
    std::string m_strSelFile[2];
    bool m_bWritten[4] = {};
    bool m_bReserveTried = false;
};
