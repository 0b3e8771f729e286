#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "elements/drawtables.h"
#include "platform/dc_record.h"

namespace {

class DrawTables : public ::testing::Test {
protected:
    // The code under test reads the application's settings deep down: fresh ones for
    // each test, and the ones before put back after it.
    CAppSettingsScope m_settings;
    CDrawPenScope paintPen_{PS_SOLID, 1, RGB(255, 0, 255)};
};

TEST_F(DrawTables, ClassifyIsStrictAgainstTheLimits) {
    const struct {
        double width;
        int cls;
    } cases[] = {
        {0.0, 0},    {0.2249, 0}, {0.225, 1},   {1.25, 5},
        {1.2499, 4}, {7.5, 15},   {7.4999, 14}, {100.0, 15},
    };
    const CLineWidthTable widths = DefaultAppSettings().m_LineWidthTable;
    for (const auto& c : cases) EXPECT_EQ(widths.Classify(c.width), c.cls) << c.width;
}

TEST_F(DrawTables, TablesCompareEveryValue) {
    CLineTypeTable a, b;
    EXPECT_TRUE(a == b);
    b.m_Pitch[3][5] = 1.5;
    EXPECT_FALSE(a == b);

    CLineWidthTable w, v;
    v.m_dMax = 21.0;  // the closing value takes part too
    EXPECT_FALSE(w == v);
}

TEST_F(DrawTables, PenCacheCreatesPensOnlyOnRealChanges) {
    CRecordDC dc;
    // Solid pens: the first request of a width makes a pen, the same request again none.
    DrawSetPenStyle(&dc, 0, 3);
    DrawSetPenStyle(&dc, 0, 3);
    DrawSetColor(&dc, RGB(255, 0, 255));  // the cached colour
    ASSERT_EQ(dc.Count("SelectPen"), 1) << dc.Dump();
    EXPECT_EQ(dc.GetCurrentPen(), CPen(PS_SOLID, 3, RGB(255, 0, 255)));

    // Width 1 is the one-pixel pen 0.
    DrawSetPenStyle(&dc, 0, 1);
    EXPECT_EQ(dc.GetCurrentPen().width, 0);
    DrawSetPenStyle(&dc, 0, 0);
    EXPECT_EQ(dc.Count("SelectPen"), 2);

    // Styled pens are always one pixel wide; another width with the same style is no change.
    DrawSetPenStyle(&dc, 1, 5);
    EXPECT_EQ(dc.GetCurrentPen(), CPen(PS_DASH, 0, RGB(255, 0, 255)));
    DrawSetPenStyle(&dc, 1, 3);
    EXPECT_EQ(dc.Count("SelectPen"), 3);

    // A colour change keeps style and width and sets the text colour as well.
    DrawSetColor(&dc, RGB(0, 0, 255));
    DrawSetColor(&dc, RGB(0, 0, 255));
    EXPECT_EQ(dc.Count("SelectPen"), 4);
    EXPECT_EQ(dc.GetCurrentPen(), CPen(PS_DASH, 0, RGB(0, 0, 255)));
    EXPECT_EQ(dc.GetTextColor(), RGB(0, 0, 255));
    EXPECT_EQ(dc.Count("SetTextColor"), 1);
}

TEST_F(DrawTables, LineTypesFollowTheStyleMap) {
    CRecordDC dc;
    const int styles[] = {PS_SOLID, PS_DASH, PS_DOT, PS_DASHDOT, PS_DASHDOTDOT};
    for (int type = 4; type >= 0; --type) {
        DrawSetPenStyle(&dc, type, 0);
        EXPECT_EQ(dc.GetCurrentPen().style, styles[type]) << type;
    }
    // A damaged line type draws solid instead of indexing past the map.
    DrawSetPenStyle(&dc, 1, 0);
    DrawSetPenStyle(&dc, 99, 0);
    EXPECT_EQ(dc.GetCurrentPen().style, PS_SOLID);
}

TEST_F(DrawTables, ColorSchemeComesFromTheFifthField) {
    const struct {
        const char* value;
        int scheme;
    } cases[] = {{"0,0,4,12,1", 1}, {"0,0,4,12,0", 0}, {"0,0,4,12", 0},
                 {"", 0},           {"1,1,1,1,x", 0},  {"0,0,4,12,7", 7}};
    for (const auto& c : cases) EXPECT_EQ(ParseColorScheme(c.value), c.scheme) << c.value;

    std::string ini =
        ::testing::TempDir() + "drawtables_colors_" + std::to_string(::getpid()) + ".ini";
    {
        std::ofstream f(ini, std::ios::binary);
        f << "[VarnelquistSettings]\r\nColors=0,1,6,12,1\r\n";
    }
    CColorTable colors;
    InitColorTable(colors, ini.c_str());
    EXPECT_EQ(colors.m_nScheme, 1);
    EXPECT_EQ(colors.GetColor(0), RGB(255, 255, 255));
    EXPECT_EQ(colors.GetColor(19), RGB(168, 0, 33));
    EXPECT_EQ(colors.m_Background, RGB(0, 0, 0));
    EXPECT_EQ(colors.m_BackgroundBrush.color, RGB(0, 0, 0));
    EXPECT_EQ(colors.m_nSelectColor, 4);  // the indexes are the settings store's business
    std::remove(ini.c_str());

    InitColorTable(colors, (::testing::TempDir() + "no_such_settings.ini").c_str());
    EXPECT_EQ(colors.GetColor(0), RGB(0, 0, 0));
    EXPECT_EQ(colors.GetColor(25), RGB(192, 192, 192));
    EXPECT_EQ(colors.m_DottedPen, CPen(PS_DOT, 0, RGB(255, 0, 0)));
    EXPECT_EQ(colors.GetColor(-1), colors.GetColor(0));
    EXPECT_EQ(colors.GetColor(26), colors.GetColor(0));
}

TEST_F(DrawTables, RubberLinesByKindAndRestoreTheContext) {
    const POINT pts[4] = {{0, 0}, {10, 0}, {10, 10}, {0, 10}};
    const struct {
        int kind;
        int n;
        int lines;
    } cases[] = {{0, 1, 1},  {0, 2, 3}, {5, 2, 3}, {6, 1, 1}, {1, 2, 1}, {2, 2, 1},
                 {10, 2, 1}, {3, 1, 1}, {3, 2, 2}, {4, 2, 1}, {7, 2, 0}, {-1, 2, 0}};
    const CPen band(PS_DOT, 0, RGB(255, 0, 0));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        CRecordDC dc;
        dc.SelectPen(CPen(PS_SOLID, 2, RGB(1, 2, 3)));
        dc.SetROP2(R2_COPYPEN);
        dc.Clear();
        XorRubberLines(&dc, c.kind, c.n, pts, R2_NOTXORPEN, band);
        EXPECT_EQ(dc.Count("LineTo"), c.lines) << "kind " << c.kind << " n " << c.n;
        for (const CDcCall& call : dc.Of("LineTo")) EXPECT_EQ(call.args[2], R2_NOTXORPEN);
        EXPECT_EQ(dc.GetCurrentPen(), CPen(PS_SOLID, 2, RGB(1, 2, 3)));
        EXPECT_EQ(dc.GetROP2(), R2_COPYPEN);
    }
}

TEST_F(DrawTables, OutlineRoutines) {
    CRecordDC dc;
    const CPen pen(PS_SOLID, 0, RGB(0, 255, 0));
    XorRect(&dc, 1, 2, 30, 40, R2_XORPEN, pen);
    auto poly = dc.Of("Polyline");
    ASSERT_EQ(poly.size(), 1u);
    EXPECT_EQ(poly[0].args,
              (std::vector<long long>{R2_XORPEN, 5, 1, 2, 30, 2, 30, 40, 1, 40, 1, 2}));

    POINT corner[4] = {{5, 5}, {50, 5}, {0, 0}, {5, 50}};
    dc.Clear();
    XorCorner(&dc, 1, corner, R2_XORPEN, pen);
    EXPECT_EQ(dc.Count("LineTo"), 1);
    dc.Clear();
    XorCorner(&dc, 2, corner, R2_XORPEN, pen);
    EXPECT_EQ(dc.Count("LineTo"), 2);

    POINT axis[21];
    for (int i = 0; i < 21; ++i) axis[i] = POINT{i, i * 2};
    dc.Clear();
    DrawAxisMarker(&dc, axis, R2_NOTXORPEN, pen);
    // chain of 6 + 1 + 1 + chain of 6 + chain of 2 + 1
    EXPECT_EQ(dc.Count("LineTo"), 17);

    dc.SelectBrush(CBrush(RGB(9, 9, 9)));
    dc.SetROP2(R2_XORPEN);
    POINT tri[3] = {{0, 0}, {10, 0}, {0, 10}};
    dc.Clear();
    DrawFilledPolygon(&dc, 3, tri, pen, CBrush(RGB(255, 0, 0)));
    auto filled = dc.Of("Polygon");
    ASSERT_EQ(filled.size(), 1u);
    EXPECT_EQ(filled[0].args[0], R2_COPYPEN);
    EXPECT_EQ(dc.GetCurrentBrush(), CBrush(RGB(9, 9, 9)));
    EXPECT_EQ(dc.GetROP2(), R2_XORPEN);
}

TEST_F(DrawTables, EllipticArcStepsFiveDegreesFromStartToEnd) {
    CRecordDC dc;
    const CPen pen(PS_SOLID, 0, 0);
    // A quarter turn of a circle of radius 100 about (200, 200): from the right-hand point
    // towards +y (down on the screen) to the bottom point.
    XorEllipticArc(&dc, 200, 200, 300, 200, 200, 300, 100, 100, 0.0, R2_NOTXORPEN, pen);
    auto moves = dc.Of("MoveTo");
    auto lines = dc.Of("LineTo");
    ASSERT_EQ(moves.size(), 1u);
    EXPECT_EQ(moves[0].args, (std::vector<long long>{300, 200}));
    ASSERT_EQ(lines.size(), 18u);  // 90 degrees in 5-degree steps
    EXPECT_EQ(lines.back().args[0], 200);
    EXPECT_EQ(lines.back().args[1], 300);
    for (const auto& l : lines) EXPECT_GE(l.args[1], 200) << "stays in the lower half";

    // A rotated ellipse: the start lies on the rotated major axis.
    dc.Clear();
    const double quarter = 3.141592653589793 / 2;
    XorEllipticArc(&dc, 100, 100, 100, 160, 40, 100, 60, 20, quarter, R2_NOTXORPEN, pen);
    moves = dc.Of("MoveTo");
    ASSERT_EQ(moves.size(), 1u);
    EXPECT_NEAR(moves[0].args[0], 100, 1);
    EXPECT_NEAR(moves[0].args[1], 160, 1);
    lines = dc.Of("LineTo");
    ASSERT_FALSE(lines.empty());
    EXPECT_NEAR(lines.back().args[0], 80, 1);  // end at the minor axis, 20 from the centre
    EXPECT_NEAR(lines.back().args[1], 100, 1);
}

}  // namespace
