// The transforms of the current selection that the editing tools hand to the document.
// Each works on what the selection mode holds: the selected elements, or the raster
// selection of the active layer, whose positions go to pixels first.
#include <cmath>
#include <tuple>
#include <vector>

#include "document/convdriver.h"
#include "document/document.h"

namespace {

// Clones the selected elements, deselects the sources and appends the clones selected:
// the following transform then acts on the copy. A private list keeps the user's
// clipboard untouched.
int DuplicateSelection(CQvelDoc* doc) {
    CVecList copies;
    const CPaperSize paper = LayerPaper(doc->ActiveLayer());
    doc->m_elements.CopySelected(paper, &copies);
    if (copies.GetCount() == 0) return 0;
    doc->m_elements.SelectAll(TRUE, &doc->m_selInfo);
    doc->m_selInfo.Reset();
    return doc->m_elements.PasteFrom(&paper, &doc->m_selInfo, FALSE, 0.0, &copies) ? 1 : 0;
}

}  // namespace

int CQvelDoc::TransformSelection(CDPoint from, CDPoint to, CDPoint centre, double angle, double sx,
                                 double sy, BOOL move) {
    if (m_nVectorMode != 0) {
        if (m_selInfo.m_nSelTotal == 0) return 0;
        if (!m_undo.Begin(move ? kUndoTransformElements : kUndoCopyElementsByPoints, nullptr, 1))
            return 0;
        int ok = move ? 1 : DuplicateSelection(this);
        if (ok) ok = m_elements.TransformSelected(&from, &to, &centre, angle, sx, TRUE) ? 1 : 0;
        m_undo.End(ok);
        if (ok) m_elements.RecalcBounds();
        return ok;
    }
    CRasterLayer* layer = ActiveLayer();
    if (!layer || !layer->HasSelection()) return 0;
    if (!m_undo.Begin(move ? kUndoTransformRaster : kUndoCopyRasterByPoints, nullptr, 1)) return 0;
    CDPoint a, b, c;
    MmToPixel(from, &a);
    MmToPixel(to, &b);
    MmToPixel(centre, &c);
    const int ok = layer->TransformSelection(a, b, c, angle, sx, sy, move);
    layer->UpdateSelectionFlag();
    m_undo.End(ok);
    return ok;
}

int CQvelDoc::RotateSelection(CDPoint centre, double angle) {
    SetModifiedFlag(kDocModified);
    if (m_nVectorMode != 0) {
        if (m_selInfo.m_nSelTotal == 0) return 0;
        if (!m_undo.Begin(kUndoRotateElements, nullptr, 1)) return 0;
        // The selection goes to the end of the list, turned; a private list carries it so
        // that the user's clipboard keeps what was copied. Every copy is made before an
        // original is taken out, so that a copy that cannot be made refuses the rotation
        // instead of losing the element. A dimension has no copy and takes part in no
        // transformation: it stays where it is.
        CVecList moved;
        m_elements.CopySelected(LayerPaper(ActiveLayer()), &moved);
        std::vector<CVecElement*> staying;
        int originals = 0;
        for (int i = 0; i < m_elements.GetCount(); ++i) {
            CVecElement* e = m_elements.GetAt(i);
            if (!e->IsSelected()) continue;
            if (e->GetType() == kVecDimension)
                staying.push_back(e);
            else
                ++originals;
        }
        int ok = moved.GetCount() == originals ? 1 : 0;
        if (ok) {
            for (CVecElement* e : staying) e->AndFlags(~kElemSelected);
            // The originals leave room for their copies: appending needs no memory, so
            // no copy is refused.
            m_elements.TakeSelected(nullptr);
            for (CVecElement* e : staying) e->OrFlags(kElemSelected);
            for (auto& copy : moved.TakeLast(moved.GetCount()))
                std::ignore = m_elements.Add(std::move(copy));
            m_elements.RebuildSelInfo(&m_selInfo);
            ok = m_elements.RotateSelected(&centre, angle);
        }
        m_undo.End(ok);
        m_elements.RecalcBounds();
        return ok;
    }
    CRasterLayer* layer = ActiveLayer();
    if (!layer || !layer->HasSelection()) return 0;
    if (!m_undo.Begin(kUndoRotateRaster, nullptr, 1)) return 0;
    CDPoint c;
    MmToPixel(centre, &c);
    const int ok = layer->RotateSelection(c, angle, 0);
    m_undo.End(ok);
    return ok;
}

int CQvelDoc::MirrorSelection(CDPoint p, double s, double c, BOOL move) {
    if (m_nVectorMode != 0) {
        if (m_selInfo.m_nSelTotal == 0) return 0;
        if (!m_undo.Begin(move ? kUndoTransformElements : kUndoCopyElementsByPoints, nullptr, 1))
            return 0;
        int ok = move ? 1 : DuplicateSelection(this);
        if (ok) ok = m_elements.MirrorSelectedLine(&p, s, c);
        m_undo.End(ok);
        if (ok) m_elements.RecalcBounds();
        return ok;
    }
    CRasterLayer* layer = ActiveLayer();
    if (!layer || !layer->HasSelection()) return 0;
    if (!m_undo.Begin(kUndoMirrorRaster, nullptr, 1)) return 0;
    CDPoint px;
    MmToPixel(p, &px);
    const int ok = layer->MirrorSelection(px, s, c, move);
    m_undo.End(ok);
    return ok;
}

int CQvelDoc::MoveSelection(CDPoint from, CDPoint to, int flag, int layer) {
    if (m_nVectorMode != 0) {
        const int ok = m_elements.MoveSelected(to.x - from.x, to.y - from.y);
        m_elements.RecalcBounds();
        return ok;
    }
    if (!m_pLayers || layer < 0 || layer >= m_nLayerCount) return 0;
    CDPoint a, b;
    MmToPixel(from, &a);
    MmToPixel(to, &b);
    return m_pLayers[layer].MoveSelection(a, b, flag);
}

int CQvelDoc::ScaleSelection(double sx, double sy, CDPoint centre, int flag, int layer) {
    if (m_nVectorMode != 0) {
        const int ok = m_elements.ScaleSelected(&centre, sx);
        m_elements.RecalcBounds();
        return ok;
    }
    if (!m_pLayers || layer < 0 || layer >= m_nLayerCount) return 0;
    CDPoint c;
    MmToPixel(centre, &c);
    return m_pLayers[layer].ScaleSelection(sx, sy, c, flag);
}
