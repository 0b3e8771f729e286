// Transforms: the selection transforms (move, copy, rotate, scale, mirror, the arrays,
// deskew) and the whole-raster ones (turn, resize, crop, flip, invert), and the scaled
// selection that the rasterizing commands draw into.
//
// A selection transform leaves the merged state: the raster holds the rest and the
// transformed pixels, the selection image the transformed pixels and work image 1 the
// overlap, so that REDIT_UNDO toggles back to the state before and REDIT_PREVIOUS lifts
// the result again.
#include <algorithm>
#include <cmath>
#include <functional>
#include <utility>

#include "raster/reditctx.h"

using namespace redit;

namespace reditimpl {

namespace {

RasterEditContext& ctx() { return reditContext(); }

// cmdScaleSelection compares angles with multiples of this value by ==, so changing a digit
// changes which angles count as quarter turns there.
constexpr double kPi = 3.14159265358979323846;

// A pixel operation on work image 1: the transformed image replaces it. False (work
// image 1 unchanged) when the kit could not make the result.
using PixelOp = std::function<rastImage(rastImage)>;

// The operation must hand back a new image, never the handle it was given, because the old work
// image 1 is freed before the result takes its place.
bool applyToWork1(const PixelOp& op) {
    RasterEditContext& c = ctx();
    rastImage result = op(c.work1);
    if (!result) return false;
    rastFreeImage(c.work1);
    c.work1 = result;
    return true;
}

// Puts everything back into the raster after a failure once the raster's log held the
// state with the selection in it: the raster gets the selected pixels again, the
// selection and work images empty.
void restoreMerged() {
    RasterEditContext& c = ctx();
    // Needs a log on the raster whose other side is the merged state. Toggling brings that state
    // back, and the reset then drops the log, so this failed command cannot be undone.
    rastUndoToggleImage(c.raster);
    rastUndoResetImage(c.raster);
    clearImage(c.selection);
    rastUndoResetImage(c.selection);
    clearImage(c.work1);
    clearImage(c.work2);
    setColorPair(c.fg, c.fg);
    displayImage(c.raster);
}

// Step 5 of the selection transforms: the selection becomes work image 1 (the
// transformed pixels), work image 1 keeps their overlap with the raster, and the raster
// takes them in.
bool finishTransform() {
    RasterEditContext& c = ctx();
    // The log goes on before the clear, so it records the step from the old selected pixels to the
    // transformed ones.
    undoOn(c.selection);
    clearImage(c.selection);
    // The order matters: the overlap has to be taken before the raster absorbs the selection, or
    // it would equal the whole selection. With raster {A,B} and transformed pixels {B,C}, the
    // selection becomes {B,C}, work image 1 {B} and the raster {A,B,C}.
    if (!rastOrImage(c.selection, c.work1, 0) || !rastAndImage(c.work1, c.raster, 0) ||
        !rastOrImage(c.raster, c.selection, 0))
        return false;
    rastPackWhiteImage(c.work1);
    displayWith(c.fg, c.selection);
    return true;
}

// Everything is selected: the images are exchanged instead of copied.
int wholeImageTransform(const PixelOp& op) {
    RasterEditContext& c = ctx();
    c.wholeImage = 1;
    // The raster was all white, so after the exchange it holds the selected pixels and the
    // selection is empty.
    swapRasterAndSelection();
    displayWith(c.bg, c.raster);
    // The raster is not altered until the transformed image exists, so a failure here needs no
    // undo, just a redraw of the pixels in the foreground color.
    if (!rastOrImage(c.work1, c.raster, 0) || !applyToWork1(op)) {
        clearImage(c.work1);
        displayWith(c.fg, c.raster);
        return kNoMemory;
    }
    // The log starts while the raster still shows the untransformed pixels, so toggling returns to
    // them. Started after the clear, it would lead back to an empty raster.
    undoOn(c.raster);
    rastClearImage(c.raster);
    moveInto(c.raster, c.work1);
    displayWith(c.fg, c.raster);
    return kOk;
}

// Expects the selected pixels in the selection and the rest in the raster. On failure the raster
// ends up with both and kNoMemory is returned. With preserve set the originals stay in the raster;
// otherwise just the transformed pixels are added to the rest.
int selectionTransform(const PixelOp& op, int preserve) {
    RasterEditContext& c = ctx();
    if (!hasImages()) return kNoSource;
    clearImage(c.work1);
    clearImage(c.work2);
    undoOff(c.raster);
    undoOff(c.selection);
    // With preserve the exchange cannot be used even on a white raster, since the originals must
    // remain beside the result.
    if (!preserve && rastImageIsAllWhite(c.raster)) return wholeImageTransform(op);

    c.wholeImage = 0;
    if (preserve) {
        // The originals are merged while the log is off and logging starts afterwards, so undo
        // removes the transformed copy but not the originals.
        if (!rastOrImage(c.raster, c.selection, 0)) {
            moveInto(c.raster, c.selection);
            displayWith(c.fg, c.raster);
            return kNoMemory;
        }
        undoOn(c.raster);
        displayWith(c.fg, c.selection);
    } else {
        // Here logging comes before the merge, so that the merge itself is in the log: the toggle
        // below takes the selected pixels out again and leaves the merged state on the other side
        // for undo and restoreMerged.
        undoOn(c.raster);
        bool ok = rastOrImage(c.raster, c.selection, 0) != 0;
        // Work image 1 receives the pixels the merge changed. With raster {A,B} and selection
        // {B,C} that is {C}, so painting it in the background color erases C on the screen and
        // leaves B, which still belongs to the raster.
        if (ok) ok = rastUndoInquireImage(c.raster, c.work1) != 0;
        if (!ok) {
            // The raster may hold the selection now; either way nothing is lost.
            undoOff(c.raster);
            clearImage(c.work1);
            moveInto(c.raster, c.selection);
            displayWith(c.fg, c.raster);
            return kNoMemory;
        }
        displayWith(c.bg, c.work1);
        clearImage(c.work1);
        rastUndoToggleImage(c.raster);
        rastPackWhiteImage(c.raster);
        // Work image 2 keeps the overlap of the untransformed selection with the remaining raster,
        // {B} in the example above. It must be computed now, before finishTransform adds the
        // transformed pixels to the raster.
        if (!rastImageAndImage(c.selection, c.raster, c.work2)) {
            restoreMerged();
            return kNoMemory;
        }
        rastPackWhiteImage(c.work2);
    }
    // Work image 1 is empty on both paths at this point, so the OR amounts to a copy of the
    // selection, and the operation never touches the selection itself.
    if (!rastOrImage(c.work1, c.selection, 0) || !applyToWork1(op) || !finishTransform()) {
        restoreMerged();
        return kNoMemory;
    }
    return kOk;
}

// Rounds toward zero: 2.7 becomes 2 and -2.7 becomes -2.
G_POINT truncPoint(const G_POINT& p) { return G_POINT{std::trunc(p.x), std::trunc(p.y)}; }

// Both points are truncated before the subtraction, so the shift is a whole number of pixels
// between the pixels named. From x 0.6 to x 2.4 gives 2 - 0 = 2, where truncating the difference
// 1.8 would give 1.
PixelOp translateBy(const G_POINT& from, const G_POINT& to) {
    const G_POINT a = truncPoint(from), b = truncPoint(to);
    const double dx = b.x - a.x, dy = b.y - a.y;
    return [dx, dy](rastImage image) { return rastTranslateImageData(image, dx, dy, 1); };
}

// Rotation about a point, or mirroring in the line through it, by the angle.
using AngleOp = rastImage (*)(rastImage, double, const G_POINT*, int);
// The point is captured by value, so the pointer passed to the kit refers to the copy inside the
// closure and not to the command's data.
PixelOp aboutLine(AngleOp op, double angle, const G_POINT& point) {
    return [op, angle, point](rastImage image) { return op(image, angle, &point, 1); };
}

// The pending select-all is settled and the handles are back in add orientation before
// a selection transform; false when the selection has no steps (nothing to do).
bool prepareSelection() {
    RasterEditContext& c = ctx();
    // Cleared even when there are no steps and the command then ends as a successful no-op.
    c.selActive = 0;
    if (c.stepCount == 0) return false;
    settlePendingSelectAll();
    returnToAddOrientation();
    return true;
}

// Arrays: the item image (a copy of the selection) placed several times into work
// image 1, which then becomes the selection.
int arrayTransform(const std::function<bool(rastImage item)>& place) {
    RasterEditContext& c = ctx();
    if (!hasImages()) return kNoSource;
    clearImage(c.work1);
    clearImage(c.work2);
    undoOff(c.raster);
    undoOff(c.selection);
    displayWith(c.fg, c.selection);
    if (rastImageIsAllWhite(c.raster)) {
        c.wholeImage = 1;
    } else {
        c.wholeImage = 0;
        // Merged before logging starts, so undo takes away the array and keeps the original
        // selection.
        if (!rastOrImage(c.raster, c.selection, 0)) {
            moveInto(c.raster, c.selection);
            return kNoMemory;
        }
        undoOn(c.raster);
        if (!rastImageAndImage(c.selection, c.raster, c.work2)) {
            restoreMerged();
            return kNoMemory;
        }
        rastPackWhiteImage(c.work2);
    }
    rastImage item = rastCopyImage(c.selection);
    const bool placed = item && place(item);
    if (item) rastFreeImage(item);
    bool ok = placed;
    if (ok && c.wholeImage) {
        // Done after placing, because the item is copied from the selection. The exchange puts the
        // original pixels in the raster, where the log can record their replacement by the array.
        swapRasterAndSelection();
        undoOn(c.raster);
        rastClearImage(c.raster);
        moveInto(c.raster, c.work1);
        displayWith(c.fg, c.raster);
        return kOk;
    }
    if (ok) ok = finishTransform();
    if (!ok) {
        // In the whole-image case the images have not been exchanged yet and the raster has no
        // log, so clearing the work images is enough and the pixels are still in the selection.
        if (c.wholeImage) {
            clearImage(c.work1);
            clearImage(c.work2);
        } else {
            restoreMerged();
        }
        return kNoMemory;
    }
    return kOk;
}

}  // namespace

int cmdMove(const reditMove* h) {
    if (!prepareSelection()) return kOk;
    // A nonzero preserve makes this the same operation as cmdCopy.
    return selectionTransform(translateBy(h->point1, h->point2), h->preserve);
}

int cmdCopy(const reditCopy* h) {
    if (!prepareSelection()) return kOk;
    return selectionTransform(translateBy(h->point1, h->point2), 1);
}

int cmdRotate(const reditRotate* h) {
    if (!prepareSelection()) return kOk;
    return selectionTransform(aboutLine(rastRotateImageData, h->angle, h->point), h->preserve);
}

int cmdScale(const reditScale* h) {
    if (!prepareSelection()) return kOk;
    // The kit call takes the vertical factor first, hence scanline before pixel.
    const double sy = h->scanline, sx = h->pixel;
    const G_POINT about = h->point;
    return selectionTransform(
        [sy, sx, about](rastImage image) { return rastScaleImageData(image, sy, sx, &about, 1); },
        h->preserve);
}

int cmdMirror(const reditMirror* h) {
    if (!prepareSelection()) return kOk;
    return selectionTransform(aboutLine(rastMirrorImageData, h->angle, h->point), h->preserve);
}

int cmdRectArray(const reditRectArray* h) {
    if (!prepareSelection()) return kOk;
    const int ncols = h->ncols, nrows = h->nrows;
    const double xt = h->xtran, yt = h->ytran;
    // The item at i = j = 0 lies on the original. With 3 columns, 2 rows, xtran 40 and ytran 25,
    // the shifts are (0,0), (0,25), (40,0), (40,25), (80,0) and (80,25).
    return arrayTransform([ncols, nrows, xt, yt](rastImage item) {
        RasterEditContext& c = ctx();
        for (int i = 0; i < ncols; ++i) {
            for (int j = 0; j < nrows; ++j) {
                rastImage at = rastTranslateImageData(item, i * xt, j * yt, 0);
                if (!at) return false;
                const bool ok = rastOrImage(c.work1, at, 1) != 0;
                rastFreeImage(at);
                if (!ok) return false;
            }
        }
        return true;
    });
}

int cmdPolarArray(const reditPolarArray* h) {
    if (!prepareSelection()) return kOk;
    const reditPolarArray a = *h;
    return arrayTransform([a](rastImage item) {
        RasterEditContext& c = ctx();
        // The first item is placed unshifted, so the loop starts at 1 and nitems counts the
        // original.
        if (!rastOrImage(c.work1, item, 0)) return false;
        const double dx = a.basePoint.x - a.dataPoint.x, dy = a.basePoint.y - a.dataPoint.y;
        // The angle d is that of the line from data point to base point, with dy negated because y
        // grows downward. At f = 0 the shift formula below therefore gives exactly no movement.
        const double r = std::hypot(dx, dy), d = std::atan2(-dy, dx);
        for (int i = 1; i < a.nitems; ++i) {
            const double f = i * a.angle;
            // Without rotate the copies keep their orientation and the data point travels round
            // the circle. For base (100,100), data (0,100) and f of a quarter turn, r is 100 and d
            // is 0, so the shift is (100,100) and the data point lands on (100,200).
            rastImage copy = a.rotate ? rastRotateImageData(item, f, &a.basePoint, 0)
                                      : rastTranslateImageData(item, dx - r * std::cos(f + d),
                                                               dy + r * std::sin(f + d), 0);
            if (!copy) return false;
            const bool ok = rastOrImage(c.work1, copy, 1) != 0;
            rastFreeImage(copy);
            if (!ok) return false;
        }
        return true;
    });
}

// Turns a measured line angle into the smallest rotation that brings the line to the nearest axis.
// For angles from 0 up the result lies within a quarter of pi: 0.1 gives -0.1, 1.5 gives about
// 0.07 and 3.0 gives about 0.14.
double deskewCorrection(double a) {
    while (!(a < kPi)) a -= kPi;
    if (a <= kPi / 4) return -a;
    if (a < 3 * kPi / 4) return kPi / 2 - a;
    return kPi - a;
}

// Unlike the other selection transforms this does not merge: the rotated pixels stay selected,
// shown in the highlight color, and the logs are dropped, so there is no undo step.
int cmdDeskew(const reditDeskew* h) {
    RasterEditContext& c = ctx();
    c.selActive = 0;
    if (c.stepCount == 0) return kOk;
    settlePendingSelectAll();
    if (!hasImages()) return kNoSource;
    // The selected pixels go to the raster image field.
    if (c.selOperation != kOpRemove) swapRasterAndSelection();
    c.selOperation = kOpAdd;
    const double b = deskewCorrection(h->angle);
    rastFreeImage(c.work1);
    rastFreeImage(c.work2);
    c.work1 = c.work2 = nullptr;
    rastImage selected = c.raster;
    rastUndoAbandonImage(selected);
    rastPackWhiteImage(selected);
    rastPackBlackImage(selected);
    // This copy serves to erase the old pixels from the screen once the rotated image exists;
    // failing to make it counts as a failed rotation.
    c.work1 = rastCopyImage(selected);
    rastImage rotated = c.work1 ? rastRotateImageData(selected, b, &h->point, 1) : nullptr;
    int st = kOk;
    if (rotated) {
        // The raster handle still names the selected pixels, so the unselected ones must move over
        // before the selection field is overwritten, or their handle would be lost.
        c.raster = c.selection;  // the unselected pixels
        c.selection = rotated;
        rastFreeImage(selected);
        displayWith(c.bg, c.work1);
        displayWith(c.hl, c.selection);
        restoreOperationColor();
    } else {
        // The kit keeps the source when it cannot rotate: the selection is put back.
        c.raster = c.selection;
        c.selection = selected;
        st = kNoMemory;
    }
    if (c.work1) rastFreeImage(c.work1);
    c.work1 = c.work2 = nullptr;
    // The rotated image is new and the old log was abandoned, so both images are protected again
    // before logging is disabled. The work images are then allocated to match the raster.
    bool ok = rastUndoProtectImage(c.raster) && rastUndoProtectImage(c.selection);
    if (ok) {
        rastUndoDisableImage(c.raster);
        rastUndoDisableImage(c.selection);
        c.work1 = rastAllocRegisterImage(c.raster);
        c.work2 = rastAllocRegisterImage(c.raster);
        ok = c.work1 && c.work2;
    }
    setColorPair(c.fg, c.fg);
    // A missing log or work image leaves the context unusable, so the shutdown status takes
    // precedence over a failed rotation.
    if (!ok) return shutdown();
    return st;
}

int cmdTurn(const reditTurn* h) {
    RasterEditContext& c = ctx();
    if (h->angle == 0) return kOk;
    if (!c.raster) return kNoRaster;
    // The log describes the raster before the turn and cannot apply to the turned image, so it is
    // abandoned here and set up anew below for whichever raster is kept.
    rastUndoResetImage(c.raster);
    rastUndoAbandonImage(c.raster);
    if (c.selection) {
        rastUndoResetImage(c.selection);
        rastUndoAbandonImage(c.selection);
    }
    clearImage(c.selection);
    clearImage(c.work1);
    clearImage(c.work2);
    rastImage turned = rastRotateImage(c.raster, h->angle, 1);
    int st = kOk;
    if (turned) {
        rastFreeImage(c.raster);
        c.raster = turned;
    } else {
        st = kNoMemory;  // the raster is kept as it was
    }
    if (!rastUndoProtectImage(c.raster)) return shutdown();
    rastUndoDisableImage(c.raster);
    // A turn can exchange width and height, so the selection and work images are made again to go
    // with the raster.
    if (!makeContextImages()) return shutdown();
    return st;
}

int cmdResize(const reditResize* h) {
    RasterEditContext& c = ctx();
    const double W = h->width, H = h->height;
    // Written as negated comparisons so that NaN is rejected along with zero and negative sizes.
    if (!(H > 0) || !(W > 0)) return kBadSize;
    if (!c.raster) return kNoRaster;
    undoOff(c.raster);
    const double w0 = rastGetImageWidth(c.raster), h0 = rastGetImageHeight(c.raster);
    // The raster first grows to the larger of old and new size, then shifts, and is cut last.
    // Going from 1000 wide to 600 with an origin x of -400, columns 400 to 999 move to 0 to 599
    // before the cut and survive it.
    const bool grows = H > h0 || W > w0;
    if (grows && !rastResizeImage(c.raster, std::max(H, h0), std::max(W, w0))) {
        if (kitNoMemory()) return kNoMemory;
        return rastErrorIs(RAST_ERR_TOO_LARGE) ? kTooLarge : kFailed;
    }
    if (h->origin.x != 0 || h->origin.y != 0) {
        rastImage shifted = rastTranslateImageData(c.raster, h->origin.x, h->origin.y, 0);
        if (!shifted) {
            // Read before the resize below, since another kit call could replace the error state.
            const bool noMemory = kitNoMemory();
            // Back to the old size; the content never moved.
            if (grows && !rastResizeImage(c.raster, h0, w0)) {
                rastFreeImage(c.raster);
                c.raster = nullptr;
                shutdown();
                return kRasterLost;
            }
            return noMemory ? kNoMemory : kFailed;
        }
        // After the exchange the shifted image is the raster and the old one is freed. The new
        // image has no log of its own yet, so it has to be protected.
        std::swap(c.raster, shifted);
        rastFreeImage(shifted);
        if (!rastUndoProtectImage(c.raster)) return shutdown();
        rastUndoDisableImage(c.raster);
    }
    for (rastImage* img : {&c.selection, &c.work1, &c.work2}) {
        if (*img) rastFreeImage(*img);
        *img = nullptr;
    }
    // These may refer to one of the images just freed.
    c.drawTarget = c.lastChange = nullptr;
    if ((H < std::max(H, h0) || W < std::max(W, w0)) && !rastResizeImage(c.raster, H, W))
        return shutdown();
    if (!makeContextImages()) return shutdown();
    return kOk;
}

int cmdCrop(const reditCrop* h) {
    RasterEditContext& c = ctx();
    if (!hasImages()) return kNoRaster;
    G_EXTENTS w = h->window;
    // The raster keeps its size: cropping whitens what lies outside the window, using work image 2
    // as a mask.
    clipExtentsToImage(&w, c.raster);
    undoOff(c.selection);
    clearImage(c.selection);
    clearImage(c.work1);
    clearImage(c.work2);
    // Logging starts just before the AND, which makes the crop undoable and lets the log report
    // the removed pixels.
    undoOn(c.raster);
    rastGCRec black{1, 1};
    if (!rastDrawFilledRectangle(c.work2, &black, &w)) return kNoMemory;
    if (!rastAndImage(c.raster, c.work2, 1)) {
        clearImage(c.work2);
        return kNoMemory;
    }
    // The removed pixels are fetched from the log and painted in the background color, which
    // spares a full redraw.
    if (rastUndoInquireImage(c.raster, c.work2)) {
        displayWith(c.bg, c.work2);
        clearImage(c.work2);
        setColorPair(c.fg, c.fg);
        return kOk;
    }
    clearImage(c.work2);
    setColorPair(c.fg, c.fg);
    // The crop itself has succeeded here; without the list of removed pixels the whole display
    // must be redrawn, and kNoMemory is still reported.
    cmdRedraw();
    return kNoMemory;
}

int cmdFlip(const reditFlip* h) {
    RasterEditContext& c = ctx();
    for (rastImage image : {c.raster, c.selection}) {
        if (!image) continue;
        rastUndoResetImage(image);
        rastUndoDisableImage(image);
    }
    clearImage(c.selection);
    clearImage(c.work1);
    clearImage(c.work2);
    // For another type nothing is mirrored, yet the selection and the logs are already gone.
    if (h->type != 1 && h->type != 2) return kOk;
    // A mirror that fails for memory leaves its image as it was: nothing is lost, the
    // command reports it.
    int st = kOk;
    for (rastImage image : {c.raster, c.selection, c.work1, c.work2}) {
        if (!image) continue;
        const int ok =
            h->type == 1 ? rastHorizontalMirrorImage(image) : rastVerticalMirrorImage(image);
        // The other images were cleared above, so the raster alone decides the status.
        if (!ok && image == c.raster) st = kNoMemory;
    }
    return st;
}

int cmdInvert() {
    RasterEditContext& c = ctx();
    if (!c.raster) return kNoRaster;
    rastUndoResetImage(c.raster);
    if (c.selection) rastUndoResetImage(c.selection);
    undoOn(c.raster);
    // The old pixels must be erased from the screen while the raster still holds them, before the
    // inversion.
    displayWith(c.bg, c.raster);
    clearImage(c.selection);
    clearImage(c.work1);
    clearImage(c.work2);
    if (!rastNotImage(c.raster)) {
        // Takes back whatever part of the inversion was done before the failure.
        rastUndoToggleImage(c.raster);
        rastUndoResetImage(c.raster);
        displayWith(c.fg, c.raster);
        return kNoMemory;
    }
    displayWith(c.fg, c.raster);
    return kOk;
}

int cmdScaleSelection(const reditScaleSelection* h) {
    RasterEditContext& c = ctx();
    if (!hasImages()) return kNoSource;
    // Without steps there is nothing to scale, and a blank target of the requested size is made
    // instead.
    const bool steps = c.stepCount > 0;
    if (steps) {
        c.selActive = 0;
        settlePendingSelectAll();
        returnToAddOrientation();
    }
    c.wholeImage = 0;
    // The selected pixels return to the raster but also stay in the selection, which is the source
    // for the scaling.
    if (!rastOrImage(c.raster, c.selection, 0)) {
        displayWith(c.fg, c.selection);
        moveInto(c.raster, c.selection);
        return kNoMemory;
    }
    c.saveAngle = h->angle;
    G_EXTENTS win = h->window;
    c.rzOriginX = win.xmin;
    c.rzOriginY = win.ymin;
    c.rzFarX = win.xmax;
    c.rzFarY = win.ymax;
    double height, width;
    // An exact comparison: a rounded 1.5708 is not treated as a quarter turn and leaves the target
    // untransposed.
    if (h->angle == kPi / 2 || h->angle == 3 * kPi / 2) {
        c.fitTransposed = 1;
        height = h->ncols;
        width = h->nrows;
    } else {
        c.fitTransposed = 0;
        height = h->nrows;
        width = h->ncols;
    }
    auto empty = [&]() {
        displayWith(c.fg, c.selection);
        clearImage(c.selection);
        return kEmptyScale;
    };
    const double dx = win.xmax - win.xmin, dy = win.ymax - win.ymin;
    double scale;
    if (h->fit) {
        if (dx == 0 || dy == 0) return empty();
        // The smaller ratio makes the whole window fit. A window 200 wide and 100 high in a target
        // 300 wide and 400 high gives min(4, 1.5) = 1.5, so the image takes 300 by 150 and the
        // rest of the target stays blank.
        scale = std::min(height / dy, width / dx);
    } else {
        if (h->pixel == 0 || h->scanline == 0) return empty();
        // At a fixed scale either the window or the target gives way. With pixel 2 and width 600,
        // a window 400 wide is cut to 300, while one 200 wide narrows the target to 400.
        if (h->pixel * dx > width) {
            win.xmax = win.xmin + width / h->pixel;
            c.rzFarX = win.xmax;
        } else if (h->pixel * dx < width) {
            width = h->pixel * dx;
        }
        if (h->scanline * dy > height) {
            // The height is cut at the ymin side, keeping the ymax edge, so the stored origin has
            // to follow.
            win.ymin = win.ymax - height / h->scanline;
            c.rzOriginY = win.ymin;
        } else if (h->scanline * dy < height) {
            height = h->scanline * dy;
        }
        scale = std::min(h->pixel, h->scanline);
    }
    const double outW = std::min(width, (win.xmax - win.xmin) * scale);
    const double outH = std::min(height, (win.ymax - win.ymin) * scale);
    // Catches results under one pixel, and NaN too, before work image 1 is given up.
    if (!(outW >= 1) || !(outH >= 1) || !(width >= 1) || !(height >= 1)) return empty();
    c.rzScale = scale;
    // The size of the image that is saved: the work image turned back when transposed.
    c.targetWidth = c.fitTransposed ? height : width;
    c.targetHeight = c.fitTransposed ? width : height;
    rastFreeImage(c.work1);
    c.work1 = nullptr;
    rastImage target = nullptr;
    if (steps) {
        target = rastScaleImageWindow(c.selection, &win, outW, outH);
        // The scaled window may be smaller than the target, so it is extended to the full size.
        if (target && !rastResizeImage(target, height, width)) {
            rastFreeImage(target);
            target = nullptr;
        }
    } else {
        target = rastAllocImage(height, width);
    }
    if (!target) {
        c.rasterizing = 0;
        displayWith(c.fg, c.selection);
        clearImage(c.selection);
        // Work image 1 was freed above, so it needs a replacement even on failure; the other
        // commands rely on having one.
        c.work1 = rastAllocRegisterImage(c.raster);
        return c.work1 ? kNoMemory : shutdown();
    }
    rastSetImageDPI(target, h->rowdpi, h->coldpi);
    // From here on work image 1 has the target's size, not the raster's, and the rasterizing flag
    // marks that state.
    c.work1 = target;
    c.rasterizing = 1;
    c.drawTarget = c.work1;
    return kOk;
}

}  // namespace reditimpl
