// Selection state: opening, steering, undoing and ending a raster selection, the merge
// of the selection back into the raster, erasing, the image-level undo and the bounds.
//
// Orientation: while adding, the raster image field holds the unselected pixels and the
// selection image field the selected ones; REDIT_REMOVE exchanges the two handles, so a
// selection step always moves pixels from the raster field to the selection field.
#include <algorithm>
#include <utility>

#include "raster/reditctx.h"
#include "raster/reditrecog.h"

using namespace redit;

namespace reditimpl {

namespace {

RasterEditContext& ctx() { return reditContext(); }

// This and undoReset accept a missing image, so cmdUndo can test c.raster alone and still toggle
// the selection.
void undoToggle(rastImage image) {
    if (image) rastUndoToggleImage(image);
}
void undoReset(rastImage image) {
    if (image) rastUndoResetImage(image);
}

// Records a successful step for cmdUnpick. prevOperation keeps the direction the step ran in,
// because a later REDIT_ADD or REDIT_REMOVE may exchange the handles. wholeImage is dropped, since
// a new selection can no longer be recalled by a plain swap.
void countStep(int lastStep) {
    RasterEditContext& c = ctx();
    c.wholeImage = 0;
    c.stepCount += 1;
    c.lastStepUndone = 0;
    c.lastStep = lastStep;
    c.prevOperation = c.selOperation;
    if (lastStep == static_cast<int>(REDIT_ALL)) c.selectAllSettled = 0;
}

// All zeros is what imageBox returns for a missing image or one whose bounds cannot be had.
bool isZeroBox(const G_EXTENTS& e) {
    return e.xmin == 0 && e.ymin == 0 && e.xmax == 0 && e.ymax == 0;
}

G_EXTENTS imageBox(rastImage image) {
    G_EXTENTS e{0, 0, 0, 0};
    if (!image) return e;
    rastPackWhiteImage(image);
    rastPackBlackImage(image);
    if (!rastGetImageBounds(image, &e.xmin, &e.ymin, &e.xmax, &e.ymax))
        return G_EXTENTS{0, 0, 0, 0};
    // Coordinates are inclusive, so an image 100 pixels wide gives an xmax of at most 99.
    e.xmax = std::min(e.xmax, rastGetImageWidth(image) - 1);
    e.ymax = std::min(e.ymax, rastGetImageHeight(image) - 1);
    return e;
}

// An empty box is left out instead of joined, as its zeros would drag the minimum down: (50, 60,
// 80, 90) joined with an empty box would become (0, 0, 80, 90).
G_EXTENTS unionBox(const G_EXTENTS& a, const G_EXTENTS& b) {
    if (isZeroBox(a)) return b;
    if (isZeroBox(b)) return a;
    return G_EXTENTS{std::min(a.xmin, b.xmin), std::min(a.ymin, b.ymin), std::max(a.xmax, b.xmax),
                     std::max(a.ymax, b.ymax)};
}

}  // namespace

void clearImage(rastImage image) {
    if (image) rastClearImage(image);
}

// Leaves the colour pair set. Callers put it back with setColorPair(c.fg, c.fg) or
// restoreOperationColor once they have finished drawing.
void displayWith(int drawColor, rastImage image) {
    setColorPair(drawColor, ctx().fg);
    displayImage(image);
}

// Hands the tiles of the source over instead of copying them, so it needs no new memory and leaves
// the source white. The source's log is switched off first, which means the move cannot be toggled
// back on that side.
void moveInto(rastImage destination, rastImage source) {
    if (!destination || !source) return;
    if (rastUndoIsLogging(source)) undoOff(source);
    rastOrImage(destination, source, 1);
}

// The image-level undo works on whatever a log holds since logging was switched on:
// switching logging on starts an empty log and switching it off drops the log. Without
// this, a command that logs (REDIT_ERASE right after REDIT_PREVIOUS, for one) would
// toggle back tiles saved by an earlier command.
void undoOn(rastImage image) {
    if (!image) return;
    rastUndoResetImage(image);
    rastUndoEnableImage(image);
}
void undoOff(rastImage image) {
    if (!image) return;
    rastUndoDisableImage(image);
    rastUndoResetImage(image);
}
// False for kOpReset as well as for kOpRemove.
bool isAdding() { return ctx().selOperation == kOpAdd; }

// REDIT_ALL moves no pixels by itself; it stays pending until a command needs the real images. An
// undone select-all does not count as pending, which is why cmdUnpick can undo it by flipping a
// flag.
bool pendingSelectAll() {
    const RasterEditContext& c = ctx();
    return c.stepCount > 0 && c.lastStep == static_cast<int>(REDIT_ALL) && !c.lastStepUndone &&
           !c.selectAllSettled;
}

// Carries out a pending select-all. If the direction is the one it was given in, the pixels to
// take are still in c.raster. If it has changed since, the handles were exchanged: after REDIT_ALL
// while adding and then REDIT_REMOVE, the unselected pixels sit in c.selection and must go into
// c.raster, which now holds the selected ones.
void settlePendingSelectAll() {
    RasterEditContext& c = ctx();
    if (!pendingSelectAll()) return;
    if (isAdding() == (c.prevOperation == kOpAdd))
        moveInto(c.selection, c.raster);
    else
        moveInto(c.raster, c.selection);
    c.selectAllSettled = 1;
}

void swapRasterAndSelection() {
    RasterEditContext& c = ctx();
    std::swap(c.raster, c.selection);
}

// Makes c.raster the unselected image again. A second call changes nothing, because selOperation
// is kOpAdd by then.
void returnToAddOrientation() {
    RasterEditContext& c = ctx();
    if (c.selOperation == kOpRemove) swapRasterAndSelection();
    c.selOperation = kOpAdd;
}

// Clears under the log and toggles straight back: the pixels are unchanged afterwards, but the log
// now holds the cleared state, so the next toggle empties the image.
void armForClearing(rastImage image) {
    if (!image) return;
    undoOn(image);
    rastClearImage(image);
    rastUndoToggleImage(image);
}

// Puts the selection back into the raster while keeping enough to take it out again. Work image 1
// receives the pixels both images held. With raster {A, B} and selection {B, C}, the raster
// becomes {A, B, C} and work image 1 {B}; cmdPrevious removes {B, C} and adds {B}, which gives {A,
// B} again. Expects the add orientation.
int merge() {
    RasterEditContext& c = ctx();
    clearImage(c.work1);
    clearImage(c.work2);
    if (!c.raster || !c.selection) return kOk;
    // Everything was selected, so exchanging the handles does the merge without copying.
    // wholeImage tells cmdPrevious and cmdUnpick to reverse it by another swap.
    if (rastImageIsAllWhite(c.raster)) {
        c.wholeImage = 1;
        swapRasterAndSelection();
        return kOk;
    }
    c.wholeImage = 0;
    const bool ok = rastImageAndImage(c.raster, c.selection, c.work2) &&
                    rastOrImage(c.raster, c.selection, 0) && rastOrImage(c.work1, c.work2, 0);
    if (!ok) {
        // Handing the tiles over keeps all pixels in the raster, at the price of an empty
        // selection: a following REDIT_PREVIOUS answers kNoPrevious.
        moveInto(c.raster, c.selection);
        clearImage(c.work1);
        clearImage(c.work2);
        return kNoMemory;
    }
    return kOk;
}

// Drops the selected pixels but leaves a raster log that cmdUndo can toggle to bring them back.
// Callers must first settle a select-all and return to the add orientation. In entity mode the
// picked pixels are in work image 1, not in c.selection.
int eraseSelection() {
    RasterEditContext& c = ctx();
    if (!hasImages()) return kOk;
    if (c.entityMode) {
        displayWith(c.bg, c.work1);
        undoOn(c.raster);
        // The raster takes the pixels in under its log and is then toggled to the state without
        // them. That leaves the state with them in the log, ready for an undo.
        rastOrImage(c.raster, c.work1, 1);
        undoToggle(c.raster);
        undoOff(c.selection);
        clearImage(c.selection);
        clearImage(c.work2);
    } else {
        clearImage(c.work2);
        rastPackWhiteImage(c.raster);
        // Logging has to start before the selected pixels are moved in, otherwise the toggle below
        // would have nothing to take out.
        undoOn(c.raster);
        undoOff(c.selection);
        clearImage(c.work1);
        if (rastImageIsAllWhite(c.raster)) {
            // Everything was selected: the selection becomes the raster, whose cleared
            // state its log can toggle back.
            displayWith(c.bg, c.selection);
            swapRasterAndSelection();
            undoOn(c.raster);
            rastClearImage(c.raster);
        } else {
            moveInto(c.raster, c.selection);
            // The move has emptied c.selection, so the pixels to paint over are asked from the
            // log. If that fails the erase still stands, and the whole view is redrawn instead.
            const bool inquired = rastUndoInquireImage(c.raster, c.work2) != 0;
            undoToggle(c.raster);
            if (inquired) {
                displayWith(c.bg, c.work2);
                clearImage(c.work2);
            } else {
                clearImage(c.work2);
                setColorPair(c.fg, c.fg);
                cmdRedraw();
            }
        }
        setColorPair(c.fg, c.fg);
    }
    c.entityMode = 0;
    return kOk;
}

int cmdAdd() {
    RasterEditContext& c = ctx();
    // Handles are exchanged just when an active selection is in the remove direction; in any other
    // state they are taken to be in add order already.
    if (c.selActive && c.selOperation == kOpRemove) swapRasterAndSelection();
    c.selOperation = kOpAdd;
    c.selActive = 1;
    restoreOperationColor();
    return kOk;
}

int cmdRemove() {
    RasterEditContext& c = ctx();
    if (c.stepCount == 0) return kNothingSelected;
    // The test keeps a repeated REDIT_REMOVE from exchanging the handles back.
    if (c.selOperation == kOpAdd) swapRasterAndSelection();
    c.selOperation = kOpRemove;
    restoreOperationColor();
    return kOk;
}

// Resets counters and modes without touching pixels. The last selection therefore survives for
// REDIT_PREVIOUS until the first selectionStep, which clears it while stepCount is 0.
int cmdPickReset(unsigned command) {
    RasterEditContext& c = ctx();
    c.stepCount = 0;
    c.selOperation = kOpReset;
    c.prevOperation = kOpReset;
    c.lastStep = 1;
    c.lastStepUndone = 0;
    c.cutMode = command == REDIT_PICK_SELECT ? 0 : 1;
    c.entityMode = (command == REDIT_PICK_ENT || command == REDIT_PICK_SHOW_ENT) ? 1 : 0;
    if (command == REDIT_PICK_ENT) c.showEntities = 0;
    if (command == REDIT_PICK_SHOW_ENT) c.showEntities = 1;
    return kOk;
}

bool selectionStepBuilt(unsigned /*command*/) { return true; }

namespace {

int runStep(unsigned command, void* handle, const G_EXTENTS& view) {
    RasterEditContext& c = ctx();
    // Specks are searched for while adding; in the remove direction speckle mode uses the plain
    // window and polygon steps.
    const bool speckle = c.speckleMode && isAdding();
    switch (command) {
        case REDIT_WINDOW:
        case REDIT_VIEW: {
            G_EXTENTS rect =
                command == REDIT_WINDOW ? static_cast<reditWindow*>(handle)->extents : view;
            const int st = speckle ? stepSpeckleWindow(&rect) : stepWindow(&rect);
            // stepWindow and stepSpeckleWindow clip the rectangle to the image, and the caller of
            // REDIT_WINDOW gets the clipped one back. For REDIT_VIEW just the local copy is
            // changed.
            if (command == REDIT_WINDOW) static_cast<reditWindow*>(handle)->extents = rect;
            return st;
        }
        case REDIT_POLYGON:
        case REDIT_MULTI_POLYGON: {
            const G_PGON* p = &static_cast<reditPolygon*>(handle)->poly;
            return speckle ? stepSpecklePolygon(p) : stepPolygon(p);
        }
        case REDIT_LINE:
            return stepLine(static_cast<reditLine*>(handle));
        case REDIT_ARC:
            return stepArc(static_cast<reditArc*>(handle));
        case REDIT_CIRCLE:
            return stepCircle(static_cast<reditCircle*>(handle));
        case REDIT_OBJECT:
            return stepObject(&static_cast<reditObject*>(handle)->point, false);
        case REDIT_POINT:
        case REDIT_SEGMENT_POINT:
            return stepObject(&static_cast<reditPoint*>(handle)->source, true);
        case REDIT_PLINE:
            return stepPline(&static_cast<reditPline*>(handle)->source);
        case REDIT_CROSSING:
        case REDIT_INSIDE:
            return stepArea(&static_cast<reditWindow*>(handle)->extents, nullptr,
                            command == REDIT_INSIDE);
        case REDIT_PCROSSING:
        case REDIT_PINSIDE:
            return stepArea(nullptr, &static_cast<reditPolygon*>(handle)->poly,
                            command == REDIT_PINSIDE);
        case REDIT_TEXTLINE:
        case REDIT_TEXTWINDOW:
            return stepText(command, handle);
        default:
            return kNotBuilt;
    }
}

}  // namespace

// Prepares the images, runs one step, shows what changed and counts it. The handlers rely on this
// preparation: both work images white, no log running and no pending select-all.
int selectionStep(unsigned command, void* handle) {
    RasterEditContext& c = ctx();
    if (!selectionStepBuilt(command)) return kNotBuilt;
    if (!hasImages()) return kNoSource;
    G_EXTENTS view = c.view;
    undoOff(c.raster);
    undoOff(c.selection);
    clearImage(c.work1);
    clearImage(c.work2);
    // The selection image may still hold the previous selection, kept for REDIT_PREVIOUS; the
    // first step of a new one must start empty.
    if (c.stepCount == 0) clearImage(c.selection);
    settlePendingSelectAll();

    const int st = runStep(command, handle, view);

    // Entity picks are neither shown nor counted here; takeFoundStroke displays them itself when
    // showEntities is set.
    if (c.entityMode) return st;
    const bool removing = c.selOperation == kOpRemove;
    // Work image 1 holds the pixels taken from the source and work image 2 those new to the
    // target. The choice is kept in lastChange because cmdUnpick repaints the same pixels.
    if (c.speckleMode || (c.cutMode && isAdding()) || (!c.cutMode && removing))
        c.lastChange = c.work1;
    else
        c.lastChange = c.work2;
    // A step that ran out of memory may have moved pixels without complete work images, so the
    // whole view is redrawn.
    if (st == kNoMemory)
        cmdRedraw();
    else
        displayImage(c.lastChange);
    if (st != kOk) return st;
    countStep(static_cast<int>(command));
    return kOk;
}

// Shows the remaining raster pixels as selected and records the step, but leaves moving them to
// settlePendingSelectAll.
int cmdAll() {
    RasterEditContext& c = ctx();
    if (!c.selActive) return kOk;
    if (!hasImages()) return kNoSource;
    undoOff(c.raster);
    undoOff(c.selection);
    clearImage(c.work1);
    clearImage(c.work2);
    if (c.stepCount > 0)
        settlePendingSelectAll();
    else
        clearImage(c.selection);
    displayImage(c.raster);
    countStep(static_cast<int>(REDIT_ALL));
    return kOk;
}

// Selects the last merged selection again, as the first step of a new one. It reverses merge: a
// swap for a whole image, otherwise the selection is taken out of the raster and the overlap saved
// in work image 1 is put back.
int cmdPrevious() {
    RasterEditContext& c = ctx();
    if (c.stepCount > 0) return kHasSteps;
    if (c.wholeImage) {
        swapRasterAndSelection();
        displayWith(c.hl, c.selection);
    } else {
        if (!hasImages()) return kNoPrevious;
        clearImage(c.work2);
        // Both logs are started afresh here because cmdUnpick reverses this command by toggling
        // the two images.
        undoOn(c.selection);
        undoOn(c.raster);
        if (rastImageIsAllWhite(c.selection)) return kNoPrevious;
        bool ok = rastAndNotImage(c.raster, c.selection, 0) != 0;
        if (ok) {
            // These pixels belonged to the raster before the merge as well. Handing them over also
            // leaves work image 1 white for the inquiry below.
            rastOrImage(c.raster, c.work1, 1);
            rastPackWhiteImage(c.raster);
            if (c.cutMode) {
                ok = rastUndoInquireImage(c.raster, c.work1) != 0;
                if (ok) displayWith(c.hl, c.work1);
            } else {
                displayWith(c.hl, c.selection);
            }
        }
        if (!ok) {
            // Brings the raster back to its merged state. The selection is then emptied, so a
            // repeated REDIT_PREVIOUS finds nothing to recall.
            undoToggle(c.raster);
            undoReset(c.raster);
            clearImage(c.selection);
            undoReset(c.selection);
            clearImage(c.work1);
            clearImage(c.work2);
            return kNoMemory;
        }
        // The recalled pixels stay in place, and the toggle in cmdUnpick will empty the selection
        // while it restores the raster.
        armForClearing(c.selection);
    }
    // Counted by hand because countStep would clear wholeImage, which cmdUnpick needs to know how
    // to reverse this step.
    c.stepCount += 1;
    c.lastStepUndone = 0;
    c.lastStep = static_cast<int>(REDIT_PREVIOUS);
    c.prevOperation = c.selOperation;
    return kOk;
}

// Undoes the last step, and a second call does it again; lastStepUndone tells which way to go.
// There is one level: earlier steps cannot be reached.
int cmdUnpick() {
    RasterEditContext& c = ctx();
    if (!c.selActive || c.stepCount == 0) return kOk;
    if (!hasImages()) return kNoSource;
    const bool undone = c.lastStepUndone != 0;
    const bool prevAdd = c.prevOperation == kOpAdd;
    const bool prevRemove = c.prevOperation == kOpRemove;

    if (isShapeCommand(static_cast<unsigned>(c.lastStep))) {
        rastImage a = c.raster;     // raster image field
        rastImage b = c.selection;  // selection image field
        rastImage take = nullptr, takeFrom = nullptr, give = nullptr, giveTo = nullptr;
        int colour = 0;
        if (!c.speckleMode || c.speckleKeep != 0) {
            const bool same = c.selOperation == c.prevOperation;
            // Undoing returns work image 1 to the source and removes just work image 2 from the
            // target, so pixels the target had before stay. Source {A, B} and target {B} with both
            // pixels taken give work images {A, B} and {A}; undoing leaves {B} in the target.
            // Redoing goes the other way. If the direction has changed since, a and b exchange
            // their roles.
            if (same && !undone) {
                takeFrom = b;
                take = c.work2;
                giveTo = a;
                give = c.work1;
            } else if (same) {
                takeFrom = a;
                take = c.work1;
                giveTo = b;
                give = c.work2;
            } else if (!undone) {
                takeFrom = a;
                take = c.work2;
                giveTo = b;
                give = c.work1;
            } else {
                takeFrom = b;
                take = c.work1;
                giveTo = a;
                give = c.work2;
            }
            colour = ((prevRemove && undone) || (prevAdd && !undone)) ? c.fg : c.hl;
        } else {
            // With speckleKeep 0 the specks were added to the selection without leaving the
            // raster, so one image changes: the selection, which is b while adding and a while
            // removing.
            if (isAdding()) {
                if (undone) {
                    giveTo = b;
                    give = c.work1;
                } else {
                    takeFrom = b;
                    take = c.work1;
                }
            } else {
                if (undone) {
                    takeFrom = a;
                    take = c.work1;
                } else {
                    giveTo = a;
                    give = c.work1;
                }
            }
            colour = ((prevRemove && undone) || (prevAdd && !undone)) ? c.bg : c.hl;
        }
        bool ok = true;
        // Copies instead of handing over, so that both work images survive for the next unpick.
        if (takeFrom) ok = rastAndNotImage(takeFrom, take, 0) != 0;
        if (ok && giveTo) ok = rastOrImage(giveTo, give, 0) != 0;
        if (!ok) {
            // Again by handing tiles over, which cannot fail for memory.
            if (takeFrom) rastAndNotImage(takeFrom, take, 1);
            if (giveTo) moveInto(giveTo, give);
            cmdRedraw();
            return kNoMemory;
        }
        displayWith(colour, c.lastChange);
    } else if (c.lastStep == static_cast<int>(REDIT_PREVIOUS)) {
        if (c.wholeImage) {
            swapRasterAndSelection();
            if (!undone)
                displayWith(c.fg, c.raster);
            else
                displayWith(c.hl, c.selection);
        } else {
            // The image that REDIT_PREVIOUS took pixels from, found through the present
            // orientation.
            rastImage lost = isAdding() ? c.raster : c.selection;
            rastImage other = isAdding() ? c.selection : c.raster;
            undoToggle(lost);
            if (!undone) {
                // Drawn before the toggle, which empties this image. In the redo branch the toggle
                // comes first, because the pixels are not there until then.
                displayWith(c.fg, other);
                undoToggle(other);
            } else {
                undoToggle(other);
                displayWith(c.hl, c.cutMode ? c.work1 : other);
            }
        }
    } else if (c.lastStep == static_cast<int>(REDIT_ALL)) {
        // A pending select-all has moved nothing, so the flag read by pendingSelectAll is all
        // there is to reverse.
        c.lastStepUndone = !c.lastStepUndone;
        cmdRedraw();
        return kOk;
    } else {
        return kCannotUnpick;
    }
    restoreOperationColor();
    c.lastStepUndone = !c.lastStepUndone;
    return kOk;
}

int cmdErase() {
    RasterEditContext& c = ctx();
    c.selActive = 0;
    if (c.stepCount == 0) return kOk;
    // The pixels of a pending select-all are still in the raster, where eraseSelection would not
    // treat them as selected.
    settlePendingSelectAll();
    returnToAddOrientation();
    return eraseSelection();
}

// Stores the speck size, limited to the image, and starts a cut selection of its own. A height of
// 500 on an image of 100 rows becomes 100.
int cmdSpeckle(const reditSpeckle* h) {
    RasterEditContext& c = ctx();
    c.speckleMode = 1;
    c.speckleHeight = h->height;
    c.speckleWidth = h->width;
    if (c.raster) {
        c.speckleHeight = std::min(h->height, rastGetImageHeight(c.raster));
        c.speckleWidth = std::min(h->width, rastGetImageWidth(c.raster));
    }
    c.speckleKeep = h->mode;
    RasterEditIgnoringStatus(REDIT_PICK_CUT, nullptr);  // the speckle size is set either way
    // Has to follow the pick command, which resets the direction: runStep looks for specks just
    // while adding.
    RasterEditIgnoringStatus(REDIT_ADD, nullptr);
    return kOk;
}

int cmdSpeckEnd() {
    RasterEditContext& c = ctx();
    c.selActive = 0;
    c.speckleMode = 0;
    if (c.stepCount == 0) return kOk;
    returnToAddOrientation();
    if (!hasImages()) return kOk;
    clearImage(c.work1);
    clearImage(c.work2);
    undoOn(c.raster);
    if (c.speckleKeep != 0) {
        // The specks are black pixels to be removed: moved in under the log and toggled out again,
        // so that cmdUndo can restore them.
        displayWith(c.bg, c.selection);
        moveInto(c.raster, c.selection);
        undoToggle(c.raster);
        rastPackWhiteImage(c.raster);
    } else {
        // The specks are white gaps to be filled: the selection holds them as black pixels, and
        // adding these to the raster closes the gaps.
        displayWith(c.fg, c.selection);
        moveInto(c.raster, c.selection);
        rastPackBlackImage(c.raster);
    }
    setColorPair(c.fg, c.fg);
    return kOk;
}

// Gives the selected pixels back to the raster according to the mode they were picked in, then
// resets the selection state on every path.
int cmdCancel() {
    RasterEditContext& c = ctx();
    setColorPair(c.fg, c.fg);
    int st = kOk;
    if (c.selActive && c.stepCount > 0 && hasImages()) {
        settlePendingSelectAll();
        returnToAddOrientation();
        undoOff(c.raster);
        undoOff(c.selection);
        if (c.entityMode) {
            if (c.showEntities) displayWith(c.fg, c.work1);
            moveInto(c.raster, c.work1);
        } else if (c.speckleMode && c.speckleKeep == 0) {
            clearImage(c.work1);
            clearImage(c.work2);
            // These specks were never taken out of the raster, so dropping the selection is
            // enough.
            displayWith(c.bg, c.selection);
            clearImage(c.selection);
        } else if (c.speckleMode) {
            clearImage(c.work1);
            clearImage(c.work2);
            displayWith(c.fg, c.selection);
            moveInto(c.raster, c.selection);
        } else {
            displayWith(c.fg, c.selection);
            if (rastImageIsAllWhite(c.raster)) {
                c.wholeImage = 1;
                swapRasterAndSelection();
                undoOff(c.selection);
            } else {
                st = merge();
            }
        }
    } else if (c.rasterizing) {
        displayWith(c.fg, c.selection);
        if (c.work1) rastFreeImage(c.work1);
        // The work image is replaced by a new one made to match the raster. If none can be had,
        // the editor is shut down and that status is returned.
        c.work1 = c.raster ? rastAllocRegisterImage(c.raster) : nullptr;
        if (!c.work1) st = shutdown();
    }
    c.rasterizing = 0;
    c.selActive = 0;
    c.speckleMode = 0;
    c.selOperation = kOpReset;
    c.entityMode = 0;
    return st;
}

// Adds the selection to the raster like merge, but without the swap for a white raster, and leaves
// selActive alone. The overlap goes to work image 1, and the selection keeps its pixels until its
// log is toggled.
int cmdApply() {
    RasterEditContext& c = ctx();
    if (!hasImages()) return kOk;
    displayWith(c.fg, c.selection);
    clearImage(c.work1);
    clearImage(c.work2);
    c.wholeImage = 0;
    const bool ok =
        rastImageAndImage(c.selection, c.raster, c.work1) && rastOrImage(c.raster, c.selection, 0);
    if (!ok) {
        moveInto(c.raster, c.selection);
        clearImage(c.work1);
        return kNoMemory;
    }
    armForClearing(c.selection);
    return kOk;
}

// Ends the selection without moving pixels; the function merge does that work.
int cmdMerge() {
    ctx().selActive = 0;
    return kOk;
}

int cmdClear() {
    RasterEditContext& c = ctx();
    clearImage(c.work1);
    clearImage(c.work2);
    clearImage(c.selection);
    // Dropped after the clearing, so that a later toggle cannot bring the old selection back.
    undoReset(c.selection);
    return kOk;
}

// Toggles both images, so calling it twice restores the state before the first call; the work
// images are exchanged along with them.
int cmdUndo() {
    RasterEditContext& c = ctx();
    if (!c.raster) return kOk;
    undoToggle(c.raster);
    undoToggle(c.selection);
    std::swap(c.work1, c.work2);
    return kOk;
}

int cmdBounds(reditBounds* h) {
    RasterEditContext& c = ctx();
    h->raster = G_EXTENTS{0, 0, 0, 0};
    h->selection = G_EXTENTS{0, 0, 0, 0};
    // The selection image may still hold the previous selection here, so it is left out and its
    // box stays zero.
    if (!c.selActive || c.stepCount == 0) {
        h->raster = imageBox(c.raster);
    } else if (pendingSelectAll()) {
        // Nothing has been moved yet, so the selected pixels are spread over both images and the
        // raster counts as empty.
        h->selection = unionBox(imageBox(c.raster), imageBox(c.selection));
    } else if (c.entityMode) {
        h->raster = imageBox(c.raster);
        h->selection = imageBox(c.work1);
    } else {
        // While removing, the handles are exchanged and c.selection holds the unselected pixels.
        h->raster = imageBox(isAdding() ? c.raster : c.selection);
        h->selection = imageBox(isAdding() ? c.selection : c.raster);
    }
    return kOk;
}

}  // namespace reditimpl
