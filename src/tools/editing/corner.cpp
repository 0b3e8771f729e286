/*
 * Turns two picked lines into a rounded or chamfered corner. Clicks arrive in OnPoint, which keeps
 * the lines as list indexes in m_nLines and runs the dialog in a loop once both are known. The
 * chosen method computes two joint points, builds the joining element and hands them to Apply,
 * which shortens the lines and adds the element under one undo record. A method that returns 0 has
 * changed nothing and the dialog opens again; 1 ends the loop.
 */
#include "tools/editing/corner.h"

#include <memory>

#include "dialogs/drawshapedlg.h"
#include "document/document.h"
#include "elements/arc.h"
#include "elements/line.h"
#include "geometry/geometry.h"
#include "geometry/intersect.h"
#include "platform/cmdids.h"
#include "platform/msgbox.h"
#include "platform/strings.h"
#include "settings/units.h"

namespace {

const CStepRow kCornerSteps[] = {
    {"FirstLine", {"直線1を指定", "直線1を指定してください。", kPointElement}},
    {"SecondLine", {"直線2を指定", "直線2を指定してください。", kPointElement}},
    {"Execute", {"角処理を実行", "角処理を実行してください。", kPointFree}},
};

}  // namespace

// ---- dialog -------------------------------------------------------------------------------

CDlgCorner::CDlgCorner(const CQvelDoc* doc, const CCornerSettings& offered) {
    m_nMethod = offered.method;
    // With a drawing scale of 0.01 and millimetres shown, a stored size of 5 appears as 5 / 0.01 =
    // 500, and Finish turns 500 back into 5. A unit that does not scale uses 1.0, which leaves
    // both conversions without effect.
    m_dScale = DisplayUnitScales() ? DrawingScale(doc) : 1.0;
    m_dValue = MmToDisplayUnit(offered.size) / m_dScale;
    AddChoice(3092, "処理方法", &m_nMethod, {"角丸め", "面取り"}, "", true);
    CDlgField& f = AddReal(3094, "半径(深さ):", &m_dValue, 1, 0);
    SetLengthRange(&f, doc);
    // The field shows the real-world size, so both bounds are taken to it as well.
    f.min /= m_dScale;
    f.max /= m_dScale;
}

void CDlgCorner::Finish(int code) {
    if (code == IDOK) m_dValue *= m_dScale;
}

// ---- tool ---------------------------------------------------------------------------------

VCKOpCorner::VCKOpCorner() : VCKOperate("角処理", kCornerSteps) {}

// Resolves the index afresh on each call, so no element pointer is kept between clicks. Null
// covers the initial -1, an index past the end of the list and an element that is not a line.
CVecLine* VCKOpCorner::LineAt(int index) const {
    if (!m_pDoc || index < 0 || index >= m_pDoc->m_elements.GetCount()) return nullptr;
    CVecElement* e = m_pDoc->m_elements.GetAt(index);
    return e && e->GetType() == kVecLine ? static_cast<CVecLine*>(e) : nullptr;
}

bool VCKOpCorner::OnPoint(const CToolEvent& ev) {
    if (!m_pDoc) return false;
    const CDPoint p = ev.cursor;
    CVecList& list = m_pDoc->m_elements;
    int index = -1;
    if (At(Step::FirstLine)) {
        if (GetElementTypeAt(p, &index) != kVecLine ||
            !list.PickToggle(p, FALSE, &m_pDoc->m_selInfo))
            return false;
        SetLastPoint(p);
        m_nLines[0] = index;
        GoTo(Step::SecondLine);
        m_pDoc->UpdateAllViews();
        return true;
    }
    // A second click that hits no line is swallowed: the step stays and the first line remains
    // picked.
    if (GetElementTypeAt(p, &index) != kVecLine) return true;
    const CVecLine* first = LineAt(m_nLines[0]);
    const CVecLine* second = LineAt(index);
    if (!first || !second) return false;
    CDPoint common;
    const int shared = CountSharedEnds(second->m_ptStart, second->m_ptEnd, first->m_ptStart,
                                       first->m_ptEnd, &common);
    if (shared != 1 || index == m_nLines[0]) {
        // The prompt would stay at the second line without a word: say why instead. The
        // first line stays picked for another try.
        Refuse(shared == 0 ? kMsgCornerNoSharedEnd : kMsgCornerSameLine);
        return false;
    }
    m_nLines[1] = index;
    if (!list.PickToggle(p, FALSE, &m_pDoc->m_selInfo)) return true;
    m_pDoc->UpdateAllViews();
    RunDialog();
    GoTo(Step::FirstLine);
    list.SelectAll(TRUE, &m_pDoc->m_selInfo);
    m_pDoc->UpdateAllViews();
    return true;
}

// The values are stored in the session before the change is tried, so after a failure the dialog
// opens again with what the user just entered. Cancel leaves the stored values as they were.
void VCKOpCorner::RunDialog() {
    CDialogService* dialogs = Dialogs();
    if (!dialogs) return;
    for (;;) {
        CCornerSettings& corner = Session().corner;
        CDlgCorner dlg(m_pDoc, corner);
        // The prompt says what the dialog is for while it is open.
        GoTo(Step::Execute);
        Refresh(FALSE);
        GoTo(Step::SecondLine);
        const int code = dialogs->Run(dlg);
        dlg.Finish(code);
        if (code != IDOK) return;
        corner.method = dlg.m_nMethod;
        corner.size = DisplayUnitToMm(dlg.m_dValue);
        const double size = corner.size;
        if (dlg.m_nMethod == 0 ? RoundCorner(size) : ChamferCorner(size)) return;
    }
}

bool VCKOpCorner::OnBack(const CToolEvent& /*ev*/) {
    if (At(Step::FirstLine)) return false;
    if (m_pDoc && m_pDoc->m_elements.SelectAll(TRUE, &m_pDoc->m_selInfo)) m_pDoc->UpdateAllViews();
    GoTo(Step::FirstLine);
    return true;
}

void VCKOpCorner::Fail() { Refuse(kMsgCornerFailed); }

void VCKOpCorner::Refuse(UINT message) {
    if (CToolShell* shell = Shell()) shell->MessageBox(message, MB_ICONEXCLAMATION);
}

int VCKOpCorner::RoundCorner(double radius) {
    const CVecLine* a = LineAt(m_nLines[0]);
    const CVecLine* b = LineAt(m_nLines[1]);
    CDPoint corner, centre, t[2];
    // Written as !(radius > 0) so that a NaN is refused along with zero and negative values.
    if (!a || !b || !(radius > 0) ||
        !FilletCorner(a->m_ptStart, a->m_ptEnd, b->m_ptStart, b->m_ptEnd, radius, &corner, &centre,
                      t)) {
        Fail();
        return 0;
    }
    auto arc = std::make_unique<CVecArc>();
    JointAttributes(arc.get(), *a);
    arc->m_ptCenter = centre;
    arc->m_dRadius = radius;
    arc->m_ptStart = t[0];
    arc->m_ptEnd = t[1];
    arc->m_bReversed = 0;
    return Apply(corner, t, arc.release());
}

template <class T>
void VCKOpCorner::JointAttributes(T* joint, const CVecLine& first) {
    // The current layer and colour, but the line type and width of the first line.
    InitElementAttributes(joint);
    // Runs after the general initialisation so that the first line's type and width win over
    // whatever was set there.
    first.GetLineAttr(&joint->m_nLineType, &joint->m_nWidthClass);
}

int VCKOpCorner::ChamferCorner(double depth) {
    const CVecLine* a = LineAt(m_nLines[0]);
    const CVecLine* b = LineAt(m_nLines[1]);
    CDPoint corner, pts[2];
    if (!a || !b || !(depth > 0) ||
        !ChamferPoints(a->m_ptStart, a->m_ptEnd, b->m_ptStart, b->m_ptEnd, depth, &corner, pts)) {
        Fail();
        return 0;
    }
    auto line = std::make_unique<CVecLine>();
    JointAttributes(line.get(), *a);
    line->m_ptStart = pts[0];
    line->m_ptEnd = pts[1];
    return Apply(corner, pts, line.release());
}

int VCKOpCorner::Apply(const CDPoint& corner, const CDPoint pts[2], CVecElement* joint) {
    // The joint is owned from here on, so the early return below frees it. Both callers have
    // already resolved the same two indexes to lines, which is why a and b are used unchecked.
    std::unique_ptr<CVecElement> owned(joint);
    CVecLine* a = LineAt(m_nLines[0]);
    CVecLine* b = LineAt(m_nLines[1]);
    // A step that cannot be recorded changes nothing; the dialog has no reason to open again.
    if (!m_pDoc->m_undo.Begin(kUndoCorner, m_nLines)) return 1;
    m_pDoc->SetModifiedFlag(kDocModified);
    // The order of pts need not match the order of the lines, so the test finds which point
    // belongs to a. For a from (0,0) to (10,0), b from (0,0) to (0,10) and pts (0,3), (3,0),
    // pts[1] lies on a: k is 1, a gets (3,0) and b gets (0,3). It has to run before a is
    // shortened, since it measures against the full line.
    const int k = IsPointOnSegment(a->m_ptStart, a->m_ptEnd, pts[1]) ? 1 : 0;
    (PointsEqual(a->m_ptStart, corner) ? a->m_ptStart : a->m_ptEnd) = pts[k];
    (PointsEqual(b->m_ptStart, corner) ? b->m_ptStart : b->m_ptEnd) = pts[1 - k];
    const int ok = m_pDoc->m_elements.Add(std::move(owned)) > 0;
    m_pDoc->m_undo.End(ok);
    return 1;
}
