// The element side of the solvers: elements read as curves, the intersection entries
// and the scan-line crossings of lists and groups.
#include "elements/solveelements.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

#include "elements/arc.h"
#include "elements/line.h"
#include "elements/polyline.h"
#include "elements/veclist.h"
#include "support/putelement.h"

namespace {

CVecLine* NewLine(double x1, double y1, double x2, double y2) {
    auto* l = new CVecLine;
    l->m_ptStart.Set(x1, y1);
    l->m_ptEnd.Set(x2, y2);
    return l;
}

TEST(SolveElements, IntersectionEntries) {
    CVecLine line;
    line.m_ptStart.Set(-10, 3);
    line.m_ptEnd.Set(10, 3);
    CVecCircle circle;
    circle.m_ptCenter.Set(0, 0);
    circle.m_dRadius = 5;
    CDPoint pts[4];
    // A stale count from an earlier call does not push the points past the array.
    std::uint16_t count = 4;
    ASSERT_EQ(IntersectElements(&line, &circle, &count, pts, 1), 1);
    ASSERT_EQ(count, 2);
    EXPECT_NEAR(pts[0].x, -4, 1e-12);
    EXPECT_NEAR(pts[1].x, 4, 1e-12);
    EXPECT_EQ(IntersectTwoElements(&circle, &line, pts, 1), 2);

    // A guideline is a segment when bounded, a line otherwise.
    CVecCLine guide;
    guide.m_ptStart.Set(20, -1);
    guide.m_ptEnd.Set(20, 1);
    EXPECT_EQ(IntersectTwoElements(&guide, &line, pts, 1), 0);
    ASSERT_EQ(IntersectTwoElements(&guide, &line, pts, 0), 1);
    EXPECT_NEAR(pts[0].x, 20, 1e-12);

    // An elliptic arc over the upper half (flag 0 runs from end to start).
    CVecEArc earc;
    earc.m_ptCenter.Set(0, 0);
    earc.m_dRadiusX = 10;
    earc.m_dRadiusY = 4;
    earc.m_ptStart.Set(-10, 0);
    earc.m_ptEnd.Set(10, 0);
    CVecOval oval;
    oval.m_ptCenter.Set(0, 0);
    oval.m_dRadiusX = 10;
    oval.m_dRadiusY = 4;
    oval.m_dAngle = 3.141592653589793 / 2;
    ASSERT_EQ(IntersectTwoElements(&earc, &oval, pts, 1), 2);
    EXPECT_GT(pts[0].y, 0);
    EXPECT_GT(pts[1].y, 0);

    CVecPolyline poly;
    poly.AddVertex(-10, 0, TRUE);
    poly.AddVertex(10, 0, TRUE);
    count = 3;
    EXPECT_EQ(IntersectElements(&poly, &line, &count, pts, 0), 0);
    EXPECT_EQ(count, 0);
}

TEST(SolveElements, GeometryAndStartPoints) {
    CVecOval oval;
    oval.m_ptCenter.Set(1, 2);
    oval.m_dRadiusX = 6;
    oval.m_dRadiusY = 3;
    oval.m_dAngle = 2.0 * 3.141592653589793;
    CDPoint c, s(9, 9), e(9, 9);
    double a = 0, b = 0, rot = -1;
    GetCurveGeometry(&oval, &c, &s, &e, &a, &b, &rot);
    EXPECT_EQ(rot, 0.0);
    EXPECT_EQ(a, 6);
    EXPECT_EQ(s, CDPoint(9, 9));  // an ellipse has no ends to report
    CVecArc arc;
    arc.m_ptStart.Set(3, 4);
    EXPECT_EQ(ElementStartPoint(&arc), &arc.m_ptStart);
    EXPECT_EQ(ElementStartPoint(&oval), nullptr);
}

TEST(SolveElements, ScanlineCrossingsOfListAndGroups) {
    CVecList list;
    // Group 0: a square from (0, 0) to (4, 4); group 1: a circle about (10, 2).
    Put(list, NewLine(0, 0, 4, 0));
    Put(list, NewLine(4, 0, 4, 4));
    Put(list, NewLine(4, 4, 0, 4));
    Put(list, NewLine(0, 4, 0, 0));
    auto* circle = new CVecCircle;
    circle->m_ptCenter.Set(10, 2);
    circle->m_dRadius = 1;
    Put(list, circle);
    const int sizes[2] = {4, 1};
    ScanCrossing out[3 * 5 + 3];
    ASSERT_EQ(ScanlineCrossingsOfGroups(list, 2, sizes, 2, out), 4);
    const double xs[4] = {0, 4, 9, 11};
    const int groups[4] = {0, 0, 1, 1};
    for (int i = 0; i < 4; ++i) {
        EXPECT_DOUBLE_EQ(out[i].x, xs[i]);
        EXPECT_EQ(out[i].index, groups[i]);
    }
    // The list variant: right of (2, 2), only the element crossings, not touches.
    CVecElement* items[5];
    for (int i = 0; i < 5; ++i) items[i] = list.GetAt(i);
    const int indexes[5] = {0, 1, 2, 3, 4};
    CScanCrossings found;
    ASSERT_TRUE(ScanlineCrossingsOfList({2, 2}, items, 5, indexes, &found));
    ASSERT_EQ(found.GetCount(), 3);
    EXPECT_EQ(found.GetAt(0).index, 1);
    EXPECT_EQ(found.GetAt(1).index, 4);
    CScanCrossings top;
    EXPECT_FALSE(ScanlineCrossingsOfList({5, 3}, items, 5, indexes, &top));
}

}  // namespace
