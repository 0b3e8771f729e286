// The review of stored patterns: every pattern of the training set that passes the angle
// and name filters is shown to the caller, who renames, resizes, re-orients or deletes it.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <string>

#include "recognition/icr/icr.h"
#include "recognition/icr/icrlexicon.h"
#include "recognition/icr/icrstate.h"

using icrimpl::state;

// Puts stored patterns and doubtful words before a callback and writes its answers back. The
// pattern path runs from icrApplyCorrections to icrReviewPatterns, which publishes each chosen
// pattern in the engine state for icrPatternDraw to draw while the callback runs. The word path,
// icrWordReview, corrects words against the lexicon and publishes a frame around a doubtful one
// for the glyph drawers. In both paths an answer of 0 stops, a negative one removes the item and a
// positive one accepts it, and what was published is withdrawn once the callback returns.
void icrNoDraw(int /*w*/, int /*h*/, IcrRunFunc /*run*/) {}

void icrPatternDraw(int w, int h, IcrRunFunc run) {
    const IcrPattern* p = state().reviewPattern;
    if (!p) return;
    // The block side is at most 5 pixels and shrinks with the view: 100 by 80 gives 80 / 20.5 =
    // 3.9, cut to 3. A side of 20 pixels or less gives 0, and nothing is drawn.
    const int k = std::min(5, static_cast<int>(std::min(w, h) / 20.5));
    for (int a = 0; a < kIcrCells; ++a)
        for (int b = 0; b < kIcrCells; ++b) {
            if (p->cells[a][b] != 255) continue;
            const int x = w / 2 + k * a - 10 * k, y = h / 2 + k * b - 10 * k;
            for (int r = 0; r < k; ++r) run(x, x + k, y + r);
        }
}

int icrReviewPatterns(IcrPatternSet& set, int n, const std::int16_t* angles, int count,
                      const char* const* names, IcrVerifyFunc callback) {
    if (!callback) return 0;
    // The name list ends at count or at its first null or empty entry, so an empty first name
    // means no name filter rather than no match.
    const bool nameFilter = count > 0 && names && names[0] && names[0][0];
    for (auto it = set.patterns.begin(); it != set.patterns.end();) {
        IcrPattern& T = *it;
        bool shown = true;
        if (n > 0 && angles) shown = std::find(angles, angles + n, T.orient) != angles + n;
        if (shown && nameFilter) {
            shown = false;
            for (int k = 0; k < count && names[k] && names[k][0]; ++k)
                if (std::strncmp(names[k], T.id, 8) == 0) shown = true;
        }
        if (!shown) {
            ++it;
            continue;
        }
        state().reviewPattern = &T;
        char code[8];
        // The callback edits copies, so a stop leaves this pattern as it was. A code that uses all
        // 8 bytes has no closing zero.
        std::memcpy(code, T.id, 8);
        double size = T.size, orient = T.orient;
        int changed = 0;
        const int answer =
            callback(3, code, 8, &size, &orient, 100, icrNoDraw, icrPatternDraw, &changed);
        // Withdrawn before the erase below, which would leave the pointer dangling.
        state().reviewPattern = nullptr;
        if (answer == 0) return 0;
        if (answer < 0) {
            it = set.patterns.erase(it);
            continue;
        }
        std::memcpy(T.id, code, 8);
        // Fractions are cut off, so a size of 24.9 is stored as 24.
        T.size = static_cast<std::int16_t>(size);
        T.orient = static_cast<std::int16_t>(orient);
        ++it;
    }
    return 1;
}

int icrApplyCorrections(int n, const std::int16_t* angles, int count, const char* const* names,
                        IcrVerifyFunc callback) {
    for (IcrPatternSet& set : icrOpenSets())
        if (set.training && !set.patterns.empty())
            icrReviewPatterns(set, n, angles, count, names, callback);
    return 1;
}

namespace {

// Publishes a frame two pixels thick around the word's boxes, widened by 8 pixels, as the
// glyph the drawers show while the word is confirmed.
void publishWordFrame(const std::vector<std::array<double, 4>>& boxes, std::size_t from,
                      std::size_t to, double height) {
    double minX = 1e300, maxX = -1e300, minY = 1e300, maxY = -1e300;
    for (std::size_t k = from; k < to; ++k) {
        const auto& b = boxes[k];
        minX = std::min({minX, b[0], b[1]});
        maxX = std::max({maxX, b[0], b[1]});
        minY = std::min({minY, b[2], b[3]});
        maxY = std::max({maxY, b[2], b[3]});
    }
    const int x0 = static_cast<int>(minX) - 8, x1 = static_cast<int>(maxX) + 8;
    const int y0 = static_cast<int>(minY) - 8, y1 = static_cast<int>(maxY) + 8;
    icrimpl::IcrState& s = state();
    s.glyphPoints.clear();
    // With boxes spanning x 100 to 140 the frame runs from 92 to 148, and its upright sides are
    // columns 92, 93, 147 and 148.
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x)
            if (x < x0 + 2 || x > x1 - 2 || y < y0 + 2 || y > y1 - 2)
                s.glyphPoints.insert(s.glyphPoints.end(), {double(x), double(y)});
    const std::size_t bytes = to - from;
    // The context drawer shows a square of ten times this size, so long words need a larger one:
    // height 20 gives 24 for 5 bytes and 40 for 18.
    s.glyphSize = static_cast<int>(bytes < 11 ? height * 1.2 : height * (double(bytes) / 9));
    s.glyphCx = static_cast<int>((boxes[from][0] + boxes[to - 1][1]) / 2);
    s.glyphCy = static_cast<int>((boxes[from][2] + boxes[to - 1][3]) / 2);
    s.glyphPublished = true;
}

}  // namespace

// The training log of the review is written only to a log file that is open, and nothing
// here opens one; the review's effects are the strings and the user dictionary.
int icrWordReview(IcrStrings& out, int angle, const IcrWordReviewParams& review) {
    std::string user;
    const bool hasUser = lexUserDictionary(&user);
    for (std::size_t si = 0; si < out.strings.size(); ++si) {
        const std::string str(out.strings[si].data());
        // Single characters stay as read, except a lone ?, the mark recognizeCharacters can give a
        // glyph without a code.
        if (!(str.size() > 1 || (!str.empty() && str[0] == '?'))) continue;
        std::string rebuilt;
        for (std::size_t i = 0; i < str.size();) {
            if (str[i] == ' ') {
                rebuilt += ' ';
                ++i;
                continue;
            }
            std::size_t e = i;
            while (e < str.size() && str[e] != ' ') ++e;
            const std::string word = str.substr(i, e - i);
            std::string proposal;
            const int score = lexCorrectWord(word, &proposal);
            // With lowsim 60 and highsim 90, a score of 95 takes the proposal unasked, 75 offers
            // the proposal for confirmation and 40 offers the word as read.
            const std::string candidate = score >= review.lowsim ? proposal : word;
            std::string text = candidate;
            bool keep = true;
            if (score <= review.highsim && review.callback) {
                try {
                    // i and e are byte positions in the string as read, which also index its
                    // boxes; the new text is therefore gathered in rebuilt and not edited in
                    // place.
                    publishWordFrame(out.boxes[si], i, e, out.heights[si]);
                } catch (const std::bad_alloc&) {
                    state().glyphPublished = false;
                    TraceErrorMessage(19, "ERROR: Out of memory in Character Recognition");
                    for (std::size_t k = si; k < out.strings.size(); ++k) out.strings[k] = {'\0'};
                    return 1;
                }
                char buffer[80] = {};
                std::memcpy(buffer, candidate.data(), std::min<std::size_t>(candidate.size(), 79));
                double a = angle;
                int learn = 0;
                const int answer =
                    review.callback(word.c_str(), proposal.c_str(), candidate.c_str(), buffer, 80,
                                    &a, score, icrGlyphContextDraw, icrGlyphRunsDraw, &learn);
                state().glyphPublished = false;
                state().glyphPoints.clear();
                if (answer == 0) {
                    // Strings from this one on are emptied, while earlier ones keep their reviewed
                    // text.
                    for (std::size_t k = si; k < out.strings.size(); ++k) out.strings[k] = {'\0'};
                    return 1;
                }
                if (answer < 0) {
                    // Only the word goes. The spaces on both sides stay, so dropping bc from "a bc
                    // d" leaves two spaces in a row.
                    keep = false;
                } else {
                    text.assign(buffer, strnlen(buffer, sizeof buffer));
                    if (hasUser && learn && text != candidate) lexAddUserWord(text, user);
                }
            }
            if (keep) rebuilt += text;
            i = e;
        }
        out.strings[si].assign(rebuilt.begin(), rebuilt.end());
        out.strings[si].push_back('\0');
    }
    return 1;
}
