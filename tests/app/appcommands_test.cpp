// The application's commands in a real main window, offscreen: the temporary save and
// restore through the menu actions, dropped files, the page set-up dialog in inches and
// the help command without a help file.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <optional>

#include <QAction>
#include <QApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QDropEvent>
#include <QFileDialog>
#include <QInputDialog>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMimeData>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTimer>
#include <QUrl>

#include "app/mainframe.h"
#include "app_fixture.h"
#include "dialogs/settingsdlg.h"
#include "document/appcore.h"
#include "document/backup.h"
#include "document/docengines.h"
#include "document/convdriver.h"
#include "document/document.h"
#include "raster/reditctx.h"
#include "rastkit/rastkit.h"
#include "support/answerdialogs.h"
#include "ui/childframe.h"
#include "ui/filepreview.h"
#include "ui/outputhooks.h"
#include "ui/tooldialogs.h"
#include "dialogs/cnvdlg.h"
#include "document/docfile.h"
#include "ui/pagesetupdlg.h"

namespace apptest {
namespace {

bool Ink(int x, int y) { return x >= 50 && x < 150 && y >= 40 && y < 90; }

class AppCommandsTest : public AppTest {
protected:
    void SetUp() override {
        AppTest::SetUp();
        // Documents made outside a main window are past the start-up call too.
        CommandUi().startupNewDone = TRUE;
    }
    std::string Sheet(const char* name) {
        const std::string path = Path(name);
        EXPECT_TRUE(WriteG4(path, 300, 200, 200, Ink));
        return path;
    }
    static void Trigger(CMainFrame& frame, UINT id) {
        frame.refreshCommands();
        ASSERT_TRUE(frame.action(id)->isEnabled()) << id;
        frame.action(id)->trigger();
    }
};

// Three layers from one: the layer copied twice, so that the drawing has layers to hide.
void GiveThreeLayers(CQvelDoc* doc) {
    const CDocEngineScope bound(*doc);
    double w = 0, h = 0;
    doc->m_pLayers[0].GetSize(&w, &h);
    auto layers = std::make_unique<CRasterLayer[]>(3);
    layers[0] = std::move(doc->m_pLayers[0]);
    for (int i = 1; i < 3; ++i) {
        ASSERT_EQ(layers[i].CreateRaster(w, h, doc->m_dDpiX, doc->m_dDpiY), 1);
        layers[i].SetName(("LAYER" + std::to_string(i + 1)).c_str());
    }
    doc->m_pLayers = std::move(layers);
    doc->m_nLayerCount = 3;
}

TEST_F(AppCommandsTest, BackupThroughTheMenuBringsBackEveryWindowWithItsState) {
    const std::string a = Sheet("a.tif"), b = Sheet("b.tif");
    {
        CMainFrame frame(AppSettings());
        frame.refreshCommands();
        EXPECT_FALSE(frame.action(kCmdBackupSave)->isEnabled());  // nothing to save
        EXPECT_FALSE(frame.action(kCmdBackupRestore)->isEnabled());
        ASSERT_TRUE(frame.openFile(QString::fromStdString(a)));
        ASSERT_TRUE(frame.openFile(QString::fromStdString(b)));
        CQvelDoc* da = frame.children()[0]->document();
        GiveThreeLayers(da);
        da->m_nActiveLayer = 2;
        da->m_pLayers[1].m_bVisible = 0;
        *da->GetShowGuideFlag() = 0;
        da->SetModifiedFlag(kDocModified);
        frame.children()[1]->document()->SetModifiedFlag(kDocRasterOnly);
        boxes.answers = {IDOK, IDOK};
        Trigger(frame, kCmdBackupSave);
        ASSERT_EQ(boxes.calls.size(), 2u);
        EXPECT_EQ(boxes.calls[1].id, 50215u);
        EXPECT_EQ(frame.children()[0]->documentTitle(), QStringLiteral("a.tif*"));
    }  // the windows go without their close prompts, as in a crash
    boxes.calls.clear();
    CMainFrame frame(AppSettings());
    Trigger(frame, kCmdBackupRestore);
    EXPECT_TRUE(boxes.calls.empty());
    const QList<CChildFrame*> children = frame.children();
    ASSERT_EQ(children.size(), 2);
    EXPECT_EQ(frame.activeChild(), children[1]);
    const CQvelDoc* ra = children[0]->document();
    EXPECT_EQ(ra->GetPathName(), CString(a.c_str()));
    EXPECT_EQ(children[0]->documentTitle(), QStringLiteral("a.tif*"));
    EXPECT_EQ(ra->m_nLayerCount, 3);
    EXPECT_EQ(ra->m_nActiveLayer, 2);
    EXPECT_EQ(ra->m_pLayers[0].m_bVisible, 1);
    EXPECT_EQ(ra->m_pLayers[1].m_bVisible, 0);
    EXPECT_EQ(ra->m_pLayers[2].m_bVisible, 1);
    EXPECT_EQ(*children[0]->document()->GetShowGuideFlag(), 0);
    EXPECT_EQ(children[1]->document()->GetPathName(), CString(b.c_str()));
    EXPECT_EQ(children[1]->document()->IsModified(), kDocRasterOnly);
    EXPECT_EQ(*children[1]->document()->GetShowGuideFlag(), 1);
    // Asked to open a restored drawing's file, the window comes forward: no second copy.
    ASSERT_TRUE(frame.openFile(QString::fromStdString(a)));
    EXPECT_EQ(frame.children().size(), 2);
    EXPECT_EQ(frame.activeChild(), children[0]);
}

TEST_F(AppCommandsTest, DroppedFilesOpenInTheirOwnWindows) {
    const std::string a = Sheet("a.tif"), b = Sheet("b.tif");
    CMainFrame frame(AppSettings());
    frame.setAcceptDrops(true);
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(QString::fromStdString(a)),
                  QUrl::fromLocalFile(QString::fromStdString(b)),
                  QUrl(QStringLiteral("https://example.invalid/c.tif"))});
    // Straight to the window, as the platform's drag hands it over (the application's own
    // dispatch wants a drag in progress).
    QObject* target = &frame;
    QDragEnterEvent enter(QPoint(100, 100), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    target->event(&enter);
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(100, 100), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    target->event(&drop);
    EXPECT_TRUE(drop.isAccepted());
    QApplication::processEvents();
    ASSERT_EQ(frame.children().size(), 2);
    EXPECT_EQ(frame.children()[1]->document()->GetPathName(), CString(b.c_str()));
    EXPECT_TRUE(boxes.calls.empty());
}

TEST_F(AppCommandsTest, PageSetupInInchesStoresMillimetres) {
    const std::string a = Sheet("a.tif");
    CMainFrame frame(AppSettings());
    ASSERT_TRUE(frame.openFile(QString::fromStdString(a)));
    CQvelDoc* doc = frame.activeChild()->document();
    doc->m_dMargin[0] = 12.7;
    AppSettings().m_nDisplayUnit = 3;
    const int resets = doc->m_nViewResets;
    struct Seen {
        double margin = 0, width = 0;
        QString suffix;
        bool shown = false;
    } seen;
    // The dialog is answered from inside its own event loop: A3 (16.535 x 11.693 inch),
    // a right margin of 0.394 inch, then its Save button.
    QTimer::singleShot(0, [&seen] {
        auto* dlg = qobject_cast<CDlgPageNew*>(QApplication::activeModalWidget());
        if (!dlg) return;
        seen.shown = true;
        auto* left = dlg->findChild<QDoubleSpinBox*>(QStringLiteral("margin0"));
        seen.width = dlg->findChild<QDoubleSpinBox*>(QStringLiteral("paperWidth"))->value();
        seen.margin = left->value();
        seen.suffix = left->suffix();
        dlg->findChild<QDoubleSpinBox*>(QStringLiteral("paperWidth"))->setValue(16.535);
        dlg->findChild<QDoubleSpinBox*>(QStringLiteral("paperHeight"))->setValue(11.693);
        dlg->findChild<QDoubleSpinBox*>(QStringLiteral("margin2"))->setValue(0.394);
        dlg->findChild<QPushButton*>(QStringLiteral("save"))->click();
    });
    Trigger(frame, kCmdPageSetup);
    ASSERT_TRUE(seen.shown);
    EXPECT_NEAR(seen.margin, 0.472, 1e-9);  // 12 mm in thousandths of an inch
    EXPECT_EQ(seen.suffix, QStringLiteral(" inch"));
    EXPECT_NEAR(seen.width, 38 / 25.4, 0.001);  // the drawing's own page, 38 x 25 mm
    EXPECT_EQ(doc->m_nPaper, kPaperCustom);
    EXPECT_EQ(doc->m_nCustomWidth, 420);
    EXPECT_EQ(doc->m_nCustomHeight, 297);
    EXPECT_EQ(doc->m_dMargin[0], 12.0);
    EXPECT_EQ(doc->m_dMargin[2], 10.0);
    EXPECT_GT(doc->m_nViewResets, resets);
    // Saved: the defaults and "paper.ini" have the same millimetres.
    CAppSettings stored;
    LoadPaperSettings(stored);
    EXPECT_EQ(stored.m_PaperSettings.m_nWidth, 420);
    EXPECT_EQ(stored.m_PaperSettings.m_nHeight, 297);
    EXPECT_EQ(stored.m_PaperSettings.m_dMarginRight, 10.0);
}

TEST_F(AppCommandsTest, NewDrawingAsksItsPaperAndOpensAnUntitledWindow) {
    CAnswerDialogs answers;
    CMainFrame frame(AppSettings());
    AppSettings().m_PaperSettings.m_dMarginLeft = 100;
    AppSettings().m_PaperSettings.m_dMarginRight = 110;
    // The dialog's own checks are the dialog model's; here it answers A3 landscape at
    // 100 dpi, as a user would.
    int asked = 0;
    answers.newDocument = [&asked](CNewDocumentValues& v) {
        ++asked;
        v.dpi = 100;
        v.paper = 2;
        v.orientation = 1;
        return TRUE;
    };
    frame.setDialogService(&answers);
    Trigger(frame, kCmdFileNew);
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(boxes.calls.empty());
    ASSERT_EQ(frame.children().size(), 1);
    const CQvelDoc* doc = frame.activeChild()->document();
    EXPECT_EQ(doc->GetTitle(), CString("Varnquis1"));
    EXPECT_TRUE(doc->GetPathName().IsEmpty());
    EXPECT_EQ(doc->m_nPaper, 2);
    EXPECT_EQ(doc->m_nOrientation, 1);
    EXPECT_EQ(doc->m_dDpiX, 100.0);
    double w = 0, h = 0;
    doc->m_pLayers[0].GetSize(&w, &h);
    EXPECT_EQ(w, std::trunc((420 - 210) * 100 / 25.4));
}

TEST_F(AppCommandsTest, OpenCompletesANameWithTheChosenFilesExtension) {
    WriteG4(Path("page.g4"), 300, 200, 200, Ink);
    WriteG4(Path("page.tif"), 300, 200, 200, Ink);
    CMainFrame frame(AppSettings());
    struct Case {
        int filter;  // index in the open dialog's list of types
        const char* typed;
        const char* opened;
    };
    const Case cases[] = {
        {7, "page", "page.g4"}, {0, "page", "page.tif"}, {0, "page.g4", "page.g4"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.filter);
        for (QMdiSubWindow* w : frame.mdiArea()->subWindowList()) delete w;
        QTimer::singleShot(0, [&] {
            auto* dlg = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            if (!dlg) return;
            const QString filter = OpenFilterList().at(c.filter);
            dlg->setDirectory(QString::fromStdString(m_root.string()));
            dlg->selectNameFilter(filter);
            emit dlg->filterSelected(filter);
            auto* name = dlg->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
            if (name) name->setText(QString::fromUtf8(c.typed));
            QMetaObject::invokeMethod(dlg, name ? "accept" : "reject");
        });
        Trigger(frame, kCmdFileOpen);
        QApplication::processEvents();
        ASSERT_EQ(frame.children().size(), 1);
        EXPECT_EQ(frame.activeChild()->document()->GetPathName(), CString(Path(c.opened).c_str()));
    }
}

TEST_F(AppCommandsTest, APageOfAMultiPageTiffIsChosenInTheProgramsOwnDialog) {
    // Page i carries i + 1 black rows, so the page opened tells itself.
    std::vector<g4tiff::PackedCanvas> pages;
    for (int i = 0; i < 3; ++i) {
        pages.emplace_back(40, 30);
        for (int y = 0; y <= i; ++y) pages.back().Span(y, 0, 39);
    }
    ASSERT_TRUE(g4tiff::WriteG4Pages(Path("book.tif"), pages, 200));
    CMainFrame frame(AppSettings());
    // "Read all pages?" No: the page-specified reading asks which page.
    boxes.answers = {IDNO};
    QString asked;
    QTimer::singleShot(0, [&] {
        auto* dlg = qobject_cast<QInputDialog*>(QApplication::activeModalWidget());
        if (!dlg) return;
        asked = dlg->labelText();
        dlg->setIntValue(2);
        dlg->accept();
    });
    ASSERT_TRUE(frame.openFile(QString::fromStdString(Path("book.tif"))));
    EXPECT_TRUE(asked.contains(QStringLiteral("3")));
    CQvelDoc* doc = frame.activeChild()->document();
    ASSERT_EQ(doc->m_nLayerCount, 1);
    const rastImage page = doc->m_pLayers[0].m_hRaster;
    ASSERT_TRUE(page);
    long black = 0;
    for (int y = 0; y < TPictureRows(page); ++y)
        for (int x = 0; x < TPictureColumns(page); ++x) black += PixelIsBlackTPicture(page, x, y);
    EXPECT_EQ(black, 2 * 40);
}

TEST_F(AppCommandsTest, TheOpenDialogOffersEveryDrawingFirstAndStartsWhereTheUserWorks) {
    std::filesystem::create_directories(m_root / "sub");
    WriteG4(Path("sub/page.tif"), 300, 200, 200, Ink);
    CMainFrame frame(AppSettings());
    struct Case {
        std::string work;  // the working directory setting
        const char* open;  // the file opened from the dialog, or none
        QString start;     // where the dialog starts
    };
    const QString root = QString::fromStdString(m_root.string());
    const Case cases[] = {
        {"/", nullptr, QDir::homePath()},                // not set, nothing used yet
        {m_root.string() + "/", nullptr, root},          // set
        {m_root.string() + "/", "sub/page.tif", root},   // the first open
        {m_root.string() + "/", nullptr, root},          // set: it stays the start
        {"/", nullptr, root + "/sub"},                   // not set: the folder last used
        {(m_root / "gone").string() + "/", nullptr, root + "/sub"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.work);
        AppSettings().m_strWorkDirectory = c.work.c_str();
        QString start;
        QStringList filters;
        QTimer::singleShot(0, [&] {
            auto* dlg = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            if (!dlg) return;
            start = dlg->directory().absolutePath();
            filters = dlg->nameFilters();
            auto* name = dlg->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
            if (name && c.open) name->setText(QString::fromStdString(Path(c.open)));
            QMetaObject::invokeMethod(dlg, name && c.open ? "accept" : "reject");
        });
        Trigger(frame, kCmdFileOpen);
        QApplication::processEvents();
        EXPECT_EQ(start, c.start);
        ASSERT_FALSE(filters.isEmpty());
        // Every readable type in the first entry, never "all files".
        EXPECT_EQ(filters.front(), AllDrawingsFilter());
        for (const char* p : {"*.tif", "*.rvx", "*.rvd", "*.g4", "*.cit"})
            EXPECT_TRUE(filters.front().contains(QLatin1String(p))) << p;
        EXPECT_FALSE(filters.front().contains(QStringLiteral(" * ")))
            << filters.front().toStdString();
    }
    EXPECT_EQ(frame.children().size(), 1);
}

// Every other file dialog starts where the user last opened or saved a file (the work
// folder being unset): Save As of a new drawing, the DXF chooser, the batch's input and
// folder choosers, the single output's target and the work-folder chooser; and a folder
// chosen in one of them is where the next one starts.
TEST_F(AppCommandsTest, FileDialogsStartInTheFolderLastUsed) {
    std::filesystem::create_directories(m_root / "scans");
    std::filesystem::create_directories(m_root / "out");
    const std::string page = Path("scans/page.tif");
    WriteG4(page, 300, 200, 200, Ink);
    CMainFrame frame(AppSettings());
    AppSettings().m_strWorkDirectory = "/";
    ASSERT_TRUE(frame.openFile(QString::fromStdString(page)));
    CQtToolDialogs dialogs(&frame);
    CSaveAsDialogRequest saveAs;
    saveAs.proposed = "/*.tif";
    saveAs.filter = kSaveAsFilter;
    saveAs.filterIndex = 1;
    struct Case {
        const char* name;
        std::function<void()> run;
    } cases[] = {
        {"Save As", [&] { dialogs.SaveAs(saveAs); }},
        {"DXF", [&] { dialogs.ChooseDxfFile(); }},
        {"work folder", [&] { dialogs.ChooseDirectory(CString("/")); }},
        {"batch output folder", [&] { dialogs.ChooseDirectory(CString("")); }},
        {"batch inputs",
         [&] {
             std::vector<CString> chosen;
             CnvOutputHooks().chooseInputs(CString(""), &chosen);
         }},
        {"single target",
         [&] {
             CString chosen;
             CnvOutputHooks().chooseTarget(CString("/*.dxf"), &chosen);
         }},
    };
    const QString scans = QString::fromStdString((m_root / "scans").string());
    // The next dialog to open is cancelled; the folder it started in goes to *start.
    const auto cancelNoting = [](QString* start) {
        QTimer::singleShot(0, [start] {
            auto* dlg = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            if (!dlg) return;
            *start = dlg->directory().absolutePath();
            QMetaObject::invokeMethod(dlg, "reject");
        });
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QString start;
        cancelNoting(&start);
        c.run();
        QApplication::processEvents();
        EXPECT_EQ(start, scans);
    }
    // A folder chosen becomes the start of the next dialog.
    const QString out = QString::fromStdString((m_root / "out").string());
    QTimer::singleShot(0, [&] {
        auto* dlg = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (!dlg) return;
        dlg->setDirectory(out);
        dlg->selectFile(out);
        QMetaObject::invokeMethod(dlg, "accept");
    });
    const std::optional<CString> chosen = dialogs.ChooseDirectory(CString(""));
    ASSERT_TRUE(chosen.has_value());
    QString start;
    cancelNoting(&start);
    dialogs.ChooseDxfFile();
    EXPECT_EQ(start, out);
}

TEST_F(AppCommandsTest, VisibleAreaSelectionAndWorkingDirectoryFromTheMenus) {
    const std::string path = Path("page.tif");
    WriteG4(path, 300, 200, 200, Ink);
    CAnswerDialogs answers;
    CMainFrame frame(AppSettings());
    frame.show();
    ASSERT_TRUE(frame.openFile(QString::fromStdString(path)));
    CQvelDoc* doc = frame.activeChild()->document();
    EXPECT_FALSE(doc->ActiveLayer()->HasSelection());
    Trigger(frame, kCmdSelectVisibleRaster);
    EXPECT_TRUE(doc->ActiveLayer()->HasSelection());

    // The folder chosen becomes the working directory, ended by a separator, and is kept.
    CString offered;
    answers.chooseDirectory = [&](const CString& start, CString* chosen) {
        offered = start;
        *chosen = m_root.c_str();
        return true;
    };
    frame.setDialogService(&answers);
    AppSettings().m_strWorkDirectory = "/";
    Trigger(frame, kCmdWorkDirectory);
    EXPECT_EQ(offered, CString("/"));
    EXPECT_EQ(AppSettings().m_strWorkDirectory, CString((m_root.string() + "/").c_str()));
    CAppSettings stored;
    LoadWorkDirectory(stored, nullptr);
    EXPECT_EQ(stored.m_strWorkDirectory, CString((m_root.string() + "/").c_str()));
}

TEST_F(AppCommandsTest, HelpSaysThereIsNoHelpFile) {
    CMainFrame frame(AppSettings());
    Trigger(frame, kCmdHelpContents);
    ASSERT_EQ(boxes.calls.size(), 1u);
    EXPECT_NE(boxes.calls[0].text.find("Varnquis4.hlp"), std::string::npos);
}

// A new filter size takes effect at once in the running filter selection of the active
// drawing; without one running nothing is selected anew.
TEST_F(AppCommandsTest, ChangedFilterSizeReappliesTheFilterSelection) {
    CMainFrame frame(AppSettings());
    ASSERT_TRUE(frame.openFile(QString::fromStdString(Sheet("filter.tif"))));
    CQvelDoc* doc = frame.activeChild()->document();
    ASSERT_NE(doc, nullptr);
    auto setSize = [](double w, double h) {
        return [w, h](CDialogModel& m) {
            auto& f = dynamic_cast<CDlgFilterSize&>(m);
            f.m_dWidth = w;
            f.m_dHeight = h;
            return IDOK;
        };
    };
    const CDocEngineScope bound(*doc);
    reditContext().speckleWidth = 0;
    RunSettingsDialog(kCmdFilterSize, AppSettings(), doc, setSize(2, 3));
    EXPECT_EQ(reditContext().speckleWidth, 0.0);  // no filter selection running

    doc->m_bFilterSwitch = 1;
    doc->m_nFilterMode = 1;
    RunSettingsDialog(kCmdFilterSize, AppSettings(), doc, setSize(4, 5));
    EXPECT_NEAR(reditContext().speckleWidth, 4 * doc->m_dDotsPerMmX, 1e-9);
    EXPECT_NEAR(reditContext().speckleHeight, 5 * doc->m_dDotsPerMmX, 1e-9);
    EXPECT_EQ(doc->m_bFilterSwitch, 1);
    // The engine's filter outlives the window: the next test's select-all would keep to it.
    reditContext().speckleWidth = reditContext().speckleHeight = 0;
}

}  // namespace
}  // namespace apptest
