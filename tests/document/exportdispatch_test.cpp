// The export of whole documents: the route by extension, what reaches the DXF (checked
// with an independent reader, ezdxf, run with Debian's /usr/bin/python3), the raster
// image beside the DXF, and that every failure is reported and leaves nothing behind.
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "docfile_fixture.h"
#include "ezdxf_fixture.h"
#include "document/exportdispatch.h"
#include "exchange/cnvparam.h"
#include "platform/cfile.h"
#include "platform/filereplace.h"
#include "platform/strings.h"
#include "support/putelement.h"

using namespace dftest;
using namespace ezdxftest;

namespace {

class ExportTest : public DocFileTest {
protected:
    // The settings every document of a test is made on.
    CAppSettings settings_ = DefaultAppSettings();
    // Two layers of 800 x 1200 pixels at 400 dpi (50.8 x 76.2 mm), one box on each, the
    // second layer hidden, and a line on each layer.
    void BuildTwoLayers(CQvelDoc& doc) {
        Build(doc, {{800, 1200, {{10, 10, 19, 19}}}, {800, 1200, {{100, 200, 109, 209}}}});
        doc.m_pLayers[1].m_bVisible = 0;
        AddLine(doc, 10, 20, 30, 20, 0);
        AddLine(doc, 5, 70, 5, 10, 1);
    }

    // Every file of the test folder, by name.
    std::vector<std::string> Files() const {
        std::vector<std::string> out;
        for (const auto& e : std::filesystem::directory_iterator(dir_))
            out.push_back(e.path().filename().string());
        std::sort(out.begin(), out.end());
        return out;
    }
    std::vector<UINT> MessageIds() const { return Ids(); }
};

TEST_F(ExportTest, DxfOfADocumentReadsBackWithItsLayersAndPaper) {
    CQvelDoc doc(settings_);
    BuildTwoLayers(doc);
    doc.m_pLayers[0].m_nColor = 3;
    doc.m_pLayers[1].m_nColor = 5;
    settings_.m_CnvParam.layerScheme = 1;  // one DXF layer per document layer, by name
    settings_.m_CnvParam.enableLayerNames = 1;
    // A selected element: the export takes the selection away first.
    doc.m_nVectorMode = 1;
    doc.m_elements.SelectAll(FALSE, &doc.m_selInfo);
    ASSERT_GT(doc.m_selInfo.m_nSelTotal, 0);
    const int updatesBefore = doc.m_nViewUpdates;

    const std::string target = Path("plan.dxf");
    ASSERT_TRUE(doc.ExportDrawing(target.c_str()));
    EXPECT_TRUE(boxes_.calls.empty());
    EXPECT_EQ(doc.m_selInfo.m_nSelTotal, 0);
    EXPECT_GT(doc.m_nViewUpdates, updatesBefore);
    // The DXF alone: no image was asked for, and no temporary file stays.
    EXPECT_EQ(Files(), std::vector<std::string>{"plan.dxf"});

    const std::vector<std::string> dump = EzdxfDump(target, dir_.string());
    const std::vector<std::string> layers = Starting(dump, "LAYER ");
    EXPECT_NE(std::find(layers.begin(), layers.end(), "LAYER L1 7"), layers.end());
    EXPECT_NE(std::find(layers.begin(), layers.end(), "LAYER L2 7"), layers.end());
    // y is measured up from the bottom of the active layer's 76.2 mm.
    const std::vector<std::string> lines = Starting(dump, "LINE ");
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_NE(lines[0].find("layer=L1 "), std::string::npos) << lines[0];
    EXPECT_NE(lines[0].find("start=10.000000,56.200000 end=30.000000,56.200000"), std::string::npos)
        << lines[0];
    EXPECT_NE(lines[1].find("layer=L2 "), std::string::npos) << lines[1];
    EXPECT_NE(lines[1].find("start=5.000000,6.200000 end=5.000000,66.200000"), std::string::npos)
        << lines[1];
    EXPECT_TRUE(Starting(dump, "IMAGE").empty());

    // The layer table the writers get: visibility, colour index / 2 and name per layer.
    const std::vector<tagCnvLayerItem> table = MakeCnvLayerTable(doc);
    ASSERT_EQ(table.size(), 2u);
    EXPECT_EQ(table[0].visible, 1);
    EXPECT_EQ(table[0].color, 1);
    EXPECT_STREQ(table[0].name, "L1");
    EXPECT_EQ(table[1].visible, 0);
    EXPECT_EQ(table[1].color, 2);
    EXPECT_STREQ(table[1].name, "L2");
}

TEST_F(ExportTest, RouteFollowsTheCharacterAfterTheLastDot) {
    struct Case {
        const char* name;
        BOOL written;
        const char* message;  // part of the one message shown when nothing is written
    };
    std::filesystem::create_directory(dir_ / "sub.d");
    const Case cases[] = {
        {"a.DXF", TRUE, nullptr},
        {"b.Dwg", FALSE, "DWG"},   // the DXF route, refused by the writer
        {"c.piw", TRUE, nullptr},  // the .piw route
        {"d.txt", TRUE, nullptr},
        {"sub.d/noext", TRUE, nullptr},  // a dot in a folder name does not count
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        boxes_.calls.clear();
        CQvelDoc doc(settings_);
        BuildTwoLayers(doc);
        const std::string target = Path(c.name);
        EXPECT_EQ(doc.ExportDrawing(target.c_str()), c.written);
        EXPECT_EQ(std::filesystem::exists(target), c.written == TRUE);
        // What the .piw route wrote is a .piw drawing, whatever the name says.
        if (c.written && c.name[0] != 'a') {
            EXPECT_EQ(ReadText(target).substr(0, 5), "VQPIW");
        }
        if (c.message) {
            ASSERT_EQ(boxes_.calls.size(), 1u);
            EXPECT_NE(boxes_.calls[0].text.find(c.message), std::string::npos)
                << boxes_.calls[0].text;
        } else {
            EXPECT_TRUE(boxes_.calls.empty());
        }
    }
    EXPECT_EQ(Files(), (std::vector<std::string>{"a.DXF", "c.piw", "d.txt", "sub.d"}));
    EXPECT_TRUE(std::filesystem::exists(dir_ / "sub.d" / "noext"));
}

TEST_F(ExportTest, OnlyADocumentWithoutAnyElementIsRefused) {
    const std::string target = Path("old.dxf");
    WriteBytes(target, {'o', 'l', 'd'});
    {
        CQvelDoc doc(settings_);
        Build(doc, {{800, 1200, {}}});
        EXPECT_FALSE(doc.ExportDrawing(target.c_str()));
        EXPECT_EQ(MessageIds(), std::vector<UINT>{kMsgCannotSave});
        EXPECT_EQ(ReadText(target), "old");
    }
    boxes_.calls.clear();
    CQvelDoc doc(settings_);
    Build(doc, {{800, 1200, {}}});
    auto* guide = new CVecCLine;
    Put(doc.m_elements, guide);
    EXPECT_TRUE(doc.ExportDrawing(target.c_str()));
    EXPECT_TRUE(boxes_.calls.empty());
    EXPECT_NE(ReadText(target), "old");
}

TEST_F(ExportTest, RasterImageIsWrittenBesideTheDxfWhenWanted) {
    struct Case {
        int outRaster, vectOnly, outputMode, native;
        bool image;
    };
    const Case cases[] = {
        {1, 0, 0, 0, true},  {1, 0, 1, 0, true},
        {1, 1, 1, 0, false},  // vectors only in the single output
        {1, 1, 2, 1, true},   // the batch of a native source keeps its raster
        {1, 0, 2, 0, false},  // the batch of a raster source: the raster became the vectors
        {0, 0, 1, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "OUTRASTIMAGE " << c.outRaster << " VECTONLY " << c.vectOnly << " mode "
                     << c.outputMode << " native " << c.native);
        for (const std::string& f : Files()) std::filesystem::remove(dir_ / f);
        settings_.m_CnvParam.outputRasterImage = c.outRaster;
        settings_.m_CnvParam.vectorOnly = static_cast<std::uint8_t>(c.vectOnly);
        CQvelDoc doc(settings_);
        BuildTwoLayers(doc);
        doc.m_nOutputMode = c.outputMode;
        doc.m_bNativeSource = c.native;
        ASSERT_TRUE(doc.ExportDrawing(Path("plan.dxf").c_str()));
        EXPECT_TRUE(boxes_.calls.empty());
        const std::string dxf = ReadText(Path("plan.dxf"));
        if (!c.image) {
            EXPECT_EQ(Files(), std::vector<std::string>{"plan.dxf"});
            EXPECT_EQ(dxf.find("IMAGE\r\n"), std::string::npos);
            continue;
        }
        EXPECT_EQ(Files(), (std::vector<std::string>{"plan.dxf", "plan.tif"}));
        EXPECT_NE(dxf.find(".\\plan.tif\r\n"), std::string::npos);
        EXPECT_EQ(Starting(EzdxfDump(Path("plan.dxf"), dir_.string()), "IMAGE ").size(), 1u);
        // One page at the first layer's size holding both layers' rasters, the hidden one too.
        const std::vector<TiffPage> pages = ReadTiffPages(Path("plan.tif"));
        ASSERT_EQ(pages.size(), 1u);
        EXPECT_EQ(pages[0].w, 800u);
        EXPECT_EQ(pages[0].h, 1200u);
        EXPECT_EQ(pages[0].black, 200);
        EXPECT_TRUE(pages[0].px[10][10]);
        EXPECT_TRUE(pages[0].px[209][109]);
    }
}

// The DXF goes in place and then the image cannot.
BOOL FailTheImageStep(const char* from, const char* to) {
    return std::string(to).ends_with(".tif") ? FALSE : CFile::Rename(from, to);
}

TEST_F(ExportTest, EveryWriteFailureIsReportedAndLeavesNothingNew) {
    struct Case {
        const char* what;
        std::function<std::string(const std::string& dir)> prepare;  // returns the target
        std::vector<UINT> messages;
        std::vector<std::string> filesAfter;
    };
    CFileHold held;
    const std::vector<Case> cases = {
        {"the target is a folder",
         [](const std::string& dir) {
             std::filesystem::create_directory(dir + "/plan.dxf");
             return dir + "/plan.dxf";
         },
         {kMsgCannotSave},
         {"plan.dxf"}},
        {"the target's folder does not exist",
         [](const std::string& dir) { return dir + "/missing/plan.dxf"; },
         {kMsgCannotSave},
         {}},
        {"the image cannot be put in place",
         [](const std::string& dir) {
             SetReplaceFileHook(FailTheImageStep);
             return dir + "/plan.dxf";
         },
         {kMsgCannotSave},
         {}},
        {"another program holds the earlier DXF",
         [&held](const std::string& dir) {
             WriteBytes(dir + "/plan.dxf", {'o', 'l', 'd'});
             EXPECT_TRUE(held.Hold((dir + "/plan.dxf").c_str()));
             return dir + "/plan.dxf";
         },
         {kMsgCannotSave},
         {"plan.dxf"}},
        {"the image beside the target is read-only",
         [](const std::string& dir) {
             WriteBytes(dir + "/plan.tif", {'t'});
             ::chmod((dir + "/plan.tif").c_str(), 0444);
             return dir + "/plan.dxf";
         },
         {kMsgWriteProtected},
         {"plan.tif"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (const std::string& f : Files()) std::filesystem::remove_all(dir_ / f);
        boxes_.calls.clear();
        SetReplaceFileHook(nullptr);
        settings_.m_CnvParam.outputRasterImage = 1;
        CQvelDoc doc(settings_);
        BuildTwoLayers(doc);
        const std::string target = c.prepare(dir_.string());
        EXPECT_FALSE(doc.ExportDrawing(target.c_str()));
        held.Close();
        EXPECT_EQ(MessageIds(), c.messages);
        EXPECT_EQ(Files(), c.filesAfter);
        if (std::filesystem::is_directory(target)) {
            EXPECT_TRUE(std::filesystem::is_empty(target));
        }
    }
    SetReplaceFileHook(nullptr);
}

TEST_F(ExportTest, AnImageThatCannotBePutInPlaceKeepsTheEarlierDxf) {
    settings_.m_CnvParam.outputRasterImage = 1;
    const std::string target = (dir_ / "plan.dxf").string();
    WriteBytes(target, {'o', 'l', 'd'});
    SetReplaceFileHook(FailTheImageStep);
    CQvelDoc doc(settings_);
    BuildTwoLayers(doc);
    EXPECT_FALSE(doc.ExportDrawing(target.c_str()));
    EXPECT_EQ(MessageIds(), std::vector<UINT>{kMsgCannotSave});
    EXPECT_EQ(Files(), std::vector<std::string>{"plan.dxf"});
    std::ifstream in(target, std::ios::binary);
    const std::string kept((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(kept, "old");
    SetReplaceFileHook(nullptr);
}

}  // namespace

TEST_F(ExportTest, AnExistingImageIsReplacedOnlyWhenTheUserAgreesAndTheSourceNever) {
    settings_.m_CnvParam.outputRasterImage = 1;
    settings_.m_CnvParam.vectorOnly = 0;
    const std::vector<char> old = {'o', 'l', 'd'};
    WriteBytes(Path("plan.tif"), old);

    struct Case {
        int answer;
        bool written;
    };
    for (const Case c : {Case{IDNO, false}, Case{IDYES, true}}) {
        SCOPED_TRACE(c.answer);
        boxes_.calls.clear();
        boxes_.answers = {c.answer};
        CQvelDoc doc(settings_);
        BuildTwoLayers(doc);
        doc.m_nOutputMode = 1;
        EXPECT_EQ(doc.ExportDrawing(Path("plan.dxf").c_str()), c.written ? TRUE : FALSE);
        // The Save As question, then, for a refusal, what was not done.
        ASSERT_EQ(boxes_.calls.size(), c.written ? 1u : 2u);
        EXPECT_EQ(boxes_.calls[0].flags & MB_TYPEMASK, MB_YESNO);
        EXPECT_NE(boxes_.calls[0].text.find(Path("plan.tif")), std::string::npos);
        if (!c.written) {
            EXPECT_NE(boxes_.calls[1].text.find("上書きしない"), std::string::npos);
            EXPECT_EQ(ReadBytes(Path("plan.tif")), old);
            EXPECT_EQ(Files(), std::vector<std::string>{"plan.tif"});
        } else {
            EXPECT_EQ(ReadTiffPages(Path("plan.tif")).size(), 1u);
            EXPECT_EQ(Files(), (std::vector<std::string>{"plan.dxf", "plan.tif"}));
        }
    }

    // The drawing's own scan is never the image, whatever the answer; nor is its own file
    // the target.
    for (const char* target : {"scan.dxf", "scan.tif"}) {
        SCOPED_TRACE(target);
        for (const std::string& f : Files()) std::filesystem::remove(dir_ / f);
        const std::vector<char> scan = {'s', 'c', 'a', 'n'};
        WriteBytes(Path("scan.tif"), scan);
        boxes_.calls.clear();
        boxes_.answers = {IDYES, IDYES};
        CQvelDoc doc(settings_);
        BuildTwoLayers(doc);
        doc.SetPathName(Path("scan.tif").c_str(), FALSE);
        doc.m_nOutputMode = 1;
        EXPECT_FALSE(doc.ExportDrawing(Path(target).c_str()));
        EXPECT_EQ(ReadBytes(Path("scan.tif")), scan);
        EXPECT_EQ(Files(), std::vector<std::string>{"scan.tif"});
        ASSERT_EQ(boxes_.calls.size(), 1u);
        EXPECT_NE(boxes_.calls[0].text.find("元のファイル"), std::string::npos);
    }
}

TEST_F(ExportTest, AKilledExportsScratchFilesAreRemovedByTheNextExport) {
    // A process that has ended stands for the killed export.
    const pid_t child = ::fork();
    if (child == 0) ::_exit(0);
    ASSERT_GT(child, 0);
    ::waitpid(child, nullptr, 0);
    // The names the export gives its scratch files: the drawing and its image.
    const std::string stale = "TMP~vq" + std::to_string(child) + "~Ab3xYz";
    WriteBytes(Path(stale.c_str()), {'x'});
    ASSERT_EQ(OwnTempFileOwner(stale.c_str()), static_cast<long>(child));

    settings_.m_CnvParam.outputRasterImage = 1;
    settings_.m_CnvParam.vectorOnly = 0;
    for (const char* target : {"plan.piw", "plan.dxf"}) {
        SCOPED_TRACE(target);
        CQvelDoc doc(settings_);
        BuildTwoLayers(doc);
        doc.m_nOutputMode = 1;
        ASSERT_TRUE(doc.ExportDrawing(Path(target).c_str()));
        // Every scratch file made on the way has gone, the killed one's too.
        for (const std::string& f : Files())
            EXPECT_EQ(OwnTempFileOwner(f.c_str()), 0) << f;
        EXPECT_FALSE(std::filesystem::exists(Path(stale.c_str())));
    }
    EXPECT_EQ(Files(), (std::vector<std::string>{"plan.dxf", "plan.piw", "plan.tif"}));
}
