#include "recognition/tessbackend.h"

#include <leptonica/allheaders.h>
#include <tesseract/baseapi.h>
#include <tesseract/ocrclass.h>
#include <tesseract/resultiterator.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <string_view>
#include <utility>

#include "platform/cp932.h"
#include "platform/dc.h"
#include "recognition/ocrlayout.h"
#include "recognition/ocrresult.h"
#include "recognition/ocrthreads.h"
#include "recognition/userdic.h"

namespace fs = std::filesystem;

namespace {

bool HasJapaneseData(const std::string& folder) {
    std::error_code ec;
    return !folder.empty() && fs::is_regular_file(fs::path(folder) / "jpn.traineddata", ec);
}

// An 8-bit grey image, 0 black and 255 white.
struct GreyImage {
    int width = 0;
    int height = 0;
    int dpi = 300;
    std::vector<std::uint8_t> pixels;
};

bool ReadTiffPage(const char* path, int page, GreyImage& out) {
    PIX* pix = pixReadTiff(path, page);
    if (!pix) return false;
    PIX* grey = pixConvertTo8(pix, 0);
    const int xres = pixGetXRes(pix);
    pixDestroy(&pix);
    if (!grey) return false;
    out.width = static_cast<int>(pixGetWidth(grey));
    out.height = static_cast<int>(pixGetHeight(grey));
    out.dpi = xres > 0 ? xres : 300;
    out.pixels.assign(static_cast<size_t>(out.width) * static_cast<size_t>(out.height), 255);
    const l_uint32* data = pixGetData(grey);
    const int wpl = pixGetWpl(grey);
    for (int y = 0; y < out.height; ++y) {
        const l_uint32* line = data + static_cast<ptrdiff_t>(y) * wpl;
        std::uint8_t* row = out.pixels.data() + static_cast<size_t>(y) * out.width;
        for (int x = 0; x < out.width; ++x) row[x] = GET_DATA_BYTE(line, x) < 128 ? 0 : 255;
    }
    pixDestroy(&grey);
    return true;
}

// The turn of an image by a whole number of degrees counter-clockwise as seen (y down):
// a point p of the source lands on R(p - c0) + c1, with c0 and c1 the centres of the
// source and of the (grown) turned image.
struct Turn {
    double c = 1.0, s = 0.0;
    double c0x = 0, c0y = 0, c1x = 0, c1y = 0;
    int width = 0, height = 0;

    Turn(int w, int h, double degrees) {
        const double rad = degrees * 3.14159265358979323846 / 180.0;
        c = std::cos(rad);
        s = std::sin(rad);
        if (std::fabs(c) < 1e-12) c = 0.0;
        if (std::fabs(s) < 1e-12) s = 0.0;
        width = static_cast<int>(std::ceil(std::fabs(w * c) + std::fabs(h * s) - 1e-9));
        height = static_cast<int>(std::ceil(std::fabs(w * s) + std::fabs(h * c) - 1e-9));
        c0x = w / 2.0;
        c0y = h / 2.0;
        c1x = width / 2.0;
        c1y = height / 2.0;
    }
    // Turned image -> source.
    void Back(double x, double y, double& sx, double& sy) const {
        const double dx = x - c1x, dy = y - c1y;
        sx = dx * c - dy * s + c0x;
        sy = dx * s + dy * c + c0y;
    }
};

// Bilinear sampling thresholded at the middle: smoother turned strokes than taking the
// nearest pixel, and bilevel again (the recogniser reads grey edges of turned strokes
// worse than clean ones).
GreyImage TurnImage(const GreyImage& src, const Turn& t) {
    GreyImage out;
    out.width = t.width;
    out.height = t.height;
    out.dpi = src.dpi;
    out.pixels.assign(static_cast<size_t>(t.width) * static_cast<size_t>(t.height), 255);
    auto at = [&](int x, int y) -> double {
        if (x < 0 || y < 0 || x >= src.width || y >= src.height) return 255.0;
        return src.pixels[static_cast<size_t>(y) * src.width + x];
    };
    for (int y = 0; y < t.height; ++y) {
        for (int x = 0; x < t.width; ++x) {
            double sx, sy;
            t.Back(x + 0.5, y + 0.5, sx, sy);
            sx -= 0.5;
            sy -= 0.5;
            const int ix = static_cast<int>(std::floor(sx));
            const int iy = static_cast<int>(std::floor(sy));
            if (ix < -1 || iy < -1 || ix >= src.width || iy >= src.height) continue;
            const double fx = sx - ix, fy = sy - iy;
            const double v = (at(ix, iy) * (1 - fx) + at(ix + 1, iy) * fx) * (1 - fy) +
                             (at(ix, iy + 1) * (1 - fx) + at(ix + 1, iy + 1) * fx) * fy;
            out.pixels[static_cast<size_t>(y) * t.width + x] = v < 127.5 ? 0 : 255;
        }
    }
    return out;
}

bool IsFullWidthCode(std::uint16_t code) { return code > 0xFF; }

// The CP932 codes of one recognised symbol (UTF-8); a character without a CP932 code
// becomes the geta mark.
void SymbolCodes(const std::string& utf8, const OcrParamBlock& p,
                 std::vector<std::uint16_t>& codes) {
    codes.clear();
    size_t i = 0;
    while (i < utf8.size()) {
        const unsigned char b = static_cast<unsigned char>(utf8[i]);
        size_t n = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 1;
        n = std::min(n, utf8.size() - i);
        std::string one = utf8.substr(i, n);
        i += n;
        // Full-width letters, digits and symbols (U+FF01..U+FF5E) as their ASCII forms
        // where the half-width switches ask for them.
        if (one.size() == 3 && static_cast<unsigned char>(one[0]) == 0xEF) {
            const unsigned cp = ((0xEFu & 0x0F) << 12) |
                                ((static_cast<unsigned char>(one[1]) & 0x3F) << 6) |
                                (static_cast<unsigned char>(one[2]) & 0x3F);
            if (cp >= 0xFF01 && cp <= 0xFF5E) {
                const char ascii = static_cast<char>(cp - 0xFF01 + 0x21);
                const bool alpha = std::isalpha(static_cast<unsigned char>(ascii));
                const bool digit = std::isdigit(static_cast<unsigned char>(ascii));
                if ((alpha && p.halfAlpha) || (digit && p.halfNum) ||
                    (!alpha && !digit && p.halfSymbol))
                    one = std::string(1, ascii);
            }
        }
        if (one == " " || one.empty()) continue;
        std::string cp932;
        if (!vq::TryFromUtf8(one, cp932) || cp932.empty() || cp932.size() > 2) {
            codes.push_back(kOcrCodeUnmappable);
            continue;
        }
        codes.push_back(
            cp932.size() == 1
                ? static_cast<std::uint16_t>(static_cast<unsigned char>(cp932[0]))
                : static_cast<std::uint16_t>((static_cast<unsigned char>(cp932[0]) << 8) |
                                             static_cast<unsigned char>(cp932[1])));
    }
}

// One recognised line: its box and its characters (boxes as the recogniser gave them),
// with the recogniser's word starts.
struct Line {
    int left = 0, top = 0, right = 0, bottom = 0;
    std::vector<OcrEngineRecord> chars;
    std::vector<bool> wordStart;
};

bool Ink(const GreyImage& img, int x, int y) {
    return img.pixels[static_cast<size_t>(y) * img.width + x] < 128;
}

// Replaces the characters' boxes by the ink they stand for. The ink of the line falls
// into runs along the line, separated by blank columns (rows for vertical text); the
// runs are grouped into as many characters as were read, each group as wide as its
// character should be (full-width about the line's height, others half) and near where
// the recogniser put it. When there are fewer runs than characters (touching
// characters) the recogniser's boxes are stretched over the ink.
void FitBoxesToInk(const GreyImage& img, Line& line, bool vertical) {
    const int l = std::clamp(line.left, 0, img.width), r = std::clamp(line.right, l, img.width);
    const int t = std::clamp(line.top, 0, img.height), b = std::clamp(line.bottom, t, img.height);
    const int a0 = vertical ? t : l, a1 = vertical ? b : r;  // along the line
    const int c0 = vertical ? l : t, c1 = vertical ? r : b;  // across it
    if (a1 <= a0 || c1 <= c0) return;
    auto inkAt = [&](int along, int across) {
        return vertical ? Ink(img, across, along) : Ink(img, along, across);
    };
    struct Run {
        int lo, hi;  // [lo, hi)
    };
    std::vector<Run> runs;
    for (int a = a0; a < a1; ++a) {
        bool any = false;
        for (int c = c0; c < c1 && !any; ++c) any = inkAt(a, c);
        if (!any) continue;
        if (!runs.empty() && runs.back().hi == a)
            runs.back().hi = a + 1;
        else
            runs.push_back({a, a + 1});
    }
    const size_t n = line.chars.size();
    const size_t nr = runs.size();
    if (n == 0 || nr == 0) return;
    // The ink across the line between two places along it.
    auto acrossInk = [&](int lo, int hi, int& clo, int& chi) {
        clo = c1;
        chi = c0;
        for (int a = lo; a < hi; ++a)
            for (int c = c0; c < c1; ++c)
                if (inkAt(a, c)) {
                    clo = std::min(clo, c);
                    chi = std::max(chi, c + 1);
                }
        if (chi <= clo) clo = c0, chi = c1;
    };
    auto setBox = [&](OcrEngineRecord& rec, int lo, int hi) {
        int clo = c0, chi = c1;
        acrossInk(lo, hi, clo, chi);
        (vertical ? rec.top : rec.left) = lo;
        (vertical ? rec.bottom : rec.right) = hi;
        (vertical ? rec.left : rec.top) = clo;
        (vertical ? rec.right : rec.bottom) = chi;
    };
    // Touching characters: fewer runs than characters. The recogniser's boxes keep their
    // order and proportions but are laid over the ink from its first run to its last: its
    // own boxes run short of the last character's far side, and a frame drawn round the
    // string would leave part of it out.
    auto stretchOverInk = [&] {
        double rLo = 1e300, rHi = -1e300;
        for (const OcrEngineRecord& rec : line.chars) {
            rLo = std::min<double>(rLo, vertical ? rec.top : rec.left);
            rHi = std::max<double>(rHi, vertical ? rec.bottom : rec.right);
        }
        const int inkLo = runs.front().lo, inkHi = runs.back().hi;
        const double k = rHi > rLo ? (inkHi - inkLo) / (rHi - rLo) : 0.0;
        auto map = [&](double v) {
            return std::clamp(static_cast<int>(std::lround(inkLo + (v - rLo) * k)), inkLo, inkHi);
        };
        int prev = inkLo;
        for (size_t i = 0; i < n; ++i) {
            OcrEngineRecord& rec = line.chars[i];
            int lo = i == 0 ? inkLo : std::max(prev, map(vertical ? rec.top : rec.left));
            int hi = i + 1 == n ? inkHi : map(vertical ? rec.bottom : rec.right);
            if (k == 0.0) {  // no extent to go by: equal shares
                lo = inkLo + static_cast<int>((inkHi - inkLo) * i / n);
                hi = inkLo + static_cast<int>((inkHi - inkLo) * (i + 1) / n);
            }
            hi = std::max(hi, lo + 1);
            setBox(rec, lo, hi);
            prev = hi;
        }
    };
    if (nr < n) {
        stretchOverInk();
        return;
    }
    const double h = c1 - c0;
    std::vector<double> expect(n), centre(n);
    for (size_t k = 0; k < n; ++k) {
        const OcrEngineRecord& rec = line.chars[k];
        expect[k] = IsFullWidthCode(rec.code) ? h : 0.5 * h;
        centre[k] = vertical ? (rec.top + rec.bottom) / 2.0 : (rec.left + rec.right) / 2.0;
    }
    // The recogniser's positions help only where they run along the line and spread
    // over it (vertical text can come back with every character at one place).
    bool ordered = centre.back() - centre.front() > 0.5 * (a1 - a0) - h;
    for (size_t k = 1; k < n && ordered; ++k) ordered = centre[k] >= centre[k - 1];
    const double pull = ordered || n == 1 ? 0.25 : 0.0;
    auto cost = [&](size_t k, size_t i0, size_t i1) {  // runs i0..i1 as character k
        const double extent = runs[i1].hi - runs[i0].lo;
        const double mid = (runs[i1].hi + runs[i0].lo) / 2.0;
        const double dw = (extent - expect[k]) / h;
        const double dc = (mid - centre[k]) / h;
        return dw * dw + pull * dc * dc;
    };
    const double kInf = 1e300;
    // best[k][i]: the first i runs as the first k characters; from[k][i] where the last
    // group started.
    std::vector<std::vector<double>> best(n + 1, std::vector<double>(nr + 1, kInf));
    std::vector<std::vector<size_t>> from(n + 1, std::vector<size_t>(nr + 1, 0));
    best[0][0] = 0.0;
    for (size_t k = 1; k <= n; ++k) {
        for (size_t i = k; i <= nr - (n - k); ++i) {
            for (size_t i0 = i; i0-- > k - 1;) {
                if (runs[i - 1].hi - runs[i0].lo > 2.5 * h && i0 + 1 < i) break;
                if (best[k - 1][i0] >= kInf) continue;
                const double c = best[k - 1][i0] + cost(k - 1, i0, i - 1);
                if (c < best[k][i]) {
                    best[k][i] = c;
                    from[k][i] = i0;
                }
            }
        }
    }
    if (best[n][nr] >= kInf) {
        stretchOverInk();
        return;
    }
    size_t i = nr;
    for (size_t k = n; k > 0; --k) {
        const size_t i0 = from[k][i];
        setBox(line.chars[k - 1], runs[i0].lo, runs[i - 1].hi);
        i = i0;
    }
}

// Gives the half-width characters of a line the line's extent across it, as the frames of
// a character engine have it. A text element takes its height from its line's first
// frame: one only as high as the ink of a capital letter would make a Latin string a cap
// height high, and so narrower than it was drawn. Full-width characters keep the box of
// their ink, which is about their whole cell.
void SpanHalfWidthAcrossLine(Line& line, bool vertical) {
    if (line.chars.empty()) return;
    int lo = vertical ? line.chars[0].left : line.chars[0].top;
    int hi = vertical ? line.chars[0].right : line.chars[0].bottom;
    for (const OcrEngineRecord& c : line.chars) {
        lo = std::min<int>(lo, vertical ? c.left : c.top);
        hi = std::max<int>(hi, vertical ? c.right : c.bottom);
    }
    for (OcrEngineRecord& c : line.chars) {
        if (IsFullWidthCode(c.code)) continue;
        (vertical ? c.left : c.top) = lo;
        (vertical ? c.right : c.bottom) = hi;
    }
}

constexpr std::uint16_t kCodeDiameter = 0x83D3;  // φ

bool IsHiraganaCode(std::uint16_t code) { return code >= 0x829F && code <= 0x82F1; }

bool IsDigitCode(std::uint16_t code) {
    return (code >= '0' && code <= '9') || (code >= 0x824F && code <= 0x8258);
}

// The diameter mark of a dimension ("φ25", "4-φ10"). Neither model that Debian ships
// holds the sign, and the Japanese one answers a round kana ("の", "ゅ"); a kana never
// starts a number. Only where the character kinds allow symbols.
void MarkDiameters(Line& line, const OcrParamBlock& p) {
    const bool symbols = p.charKind != 2 && ((p.charKinds & 1u) || (p.charKinds & 127u) == 0);
    if (!symbols) return;
    for (size_t i = 0; i + 1 < line.chars.size(); ++i) {
        if (!IsHiraganaCode(line.chars[i].code) || !IsDigitCode(line.chars[i + 1].code)) continue;
        const bool starts = i == 0 || line.wordStart[i] || line.chars[i - 1].code == '-';
        if (starts) line.chars[i].code = kCodeDiameter;
    }
}

// How a capital stands in the cell of a font, in shares of the font's height: its height,
// and how far the cell reaches below its foot.
struct CapShape {
    double cap = 0.0;
    double below = 0.0;
};

// The shape of a font's capitals (probe "H") or of its full-width characters (a kanji whose
// ink fills its square, as most do), measured from the probe drawn by the installed text
// engine; none without an engine or for a font that draws no such character.
std::optional<CapShape> MeasureCapShape(const LOGFONT& font, const char* probe = "H") {
    CTextEngine* engine = GetTextEngine();
    if (!engine) return std::nullopt;
    constexpr int kProbe = 200;
    LOGFONT lf = font;
    lf.lfHeight = -kProbe;
    lf.lfWidth = 0;
    lf.lfEscapement = lf.lfOrientation = 0;
    std::vector<RECT> spans;
    // Drawn with the foot of its cell at 0, as a text element draws its block.
    engine->Render(lf, TA_LEFT | TA_BOTTOM, 0, 0, CString(probe), &spans);
    if (spans.empty()) return std::nullopt;
    LONG top = spans.front().top, bottom = spans.front().bottom;
    for (const RECT& r : spans) {
        top = std::min(top, r.top);
        bottom = std::max(bottom, r.bottom);
    }
    const CapShape shape{(bottom - top) / double(kProbe), -bottom / double(kProbe)};
    if (shape.cap < 0.3 || shape.cap > 1.0 || shape.below < 0.0 || shape.below > 0.5)
        return std::nullopt;
    return shape;
}

// The top and foot most of the given characters share; none for no characters.
std::optional<std::pair<int, int>> MedianBand(std::vector<int>& tops, std::vector<int>& feet) {
    if (tops.empty()) return std::nullopt;
    auto median = [](std::vector<int>& v) {
        std::nth_element(v.begin(), v.begin() + v.size() / 2, v.end());
        return v[v.size() / 2];
    };
    const int top = median(tops), foot = median(feet);
    if (foot <= top) return std::nullopt;
    return std::make_pair(top, foot);
}

// The line's capital height, as the top and foot most of its capitals and digits share, when
// it is a Latin line: none of its characters is a kana, a kanji or a full-width letter. Lower-case letters, descenders and
// signs stand apart from that band and have no say in it, nor has a speck that joined one
// character's ink. Read from the ink boxes, before the frames are spread across the line.
std::optional<std::pair<int, int>> CapitalsBand(const Line& line) {
    std::vector<int> tops, feet;
    for (const OcrEngineRecord& c : line.chars) {
        // Signs may come back in their full-width codes (a colon, a full stop).
        const bool sign = c.code >= 0x8140 && c.code <= 0x81FC;
        if (c.code >= 0x80 && !sign) return std::nullopt;
        if (c.code < 0x80 && (std::isupper(c.code) || std::isdigit(c.code))) {
            tops.push_back(c.top);
            feet.push_back(c.bottom);
        }
    }
    return MedianBand(tops, feet);
}

// The band most of a line's kana and kanji share (top, foot), when the line holds any: the
// characters a Japanese or mixed line's height is read from. Read from the ink boxes,
// before the frames are spread across the line.
std::optional<std::pair<int, int>> FullWidthBand(const Line& line) {
    std::vector<int> tops, feet;
    // Kana and kanji: the full-width signs, digits and letters before them in the code
    // table fill their squares less.
    for (const OcrEngineRecord& c : line.chars)
        if (c.code >= 0x829F) {
            tops.push_back(c.top);
            feet.push_back(c.bottom);
        }
    return MedianBand(tops, feet);
}

// Gives the frames of a line the height of the font whose capitals (or full-width
// characters) stand as high as the band of the line's ink, placed as that font's cell lies
// about them. Spread across the line, they would be only the ink's height, which a text
// element takes for its font's height, and the string would come out smaller and narrower
// than it was drawn.
void GiveLineItsCell(Line& line, std::pair<int, int> band, const CapShape& shape) {
    const double height = (band.second - band.first) / shape.cap;
    const int bottom = band.second + static_cast<int>(std::lround(height * shape.below));
    const int top = bottom - static_cast<int>(std::lround(height));
    for (OcrEngineRecord& c : line.chars) {
        c.top = top;
        c.bottom = bottom;
    }
}

// Asks the progress hook while the recogniser works through the words.
// A recognition that is one part of a longer one reports its progress within its share
// (base and span in percent of the whole).
struct StopMonitor {
    tesseract::ETEXT_DESC monitor;
    bool stopped = false;
    int base = 0;
    int span = 100;
    explicit StopMonitor(int first = 0, int share = 100) : base(first), span(share) {
        monitor.cancel_this = this;
        monitor.cancel = [](void* self, int /*words*/) {
            auto* s = static_cast<StopMonitor*>(self);
            const int percent = s->base + s->monitor.progress * s->span / 100;
            if (!s->stopped && !OcrContinue(percent)) s->stopped = true;
            return s->stopped;
        };
    }
    StopMonitor(const StopMonitor&) = delete;
    StopMonitor& operator=(const StopMonitor&) = delete;
};

// Whether every character of a UTF-8 text (spaces aside) is a kana or a kanji; false
// for none.
bool AllKanaOrKanji(const std::string& utf8) {
    bool any = false;
    for (size_t i = 0; i < utf8.size();) {
        const unsigned char b = static_cast<unsigned char>(utf8[i]);
        const size_t n = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
        if (b == ' ' || b == '\n') {
            ++i;
            continue;
        }
        if (n != 3 || i + 3 > utf8.size()) return false;
        const unsigned c = ((b & 0x0Fu) << 12) |
                           ((static_cast<unsigned char>(utf8[i + 1]) & 0x3Fu) << 6) |
                           (static_cast<unsigned char>(utf8[i + 2]) & 0x3Fu);
        const bool kana = c >= 0x3041 && c <= 0x30FF;
        const bool kanji =
            (c >= 0x3400 && c <= 0x4DBF) || (c >= 0x4E00 && c <= 0x9FFF) || c == 0x3005;
        if (!kana && !kanji) return false;
        any = true;
        i += n;
    }
    return any;
}

// The words of a horizontal line that the English model took from the Japanese one though
// their ink stands as kanji and kana stand, read again by the Japanese model alone, by the
// word's box in the line image. On a worn or slightly turned page the English model can be
// the surer of the two over a short kanji word ("尺度" as "RE"); its letters then stand a
// full square apart each, where Latin letters stand about half that. A word the Japanese
// model alone also reads as Latin keeps the English reading: part numbers and units stay.
std::map<std::array<int, 4>, std::string> KanjiShapedWordsReadAgain(
    tesseract::TessBaseAPI& api, const GreyImage& line, int inkTop, int inkBottom,
    const std::string& whitelist, const std::function<tesseract::TessBaseAPI*()>& japanese) {
    std::map<std::array<int, 4>, std::string> out;
    const int lineInk = inkBottom - inkTop;
    if (lineInk <= 0) return out;
    std::unique_ptr<tesseract::ResultIterator> it(api.GetIterator());
    if (!it) return out;
    const auto kWord = tesseract::RIL_WORD;
    do {
        if (it->Empty(kWord)) continue;
        const char* lang = it->WordRecognitionLanguage();
        if (!lang || std::string_view(lang) != "eng") continue;
        std::unique_ptr<char[]> text(it->GetUTF8Text(kWord));
        if (!text) continue;
        const std::string word(text.get());
        const size_t letters = static_cast<size_t>(
            std::count_if(word.begin(), word.end(), [](char c) { return c != ' ' && c != '\n'; }));
        if (letters == 0 || std::any_of(word.begin(), word.end(), [](char c) {
                return static_cast<unsigned char>(c) >= 0x80;
            }))
            continue;
        int l = 0, t = 0, r = 0, b = 0;
        if (!it->BoundingBox(kWord, &l, &t, &r, &b)) continue;
        // The word's ink, across the whole height of the line.
        int il = line.width, ir = -1, it0 = line.height, ib = -1;
        for (int y = std::max(0, inkTop); y < std::min(line.height, inkBottom); ++y)
            for (int x = std::max(0, l); x < std::min(line.width, r); ++x)
                if (Ink(line, x, y)) {
                    il = std::min(il, x), ir = std::max(ir, x);
                    it0 = std::min(it0, y), ib = std::max(ib, y);
                }
        if (ir < il) continue;
        const int w = ir - il + 1, h = ib - it0 + 1;
        if (h < 0.6 * lineInk || w < 0.8 * h * static_cast<double>(letters)) continue;
        tesseract::TessBaseAPI* jpn = japanese();
        if (!jpn) break;
        const int m = std::max(2, h * 3 / 10);
        GreyImage part;
        part.width = w + 2 * m;
        part.height = h + 2 * m;
        part.dpi = line.dpi;
        part.pixels.assign(static_cast<size_t>(part.width) * static_cast<size_t>(part.height), 255);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                part.pixels[static_cast<size_t>(y + m) * static_cast<size_t>(part.width) +
                            static_cast<size_t>(x + m)] =
                    line.pixels[static_cast<size_t>(it0 + y) * static_cast<size_t>(line.width) +
                                static_cast<size_t>(il + x)];
        jpn->SetPageSegMode(tesseract::PSM_RAW_LINE);
        jpn->SetVariable("tessedit_char_whitelist", whitelist.c_str());
        jpn->SetImage(part.pixels.data(), part.width, part.height, 1, part.width);
        jpn->SetSourceResolution(part.dpi);
        std::unique_ptr<char[]> again(jpn->GetUTF8Text());
        jpn->Clear();
        if (!again) continue;
        std::string read(again.get());
        std::erase_if(read, [](char c) { return c == ' ' || c == '\n'; });
        if (AllKanaOrKanji(read)) out[{l, t, r, b}] = read;
    } while (it->Next(kWord));
    return out;
}

class CTesseractBackend : public COcrBackend {
public:
    explicit CTesseractBackend(std::string dataFolder) : m_data(std::move(dataFolder)) {}
    ~CTesseractBackend() override {
        for (auto& [lang, api] : m_apis) api->End();
    }

    int Init(std::uint16_t* err) override {
        *err = kOcrErrNone;
        if (!HasJapaneseData(m_data)) {
            *err = kOcrErrNoData;
            return 0;
        }
        m_ready = true;
        return 1;
    }
    void End() override {
        m_ready = false;
        FreeImage();
        FreeResult();
        UnloadUsrWrdDic();
    }
    int LoadImage(const char* path, std::uint16_t page, std::uint16_t* pages, int /*flags*/,
                  std::uint16_t* err) override {
        FreeImage();
        if (pages) *pages = 0;
        if (!Ready(err)) return 0;
        if (!path || page < 1 || !ReadTiffPage(path, page - 1, m_image)) {
            m_image = GreyImage();
            *err = kOcrErrNoImage;
            return 0;
        }
        if (pages) *pages = 1;
        m_loaded = true;
        *err = kOcrErrNone;
        return 1;
    }
    int SkewImage(double degrees, int /*flags*/, std::uint16_t* err) override {
        if (!m_loaded) {
            *err = kOcrErrNoImage;
            return 0;
        }
        m_turn = std::fmod(m_turn + degrees, 360.0);
        *err = kOcrErrNone;
        return 1;
    }
    void FreeImage() override {
        m_loaded = false;
        m_image = GreyImage();
        m_turn = 0.0;
    }
    int Recog(int kind, const OcrParamBlock* params, int flags, std::uint16_t* err) override;
    int GetResult(int /*kind*/, std::vector<std::uint8_t>* block, std::uint16_t* err) override {
        if (!m_hasResult) {
            *err = kOcrErrState;
            return 0;
        }
        block->resize(m_records.size() * sizeof(OcrEngineRecord));
        if (!m_records.empty()) std::memcpy(block->data(), m_records.data(), block->size());
        *err = kOcrErrNone;
        return 1;
    }
    void FreeResult() override {
        m_records.clear();
        m_hasResult = false;
    }
    int CreateUsrDic(const char* path, int /*kind*/, std::uint16_t* err) override {
        if (!path || !vq::ocr::CreateUserDic(path)) {
            *err = kOcrErrIo;
            return 0;
        }
        *err = kOcrErrNone;
        return 1;
    }
    int CheckUsrDic(const char* path, int /*kind*/, std::uint16_t* err) override {
        *err = path ? vq::ocr::CheckUserDic(path) : kOcrErrIo;
        return *err == kOcrErrNone;
    }
    int LoadUsrWrdDic(const char* path, std::uint16_t* err) override {
        UnloadUsrWrdDic();
        std::vector<std::string> words;
        if (!path || !vq::ocr::ReadUserDic(path, words)) {
            *err = kOcrErrIo;
            return 0;
        }
        m_dicPath = path;
        m_words = std::move(words);
        *err = kOcrErrNone;
        return 1;
    }
    int AppendUsrWord(const char* word, std::uint32_t* out, std::uint16_t* err) override {
        if (out) *out = 0;
        if (m_dicPath.empty()) {
            *err = kOcrErrState;
            return 0;
        }
        if (!word || !vq::ocr::AppendUserDicWord(m_dicPath, word)) {
            *err = kOcrErrIo;
            return 0;
        }
        m_words.emplace_back(word);
        if (out) *out = static_cast<std::uint32_t>(m_words.size());
        *err = kOcrErrNone;
        return 1;
    }
    void UnloadUsrWrdDic() override {
        m_dicPath.clear();
        m_words.clear();
    }

private:
    bool Ready(std::uint16_t* err) {
        if (m_ready) return true;
        *err = kOcrErrState;
        return false;
    }
    tesseract::TessBaseAPI* Api(const std::string& lang);

    std::string m_data;
    bool m_ready = false;
    bool m_loaded = false;
    GreyImage m_image;
    double m_turn = 0.0;
    std::vector<OcrEngineRecord> m_records;
    bool m_hasResult = false;
    std::string m_dicPath;
    std::vector<std::string> m_words;
    // One recogniser per language set, kept while the engine lives: loading the
    // Japanese model takes most of a small recognition's time.
    std::map<std::string, std::unique_ptr<tesseract::TessBaseAPI>> m_apis;
};

tesseract::TessBaseAPI* CTesseractBackend::Api(const std::string& lang) {
    // Every recognition asks for its recogniser first, on the thread that will run it.
    OcrKeepEngineOnThisThread();
    auto it = m_apis.find(lang);
    if (it != m_apis.end()) return it->second.get();
    auto api = std::make_unique<tesseract::TessBaseAPI>();
    std::vector<std::string> names = {"debug_file"};
    std::vector<std::string> values = {"/dev/null"};
    if (api->Init(m_data.c_str(), lang.c_str(), tesseract::OEM_LSTM_ONLY, nullptr, 0, &names,
                  &values, false) != 0)
        return nullptr;
    return m_apis.emplace(lang, std::move(api)).first->second.get();
}

// The characters the kinds allow, as UTF-8 for the recogniser's white list; empty when
// every kind is allowed. The space always belongs: without it the recogniser fills the
// gap between words with the nearest character it may use, an underscore.
std::string CharKindWhitelist(const OcrParamBlock& p) {
    constexpr unsigned kSymbols = 1, kAlpha = 2, kNumbers = 4, kHira = 8, kKata = 16,
                       kKanji1 = 32, kKanji2 = 64;
    unsigned kinds = p.charKind == 2 ? (kSymbols | kAlpha | kNumbers) : (p.charKinds & 127u);
    if (p.charKind != 2 && (kinds == 127 || kinds == 0)) return std::string();
    std::string cp932 = " ";
    for (unsigned c = 0x21; c < 0x7F; ++c) {
        const bool digit = c >= '0' && c <= '9';
        const bool alpha = std::isalpha(static_cast<int>(c)) != 0;
        if ((digit && (kinds & kNumbers)) || (alpha && (kinds & kAlpha)) ||
            (!digit && !alpha && (kinds & kSymbols)))
            cp932 += static_cast<char>(c);
    }
    // The double-byte set only where the Japanese character set is chosen.
    if (p.charKind != 2) {
        if (kinds & kKata)
            for (unsigned c = 0xA6; c <= 0xDF; ++c) cp932 += static_cast<char>(c);
        for (unsigned lead = 0x81; lead <= 0xEA; ++lead) {
            if (lead > 0x9F && lead < 0xE0) continue;
            for (unsigned trail = 0x40; trail <= 0xFC; ++trail) {
                if (trail == 0x7F) continue;
                // JIS row and column of the code.
                const unsigned l = lead - (lead >= 0xE0 ? 0xB0 : 0x70);
                const unsigned row = trail >= 0x9F ? 2 * l : 2 * l - 1;
                const unsigned col = trail >= 0x9F ? trail - 0x9E : trail - 0x3F - (trail > 0x7F);
                bool take = false;
                if (row <= 2 || (row >= 6 && row <= 8))
                    take = (kinds & kSymbols) || (lead == 0x81 && trail == 0x5B && (kinds & kKata));
                else if (row == 3)
                    take = col <= 25 ? (kinds & kNumbers) != 0 : (kinds & kAlpha) != 0;
                else if (row == 4)
                    take = kinds & kHira;
                else if (row == 5)
                    take = kinds & kKata;
                else if (row >= 16 && row <= 47)
                    take = kinds & kKanji1;
                else if (row >= 48 && row <= 84)
                    take = kinds & kKanji2;
                if (!take) continue;
                cp932 += static_cast<char>(lead);
                cp932 += static_cast<char>(trail);
            }
        }
    }
    std::string utf8;
    // Codes without a character in the table are left out one by one.
    for (size_t i = 0; i < cp932.size();) {
        const unsigned char b = static_cast<unsigned char>(cp932[i]);
        const size_t n = (b >= 0x81 && b <= 0x9F) || b >= 0xE0 ? 2 : 1;
        std::string one;
        if (vq::TryToUtf8(std::string_view(cp932).substr(i, n), one)) utf8 += one;
        i += n;
    }
    return utf8;
}

int CTesseractBackend::Recog(int /*kind*/, const OcrParamBlock* params, int /*flags*/,
                             std::uint16_t* err) {
    FreeResult();
    if (!Ready(err)) return 0;
    if (!m_loaded || !params) {
        *err = kOcrErrNoImage;
        return 0;
    }
    const OcrParamBlock& p = *params;
    const bool verticalStyle = p.style == kOcrStyleVertical;
    const std::string whitelist = CharKindWhitelist(p);
    // The Japanese modes read with the Japanese and the English model together, word by
    // word the surer one: Japanese drawings carry Latin part numbers, units and labels,
    // which the Japanese model alone misreads. Without any Japanese kind allowed, and in
    // the alphanumeric mode, the English model reads alone.
    const bool latinOnly = p.mode == kOcrModeAlnum || p.charKind == 2 ||
                           (whitelist.size() > 0 && (p.charKinds & (8 | 16 | 32 | 64)) == 0);
    const std::string horizontalLang = latinOnly ? "eng" : "jpn+eng";
    if (!Api(latinOnly ? "eng" : verticalStyle ? "jpn_vert" : horizontalLang)) {
        *err = kOcrErrNoData;
        return 0;
    }

    const int turnDegrees = static_cast<int>(std::lround(m_turn));
    const Turn turn(m_image.width, m_image.height, turnDegrees);
    GreyImage turned;
    const GreyImage* image = &m_image;
    if (turnDegrees % 360 != 0) {
        turned = TurnImage(m_image, turn);
        image = &turned;
    }

    // The lines where they are on the page, each read alone with its own ink only: frame
    // lines, rules, symbols and specks around it never reach the recogniser.
    OcrPageView view;
    view.pixels = image->pixels.data();
    view.width = image->width;
    view.height = image->height;
    view.stride = image->width;
    view.dpi = image->dpi;
    OcrLayout layout = AnalyseOcrLayout(view, verticalStyle, !latinOnly);
    if (p.region) {
        std::erase_if(layout.lines, [&](const OcrLayoutLine& l) {
            const int cx = (l.left + l.right) / 2, cy = (l.top + l.bottom) / 2;
            return cx < p.regionLeft || cx >= p.regionRight || cy < p.regionTop ||
                   cy >= p.regionBottom;
        });
    }

    // The shape of the capitals of the font the text is drawn with, measured once a line
    // of capitals asks for it.
    std::optional<std::optional<CapShape>> capShape, kanjiShape;
    std::vector<std::uint16_t> codes;
    const size_t count = layout.lines.size();
    for (size_t li = 0; li < count; ++li) {
        const OcrLayoutLine& found = layout.lines[li];
        const bool vertical = found.vertical;
        const std::string lang = latinOnly ? "eng" : vertical ? "jpn_vert" : horizontalLang;
        tesseract::TessBaseAPI* api = Api(lang);
        if (!api) {
            *err = kOcrErrNoData;
            return 0;
        }
        // A horizontal line goes to the recogniser as the line it is to read, at the scale
        // its models were trained on: its ink with three tenths of its height blank round it.
        // Left to find the line itself, the recogniser stretches the line's box up to the
        // ascenders it expects over a base line, into the blank round a short word, and the
        // Japanese model, seeing the word small and low, gives way to the English one's
        // guess ("尺度" read as "RE", "改訂" as "thal"); a margin half the line's height
        // does the same.
        const int margin = vertical ? std::max(8, found.size / 2) : std::max(2, found.size * 3 / 10);
        const OcrLineImage drawn = DrawOcrLine(layout, found, margin);
        if (drawn.pixels.empty()) continue;
        GreyImage lineImage;
        lineImage.width = drawn.width;
        lineImage.height = drawn.height;
        lineImage.dpi = image->dpi;
        lineImage.pixels = drawn.pixels;
        api->SetPageSegMode(vertical ? tesseract::PSM_SINGLE_BLOCK_VERT_TEXT
                                     : tesseract::PSM_RAW_LINE);
        api->SetVariable("tessedit_char_whitelist", whitelist.c_str());
        api->SetImage(lineImage.pixels.data(), lineImage.width, lineImage.height, 1,
                      lineImage.width);
        api->SetSourceResolution(lineImage.dpi);
        StopMonitor stop(static_cast<int>(100 * li / count),
                         std::max(1, static_cast<int>(100 / count)));
        if (api->Recognize(&stop.monitor) != 0 || stop.stopped) {
            api->Clear();
            *err = stop.stopped ? kOcrErrStopped : kOcrErrRecognize;
            return 0;
        }
        Line line;
        line.left = margin;
        line.top = margin;
        line.right = drawn.width - margin;
        line.bottom = drawn.height - margin;
        const std::map<std::array<int, 4>, std::string> readAgain =
            latinOnly || vertical
                ? std::map<std::array<int, 4>, std::string>()
                : KanjiShapedWordsReadAgain(*api, lineImage, line.top, line.bottom, whitelist,
                                            [this] { return Api("jpn"); });
        std::unique_ptr<tesseract::ResultIterator> it(api->GetIterator());
        if (it) {
            const auto kSymbol = tesseract::RIL_SYMBOL;
            bool skipWord = false;
            do {
                if (it->Empty(kSymbol)) continue;
                const bool atWord = it->IsAtBeginningOf(tesseract::RIL_WORD);
                const bool wordStart = line.chars.empty() || atWord;
                std::unique_ptr<char[]> text(it->GetUTF8Text(kSymbol));
                int l = 0, t = 0, r = 0, b = 0;
                if (!text) continue;
                if (atWord) {
                    skipWord = false;
                    int wl = 0, wt = 0, wr = 0, wb = 0;
                    auto again = readAgain.end();
                    if (!readAgain.empty() &&
                        it->BoundingBox(tesseract::RIL_WORD, &wl, &wt, &wr, &wb))
                        again = readAgain.find({wl, wt, wr, wb});
                    if (again != readAgain.end()) {
                        // The Japanese reading stands for the whole word, every character
                        // in the word's box until the ink spreads them.
                        SymbolCodes(again->second.c_str(), p, codes);
                        for (size_t k = 0; k < codes.size(); ++k) {
                            line.chars.push_back(MakeOcrRecord(codes[k], wl, wt, wr, wb));
                            line.wordStart.push_back(wordStart && k == 0);
                        }
                        skipWord = true;
                    }
                }
                if (skipWord) continue;
                // A symbol without a box of its own takes its word's; the ink decides later.
                if (!it->BoundingBox(kSymbol, &l, &t, &r, &b))
                    it->BoundingBox(tesseract::RIL_WORD, &l, &t, &r, &b);
                SymbolCodes(text.get(), p, codes);
                for (size_t k = 0; k < codes.size(); ++k) {
                    line.chars.push_back(MakeOcrRecord(codes[k], l, t, r, b));
                    line.wordStart.push_back(wordStart && k == 0);
                }
            } while (it->Next(kSymbol));
        }
        it.reset();
        api->Clear();
        if (line.chars.empty()) continue;
        MarkDiameters(line, p);
        // The recogniser's own character boxes are rough; the boxes are taken from the ink.
        FitBoxesToInk(lineImage, line, vertical);
        // Every frame of a horizontal line becomes the cell of the font whose characters'
        // ink stands as high as the line's: a text element takes its height for its font's,
        // and one only as high as the ink would come out smaller and narrower than the
        // string was drawn, its Latin part falling short of where it stood.
        const std::optional<std::pair<int, int>> capitals =
            vertical ? std::nullopt : CapitalsBand(line);
        const std::optional<std::pair<int, int>> fullWidth =
            vertical || capitals ? std::nullopt : FullWidthBand(line);
        SpanHalfWidthAcrossLine(line, vertical);
        if (capitals) {
            if (!capShape) capShape = MeasureCapShape(COcrResult::GetNewLineFont());
            if (*capShape) GiveLineItsCell(line, *capitals, **capShape);
        } else if (fullWidth) {
            // "国": a kanji whose ink fills its square as most do.
            if (!kanjiShape) kanjiShape = MeasureCapShape(COcrResult::GetNewLineFont(), "\x8d\x91");
            if (*kanjiShape) GiveLineItsCell(line, *fullWidth, **kanjiShape);
        }
        // Back to the pixels of the (turned) page.
        for (OcrEngineRecord& c : line.chars) {
            c.left += drawn.originX;
            c.right += drawn.originX;
            c.top += drawn.originY;
            c.bottom += drawn.originY;
        }
        line.left += drawn.originX;
        line.right += drawn.originX;
        line.top += drawn.originY;
        line.bottom += drawn.originY;

        const double across = vertical ? line.right - line.left : line.bottom - line.top;
        std::vector<OcrEngineRecord> out;
        for (size_t i = 0; i < line.chars.size(); ++i) {
            if (p.spaceChar && i > 0) {
                const OcrEngineRecord& a = line.chars[i - 1];
                const OcrEngineRecord& b = line.chars[i];
                // A half-width character takes half the line's height along it, whatever
                // its ink: a full stop, a colon or a "1" leaves blank room after its ink
                // which is no space ("2024.03.15", "1:50").
                const bool aFull = IsFullWidthCode(a.code);
                const int start = vertical ? a.top : a.left;
                const int end = std::max<int>(vertical ? a.bottom : a.right,
                                              aFull ? 0 : start + static_cast<int>(0.5 * across));
                const int gap = (vertical ? b.top : b.left) - end;
                const bool full = aFull && IsFullWidthCode(b.code);
                // A full-width space leaves a character's room; a narrower gap is a space
                // where the recogniser saw a word break, a wide one anyway.
                const double least = full ? 0.6 : line.wordStart[i] ? 0.3 : 0.5;
                // A diameter mark stands with its number, whatever room its cell leaves.
                const bool mark = a.code == kCodeDiameter && IsDigitCode(b.code);
                if (!mark && gap > least * across) {
                    // A character's room between full-width characters is a full-width
                    // space, anything narrower a half-width one.
                    const std::uint16_t space =
                        full && gap > 0.9 * across ? kOcrCodeFullWidthSpace : 0x20;
                    out.push_back(
                        vertical ? MakeOcrRecord(space, line.left, a.bottom, line.right, b.top)
                                 : MakeOcrRecord(space, a.right, line.top, b.left, line.bottom));
                }
            }
            out.push_back(line.chars[i]);
        }
        // Move the line so that turning it back about its centre puts it where it stands
        // in the loaded image.
        if (turnDegrees % 360 != 0) {
            const int cx = out.front().left + (out.back().right - out.front().left) / 2;
            const int cy = out.front().top + (out.back().bottom - out.front().top) / 2;
            double sx, sy;
            turn.Back(cx, cy, sx, sy);
            const int dx = static_cast<int>(std::lround(sx - cx));
            const int dy = static_cast<int>(std::lround(sy - cy));
            for (auto& c : out) {
                c.left += dx;
                c.right += dx;
                c.top += dy;
                c.bottom += dy;
            }
        }
        m_records.insert(m_records.end(), out.begin(), out.end());
        m_records.push_back(MakeOcrRecord(kOcrCodeLineBreak, 0, 0, 0, 0));
    }
    m_records.push_back(MakeOcrRecord(kOcrCodeEnd, 0, 0, 0, 0));
    m_hasResult = true;
    *err = kOcrErrNone;
    return 1;
}

}  // namespace

std::string TesseractDataFolder() {
    if (const char* env = std::getenv("TESSDATA_PREFIX"); env && *env) return env;
    for (const char* folder :
         {"/usr/share/tesseract-ocr/5/tessdata", "/usr/share/tesseract-ocr/4.00/tessdata",
          "/usr/share/tessdata", "/usr/local/share/tessdata"})
        if (HasJapaneseData(folder)) return folder;
    return std::string();
}

std::unique_ptr<COcrBackend> MakeTesseractBackend() {
    std::string folder = TesseractDataFolder();
    if (!HasJapaneseData(folder)) return nullptr;
    return std::make_unique<CTesseractBackend>(std::move(folder));
}
