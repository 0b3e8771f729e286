// The commands that work on the raster selection alone (ベクタ化－図形, スムージング, エッジ編集,
// ベクタ化－文字列) are offered only in raster selection mode with a raster selection: a
// vector selection is nothing they could work on.
#include <memory>

#include "document/document.h"
#include "elements/line.h"
#include "layer_fixture.h"
#include "platform/cmdids.h"
#include "support/putelement.h"

namespace {

class RasterOnlyCommands : public ltest::LayerTest {};

TEST_F(RasterOnlyCommands, NeedRasterModeAndARasterSelection) {
    CQvelDoc doc;
    doc.m_pLayers = std::make_unique<CRasterLayer[]>(1);
    doc.m_nLayerCount = 1;
    doc.m_dDpiX = doc.m_dDpiY = 400;
    doc.UpdateDotsPerMm();
    CRasterLayer& layer = doc.m_pLayers[0];
    Make(layer, 120, 80, {RECT{10, 10, 40, 20}});
    auto* line = new CVecLine;
    line->m_ptStart = CDPoint(1, 1);
    line->m_ptEnd = CDPoint(5, 4);
    line->OrFlags(kElemSelected);
    Put(doc.m_elements, line);
    doc.m_elements.RebuildSelInfo(&doc.m_selInfo);

    struct Case {
        int vectorMode;
        bool rasterSelected;
        BOOL offered;
    };
    for (const Case c : {Case{1, false, FALSE}, Case{1, true, FALSE}, Case{0, false, FALSE},
                         Case{0, true, TRUE}}) {
        SCOPED_TRACE(testing::Message() << "vector mode " << c.vectorMode << ", raster selected "
                                        << c.rasterSelected);
        layer.SelectAll(1, 0);
        if (c.rasterSelected) layer.SelectWindow(CDPoint(5, 5), CDPoint(45, 25), FALSE);
        layer.UpdateSelectionFlag();
        ASSERT_EQ(layer.HasSelection() != 0, c.rasterSelected);
        doc.m_nVectorMode = c.vectorMode;
        for (UINT id : {kCmdVectorizeSelection, kCmdSmoothing, kCmdEdgeEdit, kCmdVectorizeText})
            EXPECT_EQ(doc.UpdateEditCommand(id, nullptr), c.offered) << id;
    }
}

}  // namespace
