#include "platform/qt/qtdc.h"

#include <cmath>

#include <QFontDatabase>
#include <QFontMetrics>
#include <QPainterPath>
#include <QPolygon>

#include "platform/cp932.h"

namespace {

QColor ToQColor(COLORREF c) { return QColor(GetRValue(c), GetGValue(c), GetBValue(c)); }

COLORREF FromQRgb(QRgb c) { return RGB(qRed(c), qGreen(c), qBlue(c)); }

QPainter::CompositionMode CompositionOf(int rop) {
    switch (rop) {
        case R2_NOTMERGEPEN:
            return QPainter::RasterOp_NotSourceAndNotDestination;
        case R2_MASKNOTPEN:
            return QPainter::RasterOp_NotSourceAndDestination;
        case R2_NOTCOPYPEN:
            return QPainter::RasterOp_NotSource;
        case R2_MASKPENNOT:
            return QPainter::RasterOp_SourceAndNotDestination;
        case R2_NOT:
            return QPainter::RasterOp_NotDestination;
        case R2_XORPEN:
            return QPainter::RasterOp_SourceXorDestination;
        case R2_NOTMASKPEN:
            return QPainter::RasterOp_NotSourceOrNotDestination;
        case R2_MASKPEN:
            return QPainter::RasterOp_SourceAndDestination;
        case R2_NOTXORPEN:
            return QPainter::RasterOp_NotSourceXorDestination;
        case R2_MERGENOTPEN:
            return QPainter::RasterOp_NotSourceOrDestination;
        case R2_MERGEPENNOT:
            return QPainter::RasterOp_SourceOrNotDestination;
        case R2_MERGEPEN:
            return QPainter::RasterOp_SourceOrDestination;
        default:
            return QPainter::CompositionMode_SourceOver;  // R2_COPYPEN, R2_BLACK, R2_WHITE
    }
}

QPolygon ToPolygon(const POINT* pts, int count) {
    QPolygon poly(count);
    for (int i = 0; i < count; ++i) poly.setPoint(i, pts[i].x, pts[i].y);
    return poly;
}

QString Face(const LOGFONT& lf) {
    char face[33] = {};
    std::memcpy(face, lf.lfFaceName, 32);
    return QString::fromStdString(vq::ToUtf8(face));
}

}  // namespace

CQtDC::CQtDC(QImage* image, int technology) : m_image(image) {
    if (image && !image->isNull()) {
        m_owned = std::make_unique<QPainter>(image);
        m_painter = m_owned.get();
        m_dev.width = image->width();
        m_dev.height = image->height();
        m_dev.bitsPerPixel = image->depth() == 1 ? 1 : image->depth();
        m_dev.dpiX = image->dotsPerMeterX() > 0 ? qRound(image->dotsPerMeterX() * 0.0254) : 96;
        m_dev.dpiY = image->dotsPerMeterY() > 0 ? qRound(image->dotsPerMeterY() * 0.0254) : 96;
    }
    m_dev.technology = technology;
    m_dev.printing = technology == DT_RASPRINTER || technology == DT_PLOTTER;
    Init();
}

CQtDC::CQtDC(QPainter* painter, int width, int height, int technology, bool printing)
    : m_painter(painter) {
    m_dev.width = width;
    m_dev.height = height;
    m_dev.technology = technology;
    m_dev.printing = printing;
    if (painter && painter->device()) {
        m_dev.bitsPerPixel = painter->device()->depth();
        m_dev.dpiX = painter->device()->logicalDpiX();
        m_dev.dpiY = painter->device()->logicalDpiY();
    }
    Init();
}

CQtDC::~CQtDC() { End(); }

void CQtDC::End() {
    if (m_owned && m_owned->isActive()) m_owned->end();
}

void CQtDC::Init() {
    if (!Active()) return;
    m_painter->setRenderHint(QPainter::Antialiasing, false);
    m_painter->setRenderHint(QPainter::TextAntialiasing, m_dev.bitsPerPixel > 1);
    OnMappingChanged();
}

QPen CQtDC::MakePen() const {
    const CPen& p = m_st.pen;
    if (p.style == PS_NULL) return QPen(Qt::NoPen);
    QColor color = ToQColor(p.color);
    if (m_st.rop2 == R2_BLACK) color = Qt::black;
    if (m_st.rop2 == R2_WHITE) color = Qt::white;
    if (p.width > 1) {
        // Wide pens are solid, with round ends and joins.
        QPen pen(color, p.width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
        return pen;
    }
    QPen pen(color, 0, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
    QList<qreal> dashes;
    switch (p.style) {
        case PS_DASH:
            dashes = {18, 6};
            break;
        case PS_DOT:
            dashes = {3, 3};
            break;
        case PS_DASHDOT:
            dashes = {9, 6, 3, 6};
            break;
        case PS_DASHDOTDOT:
            dashes = {9, 3, 3, 3, 3, 3};
            break;
        default:
            break;
    }
    if (!dashes.isEmpty()) pen.setDashPattern(dashes);
    return pen;
}

void CQtDC::ApplyRop() { m_painter->setCompositionMode(CompositionOf(m_st.rop2)); }

void CQtDC::ApplyPen() {
    m_painter->setPen(MakePen());
    m_painter->setBrush(Qt::NoBrush);
    m_painter->setBackgroundMode(m_st.bkMode == OPAQUE ? Qt::OpaqueMode : Qt::TransparentMode);
    m_painter->setBackground(QBrush(ToQColor(m_st.bkColor)));
    ApplyRop();
}

void CQtDC::DoLine(POINT a, POINT b) {
    if (!Active()) return;
    ApplyPen();
    m_painter->drawLine(a.x, a.y, b.x, b.y);
}

void CQtDC::DoPolyline(const POINT* pts, int count) {
    if (!Active()) return;
    ApplyPen();
    m_painter->drawPolyline(ToPolygon(pts, count));
}

void CQtDC::DoPolygon(const POINT* pts, int count) {
    if (!Active()) return;
    ApplyPen();
    if (m_st.brush.style != BS_NULL) m_painter->setBrush(QBrush(ToQColor(m_st.brush.color)));
    m_painter->drawPolygon(ToPolygon(pts, count),
                           m_st.polyFillMode == WINDING ? Qt::WindingFill : Qt::OddEvenFill);
}

void CQtDC::DoRectangle(const RECT& rc) {
    if (!Active()) return;
    ApplyPen();
    // The inside and the one-pixel outline do not overlap, so that a rectangle drawn in
    // an exclusive-or mode keeps its outline.
    if (m_st.brush.style != BS_NULL && rc.Width() > 2 && rc.Height() > 2)
        m_painter->fillRect(QRect(rc.left + 1, rc.top + 1, rc.Width() - 2, rc.Height() - 2),
                            ToQColor(m_st.brush.color));
    m_painter->drawRect(QRectF(rc.left, rc.top, rc.Width() - 1, rc.Height() - 1));
}

void CQtDC::DoArc(const RECT& box, POINT start, POINT end) {
    if (!Active()) return;
    double l = std::min(box.left, box.right), r = std::max(box.left, box.right);
    double t = std::min(box.top, box.bottom), b = std::max(box.top, box.bottom);
    if (r - l < 1 || b - t < 1) return;
    QRectF rect(l, t, r - l - 1, b - t - 1);
    double cx = rect.center().x(), cy = rect.center().y();
    double A = rect.width() / 2, B = rect.height() / 2;
    // Rays from the centre (y up) to the parameter angle of the ellipse they meet.
    auto param = [&](POINT p) {
        double dx = p.x - cx, dy = cy - p.y;
        return std::atan2(A * dy, B * dx) * 180.0 / 3.141592653589793;
    };
    double a0 = param(start), a1 = param(end);
    double sweep = a1 - a0;
    while (sweep <= 0) sweep += 360.0;
    if (start == end) sweep = 360.0;
    QPainterPath path;
    path.arcMoveTo(rect, a0);
    path.arcTo(rect, a0, sweep);
    ApplyPen();
    m_painter->drawPath(path);
}

void CQtDC::DoFillRect(const RECT& rc, const CBrush& brush) {
    if (!Active()) return;
    m_painter->setCompositionMode(QPainter::CompositionMode_SourceOver);
    m_painter->fillRect(QRect(rc.left, rc.top, rc.Width(), rc.Height()), ToQColor(brush.color));
}

QFont CQtDC::FontFromLogFont(const LOGFONT& lf) {
    QString face = Face(lf);
    QFont font;
    static const bool hasGothic = QFontDatabase::hasFamily(QStringLiteral("IPAGothic"));
    if (!face.isEmpty() && QFontDatabase::hasFamily(face))
        font.setFamily(face);
    else if (hasGothic)
        font.setFamily(QStringLiteral("IPAGothic"));
    else if (!face.isEmpty())
        font.setFamily(face);
    LONG h = lf.lfHeight;
    if (h < 0) {
        font.setPixelSize(std::max<LONG>(1, -h));
    } else if (h > 0) {
        // A positive height is the cell height: ascent plus descent.
        font.setPixelSize(100);
        QFontMetricsF m(font);
        double cell = m.ascent() + m.descent();
        font.setPixelSize(
            std::max(1, static_cast<int>(std::lround(h * 100.0 / (cell > 0 ? cell : 100.0)))));
    } else {
        font.setPixelSize(16);
    }
    int weight = lf.lfWeight <= 0 ? 400 : std::clamp<int>(lf.lfWeight, 1, 1000);
    font.setWeight(static_cast<QFont::Weight>(weight));
    font.setItalic(lf.lfItalic != 0);
    font.setUnderline(lf.lfUnderline != 0);
    font.setStrikeOut(lf.lfStrikeOut != 0);
    if (lf.lfWidth > 0) {
        QFontMetricsF m(font);
        double natural = m.averageCharWidth();
        if (natural > 0)
            font.setStretch(
                std::clamp(static_cast<int>(std::lround(lf.lfWidth * 100.0 / natural)), 1, 4000));
    }
    if (lf.lfQuality == 3) font.setStyleStrategy(QFont::NoAntialias);
    return font;
}

SIZE CQtDC::GetTextExtent(const CString& text) {
    QFont font = FontFromLogFont(m_st.font);
    QFontMetrics m(font);
    QString s = QString::fromStdString(vq::ToUtf8(text.str()));
    return SIZE{m.horizontalAdvance(s), m.ascent() + m.descent()};
}

void CQtDC::DoTextOut(LONG x, LONG y, const CString& text) {
    if (!Active()) return;
    QFont font = FontFromLogFont(m_st.font);
    if (m_dev.bitsPerPixel == 1) font.setStyleStrategy(QFont::NoAntialias);
    QFontMetrics m(font);
    QString s = QString::fromStdString(vq::ToUtf8(text.str()));
    int width = m.horizontalAdvance(s);
    int dx = 0;
    switch (m_st.textAlign & TA_HMASK) {
        case TA_RIGHT:
            dx = -width;
            break;
        case TA_CENTER:
            dx = -width / 2;
            break;
        default:
            break;
    }
    int baseline = 0;
    switch (m_st.textAlign & TA_VMASK) {
        case TA_BOTTOM:
            baseline = -m.descent();
            break;
        case TA_BASELINE:
            baseline = 0;
            break;
        default:
            baseline = m.ascent();
            break;
    }
    m_painter->save();
    m_painter->setCompositionMode(QPainter::CompositionMode_SourceOver);
    m_painter->translate(x, y);
    if (m_st.font.lfEscapement != 0) m_painter->rotate(-m_st.font.lfEscapement / 10.0);
    if (m_st.bkMode == OPAQUE)
        m_painter->fillRect(QRect(dx, baseline - m.ascent(), width, m.ascent() + m.descent()),
                            ToQColor(m_st.bkColor));
    m_painter->setFont(font);
    m_painter->setPen(ToQColor(m_st.textColor));
    m_painter->setBackgroundMode(Qt::TransparentMode);
    m_painter->drawText(QPoint(dx, baseline), s);
    m_painter->restore();
}

void CQtDC::OnClipChanged() {
    if (!Active()) return;
    QTransform keep = m_painter->worldTransform();
    m_painter->setWorldTransform(QTransform());
    if (!m_st.hasClip) {
        m_painter->setClipping(false);
    } else {
        const CRgn& rgn = m_st.clip;
        if (rgn.Polygons().empty()) {
            RECT b = rgn.Box().value_or(RECT{});
            m_painter->setClipRect(QRect(b.left, b.top, b.Width(), b.Height()));
        } else {
            QPainterPath path;
            path.setFillRule(Qt::OddEvenFill);
            for (const auto& poly : rgn.Polygons())
                path.addPolygon(QPolygonF(ToPolygon(poly.data(), static_cast<int>(poly.size()))));
            m_painter->setClipPath(path);
            if (rgn.Box()) {
                RECT b = *rgn.Box();
                m_painter->setClipRect(QRect(b.left, b.top, b.Width(), b.Height()),
                                       Qt::IntersectClip);
            }
        }
    }
    m_painter->setWorldTransform(keep);
}

void CQtDC::OnMappingChanged() {
    if (!Active()) return;
    QTransform t;
    t.translate(m_dev.viewportOrg.x, m_dev.viewportOrg.y);
    t.scale(static_cast<double>(m_dev.viewportExt.cx) / m_dev.windowExt.cx,
            static_cast<double>(m_dev.viewportExt.cy) / m_dev.windowExt.cy);
    m_painter->setWorldTransform(t);
}

BOOL CQtDC::ReadPixels(const RECT& rc, std::vector<COLORREF>& out) const {
    const QImage* img = m_image;
    if (!img && m_painter && m_painter->device() &&
        m_painter->device()->devType() == QInternal::Image)
        img = static_cast<const QImage*>(m_painter->device());
    if (!img || img->isNull() || rc.IsEmpty()) return FALSE;
    if (rc.left < 0 || rc.top < 0 || rc.right > img->width() || rc.bottom > img->height())
        return FALSE;
    out.clear();
    out.reserve(static_cast<size_t>(rc.Width()) * static_cast<size_t>(rc.Height()));
    for (LONG y = rc.top; y < rc.bottom; ++y)
        for (LONG x = rc.left; x < rc.right; ++x) out.push_back(FromQRgb(img->pixel(x, y)));
    return TRUE;
}
