// Elements filled from conversion results: units, width classes, flags, the active
// layer and its colour, and the records' edge values.
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "element_fixture.h"
#include "elements/arc.h"
#include "elements/drawtables.h"
#include "elements/fromvector.h"
#include "elements/line.h"
#include "elements/polyline.h"

namespace {

// 8 dots per mm across, 4 down: the two axes must not be mixed up.
constexpr double kSx = 8.0 * 1024.0;
// Integer records hold millimetres times dots per mm times 1024, so 1 mm is 8192 units along x and
// 4096 along y.
constexpr double kSy = 4.0 * 1024.0;
constexpr int kLayer = 3;
constexpr int kColor = 9;

BOOL ActiveLayer(int* layer, int* color) {
    *layer = kLayer;
    *color = kColor;
    return TRUE;
}
BOOL NoDocument(int*, int*) { return FALSE; }

// A value in conversion units from millimetres along x or y.
std::int32_t Ux(double mm) { return std::int32_t(std::lround(mm * kSx)); }
// Rounding to a whole unit is exact for the lengths used here. A length such as 1.2 mm along x
// would be 9830.4 units, stored as 9830, and would miss the 1e-6 tolerance.
std::int32_t Uy(double mm) { return std::int32_t(std::lround(mm * kSy)); }

class FromVector : public ::testing::Test {
protected:
    void SetUp() override {
        AppSettings().m_LineWidthTable = CLineWidthTable();
        VectorizeScale() = CVectorizeScale{kSx, kSy};
        fill_.layerSource = ActiveLayer;
    }

    // Each test fills through a state of its own.
    CVectorizeFill fill_;
    // Declared after fill_ so that it is built after it and destroyed before it; the binding
    // refers to that object, so the order must stay. Changes a test makes to fill_ later are seen
    // by the fills.
    CVectorizeFillScope bound_{fill_};

    // A fresh element with fields a fill must overwrite.
    template <class T>
    ElemPtr<T> Dirty() {
        // Flags, line type, layer and colour differ from what ExpectFilled wants, such as layer 60
        // against 3, so a field that a fill skips shows up as a failure.
        ElemPtr<T> e = Make<T>();
        e->m_nFlags = kElemSelected | kElemGroupHead;
        e->m_nLineType = 3;
        e->m_nWidthClass = 7;
        e->m_nLayer = 60;
        e->m_nColor = 1;
        return e;
    }
    template <class T>
    void ExpectFilled(const T& e, int widthClass) {
        EXPECT_EQ(e.m_nFlags, 0);
        EXPECT_EQ(e.m_nLineType, 0);
        EXPECT_EQ(e.m_nWidthClass, widthClass);
        EXPECT_EQ(e.m_nLayer, kLayer);
        EXPECT_EQ(e.m_nColor, kColor);
    }
};

TEST_F(FromVector, LineTakesMillimetresPerAxisWithNoShift) {
    // Start x and start y are the same number here, 81920, and only dividing each by its own axis
    // scale gives 10 and 20.
    const std::int32_t rec[5] = {Ux(10), Uy(20), Ux(30), Uy(5), Ux(0.5)};
    auto line = Dirty<CVecLine>();
    ASSERT_TRUE(line->SetFromVectorRec(nullptr, rec));
    EXPECT_TRUE(PointNear(line->m_ptStart, CDPoint(10, 20), 1e-6));
    EXPECT_TRUE(PointNear(line->m_ptEnd, CDPoint(30, 5), 1e-6));
    EXPECT_NEAR(line->m_dWidth, 0.5, 1e-6);
    ExpectFilled(*line, AppSettings().m_LineWidthTable.Classify(0.5));
    EXPECT_EQ(line->m_nWidthClass, 2);

    // The same line from doubles.
    auto fromD = Dirty<CVecLine>();
    ASSERT_TRUE(fromD->SetFromVectorD(0, 10 * kSx, 20 * kSy, 30 * kSx, 5 * kSy, 1.2 * kSx));
    EXPECT_TRUE(PointNear(fromD->m_ptStart, CDPoint(10, 20), 1e-9));
    EXPECT_TRUE(PointNear(fromD->m_ptEnd, CDPoint(30, 5), 1e-9));
    ExpectFilled(*fromD, 4);
}

TEST_F(FromVector, ArcAndCircleScaleRadiusAndWidthWithX) {
    // Centre, radius, start, end, width. Both end points lie on the circle: 62 is 50 + 12 and 28
    // is 40 - 12. The radius of 98304 units divided by the y scale would come out as 24.
    const std::int32_t arcRec[8] = {Ux(50), Uy(40), Ux(12), Ux(62),
                                    Uy(40), Ux(50), Uy(28), Ux(2.0)};
    auto arc = Dirty<CVecArc>();
    ASSERT_TRUE(arc->SetFromVectorRec(nullptr, arcRec));
    EXPECT_TRUE(PointNear(arc->m_ptCenter, CDPoint(50, 40), 1e-6));
    EXPECT_NEAR(arc->m_dRadius, 12, 1e-6);
    EXPECT_TRUE(PointNear(arc->m_ptStart, CDPoint(62, 40), 1e-6));
    EXPECT_TRUE(PointNear(arc->m_ptEnd, CDPoint(50, 28), 1e-6));
    EXPECT_NEAR(arc->m_dWidth, 2.0, 1e-6);
    ExpectFilled(*arc, AppSettings().m_LineWidthTable.Classify(2.0));

    const std::int32_t circleRec[4] = {Ux(7), Uy(9), Ux(3), Ux(9.0)};
    auto circle = Dirty<CVecCircle>();
    ASSERT_TRUE(circle->SetFromVectorRec(nullptr, circleRec));
    EXPECT_TRUE(PointNear(circle->m_ptCenter, CDPoint(7, 9), 1e-6));
    EXPECT_NEAR(circle->m_dRadius, 3, 1e-6);
    ExpectFilled(*circle, 15);  // wider than every class limit
}

TEST_F(FromVector, ArrowTakesTheTriangleCornersAndKeepsItsFlags) {
    const std::int32_t rec[6] = {Ux(1), Uy(2), Ux(3), Uy(4), Ux(5), Uy(6)};
    auto arrow = Dirty<CVecArrow>();
    ASSERT_TRUE(arrow->SetFromVectorRec(nullptr, rec));
    EXPECT_TRUE(PointNear(arrow->m_ptBarb1, CDPoint(1, 2), 1e-6));
    EXPECT_TRUE(PointNear(arrow->m_ptBarb2, CDPoint(3, 4), 1e-6));
    EXPECT_TRUE(PointNear(arrow->m_ptTip, CDPoint(5, 6), 1e-6));
    // Unlike the other fills here, this one leaves the flags alone, so ExpectFilled, which wants
    // 0, can't be used. The record has no width either, and the class becomes 0.
    EXPECT_EQ(arrow->m_nFlags, kElemSelected | kElemGroupHead);
    EXPECT_EQ(arrow->m_nWidthClass, 0);
    EXPECT_EQ(arrow->m_nLineType, 0);
    EXPECT_EQ(arrow->m_nLayer, kLayer);
}

TEST_F(FromVector, PolylineCountIsTruncatedAndCapped) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // The count arrives as a double: 2.9 is cut to 2, more than 32000 is held at 32000, and a
    // negative count or a NaN gives an empty polyline.
    const struct {
        double count;
        int vertices;
    } cases[] = {{40000, 32000}, {32000.5, 32000}, {2.9, 2}, {0.7, 0}, {-5, 0}, {nan, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.count);
        // Only the vertices that should be read are stored, so with a count of 40000 a fill that
        // went past the cap would read beyond the end of the vector. The width carries the factor
        // 1024, but the points that follow are in plain pixels.
        std::vector<double> rec = {0.5 * kSx, c.count};
        for (int i = 0; i < c.vertices; ++i) {
            rec.push_back(8.0 * (i % 3));  // pixels: 1 mm steps across, 2 mm down
            rec.push_back(8.0);
        }
        auto poly = Dirty<CVecPolyline>();
        poly->m_bOpen = 0;
        ASSERT_TRUE(poly->SetFromVectorRec(nullptr, rec.data()));
        ASSERT_EQ(poly->m_nCount, c.vertices);
        EXPECT_EQ(poly->m_bOpen, 1);
        EXPECT_NEAR(poly->m_dWidth, 0.5, 1e-9);
        ExpectFilled(*poly, 2);
        if (c.vertices >= 2) {
            EXPECT_TRUE(PointNear(poly->m_pVertices[1], CDPoint(1.0, 2.0), 1e-9));
        }
    }
}

TEST_F(FromVector, PolylineKeepsEqualNeighbours) {
    // Zero width, then three points, the first two both at pixel (16, 16); the repeated one is
    // kept, not merged.
    const double rec[] = {0, 3, 16, 16, 16, 16, 24, 16};
    auto poly = Dirty<CVecPolyline>();
    ASSERT_TRUE(poly->SetFromVectorRec(nullptr, rec));
    EXPECT_EQ(poly->m_nCount, 3);
}

TEST_F(FromVector, FillsFailWithoutActiveDocumentOrScale) {
    const std::int32_t rec[8] = {100, 100, 200, 200, 300, 300, 400, 400};
    const double polyRec[] = {0, 1, 1, 1};
    auto all = [&]() {
        std::vector<ElemPtr<>> e;
        e.emplace_back(new CVecLine);
        e.emplace_back(new CVecArc);
        e.emplace_back(new CVecCircle);
        e.emplace_back(new CVecArrow);
        e.emplace_back(new CVecPolyline);
        return e;
    };
    auto fillsOf = [&](std::vector<ElemPtr<>>& e) {
        int ok = 0;
        for (auto& x : e) {
            // A polyline reads its record as doubles and the other four as 32-bit integers, so the
            // pointer has to match the element's type.
            const void* r = x->GetType() == kVecPolyline ? static_cast<const void*>(polyRec) : rec;
            ok += x->SetFromVectorRec(nullptr, r) ? 1 : 0;
        }
        return ok;
    };
    auto elements = all();
    EXPECT_EQ(fillsOf(elements), 5);

    fill_.layerSource = NoDocument;
    elements = all();
    EXPECT_EQ(fillsOf(elements), 0);
    fill_.layerSource = nullptr;
    elements = all();
    EXPECT_EQ(fillsOf(elements), 0);

    // A scale pair that was never set would make infinities.
    fill_.layerSource = ActiveLayer;
    VectorizeScale() = CVectorizeScale{};
    elements = all();
    EXPECT_EQ(fillsOf(elements), 0);
    auto line = Make<CVecLine>();
    EXPECT_FALSE(line->SetFromVectorD(0, 1, 1, 2, 2, 1));
    // The end passed in was (2, 2), so a refused fill has left the point as it was.
    EXPECT_TRUE(PointNear(line->m_ptEnd, CDPoint(0, 0)));
}

}  // namespace
