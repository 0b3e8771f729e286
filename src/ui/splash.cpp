/*
 * Paints the splash picture and the window icon in code, so neither needs an image file, and puts
 * the splash on the screen. The pixmaps need a running QGuiApplication. ShowSplash hands over
 * ownership, and the splash goes when the caller drops the pointer.
 */
#include "ui/splash.h"

#include <QApplication>
#include <QFont>
#include <QGuiApplication>
#include <QLinearGradient>
#include <QPainter>
#include <QScreen>

QPixmap SplashPicture() {
    QPixmap pm(400, 214);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient g(0, 0, 0, 214);
    g.setColorAt(0, QColor(28, 52, 92));
    g.setColorAt(1, QColor(12, 24, 44));
    p.fillRect(pm.rect(), g);
    // A scanned sheet turning into lines: a grey dotted half and a crisp blue half.
    p.setPen(QPen(QColor(150, 150, 150), 2, Qt::DotLine));
    p.drawRect(30, 40, 110, 130);
    p.drawLine(45, 70, 125, 70);
    p.drawEllipse(QPoint(85, 120), 28, 28);
    p.setPen(QPen(QColor(90, 190, 255), 2));
    p.drawRect(160, 40, 110, 130);
    p.drawLine(175, 70, 255, 70);
    p.drawEllipse(QPoint(215, 120), 28, 28);
    p.setPen(QPen(QColor(230, 230, 230), 3));
    // The arrow lies in the gap between the two sheets, which runs from x 140 (30 + 110) to 160.
    p.drawLine(143, 105, 157, 105);
    p.drawLine(151, 99, 157, 105);
    p.drawLine(151, 111, 157, 105);
    QFont title(QStringLiteral("IPAGothic"));
    title.setPixelSize(30);
    title.setBold(true);
    p.setFont(title);
    p.setPen(Qt::white);
    p.drawText(QRect(0, 176, 400, 36), Qt::AlignCenter, QStringLiteral("Varnelquist"));
    return pm;
}

QIcon AppIcon() {
    QIcon icon;
    for (int size : {16, 32, 48}) {
        QPixmap pm(size, size);
        pm.fill(Qt::transparent);
        QPainter p(&pm);
        p.setRenderHint(QPainter::Antialiasing);
        // The drawing is laid out on a 32-unit square; 16 pixels give k = 0.5 and 48 give 1.5, and
        // the pen widths scale along.
        const double k = size / 32.0;
        p.scale(k, k);
        p.setPen(QPen(QColor(60, 60, 60), 1.5));
        p.setBrush(Qt::white);
        p.drawRect(QRectF(4, 2, 24, 28));
        p.setPen(QPen(QColor(20, 110, 220), 2.5));
        p.drawLine(QPointF(8, 10), QPointF(24, 10));
        p.drawEllipse(QPointF(16, 20), 6, 6);
        icon.addPixmap(pm);
    }
    return icon;
}

std::unique_ptr<QSplashScreen> ShowSplash() {
    if (!QGuiApplication::primaryScreen()) return nullptr;
    auto s = std::make_unique<QSplashScreen>(SplashPicture());
    s->show();
    // Lets the splash get painted before start-up work keeps the event loop waiting.
    QApplication::processEvents();
    return s;
}
