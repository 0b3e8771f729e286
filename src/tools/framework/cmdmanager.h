#pragma once
// COpCmdManager: the document's command manager. It holds a main tool and at most one
// temporary tool on top of it (zoom to a rectangle, raster erase), starts and ends them,
// and is the one door through which the view's mouse, key, cursor, paint and activation
// events and the commands reach a tool. Tools are made by its factory from command ids.
#include <memory>

#include "document/document.h"
#include "platform/cmdids.h"
#include "tools/framework/factory.h"
#include "tools/framework/services.h"
#include "tools/framework/toolsession.h"

class VCKOperate;
struct CToolEvent;

class COpCmdManager : public CDocCommandManager {
public:
    // services is kept by pointer and outlives the manager; null runs without shell,
    // dialogs or command bar.
    explicit COpCmdManager(CQvelDoc* doc, const CToolServices* services = nullptr,
                           CToolFactory factory = CToolFactory::Standard());
    ~COpCmdManager() override;

    // The manager of a document, null when it has none of this kind.
    static COpCmdManager* Of(const CQvelDoc* doc);

    CQvelDoc* GetDocument() const { return m_pDoc; }
    const CToolServices& Services() const { return m_services; }
    CToolServices& Services() { return m_services; }
    // The settings the manager and its tools read and change.
    CAppSettings& Settings() const { return *m_services.settings; }
    // The tools' state between runs: the services' session, else the manager's own.
    CToolSession& Session() { return m_services.session ? *m_services.session : m_session; }
    CToolFactory& Factory() { return m_factory; }

    // ---- queries ---------------------------------------------------------------------------
    VCKOperate* GetCurrentOperation() const;
    VCKOperate* GetMainOperation() const { return m_pMain.get(); }
    VCKOperate* GetTemporaryOperation() const { return m_pTemp.get(); }
    int GetCurrentCommandId() const override;
    UINT GetMainCursorId() const { return m_nMainCursor; }
    UINT GetTemporaryCursorId() const { return m_nTempCursor; }
    BOOL IsGuideToolActive() const override;
    int GetCoordinateMode() const override;
    // The result of the running tool's last tracked point.
    int m_nSnapResult = 1;

    // ---- tool life ------------------------------------------------------------------------------
    BOOL CreateOperation(int id, BOOL temporary);
    BOOL StartOperation(std::unique_ptr<VCKOperate> tool, int id, UINT cursorId, BOOL temporary);
    void EndOperation(BOOL temporary, BOOL resume);
    BOOL StartDrawingTool(int id, BOOL temporary);
    void StartDefaultSelection() override;
    // Undo and redo of a dimension step the running dimension tool's number.
    void StepDimensionNumber(int direction) override;
    void StartMainTool(UINT id) override { CreateOperation(static_cast<int>(id), FALSE); }

    // ---- commands and events ---------------------------------------------------------------------
    // The running tool first, then the manager's own handling that the command's row
    // names, then the start of the command's tool.
    BOOL OnCmdMsg(UINT id, int code) override;
    // The commands OnCmdMsg carries out itself (their rows name the manager's handling),
    // beside those that only start a tool of its factory.
    static BOOL IsOwnCommand(int id);
    // Update requests take the road of the commands: the running tool, then the rule the
    // command's row names (enabled state and the check mark of the running id).
    BOOL OnUpdateCommand(UINT id, BOOL* enabled, BOOL* checked) override;
    void DrawToolFeedback(CDrawCtx* ctx) override { OnDraw(ctx); }
    void DrawAffectedPoints(CDrawCtx* ctx) override;
    int OnDraw(CDrawCtx* ctx);
    int ToggleRubberBand();
    BOOL OnLButtonDown(UINT flags, int x, int y, CQvelView* view) override;
    BOOL OnLButtonUp(UINT flags, int x, int y, CQvelView* view) override;
    BOOL OnMouseMove(UINT flags, int x, int y, CQvelView* view) override;
    BOOL OnLButtonDblClk(UINT flags, int x, int y, CQvelView* view) override;
    BOOL OnRButtonDown(UINT flags, int x, int y, CQvelView* view) override;
    BOOL OnRButtonUp(UINT flags, int x, int y, CQvelView* view) override;
    BOOL OnSetCursor(CQvelView* view) override;
    void OnCtrlArrow(UINT id) override;
    void OnEnterKey(CQvelView* view) override;
    void NotifyViewActivate(int state) override;
    // Alt+Space: only the copy and move tools preview their content; for every other tool
    // the process-wide preview goes off.
    void OnToggleDragPreview(CDC* dc) override;
    // 33486 vector, 33487 raster selection mode.
    void ToggleSelectionMode(UINT requested);
    int GetToolStep() const override;
    void ResetToolStep() override;
    // The polyline edit tool takes the element at index as its polyline.
    void SetPolylineEditIndex(int index) override;
    // Both running tools, the main one and a temporary one on top, look again at what
    // they hold.
    void NotifyDocumentChanged() override;

    // 33389: starts move-and-resize and records the one undo step of its life.
    void OnMoveResize();
    // 33854: the zoom to a rectangle on top of the running tool, unless it runs already.
    void OnZoomRect();
    // 33388 and 33360: the raster eraser on top of the running tool, the clipboard copy as
    // the main tool (the selection goes); FALSE when the factory has no such tool.
    BOOL OnRasterErase();
    BOOL OnClipboardCopy();
    void SyncMoveResizeFrame() override;
    // The update rule of the transform commands: enabled while the active layer has a
    // selection (guidelines not counted for the mirrors); a main tool of a disabled id
    // gives way to the default selection.
    BOOL IsTransformEnabled(int id) const;
    BOOL OnUpdateTransformCommand(int id);

    // ---- document commands --------------------------------------------------------------------
    // 33488: the size-filter selection on or off.
    void OnFilterSelect();
    // 33813: the drawing scale, or with survey coordinates the coordinate system, by
    // dialog and by pointing.
    void OnScaleSetting();
    // 33390: the object panel over the selected elements, the one picked first in front.
    void OnObjectPanel();
    // 33765: the survey grid correction of the active raster.
    void OnGridCorrection();
    // The commands that start a tool of another kind and add a side effect; FALSE when
    // the id is none of them.
    BOOL OnToolCommand(int id);

    // The context menu a right click opens for the document's mode and selection.
    UINT ContextMenuId() const;

private:
    // ---- a view event as a tool takes it ----------------------------------------------------
    // Each builds the tool's event from the view's point and calls its handler; the press,
    // the move with input taken, the step back and Enter erase the tool's feedback before
    // and draw it after, and all but the move refresh the command bar and the status pane.
    // The answer is the handler's.
    static bool PressTool(VCKOperate& t, UINT flags, int x, int y, CQvelView* view);
    static bool ReleaseTool(VCKOperate& t, UINT flags, int x, int y, CQvelView* view);
    static bool DoubleClickTool(VCKOperate& t, UINT flags, int x, int y, CQvelView* view);
    static bool BackTool(VCKOperate& t, UINT flags, int x, int y, CQvelView* view);
    // A move: the tool's hover at its first step, else its move with input taken.
    static bool MoveTool(VCKOperate& t, UINT flags, int x, int y, CQvelView* view);
    static bool MoveTakenTool(VCKOperate& t, UINT flags, int x, int y, CQvelView* view);
    static bool TypedTool(VCKOperate& t, CQvelView* view);
    // Tracks the mouse for the tool: the event, which the tool keeps as its last one; the
    // snap result goes to the tool's manager and the cursor shows it.
    static const CToolEvent& TrackTool(VCKOperate& t, UINT flags, int x, int y, CQvelView* view);

    // Calls a tool's handler with the view of its event at hand.
    template <class Handler>
    static bool InView(VCKOperate& t, CQvelView* view, Handler&& handler);
    // How a view event reaches a tool: which of these the manager does around the handler
    // (erasing the feedback before and drawing it after, keeping the tool busy, making the
    // view the tool's, tracking the point as the tool's last one rather than only locating
    // it, refreshing the command bar and the status pane after).
    enum EventFrame : unsigned {
        kFrameFeedback = 1,
        kFrameBusy = 2,
        kFrameView = 4,
        kFrameTrack = 8,
        kFrameRefresh = 16,
    };
    using EventHandler = bool (VCKOperate::*)(const CToolEvent&);
    // Builds the event at the view's point and calls the handler inside the frame.
    static bool Deliver(VCKOperate& t, unsigned frame, EventHandler handler, UINT flags, int x,
                        int y, CQvelView* view);

    void SetDocumentCursor(UINT id);
    // The command bar and the status pane when no tool is left running.
    void ShowNoTool();

    CQvelDoc* m_pDoc;
    CToolServices m_services;
    CToolSession m_session;
    CToolFactory m_factory;
    int m_nMainId = 0;
    int m_nTempId = 0;
    UINT m_nMainCursor = 0;
    UINT m_nTempCursor = 0;
    std::unique_ptr<VCKOperate> m_pMain;
    std::unique_ptr<VCKOperate> m_pTemp;
};
