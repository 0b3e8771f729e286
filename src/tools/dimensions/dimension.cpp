/*
 * Turns clicks into a finished dimension. OnPoint stores each step's point in m_pt, and the kind's
 * last click calls RunBuild, which measures, gets the text, builds the parts and commits them as
 * one undo step. Slots 0 to 3 hold step points; 4 and 5 hold the centre of a picked circle, or the
 * ends of a picked line. Draw and Input read the same slots, so a change to what a slot means for
 * a kind must be made in OnPoint, Draw and Input together. For running balloons and markers the
 * tool keeps the next number between clicks, so the dialog opens just for the first label.
 */
#include "tools/dimensions/dimension.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <utility>

#include "dialogs/dimensiondlg.h"
#include "dialogs/fontdlg.h"
#include "document/convdriver.h"
#include "document/document.h"
#include "elements/arc.h"
#include "elements/drawctx.h"
#include "elements/drawtables.h"
#include "elements/fonttable.h"
#include "elements/line.h"
#include "elements/text.h"
#include "geometry/geometry.h"
#include "geometry/solvercurve.h"
#include "platform/cmdids.h"
#include "platform/cp932.h"
#include "platform/msgbox.h"
#include "platform/strings.h"
#include "settings/settings.h"
#include "settings/units.h"
#include "view/view.h"

namespace {

// The rows of each kind's steps, named as the tool's Step; what a step asks for differs by
// kind (the rows say it), its slot in m_pt is the step's place in the order.
#define DIM_ROW(n, p) {n, {p, p "してください。"}}
// Adds kPointElement to the row, for steps whose click picks an element instead of giving a point.
#define DIM_PICK(n, p) {n, {p, p "してください。", kPointElement}}
const CStepRow kLinearRows[] = {DIM_ROW("First", "測定点１を指定"),
                                DIM_ROW("Second", "測定点２を指定"),
                                DIM_ROW("Third", "寸法線位置を指定")};
const CStepRow kCircleRows[] = {DIM_PICK("First", "円/円弧を指定"),
                                DIM_ROW("Second", "寸法線位置を指定")};
// The first step picks a circle or arc too, but its row is a plain point row: OnPoint may keep the
// snapped point as the start of the measured arc.
const CStepRow kArcLengthRows[] = {DIM_ROW("First", "円/円弧を指定"),
                                   DIM_ROW("Second", "測定点を指定"),
                                   DIM_ROW("Third", "寸法線位置を指定")};
const CStepRow kAngleRows[] = {DIM_ROW("First", "中心点を指定"), DIM_ROW("Second", "第１点を指定"),
                               DIM_ROW("Third", "第２点を指定"),
                               DIM_ROW("Fourth", "寸法線位置を指定")};
const CStepRow kLeaderRows[] = {DIM_ROW("First", "始点を指定"), DIM_ROW("Second", "通過点を指定"),
                                DIM_ROW("Third", "配置点を指定")};
const CStepRow kBalloonRows[] = {DIM_ROW("First", "始点を指定"), DIM_ROW("Second", "配置点を指定")};
const CStepRow kMarkerRows[] = {DIM_ROW("First", "配置点を指定")};
const CStepRow kChamferRows[] = {DIM_PICK("First", "直線を指定"), DIM_ROW("Second", "配置点を指定")};
#undef DIM_ROW
#undef DIM_PICK

struct KindRow {
    int kind;
    const char* name;
    std::span<const CStepRow> steps;
};
const KindRow kKinds[] = {
    {kDimHorizontal, "通常寸法・水平", kLinearRows},
    {kDimVertical, "通常寸法・垂直", kLinearRows},
    {kDimAligned, "通常寸法・任意", kLinearRows},
    {kDimDiameter, "直径寸法", kCircleRows},
    {kDimRadius, "半径寸法", kCircleRows},
    {kDimArcLength, "円弧長寸法", kArcLengthRows},
    {kDimAngle, "角度寸法", kAngleRows},
    {kDimLeader, "引き出し線", kLeaderRows},
    {kDimBalloon, "ﾊﾞﾙｰﾝ記号", kBalloonRows},
    {kDimMarker, "ﾏｰｶｰ記号", kMarkerRows},
    {kDimChamfer, "面取寸法", kChamferRows},
};

// An unknown kind falls back to the first row, so the constructor always has a name and steps to
// hand to the base class.
const KindRow& RowOfKind(int kind) {
    for (const KindRow& r : kKinds)
        if (r.kind == kind) return r;
    return kKinds[0];
}

CDPoint Unit(const CDPoint& v) {
    CDPoint u;
    UnitVector(&u, v);
    return u;
}

// Six decimals whatever the value: 12.5 gives "12.500000".
CString Format6(double v, const char* suffix = "") {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.6f%s", v, suffix);
    return CString(buf);
}

}  // namespace

// ---- life and texts -------------------------------------------------------------------------------

VCKOpDimension::VCKOpDimension(int kind)
    : VCKOperate(RowOfKind(kind).name, RowOfKind(kind).steps),
      m_nKind(kind) {}
VCKOpDimension::~VCKOpDimension() = default;

BOOL VCKOpDimension::Start(CQvelDoc* doc, int commandId) {
    // m_logFont has no initialiser, so it must be filled here before a label can use it.
    m_logFont = Settings().m_DimensionFont;
    return VCKOperate::Start(doc, commandId);
}

BOOL VCKOpDimension::GetPickedCircle(CDPoint* centre, double* radius) const {
    // Just the index is remembered from the pick, and the list may have changed since, so range
    // and type are checked on each call. On FALSE the outputs are left untouched.
    if (!m_pDoc || m_nPickIndex < 0 || m_nPickIndex >= m_pDoc->m_elements.GetCount()) return FALSE;
    const CVecElement* e = m_pDoc->m_elements.GetAt(m_nPickIndex);
    if (e->GetType() == kVecArc) {
        auto* a = static_cast<const CVecArc*>(e);
        *centre = a->m_ptCenter;
        *radius = a->m_dRadius;
        return TRUE;
    }
    if (e->GetType() == kVecCircle) {
        auto* k = static_cast<const CVecCircle*>(e);
        *centre = k->m_ptCenter;
        *radius = k->m_dRadius;
        return TRUE;
    }
    return FALSE;
}

// ---- the steps ------------------------------------------------------------------------------------

bool VCKOpDimension::OnPoint(const CToolEvent& e) {
    const int kind = Kind();
    const Step step = StepIs<Step>();
    CDPoint* p = m_pt;
    // The point of each step has its own slot.
    const int slot = static_cast<int>(step);
    // The slot is overwritten before the click is known to be usable; the old value is kept so
    // that a missed pick can put it back.
    const CDPoint keep = p[slot];
    p[slot] = e.snapped;
    switch (kind) {
        case kDimRadius:
        case kDimDiameter:
        case kDimArcLength:
        case kDimChamfer:
            if (step == Step::First) {
                int index = -1;
                // The hit test takes the raw cursor position, since a snapped point may lie away
                // from the element under the pointer.
                const int type = GetElementTypeAt(e.cursor, &index);
                const bool circular = type == kVecArc || type == kVecCircle;
                if (kind == kDimChamfer ? type != kVecLine : !circular) {
                    p[0] = keep;  // nothing there to dimension: the click is dropped
                    return true;
                }
                m_nPickIndex = index;
                if (kind == kDimChamfer) {
                    // The ends are copied, so the band and the build work from the line as it was
                    // when picked.
                    auto* l = static_cast<CVecLine*>(m_pDoc->m_elements.GetAt(index));
                    p[4] = l->m_ptStart;
                    p[5] = l->m_ptEnd;
                    p[0] = e.cursor;
                } else {
                    // Reads the element through m_nPickIndex, so the index must be stored first.
                    GetPickedCircle(&p[4], &m_dRadius);
                    if (kind != kDimArcLength)
                        p[0] = e.cursor;
                    else if (e.snapped.x == e.cursor.x || e.snapped.y == e.cursor.y)
                        PointToward(p[4], e.cursor, m_dRadius, &p[0]);
                }
                SetLastPoint(p[0]);
                // The band starts with no length, until the first move gives the second point a
                // place of its own.
                p[1] = p[0];
                GoTo(Step::Second);
                return true;
            }
            break;
        default:
            break;
    }
    switch (kind) {
        case kDimRadius:
        case kDimDiameter:
            p[1] = CtrlAngleStep(e.flags, p[0], p[1]);
            // A second click on the first point gives no direction; it is swallowed and the step
            // stays.
            if (p[1] == p[0]) return true;
            RunBuild();
            // The tool returns to the first step whether the dimension was added, refused or
            // cancelled.
            GoTo(Step::First);
            return true;
        case kDimChamfer:
            if (p[4] != p[5]) {
                RunBuild();
                GoTo(Step::First);
            }
            SetLastPoint(p[1]);
            return true;
        case kDimArcLength:
            if (step == Step::Second) {
                p[1] = CtrlAngleStep(e.flags, p[0], p[1]);
                // The click may lie anywhere; it is brought onto the picked circle, as the
                // measured arc runs between two points of that circle.
                PointToward(p[4], p[1], m_dRadius, &p[1]);
                if (p[1] != p[0]) {
                    // Orders the ends so that the sweep from p[0] to p[1] is at least half a turn.
                    // A pair 90 degrees apart is swapped and then sweeps 270, so the short way
                    // always runs from p[1] to p[0], whichever end was clicked first.
                    if (ArcSweepAngle(p[4], p[0], p[1]) < kPi) std::swap(p[0], p[1]);
                    GoTo(Step::Third);
                    // The place starts on the circle itself, where Draw shows no band; one appears
                    // once the pointer is outside the circle.
                    p[2] = p[1];
                }
                SetLastPoint(p[1]);
                return true;
            }
            // The dimension arc must lie outside the measured one: with radius 10, a click 8 from
            // the centre is ignored and the step stays.
            if (PointDistance(p[2], p[4]) <= m_dRadius) return true;
            RunBuild();
            SetLastPoint(p[2]);
            GoTo(Step::First);
            return true;
        case kDimMarker:
            // A marker has one point, but Input takes its place from p[1]. The step stays at
            // First, so each further click sets another marker.
            p[1] = p[0];
            RunBuild();
            return true;
        default:
            break;
    }
    // Linear kinds, leader, angle and balloon.
    if (step == Step::First) {
        p[1] = p[0];
        SetLastPoint(p[0]);
        GoTo(Step::Second);
        return true;
    }
    if (step == Step::Second) {
        p[1] = CtrlAngleStep(e.flags, p[0], p[1]);
        // A balloon is complete with two points; the kinds that go on from here need a third.
        if (kind == kDimBalloon) {
            if (p[1] != p[0]) {
                RunBuild();
                GoTo(Step::First);
            }
            return true;
        }
        if (p[1] != p[0]) {
            GoTo(Step::Third);
            p[2] = p[1];
        }
        SetLastPoint(p[1]);
        return true;
    }
    // For an angle p[0] is the centre, p[1] and p[2] lie on the two rays and p[3] is the dimension
    // arc's place, one slot further than in the other kinds.
    if (kind == kDimAngle) {
        if (step == Step::Third) {
            p[2] = CtrlAngleStep(e.flags, p[0], p[2]);
            if (p[2] != p[1]) {
                // Same ordering as for the arc length: afterwards the sweep from p[1] to p[2]
                // about the centre is at least half a turn.
                if (ArcSweepAngle(p[0], p[1], p[2]) < kPi) std::swap(p[1], p[2]);
                GoTo(Step::Fourth);
                p[3] = p[2];
            }
            SetLastPoint(p[2]);
            return true;
        }
        RunBuild();
        GoTo(Step::First);
        return true;
    }
    if (kind == kDimAligned || kind == kDimLeader) p[2] = CtrlAngleStep(e.flags, p[1], p[2]);
    RunBuild();
    SetLastPoint(p[2]);
    GoTo(Step::First);
    return true;
}

// Takes back a step first. With none left, one call ends the running numbers and resets start and
// increment to 1, so that the next label asks in the dialog again; a further call is not handled
// here.
bool VCKOpDimension::OnBack(const CToolEvent&) {
    if (GoBack()) return true;
    if (m_nNumberMode == 1) {
        m_nNumber = 1;
        m_nIncrement = 1;
        m_nNumberMode = 0;
        return true;
    }
    return false;
}

// A marker has no step before its only click, so its point follows the pointer without a button
// having been pressed.
bool VCKOpDimension::OnHover(const CToolEvent& e) {
    if (Kind() != kDimMarker || !At(Step::First)) return false;
    m_pView = EventView();
    m_pt[0] = e.snapped;
    return true;
}

bool VCKOpDimension::OnMove(const CToolEvent& e) {
    // The second and fourth steps move their own point; the others move the third, the
    // dimension line's place. Ctrl turns it in steps about the point before it.
    const Step step = StepIs<Step>();
    // The slot is never 0, so the point before it, used below as the centre of the turn, always
    // exists.
    const int slot = step == Step::Second ? 1 : step == Step::Fourth ? 3 : 2;
    m_pt[slot] = e.snapped;
    if ((e.flags & MK_CONTROL) && Kind() != kDimHorizontal) {
        const CDPoint& base = m_pt[slot - 1];
        // With both points equal there is no direction to turn. After a turn the cursor is moved
        // along, so that it stays on the point shown.
        if (base != m_pt[slot]) {
            SnapToAngleStep(base, &m_pt[slot], Settings().m_dLineDeg);
            FollowWithCursor(m_pView, m_pt[slot], e.client.x, e.client.y);
        }
    }
    return true;
}

bool VCKOpDimension::OnTyped() { return TypedPointAsClick(); }

// ---- the rubber band ------------------------------------------------------------------------------

int VCKOpDimension::Draw(CDrawCtx* ctx) {
    const Step step = StepIs<Step>();
    const int kind = Kind();
    // Before the first point is set there is nothing to join, and a marker has no band at all.
    if (step == Step::First || kind == kDimMarker || !IsDisplay(ctx) || !m_pView) return 1;
    const CDPoint* p = m_pt;
    if (kind == kDimAngle) {
        if (step == Step::Second) {
            XorLine(ctx, p[0], p[1]);
            return 1;
        }
        // The band's radius is the distance of the moving point from the centre: p[2] while the
        // second ray is chosen, p[3] while the arc is placed.
        const double r = PointDistance(p[step == Step::Third ? 2 : 3], p[0]);
        // Ordering is done on copies; the slots themselves are reordered by the click in OnPoint,
        // not by drawing.
        CDPoint a = p[1], b = p[2];
        if (step == Step::Third) {
            if (ArcSweepAngle(p[0], a, b) < kPi) std::swap(a, b);
        } else {
            AngleDimensionRays(p[0], &a, &b, p[3]);
        }
        // The point at the band's radius on the ray toward q.
        auto onRay = [&](const CDPoint& q) { return p[0] + Unit(q - p[0]) * r; };
        // At the third step p[2] is itself at the band's radius, so its ray would have no length
        // and only the first ray gets a line.
        XorLine(ctx, p[1], onRay(p[1]));
        if (step == Step::Fourth) XorLine(ctx, onRay(p[2]), p[2]);
        auto arc = DimensionArc(p[0], r, onRay(a), onRay(b));
        DrawElementWithPen(ctx, arc.get(), R2_NOTXORPEN, nullptr, FALSE);
        return 1;
    }
    if (kind == kDimArcLength) {
        const CDPoint& c = p[4];
        if (step == Step::Second) {
            CDPoint s, e;
            // While moving, p[1] is the pointer's position and seldom on the circle, so both ends
            // are brought onto it for drawing.
            PointToward(c, p[0], m_dRadius, &s);
            PointToward(c, p[1], m_dRadius, &e);
            // Keeps the sweep from e to s within half a turn, so the band shows the shorter arc,
            // the same one OnPoint settles on when the click comes.
            if (!(ArcSweepAngle(c, e, s) <= kPi)) std::swap(s, e);
            auto arc = DimensionArc(c, m_dRadius, s, e);
            DrawElementWithPen(ctx, arc.get(), R2_NOTXORPEN, nullptr, FALSE);
            return 1;
        }
        if (PointDistance(p[2], c) <= m_dRadius) return 1;
        CDPoint out[4];
        bool swapped = false;
        ArcLengthDimensionPoints(p[0], p[1], p[2], c, out, &swapped);
        // Two extension lines run from the measured ends to the dimension arc, which is drawn
        // about the same centre at the pointer's distance.
        XorLine(ctx, out[0], out[1]);
        XorLine(ctx, out[3], out[2]);
        auto arc = DimensionArc(c, PointDistance(p[2], c), out[2], out[1]);
        DrawElementWithPen(ctx, arc.get(), R2_NOTXORPEN, nullptr, FALSE);
        return 1;
    }
    CDPoint pts[4];
    int n = 2;
    switch (kind) {
        case kDimHorizontal:
            if (step == Step::Second) {
                pts[0] = p[0];
                // The second end keeps the first point's height, so the band shows the measured
                // distance: from (10,20) with the pointer at (50,35) it ends at (50,20).
                pts[1] = CDPoint(p[1].x, p[0].y);
            } else {
                pts[0] = p[0];
                // Only the y of the place counts. Points (10,20) and (50,35) with the place at y
                // 60 give (10,20), (10,60), (50,60), (50,35).
                pts[1] = CDPoint(p[0].x, p[2].y);
                pts[2] = CDPoint(p[1].x, p[2].y);
                pts[3] = p[1];
                n = 4;
            }
            break;
        case kDimVertical:
            if (step == Step::Second) {
                pts[0] = p[0];
                pts[1] = CDPoint(p[0].x, p[1].y);
            } else {
                pts[0] = p[0];
                // The horizontal case with the axes exchanged: only the x of the place counts.
                pts[1] = CDPoint(p[2].x, p[0].y);
                pts[2] = CDPoint(p[2].x, p[1].y);
                pts[3] = p[1];
                n = 4;
            }
            break;
        case kDimAligned:
            if (step == Step::Second) {
                pts[0] = p[0];
                pts[1] = p[1];
            } else {
                AlignedDimensionPoints(p[0], p[1], p[2], pts);
                n = 4;
            }
            break;
        case kDimRadius:
        case kDimDiameter: {
            // The pointer gives just the direction. With centre (0,0), radius 5 and the pointer at
            // (8,0), a radius runs from (0,0) to (5,0) and a diameter from (-5,0) to (5,0).
            const CDPoint u = Unit(p[1] - p[4]);
            pts[0] = kind == kDimRadius ? p[4] : p[4] - u * m_dRadius;
            pts[1] = p[4] + u * m_dRadius;
            break;
        }
        case kDimLeader:
            pts[0] = p[0];
            pts[1] = p[1];
            pts[2] = p[2];
            n = 3;
            break;
        case kDimChamfer: {
            const CDPoint m((p[4].x + p[5].x) / 2, (p[4].y + p[5].y) / 2);
            // This is the picked line's direction turned by 90 degrees, so the leader leaves the
            // midpoint at a right angle. For the line (0,0)-(4,0) and the pointer at (3,5) it runs
            // from (2,0) to (2,5). Without a foot the band shrinks to the midpoint.
            const CDPoint along(-(p[5].y - p[4].y), p[5].x - p[4].x);
            pts[0] = m;
            if (!PerpendicularFoot(p[1], m, m + along, &pts[1])) pts[1] = m;
            break;
        }
        default:  // balloon
            pts[0] = p[0];
            pts[1] = p[1];
            break;
    }
    POINT dev[4];
    // Only the first n entries are filled and n is not passed on; XorRubberLines is told the kind
    // and step instead, so the points set above must fit what it draws for them.
    for (int i = 0; i < n; ++i) dev[i] = ctx->DocToDevicePoint(pts[i]);
    XorRubberLines(ctx->m_pDC, kind, static_cast<int>(step), dev, R2_NOTXORPEN, Settings().m_ColorTable.m_DottedPen);
    return 1;
}

// ---- building -------------------------------------------------------------------------------------

CDimensionInput VCKOpDimension::Input() const {
    // Each step's point has its slot; the picked circle or line was kept in the last two.
    const CDPoint* p = m_pt;
    CDimensionInput in;
    in.kind = Kind();
    in.first = p[0];
    in.second = p[1];
    // Right for the kinds with three points; those with fewer or more replace it below, as their
    // p[2] is unused or means something else.
    in.place = p[2];
    switch (in.kind) {
        case kDimRadius:
        case kDimDiameter:
        case kDimBalloon:
        case kDimMarker:
            // The centre and radius of the radius and diameter kinds are left out here; Build
            // reads them from the element.
            in.place = p[1];
            break;
        case kDimArcLength:
            in.centre = p[4];
            in.radius = m_dRadius;
            break;
        case kDimAngle:
            // The centre takes the first slot, so the other points move up by one.
            in.centre = p[0];
            in.first = p[1];
            in.second = p[2];
            in.place = p[3];
            break;
        case kDimChamfer:
            in.lineStart = p[4];
            in.lineEnd = p[5];
            in.place = p[1];
            break;
        default:
            break;
    }
    return in;
}

void VCKOpDimension::RunBuild() {
    // The band stays on the screen while the text dialog is open.
    const bool chamfer = Kind() == kDimChamfer;
    // In exclusive-or drawing the second toggle undoes the first only if points and step are the
    // same for both. That is why callers go to the first step after RunBuild: at that step Draw
    // shows nothing, and the band would stay on the screen.
    ToggleRubberBand();
    CDRect box;
    const int result = Build(&box);
    ToggleRubberBand();
    // A cancelled text (-1) is silent. A chamfer that fails gives no message either; the views are
    // redrawn whole instead.
    if (result == 0 && !chamfer)
        if (CToolShell* shell = Shell()) shell->MessageBox(kMsgUnstable, MB_ICONINFORMATION);
    if (!m_pDoc) return;
    if (box.IsNotEmpty())
        RedrawAllViews(m_pDoc, 1, &box);
    else if (chamfer)
        RedrawAllViews(m_pDoc, 0, nullptr);
}

namespace {

// The elements into the list as one undo step whose code is the end mark's and the
// shape's; box grows by what they cover.
int Commit(CQvelDoc* doc, std::vector<std::unique_ptr<CVecElement>>& items, int omitted,
           int endMark, int shape, CDRect* box) {
    // The two values share one decimal number: end mark 2 with shape 3 gives 23. They can be told
    // apart only while the shape is a single digit.
    int code = endMark * 10 + shape;
    if (!doc->m_undo.Begin(kUndoAddDimension, &code, 1)) return 0;
    if (omitted) doc->m_undo.NotifyOmitted(omitted);
    int result = 1;
    for (auto& item : items) {
        CDRect b;
        // The bounds must be taken before the element is moved into the list, as the pointer is
        // empty afterwards.
        const bool bounded = item && item->GetBounds(&b);
        // A refused element goes with the add; those after it stay the caller's.
        if (doc->m_elements.Add(std::move(item)) <= 0) {
            result = 0;
            break;
        }
        if (bounded) box->Union(b);
    }
    // The step is closed on failure too, with 0 as its result; the document counts as modified
    // only when every element went in.
    doc->m_undo.End(result);
    if (result) doc->SetModifiedFlag(1);
    return result;
}

}  // namespace

int VCKOpDimension::Build(CDRect* box) {
    const int kind = Kind();
    CDimensionInput in = Input();
    // The circle is read again: it may have changed since it was picked.
    if ((kind == kDimRadius || kind == kDimDiameter) && !GetPickedCircle(&in.centre, &in.radius))
        return 0;
    double value = 0;
    // Points that give no measure are turned down before the dialog, so the user is not asked for
    // a text that could not be placed.
    if (!MeasureDimension(in, &value)) return 0;
    BOOL edited = FALSE;
    if (kind == kDimBalloon || kind == kDimMarker)
        edited = EditNumberText(kind);
    else
        edited = EditText(kind, kind == kDimLeader ? CString() : ValueText(kind, value));
    if (!edited) return -1;
    CDimensionParts parts;
    if (!BuildDimension(in, Settings().m_DimensionStyle, TextToPlace(), &parts)) return 0;
    // Attributes are set while the parts still belong to this method; Commit moves them into the
    // list.
    for (auto& e : parts.items) InitElementAttributes(e.get());
    return Commit(m_pDoc, parts.items, parts.omitted, Settings().m_DimensionStyle.m_nEndMark,
                  parts.shape, box);
}

// ---- texts ------------------------------------------------------------------------------------------

namespace {

// The view's drawing context for a measurement; FALSE without a view.
template <class F>
bool InViewContext(CQvelView* view, F f) {
    if (!view || !view->GetWindow()) return false;
    std::unique_ptr<CDC> dc = view->GetWindow()->GetClientDC();
    if (!dc) return false;
    view->OnPrepareDC(dc.get());
    CDrawCtx ctx;
    view->PrepareDrawContext(dc.get(), &ctx);
    f(ctx);
    return true;
}

CString Padded(int n, int digits) {
    char buf[160];
    // Pads with zeros but never cuts: 7 with 3 digits gives "007", 1234 gives "1234". A negative
    // width would mean left alignment to printf, so it is raised to 0.
    std::snprintf(buf, sizeof buf, "%0*d", digits < 0 ? 0 : digits, n);
    return CString(buf);
}

// Where the last character of a CP932 text starts; -1 for an empty text.
int LastCharStart(const CString& s) {
    // The walk has to start at the front: the second byte of a two-byte character can have the
    // value of a letter or of a lead byte, so looking back from the end could split a character. A
    // lead byte at the very end counts as one byte.
    int last = -1;
    for (int i = 0; i < s.GetLength();) {
        last = i;
        i += IsCp932LeadByte(static_cast<unsigned char>(s[i])) && i + 1 < s.GetLength() ? 2 : 1;
    }
    return last;
}

// Full-width letters of CP932 as 16-bit codes.
constexpr int kWideSmallA = 0x8281, kWideSmallZ = 0x829A;
// Both ranges hold 26 consecutive codes, so a letter is the first code plus 0 to 25, with no carry
// into the high byte.
constexpr int kWideCapitalA = 0x8260, kWideCapitalZ = 0x8279;

}  // namespace

CString VCKOpDimension::ValueText(int kind, double value) const {
    if (kind == kDimAngle) {
        // An angle comes in radians and leaves here, before lengths are converted: neither the
        // unit nor the scale applies to it.
        const double deg = RadToDegRound6(value);
        return vq::FromUtf8(std::string(Format6(deg).c_str()) + "°");
    }
    double v = value;
    const int unit = Settings().m_nDisplayUnit;
    const double dpi = m_pDoc ? m_pDoc->m_dDotsPerMmX * 25.399999 : 0;
    // Divides by the scale to get the real length: at 1:100, 50 mm on the drawing becomes 5000.
    // The cast keeps 1/100 from becoming 0 in integer division. Pixels count the drawing itself
    // and are not scaled; a zero in either part of the scale leaves the value as it is.
    if (unit != UNIT_PIXEL && m_pDoc && m_pDoc->m_nScaleNum != 0 && m_pDoc->m_nScaleDen != 0)
        v /= double(m_pDoc->m_nScaleNum) / m_pDoc->m_nScaleDen;
    CString text;
    switch (unit) {
        case UNIT_INCH:
            text = Format6(UnitToInch(UNIT_MM, v, dpi));
            break;
        case UNIT_PIXEL: {
            char buf[32];
            std::snprintf(buf, sizeof buf, "%d", static_cast<int>(UnitToPixel(UNIT_MM, v, dpi)));
            text = buf;
            break;
        }
        case UNIT_CM:
            text = Format6(UnitToCm(UNIT_MM, v, dpi));
            break;
        case UNIT_M:
            text = Format6(UnitToMeter(UNIT_MM, v, dpi));
            break;
        default:
            text = Format6(v);
            break;
    }
    if (kind == kDimChamfer) return "C" + text;
    if (kind == kDimRadius) return "R" + text;
    if (kind == kDimDiameter) return vq::FromUtf8("φ") + text;
    return text;
}

void VCKOpDimension::ApplyFixedSize() {
    if (!Settings().m_bFixedTextSize) return;
    // Without a view there is nothing to convert with, and the font keeps the height it had.
    InViewContext(m_pView, [this](CDrawCtx& ctx) {
        m_logFont.lfHeight = std::abs(ctx.DocToDeviceLength(Settings().m_dFixedTextHeight));
    });
}

BOOL VCKOpDimension::EditText(int kind, const CString& value) {
    CDlgDimText dlg(AppSettings(), kind != kDimAngle && kind != kDimLeader);
    if (kind == kDimLeader)
        dlg.SetTitle("引き出し線入力");
    else
        dlg.SetText(value);
    CDialogService* dialogs = Dialogs();
    // A missing dialog service counts as a cancel. Finish gets the result in either case, before
    // it is tested.
    const int r = dialogs ? dialogs->Run(dlg) : IDCANCEL;
    dlg.Finish(r);
    if (r != IDOK) return FALSE;
    m_strText = dlg.m_strText;
    m_logFont = dlg.m_font;
    ApplyFixedSize();
    return TRUE;
}

BOOL VCKOpDimension::EditNumberText(int kind) {
    // While numbering runs, m_nNumber is already the number of the next label: it is written
    // without a dialog and then advanced.
    if (m_nNumberMode == 1) {
        m_strText = NumberText(0);
        m_nNumber += m_nIncrement;
        ApplyFixedSize();
        return TRUE;
    }
    CDlgNumberText dlg(AppSettings());
    dlg.SetTitle(kind == kDimBalloon ? "バルーン記号入力" : "マーカー入力");
    dlg.m_nNumberStart = m_nNumber;
    dlg.m_nNumberStep = m_nIncrement;
    dlg.m_nDigits = m_nDigits;
    CDialogService* dialogs = Dialogs();
    const int r = dialogs ? dialogs->Run(dlg) : IDCANCEL;
    dlg.Finish(r);
    if (r != IDOK) return FALSE;
    m_bLetters = dlg.m_nType == 1;
    m_logFont = dlg.m_font;
    m_nNumberMode = dlg.m_nMode;
    m_nNumber = dlg.m_nNumberStart;
    m_nIncrement = m_bLetters ? dlg.m_nLetterStep : dlg.m_nNumberStep;
    m_nDigits = dlg.m_nDigits;
    m_strStartLetter = dlg.m_strLetterStart;
    if (m_nNumberMode == 1) {
        m_bAffix = dlg.m_bAffix;
        m_strPrefix = dlg.m_strPrefix;
        m_strSuffix = dlg.m_strSuffix;
        if (m_bLetters) {
            // The first label is the start text exactly as typed; the number is derived from it
            // for those that follow. Start "c" with step 2 gives "c", number 2, then 4, so the
            // next label is "e".
            m_strText = m_strStartLetter;
            NumberFromStartLetter();
        } else {
            m_strText = Padded(m_nNumber, m_nDigits);
        }
        if (m_bAffix) m_strText = m_strPrefix + m_strText + m_strSuffix;
        m_nNumber += m_nIncrement;
    } else {
        // Without running numbers the dialog's text is used as it stands, with no prefix or suffix
        // added here.
        m_strText = dlg.m_strText;
    }
    ApplyFixedSize();
    return TRUE;
}

CString VCKOpDimension::NumberText(int steps) {
    // The move is kept, not just used for this text; with 0 steps the current number is formatted.
    m_nNumber += m_nIncrement * steps;
    CString text;
    if (!m_bLetters) {
        text = Padded(m_nNumber, m_nDigits);
    } else {
        // Letters go round the alphabet: -1 becomes 25 (z) and 27 becomes 1 (b). The wrapped value
        // is stored, so counting goes on from it.
        if (m_nNumber < 0) m_nNumber += 26;
        if (m_nNumber > 25) m_nNumber %= 26;
        const CString& s = m_strStartLetter;
        const int at = LastCharStart(s);
        // Only the last character counts up; what stands before it is repeated in each label. This
        // branch is for a two-byte last character, which keeps its case and width; one outside the
        // two letter ranges stays unchanged.
        if (at >= 0 && at + 2 == s.GetLength() && IsCp932LeadByte(static_cast<unsigned char>(s[at]))) {
            int code = (static_cast<unsigned char>(s[at]) << 8) | static_cast<unsigned char>(s[at + 1]);
            if (code >= kWideSmallA && code <= kWideSmallZ)
                code = kWideSmallA + m_nNumber;
            else if (code >= kWideCapitalA && code <= kWideCapitalZ)
                code = kWideCapitalA + m_nNumber;
            text = s.Left(at) + static_cast<char>(code >> 8) + static_cast<char>(code & 0xFF);
        } else if (at >= 0) {
            const char c = s[at];
            text = s.Left(at) + static_cast<char>(((c >= 'a' && c <= 'z') ? 'a' : 'A') + m_nNumber);
        } else {
            // No start letter to follow: small letters, as the default start "a".
            text = CString(static_cast<char>('a' + m_nNumber));
        }
    }
    if (m_bAffix) text = m_strPrefix + text + m_strSuffix;
    return text;
}

// The reverse of NumberText for letters: "d" gives 3, full-width 0x8262 gives 2. An empty start
// leaves 0, which NumberText writes as "a".
void VCKOpDimension::NumberFromStartLetter() {
    m_nNumber = 0;
    const CString& s = m_strStartLetter;
    const int at = LastCharStart(s);
    if (at < 0) return;
    if (at + 2 == s.GetLength() && IsCp932LeadByte(static_cast<unsigned char>(s[at]))) {
        const int code =
            (static_cast<unsigned char>(s[at]) << 8) | static_cast<unsigned char>(s[at + 1]);
        if (code >= kWideSmallA && code <= kWideSmallZ) m_nNumber = code - kWideSmallA;
        if (code >= kWideCapitalA && code <= kWideCapitalZ) m_nNumber = code - kWideCapitalA;
        return;
    }
    const char c = s[at];
    m_nNumber = (c >= 'a' && c <= 'z') ? c - 'a' : c - 'A';
}

CDimensionText VCKOpDimension::TextToPlace() {
    CDimensionText t;
    t.text = m_strText;
    if (m_strText.IsEmpty()) return t;  // no text element, so no font either
    t.font = g_FontTable.AddFont(m_logFont);
    // The font's height taken in points, as the font dialog gives it.
    const CAppSettings& s = Settings();
    // Points to millimetres: 12 points give 12 * 25.4 / 72, about 4.23 mm. With a fixed size
    // lfHeight holds a device length from ApplyFixedSize, not points, so the height comes from the
    // settings.
    t.height = s.m_bFixedTextSize ? s.m_dFixedTextHeight : std::abs(m_logFont.lfHeight) * 25.4 / 72.0;
    // The text's width depends on the font as the view draws it, so the builder gets a function to
    // measure it. It holds the view's pointer, which must still be valid when called; with no view
    // or no extent the width is left as it was.
    t.fit = [view = m_pView](CVecText& text) {
        InViewContext(view, [&text](CDrawCtx& ctx) {
            int size[2] = {0, 0};
            if (text.GetTextExtent(&ctx, size) > 0 && size[0] > 0)
                text.m_dWidth = ctx.DeviceToDocLength(size[0]);
        });
    };
    return t;
}
