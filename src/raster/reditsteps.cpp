// Selection step handlers. Each takes pixels out of the image in the raster image field
// (the source) and adds them to the image in the selection image field (the target); the
// orientation decides whether that selects or deselects. A successful handler leaves the
// pixels it took in work image 1 and the pixels new to the target in work image 2.
#include "raster/reditctx.h"

using namespace redit;

namespace reditimpl {

int commonTailFromAndNot() {
    RasterEditContext& c = reditContext();
    int st = kOk;
    if (!rastAndNotImage(c.work2, c.selection, 0)) st = kNoMemory;
    rastPackWhiteImage(c.work2);
    if (!rastOrImage(c.selection, c.work2, 0)) {
        rastOrImage(c.selection, c.work2, 1);
        st = kNoMemory;
    }
    return st;
}

int commonTail() {
    RasterEditContext& c = reditContext();
    const bool copied = rastOrImage(c.work2, c.work1, 0) != 0;
    const int st = commonTailFromAndNot();
    return copied ? st : kNoMemory;
}

int stepWindow(G_EXTENTS* rect) {
    RasterEditContext& c = reditContext();
    rastImage source = c.raster;
    rastImage target = c.selection;
    clipExtentsToImage(rect, source);
    rastSetGCColor(c.gc, 1);
    if (!rastDrawFilledRectangle(c.work2, c.gc, rect) ||
        !rastImageAndImage(c.work2, source, c.work1)) {
        rastClearImage(c.work1);
        rastClearImage(c.work2);
        return kNoMemory;
    }
    // Handing the rectangle's tiles over needs no memory; work image 2 is left white.
    rastAndNotImage(source, c.work2, 1);
    if (!rastOrImage(c.work2, c.work1, 0)) {
        rastClearImage(c.work2);
        rastOrImage(target, c.work1, 1);
        return kNoMemory;
    }
    // Removing white specks: the pixels have left the source and the target gets none.
    if (c.speckleMode && c.speckleKeep == 0) return kOk;
    return commonTailFromAndNot();
}

}  // namespace reditimpl
