/*
 * Checks a drawing document through its public face: how it is created, restored or copied, how it
 * answers size, unit and selection questions, how it routes commands, and what it paints or
 * renders. Documents are locals, given small rasters by GiveLayers and driven with scripted dialog
 * answers and a recording command manager, while bit-level device contexts supply the pixels and
 * colours to compare. Tests also share state outside the document: the start-up flag and
 * active-document hook in the command UI, the global behind that hook, and the application
 * settings. These have to be set before the call under test, because the document reads them while
 * it runs.
 */
#include "document/docengines.h"
#include "document/document.h"
#include "platform/cmdids.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "elements/dimension.h"
#include "elements/drawctx.h"
#include "elements/drawtables.h"
#include "elements/line.h"
#include "layer_fixture.h"
#include "settings/appsettings.h"
#include "settings/settings.h"
#include "settings/units.h"
#include "support/answerdialogs.h"
#include "support/putelement.h"

namespace {

class DocumentTest : public ltest::LayerTest {
protected:
    // Documents receive the address of this member through SetDialogs. It belongs to the fixture,
    // so it outlives the documents declared inside a test body.
    CAnswerDialogs answers;
    void SetUp() override {
        ltest::LayerTest::SetUp();
        // Past the start-up call, which opens nothing.
        commandUi_.Ui().startupNewDone = TRUE;
    }
};

// A command manager that records what the document asked of it.
struct FakeManager : CDocCommandManager {
    // Returned as the running command. Zero is also what a document without a manager reports, so
    // the default stands for no command.
    int command = 0;
    int coordMode = 0;
    // The one command id that OnCmdMsg claims. Other ids are reported as not handled, which lets
    // them go on to the document.
    UINT taken = 0;
    int defaultSelections = 0;
    std::vector<UINT> mainTools;
    int affectedPoints = 0;
    int feedback = 0;
    COLORREF feedbackPen = 0;  // the paint's cached pen colour when the feedback drew
    CDrawCtx seen;  // the context as the affected points saw it
    // Copying the context copies only its pointer to the layer flags, and the paint puts the
    // caller's pointer back when it ends. The flag values are therefore copied out here while they
    // can still be read.
    std::vector<int> seenFlags;

    BOOL OnCmdMsg(UINT id, int) override { return id == taken ? TRUE : FALSE; }
    int GetCurrentCommandId() const override { return command; }
    void StartDefaultSelection() override { ++defaultSelections; }
    void StartMainTool(UINT id) override { mainTools.push_back(id); }
    int GetCoordinateMode() const override { return coordMode; }
    void DrawAffectedPoints(CDrawCtx* ctx) override {
        ++affectedPoints;
        seen = *ctx;
        // Reads three flags without asking how many there are, so a test that reaches this call
        // needs a document with at least three layers.
        seenFlags.assign(ctx->m_pLayerFlags, ctx->m_pLayerFlags + 3);
    }
    void DrawToolFeedback(CDrawCtx*) override {
        ++feedback;
        feedbackPen = DrawPen().color;
    }
};

// Gives a document `n` layers by hand, each w x h pixels at 400 dpi with one black box.
void GiveLayers(CQvelDoc& doc, int n, int w, int h) {
    // Replaces whatever layers the document had. The array carries no length of its own, so
    // m_nLayerCount has to be set along with it.
    doc.m_pLayers = std::make_unique<CRasterLayer[]>(static_cast<std::size_t>(n));
    doc.m_nLayerCount = n;
    doc.m_dDpiX = doc.m_dDpiY = 400;
    // The dots per millimetre are derived from the resolution and have to be recomputed after it
    // changes, or conversions would go on using the old factor.
    doc.UpdateDotsPerMm();
    for (int i = 0; i < n; ++i) {
        CRasterLayer& layer = doc.m_pLayers[i];
        // A failed assertion here returns from this helper and not from the calling test, which
        // would carry on with the layers made so far.
        ASSERT_EQ(layer.CreateRaster(w, h, 400, 400), 1);
        // Boxes at different places so that the layers can be told apart.
        ASSERT_EQ(FillRectangleTPicture(layer.m_hRaster, 2 + 3 * i, 1 + i, 5 + 4 * i, 2 + 2 * i, 1),
                  1);
        // The box was drawn straight into the raster, past the layer, so the blank flag is cleared
        // by hand. Code that trusts the flag would otherwise treat the layer as empty.
        layer.m_bRasterBlank = 0;
    }
}

TEST_F(DocumentTest, NewA4PortraitDrawingHasOneLayerOfThePageSize) {
    CNewDocumentValues asked;
    answers.newDocument = [&](CNewDocumentValues& v) {
        // The proposed values are saved before they are overwritten. This separates what the
        // document offered, 300 dpi and orientation 1 from the settings, from what the user chose,
        // 200 dpi and orientation 0.
        asked = v;
        v.dpi = 200;
        v.paper = 1;
        v.orientation = 0;
        // Without margins the raster covers the whole page, so its size follows from the paper
        // alone.
        for (double& m : v.margins) m = 0;
        return TRUE;
    };
    CAppSettings settings = DefaultAppSettings();
    settings.m_dDefaultResolution = 300;
    settings.m_PaperSettings.m_nOrientation = 1;
    {
        CQvelDoc doc(settings);
        doc.SetDialogs(&answers);
        ASSERT_TRUE(doc.OnNewDocument());
        EXPECT_EQ(asked.dpi, 300);
        EXPECT_EQ(asked.orientation, 1);
        ASSERT_EQ(doc.m_nLayerCount, 1);
        EXPECT_EQ(doc.m_nActiveLayer, 0);
        EXPECT_STREQ(doc.m_pLayers[0].GetName(), "LAYER1");
        double w = 0, h = 0;
        doc.m_pLayers[0].GetSize(&w, &h);
        // Pixel sizes are cut off, not rounded: 210 * 200 / 25.4 is 1653.54 and gives 1653, and
        // 297 * 200 / 25.4 is 2338.58 and gives 2338.
        EXPECT_EQ(w, std::trunc(210 * 200 / 25.4));
        EXPECT_EQ(h, std::trunc(297 * 200 / 25.4));
        EXPECT_EQ(doc.m_sizePaper, (CPaperSize{210, 297}));
        EXPECT_EQ(doc.m_dSurveyOriginX, 0.0);
        // The vertical survey origin equals the page height and the flip flag is set, which fits
        // survey heights counted up from the bottom edge while pixel rows count down.
        EXPECT_EQ(doc.m_dSurveyOriginY, 297.0);
        EXPECT_EQ(doc.m_bSurveyFlip, 1);
        EXPECT_DOUBLE_EQ(doc.m_dDotsPerMmX, 200 / 25.4);
        // The dialog's values become the defaults of the next drawing.
        EXPECT_EQ(settings.m_dDefaultResolution, 200);
        EXPECT_EQ(settings.m_PaperSettings.m_nOrientation, 0);
    }
    // Cancel makes no drawing.
    answers.newDocument = [](CNewDocumentValues&) { return FALSE; };
    CQvelDoc doc;
    doc.SetDialogs(&answers);
    EXPECT_FALSE(doc.OnNewDocument());
    EXPECT_EQ(doc.m_nLayerCount, 0);
}

// The single output is offered once the settings are loaded, for a document with an element
// or with raster on its active layer.
TEST_F(DocumentTest, SingleOutputNeedsTheSettingsAndSomethingToConvert) {
    const struct Case {
        const char* name;
        BOOL loaded;
        int layers;
        bool activeBlank;  // the active layer's raster holds nothing (layer 1 always has ink)
        bool element;
        BOOL enabled;
    } cases[] = {
        {"settings not loaded", FALSE, 2, false, true, FALSE},
        {"no layers", TRUE, 0, false, false, FALSE},
        {"ink on another layer only", TRUE, 2, true, false, FALSE},
        {"ink on the active layer", TRUE, 2, false, false, TRUE},
        {"an element, no ink", TRUE, 2, true, true, TRUE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CAppSettings settings = DefaultAppSettings();
        settings.m_bSettingsLoaded = c.loaded;
        CQvelDoc doc(settings);
        if (c.layers) GiveLayers(doc, c.layers, 16, 16);
        // Sets the flag and leaves the black box in the raster. The expected refusal shows that
        // the decision rests on the flag and not on a scan of the pixels.
        if (c.layers && c.activeBlank) doc.m_pLayers[0].m_bRasterBlank = 1;
        if (c.element) Put(doc.m_elements, new CVecLine);
        EXPECT_EQ(doc.OnUpdateConvertSingle(), c.enabled);
    }
}

TEST_F(DocumentTest, PaperSizeFollowsCodeAndOrientation) {
    // Orientation 1 puts the longer side across. The custom paper, code 12, is entered the
    // landscape way round: 300 x 200 stays as it is with orientation 1 and becomes 200 x 300 with
    // orientation 0.
    struct Case {
        int paper, orientation, customW, customH;
        CPaperSize size;
    } cases[] = {
        {1, 1, 0, 0, {297, 210}},      {1, 0, 0, 0, {210, 297}},    {4, 1, 0, 0, {840, 594}},
        {5, 0, 0, 0, {840, 1188}},     {11, 1, 0, 0, {1456, 1028}}, {12, 0, 300, 200, {200, 300}},
        {12, 1, 300, 200, {300, 200}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "paper " << c.paper << " "
                                        << "orientation " << c.orientation << " "
                                        << "customW " << c.customW);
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
    // Creating the drawing may already have counted view updates, so later checks compare with
    // this starting value instead of zero.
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
    Put(doc.m_elements, new CVecCLine);
    Put(doc.m_elements, new CVecCLine);
    // Selecting through the list also fills the document's selection totals. ClearSelection has to
    // reset both the totals and the flags on the elements, and both are checked below.
    ASSERT_TRUE(doc.m_elements.SelectAll(FALSE, &doc.m_selInfo));
    EXPECT_TRUE(doc.HasSelection(0, FALSE));
    // With the second argument TRUE guidelines do not count, so a selection made of nothing else
    // reads as no selection.
    EXPECT_FALSE(doc.HasSelection(0, TRUE));
    // The return value tells that a selection was dropped. The FALSE argument holds back the
    // redraw, which is why the update count below is still the starting one.
    EXPECT_EQ(doc.ClearSelection(FALSE), 1);
    EXPECT_EQ(doc.m_selInfo.m_nSelTotal, 0);
    EXPECT_FALSE(doc.m_elements.GetAt(0)->IsSelected());
    EXPECT_FALSE(doc.m_elements.GetAt(1)->IsSelected());
    EXPECT_EQ(doc.m_nViewUpdates, updates);

    // Raster mode: 1 and a redraw even with no selection anywhere.
    doc.m_nVectorMode = 0;
    EXPECT_FALSE(doc.HasSelection(0, FALSE));
    EXPECT_EQ(doc.ClearSelection(TRUE), 1);
    EXPECT_EQ(doc.m_nViewUpdates, updates + 1);
}

TEST_F(DocumentTest, MillimetresAndPixels) {
    CQvelDoc doc;
    // The axes get different resolutions so that mixing them up shows: 254 dpi is 10 pixels a
    // millimetre and 127 dpi is 5. The point (10, 20) mm lands on (100, 100), whereas swapped
    // factors would give (50, 200).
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
        // Stands at the end of the command route, so an id recorded here is one that the manager
        // did not take or that arrived while there was no manager.
        BOOL OnDocumentCommand(UINT id, int) override {
            seen.push_back(id);
            return TRUE;
        }
    } doc;
    // Without a manager every command reaches the document.
    EXPECT_TRUE(doc.OnCmdMsg(kCmdDefaultSelect, 0));
    EXPECT_EQ(doc.GetCurrentCommandId(), 0);
    // With no manager to start the tool this call has no effect. It is not kept for later either,
    // since the manager installed below records just one start.
    doc.StartMoveResizeTool();

    auto manager = std::make_unique<FakeManager>();
    // The document takes over the manager. The plain pointer stays usable for as long as the
    // document keeps that manager.
    FakeManager* m = manager.get();
    m->taken = kCmdDefaultSelect;
    m->command = kCmdMoveResize;
    doc.SetCommandManager(std::move(manager));
    EXPECT_TRUE(doc.OnCmdMsg(kCmdDefaultSelect, 0));
    EXPECT_TRUE(doc.OnCmdMsg(kCmdResetZoom, 0));
    // The first id dates from before the manager was installed. The second default-select was
    // claimed by the manager and is absent, while the zoom reset was refused there and fell
    // through.
    EXPECT_EQ(doc.seen, (std::vector<UINT>{33451u, 33850u}));
    EXPECT_EQ(doc.GetCurrentCommandId(), kCmdMoveResize);
    doc.StartMoveResizeTool();
    EXPECT_EQ(m->mainTools, std::vector<UINT>{33389u});
}

// ---- new drawing: the quiet branches --------------------------------------------------

TEST_F(DocumentTest, FirstNewDocumentOfTheProcessOpensNothing) {
    int asked = 0;
    answers.newDocument = [&](CNewDocumentValues& v) {
        ++asked;
        v.dpi = 25.4;  // one pixel per mm keeps the raster small
        return TRUE;
    };
    // Undoes what the fixture set, so that the next OnNewDocument counts as the start-up call.
    // That call uses up the exemption for the whole command UI, which is why a different document
    // is then allowed to ask.
    commandUi_.Ui().startupNewDone = FALSE;
    {
        CQvelDoc doc;
        doc.SetDialogs(&answers);
        EXPECT_FALSE(doc.OnNewDocument());
        EXPECT_EQ(asked, 0);
        EXPECT_EQ(doc.m_nLayerCount, 0);
    }
    CQvelDoc doc;
    doc.SetDialogs(&answers);
    auto manager = std::make_unique<FakeManager>();
    FakeManager* m = manager.get();
    doc.SetCommandManager(std::move(manager));
    ASSERT_TRUE(doc.OnNewDocument());
    EXPECT_EQ(asked, 1);
    // A successful creation resets the view once and starts the default selection once. The
    // refused call above was made on another document and adds nothing to these counts.
    EXPECT_EQ(doc.m_nViewResets, 1);
    EXPECT_EQ(m->defaultSelections, 1);
}

TEST_F(DocumentTest, RestoreMakesOneUnnamedLayerEvenWhenTheRasterFails) {
    CAppSettings settings = DefaultAppSettings();
    settings.m_dDefaultResolution = 25.4;
    settings.m_PaperSettings.m_nPaper = 1;
    settings.m_PaperSettings.m_nOrientation = 0;
    answers.newDocument = [](CNewDocumentValues&) -> BOOL {
        ADD_FAILURE() << "the restore asks nothing";
        return FALSE;
    };
    {
        settings.m_PaperSettings.m_dMarginLeft = 10;
        CQvelDoc doc(settings);
        // Marks a backup restore in progress. OnNewDocument then takes its values from the
        // settings without asking and leaves the layer unnamed.
        doc.m_bBackupBusy = 1;
        doc.SetDialogs(&answers);
        ASSERT_TRUE(doc.OnNewDocument());
        ASSERT_EQ(doc.m_nLayerCount, 1);
        double w = 0, h = 0;
        doc.m_pLayers[0].GetSize(&w, &h);
        // At 25.4 dpi a pixel is a millimetre, so the 10 mm left margin shows directly: 210 - 10 =
        // 200 across, with the full 297 down.
        EXPECT_EQ(w, 200);
        EXPECT_EQ(h, 297);
        EXPECT_STREQ(doc.m_pLayers[0].GetName(), "");
        EXPECT_EQ(doc.m_bSurveyFlip, 0);  // the backup brings its own survey settings
    }
    // Margins wider than the page leave no raster, which is no failure here.
    settings.m_PaperSettings.m_dMarginLeft = 300;
    CQvelDoc doc(settings);
    doc.m_bBackupBusy = 1;
    doc.SetDialogs(&answers);
    ASSERT_TRUE(doc.OnNewDocument());
    EXPECT_EQ(doc.m_nLayerCount, 1);
    // A layer that has no raster also reports itself blank, so callers can ask this without first
    // checking that a raster exists.
    EXPECT_TRUE(doc.m_pLayers[0].IsRasterBlank());
}

// Serves as the active document when a test installs ActiveForTest as the hook. It points at
// locals of the running test and is set back to null at the end of those tests.
CQvelDoc* g_active = nullptr;
CQvelDoc* ActiveForTest() { return g_active; }

TEST_F(DocumentTest, ConversionDocumentCopiesTheActiveDocument) {
    // For the life of this object OnNewDocument builds its drawing from the active document
    // instead of asking the user. It has to cover both calls below.
    const CNewDocModeScope quiet(1);
    {
        CQvelDoc doc;
        EXPECT_FALSE(doc.OnNewDocument());  // no active document
    }
    CQvelDoc src;
    GiveLayers(src, 2, 30, 20);
    src.m_pLayers[0].m_nColor = 3;
    src.m_pLayers[0].SetName("A");
    src.m_pLayers[1].m_nColor = 7;
    src.m_pLayers[1].SetName("B");
    src.m_nPaper = kPaperCustom;
    src.m_nCustomWidth = 300;
    src.m_nCustomHeight = 200;
    src.m_nOrientation = 1;
    src.m_dMargin[2] = 4.5;
    src.m_dMinSelHalf = 0.75;
    src.m_nScaleNum = 1;
    src.m_nScaleDen = 500;
    g_active = &src;
    commandUi_.Ui().activeDocument = ActiveForTest;

    CQvelDoc doc;
    ASSERT_TRUE(doc.OnNewDocument());
    EXPECT_EQ(doc.m_nPaper, kPaperCustom);
    EXPECT_EQ(doc.m_nCustomWidth, 300);
    EXPECT_EQ(doc.m_nOrientation, 1);
    EXPECT_EQ(doc.m_dMargin[2], 4.5);
    EXPECT_EQ(doc.m_dMinSelHalf, 0.75);
    EXPECT_EQ(doc.m_nScaleDen, 500);
    // The page is the source raster's size in whole mm: 30 and 20 pixels at 400 dpi.
    EXPECT_EQ(doc.m_sizePaper, (CPaperSize{2, 1}));
    EXPECT_EQ(doc.m_dDpiX, 400);
    ASSERT_EQ(doc.m_nLayerCount, 2);
    EXPECT_EQ(doc.m_nActiveLayer, 0);
    for (int i = 0; i < 2; ++i) {
        double w = 0, h = 0;
        doc.m_pLayers[i].GetSize(&w, &h);
        // The new rasters are sized from the rounded page, so they differ from the 30 x 20 source:
        // 2 * 400 / 25.4 gives 31 and 1 * 400 / 25.4 gives 15.
        EXPECT_EQ(w, std::trunc(2 * 400 / 25.4)) << i;
        EXPECT_EQ(h, std::trunc(1 * 400 / 25.4)) << i;
        EXPECT_EQ(doc.m_pLayers[i].m_nColor, src.m_pLayers[i].m_nColor);
        EXPECT_STREQ(doc.m_pLayers[i].GetName(), src.m_pLayers[i].GetName());
        // Colours and names are taken over but the ink is not; the copied layers start empty.
        EXPECT_TRUE(doc.m_pLayers[i].IsRasterBlank());
    }
    EXPECT_EQ(doc.m_nViewResets, 1);
    g_active = nullptr;
}

TEST_F(DocumentTest, VectorSelectionSeesTheLayersOfItsOwnDocument) {
    CQvelDoc doc, other;
    GiveLayers(doc, 2, 8, 8);
    GiveLayers(other, 2, 8, 8);
    // Layer 1 is hidden here and stays visible in the other document. A lookup through the active
    // document would therefore select two lines instead of one.
    doc.m_pLayers[1].m_bVisible = 0;
    doc.m_nVectorMode = 1;
    for (int layer : {0, 1, 5}) {  // 5: a layer the document does not have
        auto* l = new CVecLine;
        l->m_nLayer = layer;
        Put(doc.m_elements, l);
    }
    // Another document being the active one changes nothing: the list asks its own.
    g_active = &other;
    commandUi_.Ui().activeDocument = ActiveForTest;
    ASSERT_TRUE(doc.m_elements.SelectAll(FALSE, &doc.m_selInfo));
    // Just the line on layer 0 counts. Layer 1 is hidden, and layer 5 lies beyond the layer array
    // and has to be treated as not visible instead of being looked up.
    EXPECT_EQ(doc.m_selInfo.m_nSelTotal, 1);
    EXPECT_TRUE(doc.m_elements.GetAt(0)->IsSelected());
    EXPECT_FALSE(doc.m_elements.GetAt(1)->IsSelected());
    EXPECT_FALSE(doc.m_elements.GetAt(2)->IsSelected());

    // A list of no document's shows every layer.
    CVecList loose;
    CVecSelInfo looseSel;
    for (int layer : {1, 5}) {
        auto* l = new CVecLine;
        l->m_nLayer = layer;
        Put(loose, l);
    }
    ASSERT_TRUE(loose.SelectAll(FALSE, &looseSel));
    EXPECT_EQ(looseSel.m_nSelTotal, 2);
    g_active = nullptr;
}

TEST_F(DocumentTest, DimensionMeasuresByTheScaleOfTheDrawingPainted) {
    CQvelDoc doc, other;
    GiveLayers(doc, 1, 8, 8);
    doc.m_nScaleNum = 1;
    doc.m_nScaleDen = 100;
    doc.Settings().m_nDisplayUnit = UNIT_MM;
    g_active = &other;  // the active one has scale 1/1
    commandUi_.Ui().activeDocument = ActiveForTest;
    // The measured points are 10 mm apart. At scale 1/100 that stands for 10 * 100 / 1 = 1000,
    // while the active document's 1/1 would give 10 and so reveal a lookup in the wrong place.
    CVecDimension dim;
    dim.m_ptMeasure1 = CDPoint(0, 0);
    dim.m_ptMeasure2 = CDPoint(10, 0);
    dim.m_ptPlace = CDPoint(5, 5);
    struct Case {
        const char* how;
        const CVecListOwner* owner;
        double want;
    } cases[] = {{"the document's drawing", &doc, 1000.0}, {"no drawing: 1/1", nullptr, 10.0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how);
        CDrawCtx ctx;
        ctx.m_pOwner = c.owner;
        // Drawing recomputes the stored length from the owner in the context, so one dimension
        // object can serve both cases without keeping the earlier result.
        dim.DrawInWindow(&ctx);
        EXPECT_NEAR(dim.m_dLength, c.want, 1e-9);
    }
    g_active = nullptr;
}

TEST_F(DocumentTest, ClosingReleasesEveryLayer) {
    CQvelDoc doc;
    GiveLayers(doc, 3, 8, 8);
    // This count takes no document and covers layer rasters as a whole. The exact 3 and the later
    // 0 hold because no other document is alive in this test.
    EXPECT_EQ(GetRasterLayerCount(), 3);
    doc.OnCloseDocument();
    EXPECT_EQ(doc.m_nLayerCount, 0);
    EXPECT_EQ(doc.ActiveLayer(), nullptr);
    EXPECT_EQ(GetRasterLayerCount(), 0);
}

// ---- sizes and value ranges -----------------------------------------------------------------

TEST_F(DocumentTest, SizesComeFromTheActiveLayerElseFromThePage) {
    CQvelDoc doc;
    doc.m_sizePaper = CPaperSize{210, 297};
    // Entries 0 and 2 reduce the width and entries 1 and 3 the height: 210 - 10.5 - 20.2 = 179.3,
    // reported as 179, and 297 - 5 - 7 = 285.
    const double margins[4] = {10.5, 5, 20.2, 7};
    std::copy(std::begin(margins), std::end(margins), doc.m_dMargin);
    // No valid size is negative, so an output that the call failed to write would be noticed.
    int mm[2] = {-1, -1};
    doc.GetRasterSize(mm);
    EXPECT_EQ(mm[0], 179);
    EXPECT_EQ(mm[1], 285);

    GiveLayers(doc, 2, 100, 40);
    // Gives the second layer a size of its own; with equal rasters the test could not tell which
    // layer was measured.
    ASSERT_EQ(doc.m_pLayers[1].CreateRaster(300, 300, 400, 400), 1);
    doc.m_nActiveLayer = 1;
    doc.GetRasterSize(mm);
    EXPECT_EQ(mm[0], 19);  // 300 pixels at 400 dpi are 19.05 mm
    EXPECT_EQ(mm[1], 19);
    doc.m_nActiveLayer = 0;
    doc.GetRasterSize(mm);
    EXPECT_EQ(mm[0], 6);  // 6.35
    EXPECT_EQ(mm[1], 3);  // 2.54, rounded
    CDPoint size;
    // The same size without rounding, as 100 * 25.4 / 400 = 6.35 and 40 * 25.4 / 400 = 2.54.
    doc.GetLayerSizeMm(&size);
    EXPECT_DOUBLE_EQ(size.x, 6.35);
    EXPECT_DOUBLE_EQ(size.y, 2.54);
}

TEST_F(DocumentTest, ValueRangeIsOnePixelToAMillionScaledByTheDrawingScale) {
    CQvelDoc doc;
    doc.m_dDpiX = 254;  // ten pixels a millimetre
    doc.m_dDpiY = 100;  // not read
    // The minimum is one pixel in the unit, 25.4 / 254 = 0.1 mm, and ignores the scale. The
    // maximum is a million pixels times den / num, so scale 1/2 doubles it; pixel values are not
    // scaled at all. The maxima fall just short of round numbers because they match 25.399999 mm
    // to the inch: 1000000 / 254 * 25.399999 = 99999.996063.
    struct Case {
        int unit, num, den;
        double min, max;
    } cases[] = {
        {UNIT_PIXEL, 1, 2, 1, 1000000},      {UNIT_MM, 1, 1, 0.1, 99999.996063},
        {UNIT_MM, 1, 2, 0.1, 199999.992126}, {UNIT_CM, 1, 1, 0.01, 9999.999606},
        {UNIT_M, 2, 1, 0.0001, 49.999998},   {UNIT_INCH, 1, 1, 0.003937, 3937.007874},
        {UNIT_MM, 0, 1, 0.1, 99999.996063},  // a scale of nothing divides nothing
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "unit " << c.unit << " "
                                        << "num " << c.num << " "
                                        << "den " << c.den);
        doc.m_nScaleNum = c.num;
        doc.m_nScaleDen = c.den;
        double lo = -1, hi = -1;
        doc.GetValueRange(c.unit, &lo, &hi);
        EXPECT_NEAR(lo, c.min, 1e-6) << c.unit << " " << c.num << "/" << c.den;
        // The tolerance is tight enough to matter: a conversion with exactly 25.4 would give
        // 100000 mm, which is off by 0.004 and fails.
        EXPECT_NEAR(hi, c.max, 1e-5) << c.unit << " " << c.num << "/" << c.den;
    }
}

// ---- paint -------------------------------------------------------------------------------------

class DocumentPaint : public DocumentTest {
protected:
    // The colours of the raster runs in the order they were painted, one entry per layer.
    static std::vector<COLORREF> PaintOrder(const ltest::CBitDC& dc) {
        // Neighbouring runs of one colour collapse into one entry, so two layers painted one after
        // the other in the same colour cannot be told apart here.
        std::vector<COLORREF> out;
        for (COLORREF c : dc.lineColors)
            if (out.empty() || out.back() != c) out.push_back(c);
        return out;
    }
    static CDrawCtx Context(CDC* dc) {
        CDrawCtx ctx;
        ctx.m_pDC = dc;
        // Covers the whole 40 x 30 surface used by these tests, so nothing is clipped unless a
        // test narrows it.
        ctx.m_rcDevice = RECT{0, 0, 40, 30};
        return ctx;
    }
};

// Looks like a printer both by its device technology and by its printing flag, so code that asks
// either one gets the same answer.
struct PrinterDC : ltest::CBitDC {
    PrinterDC() : CBitDC(40, 30, DT_RASPRINTER) { m_dev.printing = true; }
};

// Layer 1 is active, so the order is 2, 0, 1, and colours 2, 6, 10 appear as 10, 2, 6. Pale mode
// replaces the colours of the inactive layers and keeps the active one's. Vector mode paints them
// alike on screen, but printing goes by the scheme: the dark one turns 15, 1, 14 into 0, 14, 0,
// and the light one keeps the layers' own colours.
TEST_F(DocumentPaint, LayersPaintFromTheTopWithTheActiveLayerLastInTheirPaintColours) {
    struct Case {
        const char* name;
        int vectorMode, colorMode, scheme;
        bool printing;
        int colors[3];
        int painted[3];  // colour indexes of layers 2, 0 and 1 (active)
    } cases[] = {
        {"screen", 0, 0, 0, false, {2, 6, 10}, {10, 2, 6}},
        {"vector mode", 1, 1, 0, false, {2, 6, 10}, {25, 25, 25}},
        {"pale colours", 0, 1, 0, false, {2, 6, 10}, {23, 19, 6}},
        {"printed, dark scheme", 1, 1, 1, true, {1, 14, 15}, {0, 14, 0}},
        {"printed, light scheme", 0, 0, 0, true, {1, 14, 2}, {2, 1, 14}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case builds its own colour table, and the scope keeps that change from reaching the
        // next case.
        const CAppSettingsScope fresh;
        AppSettings().m_ColorTable.Build(c.scheme);
        AppSettings().m_nColorSettings[0] = c.colorMode;
        CQvelDoc doc;
        GiveLayers(doc, 3, 40, 30);
        doc.m_nVectorMode = c.vectorMode;
        doc.m_nActiveLayer = 1;
        for (int i = 0; i < 3; ++i) doc.m_pLayers[i].m_nColor = c.colors[i];
        ltest::CBitDC screen(40, 30);
        PrinterDC printer;
        ltest::CBitDC& dc = c.printing ? printer : screen;
        CDrawCtx ctx = Context(&dc);
        doc.Draw(&ctx, TRUE);
        // The expected list is collapsed in the same way as PaintOrder does it, so 25, 25, 25
        // becomes a single entry.
        std::vector<COLORREF> want;
        for (int p : c.painted)
            if (want.empty() || want.back() != AppSettings().m_ColorTable.GetColor(p))
                want.push_back(AppSettings().m_ColorTable.GetColor(p));
        EXPECT_EQ(PaintOrder(dc), want);
        // Paint colours are substitutes for the duration of the paint; the colour stored in the
        // layer has to survive it.
        for (int i = 0; i < 3; ++i) EXPECT_EQ(doc.m_pLayers[i].m_nColor, c.colors[i]);
    }
}

TEST_F(DocumentPaint, HiddenLayersAreLeftOutAndThePixelsAreTheLayers) {
    CQvelDoc doc;
    GiveLayers(doc, 3, 40, 30);
    doc.m_pLayers[0].m_bVisible = 0;
    doc.m_pLayers[1].m_bVisible = 2;  // bit 0 clear: hidden
    ltest::CBitDC dc(40, 30);
    CDrawCtx ctx = Context(&dc);
    doc.Draw(&ctx, TRUE);
    // Raster and device have the same size and origin, so pixel (x, y) has to land on device pixel
    // (x, y). Ink from a hidden layer would show up as an extra black pixel.
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 40; ++x)
            ASSERT_EQ(dc.At(x, y), PixelIsBlackTPicture(doc.m_pLayers[2].m_hRaster, x, y) != 0)
                << x << "," << y;
}

TEST_F(DocumentPaint, EachDocumentPaintsWithItsOwnDragPreview) {
    // A tool of one document drags its selection; another document's paint meanwhile
    // shows its whole raster, not a floating selection it does not have.
    CQvelDoc dragging, other;
    GiveLayers(dragging, 1, 40, 30);
    GiveLayers(other, 1, 40, 30);
    dragging.Engines().display.preview.m_bActive = 1;
    ltest::CBitDC dc(40, 30);
    CDrawCtx ctx = Context(&dc);
    other.Draw(&ctx, FALSE);
    long black = 0;
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 40; ++x) {
            ASSERT_EQ(dc.At(x, y), PixelIsBlackTPicture(other.m_pLayers[0].m_hRaster, x, y) != 0)
                << x << "," << y;
            black += dc.At(x, y) ? 1 : 0;
        }
    // Two empty images would also match pixel by pixel, so this makes sure that the raster was
    // really painted.
    EXPECT_GT(black, 0);
    EXPECT_EQ(dragging.Engines().display.preview.m_bActive, 1);
}

TEST_F(DocumentPaint, SurveyGridAndToolDrawingFollowTheRunningCommand) {
    struct Doc : CQvelDoc {
        int grids = 0;
        // Starts at a value that is neither on nor off, so a check made without the grid having
        // been drawn would fail.
        BYTE previewDuringPaint = 9;
        void DrawSurveyGrid(CDrawCtx*) override {
            ++grids;
            previewDuringPaint = RasterDragPreview().m_bActive;
        }
    };
    // The grid needs the survey display switched on and a screen, and in addition one of these: a
    // scale or grid correction command, survey coordinates, or a computed grid. The shown flag
    // needs just the first two, so the plain screen has shown 1 and grids 0. Affected points
    // belong to the measure change commands and are left out on a printer.
    struct Case {
        const char* name;
        int command, coordMode, gridValid, surveyMode;
        bool printer;
        int grids, shown, affected;
    } cases[] = {
        {"plain screen", 0, 0, 0, 1, false, 0, 1, 0},
        {"scale setting", kCmdScaleSetting, 0, 0, 1, false, 1, 1, 0},
        {"grid correction", kCmdGridCorrection, 0, 0, 1, false, 1, 1, 0},
        {"survey coordinates", 0, 2, 0, 1, false, 1, 1, 0},
        {"grid computed", 0, 0, 1, 1, false, 1, 1, 0},
        {"survey display off", kCmdScaleSetting, 2, 1, 0, false, 0, 0, 0},
        {"printer", kCmdScaleSetting, 2, 1, 1, true, 0, 0, 0},
        {"measure change", kCmdMeasureChangeVertical, 0, 0, 1, false, 0, 1, 1},
        {"measure change, printed", kCmdMeasureChangeFree, 0, 0, 1, true, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AppSettings().m_nSurveyMode = c.surveyMode;
        Doc doc;
        GiveLayers(doc, 3, 40, 30);
        doc.m_pLayers[1].m_bVisible = 0;
        doc.m_nActiveLayer = 2;
        doc.m_nVectorMode = 1;
        doc.m_bGridValid = c.gridValid;
        auto manager = std::make_unique<FakeManager>();
        FakeManager* m = manager.get();
        m->command = c.command;
        m->coordMode = c.coordMode;
        doc.SetCommandManager(std::move(manager));
        ltest::CBitDC screen(40, 30);
        PrinterDC printer;
        ltest::CBitDC& dc = c.printer ? printer : screen;
        CDrawCtx ctx = Context(&dc);
        CRasterDragPreview& preview = doc.Engines().display.preview;
        // The document is in vector mode, where a floating raster selection must not show. The
        // paint has to see the preview as inactive and still leave it active for the tool that is
        // dragging.
        preview.m_bActive = 1;
        doc.Draw(&ctx, TRUE);
        EXPECT_EQ(doc.grids, c.grids);
        EXPECT_EQ(doc.m_bSurveyShown, c.shown);
        EXPECT_EQ(m->affectedPoints, c.affected);
        EXPECT_EQ(m->feedback, 1);
        EXPECT_EQ(preview.m_bActive, 1);
        if (c.grids) {
            EXPECT_EQ(doc.previewDuringPaint, 0);
        }
        if (c.affected) {
            // What the elements of the first pass are drawn with.
            EXPECT_EQ(m->seen.m_nSelectPass, 0);
            EXPECT_EQ(m->seen.m_nSelectMode, 1);
            EXPECT_EQ(m->seen.m_nActiveLayer, 2);
            EXPECT_EQ(m->seen.m_bHasRaster, 1);
            // One flag per layer, taken from its visibility: layer 1 was hidden above, so its
            // entry is 0.
            EXPECT_EQ(m->seenFlags, (std::vector<int>{1, 0, 1}));
        }
    }
}

TEST_F(DocumentPaint, ThePaintLeavesTheDeviceAndContextAsItFoundThem) {
    CQvelDoc doc;
    GiveLayers(doc, 1, 40, 30);
    // A painted raster leaves the black pen behind; the caller's pen survives the rest.
    doc.m_pLayers[0].m_bVisible = 0;
    auto manager = std::make_unique<FakeManager>();
    FakeManager* m = manager.get();
    doc.SetCommandManager(std::move(manager));
    ltest::CBitDC dc(40, 30);
    const CPen pen(PS_DOT, 3, RGB(1, 2, 3));
    const CBrush brush(RGB(4, 5, 6));
    dc.SelectPen(pen);
    dc.SelectBrush(brush);
    LOGFONT font{};
    font.lfHeight = -33;
    dc.SelectFont(font);
    CDrawCtx ctx = Context(&dc);
    // Smaller than the surface, so clipping to it during the paint would leave a trace. The clip
    // box read afterwards has to be the full 40 x 30 again.
    ctx.m_rcDevice = RECT{5, 5, 20, 20};
    // With FALSE as the second argument of Draw this flag decides whether tool feedback is drawn.
    // Zero gives no feedback calls here, and the pen cache test sets it to 1 and gets one.
    ctx.m_bToolOverlay = 0;
    int flags[1] = {7};
    // The paint works with layer flags of its own, so the caller's pointer has to be put back;
    // otherwise the context would keep pointing at flags that belonged to the paint.
    ctx.m_pLayerFlags = flags;
    doc.Draw(&ctx, FALSE);
    EXPECT_EQ(dc.GetCurrentPen(), pen);
    EXPECT_EQ(dc.GetCurrentBrush(), brush);
    EXPECT_EQ(dc.GetCurrentFont(), font);
    EXPECT_EQ(dc.GetTextAlign(), static_cast<UINT>(TA_BOTTOM));
    EXPECT_EQ(dc.GetBkMode(), TRANSPARENT);
    RECT clip;
    dc.GetClipBox(&clip);
    EXPECT_EQ(clip, (RECT{0, 0, 40, 30}));
    EXPECT_EQ(ctx.m_pLayerFlags, flags);
    EXPECT_EQ(ctx.m_nSelectPass, 1);
    EXPECT_EQ(m->feedback, 0);
}

// The paint's pen cache is the paint's own: the second pass starts in the selection
// colour, and the cache of whoever called the paint is as it was afterwards.
TEST_F(DocumentPaint, ThePenCacheBelongsToThePaint) {
    CQvelDoc doc;
    GiveLayers(doc, 1, 40, 30);
    doc.m_pLayers[0].m_bVisible = 0;
    auto manager = std::make_unique<FakeManager>();
    FakeManager* m = manager.get();
    doc.SetCommandManager(std::move(manager));
    ltest::CBitDC dc(40, 30);
    CDrawCtx ctx = Context(&dc);
    ctx.m_rcDevice = RECT{5, 5, 20, 20};
    ctx.m_bToolOverlay = 1;
    // Stands for a caller that already has a pen in the cache. Its unusual style, width and colour
    // make it plain whether the paint restored the cache or left its own values.
    const CDrawPenScope caller(PS_DASH, 4, RGB(7, 8, 9));
    doc.Draw(&ctx, FALSE);
    EXPECT_EQ(m->feedback, 1);
    // Tool feedback is drawn after the second pass has begun, so the cached colour it sees is the
    // selection colour and not the caller's.
    EXPECT_EQ(m->feedbackPen, AppSettings().m_ColorTable.GetColor(AppSettings().m_ColorTable.m_nSelectColor));
    EXPECT_EQ(DrawPen().style, PS_DASH);
    EXPECT_EQ(DrawPen().width, 4);
    EXPECT_EQ(DrawPen().color, RGB(7, 8, 9));
}

// ---- rendering into a bitmap -----------------------------------------------------------------

class DocumentRender : public DocumentTest {
protected:
    static void ExpectBits(const CLayerDib& dib, const std::vector<rastImage>& sources) {
        const BITMAPINFOHEADER& h = dib.info.bmiHeader;
        // Rows are padded to four bytes: 37 one-bit pixels need 5 bytes and take 8.
        const DWORD stride = DibRowStride(h.biWidth, 1);
        for (int y = 0; y < h.biHeight; ++y)
            for (int x = 0; x < h.biWidth; ++x) {
                bool black = false;
                // A pixel is expected black when it is black in at least one source, which is how
                // merged layers combine.
                for (rastImage r : sources) black = black || PixelIsBlackTPicture(r, x, y);
                // Rows are stored from the bottom up and the leftmost pixel is the highest bit. In
                // a 37 x 11 image pixel (36, 10) is in the first stored row, byte 36 / 8 = 4, bit
                // 7 - 36 % 8 = 3.
                const BYTE b =
                    dib.bits[static_cast<std::size_t>(h.biHeight - 1 - y) * stride + x / 8];
                ASSERT_EQ((b >> (7 - x % 8)) & 1, black ? 1 : 0) << x << "," << y;
            }
    }
};

TEST_F(DocumentRender, TheActiveLayerBecomesABottomUpOneBitImage) {
    CQvelDoc doc;
    GiveLayers(doc, 3, 37, 11);
    doc.m_nActiveLayer = 1;
    // A different vertical resolution shows that the header fields are filled per axis: 400 /
    // 0.0254 is 15748 pixels a metre and 300 / 0.0254 is 11811.
    doc.m_dDpiY = 300;
    SetPixelTPicture(doc.m_pLayers[1].m_hRaster, 36, 10, 1);  // the last pixel of the last row
    CLayerDib dib;
    ASSERT_TRUE(doc.RenderToDib(&dib, 4, FALSE, FALSE));
    const BITMAPINFOHEADER& h = dib.info.bmiHeader;
    EXPECT_EQ(h.biSize, 40u);
    EXPECT_EQ(h.biWidth, 37);
    EXPECT_EQ(h.biHeight, 11);
    EXPECT_EQ(h.biPlanes, 1);
    EXPECT_EQ(h.biBitCount, 1);
    EXPECT_EQ(h.biCompression, static_cast<DWORD>(BI_RGB));
    EXPECT_EQ(h.biSizeImage, 8u * 11u);
    EXPECT_EQ(h.biXPelsPerMeter, 15748);
    EXPECT_EQ(h.biYPelsPerMeter, 11811);
    ASSERT_EQ(dib.bits.size(), 88u);
    // Entry 0 is white and entry 1 black, so a set bit means ink.
    const RGBQUAD c0 = dib.info.bmiColors[0], c1 = dib.info.bmiColors[1];
    EXPECT_EQ(
        (std::vector<int>{c0.rgbRed, c0.rgbGreen, c0.rgbBlue, c1.rgbRed, c1.rgbGreen, c1.rgbBlue}),
        (std::vector<int>{255, 255, 255, 0, 0, 0}));
    ExpectBits(dib, {doc.m_pLayers[1].m_hRaster});

    // The same bits whatever the colour scheme and the layer's colour.
    AppSettings().m_ColorTable.Build(1);
    doc.m_pLayers[1].m_nColor = 2;
    CLayerDib dark;
    ASSERT_TRUE(doc.RenderToDib(&dark, 4, FALSE, FALSE));
    // The image has to depend on the ink alone, although both the dark scheme and the layer colour
    // would change what is painted on a screen.
    EXPECT_EQ(dark.bits, dib.bits);
}

TEST_F(DocumentRender, AllLayersMergeTheVisibleOnes) {
    CQvelDoc doc;
    GiveLayers(doc, 3, 20, 9);
    // Layer 1 has a box of its own at another place, so merging it by mistake would set bits that
    // neither of the two expected sources has.
    doc.m_pLayers[1].m_bVisible = 0;
    CLayerDib dib;
    ASSERT_TRUE(doc.RenderToDib(&dib, 4, FALSE, TRUE));
    ExpectBits(dib, {doc.m_pLayers[0].m_hRaster, doc.m_pLayers[2].m_hRaster});
}

TEST_F(DocumentRender, InvertSwapsThePaletteAndElementsAloneLeaveTheRasterOut) {
    CQvelDoc doc;
    GiveLayers(doc, 1, 20, 9);
    Put(doc.m_elements, new CVecLine);
    CLayerDib dib;
    // Selector 1 asks for the elements without the raster, unlike the 4 used above. Inverting
    // exchanges the two palette entries and does not flip the bits.
    ASSERT_TRUE(doc.RenderToDib(&dib, 1, TRUE, FALSE));
    EXPECT_EQ(dib.info.bmiColors[0].rgbRed, 0);
    EXPECT_EQ(dib.info.bmiColors[1].rgbRed, 255);
    // The layer's black box would set bits if it were drawn. The line was added without any
    // coordinates and leaves no mark, so the whole buffer stays zero.
    EXPECT_EQ(std::count(dib.bits.begin(), dib.bits.end(), 0), static_cast<long>(dib.bits.size()));

    CQvelDoc empty;
    // With neither a layer nor an element there is nothing to render, and the call reports
    // failure.
    EXPECT_FALSE(empty.RenderToDib(&dib, 7, FALSE, FALSE));
}

}  // namespace
