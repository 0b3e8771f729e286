// Display of the edit context's images through the caller's callbacks, the colours and
// the view.
#include "raster/reditctx.h"

using namespace redit;

namespace reditimpl {

namespace {

// Shows the context's images through the caller's callbacks, in colours that follow the state of
// the selection. The colour pair goes into the shared context through setColorPair, and
// displayImage reads it from there, so the pair has to be set before the image is shown. The
// redraw commands choose which image stands for the selected pixels and which for the unselected
// ones, and end with restoreOperationColor so that later drawing uses the colour of the running
// operation. Canvas, view and callbacks are only stored by their commands; drawing picks them up
// later.
RasterEditContext& ctx() { return reditContext(); }

// Shows one image with the given colour pair on the canvas of a layer (or the context's
// canvas when the layer has no record).
void displayForLayer(RasterLayerRecord* rec, rastImage image, int drawColor, int baseColor) {
    RasterEditContext& c = ctx();
    // The layer's canvas and view stay in the context after the call, even when the next check
    // returns without drawing.
    if (rec) {
        c.canvasOffsX = rec->offsX;
        c.canvasOffsY = rec->offsY;
        c.canvasRows = rec->nrows;
        c.canvasCols = rec->ncols;
        c.view = rec->view;
    }
    if (!image || !c.displayOn || c.canvasRows == 0 || c.canvasCols == 0) return;
    if (c.colorFunc) c.colorFunc(drawColor, baseColor);
    const reditFunction& f = c.callbacks;
    // Without a callback nothing would be drawn: the page is not rendered for nothing.
    if (!f.address && !f.slineAddress && !f.bitmapAddress) return;
    // A failing display shows less; the command goes on regardless.
    if (f.address) {
        // The line callback wins over the others when it is set. Columns come before rows in this
        // call, and after them in rastDisplayImage below.
        rastDisplayImageAsLineDraw(image, f.address, c.canvasOffsX, c.canvasOffsY, c.canvasCols,
                                   c.canvasRows, &c.view);
    } else {
        rastDisplayImage(image, f.context, f.initAddress, f.termAddress, f.slineAddress,
                         f.slineBuffer, f.bitmapAddress, f.bitmapBuffer, c.canvasRows, c.canvasCols,
                         c.canvasOffsX, c.canvasOffsY, &c.view);
    }
}

// Truncation toward zero; a value that is not a finite int (a resolution of 0) gives 0,
// which displays nothing.
int truncToInt(double v) {
    // The negated test also catches NaN, which fails both comparisons; converting such a value to
    // int would be undefined. 2.9 gives 2 and -2.9 gives -2.
    if (!(v > -2147483648.0 && v < 2147483648.0)) return 0;
    return static_cast<int>(v);
}

}  // namespace

void setColorPair(int drawColor, int baseColor) {
    RasterEditContext& c = ctx();
    c.pairDraw = drawColor;
    c.pairBase = baseColor;
    // The pair is stored even while the display is off; only the callback is held back.
    if (c.colorFunc && c.displayOn) c.colorFunc(drawColor, baseColor);
}

void restoreOperationColor() {
    RasterEditContext& c = ctx();
    int draw = c.fg;
    if (c.selOperation == kOpAdd)
        draw = c.hl;
    else if (c.selOperation == kOpRemove && c.speckleMode && c.speckleKeep == 0)
        draw = c.bg;
    setColorPair(draw, c.fg);
}

void displayImage(rastImage image) {
    RasterEditContext& c = ctx();
    // Only the context's raster brings the other visible layers along; a selection or work image
    // is shown alone.
    if (image && image == c.raster) {
        for (std::size_t i = 0; i < c.layers.size(); ++i) {
            RasterLayerRecord* rec = c.layers[i];
            // The current layer is left for the call after the loop, so that it is drawn last and
            // in the stored pair instead of its record's colours.
            if (!rec || rec == c.currentRecord || !rec->visible) continue;
            displayForLayer(rec, rec->raster, rec->fg, rec->hl);
        }
    }
    if (c.currentRecord && !c.currentRecord->visible) return;
    displayForLayer(c.currentRecord, image, c.pairDraw, c.pairBase);
}

int cmdFunction(const reditFunction* h) {
    // The whole table is replaced, so a callback left null in h switches the earlier one off.
    ctx().callbacks = *h;
    return kOk;
}

int cmdColor(const reditColor* h) {
    RasterEditContext& c = ctx();
    // -1 keeps a colour: fg -1, bg 0, hl 4 changes only the background and the highlight.
    if (h->fg != -1) {
        c.fg = h->fg;
        if (c.currentRecord) c.currentRecord->fg = h->fg;
    }
    if (h->bg != -1) c.bg = h->bg;
    if (h->hl != -1) c.hl = h->hl;
    if (c.currentRecord) c.currentRecord->hl = c.hl;
    if (h->fn) c.colorFunc = h->fn;
    setColorPair(c.fg, c.fg);
    return kOk;
}

// Takes all three colours as they come, -1 included, and leaves the layer record alone, unlike
// cmdColor.
int cmdColorReduced(const reditColor* h) {
    RasterEditContext& c = ctx();
    c.fg = h->fg;
    c.bg = h->bg;
    c.hl = h->hl;
    if (h->fn) c.colorFunc = h->fn;
    setColorPair(c.fg, c.fg);
    return kOk;
}

int cmdZoom(const reditZoom* h) {
    RasterEditContext& c = ctx();
    // Nothing is redrawn here. With a current layer record, displayForLayer puts the record's
    // canvas and view over these values at the next display.
    c.view = h->viewport;
    c.canvasRows = h->nrows;
    c.canvasCols = h->ncols;
    c.canvasOffsX = h->offsx;
    c.canvasOffsY = h->offsy;
    return kOk;
}

int cmdRedraw() {
    RasterEditContext& c = ctx();
    if (!c.selActive || c.stepCount == 0) {
        displayWith(c.fg, c.raster);
    } else if (c.entityMode) {
        displayWith(c.fg, c.raster);
        if (c.showEntities) displayWith(c.hl, c.work1);
    } else if (pendingSelectAll()) {
        // While a select-all is pending both images count as one state, so they share a colour
        // chosen by the previous operation.
        const int color = c.prevOperation == kOpAdd ? c.hl : c.fg;
        displayWith(color, c.raster);
        displayWith(color, c.selection);
    } else {
        // The raster image field holds the unselected pixels while adding.
        rastImage unselected = isAdding() ? c.raster : c.selection;
        rastImage selected = isAdding() ? c.selection : c.raster;
        // The image drawn last lies on top where both fall on the same device pixel: the
        // unselected one in cut mode, otherwise the selected one.
        if (c.cutMode) {
            displayWith(c.hl, selected);
            displayWith(c.fg, unselected);
        } else {
            displayWith(c.fg, unselected);
            displayWith(c.hl, selected);
        }
    }
    restoreOperationColor();
    return kOk;
}

int cmdRedrawSelection() {
    RasterEditContext& c = ctx();
    if (c.selActive && c.stepCount > 0 && (!c.entityMode || c.showEntities)) {
        if (c.entityMode) {
            displayWith(c.hl, c.work1);
        } else if (pendingSelectAll()) {
            // After any other operation than adding, the pending state has no highlighted pixels;
            // cmdRedrawRaster draws them in the foreground colour instead.
            if (c.prevOperation == kOpAdd) {
                displayWith(c.hl, c.raster);
                displayWith(c.hl, c.selection);
            }
        } else {
            displayWith(c.hl, isAdding() ? c.selection : c.raster);
        }
    }
    restoreOperationColor();
    return kOk;
}

int cmdRedrawRaster() {
    RasterEditContext& c = ctx();
    if (!c.selActive || c.stepCount == 0 || c.entityMode) {
        displayWith(c.fg, c.raster);
    } else if (pendingSelectAll()) {
        if (c.prevOperation != kOpAdd) {
            displayWith(c.fg, c.raster);
            displayWith(c.fg, c.selection);
        }
    } else {
        displayWith(c.fg, isAdding() ? c.raster : c.selection);
    }
    restoreOperationColor();
    return kOk;
}

int cmdZoomSelection(const reditZoomSelection* h) {
    RasterEditContext& c = ctx();
    if (c.stepCount == 0) return kOk;
    c.selActive = 0;
    // Both calls come before c.selection is read, because outside the add orientation that image
    // holds the unselected pixels.
    settlePendingSelectAll();
    returnToAddOrientation();
    if (!c.selection) return kOk;
    const double width = rastGetImageWidth(c.selection);
    const double height = rastGetImageHeight(c.selection);
    // 1000 pixels at 200 dpi shown at 100 dpi give 500 columns.
    const int cols = truncToInt(width * h->columnDpi / rastGetImageColumnDPI(c.selection));
    const int rows = truncToInt(height * h->rowDpi / rastGetImageRowDPI(c.selection));
    displayWith(c.fg, c.selection);
    const G_EXTENTS whole{0.0, 0.0, width, height};
    if (h->function) rastDisplayImageAsLineDraw(c.selection, h->function, 0, 0, cols, rows, &whole);
    return merge();
}

int cmdLayer() {
    RasterEditContext& c = ctx();
    if (c.displayOn) {
        // The raster is painted over in the background colour while displayOn is still set; with
        // the flag cleared first, neither the colour nor the image would reach the callbacks.
        setColorPair(c.bg, c.fg);
        displayImage(c.raster);
        c.displayOn = 0;
    } else {
        // Here the flag comes first, for the same reason.
        c.displayOn = 1;
        setColorPair(c.fg, c.fg);
        displayImage(c.raster);
    }
    return kOk;
}

}  // namespace reditimpl
