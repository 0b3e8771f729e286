// Recognition of the selected raster into text elements, and the text command (33753)
// that runs it inside one undo step.
#include "document/dococr.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <utility>

#include "document/convdriver.h"
#include "document/docengines.h"
#include "document/dibdc.h"
#include "document/document.h"
#include "document/icrfilelist.h"
#include "document/rasterlayer.h"
#include "elements/element.h"
#include "elements/fonttable.h"
#include "elements/text.h"
#include "elements/veclist.h"
#include "platform/bound.h"
#include "raster/redit.h"
#include "rastkit/rastkit.h"
#include "recognition/ocrarea.h"
#include "recognition/ocrbackend.h"
#include "recognition/ocrcorrect.h"
#include "recognition/ocrengine.h"
#include "recognition/ocrresult.h"
#include "settings/settings.h"
#include "vectorize/run/vrcadr2v.h"

namespace {

constexpr double kPi = 3.141592653589793;


constinit thread_local CRecognitionEngine* t_boundEngine = nullptr;

COcrRunState& Run() { return BoundRecognitionEngine().RunState(); }

// The raster of the area a text command recognises, shown with each of its strings;
// taken before the run, while the layer still holds its images.
COcrStringReview& AreaPicture() { return BoundRecognitionEngine().AreaPicture(); }

// The dialog service the windows of a run are shown through: the active document's.
CDialogService* RunDialogs() {
    const CQvelDoc* doc = GetActiveDocument();
    return doc ? doc->Dialogs() : nullptr;
}

// Asks through the hook, else through the window over the run's dialog service, else
// answers `unseen` (taken as read).
template <class R, class Hook, class Window, class Arg>
R Ask(const Hook& hook, const Window& window, R unseen, Arg& arg) {
    if (hook) return hook(arg);
    CDialogService* dialogs = RunDialogs();
    if (window && dialogs) return window(*dialogs, arg);
    return unseen;
}

// Whether a character the recogniser asks about is shown to someone who reads it.
bool CharsAreConfirmed() {
    return static_cast<bool>(OcrUi().confirmChar) ||
           (OcrUi().windows.confirmChar && RunDialogs() != nullptr);
}

// The recogniser's per-character signature (the kit's verify callback).
using VerifyFunc = int (*)(int mode, char* code, int length, double* height, double* angle,
                           int confidence, OcrGlyphDrawFunc context, OcrGlyphDrawFunc glyph,
                           int* changed);

// The picture the glyph drawers of this thread's confirmation paint into, and the value
// they paint with; set for the length of the drawers' calls.
constinit thread_local std::vector<std::uint8_t>* t_picture = nullptr;
constinit thread_local std::uint8_t t_pen = 0;

void PaintRun(int x1, int x2, int y) {
    if (!t_picture || y < 0 || y >= COcrCharConfirm::kSide) return;
    if (x1 < 0) x1 = 0;
    if (x2 > COcrCharConfirm::kSide) x2 = COcrCharConfirm::kSide;
    for (int x = x1; x < x2; ++x)
        (*t_picture)[static_cast<std::size_t>(y * COcrCharConfirm::kSide + x)] = t_pen;
}

// The code buffer of the recogniser (8 bytes) from a character.
void WriteCode(char* code, int length, const CString& c) {
    const int n = length > 0 ? length : 8;
    std::memset(code, 0, static_cast<std::size_t>(n));
    const std::size_t len = std::min<std::size_t>(static_cast<std::size_t>(c.GetLength()),
                                                  static_cast<std::size_t>(n - 1));
    std::memcpy(code, c.c_str(), len);
}

bool ActiveDocDotsPerMm(double* x, double* y) {
    const CQvelDoc* doc = GetActiveDocument();
    if (doc && doc->m_dDotsPerMmX > 0 && doc->m_dDotsPerMmY > 0) {
        *x = doc->m_dDotsPerMmX;
        *y = doc->m_dDotsPerMmY;
        return true;
    }
    *x = *y = ActiveDocResolution() / 25.4;
    return *x > 0;
}

// The device size of the text's block at a height of px pixels, measured like a screen
// context measures it.
void MeasureBlock(const CVecText& text, int px, int size[2]) {
    MeasureOnScreenDC([&](CDibSectionDC& dc) { text.MeasureText(&dc, px, size); });
}

// ---- the trainable recogniser's callbacks -----------------------------------------------

void OcrTextStringsCallback(int n, char** texts, double* heights, double (*origins)[2], int angle,
                            int /*first*/) {
    COcrRunState& st = Run();
    if (n > 0) st.nothingDelivered = 0;
    int skipped = 0;
    // One dialog serves the run: a font chosen for one string stays for the next ones,
    // apart from the height each string brings.
    LOGFONT runFont = COcrResult::GetNewLineFont();
    COcrFixedCharSize& fixedSize = AppSettings().m_OcrFixedCharSize;
    for (int i = 0; i < n; ++i) {
        COcrStringReview review;
        review.index = i + 1;
        review.count = n;
        review.text = CString(texts[i]);
        review.font = runFont;
        review.font.lfHeight = OcrDisplayFontHeight(heights[i]);
        review.picture = AreaPicture().picture;
        review.pictureWidth = AreaPicture().pictureWidth;
        review.pictureHeight = AreaPicture().pictureHeight;
        review.fixedSize = fixedSize;
        const int answer = Ask(OcrUi().stringReview, OcrUi().windows.reviewString,
                               static_cast<int>(kOcrReviewAccept), review);
        fixedSize = review.fixedSize;
        if (answer == kOcrReviewStop) {
            st.stop = 1;
            return;
        }
        if (answer != kOcrReviewAccept) {
            ++skipped;
            continue;
        }
        runFont = review.font;
        const bool fixed = fixedSize.on != 0 && fixedSize.mm > 0;
        const double heightPx =
            fixed ? fixedSize.mm * ActiveDocResolution() / 25.4 : heights[i];
        LOGFONT font = OcrElementFont(review.font, heightPx);
        font.lfEscapement = static_cast<LONG>(angle * 10 + 0.5);
        OcrRegisterCorrections(CString(texts[i]), review.text, angle);
        CVecElement* e = CreateElement(kVecText);
        if (!e) return;
        auto* t = static_cast<CVecText*>(e);
        const double origin[2] = {origins[i][0], origins[i][1]};
        if (!st.target || !SetFromOcrText(*t, font, review.text, origin, static_cast<short>(angle))) {
            DestroyElement(e);
            return;
        }
        if (fixed && t->m_dHeight > 0) {
            t->m_dWidth *= fixedSize.mm / t->m_dHeight;
            t->m_dHeight = fixedSize.mm;
        }
        if (st.target->Add(std::unique_ptr<CVecElement>(e)) <= 0) return;
    }
    if (n > 0 && skipped == n) st.stop = 1;
}

// Asks about one character (the angle locked) and writes the answer back into the
// recogniser's buffers. Only a character someone actually read may teach the training
// set: one accepted unseen (no confirmation window) or left without a code stands as "?"
// and teaches nothing, else an empty set would learn every glyph as no character at all.
int AskAboutChar(char* code, int length, double* angle, int confidence,
                 OcrGlyphDrawFunc surroundings, OcrGlyphDrawFunc glyph, int* changed,
                 bool review) {
    COcrRunState& run = Run();
    run.confirmAngle = angle ? *angle : 0.0;
    run.confirmConfidence = confidence;
    const bool confirmedByUser = CharsAreConfirmed();
    CString c(code);
    const int r = OcrConfirmChar(surroundings, glyph, c, 2);
    const bool readable = !c.IsEmpty();
    if (r == 1 && !readable) c = CString("?");
    WriteCode(code, length, c);
    if (review && angle) *angle = run.confirmAngle;
    if (r == 1 && readable && confirmedByUser)
        *changed = review ? 1 : AppSettings().m_TextConvert.m_bLearn;
    return r;
}

int OcrTrainStringCallback(int /*mode*/, char* code, int length, double* /*height*/, double* angle,
                           int confidence, OcrGlyphDrawFunc surroundings, OcrGlyphDrawFunc glyph,
                           int* changed) {
    COcrRunState& run = Run();
    run.confirmAngle = angle ? *angle : 0.0;
    run.confirmConfidence = confidence;
    CString c(code);
    const int r = OcrConfirmChar(surroundings, glyph, c, 0);
    WriteCode(code, length, c);
    if (angle) *angle = run.confirmAngle;
    *changed = r == 1 && !c.IsEmpty() ? 1 : 0;
    return r;
}

void NoProgress(int /*percent*/) {}

// The engine command of a kit run with the handle filled from the settings.
int ConvertTextInSelection(CVecList* target) {
    double dpmx = 0, dpmy = 0;
    ActiveDocDotsPerMm(&dpmx, &dpmy);
    const CTextConvertSettings& s = AppSettings().m_TextConvert;
    reditConvertText h{};
    h.char_alignment = s.m_dAlign;
    h.spacesize = s.m_dSpace;
    h.recogthresh = 100.0;
    h.ambiguous = nullptr;
    h.numAmbiguous = 0;
    h.callback = reinterpret_cast<void*>(&OcrTextStringsCallback);
    h.icrflag = s.m_bLearn;
    h.delraster = s.m_bDelete;
    h.maxSpaces = 1;
    h.minCharSize = static_cast<std::int32_t>(s.m_dMinSize * dpmx);
    h.maxCharSize = static_cast<std::int32_t>(s.m_dMaxSize * dpmx);
    h.ptrVerifyFunction = reinterpret_cast<void*>(static_cast<VerifyFunc>(&OcrVerifyCharCallback));
    h.wordflag = 0;
    h.wordlowsim = 0;
    h.wordhighsim = 100;
    h.ptrWordVerifyFunction = nullptr;
    h.touchflag = 0;
    COcrRunState& run = Run();
    run.target = target;
    r2vSetProgressCallback(NoProgress);
    run.nothingDelivered = 1;
    // What counts is what reached the target: a run that failed part way may have delivered.
    RasterEditIgnoringStatus(REDIT_CONVERT_TEXT, &h);
    return run.nothingDelivered ? 0 : 1;
}

// The vertical form of a face: "@" + the face when that font is installed.
void VerticalFace(LOGFONT* font, bool* changed) {
    *changed = false;
    if (font->lfFaceName[0] == '@') return;
    std::string face = std::string("@") + font->lfFaceName;
    if (!(OcrUi().fontInstalled && OcrUi().fontInstalled(face.c_str())))
        face = "@\x82\x6C\x82\x72\x20\x83\x53\x83\x56\x83\x62\x83\x4E";  // "@ＭＳ ゴシック"
    std::memset(font->lfFaceName, 0, sizeof font->lfFaceName);
    std::memcpy(font->lfFaceName, face.data(), std::min(face.size(), sizeof font->lfFaceName - 1));
    *changed = true;
}

// The selection's ink inside its bounds, one cell for `step` pixels each way so that the
// picture of a large area stays small.
void TakeAreaPicture(const CRasterLayer& layer, COcrStringReview* out) {
    constexpr int kMaxCellsAcross = 1000, kMaxCellsDown = 300;
    *out = COcrStringReview{};
    double b[4] = {};
    if (!layer.m_hSelection || !layer.GetSelectionBounds(b)) return;
    const int x0 = std::max(0, static_cast<int>(b[0])), y0 = std::max(0, static_cast<int>(b[1]));
    const int x1 = std::min(TPictureColumns(layer.m_hSelection) - 1, static_cast<int>(b[2]));
    const int y1 = std::min(TPictureRows(layer.m_hSelection) - 1, static_cast<int>(b[3]));
    const int w = x1 - x0 + 1, h = y1 - y0 + 1;
    if (w <= 0 || h <= 0) return;
    const int step = std::max({1, (w + kMaxCellsAcross - 1) / kMaxCellsAcross,
                               (h + kMaxCellsDown - 1) / kMaxCellsDown});
    const int pw = (w + step - 1) / step, ph = (h + step - 1) / step;
    out->picture.assign(static_cast<std::size_t>(pw) * static_cast<std::size_t>(ph), 0);
    out->pictureWidth = pw;
    out->pictureHeight = ph;
    std::vector<std::int32_t> runs(static_cast<std::size_t>(w) + 4);
    for (int y = y0; y <= y1; ++y) {
        const int n = GetRunsTPicture(layer.m_hSelection, y, x0, x1, runs.data());
        std::uint8_t* row = out->picture.data() + static_cast<std::size_t>((y - y0) / step) * pw;
        for (int i = 0; i < n; ++i)
            for (int x = (runs[2 * i] - x0) / step; x <= (runs[2 * i + 1] - 1 - x0) / step; ++x)
                row[x] = 1;
    }
}

}  // namespace

COcrRunState& OcrRunState() { return Run(); }

CRecognitionEngine& BoundRecognitionEngine() {
    return BoundOrStop(t_boundEngine, "recognition engine");
}

CRecognitionScope::CRecognitionScope(CRecognitionEngine& engine)
    : m_previous(std::exchange(t_boundEngine, &engine)), m_adapter(engine.Adapter()) {}
CRecognitionScope::~CRecognitionScope() { t_boundEngine = m_previous; }

COcrUi& OcrUi() { return CommandUi().ocr; }

COcrHooksScope::COcrHooksScope() : m_ui(CommandUi()), m_saved(std::exchange(m_ui.ocr, COcrUi{})) {}
COcrHooksScope::~COcrHooksScope() { m_ui.ocr = std::move(m_saved); }

bool OcrUsesExternalEngine() {
    int& external = OcrUi().external;
    if (external < 0) external = IsOcrEngineInstalled() ? 1 : 0;
    return external == 1;
}

int OcrVerifyCharCallback(int /*mode*/, char* code, int length, double* /*height*/, double* angle,
                          int confidence, OcrGlyphDrawFunc surroundings, OcrGlyphDrawFunc glyph,
                          int* changed) {
    *changed = 0;
    if (!surroundings || !glyph) {
        WriteCode(code, length, CString("?"));
        return 1;
    }
    return AskAboutChar(code, length, angle, confidence, surroundings, glyph, changed, false);
}

int OcrVerifyCharCallbackEx(int /*mode*/, char* code, int length, double* /*height*/,
                            double* angle, int confidence, OcrGlyphDrawFunc surroundings,
                            OcrGlyphDrawFunc glyph, int* changed) {
    *changed = 0;
    const CTextConvertSettings& s = AppSettings().m_TextConvert;
    if (code[0] && s.m_bConfidenceCheck && confidence >= s.m_nConfidence) {
        *changed = 1;
        return 1;
    }
    if (!surroundings || !glyph) {
        WriteCode(code, length, CString("?"));
        return 1;
    }
    return AskAboutChar(code, length, angle, confidence, surroundings, glyph, changed, true);
}

void EndOcrStep(CUndoManager& undo, CRasterLayer* layer, int ok, bool keepSelection) {
    const bool keep = keepSelection && layer && layer->m_hSelection;
    // Everything selected: the engine ends such a selection by taking the selection image
    // as the raster, and selects it all again as a whole.
    if (keep && layer->m_hRaster && rastImageIsAllWhite(layer->m_hRaster)) {
        undo.End(ok);
        layer->SelectAll(0, TRUE);
        layer->UpdateSelectionFlag();
        return;
    }
    rastImage kept = keep ? rastCopyImage(layer->m_hSelection) : nullptr;
    undo.End(ok);
    if (!kept) return;
    // With the steps of the ended selection forgotten, the engine's previous selection is
    // what the selection image holds: the recognised raster put back there is selected
    // again, pixel for pixel as the run left it.
    layer->EndSelection();
    if (layer->m_hSelection && rastOrImage(layer->m_hSelection, kept, 0))
        layer->ReselectPrevious();
    rastFreeImage(kept);
    layer->UpdateSelectionFlag();
}

int OcrConfirmChar(OcrGlyphDrawFunc surroundings, OcrGlyphDrawFunc glyph, CString& character,
                   int mode) {
    COcrRunState& run = Run();
    COcrCharConfirm c;
    try {
        c.picture.assign(COcrCharConfirm::kSide * COcrCharConfirm::kSide, 0);
    } catch (const std::bad_alloc&) {
        return 0;
    }
    t_picture = &c.picture;
    t_pen = 1;
    if (surroundings) surroundings(COcrCharConfirm::kSide, COcrCharConfirm::kSide, PaintRun);
    t_pen = 2;
    if (glyph) glyph(COcrCharConfirm::kSide, COcrCharConfirm::kSide, PaintRun);
    t_picture = nullptr;
    c.character = character;
    c.angle = run.confirmAngle;
    c.confidence = run.confirmConfidence;
    c.mode = mode;
    const int r = Ask(OcrUi().confirmChar, OcrUi().windows.confirmChar, 1, c);
    character = c.character;
    // A locked angle field cannot change the angle.
    if (!(mode & 2)) run.confirmAngle = c.angle;
    return r < 0 ? -1 : r == 1 ? 1 : 0;
}

int OcrTrainString(const CString& text, int n, const double* angles) {
    if (n < 0 || (n > 0 && !angles)) return 0;
    std::vector<std::int16_t> a;
    for (int i = 0; i < n; ++i) a.push_back(static_cast<std::int16_t>(angles[i] + 0.5));
    a.push_back(0);
    std::string copy = text.c_str();
    char* names[1] = {copy.data()};
    reditIcrCorrect h{n, a.data(), 1, names,
                      reinterpret_cast<void*>(static_cast<VerifyFunc>(&OcrTrainStringCallback))};
    // What is learnt goes into the application's pattern sets.
    IcrEngineScope sets(GetIcrFileList().Engine());
    return RasterEdit(REDIT_TEXT_ICR_CORRECT, &h) == 0 ? 1 : 0;
}

double OcrDisplayScale() {
    const CPaperSettings& paper = AppSettings().m_PaperSettings;
    const int w = paper.m_nWidth, h = paper.m_nHeight;
    return w > 0 && h > 0 ? static_cast<double>(w) / h : 297.0 / 210.0;
}

LOGFONT OcrElementFont(const LOGFONT& shown, double heightPx) {
    LOGFONT f = shown;
    f.lfHeight = -std::max<LONG>(1, std::lround(heightPx));
    return f;
}

LONG OcrDisplayFontHeight(double heightPx) {
    return -static_cast<LONG>((heightPx + 3) * OcrDisplayScale() + 0.5);
}

BOOL SetFromOcrText(CVecText& text, const LOGFONT& font, const CString& string,
                    const double origin[2], short /*angle*/) {
    const CQvelDoc* doc = GetActiveDocument();
    if (!doc || !doc->m_pLayers || doc->m_nActiveLayer < 0 ||
        doc->m_nActiveLayer >= doc->m_nLayerCount)
        return FALSE;
    text.m_nFlags = 0;
    text.m_strText = string;
    double docX = 0, docY = 0;
    ActiveDocDotsPerMm(&docX, &docY);
    const COcrRunState& run = Run();
    const double runX = run.dotsPerMmX > 0 ? run.dotsPerMmX : docX;
    const double runY = run.dotsPerMmY > 0 ? run.dotsPerMmY : docY;
    CDPoint pos(origin[0] / runX, origin[1] / runY);
    const double a = font.lfEscapement * kPi / 1800.0;
    text.m_ptDir = CDPoint(std::cos(a), -std::sin(a));
    text.m_nFont = g_FontTable.AddFont(font);
    int size[2] = {};
    MeasureBlock(text, static_cast<int>(std::labs(font.lfHeight)), size);
    text.m_dWidth = size[0] / docX;
    text.m_dHeight = size[1] / docY;
    text.m_nLayer = doc->m_nActiveLayer;
    text.m_nColor = doc->m_pLayers[doc->m_nActiveLayer].m_nColor;
    // From the foot of the ink to the corner of the block: back along the line by a
    // character's side bearing, down to the descent.
    const CDPoint d = text.m_ptDir;
    const double h = text.m_dHeight;
    pos.x += -d.x * h / 11.0 - d.y * h / 6.0;
    pos.y += -d.y * h / 11.0 + d.x * h / 6.0;
    text.m_ptPos = pos;
    return TRUE;
}

// ---- the layer's recognition operations ---------------------------------------------------

int RunKitRecognition(CRasterLayer& layer, CVecList* target, int (*convert)(CVecList*)) {
    COcrRunState& run = Run();
    layer.m_bBusy = 1;
    layer.AttachImages();
    layer.InstallCallbacks();
    double col = 0, row = 0;
    layer.GetResolution(&col, &row);
    run.dotsPerMmX = col / 25.4;
    run.dotsPerMmY = row / 25.4;
    CIcrFileList& list = GetIcrFileList();
    list.SetTextAngle(run.textAngle * 180.0 / kPi);
    int result = 0;
    {
        // The run recognises with the application's pattern sets and trains into them.
        IcrEngineScope sets(list.Engine());
        result = convert(target);
    }
    list.RestoreTextAngles();
    run.target = nullptr;
    layer.DetachImages();
    layer.m_bBusy = 0;
    return result;
}

int CRasterLayer::RecognizeTextInSelection(CVecList* target) {
    return RunKitRecognition(*this, target, ConvertTextInSelection);
}

int CRasterLayer::OcrSelection(CVecList* target) { return RecogniseSelectionWindow(target, false); }

int CRasterLayer::OcrSelectionSquare(CVecList* target) {
    return RecogniseSelectionWindow(target, true);
}

int CRasterLayer::RecogniseSelectionWindow(CVecList* target, bool square) {
    double bounds[4] = {};
    if (!GetSelectionBounds(bounds)) return 0;
    double w = 0, h = 0;
    GetSize(&w, &h);
    const RECT area = OcrSelectionArea(bounds, w, h, square);
    COcrWorkImage work;
    // Without a work image there is nothing the engine could read.
    if (work.Path().empty()) return 0;
    OcrWriteWorkImage(m_hSelection, area, work.Path().c_str());
    COcrEngine& engine = GetOcrEngine();
    // The square window is the tool's, which has set the skew angle of its base line.
    if (!square) engine.SetSkewAngle(0.0);
    engine.PrepareImage(m_hRaster, m_hSelection, area);
    const int r = OcrRecognizeAndPlace(target, work.Path().c_str());
    if (r == 1 && !AppSettings().m_TextConvert.m_bDelete) DeselectAll();
    return r;
}

int CRasterLayer::OcrRecognizeAndPlace(CVecList* target, const char* workImage) {
    COcrEngine& engine = GetOcrEngine();
    if (!OcrRecognizeWorkImage(engine, workImage ? workImage : "")) {
        if (engine.LastError() == kOcrErrStopped) Run().stop = 1;
        return 0;
    }
    const bool confirmed = Ask(OcrUi().resultReview, OcrUi().windows.reviewResult, true, engine);
    if (!confirmed) {
        Run().stop = 1;
        OcrFinishRun(engine, false);
        return 0;
    }
    const CQvelDoc* doc = GetActiveDocument();
    COcrResult& result = engine.GetResult();
    double col = 0, row = 0;
    GetResolution(&col, &row);
    const double dpmx = col / 25.4, dpmy = row / 25.4;
    const double r = OcrDisplayScale();
    const OcrParamBlock& params = engine.Params();
    const bool vertical = params.mode == kOcrModeJapanese && params.style == kOcrStyleVertical;
    for (int line = 0; target && line < result.GetLineCount(); ++line) {
        LOGFONT font;
        const char* str = result.GetLineText(line, &font);
        const OcrChar* chars = result.GetLineChars(line, 0);
        // A line whose text the user emptied in the review is dropped: an empty text
        // element would be an invisible one.
        if (!str || !*str || !chars || dpmx <= 0 || dpmy <= 0) continue;
        auto* t = static_cast<CVecText*>(CreateElement(kVecText));
        if (!t) continue;
        t->m_strText = CString(str);
        OcrLinePlace place;
        if (vertical) {
            // A column stands from the foot of its first character, its height that of
            // the character, its length down the page.
            result.GetLineSize(line, &place.length, &place.height);
            place.foot[0] = chars[0].corners[1].x;
            place.foot[1] = chars[0].corners[1].y;
        } else if (!GetOcrLinePlace(*result.GetLine(line), &place)) {
            DestroyElement(t);
            continue;
        }
        const bool fixed = engine.GetFixedSize() == 1;
        t->m_dWidth = place.length / dpmx;
        t->m_dHeight = fixed ? engine.GetFixedSizeMm() : place.height / dpmy;
        t->m_ptPos = CDPoint(place.foot[0] / dpmx, place.foot[1] / dpmy);
        t->m_bDrawn = 1;
        if (doc && doc->m_pLayers) t->m_nLayer = doc->m_nActiveLayer;
        t->m_nColor = m_nColor;
        font.lfHeight = -static_cast<LONG>((dpmy * t->m_dHeight + 3) * r + 0.5);
        bool measure = true;
        if (vertical) {
            t->m_ptPos.y -= t->m_dHeight;
            VerticalFace(&font, &measure);
            t->m_ptDir = CDPoint(0.0, 1.0);
        } else {
            const double s = engine.GetSkewAngle() * kPi / 180.0;
            t->m_ptDir = CDPoint(std::cos(s), -std::sin(s));
        }
        t->m_nFont = g_FontTable.AddFont(font);
        if (measure) {
            int size[2] = {};
            MeasureBlock(*t, static_cast<int>(t->m_dHeight * dpmy + 0.5), size);
            const double drawn = size[0] / dpmx, source = place.length / dpmx;
            // A string the font draws wider than it was written would run over what stands
            // after it (the next cell, the sheet's frame): it is made as much smaller.
            if (!fixed && !vertical && drawn > 1.15 * source && drawn > 0) {
                t->m_dHeight *= source / drawn;
                MeasureBlock(*t, static_cast<int>(t->m_dHeight * dpmy + 0.5), size);
            }
            t->m_dWidth = size[0] / dpmx;
        }
        // A text the full list refuses is left out; the recognition goes on.
        std::ignore = target->Add(std::unique_ptr<CVecElement>(t));
    }
    OcrFinishRun(engine, true);
    return 1;
}

// ---- the text command ----------------------------------------------------------------------

void CQvelDoc::OnVectorizeText() {
    CRasterLayer* layer = ActiveLayer();
    if (!layer) return;
    COcrRunState& run = Run();
    CCapturedView capture;
    const bool captured = OcrUi().viewCapture && OcrUi().viewCapture(&capture);
    const CCapturedView*& shown = m_engines->display.captured;
    if (captured) shown = &capture;
    SetModifiedFlag(1);
    {
        CWaitCursor wait;
        GetDocFrame().SetLockMessage("文字を確認、配置してください。");
        run.stop = 0;
        if (m_undo.Begin(kUndoVectorizeText, nullptr, 1)) {
            run.textAngle = 0.0;
            const bool engine = OcrUsesExternalEngine();
            int r = 0;
            if (engine) {
                r = layer->OcrSelection(&m_elements);
            } else {
                TakeAreaPicture(*layer, &AreaPicture());
                r = layer->RecognizeTextInSelection(&m_elements);
                AreaPicture() = COcrStringReview{};
            }
            // The engine leaves the recognised raster selected with 削除 on, for the user
            // to delete; the trainable recogniser has erased it itself.
            EndOcrStep(m_undo, layer, 1, engine && r == 1 && m_settings.m_TextConvert.m_bDelete);
            if (r == 0 && !run.stop) {
                m_undo.Revert();
                layer->SelectAll(1, 1);
            }
            if (run.stop) m_undo.Revert();
        }
    }
    if (captured) shown = nullptr;
    layer->UpdateSelectionFlag();
    UpdateAllViews();
    GetDocFrame().SetLockMessage(nullptr);
}
