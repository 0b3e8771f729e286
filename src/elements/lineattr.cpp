/*
 * Holds parallel, zero-filled arrays of line types and widths, and tells whether every entry
 * equals the first.
 */
#include "elements/lineattr.h"

CLineAttrList::CLineAttrList(int n) {
    // A negative count gives an empty list.
    if (n < 0) n = 0;
    m_nCount = n;
    m_nCapacity = n;
    m_pLineTypes = std::make_unique<int[]>(static_cast<size_t>(n));
    m_pWidths = std::make_unique<int[]>(static_cast<size_t>(n));
}

BOOL CLineAttrList::IsUniform() const {
    // Empty is not uniform.
    if (m_nCount <= 0) return FALSE;
    for (int i = 1; i < m_nCount; ++i)
        if (m_pLineTypes[i] != m_pLineTypes[0] || m_pWidths[i] != m_pWidths[0]) return FALSE;
    return TRUE;
}
