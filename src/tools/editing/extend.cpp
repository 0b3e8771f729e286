/*
 * Moves one end of a line, or the first or last vertex of a polyline, onto a target element the
 * user has picked. Clicks run through three steps: OnPoint takes the target, then the element to
 * change, then, where the target can be met at several points, the one to use. ExtensionPoints
 * does the geometry for single picks and fences alike, and its results wait in m_candidates, which
 * Draw, OnMove and ApplyCandidate share. With a line or guideline target, a press starts a fence
 * and OnRelease decides whether it was one, feeding the result back through OnPoint. After a
 * change the target stays held, so further elements can be picked against it.
 */
#include "tools/editing/extend.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "document/document.h"
#include "elements/line.h"
#include "elements/polyline.h"
#include "elements/solveelements.h"
#include "geometry/intersect.h"
#include "geometry/solvercurve.h"
#include "platform/cmdids.h"
#include "view/view.h"

namespace {

const CStepRow kExtendSteps[] = {
    {"Target", {"伸縮先要素を指定", "伸縮先要素を指定してください。", kPointElement}},
    {"Element", {"伸縮要素を指定", "伸縮要素を指定してください。", kPointElement}},
    {"Destination", {"伸縮先点を指定", "伸縮先点を指定してください。", kPointElement}},
};

bool AcceptsTarget(int type) {
    switch (type) {
        case kVecCLine:
        case kVecLine:
        case kVecCircle:
        case kVecArc:
        case kVecOval:
        case kVecEArc:
        case kVecPolyline:
            return true;
        default:
            return false;
    }
}

bool IsLineLike(int type) { return type == kVecLine || type == kVecCLine; }

// The end of the line that is not `fixed`. Asking for the nearer end separately would
// give the start twice for an indication exactly half way, and the line no direction.
CDPoint OtherEnd(const CVecLine& line, const CDPoint& fixed) {
    // Exact comparison is enough because `fixed` is a copy of one of the line's own ends, as
    // ChooseEndPoint returns it.
    return PointsIdentical(fixed, line.m_ptStart) ? line.m_ptEnd : line.m_ptStart;
}

}  // namespace

// Builds a second point q that gives the working line its direction, then intersects that line
// with the target. A null or unsuitable target leaves *out empty and returns 0, which callers
// treat as nothing to reach.
int ExtensionPoints(const CDPoint& p1, const CDPoint& p2, const CVecElement* target, int mode,
                    std::vector<CDPoint>* out) {
    out->clear();
    if (!target) return 0;
    CDPoint q = p2;
    // The horizontal line keeps p2's x, but when p2 is straight above or below p1 that would
    // collapse it to a point, so it is given a length of 10: p1 (0,0) and p2 (0,5) give q (10,0).
    // Mode 2 does the same with x and y exchanged.
    if (mode == 1) q = CDPoint(p2.x == p1.x ? p1.x + 10.0 : p2.x, p1.y);
    if (mode == 2) q = CDPoint(p1.x, p2.y == p1.y ? p1.y + 10.0 : p2.y);
    const int type = target->GetType();
    if (type == kVecPolyline) {
        const auto* poly = static_cast<const CVecPolyline*>(target);
        const int n = poly->m_nCount;
        // A closed polyline has one more segment, from the last vertex back to the first. With
        // four vertices, i = 3 joins vertex 3 to vertex (3 + 1) % 4 = 0; an open one stops after i
        // = 2.
        const int segments = poly->GetOpenFlag() ? n - 1 : n;
        const CDPoint work[2] = {p1, q};
        for (int i = 0; i < segments; ++i) {
            const CDPoint seg[2] = {poly->m_pVertices[i], poly->m_pVertices[(i + 1) % n]};
            CDPoint c;
            if (IntersectLines(work, seg, &c)) out->push_back(c);
        }
        return static_cast<int>(out->size());
    }
    if (!AcceptsTarget(type)) return 0;
    CVecLine work;
    work.m_ptStart = p1;
    work.m_ptEnd = q;
    CDPoint pts[4];
    std::uint16_t count = 0;
    IntersectElements(&work, target, &count, pts, 0);
    // pts has room for four points, so the reported count is capped before it is used as a range.
    out->assign(pts, pts + std::min<int>(count, 4));
    return static_cast<int>(out->size());
}

namespace {
const CCommandFace kExtendFaces[] = {
    {kCmdEndPointToElement, "指示要素に伸縮"},
    {kCmdEndPointHorizontal, "指示要素に水平"},
    {kCmdEndPointVertical, "指示要素に垂直"},
};
}  // namespace

VCKOpEndPointToElement::VCKOpEndPointToElement()
    : VCKOperate("端点移動", kExtendSteps, kExtendFaces) {}

int VCKOpEndPointToElement::Mode() const {
    if (m_nCommandId == kCmdEndPointHorizontal) return 1;
    if (m_nCommandId == kCmdEndPointVertical) return 2;
    return 0;
}

BOOL VCKOpEndPointToElement::Start(CQvelDoc* doc, int commandId) {
    // TakeTarget takes the first selected element as the target, so a selection left from before
    // the command could be mistaken for the picked one.
    if (doc && doc->m_elements.SelectAll(TRUE, &doc->m_selInfo)) doc->UpdateAllViews();
    return VCKOperate::Start(doc, commandId);
}

int VCKOpEndPointToElement::Draw(CDrawCtx* ctx) {
    if (!IsDisplay(ctx)) return 1;
    if (m_bFence) XorLine(ctx, m_ptFenceStart, m_ptFenceEnd);
    if (At(Step::Destination) && !m_candidates.empty()) XorLine(ctx, m_ptFixed, m_ptMoving);
    return 1;
}

// A click's meaning depends on the step and on m_bFence. OnRelease also calls this with m_bFence
// still set, which is how the end of a drag reaches the branches below.
bool VCKOpEndPointToElement::OnPoint(const CToolEvent& ev) {
    if (!m_pDoc) return false;
    const CDPoint p = ev.cursor;
    switch (StepIs<Step>()) {
        case Step::Target:
            return TakeTarget(p) != 0;
        case Step::Element:
            m_indexes.RemoveAll();
            if (!m_bFence && IsLineLike(m_nTargetType)) {
                // The release decides between a fence and a single pick.
                m_bFence = 1;
                m_ptFenceStart = m_ptFenceEnd = p;
                return true;
            }
            // Reached by a click when the target is no line or guideline, or by the release of a
            // fence that gathered no lines; both are single picks at p.
            m_bFence = 0;
            return TakeElement(p) != 0;
        case Step::Destination:
            // Only OnRelease arrives here with a fence and gathered lines, having moved to this
            // step just before.
            if (m_bFence && m_indexes.GetSize() > 0) {
                ApplyFence();
                return true;
            }
            if (m_candidates.empty()) return true;
            return ApplyCandidate(p) != 0;
    }
    return false;
}

// Returns 0 only when nothing is picked. An unsuitable element is dropped again, along with any
// held target, and the step stays at Target.
int VCKOpEndPointToElement::TakeTarget(const CDPoint& p) {
    CVecList& list = m_pDoc->m_elements;
    m_bFence = 0;
    if (!list.PickToggle(p, FALSE, &m_pDoc->m_selInfo)) return 0;
    int index = -1;
    CVecElement* e = list.GetFirstSelected(&index);
    if (e && AcceptsTarget(e->GetType())) {
        Hold(0, e, Step::Target);
        m_nTargetType = e->GetType();
        GoTo(Step::Element);
        m_pDoc->UpdateAllViews();
        return 1;
    }
    list.SelectAll(TRUE, &m_pDoc->m_selInfo);
    Release(0);
    m_nTargetType = -1;
    return 1;
}

// Picks the line or polyline at p and works out which end stays and which moves. The candidates
// are found before the index is stored, so an element that cannot reach the target never enters
// m_indexes.
int VCKOpEndPointToElement::TakeElement(const CDPoint& p) {
    CDPoint ends[2];
    const int index = PickLineIndex(p, ends, 1);
    if (index < 0) return 0;
    m_candidates.clear();
    CVecElement* e = m_pDoc->m_elements.GetAt(index);
    if (e->GetType() == kVecLine) {
        const auto* line = static_cast<const CVecLine*>(e);
        m_ptFixed = ChooseEndPoint(p, line->m_ptStart, line->m_ptEnd, 1);
        m_ptMoving = OtherEnd(*line, m_ptFixed);
    } else if (e->GetType() == kVecPolyline) {
        const auto* poly = static_cast<const CVecPolyline*>(e);
        const int n = poly->m_nCount;
        if (n < 2) return 0;
        const CDPoint* v = poly->m_pVertices;
        const double d0 = std::hypot(p.x - v[0].x, p.y - v[0].y);
        const double dn = std::hypot(p.x - v[n - 1].x, p.y - v[n - 1].y);
        // The nearer outer vertex moves and its neighbour stays; a tie moves the last. For (0,0),
        // (10,0), (20,0) picked at (18,0), d0 is 18 and dn is 2, so (20,0) moves and (10,0) is
        // fixed.
        m_bMovesLast = dn <= d0;
        m_ptFixed = m_bMovesLast ? v[n - 2] : v[1];
        m_ptMoving = m_bMovesLast ? v[n - 1] : v[0];
    } else {
        return 0;
    }
    if (ExtensionPoints(m_ptFixed, m_ptMoving, Target(), Mode(), &m_candidates) == 0) {
        // Nothing to reach: clicks change nothing until the user steps back.
        GoTo(Step::Destination);
        return 1;
    }
    m_indexes.Add(static_cast<UINT>(index));
    GoTo(Step::Destination);
    // Two unbounded lines cross at one point at most, so there is nothing to choose and the change
    // is made at once. Other targets may offer several points, so the nearest is only previewed
    // until the next click.
    if (IsLineLike(m_nTargetType)) return ApplyCandidate(p);
    m_ptMoving = m_candidates[NearestCandidateIndex(p, static_cast<int>(m_candidates.size()),
                                                    m_candidates.data(), nullptr)];
    return 1;
}

// Moves the picked end to the candidate nearest q as one undo step. If the undo step cannot begin,
// the element is left unchanged, but the pick is still ended by AfterChange.
int VCKOpEndPointToElement::ApplyCandidate(const CDPoint& q) {
    if (m_indexes.GetSize() == 0) return 1;
    m_ptMoving = m_candidates[NearestCandidateIndex(q, static_cast<int>(m_candidates.size()),
                                                    m_candidates.data(), nullptr)];
    int index = static_cast<int>(m_indexes[0]);
    CVecElement* e = m_pDoc->m_elements.GetAt(index);
    if (e->GetType() == kVecLine || e->GetType() == kVecPolyline) {
        if (m_pDoc->m_undo.Begin(kUndoOneElement, &index)) {
            if (e->GetType() == kVecLine) {
                auto* line = static_cast<CVecLine*>(e);
                // The fixed end becomes the start, so a line picked near its start is reversed:
                // (0,0)-(10,0) reaching (-5,0) is stored as (10,0)-(-5,0).
                line->m_ptStart = m_ptFixed;
                line->m_ptEnd = m_ptMoving;
            } else {
                auto* poly = static_cast<CVecPolyline*>(e);
                // Which end moves is kept from the pick: with three vertices the fixed
                // end of either is the middle vertex and cannot tell them apart.
                const int at = m_bMovesLast ? poly->m_nCount - 1 : 0;
                poly->SetVertex(at, m_ptMoving.x, m_ptMoving.y);
            }
            m_pDoc->m_undo.End(1);
            m_pDoc->SetModifiedFlag(kDocModified);
        }
    }
    AfterChange();
    return 1;
}

// Changes all gathered lines in one undo step. The cast to CVecLine relies on OnRelease having put
// only plain lines in m_indexes.
void VCKOpEndPointToElement::ApplyFence() {
    if (m_pDoc->m_undo.Begin(kUndoElementList, &m_indexes)) {
        std::vector<CDPoint> at, reach;
        for (int i = 0; i < m_indexes.GetSize(); ++i) {
            auto* line =
                static_cast<CVecLine*>(m_pDoc->m_elements.GetAt(static_cast<int>(m_indexes[i])));
            // Here the line plays the target, to find where the fence crosses it; the end nearer
            // that crossing moves. A line (0,0)-(10,0) crossed at x = 7 keeps (0,0), and with a
            // vertical target at x = 12 ends at (12,0). Lines without a crossing are skipped
            // unchanged.
            if (ExtensionPoints(m_ptFenceStart, m_ptFenceEnd, line, 0, &at) == 0) continue;
            const CDPoint fixed = ChooseEndPoint(at[0], line->m_ptStart, line->m_ptEnd, 1);
            const CDPoint moving = OtherEnd(*line, fixed);
            if (ExtensionPoints(fixed, moving, Target(), Mode(), &reach) == 0) continue;
            line->m_ptStart = fixed;
            // Fences start only for line and guideline targets, so reach holds a single point.
            line->m_ptEnd = reach[0];
        }
        m_pDoc->m_undo.End(1);
        m_pDoc->SetModifiedFlag(kDocModified);
    }
    m_bFence = 0;
    AfterChange();
}

// Everything gathered so far was measured against the target, so it is dropped together with it.
void VCKOpEndPointToElement::OnHeldVanished(int) {
    m_nTargetType = -1;
    m_indexes.RemoveAll();
    m_candidates.clear();
    m_bFence = 0;
}

void VCKOpEndPointToElement::OnDocumentChanged() {
    if (!CheckHeld() || At(Step::Target) || At(Step::Element)) return;
    // The lines taken for the change are known by their places, which an undo, a delete
    // or a paste may have moved: they are picked again.
    m_indexes.RemoveAll();
    m_candidates.clear();
    m_bFence = 0;
    GoTo(Step::Element);
    Refresh(TRUE);
}

// Clears the pick but not the target, and returns to the Element step ready for the next one.
void VCKOpEndPointToElement::AfterChange() {
    m_candidates.clear();
    for (int i = 0; i < m_indexes.GetSize(); ++i)
        m_pDoc->m_elements.Deselect(static_cast<int>(m_indexes[i]), &m_pDoc->m_selInfo);
    m_indexes.RemoveAll();
    GoTo(Step::Element);
    m_pDoc->UpdateAllViews();
}

bool VCKOpEndPointToElement::OnRelease(const CToolEvent& ev) {
    if (!m_bFence || !m_pDoc) return false;
    // Draw reads m_bFence and the fence's ends, and an XOR line is removed by drawing it again in
    // the same place. This toggle must therefore come before those change, and its partner after
    // m_bFence is cleared.
    ToggleRubberBand();
    SetBusy(TRUE);
    m_ptFenceEnd = ev.cursor;
    CVecList& list = m_pDoc->m_elements;
    list.SelectByFence(m_ptFenceStart, m_ptFenceEnd, FALSE, &m_pDoc->m_selInfo);
    m_indexes.RemoveAll();
    std::vector<int> others;
    int index = -1;
    for (CVecElement* e = list.GetFirstSelected(&index); e; e = list.GetNextSelected(&index)) {
        // The fence may catch the target too; it must not be changed against itself, and it stays
        // selected.
        if (e == Target()) continue;
        if (e->GetType() == kVecLine)
            m_indexes.Add(static_cast<UINT>(index));
        else
            others.push_back(index);
    }
    // Deselecting waits until the walk is over, so the selection is not altered while it is being
    // stepped through.
    for (int i : others) list.Deselect(i, &m_pDoc->m_selInfo);
    SetBusy(FALSE);
    // The release goes on as a click at the fence's end, taken as it lies.
    CToolEvent release = TypedEvent(m_ptFenceEnd);
    release.client = ev.client;
    // A press and release on the same spot is a pick, not a fence: a fence of no length
    // would gather the picked line itself and then find no crossing to change it by.
    if (PointsIdentical(m_ptFenceStart, m_ptFenceEnd)) {
        for (int i = 0; i < m_indexes.GetSize(); ++i)
            list.Deselect(static_cast<int>(m_indexes[i]), &m_pDoc->m_selInfo);
        m_indexes.RemoveAll();
    }
    // Gathered lines send the release to ApplyFence. With none the step stays at Element, and the
    // release becomes a single pick, which can still take a polyline.
    if (m_indexes.GetSize() > 0) GoTo(Step::Destination);
    OnPoint(release);
    m_bFence = 0;
    ToggleRubberBand();
    Refresh(TRUE);
    return true;
}

bool VCKOpEndPointToElement::OnMove(const CToolEvent& ev) {
    if (m_bFence) m_ptFenceEnd = ev.cursor;
    if (!m_candidates.empty())
        m_ptMoving = m_candidates[NearestCandidateIndex(
            ev.cursor, static_cast<int>(m_candidates.size()), m_candidates.data(), nullptr)];
    return true;
}

// Going back to Element gives up only the picked element; going back to Target also releases the
// target and resets the selection.
void VCKOpEndPointToElement::BackTo(Step step) {
    GoTo(step);
    m_candidates.clear();
    if (m_indexes.GetSize() > 0) {
        for (int i = 0; i < m_indexes.GetSize(); ++i)
            m_pDoc->m_elements.Deselect(static_cast<int>(m_indexes[i]), &m_pDoc->m_selInfo);
        m_indexes.RemoveAll();
        m_pDoc->UpdateAllViews();
    }
    if (step == Step::Target) {
        Release(0);
        m_nTargetType = -1;
        m_bFence = 0;
        m_pDoc->m_elements.SelectAll(TRUE, &m_pDoc->m_selInfo);
        m_pDoc->UpdateAllViews();
    }
}

bool VCKOpEndPointToElement::OnBack(const CToolEvent& /*ev*/) {
    if (At(Step::Target) || !m_pDoc) return false;
    BackTo(At(Step::Destination) ? Step::Element : Step::Target);
    return true;
}
