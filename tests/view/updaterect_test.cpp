// What an element's update repaints: every pixel its drawing touches on the screen lies in
// the rectangle the view invalidates for the element's bounds, whatever the window size.
// A pixel left out keeps the element's old picture (its selection colour) after the edit.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "document/docengines.h"
#include "document/document.h"
#include "elements/arc.h"
#include "elements/line.h"
#include "platform/dc_record.h"
#include "rastkit/rastkit.h"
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
    const CAppSettingsScope settings;
    const CViewFlagsScope frameFlags;
    AppSettings().m_nCurLineWidth = 0;
    int checked = 0;
    for (LONG height = 550; height < 620; height += 5) {
        for (const double radius : {5.05, 17.3, 30.0, 42.1}) {
            SCOPED_TRACE(testing::Message() << "height " << height << " radius " << radius);
            CQvelDoc doc;
            const CDocEngineScope bound(doc);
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
}

// The client pixels a paint inks with raster runs (each MoveTo x1, y then LineTo x2 + 1, y
// in the paint's logical coordinates), as "x,y" keys.
std::vector<POINT> RunPixels(const CRecordDC& dc, POINT scroll, SIZE client) {
    std::vector<POINT> out;
    const std::vector<CDcCall> moves = dc.Of("MoveTo"), lines = dc.Of("LineTo");
    for (std::size_t i = 0; i < moves.size() && i < lines.size(); ++i) {
        const LONG y = static_cast<LONG>(moves[i].args[1]) - scroll.y;
        if (y < 0 || y >= client.cy) continue;
        for (long long x = moves[i].args[0]; x < lines[i].args[0]; ++x) {
            const LONG cx = static_cast<LONG>(x) - scroll.x;
            if (cx >= 0 && cx < client.cx) out.push_back(POINT{cx, y});
        }
    }
    return out;
}

// A raster edit (the selection deleted, converted or changed) repaints the selection's
// rectangle, which the document gives in whole pixels (its last pixel by that pixel's
// near corner). Zoomed in, a raster pixel is many screen pixels wide; every screen pixel
// the changed raster pixels cover in the view's own painting must lie in the rectangle
// the view invalidates, or that part of the old picture stays on the screen. And the
// repaint of that rectangle alone draws the same pixels there as a whole paint does.
TEST(UpdateRect, CoversEveryScreenPixelOfTheChangedRasterAtAnyZoomAndScroll) {
    const CAppSettingsScope settings;
    const CViewFlagsScope viewFlags;
    AppSettings().m_nCurLineWidth = 0;
    constexpr double kDpi = 200.0;
    const SIZE client{900, 700};
    // The selection's tile holds pixels in its first and its last column and row, where
    // its bounds begin and end.
    const POINT ink[] = {{32, 64}, {63, 95}, {40, 80}};
    int checked = 0;
    for (const int steps : {0, 2, 5, 7, 9}) {
        for (const int shift : {0, 1, 3, 7, 11, 17}) {
            SCOPED_TRACE(testing::Message() << "zoom steps " << steps << " shift " << shift);
            CQvelDoc doc;
            const CDocEngineScope bound(doc);
            doc.m_pLayers = std::make_unique<CRasterLayer[]>(1);
            doc.m_nLayerCount = 1;
            doc.m_nActiveLayer = 0;
            doc.m_dDpiX = doc.m_dDpiY = kDpi;
            doc.UpdateDotsPerMm();
            CRasterLayer& layer = doc.m_pLayers[0];
            ASSERT_EQ(layer.CreateRaster(1000, 800, kDpi, kDpi), 1);
            for (const POINT& p : ink) PutSpanTPicture(layer.m_hRaster, p.y, p.x, p.x, 1);
            layer.m_bRasterBlank = 0;
            ASSERT_EQ(layer.SelectWindow(CDPoint(30, 60), CDPoint(70, 100), FALSE), 1);
            layer.UpdateSelectionFlag();
            CDRect changed;
            ASSERT_TRUE(doc.GetSelectionRect(&changed, 0));

            SizedWindow win;
            win.client = client;
            CQvelView view(&doc, &win);
            view.OnInitialUpdate();
            for (int i = 0; i < steps; ++i) view.OnZoomIn();
            // The changed pixels near the window's middle, at a shift of a few screen pixels.
            POINT at;
            view.DocToClient(CDPoint(48 / doc.m_dDotsPerMmX, 80 / doc.m_dDotsPerMmY), &at);
            const POINT scroll = view.GetScrollPosition();
            view.ScrollToPosition(POINT{std::max<LONG>(0, scroll.x + at.x - client.cx / 2 + shift),
                                        std::max<LONG>(0, scroll.y + at.y - client.cy / 2 + shift)});

            CRecordDC whole(client.cx, client.cy);
            view.OnPaint(&whole);
            const std::vector<POINT> covered = RunPixels(whole, view.GetScrollPosition(), client);
            ASSERT_FALSE(covered.empty());

            win.rects.clear();
            view.OnUpdate(0x1, &changed);
            ASSERT_EQ(win.rects.size(), 1u);
            const RECT r = win.rects[0];
            for (const POINT& p : covered)
                ASSERT_TRUE(p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom)
                    << p.x << "," << p.y << " outside " << r.left << "," << r.top << " - "
                    << r.right << "," << r.bottom;

            // The repaint of the rectangle alone.
            CRecordDC part(client.cx, client.cy);
            CRgn clip;
            clip.CreateRectRgn(r.left, r.top, r.right, r.bottom);
            part.SelectClipRgn(&clip);
            view.OnPaint(&part);
            std::vector<POINT> repainted = RunPixels(part, view.GetScrollPosition(), client);
            std::vector<POINT> expected;
            for (const POINT& p : covered)
                if (p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom)
                    expected.push_back(p);
            std::erase_if(repainted, [&](const POINT& p) {
                return !(p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom);
            });
            auto order = [](const POINT& a, const POINT& b) {
                return a.y != b.y ? a.y < b.y : a.x < b.x;
            };
            std::sort(expected.begin(), expected.end(), order);
            std::sort(repainted.begin(), repainted.end(), order);
            repainted.erase(std::unique(repainted.begin(), repainted.end()), repainted.end());
            expected.erase(std::unique(expected.begin(), expected.end()), expected.end());
            ASSERT_EQ(repainted.size(), expected.size());
            for (std::size_t i = 0; i < expected.size(); ++i)
                ASSERT_TRUE(repainted[i] == expected[i])
                    << "repainted " << repainted[i].x << "," << repainted[i].y << ", painted "
                    << expected[i].x << "," << expected[i].y;
            ++checked;
        }
    }
    EXPECT_GT(checked, 0);
}

}  // namespace
