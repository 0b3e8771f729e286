/*
 * Turns clicks, cursor moves and typed input into a placement, mirror or rotation of the
 * selection. The placing tools read the selection rectangle on the first click, gather the
 * remaining points step by step, and on the last click hand the shift, centre, angle and factors
 * to Complete, which calls the document and resets the step. The mirror goes through Apply
 * instead, and the rotation calls RotateSelection directly. Between clicks, OnMove or OnHover
 * updates the stored points, and Draw rebuilds the exclusive-or feedback from them, so a handler
 * has to store its points before the band is drawn again.
 */
#include "tools/selection/transform.h"

#include <cmath>
#include <cstdlib>

#include "dialogs/tooldlgs.h"
#include "document/convdriver.h"
#include "document/document.h"
#include "elements/drawctx.h"
#include "geometry/geometry.h"
#include "geometry/solvercurve.h"
#include "platform/cmdids.h"
#include "settings/settings.h"
#include "tools/drawing/guideline.h"
#include "tools/framework/cmdbar.h"
#include "tools/framework/steprows.h"
#include "view/view.h"

namespace {

// Each transform asks its points in the same order whether it moves or copies; only the
// name of the target differs.
constexpr CStepRow kRowBase{"Base", {"基準点を指定", "基準点を指定してください。"}};
constexpr CStepRow kRowCopyTarget{"Target", {"コピー先点を指定", "コピー先点を指定してください。"}};
constexpr CStepRow kRowRefPoint1{"Ref1", {"基準点１を指定", "基準点１を指定してください。"}};
constexpr CStepRow kRowRefPoint2{"Ref2", {"基準点２を指定", "基準点２を指定してください。"}};
// Same keys as kRowRefPoint1 and kRowRefPoint2 but with other prompts: these two serve the
// alignment, the other two the two-point scale.
constexpr CStepRow kRowRefFirst{"Ref1", {"基準1点目を指定", "基準1点目を指定してください。"}};
constexpr CStepRow kRowRefSecond{"Ref2", {"基準2点目を指定", "基準2点目を指定してください。"}};
constexpr CStepRow kRowFactors{"Factors", {"倍率を入力", "倍率を入力してください。"}};
constexpr CStepRow kRowAnglePoint{"Angle", {"角度点を指定", "角度点を指定してください。"}};
// The rows stand in the order of VCKOpScaleFactor::Step (Base, Target, Factors), not in the order
// of use: OnPoint goes from Base to Factors for the dialog and only then to Target. Reordering
// rows means reordering the enum.
const CStepRow kFactorCopySteps[] = {
    kRowBase,
    kRowCopyTarget,
    kRowFactors,
};
const CStepRow kFactorMoveSteps[] = {
    kRowBase,
    kRowMoveTarget,
    kRowFactors,
};
const CStepRow kBaseCopySteps[] = {
    kRowBase,
    kRowCopyTarget,
};
const CStepRow kBaseMoveSteps[] = {
    kRowBase,
    kRowMoveTarget,
};
const CStepRow kScaleCopySteps[] = {
    kRowRefPoint1,
    kRowRefPoint2,
    {"Target1", {"コピー先点１を指定", "コピー先点１を指定してください。"}},
    {"Target2", {"コピー先点２を指定", "コピー先点２を指定してください。"}},
};
const CStepRow kScaleMoveSteps[] = {
    kRowRefPoint1,
    kRowRefPoint2,
    {"Target1", {"移動先点１を指定", "移動先点１を指定してください。"}},
    {"Target2", {"移動先点２を指定", "移動先点２を指定してください。"}},
};
const CStepRow kAlignCopySteps[] = {
    kRowRefFirst,
    kRowRefSecond,
    kRowCopyTarget,
    kRowAnglePoint,
};
const CStepRow kAlignMoveSteps[] = {
    kRowRefFirst,
    kRowRefSecond,
    kRowMoveTarget,
    kRowAnglePoint,
};
// Two rows for Axis1 and Axis2. The one-point mirrors get the single-row table below, since they
// work entirely in the first step.
const CStepRow kMirrorAxisSteps[] = {
    {"Axis1", {"軸点１を指定", "対称移動軸(１点目)を指定してください。"}},
    {"Axis2", {"軸点２を指定", "対称移動軸(２点目)を指定してください。"}},
};
// The mirrors about a horizontal or vertical line through one point.
const CStepRow kMirrorPointSteps[] = {
    {"Point", {"対称基準点を指定", "対称基準点を指定してください。"}}};
const CStepRow kFreeSteps[] = {
    kRowCentre,
    kRowOpeningPoint,
    {"End", {"終了点を指定", "終了点を指定してください。"}},
};
const CStepRow kFixedSteps[] = {
    {"Angle", {"角度を指定", "角度を指定してください。"}},
    {"Turn", {"回転実行", "クリックで回転を実行します。"}},
};

// Brings an angle into 0 up to but not including 2*pi; -pi/2 becomes 3*pi/2. The order of the
// loops matters: a tiny negative angle can round to exactly 2*pi in the first, and the second then
// takes it to 0.
double Angle0To2Pi(double a) {
    while (a < 0) a += 2 * kPi;
    while (a >= 2 * kPi) a -= 2 * kPi;
    return a;
}

// The screen angle of a direction (y of the sheet points down).
double ScreenAngle(const CDPoint& from, const CDPoint& to) {
    // Negating y makes angles grow counter-clockwise as seen: from (0,0) to (0,-10), straight up
    // on the sheet, gives pi/2. The result lies within -pi..pi, so a difference of two such angles
    // may need wrapping.
    return std::atan2(-(to.y - from.y), to.x - from.x);
}

void RectCorners(const CDRect& r, CDPoint out[4]) { r.GetCorners(out); }

// Returns a moved copy and leaves r alone, so callers can shift the same source rectangle again
// for each cursor position without adding up offsets.
CDRect Shifted(const CDRect& r, double dx, double dy) {
    return CDRect(r.x1 + dx, r.y1 + dy, r.x2 + dx, r.y2 + dy);
}

CDPoint UnitOf(const CDPoint& a, const CDPoint& b) {
    const double d = PointDistance(a, b);
    // Coincident points have no direction. The horizontal unit vector stands in for it, which
    // avoids a division by zero and gives the alignment an axis to draw before the cursor has left
    // the first point.
    if (d < 1e-200) return CDPoint(1, 0);
    return CDPoint((b.x - a.x) / d, (b.y - a.y) / d);
}

}  // namespace

// With y pointing down, a positive angle turns clockwise on the screen: c = 0, s = 1 takes the
// offset (1,0) to (0,1), which is below the centre.
void RotatePointAbout(const CDPoint& centre, double c, double s, const CDPoint& p, CDPoint* out) {
    // Both offsets are read before *out is written, so out may point at p itself; the alignment's
    // Draw rotates its corners in place this way.
    const double dx = p.x - centre.x, dy = p.y - centre.y;
    *out = CDPoint(centre.x + dx * c - dy * s, centre.y + dx * s + dy * c);
}

// Both end points are written only when the result is TRUE. The two axis-parallel cases come first
// and give exact sheet edges, always from 0 to w or h, whatever the sign of dir.
BOOL ClipAxisToSheet(const CDPoint& p, const CDPoint& dir, double w, double h, CDPoint* p1,
                     CDPoint* p2) {
    if (dir.y == 0 && std::fabs(dir.x) == 1) {
        if (p.y < 0 || p.y > h) return FALSE;
        *p1 = CDPoint(0, p.y);
        *p2 = CDPoint(w, p.y);
        return TRUE;
    }
    if (dir.x == 0 && std::fabs(dir.y) == 1) {
        if (p.x < 0 || p.x > w) return FALSE;
        *p1 = CDPoint(p.x, 0);
        *p2 = CDPoint(p.x, h);
        return TRUE;
    }
    // Parametric clipping of the line p + t*dir against the sheet.
    double lo = -1e300, hi = 1e300;
    // Each pass narrows the range of t to the part inside one pair of edges. On a 100 x 50 sheet
    // with p = (10,10) and dir = (0.6,0.8), x allows about -16.7..150 and y allows -12.5..50, so t
    // runs from -12.5 to 50 and the ends are (2.5,0) and (40,50).
    const double d[2] = {dir.x, dir.y}, o[2] = {p.x, p.y}, size[2] = {w, h};
    for (int k = 0; k < 2; ++k) {
        // A line parallel to this pair of edges never crosses them, so its position alone decides;
        // dividing by d[k] would be a division by zero.
        if (d[k] == 0) {
            if (o[k] < 0 || o[k] > size[k]) return FALSE;
            continue;
        }
        double t0 = (0 - o[k]) / d[k], t1 = (size[k] - o[k]) / d[k];
        // A negative direction component meets the far edge first; swapping keeps t0 as the entry
        // and t1 as the exit.
        if (t0 > t1) std::swap(t0, t1);
        lo = std::max(lo, t0);
        hi = std::min(hi, t1);
    }
    // An empty range means the line leaves one pair of edges before it enters the other. A line
    // that just touches a corner has lo equal to hi and yields two equal points.
    if (lo > hi) return FALSE;
    *p1 = CDPoint(p.x + lo * dir.x, p.y + lo * dir.y);
    *p2 = CDPoint(p.x + hi * dir.x, p.y + hi * dir.y);
    return TRUE;
}

// ---- common ground ------------------------------------------------------------------------------

VCKOpTransformBase::VCKOpTransformBase(const char* copyName, std::span<const CStepRow> copySteps,
                                       const char* moveName, std::span<const CStepRow> moveSteps)
    : VCKOperate(copyName, copySteps),
      m_moveName(moveName),
      m_copySteps(copySteps),
      m_moveSteps(moveSteps) {}

namespace {
// Relies on the numeric order of the command ids: any id between these two counts as a move, so a
// new command numbered inside the range becomes a move as well.
bool IsMoveCommand(int id) { return id >= kCmdScale2PointMove && id <= kCmdBasePointMove; }
}  // namespace

BOOL VCKOpTransformBase::IsMove() const { return IsMoveCommand(m_nCommandId); }

const char* VCKOpTransformBase::GetName() const {
    return IsMove() ? m_moveName : VCKOperate::GetName();
}

// Refreshes m_rcSelection from the active layer. FALSE without a document or a selection, which
// the tools use to refuse their first click; a later step can therefore count on both m_pDoc and
// the rectangle.
BOOL VCKOpTransformBase::ReadSelection() {
    if (!m_pDoc) return FALSE;
    return m_pDoc->GetSelectionRect(&m_rcSelection, m_pDoc->m_nActiveLayer);
}

BOOL VCKOpTransformBase::Start(CQvelDoc* doc, int commandId) {
    // The rows are chosen from the commandId argument, because IsMove() looks at m_nCommandId and
    // the base Start has not yet been given the new command.
    UseSteps(IsMoveCommand(commandId) ? m_moveSteps : m_copySteps);
    VCKOperate::Start(doc, commandId);
    // Without a selection the tool still runs; its first click is refused until there is
    // one. The start itself never fails, so the manager keeps the tool.
    ReadSelection();
    return TRUE;
}

bool VCKOpTransformBase::OnTyped() { return TypedPointAsClick() != 0; }

int VCKOpTransformBase::End() {
    const int result = VCKOperate::End();
    Preview().m_bActive = 0;
    return result;
}

void VCKOpTransformBase::DrawContent(CDrawCtx* ctx) {
    if (!Preview().m_bActive) return;
    CDPoint origin, target;
    // These defaults matter: the base point tool leaves the factors and the angle unwritten, the
    // alignment the factors, and the factor scale the angle. They then mean no scaling and no
    // turn.
    double sx = 1, sy = 1, angle = 0;
    if (GetPlacement(&origin, &target, &sx, &sy, &angle))
        DrawSelectionPlaced(ctx, origin, target, sx, sy, angle);
}

// The last act of the placing tools. The arguments say where point from goes (to), and the centre,
// angle and factors applied with it; IsMove() decides whether the original stays. Returns the
// document's result, which the callers turn into whether the click was accepted.
int VCKOpTransformBase::Complete(CDPoint from, CDPoint to, CDPoint centre, double angle, double sx,
                                 double sy) {
    SetBusy(TRUE);
    const int ok = m_pDoc->TransformSelection(from, to, centre, angle, sx, sy, IsMove());
    SetBusy(FALSE);
    // The document has just changed, so the rectangle read on the first click may no longer fit
    // the selection.
    ReadSelection();
    ResetStep();
    // Every transform made is a change to save, whichever tool made it.
    if (ok) m_pDoc->SetModifiedFlag(kDocModified);
    RedrawAllViews(m_pDoc, 0, nullptr);
    return ok;
}

void VCKOpTransformBase::XorOutline(CDrawCtx* ctx, const CDPoint* corners, int n) {
    // The modulo closes the figure: with n = 4 the last line runs from corner 3 back to corner 0.
    // The corners must follow the perimeter, otherwise the outline crosses itself.
    for (int i = 0; i < n; ++i) XorLine(ctx, corners[i], corners[(i + 1) % n]);
}

// ---- base point ---------------------------------------------------------------------------------

VCKOpBasePoint::VCKOpBasePoint()
    : VCKOpTransformBase("基点コピー", kBaseCopySteps, "基点移動", kBaseMoveSteps) {}

int VCKOpBasePoint::Draw(CDrawCtx* ctx) {
    if (!At(Step::Target) || !IsDisplay(ctx)) return 1;
    CDPoint c[4];
    // Shifts the original rectangle by the whole distance from the base point to the cursor.
    // m_rcMoved is not used here, as it is only brought up to date by a click or the first arrow
    // key, not by OnMove.
    RectCorners(Shifted(m_rcSelection, m_ptCurrent.x - m_ptBase.x, m_ptCurrent.y - m_ptBase.y), c);
    XorOutline(ctx, c, 4);
    DrawContent(ctx);
    return 1;
}

// Writes only the two points; the unnamed parameters keep whatever the caller has put in them.
BOOL VCKOpBasePoint::GetPlacement(CDPoint* origin, CDPoint* target, double* /*sx*/, double* /*sy*/,
                                  double* /*angle*/) const {
    if (!At(Step::Target)) return FALSE;
    *origin = m_ptBase;
    *target = m_ptCurrent;
    return TRUE;
}

bool VCKOpBasePoint::OnPoint(const CToolEvent& ev) {
    CDPoint p = ev.snapped;
    if (At(Step::Base)) {
        // Without a selection the click is refused and the step stays at Base, so the user can
        // select something and click again.
        if (!ReadSelection()) return false;
        m_ptBase = m_ptCurrent = p;
        m_rcMoved = m_rcSelection;
        SetLastPoint(p);
        GoTo(Step::Target);
        return true;
    }
    p = CtrlAngleStep(ev.flags, m_ptBase, p);
    SetLastPoint(p);
    m_ptCurrent = p;
    m_rcMoved = Shifted(m_rcSelection, p.x - m_ptBase.x, p.y - m_ptBase.y);
    // The document gets the shift as the rectangle's first corner before and after. With base
    // (10,10), click (30,15) and a corner at (5,5), the corner goes to (25,10), the same offset of
    // (20,5). Angle 0 and factors 1 leave a plain translation.
    return Complete(CDPoint(m_rcSelection.x1, m_rcSelection.y1),
                    CDPoint(m_rcMoved.x1, m_rcMoved.y1), m_ptCurrent, 0.0, 1.0, 1.0) != 0;
}

bool VCKOpBasePoint::OnMove(const CToolEvent& ev) {
    m_ptCurrent = ev.snapped;
    CtrlAngleStepFollowed(ev.flags, ev.client.x, ev.client.y, m_pView, m_ptBase, &m_ptCurrent);
    return true;
}

bool VCKOpBasePoint::OnBack(const CToolEvent& /*ev*/) {
    if (!GoBack()) return false;
    if (At(Step::Base)) Refresh(TRUE);
    return true;
}

// Nudges the target by one device pixel per key. At Base the first key only takes a base point and
// enters Target without moving anything; from then on the keys shift m_ptCurrent. Returns 0 for
// other ids and when there is nothing to act on.
int VCKOpBasePoint::OnCtrlArrow(UINT id) {
    CQvelView* view = m_pView;
    if (!view || !m_pDoc) return 0;
    // Only the sign of this value survives: the size is replaced by unit further down. The test on
    // the zoom keeps the division from meeting zero.
    const double px = 1.0 / (view->m_dZoom > 0 ? view->m_dZoom : 1.0);
    double dx = 0, dy = 0;
    switch (id) {
        case kCmdCtrlLeft:
            dx = -px;
            break;
        case kCmdCtrlRight:
            dx = px;
            break;
        case kCmdCtrlUp:
            dy = -px;
            break;
        case kCmdCtrlDown:
            dy = px;
            break;
        default:
            return 0;
    }
    // One device pixel in document millimetres.
    CDrawCtx ctx;
    // The context must be prepared from the view first, since the length of a pixel in the
    // document depends on the view's scale.
    view->PrepareDrawContext(nullptr, &ctx);
    const double unit = ctx.DeviceToDocLength(1);
    dx = dx == 0 ? 0 : (dx < 0 ? -unit : unit);
    dy = dy == 0 ? 0 : (dy < 0 ? -unit : unit);
    // The band is drawn in exclusive-or, so it is toggled off at the old position before any point
    // changes and on again afterwards. The calls must stay paired on every path, which is why the
    // refusal below toggles once more before it returns.
    ToggleRubberBand();
    if (At(Step::Base)) {
        if (!ReadSelection()) {
            ToggleRubberBand();
            return 0;
        }
        // With y pointing down, x1 and y2 give the lower left corner of the selection.
        m_ptBase = m_ptCurrent = CDPoint(m_rcSelection.x1, m_rcSelection.y2);
        m_rcMoved = m_rcSelection;
        GoTo(Step::Target);
    } else {
        m_ptCurrent = CDPoint(m_ptCurrent.x + dx, m_ptCurrent.y + dy);
    }
    // OnMove takes m_ptCurrent from the cursor, so without the warp the next mouse movement would
    // throw the nudges away.
    WarpCursorTo(view, m_ptCurrent);
    ToggleRubberBand();
    Refresh(TRUE);
    return 1;
}

// ---- scale by factors -----------------------------------------------------------------------------

VCKOpScaleFactor::VCKOpScaleFactor()
    : VCKOpTransformBase("倍率拡縮コピー", kFactorCopySteps, "倍率拡縮移動", kFactorMoveSteps) {}

int VCKOpScaleFactor::Draw(CDrawCtx* ctx) {
    if (!At(Step::Target) || !IsDisplay(ctx)) return 1;
    CDPoint c[4];
    // m_rcScaled is already scaled about the base point, so following the cursor needs only a
    // shift.
    RectCorners(Shifted(m_rcScaled, m_ptCurrent.x - m_ptBase.x, m_ptCurrent.y - m_ptBase.y), c);
    XorOutline(ctx, c, 4);
    DrawContent(ctx);
    return 1;
}

// Expresses the placement by the rectangle's first corner instead of the base point. With x1 = 10,
// base x = 20 and factor 2, the scaled x1 is 0; with the cursor at x = 50 the target is 0 + 50 -
// 20 = 30, and the base point's image lands at 50.
BOOL VCKOpScaleFactor::GetPlacement(CDPoint* origin, CDPoint* target, double* sx, double* sy,
                                    double* /*angle*/) const {
    if (!At(Step::Target)) return FALSE;
    *origin = CDPoint(m_rcSelection.x1, m_rcSelection.y1);
    *target = CDPoint(m_rcScaled.x1 + m_ptCurrent.x - m_ptBase.x,
                      m_rcScaled.y1 + m_ptCurrent.y - m_ptBase.y);
    *sx = m_dFactorX;
    *sy = m_dFactorY;
    return TRUE;
}

BOOL VCKOpScaleFactor::AskFactors() {
    CDialogService* dialogs = Dialogs();
    if (!dialogs || !m_pDoc) return FALSE;
    // Elements scale alike in both directions; the raster may take two factors.
    const std::optional<CMagnification> m = dialogs->Magnification(!m_pDoc->m_nVectorMode);
    // A cancelled dialog leaves the earlier factors as they are.
    if (!m) return FALSE;
    // The dialog works in percent: 150 becomes the factor 1.5.
    m_dFactorX = m->x / 100.0;
    m_dFactorY = m->y / 100.0;
    return TRUE;
}

// The first click takes the base point, runs the dialog and prepares the scaled rectangle, all in
// one call; the second click places it. Cancelling the dialog returns to Base but still counts as
// a handled click.
bool VCKOpScaleFactor::OnPoint(const CToolEvent& ev) {
    CDPoint p = ev.snapped;
    if (At(Step::Base)) {
        if (!ReadSelection()) return false;
        m_ptBase = m_ptCurrent = p;
        SetLastPoint(p);
        // The bars show the factor's texts while the dialog is open.
        GoTo(Step::Factors);
        Refresh(TRUE);
        if (!AskFactors()) {
            GoTo(Step::Base);
            return true;
        }
        const CDRect& r = m_rcSelection;
        // Scales each edge about the clicked point, which itself stays put: with p.x = 20 and
        // factor 2, an edge at 10 goes to 0 and one at 30 goes to 40.
        m_rcScaled = CDRect(p.x + (r.x1 - p.x) * m_dFactorX, p.y + (r.y1 - p.y) * m_dFactorY,
                            p.x + (r.x2 - p.x) * m_dFactorX, p.y + (r.y2 - p.y) * m_dFactorY);
        GoTo(Step::Target);
        return true;
    }
    p = CtrlAngleStep(ev.flags, m_ptBase, p);
    SetLastPoint(p);
    m_ptDest = m_ptCurrent = p;
    // This overwrites the rectangle with its shifted self, so it may run only once per placement.
    // Complete resets the step, and the next base click computes the rectangle afresh.
    m_rcScaled = Shifted(m_rcScaled, p.x - m_ptBase.x, p.y - m_ptBase.y);
    return Complete(CDPoint(m_rcSelection.x1, m_rcSelection.y1),
                    CDPoint(m_rcScaled.x1, m_rcScaled.y1), m_ptDest, 0.0, m_dFactorX,
                    m_dFactorY) != 0;
}

bool VCKOpScaleFactor::OnMove(const CToolEvent& ev) {
    m_ptCurrent = ev.snapped;
    CtrlAngleStepFollowed(ev.flags, ev.client.x, ev.client.y, m_pView, m_ptBase, &m_ptCurrent);
    return true;
}

bool VCKOpScaleFactor::OnBack(const CToolEvent& /*ev*/) {
    if (!GoBack()) return false;
    if (At(Step::Base)) RedrawAllViews(m_pDoc, 0, nullptr);
    return true;
}

// ---- two-point scale ----------------------------------------------------------------------------

VCKOpScale2Point::VCKOpScale2Point()
    : VCKOpTransformBase("２点拡縮コピー", kScaleCopySteps, "２点拡縮移動", kScaleMoveSteps) {}

// Derives scale, angle and outline from the four points, and must run after any change to m_pt3 or
// m_pt4, since Draw, GetPlacement and Complete use the stored results. The rectangle is first
// scaled with m_pt1 landing on m_pt3, then its corners are turned about m_pt3.
void VCKOpScale2Point::UpdatePreview() {
    const double ref = PointDistance(m_pt1, m_pt2);
    // The ratio of the two distances: a reference of 10 and a target of 20 give 2. A zero
    // reference would divide by zero, so it counts as scale 1.
    m_dScale = ref > 0 ? PointDistance(m_pt3, m_pt4) / ref : 1.0;
    m_rcTarget = CDRect(m_pt3.x + (m_rcSelection.x1 - m_pt1.x) * m_dScale,
                        m_pt3.y + (m_rcSelection.y1 - m_pt1.y) * m_dScale,
                        m_pt3.x + (m_rcSelection.x2 - m_pt1.x) * m_dScale,
                        m_pt3.y + (m_rcSelection.y2 - m_pt1.y) * m_dScale);
    m_dAngle = AngleOfLine(m_pt1, m_pt2) - AngleOfLine(m_pt3, m_pt4);
    const double c = std::cos(m_dAngle), s = std::sin(m_dAngle);
    CDPoint corners[4];
    m_rcTarget.GetCorners(corners);
    for (int i = 0; i < 4; ++i) {
        const double dx = corners[i].x - m_pt3.x, dy = corners[i].y - m_pt3.y;
        // This is a turn by minus m_dAngle, that is, by the target direction less the reference
        // direction, which brings the reference line onto the target line.
        m_corners[i] = CDPoint(m_pt3.x + c * dx + s * dy, m_pt3.y - s * dx + c * dy);
    }
}

// Feedback builds up with the steps: the original outline from Ref2 on, the line to the cursor
// while the second reference is open, the fixed reference line afterwards, and the scaled, turned
// outline once the first target point is known.
int VCKOpScale2Point::Draw(CDrawCtx* ctx) {
    if (At(Step::Ref1) || !IsDisplay(ctx)) return 1;
    CDPoint c[4];
    RectCorners(m_rcSelection, c);
    XorOutline(ctx, c, 4);
    if (At(Step::Ref2)) XorLine(ctx, m_pt1, m_ptCurrent);
    // Compares enum values, so the tool depends on Step being declared in the order in which the
    // points are taken.
    if (StepIs<Step>() >= Step::Target1) XorLine(ctx, m_pt1, m_pt2);
    if (At(Step::Target2)) {
        XorLine(ctx, m_pt3, m_ptCurrent);
        XorOutline(ctx, m_corners, 4);
    }
    DrawContent(ctx);
    return 1;
}

BOOL VCKOpScale2Point::GetPlacement(CDPoint* origin, CDPoint* target, double* sx, double* sy,
                                    double* angle) const {
    if (!At(Step::Target2)) return FALSE;
    *origin = m_pt1;
    *target = m_pt3;
    *sx = *sy = m_dScale;
    // The transform turns as the elements do, the other way round on the screen.
    *angle = -m_dAngle;
    return TRUE;
}

bool VCKOpScale2Point::OnPoint(const CToolEvent& ev) {
    CDPoint p = ev.snapped;
    switch (StepIs<Step>()) {
        case Step::Ref1:
            if (!ReadSelection()) return false;
            m_rcTarget = m_rcSelection;
            m_pt1 = m_pt2 = m_ptCurrent = p;
            SetLastPoint(p);
            GoTo(Step::Ref2);
            return true;
        case Step::Ref2:
            p = CtrlAngleStep(ev.flags, m_pt1, p);
            // Two equal reference points give no scale: the click is refused.
            if (PointDistance(m_pt1, p) <= 0) return false;
            m_pt2 = p;
            SetLastPoint(p);
            GoTo(Step::Target1);
            return true;
        case Step::Target1:
            // Both target points start out equal, so UpdatePreview gives scale 0 and the outline
            // is collapsed onto m_pt3 until the cursor moves away.
            m_pt3 = m_pt4 = m_ptCurrent = p;
            SetLastPoint(p);
            GoTo(Step::Target2);
            UpdatePreview();
            return true;
        default:
            p = CtrlAngleStep(ev.flags, m_pt3, p);
            m_pt4 = p;
            SetLastPoint(p);
            // The final click may differ from the last cursor position, so scale and angle are
            // worked out again from m_pt4 before they go to the document.
            UpdatePreview();
            return Complete(m_pt1, m_pt3, m_pt3, m_dAngle, m_dScale, m_dScale) != 0;
    }
}

bool VCKOpScale2Point::OnMove(const CToolEvent& ev) {
    m_ptCurrent = ev.snapped;
    if (At(Step::Ref2))
        CtrlAngleStepFollowed(ev.flags, ev.client.x, ev.client.y, m_pView, m_pt1, &m_ptCurrent);
    if (At(Step::Target2)) {
        CtrlAngleStepFollowed(ev.flags, ev.client.x, ev.client.y, m_pView, m_pt3, &m_ptCurrent);
        // The cursor acts as the second target point, so the preview uses the same calculation as
        // the final click.
        m_pt4 = m_ptCurrent;
        UpdatePreview();
    }
    return true;
}

bool VCKOpScale2Point::OnBack(const CToolEvent& /*ev*/) {
    if (!GoBack()) return false;
    if (At(Step::Ref1)) RedrawAllViews(m_pDoc, 0, nullptr);
    return true;
}

// ---- two-point alignment ------------------------------------------------------------------------

VCKOpAlign2Point::VCKOpAlign2Point()
    : VCKOpTransformBase("２点基準合わせ", kAlignCopySteps, "２点基準合わせ", kAlignMoveSteps) {}

int VCKOpAlign2Point::Draw(CDrawCtx* ctx) {
    if (At(Step::Ref1) || !IsDisplay(ctx) || !m_pDoc) return 1;
    int size[2] = {0, 0};
    m_pDoc->GetRasterSize(size);
    CDPoint a, b, c[4];
    // Draws the part of the line that crosses the sheet, with the raster size as its limits; a
    // line that misses the sheet draws nothing.
    auto axis = [&](const CDPoint& through, const CDPoint& dir) {
        if (ClipAxisToSheet(through, CanonicalDirection(dir), size[0], size[1], &a, &b))
            XorLine(ctx, a, b);
    };
    if (At(Step::Ref2)) {
        axis(m_ptA1, UnitOf(m_ptA1, m_ptA2));
        RectCorners(m_rcSelection, c);
    } else if (At(Step::Target)) {
        // The second direction is not known yet, so the first pair's direction is shown through
        // the new point, and the outline is shifted without turning.
        axis(m_ptB1, UnitOf(m_ptA1, m_ptA2));
        RectCorners(Shifted(m_rcSelection, m_ptB1.x - m_ptA1.x, m_ptB1.y - m_ptA1.y), c);
    } else {
        axis(m_ptB1, UnitOf(m_ptB1, m_ptB2));
        RectCorners(Shifted(m_rcSelection, m_ptB1.x - m_ptA1.x, m_ptB1.y - m_ptA1.y), c);
        // Only the difference in direction counts; the distances within the two pairs may differ,
        // because the alignment does not scale.
        const double t = AngleOfLine(m_ptB1, m_ptB2) - AngleOfLine(m_ptA1, m_ptA2);
        for (CDPoint& q : c) RotatePointAbout(m_ptB1, std::cos(t), std::sin(t), q, &q);
    }
    XorOutline(ctx, c, 4);
    DrawContent(ctx);
    return 1;
}

BOOL VCKOpAlign2Point::GetPlacement(CDPoint* origin, CDPoint* target, double* /*sx*/,
                                    double* /*sy*/, double* angle) const {
    if (StepIs<Step>() < Step::Target) return FALSE;
    *origin = m_ptA1;
    *target = m_ptB1;
    *angle = At(Step::Angle) ? AngleOfLine(m_ptB1, m_ptB2) - AngleOfLine(m_ptA1, m_ptA2) : 0.0;
    return TRUE;
}

bool VCKOpAlign2Point::OnPoint(const CToolEvent& ev) {
    CDPoint p = ev.snapped;
    switch (StepIs<Step>()) {
        case Step::Ref1:
            if (!ReadSelection()) return false;
            m_rcMoved = m_rcSelection;
            TakeFirstPoint(p, &m_ptA1, &m_ptA2, Step::Ref2);
            return true;
        case Step::Ref2:
            p = CtrlAngleStep(ev.flags, m_ptA1, p);
            TakeFirstPoint(p, &m_ptA2, &m_ptB1, Step::Target);
            return true;
        case Step::Target:
            // With Ctrl the target is aligned relative to the second reference point, the one
            // clicked just before, not relative to m_ptA1, which it will replace.
            p = CtrlAngleStep(ev.flags, m_ptA2, p);
            TakeFirstPoint(p, &m_ptB1, &m_ptB2, Step::Angle);
            return true;
        default: {
            p = CtrlAngleStep(ev.flags, m_ptB1, p);
            m_ptB2 = p;
            SetLastPoint(p);
            m_rcMoved = Shifted(m_rcSelection, m_ptB1.x - m_ptA1.x, m_ptB1.y - m_ptA1.y);
            const double a1 = Angle0To2Pi(ScreenAngle(m_ptA1, m_ptA2));
            const double a2 = Angle0To2Pi(ScreenAngle(m_ptB1, m_ptB2));
            // ScreenAngle counts counter-clockwise, so a2 - a1 has the opposite sense to the angle
            // GetPlacement reports. The difference is not wrapped: from 350 to 10 degrees it is
            // -340, which is the same turn as +20.
            return Complete(CDPoint(m_rcSelection.x1, m_rcSelection.y1),
                            CDPoint(m_rcMoved.x1, m_rcMoved.y1), m_ptB1, a2 - a1, 1.0, 1.0) != 0;
        }
    }
}

// Writes the cursor into the point that the next click will fix, so Draw and GetPlacement need no
// separate cursor position.
bool VCKOpAlign2Point::OnMove(const CToolEvent& ev) {
    CDPoint p = ev.snapped;
    if (At(Step::Ref2)) {
        CtrlAngleStepFollowed(ev.flags, ev.client.x, ev.client.y, m_pView, m_ptA1, &p);
        m_ptA2 = p;
    } else if (At(Step::Target)) {
        CtrlAngleStepFollowed(ev.flags, ev.client.x, ev.client.y, m_pView, m_ptA2, &p);
        m_ptB1 = p;
    } else if (At(Step::Angle)) {
        CtrlAngleStepFollowed(ev.flags, ev.client.x, ev.client.y, m_pView, m_ptB1, &p);
        m_ptB2 = p;
    }
    return true;
}

// ---- mirror ---------------------------------------------------------------------------------------

BOOL VCKOpMirror::IsTwoPoint() const {
    return m_nCommandId == kCmdMirror2PointCopy || m_nCommandId == kCmdMirror2PointMove;
}

// The one-point mirrors have a name for each command; the two-point pair falls through to the base
// class, which picks between copy and move.
const char* VCKOpMirror::GetName() const {
    switch (m_nCommandId) {
        case kCmdMirrorHorizontalCopy:
            return "水平対称コピー";
        case kCmdMirrorVerticalCopy:
            return "垂直対称コピー";
        case kCmdMirrorHorizontalMove:
            return "水平対称移動";
        case kCmdMirrorVerticalMove:
            return "垂直対称移動";
        default:
            return VCKOpTransformBase::GetName();
    }
}
VCKOpMirror::VCKOpMirror()
    : VCKOpTransformBase("２点対称コピー", kMirrorPointSteps, "２点対称移動", kMirrorPointSteps) {}

// Goes past VCKOpTransformBase::Start to VCKOperate::Start, because the rows here depend on one or
// two points and not on copy or move; the base version would set its own rows again. The selection
// is read later, by Apply and Draw.
BOOL VCKOpMirror::Start(CQvelDoc* doc, int commandId) {
    const bool twoPoint = commandId == kCmdMirror2PointCopy || commandId == kCmdMirror2PointMove;
    UseSteps(twoPoint ? std::span<const CStepRow>(kMirrorAxisSteps)
                      : std::span<const CStepRow>(kMirrorPointSteps));
    // Guidelines are never mirrored.
    if (doc && doc->m_nVectorMode && doc->m_selInfo.m_nSelGuidelines > 0) {
        doc->m_elements.DeselectGuidelines(&doc->m_selInfo);
        doc->UpdateAllViews();
    }
    return VCKOperate::Start(doc, commandId);
}

// Holds the axis as its cosine c and sine s through m_pt1: (1,0) for the horizontal mirror, (0,1)
// for the vertical one, and the unit vector for two points, so (0,0) to (3,4) gives c = 0.6, s =
// 0.8. With apply FALSE it only fills corners, which is how Draw gets its preview.
BOOL VCKOpMirror::Apply(BOOL apply, CDPoint corners[4]) {
    double c = 1, s = 0;
    if (m_nCommandId == kCmdMirrorVerticalCopy || m_nCommandId == kCmdMirrorVerticalMove) {
        c = 0;
        s = 1;
    } else if (IsTwoPoint()) {
        const double d = PointDistance(m_pt1, m_pt2);
        // Two equal points define no axis and would divide by zero.
        if (d == 0) return FALSE;
        c = (m_pt2.x - m_pt1.x) / d;
        s = (m_pt2.y - m_pt1.y) / d;
    }
    if (corners) {
        if (!ReadSelection()) return FALSE;
        // The corners are listed around the perimeter, because XorOutline joins neighbours in this
        // order.
        corners[0] = CDPoint(m_rcSelection.x1, m_rcSelection.y1);
        corners[1] = CDPoint(m_rcSelection.x1, m_rcSelection.y2);
        corners[2] = CDPoint(m_rcSelection.x2, m_rcSelection.y2);
        corners[3] = CDPoint(m_rcSelection.x2, m_rcSelection.y1);
        ReflectPointsAboutAxis(4, corners, m_pt1, s, c);
    }
    if (!apply || !m_pDoc) return TRUE;
    CDRect before;
    // Taken before the change, since a move empties this area and it has to be repainted too.
    const BOOL had = m_pDoc->GetSelectionRect(&before, m_pDoc->m_nActiveLayer);
    SetBusy(TRUE);
    const int ok = m_pDoc->MirrorSelection(m_pt1, s, c, IsMove());
    SetBusy(FALSE);
    if (ok) m_pDoc->SetModifiedFlag(kDocModified);
    CDRect after;
    if (m_pDoc->GetSelectionRect(&after, m_pDoc->m_nActiveLayer)) {
        // Old and new extents are joined so that one partial redraw covers both; without a
        // selection afterwards there is no extent to go by, and everything is redrawn.
        if (had) after.Union(before);
        RedrawAllViews(m_pDoc, 1, &after);
    } else {
        RedrawAllViews(m_pDoc, 0, nullptr);
    }
    return ok;
}

int VCKOpMirror::Draw(CDrawCtx* ctx) {
    if (!IsDisplay(ctx) || !m_pDoc) return 1;
    // The two-point mirror has no axis before its first click. The others draw already in this
    // step, as OnHover keeps m_pt1 at the cursor.
    if (IsTwoPoint() && At(Step::Axis1)) return 1;
    int size[2] = {0, 0};
    m_pDoc->GetRasterSize(size);
    CDPoint dir(1, 0);
    if (m_nCommandId == kCmdMirrorVerticalCopy || m_nCommandId == kCmdMirrorVerticalMove)
        dir = CDPoint(0, 1);
    if (IsTwoPoint()) {
        // Has to come before UnitOf, which would answer with a horizontal direction for equal
        // points and show an axis that Apply refuses.
        if (PointDistance(m_pt1, m_pt2) == 0) return 1;
        dir = CanonicalDirection(UnitOf(m_pt1, m_pt2));
    }
    CDPoint a, b;
    if (ClipAxisToSheet(m_pt1, dir, size[0], size[1], &a, &b)) XorLine(ctx, a, b);
    if (IsTwoPoint()) {
        CDPoint c[4], r[4];
        if (ReadSelection()) {
            RectCorners(m_rcSelection, c);
            XorOutline(ctx, c, 4);
            if (Apply(FALSE, r)) XorOutline(ctx, r, 4);
        }
    }
    return 1;
}

// Lets the axis of a one-point mirror follow the cursor before any click. The view and the point
// change between the two toggles, so the old line is erased with the old values and the new one
// drawn with the new. The raw cursor position is used here, while a click takes the snapped one.
bool VCKOpMirror::OnHover(const CToolEvent& e) {
    if (IsTwoPoint() || !At(Step::Axis1)) return false;
    ToggleRubberBand();
    SetBusy(TRUE);
    m_pView = EventView();
    m_pt1 = e.cursor;
    SetBusy(FALSE);
    ToggleRubberBand();
    return true;
}

bool VCKOpMirror::OnPoint(const CToolEvent& ev) {
    CDPoint p = ev.snapped;
    SetLastPoint(p);
    if (!IsTwoPoint()) {
        m_pt1 = p;
        // The step does not advance, so the next click mirrors again about a new line.
        return Apply(TRUE, nullptr) != 0;
    }
    if (At(Step::Axis1)) {
        m_pt1 = m_pt2 = p;
        GoTo(Step::Axis2);
        return true;
    }
    p = CtrlAngleStep(ev.flags, m_pt1, p);
    // A second point equal to the first is refused after the Ctrl alignment; the step stays at
    // Axis2 and the user can click elsewhere.
    if (p.x == m_pt1.x && p.y == m_pt1.y) return false;
    m_pt2 = p;
    // If the mirror fails, the tool also stays at Axis2 and keeps its first point.
    if (!Apply(TRUE, nullptr)) return false;
    GoTo(Step::Axis1);
    return true;
}

bool VCKOpMirror::OnMove(const CToolEvent& ev) {
    if (!IsTwoPoint() || !At(Step::Axis2)) return false;
    m_pt2 = ev.snapped;
    m_pt2 = CtrlAngleStep(ev.flags, m_pt1, m_pt2);
    return true;
}

// ---- rotation -------------------------------------------------------------------------------------

namespace {
// Gives the fixed rotation its own name and rows within the same tool; the free rotation uses
// those passed to the constructor.
const CCommandFace kRotateFaces[] = {{kCmdRotateFixed, "固定回転", kFixedSteps}};
}  // namespace

VCKOpRotate::VCKOpRotate() : VCKOperate("自由回転", kFreeSteps, kRotateFaces) {}

BOOL VCKOpRotate::Start(CQvelDoc* doc, int commandId) {
    VCKOperate::Start(doc, commandId);
    // IsFixed() reads m_nCommandId, which this class does not set itself, so the base Start has to
    // come first. If the dialog is cancelled the tool stays at the Angle step, where a click opens
    // it again.
    if (IsFixed() && AskAngle()) GoTo(FixedStep::Turn);
    return TRUE;
}

// The angle lives in the session, in degrees: it is the dialog's starting value and outlasts this
// tool's run. Cancelling leaves it unchanged.
BOOL VCKOpRotate::AskAngle() {
    CDialogService* dialogs = Dialogs();
    if (!dialogs) return FALSE;
    const std::optional<double> deg = dialogs->FixedRotation(Session().fixedRotationDeg);
    if (!deg) return FALSE;
    Session().fixedRotationDeg = *deg;
    return TRUE;
}

// Turns about the centre of the selection and leaves the step alone, so further clicks add up:
// three clicks at 10 degrees make 30. Without a document or a selection centre nothing happens.
void VCKOpRotate::RotateFixed() {
    CDPoint centre;
    if (!m_pDoc || !m_pDoc->GetSelectionCenter(&centre)) return;
    if (CToolShell* shell = Shell()) shell->SetWaitCursor(TRUE);
    SetBusy(TRUE);
    // The session keeps degrees and the document takes radians: 90 becomes about 1.571.
    m_pDoc->RotateSelection(centre, Session().fixedRotationDeg * kPi / 180.0);
    SetBusy(FALSE);
    if (CToolShell* shell = Shell()) shell->SetWaitCursor(FALSE);
    RedrawAllViews(m_pDoc, 0, nullptr);
}

int VCKOpRotate::Draw(CDrawCtx* ctx) {
    if (IsFixed() || At(Step::Centre) || !IsDisplay(ctx)) return 1;
    XorLine(ctx, m_ptCenter, m_ptStart);
    if (At(Step::End)) XorLine(ctx, m_ptCenter, m_ptEnd);
    return 1;
}

bool VCKOpRotate::OnPoint(const CToolEvent& ev) {
    // Must be tested before the other steps: Step and FixedStep both number from 0, so the Turn
    // position of the fixed rotation would otherwise pass for Start.
    if (IsFixed()) {
        if (At(FixedStep::Angle)) {
            if (AskAngle()) GoTo(FixedStep::Turn);
            return true;
        }
        RotateFixed();
        return true;
    }
    const CDPoint p = ev.snapped;
    SetLastPoint(p);
    if (At(Step::Centre)) {
        m_ptCenter = m_ptStart = p;
        GoTo(Step::Start);
    } else if (At(Step::Start)) {
        m_ptStart = m_ptEnd = p;
        GoTo(Step::End);
    } else {
        m_ptEnd = p;
        double a = ScreenAngle(m_ptCenter, m_ptEnd) - ScreenAngle(m_ptCenter, m_ptStart);
        // Wraps the difference into -pi..pi so that the selection turns the short way: from 170 to
        // -170 degrees the difference is -340, which becomes 20.
        if (a > kPi) a -= 2 * kPi;
        if (a < -kPi) a += 2 * kPi;
        GoTo(Step::Centre);
        if (CToolShell* shell = Shell()) shell->SetWaitCursor(TRUE);
        SetBusy(TRUE);
        if (m_pDoc) m_pDoc->RotateSelection(m_ptCenter, a);
        SetBusy(FALSE);
        if (CToolShell* shell = Shell()) shell->SetWaitCursor(FALSE);
        RedrawAllViews(m_pDoc, 0, nullptr);
    }
    return true;
}

bool VCKOpRotate::OnMove(const CToolEvent& ev) {
    if (IsFixed()) return false;
    if (At(Step::Start)) m_ptStart = ev.snapped;
    if (At(Step::End)) m_ptEnd = ev.snapped;
    return true;
}

bool VCKOpRotate::OnBack(const CToolEvent& /*ev*/) {
    if (IsFixed()) {
        // Going back in the fixed rotation means asking for the angle again; on cancel both the
        // step and the old angle stay.
        if (AskAngle()) GoTo(FixedStep::Turn);
        return true;
    }
    if (!GoBack()) return false;
    // OnMove writes the cursor into m_ptStart during this step, so the cursor is put back on the
    // earlier point to keep that arm where it was.
    if (At(Step::Start)) WarpTo(m_ptStart);
    return true;
}

// In the fixed rotation, typed input at Turn performs the turn, and at Angle it supplies the
// angle. The free rotation treats it as a typed point.
bool VCKOpRotate::OnTyped() {
    if (IsFixed()) {
        if (At(FixedStep::Turn)) {
            RotateFixed();
            return true;
        }
        double deg = 0;
        const int code = GetTypedValue(&deg, TRUE);
        if (code == kInputOk) Session().fixedRotationDeg = deg;
        // An empty entry accepts the angle already in the session; other codes are reported, and
        // the tool stays at the Angle step.
        if (code == kInputOk || code == kInputEmpty) {
            GoTo(FixedStep::Turn);
            return true;
        }
        ShowInputError(code);
        return false;
    }
    return TypedPointAsClick() != 0;
}
