/*
 * Turns clicks, cursor moves and typed or dialog radii into circles added to the document, with
 * one tool for each way of fixing a circle. While the mouse moves, a tool recomputes the shared
 * m_circle and its Draw shows that circle in exclusive-or. A click recomputes the circle from the
 * clicked point, and when the points fix one a copy goes to the document. A radius of 0 in
 * m_circle means there is nothing to show, so the point tools clear it after a circle. The radius
 * tools leave it alone, since it is their input for the next circle.
 */
#include "tools/drawing/drawcircle.h"

#include "dialogs/drawshapedlg.h"
#include "document/document.h"
#include "document/dlgservice.h"
#include "geometry/geometry.h"
#include "geometry/solvercurve.h"
#include "platform/cmdids.h"
#include "settings/units.h"
#include "tools/framework/cmdbar.h"
#include "tools/framework/steprows.h"
#include "view/view.h"

namespace {

// In each table the rows stand in the order of the tool's Step enumerators, because the step
// number is the row index. Reorder the two together.
const CStepRow kRadiusCenterSteps[] = {
    kRowRadius,
    kRowCentre,
};
const CStepRow kCenterPointSteps[] = {
    kRowCentre,
    {"OnCircle", {"円周上の点を指定", "円周上の点を指定してください。"}},
};
const CStepRow kTwoPointSteps[] = {
    {"First", {"円周上の１点目を指定", "円周上の１点目を指定してください。"}},
    {"Second", {"円周上の２点目を指定", "円周上の２点目を指定してください。"}},
};
const CStepRow kThreePointSteps[] = {
    kRowOnCircle1,
    kRowOnCircle2,
    kRowOnCircle3,
};
const CStepRow kRadiusTwoPointSteps[] = {
    kRowRadius,
    kRowOnCircle1,
    kRowOnCircle2,
};

// Exact comparison without tolerance: points a tiny distance apart still count as different.
bool Differ(const CDPoint& a, const CDPoint& b) { return a.x != b.x || a.y != b.y; }

}  // namespace

// ---- shared helpers -------------------------------------------------------------------------

BOOL TakeTypedRadius(VCKOperate& tool, double* radius) {
    double v = 0;
    int code = tool.GetTypedValue(&v, FALSE);
    // Written so that a value that is no number at all fails too.
    if (code == kInputOk && !(v >= 1e-6 && v <= 1e15)) code = kInputRadius;
    // The bar's own errors and the range error both leave here before *radius is written, so the
    // caller keeps its old value. A typed 0 ends here; 1e-6 is still accepted.
    if (code != kInputOk) {
        tool.ShowInputError(code);
        return FALSE;
    }
    *radius = v;
    return TRUE;
}

// The radius goes into the dialog in millimetres but is read back from m_dRadius in display units,
// hence the conversion on the way out.
BOOL AskRadius(VCKOperate& tool, double* radius) {
    CDialogService* dialogs = tool.Dialogs();
    if (!dialogs) return FALSE;
    CDlgCircleRadius dlg;
    dlg.SetRadius(*radius);
    dlg.OnInitDialog(tool.GetDocument());
    int code = IDCANCEL;
    {
        // The inner block ends the busy state as soon as the dialog closes, before Finish runs.
        VCKOperate::BusyScope busy(tool);
        code = dialogs->Run(dlg);
    }
    dlg.Finish(code);
    // Written as a negation so that a value that is no number is refused along with 0 and
    // negatives.
    if (code != IDOK || !(dlg.m_dRadius > 0)) return FALSE;
    *radius = DisplayUnitToMm(dlg.m_dRadius);
    return TRUE;
}

void AskCentreAndRadius(VCKOperate& tool, CDPoint* centre, double* radius) {
    CQvelDoc* doc = tool.GetDocument();
    if (!doc) return;
    VCKOperate::BusyScope busy(tool);
    doc->InputPointValue(centre, radius);
}

// The dialog edits the caller's circle in place. A radius changed there therefore stays in
// m_circle, and the radius tools use it for their next circle.
void AddCircleOnce(VCKOperate& tool, CVecCircle* circle, UINT flags, const CDPoint& p,
                   BOOL dialog) {
    tool.SetLastPoint(p);
    if (dialog && (flags & MK_CONTROL))
        AskCentreAndRadius(tool, &circle->m_ptCenter, &circle->m_dRadius);
    // Set again at completion, so that settings changed since the tool was constructed reach the
    // added copy.
    tool.InitElementAttributes(circle);
    tool.AddCopy(circle);
}

// Drawing the same circle a second time erases it, so the circle must not change between the two
// draws.
void XorCircle(VCKOperate& tool, CDrawCtx* ctx, CVecCircle* circle) {
    if (circle->m_dRadius > 0) tool.DrawElementWithPen(ctx, circle, R2_NOTXORPEN, nullptr, FALSE);
}

// ---- base -----------------------------------------------------------------------------------

VCKOpCircleBase::VCKOpCircleBase(const char* name, std::span<const CStepRow> steps)
    : VCKCircleInput(name, steps) {}

void VCKOpCircleBase::CompleteCircle(UINT flags, const CDPoint& p) {
    AddCircleOnce(*this, &m_circle, flags, p, TRUE);
}

// The circle is handed over before its radius is cleared; the other way round a circle of radius 0
// would be added.
void VCKOpCircleBase::CompleteAndStartOver(UINT flags, const CDPoint& p) {
    CompleteCircle(flags, p);
    m_circle.m_dRadius = 0;
    ResetStep();
}

// Its callers have just two steps, so a full reset equals one step back. False at the first step,
// with nothing changed.
bool VCKOpCircleBase::StartOver() {
    if (At(CommonStep::FirstInput)) return false;
    m_circle.m_dRadius = 0;
    ResetStep();
    return true;
}

// ---- radius and centre ----------------------------------------------------------------------

VCKOpCircleRadiusCenter::VCKOpCircleRadiusCenter()
    : VCKOpCircleBase("半径と中心円", kRadiusCenterSteps) {}

int VCKOpCircleRadiusCenter::Draw(CDrawCtx* ctx) {
    // The circle hangs at the cursor: only the view the mouse works in shows it.
    if (At(Step::Centre) && ctx && ctx->m_pView == m_pView) DrawCircle(ctx);
    return 1;
}

bool VCKOpCircleRadiusCenter::OnPoint(const CToolEvent& e) {
    if (At(Step::Radius)) return true;
    // The step stays at Centre afterwards, so each further click places another circle of the same
    // radius.
    if (m_circle.m_dRadius > 0) {
        m_circle.m_ptCenter = e.snapped;
        CompleteCircle(e.flags, e.snapped);
    }
    return true;
}

bool VCKOpCircleRadiusCenter::OnMove(const CToolEvent& e) {
    if (At(Step::Centre)) m_circle.m_ptCenter = e.snapped;
    return true;
}

// ---- centre and point -----------------------------------------------------------------------

VCKOpCircleCenterPoint::VCKOpCircleCenterPoint()
    : VCKOpCircleBase("中心と点円", kCenterPointSteps) {
    // Replaces the base's starting radius of 100, so no circle shows until the cursor leaves the
    // centre.
    m_circle.m_dRadius = 0;
}

int VCKOpCircleCenterPoint::Draw(CDrawCtx* ctx) {
    if (At(Step::OnCircle)) DrawCircle(ctx);
    return 1;
}

bool VCKOpCircleCenterPoint::OnPoint(const CToolEvent& e) {
    if (At(Step::Centre)) {
        m_circle.m_ptCenter = e.snapped;
        SetLastPoint(e.snapped);
        GoTo(Step::OnCircle);
        return true;
    }
    // With the centre at (0,0), a click at (3,4) gives radius 5. A click on the centre itself
    // gives 0 and is ignored.
    const double d = PointDistance(m_circle.m_ptCenter, e.snapped);
    if (d > 0) {
        m_circle.m_dRadius = d;
        CompleteAndStartOver(e.flags, e.snapped);
    }
    return true;
}

bool VCKOpCircleCenterPoint::OnBack(const CToolEvent&) { return StartOver(); }

bool VCKOpCircleCenterPoint::OnMove(const CToolEvent& e) {
    if (!At(Step::OnCircle)) return true;
    const double d = PointDistance(m_circle.m_ptCenter, e.snapped);
    if (d > 0) m_circle.m_dRadius = d;
    return true;
}

// ---- two points -----------------------------------------------------------------------------

VCKOpCircle2Point::VCKOpCircle2Point() : VCKOpCircleBase("２点円", kTwoPointSteps) {}

int VCKOpCircle2Point::Draw(CDrawCtx* ctx) {
    if (At(Step::Second)) DrawCircle(ctx);
    return 1;
}

// Points (0,0) and (6,8) give centre (3,4) and radius 5. Coincident points give radius 0, which
// XorCircle does not draw.
void VCKOpCircle2Point::Solve() {
    m_circle.m_ptCenter = (m_ptFirst + m_ptSecond) * 0.5;
    m_circle.m_dRadius = PointDistance(m_ptFirst, m_ptSecond) / 2.0;
}

bool VCKOpCircle2Point::OnPoint(const CToolEvent& e) {
    if (At(Step::First)) {
        TakeFirstPoint(e.snapped, &m_ptFirst, &m_ptSecond, Step::Second);
        return true;
    }
    m_ptSecond = e.snapped;
    SetLastPoint(e.snapped);
    if (PointDistance(m_ptFirst, m_ptSecond) / 2.0 > 0) {
        Solve();
        CompleteAndStartOver(e.flags, e.snapped);
    }
    return true;
}

bool VCKOpCircle2Point::OnBack(const CToolEvent&) { return StartOver(); }

bool VCKOpCircle2Point::OnMove(const CToolEvent& e) {
    if (!At(Step::Second)) return true;
    m_ptSecond = e.snapped;
    Solve();
    return true;
}

// ---- three points ---------------------------------------------------------------------------

VCKOpCircle3Point::VCKOpCircle3Point() : VCKOpCircleBase("３点円", kThreePointSteps) {}

int VCKOpCircle3Point::Draw(CDrawCtx* ctx) {
    // XorLine needs the display test here; DrawCircle makes its own.
    if (At(Step::Second) && IsDisplay(ctx)) XorLine(ctx, m_pts[0], m_pts[1]);
    if (At(Step::Third)) DrawCircle(ctx);
    return 1;
}

// The second point was already checked against the first when it was taken, so false here means
// three distinct points.
bool VCKOpCircle3Point::ThirdRepeats() const {
    return !Differ(m_pts[2], m_pts[1]) || !Differ(m_pts[2], m_pts[0]);
}

bool VCKOpCircle3Point::OnPoint(const CToolEvent& e) {
    switch (StepIs<Step>()) {
        case Step::First:
            TakeFirstPoint(e.snapped, &m_pts[0], &m_pts[1], Step::Second);
            return true;
        case Step::Second:
            m_pts[1] = e.snapped;
            if (Differ(m_pts[1], m_pts[0])) {
                // The third point starts as a copy of the second, so nothing is left over from the
                // previous circle.
                m_pts[2] = m_pts[1];
                SetLastPoint(e.snapped);
                GoTo(Step::Third);
            }
            return true;
        case Step::Third:
            break;
    }
    m_pts[2] = e.snapped;
    if (ThirdRepeats()) return true;
    SetLastPoint(e.snapped);
    // Solved into locals, so that three points on a line, such as (0,0), (1,0) and (2,0), leave
    // m_circle untouched.
    CDPoint centre;
    double r = 0;
    if (!CircleThrough3Points(m_pts[0], m_pts[1], m_pts[2], &centre, &r)) return true;
    m_circle.m_ptCenter = centre;
    m_circle.m_dRadius = r;
    CompleteAndStartOver(e.flags, e.snapped);
    return true;
}

bool VCKOpCircle3Point::OnBack(const CToolEvent&) {
    if (At(Step::First)) return false;
    m_circle.m_dRadius = 0;
    GoBack();
    // PointIndex is read after GoBack and so names the step returned to: from Third the mouse goes
    // to m_pts[1].
    WarpTo(m_pts[PointIndex()]);
    return true;
}

bool VCKOpCircle3Point::OnMove(const CToolEvent& e) {
    if (At(Step::First)) return true;
    m_pts[PointIndex()] = e.snapped;
    if (!At(Step::Third)) return true;
    if (ThirdRepeats())
        m_circle.m_dRadius = 0;
    else
        CircleThrough3Points(m_pts[0], m_pts[1], m_pts[2], &m_circle.m_ptCenter,
                             &m_circle.m_dRadius);
    return true;
}

// ---- radius and two points ------------------------------------------------------------------

VCKOpCircleRadius2Point::VCKOpCircleRadius2Point()
    : VCKOpCircleBase("半径と２点円", kRadiusTwoPointSteps) {}

int VCKOpCircleRadius2Point::Draw(CDrawCtx* ctx) {
    if (At(Step::Second) && Differ(m_pts[0], m_pts[1])) DrawCircle(ctx);
    return 1;
}

bool VCKOpCircleRadius2Point::Solve() {
    // Radius 5 cannot span points 12 apart, as half the chord is 6; the old centre then stays.
    // With points 8 apart the centre lies 3 from the chord's midpoint.
    if (m_circle.m_dRadius < PointDistance(m_pts[0], m_pts[1]) / 2.0) return false;
    return CenterOfRadiusThrough2Points(m_circle.m_dRadius, m_pts[0], m_pts[1],
                                        &m_circle.m_ptCenter) != 0;
}

bool VCKOpCircleRadius2Point::OnPoint(const CToolEvent& e) {
    switch (StepIs<Step>()) {
        case Step::Radius:
            return true;
        case Step::First:
            TakeFirstPoint(e.snapped, &m_pts[0], &m_pts[1], Step::Second);
            return true;
        case Step::Second:
            break;
    }
    m_pts[1] = e.snapped;
    // Tested ahead of Solve so that a click out of reach does not become the last point, which
    // typed input is relative to.
    if (m_circle.m_dRadius < PointDistance(m_pts[0], m_pts[1]) / 2.0) return true;
    SetLastPoint(e.snapped);
    if (!Solve()) return true;
    CompleteCircle(e.flags, e.snapped);
    // Goes to First instead of resetting, which would ask for the radius again.
    GoTo(Step::First);
    return true;
}

// From First this returns to the radius step, where no point was taken, so the mouse stays put.
bool VCKOpCircleRadius2Point::OnBack(const CToolEvent&) {
    if (At(Step::Radius)) return false;
    GoBack();
    // Back at the first point the mouse goes to where that point was taken.
    if (At(Step::First)) WarpTo(m_pts[0]);
    return true;
}

bool VCKOpCircleRadius2Point::OnMove(const CToolEvent& e) {
    if (At(Step::First)) m_pts[0] = e.snapped;
    if (!At(Step::Second)) return true;
    m_pts[1] = e.snapped;
    Solve();
    return true;
}
