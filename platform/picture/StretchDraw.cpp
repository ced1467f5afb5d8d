#include "platform/picture/StretchDraw.h"

#include <QPainter>
#include <QTransform>

namespace kelmora {

void StretchDraw(QPainter &painter, const QRect &rect, const QImage &image)
{
    if (image.isNull() || rect.isEmpty())
        return;
    const bool smooth = painter.testRenderHint(QPainter::SmoothPixmapTransform);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    painter.drawImage(rect, image);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, smooth);
}

void StretchDrawOriented(QPainter &painter, const QRect &rect, const QImage &image, int orientation)
{
    if (orientation < 2 || orientation > 8) {
        StretchDraw(painter, rect, image);
        return;
    }
    if (image.isNull() || rect.isEmpty())
        return;
    const qreal w = image.width(), h = image.height();
    // Stored pixel (x, y) to its upright place, for each orientation:
    // QTransform(m11, m12, m21, m22, dx, dy) maps x to m11 x + m21 y + dx and
    // y to m12 x + m22 y + dy.
    QTransform upright;
    switch (orientation) {
    case 2:
        upright = QTransform(-1, 0, 0, 1, w, 0);
        break; // mirrored
    case 3:
        upright = QTransform(-1, 0, 0, -1, w, h);
        break; // turned half
    case 4:
        upright = QTransform(1, 0, 0, -1, 0, h);
        break; // flipped
    case 5:
        upright = QTransform(0, 1, 1, 0, 0, 0);
        break; // transposed
    case 6:
        upright = QTransform(0, 1, -1, 0, h, 0);
        break; // turned right
    case 7:
        upright = QTransform(0, -1, -1, 0, h, w);
        break; // transversed
    case 8:
        upright = QTransform(0, -1, 1, 0, 0, w);
        break; // turned left
    }
    const bool turned = orientation >= 5;
    const qreal uprightWidth = turned ? h : w, uprightHeight = turned ? w : h;
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    painter.translate(rect.topLeft());
    painter.scale(rect.width() / uprightWidth, rect.height() / uprightHeight);
    painter.setTransform(upright, true);
    painter.drawImage(QPointF(0, 0), image);
    painter.restore();
}

} // namespace kelmora
