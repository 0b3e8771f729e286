/*
 * Corrects raster layers through three tools: one turns the raster until a two-point line is level
 * or plumb, one straightens a parallelogram into an upright rectangle, and one warps the layer by
 * pairs of existing and target points. The tools gather snapped points in document millimetres
 * step by step, convert them with MmToPixel and change the raster between m_undo.Begin and End.
 * The parallelogram work is split into a computed plan, in-place shears and a compositing step.
 * The warping tool shares its pair table with the CDlgWarping list, where Open, the dialog run,
 * Finish and ApplyWarp must follow in that order.
 */
#include "tools/raster/rastcorr.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <utility>

#include "document/document.h"
#include "document/rasterlayer.h"
#include "document/undo.h"
#include "elements/drawctx.h"
#include "elements/drawtables.h"
#include "geometry/geometry.h"
#include "geometry/solvercurve.h"
#include "platform/msgbox.h"
#include "platform/strings.h"
#include "raster/warp.h"
#include "settings/settings.h"
#include "settings/units.h"
#include "tools/framework/cmdbar.h"
#include "tools/framework/steprows.h"
#include "view/view.h"

namespace {

constexpr double kHalfPi = kPi / 2;
constexpr double kQuarterPi = kPi / 4;

// Exact comparison without a tolerance: it catches a second click that snapped to the very same
// point, not one that is merely close.
bool SamePoint(const CDPoint& a, const CDPoint& b) { return a.x == b.x && a.y == b.y; }

// The wait cursor for the length of a correction.
class ShellWait {
public:
    // Construction and destruction bracket the work, so an early return such as the one in Level
    // still restores the cursor. Without a shell both do nothing.
    explicit ShellWait(CToolShell* shell) : m_shell(shell) {
        if (m_shell) m_shell->SetWaitCursor(TRUE);
    }
    ~ShellWait() {
        if (m_shell) m_shell->SetWaitCursor(FALSE);
    }
    // A copy would switch the wait cursor off a second time, possibly while the work still runs.
    ShellWait(const ShellWait&) = delete;
    ShellWait& operator=(const ShellWait&) = delete;

private:
    CToolShell* m_shell;
};

// A constrained point follows the angle step about its base while Ctrl is held.
void SnapWithCtrl(UINT flags, const CDPoint& base, CDPoint* p, double stepDeg) {
    // Coinciding points give no direction to snap, so the point is then left alone.
    if ((flags & MK_CONTROL) && !SamePoint(base, *p)) SnapToAngleStep(base, p, stepDeg);
}

}  // namespace

// ---- horizontal and vertical correction ---------------------------------------------------------

namespace {
const CStepRow kLevelSteps[] = {
    kRowFirstPoint,
    kRowSecondPoint,
};
}  // namespace

VCKOpHVCorrect::VCKOpHVCorrect() : VCKOperate("水平補正", kLevelSteps) {}

const char* VCKOpHVCorrect::GetName() const {
    // One class serves both commands; the name given to the base constructor is the horizontal
    // one.
    return m_nCommandId == kCmdHorizontalCorrect ? VCKOperate::GetName() : "垂直補正";
}

int VCKOpHVCorrect::Draw(CDrawCtx* ctx) {
    if (At(Step::Second) && IsDisplay(ctx)) XorLine(ctx, m_ptFirst, m_ptSecond);
    return 1;
}

bool VCKOpHVCorrect::OnPoint(const CToolEvent& ev) {
    if (!m_pDoc) return false;
    if (At(Step::First)) {
        TakeFirstPoint(ev.snapped, &m_ptFirst, &m_ptSecond, Step::Second);
        return true;
    }
    m_ptSecond = ev.snapped;
    // A line already level or plumb, or square to the wanted direction, turns nothing.
    if (m_ptFirst.x == m_ptSecond.x || m_ptFirst.y == m_ptSecond.y) return true;
    SetLastPoint(m_ptSecond);
    Level();
    GoTo(Step::First);
    m_pDoc->UpdateAllViews();
    return true;
}

void VCKOpHVCorrect::Level() {
    // The same pixel line goes into the undo step and into the rotation, so both describe one
    // turn. If Begin refuses the step, no layer is turned.
    CUndoLevelLine line;
    m_pDoc->MmToPixel(m_ptFirst, &line.p1);
    m_pDoc->MmToPixel(m_ptSecond, &line.p2);
    line.vertical = m_nCommandId == kCmdVerticalCorrect ? 1 : 0;
    m_pDoc->SetModifiedFlag();
    ShellWait wait(Shell());
    if (!m_pDoc->m_undo.Begin(kUndoLevelRaster, &line, 1)) return;
    int result = 0;
    // The turn applies to the whole stack, not just the active layer, which keeps the layers in
    // register. result ends as the last layer's outcome; End uses it just when that layer is the
    // sole one.
    for (int i = 0; i < m_pDoc->m_nLayerCount; ++i)
        result = m_pDoc->m_pLayers[i].RotateByPoints(line.p1, line.p2, line.vertical);
    // The step keeps the active layer only: with more layers it cannot be taken back.
    m_pDoc->m_undo.End(m_pDoc->m_nLayerCount == 1 ? result : 0);
}

bool VCKOpHVCorrect::OnBack(const CToolEvent& /*ev*/) {
    if (At(Step::First)) return false;
    GoTo(Step::First);
    if (m_pDoc) m_pDoc->UpdateAllViews();
    return true;
}

bool VCKOpHVCorrect::OnMove(const CToolEvent& ev) {
    if (At(Step::Second)) m_ptSecond = ev.snapped;
    return true;
}

// ---- three-point correction ----------------------------------------------------------------------

CParallelogramPlan PlanParallelogram(const CDPoint q[4], double d) {
    // q holds the corners in pixels in order round the shape, so q[2] lies opposite q[0]. d is the
    // angle of the side q[0] to q[1] in radians, from -pi to pi. Nothing is drawn here:
    // CorrectParallelogram carries the plan out.
    CParallelogramPlan p;
    std::copy(q, q + 4, p.q);
    const double x0 = q[0].x, y0 = q[0].y;
    // The first side keeps its length to the nearest pixel (whole components would cut
    // up to a pixel and a half off it).
    p.length = static_cast<int>(std::lround(std::hypot(q[1].x - x0, q[1].y - y0)));
    // Splits d into whole quarter turns and a remainder of the same sign, then takes the shorter
    // way to the nearest axis. 100° gives k = 1, r = 10° and a turn of -10°; 80° gives k = 0, r =
    // 80° and a turn of +10°. Both leave the side at 90°.
    const double k = std::trunc(d / kHalfPi);
    const double r = d - k * kHalfPi;
    if (r > -kQuarterPi && r < kQuarterPi)
        p.turn = -r;
    else
        p.turn = d >= 0 ? kHalfPi - r : -kHalfPi - r;
    // far is the corner opposite q[0], measured from q[0] after the turn. In a true rectangle its
    // component along the first side would equal the side's length; the difference is what the
    // shear has to remove.
    const double h = p.turn, dx = q[2].x - x0, dy = q[2].y - y0;
    p.far = h == 0 ? CDPoint(dx, dy)
                   : CDPoint(std::cos(h) * dx - std::sin(h) * dy, std::sin(h) * dx + std::cos(h) * dy);
    // u is the side's direction after the turn: a multiple of 90° apart from rounding. The 45°
    // limits below therefore just sort it into right, down, up or left, with y growing downwards.
    const double u = d + h, L = p.length, xf = p.far.x, yf = p.far.y;
    // The shift stays fractional: each row then moves by its nearest whole pixel, and the
    // far side lands within half a pixel of the end of the first side.
    if (u > -kQuarterPi && u < kQuarterPi) {
        // The side runs right, so rows slide. With a length of 100 and far at (120, 50), shift is
        // 20 and extent 50, and the target is 100 wide and 50 high, starting at q[0].
        p.rows = true;
        p.shift = xf - L;
        p.extent = yf;
        p.start = CDPoint(x0, y0);
        p.target = G_EXTENTS{x0, std::min(y0, y0 + yf), x0 + L, std::max(y0, y0 + yf)};
    } else if (u > kQuarterPi && u < 3 * kQuarterPi) {
        // The side runs along the columns towards larger y, so x and y trade roles: shift is
        // measured in y and extent in x.
        p.rows = false;
        p.shift = yf - L;
        p.extent = xf;
        p.start = CDPoint(x0, y0);
        p.target = G_EXTENTS{std::min(x0, x0 + xf), y0, std::max(x0, x0 + xf), y0 + L};
    } else if (u > -3 * kQuarterPi && u < -kQuarterPi) {
        // The side runs towards smaller y, where a square far corner would have yf = -L; L + yf is
        // the deviation. start moves to the low end of the side because the shear covers length
        // pixels forward from it.
        p.rows = false;
        p.shift = L + yf;
        p.extent = xf;
        p.start = CDPoint(x0, y0 - L);
        p.target = G_EXTENTS{std::min(x0, x0 + xf), y0 - L, std::max(x0, x0 + xf), y0};
    } else {
        // The side runs left, at 180° or -180°. As in the case above, start moves to the low end,
        // and a square far corner would have xf = -L.
        p.rows = true;
        p.shift = L + xf;
        p.extent = yf;
        p.start = CDPoint(x0 - L, y0);
        p.target = G_EXTENTS{x0 - L, std::min(y0, y0 + yf), x0, std::max(y0, y0 + yf)};
    }
    // Less than a pixel of height would make shift / extent in the shears meaningless. A NaN
    // extent fails the fabs comparison and an infinite one fails isfinite.
    p.usable = p.length >= 1 && std::fabs(p.extent) >= 1 && std::isfinite(p.extent);
    return p;
}

// Slides pixel rows sideways in proportion to their distance from start.y, so the first side stays
// in place and the far side comes to lie square to it. A row is read and written without touching
// its neighbours, which lets the image be changed in place. A near-zero shift or extent returns at
// once, which also keeps t finite.
void ShearRows(rastImage image, const CDPoint& start, double shift, double extent, int length) {
    if (!image || std::fabs(shift) < 1e-6 || std::fabs(extent) < 1e-6) return;
    const double t = shift / extent;
    const int rows = TPictureRows(image), cols = TPictureColumns(image);
    // Four rows past the far side are included, so the margin FillConvex added there is sheared
    // along with the shape.
    const int steps = static_cast<int>(std::fabs(extent)) + 4;
    const int sign = extent < 0 ? -1 : 1;
    const int b = static_cast<int>(std::lround(start.y));
    std::vector<std::int32_t> runs;
    for (int k = 1; k <= steps; ++k) {
        const int j = sign * k;
        const int y = b + j;
        if (y < 0 || y >= rows) continue;
        // With shift 20 and extent 50, t is 0.4, and the row 25 below the base moves 10 pixels
        // left. Rows whose move rounds to zero need no work.
        const int move = -static_cast<int>(std::lround(j * t));
        if (move == 0) continue;
        // The window leans with the shape: it is shifted by j * t, as the side is, with 4 pixels
        // to spare at both ends, and then cut to the image.
        const int x0 = std::max(0, static_cast<int>(std::floor(start.x - 4 + j * t)));
        const int x1 = std::min(cols - 1, static_cast<int>(std::floor(start.x + length + 4 + j * t)));
        if (x1 < x0) continue;
        // Alternating pixels give the most runs: a window of W pixels yields at most W + 1 bounds,
        // and W + 3 entries are reserved. The spare ones are preset to -1.
        runs.assign(static_cast<std::size_t>(x1 - x0 + 4), -1);
        const int n = GetRunsTPicture(image, y, x0, x1, runs.data());
        if (n <= 0) continue;
        // Every black pixel of the run moves; what it leaves turns white, and a white
        // pixel of the run leaves its destination as it was.
        PutSpanTPicture(image, y, x0, x1, 0);
        // Just the 2n start and end bounds move; the entries behind them keep their value, as
        // PutRunsTPicture receives no count.
        for (int i = 0; i < 2 * n; ++i) runs[static_cast<std::size_t>(i)] += move;
        PutRunsTPicture(image, y, runs.data(), 1);
    }
}

void ShearColumns(rastImage image, const CDPoint& start, double shift, double extent, int length) {
    if (!image || std::fabs(shift) < 1e-6 || std::fabs(extent) < 1e-6) return;
    // Columns of a row-tiled image are rows of its transpose.
    if (!MirrorDiagonalTPicture(image)) return;
    // start swaps its coordinates to match the transposed image, and the second mirror restores
    // the layout. If the first mirror fails, the image stays unsheared.
    ShearRows(image, CDPoint(start.y, start.x), shift, extent, length);
    MirrorDiagonalTPicture(image);
}

namespace {

// Paints black every pixel within `grow` pixels (across or along the rows) of the convex
// quadrilateral, row by row: the spans of a convex shape need no sorting, which keeps a
// sheet-sized region cheap.
void FillConvex(rastImage image, const CDPoint q[4], double grow) {
    const int rows = TPictureRows(image), cols = TPictureColumns(image);
    double lo = q[0].y, hi = q[0].y;
    for (int i = 1; i < 4; ++i) {
        lo = std::min(lo, q[i].y);
        hi = std::max(hi, q[i].y);
    }
    const int y0 = std::max(0, static_cast<int>(std::floor(lo - grow)));
    const int y1 = std::min(rows - 1, static_cast<int>(std::floor(hi + grow)));
    for (int y = y0; y <= y1; ++y) {
        // The strip of this pixel row, widened by grow above and below. The shape's width inside
        // it comes from corners lying in the strip and from edges crossing its two borders;
        // convexity makes the leftmost and rightmost of these enough.
        const double top = y - grow, bottom = y + 1 + grow;
        double xmin = 1e300, xmax = -1e300;
        auto take = [&](double x) {
            xmin = std::min(xmin, x);
            xmax = std::max(xmax, x);
        };
        for (int i = 0; i < 4; ++i) {
            const CDPoint& a = q[i];
            const CDPoint& b = q[(i + 1) % 4];
            if (a.y >= top && a.y <= bottom) take(a.x);
            for (const double band : {top, bottom}) {
                // A positive product means both ends lie on the same side of the border, so there
                // is no crossing. Level edges are skipped to avoid dividing by zero; their ends
                // were already taken as corners.
                if ((a.y - band) * (b.y - band) > 0 || a.y == b.y) continue;
                take(a.x + (band - a.y) * (b.x - a.x) / (b.y - a.y));
            }
        }
        if (xmin > xmax) continue;
        const int x0 = std::max(0, static_cast<int>(std::floor(xmin - grow)));
        // Pixel x covers x to x + 1, so the right bound is exclusive. With xmin 10, xmax 20 and
        // grow 2, pixels 8 to 21 are painted.
        const int x1 = std::min(cols - 1, static_cast<int>(std::ceil(xmax + grow)) - 1);
        if (x0 <= x1) PutSpanTPicture(image, y, x0, x1, 1);
    }
}

// The region takes in this margin beyond its sides, so that the lines its corners were
// indicated on move whole instead of leaving their outer half behind.
constexpr double kRegionMargin = 2;

}  // namespace

// Cuts the region out into an image of its own, turns and shears it there, and then puts it back
// over the cleared place. The layer's pixels stay unchanged until the undo step has been opened.
// Without a document the correction is applied with no undo step.
void CorrectParallelogram(CQvelDoc* doc, CRasterLayer* layer, const CParallelogramPlan& p) {
    if (!layer || !layer->m_hRaster || !p.usable) return;
    rastImage raster = layer->m_hRaster;
    const double w = rastGetImageWidth(raster), h = rastGetImageHeight(raster);
    rastImage mask = rastAllocImage(h, w);
    rastImage work = nullptr;
    rastGC gc = rastAllocGC();
    rastImage turned = nullptr;
    if (mask && gc) {
        FillConvex(mask, p.q, kRegionMargin);
        // work becomes the region's pixels alone, while mask is kept for clearing the raster
        // later.
        work = rastCopyImage(mask);
    }
    if (work) {
        rastAndImage(work, raster, 0);
        const G_POINT centre{p.q[0].x, p.q[0].y};
        // The kit turns counter-clockwise as seen; the plan's turn is clockwise as seen.
        turned = p.turn != 0 ? rastRotateImageData(work, -p.turn, &centre, 0) : rastCopyImage(work);
    }
    if (turned) {
        if (p.rows)
            ShearRows(turned, p.start, p.shift, p.extent, p.length);
        else
            ShearColumns(turned, p.start, p.shift, p.extent, p.length);
        // The bounds join the target rectangle and the original corners, since pixels are cleared
        // and written in both. The 4 extra pixels leave room for the region's margin of 2 and for
        // rounding.
        double lo[2] = {p.target.xmin, p.target.ymin}, hi[2] = {p.target.xmax, p.target.ymax};
        for (const CDPoint& q : p.q) {
            lo[0] = std::min(lo[0], q.x);
            lo[1] = std::min(lo[1], q.y);
            hi[0] = std::max(hi[0], q.x);
            hi[1] = std::max(hi[1], q.y);
        }
        const CDPoint b0(std::floor(lo[0]) - 4, std::floor(lo[1]) - 4);
        const CDPoint b1(std::ceil(hi[0]) + 4, std::ceil(hi[1]) + 4);
        bool recorded = false;
        if (doc) {
            // The raster inside the bounds goes into the undo step as a selection.
            layer->SelectWindow(b0, b1, FALSE);
            // The window selection must exist when Begin runs, as it tells the step what to keep.
            // It is replaced right after, and the step gets its window explicitly. If Begin fails,
            // the raster is not touched.
            recorded = doc->m_undo.Begin(kUndoThreePointCorrection, nullptr, 1) != 0;
            layer->SelectAll(1, FALSE);
            if (recorded) doc->m_undo.SetRecordWindow(b0, b1);
        }
        if (!doc || recorded) {
            // The handle is read again because selection and undo calls ran on the layer since it
            // was first taken.
            raster = layer->m_hRaster;
            // The target rectangle is added to the region in the mask, so one and-not clears the
            // old shape and the new place together. Without it, marks already lying under the
            // target would mix with the straightened pixels in the OR that follows.
            rastDrawFilledRectangle(mask, gc, &p.target);
            rastAndNotImage(raster, mask, 0);
            rastOrImage(raster, turned, 0);
            layer->m_bRasterBlank = 0;
            if (doc) doc->m_undo.End(1);
        }
    }
    rastFreeGC(gc);
    rastFreeImage(turned);
    rastFreeImage(work);
    rastFreeImage(mask);
}

namespace {
const CStepRow kThreeCornerSteps[] = {
    kRowFirstPoint,
    kRowSecondPoint,
    kRowThirdPoint,
};
}  // namespace

VCKOp3PointCorrect::VCKOp3PointCorrect() : VCKOperate("３点補正", kThreeCornerSteps) {}

int VCKOp3PointCorrect::Draw(CDrawCtx* ctx) {
    if (IsDisplay(ctx) && !At(Step::First)) XorParallelogram(ctx, m_pt, At(Step::Third));
    return 1;
}

bool VCKOp3PointCorrect::OnPoint(const CToolEvent& ev) {
    if (!m_pDoc) return false;
    switch (StepIs<Step>()) {
        case Step::First:
            // The second corner starts on the first, so the rubber band has a defined end before
            // the mouse moves.
            m_pt[0] = m_pt[1] = ev.snapped;
            GoTo(Step::Second);
            return true;
        case Step::Second:
            // A side without length has no direction to straighten to; the click is taken but the
            // step stays.
            if (SamePoint(ev.snapped, m_pt[0])) return true;
            m_pt[1] = ev.snapped;
            SnapWithCtrl(ev.flags, m_pt[0], &m_pt[1], Settings().m_dLineDeg);
            m_pt[2] = m_pt[1];
            GoTo(Step::Third);
            return true;
        case Step::Third:
            break;
    }
    const CDPoint p2 = ev.snapped;
    if (SamePoint(p2, m_pt[0]) || SamePoint(p2, m_pt[1])) return true;
    m_pt[2] = p2;
    // Fills in m_pt[3] from the three clicked corners before the four are converted to pixels.
    CloseParallelogram(m_pt);
    CDPoint q[4];
    for (int i = 0; i < 4; ++i) m_pDoc->MmToPixel(m_pt[i], &q[i]);
    const double dx = m_pt[1].x - m_pt[0].x, dy = m_pt[1].y - m_pt[0].y;
    double d;
    // A side within a millionth of a millimetre of an axis gets the exact angle. The planned turn
    // is then exactly zero, and CorrectParallelogram copies the region instead of rotating it.
    if (std::fabs(dx) < 1e-6)
        d = dy >= 0 ? kHalfPi : -kHalfPi;
    else if (std::fabs(dy) < 1e-6)
        d = dx >= 0 ? 0 : kPi;
    else
        d = std::atan2(dy, dx);
    const CParallelogramPlan plan = PlanParallelogram(q, d);
    // A third corner on the line of the first side leaves no height to straighten: the
    // click is refused, and the user told why, so that another third corner can follow.
    if (!plan.usable) {
        if (CToolShell* shell = Shell()) shell->MessageBox(kMsgCorrectionCornersInLine, MB_ICONEXCLAMATION);
        return true;
    }
    m_pDoc->SetModifiedFlag();
    {
        ShellWait wait(Shell());
        // CorrectParallelogram makes a selection of its own for the undo step, so the user's is
        // dropped first.
        m_pDoc->ClearSelection(FALSE);
        CorrectParallelogram(m_pDoc, m_pDoc->ActiveLayer(), plan);
        m_nSideLength = plan.length;
        m_pDoc->UpdateAllViews();
    }
    GoTo(Step::First);
    return true;
}

bool VCKOp3PointCorrect::OnBack(const CToolEvent& /*ev*/) {
    if (!GoBack()) return false;
    if (At(Step::Second)) WarpTo(m_pt[1]);
    return true;
}

bool VCKOp3PointCorrect::OnMove(const CToolEvent& ev) {
    if (At(Step::First)) return true;
    // The second and third steps move the corner of their own place.
    const int i = static_cast<int>(StepIs<Step>());
    m_pt[i] = ev.snapped;
    if ((ev.flags & MK_CONTROL) && !SamePoint(m_pt[i - 1], m_pt[i])) {
        SnapToAngleStep(m_pt[i - 1], &m_pt[i], Settings().m_dLineDeg);
        FollowWithCursor(m_pView, m_pt[i], ev.client.x, ev.client.y);
    }
    return true;
}

// ---- the warping list ------------------------------------------------------------------------------

CDPoint CDlgWarping::ToShown(const CDPoint& mm) const {
    // Stored points have y growing downwards from the top of the sheet; shown ones grow upwards
    // from the bottom edge, or from the chosen origin. On a sheet 297 mm high, y = 97 is shown as
    // 200.
    CDPoint v(mm.x, m_bOriginShift ? -mm.y : m_dHeight - mm.y);
    double f = 1;
    switch (m_nUnit) {
        case UNIT_CM:
            f = 1 / 10.0;
            break;
        case UNIT_M:
            f = 1 / 1000.0;
            break;
        case UNIT_INCH:
            f = 1 / 25.4;
            break;
        case UNIT_PIXEL:
            f = m_dResolution / 25.4;
            break;
        default:
            break;
    }
    // Real units are divided by the drawing scale, pixels are not. At 1:100, 10 mm on paper shown
    // in metres is 10 / 1000 / 0.01 = 1.
    if (m_nUnit != UNIT_PIXEL && m_pDoc && m_pDoc->m_nScaleNum > 0 && m_pDoc->m_nScaleDen > 0)
        f /= double(m_pDoc->m_nScaleNum) / m_pDoc->m_nScaleDen;
    return CDPoint(v.x * f, v.y * f);
}

CDPoint CDlgWarping::FromShown(const CDPoint& s) const {
    // Exact reverse of ToShown, with the y flip done last. At 1:100, 1 m gives a factor of 0.01 *
    // 1000, hence 10 mm. A change to a unit or the scale has to be made in both methods.
    double f = 1;
    if (m_nUnit != UNIT_PIXEL && m_pDoc && m_pDoc->m_nScaleNum > 0 && m_pDoc->m_nScaleDen > 0)
        f = double(m_pDoc->m_nScaleNum) / m_pDoc->m_nScaleDen;
    switch (m_nUnit) {
        case UNIT_CM:
            f *= 10;
            break;
        case UNIT_M:
            f *= 1000;
            break;
        case UNIT_INCH:
            f *= 25.4;
            break;
        case UNIT_PIXEL:
            f /= m_dResolution / 25.4;
            break;
        default:
            break;
    }
    const CDPoint v(s.x * f, s.y * f);
    return CDPoint(v.x, m_bOriginShift ? -v.y : m_dHeight - v.y);
}

void CDlgWarping::ShowRow(int i) {
    char row[160];
    const CDPoint& e = m_ptExistingShown[i];
    const CDPoint& t = m_ptTargetShown[i];
    std::snprintf(row, sizeof row, "%d  %f, %f  →  %f, %f", i + 1, e.x, e.y, t.x, t.y);
    // A row one past the end is appended, so callers filling an empty list must go upwards from 0.
    if (static_cast<std::size_t>(i) < m_rows.size())
        m_rows[static_cast<std::size_t>(i)] = row;
    else
        m_rows.emplace_back(row);
}

// Takes over the pairs already in the table. Unit and resolution must be set before ToShown is
// used, and m_dHeight must already hold the sheet height, which RunDialog sets before this call.
void CDlgWarping::Open(CQvelDoc* doc, const CAppSettings& settings) {
    m_pDoc = doc;
    m_nUnit = settings.m_nDisplayUnit;
    m_dResolution = settings.m_dDefaultResolution;
    m_rows.clear();
    for (int i = 0; i < m_nCount; ++i) {
        m_ptExistingShown[i] = ToShown(m_ptExisting[i]);
        m_ptTargetShown[i] = ToShown(m_ptTarget[i]);
        ShowRow(i);
    }
    // No row is selected at the start, so Build leaves the edits disabled until one is picked.
    m_nSelected = m_nListRow = -1;
    std::fill(std::begin(m_dEdit), std::end(m_dEdit), 0.0);
    Build();
}

void CDlgWarping::Build() {
    m_fields.clear();
    AddChoice(kFieldWarpList, "ﾎﾟｲﾝﾄ  既存点  →  移動先点", &m_nListRow, m_rows);
    AddReal(kFieldWarpExistingX, "X", &m_dEdit[0], -1e12, 1e12, "既存点");
    AddReal(kFieldWarpExistingY, "Y", &m_dEdit[1], -1e12, 1e12, "既存点");
    AddReal(kFieldWarpTargetX, "X", &m_dEdit[2], -1e12, 1e12, "移動先点");
    AddReal(kFieldWarpTargetY, "Y", &m_dEdit[3], -1e12, 1e12, "移動先点");
    for (int id : {kFieldWarpApply, kFieldWarpDelete, kFieldWarpOrigin}) {
        CDlgField& b = Add(CDlgField{});
        b.id = id;
        b.kind = CDlgField::Button;
        b.label = id == kFieldWarpApply ? "反映" : id == kFieldWarpDelete ? "削除" : "原点移動";
        // The origin button alone among the three carries a close code: it ends the run so that a
        // point can be clicked in the view, and RunDialog recognises it by that code.
        if (id == kFieldWarpOrigin) {
            b.closeCode = kFieldWarpOrigin;
            b.closeReads = false;
        }
    }
    AddReal(kFieldWarpMagnification, "倍率", &m_dMagnification, 1e-6, 1000000);
    EnableEdits(false);
}

void CDlgWarping::EnableEdits(bool on) {
    for (int id : {kFieldWarpExistingX, kFieldWarpExistingY, kFieldWarpTargetX, kFieldWarpTargetY,
                   kFieldWarpApply})
        Enable(id, on);
    // The last remaining pair cannot be deleted.
    Enable(kFieldWarpDelete, on && m_nCount > 1);
}

// Closes the gap in the millimetre and the shown arrays alike, as both are indexed by row. The
// loop reads entry m_nCount, so the arrays need a slot beyond the last counted pair. The row texts
// are rebuilt because they contain the row number.
void CDlgWarping::RemoveRow(int i) {
    for (int k = i; k < m_nCount; ++k) {
        m_ptExisting[k] = m_ptExisting[k + 1];
        m_ptTarget[k] = m_ptTarget[k + 1];
        m_ptExistingShown[k] = m_ptExistingShown[k + 1];
        m_ptTargetShown[k] = m_ptTargetShown[k + 1];
    }
    --m_nCount;
    m_rows.clear();
    for (int k = 0; k < m_nCount; ++k) ShowRow(k);
}

bool CDlgWarping::OnChanged(int field) {
    const bool valid = m_nSelected >= 0 && m_nSelected < m_nCount;
    switch (field) {
        case kFieldWarpList:
            // A list row outside the table counts as no selection.
            m_nSelected = m_nListRow >= 0 && m_nListRow < m_nCount ? m_nListRow : -1;
            if (m_nSelected >= 0) {
                // Six decimals, as the edits show them.
                const CDPoint& e = m_ptExistingShown[m_nSelected];
                const CDPoint& t = m_ptTargetShown[m_nSelected];
                const double shown[4] = {e.x, e.y, t.x, t.y};
                for (int k = 0; k < 4; ++k) m_dEdit[k] = std::round(shown[k] * 1e6) / 1e6;
            }
            EnableEdits(m_nSelected >= 0);
            break;
        case kFieldWarpApply:
            if (!valid) break;
            // The edits go to the shown values first and from there to millimetres. Both must be
            // updated: Check and an accepted Finish read the shown ones, while drawing and the
            // origin button work on the millimetres.
            m_ptExistingShown[m_nSelected] = CDPoint(m_dEdit[0], m_dEdit[1]);
            m_ptTargetShown[m_nSelected] = CDPoint(m_dEdit[2], m_dEdit[3]);
            ShowRow(m_nSelected);
            m_ptExisting[m_nSelected] = FromShown(m_ptExistingShown[m_nSelected]);
            m_ptTarget[m_nSelected] = FromShown(m_ptTargetShown[m_nSelected]);
            break;
        case kFieldWarpDelete:
            if (!valid || m_nCount <= 1) break;
            RemoveRow(m_nSelected);
            m_nSelected = m_nListRow = -1;
            std::fill(std::begin(m_dEdit), std::end(m_dEdit), 0.0);
            EnableEdits(false);
            break;
        default:
            return true;
    }
    // The list field has its own items, so changed rows are copied into it. The redraw also shows
    // the newly selected pair in the marker pen.
    if (CDlgField* list = Field(kFieldWarpList)) list->items = m_rows;
    if (m_pDoc) m_pDoc->UpdateAllViews();
    return true;
}

// Tests the existing points just before the dialog is accepted. Other close codes pass unchecked,
// as they apply no warp.
CDlgFailure CDlgWarping::Check(int code) {
    if (code != IDOK) return {};
    std::vector<G_POINT> px(static_cast<std::size_t>(m_nCount));
    for (int i = 0; i < m_nCount; ++i) {
        // Rebuilds the absolute position just as Finish will: back from the shown unit, plus the
        // origin if one is set. Only then does MmToPixel apply.
        CDPoint mm = FromShown(m_ptExistingShown[i]);
        if (m_bOriginShift) mm = CDPoint(mm.x + m_ptOrigin.x, mm.y + m_ptOrigin.y);
        CDPoint p = mm;
        if (m_pDoc) m_pDoc->MmToPixel(mm, &p);
        px[static_cast<std::size_t>(i)] = G_POINT{p.x, p.y};
    }
    double w = 0, h = 0;
    if (const CRasterLayer* layer = m_pDoc ? m_pDoc->ActiveLayer() : nullptr)
        layer->GetSize(&w, &h);
    if (WarpPointsUsable(px.data(), static_cast<std::uint32_t>(m_nCount), w, h)) return {};
    CDlgFailure f;
    f.field = kFieldWarpList;
    f.id = kMsgBadValue;
    f.icon = MB_ICONWARNING;
    return f;
}

// Makes the table relative to origin. The points must be absolute on entry, which Finish ensures
// when the origin button closes the dialog.
void CDlgWarping::ShiftPoints(const CDPoint& origin) {
    m_ptOrigin = origin;
    for (int i = 0; i < m_nCount; ++i) {
        m_ptExisting[i] = CDPoint(m_ptExisting[i].x - origin.x, m_ptExisting[i].y - origin.y);
        m_ptTarget[i] = CDPoint(m_ptTarget[i].x - origin.x, m_ptTarget[i].y - origin.y);
    }
}

// Ends a dialog run in one of three ways: a new origin is wanted, the list is dropped, or the
// shown values become the absolute points ApplyWarp works on.
void CDlgWarping::Finish(int code) {
    auto addOrigin = [this] {
        for (int i = 0; i < m_nCount; ++i) {
            m_ptExisting[i] = CDPoint(m_ptExisting[i].x + m_ptOrigin.x, m_ptExisting[i].y + m_ptOrigin.y);
            m_ptTarget[i] = CDPoint(m_ptTarget[i].x + m_ptOrigin.x, m_ptTarget[i].y + m_ptOrigin.y);
        }
    };
    if (code == kFieldWarpOrigin) {
        // Undoes an earlier origin, so the pairs are absolute again with the origin at zero until
        // the next click calls ShiftPoints. With an origin of (10, 20), a stored (20, 30) returns
        // to (30, 50).
        if (m_bOriginShift) addOrigin();
        m_ptOrigin = CDPoint(0, 0);
        m_bOriginShift = 1;
        return;
    }
    if (code != IDOK) {
        m_nCount = 0;
        m_bOriginShift = 0;
        return;
    }
    for (int i = 0; i < m_nCount; ++i) {
        m_ptExisting[i] = FromShown(m_ptExistingShown[i]);
        m_ptTarget[i] = FromShown(m_ptTargetShown[i]);
    }
    // The values just read back are still relative to the origin; skipping this would warp the
    // raster at the wrong place.
    if (m_bOriginShift) addOrigin();
    m_bOriginShift = 0;
}

// ---- multi-point correction ------------------------------------------------------------------------

namespace {
const CStepRow kWarpSteps[] = {
    {"Source", {"移動点を指定", "移動点を指定してください。"}},
    kRowMoveTarget,
    {"Dialog", {"ワーピング実行", "ワーピングを実行します。"}},
};
}  // namespace

VCKOpMultiPointCorrect::VCKOpMultiPointCorrect() : VCKOperate("多点補正", kWarpSteps) {}

int VCKOpMultiPointCorrect::Draw(CDrawCtx* ctx) {
    if (!IsDisplay(ctx) || !m_pView) return 1;
    const CDlgWarping& t = m_dlg;
    // Nothing is held yet: no finished pair, none in progress and no origin awaited.
    if (At(Step::Source) && !m_bOriginPending && t.m_nCount == 0) return 1;
    CDC* dc = ctx->m_pDC;
    // While an origin is awaited the table holds points relative to the old one.
    const CDPoint o = m_bOriginPending ? t.m_ptOrigin : CDPoint(0, 0);
    const CPen& marker = Settings().m_ColorTable.GetPen(2);
    const CBrush red(RGB(255, 0, 0));
    for (int i = 0; i < t.m_nCount; ++i) {
        const CDPoint e(t.m_ptExisting[i].x + o.x, t.m_ptExisting[i].y + o.y);
        const CDPoint g(t.m_ptTarget[i].x + o.x, t.m_ptTarget[i].y + o.y);
        const POINT a = ctx->DocToDevicePoint(e), b = ctx->DocToDevicePoint(g);
        {
            // The pair selected in the dialog's list stands out by its pen; the others are dotted.
            CPenRop keep(dc, i == t.m_nSelected ? marker : Settings().m_ColorTable.m_DottedPen, R2_COPYPEN);
            dc->MoveTo(a.x, a.y);
            dc->LineTo(b.x, b.y);
        }
        CPenRop keep(dc, marker, R2_COPYPEN);
        for (const POINT& c : {a, b}) {
            dc->FillRect(RECT{c.x - 3, c.y - 3, c.x + 4, c.y + 4}, red);
            const POINT box[5] = {{c.x - 3, c.y - 3}, {c.x + 3, c.y - 3}, {c.x + 3, c.y + 3},
                                  {c.x - 3, c.y + 3}, {c.x - 3, c.y - 3}};
            dc->Polyline(box, 5);
        }
    }
    // The pair in progress sits in the slot just past the counted ones, so the loop above leaves
    // it out.
    if (At(Step::Target))
        XorLine(ctx, t.m_ptExisting[t.m_nCount], t.m_ptTarget[t.m_nCount]);
    return 1;
}

bool VCKOpMultiPointCorrect::OnPoint(const CToolEvent& ev) {
    if (!m_pDoc) return false;
    CDlgWarping& t = m_dlg;
    const CDPoint p = ev.snapped;
    // The awaited origin takes precedence over the steps: this click adds no pair but moves the
    // table to the new origin and reopens the list.
    if (m_bOriginPending) {
        t.ShiftPoints(p);
        SetLastPoint(p);
        RunDialog();
        return true;
    }
    if (t.m_nCount >= kWarpMaxPairs) return true;
    const int n = t.m_nCount;
    if (At(Step::Source)) {
        t.m_ptExisting[n] = t.m_ptTarget[n] = p;
        SetLastPoint(p);
        GoTo(Step::Target);
        return true;
    }
    t.m_ptTarget[n] = p;
    // TakeUpPair stores a pair reversed when its existing end is being dragged; the ends are put
    // back in order before the pair is counted.
    if (m_bSwapped) {
        std::swap(t.m_ptExisting[n], t.m_ptTarget[n]);
        m_bSwapped = 0;
    }
    ++t.m_nCount;
    m_pDoc->UpdateAllViews();
    GoTo(Step::Source);
    return true;
}

// Shifts the later pairs down, including the slot at m_nCount that holds a pair in progress, and
// leaves a free slot at the new end.
void VCKOpMultiPointCorrect::DropPair(int i) {
    CDlgWarping& t = m_dlg;
    for (int k = i; k < t.m_nCount; ++k) {
        t.m_ptExisting[k] = t.m_ptExisting[k + 1];
        t.m_ptTarget[k] = t.m_ptTarget[k + 1];
    }
    --t.m_nCount;
}

BOOL VCKOpMultiPointCorrect::TakeUpPair(int x, int y) {
    CDlgWarping& t = m_dlg;
    if (!m_pView) return FALSE;
    // Three pixels either way matches the square Draw puts on the points.
    auto hit = [&](const CDPoint& p) {
        POINT c{};
        m_pView->DocToClient(p, &c);
        return std::abs(c.x - x) <= 3 && std::abs(c.y - y) <= 3;
    };
    for (int i = 0; i < t.m_nCount; ++i) {
        const CDPoint e = t.m_ptExisting[i], g = t.m_ptTarget[i];
        const bool onExisting = hit(e);
        if (!onExisting && !hit(g)) continue;
        DropPair(i);
        // The end that was hit follows the mouse; the other stays.
        const int n = t.m_nCount;
        // OnMove and OnPoint always move m_ptTarget, so the dragged end is stored there. If E of
        // the pair E to G is hit, the slot holds G to E; a click at P makes it G to P, and the
        // swap yields P to G.
        t.m_ptExisting[n] = onExisting ? g : e;
        t.m_ptTarget[n] = onExisting ? e : g;
        m_bSwapped = onExisting ? 1 : 0;
        GoTo(Step::Target);
        if (m_pDoc) m_pDoc->UpdateAllViews();
        return TRUE;
    }
    return FALSE;
}

bool VCKOpMultiPointCorrect::OnDoubleClick(const CToolEvent& ev) {
    // The first click of a double click on the source step has already begun a pair, so the tool
    // is at the target step here.
    if (!At(Step::Target) || m_dlg.m_nCount > kWarpMaxPairs - 1 || !m_pDoc) return false;
    // The rubber band is toggled off before the pair changes and on again after, as an XOR line is
    // erased by drawing the same line once more.
    ToggleRubberBand();
    if (!TakeUpPair(ev.client.x, ev.client.y)) {
        // A pair whose target is its existing point: a place that must not move, where the
        // mouse was last tracked.
        CDlgWarping& t = m_dlg;
        t.m_ptTarget[t.m_nCount] = LastPoint();
        ++t.m_nCount;
        m_pDoc->UpdateAllViews();
        GoTo(Step::Source);
    }
    ToggleRubberBand();
    Refresh(TRUE);
    return true;
}

bool VCKOpMultiPointCorrect::OnBack(const CToolEvent& /*ev*/) {
    if (At(Step::Target)) {
        // The pair in progress was never counted, so leaving the step discards it, and with it a
        // pair that had been taken up for moving.
        m_bSwapped = 0;
        GoTo(Step::Source);
        if (m_pDoc) m_pDoc->UpdateAllViews();
        return true;
    }
    if (m_dlg.m_nCount == 0 || !m_pDoc) return false;
    // With pairs in the table, going back from the source step opens the list.
    RunDialog();
    return true;
}

bool VCKOpMultiPointCorrect::OnMove(const CToolEvent& ev) {
    if (!At(Step::Target)) return true;
    CDlgWarping& t = m_dlg;
    const int n = t.m_nCount;
    t.m_ptTarget[n] = ev.snapped;
    if ((ev.flags & MK_CONTROL) && !SamePoint(t.m_ptExisting[n], t.m_ptTarget[n])) {
        // The snapped target leaves the mouse position, so the cursor is moved after it.
        SnapToAngleStep(t.m_ptExisting[n], &t.m_ptTarget[n], Settings().m_dLineDeg);
        FollowWithCursor(m_pView, t.m_ptTarget[n], ev.client.x, ev.client.y);
    }
    return true;
}

bool VCKOpMultiPointCorrect::OnTyped() {
    CDPoint p;
    const int code = GetTypedPoint(&p);
    if (code != kInputOk) {
        ShowInputError(code);
        // An empty line asks for the list, as the right button does.
        if (code == kInputEmpty && At(Step::Source) && m_dlg.m_nCount > 0 && m_pDoc) RunDialog();
        return false;
    }
    return OnPoint(TypedEvent(p));
}

// Shows the list and acts on how it was closed. The raster's height in millimetres must be known
// before Open, because the shown y is measured from the bottom edge.
void VCKOpMultiPointCorrect::RunDialog() {
    CDlgWarping& t = m_dlg;
    if (CRasterLayer* layer = m_pDoc->ActiveLayer()) {
        CDPoint px, mm;
        layer->GetSize(&px.x, &px.y);
        m_pDoc->PixelToMm(px, &mm);
        t.m_dWidth = mm.x;
        t.m_dHeight = mm.y;
    }
    const Step before = m_bOriginPending ? Step::Source : StepIs<Step>();
    m_bOriginPending = 0;
    GoTo(Step::Dialog);
    Refresh(FALSE);
    t.Open(m_pDoc, Settings());
    // A missing dialog service counts as cancelling, which clears the pairs.
    const int r = Dialogs() ? Dialogs()->Run(t) : IDCANCEL;
    // Finish must come before ApplyWarp: it turns the accepted values into absolute millimetres.
    t.Finish(r);
    if (r == kFieldWarpOrigin) {
        // The pairs are kept, and the next click in OnPoint sets the origin and reopens the list.
        m_bOriginPending = 1;
        m_pDoc->UpdateAllViews();
        GoTo(before);
        return;
    }
    if (r == IDOK) ApplyWarp();
    // Accepted or cancelled, the pairs are used up, and the tool starts over with an empty table.
    t.m_nCount = 0;
    t.m_nSelected = -1;
    m_pDoc->UpdateAllViews();
    GoTo(Step::Source);
}

void VCKOpMultiPointCorrect::ApplyWarp() {
    CRasterLayer* layer = m_pDoc ? m_pDoc->ActiveLayer() : nullptr;
    if (!layer) return;
    CDlgWarping& t = m_dlg;
    m_pDoc->SetModifiedFlag();
    ShellWait wait(Shell());
    std::vector<CDPoint> src(static_cast<std::size_t>(t.m_nCount)), dst(src.size());
    for (int i = 0; i < t.m_nCount; ++i) {
        // Stretches the displacement by the magnification: from (10, 10) to (13, 14) the distance
        // is 5 along (0.6, 0.8), so a factor of 2 puts the target at (16, 18). A pair without
        // displacement stays put at any factor.
        const double d = PointDistance(t.m_ptExisting[i], t.m_ptTarget[i]);
        CDPoint u(1, 0);
        if (d > 0) UnitDirection(&u, t.m_ptExisting[i], t.m_ptTarget[i]);
        t.m_ptTarget[i] = CDPoint(t.m_ptExisting[i].x + t.m_dMagnification * d * u.x,
                                  t.m_ptExisting[i].y + t.m_dMagnification * d * u.y);
        // Converted after the stretch, so the magnification acts on millimetres and the warp
        // receives pixels.
        m_pDoc->MmToPixel(t.m_ptExisting[i], &src[static_cast<std::size_t>(i)]);
        m_pDoc->MmToPixel(t.m_ptTarget[i], &dst[static_cast<std::size_t>(i)]);
    }
    if (m_pDoc->m_undo.Begin(kUndoMultiPointCorrection, nullptr, 1)) {
        // A warp that did not run leaves the raster as it was: no step to take back, and
        // the user is told rather than left to compare the scan.
        const int warped =
            layer->WarpByControlPoints(src.data(), dst.data(), static_cast<unsigned>(src.size()));
        m_pDoc->m_undo.End(warped);
        CToolShell* shell = Shell();
        if (!warped && shell) shell->MessageBox(kMsgCannotWarp, MB_ICONEXCLAMATION);
    }
    layer->UpdateSelectionFlag();
}

// ---- registration -------------------------------------------------------------------------------------

