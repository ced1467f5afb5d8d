/*
 * Walks the records of an enhanced metafile and turns them into calls on a TGdiCanvas. Play checks
 * a record's size and passes it to record, whose table picks the handler by type; the handler
 * reads its parameters at offsets counted from the record's start and calls the canvas. Created
 * objects are kept in a table here and the drawing state in the canvas, and later records depend
 * on both, so file order matters. Bad data inside a record usually costs just that record, while a
 * bad record size ends the play.
 */
#include "platform/metafile/EmfPlayer.h"

#include "platform/RecordReader.h"
#include "platform/metafile/Dib.h"
#include "platform/metafile/GdiCanvas.h"
#include "platform/metafile/PlayLimits.h"
#include "platform/metafile/RecordTable.h"
#include "platform/metafile/RecordTypes.h"
#include "platform/metafile/TextCharset.h"

#include <cmath>
#include <optional>
#include <type_traits>

namespace kelmora::metafile {

namespace {

enum : quint32 { MWT_IDENTITY = 1, MWT_LEFTMULTIPLY = 2, MWT_RIGHTMULTIPLY = 3, MWT_SET = 4 };

QPointF pointL(const TRecordReader &r, qint64 at)
{
    return QPointF(r.I32(at), r.I32(at + 4));
}
// Built from two corners, so the width is right minus left and comes out negative when the corners
// are swapped. Callers that need a proper rectangle normalize it.
QRectF rectL(const TRecordReader &r, qint64 at)
{
    return QRectF(QPointF(r.I32(at), r.I32(at + 4)), QPointF(r.I32(at + 8), r.I32(at + 12)));
}

// Six consecutive floats in the order QTransform takes them. One value that is not finite, or is
// beyond 1e12 either way, rejects the whole transform, so it cannot spread into the coordinates
// mapped with it.
std::optional<QTransform> xformAt(const TRecordReader &r, qint64 at)
{
    const double v[6] = {r.F32(at), r.F32(at + 4), r.F32(at + 8), r.F32(at + 12), r.F32(at + 16), r.F32(at + 20)};
    for (double x : v)
        if (!std::isfinite(x) || std::fabs(x) > 1e12)
            return std::nullopt;
    return QTransform(v[0], v[1], v[2], v[3], v[4], v[5]);
}

// A region (RGNDATA) as a path in device units; isRect when it is one rectangle.
std::optional<QPainterPath> regionAt(const TRecordReader &r, qint64 at, qint64 size, bool &isRect)
{
    const TRecordReader rgn = r.Sub(at, size);
    if (!rgn.Has(0, 32))
        return std::nullopt;
    // The rectangles are found by the header's own stated size rather than a fixed 32, so a longer
    // header is skipped correctly. The count is capped before the loop, which bounds the work for
    // one region.
    const qint64 headerSize = rgn.U32(0);
    const qint64 count = rgn.U32(8);
    if (headerSize < 32 || count > MaxRegionRects || !rgn.HasItems(headerSize, count, 16))
        return std::nullopt;
    QPainterPath path;
    // Overlapping rectangles must stay filled; under the path's default odd-even rule their
    // overlap would be a hole. Normalizing each rectangle makes them run the same way round, so
    // windings add up rather than cancel.
    path.setFillRule(Qt::WindingFill);
    for (qint64 i = 0; i < count; ++i)
        path.addRect(rectL(rgn, headerSize + 16 * i).normalized());
    // A count of 0 is a valid, empty region and is returned as an empty path, not as nullopt.
    isRect = count == 1;
    return path;
}

// Plays one metafile. It keeps references to the data and the info, so both must outlive it;
// PlayEmf ensures that by using a temporary that ends with its own statement.
class TEmfPlayer {
public:
    TEmfPlayer(const QByteArray &data, const TMetafileInfo &info, QPainter &painter, const QRectF &target)
        : m_data(data), m_info(info), m_canvas(painter, target, info.DeviceFrame, info.PixelsPerMm)
    { }

    void Play()
    {
        const uchar *bytes = reinterpret_cast<const uchar *>(m_data.constData());
        // The end stated in the info may lie beyond the bytes at hand; the smaller of the two
        // keeps reads inside the buffer.
        const qint64 end = std::min<qint64>(m_info.RecordsEnd, m_data.size());
        qint64 at = m_info.RecordsBegin;
        // Type and size take 8 bytes, so fewer than that left over is no record. MaxRecords and
        // the canvas's own limit end the play early on files that would take too long, and what
        // was drawn by then stays.
        for (qint64 n = 0; n < MaxRecords && at + 8 <= end && !m_canvas.Exhausted(); ++n) {
            const TRecordReader head(bytes + at, end - at);
            const quint32 type = head.U32(0);
            const qint64 size = head.U32(4);
            // A size of 0 would play the same record over and over, and one beyond the end would
            // let handlers read past the buffer. The next record cannot be located after a wrong
            // size, so the play stops here.
            if (size < 8 || size > end - at)
                return;
            if (type == EMR_EOF)
                return;
            if (n > 0 || type != EMR_HEADER)
                record(type, TRecordReader(bytes + at, size));
            at += size;
        }
    }

private:
    // Returned by reference, so handlers change the canvas's current state in place. Whoever
    // changes World this way has to call MappingChanged afterwards.
    TDcState &st() { return m_canvas.State(); }

    // The slot of a created object, or null when the index is outside the
    // table the header asked for.
    TGdiObject *slot(quint32 index)
    {
        // Index 0 stands for the metafile itself in this format and cannot hold an object.
        // MaxObjects applies even when the header asks for more.
        if (index == 0 || index >= m_info.Handles || index >= MaxObjects)
            return nullptr;
        // The table grows to the index in use, not to Handles at once, so a header asking for a
        // large table costs nothing by itself. Growing can move the objects, so a returned pointer
        // holds good until the next call of slot.
        if (index >= m_objects.size())
            m_objects.resize(size_t(index) + 1);
        return &m_objects[index];
    }

    // count points of 4 (16-bit) or 8 bytes at offset at.
    std::optional<QPolygonF> points(const TRecordReader &r, qint64 at, qint64 count, bool small)
    {
        const int item = small ? 4 : 8;
        // TakePoints is asked last, once the count is known to fit the record, so a malformed
        // record does not reach it. The same tests stand before reserve, which keeps a false count
        // from allocating memory.
        if (count < 0 || count > MaxPointsPerRecord || !r.HasItems(at, count, item) || !m_canvas.TakePoints(count))
            return std::nullopt;
        QPolygonF poly;
        poly.reserve(count);
        for (qint64 i = 0; i < count; ++i) {
            const qint64 o = at + i * item;
            poly << (small ? QPointF(r.I16(o), r.I16(o + 2)) : QPointF(r.I32(o), r.I32(o + 4)));
        }
        return poly;
    }

    // A region record's region, whose size is at offset 24 and whose data
    // starts at at.
    static std::optional<QPainterPath> recordRegion(const TRecordReader &r, qint64 at)
    {
        // The callers fill, frame or invert the region and have no use for isRect, which matters
        // to clipping.
        bool isRect = false;
        return regionAt(r, at, r.U32(24), isRect);
    }

    // A region record's brush (ihBrush) as a brush.
    std::optional<TGdiBrush> brushAt(quint32 index)
    {
        // The high bit marks a stock object, numbered by the remaining bits: 0x80000001 is stock
        // object 1. Other indexes refer to the table; 0, one past its end, or an object that is
        // not a brush gives nullopt.
        TGdiObject object;
        if (index & 0x80000000u)
            object = StockObject(index & 0x7FFFFFFFu);
        else if (index && index < m_objects.size())
            object = m_objects[index];
        if (auto *b = std::get_if<TGdiBrush>(&object))
            return *b;
        return std::nullopt;
    }

    TDib dibAt(const TRecordReader &r, qint64 offBmi, qint64 cbBmi, qint64 offBits, qint64 cbBits, quint32 usage)
    {
        // A header size of 0 means the record carries no bitmap. That case, and a part lying
        // outside the record, gives a TDib with a null Image, just as a failed decoding does.
        if (!cbBmi || !r.Has(offBmi, cbBmi) || !r.Has(offBits, cbBits))
            return {};
        return DecodeDib(r.Sub(offBmi, cbBmi), r.Sub(offBits, cbBits), usage);
    }

    // The source rectangle of a blit in the source bitmap's pixels.
    static QRectF sourceRect(const TRecordReader &r, qint64 xformAtOffset, const QRectF &src)
    {
        // The record's transform leads from the source's logical units to its pixels: scaling by 2
        // turns the rectangle at (10, 10) of size 5 by 5 into one at (20, 20) of size 10 by 10. A
        // transform that is unusable or cannot be inverted is ignored, and src is taken as pixels.
        const auto x = xformAt(r, xformAtOffset);
        if (!x || !x->isInvertible())
            return src;
        return x->mapRect(src);
    }

    // The handlers, one a row of the table in record() (or one a family of
    // rows that differ only in what they hand the canvas). Each may read the
    // bytes its row's minimum guarantees without testing for them.

    template <void (TGdiCanvas::*Draw)(const QPolygonF &), bool Small> void poly(const TRecordReader &r)
    {
        // Bytes 8 to 23 hold the record's bounds, which are not needed. The count and the points
        // follow at 24 and 28 in both sizes of point, so one template serves ten rows of the
        // table.
        if (const auto pts = points(r, 28, r.U32(24), Small))
            (m_canvas.*Draw)(*pts);
    }

    template <bool Small, bool Polygons> void polyPoly(const TRecordReader &r)
    {
        // The point counts of the single polygons stand at 32, 4 bytes apiece, and the points of
        // all of them follow in one run. With 2 polygons the points begin at 32 + 8 = 40.
        const qint64 nPolys = r.U32(24), total = r.U32(28);
        if (nPolys > MaxPointsPerRecord || !r.HasItems(32, nPolys, 4))
            return;
        const auto all = points(r, 32 + 4 * nPolys, total, Small);
        if (!all)
            return;
        std::vector<QPolygonF> list;
        list.reserve(size_t(nPolys));
        qint64 used = 0;
        for (qint64 i = 0; i < nPolys; ++i) {
            const qint64 n = r.U32(32 + 4 * i);
            // Comparing with what is left keeps a polygon from claiming points that are not there.
            // With a total of 6 and counts of 3 and 4, the second finds 3 left and the whole
            // record is dropped; nothing has been drawn yet, since the list goes to the canvas at
            // the end.
            if (n > total - used)
                return;
            list.push_back(all->mid(used, n));
            used += n;
        }
        if (Polygons)
            m_canvas.PolyPolygon(list);
        else
            m_canvas.PolyPolyline(list);
    }

    template <bool Small> void polyDraw(const TRecordReader &r)
    {
        const qint64 count = r.U32(24);
        const auto pts = points(r, 28, count, Small);
        if (!pts || !r.HasItems(28 + count * (Small ? 4 : 8), count, 1))
            return;
        // One type byte for each point follows the points: with 3 points of 16-bit coordinates the
        // types begin at 28 + 12 = 40.
        const qint64 typesAt = 28 + count * (Small ? 4 : 8);
        for (qint64 i = 0; i < count; ++i) {
            const quint8 t = r.U8(typesAt + i);
            const QPointF p = (*pts)[i];
            // Bit 0 asks for the figure to be closed and the other bits give the kind of point, so
            // a type of 3 is a line (2) followed by a close.
            switch (t & ~1) {
            case 6: // PT_MOVETO
                m_canvas.MoveTo(p);
                break;
            case 2: // PT_LINETO
                m_canvas.LineTo(p);
                break;
            case 4: // PT_BEZIERTO, three points
                // A curve uses this point and the next two, so i moves on by two besides the
                // loop's own step. With fewer than two points left no curve is drawn.
                if (i + 2 < count) {
                    m_canvas.PolyBezierTo(pts->mid(i, 3));
                    i += 2;
                }
                break;
            default:
                break;
            }
            if (t & 1)
                m_canvas.CloseFigure();
        }
    }

    template <bool Window> void setExtent(const TRecordReader &r) { m_canvas.SetExtent(Window, r.I32(8), r.I32(12)); }

    template <bool Window> void scaleExtent(const TRecordReader &r)
    {
        const double xNum = r.I32(8), xDen = r.I32(12), yNum = r.I32(16), yDen = r.I32(20);
        m_canvas.ScaleExtent(Window, xNum, xDen, yNum, yDen);
    }

    template <bool Window> void setOrigin(const TRecordReader &r) { m_canvas.SetOrigin(Window, pointL(r, 8)); }

    void setMapMode(const TRecordReader &r) { m_canvas.SetMapMode(int(r.U32(8))); }

    void setWorldTransform(const TRecordReader &r)
    {
        // A rejected transform leaves the previous one in force. World is written straight into
        // the state, so the canvas has to be told before it maps further points.
        if (const auto x = xformAt(r, 8)) {
            st().World = *x;
            m_canvas.MappingChanged();
        }
    }

    void modifyWorldTransform(const TRecordReader &r)
    {
        const auto x = xformAt(r, 8);
        // The mode follows the six floats of the transform, at 8 + 24 = 32.
        const quint32 mode = r.U32(32);
        QTransform world = st().World;
        // The identity needs no operand, so it works even when the record's floats were rejected.
        // With a left multiply the record's transform is applied to a point before the present
        // one, with a right multiply after it. An unknown mode leaves the transform as it was.
        if (mode == MWT_IDENTITY)
            world = QTransform();
        else if (x && mode == MWT_LEFTMULTIPLY)
            world = *x * world;
        else if (x && mode == MWT_RIGHTMULTIPLY)
            world = world * *x;
        else if (x && mode == MWT_SET)
            world = *x;
        // Products of many transforms can leave the doubles' range.
        if (UsableTransform(world)) {
            st().World = world;
            m_canvas.MappingChanged();
        }
    }

    // A record whose one parameter becomes a field of the state: a mode or
    // flags as they are, or a colour.
    template <auto Field> void setField(const TRecordReader &r)
    {
        using TField = std::remove_reference_t<decltype(st().*Field)>;
        // The type of the field picks the conversion at compile time, so modes, flags and colours
        // share one handler. Values are stored without a range test, so whoever reads the field
        // has to cope with unknown ones.
        if constexpr (std::is_same_v<TField, QColor>)
            st().*Field = ColorFromRef(r.U32(8));
        else
            st().*Field = TField(r.U32(8));
    }

    // Any value other than 2 counts as counterclockwise.
    void setArcDirection(const TRecordReader &r) { st().ArcClockwise = r.U32(8) == 2; }

    void setMiterLimit(const TRecordReader &r)
    {
        // Written as an integer by the format's description, as a float by
        // the system's recorder.
        const quint32 raw = r.U32(8);
        // A float of 1 or more has a bit pattern of at least 0x3F800000, so a raw value below
        // 0x10000 can be taken as an integer. Both 10 and 0x41200000 give a limit of 10.
        const double limit = raw < 0x10000 ? double(raw) : double(r.F32(8));
        // A limit below 1, or one that is not a finite number, leaves the previous one in force;
        // large ones are cut to 10000.
        if (std::isfinite(limit) && limit >= 1)
            st().MiterLimit = std::min(limit, 1e4);
    }

    // A record without parameters that the canvas carries out.
    template <void (TGdiCanvas::*Operation)()> void operation(const TRecordReader &) { (m_canvas.*Operation)(); }

    // Read as signed because the format counts back from the latest save with negative numbers, -1
    // being that save itself.
    void restoreDc(const TRecordReader &r) { m_canvas.RestoreDC(r.I32(8)); }

    // The same eight bytes are a position for MoveTo and LineTo and a distance for OffsetClipRgn.
    template <void (TGdiCanvas::*Operation)(const QPointF &)> void atPoint(const TRecordReader &r)
    {
        (m_canvas.*Operation)(pointL(r, 8));
    }

    template <void (TGdiCanvas::*Operation)(const QRectF &)> void inBox(const TRecordReader &r)
    {
        (m_canvas.*Operation)(rectL(r, 8));
    }

    void setPixel(const TRecordReader &r) { m_canvas.SetPixel(pointL(r, 8), ColorFromRef(r.U32(16))); }

    // The size at 24 is the full width and height of the corner ellipse, as GDI counts it, not its
    // radii.
    void roundRect(const TRecordReader &r) { m_canvas.RoundRect(rectL(r, 8), QSizeF(r.I32(24), r.I32(28))); }

    // After the box come two points that give the directions in which the arc starts and ends,
    // seen from the centre of the box; they need not lie on the ellipse.
    template <TArcKind Kind> void arc(const TRecordReader &r)
    {
        m_canvas.ArcShape(rectL(r, 8), pointL(r, 24), pointL(r, 32), Kind);
    }

    // The radius is an unsigned integer, while the start angle and the sweep are floats in
    // degrees.
    void angleArc(const TRecordReader &r) { m_canvas.AngleArc(pointL(r, 8), double(r.U32(16)), r.F32(20), r.F32(24)); }

    void selectObject(const TRecordReader &r)
    {
        const quint32 index = r.U32(8);
        TGdiObject object;
        // Stock objects exist without having been created, so they bypass the table. In both cases
        // the canvas is handed a local copy and no reference into m_objects, whose entries can
        // move when slot enlarges it.
        if (index & 0x80000000u) {
            object = StockObject(index & 0x7FFFFFFFu);
        } else {
            if (index == 0 || index >= m_objects.size())
                return;
            object = m_objects[index];
        }
        m_canvas.SelectObject(object);
    }

    void deleteObject(const TRecordReader &r)
    {
        const quint32 index = r.U32(8);
        // The slot is emptied rather than erased, since erasing would shift the indexes of later
        // objects. A create record can fill it again.
        if (index && index < m_objects.size())
            m_objects[index] = std::monostate{};
    }

    void createPen(const TRecordReader &r)
    {
        TGdiObject *s = slot(r.U32(8));
        if (!s)
            return;
        TGdiPen pen;
        pen.Style = r.U32(12);
        // The width is the x of a point whose y, at 20, is not used, which is why the colour
        // stands at 24. Taking the absolute value as a double also covers the lowest 32-bit
        // integer, whose negation would overflow an int.
        pen.Width = std::fabs(double(r.I32(16)));
        pen.Color = ColorFromRef(r.U32(24));
        *s = pen;
    }

    void extCreatePen(const TRecordReader &r)
    {
        TGdiObject *s = slot(r.U32(8));
        if (!s)
            return;
        TGdiPen pen;
        pen.Extended = true;
        // Bytes 12 to 27 locate a pattern bitmap, which is not used here; the pen's own
        // description begins at 28.
        pen.Style = r.U32(28);
        pen.Width = double(r.U32(32));
        // A pen with a null brush paints nothing, so its line style becomes PS_NULL. The bits
        // outside the mask, such as caps and joins, are kept.
        if (r.U32(36) == BS_NULL)
            pen.Style = (pen.Style & ~PS_STYLE_MASK) | PS_NULL;
        pen.Color = ColorFromRef(r.U32(40));
        const qint64 entries = r.U32(48);
        // The row's minimum of 52 bytes ends where the dash lengths begin, so they need a test of
        // their own. With more than 16 entries, or entries running past the record, the pen keeps
        // its style but gets no dashes.
        if ((pen.Style & PS_STYLE_MASK) == PS_USERSTYLE && entries <= 16 && r.HasItems(52, entries, 4))
            for (qint64 i = 0; i < entries; ++i)
                pen.UserDashes.push_back(double(r.U32(52 + 4 * i)));
        *s = pen;
    }

    void createBrush(const TRecordReader &r)
    {
        if (TGdiObject *s = slot(r.U32(8)))
            *s = LogBrush(r.U32(12), ColorFromRef(r.U32(16)), r.U32(20));
    }

    // Serves two record types whose layouts agree: the colour usage at 12, then offset and size of
    // the header and of the bits. The slot is looked up first, so an index outside the table costs
    // no decoding, and the pointer stays good because decoding does not touch the table.
    void createPatternBrush(const TRecordReader &r)
    {
        TGdiObject *s = slot(r.U32(8));
        if (!s)
            return;
        *s = PatternBrush(dibAt(r, r.U32(16), r.U32(20), r.U32(24), r.U32(28), r.U32(12)).Image);
    }

    void createFont(const TRecordReader &r)
    {
        TGdiObject *s = slot(r.U32(8));
        if (!s)
            return;
        TGdiFont f;
        // The sign of the height is kept because GDI takes a negative one as the height of the
        // characters and a positive one as that of the whole cell.
        f.Height = r.I32(12);
        f.Width = r.I32(16);
        f.Escapement = r.I32(20);
        f.Weight = r.I32(28);
        f.Italic = r.U8(32);
        f.Underline = r.U8(33);
        f.StrikeOut = r.U8(34);
        f.CharSet = r.U8(35);
        f.PitchAndFamily = r.U8(39);
        QString face;
        // The row's minimum of 40 bytes ends before the face name, so its characters are tested
        // one by one. The name ends at a zero, after 32 characters or at the end of the record,
        // whichever comes first.
        for (qint64 i = 0; i < 32 && r.Has(40 + 2 * i, 2); ++i) {
            const quint16 c = r.U16(40 + 2 * i);
            if (!c)
                break;
            face.append(QChar(c));
        }
        f.FaceName = face;
        *s = f;
    }

    // Palettes and colour spaces: kept in their slots, not drawn with.
    void createOther(const TRecordReader &r)
    {
        // Filling the slot replaces what the index held before, so a later selection does not
        // bring back an old pen or brush.
        if (TGdiObject *s = slot(r.U32(8)))
            *s = TGdiOther{};
    }

    void selectClipPath(const TRecordReader &r) { m_canvas.SelectClipPath(int(r.U32(8))); }

    void extSelectClipRgn(const TRecordReader &r)
    {
        const qint64 size = r.U32(8);
        const int mode = int(r.U32(12));
        // A record without region data lifts the clip when the mode is RGN_COPY and changes
        // nothing in the other modes. This has to come before regionAt, which would reject a size
        // of 0.
        if (size == 0) {
            if (mode == RGN_COPY)
                m_canvas.ResetClip();
            return;
        }
        bool isRect = false;
        // A region that cannot be read leaves the clip as it was.
        if (const auto rgn = regionAt(r, 16, size, isRect))
            m_canvas.SelectClipRegion(*rgn, isRect, mode);
    }

    void fillRgn(const TRecordReader &r)
    {
        // The region data starts after the record's own fields: at 32 here, behind the brush
        // index, at 40 in frameRgn, which adds the width and height of the frame, and at 28 where
        // no brush is named.
        if (const auto rgn = recordRegion(r, 32))
            if (const auto brush = brushAt(r.U32(28)))
                m_canvas.FillRegion(*rgn, *brush);
    }

    void frameRgn(const TRecordReader &r)
    {
        if (const auto rgn = recordRegion(r, 40))
            if (const auto brush = brushAt(r.U32(28)))
                m_canvas.FrameRegion(*rgn, *brush, QSizeF(r.I32(32), r.I32(36)));
    }

    void paintRgn(const TRecordReader &r)
    {
        // This record names no brush, so the one selected at this point is used.
        if (const auto rgn = recordRegion(r, 28))
            m_canvas.FillRegion(*rgn, st().Brush);
    }

    void invertRgn(const TRecordReader &r)
    {
        if (const auto rgn = recordRegion(r, 28))
            m_canvas.InvertRegion(*rgn);
    }

    template <bool Wide> void extTextOut(const TRecordReader &r)
    {
        TTextRun run;
        run.Reference = pointL(r, 36);
        // The cap comes before the range tests, so a longer text is cut to its first MaxTextChars
        // characters rather than dropped.
        const qint64 chars = std::min<qint64>(r.U32(44), MaxTextChars);
        const qint64 offString = r.U32(48);
        run.Options = r.U32(52);
        run.Rect = rectL(r, 56);
        const qint64 offDx = r.U32(72);
        if (Wide) {
            if (!r.HasItems(offString, chars, 2))
                return;
            run.Text.reserve(chars);
            for (qint64 i = 0; i < chars; ++i)
                run.Text.append(QChar(r.U16(offString + 2 * i)));
        } else {
            if (!r.Has(offString, chars))
                return;
            // The bytes are decoded with the character set of the font selected now, so the font's
            // record must have been played before this one.
            run.Text = DecodeCharset(
                QByteArray(reinterpret_cast<const char *>(r.Data() + offString), chars), st().Font.CharSet);
        }
        // With ETO_PDY the spacing is stored as pairs of x and y, 8 bytes for a character, and the
        // loop below takes the x of each pair.
        const qint64 step = (run.Options & ETO_PDY) ? 8 : 4;
        const bool perUnit = Wide || !IsMultiByteCharset(st().Font.CharSet);
        // Spacing is used when one entry belongs to one decoded character. In a multi-byte
        // character set 4 bytes may decode to 2 characters, and the entries would no longer line
        // up. Without usable spacing the text is still drawn, with Dx left empty.
        if (offDx && perUnit && run.Text.size() == chars && r.HasItems(offDx, chars, step)) {
            run.Dx.reserve(size_t(chars));
            for (qint64 i = 0; i < chars; ++i)
                run.Dx.push_back(double(r.I32(offDx + step * i)));
        }
        m_canvas.TextOut(run);
    }

    void smallTextOut(const TRecordReader &r)
    {
        TTextRun run;
        run.Reference = pointL(r, 8);
        const qint64 chars = std::min<qint64>(r.U32(16), MaxTextChars);
        run.Options = r.U32(20);
        // The text follows the fixed fields directly: at 36, or at 36 + 16 = 52 when a rectangle
        // stands before it.
        qint64 at = 36;
        if (!(run.Options & 0x100)) { // ETO_NO_RECT
            run.Rect = rectL(r, 36);
            at += 16;
        }
        if (run.Options & 0x200) { // ETO_SMALL_CHARS: 8-bit characters
            if (!r.Has(at, chars))
                return;
            run.Text
                = DecodeCharset(QByteArray(reinterpret_cast<const char *>(r.Data() + at), chars), st().Font.CharSet);
        } else {
            if (!r.HasItems(at, chars, 2))
                return;
            for (qint64 i = 0; i < chars; ++i)
                run.Text.append(QChar(r.U16(at + 2 * i)));
        }
        // This record type carries no spacing, so Dx stays empty.
        m_canvas.TextOut(run);
    }

    template <bool Stretch> void bitBlt(const TRecordReader &r)
    {
        const QRectF dest(r.I32(24), r.I32(28), r.I32(32), r.I32(36));
        const quint32 rop = r.U32(40);
        // A missing bitmap is no reason to stop here: some raster operations, such as filling with
        // the brush, need no source, so the canvas gets a null image along with the operation.
        const TDib dib = dibAt(r, r.U32(84), r.U32(88), r.U32(92), r.U32(96), r.U32(80));
        QRectF src(r.I32(44), r.I32(48), dest.width(), dest.height());
        // The two records agree up to byte 99. The stretching one adds a source size at 100; the
        // plain one copies unscaled, so its source has the size of the destination.
        if (Stretch)
            src.setSize(QSizeF(r.I32(100), r.I32(104)));
        m_canvas.StretchBlt(dest, dib.Image, sourceRect(r, 52, src), rop);
    }

    void stretchDiBits(const TRecordReader &r)
    {
        const TDib dib = dibAt(r, r.U32(48), r.U32(52), r.U32(56), r.U32(60), r.U32(64));
        if (dib.Image.isNull())
            return;
        const QRectF dest(r.I32(24), r.I32(28), r.I32(72), r.I32(76));
        // For a bottom-up bitmap DibSource turns the y round: with 100 rows, a source at y = 10 of
        // height 20 begins at row 100 - 10 - 20 = 70 of the image.
        m_canvas.StretchBlt(dest, dib.Image, DibSource(dib, r.I32(32), r.I32(36), r.I32(40), r.I32(44)), r.U32(68));
    }

    void setDiBitsToDevice(const TRecordReader &r)
    {
        const TDib dib = dibAt(r, r.U32(48), r.U32(52), r.U32(56), r.U32(60), r.U32(64));
        if (dib.Image.isNull())
            return;
        // One size serves source and destination, since this record does not stretch. It carries
        // no raster operation either, so a fixed one is passed.
        const double w = r.I32(40), h = r.I32(44);
        const QRectF dest(r.I32(24), r.I32(28), w, h);
        m_canvas.StretchBlt(dest, dib.Image, DibSource(dib, r.I32(32), r.I32(36), w, h), 0x00CC0020);
    }

    template <bool Transparent> void alphaBlend(const TRecordReader &r)
    {
        const TDib dib = dibAt(r, r.U32(84), r.U32(88), r.U32(92), r.U32(96), r.U32(80));
        if (dib.Image.isNull())
            return;
        const QRectF dest(r.I32(24), r.I32(28), r.I32(32), r.I32(36));
        const QRectF src = sourceRect(r, 52, QRectF(r.I32(44), r.I32(48), r.I32(100), r.I32(104)));
        // The two record types share their layout but not the meaning of bytes 40 to 43: a colour
        // in this one, the blend's parameters in the other.
        if (Transparent) {
            // Pixels of the transparent colour are left out.
            const QRgb key = ColorFromRef(r.U32(40)).rgb() | 0xFF000000u;
            // The opaque image has no alpha channel to clear, hence the conversion. Setting the
            // top byte on both sides of the comparison leaves just the colours to differ, and a
            // matching pixel becomes fully transparent.
            QImage img = dib.Image.convertToFormat(QImage::Format_ARGB32);
            for (int y = 0; y < img.height(); ++y) {
                QRgb *line = reinterpret_cast<QRgb *>(img.scanLine(y));
                for (int x = 0; x < img.width(); ++x)
                    if ((line[x] | 0xFF000000u) == key)
                        line[x] = 0;
            }
            m_canvas.AlphaBlend(dest, img, src, 255);
            return;
        }
        const bool perPixel = r.U8(43) & 1; // AC_SRC_ALPHA
        // Alpha is filled for bitmaps whose fourth byte may be alpha. A record asking for
        // per-pixel alpha with another kind of bitmap falls back to the opaque image; the constant
        // alpha at 42 is passed on in both cases.
        const QImage &img = perPixel && !dib.Alpha.isNull() ? dib.Alpha : dib.Image;
        m_canvas.AlphaBlend(dest, img, src, r.U8(42));
    }

    void gradientFill(const TRecordReader &r)
    {
        const qint64 nVer = r.U32(24), nItems = r.U32(28);
        const quint32 mode = r.U32(32);
        // Both counts are capped before memory is reserved. The vertices are tested here, the
        // items further down, once their offset and size are known.
        if (nVer > MaxGradientItems || nItems > MaxGradientItems || !r.HasItems(36, nVer, 16))
            return;
        std::vector<TGradientVertex> v;
        v.reserve(size_t(nVer));
        for (qint64 i = 0; i < nVer; ++i) {
            // A vertex takes 16 bytes: the position, then 16-bit colour channels of which the high
            // byte is used, so 0xFF00 becomes 255. The last channel, alpha, is not read.
            const qint64 o = 36 + 16 * i;
            v.push_back(
                {QPointF(r.I32(o), r.I32(o + 4)), QColor(r.U16(o + 8) >> 8, r.U16(o + 10) >> 8, r.U16(o + 12) >> 8)});
        }
        const qint64 itemsAt = 36 + 16 * nVer;
        // A triangle names three vertices, 12 bytes, and a rectangle two corners, 8 bytes. With 4
        // vertices the items begin at 36 + 64 = 100.
        const qint64 itemSize = mode == 2 ? 12 : 8;
        if (!r.HasItems(itemsAt, nItems, itemSize))
            return;
        for (qint64 i = 0; i < nItems; ++i) {
            const qint64 o = itemsAt + itemSize * i;
            const quint32 a = r.U32(o), b = r.U32(o + 4);
            // An index outside the vertices skips this item; the others are still drawn.
            if (a >= v.size() || b >= v.size())
                continue;
            if (mode == 2) {
                const quint32 c = r.U32(o + 8);
                if (c < v.size())
                    m_canvas.GradientFillTriangle(v[a], v[b], v[c]);
            } else if (mode == 0 || mode == 1) {
                // Mode 0 blends from left to right and mode 1 from top to bottom. Other modes draw
                // nothing.
                m_canvas.GradientFillRect(v[a], v[b], mode == 1);
            }
        }
    }

    // Plays one record. Comments (and the EMF+ records inside them),
    // palettes, colour management, path flattening (the paths are flat
    // already) and the rest have no row and draw nothing.
    void record(quint32 type, const TRecordReader &r)
    {
        using P = TEmfPlayer;
        using C = TGdiCanvas;
        // A row holds the record type, the smallest size accepted and the handler. The size has to
        // cover what the handler reads untested: setPixel takes four bytes at 16, so its row says
        // 20. A handler that is made to read further needs a larger minimum or a test of its own.
        static constexpr TRecordRow<P> rows[] = {
            {EMR_POLYBEZIER, 28, &P::poly<&C::PolyBezier, false>},
            {EMR_POLYGON, 28, &P::poly<&C::Polygon, false>},
            {EMR_POLYLINE, 28, &P::poly<&C::Polyline, false>},
            {EMR_POLYBEZIERTO, 28, &P::poly<&C::PolyBezierTo, false>},
            {EMR_POLYLINETO, 28, &P::poly<&C::PolylineTo, false>},
            {EMR_POLYBEZIER16, 28, &P::poly<&C::PolyBezier, true>},
            {EMR_POLYGON16, 28, &P::poly<&C::Polygon, true>},
            {EMR_POLYLINE16, 28, &P::poly<&C::Polyline, true>},
            {EMR_POLYBEZIERTO16, 28, &P::poly<&C::PolyBezierTo, true>},
            {EMR_POLYLINETO16, 28, &P::poly<&C::PolylineTo, true>},
            {EMR_POLYPOLYLINE, 32, &P::polyPoly<false, false>},
            {EMR_POLYPOLYGON, 32, &P::polyPoly<false, true>},
            {EMR_POLYPOLYLINE16, 32, &P::polyPoly<true, false>},
            {EMR_POLYPOLYGON16, 32, &P::polyPoly<true, true>},
            {EMR_POLYDRAW, 28, &P::polyDraw<false>},
            {EMR_POLYDRAW16, 28, &P::polyDraw<true>},

            {EMR_SETWINDOWEXTEX, 16, &P::setExtent<true>},
            {EMR_SETVIEWPORTEXTEX, 16, &P::setExtent<false>},
            {EMR_SETWINDOWORGEX, 16, &P::setOrigin<true>},
            {EMR_SETVIEWPORTORGEX, 16, &P::setOrigin<false>},
            {EMR_SCALEWINDOWEXTEX, 24, &P::scaleExtent<true>},
            {EMR_SCALEVIEWPORTEXTEX, 24, &P::scaleExtent<false>},
            {EMR_SETMAPMODE, 12, &P::setMapMode},
            {EMR_SETWORLDTRANSFORM, 32, &P::setWorldTransform},
            {EMR_MODIFYWORLDTRANSFORM, 36, &P::modifyWorldTransform},
            {EMR_SAVEDC, 8, &P::operation<&C::SaveDC>},
            {EMR_RESTOREDC, 12, &P::restoreDc},

            {EMR_SETBKMODE, 12, &P::setField<&TDcState::BkMode>},
            {EMR_SETPOLYFILLMODE, 12, &P::setField<&TDcState::PolyFillMode>},
            {EMR_SETROP2, 12, &P::setField<&TDcState::Rop2>},
            {EMR_SETSTRETCHBLTMODE, 12, &P::setField<&TDcState::StretchMode>},
            {EMR_SETTEXTALIGN, 12, &P::setField<&TDcState::TextAlign>},
            {EMR_SETTEXTCOLOR, 12, &P::setField<&TDcState::TextColor>},
            {EMR_SETBKCOLOR, 12, &P::setField<&TDcState::BkColor>},
            {EMR_SETARCDIRECTION, 12, &P::setArcDirection},
            {EMR_SETMITERLIMIT, 12, &P::setMiterLimit},

            {EMR_MOVETOEX, 16, &P::atPoint<&C::MoveTo>},
            {EMR_LINETO, 16, &P::atPoint<&C::LineTo>},
            {EMR_SETPIXELV, 20, &P::setPixel},
            {EMR_ELLIPSE, 24, &P::inBox<&C::Ellipse>},
            {EMR_RECTANGLE, 24, &P::inBox<&C::Rectangle>},
            {EMR_ROUNDRECT, 32, &P::roundRect},
            {EMR_ARC, 40, &P::arc<TArcKind::Arc>},
            {EMR_ARCTO, 40, &P::arc<TArcKind::ArcTo>},
            {EMR_CHORD, 40, &P::arc<TArcKind::Chord>},
            {EMR_PIE, 40, &P::arc<TArcKind::Pie>},
            {EMR_ANGLEARC, 28, &P::angleArc},

            {EMR_SELECTOBJECT, 12, &P::selectObject},
            {EMR_DELETEOBJECT, 12, &P::deleteObject},
            {EMR_CREATEPEN, 28, &P::createPen},
            {EMR_EXTCREATEPEN, 52, &P::extCreatePen},
            {EMR_CREATEBRUSHINDIRECT, 24, &P::createBrush},
            {EMR_CREATEDIBPATTERNBRUSHPT, 32, &P::createPatternBrush},
            {EMR_CREATEMONOBRUSH, 32, &P::createPatternBrush},
            {EMR_EXTCREATEFONTINDIRECTW, 40, &P::createFont},
            {EMR_CREATEPALETTE, 12, &P::createOther},
            {EMR_CREATECOLORSPACE, 12, &P::createOther},
            {EMR_CREATECOLORSPACEW, 12, &P::createOther},

            {EMR_BEGINPATH, 8, &P::operation<&C::BeginPath>},
            {EMR_ENDPATH, 8, &P::operation<&C::EndPath>},
            {EMR_CLOSEFIGURE, 8, &P::operation<&C::CloseFigure>},
            {EMR_FILLPATH, 8, &P::operation<&C::FillPath>},
            {EMR_STROKEPATH, 8, &P::operation<&C::StrokePath>},
            {EMR_STROKEANDFILLPATH, 8, &P::operation<&C::StrokeAndFillPath>},
            {EMR_WIDENPATH, 8, &P::operation<&C::WidenPath>},
            {EMR_ABORTPATH, 8, &P::operation<&C::AbortPath>},
            {EMR_SELECTCLIPPATH, 12, &P::selectClipPath},

            {EMR_INTERSECTCLIPRECT, 24, &P::inBox<&C::IntersectClipRect>},
            {EMR_EXCLUDECLIPRECT, 24, &P::inBox<&C::ExcludeClipRect>},
            {EMR_OFFSETCLIPRGN, 16, &P::atPoint<&C::OffsetClipRgn>},
            {EMR_EXTSELECTCLIPRGN, 16, &P::extSelectClipRgn},
            {EMR_FILLRGN, 32, &P::fillRgn},
            {EMR_FRAMERGN, 40, &P::frameRgn},
            {EMR_PAINTRGN, 28, &P::paintRgn},
            {EMR_INVERTRGN, 28, &P::invertRgn},

            {EMR_EXTTEXTOUTW, 76, &P::extTextOut<true>},
            {EMR_EXTTEXTOUTA, 76, &P::extTextOut<false>},
            {EMR_SMALLTEXTOUT, 36, &P::smallTextOut},

            {EMR_BITBLT, 100, &P::bitBlt<false>},
            {EMR_STRETCHBLT, 108, &P::bitBlt<true>},
            {EMR_STRETCHDIBITS, 80, &P::stretchDiBits},
            {EMR_SETDIBITSTODEVICE, 76, &P::setDiBitsToDevice},
            {EMR_ALPHABLEND, 108, &P::alphaBlend<false>},
            {EMR_TRANSPARENTBLT, 108, &P::alphaBlend<true>},
            {EMR_GRADIENTFILL, 36, &P::gradientFill},
        };
        // Static and constexpr, so the table is built at compile time and not again for each
        // record.
        static constexpr TRecordTable table(rows);
        table.Play(*this, type, r);
    }

    const QByteArray &m_data;
    const TMetafileInfo &m_info;
    TGdiCanvas m_canvas;
    // Indexed by the file's own object numbers. Entry 0 stays unused, and the table does not
    // shrink while playing.
    std::vector<TGdiObject> m_objects;
};

} // namespace

void PlayEmf(const QByteArray &data, const TMetafileInfo &info, QPainter &painter, const QRectF &target)
{
    TEmfPlayer(data, info, painter, target).Play();
}

} // namespace kelmora::metafile
