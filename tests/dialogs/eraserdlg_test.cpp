// The eraser bitmap editor's model on generated rasters: where its window may lie, the
// scroll ranges, the cells it reads, painting with the brush by both buttons, the edits
// it checks and stores, and what it asks of the tool and the window.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "dialogs/eraserdlg.h"
#include "document/document.h"
#include "document/layer_fixture.h"

namespace {

// The tool's side: counts the requests.
struct FakeHost : CEraserEditorHost {
    void XorViewFrame() override { ++frames; }
    void UpdateViews() override { ++updates; }
    void EndEditor() override { ++ends; }
    int frames = 0, updates = 0, ends = 0;
};

struct FakeWindow : CEraserEditorWindow {
    void Refresh(int what) override { shown |= what; }
    int shown = 0;
};

// The client point of the middle of a cell.
int At(int cell) { return kEraserCellOrigin + cell * kEraserCellPixels + 4; }

class EraserEditor : public ltest::LayerTest {
protected:
    // One layer of w x h pixels with black boxes, and the editor opened on it.
    void Open(int w, int h, std::vector<RECT> boxes = {}) {
        doc = std::make_unique<CQvelDoc>();
        doc->m_pLayers = std::make_unique<CRasterLayer[]>(1);
        doc->m_nLayerCount = 1;
        doc->m_dDpiX = doc->m_dDpiY = 400;
        doc->UpdateDotsPerMm();
        Make(doc->m_pLayers[0], w, h, std::move(boxes));
        dlg = std::make_unique<CDlgEraserEditor>();
        dlg->SetWindow(&window);
        dlg->Open(doc.get(), &host);
        dlg->ResetView();
    }
    void TearDown() override {
        dlg.reset();
        doc.reset();
        ltest::LayerTest::TearDown();
    }
    bool Black(int x, int y) const {
        return PixelIsBlackTPicture(doc->ActiveLayer()->m_hRaster, x, y) != 0;
    }
    int BlackCells() const {
        int n = 0;
        for (int j = 0; j < dlg->N(); ++j)
            for (int i = 0; i < dlg->N(); ++i) n += !dlg->CellIsWhite(i, j);
        return n;
    }

    FakeHost host;
    FakeWindow window;
    std::unique_ptr<CQvelDoc> doc;
    std::unique_ptr<CDlgEraserEditor> dlg;
};

TEST_F(EraserEditor, TheWindowStaysOnTheRasterAndItsScrollBarsSpanIt) {
    struct Case {
        int width, height, sizeChoice;
        double cx, cy;        // asked
        double wantX, wantY;  // kept
        int step, min, max;   // horizontal bar
    };
    const Case cases[] = {
        // A raster narrower than N: the window starts at 0.
        {20, 500, 0, 300, 300, 16, 300, 1, 16, 16},
        {500, 500, 0, 0, 0, 16, 16, 1, 16, 485},
        {500, 500, 0, 1000, 1000, 485, 485, 1, 16, 485},
        {500, 500, 1, 100, 100, 100, 100, 1, 32, 469},
        // A raster 100000 pixels wide: four pixels a scroll position.
        {100000, 100, 0, 50000, 50, 50000, 50, 4, 4, 24996},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
        Open(c.width, c.height);
        doc->m_eraser.sizeChoice = c.sizeChoice;
        dlg->Open(doc.get(), &host);
        dlg->SetCenter(c.cx, c.cy);
        dlg->ResetView();
        EXPECT_EQ(dlg->GetCenter().x, c.wantX);
        EXPECT_EQ(dlg->GetCenter().y, c.wantY);
        EXPECT_EQ(dlg->HScroll().step, c.step);
        EXPECT_EQ(dlg->HScroll().min, c.min);
        EXPECT_EQ(dlg->HScroll().max, c.max);
        EXPECT_EQ(dlg->HScroll().pos, static_cast<int>(c.wantX) / c.step);
        EXPECT_GE(dlg->Left(), 0);
    }
}

TEST_F(EraserEditor, SwitchingTo32KeepsTheCentreAndClampsItAnew) {
    Open(500, 500);
    dlg->SetSizeChoice(1);
    dlg->SetCenter(40, 468);
    EXPECT_EQ(dlg->N(), 64);
    dlg->SetSizeChoice(0);
    EXPECT_EQ(dlg->N(), 32);
    EXPECT_EQ(dlg->GetCenter().x, 40);
    EXPECT_EQ(dlg->GetCenter().y, 468);
    dlg->SetCenter(20, 20);
    dlg->SetSizeChoice(1);
    EXPECT_EQ(dlg->GetCenter().x, 32);
    EXPECT_EQ(dlg->Left(), 0);
    EXPECT_EQ(dlg->HScroll().max, 469);
    // Every lay-out takes the outline off and puts it back; the window shows it all.
    EXPECT_EQ(host.frames % 2, 0);
    EXPECT_EQ(window.shown & CEraserEditorWindow::kAll, CEraserEditorWindow::kAll);
}

TEST_F(EraserEditor, TheCellsShowThePixelsAboutTheCentreFirstPixelInTheHighestBit) {
    // Black: the pixel (100, 200), and column 131 from row 190 to 199.
    Open(400, 400, {{100, 200, 100, 200}, {131, 190, 131, 199}});
    dlg->SetCenter(116, 200);  // cells from (100, 184)
    dlg->LoadPixels();
    EXPECT_EQ(BlackCells(), 11);
    EXPECT_FALSE(dlg->CellIsWhite(0, 16));
    EXPECT_FALSE(dlg->CellIsWhite(31, 6));
    EXPECT_FALSE(dlg->CellIsWhite(31, 15));
    EXPECT_TRUE(dlg->CellIsWhite(31, 16));
    // Two words a row; 1 white.
    ASSERT_EQ(dlg->Cells().size(), 64u);
    EXPECT_EQ(dlg->Cells()[16 * 2], 0x7FFF);
    EXPECT_EQ(dlg->Cells()[16 * 2 + 1], 0xFFFF);
    EXPECT_EQ(dlg->Cells()[6 * 2 + 1], 0xFFFE);
    // The outline: one pixel round the window.
    CDPoint a, b;
    dlg->FramePixels(&a, &b);
    EXPECT_EQ(a.x, 99);
    EXPECT_EQ(a.y, 183);
    EXPECT_EQ(b.x, 132);
    EXPECT_EQ(b.y, 216);
}

TEST_F(EraserEditor, TheButtonsEraseAndDrawWithASquareBrushOfThePenWidth) {
    Open(400, 400, {{100, 100, 139, 139}});
    dlg->SetCenter(116, 116);  // cells from (100, 100): all black
    dlg->LoadPixels();
    doc->m_eraser.penWidth = 3;
    // Pen width 3 over cell (5, 5): cells 4 to 6 both ways.
    dlg->OnButtonDown(true, At(5), At(5));
    for (int y = 103; y <= 107; ++y)
        for (int x = 103; x <= 107; ++x) {
            SCOPED_TRACE(std::to_string(x) + ", " + std::to_string(y));
            const bool inBrush = x >= 104 && x <= 106 && y >= 104 && y <= 106;
            EXPECT_EQ(Black(x, y), !inBrush);
            EXPECT_EQ(dlg->CellIsWhite(x - 100, y - 100), inBrush);
        }
    RECT rc{};
    ASSERT_TRUE(dlg->GetCursorFrame(&rc));
    EXPECT_EQ(rc.left, kEraserCellOrigin + 4 * 8);
    EXPECT_EQ(rc.right, kEraserCellOrigin + 7 * 8);
    // Dragging on erases at every new cell; the views repaint only at the release.
    dlg->OnMouseMove(At(10), At(5), true, false);
    EXPECT_FALSE(Black(110, 105));
    EXPECT_FALSE(Black(109, 104));
    EXPECT_EQ(host.updates, 0);
    EXPECT_EQ(doc->m_nModified, 0);
    dlg->OnButtonUp();
    EXPECT_EQ(host.updates, 1);
    EXPECT_EQ(doc->m_nModified, kDocModified);
    // The right button draws; the left one while it is held does nothing.
    dlg->OnButtonDown(false, At(5), At(5));
    EXPECT_TRUE(Black(104, 104));
    EXPECT_TRUE(Black(106, 106));
    dlg->OnButtonDown(true, At(20), At(20));
    EXPECT_TRUE(Black(120, 120));
    dlg->OnButtonUp();
    EXPECT_EQ(host.updates, 2);
    // Erasing pixels that are white already changes nothing: no repaint.
    dlg->OnButtonDown(true, At(10), At(5));
    dlg->OnButtonUp();
    EXPECT_EQ(host.updates, 2);
    // No undo step for the editor's pixels.
    EXPECT_FALSE(doc->CanEditUndo());
}

TEST_F(EraserEditor, TheBrushStopsAtTheCellAreaAndTheRastersEdge) {
    Open(40, 40, {{0, 0, 39, 39}});
    doc->m_eraser.penWidth = 8;
    dlg->SetCenter(0, 0);
    dlg->LoadPixels();
    // The first client column of the area takes no press.
    dlg->OnButtonDown(true, kEraserCellOrigin, At(0));
    EXPECT_TRUE(Black(0, 0));
    dlg->OnButtonDown(true, At(0), At(0));
    dlg->OnButtonUp();
    EXPECT_FALSE(Black(0, 0));
    EXPECT_FALSE(Black(3, 3));
    EXPECT_TRUE(Black(4, 4));
    RECT rc{};
    ASSERT_TRUE(dlg->GetCursorFrame(&rc));
    EXPECT_EQ(rc.left, kEraserCellOrigin);
    EXPECT_EQ(rc.top, kEraserCellOrigin);
    // Drawing past the raster's right edge (the window lies one column beyond it) leaves the
    // raster as it was.
    dlg->SetCenter(100, 100);
    dlg->LoadPixels();
    EXPECT_EQ(dlg->Left(), 9);
    EXPECT_TRUE(dlg->CellIsWhite(31, 0));
    dlg->OnButtonDown(false, At(31), At(31));
    dlg->OnButtonUp();
    EXPECT_TRUE(dlg->CellIsWhite(31, 0));
    EXPECT_EQ(TPictureColumns(doc->ActiveLayer()->m_hRaster), 40);
    // Outside the cells the frame goes.
    dlg->OnMouseMove(400, 400, false, false);
    EXPECT_FALSE(dlg->GetCursorFrame(&rc));
}

TEST_F(EraserEditor, ScrollingMovesTheWindowByStepPageAndThumb) {
    Open(1000, 1000);
    dlg->SetCenter(500, 500);
    dlg->ResetView();
    const int frames = host.frames;
    struct Case {
        int bar, code, pos;
        double x, y;
    };
    const Case cases[] = {
        {kEraserHScroll, kEraserLineOn, 0, 501, 500},
        {kEraserHScroll, kEraserPageBack, 0, 469, 500},
        {kEraserVScroll, kEraserPageOn, 0, 469, 532},
        {kEraserVScroll, kEraserThumbTrack, 200, 469, 200},
        {kEraserVScroll, kEraserLineBack, 0, 469, 199},
        {kEraserHScroll, kEraserThumbTrack, 5000, 985, 199},
        {kEraserHScroll, 8, 0, 985, 199},  // end of scrolling: nothing
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.bar) + " " + std::to_string(c.code));
        dlg->OnScroll(c.bar, c.code, c.pos);
        EXPECT_EQ(dlg->GetCenter().x, c.x);
        EXPECT_EQ(dlg->GetCenter().y, c.y);
        EXPECT_EQ(dlg->HScroll().pos, static_cast<int>(c.x));
        EXPECT_EQ(dlg->VScroll().pos, static_cast<int>(c.y));
    }
    EXPECT_EQ(host.frames - frames, 12);
}

TEST_F(EraserEditor, TheEditsAreCheckedAndKeptInTheDocument) {
    Open(400, 400, {{100, 100, 139, 139}});
    dlg->SetCenter(116, 116);
    dlg->LoadPixels();
    EXPECT_EQ(dlg->EditText(kEraserSize), "8");
    EXPECT_EQ(dlg->EditText(kEraserPenWidth), "1");
    // Enter stores valid values.
    dlg->SetEditText(kEraserSize, "12");
    dlg->SetEditText(kEraserPenWidth, " 2");
    dlg->OnEnter();
    EXPECT_EQ(doc->m_eraser.size, 12);
    EXPECT_EQ(doc->m_eraser.penWidth, 2);
    EXPECT_EQ(dlg->EditText(kEraserPenWidth), "2");
    EXPECT_TRUE(boxes_.calls.empty());
    // Out of range or no number: the range message, both edits back, nothing stored.
    struct Case {
        const char* size;
        const char* pen;
        const char* message;
    };
    const Case cases[] = {
        {"1", "2", "2 から 99 までの整数を入力してください。"},
        {"100", "2", "2 から 99 までの整数を入力してください。"},
        {"20", "9", "1 から 8 までの整数を入力してください。"},
        {"20", "0", "1 から 8 までの整数を入力してください。"},
        {"20", "x", "1 から 8 までの整数を入力してください。"},
        {"", "3", "2 から 99 までの整数を入力してください。"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.size) + " / " + c.pen);
        boxes_.calls.clear();
        window.shown = 0;
        dlg->SetEditText(kEraserSize, c.size);
        dlg->SetEditText(kEraserPenWidth, c.pen);
        dlg->OnDeactivate();
        ASSERT_EQ(boxes_.calls.size(), 1u);
        EXPECT_EQ(boxes_.calls[0].text, c.message);
        EXPECT_EQ(doc->m_eraser.size, 12);
        EXPECT_EQ(doc->m_eraser.penWidth, 2);
        EXPECT_EQ(dlg->EditText(kEraserSize), "12");
        EXPECT_EQ(dlg->EditText(kEraserPenWidth), "2");
        EXPECT_TRUE(window.shown & CEraserEditorWindow::kFields);
    }
    boxes_.calls.clear();
    // A new pen width takes effect at the next mouse move; a refused one stops painting.
    dlg->OnButtonDown(true, At(5), At(5));
    EXPECT_FALSE(Black(104, 104));  // width 2: cells 4 and 5
    dlg->SetEditText(kEraserPenWidth, "3");
    dlg->OnMouseMove(At(10), At(10), true, false);
    EXPECT_EQ(doc->m_eraser.penWidth, 3);
    EXPECT_FALSE(Black(111, 111));
    dlg->SetEditText(kEraserPenWidth, "12");
    dlg->OnMouseMove(At(20), At(20), true, false);
    EXPECT_EQ(boxes_.calls.size(), 1u);
    EXPECT_TRUE(Black(120, 120));
    dlg->OnMouseMove(At(22), At(22), true, false);
    EXPECT_TRUE(Black(122, 122));
    boxes_.calls.clear();
    // 終了 checks the edits too and ends the eraser.
    dlg->SetEditText(kEraserSize, "30");
    dlg->OnEnd();
    EXPECT_EQ(doc->m_eraser.size, 30);
    EXPECT_EQ(host.ends, 1);
}

}  // namespace
