// Contours on generated drawings: the loop found around a click, its ordering, its side
// and its offset, and the set operations the picker relies on.
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "elements/arc.h"
#include "elements/construct/contour.h"
#include "elements/line.h"
#include "elements/picktolerance.h"
#include "elements/polyline.h"
#include "elements/veclist.h"
#include "geometry/geometry.h"
#include "geometry/solvercurve.h"
#include "support/putelement.h"

namespace {

// A drawing built by hand for one test, with the piece context that works on it. An element is
// known by its index, counted from 0 in the order of adding, and the draw functions below return
// such indices as the expected loop. The context holds the address of this object's list, so a
// Drawing must stay where it was built.
class Drawing {
public:
    Drawing() { ctx.m_pList = &list; }
    int Line(double x1, double y1, double x2, double y2) {
        auto* l = new CVecLine;
        l->m_ptStart = {x1, y1};
        l->m_ptEnd = {x2, y2};
        return Add(l);
    }
    // An arc from s to e about c; reversed 1 runs with growing angle.
    int Arc(CDPoint c, double r, CDPoint s, CDPoint e, int reversed) {
        auto* a = new CVecArc;
        a->m_ptCenter = c;
        a->m_dRadius = r;
        a->m_ptStart = s;
        a->m_ptEnd = e;
        a->m_bReversed = reversed;
        return Add(a);
    }
    int Circle(CDPoint c, double r) {
        auto* e = new CVecCircle;
        e->m_ptCenter = c;
        e->m_dRadius = r;
        return Add(e);
    }
    int Poly(std::vector<CDPoint> pts, bool open) {
        auto* p = new CVecPolyline;
        for (const CDPoint& v : pts) p->AddVertex(v.x, v.y, 1);
        p->SetOpenFlag(open ? 1 : 0);
        return Add(p);
    }
    std::vector<int> Rect(double x1, double y1, double x2, double y2) {
        // Top, right, bottom and left side on the page, head to tail. A braced list is evaluated
        // from left to right, so the indices are consecutive in that order; cases below rely on it
        // when they erase a wall by position.
        return {Line(x1, y1, x2, y1), Line(x2, y1, x2, y2), Line(x2, y2, x1, y2), Line(x1, y2, x1, y1)};
    }
    int Add(CVecElement* e) {
        // The list takes ownership of the element. The index returned relies on the list appending
        // at its end.
        EXPECT_GT(list.Add(std::unique_ptr<CVecElement>(e)), 0);
        return list.GetCount() - 1;
    }

    CVecList list;
    CPieceContext ctx;
};

// An L of lines with one convex and one concave arc corner: 0..40 by 0..40, the notch
// 20..40 by 15..40 cut out.
std::vector<int> AddL(Drawing& d) {
    // The elements run head to tail. The convex arc turns with growing angle about a centre inside
    // the L, the concave one with falling angle about a centre in the notch, so an inward offset
    // must shrink the first radius and enlarge the second.
    return {d.Line(0, 0, 30, 0),
            d.Arc({30, 10}, 10, {30, 0}, {40, 10}, 1),
            d.Line(40, 10, 40, 15),
            d.Line(40, 15, 30, 15),
            d.Arc({30, 25}, 10, {30, 15}, {20, 25}, 0),
            d.Line(20, 25, 20, 40),
            d.Line(20, 40, 0, 40),
            d.Line(0, 40, 0, 0)};
}

std::set<int> ElementsOf(const CContourSet& s) {
    std::set<int> out;
    // Repeated indices collapse and the order is lost: a comparison made with this set says which
    // elements bound the loop and nothing more.
    for (int i = 0; i < s.GetPieceCount(); ++i) out.insert(s.GetPiece(i).m_nElement);
    return out;
}

class ContourTest : public ::testing::Test {
protected:
    // The pick tolerance outlives a test, so it is set before and after each one to keep a changed
    // value from reaching the next.
    void SetUp() override { SetPickTolerance(1.0); }
    void TearDown() override { SetPickTolerance(1.0); }
};

struct LoopCase {
    const char* name;
    std::vector<int> (*draw)(Drawing&);  // the elements the loop must be made of
    CDPoint pick;
    CDRect bounds;  // of the loop
};

TEST_F(ContourTest, TheLoopFoundAroundAClickIsExactlyTheEnclosingOne) {
    const LoopCase cases[] = {
        {"rectangle", [](Drawing& d) { return d.Rect(0, 0, 60, 40); }, {10, 20}, {0, 0, 60, 40}},
        {"rectangle around a hole, clicked beside the hole",
         [](Drawing& d) {
             auto r = d.Rect(0, 0, 60, 40);
             d.Circle({40, 20}, 8);
             return r;
         },
         {10, 20},
         {0, 0, 60, 40}},
        {"rectangle around a hole, clicked in the hole",
         [](Drawing& d) {
             d.Rect(0, 0, 60, 40);
             return std::vector<int>{d.Circle({40, 20}, 8)};
         },
         {38, 21},
         {32, 12, 48, 28}},
        {"L of lines and arcs", AddL, {10, 20}, {0, 0, 40, 40}},
        {"nested loops, clicked between",
         [](Drawing& d) {
             auto outer = d.Rect(0, 0, 60, 40);
             d.Rect(30, 10, 50, 30);
             return outer;
         },
         {20, 20},
         {0, 0, 60, 40}},
        {"nested loops, clicked in the inner one",
         [](Drawing& d) {
             d.Rect(0, 0, 60, 40);
             return d.Rect(30, 10, 50, 30);
         },
         {35, 20},
         {30, 10, 50, 30}},
        {"two cells sharing a wall, the left one",
         [](Drawing& d) {
             auto r = d.Rect(0, 0, 60, 40);
             // The top and bottom walls run on to x = 60, yet the cell ends at 30. The loop has to
             // leave these walls in their middle, where the divider meets them, and the expected
             // bounds check that the pieces were cut there.
             r.push_back(d.Line(30, 0, 30, 40));
             r.erase(r.begin() + 1);  // the right wall is not part of the left cell
             return r;
         },
         {10, 20},
         {0, 0, 30, 40}},
        {"two cells sharing a wall, the right one",
         [](Drawing& d) {
             auto r = d.Rect(0, 0, 60, 40);
             r.push_back(d.Line(30, 40, 30, 0));
             r.erase(r.begin() + 3);
             return r;
         },
         {45, 20},
         {30, 0, 60, 40}},
    };
    for (const LoopCase& c : cases) {
        SCOPED_TRACE(c.name);
        Drawing d;
        const std::vector<int> want = c.draw(d);
        CContourSet picked(&d.ctx);
        CDRect box;
        // The result is 1 when the search changed the set and 0 when it did not. The last argument
        // but one is the toggle that the second-click test below exercises.
        ASSERT_EQ(FindEnclosingLoop(&d.ctx, 0, c.pick, &picked, &box, 0, 1), 1);
        ASSERT_EQ(picked.GetChainCount(), 1);
        EXPECT_EQ(ElementsOf(picked), std::set<int>(want.begin(), want.end()));
        EXPECT_EQ(picked.ContainsPoint(c.pick), 1);
        EXPECT_NEAR(box.x1, c.bounds.x1, 1e-9);
        EXPECT_NEAR(box.y1, c.bounds.y1, 1e-9);
        EXPECT_NEAR(box.x2, c.bounds.x2, 1e-9);
        EXPECT_NEAR(box.y2, c.bounds.y2, 1e-9);
        // The pieces run end to end around the region.
        std::vector<int> order(static_cast<size_t>(picked.GetPieceCount()) + 1);
        EXPECT_EQ(picked.OrderPieces(picked.GetPieceCount(), order.data()),
                  picked.GetPieceCount() == 1 ? 2 : 3);
    }
}

TEST_F(ContourTest, InADenseDrawingTheLoopIsStillTheEnclosingOne) {
    // A field of 30 x 30 small squares with a circle in each, and apart from them a cell
    // bounded by two guidelines across the whole drawing and two short lines.
    Drawing d;
    std::vector<std::vector<int>> squares;
    for (int r = 0; r < 30; ++r)
        for (int c = 0; c < 30; ++c) {
            // Five elements are added per cell, four lines and then the circle, so the circle of
            // row r and column c has index (r * 30 + c) * 5 + 4. For row 12 and column 17 that is
            // 1889.
            const double x = 200 + c * 10, y = r * 10;
            squares.push_back(d.Rect(x, y, x + 8, y + 8));
            d.Circle({x + 4, y + 4}, 2);
        }
    auto guide = [&](double y) {
        auto* g = new CVecCLine;
        g->m_ptStart = {-1000, y};
        g->m_ptEnd = {1000, y};
        return d.Add(g);
    };
    // The two short lines overshoot the guidelines by 10 at both ends, so no two elements of this
    // cell share an end point: its four corners are crossings in the middle of elements.
    const std::vector<int> cell = {guide(-20), guide(-60), d.Line(0, -70, 0, -10),
                                   d.Line(60, -70, 60, -10)};
    struct Case {
        const char* name;
        CDPoint pick;
        std::set<int> want;
        CDRect bounds;
    };
    const Case cases[] = {
        {"a square of the field", {200 + 17 * 10 + 1, 12 * 10 + 1},
         {squares[12 * 30 + 17].begin(), squares[12 * 30 + 17].end()},
         {370, 120, 378, 128}},
        {"the circle in it", {200 + 17 * 10 + 4, 12 * 10 + 3.5}, {12 * 30 * 5 + 17 * 5 + 4},
         {372, 122, 376, 126}},
        {"the cell between the guidelines", {30, -40}, {cell.begin(), cell.end()},
         {0, -60, 60, -20}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CContourSet picked(&d.ctx);
        CDRect box;
        ASSERT_EQ(FindEnclosingLoop(&d.ctx, 0, c.pick, &picked, &box, 0, 0), 1);
        EXPECT_EQ(ElementsOf(picked), c.want);
        EXPECT_NEAR(box.x1, c.bounds.x1, 1e-9);
        EXPECT_NEAR(box.y1, c.bounds.y1, 1e-9);
        EXPECT_NEAR(box.x2, c.bounds.x2, 1e-9);
        EXPECT_NEAR(box.y2, c.bounds.y2, 1e-9);
    }
    // In the gap between two squares there is no loop: every square the ray meets is refused.
    CContourSet picked(&d.ctx);
    CDRect box;
    // x = 209 lies between a square that ends at 208 and the next, which starts at 210. The empty
    // set afterwards shows that refused loops leave nothing behind.
    EXPECT_EQ(FindEnclosingLoop(&d.ctx, 0, {209, 4}, &picked, &box, 0, 0), 0);
    EXPECT_EQ(picked.GetChainCount(), 0);
}

TEST_F(ContourTest, NoLoopAroundTheClickAddsNothing) {
    struct Case {
        const char* name;
        void (*draw)(Drawing&);
        CDPoint pick;
    } cases[] = {
        {"outside every loop", [](Drawing& d) { d.Rect(0, 0, 60, 40); }, {70, 20}},
        {"a loop with a gap",
         [](Drawing& d) {
             // This wall stops at x = 55, 5 short of the corner at {60, 0} and far more than the
             // pick tolerance of 1.
             d.Line(0, 0, 55, 0);
             d.Line(60, 0, 60, 40);
             d.Line(60, 40, 0, 40);
             d.Line(0, 40, 0, 0);
         },
         {10, 20}},
        {"no element", [](Drawing&) {}, {10, 20}},
        {"an open circle's outside", [](Drawing& d) { d.Circle({40, 20}, 8); }, {20, 20}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Drawing d;
        c.draw(d);
        CContourSet picked(&d.ctx);
        // Two points make a chain of four pieces, the rectangle that has them as opposite corners.
        // With something in the set beforehand, the test sees whether a failed search alters or
        // clears it; an empty set could not show that. The temporary vector lives until the call
        // has returned.
        picked.AddPointChain(2, std::vector<CDPoint>{{100, 100}, {110, 110}}.data(), -1, TRUE);
        const CDRect before = picked.GetBounds();
        CDRect box;
        EXPECT_EQ(FindEnclosingLoop(&d.ctx, 0, c.pick, &picked, &box, 0, 1), 0);
        EXPECT_EQ(picked.GetChainCount(), 1);
        EXPECT_EQ(picked.GetPieceCount(), 4);
        EXPECT_EQ(picked.GetBounds(), before);
    }
}

// A pick exactly on an element takes the smaller loop that runs along it, whichever way
// the element runs and wherever on it, its ends or a corner the pick lies. A click on a
// drawn edge lands within a pixel of the element, on either side of it: off the element it
// takes the loop around the point, and where there is none (just outside a shape) the loop
// along the element. Each pick is tried exactly on the element and a little off it both
// ways (across).
TEST_F(ContourTest, APickOnAnEdgeTakesTheSmallerLoopAlongIt) {
    struct Case {
        const char* name;
        std::vector<int> (*draw)(Drawing&);  // the loop of a pick on the element
        CDPoint pick;
        CDPoint across;  // a unit step off the element at the pick
        // Used for the step in the positive direction only. Exactly on the element, and a step to
        // the other side, the loop returned by draw is expected.
        std::vector<int> beyond = {};  // the loop a step across, when another one
    };
    const auto rect = [](Drawing& d) { return d.Rect(20, 20, 120, 100); };
    // A slanted quadrilateral: no edge runs level or upright.
    const auto quad = [](Drawing& d) {
        // For a straight edge, across is the unit normal. The edge from {30, 20} to {130, 40} runs
        // along (0.981, 0.196), which gives {-0.196, 0.981}.
        return std::vector<int>{d.Line(30, 20, 130, 40), d.Line(130, 40, 110, 120),
                                d.Line(110, 120, 20, 90), d.Line(20, 90, 30, 20)};
    };
    const double r2 = std::sqrt(0.5);
    const Case cases[] = {
        {"a rectangle's bottom edge", rect, {60, 100}, {0, 1}},
        {"its top edge", rect, {75.5, 20}, {0, 1}},
        {"its left side", rect, {20, 50}, {1, 0}},
        {"its right side", rect, {120, 61.3}, {1, 0}},
        {"its corner", rect, {120, 100}, {r2, r2}},
        {"a slanted edge", quad, {80, 30}, {-0.196, 0.981}},
        {"a steep slanted edge", quad, {120, 80}, {0.970, 0.243}},
        {"a slanted edge running back", quad, {65, 105}, {-0.316, 0.949}},
        {"a steep edge running up", quad, {25, 55}, {-0.990, -0.141}},
        {"an island's edge inside a frame",
         [](Drawing& d) {
             d.Rect(0, 0, 200, 150);
             return d.Rect(20, 20, 120, 100);
         },
         {60, 100},
         {0, 1},
         {0, 1, 2, 3}},
        {"the wall between a narrow and a wide cell",
         [](Drawing& d) {
             d.Rect(0, 0, 200, 100);
             const int wall = d.Line(40, 0, 40, 100);
             // The narrow cell is 40 wide and lies left of the wall, the wide one is 160. Exactly
             // on the wall the smaller wins; a step of 0.3 to the right leads to elements 0, 1, 2
             // and 4, where 4 is the wall.
             return std::vector<int>{0, wall, 2, 3};
         },
         {40, 30},
         {1, 0},
         {0, 1, 2, 4}},
        {"a stray line inside",
         [](Drawing& d) {
             std::vector<int> r = d.Rect(20, 20, 120, 100);
             // The pick lies on this line, which bounds nothing, so the search has to pass it over
             // and find the rectangle around it.
             d.Line(40, 60, 90, 60);
             return r;
         },
         {60, 60},
         {0, 1}},
        {"a circle's rim", [](Drawing& d) { return std::vector<int>{d.Circle({60, 60}, 15)}; },
         {75, 60},
         {1, 0}},
        {"a circle's rim aslant",
         [](Drawing& d) { return std::vector<int>{d.Circle({60, 60}, 15)}; },
         {60 + 15 * r2, 60 - 15 * r2},
         {r2, -r2}},
        {"the convex arc of an L", AddL, {30 + 10 * r2, 10 - 10 * r2}, {r2, -r2}},
        {"the concave arc of an L", AddL, {30 - 10 * r2, 25 - 10 * r2}, {r2, -r2}},
        {"a polyline inside, no part of any loop",
         [](Drawing& d) {
             std::vector<int> r = d.Rect(20, 20, 120, 100);
             d.Poly({{40, 40}, {40, 80}, {90, 80}}, true);
             return r;
         },
         {40, 60},
         {1, 0}},
    };
    for (const Case& c : cases) {
        // 0.3 stays below the 0.5 put in m_dOnElement, so a pick beside the element still counts
        // as being on it. Drawing and set are made anew for each step, because a loop already held
        // would turn the expected 1 into 0.
        for (const double off : {0.0, 0.3, -0.3}) {
            SCOPED_TRACE(std::string(c.name) + " off by " + std::to_string(off));
            Drawing d;
            d.ctx.m_dOnElement = 0.5;
            std::vector<int> want = c.draw(d);
            if (off > 0 && !c.beyond.empty()) want = c.beyond;
            const CDPoint pick = c.pick + c.across * off;
            CContourSet picked(&d.ctx);
            CDRect box;
            ASSERT_EQ(FindEnclosingLoop(&d.ctx, 0, pick, &picked, &box, 0, 1), 1);
            ASSERT_EQ(picked.GetChainCount(), 1);
            EXPECT_EQ(ElementsOf(picked), std::set<int>(want.begin(), want.end()));
            // A second pick there finds the same loop, held already: nothing changes.
            EXPECT_EQ(FindEnclosingLoop(&d.ctx, 0, pick, &picked, &box, 0, 1), 0);
            EXPECT_EQ(picked.GetChainCount(), 1);
        }
    }
    // Polylines bound no loop: a pick on a closed one alone finds nothing, as one inside it.
    Drawing d;
    d.ctx.m_dOnElement = 0.5;
    d.Poly({{20, 20}, {120, 20}, {120, 100}, {20, 100}}, false);
    CContourSet picked(&d.ctx);
    CDRect box;
    for (const CDPoint& pick : {CDPoint(20, 50), CDPoint(20.3, 50), CDPoint(60, 60)})
        EXPECT_EQ(FindEnclosingLoop(&d.ctx, 0, pick, &picked, &box, 0, 1), 0);
    EXPECT_EQ(picked.GetPieceCount(), 0);
}

TEST_F(ContourTest, ASecondClickInTheSameLoopAddsNothingUnlessToggled) {
    Drawing d;
    d.Rect(0, 0, 60, 40);
    d.Circle({40, 20}, 8);
    CContourSet picked(&d.ctx);
    CDRect box;
    ASSERT_EQ(FindEnclosingLoop(&d.ctx, 0, {10, 20}, &picked, &box, 0, 1), 1);
    ASSERT_EQ(FindEnclosingLoop(&d.ctx, 0, {40, 20}, &picked, &box, 0, 1), 1);
    EXPECT_EQ(picked.GetChainCount(), 2);
    // Another point in the rectangle leads to the loop already taken at {10, 20}, so the set stays
    // as it was.
    EXPECT_EQ(FindEnclosingLoop(&d.ctx, 0, {5, 35}, &picked, &box, 0, 1), 0);
    EXPECT_EQ(picked.GetChainCount(), 2);
    // With the toggle at 1 the loop already held is taken out, which is a change and returns 1.
    // The rectangle has indices 0 to 3, so the circle, index 4, is left.
    EXPECT_EQ(FindEnclosingLoop(&d.ctx, 0, {5, 35}, &picked, &box, 1, 1), 1);
    ASSERT_EQ(picked.GetChainCount(), 1);
    EXPECT_EQ(ElementsOf(picked), std::set<int>{4});
    EXPECT_DOUBLE_EQ(box.x2, 60.0);  // the box of the loop taken away
    // The pick tolerance in force before the search is back.
    EXPECT_DOUBLE_EQ(GetPickTolerance(), 1.0);
}

TEST_F(ContourTest, AnInterruptedSearchEndsWithNothingAndSaysSo) {
    Drawing d;
    d.Rect(0, 0, 60, 40);
    int polls = 0;
    // The first poll lets the search go on and the second stops it, so it is cut off after it has
    // begun. m_bAbort is what tells this 0 from the 0 of a search that found no loop.
    d.ctx.m_fnCheckAbort = [&] { return ++polls >= 2; };
    CContourSet picked(&d.ctx);
    CDRect box;
    EXPECT_EQ(FindEnclosingLoop(&d.ctx, 0, {10, 20}, &picked, &box, 0, 1), 0);
    EXPECT_EQ(d.ctx.m_bAbort, 1);
    EXPECT_EQ(picked.GetPieceCount(), 0);
    d.ctx.m_fnCheckAbort = nullptr;
    // Nothing here resets m_bAbort, so the new search has to clear it itself.
    EXPECT_EQ(FindEnclosingLoop(&d.ctx, 0, {10, 20}, &picked, &box, 0, 1), 1);
    EXPECT_EQ(d.ctx.m_bAbort, 0);
}

TEST_F(ContourTest, HiddenLayersAndGuidelinesBoundNothing) {
    Drawing d;
    for (int i : d.Rect(0, 0, 60, 40)) d.list.GetAt(i)->m_nLayer = 3;
    BYTE visible[64];
    std::fill(std::begin(visible), std::end(visible), 1);
    visible[3] = 0;
    // The context refers to this local array, indexed by layer, so it must outlive the searches;
    // the write to visible[3] below needs no second assignment.
    d.ctx.m_pLayerVisible = visible;
    CContourSet picked(&d.ctx);
    CDRect box;
    EXPECT_EQ(FindEnclosingLoop(&d.ctx, 0, {10, 20}, &picked, &box, 0, 1), 0);
    visible[3] = 1;
    // The layer is visible again, so this 0 is owed to the last argument: it is 2 here, while with
    // 1 the same rectangle is found in other tests.
    EXPECT_EQ(FindEnclosingLoop(&d.ctx, 0, {10, 20}, &picked, &box, 0, 2), 0);
}

// The distance of p from the curve an element lies on (a line's infinite carrier, an
// arc's whole circle).
double CarrierDistance(const CVecElement* e, const CDPoint& p) {
    if (e->GetType() == kVecLine) {
        const auto* l = static_cast<const CVecLine*>(e);
        CDPoint foot;
        return PointLineDistance(l->m_ptStart, l->m_ptEnd, p, &foot);
    }
    const CDPoint c = e->GetType() == kVecArc ? static_cast<const CVecArc*>(e)->m_ptCenter
                                              : static_cast<const CVecCircle*>(e)->m_ptCenter;
    const double r = e->GetType() == kVecArc ? static_cast<const CVecArc*>(e)->m_dRadius
                                             : static_cast<const CVecCircle*>(e)->m_dRadius;
    return std::fabs(PointDistance(c, p) - r);
}

// Points along an element: a line's, an arc's (along its sweep) or a circle's.
std::vector<CDPoint> Samples(const CVecElement* e) {
    std::vector<CDPoint> out;
    const int n = 16;
    if (e->GetType() == kVecLine) {
        const auto* l = static_cast<const CVecLine*>(e);
        for (int i = 0; i <= n; ++i) out.push_back(l->m_ptStart + (l->m_ptEnd - l->m_ptStart) * (i / double(n)));
    } else if (e->GetType() == kVecArc) {
        const auto* a = static_cast<const CVecArc*>(e);
        const double s = std::atan2(a->m_ptStart.y - a->m_ptCenter.y, a->m_ptStart.x - a->m_ptCenter.x);
        // For growing angle the sweep is measured from start to end; for falling angle it is
        // measured from end to start and negated. Either way t begins at the start and reaches the
        // end at i = n.
        double sweep = a->m_bReversed ? SweepAngle(a->m_ptCenter, a->m_ptStart, a->m_ptEnd)
                                      : -SweepAngle(a->m_ptCenter, a->m_ptEnd, a->m_ptStart);
        for (int i = 0; i <= n; ++i) {
            const double t = s + sweep * i / n;
            out.push_back(a->m_ptCenter + CDPoint(std::cos(t), std::sin(t)) * a->m_dRadius);
        }
    } else if (e->GetType() == kVecCircle) {
        const auto* c = static_cast<const CVecCircle*>(e);
        // Steps of 0.4 reach 6.0 radians at i = 15, just short of a full turn of about 6.28, so
        // the samples go round once without overlapping.
        for (int i = 0; i < n; ++i)
            out.push_back(c->m_ptCenter +
                          CDPoint(std::cos(i * 0.4), std::sin(i * 0.4)) * c->m_dRadius);
    }
    return out;
}

TEST_F(ContourTest, AnOffsetStaysAtItsDistanceAndKeepsArcsAsArcs) {
    struct Case {
        const char* name;
        std::vector<int> (*draw)(Drawing&);
        CDPoint pick;
        int form;
    } cases[] = {
        {"rectangle", [](Drawing& d) { return d.Rect(0, 0, 60, 40); }, {10, 20}, 3},
        {"L of lines and arcs", AddL, {10, 20}, 3},
        {"circle", [](Drawing& d) { return std::vector<int>{d.Circle({40, 20}, 8)}; }, {40, 20}, 2},
        {"rectangle drawn in mixed directions",
         [](Drawing& d) {
             return std::vector<int>{d.Line(0, 0, 60, 0), d.Line(60, 40, 60, 0), d.Line(60, 40, 0, 40),
                                     d.Line(0, 0, 0, 40)};
         },
         {10, 20},
         3},
    };
    const double d = 2.5;
    for (const Case& c : cases) {
        for (int inward : {1, 0}) {
            SCOPED_TRACE(std::string(c.name) + (inward ? " inward" : " outward"));
            Drawing dr;
            c.draw(dr);
            CContourSet picked(&dr.ctx);
            CDRect box;
            ASSERT_EQ(FindEnclosingLoop(&dr.ctx, 0, c.pick, &picked, &box, 0, 1), 1);
            const int n = picked.GetPieceCount();
            std::vector<int> order(static_cast<size_t>(n) + 1);
            const int form = picked.OrderPieces(n, order.data());
            ASSERT_EQ(form, c.form);
            // The sign says on which side of the ordered loop the pick lies. The pick is inside,
            // so this sign offsets inwards and its opposite outwards, whichever direction the loop
            // was ordered in.
            int side = picked.SideOf(c.pick, n, order.data());
            ASSERT_NE(side, 0);
            if (!inward) side = -side;
            CVecList out;
            CPieceContext outCtx;
            outCtx.m_pList = &out;
            CContourSet record(&outCtx);
            ASSERT_EQ(picked.Offset(&out, n, order.data(), form, side, d, &record, &box), n);
            int arcsIn = 0, arcsOut = 0;
            for (int i = 0; i < n; ++i) {
                const CContourPiece& p = picked.GetPiece(i);
                const CVecElement* src = dr.list.GetAt(p.m_nElement);
                arcsIn += src->GetType() == kVecArc;
            }
            for (int i = 0; i < out.GetCount(); ++i) {
                const CVecElement* e = out.GetAt(i);
                arcsOut += e->GetType() == kVecArc;
                if (e->GetType() == kVecArc) {
                    // Offset arcs come out with m_bReversed 0 whichever way the loop passes them,
                    // so the order of their ends has to carry the direction.
                    EXPECT_EQ(static_cast<const CVecArc*>(e)->m_bReversed, 0);
                }
                // Each offset element keeps d from the loop's element it came from.
                const int k = order[static_cast<size_t>(i)];
                const CVecElement* src =
                    dr.list.GetAt(picked.GetPiece(k >= 0 ? k : ~k).m_nElement);
                for (const CDPoint& s : Samples(e)) {
                    // In the L the radii of 10 become 7.5 for the convex arc and 12.5 for the
                    // concave one inwards, and the other way round outwards; both stay 2.5 from
                    // the source circle.
                    EXPECT_NEAR(CarrierDistance(src, s), d, 1e-6);
                    // ... and lies on the chosen side: inside the loop or outside it.
                    EXPECT_EQ(picked.ContainsPoint(s), inward ? 1 : -1);
                }
            }
            EXPECT_EQ(arcsOut, arcsIn);
            // The offset closes as the loop did.
            std::vector<int> again(static_cast<size_t>(n) + 1);
            // Ordering the recorded pieces again shows that neighbouring offset elements still
            // meet end to end.
            EXPECT_EQ(record.OrderPieces(record.GetPieceCount(), again.data()), form == 2 ? 2 : 3);
        }
    }
}

TEST_F(ContourTest, AnOffsetThatCollapsesTheLoopIsRefused) {
    // The distances lie just past the limit: the circle would get radius 8 - 9 = -1, the
    // rectangle's walls 40 apart would each move 21 and pass one another, and the convex arc of
    // the L would get 10 - 11 = -1.
    struct Case {
        const char* name;
        std::vector<int> (*draw)(Drawing&);
        CDPoint pick;
        double d;
    } cases[] = {
        {"circle", [](Drawing& dr) { return std::vector<int>{dr.Circle({40, 20}, 8)}; }, {40, 20}, 9},
        {"rectangle", [](Drawing& dr) { return dr.Rect(0, 0, 60, 40); }, {10, 20}, 21},
        {"L with arcs", AddL, {10, 20}, 11},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Drawing dr;
        c.draw(dr);
        CContourSet picked(&dr.ctx);
        CDRect box;
        ASSERT_EQ(FindEnclosingLoop(&dr.ctx, 0, c.pick, &picked, &box, 0, 1), 1);
        const int n = picked.GetPieceCount();
        std::vector<int> order(static_cast<size_t>(n) + 1);
        const int form = picked.OrderPieces(n, order.data());
        const int side = picked.SideOf(c.pick, n, order.data());
        CVecList out;
        // out starts with a line of its own, so a count of 1 after the refusal shows that no
        // partial offset was left in it.
        Put(out, new CVecLine);
        EXPECT_EQ(picked.Offset(&out, n, order.data(), form, side, c.d, nullptr, &box), 0);
        EXPECT_EQ(out.GetCount(), 1);
    }
}

TEST_F(ContourTest, PiecesThatDoNotFormOneChainAreNotOrdered) {
    Drawing d;
    d.Line(0, 0, 10, 0);
    d.Line(20, 0, 30, 0);
    CContourSet s(&d.ctx);
    for (int i = 0; i < 2; ++i) {
        CContourPiece p;
        const auto* l = static_cast<const CVecLine*>(d.list.GetAt(i));
        // Each piece takes its whole line. The gap from {10, 0} to {20, 0} keeps the two from
        // joining.
        p.InitStart(0, 0, l->m_ptStart, i);
        p.SetEnd(0, l->m_ptEnd);
        s.AddPiece(p, nullptr);
    }
    int order[3];
    EXPECT_EQ(s.OrderPieces(2, order), 0);
    // An open chain of two: the second drawn against the first.
    d.Line(10, 0, 10, 10);
    CContourPiece p;
    p.InitStart(0, 0, {10, 10}, 2);
    p.SetEnd(0, {10, 0});
    CContourSet open(&d.ctx);
    open.AddPiece(s.GetPiece(0), nullptr);
    open.AddPiece(p, nullptr);
    EXPECT_EQ(open.OrderPieces(2, order), 1);
    // The complement marks piece 1 of the set as passed backwards, giving -2; it is not the
    // element index, which is 2. A minus sign could not mark piece 0, whereas ~0 is -1.
    EXPECT_EQ(order[1], ~1);
}

TEST_F(ContourTest, PointChainsAndPieceRemoval) {
    CContourSet s;
    const CDPoint two[2] = {{0, 0}, {10, 5}};
    // One point spans nothing and is refused. Two are taken as opposite corners, here of a
    // rectangle 10 by 5, whose fourth piece returns to the first point.
    EXPECT_EQ(s.AddPointChain(1, two, -1, TRUE), 0);
    ASSERT_EQ(s.AddPointChain(2, two, -1, TRUE), 1);
    EXPECT_EQ(s.GetPieceCount(), 4);
    EXPECT_EQ(s.GetPiece(3).m_ptEnd, CDPoint(0, 0));
    EXPECT_EQ(s.ContainsPoint({5, 2}), 1);
    EXPECT_EQ(s.ContainsPoint({15, 2}), -1);
    // The last point is 1e-7 from the first and counts as the same, so four points give three
    // pieces and the set holds 4 + 3 = 7.
    const CDPoint closed[4] = {{0, 0}, {10, 0}, {10, 10}, {0, 1e-7}};
    ASSERT_EQ(s.AddPointChain(4, closed, -1, TRUE), 1);
    EXPECT_EQ(s.GetPieceCount(), 7);  // no closing piece when the last point is the first
    CContourPiece one;
    CContourSet single;
    single.AddPiece(one, nullptr);
    s.AppendSet(single, FALSE);
    ASSERT_EQ(s.GetChainCount(), 3);
    // The set goes from 8 pieces to 7 here and to 6 with the next call. Chain 0 then has pieces 0
    // to 3 and chain 1 has pieces 4 and 5.
    s.RemoveLastPiece(TRUE, nullptr);
    EXPECT_EQ(s.GetChainCount(), 2);  // the one-piece chain went with its piece
    s.RemoveLastPiece(TRUE, nullptr);
    EXPECT_EQ(s.GetChainCount(), 2);  // a longer chain stays, one piece shorter
    int count = 0;
    EXPECT_EQ(s.GetChainStart(1, &count), 4);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(s.GetPieceCount(), 6);
}

TEST_F(ContourTest, ATraceAroundACircleEndingAtItsStartIsTheWholeCircle) {
    Drawing d;
    const int c = d.Circle({0, 0}, 10);
    CContourPiece p;
    // The last point need not lie on the circle, its direction from the centre counts: {12, 0}
    // falls on the start {10, 0}, which is read as a full turn and not as a piece of no length.
    // {0, 12} falls on {0, 10}, a quarter turn from the start.
    ASSERT_TRUE(TracePieceFromPoint(d.list.GetAt(c), c, {10, 0}, {0, 10}, {12, 0}, &p));
    EXPECT_EQ(p.m_bWhole, 1);
    ASSERT_TRUE(TracePieceFromPoint(d.list.GetAt(c), c, {10, 0}, {0, 10}, {0, 12}, &p));
    EXPECT_EQ(p.m_bWhole, 0);
    EXPECT_EQ(p.m_bReverse, 0);
    auto arc = BuildPiece(p, &d.list);
    ASSERT_TRUE(arc);
    ASSERT_EQ(arc->GetType(), kVecArc);
    // The two flags differ in sense: this piece has m_bReverse 0 and runs with growing angle, and
    // an arc that does so needs m_bReversed 1.
    EXPECT_EQ(static_cast<CVecArc*>(arc.get())->m_bReversed, 1);
}

}  // namespace
