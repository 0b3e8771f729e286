/*
 * Measures on screen with temporary points and hands the result to a dialog. OnPoint advances the
 * step with each accepted click, OnMove keeps the point being placed under the cursor, and Draw
 * reads the same members to paint the feedback by XOR. The last click computes the value, shows
 * the dialog between two rubber band toggles and returns to the first step, so the tool is ready
 * for another measurement.
 */
#include "tools/dimensions/measure.h"

#include <cmath>
#include <cstdlib>

#include "dialogs/measuredlg.h"
#include "document/document.h"
#include "elements/arc.h"
#include "geometry/geometry.h"
#include "geometry/solvercurve.h"
#include "platform/cmdids.h"
#include "settings/settings.h"
#include "settings/units.h"
#include "tools/framework/steprows.h"
#include "view/view.h"

namespace {

const CStepRow kDistSteps[] = {
    kRowStartPoint,
    kRowEndPoint,
};
const CStepRow kAngleSteps[] = {
    {"Vertex", {"中心点を指定", "中心点を指定してください"}},
    {"FirstLeg", {"１点目を指定", "１点目を指定してください。"}},
    {"SecondLeg", {"２点目を指定", "２点目を指定してください。"}},
};

}  // namespace

// ---- distance -------------------------------------------------------------------------------------

VCKOpMeasureDistance::VCKOpMeasureDistance() : VCKOperate("２点距離", kDistSteps) {}

int VCKOpMeasureDistance::Draw(CDrawCtx* ctx) {
    if (At(Step::End) && IsDisplay(ctx)) XorLine(ctx, m_ptStart, m_ptEnd);
    return 1;
}

bool VCKOpMeasureDistance::OnPoint(const CToolEvent& e) {
    if (At(Step::Start)) {
        TakeFirstPoint(e.snapped, &m_ptStart, &m_ptEnd, Step::End);
        return true;
    }
    m_ptEnd = e.snapped;
    // An end equal to the start gives no direction to step, so the angle step and the last point
    // are skipped; the dialog then shows a distance of 0.
    if (m_ptEnd.x != m_ptStart.x || m_ptEnd.y != m_ptStart.y) {
        m_ptEnd = CtrlAngleStep(e.flags, m_ptStart, m_ptEnd);
        SetLastPoint(m_ptEnd);
    }
    CDlgDistanceResult dlg;
    // Taken after the Ctrl step, so the value belongs to the line as drawn: (0,0) to (3,4) gives
    // 5.
    dlg.m_dDistance = PointDistance(m_ptStart, m_ptEnd);
    // Without a document the dialog works at scale 1:1 with a resolution of 0.
    if (m_pDoc)
        dlg.OnInitDialog(Settings().m_nDisplayUnit, m_pDoc->m_nScaleNum, m_pDoc->m_nScaleDen,
                         m_pDoc->m_dDotsPerMmX);
    else
        dlg.OnInitDialog(Settings().m_nDisplayUnit, 1, 1, 0);
    // The two toggles enclose the dialog and both run before GoTo, because Draw paints the line in
    // the End step and nothing in the Start step.
    ToggleRubberBand();
    if (CDialogService* d = Dialogs()) d->ShowDistanceResult(dlg);
    ToggleRubberBand();
    GoTo(Step::Start);
    return true;
}

bool VCKOpMeasureDistance::OnMove(const CToolEvent& e) {
    m_ptEnd = e.snapped;
    CtrlAngleStepFollowed(e.flags, e.client.x, e.client.y, m_pView, m_ptStart, &m_ptEnd);
    return true;
}

bool VCKOpMeasureDistance::OnTyped() { return TypedPointAsClick(); }

// ---- angle ----------------------------------------------------------------------------------------

VCKOpMeasureAngle::VCKOpMeasureAngle() : VCKOperate("３点角度", kAngleSteps) {}

int VCKOpMeasureAngle::Draw(CDrawCtx* ctx) {
    if (At(Step::Vertex) || !IsDisplay(ctx)) return 1;
    XorLine(ctx, m_ptVertex, m_ptLeg1);
    // While both legs end at the same point a second XOR line would cancel the first, so one line
    // is left standing.
    if (!At(Step::SecondLeg) || (m_ptLeg2.x == m_ptLeg1.x && m_ptLeg2.y == m_ptLeg1.y)) return 1;
    XorLine(ctx, m_ptVertex, m_ptLeg2);
    const double l1 = PointDistance(m_ptVertex, m_ptLeg1);
    const double l2 = PointDistance(m_ptVertex, m_ptLeg2);
    // A leg of length zero has no direction, and its length is a divisor below.
    if (l1 <= 0 || l2 <= 0) return 1;
    // The marker sits at a third of the shorter leg: legs of 30 and 60 give a radius of 10, and
    // each end lies 10 from the vertex along its leg.
    const double r = std::min(l1, l2) / 3.0;
    CVecArc arc;
    InitElementAttributes(&arc);
    arc.m_ptCenter = m_ptVertex;
    arc.m_dRadius = r;
    // The angle is measured from the first leg in the direction of growing document angle,
    // against the run of an arc element: the marker runs from the second leg back to the
    // first, so that it spans the measured angle and not the rest of the turn.
    arc.m_ptStart = CDPoint(m_ptVertex.x + (m_ptLeg2.x - m_ptVertex.x) * r / l2,
                            m_ptVertex.y + (m_ptLeg2.y - m_ptVertex.y) * r / l2);
    arc.m_ptEnd = CDPoint(m_ptVertex.x + (m_ptLeg1.x - m_ptVertex.x) * r / l1,
                          m_ptVertex.y + (m_ptLeg1.y - m_ptVertex.y) * r / l1);
    arc.m_bReversed = 0;
    DrawElementWithPen(ctx, &arc, R2_NOTXORPEN, nullptr, FALSE);
    return 1;
}

bool VCKOpMeasureAngle::OnPoint(const CToolEvent& e) {
    switch (StepIs<Step>()) {
        case Step::Vertex:
            TakeFirstPoint(e.snapped, &m_ptVertex, &m_ptLeg1, Step::FirstLeg);
            return true;
        case Step::FirstLeg:
            TakeFirstPoint(e.snapped, &m_ptLeg1, &m_ptLeg2, Step::SecondLeg);
            return true;
        case Step::SecondLeg:
            break;
    }
    m_ptLeg2 = e.snapped;
    SetLastPoint(e.snapped);
    CDlgAngleResult dlg;
    // The order of the legs matters: swapping them turns a quarter turn into three quarters.
    dlg.m_dAngle = ArcSweepAngle(m_ptVertex, m_ptLeg1, m_ptLeg2);
    dlg.OnInitDialog();
    ToggleRubberBand();
    if (CDialogService* d = Dialogs()) d->ShowAngleResult(dlg);
    ToggleRubberBand();
    GoTo(Step::Vertex);
    return true;
}

bool VCKOpMeasureAngle::OnBack(const CToolEvent&) {
    if (At(Step::Vertex)) return false;
    // GoTo comes first, so the test in the next line sees the new step: back from SecondLeg the
    // cursor goes to the first leg's end, back from FirstLeg to the vertex.
    GoTo(At(Step::SecondLeg) ? Step::FirstLeg : Step::Vertex);
    WarpTo(At(Step::Vertex) ? m_ptVertex : m_ptLeg1);
    return true;
}

bool VCKOpMeasureAngle::OnMove(const CToolEvent& e) {
    if (At(Step::FirstLeg)) m_ptLeg1 = e.snapped;
    if (At(Step::SecondLeg)) m_ptLeg2 = e.snapped;
    return true;
}

bool VCKOpMeasureAngle::OnTyped() { return TypedPointAsClick(); }
