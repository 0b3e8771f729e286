// Hit tests, nearest points and fence crossings of every element type, and the list's
// searches: ties, guidelines, hidden layers, the region test and the line-end pick.
#include <cmath>
#include <vector>

#include "pick_fixture.h"
#include "support/putelement.h"

using namespace pick;

namespace {

// Puts the geometry questions first to single elements and then to a CVecList. The element tests
// are tables: each row builds one shape and states the answer wanted from Distance, IsNear,
// NearestPoint, NearestEnd or CrossesSegment, and one loop runs them. The list tests fill a list
// with Put, whose order fixes the indexes expected later, and add NearestPointMode, ContainsPoint
// and PickLineEnds. Hit tests depend on a process-wide tolerance that the fixture sets to 1 before
// each test and to 0 after it, so a row needing another value sets it just before its call.
// Distances are squared throughout.
class Pick : public PickState {};

// The box is 0 wide and 5 high, so the hit table can ask at the text's own position (0, 0) and
// still expect a miss with tolerance 1. The caller owns the element.
CVecText* EmptyText() {
    CVecText* t = Text({0, 0}, 0, 5);
    t->m_strText = "";
    return t;
}

}  // namespace

// A hit from Distance does not mean that the outline is within tolerance: for circles and ovals
// the inside counts too, and the true squared distance is handed back for the caller to compare.
// The point (0, 3) in a circle of radius 10 is 7 from the ring, so it is a hit with 49 at
// tolerance 1.
TEST_F(Pick, HitTestOfEveryType) {
    // Arc: the upper right quarter (y grows downwards), centre (0, 0), radius 10.
    struct Case {
        const char* what;
        CVecElement* e;
        CDPoint p;
        double tol;
        BOOL hit;
        // Squared distance to the shape, compared only in rows that expect a hit; the 0 in the
        // other rows is a filler.
        double d2;
        int part;  // -2: not reported
    };
    // Some rows worked out: (100.6, 0.8) is 0.6 and 0.8 past the line's end, 0.36 + 0.64 = 1.0,
    // which still hits at tolerance 1. The closing side of the polyline runs along y = x, so (4,
    // 5) lies 1/sqrt(2) away, squared 0.5, and its part is 2, after sides 0 and 1. The guideline
    // is 1 away and reports 1 * 1 * 1.1. The turned text reaches 20 along +y, which is why (2, 10)
    // is inside.
    const Case cases[] = {
        {"line mid", Line(0, 0, 100, 0), {50, 0.5}, 1.0, TRUE, 0.25, -2},
        {"line outside the grown box", Line(0, 0, 100, 0), {50, 0.5}, 0.49, FALSE, 0, -2},
        {"line beyond its end", Line(0, 0, 100, 0), {100.6, 0.8}, 1.0, TRUE, 1.0, -2},
        {"zero-length line", Line(5, 5, 5, 5), {5, 5}, 1.0, FALSE, 0, -2},
        {"arc on its sweep", Arc({0, 0}, 10, {10, 0}, {0, -10}), {0, -10.5}, 1.0, TRUE, 0.25, -2},
        {"arc's missing part", Arc({0, 0}, 10, {10, 0}, {0, -10}), {0, 10.2}, 1.0, FALSE, 0, -2},
        {"circle under the arc's gap", Circle({0, 0}, 10), {0, 10.2}, 1.0, TRUE, 0.04, -2},
        {"circle inside, far from the ring", Circle({0, 0}, 10), {0, 3}, 1.0, TRUE, 49, -2},
        {"circle outside the ring", Circle({0, 0}, 10), {0, 11.5}, 1.0, FALSE, 0, -2},
        {"oval at its centre", Oval({0, 0}, 10, 4), {0, 0}, 1.0, TRUE, 16, -2},
        {"oval on its ray", Oval({0, 0}, 10, 4), {0, 4.5}, 1.0, TRUE, 0.25, -2},
        {"oval outside", Oval({0, 0}, 10, 4), {0, 5.5}, 1.0, FALSE, 0, -2},
        {"elliptic arc on the sweep",
         EArc({0, 0}, 10, 10, {10, 0}, {0, -10}),
         {0, -10.5},
         1.0,
         TRUE,
         0.25,
         -2},
        {"elliptic arc's gap",
         EArc({0, 0}, 10, 10, {10, 0}, {0, -10}),
         {0, 10.5},
         1.0,
         FALSE,
         0,
         -2},
        {"elliptic arc at its centre",
         EArc({0, 0}, 10, 10, {10, 0}, {0, -10}),
         {0, 0},
         1.0,
         FALSE,
         0,
         -2},
        {"open polyline, second segment",
         Poly({{0, 0}, {10, 0}, {10, 10}}),
         {10.5, 5},
         1.0,
         TRUE,
         0.25,
         1},
        {"closed polyline, closing segment",
         Poly({{0, 0}, {10, 0}, {10, 10}}, true),
         {4, 5},
         1.0,
         TRUE,
         0.5,
         2},
        {"arrow, second stroke", Arrow({0, 0}, {0, 5}, {10, 5}), {5, 5.5}, 1.0, TRUE, 0.25, 1},
        {"text inside its box", Text({0, 0}, 20, 5), {10, -2}, 1.0, TRUE, 0, -2},
        {"text just outside its box", Text({0, 0}, 20, 5), {20.01, -2}, 100.0, FALSE, 0, -2},
        {"a text without box is hit nowhere", EmptyText(), {0, 0}, 1.0, FALSE, 0, -2},
        {"turned text inside", Text({0, 0}, 20, 5, {0, 1}), {2, 10}, 0.0, TRUE, 0, -2},
        {"fill inside", Fill(10, 10, 10), {15, 15}, 1.0, TRUE, 0, 0},
        {"fill near its edge outside", Fill(10, 10, 10), {20.5, 15}, 1.0, TRUE, 0.25, 0},
        {"guideline, times 1.1", Guide(0, 0, 100, 0), {50, 1}, 1.0, TRUE, 1.1, -2},
    };
    // The rows hold raw pointers, so all of them get an owner before the first ASSERT, which
    // leaves the test at once when it fails and would otherwise leak the remaining elements.
    std::vector<ElemPtr<>> owned;
    for (const Case& c : cases) owned.emplace_back(c.e);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CVecElement* e = c.e;
        SetPickTolerance(c.tol);
        // Starts at the value the table uses for "not reported", so a type that writes no part
        // number leaves it standing and one that writes an unexpected one is caught.
        int part = -2;
        double d2 = -1;
        ASSERT_EQ(e->Distance(c.p, &part, &d2), c.hit);
        if (!c.hit) continue;
        EXPECT_NEAR(d2, c.d2, 1e-9);
        EXPECT_EQ(part, c.part);
    }
}

// The limit itself counts as near: 0.5 squared is 0.25, equal to the line's squared distance,
// while 0.49 misses. IsNear is stricter than Distance inside an oval. The centre lies 4 from the
// outline, so 3.99 fails and 4.0 succeeds, although Distance reports a hit there at tolerance 1.
TEST_F(Pick, IsNearComparesTheSquaredDistanceWithTheSquaredTolerance) {
    ElemPtr<> line(Line(0, 0, 100, 0));
    ElemPtr<> oval(Oval({0, 0}, 10, 4));
    struct Case {
        CVecElement* e;
        CDPoint p;
        double tol;
        BOOL near;
    };
    const Case cases[] = {
        {line.get(), {50, 0.5}, 1.0, TRUE},   {line.get(), {50, 0.5}, 0.5, TRUE},
        {line.get(), {50, 0.5}, 0.49, FALSE}, {oval.get(), {0, 0}, 1.0, FALSE},
        {oval.get(), {0, 0}, 3.99, FALSE},    {oval.get(), {0, 0}, 4.0, TRUE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tol);
        SetPickTolerance(c.tol);
        // Both outputs are left out here; the answer must not depend on the caller wanting the
        // part or the distance.
        EXPECT_EQ(c.e->IsNear(c.p, nullptr, nullptr), c.near);
    }
}

// The nearest point (P) and the nearest characteristic point (E) of every type.
TEST_F(Pick, NearestPointsOfEveryType) {
    using Op = BOOL (CVecElement::*)(const CDPoint&, CVecElement**, CDPoint*, double*);
    // NearestPoint and NearestEnd have the same signature, so a member pointer in each row lets
    // one loop check both.
    const Op P = &CVecElement::NearestPoint, E = &CVecElement::NearestEnd;
    struct Case {
        const char* what;
        Op op;
        CVecElement* e;
        CDPoint p;
        BOOL found;
        CDPoint q;
    };
    // Coordinate at which the diagonal through (20, -20) meets the circle of radius 10: 10 /
    // sqrt(2), about 7.07.
    const double r = 10 / std::sqrt(2.0);
    // A line clamps to its end, so (14, 3) gives (10, 0) and not the foot (14, 0). An arc answers
    // only within its sweep, but an elliptic arc uses the whole ellipse, so (0, 9) in its gap
    // still finds (0, 4). For NearestEnd an arc offers its centre as well as its ends: from (5, 0)
    // both the centre and the end (10, 0) are 25 away squared, and the centre wins.
    const Case cases[] = {
        {"line inside", P, Line(0, 0, 10, 0), {4, 3}, TRUE, {4, 0}},
        {"line beyond its end", P, Line(0, 0, 10, 0), {14, 3}, TRUE, {10, 0}},
        {"arc on its sweep", P, Arc({0, 0}, 10, {10, 0}, {0, -10}), {20, -20}, TRUE, {r, -r}},
        {"arc's gap", P, Arc({0, 0}, 10, {10, 0}, {0, -10}), {-20, 20}, FALSE, {}},
        {"circle", P, Circle({0, 0}, 10), {-20, 20}, TRUE, {-r, r}},
        {"oval", P, Oval({0, 0}, 10, 4), {0, 9}, TRUE, {0, 4}},
        {"elliptic arc: the full ellipse",
         P,
         EArc({0, 0}, 10, 4, {10, 0}, {0, -4}),
         {0, 9},
         TRUE,
         {0, 4}},
        {"closed polyline", P, Poly({{0, 0}, {10, 0}, {10, 10}}, true), {2, 8}, TRUE, {5, 5}},
        {"polyline without segment", P, Poly({{3, 3}}), {0, 0}, FALSE, {}},
        {"fill edge", P, Fill(10, 10, 10), {22, 14}, TRUE, {20, 14}},
        {"guideline", P, Guide(0, 0, 10, 0), {4, 3}, TRUE, {4, 0}},
        {"text has no nearest point", P, Text({0, 0}, 20, 5), {1, -1}, FALSE, {}},
        {"line: the start wins a tie", E, Line(0, 0, 10, 0), {5, 3}, TRUE, {0, 0}},
        {"line end", E, Line(0, 0, 10, 0), {9, 3}, TRUE, {10, 0}},
        {"arc near its centre: the centre",
         E,
         Arc({0, 0}, 10, {10, 0}, {0, -10}),
         {1, -1},
         TRUE,
         {0, 0}},
        {"arc: the centre wins a tie", E, Arc({0, 0}, 10, {10, 0}, {0, -10}), {5, 0}, TRUE, {0, 0}},
        {"circle: its centre", E, Circle({0, 0}, 10), {9, 0}, TRUE, {0, 0}},
        {"polyline: the first of equal vertices",
         E,
         Poly({{0, 0}, {10, 0}, {0, 0}}),
         {1, 1},
         TRUE,
         {0, 0}},
        {"polyline without vertices", E, new CVecPolyline, {1, 1}, FALSE, {}},
        {"fill point", E, Fill(10, 10, 10), {19, 21}, TRUE, {20, 20}},
        {"guideline: the first point wins a tie", E, Guide(0, 0, 10, 0), {5, 3}, TRUE, {0, 0}},
        {"text has no end", E, Text({0, 0}, 20, 5), {1, -1}, FALSE, {}},
    };
    std::vector<ElemPtr<>> owned;
    for (const Case& c : cases) owned.emplace_back(c.e);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CVecElement* which = nullptr;
        CDPoint q;
        double d2 = -1;
        ASSERT_EQ((c.e->*c.op)(c.p, &which, &q, &d2), c.found);
        if (!c.found) continue;
        // A single element names itself as the one found; in a list this output tells the caller
        // which member answered.
        EXPECT_EQ(which, c.e);
        EXPECT_TRUE(PointNear(q, c.q, 1e-6));
        // The guideline row is 3 away and expects the plain squared distance 9, not 9.9: the
        // factor 1.1 belongs to the hit test and is not applied here.
        EXPECT_NEAR(d2, PointDistance2(c.p, c.q), 1e-6);
    }
}

// Outlines and areas differ here. A fence wholly inside a circle or oval crosses nothing, whereas
// one wholly inside a fill, or with an end in a text box, counts as crossing.
TEST_F(Pick, FenceCrossingOfEveryType) {
    // Arcs: the upper right quarter of the circle of radius 10 about the origin.
    struct Case {
        const char* what;
        CVecElement* e;
        CDPoint a, b;
        BOOL crosses;
    };
    // The closing side of the polyline lies on y = x and the fence from (2, 6) to (6, 2) meets it
    // at (4, 4), so the same fence must miss once the polyline is open. The arrow's strokes are
    // cut by the fence at x = 2, where y is 2 and -2, and the answer is still FALSE.
    const Case cases[] = {
        {"line crossed", Line(0, 0, 10, 0), {5, -5}, {5, 5}, TRUE},
        {"line missed", Line(0, 0, 10, 0), {15, -5}, {15, 5}, FALSE},
        {"arc crossed", Arc({0, 0}, 10, {10, 0}, {0, -10}), {5, -5}, {10, -10}, TRUE},
        {"arc's gap", Arc({0, 0}, 10, {10, 0}, {0, -10}), {-5, 5}, {-10, 10}, FALSE},
        {"fence inside the circle", Circle({0, 0}, 10), {-1, 0}, {1, 0}, FALSE},
        {"circle crossed", Circle({0, 0}, 10), {0, 0}, {0, 20}, TRUE},
        {"oval crossed", Oval({0, 0}, 10, 4), {0, 0}, {0, 5}, TRUE},
        {"fence inside the oval", Oval({0, 0}, 10, 4), {0, 0}, {0, 3}, FALSE},
        {"elliptic arc crossed", EArc({0, 0}, 10, 10, {10, 0}, {0, -10}), {5, -5}, {10, -10}, TRUE},
        {"elliptic arc's gap", EArc({0, 0}, 10, 10, {10, 0}, {0, -10}), {-5, 5}, {-10, 10}, FALSE},
        {"closed polyline's closing segment",
         Poly({{0, 0}, {10, 0}, {10, 10}}, true),
         {2, 6},
         {6, 2},
         TRUE},
        {"open polyline's missing segment",
         Poly({{0, 0}, {10, 0}, {10, 10}}),
         {2, 6},
         {6, 2},
         FALSE},
        {"fence end in the text box", Text({0, 0}, 20, 5), {10, -2}, {30, -2}, TRUE},
        {"fence through the text box", Text({0, 0}, 20, 5), {-5, -2}, {30, -2}, TRUE},
        {"fence beside the text", Text({0, 0}, 20, 5), {-5, 2}, {30, 2}, FALSE},
        {"fence end inside the fill", Fill(10, 10, 10), {15, 15}, {16, 16}, TRUE},
        {"fence across the fill's edge", Fill(10, 10, 10), {15, 5}, {15, 11}, TRUE},
        {"fence beside the fill", Fill(10, 10, 10), {22, 10}, {22, 20}, FALSE},
        {"guideline", Guide(0, 0, 10, 0), {5, -5}, {5, 5}, TRUE},
        {"arrows are never fenced", Arrow({5, 5}, {0, 0}, {5, -5}), {2, -10}, {2, 10}, FALSE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each element gets its owner when its row is reached. The loop holds no ASSERT that could
        // leave the later rows unowned.
        ElemPtr<> e(c.e);
        EXPECT_EQ(e->CrossesSegment(&c.a, &c.b), c.crosses);
    }
}

// Every nearest search keeps the first of equal candidates.
TEST_F(Pick, ListSearchesKeepTheFirstOfEqualCandidates) {
    CVecList list;
    Put(list, Line(0, -1, 10, -1));  // at distance 1 above the cursor
    Put(list, Line(0, 1, 10, 1));    // at distance 1 below
    Put(list, Line(0, 3, 10, 3));
    const CDPoint p(5, 0);
    SetPickTolerance(1.0);

    // The first two lines are both exactly 1 from the cursor, which is also the tolerance, so the
    // result hangs on the tie alone. A comparison that let an equal candidate replace the earlier
    // one would give index 1.
    int index = -1;
    double d2 = 0;
    ASSERT_TRUE(list.Distance(p, &index, &d2));
    EXPECT_EQ(index, 0);
    EXPECT_DOUBLE_EQ(d2, 1.0);
    ASSERT_TRUE(list.FindNearestElement(p, &index, &d2));
    EXPECT_EQ(index, 0);

    struct Case {
        const char* what;
        BOOL (CVecList::*op)(const CDPoint&, CVecElement**, CDPoint*, double*);
        CDPoint q;
    };
    // All four ends of the two near lines are equally far, 5 * 5 + 1 * 1 = 26 squared, so (0, -1)
    // is expected only because it is the start of the first line.
    const Case cases[] = {
        {"nearest point", &CVecList::NearestPoint, {5, -1}},
        {"nearest end", &CVecList::NearestEnd, {0, -1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CVecElement* which = nullptr;
        CDPoint q;
        ASSERT_TRUE((list.*c.op)(p, &which, &q, &d2));
        EXPECT_EQ(which, list.GetAt(0));
        EXPECT_TRUE(PointNear(q, c.q));
    }
    CVecElement* which = nullptr;
    CDPoint q;
    // Ordinary lines take part in both of these modes, so the same first line must win in each.
    for (int mode : {0, 1}) {
        ASSERT_TRUE(list.NearestPointMode(p, &which, &q, &d2, mode));
        EXPECT_EQ(which, list.GetAt(0));
    }
    CDPoint ends[2];
    // The return value is the index of the line picked, here 0 and not a failure code. A null
    // layer table is accepted and does not hide the line.
    EXPECT_EQ(list.PickLineEnds(p, ends, nullptr, 0), 0);
}

// A guideline lying on a line loses to it, in front of it or behind it.
TEST_F(Pick, GuidelineLosesTiesByItsFactor) {
    // Both elements are 1 from the cursor, but the guideline counts as 1.1. Placed first it is
    // replaced by the line's 1.0, and placed second it cannot replace it, so the order of
    // insertion has no influence.
    for (bool guideFirst : {true, false}) {
        SCOPED_TRACE(guideFirst);
        CVecList list;
        if (guideFirst) Put(list, Guide(0, 0, 100, 0));
        Put(list, Line(0, 0, 100, 0));
        if (!guideFirst) Put(list, Guide(0, 0, 100, 0));
        int index = -1;
        double d2 = 0;
        ASSERT_TRUE(list.Distance({50, 1}, &index, &d2));
        EXPECT_EQ(list.GetAt(index)->GetType(), kVecLine);
        EXPECT_DOUBLE_EQ(d2, 1.0);
    }
}

TEST_F(Pick, VisibilityOfTheSearches) {
    CVecList list;
    list.SetOwner(&kLayer1Hidden);
    Put(list, Line(0, 0, 10, 0, 1));   // hidden
    Put(list, Guide(0, 5, 10, 5, 1));  // a guideline on the hidden layer
    // Each point is 0.5 from its own element and several units from the other, so within tolerance
    // 1 only one element can answer each hit test.
    const CDPoint nearLine(5, 0.5), nearGuide(5, 5.5);
    int index = -1;
    double d2 = 0;
    EXPECT_FALSE(list.Distance(nearLine, &index, &d2));
    ASSERT_TRUE(list.Distance(nearGuide, &index, &d2));  // shown guidelines ignore layers
    EXPECT_EQ(index, 1);
    *list.GetShowGuideFlag() = 0;
    EXPECT_FALSE(list.Distance(nearGuide, &index, &d2));

    struct Case {
        int mode;
        BOOL found;
    };
    // Mode 1 leaves guidelines out, while modes 0 and 2 take them. The line is hidden in every
    // mode, so whatever is found is the guideline, even though its layer is hidden and the show
    // flag was cleared above. It lies 4.5 from the cursor, which is no obstacle because this
    // search has no tolerance limit.
    for (const Case& c : {Case{0, TRUE}, Case{1, FALSE}, Case{2, TRUE}}) {
        SCOPED_TRACE(c.mode);
        // Starts at a real element, so the check for nullptr proves that a failed search clears
        // the output.
        CVecElement* which = list.GetAt(0);
        CDPoint q;
        EXPECT_EQ(list.NearestPointMode(nearLine, &which, &q, &d2, c.mode), c.found);
        EXPECT_EQ(which, c.found ? list.GetAt(1) : nullptr);
    }
    // Nearest point and end go by the layer, guidelines included.
    CVecElement* which = nullptr;
    CDPoint q;
    EXPECT_FALSE(list.NearestPoint(nearGuide, &which, &q, &d2));
    EXPECT_FALSE(list.NearestEnd(nearGuide, &which, &q, &d2));
}

// The hit test answers one level at a time: the inner list gives the index of its own member as
// the part, the outer list the index of the inner list. The nearest point goes down to the bottom
// and names the line itself, not the list holding it.
TEST_F(Pick, NestedListAnswersWithItsMember) {
    CVecList outer;
    auto* inner = new CVecList;
    Put(*inner, Line(100, 100, 110, 100));
    Put(*inner, Line(0, 0, 10, 0));
    Put(outer, inner);
    int part = -1;
    double d2 = 0;
    ASSERT_TRUE(inner->Distance({5, 0.5}, &part, &d2));
    EXPECT_EQ(part, 1);
    int index = -1;
    ASSERT_TRUE(outer.Distance({5, 0.5}, &index, &d2));
    EXPECT_EQ(index, 0);
    CVecElement* which = nullptr;
    CDPoint q;
    ASSERT_TRUE(outer.NearestPoint({5, 3}, &which, &q, &d2));
    EXPECT_EQ(which, inner->GetAt(1));
    EXPECT_TRUE(PointNear(q, {5, 0}));
}

TEST_F(Pick, EmptyOrUnansweringListsFindNothing) {
    CVecList list;
    // Any non-null address will do as a marker. It is never dereferenced and only shows that the
    // failed search resets the pointer, whereas a failed Distance leaves index at 7.
    CVecElement* which = reinterpret_cast<CVecElement*>(&list);
    CDPoint q;
    double d2 = 0;
    int index = 7;
    EXPECT_FALSE(list.Distance({0, 0}, &index, &d2));
    EXPECT_EQ(index, 7);
    EXPECT_FALSE(list.NearestPointMode({0, 0}, &which, &q, &d2, 0));
    EXPECT_EQ(which, nullptr);
    Put(list, Text({0, 0}, 20, 5));  // texts have no nearest point
    EXPECT_FALSE(list.NearestPointMode({0, 0}, &which, &q, &d2, 0));
    // With no tolerance limit, a far element is still found.
    Put(list, Line(1000, 1000, 1010, 1000));
    ASSERT_TRUE(list.NearestPointMode({0, 0}, &which, &q, &d2, 0));
    EXPECT_EQ(which, list.GetAt(1));
}

// Points on the boundary, such as (10, 5) and (0, 5), count as inside. A tolerance factor of 1
// does not widen the region: (10.5, 5) stays outside although the pick tolerance is 1.
TEST_F(Pick, RegionOfOneSquareLoop) {
    CVecList square;
    Put(square, Line(0, 0, 10, 0));
    Put(square, Line(10, 0, 10, 10));
    Put(square, Line(10, 10, 0, 10));
    Put(square, Line(0, 10, 0, 0));
    // One entry per loop, giving how many consecutive list elements form it; the loop count is
    // passed separately.
    const int sizes[] = {4};
    struct Case {
        CDPoint p;
        double tolFactor;
        BOOL inside;
    };
    const Case cases[] = {
        {{5, 5}, 0, TRUE},   {{1, 2}, 0, TRUE},   {{15, 5}, 0, FALSE},
        {{-1, 5}, 0, FALSE}, {{5, 15}, 0, FALSE}, {{10, 5}, 0, TRUE},
        {{0, 5}, 0, TRUE},   {{5, 5}, 1, TRUE},   {{10.5, 5}, 1, FALSE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.p.x << "," << c.p.y << " tol " << c.tolFactor);
        EXPECT_EQ(square.ContainsPoint(c.p, 1, sizes, c.tolFactor), c.inside);
    }
}

TEST_F(Pick, RegionWithAHole) {
    CVecList region;
    // x0 serves as both x and y of the corner. Each call appends exactly four lines in a row,
    // which the sizes {4, 4} below rely on to split the list into its two loops.
    auto addSquare = [&](double x0, double size) {
        Put(region, Line(x0, x0, x0 + size, x0));
        Put(region, Line(x0 + size, x0, x0 + size, x0 + size));
        Put(region, Line(x0 + size, x0 + size, x0, x0 + size));
        Put(region, Line(x0, x0 + size, x0, x0));
    };
    addSquare(0, 30);
    addSquare(10, 10);
    const int sizes[] = {4, 4};
    // All three points lie on y = 15: one left of the hole, one in it and one right of it. Being
    // inside both loops, (15, 15) is outside the region.
    EXPECT_TRUE(region.ContainsPoint({5, 15}, 2, sizes, 0));
    EXPECT_FALSE(region.ContainsPoint({15, 15}, 2, sizes, 0));
    EXPECT_TRUE(region.ContainsPoint({25, 15}, 2, sizes, 0));
}

TEST_F(Pick, RegionOfNoneOrOneElement) {
    CVecList list;
    const int sizes[] = {1};
    // The sizes promise one element but the list is empty, and the answer must be FALSE without
    // reading an element.
    EXPECT_FALSE(list.ContainsPoint({0, 0}, 1, sizes, 0));
    Put(list, Circle({0, 0}, 5));
    // A single closed element can be a loop by itself. With radius 5, the ring belongs to the
    // region.
    EXPECT_TRUE(list.ContainsPoint({0, 4.9}, 1, sizes, 0));
    EXPECT_TRUE(list.ContainsPoint({0, 5}, 1, sizes, 0));
    EXPECT_FALSE(list.ContainsPoint({0, 5.1}, 1, sizes, 0));
}

TEST_F(Pick, PickLineEndsOfLinesSegmentsAndGuidelines) {
    CVecList list;
    Put(list, Line(0, 0, 10, 0, 1));                // on layer 1
    Put(list, Poly({{20, 0}, {30, 0}, {30, 10}}));  // segment 1 from (30, 0) to (30, 10)
    Put(list, Guide(0, 20, 100, 20));
    Put(list, Circle({50, 50}, 5));  // never picked here
    // Indexed by layer number; a nonzero entry makes the layer visible. Only layers 0 and 1 are
    // switched on, as no element here uses another.
    BYTE layers[kLayerTableSize] = {};
    layers[0] = 1;
    layers[1] = 1;
    struct Case {
        const char* what;
        CDPoint p;
        int mode;
        bool layer1Hidden;
        int index;
        CDPoint a, b;
    };
    // A hit on a polyline returns the list index of the polyline, 1, and the ends of the segment
    // that was hit, not the segment's number. The point (55, 50) lies exactly on the circle and
    // still picks nothing.
    const Case cases[] = {
        {"line", {5, 0.5}, 0, false, 0, {0, 0}, {10, 0}},
        {"line on a hidden layer", {5, 0.5}, 0, true, -1, {}, {}},
        {"polyline segment", {30.5, 5}, 0, false, 1, {30, 0}, {30, 10}},
        {"guideline", {50, 20.5}, 0, false, 2, {0, 20}, {100, 20}},
        {"no guidelines in mode 1", {50, 20.5}, 1, false, -1, {}, {}},
        {"only guidelines in mode 2", {5, 0.5}, 2, false, -1, {}, {}},
        {"beyond the tolerance", {5, 1.5}, 0, false, -1, {}, {}},
        {"circles are not lines", {55, 50}, 0, false, -1, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Written for every row, so a row that hides layer 1 does not affect the rows after it.
        layers[1] = c.layer1Hidden ? 0 : 1;
        CDPoint ends[2];
        ASSERT_EQ(list.PickLineEnds(c.p, ends, layers, c.mode), c.index);
        if (c.index < 0) continue;
        EXPECT_TRUE(PointNear(ends[0], c.a));
        EXPECT_TRUE(PointNear(ends[1], c.b));
    }
}
