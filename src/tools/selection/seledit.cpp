#include "tools/selection/seledit.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "document/convdriver.h"
#include "document/document.h"
#include "elements/arc.h"
#include "elements/drawctx.h"
#include "elements/drawtables.h"
#include "elements/fill.h"
#include "elements/line.h"
#include "elements/polyline.h"
#include "geometry/solvercurve.h"
#include "platform/cmdids.h"
#include "platform/dib.h"
#include "platform/strings.h"
#include "settings/settings.h"
#include "tools/framework/cmdbar.h"
#include "view/view.h"

namespace {

constexpr int kHandle = 7;  // handle size in device pixels
constexpr int kMiddle = 8;
// The sides a handle moves, in the handles' order: -1 the left or top, +1 the right or
// bottom, 0 neither.
constexpr int kSideHandles = 8;
constexpr int kHandleSides[kSideHandles][2] = {{-1, -1}, {1, -1}, {1, 1},  {-1, 1},
                                               {0, -1},  {1, 0},  {0, 1}, {-1, 0}};
constexpr int kBand = 9;  // a plain band pressed outside the frame

double Dist2(const CDPoint& a, const CDPoint& b) {
    return (a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y);
}

// The nearest of the points; the first on ties.
bool NearestOf(const CDPoint* pts, int n, const CDPoint& p, CDPoint* out) {
    double best = -1;
    for (int i = 0; i < n; ++i) {
        const double d = Dist2(pts[i], p);
        if (best < 0 || d < best) {
            best = d;
            *out = pts[i];
        }
    }
    return best >= 0;
}

}  // namespace

BOOL NearestKeyPoint(const CVecElement* e, const CDPoint& p, CDPoint* out) {
    if (!e) return FALSE;
    switch (e->GetType()) {
        case kVecLine: {
            auto* l = static_cast<const CVecLine*>(e);
            // The end wins a tie.
            *out = Dist2(l->m_ptStart, p) < Dist2(l->m_ptEnd, p) ? l->m_ptStart : l->m_ptEnd;
            return TRUE;
        }
        case kVecArc: {
            auto* a = static_cast<const CVecArc*>(e);
            const CDPoint pts[3] = {a->m_ptStart, a->m_ptEnd, a->m_ptCenter};
            return NearestOf(pts, 3, p, out);
        }
        case kVecEArc: {
            auto* a = static_cast<const CVecEArc*>(e);
            const CDPoint pts[3] = {a->m_ptStart, a->m_ptEnd, a->m_ptCenter};
            return NearestOf(pts, 3, p, out);
        }
        case kVecCircle:
            *out = static_cast<const CVecCircle*>(e)->m_ptCenter;
            return TRUE;
        case kVecOval:
            *out = static_cast<const CVecOval*>(e)->m_ptCenter;
            return TRUE;
        case kVecPolyline: {
            auto* pl = static_cast<const CVecPolyline*>(e);
            return pl->m_pVertices && NearestOf(pl->m_pVertices, pl->m_nCount, p, out);
        }
        case kVecFill: {
            auto* f = static_cast<const CVecFill*>(e);
            std::vector<CDPoint> best;
            for (int i = 0; i < f->m_nEdgeCount; ++i) {
                const CFillEdge* edge = f->m_ppEdges[i];
                CDPoint q;
                if (edge && edge->m_pPoints && NearestOf(edge->m_pPoints, edge->m_nCount, p, &q))
                    best.push_back(q);
            }
            return NearestOf(best.data(), static_cast<int>(best.size()), p, out);
        }
        default:
            return FALSE;
    }
}

namespace {

const CStepRow kClipSteps[] = {
    {"FirstCorner", {"1点目指定", "ゾーン1点目を指定してください。"}},
    {"SecondCorner", {"2点目指定", "ゾーン2点目を指定してください。"}},
};
// The frame asks the same while it waits and while a handle is dragged.
constexpr CStepView kFrameView{
    "移動実行", "ドラッグで移動、赤枠指示でサイズ変更、ESCで終了します。", kPointNoSnap2};
const CStepRow kFrameSteps[] = {{"Framed", kFrameView}, {"Dragging", kFrameView}};
// The two-click move shows the ready state throughout.
const CStepRow kMoveSteps[] = {{"First", {}}, {"Moving", {}}};

}  // namespace

// ---- move and resize -------------------------------------------------------------------------

VCKOpMoveResize::VCKOpMoveResize() : VCKOperate("移動とサイズ変更", kFrameSteps) {}

// ---- move by two clicks -----------------------------------------------------------------------

VCKOpMoveSelection::VCKOpMoveSelection() : VCKOperate("", kMoveSteps) {}

int VCKOpMoveSelection::Draw(CDrawCtx* ctx) {
    if (!At(Step::Moving) || !IsDisplay(ctx) || !m_pView) return 1;
    // The cross at the kept click goes on and off with the band.
    CDC* dc = ctx->m_pDC;
    const int rop = dc->SetROP2(R2_NOTXORPEN);
    const CPen old = dc->SelectPen(CPen(PS_SOLID, 1, Settings().m_ColorTable.GetColor(2)));
    dc->MoveTo(m_ptPrev.x - 8, m_ptPrev.y);
    dc->LineTo(m_ptPrev.x + 9, m_ptPrev.y);
    dc->MoveTo(m_ptPrev.x, m_ptPrev.y - 8);
    dc->LineTo(m_ptPrev.x, m_ptPrev.y + 9);
    dc->SelectPen(old);
    dc->SetROP2(rop);
    return 1;
}

bool VCKOpMoveSelection::OnPoint(const CToolEvent& ev) {
    if (At(Step::First)) {
        m_ptPrev = POINT{ev.client.x, ev.client.y};
        GoTo(Step::Moving);
        return true;
    }
    m_ptNew = POINT{ev.client.x, ev.client.y};
    // The tool moves raster only. In vector mode the layer may still hold a raster
    // selection the user cannot see (the speckles of the filter mode): it stays put.
    if (!m_pDoc || m_pDoc->m_nVectorMode) return false;
    CRasterLayer* layer = m_pDoc->ActiveLayer();
    if (!layer || !m_pView) return false;
    CDPoint a, b, pa, pb;
    m_pView->ClientToDoc(m_ptPrev, &a);
    m_pView->ClientToDoc(m_ptNew, &b);
    m_pDoc->MmToPixel(a, &pa);
    m_pDoc->MmToPixel(b, &pb);
    m_ptPrev = m_ptNew;
    // A click on the same pixel moves nothing and must not replace the step before it.
    if (pa.x == pb.x && pa.y == pb.y) return true;
    // Each move is its own undo step, as the base point move's, so that undo puts the
    // pixels back where the click before left them.
    SetBusy(TRUE);
    int ok = m_pDoc->m_undo.Begin(kUndoTransformRaster, nullptr, 1);
    if (ok) {
        ok = layer->MoveSelection(pa, pb, 0);
        layer->UpdateSelectionFlag();
        m_pDoc->m_undo.End(ok);
    }
    SetBusy(FALSE);
    if (ok) m_pDoc->SetModifiedFlag(kDocModified);
    RedrawAllViews(m_pDoc, 0, nullptr);
    return ok != 0;
}

// ---- move and resize -------------------------------------------------------------------------------

VCKOpMoveResize::~VCKOpMoveResize() {
    if (m_pDoc) RedrawAllViews(m_pDoc, 0, nullptr);
}

BOOL VCKOpMoveResize::Start(CQvelDoc* doc, int commandId) {
    CDRect r;
    if (!doc || !doc->GetSelectionRect(&r, doc->m_nActiveLayer)) return FALSE;
    m_rcStart = m_rcCurrent = r;
    m_dAspect = r.Width() > 0 ? r.Height() / r.Width() : 1.0;
    // The frame shows from the start, before any event named a view: the document's
    // first view draws it.
    if (!m_pView) m_pView = FirstViewOf(doc);
    return VCKOperate::Start(doc, commandId);
}

void VCKOpMoveResize::SyncFrame() {
    CDRect r;
    if (!m_pDoc || !m_pDoc->GetSelectionRect(&r, m_pDoc->m_nActiveLayer)) return;
    ToggleRubberBand();
    m_rcStart = m_rcCurrent = r;
    m_dAspect = r.Width() > 0 ? r.Height() / r.Width() : 1.0;
    ToggleRubberBand();
}

RECT VCKOpMoveResize::DeviceFrame() const {
    CDrawCtx ctx;
    m_pView->PrepareDrawContext(nullptr, &ctx);
    RECT rc = ctx.DocToDeviceRect(m_rcCurrent);
    if (rc.left > rc.right) std::swap(rc.left, rc.right);
    if (rc.top > rc.bottom) std::swap(rc.top, rc.bottom);
    return rc;
}

int VCKOpMoveResize::Draw(CDrawCtx* ctx) {
    if (!IsDisplay(ctx) || !m_pView) return 1;
    if (m_nHandle == kBand) XorRect(ctx, m_ptPress, m_ptBand);
    // While a drag changes the frame, the selection shows where it would go.
    if (m_nHandle >= 0 && m_nHandle <= kMiddle && m_rcCurrent != m_rcStart) {
        const double s = m_nHandle == kMiddle || m_rcStart.Width() <= 0
                             ? 1.0
                             : m_rcCurrent.Width() / m_rcStart.Width();
        if (s > 0)
            DrawSelectionPlaced(ctx, CDPoint(m_rcStart.x1, m_rcStart.y1),
                                CDPoint(m_rcCurrent.x1, m_rcCurrent.y1), s, s, 0.0);
    }
    const CDPoint a(m_rcCurrent.x1, m_rcCurrent.y1), b(m_rcCurrent.x2, m_rcCurrent.y2);
    XorRect(ctx, a, b);
    // The handles are solid squares of the frame's red, whatever lies under them: an
    // exclusive-or square would take the inverse colours of the drawing it covers
    // (cyan and magenta over the green of a selection). Only the view the tool works in
    // shows them, as it alone keeps track of where they are.
    if (ctx->m_pView && ctx->m_pView != m_pView) return 1;
    const CDPoint c((a.x + b.x) / 2, (a.y + b.y) / 2);
    const CDPoint at[8] = {{a.x, a.y}, {b.x, a.y}, {b.x, b.y}, {a.x, b.y},
                           {c.x, a.y}, {b.x, c.y}, {c.x, b.y}, {a.x, c.y}};
    std::vector<RECT> squares;
    for (const CDPoint& p : at) {
        const POINT d = ctx->DocToDevicePoint(p);
        squares.push_back(RECT{d.x - kHandle / 2, d.y - kHandle / 2, d.x + kHandle / 2 + 1,
                               d.y + kHandle / 2 + 1});
    }
    ShowHandles(ctx->m_pDC, squares);
    return 1;
}

void VCKOpMoveResize::ShowHandles(CDC* dc, const std::vector<RECT>& squares) {
    // Drawing a solid square again does not take it off as an exclusive-or band's second
    // drawing does: squares left where the frame was are repainted from the drawing.
    if (squares != m_handlesShown && m_pView && m_pView->GetWindow())
        for (const RECT& r : m_handlesShown) m_pView->GetWindow()->Invalidate(&r);
    m_handlesShown = squares;
    // The red of the frame's dotted line: "赤枠" of the status text is frame and handles
    // both, in either colour scheme.
    const COLORREF red = Settings().m_ColorTable.m_DottedColor;
    for (const RECT& r : squares) dc->FillSolidRect(r, red);
}

int VCKOpMoveResize::HitTest(int x, int y) const {
    if (!m_pView) return -1;
    const RECT rc = DeviceFrame();
    const int cx = (rc.left + rc.right) / 2, cy = (rc.top + rc.bottom) / 2;
    const POINT at[8] = {{rc.left, rc.top},    {rc.right, rc.top}, {rc.right, rc.bottom},
                         {rc.left, rc.bottom}, {cx, rc.top},       {rc.right, cy},
                         {cx, rc.bottom},      {rc.left, cy}};
    for (int i = 0; i < 8; ++i)
        if (std::abs(x - at[i].x) <= kHandle / 2 + 1 && std::abs(y - at[i].y) <= kHandle / 2 + 1)
            return i;
    if (x >= rc.left && x <= rc.right && y >= rc.top && y <= rc.bottom) return kMiddle;
    return -1;
}

void VCKOpMoveResize::AdjustFrame(int handle, const CDPoint& p) {
    double x0 = m_rcStart.x1, y0 = m_rcStart.y1, x1 = m_rcStart.x2, y1 = m_rcStart.y2;
    const double cx = (x0 + x1) / 2, cy = (y0 + y1) / 2, a = m_dAspect > 0 ? m_dAspect : 1.0;
    if (handle == kMiddle) {
        const double dx = p.x - m_ptPress.x, dy = p.y - m_ptPress.y;
        m_rcCurrent = CDRect(x0 + dx, y0 + dy, x1 + dx, y1 + dy);
        return;
    }
    if (handle < 0 || handle >= kSideHandles) return;
    // The opposite corner or side stays where it is; the far sides follow the mouse, and
    // the other direction keeps the aspect (about the middle for a side handle).
    const int sx = kHandleSides[handle][0], sy = kHandleSides[handle][1];
    m_ptAnchor = {sx < 0 ? x1 : sx > 0 ? x0 : cx, sy < 0 ? y1 : sy > 0 ? y0 : cy};
    if (sx != 0) {
        const double w = sx < 0 ? x1 - p.x : p.x - x0;
        if (sx < 0)
            x0 = x1 - w;
        else
            x1 = x0 + w;
        if (sy < 0) {
            y0 = y1 - w * a;
        } else if (sy > 0) {
            y1 = y0 + w * a;
        } else {
            y0 = cy - w * a / 2;
            y1 = cy + w * a / 2;
        }
    } else {
        const double h = sy < 0 ? y1 - p.y : p.y - y0;
        if (sy < 0)
            y0 = y1 - h;
        else
            y1 = y0 + h;
        x0 = cx - h / (2 * a);
        x1 = cx + h / (2 * a);
    }
    m_rcCurrent = CDRect(x0, y0, x1, y1);
}

BOOL VCKOpMoveResize::SnapDragStart(UINT flags, CDPoint* press) {
    if (!(flags & MK_SHIFT) || !m_pDoc) return FALSE;
    const CVecList& list = m_pDoc->m_elements;
    int index = -1;
    CVecElement* e = m_pDoc->m_nVectorMode ? list.GetFirstSelected(&index) : nullptr;
    if (!e) {
        if (CToolShell* shell = Shell()) shell->MessageBox(kMsgNoVectorPoint, MB_ICONSTOP);
        return FALSE;
    }
    double best = -1;
    CDPoint found;
    for (; e; e = list.GetNextSelected(&index)) {
        CDPoint q;
        if (!NearestKeyPoint(e, *press, &q)) continue;
        const double d = Dist2(q, *press);
        if (best < 0 || d < best) {
            best = d;
            found = q;
        }
    }
    if (best < 0) return FALSE;
    *press = found;
    return TRUE;
}

bool VCKOpMoveResize::OnPoint(const CToolEvent& ev) {
    const int hit = HitTest(ev.client.x, ev.client.y);
    m_ptPress = m_ptBand = ev.cursor;
    GoTo(Step::Dragging);
    if (hit < 0) {
        // Outside the frame a plain band is drawn; it changes nothing of the selection.
        m_nHandle = kBand;
    } else {
        m_nHandle = hit;
        if (hit == kMiddle && SnapDragStart(ev.flags, &m_ptPress)) WarpTo(m_ptPress);
    }
    return true;
}

bool VCKOpMoveResize::OnMove(const CToolEvent& ev) {
    if (m_nHandle < 0) return false;
    if (m_nHandle == kBand)
        m_ptBand = ev.cursor;
    else
        AdjustFrame(m_nHandle, ev.cursor);
    return true;
}

bool VCKOpMoveResize::OnRelease(const CToolEvent& ev) {
    if (m_nHandle < 0) return false;
    ToggleRubberBand();
    const int handle = m_nHandle;
    m_nHandle = -1;
    GoTo(Step::Framed);
    if (handle == kBand) {
        m_ptBand = ev.cursor;
        if (m_ptBand.x != m_ptPress.x || m_ptBand.y != m_ptPress.y) {
            if (CToolShell* shell = Shell()) shell->Beep();
            const CDRect band(std::min(m_ptPress.x, m_ptBand.x), std::min(m_ptPress.y, m_ptBand.y),
                              std::max(m_ptPress.x, m_ptBand.x), std::max(m_ptPress.y, m_ptBand.y));
            const bool overlaps = band.x1 <= m_rcCurrent.x2 && band.x2 >= m_rcCurrent.x1 &&
                                  band.y1 <= m_rcCurrent.y2 && band.y2 >= m_rcCurrent.y1;
            if (overlaps && m_pDoc) {
                m_pDoc->SetModifiedFlag(kDocModified);
                RedrawAllViews(m_pDoc, 0, nullptr);
            }
        }
        ToggleRubberBand();
        Refresh(TRUE);
        return true;
    }
    AdjustFrame(handle, ev.cursor);
    const bool moved = m_rcCurrent.x1 != m_rcStart.x1 || m_rcCurrent.y1 != m_rcStart.y1 ||
                       m_rcCurrent.x2 != m_rcStart.x2 || m_rcCurrent.y2 != m_rcStart.y2;
    if (moved && m_pDoc) {
        m_pDoc->SetModifiedFlag(kDocModified);
        SetBusy(TRUE);
        const int layer = m_pDoc->m_nActiveLayer;
        int ok = 0;
        if (handle == kMiddle) {
            ok = m_pDoc->MoveSelection(CDPoint(m_rcStart.x1, m_rcStart.y1),
                                       CDPoint(m_rcCurrent.x1, m_rcCurrent.y1), 0, layer);
        } else {
            const double s = m_rcStart.Width() > 0 ? m_rcCurrent.Width() / m_rcStart.Width() : 0;
            // A frame turned inside out scales nothing.
            if (s > 0) ok = m_pDoc->ScaleSelection(s, s, m_ptAnchor, 0, layer);
        }
        SetBusy(FALSE);
        // The step recorded when the tool started takes every change back, also one made
        // after an undo: without this the change could not be undone, and a redo would
        // put the state from before the undo over it.
        const CUndoRecord* step = m_pDoc->m_undo.GetRecord();
        if (ok && step &&
            (step->GetKind() == kUndoMoveResizeRaster ||
             step->GetKind() == kUndoMoveResizeElements)) {
            m_pDoc->m_undo.m_bUndo = 1;
            m_pDoc->m_undo.m_bRedo = 0;
        }
    }
    CDRect r;
    if (m_pDoc && m_pDoc->GetSelectionRect(&r, m_pDoc->m_nActiveLayer)) {
        m_rcStart = m_rcCurrent = r;
    } else {
        m_rcCurrent = m_rcStart;
    }
    if (moved) RedrawAllViews(m_pDoc, 0, nullptr);
    ToggleRubberBand();
    Refresh(TRUE);
    return true;
}

// ---- clipboard copy -----------------------------------------------------------------------------

VCKOpClipboardCopy::VCKOpClipboardCopy() : VCKOperate("クリップボードへコピー", kClipSteps) {}

int VCKOpClipboardCopy::Draw(CDrawCtx* ctx) {
    if (!At(Step::SecondCorner) || !IsDisplay(ctx) || !m_pView) return 1;
    CDPoint a, b;
    m_pView->ClientToDoc(m_ptFirst, &a);
    m_pView->ClientToDoc(m_ptSecond, &b);
    XorRect(ctx, a, b);
    return 1;
}

bool VCKOpClipboardCopy::OnPoint(const CToolEvent& ev) {
    if (!m_pView) return false;
    POINT c{};
    m_pView->DocToClient(ev.snapped, &c);
    if (At(Step::FirstCorner)) {
        m_ptFirst = m_ptSecond = c;
        GoTo(Step::SecondCorner);
        return true;
    }
    m_ptSecond = c;
    GoTo(Step::FirstCorner);
    CToolShell* shell = Shell();
    // The band is off the screen now (the base erased it before this step).
    std::unique_ptr<CDC> dc = m_pView->GetWindow()->GetClientDC();
    if (!shell || !dc) return true;
    shell->SetWaitCursor(TRUE);
    const RECT rc{std::min(m_ptFirst.x, m_ptSecond.x), std::min(m_ptFirst.y, m_ptSecond.y),
                  std::max(m_ptFirst.x, m_ptSecond.x), std::max(m_ptFirst.y, m_ptSecond.y)};
    if (std::optional<CPackedDib> dib = CaptureScreenDIB(*dc, rc)) shell->SetClipboardDib(*dib);
    shell->SetWaitCursor(FALSE);
    return true;
}

bool VCKOpClipboardCopy::OnMove(const CToolEvent& ev) {
    if (!At(Step::SecondCorner) || !m_pView) return false;
    CDPoint p = ev.snapped;
    if (ev.flags & MK_CONTROL) {
        CDPoint first;
        m_pView->ClientToDoc(m_ptFirst, &first);
        SnapToAngleStep(first, &p, Settings().m_dLineDeg);
    }
    m_pView->DocToClient(p, &m_ptSecond);
    if ((ev.flags & MK_CONTROL) &&
        (std::abs(m_ptSecond.x - ev.client.x) > 5 || std::abs(m_ptSecond.y - ev.client.y) > 5))
        WarpCursor(m_pView, m_ptSecond.x, m_ptSecond.y);
    return true;
}

bool VCKOpClipboardCopy::OnTyped() { return TypedPointAsClick() != 0; }
