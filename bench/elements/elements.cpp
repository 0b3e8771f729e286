// Element redraw: the generated A0 sheet of the conversion benchmark is converted (CAD
// mode) and its elements are painted through the Qt device context into a 1920 x 1080
// image, once fitted whole and once as a 1:1 window (a device pixel per raster dot,
// culled to the window). Each redraw is printed beside filling the same image once.
//
// Usage: bench_elements [folder]   (the folder receives fitted.png and window.png)
#include <QGuiApplication>
#include <QImage>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "common/benchutil.h"
#include "document/convdriver.h"
#include "document/document.h"
#include "elements/drawctx.h"
#include "elements/drawtables.h"
#include "exchange/cnvparam.h"
#include "platform/qt/qtdc.h"
#include "settings/settings.h"
#include "support/drawgen.h"

namespace {

constexpr int kWidth = 1920, kHeight = 1080;
constexpr double kDpi = 400.0;

CQvelDoc* g_doc = nullptr;
CQvelDoc* ActiveDoc() { return g_doc; }

// The element paint of the document: the unselected pass, then the selected one.
void PaintElements(CQvelDoc& doc, CDrawCtx* ctx) {
    CDC* dc = ctx->m_pDC;
    const CColorTable& colors = AppSettings().m_ColorTable;
    const CDrawPenScope pen(PS_SOLID, 1, colors.GetColor(colors.m_nDefaultColor));
    dc->SelectPen(DrawPenFromCache());
    dc->SetBkMode(TRANSPARENT);
    dc->SetTextAlign(TA_BOTTOM);
    ctx->m_nSelectPass = 0;
    doc.m_elements.Draw(ctx);
    ctx->m_nSelectPass = 1;
    doc.m_elements.Draw(ctx);
}

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    char tmpl[] = "/tmp/bench_elements_XXXXXX";
    if (!::mkdtemp(tmpl)) {
        std::printf("cannot make a work folder\n");
        return 1;
    }
    SetLayerWorkFolder(tmpl);
    // The process starts with fresh settings; the conversion and the paint read the
    // application's record.
    AppSettings().m_ConvertSettings.m_nMode = 0;  // CAD

    CQvelDoc doc;
    g_doc = &doc;
    CommandUi().activeDocument = ActiveDoc;
    doc.m_pLayers = std::make_unique<CRasterLayer[]>(1);
    doc.m_nLayerCount = 1;
    doc.m_nActiveLayer = 0;
    doc.m_dDpiX = doc.m_dDpiY = kDpi;
    doc.UpdateDotsPerMm();
    const int width = bench::A0Width(kDpi), height = bench::A0Height(kDpi);
    CRasterLayer& layer = doc.m_pLayers[0];
    if (layer.CreateRaster(width, height, kDpi, kDpi) != 1) {
        std::printf("cannot make the raster\n");
        return 1;
    }
    {
        bench::PictureCanvas canvas{layer.m_hRaster};
        drawgen::Drawing<bench::PictureCanvas> drawing(canvas, width, height);
        drawgen::DrawSheet(drawing, kDpi, 42);
        layer.m_bRasterBlank = 0;
    }
    doc.m_sizePaper = {static_cast<LONG>(width / doc.m_dDotsPerMmX),
                       static_cast<LONG>(height / doc.m_dDotsPerMmY)};
    const double t0 = bench::NowMs();
    doc.OnVectorizeAll();
    std::printf("conversion_time: %.3f s\n", (bench::NowMs() - t0) / 1000.0);
    long counts[10] = {};
    for (int i = 0; i < doc.m_elements.GetCount(); ++i) {
        const int type = doc.m_elements.GetAt(i)->GetType();
        if (type >= 1 && type <= 9) ++counts[type];
    }
    std::printf("elements: %d count\n", doc.m_elements.GetCount());
    std::printf("lines: %ld count\narcs: %ld count\ncircles: %ld count\npolylines: %ld count\n",
                counts[1], counts[2], counts[3], counts[6]);
    if (doc.m_elements.GetCount() == 0) {
        std::printf("conversion gave no elements\n");
        return 1;
    }

    QImage image(kWidth, kHeight, QImage::Format_RGB32);
    const double fill = bench::BestMs(10, [&] { image.fill(Qt::white); });
    bench::Figure("", "fill_image_time", fill, 3, "ms");

    int layerFlags[1] = {1};
    auto run = [&](const char* name, double scale, int originX, int originY, bool all) {
        image.fill(Qt::white);
        CQtDC dc(&image);
        CDrawCtx ctx;
        ctx.m_pDC = &dc;
        ctx.m_dScaleX = ctx.m_dScaleY = scale;
        ctx.m_rcDevice = RECT{originX, originY, originX + static_cast<LONG>(841 * scale),
                              originY + static_cast<LONG>(1189 * scale)};
        ctx.m_pLayerFlags = layerFlags;
        ctx.m_nLayerFlagCount = 1;
        ctx.m_nSelectMode = 1;
        ctx.m_bAllVisible = all ? 1 : 0;
        ctx.m_rcVisibleDoc = CDRect(-originX / scale, -originY / scale, (kWidth - originX) / scale,
                                    (kHeight - originY) / scale);
        const double ms = bench::BestMs(5, [&] { PaintElements(doc, &ctx); });
        dc.End();
        long ink = 0;
        for (int y = 0; y < kHeight; ++y) {
            const QRgb* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
            for (int x = 0; x < kWidth; ++x) ink += qGray(row[x]) < 250 ? 1 : 0;
        }
        if (argc > 1)
            image.save(QString::fromStdString(std::string(argv[1]) + "/" + name + ".png"));
        bench::Figure(name, "redraw_time", ms, 3, "ms");
        bench::Figure(name, "redraw_to_fill_ratio", fill > 0 ? ms / fill : 0.0, 1, "x");
        bench::Figure(name, "ink_pixels", static_cast<double>(ink), 0, "pixels");
    };
    // Fitted: the whole sheet in the image, nothing culled.
    const double fitted = std::min(kWidth / 841.0, kHeight / 1189.0);
    run("fitted", fitted, 0, 0, true);
    // 1:1: a raster dot per device pixel, the window over the middle of the sheet.
    const double oneToOne = kDpi / 25.4;
    run("window", oneToOne, -(width / 2 - kWidth / 2), -(height / 2 - kHeight / 2), false);

    std::filesystem::remove_all(tmpl);
    return 0;
}
