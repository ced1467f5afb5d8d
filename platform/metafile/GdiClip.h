// The clipping region of a device context, kept in target coordinates. Most
// metafiles clip by rectangles only, so a rectangle stays a rectangle (cheap
// for the painter); other shapes become a path.
#pragma once

#include <QPainterPath>
#include <QRectF>

class QPainter;

namespace kelmora::metafile {

// Region combination modes of the formats.
enum : int { RGN_AND = 1, RGN_OR = 2, RGN_XOR = 3, RGN_DIFF = 4, RGN_COPY = 5 };

class TGdiClip {
public:
    void Reset();
    void Intersect(const QRectF &rect);
    // Combines a region (target coordinates) with the clip by one of the modes.
    void Combine(const QPainterPath &region, int mode);
    // Combine() for a rectangle, which keeps an intersection or a copy cheap.
    void CombineRect(const QRectF &rect, int mode);
    void Offset(const QPointF &delta);
    // Sets the painter's clip: the base clip the painter came with, intersected
    // with this region.
    void Apply(QPainter &painter, bool baseClipping, const QPainterPath &baseClip) const;

private:
    QPainterPath asPath() const;
    void setPath(const QPainterPath &path);

    bool m_none = true; // no clip: the whole device
    bool m_isRect = false;
    QRectF m_rect;
    QPainterPath m_path;
};

} // namespace kelmora::metafile
