/*
 * Turns presses, drags and typed points into selections: of the active layer's raster while the
 * document's vector mode is 0, of its elements otherwise. A tool waits for its first point at
 * m_nStep 0 and stretches a band from m_ptFirst to m_ptSecond at 1; the second point ends the band
 * and selects. The band is drawn by XOR, so the old one has to be toggled away before its ends or
 * the step change, and the new one drawn after. A raster selection that adds can go straight on to
 * vectorising through VectorizeOnSelect.
 */
#include "tools/select.h"

#include "document/convdriver.h"
#include "document/document.h"
#include "elements/drawctx.h"
#include "elements/picktolerance.h"
#include "settings/settings.h"
#include "tools/cmdbar.h"
#include "tools/factory.h"
#include "view/view.h"

namespace {

const char* const kZonePrompts[] = {"1点目指定", "2点目指定"};
const char* const kZoneStatus[] = {"ゾーン1点目を指定してください。",
                                   "ゾーン2点目を指定してください。"};
const char* const kLinePrompts[] = {"始点を指定", "終点を指定"};
const char* const kLineStatus[] = {"始点を指定してください。", "終点を指定してください。"};

constexpr int kCmdSelectObject = 33457;
// VCKOpSelectRect compares m_nCommandId with this id and the two below; its fourth command, 33458,
// takes the default branches.
constexpr int kCmdRectObjects = 33459;
constexpr int kCmdRectTexts = 33462;
constexpr int kCmdTextsOnLine = 33463;

// Raster removal: the document's remove mode, turned over while the modifier is held.
BOOL RemoveFlag(const CQvelDoc* doc, UINT flags, UINT modifier) {
    // With the mode off the modifier removes; with it on, the modifier adds.
    const BOOL mode = doc->m_bRemoveSelect != 0;
    return (flags & modifier) ? !mode : mode;
}

BOOL LayerHasImages(const CRasterLayer* layer) {
    return layer && layer->m_hRaster && layer->m_hSelection;
}

// The pick tolerance of eight device pixels for the view.
void SetPickFromView(CQvelView* view) {
    // Without a view the tolerance set earlier stays in force.
    if (!view) return;
    CDrawCtx ctx;
    view->PrepareDrawContext(nullptr, &ctx);
    // As a document length, the tolerance shrinks when the view is zoomed in, so it stays the same
    // on the screen.
    SetPickTolerance(ctx.DeviceToDocLength(8));
}

// A right press while tracking drops the band; idle, it leaves the press to the menu.
int CancelTracking(VCKOperate* tool, CQvelView* view) {
    if (tool->m_nStep == 0) return 0;
    tool->m_pView = view;
    // Toggled while the step is still 1, since Draw shows nothing at 0 and the band would stay on
    // the screen.
    tool->ToggleRubberBand();
    tool->m_nStep = 0;
    tool->Refresh(TRUE);
    return 1;
}

void RedrawAll(VCKOperate* tool) {
    RedrawAllViews(tool->m_pDoc, 0, nullptr);
    tool->Refresh(TRUE);
}

}  // namespace

void VectorizeOnSelect(CQvelDoc* doc, BOOL remove) {
    CRasterLayer* layer = doc->ActiveLayer();
    // Works in select mode 2 only, and not after a removal or with nothing selected.
    if (doc->m_nSelectMode != 2 || remove || !layer || !layer->HasSelection()) return;
    doc->SetModifiedFlag(kDocModified);
    if (!doc->m_undo.Begin(5, nullptr, 1)) return;
    const int ok = CLayerConversion::Vectorize(*layer, &doc->m_elements, 1);
    doc->m_undo.End(1);
    // Reverted once End has closed the step. Without m_bDelete a failed conversion keeps whatever
    // it has done so far.
    if (!ok && g_ConvertSettings.m_bDelete) doc->m_undo.Revert();
}

void AddSelectionTools(CToolFactory& f) {
    // The default tool's command starts it under the object selection's own id.
    f.Add(33451, 1032, [] { return std::unique_ptr<VCKOperate>(new VCKOpSelectObject()); });
    f.Add<VCKOpSelectObject>(kCmdSelectObject, 1032);
    f.Add<VCKOpSelectCross>(33453, 1040);
    f.Add<VCKOpSelectRect>(33458, 1034);
    f.Add<VCKOpSelectRect>(kCmdRectObjects, 1033);
    f.Add<VCKOpSelectRect>(kCmdRectTexts, 1038);
    f.Add<VCKOpSelectRect>(kCmdTextsOnLine, 1039);
}

// ---- object selection ------------------------------------------------------------------------

const char* VCKOpSelectObject::GetPrompt() const { return StepText(kZonePrompts, 2, m_nStep); }
const char* VCKOpSelectObject::GetStatusText() const { return StepText(kZoneStatus, 2, m_nStep); }

int VCKOpSelectObject::Draw(CDrawCtx* ctx) {
    // Drawing the same rectangle twice by XOR restores the picture, so this both shows and removes
    // the band; contexts other than a display get none.
    if (m_nStep == 1 && IsDisplay(ctx)) XorRect(ctx, m_ptFirst, m_ptSecond);
    return 1;
}

int VCKOpSelectObject::OnLButtonDown(UINT flags, int x, int y, CQvelView* view) {
    m_pView = view;
    if (m_nStep == 1) {
        // The release of the window was lost: this press ends it.
        if (!PressEndsTracking()) return 1;
        OnLButtonUp(flags, x, y, view);
        Refresh(TRUE);
        return 1;
    }
    TrackPoint(flags, x, y, view);
    m_nStep = 1;
    m_ptFirst = m_ptSecond = m_ptSnapped;
    SetLastPoint(m_ptFirst);
    ToggleRubberBand();
    Refresh(TRUE);
    return 1;
}

int VCKOpSelectObject::OnMouseMoveTracking(UINT /*flags*/, int /*x*/, int /*y*/, CQvelView* view) {
    // The old band goes first, at the end point it was drawn with; idle, both toggles draw
    // nothing.
    ToggleRubberBand();
    m_pView = view;
    m_ptSecond = m_ptSnapped;
    ToggleRubberBand();
    return 1;
}

int VCKOpSelectObject::OnLButtonUp(UINT flags, int x, int y, CQvelView* view) {
    if (m_nStep != 1) return 0;
    // Has to come before the step and m_ptSecond change, so that the band is drawn over exactly
    // where it stands.
    ToggleRubberBand();
    m_nStep = 0;
    m_pView = view;
    SetPickFromView(view);
    TrackPoint(flags, x, y, view);
    m_ptSecond = m_ptSnapped;
    SetLastPoint(m_ptSecond);
    const double dx = m_ptSecond.x - m_ptFirst.x, dy = m_ptSecond.y - m_ptFirst.y;
    // A quarter of the squared tolerance is half its length, four device pixels: a move of 3 by 2
    // is a click (13 <= 16), 4 by 3 a window (25).
    const BOOL click = dx * dx + dy * dy <= GetPickTolerance2() / 4.0;
    SelectBetween(flags, click, FALSE);
    Refresh(TRUE);
    return 1;
}

// Ctrl and Shift act only on points given by mouse; typed ones start a new element selection and
// add to the raster's.
void VCKOpSelectObject::SelectBetween(UINT flags, BOOL click, BOOL typed) {
    CQvelDoc* doc = m_pDoc;
    if (!doc) return;
    if (doc->m_nVectorMode == 0) {
        CRasterLayer* layer = doc->ActiveLayer();
        if (!LayerHasImages(layer)) return;
        const BOOL remove = typed ? FALSE : RemoveFlag(doc, flags, MK_CONTROL);
        CDPoint a, b;
        doc->MmToPixel(m_ptFirst, &a);
        doc->MmToPixel(m_ptSecond, &b);
        if (CToolShell* shell = Shell()) shell->SetWaitCursor(TRUE);
        // Stays TRUE for a window, whose result is not looked at; only a click can miss and so
        // skip the vectorising and the redraw.
        BOOL changed = TRUE;
        if (click)
            changed = layer->SelectObjectAt(b, remove);
        else
            layer->SelectObjectsInWindow(a, b, remove);
        if (changed) VectorizeOnSelect(doc, remove);
        if (CToolShell* shell = Shell()) shell->SetWaitCursor(FALSE);
        if (changed) RedrawAll(this);
        return;
    }
    if (doc->m_elements.IsEmpty(TRUE)) return;
    BOOL toggle = FALSE;
    // Ctrl toggles on top of the old selection, Shift keeps it without toggling, and neither key
    // clears it first.
    if (typed) {
        doc->ClearSelection(FALSE);
    } else if (flags & MK_CONTROL) {
        toggle = TRUE;
    } else if (!(flags & MK_SHIFT)) {
        doc->ClearSelection(FALSE);
    }
    BOOL changed = TRUE;
    if (click)
        changed = doc->m_elements.PickToggle(m_ptSecond, toggle, &doc->m_selInfo);
    else if (doc->m_nFilterMode)
        doc->m_elements.SelectSmallInWindow(m_ptFirst, m_ptSecond, toggle, g_dSpeckleWidth,
                                            g_dSpeckleHeight, &doc->m_selInfo);
    else
        doc->m_elements.SelectInWindow(m_ptFirst, m_ptSecond, toggle, &doc->m_selInfo);
    // A plain pick that found nothing still cleared the old selection.
    if (changed || !(flags & (MK_CONTROL | MK_SHIFT))) RedrawAll(this);
}

int VCKOpSelectObject::OnRButtonDown(UINT /*flags*/, int /*x*/, int /*y*/, CQvelView* view) {
    return CancelTracking(this, view);
}

int VCKOpSelectObject::OnEnterKey(CQvelView* view) {
    m_pView = view;
    CDPoint p;
    // Tested before the band is touched, so a key without a point changes nothing but the view.
    if (!TakeTypedPoint(&p)) return 0;
    ToggleRubberBand();
    if (m_nStep == 0) {
        m_ptFirst = m_ptSecond = p;
        SetLastPoint(p);
        m_nStep = 1;
    } else {
        m_ptSecond = p;
        SetLastPoint(p);
        m_nStep = 0;
        SetPickFromView(view);
        const double dx = p.x - m_ptFirst.x, dy = p.y - m_ptFirst.y;
        // Two typed points within half the tolerance of each other, equal ones included, act as a
        // click.
        SelectBetween(0, dx * dx + dy * dy <= GetPickTolerance2() / 4.0, TRUE);
    }
    ToggleRubberBand();
    Refresh(TRUE);
    return 1;
}

// ---- crossing selection ---------------------------------------------------------------------

const char* VCKOpSelectCross::GetPrompt() const { return StepText(kLinePrompts, 2, m_nStep); }
const char* VCKOpSelectCross::GetStatusText() const { return StepText(kLineStatus, 2, m_nStep); }

int VCKOpSelectCross::Draw(CDrawCtx* ctx) {
    if (m_nStep == 1 && IsDisplay(ctx)) XorLine(ctx, m_ptFirst, m_ptSecond);
    return 1;
}

void VCKOpSelectCross::SelectBetween(UINT flags, BOOL click, BOOL typed) {
    CQvelDoc* doc = m_pDoc;
    if (!doc) return;
    if (doc->m_nVectorMode == 0) {
        CRasterLayer* layer = doc->ActiveLayer();
        if (!LayerHasImages(layer)) return;
        // Typed points follow the document's remove mode here, where the object selection ignores
        // it for them.
        const BOOL remove = typed ? doc->m_bRemoveSelect != 0 : RemoveFlag(doc, flags, MK_CONTROL);
        CDPoint a, b;
        doc->MmToPixel(m_ptFirst, &a);
        doc->MmToPixel(m_ptSecond, &b);
        BOOL changed = TRUE;
        if (click)
            changed = layer->SelectObjectAt(b, remove);
        else
            layer->SelectPolyline(a, b, remove);
        if (changed) {
            VectorizeOnSelect(doc, remove);
            RedrawAll(this);
        }
        return;
    }
    if (doc->m_elements.IsEmpty(TRUE)) return;
    // Only the flags count here, so points passed with flags 0 start a new selection.
    BOOL toggle = FALSE;
    if (flags & MK_CONTROL)
        toggle = TRUE;
    else if (!(flags & MK_SHIFT))
        doc->ClearSelection(FALSE);
    if (click)
        doc->m_elements.PickToggle(m_ptSecond, toggle, &doc->m_selInfo);
    else
        doc->m_elements.SelectByFence(m_ptFirst, m_ptSecond, toggle, &doc->m_selInfo);
    // Redrawn even when nothing was hit, as the old selection may have been cleared above.
    RedrawAll(this);
}

// ---- rectangle selection ------------------------------------------------------------------------

const char* VCKOpSelectRect::GetName() const {
    switch (m_nCommandId) {
        case kCmdRectTexts:
            return "矩形内文字列選択";
        case kCmdTextsOnLine:
            return "直線上文字列選択";
        default:
            return "矩形内選択";
    }
}
const char* VCKOpSelectRect::GetPrompt() const {
    return StepText(m_nCommandId == kCmdTextsOnLine ? kLinePrompts : kZonePrompts, 2, m_nStep);
}
const char* VCKOpSelectRect::GetStatusText() const {
    return StepText(m_nCommandId == kCmdTextsOnLine ? kLineStatus : kZoneStatus, 2, m_nStep);
}

int VCKOpSelectRect::Draw(CDrawCtx* ctx) {
    // The band shows what the command will use: a line for the texts on it, else a rectangle.
    if (m_nStep != 1 || !IsDisplay(ctx)) return 1;
    if (m_nCommandId == kCmdTextsOnLine)
        XorLine(ctx, m_ptFirst, m_ptSecond);
    else
        XorRect(ctx, m_ptFirst, m_ptSecond);
    return 1;
}

int VCKOpSelectRect::OnLButtonDown(UINT flags, int x, int y, CQvelView* view) {
    // This tool takes its two points from two presses, not from a drag. The band comes off first,
    // and the toggle after TakePoint shows it only while a second point is still wanted.
    ToggleRubberBand();
    m_pView = view;
    TrackPoint(flags, x, y, view);
    TakePoint(flags, m_ptSnapped, FALSE);
    ToggleRubberBand();
    Refresh(TRUE);
    return 1;
}

int VCKOpSelectRect::OnMouseMoveTracking(UINT /*flags*/, int /*x*/, int /*y*/, CQvelView* view) {
    ToggleRubberBand();
    m_pView = view;
    m_ptSecond = m_ptSnapped;
    ToggleRubberBand();
    return 1;
}

int VCKOpSelectRect::OnRButtonDown(UINT /*flags*/, int /*x*/, int /*y*/, CQvelView* view) {
    return CancelTracking(this, view);
}

int VCKOpSelectRect::OnEnterKey(CQvelView* view) {
    m_pView = view;
    CDPoint p;
    if (!TakeTypedPoint(&p)) return 0;
    ToggleRubberBand();
    TakePoint(0, p, TRUE);
    ToggleRubberBand();
    Refresh(TRUE);
    return 1;
}

void VCKOpSelectRect::TakePoint(UINT flags, const CDPoint& p, BOOL typed) {
    if (m_nStep == 0) {
        m_ptFirst = m_ptSecond = p;
        SetLastPoint(p);
        m_nStep = 1;
        return;
    }
    // A window needs extent in both directions (typed corners in one of them).
    const bool differs = typed ? (p.x != m_ptFirst.x || p.y != m_ptFirst.y)
                               : (p.x != m_ptFirst.x && p.y != m_ptFirst.y);
    // Stays at step 1 with the first point kept. After (10, 10), a press at (10, 25) is refused,
    // but the same point typed is taken.
    if (!differs) return;
    // Set back before selecting, so redraws during the selection draw no band.
    m_nStep = 0;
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
            case kCmdRectObjects:
                layer->SelectObjectsInWindow(a, b, remove);
                break;
            case kCmdRectTexts:
                layer->SelectTextInWindow(a, b, remove);
                break;
            case kCmdTextsOnLine:
                layer->SelectTextOnLine(a, b, remove);
                break;
            default:
                layer->SelectWindow(a, b, remove);
                break;
        }
        // Called whatever was found; it checks for itself that the layer has a selection.
        VectorizeOnSelect(doc, remove);
        if (CToolShell* shell = Shell()) shell->SetWaitCursor(FALSE);
        RedrawAll(this);
        return;
    }
    if (doc->m_elements.IsEmpty(TRUE)) return;
    SetPickFromView(m_pView);
    if (m_nCommandId == kCmdRectTexts) {
        BOOL toggle = FALSE;
        if (!typed && (flags & MK_CONTROL))
            toggle = TRUE;
        else if (typed || !(flags & MK_SHIFT))
            doc->ClearSelection(FALSE);
        doc->m_elements.SelectTextInWindow(m_ptFirst, m_ptSecond, toggle, &doc->m_selInfo);
    } else {
        // The old selection is kept here, even without Shift. Ctrl turns the remove mode over, and
        // the result says whether elements are toggled.
        const BOOL toggle = typed ? FALSE : RemoveFlag(doc, flags, MK_CONTROL);
        doc->m_elements.SelectInWindow(m_ptFirst, m_ptSecond, toggle, &doc->m_selInfo);
    }
    RedrawAll(this);
}
