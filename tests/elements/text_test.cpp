// The text block: line count over CP932 bytes, the text box, and the transformations
// that keep a text readable.
#include <cmath>

#include "element_fixture.h"
#include "elements/text.h"

namespace {
CVecText Sample(const char* text, int len) {
    CVecText t;
    t.m_ptPos = {10, 20};
    t.m_ptDir = {1, 0};
    t.m_dWidth = 30;
    t.m_dHeight = 5;
    t.m_strText = CString(text, len);
    return t;
}
}  // namespace

TEST(TextLines, CountsBreakCodesAndNewlinesByCharacter) {
    struct Case {
        const char* bytes;
        int len;
        int lines;
    };
    const Case cases[] = {
        {"", 0, 0},
        {"ab", 2, 1},
        {"a\xF0\xC5"
         "b",
         4, 2},
        {"a\n\nb", 4, 3},
        {"\xF0\xC5\xF0\xC5", 4, 3},
        {"a\xF0\xC3"
         "b",
         4, 1},                  // another markup code is no line break
        {"\x88\xF0\xC5", 3, 1},  // F0 as the trail byte of a double-byte character
        {"\x88", 1, 1},          // a lone lead byte at the end
        {"a\r\nb", 4, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "len " << c.len << " "
                                        << "lines " << c.lines);
        const CVecText t = Sample(c.bytes, c.len);
        EXPECT_EQ(t.GetLineCount(), c.lines) << c.len;
    }
}

TEST(TextBox, TwoLinesOfHorizontalText) {
    CVecText t = Sample(
        "a\xF0\xC5"
        "b",
        4);
    CDRect box;
    ASSERT_TRUE(t.GetBounds(&box));
    EXPECT_TRUE(RectNear(box, {10, 10, 40, 20}));
    EXPECT_EQ(t.GetDataSize(), 72 + 4);
    // An empty text has no height.
    t.m_strText.Empty();
    ASSERT_TRUE(t.GetBounds(&box));
    EXPECT_TRUE(RectNear(box, {10, 20, 40, 20}));
    // Rotated a quarter turn counter-clockwise: the baseline points up the page.
    t = Sample("a", 1);
    t.m_ptDir = {0, -1};
    t.GetBounds(&box);
    EXPECT_TRUE(RectNear(box, {5, -10, 10, 20}));
}

TEST(TextMirror, BaselineReversedGlyphsReadable) {
    struct Case {
        int mode;
        int w, h;
        double x, y;
        CDPoint pos, dir;
    };
    const Case cases[] = {
        {2, 0, 0, 0, 0, {-40, 20}, {1, 0}},  {0, 100, 0, 0, 0, {60, 20}, {1, 0}},
        {3, 0, 0, 0, 0, {40, -20}, {-1, 0}}, {1, 0, 50, 0, 0, {40, 30}, {-1, 0}},
        {9, 0, 0, 0, 0, {10, 20}, {1, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << " "
                                        << "w " << c.w << " "
                                        << "h " << c.h);
        CVecText t = Sample("ab", 2);
        t.Mirror(c.mode, c.w, c.h, c.x, c.y);
        EXPECT_TRUE(PointNear(t.m_ptPos, c.pos)) << "mode " << c.mode;
        EXPECT_TRUE(PointNear(t.m_ptDir, c.dir)) << "mode " << c.mode;
    }
    // Mirrored at x = 0 the block covers the mirrored span and still reads left to right.
    CVecText t = Sample("ab", 2);
    t.Mirror(2, 0, 0, 0, 0);
    EXPECT_TRUE(std::signbit(t.m_ptDir.y));
    CDRect box;
    t.GetBounds(&box);
    EXPECT_TRUE(RectNear(box, {-40, 15, -10, 20}));
    CVecText f = Sample("ab", 2);
    f.FlipY(7);
    CVecText m = Sample("ab", 2);
    m.Mirror(3, 0, 0, 0, 7);
    EXPECT_EQ(f.m_ptPos, m.m_ptPos);
    EXPECT_EQ(f.m_ptDir, m.m_ptDir);
}

TEST(TextTransform, RotateKeepsAUnitDirectionAndScaleScalesTheBlock) {
    CVecText t = Sample("ab", 2);
    t.m_ptDir = {0.6, 0.8};
    const CDPoint o(0, 0);
    t.Rotate(&o, 0.0, 1.0);
    EXPECT_NEAR(std::hypot(t.m_ptDir.x, t.m_ptDir.y), 1.0, 1e-15);
    EXPECT_TRUE(PointNear(t.m_ptDir, {0.8, -0.6}, 1e-12));
    t.Scale(&o, 2);
    EXPECT_EQ(t.m_dWidth, 60);
    EXPECT_EQ(t.m_dHeight, 10);
    // A zero direction stays zero instead of becoming NaN.
    t.m_ptDir = {0, 0};
    t.Rotate(&o, 0, 1);
    EXPECT_EQ(t.m_ptDir, CDPoint(0, 0));
}

TEST(TextClone, KeepsTheBytesExactly) {
    CVecText t = Sample(
        "\x93\xFA\xF0\xC5\xF0\xCB"
        "x\0y",
        9);
    t.m_nReserved = 3;
    t.m_nFont = 4;
    ElemPtr<> c(t.Clone());
    auto* tc = static_cast<CVecText*>(c.get());
    EXPECT_EQ(tc->m_strText.GetLength(), 9);
    EXPECT_EQ(tc->m_strText, t.m_strText);
    EXPECT_EQ(tc->m_nReserved, 3);
    EXPECT_EQ(tc->m_nFont, 4);
    t.m_strText = "changed";
    EXPECT_EQ(tc->m_strText.GetLength(), 9);
}
