// The view's scroll sizing in a window whose scroll bars come and go as the widget toolkit
// makes them: a zoomed view resized into the sizes where one bar decides whether it is
// needed itself must settle at once, not show and hide that bar for ever.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "document/document.h"
#include "settings/settings.h"
#include "view/view.h"

namespace {

// A window that lays out its bars the way the toolkit does: a bar shows while its range
// (total less page) is not empty and takes its extent from the client area; a changed range
// is acted on later, from the event queue, and a client area that changed size calls
// OnSize again.
class BarWindow : public CViewWindow {
public:
    SIZE full{};                // the client area without bars
    SIZE bars{16, 14};          // the vertical bar's width, the horizontal bar's height
    bool shownX = false, shownY = false;
    LONG rangeX = 0, rangeY = 0;
    int queued = 0;             // layouts waiting in the event queue
    int passes = 0;             // OnSize calls since the last action
    CQvelView* view = nullptr;

    SIZE GetClientSize() const override {
        return SIZE{full.cx - (shownY ? bars.cx : 0), full.cy - (shownX ? bars.cy : 0)};
    }
    SIZE GetBarlessClientSize() const override { return full; }
    SIZE GetScrollBarExtent() const override { return bars; }
    void SetScrollBars(SIZE total, SIZE page, POINT /*pos*/) override {
        const LONG x = std::max<LONG>(total.cx - page.cx, 0);
        const LONG y = std::max<LONG>(total.cy - page.cy, 0);
        queued += (x != rangeX) + (y != rangeY);
        rangeX = x;
        rangeY = y;
    }
    void Invalidate(const RECT* /*rect*/) override {}

    // The window resized to `to`: laid out at once with the ranges it has, then the queue
    // run empty. The OnSize calls are counted; a queue that never empties stops at 50.
    void Resize(SIZE to) {
        passes = 0;
        full = to;
        Layout(true);
        Settle();
    }
    // The event queue run empty after an action of the view's own.
    void Settle() {
        while (queued > 0 && passes < 50) {
            --queued;
            Layout(false);
        }
    }

private:
    void Layout(bool resized) {
        const SIZE before = GetClientSize();
        shownX = rangeX > 0;
        shownY = rangeY > 0;
        const SIZE after = GetClientSize();
        if (resized || after.cx != before.cx || after.cy != before.cy) {
            ++passes;
            view->OnSize();
        }
    }
};

struct Sheet {
    const char* name;
    LONG cx, cy;  // millimetres
};

class ScrollBarsTest : public ::testing::TestWithParam<Sheet> {
protected:
    CAppSettingsScope m_settings;
    CViewFlagsScope m_flags;
    CQvelDoc m_doc;
    BarWindow m_win;

    void SetUp() override { m_doc.m_sizePaper = CPaperSize{GetParam().cx, GetParam().cy}; }

    // Every size of the band where the bar of the long side decides its own need at zoom:
    // from the room with that bar to the room without it, and a few pixels either side.
    // The short side runs over `from` .. `to`; f(short, long) is called with the window's
    // size for each.
    template <class F>
    void ForBand(double zoom, int from, int to, F f) const {
        const Sheet s = GetParam();
        const bool wide = s.cx >= s.cy;
        const double ratio = (wide ? double(s.cx) / s.cy : double(s.cy) / s.cx) * zoom;
        const LONG bar = wide ? m_win.bars.cy : m_win.bars.cx;
        for (LONG side = from; side <= to; ++side) {
            const LONG lo = LONG(std::floor(ratio * (side - bar))) - 3;
            const LONG hi = LONG(std::ceil(ratio * side)) + 3;
            for (LONG along = lo; along <= hi; ++along)
                f(wide ? SIZE{along, side} : SIZE{side, along});
        }
    }

    // The settled window agrees with the view: a bar shows exactly where the canvas is
    // larger than the client area, and the scale is the fit to the area without bars.
    void ExpectSettled(const CQvelView& view, double zoom, const std::string& where) const {
        const SIZE c = m_win.GetClientSize();
        const SIZE total = view.GetTotalSize();
        EXPECT_EQ(m_win.shownX, total.cx > c.cx) << where;
        EXPECT_EQ(m_win.shownY, total.cy > c.cy) << where;
        const double fit = std::min(double(m_win.full.cx) / GetParam().cx,
                                    double(m_win.full.cy) / GetParam().cy);
        EXPECT_NEAR(view.m_ctx.m_dScaleX, fit * zoom, 1e-9) << where;
    }
};

std::string Where(SIZE s, double zoom) {
    return std::to_string(s.cx) + " x " + std::to_string(s.cy) + " at zoom " +
           std::to_string(zoom);
}

// A fresh window of each size of the band, its bars off, zoomed in by the zoom command: the
// zoom and the bars it brings settle in two passes.
TEST_P(ScrollBarsTest, ZoomingInSettlesInTwoPassesOverTheBand) {
    for (const int steps : {1, 2}) {
        const double zoom = std::pow(kZoomStep, steps);
        ForBand(zoom, 180, 330, [&](SIZE size) {
            BarWindow& win = m_win;
            win = BarWindow{};
            CQvelView view(&m_doc, &win);
            win.view = &view;
            win.Resize(size);
            view.OnInitialUpdate();
            win.Settle();
            ASSERT_FALSE(win.shownX || win.shownY) << Where(size, 1.0);
            win.passes = 0;
            for (int i = 0; i < steps; ++i) view.OnZoomIn();
            win.Settle();
            ASSERT_LE(1 + win.passes, 2) << Where(size, zoom);
            ExpectSettled(view, zoom, Where(size, zoom));
        });
    }
}

// One zoomed window resized a pixel at a time through the band, as a frame dragged smaller
// does: every size settles in two passes, whichever bars the size before had.
TEST_P(ScrollBarsTest, AZoomedWindowResizedThroughTheBandSettlesInTwoPasses) {
    for (const int steps : {1, 2}) {
        const double zoom = std::pow(kZoomStep, steps);
        BarWindow& win = m_win;
        win = BarWindow{};
        CQvelView view(&m_doc, &win);
        win.view = &view;
        win.Resize(SIZE{800, 800});
        view.OnInitialUpdate();
        for (int i = 0; i < steps; ++i) view.OnZoomIn();
        win.Settle();
        ForBand(zoom, 180, 330, [&](SIZE size) {
            win.Resize(size);
            ASSERT_LE(win.passes, 2) << Where(size, zoom);
            ExpectSettled(view, zoom, Where(size, zoom));
        });
    }
}

// Both bars decided together: near zoom 1 either bar can be needed only because the other
// one shows, and neither may come and go.
TEST_P(ScrollBarsTest, BarsNeededOnlyBesideEachOtherSettleInTwoPasses) {
    BarWindow& win = m_win;
    CQvelView view(&m_doc, &win);
    win.view = &view;
    win.Resize(SIZE{700, 500});
    view.OnInitialUpdate();
    view.m_dZoom = 1.03;
    view.UpdateScrollSizes();
    win.Settle();
    for (LONG w = 560; w <= 620; ++w)
        for (LONG h = 380; h <= 440; ++h) {
            win.Resize(SIZE{w, h});
            ASSERT_LE(win.passes, 2) << Where(SIZE{w, h}, 1.03);
            ExpectSettled(view, 1.03, Where(SIZE{w, h}, 1.03));
        }
}

// A3 landscape is limited by the window's height, A3 upright by its width.
INSTANTIATE_TEST_SUITE_P(Sheets, ScrollBarsTest,
                         ::testing::Values(Sheet{"A3Landscape", 420, 297},
                                           Sheet{"A3Upright", 297, 420}),
                         [](const auto& sheet) { return std::string(sheet.param.name); });

}  // namespace
