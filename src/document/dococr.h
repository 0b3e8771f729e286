#pragma once
// Recognition of a layer's selected raster into text elements: the drivers of the
// trainable recogniser (through the raster edit engine) and of the external engine
// (COcrEngine), the state of the run in progress, the conversion of a recognised string
// into a CVecText, and the confirmation and training services the recogniser calls.
//
// The dialogs that review strings, characters and results live in the dialogs library;
// the drivers reach them through the hooks below, and without a hook through the
// windows the dialogs library installs (COcrUi::windows). With neither, every string,
// character and result is accepted as recognised, so everything here runs headless.
//
// The state of a run is a CRecognitionEngine of its owner (each document has one; a test
// may make its own), bound to the calling thread with a CRecognitionScope for the length
// of a call: OcrRunState() and GetOcrEngine() reach the bound engine; with none bound
// the program stops. Each engine runs one recognition at a time. The hooks and the
// recogniser choice are the user interface's (COcrUi, in the bound command services):
// one set for every engine.
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "platform/cstring.h"
#include "platform/dc.h"
#include "recognition/ocrengine.h"
#include "settings/appsettings.h"

class CVecList;
class CVecText;
class CRasterLayer;
class CDialogService;
class CUndoManager;

// ---- the run in progress ---------------------------------------------------------------
// What a tool that shows the strings of its run itself hands its string callback (the
// tools define it).
struct COcrToolReview;

struct COcrRunState {
    // The list that receives the text elements; set for the length of a kit run.
    CVecList* target = nullptr;
    // 1 until the string callback is called with at least one string.
    int nothingDelivered = 0;
    // The recognition-cancelled flag: cleared by the caller before a run, set when the
    // user stops it. The caller then takes back what its undo step recorded.
    int stop = 0;
    // Radians, counter-clockwise from the x axis as seen on screen.
    double textAngle = 0.0;
    // The layer raster's column and row resolution / 25.4, set at the start of each run.
    double dotsPerMmX = 0.0;
    double dotsPerMmY = 0.0;
    // Handed to the character confirmation and back: degrees and percent.
    double confirmAngle = 0.0;
    int confirmConfidence = 0;
    // The review of the tool whose run this is, for the length of the run; null: none.
    COcrToolReview* toolReview = nullptr;
};
// The run state of the bound engine.
COcrRunState& OcrRunState();
// One run of the trainable recogniser over the layer's selection: the layer is held and its
// images lent, the run takes the layer's resolution and the base line's angle, and `convert`
// does the recognising. Both the plain and the reviewed run go through here.
int RunKitRecognition(CRasterLayer& layer, CVecList* target, int (*convert)(CVecList*));

// Which recogniser the text command runs: the external engine when it is installed, the
// trainable recogniser otherwise. Found out at the first ask and kept in COcrUi::external
// of the bound command services, where a caller may also set it.
bool OcrUsesExternalEngine();

// ---- user-interface hooks ----------------------------------------------------------------
// One recognised string shown for acceptance (counter "index/count", 1-based). The text
// and the font may be changed.
struct COcrStringReview {
    int index = 0;
    int count = 0;
    CString text;
    LOGFONT font;
    // The raster of the recognised area, when the caller has one: width x height cells,
    // row by row, non-zero for ink.
    std::vector<std::uint8_t> picture;
    int pictureWidth = 0;
    int pictureHeight = 0;
    // The fixed character size of the run (in/out): the review may switch it, which holds
    // whatever the answer, and set its size.
    COcrFixedCharSize fixedSize;
};
enum : int { kOcrReviewStop = -1, kOcrReviewSkip = 0, kOcrReviewAccept = 1 };
using OcrStringReviewHook = std::function<int(COcrStringReview& review)>;

// One character to confirm: its picture (200 x 200, row-major, 0 white, 1 the
// character's surroundings, 2 its own pixels), the character (in/out, at most one), the
// angle (in/out, degrees, locked when mode bit 1 is set; bit 0 locks the character) and
// the confidence. 1 accept, 0 cancel the run, -1 ignore the character.
struct COcrCharConfirm {
    static constexpr int kSide = 200;
    std::vector<std::uint8_t> picture;
    CString character;
    double angle = 0.0;
    int confidence = 0;
    int mode = 0;
};
using OcrConfirmCharHook = std::function<int(COcrCharConfirm& confirm)>;

// The review of the external engine's result before it is placed: the texts, fonts and
// learn marks of the engine's result may be changed. false discards the result.
using OcrResultReviewHook = std::function<bool(COcrEngine& engine)>;

// The windows a run shows when no hook is installed, through the dialog service of the
// active document: the strings, the characters to confirm, the engine's result. Each has
// the meaning and answers of its hook.
struct COcrWindows {
    std::function<int(CDialogService& dialogs, COcrStringReview& review)> reviewString;
    std::function<int(CDialogService& dialogs, COcrCharConfirm& confirm)> confirmChar;
    std::function<bool(CDialogService& dialogs, COcrEngine& engine)> reviewResult;
};

// Whether a font of that full name is installed (the vertical forms of faces).
using OcrFontInstalledHook = std::function<bool(const char* fullName)>;

// A picture of the document's first view, shown instead of the raster of the layer the
// recogniser holds while it runs. false: no picture.
struct CCapturedView;
using OcrViewCaptureHook = std::function<bool(CCapturedView* view)>;

// What the user interface lends the recognition runs; each hook is left out when empty.
struct COcrUi {
    OcrStringReviewHook stringReview;
    OcrConfirmCharHook confirmChar;
    OcrResultReviewHook resultReview;
    OcrFontInstalledHook fontInstalled;
    OcrViewCaptureHook viewCapture;
    COcrWindows windows;
    // The recogniser of the text command: 1 external, 0 trainable, -1 not found out yet.
    int external = -1;
};
// The recognition part of the command services bound to the calling thread (CommandUi()).
COcrUi& OcrUi();

// Starts the bound services' recognition part afresh (no hook, no windows, the recogniser
// not yet found out), and puts back what was there before at its end (tests).
struct CCommandUi;
class COcrHooksScope {
public:
    COcrHooksScope();
    ~COcrHooksScope();
    COcrHooksScope(const COcrHooksScope&) = delete;
    COcrHooksScope& operator=(const COcrHooksScope&) = delete;

private:
    CCommandUi& m_ui;
    COcrUi m_saved;
};

// ---- the engine of the runs ------------------------------------------------------------------
// Everything one owner's recognitions work on: the run state, the adapter over the
// recognition engine and the picture of the area the text command shows with each string.
class CRecognitionEngine {
public:
    CRecognitionEngine() = default;
    CRecognitionEngine(const CRecognitionEngine&) = delete;
    CRecognitionEngine& operator=(const CRecognitionEngine&) = delete;

    COcrRunState& RunState() { return m_run; }
    COcrEngine& Adapter() { return m_adapter; }
    COcrStringReview& AreaPicture() { return m_areaPicture; }

private:
    COcrRunState m_run;
    COcrEngine m_adapter;
    COcrStringReview m_areaPicture;
};

// Binds an engine and its adapter to the calling thread while the scope lives; what was
// bound before comes back at its end. Scopes nest.
class CRecognitionScope {
public:
    explicit CRecognitionScope(CRecognitionEngine& engine);
    ~CRecognitionScope();
    CRecognitionScope(const CRecognitionScope&) = delete;
    CRecognitionScope& operator=(const CRecognitionScope&) = delete;

private:
    CRecognitionEngine* m_previous;
    COcrEngineScope m_adapter;
};

// The engine bound to the calling thread; with none bound the program stops.
CRecognitionEngine& BoundRecognitionEngine();

// ---- services the recogniser calls ---------------------------------------------------------
using OcrGlyphRunFunc = void (*)(int x1, int x2, int y);
using OcrGlyphDrawFunc = void (*)(int w, int h, OcrGlyphRunFunc run);
// Draws the two drawers into the picture and asks the hook; the angle and confidence
// come from the run state, the angle as the user left it goes back there. 1 accepted, 0
// cancelled, -1 ignored.
int OcrConfirmChar(OcrGlyphDrawFunc surroundings, OcrGlyphDrawFunc glyph, CString& character,
                   int mode);
// The per-character confirmations the trainable recogniser calls. The string-by-string
// run asks about every character; the review run accepts a character at or above the
// confidence setting without asking when the confidence check is on. Arguments as the
// recogniser passes them; 1 accept, 0 cancel the run, -1 ignore the character.
int OcrVerifyCharCallback(int mode, char* code, int length, double* height, double* angle,
                          int confidence, OcrGlyphDrawFunc surroundings, OcrGlyphDrawFunc glyph,
                          int* changed);
int OcrVerifyCharCallbackEx(int mode, char* code, int length, double* height, double* angle,
                            int confidence, OcrGlyphDrawFunc surroundings, OcrGlyphDrawFunc glyph,
                            int* changed);
// Trains one string through the recogniser's corrections with per-character
// confirmation at each of the angles (degrees). 1 when the recogniser answered 0.
int OcrTrainString(const CString& text, int n, const double* angles);

// Current paper width over height: the scale every recognised height is shown with.
double OcrDisplayScale();
// The display height of a string recognised h pixels high: a negative font height.
LONG OcrDisplayFontHeight(double heightPx);

// Closes the undo step of a recognition run with End(ok). Closing writes the layer away,
// which ends its selection: with `keepSelection` the pixels selected before are selected
// again (the engine's road with 削除 on leaves the recognised raster for the user to
// delete).
void EndOcrStep(CUndoManager& undo, CRasterLayer* layer, int ok, bool keepSelection);

// Fills a text element from a recognised string: origin in layer pixels (the foot of
// its first character), the angle in whole degrees. FALSE when no document is open.
BOOL SetFromOcrText(CVecText& text, const LOGFONT& font, const CString& string,
                    const double origin[2], short angle);
// The font a recognised string's element is set from: the font shown in the review, but
// at the height the string stood in the raster (heightPx layer pixels), so that the text
// covers its source rather than the larger height the review shows it in.
LOGFONT OcrElementFont(const LOGFONT& shown, double heightPx);
