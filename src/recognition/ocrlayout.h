#pragma once
// The layout of a bilevel page before it is read: which ink is text and how it falls
// into lines. Frame lines, table rules, long strokes of symbols, large graphics and
// speckle are told apart from text-sized ink by size, stroke shape and alignment; the
// text-sized pieces are grouped into lines, a line ends at a gap as wide as a column
// gap, and stacks of single characters become vertical lines. Each line can then be
// drawn alone, with its own ink only, for the recogniser to read.
//
// Pure computation on pixels: no recogniser is involved, so the stage is tested on its
// own.
#include <cstdint>
#include <vector>

struct OcrInkRun {
    int y = 0;
    int x0 = 0;  // first ink pixel
    int x1 = 0;  // one past the last
};

enum class OcrInkKind : std::uint8_t {
    Text,     // text-sized: a character or part of one
    Small,    // too small to start a line: a dot, a bar of "=", a hyphen, or speckle
    Rule,     // a long thin stroke: frame line, table rule, leader, symbol stroke
    Graphic,  // larger than any character: symbols, frames, drawings
};

struct OcrInkPiece {
    int left = 0, top = 0, right = 0, bottom = 0;  // right and bottom one past the ink
    int area = 0;                                  // ink pixels
    OcrInkKind kind = OcrInkKind::Text;
    std::vector<OcrInkRun> runs;
    int Width() const { return right - left; }
    int Height() const { return bottom - top; }
};

struct OcrLayoutLine {
    bool vertical = false;  // read top to bottom
    int left = 0, top = 0, right = 0, bottom = 0;
    // The size of its characters across the line (their height for a horizontal line).
    int size = 0;
    std::vector<int> pieces;  // indexes into OcrLayout::pieces, along the line
};

struct OcrLayout {
    std::vector<OcrInkPiece> pieces;
    std::vector<OcrLayoutLine> lines;  // in reading order
    int textSize = 0;                  // the usual character size of the page, pixels
};

// A bilevel page: a pixel is ink when its byte is below 128.
struct OcrPageView {
    const std::uint8_t* pixels = nullptr;
    int width = 0;
    int height = 0;
    int stride = 0;  // bytes from one row to the next
    int dpi = 300;
};

// Finds the text lines of a page. With verticalText the page is written in columns: the
// lines run top to bottom and are ordered from the right; otherwise lines run left to
// right, top to bottom, and with stacks, stacks of single characters become vertical
// lines.
OcrLayout AnalyseOcrLayout(const OcrPageView& page, bool verticalText, bool stacks = true);

// A line drawn alone: its pieces' ink (0) on white (255), margin pixels all round. The
// image's pixel (0, 0) is the page's (originX, originY).
struct OcrLineImage {
    int width = 0;
    int height = 0;
    int originX = 0;
    int originY = 0;
    std::vector<std::uint8_t> pixels;
};
OcrLineImage DrawOcrLine(const OcrLayout& layout, const OcrLayoutLine& line, int margin);
