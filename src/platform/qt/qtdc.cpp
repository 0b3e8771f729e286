/*
 * Draws lines, shapes and text through a QPainter, either one made here for an image or one handed
 * in by the caller. Pen, brush and raster operation are set from m_st again at each drawing call,
 * while clip and mapping stay in the painter once OnClipChanged and OnMappingChanged have put them
 * there. Text goes its own way: a LOGFONT becomes a QFont through the face aliases, and vertical
 * faces are laid out character by character. The text engine at the end draws through such a
 * context on a scratch image and turns the ink into spans one pixel high.
 */
#include "platform/qt/qtdc.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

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
            // Black and white need no mode of their own for the pen: MakePen puts that colour in
            // place of the pen's.
            return QPainter::CompositionMode_SourceOver;  // R2_COPYPEN, R2_BLACK, R2_WHITE
    }
}

QPolygon ToPolygon(const POINT* pts, int count) {
    QPolygon poly(count);
    for (int i = 0; i < count; ++i) poly.setPoint(i, pts[i].x, pts[i].y);
    return poly;
}

QString Face(const LOGFONT& lf) {
    // A name that fills all 32 bytes has no terminating zero; the 33rd byte supplies it.
    char face[33] = {};
    std::memcpy(face, lf.lfFaceName, 32);
    return QString::fromStdString(vq::ToUtf8(face));
}

// A face beginning with "@" is the vertical form of the face after it: full-width
// characters stand upright one below the other along a downward run, the others lie on
// their side along the run. Qt has no such faces, so the run is laid out here.
bool IsVerticalFace(const LOGFONT& lf) { return lf.lfFaceName[0] == '@'; }

// The Japanese faces drawings name, and the installed faces drawn for them.
struct FaceAlias {
    const char* stored;
    const char* installed;
};
// The comparison with these names is exact. A face spelled in ASCII, such as "MS Mincho", finds no
// alias and, when not installed, gets IPAMincho through the tests on its kind in ResolveFamily.
constexpr FaceAlias kFaceAliases[] = {
    {"ＭＳ ゴシック", "IPAGothic"},
    {"ＭＳ Ｐゴシック", "IPAPGothic"},
    {"ＭＳ 明朝", "IPAMincho"},
    {"ＭＳ Ｐ明朝", "IPAPMincho"},
    {"ＭＳ ＵＩ Ｇｏｔｈｉｃ", "IPAPGothic"},
};

bool Installed(const QString& family) { return QFontDatabase::hasFamily(family); }

QString ResolveFamily(QString face) {
    // The family is the same for both directions; callers learn the direction from the LOGFONT
    // through IsVerticalFace, so the mark can go here.
    if (face.startsWith(QLatin1Char('@'))) face.remove(0, 1);
    for (const FaceAlias& a : kFaceAliases)
        if (face == QString::fromUtf8(a.stored) && Installed(QString::fromUtf8(a.installed)))
            return QString::fromUtf8(a.installed);
    if (!face.isEmpty() && Installed(face)) return face;
    // An unknown face: the IPA face of its kind, then whatever fontconfig offers.
    const bool serif = face.contains(QString::fromUtf8("明朝")) ||
                       face.contains(QLatin1String("Mincho"), Qt::CaseInsensitive);
    const bool proportional = face.contains(QString::fromUtf8("Ｐ"));
    QString ipa = serif ? (proportional ? "IPAPMincho" : "IPAMincho")
                        : (proportional ? "IPAPGothic" : "IPAGothic");
    if (Installed(ipa)) return ipa;
    if (Installed(QStringLiteral("IPAGothic"))) return QStringLiteral("IPAGothic");
    // This may be an empty name, for which FontFromLogFont sets no family at all.
    return face;
}

// Characters that stand upright in a vertical run.
bool StandsUpright(char32_t c) {
    // These codes lie above 0x2E80, so they must be turned away before the general test: U+FF71
    // lies on its side, U+3042 stands upright.
    if (c >= 0xFF61 && c <= 0xFF9F) return false;  // half-width katakana
    return c >= 0x2E80;
}

// The layout of a vertical run: each character's advance along the run.
struct VerticalGlyph {
    QString text;
    bool upright;
    int advance;
};

std::vector<VerticalGlyph> VerticalRun(const QString& s, const QFont& font) {
    QFontMetrics m(font);
    // Upright characters all advance by one em, whatever their own width. A font sized in points
    // reports a pixel size of -1, hence the fallback to the line height.
    const int em = font.pixelSize() > 0 ? font.pixelSize() : m.height();
    std::vector<VerticalGlyph> out;
    // Going through UCS-4 keeps a surrogate pair together as one character with one advance.
    for (const char32_t c : s.toUcs4()) {
        QString one = QString::fromUcs4(&c, 1);
        const bool upright = StandsUpright(c);
        out.push_back({one, upright, upright ? em : m.horizontalAdvance(one)});
    }
    return out;
}

// Both GetTextExtent and DoTextOut measure here, so the reported width and the alignment agree
// with the run drawn. In a vertical run with an em of 20, two kanji and a digit 10 wide give 50.
int RunAdvance(const QString& s, const QFont& font, bool vertical) {
    if (!vertical) return QFontMetrics(font).horizontalAdvance(s);
    int w = 0;
    for (const VerticalGlyph& g : VerticalRun(s, font)) w += g.advance;
    return w;
}

}  // namespace

CQtDC::CQtDC(QImage* image, int technology) : m_image(image) {
    if (image && !image->isNull()) {
        m_owned = std::make_unique<QPainter>(image);
        m_painter = m_owned.get();
        m_dev.width = image->width();
        m_dev.height = image->height();
        m_dev.bitsPerPixel = image->depth() == 1 ? 1 : image->depth();
        // Qt stores dots per metre: 3780 * 0.0254 is 96.01, rounded to 96. An image without a
        // resolution counts as 96 dpi.
        m_dev.dpiX = image->dotsPerMeterX() > 0 ? qRound(image->dotsPerMeterX() * 0.0254) : 96;
        m_dev.dpiY = image->dotsPerMeterY() > 0 ? qRound(image->dotsPerMeterY() * 0.0254) : 96;
    }
    m_dev.technology = technology;
    m_dev.printing = technology == DT_RASPRINTER || technology == DT_PLOTTER;
    Init();
}

// The painter stays the caller's: End does not end it, and it must outlive its use here. Depth and
// resolution come from its device, but the size must be told.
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
    // Only a painter made here is ended. A call before destruction frees the image for reading,
    // and the destructor's own call then finds the painter inactive and does nothing.
    if (m_owned && m_owned->isActive()) m_owned->end();
}

// Both constructors call this last, because the text hint needs the bit depth and the transform
// needs the extents in m_dev. A text engine already set is kept.
void CQtDC::Init() {
    // Once Qt paints, the memory bitmaps below the user interface draw text with its fonts.
    if (!GetTextEngine()) InstallQtTextEngine();
    if (!Active()) return;
    m_painter->setRenderHint(QPainter::Antialiasing, false);
    // One-bit images have no greys to smooth the glyph edges with.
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
    // Width 0 makes a cosmetic pen, one device pixel wide under any mapping. Dash lengths count in
    // pen widths, so here they are pixels: PS_DASH is 18 on, 6 off.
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
    // setDashPattern turns the pen into a custom dashed one, so a solid pen must not reach it.
    if (!dashes.isEmpty()) pen.setDashPattern(dashes);
    return pen;
}

void CQtDC::ApplyRop() { m_painter->setCompositionMode(CompositionOf(m_st.rop2)); }

// Sets up the painter completely for an outline, whatever the last call left in it. The brush is
// cleared, so a caller that fills must set its own afterwards. In opaque mode Qt paints the gaps
// of dashed lines in the background colour.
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
    // This has to follow ApplyPen, which has just removed the brush. Fill and outline then share
    // the raster operation.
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
    // Right and bottom are exclusive. For left 10 and right 20 the outline runs from pixel 10 to
    // pixel 19, hence the width of 9, and the fill above covers 11 to 18.
    m_painter->drawRect(QRectF(rc.left, rc.top, rc.Width() - 1, rc.Height() - 1));
}

void CQtDC::DoArc(const RECT& box, POINT start, POINT end) {
    if (!Active()) return;
    // The corners may come in either order.
    double l = std::min(box.left, box.right), r = std::max(box.left, box.right);
    double t = std::min(box.top, box.bottom), b = std::max(box.top, box.bottom);
    if (r - l < 1 || b - t < 1) return;
    QRectF rect(l, t, r - l - 1, b - t - 1);
    double cx = rect.center().x(), cy = rect.center().y();
    double A = rect.width() / 2, B = rect.height() / 2;
    // Rays from the centre (y up) to the parameter angle of the ellipse they meet.
    auto param = [&](POINT p) {
        double dx = p.x - cx, dy = cy - p.y;
        // A point of the ellipse at parameter t is (A cos t, B sin t), so a ray (dx, dy) meets it
        // where tan t = A*dy / (B*dx). With A = 20, B = 10 and a ray of (10, 10) that is
        // atan2(200, 100), about 63.4 degrees, and not the ray's own 45. Qt's arc calls expect
        // this parameter angle.
        return std::atan2(A * dy, B * dx) * 180.0 / 3.141592653589793;
    };
    double a0 = param(start), a1 = param(end);
    // Positive sweeps run counter-clockwise. From the top (90) to the bottom (-90) the difference
    // is -180, which becomes 180, the left half. Two points on the same ray give 0 and so the
    // whole ellipse.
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
    // The painter may still hold the raster operation of the last shape; a plain fill must not be
    // combined with what is below it.
    m_painter->setCompositionMode(QPainter::CompositionMode_SourceOver);
    m_painter->fillRect(QRect(rc.left, rc.top, rc.Width(), rc.Height()), ToQColor(brush.color));
}

QFont CQtDC::FontFromLogFont(const LOGFONT& lf) {
    QFont font;
    const QString family = ResolveFamily(Face(lf));
    if (!family.isEmpty()) font.setFamily(family);
    LONG h = lf.lfHeight;
    if (h < 0) {
        // A negative height is the em size itself: -16 gives 16 pixels.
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
    // Zero or less means no preference and becomes normal weight; the clamp keeps to the range
    // QFont accepts.
    int weight = lf.lfWeight <= 0 ? 400 : std::clamp<int>(lf.lfWeight, 1, 1000);
    font.setWeight(static_cast<QFont::Weight>(weight));
    font.setItalic(lf.lfItalic != 0);
    font.setUnderline(lf.lfUnderline != 0);
    font.setStrikeOut(lf.lfStrikeOut != 0);
    // Stretch is a percentage of the natural average width, so size, weight and slant must be set
    // before it is measured. A width of 12 against a natural 8 gives 150. Zero keeps the natural
    // proportions.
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

// Needs font metrics only, so it also answers when there is no active painter. The escapement is
// left out: cx is the length along the run, cy the height across it.
SIZE CQtDC::GetTextExtent(const CString& text) {
    QFont font = FontFromLogFont(m_st.font);
    QFontMetrics m(font);
    QString s = QString::fromStdString(vq::ToUtf8(text.str()));
    return SIZE{RunAdvance(s, font, IsVerticalFace(m_st.font)), m.ascent() + m.descent()};
}

// dx and baseline are offsets from the reference point in the frame of the run. They are applied
// after the translation and rotation below, so the alignment turns together with the text.
void CQtDC::DoTextOut(LONG x, LONG y, const CString& text) {
    if (!Active()) return;
    QFont font = FontFromLogFont(m_st.font);
    if (m_dev.bitsPerPixel == 1) font.setStyleStrategy(QFont::NoAntialias);
    QFontMetrics m(font);
    QString s = QString::fromStdString(vq::ToUtf8(text.str()));
    const bool vertical = IsVerticalFace(m_st.font);
    int width = RunAdvance(s, font, vertical);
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
    // With ascent 16 and descent 4, top alignment puts the baseline at 16 below the reference
    // point and bottom alignment at 4 above it.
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
    // Text ignores the raster operation; save and restore give the painter back its mode, pen,
    // font and transform.
    m_painter->setCompositionMode(QPainter::CompositionMode_SourceOver);
    m_painter->translate(x, y);
    // The escapement is in tenths of a degree counter-clockwise, while Qt turns clockwise: 900
    // becomes -90 and the run climbs, 2700 makes it run downward.
    if (m_st.font.lfEscapement != 0) m_painter->rotate(-m_st.font.lfEscapement / 10.0);
    if (m_st.bkMode == OPAQUE)
        m_painter->fillRect(QRect(dx, baseline - m.ascent(), width, m.ascent() + m.descent()),
                            ToQColor(m_st.bkColor));
    m_painter->setFont(font);
    m_painter->setPen(ToQColor(m_st.textColor));
    // The background of the whole run was filled above as one rectangle, so Qt must not paint one
    // behind each piece of text, where it could cover a neighbour.
    m_painter->setBackgroundMode(Qt::TransparentMode);
    if (!vertical) {
        m_painter->drawText(QPoint(dx, baseline), s);
    } else {
        // The middle of the band between ascent and descent: with 16 and 4 it lies 6 above the
        // baseline.
        const double centreY = baseline + (m.descent() - m.ascent()) / 2.0;
        int pen = dx;
        for (const VerticalGlyph& g : VerticalRun(s, font)) {
            if (g.upright) {
                m_painter->save();
                // The origin moves to the centre of the character's cell, and the quarter turn
                // back cancels the turn of a downward run, so the character stands upright.
                m_painter->translate(pen + g.advance / 2.0, centreY);
                m_painter->rotate(-90.0);
                const int w = m.horizontalAdvance(g.text);
                // Centres the glyph on that origin: with ascent 16 and descent 4 the baseline is 6
                // below it, and the glyph's band reaches from -10 to 10.
                m_painter->drawText(QPointF(-w / 2.0, (m.ascent() - m.descent()) / 2.0), g.text);
                m_painter->restore();
            } else {
                m_painter->drawText(QPoint(pen, baseline), g.text);
            }
            pen += g.advance;
        }
    }
    m_painter->restore();
}

void CQtDC::OnClipChanged() {
    if (!Active()) return;
    QTransform keep = m_painter->worldTransform();
    // Qt passes a clip through the transform in force when it is set. The region is taken as
    // device pixels, so the mapping is put aside here and restored at the end.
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
            // Where polygons of the region overlap an even number of times, they leave a hole.
            path.setFillRule(Qt::OddEvenFill);
            for (const auto& poly : rgn.Polygons())
                path.addPolygon(QPolygonF(ToPolygon(poly.data(), static_cast<int>(poly.size()))));
            m_painter->setClipPath(path);
            if (rgn.Box()) {
                RECT b = *rgn.Box();
                // The box narrows the polygons' clip; without IntersectClip it would replace it.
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
    // Qt applies the last operation first, so points are scaled and then moved. With a window
    // extent of 10, a viewport extent of 1 and an origin of 100, 500 maps to 500 / 10 + 100 = 150.
    // The window extents must not be zero, and the casts keep 1 / 10 from becoming 0.
    t.translate(m_dev.viewportOrg.x, m_dev.viewportOrg.y);
    t.scale(static_cast<double>(m_dev.viewportExt.cx) / m_dev.windowExt.cx,
            static_cast<double>(m_dev.viewportExt.cy) / m_dev.windowExt.cy);
    m_painter->setWorldTransform(t);
}

BOOL CQtDC::ReadPixels(const RECT& rc, std::vector<COLORREF>& out) const {
    const QImage* img = m_image;
    // A context on a handed-in painter can be read too, provided that it paints on a QImage; other
    // devices give FALSE.
    if (!img && m_painter && m_painter->device() &&
        m_painter->device()->devType() == QInternal::Image)
        img = static_cast<const QImage*>(m_painter->device());
    if (!img || img->isNull() || rc.IsEmpty()) return FALSE;
    // The rectangle is in image pixels, without the mapping. One that reaches outside is refused
    // whole, not cut to size, and out keeps its old content.
    if (rc.left < 0 || rc.top < 0 || rc.right > img->width() || rc.bottom > img->height())
        return FALSE;
    out.clear();
    out.reserve(static_cast<size_t>(rc.Width()) * static_cast<size_t>(rc.Height()));
    for (LONG y = rc.top; y < rc.bottom; ++y)
        for (LONG x = rc.left; x < rc.right; ++x) out.push_back(FromQRgb(img->pixel(x, y)));
    return TRUE;
}

SIZE CQtTextEngine::Extent(const LOGFONT& font, const CString& text) {
    // The image only gives the context something to be built on; its size has no bearing on the
    // metrics.
    QImage probe(1, 1, QImage::Format_RGB32);
    CQtDC dc(&probe);
    dc.SelectFont(font);
    return dc.GetTextExtent(text);
}

void CQtTextEngine::Render(const LOGFONT& font, UINT align, LONG x, LONG y, const CString& text,
                           std::vector<RECT>* spans) {
    if (!spans || text.IsEmpty()) return;
    const SIZE ext = Extent(font, text);
    // Whatever the escapement and the alignment, the glyphs lie within this reach of
    // the reference point.
    const long wide = static_cast<long>(ext.cx) + 2L * ext.cy + 4;
    // The scratch image grows with the square of the reach, so longer texts yield no spans.
    if (wide <= 0 || wide > 8192) return;
    const LONG reach = static_cast<LONG>(wide);
    // The reference point sits on the middle pixel with reach pixels on each side: an extent of
    // 100 by 20 gives a reach of 144 and a side of 289.
    const int side = static_cast<int>(2 * reach + 1);
    QImage image(side, side, QImage::Format_RGB32);
    image.fill(Qt::white);
    {
        CQtDC dc(&image, DT_RASDISPLAY);
        LOGFONT lf = font;
        lf.lfQuality = 3;  // no antialiasing: every pixel is ink or not
        dc.SelectFont(lf);
        dc.SetTextAlign(align);
        dc.SetBkMode(TRANSPARENT);
        dc.SetTextColor(RGB(0, 0, 0));
        dc.TextOut(reach, reach, text);
        // The painter has to finish before the pixels are read below.
        dc.End();
    }
    for (int row = 0; row < side; ++row) {
        // RGB32 stores each pixel as one 32-bit QRgb, which makes this cast valid.
        const QRgb* line = reinterpret_cast<const QRgb*>(image.constScanLine(row));
        int col = 0;
        while (col < side) {
            while (col < side && qGray(line[col]) >= 128) ++col;
            // The run is half-open, from start up to but not including col, as the RECT needs it.
            const int start = col;
            while (col < side && qGray(line[col]) < 128) ++col;
            if (col > start) {
                // Image pixel (reach, reach) stands for (x, y). With reach 144, x = 10 and y = 50,
                // ink in row 140 from column 150 to 152 becomes left 16, right 19, top 46. Spans
                // are added to those the caller already has.
                const LONG top = y - reach + row;
                spans->push_back(RECT{x - reach + start, top, x - reach + col, top + 1});
            }
        }
    }
}

void InstallQtTextEngine() {
    // Being static, the engine keeps its address until the program ends, and repeated calls hand
    // over the same one.
    static CQtTextEngine engine;
    SetTextEngine(&engine);
}
