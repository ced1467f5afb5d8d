// The drawing half of a metafile player: the graphics operations both formats
// share, carried out on a QPainter through one transform, logical coordinates
// (world transform, then the window-to-viewport mapping) to reference-device
// coordinates to the target rectangle.
//
// Geometry is mapped to the target here and clamped to MaxTargetCoordinate;
// pens keep their logical widths (one pixel for cosmetic pens). Every drawing
// operation's cost is bounded by the target before it reaches the painter
// (outlines cut to a rectangle around the target, pens no wider than it,
// dashes below a pixel drawn solid), and a play's painted area is budgeted:
// once it is spent, Exhausted() tells the player to skip the rest. A target
// is a page when printing, so the bounds follow the page. While a path bracket is open, the drawing
// operations add their outlines to the path instead of drawing.
#pragma once

#include "platform/metafile/DrawBounds.h"
#include "platform/metafile/GdiState.h"
#include "platform/metafile/PlayLimits.h"

#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>
#include <vector>

namespace kelmora::metafile {

enum class TArcKind { Arc, ArcTo, Chord, Pie };

struct TTextRun {
    QPointF Reference; // logical
    QString Text;
    std::vector<double> Dx; // logical advances, one per UTF-16 unit (or empty)
    quint32 Options = 0; // ETO_* flags
    QRectF Rect; // logical; used with ETO_OPAQUE / ETO_CLIPPED
};

enum : quint32 { ETO_OPAQUE = 2, ETO_CLIPPED = 4, ETO_GLYPH_INDEX = 0x10, ETO_PDY = 0x2000 };

struct TGradientVertex {
    QPointF Position; // logical
    QColor Color;
};

class TGdiCanvas {
public:
    // Maps deviceFrame (reference-device units) onto target; pixelsPerMm is
    // the reference device's resolution for the fixed mapping modes.
    TGdiCanvas(QPainter &painter, const QRectF &target, const QRectF &deviceFrame, const QSizeF &pixelsPerMm);
    ~TGdiCanvas();
    TGdiCanvas(const TGdiCanvas &) = delete;
    TGdiCanvas &operator=(const TGdiCanvas &) = delete;

    TDcState &State() { return m_state; }
    const QSizeF &PixelsPerMm() const { return m_pixelsPerMm; }
    // Call after changing the mapping mode, window, viewport or world transform.
    void MappingChanged() { m_mapDirty = true; }

    // The window or viewport extent, set or scaled by the mapping records; an
    // extent of zero, or one no mapping can use, leaves it as it was.
    void SetExtent(bool window, double x, double y);
    void ScaleExtent(bool window, double xNum, double xDen, double yNum, double yDen);
    // The window origin (logical units) or the viewport origin (device units).
    void SetOrigin(bool window, const QPointF &origin);
    // The mapping mode, with the extents the fixed modes bring.
    void SetMapMode(int mode);
    // Makes a created object the current pen, brush or font, or (a region)
    // the clip.
    void SelectObject(const TGdiObject &object);

    // Logical to target.
    const QTransform &ToTarget();
    QPointF Map(const QPointF &logical);
    // Logical to reference-device coordinates, where regions and clips live.
    QTransform ToDevice() const;
    // Takes n points from the play's budget; false once it is spent.
    bool TakePoints(qint64 n);
    // True once the play's budget of points or painted area is spent.
    bool Exhausted() const { return m_exhausted; }

    void SaveDC();
    // relative < 0: back by that many saves; > 0: back to that save's number.
    void RestoreDC(int which);

    void MoveTo(const QPointF &p);
    void LineTo(const QPointF &p);
    void Polyline(const QPolygonF &points);
    void PolylineTo(const QPolygonF &points);
    void Polygon(const QPolygonF &points);
    void PolyPolygon(const std::vector<QPolygonF> &polygons);
    void PolyPolyline(const std::vector<QPolygonF> &polylines);
    void PolyBezier(const QPolygonF &points);
    void PolyBezierTo(const QPolygonF &points);
    void Rectangle(const QRectF &box);
    void Ellipse(const QRectF &box);
    void RoundRect(const QRectF &box, const QSizeF &corner);
    void ArcShape(const QRectF &box, const QPointF &start, const QPointF &end, TArcKind kind);
    void AngleArc(const QPointF &center, double radius, double startDegrees, double sweepDegrees);
    void SetPixel(const QPointF &p, const QColor &color);

    void BeginPath();
    void EndPath();
    void AbortPath();
    void CloseFigure();
    void FillPath();
    void StrokePath();
    void StrokeAndFillPath();
    void WidenPath();
    void SelectClipPath(int mode);

    // Clip operations; rectangles in logical units, regions in device units.
    void IntersectClipRect(const QRectF &logical);
    void ExcludeClipRect(const QRectF &logical);
    void OffsetClipRgn(const QPointF &logicalDelta);
    void SelectClipRegion(const QPainterPath &device, bool isRect, int mode);
    void ResetClip();

    // Regions in logical units.
    void FillRegion(const QPainterPath &logical, const TGdiBrush &brush);
    void FrameRegion(const QPainterPath &logical, const TGdiBrush &brush, const QSizeF &stroke);
    void InvertRegion(const QPainterPath &logical);

    void TextOut(const TTextRun &run);

    // Bitmaps. dest is logical, its width or height may be negative (mirrored);
    // src is in the image's (top-down) pixels. A null image means no source.
    void StretchBlt(const QRectF &dest, const QImage &image, const QRectF &src, quint32 rop);
    void AlphaBlend(const QRectF &dest, const QImage &image, const QRectF &src, double constantAlpha);
    void GradientFillRect(const TGradientVertex &a, const TGradientVertex &b, bool vertical);
    void GradientFillTriangle(const TGradientVertex &a, const TGradientVertex &b, const TGradientVertex &c);

private:
    QPointF clamp(const QPointF &p) const;
    QPolygonF mapPolygon(const QPolygonF &logical);
    QPainterPath mapPath(const QPainterPath &logical);
    double lineScale();
    QPen makePen();
    // The rectangle outside which nothing drawn with pen shows on the target,
    // and the one an outline is cut to when it reaches beyond it.
    QRectF reach(const QPen &pen) const;
    QRectF cutRect(const QPen &pen) const;
    // What stroking an outline with pen costs, in pixels of painted area.
    double strokeCost(const TOutlineCost &cost, qsizetype vertices, const QRectF &bounds, const QPen &pen) const;
    // Takes the area an operation may paint from the play's budget.
    bool takeArea(double pixels);
    // A dashed pen made solid when its dashes along length would be too many.
    QPen boundDashes(const QPen &pen, double length, double maxDashes = metafile::MaxDashesPerStroke) const;
    // Draws an outline whose bounds reach beyond cutRect(): cut to it first.
    void drawCut(const std::vector<TSubpath> &subpaths, Qt::FillRule rule, bool fill, bool stroke, const QPen &pen);
    QBrush makeBrush(const TGdiBrush &brush) const;
    // Prepares the painter (clip, raster operation, background); false when
    // nothing would be drawn (R2_NOP).
    bool prepare();
    void drawTargetPath(const QPainterPath &target, bool fill, bool stroke);
    void drawTargetPolygon(const QPolygonF &target, bool fill, bool stroke);
    void fillTargetPath(const QPainterPath &target, const QBrush &brush);
    void addToPath(const QPainterPath &target);
    void discardPath();
    Qt::FillRule fillRule() const;
    QPainterPath arcPath(const QRectF &box, const QPointF &start, const QPointF &end, TArcKind kind);
    void drawImage(const QRectF &dest, const QImage &image, const QRectF &src, bool smooth);

    QPainter &m_painter;
    QRectF m_target;
    double m_penLimit;
    QRectF m_reachNoPen; // reach() and cutRect() of fills and text
    QRectF m_cutNoPen;
    double m_areaBudget;
    bool m_exhausted = false;
    QTransform m_base;
    bool m_baseClipping = false;
    QPainterPath m_baseClip;
    bool m_rasterOps = false;

    QTransform m_deviceToTarget;
    QSizeF m_pixelsPerMm;
    TDcState m_state;
    std::vector<TDcState> m_saved;

    QTransform m_toTarget;
    bool m_mapDirty = true;
    bool m_clipDirty = true;
    int m_appliedRop = -1;

    bool m_pathOpen = false;
    bool m_pathReady = false;
    QPainterPath m_path; // target coordinates

    qint64 m_pointBudget;
};

} // namespace kelmora::metafile
