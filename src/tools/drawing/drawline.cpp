/*
 * Builds a line in m_line from clicked points and picked elements, shows it as a band, and adds a
 * copy when the last point is accepted. The tangent tools run the same picking and construction on
 * a move as on a click, so the band previews the line a click there would add. Picked elements sit
 * in numbered slots and are fetched again through HeldElement at each use. A click that finds no
 * usable element returns false and leaves the step unchanged, so another can be tried.
 */
#include "tools/drawing/drawline.h"

#include <vector>

#include "document/document.h"
#include "elements/arc.h"
#include "elements/polyline.h"
#include "elements/solveelements.h"
#include "geometry/solverconstruct.h"
#include "geometry/solvercurve.h"
#include "platform/cmdids.h"
#include "settings/settings.h"
#include "tools/framework/steprows.h"
#include "view/view.h"

namespace {

const CStepRow kLineSteps[] = {
    kRowStartPoint,
    kRowEndPoint,
};
const CStepRow kPointTangentSteps[] = {
    {"Start", {"始点を指定", "始点を指定してください。", kPointFree}},
    {"Object", {"接物を指定", "接物を指定してください。", kPointElement}},
};
const CStepRow kTwoTangentSteps[] = {
    {"First", {"1番目の接物を指定", "接物1を指定してください。", kPointElement}},
    {"Second", {"2番目の接物を指定", "接物2を指定してください。", kPointElement}},
};

bool Same(const CDPoint& a, const CDPoint& b) { return a.x == b.x && a.y == b.y; }

}  // namespace

BOOL IsTangentCurve(const CVecElement* e) {
    if (!e) return FALSE;
    switch (e->GetType()) {
        case kVecArc:
        case kVecCircle:
        case kVecOval:
        case kVecEArc:
            return TRUE;
        default:
            return FALSE;
    }
}

BOOL IsTangentObject(const CVecElement* e) {
    if (!e) return FALSE;
    const int type = e->GetType();
    return type != kVecCLine && type != kVecLine && type != kVecPolyline;
}

// ---- shared by the line tools ----------------------------------------------------------------------

VCKOpLineBase::VCKOpLineBase(const char* name, std::span<const CStepRow> steps,
                             std::span<const CCommandFace> commands)
    : VCKOperate(name, steps, commands) {
    InitElementAttributes(&m_line);
}

bool VCKOpLineBase::OnTyped() { return TypedPointAsClick(); }

// Both ends on p make a line of no length, which DrawBand leaves out until the end moves away.
void VCKOpLineBase::StartAt(const CDPoint& p) {
    m_line.m_ptStart = m_line.m_ptEnd = p;
    SetLastPoint(p);
}

void VCKOpLineBase::MoveEnd(UINT flags, int x, int y, const CDPoint& p) {
    m_line.m_ptEnd = p;
    CtrlAngleStepFollowed(flags, x, y, m_pView, m_line.m_ptStart, &m_line.m_ptEnd);
}

void VCKOpLineBase::AddLine(const CDPoint& last) {
    InitElementAttributes(&m_line);
    AddCopy(&m_line);
    SetLastPoint(last);
}

void VCKOpLineBase::DrawBand(CDrawCtx* ctx) {
    if (!Same(m_line.m_ptStart, m_line.m_ptEnd))
        DrawElementWithPen(ctx, &m_line, R2_NOTXORPEN, nullptr, FALSE);
}

// ---- two points ----------------------------------------------------------------------------------

namespace {
// The single line; any other command draws a chain.
const CCommandFace kLineFaces[] = {{kCmdLine, "単直線"}};
}  // namespace

VCKOpLine::VCKOpLine() : VCKOpLineBase("連続直線", kLineSteps, kLineFaces) {}

int VCKOpLine::Draw(CDrawCtx* ctx) {
    if (At(Step::End) && IsDisplay(ctx)) DrawBand(ctx);
    return 1;
}

bool VCKOpLine::OnPoint(const CToolEvent& e) {
    if (At(Step::Start)) {
        StartAt(e.snapped);
        GoTo(Step::End);
        return true;
    }
    m_line.m_ptEnd = e.snapped;
    // A click on the start makes no line of no length.
    if (Same(m_line.m_ptEnd, m_line.m_ptStart)) return true;
    m_line.m_ptEnd = CtrlAngleStep(e.flags, m_line.m_ptStart, m_line.m_ptEnd);
    AddLine(m_line.m_ptEnd);
    // The single line begins afresh, while the chain stays at the end step and goes on from the
    // point just set: clicks A, B, C add A-B and B-C.
    if (m_nCommandId == kCmdLine)
        GoTo(Step::Start);
    else
        m_line.m_ptStart = m_line.m_ptEnd;
    return true;
}

bool VCKOpLine::OnMove(const CToolEvent& e) {
    MoveEnd(e.flags, e.client.x, e.client.y, e.snapped);
    return true;
}

// ---- shared by the tangent tools -------------------------------------------------------------------

CVecElement* VCKOpLineTangentBase::PickAt(const CDPoint& p, CDPoint* nearest) {
    if (!m_pDoc) return nullptr;
    // The search mode is 0 only when the flag exists and is set; a null flag counts as guidelines
    // hidden and gives 1.
    const int* show = m_pDoc->GetShowGuideFlag();
    CVecElement* which = nullptr;
    double d2 = 0;
    if (!m_pDoc->m_elements.NearestPointMode(p, &which, nearest, &d2, show && *show ? 0 : 1))
        return nullptr;
    return which;
}

// ---- from a point ----------------------------------------------------------------------------------

VCKOpLinePointTangent::VCKOpLinePointTangent()
    : VCKOpLineTangentBase("点と接物直線", kPointTangentSteps) {}

int VCKOpLinePointTangent::Draw(CDrawCtx* ctx) {
    if (!At(Step::Object) || !IsDisplay(ctx)) return 1;
    DrawBand(ctx);
    if (CVecElement* e = Picked()) XorElement(ctx, e, -1, FALSE);
    return 1;
}

BOOL VCKOpLinePointTangent::PickTangentObject() {
    CDPoint nearest;
    CVecElement* e = PickAt(m_line.m_ptEnd, &nearest);
    // No tangent reaches a curve from inside it.
    if (!e || (IsTangentCurve(e) && e->ContainsPoint(m_line.m_ptStart, 0))) {
        // The earlier pick is dropped too, otherwise Draw would go on highlighting an element the
        // pointer has left.
        Release(0);
        return FALSE;
    }
    Hold(0, e, Step::Object);
    return TRUE;
}

// OnPoint and OnMove pass m_line.m_ptEnd itself, so cursor is another name for the member written
// at the end. The member has to stay unchanged until the candidates have been computed.
void VCKOpLinePointTangent::ComputeTangentEnd(const CDPoint& cursor) {
    const CDPoint start = m_line.m_ptStart;
    std::vector<CDPoint> candidates;
    SolverCurve curve;
    CVecElement* picked = Picked();
    switch (picked ? picked->GetType() : 0) {
        case kVecArc:
        case kVecCircle:
            if (CurveOfElement(picked, &curve))
                candidates = TangentPointsCircleFromPoint(start, curve.a, curve.centre);
            break;
        case kVecLine:
        case kVecCLine:
            if (CurveOfElement(picked, &curve)) {
                // A straight line has no tangent point, so the foot of the perpendicular is used:
                // from (3,4) to a line along the x axis that is (3,0).
                const CDPoint ends[2] = {curve.start, curve.end};
                candidates = FootPointsOnLine(start, ends, 1);
            }
            break;
        case kVecPolyline: {
            auto* pl = static_cast<CVecPolyline*>(picked);
            if (pl->m_nCount < 2 || !pl->m_pVertices) break;
            std::vector<CDPoint> vertices(pl->m_pVertices, pl->m_pVertices + pl->m_nCount);
            // Repeating the first vertex brings in the closing side: four vertices become five
            // points and so four segments. The work is done on a copy, which leaves the picked
            // polyline untouched.
            if (!pl->GetOpenFlag()) vertices.push_back(vertices.front());
            candidates = FootPointsOnSegments(start, vertices.data(),
                                              static_cast<int>(vertices.size()) - 1);
            break;
        }
        case kVecOval:
        case kVecEArc:
            if (CurveOfElement(picked, &curve))
                candidates = TangentPointsEllipseFromPoint(start, cursor, curve);
            break;
        default:
            break;
    }
    m_line.m_ptEnd = cursor;
    if (!candidates.empty())
        NearestCandidateIndex(cursor, static_cast<int>(candidates.size()), candidates.data(),
                              &m_line.m_ptEnd);
}

bool VCKOpLinePointTangent::OnPoint(const CToolEvent& e) {
    if (At(Step::Start)) {
        StartAt(e.snapped);
        GoTo(Step::Object);
        return true;
    }
    m_line.m_ptEnd = e.snapped;
    if (Same(m_line.m_ptEnd, m_line.m_ptStart)) return true;
    // The object is looked for at the end after the angle step, so under Ctrl it may differ from
    // the one beneath the click.
    m_line.m_ptEnd = CtrlAngleStep(e.flags, m_line.m_ptStart, m_line.m_ptEnd);
    if (!PickTangentObject()) return false;
    ComputeTangentEnd(m_line.m_ptEnd);
    AddLine(m_line.m_ptEnd);
    GoTo(Step::Start);
    Release(0);
    return true;
}

bool VCKOpLinePointTangent::OnBack(const CToolEvent&) {
    if (At(Step::Start)) return false;
    GoTo(Step::Start);
    Release(0);
    return true;
}

bool VCKOpLinePointTangent::OnMove(const CToolEvent& e) {
    MoveEnd(e.flags, e.client.x, e.client.y, e.snapped);
    if (!PickTangentObject()) return false;
    ComputeTangentEnd(m_line.m_ptEnd);
    return true;
}

// ---- two curves --------------------------------------------------------------------------------------

VCKOpLine2Tangent::VCKOpLine2Tangent() : VCKOpLineTangentBase("2接物直線", kTwoTangentSteps) {}

void VCKOpLine2Tangent::Forget() {
    Release(0);
    Release(1);
}

int VCKOpLine2Tangent::Draw(CDrawCtx* ctx) {
    if (!At(Step::Second) || !IsDisplay(ctx)) return 1;
    CVecElement* first = First();
    if (first) XorElement(ctx, first, -1, FALSE);
    DrawBand(ctx);
    // Drawing the same element twice in XOR mode would wipe out its highlight, hence the
    // comparison with the first.
    if (CVecElement* e = Second(); e && e != first) XorElement(ctx, e, -1, FALSE);
    return 1;
}

CVecElement* VCKOpLine2Tangent::PickSecond() {
    CDPoint nearest;
    CVecElement* e = PickAt(m_line.m_ptEnd, &nearest);
    // The first element cannot be its own partner. The line's end moves onto the element only
    // after these tests, so a refused pick leaves the end where the pointer put it.
    if (!e || e == First() || !IsTangentObject(e)) return nullptr;
    m_line.m_ptEnd = nearest;
    return e;
}

bool VCKOpLine2Tangent::OnPoint(const CToolEvent& ev) {
    if (At(Step::First)) {
        CDPoint nearest;
        CVecElement* e = PickAt(ev.snapped, &nearest);
        // A null pick is refused here as well, since IsTangentObject returns FALSE for it.
        if (!IsTangentObject(e)) return false;
        Hold(0, e, Step::First);
        Release(1);
        // The line starts at the nearest point on the element, not at the click, and
        // LinesTangentToTwo later receives that point along with the curves.
        StartAt(nearest);
        GoTo(Step::Second);
        return true;
    }
    m_line.m_ptEnd = ev.snapped;
    if (Same(m_line.m_ptEnd, m_line.m_ptStart)) return true;
    m_line.m_ptEnd = CtrlAngleStep(ev.flags, m_line.m_ptStart, m_line.m_ptEnd);
    CVecElement* first = First();
    CVecElement* second = first ? PickSecond() : nullptr;
    SolverCurve c1, c2;
    CDPoint touch[2];
    // second can be non-null only if first is, so the leading test covers both before either is
    // used. The line's ends are overwritten only after the whole construction has succeeded.
    if (!second || !CurveOfElement(first, &c1) || !CurveOfElement(second, &c2) ||
        !LinesTangentToTwo(m_line.m_ptStart, m_line.m_ptEnd, c1, c2, touch))
        return false;
    m_line.m_ptStart = touch[0];
    m_line.m_ptEnd = touch[1];
    AddLine(m_line.m_ptEnd);
    GoTo(Step::First);
    Forget();
    return true;
}

bool VCKOpLine2Tangent::OnBack(const CToolEvent&) {
    if (At(Step::First)) return false;
    GoTo(Step::First);
    Forget();
    return true;
}

bool VCKOpLine2Tangent::OnMove(const CToolEvent& e) {
    MoveEnd(e.flags, e.client.x, e.client.y, e.snapped);
    CVecElement* first = First();
    CVecElement* second = first ? PickSecond() : nullptr;
    // Done before the null test, so that a lost pick reaches the slot too and not just a new one.
    Hold(1, second, Step::Second);
    if (!second) return false;
    SolverCurve c1, c2;
    CDPoint touch[2];
    // A construction that fails keeps the band's line as it was.
    if (CurveOfElement(first, &c1) && CurveOfElement(second, &c2) &&
        LinesTangentToTwo(m_line.m_ptStart, m_line.m_ptEnd, c1, c2, touch)) {
        // The start moves to the touching point as well, so the next move or click constructs from
        // the latest tangent and no longer from the first pick.
        m_line.m_ptStart = touch[0];
        m_line.m_ptEnd = touch[1];
    }
    return true;
}
