#pragma once
// CLineAttrList: the line type and width class pairs of the selected elements, in list
// order, kept by the line-style command for its undo record together with the style it
// applied.
#include <memory>

#include "platform/types.h"

class CLineAttrList {
public:
    // Room for n pairs (none for a negative n); m_nCount starts as that capacity.
    explicit CLineAttrList(int n);
    CLineAttrList(const CLineAttrList&) = delete;
    CLineAttrList& operator=(const CLineAttrList&) = delete;

    int GetCapacity() const { return m_nCapacity; }
    // TRUE for exactly one pair or all pairs equal; FALSE when empty.
    BOOL IsUniform() const;

    int m_nCount = 0;
    int m_nNewLineType = 0;
    int m_nNewWidth = 0;
    std::unique_ptr<int[]> m_pLineTypes;
    std::unique_ptr<int[]> m_pWidths;

private:
    int m_nCapacity = 0;
};
