// Rasterized elements land where the screen paint draws them: a line, an arc, a text and
// a fill, each painted through the Qt device context at the raster's own scale and then
// burnt into the layer by the rasterize command, agree within one pixel.
#include <QImage>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "../document/docfile_fixture.h"
#include "elements/arc.h"
#include "elements/drawctx.h"
#include "elements/fill.h"
#include "elements/fonttable.h"
#include "elements/line.h"
#include "elements/text.h"
#include "platform/cmdids.h"
#include "platform/cp932.h"
#include "platform/qt/qtdc.h"
#include "qt_app.h"
#include "qt_text_fixture.h"
#include "support/putelement.h"

namespace {

// At about 15.75 dots per mm the page is 30.48 by 20.32 mm, and the coordinates of the elements
// below must stay within that.
constexpr int kWidth = 480, kHeight = 320;  // pixels at 400 dpi

// Brings the painted image and the layer's raster into grids of the same shape, indexed [y][x], so
// that they can be compared in either direction.
class RasterizePixels : public QtTextDocTest {
protected:
    // The screen paint of the document's elements, as ink.
    std::vector<std::vector<bool>> Screen(CQvelDoc& doc, CVecText* text) {
        // The callback runs before the document is drawn. A text gets its width here, measured in
        // device pixels and converted to document units, and keeps it for the rasterize command
        // later.
        const QImage image = Paint(doc, kWidth, kHeight, [&](CDrawCtx* ctx) {
            if (text) {
                int size[2];
                EXPECT_GT(text->GetTextExtent(ctx, size), 0);
                text->m_dWidth = ctx->DeviceToDocLength(size[0]);
            }
        });
        std::vector<std::vector<bool>> ink(kHeight, std::vector<bool>(kWidth, false));
        // The mask drops alpha; whatever is not pure white counts as ink, a faintly smoothed edge
        // included.
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) ink[y][x] = (image.pixel(x, y) & 0xFFFFFF) != 0xFFFFFF;
        return ink;
    }

    static std::vector<std::vector<bool>> Raster(rastImage image) {
        std::vector<std::vector<bool>> ink(kHeight, std::vector<bool>(kWidth, false));
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) ink[y][x] = PixelIsBlackTPicture(image, x, y) != 0;
        return ink;
    }

    // Ink of a with no ink of b within one pixel.
    static int Unmatched(const std::vector<std::vector<bool>>& a,
                         const std::vector<std::vector<bool>>& b, int* total) {
        // Ink at (10, 10) is matched by ink of b at (11, 11) but not at (12, 10). Ink that only b
        // has goes unnoticed, so the test calls this a second time with the grids swapped.
        int n = 0;
        *total = 0;
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) {
                if (!a[y][x]) continue;
                ++*total;
                bool near = false;
                for (int dy = -1; dy <= 1 && !near; ++dy)
                    for (int dx = -1; dx <= 1 && !near; ++dx) {
                        const int yy = y + dy, xx = x + dx;
                        // The bounds come first so that pixels on the page's border never index
                        // outside b.
                        near = yy >= 0 && yy < kHeight && xx >= 0 && xx < kWidth && b[yy][xx];
                    }
                n += near ? 0 : 1;
            }
        return n;
    }
};

TEST_F(RasterizePixels, LineArcTextAndFillLandWhereTheScreenDrawsThem) {
    struct Case {
        const char* name;
        std::function<CVecElement*()> make;
    };
    const Case cases[] = {
        {"line",
         [] {
             auto* l = new CVecLine;
             l->m_ptStart = {3, 4};
             l->m_ptEnd = {25, 15};
             l->m_nWidthClass = 3;
             return l;
         }},
        {"arc",
         [] {
             auto* a = new CVecArc;
             a->m_ptCenter = {15, 10};
             a->m_dRadius = 7;
             // Start and end both lie on the circle, 7 from the centre: 22 - 15 and 10 - 3.
             a->m_ptStart = {22, 10};
             a->m_ptEnd = {15, 3};
             return a;
         }},
        {"text",
         [] {
             auto* t = new CVecText;
             LOGFONT lf;
             const CString face = vq::FromUtf8("ＭＳ ゴシック");
             std::memcpy(lf.lfFaceName, face.c_str(), face.str().size());
             lf.lfCharSet = SHIFTJIS_CHARSET;
             // The text refers to its font by table index, and the fixture empties the table
             // before the test, so the font has to be added here.
             t->m_nFont = g_FontTable.AddFont(lf);
             t->m_strText = vq::FromUtf8("図面A1");
             t->m_dHeight = 5;
             t->m_ptPos = {4, 14};
             t->m_ptDir = {1, 0};
             return t;
         }},
        {"fill",
         [] {
             auto* f = new CVecFill;
             auto* edge = new CFillEdge;
             edge->SetKind(1);
             edge->m_pParams[0] = 45;
             edge->m_pParams[1] = 1.5;
             // The last point repeats the first, which closes the outline.
             for (const CDPoint& p :
                  {CDPoint(5, 5), CDPoint(20, 5), CDPoint(20, 15), CDPoint(5, 15), CDPoint(5, 5)})
                 edge->AddPoint(p.x, p.y);
             f->AddEdge(edge);
             return f;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CQvelDoc doc;
        Build(doc, {{kWidth, kHeight, {}}});
        CVecElement* e = c.make();
        // The same layer's raster is read back after the command.
        e->m_nLayer = 0;
        Put(doc.m_elements, e);
        // The screen has to be painted first, since the command takes the element out of the
        // document.
        const auto screen =
            Screen(doc, e->GetType() == kVecText ? static_cast<CVecText*>(e) : nullptr);

        doc.m_nVectorMode = 1;
        doc.m_elements.SelectAll(FALSE, &doc.m_selInfo);
        // Asks whether the command is available for this selection before running it.
        ASSERT_TRUE(doc.UpdateEditCommand(kCmdRasterize, nullptr));
        doc.OnCmdMsg(kCmdRasterize, 0);
        EXPECT_EQ(doc.m_elements.GetCount(), 0);
        const auto raster = Raster(doc.m_pLayers[0].m_hRaster);

        int screenInk = 0, rasterInk = 0;
        const int missing = Unmatched(screen, raster, &screenInk);
        const int extra = Unmatched(raster, screen, &rasterInk);
        // Guards against two blank pictures agreeing. A failure here ends the whole test, so the
        // remaining cases do not run.
        ASSERT_GT(screenInk, 30);
        // Missing pixels were painted on screen but not burnt in; extra ones were burnt in where
        // the screen shows nothing nearby.
        EXPECT_EQ(missing, 0) << "of " << screenInk << " screen pixels";
        EXPECT_EQ(extra, 0) << "of " << rasterInk << " raster pixels";

        // One undo brings the element back and clears its ink.
        doc.OnEditUndo();
        EXPECT_EQ(doc.m_elements.GetCount(), 1);
        EXPECT_EQ(ltest::Black(doc.m_pLayers[0].m_hRaster), 0);
    }
}

}  // namespace
