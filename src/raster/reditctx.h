#pragma once
// The raster edit context: the state that RasterEdit works on, and the internal helpers
// that the command handlers of this folder share.
//
// A context belongs to whoever runs raster commands (a document, a test): it is owned
// through a RasterEditEngine and bound to the calling thread with a RasterEditScope for
// the length of a call. Reaching the context with none bound stops the program.
#include <memory>
#include <vector>

#include "raster/redit.h"
#include "rastkit/rastkit.h"

// A raster layer of the engine's own layer table. The document keeps its layers itself,
// so in the program the table stays empty; a current record, when there is one, is kept
// up to date by the commands.
struct RasterLayerRecord {
    rastImage raster = nullptr;
    rastGC gc = nullptr;
    double rowDpi = 0.0;
    double colDpi = 0.0;
    int fg = 0;
    int hl = 0;
    int visible = 0;
    double originX = 0.0;
    double originY = 0.0;
    double units = 0.0;
    int offsX = 0;
    int offsY = 0;
    int nrows = 0;
    int ncols = 0;
    G_EXTENTS view{};
    void* fileInfo = nullptr;
};

// The selection session of the context: the steps taken so far, their orientation and
// what the next step, undo, reselect or end works on. It describes the images it was
// taken on, so a layer that lends its images keeps its own session with them: a session
// left running by another layer must never steer a step on this one. The size filter's
// mode and sizes stay the context's (the document switches them for the active layer).
struct reditSelectionState {
    int selActive = 0;
    int selOperation = 0;
    int prevOperation = 0;
    int stepCount = 0;
    int lastStep = 0;
    int lastStepUndone = 0;
    int cutMode = 0;
    int entityMode = 0;
    int showEntities = 0;
    // A select-all is settled once its pixels have moved; it stays the last step but is
    // no longer pending.
    int selectAllSettled = 0;
    int wholeImage = 0;
};

namespace reditimpl {
struct HandBackCounter;
}

struct RasterEditContext : reditSelectionState {
    // Images. Between protocol runs the four image fields are empty: the document's layer
    // record owns them and lends them for a run.
    rastImage raster = nullptr;
    rastImage selection = nullptr;
    rastImage work1 = nullptr;
    rastImage work2 = nullptr;
    rastImage drawTarget = nullptr;
    rastImage lastChange = nullptr;
    void* fileInfo = nullptr;
    int fileFormat = 0;
    rastImage pasteBuffer = nullptr;
    double pasteUnits = 1.0;
    rastGC gc = nullptr;

    // Colours.
    int fg = 0;
    int bg = 0;
    int hl = 0;
    reditColorFunc colorFunc = nullptr;
    int pairDraw = 0;
    int pairBase = 0;

    // Display.
    reditFunction callbacks{};
    G_EXTENTS view{};
    int canvasRows = 0;
    int canvasCols = 0;
    int canvasOffsX = 0;
    int canvasOffsY = 0;
    int displayOn = 1;

    // Defaults.
    double defaultRowDpi = 200.0;
    double defaultColDpi = 200.0;

    // The size filter (the selection session is the base).
    int speckleMode = 0;
    int speckleKeep = 0;
    double speckleHeight = 0.0;
    double speckleWidth = 0.0;

    // Transforms and rasterizing.
    int rasterizing = 0;
    double rzScale = 0.0;
    double rzOriginX = 0.0;
    double rzOriginY = 0.0;
    double rzFarX = 0.0;
    double rzFarY = 0.0;
    double saveAngle = 0.0;
    int fitTransposed = 0;
    double targetWidth = 0.0;
    double targetHeight = 0.0;
    // Colour of the drawing between REDIT_BEGIN_RASTERIZE and REDIT_END_RASTERIZE: 1
    // black (merged into the raster), 0 white (erased from it). The shapes themselves are
    // always drawn black into the draw target.
    int rasterizeColor = 1;

    // Lifecycle.
    int shutDown = 0;

    // Layer table.
    std::vector<RasterLayerRecord*> layers;
    int currentLayer = 0;
    RasterLayerRecord* currentRecord = nullptr;

    // The record whose four images the context holds between an attach and a detach, and
    // how they go back to it: a context that goes while they are lent hands them back
    // first.
    void* lender = nullptr;
    void (*returnImages)(void* lender) = nullptr;

    // What the conversion in progress has handed back so far (reditconv.cpp).
    reditimpl::HandBackCounter* handBack = nullptr;
};

// A raster edit context of the caller's own; what it holds is freed with it.
class RasterEditEngine {
public:
    RasterEditEngine();
    ~RasterEditEngine();
    RasterEditEngine(const RasterEditEngine&) = delete;
    RasterEditEngine& operator=(const RasterEditEngine&) = delete;
    RasterEditContext& context() { return *ctx_; }

private:
    std::unique_ptr<RasterEditContext> ctx_;
};

// Binds a context to the calling thread while the scope lives; the one bound before
// comes back at its end. Scopes nest.
class RasterEditScope {
public:
    explicit RasterEditScope(RasterEditEngine& engine) : RasterEditScope(engine.context()) {}
    explicit RasterEditScope(RasterEditContext& context);
    ~RasterEditScope();
    RasterEditScope(const RasterEditScope&) = delete;
    RasterEditScope& operator=(const RasterEditScope&) = delete;

private:
    RasterEditContext* previous_;
};

// The context bound to the calling thread; with none bound the program stops.
RasterEditContext& reditContext();

// The calling protocol of the document: lend the four images of a layer to the edit
// context before a run, take them back (and clear them in the context) after it.
void reditAttachImages(rastImage raster, rastImage selection, rastImage work1, rastImage work2);
void reditDetachImages(rastImage* raster, rastImage* selection, rastImage* work1, rastImage* work2);

reditSelectionState reditSaveSelectionState();
void reditRestoreSelectionState(const reditSelectionState& state);

// ---------------------------------------------------------------------------------------
// Internal helpers shared by the handlers of this folder.
namespace reditimpl {

// Image helpers (reditsel.cpp).
// Clears an image that exists.
void clearImage(rastImage image);
// Shows an image with the given drawing colour over the foreground.
void displayWith(int drawColor, rastImage image);
// Moves every pixel of `source` into `destination` by handing tiles over, which needs no
// memory. The kit refuses to move tiles out of a logging image, so the source's log is
// dropped first.
void moveInto(rastImage destination, rastImage source);

// Display (reditdisp.cpp).
void setColorPair(int drawColor, int baseColor);
void restoreOperationColor();
void displayImage(rastImage image);
int cmdFunction(const reditFunction* h);
int cmdColor(const reditColor* h);
int cmdColorReduced(const reditColor* h);
int cmdZoom(const reditZoom* h);
int cmdRedraw();
int cmdRedrawSelection();
int cmdRedrawRaster();
int cmdZoomSelection(const reditZoomSelection* h);
int cmdLayer();

// Selection state (reditsel.cpp).
// Undo logging of an image: switching it on starts an empty log, switching it off drops
// the log.
void undoOn(rastImage image);
void undoOff(rastImage image);
bool isAdding();
bool pendingSelectAll();
void settlePendingSelectAll();
void returnToAddOrientation();
void swapRasterAndSelection();
void armForClearing(rastImage image);
int merge();
int eraseSelection();
int cmdAdd();
int cmdRemove();
int cmdPickReset(unsigned command);
int cmdAll();
int cmdPrevious();
int cmdUnpick();
int cmdErase();
int cmdSpeckle(const reditSpeckle* h);
int cmdSpeckEnd();
int cmdCancel();
int cmdApply();
int cmdMerge();
int cmdClear();
int cmdUndo();
int cmdBounds(reditBounds* h);
// A shape command while a selection is active. Returns kNotBuilt, changing nothing,
// for the shapes whose handlers this build lacks.
int selectionStep(unsigned command, void* handle);
// Whether selectionStep can run the shape in the current state.
bool selectionStepBuilt(unsigned command);

// Selection handlers (reditsteps.cpp).
// Window step: `rect` is ordered and clipped to the source image in place.
int stepWindow(G_EXTENTS* rect);
// The common tail: adds to the target the pixels of work image 1 it does not hold yet,
// leaving those in work image 2. The second form starts after the copy into work image 2.
int commonTail();
int commonTailFromAndNot();
int stepPolygon(const G_PGON* poly);
int stepSpeckleWindow(G_EXTENTS* rect);
int stepSpecklePolygon(const G_PGON* poly);
// Object (seed) pick, or with `segment` the stroke through the point.
int stepObject(const G_POINT* point, bool segment);
int stepPline(const G_PLINE* pline);
// Rectangle (rect) or polygon (poly) inside and crossing steps.
int stepArea(G_EXTENTS* rect, const G_PGON* poly, bool inside);
int stepLine(reditLine* h);
int stepCircle(reditCircle* h);
int stepArc(reditArc* h);
// Commands 95 (stroke width at a point) and 96 (segment size at a point).
int cmdStrokeWidth(reditMeasure* h);
int cmdSegmentSize(reditMeasure* h);

// File and buffer commands (reditfile.cpp).
int cmdLoad(const reditLoad* h);
int cmdSave(const reditSave* h);
int cmdCut(const reditCut* h);
int cmdPaste(const reditPaste* h);
int cmdSaveSelection(const reditSaveSelection* h);

// Conversion hand-offs (reditconv.cpp).
int cmdConvert(reditConvert* h);
int cmdContour(reditContour* h);
int cmdEdge(reditEdge* h);

// Transforms (reditxform.cpp).
int cmdMove(const reditMove* h);
int cmdCopy(const reditCopy* h);
int cmdRotate(const reditRotate* h);
int cmdScale(const reditScale* h);
int cmdMirror(const reditMirror* h);
int cmdRectArray(const reditRectArray* h);
int cmdPolarArray(const reditPolarArray* h);
int cmdDeskew(const reditDeskew* h);
int cmdTurn(const reditTurn* h);
int cmdResize(const reditResize* h);
int cmdCrop(const reditCrop* h);
int cmdFlip(const reditFlip* h);
int cmdInvert();
int cmdScaleSelection(const reditScaleSelection* h);

// Drawing, rasterizing and row access (reditdraw.cpp).
int drawShape(unsigned command, void* handle);
int cmdBeginRasterize(const reditBeginRasterize* h);
int cmdEndRasterize();
int cmdGetRow(reditRow* h);
int cmdPutRow(const reditRow* h);

// The layer table (reditlayer.cpp).
int cmdSetCurRastLayer(const reditCurRastLayer* h);
int cmdSetLayerVisible(const reditLayerVisible* h);
int cmdSetColorByLayer(const reditLayerColor* h);
int cmdSetInsertByLayer(const reditLayerInsert* h);
int cmdLayerStatus(reditLayerStatus* h);
int cmdLayerZoom(const reditLayerZoom* h);

// Context lifecycle (reditctx.cpp).
bool makeContextImages();
// After a new raster became the context's: protects it, makes the other three images,
// the colours and the graphics context. On failure the context is released and
// kNoMemory returned; kOk otherwise.
int armNewRaster();
// TRUE when the context holds all four images.
bool hasImages();
// The selection shapes (window, polygon, line …) that a step of the selection can be.
bool isShapeCommand(unsigned cmd);
void releaseContext();
int shutdown();
bool kitNoMemory();

}  // namespace reditimpl

// Transcript of every RasterEdit call while GTXTRACE names a file (trace.cpp).
void reditTrace(unsigned command, const void* handle);
void reditTraceReset();
