// The dimension builder on points given by hand: for every kind, the measured value, the
// elements in their order, the extension and dimension lines' ends, the arrow tips and
// where the text sits and which way it reads, each worked out from the dimension style
// (2 mm gap and overshoot, 5 mm arrows at 20 degrees, balloons of 10 mm) and a text of
// 4 mm whose width, without a view to measure it, is half its height a byte.
#include "elements/construct/dimensionparts.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "elements/arc.h"
#include "elements/line.h"
#include "elements/text.h"
#include "geometry/geometry.h"
#include "settings/appsettings.h"

namespace {

// One-letter names keep the expected type lists of the table short enough to compare item by item
// with the builder's output.
constexpr int L = kVecLine, T = kVecText, A = kVecArc, C = kVecCircle;
constexpr double kPiHere = std::numbers::pi;
// Plain const, since std::sqrt need not be usable in a constant expression.
const double kRoot2 = std::sqrt(2.0);

::testing::AssertionResult Near(const CDPoint& got, const CDPoint& want) {
    // Each axis has its own absolute tolerance. The comparisons are strict and a NaN fails them,
    // so a coordinate spoilt by a division by zero ends in the failure below and not in a match.
    if (std::fabs(got.x - want.x) < 1e-9 && std::fabs(got.y - want.y) < 1e-9)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << "(" << got.x << ", " << got.y << ") instead of (" << want.x << ", " << want.y << ")";
}

// One expected line. The index counts into parts.items, and the direction matters: the dimension
// line of the vertical case must run from (80, 90) to (80, 30), not the other way.
struct Segment {
    int index;
    CDPoint start, end;
};

// One row of the table: the input, the value MeasureDimension must give, and what BuildDimension
// must leave in its parts.
struct Case {
    const char* name;
    CDimensionInput in;
    double value;
    std::vector<int> types;
    // Groups the kinds by layout: 0 for those with two extension lines, 1 for radius and chamfer,
    // 2 for diameter, 3 for leader, 4 for balloon and marker.
    int shape;
    // How many elements the builder left out. A balloon without its leader gives 3: two barbs and
    // the leader line itself.
    int omitted;
    // Need not name every line. Barbs are covered by the tips, and the leader that ends at its
    // bend lists just item 1, which is stretched by 0.01 so that the text has a direction.
    std::vector<Segment> lines;
    // Where the arrows' barbs start: the item index of each first barb (its pair follows).
    std::vector<std::pair<int, CDPoint>> tips;
    // The position is where the text starts, half its width back from its centre. "10" is 4 wide,
    // so a centre at (90, 60) gives (88, 60). The chamfer's text instead ends flush with its line:
    // it starts at y 34 and runs 4 upward to 30. In the balloon, y 42 is the centre's 40 plus half
    // the text height.
    CDPoint textPos, textDir;
};

// Sets what the straight kinds need; the other fields keep the defaults of CDimensionInput.
CDimensionInput Input(int kind, CDPoint first, CDPoint second, CDPoint place) {
    CDimensionInput in;
    in.kind = kind;
    in.first = first;
    in.second = second;
    in.place = place;
    return in;
}

// For the kinds that turn about a centre. The angle cases pass a radius of 0 and still expect an
// arc through the place, so that arc's radius must come from the distance between place and
// centre.
CDimensionInput Round(int kind, CDPoint centre, double radius, CDPoint first, CDPoint second,
                      CDPoint place) {
    CDimensionInput in = Input(kind, first, second, place);
    in.centre = centre;
    in.radius = radius;
    return in;
}

// A chamfer is measured on a line, so first and second stay empty. The line of length 10 in the
// table gives 10 / sqrt(2) = 5 * sqrt(2), the leg of a 45 degree chamfer.
CDimensionInput Chamfer(CDPoint s, CDPoint e, CDPoint place) {
    CDimensionInput in = Input(kDimChamfer, {}, {}, place);
    in.lineStart = s;
    in.lineEnd = e;
    return in;
}

// Leaves fit unset, so the builder falls back to its estimate: two bytes at half of 4 each make
// "10" 4 wide.
CDimensionText Text(const char* s) {
    CDimensionText t;
    t.text = s;
    t.height = 4;
    return t;
}

// Runs every row through measuring and then building. The type list is compared before anything
// else in the parts, because the casts and indices after it rely on that order.
TEST(DimensionParts, EveryKindOnHandWorkedPoints) {
    const double r45 = 30 * kRoot2;               // the angle's arc through (130, 50)
    // An extension line leaves (120, 80) along (1, -1) and stops on the circle of radius 30 about
    // (100, 80). So (20 + s)^2 + s^2 = 900, which gives s^2 + 20s = 250 and s = sqrt(350) - 10,
    // about 8.71. The line from (100, 60) gives the same equation.
    const double s = std::sqrt(350.0) - 10;       // the arc length's extension lines run s along (1, -1)
    // The point 30 from the centre at 45 degrees, so the arc length's arc gets radius 30 while the
    // measured arc has 20.
    const CDPoint arcMiddle(100 + 30 / kRoot2, 80 - 30 / kRoot2);
    // The aligned row as an example: the direction is (0.6, 0.8) and its normal (0.8, -0.6). The
    // place (40, 20) lies 40 * 0.8 - 20 * 0.6 = 20 along that normal, so the dimension line starts
    // at (16, -12). The extension line begins 2 out, at (1.6, -1.2), and ends 22 out, at (17.6,
    // -13.2). The line's middle is (31, 8), and 2 back from it the text starts at (29.8, 6.4).
    const Case cases[] = {
        {"horizontal of a diagonal",
         Input(kDimHorizontal, {40, 100}, {140, 120}, {90, 60}),
         100,
         {L, L, L, L, L, L, L, T},
         0,
         0,
         // Toward smaller y: the gap and the overshoot turn round.
         {{0, {40, 98}, {40, 58}}, {1, {140, 118}, {140, 58}}, {2, {40, 60}, {140, 60}}},
         {{3, {140, 60}}, {5, {40, 60}}},
         {88, 60},
         {1, 0}},
        {"horizontal picked right to left reads left to right",
         Input(kDimHorizontal, {140, 100}, {40, 120}, {90, 60}),
         100,
         {L, L, L, L, L, L, L, T},
         0,
         0,
         {{0, {140, 98}, {140, 58}}, {1, {40, 118}, {40, 58}}, {2, {40, 60}, {140, 60}}},
         {{3, {40, 60}}, {5, {140, 60}}},
         {88, 60},
         {1, 0}},
        {"horizontal of no length",
         Input(kDimHorizontal, {40, 100}, {40, 120}, {90, 60}),
         0,
         {L, L, L, L, L, L, L, T},
         0,
         0,
         {{0, {40, 98}, {40, 58}}, {1, {40, 118}, {40, 58}}, {2, {40, 60}, {40, 60}}},
         {{3, {40, 60}}, {5, {40, 60}}},
         {38, 60},
         {1, 0}},
        {"vertical of a diagonal reads upward",
         Input(kDimVertical, {40, 30}, {60, 90}, {80, 50}),
         60,
         {L, L, L, L, L, L, L, T},
         0,
         0,
         {{0, {42, 30}, {82, 30}}, {1, {62, 90}, {82, 90}}, {2, {80, 90}, {80, 30}}},
         {{3, {80, 90}}, {5, {80, 30}}},
         {80, 62},
         {0, -1}},
        {"aligned",
         Input(kDimAligned, {0, 0}, {30, 40}, {40, 20}),
         50,
         {L, L, L, L, L, L, L, T},
         0,
         0,
         {{0, {1.6, -1.2}, {17.6, -13.2}}, {1, {31.6, 38.8}, {47.6, 26.8}}, {2, {16, -12}, {46, 28}}},
         {{3, {46, 28}}, {5, {16, -12}}},
         {29.8, 6.4},
         {0.6, 0.8}},
        {"radius",
         Round(kDimRadius, {100, 70}, 20, {}, {}, {100, 20}),
         20,
         {L, L, L, T},
         1,
         0,
         {{0, {100, 70}, {100, 50}}},
         {{1, {100, 50}}},
         {100, 62},
         {0, -1}},
        {"diameter",
         Round(kDimDiameter, {100, 70}, 20, {}, {}, {150, 70}),
         40,
         {L, L, L, L, L, T},
         2,
         0,
         {{0, {80, 70}, {120, 70}}},
         {{1, {120, 70}}, {3, {80, 70}}},
         {98, 70},
         {1, 0}},
        {"leader: the arrow at its start, the text on its second line",
         Input(kDimLeader, {30, 30}, {60, 60}, {100, 60}),
         0,
         {L, L, L, L, T},
         3,
         0,
         {{0, {30, 30}, {60, 60}}, {1, {60, 60}, {100, 60}}},
         {{2, {30, 30}}},
         {78, 60},
         {1, 0}},
        {"leader ending at its bend: the text still gets a direction",
         Input(kDimLeader, {30, 30}, {60, 60}, {60, 60}),
         0,
         {L, L, L, L, T},
         3,
         0,
         {{1, {60, 60}, {60.01, 60}}},
         {{2, {30, 30}}},
         {58.005, 60},
         {1, 0}},
        {"balloon",
         Input(kDimBalloon, {50, 0}, {}, {50, 40}),
         0,
         {L, L, L, C, T},
         4,
         0,
         {{0, {50, 0}, {50, 35}}},
         {{1, {50, 0}}},
         {48, 42},
         {1, 0}},
        {"balloon starting inside its circle: no leader",
         Input(kDimBalloon, {50, 38}, {}, {50, 40}),
         0,
         {C, T},
         4,
         3,
         {},
         {},
         {48, 42},
         {1, 0}},
        {"marker", Input(kDimMarker, {}, {}, {50, 40}), 0, {C, T}, 4, 3, {}, {}, {48, 42}, {1, 0}},
        {"chamfer: the text at the line's outer end",
         Chamfer({50, 50}, {60, 50}, {40, 30}),
         5 * kRoot2,
         {L, L, L, T},
         1,
         0,
         {{0, {55, 50}, {55, 30}}},
         {{1, {55, 50}}},
         {55, 34},
         {0, -1}},
        {"angle, measured points inside the arc",
         Round(kDimAngle, {100, 80}, 0, {110, 80}, {100, 70}, {130, 50}),
         kPiHere / 2,
         {L, L, A, L, L, L, L, T},
         0,
         0,
         {{0, {112, 80}, {100 + r45 + 2, 80}}, {1, {100, 68}, {100, 80 - r45 - 2}}},
         {{3, {100 + r45, 80}}, {5, {100, 80 - r45}}},
         // Centred on the arc's middle, which is the place here.
         {130 - kRoot2, 50 - kRoot2},
         {1 / kRoot2, 1 / kRoot2}},
        {"angle on the far side of the vertex",
         Round(kDimAngle, {100, 80}, 0, {110, 80}, {100, 70}, {70, 110}),
         3 * kPiHere / 2,
         {L, L, A, L, L, L, L, T},
         0,
         0,
         {{0, {100, 68}, {100, 80 - r45 - 2}}, {1, {112, 80}, {100 + r45 + 2, 80}}},
         {{3, {100, 80 - r45}}, {5, {100 + r45, 80}}},
         {70 - kRoot2, 110 - kRoot2},
         {1 / kRoot2, 1 / kRoot2}},
        {"arc length: extension lines square to the chord",
         Round(kDimArcLength, {100, 80}, 20, {120, 80}, {100, 60}, arcMiddle),
         20 * kPiHere / 2,
         {L, L, A, L, L, L, L, T},
         0,
         0,
         {{0, {100 + kRoot2, 60 - kRoot2}, {100 + s + kRoot2, 60 - s - kRoot2}},
          {1, {120 + kRoot2, 80 - kRoot2}, {120 + s + kRoot2, 80 - s - kRoot2}}},
         {{3, {120 + s, 80 - s}}, {5, {100 + s, 60 - s}}},
         {arcMiddle.x - kRoot2, arcMiddle.y - kRoot2},
         {1 / kRoot2, 1 / kRoot2}},
    };
    const CDimensionStyle style;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // No row expects a negative value, so the kinds that measure 0 must really write their 0.
        double value = -1;
        ASSERT_TRUE(MeasureDimension(c.in, &value));
        EXPECT_NEAR(value, c.value, 1e-9);
        CDimensionParts parts;
        ASSERT_TRUE(BuildDimension(c.in, style, Text("10"), &parts));
        std::vector<int> types;
        for (const auto& e : parts.items) types.push_back(e->GetType());
        // Fatal on purpose: with a wrong type or count, the static casts and indexing below would
        // be undefined behaviour.
        ASSERT_EQ(types, c.types);
        EXPECT_EQ(parts.shape, c.shape);
        EXPECT_EQ(parts.omitted, c.omitted);
        for (const Segment& l : c.lines) {
            SCOPED_TRACE(l.index);
            const auto* line = static_cast<const CVecLine*>(parts.items[l.index].get());
            EXPECT_TRUE(Near(line->m_ptStart, l.start));
            EXPECT_TRUE(Near(line->m_ptEnd, l.end));
        }
        // The two barbs of an arrow are neighbours, and both start at the tip and run 5 outward.
        // Their far ends are not listed in the table.
        for (const auto& [index, tip] : c.tips)
            for (int barb : {index, index + 1}) {
                SCOPED_TRACE(barb);
                const auto* line = static_cast<const CVecLine*>(parts.items[barb].get());
                EXPECT_TRUE(Near(line->m_ptStart, tip));
                EXPECT_NEAR(PointDistance(line->m_ptStart, line->m_ptEnd), 5, 1e-9);
            }
        const auto* text = static_cast<const CVecText*>(parts.items.back().get());
        EXPECT_EQ(text->m_strText.str(), "10");
        EXPECT_EQ(text->m_dHeight, 4);
        EXPECT_EQ(text->m_dWidth, 4);
        EXPECT_TRUE(Near(text->m_ptPos, c.textPos));
        EXPECT_TRUE(Near(text->m_ptDir, c.textDir));
    }
}

// The place decides which of the two arcs between the measured directions is drawn and measured.
// Both kinds are tried with a place on the near side and on the far side.
TEST(DimensionParts, TheArcsRunOverThePlacesSide) {
    // An arc runs from its end to its start with the angle (clockwise on the page). The
    // arc length's arc lies between extension lines square to the chord, so it covers
    // less than the measured arc: its ends lie s along (1, -1) from the measured points.
    struct Arc {
        CDimensionInput in;
        // For an angle, the covered sweep and the value are the same number. For an arc length
        // they part: the sweep is that of the drawn arc of radius 30, the value is the length
        // along the measured arc of radius 20.
        double radius, covered, value;
    };
    const double s = std::sqrt(350.0) - 10;
    // From the centre, the arc's ends lie at (20 + s, -s) and (s, -(20 + s)). Their dot product is
    // 2s(20 + s) = 500, and divided by 30 * 30 it leaves acos(5/9), about 56 degrees instead of
    // the measured 90.
    const double between = std::acos(2 * s * (20 + s) / 900);
    const Arc arcs[] = {
        {Round(kDimAngle, {100, 80}, 0, {110, 80}, {100, 70}, {130, 50}), 30 * kRoot2, kPiHere / 2,
         kPiHere / 2},
        {Round(kDimAngle, {100, 80}, 0, {110, 80}, {100, 70}, {70, 110}), 30 * kRoot2,
         3 * kPiHere / 2, 3 * kPiHere / 2},
        {Round(kDimArcLength, {100, 80}, 20, {120, 80}, {100, 60}, {100 + 30 / kRoot2, 80 - 30 / kRoot2}),
         30, between, 20 * kPiHere / 2},
        {Round(kDimArcLength, {100, 80}, 20, {120, 80}, {100, 60}, {100 - 30 / kRoot2, 80 + 30 / kRoot2}),
         30, 2 * kPiHere - between, 20 * 3 * kPiHere / 2},
    };
    for (const Arc& a : arcs) {
        SCOPED_TRACE(a.value);
        CDimensionParts parts;
        ASSERT_TRUE(BuildDimension(a.in, CDimensionStyle(), Text("10"), &parts));
        // The arc follows the two extension lines, an order the table test above checks.
        const auto* arc = static_cast<const CVecArc*>(parts.items[2].get());
        EXPECT_TRUE(Near(arc->m_ptCenter, a.in.centre));
        EXPECT_NEAR(arc->m_dRadius, a.radius, 1e-9);
        const double covered = ArcSweepAngle(arc->m_ptCenter, arc->m_ptEnd, arc->m_ptStart);
        EXPECT_NEAR(covered, a.covered, 1e-9);
        // The sweep to the place must be shorter than the whole one, which holds only if the place
        // lies on the drawn arc and not on its complement.
        EXPECT_LT(ArcSweepAngle(arc->m_ptCenter, arc->m_ptEnd, a.in.place), covered);
        double value = 0;
        ASSERT_TRUE(MeasureDimension(a.in, &value));
        EXPECT_NEAR(value, a.value, 1e-9);
    }
}

TEST(DimensionParts, EndMarksFollowTheStyle) {
    const CDimensionInput in = Input(kDimHorizontal, {40, 100}, {140, 120}, {90, 60});
    CDimensionStyle slash;
    slash.m_nEndMark = 1;
    CDimensionParts parts;
    ASSERT_TRUE(BuildDimension(in, slash, Text("10"), &parts));
    // Two extension lines, the dimension line, one mark for each end and the text; with arrows
    // there are eight, as an arrow takes two barbs.
    ASSERT_EQ(parts.items.size(), 6u);
    // One stroke through each end, 10 long, 60 degrees off the dimension line.
    for (int i : {3, 4}) {
        const auto* l = static_cast<const CVecLine*>(parts.items[i].get());
        const CDPoint mid((l->m_ptStart.x + l->m_ptEnd.x) / 2, (l->m_ptStart.y + l->m_ptEnd.y) / 2);
        EXPECT_TRUE(Near(mid, i == 3 ? CDPoint(140, 60) : CDPoint(40, 60)));
        // A stroke 10 long at 60 degrees spans 10 * cos 60 = 5 across and 10 * sin 60 = 5 *
        // sqrt(3) down. The absolute values leave open which way it leans.
        EXPECT_NEAR(std::fabs(l->m_ptEnd.x - l->m_ptStart.x), 5, 1e-9);
        EXPECT_NEAR(std::fabs(l->m_ptEnd.y - l->m_ptStart.y), 5 * std::sqrt(3.0), 1e-9);
    }

    CDimensionStyle dot;
    dot.m_nEndMark = 2;
    // Builds into the parts of the slash case: a count of 6 again means the earlier items were
    // replaced, not added to.
    ASSERT_TRUE(BuildDimension(in, dot, Text("10"), &parts));
    ASSERT_EQ(parts.items.size(), 6u);
    for (int i : {3, 4}) {
        ASSERT_EQ(parts.items[i]->GetType(), C);
        const auto* k = static_cast<const CVecCircle*>(parts.items[i].get());
        EXPECT_TRUE(Near(k->m_ptCenter, i == 3 ? CDPoint(140, 60) : CDPoint(40, 60)));
        EXPECT_NEAR(k->m_dRadius, 5.0 / 6, 1e-12);
    }

    // A balloon without a leader leaves out its stroke marks: two barbs and the leader,
    // or one mark and the leader.
    const CDimensionInput shortBalloon = Input(kDimBalloon, {50, 38}, {}, {50, 40});
    // The start is 2 from the centre and so within the circle's radius of 5. With dots the omitted
    // count is 2, where arrows give 3.
    ASSERT_TRUE(BuildDimension(shortBalloon, dot, Text("1"), &parts));
    EXPECT_EQ(parts.omitted, 2);
}

TEST(DimensionParts, TheTextTakesTheMeasuredWidthOrIsLeftOut) {
    const CDimensionInput in = Input(kDimHorizontal, {40, 100}, {140, 120}, {90, 60});
    CDimensionText measured = Text("10");
    // Stays empty if the builder does not call fit, which the comparison after the build would
    // catch.
    std::string seen;
    measured.font = 3;
    measured.fit = [&seen](CVecText& t) {
        // Called with everything but the place filled in.
        seen = t.m_strText.str();
        EXPECT_EQ(t.m_nFont, 3);
        EXPECT_TRUE(Near(t.m_ptDir, CDPoint(1, 0)));
        t.m_dWidth = 10;
    };
    CDimensionParts parts;
    ASSERT_TRUE(BuildDimension(in, CDimensionStyle(), measured, &parts));
    EXPECT_EQ(seen, "10");
    const auto* text = static_cast<const CVecText*>(parts.items.back().get());
    EXPECT_EQ(text->m_nFont, 3);
    // The width set by fit counts, not the estimate of 4: the centre 90 less half of 10 is 85.
    EXPECT_TRUE(Near(text->m_ptPos, CDPoint(85, 60)));

    // No text: the element is left out and counted as such.
    CDimensionText none = Text("");
    none.fit = [](CVecText&) { ADD_FAILURE() << "nothing to measure"; };
    ASSERT_TRUE(BuildDimension(in, CDimensionStyle(), none, &parts));
    // Three lines and four barbs remain, so the last item is a barb and not a text.
    EXPECT_EQ(parts.items.size(), 7u);
    EXPECT_EQ(parts.omitted, 1);
    EXPECT_EQ(parts.items.back()->GetType(), L);
}

// A line of no length has no direction to stand the dimension on, so both calls report failure.
// The horizontal dimension of no length in the table does succeed, its direction being given by
// its kind.
TEST(DimensionParts, AChamferOfNoLengthGivesNothing) {
    const CDimensionInput in = Chamfer({50, 50}, {50, 50}, {40, 30});
    double value = 0;
    EXPECT_FALSE(MeasureDimension(in, &value));
    CDimensionParts parts;
    // A leftover from an earlier build; a failing build must reset it too.
    parts.omitted = 9;
    EXPECT_FALSE(BuildDimension(in, CDimensionStyle(), Text("10"), &parts));
    EXPECT_TRUE(parts.items.empty());
    EXPECT_EQ(parts.omitted, 0);
}

}  // namespace
