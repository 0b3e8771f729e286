#include "tools/editing/join.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "document/document.h"
#include "document/undo.h"
#include "elements/line.h"
#include "elements/polyline.h"
#include "geometry/geometry.h"
#include "platform/cmdids.h"
#include "platform/strings.h"
#include "settings/settings.h"
#include "tools/drawing/drawcircle.h"
#include "tools/framework/vertexmarks.h"
#include "view/view.h"

namespace {

const CStepRow kJoinSteps[] = {
    {"First", {"連結元点を指定", "連結元点を指定してください。", kPointFree}},
    {"Second", {"連結先点を指定", "連結先点を指定してください。", kPointFree}},
};

// The vertices of a line or polyline, in stored order.
std::vector<CDPoint> Vertices(const CVecElement* e) {
    if (e->GetType() == kVecLine) {
        const auto* l = static_cast<const CVecLine*>(e);
        return {l->m_ptStart, l->m_ptEnd};
    }
    const auto* p = static_cast<const CVecPolyline*>(e);
    return std::vector<CDPoint>(p->m_pVertices, p->m_pVertices + p->m_nCount);
}

// The index of the last vertex of a line or polyline.
int LastEnd(const CVecElement* e) {
    return e->GetType() == kVecPolyline ? static_cast<const CVecPolyline*>(e)->m_nCount - 1 : 1;
}

// Two elements that already meet at an end are joined there when the clicked ends would
// lose one of them: a click half way along a line counts as its far end, and when that far
// end is the point the first element is joined at, the result would lie over the first
// element and the second would be gone; two lines whose far ends meet would become a line
// of no length.
void MeetingEnds(const CVecElement* first, const CVecElement* second, int* firstEnd,
                 int* secondEnd) {
    const int lastA = LastEnd(first), lastB = LastEnd(second);
    const int a = *firstEnd == 0 ? 0 : lastA, aFar = a == 0 ? lastA : 0;
    const int b = *secondEnd == 0 ? 0 : lastB, bFar = b == 0 ? lastB : 0;
    const auto meet = [&](int i, int j) {
        return PointsEqual(VCKOpJoin::GetVertex(first, i), VCKOpJoin::GetVertex(second, j));
    };
    if (meet(a, b)) return;
    const bool lines = first->GetType() == kVecLine && second->GetType() == kVecLine;
    if (meet(a, bFar)) {
        *secondEnd = bFar;
    } else if (meet(aFar, b)) {
        *firstEnd = aFar == 0 ? 0 : 1;
    } else if (lines && meet(aFar, bFar)) {
        *firstEnd = aFar == 0 ? 0 : 1;
        *secondEnd = bFar;
    }
}

double HeightOf(const CVecElement* e) {
    return e->GetType() == kVecPolyline ? static_cast<const CVecPolyline*>(e)->GetHeight() : 0.0;
}

}  // namespace

VCKOpJoin::VCKOpJoin() : VCKOperate("連結", kJoinSteps) {}

int VCKOpJoin::NearerEnd(const CDPoint& p, const CVecElement* e) {
    if (!e) return -1;
    const auto nearerFirst = [&p](const CDPoint& a, const CDPoint& b) {
        return std::hypot(p.x - a.x, p.y - a.y) < std::hypot(p.x - b.x, p.y - b.y);
    };
    if (e->GetType() == kVecLine) {
        const auto* l = static_cast<const CVecLine*>(e);
        return nearerFirst(l->m_ptStart, l->m_ptEnd) ? 0 : 1;
    }
    if (e->GetType() != kVecPolyline) return -1;
    const auto* pl = static_cast<const CVecPolyline*>(e);
    if (!pl->GetOpenFlag() || pl->m_nCount < 2) return -1;
    const int last = pl->m_nCount - 1;
    return nearerFirst(pl->m_pVertices[0], pl->m_pVertices[last]) ? 0 : last;
}

CDPoint VCKOpJoin::GetVertex(const CVecElement* e, int i) {
    if (!e) return CDPoint(0, 0);
    if (e->GetType() == kVecLine) {
        const auto* l = static_cast<const CVecLine*>(e);
        return i == 0 ? l->m_ptStart : l->m_ptEnd;
    }
    if (e->GetType() == kVecPolyline) {
        const auto* pl = static_cast<const CVecPolyline*>(e);
        if (i >= 0 && i < pl->m_nCount) return pl->m_pVertices[i];
    }
    return CDPoint(0, 0);
}

CVecElement* VCKOpJoin::First() {
    CVecElement* e = HeldElement(0, &m_nFirst);
    return e && (e->GetType() == kVecLine || e->GetType() == kVecPolyline) ? e : nullptr;
}

void VCKOpJoin::OnDocumentChanged() {
    if (!CheckHeld() || !At(Step::Second)) return;
    const CVecElement* first = First();
    if (first && first->IsSelected()) return;
    // The pick shows as the first element's selection; with the selection gone the pick
    // goes too, and its marks with it.
    Release(0);
    GoTo(Step::First);
    Refresh(TRUE);
    if (m_pDoc) m_pDoc->UpdateAllViews();
}

int VCKOpJoin::Draw(CDrawCtx* ctx) {
    if (!At(Step::Second) || !IsDisplay(ctx) || !m_pDoc) return 1;
    const CVecElement* first = First();
    if (!first) return 1;
    const std::vector<CDPoint> pts = Vertices(first);
    DrawVertexMarks(ctx, Settings().m_ColorTable.m_DottedPen, pts.data(), static_cast<int>(pts.size()));
    return 1;
}

bool VCKOpJoin::OnPoint(const CToolEvent& ev) {
    if (!m_pDoc) return false;
    const CDPoint p = ev.snapped;
    return (At(Step::First) ? TakeFirst(p) : Join(p)) != 0;
}

void VCKOpJoin::ShowPoint(const CDPoint& p) {
    if (!m_pView) return;
    POINT c{};
    m_pView->DocToClient(p, &c);
    const CViewWindow* w = m_pView->GetWindow();
    if (!w) return;
    const SIZE size = w->GetClientSize();
    if (c.x < 0 || c.y < 0 || c.x >= size.cx || c.y >= size.cy) m_pView->CenterOnRect(p, p);
}

int VCKOpJoin::TakeFirst(const CDPoint& p) {
    CVecList& list = m_pDoc->m_elements;
    CVecSelInfo& stats = m_pDoc->m_selInfo;
    if (!list.PickToggle(p, FALSE, &stats)) return 0;
    const bool one =
        stats.m_nSelTotal == 1 && (stats.m_nSelLines == 1 || stats.m_nSelPolylines == 1);
    int index = -1;
    const CVecElement* e = one ? list.GetFirstSelected(&index) : nullptr;
    const int end = NearerEnd(p, e);
    if (end < 0) {
        if (m_pDoc->ClearSelection(FALSE)) m_pDoc->UpdateAllViews();
        return 0;
    }
    m_nFirst = index;
    m_nFirstEnd = end;
    Hold(0, e, Step::First);
    const CDPoint at = GetVertex(e, end);
    ShowPoint(at);
    WarpTo(at);
    // Undo and redo stay available: the first element is held by its id, and an undo
    // that takes it away sends the tool back to its first pick.
    SetLastPoint(p);
    GoTo(Step::Second);
    m_pDoc->UpdateAllViews();
    return 1;
}

void VCKOpJoin::BackToFirst() {
    GoTo(Step::First);
    Release(0);
    if (m_pDoc->ClearSelection(FALSE)) m_pDoc->UpdateAllViews();
}

bool VCKOpJoin::OnBack(const CToolEvent& /*ev*/) {
    if (At(Step::First)) return false;
    BackToFirst();
    return true;
}

int VCKOpJoin::Join(const CDPoint& p) {
    CVecList& list = m_pDoc->m_elements;
    CVecElement* first = First();
    if (!first) {
        BackToFirst();
        return 0;
    }
    int index = -1;
    const int type = GetElementTypeAt(p, &index);
    if (index == m_nFirst || index < 0) return 0;
    SetLastPoint(p);
    if (type != kVecLine && type != kVecPolyline) return 0;
    CVecElement* second = list.GetAt(index);
    if (!second) return 0;
    int secondEnd = NearerEnd(p, second);
    if (secondEnd < 0) return 0;
    int firstEnd = m_nFirstEnd;
    MeetingEnds(first, second, &firstEnd, &secondEnd);
    list.Select(index, &m_pDoc->m_selInfo);

    const int firstType = first->GetType();
    std::unique_ptr<CVecElement> result;
    if (Settings().m_ConvertSettings.m_nMode == 0 && firstType == kVecLine && type == kVecLine) {
        auto line = std::make_unique<CVecLine>();
        const auto* a = static_cast<const CVecLine*>(first);
        line->m_nLayer = a->m_nLayer;
        line->m_nColor = a->m_nColor;
        line->m_nLineType = a->m_nLineType;
        line->m_nWidthClass = a->m_nWidthClass;
        line->m_ptStart = GetVertex(first, 1 - firstEnd);
        line->m_ptEnd = GetVertex(second, 1 - secondEnd);
        // Two lines picked at the ends away from the point they share have that point as
        // both far ends: the join would put a line of no length in their place and lose
        // both, so the pick is refused and the second line left as it was.
        if (PointsEqual(line->m_ptStart, line->m_ptEnd)) {
            list.Deselect(index, &m_pDoc->m_selInfo);
            m_pDoc->UpdateAllViews();
            return 0;
        }
        result = std::move(line);
    } else {
        const bool differ = (firstType == kVecLine) != (type == kVecLine)
                                ? HeightOf(firstType == kVecLine ? second : first) != 0.0
                                : HeightOf(first) != HeightOf(second);
        if (differ) {
            m_pDoc->UpdateAllViews();
            CToolShell* shell = Shell();
            const int answer =
                shell ? shell->MessageBox(kMsgHeightsDiffer, MB_OKCANCEL | MB_ICONEXCLAMATION)
                      : IDCANCEL;
            if (answer != IDOK) {
                BackToFirst();
                m_pDoc->UpdateAllViews();
                return 1;
            }
        }
        auto poly = std::make_unique<CVecPolyline>();
        poly->m_nLayer = first->m_nLayer;
        poly->m_nColor = first->m_nColor;
        first->GetLineAttr(&poly->m_nLineType, &poly->m_nWidthClass);
        if (firstType == kVecPolyline) {
            const auto* a = static_cast<const CVecPolyline*>(first);
            poly->SetHeight(a->GetHeight());
            poly->SetHeightAssigned(a->GetHeightAssigned());
        }
        std::vector<CDPoint> head = Vertices(first);
        if (firstEnd == 0) std::reverse(head.begin(), head.end());
        std::vector<CDPoint> tail = Vertices(second);
        if (secondEnd != 0) std::reverse(tail.begin(), tail.end());
        for (const auto* part : {&head, &tail})
            for (const CDPoint& v : *part) poly->AddVertex(v.x, v.y, FALSE);
        result = std::move(poly);
    }

    m_pDoc->SetModifiedFlag(kDocModified);
    CUndoJoinParts parts;
    parts.parts[0] = first;
    parts.parts[1] = second;
    if (!m_pDoc->m_undo.Begin(kUndoJoin, &parts, 1)) {
        BackToFirst();
        return 1;
    }
    // The step keeps its own copies of the two: they go, and only they, whatever else the
    // user has selected. The later one first, so that the earlier one keeps its index.
    const int firstIndex = m_nFirst;
    list.TakeAt(std::max(firstIndex, index)).reset();
    list.TakeAt(std::min(firstIndex, index)).reset();
    list.RebuildSelInfo(&m_pDoc->m_selInfo);
    CVecElement* made = result.get();
    CVecElement* joined = list.Add(std::move(result)) > 0 ? made : nullptr;
    if (joined) m_pDoc->SelectElement(list.GetCount() - 1);
    m_pDoc->m_undo.End(joined != nullptr);
    if (joined) {
        Hold(0, joined, Step::First);
        m_nFirst = list.GetCount() - 1;
        m_nFirstEnd = 1;
        int n = 0;
        if (joined->GetType() == kVecPolyline)
            n = static_cast<const CVecPolyline*>(joined)->m_nCount;
        ShowPoint(GetVertex(joined, joined->GetType() == kVecLine ? 1 : n - 1));
    } else {
        BackToFirst();
    }
    m_pDoc->UpdateAllViews();
    return 1;
}
