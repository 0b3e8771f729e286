/*
 * Checks the file-dialog helpers without a window: extension and filter rules, the check of a name
 * to open, previews, and the folder a dialog starts in. Files are created in a temporary directory
 * that bears the running test's name, and message boxes go to a recorder for the length of the
 * test. The preview test writes its pictures first and then counts black pixels in the scaled
 * result. The start-folder test also changes state shared by the process, namely HOME, the
 * remembered folder and the active document, and restores or clears it at the end.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/tiffpages.h"

#include "dialogs/filedlg.h"
#include "document/docfile.h"
#include "document/docengines.h"
#include "document/convdriver.h"
#include "document/document.h"
#include "document/rasterlayer.h"
#include "elements/drawtables.h"
#include "platform/msgbox.h"
#include "platform/strings.h"
#include "settings/settings.h"

namespace fs = std::filesystem;

namespace {

class FileDialogs : public ::testing::Test {
protected:
    // The code under test reads the application's settings deep down: fresh ones for
    // each test, and the ones before put back after it.
    CAppSettingsScope m_settings;
    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        m_dir = ::testing::TempDir() + "vq_filedlg_" + info->name() + "/";
        // A run that was cut short may have left files here, and the checks on missing files need
        // an empty directory.
        fs::remove_all(m_dir);
        fs::create_directories(m_dir);
        m_prev = SetMessageBoxService(&m_boxes);
    }
    void TearDown() override {
        SetMessageBoxService(m_prev);
        fs::remove_all(m_dir);
    }
    // Writes a one-byte file, enough for existence checks but no readable picture, and returns its
    // full path. The name may hold a subfolder, which has to exist already because ofstream
    // creates no directories.
    std::string Touch(const char* name) {
        std::ofstream(m_dir + name) << "x";
        return m_dir + name;
    }
    std::string m_dir;
    CMessageBoxRecorder m_boxes;
    CMessageBoxService* m_prev = nullptr;
};

// ASSERT_TRUE needs a void function, and on failure it leaves only this helper, so the calling
// test carries on.
void WriteTiff(const std::string& path, int w, int h, const std::vector<tiffpages::Box>& pages) {
    ASSERT_TRUE(tiffpages::WritePages(path, w, h, pages));
}

TEST_F(FileDialogs, ExtensionRules) {
    struct Case {
        const char* path;
        bool has;
        int match17;
    };
    // The number is the position in the open list, 0 for no match: .tif gives 1, .TIFF 2 and .rvx
    // 3. The last dot decides, so "pic.ture.rvx" matches, and a dot in a folder name is no
    // extension.
    const Case cases[] = {
        {"a/picture.TIFF", true, 2}, {"picture.tif", true, 1},  {"picture.xyz", true, 0},
        {"picture", false, 0},       {"pic.ture.rvx", true, 3}, {"x.bmp", true, 0},
        {"dir.d/name", false, 0},    {"x.jpeg", false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(FileHasExtension(c.path), c.has);
        EXPECT_EQ(MatchFileList(c.path, kOpenListLength), c.match17);
    }
    // The name that finds nothing in the open list is entry 18 once the search covers the longer
    // save list.
    EXPECT_EQ(MatchFileList("x.bmp", kSaveListLength), 18);
}

TEST_F(FileDialogs, FilterChangeRewritesTheName) {
    struct Case {
        const char* name;
        int index;
        const char* shown;
    };
    // A listed extension is swapped for the chosen filter's; an unlisted one is kept and the new
    // one added, so notes.txt becomes notes.txt.tif. An empty name turns into a pattern, while
    // filter 18 empties the pattern it is given.
    const Case cases[] = {
        {"abc.tif", 3, "abc.rvx"},   {"*.tif", 8, "*.g4"}, {"*.tif", 18, ""},
        {"scan.tif", 6, "scan.cg4"}, {"", 6, "*.cg4"},     {"notes.txt", 1, "notes.txt.tif"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(NameForFilterChange(c.name, c.index, kOpenListLength), CString(c.shown));
    }
}

TEST_F(FileDialogs, OpenNameChecks) {
    Touch("picture.TIFF");
    Touch("picture.tif");
    Touch("picture.xyz");
    struct Case {
        const char* name;
        int index;
        UINT message;
    };
    // Message 0 means accepted. The bare "picture" fails under filter 18, passes under filter 1
    // because picture.tif exists, and fails under filter 3 because there is no picture.rvx.
    const Case cases[] = {
        {"picture.xyz", 18, kMsgBadExtension},
        {"picture", 18, kMsgBadFileName},
        {"picture.TIFF", 18, 0},
        {"picture", 1, 0},
        {"picture", 3, kMsgBadFileName},
        {"missing.tif", 1, kMsgBadFileName},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(CheckOpenFileName((m_dir + c.name).c_str(), c.index), c.message);
    }
}

// Ink pixels of a preview inside a rectangle of it.
int Ink(const CPreviewImage& p, int x0, int y0, int x1, int y1) {
    // x1 and y1 are exclusive, so 50, 25, 100, 75 covers 50 x 50 pixels. Only pure black counts; a
    // grey left by scaling would lower the sum.
    int n = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) n += p.At(x, y) == 0x000000u;
    return n;
}

TEST_F(FileDialogs, PreviewOfTiffPagesAndANativeDrawing) {
    // Page 0 inks the left half, page 1 the right half of a 400 x 200 sheet.
    const std::string multi = m_dir + "multi.tif";
    // Box corners are inclusive: columns 0 to 199 are 200 wide. At a quarter of the size the
    // border between the halves falls on column 50.
    WriteTiff(multi, 400, 200, {{0, 0, 199, 199}, {200, 0, 399, 199}});
    const std::string single = m_dir + "single.tif";
    WriteTiff(single, 400, 200, {{0, 0, 99, 99}});
    EXPECT_EQ(PreviewPageCount(multi.c_str()), 2);
    EXPECT_EQ(PreviewPageCount(single.c_str()), 1);

    CPreviewImage p;
    // A 100 x 100 area: the sheet becomes 100 x 50, centred vertically (rows 25 to 74).
    ASSERT_TRUE(MakeFilePreview(multi.c_str(), 1, 100, 100, &p));
    EXPECT_EQ(p.At(75, 50), 0x000000u);
    EXPECT_EQ(p.At(25, 50), 0xFFFFFFu);
    EXPECT_EQ(p.At(75, 10), 0xFFFFFFu);  // background above the sheet
    EXPECT_EQ(Ink(p, 50, 25, 100, 75), 50 * 50);
    ASSERT_TRUE(MakeFilePreview(multi.c_str(), 0, 100, 100, &p));
    EXPECT_EQ(Ink(p, 0, 25, 50, 75), 50 * 50);
    EXPECT_EQ(Ink(p, 50, 0, 100, 100), 0);

    ASSERT_TRUE(MakeFilePreview(single.c_str(), 0, 100, 100, &p));
    // The 100 x 100 box shrinks to 25 x 25 and starts at row 25, where the centred sheet begins.
    EXPECT_EQ(Ink(p, 0, 25, 25, 50), 25 * 25);
    EXPECT_EQ(Ink(p, 25, 0, 100, 100) + Ink(p, 0, 50, 25, 100), 0);

    // The single page saved as a native drawing previews the same.
    {
        CQvelDoc doc;
        // Declared after the document so that it is destroyed first, while the document it was
        // given still exists.
        const CDocEngineScope bound(doc);
        doc.m_pLayers = std::make_unique<CRasterLayer[]>(1);
        doc.m_nLayerCount = 1;
        ASSERT_EQ(LoadLayerPage(doc.m_pLayers[0], single.c_str(), 0), 1);
        doc.m_dDpiX = doc.m_dDpiY = 200;
        doc.UpdateDotsPerMm();
        ASSERT_TRUE(doc.SaveRvx((m_dir + "drawing.rvx").c_str()));
        doc.OnCloseDocument();
    }
    // A second image, because p still holds the preview of single.tif for the comparison.
    CPreviewImage native;
    ASSERT_TRUE(MakeFilePreview((m_dir + "drawing.rvx").c_str(), 0, 100, 100, &native));
    EXPECT_EQ(native.pixels, p.pixels);
}

TEST_F(FileDialogs, PreviewOfWhatIsNoDrawingIsTheBackground) {
    CPreviewImage p;
    EXPECT_FALSE(MakeFilePreview(Touch("notes.txt").c_str(), 0, 20, 10, &p));
    // A failed preview still fills the buffer, here 20 x 10 = 200 pixels. The size is asserted
    // first so that At has a pixel to read.
    ASSERT_EQ(p.pixels.size(), 200u);
    EXPECT_EQ(p.At(5, 5), 0xFFFFFFu);
    EXPECT_FALSE(MakeFilePreview((m_dir + "missing.tif").c_str(), 0, 20, 10, &p));
}

}  // namespace

// Where the file dialogs start: the folder they are given when it is set and exists (the
// root stands for an unset work folder), else the folder last used in the session, else
// the active document's folder, else home.
namespace {
// Active takes no argument, so the test tells it through this variable which document to report.
CQvelDoc* g_active = nullptr;
CQvelDoc* Active() { return g_active; }
}  // namespace

TEST_F(FileDialogs, DialogsStartWhereTheUserLastWorked) {
    fs::create_directories(m_dir + "work");
    fs::create_directories(m_dir + "scans");
    fs::create_directories(m_dir + "drawings");
    fs::create_directories(m_dir + "home");
    const std::string scan = Touch("scans/a.tif");
    const std::string home = m_dir + "home";
    const char* oldHome = std::getenv("HOME");
    // Copied before setenv, which may invalidate the pointer from getenv; afterwards oldHome only
    // tells whether HOME was set.
    const std::string savedHome = oldHome ? oldHome : "";
    setenv("HOME", home.c_str(), 1);
    CQvelDoc doc;
    doc.SetPathName((m_dir + "drawings/plan.rvx").c_str(), FALSE);
    CCommandUiScope ui;
    ui.Ui().activeDocument = Active;
    ForgetFileFolders();

    const std::string work = m_dir + "work";
    struct Case {
        const char* step;
        std::string remember;  // a path opened, saved or chosen before, or none
        bool active;           // a document is active
        std::string given;
        std::string start;
    } cases[] = {
        {"nothing known: home", "", false, "/", home},
        {"an empty start: home", "", false, "", home},
        {"the active drawing's folder", "", true, "/", m_dir + "drawings"},
        {"the work folder when set", "", true, work + "/", work},
        {"a proposed file's folder", "", false, m_dir + "drawings/new*.tif", m_dir + "drawings"},
        {"a file opened: its folder", scan, true, "/", m_dir + "scans"},
        {"the new drawing's proposal", "", true, "/*.tif", m_dir + "scans"},
        {"a work folder that is gone", "", true, m_dir + "gone/", m_dir + "scans"},
        {"a folder chosen: itself", work, true, "", work},
        {"a path that is gone is no folder", m_dir + "gone/x.tif", true, "", work},
    };
    // Order matters, because the remembered folder carries over: scans/a.tif sets scans, which the
    // next two cases still get, and choosing work then replaces it. The vanished path in the last
    // case leaves work in place.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.step);
        if (!c.remember.empty()) RememberFileFolder(CString(c.remember.c_str()));
        g_active = c.active ? &doc : nullptr;
        EXPECT_EQ(FileDialogFolder(CString(c.given.c_str())), CString(c.start.c_str()));
    }
    ForgetFileFolders();
    EXPECT_TRUE(LastFileFolder().IsEmpty());
    // The document ends with this test, so the pointer must not outlive it.
    g_active = nullptr;
    if (oldHome)
        setenv("HOME", savedHome.c_str(), 1);
    else
        unsetenv("HOME");
}
