#include "elements/veclist.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>

#include "elements/line.h"
#include "elements/polyline.h"
#include "elements/selinfo.h"

namespace {
// Keeps the block arithmetic of the capacity within int.
constexpr int kMaxCount = 0x7FFFFFFF / 2;
}  // namespace

CVecList::CVecList() : m_rcBounds(0.0, 0.0, 0.0, 0.0) {}

CVecList::~CVecList() { RemoveAll(); }

int CVecList::GetDataSize() const {
    int n = 56;
    for (int i = 0; i < m_nCount; ++i) n += m_ppItems[i]->GetDataSize();
    return n;
}

BOOL CVecList::GetBounds(CDRect* box) const {
    if (!m_rcBounds.IsNotEmpty()) return FALSE;
    if (box) *box = m_rcBounds;
    return TRUE;
}

BOOL CVecList::Reallocate(int cap) {
    if (cap <= 0) {
        std::free(m_ppItems);
        m_ppItems = nullptr;
        m_nCapacity = 0;
        return TRUE;
    }
    void* p = std::realloc(m_ppItems, sizeof(CVecElement*) * static_cast<size_t>(cap));
    if (!p) return FALSE;
    m_ppItems = static_cast<CVecElement**>(p);
    m_nCapacity = cap;
    return TRUE;
}

int CVecList::Add(CVecElement* e) {
    if (!e) return 0;
    if (m_nCount >= m_nCapacity &&
        (m_nCapacity > kMaxCount - kBlock || !Reallocate(m_nCapacity + kBlock)))
        return 0;
    e->m_nId = NextId();
    m_ppItems[m_nCount++] = e;
    if (e->IsGuideline()) ++m_nGuideCount;
    return m_nCount;
}

CVecElement* CVecList::GetFirstSelected(int* index) const {
    for (int i = 0; i < m_nCount; ++i) {
        if (m_ppItems[i]->IsSelected()) {
            if (index) *index = i;
            return m_ppItems[i];
        }
    }
    return nullptr;
}

CVecElement* CVecList::GetNextSelected(int* index) const {
    if (!index || *index >= m_nCount) return nullptr;
    for (int i = *index + 1; i < m_nCount; ++i) {
        if (i >= 0 && m_ppItems[i]->IsSelected()) {
            *index = i;
            return m_ppItems[i];
        }
    }
    return nullptr;
}

int CVecList::CountGuidelines() {
    m_nGuideCount = 0;
    for (int i = 0; i < m_nCount; ++i)
        if (m_ppItems[i]->IsGuideline()) ++m_nGuideCount;
    return m_nGuideCount;
}

void CVecList::SetLayerColor(int layer, int color) {
    if (color < 0) return;
    for (int i = 0; i < m_nCount; ++i) {
        CVecElement* e = m_ppItems[i];
        if (!e->IsGuideline() && e->m_nLayer == layer) e->m_nColor = color;
    }
}

void CVecList::RecalcBounds() const {
    if (m_nCount == 0) {
        m_rcBounds = CDRect(0.0, 0.0, 0.0, 0.0);
        return;
    }
    bool first = true;
    for (int i = 0; i < m_nCount; ++i) {
        CDRect r;
        if (!m_ppItems[i]->GetBounds(&r)) continue;
        if (first)
            m_rcBounds = r;
        else
            m_rcBounds.Union(r);
        first = false;
    }
}

BOOL CVecList::GetSelectedBounds(CDRect* box) const {
    CDRect all;
    BOOL any = FALSE;
    for (int i = 0; i < m_nCount; ++i) {
        CDRect r;
        if (!m_ppItems[i]->IsSelected() || !m_ppItems[i]->GetBounds(&r)) continue;
        all.Union(r);
        any = TRUE;
    }
    if (any && box) *box = all;
    return any;
}

// ---- removal ----

void CVecList::RemoveAll() {
    for (int i = 0; i < m_nCount; ++i) DestroyElement(m_ppItems[i]);
    Reallocate(0);
    m_rcBounds = CDRect(0.0, 0.0, 0.0, 0.0);
    m_nCount = 0;
    m_nGuideCount = 0;
}

int CVecList::Restore(CVecElement* e) {
    if (!e) return 0;
    const int id = e->m_nId;
    const int n = Add(e);
    if (n > 0 && id > 0) {
        // Add drew a new id; the element takes its own back, and later ids stay above it.
        e->m_nId = id;
        if (id > m_nLastId) m_nLastId = id;
    }
    return n;
}

int CVecList::RestoreFrom(CVecSelInfo* stats, const CVecList* src) {
    if (stats) stats->Reset();
    if (!src || src == this) return 1;
    for (int i = 0; i < src->m_nCount; ++i) {
        CVecElement* c = src->m_ppItems[i]->Clone();
        if (!c) continue;
        if (!Restore(c)) {
            DestroyElement(c);
            continue;
        }
        if (stats) stats->Update(c, m_nCount - 1, FALSE);
    }
    return 1;
}

std::unique_ptr<CVecElement> CVecList::TakeAt(int index) {
    if (index < 0 || index >= m_nCount) return nullptr;
    CVecElement* e = m_ppItems[index];
    if (e->IsGuideline()) --m_nGuideCount;
    if (e->IsGroupStart() && index + 1 < m_nCount && m_ppItems[index + 1]->IsGroupMember()) {
        if (index + 2 < m_nCount && m_ppItems[index + 2]->IsGroupMember())
            m_ppItems[index + 1]->SetGroupHead();
        else
            m_ppItems[index + 1]->ClearGroupBits();
    }
    std::memmove(m_ppItems + index, m_ppItems + index + 1,
                 sizeof(CVecElement*) * static_cast<size_t>(m_nCount - index - 1));
    --m_nCount;
    return std::unique_ptr<CVecElement>(e);
}

int CVecList::RemoveAt(int index) {
    if (index < 0 || index >= m_nCount) return m_nCount;
    CVecElement* e = m_ppItems[index];
    if (e->IsGuideline()) --m_nGuideCount;
    if (e->IsGroupStart() && index + 1 < m_nCount && m_ppItems[index + 1]->IsGroupMember()) {
        // The group keeps a head; a group that would keep one element is no group.
        if (index + 2 < m_nCount && m_ppItems[index + 2]->IsGroupMember())
            m_ppItems[index + 1]->SetGroupHead();
        else
            m_ppItems[index + 1]->ClearGroupBits();
    }
    DestroyElement(e);
    std::memmove(m_ppItems + index, m_ppItems + index + 1,
                 sizeof(CVecElement*) * static_cast<size_t>(m_nCount - index - 1));
    --m_nCount;
    return m_nCount;
}

int CVecList::RemoveSelected(CVecSelInfo* stats) {
    int kept = 0;
    for (int i = 0; i < m_nCount; ++i)
        if (!m_ppItems[i]->IsSelected()) m_ppItems[kept++] = m_ppItems[i];
    m_nCount = kept;
    CountGuidelines();
    if (stats) stats->Reset();
    return 1;
}

BOOL CVecList::DropLast(int n) {
    if (n < 0) n = 0;
    if (n > m_nCount) n = m_nCount;
    for (int i = m_nCount - n; i < m_nCount; ++i)
        if (m_ppItems[i]->IsGuideline()) --m_nGuideCount;
    m_nCount -= n;
    return m_ppItems != nullptr;
}

CVecElement* CVecList::Swap(int index, CVecElement* e) {
    if (index < 0 || index >= m_nCount || !e) return e;
    CVecElement* old = m_ppItems[index];
    if (old->IsGuideline()) --m_nGuideCount;
    if (e->IsGuideline()) ++m_nGuideCount;
    m_ppItems[index] = e;
    return old;
}

void CVecList::SwapContents(CVecList& other) {
    if (&other == this) return;
    std::swap(m_ppItems, other.m_ppItems);
    std::swap(m_nCount, other.m_nCount);
    std::swap(m_nCapacity, other.m_nCapacity);
    std::swap(m_nGuideCount, other.m_nGuideCount);
    std::swap(m_rcBounds, other.m_rcBounds);
}

BOOL CVecList::SetCount(int n) {
    if (n < 0 || n > kMaxCount - kBlock) return FALSE;
    if (n == m_nCount) return TRUE;
    const int cap = (n / kBlock + 1) * kBlock;
    if (n > m_nCount) {
        const int old = m_nCount;
        if (!Reallocate(cap)) return FALSE;
        for (int i = old; i < cap; ++i) m_ppItems[i] = nullptr;
        m_nCount = n;
        return TRUE;
    }
    for (int i = n; i < m_nCount; ++i) {
        if (!m_ppItems[i]) continue;
        if (m_ppItems[i]->IsGuideline()) --m_nGuideCount;
        DestroyElement(m_ppItems[i]);
        m_ppItems[i] = nullptr;
    }
    m_nCount = n;
    // Keeping the larger array is harmless when it cannot shrink.
    Reallocate(cap);
    for (int i = n; i < m_nCapacity; ++i) m_ppItems[i] = nullptr;
    return TRUE;
}

// ---- copy, cut and paste ----

namespace {

// Adds a clone of e to out; a dimension has no clone and is passed over.
// keepId: the copy keeps its original's id, so that what an undo step puts back is found
// again (not for copies that repeat an element, as an array does).
CVecElement* AddClone(CVecList* out, const CVecElement* e, bool keepId = true) {
    CVecElement* c = e->Clone();
    if (!c) return nullptr;
    if (!(keepId ? out->Restore(c) : out->Add(c))) {
        DestroyElement(c);
        return nullptr;
    }
    return c;
}

void Stamp(CVecList* out, const CPaperSize& paper) {
    if (out->GetCount() == 0) return;
    out->RecalcBounds();
    out->SetPaper(paper);
}

}  // namespace

int CVecList::CopySelected(const CPaperSize& paper, CVecList* out) const {
    if (!out || out == this) return 1;
    out->RemoveAll();
    for (int i = 0; i < m_nCount; ++i)
        if (m_ppItems[i]->IsSelected()) AddClone(out, m_ppItems[i]);
    Stamp(out, paper);
    return 1;
}

int CVecList::CutSelected(const CPaperSize& paper, CVecSelInfo* stats, CVecList* out) {
    if (!out || out == this) return 1;
    out->RemoveAll();
    int kept = 0;
    for (int i = 0; i < m_nCount; ++i) {
        CVecElement* e = m_ppItems[i];
        // An element the clipboard cannot take stays where it is rather than be lost.
        if (e->IsSelected() && out->Restore(e)) continue;
        m_ppItems[kept++] = e;
    }
    m_nCount = kept;
    CountGuidelines();
    if (stats) stats->Reset();
    Stamp(out, paper);
    return 1;
}

int CVecList::CopyLast(const CPaperSize& paper, int n, CVecList* out) const {
    if (!out || out == this) return 1;
    out->RemoveAll();
    if (n > m_nCount) n = m_nCount;
    for (int i = m_nCount - 1; i >= m_nCount - n; --i) AddClone(out, m_ppItems[i]);
    Stamp(out, paper);
    return 1;
}

BOOL CVecList::CopySelectedToLayer(const CPaperSize& paper, int layer, int color,
                                   CVecList* out) const {
    if (layer < 0 || color < 0) return FALSE;
    if (!out || out == this) return TRUE;
    out->RemoveAll();
    for (int i = 0; i < m_nCount; ++i) {
        if (!m_ppItems[i]->IsSelected()) continue;
        if (CVecElement* c = AddClone(out, m_ppItems[i])) {
            c->m_nLayer = layer;
            c->m_nColor = color;
        }
    }
    Stamp(out, paper);
    return TRUE;
}

int CVecList::ArrayCopy(const CPaperSize& paper, const CDPoint*, int columns, int rows, double dx,
                        double dy, CVecList* out) const {
    if (!out || out == this) return 1;
    out->RemoveAll();
    auto copyAll = [&](double mx, double my) {
        for (int k = 0; k < m_nCount; ++k) {
            if (!m_ppItems[k]->IsSelected()) continue;
            if (CVecElement* c = AddClone(out, m_ppItems[k], false)) c->Move(mx, my);
        }
    };
    for (int i = 1; i < columns; ++i) copyAll(i * dx, 0.0);
    for (int j = 1; j < rows; ++j)
        for (int i = 0; i < columns; ++i) copyAll(i * dx, -j * dy);
    Stamp(out, paper);
    return 1;
}

namespace {

struct Placement {
    bool shift = false;
    bool scale = false;
    double dx = 0.0, dy = 0.0, k = 1.0;
};

Placement ChoosePlacement(const CPaperSize& paper, const CPaperSize& from, const CDRect& b,
                          double offset) {
    Placement p;
    const double cx = paper.cx, cy = paper.cy;
    if (paper == from) {
        // The same sheet: one offset down and to the right, or back where that would
        // leave the sheet.
        p.shift = true;
        p.dx = cx >= offset + b.x2 ? offset : (offset < b.x1 ? -offset : 0.0);
        p.dy = cy >= offset + b.y2 ? offset : (offset < b.y1 ? -offset : 0.0);
        return p;
    }
    const double w = b.x2 - b.x1, h = b.y2 - b.y1;
    bool hscale = false;
    double kx = 1.0;
    auto centre = [&] {
        p.dx = -b.x1 + (cx - w) / 2.0;
        p.dy = -b.y1 + (cy - h) / 2.0;
    };
    if (cx < b.x2) {
        p.shift = true;
        if (cx < w) {
            kx = cx / w;
            p.k = kx;
            p.scale = hscale = true;
            p.dx = -b.x1;
            p.dy = -b.y1;
        } else {
            centre();
        }
    }
    if (cy < b.y2) {
        p.shift = true;
        if (cy < h) {
            const double ky = cy / h;
            p.k = hscale && kx < ky ? kx : ky;
            p.scale = true;
            p.dy = -b.y1;
            if (!hscale) p.dx = -b.x1;
        } else if (!p.scale) {
            centre();
        }
    }
    return p;
}

}  // namespace

int CVecList::PasteFrom(const CPaperSize* paper, CVecSelInfo* stats, BOOL place, double offset,
                        const CVecList* src) {
    return Paste(paper, stats, place, offset, nullptr, src);
}

int CVecList::PasteToLayer(const CPaperSize* paper, CVecSelInfo* stats, BOOL place, double offset,
                           int layer, int color, const CVecList* src) {
    const int layerColor[2] = {layer, color};
    return Paste(paper, stats, place, offset, layerColor, src);
}

int CVecList::Paste(const CPaperSize* paper, CVecSelInfo* stats, BOOL place, double offset,
                    const int* layerColor, const CVecList* src) {
    if (stats) stats->Reset();
    if (!src || src == this) return 1;
    Placement p;
    // A sheet without a size cannot take a placement.
    if (place && paper && paper->cx >= 0 && paper->cy >= 0)
        p = ChoosePlacement(*paper, src->m_szPaper, src->m_rcBounds, offset);
    const CDPoint origin(0.0, 0.0);
    for (int i = 0; i < src->m_nCount; ++i) {
        CVecElement* c = src->m_ppItems[i]->Clone();
        if (!c) continue;
        if (p.shift) c->Move(p.dx, p.dy);
        if (p.scale) c->Scale(&origin, p.k);
        if (layerColor) {
            c->m_nLayer = layerColor[0];
            c->m_nColor = layerColor[1];
        }
        if (!Add(c)) {
            DestroyElement(c);
            continue;
        }
        if (stats) stats->Update(c, m_nCount - 1, FALSE);
    }
    return 1;
}

// ---- transformations of the selection ----

int CVecList::MoveSelected(double dx, double dy) {
    for (int i = 0; i < m_nCount; ++i)
        if (m_ppItems[i]->IsSelected()) m_ppItems[i]->Move(dx, dy);
    return 1;
}

int CVecList::ScaleSelected(const CDPoint* centre, double k) {
    const CDPoint c = *centre;
    for (int i = 0; i < m_nCount; ++i)
        if (m_ppItems[i]->IsSelected()) m_ppItems[i]->Scale(&c, k);
    return 1;
}

int CVecList::RotateSelected(const CDPoint* centre, double angle) {
    const CDPoint o = *centre;
    const double c = std::cos(angle), s = std::sin(angle);
    for (int i = 0; i < m_nCount; ++i)
        if (m_ppItems[i]->IsSelected()) m_ppItems[i]->Rotate(&o, c, s);
    return 1;
}

int CVecList::MirrorSelected(int mode, int w, int h, double x, double y) {
    for (int i = 0; i < m_nCount; ++i)
        if (m_ppItems[i]->IsSelected()) m_ppItems[i]->Mirror(mode, w, h, x, y);
    return 1;
}

int CVecList::MirrorSelectedLine(const CDPoint* p, double s, double c) {
    const CDPoint o = *p;
    for (int i = 0; i < m_nCount; ++i)
        if (m_ppItems[i]->IsSelected()) m_ppItems[i]->MirrorLine(&o, s, c);
    return 1;
}

BOOL CVecList::TransformSelected(const CDPoint* from, const CDPoint* to, const CDPoint* centre,
                                 double angle, double k, BOOL apply) {
    if (!apply) return FALSE;
    const CDPoint a = *from, b = *to, o = *centre;
    MoveSelected(b.x - a.x, b.y - a.y);
    if (k != 1.0) ScaleSelected(&b, k);
    RotateSelected(&o, angle);
    return TRUE;
}

// ---- explode ----

namespace {

template <class T>
void TakeAttrs(T* piece, const CVecPolyline* pl) {
    piece->m_nLineType = pl->m_nLineType;
    piece->m_nWidthClass = pl->m_nWidthClass;
    piece->m_nLayer = pl->m_nLayer;
    piece->m_nColor = pl->m_nColor;
    piece->m_bDrawn = 1;
    // The measured stroke width goes with the stroke into the files.
    piece->m_dWidth = pl->m_dWidth;
}

void ExplodeOne(const CVecPolyline* pl, int mode, CVecList* pieces) {
    const int n = pl->m_nCount;
    if (n <= 0) return;
    if (mode == 2) {
        const int segments = pl->m_bOpen ? n - 1 : n;
        for (int i = 0; i < segments; ++i) {
            auto* line = new (std::nothrow) CVecLine;
            if (!line) return;
            TakeAttrs(line, pl);
            line->m_ptStart = pl->m_pVertices[i];
            line->m_ptEnd = pl->m_pVertices[(i + 1) % n];
            if (!pieces->Add(line)) DestroyElement(line);
        }
        return;
    }
    CVecPolyline* piece = nullptr;
    auto finish = [&] {
        // A piece of a single vertex draws nothing and is dropped.
        if (piece && (piece->m_nCount < 2 || !pieces->Add(piece))) DestroyElement(piece);
        piece = nullptr;
    };
    const int walk = pl->m_bOpen ? n : n + 1;  // a closed polyline ends at its first vertex again
    CDPoint last;
    for (int i = 0; i < walk; ++i) {
        const CDPoint& v = pl->m_pVertices[i % n];
        if (!piece) {
            piece = new (std::nothrow) CVecPolyline;
            if (!piece) return;
            TakeAttrs(piece, pl);
            piece->SetOpenFlag(1);
            if (i > 0) piece->AddVertex(last.x, last.y, TRUE);
        }
        piece->AddVertex(v.x, v.y, TRUE);
        last = v;
        if (piece->m_nCount >= mode) finish();
    }
    finish();
}

}  // namespace

BOOL CVecList::ExplodePolylines(int mode) {
    if (mode <= 1) return FALSE;
    CVecList pieces;
    int i = 0;
    while (i < m_nCount) {
        CVecElement* e = m_ppItems[i];
        if (e->GetType() != kVecPolyline) {
            ++i;
            continue;
        }
        e->OrFlags(kElemSelected);
        ExplodeOne(static_cast<const CVecPolyline*>(e), mode, &pieces);
        RemoveAt(i);  // the scan goes on with the element that took its place
    }
    // The pieces move over as they are; Add gives each its id in this list.
    for (int k = 0; k < pieces.m_nCount; ++k) {
        CVecElement* piece = pieces.m_ppItems[k];
        if (!Add(piece)) DestroyElement(piece);
    }
    pieces.m_nCount = 0;
    return TRUE;
}
