/*
 * Adds straight guidelines that run from border to border of the sheet: horizontal, vertical,
 * crossed, through two points, at an angle, parallel or perpendicular to a picked line, and
 * tangent to curves. Clicks, mouse moves and typed values set an anchor, m_ptGuide, and a unit
 * direction, m_vGuideDir; Draw shows that line in XOR, and a completed step clips it to the sheet
 * and adds it to the document. IntervalSequence can then repeat the line at entered spacings. It
 * reads m_vGuideDir for both the shift and the new lines, so the direction has to be settled
 * before it runs. The tangent tools also use m_ptGuide2 and hold the picked curves between events.
 */
#include "tools/drawing/guideline.h"

#include <array>

#include <cmath>
#include <vector>

#include "dialogs/editdlg.h"
#include "document/document.h"
#include "elements/arc.h"
#include "elements/line.h"
#include "elements/polyline.h"
#include "elements/solveelements.h"
#include "geometry/geometry.h"
#include "geometry/intersect.h"
#include "geometry/solverconstruct.h"
#include "geometry/solvercurve.h"
#include "platform/cmdids.h"
#include "settings/settings.h"
#include "settings/units.h"
#include "tools/framework/cmdbar.h"
#include "tools/selection/transform.h"
#include "view/view.h"

namespace {

// A guideline tool's rows: its two steps, then the spacing dialog of a sequence.
constexpr std::array<CStepRow, 3> GuideRows(const CStepRow& first, const CStepRow& second) {
    // The third row matches GuideStep::Spacing, the step IntervalSequence enters while its dialog
    // is up; the first two match the First and Second steps of the tool.
    return {first, second, {"Spacing", {"間隔を入力", "間隔を入力してください。"}}};
}

constexpr auto kThroughRows =
    GuideRows({"Resting", {"通過点を指定", "通過点を指定してください。"}},
              {"Through", {"通過点を指定", "通過点を指定してください。"}});
constexpr auto kTwoPointRows =
    GuideRows({"Point1", {"１点目を指定", "１点目を指定してください。"}},
              {"Point2", {"２点目を指定", "２点目を指定してください。"}});
constexpr auto kAngleRows = GuideRows({"Angle", {"角度を入力", "角度を入力してください。"}},
                                      {"Through", {"通過点を指定", "通過点を指定してください"}});
constexpr auto kParallelRows =
    GuideRows({"Reference", {"基準要素を指定", "基準要素を指定してください。", kPointElement}},
              {"Lines", {"基準要素を指定", "基準要素を指定してください。", kPointElement}});
constexpr auto kOrthogonalRows =
    GuideRows({"Reference", {"基準要素を指定", "基準要素を指定してください。", kPointElement}},
              {"Through", {"通過点を指定", "通過点を指定してください。"}});
constexpr auto kPointTangentRows =
    GuideRows({"Through", {"通過点を指定", "通過点を指定してください。"}},
              {"Tangent", {"接物を指定", "接物を指定してください。", kPointElement}});
constexpr auto kTwoTangentRows =
    GuideRows({"Tangent1", {"接物1を指定", "接物1を指定してください。", kPointElement}},
              {"Tangent2", {"接物2を指定", "接物2を指定してください。", kPointElement}});

CDPoint Plus(const CDPoint& a, const CDPoint& b) { return CDPoint(a.x + b.x, a.y + b.y); }

CDPoint Direction(const CDPoint& from, const CDPoint& to) {
    CDPoint u;
    UnitDirection(&u, from, to);
    return u;
}

// The element of a visible layer nearest p (guidelines included) and its point nearest p.
CVecElement* NearestElement(CQvelDoc* doc, const CDPoint& p, CDPoint* at) {
    // Returns null without a document or when nothing is found; the element returned is still the
    // document's, so callers must not delete it.
    if (!doc) return nullptr;
    CVecElement* which = nullptr;
    double d2 = 0;
    if (!doc->m_elements.NearestPointMode(p, &which, at, &d2, 0)) return nullptr;
    return which;
}

// The two-tangent tool turns these types down, since a straight element has no curve to be tangent
// to. e must not be null.
bool IsStraight(const CVecElement* e) {
    const int t = e->GetType();
    return t == kVecLine || t == kVecCLine || t == kVecPolyline;
}

}  // namespace

// Finds where the line through p along d enters and leaves the sheet from (0, 0) to (w, h). d must
// have unit length, because an axis-parallel line is recognised by a component of exactly 1 or -1.
// FALSE means the line misses the sheet, and the general case may already have written p1 and p2
// by then. A horizontal or vertical line lying exactly on the border is accepted.
BOOL ClipLineToSheet(int w, int h, const CDPoint& p, const CDPoint& d, CDPoint* p1, CDPoint* p2) {
    const double W = w, H = h;
    if (std::fabs(d.x) == 1.0) {
        if (p.y < 0 || p.y > H) return FALSE;
        *p1 = CDPoint(0, p.y);
        *p2 = CDPoint(W, p.y);
        return TRUE;
    }
    if (std::fabs(d.y) == 1.0) {
        if (p.x < 0 || p.x > W) return FALSE;
        *p1 = CDPoint(p.x, 0);
        *p2 = CDPoint(p.x, H);
        return TRUE;
    }
    const CDPoint line[2] = {p, Plus(p, d)};
    auto cross = [&line](const CDPoint& a, const CDPoint& b) {
        const CDPoint edge[2] = {a, b};
        CDPoint r(0, 0);
        IntersectLines(line, edge, &r);
        return r;
    };
    // r1 to r4 are the crossings with the top, bottom, left and right edges taken as endless
    // lines, so a crossing can lie beyond the sheet. The axis-parallel cases had to leave earlier,
    // as such a line never meets two of these edges.
    const CDPoint r1 = cross(CDPoint(0, 0), CDPoint(W, 0));
    const CDPoint r2 = cross(CDPoint(0, H), CDPoint(W, H));
    const CDPoint r3 = cross(CDPoint(0, 0), CDPoint(0, H));
    const CDPoint r4 = cross(CDPoint(W, 0), CDPoint(W, H));
    // Here y falls as x grows, so the line meets the top at its right end and the bottom at its
    // left end. On a 100 by 50 sheet with p (50, 25) and d (0.96, -0.28), the top is met at x
    // 135.7, beyond 100, so p1 becomes the right edge's (100, 10.4); the bottom is met at x -35.7,
    // so p2 becomes (0, 39.6).
    if (d.x * d.y < 0) {
        *p1 = r1.x <= W ? r1 : r4;
        *p2 = r2.x >= 0 ? r2 : r3;
    } else {
        *p1 = r1.x >= 0 ? r1 : r3;
        *p2 = r2.x <= W ? r2 : r4;
    }
    // Testing y is enough: a line passing outside a corner has at least one end replaced by a
    // side-edge crossing, and that crossing lies above or below the sheet.
    if (p1->y < 0 || p1->y > H || p2->y < 0 || p2->y > H) return FALSE;
    if (p1->x == p2->x && p1->y == p2->y) return FALSE;  // a corner only
    return TRUE;
}

// Gives opposite directions one form: x positive, or x zero and y positive. (-0.6, 0.8) becomes
// (0.6, -0.8) and (0, -1) becomes (0, 1). OffsetOf takes its side from the direction, so without
// this the order in which two points were clicked would decide where the spacings go.
CDPoint CanonicalDirection(const CDPoint& d) {
    if (d.x < 0 || (d.x == 0 && d.y < 0)) return CDPoint(-d.x, -d.y);
    return d;
}

// ---- the spacing dialog ------------------------------------------------------------------------

CDlgSpacing::CDlgSpacing(const CQvelDoc* doc, int displayUnit)
    : m_nUnit(displayUnit),
      m_dRatio(doc && doc->m_nScaleDen != 0 && doc->m_nScaleNum != 0
                   ? double(doc->m_nScaleNum) / doc->m_nScaleDen
                   : 1.0),
      m_dDotsPerMm(doc ? doc->m_dDotsPerMmX : 0) {
    // A display unit outside the known range falls back to millimetres, so the label and the
    // conversion in SpacingMm agree on one unit.
    if (m_nUnit < UNIT_MM || m_nUnit > UNIT_PIXEL) m_nUnit = UNIT_MM;
    // Starts from one unit on the sheet, shown as a length of the drawn object. At a scale of 1 to
    // 50 the ratio is 0.02 and the field opens with 50. Pixels are not scaled. The constructor
    // uses a ratio of 1 when either scale term is zero, which keeps this division valid.
    m_dShown = m_nUnit == UNIT_PIXEL ? 1.0 : 1.0 / m_dRatio;
    AddReal(kFieldSpacing, "間隔(&I)", &m_dShown, 1, 0).unit = LengthUnitName(m_nUnit);
    CDlgField end;
    end.id = kFieldSpacingEnd;
    end.kind = CDlgField::Button;
    end.label = "終了(&X)";
    // Closing with IDCANCEL is what ends the loop in IntervalSequence, which goes on only after
    // IDOK; the field is not read on the way out.
    end.closeCode = IDCANCEL;
    end.closeReads = false;
    Add(end);
}

// Undoes the scaling of the shown value: 50 mm at 1 to 50 gives 50 * 0.02 = 1 mm. A pixel spacing
// goes through the document's dots per millimetre, turned into dots per inch, and gives 0 when
// that resolution is not known.
double CDlgSpacing::SpacingMm() const {
    if (m_nUnit == UNIT_PIXEL)
        return m_dDotsPerMm > 0 ? UnitToMm(UNIT_PIXEL, m_dShown, m_dDotsPerMm * 25.399999) : 0;
    return UnitToMm(m_nUnit, m_dShown * m_dRatio, 0);
}

// ---- the base -------------------------------------------------------------------------------------

VCKOpGuideBase::VCKOpGuideBase(const char* name, std::span<const CStepRow> steps)
    : VCKOperate(name, steps) {}

const int* VCKOpGuideBase::GetOptionControls(int* count) const {
    // Static, because the caller gets a pointer to the array; the count set below must follow its
    // length.
    static const int kControls[] = {kOptCoordMode, kOptGuideBase};
    *count = 2;
    return kControls;
}

BOOL VCKOpGuideBase::MakeGuideSegment(const CDPoint& p, const CDPoint& d, CDPoint* p1,
                                      CDPoint* p2) {
    if (!m_pDoc) return FALSE;
    // The size is read again for each segment, so previews and new lines follow a sheet whose size
    // has changed.
    m_pDoc->GetRasterSize(m_szSheet);
    return ClipLineToSheet(m_szSheet[0], m_szSheet[1], p, d, p1, p2);
}

// Fills segment with the picked straight piece and foot with the foot of the perpendicular from p
// to it. On FALSE foot is left unset.
BOOL VCKOpGuideBase::PickReferenceFoot(const CDPoint& p, CDPoint segment[2], CDPoint* foot) {
    if (!m_pDoc) return FALSE;
    const int* show = m_pDoc->GetShowGuideFlag();
    if (!PickElement(p, segment, show && *show ? 0 : 1)) return FALSE;
    LineFootPoint(segment[0], segment[1], p, foot);
    return TRUE;
}

// Adds one line with both ends on the sheet's border. Returns FALSE, with nothing added, when the
// line misses the sheet.
BOOL VCKOpGuideBase::MakeGuideline(const CDPoint& p, const CDPoint& d) {
    CDPoint p1, p2;
    if (!MakeGuideSegment(p, d, &p1, &p2)) return FALSE;
    auto line = std::make_unique<CVecCLine>();
    line->m_ptStart = p1;
    line->m_ptEnd = p2;
    return AddElement(std::move(line)) > 0;
}

// The step IntervalSequence repeats for each spacing; the cross tool overrides it to lay two lines
// at once.
BOOL VCKOpGuideBase::MakeAt(const CDPoint& p) { return MakeGuideline(p, m_vGuideDir); }

// Turns a spacing into a shift perpendicular to the guideline. With y pointing down, a horizontal
// direction (1, 0) and s = 5 give (0, -5), which is upwards; a vertical (0, 1) gives (5, 0), to
// the right. A negative s goes to the other side.
CDPoint VCKOpGuideBase::OffsetOf(double s) const {
    return CDPoint(s * m_vGuideDir.y, -s * m_vGuideDir.x);
}

// Asks for spacings until the dialog is closed and adds a line for each. Mode 0 of the option adds
// none unless always is set; mode 2 measures each spacing from the line before, other modes from
// the first base. For a horizontal line at y 100 and shifts of 10 and then 25, mode 2 gives y 90
// and 65, the others 90 and 75.
void VCKOpGuideBase::IntervalSequence(CDPoint base, bool always) {
    COpCmdLineBar* bar = CommandBar();
    int mode = bar ? bar->GetComboSel(kOptGuideBase) : 0;
    if (mode < 0) mode = 0;
    if (mode == 0 && !always) return;
    CDialogService* dialogs = Dialogs();
    if (!dialogs) return;
    // The caller's step is kept and put back after the loop, so the Spacing prompt lasts only as
    // long as the sequence.
    const auto saved = StepIs<GuideStep>();
    GoTo(GuideStep::Spacing);
    Refresh(TRUE);
    // One dialog for the whole sequence: it opens again with the spacing last entered.
    CDlgSpacing dlg(m_pDoc, Settings().m_nDisplayUnit);
    while (dialogs->Run(dlg) == IDOK) {
        const CDPoint offset = OffsetOf(dlg.SpacingMm());
        CDPoint at = Plus(base, offset);
        // The base and both guide points move together, so the preview lies on the newest line.
        // They move even when MakeAt adds nothing because the place is off the sheet.
        if (mode == 2) {
            base = at;
            m_ptGuide = Plus(m_ptGuide, offset);
            m_ptGuide2 = Plus(m_ptGuide2, offset);
        }
        if (MakeAt(at)) SetLastPoint(at);
    }
    GoTo(saved);
}

void VCKOpGuideBase::DrawGuide(CDrawCtx* ctx) {
    CDPoint p1, p2;
    if (MakeGuideSegment(m_ptGuide, m_vGuideDir, &p1, &p2)) XorLine(ctx, p1, p2);
}

int VCKOpGuideBase::Draw(CDrawCtx* ctx) {
    // At the first step there is no line to show yet, and OnMove leaves m_ptGuide alone for the
    // same reason.
    if (At(GuideStep::First) || !IsDisplay(ctx)) return 1;
    DrawGuide(ctx);
    return 1;
}

bool VCKOpGuideBase::OnPoint(const CToolEvent& e) {
    m_ptGuide = e.snapped;
    SetLastPoint(m_ptGuide);
    GoTo(GuideStep::Second);
    return true;
}

bool VCKOpGuideBase::OnMove(const CToolEvent& e) {
    if (!At(GuideStep::First)) m_ptGuide = e.snapped;
    return true;
}

bool VCKOpGuideBase::OnTyped() { return TypedPointAsClick(); }

// Picks a straight reference and puts the guide point and the cursor at its foot. On FALSE the
// guide point and the last point stay as they were. The caller derives the direction from segment.
BOOL VCKOpGuideBase::TakeReference(const CDPoint& click, CDPoint segment[2]) {
    CDPoint foot;
    if (!PickReferenceFoot(click, segment, &foot)) return FALSE;
    if (m_pView) {
        // The foot as the pixel under the mouse shows it.
        POINT c{};
        // Going to client pixels and back rounds the foot to a whole pixel, so the stored point is
        // the one the moved cursor stands on.
        m_pView->DocToClient(foot, &c);
        m_pView->ClientToDoc(c, &foot);
        WarpCursor(m_pView, c.x, c.y);
    }
    m_ptGuide = foot;
    SetLastPoint(foot);
    return TRUE;
}

// ---- horizontal, vertical, cross -------------------------------------------------------------------

VCKOpGuideHorizontal::VCKOpGuideHorizontal() : VCKOpGuideHorizontal("ｶﾞｲﾄﾞﾗｲﾝ-水平") {}

// Starts at Through, so the line follows the mouse at once, without a first click.
VCKOpGuideHorizontal::VCKOpGuideHorizontal(const char* name) : VCKOpGuideBase(name, kThroughRows) {
    GoTo(Step::Through);
}

VCKOpGuideVertical::VCKOpGuideVertical() : VCKOpGuideHorizontal("ｶﾞｲﾄﾞﾗｲﾝ-垂直") {
    m_vGuideDir = CDPoint(0, 1);
}

VCKOpGuideCross::VCKOpGuideCross() : VCKOpGuideHorizontal("ｶﾞｲﾄﾞﾗｲﾝ-クロス") {}

bool VCKOpGuideHorizontal::OnPoint(const CToolEvent& e) {
    m_ptGuide = e.snapped;
    SetLastPoint(m_ptGuide);
    // A click while resting only brings the following line back; the next one places it.
    if (At(Step::Resting)) {
        GoTo(Step::Through);
        return true;
    }
    // MakeAt is virtual, so this same click path lays one line or, in the cross tool, a pair. The
    // step stays at Through, ready for another click.
    if (MakeAt(m_ptGuide)) SetLastPoint(m_ptGuide);
    IntervalSequence(m_ptGuide);
    return true;
}

bool VCKOpGuideHorizontal::OnTyped() {
    // Leaves Resting first; otherwise the typed point, taken as a click, would only wake the tool
    // and add no line.
    GoTo(Step::Through);
    return TypedPointAsClick();
}

int VCKOpGuideCross::Draw(CDrawCtx* ctx) {
    if (At(Step::Resting) || !IsDisplay(ctx)) return 1;
    // DrawGuide takes its direction from the member, so the member is set anew before each of the
    // two lines.
    m_vGuideDir = CDPoint(1, 0);
    DrawGuide(ctx);
    m_vGuideDir = CDPoint(0, 1);
    DrawGuide(ctx);
    return 1;
}

// Adds both lines through a single AddElements call. A line that misses the sheet is dropped
// alone: on a 100 by 50 sheet, p (50, 60) gives only the vertical from (50, 0) to (50, 50).
BOOL VCKOpGuideCross::MakeAt(const CDPoint& p) {
    std::vector<std::unique_ptr<CVecElement>> made;
    for (const CDPoint& d : {CDPoint(1, 0), CDPoint(0, 1)}) {
        CDPoint p1, p2;
        if (!MakeGuideSegment(p, d, &p1, &p2)) continue;
        auto line = std::make_unique<CVecCLine>();
        line->m_ptStart = p1;
        line->m_ptEnd = p2;
        made.push_back(std::move(line));
    }
    if (made.empty()) return FALSE;
    int count = static_cast<int>(made.size());
    // Reaching this point proves m_pDoc is set, since MakeGuideSegment fails without a document.
    // Success is judged by whether the document's element count has grown.
    const int first = m_pDoc->m_elements.GetCount();
    AddElements(std::move(made), kUndoAddElements, &count);
    return m_pDoc->m_elements.GetCount() > first;
}

// ---- two points ------------------------------------------------------------------------------------

VCKOpGuide2Point::VCKOpGuide2Point() : VCKOpGuideBase("ｶﾞｲﾄﾞﾗｲﾝ-２点", kTwoPointRows) {}

bool VCKOpGuide2Point::OnPoint(const CToolEvent& e) {
    if (At(Step::Point1)) {
        // The first point is kept in m_ptGuide2, while m_ptGuide goes on to follow the mouse and
        // takes the second click.
        TakeFirstPoint(e.snapped, &m_ptGuide, &m_ptGuide2, Step::Point2);
        return true;
    }
    // Two equal points give no direction: the second click is taken again.
    if (e.snapped.x == m_ptGuide2.x && e.snapped.y == m_ptGuide2.y) return false;
    m_ptGuide = e.snapped;
    m_vGuideDir = CanonicalDirection(Direction(m_ptGuide, m_ptGuide2));
    MakeGuideline(m_ptGuide, m_vGuideDir);
    SetLastPoint(m_ptGuide);
    IntervalSequence(m_ptGuide);
    GoTo(Step::Point1);
    return true;
}

bool VCKOpGuide2Point::OnMove(const CToolEvent& e) {
    if (!At(Step::Point2)) return true;
    m_ptGuide = e.snapped;
    m_vGuideDir = CanonicalDirection(Direction(m_ptGuide, m_ptGuide2));
    return true;
}

// ---- angle -------------------------------------------------------------------------------------------

VCKOpGuideAngle::VCKOpGuideAngle() : VCKOpGuideBase("ｶﾞｲﾄﾞﾗｲﾝ-角度", kAngleRows) {}

BOOL VCKOpGuideAngle::Start(CQvelDoc* doc, int commandId) {
    m_pDoc = doc;
    m_nCommandId = commandId;
    // Sends a made-up click so that the Angle step opens its dialog as soon as the tool starts;
    // the point itself has no effect there. Cancelling leaves the tool at Angle, where the next
    // real click asks again.
    OnPoint(TypedEvent(CDPoint(0, 0)));
    return TRUE;
}

void VCKOpGuideAngle::SetAngle(double degrees) {
    const double a = degrees * kPi / 180.0;
    double c = std::cos(a), s = std::sin(a);
    // Rounding matters at 90 degrees, where the computed cosine is about 6e-17 instead of 0. With
    // that tiny positive x, CanonicalDirection would keep (0, -1) rather than turn it into (0, 1),
    // and the spacings would go to the left instead of the right.
    if (std::fabs(c) < 1e-10) c = 0;
    if (std::fabs(s) < 1e-10) s = 0;
    // The sine is negated because y points down while angles run counter-clockwise: 30 degrees
    // gives (0.866, -0.5), rising to the right.
    m_vGuideDir = CanonicalDirection(CDPoint(c, -s));
}

// Sets the direction from the dialog and remembers the angle in the session as the next proposal.
// On cancel it returns to the Angle step; on success the caller has to move on to Through.
BOOL VCKOpGuideAngle::AskAngle() {
    CDlgFixedRotation dlg(Session().fixedRotationDeg);
    dlg.SetTitle("角度入力");
    CDialogService* dialogs = Dialogs();
    if (!dialogs || dialogs->Run(dlg) != IDOK) {
        GoTo(Step::Angle);
        return FALSE;
    }
    Session().fixedRotationDeg = dlg.m_dAngle;
    SetAngle(dlg.m_dAngle);
    return TRUE;
}

bool VCKOpGuideAngle::OnPoint(const CToolEvent& e) {
    m_ptGuide = e.snapped;
    if (At(Step::Angle)) {
        if (AskAngle()) GoTo(Step::Through);
        return true;
    }
    MakeGuideline(m_ptGuide, m_vGuideDir);
    SetLastPoint(m_ptGuide);
    IntervalSequence(m_ptGuide);
    return true;
}

bool VCKOpGuideAngle::OnBack(const CToolEvent&) {
    if (!GoBack()) return false;
    // Stepping back to Angle asks for the angle straight away instead of waiting for a click; a
    // cancel leaves the tool at that step.
    if (At(Step::Angle)) {
        Refresh(TRUE);
        if (AskAngle()) GoTo(Step::Through);
    }
    return true;
}

bool VCKOpGuideAngle::OnTyped() {
    // Typed input is a number of degrees at the Angle step and a point afterwards. Unlike the
    // dialog, a typed angle is not stored in the session, and a bad value is reported with the
    // step unchanged.
    if (!At(Step::Angle)) return TypedPointAsClick();
    double deg = 0;
    const int code = GetTypedValue(&deg, TRUE);
    if (code != kInputOk) {
        ShowInputError(code);
        return false;
    }
    SetAngle(deg);
    GoTo(Step::Through);
    return true;
}

// ---- parallel and perpendicular --------------------------------------------------------------------

VCKOpGuideParallel::VCKOpGuideParallel() : VCKOpGuideBase("ｶﾞｲﾄﾞﾗｲﾝ-基準", kParallelRows) {}

bool VCKOpGuideParallel::OnPoint(const CToolEvent& e) {
    CDPoint segment[2];
    if (!TakeReference(e.snapped, segment)) return false;
    m_vGuideDir = CanonicalDirection(Direction(segment[0], segment[1]));
    GoTo(Step::Lines);
    // The reference itself already is the line: only the spacings add lines.
    IntervalSequence(m_ptGuide, true);
    GoTo(Step::Reference);
    return true;
}

VCKOpGuideOrthogonal::VCKOpGuideOrthogonal() : VCKOpGuideBase("ｶﾞｲﾄﾞﾗｲﾝ-直交", kOrthogonalRows) {}

bool VCKOpGuideOrthogonal::OnPoint(const CToolEvent& e) {
    if (At(Step::Reference)) {
        CDPoint segment[2];
        if (!TakeReference(e.snapped, segment)) return false;
        CDPoint n;
        // Turns the segment (dx, dy) into its normal (dy, -dx). A reference from (0, 0) to (30,
        // 40) gives (40, -30), hence the unit direction (0.8, -0.6).
        UnitVector(&n, CDPoint(segment[1].y - segment[0].y, -(segment[1].x - segment[0].x)));
        m_vGuideDir = CanonicalDirection(n);
        GoTo(Step::Through);
        return true;
    }
    // The reference direction stays in force, so each further click lays another perpendicular to
    // the same reference.
    m_ptGuide = e.snapped;
    MakeGuideline(m_ptGuide, m_vGuideDir);
    SetLastPoint(m_ptGuide);
    IntervalSequence(m_ptGuide);
    return true;
}

// ---- tangents ----------------------------------------------------------------------------------------

bool VCKOpGuideTangentBase::OnMove(const CToolEvent& e) {
    // Solves again at each move, so the preview shows the tangent for the element now nearest the
    // mouse. The point may first be adjusted relative to m_ptGuide2.
    if (!At(GuideStep::Second)) return true;
    CDPoint c = e.snapped;
    CtrlAngleStepFollowed(e.flags, e.client.x, e.client.y, m_pView, m_ptGuide2, &c);
    Solve(c);
    return true;
}

// Solves for the click itself instead of relying on the last mouse move. On 0 nothing is added and
// the step stays, so the user can click another element. The line is laid through m_ptGuide2, but
// the last point becomes m_ptGuide, the touch point on the clicked element.
int VCKOpGuideTangentBase::MakeTangentLine(const CDPoint& click) {
    if (!Solve(click)) return 0;
    MakeGuideline(m_ptGuide2, m_vGuideDir);
    SetLastPoint(m_ptGuide);
    IntervalSequence(m_ptGuide2);
    GoTo(GuideStep::First);
    return 1;
}

// ---- point and tangent -----------------------------------------------------------------------------

VCKOpGuidePointTangent::VCKOpGuidePointTangent()
    : VCKOpGuideTangentBase("ｶﾞｲﾄﾞﾗｲﾝ-点と接物", kPointTangentRows) {}

// Finds the line from the fixed point m_ptGuide2 to the element nearest c. Each element type
// yields candidate touch points, and the one nearest c wins, so the side of a circle that is
// clicked chooses between its two tangents. Success sets m_ptGuide and m_vGuideDir and keeps the
// element held for Draw.
BOOL VCKOpGuidePointTangent::Solve(const CDPoint& c) {
    CDPoint near;
    CVecElement* e = NearestElement(m_pDoc, c, &near);
    Hold(0, e, Step::Tangent);
    if (!e) return FALSE;
    const CDPoint& t = m_ptGuide2;
    std::vector<CDPoint> candidates;
    switch (e->GetType()) {
        case kVecCircle: {
            auto* k = static_cast<CVecCircle*>(e);
            // No tangent to a circle passes through a point inside it, so the candidates stay
            // empty and the solve fails.
            if (!k->ContainsPoint(t, 0))
                candidates = TangentPointsCircleFromPoint(t, k->m_dRadius, k->m_ptCenter);
            break;
        }
        case kVecArc: {
            auto* a = static_cast<CVecArc*>(e);
            // Only the radius and centre are passed on, so the tangents are those of the arc's
            // whole circle.
            candidates = TangentPointsCircleFromPoint(t, a->m_dRadius, a->m_ptCenter);
            break;
        }
        case kVecOval:
        case kVecEArc: {
            SolverCurve curve;
            if (CurveOfElement(e, &curve)) candidates = TangentPointsEllipseFromPoint(t, near, curve);
            break;
        }
        // For straight elements the candidate is the foot of the perpendicular from the point,
        // which makes the guideline perpendicular to the element.
        case kVecLine: {
            auto* l = static_cast<CVecLine*>(e);
            const CDPoint ends[2] = {l->m_ptStart, l->m_ptEnd};
            candidates = FootPointsOnLine(t, ends, 1);
            break;
        }
        case kVecCLine: {
            auto* l = static_cast<CVecCLine*>(e);
            const CDPoint ends[2] = {l->m_ptStart, l->m_ptEnd};
            candidates = FootPointsOnLine(t, ends, 1);
            break;
        }
        case kVecPolyline: {
            auto* pl = static_cast<CVecPolyline*>(e);
            if (pl->m_nCount < 2 || !pl->m_pVertices) break;
            std::vector<CDPoint> v(pl->m_pVertices, pl->m_pVertices + pl->m_nCount);
            // A closed polyline repeats its first vertex so that the closing side counts too: 4
            // vertices become 5 points and 4 segments, where an open one has 3.
            if (!pl->GetOpenFlag()) v.push_back(v.front());
            candidates = FootPointsOnSegments(t, v.data(), static_cast<int>(v.size()) - 1);
            break;
        }
        default:
            break;
    }
    if (candidates.empty()) {
        // Lets go of the element held above, so Draw does not highlight one that has no solution.
        Release(0);
        return FALSE;
    }
    NearestCandidateIndex(c, static_cast<int>(candidates.size()), candidates.data(), &m_ptGuide);
    m_vGuideDir = CanonicalDirection(Direction(m_ptGuide, t));
    return TRUE;
}

int VCKOpGuidePointTangent::Draw(CDrawCtx* ctx) {
    if (!At(Step::Tangent) || !IsDisplay(ctx)) return 1;
    DrawGuide(ctx);
    if (CVecElement* e = TangentObj()) XorElement(ctx, e, -1, FALSE);
    return 1;
}

bool VCKOpGuidePointTangent::OnPoint(const CToolEvent& e) {
    if (At(Step::Through)) {
        TakeFirstPoint(e.snapped, &m_ptGuide, &m_ptGuide2, Step::Tangent);
        return true;
    }
    if (!MakeTangentLine(e.snapped)) return false;
    Release(0);
    return true;
}

// ---- two tangents ----------------------------------------------------------------------------------

VCKOpGuide2Tangent::VCKOpGuide2Tangent()
    : VCKOpGuideTangentBase("ｶﾞｲﾄﾞﾗｲﾝ-2接物", kTwoTangentRows) {}

// Finds the line touching the first held curve and the one nearest c. Slot 1 is released when the
// nearest element is missing, straight or the first curve itself. The guide points serve as
// starting points for the search and, on success, become the two touch points.
BOOL VCKOpGuide2Tangent::Solve(const CDPoint& c) {
    CDPoint near;
    CVecElement* first = TangentObj1();
    CVecElement* second = NearestElement(m_pDoc, c, &near);
    if (!second || second == first || IsStraight(second)) {
        Release(1);
        return FALSE;
    }
    Hold(1, second, Step::Tangent2);
    SolverCurve c1, c2;
    if (!first || !CurveOfElement(first, &c1) || !CurveOfElement(second, &c2)) return FALSE;
    m_ptGuide = near;
    CDPoint touch[2];
    if (!LinesTangentToTwo(m_ptGuide2, m_ptGuide, c1, c2, touch)) return FALSE;
    // The touch point on the first curve replaces its earlier starting point, so the next mouse
    // move searches on from the latest solution.
    m_ptGuide2 = touch[0];
    m_ptGuide = touch[1];
    m_vGuideDir = CanonicalDirection(Direction(m_ptGuide, m_ptGuide2));
    return TRUE;
}

int VCKOpGuide2Tangent::Draw(CDrawCtx* ctx) {
    if (At(Step::Tangent1) || !IsDisplay(ctx)) return 1;
    CVecElement* first = TangentObj1();
    if (first) XorElement(ctx, first, -1, FALSE);
    if (!At(Step::Tangent2)) return 1;
    CVecElement* second = TangentObj2();
    // Repeats the checks made by Solve, so only a usable second curve is highlighted; otherwise
    // slot 1 is let go.
    if (second && second != first && !IsStraight(second)) {
        XorElement(ctx, second, -1, FALSE);
        DrawGuide(ctx);
    } else {
        Release(1);
    }
    return 1;
}

bool VCKOpGuide2Tangent::OnPoint(const CToolEvent& e) {
    // A first element that an undo or a delete took away since it was picked is picked
    // again, rather than a line laid tangent to what is no longer there.
    if (!CheckHeld()) return false;
    if (At(Step::Tangent1)) {
        CDPoint near;
        CVecElement* first = NearestElement(m_pDoc, e.snapped, &near);
        if (!first || IsStraight(first)) {
            Release(0);
            return false;
        }
        Hold(0, first, Step::Tangent1);
        // The point of the first curve nearest the click is the first starting point for Solve.
        // The base OnPoint then moves to the second step and touches only m_ptGuide, leaving this
        // value intact.
        m_ptGuide2 = near;
        return VCKOpGuideBase::OnPoint(TypedEvent(e.snapped));
    }
    if (!MakeTangentLine(e.snapped)) return false;
    // Both curves are released only after the line is made, since Solve and the preview need them
    // until then.
    Release(0);
    Release(1);
    return true;
}
