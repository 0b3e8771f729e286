// Element drawing through a recording device context: strokes, dash walks, curve steps,
// the list's passes and culling, text runs and blocks, hatch patterns and dimensions.
#include <algorithm>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "element_fixture.h"
#include "elements/arc.h"
#include "elements/dimension.h"
#include "elements/drawctx.h"
#include "elements/drawtables.h"
#include "elements/fill.h"
#include "elements/filldraw.h"
#include "elements/fonttable.h"
#include "elements/line.h"
#include "elements/polyline.h"
#include "elements/stroke.h"
#include "elements/text.h"
#include "elements/veclist.h"
#include "platform/dc_record.h"
#include "settings/appsettings.h"
#include "settings/settings.h"
#include "settings/units.h"
#include "support/putelement.h"

namespace {

using Args = std::vector<long long>;

// The strokes of a recording: "M x y" for MoveTo, "L x y" for LineTo.
std::vector<std::string> Strokes(const CRecordDC& dc) {
    // Keeps moves and lines in the order they were recorded, so a test sees where a dash ends and
    // a gap begins. Just the two coordinates are taken; the raster operation recorded with a
    // LineTo is not part of the string.
    std::vector<std::string> out;
    for (const CDcCall& c : dc.Calls()) {
        if (c.op == "MoveTo")
            out.push_back("M " + std::to_string(c.args[0]) + " " + std::to_string(c.args[1]));
        else if (c.op == "LineTo")
            out.push_back("L " + std::to_string(c.args[0]) + " " + std::to_string(c.args[1]));
    }
    return out;
}

// Common ground for the drawing tests: a recording device context, a drawing context that points
// at it, fresh settings and an empty font table. At the default scale one document unit is one
// pixel, so expected device coordinates can mostly be read off the input.
class DrawTest : public ::testing::Test {
protected:
    // The code under test reads the application's settings deep down: fresh ones for
    // each test, and the ones before put back after it.
    CAppSettingsScope m_settings;
    void SetUp() override {
        // The table is global and outlives a test, so it is emptied before and after each one.
        g_FontTable.RemoveAll();
        ctx.m_pDC = &dc;
        // Regions are made only for a view; the drawing never looks into it.
        ctx.m_pView = reinterpret_cast<CQvelView*>(&m_viewStandIn);
        ctx.m_nSelectMode = 1;  // vector mode: elements in their own colours
        // The pen a paint starts with, as the document's paint makes it.
        const CColorTable& colors = AppSettings().m_ColorTable;
        // Held in an optional because the colour has to be looked up in the fresh settings first,
        // and so that TearDown can end the scope while the device context still exists.
        paintPen_.emplace(PS_SOLID, 1, colors.GetColor(colors.m_nDefaultColor));
        LOGFONT lf;
        std::snprintf(lf.lfFaceName, sizeof lf.lfFaceName, "Face");
        font = g_FontTable.AddFont(lf);
    }
    void TearDown() override {
        paintPen_.reset();
        g_FontTable.RemoveAll();
    }
    std::optional<CDrawPenScope> paintPen_;
    CRecordDC dc{1000, 1000};
    CDrawCtx ctx;
    int font = -1;
    int m_viewStandIn = 0;
    // A preview of the test's own, inactive until a test drags.
    CDragPreview preview;
    // Declared after the preview it binds: members are built in this order and destroyed in
    // reverse, so the binding ends before the preview does.
    CDragPreviewScope boundPreview{preview};
};

}  // namespace

// ---- line types and curves ------------------------------------------------------------------

TEST_F(DrawTest, TypeOneDashesAreFiveAndAHalfAndTwoAndAHalfPixels) {
    CVecLine line;
    line.m_nLineType = 1;
    line.m_ptStart = {0, 0};
    line.m_ptEnd = {20, 0};
    // The last dash would run from 16 to 21.5 and is cut at the line's end, 20.
    ASSERT_EQ(line.Draw(&ctx), 1);
    // 5.5, 8, 13.5, 16, then the end; each step rounded with trunc(v + 0.5).
    EXPECT_EQ(Strokes(dc),
              (std::vector<std::string>{"M 0 0", "L 6 0", "M 8 0", "L 14 0", "M 16 0", "L 20 0"}))
        << dc.Dump();
}

TEST_F(DrawTest, PatternRunsOnAroundPolylineVerticesButSegmentsRestart) {
    const CDPoint pts[3] = {{0, 0}, {4, 0}, {4, 10}};
    // The walk treats the polyline as one length. After the gap it stands at y 4, the next dash
    // ends at 9.5 and is rounded to 10, and the closing move is the following gap, cut off at the
    // last vertex.
    DrawPatternPolyline(&ctx, &dc, 1, pts, 3);
    // The first dash (5.5) ends 1.5 past the corner, then a gap of 2.5 and a dash.
    EXPECT_EQ(Strokes(dc),
              (std::vector<std::string>{"M 0 0", "L 4 0", "L 4 2", "M 4 4", "L 4 10", "M 4 10"}))
        << dc.Dump();

    dc.Clear();
    CVecPolyline poly;
    poly.m_nLineType = 1;
    for (const CDPoint& p : pts) poly.AddVertex(p.x, p.y, TRUE);
    // The first segment is 4 long, shorter than a dash, so it is one solid stroke. On the second
    // the dash starts over at the corner and ends at 5.5, rounded to 6, where the continued
    // pattern above ends at 2.
    poly.Draw(&ctx);
    // The element's own segments each start the pattern afresh at their first vertex.
    EXPECT_EQ(Strokes(dc),
              (std::vector<std::string>{"M 0 0", "L 4 0", "M 4 0", "L 4 6", "M 4 8", "L 4 10"}))
        << dc.Dump();
}

TEST_F(DrawTest, DashWalkKeepsItsPhaseOutsideTheClipBox) {
    dc.IntersectClipRect(0, 0, 100, 5);
    // Empties the recording but not the clip, which the walk below still has to see.
    dc.Clear();
    const CDPoint pts[3] = {{0, 50}, {6, 50}, {6, 0}};  // the first segment lies outside
    DrawPatternPolyline(&ctx, &dc, 1, pts, 3);
    // The first dash ends at x 5.5, rounded to 6. The gap of 2.5 has used 0.5 when it meets the
    // corner, so 2 are left and the next dash starts at y 48. It ends at 42.5, rounded to 43.
    const auto s = Strokes(dc);
    // Outside: only moves; the gap cut by the corner ends 2 px up the second segment,
    // where the next dash starts.
    EXPECT_EQ(s[1], "M 6 50");
    EXPECT_EQ(s[2], "M 6 50");
    EXPECT_EQ(s[3], "M 6 48") << dc.Dump();
    EXPECT_EQ(s[4], "L 6 43") << dc.Dump();
}

TEST_F(DrawTest, CurveStepsFollowTheDeviceRadius) {
    // c = device radius * scale + 0.5 on displays.
    struct Case {
        double radius;
        double degrees;
    };
    // At scale 1 a radius of 0.5 gives c = 1 and a quarter turn. 101.5 gives exactly 102 and still
    // takes 10 degrees, while 101.6 is just past that limit and drops to 6, so the pair pins down
    // which side the limit belongs to.
    for (const Case& c :
         {Case{0.5, 90}, Case{1.5, 45}, Case{101.5, 10}, Case{101.6, 6}, Case{20000, 1}}) {
        SCOPED_TRACE(c.radius);
        EXPECT_NEAR(ArcStep(&ctx, &dc, c.radius), c.degrees * 3.141592653589793 / 180, 1e-12);
    }
    // On a printer the step is a fixed 5 degrees, here even for a radius of 0.
    dc.device().technology = DT_RASPRINTER;
    EXPECT_NEAR(ArcStep(&ctx, &dc, 0.0), 3.141592653589793 / 36, 1e-12);
    // This step shrinks with the square root of the radius: 200 times the radius makes it about 14
    // times smaller. For tiny radii it is capped at an eighth of a turn, as the last line checks.
    EXPECT_NEAR(ArcStepAngle(0.5), 0.1265, 1e-4);
    EXPECT_NEAR(ArcStepAngle(100), 0.00894, 1e-5);
    EXPECT_DOUBLE_EQ(ArcStepAngle(0.01), 3.141592653589793 / 4);
}

TEST_F(DrawTest, SmallCircleTakesFourStepsAndWideArcBoxDrawsNothing) {
    ctx.m_dScaleX = ctx.m_dScaleY = 0.25;
    CVecCircle circle;
    circle.m_ptCenter = {100, 100};
    circle.m_dRadius = 8;  // device radius 2: c = 2 * 0.25 + 0.5 = 1
    circle.Draw(&ctx);
    EXPECT_EQ(dc.Of("LineTo").size(), 4u) << dc.Dump();
    dc.Clear();
    // A box this wide is turned down as a whole, so no line at all may come out, not just a few.
    DrawArcDevice(&ctx, &dc, 0, RECT{0, 0, 131072, 131072}, 10, 0, 10, 0);
    EXPECT_EQ(dc.Of("LineTo").size(), 0u);
}

TEST_F(DrawTest, ArcWithEqualDeviceEndsDrawsNothing) {
    CVecArc arc;
    arc.m_ptCenter = {100, 100};
    arc.m_dRadius = 50;
    arc.m_ptStart = {150, 100};
    // 100.2 rounds to 100, so start and end fall on the same pixel. That must give nothing, not a
    // full circle.
    arc.m_ptEnd = {150, 100.2};
    arc.Draw(&ctx);
    EXPECT_EQ(dc.Of("LineTo").size(), 0u);
}

// An arc runs counter-clockwise on the page from its start to its end; reversed, the
// other way round. The drawn points stay on the arc's own side: a converted quarter arc
// must not show up as the other three quarters.
TEST_F(DrawTest, ArcIsDrawnCounterClockwiseOnThePageFromStartToEnd) {
    struct Case {
        CDPoint start, end;
        int reversed;
        bool lowerRightQuarter;  // else the other three quarters
    };
    // Two end points in both orders, each order with and without the reversed flag. Swapping the
    // ends and setting the flag cancel out, so the first and third case draw the same quarter.
    for (const Case& c :
         {Case{{100, 150}, {150, 100}, 0, true}, Case{{150, 100}, {100, 150}, 0, false},
          Case{{150, 100}, {100, 150}, 1, true}, Case{{100, 150}, {150, 100}, 1, false}}) {
        SCOPED_TRACE(::testing::Message()
                     << c.start.x << "," << c.start.y << " reversed " << c.reversed);
        dc.Clear();
        CVecArc arc;
        arc.m_ptCenter = {100, 100};
        arc.m_dRadius = 50;
        arc.m_ptStart = c.start;
        arc.m_ptEnd = c.end;
        arc.m_bReversed = c.reversed;
        arc.Draw(&ctx);
        const auto lines = dc.Of("LineTo");
        // Without any line, allLowerRight would keep its initial true and the quarter cases could
        // pass on an empty drawing.
        ASSERT_FALSE(lines.empty());
        // Device y grows downward, so the lower right quarter has both coordinates at 100 or more.
        // 99 allows a pixel of rounding. The other three quarters reach down to 50, well below the
        // 60 asked for.
        bool allLowerRight = true, anyUpperLeft = false;
        for (const auto& l : lines) {
            if (l.args[0] < 99 || l.args[1] < 99) allLowerRight = false;
            if (l.args[0] < 60 || l.args[1] < 60) anyUpperLeft = true;
        }
        EXPECT_EQ(allLowerRight, c.lowerRightQuarter) << dc.Dump();
        EXPECT_EQ(anyUpperLeft, !c.lowerRightQuarter) << dc.Dump();
    }
}

TEST_F(DrawTest, DamagedDashValuesStillEndTheWalk) {
    // Dash and gap both get the bad value, so no entry of the pattern could carry the walk
    // forward. A loop that merely adds them up would stand still or run backwards for good.
    for (double bad : {0.0, -3.0, -1e300}) {
        SCOPED_TRACE(bad);
        AppSettings().m_LineTypeTable.m_Pitch[1][0] = bad;
        AppSettings().m_LineTypeTable.m_Pitch[1][1] = bad;
        dc.Clear();
        DrawDashedSegment(&ctx, &dc, 1, 0, 0, 10, 0);
        // The first letter is cut off because the walk may close with either a move or a line;
        // what counts is that it ends at (10, 0).
        EXPECT_EQ(Strokes(dc).back().substr(1), " 10 0");
    }
}

TEST_F(DrawTest, ArrowUsesAPenOfItsOwnLineType) {
    CVecArrow arrow;
    arrow.m_nLineType = 2;
    arrow.m_nWidthClass = 2;  // 0.5 mm
    arrow.m_ptBarb1 = {0, 0};
    arrow.m_ptTip = {10, 5};
    arrow.m_ptBarb2 = {0, 10};
    ctx.m_dScaleX = ctx.m_dScaleY = 4.0;
    arrow.Draw(&ctx);
    // Remembers the latest pen selected before the first stroke. Selections after it, such as
    // putting an old pen back, do not count.
    CPen stroking;
    for (const CDcCall& c : dc.Calls()) {
        if (c.op == "LineTo") break;
        if (c.op == "SelectPen")
            stroking = CPen(int(c.args[0]), int(c.args[1]), COLORREF(c.args[2]));
    }
    // The width class of 0.5 mm would make 2 pixels at this scale, but the expected width is 0.
    // GDI draws a dotted pen wider than one pixel as a solid one.
    EXPECT_EQ(stroking, CPen(PS_DOT, 0, RGB(0, 0, 0))) << dc.Dump();
    EXPECT_EQ(Strokes(dc), (std::vector<std::string>{"M 40 20", "L 0 0", "M 40 20", "L 0 40"}));
}

TEST_F(DrawTest, DragPreviewCarriesPointsAndKeepsCircleRadius) {
    // The fixture has bound its own preview, so this changes no state that outlives the test.
    CDragPreview& pv = DragPreview();
    pv.m_bActive = 1;
    pv.m_ptOrigin = {0, 0};
    pv.m_ptTarget = {100, 0};
    // A point p is carried to target + scale * (p - origin): x 0 lands on 100 and x 10 on 100 + 2
    // * 10 = 120.
    pv.m_dScale = 2.0;
    CVecLine line;
    line.m_ptStart = {0, 0};
    line.m_ptEnd = {10, 0};
    line.Draw(&ctx);
    EXPECT_EQ(Strokes(dc), (std::vector<std::string>{"M 100 0", "L 120 0"}));
    // Drawing the same thing twice with this raster operation restores the pixels, which is how a
    // preview can be wiped off again.
    EXPECT_EQ(dc.Of("LineTo")[0].args[2], R2_NOTXORPEN);
    dc.Clear();
    CVecCircle circle;
    circle.m_ptCenter = {10, 50};
    circle.m_dRadius = 5;
    circle.Draw(&ctx);
    int minX = 1 << 30, maxX = -(1 << 30);
    for (const CDcCall& c : dc.Of("LineTo")) {
        minX = std::min<int>(minX, static_cast<int>(c.args[0]));
        maxX = std::max<int>(maxX, static_cast<int>(c.args[0]));
    }
    EXPECT_EQ(minX, 115);  // centre 120, radius 5 unscaled
    EXPECT_EQ(maxX, 125);
}

// ---- the list ---------------------------------------------------------------------------------

namespace {
// Makes a horizontal line whose y doubles as its name in the recordings. The tests hand the
// pointer to Put and do not delete it.
CVecLine* NewLine(double y, int layer, bool selected) {
    auto* l = new CVecLine;
    l->m_ptStart = {0, y};
    l->m_ptEnd = {10, y};
    l->m_nLayer = layer;
    if (selected) l->m_nFlags = kElemSelected;
    return l;
}
// A solid line begins with a single MoveTo, so the y values name the drawn lines in drawing order.
std::vector<long long> DrawnRows(const CRecordDC& dc) {
    std::vector<long long> ys;
    for (const CDcCall& c : dc.Of("MoveTo")) ys.push_back(c.args[1]);
    return ys;
}
}  // namespace

TEST_F(DrawTest, ListDrawsActiveLayerLastAndOnlyItsPass) {
    CVecList list;
    Put(list, NewLine(10, 0, false));
    Put(list, NewLine(20, 1, false));
    Put(list, NewLine(30, 1, true));
    // Indexed by layer, nonzero meaning visible. The context keeps a pointer to this array, so
    // clearing an entry further down takes effect without setting it again.
    int flags[2] = {1, 1};
    ctx.m_pLayerFlags = flags;
    ctx.m_nLayerFlagCount = 2;
    ctx.m_nActiveLayer = 0;
    ASSERT_EQ(list.Draw(&ctx), 1);
    // Row 10 was put in first but lies on the active layer, so it comes last and on top. The
    // selected row 30 waits for the pass after this one.
    EXPECT_EQ(DrawnRows(dc), (std::vector<long long>{20, 10}));
    dc.Clear();
    // This pass draws the selected elements and leaves out the rest.
    ctx.m_nSelectPass = 1;
    list.Draw(&ctx);
    EXPECT_EQ(DrawnRows(dc), (std::vector<long long>{30}));
    dc.Clear();
    flags[1] = 0;
    ctx.m_nSelectPass = 0;
    list.Draw(&ctx);
    EXPECT_EQ(DrawnRows(dc), (std::vector<long long>{10}));
}

TEST_F(DrawTest, ListCullsOnScreenButNeverInPrint) {
    CVecList list;
    Put(list, NewLine(10, 0, false));
    Put(list, NewLine(500, 0, false));
    // Makes the drawing compare each element's box with the visible rectangle set next.
    ctx.m_bAllVisible = 0;
    ctx.m_rcVisibleDoc = CDRect(0, 0, 100, 10 - 0.5e-6);  // touches the first within 1e-6
    list.Draw(&ctx);
    EXPECT_EQ(DrawnRows(dc), (std::vector<long long>{10}));
    // A culled element is marked as not drawn, so the mark tells what is on the screen.
    EXPECT_EQ(list.GetAt(1)->m_bDrawn, 0);
    dc.Clear();
    // The visible rectangle is unchanged and still excludes row 500, yet on a printer it has no
    // say.
    dc.device().technology = DT_RASPRINTER;
    list.Draw(&ctx);
    EXPECT_EQ(DrawnRows(dc), (std::vector<long long>{10, 500}));
    dc.Clear();
    dc.device().technology = DT_RASDISPLAY;
    auto* dim = new CVecDimension;  // gives no box, so it is never culled
    dim->m_ptMeasure1 = {200, 300};
    dim->m_ptMeasure2 = {230, 300};
    dim->m_ptPlace = {215, 310};
    Put(list, dim);
    // The measured points lie at y 300, far outside the visible rectangle, so the value's text
    // shows that the dimension was not culled.
    list.Draw(&ctx);
    EXPECT_EQ(dc.Of("TextOut").size(), 1u);
    dc.Clear();
    ctx.m_bAllVisible = 1;
    list.Draw(&ctx);
    EXPECT_EQ(dc.Of("TextOut").size(), 1u);
    EXPECT_EQ(list.GetAt(1)->m_bDrawn, 1);
}

TEST_F(DrawTest, DragPreviewDrawsEverythingAndKeepsTheDrawnMarks) {
    CVecList list;
    Put(list, NewLine(10, 0, false));
    Put(list, NewLine(500, 0, false));
    // Neither 0 nor 1, so the 1 expected after drawing must have been written by this draw.
    list.GetAt(1)->m_bDrawn = 7;
    ctx.m_bAllVisible = 0;
    ctx.m_rcVisibleDoc = CDRect(0, 0, 100, 20);
    // While a preview is active, elements appear away from their stored places, so those places
    // cannot tell what is visible. Row 500 is drawn although the rectangle ends at 20.
    DragPreview().m_bActive = 1;
    list.Draw(&ctx);
    EXPECT_EQ(DrawnRows(dc), (std::vector<long long>{10, 500}));
    EXPECT_EQ(list.GetAt(1)->m_bDrawn, 1);
    list.GetAt(0)->m_nFlags = kElemSelected;  // not in this pass: keeps its mark
    list.GetAt(0)->m_bDrawn = 5;
    list.Draw(&ctx);
    EXPECT_EQ(list.GetAt(0)->m_bDrawn, 5);
}

TEST_F(DrawTest, GuidelinesDrawOnDisplaysInBothPassesOnly) {
    CVecList list;
    auto* g = new CVecCLine;
    g->m_ptEnd = {10, 0};
    g->m_nLayer = 1;
    Put(list, g);
    int flags[2] = {1, 0};
    ctx.m_pLayerFlags = flags;
    // The guideline's layer has a flag of 0 and still a single call strokes it twice.
    list.Draw(&ctx);
    EXPECT_EQ(dc.Of("LineTo").size(), 2u);
    dc.Clear();
    dc.device().technology = DT_RASPRINTER;
    list.Draw(&ctx);
    EXPECT_EQ(dc.Of("LineTo").size(), 0u);
    dc.Clear();
    // The device is still a printer here, and the export draws no guideline either.
    list.DrawToDC(&ctx, FALSE, FALSE, FALSE);
    EXPECT_EQ(dc.Of("LineTo").size(), 0u);
}

TEST_F(DrawTest, ExportDrawsBlackAndSplitsTextsFromTheRest) {
    CVecList list;
    auto* l = NewLine(10, 0, false);
    l->m_nColor = 2;  // red on screen
    Put(list, l);
    auto* t = new CVecText;
    t->m_strText = "A";
    t->m_dHeight = 5;
    t->m_ptDir = {1, 0};
    t->m_ptPos = {0, 50};
    Put(list, t);
    // The second of the three flags selects what is exported: FALSE gives everything but the
    // texts, TRUE below gives the texts alone.
    list.DrawToDC(&ctx, FALSE, FALSE, FALSE);
    EXPECT_EQ(dc.Of("TextOut").size(), 0u);
    ASSERT_EQ(dc.Of("LineTo").size(), 1u);
    EXPECT_EQ(dc.GetCurrentPen().color, RGB(0, 0, 0));
    // The third argument is the pen's colour. It must be black for every pen selected, not just
    // for the one left at the end.
    for (const CDcCall& c : dc.Of("SelectPen")) EXPECT_EQ(c.args[2], 0) << dc.Dump();
    // The export flag is taken back after the call; left set, it would carry over into the next
    // drawing with this context.
    EXPECT_EQ(ctx.m_bExport, 0);
    dc.Clear();
    list.DrawToDC(&ctx, FALSE, TRUE, FALSE);
    EXPECT_EQ(dc.Of("LineTo").size(), 0u);
    ASSERT_EQ(dc.Of("TextOut").size(), 1u);
    EXPECT_EQ(dc.Of("SetBkColor")[0].args[0], RGB(0, 0, 0));
    EXPECT_EQ(dc.Of("SetTextColor")[0].args[0], RGB(255, 255, 255));
}

// ---- text ----------------------------------------------------------------------------------

TEST_F(DrawTest, TwoLineTextHasItsLineBottomsAtEightyAndAHundred) {
    // The bytes F0 C5 break the line. The literal is split after them because a hex escape
    // swallows all hex digits that follow, and the letter c is one.
    DrawTextBlock(&dc,
                  CString("ab\xF0\xC5"
                          "c"),
                  100, 100, CDPoint(1, 0), font, 20);
    const auto out = dc.Of("TextOut");
    ASSERT_EQ(out.size(), 2u) << dc.Dump();
    // The given position belongs to the last line, so the first one sits one height of 20 above
    // it.
    EXPECT_EQ(out[0].args, (Args{100, 80}));
    EXPECT_EQ(out[0].text, CString("ab"));
    EXPECT_EQ(out[1].args, (Args{100, 100}));
    EXPECT_EQ(dc.GetTextAlign(), static_cast<UINT>(TA_LEFT | TA_TOP));  // restored
}

TEST_F(DrawTest, RunSplitting) {
    struct Case {
        const char* text;
        int lines;
        std::vector<int> flags;
    };
    // Reading the flags side by side: 0x0008 appears on a run that follows a line break. An empty
    // line counts as a line but gives no run, so the second case has three lines and two runs.
    const Case cases[] = {
        {"x\xF0\xC3"
         "2\xF0\xC6\xF0\xC4"
         "1",
         1,
         {0x0101, 0x0301, 0x0521}},
        {"a\n\nb", 3, {0x0101, 0x0109}},
        {"a\xF0\xCA"
         "b\xF0\xC5"
         "c",
         2,
         {0x0101, 0x1101, 0x1109}},  // styles survive F0 C5
        {"a\xF0\xCB"
         "b\nc",
         2,
         {0x0101, 0x2101, 0x0109}},     // but not newline bytes
        {"\x82\xF0\xC5", 1, {0x0101}},  // a trail byte F0 is part of its character
        {"", 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        CStringArray runs;
        EXPECT_EQ(SplitTextSegments(CString(c.text), &runs), c.lines);
        std::vector<int> flags;
        // The flags are read back from the run's own string, so a run can be passed on without a
        // second array beside it.
        for (int i = 0; i < runs.GetSize(); ++i) flags.push_back(RunFlags(runs.GetAt(i)));
        EXPECT_EQ(flags, c.flags);
    }
}

TEST_F(DrawTest, StackedSmallRunsStartAtTheSamePoint) {
    // Recording metrics: cells |height| high, each byte half as wide.
    DrawTextBlock(&dc,
                  CString("x\xF0\xC3"
                          "2\xF0\xC6\xF0\xC4"
                          "1"),
                  100, 100, CDPoint(1, 0), font, 20);
    const auto out = dc.Of("TextOut");
    ASSERT_EQ(out.size(), 3u);
    // The x is 10 wide, which puts the first small run at 110. The second must not move on by the
    // 5 of the first, or the two would stand side by side and not stacked.
    EXPECT_EQ(out[1].args, (Args{110, 90}));         // raised by half the height
    EXPECT_EQ(out[2].args, (Args{110, 100}));        // on the base line, same start
    EXPECT_EQ(dc.Of("SelectFont")[1].args[0], -10);  // the small font: half the height

    dc.Clear();
    DrawTextBlock(&dc, CString("a\n\nb"), 0, 100, CDPoint(1, 0), font, 20);
    const auto two = dc.Of("TextOut");
    ASSERT_EQ(two.size(), 2u);
    EXPECT_EQ(two[0].args, (Args{0, 60}));  // two line heights above the position
    EXPECT_EQ(two[1].args, (Args{0, 80}));
}

TEST_F(DrawTest, MeasureTextUsesTheWWPitchAndFullSizeForQuarterRaised) {
    CVecText t;
    t.m_ptDir = {1, 0};
    int size[2];
    t.m_strText = "abcd";
    // Returns the number of lines and writes width and height into the array. Four bytes of 10
    // make the width of 40.
    EXPECT_EQ(t.MeasureText(&dc, 20, size), 1);
    EXPECT_EQ(size[0], 40);
    EXPECT_EQ(size[1], 20);
    t.m_strText =
        "a\xF0\xC5"
        "b\xF0\xC5"
        "c";
    EXPECT_EQ(t.MeasureText(&dc, 20, size), 3);
    EXPECT_EQ(size[1], 60);
    t.m_strText =
        "ab\xF0\xC8"
        "cd";
    t.MeasureText(&dc, 20, size);
    // After F0 C8 the second pair still counts at full size: 20 + 20. After F0 C3 below it counts
    // at half size, 20 + 10 = 30.
    EXPECT_EQ(size[0], 40);
    t.m_strText =
        "ab\xF0\xC3"
        "cd";
    t.MeasureText(&dc, 20, size);
    EXPECT_EQ(size[0], 30);
    t.m_strText = "";
    // The array still holds 30 from the call before, so the 0 checked next must have been written
    // even though there is nothing to measure.
    EXPECT_EQ(t.MeasureText(&dc, 20, size), 0);
    EXPECT_EQ(size[0], 0);
}

TEST_F(DrawTest, TinyTextIsDrawnTwoPixelsHigh) {
    CVecText t;
    t.m_strText = "a";
    t.m_ptDir = {1, 0};
    t.m_dHeight = 0.1;
    t.Draw(&ctx);
    ASSERT_FALSE(dc.Of("SelectFont").empty());
    // The height of 0.1 would round to 0, which GDI takes as a request for its default height, so
    // tiny text would come out large. The sign is negative because GDI reads negative heights as
    // character heights.
    EXPECT_EQ(dc.Of("SelectFont")[0].args[0], -2);
}

TEST_F(DrawTest, LineBreakConversionAndPointInTriangle) {
    // Ends with a line break on purpose: the trailing one has to survive the way there and back as
    // well.
    const CString edited("a\r\nb\r\n");
    EXPECT_EQ(TextToInternal(edited), CString("a\xF0\xC5"
                                              "b\xF0\xC5"));
    EXPECT_EQ(TextFromInternal(TextToInternal(edited)), edited);
    const CDPoint a(0, 0), b(10, 0), c(0, 10);
    // Points on an edge or a corner count as inside. The last point lies on the line through a and
    // b but beyond b, so being level with an edge is not enough.
    EXPECT_TRUE(PointInTriangle(a, b, c, CDPoint(5, 0)));
    EXPECT_TRUE(PointInTriangle(a, b, c, CDPoint(10, 0)));
    EXPECT_TRUE(PointInTriangle(a, b, c, CDPoint(2, 2)));
    EXPECT_FALSE(PointInTriangle(a, b, c, CDPoint(12, 0)));
}

// ---- fills ----------------------------------------------------------------------------------

namespace {
// Closes the outline by repeating the first corner as a fifth point. The edge goes to the fill
// through AddEdge; the tests do not delete it.
CFillEdge* Square(double x1, double y1, double x2, double y2, int kind) {
    auto* e = new CFillEdge;
    e->SetKind(kind);
    e->AddPoint(x1, y1);
    e->AddPoint(x2, y1);
    e->AddPoint(x2, y2);
    e->AddPoint(x1, y2);
    e->AddPoint(x1, y1);
    return e;
}
}  // namespace

TEST_F(DrawTest, HatchLinesStartOneSpacingInsideTheStartCorner) {
    CVecFill fill;
    fill.AddEdge(Square(0, 0, 30, 30, 1));
    // Angle, then spacing. At 0 degrees the rows are counted from the side at y 30 and begin one
    // spacing in: 20, 10, 0. Turned by 180 degrees they are counted from y 0: 10, 20, 30.
    const double zero[2] = {0, 10};
    fill.DrawHatch(&ctx, 1, zero);
    std::vector<long long> ys;
    for (const CDcCall& c : dc.Of("MoveTo")) ys.push_back(c.args[1]);
    EXPECT_EQ(ys, (std::vector<long long>{20, 10, 0})) << dc.Dump();
    // Hatch lines may run past the outline, so a clip is set before them and has to be gone again
    // when the call returns.
    ASSERT_EQ(dc.Of("SelectClipRgn").size(), 2u);
    EXPECT_EQ(dc.Of("SelectClipRgn")[1].args[0], 0);  // the clip is removed afterwards

    dc.Clear();
    const double flipped[2] = {180, 10};
    fill.DrawHatch(&ctx, 1, flipped);
    ys.clear();
    for (const CDcCall& c : dc.Of("MoveTo")) ys.push_back(c.args[1]);
    EXPECT_EQ(ys, (std::vector<long long>{10, 20, 30})) << dc.Dump();
}

TEST_F(DrawTest, PairedAndTripleLinesSpacings) {
    CVecFill fill;
    fill.AddEdge(Square(0, 0, 100, 30, 3));
    // Angle, spacing and the distance within a group. The spacing runs from the last line of one
    // group to the first of the next: 20 and 17, then 17 - 10 = 7 and 4.
    const double paired[3] = {0, 10, 3};
    fill.DrawHatch(&ctx, 3, paired);
    std::vector<long long> ys;
    for (const CDcCall& c : dc.Of("MoveTo")) ys.push_back(c.args[1]);
    EXPECT_EQ(ys, (std::vector<long long>{20, 17, 7, 4})) << dc.Dump();
    dc.Clear();
    // The kind passed here decides the pattern, not the 3 stored in the edge. Three lines make a
    // group: 20, 17, 14, then 14 - 10 = 4 and 1; the next would be -2, outside the square.
    fill.DrawHatch(&ctx, 14, paired);
    ys.clear();
    for (const CDcCall& c : dc.Of("MoveTo")) ys.push_back(c.args[1]);
    EXPECT_EQ(ys, (std::vector<long long>{20, 17, 14, 4, 1})) << dc.Dump();
}

TEST_F(DrawTest, PatternValuesThatWouldNeverEndDrawNothing) {
    CVecFill fill;
    fill.AddEdge(Square(0, 0, 30, 30, 1));
    struct Case {
        int kind;
        std::vector<double> block;
    };
    const Case cases[] = {
        {1, {0, 0}},         {1, {45, -5}},          {2, {45, 135, 10, 0}},
        {3, {0, 10, 0}},     {14, {0, -1, 3}},       {8, {0, 0}},
        {10, {0, 0, 1.6}},   {12, {0, 0, 28, 2, 2}}, {13, {0, 18, 28, -28, 2}},
        {10, {0, 1.6, 0.5}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        dc.Clear();
        // The block goes in as a bare pointer without a length, so a new row must supply as many
        // values as its kind reads.
        fill.DrawHatch(&ctx, c.kind, c.block.data());
        // Reaching this line already shows that the loops came to an end; the bound also catches
        // those that end only after an enormous number of lines.
        EXPECT_LT(dc.Of("LineTo").size(), 300000u);
    }
}

TEST_F(DrawTest, JaggedLinesInATinyRegionHalveUntilSomethingIsDrawn) {
    CVecFill fill;
    fill.AddEdge(Square(0, 0, 3, 3, 9));
    // This kind takes no parameters, hence the null pointer. The square of 3 by 3 is too small for
    // the pattern at its normal size.
    fill.DrawHatch(&ctx, 9, nullptr);
    EXPECT_GT(dc.Of("LineTo").size(), 0u);
    dc.Clear();
    CVecFill flat;  // no area: nothing can ever be drawn, but the passes end
    flat.AddEdge(Square(0, 5, 30, 5, 9));
    flat.DrawHatch(&ctx, 9, nullptr);
    flat.DrawHatch(&ctx, 11, nullptr);
    SUCCEED();
}

TEST_F(DrawTest, BlendColourAndTintedFill) {
    // The percentage weighs the first colour and the result is cut off, not rounded: 255 * 0.99999
    // = 254.997 becomes 254. At 25, black over (200, 100, 0) leaves three quarters of the second
    // colour, (150, 75, 0).
    EXPECT_EQ(BlendColour(RGB(255, 255, 255), RGB(0, 0, 0), 99.999, 1), RGB(254, 254, 254));
    EXPECT_EQ(BlendColour(RGB(255, 255, 255), RGB(255, 0, 0), 50, 1), RGB(255, 127, 127));
    EXPECT_EQ(BlendColour(RGB(0, 0, 0), RGB(200, 100, 0), 25, 1), RGB(150, 75, 0));
    EXPECT_EQ(BlendColour(RGB(100, 0, 200), RGB(0, 100, 0), 50, 0), RGB(50, 50, 100));

    CVecFill fill;
    fill.m_nColor = 0;
    fill.AddEdge(Square(10, 10, 20, 20, 15));
    // The first parameter is the tint's percentage. 100 gives the same 254 as 99.999 above, not
    // the full 255.
    fill.m_ppEdges[0]->m_pParams[0] = 100;
    fill.Draw(&ctx);
    const auto fills = dc.Of("FillRect");
    ASSERT_EQ(fills.size(), 1u) << dc.Dump();
    // The painted rectangle reaches 2 pixels beyond the square of 10 to 20 on every side.
    EXPECT_EQ(fills[0].args, (Args{8, 8, 22, 22, RGB(254, 254, 254)}));
    dc.Clear();
    fill.m_nFlags = kElemSelected;  // a selected tint is solid in the selection colour
    fill.Draw(&ctx);
    EXPECT_EQ(dc.Of("FillRect").at(0).args[4], RGB(0, 255, 0));
}

TEST_F(DrawTest, TintedFillDrawsTheLastRasterRunsOverItself) {
    // Static, so that the lambda below can use the arrays without a capture and the pointers it
    // returns stay valid after it ends.
    static const POINT starts[2] = {{12, 15}, {13, 16}};
    static const POINT ends[2] = {{18, 15}, {14, 16}};
    static const COLORREF colors[2] = {RGB(0, 0, 0), RGB(0, 255, 0)};
    ctx.m_pRasterRuns = [] {
        CRasterRunView v;
        v.count = 2;
        v.starts = starts;
        v.ends = ends;
        v.colors = colors;
        return v;
    };
    CVecFill fill;
    fill.m_nColor = 6;  // blue
    fill.AddEdge(Square(10, 10, 20, 20, 15));
    ctx.m_bHasRaster = 1;
    fill.Draw(&ctx);
    const auto lines = dc.Of("LineTo");
    ASSERT_EQ(lines.size(), 2u) << dc.Dump();
    // GDI leaves out the end point of a LineTo, so a run ending at pixel 18 has to be drawn to 19.
    EXPECT_EQ(lines[0].args[0], 19);  // the run's last pixel included
    std::vector<long long> penColours;
    for (const CDcCall& c : dc.Of("SelectPen")) penColours.push_back(c.args[2]);
    // Black blended half with blue, then the marker green as it is.
    EXPECT_NE(std::find(penColours.begin(), penColours.end(), RGB(0, 0, 127)), penColours.end());
    EXPECT_NE(std::find(penColours.begin(), penColours.end(), RGB(0, 255, 0)), penColours.end());
}

TEST_F(DrawTest, InnerBoundaryOfTheSameKindIsAHole) {
    CVecFill fill;
    fill.AddEdge(Square(0, 0, 30, 30, 0));
    fill.AddEdge(Square(10, 10, 20, 20, 0));
    fill.Draw(&ctx);
    const auto clips = dc.Of("SelectClipRgn");
    ASSERT_FALSE(clips.empty());
    // Two edges of one kind are painted together in a single fill; a fill for each would cover the
    // hole.
    EXPECT_EQ(dc.Of("FillRect").size(), 1u);
    // A region of two polygons under exclusive-or was the clip when the fill ran.
    CRgn outer, inner, both;
    const POINT a[4] = {{0, 0}, {30, 0}, {30, 30}, {0, 30}};
    const POINT b[4] = {{10, 10}, {20, 10}, {20, 20}, {10, 20}};
    outer.CreatePolygonRgn(a, 4, ALTERNATE);
    inner.CreatePolygonRgn(b, 4, ALTERNATE);
    // (15, 15) lies in both squares and cancels out, while (5, 5) lies in the outer one alone and
    // stays.
    both.CombineRgn(outer, inner, RGN_XOR);
    EXPECT_FALSE(both.PtInRegion(15, 15));
    EXPECT_TRUE(both.PtInRegion(5, 5));
    // The hole does not change the clip's extent, which still runs from 0 to 30.
    EXPECT_EQ(clips[0].args[2], 0);
    EXPECT_EQ(clips[0].args[4], 30);
}

// ---- dimensions ------------------------------------------------------------------------------

TEST_F(DrawTest, HorizontalDimensionStrokesAndValue) {
    // The rectangle's left and top are where the document's origin lands. At 500 the negative y
    // values stay on positive device coordinates: y -12 at scale 10 comes to 500 - 120 = 380.
    ctx.m_rcDevice = RECT{500, 500, 0, 0};
    ctx.m_dScaleX = ctx.m_dScaleY = 10.0;
    AppSettings().m_nCurLineType = 0;
    AppSettings().m_nDisplayUnit = UNIT_MM;
    CVecDimension dim;
    dim.m_ptMeasure1 = {0, 0};
    dim.m_ptMeasure2 = {30, 0};
    dim.m_ptPlace = {15, -10};
    dim.m_nMode = 0;
    ASSERT_EQ(dim.Draw(&ctx), 1);
    // Expected points go through the context's own mapping, so the rounding is not worked out a
    // second time here.
    auto dev = [&](double x, double y) {
        const POINT p = ctx.DocToDevicePoint(CDPoint(x, y));
        return std::to_string(p.x) + " " + std::to_string(p.y);
    };
    const auto s = Strokes(dc);
    ASSERT_GE(s.size(), 10u) << dc.Dump();
    // The place lies 10 toward smaller y, so the extension line starts after the gap at -2 and
    // overshoots the dimension line to -12.
    EXPECT_EQ(s[0], "M " + dev(0, -2));
    EXPECT_EQ(s[1], "L " + dev(0, -12));
    EXPECT_EQ(s[2], "M " + dev(30, -2));
    EXPECT_EQ(s[3], "L " + dev(30, -12));
    EXPECT_EQ(s[4], "M " + dev(0, -10));
    EXPECT_EQ(s[5], "L " + dev(30, -10));
    EXPECT_EQ(s[6], "M " + dev(30, -10));  // the arrowhead's barbs start at the end
    EXPECT_EQ(s[8], "M " + dev(30, -10));
    const auto text = dc.Of("TextOut");
    ASSERT_EQ(text.size(), 1u);
    EXPECT_EQ(text[0].text, CString("30.000000"));
    // Drawing also stores the measured length in the element, where GetResizeOffset is given it
    // later.
    EXPECT_DOUBLE_EQ(dim.m_dLength, 30.0);
}

TEST_F(DrawTest, DimensionGapsValueUnitsAndResize) {
    AppSettings().m_DimensionStyle.m_dDistance = 2.7;
    CVecDimension dim;
    dim.m_ptMeasure1 = {0, 0};
    dim.m_ptMeasure2 = {30, 0.4};
    dim.m_ptPlace = {15, 10};
    ctx.m_rcDevice = RECT{100, 100, 0, 0};
    dim.Draw(&ctx);
    const auto s = Strokes(dc);
    EXPECT_EQ(s[0], "M 100 102");  // gap 2 (whole millimetres)
    dc.Clear();
    // A gap of 2 would begin beyond the dimension line itself, so it is dropped.
    dim.m_ptPlace = {15, 0.6};
    dim.Draw(&ctx);
    EXPECT_EQ(Strokes(dc)[0], "M 100 100");  // 0.6 mm from the line: no gap

    AppSettings().m_nDisplayUnit = UNIT_PIXEL;
    // 254 dots per inch over 25.4 mm make 10 per mm, so 30 mm measure 300 pixels.
    AppSettings().m_dDefaultResolution = 254.0;  // 10 dots per mm
    dc.Clear();
    dim.m_ptMeasure2 = {30, 0};
    // Strokes nothing and writes nothing, but still updates the length the resizing below starts
    // from.
    dim.DrawInWindow(&ctx);
    EXPECT_EQ(Strokes(dc).size(), 0u);
    EXPECT_EQ(dc.Of("TextOut").size(), 0u);
    EXPECT_NEAR(dim.m_dLength, 300.0, 1e-3);

    CDPoint off;
    dim.GetResizeOffset(&off, dim.m_dLength);
    EXPECT_TRUE(PointNear(off, CDPoint(0, 0)));
    // The offset is the measured stretch times the growth: (600 / 300 - 1) * 30 = 30, in document
    // units although the lengths are in pixels.
    dim.GetResizeOffset(&off, dim.m_dLength * 2);
    EXPECT_TRUE(PointNear(off, CDPoint(30, 0), 1e-6));
    dim.m_dLength = 0.0;  // the two points coincided when measured
    // With an old length of 0 there is no ratio to form, so the answer must be no movement and not
    // a division by zero.
    dim.GetResizeOffset(&off, 5.0);
    EXPECT_TRUE(PointNear(off, CDPoint(0, 0)));
}

TEST_F(DrawTest, VerticalDimensionTextReadsUpward) {
    CVecDimension dim;
    dim.m_nMode = 1;
    dim.m_ptMeasure1 = {0, 0};
    dim.m_ptMeasure2 = {0, 30};
    dim.m_ptPlace = {10, 15};
    ctx.m_rcDevice = RECT{100, 100, 0, 0};
    dim.Draw(&ctx);
    const auto fonts = dc.Of("SelectFont");
    bool upward = false;
    // The third recorded argument is the font's angle in tenths of a degree, and 900 turns the
    // text to read upward. Any selection may match, since selecting another font afterwards is
    // recorded as well.
    for (const CDcCall& f : fonts) upward = upward || f.args[2] == 900;
    EXPECT_TRUE(upward) << dc.Dump();
}
