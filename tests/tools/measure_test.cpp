// The measuring tools on a generated drawing: two points snapped to element ends, the
// distance in every display unit and the angle both ways round.
#include <gtest/gtest.h>

#include <cmath>

#include "elements/line.h"
#include "geometry/geometry.h"
#include "harness.h"
#include "platform/cmdids.h"
#include "rastkit/rastkit.h"

namespace toolharness {
namespace {

// Snaps to the nearest characteristic point of the list's elements within 3 mm; the
// element list's own snapping takes this place in the program.
int SnapToEnds(CQvelDoc* doc, int mode, const CDPoint& p, CDPoint* out, const BYTE*, int,
               CVecElement*, int) {
    double best = 9.0;
    int found = 0;
    for (int i = 0; i < doc->m_elements.GetCount(); ++i) {
        CVecElement* e = doc->m_elements.GetAt(i);
        CDPoint pts[16];
        const int n = e->GetSnapPoints(nullptr);
        if (n <= 0 || n > 16) continue;
        e->GetSnapPoints(pts);
        for (int k = 0; k < n; ++k) {
            const double d2 =
                (pts[k].x - p.x) * (pts[k].x - p.x) + (pts[k].y - p.y) * (pts[k].y - p.y);
            if (d2 < best) {
                best = d2;
                *out = pts[k];
                found = 2;
            }
        }
    }
    return found ? found : (mode & 1);
}

class MeasureTest : public ToolSession {
protected:
    void SetUp() override {
        ToolSession::SetUp();
        // Two lines from a common corner: (20, 30)-(50, 30) and (20, 30)-(20, 70).
        AddLine(CDPoint(20, 30), CDPoint(50, 30));
        AddLine(CDPoint(20, 30), CDPoint(20, 70));
        mgr->Services().snapper = &SnapToEnds;
        Settings().m_nPointMode = 1;
        Settings().m_nPointKinds = 0x2 | 0x1;
        Pump();
    }
    void AddLine(const CDPoint& a, const CDPoint& b) {
        auto* l = new CVecLine();
        l->m_ptStart = a;
        l->m_ptEnd = b;
        ASSERT_GT(doc.m_elements.Add(std::unique_ptr<CVecElement>(l)), 0);
    }
    // Clicks a little off a document point, so that only snapping hits it.
    void ClickNear(const CDPoint& p) {
        POINT c{};
        view->DocToClient(p, &c);
        MoveClick(c.x + 2, c.y - 1);
    }
};

TEST_F(MeasureTest, DistanceOfTwoSnappedPointsInEveryUnit) {
    struct Case {
        int unit;
        int num, den;
        const char* value;
        const char* name;
    };
    // 40 mm from (20, 30) to (20, 70); the sheet is at 200 dpi.
    const Case cases[] = {
        {UNIT_MM, 1, 1, "40.000000", "mm"},
        {UNIT_CM, 1, 1, "4.000000", "cm"},
        {UNIT_M, 1, 1, "0.040000", "m"},
        {UNIT_INCH, 1, 1, "1.574803", "inch"},
        {UNIT_PIXEL, 1, 100, "314.960630", "pixel"},
        {UNIT_MM, 1, 100, "4000.000000", "mm"},
    };
    doc.OnCmdMsg(kCmdMeasureDistance, 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Settings().m_nDisplayUnit = c.unit;
        doc.m_nScaleNum = c.num;
        doc.m_nScaleDen = c.den;
        dialogs.Expect("distance", [&](const std::string& v, const std::string& u) {
            EXPECT_EQ(v, c.value);
            EXPECT_EQ(u, c.name);
            // The measured line stays on the screen while the result shows.
            CheckOverlay("band while the result shows");
            EXPECT_GT(BandPixels(), 0);
        });
        ClickNear(CDPoint(20, 30));
        CheckOverlay("start taken");
        Move(200, 200);
        CheckOverlay("end follows");
        ClickNear(CDPoint(20, 70));
        EXPECT_EQ(StepName(), "Start");
        CheckOverlay("measured");
        EXPECT_TRUE(dialogs.script.empty());
    }
    EXPECT_EQ(doc.m_elements.GetCount(), 2);
    EXPECT_FALSE(doc.CanEditUndo());
}

TEST_F(MeasureTest, AngleOfThreeSnappedPointsBothWaysRound) {
    doc.OnCmdMsg(kCmdMeasureAngle, 0);
    dialogs.Expect("angle",
                   [](const std::string& v, const std::string&) { EXPECT_EQ(v, "90.000000"); });
    ClickNear(CDPoint(20, 30));
    ClickNear(CDPoint(50, 30));
    Move(150, 200);
    CheckOverlay("two legs and the arc");
    ClickNear(CDPoint(20, 70));
    dialogs.Expect("angle",
                   [](const std::string& v, const std::string&) { EXPECT_EQ(v, "270.000000"); });
    ClickNear(CDPoint(20, 30));
    ClickNear(CDPoint(20, 70));
    ClickNear(CDPoint(50, 30));
    // Three clicks on one point make a full turn.
    dialogs.Expect("angle",
                   [](const std::string& v, const std::string&) { EXPECT_EQ(v, "360.000000"); });
    for (int i = 0; i < 3; ++i) ClickNear(CDPoint(50, 30));
    // A right click goes back a step and puts the mouse on that step's point: the first
    // leg's end at step 1.
    ClickNear(CDPoint(20, 30));
    ClickNear(CDPoint(50, 30));
    win.warps.clear();
    RightClick(100, 100);
    EXPECT_EQ(StepName(), "FirstLeg");
    ASSERT_EQ(win.warps.size(), 1u);
    POINT v{};
    view->DocToClient(CDPoint(50, 30), &v);
    EXPECT_EQ(win.warps[0], (POINT{v.x + 1000, v.y + 2000}));
    RightClick(100, 100);
    ASSERT_EQ(win.warps.size(), 2u);
    view->DocToClient(CDPoint(20, 30), &v);
    EXPECT_EQ(win.warps[1], (POINT{v.x + 1000, v.y + 2000}));
}

// The marker arc spans the angle that is measured, from the first leg round to the
// second, and not the rest of the turn: on screen its middle lies between the two legs.
TEST_F(MeasureTest, TheAngleMarkerSpansTheMeasuredAngle) {
    struct Case {
        double first, sweep;  // degrees: the first leg's direction, the measured angle
    };
    const Case cases[] = {{0, 60}, {0, 300}, {90, 60}, {200, 120}, {330, 90}};
    constexpr double kDeg = 3.141592653589793 / 180;
    const CDPoint vertex(110, 80);
    doc.OnCmdMsg(kCmdMeasureAngle, 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.first << " + " << c.sweep);
        auto at = [&](double deg, double length) {
            POINT p{};
            view->DocToClient(CDPoint(vertex.x + length * std::cos(deg * kDeg),
                                      vertex.y + length * std::sin(deg * kDeg)),
                              &p);
            return p;
        };
        const POINT v = at(0, 0), a = at(c.first, 45), b = at(c.first + c.sweep, 45);
        MoveClick(v.x, v.y);
        MoveClick(a.x, a.y);
        Move(b.x, b.y);
        auto* t = static_cast<VCKOpMeasureAngle*>(mgr->GetCurrentOperation());
        const double measured = ArcSweepAngle(t->Vertex(), t->FirstLeg(), t->SecondLeg()) / kDeg;
        ASSERT_NEAR(measured, c.sweep, 2);
        CheckOverlay("legs and marker");
        // The marker's radius is a third of the legs.
        std::vector<BYTE> plain;
        PlainPaint(plain);
        const double middle = c.first + c.sweep / 2;
        EXPECT_TRUE(MarkedNear(plain, at(middle, 15))) << "no marker between the legs";
        EXPECT_FALSE(MarkedNear(plain, at(middle + 180, 15))) << "marker outside the legs";
        dialogs.Expect("angle", nullptr);
        Click(b.x, b.y);
    }
}

TEST_F(MeasureTest, CtrlHoldsTheDistanceOnTheAngleStep) {
    doc.OnCmdMsg(kCmdMeasureDistance, 0);
    Settings().m_dLineDeg = 45;
    ClickNear(CDPoint(20, 30));
    POINT c{};
    view->DocToClient(CDPoint(60, 33), &c);
    Move(c.x, c.y, MK_CONTROL);
    auto* t = static_cast<VCKOpMeasureDistance*>(mgr->GetCurrentOperation());
    EXPECT_NEAR(t->EndPoint().y, 30, 1e-9);
    CheckOverlay("constrained band");
    view->DocToClient(CDPoint(40, 52), &c);
    Move(c.x, c.y, MK_CONTROL);
    EXPECT_NEAR(t->EndPoint().x - 20, t->EndPoint().y - 30, 1e-9);
    dialogs.Expect("distance", nullptr);
    Click(c.x, c.y, MK_CONTROL);
}

TEST_F(MeasureTest, ShiftSnapsToTheRasterEndsInsteadOfTheElements) {
    // A raster stroke from pixel (100, 100) to (200, 100), far from both lines.
    CRasterLayer* layer = doc.ActiveLayer();
    ASSERT_NE(layer, nullptr);
    rastGCRec pen{1, 3};
    const G_LINE l{100, 300, 200, 300};
    ASSERT_EQ(rastLine(layer->m_hRaster, &pen, &l), 1);
    layer->m_bRasterBlank = 0;
    win.dirty = true;
    Pump();
    CDPoint a, b;
    doc.PixelToMm(CDPoint(100, 300), &a);
    doc.PixelToMm(CDPoint(200, 300), &b);
    doc.OnCmdMsg(kCmdMeasureDistance, 0);
    auto* t = static_cast<VCKOpMeasureDistance*>(mgr->GetCurrentOperation());
    const double pixel = 1.0 / doc.m_dDotsPerMmX;
    POINT c{};
    view->DocToClient(a, &c);
    MoveClick(c.x + 2, c.y - 2, MK_SHIFT);
    EXPECT_NEAR(t->StartPoint().x, a.x, 1.5 * pixel);
    EXPECT_NEAR(t->StartPoint().y, a.y, 1.5 * pixel);
    CheckOverlay("raster start taken");
    // Without Shift the same place finds no element and stays free.
    view->DocToClient(b, &c);
    Move(c.x - 2, c.y + 2);
    EXPECT_GT(std::fabs(t->EndPoint().x - b.x) + std::fabs(t->EndPoint().y - b.y), 1.5 * pixel);
    Move(c.x - 2, c.y + 2, MK_SHIFT);
    EXPECT_NEAR(t->EndPoint().x, b.x, 1.5 * pixel);
    EXPECT_NEAR(t->EndPoint().y, b.y, 1.5 * pixel);
    CheckOverlay("raster end tracked");
    dialogs.Expect("distance", [&](const std::string& v, const std::string&) {
        EXPECT_NEAR(std::stod(v), b.x - a.x, 3 * pixel);
    });
    Click(c.x - 2, c.y + 2, MK_SHIFT);
}

TEST(DistanceResult, ConvertsByUnitScaleAndResolution) {
    struct Case {
        double mm;
        int unit, num, den;
        double dotsPerMm;
        const char* value;
        const char* name;
    };
    const Case cases[] = {
        {5, UNIT_MM, 1, 1, 0, "5.000000", "mm"},
        {5, UNIT_CM, 1, 1, 0, "0.500000", "cm"},
        {5, UNIT_MM, 1, 100, 0, "500.000000", "mm"},
        {25.4, UNIT_PIXEL, 1, 100, 400 / 25.4, "400.000000", "pixel"},
        {0, UNIT_MM, 1, 1, 0, "0.000000", "mm"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        CDlgDistanceResult d;
        d.m_dDistance = c.mm;
        d.OnInitDialog(c.unit, c.num, c.den, c.dotsPerMm);
        EXPECT_EQ(d.m_strValue, c.value);
        EXPECT_EQ(d.m_strUnit, c.name);
    }
}

}  // namespace
}  // namespace toolharness
