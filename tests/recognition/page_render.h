#pragma once
// Generated pages for the real engine: text drawn with the IPA Gothic font into a white
// image, made bilevel and written as a 1-bit TIFF (as the work image is). Header-only;
// the includer links Qt6::Gui and libtiff.
#include <tiffio.h>
#include <QFont>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QString>
#include <QTransform>

#include <algorithm>
#include <string>
#include <vector>

#include "platform_qt/qt_app.h"

namespace page {

inline QFont GothicFont(int pixelSize) {
    EnsureQtApp();
    static const QString family = [] {
        const int id =
            QFontDatabase::addApplicationFont("/usr/share/fonts/opentype/ipafont-gothic/ipag.ttf");
        const QStringList families = QFontDatabase::applicationFontFamilies(id);
        return families.isEmpty() ? QString("IPAGothic") : families.front();
    }();
    QFont font(family);
    font.setPixelSize(pixelSize);
    font.setHintingPreference(QFont::PreferNoHinting);
    font.setStyleStrategy(QFont::NoAntialias);
    return font;
}

inline QTransform PageTransform(int w, int h, double degrees) {
    QTransform t;
    t.translate(w / 2.0, h / 2.0);
    t.rotate(-degrees);
    t.translate(-w / 2.0, -h / 2.0);
    return t;
}

struct Text {
    QString text;
    double x = 0;  // the left end of the base line (horizontal), the top centre (vertical)
    double y = 0;
    bool vertical = false;
};

// Draws the texts on a white w x h page, the whole drawing turned by degrees
// counter-clockwise (as seen) about the page centre.
inline QImage Render(int w, int h, const std::vector<Text>& texts, int pixelSize,
                     double degrees = 0.0) {
    QImage img(w, h, QImage::Format_Grayscale8);
    img.fill(255);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setRenderHint(QPainter::TextAntialiasing, false);
    p.setFont(GothicFont(pixelSize));
    p.setPen(Qt::black);
    p.setTransform(PageTransform(w, h, degrees));
    for (const Text& t : texts) {
        if (!t.vertical) {
            p.drawText(QPointF(t.x, t.y), t.text);
            continue;
        }
        const QFontMetricsF fm(p.font());
        double y = t.y;
        for (const QChar ch : t.text) {
            const double cw = fm.horizontalAdvance(ch);
            p.drawText(QPointF(t.x - cw / 2, y + fm.ascent()), QString(ch));
            y += pixelSize * 1.1;
        }
    }
    p.end();
    return img;
}

// The ink box of an image (left, top, right, bottom) as pixel edges; all -1 when blank.
inline std::vector<int> InkBox(const QImage& img) {
    int l = img.width(), t = img.height(), r = -1, b = -1;
    for (int y = 0; y < img.height(); ++y) {
        const uchar* row = img.constScanLine(y);
        for (int x = 0; x < img.width(); ++x)
            if (row[x] < 128) {
                l = std::min(l, x);
                r = std::max(r, x);
                t = std::min(t, y);
                b = std::max(b, y);
            }
    }
    if (r < 0) return {-1, -1, -1, -1};
    return {l, t, r + 1, b + 1};
}

// Writes the image as a bilevel TIFF (min-is-white) at 300 dpi.
inline bool WriteTiff(const QImage& img, const std::string& path) {
    TIFF* tif = TIFFOpen(path.c_str(), "w");
    if (!tif) return false;
    const int w = img.width(), h = img.height();
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, w);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, h);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 1);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_CCITTFAX4);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, h);
    TIFFSetField(tif, TIFFTAG_XRESOLUTION, 300.0);
    TIFFSetField(tif, TIFFTAG_YRESOLUTION, 300.0);
    TIFFSetField(tif, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
    std::vector<unsigned char> row(static_cast<size_t>((w + 7) / 8));
    bool ok = true;
    for (int y = 0; y < h && ok; ++y) {
        std::fill(row.begin(), row.end(), 0);
        const uchar* src = img.constScanLine(y);
        for (int x = 0; x < w; ++x)
            if (src[x] < 128)
                row[static_cast<size_t>(x / 8)] |= static_cast<unsigned char>(0x80 >> (x % 8));
        ok = TIFFWriteScanline(tif, row.data(), static_cast<uint32_t>(y), 0) >= 0;
    }
    TIFFClose(tif);
    return ok;
}

// The CP932 characters of a text, each as a number, spaces and line ends left out: the
// engine may or may not keep the space between a Japanese and a Latin word.
inline std::vector<int> Cp932Chars(const std::string& cp932) {
    std::vector<int> out;
    for (size_t i = 0; i < cp932.size(); ++i) {
        const unsigned b = static_cast<unsigned char>(cp932[i]);
        const bool lead = (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
        int code = static_cast<int>(b);
        if (lead && i + 1 < cp932.size())
            code = (code << 8) | static_cast<unsigned char>(cp932[++i]);
        if (code != ' ' && code != 0x8140 && code != '\n' && code != '\r') out.push_back(code);
    }
    return out;
}

// Characters to insert, delete or replace to turn a into b.
inline size_t EditDistance(const std::vector<int>& a, const std::vector<int>& b) {
    std::vector<size_t> row(b.size() + 1), next(b.size() + 1);
    for (size_t j = 0; j <= b.size(); ++j) row[j] = j;
    for (size_t i = 1; i <= a.size(); ++i) {
        next[0] = i;
        for (size_t j = 1; j <= b.size(); ++j)
            next[j] = std::min({row[j] + 1, next[j - 1] + 1, row[j - 1] + (a[i - 1] != b[j - 1])});
        std::swap(row, next);
    }
    return row[b.size()];
}

}  // namespace page
