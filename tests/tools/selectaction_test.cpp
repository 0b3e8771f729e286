// 選択時ベクタ化 from the edit menu, then a raster window selection with the selection tool:
// what the tool selects becomes vector elements at once, in one step that undo takes back.
#include "harness.h"
#include "platform/cmdids.h"
#include "rastkit/rastkit.h"

namespace toolharness {
namespace {

class SelectAction : public ToolSession {};

TEST_F(SelectAction, VectorizeOnSelectConvertsWhatTheWindowSelectionTakes) {
    CRasterLayer* layer = doc.ActiveLayer();
    ASSERT_NE(layer, nullptr);
    rastGCRec pen{1, 3};
    const G_LINE stroke{100, 100, 300, 100};
    ASSERT_EQ(rastLine(layer->m_hRaster, &pen, &stroke), 1);
    layer->m_bRasterBlank = 0;
    doc.m_nVectorMode = 0;

    doc.OnCmdMsg(kCmdSelectVectorize, 0);
    BOOL checked = FALSE;
    ASSERT_TRUE(doc.UpdateEditCommand(kCmdSelectVectorize, &checked));
    ASSERT_TRUE(checked);
    const int before = doc.m_elements.GetCount();

    doc.OnCmdMsg(kCmdSelectRect, 0);
    Pump();
    for (const CDPoint& px : {CDPoint(80, 80), CDPoint(320, 120)}) {
        CDPoint mm;
        doc.PixelToMm(px, &mm);
        POINT c{};
        view->DocToClient(mm, &c);
        MoveClick(c.x, c.y);
    }
    EXPECT_GT(doc.m_elements.GetCount(), before);
    const CUndoRecord* step = doc.m_undo.GetRecord();
    ASSERT_NE(step, nullptr);
    EXPECT_EQ(step->GetKind(), 5);

    doc.OnCmdMsg(kCmdUndo, 0);
    Pump();
    EXPECT_EQ(doc.m_elements.GetCount(), before);
    EXPECT_NE(PixelIsBlackTPicture(layer->m_hRaster, 200, 100) ||
                  PixelIsBlackTPicture(layer->m_hSelection, 200, 100),
              0);
}

}  // namespace
}  // namespace toolharness
