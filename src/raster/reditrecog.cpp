// The recognition commands: the text selections (REDIT_TEXTWINDOW, REDIT_TEXTLINE), the
// recognition run (REDIT_CONVERT_TEXT), the review of corrections (89) and the pattern
// commands (90 .. 94), the word lexicon (98, 99) and the reference patterns (100) of the
// trainable recogniser.
#include "raster/reditrecog.h"

#include "raster/reditctx.h"
#include "raster/rtext.h"
#include "recognition/icr/icr.h"
#include "recognition/icr/icrlexicon.h"
#include "recognition/icr/icrtouch.h"

using namespace redit;

namespace reditimpl {

// Treats whatever is not REDIT_TEXTWINDOW as a text line, so it must be called with one of the two
// text commands, as runStep does. The status goes back unchanged, and selectionStep counts the
// step when it is kOk.
int stepText(unsigned command, void* handle) {
    RasterEditContext& c = reditContext();
    if (command == REDIT_TEXTWINDOW) {
        auto* h = static_cast<reditTextWindow*>(handle);
        return SelectTextWindow(&h->Window, &h->CharSizeMin, &h->CharSizeMax, c.gc, c.raster,
                                c.work1, c.work2, c.selection);
    }
    auto* h = static_cast<reditTextLine*>(handle);
    return SelectTextLine(&h->SourceLine, &h->CharSizeMin, &h->CharSizeMax, c.gc, c.raster, c.work1,
                          c.work2, c.selection);
}

// Turns the selected pixels into text, then either erases them (delraster after a successful run)
// or merges them back into the raster. With no step taken there is nothing to read, and kOk comes
// back before the images are even looked at.
int cmdConvertText(reditConvertText* h) {
    RasterEditContext& c = reditContext();
    if (!h) return kFailed;
    if (c.stepCount == 0) return kOk;
    if (!hasImages()) return kNoSource;
    c.selActive = 0;
    // A select-all may still be just a flag, and REDIT_REMOVE may have exchanged the handles.
    // After these two calls c.selection really holds the selected pixels, which the copy below
    // relies on.
    settlePendingSelectAll();
    returnToAddOrientation();

    // The run gets its own copy, so c.selection is still there afterwards for the display and for
    // the erase or merge.
    rastImage copy = rastCopyImage(c.selection);
    if (!copy) return kitNoMemory() ? kNoMemory : kFailed;
    IcrConvertParams p;
    p.alignment = static_cast<int>(h->char_alignment);
    p.spacesize = h->spacesize;
    p.threshold = static_cast<int>(h->recogthresh);
    p.ambiguous = h->ambiguous;
    p.numAmbiguous = h->numAmbiguous;
    // The cast changes nothing but the type: the caller's function must really have the signature
    // of IcrStringFunc. The same holds for the two verify functions below.
    p.callback = reinterpret_cast<IcrStringFunc>(h->callback);
    p.icrflag = h->icrflag;
    p.maxSpaces = h->maxSpaces;
    p.minCharSize = h->minCharSize;
    p.maxCharSize = h->maxCharSize;
    p.verify = reinterpret_cast<IcrVerifyFunc>(h->ptrVerifyFunction);
    p.wordflag = h->wordflag;
    p.wordlowsim = h->wordlowsim;
    p.wordhighsim = h->wordhighsim;
    p.wordVerify = reinterpret_cast<IcrWordVerifyFunc>(h->ptrWordVerifyFunction);
    p.touchflag = h->touchflag;
    // Lent for the length of the run and taken back right after it, before the erase or merge can
    // exchange the two handles.
    icrSetDisplayImages(c.raster, c.selection);
    // A failed run is judged by the error code it leaves. Without this reset, a cancelled run
    // could report an older 19 as kNoMemory.
    rastClearError();
    const int result = icrConvertText(copy, p);
    // The recogniser's own failures: 19 no memory, 18 and the others a failed run. A
    // run that was cancelled or found no character sets no error.
    const int error = result ? 0 : rastGetError();
    icrSetDisplayImages(nullptr, nullptr);
    rastFreeImage(copy);

    // A run that returned 0 falls through to the merge even with delraster set, so unread pixels
    // go back into the raster.
    if (result && h->delraster) return eraseSelection();
    setColorPair(c.fg, c.fg);
    displayImage(c.selection);
    const int merged = merge();
    // An error of the run takes precedence over the status of the merge, which has already been
    // done by now.
    if (error == 19 || error == RAST_ERR_NO_MEMORY) return kNoMemory;
    if (error != 0) return kFailed;
    return result ? merged : kOk;
}

// Reports kOk for every handle that is not null; the correction call's outcome is not part of the
// status.
int cmdIcrCorrect(const reditIcrCorrect* h) {
    if (!h) return kFailed;
    icrApplyCorrections(h->numAngles, h->angles, h->numNames, h->names,
                        reinterpret_cast<IcrVerifyFunc>(h->callback));
    return kOk;
}

int cmdIcrInit(const reditIcrInit* h) {
    if (!h) return kFailed;
    return icrInit(h->orientations, h->numOfOrients) ? kOk : kFailed;
}

// Unlike icrInit, icrOpen's return value is passed on as the command status without mapping. The
// file id, character count and load code come back through the handle.
int cmdIcrOpen(reditIcrOpen* h) {
    if (!h) return kFailed;
    return icrOpen(h->loadAnyFile, h->fileName, &h->fileID, &h->numOfChars, &h->loadCode);
}

int cmdIcrTrain(const reditIcrTrain* h) {
    if (!h) return kFailed;
    icrTrain(h->fileID, h->trainOn);
    return kOk;
}

int cmdIcrSave(reditIcrSave* h) {
    if (!h) return kFailed;
    return icrSave(h->fileName, h->fileID, &h->numOfChars);
}

int cmdIcrClose(reditIcrClose* h) {
    if (!h) return kFailed;
    return icrClose(&h->fileID) ? kOk : kFailed;
}

int cmdWordInit(const reditTextWordInit* h) {
    if (!h) return kFailed;
    const int r =
        icrWordInit(h->dictCount, h->dictNameList, h->errorFlagList, h->trainIndex, h->simFileName);
    // 0 becomes kOk and 1 becomes kBadFile; other values, a 2 for instance, reach the caller as
    // they are.
    return r == 0 ? kOk : r == 1 ? kBadFile : r;
}

int cmdWordSave(reditTextWordSave* h) {
    if (!h) return kFailed;
    return icrWordSave(&h->count) != 0 ? kWriteFailed : kOk;
}

int cmdTouchInit(const reditTextTouchInit* h) {
    if (!h) return kFailed;
    const int r = icrTouchInit(h->cfgFileName, h->refFileName);
    constexpr int kNoMemoryWhileLoading = 1;
    // The memory case has its own value here: a 2 from icrTouchInit reaches the caller as status
    // 1, not as kNoMemory.
    return r == 1 ? kBadFile : r == 2 ? kNoMemoryWhileLoading : kOk;
}

// The command alone decides the type the handle is cast to, so a handle of another command's
// structure would be misread. Null handles are refused by the handlers, not here.
int dispatchRecognition(unsigned command, void* handle) {
    switch (command) {
        case REDIT_CONVERT_TEXT:
            return cmdConvertText(static_cast<reditConvertText*>(handle));
        case REDIT_TEXT_ICR_CORRECT:
            return cmdIcrCorrect(static_cast<reditIcrCorrect*>(handle));
        case REDIT_TEXT_ICR_INIT:
            return cmdIcrInit(static_cast<reditIcrInit*>(handle));
        case REDIT_TEXT_ICR_OPEN:
            return cmdIcrOpen(static_cast<reditIcrOpen*>(handle));
        case REDIT_TEXT_ICR_TRAIN:
            return cmdIcrTrain(static_cast<reditIcrTrain*>(handle));
        case REDIT_TEXT_ICR_SAVE:
            return cmdIcrSave(static_cast<reditIcrSave*>(handle));
        case REDIT_TEXT_ICR_CLOSE:
            return cmdIcrClose(static_cast<reditIcrClose*>(handle));
        case REDIT_TEXT_WORD_INIT:
            return cmdWordInit(static_cast<reditTextWordInit*>(handle));
        case REDIT_TEXT_WORD_SAVE:
            return cmdWordSave(static_cast<reditTextWordSave*>(handle));
        case REDIT_TEXT_TOUCH_INIT:
            return cmdTouchInit(static_cast<reditTextTouchInit*>(handle));
        default:
            return kNotBuilt;
    }
}

}  // namespace reditimpl
