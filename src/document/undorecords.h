#pragma once
// Shared plumbing of the undo record kinds (undo*.cpp): what every record reaches through
// its manager, and the makers of the four record families.
#include <memory>
#include <vector>

#include "document/document.h"
#include "document/undo.h"
#include "elements/selinfo.h"
#include "elements/veclist.h"

namespace undo {

class Record : public CUndoRecord {
public:
    using CUndoRecord::CUndoRecord;

protected:
    CUndoManager& M() const { return *m_pManager; }
    CQvelDoc& Doc() const { return *m_pManager->GetDocument(); }
    CVecList& List() const { return *m_pManager->GetList(); }
    CVecSelInfo& DocStats() const { return *m_pManager->GetSelInfo(); }
    CRasterLayer* Layer() const { return m_pManager->GetActiveLayer(); }
    CDocCommandManager* Tools() const { return Doc().GetCommandManager(); }
    // The active layer's raster size in whole mm, the paper of the copy and paste
    // operations (0 x 0 without a layer).
    CPaperSize Paper() const { return LayerPaper(Layer()); }
    const std::string& LayerFile(int i) const { return m_pManager->LayerFile(i); }
    const std::string& SelFile(int i) const { return m_pManager->SelFile(i); }
    int ExportSel(int file) const { return M().ExportSelection(Layer(), SelFile(file)); }
    int PasteSel(int file) const { return M().PasteFile(Layer(), SelFile(file)); }
    int SaveLayerFile(int file) const { return M().SaveLayer(Layer(), LayerFile(file)); }
    int LoadLayerFile(int file) const { return M().LoadLayer(Layer(), LayerFile(file)); }
    int DeleteSel() const {
        CRasterLayer* layer = Layer();
        return layer ? layer->DeleteSelection() : 0;
    }
    void DeselectAll() const {
        if (CRasterLayer* layer = Layer()) layer->SelectAll(1, 0);
    }
    void SelectAllRaster() const {
        if (CRasterLayer* layer = Layer()) layer->SelectAll(0, 0);
    }
    void UpdateSelFlag() const {
        if (CRasterLayer* layer = Layer()) layer->UpdateSelectionFlag();
    }
    void Rebuild() const { List().RebuildSelInfo(&DocStats()); }
    // The flags after an undo or a redo whose last restoring operation gave `result`:
    // this direction is spent, the other one is available when the operation succeeded.
    int Undone(int result) const {
        M().m_bUndo = 0;
        M().m_bRedo = result;
        return result;
    }
    int Redone(int result) const {
        M().m_bRedo = 0;
        M().m_bUndo = result;
        return result;
    }
};

// Elements a record keeps: it owns them until they go back to a list.
class KeptElements {
public:
    void Clear() { m_items.clear(); }
    bool Empty() const { return m_items.empty(); }
    int Size() const { return static_cast<int>(m_items.size()); }
    void Push(std::unique_ptr<CVecElement> e) { m_items.push_back(std::move(e)); }
    // Takes the list's elements from `first` to its end, in order; the list ends at first.
    void TakeTail(CVecList& list, int first) {
        if (first < 0) first = 0;
        for (auto& e : list.TakeLast(list.GetCount() - first)) m_items.push_back(std::move(e));
    }
    // Takes out the list's elements that carry these ids, in list order; ids no longer
    // listed are passed over.
    void TakeIds(CVecList& list, const std::vector<int>& ids);
    // Adds the kept elements back in order until the list has no room for the next; the
    // ones that went back are forgotten. TRUE when all went back.
    bool GiveBack(CVecList& list) {
        size_t done = 0;
        // With room made first the list cannot refuse, so nothing is lost on the way.
        while (done < m_items.size() && list.Reserve(list.GetCount() + 1) &&
               list.Restore(std::move(m_items[done])))
            ++done;
        m_items.erase(m_items.begin(), m_items.begin() + static_cast<long>(done));
        return m_items.empty();
    }

private:
    std::vector<std::unique_ptr<CVecElement>> m_items;
};

// Drops the last n elements of a list and destroys them.
void DeleteLast(CVecList& list, int n);
// The ids of the list's last n elements, in list order: what a step appended, noted when
// the step ends, so that its undo takes out those elements wherever they stand then and
// leaves alone what was appended since (a tool's temporary dimension, say).
std::vector<int> TailIds(const CVecList& list, int n);
// Takes out and destroys the list's elements that carry these ids; how many went.
int DeleteIds(CVecList& list, const std::vector<int>& ids);
// Takes out and destroys the list's elements that carry the ids of held's elements; how
// many went.
int DeleteHeld(CVecList& list, const CVecList& held);
// Takes the selected elements out of the list and destroys them.
void DeleteSelected(CVecList& list, CVecSelInfo* stats);

std::unique_ptr<CUndoRecord> MakeRasterRecord(int kind, CUndoManager* m);
std::unique_ptr<CUndoRecord> MakeVectorRecord(int kind, CUndoManager* m, void* arg);
std::unique_ptr<CUndoRecord> MakeMixedRecord(int kind, CUndoManager* m, void* arg);
std::unique_ptr<CUndoRecord> MakeSwapRecord(int kind, CUndoManager* m);

}  // namespace undo
