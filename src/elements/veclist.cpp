/*
 * Keeps an ordered array of owned drawing elements and carries out the edits on it: adding, taking
 * out, clipboard copies, placement on a sheet, and moving or cutting up elements. New elements
 * pass through Append, which grows the array and counts guidelines; Add numbers them first, while
 * Restore keeps the id they bring. Code that takes elements out has to keep m_nGuideCount in step
 * itself. Copies end in Stamp, which leaves the box and paper that Paste later compares with the
 * target sheet. Single adds, removals and moves do not refresh the stored box, so RecalcBounds has
 * to run before it is relied on.
 */
#include "elements/veclist.h"

#include <algorithm>

#include <cmath>
#include <iterator>
#include <new>
#include <tuple>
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
    for (int i = 0; i < GetCount(); ++i) n += GetAt(i)->GetDataSize();
    return n;
}

// Answers from the box as last computed or read, so a caller that has just changed elements needs
// RecalcBounds first. A null box turns the call into a plain test.
BOOL CVecList::GetBounds(CDRect* box) const {
    if (!m_rcBounds.IsNotEmpty()) return FALSE;
    if (box) *box = m_rcBounds;
    return TRUE;
}

// The one place where the array grows for a single element. It leaves the id alone, so Add and
// Restore must have settled that before they hand the element over.
int CVecList::Append(std::unique_ptr<CVecElement> e) {
    if (!e) return 0;
    if (m_items.size() == m_items.capacity()) {
        const int cap = GetCapacity();
        if (cap > kMaxCount - kBlock) return 0;
        // Growing by half, still in whole blocks: a vector moves every element when it
        // grows, so growing by one block at a time would make a large import quadratic.
        const long long half = (static_cast<long long>(cap) / 2 + kBlock - 1) / kBlock * kBlock;
        // Examples: capacity 0 gives 1024, 1024 gives 2048, and 4096 gives 4096 + 2048 = 6144. The
        // upper limit is itself a whole number of blocks, and a list that has reached it is
        // refused by the test above.
        const long long grown =
            std::min<long long>(cap + std::max<long long>(half, kBlock), kMaxCount / kBlock * kBlock);
        try {
            // Reserving first means the push_back below finds room and does not reallocate, so
            // running out of memory shows up here, before the guideline count has changed.
            m_items.reserve(static_cast<size_t>(grown));
        } catch (const std::bad_alloc&) {
            return 0;
        }
    }
    if (e->IsGuideline()) ++m_nGuideCount;
    m_items.push_back(std::move(e));
    return GetCount();
}

int CVecList::Add(std::unique_ptr<CVecElement> e) {
    if (!e) return 0;
    // The id is drawn only for an element that goes in.
    const int id = m_nLastId + 1;
    // Set before the call because Append takes the pointer away. If Append refuses, m_nLastId is
    // still the old value and the number goes to the next element.
    e->m_nId = id;
    const int n = Append(std::move(e));
    if (n > 0) m_nLastId = id;
    return n;
}

BOOL CVecList::Reserve(int n) {
    if (n < 0 || n > kMaxCount) return FALSE;
    if (n <= GetCapacity()) return TRUE;
    try {
        // Rounds up to the next block and leaves at least one spare entry: 1000 gives 1024, while
        // exactly 1024 gives 2048.
        m_items.reserve((static_cast<size_t>(n) / kBlock + 1) * kBlock);
    } catch (const std::bad_alloc&) {
        return FALSE;
    }
    return TRUE;
}

CVecElement* CVecList::GetFirstSelected(int* index) const {
    for (int i = 0; i < GetCount(); ++i) {
        if (GetAt(i)->IsSelected()) {
            if (index) *index = i;
            return GetAt(i);
        }
    }
    return nullptr;
}

CVecElement* CVecList::GetNextSelected(int* index) const {
    // The search starts after *index, so -1 starts at the first element. When nothing more is
    // selected, *index keeps its value.
    if (!index || *index >= GetCount()) return nullptr;
    for (int i = *index + 1; i < GetCount(); ++i) {
        if (i >= 0 && GetAt(i)->IsSelected()) {
            *index = i;
            return GetAt(i);
        }
    }
    return nullptr;
}

int CVecList::CountGuidelines() {
    // A fresh count from the flags, used after the bulk moves in TakeSelected and CutSelected,
    // which do not adjust the counter element by element.
    m_nGuideCount = 0;
    for (int i = 0; i < GetCount(); ++i)
        if (GetAt(i)->IsGuideline()) ++m_nGuideCount;
    return m_nGuideCount;
}

void CVecList::SetLayerColor(int layer, int color) {
    // A negative colour changes nothing. Guidelines keep their own colour even when they lie on
    // the layer.
    if (color < 0) return;
    for (int i = 0; i < GetCount(); ++i) {
        CVecElement* e = GetAt(i);
        if (!e->IsGuideline() && e->m_nLayer == layer) e->m_nColor = color;
    }
}

void CVecList::RecalcBounds() const {
    if (GetCount() == 0) {
        m_rcBounds = CDRect(0.0, 0.0, 0.0, 0.0);
        return;
    }
    bool first = true;
    for (int i = 0; i < GetCount(); ++i) {
        CDRect r;
        if (!GetAt(i)->GetBounds(&r)) continue;
        // The first box found replaces the old one instead of being joined to it; otherwise the
        // box could grow but never shrink after a removal.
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
    for (int i = 0; i < GetCount(); ++i) {
        CDRect r;
        if (!GetAt(i)->IsSelected() || !GetAt(i)->GetBounds(&r)) continue;
        all.Union(r);
        any = TRUE;
    }
    if (any && box) *box = all;
    return any;
}

// ---- removal ----

void CVecList::RemoveAll() {
    // Released before the array, in list order.
    for (auto& e : m_items) e.reset();
    // Swapping with an empty vector gives the storage back, which clear() would not do. m_nLastId
    // is deliberately not touched here, so elements added later do not reuse the ids of those
    // released.
    std::vector<std::unique_ptr<CVecElement>>().swap(m_items);
    m_rcBounds = CDRect(0.0, 0.0, 0.0, 0.0);
    m_nGuideCount = 0;
}

int CVecList::Restore(std::unique_ptr<CVecElement> e) {
    if (!e) return 0;
    // Read before the move, since the element belongs to Append afterwards and is destroyed if
    // refused. With a last id of 10, restoring id 15 raises it to 15 and the next Add gives 16;
    // restoring id 7 leaves it at 10.
    const int id = e->m_nId;
    if (id <= 0) return Add(std::move(e));
    const int n = Append(std::move(e));
    // Later ids stay above the one that came back.
    if (n > 0 && id > m_nLastId) m_nLastId = id;
    return n;
}

int CVecList::RestoreFrom(CVecSelInfo* stats, const CVecList* src) {
    if (stats) stats->Reset();
    if (!src || src == this) return 1;
    for (int i = 0; i < src->GetCount(); ++i) {
        std::unique_ptr<CVecElement> c(src->GetAt(i)->Clone());
        // The plain pointer outlives the move only when Restore accepted the clone; the test below
        // skips the statistics otherwise.
        CVecElement* kept = c.get();
        if (!c || !Restore(std::move(c))) continue;
        if (stats) stats->Update(kept, GetCount() - 1, FALSE);
    }
    return 1;
}

std::unique_ptr<CVecElement> CVecList::TakeAt(int index) {
    if (index < 0 || index >= GetCount()) return nullptr;
    // The group bits are settled before the erase, while index + 1 and index + 2 still name the
    // followers. Afterwards every later element sits one position lower, so indexes held by
    // callers need adjusting.
    CVecElement* e = GetAt(index);
    if (e->IsGuideline()) --m_nGuideCount;
    if (e->IsGroupStart() && index + 1 < GetCount() && GetAt(index + 1)->IsGroupMember()) {
        // The group keeps a head; a group that would keep one element is no group.
        if (index + 2 < GetCount() && GetAt(index + 2)->IsGroupMember())
            GetAt(index + 1)->SetGroupHead();
        else
            GetAt(index + 1)->ClearGroupBits();
    }
    std::unique_ptr<CVecElement> out = std::move(m_items[static_cast<size_t>(index)]);
    m_items.erase(m_items.begin() + index);
    return out;
}

int CVecList::RemoveAt(int index) {
    // The returned owner is dropped at once, which destroys the element. An invalid index removes
    // nothing, and the unchanged count comes back.
    TakeAt(index);
    return GetCount();
}

std::vector<std::unique_ptr<CVecElement>> CVecList::TakeSelected(CVecSelInfo* stats) {
    std::vector<std::unique_ptr<CVecElement>> taken;
    size_t kept = 0;
    // Closes the gaps in one pass, keeping the order. kept never runs ahead of the element being
    // read, so the target is either a slot already emptied or the element itself, and moving a
    // unique_ptr onto itself keeps its object. The resize then cuts off the empty tail.
    for (auto& e : m_items) {
        if (e->IsSelected())
            taken.push_back(std::move(e));
        else
            m_items[kept++] = std::move(e);
    }
    m_items.resize(kept);
    CountGuidelines();
    if (stats) stats->Reset();
    return taken;
}

std::vector<std::unique_ptr<CVecElement>> CVecList::TakeLast(int n) {
    if (n < 0) n = 0;
    if (n > GetCount()) n = GetCount();
    const auto first = m_items.end() - n;
    // Moves the owners out, leaving null entries that the erase removes; the guidelines therefore
    // have to be counted from taken.
    std::vector<std::unique_ptr<CVecElement>> taken(std::make_move_iterator(first),
                                                    std::make_move_iterator(m_items.end()));
    m_items.erase(first, m_items.end());
    for (const auto& e : taken)
        if (e->IsGuideline()) --m_nGuideCount;
    return taken;
}

std::unique_ptr<CVecElement> CVecList::Swap(int index, std::unique_ptr<CVecElement> e) {
    if (index < 0 || index >= GetCount() || !e) return e;
    std::unique_ptr<CVecElement>& slot = m_items[static_cast<size_t>(index)];
    // The counter follows both elements before they change places. The incoming element keeps the
    // id it carries; none is drawn here.
    if (slot->IsGuideline()) --m_nGuideCount;
    if (e->IsGuideline()) ++m_nGuideCount;
    slot.swap(e);
    return e;
}

void CVecList::SwapContents(CVecList& other) {
    if (&other == this) return;
    std::swap(m_items, other.m_items);
    std::swap(m_nGuideCount, other.m_nGuideCount);
    std::swap(m_rcBounds, other.m_rcBounds);
}

BOOL CVecList::Truncate(int n) {
    if (n < 0 || n > GetCount()) return FALSE;
    while (GetCount() > n) {
        if (m_items.back()->IsGuideline()) --m_nGuideCount;
        m_items.pop_back();
    }
    return TRUE;
}

// ---- copy, cut and paste ----

namespace {

// Adds a clone of e to out; a dimension has no clone and is passed over.
// keepId: the copy keeps its original's id, so that what an undo step puts back is found
// again (not for copies that repeat an element, as an array does).
CVecElement* AddClone(CVecList* out, const CVecElement* e, bool keepId = true) {
    // Clone hands over a raw pointer that is owned from here on. The result is null when there is
    // no clone or the list refuses it, so callers may change the copy only after testing it.
    std::unique_ptr<CVecElement> c(e->Clone());
    CVecElement* added = c.get();
    if (!c || !(keepId ? out->Restore(std::move(c)) : out->Add(std::move(c)))) return nullptr;
    return added;
}

// Records what ChoosePlacement needs at paste time: the box around the copies and the sheet they
// came from. An empty list is left as it is.
void Stamp(CVecList* out, const CPaperSize& paper) {
    if (out->GetCount() == 0) return;
    out->RecalcBounds();
    out->SetPaper(paper);
}

}  // namespace

int CVecList::CopySelected(const CPaperSize& paper, CVecList* out) const {
    // Copying a list into itself is turned away before RemoveAll, which would destroy the source.
    if (!out || out == this) return 1;
    out->RemoveAll();
    for (int i = 0; i < GetCount(); ++i)
        if (GetAt(i)->IsSelected()) AddClone(out, GetAt(i));
    Stamp(out, paper);
    return 1;
}

int CVecList::CutSelected(const CPaperSize& paper, CVecSelInfo* stats, CVecList* out) {
    if (!out || out == this) return 1;
    out->RemoveAll();
    size_t kept = 0;
    for (auto& e : m_items) {
        // An element the clipboard cannot take stays where it is rather than be lost: it
        // is handed over only once the clipboard has room for it.
        if (e->IsSelected() && out->Reserve(out->GetCount() + 1)) {
            // Reserve has just made room, so Restore cannot refuse the element. The original
            // itself moves over with its id; no clone is made.
            std::ignore = out->Restore(std::move(e));
            continue;
        }
        m_items[kept++] = std::move(e);
    }
    m_items.resize(kept);
    CountGuidelines();
    if (stats) stats->Reset();
    Stamp(out, paper);
    return 1;
}

int CVecList::CopyLast(const CPaperSize& paper, int n, CVecList* out) const {
    if (!out || out == this) return 1;
    out->RemoveAll();
    // A count above the list's size means the whole list; a negative one copies nothing, as the
    // loop below does not start.
    if (n > GetCount()) n = GetCount();
    for (int i = GetCount() - 1; i >= GetCount() - n; --i) AddClone(out, GetAt(i));
    Stamp(out, paper);
    return 1;
}

BOOL CVecList::CopySelectedToLayer(const CPaperSize& paper, int layer, int color,
                                   CVecList* out) const {
    if (layer < 0 || color < 0) return FALSE;
    if (!out || out == this) return TRUE;
    out->RemoveAll();
    for (int i = 0; i < GetCount(); ++i) {
        if (!GetAt(i)->IsSelected()) continue;
        if (CVecElement* c = AddClone(out, GetAt(i))) {
            // Only the clone gets the new layer and colour; the selected original keeps its own.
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
        for (int k = 0; k < GetCount(); ++k) {
            if (!GetAt(k)->IsSelected()) continue;
            if (CVecElement* c = AddClone(out, GetAt(k), false)) c->Move(mx, my);
        }
    };
    // The first row starts at column 1 because the original already stands at column 0. With 3
    // columns and 2 rows each selected element gets 2 copies here and 3 below, 5 in all.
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
        // Example with a width of 210 and an offset of 10: a box ending at 150 moves by 10; one
        // from 50 to 205 would end at 215, so it moves by -10; one from 5 to 205 has no room
        // either way and stays.
        p.dx = cx >= offset + b.x2 ? offset : (offset < b.x1 ? -offset : 0.0);
        p.dy = cy >= offset + b.y2 ? offset : (offset < b.y1 ? -offset : 0.0);
        return p;
    }
    const double w = b.x2 - b.x1, h = b.y2 - b.y1;
    bool hscale = false;
    double kx = 1.0;
    auto centre = [&] {
        // Example: on a 200 by 100 sheet a box from (150, 20) to (250, 60) gets dx = -150 + 50 and
        // dy = -20 + 30, and so lands on (50, 30) to (150, 70).
        p.dx = -b.x1 + (cx - w) / 2.0;
        p.dy = -b.y1 + (cy - h) / 2.0;
    };
    if (cx < b.x2) {
        p.shift = true;
        if (cx < w) {
            kx = cx / w;
            p.k = kx;
            p.scale = hscale = true;
            // Scaling is done about the origin, so the box is first brought there with its lower
            // corner values at 0; both axes are set even when only the width is too large.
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
            // The smaller factor wins so that both sides fit. A 400 by 300 box on a 200 by 100
            // sheet has 0.5 and 0.333, and takes 0.333.
            p.k = hscale && kx < ky ? kx : ky;
            p.scale = true;
            p.dy = -b.y1;
            if (!hscale) p.dx = -b.x1;
        } else if (!p.scale) {
            // Skipped once a scale is set, because centring would undo the shift to the origin
            // that the scaling relies on.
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
    for (int i = 0; i < src->GetCount(); ++i) {
        std::unique_ptr<CVecElement> c(src->GetAt(i)->Clone());
        if (!c) continue;
        // The shift must come before the scale, since its distances are measured at the source's
        // size.
        if (p.shift) c->Move(p.dx, p.dy);
        if (p.scale) c->Scale(&origin, p.k);
        if (layerColor) {
            c->m_nLayer = layerColor[0];
            c->m_nColor = layerColor[1];
        }
        // Taken before the move and used only if Add accepts the element. Add gives it a new id,
        // so pasting the same source twice leaves no duplicate ids.
        CVecElement* added = c.get();
        if (!Add(std::move(c))) continue;
        if (stats) stats->Update(added, GetCount() - 1, FALSE);
    }
    return 1;
}

// ---- transformations of the selection ----

int CVecList::MoveSelected(double dx, double dy) {
    for (int i = 0; i < GetCount(); ++i)
        if (GetAt(i)->IsSelected()) GetAt(i)->Move(dx, dy);
    return 1;
}

int CVecList::ScaleSelected(const CDPoint* centre, double k) {
    // A copy, so the centre stays fixed even if the caller's pointer leads into an element that
    // the loop changes.
    const CDPoint c = *centre;
    for (int i = 0; i < GetCount(); ++i)
        if (GetAt(i)->IsSelected()) GetAt(i)->Scale(&c, k);
    return 1;
}

int CVecList::RotateSelected(const CDPoint* centre, double angle) {
    const CDPoint o = *centre;
    // The angle is in radians, as the standard functions take it; sine and cosine are worked out
    // once for the whole selection.
    const double c = std::cos(angle), s = std::sin(angle);
    for (int i = 0; i < GetCount(); ++i)
        if (GetAt(i)->IsSelected()) GetAt(i)->Rotate(&o, c, s);
    return 1;
}

int CVecList::MirrorSelected(int mode, int w, int h, double x, double y) {
    for (int i = 0; i < GetCount(); ++i)
        if (GetAt(i)->IsSelected()) GetAt(i)->Mirror(mode, w, h, x, y);
    return 1;
}

// The sine comes before the cosine here, the reverse of the order passed to Rotate.
int CVecList::MirrorSelectedLine(const CDPoint* p, double s, double c) {
    const CDPoint o = *p;
    for (int i = 0; i < GetCount(); ++i)
        if (GetAt(i)->IsSelected()) GetAt(i)->MirrorLine(&o, s, c);
    return 1;
}

BOOL CVecList::TransformSelected(const CDPoint* from, const CDPoint* to, const CDPoint* centre,
                                 double angle, double k, BOOL apply) {
    if (!apply) return FALSE;
    const CDPoint a = *from, b = *to, o = *centre;
    // The order matters: the selection is moved first, then scaled about the target point, and
    // only then turned about the centre. The points are copied beforehand so that these steps
    // cannot alter them.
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
        // An open polyline of 4 vertices gives 3 lines; a closed one gives 4, the last running
        // from vertex 3 back to vertex 0 through the remainder below.
        const int segments = pl->m_bOpen ? n - 1 : n;
        for (int i = 0; i < segments; ++i) {
            std::unique_ptr<CVecLine> line(new (std::nothrow) CVecLine);
            if (!line) return;
            TakeAttrs(line.get(), pl);
            line->m_ptStart = pl->m_pVertices[i];
            line->m_ptEnd = pl->m_pVertices[(i + 1) % n];
            // A piece the full list refuses is lost, and so are those that follow.
            if (!pieces->Add(std::move(line))) return;
        }
        return;
    }
    std::unique_ptr<CVecPolyline> piece;
    auto finish = [&] {
        // A piece of a single vertex draws nothing and is dropped, as is one the full
        // list refuses.
        if (piece && piece->m_nCount >= 2) std::ignore = pieces->Add(std::move(piece));
        piece.reset();
    };
    const int walk = pl->m_bOpen ? n : n + 1;  // a closed polyline ends at its first vertex again
    CDPoint last;
    for (int i = 0; i < walk; ++i) {
        const CDPoint& v = pl->m_pVertices[i % n];
        if (!piece) {
            piece.reset(new (std::nothrow) CVecPolyline);
            if (!piece) return;
            TakeAttrs(piece.get(), pl);
            // Each piece is open even when the source is closed, or it would draw an extra side
            // back to its own start.
            piece->SetOpenFlag(1);
            // A follow-on piece repeats the last vertex of the one before, so no segment is lost.
            // Seven open vertices in mode 3 give 0-1-2, 2-3-4 and 4-5-6.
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
    // Pieces wait in a list of their own because in modes above 2 they are polylines too; appended
    // during the scan, they would be reached and cut again without end.
    CVecList pieces;
    int i = 0;
    while (i < GetCount()) {
        CVecElement* e = GetAt(i);
        if (e->GetType() != kVecPolyline) {
            ++i;
            continue;
        }
        e->OrFlags(kElemSelected);
        ExplodeOne(static_cast<const CVecPolyline*>(e), mode, &pieces);
        RemoveAt(i);  // the scan goes on with the element that took its place
    }
    // The pieces move over as they are; Add gives each its id in this list.
    for (auto& piece : pieces.m_items) std::ignore = Add(std::move(piece));
    // The moves leave null entries or pieces already handed over, so the array is emptied before
    // the temporary list goes away.
    pieces.m_items.clear();
    return TRUE;
}
