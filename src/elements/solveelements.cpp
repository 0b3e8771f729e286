/*
 * Lets the curve solver work on drawing elements. CurveOfElement translates an element into a
 * SolverCurve, and the intersection, scanline, geometry and parameter functions pass the result on
 * to the solver. An element it cannot translate gives an empty or zero result, or leaves the
 * outputs alone. ElementStartPoint alone bypasses the translation and reads the element directly.
 */
#include "elements/solveelements.h"

#include <vector>

#include "elements/arc.h"
#include "elements/line.h"
#include "elements/veclist.h"
#include "geometry/solveintersect.h"

// Polylines, texts, fills and the other types in the default branch have no single curve; for
// them, as for null, out stays untouched. Snapping gets round this by passing a polyline's hit
// segment as a line.
BOOL CurveOfElement(const CVecElement* e, SolverCurve* out) {
    if (!e) return FALSE;
    switch (e->GetType()) {
        case kVecLine: {
            const auto* l = static_cast<const CVecLine*>(e);
            *out = LineCurve(l->m_ptStart, l->m_ptEnd);
            return TRUE;
        }
        case kVecCLine: {
            const auto* l = static_cast<const CVecCLine*>(e);
            *out = LineCurve(l->m_ptStart, l->m_ptEnd, kCurveGuideline);
            return TRUE;
        }
        case kVecArc: {
            const auto* a = static_cast<const CVecArc*>(e);
            *out = ArcCurve(a->m_ptCenter, a->m_dRadius, a->m_ptStart, a->m_ptEnd, a->m_bReversed);
            return TRUE;
        }
        case kVecCircle: {
            const auto* c = static_cast<const CVecCircle*>(e);
            *out = CircleCurve(c->m_ptCenter, c->m_dRadius);
            return TRUE;
        }
        case kVecOval: {
            const auto* o = static_cast<const CVecOval*>(e);
            *out = EllipseCurve(o->m_ptCenter, o->m_dRadiusX, o->m_dRadiusY, o->m_dAngle);
            return TRUE;
        }
        case kVecEArc: {
            const auto* a = static_cast<const CVecEArc*>(e);
            *out = EllipticArcCurve(a->m_ptCenter, a->m_ptStart, a->m_ptEnd, a->m_dRadiusX,
                                    a->m_dRadiusY, a->m_dAngle, a->m_bReversed);
            return TRUE;
        }
        default:
            return FALSE;
    }
}

int IntersectElements(const CVecElement* a, const CVecElement* b, std::uint16_t* count,
                      CDPoint* pts, int bounded) {
    // Zeroed on every path: callers that reuse a count must not run past the array.
    *count = 0;
    SolverCurve ca, cb;
    if (!CurveOfElement(a, &ca) || !CurveOfElement(b, &cb)) return 0;
    return IntersectCurves(ca, cb, count, pts, bounded);
}

// Folds the solver's success result and its separate count into one number, so a failed call reads
// as no points.
int IntersectTwoElements(const CVecElement* a, const CVecElement* b, CDPoint* pts, int bounded) {
    std::uint16_t count = 0;
    return IntersectElements(a, b, &count, pts, bounded) ? count : 0;
}

int ElementScanCrossings(const CVecElement* e, double y, ScanCrossing* buf) {
    SolverCurve c;
    if (!CurveOfElement(e, &c)) return 0;
    return CurveScanCrossings(c, y, buf);
}

// Collects crossings to the right of start on its horizontal line. Crossings are stored under the
// value from indexes, not under the loop position. The return value also reflects entries out held
// before the call, as it is not emptied here.
BOOL ScanlineCrossingsOfList(const CDPoint& start, CVecElement* const* elements, int count,
                             const int* indexes, CScanCrossings* out) {
    for (int i = 0; i < count; ++i) {
        const CVecElement* e = elements[indexes[i]];
        CDRect box;
        if (!e || !e->GetBounds(&box)) continue;
        // The y tests are strict: a box from y = 2 to y = 5 is skipped at start.y = 5, and a
        // horizontal line, whose box has no height, is always skipped.
        if (!(box.x2 > start.x && box.y1 < start.y && start.y < box.y2)) continue;
        ScanCrossing buf[4];
        const int k = ElementScanCrossings(e, start.y, buf);
        int kept = 0;
        // Compacts in place; kept never passes j, so no unread crossing is overwritten.
        for (int j = 0; j < k; ++j)
            if (buf[j].x > start.x) buf[kept++] = buf[j];
        if (kept > 0) out->InsertSorted(indexes[i], kept, buf);
    }
    return out->GetCount() > 0;
}

// The groups lie one after another in the list: sizes 3 and 2 mean elements 0 to 2, then 3 and 4.
// The caller provides room in out for the crossings of all groups.
int ScanlineCrossingsOfGroups(const CVecList& list, int groupCount, const int* sizes, double y,
                              ScanCrossing* out) {
    int total = 0, next = 0;
    for (int g = 0; g < groupCount; ++g) {
        const int m = sizes[g];
        // A bad size ends the whole scan, because the start of every later group depends on it;
        // crossings gathered so far are kept.
        if (m <= 0 || next + m > list.GetCount()) break;
        std::vector<SolverCurve> curves(m);
        // An element without a curve keeps its slot as a default curve, so positions within the
        // group stay aligned.
        for (int i = 0; i < m; ++i)
            if (!CurveOfElement(list.GetAt(next + i), &curves[i])) curves[i] = SolverCurve();
        next += m;
        std::vector<ScanCrossing> work(3 * (m + 1));
        const int n = GroupScanCrossings(g, m, curves.data(), y, work.data());
        if (n > 0) total = AppendCrossingsSorted(total, out, n, work.data());
    }
    return total;
}

// Writes nothing when the element has no curve or is straight, so callers should preset the
// outputs. For kCurveEllipse, start and end also stay as they were.
void GetCurveGeometry(const CVecElement* e, CDPoint* centre, CDPoint* start, CDPoint* end,
                      double* a, double* b, double* rotation) {
    SolverCurve c;
    if (!CurveOfElement(e, &c) || !c.IsCurve()) return;
    *centre = c.centre;
    *a = c.a;
    *b = c.b;
    *rotation = c.angle;
    if (c.kind == kCurveEllipse) {
        // A full turn is the same rotation as none; only the exact value is caught.
        if (*rotation == 2.0 * 3.141592653589793) *rotation = 0.0;
        return;
    }
    *start = c.start;
    *end = c.end;
}

// The pointer leads into the element itself, so it is valid only while the element lives. Circles,
// ovals and guidelines give null.
const CDPoint* ElementStartPoint(const CVecElement* e) {
    if (!e) return nullptr;
    switch (e->GetType()) {
        case kVecLine:
            return &static_cast<const CVecLine*>(e)->m_ptStart;
        case kVecArc:
            return &static_cast<const CVecArc*>(e)->m_ptStart;
        case kVecEArc:
            return &static_cast<const CVecEArc*>(e)->m_ptStart;
        default:
            return nullptr;
    }
}

// On 0 from a failed translation, start and end are not written.
int ArcEndAngles(const CVecElement* arc, double* start, double* end, int close) {
    SolverCurve c;
    if (!CurveOfElement(arc, &c)) return 0;
    return ArcEndAngles(c, start, end, close);
}

// The result 0.0 also covers an element without a curve, so a caller that must tell the cases
// apart checks the type first. ParameterGap below does the same.
double ParameterAt(const CVecElement* e, const CDPoint& p) {
    SolverCurve c;
    return CurveOfElement(e, &c) ? ParameterAt(c, p) : 0.0;
}

double ParameterGap(const CVecElement* e, int forward, double value, const CDPoint* p) {
    SolverCurve c;
    return CurveOfElement(e, &c) ? ParameterGap(c, forward, value, p) : 0.0;
}
