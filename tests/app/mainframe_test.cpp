// The main window offscreen: menus from the command table, opening files into child
// windows, the painted view, the status panes, printing to PDF and the saved placement.
#include <gtest/gtest.h>

#include <functional>

#include <QAction>
#include <QDialog>
#include <QFile>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPrinter>
#include <QProcess>
#include <QRegularExpression>
#include <QScrollBar>
#include <QStandardPaths>
#include <QStatusBar>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QWheelEvent>

#include "app/mainframe.h"
#include "app_fixture.h"
#include "document/document.h"
#include "document/icrfilelist.h"
#include "platform/cmdids.h"
#include "settings/appsettings.h"
#include "ui/childframe.h"
#include "ui/printing.h"
#include "ui/splash.h"
#include "ui/viewwidget.h"

namespace apptest {
namespace {

// 1000 x 600 pixels at 200 dpi (127 x 76 mm): a frame and a filled block in the upper
// left quarter.
bool Block(int x, int y) { return x >= 150 && x < 350 && y >= 100 && y < 250; }
// The frame is three pixels wide and fitted to 1000 x 600. In a smaller picture the right and
// bottom sides fall outside: at 400 x 300, x >= 997 and y >= 597 are never reached, which leaves
// the left and top lines and the block.
bool Sheet(int x, int y) { return Block(x, y) || x < 3 || y < 3 || x >= 997 || y >= 597; }

// qGray runs from 0 for black to 255 for white. With the limit at 96 a smoothed edge pixel counts
// as ink once black covers a little over 62 % of it, as 255 x 0.38 is about 97.
bool Dark(QRgb c) { return qGray(c) < 96; }

// One notch of the wheel over the view at a point of its viewport.
void Wheel(CViewWidget* w, QPoint at, int delta, Qt::KeyboardModifiers mods) {
    // The pixel delta stays null, so the angle delta alone carries the movement. Qt counts it in
    // eighths of a degree, which makes 120 one notch of 15 degrees.
    QWheelEvent e(at, w->viewport()->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton,
                  mods, Qt::NoScrollPhase, false);
    // sendEvent delivers at once, so the caller can read the view's new zoom and scroll position
    // on its next line.
    QApplication::sendEvent(w->viewport(), &e);
}

// Adds a standard test drawing to the application fixture. The tests write it to disk and open it
// through the frame, so that reading the file is part of what they exercise.
class MainFrameTest : public AppTest {
protected:
    // EXPECT is used here because gtest's ASSERT macros can't stand in a function that returns a
    // value. After a failed write the path still comes back, and the caller's own check on
    // openFile stops the test.
    std::string MakeSheet() {
        const std::string path = Path("sheet.tif");
        EXPECT_TRUE(WriteG4(path, 1000, 600, 200, Sheet));
        return path;
    }
};

TEST_F(MainFrameTest, MenusHoldTheCommandsThatExistInTheirGroups) {
    CMainFrame frame(AppSettings());
    QStringList titles;
    for (QAction* a : frame.menuBar()->actions()) {
        titles << a->text();
        // ASSERT, since the next line goes through the pointer.
        ASSERT_NE(a->menu(), nullptr);
        EXPECT_FALSE(a->menu()->actions().isEmpty()) << a->text().toStdString();
    }
    EXPECT_EQ(titles, (QStringList{"ファイル(&F)", "編集(&E)", "表示(&V)", "ラスタ(&R)",
                                   "ベクタ(&C)", "描画(&D)", "変形(&H)", "設定(&O)", "ウィンドウ(&W)",
                                   "ヘルプ(&H)"}));
    EXPECT_EQ(frame.action(kCmdCut)->shortcut(), QKeySequence("Ctrl+X"));
    EXPECT_FALSE(frame.action(kCmdPaste)->isEnabled());  // nothing to paste without a document
    QAction* convert = frame.action(kCmdVectorizeAll);
    ASSERT_NE(convert, nullptr);
    EXPECT_EQ(convert->text(), QString::fromUtf8("全ラスタのベクタ化"));
    EXPECT_FALSE(convert->isEnabled());  // no document yet
    // shortcuts() is compared as a list, so the order counts too: Ctrl+W is the primary key, the
    // one that shortcut() would return, and Home is the alternative.
    EXPECT_EQ(frame.action(kCmdViewAll)->shortcuts(),
              (QList<QKeySequence>{QKeySequence("Ctrl+W"), QKeySequence("Home")}));
    EXPECT_EQ(frame.action(kCmdZoomIn)->shortcut(), QKeySequence("PgUp"));
    EXPECT_TRUE(frame.action(kCmdFileOpen)->isEnabled());
    // A submenu inside a submenu: 描画 > 寸法形状線 > 通常寸法 holds the linear dimensions.
    auto sub = [](QMenu* menu, const char* title) -> QMenu* {
        // A null menu gives an empty list and so a null result. That lets the two lookups below be
        // nested: if the outer title is missing the inner call returns null as well, and one
        // ASSERT covers both levels.
        for (QAction* a : menu ? menu->actions() : QList<QAction*>())
            if (a->menu() && a->text() == QString::fromUtf8(title)) return a->menu();
        return nullptr;
    };
    QMenu* draw = nullptr;
    for (QAction* a : frame.menuBar()->actions())
        if (a->text() == QStringLiteral("描画(&D)")) draw = a->menu();
    QMenu* linear = sub(sub(draw, "寸法形状線(&D)"), "通常寸法(&N)");
    ASSERT_NE(linear, nullptr);
    // Pointers are compared, not texts: the menu must hold the very QAction objects that action()
    // returns, in this order. Enabling or checking a command then shows in its menu entry without
    // further work.
    EXPECT_EQ(linear->actions(), (QList<QAction*>{frame.action(kCmdDimHorizontal),
                                                  frame.action(kCmdDimVertical),
                                                  frame.action(kCmdDimAligned)}));
    EXPECT_EQ(linear->actions().front()->text(), QStringLiteral("水平(&H)"));
    // Menu entries show the command's own picture, a button on a toolbar or not (文字の編集
    // has none); the entry without a picture shows none.
    for (UINT id : {kCmdVectorizeSelection, kCmdEditText, kCmdMeasureChangeHorizontal})
        EXPECT_FALSE(frame.action(id)->icon().isNull()) << id;
    EXPECT_TRUE(frame.action(kCmdVectorizeAll)->icon().isNull());
    // A button's tip is the short name, without the menu's access key.
    EXPECT_EQ(frame.action(kCmdPolylineExplode)->toolTip(), QString::fromUtf8("ポリライン分解"));
    // The same action carries two names. The menu text is short and has its access key, because
    // the parent menu already says what is being exploded; the tip has to stand alone on a
    // toolbar.
    EXPECT_EQ(frame.action(kCmdPolylineExplode)->text(), QStringLiteral("分解(&9)"));
}

TEST_F(MainFrameTest, TheDefaultPatternSetIsOpenForTrainingWhileTheWindowLives) {
    const std::string copy = GetSettingsFolder() + "default.icr";
    // A copy left by an earlier window would make the existence check below pass without any
    // copying, so it is removed first.
    std::filesystem::remove(copy);
    {
        // The inner scope ends the window's life before the last check. The pattern list is
        // reached through a global accessor and outlives the frame, so the frame has to take its
        // entry out again when it is destroyed.
        CMainFrame frame(AppSettings());
        // Copied from the program's folder into the settings folder and opened.
        ASSERT_EQ(GetIcrFileList().Count(), 1);
        EXPECT_EQ(GetIcrFileList().Path(0), copy);
        EXPECT_EQ(GetIcrFileList().Training(0), 1);
        EXPECT_TRUE(std::filesystem::exists(copy));
        // No message box may come up while the set is copied and opened.
        EXPECT_TRUE(boxes.calls.empty());
        QAction* text = frame.action(kCmdVectorizeText);
        ASSERT_NE(text, nullptr);
        EXPECT_EQ(text->text(), QString::fromUtf8("ベクタ化－文字列"));
        EXPECT_FALSE(text->isEnabled());  // no document yet
    }
    EXPECT_EQ(GetIcrFileList().Count(), 0);
}

TEST_F(MainFrameTest, AnItemUnderThePointerShowsItsCommandsPromptInTheMessagePane) {
    CMainFrame frame(AppSettings());
    frame.show();
    struct Case {
        UINT id;
        const char* prompt;
    } cases[] = {
        {kCmd3PointCorrect,
         "３点を指定し、これらの点により形成される四辺形領域が長方形になるようラスタデータを変形します"},
        {kCmdPolylineOpen, "ポリラインを開きます"},
        {kCmdMoveResize, "選択図形の移動及びサイズ変更を行います"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        QAction* a = frame.action(c.id);
        ASSERT_NE(a, nullptr);
        // What a menu or a tool button sends when the pointer comes onto the action.
        a->showStatusText(&frame);
        // showStatusText sends a status tip event, which QMainWindow answers by showing the text
        // as the status bar's temporary message. currentMessage() reads that message, not the text
        // of a pane.
        EXPECT_EQ(frame.statusBar()->currentMessage().toStdString(), c.prompt);
    }
}

TEST_F(MainFrameTest, MenuAndStatusTextsHaveGlyphsInTheJapaneseFont) {
    CMainFrame frame(AppSettings());
    frame.refreshCommands();
    const QFont font(QStringLiteral("IPAGothic"));
    // QFontInfo tells which font was really matched. If the wanted one isn't installed Qt quietly
    // takes another, and the glyph checks below would then speak about the wrong font.
    ASSERT_EQ(QFontInfo(font).family(), QStringLiteral("IPAGothic"));
    const QFontMetrics fm(font);
    QStringList texts;
    for (QAction* m : frame.menuBar()->actions()) {
        texts << m->text();
        // The walk takes a menu's title, its entries and the entries of their submenus. A menu
        // nested one level deeper is covered by its title alone. Separators add an empty text,
        // which has no characters to fail.
        for (QAction* a : m->menu()->actions()) {
            texts << a->text();
            if (a->menu())
                for (QAction* s : a->menu()->actions()) texts << s->text();
        }
    }
    for (UINT id : kStatusPanes) texts << frame.pane(id)->text();
    // toUcs4 joins surrogate pairs, so a character outside the basic plane is looked up once as a
    // whole and not as two halves that no font has.
    for (const QString& t : texts)
        for (char32_t c : t.toUcs4())
            EXPECT_TRUE(fm.inFontUcs4(c))
                << t.toStdString() << " U+" << std::hex << static_cast<unsigned>(c);
}

TEST_F(MainFrameTest, AnOpenedDrawingFillsAMaximizedChildAndPaintsItsInk) {
    const std::string path = MakeSheet();
    CMainFrame frame(AppSettings());
    frame.resize(900, 700);
    frame.show();
    ASSERT_TRUE(frame.openFile(QString::fromStdString(path)));
    ASSERT_EQ(frame.mdiArea()->subWindowList().size(), 1);
    CChildFrame* child = frame.activeChild();
    ASSERT_NE(child, nullptr);
    EXPECT_TRUE(child->isMaximized());
    EXPECT_EQ(frame.windowTitle(), QStringLiteral("Varnelquist - [sheet.tif]"));
    EXPECT_EQ(frame.pane(kPaneSelectMode)->text(), QString::fromUtf8("選択ﾓｰﾄﾞ ラスタ"));
    EXPECT_EQ(frame.pane(kPaneScale)->text(), QString::fromUtf8("尺度 1/1"));
    EXPECT_TRUE(frame.action(kCmdVectorizeAll)->isEnabled());

    QWidget* vp = child->viewWidget()->viewport();
    // grab() paints the viewport into a picture, so the checks below read what the paint code
    // draws and not the raster in the document.
    const QImage shot = vp->grab().toImage();
    CQvelView* view = child->view();
    // Where the raster has ink, the window has it; where it has none, it is white.
    auto at = [&](double rx, double ry) {
        POINT p;
        // Raster pixels become millimetres at 25.4 / 200 = 0.127 mm each, and the view turns those
        // into window pixels. Pixel (250, 175) is at 31.75, 22.225 mm. The result indexes the
        // picture directly, which needs a device pixel ratio of 1.
        view->DocToClient(CDPoint(rx * 25.4 / 200, ry * 25.4 / 200), &p);
        return shot.pixel(p.x, p.y);
    };
    // The four points are the middle of the block, a spot 10 pixels inside its upper left corner,
    // the empty lower right, and a spot 50 pixels right of the block on its middle row. A mirrored
    // picture would put the block elsewhere and fail the first.
    EXPECT_TRUE(Dark(at(250, 175)));
    EXPECT_TRUE(Dark(at(160, 110)));
    EXPECT_FALSE(Dark(at(600, 400)));
    EXPECT_FALSE(Dark(at(400, 175)));
    // Fitted: the whole sheet is in the window and touches two of its sides.
    const RECT d = view->m_ctx.m_rcDevice;
    EXPECT_TRUE(d.left == 0 || d.top == 0);
    EXPECT_LE(d.right, vp->width());
    EXPECT_LE(d.bottom, vp->height());
}

TEST_F(MainFrameTest, WheelScrollsCtrlWheelZoomsAndTheBarsFollow) {
    const std::string path = MakeSheet();
    CMainFrame frame(AppSettings());
    frame.resize(900, 700);
    frame.show();
    ASSERT_TRUE(frame.openFile(QString::fromStdString(path)));
    CViewWidget* w = frame.activeChild()->viewWidget();
    CQvelView* view = frame.activeChild()->view();
    const QPoint mid = w->viewport()->rect().center();
    auto wheel = [&](int delta, Qt::KeyboardModifiers mods) { Wheel(w, mid, delta, mods); };
    wheel(120, Qt::ControlModifier);
    // One notch multiplies the zoom by the square root of 2, starting from the fitted 1.0.
    EXPECT_DOUBLE_EQ(view->m_dZoom, 1.4142135623730951);
    wheel(120, Qt::ControlModifier);
    // After the second notch the zoom is about 2, so the sheet is taller than the window and the
    // vertical bar gets a range. The scroll checks below depend on that range.
    EXPECT_GT(w->verticalScrollBar()->maximum(), 0);
    const int before = view->GetScrollPosition().y;
    EXPECT_EQ(w->verticalScrollBar()->value(), before);
    // A negative delta turns the wheel towards the user, which moves the view down the sheet, so
    // the position grows.
    wheel(-120, Qt::NoModifier);
    EXPECT_GT(view->GetScrollPosition().y, before);
    EXPECT_EQ(w->verticalScrollBar()->value(), view->GetScrollPosition().y);
    // This is the other direction of the link. Above, the bar followed the view; here the bar is
    // moved and the view has to follow.
    w->horizontalScrollBar()->setValue(5);
    EXPECT_EQ(view->GetScrollPosition().x, 5);
    frame.action(kCmdViewAll)->trigger();
    EXPECT_DOUBLE_EQ(view->m_dZoom, 1.0);
}

// 全表示 from its toolbar button, its menu entry and its accelerator: each a real event,
// each reaching the one handler that fits the zoomed drawing again.
TEST_F(MainFrameTest, AButtonItsMenuEntryAndItsAcceleratorRunOneCommand) {
    const std::string path = MakeSheet();
    CMainFrame frame(AppSettings());
    frame.resize(900, 700);
    frame.show();
    QApplication::setActiveWindow(&frame);
    // Qt gives shortcuts to the active window, so without this wait the two key roads could press
    // Ctrl+W and Home to no effect.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&frame));
    ASSERT_TRUE(frame.openFile(QString::fromStdString(path)));
    CQvelView* view = frame.activeChild()->view();
    // A toolbar button is found by its object name, which is the word "button" followed by the
    // command's number.
    auto* button = frame.findChild<QToolButton*>(QStringLiteral("button%1").arg(kCmdViewAll));
    ASSERT_NE(button, nullptr);
    QMenu* viewMenu = nullptr;
    for (QAction* a : frame.menuBar()->actions())
        if (a->text() == QStringLiteral("表示(&V)")) viewMenu = a->menu();
    ASSERT_NE(viewMenu, nullptr);
    QAction* entry = nullptr;
    for (QAction* a : viewMenu->actions())
        if (a->text().startsWith(QStringLiteral("全表示"))) entry = a;
    ASSERT_NE(entry, nullptr);

    // The roads run later, one in each pass of the loop. An ASSERT that fails inside one leaves
    // just that function; the zoom check after it then fails as well, because nothing has fitted
    // the drawing.
    const std::function<void()> roads[] = {
        [&] { QTest::mouseClick(button, Qt::LeftButton); },
        [&] {
            // popup() returns at once, unlike exec(), which would wait for a choice that nobody
            // makes. The click goes to the middle of the entry's rectangle, so the menu must be on
            // screen first.
            viewMenu->popup(frame.mapToGlobal(QPoint(60, 30)));
            ASSERT_TRUE(QTest::qWaitForWindowExposed(viewMenu));
            QTest::mouseClick(viewMenu, Qt::LeftButton, {}, viewMenu->actionGeometry(entry).center());
        },
        [&] { QTest::keyClick(frame.activeChild()->viewWidget(), Qt::Key_W, Qt::ControlModifier); },
        [&] { QTest::keyClick(frame.activeChild()->viewWidget(), Qt::Key_Home); },
    };
    int road = 0;
    for (const auto& run : roads) {
        SCOPED_TRACE(road++);
        // Zooming in before each road makes sure that the 1.0 at the end comes from the road just
        // run and not from the state the previous one left.
        view->OnZoomIn();
        view->OnZoomIn();
        ASSERT_GT(view->m_dZoom, 1.5);
        run();
        // Lets queued events run before the zoom is read, in case a road delivers its command
        // through the event queue.
        QApplication::processEvents();
        EXPECT_DOUBLE_EQ(view->m_dZoom, 1.0);
    }
}

TEST_F(MainFrameTest, ConvertingFromTheMenuMarksTheDocumentModified) {
    const std::string path = MakeSheet();
    CMainFrame frame(AppSettings());
    frame.show();
    ASSERT_TRUE(frame.openFile(QString::fromStdString(path)));
    CQvelDoc* doc = frame.activeChild()->document();
    // trigger() runs the conversion to its end before it returns: the modified flag, the star in
    // the title and the new elements are read straight after, with no events processed in between.
    frame.action(kCmdVectorizeAll)->trigger();
    EXPECT_EQ(doc->IsModified(), 1);
    EXPECT_EQ(frame.windowTitle(), QStringLiteral("Varnelquist - [sheet.tif*]"));
    EXPECT_GT(doc->m_elements.GetCount(), 0);
}

TEST_F(MainFrameTest, CtrlWheelZoomsAboutTheCursor) {
    const std::string path = MakeSheet();
    CMainFrame frame(AppSettings());
    frame.resize(900, 700);
    frame.show();
    ASSERT_TRUE(frame.openFile(QString::fromStdString(path)));
    CViewWidget* w = frame.activeChild()->viewWidget();
    CQvelView* view = frame.activeChild()->view();
    const QSize size = w->viewport()->size();
    // Off the middle, in and out, and near a corner where the canvas meets its edge.
    const QPoint points[] = {{size.width() / 4, size.height() / 3},
                             {size.width() * 3 / 4, size.height() * 2 / 3},
                             {size.width() / 2 + 40, size.height() / 2 - 30}};
    for (const QPoint& at : points) {
        // In, in, out and in again: from 1.0 the zoom goes to 1.41, 2, 1.41 and 2. The point must
        // hold on the way out too, not just while zooming in.
        for (int delta : {120, 120, -120, 120}) {
            SCOPED_TRACE(testing::Message() << at.x() << "," << at.y() << " " << delta);
            CDPoint before, after;
            // The same window pixel is turned into sheet coordinates before and after the notch.
            // If the zoom is centred on the cursor, both results name the same place on the sheet.
            view->ClientToDoc(POINT{at.x(), at.y()}, &before);
            Wheel(w, at, delta, Qt::ControlModifier);
            view->ClientToDoc(POINT{at.x(), at.y()}, &after);
            // Within two screen pixels of the sheet (127 mm over some 400 pixels at zoom 1).
            const double pixel = 127.0 / 400 / view->m_dZoom;
            EXPECT_NEAR(after.x, before.x, 2 * pixel);
            EXPECT_NEAR(after.y, before.y, 2 * pixel);
        }
        // Back to the fitted view, so that the next point starts from zoom 1.0 as the first did.
        frame.action(kCmdViewAll)->trigger();
    }
}

TEST_F(MainFrameTest, TheWindowMenuListsTheDrawingsAndTheTestToggleWorks) {
    const std::string path = MakeSheet();
    const std::string other = Path("other.tif");
    ASSERT_TRUE(WriteG4(other, 400, 300, 200, Sheet));
    CMainFrame frame(AppSettings());
    frame.show();
    ASSERT_TRUE(frame.openFile(QString::fromStdString(path)));
    ASSERT_TRUE(frame.openFile(QString::fromStdString(other)));
    QMenu* windows = nullptr;
    for (QAction* a : frame.menuBar()->actions())
        if (a->text() == QString::fromUtf8("ウィンドウ(&W)")) windows = a->menu();
    ASSERT_NE(windows, nullptr);
    auto listed = [&] {
        QStringList items;
        // The drawings are put into the menu when it is about to show, so the signal is sent by
        // hand to refresh them without opening the menu. Reading the actions without it would give
        // the old list.
        emit windows->aboutToShow();
        for (QAction* a : windows->actions())
            if (a->text().startsWith(QLatin1Char('&')))
                items << a->text() + (a->isChecked() ? QStringLiteral(" *") : QString());
        return items;
    };
    EXPECT_EQ(listed(), (QStringList{"&1 sheet.tif", "&2 other.tif *"}));
    // Choosing an entry brings that drawing forward; the list follows.
    for (QAction* a : windows->actions())
        if (a->text() == QStringLiteral("&1 sheet.tif")) a->trigger();
    EXPECT_EQ(frame.activeChild()->document()->GetTitle(), CString("sheet.tif"));
    EXPECT_EQ(listed(), (QStringList{"&1 sheet.tif *", "&2 other.tif"}));
    frame.activeChild()->close();
    // The remaining drawing moves up from number 2 to number 1 and becomes the active one.
    EXPECT_EQ(listed(), (QStringList{"&1 other.tif *"}));

    // テスト用 works, with and without a drawing, and shows its state.
    QAction* test = frame.action(kCmdFigureColourMode);
    // The first round runs with other.tif still open. CloseAll at its end leaves the second round
    // without a drawing, and the command must be enabled there too.
    for (int round = 0; round < 2; ++round) {
        frame.refreshCommands();
        EXPECT_TRUE(test->isEnabled());
        EXPECT_FALSE(test->isChecked());
        test->trigger();
        // The stored setting and the check mark have to change together: 1 with the mark on, then
        // 0 with it off, which also leaves the setting as the next round expects it.
        EXPECT_EQ(AppSettings().m_nColorSettings[0], 1);
        EXPECT_TRUE(test->isChecked());
        test->trigger();
        EXPECT_EQ(AppSettings().m_nColorSettings[0], 0);
        frame.CloseAll();
        QApplication::processEvents();
    }

    // The last drawing closed takes its tool's prompt with it.
    ASSERT_TRUE(frame.openFile(QString::fromStdString(other)));
    // The prompt is written into the pane by hand in place of starting a tool. Closing the last
    // child must put the ready text back, whatever the pane held.
    frame.pane(kPaneMessage)->setText(QString::fromUtf8("ゾーン1点目を指定してください。"));
    frame.activeChild()->close();
    QApplication::processEvents();
    EXPECT_TRUE(listed().isEmpty());
    EXPECT_EQ(frame.pane(kPaneMessage)->text(), QString::fromUtf8("ﾚﾃﾞｨ"));
}

TEST_F(MainFrameTest, AFileThatCannotBeOpenedLeavesNoWindowAndOneMessage) {
    const std::string path = Path("broken.tif");
    QFile f(QString::fromStdString(path));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // The length is given because the text has a zero byte after "II*", where a plain C string
    // would end. The first four bytes are a valid little-endian TIFF signature, so the file starts
    // like an image and breaks off into 24 bytes of nonsense.
    f.write("II*\0garbage that is no image", 28);
    f.close();
    CMainFrame frame(AppSettings());
    frame.show();
    EXPECT_FALSE(frame.openFile(QString::fromStdString(path)));
    EXPECT_FALSE(frame.openFile(QString::fromStdString(Path("missing.tif"))));
    EXPECT_TRUE(frame.mdiArea()->subWindowList().isEmpty());
    // One message each: the reader's for the broken file, and one that says the other is
    // missing rather than unreadable.
    ASSERT_EQ(boxes.calls.size(), 2u);
    EXPECT_EQ(boxes.calls[0].id, 50020u);
    // The mask cuts the icon bits out of the flags, so the buttons of the box play no part in the
    // comparison.
    EXPECT_EQ(boxes.calls[1].flags & MB_ICONMASK, MB_ICONERROR);
    EXPECT_NE(boxes.calls[1].text.find("ファイルが見つかりません"), std::string::npos);
    EXPECT_NE(boxes.calls[1].text.find("missing.tif"), std::string::npos);
    EXPECT_EQ(frame.windowTitle(), QStringLiteral("Varnelquist"));
    // A failure that no reader explains still gets the open command's message.
    boxes.calls.clear();
    const std::string empty = Path("empty.rvx");
    QFile e(QString::fromStdString(empty));
    ASSERT_TRUE(e.open(QIODevice::WriteOnly));
    // Opened for writing and closed again, which leaves a file that exists but has no bytes. It is
    // therefore neither missing nor an image with a damaged body.
    e.close();
    EXPECT_FALSE(frame.openFile(QString::fromStdString(empty)));
    ASSERT_FALSE(boxes.calls.empty());
    EXPECT_EQ(boxes.calls.size(), 1u);
}

TEST_F(MainFrameTest, UnitPaneClickOpensTheUnitMenuAndUnitsShowInThePane) {
    CMainFrame frame(AppSettings());
    frame.show();
    QLabel* unit = frame.pane(kPaneUnit);
    QTest::mouseClick(unit, Qt::LeftButton);
    // The click has already returned while the menu is still open, so the pane has to show it
    // without waiting for a choice; a waiting menu would hang the test here.
    QMenu* popup = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    ASSERT_NE(popup, nullptr);
    EXPECT_EQ(popup->actions().size(), 5);
    // The place in the menu is also the stored value: the entry at index 3 is inch, and
    // m_nDisplayUnit becomes 3.
    popup->actions()[3]->trigger();
    // Triggering an action from code doesn't close the menu as a real click would. It is closed by
    // hand so that it doesn't stay the active popup and take later clicks.
    popup->close();
    EXPECT_EQ(AppSettings().m_nDisplayUnit, 3);
    EXPECT_EQ(unit->text(), QString::fromUtf8("単位 inch"));
    QTest::mouseDClick(frame.pane(kPaneConvertMode), Qt::LeftButton);
    EXPECT_EQ(frame.pane(kPaneConvertMode)->text(), QString::fromUtf8("変換ﾓｰﾄﾞ MAP"));
}

TEST_F(MainFrameTest, PointModePaneClickOffersTheFramesPointKinds) {
    CMainFrame frame(AppSettings());
    frame.show();
    QLabel* point = frame.pane(kPanePointMode);
    ASSERT_NE(point, nullptr);
    EXPECT_EQ(point->text(), QString::fromUtf8("ﾎﾟｲﾝﾄ 自由点+既存点+交点"));
    // With the point mode off (as it starts) the kinds catch no click: the pane reads greyed
    // until the mode is switched on.
    const QColor off = frame.palette().color(QPalette::Disabled, QPalette::WindowText);
    const QColor on = frame.palette().color(QPalette::Active, QPalette::WindowText);
    // If the palette gave both states one colour, the checks below couldn't tell a greyed pane
    // from a normal one.
    ASSERT_NE(off, on);
    EXPECT_EQ(point->palette().color(QPalette::WindowText), off);
    // The unit pane serves as the comparison: it keeps the normal colour, so the grey belongs to
    // the point pane and not to the whole status bar.
    EXPECT_EQ(frame.pane(kPaneUnit)->palette().color(QPalette::WindowText), on);
    frame.action(kCmdPointMode)->trigger();
    EXPECT_EQ(point->palette().color(QPalette::WindowText), on);
    QTest::mouseClick(point, Qt::LeftButton);
    QMenu* popup = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    ASSERT_NE(popup, nullptr);
    ASSERT_EQ(popup->actions().size(), 4);
    EXPECT_EQ(popup->actions()[2]->text(), QString::fromUtf8("交点"));
    EXPECT_TRUE(popup->actions()[1]->isChecked());
    // The three kinds are on at the start. Choosing the intersection doesn't switch it off but
    // leaves it as the sole kind: the value becomes 4, the pane names it alone, and the mark on
    // the existing point goes.
    popup->actions()[2]->trigger();
    popup->close();
    EXPECT_EQ(GetPointModeValue(AppSettings()), 4);
    EXPECT_EQ(point->text(), QString::fromUtf8("ﾎﾟｲﾝﾄ 交点"));
    EXPECT_TRUE(frame.action(kCmdFramePointIntersection)->isChecked());
    // Two commands stand for this kind, and both have to show the new state although neither was
    // triggered through action() here.
    EXPECT_TRUE(frame.action(kCmdPointIntersection)->isChecked());
    EXPECT_FALSE(frame.action(kCmdFramePointExisting)->isChecked());
}

TEST_F(MainFrameTest, ThePlacementIsSavedOnCloseAndRestored) {
    {
        // This window is gone before anything is loaded, so what the second one shows can come
        // from the stored placement and not from a living frame.
        CMainFrame frame(AppSettings());
        frame.setGeometry(40, 50, 640, 480);
        frame.show();
        frame.close();
    }
    CWindowPlacement wp;
    ASSERT_TRUE(LoadWindowPos(&wp));
    EXPECT_EQ(wp.showCmd, 1u);
    CMainFrame again(AppSettings());
    // The second window hasn't been shown, so the placement is already applied by its constructor.
    EXPECT_EQ(again.geometry(), QRect(40, 50, 640, 480));

    struct Case {
        CWindowPlacement wp;
        bool ok, maximized;
    };
    CWindowPlacement max = wp;
    // A show command of 3 means maximized, while the rectangle stays that of the normal window.
    // The size must therefore still be 640 x 480, with the flag set beside it.
    max.showCmd = 3;
    CWindowPlacement empty;
    CWindowPlacement flipped = wp;
    // With left and right exchanged the width is negative. Such a rectangle isn't refused: it has
    // to be put in order and give 640 x 480 again. The default placement, on the other hand, is
    // refused.
    std::swap(flipped.rcNormalPosition.left, flipped.rcNormalPosition.right);
    for (const Case& c : {Case{wp, true, false}, Case{max, true, true}, Case{empty, false, false},
                          Case{flipped, true, false}}) {
        QRect r;
        bool m = false;
        EXPECT_EQ(PlacementGeometry(c.wp, &r, &m), c.ok);
        // After a refusal the rectangle and the flag mean nothing, so they are checked for
        // accepted placements alone.
        if (c.ok) {
            EXPECT_EQ(r.size(), QSize(640, 480));
            EXPECT_EQ(m, c.maximized);
        }
    }
}

// The page of a PDF as an image at 72 dpi (one pixel a point); null without pdftoppm.
QImage RenderPdf(const QString& pdf) {
    const QString tool = QStandardPaths::findExecutable(QStringLiteral("pdftoppm"));
    if (tool.isEmpty()) return {};
    QProcess p;
    // With -singlefile pdftoppm renders one page and adds no page number, so the output name is
    // known: the PDF's path followed by ".page.png". Further pages wouldn't show here; PageCount
    // looks for those.
    p.start(tool, {QStringLiteral("-r"), QStringLiteral("72"), QStringLiteral("-png"),
                   QStringLiteral("-singlefile"), pdf, pdf + QStringLiteral(".page")});
    p.waitForFinished(60000);
    return QImage(pdf + QStringLiteral(".page.png"));
}

int PageCount(const QString& pdf) {
    QFile f(pdf);
    if (!f.open(QIODevice::ReadOnly)) return -1;
    const QByteArray all = f.readAll();
    // The character after "/Page" is part of the pattern, because the page tree's own "/Type
    // /Pages" would otherwise be counted as well. An unreadable file gives -1 above, which can't
    // be mistaken for a count.
    return static_cast<int>(all.count("/Type /Page\n") + all.count("/Type /Page\r") +
                            all.count("/Type /Page "));
}

TEST_F(MainFrameTest, PrintingToPdfGivesOnePageAtRealSizeOrFitted) {
    // 200 x 100 mm at 200 dpi; a 40 mm block whose corner is 20 mm from the left and top.
    const std::string path = Path("print.tif");
    // 200 mm x 200 / 25.4 = 1574.8 and 100 mm gives 787.4, both rounded. The block covers pixels
    // 157 to 471, that is 315 pixels or 40 mm, starting at 157 x 0.127 = 19.9 mm.
    const int w = 1575, h = 787;
    ASSERT_TRUE(WriteG4(path, w, h, 200,
                        [](int x, int y) { return x >= 157 && x < 472 && y >= 157 && y < 472; }));
    CMainFrame frame(AppSettings());
    frame.show();
    ASSERT_TRUE(frame.openFile(QString::fromStdString(path)));
    CQvelDoc* doc = frame.activeChild()->document();
    doc->m_sizePaper = CPaperSize{297, 210};  // an A4 landscape sheet around the drawing
    doc->m_nOrientation = 1;

    for (int fit : {0, 1}) {
        SCOPED_TRACE(fit);
        // The flag is shared by the whole program and not kept in the document, so it is set in
        // both rounds before printing.
        ViewFlags().m_bFitToPage = fit;
        const QString pdf = QString::fromStdString(Path(fit ? "fit.pdf" : "real.pdf"));
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(pdf);
        printer.setResolution(300);
        // The printer takes its paper from the document here. This has to follow the change of
        // paper above and come before PrintView.
        SetupPrinterForDocument(&printer, doc);
        ASSERT_TRUE(PrintView(frame.activeChild()->view(), &printer));
        EXPECT_EQ(PageCount(pdf), 1);
        const QImage page = RenderPdf(pdf);
        // The page count is checked before this, so a machine without the tool still tests that
        // much. The skip leaves the whole test, so the fitted round doesn't run there.
        if (page.isNull()) GTEST_SKIP() << "pdftoppm is not installed";
        // The page is the paper: 297 x 210 mm in points.
        EXPECT_NEAR(page.width(), 297 / 25.4 * 72, 1.5);
        EXPECT_NEAR(page.height(), 210 / 25.4 * 72, 1.5);
        // Find the block's left and right edge on its middle row.
        const double pt = 72 / 25.4;
        // The block's middle is 40 mm from the top. At real size that is row 113 (40 x 2.835);
        // fitted, the distance grows to 59.4 mm and the row is 168.
        const int row = fit ? static_cast<int>(40 * 297.0 / 200 * pt) : static_cast<int>(40 * pt);
        int first = -1, last = -1;
        for (int x = 0; x < page.width(); ++x)
            if (Dark(page.pixel(x, row))) {
                if (first < 0) first = x;
                last = x;
            }
        ASSERT_GE(first, 0);
        // The width sets the scale: 297 / 200 = 1.485, at which the 100 mm height becomes 148.5 mm
        // and still fits into 210. The block's edges move from 20 and 60 mm to 29.7 and 89.1 mm.
        const double k = fit ? 297.0 / 200 : 1.0;  // the drawing widened onto the page
        EXPECT_NEAR(first / pt, 20 * k, 1.5);
        // The last dark pixel lies inside the block, so its right edge is one pixel further on.
        // Dividing by pt gives millimetres, as is the tolerance of 1.5.
        EXPECT_NEAR((last + 1) / pt, 60 * k, 1.5);
    }
}

TEST_F(MainFrameTest, ThePrintCommandPrintsOnTheDrawingsOwnPaperAsThePreviewShowsIt) {
    // A scanned sheet's paper is seldom one of the print dialog's list; it must not come
    // out on the dialog's default paper.
    const std::string path = Path("odd.tif");
    ASSERT_TRUE(WriteG4(path, 1575, 787, 200, [](int x, int y) { return x < 300 && y < 300; }));
    CMainFrame frame(AppSettings());
    frame.show();
    ASSERT_TRUE(frame.openFile(QString::fromStdString(path)));
    CQvelDoc* doc = frame.activeChild()->document();
    doc->m_sizePaper = CPaperSize{250, 170};
    doc->m_nOrientation = 1;
    const QString pdf = QString::fromStdString(Path("odd.pdf"));
    bool answered = false;
    // A std::function and not auto, because the body passes itself to the timer again and needs a
    // name it can capture.
    std::function<void()> answer = [&] {
        auto* dlg = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (!dlg) {
            // The dialog isn't up yet, so look again in 50 ms.
            QTimer::singleShot(50, answer);
            return;
        }
        // The dialog's own field names the PDF file; the dialog hands it to the printer.
        for (QLineEdit* e : dlg->findChildren<QLineEdit*>())
            if (e->objectName() == QStringLiteral("filename")) e->setText(pdf);
        answered = true;
        dlg->accept();
    };
    // The timer is started before Print, which doesn't return until the dialog is closed. The
    // dialog's own event loop is what lets the timer fire and answer it.
    QTimer::singleShot(50, answer);
    frame.Print(FALSE);
    // Shows that the dialog really came up and was accepted; without it a PDF wouldn't prove that
    // the command went this way.
    ASSERT_TRUE(answered);
    ASSERT_EQ(PageCount(pdf), 1);
    const QImage page = RenderPdf(pdf);
    if (page.isNull()) GTEST_SKIP() << "pdftoppm is not installed";
    // 250 x 170 mm is about 709 x 482 points. An A4 page would be 595 x 842 and far outside the
    // tolerance.
    EXPECT_NEAR(page.width(), 250 / 25.4 * 72, 1.5);
    EXPECT_NEAR(page.height(), 170 / 25.4 * 72, 1.5);
}

TEST_F(MainFrameTest, TheSplashIsOurPicture) {
    const QPixmap pm = SplashPicture();
    // A picture that couldn't be loaded would be a null pixmap of size 0 x 0 and fail here.
    EXPECT_EQ(pm.size(), QSize(400, 214));
}

}  // namespace
}  // namespace apptest
