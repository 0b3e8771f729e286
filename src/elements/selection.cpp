// Selection operations of the element list: by index and by element, by point, window,
// fence and size, the guidelines, every element; and the line attributes of the
// selection.
#include "elements/selinfo.h"
#include "elements/veclist.h"

namespace {

// The toggle rule for a matching element: toggle inverts its selection, otherwise an
// unselected element is selected. A change is counted and carried to the element's
// whole group. Returns the index the caller's scan resumes after (the group's last
// member when the group changed); *changed tells whether anything changed.
int ApplyToggle(CVecList& list, int index, BOOL toggle, CVecSelInfo* stats, BOOL* changed) {
    CVecElement* e = list.GetAt(index);
    const BOOL selected = e->IsSelected();
    if (selected && !toggle) return index;
    const BOOL remove = selected;
    if (remove)
        e->AndFlags(~kElemSelected);
    else
        e->OrFlags(kElemSelected);
    if (stats) stats->Update(e, index, remove);
    *changed = TRUE;
    if (!e->IsGrouped()) return index;
    return list.ExtendSelectionToGroup(index, remove, stats);
}

CDRect WindowOf(const CDPoint& c1, const CDPoint& c2) {
    CDRect window;
    window.SetPoint(c1);
    RectIncludePoint(&window, c2.x, c2.y);
    return window;
}

// The element's own box, when it has one (a dimension reports success without a box).
BOOL OwnBox(const CVecElement& e, CDRect* box) {
    CDRect r;
    if (!e.GetBounds(&r) || r.x1 > r.x2 || r.y1 > r.y2) return FALSE;
    *box = r;
    return TRUE;
}

BOOL IsSmallCandidate(const CVecList& list, const CVecElement& e) {
    return !e.IsGrouped() && e.GetType() != kVecText && list.IsVisible(e);
}

BOOL WithinSize(const CDRect& box, double maxWidth, double maxHeight) {
    return box.Width() <= maxWidth && box.Height() <= maxHeight;
}

}  // namespace

BOOL CVecList::Select(int index, CVecSelInfo* stats) {
    if (index < 0 || index >= GetCount()) return FALSE;
    CVecElement* e = GetAt(index);
    if (!e->IsSelected()) {
        e->OrFlags(kElemSelected);
        if (stats) stats->Update(e, index, FALSE);
    }
    return TRUE;
}

BOOL CVecList::Deselect(int index, CVecSelInfo* stats) {
    if (index < 0 || index >= GetCount()) return FALSE;
    CVecElement* e = GetAt(index);
    if (e->IsSelected()) {
        e->AndFlags(~kElemSelected);
        if (stats) stats->Update(e, index, TRUE);
    }
    return TRUE;
}

int CVecList::IndexOf(const CVecElement* e) const {
    for (int i = 0; i < GetCount(); ++i)
        if (GetAt(i) == e) return i;
    return -1;
}

int CVecList::IndexOfId(int id) const {
    if (id == 0) return -1;
    for (int i = 0; i < GetCount(); ++i)
        if (GetAt(i) && GetAt(i)->m_nId == id) return i;
    return -1;
}

CVecElement* CVecList::FindId(int id, int* index) const {
    const int i = IndexOfId(id);
    if (index) *index = i;
    return i >= 0 ? GetAt(i) : nullptr;
}

BOOL CVecList::SelectElement(CVecElement* e, CVecSelInfo* stats) {
    if (!e) return FALSE;
    if (!e->IsSelected()) {
        e->OrFlags(kElemSelected);
        const int index = IndexOf(e);
        if (stats && index >= 0) stats->Update(e, index, FALSE);
    }
    return TRUE;
}

BOOL CVecList::DeselectElement(CVecElement* e, CVecSelInfo* stats) {
    if (!e) return FALSE;
    if (e->IsSelected()) {
        e->AndFlags(~kElemSelected);
        const int index = IndexOf(e);
        if (stats && index >= 0) stats->Update(e, index, TRUE);
    }
    return TRUE;
}

void CVecList::DeselectGuidelines(CVecSelInfo* stats) {
    for (int i = 0; i < GetCount(); ++i) {
        CVecElement* e = GetAt(i);
        if (!e->IsGuideline() || !e->IsSelected()) continue;
        e->AndFlags(~kElemSelected);
        if (stats) stats->Update(e, i, TRUE);
    }
}

BOOL CVecList::PickToggle(const CDPoint& p, BOOL toggle, CVecSelInfo* stats) {
    int index = -1;
    if (!Distance(p, &index, nullptr)) return FALSE;
    if (!IsVisible(*GetAt(index))) return FALSE;
    BOOL changed = FALSE;
    ApplyToggle(*this, index, toggle, stats, &changed);
    return changed;
}

// Elements whose box lies inside the window, a grouped one judged by its group's box
// (and, texts only, only when the group holds nothing but texts from it on); the scan
// continues after the group's last member whether it matched or not.
static BOOL SelectBoxesInWindow(CVecList& list, const CDPoint& c1, const CDPoint& c2, BOOL toggle,
                                BOOL textsOnly, CVecSelInfo* stats) {
    const CDRect window = WindowOf(c1, c2);
    BOOL changed = FALSE;
    for (int i = 0; i < list.GetCount(); ++i) {
        const CVecElement* e = list.GetAt(i);
        if ((textsOnly && e->GetType() != kVecText) || !list.IsVisible(*e)) continue;
        CDRect box;
        int last = i;
        BOOL match = FALSE;
        if (e->IsGrouped())
            match =
                list.GetGroupBounds(i, &box, &last) && (!textsOnly || list.IsTextRange(i, last));
        else
            match = OwnBox(*e, &box);
        if (match && window.ContainsRect(box, 0.0)) ApplyToggle(list, i, toggle, stats, &changed);
        if (last > i) i = last;
    }
    return changed;
}

BOOL CVecList::SelectInWindow(const CDPoint& c1, const CDPoint& c2, BOOL toggle,
                              CVecSelInfo* stats) {
    return SelectBoxesInWindow(*this, c1, c2, toggle, FALSE, stats);
}

BOOL CVecList::SelectByFence(const CDPoint& p1, const CDPoint& p2, BOOL toggle,
                             CVecSelInfo* stats) {
    BOOL changed = FALSE;
    for (int i = 0; i < GetCount(); ++i) {
        const CVecElement* e = GetAt(i);
        if (!IsVisible(*e) || !e->CrossesSegment(&p1, &p2)) continue;
        i = ApplyToggle(*this, i, toggle, stats, &changed);
    }
    return changed;
}

BOOL CVecList::SelectTextInWindow(const CDPoint& c1, const CDPoint& c2, BOOL toggle,
                                  CVecSelInfo* stats) {
    return SelectBoxesInWindow(*this, c1, c2, toggle, TRUE, stats);
}

BOOL CVecList::SelectSmallInWindow(const CDPoint& c1, const CDPoint& c2, BOOL toggle,
                                   double maxWidth, double maxHeight, CVecSelInfo* stats) {
    const CDRect window = WindowOf(c1, c2);
    BOOL changed = FALSE;
    for (int i = 0; i < GetCount(); ++i) {
        const CVecElement* e = GetAt(i);
        CDRect box;
        if (!IsSmallCandidate(*this, *e) || !OwnBox(*e, &box)) continue;
        if (WithinSize(box, maxWidth, maxHeight) && window.ContainsRect(box, 0.0))
            ApplyToggle(*this, i, toggle, stats, &changed);
    }
    return changed;
}

// Resets the statistics, then selects and counts in, or with deselect only clears the bit
// of, every element that takes part; FALSE for an empty list.
static BOOL SelectEach(CVecList& list, BOOL deselect, CVecSelInfo* stats,
                       BOOL (*takesPart)(const CVecList&, const CVecElement&, const void*),
                       const void* arg) {
    if (list.GetCount() == 0) return FALSE;
    if (stats) stats->Reset();
    for (int i = 0; i < list.GetCount(); ++i) {
        CVecElement* e = list.GetAt(i);
        if (!takesPart(list, *e, arg)) continue;
        if (deselect) {
            e->AndFlags(~kElemSelected);
        } else {
            e->OrFlags(kElemSelected);
            if (stats) stats->Update(e, i, FALSE);
        }
    }
    return TRUE;
}

BOOL CVecList::SelectAll(BOOL deselect, CVecSelInfo* stats) {
    return SelectEach(
        *this, deselect, stats,
        [](const CVecList& l, const CVecElement& e, const void*) { return l.IsVisible(e); },
        nullptr);
}

BOOL CVecList::SelectEvery(BOOL deselect, CVecSelInfo* stats) {
    return SelectEach(
        *this, deselect, stats,
        [](const CVecList&, const CVecElement&, const void*) -> BOOL { return TRUE; }, nullptr);
}

BOOL CVecList::SelectSmall(BOOL deselect, double maxWidth, double maxHeight, CVecSelInfo* stats) {
    const double size[2] = {maxWidth, maxHeight};
    return SelectEach(
        *this, deselect, stats,
        [](const CVecList& l, const CVecElement& e, const void* arg) -> BOOL {
            const auto* max = static_cast<const double*>(arg);
            CDRect box;
            return IsSmallCandidate(l, e) && OwnBox(e, &box) && WithinSize(box, max[0], max[1]);
        },
        size);
}

// ---- line attributes of the selection ----

void CVecList::GetFirstSelectedLineAttr(int* lineType, int* widthClass) const {
    int type = 0, width = 0;
    for (int i = 0; i < GetCount(); ++i) {
        const CVecElement* e = GetAt(i);
        if (CarriesLineAttr(*e) && e->GetLineAttr(&type, &width)) break;
    }
    if (lineType) *lineType = type;
    if (widthClass) *widthClass = width;
}
