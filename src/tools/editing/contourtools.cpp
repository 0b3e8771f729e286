/*
 * Collects contours from clicks and typed points and turns them into either a hatch fill or offset
 * copies of a chain. Half-built input lives in m_points and, for a free trace, in m_pending; once
 * a contour is complete it moves into m_picked and OnContourComplete is called. The boundary mode
 * read from the command bar selects the click handler, the back step, the typed input and the
 * finish rule. The hatching and offset tools pass a bar control to the picker first and act on it
 * themselves when it answers 0. Hatching converts m_picked into a fill for preview and placing,
 * while the offset goes on to ask for a side and a distance.
 */
#include "tools/editing/contourtools.h"

#include <algorithm>
#include <cstring>

#include "document/convdriver.h"
#include "document/document.h"
#include "elements/arc.h"
#include "elements/drawctx.h"
#include "elements/drawtables.h"
#include "elements/fill.h"
#include "elements/line.h"
#include "elements/polyline.h"
#include "elements/stroke.h"
#include "elements/veclist.h"
#include "geometry/geometry.h"
#include "geometry/solvercurve.h"
#include "platform/cmdids.h"
#include "settings/settings.h"
#include "tools/framework/cmdbar.h"
#include "view/view.h"

namespace {

// A typed point taken as a click.
constexpr UINT kTypedPoint = 0x20;
// How far from an element, in screen pixels, a click that finds no loop around itself
// still takes the loop along the element: a stroke drawn from rounded device points (a
// circle from its rounded box) lies up to two pixels off it.
constexpr int kOnEdgePixels = 3;

// What the picker shows depends on its boundary mode (StepView); its rows only name its
// steps. The offset carries on after them with its own.
const CStepRow kPickSteps[] = {{"Idle", {}}, {"Picking", {}}};
const CStepRow kOffsetSteps[] = {
    {"Idle", {}},
    {"Picking", {}},
    {"Side", {"移動方向指示", "移動方向を指定してください。", kPointFree}},
    {"Distance", {"オフセット値を入力", "オフセット値を入力してください。", kPointFree}},
    {"Placed", {"Enterで入力", "Enterキーで入力します。", kPointFree}},
};

const CStepView kLoopRow{"輪郭を指定", "輪郭を指定してください。", kPointSelect};
// Looked up by m_trace through StepRow, so the rows must stand in the order of the Trace values:
// start, element, end.
const CStepView kTraceRows[] = {
    {"始点を指定", "始点を指定してください。", kPointFree},
    {"要素を指定", "要素を指定してください。", kPointSelect},
    {"終点を指定", "終点を指定してください。", kPointFree},
};
const CStepView kPointsRow{"点を指定", "点を指定してください。", kPointFree};
const CStepView kPolyPointsRow{"点を指定", "ポリライン、点を指定してください。", kPointFree};

// The element types a free trace can follow. ClickTrace refuses a click on another type, a
// polyline included, and goes on waiting for an element.
bool Traceable(int type) {
    return type == kVecLine || type == kVecCLine || type == kVecArc || type == kVecCircle ||
           type == kVecOval || type == kVecEArc;
}

// A piece with a negative element index may have nothing for BuildPiece to build from; it is then
// a plain segment between its two ends. The result can still be null for a piece that does refer
// to the list, so the caller has to test it.
std::unique_ptr<CVecElement> PieceElement(const CContourPiece& p, const CVecList* list) {
    std::unique_ptr<CVecElement> e = BuildPiece(p, list);
    if (!e && p.m_nElement < 0) {
        auto l = std::make_unique<CVecLine>();
        l->m_ptStart = p.m_ptStart;
        l->m_ptEnd = p.m_ptEnd;
        e = std::move(l);
    }
    return e;
}

// Repaints the element's bounds alone when they are known, and the whole of the views when there
// is no element or it has no bounds.
void RedrawBox(CQvelDoc* doc, const CVecElement* e) {
    if (!doc) return;
    CDRect box;
    if (e && e->GetBounds(&box))
        RedrawAllViews(doc, 1, &box);
    else
        RedrawAllViews(doc, 0, nullptr);
}

}  // namespace

// ---- polygon points of a piece -------------------------------------------------------------

std::vector<CDPoint> PieceToPolygonPoints(const CVecList* list, const CContourPiece& piece) {
    // A piece with neither a list index nor an element of its own is a bare segment and gives
    // exactly two points, which BuildFill relies on. A piece that can't be built gives an empty
    // list.
    std::vector<CDPoint> pts;
    if (piece.m_nElement < 0 && !piece.m_pElement) return {piece.m_ptStart, piece.m_ptEnd};
    const CVecElement* source = piece.m_pElement;
    // The index can't be negative here: a piece without an element of its own and with a negative
    // index has already returned above. Only the upper end needs a test.
    if (!source && list && piece.m_nElement < list->GetCount()) source = list->GetAt(piece.m_nElement);
    // A polyline is copied vertex by vertex in its stored order and never goes through BuildPiece.
    if (source && source->GetType() == kVecPolyline) {
        const auto* p = static_cast<const CVecPolyline*>(source);
        return std::vector<CDPoint>(p->m_pVertices, p->m_pVertices + p->m_nCount);
    }
    std::unique_ptr<CVecElement> e = BuildPiece(piece, list);
    if (!e) return pts;
    switch (e->GetType()) {
        case kVecLine: {
            const auto* l = static_cast<const CVecLine*>(e.get());
            return {l->m_ptStart, l->m_ptEnd};
        }
        case kVecArc: {
            const auto* a = static_cast<const CVecArc*>(e.get());
            const double step = ArcStepAngle(a->m_dRadius);
            if (a->m_bReversed == 1) {
                ArcToPoints(nullptr, nullptr, a->m_ptCenter, a->m_ptStart, a->m_ptEnd, a->m_dRadius,
                            step, &pts);
            } else {
                ArcToPoints(nullptr, nullptr, a->m_ptCenter, a->m_ptEnd, a->m_ptStart, a->m_dRadius,
                            step, &pts);
                // The walk went from the arc's end to its start, so the list is turned round: E,
                // a, b, S becomes S, a, b, E. Either branch thus leaves the points running from
                // m_ptStart to m_ptEnd.
                std::reverse(pts.begin(), pts.end());
            }
            return pts;
        }
        case kVecCircle: {
            const auto* c = static_cast<const CVecCircle*>(e.get());
            // A full circle is walked as an arc whose start and end are the same point, the one a
            // radius to the right of the centre.
            const CDPoint s(c->m_ptCenter.x + c->m_dRadius, c->m_ptCenter.y);
            ArcToPoints(nullptr, nullptr, c->m_ptCenter, s, s, c->m_dRadius,
                        ArcStepAngle(c->m_dRadius), &pts);
            return pts;
        }
        case kVecOval: {
            const auto* o = static_cast<const CVecOval*>(e.get());
            const CDPoint s(o->m_ptCenter.x + o->m_dRadiusX, o->m_ptCenter.y);
            EArcToPoints(nullptr, nullptr, o->m_ptCenter, s, s, o->m_dRadiusX, o->m_dRadiusY,
                         o->m_dAngle, ArcStepAngle((o->m_dRadiusX + o->m_dRadiusY) / 2.0), &pts);
            return pts;
        }
        case kVecEArc: {
            const auto* a = static_cast<const CVecEArc*>(e.get());
            // An ellipse has no single radius to take the step from, so the mean of the two
            // serves: radii 30 and 10 give the step of a circle of radius 20.
            const double step = ArcStepAngle((a->m_dRadiusX + a->m_dRadiusY) / 2.0);
            const bool swap = a->m_bReversed == 1;
            EArcToPoints(nullptr, nullptr, a->m_ptCenter, swap ? a->m_ptEnd : a->m_ptStart,
                         swap ? a->m_ptStart : a->m_ptEnd, a->m_dRadiusX, a->m_dRadiusY,
                         a->m_dAngle, step, &pts);
            if (swap) std::reverse(pts.begin(), pts.end());
            return pts;
        }
        default:
            return pts;
    }
}

// ---- the contour picker ----------------------------------------------------------------------

VCKOpContourPick::VCKOpContourPick(const char* name, std::span<const CStepRow> steps)
    : VCKOperate(name, steps), m_picked(&m_context), m_pending(&m_context) {
    // Until a loop click reads the document's layers, all of them count as visible. The context
    // keeps a pointer to this array, so ClickLoop can rewrite the flags in place without handing
    // them over again.
    std::memset(m_visible, 1, sizeof m_visible);
    m_context.m_pLayerVisible = m_visible;
}

VCKOpContourPick::~VCKOpContourPick() = default;

// The prompt depends on the boundary mode and, in a free trace, on m_trace; the tool's step plays
// no part in it.
const CStepView& VCKOpContourPick::StepView() const {
    switch (m_nMode) {
        case kBoundaryLoop:
        case kBoundaryAutoTrace:
            return kLoopRow;
        case kBoundaryFreeTrace:
            return StepRow(kTraceRows, m_trace);
        case kBoundaryPolyPoints:
            return kPolyPointsRow;
        default:
            return kPointsRow;
    }
}

// The hatch combo is asked first, and an answer outside its four rows passes the question to the
// two-row trace combo. Hatch row 1 gives a free trace, trace row 0 an automatic one. With no bar
// or no valid row the mode is plain points.
int VCKOpContourPick::GetBoundaryMode() const {
    const COpCmdLineBar* bar = CommandBar();
    if (!bar) return kBoundaryPoints;
    static constexpr int kHatchModes[] = {kBoundaryLoop, kBoundaryFreeTrace, kBoundaryPoints,
                                          kBoundaryPolyPoints};
    static constexpr int kOffsetModes[] = {kBoundaryAutoTrace, kBoundaryFreeTrace};
    const int hatch = bar->GetComboSel(kOptHatchBoundary);
    if (hatch >= 0 && hatch < 4) return kHatchModes[hatch];
    const int trace = bar->GetComboSel(kOptTraceMode);
    if (trace >= 0 && trace < 2) return kOffsetModes[trace];
    return kBoundaryPoints;
}

CVecList* VCKOpContourPick::GetPickList() const { return m_pDoc ? &m_pDoc->m_elements : nullptr; }

// Document, mode and search context are set before the base class starts, because StepView and
// GetPickList read them.
BOOL VCKOpContourPick::Start(CQvelDoc* doc, int commandId) {
    m_pDoc = doc;
    m_nCommandId = commandId;
    m_nMode = GetBoundaryMode();
    // The bar keeps the mode chosen for the tool before: a free trace taken up again
    // snaps as one chosen now does.
    if (m_nMode == kBoundaryFreeTrace) Settings().m_nPointMode = 1;
    m_context.m_pList = GetPickList();
    CToolShell* shell = Shell();
    // Esc held stops a long search. The mouse button is no sign: the click that starts
    // the search may still hold it down.
    m_context.m_fnCheckAbort = [shell] { return shell && shell->IsKeyDown(VK_ESCAPE); };
    return VCKOperate::Start(doc, commandId);
}

// Returns 1 when the open input can be finished now, -1 when points have been begun but are too
// few, and 0 when nothing is open. In the point modes two points give -1 and three give 1. Open
// trace pieces count only for a tool that accepts an unclosed boundary.
int VCKOpContourPick::GetFinishState() const {
    if (m_nMode == kBoundaryPoints || m_nMode == kBoundaryPolyPoints) {
        if (m_points.size() >= 3) return 1;
        return m_points.empty() ? 0 : -1;
    }
    if (m_nMode == kBoundaryFreeTrace && m_pending.GetPieceCount() > 0 && !NeedsClosedBoundary())
        return 1;
    return 0;
}

// The element is deselected and repainted while slot 0 still holds it; the slot is released
// afterwards in any case, even when nothing was found in it.
void VCKOpContourPick::ClearHighlight() {
    int index = -1;
    if (CVecElement* e = Highlight(&index); e && m_pDoc) {
        m_pDoc->m_elements.Deselect(index, &m_pDoc->m_selInfo);
        RedrawBox(m_pDoc, e);
    }
    Release(0);
}

// Waiting for an end point makes no sense without the element to follow, so the trace drops back
// to picking one. m_points[0], the start, is kept and the foot on the lost element is cut off.
void VCKOpContourPick::OnHeldVanished(int) {
    if (m_nMode == kBoundaryFreeTrace && m_trace == Trace::End) {
        m_trace = Trace::Element;
        m_points.resize(1);
    }
    if (m_pDoc) m_pDoc->UpdateAllViews();
}

// Drops the half-built input. Finished contours and their bounds go too only when `all` is set, so
// a change of mode or a completed contour passes FALSE to keep them. The step is left for the
// caller to set.
void VCKOpContourPick::Reset(BOOL all) {
    ClearHighlight();
    m_nPolyCount = 0;
    if (all) {
        m_picked.RemoveAll();
        m_rcBounds.SetEmpty();
    }
    m_pending.RemoveAll();
    m_points.clear();
    m_trace = Trace::Start;
}

void VCKOpContourPick::DrawPieces(CDrawCtx* ctx, const CContourSet& set) {
    for (int i = 0; i < set.GetPieceCount(); ++i) {
        std::unique_ptr<CVecElement> e = PieceElement(set.GetPiece(i), GetPickList());
        if (e) XorElement(ctx, e.get(), 14, TRUE);
    }
}

void VCKOpContourPick::DrawContours(CDrawCtx* ctx) {
    DrawPieces(ctx, m_picked);
    DrawPieces(ctx, m_pending);
}

int VCKOpContourPick::Draw(CDrawCtx* ctx) {
    if (!IsDisplay(ctx)) return 1;
    DrawContours(ctx);
    if (m_nMode == kBoundaryFreeTrace && m_trace != Trace::Start && !m_points.empty())
        DrawCrossMarker(ctx, m_points[0], FALSE);
    if ((m_nMode == kBoundaryPoints || m_nMode == kBoundaryPolyPoints) && !m_points.empty()) {
        for (size_t i = 0; i + 1 < m_points.size(); ++i) XorLine(ctx, m_points[i], m_points[i + 1]);
        // With a single point the loop above draws nothing, and this line from the last point to
        // the cursor is all that shows.
        XorLine(ctx, m_points.back(), m_ptTraceCursor);
    }
    return 1;
}

// A loop search gets the raw cursor, since it needs the place that was clicked and not a snapped
// point nearby. A trace needs both positions: the raw one to pick an element, the snapped one for
// its ends.
bool VCKOpContourPick::OnPoint(const CToolEvent& ev) {
    switch (m_nMode) {
        case kBoundaryLoop:
        case kBoundaryAutoTrace:
            return ClickLoop(ev.flags, ev.cursor) != 0;
        case kBoundaryFreeTrace:
            return ClickTrace(ev.cursor, ev.snapped) != 0;
        default:
            return ClickPoints(ev.flags, ev.cursor, ev.snapped) != 0;
    }
}

int VCKOpContourPick::ClickLoop(UINT flags, const CDPoint& cursor) {
    if (!m_pDoc) return 0;
    // After a finished or fully undone sequence the first click starts afresh; later clicks add to
    // the contours already there.
    if (At(Step::Idle)) {
        m_picked.RemoveAll();
        m_rcBounds.SetEmpty();
    }
    // Everything is marked visible first and then corrected from the document, so entries past its
    // layer count stay visible. At most 64 layers are read.
    std::memset(m_visible, 1, sizeof m_visible);
    for (int i = 0; m_pDoc->m_pLayers && i < m_pDoc->m_nLayerCount && i < 64; ++i)
        m_visible[i] = (m_pDoc->m_pLayers[i].m_bVisible & 1) ? 1 : 0;
    m_context.m_pList = GetPickList();
    // A click on a drawn edge lands a few pixels off it at most, on either side, perhaps
    // just outside the shape (the search never takes less than its own tolerance).
    m_context.m_dOnElement = kContourTol;
    // The reach is fixed on screen, not in the drawing, so it is converted for the current zoom at
    // each click. Without a view the plain contour tolerance stays in force.
    if (m_pView) {
        CDrawCtx ctx;
        m_pView->PrepareDrawContext(nullptr, &ctx);
        m_context.m_dOnElement = ctx.DeviceToDocLength(kOnEdgePixels);
    }
    CDRect box;
    // No loop there, or one picked already: nothing changes.
    if (!FindEnclosingLoop(&m_context, FALSE, cursor, &m_picked, &box, (flags & MK_CONTROL) != 0, 1))
        return 1;
    m_rcBounds.Union(box);
    GoTo(Step::Picking);
    OnContourComplete(TRUE);
    SetLastPoint(cursor);
    return 1;
}

// The pending set is emptied whatever ToggleElement makes of it, so the next trace begins with no
// pieces.
void VCKOpContourPick::MovePendingToPicked() {
    m_picked.ToggleElement(FALSE, m_pending, TRUE, FALSE);
    m_pending.RemoveAll();
}

// A traced piece takes a start point, an element and an end point. m_points[0] holds the start and
// m_points[1] the foot of the click on the element. While the contour is open, the next piece
// needs only the last two clicks, as it starts where the one before ended.
int VCKOpContourPick::ClickTrace(const CDPoint& cursor, const CDPoint& snapped) {
    if (!m_pDoc) return 0;
    CVecList& list = m_pDoc->m_elements;
    if (m_trace == Trace::Start) {
        m_points = {snapped};
        SetLastPoint(snapped);
        m_trace = Trace::Element;
        ClearHighlight();
        return 1;
    }
    if (m_trace == Trace::Element) {
        if (!list.PickToggle(cursor, FALSE, &m_pDoc->m_selInfo)) return 1;
        const int index = m_pDoc->m_selInfo.GetLastIndex();
        CVecElement* e = index >= 0 && index < list.GetCount() ? list.GetAt(index) : nullptr;
        if (!e) return 1;
        CDPoint foot;
        if (Traceable(e->GetType())) {
            CVecElement* which = nullptr;
            CDPoint nearest;
            double d2 = 0.0;
            // The start is pulled onto the chosen element, so the piece begins on it even when the
            // earlier click lay a little to one side.
            if (e->NearestPoint(m_points[0], &which, &nearest, &d2)) m_points[0] = nearest;
            // The foot must exist and differ from the start. The distance is squared, so 1e-14
            // stands for a gap of 1e-7; the two points would otherwise say nothing about where
            // along the element the click was.
            if (e->PerpendicularFoot(cursor, &foot) &&
                PointDistance2(foot, m_points[0]) >= 1e-14) {
                Hold(0, e, StepIs<Step>());
                m_points.resize(2);
                m_points[1] = foot;
                m_trace = Trace::End;
                RedrawBox(m_pDoc, e);
                return 1;
            }
        }
        // The element was refused, so the selection that PickToggle made is taken back and the
        // trace goes on waiting for another one.
        list.Deselect(index, &m_pDoc->m_selInfo);
        RedrawBox(m_pDoc, e);
        return 1;
    }
    CContourPiece piece;
    int highlightIndex = -1;
    CVecElement* highlight = Highlight(&highlightIndex);
    if (!highlight) {
        // The element to follow went (an undo, a delete): it is to be picked again.
        m_trace = Trace::Element;
        m_points.resize(1);
        return 1;
    }
    // An end point that yields no piece changes nothing; the element stays held and another click
    // may try again.
    if (!TracePieceFromPoint(highlight, highlightIndex, m_points[0], m_points[1], snapped, &piece))
        return 1;
    CDRect box;
    piece.GetBounds(&box, &m_context);
    // A piece that is a whole element is a contour by itself. If the tool needs closed boundaries,
    // the open pieces before it are thrown away; otherwise they go into m_picked together with it.
    if (piece.m_bWhole) {
        if (NeedsClosedBoundary()) m_pending.RemoveAll();
        m_pending.AddPiece(piece, &box);
        MovePendingToPicked();
        OnContourComplete(TRUE);
        m_trace = Trace::Start;
    } else {
        m_pending.AddPiece(piece, &box);
        // The end of this piece is the start of the next. The contour is complete when that end
        // falls on the very first start: tracing four sides of a square, the first three leave the
        // trace at Element and the fourth moves all of them to m_picked.
        m_points[0] = piece.m_ptEnd;
        CDPoint start;
        if (m_pending.GetStartPoint(&start) &&
            PointDistance2(start, piece.m_ptEnd) <= kContourCoincide2) {
            MovePendingToPicked();
            OnContourComplete(TRUE);
            m_trace = Trace::Start;
        } else {
            m_trace = Trace::Element;
        }
    }
    // Comes after the piece is recorded, because TracePieceFromPoint and the bounds work from the
    // element held until now.
    ClearHighlight();
    GoTo(Step::Picking);
    SetLastPoint(piece.m_ptEnd);
    return 1;
}

// Adds one point, or in polyline mode all the vertices of a clicked polyline. When the click hits
// no polyline, it counts as an ordinary point.
int VCKOpContourPick::ClickPoints(UINT flags, const CDPoint& cursor, const CDPoint& snapped) {
    if (!m_pDoc) return 0;
    if (At(Step::Idle)) {
        m_points.clear();
        GoTo(Step::Picking);
    }
    bool took = false;
    if (m_nMode == kBoundaryPolyPoints && !(flags & kTypedPoint)) {
        CVecList& list = m_pDoc->m_elements;
        if (list.PickToggle(cursor, FALSE, &m_pDoc->m_selInfo)) {
            const int index = m_pDoc->m_selInfo.GetLastIndex();
            CVecElement* e = index >= 0 && index < list.GetCount() ? list.GetAt(index) : nullptr;
            // The pick serves only to find the element, so its selection is undone at once.
            if (index >= 0) list.Deselect(index, &m_pDoc->m_selInfo);
            if (e && e->GetType() == kVecPolyline) {
                const auto* p = static_cast<const CVecPolyline*>(e);
                const bool wasEmpty = m_points.empty();
                m_points.insert(m_points.end(), p->m_pVertices, p->m_pVertices + p->m_nCount);
                // Remembers how many points this click added so that OnBack can remove them
                // together. A closed triangle counts 4: its three vertices and the first one
                // repeated.
                m_nPolyCount = p->m_nCount;
                if (p->GetOpenFlag() == 0 && p->m_nCount > 0) {
                    m_points.push_back(p->m_pVertices[0]);
                    ++m_nPolyCount;
                    // A closed polyline with no points before it is a contour by itself and is
                    // finished on the spot. After earlier points its vertices just join the chain
                    // being drawn.
                    if (wasEmpty) {
                        m_picked.AddPointChain(static_cast<int>(m_points.size()), m_points.data(),
                                               -1, TRUE);
                        m_points.clear();
                        OnContourComplete(TRUE);
                        m_nPolyCount = 0;
                    }
                }
                took = true;
            }
        }
    }
    if (!took) {
        CDPoint p = snapped;
        // With Ctrl held the direction from the last point is turned to the angle step; a first
        // point has nothing to measure from. OnMove applies the same rule, so the line shown
        // matches the point taken.
        if ((flags & MK_CONTROL) && !m_points.empty()) SnapToAngleStep(m_points.back(), &p, Settings().m_dLineDeg);
        m_points.push_back(p);
        m_nPolyCount = 0;
    }
    // The list is empty after a closed polyline was taken whole, and the last point is then left
    // as it was.
    if (!m_points.empty()) {
        m_ptTraceCursor = m_points.back();
        SetLastPoint(m_points.back());
    }
    return 1;
}

// Removes the last piece or the last whole chain from the finished contours. When none is left the
// tool returns to Idle, where the next loop click starts anew. A 0 says there was nothing to take
// back.
int VCKOpContourPick::StepBackChains(bool onePiece) {
    if (!At(Step::Picking) || m_picked.GetChainCount() < 1) return 0;
    if (onePiece)
        m_picked.RemoveLastPiece(TRUE, nullptr);
    else
        m_picked.RemoveChain(m_picked.GetChainCount() - 1, TRUE, nullptr);
    if (m_picked.GetChainCount() == 0) GoTo(Step::Idle);
    OnContourComplete(FALSE);
    return 1;
}

// Undoes the most recent input first: half-built input before finished contours. In a free trace
// this means the held element, then the pending pieces one by one, then whole chains.
bool VCKOpContourPick::OnBack(const CToolEvent& /*ev*/) {
    switch (m_nMode) {
        case kBoundaryLoop:
            return StepBackChains(false) != 0;
        case kBoundaryAutoTrace:
            return StepBackChains(true) != 0;
        case kBoundaryFreeTrace:
            if (m_trace == Trace::End) {
                m_trace = Trace::Element;
                ClearHighlight();
                return true;
            }
            if (m_trace == Trace::Element) {
                m_pending.RemoveLastPiece(TRUE, nullptr);
                // The trace resumes at the end of the last piece still there: with three pieces
                // pending, one step back leaves two and continues from the end of the second. With
                // none left, a new start point is needed.
                if (m_pending.GetPieceCount() > 0) {
                    m_points.resize(1);
                    m_points[0] = m_pending.GetPiece(m_pending.GetPieceCount() - 1).m_ptEnd;
                    SetLastPoint(m_points[0]);
                } else {
                    m_trace = Trace::Start;
                }
                return true;
            }
            return StepBackChains(false) != 0;
        default:
            if (m_points.empty()) return StepBackChains(false) != 0;
            // If the last click took a polyline, its points go together: two clicked points and a
            // closed triangle make 6, and one step back leaves 2. The count is then cleared, so
            // further steps remove single points.
            if (m_nPolyCount > 0 && static_cast<size_t>(m_nPolyCount) <= m_points.size())
                m_points.resize(m_points.size() - static_cast<size_t>(m_nPolyCount));
            else
                m_points.pop_back();
            m_nPolyCount = 0;
            return true;
    }
}

bool VCKOpContourPick::OnMove(const CToolEvent& ev) {
    if (m_nMode == kBoundaryLoop || m_nMode == kBoundaryAutoTrace) return true;
    m_ptTraceCursor = ev.snapped;
    if (m_nMode != kBoundaryFreeTrace && (ev.flags & MK_CONTROL) && !m_points.empty()) {
        SnapToAngleStep(m_points.back(), &m_ptTraceCursor, Settings().m_dLineDeg);
        FollowWithCursor(m_pView, m_ptTraceCursor, ev.client.x, ev.client.y);
    }
    return true;
}

// In the loop modes a typed point acts as a click, and an empty line finishes once there is a
// contour.
bool VCKOpContourPick::OnTyped() {
    CDPoint p;
    switch (m_nMode) {
        case kBoundaryLoop:
        case kBoundaryAutoTrace: {
            const int code = GetTypedPoint(&p);
            if (code == kInputOk) return OnPoint(TypedEvent(p));
            if (code == kInputEmpty && m_picked.GetChainCount() > 0)
                return OnBarControl(kOptFinish) != 0;
            ShowInputError(code);
            return false;
        }
        case kBoundaryFreeTrace:
            return (GetFinishState() == 0 ? OnBarControl(kOptFinish) : 0) != 0;
        default: {
            const int code = GetTypedPoint(&p);
            if (code == kInputOk) {
                CToolEvent typed = TypedEvent(p);
                // The flags are replaced, not added to, so a typed point neither picks a polyline
                // nor is turned to an angle step: it goes in exactly as entered.
                typed.flags = kTypedPoint;
                return OnPoint(typed);
            }
            ShowInputError(code);
            // With no points open, any input that is not a point is passed to the finish control,
            // which lets the tool use the contours it already has. With three or more, only an
            // empty line finishes; with one or two, the points are kept and nothing is finished.
            if (m_points.empty() || (m_points.size() >= 3 && code == kInputEmpty)) {
                SetBusy(TRUE);
                const int r = OnBarControl(kOptFinish);
                SetBusy(FALSE);
                return r != 0;
            }
            return false;
        }
    }
}

// A return of 1 means the control has been dealt with; 0 lets the derived tool act on the same
// press.
int VCKOpContourPick::OnBarControl(int id) {
    if (id == kOptHatchBoundary || id == kOptTraceMode) {
        const int mode = GetBoundaryMode();
        // Choosing the current mode again keeps the half-built input. A real change drops it but
        // leaves the finished contours, so one hatch can mix boundaries picked in different modes.
        if (mode != m_nMode) {
            Reset(FALSE);
            m_nMode = mode;
            // A free trace follows elements from point to point: snapping goes on.
            if (mode == kBoundaryFreeTrace) Settings().m_nPointMode = 1;
        }
        return 1;
    }
    if (id != kOptFinish) return 0;
    // Open points use up the press even when they are too few to close. With three or more this
    // press makes the contour, and placing the hatch takes another one.
    if ((m_nMode == kBoundaryPoints || m_nMode == kBoundaryPolyPoints) && !m_points.empty()) {
        if (m_points.size() >= 3) {
            m_picked.AddPointChain(static_cast<int>(m_points.size()), m_points.data(), -1, TRUE);
            m_points.clear();
            OnContourComplete(TRUE);
            Reset(FALSE);
        }
        return 1;
    }
    // Unlike the point modes this falls through to the 0 below, so the press that ends an open
    // trace also carries the derived tool to its next stage.
    if (m_nMode == kBoundaryFreeTrace && m_pending.GetPieceCount() > 0 && !NeedsClosedBoundary()) {
        MovePendingToPicked();
        OnContourComplete(TRUE);
        Reset(FALSE);
        GoTo(Step::Picking);
    }
    return 0;
}

// ---- hatching ----------------------------------------------------------------------------------

VCKOpHatching::VCKOpHatching() : VCKOpContourPick("ハッチング", kPickSteps) {}
VCKOpHatching::~VCKOpHatching() = default;

// The last button depends on the input: finish while points can be closed, place once a chain is
// picked, and none when points are begun but too few. With one point open it stays hidden even if
// chains exist.
const int* VCKOpHatching::GetOptionControls(int* count) const {
    static const int kFinish[] = {kOptCoordMode, kOptHatchBoundary, kOptHatchPattern, kOptFinish};
    static const int kPlace[] = {kOptCoordMode, kOptHatchBoundary, kOptHatchPattern, kOptPlace};
    static const int kNone[] = {kOptCoordMode, kOptHatchBoundary, kOptHatchPattern};
    const int finish = GetFinishState();
    *count = finish == 1 || (finish != -1 && m_picked.GetChainCount() > 0) ? 4 : 3;
    if (finish == 1) return kFinish;
    return *count == 4 ? kPlace : kNone;
}

// Row 0 of the combo stands for kind 15 and the other rows for their own number. Without a bar or
// a selection the kind is 0.
int VCKOpHatching::GetHatchPattern() const {
    const COpCmdLineBar* bar = CommandBar();
    if (!bar) return 0;
    const int sel = bar->GetComboSel(kOptHatchPattern);
    if (sel < 0) return 0;
    return sel == 0 ? 15 : sel;
}

// After an addition the fill is built again from all the picked chains; after a removal just its
// last edge is dropped. The fill does not exist while no chain is picked.
void VCKOpHatching::BuildFill(BOOL added) {
    if (m_picked.GetChainCount() == 0) {
        m_pFill.reset();
        return;
    }
    if (!added) {
        if (m_pFill && m_pFill->m_nEdgeCount > 0) {
            const int last = m_pFill->m_nEdgeCount - 1;
            // The edge is fetched before RemoveEdge takes it out of the fill, and is then deleted
            // here.
            CFillEdge* edge = m_pFill->m_ppEdges[last];
            m_pFill->RemoveEdge(last);
            delete edge;
        }
        if (m_pFill && m_pFill->m_nEdgeCount == 0) m_pFill.reset();
        return;
    }
    m_pFill = std::make_unique<CVecFill>();
    InitElementAttributes(m_pFill.get());
    const CVecList* list = GetPickList();
    for (int c = 0; c < m_picked.GetChainCount(); ++c) {
        int n = 0;
        const int first = m_picked.GetChainStart(c, &n);
        if (n <= 0) continue;
        auto edge = std::make_unique<CFillEdge>();
        for (int i = first; i < first + n; ++i) {
            const CContourPiece& piece = m_picked.GetPiece(i);
            const std::vector<CDPoint> pts = PieceToPolygonPoints(list, piece);
            // A bare segment adds its start only as the first piece of a chain, as a later one
            // begins where the piece before ended: A-B, B-C, C-A add A, B, C, A. Pieces built from
            // elements add all their points.
            if (piece.m_nElement < 0 && !piece.m_pElement) {
                if (i == first) edge->AddPoint(pts[0].x, pts[0].y);
                edge->AddPoint(pts[1].x, pts[1].y);
            } else {
                for (const CDPoint& p : pts) edge->AddPoint(p.x, p.y);
            }
        }
        // A positive result means that the fill now owns the edge; otherwise the unique_ptr still
        // does and deletes it.
        if (m_pFill->AddEdge(edge.get()) > 0) edge.release();
    }
}

// Finished contours are drawn from the fill's edges and not from m_picked. Without a fill or a
// device context, just the pending trace pieces are drawn.
void VCKOpHatching::DrawContours(CDrawCtx* ctx) {
    DrawPieces(ctx, m_pending);
    if (!m_pFill || !ctx || !ctx->m_pDC) return;
    for (int i = 0; i < m_pFill->m_nEdgeCount; ++i) {
        const CFillEdge* e = m_pFill->m_ppEdges[i];
        CVecPolyline outline;
        for (int k = 0; k < e->m_nCount; ++k) outline.AddVertex(e->m_pPoints[k].x, e->m_pPoints[k].y, 1);
        outline.SetOpenFlag(0);
        XorElement(ctx, &outline, Settings().m_ColorTable.m_nGuideColor, FALSE);
    }
    // The preview is always the same cross hatch, whatever pattern is chosen.
    static const double kPreview[] = {0.0, 90.0, 5.0, 5.0};
    CDC* dc = ctx->m_pDC;
    const CColorTable& colors = Settings().m_ColorTable;
    const COLORREF sel = colors.GetColor(colors.m_nSelectColor);
    // The pen colour is chosen so that XOR over a guide-coloured pixel gives the selection colour:
    // with 0x0000FF selected and guide 0x00FF00 the pen is 0x00FFFF, and 0x00FF00 ^ 0x00FFFF is
    // 0x0000FF. A second pass restores the pixel.
    const CPen pen(PS_SOLID, 1, sel ^ colors.GetColor(colors.m_nGuideColor));
    const CPen old = dc->SelectPen(pen);
    const int rop = dc->SetROP2(R2_XORPEN);
    m_pFill->DrawHatch(ctx, 2, kPreview);
    // The mode and the old pen go back while `pen` still exists, since GDI must not lose a pen
    // that is selected in a device context.
    dc->SetROP2(rop);
    dc->SelectPen(old);
}

// The pattern is read at the moment of placing, so a choice made after picking the contours still
// counts. Placing clears all input and returns the tool to Idle for the next hatch.
int VCKOpHatching::OnBarControl(int id) {
    if (VCKOpContourPick::OnBarControl(id)) return 1;
    if ((id == kOptFinish || id == kOptPlace) && m_pFill && m_pFill->m_nEdgeCount > 0) {
        const int kind = GetHatchPattern();
        for (int i = 0; i < m_pFill->m_nEdgeCount; ++i) m_pFill->m_ppEdges[i]->SetKind(kind);
        InitElementAttributes(m_pFill.get());
        AddCopy(m_pFill.get());
        m_pFill.reset();
        Reset(TRUE);
        GoTo(Step::Idle);
        if (m_pDoc) RedrawAllViews(m_pDoc, 0, nullptr);
    }
    return 1;
}

// ---- offset ------------------------------------------------------------------------------------

VCKOpOffset::VCKOpOffset() : VCKOpContourPick("オフセット", kOffsetSteps) {}

// True in the two steps that the picker handles itself. The offset tool passes its events on while
// this holds and treats its own later steps separately.
bool VCKOpContourPick::Picks() const { return At(Step::Idle) || At(Step::Picking); }

const CStepView& VCKOpOffset::StepView() const {
    return Picks() ? VCKOpContourPick::StepView() : VCKOperate::StepView();
}

const int* VCKOpOffset::GetOptionControls(int* count) const {
    static const int kPlace[] = {kOptCoordMode, kOptTraceMode, kOptPlace};
    static const int kFinish[] = {kOptCoordMode, kOptTraceMode, kOptFinish};
    *count = 3;
    if (At(Own::Placed) && m_picked.GetChainCount() == 1) return kPlace;
    const int finish = GetFinishState();
    if (Picks() && finish != -1 && (finish == 1 || m_picked.GetChainCount() == 1)) return kFinish;
    *count = 2;
    // The count of 2 cuts the shared array before its last entry, so no button is shown, for
    // instance when two chains are picked and nothing is open.
    return kFinish;
}

bool VCKOpOffset::OnPoint(const CToolEvent& ev) {
    if (Picks()) return VCKOpContourPick::OnPoint(ev) != 0;
    if (!At(Own::Side)) return true;
    const int n = m_picked.GetPieceCount();
    std::vector<int> order(static_cast<size_t>(n) + 1);
    m_nChainForm = m_picked.OrderPieces(n, order.data());
    m_nSide = m_picked.SideOf(ev.snapped, n, order.data());
    // A click for which SideOf finds neither side still needs a direction, so side 1 is taken.
    if (m_nSide == 0) m_nSide = 1;
    SetLastPoint(ev.snapped);
    // A newly chosen side starts a new series, measured from the picked contour itself.
    m_dAccumulated = 0.0;
    // Pieces that make no one chain keep the tool here.
    if (m_nChainForm > 0) GoTo(Own::Distance);
    return true;
}

// Going back from a placed offset keeps m_dAccumulated, so the next distance continues from the
// last copy: 5 placed, then back and 3 typed, puts the new one 8 from the contour.
bool VCKOpOffset::OnBack(const CToolEvent& ev) {
    if (Picks()) {
        const int r = VCKOpContourPick::OnBack(ev);
        if (At(Step::Idle)) m_dAccumulated = 0.0;
        return r != 0;
    }
    // Back from the side or the distance to picking, the contours kept; from a placed
    // offset to the distance.
    if (At(Own::Placed))
        GoTo(Own::Distance);
    else
        GoTo(Step::Picking);
    return true;
}

bool VCKOpOffset::OnMove(const CToolEvent& ev) {
    if (!Picks()) return true;
    return VCKOpContourPick::OnMove(ev) != 0;
}

bool VCKOpOffset::OnTyped() {
    if (Picks()) return VCKOpContourPick::OnTyped() != 0;
    if (At(Own::Side)) return TypedPointAsClick() != 0;
    double v = 0.0;
    const int code = GetTypedValue(&v, FALSE);
    if (At(Own::Distance)) {
        if (code != kInputOk) {
            ShowInputError(code);
            return false;
        }
        // Distances of 0.0001 or less are ignored and the step stays. Written as a negated
        // comparison, the test turns away a NaN as well.
        if (!(v > 0.0001)) return true;
        m_dDistance = v;
        GoTo(Own::Placed);
        return Place() != 0;
    }
    // Placed: the chain is kept, and an empty line places the next offset one distance
    // further out (as 配置 does); anything typed changes nothing.
    return (code == kInputEmpty ? Place() : 1) != 0;
}

// The picker goes first: finishing an open trace moves its pieces into m_picked and answers 0, so
// the same press finds them here and moves on to asking for the side.
int VCKOpOffset::OnBarControl(int id) {
    if (VCKOpContourPick::OnBarControl(id)) return 1;
    if (id == kOptFinish && Picks() && m_picked.GetPieceCount() > 0) {
        GoTo(Own::Side);
        return 1;
    }
    if (id == kOptPlace && At(Own::Placed)) return Place();
    return 0;
}

// Each copy is computed from the picked contour at the summed distance, not from the copy before:
// a distance of 5 gives copies at 5, 10 and 15.
int VCKOpOffset::Place() {
    const int n = m_picked.GetPieceCount();
    if (n == 0 || !m_pDoc) return 0;
    std::vector<int> order(static_cast<size_t>(n) + 1);
    m_nChainForm = m_picked.OrderPieces(n, order.data());
    m_dAccumulated += m_dDistance;
    // New elements are made in a local list first. The record set works through madeContext, which
    // points at that list, so the three must be declared in this order to be destroyed in the
    // reverse one.
    CVecList made;
    CPieceContext madeContext;
    madeContext.m_pList = &made;
    CContourSet record(&madeContext);
    CDRect box;
    int count = m_picked.Offset(&made, n, order.data(), m_nChainForm, m_nSide, m_dAccumulated,
                                &record, &box);
    if (count <= 0) {
        // Nothing was placed: the next offset starts from the last one that was.
        m_dAccumulated -= m_dDistance;
        return 1;
    }
    // TakeLast takes the new elements out of the local list before it goes out of scope, and they
    // are added to the document in one call.
    AddElements(made.TakeLast(count), kUndoAddElements, &count);
    return 1;
}
