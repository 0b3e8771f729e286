// The conversion hand-offs: REDIT_CONVERT hands the selected pixels to the CAD run,
// REDIT_CONTOUR to the map run, REDIT_EDGE their outline (to nothing, or to either
// run); afterwards the selected pixels are merged back or erased, undoably.
#include "platform/steptimes.h"
#include "raster/convkeep.h"
#include "raster/edgeimage.h"
#include "raster/reditctx.h"
#include "vectorize/run/vrcadr2v.h"
#include "vectorize/run/vrmapr2v.h"

using namespace redit;

namespace reditimpl {

// Counts what a run hands back. A run can succeed and hand back nothing (composed
// segments off keeps only records the hand-back skips); erasing the pixels then would
// lose them without a single element in their place.
struct HandBackCounter {
    VrResultCallback inner = nullptr;
    long records = 0;
    // When set, the objects under every record the inner callback takes.
    ConvertedObjects* converted = nullptr;
};

namespace {

RasterEditContext& ctx() { return reditContext(); }

// Adds `source` to `destination`, keeping the source; when memory runs out the tiles
// are handed over instead (the destination gets the same pixels, the source is emptied).
void addKeeping(rastImage destination, rastImage source) {
    if (rastOrImage(destination, source, 0)) return;
    if (rastUndoIsLogging(source)) undoOff(source);
    rastOrImage(destination, source, 1);
}

// What every conversion does first: the selection stops being active, a pending
// select-all moves its pixels, and the images return to the add orientation.
void endSelecting() {
    ctx().selActive = 0;
    settlePendingSelectAll();
    returnToAddOrientation();
}

// The context's count of the run in progress: the records come back on the thread that
// runs the command, with that command's context bound.
int CountingCallback(int kind, const void* record) {
    HandBackCounter* counter = ctx().handBack;
    ++counter->records;
    const int taken = counter->inner ? counter->inner(kind, record) : 1;
    if (taken && counter->converted) counter->converted->Mark(kind, record);
    return counter->inner ? taken : 0;
}

// Runs `run` with the block's callback (`slot`) counted; the block gets its own
// callback back.
template <class Run>
int runCounted(VrResultCallback& slot, long* records, Run&& run,
               ConvertedObjects* converted = nullptr) {
    HandBackCounter counter{slot, 0, converted};
    struct Restore {
        VrResultCallback& slot;
        VrResultCallback inner;
        HandBackCounter* outer;
        ~Restore() {
            slot = inner;
            ctx().handBack = outer;
        }
    } restore{slot, counter.inner, ctx().handBack};
    ctx().handBack = &counter;
    slot = CountingCallback;
    const int st = run();
    *records = counter.records;
    return st;
}

// The CAD run on the edge road: the block's fields, with no end refinement,
// rectification, dash analysis or joining.
int runEdgeCad(rastImage image, reditConvert* b) {
    return r2vConvertCad(image, REDIT_CONVERT_ORTHO_TOLERANCE(b), REDIT_CONVERT_ORTHO_USE_WIDTH(b),
                         REDIT_CONVERT_GRID_TOLERANCE(b), REDIT_CONVERT_GRID_USE_WIDTH(b),
                         REDIT_CONVERT_COMPOSED_SEGMENTS(b), REDIT_CONVERT_PROMOTE_ALIGNMENTS(b),
                         REDIT_CONVERT_FUNCTION(b), &REDIT_CONVERT_RECTIFY_INFO(b), 0, 0, 0, 0);
}

}  // namespace

namespace {

// Takes out of `erased` into `kept` the pixels no taken record's element covers. Without
// the memory to tell them, every pixel of `erased` goes to `kept`: the elements are made,
// and the raster under them stays rather than losing what they may not stand for.
void keepUncovered(ConvertedObjects& converted, rastImage erased, rastImage kept) {
    const vq::StepTimer step("raster.cover");
    rastImage left = rastAllocRegisterImage(erased);
    if (left && converted.KeepUncovered(erased, left)) {
        if (!rastImageIsAllWhite(left)) moveInto(kept, left);
    } else {
        if (left) moveInto(kept, left);
        moveInto(kept, erased);
    }
    if (left) rastFreeImage(left);
}

// Erases what the converted objects of the selection gave elements for; the selected
// objects no taken record lies on, and the pixels of the others that no element covers,
// go back to the raster first, where they were.
int eraseConverted(ConvertedObjects& converted) {
    RasterEditContext& c = ctx();
    if (c.entityMode) return eraseSelection();
    // A drawing mostly converts whole: its selection is then erased as it is, not split
    // and put back together tile by tile.
    if (converted.Whole()) {
        converted.Settle();
        keepUncovered(converted, c.selection, c.raster);
        return eraseSelection();
    }
    rastImage erased = rastAllocRegisterImage(c.selection);
    if (!erased || !converted.Split(erased)) {
        converted.Settle();
        // Without the memory to tell the objects apart the whole selection counts as
        // converted; what no element covers stays all the same.
        if (erased) {
            moveInto(c.selection, erased);
            rastFreeImage(erased);
        }
        keepUncovered(converted, c.selection, c.raster);
        return eraseSelection();
    }
    keepUncovered(converted, erased, c.selection);
    if (!rastImageIsAllWhite(c.selection)) moveInto(c.raster, c.selection);
    moveInto(c.selection, erased);
    rastFreeImage(erased);
    return eraseSelection();
}

// The selection conversion both modes share: the selected pixels go to the run, then
// are merged back (failure, erase off, nothing handed back) or the converted objects
// erased. The map mode shows the selection in the foreground colour again before
// merging.
template <class Run>
int convertSelection(VrResultCallback& slot, int erase, bool redisplay, Run&& run) {
    RasterEditContext& c = ctx();
    if (c.stepCount == 0) return kOk;
    if (!hasImages()) return kNoSource;
    vq::StepTimer step("raster.prepare");
    endSelecting();
    setColorPair(c.fg, c.fg);
    displayImage(c.selection);

    long records = 0;
    ConvertedObjects converted(c.selection);
    // The run only reads the selection, so its objects can be found meanwhile for the
    // erase that usually follows. The merge or the erase that ends a conversion clears
    // the work images in any case (only the erase of entity mode reads one): their tiles,
    // often a copy of the selection each, are freed beside the run too, which cost the
    // calling thread milliseconds after it.
    if (erase && !c.entityMode) {
        rastImage work1 = c.work1, work2 = c.work2;
        converted.FindObjectsBeside(0, [work1, work2] {
            clearImage(work1);
            clearImage(work2);
        });
    }
    step.Next("raster.run");
    const int st = runCounted(
        slot, &records, [&] { return run(c.selection); }, erase ? &converted : nullptr);
    step.Next("raster.sample");
    // Records that lie on none of the selected pixels convert nothing of them either.
    const bool keep = st != kOk || !erase || records == 0 || (converted.Empty() && !c.entityMode);
    step.Next("raster.erase");
    if (!keep) return eraseConverted(converted);
    converted.Settle();
    if (redisplay) {
        setColorPair(c.fg, c.fg);
        displayImage(c.selection);
    }
    // The raster stays as it was.
    const int merged = merge();
    return st != kOk ? st : merged;
}

}  // namespace

int cmdConvert(reditConvert* h) {
    if (!h) return kFailed;
    return convertSelection(REDIT_CONVERT_FUNCTION(h), REDIT_CONVERT_ERASE(h), false,
                            [h](rastImage image) { return r2vConvertCadBlock(image, h); });
}

int cmdContour(reditContour* h) {
    if (!h) return kFailed;
    return convertSelection(REDIT_CONTOUR_FUNCTION(h), REDIT_CONTOUR_ERASE(h), true,
                            [h](rastImage image) { return rastMapConvertBlock(image, h); });
}

int cmdEdge(reditEdge* h) {
    RasterEditContext& c = ctx();
    if (!h) return kFailed;
    if (c.stepCount == 0) return kOk;
    const int mode = REDIT_EDGE_MODE(h);
    // Modes the command does not know would take the selected pixels out of the raster
    // and do nothing with them; they are refused before anything changes.
    if (mode < 1 || mode > 3) return kOk;
    if (mode != 1 && !REDIT_EDGE_BLOCK(h)) return kFailed;
    if (!hasImages()) return kNoSource;
    endSelecting();

    if (!EdgeTPicture(c.raster, c.selection, c.work2)) return kFailed;

    displayWith(c.bg, c.selection);
    undoOn(c.raster);
    if (!rastOrImage(c.raster, c.selection, 0)) {
        if (rastUndoIsLogging(c.selection)) undoOff(c.selection);
        rastOrImage(c.raster, c.selection, 1);
        rastUndoResetImage(c.raster);
        displayWith(c.fg, c.selection);
        return kShutDown;
    }
    // The raster is now without the selected pixels; its undo holds them.
    rastUndoToggleImage(c.raster);
    undoOn(c.selection);

    int st = kOk;
    if (mode == 1) {
        // The selected raster is replaced by its outline.
        rastOrImage(c.raster, c.work2, 1);
        clearImage(c.selection);
        clearImage(c.work1);
        clearImage(c.work2);
    } else {
        clearImage(c.selection);
        // Handing the tiles over gives the same pixels as a copy and cannot fail.
        rastOrImage(c.selection, c.work2, 1);
        long records = 0;
        int erase = 0;
        if (mode == 3) {
            auto* block = static_cast<reditContour*>(REDIT_EDGE_BLOCK(h));
            erase = REDIT_CONTOUR_ERASE(block);
            st = runCounted(REDIT_CONTOUR_FUNCTION(block), &records,
                            [&] { return rastMapConvertBlock(c.selection, block); });
        } else {
            auto* block = static_cast<reditConvert*>(REDIT_EDGE_BLOCK(h));
            erase = REDIT_CONVERT_ERASE(block);
            st = runCounted(REDIT_CONVERT_FUNCTION(block), &records,
                            [&] { return runEdgeCad(c.selection, block); });
        }
        if (st == kOk && (!erase || records == 0)) {
            // The selection image holds the selected pixels again; the raster gets them
            // back.
            rastUndoToggleImage(c.selection);
            rastUndoResetImage(c.selection);
            addKeeping(c.raster, c.selection);
        }
    }
    setColorPair(c.fg, c.fg);
    displayImage(c.raster);
    return st;
}

}  // namespace reditimpl
