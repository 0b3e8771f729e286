// 新規スキャン from the menu of the real main window (offscreen), with SANE scanning a
// picture file through its file-reading backend: the forms it shows, the drawing it
// makes, and what a stop, a failing scanner and no scanner at all leave behind.
#include <gtest/gtest.h>

#include <filesystem>

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QProgressDialog>
#include <QTimer>

#include "app/mainframe.h"
#include "app_fixture.h"
#include "document/appcore.h"
#include "document/convdriver.h"
#include "document/document.h"
#include "platform/sanescanner.h"
#include "rastkit/rastkit.h"
#include "support/saneconf.h"
#include "ui/childframe.h"
#include "ui/dialogform.h"
#include "view/scan.h"

namespace apptest {
namespace {

class ScanInFrameTest : public AppTest {
protected:
    void SetUp() override {
        AppTest::SetUp();
        // Documents made outside a main window are past the start-up call too.
        CommandUi().startupNewDone = TRUE;
        ASSERT_TRUE(PrepareTempFolder());
        saneconf::Configure({"pnm"});
        pagePath = Path("page.pgm");
        ASSERT_TRUE(saneconf::WritePnm(pagePath, page, 5));
        sane.presets = {{"filename", pagePath}};
    }
    void TearDown() override {
        ReleaseTempFolder();
        AppTest::TearDown();
    }
    // Runs the command, answering every form with OK (after noting its title and its
    // resolution field) and stopping the progress window when asked to.
    void RunScan(CMainFrame& frame, bool stop = false) {
        QTimer answer;
        answer.setInterval(0);
        QObject::connect(&answer, &QTimer::timeout, [&] {
            QWidget* w = QApplication::activeModalWidget();
            if (auto* progress = qobject_cast<QProgressDialog*>(w)) {
                sawProgress = true;
                if (stop) progress->cancel();
                return;
            }
            auto* form = qobject_cast<CDialogForm*>(w);
            if (!form) return;
            forms << form->windowTitle();
            if (auto* e = qobject_cast<QLineEdit*>(form->fieldWidget(3501))) scanDpi = e->text();
            form->confirm(IDOK);
        });
        answer.start();
        frame.refreshCommands();
        ASSERT_TRUE(frame.action(kCmdNewScan)->isEnabled());
        frame.action(kCmdNewScan)->trigger();
        answer.stop();
    }

    saneconf::Page page;
    std::string pagePath;
    CSaneScanner sane;
    QStringList forms;
    QString scanDpi;
    bool sawProgress = false;
};

TEST_F(ScanInFrameTest, ScannedPageBecomesADrawingPixelForPixel) {
    CMainFrame frame(AppSettings());
    frame.Scanning()->scanner = &sane;
    ASSERT_EQ(frame.action(kCmdNewScan)->text(), QString::fromUtf8("新規スキャン..."));
    AppSettings().m_dDefaultResolution = 300;
    RunScan(frame);
    EXPECT_TRUE(sawProgress);
    ASSERT_EQ(forms, (QStringList{QString::fromUtf8("新規ｽｷｬﾝ"), QString::fromUtf8("新規作成")}));
    EXPECT_EQ(scanDpi.toDouble(), 300);
    ASSERT_EQ(frame.children().size(), 1);
    CQvelDoc* doc = frame.activeChild()->document();
    const rastImage img = doc->ActiveLayer()->m_hRaster;
    ASSERT_NE(img, nullptr);
    ASSERT_EQ(rastGetImageWidth(img), page.width);
    ASSERT_EQ(rastGetImageHeight(img), page.height);
    EXPECT_EQ(rastGetImageRowDPI(img), 300);
    EXPECT_EQ(doc->m_dDpiX, 300);
    // 203 x 157 pixels at 300 dpi: 17 x 13 mm, landscape A5.
    EXPECT_EQ(doc->m_nPaper, 0);
    EXPECT_EQ(doc->m_nOrientation, 1);
    int wrong = 0;
    for (int y = 0; y < page.height; ++y)
        for (int x = 0; x < page.width; ++x)
            wrong += (rastPixelIsBlack(img, x, y) != 0) != page.Black(x, y);
    EXPECT_EQ(wrong, 0);
    EXPECT_TRUE(boxes.calls.empty());
    EXPECT_EQ(AppSettings().m_dDefaultResolution, 300);
}

TEST_F(ScanInFrameTest, StopInTheMiddleOrAFailingScannerLosesNothingOpen) {
    // A page of many reads, so that the stop comes with most of it still to come.
    saneconf::Page big;
    big.width = 1600;
    big.height = 1200;
    ASSERT_TRUE(saneconf::WritePnm(pagePath, big, 5));
    const std::string sheet = Path("open.tif");
    ASSERT_TRUE(WriteG4(sheet, 300, 200, 200, [](int x, int y) { return x == y; }));
    CMainFrame frame(AppSettings());
    frame.Scanning()->scanner = &sane;
    ASSERT_TRUE(frame.openFile(QString::fromStdString(sheet)));
    CQvelDoc* open = frame.activeChild()->document();

    RunScan(frame, true);
    EXPECT_TRUE(sawProgress);
    EXPECT_TRUE(forms.isEmpty());
    EXPECT_TRUE(boxes.calls.empty());
    EXPECT_EQ(frame.children().size(), 1);
    EXPECT_FALSE(std::filesystem::exists(ScanFilePath()));

    sane.presets = {{"filename", pagePath}, {"status", "no"}, {"status-ioerror", "yes"}};
    RunScan(frame);
    EXPECT_TRUE(forms.isEmpty());
    ASSERT_EQ(boxes.calls.size(), 1u);
    EXPECT_EQ(boxes.calls[0].text.rfind("スキャナから画像を取り込めませんでした。", 0), 0u);
    ASSERT_EQ(frame.children().size(), 1);
    EXPECT_EQ(frame.activeChild()->document(), open);
    const rastImage img = open->ActiveLayer()->m_hRaster;
    EXPECT_EQ(rastGetImageWidth(img), 300);
    EXPECT_EQ(rastPixelIsBlack(img, 50, 50), 1);
    EXPECT_EQ(rastPixelIsBlack(img, 50, 60), 0);
}

TEST_F(ScanInFrameTest, WithoutAnyScannerTheCommandSaysSoAndTheProgramGoesOn) {
    saneconf::Configure({});
    CMainFrame frame(AppSettings());  // the program's own SANE scanner
    RunScan(frame);
    ASSERT_EQ(boxes.calls.size(), 1u);
    EXPECT_EQ(boxes.calls[0].text.rfind("Unable to open default Data Source.", 0), 0u);
    EXPECT_TRUE(forms.isEmpty());
    EXPECT_TRUE(frame.children().isEmpty());
    // Choosing a scanner says the same; both commands stay on for a scanner plugged in.
    frame.action(kCmdSelectScanner)->trigger();
    EXPECT_EQ(boxes.calls.size(), 2u);
    frame.refreshCommands();
    EXPECT_TRUE(frame.action(kCmdNewScan)->isEnabled());
    EXPECT_TRUE(frame.action(kCmdSelectScanner)->isEnabled());
}

}  // namespace
}  // namespace apptest
