// The main window's toolbars with real widget events: the buttons are the menu's own
// actions, the layer box changes the active layer and follows the active document, the
// line boxes follow the current settings.
#include <gtest/gtest.h>

#include <functional>

#include <QAbstractItemView>
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QHash>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QTreeWidget>

#include "app/mainframe.h"
#include "app/toolbarpage.h"
#include "app/toolbars.h"
#include "app_fixture.h"
#include "document/docengines.h"
#include "document/document.h"
#include "document/rasterlayer.h"
#include "elements/line.h"
#include "ui/childframe.h"
#include "view/toolbarcustom.h"
#include "view/toolbars.h"
#include "support/putelement.h"

namespace apptest {
namespace {

class ToolbarsGui : public AppTest {
protected:
    // A drawing of three layers, the last two in colour.
    CQvelDoc* ShowThreeLayers(CMainFrame& frame) {
        std::unique_ptr<CQvelDoc> doc = frame.MakeDocument();
        CQvelDoc* raw = doc.get();
        EXPECT_TRUE(doc->InitNewDrawing(CNewDocumentValues{200, 0, 0, 0, 1, {0, 0, 0, 0}}));
        const CDocEngineScope bound(*doc);
        doc->m_pLayers = std::make_unique<CRasterLayer[]>(3);
        doc->m_nLayerCount = 3;
        const char* names[3] = {"LAYER1", "\x89\xba\x90\x7d", "LAYER3"};  // 下図 in CP932
        for (int i = 0; i < 3; ++i) {
            doc->m_pLayers[i].CreateRaster(400, 300, 200, 200);
            doc->m_pLayers[i].SetName(names[i]);
            doc->m_pLayers[i].m_nColor = 4 * i;
        }
        frame.ShowDocument(std::move(doc));
        return raw;
    }
    // Opens the box's list and clicks an item, as the user does.
    static void Pick(QComboBox* box, int index) {
        QTest::mouseClick(box, Qt::LeftButton);
        QAbstractItemView* list = box->view();
        ASSERT_TRUE(list->isVisible());
        ASSERT_TRUE(QTest::qWaitForWindowExposed(list->window()));
        // The keys of the open list: to the first item, down to the one wanted, Enter.
        QTest::keyClick(list, Qt::Key_Home);
        for (int i = 0; i < index; ++i) QTest::keyClick(list, Qt::Key_Down);
        QTest::keyClick(list, Qt::Key_Return);
        ASSERT_TRUE(EventsUntil([&] { return !list->isVisible() && box->currentIndex() == index; }));
    }
};

TEST_F(ToolbarsGui, ButtonsAreTheMenusActions) {
    CMainFrame frame(AppSettings());
    frame.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&frame));
    CMainFrameBars* bars = frame.bars();
    ASSERT_NE(bars, nullptr);
    // A button of a command runs it as its menu item does: it is the same action.
    for (UINT cmd : {57600u, 33851u, 33700u}) {
        SCOPED_TRACE(cmd);
        QAction* a = frame.action(cmd);
        ASSERT_NE(a, nullptr);
        EXPECT_FALSE(a->icon().isNull());
        bool onBar = false;
        for (UINT id = 140; id <= 150; ++id)
            if (QToolBar* bar = bars->Bar(id)) onBar = onBar || bar->widgetForAction(a);
        EXPECT_TRUE(onBar);
    }
    // The view menu toggles a bar and its check mark follows.
    QAction* toggle = frame.action(kCmdToggleViewBar);
    ASSERT_NE(toggle, nullptr);
    ASSERT_TRUE(bars->Bar(141)->isVisible());
    toggle->trigger();
    EXPECT_FALSE(bars->Bar(141)->isVisible());
    EXPECT_FALSE(toggle->isChecked());
    EXPECT_TRUE(bars->Bar(140)->isVisible());
    EXPECT_TRUE(frame.action(kCmdToggleEditBar)->isChecked());
    toggle->trigger();
    EXPECT_TRUE(bars->Bar(141)->isVisible());
    EXPECT_TRUE(toggle->isChecked());
    // The context menu of a bar lists the standard bars that show, and toggles them.
    std::unique_ptr<QMenu> menu(bars->ContextMenu(nullptr));
    QStringList titles;
    for (QAction* a : menu->actions()) titles << a->text();
    ASSERT_GE(titles.size(), 2);
    EXPECT_EQ(titles.front(), QString::fromUtf8("編集ツールバー"));
    EXPECT_FALSE(titles.contains(QString::fromUtf8("ｺﾏﾝﾄﾞﾗｲﾝ")));
    QAction* viewItem = menu->actions().at(1);
    EXPECT_EQ(viewItem->text(), QString::fromUtf8("表示ツールバー"));
    EXPECT_TRUE(viewItem->isChecked());
    viewItem->trigger();
    EXPECT_FALSE(bars->Bar(141)->isVisible());
    viewItem->trigger();
    EXPECT_TRUE(bars->Bar(141)->isVisible());
    // No document: the layer box is empty and disabled.
    QComboBox* layers = bars->Combo(kCtlLayer);
    ASSERT_NE(layers, nullptr);
    EXPECT_EQ(layers->count(), 0);
    EXPECT_FALSE(layers->isEnabled());
}

TEST_F(ToolbarsGui, EveryButtonShowsAPictureOfOurOwn) {
    // A command without a drawing of its own would show a lettered stand-in.
    const CToolbarGroups groups;
    for (const auto* list : {&StandardToolbars(), &PopupGroups()})
        for (const CzqToolbarInfo& bar : *list)
            for (const CzqButton& b : VisibleButtons(bar, groups)) {
                if (!b.command || ButtonControlKind(b.data)) continue;
                SCOPED_TRACE(b.command);
                EXPECT_TRUE(QFile::exists(QStringLiteral(":/toolbar/") +
                                          QString::fromStdString(PictureFileName(b.command))));
            }
}

TEST_F(ToolbarsGui, ToolAndDialogItemsAmongPicturesShowPicturesNotBareCheckBoxes) {
    // A tool's item is checkable (it shows the running tool); one without a picture shows
    // an empty check box, which among items with pictures reads as a broken entry. An
    // on/off setting (a bar shown, a unit chosen) rightly shows a check box.
    CMainFrame frame(AppSettings());
    QHash<QAction*, const CCommand*> commands;
    for (const CCommand& c : CommandTable())
        if (QAction* a = frame.action(c.id)) commands.insert(a, &c);
    std::function<void(QMenu*)> walk = [&](QMenu* menu) {
        bool pictures = false;
        for (QAction* a : menu->actions())
            if (!a->icon().isNull()) pictures = true;
        for (QAction* a : menu->actions()) {
            if (a->menu()) {
                walk(a->menu());
                continue;
            }
            if (!pictures || !a->isCheckable() || !a->icon().isNull()) continue;
            const CCommand* cmd = commands.value(a);
            ASSERT_NE(cmd, nullptr) << a->text().toStdString();
            const bool opensDialog = a->text().endsWith(QStringLiteral("..."));
            EXPECT_FALSE(cmd->route == CmdRoute::Tool || opensDialog)
                << cmd->id << " " << menu->title().toStdString() << " / "
                << a->text().toStdString();
        }
    };
    for (QAction* top : frame.menuBar()->actions())
        if (top->menu()) walk(top->menu());
}

TEST_F(ToolbarsGui, LayerBoxPicksTheActiveLayerAndFollowsTheDocument) {
    const std::string sheet = Path("sheet.tif");
    ASSERT_TRUE(WriteG4(sheet, 400, 300, 200, [](int x, int y) { return x < 50 && y < 50; }));
    CMainFrame frame(AppSettings());
    frame.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&frame));
    CQvelDoc* three = ShowThreeLayers(frame);
    QComboBox* layers = frame.bars()->Combo(kCtlLayer);
    ASSERT_EQ(layers->count(), 3);
    EXPECT_TRUE(layers->isEnabled());
    EXPECT_EQ(layers->currentIndex(), 0);
    EXPECT_EQ(layers->itemText(1), QString::fromUtf8("下図"));

    Pick(layers, 2);
    EXPECT_EQ(three->m_nActiveLayer, 2);
    EXPECT_EQ(layers->currentIndex(), 2);

    // Another document: its one layer; back again: the three, the third still active.
    ASSERT_TRUE(frame.openFile(QString::fromStdString(sheet)));
    EXPECT_EQ(layers->count(), 1);
    EXPECT_EQ(layers->currentIndex(), 0);
    for (CChildFrame* child : frame.children())
        if (child->document() == three) frame.mdiArea()->setActiveSubWindow(child);
    EXPECT_EQ(layers->count(), 3);
    EXPECT_EQ(layers->currentIndex(), 2);

    // A layer made active elsewhere shows in the box.
    three->SetActiveLayer(1, TRUE);
    frame.refreshCommands();
    EXPECT_EQ(layers->currentIndex(), 1);
}

TEST_F(ToolbarsGui, LineBoxesFollowTheSettingsAndSetThem) {
    CMainFrame frame(AppSettings());
    frame.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&frame));
    QComboBox* widths = frame.bars()->Combo(kCtlLineWidth);
    QComboBox* types = frame.bars()->Combo(kCtlLineType);
    ASSERT_TRUE(widths && types);
    ASSERT_EQ(widths->count(), 16);
    EXPECT_EQ(widths->itemText(9), QStringLiteral("W10"));
    ASSERT_EQ(types->count(), 5);
    // What the line-type settings leave as the current values shows in both boxes.
    AppSettings().m_nCurLineType = 3;
    AppSettings().m_nCurLineWidth = 6;
    frame.refreshCommands();
    EXPECT_EQ(types->currentIndex(), 3);
    EXPECT_EQ(widths->currentIndex(), 6);
    // Picking sets the current values used by new elements.
    Pick(types, 1);
    EXPECT_EQ(AppSettings().m_nCurLineType, 1);
    Pick(widths, 11);
    EXPECT_EQ(AppSettings().m_nCurLineWidth, 11);
    EXPECT_EQ(widths->currentText(), QStringLiteral("W12"));
}

// A line type or width picked in the boxes restyles the selected elements of the active
// drawing, one undo step each; the unselected ones keep theirs.
TEST_F(ToolbarsGui, PickedLineStyleRestylesTheSelection) {
    CMainFrame frame(AppSettings());
    frame.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&frame));
    CQvelDoc* doc = ShowThreeLayers(frame);
    auto* picked = new CVecLine;
    picked->m_ptEnd = CDPoint(10, 10);
    auto* other = new CVecLine;
    other->m_ptEnd = CDPoint(20, 5);
    Put(doc->m_elements, picked);
    Put(doc->m_elements, other);
    ASSERT_TRUE(doc->SelectElement(0));
    frame.refreshCommands();
    Pick(frame.bars()->Combo(kCtlLineType), 2);
    Pick(frame.bars()->Combo(kCtlLineWidth), 5);
    EXPECT_EQ(picked->m_nLineType, 2);
    EXPECT_EQ(picked->m_nWidthClass, 5);
    EXPECT_EQ(other->m_nLineType, 0);
    EXPECT_EQ(other->m_nWidthClass, 0);
    // The width's step undone: the type stays.
    ASSERT_TRUE(doc->CanEditUndo());
    frame.action(kCmdUndo)->trigger();
    EXPECT_EQ(picked->m_nWidthClass, 0);
    EXPECT_EQ(picked->m_nLineType, 2);
}

// The customisation page with real mouse events: a click on a bar's button selects it
// (described, not run), drags move, copy (Ctrl) and remove buttons, a drag from the
// preview onto empty space makes a named bar; Cancel goes back, Apply keeps the layout for
// the next start, and the large buttons grow the pictures.
TEST_F(ToolbarsGui, CustomisePageArrangesTheBars) {
    auto frame = std::make_unique<CMainFrame>(AppSettings());
    frame->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(frame.get()));
    CMainFrameBars* bars = frame->bars();
    QAction* open = frame->action(kCmdCustomizeToolbars);
    ASSERT_NE(open, nullptr);
    open->trigger();
    CToolbarPage* page = frame->toolbarPage();
    ASSERT_NE(page, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(page));
    EXPECT_TRUE(bars->IsCustomizing());
    EXPECT_EQ(page->tree()->topLevelItem(0)->text(0), QString::fromUtf8("編集ツールバー"));
    QStringList treeTexts;
    for (QTreeWidgetItemIterator it(page->tree()); *it; ++it) treeTexts << (*it)->text(0);
    ExpectTextsWhole(page, page->font(), treeTexts);
    ASSERT_NE(page->previewRow(0), nullptr);
    EXPECT_GT(page->previewRow(0)->actions().size(), 3);

    auto buttonOf = [&](UINT bar, UINT cmd) -> QWidget* {
        QToolBar* b = bars->Bar(bar);
        QAction* a = frame->action(cmd);
        return b && a ? b->widgetForAction(a) : nullptr;
    };
    auto drag = [](QWidget* from, QWidget* to, QPoint at, Qt::KeyboardModifiers mods = {}) {
        const QPoint start = from->rect().center();
        QTest::mousePress(from, Qt::LeftButton, mods, start);
        QMouseEvent move(QEvent::MouseMove, QPointF(start + QPoint(10, 10)),
                         QPointF(from->mapToGlobal(start + QPoint(10, 10))), Qt::NoButton,
                         Qt::LeftButton, mods);
        QApplication::sendEvent(from, &move);
        QTest::mouseRelease(to, Qt::LeftButton, mods, at);
        HandleQueuedEvents();
    };

    // A click selects and describes; the command does not run.
    QSignalSpy ran(frame->action(kCmdZoomIn), &QAction::triggered);
    QWidget* zoomIn = buttonOf(141, kCmdZoomIn);
    ASSERT_NE(zoomIn, nullptr);
    QTest::mouseClick(zoomIn, Qt::LeftButton);
    EXPECT_EQ(ran.count(), 0);
    EXPECT_FALSE(page->description()->text().isEmpty());

    // Moved onto the edit bar: there, and gone from the view bar.
    QWidget* newButton = buttonOf(140, kCmdFileNew);
    ASSERT_NE(newButton, nullptr);
    drag(zoomIn, newButton, QPoint(2, newButton->height() / 2));
    EXPECT_NE(buttonOf(140, kCmdZoomIn), nullptr);
    EXPECT_EQ(buttonOf(141, kCmdZoomIn), nullptr);
    // Copied back with Ctrl: on both.
    QWidget* zoomOut = buttonOf(141, kCmdZoomOut);
    ASSERT_NE(zoomOut, nullptr);
    drag(buttonOf(140, kCmdZoomIn), zoomOut, QPoint(2, 5), Qt::ControlModifier);
    EXPECT_NE(buttonOf(140, kCmdZoomIn), nullptr);
    EXPECT_NE(buttonOf(141, kCmdZoomIn), nullptr);
    // Dropped on the drawing area: taken off its bar.
    drag(buttonOf(140, kCmdZoomIn), frame->mdiArea()->viewport(), QPoint(100, 100));
    EXPECT_EQ(buttonOf(140, kCmdZoomIn), nullptr);

    // From the preview onto empty space: a bar of its own under the name given.
    QTimer::singleShot(100, [] {
        if (auto* dlg = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
            auto* edit = dlg->findChild<QLineEdit*>();
            if (edit) edit->setText(QString::fromUtf8("私のバー"));
            for (QPushButton* b : dlg->findChildren<QPushButton*>())
                if (b->text() == QString::fromUtf8("了解(&O)")) b->click();
        }
    });
    QToolBar* preview = page->previewRow(0);
    drag(preview->widgetForAction(preview->actions().at(0)), frame->mdiArea()->viewport(),
         QPoint(150, 150));
    QToolBar* mine = bars->Bar(kUserBarFirst);
    ASSERT_NE(mine, nullptr);
    EXPECT_EQ(mine->windowTitle(), QString::fromUtf8("私のバー"));

    // A button of the preview's second row is the category's eleventh.
    std::vector<CzqButton> listed;
    const std::vector<CToolbarCategory> categories = ToolbarCategories();
    for (const CzqButton& b : categories.front().buttons)
        if (b.command && !ButtonControlKind(b.data)) listed.push_back(b);
    ASSERT_GT(listed.size(), 10u);
    QToolBar* second = page->previewRow(1);
    ASSERT_NE(second, nullptr);
    QToolBar* measure = bars->Bar(146);
    ASSERT_NE(measure, nullptr);
    drag(second->widgetForAction(second->actions().at(0)), measure,
         QPoint(measure->width() - 2, 5));
    QAction* eleventh = frame->action(listed[10].command);
    ASSERT_NE(eleventh, nullptr);
    EXPECT_NE(bars->Bar(146)->widgetForAction(eleventh), nullptr);

    // Cancel: the bars as they were kept.
    page->reject();
    ASSERT_TRUE(EventsUntil([&] { return !bars->IsCustomizing() && !bars->Bar(kUserBarFirst); }));
    EXPECT_EQ(bars->Bar(kUserBarFirst), nullptr);
    EXPECT_EQ(bars->Bar(146)->widgetForAction(eleventh), nullptr);
    EXPECT_NE(buttonOf(141, kCmdZoomIn), nullptr);
    EXPECT_FALSE(bars->IsCustomizing());

    // Large buttons and a removal, applied: the next start has them.
    open->trigger();
    page = frame->toolbarPage();
    ASSERT_NE(page, nullptr);
    page->largeButtons()->click();
    EXPECT_EQ(bars->Bar(140)->iconSize(), QSize(24, 24));
    drag(buttonOf(141, kCmdZoomOut), frame->mdiArea()->viewport(), QPoint(100, 100));
    EXPECT_EQ(buttonOf(141, kCmdZoomOut), nullptr);
    page->accept();
    ASSERT_TRUE(EventsUntil([&] { return !bars->IsCustomizing(); }));
    frame.reset();
    CMainFrame again(AppSettings());
    again.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&again));
    EXPECT_EQ(again.bars()->Bar(140)->iconSize(), QSize(24, 24));
    QAction* out = again.action(kCmdZoomOut);
    EXPECT_EQ(again.bars()->Bar(141)->widgetForAction(out), nullptr);
    EXPECT_NE(again.bars()->Bar(141)->widgetForAction(again.action(kCmdZoomIn)), nullptr);
}

// Customise mode as the user sees it: every button plain whatever its command's state, a
// patterned frame on the picked button, the copy and resize cursors and the frame that
// follows a drag, a box made wider or narrower (never below 36 pixels) by its right edge,
// and a new bar floating where its button was let go, there again at the next start.
TEST_F(ToolbarsGui, CustomiseModeMarksResizesAndFloats) {
    auto frame = std::make_unique<CMainFrame>(AppSettings());
    frame->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(frame.get()));
    CMainFrameBars* bars = frame->bars();
    auto globalRect = [](QWidget* w) { return QRect(w->mapToGlobal(QPoint(0, 0)), w->size()); };
    auto move = [](QWidget* w, QPoint at, Qt::MouseButtons buttons,
                   Qt::KeyboardModifiers mods = {}) {
        QMouseEvent e(QEvent::MouseMove, QPointF(at), QPointF(w->mapToGlobal(at)), Qt::NoButton,
                      buttons, mods);
        QApplication::sendEvent(w, &e);
    };

    // A command that cannot run shows greyed on its bar, and plain while customising.
    QAction* zoom = frame->action(kCmdZoomIn);
    ASSERT_NE(zoom, nullptr);
    QWidget* button = bars->Bar(141)->widgetForAction(zoom);
    ASSERT_NE(button, nullptr);
    zoom->setEnabled(true);
    const QImage plain = button->grab().toImage();
    zoom->setEnabled(false);
    ASSERT_NE(button->grab().toImage(), plain);
    // A bar the user hid stays hidden however the bars are rearranged.
    ASSERT_TRUE(bars->IsBarVisible(147));
    bars->ToggleBar(147);
    frame->action(kCmdCustomizeToolbars)->trigger();
    CToolbarPage* page = frame->toolbarPage();
    ASSERT_NE(page, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(page));
    zoom->setEnabled(false);
    EXPECT_EQ(button->grab().toImage(), plain);

    // Picked: a frame of alternating black and white pixels round the button.
    const QPoint centre = button->rect().center();
    QTest::mousePress(button, Qt::LeftButton, {}, centre);
    QWidget* mark = bars->SelectionMark();
    ASSERT_NE(mark, nullptr);
    EXPECT_EQ(mark->parentWidget(), button);
    EXPECT_EQ(mark->geometry(), button->rect());
    const QImage marked = button->grab().toImage();
    for (QPoint p : {QPoint(0, 0), QPoint(1, 5), QPoint(marked.width() - 1, 3)}) {
        SCOPED_TRACE(testing::Message() << p.x() << "," << p.y());
        const QRgb a = marked.pixel(p), b = marked.pixel(p + QPoint(0, 1));
        EXPECT_TRUE((qGray(a) == 0 && qGray(b) == 255) || (qGray(a) == 255 && qGray(b) == 0));
    }
    // Dragged with Ctrl: the copy cursor and the frame moved by the travel; without Ctrl
    // the pointer. Let go where it started: nothing changes and the frame goes.
    move(button, centre + QPoint(30, 40), Qt::LeftButton, Qt::ControlModifier);
    EXPECT_EQ(bars->CursorShown(), CustomizeCursor::Copy);
    EXPECT_EQ(bars->DragFrameRect(), globalRect(button).translated(30, 40));
    move(button, centre + QPoint(31, 40), Qt::LeftButton);
    EXPECT_EQ(bars->CursorShown(), CustomizeCursor::Normal);
    QTest::mouseRelease(button, Qt::LeftButton, {}, centre);
    EXPECT_TRUE(bars->DragFrameRect().isNull());
    EXPECT_EQ(bars->Bar(141)->widgetForAction(zoom), button);

    // The line-type box: its right edge resizes it; the rest of it moves it.
    QComboBox* box = bars->Combo(kCtlLineType);
    ASSERT_NE(box, nullptr);
    const int w0 = box->width();
    EXPECT_EQ(w0, 140);
    QPoint edge(w0 - 2, box->height() / 2);
    QTest::mousePress(box, Qt::LeftButton, {}, edge);
    EXPECT_EQ(bars->CursorShown(), CustomizeCursor::Resize);
    move(box, edge + QPoint(40, 0), Qt::LeftButton);
    EXPECT_EQ(bars->DragFrameRect(), globalRect(box).adjusted(0, 0, 38, 0));
    QTest::mouseRelease(box, Qt::LeftButton, {}, edge + QPoint(40, 0));
    EXPECT_EQ(bars->CursorShown(), CustomizeCursor::Normal);
    EXPECT_TRUE(EventsUntil([&] { return bars->Combo(kCtlLineType)->width() == w0 + 40; }));
    box = bars->Combo(kCtlLineType);
    EXPECT_EQ(box->width(), w0 + 40);
    EXPECT_FALSE(bars->IsBarVisible(147));
    // Selected again, with the frame on the new box.
    ASSERT_NE(bars->SelectionMark(), nullptr);
    EXPECT_EQ(bars->SelectionMark()->parentWidget(), box);
    // Resting on its right edge offers the resize; in its middle, not.
    edge = QPoint(box->width() - 3, box->height() / 2);
    move(box, edge, Qt::NoButton);
    EXPECT_EQ(bars->CursorShown(), CustomizeCursor::Resize);
    move(box, box->rect().center(), Qt::NoButton);
    EXPECT_EQ(bars->CursorShown(), CustomizeCursor::Normal);
    // Far to the left: 36 pixels, no fewer.
    QTest::mousePress(box, Qt::LeftButton, {}, edge);
    QTest::mouseRelease(box, Qt::LeftButton, {}, edge - QPoint(500, 0));
    EXPECT_TRUE(EventsUntil([&] { return bars->Combo(kCtlLineType)->width() == kMinControlWidth; }));
    EXPECT_EQ(bars->Combo(kCtlLineType)->width(), kMinControlWidth);

    // From the preview onto the drawing area: a new bar floating where it was let go.
    QTimer::singleShot(100, [] {
        if (auto* dlg = qobject_cast<QDialog*>(QApplication::activeModalWidget()))
            for (QPushButton* b : dlg->findChildren<QPushButton*>())
                if (b->text() == QString::fromUtf8("了解(&O)")) b->click();
    });
    QToolBar* preview = page->previewRow(0);
    ASSERT_NE(preview, nullptr);
    QWidget* first = preview->widgetForAction(preview->actions().at(0));
    QTest::mousePress(first, Qt::LeftButton, {}, first->rect().center());
    move(first, first->rect().center() + QPoint(10, 10), Qt::LeftButton);
    EXPECT_EQ(bars->CursorShown(), CustomizeCursor::Copy);
    QWidget* area = frame->mdiArea()->viewport();
    QTest::mouseRelease(area, Qt::LeftButton, {}, QPoint(150, 150));
    ASSERT_TRUE(EventsUntil([&] { return bars->Bar(kUserBarFirst) != nullptr; }));
    QToolBar* mine = bars->Bar(kUserBarFirst);
    ASSERT_NE(mine, nullptr);
    EXPECT_EQ(mine->windowTitle(), QString::fromUtf8("TavToolbar200"));
    EXPECT_TRUE(mine->isWindow());
    EXPECT_TRUE(mine->isVisible());
    EXPECT_EQ(mine->pos(), area->mapToGlobal(QPoint(150, 150)));
    ASSERT_NE(bars->SelectionMark(), nullptr);
    EXPECT_EQ(bars->SelectionMark()->window(), mine);

    // Kept: the next start has the wider box and the floating bar.
    page->accept();
    ASSERT_TRUE(EventsUntil([&] { return !bars->IsCustomizing(); }));
    EXPECT_EQ(bars->CursorShown(), CustomizeCursor::Normal);
    EXPECT_EQ(bars->SelectionMark(), nullptr);
    frame.reset();
    CMainFrame again(AppSettings());
    again.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&again));
    EXPECT_EQ(again.bars()->Combo(kCtlLineType)->width(), kMinControlWidth);
    ASSERT_NE(again.bars()->Bar(kUserBarFirst), nullptr);
    EXPECT_TRUE(again.bars()->Bar(kUserBarFirst)->isWindow());
}

}  // namespace
}  // namespace apptest
