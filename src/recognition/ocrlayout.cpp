#include "recognition/ocrlayout.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace {

// Ink as 1, blank as 0, one byte a pixel, rows packed.
struct Mask {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> bits;
    std::uint8_t* Row(int y) { return bits.data() + static_cast<size_t>(y) * width; }
    const std::uint8_t* Row(int y) const { return bits.data() + static_cast<size_t>(y) * width; }
};

int Find(std::vector<int>& parent, int i) {
    while (parent[i] != i) {
        parent[i] = parent[parent[i]];
        i = parent[i];
    }
    return i;
}

// The 8-connected pieces of ink of a mask, as their runs.
std::vector<OcrInkPiece> Pieces(const Mask& m) {
    std::vector<OcrInkRun> runs;
    std::vector<size_t> rowStart(static_cast<size_t>(m.height) + 1, 0);
    for (int y = 0; y < m.height; ++y) {
        rowStart[static_cast<size_t>(y)] = runs.size();
        const std::uint8_t* row = m.Row(y);
        for (int x = 0; x < m.width;) {
            if (!row[x]) {
                ++x;
                continue;
            }
            const int x0 = x;
            while (x < m.width && row[x]) ++x;
            runs.push_back({y, x0, x});
        }
    }
    rowStart[static_cast<size_t>(m.height)] = runs.size();
    std::vector<int> parent(runs.size());
    std::iota(parent.begin(), parent.end(), 0);
    for (int y = 1; y < m.height; ++y) {
        size_t p = rowStart[static_cast<size_t>(y) - 1];
        const size_t pEnd = rowStart[static_cast<size_t>(y)];
        for (size_t c = rowStart[static_cast<size_t>(y)]; c < rowStart[static_cast<size_t>(y) + 1];
             ++c) {
            // Runs of the row above that touch this one, corners included.
            while (p < pEnd && runs[p].x1 < runs[c].x0) ++p;
            for (size_t q = p; q < pEnd && runs[q].x0 <= runs[c].x1; ++q) {
                const int a = Find(parent, static_cast<int>(q));
                const int b = Find(parent, static_cast<int>(c));
                if (a != b) parent[std::max(a, b)] = std::min(a, b);
            }
        }
    }
    std::vector<int> index(runs.size(), -1);
    std::vector<OcrInkPiece> pieces;
    for (size_t i = 0; i < runs.size(); ++i) {
        const int root = Find(parent, static_cast<int>(i));
        if (index[static_cast<size_t>(root)] < 0) {
            index[static_cast<size_t>(root)] = static_cast<int>(pieces.size());
            OcrInkPiece piece;
            piece.left = runs[i].x0;
            piece.right = runs[i].x1;
            piece.top = runs[i].y;
            piece.bottom = runs[i].y + 1;
            pieces.push_back(std::move(piece));
        }
        OcrInkPiece& piece = pieces[static_cast<size_t>(index[static_cast<size_t>(root)])];
        piece.left = std::min(piece.left, runs[i].x0);
        piece.right = std::max(piece.right, runs[i].x1);
        piece.bottom = runs[i].y + 1;
        piece.area += runs[i].x1 - runs[i].x0;
        piece.runs.push_back(runs[i]);
    }
    return pieces;
}

// The usual character size: the height below which three quarters of the pieces that
// could be characters stay. Not the middle one: Japanese characters come apart into
// radicals and strokes, and those pieces outnumber the whole characters. Too few pieces
// say nothing: then the size of common drawing text, given.
int TextSize(const std::vector<OcrInkPiece>& pieces, int least, int most, int common) {
    std::vector<int> heights;
    for (const OcrInkPiece& p : pieces) {
        const int h = p.Height(), w = p.Width();
        if (h >= least && h <= most && w <= 3 * h) heights.push_back(h);
    }
    if (heights.size() < 6) return common;
    // Symbols and frames larger than any text are left out first.
    const auto middle = heights.begin() + static_cast<std::ptrdiff_t>(heights.size() / 2);
    std::nth_element(heights.begin(), middle, heights.end());
    const int most2 = static_cast<int>(2.5 * *middle);
    std::erase_if(heights, [&](int h) { return h > most2; });
    const auto at = heights.begin() + static_cast<std::ptrdiff_t>(heights.size() * 3 / 4);
    std::nth_element(heights.begin(), at, heights.end());
    return std::clamp(*at, common / 2, 4 * common);
}

// Clears the ink of frame lines and table rules, which would otherwise join the
// characters that touch them: a pixel of a horizontal run at least limit long goes when
// the ink is at most thick high there, and the same down the page. Where a character's
// stroke meets the rule the ink is thicker, and the character keeps that stub. Returns
// the pixels cleared (1) in a mask of the page's size.
Mask EraseLongRuns(Mask& m, int limit, int thick) {
    enum : std::uint8_t { kInk = 1, kLongH = 2, kLongV = 4, kThinH = 8, kThinV = 16 };
    // A rule broken by a few blank pixels (a worn scan) counts whole.
    const int kBridge = std::max(2, thick / 2);
    for (int y = 0; y < m.height; ++y) {
        std::uint8_t* row = m.Row(y);
        int segStart = -1, segEnd = -1;
        auto closeSegment = [&] {
            if (segStart >= 0 && segEnd - segStart >= limit)
                for (int k = segStart; k < segEnd; ++k)
                    if (row[k]) row[k] |= kLongH;
        };
        for (int x = 0; x < m.width;) {
            if (!row[x]) {
                ++x;
                continue;
            }
            const int x0 = x;
            while (x < m.width && row[x]) ++x;
            if (x - x0 <= thick)
                for (int k = x0; k < x; ++k) row[k] |= kThinH;
            if (segStart >= 0 && x0 - segEnd <= kBridge) {
                segEnd = x;
            } else {
                closeSegment();
                segStart = x0;
                segEnd = x;
            }
        }
        closeSegment();
    }
    std::vector<int> start(static_cast<size_t>(m.width), -1);
    std::vector<int> segStart(static_cast<size_t>(m.width), -1);
    std::vector<int> lastInk(static_cast<size_t>(m.width), -1);
    auto closeColumn = [&](int x) {
        const int s0 = segStart[static_cast<size_t>(x)], s1 = lastInk[static_cast<size_t>(x)] + 1;
        if (s0 >= 0 && s1 - s0 >= limit)
            for (int k = s0; k < s1; ++k)
                if (m.Row(k)[x]) m.Row(k)[x] |= kLongV;
        segStart[static_cast<size_t>(x)] = -1;
    };
    for (int y = 0; y <= m.height; ++y) {
        const std::uint8_t* row = y < m.height ? m.Row(y) : nullptr;
        for (int x = 0; x < m.width; ++x) {
            const bool ink = row && (row[x] & kInk);
            int& s = start[static_cast<size_t>(x)];
            if (ink && s < 0) s = y;
            if (!ink && s >= 0) {
                if (y - s <= thick)
                    for (int k = s; k < y; ++k) m.Row(k)[x] |= kThinV;
                s = -1;
            }
            if (ink) {
                if (segStart[static_cast<size_t>(x)] >= 0 &&
                    y - lastInk[static_cast<size_t>(x)] - 1 > kBridge)
                    closeColumn(x);
                if (segStart[static_cast<size_t>(x)] < 0) segStart[static_cast<size_t>(x)] = y;
                lastInk[static_cast<size_t>(x)] = y;
            } else if (!row) {
                closeColumn(x);
            }
        }
    }
    Mask erased;
    erased.width = m.width;
    erased.height = m.height;
    erased.bits.assign(m.bits.size(), 0);
    for (size_t i = 0; i < m.bits.size(); ++i) {
        const std::uint8_t f = m.bits[i];
        const bool gone = ((f & kLongH) && (f & kThinV)) || ((f & kLongV) && (f & kThinH));
        m.bits[i] = f && !gone ? 1 : 0;
        erased.bits[i] = gone;
    }
    return erased;
}

// Whether a piece touches cleared rule pixels.
bool TouchesErased(const Mask& erased, const OcrInkPiece& p) {
    for (const OcrInkRun& r : p.runs)
        for (int y = std::max(0, r.y - 1); y <= std::min(erased.height - 1, r.y + 1); ++y) {
            const std::uint8_t* row = erased.Row(y);
            for (int x = std::max(0, r.x0 - 1); x < std::min(erased.width, r.x1 + 1); ++x)
                if (row[x]) return true;
        }
    return false;
}

// How many ink pixels of each piece lie r or more pixels inside the ink in every
// direction: strokes of text are thinner than that, filled arrowheads and marks are not.
std::vector<int> InteriorCounts(const Mask& m, const std::vector<OcrInkPiece>& pieces, int r) {
    // Rows eroded across, then down.
    Mask across;
    across.width = m.width;
    across.height = m.height;
    across.bits.assign(m.bits.size(), 0);
    for (const OcrInkPiece& p : pieces)
        for (const OcrInkRun& run : p.runs)
            if (run.x1 - run.x0 > 2 * r)
                std::fill(across.Row(run.y) + run.x0 + r, across.Row(run.y) + run.x1 - r, 1);
    std::vector<int> count(static_cast<size_t>(m.width), 0);
    Mask inner = across;
    std::fill(inner.bits.begin(), inner.bits.end(), 0);
    for (int y = 0; y < m.height; ++y) {
        const std::uint8_t* row = across.Row(y);
        for (int x = 0; x < m.width; ++x) {
            int& c = count[static_cast<size_t>(x)];
            c = row[x] ? c + 1 : 0;
            if (c >= 2 * r + 1) inner.Row(y - r)[x] = 1;
        }
    }
    std::vector<int> out(pieces.size(), 0);
    for (size_t i = 0; i < pieces.size(); ++i)
        for (const OcrInkRun& run : pieces[i].runs) {
            const std::uint8_t* row = inner.Row(run.y);
            for (int x = run.x0; x < run.x1; ++x) out[i] += row[x];
        }
    return out;
}

// Whether every row of a piece lies within tolerance of one of its box's diagonals.
bool IsSlantedStroke(const OcrInkPiece& p, double tolerance) {
    const double w = p.Width(), h = p.Height();
    const double length = std::hypot(w, h);
    if (length <= 0) return false;
    for (const int sign : {1, -1}) {
        bool straight = true;
        for (const OcrInkRun& r : p.runs) {
            if (!straight) break;
            // The row's ends against the diagonal falling (sign 1) or rising to the right.
            const double y = r.y + 0.5 - p.top;
            const double along = sign > 0 ? y * w / h : (h - y) * w / h;
            straight = std::fabs(r.x0 - p.left - along) * h / length <= tolerance + 1 &&
                       std::fabs(r.x1 - p.left - along) * h / length <= tolerance + 1;
        }
        if (straight) return true;
    }
    return false;
}

// A box with its extent along the reading direction (a) and across it (c).
struct Span {
    int a0 = 0, a1 = 0, c0 = 0, c1 = 0;
    int Along() const { return a1 - a0; }
    int Across() const { return c1 - c0; }
};

Span SpanOf(const OcrInkPiece& p, bool vertical) {
    return vertical ? Span{p.top, p.bottom, p.left, p.right} : Span{p.left, p.right, p.top, p.bottom};
}

struct Building {
    Span box;  // the characters and bars: what further pieces are measured against
    Span ink;  // all its pieces, dots included
    std::vector<int> pieces;
};

Span Union(const Span& a, const Span& b) {
    return {std::min(a.a0, b.a0), std::max(a.a1, b.a1), std::min(a.c0, b.c0), std::max(a.c1, b.c1)};
}

int Overlap(int a0, int a1, int b0, int b1) { return std::min(a1, b1) - std::max(a0, b0); }

// Whether a cleared rule stands across the gap between a line and a piece after it: a
// cell border or a column rule, which the line does not cross.
bool RuleBetween(const Mask& erased, const Span& l, const Span& s, bool vertical) {
    const int c0 = std::max(l.c0, s.c0), c1 = std::min(l.c1, s.c1);
    if (c1 <= c0) return false;
    for (int a = l.a1; a < s.a0; ++a) {
        int cleared = 0;
        for (int c = c0; c < c1; ++c) {
            const int x = vertical ? c : a, y = vertical ? a : c;
            if (x >= 0 && y >= 0 && x < erased.width && y < erased.height) cleared += erased.Row(y)[x];
        }
        if (2 * cleared >= c1 - c0) return true;
    }
    return false;
}

// Whether a line may take a small piece (a dot, a bar, a mark): its middle lies on the
// line and it is near the line's ink. The gap in character sizes, or -1.
double SmallGap(const Span& l, const Span& s) {
    const double size = l.Across();
    const double mid = (s.c0 + s.c1) / 2.0;
    if (mid < l.c0 - 0.15 * size || mid > l.c1 + 0.15 * size) return -1;
    if (std::max(s.Along(), s.Across()) > 1.2 * size) return -1;
    const double gap = std::max({0, s.a0 - l.a1, l.a0 - s.a1}) / size;
    // Bars (a hyphen, the strokes of "=") stand as far from their neighbours as
    // characters do; dots follow a character closely, and a speck farther off stays out.
    const bool bar = s.Along() >= 0.25 * size && s.Along() >= 2 * s.Across();
    return gap > (bar ? 1.3 : 0.5) ? -1 : gap;
}

// Groups the text-sized pieces into lines along the direction, the small pieces joining
// the line they sit on. A line ends where the gap to the next piece is wider than a
// column gap. Pieces of one character that came out as lines of their own (the parts of
// a character stacked across the line) join the line they lie in.
std::vector<Building> GroupLines(const std::vector<OcrInkPiece>& pieces, const Mask& erased,
                                 bool vertical, int leastLine, int textSize) {
    std::vector<int> order;
    for (int i = 0; i < static_cast<int>(pieces.size()); ++i) {
        const OcrInkKind k = pieces[static_cast<size_t>(i)].kind;
        if (k == OcrInkKind::Text || k == OcrInkKind::Small) order.push_back(i);
    }
    auto span = [&](int i) { return SpanOf(pieces[static_cast<size_t>(i)], vertical); };
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return span(a).a0 < span(b).a0; });
    std::vector<Building> lines;
    std::vector<int> unplaced;
    for (const int i : order) {
        const Span s = span(i);
        const bool seed = pieces[static_cast<size_t>(i)].kind == OcrInkKind::Text;
        int best = -1;
        double bestCost = 0.0;
        for (int k = 0; k < static_cast<int>(lines.size()); ++k) {
            const Span& l = lines[static_cast<size_t>(k)].box;
            double cost = 0.0;
            if (seed) {
                const int size = std::max(l.Across(), s.Across());
                const int gap = s.a0 - l.a1;
                if (gap > 2.0 * size) continue;
                if (Overlap(s.c0, s.c1, l.c0, l.c1) < 0.6 * std::min(s.Across(), l.Across()))
                    continue;
                // Much larger than the line and apart from it: a symbol beside a text.
                if (s.Across() > 2.2 * l.Across() && gap > 0.25 * s.Across()) continue;
                if (l.Across() > 3.5 * s.Across()) continue;
                if (gap > 0 && RuleBetween(erased, l, s, vertical)) continue;
                const double shift = std::fabs((s.c0 + s.c1) - (l.c0 + l.c1)) / 2.0;
                cost = std::max(gap, 0) + 2.0 * shift;
            } else {
                cost = SmallGap(l, s);
                if (cost < 0) continue;
            }
            if (best < 0 || cost < bestCost) {
                best = k;
                bestCost = cost;
            }
        }
        if (best < 0) {
            if (seed)
                lines.push_back({s, s, {i}});
            else
                unplaced.push_back(i);
            continue;
        }
        Building& l = lines[static_cast<size_t>(best)];
        l.ink = Union(l.ink, s);
        // A dot reaches no further: specks in a row would otherwise draw the line on.
        if (seed || s.Along() >= 2 * s.Across()) {
            l.box.a0 = std::min(l.box.a0, s.a0);
            l.box.a1 = std::max(l.box.a1, s.a1);
        }
        if (seed) {
            l.box.c0 = std::min(l.box.c0, s.c0);
            l.box.c1 = std::max(l.box.c1, s.c1);
        }
        l.pieces.push_back(i);
    }
    // Parts of characters that started lines of their own.
    for (bool merged = true; merged;) {
        merged = false;
        std::stable_sort(lines.begin(), lines.end(), [](const Building& a, const Building& b) {
            return a.box.Across() > b.box.Across();
        });
        for (size_t a = 0; a < lines.size() && !merged; ++a) {
            for (size_t b = a + 1; b < lines.size() && !merged; ++b) {
                const Span& la = lines[a].box;
                const Span& lb = lines[b].box;
                const double size = la.Across();
                // Beside it on the line, or a smaller part on top of or under its
                // characters (the upper part of a character stacked from two).
                const bool along = Overlap(la.c0, la.c1, lb.c0, lb.c1) >= 0.6 * lb.Across() &&
                                   std::max(lb.a0 - la.a1, la.a0 - lb.a1) <= 0.5 * size;
                const bool stacked =
                    std::max(la.c1, lb.c1) - std::min(la.c0, lb.c0) <= 1.2 * textSize &&
                    Overlap(la.a0, la.a1, lb.a0, lb.a1) >= 0.6 * std::min(la.Along(), lb.Along()) &&
                    std::max(lb.c0 - la.c1, la.c0 - lb.c1) <= 0.2 * size;
                if (!along && !stacked) continue;
                lines[a].ink = Union(lines[a].ink, lines[b].ink);
                lines[a].box = Union(la, lb);
                lines[a].pieces.insert(lines[a].pieces.end(), lines[b].pieces.begin(),
                                       lines[b].pieces.end());
                lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(b));
                merged = true;
            }
        }
    }
    std::erase_if(lines, [&](const Building& l) { return l.box.Across() < leastLine; });
    // Small pieces met before their line's first character: a bar (a minus sign) may
    // start a line; a dot only close to its first character (the dots of a radical), and
    // a speck farther off stays out.
    for (const int i : unplaced) {
        const Span s = span(i);
        const bool dot = s.Along() < 2 * s.Across();
        int best = -1;
        double bestGap = 0.0;
        for (int k = 0; k < static_cast<int>(lines.size()); ++k) {
            const double gap = SmallGap(lines[static_cast<size_t>(k)].box, s);
            if (gap >= 0 && (!dot || gap <= 0.25) && (best < 0 || gap < bestGap)) {
                best = k;
                bestGap = gap;
            }
        }
        if (best < 0) continue;
        Building& l = lines[static_cast<size_t>(best)];
        l.ink = Union(l.ink, s);
        l.pieces.push_back(i);
    }
    for (Building& l : lines)
        std::stable_sort(l.pieces.begin(), l.pieces.end(),
                         [&](int a, int b) { return span(a).a0 < span(b).a0; });
    return lines;
}

OcrLayoutLine ToLine(const Building& b, bool vertical) {
    OcrLayoutLine line;
    line.vertical = vertical;
    if (vertical) {
        line.left = b.ink.c0;
        line.right = b.ink.c1;
        line.top = b.ink.a0;
        line.bottom = b.ink.a1;
    } else {
        line.left = b.ink.a0;
        line.right = b.ink.a1;
        line.top = b.ink.c0;
        line.bottom = b.ink.c1;
    }
    line.pieces = b.pieces;
    line.size = b.ink.Across();
    return line;
}

// Stacks of lone characters, one close under the other and centred on one another, are a
// line written top to bottom.
void JoinVerticalStacks(std::vector<OcrLayoutLine>& lines) {
    auto lone = [](const OcrLayoutLine& l) {
        const int w = l.right - l.left, h = l.bottom - l.top;
        return w <= 1.3 * h && h <= 1.3 * w;
    };
    std::vector<int> order;
    for (int i = 0; i < static_cast<int>(lines.size()); ++i)
        if (lone(lines[static_cast<size_t>(i)])) order.push_back(i);
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
        return lines[static_cast<size_t>(a)].top < lines[static_cast<size_t>(b)].top;
    });
    std::vector<int> next(lines.size(), -1), prev(lines.size(), -1);
    for (size_t u = 0; u < order.size(); ++u) {
        const OcrLayoutLine& a = lines[static_cast<size_t>(order[u])];
        const int size = std::max(a.right - a.left, a.bottom - a.top);
        for (size_t v = u + 1; v < order.size(); ++v) {
            const OcrLayoutLine& b = lines[static_cast<size_t>(order[v])];
            if (b.top - a.bottom > 0.4 * size) break;
            if (prev[static_cast<size_t>(order[v])] >= 0 || b.top < a.bottom - 0.25 * size) continue;
            const int bsize = std::max(b.right - b.left, b.bottom - b.top);
            if (bsize > 1.5 * size || size > 1.5 * bsize) continue;
            const double shift = std::fabs((a.left + a.right) - (b.left + b.right)) / 2.0;
            if (shift > 0.3 * std::max(size, bsize)) continue;
            next[static_cast<size_t>(order[u])] = order[v];
            prev[static_cast<size_t>(order[v])] = order[u];
            break;
        }
    }
    std::vector<bool> gone(lines.size(), false);
    std::vector<OcrLayoutLine> stacks;
    for (const int start : order) {
        if (prev[static_cast<size_t>(start)] >= 0) continue;
        std::vector<int> chain;
        for (int k = start; k >= 0; k = next[static_cast<size_t>(k)]) chain.push_back(k);
        if (chain.size() < 3) continue;
        OcrLayoutLine v = lines[static_cast<size_t>(chain[0])];
        v.vertical = true;
        v.pieces.clear();
        for (const int k : chain) {
            const OcrLayoutLine& l = lines[static_cast<size_t>(k)];
            v.left = std::min(v.left, l.left);
            v.right = std::max(v.right, l.right);
            v.bottom = std::max(v.bottom, l.bottom);
            v.pieces.insert(v.pieces.end(), l.pieces.begin(), l.pieces.end());
            gone[static_cast<size_t>(k)] = true;
        }
        v.size = v.right - v.left;
        stacks.push_back(std::move(v));
    }
    std::vector<OcrLayoutLine> kept;
    for (size_t i = 0; i < lines.size(); ++i)
        if (!gone[i]) kept.push_back(std::move(lines[i]));
    kept.insert(kept.end(), stacks.begin(), stacks.end());
    lines = std::move(kept);
}

}  // namespace

OcrLayout AnalyseOcrLayout(const OcrPageView& page, bool verticalText, bool stacks) {
    OcrLayout layout;
    if (!page.pixels || page.width <= 0 || page.height <= 0) return layout;
    const double dpmm = (page.dpi > 0 ? page.dpi : 300) / 25.4;
    // Nothing under about half a millimetre starts a line, nothing under 0.9 mm across is
    // a line, and nothing over 40 mm is one character.
    const int leastSeed = std::max(4, static_cast<int>(std::lround(0.6 * dpmm)));
    const int leastLine = std::max(6, static_cast<int>(std::lround(0.9 * dpmm)));
    const int mostChar = static_cast<int>(std::lround(40 * dpmm));
    const int common = static_cast<int>(std::lround(3 * dpmm));

    Mask ink;
    ink.width = page.width;
    ink.height = page.height;
    ink.bits.assign(static_cast<size_t>(page.width) * static_cast<size_t>(page.height), 0);
    for (int y = 0; y < page.height; ++y) {
        const std::uint8_t* src = page.pixels + static_cast<size_t>(y) * page.stride;
        std::uint8_t* dst = ink.Row(y);
        for (int x = 0; x < page.width; ++x) dst[x] = src[x] < 128;
    }
    const int firstSize = TextSize(Pieces(ink), leastSeed, mostChar, common);
    Mask clean = std::move(ink);
    const Mask erased = EraseLongRuns(clean, std::max(3 * firstSize, 4 * leastSeed),
                                      std::max(2, static_cast<int>(0.25 * firstSize)));
    layout.pieces = Pieces(clean);
    const int ts = TextSize(layout.pieces, leastSeed, mostChar, common);
    layout.textSize = ts;
    const std::vector<int> interior =
        InteriorCounts(clean, layout.pieces, std::max(2, static_cast<int>(std::lround(ts / 15.0))));
    clean = Mask();

    for (size_t i = 0; i < layout.pieces.size(); ++i) {
        OcrInkPiece& p = layout.pieces[i];
        const int length = std::max(p.Width(), p.Height());
        const double thickness = static_cast<double>(p.area) / std::max(1, length);
        const int across = verticalText ? p.Width() : p.Height();
        const bool hollow = std::min(p.Width(), p.Height()) >= 2 * ts &&
                            p.area < 0.2 * p.Width() * p.Height();
        // Filled, and larger than a dot: arrowheads and filled marks.
        const bool solid = interior[i] >= 0.1 * p.area && length >= 0.4 * ts;
        if (length > 4 * ts || length > mostChar || hollow || solid)
            p.kind = OcrInkKind::Graphic;
        else if ((length >= 1.5 * ts && thickness <= 0.15 * ts) ||
                 (length >= 3 * ts && thickness <= 0.3 * ts) ||
                 (thickness <= 0.2 * ts && TouchesErased(erased, p)))
            p.kind = OcrInkKind::Rule;
        else if (across >= std::max(leastSeed, static_cast<int>(0.3 * ts)))
            p.kind = OcrInkKind::Text;
        else
            p.kind = OcrInkKind::Small;
    }

    for (const Building& b : GroupLines(layout.pieces, erased, verticalText, leastLine, ts))
        layout.lines.push_back(ToLine(b, verticalText));
    // A lone sliver thinner than any stroke of a character: what is left of a rule that
    // was broken or turned.
    std::erase_if(layout.lines, [&](const OcrLayoutLine& l) {
        const int w = l.right - l.left, h = l.bottom - l.top;
        if (l.pieces.size() != 1) return false;
        if (std::min(w, h) <= std::max(3.0, 0.15 * ts) && std::max(w, h) >= 5 * std::min(w, h))
            return true;
        // One straight stroke, slanting: a piece of a broken diagonal line.
        const OcrInkPiece& p = layout.pieces[static_cast<size_t>(l.pieces[0])];
        return std::min(w, h) >= 0.3 * std::max(w, h) && IsSlantedStroke(p, 0.1 * ts);
    });
    if (!verticalText && stacks) JoinVerticalStacks(layout.lines);

    if (verticalText) {
        std::stable_sort(layout.lines.begin(), layout.lines.end(),
                         [](const OcrLayoutLine& a, const OcrLayoutLine& b) {
                             return a.right != b.right ? a.right > b.right : a.top < b.top;
                         });
    } else {
        std::stable_sort(layout.lines.begin(), layout.lines.end(),
                         [](const OcrLayoutLine& a, const OcrLayoutLine& b) {
                             return a.top != b.top ? a.top < b.top : a.left < b.left;
                         });
    }
    return layout;
}

OcrLineImage DrawOcrLine(const OcrLayout& layout, const OcrLayoutLine& line, int margin) {
    OcrLineImage img;
    margin = std::max(0, margin);
    img.originX = line.left - margin;
    img.originY = line.top - margin;
    img.width = line.right - line.left + 2 * margin;
    img.height = line.bottom - line.top + 2 * margin;
    if (img.width <= 0 || img.height <= 0) return OcrLineImage();
    img.pixels.assign(static_cast<size_t>(img.width) * static_cast<size_t>(img.height), 255);
    for (const int i : line.pieces) {
        if (i < 0 || i >= static_cast<int>(layout.pieces.size())) continue;
        for (const OcrInkRun& r : layout.pieces[static_cast<size_t>(i)].runs) {
            const int y = r.y - img.originY;
            if (y < 0 || y >= img.height) continue;
            const int x0 = std::max(0, r.x0 - img.originX);
            const int x1 = std::min(img.width, r.x1 - img.originX);
            if (x1 > x0)
                std::fill(img.pixels.begin() + static_cast<std::ptrdiff_t>(y) * img.width + x0,
                          img.pixels.begin() + static_cast<std::ptrdiff_t>(y) * img.width + x1, 0);
        }
    }
    return img;
}
