/*
 * Runs the recogniser over a layer's selection and, given a dialog service, shows its strings to
 * the user before they become text elements. RecognizeTextInSelectionEx parks the view, picture,
 * dialogs and settings in the global run state, since the engine's callback has no parameter for
 * them; ConvertTextInSelectionEx then builds the request and calls RasterEdit, which calls back
 * ReviewStringsCallback. The callback adds the elements to run.target and reports through
 * nothingDelivered and stop, so target and nothingDelivered are set before the engine starts.
 * CropCapture cuts the review's picture out of a screen capture.
 */
#include "tools/recognition/charrecogkit.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <utility>

#include "document/dibdc.h"
#include "document/dlgservice.h"
#include "document/dococr.h"
#include "document/document.h"
#include "document/rasterlayer.h"
#include "elements/element.h"
#include "elements/text.h"
#include "elements/veclist.h"
#include "raster/redit.h"
#include "recognition/icr/icr.h"
#include "recognition/ocrcorrect.h"
#include "recognition/ocrresult.h"
#include "settings/settings.h"
#include "vectorize/run/vrcadr2v.h"
#include "view/view.h"

namespace {

constexpr double kPi = 3.141592653589793;
// "ＭＳ ゴシック" in CP932.
constexpr char kGothic[] = "\x82\x6C\x82\x72\x20\x83\x53\x83\x56\x83\x62\x83\x4E";

}  // namespace

// What the string callback of a run shows its strings with; the run state carries it.
struct COcrToolReview {
    const CQvelView* view = nullptr;
    const COcrPreviewFrame* frame = nullptr;
    CDialogService* dialogs = nullptr;
    const CTextConvertSettings* convert = nullptr;
};

namespace {

using VerifyFunc = int (*)(int mode, char* code, int length, double* height, double* angle,
                           int confidence, OcrGlyphDrawFunc context, OcrGlyphDrawFunc glyph,
                           int* changed);

double ActiveDotsPerMm() {
    const CQvelDoc* doc = GetActiveDocument();
    if (doc && doc->m_dDotsPerMmX > 0) return doc->m_dDotsPerMmX;
    return ActiveDocResolution() / 25.4;
}

// The size of a text in a font, measured as a screen measures it.
SIZE MeasureString(const LOGFONT& font, const CString& text) {
    return MeasureOnScreenDC([&](CDibSectionDC& dc) {
        dc.SelectFont(font);
        return dc.GetTextExtent(text);
    });
}

// Called from inside RasterEdit. With n at zero or below it leaves nothingDelivered at 1, so an
// empty delivery counts as no result.
void ReviewStringsCallback(int n, char** texts, double* heights, double (*origins)[2],
                           int /*angle*/, int /*first*/) {
    COcrRunState& run = OcrRunState();
    if (n <= 0) return;
    run.nothingDelivered = 0;
    const COcrToolReview review = run.toolReview ? *run.toolReview : COcrToolReview{};
    std::vector<CString> strings;
    for (int i = 0; i < n; ++i) strings.emplace_back(texts[i]);
    CDlgOcrImage dlg;
    std::vector<COcrPreviewText> preview;
    if (review.view && review.frame) {
        dlg.SetDrawObjects(review.frame->before);
        preview = OcrBuildPreviewTexts(*review.view, review.frame->origin, n, strings.data(),
                                       heights, origins);
    }
    // Without a view the strings still lie along the base line.
    LOGFONT plain = COcrResult::GetNewLineFont();
    // Radians to the tenths of a degree LOGFONT wants: 1800 / pi is 572.96, so 0.5 rad gives 286.
    plain.lfEscapement = static_cast<LONG>(run.textAngle * 572.9577951308232);
    preview.resize(static_cast<std::size_t>(n), COcrPreviewText{plain, {}});
    std::vector<POINT> positions;
    std::vector<LOGFONT> fonts;
    std::vector<double> shown;
    for (int i = 0; i < n; ++i) {
        positions.push_back(preview[static_cast<std::size_t>(i)].position);
        fonts.push_back(preview[static_cast<std::size_t>(i)].font);
        shown.push_back(-((heights[i] + 3) * OcrDisplayScale() + 0.5));
    }
    dlg.SetData(n, positions.data(), fonts.data(), strings.data(), shown.data());
    if (review.view && review.frame) {
        // Each string framed round its characters' ink as the recogniser cut them out; the
        // display font draws a string wider or narrower than it stands on the page.
        const double dpm = ActiveDotsPerMm();
        const double sx = run.dotsPerMmX > 0 ? run.dotsPerMmX : dpm;
        const double sy = run.dotsPerMmY > 0 ? run.dotsPerMmY : dpm;
        std::vector<std::array<double, 4>> inks(static_cast<std::size_t>(n));
        for (int i = 0; i < n; ++i) {
            double ink[4];
            // A string without an ink box, or a run without a resolution, keeps four zeros, so the
            // boxes stay in step with the strings.
            if (!icrDeliveredInkBox(i, ink) || !(sx > 0 && sy > 0)) continue;
            POINT a{}, b{};
            review.view->DocToClient(CDPoint(ink[0] / sx, ink[1] / sy), &a);
            review.view->DocToClient(CDPoint(ink[2] / sx, ink[3] / sy), &b);
            const POINT o = review.frame->origin;
            inks[static_cast<std::size_t>(i)] = {
                double(std::min(a.x, b.x) - o.x), double(std::min(a.y, b.y) - o.y),
                double(std::max(a.x, b.x) - o.x), double(std::max(a.y, b.y) - o.y)};
        }
        dlg.SetInkBoxes(std::move(inks));
    }
    // A cancel adds no element and registers no correction. nothingDelivered is already 0 by now,
    // so it is stop that tells the caller.
    if (review.dialogs && review.dialogs->Run(dlg) != IDOK) {
        run.stop = 1;
        return;
    }
    const double degrees = run.textAngle * 180.0 / kPi;
    for (int i = 0; i < n; ++i) {
        const CString& text = dlg.Text(i);
        // Learning pairs the string as recognised with the dialog's text, at the run's angle in
        // degrees. An emptied text teaches nothing.
        if (!text.IsEmpty() && dlg.Learn(i)) OcrRegisterCorrections(strings[i], text, degrees);
        LOGFONT font = OcrElementFont(dlg.Font(i), heights[i]);
        std::unique_ptr<CVecElement> e(CreateElement(kVecText));
        if (!e) return;
        const double origin[2] = {origins[i][0], origins[i][1]};
        // The element gets its angle in whole degrees, 12.6 becoming 13. A failure ends the loop
        // at once, and strings added before it stay in the target.
        if (!run.target ||
            !SetFromOcrText(*static_cast<CVecText*>(e.get()), font, text, origin,
                            static_cast<short>(std::lround(degrees))) ||
            run.target->Add(std::move(e)) <= 0)
            return;
    }
}

void NoProgress(int) {}

int ConvertTextInSelectionEx(CVecList* target) {
    const double dpm = ActiveDotsPerMm();
    const CTextConvertSettings& s = *OcrRunState().toolReview->convert;
    reditConvertText h{};
    h.char_alignment = s.m_dAlign;
    h.spacesize = s.m_dSpace;
    h.recogthresh = 100.0;
    // The engine takes plain pointers, so the compiler cannot check this signature; the callback's
    // parameters must stay as RasterEdit passes them.
    h.callback = reinterpret_cast<void*>(&ReviewStringsCallback);
    h.icrflag = s.m_bLearn;
    h.delraster = s.m_bDelete;
    h.maxSpaces = 1;
    // The limits are set in mm and go over as whole pixels, cut down: 2.5 mm at 15.75 dots per mm
    // is 39.
    h.minCharSize = static_cast<std::int32_t>(s.m_dMinSize * dpm);
    h.maxCharSize = static_cast<std::int32_t>(s.m_dMaxSize * dpm);
    h.ptrVerifyFunction =
        reinterpret_cast<void*>(static_cast<VerifyFunc>(&OcrVerifyCharCallbackEx));
    h.wordhighsim = 100;
    COcrRunState& run = OcrRunState();
    run.target = target;
    r2vSetProgressCallback(NoProgress);
    run.nothingDelivered = 1;
    const int status = RasterEdit(REDIT_CONVERT_TEXT, &h);
    return status == 0 && !run.nothingDelivered ? 1 : 0;
}

}  // namespace

// Gives an empty picture for a size or bitmap it cannot read; otherwise the picture has the size
// asked for, white where it reaches past the bitmap.
COcrPicture CropCapture(const CPackedDib& dib, POINT origin, SIZE size) {
    COcrPicture p;
    if (dib.bytes.size() < 40 || size.cx <= 0 || size.cy <= 0) return p;
    const BITMAPINFOHEADER h = dib.Header();
    const int bpp = h.biBitCount;
    const BYTE* bits = dib.Bits();
    if ((bpp != 1 && bpp != 24 && bpp != 32) || !bits) return p;
    const int width = h.biWidth, height = h.biHeight < 0 ? -h.biHeight : h.biHeight;
    const DWORD stride = DibRowStride(width, bpp);
    // All rows must lie within the buffer; the product is taken in 64 bits so that a large height
    // cannot wrap it round.
    if (dib.BitsOffset() + static_cast<std::uint64_t>(stride) * static_cast<std::uint64_t>(height) >
        dib.bytes.size())
        return p;
    p.width = size.cx;
    p.height = size.cy;
    p.pixels.assign(static_cast<std::size_t>(size.cx) * static_cast<std::size_t>(size.cy),
                    RGB(255, 255, 255));
    for (int y = 0; y < size.cy; ++y) {
        const int sy = origin.y + y;
        if (sy < 0 || sy >= height) continue;
        const BYTE* row = bits + static_cast<std::size_t>(h.biHeight < 0 ? sy : height - 1 - sy) *
                                     static_cast<std::size_t>(stride);
        for (int x = 0; x < size.cx; ++x) {
            const int sx = origin.x + x;
            if (sx < 0 || sx >= width) continue;
            COLORREF c;
            if (bpp == 1) {
                // The leftmost pixel is the highest bit: x = 10 is in byte 1, shifted right by 5.
                const RGBQUAD q = dib.Color((row[sx >> 3] >> (7 - (sx & 7))) & 1);
                c = RGB(q.rgbRed, q.rgbGreen, q.rgbBlue);
            } else {
                const BYTE* px = row + static_cast<std::size_t>(sx) * static_cast<std::size_t>(bpp / 8);
                c = RGB(px[2], px[1], px[0]);
            }
            p.pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(size.cx) +
                     static_cast<std::size_t>(x)] = c;
        }
    }
    return p;
}

std::vector<COcrPreviewText> OcrBuildPreviewTexts(const CQvelView& view, POINT frameOrigin, int n,
                                                  const CString* texts, const double* heights,
                                                  const double (*origins)[2]) {
    std::vector<COcrPreviewText> out;
    const COcrRunState& run = OcrRunState();
    const double dpm = ActiveDotsPerMm();
    const double t = run.textAngle;
    // The unit step along the base line; y is negated because page y grows downwards while the
    // angle runs counter-clockwise.
    const CDPoint dir(std::cos(t), -std::sin(t));
    for (int i = 0; i < n; ++i) {
        COcrPreviewText p{};
        LOGFONT& f = p.font;
        const double px = (heights[i] + 3) * OcrDisplayScale() + 0.5;
        // The height goes from layer pixels through mm to the view's scale. A negative lfHeight
        // asks Windows for the character height without internal leading.
        f.lfHeight = -view.LengthToDevice(dpm > 0 ? px / dpm : 0.0);
        f.lfEscapement = static_cast<LONG>(t * 572.9577951308232);
        f.lfWeight = 400;
        f.lfCharSet = 128;
        f.lfQuality = 1;
        f.lfPitchAndFamily = 1;
        std::memcpy(f.lfFaceName, kGothic, sizeof kGothic);
        const int hd = MeasureString(f, texts[i]).cy;
        // The anchor of the text element, moved as the element's is, by the height drawn.
        const double h = view.m_ctx.DeviceToDocLength(hd);
        CDPoint at(origins[i][0] / (run.dotsPerMmX > 0 ? run.dotsPerMmX : dpm),
                   origins[i][1] / (run.dotsPerMmY > 0 ? run.dotsPerMmY : dpm));
        // Back along the line by h / 11 and towards the foot by h / 6: at angle 0 with h = 6.6, x
        // loses 0.6 and y gains 1.1.
        at.x += -dir.x * h / 11.0 - dir.y * h / 6.0;
        at.y += -dir.y * h / 11.0 + dir.x * h / 6.0;
        POINT c{};
        view.DocToClient(at, &c);
        // From the foot of the text to its top-left corner.
        p.position.x = c.x - static_cast<LONG>(hd * std::sin(t) + 0.5) - frameOrigin.x;
        // With hd = 30, level text moves up by 30 and a quarter turn moves it left by 30 instead.
        p.position.y = c.y - static_cast<LONG>(hd * std::cos(t) + 0.5) - frameOrigin.y;
        out.push_back(p);
    }
    return out;
}

int RecognizeTextInSelectionEx(CRasterLayer& layer, CVecList* target, const CQvelView* view,
                               const COcrPreviewFrame& frame, CDialogService* dialogs,
                               const CTextConvertSettings& convert) {
    // Lives on this stack frame, so the run state may point at it only until RunKitRecognition
    // returns; the earlier pointer goes back afterwards, which lets runs nest.
    COcrToolReview review{view, &frame, dialogs, &convert};
    COcrRunState& run = OcrRunState();
    COcrToolReview* const outer = std::exchange(run.toolReview, &review);
    const int result = RunKitRecognition(layer, target, ConvertTextInSelectionEx);
    run.toolReview = outer;
    return result;
}
