// Drawing a picture's pixels stretched into a rectangle the way the system's
// stretch transfer does: by dropping or repeating pixels, never smoothing.
#pragma once

#include <QImage>
#include <QRect>

class QPainter;

namespace kelmora {

void StretchDraw(QPainter &painter, const QRect &rect, const QImage &image);

// The same for pixels stored in one of the eight EXIF orientations (1 is
// upright): rect is the upright picture's rectangle, and the turn or mirror
// happens in the same pass as the stretch, so no turned copy of a large
// picture is ever made.
void StretchDrawOriented(QPainter &painter, const QRect &rect, const QImage &image, int orientation);

} // namespace kelmora
