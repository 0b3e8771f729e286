// Undo records of the vector operations that change elements where they stand: the record
// keeps a clone of each element before the change and swaps clone and element on every
// undo and redo, so the list keeps its order. Also the records that change only line
// attributes or group flags.
#include <algorithm>
#include <unordered_map>
#include <utility>
#include <vector>

#include "document/undorecords.h"
#include "platform/arrays.h"

namespace undo {
namespace {

// Index and element pairs swapped with the list's pointers.
class SwapRecord : public Record {
public:
    SwapRecord(CUndoManager* m, int kind) : Record(m), m_nKind(kind) {}
    int GetKind() const override { return m_nKind; }

    int CaptureBefore(void* arg) override {
        std::vector<int> indexes;
        switch (m_nKind) {
            case kUndoReplaceElement:
            case kUndoOneElement:
            case kUndoEditPolyline:
                if (arg) indexes.push_back(*static_cast<const int*>(arg));
                break;
            case kUndoElementList:
            case kUndoProperties:
                if (const auto* a = static_cast<const CUIntArray*>(arg))
                    for (int i = 0; i < a->GetSize(); ++i)
                        indexes.push_back(static_cast<int>((*a)[i]));
                break;
            case kUndoEditTexts:
                if (const auto* a = static_cast<const int*>(arg))
                    for (int i = 0; i < M().m_nValue; ++i) indexes.push_back(a[i]);
                break;
            case kUndoCorner:
            case kUndoTwoElements:
                if (const auto* a = static_cast<const int*>(arg)) indexes = {a[0], a[1]};
                break;
            case kUndoMoveElementsToLayer: {
                int index = -1;
                int n = DocStats().m_nSelTotal;
                for (CVecElement* e = List().GetFirstSelected(&index); e && n > 0;
                     e = List().GetNextSelected(&index), --n)
                    indexes.push_back(index);
                break;
            }
            case kUndoMeasureChange:
                if (const auto* a = static_cast<const int*>(arg))
                    for (int i = 0; a[i] != -1; ++i) indexes.push_back(a[i]);
                break;
            default:
                break;
        }
        const bool clearSelected = m_nKind == kUndoOneElement || m_nKind == kUndoElementList ||
                                   m_nKind == kUndoCorner || m_nKind == kUndoTwoElements ||
                                   m_nKind == kUndoMeasureChange || m_nKind == kUndoProperties;
        for (int index : indexes) {
            if (index < 0 || index >= List().GetCount()) continue;
            std::unique_ptr<CVecElement> c(List().GetAt(index)->Clone());
            if (!c) continue;
            if (clearSelected) c->AndFlags(~kElemSelected);
            m_indexes.push_back(index);
            m_elements.push_back(std::move(c));
        }
        return 1;
    }
    // The fillet arc or chamfer line a corner appended.
    int CaptureAfter() override {
        if (m_nKind == kUndoCorner) m_addedId = TailIds(List(), 1);
        return 1;
    }

    int Undo() override {
        M().m_bUndo = 0;
        if (m_nKind == kUndoCorner) {
            if (m_elements.size() < 2) return 1;
            SwapAll();
            // The fillet arc or chamfer line the corner appended.
            m_added.Clear();
            m_added.TakeIds(List(), m_addedId);
            M().m_bRedo = 1;
            return 1;
        }
        if (m_elements.empty()) return 1;
        SwapAll();
        M().m_bRedo = 1;
        if (m_nKind == kUndoEditPolyline) AfterPolylineEdit();
        return 1;
    }

    int Redo() override {
        M().m_bRedo = 0;
        if (m_nKind == kUndoCorner) {
            if (m_elements.size() < 2) return 1;
            SwapAll();
            if (!m_added.Empty() && !m_added.GiveBack(List())) return 1;
            M().m_bUndo = 1;
            return 1;
        }
        if (m_elements.empty()) return 1;
        SwapAll();
        M().m_bUndo = 1;
        if (m_nKind == kUndoEditPolyline) AfterPolylineEdit();
        return 1;
    }

private:
    // Each kept clone goes where the element with its id stands: where the step found
    // it, unless the list has moved it since. A step that put a new element in its place
    // leaves no such id, and the clone goes to the step's index.
    void SwapAll() {
        for (size_t k = 0; k < m_indexes.size(); ++k) {
            int i = m_indexes[k];
            const int id = m_elements[k]->m_nId;
            const bool there = i >= 0 && i < List().GetCount() && List().GetAt(i)->m_nId == id;
            if (!there && id > 0) {
                if (const int moved = List().IndexOfId(id); moved >= 0) i = m_indexes[k] = moved;
            }
            if (i < 0 || i >= List().GetCount()) continue;
            m_elements[k] = List().Swap(i, std::move(m_elements[k]));
        }
    }
    void AfterPolylineEdit() {
        if (!Tools() || Tools()->GetToolStep() == 0) {
            const int i = m_indexes[0];
            if (i >= 0 && i < List().GetCount()) List().GetAt(i)->AndFlags(~kElemSelected);
        }
        Rebuild();
    }

    int m_nKind;
    std::vector<int> m_indexes;
    std::vector<std::unique_ptr<CVecElement>> m_elements;
    std::vector<int> m_addedId;
    KeptElements m_added;
};

// Line type and width (29): the pairs before, kept with the ids of the elements they
// belong to, and the pairs the step left on those elements. Undo and redo go to the
// elements by id: a selection changed since the step (the one-level undo survives a
// click of the selection tool) must not receive another element's pairs, and a redo must
// give back what the step did, which leaves the width alone when only the type changed.
class LineAttrRecord : public Record {
public:
    using Record::Record;
    int GetKind() const override { return kUndoLineStyle; }
    // The step has already applied its pair to the selected elements, in the order the
    // list's pairs were taken.
    int CaptureBefore(void* arg) override {
        m_list.reset(static_cast<CLineAttrList*>(arg));
        if (!m_list) return 1;
        for (int i = 0; i < List().GetCount() && m_ids.size() < Count(); ++i) {
            const CVecElement& e = *List().GetAt(i);
            int type = 0, width = 0;
            if (!CarriesLineAttr(e) || !e.GetLineAttr(&type, &width)) continue;
            m_ids.push_back(e.m_nId);
            m_after.emplace_back(type, width);
        }
        return 1;
    }
    int Undo() override {
        M().m_bUndo = 0;
        if (!m_list) return 1;
        const std::vector<int> at = IndexesNow();
        for (size_t k = 0; k < at.size(); ++k)
            if (at[k] >= 0)
                List().GetAt(at[k])->SetLineAttr(static_cast<int>(m_list->m_lineTypes[k]),
                                                 static_cast<int>(m_list->m_widths[k]), 0);
        M().m_bRedo = 1;
        return 1;
    }
    int Redo() override {
        M().m_bRedo = 0;
        if (!m_list) return 1;
        const std::vector<int> at = IndexesNow();
        for (size_t k = 0; k < at.size(); ++k)
            if (at[k] >= 0) List().GetAt(at[k])->SetLineAttr(m_after[k].first, m_after[k].second, 0);
        M().m_bUndo = 1;
        return 1;
    }

private:
    size_t Count() const { return static_cast<size_t>(std::max(m_list->m_nCount, 0)); }
    // Where each of the step's elements stands in the list now (-1: gone), in one pass
    // over the list, however many elements the step changed.
    std::vector<int> IndexesNow() const {
        std::unordered_map<int, size_t> slot;
        slot.reserve(m_ids.size());
        for (size_t k = 0; k < m_ids.size(); ++k) slot.emplace(m_ids[k], k);
        std::vector<int> at(m_ids.size(), -1);
        for (int i = 0; i < List().GetCount(); ++i)
            if (auto it = slot.find(List().GetAt(i)->m_nId); it != slot.end()) at[it->second] = i;
        return at;
    }

    std::unique_ptr<CLineAttrList> m_list;
    std::vector<int> m_ids;
    std::vector<std::pair<int, int>> m_after;
};

// Group (57): the grouped elements are the last n of the list.
class GroupRecord : public Record {
public:
    using Record::Record;
    int GetKind() const override { return kUndoGroup; }
    int CaptureBefore(void*) override { return List().GetSelection(nullptr, &m_flags) > 0 ? 1 : 0; }
    int Undo() override {
        const int n = m_flags.GetSize(), c = List().GetCount();
        List().SetFlagsRange(c - n, c - 1, m_flags);
        Rebuild();
        M().m_bUndo = 0;
        M().m_bRedo = 1;
        return 1;
    }
    int Redo() override {
        const int n = m_flags.GetSize(), c = List().GetCount();
        List().MakeGroup(c - n, c - 1);
        // As the command left them: grouped and no longer selected.
        for (int i = c - n; i < c; ++i)
            if (i >= 0) List().GetAt(i)->AndFlags(~kElemSelected);
        Rebuild();
        M().m_bUndo = 1;
        M().m_bRedo = 0;
        return 1;
    }

private:
    CUIntArray m_flags;
};

class UngroupRecord : public Record {
public:
    using Record::Record;
    int GetKind() const override { return kUndoUngroup; }
    int CaptureBefore(void*) override {
        return List().GetSelection(&m_indexes, &m_flags) > 0 ? 1 : 0;
    }
    int Undo() override {
        List().RestoreFlags(m_indexes.GetSize(), m_indexes, m_flags);
        Rebuild();
        M().m_bUndo = 0;
        M().m_bRedo = 1;
        return 1;
    }
    int Redo() override {
        List().ClearGroup(m_indexes.GetSize(), m_indexes);
        // As the command left them: no longer selected.
        for (int k = 0; k < m_indexes.GetSize(); ++k)
            if (static_cast<int>(m_indexes[k]) < List().GetCount())
                List().GetAt(static_cast<int>(m_indexes[k]))->AndFlags(~kElemSelected);
        Rebuild();
        M().m_bUndo = 1;
        M().m_bRedo = 0;
        return 1;
    }

private:
    CUIntArray m_indexes, m_flags;
};

}  // namespace

std::unique_ptr<CUndoRecord> MakeSwapRecord(int kind, CUndoManager* m) {
    switch (kind) {
        case kUndoLineStyle:
            return std::make_unique<LineAttrRecord>(m);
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
            return std::make_unique<SwapRecord>(m, kind);
        case kUndoGroup:
            return std::make_unique<GroupRecord>(m);
        case kUndoUngroup:
            return std::make_unique<UngroupRecord>(m);
        default:
            return nullptr;
    }
}

}  // namespace undo
