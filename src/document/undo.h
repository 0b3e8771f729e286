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

// The parameter of the levelling step (kind 3): the two ends of the picked line, in
// pixels, and 0 to make it horizontal or 1 vertical.
struct CUndoLevelLine {
    CDPoint p1, p2;
    int vertical = 0;
};

// The parameter of the join (kind 37): the two elements the join takes out of the list,
// whatever else is selected. Without it the step keeps the selected elements.
class CVecElement;
struct CUndoJoinParts {
    const CVecElement* parts[2] = {nullptr, nullptr};
};

// The parameter of the text replacement (kind 28): the polygon around the raster text,
// in pixels, of at most five vertices.
struct CUndoTextPolygon {
    int count = 0;
    CDPoint points[5];
};

// The parameter of a conversion of the whole layer (kind 5): the record keeps the selection
// the user had, then selects the whole raster through `selectAll` (FALSE: nothing to
// convert, Begin fails), so that the step holds every pixel the conversion may erase and
// Undo gives back the drawing with the user's own selection, not a page selected whole.
struct CUndoWholeLayer {
    std::function<BOOL()> selectAll;
};

// A new record of a kind from 1 to 62 owned by `manager`; null for any other kind.
// Kinds 27 and 34 read their int parameter through `arg` already here.
std::unique_ptr<CUndoRecord> CreateUndoRecord(int kind, CUndoManager* manager, void* arg);

// What a failed write of an undo file looks like to the tests: when the hook answers
// true for a path, the write into that file fails as on a full disk (the file is left
// cut short and the write reports failure).
using UndoWriteFaultHook = std::function<bool(const std::string& path)>;
void SetUndoWriteFaultHook(UndoWriteFaultHook hook);

class CUndoManager {
public:
    explicit CUndoManager(CQvelDoc* doc);
    // Removes the four undo files, then the record.
    ~CUndoManager();
    CUndoManager(const CUndoManager&) = delete;
    CUndoManager& operator=(const CUndoManager&) = delete;

    // Opens a step of kind 1 to 62; the previous step is discarded, except that a
    // move-and-resize (15, 22) right after a paste (12, 20) stays in the paste's step.
    // arg is the kind's parameter (a pointer; kinds 36 and 59 point to their count);
    // value is kept for the text edit (kind 33, the number of edited texts). Returns
    // the capture's result; 0 means the caller must not make its change, and leaves no
    // step behind.
    int Begin(int kind, void* arg = nullptr, int value = 1);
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
    // The current record's own take-back (kinds 5, 9, 38), for a command whose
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
    // the temporary work folder; FALSE, with message 50011, when one cannot be made.
    BOOL ReserveFiles();
    const std::string& LayerFile(int i) const { return m_strLayerFile[i & 1]; }
    const std::string& SelFile(int i) const { return m_strSelFile[i & 1]; }
    // Writes a layer's selection image (or its raster) into an undo file; a file that
    // cannot be written shows message 50016. 1 on success.
    int ExportSelection(CRasterLayer* layer, const std::string& path);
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
