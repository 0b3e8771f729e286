#pragma once
// CVecSelInfo: the selection statistics kept beside a document's element list. The
// array holds the list indexes of the selected elements in the order they were
// selected; the counters count the selected elements by kind.
#include "platform/arrays.h"
#include "platform/types.h"

class CVecElement;

class CVecSelInfo : public CUIntArray {
public:
    CVecSelInfo() { Reset(); }

    // Every counter to 0 and the index array emptied.
    void Reset();
    // Counts one element in (remove FALSE) or out (remove TRUE). Dimensions enter the
    // index array but no counter.
    void Update(const CVecElement* e, int index, BOOL remove);
    // The selected elements that can carry line attributes.
    int CountLineAttrElements() const {
        return m_nSelTotal - m_nSelLists - m_nSelTexts - m_nSelGuidelines;
    }
    // The index of the element selected last; -1 when none is.
    int GetLastIndex() const { return GetSize() > 0 ? static_cast<int>(GetAt(GetSize() - 1)) : -1; }

    int m_nSelTotal = 0;
    int m_nSelLists = 0;
    int m_nSelLines = 0;
    int m_nSelArcs = 0;
    int m_nSelCircles = 0;
    int m_nSelArrows = 0;
    int m_nSelTexts = 0;
    int m_nSelPolylines = 0;
    int m_nSelOvals = 0;
    int m_nSelEArcs = 0;
    int m_nSelFills = 0;
    int m_nSelGuidelines = 0;
    int m_nSelGroupHeads = 0;
    int m_nSelGroupMembers = 0;
};

// The line types and width classes of the selected elements, in list order, with the new
// pair a line-style change applied (kept so that the change can be made again).
class CLineAttrList {
public:
    // Room for n pairs; the count starts at n and the filling sets it.
    explicit CLineAttrList(int n);
    // TRUE when the list holds exactly one pair or all its pairs are equal.
    BOOL IsUniform() const;

    int m_nCount = 0;
    int m_nNewLineType = 0;
    int m_nNewWidth = 0;
    CUIntArray m_lineTypes;
    CUIntArray m_widths;
};
