// Point snapping: kinds and their priorities, the apertures of the search areas, ties,
// the extra element, hidden layers and guidelines.
#include <cmath>
#include <cstring>
#include <vector>

#include "elements/snap.h"
#include "pick_fixture.h"
#include "support/putelement.h"

using namespace pick;

namespace {

// Checks which point a cursor snaps to when several kinds of snap point compete for it. Tests fill
// the fixture's list and then call Run, which packs the fixture's search area, layer table and
// output point into a request, returns the winning kind, or 0 for none, and leaves the point in
// out. The last tests call the lower-level searches directly instead; those that depend on the
// aperture first open a CSnapAperture, which replaces the global pick tolerance until it goes out
// of scope. Since that tolerance is shared state, some tests also check that it comes back
// unchanged.
class Snap : public PickState {
protected:
    void SetUp() override {
        PickState::SetUp();
        // A nonzero byte means a visible layer, so every layer starts visible and a test hides one
        // by writing 0 to its entry.
        std::memset(layers, 1, sizeof layers);
    }
    // Builds a fresh request per call, so only the list, the area and the layer table carry over
    // from one call to the next.
    int Run(int mode, CDPoint p, CVecElement* extra = nullptr, BOOL guides = TRUE) {
        CSnapRequest req;
        req.mode = mode;
        req.point = p;
        req.out = &out;
        req.layerVisible = layers;
        req.guidelinesShown = guides;
        req.extra = extra;
        req.searchArea = area;
        return list.SnapPoint(req);
    }
    CVecList list;
    // 0 doubles the pick tolerance, 2 halves it, 1 and 3 leave it as it is.
    int area = 1;  // the point search-area setting of the requests
    BYTE layers[kLayerTableSize] = {};
    // After a search that finds nothing this holds the cursor position, not a leftover from the
    // call before.
    CDPoint out;
};

}  // namespace

TEST_F(Snap, ModesZeroAndOneReturnAtOnce) {
    Put(list, Line(0, 0, 10, 0));
    // The line's end lies only 0.1 away, so the unchanged point shows that no search for end
    // points took place.
    EXPECT_EQ(Run(0, {0.1, 0}), 0);
    EXPECT_TRUE(PointNear(out, {0.1, 0}));
    EXPECT_EQ(Run(kSnapFree, {0.1, 0}), kSnapFree);
    EXPECT_TRUE(PointNear(out, {0.1, 0}));
    // Without a document nothing is found, whatever the kinds.
    CSnapRequest req;
    // This request gets no layer table. The result is 0 even with kSnapFree set, whereas a full
    // request falls back to the free point.
    req.mode = kSnapEnd | kSnapFree;
    req.point = {0.1, 0};
    req.out = &out;
    EXPECT_EQ(list.SnapPoint(req), 0);
}

// The limit itself still counts as a hit. With area 0 the aperture is 2 * 2 = 4: k = 2.0 puts the
// cursor at (-4, 0), exactly 4 away, and snaps; k = 2.1 is 4.2 away and does not.
TEST_F(Snap, ApertureOfEachSearchArea) {
    // The end point (0, 0), the cursor at a multiple of the pick tolerance 2 from it.
    Put(list, Line(0, 0, 0, 50));
    struct Case {
        int area;
        double k;
        int kind;
    };
    const Case cases[] = {
        {0, 1.5, kSnapEnd}, {0, 2.0, kSnapEnd}, {0, 2.1, 0}, {1, 0.9, kSnapEnd},
        {1, 1.0, kSnapEnd}, {1, 1.1, 0},        {2, 0.6, 0}, {2, 0.5, kSnapEnd},
        {3, 1.0, kSnapEnd}, {3, 1.1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "area " << c.area << " at " << c.k);
        area = c.area;
        // Set anew for each case, so a tolerance left changed by one case cannot distort the next.
        SetPickTolerance(2.0);
        const CDPoint p(-c.k * 2.0, 0);
        EXPECT_EQ(Run(kSnapEnd, p), c.kind);
        EXPECT_TRUE(PointNear(out, c.kind ? CDPoint(0, 0) : p));
        EXPECT_EQ(GetPickTolerance(), 2.0);  // restored after the search
        EXPECT_EQ(GetPickTolerance2(), 4.0);
    }
}

TEST_F(Snap, ApertureScopeReplacesAndRestoresTheTolerance) {
    SetPickTolerance(3.0);
    {
        CSnapAperture a;
        a.Begin(0);
        EXPECT_TRUE(a.Active());
        // Area 0 doubles 3 to 6, and the stored square has to follow: 6 * 6 = 36.
        EXPECT_EQ(GetPickTolerance(), 6.0);
        EXPECT_EQ(GetPickTolerance2(), 36.0);
        EXPECT_EQ(a.Aperture(), 6.0);
    }  // the scope ends the search
    EXPECT_EQ(GetPickTolerance(), 3.0);
}

// Two lines crossing at (10, 0); the end (10.6, 0) of the first line lies beside it.
TEST_F(Snap, EndPointAgainstCrossing) {
    Put(list, Line(0, 0, 10.6, 0));
    Put(list, Line(10, -10, 10, 10));
    SetPickTolerance(1.0);
    struct Case {
        const char* what;
        CDPoint p;
        int kind;
        CDPoint q;
    };
    // From (10.4, 0.1) the end is about 0.22 away and the crossing 0.41; from (10.2, 0.1) it is
    // the reverse. At (10.3, 0) both are 0.3 away, and the crossing must be strictly nearer to
    // win.
    const Case cases[] = {
        {"end point nearer", {10.4, 0.1}, kSnapEnd, {10.6, 0}},
        {"crossing strictly nearer", {10.2, 0.1}, kSnapCross, {10, 0}},
        {"equal distances: the end point", {10.3, 0}, kSnapEnd, {10.6, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Run(kSnapEnd | kSnapCross, c.p), c.kind);
        EXPECT_TRUE(PointNear(out, c.q, 1e-9));
    }
    EXPECT_EQ(Run(kSnapCross, {10.4, 0.1}), kSnapCross);  // without bit 2 the crossing
}

TEST_F(Snap, TiesAmongCharacteristicPoints) {
    // Ends of two lines at equal distances from the cursor: the later one wins.
    Put(list, Line(-0.5, 0, -10, 0));
    Put(list, Line(0.5, 0, 10, 0));
    // Both ends are 0.5 away, so only the order in the list decides.
    EXPECT_EQ(Run(kSnapEnd, {0, 0}), kSnapEnd);
    EXPECT_TRUE(PointNear(out, {0.5, 0}));
    // The extra element comes first, so the list's element wins a tie with it.
    ElemPtr<> extra(Line(0, 0.5, 0, 10));
    // Now three ends are 0.5 away, visited as extra, first line, second line; the last one visited
    // wins again.
    EXPECT_EQ(Run(kSnapEnd, {0, 0}, extra.get()), kSnapEnd);
    EXPECT_TRUE(PointNear(out, {0.5, 0}));
    list.RemoveAll();
    EXPECT_EQ(Run(kSnapEnd, {0, 0}, extra.get()), kSnapEnd);  // the extra alone
    EXPECT_TRUE(PointNear(out, {0, 0.5}));
}

TEST_F(Snap, VertexWinsATieWithItsPolylinesEnd) {
    Put(list, Poly({{0, 0}, {5, 5}, {10, 0}}));
    struct Case {
        int mode;
        CDPoint p;
        int kind;
        CDPoint q;
    };
    // The first two cases differ only in the mode: the polyline's first vertex is also its end,
    // and once both kinds are asked for it is reported as a vertex.
    const Case cases[] = {
        {kSnapEnd, {0.2, 0.1}, kSnapEnd, {0, 0}},
        {kSnapEnd | kSnapVertex, {0.2, 0.1}, kSnapVertex, {0, 0}},
        {kSnapVertex, {5.2, 5.1}, kSnapVertex, {5, 5}},
        {kSnapEnd, {5.2, 5.1}, 0, {5.2, 5.1}},  // middle vertices are no end points
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        EXPECT_EQ(Run(c.mode, c.p), c.kind);
        EXPECT_TRUE(PointNear(out, c.q));
    }
}

TEST_F(Snap, CharacteristicPointsOfEachType) {
    struct Case {
        const char* what;
        CVecElement* e;
        CDPoint p;
        CDPoint q;
    };
    // An arc's centre counts as an end point too, as do the axis ends of circles and ovals. For
    // the oval turned by 90 degrees the long half axis of 10 points along y, which gives (0, 10)
    // instead of (0, 4).
    const Case cases[] = {
        {"arc centre", Arc({0, 0}, 10, {10, 0}, {0, -10}), {0.3, 0.3}, {0, 0}},
        {"arc end", Arc({0, 0}, 10, {10, 0}, {0, -10}), {0.3, -9.6}, {0, -10}},
        {"circle quadrant", Circle({0, 0}, 10), {-9.8, 0.3}, {-10, 0}},
        {"oval axis end", Oval({0, 0}, 10, 4), {0.2, 3.7}, {0, 4}},
        {"turned oval axis end", Oval({0, 0}, 10, 4, kPi / 2), {0.2, 9.7}, {0, 10}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        list.RemoveAll();
        Put(list, c.e);
        EXPECT_EQ(Run(kSnapEnd, c.p), kSnapEnd);
        EXPECT_TRUE(PointNear(out, c.q, 1e-9));
    }
}

TEST_F(Snap, PointOnAnElementIsTheFootOnItsCarrier) {
    Put(list, Line(0, 0, 10, 0));
    Put(list, Circle({50, 0}, 10));
    struct Case {
        const char* what;
        int mode;
        CDPoint p;
        int kind;
        CDPoint q;
    };
    const Case cases[] = {
        {"beyond the line's end: on its extension",
         kSnapOnElement,
         {10.5, 0.3},
         kSnapOnElement,
         {10.5, 0}},
        {"the end point has priority", kSnapEnd | kSnapOnElement, {10.5, 0.3}, kSnapEnd, {10, 0}},
        {"circle: towards the cursor", kSnapOnElement, {50.3, 10.5}, kSnapOnElement, {}},
        {"nothing near: free point", kSnapOnElement | kSnapFree, {30, 30}, kSnapFree, {30, 30}},
        {"nothing near", kSnapOnElement, {30, 30}, 0, {30, 30}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Run(c.mode, c.p), c.kind);
        // The circle's case is told apart by its x and leaves q empty, because the expected point
        // is computed here: the offset (0.3, 10.5) from the centre is scaled to the radius 10,
        // giving about (50.29, 10.00).
        if (c.kind == kSnapOnElement && c.p.x > 40) {
            const double k = 10 / std::hypot(0.3, 10.5);
            EXPECT_TRUE(PointNear(out, {50 + 0.3 * k, 10.5 * k}));
            continue;
        }
        EXPECT_TRUE(PointNear(out, c.q));
    }
}

TEST_F(Snap, IntersectionNeedsTwoHitsOrTheExtraElement) {
    Put(list, Line(0, 0, 20, 0));
    // A single line offers nothing to cross, so the kind is 0 although the cursor is only 0.2 from
    // it.
    EXPECT_EQ(Run(kSnapCross, {10, 0.2}), 0);
    EXPECT_TRUE(PointNear(out, {10, 0.2}));
    ElemPtr<> rubber(Line(10, -5, 10, 5));  // the running tool's element
    EXPECT_EQ(Run(kSnapCross, {10.3, 0.2}, rubber.get()), kSnapCross);
    EXPECT_TRUE(PointNear(out, {10, 0}));
    // A polyline takes part with its hit segment.
    Put(list, Poly({{30, -5}, {12, -5}, {12, 5}}));
    // The hit segment is the vertical one at x = 12, which crosses the first line at (12, 0).
    EXPECT_EQ(Run(kSnapCross, {12.2, 0.3}), kSnapCross);
    EXPECT_TRUE(PointNear(out, {12, 0}));
    // A circle and a line: the crossing nearer the cursor.
    Put(list, Circle({0, 0}, 5));
    EXPECT_EQ(Run(kSnapCross, {4.8, 0.3}), kSnapCross);
    EXPECT_TRUE(PointNear(out, {5, 0}, 1e-9));
}

TEST_F(Snap, HiddenLayersAndGuidelines) {
    Put(list, Line(0, 0, 20, 0, 1));       // on the hidden layer
    Put(list, Guide(10, -20, 10, 20, 1));  // a guideline on it
    Put(list, Line(10, 30, 10, 40));       // visible, out of reach
    layers[1] = 0;
    // The end (0, 0) is well within reach, so only the hidden layer can keep it from being found.
    EXPECT_EQ(Run(kSnapEnd | kSnapVertex | kSnapCross | kSnapOnElement, {0.2, 0.1}), 0);
    EXPECT_EQ(Run(kSnapOnElement, {5, 0.2}), 0);
    // Guidelines: intersections and projections while shown, never end points.
    layers[1] = 1;
    EXPECT_EQ(Run(kSnapEnd, {10.1, -19.8}), 0);
    EXPECT_EQ(Run(kSnapCross, {10.2, 0.2}, nullptr, TRUE), kSnapCross);
    EXPECT_TRUE(PointNear(out, {10, 0}));
    // With guidelines off the line is the only hit left, and one hit makes no crossing.
    EXPECT_EQ(Run(kSnapCross, {10.2, 0.2}, nullptr, FALSE), 0);
    EXPECT_EQ(Run(kSnapOnElement, {10.3, -15}, nullptr, TRUE), kSnapOnElement);
    EXPECT_TRUE(PointNear(out, {10, -15}));
    EXPECT_EQ(Run(kSnapOnElement, {10.3, -15}, nullptr, FALSE), 0);
}

TEST_F(Snap, NearestPointInApertureKeepsTheFirstOfEqualOnes) {
    SetPickTolerance(1.0);
    CSnapAperture a;
    a.Begin(1);
    const CDPoint pts[] = {{3, 0}, {0.5, 0}, {-0.5, 0}, {0, 0.9}};
    double d2 = 0;
    // Points 1 and 2 are both 0.5 away, squared 0.25, and the lower index stays. This is the
    // opposite of the tie rule among elements, where the later one wins.
    EXPECT_EQ(NearestPointInAperture({0, 0}, 4, pts, &d2), 1);
    EXPECT_DOUBLE_EQ(d2, 0.25);
    EXPECT_EQ(NearestPointInAperture({0, 0}, 1, pts, &d2), -1);  // outside the aperture
    EXPECT_EQ(NearestPointInAperture({0, 0}, 0, pts, &d2), -1);
}

TEST_F(Snap, IntersectableTypes) {
    for (int type : {1, 2, 3, 6, 7, 8, 101}) EXPECT_TRUE(IsIntersectableType(type)) << type;
    for (int type : {0, 4, 5, 9, 17, 199604}) EXPECT_FALSE(IsIntersectableType(type)) << type;
}

TEST_F(Snap, CharacteristicPointsOfTheGivenIndexesOnly) {
    Put(list, Line(0, 0, 10, 0));
    Put(list, Line(0.3, 0, 0.3, 10));
    Put(list, Line(50, 50, 60, 60, 1));
    layers[1] = 0;
    CSnapAperture a;
    a.Begin(1);
    CDPoint q;
    double d2 = 0;
    const int second[] = {1};
    // Element 0 has an end nearer to the cursor, 0.1 against 0.2, but it is not in the index array
    // and must not be considered.
    EXPECT_EQ(list.SnapNearestCharPoint(1, second, nullptr, kSnapEnd, layers, {0.1, 0}, &q, &d2),
              kSnapEnd);
    EXPECT_TRUE(PointNear(q, {0.3, 0}));
    // With null for the indexes element 0 takes part again, and its end wins with a squared
    // distance of 0.1 * 0.1 = 0.01.
    EXPECT_EQ(list.SnapNearestCharPoint(3, nullptr, nullptr, kSnapEnd, layers, {0.1, 0}, &q, &d2),
              kSnapEnd);
    EXPECT_TRUE(PointNear(q, {0, 0}));
    EXPECT_DOUBLE_EQ(d2, 0.01);
    const int hidden[] = {2};
    // The cursor sits exactly on this element's end; the layer table applies to explicitly given
    // indexes as well.
    EXPECT_EQ(list.SnapNearestCharPoint(1, hidden, nullptr, kSnapEnd, layers, {50, 50}, &q, &d2),
              0);
}

TEST_F(Snap, CollectHitsListsTheIntersectableElementsWithinTheAperture) {
    Put(list, Line(0, 0, 10, 0));                 // 0
    Put(list, Poly({{5, -5}, {5, 5}, {20, 5}}));  // 1: segment 0 at x = 5
    Put(list, Text({0, 1}, 10, 1));               // 2: not intersectable
    Put(list, Line(5.5, -5, 5.5, 5, 1));          // 3: hidden layer
    Put(list, Guide(4.6, -5, 4.6, 5));            // 4
    layers[1] = 0;
    ElemPtr<> extra(Line(0, 0.5, 10, 0.5));
    CSnapAperture a;
    a.Begin(1);
    std::vector<int> hits, parts;
    int nearest = 0, nearestPart = 0;
    double d2 = 0;
    EXPECT_EQ(list.CollectHits({5.1, 0.2}, layers, &hits, &parts, &nearest, &nearestPart, &d2, TRUE,
                               extra.get()),
              4);
    // The extra element is listed first, under index -1. Elements 2 and 3 drop out for their type
    // and their layer.
    EXPECT_EQ(hits, (std::vector<int>{-1, 0, 1, 4}));
    // Runs parallel to hits: the segment number for the polyline, -1 for elements without
    // segments.
    EXPECT_EQ(parts, (std::vector<int>{-1, -1, 0, -1}));
    // An index into the list, not a position in hits, where the polyline stands at 2. Its segment
    // at x = 5 is 0.1 from the cursor, against 0.2 for the line.
    EXPECT_EQ(nearest, 1);
    EXPECT_EQ(nearestPart, 0);
    EXPECT_NEAR(d2, 0.01, 1e-12);
    hits.clear();
    EXPECT_EQ(list.CollectHits({50, 50}, layers, &hits, nullptr, &nearest, nullptr, nullptr, FALSE,
                               nullptr),
              0);
    // No hit needs a value of its own, since -1 already stands for the extra element.
    EXPECT_EQ(nearest, -10000);
}
