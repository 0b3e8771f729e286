// The guideline's own picking, snapping and drawing.
#include "element_fixture.h"
#include "elements/drawctx.h"
#include "elements/drawtables.h"
#include "elements/line.h"
#include "elements/picktolerance.h"
#include "platform/dc_record.h"

namespace {
class GuidelineTest : public ::testing::Test {
protected:
    void SetUp() override {
        SetPickTolerance(1.0);
        g.m_ptStart = {0, 0};
        g.m_ptEnd = {10, 0};
    }
    void TearDown() override { SetPickTolerance(0.0); }
    CVecCLine g;
};
}  // namespace

TEST_F(GuidelineTest, DistanceLosesTiesAgainstALine) {
    CVecLine l;
    l.m_ptStart = g.m_ptStart;
    l.m_ptEnd = g.m_ptEnd;
    double d2 = -1;
    ASSERT_TRUE(g.Distance({5, 1}, nullptr, &d2));
    // The squared distance is 1, and the guideline reports it times 1.1, so a plain squared
    // distance of 1 from another element compares as nearer.
    EXPECT_DOUBLE_EQ(d2, 1.1);
    EXPECT_FALSE(g.IsNear({5, 1}, nullptr, &d2));  // 1.1 exceeds the squared tolerance 1
    ASSERT_TRUE(g.IsNear({5, 0.5}, nullptr, &d2));
    EXPECT_DOUBLE_EQ(d2, 0.25 * 1.1);
}

TEST_F(GuidelineTest, DistanceOutsideTheZoneOrDegenerate) {
    double d2 = -1;
    // The box from (0, 0) to (10, 0) grows by the tolerance of 1 on each side, giving x from -1 to
    // 11 and y from -1 to 1.
    EXPECT_FALSE(g.Distance({5, 1.5}, nullptr, &d2));  // outside the enlarged box
    EXPECT_FALSE(g.Distance({11.5, 0}, nullptr, &d2));
    EXPECT_TRUE(g.Distance({10.5, 0}, nullptr, &d2));  // beyond the end, inside the zone
    EXPECT_DOUBLE_EQ(d2, 0.25 * 1.1);
    g.m_ptEnd = g.m_ptStart;
    d2 = -1;
    // A guideline of zero length has no distance even at its own point, and the output isn't
    // written.
    EXPECT_FALSE(g.Distance({0, 0}, nullptr, &d2));
    EXPECT_EQ(d2, -1);
}

TEST_F(GuidelineTest, NearestEndPointAndSnapPoints) {
    CVecElement* which = nullptr;
    CDPoint out;
    double d2 = 0;
    ASSERT_TRUE(g.NearestEnd({5, 3}, &which, &out, &d2));
    EXPECT_EQ(which, &g);
    EXPECT_EQ(out, CDPoint(0, 0));  // equal distances: the first point
    // This is 25 + 9 from either end, without the factor 1.1, and far outside the tolerance, which
    // this search doesn't apply.
    EXPECT_DOUBLE_EQ(d2, 34);
    ASSERT_TRUE(g.NearestEnd({7, 3}, &which, &out, &d2));
    EXPECT_EQ(out, CDPoint(10, 0));
    ASSERT_TRUE(g.NearestPoint({4, -3}, &which, &out, &d2));
    EXPECT_EQ(out, CDPoint(4, 0));
    EXPECT_DOUBLE_EQ(d2, 9);
    // The foot at x = 14 lies beyond the end, so the result is held at (10, 0): 16 + 9 = 25.
    ASSERT_TRUE(g.NearestPoint({14, 3}, &which, &out, &d2));
    EXPECT_EQ(out, CDPoint(10, 0));
    EXPECT_DOUBLE_EQ(d2, 25);
    CDPoint pts[2];
    ASSERT_EQ(g.GetSnapPoints(pts), 2);
    EXPECT_EQ(pts[1], CDPoint(10, 0));
    CDPoint foot;
    ASSERT_TRUE(g.PerpendicularFoot({30, 4}, &foot));  // the infinite line
    EXPECT_EQ(foot, CDPoint(30, 0));
}

TEST_F(GuidelineTest, CrossesAFenceSegment) {
    const CDPoint a(5, -1), b(5, 1), c(11, -1), d(11, 1);
    EXPECT_TRUE(g.CrossesSegment(&a, &b));
    // At x = 11 the segment meets only the extension of the guideline, which doesn't count.
    EXPECT_FALSE(g.CrossesSegment(&c, &d));
}

TEST_F(GuidelineTest, DrawsADashDotLineInItsColour) {
    // The guideline's colour comes from the application's colour table.
    const CAppSettingsScope settings;
    CRecordDC dc;
    CDrawCtx ctx;
    ctx.m_pDC = &dc;
    ctx.m_dScaleX = ctx.m_dScaleY = 2.0;
    // The origin maps to left 100 and top 50, and with a scale of 2 the end at x = 10 lands at 100
    // + 20 = 120.
    ctx.m_rcDevice = RECT{100, 50, 0, 0};
    const CPen before = dc.GetCurrentPen();
    ASSERT_EQ(g.Draw(&ctx), 1);
    const auto pens = dc.Of("SelectPen");
    // Two selections: the guideline's own pen, then the earlier one put back.
    ASSERT_EQ(pens.size(), 2u) << dc.Dump();
    EXPECT_EQ(pens[0].args, (std::vector<long long>{PS_DASHDOT, 0, RGB(0, 255, 255)}));
    EXPECT_EQ(dc.GetCurrentPen(), before);
    EXPECT_NE(dc.Dump().find("100 50"), std::string::npos) << dc.Dump();
    EXPECT_NE(dc.Dump().find("120 50"), std::string::npos) << dc.Dump();
    dc.Clear();
    g.m_nFlags = kElemSelected;
    g.Draw(&ctx);
    EXPECT_EQ(dc.Of("SelectPen")[0].args, (std::vector<long long>{PS_DASHDOT, 0, RGB(0, 255, 0)}));
}
