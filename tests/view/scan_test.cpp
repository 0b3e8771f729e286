// 新規スキャン without windows: the paper a page is given, the dialogs it passes through,
// the drawing it becomes, and what a missing or failing scanner and a stop leave behind.
#include <gtest/gtest.h>

#include <unistd.h>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "dialogs/settingsdlg.h"
#include "document/appcore.h"
#include "document/dlgservice.h"
#include "document/docfile.h"
#include "document/convdriver.h"
#include "document/document.h"
#include "platform/msgbox.h"
#include "rastkit/rastkit.h"
#include "settings/settings.h"
#include "settings/units.h"
#include "support/fakescanner.h"
#include "view/frame.h"
#include "view/scan.h"

namespace {

namespace fs = std::filesystem;
using fakescan::FakeScanner;

// A page has to be smaller than the paper on both sides: 297 x 210 moves up from A4 to code 7, B4,
// and 1028 x 1456 moves from B0 to custom, code 12. Among the papers that hold it, the one with
// the least paper left over is expected. Orientation is 0 for portrait and 1 for landscape, and a
// square page counts as landscape.
TEST(ScanPaper, SmallestHoldingPaperWithTheSmallerSurplus) {
    const struct {
        int w, h;
        int paper, orientation;
    } cases[] = {
        {253, 355, 7, 0},     // B4: A3 would leave more paper over
        {297, 210, 7, 1},     // A4's own size does not fit A4
        {200, 140, 0, 1},     // A5 wastes less than B5
        {100, 100, 0, 1},     // square: landscape
        {800, 1000, 5, 0},    // A0 wastes less than B0
        {1200, 900, 11, 1},   // only B0 holds it
        {1500, 1100, 12, 1},  // larger than B0: custom
        {1028, 1456, 12, 0},  // exactly B0 is not inside B0
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + " x " + std::to_string(c.h));
        // Starting from -1, which is neither orientation, makes a call that leaves the result
        // unwritten fail the check below.
        int orientation = -1;
        EXPECT_EQ(ChooseScanPaper(c.w, c.h, &orientation), c.paper);
        EXPECT_EQ(orientation, c.orientation);
    }
}

// Both limits belong to the accepted range: 30.0 and 2000.0 are kept, while 29.9 and 2000.1 give
// way to the requested 300. A dpi of 0, as on a page whose scanner tells no resolution, takes the
// same way out.
TEST(ScanPaper, ResolutionOutsideThirtyToTwoThousandFallsBackToTheOneAskedFor) {
    CScanPage p;
    p.requestedDpi = 300;
    for (double dpi : {0.0, 29.9, 2000.1, 4800.0}) {
        p.dpi = dpi;
        EXPECT_EQ(ScanPageResolution(p), 300) << dpi;
    }
    for (double dpi : {30.0, 400.0, 2000.0}) {
        p.dpi = dpi;
        EXPECT_EQ(ScanPageResolution(p), dpi);
    }
}

// The drawings and the dialogs of a program without windows.
class ScanHost : public CFrameHost, public CDialogService {
public:
    // Host and dialog service are one object, so the forms a command runs and the new-document
    // question a drawing asks end up in the same records.
    CDialogService* Dialogs() override { return this; }
    // The call is counted before the drawing has its say, so a refused drawing shows as newCalls
    // going up while docs stays the same. A refused one is destroyed on return, and active keeps
    // pointing at the drawing before it.
    void FileNew() override {
        auto doc = std::make_unique<CQvelDoc>();
        doc->SetDialogs(this);
        ++newCalls;
        if (!doc->OnNewDocument()) return;
        docs.push_back(std::move(doc));
        active = docs.back().get();
    }
    // docs owns the drawings and active merely points into it, so active has to be set anew after
    // the erase: to the newest one left, or to null when none is.
    void FileClose() override {
        for (auto it = docs.begin(); it != docs.end(); ++it)
            if (it->get() == active) {
                docs.erase(it);
                break;
            }
        active = docs.empty() ? nullptr : docs.back().get();
    }
    // Stands for the user in the new-document dialog: it may change the values it is given, and
    // FALSE means cancel. With no function set, the dialog counts as cancelled too.
    std::function<BOOL(CNewDocumentValues&)> newDocument;
    std::optional<CNewDocumentValues> NewDocument(const CNewDocumentValues& v) override {
        CNewDocumentValues answer = v;
        if (!newDocument || !newDocument(answer)) return {};
        return answer;
    }
    // Each title is logged before the kind of form is looked at, so an empty dialogs list proves
    // that no form was run. A form of any other kind is answered with IDCANCEL.
    int RunForm(CDialogModel& model) override {
        dialogs.push_back(model.Title());
        if (auto* scan = dynamic_cast<CDlgNewScan*>(&model)) {
            // Read before scanDpi overwrites it, so that a test can tell the value the command
            // proposed from the one typed in.
            presetDpi = scan->m_dDpi;
            if (scanDpi > 0) scan->m_dDpi = scanDpi;
            return scanAnswer;
        }
        if (auto* pick = dynamic_cast<CDlgSelectScanner*>(&model)) {
            pick->m_nChoice = pickChoice;
            return IDOK;
        }
        return IDCANCEL;
    }
    void FileOpen() override {}
    void OpenRecentFile(int) override {}
    void CloseAll() override {}
    void Print(BOOL) override {}
    void PrintSetup() override {}
    void PageSetup() override {}
    void BackupSave() override {}
    void BackupRestore() override {}
    BOOL CanBackupSave() override { return FALSE; }
    void Exit() override {}
    void CascadeWindows() override {}
    void TileWindows() override {}
    void About() override {}
    BOOL IsStatusBarVisible() const override { return TRUE; }
    void ToggleStatusBar() override {}
    void RefreshFrame() override {}
    CScanning* Scanning() override { return &scanning; }

    std::vector<std::unique_ptr<CQvelDoc>> docs;
    CQvelDoc* active = nullptr;
    std::vector<std::string> dialogs;
    int newCalls = 0;
    int scanAnswer = IDOK;
    double scanDpi = 0;  // typed into the new-scan dialog, 0: left as preset
    double presetDpi = 0;
    int pickChoice = 0;
    CScanning scanning;
};

// The command state takes the active document through a plain function, which cannot carry a
// pointer to the fixture, so the host is reached through this global. SetUp sets it and TearDown
// clears it.
ScanHost* g_host = nullptr;
CQvelDoc* ActiveOfHost() { return g_host ? g_host->active : nullptr; }

class NewScanTest : public ::testing::Test {
protected:
    // The code under test reads the application's settings deep down: fresh ones for
    // each test, and the ones before put back after it.
    CAppSettingsScope m_settings;
    void SetUp() override {
        // The process id and the test's name in the folder's name keep test programs running side
        // by side out of each other's files.
        dir = fs::path(::testing::TempDir()) /
              ("vq_scan_" + std::to_string(::getpid()) + "_" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir / "config");
        // Set before InitSettingsPaths, so that the paths are worked out with the test's own
        // folder in place.
        setenv("XDG_CONFIG_HOME", (dir / "config").c_str(), 1);
        InitSettingsPaths(AppSettings());
        ASSERT_TRUE(PrepareTempFolder());
        commandUi.Ui().startupNewDone = TRUE;
        g_host = &host;
        commandUi.Ui().activeDocument = &ActiveOfHost;
        prevBoxes = SetMessageBoxService(&boxes);
        host.scanning.scanner = &scanner;
        // The offered values are kept before the answer is given, so they can be checked after a
        // cancel as well. newAnswer is read at call time, so a test may change it between two
        // scans.
        host.newDocument = [this](CNewDocumentValues& v) {
            offered = v;
            ++newDialogs;
            return newAnswer;
        };
        ctx.host = &host;
    }
    void TearDown() override {
        // The drawings go first, while the message box recorder, the host pointer and the
        // temporary folder they may use are still there.
        host.docs.clear();
        SetMessageBoxService(prevBoxes);
        g_host = nullptr;
        ReleaseTempFolder();
        unsetenv("XDG_CONFIG_HOME");
        fs::remove_all(dir);
    }

    fs::path dir;
    ScanHost host;
    FakeScanner scanner;
    CMessageBoxRecorder boxes;
    CCmdContext ctx;
    CCommandUiScope commandUi;
    CNewDocumentValues offered;
    int newDialogs = 0;
    BOOL newAnswer = TRUE;

private:
    CMessageBoxService* prevBoxes = nullptr;
};

// Lines every 97 columns and 89 rows, starting off the edge, plus a solid block at the lower right
// that needs a page larger than 1500 x 2500. The pattern is not symmetric: on a page 2000 wide,
// black column 3 mirrors to 1996, which is not a line column, so a flipped or inverted copy shows
// up.
bool Ink(int x, int y) { return (x % 97 == 3) || (y % 89 == 5) || (x > 1500 && y > 2500); }

TEST_F(NewScanTest, PageBecomesANewDrawingOnThePaperThatHoldsIt) {
    // 2000 x 2800 pixels at 200 dpi: 253 x 355 whole millimetres, portrait B4.
    scanner.page = fakescan::MakePage(2000, 2800, 200, Ink);
    host.Settings().m_dDefaultResolution = 400;
    // A copy, compared at the end: the paper chosen for the page must not become the default for
    // later drawings.
    const CPaperSettings before = host.Settings().m_PaperSettings;
    OnNewScan(ctx);
    EXPECT_EQ(scanner.askedDpi, 400);
    // The scanner was asked for 400 but delivered 200, and the dialog must start from what the
    // page really has.
    EXPECT_EQ(host.presetDpi, 200);
    ASSERT_EQ(newDialogs, 1);
    EXPECT_EQ(offered.dpi, 200);
    EXPECT_EQ(offered.paper, 7);
    EXPECT_EQ(offered.orientation, 0);
    int pw = 0, ph = 0;
    // Turns the paper code and orientation back into millimetres: 257 x 364, larger than the
    // page's 253 x 355 on both sides.
    NewDocumentPage(offered, &pw, &ph);
    EXPECT_EQ(pw, 257);
    EXPECT_EQ(ph, 364);

    ASSERT_EQ(host.docs.size(), 1u);
    CQvelDoc* doc = host.active;
    ASSERT_NE(doc, nullptr);
    const rastImage img = doc->ActiveLayer()->m_hRaster;
    ASSERT_NE(img, nullptr);
    EXPECT_EQ(rastGetImageWidth(img), 2000);
    EXPECT_EQ(rastGetImageHeight(img), 2800);
    EXPECT_EQ(rastGetImageRowDPI(img), 200);
    // Mismatches are summed so that a bad image gives one failure instead of thousands. Every
    // third row is enough, since 3 does not divide 89 and the horizontal lines are still met, at
    // row 183 for instance.
    int wrong = 0;
    for (int y = 0; y < 2800; y += 3)
        for (int x = 0; x < 2000; ++x) wrong += (rastPixelIsBlack(img, x, y) != 0) != Ink(x, y);
    EXPECT_EQ(wrong, 0);
    // The scan file is removed afterwards, so the drawing holds the sole copy of the page and has
    // to count as unsaved.
    EXPECT_EQ(doc->IsModified(), kDocModified);
    EXPECT_TRUE(boxes.calls.empty());

    // The defaults are as they were, and the scan file is gone.
    EXPECT_EQ(host.Settings().m_dDefaultResolution, 400);
    EXPECT_EQ(host.Settings().m_PaperSettings, before);
    EXPECT_EQ(NewDocMode(), 0);
    EXPECT_FALSE(fs::exists(ScanFilePath()));
}

TEST_F(NewScanTest, ResolutionTypedInTheDialogIsTheDrawings) {
    scanner.page = fakescan::MakePage(600, 300, 0, Ink);  // the scanner tells no resolution
    host.Settings().m_dDefaultResolution = 200;
    // The page tells 0 dpi, so the dialog is preset with the 200 asked for; the 300 typed over it
    // must then reach the offer, the image and the document.
    host.scanDpi = 300;
    OnNewScan(ctx);
    EXPECT_EQ(host.presetDpi, 200);
    ASSERT_NE(host.active, nullptr);
    EXPECT_EQ(offered.dpi, 300);
    EXPECT_EQ(rastGetImageRowDPI(host.active->ActiveLayer()->m_hRaster), 300);
    EXPECT_EQ(host.active->m_dDpiX, 300);
    // 600 x 300 pixels at 300 dpi: 50 x 25 mm, landscape A5.
    EXPECT_EQ(offered.paper, 0);
    EXPECT_EQ(offered.orientation, 1);
}

TEST_F(NewScanTest, CustomPaperTakesThePagesOwnSidesInBothOrientations) {
    // Drawings of the first pass stay open in the second; active is then the newer one, so the
    // checks below see the right drawing.
    for (bool tall : {false, true}) {
        SCOPED_TRACE(tall ? "portrait" : "landscape");
        // 1800 x 1300 pixels at 30 dpi: 1523 x 1100 mm, more than B0.
        scanner.page = fakescan::MakePage(tall ? 1300 : 1800, tall ? 1800 : 1300, 30,
                                          [](int, int) { return false; });
        OnNewScan(ctx);
        // The checks after this make sense for custom paper alone, where the sides come from the
        // page and not from a table.
        ASSERT_EQ(offered.paper, 12);
        int pw = 0, ph = 0;
        NewDocumentPage(offered, &pw, &ph);
        EXPECT_EQ(pw, tall ? 1100 : 1523);
        EXPECT_EQ(ph, tall ? 1523 : 1100);
        ASSERT_NE(host.active, nullptr);
        EXPECT_EQ(host.active->m_sizePaper.cx, pw);
        EXPECT_EQ(host.active->m_sizePaper.cy, ph);
    }
}

TEST_F(NewScanTest, CancelInEitherDialogLeavesNoDrawingAndNoFile) {
    scanner.page = fakescan::MakePage(300, 200, 200, Ink);
    host.scanAnswer = IDCANCEL;
    OnNewScan(ctx);
    // Cancelled in the scan dialog, the command must stop before it asks the host for a drawing.
    EXPECT_EQ(host.newCalls, 0);
    EXPECT_FALSE(fs::exists(ScanFilePath()));

    host.scanAnswer = IDOK;
    newAnswer = FALSE;
    const CPaperSettings before = host.Settings().m_PaperSettings;
    OnNewScan(ctx);
    // This time the host was asked, and the drawing was refused inside FileNew: one call, no
    // document.
    EXPECT_EQ(host.newCalls, 1);
    EXPECT_TRUE(host.docs.empty());
    EXPECT_EQ(host.Settings().m_PaperSettings, before);
    // The mode has to be back at 0 after a refusal just as after a finished scan, or it would
    // still be set when the next drawing is made.
    EXPECT_EQ(NewDocMode(), 0);
    EXPECT_FALSE(fs::exists(ScanFilePath()));
    EXPECT_TRUE(boxes.calls.empty());
}

TEST_F(NewScanTest, MissingFailingAndStoppedScansSayWhatHappenedAndMakeNothing) {
    // An open drawing stays as it is whatever the scan does.
    host.FileNew();
    ASSERT_EQ(host.docs.size(), 1u);
    CQvelDoc* open = host.active;
    const struct {
        ScanResult result;
        const char* message;  // the start of the text, null: no message
    } cases[] = {
        {ScanResult::NoSource, "Unable to open default Data Source."},
        {ScanResult::Failed, "スキャナから画像を取り込めませんでした。"},
        {ScanResult::Cancelled, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.result));
        boxes.calls.clear();
        host.dialogs.clear();
        scanner.result = c.result;
        scanner.error = "the scanner's own words";
        OnNewScan(ctx);
        EXPECT_TRUE(host.dialogs.empty());
        EXPECT_EQ(host.docs.size(), 1u);
        EXPECT_EQ(host.active, open);
        if (!c.message) {
            EXPECT_TRUE(boxes.calls.empty());
            continue;
        }
        ASSERT_EQ(boxes.calls.size(), 1u);
        // Searching backwards from position 0 can match at the start alone, so this tests that the
        // text begins with the message.
        EXPECT_EQ(boxes.calls[0].text.rfind(c.message, 0), 0u) << boxes.calls[0].text;
        EXPECT_NE(boxes.calls[0].text.find("the scanner's own words"), std::string::npos);
        EXPECT_EQ(boxes.calls[0].flags & MB_ICONMASK, MB_ICONERROR);
    }
}

// Step's answer says whether to go on. With stopAt at 50, 25 continues and 50 stops; the preset
// 1000 lies above any percentage, so the scan runs through.
class StoppingProgress : public CScanProgressUi {
public:
    void Begin() override { log += "begin "; }
    bool Step(int percent) override {
        log += std::to_string(percent) + " ";
        return percent < stopAt;
    }
    void End() override { log += "end"; }
    std::string log;
    int stopAt = 1000;
};

TEST_F(NewScanTest, ProgressWindowFollowsTheScanAndItsStopEndsTheCommand) {
    scanner.page = fakescan::MakePage(300, 200, 200, Ink);
    StoppingProgress ui;
    host.scanning.progress = &ui;
    ui.stopAt = 50;
    OnNewScan(ctx);
    // The step that asks for the stop is the last one, and End still follows, so the progress
    // window is closed on this path too.
    EXPECT_EQ(ui.log, "begin 25 50 end");
    EXPECT_TRUE(host.dialogs.empty());
    EXPECT_EQ(host.newCalls, 0);
    EXPECT_TRUE(boxes.calls.empty());

    // The second run uses the same host and scanner, which shows that a stop leaves nothing behind
    // to hinder the next scan.
    ui.log.clear();
    ui.stopAt = 1000;
    OnNewScan(ctx);
    EXPECT_EQ(ui.log, "begin 25 50 75 100 end");
    EXPECT_EQ(host.docs.size(), 1u);
}

TEST_F(NewScanTest, ChosenScannerIsTheOneTheNextScanUses) {
    // With no scanner to list, the user gets a message box and no empty choice dialog.
    scanner.sources = {};
    OnSelectScanner(ctx);
    ASSERT_EQ(boxes.calls.size(), 1u);
    EXPECT_TRUE(host.dialogs.empty());

    scanner.sources = {{"pnm:0", "Noname PNM (pnm:0)"}, {"test:1", "Noname tester (test:1)"}};
    host.pickChoice = 1;
    OnSelectScanner(ctx);
    ASSERT_EQ(host.dialogs.size(), 1u);
    EXPECT_EQ(host.dialogs[0], "スキャナ指定");
    // What is kept is the source's identifier, the first of the pair, and not the label shown in
    // the list; the next scan passes it on to the scanner.
    EXPECT_EQ(host.scanning.sourceName, "test:1");
    scanner.page = fakescan::MakePage(30, 20, 200, Ink);
    OnNewScan(ctx);
    EXPECT_EQ(scanner.askedSource, "test:1");

    // Both commands follow whether scanners can be used at all.
    EXPECT_TRUE(UpdateCommand(kCmdNewScan, ctx).enabled);
    scanner.available = false;
    EXPECT_FALSE(UpdateCommand(kCmdNewScan, ctx).enabled);
    EXPECT_FALSE(UpdateCommand(kCmdSelectScanner, ctx).enabled);
    // A window without a scanner offers neither.
    scanner.available = true;
    host.scanning.scanner = nullptr;
    boxes.calls.clear();
    // The fake scanner still exists but is no longer attached, so an unchanged count shows that
    // neither command reached it. Both are called directly here, past their disabled state, and
    // must return without a message.
    const int scans = scanner.scans;
    EXPECT_FALSE(UpdateCommand(kCmdNewScan, ctx).enabled);
    OnNewScan(ctx);
    OnSelectScanner(ctx);
    EXPECT_EQ(scanner.scans, scans);
    EXPECT_TRUE(boxes.calls.empty());
}

}  // namespace
