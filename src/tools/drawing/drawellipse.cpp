/*
 * Turns successive clicks into an ellipse, or into an arc cut from one. Each point is kept in m_pt
 * under the index of the step that takes it: the first two give m_oval its centre, rotation and
 * first radius, the third its second radius. The ellipse tool adds a copy at that point, while the
 * arc tool keeps m_oval fixed and takes two more points, from which BuildArc derives m_arc.
 * SetAxis has to run before SetShape, since it clears the second radius.
 */
#include "tools/drawing/drawellipse.h"

#include <cmath>

#include "elements/drawtables.h"
#include "elements/line.h"
#include "elements/solveelements.h"
#include "geometry/geometry.h"
#include "geometry/solvercurve.h"
#include "platform/cmdids.h"
#include "settings/settings.h"
#include "tools/framework/cmdbar.h"
#include "view/view.h"

namespace {

// The order follows the Step enum, whose values also index m_pt, so a row added or moved here has
// to be matched there.
const CStepRow kEllipseSteps[] = {
    {"First", {"1点目を指定", "1点目を指定してください。"}},
    {"Second", {"2点目を指定", "2点目を指定してください。"}},
    {"Shape", {"形状決定点を指定", "形状決定点を指定してください。"}},
    {"Start", {"開始点(角)を指定", "弧の開始角を入力、または開始点を指定してください。"}},
    {"End", {"終了点(角)を指定", "弧の終了角を入力、または終了点を指定してください。"}},
};

bool Distinct(const CDPoint& a, const CDPoint& b) { return a.x != b.x || a.y != b.y; }

// The element's shape before its first construction.
void InitialShape(CVecOval* o) {
    o->m_dRadiusX = 100.0;
    o->m_dRadiusY = 50.0;
    o->m_dAngle = 0.0;
}

}  // namespace

// ---- the ellipse ---------------------------------------------------------------------------------

// The ellipse stops at its shape: the rows up to the arc's start and end are its own.
VCKOpEllipse3Point::VCKOpEllipse3Point()
    : VCKOpEllipse3Point("3点楕円",
                         std::span(kEllipseSteps).first(static_cast<size_t>(Step::Start))) {}

VCKOpEllipse3Point::VCKOpEllipse3Point(const char* name, std::span<const CStepRow> steps)
    : VCKOperate(name, steps) {
    InitialShape(&m_oval);
}

BOOL VCKOpEllipse3Point::Start(CQvelDoc* doc, int commandId) {
    m_pDoc = doc;
    InitElementAttributes(&m_oval);
    return VCKOperate::Start(doc, commandId);
}

// Ends (0,0) and (10,0) give the centre (5,0) and a first radius of 5. The second radius of 0
// marks the shape as still open, and Draw shows no ellipse until it is positive.
void VCKOpEllipse3Point::SetAxis() {
    m_oval.m_dAngle = AngleOfLine(m_pt[0], m_pt[1]);
    m_oval.m_ptCenter = CDPoint((m_pt[0].x + m_pt[1].x) / 2, (m_pt[0].y + m_pt[1].y) / 2);
    m_oval.m_dRadiusX = PointDistance(m_pt[0], m_pt[1]) / 2;
    m_oval.m_dRadiusY = 0;
}

// The ellipse need not pass through the third point: with the axis (0,0)-(10,0), the point (2,3)
// gives a second radius of 3, yet the curve is only 2.4 high at x = 2. On FALSE the earlier radius
// stays.
BOOL VCKOpEllipse3Point::SetShape() {
    if (!Distinct(m_pt[2], m_pt[1]) || !Distinct(m_pt[2], m_pt[0])) return FALSE;
    CDPoint foot;
    m_oval.m_dRadiusY = PointLineDistance(m_pt[0], m_pt[1], m_pt[2], &foot);
    return TRUE;
}

// Returns true even for a point it turns down; the step then stays where it is and waits for
// another.
bool VCKOpEllipse3Point::AxisPoint(UINT flags, const CDPoint& p, bool arc) {
    if (At(Step::First)) {
        TakeFirstPoint(p, &m_pt[0], &m_pt[1], Step::Second);
        return true;
    }
    if (At(Step::Second)) {
        m_pt[1] = p;
        if (arc) m_pt[2] = p;
        m_pt[1] = CtrlAngleStep(flags, m_pt[0], m_pt[1]);
        // Tested after the angle step, so that the point really used is the one compared.
        if (!Distinct(m_pt[1], m_pt[0])) return true;
        SetAxis();
        if (arc && !(m_oval.m_dRadiusX > 0)) return true;
        m_pt[2] = m_pt[1];
        SetLastPoint(m_pt[1]);
        GoTo(Step::Shape);
        return true;
    }
    // The shape point.
    m_pt[2] = p;
    if (arc) m_pt[3] = p;
    if (!SetShape()) return true;
    if (arc) {
        // A point elsewhere on the axis line passes SetShape but gives no height, and no arc can
        // be cut from a flat ellipse. The negated comparison turns away NaN as well.
        if (!(m_oval.m_dRadiusY > 0)) return true;
        SetLastPoint(m_pt[2]);
        GoTo(Step::Start);
        return true;
    }
    SetLastPoint(m_pt[2]);
    InitElementAttributes(&m_oval);
    AddCopy(&m_oval);
    GoTo(Step::First);
    return true;
}

void VCKOpEllipse3Point::AxisMove(UINT flags, int x, int y, const CDPoint& p, bool arc) {
    if (At(Step::Second)) {
        m_pt[1] = p;
        if ((flags & MK_CONTROL) && Distinct(m_pt[0], m_pt[1])) {
            SnapToAngleStep(m_pt[0], &m_pt[1], Settings().m_dLineDeg);
            FollowWithCursor(m_pView, m_pt[1], x, y);
        }
        return;
    }
    if (!At(Step::Shape)) return;
    m_pt[2] = p;
    // With the pointer on an axis end the arc tool keeps its last radius, because SetShape changes
    // nothing there. The ellipse tool measures regardless, and its preview disappears when the
    // radius reaches zero.
    if (arc) {
        m_pt[3] = p;
        SetShape();
        return;
    }
    SetAxis();
    CDPoint foot;
    m_oval.m_dRadiusY = PointLineDistance(m_pt[0], m_pt[1], m_pt[2], &foot);
}

int VCKOpEllipse3Point::Draw(CDrawCtx* ctx) {
    if (At(Step::First) || !IsDisplay(ctx)) return 1;
    if (At(Step::Second)) {
        XorLine(ctx, m_pt[0], m_pt[1]);
        return 1;
    }
    if (m_oval.m_dRadiusX > 0 && m_oval.m_dRadiusY > 0)
        DrawElementWithPen(ctx, &m_oval, R2_NOTXORPEN, nullptr, FALSE);
    return 1;
}

bool VCKOpEllipse3Point::OnPoint(const CToolEvent& e) {
    return AxisPoint(e.flags, e.snapped, false);
}

bool VCKOpEllipse3Point::OnMove(const CToolEvent& e) {
    AxisMove(e.flags, e.client.x, e.client.y, e.snapped, false);
    return true;
}

bool VCKOpEllipse3Point::StepBackTo() {
    if (!GoBack()) return false;
    // GoBack has already changed the step, so PointIndex names the point that is to be taken
    // again.
    WarpTo(m_pt[PointIndex()]);
    return true;
}

bool VCKOpEllipse3Point::OnBack(const CToolEvent&) { return StepBackTo(); }

bool VCKOpEllipse3Point::OnTyped() { return TypedPointAsClick(); }

// ---- the elliptic arc ------------------------------------------------------------------------------

VCKOpEllipticArc3Point::VCKOpEllipticArc3Point() : VCKOpEllipse3Point("3点楕円弧", kEllipseSteps) {
    m_arc.m_dRadiusX = 100.0;
    m_arc.m_dRadiusY = 50.0;
    m_arc.m_dAngle = 0.0;
    m_arc.m_bReversed = 0;
}

BOOL VCKOpEllipticArc3Point::Start(CQvelDoc* doc, int commandId) {
    m_pDoc = doc;
    InitElementAttributes(&m_arc);
    return VCKOpEllipse3Point::Start(doc, commandId);
}

CVecElement* VCKOpEllipticArc3Point::GetPreviewElement() { return OnEllipse() ? nullptr : &m_oval; }

// Starts from the full ellipse on each call, which also restores the radius that OnPoint sets to
// 0, and then replaces the two ends.
void VCKOpEllipticArc3Point::BuildArc() {
    InitElementAttributes(&m_arc);
    const SolverCurve full = EllipseAsEllipticArc(EllipseCurve(
        m_oval.m_ptCenter, m_oval.m_dRadiusX, m_oval.m_dRadiusY, m_oval.m_dAngle));
    m_arc.m_ptCenter = full.centre;
    m_arc.m_dRadiusX = full.a;
    m_arc.m_dRadiusY = full.b;
    m_arc.m_dAngle = full.angle;
    m_arc.m_ptStart = full.start;
    m_arc.m_ptEnd = full.end;
    m_arc.m_bReversed = 0;
    // The ray from the centre through the point, taken as a whole line, cuts the ellipse
    // twice: the crossing on the point's side is the arc's end there.
    auto cut = [this](const CDPoint& toward, CDPoint* out) {
        CVecLine ray;
        ray.m_ptStart = m_oval.m_ptCenter;
        ray.m_ptEnd = toward;
        std::uint16_t count = 0;
        CDPoint pts[4];
        IntersectElements(&ray, &m_oval, &count, pts, 0);
        // For an unrotated ellipse round (0,0) with radii 4 and 2, the point (10,0) yields
        // crossings at (4,0) and (-4,0), and the first is nearer. Without a crossing the end taken
        // from the full curve remains.
        if (count > 0) NearestCandidateIndex(toward, count, pts, out);
    };
    cut(m_pt[3], &m_arc.m_ptStart);
    cut(m_pt[4], &m_arc.m_ptEnd);
}

int VCKOpEllipticArc3Point::Draw(CDrawCtx* ctx) {
    VCKOpEllipse3Point::Draw(ctx);
    if (At(Step::End) && IsDisplay(ctx) && m_arc.m_dRadiusX > 0 && m_arc.m_dRadiusY > 0)
        XorElement(ctx, &m_arc, Settings().m_ColorTable.m_nEraseColor, FALSE);
    return 1;
}

bool VCKOpEllipticArc3Point::OnPoint(const CToolEvent& e) {
    if (OnEllipse()) return AxisPoint(e.flags, e.snapped, true);
    if (At(Step::Start)) {
        m_pt[3] = m_pt[4] = e.snapped;
        m_arc.m_dRadiusX = 0;  // nothing to show until the pointer moves
        SetLastPoint(m_pt[3]);
        GoTo(Step::End);
        return true;
    }
    m_pt[4] = e.snapped;
    SetLastPoint(m_pt[4]);
    // Built again from the clicked or typed point, since the last pointer move may have left a
    // different arc.
    BuildArc();
    AddCopy(&m_arc);
    GoTo(Step::First);
    return true;
}

bool VCKOpEllipticArc3Point::OnMove(const CToolEvent& e) {
    if (OnEllipse()) {
        AxisMove(e.flags, e.client.x, e.client.y, e.snapped, true);
        return true;
    }
    m_pt[PointIndex()] = e.snapped;
    if (At(Step::End)) BuildArc();
    return true;
}

bool VCKOpEllipticArc3Point::OnTyped() {
    if (OnEllipse()) return TypedPointAsClick();
    double deg = 0;
    int code = GetTypedValue(&deg, TRUE);
    if (code == kInputOk && (deg < -360.0 || deg > 360.0)) code = kInputAngle;
    if (code != kInputOk) {
        ShowInputError(code);
        return false;
    }
    const double t = deg * kPi / 180.0;
    // The angle counts from the drawing's x axis, and positive angles turn towards smaller y:
    // centre (100,100), radius 50 and 90 degrees give (100,50). Only the direction matters, as
    // BuildArc moves the point onto the ellipse.
    CDPoint p(m_oval.m_ptCenter.x + m_oval.m_dRadiusX * std::cos(t),
              m_oval.m_ptCenter.y - m_oval.m_dRadiusX * std::sin(t));
    return OnPoint(TypedEvent(p));
}
