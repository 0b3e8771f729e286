/*
 * Turns mouse input and typed coordinates into selections, either on the active raster layer or,
 * when the document's m_nVectorMode is not 0, among its vector elements. The object and crossing
 * tools track a press, a move and a release and end in SelectBetween; the rectangle, line, circle,
 * arc and polygon tools collect points through TakePoint, one call per click or typed point. The
 * tools go back to their first step before they touch the document, so an early return leaves them
 * ready for a new start. Points are kept in document millimetres and converted to pixels just
 * before a raster call. Raster selections pass through VectorizeOnSelect, which may turn the
 * result into elements, and then the views are redrawn.
 */
#include "tools/selection/select.h"

#include <cmath>
#include <cstdlib>
#include <numbers>
#include <utility>

#include "document/convdriver.h"
#include "document/document.h"
#include "elements/arc.h"
#include "elements/drawctx.h"
#include "elements/drawtables.h"
#include "elements/picktolerance.h"
#include "geometry/geometry.h"
#include "geometry/intersect.h"
#include "geometry/solvercurve.h"
#include "platform/cmdids.h"
#include "raster/redit.h"
#include "settings/settings.h"
#include "tools/framework/cmdbar.h"
#include "view/view.h"

namespace {

// A window of two corners, and a line of two ends; every click is a selection point.
constexpr CStepRow kRowStartSelect{"Start",
                                   {"始点を指定", "始点を指定してください。", kPointSelect}};
const CStepRow kZoneSteps[] = {
    {"FirstPoint", {"1点目指定", "ゾーン1点目を指定してください。", kPointSelect}},
    {"SecondPoint", {"2点目指定", "ゾーン2点目を指定してください。", kPointSelect}},
};
const CStepRow kLineSteps[] = {
    {"FirstPoint", {"始点を指定", "始点を指定してください。", kPointSelect}},
    {"SecondPoint", {"終点を指定", "終点を指定してください。", kPointSelect}},
};

// Raster removal: the document's remove mode, turned over while the modifier is held.
BOOL RemoveFlag(const CQvelDoc* doc, UINT flags, UINT modifier) {
    // The comparison reduces the stored value to 0 or 1, so the negation below gives a clean
    // opposite. With the mode on and the modifier held the result is FALSE, which means a plain
    // selection.
    const BOOL mode = doc->m_bRemoveSelect != 0;
    return (flags & modifier) ? !mode : mode;
}

// A layer needs both its picture and its selection raster before pixels can be selected. The null
// test comes first, so the result of ActiveLayer() can be passed in unchecked.
BOOL LayerHasImages(const CRasterLayer* layer) {
    return layer && layer->m_hRaster && layer->m_hSelection;
}

// The pick tolerance of eight device pixels for the view.
void SetPickFromView(CQvelView* view) {
    // Without a view there is no scale to convert with, so the tolerance set earlier stays in
    // force.
    if (!view) return;
    CDrawCtx ctx;
    view->PrepareDrawContext(nullptr, &ctx);
    SetPickTolerance(ctx.DeviceToDocLength(8));
}

// A right press while tracking drops the band; idle, it leaves the press to the menu.
bool CancelTracking(VCKOperate* tool) {
    if (tool->AtFirstStep()) return false;
    tool->ResetStep();
    return true;
}

// The tool is refreshed after the views, once their repaint has been requested.
void RedrawAll(VCKOperate* tool) {
    RedrawAllViews(tool->GetDocument(), 0, nullptr);
    tool->Refresh(TRUE);
}

}  // namespace

// Runs after a raster selection and does its work only in select mode 2, for a selection that
// adds, and when the layer really holds selected pixels. Callers must therefore pass the same
// remove value they gave to the selection itself.
void VectorizeOnSelect(CQvelDoc* doc, BOOL remove, const CAppSettings& settings) {
    CRasterLayer* layer = doc->ActiveLayer();
    if (doc->m_nSelectMode != 2 || remove || !layer || !layer->HasSelection()) return;
    doc->SetModifiedFlag(kDocModified);
    // Without an undo step nothing is converted, so no elements can appear that the user could not
    // take back.
    if (!doc->m_undo.Begin(kUndoVectorizeSelection, nullptr, 1)) return;
    const int ok = CLayerConversion::Vectorize(*layer, &doc->m_elements, 1);
    doc->m_undo.End(1);
    // The step has to be ended before it can be reverted. A failed conversion is rolled back only
    // when m_bDelete is set in the conversion settings; otherwise the step stays as it was
    // recorded.
    if (!ok && settings.m_ConvertSettings.m_bDelete) doc->m_undo.Revert();
}

// ---- object selection ------------------------------------------------------------------------

VCKOpSelectObject::VCKOpSelectObject() : VCKOpSelectObject("オブジェクト選択", kZoneSteps) {}

// The window is painted in XOR mode, so drawing it again with the same two corners removes it. It
// exists only between the first point and the end of the tracking.
int VCKOpSelectObject::Draw(CDrawCtx* ctx) {
    if (At(Step::SecondPoint) && IsDisplay(ctx)) XorRect(ctx, m_ptFirst, m_ptSecond);
    return 1;
}

// The first press stores both corners at the same place, so a release without movement gives a
// zero distance and counts as a click. A press that arrives during tracking is consumed even when
// it does not end the window.
bool VCKOpSelectObject::OnPoint(const CToolEvent& ev) {
    if (At(Step::SecondPoint)) {
        // The release of the window was lost: this press ends it.
        if (PressEndsTracking()) EndAt(ev);
        return true;
    }
    GoTo(Step::SecondPoint);
    m_ptFirst = m_ptSecond = ev.snapped;
    SetLastPoint(m_ptFirst);
    return true;
}

bool VCKOpSelectObject::OnMove(const CToolEvent& ev) {
    m_ptSecond = ev.snapped;
    return true;
}

bool VCKOpSelectObject::OnRelease(const CToolEvent& ev) {
    // A release without a tracked window, for example after a right press cancelled it, is left to
    // others.
    if (!At(Step::SecondPoint)) return false;
    // EndAt changes both the step and m_ptSecond, which Draw depends on, so the band is toggled
    // while they still describe what is on screen.
    ToggleRubberBand();
    EndAt(ev);
    Refresh(TRUE);
    return true;
}

void VCKOpSelectObject::EndAt(const CToolEvent& ev) {
    GoTo(Step::FirstPoint);
    // The tolerance depends on the zoom of the view and is shared, so it is set again before
    // GetPickTolerance2() is read below and before any pick uses it.
    SetPickFromView(m_pView);
    m_ptSecond = ev.snapped;
    SetLastPoint(m_ptSecond);
    const double dx = m_ptSecond.x - m_ptFirst.x, dy = m_ptSecond.y - m_ptFirst.y;
    // Squared lengths are compared, so dividing by 4 halves the tolerance: with eight device
    // pixels, a movement of up to four is still a click and anything longer is a window.
    const BOOL click = dx * dx + dy * dy <= GetPickTolerance2() / 4.0;
    SelectBetween(ev.flags, click, FALSE);
}

// Reads m_ptFirst and m_ptSecond, so both must be final before the call. A click picks at the
// second point alone; otherwise the two points span the window. Typed input ignores the modifiers
// and the remove mode and starts a fresh selection among the elements.
void VCKOpSelectObject::SelectBetween(UINT flags, BOOL click, BOOL typed) {
    CQvelDoc* doc = m_pDoc;
    if (!doc) return;
    if (doc->m_nVectorMode == 0) {
        CRasterLayer* layer = doc->ActiveLayer();
        // This return comes before the wait cursor is switched on, so each switch on is matched by
        // the switch off below.
        if (!LayerHasImages(layer)) return;
        const BOOL remove = typed ? FALSE : RemoveFlag(doc, flags, MK_CONTROL);
        CDPoint a, b;
        doc->MmToPixel(m_ptFirst, &a);
        doc->MmToPixel(m_ptSecond, &b);
        if (CToolShell* shell = Shell()) shell->SetWaitCursor(TRUE);
        // Only the single pick reports whether it hit something; a window counts as a change
        // whatever it found.
        BOOL changed = TRUE;
        if (click)
            changed = layer->SelectObjectAt(b, remove);
        else
            layer->SelectObjectsInWindow(a, b, remove);
        if (changed) VectorizeOnSelect(doc, remove, Settings());
        if (CToolShell* shell = Shell()) shell->SetWaitCursor(FALSE);
        if (changed) RedrawAll(this);
        return;
    }
    if (doc->m_elements.IsEmpty(TRUE)) return;
    // Ctrl toggles and keeps the old selection, Shift keeps it and adds, and no modifier clears it
    // first. With both keys held Ctrl wins, because it is tested first.
    BOOL toggle = FALSE;
    if (typed) {
        doc->ClearSelection(FALSE);
    } else if (flags & MK_CONTROL) {
        toggle = TRUE;
    } else if (!(flags & MK_SHIFT)) {
        doc->ClearSelection(FALSE);
    }
    BOOL changed = TRUE;
    // A click overrides the filter mode. With the filter on, a window passes the speckle width and
    // height from the settings as the size limits for what it selects.
    if (click)
        changed = doc->m_elements.PickToggle(m_ptSecond, toggle, &doc->m_selInfo);
    else if (doc->m_nFilterMode)
        doc->m_elements.SelectSmallInWindow(m_ptFirst, m_ptSecond, toggle, Settings().m_dSpeckleWidth,
                                            Settings().m_dSpeckleHeight, &doc->m_selInfo);
    else
        doc->m_elements.SelectInWindow(m_ptFirst, m_ptSecond, toggle, &doc->m_selInfo);
    // A plain pick that found nothing still cleared the old selection.
    if (changed || !(flags & (MK_CONTROL | MK_SHIFT))) RedrawAll(this);
}

bool VCKOpSelectObject::OnBack(const CToolEvent& /*ev*/) { return CancelTracking(this); }

// Takes the place of press and release for typed coordinates: the first one opens the window, the
// second closes it and selects. The mouse flags are passed as 0, since no event belongs to a typed
// point.
bool VCKOpSelectObject::OnTyped() {
    CDPoint p;
    if (!TakeTypedPoint(&p)) return false;
    if (At(Step::FirstPoint)) {
        TakeFirstPoint(p, &m_ptFirst, &m_ptSecond, Step::SecondPoint);
    } else {
        m_ptSecond = p;
        SetLastPoint(p);
        GoTo(Step::FirstPoint);
        // Follows the same order as EndAt: the tolerance is refreshed first, because the click
        // test and the pick both read it.
        SetPickFromView(m_pView);
        const double dx = p.x - m_ptFirst.x, dy = p.y - m_ptFirst.y;
        SelectBetween(0, dx * dx + dy * dy <= GetPickTolerance2() / 4.0, TRUE);
    }
    return true;
}

// ---- crossing selection ---------------------------------------------------------------------

VCKOpSelectCross::VCKOpSelectCross() : VCKOpSelectObject("クロス選択", kLineSteps) {}

int VCKOpSelectCross::Draw(CDrawCtx* ctx) {
    if (At(Step::SecondPoint) && IsDisplay(ctx)) XorLine(ctx, m_ptFirst, m_ptSecond);
    return 1;
}

// The crossing counterpart of the window selection: the two points are the ends of a line, and
// what the line meets is selected. Pressing, moving and releasing are handled by the code of the
// object tool.
void VCKOpSelectCross::SelectBetween(UINT flags, BOOL click, BOOL typed) {
    CQvelDoc* doc = m_pDoc;
    if (!doc) return;
    if (doc->m_nVectorMode == 0) {
        CRasterLayer* layer = doc->ActiveLayer();
        if (!LayerHasImages(layer)) return;
        // Unlike the window tool, a typed line follows the document's remove mode; only the
        // modifier is left out.
        const BOOL remove = typed ? doc->m_bRemoveSelect != 0 : RemoveFlag(doc, flags, MK_CONTROL);
        CDPoint a, b;
        doc->MmToPixel(m_ptFirst, &a);
        doc->MmToPixel(m_ptSecond, &b);
        BOOL changed = TRUE;
        if (click)
            changed = layer->SelectObjectAt(b, remove);
        else
            layer->SelectPolyline(a, b, remove);
        // A click that hit nothing on the raster changes nothing, so neither vectorizing nor a
        // redraw is needed.
        if (changed) {
            VectorizeOnSelect(doc, remove, Settings());
            RedrawAll(this);
        }
        return;
    }
    if (doc->m_elements.IsEmpty(TRUE)) return;
    BOOL toggle = FALSE;
    // Typed lines arrive with flags 0 and so take the clearing branch, like a mouse line without
    // modifiers.
    if (flags & MK_CONTROL)
        toggle = TRUE;
    else if (!(flags & MK_SHIFT))
        doc->ClearSelection(FALSE);
    if (click)
        doc->m_elements.PickToggle(m_ptSecond, toggle, &doc->m_selInfo);
    else
        doc->m_elements.SelectByFence(m_ptFirst, m_ptSecond, toggle, &doc->m_selInfo);
    RedrawAll(this);
}

// ---- selections by clicks --------------------------------------------------------------------

bool VCKOpClickSelect::OnPoint(const CToolEvent& ev) {
    TakePoint(ev.flags, ev.snapped, FALSE);
    return true;
}

bool VCKOpClickSelect::OnTyped() {
    CDPoint p;
    if (!TakeTypedPoint(&p)) return false;
    TakePoint(0, p, TRUE);
    return true;
}

// ---- rectangle selection ------------------------------------------------------------------------

namespace {
// The text-on-line command brings the prompts for two line ends, because its points are not the
// corners of a window.
const CCommandFace kRectFaces[] = {
    {kCmdSelectRectTexts, "矩形内文字列選択"},
    {kCmdSelectTextsOnLine, "直線上文字列選択", kLineSteps},
};
}  // namespace

VCKOpSelectRect::VCKOpSelectRect() : VCKOpClickSelect("矩形内選択", kZoneSteps, kRectFaces) {}

int VCKOpSelectRect::Draw(CDrawCtx* ctx) {
    if (!At(Step::SecondPoint) || !IsDisplay(ctx)) return 1;
    if (m_nCommandId == kCmdSelectTextsOnLine)
        XorLine(ctx, m_ptFirst, m_ptSecond);
    else
        XorRect(ctx, m_ptFirst, m_ptSecond);
    return 1;
}

bool VCKOpSelectRect::OnMove(const CToolEvent& ev) {
    m_ptSecond = ev.snapped;
    return true;
}

bool VCKOpSelectRect::OnBack(const CToolEvent& /*ev*/) { return CancelTracking(this); }

// The first point opens the band, the second one runs the selection chosen by m_nCommandId. In
// raster mode the command picks one of four layer calls; among elements, texts have a call of
// their own.
void VCKOpSelectRect::TakePoint(UINT flags, const CDPoint& p, BOOL typed) {
    if (At(Step::FirstPoint)) {
        TakeFirstPoint(p, &m_ptFirst, &m_ptSecond, Step::SecondPoint);
        return;
    }
    // A window needs extent in both directions (typed corners in one of them).
    const bool differs = typed ? (p.x != m_ptFirst.x || p.y != m_ptFirst.y)
                               : (p.x != m_ptFirst.x && p.y != m_ptFirst.y);
    // The step is not changed here, so the band goes on and the next point is tried as the second
    // corner.
    if (!differs) return;
    GoTo(Step::FirstPoint);
    m_ptSecond = p;
    SetLastPoint(p);
    CQvelDoc* doc = m_pDoc;
    if (!doc) return;
    if (doc->m_nVectorMode == 0) {
        CRasterLayer* layer = doc->ActiveLayer();
        if (!layer) return;
        const BOOL remove = typed ? FALSE : RemoveFlag(doc, flags, MK_CONTROL);
        CDPoint a, b;
        doc->MmToPixel(m_ptFirst, &a);
        doc->MmToPixel(m_ptSecond, &b);
        if (CToolShell* shell = Shell()) shell->SetWaitCursor(TRUE);
        switch (m_nCommandId) {
            case kCmdSelectRectObjects:
                layer->SelectObjectsInWindow(a, b, remove);
                break;
            case kCmdSelectRectTexts:
                layer->SelectTextInWindow(a, b, remove);
                break;
            case kCmdSelectTextsOnLine:
                layer->SelectTextOnLine(a, b, remove);
                break;
            default:
                // Any other command selects the plain pixel window, without regard to objects or
                // text.
                layer->SelectWindow(a, b, remove);
                break;
        }
        VectorizeOnSelect(doc, remove, Settings());
        if (CToolShell* shell = Shell()) shell->SetWaitCursor(FALSE);
        RedrawAll(this);
        return;
    }
    if (doc->m_elements.IsEmpty(TRUE)) return;
    SetPickFromView(m_pView);
    if (m_nCommandId == kCmdSelectRectTexts) {
        BOOL toggle = FALSE;
        // Same rules as in the object tool: Ctrl toggles, Shift adds, and typed corners or a plain
        // click clear the old selection first.
        if (!typed && (flags & MK_CONTROL))
            toggle = TRUE;
        else if (typed || !(flags & MK_SHIFT))
            doc->ClearSelection(FALSE);
        doc->m_elements.SelectTextInWindow(m_ptFirst, m_ptSecond, toggle, &doc->m_selInfo);
    } else {
        // Nothing is cleared in this branch, so the earlier selection is still there when the call
        // is made. The toggle follows the document's remove mode, turned over by Ctrl.
        const BOOL toggle = typed ? FALSE : RemoveFlag(doc, flags, MK_CONTROL);
        doc->m_elements.SelectInWindow(m_ptFirst, m_ptSecond, toggle, &doc->m_selInfo);
    }
    RedrawAll(this);
}

// ---- raster line and circle -------------------------------------------------------------------

namespace {

// The circle asks for its two points with one text.
constexpr CStepView kOnCircleView{"円周上の点を指定", "円周上の点を指定してください。",
                                  kPointSelect};
const CStepRow kCircleSteps[] = {{"Start", kOnCircleView}, {"End", kOnCircleView}};
const CStepRow kRasterLineSteps[] = {
    kRowStartSelect,
    {"End", {"終点を指定", "終点を指定して下さい。", kPointSelect}},
};
const CStepRow kArcSteps[] = {
    kRowStartSelect,
    {"End", {"終点を指定", "終点を指定してください。", kPointSelect}},
    {"OnArc", {"円弧上の点を指定", "円弧上の点を指定してください。", kPointSelect}},
};
const CStepRow kPolygonSteps[] = {
    kRowStartSelect,
    {"NextVertex", {"点を指定", "点を指定してください。", kPointSelect}},
};

// The shape selections of the raster: Shift (or Ctrl for the polygon) turns the remove
// mode over; in vectorize-on-select mode the line, arc and circle remove nothing, and
// what a successful selection took becomes elements.
struct RasterShapeRun {
    VCKOperate* tool;
    CRasterLayer* layer;
    // Settled once in BeginShape and read again by EndShape, so the selection and the decision to
    // vectorize rest on the same value.
    BOOL remove;
};

// Prepares a raster shape selection and must be paired with EndShape when it returns TRUE. On
// FALSE the wait cursor has not been touched, so the caller simply returns.
BOOL BeginShape(VCKOperate* tool, UINT flags, UINT modifier, BOOL typed, BOOL keepRemove,
                RasterShapeRun* run) {
    CQvelDoc* doc = tool->GetDocument();
    if (!doc) return FALSE;
    run->tool = tool;
    run->layer = doc->ActiveLayer();
    if (!LayerHasImages(run->layer)) return FALSE;
    run->remove = typed ? FALSE : RemoveFlag(doc, flags, modifier);
    // In select mode 2 a removing run would make VectorizeOnSelect return at once. With
    // m_bRemoveSelect set and no modifier, a line thus still selects and is vectorized, while the
    // polygon, which passes keepRemove, removes and creates no elements.
    if (doc->m_nSelectMode == 2 && !keepRemove) run->remove = FALSE;
    if (CToolShell* shell = tool->Shell()) shell->SetWaitCursor(TRUE);
    return TRUE;
}

// Runs even when nothing was selected, since the wait cursor has to be switched off; only the
// vectorizing depends on the result.
void EndShape(const RasterShapeRun& run, int selected) {
    if (selected) VectorizeOnSelect(run.tool->GetDocument(), run.remove, run.tool->Settings());
    if (CToolShell* shell = run.tool->Shell()) shell->SetWaitCursor(FALSE);
    RedrawAll(run.tool);
}

}  // namespace

namespace {
const CCommandFace kRasterLineFaces[] = {{kCmdSelectRasterCircle, "円選択", kCircleSteps}};
}  // namespace

VCKOpSelectRasterLine::VCKOpSelectRasterLine()
    : VCKOpClickSelect("直線選択", kRasterLineSteps, kRasterLineFaces) {}

int VCKOpSelectRasterLine::Draw(CDrawCtx* ctx) {
    if (!At(Step::End) || !IsDisplay(ctx)) return 1;
    if (!IsCircle()) {
        XorLine(ctx, m_ptFirst, m_ptSecond);
        return 1;
    }
    CVecCircle c;
    // The two points are the ends of a diameter: (0, 0) and (10, 0) give the centre (5, 0) and the
    // radius 5. TakePoint builds the selected circle by the same rule, so the preview matches it.
    c.m_ptCenter = CDPoint((m_ptFirst.x + m_ptSecond.x) / 2, (m_ptFirst.y + m_ptSecond.y) / 2);
    c.m_dRadius = PointDistance(m_ptFirst, m_ptSecond) / 2;
    if (m_pView) DrawElementWithPen(ctx, &c, R2_NOTXORPEN, nullptr, FALSE);
    return 1;
}

bool VCKOpSelectRasterLine::OnMove(const CToolEvent& ev) {
    m_ptSecond = ev.snapped;
    // Ctrl holds the line to angle steps while it follows the mouse. A circle has no direction to
    // hold, so its point is taken as it is.
    if (!IsCircle())
        CtrlAngleStepFollowed(ev.flags, ev.client.x, ev.client.y, m_pView, m_ptFirst, &m_ptSecond);
    return true;
}

bool VCKOpSelectRasterLine::OnBack(const CToolEvent& /*ev*/) { return CancelTracking(this); }

void VCKOpSelectRasterLine::TakePoint(UINT flags, const CDPoint& click, BOOL typed) {
    if (At(Step::Start)) {
        TakeFirstPoint(click, &m_ptFirst, &m_ptSecond, Step::End);
        return;
    }
    CDPoint p = click;
    // The angle step is applied to a copy and before the length test, so the test sees the point
    // that will really be used. Because Ctrl has this meaning here, the remove mode is turned over
    // by Shift.
    if (!typed && !IsCircle() && (flags & MK_CONTROL)) SnapToAngleStep(m_ptFirst, &p, Settings().m_dLineDeg);
    // A line or circle of no size is ignored and the tool keeps waiting for a second point.
    if (p.x == m_ptFirst.x && p.y == m_ptFirst.y) return;
    m_ptSecond = p;
    SetLastPoint(p);
    GoTo(Step::Start);
    RasterShapeRun run{};
    if (!BeginShape(this, flags, MK_SHIFT, typed, FALSE, &run)) return;
    CDPoint a, b;
    m_pDoc->MmToPixel(m_ptFirst, &a);
    m_pDoc->MmToPixel(m_ptSecond, &b);
    int selected = 0;
    if (IsCircle()) {
        // The centre is the middle of the converted points, but the radius is measured in
        // millimetres and scaled with the horizontal resolution: points 10 mm apart at 8 dots per
        // mm give a radius of 40 pixels.
        reditCircle c{};
        c.source = G_CIRC{(a.x + b.x) / 2, (a.y + b.y) / 2,
                          PointDistance(m_ptFirst, m_ptSecond) / 2 * m_pDoc->m_dDotsPerMmX};
        c.width = 1;
        selected = run.layer->SelectCircle(&c, run.remove);
    } else {
        reditLine l{};
        l.source = G_LINE{a.x, a.y, b.x, b.y};
        l.width = 1;
        selected = run.layer->SelectLine(&l, run.remove);
    }
    EndShape(run, selected);
}

// ---- raster arc -------------------------------------------------------------------------------

VCKOpSelectRasterArc::VCKOpSelectRasterArc() : VCKOpClickSelect("円弧選択", kArcSteps) {}

// While the end is being chosen the band is the chord. After that it is the arc through the three
// points, falling back to the chord as long as they define no circle.
int VCKOpSelectRasterArc::Draw(CDrawCtx* ctx) {
    if (At(Step::Start) || !IsDisplay(ctx)) return 1;
    if (At(Step::End)) {
        XorLine(ctx, m_ptStart, m_ptEnd);
        return 1;
    }
    CDPoint centre;
    double r = 0;
    int status = 0, clockwise = 0;
    CircleFrom3Points(m_ptStart.x, m_ptStart.y, m_ptOnArc.x, m_ptOnArc.y, m_ptEnd.x, m_ptEnd.y,
                      &centre, &r, &status, &clockwise);
    if (status != kCircleFound) {
        XorLine(ctx, m_ptStart, m_ptEnd);
        return 1;
    }
    CVecArc arc;
    arc.m_ptCenter = centre;
    arc.m_dRadius = r;
    arc.m_ptStart = m_ptStart;
    arc.m_ptEnd = m_ptEnd;
    // CircleFrom3Points reports the direction in which the points run from start through the
    // middle one to the end. The flag passes it on; without it the preview could show the other
    // part of the circle.
    arc.m_bReversed = clockwise == 0;
    if (m_pView) DrawElementWithPen(ctx, &arc, R2_NOTXORPEN, nullptr, FALSE);
    return 1;
}

// One handler serves both tracked points: the end during the second step, the point on the arc
// afterwards.
bool VCKOpSelectRasterArc::OnMove(const CToolEvent& ev) {
    if (At(Step::End))
        m_ptEnd = ev.snapped;
    else
        m_ptOnArc = ev.snapped;
    return true;
}

// Steps back one point at a time instead of dropping the whole arc. Going back to the end step
// puts the cursor on the old end point, so it can be adjusted from there.
bool VCKOpSelectRasterArc::OnBack(const CToolEvent& /*ev*/) {
    if (At(Step::Start)) return false;
    GoTo(At(Step::OnArc) ? Step::End : Step::Start);
    if (At(Step::End)) WarpTo(m_ptEnd);
    return true;
}

void VCKOpSelectRasterArc::TakePoint(UINT flags, const CDPoint& p, BOOL typed) {
    if (At(Step::Start)) {
        TakeFirstPoint(p, &m_ptStart, &m_ptEnd, Step::End);
        return;
    }
    if (At(Step::End)) {
        // A chord needs two different ends; a repeated start point leaves the step as it is.
        if (p.x == m_ptStart.x && p.y == m_ptStart.y) return;
        // The helper for first points is used again here: the end becomes the fixed point and the
        // point on the arc the one that follows the mouse.
        TakeFirstPoint(p, &m_ptEnd, &m_ptOnArc, Step::OnArc);
        return;
    }
    // Collinear or coincident points make no arc: the click is ignored.
    int status = 0, clockwise = 0;
    CircleFrom3Points(m_ptStart.x, m_ptStart.y, p.x, p.y, m_ptEnd.x, m_ptEnd.y, &m_ptCenter,
                      &m_dRadius, &status, &clockwise);
    if (status != kCircleFound) return;
    m_ptOnArc = p;
    SetLastPoint(p);
    GoTo(Step::Start);
    RasterShapeRun run{};
    if (!BeginShape(this, flags, MK_SHIFT, typed, FALSE, &run)) return;
    CDPoint c, s, e;
    m_pDoc->MmToPixel(m_ptCenter, &c);
    m_pDoc->MmToPixel(m_ptStart, &s);
    m_pDoc->MmToPixel(m_ptEnd, &e);
    // Angles counted with y upwards, in [0, 2 pi).
    auto angle = [&c](const CDPoint& q) {
        double a = std::atan2(-(q.y - c.y), q.x - c.x);
        if (a < 0) a += 2 * std::numbers::pi;
        return a;
    };
    double a1 = angle(s), a2 = angle(e);
    // G_ARC is filled with two angles and no direction, so the order of the angles has to express
    // it. A start at 0 and an end at pi/2 are passed as they are when clockwise is set, and as
    // pi/2 and 0 when it is not.
    if (clockwise == 0) std::swap(a1, a2);
    reditArc arc{};
    arc.source = G_ARC{c.x, c.y, m_dRadius * m_pDoc->m_dDotsPerMmX, a1, a2};
    arc.width = 1;
    EndShape(run, run.layer->SelectArc(&arc, run.remove));
}

// ---- polygon ------------------------------------------------------------------------------------

VCKOpSelectPolygon::VCKOpSelectPolygon() : VCKOpClickSelect("多辺形内選択", kPolygonSteps) {}

// Draws the fixed vertices and one more point for the mouse, so the last segment is the moving
// edge. The polygon is left open on screen until it is completed.
int VCKOpSelectPolygon::Draw(CDrawCtx* ctx) {
    if (At(Step::Start) || !IsDisplay(ctx) || !m_pView || m_vertices.empty()) return 1;
    std::vector<POINT> pts;
    pts.reserve(m_vertices.size() + 1);
    for (const CDPoint& v : m_vertices) pts.push_back(ctx->DocToDevicePoint(v));
    pts.push_back(ctx->DocToDevicePoint(m_ptTrack));
    ::XorPolyline(ctx->m_pDC, static_cast<int>(pts.size()), pts.data(), R2_NOTXORPEN,
                  Settings().m_ColorTable.m_DottedPen);
    return 1;
}

bool VCKOpSelectPolygon::OnMove(const CToolEvent& ev) {
    m_ptTrack = ev.snapped;
    return true;
}

bool VCKOpSelectPolygon::OnBack(const CToolEvent& /*ev*/) {
    if (At(Step::Start)) return false;
    // With only the first vertex left there is no edge to take back, so the polygon is given up.
    if (m_vertices.size() <= 1) {
        GoTo(Step::Start);
        m_vertices.clear();
    } else {
        // The last vertex is taken back and the band runs from the one before it.
        const CDPoint removed = m_vertices.back();
        m_vertices.pop_back();
        m_ptTrack = removed;
        // m_ptLast must stay equal to the last stored vertex, because TakePoint uses it as the
        // start of the next edge. After A, B, C one step back leaves A and B, with m_ptLast at B
        // and the cursor on C.
        m_ptLast = m_vertices.back();
        WarpTo(removed);
    }
    return true;
}

// Adds a vertex or closes the polygon. It closes in three ways: by hitting the first vertex
// exactly, by Shift with a mouse click, or by an edge that crosses an earlier one.
void VCKOpSelectPolygon::TakePoint(UINT flags, const CDPoint& p, BOOL typed) {
    if (At(Step::Start)) {
        m_vertices.assign(1, p);
        TakeFirstPoint(p, &m_ptLast, &m_ptTrack, Step::NextVertex);
        return;
    }
    m_ptTrack = p;
    const std::size_t n = m_vertices.size();
    // Closing needs an area, hence three stored vertices. Before that Shift has no effect and the
    // point is added like any other.
    if (n >= 3) {
        const CDPoint& first = m_vertices.front();
        const bool onFirst = p.x == first.x && p.y == first.y;
        if (onFirst || (!typed && (flags & MK_SHIFT))) {
            SetLastPoint(p);
            OnComplete(typed ? 0 : flags);
            return;
        }
        // The new edge against the earlier ones, but for the one ending at the last vertex.
        int segment = -1;
        CDPoint cross;
        if (LinePolylineCrossing(m_ptLast.x, m_ptLast.y, p.x, p.y, static_cast<int>(n) - 2,
                                 m_vertices.data(), &segment, &cross) &&
            segment >= 0) {
            // Only the loop cut off by the crossing is kept; the vertices before it are dropped.
            // With vertices v0 to v3 and a crossing on segment 0, the edge from v0 to v1, the
            // result is cross, v1, v2, v3, cross.
            std::vector<CDPoint> closed{cross};
            closed.insert(closed.end(), m_vertices.begin() + segment + 1, m_vertices.end());
            closed.push_back(cross);
            SelectClosed(typed ? 0 : flags, std::move(closed));
            return;
        }
    }
    // A repeated click on the last vertex would add an edge of no length, so it is skipped.
    if (p.x == m_ptLast.x && p.y == m_ptLast.y) return;
    m_vertices.push_back(p);
    m_ptLast = p;
    SetLastPoint(p);
}

// Closes the polygon by repeating its first vertex at the end. It works on a copy, because
// SelectClosed empties m_vertices.
void VCKOpSelectPolygon::OnComplete(UINT flags) {
    std::vector<CDPoint> closed = m_vertices;
    if (!closed.empty()) closed.push_back(closed.front());
    SelectClosed(flags, std::move(closed));
}

// Takes the outline by value with its first point repeated at the end, so clearing m_vertices here
// cannot disturb it.
void VCKOpSelectPolygon::SelectClosed(UINT flags, std::vector<CDPoint> closed) {
    GoTo(Step::Start);
    m_vertices.clear();
    RasterShapeRun run{};
    // A triangle with its repeated point has four entries, the smallest outline accepted; anything
    // shorter just ends the tracking. The size is tested first, so BeginShape does not switch on
    // the wait cursor for it. Ctrl turns the remove mode over here, since Shift already closes the
    // polygon.
    if (closed.size() < 4 || !BeginShape(this, flags, MK_CONTROL, FALSE, TRUE, &run)) return;
    std::vector<CDPoint> px(closed.size());
    m_pDoc->MmToPixels(static_cast<int>(closed.size()), closed.data(), px.data());
    // The command decides whether the layer is asked for whole objects or for the plain area of
    // the polygon.
    EndShape(run, run.layer->SelectPolygon(static_cast<int>(px.size()), px.data(),
                                           m_nCommandId == kCmdSelectPolygonObjects, run.remove));
}
