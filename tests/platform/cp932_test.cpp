#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/cp932.h"

namespace {

std::string Code(int lead, int trail) {
    return {static_cast<char>(lead), static_cast<char>(trail)};
}

bool InDuplicateBlocks(int code) {
    // NEC row 13 symbols, NEC-selected IBM extensions and the IBM extensions' Roman numerals
    // and symbols: characters the code page holds twice.
    return (code >= 0x8790 && code <= 0x879C) || (code >= 0xED40 && code <= 0xEEFC) ||
           (code >= 0xFA40 && code <= 0xFA5B);
}

TEST(Cp932, EveryTwoByteCodeRoundTrips) {
    int defined = 0;
    for (int lead = 0x81; lead <= 0xFC; ++lead) {
        if (lead >= 0xA0 && lead < 0xE0) continue;
        for (int trail = 0x40; trail <= 0xFC; ++trail) {
            if (trail == 0x7F) continue;
            std::string code = Code(lead, trail), utf8, back;
            if (!vq::TryToUtf8(code, utf8)) {
                // Only codes outside the assigned rows may be refused.
                EXPECT_FALSE(lead >= 0xF0 && lead <= 0xF9) << std::hex << lead << trail;
                continue;
            }
            ++defined;
            ASSERT_TRUE(vq::TryFromUtf8(utf8, back)) << std::hex << lead << trail;
            if (back == code) continue;
            // A duplicate comes back as the code page's preferred code for the same character.
            EXPECT_TRUE(InDuplicateBlocks(lead << 8 | trail)) << std::hex << lead << trail;
            std::string again;
            ASSERT_TRUE(vq::TryToUtf8(back, again));
            EXPECT_EQ(again, utf8);
        }
    }
    // JIS X 0208 6879, NEC row 13 83, NEC-selected IBM 374, IBM 388, user-defined 1880.
    EXPECT_EQ(defined, 6879 + 83 + 374 + 388 + 1880);
}

TEST(Cp932, MarkupCodesAndKnownCharacters) {
    struct Case {
        std::string cp932;
        std::string utf8;
    } cases[] = {
        {"\xF0\xC5", "\xEE\x82\x84"},              // line-break markup: U+E084
        {"\xF0\x40", "\xEE\x80\x80"},              // first user-defined code: U+E000
        {"\xF9\xFC", "\xEE\x9D\x97"},              // last: U+E757
        {"\x83\x5C\x5C", "\xE3\x82\xBD\\"},        // ソ then a backslash
        {"\x81\x60", "\xEF\xBD\x9E"},              // FULLWIDTH TILDE
        {"\xB1\xB2", "\xEF\xBD\xB1\xEF\xBD\xB2"},  // half-width katakana
        {"\x87\x40", "\xE2\x91\xA0"},              // circled digit one (NEC row 13)
        {std::string("a\0b", 3), std::string("a\0b", 3)},
        {"", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.utf8);
        std::string u, b;
        EXPECT_TRUE(vq::TryToUtf8(c.cp932, u));
        EXPECT_EQ(u, c.utf8);
        EXPECT_TRUE(vq::TryFromUtf8(c.utf8, b));
        EXPECT_EQ(b, c.cp932);
    }
    // Text typed on this platform often has the wave dash and the minus sign where the
    // code page has fullwidth forms; they land on the same codes.
    std::string b;
    EXPECT_TRUE(vq::TryFromUtf8("\xE3\x80\x9C\xE2\x88\x92", b));
    EXPECT_EQ(b, "\x81\x60\x81\x7C");
}

TEST(Cp932, InvalidInputFailsCleanlyOrIsReplaced) {
    struct Case {
        std::string cp932;
        std::string lossy;
    } cases[] = {
        {"ab\x81", "ab\xEF\xBF\xBD"},     // lead byte at the end
        {"\x81\x20x", "\xEF\xBF\xBD x"},  // lead byte before a blank
        {"\x85\x40z", "\xEF\xBF\xBDz"},   // unassigned code: both bytes go
        {"\xA0\xFD\xFF", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "case " << &c - &cases[0]);
        std::string u = "stale";
        EXPECT_FALSE(vq::TryToUtf8(c.cp932, u));
        EXPECT_TRUE(u.empty());
        EXPECT_EQ(vq::ToUtf8(c.cp932), c.lossy);
    }
    struct Back {
        std::string utf8;
        std::string lossy;
    } backs[] = {
        {"x\xC3", "x?"},                                // cut sequence
        {"\xC0\xAF", "??"},                             // overlong form
        {"\xED\xA0\x80y", "???y"},                      // surrogate
        {"\xF0\x9F\x98\x80\xE3\x81\x82", "?\x82\xA0"},  // no CP932 form, then あ
        {"\xEE\x9D\x98", "?"},                          // private use past the user area
    };
    for (const auto& c : backs) {
        SCOPED_TRACE(c.utf8);
        std::string b = "stale";
        EXPECT_FALSE(vq::TryFromUtf8(c.utf8, b));
        EXPECT_TRUE(b.empty());
        EXPECT_EQ(vq::FromUtf8(c.utf8).str(), c.lossy);
    }
}

TEST(Cp932, LargeTextsConvertWhole) {
    std::string big;
    for (int i = 0; i < 100000; ++i) big += "\x90\xFC\xF0\xC5x";  // 線, line break, x
    std::string u, back;
    ASSERT_TRUE(vq::TryToUtf8(big, u));
    ASSERT_TRUE(vq::TryFromUtf8(u, back));
    EXPECT_EQ(back, big);
}

}  // namespace
