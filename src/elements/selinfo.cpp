/*
 * Keeps tallies of the selected elements. Callers that change an element's selection flag report
 * it through Update, which adjusts the counters and the index array together; Reset starts both
 * afresh. CLineAttrList holds line types and widths in two parallel arrays that IsUniform compares
 * pair by pair.
 */
#include "elements/selinfo.h"

#include "elements/element.h"

void CVecSelInfo::Reset() {
    RemoveAll();
    m_nSelTotal = m_nSelLists = m_nSelLines = m_nSelArcs = m_nSelCircles = m_nSelArrows = 0;
    m_nSelTexts = m_nSelPolylines = m_nSelOvals = m_nSelEArcs = m_nSelFills = 0;
    m_nSelGuidelines = m_nSelGroupHeads = m_nSelGroupMembers = 0;
}

void CVecSelInfo::Update(const CVecElement* e, int index, BOOL remove) {
    if (!e) return;
    const int d = remove ? -1 : 1;
    // Group tallies run beside the kind counters: a line that starts a group counts as a head and
    // as a line, but once in the total.
    if (e->IsGroupStart())
        m_nSelGroupHeads += d;
    else if (e->IsGroupMember())
        m_nSelGroupMembers += d;

    int* counter = nullptr;
    switch (e->GetType()) {
        case kVecLine:
            counter = &m_nSelLines;
            break;
        case kVecArc:
            counter = &m_nSelArcs;
            break;
        case kVecCircle:
            counter = &m_nSelCircles;
            break;
        case kVecArrow:
            counter = &m_nSelArrows;
            break;
        case kVecText:
            counter = &m_nSelTexts;
            break;
        case kVecPolyline:
            counter = &m_nSelPolylines;
            break;
        case kVecOval:
            counter = &m_nSelOvals;
            break;
        case kVecEArc:
            counter = &m_nSelEArcs;
            break;
        case kVecFill:
            counter = &m_nSelFills;
            break;
        case kVecCLine:
            counter = &m_nSelGuidelines;
            break;
        case kVecList:
            counter = &m_nSelLists;
            break;
        default:
            break;  // dimensions are counted by no counter
    }
    if (counter) {
        *counter += d;
        m_nSelTotal += d;
    }

    if (!remove) {
        // Nothing here looks for duplicates, so an element is reported only when its flag changes;
        // a second report would count and list it twice.
        Add(static_cast<UINT>(index));
        return;
    }
    if (m_nSelTotal == 0) {
        RemoveAll();
        return;
    }
    // Only one matching entry goes; the others keep their order, which GetLastIndex relies on.
    for (int i = GetSize() - 1; i >= 0; --i) {
        if (GetAt(i) == static_cast<UINT>(index)) {
            RemoveAt(i);
            break;
        }
    }
}

CLineAttrList::CLineAttrList(int n) : m_nCount(n < 0 ? 0 : n) {
    m_lineTypes.SetSize(m_nCount);
    m_widths.SetSize(m_nCount);
}

BOOL CLineAttrList::IsUniform() const {
    if (m_nCount <= 0) return FALSE;
    // A single pair skips the loop and counts as uniform.
    for (int i = 1; i < m_nCount; ++i)
        if (m_lineTypes[i] != m_lineTypes[0] || m_widths[i] != m_widths[0]) return FALSE;
    return TRUE;
}
