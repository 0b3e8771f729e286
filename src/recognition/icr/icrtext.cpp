// The recognition run: characters cut out of the image as 8-connected components,
// matched against the open sets, confirmed through the caller's callback, learnt when
// corrected, and handed back as strings once per text angle.
#include <algorithm>
#include <cstring>
#include <new>

#include "recognition/icr/icr.h"
#include "recognition/icr/icrstate.h"
#include "recognition/icr/icrtouch.h"

using icrimpl::state;

namespace {

// Turns the black pixels of an image into strings and hands them to the caller. icrConvertText
// drives the run: it extracts connected groups of pixels, may split touching ones, recognises and
// measures them, then assembles and delivers strings for one text angle after another. Characters
// and results are two lists matched by index, so recognition must add one result per character.
// Extraction blanks the pixels it collects in the image. The drawing methods and
// icrDeliveredInkBox read what is published in the engine state, and give nothing outside the
// callback it was published for.
constexpr const char* kNoMemory = "ERROR: Out of memory in Character Recognition";
constexpr const char* kFailure = "ERROR: Failure in Character Recognition";

void publishGlyph(int cx, int cy, int size, const IcrCharacter& ch) {
    icrimpl::IcrState& s = state();
    s.glyphCx = cx;
    s.glyphCy = cy;
    s.glyphSize = size;
    s.glyphPoints.assign(ch.points.begin(), ch.points.end());
    s.glyphPublished = true;
}

void unpublishGlyph() {
    state().glyphPublished = false;
    state().glyphPoints.clear();
}

// Height of a character across its line at an angle.
int heightAt(int angle, const int box[4], int estimated) {
    // The box holds the x range and then the y range. Only at right angles does one of its sides
    // lie across the line: a box 10 wide and 30 high gives 30 at angle 0 and 10 at 90. Other
    // angles take the estimate.
    int h;
    if (angle == 0 || angle == 180)
        h = box[3] - box[2];
    else if (angle == 90 || angle == 270)
        h = box[1] - box[0];
    else
        h = estimated;
    return std::max(1, h);
}

bool isAmbiguous(const char code[8], const IcrConvertParams& p) {
    if (!p.ambiguous) return false;
    for (int k = 0; k < p.numAmbiguous; ++k) {
        const char* a = p.ambiguous[k];
        // The list ends at numAmbiguous or at its first null or empty entry.
        if (!a || !*a) break;
        if (std::strncmp(a, code, 8) == 0) return true;
    }
    return false;
}

void setCode(IcrCharResult& r, const char code[8]) {
    for (int k = 0; k < 8; ++k) r.code[k] = static_cast<unsigned char>(code[k]);
}

// Recognises every character; 0 on failure or cancellation.
int recognizeCharacters(std::vector<IcrCharacter>& chars, std::vector<IcrCharResult>& results,
                        const IcrConvertParams& p) {
    IcrPatternSet* training = icrTrainingSet();
    // Mode 1 is passed under the same condition as the learning step below, mode 3 when nothing
    // can be learnt.
    const int mode = (p.icrflag && training) ? 1 : 3;
    for (IcrCharacter& ch : chars) {
        IcrCharResult r;
        IcrPattern pattern;
        int box[4], centre[2];
        const IcrMakeResult made =
            icrMakePattern(ch, p.minCharSize, p.maxCharSize, &pattern, box, centre);
        if (made == kIcrNoMemory) {
            TraceErrorMessage(18, kFailure);
            return 0;
        }
        if (made == kIcrOutOfRange) {
            // The empty result keeps results in step with chars, as both are handed on together.
            results.push_back(r);
            continue;
        }
        const IcrMatch m = icrMatchPattern(pattern);
        setCode(r, m.code);
        r.confidence = m.confidence;
        r.angle = m.angle;
        r.size = m.size;
        r.height = heightAt(r.angle, box, r.size);
        int changed = 0;
        // The callback is asked only about doubtful or ambiguous characters, and not at all when
        // whole words are to be reviewed.
        if (p.verify && !p.wordflag && (r.confidence <= p.threshold || isAmbiguous(m.code, p))) {
            try {
                publishGlyph(centre[0], centre[1], r.size, ch);
            } catch (const std::bad_alloc&) {
                TraceErrorMessage(19, kNoMemory);
                return 0;
            }
            char code[8];
            std::memcpy(code, m.code, 8);
            double height = r.height, angle = r.angle;
            const int answer = p.verify(mode, code, 8, &height, &angle, r.confidence,
                                        icrGlyphContextDraw, icrGlyphRunsDraw, &changed);
            unpublishGlyph();
            if (answer == 0) return 0;
            if (answer < 0) {
                // A rejected character keeps its place with an empty code and with size and height
                // 0; clearing changed keeps it from being learnt.
                changed = 0;
                std::memset(code, 0, 8);
                height = 0;
            }
            setCode(r, code);
            if (static_cast<int>(angle) != r.angle) {
                r.angle = static_cast<int>(angle);
                // A new height from the callback wins. Otherwise the height is taken again from
                // the box, as turning from 0 to 90 swaps the side that lies across the line.
                if (height != r.height)
                    r.size = r.height = static_cast<int>(height);
                else
                    r.height = heightAt(r.angle, box, r.size);
            } else if (height != r.height) {
                r.size = r.height = static_cast<int>(height);
            }
        } else if ((!p.verify || p.wordflag) && r.code[0] == 0) {
            // When no question is asked per character, an unmatched glyph shows as ?, which
            // icrWordReview takes up even when it stands alone.
            r.code[0] = '?';
        }
        // A pattern without a code would read every like glyph as no character.
        if (changed && r.code[0] != 0 && p.icrflag && training) {
            // The learnt pattern joins the cells of the glyph just shown with the confirmed code,
            // angle and size, and goes to the front of the set.
            for (int k = 0; k < 8; ++k) pattern.id[k] = static_cast<char>(r.code[k]);
            pattern.orient = static_cast<std::int16_t>(r.angle);
            pattern.size = static_cast<std::int16_t>(r.size);
            training->patterns.push_front(pattern);
        }
        results.push_back(r);
    }
    return 1;
}

}  // namespace

void icrSetDisplayImages(rastImage layer, rastImage selection) {
    state().displayLayer = layer;
    state().displaySelection = selection;
}

// Grows each character outward from its first black pixel in waves: current holds the pixels of
// one wave and next those found beside them. Characters are appended in the order the tile scan
// meets them, with their points as x, y pairs. Returns 0 for a null image or when memory runs out.
int icrExtractCharacters(rastImage image, std::vector<IcrCharacter>* out) {
    if (!image) {
        TraceErrorMessage(7, "ERROR: Null image handle");
        return 0;
    }
    const int rows = TPictureRows(image), cols = TPictureColumns(image);
    const int tileRows = TileRowsTPicture(image), tileCols = TileColumnsTPicture(image);
    static const int dx[8] = {0, 0, -1, -1, -1, 1, 1, 1};
    static const int dy[8] = {-1, 1, 0, -1, 1, 0, -1, 1};
    std::vector<int> current, next;
    for (int tr = 0; tr < tileRows; ++tr)
        for (int tc = 0; tc < tileCols; ++tc) {
            if (GetTileKindTPicture(image, tr, tc) == TILE_WHITE) continue;
            const int yEnd = std::min(rows, tr * 32 + 32), xEnd = std::min(cols, tc * 32 + 32);
            for (int y = tr * 32; y < yEnd; ++y)
                for (int x = tc * 32; x < xEnd; ++x) {
                    if (!PixelIsBlackTPicture(image, x, y)) continue;
                    IcrCharacter ch;
                    try {
                        SetPixelTPicture(image, x, y, 0);
                        current.assign({x, y});
                        while (!current.empty()) {
                            next.clear();
                            for (std::size_t k = 0; k < current.size(); k += 2) {
                                const int px = current[k], py = current[k + 1];
                                ch.points.push_back(px);
                                ch.points.push_back(py);
                                for (int n = 0; n < 8; ++n) {
                                    const int qx = px + dx[n], qy = py + dy[n];
                                    if (qx < 0 || qy < 0 || qx >= cols || qy >= rows) continue;
                                    if (!PixelIsBlackTPicture(image, qx, qy)) continue;
                                    // Cleared when found, not when visited; otherwise several
                                    // neighbours would queue the same pixel and it would be stored
                                    // more than once.
                                    SetPixelTPicture(image, qx, qy, 0);
                                    next.push_back(qx);
                                    next.push_back(qy);
                                }
                            }
                            current.swap(next);
                        }
                        out->push_back(std::move(ch));
                    } catch (const std::bad_alloc&) {
                        // A character that cannot be stored would be lost from the
                        // strings; the run stops instead.
                        TraceErrorMessage(19, "ERROR: Can't allocate new point list");
                        return 0;
                    }
                }
        }
    return 1;
}

void icrGlyphContextDraw(int w, int h, IcrRunFunc run) {
    const icrimpl::IcrState& s = state();
    if (!s.glyphPublished || s.glyphSize < 1 || w < 1 || h < 1) return;
    const int side = 10 * s.glyphSize;
    const double sx = double(w) / side, sy = double(h) / side;
    for (rastImage image : {s.displayLayer, s.displaySelection}) {
        if (!image) continue;
        const int iw = TPictureColumns(image), ih = TPictureRows(image);
        int x0 = s.glyphCx - side / 2, y0 = s.glyphCy - side / 2;
        int x1 = x0 + side, y1 = y0 + side;
        int ox = 0, oy = 0, ow = w, oh = h;
        // What lies outside the image is cut from the view too, so the scale holds. With glyph
        // size 20 and a view 400 wide, side is 200 and sx is 2; a centre at x 60 gives x0 = -40,
        // so the output starts at 80 and is 320 wide.
        if (x0 < 0) {
            const int cut = static_cast<int>(-x0 * sx);
            ox += cut;
            ow -= cut;
            x0 = 0;
        }
        if (y0 < 0) {
            const int cut = static_cast<int>(-y0 * sy);
            oy += cut;
            oh -= cut;
            y0 = 0;
        }
        if (x1 > iw) {
            ow -= static_cast<int>((x1 - iw) * sx);
            x1 = iw;
        }
        if (y1 > ih) {
            oh -= static_cast<int>((y1 - ih) * sy);
            y1 = ih;
        }
        if (ow < 1 || oh < 1 || x1 <= x0 || y1 <= y0) continue;
        const G_EXTENTS window{double(x0), double(y0), double(x1), double(y1)};
        rastDisplayImageAsLineDraw(image, run, ox, oy, ow, oh, &window);
    }
}

void icrGlyphRunsDraw(int w, int h, IcrRunFunc run) {
    const icrimpl::IcrState& s = state();
    if (!s.glyphPublished || s.glyphSize < 1) return;
    const std::size_t n = s.glyphPoints.size() / 2;
    std::vector<std::pair<int, int>> pts(n);  // (row, column)
    for (std::size_t k = 0; k < n; ++k)
        pts[k] = {static_cast<int>(s.glyphPoints[2 * k + 1]),
                  static_cast<int>(s.glyphPoints[2 * k])};
    // Row comes first in the pairs, so sorting puts the pixels of a row together from left to
    // right, ready to be joined.
    std::sort(pts.begin(), pts.end());
    const int side = 10 * s.glyphSize;
    auto col = [&](int c) { return (c - s.glyphCx) * w / side + w / 2; };
    auto row = [&](int r) { return (r - s.glyphCy) * h / side + h / 2; };
    std::size_t k = 0;
    while (k < n) {
        // A run grows while the next column is the same or one further: columns 5, 6, 7 and 9 give
        // one run from 5 to 7 and one for 9.
        std::size_t e = k;
        while (e + 1 < n && pts[e + 1].first == pts[k].first &&
               pts[e + 1].second - pts[e].second <= 1)
            ++e;
        // The start is moved one to the left so that a run whose ends scale to the same column
        // still has a length.
        run(col(pts[k].second) - 1, col(pts[e].second), row(pts[k].first));
        k = e + 1;
    }
}

// Gives the left, top, right and bottom edges around the ink of string i while the string callback
// runs. It returns false and leaves box untouched outside that callback, for an index out of range
// and for a string without any character frame.
bool icrDeliveredInkBox(int i, double box[4]) {
    const IcrStrings* d = state().delivered;
    if (!d || i < 0 || static_cast<std::size_t>(i) >= d->boxes.size()) return false;
    bool any = false;
    for (const std::array<double, 4>& b : d->boxes[static_cast<std::size_t>(i)]) {
        if (b == std::array<double, 4>{}) continue;  // a space
        // Two opposite corners of the character's frame; the pixel at the far corner
        // reaches one further.
        const double l = std::min(b[0], b[1]), r = std::max(b[0], b[1]) + 1;
        const double t = std::min(b[2], b[3]), u = std::max(b[2], b[3]) + 1;
        const double edges[4] = {l, t, r, u};
        for (int k = 0; k < 4; ++k)
            box[k] = !any    ? edges[k]
                     : k < 2 ? std::min(box[k], edges[k])
                             : std::max(box[k], edges[k]);
        any = true;
    }
    return any;
}

int icrConvertText(rastImage image, const IcrConvertParams& p) {
    std::vector<IcrCharacter> chars;
    std::vector<IcrCharResult> results;
    try {
        if (!icrExtractCharacters(image, &chars) || chars.empty()) return 0;
        if (p.touchflag && icrTouchEnabled() &&
            !icrSplitTouching(chars, p.maxCharSize, p.minCharSize))
            return 0;
        results.reserve(chars.size());
        if (!recognizeCharacters(chars, results, p)) return 0;
        icrMeasureCharacters(chars, results);
        bool first = true;
        // A list of its own, so a callback that changes the engine's angles does not disturb this
        // loop.
        const std::vector<std::int16_t> angles = icrAngles();
        for (std::int16_t angle : angles) {
            IcrStrings out;
            const IcrWordReviewParams review{p.wordhighsim, p.wordlowsim, p.wordVerify};
            if (!icrAssembleStrings(chars, results, &out, p.alignment, p.spacesize, angle,
                                    p.maxSpaces, p.wordflag ? &review : nullptr))
                return 0;
            if (!p.callback) return 0;
            // The callback gets pointers into out, which is gone at the end of this pass, so it
            // must copy what it wants to keep.
            std::vector<char*> strings;
            for (auto& str : out.strings) strings.push_back(str.data());
            const int n = static_cast<int>(strings.size());
            icrimpl::IcrState& s = state();
            s.delivered = &out;
            p.callback(n, n ? strings.data() : nullptr, n ? out.heights.data() : nullptr,
                       n ? reinterpret_cast<double(*)[2]>(out.origins.data()) : nullptr, angle,
                       first ? 1 : 0);
            // Cleared before out is destroyed, since icrDeliveredInkBox reads through this
            // pointer.
            s.delivered = nullptr;
            first = false;
        }
    } catch (const std::bad_alloc&) {
        unpublishGlyph();
        TraceErrorMessage(19, kNoMemory);
        return 0;
    }
    return 1;
}
