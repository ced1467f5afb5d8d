/*
 * Turns drawing calls in logical coordinates into QPainter output in target coordinates. Shapes
 * are mapped as they arrive, then collected in m_path while a path is open, or else priced against
 * the area budget and painted if it allows; outlines reaching far past the target are cut first.
 * Mapping and clip changes only set m_mapDirty or m_clipDirty, and ToTarget and prepare catch up
 * on next use. A path needs BeginPath, its shapes and EndPath, in that order, before a call that
 * fills, strokes, widens or clips with it.
 */
#include "platform/metafile/GdiCanvas.h"

#include "platform/metafile/DrawBounds.h"
#include "platform/metafile/PlayLimits.h"

#include <QPaintEngine>
#include <QPainterPathStroker>
#include <cmath>
#include <limits>

namespace kelmora::metafile {

namespace {

// The raster operations of the formats (R2_*) as composition modes; -1 where
// nothing is drawn, -2 where the painter has no such mode.
int compositionFor(int rop2)
{
    switch (rop2) {
    case 1: // R2_BLACK: drawn in black (see makePen/makeBrush)
    case 13: // R2_COPYPEN
    case 16: // R2_WHITE
        return QPainter::CompositionMode_SourceOver;
    case 2:
        return QPainter::RasterOp_NotSourceAndNotDestination;
    case 3:
        return QPainter::RasterOp_NotSourceAndDestination;
    case 4:
        return QPainter::RasterOp_NotSource;
    case 5:
        return QPainter::RasterOp_SourceAndNotDestination;
    case 6:
        return QPainter::RasterOp_NotDestination;
    case 7:
        return QPainter::RasterOp_SourceXorDestination;
    case 8:
        return QPainter::RasterOp_NotSourceOrNotDestination;
    case 9:
        return QPainter::RasterOp_SourceAndDestination;
    case 10:
        return QPainter::RasterOp_NotSourceXorDestination;
    // prepare() turns this into a refusal, so callers skip the drawing altogether.
    case 11: // R2_NOP
        return -1;
    case 12:
        return QPainter::RasterOp_NotSourceOrDestination;
    case 14:
        return QPainter::RasterOp_SourceOrNotDestination;
    case 15:
        return QPainter::RasterOp_SourceOrDestination;
    // Codes outside 1 to 16 draw like R2_COPYPEN.
    default:
        return QPainter::CompositionMode_SourceOver;
    }
}

Qt::BrushStyle hatchStyle(quint32 hatch)
{
    switch (hatch) {
    case 0:
        return Qt::HorPattern;
    case 1:
        return Qt::VerPattern;
    case 2:
        return Qt::FDiagPattern;
    case 3:
        return Qt::BDiagPattern;
    case 4:
        return Qt::CrossPattern;
    case 5:
        return Qt::DiagCrossPattern;
    // An unknown hatch number fills solid in the brush colour.
    default:
        return Qt::SolidPattern;
    }
}

double clampValue(double v)
{
    // std::clamp would let a NaN through, so NaN and infinities become 0 first.
    if (!std::isfinite(v))
        return 0;
    return std::clamp(v, -MaxTargetCoordinate, MaxTargetCoordinate);
}

bool needsClamp(const QRectF &r)
{
    // Written as a negated test so that a NaN edge, which fails every comparison, also asks for
    // clamping.
    return !(std::fabs(r.left()) < MaxTargetCoordinate && std::fabs(r.right()) < MaxTargetCoordinate
        && std::fabs(r.top()) < MaxTargetCoordinate && std::fabs(r.bottom()) < MaxTargetCoordinate);
}

// Angle of a point on the ellipse of box, as QPainterPath::arcTo counts it.
double ellipseAngle(const QRectF &box, const QPointF &p)
{
    // Each offset is divided by its radius, which gives the angle on a unit circle, and y is
    // negated because arcTo counts counter-clockwise while y grows downwards. In a box 100 wide
    // and 50 high at the origin, the point (50, 0) gives x = 0, y = 1 and so 90 degrees.
    const QPointF c = box.center();
    const double rx = box.width() / 2, ry = box.height() / 2;
    const double x = rx > 0 ? (p.x() - c.x()) / rx : 0;
    const double y = ry > 0 ? -(p.y() - c.y()) / ry : 0;
    if (x == 0 && y == 0)
        return 0;
    return std::atan2(y, x) * 180.0 / M_PI;
}

// Outlines of a few points cost the painter what their area does; their
// length and rows are worked out only for dashes.
constexpr qsizetype SmallOutline = 256;

bool needsCost(qsizetype points, const QPen &pen)
{
    return points > SmallOutline || (pen.style() != Qt::SolidLine && pen.style() != Qt::NoPen);
}

// The length of one repeat of a dashed pen's pattern in pixels (its entries
// are in pen widths); 0 for a solid pen or an empty pattern.
double dashPeriod(const QPen &pen)
{
    if (pen.style() == Qt::SolidLine || pen.style() == Qt::NoPen)
        return 0;
    double period = 0;
    for (qreal d : pen.dashPattern())
        period += d;
    // A pen of width 0 paints one pixel, so it counts as 1. The pattern {3, 1} on a pen 4 wide
    // repeats every 16 pixels.
    return period * std::max(1.0, pen.widthF());
}

// Stands in for a measured outline where needsCost says no. The infinite length makes strokeCost
// settle on the area; it never meets a dashed pen, since needsCost has those measured.
TOutlineCost smallOutline()
{
    TOutlineCost c;
    c.Length = std::numeric_limits<double>::infinity(); // the area bounds it
    return c;
}

// Curves are measured along their control points, which is never shorter than the curve itself. A
// move starts a new subpath, so the gap before it is not counted.
TOutlineCost costOf(const QPainterPath &path)
{
    TOutlineCost c;
    for (int i = 1; i < path.elementCount(); ++i) {
        const QPainterPath::Element e = path.elementAt(i);
        if (!e.isMoveTo())
            c.add(path.elementAt(i - 1), e);
    }
    return c;
}

TOutlineCost costOf(const QPolygonF &polygon, bool closed)
{
    TOutlineCost c;
    for (qsizetype i = 1; i < polygon.size(); ++i)
        c.add(polygon[i - 1], polygon[i]);
    // Two points have a single edge; going back over it would count it twice.
    if (closed && polygon.size() > 2)
        c.add(polygon.last(), polygon.first());
    return c;
}

} // namespace

// The budgets and limits set here hold for the canvas's whole life. reach() and cutRect() read
// m_target, so it must be set before they are called.
TGdiCanvas::TGdiCanvas(QPainter &painter, const QRectF &target, const QRectF &frame, const QSizeF &pixelsPerMm)
    : m_painter(painter), m_target(target.normalized()), m_pixelsPerMm(pixelsPerMm), m_pointBudget(MaxPointsPerPlay)
{
    // A pen wider than the target and its surroundings covers all of them.
    m_penLimit = 2 * (m_target.width() + m_target.height()) + 2;
    // The budget grows with the target, but never falls below what a target of MinBudgetArea would
    // get.
    m_areaBudget = PaintedAreaBudget * std::max(m_target.width() * m_target.height(), MinBudgetArea);
    m_reachNoPen = reach(QPen(Qt::NoPen));
    m_cutNoPen = cutRect(QPen(Qt::NoPen));
    // Pairs with the restore in the destructor, and must precede the hint changes below for them
    // to be undone.
    m_painter.save();
    // The transform and clip the caller had set are kept, because drawImage replaces the transform
    // and prepare() passes the clip on whenever it applies the canvas's own.
    m_base = m_painter.transform();
    m_baseClipping = m_painter.hasClipping();
    if (m_baseClipping)
        m_baseClip = m_painter.clipPath();
    m_rasterOps = m_painter.paintEngine() && m_painter.paintEngine()->hasFeature(QPaintEngine::RasterOpModes);
    const double sx = frame.width() != 0 ? target.width() / frame.width() : 0;
    const double sy = frame.height() != 0 ? target.height() / frame.height() : 0;
    // Sends the frame's corner to the target's corner. A frame from 100 to 300 on a target from 0
    // to 50 has sx 0.25 and offset -25, so 300 lands on 50. The target is used as given, so a
    // negative width mirrors the picture.
    m_deviceToTarget = QTransform(sx, 0, 0, sy, target.left() - frame.left() * sx, target.top() - frame.top() * sy);
    m_painter.setRenderHint(QPainter::Antialiasing, false);
    m_painter.setRenderHint(QPainter::TextAntialiasing, true);
    m_painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
}

TGdiCanvas::~TGdiCanvas()
{
    // The painter belongs to the caller and must still be usable here; this gives back the state
    // it had before the canvas.
    m_painter.restore();
}

// Gives the mapping from logical to target coordinates, rebuilt only when m_mapDirty is set. Code
// that changes the world transform, an extent, an origin or the map mode must set that flag, or
// shapes go on using the old mapping.
const QTransform &TGdiCanvas::ToTarget()
{
    if (m_mapDirty) {
        // Qt applies the left factor first: world, then page, then device to target.
        m_toTarget = m_state.World * PageTransform(m_state, m_pixelsPerMm) * m_deviceToTarget;
        m_mapDirty = false;
    }
    return m_toTarget;
}

// Stops one step short of ToTarget(), for regions that SelectClipRegion expects in device
// coordinates.
QTransform TGdiCanvas::ToDevice() const
{
    return m_state.World * PageTransform(m_state, m_pixelsPerMm);
}

void TGdiCanvas::SetExtent(bool window, double x, double y)
{
    // A zero on either axis leaves both as they were, since no scale can be worked out from it.
    if (x == 0 || y == 0)
        return;
    (window ? m_state.WindowExt : m_state.ViewportExt) = QSizeF(x, y);
    m_mapDirty = true;
}

void TGdiCanvas::ScaleExtent(bool window, double xNum, double xDen, double yNum, double yDen)
{
    if (xNum == 0 || xDen == 0 || yNum == 0 || yDen == 0)
        return;
    QSizeF &e = window ? m_state.WindowExt : m_state.ViewportExt;
    // A width of 100 scaled by 3/2 becomes 150. The result is checked before it is stored, so a
    // refused scale leaves the extent untouched.
    const QSizeF scaled(e.width() * xNum / xDen, e.height() * yNum / yDen);
    if (!UsableExtent(scaled))
        return;
    e = scaled;
    m_mapDirty = true;
}

void TGdiCanvas::SetOrigin(bool window, const QPointF &origin)
{
    (window ? m_state.WindowOrg : m_state.ViewportOrg) = origin;
    m_mapDirty = true;
}

void TGdiCanvas::SetMapMode(int mode)
{
    // The namespace is needed: inside this member the bare name would find the member itself, not
    // the free function that changes the state.
    metafile::SetMapMode(m_state, mode, m_pixelsPerMm);
    m_mapDirty = true;
}

// Puts the object in the slot of its own kind. A region has no slot: selecting it replaces the
// clip.
void TGdiCanvas::SelectObject(const TGdiObject &object)
{
    if (auto *pen = std::get_if<TGdiPen>(&object))
        m_state.Pen = *pen;
    else if (auto *brush = std::get_if<TGdiBrush>(&object))
        m_state.Brush = *brush;
    else if (auto *font = std::get_if<TGdiFont>(&object))
        m_state.Font = *font;
    else if (auto *region = std::get_if<TGdiRegion>(&object))
        SelectClipRegion(ToDevice().map(region->Path), false, RGN_COPY);
}

QPointF TGdiCanvas::clamp(const QPointF &p) const
{
    return QPointF(clampValue(p.x()), clampValue(p.y()));
}

QPointF TGdiCanvas::Map(const QPointF &logical)
{
    return clamp(ToTarget().map(logical));
}

// Spends n points of the play's budget. A refusal spends nothing but sets m_exhausted, after which
// takeArea refuses everything.
bool TGdiCanvas::TakePoints(qint64 n)
{
    if (n > m_pointBudget) {
        m_exhausted = true;
        return false;
    }
    m_pointBudget -= n;
    return true;
}

// Spends painted pixels from the play's budget and must be asked before painting. The first
// refusal is final: even a small shape that would still fit is turned down afterwards.
bool TGdiCanvas::takeArea(double pixels)
{
    if (m_exhausted)
        return false;
    // Negated so that a NaN area is refused too.
    if (!(pixels <= m_areaBudget)) {
        m_exhausted = true;
        return false;
    }
    m_areaBudget -= pixels;
    return true;
}

QRectF TGdiCanvas::reach(const QPen &pen) const
{
    // Two pixels of slack plus what the pen can add: a pen 10 wide with round joins gives 2 + 5 *
    // 1.41, about 9; with a miter limit of 5 it gives 2 + 25 = 27.
    double margin = 2;
    if (pen.style() != Qt::NoPen) {
        // Square caps reach half the width diagonally, miter joins up to
        // the miter limit.
        const double half = std::max(1.0, pen.widthF()) / 2;
        const double join = pen.joinStyle() == Qt::MiterJoin ? std::max(M_SQRT2, pen.miterLimit()) : M_SQRT2;
        margin += half * join;
    }
    return m_target.adjusted(-margin, -margin, margin, margin);
}

double TGdiCanvas::strokeCost(const TOutlineCost &cost, qsizetype vertices, const QRectF &bounds, const QPen &pen) const
{
    // The stroke's area, the rows its outline crosses, and at every vertex a
    // join or cap as large as the pen is wide.
    const double width = std::max(1.0, pen.widthF());
    double ends = double(vertices);
    const double period = dashPeriod(pen);
    if (width > 1 && period > 0 && std::isfinite(cost.Length))
        ends += 2 * cost.Length / period; // each dash's two ends
    // Both area and length times width bound the stroke, so the smaller one counts: 100 pixels of
    // a pen 4 wide cost at most 400, even if the bounds are large. One-pixel pens pay nothing for
    // joins.
    return std::min(AreaWithin(bounds, reach(pen)), cost.Length * width) + cost.Rows
        + (width > 1 ? ends * width * JoinCost : 0);
}

// The rectangle outlines are cut to. It lies well outside what the pen can show, so the cut edges
// stay off the target; outlines wholly inside it are drawn uncut.
QRectF TGdiCanvas::cutRect(const QPen &pen) const
{
    const double dx = std::max(1.0, m_target.width()) * OutlineReach;
    const double dy = std::max(1.0, m_target.height()) * OutlineReach;
    return reach(pen).adjusted(-dx, -dy, dx, dy);
}

// Returns the pen to draw with: the same one, or a solid copy when its dashes would be too many or
// too dear. It only reads the budget, so callers must still charge the stroke, using the returned
// pen.
QPen TGdiCanvas::boundDashes(const QPen &pen, double length, double maxDashes) const
{
    if (pen.style() == Qt::SolidLine || pen.style() == Qt::NoPen)
        return pen;
    const double period = dashPeriod(pen);
    const double width = std::max(1.0, pen.widthF());
    // A wide pen gives every dash two ends of its own, each costing the
    // painter what a join does: dashes whose ends alone would use up what is
    // left of the play's budget are drawn as one solid stroke.
    const double dashes = length / period;
    const bool endsAffordable = width <= 1 || 2 * dashes * width * JoinCost <= m_areaBudget;
    // The test of period comes first because the divisions above mean nothing when it is 0.
    if (period > 0 && dashes <= maxDashes && endsAffordable)
        return pen;
    QPen solid = pen;
    solid.setStyle(Qt::SolidLine);
    return solid;
}

QPolygonF TGdiCanvas::mapPolygon(const QPolygonF &logical)
{
    QPolygonF t = ToTarget().map(logical);
    for (QPointF &p : t)
        p = clamp(p);
    return t;
}

QPainterPath TGdiCanvas::mapPath(const QPainterPath &logical)
{
    QPainterPath t = ToTarget().map(logical);
    // Most of the work is skipped when the control points are within range. Otherwise the points
    // are moved in place, which keeps the element types, so curves stay curves.
    if (needsClamp(t.controlPointRect())) {
        for (int i = 0; i < t.elementCount(); ++i) {
            const QPointF p = clamp(QPointF(t.elementAt(i).x, t.elementAt(i).y));
            t.setElementPositionAt(i, p.x(), p.y());
        }
    }
    return t;
}

// One scale for pen widths under a mapping that may stretch unevenly: 2 across and 8 down gives
// the root of 16, so 4. An unusable mapping gives 0, which makePen turns into a one-pixel pen.
double TGdiCanvas::lineScale()
{
    const QTransform &t = ToTarget();
    const double det = std::fabs(t.m11() * t.m22() - t.m12() * t.m21());
    return std::isfinite(det) ? std::sqrt(det) : 0;
}

// Builds the painter's pen from the selected one, with its width already in target pixels.
QPen TGdiCanvas::makePen()
{
    const TGdiPen &p = m_state.Pen;
    const quint32 style = p.Style & PS_STYLE_MASK;
    if (style == PS_NULL)
        return QPen(Qt::NoPen);
    QColor color = p.Color;
    // R2_BLACK and R2_WHITE are painted as plain source-over, so the colour has to carry the
    // operation.
    if (m_state.Rop2 == 1)
        color = Qt::black;
    else if (m_state.Rop2 == 16)
        color = Qt::white;

    // Old-style pens scale with the mapping like geometric ones; only extended pens without
    // PS_GEOMETRIC stay one pixel wide.
    const bool geometric = !p.Extended || (p.Style & PS_GEOMETRIC);
    double width = geometric ? p.Width * lineScale() : 0;
    // Catches widths below one pixel and, being negated, NaN as well.
    if (!(width >= 1))
        width = 0; // one pixel
    width = std::min(width, m_penLimit);
    QPen pen(color, width);
    // A cosmetic pen keeps its one pixel under whatever transform the painter already had.
    pen.setCosmetic(width == 0);

    if (p.Extended && width > 0) {
        switch (p.Style & PS_ENDCAP_MASK) {
        case PS_ENDCAP_SQUARE:
            pen.setCapStyle(Qt::SquareCap);
            break;
        case PS_ENDCAP_FLAT:
            pen.setCapStyle(Qt::FlatCap);
            break;
        default:
            pen.setCapStyle(Qt::RoundCap);
        }
        switch (p.Style & PS_JOIN_MASK) {
        case PS_JOIN_BEVEL:
            pen.setJoinStyle(Qt::BevelJoin);
            break;
        case PS_JOIN_MITER:
            pen.setJoinStyle(Qt::MiterJoin);
            // GDI measures the whole length of a miter, Qt only its reach from the join point,
            // about half of that. A limit of 10 therefore becomes 5.
            pen.setMiterLimit(std::max(1.0, m_state.MiterLimit / 2));
            break;
        default:
            pen.setJoinStyle(Qt::RoundJoin);
        }
    } else if (width > 0) {
        pen.setCapStyle(Qt::RoundCap);
        pen.setJoinStyle(Qt::RoundJoin);
    } else {
        // A round or square cap would lengthen each dash by half a pixel at both ends.
        pen.setCapStyle(Qt::FlatCap);
    }

    // Old-style pens draw dashes only when they are one pixel wide; dashes of
    // a one-pixel pen are counted in pixels, those of a geometric pen in its
    // width.
    const bool dashed = width == 0 || (p.Extended && geometric);
    if (dashed && style != PS_SOLID && style != PS_INSIDEFRAME) {
        QList<qreal> dashes;
        switch (style) {
        case PS_DASH:
            // {18, 6} is in pixels, while {3, 1} is in widths: a pen 5 wide draws 15 pixels and
            // leaves 5.
            dashes = width == 0 ? QList<qreal>{18, 6} : QList<qreal>{3, 1};
            break;
        case PS_DOT:
            dashes = width == 0 ? QList<qreal>{3, 3} : QList<qreal>{1, 1};
            break;
        case PS_DASHDOT:
            dashes = width == 0 ? QList<qreal>{9, 6, 3, 6} : QList<qreal>{3, 1, 1, 1};
            break;
        case PS_DASHDOTDOT:
            dashes = width == 0 ? QList<qreal>{9, 3, 3, 3, 3, 3} : QList<qreal>{3, 1, 1, 1, 1, 1};
            break;
        case PS_ALTERNATE:
            dashes = {1, 1};
            break;
        case PS_USERSTYLE: {
            // Entries are logical lengths, each at least a pixel long on the
            // target; Qt counts dashes in pen widths. Dashes below a pixel
            // on average cannot show: the line is drawn solid.
            const double scale = lineScale();
            double sum = 0;
            for (double d : p.UserDashes) {
                const double pixels = d * scale;
                sum += std::isfinite(pixels) ? pixels : 0;
                // With a scale of 2, entries of 2 and 3 become 4 and 6 pixels; on a pen 4 wide
                // they are stored as 1 and 1.5. The upper limit keeps a huge entry finite.
                const double shown = std::clamp(std::isfinite(pixels) ? pixels : 0, 1.0, 1e5);
                dashes << (width > 0 ? shown / width : shown);
            }
            // The sum uses the lengths before they are raised to a pixel, so an average below one
            // pixel is still seen here.
            if (!(sum >= double(p.UserDashes.size())))
                dashes.clear();
            // Qt wants dash and gap in pairs. An odd list is repeated once, so {a, b, c} becomes
            // {a, b, c, a, b, c}, with the roles swapped in the second half.
            if (dashes.size() % 2)
                dashes << dashes;
            break;
        }
        default:
            break;
        }
        // An empty list must not be set: the pen then keeps its solid style.
        if (!dashes.isEmpty())
            pen.setDashPattern(dashes);
    }
    return pen;
}

// Takes the brush as an argument because region calls bring their own instead of the selected one.
// A bitmap brush without its bitmap falls back to the plain colour, as does a style without a
// case.
QBrush TGdiCanvas::makeBrush(const TGdiBrush &b) const
{
    QColor color = b.Color;
    if (m_state.Rop2 == 1)
        color = Qt::black;
    else if (m_state.Rop2 == 16)
        color = Qt::white;
    switch (b.Style) {
    case BS_NULL:
        return QBrush(Qt::NoBrush);
    case BS_HATCHED:
        return QBrush(color, hatchStyle(b.Hatch));
    case BS_PATTERN:
    case BS_DIBPATTERN:
    case BS_DIBPATTERNPT:
        if (!b.Pattern.isNull())
            return QBrush(b.Pattern);
        return QBrush(color);
    default:
        return QBrush(color);
    }
}

// Brings the painter in line with the state and has to succeed before anything is painted. False
// means that the current raster operation draws nothing.
bool TGdiCanvas::prepare()
{
    // Applied late, so a run of clip changes between two shapes costs one update.
    if (m_clipDirty) {
        m_state.Clip.Apply(m_painter, m_baseClipping, m_baseClip);
        m_clipDirty = false;
    }
    int mode = compositionFor(m_state.Rop2);
    if (mode == -1)
        return false;
    if (!m_rasterOps && mode != QPainter::CompositionMode_SourceOver)
        mode = QPainter::CompositionMode_SourceOver;
    // Code that sets a composition mode itself must update m_appliedRop, as InvertRegion does, or
    // this test would skip a needed change.
    if (mode != m_appliedRop) {
        m_painter.setCompositionMode(QPainter::CompositionMode(mode));
        m_appliedRop = mode;
    }
    // Opaque mode makes the painter fill the gaps of hatches and dashed lines with the background
    // colour.
    m_painter.setBackgroundMode(m_state.BkMode == OPAQUE ? Qt::OpaqueMode : Qt::TransparentMode);
    m_painter.setBackground(m_state.BkColor);
    return true;
}

Qt::FillRule TGdiCanvas::fillRule() const
{
    return m_state.PolyFillMode == WINDING ? Qt::WindingFill : Qt::OddEvenFill;
}

void TGdiCanvas::addToPath(const QPainterPath &target)
{
    m_path.addPath(target);
}

// Draws a path already in target coordinates with the selected pen and brush. The steps depend on
// each other: cut if it reaches too far, settle the dashes, price the result, and only then paint.
void TGdiCanvas::drawTargetPath(const QPainterPath &target, bool fill, bool stroke)
{
    // An open path records the outline alone; whether to fill or stroke is decided by the call
    // that later uses the path.
    if (m_pathOpen) {
        addToPath(target);
        return;
    }
    if (m_exhausted || !prepare())
        return;
    const QPen pen = stroke ? makePen() : QPen(Qt::NoPen);
    const QRectF bounds = target.controlPointRect();
    // A far-reaching outline, or one of too many points, takes the slower way through drawCut.
    if (!Inside(cutRect(pen), bounds) || target.elementCount() > MaxOutlinePoints) {
        // Flattening and cutting cost in proportion to the curves, before
        // anything is known of what shows: a wide pen pays its joins first.
        if (pen.widthF() > 1 && !(target.elementCount() * pen.widthF() * JoinCost <= m_areaBudget)) {
            m_exhausted = true;
            return;
        }
        drawCut(Subpaths(target), target.fillRule(), fill, stroke, pen);
        return;
    }
    const TOutlineCost cost = needsCost(target.elementCount(), pen) ? costOf(target) : smallOutline();
    const QPen shown = boundDashes(pen, cost.Length);
    double area = 0;
    if (fill)
        area += AreaWithin(bounds, m_reachNoPen) + cost.Rows;
    if (shown.style() != Qt::NoPen)
        area += strokeCost(cost, target.elementCount(), bounds, shown);
    // One charge covers fill and stroke, so the shape appears whole or not at all.
    if (!takeArea(area))
        return;
    m_painter.setPen(shown);
    m_painter.setBrush(fill ? makeBrush(m_state.Brush) : QBrush(Qt::NoBrush));
    m_painter.drawPath(target);
}

// Does for polygons what drawTargetPath does for paths, without building one unless a path is
// open. Here fill also means closed: a polyline passes false and keeps its ends apart.
void TGdiCanvas::drawTargetPolygon(const QPolygonF &target, bool fill, bool stroke)
{
    if (m_pathOpen) {
        QPainterPath p;
        p.addPolygon(target);
        if (fill)
            p.closeSubpath();
        addToPath(p);
        return;
    }
    if (m_exhausted || !prepare())
        return;
    const QPen pen = stroke ? makePen() : QPen(Qt::NoPen);
    const QRectF bounds = target.boundingRect();
    if (!Inside(cutRect(pen), bounds) || target.size() > MaxOutlinePoints) {
        drawCut({TSubpath{target, fill}}, fillRule(), fill, stroke, pen);
        return;
    }
    const TOutlineCost cost = needsCost(target.size(), pen) ? costOf(target, fill) : smallOutline();
    const QPen shown = boundDashes(pen, cost.Length);
    double area = 0;
    if (fill)
        area += AreaWithin(bounds, m_reachNoPen) + cost.Rows;
    if (shown.style() != Qt::NoPen)
        area += strokeCost(cost, target.size(), bounds, shown);
    if (!takeArea(area))
        return;
    m_painter.setPen(shown);
    if (fill) {
        m_painter.setBrush(makeBrush(m_state.Brush));
        m_painter.drawPolygon(target, fillRule());
    } else {
        m_painter.setBrush(Qt::NoBrush);
        m_painter.drawPolyline(target);
    }
}

// Draws outlines as straight pieces cut to cutRect(). Fill and stroke are priced and painted one
// after the other, so a shape may get its fill and then be refused its stroke.
void TGdiCanvas::drawCut(
    const std::vector<TSubpath> &subpaths, Qt::FillRule rule, bool fill, bool stroke, const QPen &pen)
{
    const QRectF cut = cutRect(pen);
    qsizetype points = 0;
    for (const TSubpath &s : subpaths)
        points += s.Points.size();
    // Beyond the painter's fair share of points an outline is thinned to a
    // quarter of a pixel, which no pixel shows.
    const bool thin = points > MaxOutlinePoints;
    if (fill) {
        std::vector<QPolygonF> parts;
        TOutlineCost cost;
        QRectF bounds;
        for (const TSubpath &s : subpaths) {
            QPolygonF c = ClipPolygon(s.Points, cut);
            if (thin)
                c = Thin(c, 0.25);
            // Fewer than three points enclose nothing, so what was clipped away adds neither cost
            // nor bounds.
            if (c.size() > 2) {
                const TOutlineCost k = costOf(c, true);
                cost.Length += k.Length;
                cost.Rows += k.Rows;
                bounds = bounds.united(c.boundingRect());
                parts.push_back(std::move(c));
            }
        }
        if (!takeArea(AreaWithin(bounds, m_reachNoPen) + cost.Rows))
            return;
        // The parts share one path so that the fill rule still works between them and holes stay
        // open.
        QPainterPath area;
        area.setFillRule(rule);
        for (const QPolygonF &c : parts) {
            area.addPolygon(c);
            area.closeSubpath();
        }
        m_painter.setPen(Qt::NoPen);
        m_painter.setBrush(makeBrush(m_state.Brush));
        m_painter.drawPath(area);
    }
    if (stroke && pen.style() != Qt::NoPen) {
        std::vector<QPolygonF> parts;
        TOutlineCost cost;
        QRectF bounds;
        qsizetype vertices = 0;
        for (const TSubpath &s : subpaths) {
            QPolygonF outline = s.Points;
            if (fill && !s.Closed && outline.size() > 2)
                outline << outline.first();
            // An outline that leaves the rectangle and returns comes back as several parts. Each
            // stays a subpath of its own below, so no line joins them across the cut.
            for (QPolygonF &part : ClipPolyline(outline, cut)) {
                if (thin)
                    part = Thin(part, 0.25);
                const TOutlineCost k = costOf(part, false);
                cost.Length += k.Length;
                cost.Rows += k.Rows;
                bounds = bounds.united(part.boundingRect());
                vertices += part.size();
                parts.push_back(std::move(part));
            }
        }
        // The dashes are judged on the length left after cutting, summed over the parts.
        const QPen shown = boundDashes(pen, cost.Length);
        if (!takeArea(strokeCost(cost, vertices, bounds, shown)))
            return;
        QPainterPath line;
        for (const QPolygonF &part : parts)
            line.addPolygon(part);
        m_painter.setPen(shown);
        m_painter.setBrush(Qt::NoBrush);
        m_painter.drawPath(line);
    }
}

// Fills with the given brush and no outline. Unlike drawTargetPath it does not look at m_pathOpen,
// so its callers turn calls away while a path is open.
void TGdiCanvas::fillTargetPath(const QPainterPath &target, const QBrush &brush)
{
    if (m_exhausted || !prepare())
        return;
    const QRectF bounds = target.controlPointRect();
    if (!takeArea(AreaWithin(bounds, m_reachNoPen) + costOf(target).Rows))
        return;
    m_painter.fillPath(target, brush);
}

// --- Save and restore ---

void TGdiCanvas::SaveDC()
{
    // Saves beyond the limit are ignored, which bounds the memory a metafile can claim this way.
    if (int(m_saved.size()) >= MaxSaveDepth)
        return;
    // The copy holds what lives in m_state, such as mapping, clip, pen, brush and current
    // position. The path and the budgets are outside it and are not brought back by a restore.
    m_saved.push_back(m_state);
}

// A negative number counts back from the latest save, a positive one names a save from 1. With
// three saves, -1 gives keep = 2 and restores the third; 1 gives keep = 0 and restores the first,
// dropping all three.
void TGdiCanvas::RestoreDC(int which)
{
    const qint64 depth = qint64(m_saved.size());
    qint64 keep; // saves left after the restore
    if (which < 0)
        keep = depth + which;
    else if (which > 0)
        keep = qint64(which) - 1;
    else
        return;
    // A number that names no existing save changes nothing.
    if (keep < 0 || keep >= depth)
        return;
    // The state must be copied out before the resize destroys it.
    m_state = m_saved[size_t(keep)];
    m_saved.resize(size_t(keep));
    m_mapDirty = true;
    m_clipDirty = true;
}

// --- Lines and shapes ---

void TGdiCanvas::MoveTo(const QPointF &p)
{
    // The position is kept in target coordinates, so a later change of mapping does not move it.
    m_state.CurrentPos = Map(p);
    if (m_pathOpen)
        m_path.moveTo(m_state.CurrentPos);
}

void TGdiCanvas::LineTo(const QPointF &p)
{
    const QPointF to = Map(p);
    if (m_pathOpen) {
        // A path that has no points yet starts at the current position, as the line does outside a
        // path.
        if (m_path.elementCount() == 0)
            m_path.moveTo(m_state.CurrentPos);
        m_path.lineTo(to);
    } else if (!m_exhausted && prepare()) {
        const QPen pen = makePen();
        const QLineF line(m_state.CurrentPos, to);
        // A line that stays within the cut is priced and drawn directly; a longer one is cut
        // first, so that dashes are not laid along parts far off the target.
        if (Inside(cutRect(pen), QRectF(line.p1(), line.p2()).normalized())) {
            const QPen shown = boundDashes(pen, line.length());
            TOutlineCost cost;
            cost.add(line.p1(), line.p2());
            if (takeArea(strokeCost(cost, 2, QRectF(line.p1(), line.p2()).normalized(), shown))) {
                m_painter.setPen(shown);
                m_painter.drawLine(line);
            }
        } else {
            drawCut({TSubpath{QPolygonF{line.p1(), line.p2()}, false}}, fillRule(), false, true, pen);
        }
    }
    // The position moves on even if the line was refused or the raster operation draws nothing, so
    // the following lines start in the right place.
    m_state.CurrentPos = to;
}

void TGdiCanvas::Polyline(const QPolygonF &points)
{
    if (points.size() < 2)
        return;
    drawTargetPolygon(mapPolygon(points), false, true);
}

void TGdiCanvas::PolylineTo(const QPolygonF &points)
{
    if (points.isEmpty())
        return;
    const QPolygonF t = mapPolygon(points);
    // In a path the points extend the current subpath. Outside one, the current position is put in
    // front to make a polyline of its own.
    if (m_pathOpen) {
        if (m_path.elementCount() == 0)
            m_path.moveTo(m_state.CurrentPos);
        for (const QPointF &p : t)
            m_path.lineTo(p);
    } else {
        QPolygonF line;
        line.reserve(t.size() + 1);
        line << m_state.CurrentPos << t;
        drawTargetPolygon(line, false, true);
    }
    m_state.CurrentPos = t.last();
}

void TGdiCanvas::Polygon(const QPolygonF &points)
{
    if (points.size() < 2)
        return;
    drawTargetPolygon(mapPolygon(points), true, true);
}

// The polygons go into one path and are filled together, so under the alternate rule overlaps
// become holes; drawing them singly would fill those in.
void TGdiCanvas::PolyPolygon(const std::vector<QPolygonF> &polygons)
{
    QPainterPath p;
    for (const QPolygonF &poly : polygons) {
        if (poly.size() < 2)
            continue;
        p.addPolygon(mapPolygon(poly));
        p.closeSubpath();
    }
    p.setFillRule(fillRule());
    drawTargetPath(p, true, true);
}

void TGdiCanvas::PolyPolyline(const std::vector<QPolygonF> &polylines)
{
    for (const QPolygonF &poly : polylines)
        Polyline(poly);
}

void TGdiCanvas::PolyBezier(const QPolygonF &points)
{
    if (points.size() < 4)
        return;
    const QPolygonF t = mapPolygon(points);
    QPainterPath p(t[0]);
    // One start point is followed by three points per curve: seven points give two curves, and an
    // eighth is ignored.
    for (qsizetype i = 1; i + 2 < t.size(); i += 3)
        p.cubicTo(t[i], t[i + 1], t[i + 2]);
    drawTargetPath(p, false, true);
}

void TGdiCanvas::PolyBezierTo(const QPolygonF &points)
{
    if (points.size() < 3)
        return;
    const QPolygonF t = mapPolygon(points);
    QPainterPath p(m_state.CurrentPos);
    qsizetype i = 0;
    for (; i + 2 < t.size(); i += 3)
        p.cubicTo(t[i], t[i + 1], t[i + 2]);
    if (m_pathOpen) {
        // The curves are added to m_path directly, since adding p would begin a new subpath and
        // break the figure.
        if (m_path.elementCount() == 0)
            m_path.moveTo(m_state.CurrentPos);
        for (qsizetype k = 0; k + 2 < t.size(); k += 3)
            m_path.cubicTo(t[k], t[k + 1], t[k + 2]);
    } else {
        drawTargetPath(p, false, true);
    }
    // After the loop i is the number of points used. With seven points it is 6, so the position
    // becomes t[5], the end of the second curve, and the spare point is ignored.
    m_state.CurrentPos = t[i - 1];
}

void TGdiCanvas::Rectangle(const QRectF &box)
{
    QPainterPath p;
    p.addRect(box.normalized());
    drawTargetPath(mapPath(p), true, true);
}

void TGdiCanvas::Ellipse(const QRectF &box)
{
    QPainterPath p;
    p.addEllipse(box.normalized());
    drawTargetPath(mapPath(p), true, true);
}

void TGdiCanvas::RoundRect(const QRectF &box, const QSizeF &corner)
{
    const QRectF r = box.normalized();
    // corner is the full size of the corner ellipse, so it is halved: 20 gives a radius of 10. In
    // a box 30 wide a corner of 40 is held to 15, where the two arcs meet.
    const double rx = std::min(std::fabs(corner.width()) / 2, r.width() / 2);
    const double ry = std::min(std::fabs(corner.height()) / 2, r.height() / 2);
    QPainterPath p;
    p.addRoundedRect(r, rx, ry);
    drawTargetPath(mapPath(p), true, true);
}

// Builds the arc in logical coordinates; the caller maps it. start and end need not lie on the
// ellipse, as only their directions from the centre count.
QPainterPath TGdiCanvas::arcPath(const QRectF &boxIn, const QPointF &start, const QPointF &end, TArcKind kind)
{
    const QRectF box = boxIn.normalized();
    const double a0 = ellipseAngle(box, start), a1 = ellipseAngle(box, end);
    // Arcs run counter-clockwise on the device unless the direction is set
    // clockwise; a mapping that mirrors turns the logical direction round.
    const QTransform t = ToTarget();
    const bool mirrored = t.m11() * t.m22() - t.m12() * t.m21() < 0;
    // Counter-clockwise here is meant in logical coordinates. It holds when neither or both of the
    // clockwise setting and a mirroring mapping apply.
    const bool counterClockwise = m_state.ArcClockwise == mirrored;
    double sweep;
    if (counterClockwise) {
        // Adding 720 keeps the operand positive, as fmod would keep a negative sign. From 90 to 0
        // degrees, 630 leaves a sweep of 270; the clockwise branch gets 810 and so -90. Equal
        // angles give a full turn.
        sweep = std::fmod(a1 - a0 + 720.0, 360.0);
        if (sweep <= 0)
            sweep += 360.0;
    } else {
        sweep = -std::fmod(a0 - a1 + 720.0, 360.0);
        if (sweep >= 0)
            sweep -= 360.0;
    }
    QPainterPath p;
    // Starting at the centre makes arcTo draw the first radius, and closing the subpath draws the
    // second.
    if (kind == TArcKind::Pie) {
        p.moveTo(box.center());
        p.arcTo(box, a0, sweep);
        p.closeSubpath();
    } else {
        p.arcMoveTo(box, a0);
        p.arcTo(box, a0, sweep);
        if (kind == TArcKind::Chord)
            p.closeSubpath();
    }
    return p;
}

void TGdiCanvas::ArcShape(const QRectF &box, const QPointF &start, const QPointF &end, TArcKind kind)
{
    QPainterPath t = mapPath(arcPath(box, start, end, kind));
    if (kind == TArcKind::ArcTo) {
        // ArcTo first runs a straight line from the current position to the start of the arc, and
        // leaves the position at the arc's end.
        QPainterPath line(m_state.CurrentPos);
        line.lineTo(t.elementCount() ? QPointF(t.elementAt(0)) : m_state.CurrentPos);
        line.connectPath(t);
        if (m_pathOpen) {
            if (m_path.elementCount() == 0)
                m_path.moveTo(m_state.CurrentPos);
            m_path.connectPath(t);
        } else {
            drawTargetPath(line, false, true);
        }
        m_state.CurrentPos = t.currentPosition();
        return;
    }
    // Pie and chord enclose an area and are filled; a plain arc is only stroked.
    const bool closed = kind != TArcKind::Arc;
    drawTargetPath(t, closed, true);
}

void TGdiCanvas::AngleArc(const QPointF &center, double radius, double startDegrees, double sweepDegrees)
{
    if (!std::isfinite(startDegrees) || !std::isfinite(sweepDegrees))
        return;
    // More than a full turn would only retrace the circle.
    sweepDegrees = std::clamp(sweepDegrees, -360.0, 360.0);
    const QRectF box(center.x() - radius, center.y() - radius, 2 * radius, 2 * radius);
    QPainterPath arc;
    arc.arcMoveTo(box, startDegrees);
    arc.arcTo(box, startDegrees, sweepDegrees);
    const QPainterPath t = mapPath(arc);
    if (m_pathOpen) {
        if (m_path.elementCount() == 0)
            m_path.moveTo(m_state.CurrentPos);
        m_path.connectPath(t);
    } else {
        // Outside a path, connectPath adds the line from the current position to the start of the
        // arc.
        QPainterPath line(m_state.CurrentPos);
        line.connectPath(t);
        drawTargetPath(line, false, true);
    }
    m_state.CurrentPos = t.currentPosition();
}

void TGdiCanvas::SetPixel(const QPointF &p, const QColor &color)
{
    if (m_pathOpen || !takeArea(1) || !prepare())
        return;
    const QPointF t = Map(p);
    // Fills the one target pixel that holds the point, whatever the scale of the mapping: x = 3.7
    // fills pixel 3.
    m_painter.fillRect(QRectF(std::floor(t.x()), std::floor(t.y()), 1, 1), color);
}

// --- Paths ---

void TGdiCanvas::BeginPath()
{
    // Starting a path drops an earlier one, finished or not. m_pathOpen and m_pathReady are never
    // both set.
    m_path = QPainterPath();
    m_pathOpen = true;
    m_pathReady = false;
}

void TGdiCanvas::EndPath()
{
    // Without an open path this does nothing, so a finished path stays ready.
    if (!m_pathOpen)
        return;
    m_pathOpen = false;
    m_pathReady = true;
}

void TGdiCanvas::AbortPath()
{
    discardPath();
}

void TGdiCanvas::discardPath()
{
    m_path = QPainterPath();
    m_pathOpen = false;
    m_pathReady = false;
}

void TGdiCanvas::CloseFigure()
{
    if (m_pathOpen && m_path.elementCount())
        m_path.closeSubpath();
}

void TGdiCanvas::FillPath()
{
    // Only a finished path can be filled. By then m_pathOpen is false, so drawTargetPath paints
    // m_path instead of adding it to itself.
    if (!m_pathReady)
        return;
    // The fill mode in force now counts, not the one in force while the path was built.
    m_path.setFillRule(fillRule());
    drawTargetPath(m_path, true, false);
    discardPath();
}

void TGdiCanvas::StrokePath()
{
    if (!m_pathReady)
        return;
    drawTargetPath(m_path, false, true);
    discardPath();
}

void TGdiCanvas::StrokeAndFillPath()
{
    if (!m_pathReady)
        return;
    m_path.setFillRule(fillRule());
    drawTargetPath(m_path, true, true);
    discardPath();
}

// Replaces the finished path by the outline of its stroke and leaves it ready for the next call.
// Where widening is refused for size or area, the path stays unwidened.
void TGdiCanvas::WidenPath()
{
    if (!m_pathReady)
        return;
    // Widening a widened path multiplies its size; a path too large to widen
    // stays as it is.
    if (m_path.elementCount() > MaxWidenElements)
        return;
    const QPen pen = makePen();
    // Only what can reach the target is widened.
    if (!Inside(cutRect(pen), m_path.controlPointRect())) {
        QPainterPath cut;
        for (const TSubpath &s : Subpaths(m_path)) {
            QPolygonF outline = s.Points;
            // The cut pieces are open lines, so the closing edge has to be spelled out or it would
            // be lost.
            if (s.Closed && outline.size() > 2 && outline.first() != outline.last())
                outline << outline.first();
            for (const QPolygonF &part : ClipPolyline(outline, cutRect(pen)))
                cut.addPolygon(part);
        }
        m_path = cut;
        if (m_path.elementCount() > MaxWidenElements)
            return;
    }
    // Widening costs what stroking would; dashes it cannot afford (or too
    // many of them) are widened as if solid.
    const TOutlineCost cost = costOf(m_path);
    const QPen shown = boundDashes(pen, cost.Length, MaxDashes);
    if (!takeArea(strokeCost(cost, m_path.elementCount(), m_path.controlPointRect(), shown)))
        return;
    QPainterPathStroker stroker(shown);
    // The stroker needs a real width: a one-pixel pen has width 0 here.
    stroker.setWidth(std::max(1.0, shown.widthF()));
    QPainterPath widened = stroker.createStroke(m_path);
    if (widened.elementCount() > MaxWidenedElements)
        return;
    // A widened path beyond the point budget is dropped altogether, so later path calls find
    // nothing ready.
    if (!TakePoints(widened.elementCount())) {
        discardPath();
        return;
    }
    m_path = widened;
}

void TGdiCanvas::SelectClipPath(int mode)
{
    if (!m_pathReady)
        return;
    m_path.setFillRule(fillRule());
    // m_path is in target coordinates, as is the clip, so no mapping is needed. The clip is part
    // of m_state and comes back with RestoreDC.
    m_state.Clip.Combine(m_path, mode);
    m_clipDirty = true;
    discardPath();
}

// --- Clipping ---

void TGdiCanvas::IntersectClipRect(const QRectF &logical)
{
    QPainterPath p;
    p.addRect(logical.normalized());
    const QPainterPath t = mapPath(p);
    // Without rotation or shear the mapped rectangle is still upright, so its bounds describe it
    // exactly and the clip can be given a plain rectangle.
    if (ToTarget().isRotating())
        m_state.Clip.Combine(t, RGN_AND);
    else
        m_state.Clip.Intersect(t.boundingRect());
    m_clipDirty = true;
}

void TGdiCanvas::ExcludeClipRect(const QRectF &logical)
{
    QPainterPath p;
    p.addRect(logical.normalized());
    m_state.Clip.Combine(mapPath(p), RGN_DIFF);
    m_clipDirty = true;
}

void TGdiCanvas::OffsetClipRgn(const QPointF &logicalDelta)
{
    const QTransform &t = ToTarget();
    // The delta is a distance, not a point, so the mapping's own shift is taken out: with scale 2
    // and shift 10, a delta of 5 gives 20 - 10 = 10.
    const QPointF d = t.map(logicalDelta) - t.map(QPointF(0, 0));
    m_state.Clip.Offset(clamp(d));
    m_clipDirty = true;
}

void TGdiCanvas::SelectClipRegion(const QPainterPath &device, bool isRect, int mode)
{
    // The region comes in device coordinates, so world and page mapping are left out. This
    // transform only scales and shifts, so a rectangle stays one.
    QPainterPath t = m_deviceToTarget.map(device);
    if (isRect)
        m_state.Clip.CombineRect(t.boundingRect(), mode);
    else
        m_state.Clip.Combine(t, mode);
    m_clipDirty = true;
}

void TGdiCanvas::ResetClip()
{
    m_state.Clip.Reset();
    m_clipDirty = true;
}

// --- Regions ---

void TGdiCanvas::FillRegion(const QPainterPath &logical, const TGdiBrush &brush)
{
    // Region calls are ignored while a path is open; unlike shapes, they add nothing to it.
    if (m_pathOpen)
        return;
    fillTargetPath(mapPath(logical), makeBrush(brush));
}

void TGdiCanvas::FrameRegion(const QPainterPath &logical, const TGdiBrush &brush, const QSizeF &stroke)
{
    if (m_pathOpen)
        return;
    const QPainterPath t = mapPath(logical);
    QPainterPathStroker stroker;
    const double w = std::clamp(std::fabs(stroke.width()) * lineScale(), 1.0, 1e4);
    // The stroke lies half inside the region's edge and half outside. It is made twice as wide and
    // cut to the region, so a frame of 3 pixels is a stroke of 6 with its outer half removed.
    stroker.setWidth(2 * w);
    fillTargetPath(stroker.createStroke(t).intersected(t), makeBrush(brush));
}

void TGdiCanvas::InvertRegion(const QPainterPath &logical)
{
    if (m_pathOpen || !prepare())
        return;
    // Inverting has no plain substitute, so without raster operations the region is left alone.
    if (!m_rasterOps)
        return;
    const QPainterPath t = mapPath(logical);
    if (!takeArea(AreaWithin(t.controlPointRect(), m_target)))
        return;
    m_painter.setCompositionMode(QPainter::RasterOp_NotDestination);
    m_painter.fillPath(t, Qt::black);
    // Records the mode now set on the painter, so the next prepare() sees the difference and puts
    // the drawing mode back.
    m_appliedRop = QPainter::RasterOp_NotDestination;
}

} // namespace kelmora::metafile
