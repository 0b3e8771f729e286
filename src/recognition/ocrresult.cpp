/*
 * Holds recognised text as lines of characters and turns it into corners, CP932 strings and sizes
 * that can be queried. Filling adds lines, then characters that only point at the engine's
 * records, so those records must outlive the result. Trimming, dropping empty lines, placing and
 * text building then run in that order, since each works on the characters the step before left.
 * Sizes and line places are read from the corners, which are all zero until a line is placed.
 * Widening a string and printing a record for tracing stand apart and keep no state.
 */
#include "recognition/ocrresult.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

#include "settings/textfont.h"

namespace {

// The gap between the two ranges, 0xA0 to 0xDF, holds the single-byte half-width katakana, which
// must not swallow the byte after them.
bool IsLeadByte(unsigned b) { return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC); }
bool IsControl(unsigned b) { return b < 0x20 || b == 0x7F; }

// Full-width counterparts of 0x20..0x7E (JIS X 0201 Roman: 0x5C is the yen sign, 0x7E
// the overline) and of the half-width katakana 0xA1..0xDF.
constexpr std::uint16_t kAsciiFull[95] = {
    0x8140, 0x8149, 0x8168, 0x8194, 0x8190, 0x8193, 0x8195, 0x8166, 0x8169, 0x816A, 0x8196, 0x817B,
    0x8143, 0x817C, 0x8144, 0x815E, 0x824F, 0x8250, 0x8251, 0x8252, 0x8253, 0x8254, 0x8255, 0x8256,
    0x8257, 0x8258, 0x8146, 0x8147, 0x8183, 0x8181, 0x8184, 0x8148, 0x8197, 0x8260, 0x8261, 0x8262,
    0x8263, 0x8264, 0x8265, 0x8266, 0x8267, 0x8268, 0x8269, 0x826A, 0x826B, 0x826C, 0x826D, 0x826E,
    0x826F, 0x8270, 0x8271, 0x8272, 0x8273, 0x8274, 0x8275, 0x8276, 0x8277, 0x8278, 0x8279, 0x816D,
    0x818F, 0x816E, 0x814F, 0x8151, 0x814D, 0x8281, 0x8282, 0x8283, 0x8284, 0x8285, 0x8286, 0x8287,
    0x8288, 0x8289, 0x828A, 0x828B, 0x828C, 0x828D, 0x828E, 0x828F, 0x8290, 0x8291, 0x8292, 0x8293,
    0x8294, 0x8295, 0x8296, 0x8297, 0x8298, 0x8299, 0x829A, 0x816F, 0x8162, 0x8170, 0x8150};
// ToFullWidth counts on the code table's order here: a kana's voiced form is its code plus 1 and,
// from 0xCA to 0xCE, the semi-voiced form is plus 2.
constexpr std::uint16_t kKanaFull[63] = {
    0x8142, 0x8175, 0x8176, 0x8141, 0x8145, 0x8392, 0x8340, 0x8342, 0x8344, 0x8346, 0x8348,
    0x8383, 0x8385, 0x8387, 0x8362, 0x815B, 0x8341, 0x8343, 0x8345, 0x8347, 0x8349, 0x834A,
    0x834C, 0x834E, 0x8350, 0x8352, 0x8354, 0x8356, 0x8358, 0x835A, 0x835C, 0x835E, 0x8360,
    0x8363, 0x8365, 0x8367, 0x8369, 0x836A, 0x836B, 0x836C, 0x836D, 0x836E, 0x8371, 0x8374,
    0x8377, 0x837A, 0x837D, 0x837E, 0x8380, 0x8381, 0x8382, 0x8384, 0x8386, 0x8388, 0x8389,
    0x838A, 0x838B, 0x838C, 0x838D, 0x838F, 0x8393, 0x814A, 0x814B};

// 0 when the byte has no full-width form (0x80, 0xA0, 0xFD..0xFF).
std::uint16_t FullWidthOf(unsigned b) {
    if (b >= 0x20 && b <= 0x7E) return kAsciiFull[b - 0x20];
    if (b >= 0xA1 && b <= 0xDF) return kKanaFull[b - 0xA1];
    return 0;
}

bool TakesVoicedMark(unsigned b) {
    return b == 0xB3 || (b >= 0xB6 && b <= 0xC4) || (b >= 0xCA && b <= 0xCE);
}

// Meant for double-byte codes: one below 256 would put a NUL byte into the string, so
// BuildLineText handles those itself.
void AppendCode(std::string& s, std::uint16_t code) {
    s += static_cast<char>(code >> 8);
    s += static_cast<char>(code & 0xFF);
}

struct Box {
    int left, top, right, bottom;
};

// Works on a copy with its edges in order, so the engine's record stays as it came.
Box Normalised(const OcrEngineRecord& r) {
    Box b{r.left, r.top, r.right, r.bottom};
    if (b.left > b.right) std::swap(b.left, b.right);
    if (b.top > b.bottom) std::swap(b.top, b.bottom);
    return b;
}

double Distance(const OcrPoint& a, const OcrPoint& b) { return std::hypot(b.x - a.x, b.y - a.y); }

}  // namespace

// The alternatives stay zero, which FormatEngineRecord prints as blanks.
OcrEngineRecord MakeOcrRecord(std::uint16_t code, int left, int top, int right, int bottom) {
    OcrEngineRecord r;
    r.code = code;
    r.left = left;
    r.top = top;
    r.right = right;
    r.bottom = bottom;
    return r;
}

// A new line starts in the program's current text font.
void COcrResult::SetNewLineFont(const LOGFONT& font) { AppSettings().m_TextLogFont = font; }
const LOGFONT& COcrResult::GetNewLineFont() { return AppSettings().m_TextLogFont; }

void COcrResult::Clear() { m_lines.clear(); }

int COcrResult::AddLine() {
    OcrLine line;
    // The font is copied, so a later SetNewLineFont leaves lines that already exist as they are.
    line.font = GetNewLineFont();
    m_lines.push_back(std::move(line));
    return GetLineCount();
}

int COcrResult::InsertLine(int line) {
    // An index equal to the line count is accepted and appends.
    if (line < 0 || line > GetLineCount()) return -1;
    OcrLine l;
    l.font = GetNewLineFont();
    m_lines.insert(m_lines.begin() + line, std::move(l));
    return GetLineCount();
}

int COcrResult::RemoveLine(int line) {
    if (!ValidLine(line)) return -1;
    // Later lines move down by one, so indexes and line pointers taken before this no longer fit.
    // Removing the last remaining line returns 0, which is distinct from the -1 for a bad index.
    m_lines.erase(m_lines.begin() + line);
    return GetLineCount();
}

int COcrResult::AddChar(int line, const OcrEngineRecord* record) {
    // A null record is refused here and in InsertChar because trimming, placing and text building
    // follow the pointer without testing it.
    if (!ValidLine(line) || !record) return -1;
    OcrChar c;
    c.record = record;
    auto& chars = m_lines[static_cast<size_t>(line)].chars;
    // The new character has zero corners, and the line's text is not touched: PlaceLine and
    // BuildLineText must run again to take it in.
    chars.push_back(c);
    return static_cast<int>(chars.size());
}

int COcrResult::InsertChar(int line, int col, const OcrEngineRecord* record) {
    if (!ValidLine(line) || !record) return -1;
    auto& chars = m_lines[static_cast<size_t>(line)].chars;
    if (col < 0 || col > static_cast<int>(chars.size())) return -1;
    OcrChar c;
    c.record = record;
    chars.insert(chars.begin() + col, c);
    return static_cast<int>(chars.size());
}

int COcrResult::RemoveChar(int line, int col) {
    if (!ValidLine(line)) return -1;
    auto& chars = m_lines[static_cast<size_t>(line)].chars;
    if (col < 0 || col >= static_cast<int>(chars.size())) return -1;
    chars.erase(chars.begin() + col);
    return static_cast<int>(chars.size());
}

int COcrResult::GetCharCount(int line) const {
    return ValidLine(line) ? static_cast<int>(m_lines[static_cast<size_t>(line)].chars.size()) : -1;
}

// The pointer leads into the vector of lines and holds only until a line is added, inserted or
// removed.
OcrLine* COcrResult::GetLine(int line) {
    return ValidLine(line) ? &m_lines[static_cast<size_t>(line)] : nullptr;
}

const OcrLine* COcrResult::GetLine(int line) const {
    return ValidLine(line) ? &m_lines[static_cast<size_t>(line)] : nullptr;
}

const OcrChar* COcrResult::GetLineChars(int line, int col) const {
    const OcrLine* l = GetLine(line);
    if (!l || col < 0 || col >= static_cast<int>(l->chars.size())) return nullptr;
    return l->chars.data();
}

const char* COcrResult::GetLineText(int line, LOGFONT* font) const {
    const OcrLine* l = GetLine(line);
    if (!l || l->chars.empty()) return nullptr;
    // Copied before the text is looked at, so a line with characters but no text yet still hands
    // out its font while the call returns nullptr.
    if (font) *font = l->font;
    return l->hasText ? l->text.c_str() : nullptr;
}

int COcrResult::SetLineText(int line, int* length, const char* text, const LOGFONT* font) {
    OcrLine* l = GetLine(line);
    if (!l || !text) {
        if (length) *length = 0;
        return 0;
    }
    l->text = text;
    l->hasText = true;
    l->textLength = static_cast<int>(l->text.size());
    if (font) l->font = *font;
    if (length) *length = l->textLength;
    return 1;
}

int COcrResult::GetLineSize(int line, double* length, double* height) const {
    const OcrLine* l = GetLine(line);
    if (!l || l->chars.empty()) return 0;
    const OcrChar& first = l->chars.front();
    const OcrChar& last = l->chars.back();
    // Measured from the first box's left-top corner to the last one's right-top. A distance
    // between two points does not change when the line is turned, so no angle is needed.
    if (length) *length = Distance(first.corners[0], last.corners[3]);
    if (height) *height = Distance(first.corners[0], first.corners[1]);
    return 1;
}

int COcrResult::GetCharSize(int line, int col, double* width, double* height) const {
    const OcrLine* l = GetLine(line);
    if (!l || col < 0 || col >= static_cast<int>(l->chars.size())) return 0;
    const OcrChar& c = l->chars[static_cast<size_t>(col)];
    if (width) *width = Distance(c.corners[0], c.corners[3]);
    if (height) *height = Distance(c.corners[0], c.corners[1]);
    return 1;
}

bool GetOcrLinePlace(const OcrLine& line, OcrLinePlace* out) {
    if (line.chars.empty()) return false;
    const double a = line.chars.front().angle * 3.141592653589793 / 180.0;
    // Along the line and down across it, as seen (the layer's y points down).
    const double ux = std::cos(a), uy = -std::sin(a);
    // The same turn as in PlaceLine, so the two must agree in sign. At 90 degrees the line runs
    // along (0, -1), up the layer, and its foot lies towards (1, 0), to the right.
    const double nx = std::sin(a), ny = std::cos(a);
    double lo = 1e300, hi = -1e300;
    std::vector<double> feet, heights;
    OcrLinePlace p;
    p.box[0] = p.box[1] = 1e300;
    p.box[2] = p.box[3] = -1e300;
    for (const OcrChar& c : line.chars) {
        double top = 1e300, foot = -1e300;
        for (const OcrPoint& q : c.corners) {
            // Projecting each corner on the two directions gives its place along and across the
            // line, whatever the angle.
            const double along = q.x * ux + q.y * uy, across = q.x * nx + q.y * ny;
            lo = std::min(lo, along);
            hi = std::max(hi, along);
            top = std::min(top, across);
            foot = std::max(foot, across);
            p.box[0] = std::min(p.box[0], q.x);
            p.box[1] = std::min(p.box[1], q.y);
            p.box[2] = std::max(p.box[2], q.x);
            p.box[3] = std::max(p.box[3], q.y);
        }
        feet.push_back(foot);
        heights.push_back(foot - top);
    }
    auto median = [](std::vector<double>& v) {
        // For an even count this is the upper of the two middle values. Heights 2, 20 and 21 give
        // 20, so a dash does not decide the height. The vector is reordered, which does no harm as
        // feet and heights are not matched up afterwards.
        std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(v.size() / 2), v.end());
        return v[v.size() / 2];
    };
    const double foot = median(feet);
    p.height = median(heights);
    p.length = hi - lo;
    // The two directions are perpendicular and of length one, so adding the two shares turns the
    // place back into layer coordinates.
    p.foot[0] = lo * ux + foot * nx;
    p.foot[1] = lo * uy + foot * ny;
    // Lines not yet placed have zero extent and fail here. Written as a negated test, it also
    // turns away NaN; out is left untouched.
    if (!(p.height > 0 && p.length > 0)) return false;
    *out = p;
    return true;
}

int COcrResult::SetLearn(int line, int flag) {
    OcrLine* l = GetLine(line);
    if (!l) return 0;
    l->learn = flag;
    return 1;
}

int COcrResult::GetLearn(int line) const {
    const OcrLine* l = GetLine(line);
    return l ? l->learn : 0;
}

int COcrResult::SetAllLearn(int flag) {
    for (auto& l : m_lines) l.learn = flag;
    return 1;
}

void COcrResult::TrimAllLines() {
    for (auto& l : m_lines) {
        auto& chars = l.chars;
        size_t begin = 0;
        while (begin < chars.size() && chars[begin].record->code == kOcrCodeFullWidthSpace) ++begin;
        size_t end = chars.size();
        while (end > begin && chars[end - 1].record->code == kOcrCodeFullWidthSpace) --end;
        // The tail goes first, so that begin still counts from the same start. Space, A, space, B,
        // space gives begin 1 and end 4 and leaves A, space, B; a line of nothing but full-width
        // spaces becomes empty.
        chars.erase(chars.begin() + static_cast<std::ptrdiff_t>(end), chars.end());
        chars.erase(chars.begin(), chars.begin() + static_cast<std::ptrdiff_t>(begin));
    }
}

void COcrResult::RemoveEmptyLines() {
    // An empty line left in place would make BuildAllTexts return 0.
    std::erase_if(m_lines, [](const OcrLine& l) { return l.chars.empty(); });
}

void COcrResult::PlaceAllLines(double angle, int originX, int originY) {
    for (int i = 0; i < GetLineCount(); ++i) PlaceLine(i, angle, originX, originY);
}

int COcrResult::PlaceLine(int line, double angle, int originX, int originY) {
    OcrLine* l = GetLine(line);
    if (!l || l->chars.empty()) return 0;
    const Box first = Normalised(*l->chars.front().record);
    const Box last = Normalised(*l->chars.back().record);
    // The turning centre lies midway between the start of the first box and the end of the last.
    // The Tesseract backend shifts a turned line by the same integer formula, so changing one
    // alone would displace the text. Removing end characters moves this centre, hence trimming
    // comes before placing.
    const int cx = first.left + (last.right - first.left) / 2;
    const int cy = first.top + (last.bottom - first.top) / 2;
    const double rad = angle * 3.14159265358979323846 / 180.0;
    const double c = std::cos(rad);
    const double s = std::sin(rad);
    for (auto& ch : l->chars) {
        ch.angle = angle;
        const OcrEngineRecord& r = *ch.record;
        const int xs[4] = {r.left, r.left, r.right, r.right};
        const int ys[4] = {r.top, r.bottom, r.bottom, r.top};
        for (int j = 0; j < 4; ++j) {
            const double dx = xs[j] - cx;
            const double dy = ys[j] - cy;
            // With y pointing down, a positive angle turns counter-clockwise as seen: at 90
            // degrees an offset of (10, 0) becomes (0, -10). The origin is taken off after the
            // turn, so it does not affect the centre.
            ch.corners[j].x = dx * c + dy * s + cx - originX;
            ch.corners[j].y = -dx * s + dy * c + cy - originY;
        }
    }
    return 1;
}

int COcrResult::BuildLineText(int line) {
    OcrLine* l = GetLine(line);
    if (!l || l->chars.empty()) return 0;
    std::string text;
    for (const auto& ch : l->chars) {
        const std::uint16_t code = ch.record->code;
        // Code 0x41 gives one byte, 0x82A0 the two bytes 0x82 0xA0.
        if (code < 256)
            text += static_cast<char>(code);
        else
            AppendCode(text, code);
    }
    l->text = std::move(text);
    l->hasText = true;
    // Two full-width characters give 5 here, while SetLineText would store 4 for the same string.
    l->textLength = static_cast<int>(l->text.size()) + 1;
    return 1;
}

int COcrResult::BuildAllTexts() {
    int ok = 1;
    // A line that fails does not stop the others from getting their text; with no lines at all the
    // result is 1.
    for (int i = 0; i < GetLineCount(); ++i)
        if (!BuildLineText(i)) ok = 0;
    return ok;
}

CString ToFullWidth(const char* text) {
    std::string out;
    if (!text) return CString();
    const std::string_view in(text);
    // A single byte grows to two at most, so this is enough room.
    out.reserve(in.size() * 2);
    size_t i = 0;
    while (i < in.size()) {
        const unsigned b = static_cast<unsigned char>(in[i]);
        const unsigned next = i + 1 < in.size() ? static_cast<unsigned char>(in[i + 1]) : 0;
        // Tested first because a trail byte can look like a letter: in 0x83 0x41 the second byte
        // would otherwise be widened as "A".
        if (IsLeadByte(b) || IsControl(b)) {
            // A lead byte at the very end has no trail byte to copy.
            out += in.substr(i, 2);
            i += 2;
        } else if (b >= 0xA1 && b <= 0xDF) {
            const std::uint16_t full = FullWidthOf(b);
            // 0xB6 0xDE becomes 0x834A + 1 = 0x834B. For 0xB3 the next code is another small kana,
            // so its voiced form is given outright.
            if (next == 0xDE && TakesVoicedMark(b)) {
                AppendCode(
                    out, b == 0xB3 ? std::uint16_t{0x8394} : static_cast<std::uint16_t>(full + 1));
                i += 2;
            } else if (next == 0xDF && b >= 0xCA && b <= 0xCE) {
                // 0xCA 0xDF becomes 0x836E + 2 = 0x8370.
                AppendCode(out, static_cast<std::uint16_t>(full + 2));
                i += 2;
            } else {
                // A mark that cannot join the kana before it comes round as a character of its
                // own, 0xDE as 0x814A.
                AppendCode(out, full);
                ++i;
            }
        } else {
            // Bytes without a full-width form are dropped from the result.
            if (const std::uint16_t full = FullWidthOf(b)) AppendCode(out, full);
            ++i;
        }
    }
    return CString(std::move(out));
}

void FormatEngineRecord(char buffer[25], const OcrEngineRecord& record) {
    // The size is written out because an array parameter is really a pointer, and sizeof would
    // give the pointer's size.
    std::memset(buffer, 0, 25);
    const char* special = nullptr;
    if (record.code == kOcrCodeEnd)
        special = "[END]";
    else if (record.code == kOcrCodeTab)
        special = "[TAB]";
    else if (record.code == kOcrCodeLineBreak)
        special = "[CR]";
    if (special) {
        std::strcpy(buffer, special);
        return;
    }
    buffer[0] = static_cast<char>(record.code >> 8);
    buffer[1] = static_cast<char>(record.code & 0xFF);
    buffer[2] = '\x81';  // the full-width vertical bar
    buffer[3] = '\x62';
    // Two bytes of code, two of bar and ten alternatives of two bytes fill exactly 24, leaving
    // index 24 for the NUL.
    for (int i = 0; i < 10; ++i) {
        buffer[4 + 2 * i] = static_cast<char>(record.alternatives[i] >> 8);
        buffer[5 + 2 * i] = static_cast<char>(record.alternatives[i] & 0xFF);
    }
    // A zero byte, from an unused alternative or the high half of a single-byte code, would end
    // the string early: code 0x0041 prints as a blank and "A".
    for (int i = 0; i < 24; ++i)
        if (buffer[i] == '\0') buffer[i] = ' ';
    buffer[24] = '\0';
}
