// Undo records of the vector operations that keep copies of the selection (snapshots) or
// take what an operation appended from the end of the element list (tails). What a record
// restores is appended at the end of the list, selected; positions are not restored.
#include <set>
#include <tuple>
#include <utility>

#include "document/undorecords.h"
#include "elements/line.h"
#include "elements/polyline.h"

namespace undo {

void DeleteLast(CVecList& list, int n) { list.TakeLast(n); }

std::vector<int> TailIds(const CVecList& list, int n) {
    std::vector<int> ids;
    if (n > list.GetCount()) n = list.GetCount();
    for (int i = list.GetCount() - n; i < list.GetCount(); ++i)
        ids.push_back(list.GetAt(i)->m_nId);
    return ids;
}

namespace {
// The list's indexes of the elements with these ids, in list order.
std::vector<int> IndexesOfIds(const CVecList& list, const std::vector<int>& ids) {
    const std::set<int> wanted(ids.begin(), ids.end());
    std::vector<int> at;
    for (int i = 0; i < list.GetCount() && at.size() < wanted.size(); ++i)
        if (wanted.count(list.GetAt(i)->m_nId)) at.push_back(i);
    return at;
}
}  // namespace

int DeleteIds(CVecList& list, const std::vector<int>& ids) {
    const std::vector<int> at = IndexesOfIds(list, ids);
    // From the back, so that the indexes still to go stay where they are.
    for (auto i = at.rbegin(); i != at.rend(); ++i) list.TakeAt(*i);
    return static_cast<int>(at.size());
}

void KeptElements::TakeIds(CVecList& list, const std::vector<int>& ids) {
    const std::vector<int> at = IndexesOfIds(list, ids);
    std::vector<std::unique_ptr<CVecElement>> taken;
    for (auto i = at.rbegin(); i != at.rend(); ++i) taken.push_back(list.TakeAt(*i));
    for (auto e = taken.rbegin(); e != taken.rend(); ++e) m_items.push_back(std::move(*e));
}

int DeleteHeld(CVecList& list, const CVecList& held) {
    std::vector<int> ids;
    for (int i = 0; i < held.GetCount(); ++i) ids.push_back(held.GetAt(i)->m_nId);
    return DeleteIds(list, ids);
}

void DeleteSelected(CVecList& list, CVecSelInfo* stats) { list.TakeSelected(stats); }

namespace {

// The copy of the document's statistics a record keeps: the index array and the kind
// counters; the group counters stay 0.
void CopyStats(const CVecSelInfo& from, CVecSelInfo* to) {
    to->Reset();
    to->Copy(from);
    to->m_nSelTotal = from.m_nSelTotal;
    to->m_nSelLists = from.m_nSelLists;
    to->m_nSelLines = from.m_nSelLines;
    to->m_nSelArcs = from.m_nSelArcs;
    to->m_nSelCircles = from.m_nSelCircles;
    to->m_nSelArrows = from.m_nSelArrows;
    to->m_nSelTexts = from.m_nSelTexts;
    to->m_nSelPolylines = from.m_nSelPolylines;
    to->m_nSelOvals = from.m_nSelOvals;
    to->m_nSelEArcs = from.m_nSelEArcs;
    to->m_nSelFills = from.m_nSelFills;
    to->m_nSelGuidelines = from.m_nSelGuidelines;
}

class VectorRecord : public Record {
public:
    VectorRecord(CUndoManager* m, int kind) : Record(m), m_nKind(kind) {}
    int GetKind() const override { return m_nKind; }

protected:
    // Paste of a record's list: clones appended with their flags, counted in stats.
    int PasteBack(const CVecList& from, CVecSelInfo* stats) {
        return List().RestoreFrom(stats, &from);
    }
    void CaptureSelection(CVecList* into, CVecSelInfo* stats) {
        if (stats) CopyStats(DocStats(), stats);
        List().CopySelected(Paper(), into);
    }
    void Select(CVecElement* e, int index) {
        e->OrFlags(kElemSelected);
        DocStats().Update(e, index, FALSE);
    }
    void AddSelected(std::unique_ptr<CVecElement> e) {
        CVecElement* added = e.get();
        if (!List().Restore(std::move(e))) return;
        Select(added, List().GetCount() - 1);
    }
    // Puts the elements of `with` where the selected elements stand, one for one in list
    // order, so that positions and groups stay; when the counts differ the selected
    // elements go and the clones are appended. 1 when the clones went in.
    // The elements that carry the ids of `with`'s clones are the ones a step changed:
    // each is swapped for its clone where it stands (into `was` first when given), so
    // that the step applies to what it changed whatever is selected now. When one of
    // them is gone, the step falls back to the selection.
    int ReplaceHeld(const CVecList& with, CVecList* was, CVecSelInfo* stats) {
        std::vector<int> at;
        for (int k = 0; k < with.GetCount(); ++k) {
            const int i = List().IndexOfId(with.GetAt(k)->m_nId);
            if (i < 0) break;
            at.push_back(i);
        }
        if (static_cast<int>(at.size()) != with.GetCount()) {
            if (was) List().CopySelected(Paper(), was);
            return ReplaceSelection(with, stats);
        }
        if (was) {
            was->RemoveAll();
            for (int i : at) std::ignore = was->Restore(CloneOwned(*List().GetAt(i)));
        }
        for (size_t k = 0; k < at.size(); ++k) {
            // The element swapped out goes with the temporary.
            std::ignore = List().Swap(at[k], CloneOwned(*with.GetAt(static_cast<int>(k))));
        }
        List().RebuildSelInfo(stats);
        return 1;
    }
    int ReplaceSelection(const CVecList& with, CVecSelInfo* stats) {
        std::vector<int> at;
        for (int i = 0; i < List().GetCount(); ++i)
            if (List().GetAt(i)->IsSelected()) at.push_back(i);
        if (static_cast<int>(at.size()) != with.GetCount()) {
            DeleteSelected(List(), &DocStats());
            return PasteBack(with, stats);
        }
        for (size_t k = 0; k < at.size(); ++k) {
            // The element swapped out goes with the temporary.
            std::ignore = List().Swap(at[k], CloneOwned(*with.GetAt(static_cast<int>(k))));
        }
        List().RebuildSelInfo(stats);
        return 1;
    }
    int m_nKind;
};

// ---- snapshots -----------------------------------------------------------------------------

// The selection before the operation, with a copy of the statistics, and the elements the
// operation left, taken at the first undo.
class SnapshotRecord : public VectorRecord {
public:
    using VectorRecord::VectorRecord;
    int CaptureBefore(void*) override {
        CaptureSelection(&m_before, &m_stats);
        return 1;
    }

protected:
    CVecList m_before, m_after;
    CVecSelInfo m_stats;
};

// Cut (19) and delete (21) took the selection out; rotate (23) and flip (24) also
// appended the changed copies at the end. Undo takes out those copies and appends the
// selection before; redo takes out that selection again (and appends the copies again).
// Both find their elements by id, wherever they stand by then.
class TailSnapshotRecord : public SnapshotRecord {
public:
    using SnapshotRecord::SnapshotRecord;
    int CaptureAfter() override {
        if (Transformed()) m_copies = TailIds(List(), m_stats.m_nSelTotal);
        return 1;
    }
    int Undo() override {
        if (Transformed()) {
            m_after.RemoveAll();
            KeptElements copies;
            copies.TakeIds(List(), m_copies);
            copies.GiveBack(m_after);
        }
        M().m_bRedo = PasteBack(m_before, &m_stats);
        Rebuild();
        M().m_bUndo = 0;
        return 1;
    }
    int Redo() override {
        DeleteHeld(List(), m_before);
        M().m_bUndo = Transformed() ? PasteBack(m_after, &m_stats) : 1;
        Rebuild();
        M().m_bRedo = 0;
        return 1;
    }

private:
    bool Transformed() const {
        return m_nKind == kUndoRotateElements || m_nKind == kUndoFlipElements;
    }
    std::vector<int> m_copies;
};

// Changes of the selection where it stands: move-and-resize (22), move, scale, rotate or
// mirror in place (46) and the polyline heights (54). Undo and redo act on the elements
// the step changed, found by their ids; on the selection only when one of them is gone.
class InPlaceRecord : public SnapshotRecord {
public:
    using SnapshotRecord::SnapshotRecord;
    int Undo() override {
        M().m_bRedo = ReplaceHeld(m_before, &m_after, Stats());
        Finish();
        M().m_bUndo = 0;
        return 1;
    }
    int Redo() override {
        M().m_bUndo = ReplaceHeld(m_after, nullptr, Stats());
        Finish();
        M().m_bRedo = 0;
        return 1;
    }

private:
    // Kind 46 counts into its own statistics, the others into the document's.
    CVecSelInfo* Stats() { return m_nKind == kUndoTransformElements ? &m_stats : &DocStats(); }
    void Finish() {
        if (m_nKind == kUndoTransformElements) Rebuild();
        if (m_nKind == kUndoMoveResizeElements) Doc().StartMoveResizeTool();
    }
};

// Paste (20): the pasted elements as the paste left them (and a move-and-resize that
// joined the step, which captures again). Undo takes out exactly those; redo puts the
// same elements back rather than pasting the clipboard again, which may have changed
// and carries other layers and colours.
class PasteElementsRecord : public VectorRecord {
public:
    using VectorRecord::VectorRecord;
    int CaptureBefore(void*) override {
        if (m_nFirst < 0) m_nFirst = List().GetCount();
        return 1;
    }
    // First the elements the paste appended; after a move-and-resize that joined the step,
    // the same elements (by id) as that step left them.
    int CaptureAfter() override {
        CVecList now;
        if (m_pasted.GetCount() == 0) {
            for (int i = m_nFirst; i < List().GetCount(); ++i)
                std::ignore = now.Restore(CloneOwned(*List().GetAt(i)));
        } else {
            std::set<int> ids;
            for (int k = 0; k < m_pasted.GetCount(); ++k) ids.insert(m_pasted.GetAt(k)->m_nId);
            for (int i = 0; i < List().GetCount(); ++i)
                if (ids.count(List().GetAt(i)->m_nId))
                    std::ignore = now.Restore(CloneOwned(*List().GetAt(i)));
        }
        m_pasted.SwapContents(now);
        return 1;
    }
    int Undo() override {
        DeleteHeld(List(), m_pasted);
        Rebuild();
        M().m_bRedo = 1;
        M().m_bUndo = 0;
        return 1;
    }
    int Redo() override {
        const int r = PasteBack(m_pasted, &DocStats());
        Rebuild();
        M().m_bUndo = r;
        M().m_bRedo = 0;
        if (r) Doc().StartMoveResizeTool();
        return r;
    }

private:
    int m_nFirst = -1;
    CVecList m_pasted;
};

// Copies by points or mirror copies (48) and array copies (50): the new copies, selected
// after the operation, are what the step adds.
class AddedCopiesRecord : public VectorRecord {
public:
    using VectorRecord::VectorRecord;
    int CaptureAfter() override {
        CaptureSelection(&m_copies, &m_stats);
        return 1;
    }
    int Undo() override {
        DeleteHeld(List(), m_copies);
        M().m_bRedo = 1;
        if (m_nKind == kUndoCopyElementsByPoints) Rebuild();
        M().m_bUndo = 0;
        return 1;
    }
    int Redo() override {
        M().m_bUndo = PasteBack(m_copies, &m_stats);
        if (m_nKind == kUndoCopyElementsByPoints) Rebuild();
        M().m_bRedo = 0;
        return 1;
    }

private:
    CVecList m_copies;
    CVecSelInfo m_stats;
};

// Copy to another layer (44): the copies the operation appended with the target layer and
// colour; undo takes out exactly those and redo puts the same ones back.
class CopyToLayerRecord : public VectorRecord {
public:
    using VectorRecord::VectorRecord;
    int CaptureBefore(void*) override {
        m_nFirst = List().GetCount();
        return 1;
    }
    // The copies are what the operation appended.
    int CaptureAfter() override {
        m_copies.RemoveAll();
        for (int i = m_nFirst; i < List().GetCount(); ++i)
            std::ignore = m_copies.Restore(CloneOwned(*List().GetAt(i)));
        return 1;
    }
    int Undo() override {
        DeleteHeld(List(), m_copies);
        Rebuild();
        M().m_bRedo = 1;
        M().m_bUndo = 0;
        return 1;
    }
    int Redo() override {
        M().m_bUndo = PasteBack(m_copies, &DocStats());
        Rebuild();
        M().m_bRedo = 0;
        return 1;
    }

private:
    int m_nFirst = 0;
    CVecList m_copies;
};

// ---- tails ---------------------------------------------------------------------------------

// One (25) or four (26) elements the tools added.
class AddedElementsRecord : public VectorRecord {
public:
    AddedElementsRecord(CUndoManager* m, int kind, int count)
        : VectorRecord(m, kind), m_nCount(count) {}
    int CaptureAfter() override {
        m_added = TailIds(List(), m_nCount);
        return 1;
    }
    int Undo() override {
        M().m_bUndo = 0;
        if (static_cast<int>(m_added.size()) < m_nCount || m_added.empty()) return 1;
        m_kept.Clear();
        m_kept.TakeIds(List(), m_added);
        M().m_bRedo = !m_kept.Empty();
        return 1;
    }
    int Redo() override {
        M().m_bRedo = 0;
        if (m_kept.Empty()) return 1;
        if (m_kept.GiveBack(List())) M().m_bUndo = 1;
        return 1;
    }

private:
    int m_nCount;
    std::vector<int> m_added;
    KeptElements m_kept;
};

// n elements added (36), and the counted form (59).
class AddedCountRecord : public VectorRecord {
public:
    using VectorRecord::VectorRecord;
    int CaptureBefore(void* arg) override {
        m_nCount = arg ? *static_cast<const int*>(arg) : 0;
        if (m_nCount < 0) m_nCount = 0;
        return 1;
    }
    int CaptureAfter() override {
        m_added = TailIds(List(), m_nCount);
        return 1;
    }
    int Undo() override {
        M().m_bUndo = 0;
        if (m_nKind == kUndoAddElements) M().m_bRedo = 1;
        if (m_nCount == 0 || static_cast<int>(m_added.size()) < m_nCount) return 1;
        m_kept.Clear();
        m_kept.TakeIds(List(), m_added);
        M().m_bRedo = 1;
        return 1;
    }
    int Redo() override {
        M().m_bRedo = 0;
        if (m_nKind == kUndoAddElements) {
            M().m_bUndo = 1;
            m_kept.GiveBack(List());
            return 1;
        }
        if (!m_kept.Empty() && m_kept.GiveBack(List())) M().m_bUndo = 1;
        return 1;
    }

private:
    int m_nCount = 0;
    std::vector<int> m_added;
    KeptElements m_kept;
};

// A dimension: its element count follows from the shape code.
class DimensionRecord : public VectorRecord {
public:
    DimensionRecord(CUndoManager* m, void* arg) : VectorRecord(m, kUndoAddDimension) {
        if (arg) m_nCode = *static_cast<const int*>(arg);
    }
    void NotifyOmitted(int n) override { m_nCode += 100 * n; }
    // The number of elements the dimension consists of.
    int Count() const {
        int c = m_nCode;
        int h = 0;
        if (c >= 100) {
            h = c / 100;
            c %= 100;
        }
        static const int kFull[5] = {8, 4, 6, 5, 5};
        static const int kShort[5] = {6, 3, 4, 4, 4};
        const int form = c >= 10 ? c % 10 : c;
        if (form < 0 || form > 4) return 0;
        const int n = (c >= 10 ? kShort[form] : kFull[form]) - h;
        return n < 0 ? 0 : n;
    }
    int CaptureAfter() override {
        m_added = TailIds(List(), Count());
        return 1;
    }
    int Undo() override {
        M().m_bUndo = 0;
        if (static_cast<int>(m_added.size()) < Count()) return 1;
        m_kept.Clear();
        m_kept.TakeIds(List(), m_added);
        M().m_bRedo = 1;
        if (Tools()) Tools()->StepDimensionNumber(-1);
        return 1;
    }
    int Redo() override {
        M().m_bRedo = 0;
        if (!m_kept.Empty()) {
            if (!m_kept.GiveBack(List())) return 1;
            M().m_bUndo = 1;
        }
        if (Tools()) Tools()->StepDimensionNumber(1);
        return 1;
    }

private:
    int m_nCode = 0;
    std::vector<int> m_added;
    KeptElements m_kept;
};

class JoinRecord : public VectorRecord {
public:
    using VectorRecord::VectorRecord;
    int CaptureBefore(void* arg) override {
        const auto* join = static_cast<const CUndoJoinParts*>(arg);
        if (!join) {
            List().CopySelected(Paper(), &m_parts);
            return 1;
        }
        m_parts.RemoveAll();
        // In list order, as the selection they stand for would be copied.
        const CVecElement* parts[2] = {join->parts[0], join->parts[1]};
        if (parts[0] && parts[1] && List().IndexOf(parts[1]) < List().IndexOf(parts[0]))
            std::swap(parts[0], parts[1]);
        for (const CVecElement* e : parts) {
            std::unique_ptr<CVecElement> c = e ? CloneOwned(*e) : nullptr;
            if (!c) continue;
            c->OrFlags(kElemSelected);
            std::ignore = m_parts.Restore(std::move(c));
        }
        return 1;
    }
    int CaptureAfter() override {
        m_joinedId = TailIds(List(), 1);
        return 1;
    }
    int Undo() override {
        if (List().GetCount() == 0) return 1;
        m_joined.Clear();
        m_joined.TakeIds(List(), m_joinedId);
        M().m_bRedo = PasteBack(m_parts, &DocStats());
        M().m_bUndo = 0;
        List().SelectAll(TRUE, &DocStats());
        if (Tools()) {
            Tools()->ResetToolStep();
            Tools()->ReleaseCursorClip();
        }
        return 1;
    }
    int Redo() override {
        DeleteHeld(List(), m_parts);
        if (!m_joined.Empty()) {
            if (!m_joined.GiveBack(List())) return 1;
            M().m_bUndo = 1;
        }
        M().m_bRedo = 0;
        Rebuild();
        return 1;
    }

private:
    CVecList m_parts;
    std::vector<int> m_joinedId;
    KeptElements m_joined;
};

// Explode a polyline into lines (52).
class ExplodeRecord : public VectorRecord {
public:
    using VectorRecord::VectorRecord;
    int CaptureBefore(void* arg) override {
        const auto* p = static_cast<const CVecElement*>(arg);
        if (p && p->GetType() == kVecPolyline)
            m_pPolyline.reset(static_cast<CVecPolyline*>(p->Clone()));
        return 1;
    }
    int CaptureAfter() override {
        m_lines = TailIds(List(), Lines());
        return 1;
    }
    int Lines() const {
        if (!m_pPolyline) return 0;
        return m_pPolyline->GetOpenFlag() ? m_pPolyline->m_nCount - 1 : m_pPolyline->m_nCount;
    }
    int Undo() override {
        M().m_bUndo = 0;
        M().m_bRedo = 1;
        if (!m_pPolyline) return 1;
        DeleteIds(List(), m_lines);
        AddSelected(CloneOwned(*m_pPolyline));
        return 1;
    }
    int Redo() override {
        M().m_bUndo = 1;
        M().m_bRedo = 0;
        if (!m_pPolyline) return 1;
        DeleteIds(List(), {m_pPolyline->m_nId});
        m_lines.clear();
        const CVecPolyline& p = *m_pPolyline;
        for (int i = 0; i < Lines(); ++i) {
            auto line = std::make_unique<CVecLine>();
            line->m_ptStart = p.m_pVertices[i];
            line->m_ptEnd = p.m_pVertices[(i + 1) % p.m_nCount];
            line->m_nLayer = p.m_nLayer;
            line->m_nColor = p.m_nColor;
            line->m_nLineType = p.m_nLineType;
            line->m_nWidthClass = p.m_nWidthClass;
            line->m_dWidth = p.m_dWidth;
            // A line the full list refuses is lost; the rest still go in.
            if (List().Add(std::move(line)) > 0) m_lines.push_back(List().GetLastId());
        }
        return 1;
    }

private:
    std::unique_ptr<CVecPolyline> m_pPolyline;
    std::vector<int> m_lines;
};

// Split a polyline in two (53).
class SplitRecord : public VectorRecord {
public:
    using VectorRecord::VectorRecord;
    int CaptureBefore(void* arg) override {
        if (const auto* p = static_cast<const CVecElement*>(arg)) m_pWhole = CloneOwned(*p);
        return 1;
    }
    int CaptureAfter() override {
        const int n = List().GetCount();
        if (n >= 2) {
            m_pParts[0] = CloneOwned(*List().GetAt(n - 2));
            m_pParts[1] = CloneOwned(*List().GetAt(n - 1));
        }
        return 1;
    }
    int Undo() override {
        std::vector<int> parts;
        for (const auto& p : m_pParts)
            if (p) parts.push_back(p->m_nId);
        DeleteIds(List(), parts);
        List().SelectAll(TRUE, &DocStats());
        if (m_pWhole) AddSelected(CloneOwned(*m_pWhole));
        PointEditTool();
        M().m_bUndo = 0;
        M().m_bRedo = 1;
        return 1;
    }
    int Redo() override {
        if (m_pWhole) DeleteIds(List(), {m_pWhole->m_nId});
        List().SelectAll(TRUE, &DocStats());
        if (m_pParts[0]) std::ignore = List().Restore(CloneOwned(*m_pParts[0]));
        if (m_pParts[1]) AddSelected(CloneOwned(*m_pParts[1]));
        PointEditTool();
        M().m_bUndo = 1;
        M().m_bRedo = 0;
        return 1;
    }

private:
    void PointEditTool() {
        if (Tools()) Tools()->SetPolylineEditIndex(List().GetCount() - 1);
    }
    std::unique_ptr<CVecElement> m_pWhole;
    std::unique_ptr<CVecElement> m_pParts[2];
};

}  // namespace

std::unique_ptr<CUndoRecord> MakeVectorRecord(int kind, CUndoManager* m, void* arg) {
    switch (kind) {
        case kUndoCutElements:
        case kUndoDeleteElements:
        case kUndoRotateElements:
        case kUndoFlipElements:
            return std::make_unique<TailSnapshotRecord>(m, kind);
        case kUndoPasteElements:
            return std::make_unique<PasteElementsRecord>(m, kind);
        case kUndoMoveResizeElements:
        case kUndoTransformElements:
        case kUndoPolylineHeights:
            return std::make_unique<InPlaceRecord>(m, kind);
        case kUndoAddElement:
            return std::make_unique<AddedElementsRecord>(m, kind, 1);
        case kUndoAddFourElements:
            return std::make_unique<AddedElementsRecord>(m, kind, 4);
        case kUndoAddDimension:
            return std::make_unique<DimensionRecord>(m, arg);
        case kUndoAddElements:
        case kUndoAddCounted:
            return std::make_unique<AddedCountRecord>(m, kind);
        case kUndoJoin:
            return std::make_unique<JoinRecord>(m, kind);
        case kUndoCopyElementsToLayer:
            return std::make_unique<CopyToLayerRecord>(m, kind);
        case kUndoCopyElementsByPoints:
        case kUndoArrayCopyElements:
            return std::make_unique<AddedCopiesRecord>(m, kind);
        case kUndoExplodePolyline:
            return std::make_unique<ExplodeRecord>(m, kind);
        case kUndoSplitPolyline:
            return std::make_unique<SplitRecord>(m, kind);
        default:
            return nullptr;
    }
}

}  // namespace undo
