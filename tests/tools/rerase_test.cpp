// The raster eraser on a generated raster: a held press erases one square of the eraser
// size, a drag the band along its path in one undo step, a quick click nothing; it runs on
// top of the main tool and gives it back at a right click.
#include <gtest/gtest.h>

#include "harness.h"
#include "rastkit/rastkit.h"
#include "tools/rerase.h"

namespace toolharness {
namespace {

class RasterErase : public ToolSession {
protected:
    void SetUp() override {
        ToolSession::SetUp();
        layer = doc.ActiveLayer();
        ASSERT_NE(layer, nullptr);
        // A solid bar of rows 80..120 over columns 100..300.
        rastGCRec pen{1, 41};
        const G_LINE stroke{100, 100, 300, 100};
        ASSERT_EQ(rastLine(layer->m_hRaster, &pen, &stroke), 1);
        layer->m_bRasterBlank = 0;
        doc.m_nVectorMode = 0;
        Repaint();
    }
    void Repaint() {
        win.dirty = true;
        Pump();
    }
    POINT AtPixel(double x, double y) {
        CDPoint mm;
        doc.PixelToMm(CDPoint(x, y), &mm);
        POINT c{};
        view->DocToClient(mm, &c);
        return c;
    }
    int Black(int x0, int y0, int x1, int y1) {
        int n = 0;
        for (int y = y0; y <= y1; ++y)
            for (int x = x0; x <= x1; ++x) n += PixelIsBlackTPicture(layer->m_hRaster, x, y) != 0;
        return n;
    }
    // Lets the clock run on and fires the timers that are due.
    void Wait(DWORD ms) {
        shell.now += ms;
        std::vector<UINT> due;
        for (const auto& [id, t] : shell.timers)
            if (t.due <= shell.now) due.push_back(id);
        for (UINT id : due) {
            auto it = shell.timers.find(id);
            if (it == shell.timers.end()) continue;
            auto fire = it->second.fire;
            if (!it->second.repeat) shell.timers.erase(it);
            fire();
        }
        Pump();
    }
    void Press(POINT c) {
        view->OnMouse(ViewMouse::LButtonDown, MK_LBUTTON, c.x, c.y);
        Pump();
    }
    void Drag(POINT c) {
        view->OnMouse(ViewMouse::MouseMove, MK_LBUTTON, c.x, c.y);
        Pump();
    }
    void Release(POINT c) {
        view->OnMouse(ViewMouse::LButtonUp, 0, c.x, c.y);
        Pump();
    }
    CRasterLayer* layer = nullptr;
};

TEST_F(RasterErase, AHeldPressErasesOneSquareOfTheEraserSize) {
    const int all = Black(90, 70, 310, 130);
    for (int size : {4, 5}) {
        SCOPED_TRACE(size);
        doc.m_eraser.size = size;
        doc.OnCmdMsg(33388, 0);
        Pump();
        ASSERT_NE(dynamic_cast<VCKOpRasterErase*>(mgr->GetTemporaryOperation()), nullptr);
        const int before = Black(90, 70, 310, 130);
        const POINT c = AtPixel(size == 4 ? 150 : 250, 100);
        Press(c);
        Wait(shell.GetDoubleClickTime() / 2);
        Release(c);
        EXPECT_EQ(before - Black(90, 70, 310, 130), size * size);
        EXPECT_TRUE(doc.CanEditUndo());
        Repaint();
        CheckOverlay("after the erase");
        // The tool stays on top for the next stroke until a right click ends it.
        RightClick(c.x, c.y);
        EXPECT_EQ(mgr->GetTemporaryOperation(), nullptr);
    }
    doc.OnEditUndo();
    EXPECT_EQ(Black(90, 70, 310, 130), all - 16);
}

TEST_F(RasterErase, AQuickClickErasesNothingAndWipesItsTrail) {
    doc.OnCmdMsg(33388, 0);
    Pump();
    const int before = Black(90, 70, 310, 130);
    Press(AtPixel(120, 100));
    Drag(AtPixel(200, 100));
    Release(AtPixel(200, 100));
    EXPECT_EQ(Black(90, 70, 310, 130), before);
    EXPECT_TRUE(shell.timers.empty());
    CheckOverlay("trail wiped");
    EXPECT_FALSE(doc.CanEditUndo());
}

TEST_F(RasterErase, ADragErasesTheBandAlongItsPathInOneUndoStep) {
    doc.m_eraser.size = 8;
    doc.OnCmdMsg(33388, 0);
    Pump();
    const int before = Black(90, 70, 310, 130);
    Press(AtPixel(120, 100));
    Wait(shell.GetDoubleClickTime());
    Drag(AtPixel(160, 100));
    Drag(AtPixel(200, 120));
    Release(AtPixel(200, 120));
    // The document's views repaint after the change.
    Repaint();
    CheckOverlay("trail replaced by the erased raster");
    EXPECT_EQ(PixelIsBlackTPicture(layer->m_hRaster, 140, 100), 0);
    EXPECT_EQ(PixelIsBlackTPicture(layer->m_hRaster, 180, 110), 0);
    EXPECT_NE(PixelIsBlackTPicture(layer->m_hRaster, 140, 85), 0);
    EXPECT_NE(PixelIsBlackTPicture(layer->m_hRaster, 250, 100), 0);
    const CUndoRecord* r = doc.m_undo.GetRecord();
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->GetKind(), 14);
    doc.OnEditUndo();
    EXPECT_EQ(Black(90, 70, 310, 130), before);
    EXPECT_FALSE(doc.CanEditRedo());
}

}  // namespace
}  // namespace toolharness
