/*
 * Runs the click-driven tools that give a drawing its scale and coordinate system, and the grid
 * list dialog that goes with them. VCKOpMeasure2Point turns two clicks and a real distance into a
 * ratio for CDlgScale. VCKOpCoordManage gathers origin, angle, flip and scale in m_rec, moving
 * between RunCoordDialog, which picks the mode, and clicks, which fill the record and reopen the
 * dialog. In grid input the clicks instead give m_nodes, working copies of the document's labelled
 * grid points, their recorded places; after the last node and a confirmed list, ApplyCorrection
 * warps the active layer.
 */
#include "tools/dimensions/coordtool.h"

#include <cmath>
#include <cstdio>

#include "document/rasterlayer.h"
#include "geometry/geometry.h"
#include "geometry/solvercurve.h"
#include "platform/cmdids.h"
#include "platform/msgbox.h"
#include "platform/strings.h"
#include "raster/warp.h"
#include "settings/settings.h"
#include "settings/units.h"
#include "tools/framework/cmdmanager.h"
#include "tools/framework/steprows.h"
#include "view/view.h"

namespace {

const CStepRow kMeasureSteps[] = {
    {"First", {"測定点１を指定", "測定点１を指定してください。"}},
    {"Second", {"測定点２を指定", "測定点２を指定してください。"}},
};
// The coordinate tool by mode: the measured line, the origin, the grid nodes (one row
// until the grid input shows the node) and the three points of the axes, whose rows name
// the steps every mode shares.
const CStepView kLineSteps[] = {
    {"始点を指定", "始点を指定してください。"},
    {"終点を指定", "終点を指定してください。"},
};
const CStepView kPickStep = {"移動する原点を指定", "移動する原点を指定してください。"};
const CStepView kCoordStep = {"指定して下さい。", "指定して下さい。"};
const CStepView kGridEmptyStep = {"方眼補正", "指定して下さい。"};
const CStepView kGridBusyStep = {"補正中です", "補正中です"};
const CStepRow kThreeSteps[] = {
    kRowFirstPoint,
    kRowSecondPoint,
    kRowThirdPoint,
};

// Compares exactly, with no tolerance. It is checked before SnapToAngleStep and AngleOfLine, since
// two equal points have no direction.
bool Distinct(const CDPoint& a, const CDPoint& b) { return a.x != b.x || a.y != b.y; }

// The measured distance against the real one, in the display unit, as the dialog holds
// them; FALSE when the user cancelled (the values still stand).
BOOL AskRealDistance(VCKOperate* tool, double mm, double* measured, double* real) {
    CDlgScaleByDistance dlg;
    const CQvelDoc* doc = tool->GetDocument();
    dlg.OnInitDialog(mm, tool->Settings().m_nDisplayUnit, doc ? doc->m_nScaleNum : 1, doc ? doc->m_nScaleDen : 1,
                     doc ? doc->m_dDotsPerMmX : 0);
    // Without a dialog service the answer counts as cancelled, and the outputs are what the dialog
    // held after OnInitDialog.
    int r = IDCANCEL;
    if (CDialogService* d = tool->Dialogs()) r = d->Run(dlg);
    *measured = dlg.m_dMeasured;
    *real = dlg.m_dLength;
    return r == IDOK;
}

}  // namespace

// Mode 1 measures, 2 picks the origin and 3 takes three points; mode 0 and any other value share
// the measuring cursor.
UINT CoordModeCursor(int mode) {
    switch (mode) {
        case 2:
            return kCursorCoordPick;
        case 3:
            return kCursorCoordThree;
        default:
            return kCursorCoordMeasure;
    }
}

// ---- two-point measuring --------------------------------------------------------------------------

VCKOpMeasure2Point::VCKOpMeasure2Point() : VCKOperate("測定", kMeasureSteps) {}

int VCKOpMeasure2Point::Draw(CDrawCtx* ctx) {
    if (At(Step::Second) && IsDisplay(ctx)) XorLine(ctx, m_ptFirst, m_ptSecond);
    return 1;
}

// The first click only stores the point and moves to the second step. The second click completes
// the line, asks for the real distance and offers the resulting ratio in the scale dialog.
bool VCKOpMeasure2Point::OnPoint(const CToolEvent& e) {
    if (At(Step::First)) {
        TakeFirstPoint(e.snapped, &m_ptFirst, &m_ptSecond, Step::Second);
        return true;
    }
    m_ptSecond = e.snapped;
    if (Distinct(m_ptFirst, m_ptSecond) && (e.flags & MK_CONTROL))
        SnapToAngleStep(m_ptFirst, &m_ptSecond, Settings().m_dLineDeg);
    // Recorded after the angle step, so the last point is the one really measured to and not the
    // raw click.
    SetLastPoint(m_ptSecond);
    double measured = 0, real = 0;
    // Back to the first step before any dialog opens: whichever way the dialogs end, the tool
    // waits for a new first point, and Draw shows no line meanwhile.
    GoTo(Step::First);
    if (!AskRealDistance(this, PointDistance(m_ptFirst, m_ptSecond), &measured, &real))
        return true;  // measure again
    CDlgScale scale(m_pDoc);
    // The ratio of the two distances is only a proposal, put into the dialog as a pair of
    // integers.
    int n = 1, d = 1;
    IntegerScaleRatio(measured, real, &n, &d);
    scale.m_dNumerator = n;
    scale.m_dDenominator = d;
    const int r = Dialogs() ? Dialogs()->Run(scale) : IDCANCEL;
    scale.Finish(r);
    // m_bMeasure asks for another measurement, so the tool stays; otherwise the default selection
    // command is posted to replace it.
    if (scale.m_bMeasure) return true;
    if (CToolShell* s = Shell()) s->PostCommand(kCmdDefaultSelect);
    return true;
}

// At the second step this drops the first point. At the first step there is nothing to take back,
// so it opens the scale dialog without a proposed ratio.
bool VCKOpMeasure2Point::OnBack(const CToolEvent&) {
    if (!At(Step::First)) {
        GoTo(Step::First);
        return true;
    }
    CDlgScale scale(m_pDoc);
    const int r = Dialogs() ? Dialogs()->Run(scale) : IDCANCEL;
    scale.Finish(r);
    if (scale.m_bMeasure) return true;
    // The running command again: while this tool runs that is the scale setting, whose
    // dialog then offers measuring once more.
    int id = m_pDoc ? m_pDoc->GetCurrentCommandId() : 0;
    // With no running command, or with kCmdDxfAdd, the command is not posted again; the default
    // selection takes its place.
    if (id == 0 || id == kCmdDxfAdd) id = kCmdDefaultSelect;
    if (CToolShell* s = Shell()) s->PostCommand(id);
    return true;
}

bool VCKOpMeasure2Point::OnMove(const CToolEvent& e) {
    if (!At(Step::Second)) return true;
    m_ptSecond = e.snapped;
    // The angle step is applied while moving too, so the line shown is the one a click with Ctrl
    // held would measure.
    if ((e.flags & MK_CONTROL) && Distinct(m_ptFirst, m_ptSecond)) {
        SnapToAngleStep(m_ptFirst, &m_ptSecond, Settings().m_dLineDeg);
        FollowWithCursor(m_pView, m_ptSecond, e.client.x, e.client.y);
    }
    return true;
}

bool VCKOpMeasure2Point::OnTyped() { return TypedPointAsClick(); }

// ---- coordinate management ------------------------------------------------------------------------

VCKOpCoordManage::VCKOpCoordManage(int kind, int mode, const CoordSystemRecord& rec,
                                   bool /*withGrid*/)
    : VCKOperate("３点指示", kThreeSteps), m_nKind(kind), m_nMode(mode), m_rec(rec) {}

// A tool destroyed in the middle of grid input would leave the grid switched on in the document.
// If it is already off, the views are not refreshed again.
VCKOpCoordManage::~VCKOpCoordManage() {
    if (m_pDoc && m_pDoc->m_bGridValid) {
        m_pDoc->m_bGridValid = 0;
        m_pDoc->UpdateAllViews();
    }
}

// The view and document are set before the base class starts because StartGridInput uses both.
// Kind 2 goes straight to the grid nodes, and the start fails when no grid point is labelled.
BOOL VCKOpCoordManage::Start(CQvelDoc* doc, int commandId) {
    if (!m_pView && doc) m_pView = FirstViewOf(doc);
    m_pDoc = doc;
    m_nCommandId = commandId;
    if (m_nKind == 2 && !StartGridInput()) return FALSE;
    return VCKOperate::Start(doc, commandId);
}

const char* VCKOpCoordManage::GetName() const {
    // Grid input takes precedence over the mode, except for kind 1, which has no grid input;
    // StepView, OnPoint and OnBack make the same test.
    if (m_bGridInput && m_nKind != 1) return "方眼補正";
    switch (m_nMode) {
        case 1:
            return "測定";
        case 2:
            return "ピック";
        case 0:
            return "座標管理";
        default:
            return VCKOperate::GetName();
    }
}

const CStepView& VCKOpCoordManage::StepView() const {
    if (m_bGridInput && m_nKind != 1) {
        if (m_nodes.empty()) return kGridEmptyStep;
        // m_nCurrent equals the node count from the click on the last node until the list dialog
        // is answered.
        if (m_nCurrent >= static_cast<int>(m_nodes.size())) return kGridBusyStep;
        // The text and the row live in members because a reference to them is returned; the next
        // call for a node overwrites both.
        std::snprintf(m_szPrompt, sizeof m_szPrompt, "No.%dを指定",
                      m_nodes[static_cast<size_t>(m_nCurrent)].m_nNo);
        m_nodeRow = CStepView{m_szPrompt, m_szPrompt};
        return m_nodeRow;
    }
    switch (m_nMode) {
        case 1:
            return StepRow(kLineSteps, StepIs<Step>());
        case 2:
            return kPickStep;
        case 0:
            return kCoordStep;
        default:
            return VCKOperate::StepView();
    }
}

int VCKOpCoordManage::Draw(CDrawCtx* ctx) {
    if (At(Step::First) || m_bGridInput || !IsDisplay(ctx)) return 1;
    if (m_nMode == 1 || At(Step::Second)) {
        XorLine(ctx, m_ptFirst, m_ptSecond);
        return 1;
    }
    // Three points at the third: the x axis and, square to it toward the third point, the
    // side the y axis takes.
    CDPoint foot;
    // h is how far the third point lies from the x axis. The first two points differ by now, as
    // OnPoint does not reach the third step otherwise, so the direction is defined.
    const double h = PointLineDistance(m_ptFirst, m_ptSecond, m_ptThird, &foot);
    CDPoint u;
    UnitDirection(&u, m_ptFirst, m_ptSecond);
    // The normal is turned toward the third point. With points (0,0), (10,0) and (4,-3), n starts
    // as (0,1), the dot product is -3, n becomes (0,-1), and with h = 3 the line ends at (0,-3).
    CDPoint n(-u.y, u.x);
    if ((m_ptThird.x - m_ptFirst.x) * n.x + (m_ptThird.y - m_ptFirst.y) * n.y < 0)
        n = CDPoint(-n.x, -n.y);
    const CDPoint end(m_ptFirst.x + n.x * h, m_ptFirst.y + n.y * h);
    XorLine(ctx, m_ptSecond, m_ptFirst);
    if (h > 0) XorLine(ctx, m_ptFirst, end);
    return 1;
}

void VCKOpCoordManage::SetCursor(UINT id) {
    if (!m_pDoc) return;
    if (CToolShell* s = Shell()) m_pDoc->m_hCursor = s->LoadCursor(id);
}

void VCKOpCoordManage::Redraw() {
    if (m_pDoc) m_pDoc->UpdateAllViews();
}

void VCKOpCoordManage::EndTool() {
    // From here OnPoint and OnBack refuse events, so a click that arrives before the posted
    // command takes over cannot change anything.
    m_bEnded = 1;
    GoTo(Step::First);
    m_bGridInput = 0;
    if (!m_pDoc) return;
    m_pDoc->m_hCursor = nullptr;
    m_pDoc->ClearSelection(FALSE);
    UINT next = kCmdDefaultSelect;
    if (m_pDoc->m_nVectorMode) {
        // The vector selection mode command switches the mode on again and starts the
        // vector selection.
        m_pDoc->m_nVectorMode = 0;
        next = kCmdVectorSelectMode;
    }
    if (CToolShell* s = Shell()) s->PostCommand(next);
}

// Opens the dialog on m_rec and acts on its result: a mode to gather points in, the grid setup, or
// the end of the tool. Choosing a mode returns to the event loop, and the later clicks call this
// again when they have what they need.
void VCKOpCoordManage::RunCoordDialog() {
    for (;;) {
        CDlgCoordManage dlg(m_pDoc);
        dlg.SetCoordSystem(m_rec);
        const int r = Dialogs() ? Dialogs()->Run(dlg) : IDCANCEL;
        dlg.Finish(r);
        // The record is read back whatever the result, so values edited in the dialog are still
        // there when it reopens after the clicks.
        m_rec = dlg.GetCoordSystem();
        // A newly chosen mode must begin at its first step, not at the one the previous mode
        // stopped at.
        GoTo(Step::First);
        switch (dlg.m_nResult) {
            case 3:
            case 4:
            case 5:
                // Results 3, 4 and 5 become modes 1 (measure), 2 (pick the origin) and 3 (three
                // points).
                m_nMode = dlg.m_nResult - 2;
                SetCursor(CoordModeCursor(m_nMode));
                Redraw();
                return;
            case 0:
                if (m_nKind == 1) {
                    EndTool();
                    return;
                }
                if (RunGridSetup()) {
                    Redraw();
                    return;
                }
                break;  // the coordinate dialog again
            default:
                EndTool();
                return;
        }
    }
}

// Asks for the spacing, computes the grid and shows the list. Cancelling the list leads back to
// the spacing, cancelling the spacing returns FALSE to the coordinate dialog, and TRUE means the
// nodes are now being indicated.
BOOL VCKOpCoordManage::RunGridSetup() {
    m_nMode = 0;
    m_bGridInput = 0;
    if (!m_pDoc || !Dialogs()) return FALSE;
    for (;;) {
        CDlgGridSpacing spacing(m_pDoc);
        const int r = Dialogs()->Run(spacing);
        if (r != IDOK) return FALSE;
        spacing.Finish(r);
        m_pDoc->ComputeGridLines();
        CDlgGridCorrection list(m_pDoc, m_pView);
        if (Dialogs()->Run(list) == IDOK && StartGridInput()) return TRUE;
        // The grid is switched off and the views refreshed before the spacing is asked again, so
        // the rejected grid does not stay on show.
        m_pDoc->m_bGridValid = 0;
        m_pDoc->UpdateAllViews();
    }
}

BOOL VCKOpCoordManage::StartGridInput() {
    if (!m_pDoc) return FALSE;
    // Built anew each time, since the list dialog may have taken labels off points.
    BuildNodes();
    // Without a node there is nothing to indicate and nothing to warp.
    if (m_nodes.empty()) return FALSE;
    m_pDoc->m_bGridValid = 1;
    m_nCurrent = 0;
    // Passing true makes this node's zoom the reference that later nodes are compared with.
    PositionView(0, true);
    SetCursor(kCursorGridNode);
    m_bGridInput = 1;
    return TRUE;
}

// Copies the labelled points in document order. WriteBackNodes relies on that order to find each
// copy's original.
void VCKOpCoordManage::BuildNodes() {
    m_nodes.clear();
    if (!m_pDoc) return;
    for (const CGridPoint& g : m_pDoc->m_gridPoints)
        if (g.m_bShowLabel) m_nodes.push_back(g);
}

// Pairs the k-th labelled point with the k-th node, so the labels must be the ones BuildNodes saw.
void VCKOpCoordManage::WriteBackNodes() {
    if (!m_pDoc) return;
    size_t k = 0;
    for (CGridPoint& g : m_pDoc->m_gridPoints)
        if (g.m_bShowLabel && k < m_nodes.size()) g = m_nodes[k++];
}

void VCKOpCoordManage::PositionView(int node, bool first) {
    if (!m_pView || !m_pDoc || node < 0 || node >= static_cast<int>(m_nodes.size())) return;
    const CGridPoint& g = m_nodes[static_cast<size_t>(node)];
    // Grid spacings are metres in the field and the scale brings them to paper: 100 m at 1/500 is
    // 100000 mm * 0.002 = 200 mm. The rectangle is one grid cell in size, centred on the node.
    const double ratio =
        m_pDoc->m_nScaleDen ? double(m_pDoc->m_nScaleNum) / m_pDoc->m_nScaleDen : 1.0;
    double w = UnitToMm(UNIT_M, m_pDoc->m_nGridX, 1.0) * ratio;
    double h = UnitToMm(UNIT_M, m_pDoc->m_nGridY, 1.0) * ratio;
    if (!first && m_dNodeZoom > 0 && m_pView->m_dZoom > 0) {
        // The user's own zoom since the first node holds.
        const double f = m_dNodeZoom / m_pView->m_dZoom;
        w *= f;
        h *= f;
    }
    m_pView->ZoomToRect(CDPoint(g.m_dDocX - w / 2, g.m_dDocY - h / 2),
                        CDPoint(g.m_dDocX + w / 2, g.m_dDocY + h / 2));
    // Read after ZoomToRect, so that it holds the zoom the view really took for the first node.
    if (first) m_dNodeZoom = m_pView->m_dZoom;
}

int VCKOpCoordManage::RunGridList() {
    CDlgGridCorrection list(m_pDoc, m_pView);
    return Dialogs() ? Dialogs()->Run(list) : IDCANCEL;
}

// Stores the click as the recorded place of the current node, in document and in survey
// coordinates, and moves the view to the next node. The click on the last node opens the list and,
// once that is confirmed, runs the correction and ends the tool.
void VCKOpCoordManage::IndicateNode(const CDPoint& p) {
    if (m_nCurrent >= static_cast<int>(m_nodes.size())) return;
    SetLastPoint(p);
    CGridPoint& g = m_nodes[static_cast<size_t>(m_nCurrent)];
    g.m_dRecordedX = p.x;
    g.m_dRecordedY = p.y;
    int s[2] = {0, 0};
    m_pDoc->DocToSurvey(p, s);
    g.m_nRecordedSurveyX = s[0];
    g.m_nRecordedSurveyY = s[1];
    g.m_bRecorded = 1;
    ++m_nCurrent;
    if (m_nCurrent < static_cast<int>(m_nodes.size())) {
        PositionView(m_nCurrent, false);
        return;
    }
    // The list dialog reads the document's grid points, not m_nodes, so the recorded places must
    // be written back before it opens.
    WriteBackNodes();
    if (m_pView) m_pView->SaveRestoreZoom(TRUE);
    if (RunGridList() != IDOK) {
        // The last node may be indicated again.
        m_nCurrent = static_cast<int>(m_nodes.size()) - 1;
        return;
    }
    m_bGridInput = 0;
    // Points deleted in the list have lost their label; building the nodes again keeps them out of
    // the warp.
    BuildNodes();
    ApplyCorrection();
    m_pDoc->m_bGridValid = 0;
    m_pDoc->UpdateAllViews();
    const int running = GetManager() ? GetManager()->GetCurrentCommandId() : 0;
    // When another command is running, that command is posted again instead of the default
    // selection, and this tool only marks itself as ended.
    if (running != kCmdGridCorrection && running != 0) {
        if (CToolShell* sh = Shell()) sh->PostCommand(static_cast<UINT>(running));
        m_bEnded = 1;
    } else {
        EndTool();
    }
}

// Warps the active layer so that each recorded place moves to its node's computed place. Both sets
// are converted from millimetres to pixels first, and src[i] and dst[i] must belong to the same
// node.
void VCKOpCoordManage::ApplyCorrection() {
    CRasterLayer* layer = m_pDoc->ActiveLayer();
    if (!layer || m_nodes.empty()) return;
    m_pDoc->SetModifiedFlag();
    CToolShell* shell = Shell();
    // Each way out from here on has to switch the wait cursor off again.
    if (shell) shell->SetWaitCursor(TRUE);
    std::vector<CDPoint> src(m_nodes.size()), dst(m_nodes.size());
    for (size_t i = 0; i < m_nodes.size(); ++i) {
        m_pDoc->MmToPixel(CDPoint(m_nodes[i].m_dRecordedX, m_nodes[i].m_dRecordedY), &src[i]);
        m_pDoc->MmToPixel(CDPoint(m_nodes[i].m_dDocX, m_nodes[i].m_dDocY), &dst[i]);
    }
    // Nodes the warp cannot use (two in one place, one outside the raster or on its
    // corner) would reload the raster unwarped under an undo step that takes back
    // nothing: the user is told instead and nothing is recorded.
    std::vector<G_POINT> from(m_nodes.size());
    for (size_t i = 0; i < m_nodes.size(); ++i) from[i] = G_POINT{src[i].x, src[i].y};
    double w = 0, h = 0;
    layer->GetSize(&w, &h);
    // A blank raster has nothing to warp: the check of the points and the warp are both skipped,
    // and the step counts as done.
    const bool blank = CRasterLayer::IsRasterBlank(layer) != 0;
    if (!blank && !WarpPointsUsable(from.data(), static_cast<std::uint32_t>(from.size()), w, h)) {
        if (shell) {
            shell->SetWaitCursor(FALSE);
            shell->MessageBox(kMsgCannotWarp, MB_ICONEXCLAMATION);
        }
        return;
    }
    // The whole layer is selected for the warp, and the selection is cleared again whether or not
    // the undo step could begin.
    layer->SelectAll(0, 0);
    if (m_pDoc->m_undo.Begin(kUndoGridCorrection, nullptr, 1)) {
        const int warped =
            blank || layer->WarpByControlPoints(src.data(), dst.data(),
                                                static_cast<unsigned>(m_nodes.size()));
        m_pDoc->ClearSelection(FALSE);
        m_pDoc->m_undo.End(warped);
        if (!warped && shell) shell->MessageBox(kMsgCannotWarp, MB_ICONEXCLAMATION);
    } else {
        m_pDoc->ClearSelection(FALSE);
    }
    if (shell) shell->SetWaitCursor(FALSE);
}

// Reached by stepping back from the first node. The list comes first, then the spacing if the list
// is cancelled; a new spacing recomputes the grid and starts the round again, and cancelling that
// too ends in the coordinate dialog.
void VCKOpCoordManage::RestartGrid() {
    for (;;) {
        // The recorded marks are cleared, so the list shows just the target coordinates for every
        // row.
        for (CGridPoint& g : m_pDoc->m_gridPoints) g.m_bRecorded = 0;
        if (RunGridList() == IDOK && StartGridInput()) return;
        m_bGridInput = 0;
        CDlgGridSpacing spacing(m_pDoc);
        const int r = Dialogs() ? Dialogs()->Run(spacing) : IDCANCEL;
        if (r != IDOK) break;
        spacing.Finish(r);
        m_pDoc->ComputeGridLines();
    }
    RunCoordDialog();
}

bool VCKOpCoordManage::OnPoint(const CToolEvent& e) {
    if (m_bEnded || !m_pDoc) return false;
    const CDPoint p = e.snapped;
    if (m_bGridInput && m_nKind != 1) {
        IndicateNode(p);
        return true;
    }
    if (m_nMode == 1) {
        SetLastPoint(p);
        if (At(Step::First)) {
            m_ptFirst = m_ptSecond = p;
            GoTo(Step::Second);
            return true;
        }
        m_ptSecond = p;
        if (Distinct(m_ptFirst, m_ptSecond) && (e.flags & MK_CONTROL)) {
            SnapToAngleStep(m_ptFirst, &m_ptSecond, Settings().m_dLineDeg);
            SetLastPoint(m_ptSecond);
        }
        double measured = 0, real = 0;
        // A cancelled answer is not told apart here: the distances the dialog held still set the
        // scale.
        AskRealDistance(this, PointDistance(m_ptFirst, m_ptSecond), &measured, &real);
        GoTo(Step::First);
        int num = 1, den = 1;
        // One side of the ratio stays 1. Measured 100 against real 50000 gives 50000 / 100 + 0.5 =
        // 500.5, cut to 500, so the scale is 1/500. Both sides are capped at 32000, and a distance
        // that is not positive leaves 1/1.
        if (measured > 0 && real > 0) {
            if (measured >= real) {
                num = static_cast<int>(std::min(measured / real, 32000.0));
            } else {
                den = static_cast<int>(std::min(real / measured + 0.5, 32000.0));
            }
        }
        if (num <= 0 || den <= 0) num = den = 1;
        m_rec.m_nScaleNum = num;
        m_rec.m_nScaleDen = den;
        Redraw();
        RunCoordDialog();
        return true;
    }
    // A single click is enough for the origin, so the dialog reopens at once with it.
    if (m_nMode == 2) {
        SetLastPoint(p);
        m_ptFirst = m_ptSecond = p;
        m_rec.m_dOriginX = p.x;
        m_rec.m_dOriginY = p.y;
        RunCoordDialog();
        return true;
    }
    // Three points (and the coordinate mode outside the grid input).
    switch (StepIs<Step>()) {
        case Step::First:
            SetLastPoint(p);
            // All three points start at the click, so the line has no length until the mouse
            // moves.
            m_ptFirst = m_ptSecond = m_ptThird = p;
            m_rec.m_dOriginX = p.x;
            m_rec.m_dOriginY = p.y;
            GoTo(Step::Second);
            Redraw();
            return true;
        case Step::Second:
            m_ptSecond = p;
            if (Distinct(m_ptFirst, m_ptSecond) && (e.flags & MK_CONTROL))
                SnapToAngleStep(m_ptFirst, &m_ptSecond, Settings().m_dLineDeg);
            SetLastPoint(m_ptSecond);
            // Two equal points give no direction: the second is asked again.
            if (!Distinct(m_ptFirst, m_ptSecond)) return true;
            m_rec.m_dAngle = AngleOfLine(m_ptFirst, m_ptSecond);
            // Starting the third point on the x axis makes its distance zero, so Draw shows no y
            // side until the mouse moves.
            m_ptThird = m_ptSecond;
            GoTo(Step::Third);
            Redraw();
            return true;
        default:
            // The third point is where the last mouse move left it.
            m_rec.m_bFlip = ArcSweepAngle(m_ptFirst, m_ptSecond, m_ptThird) >= M_PI ? 1 : 0;
            Redraw();
            RunCoordDialog();
            return true;
    }
}

bool VCKOpCoordManage::OnBack(const CToolEvent&) {
    if (m_bEnded || !m_pDoc) return false;
    if (m_bGridInput && m_nKind != 1) {
        if (m_nCurrent > 0) {
            // The earlier recording of this node stays in place until a new click overwrites it.
            --m_nCurrent;
            PositionView(m_nCurrent, false);
        } else {
            m_bGridInput = 0;
            RestartGrid();
        }
        return true;
    }
    if (m_nMode == 1) {
        if (At(Step::First))
            RunCoordDialog();
        else
            GoTo(Step::First);
        return true;
    }
    // Picking has one step, and the first of the three points has none before it, so both return
    // to the dialog; later steps go back by one.
    if (m_nMode == 2 || At(Step::First)) {
        RunCoordDialog();
        return true;
    }
    GoBack();
    return true;
}

bool VCKOpCoordManage::OnMove(const CToolEvent& e) {
    if (m_bGridInput || m_nMode == 0) {
        SetCursor(kCursorGridNode);
        return true;
    }
    // Here the end of the line follows the pointer without the angle step, which OnPoint applies
    // when the click comes with Ctrl held.
    if (m_nMode == 1 || At(Step::Second))
        m_ptSecond = e.snapped;
    else if (m_nMode == 3 && At(Step::Third))
        m_ptThird = e.snapped;
    return true;
}

bool VCKOpCoordManage::OnTyped() { return TypedPointAsClick(); }

// ---- the grid list --------------------------------------------------------------------------------

namespace {
// The buttons that move the view while the list is open: control id, text, view command.
struct GridViewButton {
    int id;
    const char* label;
    UINT command;
};
constexpr GridViewButton kGridViewButtons[] = {
    {4090, "←", kCmdScrollLeft},  {4089, "↑", kCmdScrollUp}, {4088, "↓", kCmdScrollDown},
    {4091, "→", kCmdScrollRight}, {4092, "＋", kCmdZoomIn},  {4093, "－", kCmdZoomOut},
    {4094, "Ｆ", kCmdViewAll},
};
}  // namespace

// Fill has to run first, because the list field and the state of the delete button are both taken
// from m_rows.
CDlgGridCorrection::CDlgGridCorrection(CQvelDoc* doc, CQvelView* view)
    : m_pDoc(doc), m_pView(view) {
    Fill();
    AddChoice(kFieldGridList, "ﾎﾟｲﾝﾄ  既存点  →  移動先点", &m_nRow, m_rows);
    CDlgField& del = Add(CDlgField{});
    del.id = kFieldGridDelete;
    del.kind = CDlgField::Button;
    del.label = "削除";
    // The last row cannot be deleted, since grid input needs at least one node.
    del.enabled = m_rows.size() > 1;
    for (const GridViewButton& b : kGridViewButtons) {
        CDlgField& f = Add(CDlgField{});
        f.id = b.id;
        f.kind = CDlgField::Button;
        f.label = b.label;
        f.group = "表示";
        f.enabled = view != nullptr;
    }
}

CViewWindow* CDlgGridCorrection::WheelView() const {
    return m_pView ? m_pView->GetWindow() : nullptr;
}

// Makes one row for each labelled point, in document order, so a row index is also the count of
// labelled points before it; OnChanged depends on that to find the point.
void CDlgGridCorrection::Fill() {
    m_rows.clear();
    if (!m_pDoc) return;
    for (const CGridPoint& g : m_pDoc->m_gridPoints) {
        if (!g.m_bShowLabel) continue;
        char row[160];
        if (g.m_bRecorded)
            std::snprintf(row, sizeof row, "%d  %d, %d  →  %d, %d", g.m_nNo, g.m_nRecordedSurveyX,
                          g.m_nRecordedSurveyY, g.m_nSurveyX, g.m_nSurveyY);
        else
            std::snprintf(row, sizeof row, "%d  →  %d, %d", g.m_nNo, g.m_nSurveyX, g.m_nSurveyY);
        m_rows.emplace_back(row);
    }
}

bool CDlgGridCorrection::OnChanged(int field) {
    // The view buttons act on the view at once, with the list still open.
    for (const GridViewButton& b : kGridViewButtons)
        if (b.id == field && m_pView) m_pView->OnCommand(b.command);
    if (field == kFieldGridDelete && m_pDoc && m_rows.size() > 1 && m_nRow >= 0 &&
        m_nRow < static_cast<int>(m_rows.size())) {
        int k = 0;
        for (CGridPoint& g : m_pDoc->m_gridPoints) {
            if (!g.m_bShowLabel) continue;
            // k counts labelled points only. With labels 1, 0, 1, 1 and row 1 selected, the second
            // point is skipped and the third loses its label. The point itself stays in
            // m_gridPoints.
            if (k++ == m_nRow) {
                g.m_bShowLabel = 0;
                break;
            }
        }
        Fill();
        // After the bottom row is deleted the selection moves up to the new last row.
        if (m_nRow >= static_cast<int>(m_rows.size())) m_nRow = static_cast<int>(m_rows.size()) - 1;
        m_pDoc->UpdateAllViews();
    }
    if (CDlgField* list = Field(kFieldGridList)) list->items = m_rows;
    if (CDlgField* del = Field(kFieldGridDelete)) del->enabled = m_rows.size() > 1;
    return true;
}
