/*
 * Adds circles and arcs that touch picked elements, each found from a different mix of centre,
 * radius, points and tangents. CTangentToolBase turns each event into Click, Move, Back or
 * DrawFeedback of the tool and refreshes the three element pointers in m_pElement beforehand. A
 * tool gathers its input step by step and hands it to one Dispatch solver, whose circle goes into
 * m_circle. The circle tools then add the circle and go back for the next one, while the arc tools
 * fill in only the circle part (ClickBefore, MoveBefore, BackTo, DrawBefore, SolveCircle) and
 * leave the arc's start and end to VCKArcInput. A radius of 0 means that no circle is found; tools
 * with a typed radius must keep it, so they mark this by coinciding points or by m_bValid.
 */
#include "tools/drawing/drawtangent.h"

#include <cmath>

#include "document/document.h"
#include "elements/construct/tangent.h"
#include "elements/drawctx.h"
#include "elements/drawtables.h"
#include "elements/veclist.h"
#include "geometry/solvercurve.h"
#include "platform/cmdids.h"
#include "settings/settings.h"
#include "tools/drawing/drawarc.h"
#include "tools/drawing/drawcircle.h"
#include "tools/framework/cmdbar.h"
#include "tools/framework/steprows.h"
#include "view/view.h"

namespace {

// The rows shared by several tables stand alone so that the same question has the same name and
// wording in each tool. kPointElement marks the steps whose click must hit an element.
constexpr CStepRow kRowTangent{"Tangent",
                               {"接物を指定", "接物を指定してください。", kPointElement}};
constexpr CStepRow kRowTangent1{"Tangent1",
                                {"1番目の接物を指定", "接物1を指定してください。", kPointElement}};
constexpr CStepRow kRowTangent2{"Tangent2",
                                {"2番目の接物を指定", "接物2を指定してください。", kPointElement}};
// Both radius tools begin with this row. Their Click ignores points here, so the step is left only
// by a typed value.
constexpr CStepRow kRowTypedRadius{"Radius",
                                   {"半径を入力", "半径を入力してください。", kPointNoSnap}};
constexpr CStepRow kCenterTangentSteps[] = {
    kRowCentre,
    kRowTangent,
};
// The radius comes first because it outlives the shape: after a circle the tool returns to the
// second row and not to the first.
constexpr CStepRow kRadiusTangentPointSteps[] = {
    kRowTypedRadius,
    kRowTangent,
    {"Through", {"円周上の点を指定", "円周上の点を指定してください。"}},
};
constexpr CStepRow kRadius2TangentSteps[] = {
    kRowTypedRadius,
    kRowTangent1,
    kRowTangent2,
};
// Here the tangent is asked last, so the cursor can run along elements with both points fixed and
// show the circle for each.
constexpr CStepRow k2PointTangentSteps[] = {
    {"Point1", {"1点目を指定", "円周上点(1点目)を指定してください。"}},
    {"Point2", {"2点目を指定", "円周上点(2点目)を指定してください。"}},
    kRowTangent,
};
constexpr CStepRow k2TangentPointSteps[] = {
    kRowTangent1,
    kRowTangent2,
    {"Through", {"円周上の点を指定", "円周上点を指定してください。"}},
};
constexpr CStepRow k3TangentSteps[] = {
    kRowTangent1,
    kRowTangent2,
    {"Tangent3", {"3番目の接物を指定", "接物3を指定してください。", kPointElement}},
};
// The arc tools: the circle tools' steps, then the arc's start and end.
constexpr auto kArcCenterTangentSteps = ArcStepRows(kCenterTangentSteps);
constexpr auto kArcRadiusTangentPointSteps = ArcStepRows(kRadiusTangentPointSteps);
constexpr auto kArcRadius2TangentSteps = ArcStepRows(kRadius2TangentSteps);
constexpr auto kArc2PointTangentSteps = ArcStepRows(k2PointTangentSteps);
constexpr auto kArc2TangentPointSteps = ArcStepRows(k2TangentPointSteps);
constexpr auto kArc3TangentSteps = ArcStepRows(k3TangentSteps);

}  // namespace

// ---- shared -------------------------------------------------------------------------------------

int CTangentToolBase::Draw(CDrawCtx* ctx) {
    // Drawing changes no picks, so they are fetched but not stored again. The feedback is for the
    // display only; other contexts get nothing.
    ResolvePicks();
    if (IsDisplay(ctx)) DrawFeedback(ctx);
    return 1;
}

// The result is saved first because KeepPicks has to run for a refused click too: a Click that
// returns false may already have set or cleared entries of m_pElement.
bool CTangentToolBase::OnPoint(const CToolEvent& e) {
    ResolvePicks();
    const bool r = Click(e.flags, e.snapped);
    KeepPicks();
    return r;
}

// A move may pick elements for the preview, so it needs the same fetch and store as a click.
bool CTangentToolBase::OnMove(const CToolEvent& e) {
    ResolvePicks();
    Move(e.flags, e.snapped);
    KeepPicks();
    return true;
}

bool CTangentToolBase::OnBack(const CToolEvent&) {
    ResolvePicks();
    const bool r = Back();
    KeepPicks();
    return r;
}

// Raw element pointers are good for one event only, as the document may change between two of
// them. CheckHeld runs before the slots are read. With no document the pointers stay as they are.
void CTangentToolBase::ResolvePicks() {
    if (!m_pDoc) return;
    CheckHeld();
    for (int k = 0; k < 3; ++k) m_pElement[k] = HeldElement(k);
}

void CTangentToolBase::KeepPicks() {
    // Any pick that goes sends the tool back to its start.
    for (int k = 0; k < 3; ++k) HoldAt(k, m_pElement[k], 0);
}

// Finds the element at p that a circle can be made to touch, with the point on it in nearest. The
// document's guide flag is passed on, so guides take part according to their display setting; a
// null flag counts as hidden.
BOOL CTangentToolBase::Pick(const CDPoint& p, CVecElement** element, CDPoint* nearest) {
    if (!m_pDoc) return FALSE;
    const int* show = m_pDoc->GetShowGuideFlag();
    return PickTangentElement(m_pDoc->m_elements, show && *show, p, element, nearest);
}

// Takes pick k, 0 or 1, into m_pElement[k] and touch[k]. touch[k] is set to p before the search,
// so it follows the cursor even when FALSE is returned. The second pick may not be the first
// element again. There is no check for k = 2: callers compare a third pick with both others
// themselves.
BOOL CTangentToolBase::PickInTurn(int k, const CDPoint& p, CDPoint touch[]) {
    touch[k] = p;
    CVecElement* e = nullptr;
    CDPoint nearest;
    if (!Pick(p, &e, &nearest) || (k == 1 && e == m_pElement[0])) return FALSE;
    m_pElement[k] = e;
    touch[k] = nearest;
    // The second touch point starts on the first, so it holds no point of an earlier shape until
    // the cursor moves.
    if (k == 0) touch[1] = nearest;
    return TRUE;
}

// Picks build on each other, so dropping one drops the later ones too: from = 1 keeps the first
// element and clears the second and third.
void CTangentToolBase::ClearElements(int from) {
    for (int i = from; i < 3; ++i) m_pElement[i] = nullptr;
}

// Both ends are included, and empty slots are skipped, so a caller may name a range that is only
// partly picked. Highlight(ctx, 1, 2) with no third pick marks just the second element.
void CTangentToolBase::Highlight(CDrawCtx* ctx, int from, int to) {
    for (int i = from; i <= to && i < 3; ++i)
        if (m_pElement[i]) XorElement(ctx, m_pElement[i], -1, FALSE);
}

// ---- circles -----------------------------------------------------------------------------------

CTangentToolBase::CTangentToolBase(const char* name, std::span<const CStepRow> steps)
    : VCKOperate(name, steps) {}

CTangentCircleTool::CTangentCircleTool(const char* name, std::span<const CStepRow> steps)
    : VCKCircleInput(name, steps) {}

void CTangentCircleTool::CompleteCircle(UINT flags, const CDPoint& last, BOOL dialog) {
    AddCircleOnce(*this, &m_circle, flags, last, dialog);
}

// For tools that keep nothing from one circle to the next. The radius goes to 0 together with the
// picks, so the finished circle does not show up as a preview of the next one.
void CTangentCircleTool::StartOver() {
    m_circle.m_dRadius = 0;
    ClearElements();
    GoTo(CommonStep::FirstInput);
}

// Goes one step back and forgets the pick that is now asked again. From the through point the step
// becomes the second tangent: k = 1, the cursor goes to touch[1], and elements 1 and 2 are cleared
// while element 0 stays. One more step back gives k = 0 and clears all. False when there is no
// step to go back to.
bool CTangentCircleTool::BackOverPicks(const CDPoint touch[2]) {
    if (!GoBack()) return false;
    m_circle.m_dRadius = 0;
    // Read after GoBack, as it must name the step returned to and not the one left.
    const int k = PickIndex();
    WarpTo(touch[k]);
    ClearElements(k);
    return true;
}

// ---- centre and tangent ----

VCKOpCircleCenterTangent::VCKOpCircleCenterTangent()
    : CTangentCircleTool("中心と接物円", kCenterTangentSteps) {}

bool VCKOpCircleCenterTangent::Click(UINT flags, const CDPoint& p) {
    if (At(Step::Centre)) {
        m_ptCenter = m_ptPick = m_circle.m_ptCenter = p;
        SetLastPoint(p);
        GoTo(Step::Tangent);
        return true;
    }
    m_ptPick = p;
    // A point on the centre gives no direction or radius; the click is taken without effect and
    // the step stays.
    if (p == m_ptCenter) return true;
    CDPoint nearest;
    if (!Pick(p, &m_pElement[0], &nearest)) return false;
    double r = 0;
    CDPoint touch;
    // Written as !(r > 0) so that a NaN is refused along with zero and negative radii. Nothing is
    // added then and the tool waits for another element.
    if (!DispatchCenterTangent(m_ptCenter, p, m_pElement[0], &r, &touch) || !(r > 0)) return true;
    // The touch point replaces the clicked one. m_circle is written only now, after the solver has
    // succeeded.
    m_ptPick = touch;
    m_circle.m_ptCenter = m_ptCenter;
    m_circle.m_dRadius = r;
    CompleteCircle(flags, touch, FALSE);
    Restart();
    return true;
}

void VCKOpCircleCenterTangent::Move(UINT, const CDPoint& p) {
    if (!At(Step::Tangent)) return;
    m_ptPick = p;
    CDPoint nearest;
    // Away from elements the pick is dropped at once, so DrawFeedback shows neither highlight nor
    // circle.
    if (!Pick(p, &m_pElement[0], &nearest)) m_pElement[0] = nullptr;
    double r = 0;
    CDPoint touch;
    // With the centre at (0, 0) and the line x = 30 under the cursor, the touching circle has r =
    // 30, and m_ptPick jumps from the cursor to the touch point (30, 0).
    if (m_pElement[0] && DispatchCenterTangent(m_ptCenter, p, m_pElement[0], &r, &touch)) {
        m_circle.m_dRadius = r;
        m_ptPick = touch;
    } else {
        m_circle.m_dRadius = 0;
    }
}

// With two steps, going back from the tangent is the same as starting over, so Restart does it.
bool VCKOpCircleCenterTangent::Back() {
    if (At(Step::Centre)) return false;
    Restart();
    return true;
}

void VCKOpCircleCenterTangent::DrawFeedback(CDrawCtx* ctx) {
    if (!At(Step::Tangent) || !m_pElement[0]) return;
    DrawCircle(ctx);
    Highlight(ctx, 0, 0);
}

void VCKOpCircleCenterTangent::Restart() { StartOver(); }

// ---- radius, tangent and point ----

VCKOpCircleRadiusTangentPoint::VCKOpCircleRadiusTangentPoint()
    : CTangentCircleTool("半径と接物点円", kRadiusTangentPointSteps) {}

// Only the centre is solved for. The radius is the typed one and must survive a failure, so it
// cannot serve as the mark for "no circle"; m_ptThrough equal to m_ptTouch does that.
BOOL VCKOpCircleRadiusTangentPoint::Solve() {
    return DispatchRadiusTangentPoint(m_circle.m_dRadius, m_ptTouch, m_ptThrough, m_pElement[0],
                                      &m_circle.m_ptCenter);
}

bool VCKOpCircleRadiusTangentPoint::Click(UINT flags, const CDPoint& p) {
    switch (StepIs<Step>()) {
        case Step::Radius:
            return true;
        case Step::Tangent:
            m_ptTouch = p;
            if (!Pick(p, &m_pElement[0], &m_ptTouch)) return false;
            // Equal points mean that there is no circle to draw yet; the first move away from the
            // touch point ends this.
            m_ptThrough = m_ptTouch;
            SetLastPoint(m_ptTouch);
            GoTo(Step::Through);
            return true;
        case Step::Through:
            break;
    }
    m_ptThrough = p;
    if (m_ptThrough == m_ptTouch) return true;
    // On failure the tool stays at this step with its first pick, so another through point can be
    // tried.
    if (!Solve()) return false;
    CompleteCircle(flags, m_ptThrough, TRUE);
    ClearElements();
    // The radius is kept: the next circle of the same size starts with its tangent.
    GoTo(Step::Tangent);
    return true;
}

void VCKOpCircleRadiusTangentPoint::Move(UINT, const CDPoint& p) {
    if (At(Step::Tangent)) m_ptTouch = p;
    if (!At(Step::Through)) return;
    m_ptThrough = p;
    // The solver is not asked while both points are equal. After a failure the through point is
    // put back on the touch point, which makes DrawFeedback leave the circle out.
    if (!(m_ptThrough == m_ptTouch) && !Solve()) m_ptThrough = m_ptTouch;
}

bool VCKOpCircleRadiusTangentPoint::Back() {
    if (!GoBack()) return false;
    if (At(Step::Tangent)) ClearElements();
    return true;
}

void VCKOpCircleRadiusTangentPoint::DrawFeedback(CDrawCtx* ctx) {
    if (!At(Step::Through)) return;
    if (!(m_ptThrough == m_ptTouch)) DrawCircle(ctx);
    Highlight(ctx, 0, 0);
}

// A tool still waiting for its radius keeps waiting. Past that step the radius is known, so only
// the picks are repeated.
void VCKOpCircleRadiusTangentPoint::Restart() {
    ClearElements();
    GoTo(At(Step::Radius) ? Step::Radius : Step::Tangent);
}

// ---- radius and two tangents ----

VCKOpCircleRadius2Tangent::VCKOpCircleRadius2Tangent()
    : CTangentCircleTool("半径と２接物円", kRadius2TangentSteps) {}

// Shared by Move, for the preview, and Click, for the result, so both find the same circle. Needs
// the first pick in m_pElement[0] and m_ptTouch[0].
BOOL VCKOpCircleRadius2Tangent::PickSecondAndSolve(const CDPoint& p) {
    CVecElement* e = nullptr;
    CDPoint nearest;
    BOOL solved = FALSE;
    if (Pick(p, &e, &nearest) && e != m_pElement[0]) {
        m_pElement[1] = e;
        m_ptTouch[1] = nearest;
        solved = DispatchRadiusTwoTangents(m_circle.m_dRadius, m_ptTouch[0], m_ptTouch[1],
                                           m_pElement[0], m_pElement[1], &m_circle.m_ptCenter);
    }
    // A miss, the first element again or an unsolvable pair all end here: the touch points are
    // made equal, and DrawFeedback then leaves the circle out.
    if (!solved) m_ptTouch[1] = m_ptTouch[0];
    return solved;
}

bool VCKOpCircleRadius2Tangent::Click(UINT flags, const CDPoint& p) {
    switch (StepIs<Step>()) {
        case Step::Radius:
            return true;
        case Step::Tangent1:
            m_ptTouch[0] = p;
            if (!Pick(p, &m_pElement[0], &m_ptTouch[0])) return false;
            m_ptTouch[1] = m_ptTouch[0];
            SetLastPoint(m_ptTouch[0]);
            GoTo(Step::Tangent2);
            return true;
        case Step::Tangent2:
            break;
    }
    m_ptTouch[1] = p;
    if (m_ptTouch[1] == m_ptTouch[0]) return true;
    if (!PickSecondAndSolve(p)) {
        // PickSecondAndSolve may have stored an element for which no circle exists, so a refused
        // click must not leave it picked.
        m_pElement[1] = nullptr;
        return false;
    }
    CompleteCircle(flags, m_ptTouch[1], TRUE);
    ClearElements();
    GoTo(Step::Tangent1);
    return true;
}

void VCKOpCircleRadius2Tangent::Move(UINT, const CDPoint& p) {
    if (At(Step::Tangent1)) {
        m_ptTouch[0] = p;
        // Picking into a local keeps the last element found when the cursor is over none, so its
        // highlight stays.
        CVecElement* e = nullptr;
        if (Pick(p, &e, &m_ptTouch[0])) m_pElement[0] = e;
    } else if (At(Step::Tangent2)) {
        m_ptTouch[1] = p;
        PickSecondAndSolve(p);
    }
}

bool VCKOpCircleRadius2Tangent::Back() {
    if (!GoBack()) return false;
    if (At(Step::Tangent1)) ClearElements();
    return true;
}

void VCKOpCircleRadius2Tangent::DrawFeedback(CDrawCtx* ctx) {
    if (At(Step::Radius)) return;
    Highlight(ctx, 0, 0);
    if (!At(Step::Tangent2)) return;
    Highlight(ctx, 1, 1);
    if (!(m_ptTouch[0] == m_ptTouch[1])) DrawCircle(ctx);
}

void VCKOpCircleRadius2Tangent::Restart() {
    ClearElements();
    GoTo(At(Step::Radius) ? Step::Radius : Step::Tangent1);
}

// ---- two points and tangent ----

VCKOpCircle2PointTangent::VCKOpCircle2PointTangent()
    : CTangentCircleTool("２点と接物円", k2PointTangentSteps) {
    m_circle.m_dRadius = 0;
}

// Both centre and radius are results here, so a failure can clear the radius; otherwise the circle
// of an earlier cursor position would remain in m_circle.
BOOL VCKOpCircle2PointTangent::Solve() {
    if (DispatchTwoPointsTangent(m_ptPoint[0], m_ptPoint[1], m_ptTouch, m_pElement[0],
                                 &m_circle.m_ptCenter, &m_circle.m_dRadius))
        return TRUE;
    m_circle.m_dRadius = 0;
    return FALSE;
}

bool VCKOpCircle2PointTangent::Click(UINT flags, const CDPoint& p) {
    switch (StepIs<Step>()) {
        case Step::Point1:
            TakeFirstPoint(p, &m_ptPoint[0], &m_ptPoint[1], Step::Point2);
            return true;
        case Step::Point2:
            m_ptPoint[1] = p;
            // Two equal points do not determine the circle, so the step waits for a different one.
            if (m_ptPoint[1] == m_ptPoint[0]) return true;
            m_ptTouch = p;
            SetLastPoint(p);
            GoTo(Step::Tangent);
            return true;
        case Step::Tangent:
            break;
    }
    m_ptTouch = p;
    // The tangent must be picked away from both given points; a click on one of them is taken
    // without effect.
    if (p == m_ptPoint[1] || p == m_ptPoint[0]) return true;
    if (!Pick(p, &m_pElement[0], &m_ptTouch)) return false;
    SetLastPoint(m_ptTouch);
    if (!Solve()) return false;
    CompleteCircle(flags, m_ptTouch, TRUE);
    Restart();
    return true;
}

void VCKOpCircle2PointTangent::Move(UINT, const CDPoint& p) {
    if (At(Step::Point2)) m_ptPoint[1] = p;
    if (!At(Step::Tangent)) return;
    m_ptTouch = p;
    CVecElement* e = nullptr;
    CDPoint nearest;
    // Over empty space the last element and its circle stay as the preview, unlike in the centre
    // and tangent tool, which drops them.
    if (!Pick(p, &e, &nearest)) return;
    m_pElement[0] = e;
    m_ptTouch = nearest;
    Solve();
}

bool VCKOpCircle2PointTangent::Back() {
    if (!GoBack()) return false;
    // The cursor returns to the point that is asked again: the first after a step back from the
    // second, the second after a step back from the tangent.
    WarpTo(At(Step::Point1) ? m_ptPoint[0] : m_ptPoint[1]);
    m_circle.m_dRadius = 0;
    ClearElements();
    return true;
}

void VCKOpCircle2PointTangent::DrawFeedback(CDrawCtx* ctx) {
    if (At(Step::Point2)) XorLine(ctx, m_ptPoint[0], m_ptPoint[1]);
    if (!At(Step::Tangent) || !m_pElement[0]) return;
    Highlight(ctx, 0, 0);
    DrawCircle(ctx);
}

void VCKOpCircle2PointTangent::Restart() { StartOver(); }

// ---- two tangents and point ----

VCKOpCircle2TangentPoint::VCKOpCircle2TangentPoint()
    : CTangentCircleTool("２接物と点円", k2TangentPointSteps) {
    m_circle.m_dRadius = 0;
}

BOOL VCKOpCircle2TangentPoint::Solve() {
    if (DispatchTwoTangentsPoint(m_ptTouch[0], m_ptTouch[1], m_ptThrough, m_pElement[0],
                                 m_pElement[1], &m_circle.m_ptCenter, &m_circle.m_dRadius))
        return TRUE;
    m_circle.m_dRadius = 0;
    return FALSE;
}

bool VCKOpCircle2TangentPoint::Click(UINT flags, const CDPoint& p) {
    switch (StepIs<Step>()) {
        case Step::Tangent1:
        case Step::Tangent2: {
            // k is both the number of the pick and its place in m_ptTouch and m_pElement. It is
            // read before GoTo changes the step.
            const int k = PickIndex();
            if (At(Step::Tangent2) && p == m_ptTouch[0]) return true;
            if (!PickInTurn(k, p, m_ptTouch)) return false;
            // After the first pick m_ptTouch[1] equals m_ptTouch[0], after the second it is the
            // new touch point, so the through point starts on the latest touch point either way.
            m_ptThrough = m_ptTouch[1];
            SetLastPoint(m_ptTouch[k]);
            GoTo(At(Step::Tangent1) ? Step::Tangent2 : Step::Through);
            return true;
        }
        case Step::Through:
            break;
    }
    m_ptThrough = p;
    if (p == m_ptTouch[1] || p == m_ptTouch[0]) return true;
    if (!Solve()) return false;
    // A circle through a point inside the second element cannot touch it from outside;
    // the through point must lie clear of it.
    const int kind = m_pElement[1]->GetType();
    if ((kind == kVecCircle || kind == kVecArc) && m_pElement[1]->ContainsPoint(p, 0.0)) {
        m_circle.m_dRadius = 0;
        return false;
    }
    CompleteCircle(flags, m_ptThrough, TRUE);
    Restart();
    return true;
}

void VCKOpCircle2TangentPoint::Move(UINT, const CDPoint& p) {
    if (At(Step::Tangent2)) {
        m_ptTouch[1] = p;
        CVecElement* e = nullptr;
        CDPoint nearest;
        if (Pick(p, &e, &nearest) && e != m_pElement[0]) {
            m_pElement[1] = e;
            m_ptTouch[1] = nearest;
        }
    } else if (At(Step::Through)) {
        m_ptThrough = p;
        // The result is not needed: a failed Solve has already set the radius to 0.
        Solve();
    }
}

bool VCKOpCircle2TangentPoint::Back() { return BackOverPicks(m_ptTouch); }

// While the second tangent is being looked for only the first is highlighted; the second joins
// once it is clicked.
void VCKOpCircle2TangentPoint::DrawFeedback(CDrawCtx* ctx) {
    if (At(Step::Tangent1)) return;
    Highlight(ctx, 0, 0);
    if (!At(Step::Through)) return;
    Highlight(ctx, 1, 1);
    DrawCircle(ctx);
}

void VCKOpCircle2TangentPoint::Restart() { StartOver(); }

// ---- three tangents ----

VCKOpCircle3Tangent::VCKOpCircle3Tangent() : CTangentCircleTool("３接物円", k3TangentSteps) {
    m_circle.m_dRadius = 0;
}

// The three touch points tell the solver near which places the circle should touch, as three
// elements can have several common tangent circles.
BOOL VCKOpCircle3Tangent::Solve() {
    const CVecElement* const elements[3] = {m_pElement[0], m_pElement[1], m_pElement[2]};
    if (DispatchThreeTangents(m_ptTouch, elements, &m_circle.m_ptCenter, &m_circle.m_dRadius))
        return TRUE;
    m_circle.m_dRadius = 0;
    return FALSE;
}

bool VCKOpCircle3Tangent::Click(UINT flags, const CDPoint& p) {
    switch (StepIs<Step>()) {
        case Step::Tangent1:
        case Step::Tangent2: {
            const int k = PickIndex();
            if (At(Step::Tangent2) && p == m_ptTouch[0]) return true;
            if (!PickInTurn(k, p, m_ptTouch)) return false;
            // Keeps the third touch point on the latest pick until the cursor reaches its step.
            m_ptTouch[2] = m_ptTouch[1];
            SetLastPoint(m_ptTouch[k]);
            GoTo(At(Step::Tangent1) ? Step::Tangent2 : Step::Tangent3);
            return true;
        }
        case Step::Tangent3:
            break;
    }
    m_ptTouch[2] = p;
    if (p == m_ptTouch[1] || p == m_ptTouch[0]) return true;
    CVecElement* e = nullptr;
    CDPoint nearest;
    // The third element must differ from both others. Equality of the points was tested above, but
    // two different points may still lie on the same element.
    if (!Pick(p, &e, &nearest) || e == m_pElement[0] || e == m_pElement[1]) return false;
    m_pElement[2] = e;
    m_ptTouch[2] = nearest;
    if (!Solve()) return false;
    CompleteCircle(flags, m_ptTouch[2], TRUE);
    Restart();
    return true;
}

void VCKOpCircle3Tangent::Move(UINT, const CDPoint& p) {
    // The first tangent has no preview, hence -1. For the other steps k is the slot to fill.
    const int k = At(Step::Tangent2) ? 1 : At(Step::Tangent3) ? 2 : -1;
    if (k < 0) return;
    m_ptTouch[k] = p;
    CVecElement* e = nullptr;
    CDPoint nearest;
    if (!Pick(p, &e, &nearest) || e == m_pElement[0] || (k == 2 && e == m_pElement[1])) return;
    m_pElement[k] = e;
    m_ptTouch[k] = nearest;
    // A circle exists only with all three elements; at the second tangent the move just notes the
    // candidate.
    if (k == 2) Solve();
}

bool VCKOpCircle3Tangent::Back() { return BackOverPicks(m_ptTouch); }

void VCKOpCircle3Tangent::DrawFeedback(CDrawCtx* ctx) {
    if (At(Step::Tangent1)) return;
    Highlight(ctx, 0, 0);
    if (!At(Step::Tangent3)) return;
    Highlight(ctx, 1, 2);
    DrawCircle(ctx);
}

void VCKOpCircle3Tangent::Restart() { StartOver(); }

// ---- arcs --------------------------------------------------------------------------------------

CTangentArcTool::CTangentArcTool(const char* name, std::span<const CStepRow> steps)
    : VCKArcInput(name, steps) {}

// The finished arc no longer needs its elements, and a circle marked valid would otherwise be
// drawn while the next one is being picked.
void CTangentArcTool::OnArcMade() {
    ClearElements();
    m_bValid = 0;
}

// Runs at each step past the first input, also while the arc's start and end are asked. The
// DrawBefore methods therefore decide by step what to show of the circle.
void CTangentArcTool::DrawFeedback(CDrawCtx* ctx) {
    if (At(CommonStep::FirstInput)) return;
    DrawBefore(ctx);
    DrawArcBand(ctx);
}

void CTangentArcTool::Restart() {
    ClearElements();
    m_bValid = 0;
    m_arc.m_dRadius = 0;
    // Without a typed radius the value is a result of the last solve and has to go; a typed one is
    // input for the next arc.
    if (!AsksRadius()) m_circle.m_dRadius = 0;
    // A radius tool keeps its radius: it waits for its first pick again.
    if (!At(CommonStep::FirstInput)) GoTo(NextArcStep());
}

// Handles the first two picks for tools that start with two tangents. It returns true for a miss
// as well, as the arc tools' ClickBefore does throughout; a failed pick shows only in the step not
// moving on.
bool CTangentArcTool::PickFirstTwo(const CDPoint& p) {
    const int k = PickIndex();
    const bool second = At(PickStep::Second);
    if (second) {
        // The circle belonged to the earlier second element, so it goes before a new one is taken.
        m_circle.m_dRadius = 0;
        if (p == m_pts[0]) return true;
    }
    if (!PickInTurn(k, p, m_pts)) return true;
    // The third point starts on the second touch point, so the two count as equal until the cursor
    // moves on.
    if (second) m_pts[2] = m_pts[1];
    SetLastPoint(m_pts[k]);
    GoTo(second ? PickStep::AfterPicks : PickStep::Second);
    return true;
}

// Called after a successful solve only. The solved centre and radius are passed by address, so the
// values entered replace them. Moves solve with FALSE, since a preview must not open a dialog.
void CTangentArcTool::CircleDialog(BOOL dialog) {
    if (dialog) AskCentreAndRadius(*this, &m_circle.m_ptCenter, &m_circle.m_dRadius);
}

// ---- centre and tangent ----

VCKOpArcCenterTangent::VCKOpArcCenterTangent()
    : CTangentArcTool("中心と接物弧", kArcCenterTangentSteps) {}

BOOL VCKOpArcCenterTangent::SolveCircle(BOOL dialog) {
    // Cleared first, so each early return leaves no circle behind.
    m_circle.m_dRadius = 0;
    m_circle.m_ptCenter = m_pts[0];
    double r = 0;
    CDPoint touch;
    if (!m_pElement[0] || !DispatchCenterTangent(m_pts[0], m_pts[1], m_pElement[0], &r, &touch) ||
        !(r > 0))
        return FALSE;
    m_circle.m_dRadius = r;
    // The clicked point gives way to the touch point, before the dialog may change the circle.
    m_pts[1] = touch;
    CircleDialog(dialog);
    return TRUE;
}

bool VCKOpArcCenterTangent::ClickBefore(UINT flags, const CDPoint& p) {
    if (At(Step::Centre)) {
        m_pts[0] = m_pts[1] = m_circle.m_ptCenter = p;
        m_circle.m_dRadius = 0;
        SetLastPoint(m_pts[0]);
        GoTo(Step::Tangent);
        return true;
    }
    // The entry after the pick is set too, so it holds no point of an earlier arc.
    m_pts[1] = m_pts[2] = p;
    if (m_pts[1] == m_pts[0]) return true;
    CDPoint nearest;
    if (!Pick(m_pts[1], &m_pElement[0], &nearest)) return true;
    FixCircle((flags & MK_CONTROL) != 0, m_pts[1]);
    return true;
}

void VCKOpArcCenterTangent::MoveBefore(UINT flags, const CDPoint& p) {
    if (!At(Step::Tangent)) return;
    m_pts[1] = p;
    // Under Ctrl the direction from the centre is held to the angle step. The element is looked
    // for at the adjusted point and not at the cursor.
    m_pts[1] = CtrlAngleStep(flags, m_pts[0], m_pts[1]);
    CVecElement* e = nullptr;
    CDPoint nearest;
    if (!Pick(m_pts[1], &e, &nearest)) return;
    m_pElement[0] = e;
    SolveCircle(FALSE);
}

void VCKOpArcCenterTangent::BackTo() {
    if (!At(Step::Centre)) return;
    ClearElements();
    m_circle.m_dRadius = 0;
}

// The highlight ends with the tangent step, but the circle stays as the base on which the arc's
// ends are chosen.
void VCKOpArcCenterTangent::DrawBefore(CDrawCtx* ctx) {
    if (At(Step::Tangent)) Highlight(ctx, 0, 0);
    DrawCircle(ctx);
}

// ---- radius, tangent and point ----

VCKOpArcRadiusTangentPoint::VCKOpArcRadiusTangentPoint()
    : CTangentArcTool("半径と接物点弧", kArcRadiusTangentPointSteps) {}

// m_bValid tells whether the centre fits the current input. It is cleared on entry and set only
// after the solver succeeds, as the typed radius itself stays above 0 all the time.
BOOL VCKOpArcRadiusTangentPoint::SolveCircle(BOOL dialog) {
    m_bValid = 0;
    if (!(m_circle.m_dRadius > 0) || m_pts[0] == m_pts[1]) return FALSE;
    if (!DispatchRadiusTangentPoint(m_circle.m_dRadius, m_pts[0], m_pts[1], m_pElement[0],
                                    &m_circle.m_ptCenter))
        return FALSE;
    m_bValid = 1;
    CircleDialog(dialog);
    return TRUE;
}

bool VCKOpArcRadiusTangentPoint::ClickBefore(UINT flags, const CDPoint& p) {
    switch (StepIs<Step>()) {
        case Step::Radius:
            return true;
        case Step::Tangent:
            m_pts[0] = p;
            if (!Pick(p, &m_pElement[0], &m_pts[0])) return true;
            SetLastPoint(m_pts[0]);
            // A circle from an earlier tangent must not be drawn before the through point has been
            // solved.
            m_bValid = 0;
            GoTo(Step::Through);
            return true;
        default:
            m_pts[1] = m_pts[2] = p;
            FixCircle((flags & MK_CONTROL) != 0, m_pts[1]);
            return true;
    }
}

void VCKOpArcRadiusTangentPoint::MoveBefore(UINT, const CDPoint& p) {
    if (At(Step::Tangent)) m_pts[0] = p;
    if (!At(Step::Through)) return;
    m_pts[1] = p;
    // Runs on each move, so m_bValid follows the cursor: the circle vanishes where no solution
    // exists and returns where one does.
    SolveCircle(FALSE);
}

void VCKOpArcRadiusTangentPoint::BackTo() {
    if (!At(Step::Tangent)) return;
    ClearElements();
    m_bValid = 0;
}

// The element is marked up to the through step and the circle is drawn from it on, so both show
// during that step. The comparisons need the steps' values to rise in the order they are asked.
void VCKOpArcRadiusTangentPoint::DrawBefore(CDrawCtx* ctx) {
    const Step step = StepIs<Step>();
    if (step <= Step::Through) Highlight(ctx, 0, 0);
    if (step >= Step::Through && m_bValid) DrawCircle(ctx);
}

// ---- two points and tangent ----

VCKOpArc2PointTangent::VCKOpArc2PointTangent()
    : CTangentArcTool("２点と接物弧", kArc2PointTangentSteps) {
    m_arc.m_dRadius = m_circle.m_dRadius = 0;
}

BOOL VCKOpArc2PointTangent::SolveCircle(BOOL dialog) {
    m_circle.m_dRadius = 0;
    // The solver writes to locals, so m_circle gets centre and radius together or not at all.
    CDPoint c;
    double r = 0;
    if (!DispatchTwoPointsTangent(m_pts[0], m_pts[1], m_pts[2], m_pElement[0], &c, &r))
        return FALSE;
    m_circle.m_ptCenter = c;
    m_circle.m_dRadius = r;
    CircleDialog(dialog);
    return TRUE;
}

bool VCKOpArc2PointTangent::ClickBefore(UINT flags, const CDPoint& p) {
    switch (StepIs<Step>()) {
        case Step::Point1:
            TakeFirstPoint(p, &m_pts[0], &m_pts[1], Step::Point2);
            return true;
        case Step::Point2:
            m_pts[1] = m_pts[2] = p;
            m_circle.m_dRadius = 0;
            if (m_pts[1] == m_pts[0]) return true;
            SetLastPoint(m_pts[1]);
            GoTo(Step::Tangent);
            return true;
        default:
            break;
    }
    m_pts[2] = p;
    if (p == m_pts[1] || p == m_pts[0]) return true;
    if (!Pick(p, &m_pElement[0], &m_pts[2])) return true;
    // m_pts[2] is the touch point on the element by now, no longer the click, and the next entry
    // starts there.
    m_pts[3] = m_pts[2];
    FixCircle((flags & MK_CONTROL) != 0, m_pts[2]);
    return true;
}

void VCKOpArc2PointTangent::MoveBefore(UINT, const CDPoint& p) {
    if (At(Step::Point2)) m_pts[1] = p;
    if (!At(Step::Tangent)) return;
    m_pts[2] = p;
    CVecElement* e = nullptr;
    CDPoint nearest;
    if (!Pick(p, &e, &nearest)) return;
    m_pElement[0] = e;
    m_pts[2] = nearest;
    SolveCircle(FALSE);
}

// A step back to the tangent keeps the element and its circle; only a return to one of the two
// points drops them.
void VCKOpArc2PointTangent::BackTo() {
    if (StepIs<Step>() < Step::Tangent) {
        ClearElements();
        m_circle.m_dRadius = 0;
    }
}

void VCKOpArc2PointTangent::DrawBefore(CDrawCtx* ctx) {
    if (At(Step::Point2)) XorLine(ctx, m_pts[0], m_pts[1]);
    if (StepIs<Step>() < Step::Tangent) return;
    Highlight(ctx, 0, 0);
    DrawCircle(ctx);
}

// ---- two tangents and point ----

VCKOpArc2TangentPoint::VCKOpArc2TangentPoint()
    : CTangentArcTool("２接物と点弧", kArc2TangentPointSteps) {
    m_arc.m_dRadius = m_circle.m_dRadius = 0;
}

BOOL VCKOpArc2TangentPoint::SolveCircle(BOOL dialog) {
    m_circle.m_dRadius = 0;
    // PickFirstTwo leaves m_pts[2] on the second touch point, so this test fails the solve until
    // the through point has moved away from both elements' touch points.
    if (!m_pElement[0] || !m_pElement[1] || m_pts[2] == m_pts[1] || m_pts[2] == m_pts[0])
        return FALSE;
    CDPoint c;
    double r = 0;
    if (!DispatchTwoTangentsPoint(m_pts[0], m_pts[1], m_pts[2], m_pElement[0], m_pElement[1], &c,
                                  &r))
        return FALSE;
    m_circle.m_ptCenter = c;
    m_circle.m_dRadius = r;
    CircleDialog(dialog);
    return TRUE;
}

bool VCKOpArc2TangentPoint::ClickBefore(UINT flags, const CDPoint& p) {
    if (StepIs<Step>() < Step::Through) return PickFirstTwo(p);
    m_pts[2] = m_pts[3] = p;
    FixCircle((flags & MK_CONTROL) != 0, m_pts[2]);
    return true;
}

void VCKOpArc2TangentPoint::MoveBefore(UINT, const CDPoint& p) {
    if (At(Step::Tangent2)) {
        m_pts[1] = p;
        CVecElement* e = nullptr;
        CDPoint nearest;
        if (Pick(p, &e, &nearest) && e != m_pElement[0]) {
            m_pElement[1] = e;
            // The through point goes along with the second touch point, so the later step begins
            // without a leftover position.
            m_pts[1] = m_pts[2] = nearest;
        }
    } else if (At(Step::Through)) {
        m_pts[2] = p;
        SolveCircle(FALSE);
    }
}

void VCKOpArc2TangentPoint::BackTo() {
    ClearElements(At(Step::Tangent1) ? 0 : 1);
    if (StepIs<Step>() < Step::Through) m_circle.m_dRadius = 0;
}

void VCKOpArc2TangentPoint::DrawBefore(CDrawCtx* ctx) {
    Highlight(ctx, 0, 0);
    if (StepIs<Step>() < Step::Through) return;
    Highlight(ctx, 1, 1);
    DrawCircle(ctx);
}

// ---- radius and two tangents ----

VCKOpArcRadius2Tangent::VCKOpArcRadius2Tangent()
    : CTangentArcTool("半径と２接物", kArcRadius2TangentSteps) {}

BOOL VCKOpArcRadius2Tangent::SolveCircle(BOOL dialog) {
    m_bValid = 0;
    // The elements are tested here, so a solve before both picks are made simply fails and leaves
    // m_bValid at 0.
    if (!(m_circle.m_dRadius > 0) || !m_pElement[0] || !m_pElement[1]) return FALSE;
    if (!DispatchRadiusTwoTangents(m_circle.m_dRadius, m_pts[0], m_pts[1], m_pElement[0],
                                   m_pElement[1], &m_circle.m_ptCenter))
        return FALSE;
    m_bValid = 1;
    CircleDialog(dialog);
    return TRUE;
}

bool VCKOpArcRadius2Tangent::ClickBefore(UINT flags, const CDPoint& p) {
    switch (StepIs<Step>()) {
        case Step::Radius:
            return true;
        case Step::Tangent1:
            m_bValid = 0;
            if (!PickInTurn(0, p, m_pts)) return true;
            SetLastPoint(m_pts[0]);
            GoTo(Step::Tangent2);
            return true;
        default:
            break;
    }
    // A click on the first touch point would find the first element again, so it is passed over
    // before PickInTurn moves m_pts[1].
    if (p == m_pts[0]) return true;
    if (!PickInTurn(1, p, m_pts)) return true;
    m_pts[2] = m_pts[1];
    FixCircle((flags & MK_CONTROL) != 0, m_pts[1]);
    return true;
}

void VCKOpArcRadius2Tangent::MoveBefore(UINT, const CDPoint& p) {
    CVecElement* e = nullptr;
    CDPoint nearest;
    if (At(Step::Tangent1)) {
        m_pts[0] = p;
        if (Pick(p, &e, &nearest)) {
            m_pElement[0] = e;
            m_pts[0] = nearest;
        }
    } else if (At(Step::Tangent2)) {
        m_pts[1] = p;
        // With no new element the last second pick, its touch point's circle and m_bValid stay, so
        // the preview does not flicker between elements.
        if (Pick(p, &e, &nearest) && e != m_pElement[0]) {
            m_pElement[1] = e;
            m_pts[1] = nearest;
            SolveCircle(FALSE);
        }
    }
}

// Each step drops what is asked from there on: back at the second tangent the first element stays,
// back at the first both go. The typed radius is left alone.
void VCKOpArcRadius2Tangent::BackTo() {
    if (At(Step::Tangent1)) ClearElements();
    if (At(Step::Tangent2)) ClearElements(1);
    if (StepIs<Step>() < Step::Start) m_bValid = 0;
}

// Marks both picks until the second is fixed. The circle is drawn from the second tangent on, so
// the preview of a move shows together with the highlights.
void VCKOpArcRadius2Tangent::DrawBefore(CDrawCtx* ctx) {
    const Step step = StepIs<Step>();
    if (step <= Step::Tangent2) Highlight(ctx, 0, 1);
    if (step >= Step::Tangent2 && m_bValid) DrawCircle(ctx);
}

// ---- three tangents ----

VCKOpArc3Tangent::VCKOpArc3Tangent() : CTangentArcTool("３接物弧", kArc3TangentSteps) {
    m_arc.m_dRadius = m_circle.m_dRadius = 0;
}

// m_pts[0] to m_pts[2] are the touch points, in the order of the elements. All three picks must be
// present; a missing one fails before the solver is called.
BOOL VCKOpArc3Tangent::SolveCircle(BOOL dialog) {
    m_circle.m_dRadius = 0;
    if (!m_pElement[0] || !m_pElement[1] || !m_pElement[2]) return FALSE;
    const CVecElement* const elements[3] = {m_pElement[0], m_pElement[1], m_pElement[2]};
    CDPoint c;
    double r = 0;
    if (!DispatchThreeTangents(m_pts, elements, &c, &r)) return FALSE;
    m_circle.m_ptCenter = c;
    m_circle.m_dRadius = r;
    CircleDialog(dialog);
    return TRUE;
}

bool VCKOpArc3Tangent::ClickBefore(UINT flags, const CDPoint& p) {
    if (StepIs<Step>() < Step::Tangent3) return PickFirstTwo(p);
    m_pts[2] = p;
    if (p == m_pts[1] || p == m_pts[0]) return true;
    CVecElement* e = nullptr;
    CDPoint nearest;
    // A miss or a repeated element is no error to the caller: the step stays and the third tangent
    // is asked again.
    if (!Pick(p, &e, &nearest) || e == m_pElement[0] || e == m_pElement[1]) return true;
    m_pElement[2] = e;
    m_pts[2] = m_pts[3] = nearest;
    FixCircle((flags & MK_CONTROL) != 0, m_pts[2]);
    return true;
}

// Only notes the candidate element and its touch point and leaves m_circle as it is, whereas the
// three-tangent circle tool solves on each such move.
void VCKOpArc3Tangent::MoveBefore(UINT, const CDPoint& p) {
    if (!At(Step::Tangent2) && !At(Step::Tangent3)) return;
    const int k = PickIndex();
    m_pts[k] = p;
    CVecElement* e = nullptr;
    CDPoint nearest;
    if (!Pick(p, &e, &nearest) || e == m_pElement[0] || (At(Step::Tangent3) && e == m_pElement[1]))
        return;
    m_pElement[k] = e;
    m_pts[k] = nearest;
    // While the second element is still changing, the third touch point is kept on it.
    if (At(Step::Tangent2)) m_pts[2] = nearest;
}

void VCKOpArc3Tangent::BackTo() {
    // Clears the pick that is asked again and those after it: back at the second tangent k is 1,
    // so the first element stays.
    ClearElements(PickIndex());
    if (StepIs<Step>() < Step::Start) m_circle.m_dRadius = 0;
}

void VCKOpArc3Tangent::DrawBefore(CDrawCtx* ctx) {
    const Step step = StepIs<Step>();
    // Up to the second tangent only the first element is marked; at the third all three are, the
    // last being the candidate under the cursor.
    if (step <= Step::Tangent3) Highlight(ctx, 0, step == Step::Tangent3 ? 2 : 0);
    if (step >= Step::Tangent3) DrawCircle(ctx);
}
