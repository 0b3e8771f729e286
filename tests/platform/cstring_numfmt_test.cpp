/*
 * Checks that searches, edits and case changes on CP932 strings treat a two-byte character as one
 * unit, even when its second byte equals an ASCII character, and that number formatting and
 * parsing use a decimal point under a comma locale. The locale is process-wide state, so the test
 * that changes it puts the saved one back before it ends or skips.
 */
#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <string>

#include "platform/cstring.h"
#include "platform/numfmt.h"

namespace {

// "C:\表示\ソフト\" in CP932: 表 is 95 5C and ソ is 83 5C, both ending in a backslash byte.
const CString kPath("C:\\\x95\x5C\x8E\xA6\\\x83\x5C\x83\x74\x83\x67\\");

TEST(CStringCp932, SearchesNeverMatchATrailByte) {
    // Positions are byte offsets: the real separators are at 2, 7 and 14, while the 5C bytes at 4
    // and 9 are second halves of characters.
    EXPECT_EQ(kPath.Find('\\'), 2);
    EXPECT_EQ(kPath.Find('\\', 3), 7);
    EXPECT_EQ(kPath.Find('\\', 4), 7);  // a start inside a character moves to the next one
    EXPECT_EQ(kPath.ReverseFind('\\'), 14);
    EXPECT_EQ(kPath.Left(kPath.ReverseFind('\\')).ReverseFind('\\'), 7);
    EXPECT_EQ(kPath.Find("\\\x83"), 7);
    EXPECT_EQ(CString("\x83\x41"
                      "A")
                  .Find('A'),
              2);  // ア is 83 41

    CString s = kPath;
    EXPECT_EQ(s.Replace("\\", "/"), 3);
    EXPECT_EQ(s, CString("C:/\x95\x5C\x8E\xA6/\x83\x5C\x83\x74\x83\x67/"));
    s = kPath;
    EXPECT_EQ(s.Remove('\\'), 3);
    EXPECT_EQ(s, CString("C:\x95\x5C\x8E\xA6\x83\x5C\x83\x74\x83\x67"));
    s = CString("\x83\x5C\\\\");
    s.TrimRight('\\');
    EXPECT_EQ(s, CString("\x83\x5C"));  // ソ stays whole

    CString up(
        "\x83\x61"
        "ab");  // ャ is 83 61
    up.MakeUpper();
    EXPECT_EQ(up, CString("\x83\x61"
                          "AB"));
    // Folding the second bytes would turn 61 into 41 and make these two different characters
    // compare equal.
    EXPECT_EQ(CString("\x83\x41").CompareNoCase("\x83\x61"), -0x20);
}

TEST(CStringCp932, EdgesAreClean) {
    CString e;
    EXPECT_EQ(e.Find('x'), -1);
    EXPECT_EQ(e.ReverseFind('x'), -1);
    EXPECT_EQ(e.Replace("a", "b"), 0);
    EXPECT_EQ(e.Mid(5, 3), CString(""));
    CString lone("ab\x83");  // a lead byte cut off at the end
    EXPECT_EQ(lone.Find('b'), 1);
    EXPECT_EQ(lone.Find("\x83\x41"), -1);
    // The cut-off lead byte stays even though it equals the character to trim.
    lone.TrimRight('\x83');
    EXPECT_EQ(lone.GetLength(), 3);
    CString big(std::string(1 << 20, 'x'));
    big.Format("%s-%d", std::string(300000, 'y').c_str(), 7);
    // 300000 letters, the dash and the digit, with nothing left of the longer old text.
    EXPECT_EQ(big.GetLength(), 300002);
}

TEST(NumFmt, IgnoresACommaDecimalLocale) {
    const char* old = std::setlocale(LC_NUMERIC, nullptr);
    // Copied because a later setlocale call may overwrite the string it returned.
    std::string saved = old ? old : "C";
    const char* candidates[] = {"de_DE.UTF-8", "fr_FR.UTF-8", "de_DE", "fr_FR", "ru_RU.UTF-8"};
    bool comma = false;
    for (const char* loc : candidates) {
        if (std::setlocale(LC_NUMERIC, loc)) {
            comma = true;
            break;
        }
    }
    if (comma) {
        char plain[16];
        std::snprintf(plain, sizeof plain, "%.1f", 1.5);
        EXPECT_STREQ(plain, "1,5");  // the locale is really in effect for the C library
    }
    EXPECT_EQ(vq::FormatC("%f", 12.0), "12.000000");
    EXPECT_EQ(vq::FormatC("%.3f|%d", -0.5, 42), "-0.500|42");
    EXPECT_EQ(vq::ParseDouble(" 1.25 "), 1.25);
    EXPECT_FALSE(vq::ParseDouble("1,25"));
    EXPECT_EQ(vq::AtoF("3.5abc"), 3.5);
    CString c;
    c.Format("%lf", 0.001);
    EXPECT_EQ(c, CString("0.001000"));
    std::setlocale(LC_NUMERIC, saved.c_str());
    if (!comma)
        GTEST_SKIP() << "no comma-decimal locale installed; checked under the C locale only";
}

TEST(NumFmt, ParsingTable) {
    struct Case {
        const char* text;
        // The strict result needs the entire text, blanks around it aside, to be a number that
        // fits; the lenient one below takes the leading digits, so "12abc" gives no value and 12.
        // Without digits the lenient result is 0, and on overflow it is the largest value.
        std::optional<long long> whole;
        long long prefix;
    } cases[] = {
        {"17", 17, 17},
        {" -3 ", -3, -3},
        {"12abc", std::nullopt, 12},
        {"", std::nullopt, 0},
        {"abc", std::nullopt, 0},
        {"99999999999999999999", std::nullopt, 9223372036854775807LL},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(vq::ParseInt(c.text), c.whole);
        EXPECT_EQ(vq::AtoI(c.text), c.prefix);
    }
    EXPECT_FALSE(vq::ParseDouble(std::string(1000, '1')));  // too long to be a number: no crash
    EXPECT_FALSE(vq::ParseDouble("nan("));
}

}  // namespace
