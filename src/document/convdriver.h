#pragma once
// The document side of raster-to-vector conversion: a layer's conversion runs through
// the raster edit engine, and every result record that comes back becomes an element
// of the target list.
//
// The driver's state is a CConversionEngine of its owner (each document has one; a test
// may make its own), bound to the calling thread with a CConversionScope for the length
// of a call: the functions below reach the bound engine; with none bound the program
// stops. Each engine runs one conversion at a time and is not re-entrant; two engines
// (with two raster edit contexts) convert at once on two threads.
#include <functional>
#include <memory>
#include <string>

#include "document/dococr.h"
#include "document/rasterlayer.h"
#include "elements/fromvector.h"
#include "elements/veclist.h"
#include "geometry/point.h"
#include "platform/progress.h"
#include "platform/types.h"
#include "raster/redit.h"
#include "rastkit/geom.h"
#include "settings/appsettings.h"

class CQvelDoc;
class CIcrFileList;

// ---- conversion state ------------------------------------------------------------------
struct CConversionState {
    // The list that receives the elements; set just before the engine runs, null again
    // right after.
    CVecList* target = nullptr;
    // 1 from just before the run until the first result record arrives.
    int noResult = 0;
    // The engine's status of the last conversion command (redit::kNotBuilt when the
    // conversion mode's run is not part of this build).
    int lastStatus = 0;
    // Threads of the vectorizer's per-object stages; 0: one per core.
    int threads = 0;
    // The window of the command in progress (CConversionWindow), null when it shows none.
    CProgressUi* window = nullptr;
    // TRUE once the user stopped the run from the window.
    BOOL stopped = FALSE;
    // Elements the last run appended to its target.
    int elements = 0;
    // Elements of the last run that the target would not take (a list that cannot grow);
    // they are destroyed, and the summary says how many.
    int refused = 0;
    // The conversion settings as the run in progress read them when it began: the
    // result callback straightens by them.
    CConvertSettings settings;
};

class VrEngine;

// The whole state of one owner's conversions: the driver's state, the element fills'
// scale pair and layer source (the active layer and its colour of the engine's document),
// and the vectorizer engine of the runs.
class CConversionEngine {
public:
    CConversionEngine();
    ~CConversionEngine();
    CConversionEngine(const CConversionEngine&) = delete;
    CConversionEngine& operator=(const CConversionEngine&) = delete;

    CConversionState& State() { return m_state; }
    CVectorizeFill& Fill() { return m_fill; }
    VrEngine& Vectorizer() { return *m_vectorizer; }

    // The document whose conversions the engine runs: the elements take its active layer
    // and that layer's colour. An engine of no document's (a test's) takes the active
    // document's.
    void SetDocument(CQvelDoc* doc) { m_document = doc; }
    CQvelDoc* Document() const { return m_document; }

private:
    CQvelDoc* m_document = nullptr;
    CConversionState m_state;
    CVectorizeFill m_fill;
    std::unique_ptr<VrEngine> m_vectorizer;
};

// Binds an engine to the calling thread while the scope lives, with its fill state and
// its vectorizer engine; what was bound before comes back at its end. Scopes nest.
class CConversionScope {
public:
    explicit CConversionScope(CConversionEngine& engine);
    ~CConversionScope();
    CConversionScope(const CConversionScope&) = delete;
    CConversionScope& operator=(const CConversionScope&) = delete;

private:
    struct Bindings;
    CConversionEngine* m_previous;
    std::unique_ptr<Bindings> m_bindings;
};

// The engine bound to the calling thread; with none bound the program stops.
CConversionEngine& BoundConversionEngine();
// Its state.
CConversionState& ConversionState();
// TRUE when the last conversion could not run because its mode is not built.
BOOL ConversionNotBuilt();

// The result callback of every conversion: 1 taken, 0 refused. A refused record is
// dropped and the run goes on.
int VectorizeResultCallback(int kind, const void* record);
// The progress callback: moves the command's window on; when the user answers stop
// there, the run is asked to stop.
void VectorizeProgress(int percent);

// Whether a line (mm) is nearly horizontal (1) or nearly vertical (2) by the
// straightening angle and length of the given conversion settings; 0 leaves it. With 1
// or 2 the midpoint is written.
int StraightenLine(const CConvertSettings& settings, const CDPoint& start, const CDPoint& end,
                   CDPoint* mid);

// The closed rectangle of the extents as five points.
void MakeRectifyPolygon(G_EXTENTS extents, G_POINT points[5]);

// ---- a layer's conversion operations ---------------------------------------------------
// Each lends the layer's images to the engine for the run and takes them back.
class CLayerConversion {
public:
    // Converts the layer's current selection into elements appended to `target`. 1 when
    // the engine answered 0 and at least one record came back, else 0 (the elements
    // already appended stay). The elements take the active document's active layer and
    // colour: without an active document nothing runs, 0, and the layer stays as it was.
    static int Vectorize(CRasterLayer& layer, CVecList* target, int composedSegments);
    // Selects the layer's whole raster, then Vectorize. The whole raster is selected in
    // add mode whatever `selectionMode` says: in removal mode the select-all would
    // deselect everything and the command would convert nothing.
    static int VectorizeAll(CRasterLayer& layer, CVecList* target, int composedSegments,
                            int selectionMode);
    // The select-all of VectorizeAll alone: FALSE, with nothing selected, where the
    // conversion could not take its results.
    static BOOL SelectAllForConversion(CRasterLayer& layer);
    // The whole raster converted for the output commands: the engine always erases what it
    // converted and joins nothing. With `batch` the mode, smoothing and greatest line width
    // come from the output's conversion parameters, else from the conversion settings; the
    // map widths follow the parameters' width-class scheme either way. 1 when the engine
    // answered 0 (also when
    // no record came back).
    static int VectorizeBatch(CRasterLayer& layer, CVecList* target, int composedSegments,
                              int selectionMode, BOOL batch);
    // The edge edit of the layer's selection: the outline replaces it, or with the
    // edge-vectorize setting on the outline is converted into `target`. 1 when the engine
    // answered 0. The vectorizing edge edits, like Vectorize, do nothing without an active
    // document.
    static int EdgeEdit(CRasterLayer& layer, CVecList* target);
    // Column and row dots per millimetre of the layer raster.
    static void GetDotsPerMm(const CRasterLayer& layer, double* x, double* y);
    // The element of a raster line, arc or circle that a raster conversion tool picked
    // (the shape in pixels, its width in whole pixels), appended to `target` in the
    // layer's colour; the layer's selection is then erased. 1 when the element was added.
    // Both axes use the column resolution.
    static int AddLineFromRecord(CRasterLayer& layer, CVecList* target, const reditLine* shape);
    static int AddArcFromRecord(CRasterLayer& layer, CVecList* target, const reditArc* shape);
    static int AddCircleFromRecord(CRasterLayer& layer, CVecList* target, const reditCircle* shape);
};

// ---- services the document commands use ------------------------------------------------
// What the user interface shows of the document commands: the wait cursor, the views'
// redraw, the messages of the status bar and the window of a conversion. The main window
// installs its own for its life with a CCommandUiScope; a test binds its own the same way.
// Each starts with nothing installed.
using WaitCursorHook = std::function<void(BOOL on)>;
using RedrawViewsHook = std::function<void(CQvelDoc* doc, int hint, const CDRect* rect)>;
using StatusMessageHook = std::function<void(const std::string& utf8)>;
class CDocFrame;
// What the user interface lends a document's commands: the wait cursor, the redraw of a
// document's views, pane 0 of the status bar, the window a conversion shows while it runs
// (not owned), the frame the document's commands reach (document.h) and the source of the
// active document (GetActiveDocument). Each is left out when null.
struct CCommandUi {
    std::function<CQvelDoc*()> activeDocument;
    // The new-document and open paths' mode (docfile.h, CNewDocModeScope).
    int newDocMode = 0;
    // Set by the first new-document call (the framework's empty document at start-up),
    // which opens no window; the main window sets it, having no such document.
    BOOL startupNewDone = FALSE;
    // The hooks and windows of the recognition runs (dococr.h).
    COcrUi ocr;
    // The trainable recogniser's pattern list in place of the application's (icrfilelist.h).
    CIcrFileList* icrFileList = nullptr;
    // Where every path a document takes (open, Save As) is reported (docfile.h,
    // AddToRecentFileList).
    std::function<void(const char* path)> recentFile;
    WaitCursorHook waitCursor = nullptr;
    RedrawViewsHook redraw = nullptr;
    StatusMessageHook statusMessage = nullptr;
    CProgressUi* progressUi = nullptr;
    CDocFrame* docFrame = nullptr;
};
// The services bound to the calling thread: the newest binding that still lives; a thread
// that binds none has services of its own with nothing installed.
CCommandUi& CommandUi();
// Binds services to the calling thread while the scope lives (fresh ones of its own unless
// given some). Bindings may end in any order: the newest one still alive is the one used.
class CCommandUiScope {
public:
    CCommandUiScope() : CCommandUiScope(m_own) {}
    explicit CCommandUiScope(CCommandUi& ui);
    ~CCommandUiScope();
    CCommandUiScope(const CCommandUiScope&) = delete;
    CCommandUiScope& operator=(const CCommandUiScope&) = delete;
    CCommandUi& Ui() const { return *m_ui; }

private:
    CCommandUi m_own;
    CCommandUi* m_ui;
};

// The wait cursor from the start to the end of a command's work, through the bound
// services' hook (on = TRUE when the work starts, FALSE when it ends); without one
// nothing is shown.
class CWaitCursor {
public:
    CWaitCursor();
    ~CWaitCursor();
    CWaitCursor(const CWaitCursor&) = delete;
    CWaitCursor& operator=(const CWaitCursor&) = delete;

private:
    WaitCursorHook m_hook;
};

// Redraws every view of a document: hint 0 the whole view, hint 1 the rectangle (mm).
// Without a hook the document's UpdateAllViews is called.
void RedrawAllViews(CQvelDoc* doc, int hint, const CDRect* rect);

// The bound services' window, begun for the length of a conversion command and reached by
// VectorizeProgress through the state of the engine bound when it was made.
class CConversionWindow {
public:
    CConversionWindow();
    ~CConversionWindow();
    CConversionWindow(const CConversionWindow&) = delete;
    CConversionWindow& operator=(const CConversionWindow&) = delete;
    BOOL Stopped() const;

private:
    CConversionState& m_state;
};

// What a conversion command did, for pane 0 of the status bar.
struct CConversionSummary {
    int status = 0;              // the engine's status
    BOOL stopped = FALSE;        // stopped by the user: the drawing is as it was
    int elements = 0;            // elements made
    long long rasterLeft = 0;    // black pixels left on the layer after the run
    int refused = 0;             // elements made that the drawing would not take
};
// The summary as the status bar shows it (UTF-8).
std::string ConversionSummaryText(const CConversionSummary& summary);
// Shows a message in pane 0 of the status bar through the bound services' hook; without
// one nothing is shown.
void ShowStatusMessage(const std::string& utf8);
