// Drawing a picture's pixels stretched into a rectangle the way the system's
// stretch transfer does: by dropping or repeating pixels, never smoothing.
#pragma once

#include <QImage>
#include <QRect>

class QPainter;

namespace kelmora {

void StretchDraw(QPainter &painter, const QRect &rect, const QImage &image);

} // namespace kelmora
