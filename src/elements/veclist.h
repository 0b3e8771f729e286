#pragma once
// CVecList: the growable list that owns its elements. It is the document's vector part,
// the internal clipboard and the tools' temporary collection, and itself an element so
// that it can be stored like one. Order matters: groups are runs of consecutive
// elements, the paint draws in list order, and new elements go to the end.
#include <memory>
#include <vector>

#include "elements/element.h"
#include "elements/listowner.h"
#include "platform/arrays.h"
#include "platform/types.h"

class CVecSelInfo;
class CLineAttrList;
struct CSnapRequest;

// A size in whole millimetres (the framework's CSize shape).
struct CPaperSize {
    LONG cx = 0;
    LONG cy = 0;
    bool operator==(const CPaperSize&) const = default;
};

class CVecList : public CVecElement {
public:
    // The array holds whole blocks of this many entries.
    static constexpr int kBlock = 1024;
    // The end marker of every stored form, the list's own type code.
    static constexpr LONG kEndMarker = 199604;

    CVecList();
    ~CVecList() override;
    CVecList(const CVecList&) = delete;
    CVecList& operator=(const CVecList&) = delete;

    // The drawing that holds the list (not owned); it stays with the list when the
    // contents are swapped.
    void SetOwner(const CVecListOwner* owner) { m_pOwner = owner; }
    const CVecListOwner* Owner() const { return m_pOwner; }
    // Whether the owner shows the layer; every layer shows in a list of no owner's.
    BOOL IsLayerShown(int layer) const;

    // ---- element operations ----
    int GetType() const override { return kVecList; }
    // 56 plus the stored size of every element.
    int GetDataSize() const override;
    // The stored box when it is not empty; does not recompute.
    BOOL GetBounds(CDRect* box) const override;
    // The paint of the list (listdraw.cpp): the other layers, then the active layer on
    // top; on a top-level list only the members of the context's selection pass; on a
    // raster display with part of the document visible, only members whose box meets
    // the visible rectangle. Returns 1.
    int Draw(CDrawCtx* ctx) override;

    // The vector block: current form (Write/Read), older form with the types 1 to 6 only
    // (WriteOld/ReadOld), and the list data form without layers and colours
    // (WriteData/ReadData). Writers return FALSE when the file fails. Readers replace
    // the contents; a damaged block fails with message kMsgBadRvxHeader, an unknown element type
    // fails without a message, and the list then holds the elements read so far.
    [[nodiscard]] BOOL Write(CFile* f) const override;
    [[nodiscard]] BOOL Read(CFile* f) override;
    [[nodiscard]] BOOL WriteOld(CFile* f) const override;
    [[nodiscard]] BOOL ReadOld(CFile* f) override;
    [[nodiscard]] BOOL WriteData(CFile* f) const override;
    [[nodiscard]] BOOL ReadData(CFile* f) override;

    // ---- storage and access ----
    // Appends and gives the element the next id: the new count. A list that cannot grow
    // (or a null element) gives 0, and the refused element is destroyed with the
    // argument: whoever kept a plain pointer to it must not use it then.
    [[nodiscard]] int Add(std::unique_ptr<CVecElement> e);
    // Puts back an element that left this list (an undo or redo), keeping its id so that
    // whoever holds the id finds it again; an element without an id gets a new one. No
    // element of the list may carry the id already. The count, or 0 as Add.
    [[nodiscard]] int Restore(std::unique_ptr<CVecElement> e);
    // Clones of src's elements put back with their ids (Restore), flags kept, each one
    // counted into the statistics (reset first).
    int RestoreFrom(CVecSelInfo* stats, const CVecList* src);
    int NextId() { return ++m_nLastId; }
    int GetCount() const { return static_cast<int>(m_items.size()); }
    int GetCapacity() const { return static_cast<int>(m_items.capacity()); }
    int GetGuideCount() const { return m_nGuideCount; }
    int GetLastId() const { return m_nLastId; }
    CVecElement* GetAt(int index) const { return m_items[static_cast<size_t>(index)].get(); }
    CVecElement* GetLast() const { return m_items.empty() ? nullptr : m_items.back().get(); }
    CVecElement* GetFirstSelected(int* index) const;
    CVecElement* GetNextSelected(int* index) const;
    int CountGuidelines();
    int* GetShowGuideFlag() { return &m_bShowGuides; }
    void SetLayerColor(int layer, int color);
    // Recomputes the stored box from the elements (0, 0, 0, 0 for an empty list).
    void RecalcBounds() const;
    BOOL GetSelectedBounds(CDRect* box) const;
    const CPaperSize& GetPaper() const { return m_szPaper; }
    void SetPaper(const CPaperSize& paper) { m_szPaper = paper; }

    // ---- removal ----
    void RemoveAll();
    int RemoveAt(int index);
    // Takes the element at index out and hands it to the caller; the group head role and
    // the guideline count follow as with RemoveAt. Null for an invalid index. Selection
    // statistics counting the list are to be rebuilt by the caller.
    std::unique_ptr<CVecElement> TakeAt(int index);
    // Takes the selected elements out and hands them over in list order; the statistics
    // (may be null) are reset.
    std::vector<std::unique_ptr<CVecElement>> TakeSelected(CVecSelInfo* stats);
    // Takes the last n elements out (all when n is larger) and hands them over in order.
    std::vector<std::unique_ptr<CVecElement>> TakeLast(int n);
    // Puts e at index and hands back the element that was there; for an invalid index or
    // a null e nothing changes and e comes back.
    [[nodiscard]] std::unique_ptr<CVecElement> Swap(int index, std::unique_ptr<CVecElement> e);
    // Exchanges the elements of two lists (their order, counts and boxes); paper, ids
    // and the guideline switch stay with each list.
    void SwapContents(CVecList& other);
    // Shrinks to n elements, releasing the ones cut off; FALSE (unchanged) for a negative
    // n or one above the count.
    [[nodiscard]] BOOL Truncate(int n);
    // Makes room for n elements in all, so that adding up to n cannot fail; FALSE when
    // memory runs out or n is beyond the list's limit.
    [[nodiscard]] BOOL Reserve(int n);

    // ---- copy, cut and paste (paper: the active raster layer's size in mm) ----
    int CopySelected(const CPaperSize& paper, CVecList* out) const;
    int CutSelected(const CPaperSize& paper, CVecSelInfo* stats, CVecList* out);
    int CopyLast(const CPaperSize& paper, int n, CVecList* out) const;
    [[nodiscard]] BOOL CopySelectedToLayer(const CPaperSize& paper, int layer, int color,
                                           CVecList* out) const;
    int ArrayCopy(const CPaperSize& paper, const CDPoint* origin, int columns, int rows, double dx,
                  double dy, CVecList* out) const;
    // Adds clones of src's elements, placed on the sheet when place is set and paper is
    // given, each counted into the statistics as selected.
    int PasteFrom(const CPaperSize* paper, CVecSelInfo* stats, BOOL place, double offset,
                  const CVecList* src);
    int PasteToLayer(const CPaperSize* paper, CVecSelInfo* stats, BOOL place, double offset,
                     int layer, int color, const CVecList* src);

    // ---- transformations of the selection ----
    int MoveSelected(double dx, double dy);
    int ScaleSelected(const CDPoint* centre, double k);
    int RotateSelected(const CDPoint* centre, double angle);
    int MirrorSelected(int mode, int w, int h, double x, double y);
    int MirrorSelectedLine(const CDPoint* p, double s, double c);
    BOOL TransformSelected(const CDPoint* from, const CDPoint* to, const CDPoint* centre,
                           double angle, double k, BOOL apply);

    // Cuts every polyline into lines (mode 2) or open polylines of at most mode
    // vertices (mode >= 3), appended at the end. 0 for mode <= 1.
    BOOL ExplodePolylines(int mode);

    // ---- picking (pick_list.cpp) ----
    // The nearest visible member whose pick zone holds p (the first of equal ones): its
    // index and squared distance. FindNearestElement is the same search.
    BOOL Distance(const CDPoint& p, int* index, double* d2) const override;
    BOOL FindNearestElement(const CDPoint& p, int* index, double* d2) const;
    // Over the members on visible layers; the answering member, its point and distance.
    BOOL NearestPoint(const CDPoint& p, CVecElement** which, CDPoint* out, double* d2) override;
    BOOL NearestEnd(const CDPoint& p, CVecElement** which, CDPoint* out, double* d2) override;
    // mode 0 all, 1 no guidelines, 2 guidelines only (whatever their layer); *which is
    // NULL when nothing answered.
    BOOL NearestPointMode(const CDPoint& p, CVecElement** which, CDPoint* out, double* d2,
                          int mode) override;
    using CVecElement::ContainsPoint;
    // Inside the region bounded by the members taken as groupCount consecutive closed
    // loops of groupSizes[g] elements; with tolFactor 0 a point on the boundary is inside.
    BOOL ContainsPoint(const CDPoint& p, int groupCount, const int* groupSizes,
                       double tolFactor) const;
    // The nearest line or polyline on a visible layer (not in mode 2) or guideline (not in
    // mode 1) within the pick tolerance: its index and the ends of the line or of the hit
    // segment; -1 when none. layerVisible: 64 entries, NULL for every layer visible.
    int PickLineEnds(const CDPoint& p, CDPoint out[2], const BYTE* layerVisible, int mode) const;

    // ---- snapping (snap.cpp) ----
    // The snapped point into *req.out and its kind (0 nothing, 1 free point, 2 end or
    // characteristic point, 4 intersection, 8 vertex, 16 point on an element).
    int SnapPoint(CSnapRequest req);
    // The nearest characteristic point or vertex within the aperture over the extra
    // element, then the members (all count of them, or those at indexes); among equal
    // distances the last found wins. Returns 2, 8 or 0.
    int SnapNearestCharPoint(int count, const int* indexes, CVecElement* extra, int mode,
                             const BYTE* layerVisible, const CDPoint& p, CDPoint* out, double* d2);
    // The intersectable visible elements (the extra one first, as -1) whose squared
    // distance lies within the aperture, appended with their parts (a polyline's
    // segment, else -1); the nearest of them (-10000 when none). Returns their number.
    int CollectHits(const CDPoint& p, const BYTE* layerVisible, std::vector<int>* hits,
                    std::vector<int>* parts, int* nearest, int* nearestPart, double* nearestD2,
                    BOOL guidelinesShown, CVecElement* extra) const;

    // ---- selection (selection.cpp) ----
    // With toggle the operations below invert the selection of what matches instead of
    // selecting it; a change carries to the whole group unless said otherwise. They
    // return TRUE when something changed.
    // Index or pointer forms: FALSE only for an invalid index or a NULL pointer; no group.
    BOOL Select(int index, CVecSelInfo* stats);
    BOOL Deselect(int index, CVecSelInfo* stats);
    BOOL SelectElement(CVecElement* e, CVecSelInfo* stats);
    BOOL DeselectElement(CVecElement* e, CVecSelInfo* stats);
    void DeselectGuidelines(CVecSelInfo* stats);
    // The element Distance finds under p.
    BOOL PickToggle(const CDPoint& p, BOOL toggle, CVecSelInfo* stats);
    // Elements whose box (a group's: the union of its members') lies inside the window.
    BOOL SelectInWindow(const CDPoint& c1, const CDPoint& c2, BOOL toggle, CVecSelInfo* stats);
    // Elements the segment p1-p2 crosses.
    BOOL SelectByFence(const CDPoint& p1, const CDPoint& p2, BOOL toggle, CVecSelInfo* stats);
    // Texts inside the window; a group only when it holds nothing but texts from there.
    BOOL SelectTextInWindow(const CDPoint& c1, const CDPoint& c2, BOOL toggle, CVecSelInfo* stats);
    // Ungrouped non-text elements inside the window whose box is at most the size given.
    BOOL SelectSmallInWindow(const CDPoint& c1, const CDPoint& c2, BOOL toggle, double maxWidth,
                             double maxHeight, CVecSelInfo* stats);
    // As SelectAll, for the visible ungrouped non-text elements at most the size given.
    BOOL SelectSmall(BOOL deselect, double maxWidth, double maxHeight, CVecSelInfo* stats);
    // As SelectAll, hidden layers included.
    BOOL SelectEvery(BOOL deselect, CVecSelInfo* stats);
    // The first list position holding e, or -1.
    int IndexOf(const CVecElement* e) const;
    // The element that carries the id and its position (-1 and null when none does).
    int IndexOfId(int id) const;
    CVecElement* FindId(int id, int* index = nullptr) const;
    // The pair of the first selected element that carries one; 0 and 0 when none.
    void GetFirstSelectedLineAttr(int* lineType, int* widthClass) const;

    // ---- groups (group.cpp) ----
    int Group(CVecSelInfo* stats);
    int Ungroup(CVecSelInfo* stats);
    int ExtendSelectionToGroup(int index, BOOL remove, CVecSelInfo* stats);
    int GetGroupRange(int index, int* first, int* last) const;
    BOOL GetRangeBounds(int first, int last, CDRect* box) const;
    BOOL GetGroupBounds(int index, CDRect* box, int* last) const;
    BOOL IsTextRange(int first, int last) const;
    // Appends the index and flags of every selected element; returns their number.
    int GetSelection(CUIntArray* indices, CUIntArray* flags) const;
    // Undo helpers: put recorded flag words back. Entries that name no element of the
    // list are passed over.
    void RestoreFlags(int n, const CUIntArray& indices, const CUIntArray& flags);
    void SetFlagsRange(int first, int last, const CUIntArray& flags);
    void MakeGroup(int first, int last);
    void ClearGroup(int n, const CUIntArray& indices);

    // ---- selection of the whole list (selection.cpp) and emptiness (veclist_select.cpp) ----
    // FALSE for an empty list. Otherwise the statistics (may be null) are reset and
    // every visible element is selected and counted in, or with deselect only has its
    // selected bit cleared; elements on hidden layers keep their bits and stay uncounted.
    BOOL SelectAll(BOOL deselect, CVecSelInfo* stats);
    // all: no element at all; otherwise no element but guidelines.
    BOOL IsEmpty(BOOL all) const;
    int GetNonGuideCount() const { return GetCount() - m_nGuideCount; }
    // ---- drawing (listdraw.cpp) ----
    // Export rendering into a memory bitmap, the ink black: every member but guidelines,
    // or the selected ones, only texts or only the other elements, optionally only those
    // on visible layers. Returns 1.
    int DrawToDC(CDrawCtx* ctx, BOOL selectedOnly, BOOL textsOnly, BOOL visibleLayersOnly);
    int DrawAll(CDrawCtx* ctx, BOOL textsOnly, BOOL visibleLayersOnly);
    int DrawSelected(CDrawCtx* ctx, BOOL textsOnly, BOOL visibleLayersOnly);
    // A guideline while the guidelines are shown; any other element while its layer is
    // shown (IsLayerShown).
    BOOL IsVisible(const CVecElement& e) const;
    // The statistics afresh: reset, then every selected element counted in, in list order.
    void RebuildSelInfo(CVecSelInfo* stats) const;
    // Line attributes of the selection: the pairs of the selected elements that carry
    // attributes, at most the list's count (which becomes the number stored); the pairs
    // put back in the same walk; one pair set on every selected element (mode 0 both,
    // 1 the line type only, 2 the width class only).
    CLineAttrList* GetSelectedLineAttrs(CLineAttrList* list) const;
    void SetSelectedLineAttrs(const CLineAttrList* list);
    void SetSelectedLineAttr(int lineType, int widthClass, int mode);
    // ---- end of the selection block ----

private:
    enum class Form { kCurrent, kOld, kData };
    BOOL WriteBlock(CFile* f, Form form) const;
    BOOL ReadBlock(CFile* f, Form form);
    // Appends e with the id it carries; 0 (e destroyed) when the array cannot grow.
    int Append(std::unique_ptr<CVecElement> e);
    void ChangeSelection(int index, BOOL remove, CVecSelInfo* stats);
    int Paste(const CPaperSize* paper, CVecSelInfo* stats, BOOL place, double offset,
              const int* layerColor, const CVecList* src);

    mutable CDRect m_rcBounds;  // recomputed on demand, also by the const writers
    int m_nGuideCount = 0;
    std::vector<std::unique_ptr<CVecElement>> m_items;
    CPaperSize m_szPaper;
    int m_nLastId = 0;
    int m_bShowGuides = 1;
    const CVecListOwner* m_pOwner = nullptr;
};

// ---- selection block (veclist_select.cpp) ----
// A selected element that carries line attributes (guidelines only pretend to).
BOOL CarriesLineAttr(const CVecElement& e);
// ---- end of the selection block ----

// An element held from one event to the next: its id, looked up in the list at each use,
// so that an element that left the list (undo, delete, cut) is found missing instead of
// being read after it was released.
struct CElemRef {
    int id = 0;
    CElemRef() = default;
    explicit CElemRef(const CVecElement* e) : id(e ? e->m_nId : 0) {}
    explicit operator bool() const { return id != 0; }
    bool operator==(const CElemRef&) const = default;
    void Clear() { id = 0; }
    // The element in the list and its index; null (index -1) when it is gone.
    CVecElement* Resolve(const CVecList& list, int* index = nullptr) const {
        if (!id) {
            if (index) *index = -1;
            return nullptr;
        }
        return list.FindId(id, index);
    }
};

// A clone for the caller to own; null for an element that has none (a dimension).
inline std::unique_ptr<CVecElement> CloneOwned(const CVecElement& e) {
    return std::unique_ptr<CVecElement>(e.Clone());
}

// Element pointers held for a while without owning them.
using CVecElemArray = CArrayT<CVecElement*>;

// Layer visibility tables of the snap and pick requests: one entry per layer.
inline constexpr int kLayerTableSize = 64;
// Non-zero entry of the layer; every layer counts as visible without a table, and a
// layer outside the table as hidden.
BOOL IsLayerVisibleIn(const BYTE* layerVisible, int layer);
