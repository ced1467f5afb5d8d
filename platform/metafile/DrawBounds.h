// Geometry that keeps one drawing operation's cost in proportion to the
// target it is drawn on. The painter's cost grows with what it is handed
// (dashes along a path, the length of every edge, the points of a polygon),
// not with what shows, so outlines far larger than the target are cut to a
// rectangle around it before they reach the painter.
#pragma once

#include <QPainterPath>
#include <QPolygonF>
#include <QRectF>
#include <cmath>
#include <vector>

namespace kelmora::metafile {

// A closed polygon cut to a rectangle (Sutherland-Hodgman). Inside the
// rectangle every point keeps its winding number, so a fill with either
// fill rule paints the same pixels there.
QPolygonF ClipPolygon(const QPolygonF &polygon, const QRectF &rect);

// The parts of an open polyline that lie inside a rectangle, each a
// polyline of its own (Liang-Barsky).
std::vector<QPolygonF> ClipPolyline(const QPolygonF &polyline, const QRectF &rect);

// The length of a polyline.
double PolylineLength(const QPolygonF &polyline);

// Consecutive points closer than tolerance to the last point kept are
// dropped: a polygon of more points than the target has pixels along its
// edges shows the same with fewer.
QPolygonF Thin(const QPolygonF &polygon, double tolerance);

// Whether r lies wholly inside outer (an empty r at an inside point does).
inline bool Inside(const QRectF &outer, const QRectF &r)
{
    return r.left() >= outer.left() && r.right() <= outer.right() && r.top() >= outer.top()
        && r.bottom() <= outer.bottom();
}

// The area of the part of r inside bounds.
inline double AreaWithin(const QRectF &r, const QRectF &bounds)
{
    const QRectF cut = r.normalized().intersected(bounds);
    return cut.isValid() ? cut.width() * cut.height() : 0;
}

// What an outline costs the painter beyond its area: its length (for a
// stroke, and the dashes along it) and the rows its edges cross (a fill's
// scan conversion), both over the control points, which bound the curves.
struct TOutlineCost {
    double Length = 0;
    double Rows = 0;
    void add(const QPointF &a, const QPointF &b)
    {
        const double dx = b.x() - a.x(), dy = b.y() - a.y();
        Length += std::sqrt(dx * dx + dy * dy);
        Rows += std::fabs(b.y() - a.y());
    }
};

// A path's subpaths as polygons, curves flattened, each with whether it was
// closed.
struct TSubpath {
    QPolygonF Points;
    bool Closed = false;
};
std::vector<TSubpath> Subpaths(const QPainterPath &path);

} // namespace kelmora::metafile
