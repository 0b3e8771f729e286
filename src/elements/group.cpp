// Groups: runs of consecutive elements whose first carries the head bit and the others
// the member bit. There is no group object.
#include <algorithm>

#include "elements/selinfo.h"
#include "elements/veclist.h"

// Afterwards the group is one run at the list's end: with B and D selected, A B C D becomes A C B
// D, B the head and D a member. Indices held from before are stale. With nothing selected the
// order stays, and the result is still 1.
int CVecList::Group(CVecSelInfo* stats) {
    // The selected elements move to the end in their order, keeping their ids.
    std::stable_partition(m_items.begin(), m_items.end(),
                          [](const std::unique_ptr<CVecElement>& e) { return !e->IsSelected(); });
    // Only the first selected element in list order becomes the head; the flag drops after it, so
    // the rest become members.
    bool head = true;
    for (auto& e : m_items) {
        if (!e->IsSelected()) continue;
        e->AndFlags(~kElemSelected);
        if (head)
            e->SetGroupHead();
        else
            e->SetGroupMember();
        head = false;
    }
    if (stats) stats->Reset();
    return 1;
}

// Touches selected elements only, and leaves their places in the list as they are.
int CVecList::Ungroup(CVecSelInfo* stats) {
    for (int i = 0; i < GetCount(); ++i) {
        CVecElement* e = GetAt(i);
        if (!e->IsSelected()) continue;
        e->AndFlags(~kElemSelected);
        e->ClearGroupBits();
    }
    if (stats) stats->Reset();
    return 1;
}

// The index is not checked here, so callers must pass a valid one. The statistics are updated
// after the flag has changed, and only on a real change.
void CVecList::ChangeSelection(int index, BOOL remove, CVecSelInfo* stats) {
    CVecElement* e = GetAt(index);
    // A tool may leave a group partly selected; a member already as asked is not counted
    // again, or the statistics would hold it twice.
    if ((e->IsSelected() != FALSE) == (remove == FALSE)) return;
    if (remove)
        e->AndFlags(~kElemSelected);
    else
        e->OrFlags(kElemSelected);
    if (stats) stats->Update(e, index, remove);
}

// Gives the rest of the group the selection state asked for, and returns the group's last index so
// that a scan can go on behind it. The element at index itself is left to the caller. With a head
// at 4 and members 5 and 6, index 5 changes 4 and 6 and returns 6.
int CVecList::ExtendSelectionToGroup(int index, BOOL remove, CVecSelInfo* stats) {
    if (index < 0 || index >= GetCount()) return index;
    // An element of no group has no group to extend to.
    if (!GetAt(index)->IsGrouped()) return index;
    if (!GetAt(index)->IsGroupStart()) {
        for (int i = index - 1; i >= 0; --i) {
            if (!GetAt(i)->IsGrouped()) break;
            // Changed before the test for the start, so that the head is included.
            ChangeSelection(i, remove, stats);
            if (GetAt(i)->IsGroupStart()) break;
        }
    }
    int i = index + 1;
    for (; i < GetCount() && GetAt(i)->IsGroupMember(); ++i) ChangeSelection(i, remove, stats);
    return i - 1;
}

// Returns the number of elements in the group: for a head at 4 and members 5 and 6, any of the
// three gives 4, 6 and 3. An ungrouped or invalid index gives 0, with both ends equal to index.
int CVecList::GetGroupRange(int index, int* first, int* last) const {
    int lo = index, hi = index;
    int n = 0;
    if (index >= 0 && index < GetCount() && GetAt(index)->IsGrouped()) {
        if (!GetAt(index)->IsGroupStart()) {
            for (int i = index - 1; i >= 0 && GetAt(i)->IsGrouped(); --i) {
                if (GetAt(i)->IsGroupStart()) {
                    // The lower end moves only once a head is found; without one it stays at
                    // index.
                    lo = i;
                    break;
                }
            }
        }
        for (int i = index + 1; i < GetCount() && GetAt(i)->IsGroupMember(); ++i) hi = i;
        n = hi - lo + 1;
    }
    if (first) *first = lo;
    if (last) *last = hi;
    return n;
}

// The range is clamped to the list, and elements without bounds are skipped. When none has bounds,
// box stays untouched and the result is FALSE.
BOOL CVecList::GetRangeBounds(int first, int last, CDRect* box) const {
    if (first < 0) first = 0;
    if (last >= GetCount()) last = GetCount() - 1;
    CDRect all;
    BOOL any = FALSE;
    for (int i = first; i <= last; ++i) {
        CDRect r;
        if (!GetAt(i)->GetBounds(&r)) continue;
        all.Union(r);
        any = TRUE;
    }
    if (any && box) *box = all;
    return any;
}

BOOL CVecList::GetGroupBounds(int index, CDRect* box, int* last) const {
    // Zero is also a valid index, so *last means something only for a grouped index.
    if (last) *last = 0;
    if (index < 0 || index >= GetCount() || !GetAt(index)->IsGrouped()) return FALSE;
    int lo = index, hi = index;
    GetGroupRange(index, &lo, &hi);
    if (last) *last = hi;
    return GetRangeBounds(lo, hi, box);
}

// Unlike the bounds, a range reaching outside the list is refused, not clamped. An empty range
// inside it answers TRUE.
BOOL CVecList::IsTextRange(int first, int last) const {
    if (first < 0 || last >= GetCount()) return FALSE;
    for (int i = first; i <= last; ++i)
        if (GetAt(i)->GetType() != kVecText) return FALSE;
    return TRUE;
}

// Entry k of both arrays belongs to the same element, the pairing RestoreFlags expects. The arrays
// are appended to, not emptied first; with both null this only counts.
int CVecList::GetSelection(CUIntArray* indices, CUIntArray* flags) const {
    int n = 0;
    for (int i = 0; i < GetCount(); ++i) {
        if (!GetAt(i)->IsSelected()) continue;
        if (indices) indices->Add(static_cast<UINT>(i));
        if (flags) flags->Add(static_cast<UINT>(GetAt(i)->m_nFlags));
        ++n;
    }
    return n;
}

// Elements are found by index, so the list must have the same order as when the indices were
// taken. The count is cut to the shorter array.
void CVecList::RestoreFlags(int n, const CUIntArray& indices, const CUIntArray& flags) {
    if (n > indices.GetSize()) n = indices.GetSize();
    if (n > flags.GetSize()) n = flags.GetSize();
    for (int k = 0; k < n; ++k) {
        const UINT i = indices[k];
        // The unsigned comparison also skips a negative index that was stored as a huge value.
        if (i < static_cast<UINT>(GetCount())) GetAt(i)->m_nFlags = static_cast<int>(flags[k]);
    }
}

// flags[0] belongs to first; the copy ends at last, the list's end or the array's end, whichever
// comes first.
void CVecList::SetFlagsRange(int first, int last, const CUIntArray& flags) {
    if (first < 0) return;
    for (int i = first, k = 0; i <= last && i < GetCount() && k < flags.GetSize(); ++i, ++k)
        GetAt(i)->m_nFlags = static_cast<int>(flags[k]);
}

// Marks elements where they stand, without moving them or touching the selection, so the range
// must already be consecutive.
void CVecList::MakeGroup(int first, int last) {
    if (first < 0 || first >= GetCount()) return;
    GetAt(first)->SetGroupHead();
    for (int i = first + 1; i <= last && i < GetCount(); ++i) GetAt(i)->SetGroupMember();
}

// Indices past the end of the list are skipped.
void CVecList::ClearGroup(int n, const CUIntArray& indices) {
    if (n > indices.GetSize()) n = indices.GetSize();
    for (int k = 0; k < n; ++k) {
        const UINT i = indices[k];
        if (i < static_cast<UINT>(GetCount())) GetAt(i)->ClearGroupBits();
    }
}
