// Layer visibility, the emptiness tests, the statistics rebuild and the line attributes
// of the selection.
#include "elements/selinfo.h"
#include "elements/veclist.h"

BOOL CVecList::IsLayerShown(int layer) const {
    return m_pOwner ? (m_pOwner->IsLayerShown(layer) ? TRUE : FALSE) : TRUE;
}

BOOL CVecList::IsVisible(const CVecElement& e) const {
    if (e.IsGuideline()) return m_bShowGuides != 0;
    return IsLayerShown(e.m_nLayer);
}

BOOL CVecList::IsEmpty(BOOL all) const {
    if (all) return GetCount() == 0;
    return GetNonGuideCount() == 0;
}

void CVecList::RebuildSelInfo(CVecSelInfo* stats) const {
    if (!stats) return;
    stats->Reset();
    for (int i = 0; i < GetCount(); ++i)
        if (GetAt(i)->IsSelected()) stats->Update(GetAt(i), i, FALSE);
}

// Guidelines answer the attribute operations without having attributes; they take no
// pair, so that the pairs stay those of the elements that carry them and the list's
// capacity (the selected elements that carry attributes) holds them all.
BOOL CarriesLineAttr(const CVecElement& e) { return e.IsSelected() && !e.IsGuideline(); }

CLineAttrList* CVecList::GetSelectedLineAttrs(CLineAttrList* list) const {
    if (!list) return list;
    const int room = list->m_nCount;
    list->m_lineTypes.SetSize(room);
    list->m_widths.SetSize(room);
    int n = 0;
    for (int i = 0; i < GetCount() && n < room; ++i) {
        int type = 0, width = 0;
        if (!CarriesLineAttr(*GetAt(i)) || !GetAt(i)->GetLineAttr(&type, &width)) continue;
        list->m_lineTypes[n] = static_cast<UINT>(type);
        list->m_widths[n] = static_cast<UINT>(width);
        ++n;
    }
    list->m_nCount = n;
    return list;
}

void CVecList::SetSelectedLineAttrs(const CLineAttrList* list) {
    if (!list) return;
    const int n = list->m_nCount;
    int k = 0;
    for (int i = 0; i < GetCount() && k < n; ++i) {
        CVecElement* e = GetAt(i);
        if (!CarriesLineAttr(*e)) continue;
        if (e->SetLineAttr(static_cast<int>(list->m_lineTypes[k]),
                           static_cast<int>(list->m_widths[k]), 0))
            ++k;
    }
}

void CVecList::SetSelectedLineAttr(int lineType, int widthClass, int mode) {
    for (int i = 0; i < GetCount(); ++i)
        if (GetAt(i)->IsSelected()) GetAt(i)->SetLineAttr(lineType, widthClass, mode);
}
