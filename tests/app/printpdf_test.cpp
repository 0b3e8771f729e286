// A drawing made in a real window (dimension_xvfb_test.sh, hatch_xvfb_test.sh), opened in
// the main window and printed as the print command prints it, into a PDF; the page is
// rasterised with pdftoppm and every element must show where it lies on the sheet: ink
// along each line, circle and text, and the hatch lines inside each fill and not beside it.
// Run only when VQ_PRINT_DRAWING names the drawing; the PDF goes beside it.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>

#include <QImage>
#include <QPageLayout>
#include <QPageSize>
#include <QPrinter>
#include <QProcess>
#include <QStandardPaths>

#include "app/mainframe.h"
#include "app_fixture.h"
#include "document/document.h"
#include "elements/arc.h"
#include "elements/fill.h"
#include "elements/line.h"
#include "elements/text.h"
#include "ui/childframe.h"
#include "ui/printing.h"
#include "view/view.h"

namespace apptest {
namespace {

constexpr int kDpi = 150;  // of the rasterised page

bool Ink(QRgb c) { return qGray(c) < 160; }

// The page pixel of a drawing point printed at real size: the sheet starts at the page's
// corner plus the paper's margins.
struct PageMap {
    double left = 0, top = 0;  // margins, mm
    QPointF operator()(const CDPoint& p) const {
        return QPointF((left + p.x) * kDpi / 25.4, (top + p.y) * kDpi / 25.4);
    }
};

// Ink pixels in the square of side 2r + 1 about a page point.
int InkNear(const QImage& page, QPointF at, int r) {
    int n = 0;
    const int cx = static_cast<int>(std::lround(at.x())), cy = static_cast<int>(std::lround(at.y()));
    for (int y = cy - r; y <= cy + r; ++y)
        for (int x = cx - r; x <= cx + r; ++x)
            if (page.rect().contains(x, y) && Ink(page.pixel(x, y))) ++n;
    return n;
}

int InkIn(const QImage& page, QRectF box) {
    int n = 0;
    const QRect r = box.toAlignedRect().intersected(page.rect());
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            if (Ink(page.pixel(x, y))) ++n;
    return n;
}

// The main window opens the settings folder's files as the program does, so the test gives
// it a folder of its own rather than the working folder.
class PrintedDrawing : public AppTest {};

TEST_F(PrintedDrawing, EveryElementShowsOnThePdfPage) {
    const char* drawing = std::getenv("VQ_PRINT_DRAWING");
    if (!drawing || !*drawing) GTEST_SKIP() << "VQ_PRINT_DRAWING is not set";
    const QString tool = QStandardPaths::findExecutable(QStringLiteral("pdftoppm"));
    if (tool.isEmpty()) GTEST_SKIP() << "pdftoppm is not installed";
    CMainFrame frame(AppSettings());
    frame.show();
    ViewFlags().m_bFitToPage = 0;  // real size: one drawing millimetre is one paper millimetre
    ASSERT_TRUE(frame.openFile(QString::fromUtf8(drawing)));
    CQvelDoc* doc = frame.activeChild()->document();
    const QString pdf = QString::fromUtf8(drawing) + QStringLiteral(".pdf");
    {
        // What the print command does once its dialog is answered.
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(pdf);
        SetupPrinterForDocument(&printer, doc);
        ASSERT_TRUE(PrintView(frame.activeChild()->view(), &printer));
    }
    QProcess p;
    p.start(tool, {QStringLiteral("-r"), QString::number(kDpi), QStringLiteral("-png"),
                   QStringLiteral("-singlefile"), pdf, pdf + QStringLiteral(".page")});
    ASSERT_TRUE(p.waitForFinished(60000));
    const QImage page(pdf + QStringLiteral(".page.png"));
    ASSERT_FALSE(page.isNull());
    const PageMap map{doc->m_dMargin[0], doc->m_dMargin[1]};
    const double px = kDpi / 25.4;  // pixels per mm

    int lines = 0, texts = 0, fills = 0;
    for (int i = 0; i < doc->m_elements.GetCount(); ++i) {
        const CVecElement* e = doc->m_elements.GetAt(i);
        SCOPED_TRACE(::testing::Message() << "element " << i << " type " << e->GetType());
        switch (e->GetType()) {
            case kVecLine: {
                // Ink at both ends and the middle: the arrows' strokes and the dimension lines.
                const auto* l = static_cast<const CVecLine*>(e);
                const CDPoint mid((l->m_ptStart.x + l->m_ptEnd.x) / 2,
                                  (l->m_ptStart.y + l->m_ptEnd.y) / 2);
                for (const CDPoint& q : {l->m_ptStart, mid, l->m_ptEnd})
                    EXPECT_GT(InkNear(page, map(q), 2), 0) << q.x << "," << q.y;
                ++lines;
                break;
            }
            case kVecCircle: {
                const auto* c = static_cast<const CVecCircle*>(e);
                for (int k = 0; k < 8; ++k) {
                    const double a = k * M_PI / 4;
                    const CDPoint q(c->m_ptCenter.x + c->m_dRadius * std::cos(a),
                                    c->m_ptCenter.y + c->m_dRadius * std::sin(a));
                    EXPECT_GT(InkNear(page, map(q), 2), 0) << "at " << k * 45 << " degrees";
                }
                break;
            }
            case kVecText: {
                // The value's glyphs: a good share of ink in the box above its baseline.
                const auto* t = static_cast<const CVecText*>(e);
                CDRect box;
                ASSERT_TRUE(e->GetBounds(&box));
                const QRectF r(map(CDPoint(box.x1, box.y1)), map(CDPoint(box.x2, box.y2)));
                EXPECT_GT(InkIn(page, r), static_cast<int>(t->m_dWidth * px * 2))
                    << "no value text in " << r.x() << "," << r.y() << " " << r.width() << "x"
                    << r.height();
                ++texts;
                break;
            }
            case kVecFill: {
                // Hatch lines run across the inside, away from the boundary's strokes, and
                // nothing lies beyond the boundary.
                CDRect box;
                ASSERT_TRUE(e->GetBounds(&box));
                const double inset = 3;  // mm, clear of the rectangle's strokes
                const QRectF inside(map(CDPoint(box.x1 + inset, box.y1 + inset)),
                                    map(CDPoint(box.x2 - inset, box.y2 - inset)));
                const int area = static_cast<int>(inside.width() * inside.height());
                const int ink = InkIn(page, inside);
                EXPECT_GT(ink, area / 200) << ink << " ink pixels of " << area;
                EXPECT_LT(ink, area / 2) << "the inside is filled, not hatched";
                // Every row of the inside crosses hatch lines, one at least every 20 mm.
                const int want = static_cast<int>((box.x2 - box.x1 - 2 * inset) / 20);
                for (double y = box.y1 + inset; y < box.y2 - inset; y += 5) {
                    const QPointF from = map(CDPoint(box.x1 + inset, y));
                    int runs = 0;
                    bool in = false;
                    for (int x = static_cast<int>(from.x()); x < static_cast<int>(inside.right()); ++x) {
                        const bool dark = Ink(page.pixel(x, static_cast<int>(from.y())));
                        if (dark && !in) ++runs;
                        in = dark;
                    }
                    EXPECT_GE(runs, want) << "row y " << y;
                }
                const QRectF outside(map(CDPoint(box.x2 + inset, box.y1)),
                                     map(CDPoint(box.x2 + 3 * inset, box.y2)));
                EXPECT_EQ(InkIn(page, outside), 0);
                ++fills;
                break;
            }
            default:
                break;
        }
    }
    EXPECT_GT(lines + texts + fills, 0) << "nothing printed to check";
    std::printf("PRINTED lines=%d texts=%d fills=%d\n", lines, texts, fills);
}

// The printer's paper is the page set-up's: a standard sheet by its name, so that the
// printer's own dialogs show it instead of their default, and any other by its size.
TEST(PrinterPaper, FollowsThePageSetUp) {
    EnsureApp();
    struct Case {
        LONG cx, cy;
        int orientation;
        QPageSize::PageSizeId id;
        QPageLayout::Orientation turned;
    };
    const Case cases[] = {
        {594, 841, 0, QPageSize::A1, QPageLayout::Portrait},
        {841, 594, 1, QPageSize::A1, QPageLayout::Landscape},
        {297, 210, 1, QPageSize::A4, QPageLayout::Landscape},
        {203, 152, 1, QPageSize::Custom, QPageLayout::Landscape},  // a scanned sheet
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.cx << " x " << c.cy);
        CQvelDoc doc;
        doc.m_sizePaper.cx = c.cx;
        doc.m_sizePaper.cy = c.cy;
        doc.m_nOrientation = c.orientation;
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        SetupPrinterForDocument(&printer, &doc);
        const QPageLayout layout = printer.pageLayout();
        EXPECT_EQ(layout.pageSize().id(), c.id);
        EXPECT_EQ(layout.orientation(), c.turned);
        const QSizeF mm = layout.pageSize().size(QPageSize::Millimeter);
        EXPECT_NEAR(mm.width(), double(std::min(c.cx, c.cy)), 0.5);
        EXPECT_NEAR(mm.height(), double(std::max(c.cx, c.cy)), 0.5);
    }
}

}  // namespace
}  // namespace apptest
