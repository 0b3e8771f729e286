// Delete of a raster selection as the window shows it, offscreen: the area the selection
// covered is painted again whole, so no pixel of the selection colour stays behind at its
// edges, however far the view is zoomed in.
#include <gtest/gtest.h>

#include <QAction>
#include <QImage>

#include "app/mainframe.h"
#include "app_fixture.h"
#include "document/document.h"
#include "elements/drawtables.h"
#include "platform/cmdids.h"
#include "ui/childframe.h"
#include "ui/viewwidget.h"

namespace apptest {
namespace {

// 1000 x 600 pixels at 200 dpi: a filled block in the middle, where zooming in keeps it,
// whose ink ends on the last pixel of a 32-pixel tile on every side, as a selection's
// bounds are counted.
bool Block(int x, int y) { return x >= 480 && x < 544 && y >= 288 && y < 320; }

class RasterDeleteTest : public AppTest {};

TEST_F(RasterDeleteTest, NoSpeckOfTheSelectionStaysAfterDelete) {
    const std::string path = Path("block.tif");
    ASSERT_TRUE(WriteG4(path, 1000, 600, 200, Block));
    CMainFrame frame(AppSettings());
    frame.resize(900, 700);
    frame.show();
    ASSERT_TRUE(frame.openFile(QString::fromStdString(path)));
    CChildFrame* child = frame.activeChild();
    CQvelDoc* doc = child->document();
    CQvelView* view = child->view();
    CViewWidget* widget = child->viewWidget();
    const COLORREF sel =
        AppSettings().m_ColorTable.GetColor(AppSettings().m_ColorTable.m_nSelectColor);
    const QRgb selection = qRgb(GetRValue(sel), GetGValue(sel), GetBValue(sel));
    // Zoomed out, fitted, and zoomed in until a raster pixel is several screen pixels wide.
    for (int zoomIns : {0, 2, 5}) {
        SCOPED_TRACE(zoomIns);
        frame.action(kCmdViewAll)->trigger();
        for (int i = 0; i < zoomIns; ++i) view->OnZoomIn();
        QApplication::processEvents();
        doc->SelectRasterWindow(CDPoint(470, 280), CDPoint(560, 330));
        QApplication::processEvents();
        auto specks = [&](const QImage& shot) {
            int n = 0;
            for (int y = 0; y < shot.height(); ++y)
                for (int x = 0; x < shot.width(); ++x)
                    n += (shot.pixel(x, y) & 0xFFFFFF) == (selection & 0xFFFFFF);
            return n;
        };
        ASSERT_GT(specks(widget->viewport()->grab().toImage()), 0) << "nothing selected";
        frame.action(kCmdDelete)->trigger();
        QApplication::processEvents();
        EXPECT_EQ(specks(widget->viewport()->grab().toImage()), 0);
        // The block is back for the next zoom.
        frame.action(kCmdUndo)->trigger();
        QApplication::processEvents();
    }
}

}  // namespace
}  // namespace apptest
