// The engine's own raster layer table. The document keeps its layers itself and never
// selects a current layer, so in the program the table stays empty; the commands keep it
// working for callers that use it. Layer numbers run from 0 to 63, as the document's.
#include <vector>

#include "raster/reditctx.h"

using namespace redit;

namespace reditimpl {

namespace {

RasterEditContext& ctx() { return reditContext(); }

constexpr int kMaxLayers = 64;

bool validLayer(int n) { return n >= 0 && n < kMaxLayers; }

// The record of a layer number, or null for a number outside the table or an empty slot.
RasterLayerRecord* lookup(int n) {
    const RasterEditContext& c = ctx();
    if (n < 0 || n >= static_cast<int>(c.layers.size())) return nullptr;
    return c.layers[static_cast<std::size_t>(n)];
}

// The record of a layer number, made (zeroed) when missing; empty slots are appended up
// to it. The table grows in steps of eight slots. Null for a number outside 0 .. 63.
RasterLayerRecord* getOrMake(int n) {
    RasterEditContext& c = ctx();
    if (!validLayer(n)) return nullptr;
    while (static_cast<int>(c.layers.size()) <= n) {
        if (c.layers.size() % 8 == 0) c.layers.reserve(c.layers.size() + 8);
        c.layers.push_back(nullptr);
    }
    RasterLayerRecord*& slot = c.layers[static_cast<std::size_t>(n)];
    if (!slot) slot = new RasterLayerRecord{};
    return slot;
}

}  // namespace

int cmdSetCurRastLayer(const reditCurRastLayer* h) {
    RasterEditContext& c = ctx();
    if (!validLayer(h->layer)) return kOk;
    if (c.currentRecord) {
        RasterLayerRecord* old = c.currentRecord;
        old->raster = c.raster;
        old->gc = c.gc;
        old->fileInfo = c.fileInfo;
        old->rowDpi = c.defaultRowDpi;
        old->colDpi = c.defaultColDpi;
        for (rastImage* img : {&c.selection, &c.work1, &c.work2}) {
            if (*img) rastFreeImage(*img);
            *img = nullptr;
        }
        c.drawTarget = c.lastChange = nullptr;
        c.raster = nullptr;
        c.gc = nullptr;
        c.fileInfo = nullptr;
    }
    RasterLayerRecord* rec = getOrMake(h->layer);
    if (!rec) return kOk;
    c.currentRecord = rec;
    c.currentLayer = h->layer;
    c.gc = rec->gc;
    c.raster = rec->raster;
    c.wholeImage = 0;
    if (rec->raster && !makeContextImages()) return shutdown();
    if (rec->rowDpi != 0) {
        c.defaultRowDpi = rec->rowDpi;
        c.defaultColDpi = rec->colDpi;
    }
    c.fg = rec->fg;
    c.hl = rec->hl;
    c.fileInfo = rec->fileInfo;
    setColorPair(c.fg, c.fg);
    c.canvasOffsX = rec->offsX;
    c.canvasOffsY = rec->offsY;
    c.canvasRows = rec->nrows;
    c.canvasCols = rec->ncols;
    c.view = rec->view;
    return kOk;
}

int cmdSetLayerVisible(const reditLayerVisible* h) {
    if (RasterLayerRecord* rec = lookup(h->layer)) rec->visible = h->value;
    return kOk;
}

int cmdSetColorByLayer(const reditLayerColor* h) {
    RasterEditContext& c = ctx();
    RasterLayerRecord* rec = lookup(h->layer);
    if (!rec) return kOk;
    rec->fg = h->color;
    rec->hl = h->hilite;
    if (rec == c.currentRecord) {
        c.fg = h->color;
        c.hl = h->hilite;
        setColorPair(c.fg, c.fg);
    }
    return kOk;
}

int cmdSetInsertByLayer(const reditLayerInsert* h) {
    if (RasterLayerRecord* rec = lookup(h->layer)) {
        rec->units = h->units;
        rec->originX = h->origin.x;
        rec->originY = h->origin.y;
    }
    return kOk;
}

int cmdLayerStatus(reditLayerStatus* h) {
    RasterEditContext& c = ctx();
    if (c.layers.empty()) return 0;
    int found = -1;
    const int count = static_cast<int>(c.layers.size());
    for (int n = h->layerNum < 0 ? 0 : h->layerNum; n < count; ++n) {
        RasterLayerRecord* rec = getOrMake(n);
        if (rec && rec != c.currentRecord && rec->raster) {
            found = n;
            break;
        }
    }
    if (found < 0) found = c.currentLayer;
    h->layerNum = found;
    RasterLayerRecord* rec = lookup(found);
    // The current layer's raster lives in the context while a protocol run lends it.
    rastImage raster =
        rec == c.currentRecord && c.raster ? c.raster : (rec ? rec->raster : nullptr);
    if (!rec || !raster) return 0;
    h->imageWidth = rastGetImageWidth(raster);
    h->imageHeight = rastGetImageHeight(raster);
    h->imageRowDpi = rastGetImageRowDPI(raster);
    h->imageColumnDpi = rastGetImageColumnDPI(raster);
    h->worldInsertX = rec->originX;
    h->worldInsertY = rec->originY;
    h->inchesPerUserUnit = rec->units;
    return rec == c.currentRecord ? kCurrentLayer : kShutDown;
}

int cmdLayerZoom(const reditLayerZoom* h) {
    reditZoom z{h->viewport, h->nrows, h->ncols, h->offsx, h->offsy};
    cmdZoom(&z);
    if (RasterLayerRecord* rec = lookup(h->layerNum)) {
        const RasterEditContext& c = ctx();
        rec->view = c.view;
        rec->nrows = c.canvasRows;
        rec->ncols = c.canvasCols;
        rec->offsX = c.canvasOffsX;
        rec->offsY = c.canvasOffsY;
    }
    return kOk;
}

}  // namespace reditimpl
