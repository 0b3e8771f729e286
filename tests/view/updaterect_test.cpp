// What an element's update repaints: every pixel its drawing touches on the screen lies in
// the rectangle the view invalidates for the element's bounds, whatever the window size.
// A pixel left out keeps the element's old picture (its selection colour) after the edit.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "document/document.h"
#include "elements/arc.h"
#include "elements/line.h"
#include "platform/dc_record.h"
#include "settings/settings.h"
#include "view/view.h"

namespace {

class SizedWindow : public CViewWindow {
public:
    SIZE client{};
    std::vector<RECT> rects;
    SIZE GetClientSize() const override { return client; }
    void SetScrollBars(SIZE, SIZE, POINT) override {}
    void Invalidate(const RECT* r) override {
        if (r) rects.push_back(*r);
    }
};

// The end points of every stroke the element draws: with a one-pixel pen the strokes stay
// within their end points' box.
std::vector<POINT> StrokePoints(const CRecordDC& dc) {
    std::vector<POINT> out;
    for (const char* op : {"MoveTo", "LineTo"})
        for (const CDcCall& c : dc.Of(op))
            out.push_back(POINT{static_cast<LONG>(c.args[0]), static_cast<LONG>(c.args[1])});
    return out;
}

TEST(UpdateRect, CoversEveryPixelOfACurveInAnyWindowSize) {
    AppSettings() = DefaultAppSettings();
    ResetViewFlags();
    g_nCurLineWidth = 0;
    int checked = 0;
    for (LONG height = 550; height < 620; height += 5) {
        for (const double radius : {5.05, 17.3, 30.0, 42.1}) {
            SCOPED_TRACE(testing::Message() << "height " << height << " radius " << radius);
            CQvelDoc doc;
            doc.m_sizePaper = CPaperSize{297, 210};
            SizedWindow win;
            win.client = SIZE{900, height};
            CQvelView view(&doc, &win);
            view.OnInitialUpdate();
            CVecCircle circle;
            circle.m_ptCenter = CDPoint(133.3, 110.7);
            circle.m_dRadius = radius;
            CRecordDC dc(900, height);
            CDrawCtx ctx;
            view.PrepareDrawContext(&dc, &ctx);
            circle.Draw(&ctx);
            const std::vector<POINT> ink = StrokePoints(dc);
            ASSERT_FALSE(ink.empty());
            CDRect bounds;
            ASSERT_TRUE(circle.GetBounds(&bounds));
            win.rects.clear();
            view.OnUpdate(0x1, &bounds);
            ASSERT_EQ(win.rects.size(), 1u);
            const RECT r = win.rects[0];
            for (const POINT& p : ink) {
                ASSERT_TRUE(p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom)
                    << p.x << "," << p.y << " outside " << r.left << "," << r.top << " - "
                    << r.right << "," << r.bottom;
            }
            ++checked;
        }
    }
    EXPECT_GT(checked, 0);
    ResetViewFlags();
}

}  // namespace
