// The layer record: its lifetime, the lending protocol, size queries and the
// whole-image operations, checked against the real engine and its transcript.
#include <cmath>
#include <cstring>
#include <vector>

#include "layer_fixture.h"

namespace ltest {
namespace {

using Strings = std::vector<std::string>;

// Checks how a layer record owns its images, lends them to the shared edit context for an
// operation and takes them back afterwards. Most tests call Trace(), run an operation and compare
// the engine commands from Calls() or CallNames() with the expected list, in which REDIT_FUNCTION
// and REDIT_ZOOM come first as the set-up. After an operation the edit context must hold no
// raster, or the next record would work on foreign images. Records are also counted, since
// releasing the last one closes the engine, and the fixture expects that count to be back at zero
// when a test ends.
class LayerRecord : public LayerTest {};

TEST_F(LayerRecord, ANullOrFreshRecordIsBlankEmptyAndUnselected) {
    // The static forms accept null and answer as for a record without images, so a caller can ask
    // before a layer exists.
    EXPECT_EQ(CRasterLayer::IsRasterBlank(nullptr), 1);
    EXPECT_EQ(CRasterLayer::HasSelection(nullptr), 0);
    EXPECT_EQ(CRasterLayer::IsRasterEmpty(nullptr), 1);
    CRasterLayer layer;
    EXPECT_EQ(CRasterLayer::IsRasterBlank(&layer), 1);
    EXPECT_EQ(layer.HasSelection(), 0);
    EXPECT_EQ(layer.IsRasterEmpty(), 1);
    EXPECT_EQ(layer.m_bVisible, 1);
    EXPECT_EQ(layer.m_nColor, 0);
    EXPECT_STREQ(layer.GetName(), "");
    // A stale flag never reports a selection without a selection image.
    layer.m_bHasSelection = 1;
    EXPECT_EQ(layer.HasSelection(), 0);
    double out[4] = {};
    EXPECT_EQ(layer.GetSelectionBounds(out), 0);
}

TEST_F(LayerRecord, NameKeepsAtMostFortyBytes) {
    CRasterLayer layer;
    // The limit counts bytes, not characters: of 60 letters the first 40 stay.
    const std::string longName(60, 'A');
    layer.SetName(longName.c_str());
    EXPECT_EQ(std::string(layer.GetName()), std::string(40, 'A'));
    layer.SetName("\x83\x8C\x83\x43\x83\x84");  // CP932 bytes kept as they are
    EXPECT_STREQ(layer.GetName(), "\x83\x8C\x83\x43\x83\x84");
}

TEST_F(LayerRecord, CreateSetsFlagsAndEveryOperationTakesTheImagesBack) {
    CRasterLayer layer;
    Trace();
    ASSERT_EQ(layer.CreateRaster(64, 48, 400, 300), 1);
    const auto calls = Calls();
    // The set-up commands precede REDIT_CREATE even though there is no raster yet.
    ASSERT_EQ(Names(calls), (Strings{"REDIT_FUNCTION", "REDIT_ZOOM", "REDIT_CREATE"}));
    EXPECT_EQ(calls[2].num("REDIT_CREATE_WIDTH"), 64);
    EXPECT_EQ(calls[2].num("REDIT_CREATE_HEIGHT"), 48);
    // CreateRaster takes the row resolution before the column resolution; the unequal 400 and 300
    // would expose a swap.
    EXPECT_EQ(calls[2].num("REDIT_CREATE_ROW_DPI"), 400);
    EXPECT_EQ(calls[2].num("REDIT_CREATE_COL_DPI"), 300);
    // The images came back: the engine holds none, the record holds four.
    EXPECT_EQ(reditContext().raster, nullptr);
    EXPECT_EQ(reditContext().selection, nullptr);
    EXPECT_NE(layer.m_hRaster, nullptr);
    EXPECT_NE(layer.m_hSelection, nullptr);
    EXPECT_NE(layer.m_hWork1, nullptr);
    EXPECT_NE(layer.m_hWork2, nullptr);
    EXPECT_EQ(layer.m_bRasterBlank, 1);
    EXPECT_EQ(layer.m_bHasSelection, 0);

    // The next operation's whole-image window is the raster's.
    Trace();
    EXPECT_EQ(layer.EndSelection(), 1);
    const auto end = Calls();
    ASSERT_EQ(Names(end),
              (Strings{"REDIT_FUNCTION", "REDIT_ZOOM", "REDIT_CANCEL", "REDIT_PICK_SELECT"}));
    // An edit draws nothing: the views repaint afterwards.
    EXPECT_EQ(end[0].field("REDIT_FUNCTION_ADDRESS"), "NULL");
    // Viewport and canvas both take the raster's 64 x 48 with no offset, so the operation reaches
    // the whole image and not just the part a view last showed.
    EXPECT_EQ(end[1].num("G_EXTENTS_XMAX(&REDIT_ZOOM_VIEWPORT"), 64);
    EXPECT_EQ(end[1].num("G_EXTENTS_YMAX(&REDIT_ZOOM_VIEWPORT"), 48);
    EXPECT_EQ(end[1].num("REDIT_ZOOM_CANVAS_NROWS"), 48);
    EXPECT_EQ(end[1].num("REDIT_ZOOM_CANVAS_NCOLS"), 64);
    EXPECT_EQ(end[1].num("REDIT_ZOOM_CANVAS_OFFSX"), 0);

    // A size the engine refuses fails and leaves the raster as it was.
    rastImage before = layer.m_hRaster;
    EXPECT_EQ(layer.CreateRaster(0, 10, 400, 400), 0);
    EXPECT_EQ(layer.m_hRaster, before);
}

TEST_F(LayerRecord, WholeImageOperationsIssueTheirCommands) {
    struct Case {
        const char* name;
        int (*run)(CRasterLayer&);
        Strings commands;  // after the function and zoom of the set-up
    };
    // Invert, Resize and ReselectPrevious send REDIT_ADD before their own command, while Turn
    // sends its command alone. Switching speckles on takes three commands and switching them off
    // just one.
    const Case cases[] = {
        {"invert", [](CRasterLayer& l) { return l.Invert(); }, {"REDIT_ADD", "REDIT_INVERT"}},
        {"resize",
         [](CRasterLayer& l) { return l.Resize(80, 60, CDPoint(2, 3)); },
         {"REDIT_ADD", "REDIT_RESIZE"}},
        {"previous",
         [](CRasterLayer& l) { return l.ReselectPrevious(); },
         {"REDIT_ADD", "REDIT_PREVIOUS"}},
        {"end",
         [](CRasterLayer& l) { return l.EndSelection(); },
         {"REDIT_CANCEL", "REDIT_PICK_SELECT"}},
        {"turn", [](CRasterLayer& l) { return l.Turn(1.5707963267948966); }, {"REDIT_TURN"}},
        {"speckles on",
         [](CRasterLayer& l) { return l.SelectSpeckles(TRUE, 7, 5); },
         {"REDIT_SPECKLE", "REDIT_PICK_CUT", "REDIT_ADD"}},
        {"speckles off",
         [](CRasterLayer& l) { return l.SelectSpeckles(FALSE, 7, 5); },
         {"REDIT_SPECK_END"}},
        {"selection info",
         [](CRasterLayer& l) {
             double out[4];
             return l.GetSelectionInfo(out);
         },
         {"REDIT_STATUS", "REDIT_BOUNDS"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new layer per case keeps the selection or size left by one operation from changing the
        // commands of the next.
        CRasterLayer layer;
        Make(layer, 64, 48, {RECT{4, 4, 9, 9}});
        Trace();
        // The result is dropped, since this table is about the commands sent and the return of the
        // images.
        c.run(layer);
        Strings expected{"REDIT_FUNCTION", "REDIT_ZOOM"};
        expected.insert(expected.end(), c.commands.begin(), c.commands.end());
        EXPECT_EQ(CallNames(), expected);
        EXPECT_EQ(reditContext().raster, nullptr);
        EXPECT_NE(layer.m_hRaster, nullptr);
    }
}

TEST_F(LayerRecord, OperationBlocksCarryTheirArguments) {
    CRasterLayer layer;
    Make(layer, 64, 48);
    Trace();
    layer.Resize(80, 60, CDPoint(2, 3));
    // Width comes before height in the call, whereas the checks below read the height field first;
    // 7 and 5 differ so that a swap would fail.
    layer.SelectSpeckles(TRUE, 7, 5);
    layer.Turn(3.0);
    const auto calls = Calls();
    // Returns the first command of that name. If there is none, the empty Call it hands back makes
    // num() throw from std::stod, so the test stops there and not on a misleading value.
    auto find = [&](const char* name) {
        for (const Call& c : calls)
            if (c.name == name) return c;
        ADD_FAILURE() << "no " << name;
        return Call{};
    };
    const Call resize = find("REDIT_RESIZE");
    EXPECT_EQ(resize.num("REDIT_RESIZE_WIDTH"), 80);
    EXPECT_EQ(resize.num("REDIT_RESIZE_HEIGHT"), 60);
    EXPECT_EQ(resize.num("G_XPOINT(&REDIT_RESIZE_ORIGIN"), 2);
    EXPECT_EQ(resize.num("G_YPOINT(&REDIT_RESIZE_ORIGIN"), 3);
    const Call speckle = find("REDIT_SPECKLE");
    EXPECT_EQ(speckle.num("REDIT_SPECKLE_HEIGHT"), 5);
    EXPECT_EQ(speckle.num("REDIT_SPECKLE_WIDTH"), 7);
    EXPECT_EQ(speckle.num("REDIT_SPECKLE_MODE"), 1);
    EXPECT_EQ(find("REDIT_TURN").num("REDIT_TURN_ANGLE"), 3.0);
}

TEST_F(LayerRecord, SizeInMillimetresIsRoundedAndNeverZero) {
    struct Case {
        int w, h;
        double rowDpi, colDpi;
        int mmW, mmH;
    };
    // Each side is pixels * 25.4 / dpi, rounded to the nearest millimetre and raised to at least
    // 1. In the last row 400 pixels at 400 dpi give 25.4, so 25, and 400 pixels at 200 dpi give
    // 50.8, so 51.
    const Case cases[] = {
        {3, 3, 400, 400, 1, 1},        // 0.19 mm rounds to 0, shown as 1
        {10, 10, 400, 400, 1, 1},      // 0.635 mm
        {400, 800, 400, 400, 25, 51},  // 25.4 and 50.8 mm
        {400, 400, 400, 200, 25, 51},  // the width goes with the row resolution
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "w " << c.w << " "
                                        << "h " << c.h << " "
                                        << "rowDpi " << c.rowDpi);
        CRasterLayer layer;
        ASSERT_EQ(layer.CreateRaster(c.w, c.h, c.rowDpi, c.colDpi), 1);
        int mm[2] = {};
        Trace();
        layer.GetSizeMm(mm);
        // The size is asked of the engine through REDIT_STATUS, so even this query lends the
        // images out and has to take them back.
        EXPECT_EQ(CallNames(), (Strings{"REDIT_FUNCTION", "REDIT_ZOOM", "REDIT_STATUS"}));
        EXPECT_EQ(mm[0], c.mmW) << c.w << " x " << c.h;
        EXPECT_EQ(mm[1], c.mmH) << c.w << " x " << c.h;
        // The images are back in the record.
        EXPECT_EQ(reditContext().raster, nullptr);
    }
    CRasterLayer none;
    int mm[2] = {};
    // A record without a raster still reports 1 x 1, so a caller never gets a zero size to divide
    // by.
    none.GetSizeMm(mm);
    EXPECT_EQ(mm[0], 1);
    EXPECT_EQ(mm[1], 1);
}

TEST_F(LayerRecord, ResolutionAndDotSizePairXWithTheColumnResolution) {
    CRasterLayer layer;
    ASSERT_EQ(layer.CreateRaster(20, 20, 400, 200), 1);
    double x = 0, y = 0;
    // Here x goes with the column resolution, the fourth argument of CreateRaster. GetSizeMm pairs
    // the width with the row resolution instead, so the two results cannot be mixed when the
    // resolutions differ.
    layer.GetResolution(&x, &y);
    EXPECT_EQ(x, 200);
    EXPECT_EQ(y, 400);
    layer.GetMmPerDot(&x, &y);
    // The factor is 25.399999, not 25.4. The comparison allows a few units in the last place, far
    // less than that difference, so changing the constant fails here.
    EXPECT_DOUBLE_EQ(x, 25.399999 / 200);
    EXPECT_DOUBLE_EQ(y, 25.399999 / 400);
    double w = 0, h = 0;
    layer.GetSize(&w, &h);
    EXPECT_EQ(w, 20);
    EXPECT_EQ(h, 20);
}

TEST_F(LayerRecord, SelectionInfoWithoutASelectionImageTouchesNothing) {
    CRasterLayer layer;
    Trace();
    // The nines are markers: the query must return 0 before it sends a command or writes to the
    // caller's array.
    double out[4] = {9, 9, 9, 9};
    EXPECT_EQ(layer.GetSelectionInfo(out), 0);
    EXPECT_TRUE(Calls().empty());
    EXPECT_EQ(out[0], 9);
}

TEST_F(LayerRecord, SelectionInfoAndBoundsDescribeTheSelectedPixels) {
    CRasterLayer layer;
    // The box covers columns 40 to 45 and rows 35 to 38, well inside the tile that spans 32 to 63
    // both ways.
    Make(layer, 100, 80, {RECT{40, 35, 45, 38}});
    ASSERT_EQ(layer.SelectWindow(CDPoint(30, 30), CDPoint(60, 50), FALSE), 1);
    double info[4] = {};
    ASSERT_EQ(layer.GetSelectionInfo(info), 1);
    // The engine's bounds are whole tiles, cut to the raster.
    EXPECT_EQ(info[0], 32);
    EXPECT_EQ(info[1], 32);
    EXPECT_EQ(info[2], 63);
    EXPECT_EQ(info[3], 63);
    double bounds[4] = {};
    ASSERT_EQ(layer.GetSelectionBounds(bounds), 1);
    EXPECT_EQ(bounds[0], 32);
    EXPECT_EQ(bounds[3], 63);
    EXPECT_EQ(reditContext().raster, nullptr);
}

TEST_F(LayerRecord, OnlyOneRecordLendsAtATime) {
    CRasterLayer a, b;
    Make(a, 32, 32, {RECT{1, 1, 2, 2}});
    Make(b, 40, 40);
    const rastImage aRaster = a.m_hRaster;
    a.AttachImages();
    EXPECT_EQ(reditContext().raster, aRaster);
    // Attaching b while a is still lent out must first hand a its images back, or a would lose
    // them to the engine.
    b.AttachImages();
    EXPECT_EQ(reditContext().raster, b.m_hRaster);
    // a was given its images back when b attached; a late detach of a changes nothing.
    a.DetachImages();
    EXPECT_EQ(a.m_hRaster, aRaster);
    EXPECT_EQ(reditContext().raster, b.m_hRaster);
    b.DetachImages();
    EXPECT_EQ(reditContext().raster, nullptr);
    // The 2 x 2 box gives 4 black pixels, so a got back its own image with the contents intact.
    EXPECT_EQ(Black(a.m_hRaster), 4);
}

TEST_F(LayerRecord, ReleasingFreesDirectlyUntilTheLastRecordClosesTheEngine) {
    EXPECT_EQ(GetRasterLayerCount(), 0);
    {
        CRasterLayer a, b;
        EXPECT_EQ(GetRasterLayerCount(), 2);
        Make(a, 32, 32);
        Make(b, 32, 32);
        Trace();
        // With b still alive, a's images are freed without an engine command. FreeImages also
        // takes the record out of the count at once, without waiting for the destructor.
        a.FreeImages();
        EXPECT_EQ(CallNames(), Strings{});
        EXPECT_EQ(a.m_hRaster, nullptr);
        EXPECT_EQ(a.m_hWork2, nullptr);
        EXPECT_EQ(GetRasterLayerCount(), 1);
        // Now the count drops to zero, and that makes this release send REDIT_CLOSE.
        b.FreeImages();
        EXPECT_EQ(CallNames(), Strings{"REDIT_CLOSE"});
        EXPECT_EQ(b.m_hRaster, nullptr);
        EXPECT_EQ(GetRasterLayerCount(), 0);
        // Released records leave nothing for their destructors to do.
        Trace();
    }
    EXPECT_EQ(CallNames(), Strings{});
    EXPECT_EQ(GetRasterLayerCount(), 0);
}

TEST_F(LayerRecord, TheLastRecordsDestructorClosesTheEngineAndFreesTheRunRecord) {
    {
        CRasterLayer layer;
        Make(layer, 32, 32, {RECT{0, 0, 3, 3}});
        CBitDC dc(32, 32);
        // This paint creates the run record, which the destructor then has something to free.
        layer.DrawToDC(&dc, nullptr, nullptr, -1);
        EXPECT_TRUE(GetRasterRunRecord().allocated);
        Trace();
    }
    EXPECT_EQ(CallNames(), Strings{"REDIT_CLOSE"});
    EXPECT_FALSE(GetRasterRunRecord().allocated);
}

TEST_F(LayerRecord, RecordsMoveTheirImagesAndAreCountedOnce) {
    std::vector<CRasterLayer> layers;
    // The vector grows as it fills and moves its records to new storage; the count must still end
    // at 5, with no move counted twice or forgotten.
    for (int i = 0; i < 5; ++i) {
        layers.emplace_back();
        Make(layers.back(), 32 + i, 32, {RECT{0, 0, i, 0}});
        layers.back().SetName(("layer" + std::to_string(i)).c_str());
    }
    EXPECT_EQ(GetRasterLayerCount(), 5);
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(rastGetImageWidth(layers[i].m_hRaster), 32 + i);
        // The box runs inclusively from column 0 to i, so record i has i + 1 black pixels and can
        // be told from its neighbours.
        EXPECT_EQ(Black(layers[i].m_hRaster), i + 1);
        EXPECT_EQ(std::string(layers[i].GetName()), "layer" + std::to_string(i));
    }
    CRasterLayer moved(std::move(layers[0]));
    // A moved-from record is left without images and flagged blank, so its destructor cannot free
    // what now belongs to the other record.
    EXPECT_EQ(layers[0].m_hRaster, nullptr);
    EXPECT_EQ(layers[0].m_bRasterBlank, 1);
    EXPECT_EQ(moved.m_bRasterBlank, 0);
    // Assigning over a record with images frees them first.
    layers[1] = std::move(moved);
    EXPECT_EQ(rastGetImageWidth(layers[1].m_hRaster), 32);
    EXPECT_EQ(moved.m_hRaster, nullptr);
    // Five records in the vector plus the local one make 6: an emptied record still counts while
    // it exists.
    EXPECT_EQ(GetRasterLayerCount(), 6);
    // Erasing shifts the later records down by move assignment and destroys the last slot, which
    // leaves 4 in the vector and the local one.
    layers.erase(layers.begin() + 2);
    EXPECT_EQ(GetRasterLayerCount(), 5);
    // layers[0] gave its images away above, so a null raster is allowed here.
    for (const CRasterLayer& l : layers)
        EXPECT_TRUE(l.m_hRaster == nullptr || rastGetImageWidth(l.m_hRaster) >= 32);
    layers.clear();
    EXPECT_EQ(GetRasterLayerCount(), 1);
}

TEST_F(LayerRecord, SaveAndLoadGoThroughTheEngine) {
    CRasterLayer source;
    Make(source, 70, 40, {RECT{10, 10, 20, 12}, RECT{60, 30, 69, 39}});
    const std::string path = Path("layer.tif");
    Trace();
    ASSERT_EQ(source.SaveRaster(path.c_str(), 0.0, 10), 1);
    const auto save = Calls();
    ASSERT_EQ(Names(save), (Strings{"REDIT_FUNCTION", "REDIT_ZOOM", "REDIT_SAVE"}));
    EXPECT_EQ(save[2].num("REDIT_SAVE_FMT"), 10);
    EXPECT_EQ(save[2].field("REDIT_SAVE_FUNCTION"), "NULL");

    CRasterLayer target;
    // A stale flag is planted so that the check below proves that loading clears it.
    target.m_bHasSelection = 1;
    Trace();
    ASSERT_EQ(target.LoadRaster(path.c_str()), 1);
    const auto load = Calls();
    ASSERT_EQ(Names(load), (Strings{"REDIT_FUNCTION", "REDIT_ZOOM", "REDIT_LOAD"}));
    // The load passes 0 as the format, and the file saved with format 10 is still read.
    EXPECT_EQ(load[2].num("REDIT_LOAD_FMT"), 0);
    EXPECT_EQ(load[2].num("REDIT_LOAD_ROW_DPI"), 0);
    EXPECT_EQ(load[2].num("REDIT_LOAD_COLUMN_DPI"), 0);
    EXPECT_EQ(load[2].num("REDIT_LOAD_ANGLE"), 0);
    EXPECT_EQ(target.m_bHasSelection, 0);
    EXPECT_EQ(target.m_bRasterBlank, 0);
    EXPECT_EQ(Black(target.m_hRaster), Black(source.m_hRaster));
    // The last pixel of the last row checks that the image was not cut short or shifted.
    EXPECT_EQ(PixelIsBlackTPicture(target.m_hRaster, 69, 39), 1);

    // A file that is not there, and a path longer than the block holds, fail.
    EXPECT_EQ(target.LoadRaster(Path("missing.tif").c_str()), 0);
    // A path of 300 characters must be turned down before any command is sent, which the empty
    // transcript confirms; a shortened path could name a different file.
    const std::string tooLong(300, 'x');
    Trace();
    EXPECT_EQ(target.LoadRaster(tooLong.c_str()), 0);
    EXPECT_EQ(target.SaveRaster(tooLong.c_str(), 0, 10), 0);
    EXPECT_TRUE(Calls().empty());
}

TEST_F(LayerRecord, LoadingAWhiteFileMarksTheRasterBlank) {
    CRasterLayer white;
    Make(white, 40, 40);
    const std::string path = Path("white.tif");
    ASSERT_EQ(white.SaveRaster(path.c_str(), 0.0, 10), 1);
    CRasterLayer layer;
    Make(layer, 40, 40, {RECT{1, 1, 5, 5}});
    // The flag has to start at 0, otherwise the 1 after loading might be left over and not worked
    // out from the white file.
    ASSERT_EQ(layer.m_bRasterBlank, 0);
    ASSERT_EQ(layer.LoadRaster(path.c_str()), 1);
    EXPECT_EQ(layer.m_bRasterBlank, 1);
}

}  // namespace
}  // namespace ltest
