// Elements filled from the records of a raster-to-vector conversion.
//
// Records carry 32-bit integers in 1/1024 pixel (the map polyline: doubles, its points
// in pixels); dividing by the scale pair (units per millimetre) gives millimetres. The
// records come from the conversion's own storage with no alignment promise, so their
// fields are copied out rather than read in place.
#include "elements/fromvector.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "elements/arc.h"
#include "elements/drawtables.h"
#include "elements/line.h"
#include "elements/polyline.h"
#include "platform/bound.h"

namespace {

constinit thread_local CVectorizeFill* t_boundFill = nullptr;

CVectorizeFill& Fill() { return BoundOrStop(t_boundFill, "conversion fill"); }

template <int N>
struct IntFields {
    std::int32_t v[N];
};

template <int N>
IntFields<N> ReadInts(const void* rec) {
    IntFields<N> f;
    std::memcpy(f.v, rec, sizeof f.v);
    return f;
}

// A usable scale: both factors positive and finite. A pair never set (0) would turn
// every coordinate into an infinity.
bool ScaleUsable() {
    const CVectorizeScale& s = Fill().scale;
    return std::isfinite(s.x) && std::isfinite(s.y) && s.x > 0 && s.y > 0;
}

// The common end of every fill: the active document's layer and its colour.
BOOL TakeActiveLayer(CVecElement* e) {
    int layer = 0, color = 0;
    const VectorizeLayerSource source = Fill().layerSource;
    if (!source || !source(&layer, &color)) return FALSE;
    e->m_nLayer = layer;
    e->m_nColor = color;
    return TRUE;
}

int WidthClassOf(double widthMm) { return AppSettings().m_LineWidthTable.Classify(widthMm); }

}  // namespace

CVectorizeFillScope::CVectorizeFillScope(CVectorizeFill& fill) : previous_(t_boundFill) {
    t_boundFill = &fill;
}
CVectorizeFillScope::~CVectorizeFillScope() { t_boundFill = previous_; }

CVectorizeScale& VectorizeScale() { return Fill().scale; }


// ---- line -------------------------------------------------------------------------------

BOOL CVecLine::SetFromVectorD(int, double x1, double y1, double x2, double y2, double w) {
    if (!ScaleUsable()) return FALSE;
    const double sx = Fill().scale.x, sy = Fill().scale.y;
    SetFlags(0);
    m_ptStart.Set(x1 / sx, y1 / sy);
    m_ptEnd.Set(x2 / sx, y2 / sy);
    m_dWidth = w / sx;
    m_nWidthClass = WidthClassOf(m_dWidth);
    m_nLineType = 0;
    return TakeActiveLayer(this);
}

BOOL CVecLine::SetFromVectorRec(int*, const void* rec) {
    if (!rec || !ScaleUsable()) return FALSE;
    const auto f = ReadInts<5>(rec);
    const double sx = Fill().scale.x, sy = Fill().scale.y;
    SetFlags(0);
    // The record lies on the stroke's centre line, as do the arcs and circles of the same
    // run: no shift is added, or lines would leave their strokes and the arcs they meet.
    m_ptStart.Set(f.v[0] / sx, f.v[1] / sy);
    m_ptEnd.Set(f.v[2] / sx, f.v[3] / sy);
    m_dWidth = f.v[4] / sx;
    m_nWidthClass = WidthClassOf(m_dWidth);
    m_nLineType = 0;
    return TakeActiveLayer(this);
}

// ---- arrow: a triangle's three corners; the flags stay as they are ------------------------

BOOL CVecArrow::SetFromVectorRec(int*, const void* rec) {
    if (!rec || !ScaleUsable()) return FALSE;
    const auto f = ReadInts<6>(rec);
    const double sx = Fill().scale.x, sy = Fill().scale.y;
    m_ptBarb1.Set(f.v[0] / sx, f.v[1] / sy);
    m_ptTip.Set(f.v[4] / sx, f.v[5] / sy);
    m_ptBarb2.Set(f.v[2] / sx, f.v[3] / sy);
    m_nWidthClass = 0;
    m_nLineType = 0;
    return TakeActiveLayer(this);
}

// ---- arc and circle: radius and width scale with x ----------------------------------------

BOOL CVecArc::SetFromVectorRec(int*, const void* rec) {
    if (!rec || !ScaleUsable()) return FALSE;
    const auto f = ReadInts<8>(rec);
    const double sx = Fill().scale.x, sy = Fill().scale.y;
    SetFlags(0);
    m_ptCenter.Set(f.v[0] / sx, f.v[1] / sy);
    m_dRadius = f.v[2] / sx;
    m_ptStart.Set(f.v[3] / sx, f.v[4] / sy);
    m_ptEnd.Set(f.v[5] / sx, f.v[6] / sy);
    m_dWidth = f.v[7] / sx;
    m_nWidthClass = WidthClassOf(m_dWidth);
    m_nLineType = 0;
    return TakeActiveLayer(this);
}

BOOL CVecCircle::SetFromVectorRec(int*, const void* rec) {
    if (!rec || !ScaleUsable()) return FALSE;
    const auto f = ReadInts<4>(rec);
    const double sx = Fill().scale.x, sy = Fill().scale.y;
    SetFlags(0);
    m_ptCenter.Set(f.v[0] / sx, f.v[1] / sy);
    m_dRadius = f.v[2] / sx;
    m_dWidth = f.v[3] / sx;
    m_nWidthClass = WidthClassOf(m_dWidth);
    m_nLineType = 0;
    return TakeActiveLayer(this);
}

// ---- map polyline: doubles, points in pixels ------------------------------------------------

BOOL CVecPolyline::SetFromVectorRec(int*, const void* rec) {
    if (!rec || !ScaleUsable()) return FALSE;
    const double sx = Fill().scale.x, sy = Fill().scale.y;
    const auto* bytes = static_cast<const unsigned char*>(rec);
    double head[2];
    std::memcpy(head, bytes, sizeof head);
    // The count is a double: truncated, capped, and nothing for a negative or
    // non-number count.
    int n = 0;
    if (head[1] >= kMaxVectorPolylineVertices)
        n = kMaxVectorPolylineVertices;
    else if (head[1] >= 1)
        n = static_cast<int>(head[1]);
    SetFlags(0);
    // Appending vertex by vertex would grow the array once per vertex; it is grown once
    // (with the allocator the polyline's own vertex operations use) and filled as forced
    // appends would fill it: equal neighbours stay.
    if (n > 0) {
        const std::size_t total = static_cast<std::size_t>(m_nCount) + static_cast<std::size_t>(n);
        void* grown = std::realloc(m_pVertices, sizeof(CDPoint) * total);
        // Vertices lost for memory would leave a different shape: refuse the element.
        if (!grown) return FALSE;
        m_pVertices = static_cast<CDPoint*>(grown);
        for (int i = 0; i < n; ++i) {
            double xy[2];
            std::memcpy(xy, bytes + sizeof head + sizeof xy * static_cast<std::size_t>(i),
                        sizeof xy);
            m_pVertices[m_nCount++].Set(xy[0] * 1024.0 / sx, xy[1] * 1024.0 / sy);
        }
    }
    m_bOpen = 1;
    m_dWidth = head[0] / sx;
    m_nWidthClass = WidthClassOf(m_dWidth);
    m_nLineType = 0;
    return TakeActiveLayer(this);
}
