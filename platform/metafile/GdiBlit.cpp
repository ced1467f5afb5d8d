// Bitmap and gradient output of the canvas: stretch blits with the raster
// operations the painter has, alpha blends and gradient fills.
#include "platform/metafile/GdiCanvas.h"

#include "platform/metafile/DrawBounds.h"
#include "platform/metafile/PlayLimits.h"

#include <QLinearGradient>
#include <cmath>

namespace kelmora::metafile {

namespace {

// What a ternary raster operation does, for the operations the painter can
// carry out: the composition mode, and whether it needs the source, the
// pattern (brush) or a constant colour.
struct TBlitOp {
    int Mode = -1; // -1: not drawn
    enum { Source, Pattern, Black, White, Destination } Kind = Source;
};

// Picks the operation by bits 16 to 23 of the code alone: SRCCOPY, 0x00CC0020, gives 0xCC. The low
// word plays no part, and an index without a case keeps Mode at -1, so StretchBlt draws nothing
// for it.
TBlitOp blitOpFor(quint32 rop)
{
    switch ((rop >> 16) & 0xFF) {
    case 0xCC: // SRCCOPY
    case 0xC0: // MERGECOPY (source and pattern: the source)
        return {QPainter::CompositionMode_SourceOver, TBlitOp::Source};
    case 0x88: // SRCAND
        return {QPainter::RasterOp_SourceAndDestination, TBlitOp::Source};
    case 0xEE: // SRCPAINT
        return {QPainter::RasterOp_SourceOrDestination, TBlitOp::Source};
    case 0x66: // SRCINVERT
        return {QPainter::RasterOp_SourceXorDestination, TBlitOp::Source};
    case 0x33: // NOTSRCCOPY
        return {QPainter::RasterOp_NotSource, TBlitOp::Source};
    case 0x44: // SRCERASE
        return {QPainter::RasterOp_SourceAndNotDestination, TBlitOp::Source};
    case 0x11: // NOTSRCERASE
        return {QPainter::RasterOp_NotSourceAndNotDestination, TBlitOp::Source};
    case 0xBB: // MERGEPAINT
        return {QPainter::RasterOp_NotSourceOrDestination, TBlitOp::Source};
    case 0xF0: // PATCOPY
        return {QPainter::CompositionMode_SourceOver, TBlitOp::Pattern};
    case 0x5A: // PATINVERT
        return {QPainter::RasterOp_SourceXorDestination, TBlitOp::Pattern};
    case 0x00: // BLACKNESS
        return {QPainter::CompositionMode_SourceOver, TBlitOp::Black};
    case 0xFF: // WHITENESS
        return {QPainter::CompositionMode_SourceOver, TBlitOp::White};
    case 0x55: // DSTINVERT
        return {QPainter::RasterOp_NotDestination, TBlitOp::Destination};
    default:
        return {};
    }
}

bool finite(const QPointF &p)
{
    return std::isfinite(p.x()) && std::isfinite(p.y());
}

} // namespace

// Draws the part of image inside srcIn onto the matching part of dest, mirrored where srcIn has a
// negative extent. The composition mode and opacity are those the caller has set on the painter;
// the area budget is charged here.
void TGdiCanvas::drawImage(const QRectF &dest, const QImage &image, const QRectF &srcIn, bool smooth)
{
    QRectF src = srcIn;
    QRectF d = dest;
    // A negative source extent is turned positive and the sign moves to d. A source from x 10 with
    // width -10 on a destination 0 to 100 becomes source 0 to 10 with d starting at 100 and width
    // -100, which mirrors the image.
    if (src.width() < 0) {
        src = QRectF(src.right(), src.top(), -src.width(), src.height());
        d = QRectF(d.right(), d.top(), -d.width(), d.height());
    }
    if (src.height() < 0) {
        src = QRectF(src.left(), src.bottom(), src.width(), -src.height());
        d = QRectF(d.left(), d.bottom(), d.width(), -d.height());
    }
    // The crop must come after the flip, since it needs a source of positive extent.
    src = src.intersected(QRectF(image.rect()));
    if (src.isEmpty())
        return;
    // Keep dest in step with the part of the source that exists.
    const double kx = srcIn.width() != 0 ? d.width() / std::fabs(srcIn.width()) : 0;
    const double ky = srcIn.height() != 0 ? d.height() / std::fabs(srcIn.height()) : 0;
    const QRectF srcN = srcIn.normalized();
    // A source from -10 to 30 of an image 20 pixels wide, drawn to 0 to 80, has kx 2: the crop
    // leaves source 0 to 20, and d moves to 20 with width 40. A mirrored d has a negative kx, so
    // the same sum works from its right edge.
    d = QRectF(d.left() + (src.left() - srcN.left()) * kx, d.top() + (src.top() - srcN.top()) * ky, src.width() * kx,
        src.height() * ky);

    const QTransform &t = ToTarget();
    // Three corners fix the parallelogram that dest becomes on the target, so rotation and shear
    // survive.
    const QPointF p0 = t.map(d.topLeft()), px = t.map(d.topRight()), py = t.map(d.bottomLeft());
    if (!finite(p0) || !finite(px) || !finite(py))
        return;
    const QPointF c0 = clamp(p0), cx = clamp(px), cy = clamp(py);
    // Maps source pixels, counted from the corner of the cropped part, to the target: each row is
    // one source pixel's step along a mapped edge.
    const QTransform m((cx.x() - c0.x()) / src.width(), (cx.y() - c0.y()) / src.width(),
        (cy.x() - c0.x()) / src.height(), (cy.y() - c0.y()) / src.height(), c0.x(), c0.y());
    // A destination squeezed to a line or a point has no inverse and covers nothing.
    if (!m.isInvertible())
        return;
    // What shows of the stretched bitmap is what the painter works for.
    const QPolygonF corners{c0, cx, cx + cy - c0, cy};
    const QRectF covered = corners.boundingRect();
    if (!covered.intersects(m_reachNoPen) || !takeArea(AreaWithin(covered, m_target)))
        return;
    m_painter.save();
    m_painter.setRenderHint(QPainter::SmoothPixmapTransform, smooth);
    // setTransform replaces the painter's transform, so the one it had at construction is applied
    // again after m.
    m_painter.setTransform(m * m_base);
    m_painter.drawImage(QRectF(QPointF(0, 0), src.size()), image, src);
    m_painter.restore();
}

// Paints nothing while a path is open. Source operations go through drawImage; the others fill the
// mapped destination with a brush, whatever image holds.
void TGdiCanvas::StretchBlt(const QRectF &dest, const QImage &image, const QRectF &src, quint32 rop)
{
    if (m_pathOpen || !prepare())
        return;
    const TBlitOp op = blitOpFor(rop);
    if (op.Mode < 0)
        return;
    int mode = op.Mode;
    // Without raster operations the source or brush is painted plainly instead. Inverting the
    // destination has neither to paint, so it is dropped.
    if (mode != QPainter::CompositionMode_SourceOver && !m_rasterOps) {
        if (op.Kind == TBlitOp::Destination)
            return;
        mode = QPainter::CompositionMode_SourceOver;
    }
    m_painter.setCompositionMode(QPainter::CompositionMode(mode));
    // The mode was set past prepare(), so its cached value is voided; prepare() returns before
    // comparing a mode of -1, and the next drawing call sets its own mode again.
    m_appliedRop = -1;

    if (op.Kind == TBlitOp::Source) {
        if (!image.isNull())
            drawImage(dest, image, src, m_state.StretchMode == HALFTONE);
        return;
    }
    QBrush brush;
    switch (op.Kind) {
    case TBlitOp::Pattern:
        brush = makeBrush(m_state.Brush);
        break;
    case TBlitOp::Black:
        brush = QBrush(Qt::black);
        break;
    // Serves White and Destination. For the latter the mode inverts what is there and ignores the
    // brush colour, so white only marks the area.
    default:
        brush = QBrush(Qt::white);
        break;
    }
    QPainterPath p;
    p.addPolygon(mapPolygon(QPolygonF(dest.normalized())));
    p.closeSubpath();
    if (takeArea(AreaWithin(p.controlPointRect(), m_target)))
        m_painter.fillPath(p, brush);
}

// Blends with the image's own alpha times constantAlpha, which runs from 0 to 255: 128 gives an
// opacity of about 0.5.
void TGdiCanvas::AlphaBlend(const QRectF &dest, const QImage &image, const QRectF &src, double constantAlpha)
{
    if (m_pathOpen || image.isNull() || !prepare())
        return;
    m_painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    m_appliedRop = -1;
    const double opacity = std::clamp(constantAlpha / 255.0, 0.0, 1.0);
    const double before = m_painter.opacity();
    // Multiplied into the opacity the painter came with, which is put back below because drawImage
    // saves and restores only around its own changes.
    m_painter.setOpacity(before * opacity);
    drawImage(dest, image, src, m_state.StretchMode == HALFTONE);
    m_painter.setOpacity(before);
}

void TGdiCanvas::GradientFillRect(const TGradientVertex &a, const TGradientVertex &b, bool vertical)
{
    if (m_pathOpen || !prepare())
        return;
    const QPointF start = Map(a.Position);
    // The end point differs from the start along one logical axis only. Both are mapped, so the
    // colours follow a rotated mapping, and the gradient shares target coordinates with the path
    // it fills.
    const QPointF end
        = Map(vertical ? QPointF(a.Position.x(), b.Position.y()) : QPointF(b.Position.x(), a.Position.y()));
    QLinearGradient g(start, end);
    g.setColorAt(0, a.Color);
    g.setColorAt(1, b.Color);
    QPainterPath p;
    p.addPolygon(mapPolygon(QPolygonF(QRectF(a.Position, b.Position).normalized())));
    p.closeSubpath();
    if (takeArea(AreaWithin(p.controlPointRect(), m_target)))
        m_painter.fillPath(p, g);
}

void TGdiCanvas::GradientFillTriangle(const TGradientVertex &a, const TGradientVertex &b, const TGradientVertex &c)
{
    if (m_pathOpen || !prepare())
        return;
    const QPointF pa = Map(a.Position), pb = Map(b.Position), pc = Map(c.Position);
    // The whole triangle is charged once here; the small triangles below cover the same area and
    // are not charged again.
    if (!takeArea(AreaWithin(QPolygonF{pa, pb, pc}.boundingRect(), m_target)))
        return;
    // Shaded by small flat triangles, as many as the triangle's size on the
    // target needs, within the play's point budget.
    const double edge = std::max({QLineF(pa, pb).length(), QLineF(pb, pc).length(), QLineF(pc, pa).length()});
    // A longest edge of 60 pixels gives n = 10 and so 10 * 10 = 100 small triangles; 24 is the
    // most per edge.
    int n = int(std::clamp(std::ceil(edge / 6.0), 1.0, 24.0));
    while (n > 1 && !TakePoints(qint64(n) * n * 3))
        n /= 2;
    // u runs from a towards b and v from a towards c; the rest, 1 - u - v, is the weight of a.
    auto at = [&](double u, double v) { return pa + (pb - pa) * u + (pc - pa) * v; };
    auto colourAt = [&](double u, double v) {
        const double w = 1 - u - v;
        auto mix
            = [&](int ca, int cb, int cc) { return std::clamp(int(std::lround(ca * w + cb * u + cc * v)), 0, 255); };
        return QColor(mix(a.Color.red(), b.Color.red(), c.Color.red()),
            mix(a.Color.green(), b.Color.green(), c.Color.green()),
            mix(a.Color.blue(), b.Color.blue(), c.Color.blue()));
    };
    m_painter.setPen(Qt::NoPen);
    const double s = 1.0 / n;
    for (int i = 0; i < n; ++i) {
        for (int j = 0; j < n - i; ++j) {
            const double u = i * s, v = j * s;
            QPolygonF up{at(u, v), at(u + s, v), at(u, v + s)};
            // Each small triangle takes the colour at its centroid. With n = 1 that is the mean of
            // the three corner colours.
            m_painter.setBrush(colourAt(u + s / 3, v + s / 3));
            m_painter.drawPolygon(up);
            // The last cell of a row has no second triangle, as it would lie beyond the edge from
            // b to c. With n = 2 this gives three upright and one inverted triangle.
            if (j < n - i - 1) {
                QPolygonF down{at(u + s, v), at(u + s, v + s), at(u, v + s)};
                m_painter.setBrush(colourAt(u + 2 * s / 3, v + 2 * s / 3));
                m_painter.drawPolygon(down);
            }
        }
    }
}

} // namespace kelmora::metafile
