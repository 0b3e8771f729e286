/*
 * Collects the client points of a drag and, on release, turns them into raster pixels, selects the
 * area the eraser square swept and deletes it from the active layer. OnPoint starts the path and a
 * timer, OnHover extends the path and paints a provisional trail, and OnRelease asks whether the
 * timer has run out before it calls EraseAlongPath. The editor window lives from Start to End. Its
 * outline in the view is drawn by XOR, so whatever moves or removes it must first draw it again at
 * its old place.
 */
#include "tools/raster/rerase.h"

#include <algorithm>

#include "document/convdriver.h"
#include "document/document.h"
#include "elements/drawctx.h"
#include "elements/drawtables.h"
#include "platform/cmdids.h"
#include "tools/framework/cmdmanager.h"
#include "view/view.h"

namespace {
// One step: the drags erase until the tool ends.
const CStepRow kEraseSteps[] = {
    {"Erase", {"消去実行", "ラスタ図形上をドラッグしてください。", kPointFrame}},
};
}  // namespace

VCKOpRasterErase::VCKOpRasterErase() : VCKOperate("消去", kEraseSteps) {}

// The timer's callback holds this object, so the timer must not outlive it.
VCKOpRasterErase::~VCKOpRasterErase() { KillClickTimer(); }

BOOL VCKOpRasterErase::Start(CQvelDoc* doc, int commandId) {
    if (!VCKOperate::Start(doc, commandId)) return FALSE;
    OpenEditor();
    return TRUE;
}

void VCKOpRasterErase::OpenEditor() {
    if (!m_pDoc) return;
    m_pDoc->ClearSelection(FALSE);
    m_pFrameView = FirstViewOf(m_pDoc);
    if (!m_pView) m_pView = m_pFrameView;
    RedrawAllViews(m_pDoc, 0, nullptr);
    m_editor.Open(m_pDoc, this);
    if (CDialogService* dialogs = Dialogs()) m_pEditorWindow = dialogs->OpenEraserEditor(m_editor);
    // Set before the outline is drawn, because XorViewFrame and DrawFrame both return at once
    // while it is clear.
    m_bEditorOpen = TRUE;
    XorViewFrame();
    m_editor.ResetView();
}

// Undoes OpenEditor and keeps the chosen size and centre in the document for the next run. The
// outline is drawn a second time, which removes it, while m_bEditorOpen is still set; after that
// DrawFrame would refuse. A second call does nothing.
void VCKOpRasterErase::CloseEditor() {
    if (!m_bEditorOpen) return;
    XorViewFrame();
    m_bEditorOpen = FALSE;
    if (m_pDoc) {
        m_pDoc->m_eraser.sizeChoice = m_editor.SizeChoice();
        const CDPoint c = m_editor.GetCenter();
        m_pDoc->m_eraser.centerX = c.x;
        m_pDoc->m_eraser.centerY = c.y;
    }
    m_pEditorWindow.reset();
    m_editor.SetWindow(nullptr);
}

// Stops the timer first so that it cannot fire into a finished tool, and closes the editor before
// the base class ends, since CloseEditor still writes to m_pDoc.
int VCKOpRasterErase::End() {
    KillClickTimer();
    m_path.clear();
    m_bTracking = FALSE;
    CloseEditor();
    return VCKOperate::End();
}

// Converts the corner pixels of the editor's area to millimetres and inverts the rectangle between
// them. Calling it twice with the same centre and view leaves the screen as it was.
void VCKOpRasterErase::DrawFrame(CDrawCtx* ctx) {
    if (!m_bEditorOpen || !m_pDoc || !ctx || !ctx->m_pDC || !IsDisplay(ctx)) return;
    CDPoint a, b, ma, mb;
    m_editor.FramePixels(&a, &b);
    m_pDoc->PixelToMm(a, &ma);
    m_pDoc->PixelToMm(b, &mb);
    XorRect(ctx, ma, mb);
}

int VCKOpRasterErase::Draw(CDrawCtx* ctx) {
    // Every paint of the frame's view puts the outline back over what it repainted, and
    // the cells follow what the raster now holds.
    if (ctx && ctx->m_pView && ctx->m_pView == m_pFrameView) {
        DrawFrame(ctx);
        if (m_bEditorOpen && IsDisplay(ctx)) m_editor.Reload();
    }
    return 1;
}

// Toggles the outline outside a paint, on a client DC of its own. The stored view may have been
// closed since, so its pointer is only compared with the document's present views before it is
// used; if it is gone, it is forgotten and nothing is drawn.
void VCKOpRasterErase::XorViewFrame() {
    if (!m_bEditorOpen || !m_pFrameView) return;
    const std::vector<CQvelView*> views = CQvelView::ViewsOf(m_pDoc);
    if (std::find(views.begin(), views.end(), m_pFrameView) == views.end()) {
        m_pFrameView = nullptr;
        return;
    }
    std::unique_ptr<CDC> dc = m_pFrameView->GetWindow()->GetClientDC();
    if (!dc) return;
    m_pFrameView->OnPrepareDC(dc.get());
    CDrawCtx ctx;
    m_pFrameView->PrepareDrawContext(dc.get(), &ctx);
    DrawFrame(&ctx);
}

void VCKOpRasterErase::UpdateViews() { RedrawAllViews(m_pDoc, 0, nullptr); }

// Ends the tool by posting a command instead of calling End, which destroys the editor window the
// request may have come from. Over a running kCmdDxfAdd the default selection command is posted,
// otherwise the one that ends just the temporary tool.
void VCKOpRasterErase::EndEditor() {
    CToolShell* shell = Shell();
    if (!shell) return;
    COpCmdManager* mgr = GetManager();
    const VCKOperate* main = mgr ? mgr->GetMainOperation() : nullptr;
    shell->PostCommand(main && main->GetCommandId() == kCmdDxfAdd ? kCmdDefaultSelect
                                                                  : kCmdEndTemporary);
}

void VCKOpRasterErase::KillClickTimer() {
    if (m_nTimer) {
        if (CToolShell* shell = Shell()) shell->KillTimer(m_nTimer);
    }
    m_nTimer = 0;
    m_bClickPending = FALSE;
}

// Clearing m_bClickPending is what makes OnRelease treat the press as a drag.
void VCKOpRasterErase::ClickTimerProc() { KillClickTimer(); }

// Arms the timer that tells a click from a drag: with a double-click time of 500 ms, a release
// within 250 ms erases nothing. Without a shell no click is pending, so any release erases.
bool VCKOpRasterErase::OnPoint(const CToolEvent& ev) {
    KillClickTimer();
    if (CToolShell* shell = Shell()) {
        m_bClickPending = TRUE;
        m_nTimer =
            shell->StartTimer(shell->GetDoubleClickTime() / 2, FALSE, [this] { ClickTimerProc(); });
    }
    // The path holds the press point from the start, so a long press without movement still erases
    // one square.
    m_path.assign(1, ev.client);
    m_bTracking = TRUE;
    return true;
}

bool VCKOpRasterErase::OnHover(const CToolEvent& ev) {
    // The drag goes on in the view its press came from.
    CQvelView* view = m_pView;
    if (!m_bTracking || !(ev.flags & MK_LBUTTON) || !view || !m_pDoc || m_path.empty())
        return false;
    // The trail: a stroke of the eraser's width in the background colour, wiped by the
    // repaint that follows the release.
    CRasterLayer* layer = m_pDoc->ActiveLayer();
    double dpi = 0, dpiY = 0;
    if (layer) layer->GetResolution(&dpi, &dpiY);
    if (dpi <= 0) dpi = m_pDoc->m_dDotsPerMmX * 25.4;
    int width = 1;
    // The eraser size is in raster pixels, so it goes through millimetres to the device: 10 pixels
    // at 200 dpi are 10 * 25.4 / 200 = 1.27 mm. Without a layer resolution the document's dots per
    // millimetre stand in.
    if (dpi > 0) view->LengthToDevice(m_pDoc->m_eraser.size * 25.4 / dpi, &width);
    if (std::unique_ptr<CDC> dc = view->GetWindow()->GetClientDC()) {
        view->OnPrepareDC(dc.get());
        const CPen old =
            dc->SelectPen(CPen(PS_SOLID, std::max(width, 1), Settings().m_ColorTable.m_Background));
        const int rop = dc->SetROP2(R2_COPYPEN);
        const POINT a = view->ClientToLogical(m_path.back()),
                    b = view->ClientToLogical(ev.client);
        dc->MoveTo(a.x, a.y);
        dc->LineTo(b.x, b.y);
        dc->SetROP2(rop);
        dc->SelectPen(old);
    }
    // Added after the line is drawn, since the line starts at the path's last point.
    m_path.push_back(ev.client);
    return true;
}

bool VCKOpRasterErase::OnRelease(const CToolEvent& /*ev*/) {
    if (!m_bTracking) {
        KillClickTimer();
        return false;
    }
    if (!m_bClickPending) {
        CToolShell* shell = Shell();
        if (shell) shell->SetWaitCursor(TRUE);
        EraseAlongPath();
        if (shell) shell->SetWaitCursor(FALSE);
        RedrawAllViews(m_pDoc, 0, nullptr);
    } else {
        // A quick click erases nothing; a trail it drew goes with a repaint.
        KillClickTimer();
        if (m_path.size() > 1 && m_pView) m_pView->GetWindow()->Invalidate(nullptr);
    }
    m_path.clear();
    m_bTracking = FALSE;
    return true;
}

bool VCKOpRasterErase::OnDoubleClick(const CToolEvent& ev) {
    CQvelView* view = m_pView;
    KillClickTimer();
    m_path.clear();
    m_bTracking = FALSE;
    if (m_bEditorOpen && view && m_pDoc) {
        // The editor moves to the clicked pixel, its outline to this view.
        XorViewFrame();
        m_pFrameView = view;
        CDPoint mm, px;
        view->ClientToDoc(ev.client, &mm);
        m_pDoc->MmToPixel(mm, &px);
        XorViewFrame();
        m_editor.MoveTo(px.x, px.y);
    }
    return true;
}

void VCKOpRasterErase::EraseAlongPath() {
    CQvelDoc* doc = m_pDoc;
    CRasterLayer* layer = doc ? doc->ActiveLayer() : nullptr;
    if (!layer || !m_pView || m_path.empty()) return;
    doc->SetModifiedFlag(kDocModified);
    const int s = std::max(doc->m_eraser.size, 1);
    // The integer division splits the square about its point, with h + h2 + 1 = s. Size 5 gives 2
    // and 2; size 4 gives 1 and 2, the odd pixel going to the h2 side.
    const double h = (s - 1) / 2, h2 = h + (s - 1) % 2;
    std::vector<CDPoint> px(m_path.size());
    for (std::size_t i = 0; i < m_path.size(); ++i) {
        CDPoint mm;
        m_pView->ClientToDoc(m_path[i], &mm);
        doc->MmToPixel(mm, &px[i]);
    }
    SetBusy(TRUE);
    if (px.size() == 1) {
        const CDPoint& p = px[0];
        layer->SelectWindow(CDPoint(p.x - h, p.y - h), CDPoint(p.x + h2, p.y + h2), FALSE);
    } else {
        // Each pair of points: the hexagon that joins the squares about them.
        for (std::size_t i = 0; i + 1 < px.size(); ++i) {
            // u is the point with the larger y, and the order of x decides which corners lie on
            // the hull; the two inner corners are left out. With size 5, u = (10, 20) and l = (16,
            // 12) the corners are (8, 22), (12, 22), (18, 14), (18, 10), (14, 10) and (8, 18).
            const bool firstLower = px[i].y >= px[i + 1].y;
            const CDPoint& u = firstLower ? px[i] : px[i + 1];
            const CDPoint& l = firstLower ? px[i + 1] : px[i];
            CDPoint hex[6] = {{u.x - h, u.y + h}, {u.x + h2, u.y + h}};
            if (u.x <= l.x) {
                hex[2] = {l.x + h2, l.y + h};
                hex[3] = {l.x + h2, l.y - h2};
                hex[4] = {l.x - h, l.y - h2};
                hex[5] = {u.x - h, u.y - h2};
            } else {
                hex[2] = {u.x + h2, u.y - h2};
                hex[3] = {l.x + h2, l.y - h2};
                hex[4] = {l.x - h, l.y - h2};
                hex[5] = {l.x - h, l.y + h};
            }
            layer->SelectPolygon(6, hex, FALSE, FALSE);
        }
    }
    // A path that selected nothing opens no undo step. The segments were all selected beforehand,
    // so one deletion and one step cover the whole drag.
    if (layer->HasSelection() && doc->m_undo.Begin(kUndoEraseRaster, nullptr, 1)) {
        const int ok = layer->DeleteSelection();
        layer->UpdateSelectionFlag();
        doc->m_undo.End(ok);
    }
    SetBusy(FALSE);
    if (m_bEditorOpen) m_editor.MoveTo(m_editor.GetCenter().x, m_editor.GetCenter().y);
}
