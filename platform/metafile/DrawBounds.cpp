/*
 * Cuts polygons and polylines to a rectangle, measures and thins them, and splits painter paths
 * into subpaths. The functions share no state and leave their arguments unchanged. Both clippers
 * normalize the rectangle first, so one given with swapped corners works too.
 */
#include "platform/metafile/DrawBounds.h"

#include <QLineF>
#include <cmath>

namespace kelmora::metafile {

namespace {

// One edge of the clip rectangle: inside() and where a segment crosses it.
struct TEdge {
    enum Side { Left, Right, Top, Bottom } S;
    double V;

    bool inside(const QPointF &p) const
    {
        switch (S) {
        case Left:
            return p.x() >= V;
        case Right:
            return p.x() <= V;
        case Top:
            return p.y() >= V;
        default:
            return p.y() <= V;
        }
    }
    // Called with a and b on opposite sides of the edge, so the divisor is not zero. The
    // coordinate on the edge is V itself, which keeps rounding from putting the crossing outside.
    // With V = 10 on the left edge, a = (0, 0) and b = (20, 8), t is 0.5 and the crossing (10, 4).
    QPointF cross(const QPointF &a, const QPointF &b) const
    {
        if (S == Left || S == Right) {
            const double t = (V - a.x()) / (b.x() - a.x());
            return QPointF(V, a.y() + t * (b.y() - a.y()));
        }
        const double t = (V - a.y()) / (b.y() - a.y());
        return QPointF(a.x() + t * (b.x() - a.x()), V);
    }
};

} // namespace

QPolygonF ClipPolygon(const QPolygonF &polygon, const QRectF &rectIn)
{
    const QRectF rect = rectIn.normalized();
    const TEdge edges[4] = {{TEdge::Left, rect.left()}, {TEdge::Right, rect.right()}, {TEdge::Top, rect.top()},
        {TEdge::Bottom, rect.bottom()}};
    QPolygonF in = polygon;
    // The loop below joins the last point to the first by itself, so a repeated closing point
    // would add an edge of no length.
    if (in.size() > 1 && in.first() == in.last())
        in.removeLast();
    QPolygonF out;
    for (const TEdge &e : edges) {
        out.clear();
        out.reserve(in.size() + 4);
        for (qsizetype i = 0; i < in.size(); ++i) {
            const QPointF &cur = in[i];
            // For i = 0 this is the last point, which brings in the closing edge.
            const QPointF &prev = in[(i + in.size() - 1) % in.size()];
            const bool curIn = e.inside(cur), prevIn = e.inside(prev);
            if (curIn) {
                if (!prevIn)
                    out << e.cross(prev, cur);
                out << cur;
            } else if (prevIn) {
                out << e.cross(prev, cur);
            }
        }
        // What one edge leaves is the input of the next.
        in.swap(out);
        if (in.isEmpty())
            break;
    }
    return in;
}

std::vector<QPolygonF> ClipPolyline(const QPolygonF &polyline, const QRectF &rectIn)
{
    const QRectF rect = rectIn.normalized();
    std::vector<QPolygonF> parts;
    QPolygonF current;
    auto flush = [&] {
        if (current.size() > 1)
            parts.push_back(current);
        current.clear();
    };
    for (qsizetype i = 1; i < polyline.size(); ++i) {
        const QPointF a = polyline[i - 1], b = polyline[i];
        // Liang-Barsky: the part t0..t1 of a..b inside the rectangle.
        double t0 = 0, t1 = 1;
        const double dx = b.x() - a.x(), dy = b.y() - a.y();
        const double p[4] = {-dx, dx, -dy, dy};
        const double q[4] = {a.x() - rect.left(), rect.right() - a.x(), a.y() - rect.top(), rect.bottom() - a.y()};
        bool visible = true;
        for (int k = 0; k < 4 && visible; ++k) {
            // The segment runs parallel to this edge: there is no crossing to divide for, and it
            // is either wholly on the inner side or not visible.
            if (p[k] == 0) {
                visible = q[k] >= 0;
            } else {
                const double t = q[k] / p[k];
                // A negative p means the segment enters across this edge, a positive one that it
                // leaves. For x from 0 to 10, a = (-5, 5) and b = (15, 5), the left edge gives t0
                // = 5/20 = 0.25 and the right one t1 = 15/20 = 0.75.
                if (p[k] < 0)
                    t0 = std::max(t0, t);
                else
                    t1 = std::min(t1, t);
                visible = t0 <= t1;
            }
        }
        if (!visible) {
            flush();
            continue;
        }
        const QPointF from = t0 > 0 ? a + (b - a) * t0 : a;
        const QPointF to = t1 < 1 ? a + (b - a) * t1 : b;
        // A segment starting where the last one ended continues the same part; otherwise the line
        // was outside in between and a new part begins.
        if (current.isEmpty() || current.last() != from) {
            flush();
            current << from;
        }
        current << to;
        if (t1 < 1)
            flush();
    }
    flush();
    return parts;
}

double PolylineLength(const QPolygonF &polyline)
{
    double length = 0;
    for (qsizetype i = 1; i < polyline.size(); ++i)
        length += QLineF(polyline[i - 1], polyline[i]).length();
    return length;
}

QPolygonF Thin(const QPolygonF &polygon, double tolerance)
{
    if (polygon.size() < 3)
        return polygon;
    QPolygonF out;
    out.reserve(polygon.size());
    out << polygon.first();
    // The first and last points are kept whatever their distance, so the outline's ends stay in
    // place.
    for (qsizetype i = 1; i + 1 < polygon.size(); ++i) {
        const QPointF d = polygon[i] - out.last();
        if (std::fabs(d.x()) >= tolerance || std::fabs(d.y()) >= tolerance)
            out << polygon[i];
    }
    out << polygon.last();
    return out;
}

std::vector<TSubpath> Subpaths(const QPainterPath &path)
{
    std::vector<TSubpath> out;
    for (const QPolygonF &poly : path.toSubpathPolygons()) {
        TSubpath s;
        // A subpath counts as closed when its ends coincide, however the path came to that point.
        s.Closed = poly.size() > 2 && poly.first() == poly.last();
        s.Points = poly;
        out.push_back(std::move(s));
    }
    return out;
}

} // namespace kelmora::metafile
