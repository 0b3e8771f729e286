#pragma once
// Generated drawings for the recognition tests and benchmark: a sheet with its frame and
// zone labels, a title block of ruled cells (labels beside their values, and cells of a
// label and its value in one string), dimension values beside their dimension
// lines, pin numbers beside symbols, grid bubbles, notes of mixed Japanese and Latin
// text and two columns of notes side by side. The degraded form adds specks, breaks the
// strokes and turns the sheet slightly. Every text is returned with where its ink's
// centre lies on the page and its character height. Header-only; the includer links
// Qt6::Gui.
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QPen>

#include <cmath>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "recognition/page_render.h"

namespace drawing {

struct DrawnText {
    std::string text;  // UTF-8
    double cx = 0.0;   // the centre of its ink on the page, pixels
    double cy = 0.0;
    double height = 0.0;  // the character height (the font's pixel size)
};

struct Drawing {
    QImage image;  // grey, 0 ink and 255 paper
    std::vector<DrawnText> texts;
};

struct Options {
    bool degraded = false;
    double skewDegrees = 0.4;  // the turn of a degraded sheet
    unsigned seed = 1;
};

class Sheet {
public:
    Sheet(int w, int h, const QTransform& turn) : m_img(w, h, QImage::Format_Grayscale8), m_turn(turn) {
        m_img.fill(255);
        m_p.begin(&m_img);
        m_p.setRenderHint(QPainter::Antialiasing, false);
        m_p.setRenderHint(QPainter::TextAntialiasing, false);
        m_p.setTransform(turn);
        Pen(3);
    }
    void Pen(double width) {
        QPen pen(Qt::black);
        pen.setWidthF(width);
        pen.setCapStyle(Qt::FlatCap);
        m_p.setPen(pen);
        m_p.setBrush(Qt::NoBrush);
    }
    void Line(double x0, double y0, double x1, double y1) { m_p.drawLine(QPointF(x0, y0), QPointF(x1, y1)); }
    void Rect(double x, double y, double w, double h) { m_p.drawRect(QRectF(x, y, w, h)); }
    void Circle(double cx, double cy, double r) { m_p.drawEllipse(QPointF(cx, cy), r, r); }
    void Arrow(double x, double y, double dx, double dy, double len) {
        const double nx = -dy, ny = dx;
        QPainterPath path;
        path.moveTo(x, y);
        path.lineTo(x - dx * len + nx * len / 4, y - dy * len + ny * len / 4);
        path.lineTo(x - dx * len - nx * len / 4, y - dy * len - ny * len / 4);
        path.closeSubpath();
        m_p.fillPath(path, Qt::black);
    }
    // Draws a text with its ink centred at (cx, cy) (unturned sheet coordinates).
    void TextAt(const std::string& utf8, double cx, double cy, int px) {
        const QString s = QString::fromStdString(utf8);
        const QFont font = page::GothicFont(px);
        m_p.setFont(font);
        const QRectF ink = QFontMetricsF(font).tightBoundingRect(s);
        const QPointF base(cx - ink.center().x(), cy - ink.center().y());
        m_p.drawText(base, s);
        Pen(3);
        const QPointF c = m_turn.map(QPointF(cx, cy));
        m_texts.push_back({utf8, c.x(), c.y(), static_cast<double>(px)});
    }
    // Left end of the ink at x, centred on cy.
    void TextFrom(const std::string& utf8, double x, double cy, int px) {
        const QRectF ink = QFontMetricsF(page::GothicFont(px)).tightBoundingRect(QString::fromStdString(utf8));
        TextAt(utf8, x + ink.width() / 2, cy, px);
    }
    double InkWidth(const std::string& utf8, int px) const {
        return QFontMetricsF(page::GothicFont(px)).tightBoundingRect(QString::fromStdString(utf8)).width();
    }
    Drawing Finish() {
        m_p.end();
        return {m_img, m_texts};
    }

private:
    QImage m_img;
    QTransform m_turn;
    QPainter m_p;
    std::vector<DrawnText> m_texts;
};

inline void Degrade(QImage& img, std::mt19937& rng) {
    const int w = img.width(), h = img.height();
    auto dot = [&](int cx, int cy, int r, uchar value) {
        for (int y = std::max(0, cy - r); y <= std::min(h - 1, cy + r); ++y) {
            uchar* row = img.scanLine(y);
            for (int x = std::max(0, cx - r); x <= std::min(w - 1, cx + r); ++x)
                if ((x - cx) * (x - cx) + (y - cy) * (y - cy) <= r * r) row[x] = value;
        }
    };
    // Broken strokes: small white holes over the ink.
    std::uniform_int_distribution<int> px(0, w - 1), py(0, h - 1);
    const long holes = static_cast<long>(w) * h / 900;
    for (long i = 0; i < holes; ++i) {
        const int x = px(rng), y = py(rng);
        if (img.constScanLine(y)[x] < 128) dot(x, y, 1 + static_cast<int>(rng() % 2), 255);
    }
    // Specks on the paper.
    const long specks = static_cast<long>(w) * h / 12000;
    for (long i = 0; i < specks; ++i) dot(px(rng), py(rng), static_cast<int>(rng() % 3), 0);
}

// A sheet of w x h pixels at 300 dpi (A4 landscape by default).
inline Drawing RenderDrawing(const Options& opt, int w = 3508, int h = 2480) {
    std::mt19937 rng(opt.seed);
    const QTransform turn = page::PageTransform(w, h, opt.degraded ? opt.skewDegrees : 0.0);
    Sheet s(w, h, turn);

    // Sheet frame and zone labels between the outer and inner frame.
    const double o = 40, in = 110;
    s.Pen(3);
    s.Rect(o, o, w - 2 * o, h - 2 * o);
    s.Pen(6);
    s.Rect(in, in, w - 2 * in, h - 2 * in);
    s.Pen(3);
    const int zonesX = 6, zonesY = 4;
    for (int i = 0; i < zonesX; ++i) {
        const double x0 = in + (w - 2 * in) * i / zonesX, x1 = in + (w - 2 * in) * (i + 1) / zonesX;
        if (i > 0) {
            s.Line(x0, o, x0, in);
            s.Line(x0, h - in, x0, h - o);
        }
        s.TextAt(std::to_string(i + 1), (x0 + x1) / 2, (o + in) / 2, 36);
        s.TextAt(std::to_string(i + 1), (x0 + x1) / 2, h - (o + in) / 2, 36);
    }
    for (int i = 0; i < zonesY; ++i) {
        const double y0 = in + (h - 2 * in) * i / zonesY, y1 = in + (h - 2 * in) * (i + 1) / zonesY;
        if (i > 0) {
            s.Line(o, y0, in, y0);
            s.Line(w - in, y0, w - o, y0);
        }
        const std::string label(1, static_cast<char>('A' + i));
        s.TextAt(label, (o + in) / 2, (y0 + y1) / 2, 36);
        s.TextAt(label, w - (o + in) / 2, (y0 + y1) / 2, 36);
    }

    // Title block at the lower right: ruled cells, a label and a value in each row.
    const double tbW = 1300, rowH = 80, tbX = w - in - tbW;
    const std::vector<std::pair<std::string, std::string>> rows = {
        {"図面番号", "A-1234-05"}, {"図名", "配管系統図"}, {"尺度", "1:50"},
        {"設計", "山田 太郎"},     {"日付", "2024.03.15"}, {"承認", "鈴木"}};
    const double tbH = rowH * (rows.size() + 1);
    const double tbY = h - in - tbH;
    s.Pen(5);
    s.Rect(tbX, tbY, tbW, tbH);
    s.Pen(3);
    const double split = tbX + 330;
    for (size_t r = 0; r < rows.size(); ++r) {
        const double y = tbY + rowH * (r + 1);
        s.Line(tbX, y, tbX + tbW, y);
        s.TextAt(rows[r].first, (tbX + split) / 2, y + rowH / 2, 40);
        s.TextFrom(rows[r].second, split + 30, y + rowH / 2, 40);
    }
    s.Line(split, tbY + rowH, split, tbY + tbH);
    // A column of cells whose label and value stand side by side in one string, as
    // "図面番号 A-12" does on many sheets.
    const double split2 = tbX + 820;
    const std::vector<std::string> pairs = {"図番 A-12", "改訂 C", "枚数 1/3",
                                            "材質 SS400", "重量 12.5kg", "検図 佐藤"};
    for (size_t r = 0; r < pairs.size(); ++r)
        s.TextFrom(pairs[r], split2 + 30, tbY + rowH * (r + 1) + rowH / 2, 40);
    s.Line(split2, tbY + rowH, split2, tbY + tbH);
    s.TextAt("株式会社 東洋設計", tbX + tbW / 2, tbY + rowH / 2, 52);

    // Dimension values over horizontal dimension lines, beside vertical ones.
    const std::vector<std::string> dims = {"1200", "350", "2400", "φ25", "R15", "75"};
    for (size_t i = 0; i < 3; ++i) {
        const double x0 = 250 + 450 * i, x1 = x0 + 380, y = 300;
        s.Line(x0, y - 60, x0, y + 40);
        s.Line(x1, y - 60, x1, y + 40);
        s.Line(x0, y, x1, y);
        s.Arrow(x0, y, -1, 0, 28);
        s.Arrow(x1, y, 1, 0, 28);
        s.TextAt(dims[i], (x0 + x1) / 2, y - 34, 38);
    }
    for (size_t i = 0; i < 3; ++i) {
        const double x = 300 + 400 * i, y0 = 480, y1 = 820;
        s.Line(x - 50, y0, x + 50, y0);
        s.Line(x - 50, y1, x + 50, y1);
        s.Line(x, y0, x, y1);
        s.Arrow(x, y0, 0, -1, 28);
        s.Arrow(x, y1, 0, 1, 28);
        s.TextFrom(dims[3 + i], x + 30, (y0 + y1) / 2, 38);
    }

    // Symbols with their pin numbers: a circle with four leads, a chip with pins on
    // both sides.
    {
        const double cx = 1900, cy = 560, r = 110;
        s.Circle(cx, cy, r);
        s.Circle(cx, cy, r / 2);
        const int pins[4][2] = {{-1, 0}, {1, 0}, {0, -1}, {0, 1}};
        for (int k = 0; k < 4; ++k) {
            const double ex = cx + pins[k][0] * (r + 90), ey = cy + pins[k][1] * (r + 90);
            s.Line(cx + pins[k][0] * r, cy + pins[k][1] * r, ex, ey);
            const double tx = pins[k][1] ? ex + 40 : (cx + pins[k][0] * (r + 45));
            const double ty = pins[k][1] ? (cy + pins[k][1] * (r + 45)) : ey - 40;
            s.TextAt(std::to_string(k + 1), tx, ty, 36);
        }
    }
    {
        const double x = 2450, y = 360, bw = 260, bh = 420;
        s.Pen(4);
        s.Rect(x, y, bw, bh);
        s.Pen(3);
        for (int k = 0; k < 4; ++k) {
            const double py = y + 70 + 90 * k;
            s.Line(x - 100, py, x, py);
            s.Line(x + bw, py, x + bw + 100, py);
            s.TextAt(std::to_string(k + 1), x - 55, py - 30, 32);
            s.TextAt(std::to_string(8 - k), x + bw + 55, py - 30, 32);
        }
        s.TextAt("IC1", x + bw / 2, y + bh / 2, 44);
    }
    // Grid bubbles with their grid lines.
    for (int k = 0; k < 3; ++k) {
        const double cx = 2000 + 360 * k, cy = 1020;
        s.Circle(cx, cy, 46);
        s.Line(cx, cy + 46, cx, cy + 220);
        s.TextAt(std::string(1, static_cast<char>('X' + k)), cx, cy, 40);
    }

    // Notes of mixed Japanese and Latin text.
    const std::vector<std::string> notes = {
        "注記", "1. 材質 SUS304 t=2.0", "2. 配管は SGP 50A とする", "3. 溶接部は JIS Z 3021 による",
        "1 = Grid Triode (gt)", "Anode 250V", "Heater 6.3V 0.3A"};
    for (size_t i = 0; i < notes.size(); ++i) s.TextFrom(notes[i], 250, 1000 + 70.0 * i, 40);

    // Two columns of notes side by side.
    const std::vector<std::string> left = {"ポンプ P-101", "流量 120 L/min", "揚程 35 m", "電動機 7.5 kW"};
    const std::vector<std::string> right = {"Base B9A", "Output 12W", "Cathode K", "予備品 2台"};
    for (size_t i = 0; i < left.size(); ++i) {
        s.TextFrom(left[i], 250, 1620 + 70.0 * i, 40);
        s.TextFrom(right[i], 250 + s.InkWidth("電動機 7.5 kW", 40) + 160, 1620 + 70.0 * i, 40);
    }
    // A boxed note with its leader.
    s.Rect(1300, 1450, 560, 90);
    s.TextAt("バルブ V-12 全開", 1580, 1495, 40);
    s.Line(1860, 1495, 2050, 1360);
    s.Arrow(2050, 1360, 0.81, -0.58, 26);

    Drawing d = s.Finish();
    if (opt.degraded) Degrade(d.image, rng);
    return d;
}

// A title block as drawings carry it at their lower right, at 300 dpi: a frame, a heading
// row and rows of a label and its value in ruled cells, on a page turned by 0.4 degrees and
// worn (specks, broken strokes) inside the frame only.
inline Drawing WornTitleBlock() {
    const int w = 1500, h = 700;
    Sheet s(w, h, page::PageTransform(w, h, 0.4));
    const double x0 = 60, y0 = 50, bw = 1380, rowH = 85, split = x0 + 330;
    const std::vector<std::pair<std::string, std::string>> rows = {
        {"図面番号", "A-12"},  {"図名", "配管系統図"}, {"尺度", "1:50"},
        {"設計", "山田 太郎"}, {"日付", "2024.03.15"}, {"承認", "鈴木"}};
    const double bh = rowH * static_cast<double>(rows.size() + 1);
    s.Pen(6);
    s.Rect(x0, y0, bw, bh);
    s.Pen(3);
    s.TextAt("株式会社 東洋設計", x0 + bw / 2, y0 + rowH / 2, 52);
    for (size_t r = 0; r < rows.size(); ++r) {
        const double y = y0 + rowH * static_cast<double>(r + 1);
        s.Line(x0, y, x0 + bw, y);
        s.TextAt(rows[r].first, (x0 + split) / 2, y + rowH / 2, 40);
        s.TextFrom(rows[r].second, split + 30, y + rowH / 2, 40);
    }
    s.Line(split, y0 + rowH, split, y0 + bh);
    Drawing d = s.Finish();
    const QRect inside(static_cast<int>(x0) - 4, static_cast<int>(y0) - 4, static_cast<int>(bw) + 8,
                       static_cast<int>(bh) + 8);
    QImage part = d.image.copy(inside);
    std::mt19937 rng(7);
    Degrade(part, rng);
    {
        QPainter p(&d.image);
        p.drawImage(inside.topLeft(), part);
    }
    return d;
}

}  // namespace drawing

namespace drawing {

// A line the recogniser returned: its text (CP932) and the centre of its characters'
// boxes on the page.
struct ReadLine {
    std::string cp932;
    std::string shown;  // the text as UTF-8, for reports
    double cx = 0.0;
    double cy = 0.0;
};

struct Score {
    int texts = 0;
    int located = 0;  // a read line's centre within half a text height of the drawn one
    int exact = 0;    // and that line reads as drawn (spaces and widths aside)
    std::string misses;
};

// The characters of a CP932 text in full width, spaces left out.
inline std::vector<int> Normalised(const std::string& cp932, std::string (*fullWidth)(const std::string&)) {
    return page::Cp932Chars(fullWidth(cp932));
}

inline Score Compare(const std::vector<DrawnText>& drawn, const std::vector<ReadLine>& read,
                     std::string (*fullWidth)(const std::string&),
                     std::string (*fromUtf8)(const std::string&)) {
    Score s;
    for (const DrawnText& t : drawn) {
        ++s.texts;
        const ReadLine* best = nullptr;
        double bestDistance = 0.0;
        for (const ReadLine& r : read) {
            const double d = std::hypot(r.cx - t.cx, r.cy - t.cy);
            if (d <= t.height / 2 && (!best || d < bestDistance)) {
                best = &r;
                bestDistance = d;
            }
        }
        if (!best) {
            s.misses += "not found: " + t.text + "\n";
            continue;
        }
        ++s.located;
        if (Normalised(best->cp932, fullWidth) == Normalised(fromUtf8(t.text), fullWidth))
            ++s.exact;
        else
            s.misses += "read as: " + t.text + " -> [" + best->shown + "]\n";
    }
    return s;
}

}  // namespace drawing
