#include "document/document.h"

#include <gtest/gtest.h>

#include <cmath>

#include "layer_fixture.h"
#include "settings/settings.h"
#include "settings/units.h"

namespace {

class DocumentTest : public ltest::LayerTest {
protected:
    void TearDown() override {
        CQvelDoc::SetNewDocumentDialog(nullptr);
        ltest::LayerTest::TearDown();
    }
};

TEST_F(DocumentTest, NewA4PortraitDrawingHasOneLayerOfThePageSize) {
    CNewDocumentValues asked;
    CQvelDoc::SetNewDocumentDialog([&](CNewDocumentValues& v) {
        asked = v;
        v.dpi = 200;
        v.paper = 1;
        v.orientation = 0;
        for (double& m : v.margins) m = 0;
        return TRUE;
    });
    {
        CQvelDoc doc;
        ASSERT_TRUE(doc.OnNewDocument());
        EXPECT_EQ(asked.dpi, g_dDefaultResolution);
        ASSERT_EQ(doc.m_nLayerCount, 1);
        EXPECT_EQ(doc.m_nActiveLayer, 0);
        EXPECT_STREQ(doc.m_pLayers[0].GetName(), "LAYER1");
        double w = 0, h = 0;
        doc.m_pLayers[0].GetSize(&w, &h);
        EXPECT_EQ(w, std::trunc(210 * 200 / 25.4));
        EXPECT_EQ(h, std::trunc(297 * 200 / 25.4));
        EXPECT_EQ(doc.m_sizePaper, (CPaperSize{210, 297}));
        EXPECT_EQ(doc.m_dSurveyOriginX, 0.0);
        EXPECT_EQ(doc.m_dSurveyOriginY, 297.0);
        EXPECT_EQ(doc.m_bSurveyFlip, 1);
        EXPECT_DOUBLE_EQ(doc.m_dDotsPerMmX, 200 / 25.4);
        // The dialog's values become the defaults of the next drawing.
        EXPECT_EQ(g_dDefaultResolution, 200);
        EXPECT_EQ(g_PaperSettings.m_nOrientation, 0);
    }
    // Cancel makes no drawing.
    CQvelDoc::SetNewDocumentDialog([](CNewDocumentValues&) { return FALSE; });
    CQvelDoc doc;
    EXPECT_FALSE(doc.OnNewDocument());
    EXPECT_EQ(doc.m_nLayerCount, 0);
}

TEST_F(DocumentTest, PaperSizeFollowsCodeAndOrientation) {
    struct Case {
        int paper, orientation, customW, customH;
        CPaperSize size;
    } cases[] = {
        {1, 1, 0, 0, {297, 210}},   {1, 0, 0, 0, {210, 297}},   {4, 1, 0, 0, {840, 594}},
        {5, 0, 0, 0, {840, 1188}},  {11, 1, 0, 0, {1456, 1028}}, {12, 0, 300, 200, {200, 300}},
        {12, 1, 300, 200, {300, 200}},
    };
    for (const Case& c : cases) {
        CQvelDoc doc;
        doc.m_nPaper = c.paper;
        doc.m_nOrientation = c.orientation;
        doc.m_nCustomWidth = c.customW;
        doc.m_nCustomHeight = c.customH;
        doc.UpdatePaperSize();
        EXPECT_EQ(doc.m_sizePaper, c.size) << c.paper << "/" << c.orientation;
    }
}

TEST_F(DocumentTest, SelectionOperationsFollowTheMode) {
    CQvelDoc doc;
    ASSERT_TRUE(doc.InitNewDrawing(CNewDocumentValues{400, 0, 0, 0, 1, {0, 0, 0, 0}}));
    const int updates = doc.m_nViewUpdates;

    // Vector mode with nothing selected: 0 and no redraw.
    doc.m_nVectorMode = 1;
    EXPECT_EQ(doc.ClearSelection(TRUE), 0);
    EXPECT_EQ(doc.m_nViewUpdates, updates);
    CDRect r;
    EXPECT_FALSE(doc.GetSelectionRect(&r, 0));
    CDPoint c;
    EXPECT_FALSE(doc.GetSelectionCenter(&c));

    // Only guidelines selected.
    doc.m_selInfo.m_nSelTotal = 2;
    doc.m_selInfo.m_nSelGuidelines = 2;
    EXPECT_TRUE(doc.HasSelection(0, FALSE));
    EXPECT_FALSE(doc.HasSelection(0, TRUE));
    EXPECT_EQ(doc.ClearSelection(FALSE), 1);
    EXPECT_EQ(doc.m_selInfo.m_nSelTotal, 0);
    EXPECT_EQ(doc.m_nViewUpdates, updates);

    // Raster mode: 1 and a redraw even with no selection anywhere.
    doc.m_nVectorMode = 0;
    EXPECT_FALSE(doc.HasSelection(0, FALSE));
    EXPECT_EQ(doc.ClearSelection(TRUE), 1);
    EXPECT_EQ(doc.m_nViewUpdates, updates + 1);
}

TEST_F(DocumentTest, MillimetresAndPixels) {
    CQvelDoc doc;
    doc.m_dDpiX = 254;
    doc.m_dDpiY = 127;
    doc.UpdateDotsPerMm();
    CDPoint px;
    doc.MmToPixel(CDPoint(10, 20), &px);
    EXPECT_DOUBLE_EQ(px.x, 100);
    EXPECT_DOUBLE_EQ(px.y, 100);
    CDPoint mm;
    doc.PixelToMm(px, &mm);
    EXPECT_DOUBLE_EQ(mm.x, 10);
    EXPECT_DOUBLE_EQ(mm.y, 20);
}

TEST_F(DocumentTest, CommandManagerTakesCommandsFirst) {
    struct Doc : CQvelDoc {
        std::vector<UINT> seen;
        BOOL OnDocumentCommand(UINT id, int) override {
            seen.push_back(id);
            return TRUE;
        }
    } doc;
    doc.SetCommandRouter([](UINT id, int) { return id == 33451u ? TRUE : FALSE; });
    EXPECT_TRUE(doc.OnCmdMsg(33451, 0));
    EXPECT_TRUE(doc.OnCmdMsg(33850, 0));
    EXPECT_EQ(doc.seen, std::vector<UINT>{33850u});
}

}  // namespace
