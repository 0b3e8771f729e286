/*
 * Draws arcs in two ways. Five tools first settle a circle in ClickBefore and MoveBefore through
 * their own SolveCircle, and the arc's ends are then set on it by angle with the shared helpers.
 * The last tool takes start, end and a point on the arc and solves the arc directly in SolveArc.
 * Arcs run counter-clockwise on the sheet from start to end. In most of this code a radius of 0
 * means that there is nothing to show yet, so it is cleared before solving and after an arc is
 * added.
 */
#include "tools/drawing/drawarc.h"

#include <cmath>

#include "document/document.h"
#include "elements/drawtables.h"
#include "geometry/geometry.h"
#include "geometry/intersect.h"
#include "geometry/solvercurve.h"
#include "platform/cmdids.h"
#include "settings/settings.h"
#include "tools/drawing/drawcircle.h"
#include "tools/framework/cmdbar.h"
#include "tools/framework/steprows.h"
#include "view/view.h"

namespace {

constexpr auto kTwoPointSteps = ArcStepRows({
    kRowOnCircle1,
    kRowOnCircle2,
});
constexpr auto kThreePointSteps = ArcStepRows({
    kRowOnCircle1,
    kRowOnCircle2,
    kRowOnCircle3,
});
constexpr auto kCenterPointSteps = ArcStepRows({
    kRowCentre,
    {"OnCircle", {"円周上の点を指定", "円周上の任意点を指定してください。"}},
});
constexpr auto kRadiusCenterSteps = ArcStepRows({
    kRowRadius,
    kRowCentre,
});
constexpr auto kRadiusTwoPointSteps = ArcStepRows({
    kRowRadius,
    kRowOnCircle1,
    kRowOnCircle2,
});

// Not wrapped in ArcStepRows: the first two points are already the arc's ends, and the third
// chooses the side.
const CStepRow kTwoPointDirSteps[] = {
    kRowStartPoint,
    kRowEndPoint,
    {"Direction", {"円弧上(方向)点を指定", "円弧状の(方向)点を指定してください。"}},
};

// An exact comparison: points that differ by the smallest amount count as different.
bool Same(const CDPoint& a, const CDPoint& b) { return a.x == b.x && a.y == b.y; }

// The angle of a point about a centre, counter-clockwise on the sheet, in [0, 2 pi).
double SheetAngle(const CDPoint& centre, const CDPoint& p) {
    // y grows downwards, so the difference in y is taken the other way round. About (0,0) the
    // point (0,-5) is at a quarter turn; (0,5) first gives minus a quarter and becomes three
    // quarters.
    double a = std::atan2(centre.y - p.y, p.x - centre.x);
    if (a < 0) a += 2 * kPi;
    return a;
}

// The point at a sheet angle on a circle.
CDPoint OnCircle(const CDPoint& centre, double r, double a) {
    // The inverse of SheetAngle: radius 5 about (0,0) at a quarter turn gives (0,-5).
    return CDPoint(centre.x + r * std::cos(a), centre.y - r * std::sin(a));
}

}  // namespace

// ---- shared helpers -------------------------------------------------------------------------

BOOL PlaceArcEnds(const CVecCircle& circle, const CDPoint& s, const CDPoint& e, CVecArc* arc) {
    // Equal ends could mean no arc or a full turn, so they are refused. The zero radius also
    // removes an arc left from an earlier move.
    if (circle.m_dRadius == 0 || Same(s, e)) {
        arc->m_dRadius = 0;
        return FALSE;
    }
    const CDPoint c = circle.m_ptCenter;
    const double r = circle.m_dRadius;
    arc->m_ptCenter = c;
    arc->m_dRadius = r;
    // The given points need not lie on the circle, only their direction counts: with radius 5
    // about (0,0), a click at (20,0) becomes (5,0).
    arc->m_ptStart = OnCircle(c, r, SheetAngle(c, s));
    arc->m_ptEnd = OnCircle(c, r, SheetAngle(c, e));
    return TRUE;
}

BOOL TypedAnglePoint(VCKOperate& tool, const CVecCircle& circle, CDPoint* p) {
    // The value is in degrees, counter-clockwise from the right: 90 gives the top of the circle,
    // and -90 the same point as 270.
    double a = 0;
    int code = tool.GetTypedValue(&a, TRUE);
    // Written so that a value that is no number at all fails too.
    if (code == kInputOk && !(a >= -360.0 && a <= 360.0)) code = kInputAngle;
    // On failure the user sees the error and p keeps its old value.
    if (code != kInputOk) {
        tool.ShowInputError(code);
        return FALSE;
    }
    *p = OnCircle(circle.m_ptCenter, circle.m_dRadius, a * kPi / 180.0);
    return TRUE;
}

BOOL ClickArcEnd(VCKOperate& tool, const CVecCircle& circle, CVecArc* arc, CDPoint ends[2],
                 bool atStart, const CDPoint& p) {
    if (atStart) {
        // Both ends start at the click, so an end left from an earlier arc cannot be used.
        ends[0] = ends[1] = p;
        tool.SetLastPoint(p);
        return TRUE;
    }
    ends[1] = p;
    // A refused end adds nothing and leaves the last point alone; the caller learns it from FALSE.
    if (!PlaceArcEnds(circle, ends[0], ends[1], arc)) return FALSE;
    tool.SetLastPoint(p);
    tool.InitElementAttributes(arc);
    // A copy goes into the document, so arc stays the tool's own and can be cleared for the next
    // one. Clearing it before this call would add an arc without radius.
    tool.AddCopy(arc);
    arc->m_dRadius = 0;
    return TRUE;
}

void MoveArcEnd(const CVecCircle& circle, CVecArc* arc, CDPoint ends[2], bool atStart,
                const CDPoint& p) {
    if (atStart) {
        ends[0] = ends[1] = p;
        return;
    }
    ends[1] = p;
    // The result can be ignored, since a failure already shows as a radius of 0 in arc.
    PlaceArcEnds(circle, ends[0], ends[1], arc);
}

// ---- base -----------------------------------------------------------------------------------

VCKOpArcBase::VCKOpArcBase(const char* name, std::span<const CStepRow> steps)
    : VCKArcInput(name, steps) {}

int VCKOpArcBase::Draw(CDrawCtx* ctx) {
    // Nothing has been placed in the first step, so there is no feedback to paint.
    if (At(CommonStep::FirstInput) || !IsDisplay(ctx)) return 1;
    if (CircleShown()) DrawCircle(ctx);
    DrawArcBand(ctx);
    return 1;
}

// ---- two points -----------------------------------------------------------------------------

VCKOpArc2Point::VCKOpArc2Point() : VCKOpArcBase("２点円弧", kTwoPointSteps) {
    m_arc.m_dRadius = m_circle.m_dRadius = 0;
}

BOOL VCKOpArc2Point::SolveCircle(BOOL dialog) {
    // Cleared first, so that a failed attempt does not leave the previous circle standing.
    m_circle.m_dRadius = 0;
    if (Same(m_pts[0], m_pts[1])) return FALSE;
    // The two points are the ends of a diameter: (0,0) and (6,8) give the centre (3,4) and the
    // radius 5.
    m_circle.m_ptCenter = (m_pts[0] + m_pts[1]) * 0.5;
    m_circle.m_dRadius = PointDistance(m_pts[0], m_pts[1]) / 2.0;
    if (dialog) AskCentreAndRadius(*this, &m_circle.m_ptCenter, &m_circle.m_dRadius);
    return TRUE;
}

bool VCKOpArc2Point::ClickBefore(UINT flags, const CDPoint& p) {
    if (At(Step::First)) {
        TakeFirstPoint(p, &m_pts[0], &m_pts[1], Step::Second);
        return true;
    }
    // The later points are reset to the click as well, so nothing from an earlier arc remains in
    // them.
    m_pts[1] = m_pts[2] = m_pts[3] = p;
    // On a click Ctrl becomes the argument of FixCircle, whereas in MoveBefore it steps the angle
    // of the line.
    if (FixCircle((flags & MK_CONTROL) != 0, p)) m_arc.m_dRadius = 0;
    return true;
}

void VCKOpArc2Point::MoveBefore(UINT flags, const CDPoint& p) {
    if (!At(Step::Second)) return;
    m_pts[1] = CtrlAngleStep(flags, m_pts[0], p);
    SolveCircle(FALSE);
}

// ---- three points ---------------------------------------------------------------------------

VCKOpArc3Point::VCKOpArc3Point() : VCKOpArcBase("３点円弧", kThreePointSteps) {
    m_arc.m_dRadius = m_circle.m_dRadius = 0;
}

int VCKOpArc3Point::Draw(CDrawCtx* ctx) {
    // Two points do not fix a circle yet, so the chord is the feedback in this step; the rest is
    // left to the base class.
    if (At(Step::Second) && IsDisplay(ctx)) XorLine(ctx, m_pts[0], m_pts[1]);
    return VCKOpArcBase::Draw(ctx);
}

BOOL VCKOpArc3Point::SolveCircle(BOOL dialog) {
    m_circle.m_dRadius = 0;
    // The first two points are already kept apart by ClickBefore, so only the third is compared
    // here.
    if (Same(m_pts[2], m_pts[1]) || Same(m_pts[2], m_pts[0])) return FALSE;
    // Solved into locals, so the circle receives values only when the three points really give
    // one; otherwise its radius stays 0.
    CDPoint centre;
    double r = 0;
    if (!CircleThrough3Points(m_pts[0], m_pts[1], m_pts[2], &centre, &r)) return FALSE;
    m_circle.m_ptCenter = centre;
    m_circle.m_dRadius = r;
    if (dialog) AskCentreAndRadius(*this, &m_circle.m_ptCenter, &m_circle.m_dRadius);
    return TRUE;
}

bool VCKOpArc3Point::ClickBefore(UINT flags, const CDPoint& p) {
    switch (StepIs<Step>()) {
        case Step::First:
            TakeFirstPoint(p, &m_pts[0], &m_pts[1], Step::Second);
            return true;
        case Step::Second:
            m_pts[1] = m_pts[2] = p;
            m_circle.m_dRadius = 0;
            // A second point on top of the first is not accepted, and the step stays where it is.
            if (Same(m_pts[1], m_pts[0])) return true;
            SetLastPoint(p);
            GoTo(Step::Third);
            return true;
        default:
            break;
    }
    m_pts[2] = m_pts[3] = p;
    FixCircle((flags & MK_CONTROL) != 0, p);
    return true;
}

void VCKOpArc3Point::MoveBefore(UINT flags, const CDPoint& p) {
    if (At(Step::Second)) m_pts[1] = CtrlAngleStep(flags, m_pts[0], p);
    if (!At(Step::Third)) return;
    m_pts[2] = p;
    SolveCircle(FALSE);
}

// ---- centre and point -----------------------------------------------------------------------

VCKOpArcCenterPoint::VCKOpArcCenterPoint() : VCKOpArcBase("中心と点弧", kCenterPointSteps) {
    m_arc.m_dRadius = m_circle.m_dRadius = 0;
}

BOOL VCKOpArcCenterPoint::SolveCircle(BOOL dialog) {
    m_circle.m_dRadius = 0;
    if (Same(m_pts[0], m_pts[1])) return FALSE;
    m_circle.m_ptCenter = m_pts[0];
    // The second point gives the radius alone: centre (0,0) and point (3,4) give 5.
    m_circle.m_dRadius = PointDistance(m_pts[0], m_pts[1]);
    if (dialog) AskCentreAndRadius(*this, &m_circle.m_ptCenter, &m_circle.m_dRadius);
    return TRUE;
}

bool VCKOpArcCenterPoint::ClickBefore(UINT flags, const CDPoint& p) {
    if (At(Step::Centre)) {
        // The circle's centre is set at once, while the radius of 0 says there is no circle to
        // show until the cursor moves away.
        m_pts[0] = m_pts[1] = m_circle.m_ptCenter = p;
        m_circle.m_dRadius = 0;
        SetLastPoint(p);
        GoTo(Step::OnCircle);
        return true;
    }
    m_pts[1] = p;
    FixCircle((flags & MK_CONTROL) != 0, p);
    return true;
}

void VCKOpArcCenterPoint::MoveBefore(UINT flags, const CDPoint& p) {
    if (!At(Step::OnCircle)) return;
    m_pts[1] = CtrlAngleStep(flags, m_pts[0], p);
    SolveCircle(FALSE);
}

// ---- radius and centre ----------------------------------------------------------------------

VCKOpArcRadiusCenter::VCKOpArcRadiusCenter() : VCKOpArcBase("半径と中心弧", kRadiusCenterSteps) {}

BOOL VCKOpArcRadiusCenter::SolveCircle(BOOL dialog) {
    // Nothing to compute: the radius comes from the step before and the centre from the click.
    // Unlike its siblings this one must not clear the radius, which would lose the input.
    if (dialog) AskCentreAndRadius(*this, &m_circle.m_ptCenter, &m_circle.m_dRadius);
    return TRUE;
}

bool VCKOpArcRadiusCenter::ClickBefore(UINT flags, const CDPoint& p) {
    // The radius is not taken from a click, so a click in this step is consumed without effect.
    if (At(Step::Radius)) return true;
    m_pts[0] = m_circle.m_ptCenter = p;
    SetLastPoint(p);
    // The result is not tested because this SolveCircle returns TRUE in every case. It runs before
    // GoTo, so a centre or radius changed in the dialog is in place when the arc's start is asked
    // for.
    SolveCircle((flags & MK_CONTROL) != 0);
    GoTo(Step::Start);
    return true;
}

void VCKOpArcRadiusCenter::MoveBefore(UINT, const CDPoint& p) {
    if (At(Step::Centre)) m_pts[0] = m_circle.m_ptCenter = p;
}

// ---- radius and two points ------------------------------------------------------------------

VCKOpArcRadius2Point::VCKOpArcRadius2Point() : VCKOpArcBase("半径と２点弧", kRadiusTwoPointSteps) {}

BOOL VCKOpArcRadius2Point::SolveCircle(BOOL dialog) {
    // The radius is input here and must survive a failure, so a separate flag says whether the
    // circle stands.
    m_bValid = 0;
    const double h = PointDistance(m_pts[0], m_pts[1]) / 2.0;
    // Half the distance between the points cannot exceed the radius: with radius 5, points 8 apart
    // pass with h = 4, and points 12 apart fail with h = 6. Equal points leave the circle
    // undetermined.
    if (h == 0 || h > m_circle.m_dRadius) return FALSE;
    if (!CenterOfRadiusThrough2Points(m_circle.m_dRadius, m_pts[0], m_pts[1],
                                      &m_circle.m_ptCenter))
        return FALSE;
    m_bValid = 1;
    if (dialog) AskCentreAndRadius(*this, &m_circle.m_ptCenter, &m_circle.m_dRadius);
    return TRUE;
}

bool VCKOpArcRadius2Point::ClickBefore(UINT flags, const CDPoint& p) {
    switch (StepIs<Step>()) {
        case Step::Radius:
            return true;
        case Step::First:
            m_pts[0] = m_pts[1] = p;
            SetLastPoint(p);
            // A circle from an earlier arc no longer fits the new first point.
            m_bValid = 0;
            GoTo(Step::Second);
            return true;
        default:
            break;
    }
    m_pts[1] = m_pts[2] = p;
    FixCircle((flags & MK_CONTROL) != 0, p);
    return true;
}

void VCKOpArcRadius2Point::MoveBefore(UINT, const CDPoint& p) {
    if (At(Step::First)) m_pts[0] = p;
    if (!At(Step::Second)) return;
    m_pts[1] = p;
    SolveCircle(FALSE);
}

// ---- two points and direction ---------------------------------------------------------------

VCKOpArc2PointDir::VCKOpArc2PointDir() : VCKOperate("２点と方向点弧", kTwoPointDirSteps) {
    InitElementAttributes(&m_arc);
}

BOOL VCKOpArc2PointDir::SolveArc(BOOL dialog) {
    CDPoint c;
    double r = 0;
    int status = 0, turn = 0;
    // The direction point goes in the middle, so turn tells on which side of the line from start
    // to end it lies.
    CircleFrom3Points(m_ptStart.x, m_ptStart.y, m_ptDir.x, m_ptDir.y, m_ptEnd.x, m_ptEnd.y, &c,
                      &r, &status, &turn);
    if (status != kCircleFound) {
        m_arc.m_dRadius = 0;
        return FALSE;
    }
    // With the start at 0, the end at 180 and the direction point at 270 degrees the order is
    // clockwise; after the swap the arc runs from 180 through 270 to 0, and so through the
    // direction point.
    double as = SheetAngle(c, m_ptStart), ae = SheetAngle(c, m_ptEnd);
    // Start, direction point and end turning clockwise on the sheet: the arc, which runs
    // counter-clockwise, goes from the end to the start.
    if (turn == 0) std::swap(as, ae);
    // The angles were taken about the solved centre before this question, so other values move or
    // scale the arc but keep its angles.
    if (dialog) AskCentreAndRadius(*this, &c, &r);
    m_arc.m_ptCenter = c;
    m_arc.m_dRadius = r;
    m_arc.m_ptStart = OnCircle(c, r, as);
    m_arc.m_ptEnd = OnCircle(c, r, ae);
    return TRUE;
}

int VCKOpArc2PointDir::Draw(CDrawCtx* ctx) {
    if (!IsDisplay(ctx)) return 1;
    // With no arc solved the straight line stands in for it, for instance when the three points
    // lie on one line.
    if (At(Step::End) || (At(Step::Direction) && m_arc.m_dRadius == 0))
        XorLine(ctx, m_ptStart, m_ptEnd);
    else if (At(Step::Direction))
        DrawElementWithPen(ctx, &m_arc, R2_NOTXORPEN, nullptr, FALSE);
    return 1;
}

bool VCKOpArc2PointDir::OnPoint(const CToolEvent& e) {
    switch (StepIs<Step>()) {
        case Step::Start:
            TakeFirstPoint(e.snapped, &m_ptStart, &m_ptEnd, Step::End);
            return true;
        case Step::End:
            m_ptEnd = CtrlAngleStep(e.flags, m_ptStart, e.snapped);
            // Points closer than this keep the tool in the End step.
            if (PointDistance(m_ptStart, m_ptEnd) >= 1e-6) {
                GoTo(Step::Direction);
                SetLastPoint(m_ptEnd);
            }
            // The direction step therefore begins with the straight line, until a move solves an
            // arc.
            m_arc.m_dRadius = 0;
            return true;
        case Step::Direction:
            break;
    }
    m_ptDir = e.snapped;
    // A failed solution adds nothing and keeps the step, so another direction point can be
    // clicked.
    if (SolveArc((e.flags & MK_CONTROL) != 0)) {
        SetLastPoint(e.snapped);
        InitElementAttributes(&m_arc);
        AddCopy(&m_arc);
        GoTo(Step::Start);
    }
    m_arc.m_dRadius = 0;
    return true;
}

bool VCKOpArc2PointDir::OnBack(const CToolEvent&) {
    if (!GoBack()) return false;
    // GoBack has already changed the step, so this means a return from Direction: the cursor goes
    // to the end point that is to be placed again.
    if (At(Step::End)) WarpTo(m_ptEnd);
    return true;
}

bool VCKOpArc2PointDir::OnMove(const CToolEvent& e) {
    if (At(Step::End)) m_ptEnd = CtrlAngleStep(e.flags, m_ptStart, e.snapped);
    if (At(Step::Direction)) {
        m_ptDir = e.snapped;
        // No dialog while moving; a failure clears the radius, and Draw falls back to the straight
        // line.
        SolveArc(FALSE);
    }
    return true;
}
