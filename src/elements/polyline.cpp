/*
 * Keeps a chain of vertices in one block from the C heap and edits, transforms and queries it in
 * place. Resize changes only the block, except that a size of 0 also clears the count, so the
 * methods that add or remove a vertex keep m_nCount themselves: adding grows the block before it
 * writes, removing shifts first and shrinks last. GetSegment holds the wrap from the last vertex
 * to the first, which the foot search relies on.
 */
#include "elements/polyline.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "elements/line.h"
#include "geometry/geometry.h"

CVecPolyline::~CVecPolyline() { FreeData(); }

BOOL CVecPolyline::Resize(int n) {
    if (n <= 0) {
        std::free(m_pVertices);
        m_pVertices = nullptr;
        m_nCount = 0;
        return TRUE;
    }
    void* p = std::realloc(m_pVertices, sizeof(CDPoint) * static_cast<size_t>(n));
    // A failed realloc leaves the old block as it was, so the vertices and m_nCount stay valid.
    if (!p) return FALSE;
    m_pVertices = static_cast<CDPoint*>(p);
    return TRUE;
}

void CVecPolyline::FreeData() {
    std::free(m_pVertices);
    m_pVertices = nullptr;
    m_nCount = 0;
}

BOOL CVecPolyline::GetBounds(CDRect* box) const {
    if (!box || m_nCount <= 0 || !m_pVertices) return FALSE;
    GetPointsBounds(m_nCount, m_pVertices, box);
    return TRUE;
}

void CVecPolyline::Move(double dx, double dy) {
    for (int i = 0; i < m_nCount; ++i) m_pVertices[i] += CDPoint(dx, dy);
}

void CVecPolyline::Scale(const CDPoint* centre, double k) {
    // The centre is copied before the loop, so the pivot stays put even if the pointer leads to
    // one of the vertices rewritten here.
    const CDPoint o = *centre;
    for (int i = 0; i < m_nCount; ++i) ScalePoint(&o, k, &m_pVertices[i], &m_pVertices[i]);
}

void CVecPolyline::Rotate(const CDPoint* centre, double c, double s) {
    const CDPoint o = *centre;
    for (int i = 0; i < m_nCount; ++i) RotatePointCS(&o, c, s, &m_pVertices[i], &m_pVertices[i]);
}

void CVecPolyline::Mirror(int mode, int w, int h, double x, double y) {
    for (int i = 0; i < m_nCount; ++i) MirrorPointMode(mode, w, h, x, y, &m_pVertices[i]);
}

void CVecPolyline::FlipY(double y) { Mirror(kMirrorAtY, 0, 0, 0.0, y); }

CVecElement* CVecPolyline::Clone() const {
    auto* copy = new (std::nothrow) CVecPolyline;
    if (!copy) return nullptr;
    copy->CopyCommon(*this);
    copy->m_nLineType = m_nLineType;
    copy->m_nWidthClass = m_nWidthClass;
    copy->m_dWidth = m_dWidth;
    copy->m_bOpen = m_bOpen;
    std::memcpy(copy->m_nReserved, m_nReserved, sizeof m_nReserved);
    if (m_nCount > 0) {
        // The count is set only after the copy, and a failure gives up the half-made clone and
        // returns null, so a caller never gets a polyline short of its vertices. The clone has its
        // own block.
        if (!copy->Resize(m_nCount)) {
            delete copy;
            return nullptr;
        }
        std::memcpy(copy->m_pVertices, m_pVertices,
                    sizeof(CDPoint) * static_cast<size_t>(m_nCount));
        copy->m_nCount = m_nCount;
    }
    return copy;
}

BOOL CVecPolyline::GetLineAttr(int* lineType, int* widthClass) const {
    return GetLineAttrOf(m_nLineType, m_nWidthClass, lineType, widthClass);
}

BOOL CVecPolyline::SetLineAttr(int lineType, int widthClass, int mode) {
    return SetLineAttrOf(&m_nLineType, &m_nWidthClass, lineType, widthClass, mode);
}

int CVecPolyline::GetSnapPoints(CDPoint* out) const {
    if (m_nCount <= 0) return 0;
    if (out) {
        out[0] = m_pVertices[0];
        out[1] = m_pVertices[m_nCount - 1];
    }
    return 2;
}

CDPoint* CVecPolyline::GetVertices(int* count) {
    if (count) *count = m_nCount;
    // The live block, not a copy: adding, inserting or removing a vertex may move it and leave
    // this pointer stale.
    return m_pVertices;
}

BOOL CVecPolyline::PerpendicularFoot(const CDPoint& p, CDPoint* out) const {
    int segment = -1;
    double d2 = 0.0;
    if (m_nCount < 2 || !NearestPolylineSegment(m_nCount, m_pVertices, sizeof(CDPoint), p, &segment,
                                                &d2, m_bOpen == 0))
        return FALSE;
    CDPoint a, b, foot;
    GetSegment(segment, &a, &b);
    if (!::PerpendicularFoot(p, a, b, &foot)) return FALSE;
    if (out) *out = foot;
    return TRUE;
}

int CVecPolyline::AddVertex(double x, double y, BOOL force) {
    // An exact repeat of the last vertex is dropped unless forced. The count comes back unchanged
    // then, as it does when memory runs out.
    if (!force && m_nCount > 0 && m_pVertices[m_nCount - 1].x == x &&
        m_pVertices[m_nCount - 1].y == y)
        return m_nCount;
    if (!Resize(m_nCount + 1)) return m_nCount;
    m_pVertices[m_nCount].Set(x, y);
    return ++m_nCount;
}

int CVecPolyline::InsertVertex(int index, double x, double y) {
    if (index < 0 || index > m_nCount) return m_nCount;
    if (!Resize(m_nCount + 1)) return m_nCount;
    // Opens a gap at index: with 4 vertices and index 1, three move up. An index equal to the
    // count moves none and appends.
    std::memmove(m_pVertices + index + 1, m_pVertices + index,
                 sizeof(CDPoint) * static_cast<size_t>(m_nCount - index));
    m_pVertices[index].Set(x, y);
    return ++m_nCount;
}

int CVecPolyline::RemoveVertex(int index) {
    // Removal stops at two vertices, so the Resize below never gets 0 and never frees the block.
    if (index < 0 || index > m_nCount - 1 || m_nCount <= 2) return m_nCount;
    std::memmove(m_pVertices + index, m_pVertices + index + 1,
                 sizeof(CDPoint) * static_cast<size_t>(m_nCount - index - 1));
    --m_nCount;
    Resize(m_nCount);  // a failed shrink keeps the larger block, which is harmless
    return m_nCount;
}

int CVecPolyline::SetVertex(int index, double x, double y) {
    if (index >= 0 && index < m_nCount) m_pVertices[index].Set(x, y);
    return m_nCount;
}

int CVecPolyline::GetSegment(int index, CDPoint* a, CDPoint* b) const {
    if (index < 0 || index >= m_nCount) return m_nCount;
    if (a) *a = m_pVertices[index];
    // The last index wraps to vertex 0 even when m_bOpen is set, so a caller walking an open chain
    // stops one earlier.
    if (b) *b = m_pVertices[index + 1 < m_nCount ? index + 1 : 0];
    return m_nCount;
}

double CVecPolyline::GetHeight() const {
    static_assert(sizeof m_nReserved >= sizeof(double) + sizeof(int));
    double h = 0.0;
    // The height lies in the first bytes of m_nReserved; memcpy reads it whatever the array's
    // alignment. Clone copies the array, so the height goes along.
    std::memcpy(&h, m_nReserved, sizeof h);
    return h;
}

void CVecPolyline::SetHeight(double mm) { std::memcpy(m_nReserved, &mm, sizeof mm); }
