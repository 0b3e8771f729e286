// The view logic against a fake window: fitting, zoom, scrolling, conversions, printing
// layout and bands, event forwarding.
#include <gtest/gtest.h>

#include <cmath>

#include "document/document.h"
#include "platform/cmdids.h"
#include "platform/dc_record.h"
#include "platform/msgbox.h"
#include "settings/settings.h"
#include "view/view.h"

namespace {

// Drives CQvelView against a fake window and recording device contexts, so layout, scrolling and
// painting are checked as plain numbers without a screen or printer. The fixture supplies a 200 x
// 100 document and a 400 x 300 client; a screen test builds a view, calls OnInitialUpdate to fit
// the document, then zooms, scrolls or updates and reads back the view's fields and what the
// window recorded. The print tests skip that call and take their layout from the printer context
// passed in. Settings and ViewFlags() are state shared beyond the view, so the fixture scopes
// both. Band splitting, event forwarding and the list of live views are checked at the end.
class FakeWindow : public CViewWindow {
public:
    SIZE client{400, 300};
    SIZE total{}, page{};
    POINT pos{};
    // Counts every Invalidate call, while rects keeps just those that name a rectangle; a
    // whole-window repaint therefore raises this count and leaves rects as it was.
    int invalidated = 0;
    std::vector<POINT> warps;
    std::vector<RECT> rects;
    SIZE GetClientSize() const override { return client; }
    void SetScrollBars(SIZE t, SIZE p, POINT at) override {
        total = t;
        page = p;
        pos = at;
    }
    void Invalidate(const RECT* r) override {
        ++invalidated;
        if (r) rects.push_back(*r);
    }
    // The offsets differ per axis, so a cursor position left in client coordinates or with x and y
    // swapped cannot match the expected screen point.
    POINT ClientToScreen(POINT p) const override { return POINT{p.x + 1000, p.y + 2000}; }
    void SetCursorPos(POINT s) override { warps.push_back(s); }
};

// Members are destroyed in reverse order, so the document and window go before the flags and
// settings they may be used with. A view is a local of the test body and so ends before all of
// them.
class ViewTest : public ::testing::Test {
protected:
    // The code under test reads the application's settings deep down: fresh ones for
    // each test, and the ones before put back after it.
    CAppSettingsScope m_settings;
    // The numbers below rest on this size: in a 400 x 300 client the fit is min(400 / 200, 300 /
    // 100) = 2 pixels per mm.
    void SetUp() override {
        doc.m_sizePaper = CPaperSize{200, 100};
    }
    // The frame's switches of this test's views.
    CViewFlagsScope frameFlags;
    CQvelDoc doc;
    FakeWindow win;
};

// At scale 2 the page is 400 x 200 pixels, which leaves (300 - 200) / 2 = 50 above and below. The
// device rectangle holds its last pixel, hence 399 and 249 rather than 400 and 250.
TEST_F(ViewTest, FitsTheDocumentCentredAtZoomOne) {
    CQvelView view(&doc, &win);
    view.OnInitialUpdate();
    view.PrepareDrawContext(nullptr, &view.m_ctx);
    EXPECT_DOUBLE_EQ(view.m_ctx.m_dScaleX, 2.0);
    EXPECT_DOUBLE_EQ(view.m_ctx.m_dScaleY, 2.0);
    EXPECT_EQ(view.m_ctx.m_rcDevice, (RECT{0, 50, 399, 249}));
    EXPECT_EQ(view.m_ctx.m_pView, &view);
    EXPECT_EQ(win.total, (SIZE{0, 0}));
    // Document, canvas and client points agree.
    POINT p;
    view.DocToClient(CDPoint(100, 50), &p);
    // x is 100 * 2 = 200 and y is 50 * 2 + 50 = 150, the window's middle. The way back is allowed
    // half a mm, which is one pixel at this scale.
    EXPECT_EQ(p, (POINT{200, 150}));
    CDPoint d;
    view.ClientToDoc(POINT{200, 150}, &d);
    EXPECT_NEAR(d.x, 100, 0.5);
    EXPECT_NEAR(d.y, 50, 0.5);
    int len = 0;
    EXPECT_EQ(view.LengthToDevice(10.0, &len), 20);
    EXPECT_EQ(len, 20);
}

TEST_F(ViewTest, ZoomStepsBySquareRootOfTwoAndScrollsAroundTheCentre) {
    CQvelView view(&doc, &win);
    view.OnInitialUpdate();
    view.OnZoomIn();
    EXPECT_DOUBLE_EQ(view.m_dZoom, 1.4142135623730951);
    // The canvas is 200 mm at 2 * sqrt 2 pixels each, wider than the client, and the
    // window sits in its middle.
    const int a = static_cast<int>(200 * 2 * 1.4142135623730951);
    // 565.68 is cut to 565. The height, about 282 pixels, still fits in 300, so the vertical range
    // stays 0. The scroll position is 565 * 0.5 - 200 = 82.5, cut to 82.
    EXPECT_EQ(win.total.cx, a);
    EXPECT_EQ(win.total.cy, 0);
    EXPECT_EQ(view.GetScrollPosition().x, static_cast<int>(a * 0.5 - 200));
    EXPECT_EQ(win.pos.x, view.GetScrollPosition().x);
    view.OnZoomIn();
    view.OnZoomOut();
    view.OnZoomOut();
    // Two steps in and two out multiply and divide by an irrational factor, so the zoom returns to
    // 1 only within rounding.
    EXPECT_NEAR(view.m_dZoom, 1.0, 1e-12);
    // Back to the client's size: nothing left to scroll.
    EXPECT_LE(win.total.cx, 400);
    EXPECT_EQ(win.total.cy, 0);
    EXPECT_EQ(view.GetScrollPosition(), (POINT{0, 0}));
}

// The zoom comes from the document's size over the rectangle's, not from the current zoom, so a
// second 50 x 50 rectangle gives 2 again. The centre is kept as a fraction of the document, which
// makes it independent of the scale.
TEST_F(ViewTest, ZoomToRectFillsTheWindowAndCanBeTakenBack) {
    CQvelView view(&doc, &win);
    view.OnInitialUpdate();
    // FALSE stores the present zoom and centre, TRUE further down puts them back; the save has to
    // come before the first change.
    view.SaveRestoreZoom(FALSE);
    view.ZoomToRect(CDPoint(50, 25), CDPoint(100, 75));
    EXPECT_DOUBLE_EQ(view.m_dZoom, 2.0);  // min(100 / 50, 200 / 50)
    EXPECT_DOUBLE_EQ(view.m_dZoomCenterX, 75.0 / 200);
    EXPECT_DOUBLE_EQ(view.m_dZoomCenterY, 50.0 / 100);
    // The middle of the rectangle shows in the middle of the window.
    POINT p;
    view.DocToClient(CDPoint(75, 50), &p);
    EXPECT_NEAR(p.x, 200, 1);
    EXPECT_NEAR(p.y, 150, 1);
    // Near the document's edge the scroll position stops at the end of the canvas.
    view.ZoomToRect(CDPoint(150, 0), CDPoint(200, 50));
    // The centre 175 / 200 of an 800 pixel canvas is 700, which would ask for position 500; the
    // range ends at 400.
    EXPECT_EQ(view.GetScrollPosition().x, 800 - 400);
    // CenterOnRect moves the centre and keeps the zoom. The middle at 10 mm is pixel 40, and 40 -
    // 200 is negative, so the position becomes 0.
    view.CenterOnRect(CDPoint(0, 0), CDPoint(20, 20));
    EXPECT_DOUBLE_EQ(view.m_dZoom, 2.0);
    EXPECT_EQ(view.GetScrollPosition().x, 0);  // clamped at the left edge
    view.SaveRestoreZoom(TRUE);
    EXPECT_DOUBLE_EQ(view.m_dZoom, 1.0);
    EXPECT_DOUBLE_EQ(view.m_dZoomCenterX, 0.5);
}

TEST_F(ViewTest, AZoomBeyondTheLargestCanvasIsRefusedWithAMessage) {
    CMessageBoxRecorder boxes;
    CScopedMessageBoxService scoped(&boxes);
    CQvelView view(&doc, &win);
    view.OnInitialUpdate();
    view.m_dZoom = 1e8;
    view.m_dZoomCenterX = 0.3;
    // The rectangle asks for a zoom of 100 / 1e-9 = 1e11, a canvas of about 4e13 pixels across,
    // far outside an int. A refusal must leave both zoom and centre as they were, so unusual
    // values are set first to show any change.
    view.ZoomToRect(CDPoint(0, 0), CDPoint(1e-9, 1e-9));
    ASSERT_EQ(boxes.calls.size(), 1u);
    EXPECT_EQ(boxes.calls[0].id, 50200u);
    EXPECT_DOUBLE_EQ(view.m_dZoom, 1e8);
    EXPECT_DOUBLE_EQ(view.m_dZoomCenterX, 0.3);
}

TEST_F(ViewTest, ScrollCommandsStopAtTheEndsOfTheRange) {
    CQvelView view(&doc, &win);
    view.OnInitialUpdate();
    for (int i = 0; i < 4; ++i) view.OnZoomIn();  // zoom 4: 1600 x 800 canvas
    const POINT start = view.GetScrollPosition();
    ASSERT_TRUE(view.OnCommand(kCmdScrollDown));
    EXPECT_EQ(view.GetScrollPosition().y, start.y + 32);
    // One step is 32 pixels, so 100 steps would go 3200 pixels, well past the 500 available; the
    // position must stop exactly at the end and a further step must not move it.
    for (int i = 0; i < 100; ++i) view.OnCommand(kCmdScrollDown);
    const POINT end = view.GetScrollPosition();
    EXPECT_EQ(end.y, 800 - 300);
    view.OnCommand(kCmdScrollDown);
    EXPECT_EQ(view.GetScrollPosition(), end);
    for (int i = 0; i < 100; ++i) view.OnCommand(kCmdScrollLeft);
    EXPECT_EQ(view.GetScrollPosition().x, 0);
    view.OnCommand(kCmdScrollRight);
    EXPECT_EQ(view.GetScrollPosition().x, 32);
    for (int i = 0; i < 100; ++i) view.OnCommand(kCmdScrollUp);
    EXPECT_EQ(view.GetScrollPosition().y, 0);
    // The conversions follow the scroll position.
    CDPoint d;
    view.ClientToDoc(POINT{0, 0}, &d);
    POINT back;
    view.DocToClient(d, &back);
    EXPECT_NEAR(back.x, 0, 1);
    EXPECT_NEAR(back.y, 0, 1);
    // Logical points are client points plus the scroll position, here (32, 0): 5 + 32 = 37, and y
    // is unchanged.
    EXPECT_EQ(view.ClientToLogical(POINT{5, 6}), (POINT{37, 6}));
    EXPECT_EQ(view.LogicalToClient(POINT{37, 6}), (POINT{5, 6}));
}

TEST_F(ViewTest, AutoScrollNearTheEdgesMovesTheContentAndTheCursor) {
    CQvelView view(&doc, &win);
    view.OnInitialUpdate();
    for (int i = 0; i < 4; ++i) view.OnZoomIn();
    const POINT start = view.GetScrollPosition();
    EXPECT_FALSE(view.AutoScroll(POINT{200, 150}));
    // Nine pixels from the edges is still outside the scrolling border, while five pixels, and
    // four from the bottom at y = 296, are inside it.
    EXPECT_FALSE(view.AutoScroll(POINT{9, 9}));
    // In the corner the horizontal scroll wins: left, not up.
    ASSERT_TRUE(view.AutoScroll(POINT{5, 5}));
    EXPECT_EQ(view.GetScrollPosition(), (POINT{start.x - 32, start.y}));
    ASSERT_EQ(win.warps.size(), 1u);
    // Scrolling left by 32 shifts the content 32 pixels to the right, so the cursor is moved by
    // the same amount to stay over the same spot of the drawing.
    EXPECT_EQ(win.warps[0], (POINT{1000 + 5 + 32, 2000 + 5}));
    ASSERT_TRUE(view.AutoScroll(POINT{200, 296}));
    EXPECT_EQ(view.GetScrollPosition(), (POINT{start.x - 32, start.y + 32}));
}

TEST_F(ViewTest, UpdatesInvalidateTheChangedRectangleWidenedByTheLineWidth) {
    CQvelView view(&doc, &win);
    view.OnInitialUpdate();
    win.rects.clear();
    AppSettings().m_nCurLineWidth = 2;
    const CDRect r(10, 10, 20, 30);
    view.OnUpdate(0x1, &r);
    ASSERT_EQ(win.rects.size(), 1u);
    const RECT dev = view.m_ctx.DocToDeviceRect(r);
    // With line width 2 the margin is 4 pixels for hint 0x1 and 5 for hint 0x2. min and max are
    // taken because the converted rectangle's corners need not come in ascending order.
    EXPECT_EQ(win.rects[0].left, std::min(dev.left, dev.right) - 4);
    // A document rectangle reaches one raster pixel further (its bounds are whole pixels),
    // rounded outwards.
    const int pixel = static_cast<int>(std::ceil(view.m_ctx.m_dScaleY / doc.m_dDotsPerMmY));
    EXPECT_EQ(win.rects[0].bottom, std::max(dev.top, dev.bottom) + pixel + 4);
    view.OnUpdate(0x2, &r);
    EXPECT_EQ(win.rects[1].left, std::min(dev.left, dev.right) - 5);
    const int before = win.invalidated;
    // Without a rectangle the whole window is invalidated: the call count rises, but no rectangle
    // is added.
    view.OnUpdate(0, nullptr);
    EXPECT_EQ(win.invalidated, before + 1);
    EXPECT_EQ(win.rects.size(), 2u);
}

TEST_F(ViewTest, PaintOutlinesTheDocumentAndSkipsAPaintDuringAPaint) {
    CQvelView view(&doc, &win);
    view.OnInitialUpdate();
    CRecordDC dc(400, 300);
    view.OnPaint(&dc);
    const auto lines = dc.Of("Polyline");
    ASSERT_EQ(lines.size(), 1u);
    // A closed five-point outline around the document.
    ASSERT_EQ(lines[0].args.size(), 12u);
    EXPECT_EQ(lines[0].args[1], 5);
    EXPECT_EQ(lines[0].args[2], lines[0].args[10]);
    EXPECT_EQ(lines[0].args[3], 50);
    EXPECT_EQ(view.m_bAllVisible, 1);
    EXPECT_NEAR(view.m_rcVisibleDoc.x1, 0, 0.5);
    EXPECT_NEAR(view.m_rcVisibleDoc.x2, 200, 0.5);
    EXPECT_FALSE(ViewFlags().m_bViewDrawing);
    // The drawing's clip keeps the far corner's pixel (399, 249), where a frame line along
    // the page's right or bottom edge is drawn.
    const auto clips = dc.Of("IntersectClipRect");
    ASSERT_FALSE(clips.empty());
    // A clip rectangle leaves out its right and bottom edges, so the device rectangle's 399 and
    // 249 each need one more.
    EXPECT_EQ(clips.back().args, (std::vector<long long>{0, 50, 400, 250}));
    // Setting the flag by hand imitates a draw already under way; the nested OnDraw must return
    // without an outline.
    ViewFlags().m_bViewDrawing = TRUE;
    CRecordDC again(400, 300);
    view.OnDraw(&again);
    EXPECT_EQ(again.Count("Polyline"), 0);
}

TEST_F(ViewTest, PrintLayoutIsRealSizeOrFittedWithinTheMargins) {
    CQvelView view(&doc, &win);
    doc.m_dMargin[0] = 10;  // left
    doc.m_dMargin[1] = 5;   // top
    doc.m_sizePaper = CPaperSize{220, 110};
    // An A4 landscape page at 300 dpi: 3508 x 2480 pixels, 297 x 210 mm.
    CRecordDC dc(3508, 2480, DT_RASPRINTER);
    // The context must report that it prints before the layout is asked for, since these tests
    // expect page and margin arithmetic instead of the window fit.
    dc.device().printing = true;
    dc.device().dpiX = dc.device().dpiY = 300;
    dc.SetPrintableArea(297, 210, POINT{30, 20});
    int s[2];
    doc.GetRasterSize(s);
    // The drawing area is the paper less the left and top margins: 220 - 10 and 110 - 5.
    ASSERT_EQ(s[0], 210);
    ASSERT_EQ(s[1], 105);

    ViewFlags().m_bFitToPage = 0;
    CDrawCtx ctx;
    view.PrepareDrawContext(&dc, &ctx);
    const double px = 3508.0 / 297;
    // The two axes give about 11.811 and 11.810 pixels per mm; the smaller is used for real size.
    EXPECT_DOUBLE_EQ(ctx.m_dScaleX, std::min(px, 2480.0 / 210));
    const int mL = static_cast<int>(px * 10), mT = static_cast<int>(2480.0 / 210 * 5);
    // Device coordinates start at the printable area's corner, so its offset comes off the margin:
    // 118 - 30 = 88 across and 59 - 20 = 39 down.
    EXPECT_EQ(ctx.m_rcDevice.left, mL - 30);
    EXPECT_EQ(ctx.m_rcDevice.top, mT - 20);
    EXPECT_EQ(ctx.m_rcDevice.right, static_cast<int>(210 * ctx.m_dScaleX + ctx.m_rcDevice.left));

    ViewFlags().m_bFitToPage = 1;
    view.PrepareDrawContext(&dc, &ctx);
    // Fitting divides what the margins leave by the drawing area: 3390 / 210 is about 16.14 and
    // 2421 / 105 about 23.06, so the width decides.
    EXPECT_DOUBLE_EQ(ctx.m_dScaleX, std::min((3508.0 - mL) / 210, (2480.0 - mT) / 105));
    EXPECT_LE(ctx.m_rcDevice.right, 3508);
    EXPECT_LE(ctx.m_rcDevice.bottom, 2480);
}

// A row takes one bit per pixel, rounded up to whole bytes, and a band holds as many rows as fit
// in 699050 bytes. For 4000 pixels that is 699050 / 500 = 1398 rows, with 806 in the last band.
TEST(ViewBands, BandsStayWithinTheBitmapLimit) {
    int band = 0, last = 0;
    ComputeBands(4000, 5000, &band, &last);
    EXPECT_EQ(band, 1398);
    EXPECT_EQ(last, 5000 % 1398);
    ComputeBands(4001, 5000, &band, &last);  // 501 bytes a row
    EXPECT_EQ(band, 699050 / 501);
    ComputeBands(800, 600, &band, &last);
    // At 100 bytes a row all 600 rows fit, so band and last are both the full height, not a
    // remainder of 0.
    EXPECT_EQ(band, 600);
    EXPECT_EQ(last, 600);
}

class FakeBand : public CBandSurface {
public:
    // The log is borrowed, not owned: the view destroys its band surfaces, and the test reads the
    // copies afterwards.
    explicit FakeBand(std::vector<std::pair<int, int>>* log) : m_log(log), m_dc(4000, 1398) {}
    CDC* GetDC() override { return &m_dc; }
    void CopyTo(CDC*, int, int y, int, int h) override { m_log->push_back({y, h}); }

private:
    std::vector<std::pair<int, int>>* m_log;
    CRecordDC m_dc;
};

// Banding needs all three at once: plot 0, a raster printer and no preview. Each later case
// changes one of them and must draw without asking for a copy.
TEST_F(ViewTest, RasterPrintersWithPlotZeroGetBandsOthersAreDrawnDirectly) {
    CQvelView view(&doc, &win);
    std::vector<std::pair<int, int>> copies;
    view.SetBandSurfaceFactory([&](CDC*, int w, int h) -> std::unique_ptr<CBandSurface> {
        EXPECT_EQ(w, 4000);
        EXPECT_EQ(h, 1398);
        return std::make_unique<FakeBand>(&copies);
    });
    struct Case {
        int plot;
        int technology;
        BOOL preview;
        bool banded;
    };
    for (const Case c : {Case{0, DT_RASPRINTER, FALSE, true}, Case{1, DT_RASPRINTER, FALSE, false},
                         Case{0, DT_PLOTTER, FALSE, false}, Case{0, DT_RASPRINTER, TRUE, false}}) {
        SCOPED_TRACE(testing::Message() << c.plot << " " << c.technology << " " << c.preview);
        copies.clear();
        AppSettings().m_nPlot = c.plot;
        ViewFlags().m_bPrintPreview = c.preview;
        CRecordDC dc(4000, 3000, c.technology);
        dc.device().printing = true;
        view.OnDraw(&dc);
        if (c.banded) {
            ASSERT_EQ(copies.size(), 3u);
            EXPECT_EQ(copies[0], (std::pair<int, int>{0, 1398}));
            EXPECT_EQ(copies[1], (std::pair<int, int>{1398, 1398}));
            // Two full bands cover 2 * 1398 = 2796 rows and the last copy takes the remaining 204,
            // although the surface itself was made 1398 high.
            EXPECT_EQ(copies[2], (std::pair<int, int>{2796, 3000 - 2796}));
            EXPECT_FALSE(ViewFlags().m_bPrintPreview);
        } else {
            EXPECT_TRUE(copies.empty());
        }
        // The context belongs to the view and outlives the draw, so band state left in it would
        // carry over into the next paint.
        EXPECT_EQ(view.m_ctx.m_bBandRaster, 0);
        EXPECT_EQ(view.m_ctx.m_nBandTop, 0);
        EXPECT_FALSE(ViewFlags().m_bViewDrawing);
    }
    // Without a band bitmap the print falls back to direct drawing.
    AppSettings().m_nPlot = 0;
    ViewFlags().m_bPrintPreview = FALSE;
    // A null surface stands for a bitmap that could not be created; the draw must still finish and
    // leave no band state behind.
    view.SetBandSurfaceFactory([](CDC*, int, int) { return std::unique_ptr<CBandSurface>(); });
    CRecordDC dc(4000, 3000, DT_RASPRINTER);
    dc.device().printing = true;
    view.OnDraw(&dc);
    EXPECT_EQ(view.m_ctx.m_bBandRaster, 0);
}

// Logs each event it receives as text, so one comparison checks arguments and order together.
// OnLButtonUp is not overridden and reaches the base class.
class RecordingManager : public CDocCommandManager {
public:
    std::vector<std::string> log;
    BOOL OnLButtonDown(UINT f, int x, int y, CQvelView*) override {
        log.push_back("down " + std::to_string(f) + " " + std::to_string(x) + "," +
                      std::to_string(y));
        return TRUE;
    }
    BOOL OnMouseMove(UINT, int x, int y, CQvelView*) override {
        log.push_back("move " + std::to_string(x) + "," + std::to_string(y));
        return TRUE;
    }
    BOOL OnRButtonUp(UINT, int, int, CQvelView*) override {
        log.push_back("rup");
        return TRUE;
    }
    void OnCtrlArrow(UINT id) override { log.push_back("ctrl " + std::to_string(id)); }
    void OnEnterKey(CQvelView*) override { log.push_back("enter"); }
};

TEST_F(ViewTest, MouseEventsAndKeyCommandsReachTheCommandManager) {
    auto manager = std::make_unique<RecordingManager>();
    // The document takes ownership in the move below, so this plain pointer is kept to read the
    // log and is valid while the document holds the manager.
    RecordingManager* m = manager.get();
    doc.SetCommandManager(std::move(manager));
    CQvelView view(&doc, &win);
    view.OnMouse(ViewMouse::LButtonDown, MK_LBUTTON | MK_CONTROL, 3, 4);
    view.OnMouse(ViewMouse::MouseMove, 0, 5, 6);
    view.OnMouse(ViewMouse::RButtonUp, 0, 0, 0);
    view.OnMouse(ViewMouse::LButtonUp, 0, 0, 0);  // the default manager takes nothing
    EXPECT_TRUE(view.OnCommand(kCmdCtrlUp));
    EXPECT_TRUE(view.OnCommand(kCmdEnter));
    // The flags arrive unchanged: MK_LBUTTON is 1 and MK_CONTROL is 8, hence 9.
    EXPECT_EQ(m->log, (std::vector<std::string>{"down 9 3,4", "move 5,6", "rup",
                                                "ctrl " + std::to_string(kCmdCtrlUp), "enter"}));
    EXPECT_FALSE(view.OnCommand(12345));
}

TEST_F(ViewTest, ViewsAreFoundByTheirDocument) {
    CQvelDoc other;
    CQvelView a(&doc, &win), b(&other, &win);
    EXPECT_EQ(CQvelView::ViewsOf(&doc), std::vector<CQvelView*>{&a});
    EXPECT_EQ(CQvelView::ViewsOf(&other), std::vector<CQvelView*>{&b});
    {
        CQvelView c(&doc, &win);
        // Views are listed in the order they were built, and c leaves the list when its block
        // ends.
        EXPECT_EQ(CQvelView::ViewsOf(&doc), (std::vector<CQvelView*>{&a, &c}));
    }
    EXPECT_EQ(CQvelView::ViewsOf(&doc), std::vector<CQvelView*>{&a});
    EXPECT_TRUE(CQvelView::ViewsOf(nullptr).empty());
    // A window's widgets go after its document: the view still leaves the list safely.
    auto gone = std::make_unique<CQvelDoc>();
    auto late = std::make_unique<CQvelView>(gone.get(), &win);
    // The document goes first on purpose: the view's destructor must find its list entry without
    // reading the document. There is no expectation here; a bad access is what would fail the
    // test.
    gone.reset();
    late.reset();
}

// The print and paint switches are the main window's: each binding starts fresh, the
// newest live one is the one seen, and bindings may end in any order.
TEST_F(ViewTest, FrameFlagsAreFreshPerBindingAndEndInAnyOrder) {
    ViewFlags().m_bFitToPage = 0;
    auto first = std::make_unique<CViewFlagsScope>();
    EXPECT_EQ(ViewFlags().m_bFitToPage, 1);
    EXPECT_FALSE(ViewFlags().m_bPrintPreview);
    ViewFlags().m_bPrintPreview = TRUE;
    auto second = std::make_unique<CViewFlagsScope>();
    EXPECT_FALSE(ViewFlags().m_bPrintPreview);
    // Ending the older binding while the newer one lives must not change which flags are seen.
    // When the newer one ends too, the fixture's own binding shows again, with the 0 stored at the
    // start.
    first.reset();
    EXPECT_EQ(&ViewFlags(), &second->Flags());
    second.reset();
    EXPECT_EQ(&ViewFlags(), &frameFlags.Flags());
    EXPECT_EQ(ViewFlags().m_bFitToPage, 0);
}

}  // namespace
