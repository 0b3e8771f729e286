/*
 * Runs the tools of one document: a main tool and, on top of it, a temporary one that takes the
 * commands and mouse events until it ends and the main tool resumes. A command goes to the current
 * tool first, then to its row in the command table, and last to the tool factory, which makes the
 * tool that replaces the running one. A mouse event is turned into a document point, snapped by
 * the tool's own flags and handed to one of its handlers, with feedback, busy state and refresh
 * framed around the call. The snap result of the last tracked point decides whether the next press
 * counts.
 */
#include "tools/framework/cmdmanager.h"

#include "document/docengines.h"
#include "platform/cmdids.h"
#include "tools/dimensions/coordtool.h"

#include "dialogs/settingsdlg.h"
#include "dialogs/tooldlgs.h"
#include "document/cmdrow.h"
#include "document/convdriver.h"
#include "document/docengines.h"
#include "platform/cp932.h"
#include "platform/msgbox.h"
#include "settings/settings.h"
#include "tools/dimensions/coordtool.h"
#include "tools/dimensions/dimension.h"
#include "tools/editing/measurechange.h"
#include "tools/editing/polyedit.h"
#include "tools/framework/cmdbar.h"
#include "tools/framework/operate.h"
#include "tools/selection/propsheet.h"
#include "tools/selection/seledit.h"
#include "view/view.h"

namespace {

// Both ends belong to the range, so the first and last ids of a command block match too.
bool InRange(int id, int lo, int hi) { return id >= lo && id <= hi; }

}  // namespace

// The services are copied, so the caller's struct need not outlive the call. Missing engines come
// from the document and missing settings from the application; the shell, command bar and dialogs
// may stay null, which is why they are tested before use.
COpCmdManager::COpCmdManager(CQvelDoc* doc, const CToolServices* services, CToolFactory factory)
    : m_pDoc(doc), m_factory(std::move(factory)) {
    if (services) m_services = *services;
    if (!m_services.engines && doc) m_services.engines = &doc->Engines();
    if (!m_services.settings) m_services.settings = &AppSettings();
}

COpCmdManager::~COpCmdManager() {
    // The tools go without End: their feedback goes with the windows.
    m_pTemp.reset();
    // The temporary tool goes before the main tool it was stacked on.
    m_pMain.reset();
}

// Null for a null document, and also when the document's command manager is of another class or
// not set, since the dynamic_cast then fails.
COpCmdManager* COpCmdManager::Of(const CQvelDoc* doc) {
    return doc ? dynamic_cast<COpCmdManager*>(doc->GetCommandManager()) : nullptr;
}

// The temporary tool hides the main one: while it runs, events and commands reach it alone. Null
// when neither runs.
VCKOperate* COpCmdManager::GetCurrentOperation() const {
    return m_pTemp ? m_pTemp.get() : m_pMain.get();
}

int COpCmdManager::GetCurrentCommandId() const {
    if (m_pTemp) return m_pTemp->GetCommandId();
    if (m_pMain) return m_pMain->GetCommandId();
    return 0;
}

BOOL COpCmdManager::IsGuideToolActive() const {
    return InRange(GetCurrentCommandId(), kCmdGuideFirst, kCmdGuideLast);
}

// Without a command bar the mode is 0.
int COpCmdManager::GetCoordinateMode() const {
    return m_services.commandBar ? m_services.commandBar->GetCoordMode() : 0;
}

// A zero id or a cursor that does not load leaves the document's present cursor in place.
void COpCmdManager::SetDocumentCursor(UINT id) {
    if (!id || !m_pDoc || !m_services.shell) return;
    if (void* c = m_services.shell->LoadCursor(id)) m_pDoc->m_hCursor = c;
}

// ---- tool life ------------------------------------------------------------------------------------

BOOL COpCmdManager::CreateOperation(int id, BOOL temporary) {
    if (!m_pDoc) return FALSE;
    UINT cursor = 0;
    // An id that yields no tool gives null here, which StartOperation refuses before it ends
    // anything, so the running tools stay.
    std::unique_ptr<VCKOperate> tool = m_factory.Make(id, &cursor);
    // The default selection runs under the object selection's id, so that what asks for
    // a running selection tool finds it either way.
    if (id == kCmdDefaultSelect && tool) id = kCmdSelectObject;
    return StartOperation(std::move(tool), id, cursor, temporary);
}

// Takes ownership of the tool and puts it in the temporary or the main place. FALSE means this
// tool is not running; after a refused main tool the default selection may be running instead, so
// a caller that goes on to change the document has to test the result first.
BOOL COpCmdManager::StartOperation(std::unique_ptr<VCKOperate> tool, int id, UINT cursorId,
                                   BOOL temporary) {
    if (!tool) return FALSE;
    // A lock text left by the previous tool would keep the bar's options disabled for the new one.
    if (m_services.commandBar) m_services.commandBar->SetLockMessage(nullptr);
    // The old temporary tool ends without resuming the main tool, which is about to be covered or
    // replaced; resuming it would set its feedback, prompt and cursor for nothing.
    EndOperation(TRUE, FALSE);
    tool->SetManager(this);
    if (temporary) {
        if (m_pMain) m_pMain->ToggleRubberBand();
        // The tool is stored before Start, so GetCurrentOperation already returns it while it
        // starts.
        m_pTemp = std::move(tool);
        m_nTempId = id;
        m_nTempCursor = cursorId;
        if (!m_pTemp->Start(m_pDoc, id)) {
            // A refused start leaves nothing running on top: the main tool comes back.
            EndOperation(TRUE, TRUE);
            return FALSE;
        }
        m_pTemp->Refresh(TRUE);
    } else {
        // The old main tool gets its End before the new one takes its place; assigning over it
        // would destroy it without End.
        EndOperation(FALSE, FALSE);
        m_pMain = std::move(tool);
        m_nMainId = id;
        m_nMainCursor = cursorId;
        m_pMain->Refresh(TRUE);
        if (!m_pMain->Start(m_pDoc, id)) {
            // A tool that cannot work must not keep running without its document: it
            // goes, and the program falls back to the default selection.
            m_pMain.reset();
            m_nMainId = 0;
            m_nMainCursor = 0;
            // The id test stops a loop: the default selection runs as kCmdSelectObject, so if its
            // own start is refused no further fallback is tried. For another tool, say a drawing
            // tool, the fallback is a complete nested start that sets its own ids and cursor.
            if (id != kCmdDefaultSelect && id != kCmdSelectObject) StartDefaultSelection();
            // Does nothing when the fallback selection started; otherwise the bar and status line
            // are set to show that no tool runs.
            ShowNoTool();
            return FALSE;
        }
        m_pMain->Refresh(TRUE);
    }
    // Reached only after a successful start, so a refused tool does not leave its cursor behind.
    SetDocumentCursor(cursorId);
    return TRUE;
}

// Ends one of the two places. resume counts only for the temporary one: it brings the main tool's
// feedback, prompt and cursor back, or shows the empty state when there is no main tool. Ending an
// empty place is allowed and just clears its id and cursor.
void COpCmdManager::EndOperation(BOOL temporary, BOOL resume) {
    if (temporary) {
        if (m_pTemp) {
            m_pTemp->End();
            m_pTemp.reset();
        }
        m_nTempId = 0;
        m_nTempCursor = 0;
        if (resume && m_pMain && m_nMainId != 0) {
            m_pMain->ToggleRubberBand();
            m_pMain->Refresh(TRUE);
            SetDocumentCursor(m_nMainCursor);
        } else if (resume) {
            ShowNoTool();
        }
        return;
    }
    if (m_pMain) {
        m_pMain->End();
        m_pMain.reset();
    }
    m_nMainId = 0;
    m_nMainCursor = 0;
}

// Returns at once while a tool is current, so callers need not check that first.
void COpCmdManager::ShowNoTool() {
    if (GetCurrentOperation()) return;
    if (m_services.commandBar) m_services.commandBar->Rebuild(FALSE, m_pDoc);
    if (m_services.shell) m_services.shell->SetStatusText("ﾚﾃﾞｨ");
}

// Starts a tool that works on vectors and moves the document there. The start comes first: when it
// is refused, selection, mode and undo stay as they were. It also means that the tool's Start
// still sees the old selection, which is cleared only afterwards.
BOOL COpCmdManager::StartDrawingTool(int id, BOOL temporary) {
    if (!CreateOperation(id, temporary)) return FALSE;
    const BOOL deselected = m_pDoc->ClearSelection(FALSE);
    if (m_pDoc->m_nVectorMode == 0) {
        // Only a selection dropped in raster mode resets the undo step; in vector mode the step
        // stays.
        if (deselected) m_pDoc->m_undo.Reset();
        m_pDoc->m_nVectorMode = 1;
        RedrawAllViews(m_pDoc, 0, nullptr);
    } else if (deselected) {
        // Already in vector mode, the views need a redraw only when a selection disappeared.
        RedrawAllViews(m_pDoc, 0, nullptr);
    }
    return TRUE;
}

void COpCmdManager::StartDefaultSelection() { CreateOperation(kCmdDefaultSelect, FALSE); }

// Reaches the main tool even while a temporary one covers it, and does nothing unless that tool is
// a dimension. A negative direction steps down; zero counts as up.
void COpCmdManager::StepDimensionNumber(int direction) {
    auto* tool = dynamic_cast<VCKOpDimension*>(GetMainOperation());
    if (!tool) return;
    if (direction < 0)
        tool->StepNumberDown();
    else
        tool->StepNumberUp();
}

// ---- commands --------------------------------------------------------------------------------------

BOOL COpCmdManager::IsOwnCommand(int id) {
    if (id == kCmdEndTemporary || id == kCmdRadiusChange) return TRUE;
    const CCommand* row = FindCommand(static_cast<UINT>(id));
    return row && row->own;
}

void COpCmdManager::OnZoomRect() {
    // Started as temporary so that the main tool resumes afterwards. Asking again while it runs in
    // either place does not restart it.
    if (m_nMainId != kCmdZoomRect && m_nTempId != kCmdZoomRect) CreateOperation(kCmdZoomRect, TRUE);
}

// The result tells whether the command was taken, not whether the tool started: FALSE only when
// the factory lacks the tool. OnClipboardCopy answers in the same way.
BOOL COpCmdManager::OnRasterErase() {
    if (!m_factory.Has(kCmdRasterErase)) return FALSE;
    CreateOperation(kCmdRasterErase, TRUE);
    return TRUE;
}

BOOL COpCmdManager::OnClipboardCopy() {
    if (!m_factory.Has(kCmdClipboardCopy)) return FALSE;
    CreateOperation(kCmdClipboardCopy, FALSE);
    // The selection is cleared after the tool's Start, so Start can still read it.
    if (m_pDoc) m_pDoc->ClearSelection(TRUE);
    return TRUE;
}

BOOL COpCmdManager::OnCmdMsg(UINT uid, int code) {
    // Declared first and so destroyed last: the scope on the document's engines covers the tool's
    // answer, the row handlers and the starts below. The update, draw, mouse and key entry points
    // open it in the same way.
    const CDocEngineScopeIf bound(m_services.engines);
    // Only the current tool is asked. A main tool covered by a temporary one does not see the
    // command.
    if (m_pTemp) {
        if (m_pTemp->OnCmdMsg(uid, code)) return TRUE;
    } else if (m_pMain && m_pMain->OnCmdMsg(uid, code)) {
        return TRUE;
    }
    // Other codes are for the tool alone; the manager carries out only plain commands, code 0.
    if (code != 0) return FALSE;
    const int id = static_cast<int>(uid);
    // The two without a row, which no user meets: a temporary tool's end, sent by the
    // tools, and the radius change, which is never offered.
    if (uid == kCmdEndTemporary) {
        EndOperation(TRUE, TRUE);
        return TRUE;
    }
    if (uid == kCmdRadiusChange) return TRUE;
    // A handler that returns FALSE does not end the search: the id goes on to the tool starts
    // below.
    if (const CCommand* row = FindCommand(uid); row && row->own && row->own(*this, *row))
        return TRUE;
    // Must come before the general starts: these ids need extra steps around the start, and
    // m_factory.Has(id) further down would start them without those steps.
    if (OnToolCommand(id)) return TRUE;
    if (InRange(id, kCmdDrawFirst, kCmdDrawLast)) {
        StartDrawingTool(id, FALSE);
        return TRUE;
    }
    if (InRange(id, kCmdGuideFirst, kCmdGuideLast)) {
        // Guides are switched on before the tool starts, so that what it draws is not hidden. The
        // flag is absent without a document.
        if (int* show = m_pDoc ? m_pDoc->GetShowGuideFlag() : nullptr) *show = 1;
        StartDrawingTool(id, FALSE);
        return TRUE;
    }
    // The last resort is a plain start that leaves selection and mode alone. The command counts as
    // handled even when the tool refuses to start.
    if (InRange(id, kCmdSelectFirst, kCmdSelectLast) || m_factory.Has(id)) {
        CreateOperation(id, FALSE);
        return TRUE;
    }
    return FALSE;
}

// ---- update rules ----------------------------------------------------------------------------------

namespace {

// The manager's rule of a command: its row's. The radius change has no row and is never
// offered.
EnableRule RuleOf(UINT id) {
    if (id == kCmdRadiusChange) return EnableRule::Never;
    const CCommand* row = FindCommand(id);
    return row ? row->enable : EnableRule::None;
}

}  // namespace

// Answers whether a command is offered and marked; the current tool may answer first. Asking can
// also change the state: the rules for transforms and raster selections start the default
// selection when their running tool has lost what it worked on.
BOOL COpCmdManager::OnUpdateCommand(UINT uid, BOOL* enabled, BOOL* checked) {
    const CDocEngineScopeIf bound(m_services.engines);
    BOOL en = TRUE, ck = FALSE;
    // Either pointer may be null; a local then takes the value, so the rules below can write
    // without testing.
    if (!enabled) enabled = &en;
    if (!checked) checked = &ck;
    if (VCKOperate* t = GetCurrentOperation(); t && t->OnUpdateCommand(uid, enabled, checked))
        return TRUE;
    if (!m_pDoc) return FALSE;
    const int id = static_cast<int>(uid);
    // Read before the rules run. The two rules that may switch tools ask GetCurrentCommandId again
    // for the mark, as this value could name a tool that has just ended.
    const int running = GetCurrentCommandId();
    const BOOL vector = m_pDoc->m_nVectorMode != 0;
    CRasterLayer* layer = m_pDoc->ActiveLayer();
    const BOOL rasterInk = !CRasterLayer::IsRasterBlank(layer);
    // Also for the commands the document answers: its rules leave the mark of most alone.
    *checked = running == id;
    switch (RuleOf(uid)) {
        case EnableRule::None:
            return FALSE;
        case EnableRule::Always:
            *enabled = TRUE;
            break;
        case EnableRule::Never:
            *enabled = FALSE;
            break;
        case EnableRule::SelectionTool: {
            // The default selection's command stands for the object selection it runs.
            const int own = uid == kCmdDefaultSelect ? kCmdSelectObject : id;
            *checked = running == own;
            // In raster mode each selection tool is offered once the layer has ink. In vector mode
            // only the object and cross selections are, and only when the document has elements.
            if (!vector)
                *enabled = rasterInk;
            else
                *enabled = (own == kCmdSelectObject || own == kCmdSelectCross) &&
                           !m_pDoc->m_elements.IsEmpty(FALSE);
            break;
        }
        // OnUpdateTransformCommand may replace the running tool, so the mark is worked out after
        // it.
        case EnableRule::Transform:
            *enabled = OnUpdateTransformCommand(id);
            *checked = GetCurrentCommandId() == id;
            break;
        // The test of m_nTempId keeps the command enabled while its own tool runs, even if the
        // erasing leaves the layer blank.
        case EnableRule::RasterErase:
            *enabled = m_nTempId == id || (!vector && rasterInk);
            break;
        case EnableRule::Elements:
            *enabled = !m_pDoc->m_elements.IsEmpty(FALSE);
            break;
        case EnableRule::RasterInk:
            *enabled = rasterInk;
            break;
        case EnableRule::RasterModeInk:
            *enabled = !vector && rasterInk;
            break;
        case EnableRule::RasterSelection:
            *enabled = CRasterLayer::HasSelection(layer) ? TRUE : FALSE;
            // The main tool of this command has nothing left to work on, so the selection takes
            // over. Not while a temporary tool runs: starting a main tool would end it in the
            // middle of its work.
            if (!*enabled && m_nMainId == id && !m_pTemp) StartDefaultSelection();
            *checked = GetCurrentCommandId() == id;
            break;
        case EnableRule::VectorSelection:
            *enabled = m_pDoc->m_selInfo.m_nSelTotal > 0;
            break;
        case EnableRule::SurveyRaster:
            *enabled = Settings().m_nSurveyMode && !vector && rasterInk;
            break;
        case EnableRule::FilterMode:
            *enabled = TRUE;
            *checked = m_pDoc->m_nFilterMode != 0;
            break;
        case EnableRule::VectorMode:
            *enabled = TRUE;
            *checked = vector;
            break;
        case EnableRule::RasterMode:
            *enabled = TRUE;
            *checked = !vector;
            break;
    }
    return TRUE;
}

// ---- document commands -----------------------------------------------------------------------------

namespace {

// The size filter of a document goes off: its speckle selection is dropped.
void FilterOff(CQvelDoc* doc, const CAppSettings& s) {
    if (!doc->m_nFilterMode) return;
    if (CRasterLayer* layer = doc->ActiveLayer())
        layer->SelectSpeckles(FALSE, s.m_dSpeckleWidth * doc->m_dDotsPerMmX,
                              s.m_dSpeckleHeight * doc->m_dDotsPerMmY);
    // Cleared even without an active layer, so the flag does not outlive a layer that has gone.
    doc->m_nFilterMode = 0;
}

}  // namespace

// Toggles the size filter. In vector mode only the flag changes; in raster mode the speckles are
// selected or dropped as well, and the flag follows only if that succeeds. Switching on also ends
// tools that do not go with it.
void COpCmdManager::OnFilterSelect() {
    CQvelDoc* doc = m_pDoc;
    if (!doc) return;
    if (doc->ClearSelection(FALSE)) {
        RedrawAllViews(doc, 0, nullptr);
        doc->m_undo.Reset();
    }
    // Only when the filter is about to go on; switching it off leaves the other documents alone.
    if (!doc->m_nFilterMode && m_services.shell) {
        // One document filters at a time: the others drop their raster selection, their
        // undo step and their filter.
        for (CQvelDoc* other : m_services.shell->OpenDocuments()) {
            if (!other || other == doc) continue;
            if (other->ClearSelection(FALSE)) RedrawAllViews(other, 0, nullptr);
            other->m_undo.Reset();
            FilterOff(other, Settings());
        }
    }
    // Worked out before the flag is written, as both branches and the tool check below depend on
    // the new state.
    const int on = doc->m_nFilterMode ? 0 : 1;
    if (doc->m_nVectorMode) {
        doc->m_nFilterMode = on;
    } else {
        CRasterLayer* layer = doc->ActiveLayer();
        // On failure the flag keeps its old value, so it does not claim a speckle selection that
        // was not made. The selection dropped above stays dropped.
        if (!layer || !layer->SelectSpeckles(on, Settings().m_dSpeckleWidth * doc->m_dDotsPerMmX,
                                             Settings().m_dSpeckleHeight * doc->m_dDotsPerMmY))
            return;
        doc->m_nFilterMode = on;
    }
    if (on) {
        doc->m_nSelectMode = 0;
        const int running = GetCurrentCommandId();
        // The rectangle and polygon selections may go on beside the filter; another tool is ended.
        if (running != 0 && running != kCmdSelectRect && running != kCmdSelectPolygon) {
            // Temporary first and without resume, or the main tool would be shown again just
            // before it ends.
            EndOperation(TRUE, FALSE);
            EndOperation(FALSE, FALSE);
            doc->m_hCursor = nullptr;
            if (doc->m_nVectorMode) ShowNoTool();
        }
    }
    RedrawAllViews(doc, 0, nullptr);
}

// The survey mode decides the dialog: the plain scale dialog, which may ask for a measurement on
// the drawing, or the coordinate dialog. Each can hand over to a tool that gathers points once the
// dialog has closed.
void COpCmdManager::OnScaleSetting() {
    CQvelDoc* doc = m_pDoc;
    CDialogService* dialogs = m_services.dialogs;
    if (!doc || !dialogs) return;
    if (!Settings().m_nSurveyMode) {
        CDlgScale dlg(doc);
        const int r = dialogs->Run(dlg);
        // Finish gets the result before the members of the dialog are read; m_bMeasure and
        // m_nResult are tested only afterwards.
        dlg.Finish(r);
        if (dlg.m_bMeasure)
            StartOperation(std::make_unique<VCKOpMeasure2Point>(), kCmdScaleSetting,
                           kCursorCoordMeasure, FALSE);
        return;
    }
    CDlgCoordManage dlg(doc);
    const int r = dialogs->Run(dlg);
    dlg.Finish(r);
    if (dlg.m_nResult == 0 || dlg.m_nResult == 2) return;
    // Results 0 and 2 have left already. The others count from 2, so result 3 starts the tool with
    // mode 1, and the cursor follows the same mode.
    const int mode = dlg.m_nResult - 2;
    StartOperation(std::make_unique<VCKOpCoordManage>(1, mode, dlg.GetCoordSystem(), false),
                   kCmdScaleSetting, CoordModeCursor(mode), FALSE);
}

// Opens the property sheet on the selected elements, with the element picked first put in through
// InsertFirst. It needs a selection, a document and a dialog service, and does nothing otherwise.
void COpCmdManager::OnObjectPanel() {
    CQvelDoc* doc = m_pDoc;
    CDialogService* dialogs = m_services.dialogs;
    if (!doc || !dialogs || doc->m_selInfo.m_nSelTotal <= 0) return;
    CDlgPropMain sheet("オブジェクトパネル");
    const CVecSelInfo& si = doc->m_selInfo;
    // With an empty pick list this stays -1, which matches no element, so they all go in through
    // AddElement.
    const int firstPicked = si.GetSize() > 0 ? static_cast<int>(si[0]) : -1;
    int index = -1;
    int n = si.m_nSelTotal;
    // n counts down from the selection total, so the walk stops after the last selected element
    // without searching the rest. With elements 2, 7 and 9 selected and 7 picked first, 2 and 9
    // are added and only 7 goes through InsertFirst.
    for (CVecElement* e = doc->m_elements.GetFirstSelected(&index); e && n > 0;
         e = doc->m_elements.GetNextSelected(&index), --n) {
        if (index == firstPicked)
            sheet.InsertFirst(e, static_cast<UINT>(index));
        else
            sheet.AddElement(e, static_cast<UINT>(index));
    }
    sheet.SetDocument(doc);
    // Texts are measured in the running tool's view, else in the document's first one.
    CQvelView* view = nullptr;
    if (const VCKOperate* tool = GetCurrentOperation()) view = tool->GetView();
    if (!view) view = FirstViewOf(doc);
    sheet.SetView(view);
    // A sheet that cannot be prepared is not run, and Finish is not called for it.
    if (!sheet.Prepare()) return;
    sheet.Finish(dialogs->Run(sheet));
}

// Leads through up to three dialogs with a way back. The coordinate dialog ends the command,
// starts a measuring tool or goes on to the grid spacing; leaving the spacing dialog returns to
// the coordinates, and leaving the node list returns to the spacing. Success ends with a tool that
// takes over.
void COpCmdManager::OnGridCorrection() {
    CQvelDoc* doc = m_pDoc;
    CDialogService* dialogs = m_services.dialogs;
    if (!doc || !dialogs) return;
    CQvelView* const first = FirstViewOf(doc);
    if (first) first->SaveRestoreZoom(FALSE);
    for (;;) {
        CDlgCoordManage coord(doc);
        const int r = dialogs->Run(coord);
        coord.Finish(r);
        if (coord.m_nResult == 2) return;
        // Result 0 goes on to the spacing dialog; the others start the measuring tool, with the
        // mode counted from 2 as in OnScaleSetting.
        if (coord.m_nResult != 0) {
            const int mode = coord.m_nResult - 2;
            StartOperation(
                std::make_unique<VCKOpCoordManage>(3, mode, coord.GetCoordSystem(), true),
                kCmdGridCorrection, CoordModeCursor(mode), FALSE);
            return;
        }
        // coord lives outside this loop, so the chosen coordinate system holds however often the
        // spacing is entered again.
        for (;;) {
            CDlgGridSpacing spacing(doc);
            const int rs = dialogs->Run(spacing);
            if (rs != IDOK) break;
            // The typed spacing has to be taken over before the grid lines are computed from it,
            // and the grid counts as valid only after that.
            spacing.Finish(rs);
            doc->ComputeGridLines();
            doc->m_bGridValid = 1;
            CDlgGridCorrection list(doc, first);
            if (dialogs->Run(list) == IDOK &&
                StartOperation(
                    std::make_unique<VCKOpCoordManage>(2, 0, coord.GetCoordSystem(), true),
                    kCmdGridCorrection, kCursorGridNode, FALSE))
                return;
            // Reached when the list was left or the tool refused to start: the grid just computed
            // is withdrawn and the views redrawn before the spacing is asked for again.
            doc->m_bGridValid = 0;
            RedrawAllViews(doc, 0, nullptr);
        }
    }
}

// Starts the tools that need more than a plain start. FALSE, for an id not listed here or unknown
// to the factory, lets OnCmdMsg go on; TRUE is returned for the listed ones even when their start
// is refused.
BOOL COpCmdManager::OnToolCommand(int id) {
    CQvelDoc* doc = m_pDoc;
    if (!doc || !m_factory.Has(id)) return FALSE;
    switch (id) {
        case kCmdEndPointPerp:
        case kCmdEndPointToElement:
        case kCmdEndPointHorizontal:
        case kCmdEndPointVertical:
        case kCmdCorner:
        case kCmdPolylineEdit:
        case kCmdPolylineExplode:
        case kCmdPolylineHeight:
        case kCmdJoin:
            // Starting a tool changes nothing to take back: the step before it stays.
            StartDrawingTool(id, FALSE);
            return TRUE;
        case kCmdEndPointMove:
        case kCmdEndPointOnElement: {
            // Started first, so a refused start leaves selection and mode untouched. The selection
            // is judged afterwards through the reference, as it stands after Start.
            if (!CreateOperation(id, FALSE)) return TRUE;
            // The end points are moved on a selection of lines; any other selection goes.
            const CVecSelInfo& si = doc->m_selInfo;
            const BOOL wasVector = doc->m_nVectorMode != 0;
            BOOL deselected = FALSE;
            // Three lines and no polyline keep their selection; three lines and one polyline, or
            // no lines at all, lose it. Only in the second case is vector mode set here.
            if (!(si.m_nSelLines >= 1 && si.m_nSelPolylines == 0)) {
                deselected = doc->ClearSelection(FALSE);
                doc->m_nVectorMode = 1;
            }
            if (!wasVector || deselected) RedrawAllViews(doc, 0, nullptr);
            return TRUE;
        }
        case kCmdHorizontalCorrect:
        case kCmdVerticalCorrect:
            // The filter goes before the selection is cleared, and both only if the tool started.
            if (CreateOperation(id, FALSE)) {
                FilterOff(doc, Settings());
                doc->ClearSelection(TRUE);
            }
            return TRUE;
        case kCmdCharRecog:
            CreateOperation(id, FALSE);
            // Redrawn whether or not the tool started.
            RedrawAllViews(doc, 0, nullptr);
            return TRUE;
        default:
            return FALSE;
    }
}

// ---- events ----------------------------------------------------------------------------------------

namespace {

// The event at a client point of the view, snapped with the tool's snap flags; a shifted
// point snaps to the raster. Without a view the tool's last document point stays.
CToolEvent LocateEvent(VCKOperate& t, UINT flags, int x, int y, CQvelView* view) {
    CToolEvent e = t.LastEvent();
    e.client = POINT{x, y};
    e.flags = flags;
    // The pick tolerance is set for this view before SnapPoint searches.
    t.UpdatePickTolerance(view);
    if (view) view->ClientToDoc(POINT{x, y}, &e.cursor);
    e.snapped = e.cursor;
    const int d = t.GetSnapFlags();
    e.snap = kSnapFree;
    // With none of these flags the tool takes points as they come: snapped equals cursor and the
    // result is kSnapFree, so no search is made.
    if (d & (kSnapEnd | kSnapIntersection | kSnapVertex | kSnapOnElement))
        e.snap = t.SnapPoint(d, e.cursor, &e.snapped, (flags & MK_SHIFT) != 0);
    return e;
}

}  // namespace

template <class Handler>
bool COpCmdManager::InView(VCKOperate& t, CQvelView* view, Handler&& handler) {
    CQvelView* const outer = t.m_pEventView;
    t.m_pEventView = view;
    const bool used = handler();
    t.m_pEventView = outer;
    return used;
}

// Locates the event and keeps it as the tool's last one. The manager's snap result is updated with
// it, which is what OnLButtonDown looks at. A tool without a manager is tracked too, just without
// that result.
const CToolEvent& COpCmdManager::TrackTool(VCKOperate& t, UINT flags, int x, int y,
                                           CQvelView* view) {
    COpCmdManager* m = t.GetManager();
    if (m) m->m_nSnapResult = kSnapNone;
    t.m_lastEvent = LocateEvent(t, flags, x, y, view);
    if (m) m->m_nSnapResult = t.m_lastEvent.snap;
    t.UpdateCursor(view);
    return t.m_lastEvent;
}

// Frames a handler call as the bits of frame ask. The order matters: feedback is toggled off while
// the tool still has its old state and on again after the change, and the busy state lies inside
// that pair. While busy, OnDraw and the manager's ToggleRubberBand skip the tool, so it is not
// drawn half changed. The refresh comes last and shows the new step.
bool COpCmdManager::Deliver(VCKOperate& t, unsigned frame, EventHandler handler, UINT flags, int x,
                            int y, CQvelView* view) {
    if (frame & kFrameFeedback) t.ToggleRubberBand();
    if (frame & kFrameBusy) t.SetBusy(TRUE);
    if (frame & kFrameView) t.m_pView = view;
    // Copied, because TrackTool returns a reference into the tool and tracking again inside the
    // handler would change the event under it.
    const CToolEvent e =
        (frame & kFrameTrack) ? TrackTool(t, flags, x, y, view) : LocateEvent(t, flags, x, y, view);
    const bool used = InView(t, view, [&] { return (t.*handler)(e); });
    if (frame & kFrameBusy) t.SetBusy(FALSE);
    if (frame & kFrameFeedback) t.ToggleRubberBand();
    if (frame & kFrameRefresh) t.Refresh(TRUE);
    return used;
}

// Tracks again at the press itself, so the handler gets the pressed point and not that of the last
// mouse move.
bool COpCmdManager::PressTool(VCKOperate& t, UINT flags, int x, int y, CQvelView* view) {
    return Deliver(t, kFrameFeedback | kFrameView | kFrameTrack | kFrameRefresh,
                   &VCKOperate::OnPoint, flags, x, y, view);
}

// No frame bits: the handler gets a located event, but feedback, view, last point and prompt stay
// untouched.
bool COpCmdManager::ReleaseTool(VCKOperate& t, UINT flags, int x, int y, CQvelView* view) {
    return Deliver(t, 0, &VCKOperate::OnRelease, flags, x, y, view);
}

bool COpCmdManager::DoubleClickTool(VCKOperate& t, UINT flags, int x, int y, CQvelView* view) {
    return Deliver(t, kFrameView, &VCKOperate::OnDoubleClick, flags, x, y, view);
}

// Does not track, so the tool's last point and the snap result survive the step back.
bool COpCmdManager::BackTool(VCKOperate& t, UINT flags, int x, int y, CQvelView* view) {
    return Deliver(t, kFrameFeedback | kFrameBusy | kFrameView | kFrameRefresh, &VCKOperate::OnBack,
                   flags, x, y, view);
}

// Before the first input a move is only a hover, without toggling feedback; after it, the move
// goes to MoveTakenTool, which redraws the feedback around OnMove.
bool COpCmdManager::MoveTool(VCKOperate& t, UINT flags, int x, int y, CQvelView* view) {
    t.UpdateStatusBar();
    // Snapping searches the elements near the mouse: once a move is enough.
    if (!t.AtFirstStep()) return MoveTakenTool(t, flags, x, y, view);
    return Deliver(t, kFrameTrack, &VCKOperate::OnHover, flags, x, y, view);
}

bool COpCmdManager::MoveTakenTool(VCKOperate& t, UINT flags, int x, int y, CQvelView* view) {
    return Deliver(t, kFrameFeedback | kFrameBusy | kFrameView | kFrameTrack, &VCKOperate::OnMove,
                   flags, x, y, view);
}

// The counterpart of Deliver for typed input: the same feedback, view and refresh around the
// handler, but no event, as no mouse point belongs to it.
bool COpCmdManager::TypedTool(VCKOperate& t, CQvelView* view) {
    t.ToggleRubberBand();
    t.m_pView = view;
    const bool used = InView(t, view, [&] { return t.OnTyped(); });
    t.ToggleRubberBand();
    t.Refresh(TRUE);
    return used;
}

int COpCmdManager::OnDraw(CDrawCtx* ctx) {
    const CDocEngineScopeIf bound(m_services.engines);
    VCKOperate* t = GetCurrentOperation();
    // A busy tool is in the middle of a change with its feedback taken off; drawing it now would
    // leave marks that the closing toggle does not expect.
    if (!t || t->IsBusy()) return 0;
    return t->Draw(ctx);
}

int COpCmdManager::ToggleRubberBand() {
    VCKOperate* t = GetCurrentOperation();
    if (!t || t->IsBusy()) return 0;
    return t->ToggleRubberBand();
}

BOOL COpCmdManager::OnLButtonDown(UINT flags, int x, int y, CQvelView* view) {
    const CDocEngineScopeIf bound(m_services.engines);
    VCKOperate* t = GetCurrentOperation();
    if (!t) return FALSE;
    // Runs before the press is delivered, since it can take the tool back a step and the press
    // then counts for that step.
    t->CheckHeld();
    // A press where the last tracked point found nothing acceptable is dropped.
    if (m_nSnapResult == 0) return FALSE;
    t->UpdatePickTolerance(view);
    return PressTool(*t, flags, x, y, view);
}

BOOL COpCmdManager::OnLButtonUp(UINT flags, int x, int y, CQvelView* view) {
    const CDocEngineScopeIf bound(m_services.engines);
    VCKOperate* t = GetCurrentOperation();
    if (!t) return FALSE;
    t->UpdatePickTolerance(view);
    return ReleaseTool(*t, flags, x, y, view);
}

BOOL COpCmdManager::OnMouseMove(UINT flags, int x, int y, CQvelView* view) {
    const CDocEngineScopeIf bound(m_services.engines);
    VCKOperate* t = GetCurrentOperation();
    if (!t) return FALSE;
    return MoveTool(*t, flags, x, y, view);
}

BOOL COpCmdManager::OnLButtonDblClk(UINT flags, int x, int y, CQvelView* view) {
    const CDocEngineScopeIf bound(m_services.engines);
    VCKOperate* t = GetCurrentOperation();
    if (!t) return FALSE;
    t->CheckHeld();
    t->UpdatePickTolerance(view);
    return DoubleClickTool(*t, flags, x, y, view);
}

// Mode and selection of the active layer choose one of four menus; without a document it is the
// raster edit menu.
UINT COpCmdManager::ContextMenuId() const {
    if (!m_pDoc) return kMenuRasterEdit;
    if (m_pDoc->m_nVectorMode)
        return m_pDoc->HasSelection(m_pDoc->m_nActiveLayer, FALSE) ? kMenuSelectedVector
                                                                   : kMenuVectorEdit;
    return m_pDoc->HasSelection(m_pDoc->m_nActiveLayer, FALSE) ? kMenuSelectedRaster
                                                               : kMenuRasterEdit;
}

// Three stages: the tool may use the click to step back; if it does not and it is a temporary tool
// at its first step, it ends and the main tool resumes; otherwise the context menu opens.
BOOL COpCmdManager::OnRButtonDown(UINT flags, int x, int y, CQvelView* view) {
    const CDocEngineScopeIf bound(m_services.engines);
    VCKOperate* t = GetCurrentOperation();
    if (!t) return FALSE;
    t->CheckHeld();
    t->UpdatePickTolerance(view);
    if (BackTool(*t, flags, x, y, view)) return TRUE;
    if (t == m_pTemp.get() && t->AtFirstStep()) {
        // This destroys the tool that t points to, so nothing may use t after it.
        EndOperation(TRUE, TRUE);
        return TRUE;
    }
    if (m_services.shell) {
        // The menu wants screen coordinates; without a view the point is passed on as it came.
        const POINT screen = view ? view->GetWindow()->ClientToScreen(POINT{x, y}) : POINT{x, y};
        m_services.shell->TrackContextMenu(ContextMenuId(), screen);
    }
    return TRUE;
}

BOOL COpCmdManager::OnRButtonUp(UINT /*flags*/, int /*x*/, int /*y*/, CQvelView* view) {
    const CDocEngineScopeIf bound(m_services.engines);
    // The release of the right button means nothing to a tool: the press stepped back.
    if (VCKOperate* t = GetCurrentOperation()) t->UpdatePickTolerance(view);
    return FALSE;
}

BOOL COpCmdManager::OnSetCursor(CQvelView* view) {
    const CDocEngineScopeIf bound(m_services.engines);
    VCKOperate* t = GetCurrentOperation();
    return t ? t->OnSetCursor(view, 1) : FALSE;
}

void COpCmdManager::OnCtrlArrow(UINT id) {
    const CDocEngineScopeIf bound(m_services.engines);
    // The arrow is passed on only when CheckHeld confirms the tool, unlike the mouse handlers,
    // which call it and carry on whatever it returns.
    if (VCKOperate* t = GetCurrentOperation(); t && t->CheckHeld()) t->OnCtrlArrow(id);
}

void COpCmdManager::OnEnterKey(CQvelView* view) {
    const CDocEngineScopeIf bound(m_services.engines);
    // No check first: going back would show the earlier step's prompt and drop what the
    // user typed; the tool looks its elements up as it takes the input.
    if (VCKOperate* t = GetCurrentOperation()) TypedTool(*t, view);
}

void COpCmdManager::NotifyViewActivate(int state) {
    if (VCKOperate* t = GetCurrentOperation()) t->OnViewActivate(state);
}

// Switches the content preview while something is being placed. It does nothing at the first step
// or when no placement is shown.
void COpCmdManager::OnToggleDragPreview(CDC* /*dc*/) {
    const CDocEngineScopeIf bound(m_services.engines);
    VCKOperate* t = GetCurrentOperation();
    if (!t || t->AtFirstStep() || !t->PlacementShown()) return;
    const int id = t->GetCommandId();
    CDragPreview& pv = m_pDoc ? m_pDoc->Engines().display.preview : DragPreview();
    switch (id) {
        case kCmdScale2PointCopy:
        case kCmdScaleFactorCopy:
        case kCmdAlign2PointCopy:
        case kCmdBasePointCopy:
        case kCmdScale2PointMove:
        case kCmdScaleFactorMove:
        case kCmdAlign2PointMove:
        case kCmdBasePointMove:
        case kCmdDxfAdd:
            // The content is part of the tool's feedback: erased with the old state of the
            // switch, drawn again with the new one.
            t->ToggleRubberBand();
            pv.m_bActive = pv.m_bActive ? 0 : 1;
            t->ToggleRubberBand();
            break;
        // For tools without such a preview the switch is turned off, not toggled.
        default:
            pv.m_bActive = 0;
            break;
    }
}

// Changes between vector and raster mode. An id other than kCmdVectorSelectMode asks for raster
// mode, and asking for the present mode does nothing, so a tool in progress is not disturbed by
// it.
void COpCmdManager::ToggleSelectionMode(UINT requested) {
    if (!m_pDoc) return;
    const bool wantVector = requested == kCmdVectorSelectMode;
    if ((m_pDoc->m_nVectorMode != 0) == wantVector) return;
    if (VCKOperate* t = GetCurrentOperation(); t && !t->AtFirstStep()) {
        const int id = t->GetCommandId();
        // Only the DXF add, grid correction and scale setting tools give their input up.
        if (id != kCmdDxfAdd && id != kCmdGridCorrection && id != kCmdScaleSetting) return;
        // The feedback is erased before ResetStep drops the points it was drawn from, then drawn
        // for the first step.
        t->ToggleRubberBand();
        t->ResetStep();
        t->ToggleRubberBand();
    }
    if (m_pDoc->ClearSelection(FALSE)) m_pDoc->m_undo.Reset();
    m_pDoc->m_nVectorMode = m_pDoc->m_nVectorMode ? 0 : 1;
    RedrawAllViews(m_pDoc, 0, nullptr);
    // Comes after the mode has changed, so the tools that are told look at the document in its new
    // mode.
    NotifyDocumentChanged();
    if (m_pDoc->m_nVectorMode) {
        m_pDoc->m_nSelectMode = 0;
        // The speckle selection belongs to raster work, so the filter is ended on entering vector
        // mode.
        if (m_pDoc->m_nFilterMode) {
            if (CRasterLayer* layer = m_pDoc->ActiveLayer())
                layer->SelectSpeckles(FALSE, Settings().m_dSpeckleWidth * m_pDoc->m_dDotsPerMmX,
                                      Settings().m_dSpeckleHeight * m_pDoc->m_dDotsPerMmY);
            m_pDoc->m_nFilterMode = 0;
        }
        StartDefaultSelection();
    } else if (m_services.shell) {
        // The rectangle selection goes through the shell as a command instead of being started
        // here; without a shell the running tool stays.
        m_services.shell->PostCommand(kCmdSelectRect);
    }
}

int COpCmdManager::GetToolStep() const {
    VCKOperate* t = GetCurrentOperation();
    return t ? t->GetStep() : 0;
}

void COpCmdManager::DrawAffectedPoints(CDrawCtx* ctx) {
    if (auto* t = dynamic_cast<VCKOpMeasureChange*>(GetCurrentOperation()))
        t->DrawAffectedPoints(ctx);
}

void COpCmdManager::ResetToolStep() {
    if (VCKOperate* t = GetCurrentOperation()) t->ResetStep();
}

// Addresses the main tool, so polyline editing follows the index even with a temporary tool on
// top.
void COpCmdManager::SetPolylineEditIndex(int index) {
    if (auto* t = dynamic_cast<VCKOpPolylineEdit*>(m_pMain.get())) t->FollowPolyline(index);
}

void COpCmdManager::NotifyDocumentChanged() {
    // A temporary tool runs on top of a main tool that keeps its own picks.
    if (m_pMain && !m_pMain->IsBusy()) m_pMain->OnDocumentChanged();
    if (m_pTemp && !m_pTemp->IsBusy()) m_pTemp->OnDocumentChanged();
}

void COpCmdManager::OnMoveResize() {
    // Asking again while the tool runs as main tool must not restart it, which would add another
    // undo step.
    if (!m_pDoc || m_nMainId == kCmdMoveResize || !m_factory.Has(kCmdMoveResize)) return;
    // A refused start (nothing selected) already brought the default selection back.
    if (!CreateOperation(kCmdMoveResize, FALSE)) return;
    // One undo step, opened and closed now, takes back every change of the tool's life.
    const int begun = m_pDoc->m_undo.Begin(
        m_pDoc->m_nVectorMode ? kUndoMoveResizeElements : kUndoMoveResizeRaster, nullptr, 1);
    m_pDoc->m_undo.End(begun);
    RedrawAllViews(m_pDoc, 0, nullptr);
}

void COpCmdManager::SyncMoveResizeFrame() {
    if (auto* t = dynamic_cast<VCKOpMoveResize*>(m_pMain.get())) t->SyncFrame();
}

// The two mirror ranges ask HasSelection with TRUE, the other transforms with FALSE. The test
// relies on the mirror ids being consecutive, so an id put between them counts as a mirror.
BOOL COpCmdManager::IsTransformEnabled(int id) const {
    if (!m_pDoc) return FALSE;
    const bool mirror = (id >= kCmdMirrorHorizontalCopy && id <= kCmdMirror2PointCopy) ||
                        (id >= kCmdMirrorHorizontalMove && id <= kCmdMirror2PointMove);
    return m_pDoc->HasSelection(m_pDoc->m_nActiveLayer, mirror ? TRUE : FALSE);
}

// When the selection of a running transform has gone, the default selection replaces the tool. A
// temporary tool on top holds this back, because the start would end it too.
BOOL COpCmdManager::OnUpdateTransformCommand(int id) {
    const BOOL enabled = IsTransformEnabled(id);
    if (!enabled && m_nMainId == id && !m_pTemp) StartDefaultSelection();
    return enabled;
}
