#pragma once
// CQvelDoc: one drawing of up to 64 raster layers and one list of vector elements, with
// the paper, resolution, scale and survey settings that tie them together.
//
// The framework's server-document side (embedding, the server item) has no counterpart
// on Linux and is not part of this class.
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "document/docfile.h"
#include "document/rasterlayer.h"
#include "document/undo.h"
#include "elements/selinfo.h"
#include "elements/veclist.h"
#include "geometry/point.h"
#include "platform/cmdids.h"
#include "platform/types.h"
#include "settings/appsettings.h"

// Paper codes 0 A5 .. 5 A0, 6 B5 .. 11 B0, 12 custom.
inline constexpr int kPaperCustom = 12;
inline constexpr int kMaxLayers = 64;

// Long and short side in mm of a standard paper code; FALSE for custom or out of range.
BOOL GetStandardPaperSides(int paper, int* longSide, int* shortSide);

class CRasterLayer;
// The paper element copies are stamped with: the layer's raster size in whole mm
// (0 x 0 without a layer).
CPaperSize LayerPaper(CRasterLayer* layer);

class CDrawCtx;
class CQvelView;
class CDC;

// The active document of the application, or null: what the source of the bound command
// services (CCommandUi::activeDocument, convdriver.h) answers; null without one.
CQvelDoc* GetActiveDocument();

// What the document asks of its command manager, the owner of the interactive tools.
// The defaults stand for a manager that runs no tool and takes no command.
class CDocCommandManager {
public:
    virtual ~CDocCommandManager() = default;
    // The manager's own command routing: TRUE when it took the command.
    virtual BOOL OnCmdMsg(UINT /*id*/, int /*code*/) { return FALSE; }
    // The manager's update rule of a command (enabled, check mark): TRUE when it has one;
    // the document's own rules answer the others.
    virtual BOOL OnUpdateCommand(UINT /*id*/, BOOL* /*enabled*/, BOOL* /*checked*/) {
        return FALSE;
    }
    // The id of the running tool, 0 when none runs.
    virtual int GetCurrentCommandId() const { return 0; }
    virtual void StartDefaultSelection() {}
    virtual void StartMainTool(UINT /*id*/) {}
    // The command bar's coordinate mode (2: survey coordinates).
    virtual int GetCoordinateMode() const { return 0; }
    // The measure-change tools' affected points, drawn on a raster display.
    virtual void DrawAffectedPoints(CDrawCtx* /*ctx*/) {}
    // The running tool's feedback over the paint.
    virtual void DrawToolFeedback(CDrawCtx* /*ctx*/) {}
    // The view's mouse events in client pixels with the key flags; TRUE when a tool used
    // them.
    virtual BOOL OnLButtonDown(UINT /*flags*/, int /*x*/, int /*y*/, CQvelView* /*view*/) {
        return FALSE;
    }
    virtual BOOL OnLButtonUp(UINT /*flags*/, int /*x*/, int /*y*/, CQvelView* /*view*/) {
        return FALSE;
    }
    virtual BOOL OnMouseMove(UINT /*flags*/, int /*x*/, int /*y*/, CQvelView* /*view*/) {
        return FALSE;
    }
    virtual BOOL OnLButtonDblClk(UINT /*flags*/, int /*x*/, int /*y*/, CQvelView* /*view*/) {
        return FALSE;
    }
    virtual BOOL OnRButtonDown(UINT /*flags*/, int /*x*/, int /*y*/, CQvelView* /*view*/) {
        return FALSE;
    }
    virtual BOOL OnRButtonUp(UINT /*flags*/, int /*x*/, int /*y*/, CQvelView* /*view*/) {
        return FALSE;
    }
    // The running tool's cursor; FALSE when it leaves the cursor to the view.
    virtual BOOL OnSetCursor(CQvelView* /*view*/) { return FALSE; }
    // Ctrl+arrow commands (33020-33023), Enter (33024), Alt+Space over a prepared DC.
    virtual void OnCtrlArrow(UINT /*id*/) {}
    virtual void OnEnterKey(CQvelView* /*view*/) {}
    virtual void OnToggleDragPreview(CDC* /*dc*/) {}
    // A view of the document was activated (5) or deactivated (0) while a tool runs.
    virtual void NotifyViewActivate(int /*state*/) {}
    virtual BOOL IsGuideToolActive() const { return FALSE; }
    // What undo and redo ask of the running tool: a running move-and-resize re-reads its
    // selection frame; the dimension tool steps its running number back (-1) or forward
    // (1); the polyline edit tool takes a new current element; a tool's step counter
    // (read and reset to 0) and its hold on the cursor.
    virtual void SyncMoveResizeFrame() {}
    virtual void StepDimensionNumber(int /*direction*/) {}
    virtual void SetPolylineEditIndex(int /*index*/) {}
    virtual int GetToolStep() const { return 0; }
    virtual void ResetToolStep() {}
    virtual void ReleaseCursorClip() {}
    // A command changed the element list, the selection, the layers or the mode: the
    // running tools look again at what they hold.
    virtual void NotifyDocumentChanged() {}
};

// What the document tells the main window, which the user interface implements and
// installs once (SetDocFrame). Without one every call does nothing and the loads give no
// cursor, so the document works headless.
class CDocFrame {
public:
    virtual ~CDocFrame() = default;
    // A command is on its way to a document (menu, toolbar, key or a tool's post): the
    // toolbars mark the popup button groups that hold it.
    virtual void OnDocCommand(UINT /*id*/) {}
    // The layer box follows the active document's layers and active layer.
    virtual void RefreshLayerCombo() {}
    // Cursors as opaque handles the frame owns for the whole run: a standard cursor by its
    // system id (kCursorArrow and its companions) or one of the program's own by
    // resource id; null when there is no such cursor.
    virtual void* LoadStandardCursor(UINT /*id*/) { return nullptr; }
    virtual void* LoadCursorResource(UINT /*id*/) { return nullptr; }
    // The cursor the active view shows now, and a new one for it.
    virtual void* GetCursor() const { return nullptr; }
    virtual void SetCursor(void* /*cursor*/) {}
    // The command bar's lock message (UTF-8): its controls disabled and the text shown
    // while a command waits for its dialog; null unlocks and rebuilds the bar.
    virtual void SetLockMessage(const char* /*utf8*/) {}
    // A command for the main window itself, run after the current one returns.
    virtual void PostFrameCommand(UINT /*id*/) {}
};
// The frame of the command services bound to the thread (CCommandUi::docFrame), or a
// frame that does nothing.
CDocFrame& GetDocFrame();

// The system cursors SetCursorStd takes.
inline constexpr UINT kCursorArrow = 32512;
inline constexpr UINT kCursorIBeam = 32513;
inline constexpr UINT kCursorWait = 32514;
inline constexpr UINT kCursorCross = 32515;
inline constexpr UINT kCursorSizeAll = 32646;
inline constexpr UINT kCursorNo = 32648;

// The point mode of the menu: one bit per kind a picked point may snap to, 1 free point,
// 2 existing point (end points and vertices), 4 intersection, 8 point on an element. It
// is read from and kept in the stored point-kind bits of the point-mode settings, so the
// menu, the point-mode dialog and the snapping agree.
int GetPointModeValue(const CAppSettings& settings);
// Sets the menu's kinds (the stored bits of other kinds are kept).
void SetPointModeValue(CAppSettings& settings, int value);
// 33790-33793 set their kind alone; 33795 doubles the value, which wraps from beyond 8
// (or from none) to 2: 2, 4, 8, 2, and 1 goes to 2. TRUE when the id is one of them.
BOOL RunPointModeCommand(CAppSettings& settings, UINT id);
// The check mark of 33790-33795: the value has bit (id - 33790) set.
BOOL IsPointModeChecked(const CAppSettings& settings, UINT id);

// The program's own clipboard, never the desktop's: what the last cut or copy stored (1 the
// raster cut buffer, 2 elements, 0 nothing yet) and the elements last cut or copied.
struct CAppClipboard {
    int kind = 0;
    CVecList list;
};
// Process-wide: every document of the process cuts into and pastes from one clipboard.
extern CAppClipboard g_clipboard;

// What the resize-all dialog hands back: the resolution, the paper code and
// orientation, and the custom sides in mm.
// In: the active layer's x resolution, the document's paper code and orientation, the
// layer's size in mm (width, height), keep-aspect on and the aspect height / width. Out,
// on OK: the chosen x resolution, paper code, orientation and, for a custom paper, its
// sides in mm.
struct CResizeAllValues {
    double dpi = 0;
    int paper = 0;
    int orientation = 0;
    double width = 0, height = 0;
    BOOL keepAspect = TRUE;
    double aspect = 0;
};

// What the array-copy dialog gets and hands back. In: the display unit, the spacings 1.0
// and 1.0, the limits of a spacing (the active raster's extent in mm divided by the
// document scale) and the document's resolutions, from which the dialog shows the values
// in the unit. Out, on OK: the number of columns and rows (each at least 1, the original
// counted) and the spacings in mm that ArrayCopy takes (columns to the right, rows up).
struct CArrayCopyValues {
    int unit = 0;
    int columns = 1, rows = 1;
    double dx = 1.0, dy = 1.0;
    double maxX = 0, maxY = 0;
    double dpiX = 0, dpiY = 0;
};

// One grid line of the survey grid, its ends as plane points.
struct CGridLine {
    double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
};
struct CGridCandidate {
    std::int32_t m_bKept = 0;
    double planeX = 0, planeY = 0;
    double docX = 0, docY = 0;
};
// A numbered grid point; the grid-correction tool records the point the user picked.
struct CGridPoint {
    std::int32_t m_nNo = 0;
    std::int32_t m_bRecorded = 0;
    double m_dRecordedX = 0, m_dRecordedY = 0;
    std::int32_t m_nRecordedSurveyX = 0, m_nRecordedSurveyY = 0;
    double m_dPlaneX = 0, m_dPlaneY = 0;
    std::int32_t m_nSurveyX = 0, m_nSurveyY = 0;
    double m_dDocX = 0, m_dDocY = 0;
    std::int32_t m_bShowLabel = 0;
};
int CompareGridPoints(const CGridCandidate& a, const CGridCandidate& b);

// What the new-drawing dialog hands back, in mm.
struct CNewDocumentValues {
    double dpi = 0;
    int paper = 0;
    int customWidth = 0;
    int customHeight = 0;
    int orientation = 0;     // 1 landscape, 0 portrait
    double margins[4] = {};  // left, top, right, bottom
};

class CDialogService;

struct CDocEngines;
class CQvelView;

// The views that show a document, in creation order: each view enters itself when it is
// made and leaves when it goes. The views share the list with the document, so that a view
// that outlives its document (a window's widgets go after its document) can still leave.
struct CDocViewList {
    std::vector<CQvelView*> views;
};

class CQvelDoc : public CVecListOwner {
private:
    // The document's own engines (document/docengines.h). Declared first, so that they
    // outlive the layers that lend them their images.
    std::unique_ptr<CDocEngines> m_engines;
    std::shared_ptr<CDocViewList> m_viewList = std::make_shared<CDocViewList>();
    // The settings the document reads and, for a new drawing's paper and resolution,
    // writes back as the next drawing's start values.
    CAppSettings& m_settings;

public:
    // A document on the application's settings.
    CQvelDoc();
    explicit CQvelDoc(CAppSettings& settings);
    virtual ~CQvelDoc();
    CQvelDoc(const CQvelDoc&) = delete;
    CQvelDoc& operator=(const CQvelDoc&) = delete;

    // Bound to the calling thread by a CDocEngineScope for the length of a call.
    CDocEngines& Engines() { return *m_engines; }
    CAppSettings& Settings() const { return m_settings; }
    // The list of the document's views (see CQvelView::ViewsOf).
    const std::shared_ptr<CDocViewList>& ViewList() const { return m_viewList; }

    // What the element list asks of its drawing: a layer shows while it is visible; a
    // dimension measures by the document's scale and X resolution.
    BOOL IsLayerShown(int layer) const override;
    BOOL DimensionInfo(CDimensionDocInfo* out) const override;

    // ---- members ----------------------------------------------------------------------
    int m_bForceRvxSaveAs = 0;
    void* m_hCursor = nullptr;
    std::unique_ptr<CRasterLayer[]> m_pLayers;
    int m_nActiveLayer = 0;
    int m_nLayerCount = 0;
    int m_nMainContourLayer = -1;
    int m_nIndexContourLayer = -1;
    CVecList m_elements;
    CVecSelInfo m_selInfo;
    // The one undo step; it removes its files when the document goes.
    CUndoManager m_undo{this};
    int m_bRemoveSelect = 0;
    int m_nVectorMode = 0;
    int m_nFilterMode = 0;
    // The raster selection action: 1 select-and-cut (33489), 2 vectorize on select
    // (33490), 0 none; the selection tools act on it.
    int m_nSelectMode = 0;
    // The raster eraser between uses: its size and the editor's pen width in pixels, the
    // editor's size choice (0: 32 x 32, 1: 64 x 64) and its centre in pixels.
    struct EraserSettings {
        int size = 8;
        int penWidth = 1;
        int sizeChoice = 0;
        double centerX = 16.0;
        double centerY = 16.0;
    } m_eraser;
    int m_nPaper = 0;
    int m_nCustomWidth = 0;
    int m_nCustomHeight = 0;
    int m_nOrientation = 0;
    double m_dMargin[4] = {};
    CPaperSize m_sizePaper;
    double m_dDpiX = 0, m_dDpiY = 0;
    double m_dDotsPerMmX = 0, m_dDotsPerMmY = 0;
    double m_dMinSelHalf = 0;
    int m_bNativeSource = 0;
    int m_nScaleNum = 1, m_nScaleDen = 1;
    int m_nSurveyOffsetX = 0, m_nSurveyOffsetY = 0;
    double m_dSurveyOriginX = 0, m_dSurveyOriginY = 0;
    double m_dSurveyAngle = 0;
    int m_bSurveyFlip = 0;
    int m_nGridX = 100, m_nGridY = 100;
    int m_bSurveyShown = 0;
    int m_bGridValid = 0;
    int m_nOutputMode = 0;
    int m_bReadOnly = 0;
    // Set while the temporary save or restore works on the document: its new-document
    // path makes a plain one-layer drawing, and the paths it is given stay off the recent
    // list.
    int m_bBackupBusy = 0;
    // Set by an open whose chosen page could not be had (1 when already reported); Save
    // holds it at 1 while it saves so that the save can tell a plain Save from Save As.
    int m_bOpenFailureReported = 0;
    CDPoint m_ptLastInput{0, 0};

    // ---- new drawing ------------------------------------------------------------------
    // Asks the new-drawing dialog of the document's dialog service and sets the document
    // up with one layer "LAYER1"; without a service the new drawing is cancelled.
    virtual BOOL OnNewDocument();
    // The OK branch of the new drawing with the dialog's values (the settings' paper
    // and default resolution take them first).
    BOOL InitNewDrawing(const CNewDocumentValues& v);
    void ResetSurvey();
    // m_sizePaper from paper code, custom sides and orientation.
    void UpdatePaperSize();
    void UpdateDotsPerMm();
    CRasterLayer* ActiveLayer() const { return m_pLayers ? &m_pLayers[m_nActiveLayer] : nullptr; }

    // ---- conversions ---------------------------------------------------------------------
    void PixelToMm(const CDPoint& px, CDPoint* out) const;
    void PixelRectToMm(const double px[4], CDRect* out) const;
    void MmToPixels(int n, const CDPoint src[], CDPoint dst[]) const;
    void MmToPixel(const CDPoint& mm, CDPoint* out) const;

    // ---- selection -----------------------------------------------------------------------
    BOOL GetSelectionRect(CDRect* out, int layer);
    int ClearSelection(BOOL redraw);
    BOOL HasSelection(int layer, BOOL withoutGuidelines) const;
    BOOL GetSelectionCenter(CDPoint* out);
    // Whether the element list is empty: all counts guidelines too.
    BOOL IsListEmpty(BOOL all) const;
    // The transforms of the selection of a layer (doctransform.cpp), in the selection
    // mode: the vector selection or the layer's raster selection. Points in mm.
    // Moves by (to - from), scales about `to` by sx (raster: sx, sy; below 1 first and
    // about `from`) and turns about centre by angle (counter-clockwise on the screen);
    // move: the selection itself, else a selected duplicate. One undo step; 1 on success.
    int TransformSelection(CDPoint from, CDPoint to, CDPoint centre, double angle, double sx,
                           double sy, BOOL move);
    // Turns the selection about centre in one undo step (16 raster, 23 vector).
    int RotateSelection(CDPoint centre, double angle);
    // Reflects the selection about the axis through p with direction (c, s) in one undo
    // step (60 raster; vector 46 move, 48 copy).
    int MirrorSelection(CDPoint p, double s, double c, BOOL move);
    // No undo step of their own (the move-and-resize tool records one when it starts).
    int MoveSelection(CDPoint from, CDPoint to, int flag, int layer);
    int ScaleSelection(double sx, double sy, CDPoint centre, int flag, int layer);

    // ---- command routing -------------------------------------------------------------------
    void SetCommandManager(std::unique_ptr<CDocCommandManager> manager) {
        m_cmdManager = std::move(manager);
    }
    CDocCommandManager* GetCommandManager() const { return m_cmdManager.get(); }
    // The command manager first; what it leaves goes to the document's own handlers.
    BOOL OnCmdMsg(UINT id, int code);
    int GetCurrentCommandId() const;
    // Restarts the default tool, object selection (33451).
    void StartDefaultSelection();
    // The move-and-resize tool (33389) as the main tool.
    void StartMoveResizeTool();
    // The document's own command handlers: the document handler of the command's row;
    // FALSE: not handled.
    virtual BOOL OnDocumentCommand(UINT id, int code);
    // Asks every view to repaint; counted so that callers can see it.
    virtual void UpdateAllViews() { ++m_nViewUpdates; }
    int m_nViewUpdates = 0;
    // Sends every view command 33850 (zoom 1, centred); counted the same way.
    virtual void SendViewsReset() { ++m_nViewResets; }
    int m_nViewResets = 0;

    // ---- paint and rendering (docdraw.cpp) ------------------------------------------------
    // Paints the drawing into the context's device: raster layers, survey grid, elements
    // in two selection passes, the running tool's feedback.
    void Draw(CDrawCtx* ctx, BOOL noDragPreview);
    // The survey overlay of a screen paint: the axis marker, and the grid labels and
    // lines once the grid was computed (survey.cpp).
    virtual void DrawSurveyGrid(CDrawCtx* ctx) { DrawSurveyAxes(ctx); }
    void DrawSurveyAxes(CDrawCtx* ctx);
    void DrawGridLines(CDrawCtx* ctx);
    void DrawGridLabels(CDrawCtx* ctx);
    // The top-left corner of a grid label near (x, y): below right, below left, above
    // right or above left of the point, the first that fits inside bounds.
    static POINT PlaceGridLabel(SIZE text, int x, int y, const RECT& bounds);
    // Renders into a new one-bit DIB of the active layer's size. what: 4 raster, 1 all
    // elements, 2 selected elements (7 = raster and elements). FALSE without a layer or
    // when the bitmap cannot be made.
    BOOL RenderToDib(CLayerDib* out, int what, BOOL invert, BOOL allLayers);
    // The active layer's size in whole mm; the paper less its margins without one.
    void GetRasterSize(int out[2]);
    // The active layer's size in pixels, converted to mm.
    void GetLayerSizeMm(CDPoint* out) const;
    // Smallest and largest length a value entry accepts in a unit (0 mm, 1 cm, 2 m,
    // 3 inch, 4 pixel): one pixel and a million pixels.
    void GetValueRange(int unit, double* min, double* max) const;
    int* GetShowGuideFlag() { return m_elements.GetShowGuideFlag(); }
    // Lends the active layer's images to the raster edit engine.
    void ActivateLayerRaster();

    // ---- the running tool's cursor (document.cpp) ------------------------------------------
    // Loads a system cursor (kCursorArrow, ...) or one of the program's cursors into
    // m_hCursor through the frame.
    void SetCursorStd(UINT id);
    void SetCursorRes(UINT id);
    // Shows m_hCursor on the active view while a tool runs: FALSE when none runs or there
    // is no cursor; else TRUE, and the frame's cursor changes only when it differs.
    BOOL ApplyToolCursor();

    // ---- layers and the undo step (document.cpp, undo*.cpp) ----------------------------
    // Makes a layer active; refused with a warning while the grid correction runs and the
    // layer has no raster, or while the multi-point correction runs.
    void SetActiveLayer(int index, BOOL redraw);
    // Tells the layer box of the main frame that the layers changed.
    virtual void RefreshLayerCombo() { GetDocFrame().RefreshLayerCombo(); }
    // Draws the selected elements into the active layer's raster and takes them out of
    // the list; 1 when they were drawn in.
    virtual int Rasterize();
    // Undo (57643) and redo (57644), and whether their menu entries are enabled.
    void OnEditUndo();
    void OnEditRedo();
    BOOL CanEditUndo() const { return m_undo.CanUndo(); }
    BOOL CanEditRedo() const { return m_undo.CanRedo(); }

    // Destroys the layers and releases the held files.
    virtual void OnCloseDocument();

    // ==== files: native forms, open and save, modified state (docfile.cpp, docopen.cpp,
    // docsave.cpp) ====================================================================
    // The native forms. The readers expect one constructed layer and an empty list.
    BOOL SaveRvx(const char* path);
    BOOL SaveRvz(const char* path);
    BOOL LoadRvx(const char* path);
    BOOL LoadRvz(const char* path);
    BOOL SaveRvd(const char* path);
    BOOL SaveRvr(const char* path);
    BOOL LoadRvd(const char* path);
    static BOOL IsWritable(const CString& path, BOOL report);
    static void GetFolderOfPath(const CString& path, CString& folder);

    // Open and save by extension; FALSE leaves no path bound to the document.
    virtual BOOL OnOpenDocument(const char* path);
    virtual BOOL OnSaveDocument(const char* path);
    void LockFiles(const char* path);
    void UnlockFiles();
    BOOL SaveMultiPageTiff(const char* path);
    BOOL LoadMultiPageTiff(const char* path, const int* colours);

    // Save (57603), Save As (57604), the close prompt; TRUE when saved (prompt: may close).
    BOOL OnFileSave();
    BOOL OnFileSaveAs();
    // Whether Save As may write to an existing path: refused for the document's own file
    // opened write-protected (kMsgSaveReadOnly) and for a file another program holds
    // (kMsgAlreadyOpen), else the user is asked (kMsgExistsReplace). TRUE when the path does
    // not exist.
    BOOL MayReplace(const CString& path) const;
    virtual BOOL SaveModified();
    // The three-valued modified state: 0 saved, 1 modified, 2 saved only as raster.
    virtual int IsModified() const { return m_nModified; }
    virtual void SetModifiedFlag(int state = kDocModified) { m_nModified = state; }
    const CString& GetPathName() const { return m_strPathName; }
    void SetPathName(const char* path, BOOL addToRecent = TRUE);
    const CString& GetTitle() const { return m_strTitle; }
    void SetTitle(const char* title) { m_strTitle = title; }

    CFileHold m_fileLock, m_companionLock;
    int m_nModified = kDocSaved;
    CString m_strPathName;
    CString m_strTitle;
    // ==== end of files ================================================================

    // ==== conversion commands (doccommands.cpp) ========================================
    // 33733 vectorize the active layer's whole raster, 33732 its selection (each one undo
    // step), 33741 the selection without undo step.
    void OnVectorizeAll();
    void OnVectorizeSelection();
    // The conversion of the layer's selection as one undo step (none when nothing ran);
    // with `whole`, the step first selects the layer's whole raster.
    void VectorizeSelectionInOneStep(CRasterLayer& layer, CUndoWholeLayer* whole = nullptr);
    void OnVectorizeSelectionNoUndo();
    // Update rule of 33733: enabled when the active layer's raster is not blank.
    BOOL CanVectorizeAll() const;
    // ==== end of conversion commands ====================================================

    // ==== editing commands (docedit.cpp) ================================================
    // A fingerprint of what a running tool depends on: the elements (addresses, ids,
    // flags), the mode and the layers. A command that changes it is told to the tools.
    std::uint64_t ToolStateStamp() const;
    // Whether a command is enabled now, and its check mark: the command manager's rule
    // first, then the document rule of the command's row; a command without one needs an
    // active layer.
    BOOL UpdateEditCommand(UINT id, BOOL* checked) const;
    // Handlers of the commands whose rows name them.
    void OnClearSelection();
    void OnAddSelect() { m_bRemoveSelect = 0; }
    void OnRemoveSelect() { m_bRemoveSelect = !m_bRemoveSelect; }
    // The inversion under a wait cursor.
    void OnInvertWait();
    // The raster selection doubled in size about its corner.
    void OnScaling();
    // The active layer's raster and selection change places.
    void OnExchange();
    void OnReselect();
    void OnEndSelection();
    // Taken and left alone: the free rotation of the selection is a tool.
    void OnImageRotate() {}
    // Asks the main window for the filter-size dialog.
    void OnFilterSettings();
    // The raster figure-colour mode on or off, then a repaint.
    void OnFigureColourMode();
    // Only the object and cross selections and the text selection leave the selection
    // open to grouping.
    BOOL IsGroupingOpen() const;
    // 33740: the resize-all dialog, then ResizeAll with its values.
    void OnResizeAll();
    // 33306 単一(&S)...: the single-output dialog on this document's dialog service, then
    // the text export or the drawing's conversion into the chosen file. It is defined with
    // its dialog (dialogs/cnvdlg.cpp), so that this library needs none of the dialogs.
    void OnConvertSingle();
    // Its enabled rule: the settings are loaded and the document has an element, or raster
    // on its active layer.
    BOOL OnUpdateConvertSingle() const;

    // The dialogs the document asks for (new drawing, Save As, line type 33742, resize all
    // 33740, array copy 33357, radius and centre), handed in by whoever makes the
    // document; without one those commands cancel.
    void SetDialogs(CDialogService* dialogs) { m_pDialogs = dialogs; }
    CDialogService* Dialogs() const { return m_pDialogs; }
    // 33357: the dialog, then ArrayCopy with its values.
    void OnArrayCopy();

    void OnSelectAll();
    void OnDeselectAll();
    void OnCut();
    void OnCopy();
    void OnPaste();
    void OnDelete();
    void OnInvert();
    // 33378-33383: the selection turned by a quarter about its centre or mirrored.
    void OnRotateFlip(UINT id);
    // Every layer turned by theta (a multiple of a quarter turn); the survey axes follow.
    void OnRotateAll(double theta);
    void OnRasterize();
    void OnSmoothing();
    void OnEdgeEdit();
    // 33753: the selected raster's character strings become text elements (dococr.cpp).
    void OnVectorizeText();
    void OnChangeLineType();
    void OnSelectionAction(int action);
    void OnEscape();
    // The resize of every layer to the dialog's paper and resolution; FALSE when the
    // values are out of range (nothing changes then).
    BOOL ResizeAll(const CResizeAllValues& v);
    // The view's select-visible-area (33480) in raster pixels.
    void SelectRasterWindow(CDPoint p1, CDPoint p2);
    BOOL SelectElement(int index);

    // Layers: add (1, or 0 when 64 exist), delete in one undo step.
    int AddLayer(const char* name, int colour, BOOL refreshCombo);
    void DeleteLayer(int index, BOOL refreshCombo);
    void ApplyLineStyle(int lineType, int widthClass, int apply);
    // Writes every layer's raster merged into one page, as a TIFF with the name of path
    // and the extension ".tif" beside it (the image of a drawing export). The document is
    // not changed. FALSE, with a message, when the file cannot be written.
    BOOL WriteMergedRaster(const char* path);
    // Copies the selection nx by ny times, columns dx to the right, rows dy up (mm); in
    // vector mode only the copies that start on the sheet. One undo step.
    int ArrayCopy(int nx, int ny, double dx, double dy);
    // 33384 group / 33385 ungroup the selected elements.
    void OnGroup(BOOL group);

    // The filter selection around frame commands, resets and activation: the selection
    // cleared (and the step forgotten when that deselected something); the filter
    // restarted for a frame command, ended on a reset or an activation.
    void EndFilterForFrameCommand();
    void EndFilterOnReset();
    void EndFilterOnActivate();

    // On while the speckle filter selection is on.
    int m_bFilterSwitch = 0;
    // Point records kept by the temporary save: eight integers each.
    std::vector<std::array<std::int32_t, 8>> m_pointList;

    // ==== previews (docpreview.cpp) ======================================================
    // One layer, its raster and its elements, scaled into rect (deflated by 2 pixels in
    // place) for the file dialog and the layer dialog; the device rectangle it used.
    RECT DrawPreview(CDC* dc, RECT* rect, int layer);
    // The drag preview of the selection over a context the view prepared for dc.
    void DrawToDC(CDrawCtx* prepared);
    // The centre-and-value dialog of the drawing tools: x, y upwards from the raster's
    // bottom edge, in the display unit. TRUE when the user changed something.
    struct CCenterValue {
        int unit = 0;
        double value = 0, x = 0, y = 0;
        double dpiX = 0, dpiY = 0;
        double maxX = 0, maxY = 0;
    };
    BOOL InputPointValue(CDPoint* centre, double* value);

    // ==== survey coordinates and grid (survey.cpp) ======================================
    void DocToSurvey(const CDPoint& p, int out[2]) const;
    void DocToSurveyExact(const CDPoint& p, double out[2]) const;
    CDPoint SurveyToDoc(double x, double y) const;
    void GridPointToSurvey(const CDPoint& plane, int out[2]) const;
    BOOL IsSurveyCoordMode() const;
    // Sets the grid spacing in whole metres; a spacing below 1 is refused (FALSE, with a
    // message) because the grid could never step across the drawing.
    BOOL SetGridSpacing(int x, int y);
    // Recomputes the grid lines and numbered grid points over the active raster. A grid
    // of more than 100000 points (a very small scale, a fine spacing) is refused with a
    // warning: FALSE, no grid, and the grid is not shown.
    BOOL ComputeGridLines();
    static BOOL ClipGridLine(int horizontal, double lo, double hi, const CDPoint line[2],
                             const CDPoint quad[4], CDPoint out[2]);
    std::vector<CGridLine> m_gridLines;
    std::vector<CGridCandidate> m_gridCandidates;
    std::vector<CGridPoint> m_gridPoints;
    // ==== end of editing commands =======================================================

    // ==== export (exportdispatch.cpp) ===================================================
    // Writes the drawing to the exchange file the target's extension names; 1 when the
    // file was produced, 0 (with a message) when not; no new file is then left behind.
    BOOL ExportDrawing(const char* target);

private:
    BOOL CreateLayers(int count);
    BOOL NewForRestore();
    BOOL NewLikeActive();
    // The colour a layer paints in on this device.
    int PaintColor(int color, bool active, const CDC* dc) const;
    std::unique_ptr<CDocCommandManager> m_cmdManager;
    CDialogService* m_pDialogs = nullptr;
};
