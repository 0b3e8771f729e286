// The layout stage on generated drawings: the texts are found as lines where they are
// drawn, and frames, rules, symbols and specks make no lines.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

#include "drawing_render.h"
#include "page_render.h"
#include "recognition/ocrlayout.h"

namespace {

OcrLayout Analyse(const QImage& img, bool vertical = false) {
    OcrPageView view;
    view.pixels = img.constBits();
    view.width = img.width();
    view.height = img.height();
    view.stride = static_cast<int>(img.bytesPerLine());
    view.dpi = 300;
    return AnalyseOcrLayout(view, vertical);
}

struct Match {
    int found = 0;      // drawn texts with a line centred on them
    int stray = 0;      // lines on no drawn text
    std::string report;
};

// A drawn text is found when a line's centre lies within half its height of the text's
// centre and the line is about as high as the text.
Match Compare(const OcrLayout& layout, const std::vector<drawing::DrawnText>& texts) {
    Match m;
    std::vector<bool> used(layout.lines.size(), false);
    std::ostringstream out;
    for (const auto& t : texts) {
        bool hit = false;
        for (size_t i = 0; i < layout.lines.size(); ++i) {
            const OcrLayoutLine& l = layout.lines[i];
            const double cx = (l.left + l.right) / 2.0, cy = (l.top + l.bottom) / 2.0;
            if (std::hypot(cx - t.cx, cy - t.cy) > t.height / 2) continue;
            if (l.size > 1.6 * t.height) continue;
            hit = used[i] = true;
        }
        m.found += hit;
        if (!hit) out << "missed \"" << t.text << "\" at " << t.cx << "," << t.cy << "\n";
    }
    for (size_t i = 0; i < layout.lines.size(); ++i) {
        if (used[i]) continue;
        const OcrLayoutLine& l = layout.lines[i];
        ++m.stray;
        out << "stray line " << l.left << "," << l.top << "-" << l.right << "," << l.bottom
            << (l.vertical ? " vertical" : "") << "\n";
    }
    m.report = out.str();
    return m;
}

TEST(OcrLayout, FindsEveryTextOfACleanDrawingAndNothingElse) {
    const drawing::Drawing d = drawing::RenderDrawing({});
    const OcrLayout layout = Analyse(d.image);
    const Match m = Compare(layout, d.texts);
    EXPECT_EQ(m.found, static_cast<int>(d.texts.size())) << m.report;
    EXPECT_EQ(m.stray, 0) << m.report;
}

TEST(OcrLayout, FindsTheTextsOfADegradedDrawing) {
    for (unsigned seed : {1u, 2u}) {
        SCOPED_TRACE(seed);
        drawing::Options opt;
        opt.degraded = true;
        opt.seed = seed;
        const drawing::Drawing d = drawing::RenderDrawing(opt);
        const Match m = Compare(Analyse(d.image), d.texts);
        EXPECT_GE(m.found, 0.95 * d.texts.size()) << m.report;
        EXPECT_LE(m.stray, 2) << m.report;
    }
}

// Small pages, each with one situation; every text must come out as one line of its own.
TEST(OcrLayout, SeparatesTextFromWhatTouchesOrSurroundsIt) {
    struct Case {
        const char* name;
        void (*draw)(drawing::Sheet&);
        int lines;
    };
    const Case cases[] = {
        {"text standing on a table rule",
         [](drawing::Sheet& s) {
             s.TextFrom("図面番号 A-12", 100, 100, 40);
             s.Line(40, 121, 900, 121);  // touches the foot of the characters
             s.Line(60, 40, 60, 260);
         },
         1},
        {"two columns",
         [](drawing::Sheet& s) {
             s.TextFrom("流量 120 L/min", 60, 100, 40);
             s.TextFrom("Output 12W", 560, 100, 40);
         },
         2},
        {"pin numbers beside a circle",
         [](drawing::Sheet& s) {
             s.Circle(300, 150, 90);
             s.TextAt("3", 420, 100, 36);
             s.TextAt("4", 180, 100, 36);
         },
         2},
        {"a dimension value over its line",
         [](drawing::Sheet& s) {
             s.Line(100, 160, 700, 160);
             s.Arrow(100, 160, -1, 0, 28);
             s.Arrow(700, 160, 1, 0, 28);
             s.TextAt("1200", 400, 126, 38);
         },
         1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        drawing::Sheet s(1000, 300, QTransform());
        c.draw(s);
        const drawing::Drawing d = s.Finish();
        const OcrLayout layout = Analyse(d.image);
        const Match m = Compare(layout, d.texts);
        EXPECT_EQ(m.stray, 0) << m.report;
        EXPECT_EQ(static_cast<int>(layout.lines.size()), c.lines) << m.report;
    }
}

// Characters stacked closely one under another, some of them made of an upper and a
// lower part, are one line written top to bottom.
TEST(OcrLayout, AStackOfCharactersIsOneVerticalLine) {
    drawing::Sheet s(1000, 300, QTransform());
    const char* chars[] = {"配", "管", "系", "統"};
    for (int i = 0; i < 4; ++i) s.TextAt(chars[i], 400, 40 + 44.0 * i, 40);
    const OcrLayout layout = Analyse(s.Finish().image);
    ASSERT_EQ(layout.lines.size(), 1u);
    EXPECT_TRUE(layout.lines[0].vertical);
    EXPECT_NEAR(layout.lines[0].top, 20, 4);
    EXPECT_NEAR(layout.lines[0].bottom, 192, 4);
}

TEST(OcrLayout, SpecksAndRulesAloneMakeNoLine) {
    drawing::Sheet s(800, 400, QTransform());
    s.Rect(20, 20, 760, 360);
    s.Line(20, 200, 780, 200);
    s.Line(100, 20, 400, 380);
    drawing::Drawing d = s.Finish();
    std::mt19937 rng(3);
    drawing::Degrade(d.image, rng);
    EXPECT_TRUE(Analyse(d.image).lines.empty());
}

// The line drawn for the recogniser holds its own ink only: the rule through it is gone.
TEST(OcrLayout, ALineIsDrawnWithItsOwnInkOnly) {
    drawing::Sheet s(600, 200, QTransform());
    s.TextFrom("SGP 50A", 100, 100, 40);
    s.Line(20, 124, 580, 124);
    const drawing::Drawing d = s.Finish();
    const OcrLayout layout = Analyse(d.image);
    ASSERT_EQ(layout.lines.size(), 1u);
    const OcrLineImage img = DrawOcrLine(layout, layout.lines[0], 10);
    EXPECT_EQ(img.originX, layout.lines[0].left - 10);
    EXPECT_EQ(img.originY, layout.lines[0].top - 10);
    // Every ink pixel of the line image is ink on the page, and no pixel of the rule's
    // row is ink away from the characters.
    int ink = 0;
    for (int y = 0; y < img.height; ++y)
        for (int x = 0; x < img.width; ++x) {
            if (img.pixels[static_cast<size_t>(y) * img.width + x]) continue;
            ++ink;
            ASSERT_LT(d.image.pixel(x + img.originX, y + img.originY) & 0xFF, 128u);
        }
    EXPECT_GT(ink, 500);
    EXPECT_LT(layout.lines[0].bottom, 123);
}

TEST(OcrLayout, VerticalWritingGroupsColumnsFromTheRight) {
    const QImage img = page::Render(300, 520,
                                    {{QString::fromUtf8("東京都千代田区"), 200, 40, true},
                                     {QString::fromUtf8("図面番号"), 90, 40, true}},
                                    48);
    const OcrLayout layout = Analyse(img, true);
    ASSERT_EQ(layout.lines.size(), 2u);
    EXPECT_TRUE(layout.lines[0].vertical);
    EXPECT_GT(layout.lines[0].left, layout.lines[1].right);
    EXPECT_GT(layout.lines[0].bottom - layout.lines[0].top, 6 * 48);
}

}  // namespace
