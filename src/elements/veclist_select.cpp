// Layer visibility of the list operations and the emptiness tests.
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

BOOL CVecList::IsEmpty(BOOL all) const {
    if (all) return m_nCount == 0;
    return GetNonGuideCount() == 0;
}

int CVecList::DrawToDC(CDrawCtx*, BOOL, BOOL, BOOL) { return 0; }
