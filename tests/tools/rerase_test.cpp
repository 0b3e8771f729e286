// The raster eraser on a generated raster: a held press erases one square of the eraser
// size, a drag the band along its path in one undo step, a quick click nothing; it runs on
// top of the main tool and gives it back at a right click. Its bitmap editor opens with
// it on the document's settings, follows a double click and the erased raster, and gives
// its settings back to the document when the eraser ends.
#include <gtest/gtest.h>

#include "harness.h"
#include "platform/cmdids.h"
#include "rastkit/rastkit.h"
#include "tools/raster/rerase.h"

namespace toolharness {
namespace {

// The dialogs of a session that also hand the test the eraser's bitmap editor, as the
// program hands it to its window.
class EditorDialogs : public ScriptedDialogs {
public:
    std::unique_ptr<CToolWindow> OpenEraserEditor(CDlgEraserEditor& dlg) override {
        editor = &dlg;
        return nullptr;
    }
    CDlgEraserEditor* editor = nullptr;
};

class RasterErase : public ToolSession {
protected:
    void SetUp() override {
        ToolSession::SetUp();
        services.dialogs = &editorDialogs;
        doc.SetDialogs(&editorDialogs);
        auto m = std::make_unique<COpCmdManager>(&doc, &services);
        mgr = m.get();
        doc.SetCommandManager(std::move(m));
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
    void TearDown() override {
        doc.SetCommandManager(nullptr);
        doc.SetDialogs(&dialogs);
        ToolSession::TearDown();
    }
    void Repaint() {
        win.dirty = true;
        Pump();
    }
    int Black(int x0, int y0, int x1, int y1) {
        int n = 0;
        for (int y = y0; y <= y1; ++y)
            for (int x = x0; x <= x1; ++x) n += PixelIsBlackTPicture(layer->m_hRaster, x, y) != 0;
        return n;
    }
    // Lets the clock run on and fires the timers that are due.
    void Wait(DWORD ms) {
        shell.Elapse(ms);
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
    // The bitmap editor the running eraser opened.
    CDlgEraserEditor& Editor() {
        EXPECT_NE(editorDialogs.editor, nullptr);
        return *editorDialogs.editor;
    }
    CRasterLayer* layer = nullptr;
    EditorDialogs editorDialogs;
};

TEST_F(RasterErase, AHeldPressErasesOneSquareOfTheEraserSize) {
    const int all = Black(90, 70, 310, 130);
    for (int size : {4, 5}) {
        SCOPED_TRACE(size);
        doc.m_eraser.size = size;
        doc.OnCmdMsg(kCmdRasterErase, 0);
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
    doc.OnCmdMsg(kCmdRasterErase, 0);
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
    doc.OnCmdMsg(kCmdRasterErase, 0);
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

TEST_F(RasterErase, TheEditorOpensOnTheDocumentsSettingsAndGivesThemBack) {
    doc.m_eraser.sizeChoice = 1;
    doc.m_eraser.centerX = 200;
    doc.m_eraser.centerY = 100;
    doc.OnCmdMsg(kCmdRasterErase, 0);
    Pump();
    auto* t = dynamic_cast<VCKOpRasterErase*>(mgr->GetTemporaryOperation());
    ASSERT_NE(t, nullptr);
    CDlgEraserEditor& ed = Editor();
    EXPECT_EQ(ed.N(), 64);
    EXPECT_EQ(ed.GetCenter().x, 200);
    EXPECT_EQ(ed.GetCenter().y, 100);
    // The cells show the bar (rows 80..120) across the middle rows of the window.
    EXPECT_FALSE(ed.CellIsWhite(10, 32));
    EXPECT_TRUE(ed.CellIsWhite(10, 5));
    // Its outline is on the view exactly once, also after a repaint.
    EXPECT_GT(BandPixels(), 0);
    CheckOverlay("the editor's outline");
    Repaint();
    CheckOverlay("the outline after a repaint");
    // The user picks 32 x 32 and scrolls; the eraser's end keeps both in the document.
    ed.SetSizeChoice(0);
    ed.OnScroll(kEraserHScroll, kEraserLineOn, 0);
    CheckOverlay("the outline moved");
    RightClick(AtPixel(150, 300).x, AtPixel(150, 300).y);
    EXPECT_EQ(mgr->GetTemporaryOperation(), nullptr);
    EXPECT_EQ(doc.m_eraser.sizeChoice, 0);
    EXPECT_EQ(doc.m_eraser.centerX, 201);
    EXPECT_EQ(doc.m_eraser.centerY, 100);
    EXPECT_EQ(BandPixels(), 0);
}

TEST_F(RasterErase, ADoubleClickMovesTheEditorAndErasesNothing) {
    doc.OnCmdMsg(kCmdRasterErase, 0);
    Pump();
    auto* t = dynamic_cast<VCKOpRasterErase*>(mgr->GetTemporaryOperation());
    ASSERT_NE(t, nullptr);
    const int before = Black(90, 70, 310, 130);
    const POINT c = AtPixel(250, 100);
    Press(c);
    Release(c);
    view->OnMouse(ViewMouse::LButtonDblClk, MK_LBUTTON, c.x, c.y);
    Release(c);
    EXPECT_EQ(Black(90, 70, 310, 130), before);
    EXPECT_NEAR(Editor().GetCenter().x, 250, 2);
    EXPECT_NEAR(Editor().GetCenter().y, 100, 2);
    EXPECT_FALSE(Editor().CellIsWhite(16, 16));
    EXPECT_TRUE(shell.timers.empty());
    CheckOverlay("the outline at the double click");
}

TEST_F(RasterErase, TheEraserUsesTheEditedSizeAndTheCellsFollowEraseAndUndo) {
    doc.OnCmdMsg(kCmdRasterErase, 0);
    Pump();
    auto* t = dynamic_cast<VCKOpRasterErase*>(mgr->GetTemporaryOperation());
    ASSERT_NE(t, nullptr);
    CDlgEraserEditor& ed = Editor();
    ed.SetEditText(kEraserSize, "6");
    ed.OnEnter();
    EXPECT_EQ(doc.m_eraser.size, 6);
    ed.MoveTo(200, 100);
    const int before = Black(90, 70, 310, 130);
    const POINT c = AtPixel(200, 100);
    Press(c);
    Wait(shell.GetDoubleClickTime() / 2);
    Release(c);
    EXPECT_EQ(before - Black(90, 70, 310, 130), 36);
    // The cells show the hole at once (cells 14..19 about the centre 16).
    EXPECT_TRUE(ed.CellIsWhite(16, 16));
    EXPECT_FALSE(ed.CellIsWhite(12, 16));
    // A pixel the editor erases records no undo step of its own: the undo step is still the
    // erase, and undoing it leaves the editor's change.
    ed.OnButtonDown(true, kEraserCellOrigin + 4, kEraserCellOrigin + 16 * 8 + 4);
    ed.OnButtonUp();
    EXPECT_EQ(before - Black(90, 70, 310, 130), 37);
    ASSERT_NE(doc.m_undo.GetRecord(), nullptr);
    EXPECT_EQ(doc.m_undo.GetRecord()->GetKind(), 14);
    doc.OnEditUndo();
    Repaint();
    EXPECT_EQ(Black(90, 70, 310, 130), before - 1);
    EXPECT_FALSE(ed.CellIsWhite(16, 16));
    EXPECT_TRUE(ed.CellIsWhite(0, 16));
    CheckOverlay("after the undo");
}

TEST_F(RasterErase, EndInTheEditorEndsTheEraser) {
    doc.OnCmdMsg(kCmdRasterErase, 0);
    Pump();
    auto* t = dynamic_cast<VCKOpRasterErase*>(mgr->GetTemporaryOperation());
    ASSERT_NE(t, nullptr);
    Editor().MoveTo(150, 90);
    Editor().OnEnd();
    Pump();
    EXPECT_EQ(mgr->GetTemporaryOperation(), nullptr);
    EXPECT_EQ(doc.m_eraser.centerX, 150);
    EXPECT_EQ(doc.m_eraser.centerY, 90);
    EXPECT_EQ(BandPixels(), 0);
}

}  // namespace
}  // namespace toolharness
