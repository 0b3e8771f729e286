#pragma once
// The parsed result of one run of the recognition engine: lines of characters, each
// character pointing at the engine's 40-byte record for it, with the character boxes
// placed back into layer pixels, a CP932 text, a font and a learn flag per line.
//
// Indexes are 0-based; an index out of range makes an operation do nothing and return
// -1, 0 or nullptr as noted.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/cstring.h"
#include "platform/dc.h"

// One record of the engine's result block (little-endian, 40 bytes). Codes are CP932
// codes as numbers, lead byte high; 0 ends the block, 0x0D0A breaks a line, 0x0009 is
// a tab (also a break).
struct OcrEngineRecord {
    std::uint16_t code = 0;
    std::uint16_t alternatives[10] = {};
    std::uint8_t reserved[2] = {};
    std::int32_t left = 0;
    std::int32_t top = 0;
    std::int32_t right = 0;
    std::int32_t bottom = 0;
};
static_assert(sizeof(OcrEngineRecord) == 40, "the engine's records are 40 bytes");

// A record of one code with its box.
OcrEngineRecord MakeOcrRecord(std::uint16_t code, int left, int top, int right, int bottom);

inline constexpr std::uint16_t kOcrCodeEnd = 0x0000;
inline constexpr std::uint16_t kOcrCodeLineBreak = 0x0D0A;
inline constexpr std::uint16_t kOcrCodeTab = 0x0009;
inline constexpr std::uint16_t kOcrCodeFullWidthSpace = 0x8140;
// What a character without a CP932 code becomes (the geta mark).
inline constexpr std::uint16_t kOcrCodeUnmappable = 0x81AC;

struct OcrPoint {
    double x = 0.0;
    double y = 0.0;
};

struct OcrChar {
    double angle = 0.0;  // degrees the character was placed with
    // Layer pixels: 0 left-top, 1 left-bottom, 2 right-bottom, 3 right-top of the box,
    // turned about the line's centre.
    OcrPoint corners[4];
    const OcrEngineRecord* record = nullptr;  // inside the adapter's result block
};

struct OcrLine {
    std::vector<OcrChar> chars;
    LOGFONT font;
    int learn = 1;
    // Bytes of the text; a built text counts its terminating NUL, a text set from
    // outside does not.
    int textLength = 0;
    bool hasText = false;
    std::string text;  // CP932
};

class COcrResult {
public:
    // The font a new line starts with: the application's current text font.
    static void SetNewLineFont(const LOGFONT& font);
    static const LOGFONT& GetNewLineFont();

    void Clear();
    int AddLine();
    int InsertLine(int line);
    int RemoveLine(int line);
    int AddChar(int line, const OcrEngineRecord* record);
    int InsertChar(int line, int col, const OcrEngineRecord* record);
    int RemoveChar(int line, int col);

    int GetLineCount() const { return static_cast<int>(m_lines.size()); }
    int GetCharCount(int line) const;
    OcrLine* GetLine(int line);
    const OcrLine* GetLine(int line) const;
    // The line's whole character array when both indexes are in range.
    const OcrChar* GetLineChars(int line, int col) const;
    // The line's text (nullptr for none); the font is copied out when font is given.
    const char* GetLineText(int line, LOGFONT* font) const;
    int SetLineText(int line, int* length, const char* text, const LOGFONT* font);
    int GetLineSize(int line, double* length, double* height) const;
    int GetCharSize(int line, int col, double* width, double* height) const;
    int SetLearn(int line, int flag);
    int GetLearn(int line) const;
    int SetAllLearn(int flag);

    // The post-processing after the result has been filled, in this order.
    void TrimAllLines();
    void RemoveEmptyLines();
    void PlaceAllLines(double angle, int originX, int originY);
    int BuildAllTexts();

    int PlaceLine(int line, double angle, int originX, int originY);
    int BuildLineText(int line);

private:
    bool ValidLine(int line) const { return line >= 0 && line < GetLineCount(); }
    std::vector<OcrLine> m_lines;
};

// Where a recognised line stands, taken from all its characters' boxes rather than from its
// first one (a dash or a dot would give the whole string its foot and height): along the
// line from the start of its first box to the end of its last, on the foot and at the
// height most of its characters share. Layer pixels, the line turned by its first
// character's angle. The placed text element and the review's picture of the line both
// stand on it, so that what the review shows is where the text will go.
struct OcrLinePlace {
    double foot[2] = {};  // the foot of the line at its start
    double length = 0.0;
    double height = 0.0;
    // Its box on the layer (left, top, right, bottom), the ink of all its characters.
    double box[4] = {};
};
bool GetOcrLinePlace(const OcrLine& line, OcrLinePlace* out);

// The full-width form of a CP932 string: printable ASCII and half-width katakana become
// their JIS X 0208 counterparts, a half-width kana followed by a (semi-)voiced mark
// becomes one voiced kana; double-byte characters are kept.
CString ToFullWidth(const char* text);

// A 25-byte text for a record (24 characters and a NUL), for tracing.
void FormatEngineRecord(char buffer[25], const OcrEngineRecord& record);
