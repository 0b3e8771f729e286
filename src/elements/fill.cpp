/*
 * Builds and edits hatched areas: a fill owns a list of edges, and an edge owns its points and a
 * block of hatch parameters whose size follows from its pattern. SetKind copies that block from
 * the settings through a table, so later changes to the settings leave existing edges alone.
 * Moves, scaling, rotation, mirroring and hit tests on a fill pass to its edges in turn. Point,
 * block and pointer arrays use malloc and free, while the edges themselves use new and delete; the
 * two must not be mixed.
 */
#include "elements/fill.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "elements/line.h"
#include "geometry/intersect.h"
#include "settings/settings.h"

namespace {

// Indexes into the hatch parameters, in block order, of every pattern with a block.
struct HatchBlock {
    int pattern;
    // How many entries of index are in use; the rest are zero and must not be read as index 0.
    int count;
    int index[5];
};
// Block order is not always rising: position 1 of pattern 3 is index 8, not 7. The block's layout
// is also the stored order of the parameters, so reordering a row changes how existing records are
// read.
constexpr HatchBlock kHatchBlocks[] = {
    {1, 2, {0, 1}},
    {2, 4, {2, 3, 4, 5}},
    {3, 3, {6, 8, 7}},
    {8, 2, {9, 10}},
    {10, 3, {11, 13, 12}},
    {12, 5, {14, 15, 16, 17, 18}},
    {13, 5, {19, 20, 21, 22, 23}},
    {14, 3, {24, 26, 25}},
    {15, 1, {27}},
};

// Null means that the pattern carries no parameters, which callers treat as a normal case.
const HatchBlock* FindBlock(int pattern) {
    for (const auto& b : kHatchBlocks)
        if (b.pattern == pattern) return &b;
    return nullptr;
}

}  // namespace

// SetKind uses a table index to pick a parameter and HatchStyleIndex returns the same index for a
// style, so the two counts have to agree.
static_assert(kHatchParamCount == kHatchStyleCount);

// In bytes: pattern 12 gives 5 * 8 = 40, a pattern outside the table gives 0.
int HatchBlockSize(int pattern) {
    const HatchBlock* b = FindBlock(pattern);
    return b ? b->count * static_cast<int>(sizeof(double)) : 0;
}

// For example, pattern 10 at position 1 gives 13; position 3 is past its 3 entries and gives -1.
int HatchStyleIndex(int pattern, int position) {
    const HatchBlock* b = FindBlock(pattern);
    return b && position >= 0 && position < b->count ? b->index[position] : -1;
}

// ---- CFillEdge ----

CFillEdge::~CFillEdge() {
    ClearPoints();
    FreeParams();
}

void CFillEdge::FreeParams() {
    std::free(m_pParams);
    m_pParams = nullptr;
}

// Any earlier block is dropped, together with values changed in it. On FALSE the new pattern is
// already set and the block is null; the points are untouched either way.
BOOL CFillEdge::SetKind(int pattern) {
    m_nPattern = pattern;
    FreeParams();
    const HatchBlock* b = FindBlock(pattern);
    if (!b) return TRUE;
    auto* block = static_cast<double*>(std::malloc(sizeof(double) * static_cast<size_t>(b->count)));
    if (!block) return FALSE;
    const double* hatch = AppSettings().m_HatchParams;
    for (int i = 0; i < b->count; ++i) block[i] = hatch[b->index[i]];
    m_pParams = block;
    return TRUE;
}

// Returns the new count; an unchanged count tells the caller that memory ran out. The old array
// then stays valid, as the realloc result is tested before it replaces the pointer.
int CFillEdge::AddPoint(double x, double y) {
    void* p = std::realloc(m_pPoints, sizeof(CDPoint) * (static_cast<size_t>(m_nCount) + 1));
    if (!p) return m_nCount;
    m_pPoints = static_cast<CDPoint*>(p);
    m_pPoints[m_nCount].Set(x, y);
    return ++m_nCount;
}

void CFillEdge::ClearPoints() {
    std::free(m_pPoints);
    m_pPoints = nullptr;
    m_nCount = 0;
}

CFillEdge* CFillEdge::Clone() const {
    auto* copy = new (std::nothrow) CFillEdge;
    if (!copy) return nullptr;
    // Set directly and not through SetKind, which would fill the block from the current settings
    // instead of from this edge.
    copy->m_nPattern = m_nPattern;
    if (m_nCount > 0) {
        const size_t bytes = sizeof(CDPoint) * static_cast<size_t>(m_nCount);
        copy->m_pPoints = static_cast<CDPoint*>(std::malloc(bytes));
        if (!copy->m_pPoints) {
            // The destructor frees whatever the copy has gained so far, so every failure path
            // needs just this delete.
            delete copy;
            return nullptr;
        }
        std::memcpy(copy->m_pPoints, m_pPoints, bytes);
        copy->m_nCount = m_nCount;
    }
    const int blockBytes = HatchBlockSize(m_nPattern);
    if (blockBytes > 0 && m_pParams) {
        copy->m_pParams = static_cast<double*>(std::malloc(static_cast<size_t>(blockBytes)));
        if (!copy->m_pParams) {
            delete copy;
            return nullptr;
        }
        std::memcpy(copy->m_pParams, m_pParams, static_cast<size_t>(blockBytes));
    }
    return copy;
}

BOOL CFillEdge::GetBounds(CDRect* box) const {
    if (!box || m_nCount <= 0 || !m_pPoints) return FALSE;
    GetPointsBounds(m_nCount, m_pPoints, box);
    return TRUE;
}

void CFillEdge::Move(double dx, double dy) {
    for (int i = 0; i < m_nCount; ++i) m_pPoints[i] += CDPoint(dx, dy);
}

void CFillEdge::Scale(const CDPoint* centre, double k) {
    // A copy, because centre may point at one of the points that the loop rewrites.
    const CDPoint o = *centre;
    for (int i = 0; i < m_nCount; ++i) ScalePoint(&o, k, &m_pPoints[i], &m_pPoints[i]);
}

void CFillEdge::Rotate(const CDPoint* centre, double c, double s) {
    const CDPoint o = *centre;
    for (int i = 0; i < m_nCount; ++i) RotatePointCS(&o, c, s, &m_pPoints[i], &m_pPoints[i]);
}

// Page modes reflect within w or h: with w = 100, x = 30 becomes 70. The other two reflect about a
// line: about x = 50, 30 becomes 50 + 20 = 70. An unknown mode leaves the points as they are.
void CFillEdge::Mirror(int mode, int w, int h, double x, double y) {
    for (int i = 0; i < m_nCount; ++i) {
        CDPoint& q = m_pPoints[i];
        switch (mode) {
            case kMirrorPageV:
                q.x = w - q.x;
                break;
            case kMirrorPageH:
                q.y = h - q.y;
                break;
            case kMirrorAtX:
                q.x = x + (x - q.x);
                break;
            case kMirrorAtY:
                q.y = y + (y - q.y);
                break;
            default:
                return;
        }
    }
}

// Counts where the outline crosses the horizontal through p on either side, and asks for an odd
// number on both. For a square from x = 10 to 20, p.x = 15 gives 1 and 1, inside; p.x = 25 gives 2
// and 0, outside. Only successive points are joined, so the outline is closed only if its last
// point repeats the first.
BOOL CFillEdge::ContainsPoint(const CDPoint& p) const {
    const CDPoint h1(1e-200, p.y), h2(1e200, p.y);
    int left = 0, right = 0;
    for (int i = 0; i + 1 < m_nCount; ++i) {
        CDPoint x;
        if (!IntersectSegments(m_pPoints[i], m_pPoints[i + 1], h1, h2, &x)) continue;
        if (x.x <= p.x)
            ++left;
        else
            ++right;
    }
    return (left % 2 == 1) && (right % 2 == 1);
}

// ---- CVecFill ----

CVecFill::~CVecFill() { FreeData(); }

// Leaves an empty fill that can take edges again, as the record reader does.
void CVecFill::FreeData() {
    for (int i = 0; i < m_nEdgeCount; ++i) delete m_ppEdges[i];  // frees points and block
    std::free(m_ppEdges);
    m_ppEdges = nullptr;
    m_nEdgeCount = 0;
}

// Adds the hatch blocks to a fixed 24: edges of patterns 2 and 15 give 24 + 32 + 8 = 64. Points
// are not counted.
int CVecFill::GetDataSize() const {
    int n = 24;
    for (int i = 0; i < m_nEdgeCount; ++i) n += HatchBlockSize(m_ppEdges[i]->m_nPattern);
    return n;
}

BOOL CVecFill::GetBounds(CDRect* box) const {
    if (!box) return FALSE;
    CDRect all;
    BOOL any = FALSE;
    for (int i = 0; i < m_nEdgeCount; ++i) {
        CDRect r;
        // An edge without points has no box and is passed over; if none has one, the caller's box
        // is not written.
        if (!m_ppEdges[i]->GetBounds(&r)) continue;
        all.Union(r);
        any = TRUE;
    }
    if (any) *box = all;
    return any;
}

void CVecFill::Move(double dx, double dy) {
    for (int i = 0; i < m_nEdgeCount; ++i) m_ppEdges[i]->Move(dx, dy);
}

void CVecFill::Scale(const CDPoint* centre, double k) {
    // Copied for the sake of all edges: centre may be a point of the first one, which changes
    // before the next is scaled.
    const CDPoint o = *centre;
    for (int i = 0; i < m_nEdgeCount; ++i) m_ppEdges[i]->Scale(&o, k);
}

void CVecFill::Rotate(const CDPoint* centre, double c, double s) {
    const CDPoint o = *centre;
    for (int i = 0; i < m_nEdgeCount; ++i) m_ppEdges[i]->Rotate(&o, c, s);
}

void CVecFill::Mirror(int mode, int w, int h, double x, double y) {
    for (int i = 0; i < m_nEdgeCount; ++i) m_ppEdges[i]->Mirror(mode, w, h, x, y);
}

// A point at height 3 flipped about y = 10 lands at 17; the zeros are arguments this mode does not
// use.
void CVecFill::FlipY(double y) { Mirror(kMirrorAtY, 0, 0, 0.0, y); }

CVecElement* CVecFill::Clone() const {
    auto* copy = new (std::nothrow) CVecFill;
    if (!copy) return nullptr;
    copy->CopyCommon(*this);
    copy->m_nLineType = m_nLineType;
    copy->m_nWidthClass = m_nWidthClass;
    copy->m_dWidth = m_dWidth;
    for (int i = 0; i < m_nEdgeCount; ++i) {
        CFillEdge* e = m_ppEdges[i]->Clone();
        const int before = copy->m_nEdgeCount;
        // An unchanged count means the copy did not take the edge, so it is deleted here; edges
        // already taken go with the copy.
        if (!e || copy->AddEdge(e) == before) {
            delete e;
            DestroyElement(copy);
            return nullptr;
        }
    }
    return copy;
}

BOOL CVecFill::GetLineAttr(int* lineType, int* widthClass) const {
    return GetLineAttrOf(m_nLineType, m_nWidthClass, lineType, widthClass);
}

BOOL CVecFill::SetLineAttr(int lineType, int widthClass, int mode) {
    return SetLineAttrOf(&m_nLineType, &m_nWidthClass, lineType, widthClass, mode);
}

// One edge containing the point is enough, so an edge lying inside another does not cut a hole.
// The second argument is not used.
BOOL CVecFill::ContainsPoint(const CDPoint& p, double) const {
    for (int i = 0; i < m_nEdgeCount; ++i)
        if (m_ppEdges[i]->ContainsPoint(p)) return TRUE;
    return FALSE;
}

// The fill owns the edge only if the returned count has grown; otherwise it stays with the caller.
// Adding the same pointer twice would make FreeData delete it twice.
int CVecFill::AddEdge(CFillEdge* edge) {
    if (!edge) return m_nEdgeCount;
    void* p = std::realloc(m_ppEdges, sizeof(CFillEdge*) * (static_cast<size_t>(m_nEdgeCount) + 1));
    if (!p) return m_nEdgeCount;
    m_ppEdges = static_cast<CFillEdge**>(p);
    m_ppEdges[m_nEdgeCount] = edge;
    return ++m_nEdgeCount;
}

// Takes the pointer out of the list without deleting the edge, so a caller must get hold of it
// beforehand. An index out of range changes nothing.
int CVecFill::RemoveEdge(int index) {
    if (index < 0 || index >= m_nEdgeCount) return m_nEdgeCount;
    // Closes the gap: with 5 edges and index 1, the 3 pointers behind it move down by one.
    std::memmove(m_ppEdges + index, m_ppEdges + index + 1,
                 sizeof(CFillEdge*) * static_cast<size_t>(m_nEdgeCount - index - 1));
    --m_nEdgeCount;
    // The last removal frees the array outright, which avoids a realloc to size 0. If shrinking
    // fails in the other branch, the larger array simply stays in use.
    if (m_nEdgeCount == 0) {
        std::free(m_ppEdges);
        m_ppEdges = nullptr;
    } else if (void* p = std::realloc(m_ppEdges,
                                      sizeof(CFillEdge*) * static_cast<size_t>(m_nEdgeCount))) {
        m_ppEdges = static_cast<CFillEdge**>(p);
    }
    return m_nEdgeCount;
}
