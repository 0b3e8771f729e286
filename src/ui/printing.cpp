#include "ui/printing.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include <QImage>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPrinter>

#include "document/document.h"
#include "platform/qt/qtdc.h"
#include "view/view.h"

namespace {

// A band as a white RGB image; it reaches the printer as a one-bit picture.
class CQtBandSurface : public CBandSurface {
public:
    CQtBandSurface(int width, int height)
        : m_image(width, height, QImage::Format_RGB32), m_dc(&m_image, DT_RASPRINTER) {}
    bool ok() const { return !m_image.isNull(); }
    CDC* GetDC() override { return &m_dc; }
    void CopyTo(CDC* printer, int x, int y, int width, int height) override {
        auto* qdc = static_cast<CQtDC*>(printer);
        QPainter* p = qdc->painter();
        if (!p || height <= 0) return;
        const QImage band = m_image.copy(0, 0, width, height)
                                .convertToFormat(QImage::Format_Mono, Qt::ThresholdDither);
        p->save();
        p->resetTransform();
        p->drawImage(QPoint(x, y), band);
        p->restore();
    }

private:
    QImage m_image;
    CQtDC m_dc;
};

}  // namespace

void SetupPrinterForDocument(QPrinter* printer, const CQvelDoc* doc) {
    if (!doc) return;
    // The paper is kept as its long and short side with the orientation apart.
    const double a = std::max(doc->m_sizePaper.cx, doc->m_sizePaper.cy);
    const double b = std::min(doc->m_sizePaper.cx, doc->m_sizePaper.cy);
    if (!(b > 0)) return;
    const bool landscape = doc->m_nOrientation != 0 && a > b;
    // A standard paper is named as such: the printer's own dialogs know only their list of
    // named papers and would show their default for an unnamed one of the same size.
    const QSizeF mm(b, a);
    QPageSize size(mm, QPageSize::Millimeter, QString(), QPageSize::FuzzyMatch);
    const QSizeF named = size.size(QPageSize::Millimeter);
    if (size.id() == QPageSize::Custom || std::abs(named.width() - b) > 0.5 ||
        std::abs(named.height() - a) > 0.5)
        size = QPageSize(mm, QPageSize::Millimeter, QString(), QPageSize::ExactMatch);
    printer->setPageLayout(QPageLayout(size,
                                       landscape ? QPageLayout::Landscape : QPageLayout::Portrait,
                                       QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter));
}

bool PrintView(CQvelView* view, QPrinter* printer) {
    if (!view || !printer) return false;
    QPainter painter;
    if (!painter.begin(printer)) return false;
    const int res = printer->resolution();
    const QRect paint = printer->pageLayout().paintRectPixels(res);
    const QRect paper = printer->pageLayout().fullRectPixels(res);
    CQtDC dc(&painter, paint.width(), paint.height(), DT_RASPRINTER, true);
    const int mmX = static_cast<int>(std::lround(paint.width() * 25.4 / res));
    const int mmY = static_cast<int>(std::lround(paint.height() * 25.4 / res));
    dc.SetPrintableArea(mmX, mmY, POINT{paint.left() - paper.left(), paint.top() - paper.top()});
    view->SetBandSurfaceFactory([](CDC*, int width, int height) -> std::unique_ptr<CBandSurface> {
        auto s = std::make_unique<CQtBandSurface>(width, height);
        if (!s->ok()) return nullptr;
        return s;
    });
    view->OnPrepareDC(&dc);
    view->OnDraw(&dc);
    view->SetBandSurfaceFactory(nullptr);
    dc.End();
    return painter.end();
}
