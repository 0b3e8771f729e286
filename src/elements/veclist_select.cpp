// Selection of the whole element list and the emptiness tests.
#include "elements/selinfo.h"
#include "elements/veclist.h"

namespace {
LayerVisibleQuery g_layerVisible = nullptr;
}  // namespace

void SetLayerVisibleQuery(LayerVisibleQuery query) { g_layerVisible = query; }

BOOL IsActiveLayerVisible(int layer) {
    return g_layerVisible ? (g_layerVisible(layer) ? TRUE : FALSE) : TRUE;
}

BOOL CVecList::IsVisible(const CVecElement& e) const {
    if (e.IsGuideline()) return m_bShowGuides != 0;
    return IsActiveLayerVisible(e.m_nLayer);
}

BOOL CVecList::SelectAll(BOOL deselect, CVecSelInfo* stats) {
    if (m_nCount == 0) return FALSE;
    if (stats) stats->Reset();
    for (int i = 0; i < m_nCount; ++i) {
        CVecElement* e = m_ppItems[i];
        if (!e || !IsVisible(*e)) continue;
        if (deselect) {
            e->AndFlags(~kElemSelected);
        } else {
            e->OrFlags(kElemSelected);
            if (stats) stats->Update(e, i, FALSE);
        }
    }
    return TRUE;
}

BOOL CVecList::IsEmpty(BOOL all) const {
    if (all) return m_nCount == 0;
    return GetNonGuideCount() == 0;
}

int CVecList::DrawToDC(CDrawCtx*, BOOL, BOOL, BOOL) { return 0; }
