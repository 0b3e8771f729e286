#include "tools/dimensions/dimension.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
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
#include "geometry/intersect.h"
#include "geometry/solvercurve.h"
#include "platform/cmdids.h"
#include "platform/cp932.h"
#include "platform/msgbox.h"
#include "settings/settings.h"
#include "settings/units.h"
#include "view/view.h"

// The elements of one dimension in the order they go into the list, and what they cover.
class VCKOpDimension::Build {
public:
    template <class T>
    T* Add(std::unique_ptr<T> e) {
        T* p = e.get();
        if (p) items.push_back(std::move(e));
        return p;
    }
    std::vector<std::unique_ptr<CVecElement>> items;
    // Elements a full dimension of this shape has and this one leaves out.
    int omitted = 0;
    CDRect box;
};

namespace {

struct KindRow {
    int command;
    int kind;
    const char* name;
    UINT cursor;
};
const KindRow kKinds[] = {
    {kCmdDimHorizontal, kDimHorizontal, "通常寸法・水平", 3360},
    {kCmdDimVertical, kDimVertical, "通常寸法・垂直", 3368},
    {kCmdDimAligned, kDimAligned, "通常寸法・任意", 3369},
    {kCmdDimDiameter, kDimDiameter, "直径寸法", 3362},
    {kCmdDimRadius, kDimRadius, "半径寸法", 3361},
    {kCmdDimArcLength, kDimArcLength, "円弧長寸法", 3410},
    {kCmdDimAngle, kDimAngle, "角度寸法", 3409},
    {kCmdDimLeader, kDimLeader, "引き出し線", 3363},
    {kCmdDimBalloon, kDimBalloon, "ﾊﾞﾙｰﾝ記号", 3370},
    {kCmdDimMarker, kDimMarker, "ﾏｰｶｰ記号", 3411},
    {kCmdDimChamfer, kDimChamfer, "面取寸法", 3437},
};

#define DIM_ROW(p) {p, p "してください。"}
#define DIM_PICK(p) {p, p "してください。", kPointElement}
const CStepView kLinearRows[] = {DIM_ROW("測定点１を指定"), DIM_ROW("測定点２を指定"),
                                 DIM_ROW("寸法線位置を指定")};
const CStepView kCircleRows[] = {DIM_PICK("円/円弧を指定"), DIM_ROW("寸法線位置を指定")};
const CStepView kArcLengthRows[] = {DIM_ROW("円/円弧を指定"), DIM_ROW("測定点を指定"),
                                    DIM_ROW("寸法線位置を指定")};
const CStepView kAngleRows[] = {DIM_ROW("中心点を指定"), DIM_ROW("第１点を指定"),
                                DIM_ROW("第２点を指定"), DIM_ROW("寸法線位置を指定")};
const CStepView kLeaderRows[] = {DIM_ROW("始点を指定"), DIM_ROW("通過点を指定"),
                                 DIM_ROW("配置点を指定")};
const CStepView kBalloonRows[] = {DIM_ROW("始点を指定"), DIM_ROW("配置点を指定")};
const CStepView kMarkerRows[] = {DIM_ROW("配置点を指定")};
const CStepView kChamferRows[] = {DIM_PICK("直線を指定"), DIM_ROW("配置点を指定")};
#undef DIM_ROW
#undef DIM_PICK

bool Same(const CDPoint& a, const CDPoint& b) { return a.x == b.x && a.y == b.y; }
CDPoint Add(const CDPoint& a, const CDPoint& b) { return CDPoint(a.x + b.x, a.y + b.y); }
CDPoint Sub(const CDPoint& a, const CDPoint& b) { return CDPoint(a.x - b.x, a.y - b.y); }
CDPoint Mul(const CDPoint& a, double k) { return CDPoint(a.x * k, a.y * k); }
CDPoint Mid(const CDPoint& a, const CDPoint& b) {
    return CDPoint((a.x + b.x) / 2, (a.y + b.y) / 2);
}
CDPoint Unit(const CDPoint& v) {
    CDPoint u;
    UnitVector(&u, v);
    return u;
}
CDPoint Rotated(const CDPoint& v, double angle) {
    CDPoint r;
    RotateVector(&r, v.x, v.y, angle);
    return r;
}

// The gap between a measured point and its extension line: the dimension distance and
// the distance to the dimension line, both cut to whole millimetres, whichever is less.
int Gap(double e) {
    const int g = static_cast<int>(g_DimensionStyle.m_dDistance);
    const int whole = static_cast<int>(std::fabs(e));
    return g < whole ? g : whole;
}

// The two rays of an angle dimension in arc order (start ray first): the vertex c, the
// measured points a and b, and the position p that says which side is dimensioned.
void AngleRays(const CDPoint& c, CDPoint* a, CDPoint* b, const CDPoint& p) {
    const double start = AngleOfLine(c, *b);
    const double sweep = ArcSweepAngle(c, *b, *a);
    const double mid = start - (kPi - sweep) / 2;
    double side = AngleOfLine(c, p) - mid;
    if (side < 0) side += 2 * kPi;
    if (side > kPi || side < 0) std::swap(*a, *b);
}

// The arc-length construction from the measured points p0, p1 on the circle about c and
// the position p2 on the dimension circle of radius r: B, the extension ends, A; swapped
// tells whether p0 and p1 change places.
void ArcLengthGeometry(CDPoint p0, CDPoint p1, const CDPoint& p2, const CDPoint& c, CDPoint out[4],
                       bool* swapped) {
    const double r = PointDistance(p2, c);
    const CDPoint m = Mid(p0, p1);
    CDPoint n;
    if (Same(m, c))
        n = Add(c, Mul(Unit(Sub(p1, p0)), 100));  // a diameter: the chord gives the side
    else
        OffsetPerpendicular(m, c, 100, &n);
    CDPoint a = p0, b = p1;
    *swapped = !(ArcSweepAngle(c, n, p2) < kPi);
    if (!*swapped) std::swap(a, b);  // A = p1, B = p0
    out[0] = b;
    out[3] = a;
    auto cut = [&](const CDPoint& through, const CDPoint& other) {
        const CDPoint line[2] = {through, other};
        CDPoint pts[2];
        if (IntersectLineCircle(line, c, r, pts) == 0) return through;
        return PickNearerOrFarther(through, pts[0], pts[1], 0);
    };
    CDPoint t;
    OffsetPerpendicular(a, b, -100, &t);
    out[1] = cut(b, t);
    OffsetPerpendicular(b, a, 100, &t);
    out[2] = cut(a, t);
}

std::unique_ptr<CVecLine> MakeLine(const CDPoint& a, const CDPoint& b) {
    auto l = std::make_unique<CVecLine>();
    l->m_ptStart = a;
    l->m_ptEnd = b;
    return l;
}

std::unique_ptr<CVecCircle> MakeCircle(const CDPoint& c, double r) {
    auto k = std::make_unique<CVecCircle>();
    k->m_ptCenter = c;
    k->m_dRadius = r;
    return k;
}

std::unique_ptr<CVecArc> MakeArc(const CDPoint& c, double r, const CDPoint& s, const CDPoint& e) {
    auto a = std::make_unique<CVecArc>();
    a->m_ptCenter = c;
    a->m_dRadius = r;
    a->m_ptStart = s;
    a->m_ptEnd = e;
    return a;
}

CString Format6(double v, const char* suffix = "") {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.6f%s", v, suffix);
    return CString(buf);
}

}  // namespace

int DimensionKindOf(int commandId) {
    for (const KindRow& r : kKinds)
        if (r.command == commandId) return r.kind;
    return -1;
}

CDPoint PickNearerOrFarther(const CDPoint& ref, const CDPoint& a, const CDPoint& b, int farther) {
    const double da = PointDistance(ref, a), db = PointDistance(ref, b);
    if (da == db) return a;
    return (farther ? da > db : da < db) ? a : b;
}

void AddDimensionTools(CToolFactory& f) {
    for (const KindRow& r : kKinds) f.Add<VCKOpDimension>(r.command, r.cursor);
}

// ---- life and texts -------------------------------------------------------------------------------

VCKOpDimension::VCKOpDimension() : m_logFont(g_DimensionFont) {}
VCKOpDimension::~VCKOpDimension() = default;

const char* VCKOpDimension::GetName() const {
    for (const KindRow& r : kKinds)
        if (r.command == GetCommandId()) return r.name;
    return "";
}

const CStepView& VCKOpDimension::StepView() const {
    const Step s = StepIs<Step>();
    auto row = [s](const auto& rows) -> const CStepView& { return StepRow(rows, s); };
    switch (Kind()) {
        case kDimRadius:
        case kDimDiameter:
            return row(kCircleRows);
        case kDimArcLength:
            return row(kArcLengthRows);
        case kDimAngle:
            return row(kAngleRows);
        case kDimLeader:
            return row(kLeaderRows);
        case kDimBalloon:
            return row(kBalloonRows);
        case kDimMarker:
            return row(kMarkerRows);
        case kDimChamfer:
            return row(kChamferRows);
        default:
            return row(kLinearRows);
    }
}

bool VCKOpDimension::Linear() const {
    const int k = Kind();
    return k == kDimHorizontal || k == kDimVertical || k == kDimAligned || k == kDimLeader;
}

BOOL VCKOpDimension::GetPickedCircle(CDPoint* centre, double* radius) const {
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

void VCKOpDimension::CheckedSnap(UINT flags, const CDPoint& base, CDPoint* p) const {
    if (flags & MK_CONTROL) SnapToAngleStep(base, p, g_dLineDeg);
}

// ---- the steps ------------------------------------------------------------------------------------

int VCKOpDimension::OnPoint(UINT flags, int, int, CDPoint* cursor, CDPoint* snapped) {
    const int kind = Kind();
    const Step step = StepIs<Step>();
    CDPoint* p = m_pt;
    // The point of each step has its own slot.
    const int slot = static_cast<int>(step);
    const CDPoint keep = p[slot];
    p[slot] = *snapped;
    switch (kind) {
        case kDimRadius:
        case kDimDiameter:
        case kDimArcLength:
        case kDimChamfer:
            if (step == Step::First) {
                int index = -1;
                const int type = GetElementTypeAt(*cursor, &index);
                const bool circular = type == kVecArc || type == kVecCircle;
                if (kind == kDimChamfer ? type != kVecLine : !circular) {
                    p[0] = keep;  // nothing there to dimension: the click is dropped
                    return 1;
                }
                m_nPickIndex = index;
                if (kind == kDimChamfer) {
                    auto* l = static_cast<CVecLine*>(m_pDoc->m_elements.GetAt(index));
                    p[4] = l->m_ptStart;
                    p[5] = l->m_ptEnd;
                    p[0] = *cursor;
                } else {
                    GetPickedCircle(&p[4], &m_dRadius);
                    if (kind != kDimArcLength)
                        p[0] = *cursor;
                    else if (snapped->x == cursor->x || snapped->y == cursor->y)
                        PointToward(p[4], *cursor, m_dRadius, &p[0]);
                }
                SetLastPoint(p[0]);
                p[1] = p[0];
                GoTo(Step::Second);
                return 1;
            }
            break;
        default:
            break;
    }
    switch (kind) {
        case kDimRadius:
        case kDimDiameter:
            CheckedSnap(flags, p[0], &p[1]);
            if (Same(p[1], p[0])) return 1;
            RunBuild(kind == kDimRadius ? &VCKOpDimension::MakeRadius
                                        : &VCKOpDimension::MakeDiameter);
            GoTo(Step::First);
            return 1;
        case kDimChamfer:
            if (!Same(p[4], p[5])) {
                RunBuild(&VCKOpDimension::MakeChamfer, true);
                GoTo(Step::First);
            }
            SetLastPoint(p[1]);
            return 1;
        case kDimArcLength:
            if (step == Step::Second) {
                CheckedSnap(flags, p[0], &p[1]);
                PointToward(p[4], p[1], m_dRadius, &p[1]);
                if (!Same(p[1], p[0])) {
                    if (ArcSweepAngle(p[4], p[0], p[1]) < kPi) std::swap(p[0], p[1]);
                    GoTo(Step::Third);
                    p[2] = p[1];
                }
                SetLastPoint(p[1]);
                return 1;
            }
            if (PointDistance(p[2], p[4]) <= m_dRadius) return 1;
            RunBuild(&VCKOpDimension::MakeArcLength);
            SetLastPoint(p[2]);
            GoTo(Step::First);
            return 1;
        case kDimMarker:
            p[1] = p[0];
            RunBuild(&VCKOpDimension::MakeBalloon);
            return 1;
        default:
            break;
    }
    // Linear kinds, leader, angle and balloon.
    if (step == Step::First) {
        p[1] = p[0];
        SetLastPoint(p[0]);
        GoTo(Step::Second);
        return 1;
    }
    if (step == Step::Second) {
        CheckedSnap(flags, p[0], &p[1]);
        if (kind == kDimBalloon) {
            if (!Same(p[1], p[0])) {
                RunBuild(&VCKOpDimension::MakeBalloon);
                GoTo(Step::First);
            }
            return 1;
        }
        if (!Same(p[1], p[0])) {
            GoTo(Step::Third);
            p[2] = p[1];
        }
        SetLastPoint(p[1]);
        return 1;
    }
    if (kind == kDimAngle) {
        if (step == Step::Third) {
            CheckedSnap(flags, p[0], &p[2]);
            if (!Same(p[2], p[1])) {
                if (ArcSweepAngle(p[0], p[1], p[2]) < kPi) std::swap(p[1], p[2]);
                GoTo(Step::Fourth);
                p[3] = p[2];
            }
            SetLastPoint(p[2]);
            return 1;
        }
        RunBuild(&VCKOpDimension::MakeAngle);
        GoTo(Step::First);
        return 1;
    }
    if (kind == kDimAligned || kind == kDimLeader) CheckedSnap(flags, p[1], &p[2]);
    switch (kind) {
        case kDimHorizontal:
            RunBuild(&VCKOpDimension::MakeHorizontal);
            break;
        case kDimVertical:
            RunBuild(&VCKOpDimension::MakeVertical);
            break;
        case kDimAligned:
            RunBuild(&VCKOpDimension::MakeAligned);
            break;
        default:
            RunBuild(&VCKOpDimension::MakeLeader);
            break;
    }
    SetLastPoint(p[2]);
    GoTo(Step::First);
    return 1;
}

int VCKOpDimension::StepBack(UINT, int, int) {
    if (GoBack()) return 1;
    if (m_nNumberMode == 1) {
        m_nNumber = 1;
        m_nIncrement = 1;
        m_nNumberMode = 0;
        return 1;
    }
    return 0;
}

int VCKOpDimension::OnHover(UINT flags, int x, int y, CQvelView* view) {
    if (Kind() != kDimMarker || !At(Step::First)) return 0;
    m_pView = view;
    TrackPoint(flags, x, y, view);
    m_pt[0] = *GetSnappedPoint();
    return 1;
}

int VCKOpDimension::OnMovePoint(UINT flags, int x, int y, CDPoint*, CDPoint* snapped) {
    // The second and fourth steps move their own point; the others move the third, the
    // dimension line's place. Ctrl turns it in steps about the point before it.
    const Step step = StepIs<Step>();
    const int slot = step == Step::Second ? 1 : step == Step::Fourth ? 3 : 2;
    m_pt[slot] = *snapped;
    if ((flags & MK_CONTROL) && Kind() != kDimHorizontal) {
        const CDPoint& base = m_pt[slot - 1];
        if (!Same(base, m_pt[slot])) {
            SnapToAngleStep(base, &m_pt[slot], g_dLineDeg);
            FollowWithCursor(m_pView, m_pt[slot], x, y);
        }
    }
    return 1;
}

int VCKOpDimension::OnEnter() { return TypedPointAsClick(); }

// ---- the rubber band ------------------------------------------------------------------------------

int VCKOpDimension::Draw(CDrawCtx* ctx) {
    const Step step = StepIs<Step>();
    const int kind = Kind();
    if (step == Step::First || kind == kDimMarker || !IsDisplay(ctx) || !m_pView) return 1;
    const CDPoint* p = m_pt;
    if (kind == kDimAngle) {
        if (step == Step::Second) {
            XorLine(ctx, p[0], p[1]);
            return 1;
        }
        const double r = PointDistance(p[step == Step::Third ? 2 : 3], p[0]);
        CDPoint a = p[1], b = p[2];
        if (step == Step::Third) {
            if (ArcSweepAngle(p[0], a, b) < kPi) std::swap(a, b);
        } else {
            AngleRays(p[0], &a, &b, p[3]);
        }
        XorLine(ctx, p[1], Add(p[0], Mul(Unit(Sub(p[1], p[0])), r)));
        if (step == Step::Fourth) XorLine(ctx, Add(p[0], Mul(Unit(Sub(p[2], p[0])), r)), p[2]);
        auto arc = MakeArc(p[0], r, Add(p[0], Mul(Unit(Sub(a, p[0])), r)),
                           Add(p[0], Mul(Unit(Sub(b, p[0])), r)));
        DrawElementWithPen(ctx, arc.get(), R2_NOTXORPEN, nullptr, FALSE);
        return 1;
    }
    if (kind == kDimArcLength) {
        const CDPoint& c = p[4];
        if (step == Step::Second) {
            CDPoint s, e;
            PointToward(c, p[0], m_dRadius, &s);
            PointToward(c, p[1], m_dRadius, &e);
            if (!(ArcSweepAngle(c, e, s) <= kPi)) std::swap(s, e);
            auto arc = MakeArc(c, m_dRadius, s, e);
            DrawElementWithPen(ctx, arc.get(), R2_NOTXORPEN, nullptr, FALSE);
            return 1;
        }
        if (PointDistance(p[2], c) <= m_dRadius) return 1;
        CDPoint out[4];
        bool swapped = false;
        ArcLengthGeometry(p[0], p[1], p[2], c, out, &swapped);
        XorLine(ctx, out[0], out[1]);
        XorLine(ctx, out[3], out[2]);
        auto arc = MakeArc(c, PointDistance(p[2], c), out[2], out[1]);
        DrawElementWithPen(ctx, arc.get(), R2_NOTXORPEN, nullptr, FALSE);
        return 1;
    }
    CDPoint pts[4];
    int n = 2;
    switch (kind) {
        case kDimHorizontal:
            if (step == Step::Second) {
                pts[0] = p[0];
                pts[1] = CDPoint(p[1].x, p[0].y);
            } else {
                pts[0] = p[0];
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
                AlignedPoints(pts);
                n = 4;
            }
            break;
        case kDimRadius:
        case kDimDiameter: {
            const CDPoint u = Unit(Sub(p[1], p[4]));
            pts[0] = kind == kDimRadius ? p[4] : Sub(p[4], Mul(u, m_dRadius));
            pts[1] = Add(p[4], Mul(u, m_dRadius));
            break;
        }
        case kDimLeader:
            pts[0] = p[0];
            pts[1] = p[1];
            pts[2] = p[2];
            n = 3;
            break;
        case kDimChamfer: {
            const CDPoint m = Mid(p[4], p[5]);
            const CDPoint along(-(p[5].y - p[4].y), p[5].x - p[4].x);
            pts[0] = m;
            if (!PerpendicularFoot(p[1], m, Add(m, along), &pts[1])) pts[1] = m;
            break;
        }
        default:  // balloon
            pts[0] = p[0];
            pts[1] = p[1];
            break;
    }
    POINT dev[4];
    for (int i = 0; i < n; ++i) dev[i] = ctx->DocToDevicePoint(pts[i]);
    XorRubberLines(ctx->m_pDC, kind, static_cast<int>(step), dev, R2_NOTXORPEN, g_ColorTable.m_DottedPen);
    return 1;
}

void VCKOpDimension::AlignedPoints(CDPoint out[4]) const {
    CDPoint foot;
    const double d = PointLineDistance(m_pt[0], m_pt[1], m_pt[2], &foot);
    const CDPoint n = Unit(Sub(m_pt[2], foot));
    out[0] = m_pt[0];
    out[1] = Add(m_pt[0], Mul(n, d));
    out[2] = Add(m_pt[1], Mul(n, d));
    out[3] = m_pt[1];
}

void VCKOpDimension::ArcLengthPoints(CDPoint out[4]) {
    bool swapped = false;
    ArcLengthGeometry(m_pt[0], m_pt[1], m_pt[2], m_pt[4], out, &swapped);
    if (swapped) std::swap(m_pt[0], m_pt[1]);
}

// ---- building -------------------------------------------------------------------------------------

void VCKOpDimension::RunBuild(int (VCKOpDimension::*builder)(Build&), bool chamfer) {
    // The band stays on the screen while the text dialog is open; the builders rewrite
    // some points, so it goes away again drawn from the points it was drawn with.
    CDPoint drawn[6];
    std::copy(std::begin(m_pt), std::end(m_pt), drawn);
    ToggleRubberBand();
    Build b;
    const int result = (this->*builder)(b);
    for (int i = 0; i < 6; ++i) std::swap(m_pt[i], drawn[i]);
    ToggleRubberBand();
    for (int i = 0; i < 6; ++i) std::swap(m_pt[i], drawn[i]);
    if (result == 0 && !chamfer)
        if (CToolShell* shell = Shell()) shell->MessageBox(50011, MB_ICONINFORMATION);
    if (!m_pDoc) return;
    if (b.box.IsNotEmpty())
        RedrawAllViews(m_pDoc, 1, &b.box);
    else if (chamfer)
        RedrawAllViews(m_pDoc, 0, nullptr);
}

// The end marks: the shape's code, then the elements into the list in their order.
namespace {

int Commit(CQvelDoc* doc, std::vector<std::unique_ptr<CVecElement>>& items, int omitted,
           int shape, CDRect* box) {
    int code = g_DimensionStyle.m_nEndMark * 10 + shape;
    if (!doc->m_undo.Begin(27, &code, 1)) return 0;
    if (omitted) doc->m_undo.NotifyOmitted(omitted);
    int result = 1;
    for (auto& item : items) {
        CDRect b;
        const bool bounded = item && item->GetBounds(&b);
        // A refused element goes with the add; those after it stay the caller's.
        if (doc->m_elements.Add(std::move(item)) <= 0) {
            result = 0;
            break;
        }
        if (bounded) box->Union(b);
    }
    doc->m_undo.End(result);
    if (result) doc->SetModifiedFlag(1);
    return result;
}

}  // namespace

void VCKOpDimension::ExtensionLine(Build& b, const CDPoint& from, const CDPoint& to,
                                   const CDPoint& u, double e) {
    double g = Gap(e), o = g_DimensionStyle.m_dOvershoot;
    if (e <= 0) {
        g = -g;
        o = -o;
    }
    auto l = MakeLine(Add(from, Mul(u, g)), Add(to, Mul(u, o)));
    InitElementAttributes(l.get());
    b.Add(std::move(l));
}

void VCKOpDimension::ArrowMark(Build& b, const CDPoint& from, const CDPoint& tip) {
    const CDPoint v = Mul(Unit(Sub(from, tip)), g_DimensionStyle.m_dEndMarkLength);
    const double a = g_DimensionStyle.m_dArrowAngle * kPi / 180.0;
    for (double angle : {a, -a}) {
        auto l = MakeLine(tip, Add(tip, Rotated(v, angle)));
        InitElementAttributes(l.get());
        b.Add(std::move(l));
    }
}

void VCKOpDimension::SlashMark(Build& b, const CDPoint& from, const CDPoint& at) {
    const CDPoint w = Rotated(Mul(Unit(Sub(at, from)), g_DimensionStyle.m_dEndMarkLength),
                              -g_DimensionStyle.m_dSlashAngle * kPi / 180.0);
    auto l = MakeLine(Add(at, w), Add(at, Rotated(w, kPi)));
    InitElementAttributes(l.get());
    b.Add(std::move(l));
}

void VCKOpDimension::DotMark(Build& b, const CDPoint& at) {
    auto k = MakeCircle(at, g_DimensionStyle.m_dEndMarkLength / 6);
    InitElementAttributes(k.get());
    b.Add(std::move(k));
}

void VCKOpDimension::EndMark(Build& b, const CDPoint& from, const CDPoint& at) {
    switch (g_DimensionStyle.m_nEndMark) {
        case 0:
            ArrowMark(b, from, at);
            break;
        case 1:
            SlashMark(b, from, at);
            break;
        default:
            DotMark(b, at);
            break;
    }
}

void VCKOpDimension::LineEndMarks(Build& b, int kind, const CDPoint& s, const CDPoint& e) {
    switch (kind) {
        case kDimRadius:
        case kDimChamfer:
            EndMark(b, s, e);
            break;
        case kDimLeader:
        case kDimBalloon:
        case kDimMarker:
            EndMark(b, e, s);
            break;
        default:  // both ends
            EndMark(b, s, e);
            EndMark(b, e, s);
            break;
    }
}

void VCKOpDimension::ArcEndMarks(Build& b, const CDPoint& c, const CDPoint& q1, const CDPoint& q2) {
    // Points on the tangents, so that each mark lies along the arc at its end.
    EndMark(b, Add(q1, CDPoint(q1.y - c.y, -(q1.x - c.x))), q1);
    EndMark(b, Add(q2, CDPoint(-(q2.y - c.y), q2.x - c.x)), q2);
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
    std::snprintf(buf, sizeof buf, "%0*d", digits < 0 ? 0 : digits, n);
    return CString(buf);
}

// Where the last character of a CP932 text starts; -1 for an empty text.
int LastCharStart(const CString& s) {
    int last = -1;
    for (int i = 0; i < s.GetLength();) {
        last = i;
        i += IsCp932LeadByte(static_cast<unsigned char>(s[i])) && i + 1 < s.GetLength() ? 2 : 1;
    }
    return last;
}

// Full-width letters of CP932 as 16-bit codes.
constexpr int kWideSmallA = 0x8281, kWideSmallZ = 0x829A;
constexpr int kWideCapitalA = 0x8260, kWideCapitalZ = 0x8279;

}  // namespace

CString VCKOpDimension::ValueText(int kind, const CDPoint& a, const CDPoint& b) const {
    if (kind == kDimAngle) {
        const double deg = RadToDegRound6(ArcSweepAngle(m_pt[0], m_pt[2], m_pt[1]));
        return vq::FromUtf8(std::string(Format6(deg).c_str()) + "°");
    }
    double v = kind == kDimArcLength ? ArcSweepAngle(m_pt[4], m_pt[0], m_pt[1]) * m_dRadius
                                     : PointDistance(a, b);
    if (kind == kDimChamfer) v *= std::sqrt(2.0);
    const int unit = g_nDisplayUnit;
    const double dpi = m_pDoc ? m_pDoc->m_dDotsPerMmX * 25.399999 : 0;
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
    if (!g_bFixedTextSize) return;
    InViewContext(m_pView, [this](CDrawCtx& ctx) {
        m_logFont.lfHeight = std::abs(ctx.DocToDeviceLength(g_dFixedTextHeight));
    });
}

BOOL VCKOpDimension::EditValueText(int kind, const CDPoint& a, const CDPoint& b) {
    return EditText(kind, kind == kDimLeader ? CString() : ValueText(kind, a, b));
}

BOOL VCKOpDimension::EditText(int kind, const CString& value) {
    CDlgDimText dlg(kind != kDimAngle && kind != kDimLeader);
    if (kind == kDimLeader)
        dlg.SetTitle("引き出し線入力");
    else
        dlg.SetText(value);
    CDialogService* dialogs = Dialogs();
    const int r = dialogs ? dialogs->Run(dlg) : IDCANCEL;
    dlg.Finish(r);
    if (r != IDOK) return FALSE;
    m_strText = dlg.m_strText;
    m_logFont = dlg.m_font;
    ApplyFixedSize();
    return TRUE;
}

BOOL VCKOpDimension::EditNumberText(int kind) {
    if (m_nNumberMode == 1) {
        m_strText = NumberText(0);
        m_nNumber += m_nIncrement;
        ApplyFixedSize();
        return TRUE;
    }
    CDlgNumberText dlg;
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
            m_strText = m_strStartLetter;
            NumberFromStartLetter();
        } else {
            m_strText = Padded(m_nNumber, m_nDigits);
        }
        if (m_bAffix) m_strText = m_strPrefix + m_strText + m_strSuffix;
        m_nNumber += m_nIncrement;
    } else {
        m_strText = dlg.m_strText;
    }
    ApplyFixedSize();
    return TRUE;
}

CString VCKOpDimension::NumberText(int steps) {
    m_nNumber += m_nIncrement * steps;
    CString text;
    if (!m_bLetters) {
        text = Padded(m_nNumber, m_nDigits);
    } else {
        if (m_nNumber < 0) m_nNumber += 26;
        if (m_nNumber > 25) m_nNumber %= 26;
        const CString& s = m_strStartLetter;
        const int at = LastCharStart(s);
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

void VCKOpDimension::MeasureText(CVecElement* e) {
    auto* t = static_cast<CVecText*>(e);
    InitElementAttributes(t);
    t->m_strText = m_strText;
    t->m_nFont = g_FontTable.AddFont(m_logFont);
    // The font's height taken in points, as the font dialog gives it.
    t->m_dHeight = g_bFixedTextSize ? g_dFixedTextHeight : std::abs(m_logFont.lfHeight) * 25.4 / 72.0;
    t->m_dWidth = t->m_dHeight * 0.5 * m_strText.GetLength();
    InViewContext(m_pView, [t](CDrawCtx& ctx) {
        int size[2] = {0, 0};
        if (t->GetTextExtent(&ctx, size) > 0 && size[0] > 0)
            t->m_dWidth = ctx.DeviceToDocLength(size[0]);
    });
}

std::unique_ptr<CVecElement> VCKOpDimension::LineText(int kind, CVecLine* line) {
    if (m_strText.IsEmpty()) return nullptr;
    CDPoint& s = line->m_ptStart;
    CDPoint& e = line->m_ptEnd;
    bool reversed = false;
    if (kind == kDimLeader || kind == kDimAligned) {
        if (std::fabs(s.x - e.x) < 1e-5 && std::fabs(s.y - e.y) < 1e-5) e.x = s.x + 0.01;
    }
    switch (kind) {
        case kDimHorizontal:
        case kDimRadius:
        case kDimDiameter:
        case kDimChamfer:
        case kDimLeader:
        case kDimAligned:
            // Left to right, or upward on the page.
            reversed = std::fabs(s.x - e.x) >= 1e-5 ? e.x < s.x : s.y < e.y;
            break;
        case kDimVertical:
            reversed = s.y < e.y;
            break;
        default:
            break;
    }
    if (reversed) std::swap(s, e);
    auto t = std::make_unique<CVecText>();
    const double d = PointDistance(s, e);
    const CDPoint u = Unit(Sub(e, s));
    t->m_ptDir = u;
    MeasureText(t.get());
    const double w = t->m_dWidth;
    double along = d / 2 - w / 2;
    if (kind == kDimChamfer) along = reversed ? (d - w > 0 ? d - w : 0) : 0;
    t->m_ptPos = Add(s, Mul(u, along));
    return t;
}

std::unique_ptr<CVecElement> VCKOpDimension::BalloonText(const CDPoint& centre, double r) {
    CVecLine across;
    across.m_ptStart = CDPoint(centre.x - r, centre.y);
    across.m_ptEnd = CDPoint(centre.x + r, centre.y);
    auto t = LineText(kDimBalloon, &across);
    if (t) {
        auto* text = static_cast<CVecText*>(t.get());
        text->m_ptPos.y += text->m_dHeight / 2;
    }
    return t;
}

std::unique_ptr<CVecElement> VCKOpDimension::ArcText(const CDPoint& c, const CDPoint& pa,
                                                     const CDPoint& pb, double r) {
    if (m_strText.IsEmpty()) return nullptr;
    const double a1 = AngleOfLine(c, pb);
    double a2 = AngleOfLine(c, pa);
    if (a1 > a2) a2 += 2 * kPi;
    const CDPoint t = Add(c, Rotated(CDPoint(r, 0), (a1 + a2) / 2));
    CDPoint dir(c.y - t.y, t.x - c.x);
    if (dir.x < 0) dir = Mul(dir, -1);
    auto text = std::make_unique<CVecText>();
    text->m_ptDir = Unit(dir);
    MeasureText(text.get());
    double k = text->m_dWidth / 2 / r;
    if (c.y - t.y < 0) k = -k;
    text->m_ptPos = Add(t, Mul(CDPoint(t.y - c.y, -(t.x - c.x)), k));
    return text;
}

// ---- the builders -----------------------------------------------------------------------------------

namespace {
// The shape index of the undo code.
constexpr int kShapeLinear = 0, kShapeRadius = 1, kShapeDiameter = 2, kShapeLeader = 3,
              kShapeBalloon = 4;
}  // namespace

#define DIM_COMMIT(shape) Commit(m_pDoc, b.items, b.omitted, shape, &b.box)

int VCKOpDimension::MakeHorizontal(Build& b) {
    const CDPoint* p = m_pt;
    const CDPoint d0(p[0].x, p[2].y), d1(p[1].x, p[2].y);
    ExtensionLine(b, p[0], d0, CDPoint(0, 1), p[2].y - p[0].y);
    ExtensionLine(b, p[1], d1, CDPoint(0, 1), p[2].y - p[1].y);
    return FinishStraight(b, kDimHorizontal, d0, d1);
}

int VCKOpDimension::MakeVertical(Build& b) {
    const CDPoint* p = m_pt;
    const CDPoint d0(p[2].x, p[0].y), d1(p[2].x, p[1].y);
    ExtensionLine(b, p[0], d0, CDPoint(1, 0), p[2].x - p[0].x);
    ExtensionLine(b, p[1], d1, CDPoint(1, 0), p[2].x - p[1].x);
    return FinishStraight(b, kDimVertical, d0, d1);
}

int VCKOpDimension::MakeAligned(Build& b) {
    CDPoint out[4];
    AlignedPoints(out);
    ExtensionLine(b, out[0], out[1], Unit(Sub(out[1], out[0])), PointDistance(out[1], out[0]));
    ExtensionLine(b, out[3], out[2], Unit(Sub(out[2], out[3])), PointDistance(out[2], out[3]));
    return FinishStraight(b, kDimAligned, out[1], out[2]);
}

int VCKOpDimension::MakeRadius(Build& b) {
    CDPoint c;
    double r = 0;
    if (!GetPickedCircle(&c, &r)) return 0;
    return FinishStraight(b, kDimRadius, c, Add(c, Mul(Unit(Sub(m_pt[1], c)), r)));
}

int VCKOpDimension::MakeDiameter(Build& b) {
    CDPoint c;
    double r = 0;
    if (!GetPickedCircle(&c, &r)) return 0;
    const CDPoint u = Unit(Sub(m_pt[1], c));
    return FinishStraight(b, kDimDiameter, Sub(c, Mul(u, r)), Add(c, Mul(u, r)));
}

int VCKOpDimension::MakeLeader(Build& b) {
    auto first = MakeLine(m_pt[0], m_pt[1]);
    InitElementAttributes(first.get());
    b.Add(std::move(first));
    return FinishStraight(b, kDimLeader, m_pt[1], m_pt[2]);
}

int VCKOpDimension::FinishStraight(Build& b, int kind, const CDPoint& s, const CDPoint& e) {
    // The text measures the dimension line (a leader's second line is text only).
    if (!EditValueText(kind, s, e)) return -1;
    auto line = MakeLine(s, e);
    InitElementAttributes(line.get());
    CVecLine* l = b.Add(std::move(line));
    // The leader's mark sits at its start, on the first line.
    if (kind == kDimLeader) {
        auto* lead = static_cast<CVecLine*>(b.items.front().get());
        LineEndMarks(b, kind, lead->m_ptStart, lead->m_ptEnd);
    } else {
        LineEndMarks(b, kind, s, e);
    }
    if (auto text = LineText(kind, l)) {
        b.Add(std::move(text));
    } else {
        ++b.omitted;
    }
    const int shape = kind == kDimRadius ? kShapeRadius
                      : kind == kDimDiameter ? kShapeDiameter
                      : kind == kDimLeader   ? kShapeLeader
                                             : kShapeLinear;
    return DIM_COMMIT(shape);
}

int VCKOpDimension::MakeBalloon(Build& b) {
    const int kind = Kind();
    const double r = g_DimensionStyle.m_dMarkerSize / 2;
    const double d = PointDistance(m_pt[1], m_pt[0]);
    const bool leader = d - r > 0;
    if (!EditNumberText(kind)) return -1;
    if (leader) {
        const CDPoint end = Add(m_pt[0], Mul(Unit(Sub(m_pt[1], m_pt[0])), d - r));
        auto l = MakeLine(m_pt[0], end);
        InitElementAttributes(l.get());
        b.Add(std::move(l));
        LineEndMarks(b, kind, m_pt[0], end);
    } else {
        b.omitted += g_DimensionStyle.m_nEndMark == 0 ? 3 : 2;
    }
    auto k = MakeCircle(m_pt[1], r);
    InitElementAttributes(k.get());
    b.Add(std::move(k));
    if (auto text = BalloonText(m_pt[1], r))
        b.Add(std::move(text));
    else
        ++b.omitted;
    return DIM_COMMIT(kShapeBalloon);
}

int VCKOpDimension::MakeChamfer(Build& b) {
    const CDPoint e0 = m_pt[4], e1 = m_pt[5];
    const CDPoint m = Mid(e0, e1);
    CDPoint f;
    if (!PerpendicularFoot(m_pt[1], m, Add(m, CDPoint(-(e1.y - e0.y), e1.x - e0.x)), &f)) return 0;
    if (!EditValueText(kDimChamfer, m, e0)) return -1;
    auto line = MakeLine(f, m);
    InitElementAttributes(line.get());
    CVecLine* l = b.Add(std::move(line));
    LineEndMarks(b, kDimChamfer, f, m);
    if (auto text = LineText(kDimChamfer, l)) {
        b.Add(std::move(text));
    } else {
        ++b.omitted;
    }
    return DIM_COMMIT(kShapeRadius);
}

int VCKOpDimension::MakeAngle(Build& b) {
    CDPoint* p = m_pt;
    const CDPoint c = p[0];
    AngleRays(c, &p[1], &p[2], p[3]);
    const double r = PointDistance(p[3], c);
    const CDPoint u1 = Unit(Sub(p[1], c)), u2 = Unit(Sub(p[2], c));
    const CDPoint q1 = Add(c, Mul(u1, r)), q2 = Add(c, Mul(u2, r));
    p[3] = q1;
    p[4] = q2;
    ExtensionLine(b, p[1], q1, u1, PointDistance(p[1], q1));
    ExtensionLine(b, p[2], q2, u2, PointDistance(p[2], q2));
    auto arc = MakeArc(c, r, q1, q2);
    InitElementAttributes(arc.get());
    b.Add(std::move(arc));
    if (!EditValueText(kDimAngle, q1, q2)) return -1;
    ArcEndMarks(b, c, q1, q2);
    if (auto text = ArcText(c, p[1], p[2], r))
        b.Add(std::move(text));
    else
        ++b.omitted;
    return DIM_COMMIT(kShapeLinear);
}

int VCKOpDimension::MakeArcLength(Build& b) {
    CDPoint* p = m_pt;
    const CDPoint c = p[4];
    const double r = PointDistance(p[2], c);
    CDPoint out[4];
    ArcLengthPoints(out);
    const CString value = ValueText(kDimArcLength, p[0], p[1]);
    ExtensionLine(b, out[0], out[1], Unit(Sub(out[1], out[0])), PointDistance(out[0], out[1]));
    ExtensionLine(b, out[3], out[2], Unit(Sub(out[2], out[3])), PointDistance(out[3], out[2]));
    auto arc = MakeArc(c, r, out[2], out[1]);
    InitElementAttributes(arc.get());
    b.Add(std::move(arc));
    p[0] = c;
    p[3] = out[2];
    p[4] = out[1];
    // The value was measured on the picked circle before the points became the arc's.
    if (!EditText(kDimArcLength, value)) return -1;
    ArcEndMarks(b, c, out[2], out[1]);
    if (auto text = ArcText(c, out[2], out[1], r))
        b.Add(std::move(text));
    else
        ++b.omitted;
    return DIM_COMMIT(kShapeLinear);
}

#undef DIM_COMMIT
