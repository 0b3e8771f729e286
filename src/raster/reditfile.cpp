// File and buffer commands: loading and saving the raster, cutting the selection to a
// file or the paste buffer, pasting a file or the paste buffer as a new selection, and
// saving the scaled selection.
#include <strings.h>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/filepath.h"
#include "platform/filereplace.h"
#include "raster/reditctx.h"
#include "rastkit/rastfile.h"

using namespace redit;

namespace reditimpl {

namespace {

// Moves images between files, the paste buffer and the edit context. Cutting and pasting compare
// the file name with this word, in exactly this case, and then use the image kept in the context
// instead of a file. Loading replaces the whole context, while the other commands work on its
// raster, selection and work images and have to leave these usable for the next command, which is
// why work image 1 is so often made anew. Commands that write a file remove it again when the
// export fails, and those that read one check that it opens before they change any image.
constexpr const char* kPasteBuffer = "PasteBuffer";

RasterEditContext& ctx() { return reditContext(); }

// A handle's name field need not be terminated within its 256 bytes.
std::string nameOf(const char (&fn)[256]) { return std::string(fn, strnlen(fn, sizeof fn)); }

bool hasRlcExtension(const std::string& name) {
    // The dot is part of the compared extension, and upper or lower case makes no difference.
    return strcasecmp(PathExtension(name).c_str(), ".rlc") == 0;
}

// Takes the pointer by reference and nulls it, so that a context field cannot be freed twice or
// used afterwards.
void freeImage(rastImage& image) {
    if (image) rastFreeImage(image);
    image = nullptr;
}

void displayIn(int drawColor, rastImage image) {
    // The pair must be stored before displayImage reads it.
    setColorPair(drawColor, ctx().fg);
    displayImage(image);
}

// Work image 1 anew, registered to the raster; the shutdown when that fails.
int remakeWork1() {
    RasterEditContext& c = ctx();
    freeImage(c.work1);
    // Without a raster there is nothing to register to, and this too ends in the shutdown.
    c.work1 = c.raster ? rastAllocRegisterImage(c.raster) : nullptr;
    return c.work1 ? kOk : shutdown();
}

double layerUnits() {
    const RasterEditContext& c = ctx();
    // Falls back to 1.0 without a record or with units of 0 or less, so the result can be
    // multiplied and divided by.
    return c.currentRecord && c.currentRecord->units > 0 ? c.currentRecord->units : 1.0;
}

rastImage importFrom(std::FILE* f, int format, double rowDpi, double colDpi, int* detected,
                     void** info) {
    // Both resolutions must be given; if either is 0, the import runs without them.
    if (rowDpi != 0 && colDpi != 0)
        return rastImportImageFile(f, format, 0, rowDpi, colDpi, detected, info);
    return rastImportImage(f, format, 0, detected, info);
}

// Puts the pasted image on the raster's frame: its bottom row on row y - 1, its left
// column on column x; what falls outside is cut. The image is given up either way.
rastImage placeOnFrame(rastImage image, double x, double y) {
    RasterEditContext& c = ctx();
    const double rows = rastGetImageHeight(c.raster), cols = rastGetImageWidth(c.raster);
    // Gives up its input whether or not the move succeeds, so the caller may go on only with the
    // returned image.
    auto shift = [](rastImage img, double dx, double dy) -> rastImage {
        rastImage moved = rastTranslateImageData(img, dx, dy, 1);
        rastFreeImage(img);
        return moved;
    };
    // For y 300 and an image 100 rows high, d is 200 and the bottom row lands on 299. For y 60, d
    // is -40 and the top 40 rows are cut.
    const double d = y - rastGetImageHeight(image);
    if (d >= 0) {
        // Moving down needs the room first, so the height is set before the shift.
        if (!rastResizeImage(image, rows, rastGetImageWidth(image))) {
            rastFreeImage(image);
            return nullptr;
        }
        if (!(image = shift(image, 0, d))) return nullptr;
    } else {
        // Moving up comes before the resize: rows below the frame may move into it, and cutting
        // first would lose them.
        if (!(image = shift(image, 0, d))) return nullptr;
        if (!rastResizeImage(image, rows, rastGetImageWidth(image))) {
            rastFreeImage(image);
            return nullptr;
        }
    }
    if (x >= 0) {
        // The width is set only now, by the same rule as the height: before a move to the right,
        // after a move to the left.
        if (!rastResizeImage(image, rows, cols)) {
            rastFreeImage(image);
            return nullptr;
        }
        if (!(image = shift(image, x, 0))) return nullptr;
    } else {
        if (!(image = shift(image, x, 0))) return nullptr;
        if (!rastResizeImage(image, rows, cols)) {
            rastFreeImage(image);
            return nullptr;
        }
    }
    return image;
}

}  // namespace

int cmdLoad(const reditLoad* h) {
    RasterEditContext& c = ctx();
    const std::string name = nameOf(h->fn);
    if (name.empty()) return kBadFile;
    std::FILE* f = std::fopen(name.c_str(), "rb");
    if (!f) return kBadFile;
    // Comes after the file has been opened, so a name that cannot be opened leaves the present
    // raster in place. From here on the old one is gone, also when the import fails.
    releaseContext();
    int format = h->fmt;
    // A format given by the caller wins; the extension counts only when the format is 0.
    if (format == 0 && hasRlcExtension(name)) format = 7;
    int detected = 0;
    void* info = nullptr;
    rastImage image = h->rowDpi != 0 && h->columnDpi != 0
                          ? rastImportImageFile(f, format, h->driverArg, h->rowDpi, h->columnDpi,
                                                &detected, &info, h->threads)
                          : rastImportImage(f, format, h->driverArg, &detected, &info, h->threads);
    std::fclose(f);
    if (!image) {
        if (kitNoMemory()) {
            releaseContext();
            return kNoMemory;
        }
        return kImportFailed;
    }
    // Read right after the import, before the further kit calls below can change the error state.
    const bool reported = rastGetError() != 0;
    c.raster = image;
    c.fileInfo = info;
    c.fileFormat = detected;
    double rowDpi = rastGetImageRowDPI(image), colDpi = rastGetImageColumnDPI(image);
    // Each resolution is filled in on its own, so a file that gives only one keeps that one.
    if (rowDpi == 0) rowDpi = c.defaultRowDpi;
    if (colDpi == 0) colDpi = c.defaultColDpi;
    rastSetImageDPI(image, rowDpi, colDpi);
    if (c.currentRecord) {
        c.currentRecord->rowDpi = rowDpi;
        c.currentRecord->colDpi = colDpi;
    }
    if (h->angle != 0) {
        rastImage turned = rastRotateImage(c.raster, h->angle, 1);
        if (!turned) {
            releaseContext();
            return kNoMemory;
        }
        // The unturned image is freed only once the turned one exists.
        rastFreeImage(c.raster);
        c.raster = turned;
    }
    if (const int status = armNewRaster(); status != kOk) return status;
    // The record gets the file information only after the new raster has been set up.
    if (c.currentRecord) c.currentRecord->fileInfo = c.fileInfo;
    // An image that loaded although the kit reported an error is kept, and the caller gets a
    // warning.
    return reported ? kImportWarning : kOk;
}

int cmdSave(const reditSave* h) {
    RasterEditContext& c = ctx();
    if (!c.raster) return kNoRaster;
    // An active selection is ended as REDIT_CANCEL ends it, so that its pixels are back in
    // the raster before the file is written.
    if (c.selActive && c.stepCount > 0) {
        const int st = cmdCancel();
        // Stops before any file is touched, so the target keeps its old contents.
        if (st != kOk) return st;
    }
    if (c.work1) rastClearImage(c.work1);
    if (c.work2) rastClearImage(c.work2);
    if (c.selection) {
        rastClearImage(c.selection);
        rastUndoResetImage(c.selection);
    }
    int result = kOk;
    // A rotated copy is written; the raster itself stays as it is.
    rastImage rotated = nullptr;
    if (h->angle != 0) {
        rotated = rastRotateImage(c.raster, h->angle, 0);
        // The failure is only noted here; the steps below then skip the export and remove the
        // temporary file.
        if (!rotated) result = kRotateFailed;
    }
    // The image is written to a temporary file beside the target, which takes the target's
    // place only when written whole: a failed save keeps the old file, and a target that
    // is the file the image came from is never read and written at once.
    const std::string target = ReplaceTargetOf(nameOf(h->fn).c_str());
    const std::string temp = target.empty()
                                 ? std::string()
                                 : MakeFolderTempFile(PathFolder(target).c_str(), ".redit").str();
    std::FILE* f = temp.empty() ? nullptr : std::fopen(temp.c_str(), "wb+");
    if (!f) {
        result = kBadFile;
    } else {
        if (result == kOk &&
            !rastExportImage(rotated ? rotated : c.raster, f, h->fmt, c.fileInfo, h->function))
            result = kWriteFailed;
        // Closing writes out what is still buffered, so a full disk may show only here. It also
        // has to happen before the file is moved into place.
        if (std::fclose(f) != 0 && result == kOk) result = kWriteFailed;
    }
    if (result == kOk && !ReplaceFileWith(temp.c_str(), target.c_str())) result = kWriteFailed;
    if (result != kOk && !temp.empty()) std::remove(temp.c_str());
    if (rotated) rastFreeImage(rotated);
    return result;
}

int cmdCut(const reditCut* h) {
    RasterEditContext& c = ctx();
    // Without a selection step there is nothing to cut, which is no error.
    if (c.stepCount == 0) return kOk;
    c.selActive = 0;
    // Settled first, so that c.selection holds the selected pixels when it is copied or exported.
    settlePendingSelectAll();
    returnToAddOrientation();
    if (!c.raster) return kNoRaster;
    G_EXTENTS w = h->window;
    // Rounds to the nearest whole pixel, halves upward: 10.5 gives 11 and -0.5 gives 0.
    for (double* v : {&w.xmin, &w.ymin, &w.xmax, &w.ymax}) *v = std::floor(*v + 0.5);
    clipExtentsToImage(&w, c.raster);
    const std::string name = nameOf(h->fn);
    if (name == kPasteBuffer) {
        if (!c.selection) return kNoSource;
        // The former buffer goes first, so after a failed copy there is nothing left to paste.
        freeImage(c.pasteBuffer);
        // The window includes both edges, so xmin 10 and xmax 19 make 10 columns; with this size
        // the copy is not scaled.
        c.pasteBuffer =
            rastScaleImageWindow(c.selection, &w, w.xmax - w.xmin + 1, w.ymax - w.ymin + 1);
        if (!c.pasteBuffer) return kitNoMemory() ? kNoMemory : rastGetError();
        // Remembered so that cmdPaste can allow for a layer with other units.
        c.pasteUnits = layerUnits();
    } else {
        std::FILE* f = name.empty() ? nullptr : std::fopen(name.c_str(), "wb+");
        if (!f) return kBadFile;
        const int ok =
            c.selection ? rastExportImageWindow(c.selection, &w, f, h->fmt, c.fileInfo) : 0;
        std::fclose(f);
        if (!ok) {
            std::remove(name.c_str());
            // The selection is made active again in the add state, so its pixels are not lost with
            // the failed file.
            c.selActive = 1;
            c.selOperation = kOpAdd;
            c.lastStep = static_cast<int>(REDIT_WINDOW);
            return kWriteFailed;
        }
    }
    // In cut mode the selected pixels are erased; otherwise they are shown in the foreground
    // colour and go back through merge().
    if (c.cutMode) {
        eraseSelection();
        return kOk;
    }
    displayIn(c.fg, c.selection);
    return merge();
}

int cmdPaste(const reditPaste* h) {
    RasterEditContext& c = ctx();
    const std::string name = nameOf(h->fn);
    const bool fromBuffer = name == kPasteBuffer;
    std::FILE* f = nullptr;
    if (fromBuffer) {
        // The source and the context's images are checked before anything is changed, so these
        // early returns leave the context as it was.
        if (!c.pasteBuffer) return kNoSource;
    } else {
        if (name.empty()) return kBadFile;
        f = std::fopen(name.c_str(), "rb");
        if (!f) return kBadFile;
    }
    if (!c.raster || !c.selection || !c.work2) {
        if (f) std::fclose(f);
        return kNoRaster;
    }
    freeImage(c.work1);
    rastClearImage(c.work2);
    // Undo is off while the old selection is cleared and on again for the pasted pixels.
    undoOff(c.selection);
    rastClearImage(c.selection);
    undoOn(c.selection);
    rastUndoResetImage(c.raster);

    rastImage pasted = nullptr;
    bool reported = false;
    if (fromBuffer) {
        const double bufRow = rastGetImageRowDPI(c.pasteBuffer),
                     bufCol = rastGetImageColumnDPI(c.pasteBuffer);
        // Without a wanted resolution, or when the buffer has none, the pixels are copied one to
        // one.
        if (h->rowDpi == 0 || h->columnDpi == 0 || bufRow <= 0 || bufCol <= 0) {
            pasted = rastCopyImage(c.pasteBuffer);
        } else {
            // Units of 12 in the current layer against 1 at the time of the cut give a factor of
            // 12.
            const double u = layerUnits() / (c.pasteUnits > 0 ? c.pasteUnits : 1.0);
            pasted =
                rastScaleImage(c.pasteBuffer, h->columnDpi / bufRow * u, h->rowDpi / bufCol * u, 0);
        }
    } else {
        int detected = 0;
        void* info = nullptr;
        pasted = importFrom(f, h->fmt, h->rowDpi, h->columnDpi, &detected, &info);
        // The context keeps the file information of its raster, so that of the pasted file is
        // dropped.
        if (info) FreeMemory(info);
        std::fclose(f);
        reported = pasted && rastGetError() != 0;
    }
    if (!pasted) {
        // Read before remakeWork1, whose own allocation could change the answer.
        const bool noMemory = kitNoMemory();
        const int st = remakeWork1();
        if (st != kOk) return st;
        return noMemory ? kNoMemory : kImportFailed;
    }
    // placeOnFrame takes pasted over, so it must not be used or freed after this.
    c.work1 = placeOnFrame(pasted, h->insert.x, h->insert.y);
    // The selection receives the whole pasted image, while work image 1 is cut down to the pixels
    // the raster already had.
    bool ok = c.work1 != nullptr && rastOrImage(c.selection, c.work1, 0) &&
              rastAndImage(c.work1, c.raster, 0);
    if (!ok) {
        rastClearImage(c.selection);
        rastUndoResetImage(c.selection);
        const int st = remakeWork1();
        return st != kOk ? st : kNoMemory;
    }
    rastPackWhiteImage(c.work1);
    displayIn(c.fg, c.selection);
    // Has to be on before the OR, because the failure branch toggles the undo to take back a
    // partly changed raster.
    undoOn(c.raster);
    if (!rastOrImage(c.raster, c.selection, 0)) {
        rastUndoToggleImage(c.raster);
        rastUndoResetImage(c.raster);
        rastClearImage(c.work1);
        rastClearImage(c.selection);
        rastUndoResetImage(c.selection);
        return kNoMemory;
    }
    return reported ? kImportWarning : kOk;
}

int cmdSaveSelection(const reditSaveSelection* h) {
    RasterEditContext& c = ctx();
    const std::string name = nameOf(h->fn);
    std::FILE* f = name.empty() ? nullptr : std::fopen(name.c_str(), "wb+");
    if (!f) return kBadFile;
    c.rasterizing = 0;
    // What gets saved is work image 1; the selection itself is only displayed at the end.
    if (!c.raster || !c.work1) {
        std::fclose(f);
        std::remove(name.c_str());
        return kNoRaster;
    }
    if (c.saveAngle != 0) {
        rastImage turned = rastRotateImage(c.work1, c.saveAngle, 1);
        bool ok = turned != nullptr;
        if (ok) {
            rastFreeImage(c.work1);
            c.work1 = turned;
            // Counts quarter turns of an angle in radians: pi/2 and -pi/2 both give 1, and 5*pi/2
            // also gives 1 after the full turn is taken off.
            const double quarter = std::fmod(std::fabs(c.saveAngle), 2 * M_PI) / (M_PI / 2);
            const bool odd = std::fabs(quarter - 1) < 1e-9 || std::fabs(quarter - 3) < 1e-9;
            // A turn by one or three quarters swaps height and width, so the image is brought to
            // the target size; other angles keep the size the rotation gave them.
            if (odd) ok = rastResizeImage(c.work1, c.targetHeight, c.targetWidth) != 0;
        }
        if (!ok) {
            std::fclose(f);
            std::remove(name.c_str());
            // Work image 1 may be turned or missing its final size at this point, so it is
            // replaced before the error is returned.
            const int st = remakeWork1();
            return st != kOk ? st : kNoMemory;
        }
    }
    int result = kOk;
    const int ok = rastExportImage(c.work1, f, h->fmt, c.fileInfo, nullptr);
    std::fclose(f);
    if (ok) {
        displayIn(c.fg, c.selection);
    } else {
        std::remove(name.c_str());
        result = kWriteFailed;
    }
    // Done after success and failure alike, because the later commands need a work image that
    // matches the raster again. If this fails, its status outranks the result of the save.
    const int st = remakeWork1();
    return st != kOk ? st : result;
}

}  // namespace reditimpl
