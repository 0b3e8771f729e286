// The raster correction tools driven as a user drives them, on scans made by the tests: a
// grid scanned with a known skew, shear or bow is straightened from the control points the
// tools take, undo puts back every pixel, and control points the corrections cannot use
// leave the raster as it was.
#include <cmath>

#include "harness.h"
#include "rastkit/rastkit.h"
#include "tools/raster/rastcorr.h"

namespace toolharness {
namespace {

constexpr double kDeg = 3.14159265358979323846 / 180;

// Every pixel of the layer as the view shows it: the raster and a floating selection.
std::vector<unsigned char> Shown(const CRasterLayer* layer) {
    const int w = TPictureColumns(layer->m_hRaster), h = TPictureRows(layer->m_hRaster);
    std::vector<unsigned char> px(static_cast<std::size_t>(w) * static_cast<std::size_t>(h));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            px[static_cast<std::size_t>(y) * static_cast<std::size_t>(w) + static_cast<std::size_t>(x)] =
                static_cast<unsigned char>(
                    PixelIsBlackTPicture(layer->m_hRaster, x, y) ||
                    (layer->m_hSelection && PixelIsBlackTPicture(layer->m_hSelection, x, y)));
    return px;
}

bool BlackAt(const CRasterLayer* layer, int x, int y) {
    return PixelIsBlackTPicture(layer->m_hRaster, x, y) ||
           (layer->m_hSelection && PixelIsBlackTPicture(layer->m_hSelection, x, y));
}

// The distance in pixels from (x, y) to the nearest black pixel shown, up to 9.
double NearestInk(const CRasterLayer* layer, double x, double y) {
    const int cx = static_cast<int>(std::lround(x)), cy = static_cast<int>(std::lround(y));
    double best = 9;
    for (int dy = -4; dy <= 4; ++dy)
        for (int dx = -4; dx <= 4; ++dx)
            if (BlackAt(layer, cx + dx, cy + dy)) best = std::min(best, std::hypot(dx, dy));
    return best;
}

class RasterCorrection : public ToolSession {
protected:
    void SetUp() override {
        ToolSession::SetUp();
        doc.m_nVectorMode = 0;
        layer = doc.ActiveLayer();
        ASSERT_NE(layer, nullptr);
    }
    void Run(UINT id) {
        doc.OnCmdMsg(id, 0);
        Pump();
    }
    // A point given in raster pixels, as the running tool takes a click there.
    void PixelPoint(double x, double y, bool move = false) {
        VCKOperate* t = mgr->GetCurrentOperation();
        ASSERT_NE(t, nullptr);
        CDPoint p;
        doc.PixelToMm(CDPoint(x, y), &p);
        t->ToggleRubberBand();
        if (move)
            t->OnMove(EventAt(p));
        else
            t->OnPoint(EventAt(p));
        t->ToggleRubberBand();
        t->Refresh(TRUE);
        Pump();
    }
    // A line of the scan, 3 pixels wide.
    void Ink(double x1, double y1, double x2, double y2) {
        rastGCRec pen{1, 3};
        G_LINE l{x1, y1, x2, y2};
        ASSERT_EQ(rastLine(layer->m_hRaster, &pen, &l), 1);
        layer->m_bRasterBlank = 0;
    }
    int UndoKind() const { return doc.m_undo.GetRecord() ? doc.m_undo.GetRecord()->GetKind() : 0; }
    // A blank scan and no undo step, for the next case of a table.
    void Blank() {
        layer->SelectAll(1, TRUE);
        rastClearImage(layer->m_hRaster);
        doc.m_undo.Reset();
    }

    CRasterLayer* layer = nullptr;
};

// ---- horizontal and vertical correction ----------------------------------------------------------------

// Long lines scanned 2.5 degrees off, every 150 pixels; each turns level (or plumb).
TEST_F(RasterCorrection, LevellingByAPickedLineStraightensEveryLineAndUndoPutsItBack) {
    for (const bool vertical : {false, true}) {
        SCOPED_TRACE(vertical ? "vertical" : "horizontal");
        Blank();
        const double slope = std::tan(2.5 * kDeg);
        const CDPoint c(800, 580);
        // Along and across the wanted direction: a (u, v) frame turned by the skew.
        auto at = [&](double u, double v) {
            return vertical ? CDPoint(c.x + v + u * slope, c.y + u)
                            : CDPoint(c.x + u, c.y + v + u * slope);
        };
        for (double v = -300; v <= 300; v += 150) {
            const CDPoint a = at(-450, v), b = at(450, v);
            Ink(a.x, a.y, b.x, b.y);
        }
        const std::vector<unsigned char> before = Shown(layer);
        Run(vertical ? kCmdVerticalCorrect : kCmdHorizontalCorrect);
        ASSERT_NE(dynamic_cast<VCKOpHVCorrect*>(mgr->GetMainOperation()), nullptr);
        EXPECT_EQ(mgr->GetMainCursorId(), vertical ? kCursorVerticalCorrect : kCursorHorizontalCorrect);
        EXPECT_EQ(shell.status, "１点目を指定してください。");
        const CDPoint p1 = at(-400, 0), p2 = at(400, 0);
        PixelPoint(p1.x, p1.y);
        EXPECT_EQ(shell.status, "２点目を指定してください。");
        PixelPoint(p2.x, p2.y);
        EXPECT_EQ(shell.status, "１点目を指定してください。");
        EXPECT_EQ(UndoKind(), 3);

        // Each line's centre, across it, stays within a pixel of one value along it.
        for (double v = -300; v <= 300; v += 150) {
            SCOPED_TRACE(v);
            double lo = 1e9, hi = -1e9;
            for (double u = -350; u <= 350; u += 25) {
                const CDPoint base = vertical ? CDPoint(p1.x + v, c.y + u) : CDPoint(c.x + u, p1.y + v);
                double sum = 0;
                int n = 0;
                for (int k = -12; k <= 12; ++k) {
                    const int x = static_cast<int>(std::lround(base.x + (vertical ? k : 0)));
                    const int y = static_cast<int>(std::lround(base.y + (vertical ? 0 : k)));
                    if (BlackAt(layer, x, y)) {
                        sum += k;
                        ++n;
                    }
                }
                ASSERT_GT(n, 0) << u;
                lo = std::min(lo, sum / n);
                hi = std::max(hi, sum / n);
            }
            EXPECT_LE(hi - lo, 2.0);
            EXPECT_LE(std::max(std::fabs(hi), std::fabs(lo)), 1.5);
        }
        doc.OnEditUndo();
        EXPECT_EQ(Shown(layer), before);
    }
}

TEST_F(RasterCorrection, LevellingRefusesALineAlreadyOnAnAxisAndRightButtonStepsBack) {
    Ink(100, 100, 900, 140);
    const std::vector<unsigned char> before = Shown(layer);
    Run(kCmdHorizontalCorrect);
    PixelPoint(100, 100);
    // Same y, then same x: both ignored, the second point is still asked.
    PixelPoint(900, 100);
    PixelPoint(100, 140);
    EXPECT_EQ(shell.status, "２点目を指定してください。");
    EXPECT_EQ(UndoKind(), 0);
    EXPECT_EQ(Shown(layer), before);
    RightClick(10, 10);
    EXPECT_EQ(shell.status, "１点目を指定してください。");
    EXPECT_EQ(mgr->GetMainOperation()->GetName(), std::string("水平補正"));
}

TEST_F(RasterCorrection, LevellingTurnsEveryLayerAndThenCannotBeUndone) {
    ASSERT_TRUE(doc.AddLayer("", 0, FALSE));
    layer = &doc.m_pLayers[0];
    ASSERT_EQ(doc.m_nActiveLayer, 0);
    Ink(100, 300, 900, 340);
    CRasterLayer& second = doc.m_pLayers[1];
    rastGCRec pen{1, 3};
    G_LINE l{100, 600, 900, 640};
    ASSERT_EQ(rastLine(second.m_hRaster, &pen, &l), 1);
    second.m_bRasterBlank = 0;
    Run(kCmdHorizontalCorrect);
    PixelPoint(100, 300);
    PixelPoint(900, 340);
    // Both lines now run level about the first point: the second layer's 300 pixels
    // below it, turned with it.
    const double a = std::atan2(40, 800), y2 = 300 + 300 * std::cos(a);
    for (double x : {200.0, 500.0, 800.0}) {
        EXPECT_LE(NearestInk(layer, x, 300), 1.5) << x;
        EXPECT_LE(NearestInk(&second, x, y2), 1.5) << x;
    }
    EXPECT_FALSE(doc.CanEditUndo());
}

// ---- three-point correction ----------------------------------------------------------------------

struct Skew {
    double turnDeg;   // the scan's turn of the rectangle's first side
    double shear;     // the rows' shear along that side
    double axisDeg;   // the axis the first side comes to
};

// A rectangle with an inner grid, 600 x 400 pixels, scanned turned and sheared about its
// corner O; the three corners straighten it back onto the axis nearest its first side.
TEST_F(RasterCorrection, ThreeCornersTurnASkewedShearedGridIntoARectangle) {
    const Skew cases[] = {{3, 0.1, 0}, {-4, -0.08, 0}, {92, 0.06, 90}, {-50, 0.05, -90}};
    for (const Skew& s : cases) {
        SCOPED_TRACE(s.turnDeg);
        Blank();
        const CDPoint o(820, 580);
        const double W = 300, H = 200;
        auto scanned = [&](double x, double y) {
            const double a = s.turnDeg * kDeg, sx = x + s.shear * y;
            return CDPoint(o.x + std::cos(a) * sx - std::sin(a) * y,
                           o.y + std::sin(a) * sx + std::cos(a) * y);
        };
        auto straight = [&](double x, double y) {
            const double a = s.axisDeg * kDeg;
            return CDPoint(o.x + std::cos(a) * x - std::sin(a) * y, o.y + std::sin(a) * x + std::cos(a) * y);
        };
        for (double x = 0; x <= W; x += 100) {
            const CDPoint a = scanned(x, 0), b = scanned(x, H);
            Ink(a.x, a.y, b.x, b.y);
        }
        for (double y = 0; y <= H; y += 100) {
            const CDPoint a = scanned(0, y), b = scanned(W, y);
            Ink(a.x, a.y, b.x, b.y);
        }
        // Ink outside the region and its rectangle stays.
        Ink(40, 40, 120, 40);
        const CDPoint farCorner = straight(W, H);
        EXPECT_GT(NearestInk(layer, farCorner.x, farCorner.y), 2);
        const std::vector<unsigned char> before = Shown(layer);

        Run(kCmd3PointCorrect);
        ASSERT_NE(dynamic_cast<VCKOp3PointCorrect*>(mgr->GetMainOperation()), nullptr);
        EXPECT_EQ(mgr->GetMainCursorId(), kCursor3PointCorrect);
        const CDPoint q0 = scanned(0, 0), q1 = scanned(W, 0), q2 = scanned(W, H);
        PixelPoint(q0.x, q0.y);
        PixelPoint(q1.x, q1.y);
        PixelPoint(q2.x, q2.y, true);
        PixelPoint(q2.x, q2.y);
        EXPECT_EQ(StepName(), "First");
        EXPECT_EQ(UndoKind(), 18);

        for (const CDPoint& c : {CDPoint(0, 0), CDPoint(W, 0), CDPoint(W, H), CDPoint(0, H)}) {
            const CDPoint p = straight(c.x, c.y);
            EXPECT_LE(NearestInk(layer, p.x, p.y), 1.0) << c.x << "," << c.y;
        }
        for (double t = 10; t < W; t += 20)
            for (double y = 0; y <= H; y += 100) {
                const CDPoint p = straight(t, y);
                EXPECT_LE(NearestInk(layer, p.x, p.y), 2.0) << t << "," << y;
            }
        for (double t = 10; t < H; t += 20)
            for (double x = 0; x <= W; x += 100) {
                const CDPoint p = straight(x, t);
                EXPECT_LE(NearestInk(layer, p.x, p.y), 2.0) << x << "," << t;
            }
        EXPECT_TRUE(BlackAt(layer, 80, 40));
        doc.OnEditUndo();
        EXPECT_EQ(Shown(layer), before);
    }
}

TEST_F(RasterCorrection, ThreePointsRefuseRepeatedAndCollinearCornersAndLeaveTheRaster) {
    Ink(300, 300, 700, 320);
    Ink(300, 300, 320, 500);
    const std::vector<unsigned char> before = Shown(layer);
    Run(kCmd3PointCorrect);
    VCKOperate* t = mgr->GetMainOperation();
    // Started from the menu, the bar names the tool and asks for each corner.
    EXPECT_EQ(barWindow.caption, "３点補正 : １点目を指定");
    PixelPoint(300, 300);
    PixelPoint(300, 300);  // P1 on P0
    EXPECT_EQ(StepName(), "Second");
    PixelPoint(700, 320);
    EXPECT_EQ(StepName(), "Third");
    EXPECT_EQ(barWindow.caption, "３点補正 : ３点目を指定");
    PixelPoint(700, 320);  // P2 on P1
    EXPECT_TRUE(boxes.calls.empty());
    PixelPoint(900, 330);  // on the line of the first side: no height, and the user is told
    EXPECT_EQ(StepName(), "Third");
    ASSERT_EQ(boxes.calls.size(), 1u);
    EXPECT_EQ(boxes.calls[0].id, 50942u);
    boxes.calls.clear();
    EXPECT_EQ(UndoKind(), 0);
    EXPECT_EQ(Shown(layer), before);
    // The right button walks back to nothing, then leaves the click to the manager.
    RightClick(5, 5);
    EXPECT_EQ(StepName(), "Second");
    RightClick(5, 5);
    EXPECT_EQ(StepName(), "First");
    EXPECT_FALSE(t->OnBack({}));
}

TEST(ParallelogramPlan, TurnsTowardTheNearestAxis) {
    struct Case {
        double deg, turnDeg;
        bool rows;
    } cases[] = {{0, 0, true}, {50, 40, false}, {-50, -40, false}, {100, -10, false},
                 {170, 10, true}, {-170, -10, true}, {30, -30, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.deg);
        const double a = c.deg * kDeg;
        const CDPoint q[4] = {{500, 500},
                              {500 + 200 * std::cos(a), 500 + 200 * std::sin(a)},
                              {500 + 200 * std::cos(a) - 80 * std::sin(a), 500 + 200 * std::sin(a) + 80 * std::cos(a)},
                              {500 - 80 * std::sin(a), 500 + 80 * std::cos(a)}};
        const CParallelogramPlan p = PlanParallelogram(q, a);
        EXPECT_NEAR(p.turn / kDeg, c.turnDeg, 1e-9);
        EXPECT_EQ(p.rows, c.rows);
        EXPECT_TRUE(p.usable);
        EXPECT_NEAR(std::fabs(p.extent), 80, 1e-6);
        EXPECT_NEAR(p.shift, 0, 0.5);  // a rectangle needs no shear but the side's rounding
    }
}

TEST(ParallelogramShear, ARowMovesBackByItsShareOfTheShift) {
    // P2 beyond P1 by 10 pixels with a height of 100: row j moves back j / 10 pixels, so a
    // side leaning that way comes upright.
    rastImage img = rastAllocImage(200, 200);
    for (int j = 1; j <= 100; ++j)
        PutSpanTPicture(img, 50 + j, 52 + int(std::lround(j / 10.0)), 52 + int(std::lround(j / 10.0)), 1);
    ShearRows(img, CDPoint(50, 50), 10, 100, 60);
    for (int j = 1; j <= 100; ++j) EXPECT_TRUE(PixelIsBlackTPicture(img, 52, 50 + j)) << j;
    // Columns shear as rows of the transpose; a zero shift moves nothing.
    rastImage col = rastAllocImage(200, 200);
    PutSpanTPicture(col, 80, 120, 120, 1);
    ShearColumns(col, CDPoint(50, 50), -10, 100, 60);
    EXPECT_TRUE(PixelIsBlackTPicture(col, 120, 87));
    EXPECT_FALSE(PixelIsBlackTPicture(col, 120, 80));
    ShearColumns(col, CDPoint(50, 50), 0, 100, 60);
    EXPECT_TRUE(PixelIsBlackTPicture(col, 120, 87));
    rastFreeImage(col);
    rastFreeImage(img);
}

// ---- multi-point correction ------------------------------------------------------------------------

class MultiPoint : public RasterCorrection {
protected:
    // A grid of 5 columns and 4 rows of nodes, 300 pixels apart, scanned with its vertical
    // lines bowed sideways by up to 12 pixels in the middle.
    static constexpr double kLeft = 300, kTop = 200, kStep = 300;
    static CDPoint Bowed(double x, double y) {
        const double t = (y - kTop) / (3 * kStep);
        return CDPoint(x + 12 * 4 * t * (1 - t), y);
    }
    void InkBowedGrid() {
        for (int c = 0; c < 5; ++c)
            for (double y = kTop; y < kTop + 3 * kStep; y += 10) {
                const CDPoint a = Bowed(kLeft + c * kStep, y), b = Bowed(kLeft + c * kStep, y + 10);
                Ink(a.x, a.y, b.x, b.y);
            }
        for (int r = 0; r < 4; ++r) {
            const CDPoint a = Bowed(kLeft, kTop + r * kStep), b = Bowed(kLeft + 4 * kStep, kTop + r * kStep);
            Ink(a.x, a.y, b.x, b.y);
        }
    }
    void Start() {
        // The command wants a selection of something.
        if (rastImageIsAllWhite(layer->m_hRaster)) Ink(1500, 1000, 1550, 1000);
        ASSERT_EQ(layer->SelectAll(0, FALSE), 1);
        layer->UpdateSelectionFlag();
        BOOL enabled = FALSE;
        mgr->OnUpdateCommand(kCmdMultiPointCorrect, &enabled, nullptr);
        EXPECT_TRUE(enabled);
        Run(kCmdMultiPointCorrect);
        ASSERT_NE(Tool(), nullptr);
    }
    VCKOpMultiPointCorrect* Tool() {
        return dynamic_cast<VCKOpMultiPointCorrect*>(mgr->GetMainOperation());
    }
    void Pair(const CDPoint& from, const CDPoint& to) {
        PixelPoint(from.x, from.y);
        PixelPoint(to.x, to.y, true);
        PixelPoint(to.x, to.y);
    }
};

TEST_F(MultiPoint, TwentyPairsStraightenABowedGridAndUndoPutsItBack) {
    InkBowedGrid();
    const std::vector<unsigned char> before = Shown(layer);
    // The scan is bowed: the middle of the second column lies 12 pixels to the right.
    EXPECT_GT(NearestInk(layer, kLeft + kStep, kTop + 1.5 * kStep), 8);
    Start();
    EXPECT_EQ(mgr->GetMainCursorId(), kCursorMultiPointCorrect);
    EXPECT_EQ(shell.status, "移動点を指定してください。");
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 5; ++c) {
            const CDPoint node(kLeft + c * kStep, kTop + r * kStep);
            Pair(Bowed(node.x, node.y), node);
        }
    EXPECT_EQ(Tool()->Pairs().m_nCount, 20);
    // A twenty-first pair is not taken.
    PixelPoint(100, 100);
    EXPECT_EQ(StepName(), "Source");
    dialogs.ExpectModel("ﾜｰﾋﾟﾝｸﾞ", [&](CDialogModel& m) {
        auto& d = dynamic_cast<CDlgWarping&>(m);
        EXPECT_EQ(d.Rows().size(), 20u);
        EXPECT_EQ(shell.status, "ワーピングを実行します。");
    });
    RightClick(10, 10);
    EXPECT_EQ(UndoKind(), 39);
    EXPECT_EQ(Tool()->Pairs().m_nCount, 0);
    EXPECT_EQ(StepName(), "Source");

    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 5; ++c)
            EXPECT_LE(NearestInk(layer, kLeft + c * kStep, kTop + r * kStep), 2.0) << r << "," << c;
    for (int c = 0; c < 5; ++c)
        for (double y = kTop + 15; y < kTop + 3 * kStep; y += 30)
            EXPECT_LE(NearestInk(layer, kLeft + c * kStep, y), 2.0) << c << "," << y;
    doc.OnEditUndo();
    EXPECT_EQ(Shown(layer), before);
}

TEST_F(MultiPoint, OneOrTwoPairsWarpTheScanAndUndoPutsItBack) {
    // The image corners hold the sheet, so a single pair already bends the scan round it.
    struct Case {
        std::vector<CDPoint> from, to;
    };
    const Case cases[] = {
        {{{600, 500}}, {{630, 500}}},
        {{{600, 400}, {600, 800}}, {{630, 400}, {570, 800}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.from.size());
        Ink(600, 200, 600, 1000);
        const std::vector<unsigned char> before = Shown(layer);
        Start();
        for (size_t i = 0; i < c.from.size(); ++i) Pair(c.from[i], c.to[i]);
        dialogs.ExpectModel("ﾜｰﾋﾟﾝｸﾞ", nullptr, IDOK);
        RightClick(10, 10);
        EXPECT_TRUE(boxes.calls.empty());
        ASSERT_EQ(UndoKind(), 39);
        // The stroke ran 30 pixels away from every target before.
        for (size_t i = 0; i < c.from.size(); ++i)
            EXPECT_LE(NearestInk(layer, c.to[i].x, c.to[i].y), 2.0) << i;
        doc.OnEditUndo();
        EXPECT_EQ(Shown(layer), before);
        Blank();
    }
}

TEST_F(MultiPoint, RepeatedPointsOrOneOnACornerAreRefusedAndTheRasterStays) {
    InkBowedGrid();
    const std::vector<unsigned char> before = Shown(layer);
    Start();
    struct Case {
        const char* what;
        std::vector<CDPoint> existing;
    } cases[] = {
        {"repeated", {{400, 400}, {900, 400}, {400, 400}, {600, 900}}},
        {"on a corner", {{0, 0}, {900, 400}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (const CDPoint& e : c.existing) Pair(e, CDPoint(e.x + 5, e.y + 3));
        ASSERT_EQ(Tool()->Pairs().m_nCount, static_cast<int>(c.existing.size()));
        // The list refuses OK with the invalid-value message and stays open.
        dialogs.ExpectModel(
            "ﾜｰﾋﾟﾝｸﾞ",
            [&](CDialogModel& m) {
                const CDlgFailure f = m.Confirm(IDOK);
                EXPECT_EQ(f.id, 50031u);
                EXPECT_EQ(f.field, kFieldWarpList);
            },
            IDCANCEL);
        RightClick(10, 10);
        EXPECT_EQ(UndoKind(), 0);
        EXPECT_EQ(Shown(layer), before);
    }
}

TEST_F(MultiPoint, DoubleClicksPinAPointOrTakeUpAPairByEitherEnd) {
    Start();
    Pair(CDPoint(400, 400), CDPoint(500, 450));
    auto client = [&](double x, double y) {
        CDPoint mm;
        doc.PixelToMm(CDPoint(x, y), &mm);
        POINT c{};
        view->DocToClient(mm, &c);
        return c;
    };
    const CDlgWarping& t = Tool()->Pairs();
    // Double click on the existing point: the pair comes back with its target fixed.
    const POINT e = client(400, 400);
    Click(e.x, e.y);
    view->OnMouse(ViewMouse::LButtonDblClk, MK_LBUTTON, e.x, e.y);
    Pump();
    EXPECT_EQ(t.m_nCount, 0);
    EXPECT_EQ(StepName(), "Target");
    EXPECT_TRUE(Tool()->Swapped());
    PixelPoint(420, 400);
    ASSERT_EQ(t.m_nCount, 1);
    CDPoint px;
    doc.MmToPixel(t.m_ptExisting[0], &px);
    EXPECT_NEAR(px.x, 420, 1e-6);
    doc.MmToPixel(t.m_ptTarget[0], &px);
    EXPECT_NEAR(px.x, 500, 1e-6);
    // A double click on empty raster pins a point whose target is itself.
    const POINT f = client(900, 700);
    Move(f.x, f.y);
    Click(f.x, f.y);
    view->OnMouse(ViewMouse::LButtonDblClk, MK_LBUTTON, f.x, f.y);
    Pump();
    ASSERT_EQ(t.m_nCount, 2);
    EXPECT_EQ(t.m_ptExisting[1].x, t.m_ptTarget[1].x);
    EXPECT_EQ(t.m_ptExisting[1].y, t.m_ptTarget[1].y);
    // Cancel discards the pairs; the tool waits for the next.
    dialogs.ExpectModel("ﾜｰﾋﾟﾝｸﾞ", nullptr, IDCANCEL);
    RightClick(10, 10);
    EXPECT_EQ(t.m_nCount, 0);
    EXPECT_EQ(UndoKind(), 0);
}

TEST_F(MultiPoint, TheListShowsRealLengthsUpwardAndItsEditsComeBackAsDocumentPoints) {
    Settings().m_nDisplayUnit = UNIT_CM;
    doc.m_nScaleDen = 100;
    CDlgWarping d;
    d.m_dHeight = 148;
    d.m_nCount = 1;
    d.m_ptExisting[0] = CDPoint(1, 147);
    d.m_ptTarget[0] = CDPoint(2, 146);
    d.Open(&doc, Settings());
    // 1 mm of the document is 10 cm on the ground; y counts up from the lower edge.
    EXPECT_NEAR(d.m_ptExistingShown[0].x, 10, 1e-9);
    EXPECT_NEAR(d.m_ptExistingShown[0].y, 10, 1e-9);
    EXPECT_FALSE(d.Field(kFieldWarpApply)->enabled);
    // Picking a row of the list fills the edits.
    *d.Field(kFieldWarpList)->integer = 0;
    d.OnChanged(kFieldWarpList);
    EXPECT_TRUE(d.Field(kFieldWarpApply)->enabled);
    EXPECT_FALSE(d.Field(kFieldWarpDelete)->enabled);  // the only row stays
    EXPECT_NEAR(d.m_dEdit[2], 20, 1e-9);
    d.m_dEdit[2] = 30;
    d.OnChanged(kFieldWarpApply);
    EXPECT_NEAR(d.m_ptTarget[0].x, 3, 1e-9);
    // Pixels ignore the scale and use the default resolution.
    Settings().m_nDisplayUnit = UNIT_PIXEL;
    d.Open(&doc, Settings());
    EXPECT_NEAR(d.ToShown(CDPoint(25.4, 148)).x, Settings().m_dDefaultResolution, 1e-9);
    // The magnification is kept between its limits.
    d.m_dMagnification = 0;
    EXPECT_EQ(d.Confirm(IDOK).field, kFieldWarpMagnification);
    d.m_dMagnification = 1;
}

TEST_F(MultiPoint, HalfTheMagnificationMovesEveryPointHalfWay) {
    Start();
    const CDPoint e[3] = {{160, 160}, {1180, 240}, {630, 940}};  // raster pixels
    for (const CDPoint& p : e) Pair(p, CDPoint(p.x + 32, p.y - 16));
    dialogs.ExpectModel("ﾜｰﾋﾟﾝｸﾞ", [](CDialogModel& m) {
        dynamic_cast<CDlgWarping&>(m).m_dMagnification = 0.5;
    });
    RightClick(10, 10);
    const CDlgWarping& d = Tool()->Pairs();
    for (int i = 0; i < 3; ++i) {
        CDPoint px;
        doc.MmToPixel(d.m_ptTarget[i], &px);
        EXPECT_NEAR(px.x, e[i].x + 16, 1e-6);
        EXPECT_NEAR(px.y, e[i].y - 8, 1e-6);
    }
    EXPECT_EQ(UndoKind(), 39);
}

TEST_F(MultiPoint, AnOriginMakesTheListRelativeAndIsAddedBackOnOk) {
    Start();
    Pair(CDPoint(400, 400), CDPoint(410, 400));
    dialogs.ExpectModel("ﾜｰﾋﾟﾝｸﾞ", nullptr, kFieldWarpOrigin);
    RightClick(10, 10);
    EXPECT_TRUE(Tool()->OriginPending());
    const CDlgWarping& d = Tool()->Pairs();
    ASSERT_EQ(d.m_nCount, 1);
    CDPoint origin;
    doc.PixelToMm(CDPoint(300, 300), &origin);
    const CDPoint existing = d.m_ptExisting[0];
    dialogs.ExpectModel(
        "ﾜｰﾋﾟﾝｸﾞ",
        [&](CDialogModel&) {
            // Relative to the origin, with y upward.
            EXPECT_NEAR(d.m_ptExistingShown[0].x, existing.x - origin.x, 1e-9);
            EXPECT_NEAR(d.m_ptExistingShown[0].y, -(existing.y - origin.y), 1e-9);
        },
        IDCANCEL);
    PixelPoint(300, 300);
    EXPECT_FALSE(Tool()->OriginPending());
    EXPECT_EQ(d.m_nCount, 0);
}

TEST_F(MultiPoint, TheCommandWantsASelectionAndGivesWayWhenItGoes) {
    BOOL enabled = TRUE;
    mgr->OnUpdateCommand(kCmdMultiPointCorrect, &enabled, nullptr);
    EXPECT_FALSE(enabled);
    Ink(100, 100, 200, 200);
    Start();
    layer->SelectAll(1, FALSE);
    mgr->OnUpdateCommand(kCmdMultiPointCorrect, &enabled, nullptr);
    EXPECT_FALSE(enabled);
    EXPECT_EQ(mgr->GetCurrentCommandId(), kCmdSelectObject);
}

}  // namespace
}  // namespace toolharness
