// The engine's own raster layer table.
#include "redit_fixture.h"

namespace rtest {
namespace {

// Checks how the edit context keeps its per-layer records, by sending commands through RasterEdit
// and then reading ctx() directly. A layer must be made current before the raster, insert, colour
// and zoom commands are checked against it. The fixture binds a new engine for each test, so the
// table starts empty.
class LayerTable : public ReditTest {};

TEST_F(LayerTable, ASlotIsMadeOnlyForTheLayerAskedFor) {
    reditCurRastLayer cur{20};
    ASSERT_EQ(RasterEdit(REDIT_SET_CUR_RAST_LAYER, &cur), 0);
    // The layer number is the index, so layer 20 needs 21 slots. The capacity of 24 is 21 rounded
    // up to a multiple of eight.
    EXPECT_EQ(ctx().layers.size(), 21u);
    EXPECT_EQ(ctx().layers.capacity(), 24u);
    for (std::size_t i = 0; i < ctx().layers.size(); ++i)
        EXPECT_EQ(ctx().layers[i] != nullptr, i == 20) << i;
    EXPECT_EQ(ctx().currentLayer, 20);
    EXPECT_EQ(ctx().layers[20]->visible, 0);
}

TEST_F(LayerTable, LayerNumbersOutsideZeroTo63ChangeNothing) {
    for (int layer : {-1, 64, 1 << 30}) {
        SCOPED_TRACE(layer);
        reditCurRastLayer cur{layer};
        // A refused number is still answered with 0, so the empty table is the only sign that
        // nothing happened.
        EXPECT_EQ(RasterEdit(REDIT_SET_CUR_RAST_LAYER, &cur), 0);
        reditLayerVisible vis{1, layer};
        EXPECT_EQ(RasterEdit(REDIT_SET_LAYER_VISIBLE, &vis), 0);
        EXPECT_TRUE(ctx().layers.empty());
        EXPECT_EQ(ctx().currentRecord, nullptr);
    }
    reditCurRastLayer top{63};
    EXPECT_EQ(RasterEdit(REDIT_SET_CUR_RAST_LAYER, &top), 0);
    EXPECT_EQ(ctx().layers.size(), 64u);
}

TEST_F(LayerTable, StatusWalksTheLayersAndReportsTheCurrentOne) {
    reditLayerStatus none{};
    EXPECT_EQ(RasterEdit(REDIT_LAYER_STATUS, &none), 0);

    reditCurRastLayer cur{2};
    ASSERT_EQ(RasterEdit(REDIT_SET_CUR_RAST_LAYER, &cur), 0);
    reditCreate c{120, 80, 300, 300};
    ASSERT_EQ(RasterEdit(REDIT_CREATE, &c), 0);
    reditLayerInsert ins{2, 0.5, {10, 20}};
    ASSERT_EQ(RasterEdit(REDIT_SET_INSERT_BY_LAYER, &ins), 0);
    reditLayerStatus st{};
    st.layerNum = 0;
    EXPECT_EQ(RasterEdit(REDIT_LAYER_STATUS, &st), redit::kCurrentLayer);
    EXPECT_EQ(st.layerNum, 2);
    EXPECT_EQ(st.imageWidth, 120);
    EXPECT_EQ(st.imageRowDpi, 300);
    EXPECT_EQ(st.worldInsertY, 20);
    EXPECT_EQ(st.inchesPerUserUnit, 0.5);

    // A second layer with a raster is reported before the current one.
    cur.layer = 5;
    ASSERT_EQ(RasterEdit(REDIT_SET_CUR_RAST_LAYER, &cur), 0);
    EXPECT_EQ(ctx().raster, nullptr);
    st.layerNum = 0;
    // Layer 5 has just become current and has no raster. The walk from 0 therefore stops at layer
    // 2, which is no longer current, and gives the other answer.
    EXPECT_EQ(RasterEdit(REDIT_LAYER_STATUS, &st), redit::kShutDown);  // 1: another layer
    EXPECT_EQ(st.layerNum, 2);
}

TEST_F(LayerTable, ColoursAndZoomGoIntoTheRecord) {
    reditCurRastLayer cur{1};
    ASSERT_EQ(RasterEdit(REDIT_SET_CUR_RAST_LAYER, &cur), 0);
    reditLayerColor col{9, 4, 1};
    ASSERT_EQ(RasterEdit(REDIT_SET_COLOR_BY_LAYER, &col), 0);
    EXPECT_EQ(ctx().fg, 9);
    EXPECT_EQ(ctx().hl, 4);
    // Rows come before columns here: 40 rows and 50 columns, then the offsets 3 and 4.
    reditLayerZoom z{{0, 0, 50, 40}, 40, 50, 3, 4, 1};
    ASSERT_EQ(RasterEdit(REDIT_LAYER_ZOOM, &z), 0);
    EXPECT_EQ(ctx().layers[1]->ncols, 50);
    EXPECT_EQ(ctx().layers[1]->offsY, 4);
    EXPECT_EQ(ctx().canvasRows, 40);
    ASSERT_EQ(RasterEdit(REDIT_CLOSE, nullptr), 0);
    EXPECT_TRUE(ctx().layers.empty());
}

}  // namespace
}  // namespace rtest
