// Groups: runs of consecutive elements whose first carries the head bit and the others
// the member bit. There is no group object.
#include "elements/selinfo.h"
#include "elements/veclist.h"

int CVecList::Group(CVecSelInfo* stats) {
    CVecElemArray grouped;
    if (stats) grouped.Reserve(stats->m_nSelTotal);
    int kept = 0;
    for (int i = 0; i < m_nCount; ++i) {
        CVecElement* e = m_ppItems[i];
        if (!e->IsSelected()) {
            m_ppItems[kept++] = e;
            continue;
        }
        e->AndFlags(~kElemSelected);
        if (grouped.IsEmpty())
            e->SetGroupHead();
        else
            e->SetGroupMember();
        grouped.Add(e);
    }
    m_nCount = kept;
    CountGuidelines();
    // The array keeps its capacity, so putting the elements back cannot fail.
    for (int i = 0; i < grouped.GetSize(); ++i) Add(grouped[i]);
    if (stats) stats->Reset();
    return 1;
}

int CVecList::Ungroup(CVecSelInfo* stats) {
    for (int i = 0; i < m_nCount; ++i) {
        CVecElement* e = m_ppItems[i];
        if (!e->IsSelected()) continue;
        e->AndFlags(~kElemSelected);
        e->ClearGroupBits();
    }
    if (stats) stats->Reset();
    return 1;
}

void CVecList::ChangeSelection(int index, BOOL remove, CVecSelInfo* stats) {
    CVecElement* e = m_ppItems[index];
    if (remove)
        e->AndFlags(~kElemSelected);
    else
        e->OrFlags(kElemSelected);
    if (stats) stats->Update(e, index, remove);
}

int CVecList::ExtendSelectionToGroup(int index, BOOL remove, CVecSelInfo* stats) {
    if (index < 0 || index >= m_nCount) return index;
    // An element of no group has no group to extend to.
    if (!m_ppItems[index]->IsGrouped()) return index;
    if (!m_ppItems[index]->IsGroupStart()) {
        for (int i = index - 1; i >= 0; --i) {
            if (!m_ppItems[i]->IsGrouped()) break;
            ChangeSelection(i, remove, stats);
            if (m_ppItems[i]->IsGroupStart()) break;
        }
    }
    int i = index + 1;
    for (; i < m_nCount && m_ppItems[i]->IsGroupMember(); ++i) ChangeSelection(i, remove, stats);
    return i - 1;
}

int CVecList::GetGroupRange(int index, int* first, int* last) const {
    int lo = index, hi = index;
    int n = 0;
    if (index >= 0 && index < m_nCount && m_ppItems[index]->IsGrouped()) {
        if (!m_ppItems[index]->IsGroupStart()) {
            for (int i = index - 1; i >= 0 && m_ppItems[i]->IsGrouped(); --i) {
                if (m_ppItems[i]->IsGroupStart()) {
                    lo = i;
                    break;
                }
            }
        }
        for (int i = index + 1; i < m_nCount && m_ppItems[i]->IsGroupMember(); ++i) hi = i;
        n = hi - lo + 1;
    }
    if (first) *first = lo;
    if (last) *last = hi;
    return n;
}

BOOL CVecList::GetRangeBounds(int first, int last, CDRect* box) const {
    if (first < 0) first = 0;
    if (last >= m_nCount) last = m_nCount - 1;
    CDRect all;
    BOOL any = FALSE;
    for (int i = first; i <= last; ++i) {
        CDRect r;
        if (!m_ppItems[i]->GetBounds(&r)) continue;
        all.Union(r);
        any = TRUE;
    }
    if (any && box) *box = all;
    return any;
}

BOOL CVecList::GetGroupBounds(int index, CDRect* box, int* last) const {
    if (last) *last = 0;
    if (index < 0 || index >= m_nCount || !m_ppItems[index]->IsGrouped()) return FALSE;
    int lo = index, hi = index;
    GetGroupRange(index, &lo, &hi);
    if (last) *last = hi;
    return GetRangeBounds(lo, hi, box);
}

BOOL CVecList::IsTextRange(int first, int last) const {
    if (first < 0 || last >= m_nCount) return FALSE;
    for (int i = first; i <= last; ++i)
        if (m_ppItems[i]->GetType() != kVecText) return FALSE;
    return TRUE;
}

int CVecList::GetSelection(CUIntArray* indices, CUIntArray* flags) const {
    int n = 0;
    for (int i = 0; i < m_nCount; ++i) {
        if (!m_ppItems[i]->IsSelected()) continue;
        if (indices) indices->Add(static_cast<UINT>(i));
        if (flags) flags->Add(static_cast<UINT>(m_ppItems[i]->m_nFlags));
        ++n;
    }
    return n;
}

void CVecList::RestoreFlags(int n, const CUIntArray& indices, const CUIntArray& flags) {
    if (n > indices.GetSize()) n = indices.GetSize();
    if (n > flags.GetSize()) n = flags.GetSize();
    for (int k = 0; k < n; ++k) {
        const UINT i = indices[k];
        if (i < static_cast<UINT>(m_nCount)) m_ppItems[i]->m_nFlags = static_cast<int>(flags[k]);
    }
}

void CVecList::SetFlagsRange(int first, int last, const CUIntArray& flags) {
    if (first < 0) return;
    for (int i = first, k = 0; i <= last && i < m_nCount && k < flags.GetSize(); ++i, ++k)
        m_ppItems[i]->m_nFlags = static_cast<int>(flags[k]);
}

void CVecList::MakeGroup(int first, int last) {
    if (first < 0 || first >= m_nCount) return;
    m_ppItems[first]->SetGroupHead();
    for (int i = first + 1; i <= last && i < m_nCount; ++i) m_ppItems[i]->SetGroupMember();
}

void CVecList::ClearGroup(int n, const CUIntArray& indices) {
    if (n > indices.GetSize()) n = indices.GetSize();
    for (int k = 0; k < n; ++k) {
        const UINT i = indices[k];
        if (i < static_cast<UINT>(m_nCount)) m_ppItems[i]->ClearGroupBits();
    }
}
