/*
 * Two tools for polylines: one changes a chosen polyline by dragging, typed menu commands and
 * double clicks, the other breaks one up into single lines. The edit tool holds its polyline
 * between events and looks it up through Polyline(), which also refreshes m_nPolyline, so that
 * position is current only right after the call. Vertex changes and opening or closing run through
 * Change(), which wraps them in one undo step. Splitting and exploding replace the element itself
 * and therefore handle undo, list and selection on their own.
 */
#include "tools/editing/polyedit.h"

#include <algorithm>
#include <iterator>
#include <memory>

#include "document/document.h"
#include "elements/line.h"
#include "elements/polyline.h"
#include "geometry/geometry.h"
#include "platform/cmdids.h"
#include "platform/msgbox.h"
#include "tools/editing/endpoint.h"
#include "tools/framework/vertexmarks.h"
#include "view/view.h"

namespace {

// Once a polyline is chosen every step asks the same.
constexpr CStepView kDragView{
    "点をドラッグ", "点をドラッグして移動してください。右クリックでメニューが表示されます。",
    kPointFree};
constexpr CStepRow kRowChoose{
    "Choose", {"ポリラインを選択", "ポリラインを選択してください。", kPointElement}};
const CStepRow kEditSteps[] = {
    kRowChoose,
    {"Chosen", kDragView},
    {"Drag", kDragView},
    {"MenuMove", kDragView},
};
const CStepRow kExplodeSteps[] = {
    kRowChoose,
    {"Confirm", {"ポリラインを選択", "ポリラインを選択してください。", kPointFree}},
};

// The segment nearest p, the closing one of a closed polyline included.
int NearestSegmentOf(const CVecPolyline& poly, const CDPoint& p) {
    // An open polyline has one segment fewer than vertices. With 4 vertices the closed one has a
    // fourth segment, from vertex 3 to (3 + 1) % 4 = 0. On a tie the earlier segment wins, and 0
    // comes back when there is no segment.
    const int n = poly.m_nCount;
    const int segments = poly.GetOpenFlag() ? n - 1 : n;
    int best = 0;
    double d = 3.4e38;
    for (int s = 0; s < segments; ++s) {
        const double ds =
            PointSegmentDistance(poly.m_pVertices[s], poly.m_pVertices[(s + 1) % n], p, nullptr);
        if (ds < d) {
            d = ds;
            best = s;
        }
    }
    return best;
}

// Gives null for a position outside the list or an element of another type, so callers can pass -1
// for none or a position that may be out of date.
CVecPolyline* PolylineAtIndex(CQvelDoc* doc, int index) {
    if (!doc || index < 0 || index >= doc->m_elements.GetCount()) return nullptr;
    CVecElement* e = doc->m_elements.GetAt(index);
    return e && e->GetType() == kVecPolyline ? static_cast<CVecPolyline*>(e) : nullptr;
}

void DrawMarks(CDrawCtx* ctx, const CPen& dotted, const CVecPolyline* poly) {
    if (poly) DrawVertexMarks(ctx, dotted, poly->m_pVertices, poly->m_nCount);
}

}  // namespace

// ---- edit -----------------------------------------------------------------------------------

VCKOpPolylineEdit::VCKOpPolylineEdit() : VCKOperate("ポリライン編集", kEditSteps) {}

VCKOpPolylineEdit::~VCKOpPolylineEdit() { StopTimer(); }

// Writes the position found into m_nPolyline as a side effect. Code that compares or uses
// m_nPolyline has to call this first, as elements added or removed elsewhere may have moved the
// polyline.
CVecPolyline* VCKOpPolylineEdit::Polyline() const {
    int index = -1;
    CVecElement* e = HeldElement(0, &index);
    m_nPolyline = index;
    return e && e->GetType() == kVecPolyline ? static_cast<CVecPolyline*>(e) : nullptr;
}

int VCKOpPolylineEdit::ChosenIndex() const {
    Polyline();
    return m_nPolyline;
}

// Any position without a polyline, such as the -1 passed by OnPoint and OnBack, gives up the held
// one.
void VCKOpPolylineEdit::Choose(int index) {
    CVecPolyline* poly = PolylineAtIndex(m_pDoc, index);
    if (poly)
        Hold(0, poly, Step::Choose);
    else
        Release(0);
    m_nPolyline = poly ? index : -1;
}

// A drag or a pending timer makes no sense without the polyline, so both end here.
void VCKOpPolylineEdit::OnHeldVanished(int) {
    m_nPolyline = -1;
    m_bDragging = 0;
    StopTimer();
    if (m_pDoc) m_pDoc->UpdateAllViews();
}

// A position without a polyline changes nothing. Otherwise a drag or a menu move under way is
// dropped without touching a vertex, while a tool still at Choose keeps its step.
void VCKOpPolylineEdit::FollowPolyline(int index) {
    if (!PolylineAtIndex(m_pDoc, index)) return;
    Choose(index);
    if (!At(Step::Choose)) GoTo(Step::Chosen);
    m_bDragging = 0;
}

int VCKOpPolylineEdit::Draw(CDrawCtx* ctx) {
    if (At(Step::Choose) || !IsDisplay(ctx)) return 1;
    const CVecPolyline* poly = Polyline();
    if (!poly || poly->m_nCount < 1) return 1;
    DrawMarks(ctx, Settings().m_ColorTable.m_DottedPen, poly);
    if (At(Step::Chosen) || !m_bDragging) return 1;
    const int n = poly->m_nCount;
    const bool closed = !poly->GetOpenFlag();
    // Lines run from the cursor to the neighbours of the dragged vertex. For vertex 0 of 4, a
    // closed polyline gives (0 + 4 - 1) % 4 = 3 and 1; an open one has no neighbour before it and
    // gets only the line to 1.
    if (m_nVertex > 0 || closed)
        XorLine(ctx, m_ptCurrent, poly->m_pVertices[(m_nVertex + n - 1) % n]);
    if (m_nVertex < n - 1 || closed)
        XorLine(ctx, m_ptCurrent, poly->m_pVertices[(m_nVertex + 1) % n]);
    return 1;
}

void VCKOpPolylineEdit::StopTimer() {
    if (!m_nTimer) return;
    if (CToolShell* shell = Shell()) shell->KillTimer(m_nTimer);
    m_nTimer = 0;
}

void VCKOpPolylineEdit::ArmDoubleClick() {
    // A double click within the double-click time of choosing the polyline deletes nothing.
    StopTimer();
    m_bTimerFired = 0;
    // With no shell there is no timer to wait for, so double clicks count at once.
    CToolShell* shell = Shell();
    if (!shell) {
        m_bTimerFired = 1;
        return;
    }
    // The callback holds the tool's pointer, which is why the destructor stops the timer. It
    // clears m_nTimer first, so that StopTimer does not kill an id that has already run out.
    m_nTimer = shell->StartTimer(shell->GetDoubleClickTime(), FALSE, [this] {
        m_nTimer = 0;
        m_bTimerFired = 1;
    });
}

// Runs one change of the polyline as a single undo step. The step is opened before the change,
// with the position Polyline() has just refreshed; if it cannot be opened, the polyline is left as
// it is.
template <class F>
void VCKOpPolylineEdit::Change(F change) {
    CVecPolyline* poly = Polyline();
    int index = m_nPolyline;
    if (!poly || !m_pDoc->m_undo.Begin(kUndoEditPolyline, &index)) return;
    m_pDoc->SetModifiedFlag(kDocModified);
    change(*poly);
    m_pDoc->m_undo.End(1);
}

void VCKOpPolylineEdit::AfterChange() {
    GoTo(Step::Chosen);
    m_bDragging = 0;
    m_pDoc->UpdateAllViews();
}

bool VCKOpPolylineEdit::OnPoint(const CToolEvent& ev) {
    if (!m_pDoc) return false;
    m_ptCurrent = ev.snapped;
    SetLastPoint(m_ptCurrent);
    // The second half of the menu's move: the vertex was chosen when the command ran, and this
    // click says where it goes.
    if (At(Step::MenuMove)) {
        Change([this](CVecPolyline& p) { p.SetVertex(m_nVertex, m_ptCurrent.x, m_ptCurrent.y); });
        AfterChange();
    } else {
        // The selection is emptied before PickToggle, so that a click on a polyline already
        // selected picks it again instead of toggling it off.
        m_pDoc->ClearSelection(FALSE);
        int index = -1;
        if (GetElementTypeAt(m_ptCurrent, &index) == kVecPolyline) {
            if (m_pDoc->m_elements.PickToggle(m_ptCurrent, FALSE, &m_pDoc->m_selInfo)) {
                // Polyline() stands first because it refreshes the m_nPolyline compared next. A
                // press on the chosen polyline starts a drag; a press on another one only chooses
                // that.
                if (Polyline() && index == m_nPolyline && !At(Step::Choose)) {
                    m_ptPress = m_ptCurrent;
                    m_bDragging = 1;
                    GoTo(Step::Drag);
                    m_nVertex = NearestVertexOf(*Polyline(), m_ptCurrent);
                } else {
                    Choose(index);
                    ArmDoubleClick();
                    GoTo(Step::Chosen);
                    m_pDoc->UpdateAllViews();
                }
            }
        } else {
            m_bTimerFired = 0;
            Choose(-1);
            GoTo(Step::Choose);
            m_pDoc->UpdateAllViews();
        }
    }
    return true;
}

bool VCKOpPolylineEdit::OnRelease(const CToolEvent& ev) {
    if (!m_pDoc || At(Step::Choose)) return false;
    // The rubber band is drawn by inverting, so it has to be taken away with the old point and
    // step before these change, and is put back at the end.
    ToggleRubberBand();
    m_ptCurrent = ev.snapped;
    SetLastPoint(m_ptCurrent);
    if (At(Step::Drag)) {
        // Press and release at the same point is a plain click: no vertex moves and no undo step
        // is made.
        if (!PointsIdentical(m_ptCurrent, m_ptPress))
            Change(
                [this](CVecPolyline& p) { p.SetVertex(m_nVertex, m_ptCurrent.x, m_ptCurrent.y); });
        AfterChange();
    }
    ToggleRubberBand();
    Refresh(TRUE);
    return true;
}

bool VCKOpPolylineEdit::OnMove(const CToolEvent& ev) {
    if (m_bDragging) m_ptCurrent = ev.snapped;
    return true;
}

bool VCKOpPolylineEdit::OnDoubleClick(const CToolEvent& /*ev*/) {
    // The timer flag keeps the double click that chose the polyline from also deleting a vertex.
    if (!m_pDoc || !m_bTimerFired || !Polyline()) return false;
    ToggleRubberBand();
    const int v = NearestVertexOf(*Polyline(), m_ptCurrent);
    Change([v](CVecPolyline& p) { p.RemoveVertex(v); });
    AfterChange();
    ToggleRubberBand();
    Refresh(TRUE);
    return true;
}

bool VCKOpPolylineEdit::OnBack(const CToolEvent& ev) {
    if (!m_pDoc || At(Step::Choose)) return false;
    // The point of the right click is kept, because the menu commands look for the nearest vertex
    // or segment from it.
    m_ptCurrent = ev.snapped;
    int index = -1;
    if (At(Step::Chosen) && GetElementTypeAt(m_ptCurrent, &index) == kVecPolyline && Polyline() &&
        index == m_nPolyline) {
        if (CToolShell* shell = Shell()) {
            POINT screen = ev.client;
            if (m_pView && m_pView->GetWindow())
                screen = m_pView->GetWindow()->ClientToScreen(screen);
            // The menu's commands work on the tool while the menu is open: it is not busy
            // then, so that they find it as they would outside the menu.
            SetBusy(FALSE);
            shell->TrackContextMenu(kMenuPolylineEdit, screen);
            SetBusy(TRUE);
        }
        return true;
    }
    m_bDragging = 0;
    // Back from a drag or the menu's move to the chosen polyline; from there to choosing.
    if (At(Step::Drag) || At(Step::MenuMove)) {
        GoTo(Step::Chosen);
    } else {
        // From the chosen polyline the tool goes back to choosing, and both the held polyline and
        // the selection are dropped.
        GoTo(Step::Choose);
        Choose(-1);
        m_pDoc->ClearSelection(FALSE);
    }
    m_pDoc->UpdateAllViews();
    return true;
}

bool VCKOpPolylineEdit::OnTyped() {
    CDPoint p;
    if (!TakeTypedPoint(&p)) return false;
    m_ptCurrent = p;
    if (At(Step::Choose)) {
        m_pDoc->ClearSelection(FALSE);
        int index = -1;
        if (GetElementTypeAt(p, &index) == kVecPolyline &&
            m_pDoc->m_elements.PickToggle(p, FALSE, &m_pDoc->m_selInfo)) {
            m_nPolyline = index;
            GoTo(Step::Chosen);
            m_pDoc->UpdateAllViews();
        }
    }
    return true;
}

BOOL VCKOpPolylineEdit::OnUpdateCommand(UINT id, BOOL* enabled, BOOL* checked) {
    // The tool answers for the whole range of ids from kCmdVertexMove to kCmdPolylineSplit, so the
    // menu's commands must stay within it.
    if (id < static_cast<UINT>(kCmdVertexMove) || id > static_cast<UINT>(kCmdPolylineSplit))
        return FALSE;
    if (enabled) *enabled = TRUE;
    const CVecPolyline* poly = Polyline();
    if (checked) {
        *checked = FALSE;
        if (poly && id == static_cast<UINT>(kCmdPolylineOpen)) *checked = poly->GetOpenFlag() != 0;
        if (poly && id == static_cast<UINT>(kCmdPolylineClose)) *checked = poly->GetOpenFlag() == 0;
    }
    return TRUE;
}

BOOL VCKOpPolylineEdit::SplitPolyline(int k) {
    const CVecPolyline* whole = Polyline();
    if (!whole) return FALSE;
    std::unique_ptr<CVecPolyline> parts[2];
    for (auto& part : parts) {
        part = std::make_unique<CVecPolyline>();
        part->m_nLayer = whole->m_nLayer;
        part->m_nColor = whole->m_nColor;
        part->m_nLineType = whole->m_nLineType;
        part->m_nWidthClass = whole->m_nWidthClass;
        part->m_dWidth = whole->m_dWidth;
        std::copy(std::begin(whole->m_nReserved), std::end(whole->m_nReserved), part->m_nReserved);
        part->SetOpenFlag(1);
    }
    // Vertex k goes into both parts, so they still meet there. An open polyline of 5 split at 2
    // gives 0-1-2 and 2-3-4. A closed one of 4 split at 1 gives 0-1 and 1-2-3-0, vertex 0 being
    // added again in place of the closing segment.
    const int n = whole->m_nCount;
    for (int i = 0; i <= k; ++i)
        parts[0]->AddVertex(whole->m_pVertices[i].x, whole->m_pVertices[i].y, TRUE);
    for (int i = k; i < n; ++i)
        parts[1]->AddVertex(whole->m_pVertices[i].x, whole->m_pVertices[i].y, TRUE);
    if (!whole->GetOpenFlag())
        parts[1]->AddVertex(whole->m_pVertices[0].x, whole->m_pVertices[0].y, TRUE);
    for (auto& part : parts) {
        if (m_pDoc->m_elements.Add(std::move(part)) <= 0) return FALSE;
    }
    return TRUE;
}

BOOL VCKOpPolylineEdit::OnCmdMsg(UINT id, int code) {
    if (code != 0 || id < static_cast<UINT>(kCmdVertexMove) ||
        id > static_cast<UINT>(kCmdPolylineSplit))
        return FALSE;
    CVecPolyline* poly = Polyline();
    // The command counts as handled even with no polyline chosen, and nothing happens then.
    if (!m_pDoc || !poly) return TRUE;
    ToggleRubberBand();
    switch (static_cast<int>(id)) {
        // Only picks the vertex and starts the preview; the next click, in OnPoint, sets its new
        // place.
        case kCmdVertexMove:
            m_nVertex = NearestVertexOf(*poly, m_ptCurrent);
            GoTo(Step::MenuMove);
            m_bDragging = 1;
            break;
        case kCmdVertexAdd: {
            const int s = NearestSegmentOf(*poly, m_ptCurrent);
            Change([this, s](CVecPolyline& p) {
                // The new vertex goes between the ends of segment s. For the closing segment of 4
                // vertices s is 3, so it is added at position 4, behind the last one.
                p.InsertVertex(s + 1, m_ptCurrent.x, m_ptCurrent.y);
            });
            AfterChange();
            break;
        }
        case kCmdVertexDelete:
            Change([this](CVecPolyline& p) { p.RemoveVertex(NearestVertexOf(p, m_ptCurrent)); });
            AfterChange();
            break;
        case kCmdPolylineOpen:
        case kCmdPolylineClose:
            Change([id](CVecPolyline& p) {
                p.SetOpenFlag(id == static_cast<UINT>(kCmdPolylineOpen) ? 1 : 0);
            });
            m_pDoc->UpdateAllViews();
            break;
        case kCmdPolylineSplit: {
            // The first vertex cannot be a split point, nor can the last of an open polyline, as
            // one part would be a single vertex. On a closed one the last is allowed: of 4
            // vertices, 3 gives 0-1-2-3 and 3-0.
            const int k = NearestVertexOf(*poly, m_ptCurrent);
            const char* refusal = k == 0 ? "始点での分割は出来ません"
                                  : (k == poly->m_nCount - 1 && poly->GetOpenFlag())
                                      ? "終点での分割は出来ません"
                                      : nullptr;
            // Leaves the switch rather than the method, so that the rubber band removed above is
            // drawn again.
            if (refusal) {
                MessageBoxUtf8(refusal, MB_ICONEXCLAMATION);
                break;
            }
            // The position is noted before the parts are added; TakeAt removes the whole polyline
            // by it afterwards.
            const int whole = m_nPolyline;
            if (!m_pDoc->m_undo.Begin(kUndoSplitPolyline, poly)) break;
            const BOOL split = SplitPolyline(k);
            if (split) {
                // The step keeps its own copy of the whole polyline; only the polyline goes,
                // whatever else is selected.
                m_pDoc->m_elements.TakeAt(whole).reset();
                m_pDoc->m_elements.RebuildSelInfo(&m_pDoc->m_selInfo);
            }
            m_pDoc->m_undo.End(split);
            m_pDoc->SetModifiedFlag(kDocModified);
            GoTo(Step::Chosen);
            Choose(m_pDoc->m_elements.GetCount() - 1);
            m_pDoc->m_elements.Select(m_nPolyline, &m_pDoc->m_selInfo);
            m_pDoc->UpdateAllViews();
            break;
        }
        default:
            break;
    }
    ToggleRubberBand();
    Refresh(TRUE);
    return TRUE;
}

// ---- decomposition ------------------------------------------------------------------------

VCKOpPolylineExplode::VCKOpPolylineExplode() : VCKOperate("ポリライン分解", kExplodeSteps) {}

int VCKOpPolylineExplode::Draw(CDrawCtx* ctx) {
    if (At(Step::Confirm) && IsDisplay(ctx)) DrawMarks(ctx, Settings().m_ColorTable.m_DottedPen, PolylineAtIndex(m_pDoc, m_nPolyline));
    return 1;
}

bool VCKOpPolylineExplode::OnPoint(const CToolEvent& ev) {
    if (!m_pDoc) return false;
    const CDPoint p = ev.snapped;
    m_pDoc->ClearSelection(FALSE);
    int index = -1;
    if (GetElementTypeAt(p, &index) != kVecPolyline) return false;
    SetLastPoint(p);
    m_pDoc->SelectElement(index);
    m_nPolyline = index;
    // The step changes and the views are redrawn before the question, so the user sees the vertex
    // marks of the polyline it is about.
    GoTo(Step::Confirm);
    m_pDoc->UpdateAllViews();
    const int answer = MessageBoxUtf8("選択したポリラインを直線に分解します。\nよろしいですか？",
                                      MB_OKCANCEL | MB_ICONQUESTION);
    // Looked up again after the message box, which handles messages while it is open, so the list
    // may have changed meanwhile.
    CVecPolyline* poly = PolylineAtIndex(m_pDoc, index);
    if (answer != IDOK || !poly) {
        GoTo(Step::Choose);
        m_pDoc->ClearSelection(FALSE);
        m_pDoc->UpdateAllViews();
        return true;
    }
    // The copy serves as source for the new lines and for the undo step after the polyline has
    // left the list, so it must live until the end of the method.
    std::unique_ptr<CVecElement> copy(poly->Clone());
    if (!copy) return true;
    // The copy was made from a selected element and must not carry that state into the undo step.
    copy->m_nFlags &= ~kElemSelected;
    const auto& c = static_cast<const CVecPolyline&>(*copy);
    // The step keeps its own copy; the polyline itself goes, and nothing else.
    const std::unique_ptr<CVecElement> gone =
        m_pDoc->m_elements.TakeAt(m_pDoc->m_elements.IndexOf(poly));
    m_pDoc->m_elements.RebuildSelInfo(&m_pDoc->m_selInfo);
    m_pDoc->SetModifiedFlag(kDocModified);
    const BOOL recorded = m_pDoc->m_undo.Begin(kUndoExplodePolyline, copy.get());
    const int n = c.m_nCount;
    // A closed polyline of 4 vertices gives 4 lines, the last from vertex 3 back to (3 + 1) % 4 =
    // 0; an open one gives 3.
    const int lines = c.GetOpenFlag() ? n - 1 : n;
    for (int i = 0; i < lines; ++i) {
        auto line = std::make_unique<CVecLine>();
        line->m_ptStart = c.m_pVertices[i];
        line->m_ptEnd = c.m_pVertices[(i + 1) % n];
        line->m_nLineType = c.m_nLineType;
        line->m_nWidthClass = c.m_nWidthClass;
        line->m_nLayer = c.m_nLayer;
        line->m_nColor = c.m_nColor;
        line->m_dWidth = c.m_dWidth;
        // A line the full list refuses is lost; the others still go in.
        std::ignore = m_pDoc->m_elements.Add(std::move(line));
    }
    // Closed after the last line, so that one undo covers the whole decomposition.
    if (recorded) m_pDoc->m_undo.End(1);
    GoTo(Step::Choose);
    m_pDoc->UpdateAllViews();
    return true;
}
