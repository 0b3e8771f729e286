// The parsed result: filling from the engine's records, the post-processing steps, and
// the full-width conversion.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "recognition/ocrresult.h"
#include "support/fakebackend.h"

namespace {

// Checks a recognised-text result by filling it with hand-made character records and comparing
// what comes out: lines, texts, corner positions, learn flags and return codes. The fixture turns
// each vector of records into one line, after which a test runs the steps it needs, such as
// trimming, removing empty lines, placing and building texts, and reads the outcome by line and
// character index. The full-width conversion and the record formatter are free functions tested
// without a result. Byte strings go through the hex helper where a failure should show readable
// codes.
std::string Hex(const std::string& s) {
    std::string out;
    // Two hex digits, a space and the terminating zero fill the four bytes exactly.
    char buf[4];
    // Taking each char as unsigned keeps bytes from 0x80 up from being sign-extended, so 0x82
    // prints as 82 and not as FFFFFF82.
    for (unsigned char c : s) {
        std::snprintf(buf, sizeof buf, "%02X ", c);
        out += buf;
    }
    return out;
}

// A result with one line per vector of records.
struct Fixture {
    std::vector<std::vector<OcrEngineRecord>> lines;
    COcrResult result;
    // An empty vector still adds a line, which keeps line indexes in the result equal to indexes
    // in the vector. Clearing first lets a test fill again without leftovers.
    void Fill() {
        result.Clear();
        for (size_t i = 0; i < lines.size(); ++i) {
            result.AddLine();
            for (const auto& r : lines[i]) result.AddChar(static_cast<int>(i), &r);
        }
    }
};

TEST(OcrResult, TrimmingRemovesSpaceOnlyLinesAndKeepsInnerCharacters) {
    Fixture f;
    // 0x8140 is the CP932 full-width space. The first line holds nothing else and the third has no
    // records, so only the middle one may survive.
    f.lines = {{MakeOcrRecord(0x8140, 0, 0, 10, 10), MakeOcrRecord(0x8140, 10, 0, 20, 10)},
               {MakeOcrRecord(0x8140, 0, 50, 10, 60), MakeOcrRecord(0x8260, 10, 50, 20, 60),
                MakeOcrRecord(0x8140, 20, 50, 30, 60), MakeOcrRecord(0x8261, 30, 50, 40, 60),
                MakeOcrRecord(0x8140, 40, 50, 50, 60)},
               {}};
    f.Fill();
    // Trimming comes first because it is what empties the space-only line; the removal then drops
    // that line and the survivor moves from index 1 to 0.
    f.result.TrimAllLines();
    f.result.RemoveEmptyLines();
    f.result.PlaceAllLines(0.0, 0, 0);
    EXPECT_EQ(f.result.BuildAllTexts(), 1);
    ASSERT_EQ(f.result.GetLineCount(), 1);
    // The inner space stays; the ends are trimmed.
    EXPECT_STREQ(f.result.GetLineText(0, nullptr), "\x82\x60\x81\x40\x82\x61");
    // Three double-byte characters make six bytes, and the stored length counts one more.
    EXPECT_EQ(f.result.GetLine(0)->textLength, 7);
    double length = 0, height = 0;
    ASSERT_EQ(f.result.GetLineSize(0, &length, &height), 1);
    EXPECT_DOUBLE_EQ(length, 30.0);  // from the first letter's left to the last's right
    EXPECT_DOUBLE_EQ(height, 10.0);
}

TEST(OcrResult, PlacementWithOriginMovesEveryCorner) {
    Fixture f;
    f.lines = {{MakeOcrRecord(0x41, 10, 20, 30, 50), MakeOcrRecord(0x42, 31, 21, 45, 52)}};
    f.Fill();
    // The origin is subtracted, so a left edge of 10 lands at 10 - (-100) = 110 and a top of 20 at
    // 70.
    f.result.PlaceAllLines(0.0, -100, -50);
    const OcrChar* c = f.result.GetLineChars(0, 0);
    ASSERT_NE(c, nullptr);
    for (int i = 0; i < 2; ++i) {
        const OcrEngineRecord& r = *c[i].record;
        // Corners run top left, bottom left, bottom right, top right.
        const double xs[4] = {1.0 * r.left, 1.0 * r.left, 1.0 * r.right, 1.0 * r.right};
        const double ys[4] = {1.0 * r.top, 1.0 * r.bottom, 1.0 * r.bottom, 1.0 * r.top};
        for (int j = 0; j < 4; ++j) {
            SCOPED_TRACE(i * 10 + j);
            EXPECT_DOUBLE_EQ(c[i].corners[j].x, xs[j] + 100);
            EXPECT_DOUBLE_EQ(c[i].corners[j].y, ys[j] + 50);
        }
    }
}

TEST(OcrResult, PlacementTurnsAboutTheLineCentre) {
    // One character stored right-to-left and bottom-up: the centre comes from the
    // normalised box (10..30, 20..40 -> (20, 30)), the corners from the box as stored.
    Fixture f;
    f.lines = {{MakeOcrRecord(0x41, 30, 40, 10, 20)}};
    f.Fill();
    f.result.PlaceAllLines(90.0, 0, 0);
    const OcrChar* c = f.result.GetLineChars(0, 0);
    ASSERT_NE(c, nullptr);
    EXPECT_DOUBLE_EQ(c->angle, 90.0);
    // Corner 0 is (30, 40): dx 10, dy 10 -> (dy, -dx) about the centre = (30, 20).
    EXPECT_NEAR(c->corners[0].x, 30.0, 1e-9);
    // The tolerance allows for the cosine of 90 degrees not being exactly zero in floating point.
    EXPECT_NEAR(c->corners[0].y, 20.0, 1e-9);
    // Corner 2 is (10, 20): dx -10, dy -10 -> (10, 40).
    EXPECT_NEAR(c->corners[2].x, 10.0, 1e-9);
    EXPECT_NEAR(c->corners[2].y, 40.0, 1e-9);
}

TEST(OcrResult, TextsAreBuiltByteForByte) {
    Fixture f;
    // A code below 0x100 gives one byte, while 0x82A0 gives two, high byte first.
    f.lines = {{MakeOcrRecord(0x0041, 0, 0, 1, 1), MakeOcrRecord(0x82A0, 1, 0, 2, 1)}};
    f.Fill();
    f.result.BuildAllTexts();
    EXPECT_EQ(Hex(f.result.GetLineText(0, nullptr)), "41 82 A0 ");
    // Starting at -1 proves that the 3 was written by the call.
    int length = -1;
    LOGFONT font;
    font.lfHeight = 77;
    EXPECT_EQ(f.result.SetLineText(0, &length, "XYZ", &font), 1);
    EXPECT_EQ(length, 3);
    LOGFONT out;
    EXPECT_STREQ(f.result.GetLineText(0, &out), "XYZ");
    EXPECT_EQ(out.lfHeight, 77);
}

TEST(OcrResult, IndexesOutOfRangeDoNothing) {
    Fixture f;
    // With one line of one character, index 1 is the first one out of range for both.
    f.lines = {{MakeOcrRecord(0x41, 0, 0, 1, 1)}};
    f.Fill();
    LOGFONT font;
    font.lfHeight = 5;
    EXPECT_EQ(f.result.GetLineText(1, &font), nullptr);
    EXPECT_EQ(font.lfHeight, 5);
    EXPECT_EQ(f.result.RemoveLine(1), -1);
    EXPECT_EQ(f.result.RemoveChar(0, 1), -1);
    EXPECT_EQ(f.result.AddChar(-1, &f.lines[0][0]), -1);
    EXPECT_EQ(f.result.AddChar(0, nullptr), -1);
    EXPECT_EQ(f.result.GetLineChars(0, 1), nullptr);
    // The 9 shows that a failed call still overwrites the length, with 0.
    int length = 9;
    EXPECT_EQ(f.result.SetLineText(3, &length, "x", nullptr), 0);
    EXPECT_EQ(length, 0);
    EXPECT_EQ(f.result.SetLineText(0, &length, nullptr, nullptr), 0);
    EXPECT_EQ(f.result.GetLineSize(2, nullptr, nullptr), 0);
    EXPECT_EQ(f.result.SetLearn(1, 0), 0);
    EXPECT_EQ(f.result.GetLearn(1), 0);
    // A freshly added line has its learn flag set without any call to set it.
    EXPECT_EQ(f.result.GetLearn(0), 1);
    EXPECT_EQ(f.result.GetCharCount(4), -1);
}

TEST(OcrResult, ToFullWidth) {
    // Some inputs are split into adjacent literals because a hex escape would otherwise swallow a
    // following a or b as another digit.
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"\xB6\xDE", "\x83\x4B"},          // ｶﾞ -> ガ
        {"\xCA\xDF", "\x83\x70"},          // ﾊﾟ -> パ
        {"\xB3\xDE", "\x83\x94"},          // ｳﾞ -> ヴ
        {"\xBB\xDF", "\x83\x54\x81\x4B"},  // ｻﾟ -> サ and the semi-voiced mark
        {"ABC 1", "\x82\x60\x82\x61\x82\x62\x81\x40\x82\x50"},
        {"\x93\x8C"
         "a",
         "\x93\x8C\x82\x81"},  // double-byte kept
        {"\x80\xA0\xFD"
         "b",
         "\x82\x82"},          // no full-width form: dropped
        {"\xDE", "\x81\x4A"},  // a mark by itself
        {"\t"
         "a"
         "b",
         "\t"
         "a"
         "\x82\x82"},               // a control takes the next byte along
        {"x\x93", "\x82\x98\x93"},  // a lead byte at the end stays alone
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(Hex(c.in));
        EXPECT_EQ(Hex(ToFullWidth(c.in).str()), Hex(c.out));
    }
}

TEST(OcrResult, FormatEngineRecord) {
    char buf[25];
    FormatEngineRecord(buf, MakeOcrRecord(0, 0, 0, 0, 0));
    EXPECT_STREQ(buf, "[END]");
    FormatEngineRecord(buf, MakeOcrRecord(0x0D0A, 0, 0, 0, 0));
    EXPECT_STREQ(buf, "[CR]");
    OcrEngineRecord r = MakeOcrRecord(0x0041, 0, 0, 0, 0);
    r.alternatives[0] = 0x82A0;
    FormatEngineRecord(buf, r);
    // The single-byte code is padded to two columns, then come the separator and the first
    // alternative; 18 spaces bring the text to 24 bytes, which with the terminator fills the
    // buffer.
    EXPECT_EQ(std::string(buf), std::string(" A\x81\x62\x82\xA0") + std::string(18, ' '));
}

}  // namespace
