/*
 * Base behaviour shared by the interactive tools: steps, rubber-band feedback, snapping, element
 * picks, typed input and the adding of new elements. After Start has set the document and command
 * id, events arrive at the On handlers and GoToIndex moves through the step table. Feedback is
 * drawn with inverting pen modes, so drawing it again in the same state erases it, and a change of
 * what Draw shows has to sit between two ToggleRubberBand calls. Picked elements are held as
 * references and looked up again on use, which lets CheckHeld step back when one has vanished.
 */
#include "tools/framework/operate.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "document/convdriver.h"
#include "document/docengines.h"
#include "document/document.h"
#include "elements/arc.h"
#include "elements/drawctx.h"
#include "elements/drawtables.h"
#include "elements/element.h"
#include "elements/line.h"
#include "elements/picktolerance.h"
#include "elements/polyline.h"
#include "elements/stroke.h"
#include "elements/text.h"
#include "geometry/solvercurve.h"
#include "raster/redit.h"
#include "settings/settings.h"
#include "settings/units.h"
#include "tools/framework/cmdbar.h"
#include "tools/framework/cmdmanager.h"
#include "tools/framework/elemsnap.h"
#include "view/view.h"

namespace {

// The pick tolerance in device pixels.
constexpr int kPickPixels = 8;

POINT Shifted(POINT p, BOOL shift) { return shift ? POINT{p.x + 2, p.y + 2} : p; }

}  // namespace

// Warps the pointer only when the point is more than 5 pixels from the mouse on either axis. With
// the mouse at (100, 100), a point at (105, 100) leaves it alone and one at (106, 100) pulls it
// over.
void FollowWithCursor(CQvelView* view, const CDPoint& p, int x, int y) {
    if (!view) return;
    POINT c{};
    view->DocToClient(p, &c);
    if (std::abs(c.x - x) > 5 || std::abs(c.y - y) > 5) WarpCursor(view, c.x, c.y);
}

void WarpCursorTo(CQvelView* view, const CDPoint& p) {
    if (!view) return;
    POINT c{};
    view->DocToClient(p, &c);
    WarpCursor(view, c.x, c.y);
}

CQvelView* FirstViewOf(CQvelDoc* doc) {
    const std::vector<CQvelView*> views = CQvelView::ViewsOf(doc);
    return views.empty() ? nullptr : views.front();
}

CDPoint VCKOperate::CtrlAngleStep(UINT flags, const CDPoint& base, const CDPoint& p) const {
    CDPoint out = p;
    if (flags & MK_CONTROL) SnapToAngleStep(base, &out, Settings().m_dLineDeg);
    return out;
}

void VCKOperate::CtrlAngleStepFollowed(UINT flags, int x, int y, CQvelView* view,
                                       const CDPoint& base, CDPoint* p) const {
    if (!(flags & MK_CONTROL)) return;
    SnapToAngleStep(base, p, Settings().m_dLineDeg);
    FollowWithCursor(view, *p, x, y);
}

// ---- services ---------------------------------------------------------------------------------

CToolShell* VCKOperate::Shell() const {
    return m_pManager ? m_pManager->Services().shell : nullptr;
}
CAppSettings& VCKOperate::Settings() const {
    return m_pManager ? m_pManager->Settings() : AppSettings();
}
CDialogService* VCKOperate::Dialogs() const {
    return m_pManager ? m_pManager->Services().dialogs : nullptr;
}
COpCmdLineBar* VCKOperate::CommandBar() const {
    return m_pManager ? m_pManager->Services().commandBar : nullptr;
}
// A tool without a manager makes its own session on the first call and keeps it for its lifetime,
// so later calls see the same state. With a manager the shared session is used, and what one tool
// leaves there the next one finds.
CToolSession& VCKOperate::Session() {
    if (m_pManager) return m_pManager->Session();
    if (!m_ownSession) m_ownSession = std::make_unique<CToolSession>();
    return *m_ownSession;
}
CDragPreview& VCKOperate::Preview() const {
    return m_pDoc ? m_pDoc->Engines().display.preview : DragPreview();
}

// ---- texts, life and drawing --------------------------------------------------------------------

const int* VCKOperate::GetOptionControls(int* count) const {
    static const int kControls[] = {kOptCoordMode};
    *count = 1;
    return kControls;
}

const CCommandFace* VCKOperate::FaceOf(int commandId) const {
    for (const CCommandFace& f : m_commands)
        if (f.commandId == commandId) return &f;
    return nullptr;
}

const char* VCKOperate::GetName() const {
    const CCommandFace* f = FaceOf(m_nCommandId);
    return f && f->name ? f->name : m_name;
}

BOOL VCKOperate::Start(CQvelDoc* doc, int commandId) {
    m_pDoc = doc;
    m_nCommandId = commandId;
    // One tool class may serve several commands with different steps. A command with no row, or a
    // row with no steps, gets m_ownSteps back, so a table chosen by an earlier Start does not
    // linger.
    if (!m_commands.empty()) {
        const CCommandFace* f = FaceOf(commandId);
        m_steps = f && !f->steps.empty() ? f->steps : m_ownSteps;
    }
    ToggleRubberBand();
    Refresh(TRUE);
    return TRUE;
}

// Drawing once more erases the feedback, provided the tool's state is unchanged since the last
// draw.
int VCKOperate::End() { return ToggleRubberBand(); }

int VCKOperate::Draw(CDrawCtx* /*ctx*/) { return 1; }

// Draws straight into the window's client area, outside a paint: one call shows the feedback, the
// next removes it. The answer is Draw's, or 0 without a view or device context, when nothing is
// drawn.
int VCKOperate::ToggleRubberBand() {
    if (!m_pView) return 0;
    std::unique_ptr<CDC> dc = m_pView->GetWindow()->GetClientDC();
    if (!dc) return 0;
    m_pView->OnPrepareDC(dc.get());
    CDrawCtx ctx;
    m_pView->PrepareDrawContext(dc.get(), &ctx);
    return Draw(&ctx);
}

BOOL VCKOperate::IsDisplay(const CDrawCtx* ctx) {
    return ctx && ctx->m_pDC && !ctx->m_pDC->IsPrinting() &&
           ctx->m_pDC->GetDeviceCaps(TECHNOLOGY) == DT_RASDISPLAY;
}

void VCKOperate::XorLine(CDrawCtx* ctx, const CDPoint& p1, const CDPoint& p2) {
    if (!ctx || !ctx->m_pDC || !m_pView) return;
    CDC* dc = ctx->m_pDC;
    // R2_NOTXORPEN is its own inverse. With pen bits 0x0F over a screen byte 0x3C the first pass
    // gives 0xCC and the second gives 0x3C again, so the same line drawn twice leaves no trace.
    CPenRop keep(dc, Settings().m_ColorTable.m_DottedPen, R2_NOTXORPEN);
    const POINT a = ctx->DocToDevicePoint(p1), b = ctx->DocToDevicePoint(p2);
    dc->MoveTo(a.x, a.y);
    dc->LineTo(b.x, b.y);
}

void VCKOperate::XorRect(CDrawCtx* ctx, const CDPoint& p1, const CDPoint& p2) {
    if (!ctx || !ctx->m_pDC || !m_pView) return;
    CDC* dc = ctx->m_pDC;
    CPenRop keep(dc, Settings().m_ColorTable.m_DottedPen, R2_NOTXORPEN);
    const POINT a = ctx->DocToDevicePoint(p1), b = ctx->DocToDevicePoint(p2);
    const POINT outline[5] = {{a.x, a.y}, {b.x, a.y}, {b.x, b.y}, {a.x, b.y}, {a.x, a.y}};
    dc->Polyline(outline, 5);
}

// The fourth corner is c[0] + c[2] - c[1]: corners (0, 0), (4, 0) and (5, 3) give (1, 3). c[4]
// repeats c[0] so that sides can be drawn as pairs of neighbours.
void VCKOperate::CloseParallelogram(CDPoint c[5]) {
    c[3] = CDPoint(c[0].x + c[2].x - c[1].x, c[0].y + c[2].y - c[1].y);
    c[4] = c[0];
}

void VCKOperate::XorParallelogram(CDrawCtx* ctx, CDPoint c[5], bool thirdCorner) {
    if (!thirdCorner) {
        XorLine(ctx, c[0], c[1]);
        return;
    }
    // From the third corner on, the caller's array is completed in place, so it needs room for
    // five points.
    CloseParallelogram(c);
    for (int i = 0; i < 4; ++i) XorLine(ctx, c[i], c[i + 1]);
}

void VCKOperate::XorElement(CDrawCtx* ctx, CVecElement* e, int colorIndex, BOOL shift) {
    if (!e || !ctx || !ctx->m_pDC) return;
    const CColorTable& colors = Settings().m_ColorTable;
    const COLORREF sel = colors.GetColor(colors.m_nSelectColor);
    if (e->GetType() == kVecCLine) {
        const COLORREF c = sel ^ colors.GetColor(colors.m_nGuideColor);
        const CPen pen(PS_DASHDOT, 1, c);
        DrawElementWithPen(ctx, e, R2_XORPEN, &pen, shift);
        return;
    }
    const int index = colorIndex >= 0 ? colorIndex : e->m_nColor;
    // Drawn over an element already on screen in that colour, the pen turns it into the selection
    // colour: 0x0000FF under a selection colour of 0xFF0000 gets pen 0xFF00FF, and 0x0000FF ^
    // 0xFF00FF = 0xFF0000. A second pass restores the old colour.
    const CPen pen(PS_SOLID, 1, sel ^ colors.GetColor(index));
    DrawElementWithPen(ctx, e, R2_XORPEN, &pen, shift);
}

void VCKOperate::DrawElementWithPen(CDrawCtx* ctx, CVecElement* e, int rop, const CPen* pen,
                                    BOOL shift) {
    if (!e || !ctx || !ctx->m_pDC) return;
    CDC* dc = ctx->m_pDC;
    CPenRop keep(dc, pen ? *pen : Settings().m_ColorTable.m_DottedPen, rop);
    // The shift is added after the conversion to device pixels, so it stays two pixels at any
    // zoom.
    auto dev = [&](const CDPoint& p) { return Shifted(ctx->DocToDevicePoint(p), shift); };
    auto box = [&](const CDPoint& c, double r) {
        RECT rc = ctx->DocToDeviceRect(CDRect(c.x - r, c.y - r, c.x + r, c.y + r));
        if (shift) rc = RECT{rc.left + 2, rc.top + 2, rc.right + 2, rc.bottom + 2};
        return rc;
    };
    auto segment = [&](const CDPoint& a, const CDPoint& b) {
        const POINT pa = dev(a), pb = dev(b);
        dc->MoveTo(pa.x, pa.y);
        dc->LineTo(pb.x, pb.y);
    };
    switch (e->GetType()) {
        case kVecLine: {
            auto* l = static_cast<CVecLine*>(e);
            segment(l->m_ptStart, l->m_ptEnd);
            break;
        }
        case kVecCLine: {
            auto* l = static_cast<CVecCLine*>(e);
            segment(l->m_ptStart, l->m_ptEnd);
            break;
        }
        case kVecArc: {
            auto* a = static_cast<CVecArc*>(e);
            const POINT s = dev(a->m_ptStart), t = dev(a->m_ptEnd);
            // Arc runs from its first point to its second in the device's current arc direction,
            // so a reversed arc is drawn by exchanging the two.
            if (a->m_bReversed)
                dc->Arc(box(a->m_ptCenter, a->m_dRadius), t, s);
            else
                dc->Arc(box(a->m_ptCenter, a->m_dRadius), s, t);
            break;
        }
        case kVecCircle: {
            auto* c = static_cast<CVecCircle*>(e);
            const POINT r = dev(CDPoint(c->m_ptCenter.x + c->m_dRadius, c->m_ptCenter.y));
            // Equal start and end points make Arc draw the whole circle.
            dc->Arc(box(c->m_ptCenter, c->m_dRadius), r, r);
            break;
        }
        case kVecText: {
            CDRect b;
            if (!e->GetBounds(&b)) break;
            const POINT p1 = dev(CDPoint(b.x1, b.y1)), p2 = dev(CDPoint(b.x2, b.y2));
            const POINT outline[5] = {
                {p1.x, p1.y}, {p2.x, p1.y}, {p2.x, p2.y}, {p1.x, p2.y}, {p1.x, p1.y}};
            dc->Polyline(outline, 5);
            break;
        }
        case kVecPolyline: {
            auto* pl = static_cast<CVecPolyline*>(e);
            const int n = pl->m_nCount;
            if (n < 2 || !pl->m_pVertices) break;
            // Four vertices give 3 segments when open and 4 when closed; the modulo then joins
            // vertex 3 to vertex 0.
            const int segments = pl->GetOpenFlag() ? n - 1 : n;
            for (int i = 0; i < segments; ++i)
                segment(pl->m_pVertices[i], pl->m_pVertices[(i + 1) % n]);
            break;
        }
        case kVecOval:
        case kVecEArc: {
            // The whole ellipse runs from the end of its first axis back to it.
            CDPoint centre, start, end;
            double ra = 0, rb = 0, angle = 0;
            if (e->GetType() == kVecOval) {
                auto* o = static_cast<CVecOval*>(e);
                centre = o->m_ptCenter;
                ra = o->m_dRadiusX;
                rb = o->m_dRadiusY;
                angle = o->m_dAngle;
                start = end = CDPoint(centre.x + ra, centre.y);
            } else {
                auto* a = static_cast<CVecEArc*>(e);
                centre = a->m_ptCenter;
                ra = a->m_dRadiusX;
                rb = a->m_dRadiusY;
                angle = a->m_dAngle;
                start = a->m_ptStart;
                end = a->m_ptEnd;
                if (a->m_bReversed) std::swap(start, end);
            }
            const POINT c = dev(centre), s = dev(start), t = dev(end);
            double da = 0, db = 0;
            ctx->ToDevice(ra, &da);
            ctx->ToDevice(rb, &db);
            DrawEArcDevice(ctx, dc, 0, c.x, c.y, s.x, s.y, t.x, t.y, da, db, angle);
            break;
        }
        default:
            // Arrows, fills, dimensions and lists draw nothing here.
            break;
    }
}

// Hands the placement to the document's own drawing through the preview object, switched on for
// this call. The inverting pen mode means that a second call with the same arguments erases the
// first. On return only m_bActive is put back in the preview; the placement fields keep these
// values.
void VCKOperate::DrawSelectionPlaced(CDrawCtx* ctx, const CDPoint& origin, const CDPoint& target,
                                     double sx, double sy, double angle) {
    if (!m_pDoc || !IsDisplay(ctx)) return;
    CDragPreview& pv = Preview();
    const BYTE active = pv.m_bActive;
    pv.m_bActive = 1;
    pv.m_ptOrigin = origin;
    pv.m_ptTarget = target;
    pv.m_ptDevOrigin = ctx->DocToDevicePoint(origin);
    pv.m_ptDevTarget = ctx->DocToDevicePoint(target);
    pv.m_dScale = sx;
    pv.m_dScaleRaster = sy;
    pv.m_dAngle = angle;
    pv.m_nRop2 = R2_NOTXORPEN;
    // The context may be the view's own paint context: what the selection drawing sets in
    // it must not reach the next paint.
    const int selectMode = ctx->m_nSelectMode, selectPass = ctx->m_nSelectPass;
    const int hasRaster = ctx->m_bHasRaster;
    m_pDoc->DrawToDC(ctx);
    ctx->m_nSelectMode = selectMode;
    ctx->m_nSelectPass = selectPass;
    ctx->m_bHasRaster = hasRaster;
    pv.m_bActive = active;
}

void VCKOperate::DrawCrossMarker(CDrawCtx* ctx, const CDPoint& p, BOOL skip) {
    if (skip || !ctx || !ctx->m_pDC) return;
    CDC* dc = ctx->m_pDC;
    CPenRop keep(dc, CPen(PS_SOLID, 1, Settings().m_ColorTable.m_DottedColor), R2_NOTXORPEN);
    const POINT c = ctx->DocToDevicePoint(p);
    dc->MoveTo(c.x - 4, c.y - 4);
    // LineTo leaves out its end pixel, so the ends are set one further and each arm covers offsets
    // -4 to 4. The two strokes cross at the centre, which is inverted twice and keeps its old
    // colour.
    dc->LineTo(c.x + 5, c.y + 5);
    dc->MoveTo(c.x + 4, c.y - 4);
    dc->LineTo(c.x - 5, c.y + 5);
}

// ---- the steps ------------------------------------------------------------------------------

const CStepRow* VCKOperate::CurrentRow() const {
    if (m_steps.empty()) return nullptr;
    // The cast turns a negative step into a huge number, so -1 and a step past the end both fall
    // back to the row of kFirstStep.
    return &m_steps[static_cast<size_t>(m_nStep) < m_steps.size() ? m_nStep : kFirstStep];
}

const CStepView& VCKOperate::StepView() const {
    static const CStepView kReady;
    const CStepRow* row = CurrentRow();
    return row ? row->view : kReady;
}

const char* VCKOperate::StepName() const {
    const CStepRow* row = CurrentRow();
    return row ? row->name : "";
}

// Only the step and the document's cursor change here; held elements and drawn feedback are left
// to the caller. A step without a cursor, or a cursor that fails to load, keeps the previous one.
void VCKOperate::GoToIndex(int step) {
    m_nStep = step;
    const UINT cursor = StepView().cursor;
    if (!cursor || !m_pDoc) return;
    if (CToolShell* shell = Shell())
        if (void* c = shell->LoadCursor(cursor)) m_pDoc->m_hCursor = c;
}

void VCKOperate::HoldAt(int slot, const CVecElement* e, int pickStep) {
    if (slot < 0 || slot >= kHeldSlots) return;
    m_held[slot].ref = CElemRef(e);
    // The step of the pick is kept so that going back to it, or before it, can release the
    // element; -1 marks an empty hold.
    m_held[slot].step = e ? pickStep : -1;
}

void VCKOperate::Release(int slot) {
    if (slot >= 0 && slot < kHeldSlots) m_held[slot] = HeldSlot{};
}

// With elements picked at steps 0, 1 and 2, fromStep 1 releases the last two and keeps the first.
void VCKOperate::ReleaseHeld(int fromStep) {
    for (HeldSlot& h : m_held)
        if (h.ref && h.step >= fromStep) h = HeldSlot{};
}

// Looked up afresh on each call, because the element may have gone since it was picked. index
// starts at -1, so it is defined on the early return too.
CVecElement* VCKOperate::HeldElement(int slot, int* index) const {
    if (index) *index = -1;
    if (!m_pDoc || slot < 0 || slot >= kHeldSlots) return nullptr;
    return m_held[slot].ref.Resolve(m_pDoc->m_elements, index);
}

// True means no held element was found missing. False means the tool has already stepped back, so
// a handler must not go on with the step it was in.
bool VCKOperate::CheckHeld() {
    if (!m_pDoc) return true;
    int back = -1;
    // The earliest pick among the missing ones decides. If those of steps 1 and 2 are gone, back
    // becomes 1: step 0's element stays, the others are released and the tool returns to step 1.
    for (const HeldSlot& h : m_held)
        if (h.ref && !h.ref.Resolve(m_pDoc->m_elements) && (back < 0 || h.step < back))
            back = h.step;
    if (back < 0) return true;
    ReleaseHeld(back);
    GoToIndex(back);
    OnHeldVanished(back);
    Refresh(TRUE);
    return false;
}

void VCKOperate::OnDocumentChanged() { CheckHeld(); }

int VCKOperate::OnBarControl(int) { return 0; }

bool VCKOperate::OnPoint(const CToolEvent&) { return false; }
bool VCKOperate::OnMove(const CToolEvent&) { return false; }
bool VCKOperate::OnHover(const CToolEvent&) { return false; }
bool VCKOperate::OnBack(const CToolEvent&) { return GoBack(); }
bool VCKOperate::OnRelease(const CToolEvent&) { return false; }
bool VCKOperate::OnDoubleClick(const CToolEvent&) { return false; }
bool VCKOperate::OnTyped() { return false; }

// ---- cursor, preview and keys -----------------------------------------------------------------

BOOL VCKOperate::OnSetCursor(CQvelView*, int) { return 0; }

void VCKOperate::RefreshCommandBar(BOOL focus) {
    if (COpCmdLineBar* bar = CommandBar()) bar->Rebuild(focus, m_pDoc);
}

void VCKOperate::UpdateStatusBar() {
    CToolShell* shell = Shell();
    if (!shell) return;
    const char* text = GetStatusText();
    shell->SetStatusText(text && *text ? text : "ﾚﾃﾞｨ");
}

void VCKOperate::Refresh(BOOL focus) {
    RefreshCommandBar(focus);
    UpdateStatusBar();
}

BOOL VCKOperate::OnCmdMsg(UINT id, int code) {
    if (code == 0 && id == kCmdBarChanged) {
        OnBarChanged();
        return TRUE;
    }
    return FALSE;
}

void VCKOperate::OnBarChanged() {
    COpCmdLineBar* bar = CommandBar();
    if (!bar) return;
    // Erases the feedback while the old values still hold. OnBarControl may change what Draw
    // shows, and the second toggle then draws the new state; toggling only after the change would
    // leave stale lines on screen.
    ToggleRubberBand();
    const int control = bar->GetLastChangedControl();
    OnBarControl(control);
    ToggleRubberBand();
    Refresh(TRUE);
    if (!m_pDoc || control != kOptCoordMode) return;
    CToolSession& session = Session();
    if (bar->GetCoordMode() == 2) {
        // The user's unit is saved only on the first switch. Choosing mode 2 twice would otherwise
        // save metres over it, and leaving the mode could not bring the old unit back.
        if (!session.unitSwitched) session.savedUnit = Settings().m_nDisplayUnit;
        Settings().m_nDisplayUnit = UNIT_M;
        session.unitSwitched = true;
    } else {
        if (!session.unitSwitched) return;
        Settings().m_nDisplayUnit = session.savedUnit;
        session.unitSwitched = false;
    }
    RedrawAllViews(m_pDoc, 0, nullptr);
}

// ---- cursor, tolerance, tracking and snapping ---------------------------------------------------

void VCKOperate::UpdateCursor(CQvelView* view) {
    if (OnSetCursor(view, 1)) return;
    if (!view || !m_pManager) return;
    const int snap = m_pManager->m_nSnapResult;
    // Kept to 0..2 since it is added to a cursor id: a setting of 7 counts as 2.
    const int size = std::clamp(Settings().m_nPointSearchArea, 0, 2);
    void* cursor = m_pDoc ? m_pDoc->m_hCursor : nullptr;
    CToolShell* shell = Shell();
    // Exact points win over a mere hit on an element when the result carries both.
    if (shell && (snap & (kSnapEnd | kSnapIntersection | kSnapVertex)))
        cursor = shell->LoadCursor(kCursorSnap + static_cast<UINT>(size));
    else if (shell && (snap & kSnapOnElement))
        cursor = shell->LoadCursor(kCursorOnElement + static_cast<UINT>(size));
    if (cursor) view->GetWindow()->SetCursor(cursor);
}

// Keeps the pick distance at 8 device pixels whatever the zoom: where 4 pixels span one document
// unit it becomes 2 units. It goes stale when the zoom changes, so it has to be set again before
// picking.
void VCKOperate::UpdatePickTolerance(CQvelView* view) {
    if (!view) return;
    CDrawCtx ctx;
    view->PrepareDrawContext(nullptr, &ctx);
    SetPickTolerance(ctx.DeviceToDocLength(kPickPixels));
}

int VCKOperate::GetSnapFlags() const {
    if (!Settings().m_nPointMode) return 0;
    const int kinds = static_cast<int>(Settings().m_nPointKinds);
    switch (GetPointKind()) {
        case kPointFree:
            return kinds;
        case kPointFreeAlways:
            return kinds | kSnapFree;
        case kPointSelect:
        case kPointElement:
        case kPointFrame:
            // The picking kinds ignore the user's snap kinds and ask for the free position alone.
            return kSnapFree;
        case kPointNoSnap:
        case kPointNoSnap2:
            return 0;
        default:
            return kinds;
    }
}

int VCKOperate::SnapPoint(int flags, const CDPoint& cursor, CDPoint* out, BOOL raster) {
    return raster ? SnapToRaster(flags, cursor, out) : SnapToElements(flags, cursor, out);
}

// *out is written only when a point is found; on the other paths the caller's value stays and the
// answer is just the kSnapFree bit or 0.
int VCKOperate::SnapToRaster(int flags, const CDPoint& cursor, CDPoint* out) {
    if (!m_pDoc) return 0;
    int mode = 0;
    if (flags & (kSnapEnd | kSnapVertex)) mode |= 0x1;
    if (flags & kSnapIntersection) mode |= 0x2;
    if (flags & kSnapOnElement) mode |= 0x4;
    if (mode == 0) return flags & kSnapFree;
    CRasterLayer* layer = m_pDoc->ActiveLayer();
    if (!layer || m_pDoc->m_dDotsPerMmX <= 0) return flags & kSnapFree;
    layer->AttachImages();
    layer->InstallCallbacks();
    layer->ZoomAll();
    RasterEditIgnoringStatus(REDIT_PICK_SELECT, nullptr);
    RasterEditIgnoringStatus(REDIT_ADD, nullptr);
    // The aperture is worked out in millimetres, then turned into raster pixels. A tolerance of
    // 0.5 at 10 dots per mm gives 10 pixels for setting 1, 20 for setting 0 and 5 for setting 2;
    // the request's own tolerance is half of that.
    double aperture = 2.0 * GetPickTolerance();
    if (Settings().m_nPointSearchArea == 0) aperture *= 2.0;
    if (Settings().m_nPointSearchArea == 2) aperture /= 2.0;
    aperture *= m_pDoc->m_dDotsPerMmX;
    CDPoint px;
    m_pDoc->MmToPixel(cursor, &px);
    reditSnap req{};
    req.source = G_POINT{px.x, px.y};
    req.mode = mode;
    req.aperture = aperture;
    req.tolerance = aperture / 2.0;
    req.type = 999;
    const int status = RasterEdit(REDIT_SNAP, &req);
    // The closing calls and DetachImages come before the status test, so they run after a failed
    // search as well.
    RasterEditIgnoringStatus(REDIT_ADD, nullptr);
    RasterEditIgnoringStatus(REDIT_PREVIOUS, nullptr);
    layer->DetachImages();
    if (status != 0) return flags & kSnapFree;
    m_pDoc->PixelToMm(CDPoint(req.target.x, req.target.y), out);
    // Every type other than 4 is reported as kSnapEnd, so kSnapIntersection is never the answer
    // here; UpdateCursor shows the same cursor for both.
    return req.type == 4 ? kSnapOnElement : kSnapEnd;
}

int VCKOperate::SnapToElements(int flags, const CDPoint& cursor, CDPoint* out) {
    if (!m_pDoc) return 0;
    // Layers the document does not have count as visible: their elements still show.
    BYTE visible[64];
    std::memset(visible, 1, sizeof visible);
    for (int i = 0; m_pDoc->m_pLayers && i < m_pDoc->m_nLayerCount && i < 64; ++i)
        visible[i] = (m_pDoc->m_pLayers[i].m_bVisible & 1) ? 1 : 0;
    CVecElement* extra = (flags & kSnapIntersection) ? GetPreviewElement() : nullptr;
    const int* show = m_pDoc->GetShowGuideFlag();
    ElementSnapFunc snapper = m_pManager ? m_pManager->Services().snapper : nullptr;
    if (!snapper) snapper = &SnapToElementList;
    return snapper(m_pDoc, flags, cursor, out, visible, show ? *show : 0, extra,
                   Settings().m_nPointSearchArea);
}

// ---- element picks -------------------------------------------------------------------------

namespace {

// The layer visibility table of the element searches (64 entries).
void VisibleLayers(const CQvelDoc* doc, BYTE visible[64]) {
    std::memset(visible, 1, 64);
    for (int i = 0; doc->m_pLayers && i < doc->m_nLayerCount && i < 64; ++i)
        visible[i] = (doc->m_pLayers[i].m_bVisible & 1) ? 1 : 0;
}

}  // namespace

BOOL VCKOperate::PickElement(const CDPoint& p, CDPoint out[2], int mode) {
    return PickLineIndex(p, out, mode) >= 0;
}

int VCKOperate::PickLineIndex(const CDPoint& p, CDPoint out[2], int mode) {
    if (!m_pDoc || !m_pDoc->m_pLayers) return -1;
    const int* show = m_pDoc->GetShowGuideFlag();
    if (mode == 2 && !(show && *show)) return -1;
    BYTE visible[64];
    VisibleLayers(m_pDoc, visible);
    // Lines are picked generously: the tolerance widens for this one search.
    const double keep = GetPickTolerance();
    SetPickTolerance(22.0);
    const int index = m_pDoc->m_elements.PickLineEnds(p, out, visible, mode);
    // The tolerance is shared by other searches, so a return added between the two calls would
    // leave them at 22.
    SetPickTolerance(keep);
    return index;
}

int VCKOperate::GetElementTypeAt(const CDPoint& p, int* index) {
    if (index) *index = -1;
    if (!m_pDoc) return 0;
    int found = -1;
    double d2 = 0;
    if (!m_pDoc->m_elements.FindNearestElement(p, &found, &d2) || found < 0) return 0;
    if (index) *index = found;
    return m_pDoc->m_elements.GetAt(found)->GetType();
}

// ---- typed input ----------------------------------------------------------------------------

int VCKOperate::GetTypedPoint(CDPoint* out) {
    if (!m_pDoc) return kInputNoBar;
    CDPoint size;
    m_pDoc->GetLayerSizeMm(&size);
    COpCmdLineBar* bar = CommandBar();
    if (!bar) return kInputNoBar;
    double x = 0, y = 0;
    const int code = bar->ParsePoint(&x, &y);
    if (code != kInputOk) return code;
    const int mode = bar->GetCoordMode();
    // Survey coordinates are converted as typed, without drawing scale or display unit.
    if (mode == 2) {
        *out = CDrawCtx::SurveyToDocPoint(m_pDoc->m_dSurveyOriginX, m_pDoc->m_dSurveyOriginY,
                                          m_pDoc->m_dSurveyAngle, m_pDoc->m_bSurveyFlip,
                                          CDPoint(x, y));
        return kInputOk;
    }
    // A zero denominator counts as scale 1. At 1:50, with millimetres as the unit, a typed 100
    // becomes 2 mm in the document.
    const double scale =
        m_pDoc->m_nScaleDen != 0 ? double(m_pDoc->m_nScaleNum) / m_pDoc->m_nScaleDen : 1.0;
    x = DisplayUnitToMm(x * scale);
    y = DisplayUnitToMm(y * scale);
    // Typed y points up while document y runs down. Relative to a last point (50, 80), typing (10,
    // 5) gives (60, 75); otherwise y counts from the lower edge, so 30 on a sheet 200 high gives
    // 170.
    if (mode == 1)
        *out = CDPoint(m_pDoc->m_ptLastInput.x + x, m_pDoc->m_ptLastInput.y - y);
    else
        *out = CDPoint(x, size.y - y);
    return kInputOk;
}

int VCKOperate::GetTypedValue(double* value, BOOL raw) {
    COpCmdLineBar* bar = CommandBar();
    if (!bar) return kInputNoBar;
    const int code = bar->ParseValue(value);
    // raw hands back the number as typed; otherwise it is scaled and converted as in
    // GetTypedPoint.
    if (code != kInputOk || raw) return code;
    const double scale = m_pDoc && m_pDoc->m_nScaleDen != 0
                             ? double(m_pDoc->m_nScaleNum) / m_pDoc->m_nScaleDen
                             : 1.0;
    *value = DisplayUnitToMm(*value * scale);
    return kInputOk;
}

BOOL VCKOperate::TakeTypedPoint(CDPoint* out) {
    const int code = GetTypedPoint(out);
    if (code == kInputOk) return TRUE;
    ShowInputError(code);
    return FALSE;
}

CToolEvent VCKOperate::TypedEvent(const CDPoint& p) {
    CToolEvent e;
    e.cursor = e.snapped = p;
    e.snap = kSnapFree;
    return e;
}

bool VCKOperate::TypedPointAsClick() {
    CDPoint p;
    // false covers both unreadable input, when OnPoint is not called, and a point the tool did not
    // take.
    return TakeTypedPoint(&p) && OnPoint(TypedEvent(p));
}

BOOL VCKOperate::ShowInputError(int code) {
    COpCmdLineBar* bar = CommandBar();
    return bar ? bar->ShowInputError(code) : FALSE;
}

void VCKOperate::SetLastPoint(const CDPoint& p) {
    if (m_pDoc) m_pDoc->m_ptLastInput = p;
}

// ---- new elements -------------------------------------------------------------------------------

void VCKOperate::InitElementAttributes(CVecElement* e) {
    if (!e) return;
    int layer = 0, color = 0;
    if (m_pDoc) {
        layer = m_pDoc->m_nActiveLayer;
        if (CRasterLayer* l = m_pDoc->ActiveLayer()) color = l->m_nColor;
    }
    e->m_nLayer = layer;
    e->m_nColor = color;
    e->m_bDrawn = 0;
    e->m_nId = 0;
    switch (e->GetType()) {
        case kVecLine:
        case kVecArc:
        case kVecCircle:
        case kVecPolyline:
        case kVecOval:
        case kVecEArc:
        case kVecFill: {
            const CAppSettings& s = Settings();
            e->SetLineAttr(s.m_nCurLineType, s.m_nCurLineWidth, 0);
            break;
        }
        case kVecDimension:
        case 18:
            e->m_nColor = 3;
            break;
        default:
            break;
    }
    switch (e->GetType()) {
        case kVecLine:
            static_cast<CVecLine*>(e)->m_dWidth = 0;
            break;
        case kVecArc:
            static_cast<CVecArc*>(e)->m_dWidth = 0;
            break;
        case kVecCircle:
            static_cast<CVecCircle*>(e)->m_dWidth = 0;
            break;
        case kVecPolyline:
            static_cast<CVecPolyline*>(e)->m_dWidth = 0;
            break;
        default:
            break;
    }
}

// Takes ownership of the elements and adds them as a single undo step. Null entries are skipped,
// and the answer is the index from the last Add, 0 when there was nothing to add.
int VCKOperate::AddElements(std::vector<std::unique_ptr<CVecElement>> items, UndoKind undoKind,
                            void* undoArg) {
    if (!m_pDoc) return 0;
    SetBusy(TRUE);
    m_pDoc->m_undo.Begin(undoKind, undoArg, 1);
    CDRect box;
    box.SetEmpty();
    int index = 0;
    bool added = false;
    bool unbounded = false;
    for (auto& e : items) {
        if (!e) continue;
        CDRect b;
        // Bounds are read before the move, after which e is empty. An element without bounds
        // cannot be covered by the box, so everything is redrawn instead.
        if (e->GetBounds(&b))
            box.Union(b);
        else
            unbounded = true;
        index = m_pDoc->m_elements.Add(std::move(e));
        added = added || index > 0;
    }
    m_pDoc->m_undo.End(index > 0);
    if (added) {
        m_pDoc->SetModifiedFlag(1);
        if (unbounded)
            RedrawAllViews(m_pDoc, 0, nullptr);
        else
            RedrawAllViews(m_pDoc, 1, &box);
    }
    SetBusy(FALSE);
    return index;
}

int VCKOperate::AddElement(std::unique_ptr<CVecElement> e, UndoKind undoKind, void* undoArg) {
    if (!m_pDoc || !e) return 0;
    std::vector<std::unique_ptr<CVecElement>> items;
    items.push_back(std::move(e));
    return AddElements(std::move(items), undoKind, undoArg);
}

// The caller's elements are only cloned and stay the caller's; null entries are left out.
int VCKOperate::AddCopies(const CVecElement* const* items, int count, UndoKind undoKind,
                          void* undoArg) {
    std::vector<std::unique_ptr<CVecElement>> copies;
    for (int i = 0; i < count; ++i)
        if (items[i]) copies.push_back(CloneOwned(*items[i]));
    return AddElements(std::move(copies), undoKind, undoArg);
}

int VCKOperate::AddCopy(const CVecElement* e, UndoKind undoKind, void* undoArg) {
    if (!m_pDoc || !e) return 0;
    return AddCopies(&e, 1, undoKind, undoArg);
}
