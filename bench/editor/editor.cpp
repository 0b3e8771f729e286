// The editor's view on a generated A0 drawing at 400 dpi (a Group 4 TIFF): open it and
// paint it fitted into a 1920 x 1080 view, pan by one screen at 1:1 and repaint, repaint
// fitted after converting the raster, and print a page each time. Qt runs offscreen.
// References in the same run: libtiff decoding the same file, and a plain fill of the
// view's pixels.
//
// Usage: bench_editor [drawing.tif]
#include <tiffio.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QPrinter>

#include "common/benchutil.h"
#include "common/g4sheet.h"
#include "document/convdriver.h"
#include "document/document.h"
#include "settings/settings.h"
#include "ui/childframe.h"
#include "ui/printing.h"
#include "ui/viewwidget.h"
#include "view/view.h"

namespace {

using bench::NowMs;

CQvelDoc* g_doc = nullptr;
CQvelDoc* ActiveDoc() { return g_doc; }

constexpr int kViewW = 1920, kViewH = 1080;

double LibtiffReadMs(const std::string& path) {
    const double t0 = NowMs();
    TIFF* tif = TIFFOpen(path.c_str(), "r");
    if (!tif) return -1;
    uint32_t h = 0;
    TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &h);
    std::string row(static_cast<std::size_t>(TIFFScanlineSize(tif)), '\0');
    for (uint32_t y = 0; y < h; ++y) TIFFReadScanline(tif, row.data(), y, 0);
    TIFFClose(tif);
    return NowMs() - t0;
}

// One paint of the view's whole client area, as the window system asks for it.
double PaintMs(CViewWidget* w, QImage* target) {
    const double t0 = NowMs();
    w->viewport()->render(target);
    return NowMs() - t0;
}

long long Ink(const QImage& img) {
    long long n = 0;
    for (int y = 0; y < img.height(); ++y) {
        const QRgb* p = reinterpret_cast<const QRgb*>(img.constScanLine(y));
        for (int x = 0; x < img.width(); ++x) n += qGray(p[x]) < 128;
    }
    return n;
}

double PrintMs(CQvelView* view, CQvelDoc* doc, const std::string& pdf, int plot) {
    AppSettings().m_nPlot = plot;
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(QString::fromStdString(pdf));
    printer.setResolution(300);
    SetupPrinterForDocument(&printer, doc);
    const double t0 = NowMs();
    const bool ok = PrintView(view, &printer);
    const double ms = NowMs() - t0;
    return ok ? ms : -1;
}

}  // namespace

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    char tmpl[] = "/tmp/bench_editor_XXXXXX";
    if (!::mkdtemp(tmpl)) return 1;
    const std::string work = tmpl;
    setenv("XDG_CONFIG_HOME", (work + "/config").c_str(), 1);
    SetLayerWorkFolder(work.c_str());
    InitSettingsPaths(AppSettings());
    // The conversion keeps the raster, so that the repaint after it draws both.
    AppSettings().m_ConvertSettings.m_bDelete = 0;

    std::string input = argc > 1 ? argv[1] : work + "/a0_400dpi_g4.tif";
    if (argc <= 1 && !bench::WriteA0Sheet(input, 400.0, 42)) {
        std::printf("cannot write %s\n", input.c_str());
        return 1;
    }
    const double libtiff = LibtiffReadMs(input);
    std::printf("libtiff_read: %.1f ms\n", libtiff);

    QImage screen(kViewW, kViewH, QImage::Format_RGB32);
    const double fillMs = bench::BestMs(5, [&] { screen.fill(Qt::white); });
    std::printf("screen_fill: %.2f ms\n", fillMs);

    // Open and first paint, fitted.
    double t0 = NowMs();
    std::unique_ptr<CViewedDoc> doc = OpenDocumentFile(QString::fromStdString(input), nullptr);
    if (!doc) {
        std::printf("open failed\n");
        return 1;
    }
    g_doc = doc.get();
    CommandUi().activeDocument = ActiveDoc;
    CViewWidget widget(doc.get());
    widget.resize(kViewW, kViewH);
    widget.show();
    CQvelView* view = widget.view();
    view->OnInitialUpdate();
    const double openMs = NowMs() - t0;
    const double firstPaint = PaintMs(&widget, &screen);
    const double openPaint = openMs + firstPaint;
    std::printf("viewport: %d x %d pixels\n", widget.viewport()->width(),
                widget.viewport()->height());
    std::printf("open: %.1f ms (%.2f x libtiff read)\n", openMs, openMs / libtiff);
    std::printf("first_paint_fitted: %.1f ms\n", firstPaint);
    std::printf("open_and_first_paint: %.1f ms (goal 500 ms, %.2f x libtiff read)\n", openPaint,
                openPaint / libtiff);
    std::printf("fitted_ink: %lld pixels\n", Ink(screen));
    const double fitted = bench::BestMs(3, [&] { PaintMs(&widget, &screen); });
    std::printf("repaint_fitted: %.1f ms (%.1f x screen fill)\n", fitted, fitted / fillMs);
    std::printf("print_fitted_pdf: %.0f ms\n", PrintMs(view, doc.get(), work + "/p1.pdf", 1));

    // 1:1: one raster dot a screen pixel, then pan by one screen width.
    view->PrepareDrawContext(nullptr, &view->m_ctx);
    const double oneToOne = doc->m_dDotsPerMmX / (view->m_ctx.m_dScaleX / view->m_dZoom);
    view->m_dZoom = oneToOne;
    view->UpdateScrollSizes();
    PaintMs(&widget, &screen);
    double pan = 1e300;
    for (int i = 0; i < 3; ++i) {
        POINT p = view->GetScrollPosition();
        p.x = i % 2 ? p.x - kViewW : p.x + kViewW;
        view->ScrollToPosition(p);
        pan = std::min(pan, PaintMs(&widget, &screen));
    }
    std::printf("pan_repaint_1to1: %.1f ms (goal 30 ms, %.1f x screen fill)\n", pan, pan / fillMs);
    std::printf("pan_ink: %lld pixels\n", Ink(screen));
    view->ResetZoom();

    // After the conversion: raster and elements.
    t0 = NowMs();
    doc->OnVectorizeAll();
    std::printf("vectorize_all: %.0f ms\n", NowMs() - t0);
    std::printf("elements: %d elements\n", doc->m_elements.GetCount());
    const double converted = bench::BestMs(3, [&] { PaintMs(&widget, &screen); });
    std::printf("repaint_fitted_converted: %.1f ms (goal 100 ms, %.1f x screen fill)\n", converted,
                converted / fillMs);
    std::printf("print_converted_pdf: %.0f ms\n", PrintMs(view, doc.get(), work + "/p2.pdf", 1));
    std::printf("print_converted_banded_pdf: %.0f ms\n",
                PrintMs(view, doc.get(), work + "/p3.pdf", 0));

    std::filesystem::remove_all(work);
    return 0;
}
