/*
 * Draws rectangles, regular polygons, polylines and parallel lines from clicks, typed values and
 * dialogs. A polyline is added as one element; the other shapes become separate lines, which
 * AddChain hands over in a single call. The polyline and the parallel lines share a path whose
 * last vertex follows the pointer, so while it is being drawn it holds one vertex more than has
 * been fixed. OffsetPolyline derives the parallel lines from that path, for the preview as well as
 * for the result. Three tools run a dialog and keep its lengths in millimetres, whatever unit it
 * shows.
 */
#include "tools/drawing/drawshape.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "dialogs/drawshapedlg.h"
#include "document/convdriver.h"
#include "document/document.h"
#include "elements/arc.h"
#include "elements/drawctx.h"
#include "elements/drawtables.h"
#include "elements/line.h"
#include "geometry/geometry.h"
#include "geometry/intersect.h"
#include "geometry/solvercurve.h"
#include "platform/cmdids.h"
#include "settings/settings.h"
#include "settings/units.h"
#include "tools/drawing/drawline.h"
#include "tools/framework/cmdbar.h"
#include "tools/framework/steprows.h"
#include "view/view.h"

namespace {

// The point the mouse was last tracked to, taken again as a point with no key held.
CToolEvent LastPointAgain(const VCKOperate& tool) {
    CToolEvent e = VCKOperate::TypedEvent(tool.LastEvent().snapped);
    // TypedEvent is given the snapped point only, so the cursor position has to be carried over
    // separately.
    e.cursor = tool.LastEvent().cursor;
    return e;
}

const CStepRow kRectSteps[] = {
    kRowFirstPoint,
    kRowSecondPoint,
};
const CStepRow kRect2SideSteps[] = {
    {"Dialog", {"形状値を入力", "幅、高さ、回転角を指定してください。"}},
    {"Place", {"配置点指定", "配置点を指定してください。"}},
};
// Steps 1 and 2 take the corners and the rotation typed; their empty prompt keeps the
// command line shut.
const CStepRow kPolygonSteps[] = {
    {"Radius", {"形状値を入力", "半径、角数、回転角を入力してください。"}},
    {"CornerCount", {"", ""}},
    {"Rotation", {"", ""}},
    kRowCentre,
};
const CStepRow kPolylineSteps[] = {
    kRowOpeningPoint,
    {"Vertex", {"頂点を指定", "頂点を指定してください。"}},
};
// The first two rows share their text because one dialog asks for both widths; they are separate
// steps only when the widths are typed.
const CStepRow kParallelSteps[] = {
    {"TotalWidth", {"幅を指定", "全幅、線幅を入力してください。"}},
    {"LineWidth", {"幅を指定", "全幅、線幅を入力してください。"}},
    {"PathStart", {"通過点を指定", "通過点を指定してください。"}},
    {"Vertex", {"通過点を指定又は、終了", "通過点を指定してください、又は終了してください。"}},
};

bool Same(const CDPoint& a, const CDPoint& b) { return a.x == b.x && a.y == b.y; }

// The lines from each point to the next as new elements with the tool's attributes, in
// one undo step; the index of the last one added.
int AddChain(VCKOperate* tool, const std::vector<CDPoint>& from, const std::vector<CDPoint>& to,
             UndoKind undoKind) {
    const int n = static_cast<int>(from.size());
    // Sized once and never grown: items holds pointers into this vector, and a reallocation would
    // leave them dangling.
    std::vector<CVecLine> lines(from.size());
    std::vector<const CVecElement*> items;
    for (int i = 0; i < n; ++i) {
        CVecLine& l = lines[static_cast<size_t>(i)];
        tool->InitElementAttributes(&l);
        l.m_ptStart = from[static_cast<size_t>(i)];
        l.m_ptEnd = to[static_cast<size_t>(i)];
        items.push_back(&l);
    }
    // Only the general undo kind is given a count; with the four-element kind a null pointer is
    // passed.
    int count = n;
    return tool->AddCopies(items.data(), n, undoKind,
                           undoKind == kUndoAddElements ? &count : nullptr);
}

// The closed chain of points p[0..n-1] as lines p[i] -> p[i + 1].
int AddClosed(VCKOperate* tool, const CDPoint* p, int n, UndoKind undoKind) {
    // p must hold n + 1 points, the last repeating the first. For n = 4 the starts are p[0] to
    // p[3] and the ends p[1] to p[4].
    std::vector<CDPoint> from(p, p + n), to(p + 1, p + n + 1);
    return AddChain(tool, from, to, undoKind);
}

// The open or closed chain of q[0..n-1] as lines q[i] -> q[(i + 1) mod n], appended to
// from and to.
void ChainLines(const std::vector<CDPoint>& q, BOOL closed, std::vector<CDPoint>* from,
                std::vector<CDPoint>* to) {
    // Three points give two lines when open and three when closed, the last running back to q[0].
    // q must not be empty: for an open chain the unsigned n - 1 would wrap round to a huge count.
    const size_t n = q.size();
    const size_t lines = closed ? n : n - 1;
    for (size_t i = 0; i < lines; ++i) {
        from->push_back(q[i]);
        to->push_back(q[(i + 1) % n]);
    }
}

// The segment a-b moved by d along its unit normal (-dy, dx).
void OffsetSegment(const CDPoint& a, const CDPoint& b, double d, CDPoint out[2]) {
    // From (0,0) to (10,0) with d = 2 the normal is (0,1) and the result (0,2)-(10,2). A negative
    // d moves the segment to the other side.
    CDPoint n;
    UnitVector(&n, CDPoint(-(b.y - a.y), b.x - a.x));
    out[0] = a + n * d;
    out[1] = b + n * d;
}

// The offset of point p along the normal of segment a-b.
CDPoint OffsetAlong(const CDPoint& p, const CDPoint& a, const CDPoint& b, double d) {
    // Only the shift of the segment is used, so p need not lie on it.
    CDPoint s[2];
    OffsetSegment(a, b, d, s);
    return p + (s[0] - a);
}

// Where the offset lines of segments a0-a1 and b0-b1 meet; the fallback when parallel.
CDPoint Joint(const CDPoint& a0, const CDPoint& a1, const CDPoint& b0, const CDPoint& b1, double d,
              const CDPoint& fallback) {
    // When the path runs straight on, the two offset lines coincide and have no single crossing;
    // the fallback, the corner moved along the normal, is then the right point.
    CDPoint s1[2], s2[2], out;
    OffsetSegment(a0, a1, d, s1);
    OffsetSegment(b0, b1, d, s2);
    return IntersectLines(s1, s2, &out) ? out : fallback;
}

}  // namespace

// Writes n points to q, each inner one where the offset lines of its two segments meet. The open
// path (0,0), (10,0), (10,10) with d = 2 becomes (0,2), (8,2), (8,10). q must have room for n
// points and must not overlap p, because p[i - 1] is still read after q[i - 1] has been written.
// With fewer than two points q is left as it was.
BOOL OffsetPolyline(const CDPoint* p, int n, double d, CDPoint* q, BOOL closed) {
    if (n <= 1) return FALSE;
    // A closing segment would run back over the only one with its normal reversed, so the pair is
    // treated as one plain segment.
    if (n == 2 && closed) {
        OffsetSegment(p[0], p[1], d, q);
        return TRUE;
    }
    const CDPoint& last = p[n - 1];
    // In a closed path the first corner lies between the closing segment and the first one; in an
    // open path it is a free end and just moves sideways.
    q[0] = closed ? Joint(last, p[0], p[0], p[1], d, OffsetAlong(p[0], p[0], p[1], d))
                  : OffsetAlong(p[0], p[0], p[1], d);
    for (int i = 1; i <= n - 2; ++i) {
        // A segment this short has no dependable direction, so the one before it is used. This is
        // the normal state right after a click, when the moving vertex still lies on the fixed
        // one: (0,0), (10,0), (10,0) with d = 2 gives (0,2), (10,2), (10,2).
        if (PointDistance(p[i], p[i + 1]) >= 1e-6)
            q[i] = Joint(p[i - 1], p[i], p[i], p[i + 1], d, OffsetAlong(p[i], p[i], p[i + 1], d));
        else
            q[i] = OffsetAlong(p[i], p[i - 1], p[i], d);
    }
    if (closed) {
        q[n - 1] = Joint(p[n - 2], last, last, p[0], d, OffsetAlong(last, last, p[0], d));
    } else if (PointDistance(p[n - 2], last) < 1e-6 && n > 2) {
        // Takes the direction of the segment before the collapsed last one; the n > 2 in the
        // condition guarantees that p[n - 3] exists.
        q[n - 1] = OffsetAlong(last, p[n - 3], p[n - 2], d);
    } else {
        q[n - 1] = OffsetAlong(last, p[n - 2], last, d);
    }
    return TRUE;
}

// ---- rectangle by two corners ------------------------------------------------------------------------

VCKOpRectangle::VCKOpRectangle() : VCKOperate("矩形", kRectSteps) {}

int VCKOpRectangle::Draw(CDrawCtx* ctx) {
    if (At(Step::Second) && IsDisplay(ctx)) XorRect(ctx, m_pt1, m_pt2);
    return 1;
}

bool VCKOpRectangle::OnPoint(const CToolEvent& e) {
    if (At(Step::First)) {
        TakeFirstPoint(e.snapped, &m_pt1, &m_pt2, Step::Second);
        return true;
    }
    m_pt2 = e.snapped;
    m_pt2 = CtrlAngleStep(e.flags, m_pt1, m_pt2);
    // Corners on one horizontal or vertical make no rectangle: another corner is awaited.
    if (m_pt2.x == m_pt1.x || m_pt2.y == m_pt1.y) return true;
    SetLastPoint(m_pt2);
    GoTo(Step::First);
    // The first corner appears again at the end because AddClosed joins each point to the one
    // after it.
    const CDPoint p[5] = {{m_pt1.x, m_pt1.y},
                          {m_pt2.x, m_pt1.y},
                          {m_pt2.x, m_pt2.y},
                          {m_pt1.x, m_pt2.y},
                          {m_pt1.x, m_pt1.y}};
    AddClosed(this, p, 4, kUndoAddFourElements);
    return true;
}

bool VCKOpRectangle::OnMove(const CToolEvent& e) {
    m_pt2 = e.snapped;
    m_pt2 = CtrlAngleStep(e.flags, m_pt1, m_pt2);
    return true;
}

bool VCKOpRectangle::OnTyped() { return TypedPointAsClick(); }

// ---- rectangle by two sides ------------------------------------------------------------------------

VCKOpRectangle2Side::VCKOpRectangle2Side() : VCKOperate("2辺長さ矩形", kRect2SideSteps) {}

BOOL VCKOpRectangle2Side::Start(CQvelDoc* doc, int commandId) {
    // The dialog comes before the band is first drawn, so that the band shows the shape.
    m_pDoc = doc;
    m_nCommandId = commandId;
    // If the dialog is cancelled the tool stays at its dialog step, where a click opens the dialog
    // again.
    if (RunDialog()) GoTo(Step::Place);
    return VCKOperate::Start(doc, commandId);
}

BOOL VCKOpRectangle2Side::RunDialog() {
    CDialogService* dialogs = Dialogs();
    if (!dialogs) return FALSE;
    // Sizes are stored at drawing scale and shown without it: with r = 2 a stored width of 100 mm
    // appears as 50 mm in the display unit, and OK multiplies by r again.
    const double r = DrawingScale(m_pDoc);
    CDlgRectangle dlg;
    dlg.m_dWidth = MmToDisplayUnit(m_dWidth / r);
    dlg.m_dHeight = MmToDisplayUnit(m_dHeight / r);
    dlg.m_dRotation = m_dRotation;
    dlg.m_bLowerLeft = m_bLowerLeft;
    dlg.SetUnitName(GetDisplayUnitName());
    if (dialogs->Run(dlg) != IDOK) return FALSE;
    m_dWidth = DisplayUnitToMm(dlg.m_dWidth * r);
    m_dHeight = DisplayUnitToMm(dlg.m_dHeight * r);
    m_dRotation = dlg.m_dRotation;
    m_bLowerLeft = dlg.m_bLowerLeft;
    // The outline is placed at the last cursor position, so the band has its new shape before the
    // mouse moves. Without a view the null pointer sets all the corners to the origin.
    ComputeOutline(m_pView ? &LastEvent().cursor : nullptr);
    return TRUE;
}

// The corners run from the lower left upwards and round, up being towards smaller y. Unrotated,
// with width 20, height 10 and the lower left at (100,100), they are (100,100), (100,90), (120,90)
// and (120,100). The angle is negated so that a positive rotation turns the width direction from
// (1,0) towards (0,-1).
void VCKOpRectangle2Side::ComputeOutline(const CDPoint* point) {
    if (!point) {
        std::fill(std::begin(m_pts), std::end(m_pts), CDPoint(0, 0));
        return;
    }
    const double a = -m_dRotation * kDegToRad;
    const double s = std::sin(a), c = std::cos(a);
    if (m_bLowerLeft) {
        m_pts[0] = *point;
    } else {
        // For placing by the centre, the unrotated lower left corner is found first and then
        // turned about the placement point; the other corners follow from it as in the other case.
        const CDPoint corner(point->x - m_dWidth / 2, point->y + m_dHeight / 2);
        RotatePointCS(point, c, -s, &corner, &m_pts[0]);
    }
    const CDPoint up = CDPoint(s, -c) * m_dHeight;
    m_pts[1] = m_pts[0] + up;
    m_pts[2] = m_pts[1] + CDPoint(c, s) * m_dWidth;
    m_pts[3] = m_pts[2] - up;
    m_pts[4] = m_pts[0];
}

int VCKOpRectangle2Side::Draw(CDrawCtx* ctx) {
    if (!At(Step::Place) || !IsDisplay(ctx) || !m_pView) return 1;
    // One closed device polyline, so that no corner is drawn twice and vanishes.
    POINT outline[5];
    for (int i = 0; i < 5; ++i) outline[i] = ctx->DocToDevicePoint(m_pts[i]);
    CDC* dc = ctx->m_pDC;
    const CPen pen = dc->SelectPen(Settings().m_ColorTable.m_DottedPen);
    const int rop = dc->SetROP2(R2_NOTXORPEN);
    dc->Polyline(outline, 5);
    // The drawing mode and the pen are put back as they were found, since later drawing uses the
    // same device context.
    dc->SetROP2(rop);
    dc->SelectPen(pen);
    return 1;
}

bool VCKOpRectangle2Side::OnPoint(const CToolEvent& e) {
    if (At(Step::Dialog)) {
        if (!RunDialog()) return false;
        GoTo(Step::Place);
        return true;
    }
    // Computed again here because a typed point arrives without a mouse move before it. The step
    // does not change, so each further click places another rectangle of the same size.
    ComputeOutline(&e.snapped);
    AddClosed(this, m_pts, 4, kUndoAddFourElements);
    return true;
}

bool VCKOpRectangle2Side::OnBack(const CToolEvent&) {
    if (At(Step::Dialog)) return false;
    GoTo(Step::Dialog);
    // The step has already changed, so Draw has no band to show for this refresh, and none stays
    // on screen behind the dialog.
    Refresh(TRUE);
    if (RunDialog()) GoTo(Step::Place);
    return true;
}

bool VCKOpRectangle2Side::OnMove(const CToolEvent& e) {
    ComputeOutline(&e.snapped);
    return true;
}

bool VCKOpRectangle2Side::OnTyped() {
    // At the dialog step the typed text is not read as a number; the entry just opens the dialog
    // through OnPoint.
    if (At(Step::Dialog)) return OnPoint(LastPointAgain(*this));
    return TypedPointAsClick();
}

// ---- regular polygon ---------------------------------------------------------------------------------

VCKOpPolygon::VCKOpPolygon() : VCKOperate("多角形", kPolygonSteps) {}

BOOL VCKOpPolygon::Start(CQvelDoc* doc, int commandId) {
    m_pDoc = doc;
    m_nCommandId = commandId;
    if (RunDialog()) GoTo(Step::Centre);
    return VCKOperate::Start(doc, commandId);
}

BOOL VCKOpPolygon::RunDialog() {
    CDialogService* dialogs = Dialogs();
    if (!dialogs) return FALSE;
    CDlgPolygon dlg;
    dlg.SetValues(m_dRadius, m_nCorners, m_dRotation, m_bCircumscribed);
    dlg.OnInitDialog(m_pDoc);
    const int code = dialogs->Run(dlg);
    dlg.Finish(code);
    // Corners, rotation and the circle choice come back whichever button closed it.
    m_nCorners = dlg.m_nCorners;
    m_dRotation = dlg.m_dRotation;
    m_bCircumscribed = dlg.m_nCircumscribed;
    // Only the radius depends on OK; after a cancel the earlier one stays.
    if (code != IDOK) return FALSE;
    m_dRadius = DisplayUnitToMm(dlg.m_dRadius);
    return TRUE;
}

// Writes n + 1 points, so out needs room for one more than the corner count. Unrotated, an odd
// count puts the first corner straight above the centre and an even count puts it straight to the
// left.
void VCKOpPolygon::Corners(CDPoint* out) const {
    const int n = std::max(m_nCorners, 1);
    const double start = (n % 2 ? 90.0 : 0.0) - m_dRotation;
    // The sides of a circumscribed polygon touch the circle, so its corners lie further out: for a
    // square round a circle of radius 10 at 10 / cos(45°), about 14.14.
    const double r = m_bCircumscribed ? m_dRadius / std::cos(kPi / n) : m_dRadius;
    for (int k = 0; k <= n; ++k) {
        double a = start + k * 360.0 / n;
        if (a >= 360.0) a -= 360.0;
        a *= kDegToRad;
        out[k] = CDPoint(m_ptCenter.x - r * std::cos(a), m_ptCenter.y - r * std::sin(a));
    }
    // The angle a full turn on may differ by rounding; copying the first corner makes the outline
    // close exactly.
    out[n] = out[0];
}

int VCKOpPolygon::Draw(CDrawCtx* ctx) {
    if (At(Step::Radius) || !m_bCentreKnown || !IsDisplay(ctx)) return 1;
    std::vector<CDPoint> p(static_cast<size_t>(std::max(m_nCorners, 1)) + 1);
    Corners(p.data());
    for (size_t k = 1; k < p.size(); ++k) XorLine(ctx, p[k - 1], p[k]);
    // This guide circle has the radius as entered: it touches the sides of a circumscribed polygon
    // and otherwise passes through the corners. It is not part of what OnPoint adds.
    CVecCircle circle;
    circle.m_ptCenter = m_ptCenter;
    circle.m_dRadius = m_dRadius;
    DrawElementWithPen(ctx, &circle, R2_NOTXORPEN, nullptr, FALSE);
    return 1;
}

bool VCKOpPolygon::OnPoint(const CToolEvent& e) {
    // A click at any of the three value steps opens the dialog, which supplies all the values at
    // once.
    if (!At(Step::Centre)) {
        if (!RunDialog()) return false;
        GoTo(Step::Centre);
        return true;
    }
    m_ptCenter = e.snapped;
    m_bCentreKnown = 1;
    SetLastPoint(m_ptCenter);
    const int n = m_nCorners;
    std::vector<CDPoint> p(static_cast<size_t>(n) + 1);
    Corners(p.data());
    // The step stays at the centre, so every further click adds another polygon with the same
    // values.
    AddClosed(this, p.data(), n, kUndoAddElements);
    return true;
}

bool VCKOpPolygon::OnBack(const CToolEvent&) {
    if (At(Step::Radius)) return false;
    // The centre and the corner count go back to the radius, the rotation to the corners.
    GoTo(At(Step::Rotation) ? Step::CornerCount : Step::Radius);
    if (At(Step::Radius)) {
        Refresh(TRUE);
        // OK leads straight to the centre and skips the typed steps; after a cancel the tool waits
        // at the radius, where a value can still be typed.
        if (RunDialog()) GoTo(Step::Centre);
    }
    if (m_pDoc) RedrawAllViews(m_pDoc, 0, nullptr);
    return true;
}

bool VCKOpPolygon::OnMove(const CToolEvent& e) {
    m_ptCenter = e.snapped;
    m_bCentreKnown = 1;
    return true;
}

bool VCKOpPolygon::OnTyped() {
    if (At(Step::Centre)) return TypedPointAsClick();
    double v = 0;
    const int code = GetTypedValue(&v, TRUE);
    if (code != kInputOk) {
        ShowInputError(code);
        return false;
    }
    switch (StepIs<Step>()) {
        case Step::Radius:
            // A polygon of no size would be lines of no length.
            if (!(v >= 1e-6 && v <= 1e15)) {
                ShowInputError(kInputRadius);
                return false;
            }
            m_dRadius = v;
            GoTo(Step::CornerCount);
            break;
        case Step::CornerCount:
            // The fraction is cut off before the limits apply: 5.9 gives 5 corners and 2 gives 3.
            m_nCorners = std::clamp(static_cast<int>(v), 3, 360);
            GoTo(Step::Rotation);
            break;
        default:
            m_dRotation = v;
            GoTo(Step::Centre);
            break;
    }
    return true;
}

// ---- the path of the polyline and the parallel lines ---------------------------------------------------

VCKOpPathBase::VCKOpPathBase(const char* name, std::span<const CStepRow> steps)
    : VCKOperate(name, steps) {
    InitElementAttributes(&m_path);
}

VCKOpPathBase::~VCKOpPathBase() { m_path.FreeData(); }

// The finish control is offered only while the path is long enough. The count must match the
// length of the array returned, and the arrays are static so that the pointer outlives the call.
const int* VCKOpPathBase::GetOptionControls(int* count) const {
    static const int kOpen[] = {kOptCoordMode, kOptOpenClosed};
    static const int kFinish[] = {kOptCoordMode, kOptOpenClosed, kOptFinish};
    if (CanFinish()) {
        *count = 3;
        return kFinish;
    }
    *count = 2;
    return kOpen;
}

// Without a command bar the path counts as open.
BOOL VCKOpPathBase::ClosedChosen() const {
    COpCmdLineBar* bar = CommandBar();
    return bar && bar->GetComboSel(kOptOpenClosed) == 1;
}

// The point is added twice: the first vertex is fixed, the second is the one that follows the
// pointer.
void VCKOpPathBase::StartPath(const CDPoint& p) {
    m_path.FreeData();
    m_path.AddVertex(p.x, p.y, TRUE);
    m_path.AddVertex(p.x, p.y, TRUE);
    SetLastPoint(p);
}

// Fixes the moving vertex and appends a new moving one on the same spot: A, M becomes A, B, B
// after a click at B. Returns 0 without adding anything when the point repeats the last fixed
// vertex.
int VCKOpPathBase::FixVertex(UINT flags, const CDPoint& point) {
    const int n = m_path.m_nCount;
    if (n < 2) return 0;
    const CDPoint last = m_path.m_pVertices[n - 2];
    CDPoint p = point;
    p = CtrlAngleStep(flags, last, p);
    if (Same(p, last)) return 0;
    m_path.SetVertex(n - 1, p.x, p.y);
    // AddVertex returns the new vertex count; any other value means that no vertex was added, and
    // the last input point is then left alone.
    if (m_path.AddVertex(p.x, p.y, TRUE) != n + 1) return 0;
    SetLastPoint(p);
    return 1;
}

// Moves only the last vertex. The angle step is measured from the one before it, which is the last
// fixed vertex.
void VCKOpPathBase::FollowPoint(UINT flags, int x, int y, const CDPoint& point) {
    const int n = m_path.m_nCount;
    if (n < 2) return;
    CDPoint p = point;
    CtrlAngleStepFollowed(flags, x, y, m_pView, m_path.m_pVertices[n - 2], &p);
    m_path.SetVertex(n - 1, p.x, p.y);
}

// ---- polyline --------------------------------------------------------------------------------------

VCKOpPolyline::VCKOpPolyline() : VCKOpPathBase("ポリライン", kPolylineSteps) {}

BOOL VCKOpPolyline::CanFinish() const { return m_nFixed >= (ClosedChosen() ? 3 : 2); }

int VCKOpPolyline::Draw(CDrawCtx* ctx) {
    if (At(Step::Vertex) && IsDisplay(ctx))
        DrawElementWithPen(ctx, &m_path, R2_NOTXORPEN, nullptr, FALSE);
    return 1;
}

bool VCKOpPolyline::OnPoint(const CToolEvent& e) {
    if (At(Step::Start)) {
        StartPath(e.snapped);
        m_nFixed = 1;
        GoTo(Step::Vertex);
        return true;
    }
    if (!FixVertex(e.flags, e.snapped)) return false;
    ++m_nFixed;
    return true;
}

bool VCKOpPolyline::Finish() {
    const BOOL closed = ClosedChosen();
    // The count includes the moving vertex, so at least two fixed vertices are needed, or three
    // for a closed line. The moving one is removed before the copy is made.
    if (m_path.m_nCount <= (closed ? 3 : 2)) return false;
    m_path.RemoveVertex(m_path.m_nCount - 1);
    m_path.SetOpenFlag(closed ? 0 : 1);
    InitElementAttributes(&m_path);
    AddCopy(&m_path);
    m_path.FreeData();
    m_nFixed = 0;
    GoTo(Step::Start);
    return true;
}

int VCKOpPolyline::OnBarControl(int controlId) {
    return controlId == kOptFinish ? Finish() : 0;
}

bool VCKOpPolyline::OnMove(const CToolEvent& e) {
    FollowPoint(e.flags, e.client.x, e.client.y, e.snapped);
    return true;
}

bool VCKOpPolyline::OnTyped() {
    CDPoint p;
    const int code = GetTypedPoint(&p);
    // An empty entry while vertices are being taken means the end of the path, so it has to be
    // caught before the general error message.
    if (code == kInputEmpty && At(Step::Vertex)) return Finish();
    if (code != kInputOk) {
        ShowInputError(code);
        return false;
    }
    return OnPoint(TypedEvent(p));
}

bool VCKOpPolyline::OnBack(const CToolEvent&) {
    if (At(Step::Start)) return false;
    // Dropping the moving vertex turns the last fixed one into the moving one: A, B, C, M becomes
    // A, B, C with C following the pointer again. The fixed count falls with it, and at zero the
    // whole path goes.
    m_path.RemoveVertex(m_path.m_nCount - 1);
    if (--m_nFixed == 0) {
        GoTo(Step::Start);
        m_path.FreeData();
    } else if (m_path.m_nCount > 0) {
        WarpTo(m_path.m_pVertices[m_path.m_nCount - 1]);
    }
    return true;
}

// ---- parallel lines ----------------------------------------------------------------------------------

VCKOpParallelLines::VCKOpParallelLines() : VCKOpPathBase("平行線", kParallelSteps) {}

// Counts the moving vertex too, which makes the limits one higher than the fixed vertices needed:
// three for a closed path and two for an open one.
BOOL VCKOpParallelLines::CanFinish() const {
    return m_path.m_nCount >= (ClosedChosen() ? 4 : 3);
}

BOOL VCKOpParallelLines::Start(CQvelDoc* doc, int commandId) {
    m_pDoc = doc;
    m_nCommandId = commandId;
    // At a width step OnPoint takes no point but runs the dialog, and on OK it moves on to the
    // path's start. The document is stored first because the dialog is set up from it.
    OnPoint(LastPointAgain(*this));
    return VCKOperate::Start(doc, commandId);
}

BOOL VCKOpParallelLines::RunDialog() {
    CDialogService* dialogs = Dialogs();
    if (!dialogs) return FALSE;
    CDlgParallelLines dlg;
    dlg.SetValues(m_dTotalWidth, m_dLineWidth);
    dlg.OnInitDialog(m_pDoc);
    const int code = dialogs->Run(dlg);
    dlg.Finish(code);
    if (code != IDOK) return FALSE;
    m_dTotalWidth = DisplayUnitToMm(dlg.m_dTotal);
    m_dLineWidth = DisplayUnitToMm(dlg.m_dLine);
    return TRUE;
}

int VCKOpParallelLines::Draw(CDrawCtx* ctx) {
    if (At(Step::TotalWidth) || !IsDisplay(ctx)) return 1;
    const int n = m_path.m_nCount;
    const CDPoint* p = m_path.m_pVertices;
    for (int i = 0; i + 1 < n; ++i) XorLine(ctx, p[i], p[i + 1]);
    if (n < 2) return 1;
    std::vector<CDPoint> q(static_cast<size_t>(n));
    // The two offsets have opposite signs while the line width lies between zero and the total
    // width, so the path runs between the lines. Widths of 100 and 30 give -30 and 70, which lie
    // 100 apart.
    for (double d : {-m_dLineWidth, m_dTotalWidth - m_dLineWidth}) {
        // The preview is always of the open path; the closed choice takes effect in Finish.
        OffsetPolyline(p, n, d, q.data(), FALSE);
        for (int i = 0; i + 1 < n; ++i) XorLine(ctx, q[i], q[i + 1]);
    }
    return 1;
}

bool VCKOpParallelLines::OnPoint(const CToolEvent& e) {
    switch (StepIs<Step>()) {
        case Step::TotalWidth:
        case Step::LineWidth:
            if (!RunDialog()) return false;
            GoTo(Step::PathStart);
            return true;
        case Step::PathStart:
            StartPath(e.snapped);
            m_nFixed = 1;
            GoTo(Step::Vertex);
            return true;
        case Step::Vertex:
            break;
    }
    if (!FixVertex(e.flags, e.snapped)) return false;
    ++m_nFixed;
    return true;
}

bool VCKOpParallelLines::Finish() {
    const BOOL closed = ClosedChosen();
    const int n = m_path.m_nCount - 1;  // without the moving vertex
    // Two points cannot enclose anything, so a closed path needs three. After a refusal the path
    // stays and can be continued.
    if (n < 2 || (n == 2 && closed)) return false;
    const CDPoint* p = m_path.m_pVertices;
    std::vector<CDPoint> q(static_cast<size_t>(n)), from, to;
    for (double d : {-m_dLineWidth, m_dTotalWidth - m_dLineWidth}) {
        OffsetPolyline(p, n, d, q.data(), closed);
        // Both sides are collected before anything is added, so that they form one undo step.
        // Three vertices give two lines a side when open and three when closed, four or six in
        // all.
        ChainLines(q, closed, &from, &to);
    }
    AddChain(this, from, to, kUndoAddElements);
    m_path.FreeData();
    m_nFixed = 0;
    // Back to the path's start and not to the widths, which remain in force for the next path.
    GoTo(Step::PathStart);
    return true;
}

int VCKOpParallelLines::OnBarControl(int controlId) {
    if (controlId == kOptFinish) return Finish();
    // The finish button comes and goes with the open or closed choice.
    if (controlId == kOptOpenClosed) Refresh(TRUE);
    return 0;
}

bool VCKOpParallelLines::OnMove(const CToolEvent& e) {
    if (At(Step::Vertex)) FollowPoint(e.flags, e.client.x, e.client.y, e.snapped);
    return true;
}

bool VCKOpParallelLines::OnTyped() {
    if (At(Step::TotalWidth) || At(Step::LineWidth)) {
        double v = 0;
        const int code = GetTypedValue(&v, TRUE);
        if (code != kInputOk) {
            ShowInputError(code);
            return false;
        }
        // Typed widths come one at a time, the total first and then the line width, whereas the
        // dialog step takes both together.
        if (At(Step::TotalWidth)) {
            m_dTotalWidth = v;
            GoTo(Step::LineWidth);
        } else {
            m_dLineWidth = v;
            GoTo(Step::PathStart);
        }
        return true;
    }
    CDPoint p;
    const int code = GetTypedPoint(&p);
    if (code == kInputEmpty && At(Step::Vertex)) return Finish();
    if (code != kInputOk) {
        ShowInputError(code);
        return false;
    }
    return OnPoint(TypedEvent(p));
}

bool VCKOpParallelLines::OnBack(const CToolEvent&) {
    if (At(Step::TotalWidth)) return false;
    // Back over a vertex, over the path's start, or from the start to the widths.
    const bool toWidths = !At(Step::Vertex);
    // Must come after toWidths has been set: leaving the first vertex also ends at the path's
    // start, and read later that would look like a step back to the widths. The fixed count goes
    // down only at the vertex step.
    if (At(Step::Vertex) && --m_nFixed == 0) GoTo(Step::PathStart);
    if (m_path.m_nCount > 2) {
        m_path.RemoveVertex(m_path.m_nCount - 1);
    } else if (m_path.m_nCount == 2) {
        // Kept because FreeData discards the vertices, while the mouse is still to be placed on
        // this point below.
        m_ptFirst = m_path.m_pVertices[0];
        m_path.FreeData();
    }
    if (!toWidths) {
        WarpTo(m_path.m_nCount > 0 ? m_path.m_pVertices[m_path.m_nCount - 1] : m_ptFirst);
        return true;
    }
    // From the path's start the step goes back to the line width, and from there to the total
    // width. In both cases the dialog opens; after a cancel the width of that step can be typed.
    GoTo(At(Step::PathStart) ? Step::LineWidth : Step::TotalWidth);
    Refresh(TRUE);
    m_path.FreeData();
    if (RunDialog()) GoTo(Step::PathStart);
    return true;
}
