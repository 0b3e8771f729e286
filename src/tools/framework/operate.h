#pragma once
// VCKOperate: the base of every interactive tool. A tool is a small state machine: each
// tool names its steps (an enum class Step) and hands the base its name and one row per
// step (CStepRow: the step's name and what the user sees there), from which the base
// answers GetName, StepView and StepName and steps back; the step itself is the base's,
// moved only through GoTo. The view's mouse and key events arrive through the command
// manager, which tracks the mouse, hands the tool one event record (CToolEvent) and erases
// the exclusive-or feedback before the handler and draws it again after, so that between
// events the feedback is on the screen exactly once. A click and a typed point take the
// same path (OnPoint); the subclass only changes its state and draws in Draw.
//
// Texts are UTF-8 literals; a step past the end of a tool's rows shows row 0.
#include <memory>
#include <span>
#include <vector>

#include "document/undo.h"
#include "elements/veclist.h"
#include "geometry/point.h"
#include "platform/dc.h"
#include "platform/types.h"
#include "settings/appsettings.h"
#include "tools/framework/services.h"
#include "tools/framework/toolsession.h"

class CQvelDoc;
class CQvelView;
struct CDragPreview;
class CDrawCtx;
class CVecElement;
class COpCmdManager;

// Snap results of a tracked point.
inline constexpr int kSnapNone = 0;
inline constexpr int kSnapFree = 1;
inline constexpr int kSnapEnd = 2;
inline constexpr int kSnapIntersection = 4;
inline constexpr int kSnapVertex = 8;
inline constexpr int kSnapOnElement = 16;

// Point kinds a tool asks for by step.
inline constexpr int kPointFree = 0;
inline constexpr int kPointSelect = 1;
inline constexpr int kPointElement = 2;
inline constexpr int kPointNoSnap = 3;
inline constexpr int kPointFreeAlways = 4;
inline constexpr int kPointFrame = 5;
inline constexpr int kPointNoSnap2 = 6;

// The cursors of the snap results (plus the snap size 0..2).
inline constexpr UINT kCursorSnap = 3431;
inline constexpr UINT kCursorOnElement = 3434;

// What the user sees while a tool waits at one step: the command bar's prompt, the status
// pane's text, what kind of point a click or a typed point is taken as, and the cursor
// the document shows from this step on (0: the one it shows stays).
struct CStepView {
    const char* prompt = "";
    const char* status = "ﾚﾃﾞｨ";
    int pointKind = kPointFree;
    UINT cursor = 0;
};

// One row of a tool's step table: the step's name, spelt as the enumerator of the tool's
// Step it stands for (what tests and traces read), and what the user sees at the step.
// A tool's rows follow its Step enum in order.
struct CStepRow {
    const char* name;
    CStepView view;
};

// What one command of a tool that serves several shows: its name and, where its steps are
// not the tool's own, their rows.
struct CCommandFace {
    int commandId;
    const char* name;
    std::span<const CStepRow> steps = {};
};

// The row of a step (a tool's Step) in its table; row 0 past its end.
template <class S, size_t N>
const CStepView& StepRow(const CStepView (&rows)[N], S step) {
    const int i = static_cast<int>(step);
    return rows[i >= 0 && static_cast<size_t>(i) < N ? i : 0];
}
// Keeps a DC's pen and raster operation for the life of the object.
class CPenRop {
public:
    CPenRop(CDC* dc, const CPen& pen, int rop)
        : m_dc(dc), m_pen(dc->SelectPen(pen)), m_rop(dc->SetROP2(rop)) {}
    ~CPenRop() {
        m_dc->SetROP2(m_rop);
        m_dc->SelectPen(m_pen);
    }
    CPenRop(const CPenRop&) = delete;
    CPenRop& operator=(const CPenRop&) = delete;

private:
    CDC* m_dc;
    CPen m_pen;
    int m_rop;
};

// One mouse or key event as a tool sees it: the manager tracks the mouse (snapping with the
// tool's snap flags) and hands the tool the result.
struct CToolEvent {
    POINT client{};        // where the mouse is in the view, in pixels
    CDPoint cursor;        // the document point under it (mm)
    CDPoint snapped;       // the point snapping made of it (cursor when nothing snapped)
    int snap = kSnapNone;  // what the snapping found (kSnap…)
    UINT flags = 0;        // MK_SHIFT, MK_CONTROL and the buttons held
};

// Moves the mouse onto a constrained point p when it lies more than 5 pixels from the
// client point (x, y) the mouse is at; nothing without a view.
void FollowWithCursor(CQvelView* view, const CDPoint& p, int x, int y);
// Moves the mouse onto a document point of the view; nothing without a view.
void WarpCursorTo(CQvelView* view, const CDPoint& p);
// The document's first view, the one a tool draws in before any event named one; null
// when it has none.
CQvelView* FirstViewOf(CQvelDoc* doc);

class VCKOperate {
public:
    VCKOperate() = default;
    virtual ~VCKOperate() = default;
    VCKOperate(const VCKOperate&) = delete;
    VCKOperate& operator=(const VCKOperate&) = delete;

    // ---- texts and controls --------------------------------------------------------------
    virtual int GetCommandId() const { return m_nCommandId; }
    // The step as a number (0: no input taken); a tool may count its own way.
    virtual int GetStep() const { return m_nStep; }
    // Whether the tool waits for its first input: nothing taken that a step back, a
    // switch of the selection mode or the drag preview would have to deal with.
    bool AtFirstStep() const { return GetStep() == kFirstStep; }
    // The tool's name as the command bar shows it: the running command's own, else the name
    // given with the steps.
    virtual const char* GetName() const;
    // The row of the step the tool waits at (from the rows given with the steps, row 0
    // past their end); the three below read it.
    virtual const CStepView& StepView() const;
    // The name of the step the tool waits at, "" for a tool that gave no rows.
    const char* StepName() const;
    const char* GetPrompt() const { return StepView().prompt; }
    const char* GetStatusText() const { return StepView().status; }
    int GetPointKind() const { return StepView().pointKind; }
    virtual const int* GetOptionControls(int* count) const;

    // ---- life ---------------------------------------------------------------------------
    // Stores the document and the id, draws the feedback and refreshes; FALSE refuses
    // the start (the manager then deletes the tool).
    virtual BOOL Start(CQvelDoc* doc, int commandId);
    virtual int End();
    virtual int Draw(CDrawCtx* ctx);
    virtual int ToggleRubberBand();

    // ---- the handlers: each answers whether it used the event -------------------------------
    // A click (the press of the left button) or a typed point.
    virtual bool OnPoint(const CToolEvent& e);
    // The mouse moved while the tool has input taken.
    virtual bool OnMove(const CToolEvent& e);
    // The mouse moved at the first step.
    virtual bool OnHover(const CToolEvent& e);
    // The right button: one step back (GoBack unless a tool says otherwise).
    virtual bool OnBack(const CToolEvent& e);
    // The left button released.
    virtual bool OnRelease(const CToolEvent& e);
    virtual bool OnDoubleClick(const CToolEvent& e);
    // Enter in the command bar.
    virtual bool OnTyped();
    // The last event the manager tracked for the tool (press or move).
    const CToolEvent& LastEvent() const { return m_lastEvent; }
    const CDPoint& LastPoint() const { return m_lastEvent.snapped; }

    // ---- the command bar's own controls -----------------------------------------------------
    virtual int OnBarControl(int controlId);

    // ---- cursor, preview and keys ------------------------------------------------------------
    virtual BOOL OnSetCursor(CQvelView* view, int hitTest);
    // Whether the tool has a placement for the drag preview to show at its step; the
    // transforms by two pairs of points have none until their target is picked.
    virtual bool PlacementShown() const { return true; }
    virtual CVecElement* GetPreviewElement() { return nullptr; }
    virtual int GetSnapFlags() const;
    virtual void OnComplete(UINT /*flags*/) {}
    virtual int OnCtrlArrow(UINT /*id*/) { return 0; }
    virtual void RefreshCommandBar(BOOL focus);
    virtual void UpdateStatusBar();
    virtual void Refresh(BOOL focus);
    virtual void OnViewActivate(int /*state*/) {}
    // The command manager's word that an undo, a redo, a delete, cut or paste, a change of
    // the selection, of the layers or of the mode may have changed the element list or the
    // selection under the running tool. The base checks the elements the tool holds
    // (CheckHeld); a tool that also depends on the selection looks at it here.
    virtual void OnDocumentChanged();
    // True when every element the tool holds is still listed. Otherwise the tool goes back
    // to the earliest step that picked one that is gone: the elements picked from there on
    // are forgotten, OnHeldVanished drops the rest of the tool's input of those steps, and
    // the command bar shows that step's prompt. The manager asks before every click and key.
    bool CheckHeld();
    // The tool's own command map, offered every command before anything else: the base
    // takes the command bar's change notice (33025).
    virtual BOOL OnCmdMsg(UINT id, int code);
    // The tool's own update rule of a command; FALSE leaves it to the manager.
    virtual BOOL OnUpdateCommand(UINT /*id*/, BOOL* /*enabled*/, BOOL* /*checked*/) {
        return FALSE;
    }

    // ---- routines for the subclasses --------------------------------------------------------
    // p turned about base onto the nearest step of the line angle setting while Ctrl is
    // held (in flags); p as it is otherwise.
    CDPoint CtrlAngleStep(UINT flags, const CDPoint& base, const CDPoint& p) const;
    // The same, in place, for the point of a move at the client point (x, y) of the view:
    // the mouse follows the turned point.
    void CtrlAngleStepFollowed(UINT flags, int x, int y, CQvelView* view, const CDPoint& base,
                               CDPoint* p) const;
    void UpdateCursor(CQvelView* view);
    void UpdatePickTolerance(CQvelView* view);
    int SnapPoint(int flags, const CDPoint& cursor, CDPoint* out, BOOL raster);
    int SnapToRaster(int flags, const CDPoint& cursor, CDPoint* out);
    int SnapToElements(int flags, const CDPoint& cursor, CDPoint* out);
    // The nearest line, polyline segment or guideline (mode 1 no guidelines, 2 only
    // guidelines) within 22 mm and its ends; FALSE when none.
    BOOL PickElement(const CDPoint& p, CDPoint out[2], int mode);
    // The same search, giving the element's list index (-1 when none).
    int PickLineIndex(const CDPoint& p, CDPoint out[2], int mode);
    // The type of the element nearest p within the pick tolerance and its index; 0 none.
    int GetElementTypeAt(const CDPoint& p, int* index);
    int GetTypedPoint(CDPoint* out);
    int GetTypedValue(double* value, BOOL raw);
    // The typed point; an input error shows its popup and gives FALSE.
    BOOL TakeTypedPoint(CDPoint* out);
    // The typed point as a click (flags 0, no snapping); false after an input error.
    bool TypedPointAsClick();
    // The event a typed point makes: the point as cursor and snapped point, flags 0.
    static CToolEvent TypedEvent(const CDPoint& p);
    BOOL ShowInputError(int code);
    void SetLastPoint(const CDPoint& p);
    void InitElementAttributes(CVecElement* e);
    // Hands new elements to the document in one undo step of the kind given, in order; one
    // that the full list refuses is destroyed. The list count after the last add, 0 when that
    // add was refused or nothing came.
    int AddElements(std::vector<std::unique_ptr<CVecElement>> items,
                    UndoKind undoKind = kUndoAddElement, void* undoArg = nullptr);
    int AddElement(std::unique_ptr<CVecElement> e, UndoKind undoKind = kUndoAddElement,
                   void* undoArg = nullptr);
    // The same with clones of the elements given, which stay the caller's.
    int AddCopies(const CVecElement* const* items, int count, UndoKind undoKind = kUndoAddElement,
                  void* undoArg = nullptr);
    int AddCopy(const CVecElement* e, UndoKind undoKind = kUndoAddElement, void* undoArg = nullptr);
    void OnBarChanged();

    // Exclusive-or drawing in document millimetres on the context's device.
    void XorLine(CDrawCtx* ctx, const CDPoint& p1, const CDPoint& p2);
    void XorRect(CDrawCtx* ctx, const CDPoint& p1, const CDPoint& p2);
    // A parallelogram picked by three corners c[0..2]: c[3] becomes the fourth corner and
    // c[4] the first again, so that c walks the closed outline.
    static void CloseParallelogram(CDPoint c[5]);
    // Its band: the first side while the second corner is picked, the closed outline
    // (closed first) once the third is.
    void XorParallelogram(CDrawCtx* ctx, CDPoint c[5], bool thirdCorner);
    void XorElement(CDrawCtx* ctx, CVecElement* e, int colorIndex, BOOL shift);
    void DrawElementWithPen(CDrawCtx* ctx, CVecElement* e, int rop, const CPen* pen, BOOL shift);
    void DrawCrossMarker(CDrawCtx* ctx, const CDPoint& p, BOOL skip);
    // The selection (the active layer's raster selection and the selected elements) in
    // exclusive-or, carried from origin to target, scaled by (sx, sy) about the target and
    // turned by angle (clockwise on the screen for a positive angle).
    void DrawSelectionPlaced(CDrawCtx* ctx, const CDPoint& origin, const CDPoint& target, double sx,
                             double sy, double angle);
    // Whether the context draws on the screen (feedback never goes to a printer).
    static BOOL IsDisplay(const CDrawCtx* ctx);

    // The manager that runs the tool and its services (set before Start).
    void SetManager(COpCmdManager* manager) { m_pManager = manager; }
    COpCmdManager* GetManager() const { return m_pManager; }
    CToolShell* Shell() const;
    CDialogService* Dialogs() const;
    // The settings the tool reads and changes: its manager's; the application's for a
    // tool run without one.
    CAppSettings& Settings() const;
    COpCmdLineBar* CommandBar() const;
    // The drag preview of the tool's document (the bound one before the tool has a
    // document).
    CDragPreview& Preview() const;
    // The tools' state between runs; a tool without a manager keeps one of its own.
    CToolSession& Session();
    // Drops the input taken so far: the tool waits at its first step again.
    void ResetStep() {
        GoToIndex(kFirstStep);
        ReleaseHeld(kFirstStep);
    }

    // The document the tool runs on (null before Start) and the view its last event came
    // from; a caller that feeds the tool without events hands it the view to draw in.
    CQvelDoc* GetDocument() const { return m_pDoc; }
    CQvelView* GetView() const { return m_pView; }
    void SetView(CQvelView* view) { m_pView = view; }

    // While the tool is busy (inside a modal dialog, adding elements, or between the two
    // halves of an event) the manager neither draws its feedback nor tells it of document
    // changes, so that a repaint under a dialog leaves the feedback out.
    bool IsBusy() const { return m_bBusy != 0; }
    // Keeps the tool busy for the life of the object and then gives it back the state it
    // had before.
    class BusyScope {
    public:
        explicit BusyScope(VCKOperate& tool) : m_tool(tool), m_was(tool.m_bBusy) {
            tool.m_bBusy = 1;
        }
        ~BusyScope() { m_tool.m_bBusy = m_was; }
        BusyScope(const BusyScope&) = delete;
        BusyScope& operator=(const BusyScope&) = delete;

    private:
        VCKOperate& m_tool;
        BOOL m_was;
    };

protected:
    // Busy from here to the matching SetBusy(FALSE); an inner pair inside an outer one ends
    // the busy state at its own end.
    void SetBusy(BOOL busy) { m_bBusy = busy ? 1 : 0; }

    int m_nCommandId = 0;
    CQvelDoc* m_pDoc = nullptr;
    CQvelView* m_pView = nullptr;

    // A tool with named steps gives its name and its rows, one per enumerator of its Step
    // in order, once here (static tables: the base keeps only the view on them).
    VCKOperate(const char* name, std::span<const CStepRow> steps) : m_name(name), m_steps(steps) {}
    // A tool that serves several commands gives, besides, what each command shows that is not
    // the tool's own (a static table); Start takes the command's rows, or the tool's.
    VCKOperate(const char* name, std::span<const CStepRow> steps,
               std::span<const CCommandFace> commands)
        : m_name(name), m_steps(steps), m_ownSteps(steps), m_commands(commands) {}
    // A tool whose steps depend on its command or on what it picked hands the rows that
    // now apply (a static table, as above); the step itself stays where it is.
    void UseSteps(std::span<const CStepRow> steps) { m_steps = steps; }

    // Puts the mouse on a document point of the tool's view.
    void WarpTo(const CDPoint& p) { WarpCursorTo(m_pView, p); }

    // The view the event being handled came from (null outside an event).
    CQvelView* EventView() const { return m_pEventView; }

    // The step, as the tool's own enum class Step.
    template <class S>
    S StepIs() const {
        return static_cast<S>(m_nStep);
    }
    template <class S>
    bool At(S step) const {
        return m_nStep == static_cast<int>(step);
    }
    template <class S>
    void GoTo(S step) {
        GoToIndex(static_cast<int>(step));
    }
    // The first of two points: both are p until the second comes, p is the point typed
    // input is relative to, and the tool moves on to the step that takes the second.
    template <class S>
    void TakeFirstPoint(const CDPoint& p, CDPoint* first, CDPoint* second, S next) {
        *first = *second = p;
        SetLastPoint(p);
        GoTo(next);
    }
    // One step back along the tool's sequence (what OnBack does unless a tool says
    // otherwise); false at the first step.
    bool GoBack() {
        if (m_nStep == kFirstStep) return false;
        GoToIndex(m_nStep - 1);
        return true;
    }

    // Elements held from one event to the next. A tool never keeps an element's pointer or
    // index past the event that found it: it holds the element by id in a slot, with the
    // step that picks it, and looks it up again at each event (HeldElement). When a held
    // element has left the list, CheckHeld sends the tool back to the step that picks it.
    static constexpr int kHeldSlots = 4;
    template <class S>
    void Hold(int slot, const CVecElement* e, S pickStep) {
        HoldAt(slot, e, static_cast<int>(pickStep));
    }
    void HoldAt(int slot, const CVecElement* e, int pickStep);
    void Release(int slot);
    // Forgets every element picked at the step or later.
    void ReleaseHeld(int fromStep);
    // The held element as the list has it now, with its index; null (index -1) when the
    // slot is empty or the element is gone.
    CVecElement* HeldElement(int slot, int* index = nullptr) const;
    bool IsHeld(int slot) const { return slot >= 0 && slot < kHeldSlots && m_held[slot].ref; }
    virtual void OnHeldVanished(int /*pickStep*/) {}

private:
    // The manager builds the events, keeps the tool busy around them and tells it the view.
    friend class COpCmdManager;

    // Every tool's Step starts here: the index of its first enumerator.
    static constexpr int kFirstStep = 0;

    BOOL m_bBusy = 0;
    CToolEvent m_lastEvent;
    // The view of the event being handled.
    CQvelView* m_pEventView = nullptr;

    struct HeldSlot {
        CElemRef ref;
        int step = -1;
    };
    HeldSlot m_held[kHeldSlots];

    // Moves to a step; a step whose row names a cursor shows it.
    void GoToIndex(int step);
    // The row given for the step the tool waits at (row 0 past the end); null without rows.
    const CStepRow* CurrentRow() const;

    COpCmdManager* m_pManager = nullptr;
    int m_nStep = kFirstStep;
    const char* m_name = "";
    std::span<const CStepRow> m_steps;
    // The rows given with the tool, and the commands' own (empty for a tool of one face).
    std::span<const CStepRow> m_ownSteps;
    std::span<const CCommandFace> m_commands;
    // The face of a command, null when it has none of its own.
    const CCommandFace* FaceOf(int commandId) const;
    std::unique_ptr<CToolSession> m_ownSession;
};
