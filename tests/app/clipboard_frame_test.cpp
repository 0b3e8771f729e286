// Cut, copy and paste between the drawings of one main window: the program's own clipboard
// carries raster and elements from one drawing to the other, and the desktop's clipboard is
// neither read nor written by them; the region copy alone puts its picture there.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QImage>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMimeData>
#include <QSignalSpy>
#include <QTest>

#include "../document/layer_fixture.h"
#include "app/mainframe.h"
#include "app_fixture.h"
#include "document/document.h"
#include "platform/cmdids.h"
#include "ui/childframe.h"
#include "ui/cmdbarwidget.h"

namespace apptest {
namespace {

// The format name under which earlier builds offered cut and copied elements to other
// running copies of the program, and the start of such a block: its mark, the kind
// (elements), another process and its serial, the paper in mm.
const QString kFormerFormat = QStringLiteral("application/x-varnelquist-clip");
QByteArray FormerBlock() {
    QByteArray block("VQCLIP01", 8);
    for (quint32 v : {2u, static_cast<quint32>(::getpid()) + 1u, 1u, 127u, 76u})
        for (int i = 0; i < 4; ++i) block.append(static_cast<char>((v >> (8 * i)) & 0xFF));
    return block;
}

// 1000 x 600 pixels at 200 dpi: the outline of a box 200 x 150 pixels, 3 pixels wide, in
// the upper left.
bool Ink(int x, int y) {
    const bool box = x >= 150 && x < 350 && y >= 100 && y < 250;
    return box && (x < 153 || x >= 347 || y < 103 || y >= 247);
}
constexpr long kInk = 200 * 150 - 194 * 144;

long Seen(const CQvelDoc* doc) {
    const CRasterLayer& l = doc->m_pLayers[0];
    return ltest::Black(l.m_hRaster) + (l.HasSelection() ? ltest::Black(l.m_hSelection) : 0);
}

class ClipboardInFrame : public AppTest {
protected:
    void SetUp() override {
        AppTest::SetUp();
        g_clipboard.list.RemoveAll();
        g_clipboard.kind = 0;
    }
    void TearDown() override {
        g_clipboard.list.RemoveAll();
        g_clipboard.kind = 0;
        AppTest::TearDown();
    }
};

TEST_F(ClipboardInFrame, DrawingsShareTheProgramsClipboardAndLeaveTheDesktopsAlone) {
    QClipboard* desktop = QGuiApplication::clipboard();
    auto* offered = new QMimeData;
    offered->setData(kFormerFormat, FormerBlock());
    offered->setText(QStringLiteral("another program's text"));
    desktop->setMimeData(offered);
    const QStringList formats = desktop->mimeData()->formats();
    const QByteArray block = desktop->mimeData()->data(kFormerFormat);
    QSignalSpy changes(desktop, &QClipboard::dataChanged);
    const auto untouched = [&] {
        return changes.isEmpty() && desktop->mimeData()->formats() == formats &&
               desktop->mimeData()->data(kFormerFormat) == block;
    };

    const std::string sheet = Path("sheet.tif"), blank = Path("blank.tif");
    ASSERT_TRUE(WriteG4(sheet, 1000, 600, 200, Ink));
    ASSERT_TRUE(WriteG4(blank, 1000, 600, 200, [](int, int) { return false; }));
    CMainFrame frame(AppSettings());
    frame.resize(900, 700);
    frame.show();
    ASSERT_TRUE(frame.openFile(QString::fromStdString(sheet)));
    ASSERT_TRUE(frame.openFile(QString::fromStdString(blank)));
    const QList<QMdiSubWindow*> windows = frame.mdiArea()->subWindowList();
    ASSERT_EQ(windows.size(), 2);
    const auto activate = [&](int i) {
        frame.mdiArea()->setActiveSubWindow(windows[i]);
        QApplication::processEvents();
        frame.refreshCommands();
        return frame.activeChild()->document();
    };
    const auto run = [&](UINT id) {
        frame.action(id)->trigger();
        QApplication::processEvents();
        frame.refreshCommands();
    };

    // Nothing cut or copied yet: the paste is off, and run anyway it takes nothing from
    // the desktop.
    CQvelDoc* target = activate(1);
    EXPECT_FALSE(frame.action(kCmdPaste)->isEnabled());
    target->OnCmdMsg(kCmdPaste, 0);
    EXPECT_EQ(target->m_elements.GetCount(), 0);
    EXPECT_EQ(Seen(target), 0);

    // The raster of one drawing, copied, pastes into the other.
    CQvelDoc* source = activate(0);
    run(kCmdSelectAll);
    ASSERT_TRUE(frame.action(kCmdCopy)->isEnabled());
    run(kCmdCopy);
    EXPECT_TRUE(untouched());
    target = activate(1);
    ASSERT_TRUE(frame.action(kCmdPaste)->isEnabled());
    run(kCmdPaste);
    EXPECT_EQ(Seen(target), kInk);
    EXPECT_EQ(target->m_elements.GetCount(), 0);

    // Elements cut from one paste into the other.
    source = activate(0);
    run(kCmdDeselectAll);
    run(kCmdVectorizeAll);
    ASSERT_GT(source->m_elements.GetCount(), 0);
    run(kCmdVectorSelectMode);
    ASSERT_EQ(source->m_nVectorMode, 1);
    run(kCmdSelectAll);
    const int cut = source->m_selInfo.m_nSelTotal;
    ASSERT_GT(cut, 0);
    run(kCmdCut);
    EXPECT_EQ(source->m_selInfo.m_nSelTotal, 0);
    EXPECT_TRUE(untouched());
    target = activate(1);
    run(kCmdPaste);
    EXPECT_EQ(target->m_elements.GetCount(), cut);
    EXPECT_TRUE(untouched());

    // The region copy puts the pixels of its rectangle there as a picture.
    run(kCmdClipboardCopy);
    CCmdBarWidget* bar = frame.commandBar();
    for (const char* p : {"10,10", "60,40"}) {
        bar->edit()->setText(QString::fromLatin1(p));
        QTest::keyClick(bar->edit(), Qt::Key_Return);
        QApplication::processEvents();
    }
    EXPECT_EQ(changes.count(), 1);
    ASSERT_TRUE(desktop->mimeData()->hasImage());
    POINT a{}, b{};
    frame.activeChild()->view()->DocToClient(CDPoint(10, 10), &a);
    frame.activeChild()->view()->DocToClient(CDPoint(60, 40), &b);
    const QImage picture = desktop->image();
    EXPECT_EQ(picture.width(), std::abs(b.x - a.x));
    EXPECT_EQ(picture.height(), std::abs(b.y - a.y));
}

}  // namespace
}  // namespace apptest
