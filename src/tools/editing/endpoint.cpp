/*
 * Moves end points of lines and arcs and vertices of polylines, either to a chosen place or to the
 * point that makes a right angle. Both tools gather their elements as list indexes in m_indexes,
 * keep the staying and moving end of each line in m_rubber, draw a preview from that state, and
 * change the document on the last click inside an undo record. Entry k of m_rubber belongs to
 * entry k of m_indexes, so the two must be filled in the same order. When the document changes in
 * the middle of an operation, the picks are dropped, because indexes and polyline pointers may no
 * longer fit the list.
 */
#include "tools/editing/endpoint.h"

#include <cmath>

#include "document/document.h"
#include "elements/arc.h"
#include "elements/line.h"
#include "elements/polyline.h"
#include "geometry/ellipse.h"
#include "geometry/geometry.h"
#include "geometry/solvercurve.h"
#include "platform/cmdids.h"
#include "settings/settings.h"
#include "tools/drawing/drawcircle.h"
#include "view/view.h"

namespace {

constexpr CStepRow kRowSource{"Source",
                              {"移動元点を指定", "移動元点を指定してください。", kPointElement}};
constexpr CStepRow kRowFirstLine{
    "First", {"直線(ﾎﾟﾘﾗｲﾝ)１を指定", "直線(ポリライン)１を指定してください。", kPointElement}};
constexpr CStepRow kRowDirection{"Direction",
                                 {"方向を指示", "方向を指示してください。", kPointFreeAlways}};
const CStepRow kFreeSteps[] = {
    kRowSource,
    {"Destination", {"移動先点を指定", "移動先点を指定してください。", kPointFree}},
};
const CStepRow kOnElementSteps[] = {
    kRowSource,
    {"Destination", {"移動先要素を指定", "移動先要素を指定してください。", kPointElement}},
};
// This list and the polyline list below start with the same row, because the kind of element is
// unknown until the first click. SetKind then selects the list that fits.
const CStepRow kPerpLineSteps[] = {
    kRowFirstLine,
    {"SecondLine", {"直線２を指定", "直線２を指定してください。", kPointElement}},
    {"Corner", {"直角点を指示", "直角点を指示してください。", kPointFreeAlways}},
    kRowDirection,
};
const CStepRow kPerpPolylineSteps[] = {
    kRowFirstLine,
    {"Vertex", {"頂点を指定", "ポリラインの頂点を指定してください。", kPointFreeAlways}},
    kRowDirection,
};

// The arc's end that stays when `chosen` moves.
CDPoint FixedArcEnd(const CVecArc& arc, const CDPoint& chosen) {
    // The comparison is exact: a point that is not identical to the start counts as the end, and
    // the start is returned as the one that stays.
    return PointsIdentical(chosen, arc.m_ptStart) ? arc.m_ptEnd : arc.m_ptStart;
}

// Compares directions from the centre, so the distance of p does not matter. With centre (0,0) and
// fixed end (5,0), the point (12,0) gives the same direction (1,0) and is degenerate: both ends of
// the arc would fall together.
bool IsArcEndDegenerate(const CDPoint& p, const CVecArc& arc, const CDPoint& chosen) {
    CDPoint u, v;
    UnitDirection(&u, arc.m_ptCenter, p);
    UnitDirection(&v, arc.m_ptCenter, FixedArcEnd(arc, chosen));
    return PointsEqual(u, v);
}

// The point of the arc's circle in the direction of p from the centre.
CDPoint ProjectArcEnd(const CDPoint& p, const CVecArc& arc, const CDPoint& chosen) {
    const CDPoint fixed = FixedArcEnd(arc, chosen);
    // The vector from the centre to the fixed end is turned by the angle between the two
    // directions, which keeps its length. With centre (0,0), fixed end (5,0) and p (0,8), the turn
    // is a quarter circle and the result is (0,5).
    const double turn = AngleOfLine(arc.m_ptCenter, p) - AngleOfLine(arc.m_ptCenter, fixed);
    CDPoint r;
    RotateVector(&r, fixed.x - arc.m_ptCenter.x, fixed.y - arc.m_ptCenter.y, turn);
    return CDPoint(arc.m_ptCenter.x + r.x, arc.m_ptCenter.y + r.y);
}

void MoveArcEnd(CVecArc* arc, const CDPoint& chosen, const CDPoint& q) {
    (PointsIdentical(chosen, arc->m_ptStart) ? arc->m_ptStart : arc->m_ptEnd) = q;
}

void DrawPolylineNeighbours(VCKOperate* tool, CDrawCtx* ctx, const CVecPolyline& poly, int vertex,
                            const CDPoint& moving,
                            void (VCKOperate::*xorLine)(CDrawCtx*, const CDPoint&,
                                                        const CDPoint&)) {
    const int n = poly.m_nCount;
    if (n < 2) return;
    // A closed polyline wraps round, so each vertex has two neighbours; the first and last vertex
    // of an open one have only one. Adding n before taking the remainder keeps the index from
    // going negative: for vertex 0 of 4, (0 + 4 - 1) % 4 = 3.
    const bool closed = !poly.GetOpenFlag();
    if (vertex > 0 || closed) (tool->*xorLine)(ctx, poly.m_pVertices[(vertex + n - 1) % n], moving);
    if (vertex < n - 1 || closed) (tool->*xorLine)(ctx, poly.m_pVertices[(vertex + 1) % n], moving);
}

}  // namespace

// Returns whichever of a and b is nearer to the reference, or the farther one when the flag is
// set. From (0,0), with a (3,4) at distance 5 and b (6,8) at distance 10, the results are a and b.
// A tie gives a in both cases, so callers that chain calls keep their earlier candidate by passing
// it as a.
CDPoint ChooseEndPoint(const CDPoint& reference, const CDPoint& a, const CDPoint& b, int farther) {
    const double da = std::hypot(reference.x - a.x, reference.y - a.y);
    const double db = std::hypot(reference.x - b.x, reference.y - b.y);
    if (farther) return da >= db ? a : b;
    return da <= db ? a : b;
}

int NearestVertexOf(const CVecPolyline& poly, const CDPoint& p) {
    // The 0 returned for an empty polyline is only a fallback and not a valid vertex index.
    return poly.m_nCount > 0 ? NearestVertexIndex(p, poly.m_nCount, poly.m_pVertices, nullptr) : 0;
}

// Gives back p itself for a null element and for types without a case, so a caller cannot tell
// from the result whether a point was found.
CDPoint NearestPointOnElement(const CVecElement* e, const CDPoint& p) {
    if (!e) return p;
    CDPoint out = p;
    switch (e->GetType()) {
        case kVecLine: {
            const auto* l = static_cast<const CVecLine*>(e);
            PointSegmentDistance(l->m_ptStart, l->m_ptEnd, p, &out);
            return out;
        }
        case kVecCLine: {
            const auto* l = static_cast<const CVecCLine*>(e);
            PointSegmentDistance(l->m_ptStart, l->m_ptEnd, p, &out);
            return out;
        }
        case kVecArc: {
            const auto* a = static_cast<const CVecArc*>(e);
            PointToward(a->m_ptCenter, p, a->m_dRadius, &out);
            return out;
        }
        case kVecCircle: {
            const auto* c = static_cast<const CVecCircle*>(e);
            PointToward(c->m_ptCenter, p, c->m_dRadius, &out);
            return out;
        }
        case kVecPolyline: {
            const auto* pl = static_cast<const CVecPolyline*>(e);
            const int n = pl->m_nCount;
            // An open polyline of 4 vertices has 3 segments. A closed one has 4, the last running
            // from vertex 3 to vertex (3 + 1) % 4 = 0.
            const int segments = pl->GetOpenFlag() ? n - 1 : n;
            // Starts above the distances expected in a drawing so that the first segment replaces
            // it. Without segments the loop does not run and out is still p.
            double best = 3.4e38;
            for (int i = 0; i < segments; ++i) {
                CDPoint q;
                const double d =
                    PointSegmentDistance(pl->m_pVertices[i], pl->m_pVertices[(i + 1) % n], p, &q);
                // The strict comparison keeps the earlier segment on a tie, as when p is nearest
                // to a vertex shared by two segments.
                if (d < best) {
                    best = d;
                    out = q;
                }
            }
            return out;
        }
        case kVecOval: {
            const auto* o = static_cast<const CVecOval*>(e);
            const CDPoint fallback(o->m_ptCenter.x + o->m_dRadiusX, o->m_ptCenter.y);
            EllipseNearestPoint(o->m_ptCenter, fallback, o->m_dRadiusX, o->m_dRadiusY, o->m_dAngle,
                                p, p, &out);
            return out;
        }
        case kVecEArc: {
            const auto* o = static_cast<const CVecEArc*>(e);
            EllipseNearestPoint(o->m_ptCenter, o->m_ptStart, o->m_dRadiusX, o->m_dRadiusY,
                                o->m_dAngle, p, o->m_ptEnd, &out);
            return out;
        }
        default:
            return p;
    }
}

// ---- free point and point on an element ---------------------------------------------------

namespace {
// The first entry names no steps of its own, while the second brings a list whose destination row
// asks for an element instead of a free point.
const CCommandFace kEndPointFaces[] = {
    {kCmdEndPointMove, "端点移動-自由点"},
    {kCmdEndPointOnElement, "端点移動-要素上点", kOnElementSteps},
};
}  // namespace

VCKOpEndPointMove::VCKOpEndPointMove() : VCKOperate("端点移動", kFreeSteps, kEndPointFaces) {}
VCKOpEndPointMove::~VCKOpEndPointMove() = default;

int VCKOpEndPointMove::Draw(CDrawCtx* ctx) {
    if (!At(Step::Destination) || !IsDisplay(ctx)) return 1;
    switch (m_nKind) {
        case kVecLine:
            for (const CRubberLine& r : m_rubber) XorLine(ctx, r.fixed, r.moving);
            break;
        case kVecArc:
            // R2_NOTXORPEN makes the preview reversible: drawing the same shape a second time
            // restores the pixels beneath it.
            DrawElementWithPen(ctx, m_pArcPreview.get(), R2_NOTXORPEN, nullptr, FALSE);
            break;
        case kVecPolyline:
            if (m_pPolyline)
                DrawPolylineNeighbours(this, ctx, *m_pPolyline, m_nVertex, m_ptMoving,
                                       &VCKOperate::XorLine);
            break;
        default:
            break;
    }
    return 1;
}

bool VCKOpEndPointMove::OnPoint(const CToolEvent& ev) {
    if (!m_pDoc) return false;
    const CDPoint raw = ev.cursor;
    if (At(Step::Source)) return Take(raw) != 0;
    return (Place(ev.flags, raw, ev.snapped)) != 0;
}

// Settles what will be moved and which point of it. A selection that already holds lines, arcs or
// polylines is used as it is; otherwise the click picks an element. Returns 0 and stays at the
// source step when nothing usable is left.
int VCKOpEndPointMove::Take(const CDPoint& raw) {
    CVecList& list = m_pDoc->m_elements;
    CVecSelInfo& stats = m_pDoc->m_selInfo;
    m_indexes.RemoveAll();
    if (stats.m_nSelLines + stats.m_nSelArcs + stats.m_nSelPolylines == 0)
        list.PickToggle(raw, FALSE, &stats);
    m_nKind = -1;
    const bool arcs = m_nCommandId == kCmdEndPointMove;
    for (int i = 0; i < list.GetCount(); ++i) {
        CVecElement* e = list.GetAt(i);
        if (!(e->m_nFlags & kElemSelected)) continue;
        const int type = e->GetType();
        const bool usable = type == kVecLine || type == kVecPolyline || (arcs && type == kVecArc);
        // The first usable element in list order fixes the kind, and selected elements that differ
        // from it are deselected. From a selected line, arc and line, the two lines remain and the
        // arc drops out. Arcs count only for the free-point command.
        if (usable && (m_nKind == -1 || m_nKind == type)) {
            m_nKind = type;
            m_indexes.Add(static_cast<UINT>(i));
        } else {
            list.Deselect(i, &stats);
        }
    }
    if (m_indexes.GetSize() == 0) return 0;
    auto elementAt = [&](int k) { return list.GetAt(static_cast<int>(m_indexes[k])); };
    if (m_nKind == kVecLine) {
        const auto* first = static_cast<const CVecLine*>(elementAt(0));
        // Finds the end nearest to the click among the ends of all the selected lines; the loop
        // below carries the best candidate along.
        m_ptChosen = ChooseEndPoint(raw, first->m_ptStart, first->m_ptEnd, 0);
        for (int k = 1; k < m_indexes.GetSize(); ++k) {
            const auto* l = static_cast<const CVecLine*>(elementAt(k));
            m_ptChosen = ChooseEndPoint(raw, m_ptChosen, l->m_ptStart, 0);
            m_ptChosen = ChooseEndPoint(raw, m_ptChosen, l->m_ptEnd, 0);
        }
        m_rubber.clear();
        for (int k = 0; k < m_indexes.GetSize(); ++k) {
            const auto* l = static_cast<const CVecLine*>(elementAt(k));
            // In each line the end farther from the chosen point stays. For (0,0)-(10,0) and
            // (10,0)-(10,8) clicked near (10,0), the fixed ends are (0,0) and (10,8), and both
            // moving ends start at (10,0).
            m_rubber.push_back(
                {ChooseEndPoint(m_ptChosen, l->m_ptStart, l->m_ptEnd, 1), m_ptChosen});
        }
    } else if (m_nKind == kVecArc) {
        // Only the first arc is moved, even if several are selected. The same holds for polylines
        // below.
        m_indexes.SetSize(1);
        const auto* arc = static_cast<const CVecArc*>(elementAt(0));
        // The preview is a copy owned by the tool, so dragging leaves the arc in the document
        // alone until the click.
        m_pArcPreview.reset(static_cast<CVecArc*>(arc->Clone()));
        m_ptChosen = ChooseEndPoint(raw, arc->m_ptStart, arc->m_ptEnd, 0);
    } else {
        m_indexes.SetSize(1);
        // This pointer is borrowed from the document's list and not owned. Done clears it, and
        // OnDocumentChanged calls Done before a stale pointer could be used for drawing or
        // placing.
        m_pPolyline = static_cast<CVecPolyline*>(elementAt(0));
        m_nVertex = NearestVertexOf(*m_pPolyline, raw);
        m_ptChosen = m_ptMoving = m_pPolyline->m_pVertices[m_nVertex];
    }
    GoTo(Step::Destination);
    WarpTo(m_ptChosen);
    m_pDoc->UpdateAllViews();
    return 1;
}

// Sets the common moving end of all the lines. With Ctrl held it is snapped to angle steps of
// m_dLineDeg, measured from the fixed end of a line.
void VCKOpEndPointMove::MoveRubber(UINT flags, const CDPoint& p) {
    for (CRubberLine& r : m_rubber) r.moving = p;
    if (!(flags & MK_CONTROL) || m_rubber.empty()) return;
    if (m_rubber.size() == 1) {
        SnapToAngleStep(m_rubber[0].fixed, &m_rubber[0].moving, Settings().m_dLineDeg);
        return;
    }
    // Several lines share the moving end: the candidate nearest the unsnapped point.
    CDPoint best;
    for (size_t i = 0; i < m_rubber.size(); ++i) {
        CDPoint c = p;
        SnapToAngleStep(m_rubber[i].fixed, &c, Settings().m_dLineDeg);
        best = i == 0 ? c : ChooseEndPoint(p, best, c, 0);
    }
    // All lines get the same point so that they stay joined. The angle step is therefore kept for
    // the line that supplied the point, not necessarily for the others.
    for (CRubberLine& r : m_rubber) r.moving = best;
}

int VCKOpEndPointMove::Place(UINT flags, const CDPoint& raw, CDPoint p) {
    CVecList& list = m_pDoc->m_elements;
    // Here the destination is looked up from the unsnapped cursor and replaces p. The Ctrl flag is
    // removed because an angle snap afterwards could pull the point off the element.
    if (m_nCommandId == kCmdEndPointOnElement) {
        int index = -1;
        double d2 = 0;
        if (!list.FindNearestElement(raw, &index, &d2) || index < 0) return 0;
        p = NearestPointOnElement(list.GetAt(index), raw);
        flags &= ~static_cast<UINT>(MK_CONTROL);
    }
    CUndoManager& undo = m_pDoc->m_undo;
    if (m_nKind == kVecLine) {
        // Recomputed from the click itself, so the result does not depend on the last mouse move
        // having been handled.
        MoveRubber(flags, p);
        // A single line that would shrink to a point cancels the whole placement. The check comes
        // before the undo record is begun, and the tool stays at the destination step for another
        // click.
        for (const CRubberLine& r : m_rubber)
            if (PointsIdentical(r.fixed, r.moving)) return 1;
        int one = static_cast<int>(m_indexes[0]);
        const bool single = m_indexes.GetSize() == 1;
        // The two undo kinds take different data: a pointer to one index, or the whole index
        // array.
        if (!(single ? undo.Begin(kUndoOneElement, &one)
                     : undo.Begin(kUndoElementList, &m_indexes)))
            return 1;
        for (int k = 0; k < m_indexes.GetSize(); ++k) {
            auto* l = static_cast<CVecLine*>(list.GetAt(static_cast<int>(m_indexes[k])));
            // The fixed end becomes the start whichever end was moved. If the start of
            // (0,0)-(10,0) is dragged to (2,2), the line afterwards runs from (10,0) to (2,2).
            l->m_ptStart = m_rubber[k].fixed;
            l->m_ptEnd = m_rubber[k].moving;
        }
    } else if (m_nKind == kVecArc) {
        auto* arc = static_cast<CVecArc*>(list.GetAt(static_cast<int>(m_indexes[0])));
        // The angle step comes first, so the degenerate test sees the direction that will really
        // be used. An arc whose ends would coincide is left unchanged and no undo record is
        // opened.
        p = CtrlAngleStep(flags, arc->m_ptCenter, p);
        if (IsArcEndDegenerate(p, *arc, m_ptChosen)) return 1;
        const CDPoint q = ProjectArcEnd(p, *arc, m_ptChosen);
        int one = static_cast<int>(m_indexes[0]);
        if (!undo.Begin(kUndoOneElement, &one)) return 1;
        MoveArcEnd(arc, m_ptChosen, q);
    } else if (m_nKind == kVecPolyline && m_pPolyline) {
        int one = static_cast<int>(m_indexes[0]);
        if (!undo.Begin(kUndoOneElement, &one)) return 1;
        m_pPolyline->SetVertex(m_nVertex, p.x, p.y);
    } else {
        return 0;
    }
    undo.End(1);
    m_pDoc->SetModifiedFlag(kDocModified);
    Done();
    m_pDoc->UpdateAllViews();
    return 1;
}

bool VCKOpEndPointMove::OnMove(const CToolEvent& ev) {
    if (!At(Step::Destination)) return true;
    CDPoint p = ev.snapped;
    if (m_nKind == kVecLine) MoveRubber(ev.flags, p);
    if (m_nKind == kVecArc && m_pArcPreview) {
        p = CtrlAngleStep(ev.flags, m_pArcPreview->m_ptCenter, p);
        MoveArcEnd(m_pArcPreview.get(), m_ptChosen, p);
    }
    // Draw uses this point for the lines to a polyline vertex's neighbours.
    m_ptMoving = p;
    return true;
}

// Returns to the source step and forgets everything picked. It needs a document, which exists here
// because the later step is only reached through Take.
void VCKOpEndPointMove::Done() {
    m_rubber.clear();
    m_indexes.RemoveAll();
    m_pArcPreview.reset();
    m_pPolyline = nullptr;
    m_nKind = -1;
    GoTo(Step::Source);
    m_pDoc->ClearSelection(FALSE);
}

void VCKOpEndPointMove::OnDocumentChanged() {
    if (!m_pDoc || At(Step::Source)) return;
    Done();
    m_pDoc->UpdateAllViews();
    Refresh(TRUE);
}

bool VCKOpEndPointMove::OnBack(const CToolEvent& /*ev*/) {
    if (At(Step::Source)) return false;
    Done();
    m_pDoc->UpdateAllViews();
    return true;
}

// ---- right-angle point ----------------------------------------------------------------------

VCKOpEndPointPerp::VCKOpEndPointPerp() : VCKOperate("端点移動-直角点", kPerpLineSteps) {}

// Kind and step list have to change together, since the other methods test steps of the list that
// belongs to the kind. Anything but a polyline, including -1 for nothing picked, uses the line
// steps.
void VCKOpEndPointPerp::SetKind(int kind) {
    m_nKind = kind;
    UseSteps(kind == kVecPolyline ? std::span<const CStepRow>(kPerpPolylineSteps)
                                  : std::span<const CStepRow>(kPerpLineSteps));
}

BOOL VCKOpEndPointPerp::Start(CQvelDoc* doc, int commandId) {
    if (!VCKOperate::Start(doc, commandId)) return FALSE;
    // An earlier selection is dropped, so the first click decides alone which element is used; the
    // free-point tool, in contrast, accepts a selection made beforehand.
    if (m_pDoc && m_pDoc->ClearSelection(FALSE)) m_pDoc->UpdateAllViews();
    return TRUE;
}

int VCKOpEndPointPerp::Draw(CDrawCtx* ctx) {
    if (!IsDisplay(ctx)) return 1;
    if (m_nKind == kVecLine && At(LineStep::Direction))
        for (const CRubberLine& r : m_rubber) XorLine(ctx, r.fixed, r.moving);
    if (m_nKind == kVecPolyline && At(PolyStep::Direction) && m_pPolyline) {
        // Both neighbours, the previous of vertex 0 being the last.
        const int n = m_pPolyline->m_nCount;
        // Both neighbours can be drawn without an end test, because OnPoint refuses the end
        // vertices of an open polyline.
        XorLine(ctx, m_pPolyline->m_pVertices[(m_nVertex + n - 1) % n], m_ptMoving);
        XorLine(ctx, m_pPolyline->m_pVertices[(m_nVertex + 1) % n], m_ptMoving);
    }
    return 1;
}

// The two fixed ends are opposite corners of an upright rectangle, and the right angle can sit at
// either of the other two corners. For (0,0) and (10,6) these are (0,6) and (10,0); a cursor at
// (8,1) selects (10,0). The lines then run along the axes. The result is also written to both
// entries of m_rubber for drawing and placing.
CDPoint VCKOpEndPointPerp::RightAnglePointOfLines(const CDPoint& p) {
    if (m_rubber.size() < 2) return p;
    const CDPoint c1(m_rubber[0].fixed.x, m_rubber[1].fixed.y);
    const CDPoint c2(m_rubber[1].fixed.x, m_rubber[0].fixed.y);
    const CDPoint r = ChooseEndPoint(p, c1, c2, 0);
    m_rubber[0].moving = m_rubber[1].moving = r;
    return r;
}

// Same choice as for two lines, with the neighbouring vertices as the fixed ends, but nothing is
// stored. For neighbours (0,0) and (4,3) and p (1,3), the candidates are (0,3) and (4,0), and
// (0,3) is taken.
CDPoint VCKOpEndPointPerp::RightAnglePointOfVertex(const CVecPolyline& poly, int i,
                                                   const CDPoint& p) {
    const int n = poly.m_nCount;
    const CDPoint prev = poly.m_pVertices[(i + n - 1) % n];
    const CDPoint next = poly.m_pVertices[(i + 1) % n];
    return ChooseEndPoint(p, CDPoint(prev.x, next.y), CDPoint(next.x, prev.y), 0);
}

void VCKOpEndPointPerp::Reset() {
    m_rubber.clear();
    m_indexes.RemoveAll();
    m_pPolyline = nullptr;
    SetKind(-1);
    GoTo(LineStep::First);
    m_pDoc->ClearSelection(FALSE);
}

void VCKOpEndPointPerp::OnDocumentChanged() {
    if (!m_pDoc || At(LineStep::First)) return;
    Reset();
    m_pDoc->UpdateAllViews();
    Refresh(TRUE);
}

bool VCKOpEndPointPerp::OnPoint(const CToolEvent& ev) {
    if (!m_pDoc) return false;
    const CDPoint p = ev.cursor;
    CVecList& list = m_pDoc->m_elements;
    CVecSelInfo& stats = m_pDoc->m_selInfo;
    if (At(LineStep::First)) {
        m_indexes.RemoveAll();
        if (!list.PickToggle(p, FALSE, &stats)) return false;
        int index = -1;
        // Start and Reset leave nothing selected, so the first selected element is the one just
        // clicked.
        CVecElement* e = list.GetFirstSelected(&index);
        const int kind = e ? e->GetType() : -1;
        if (kind == kVecLine || kind == kVecPolyline) {
            SetKind(kind);
            m_indexes.Add(static_cast<UINT>(index));
            if (kind == kVecPolyline) {
                m_pPolyline = static_cast<CVecPolyline*>(e);
                GoTo(PolyStep::Vertex);
            } else {
                GoTo(LineStep::SecondLine);
            }
        } else {
            // An element of another kind is deselected again, and the tool waits at the first
            // step.
            SetKind(-1);
            m_pDoc->ClearSelection(FALSE);
        }
        m_pDoc->UpdateAllViews();
        return true;
    }
    // A polyline is handled to the end in this branch, so the code after it deals with lines only.
    if (m_nKind == kVecPolyline && m_pPolyline) {
        if (At(PolyStep::Vertex)) {
            const int v = NearestVertexOf(*m_pPolyline, p);
            // An end vertex of an open polyline has a single neighbour, and a right angle needs
            // two. The click is refused and the step stays.
            if (m_pPolyline->GetOpenFlag() && (v == 0 || v == m_pPolyline->m_nCount - 1))
                return false;
            m_nVertex = v;
            m_ptMoving = RightAnglePointOfVertex(*m_pPolyline, v, p);
            GoTo(PolyStep::Direction);
            return true;
        }
        m_ptMoving = RightAnglePointOfVertex(*m_pPolyline, m_nVertex, p);
        int one = static_cast<int>(m_indexes[0]);
        // If the undo record cannot be begun, the vertex is not changed, but the picks are still
        // dropped below.
        if (m_pDoc->m_undo.Begin(kUndoOneElement, &one)) {
            m_pPolyline->SetVertex(m_nVertex, m_ptMoving.x, m_ptMoving.y);
            m_pDoc->m_undo.End(1);
            m_pDoc->SetModifiedFlag(kDocModified);
        }
        Reset();
        m_pDoc->UpdateAllViews();
        return true;
    }
    if (At(LineStep::SecondLine)) {
        CDPoint ends[2];
        const int index = PickLineIndex(p, ends, 1);
        // A miss, the first line again or an element of another type is swallowed without leaving
        // the step.
        if (index < 0 || index == static_cast<int>(m_indexes[0]) ||
            list.GetAt(index)->GetType() != kVecLine)
            return true;
        list.Select(index, &stats);
        m_indexes.Add(static_cast<UINT>(index));
        m_pDoc->UpdateAllViews();
        GoTo(LineStep::Corner);
        return true;
    }
    if (At(LineStep::Corner)) {
        m_rubber.clear();
        for (int k = 0; k < 2; ++k) {
            const auto* l =
                static_cast<const CVecLine*>(list.GetAt(static_cast<int>(m_indexes[k])));
            // This click decides which end of each line moves: the farther one stays. For
            // (0,0)-(10,0) and a click at (9,2), (0,0) is fixed.
            const CDPoint fixed = ChooseEndPoint(p, l->m_ptStart, l->m_ptEnd, 1);
            m_rubber.push_back({fixed, p});
        }
        m_ptMoving = RightAnglePointOfLines(p);
        GoTo(LineStep::Direction);
        return true;
    }
    // The last click may still switch to the other corner, so the point is computed again before
    // the lines are written.
    m_ptMoving = RightAnglePointOfLines(p);
    int pair[2] = {static_cast<int>(m_indexes[0]), static_cast<int>(m_indexes[1])};
    if (m_pDoc->m_undo.Begin(kUndoTwoElements, pair)) {
        for (int k = 0; k < 2; ++k) {
            auto* l = static_cast<CVecLine*>(list.GetAt(pair[k]));
            l->m_ptStart = m_rubber[k].fixed;
            l->m_ptEnd = m_rubber[k].moving;
        }
        m_pDoc->m_undo.End(1);
        m_pDoc->SetModifiedFlag(kDocModified);
    }
    Reset();
    m_pDoc->UpdateAllViews();
    return true;
}

bool VCKOpEndPointPerp::OnMove(const CToolEvent& ev) {
    // Uses the plain cursor, as OnPoint does, so the previewed corner is the one a click at that
    // place would take.
    if (m_nKind == kVecPolyline && At(PolyStep::Direction) && m_pPolyline)
        m_ptMoving = RightAnglePointOfVertex(*m_pPolyline, m_nVertex, ev.cursor);
    if (m_nKind == kVecLine && At(LineStep::Direction))
        m_ptMoving = RightAnglePointOfLines(ev.cursor);
    return true;
}

bool VCKOpEndPointPerp::OnBack(const CToolEvent& /*ev*/) {
    if (At(LineStep::First)) return false;
    // Back from the second pick (a line's or a vertex) everything picked is dropped.
    if (At(LineStep::SecondLine) || At(PolyStep::Vertex)) {
        Reset();
    } else {
        // Noted before GoBack, which changes the step the test depends on. Going back from the
        // corner step releases the second line and keeps the first; going back from the direction
        // step keeps all picks.
        const bool dropsSecondLine = m_nKind == kVecLine && At(LineStep::Corner);
        GoBack();
        if (dropsSecondLine && m_indexes.GetSize() > 1) {
            m_pDoc->m_elements.Deselect(static_cast<int>(m_indexes[1]), &m_pDoc->m_selInfo);
            m_indexes.SetSize(1);
        }
    }
    m_pDoc->UpdateAllViews();
    return true;
}
