/*
 * Keeps a clip region in one of three forms: no clip at all, a plain rectangle, or a path.
 * Intersecting a rectangle with either of the first two stays a rectangle, which avoids path
 * booleans; other combinations go through asPath() and store their result with setPath(). The
 * flags decide which of m_rect and m_path counts, with m_none tested first. Apply() finally lays
 * the region over the clip the painter started with.
 */
#include "platform/metafile/GdiClip.h"

#include "platform/metafile/PlayLimits.h"

#include <QPainter>

namespace kelmora::metafile {

namespace {
QRectF everything()
{
    return QRectF(-MaxTargetCoordinate, -MaxTargetCoordinate, 2 * MaxTargetCoordinate, 2 * MaxTargetCoordinate);
}
} // namespace

void TGdiClip::Reset()
{
    m_none = true;
    m_isRect = false;
    m_path = QPainterPath();
}

QPainterPath TGdiClip::asPath() const
{
    if (m_none || m_isRect) {
        QPainterPath p;
        p.addRect(m_none ? everything() : m_rect);
        return p;
    }
    return m_path;
}

void TGdiClip::setPath(const QPainterPath &path)
{
    m_none = false;
    m_isRect = false;
    m_path = path;
}

void TGdiClip::Intersect(const QRectF &rect)
{
    const QRectF r = rect.normalized();
    if (m_none || m_isRect) {
        const QRectF base = m_none ? everything() : m_rect;
        QRectF cut = base.intersected(r);
        // A miss must still clip everything away, so it becomes a zero-size rectangle and not
        // m_none: (0,0 10x10) with (20,20 5x5) gives (20,20 0x0).
        if (cut.isEmpty())
            cut = QRectF(r.topLeft(), QSizeF(0, 0));
        m_none = false;
        m_isRect = true;
        m_rect = cut;
        return;
    }
    QPainterPath p;
    p.addRect(r);
    setPath(m_path.intersected(p));
}

void TGdiClip::CombineRect(const QRectF &rect, int mode)
{
    if (mode == RGN_AND) {
        Intersect(rect);
    } else if (mode == RGN_COPY) {
        m_none = false;
        m_isRect = true;
        m_rect = rect.normalized();
        m_path = QPainterPath();
    } else {
        QPainterPath p;
        p.addRect(rect.normalized());
        Combine(p, mode);
    }
}

void TGdiClip::Combine(const QPainterPath &region, int mode)
{
    // Boolean operations on large paths take time and memory out of all
    // proportion; such regions are combined by their bounding rectangles.
    if (mode != RGN_COPY
        && (region.elementCount() > MaxClipElements
            || (!m_none && !m_isRect && m_path.elementCount() > MaxClipElements))) {
        const QRectF bounds = region.boundingRect();
        // Collapsing the current path to its bounds first leaves only the none and rectangle forms
        // for the branches below.
        if (!m_none && !m_isRect) {
            m_isRect = true;
            m_rect = m_path.boundingRect();
            m_path = QPainterPath();
        }
        if (mode == RGN_AND) {
            Intersect(bounds);
        } else if (mode == RGN_OR && !m_none) {
            // The union is again a bounding box, gap included: (0,0 10x10) with (20,0 10x10) gives
            // (0,0 30x10).
            m_rect = m_rect.united(bounds);
        } else if (mode == RGN_DIFF || mode == RGN_XOR) {
            QPainterPath cut;
            cut.addRect(bounds);
            setPath(asPath().subtracted(cut));
        }
        return;
    }
    switch (mode) {
    case RGN_COPY:
        setPath(region);
        break;
    case RGN_AND:
        setPath(asPath().intersected(region));
        break;
    case RGN_OR:
        // Without a clip everything already shows, so adding a region changes nothing.
        if (!m_none)
            setPath(asPath().united(region));
        break;
    case RGN_XOR: {
        const QPainterPath mine = asPath();
        // Both differences need the old region, hence the copy in mine.
        setPath(mine.subtracted(region).united(region.subtracted(mine)));
        break;
    }
    case RGN_DIFF:
        setPath(asPath().subtracted(region));
        break;
    default:
        break;
    }
}

void TGdiClip::Offset(const QPointF &delta)
{
    if (m_none)
        return;
    if (m_isRect)
        m_rect.translate(delta);
    else
        m_path.translate(delta);
}

void TGdiClip::Apply(QPainter &painter, bool baseClipping, const QPainterPath &baseClip) const
{
    if (baseClipping)
        painter.setClipPath(baseClip);
    else
        painter.setClipping(false);
    if (m_none)
        return;
    // The base clip is set first, so intersecting can only narrow it; without one, replacing also
    // turns clipping back on.
    const Qt::ClipOperation op = baseClipping ? Qt::IntersectClip : Qt::ReplaceClip;
    if (m_isRect)
        painter.setClipRect(m_rect, op);
    else
        painter.setClipPath(m_path, op);
}

} // namespace kelmora::metafile
