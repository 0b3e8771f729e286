#pragma once
// The recognition tool's run with the trainable recogniser: every string the recogniser
// finds in the layer's selection is shown at once in "文字認識イメージ" over the picture
// of the area as it showed on the screen, with each string drawn where its text element
// will lie; after OK the strings become text elements and the corrected ones train the
// recogniser. Cancel stops the run (OcrRunState().stop), for the caller to take back.
#include <vector>

#include "dialogs/ocrimagedlg.h"
#include "platform/cstring.h"
#include "platform/dc.h"

class CRasterLayer;
class CVecList;
class CQvelView;
class CDialogService;
struct CTextConvertSettings;
struct CPackedDib;

// The area shown in the review: its top-left corner in the view's client pixels and the
// picture of the screen under it.
struct COcrPreviewFrame {
    POINT origin{};
    COcrPicture before;
};

// The part (x, y, w, h, client pixels) of a captured client area; empty outside it.
COcrPicture CropCapture(const CPackedDib& dib, POINT origin, SIZE size);

// A recognised string as the review shows it: its font in the view's pixels and the
// top-left corner of its text in the picture.
struct COcrPreviewText {
    LOGFONT font;
    POINT position;
};
// For each string (origin in layer pixels, height in pixels) at the text angle of the run.
std::vector<COcrPreviewText> OcrBuildPreviewTexts(const CQvelView& view, POINT frameOrigin,
                                                  int n, const CString* texts,
                                                  const double* heights,
                                                  const double (*origins)[2]);

// The layer's selection through the recogniser, reviewed in the dialog service's
// "文字認識イメージ" (accepted as recognised without one). 1 when the engine succeeded and
// at least one string was delivered, else 0. The text-conversion settings given steer the
// run (spacing, alignment, learning, character sizes, the raster's removal).
int RecognizeTextInSelectionEx(CRasterLayer& layer, CVecList* target, const CQvelView* view,
                               const COcrPreviewFrame& frame, CDialogService* dialogs,
                               const CTextConvertSettings& convert);
