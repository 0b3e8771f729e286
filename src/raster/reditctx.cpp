// The edit context, its lifecycle and the command dispatcher.
#include "raster/reditctx.h"

#include <cmath>

#include <utility>
#include "platform/bound.h"
#include "raster/reditrecog.h"
#include "raster/snap.h"
#include "raster/warp.h"

using namespace redit;

namespace {

// Each thread starts with no context bound. RasterEditScope is what sets this pointer and puts it
// back, so a context bound on one thread is not visible to code running on another.
constinit thread_local RasterEditContext* t_boundCtx = nullptr;

// Takes the field by reference and clears it, so a second call on the same field does nothing. The
// release paths rely on this when only some of the images exist.
void freeImage(rastImage& image) {
    if (image) rastFreeImage(image);
    image = nullptr;
}

// The file information block of the last import. The import that makes it lives in
// the file layer; the block is one allocation of the kit's allocator.
void freeFileInfo(void*& info) {
    if (info) FreeMemory(info);
    info = nullptr;
}

// Frees what a context holds. A record that still lends its images gets them back
// first, so that they are its to free.
void freeContext(RasterEditContext& c) {
    if (c.lender && c.returnImages) c.returnImages(c.lender);
    // Work images may have been exchanged with other fields; free each distinct image once.
    rastImage images[] = {c.raster, c.selection, c.work1, c.work2, c.pasteBuffer};
    // Compares each handle with the ones before it. If selection and work1 hold the same image,
    // index 2 finds its match at index 1 and is skipped, so the image is freed once, at index 1.
    for (std::size_t i = 0; i < std::size(images); ++i) {
        bool seen = false;
        for (std::size_t j = 0; j < i; ++j) seen = seen || images[j] == images[i];
        if (images[i] && !seen) rastFreeImage(images[i]);
    }
    freeFileInfo(c.fileInfo);
    if (c.gc) rastFreeGC(c.gc);
    for (RasterLayerRecord* rec : c.layers) {
        if (!rec) continue;
        // c.raster and c.gc still hold their old values here although the images and the graphics
        // context are already freed. That is what lets a record sharing them be recognised;
        // clearing the two fields earlier would free them twice.
        if (rec->raster && rec->raster != c.raster) rastFreeImage(rec->raster);
        if (rec->gc && rec->gc != c.gc) rastFreeGC(rec->gc);
        if (rec->fileInfo && rec->fileInfo != c.fileInfo) FreeMemory(rec->fileInfo);
        delete rec;
    }
    // Puts every field back to its initial value, for example 200 for the default resolutions and
    // 1 for displayOn, and drops the pointers to the records just deleted.
    c = RasterEditContext{};
}

}  // namespace

RasterEditContext& reditContext() { return BoundOrStop(t_boundCtx, "raster edit context"); }

RasterEditEngine::RasterEditEngine() : ctx_(std::make_unique<RasterEditContext>()) {}
// The context holds plain handles that do not free themselves, so they are released before the
// unique_ptr deletes the struct. The context is passed in directly, so freeContext itself needs no
// bound scope.
RasterEditEngine::~RasterEditEngine() { freeContext(*ctx_); }

// The old pointer is saved in the initializer list, before the body overwrites it. With A bound, a
// scope for B stores A and binds B, and its end binds A again. Scopes must therefore end in
// reverse order, on the thread that opened them.
RasterEditScope::RasterEditScope(RasterEditContext& context) : previous_(t_boundCtx) {
    t_boundCtx = &context;
}
RasterEditScope::~RasterEditScope() { t_boundCtx = previous_; }

// Overwrites the four fields without freeing what they held, so images from an earlier attach have
// to be detached first. The lender and returnImages fields are not set here.
void reditAttachImages(rastImage raster, rastImage selection, rastImage work1, rastImage work2) {
    RasterEditContext& c = reditContext();
    c.raster = raster;
    c.selection = selection;
    c.work1 = work1;
    // The graphics context is made at the first attach that brings a raster. Detaching leaves it
    // in place, so later attaches reuse it.
    c.work2 = work2;
    // The images may have been made under another context: this one draws with a
    // graphics context of its own (every drawing sets its colour and width first).
    if (raster && !c.gc) c.gc = rastAllocGC();
}

// A null argument skips that output, but its field is cleared all the same. A caller that passes
// null must already hold the handle, because nothing is freed here.
void reditDetachImages(rastImage* raster, rastImage* selection, rastImage* work1,
                       rastImage* work2) {
    RasterEditContext& c = reditContext();
    if (raster) *raster = c.raster;
    if (selection) *selection = c.selection;
    if (work1) *work1 = c.work1;
    if (work2) *work2 = c.work2;
    c.raster = c.selection = c.work1 = c.work2 = nullptr;
    // These two fields refer to images without owning them. They are cleared with the images so
    // that no later drawing reaches one that has gone back to its owner.
    c.drawTarget = c.lastChange = nullptr;
}

// The return value is a copy of the context's base part only, so it carries the selection session
// and none of the images, colours or size filter settings.
reditSelectionState reditSaveSelectionState() { return reditContext(); }

void reditRestoreSelectionState(const reditSelectionState& state) {
    // The cast to the base type limits the assignment to the session fields. The images and
    // everything else in the context stay as they are.
    static_cast<reditSelectionState&>(reditContext()) = state;
}

// Orders the corners, then clamps them to pixel positions. In an image 100 wide, xmin 120 and xmax
// -5 become -5 and 120, then 0 and 99. A rectangle wholly outside is not reported as empty: 150 to
// 200 collapses to 99 to 99, and the return value is still 1.
int clipExtentsToImage(G_EXTENTS* e, TPicture* image) {
    if (e->xmin > e->xmax) std::swap(e->xmin, e->xmax);
    if (e->ymin > e->ymax) std::swap(e->ymin, e->ymax);
    const double lastX = rastGetImageWidth(image) - 1;
    const double lastY = rastGetImageHeight(image) - 1;
    for (double* v : {&e->xmin, &e->xmax}) {
        // The comparisons are negated so that a NaN, for which every comparison is false, is
        // replaced by lastX. The test against 0 comes second, so the result is never negative.
        if (!(*v < lastX)) *v = lastX;
        if (!(*v > 0)) *v = 0;
    }
    for (double* v : {&e->ymin, &e->ymax}) {
        if (!(*v < lastY)) *v = lastY;
        if (!(*v > 0)) *v = 0;
    }
    return 1;
}

namespace reditimpl {

bool kitNoMemory() { return rastErrorIs(RAST_ERR_NO_MEMORY) != 0; }

// Needs c.raster to be set, since the three images are allocated from it. On failure, images
// already made stay in the context and the caller has to clean up, as armNewRaster does through
// releaseContext.
bool makeContextImages() {
    RasterEditContext& c = reditContext();
    freeImage(c.selection);
    freeImage(c.work1);
    freeImage(c.work2);
    c.work1 = rastAllocRegisterImage(c.raster);
    c.work2 = rastAllocRegisterImage(c.raster);
    c.selection = rastAllocRegisterImage(c.raster);
    if (!c.work1 || !c.work2 || !c.selection) return false;
    // Protecting the image can fail and is checked. Logging is then switched off, so the selection
    // starts without an active undo log.
    if (!rastUndoProtectImage(c.selection)) return false;
    rastUndoDisableImage(c.selection);
    return true;
}

// The steps are chained through ok, so the first failure skips the rest and reaches a single
// cleanup. That cleanup frees the raster too: after kNoMemory the caller has no image left.
int armNewRaster() {
    RasterEditContext& c = reditContext();
    bool ok = rastUndoProtectImage(c.raster) != 0;
    if (ok) {
        rastUndoDisableImage(c.raster);
        ok = makeContextImages();
    }
    if (ok) {
        setColorPair(c.fg, c.fg);
        if (!c.gc) c.gc = rastAllocGC();
        ok = c.gc != nullptr;
    }
    if (!ok) {
        releaseContext();
        return kNoMemory;
    }
    return kOk;
}

bool hasImages() {
    const RasterEditContext& c = reditContext();
    return c.raster && c.selection && c.work1 && c.work2;
}

// Decides which commands dispatch treats as selection steps or drawings instead of looking them up
// in its main switch. It must include every code in isDrawingCommand, which is asked only after
// this test has passed.
bool isShapeCommand(unsigned cmd) {
    switch (cmd) {
        case REDIT_WINDOW:
        case REDIT_POLYGON:
        case REDIT_LINE:
        case REDIT_ARC:
        case REDIT_CIRCLE:
        case REDIT_OBJECT:
        case REDIT_PLINE:
        case REDIT_VIEW:
        case REDIT_POINT:
        case REDIT_CROSSING:
        case REDIT_PCROSSING:
        case REDIT_INSIDE:
        case REDIT_PINSIDE:
        case REDIT_TEXTLINE:
        case REDIT_TEXTWINDOW:
        case REDIT_SEGMENT_POINT:
        case REDIT_MULTI_POLYGON:
            return true;
        default:
            return false;
    }
}

// Drops the raster and what was built around it, but keeps the paste buffer, colours, default
// resolutions and layer table. Something cut from one raster can therefore still be pasted after a
// close or a create.
void releaseContext() {
    RasterEditContext& c = reditContext();
    freeImage(c.selection);
    freeImage(c.work1);
    freeImage(c.work2);
    freeImage(c.raster);
    c.drawTarget = c.lastChange = nullptr;
    freeFileInfo(c.fileInfo);
    if (c.gc) rastFreeGC(c.gc);
    c.gc = nullptr;
    // The current record carries copies of the handles just freed. They are cleared without
    // freeing, which would release the same objects twice.
    if (c.currentRecord) {
        c.currentRecord->raster = nullptr;
        c.currentRecord->gc = nullptr;
        c.currentRecord->fileInfo = nullptr;
    }
    c.fileFormat = 0;
}

// Frees the paste buffer and the three helper images but keeps the raster, so that it can still be
// shown, saved and closed. Setting shutDown makes RasterEdit send later commands to
// reducedInterpreter. The result is kShutDown, not kOk, even for the command that asked for it.
int shutdown() {
    RasterEditContext& c = reditContext();
    freeImage(c.pasteBuffer);
    c.pasteUnits = 1.0;
    freeImage(c.selection);
    freeImage(c.work1);
    freeImage(c.work2);
    c.drawTarget = c.lastChange = nullptr;
    if (c.raster) {
        rastUndoResetImage(c.raster);
        rastUndoAbandonImage(c.raster);
    }
    c.shutDown = 1;
    return kShutDown;
}

}  // namespace reditimpl

using namespace reditimpl;

namespace {

int cmdCreate(const reditCreate* h) {
    RasterEditContext& c = reditContext();
    const double w = h->width, ht = h->height;
    // The negated tests also reject NaN. A width of 0.5 fails and 1 passes; the upper limit is the
    // largest unsigned 32-bit value. This check comes before releaseContext, so a refused size
    // leaves the present raster untouched.
    if (!(ht >= 1) || !(w >= 1) || !(h->rowDpi > 0) || !(h->colDpi > 0) || ht > 4294967295.0 ||
        w > 4294967295.0)
        return kBadSize;
    // From here on the old raster is gone, even if the allocation below fails.
    releaseContext();
    c.raster = rastAllocImage(ht, w);
    if (!c.raster) {
        // The kit's error state tells the causes apart: out of memory first, then too large, and
        // kFailed for anything else.
        if (kitNoMemory()) return kNoMemory;
        return rastErrorIs(RAST_ERR_TOO_LARGE) ? kTooLarge : kFailed;
    }
    rastSetImageDPI(c.raster, h->rowDpi, h->colDpi);
    if (c.currentRecord) {
        c.currentRecord->rowDpi = h->rowDpi;
        c.currentRecord->colDpi = h->colDpi;
    }
    return armNewRaster();
}

// Without a raster the call still returns kOk and the caller gets the default values of
// reditStatus.
int cmdStatus(reditStatus* h) {
    const RasterEditContext& c = reditContext();
    *h = reditStatus{};
    if (c.raster) {
        h->width = rastGetImageWidth(c.raster);
        h->height = rastGetImageHeight(c.raster);
        h->rowDpi = rastGetImageRowDPI(c.raster);
        h->colDpi = rastGetImageColumnDPI(c.raster);
        h->fmt = c.fileFormat;
    }
    return kOk;
}

// The context is released first because releaseContext still writes through currentRecord. The
// slot is then emptied, not erased, and only empty slots at the end are removed. Closing B in {A,
// B} leaves {A}; closing A leaves {null, B}, so B keeps its index.
int cmdClose() {
    RasterEditContext& c = reditContext();
    releaseContext();
    if (c.currentRecord) {
        for (RasterLayerRecord*& slot : c.layers)
            if (slot == c.currentRecord) slot = nullptr;
        delete c.currentRecord;
        c.currentRecord = nullptr;
    }
    while (!c.layers.empty() && !c.layers.back()) c.layers.pop_back();
    if (c.layers.empty()) c.layers.shrink_to_fit();
    return kOk;
}

int cmdGetDefaults(reditDefaults* h) {
    h->rowDpi = reditContext().defaultRowDpi;
    h->columnDpi = reditContext().defaultColDpi;
    return kOk;
}

// Changes the defaults and the current record's resolution, but not the resolution stored in a
// raster already open, which is what cmdStatus reports.
int cmdSetDefaults(const reditDefaults* h) {
    reditContext().defaultRowDpi = h->rowDpi;
    reditContext().defaultColDpi = h->columnDpi;
    if (reditContext().currentRecord) {
        reditContext().currentRecord->rowDpi = h->rowDpi;
        reditContext().currentRecord->colDpi = h->columnDpi;
    }
    return kOk;
}

bool isDrawingCommand(unsigned cmd) {
    switch (cmd) {
        case REDIT_POLYGON:
        case REDIT_LINE:
        case REDIT_ARC:
        case REDIT_CIRCLE:
        case REDIT_PLINE:
        case REDIT_POINT:
        case REDIT_MULTI_POLYGON:
            return true;
        default:
            return false;
    }
}

// Codes without a handler, and codes accepted without effect.
bool hasNoHandler(unsigned cmd) {
    // Codes 2 to 105 are in range except for the six gaps. Codes 1, 18 and 106 thus return kOk
    // without doing anything, while a code in range that dispatch does not list returns kNotBuilt.
    return cmd < 2 || cmd > 105 || cmd == 18 || cmd == 20 || cmd == 40 || cmd == 43 || cmd == 65 ||
           cmd == 83;
}
bool isNoEffect(unsigned cmd) {
    return cmd == REDIT_CANVAS || cmd == REDIT_REPLACE || cmd == REDIT_ROTATE_ALL;
}

// Commands whose handle is required; a missing one fails instead of being read.
bool needsHandle(unsigned cmd) {
    // A command whose handler reads its handle unchecked must be listed here. REDIT_CONVERT,
    // REDIT_CONTOUR, REDIT_EDGE and the recognition codes are not listed, so a null handle is
    // passed on to their handlers.
    switch (cmd) {
        case REDIT_SPECKLE:
        case REDIT_STATUS:
        case REDIT_FUNCTION:
        case REDIT_COLOR:
        case REDIT_ZOOM:
        case REDIT_CREATE:
        case REDIT_ZOOM_SELECTION:
        case REDIT_GET_DEFAULTS:
        case REDIT_SET_DEFAULTS:
        case REDIT_BOUNDS:
        case REDIT_LOAD:
        case REDIT_SAVE:
        case REDIT_CUT:
        case REDIT_PASTE:
        case REDIT_SAVE_SELECTION:
        case REDIT_MOVE:
        case REDIT_COPY:
        case REDIT_ROTATE:
        case REDIT_SCALE:
        case REDIT_MIRROR:
        case REDIT_RECT_ARRAY:
        case REDIT_POLAR_ARRAY:
        case REDIT_DESKEW:
        case REDIT_TURN:
        case REDIT_RESIZE:
        case REDIT_CROP:
        case REDIT_FLIP:
        case REDIT_SCALE_SELECTION:
        case REDIT_BEGIN_RASTERIZE:
        case REDIT_GET_ROW:
        case REDIT_PUT_ROW:
        case REDIT_SET_CUR_RAST_LAYER:
        case REDIT_SET_LAYER_VISIBLE:
        case REDIT_SET_COLOR_BY_LAYER:
        case REDIT_SET_INSERT_BY_LAYER:
        case REDIT_LAYER_STATUS:
        case REDIT_LAYER_ZOOM:
        case REDIT_SNAP:
        case REDIT_WARP:
        case REDIT_STROKE_WIDTH:
        case REDIT_SEGMENT_SIZE:
            return true;
        default:
            // The shape commands need their data too, except REDIT_VIEW, which may reach
            // selectionStep with a null handle.
            return isShapeCommand(cmd) && cmd != REDIT_VIEW;
    }
}

// After the fatal shutdown only the commands that let the remaining raster be shown,
// measured, saved and closed still act. Every other command with a handler is refused
// with the shutdown status, so that no caller takes a refusal for a success.
int reducedInterpreter(unsigned cmd, void* handle) {
    // Codes without effect are answered before the handle check, as in dispatch, so they give kOk
    // with a null handle in both modes.
    if (hasNoHandler(cmd) || isNoEffect(cmd)) return kOk;
    if (needsHandle(cmd) && !handle) return kFailed;
    switch (cmd) {
        case REDIT_REDRAW:
            return cmdRedraw();
        case REDIT_STATUS:
            return cmdStatus(static_cast<reditStatus*>(handle));
        case REDIT_FUNCTION:
            return cmdFunction(static_cast<reditFunction*>(handle));
        case REDIT_COLOR:
            return cmdColorReduced(static_cast<reditColor*>(handle));
        case REDIT_ZOOM:
            return cmdZoom(static_cast<reditZoom*>(handle));
        case REDIT_CLOSE:
            return cmdClose();
        case REDIT_BOUNDS:
            return cmdBounds(static_cast<reditBounds*>(handle));
        case REDIT_SAVE:
            return cmdSave(static_cast<reditSave*>(handle));
        case REDIT_LAYER_STATUS:
            return cmdLayerStatus(static_cast<reditLayerStatus*>(handle));
        case REDIT_LAYER_ZOOM:
            return cmdLayerZoom(static_cast<reditLayerZoom*>(handle));
        default:
            // Loading and creating end up here as well, so a context that was shut down takes in
            // no new raster through these commands.
            return kShutDown;
    }
}

// The caller passes refresh as true. It is set to false where the current record's raster must
// stay as it was, mostly after a failed selection command.
int dispatch(unsigned cmd, void* handle, bool& refresh) {
    RasterEditContext& c = reditContext();
    if (hasNoHandler(cmd) || isNoEffect(cmd)) return kOk;
    if (needsHandle(cmd) && !handle) return kFailed;

    // The same code means two things. With a selection active, REDIT_LINE is a selection step;
    // without one it draws a line. REDIT_WINDOW without an active selection draws nothing and
    // returns kOk, though the selection's undo log is still dropped.
    if (isShapeCommand(cmd)) {
        if (c.selActive) {
            const int st = selectionStep(cmd, handle);
            if (st != kOk) refresh = false;
            return st;
        }
        undoOff(c.selection);
        if (isDrawingCommand(cmd)) return drawShape(cmd, handle);
        return kOk;
    }

    int st = kOk;
    switch (cmd) {
        case REDIT_ERASE:
            return cmdErase();
        case REDIT_LOAD:
            // Display is switched on before the handler runs, so it stays on even when loading
            // fails. REDIT_CREATE does the same.
            c.displayOn = 1;
            return cmdLoad(static_cast<reditLoad*>(handle));
        case REDIT_SAVE:
            return cmdSave(static_cast<reditSave*>(handle));
        case REDIT_CUT:
            return cmdCut(static_cast<reditCut*>(handle));
        case REDIT_PASTE:
            // The status is kept while the session is ended, whether or not the paste succeeded.
            // Shape commands that follow will draw instead of adding selection steps.
            st = cmdPaste(static_cast<reditPaste*>(handle));
            c.selActive = 0;
            c.wholeImage = 0;
            return st;
        case REDIT_SAVE_SELECTION:
            return cmdSaveSelection(static_cast<reditSaveSelection*>(handle));
        case REDIT_SPECKLE:
            return cmdSpeckle(static_cast<reditSpeckle*>(handle));
        case REDIT_PREVIOUS:
            st = cmdPrevious();
            if (st != kOk) refresh = false;
            return st;
        case REDIT_ALL:
            st = cmdAll();
            if (st != kOk) refresh = false;
            return st;
        case REDIT_ADD:
            return cmdAdd();
        case REDIT_UNDO:
            return cmdUndo();
        case REDIT_REDRAW:
            return cmdRedraw();
        case REDIT_UNPICK:
            st = cmdUnpick();
            if (st != kOk) refresh = false;
            return st;
        case REDIT_STATUS:
            return cmdStatus(static_cast<reditStatus*>(handle));
        case REDIT_FUNCTION:
            return cmdFunction(static_cast<reditFunction*>(handle));
        case REDIT_REMOVE:
            return cmdRemove();
        case REDIT_CLEAR:
            return cmdClear();
        case REDIT_COLOR:
            return cmdColor(static_cast<reditColor*>(handle));
        case REDIT_CANCEL:
            return cmdCancel();
        case REDIT_ZOOM:
            return cmdZoom(static_cast<reditZoom*>(handle));
        // One handler serves all four pick codes, so the code is passed on for it to tell them
        // apart.
        case REDIT_PICK_SELECT:
        case REDIT_PICK_CUT:
        case REDIT_PICK_ENT:
        case REDIT_PICK_SHOW_ENT:
            return cmdPickReset(cmd);
        case REDIT_APPLY:
            st = cmdApply();
            if (st != kOk) refresh = false;
            return st;
        case REDIT_CREATE:
            c.displayOn = 1;
            return cmdCreate(static_cast<reditCreate*>(handle));
        case REDIT_MERGE:
            return cmdMerge();
        case REDIT_SPECK_END:
            return cmdSpeckEnd();
        case REDIT_CLOSE:
            return cmdClose();
        case REDIT_ZOOM_SELECTION:
            return cmdZoomSelection(static_cast<reditZoomSelection*>(handle));
        case REDIT_SHUTDOWN:
            return shutdown();
        case REDIT_GET_DEFAULTS:
            return cmdGetDefaults(static_cast<reditDefaults*>(handle));
        case REDIT_SET_DEFAULTS:
            return cmdSetDefaults(static_cast<reditDefaults*>(handle));
        case REDIT_BOUNDS:
            return cmdBounds(static_cast<reditBounds*>(handle));
        case REDIT_LAYER:
            return cmdLayer();
        case REDIT_REDRAW_SELECTION:
            return cmdRedrawSelection();
        case REDIT_REDRAW_RASTER:
            return cmdRedrawRaster();
        case REDIT_CONVERT:
            return cmdConvert(static_cast<reditConvert*>(handle));
        case REDIT_CONTOUR:
            return cmdContour(static_cast<reditContour*>(handle));
        case REDIT_EDGE:
            return cmdEdge(static_cast<reditEdge*>(handle));
        case REDIT_MOVE:
            return cmdMove(static_cast<reditMove*>(handle));
        case REDIT_COPY:
            return cmdCopy(static_cast<reditCopy*>(handle));
        case REDIT_ROTATE:
            return cmdRotate(static_cast<reditRotate*>(handle));
        case REDIT_SCALE:
            return cmdScale(static_cast<reditScale*>(handle));
        case REDIT_MIRROR:
            return cmdMirror(static_cast<reditMirror*>(handle));
        case REDIT_RECT_ARRAY:
            return cmdRectArray(static_cast<reditRectArray*>(handle));
        case REDIT_POLAR_ARRAY:
            return cmdPolarArray(static_cast<reditPolarArray*>(handle));
        case REDIT_DESKEW:
            return cmdDeskew(static_cast<reditDeskew*>(handle));
        case REDIT_TURN:
            // wholeImage is set after the handler returns, so the handler still sees the previous
            // value. It is set on failure too, as for resize, flip and invert.
            st = cmdTurn(static_cast<reditTurn*>(handle));
            c.wholeImage = 1;
            return st;
        case REDIT_RESIZE:
            st = cmdResize(static_cast<reditResize*>(handle));
            c.wholeImage = 1;
            return st;
        case REDIT_CROP:
            return cmdCrop(static_cast<reditCrop*>(handle));
        case REDIT_FLIP:
            st = cmdFlip(static_cast<reditFlip*>(handle));
            c.wholeImage = 1;
            return st;
        case REDIT_INVERT:
            st = cmdInvert();
            c.wholeImage = 1;
            return st;
        case REDIT_SCALE_SELECTION:
            return cmdScaleSelection(static_cast<reditScaleSelection*>(handle));
        case REDIT_BEGIN_RASTERIZE:
            return cmdBeginRasterize(static_cast<reditBeginRasterize*>(handle));
        case REDIT_END_RASTERIZE:
            return cmdEndRasterize();
        case REDIT_GET_ROW:
            return cmdGetRow(static_cast<reditRow*>(handle));
        case REDIT_PUT_ROW:
            return cmdPutRow(static_cast<reditRow*>(handle));
        case REDIT_SET_CUR_RAST_LAYER:
            st = cmdSetCurRastLayer(static_cast<reditCurRastLayer*>(handle));
            // dispatch is entered only while shutDown is 0, so a nonzero value here means the
            // context was shut down during this command. The current record's raster is then left
            // alone.
            if (c.shutDown) refresh = false;
            return st;
        case REDIT_SET_LAYER_VISIBLE:
            return cmdSetLayerVisible(static_cast<reditLayerVisible*>(handle));
        case REDIT_SET_COLOR_BY_LAYER:
            return cmdSetColorByLayer(static_cast<reditLayerColor*>(handle));
        case REDIT_SET_INSERT_BY_LAYER:
            return cmdSetInsertByLayer(static_cast<reditLayerInsert*>(handle));
        case REDIT_LAYER_STATUS:
            return cmdLayerStatus(static_cast<reditLayerStatus*>(handle));
        case REDIT_LAYER_ZOOM:
            return cmdLayerZoom(static_cast<reditLayerZoom*>(handle));
        // The handle carries both input and output: the source point, aperture, tolerance and mode
        // go in, and the target and type are written back into it.
        case REDIT_SNAP: {
            auto* h = static_cast<reditSnap*>(handle);
            return rastSnapPoint(c.raster, c.selection, &h->source, h->aperture, h->tolerance,
                                 h->mode, &h->target, &h->type);
        }
        case REDIT_WARP:
            return rastWarpImage(static_cast<reditWarp*>(handle));
        case REDIT_STROKE_WIDTH:
            return cmdStrokeWidth(static_cast<reditMeasure*>(handle));
        case REDIT_SEGMENT_SIZE:
            return cmdSegmentSize(static_cast<reditMeasure*>(handle));
        case REDIT_CONVERT_TEXT:
        case REDIT_TEXT_ICR_CORRECT:
        case REDIT_TEXT_ICR_INIT:
        case REDIT_TEXT_ICR_OPEN:
        case REDIT_TEXT_ICR_TRAIN:
        case REDIT_TEXT_ICR_SAVE:
        case REDIT_TEXT_ICR_CLOSE:
        case REDIT_TEXT_WORD_INIT:
        case REDIT_TEXT_WORD_SAVE:
        case REDIT_TEXT_TOUCH_INIT:
            return dispatchRecognition(cmd, handle);
        default:
            // Recognition and the measuring commands: not part of this build yet.
            return kNotBuilt;
    }
}

}  // namespace

// The entry point for every command; a context must be bound to the calling thread. The kit's
// error is cleared first so that handlers asking for it, such as cmdCreate, do not see one left by
// an earlier call. Tracing comes before the shutdown test, so refused commands are recorded as
// well.
int RasterEdit(unsigned command, void* handle) {
    rastClearError();
    reditTrace(command, handle);
    if (reditContext().shutDown) return reducedInterpreter(command, handle);
    bool refresh = true;
    const int st = dispatch(command, handle, refresh);
    // The context is read again because the handler may have replaced the raster or the record.
    // After a create, releaseContext has emptied the record's raster and this line stores the new
    // one; after a close there is no current record and nothing is written.
    if (refresh && reditContext().currentRecord) reditContext().currentRecord->raster = reditContext().raster;
    return st;
}
