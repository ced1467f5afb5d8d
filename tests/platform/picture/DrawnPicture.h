// What a picture kind draws at its own size, over black.
#pragma once

#include "platform/picture/Picture.h"

#include <QImage>
#include <QPainter>

namespace kelmora::test {

inline QImage DrawnAtOwnSize(TGraphic &graphic)
{
    QImage canvas(graphic.Width(), graphic.Height(), QImage::Format_RGB32);
    canvas.fill(Qt::black);
    QPainter painter(&canvas);
    graphic.Draw(painter, canvas.rect());
    return canvas;
}

} // namespace kelmora::test
