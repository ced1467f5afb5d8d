/*
 * Plays a placeable Windows metafile by walking its records from first to last and turning each
 * into calls on a TGdiCanvas. Play() finds a record's bounds, record() looks up its handler in a
 * constant table, and the handler decodes the parameters and calls the canvas. Two things carry
 * over from record to record: the canvas's device-context state and the object table, whose slot
 * numbers later records use to name pens, brushes, fonts and regions. Records therefore have to be
 * played in file order, and a creating record has to take its slot even when its object is of no
 * use for drawing.
 */
#include "platform/metafile/WmfPlayer.h"

#include "platform/RecordReader.h"
#include "platform/metafile/Dib.h"
#include "platform/metafile/GdiCanvas.h"
#include "platform/metafile/PlayLimits.h"
#include "platform/metafile/RecordTable.h"
#include "platform/metafile/RecordTypes.h"
#include "platform/metafile/TextCharset.h"

#include <optional>
#include <set>
#include <type_traits>

namespace kelmora::metafile {

namespace {

// A rectangle stored as bottom, right, top, left (the formats' reversed
// parameter order) at offset at.
QRectF rectBRTL(const TRecordReader &r, qint64 at)
{
    // The corners are taken as stored, so a box whose right lies left of its left gives a
    // rectangle of negative width. With the words 40, 30, 20, 10 at offset at, the result runs
    // from (10, 20) to (30, 40).
    return QRectF(QPointF(r.I16(at + 6), r.I16(at + 4)), QPointF(r.I16(at + 2), r.I16(at)));
}
// A point stored as y, x.
QPointF pointYX(const TRecordReader &r, qint64 at)
{
    return QPointF(r.I16(at + 2), r.I16(at));
}

// The state of one play: the canvas, the object table and references to the file. An instance
// serves a single Play(), since the mapping set up by the constructor and the table are changed by
// the records and not set back.
class TWmfPlayer {
public:
    TWmfPlayer(const QByteArray &data, const TMetafileInfo &info, QPainter &painter, const QRectF &target)
        : m_data(data), m_info(info), m_canvas(painter, target, info.DeviceFrame, info.PixelsPerMm)
    {
        // The state is filled before the first record, because a file need not set a mapping of
        // its own.
        TDcState &s = m_canvas.State();
        s.MapMode = MM_ANISOTROPIC;
        // Window and viewport start out equal, so a logical unit is one unit of the frame until a
        // record changes either. With a frame 1000 wide, a record that sets the window extent to
        // 2000 halves the size of everything after it, as the viewport stays at 1000.
        s.WindowOrg = s.ViewportOrg = info.DeviceFrame.topLeft();
        // A side of zero becomes 1: the mapping divides by the window's extent.
        const QSizeF box(info.DeviceFrame.width() ? info.DeviceFrame.width() : 1,
            info.DeviceFrame.height() ? info.DeviceFrame.height() : 1);
        s.WindowExt = s.ViewportExt = box;
        // The fields above were written directly and not through SetOrigin or SetExtent, so the
        // canvas is told once, after the last of them.
        m_canvas.MappingChanged();
    }

    // Stops at the end record, at the first record whose size cannot be right, at the end of the
    // data, after MaxRecords records, or when the canvas has used up its budget. What was drawn
    // until then stays.
    void Play()
    {
        const uchar *bytes = reinterpret_cast<const uchar *>(m_data.constData());
        // The end stated by the file's description is capped by the bytes really present, so a
        // file cut short is read no further than its data.
        const qint64 end = std::min<qint64>(m_info.RecordsEnd, m_data.size());
        qint64 at = m_info.RecordsBegin;
        for (qint64 n = 0; n < MaxRecords && at + 6 <= end && !m_canvas.Exhausted(); ++n) {
            const TRecordReader head(bytes + at, end - at);
            // The size is stored in 16-bit words and counts the header too. It is widened before
            // doubling: the largest stored value gives about 8.6e9 bytes, which 32 bits would not
            // hold.
            const qint64 size = qint64(head.U32(0)) * 2;
            const quint16 function = head.U16(4);
            // A size below the six header bytes could leave the loop on the same record (a size of
            // 0 does not advance at all), and one beyond the end would let a handler read outside
            // the data. No later record can be located after either, so the play ends.
            if (size < 6 || size > end - at)
                return;
            if (function == META_EOF)
                return;
            // The reader covers this record alone and starts at its size field. Offsets in the
            // handlers count from there, which puts the first parameter at 6.
            record(function, TRecordReader(bytes + at, size));
            at += size;
        }
    }

private:
    TDcState &st() { return m_canvas.State(); }

    // Puts an object into the lowest free slot; false when the table is full.
    void create(TGdiObject object)
    {
        quint32 index;
        // Records name objects by slot number only, so the choice of slot must follow the format's
        // rule exactly. A freed slot is below the table's end and the set is ordered, so its first
        // entry is the lowest. With slots 0 to 2 filled and 1 and then 0 deleted, the next three
        // objects go to 0, 1 and 3.
        if (!m_free.empty()) {
            index = *m_free.begin();
            // The table grows one slot at a time up to the header's count, and so takes no memory
            // for slots a file announces but does not fill.
            m_free.erase(m_free.begin());
        } else if (m_objects.size() < std::min<quint32>(m_info.Handles, MaxObjects)) {
            index = quint32(m_objects.size());
            m_objects.emplace_back();
        } else {
            return;
        }
        m_objects[index] = std::move(object);
    }

    // Null for an index past the table and for an empty slot. The pointer is good only until the
    // next create(), which may move the table's storage.
    const TGdiObject *object(quint32 index) const
    {
        if (index >= m_objects.size() || std::holds_alternative<std::monostate>(m_objects[index]))
            return nullptr;
        return &m_objects[index];
    }

    void remove(quint32 index)
    {
        // Without this test an index past the table would enter m_free, and the next create()
        // would write outside m_objects.
        if (!object(index))
            return;
        // The slot is emptied and not erased, because erasing would shift the numbers of the
        // objects behind it.
        m_objects[index] = std::monostate{};
        m_free.insert(index);
    }

    // Reads count points stored as x, y, unlike the single points of pointYX. A count of zero
    // gives an empty polygon, not nullopt.
    std::optional<QPolygonF> points(const TRecordReader &r, qint64 at, qint64 count)
    {
        // The order matters: the count is bounded before the bytes are looked for, and the play's
        // point budget is asked last, so a record refused for its count or length takes nothing
        // from it. All of this comes before the memory is reserved.
        if (count < 0 || count > MaxPointsPerRecord || !r.HasItems(at, count, 4) || !m_canvas.TakePoints(count))
            return std::nullopt;
        QPolygonF poly;
        poly.reserve(count);
        for (qint64 i = 0; i < count; ++i)
            poly << QPointF(r.I16(at + 4 * i), r.I16(at + 4 * i + 2));
        return poly;
    }

    // Null also when the slot holds an object of another kind, so callers treat a wrong index like
    // an empty slot.
    const TGdiRegion *regionAt(quint32 index) const
    {
        const TGdiObject *o = object(index);
        return o ? std::get_if<TGdiRegion>(o) : nullptr;
    }
    const TGdiBrush *brushAt(quint32 index) const
    {
        const TGdiObject *o = object(index);
        return o ? std::get_if<TGdiBrush>(o) : nullptr;
    }

    // The handlers, one a row of the table in record() (or one a family of
    // rows that differ only in what they hand the canvas). Each may read the
    // bytes its row's minimum guarantees without testing for them.

    // A record whose one parameter becomes a field of the state: a mode or
    // flags as they are, or a colour.
    template <auto Field> void setField(const TRecordReader &r)
    {
        using TField = std::remove_reference_t<decltype(st().*Field)>;
        // A colour takes two words and a mode one. The rows agree with this: a colour's row asks
        // for 10 bytes and a mode's for 8.
        if constexpr (std::is_same_v<TField, QColor>)
            st().*Field = ColorFromRef(r.U32(6));
        else
            st().*Field = TField(r.U16(6));
    }

    void setMapMode(const TRecordReader &r) { m_canvas.SetMapMode(r.U16(6)); }

    template <bool Window> void setOrigin(const TRecordReader &r) { m_canvas.SetOrigin(Window, pointYX(r, 6)); }

    template <bool Window> void offsetOrigin(const TRecordReader &r)
    {
        // The offset is added to the origin in force, and the sum is set as a new origin. From
        // (100, 50), a stored y of 10 and x of -20 give (80, 60).
        m_canvas.SetOrigin(Window, (Window ? st().WindowOrg : st().ViewportOrg) + pointYX(r, 6));
    }

    template <bool Window> void setExtent(const TRecordReader &r)
    {
        // Stored y first, while SetExtent takes x first.
        const double y = r.I16(6), x = r.I16(8);
        m_canvas.SetExtent(Window, x, y);
    }

    template <bool Window> void scaleExtent(const TRecordReader &r)
    {
        // The parameters are stored in reverse, each denominator before its numerator and y before
        // x; the call below puts them back in order.
        const double yDen = r.I16(6), yNum = r.I16(8), xDen = r.I16(10), xNum = r.I16(12);
        m_canvas.ScaleExtent(Window, xNum, xDen, yNum, yDen);
    }

    void saveDc(const TRecordReader &) { m_canvas.SaveDC(); }
    // Read as signed, since in GDI a negative number counts back from the current state: -1 is the
    // state saved last.
    void restoreDc(const TRecordReader &r) { m_canvas.RestoreDC(r.I16(6)); }

    template <void (TGdiCanvas::*Operation)(const QPointF &)> void atPoint(const TRecordReader &r)
    {
        (m_canvas.*Operation)(pointYX(r, 6));
    }

    template <void (TGdiCanvas::*Operation)(const QRectF &)> void inBox(const TRecordReader &r)
    {
        (m_canvas.*Operation)(rectBRTL(r, 6));
    }

    void setPixel(const TRecordReader &r) { m_canvas.SetPixel(pointYX(r, 10), ColorFromRef(r.U32(6))); }

    // The corner's height is at 6 and its width at 8, ahead of the box.
    void roundRect(const TRecordReader &r) { m_canvas.RoundRect(rectBRTL(r, 10), QSizeF(r.I16(8), r.I16(6))); }

    template <TArcKind Kind> void arc(const TRecordReader &r)
    {
        // The parameters are stored last first: the end point at 6, the start point at 10, the box
        // at 14. Swapping the two points would draw the complementary part of the ellipse.
        m_canvas.ArcShape(rectBRTL(r, 14), pointYX(r, 10), pointYX(r, 6), Kind);
    }

    template <void (TGdiCanvas::*Draw)(const QPolygonF &)> void poly(const TRecordReader &r)
    {
        // The row's minimum of 8 bytes covers only the count; points() checks the rest. The count
        // is signed, so a value of 0x8000 or more reads as negative and is refused there.
        if (const auto pts = points(r, 8, r.I16(6)))
            (m_canvas.*Draw)(*pts);
    }

    void polyPolygon(const TRecordReader &r)
    {
        // The layout is the number of polygons, then a point count for each, then the points of
        // all of them in one run.
        const qint64 n = r.U16(6);
        if (!r.HasItems(8, n, 2))
            return;
        // The sum is kept in 64 bits: 65535 polygons of 65535 points come to about 4.29e9, more
        // than 32 bits hold.
        qint64 total = 0;
        for (qint64 i = 0; i < n; ++i)
            total += r.U16(8 + 2 * i);
        // All points are read in one call, so that the limits apply to the record's total and not
        // to each polygon. With counts of 3 and 4, seven points are read from offset 12.
        const auto all = points(r, 8 + 2 * n, total);
        if (!all)
            return;
        std::vector<QPolygonF> list;
        list.reserve(size_t(n));
        qint64 used = 0;
        for (qint64 i = 0; i < n; ++i) {
            const qint64 k = r.U16(8 + 2 * i);
            // The slices cannot run past the points, as the same counts made up the total. Counts
            // of 3 and 4 give the slices (0, 3) and (3, 4).
            list.push_back(all->mid(used, k));
            used += k;
        }
        m_canvas.PolyPolygon(list);
    }

    void selectClipRegion(const TRecordReader &r)
    {
        // An index that holds no region removes the clip, whereas selectObject() ignores an index
        // it cannot find.
        if (const TGdiRegion *region = regionAt(r.U16(6)))
            m_canvas.SelectObject(TGdiObject(*region));
        else
            m_canvas.ResetClip();
    }

    void fillRegion(const TRecordReader &r)
    {
        // Both indices must hold their kind of object, or nothing is drawn; the selected brush
        // does not stand in for a missing one.
        if (const TGdiRegion *region = regionAt(r.U16(6)))
            if (const TGdiBrush *brush = brushAt(r.U16(8)))
                m_canvas.FillRegion(region->Path, *brush);
    }

    void frameRegion(const TRecordReader &r)
    {
        // The frame's height is stored at 10 and its width at 12, so they are swapped for QSizeF.
        if (const TGdiRegion *region = regionAt(r.U16(6)))
            if (const TGdiBrush *brush = brushAt(r.U16(8)))
                m_canvas.FrameRegion(region->Path, *brush, QSizeF(r.I16(12), r.I16(10)));
    }

    void paintRegion(const TRecordReader &r)
    {
        // This record names no brush, so the one in the current state paints.
        if (const TGdiRegion *region = regionAt(r.U16(6)))
            m_canvas.FillRegion(region->Path, st().Brush);
    }

    void invertRegion(const TRecordReader &r)
    {
        if (const TGdiRegion *region = regionAt(r.U16(6)))
            m_canvas.InvertRegion(region->Path);
    }

    void selectObject(const TRecordReader &r)
    {
        if (const TGdiObject *o = object(r.U16(6)))
            m_canvas.SelectObject(*o);
    }

    void deleteObject(const TRecordReader &r) { remove(r.U16(6)); }

    void createPen(const TRecordReader &r)
    {
        TGdiPen pen;
        pen.Style = r.U16(6);
        // The width is stored as a point, of which only the x at 8 is used. A negative width
        // counts by its magnitude.
        pen.Width = std::abs(int(r.I16(8)));
        pen.Color = ColorFromRef(r.U32(12));
        create(pen);
    }

    void createBrush(const TRecordReader &r) { create(LogBrush(r.U16(6), ColorFromRef(r.U32(8)), r.U16(12))); }

    void createPatternBrush(const TRecordReader &r)
    {
        QImage pattern;
        // The row's minimum ends before the colour usage at 8, so that word and the bitmap after
        // it are read only when the record goes beyond them.
        if (r.Size() > 10)
            pattern = DecodePackedDib(r.Sub(10, r.Size() - 10), r.U16(8)).Image;
        // A pattern that is missing or cannot be decoded still takes a slot. If it did not, each
        // later object could land one slot too low and records would select the wrong ones.
        create(PatternBrush(pattern));
    }

    void createFont(const TRecordReader &r)
    {
        TGdiFont f;
        f.Height = r.I16(6);
        f.Width = r.I16(8);
        f.Escapement = r.I16(10);
        f.Weight = r.I16(14);
        f.Italic = r.U8(16);
        f.Underline = r.U8(17);
        f.StrikeOut = r.U8(18);
        f.CharSet = r.U8(19);
        f.PitchAndFamily = r.U8(23);
        QByteArray face;
        // The name starts where the row's minimum of 24 bytes ends and may be cut short by the
        // record's end, so each byte is tested. It ends at a zero byte or after 32 bytes.
        for (qint64 i = 0; i < 32 && r.Has(24 + i, 1); ++i) {
            const char c = char(r.U8(24 + i));
            if (!c)
                break;
            face.append(c);
        }
        // A symbol font's character set applies to the text drawn with it, not to its name, so the
        // name is decoded with set 0, which is Windows-1252.
        f.FaceName = DecodeCharset(face, f.CharSet == 2 ? 0 : f.CharSet);
        create(f);
    }

    // A region record: its scans of left/right pairs, in logical units.
    void createRegion(const TRecordReader &r)
    {
        TGdiRegion region;
        // With winding fill, overlapping rectangles add up; the odd-even rule would cut holes
        // where two of them meet.
        region.Path.setFillRule(Qt::WindingFill);
        const qint64 scans = r.I16(16);
        qint64 at = 28;
        qint64 rects = 0;
        // Each scan is a count of coordinates, a top, a bottom, the left and right pairs, and the
        // count again.
        for (qint64 i = 0; i < scans && r.Has(at, 6); ++i) {
            const qint64 count = r.U16(at);
            const double top = r.I16(at + 2), bottom = r.I16(at + 4);
            const qint64 pairs = count / 2;
            // A scan that is cut off or goes over the limit ends the reading, but the region keeps
            // the scans before it and still takes its slot.
            if (!r.HasItems(at + 6, pairs, 4) || (rects += pairs) > MaxRegionRects)
                break;
            for (qint64 k = 0; k < pairs; ++k) {
                const double left = r.I16(at + 6 + 4 * k), right = r.I16(at + 8 + 4 * k);
                region.Path.addRect(QRectF(QPointF(left, top), QPointF(right, bottom)).normalized());
            }
            // Steps over the three leading words, the pairs and the repeated count: a count of 4
            // means 2 pairs, so 6 + 8 + 2 = 16 bytes.
            at += 6 + 4 * pairs + 2;
        }
        if (scans == 0) {
            // An empty scan list: the bounding rectangle stands for the region.
            const QRectF box(QPointF(r.I16(20), r.I16(22)), QPointF(r.I16(24), r.I16(26)));
            if (!box.normalized().isEmpty())
                region.Path.addRect(box.normalized());
        }
        create(region);
    }

    // Palettes, device-dependent bitmaps and their brushes: kept in their
    // slots, not drawn with.
    void createOther(const TRecordReader &) { create(TGdiOther{}); }

    void textOut(const TRecordReader &r)
    {
        const qint64 len = r.I16(6);
        if (len <= 0 || !r.Has(8, len))
            return;
        // The text is padded to whole words and its position follows. Five characters from offset
        // 8 take six bytes, which puts the y at 14 and the x at 16.
        const qint64 after = 8 + ((len + 1) & ~qint64(1));
        if (!r.Has(after, 4))
            return;
        TTextRun run;
        // The bytes are decoded by the font selected at this moment, so a font record has to be
        // played before the text that uses it.
        run.Text = DecodeCharset(
            QByteArray(reinterpret_cast<const char *>(r.Data() + 8), std::min(len, MaxTextChars)), st().Font.CharSet);
        run.Reference = pointYX(r, after);
        m_canvas.TextOut(run);
    }

    void extTextOut(const TRecordReader &r)
    {
        TTextRun run;
        run.Reference = pointYX(r, 6);
        const qint64 len = r.I16(10);
        run.Options = r.U16(12);
        qint64 at = 14;
        // The rectangle is present only with one of these flags; without them the text starts at
        // 14 already. Its corners are stored left, top, right, bottom, not reversed as in
        // rectBRTL.
        if (run.Options & (ETO_OPAQUE | ETO_CLIPPED)) {
            if (!r.Has(at, 8))
                return;
            run.Rect = QRectF(QPointF(r.I16(at), r.I16(at + 2)), QPointF(r.I16(at + 4), r.I16(at + 6)));
            at += 8;
        }
        // A length of zero goes on, unlike in textOut(), because a record with ETO_OPAQUE may do
        // no more than fill its rectangle.
        if (len < 0 || !r.Has(at, len))
            return;
        const qint64 chars = std::min(len, MaxTextChars);
        run.Text = DecodeCharset(QByteArray(reinterpret_cast<const char *>(r.Data() + at), chars), st().Font.CharSet);
        const qint64 dxAt = at + ((len + 1) & ~qint64(1));
        // The advances are optional and stored one a byte of text. They are used only where each
        // byte became one character; otherwise they would be matched with the wrong characters, so
        // the text goes without them. For three characters after a rectangle, the text is at 22
        // and the advances at 26.
        if (!IsMultiByteCharset(st().Font.CharSet) && run.Text.size() == chars && r.HasItems(dxAt, chars, 2)) {
            run.Dx.reserve(size_t(chars));
            for (qint64 i = 0; i < chars; ++i)
                run.Dx.push_back(double(r.I16(dxAt + 2 * i)));
        }
        m_canvas.TextOut(run);
    }

    // DIBBITBLT and DIBSTRETCHBLT: with a bitmap, or (one word shorter in the
    // parameters, with a reserved word) without, as pattern operations.
    template <bool Stretch> void dibBlt(const TRecordReader &r)
    {
        const qint64 words = r.Size() / 2;
        // A record without a bitmap holds exactly its parameter words and the three words of size
        // and function: 12 words (24 bytes) for DIBBITBLT, 14 words (28 bytes) for DIBSTRETCHBLT.
        // The two bytes such a record would leave for a bitmap could not hold even a bitmap's
        // header.
        const bool noBitmap = words == (Stretch ? 0x0B : 0x09) + 3;
        const quint32 rop = r.U32(6);
        QRectF src, dest;
        qint64 at = 10;
        if (Stretch) {
            const double sh = r.I16(at), sw = r.I16(at + 2), sy = r.I16(at + 4), sx = r.I16(at + 6);
            // Skips the four source words, and the reserved word where there is no bitmap. The
            // target then starts at 20 or 18, and a bitmap at 26.
            at += noBitmap ? 10 : 8;
            dest = QRectF(r.I16(at + 6), r.I16(at + 4), r.I16(at + 2), r.I16(at));
            src = QRectF(sx, sy, sw, sh);
            at += 8;
        } else {
            const double sy = r.I16(at), sx = r.I16(at + 2);
            at += noBitmap ? 6 : 4;
            dest = QRectF(r.I16(at + 6), r.I16(at + 4), r.I16(at + 2), r.I16(at));
            // This record stores no source size, so the source takes that of the target, signs
            // included.
            src = QRectF(sx, sy, dest.width(), dest.height());
            at += 8;
        }
        if (noBitmap) {
            m_canvas.StretchBlt(dest, QImage(), src, rop);
            return;
        }
        const TDib dib = DecodePackedDib(r.Sub(at, r.Size() - at), DIB_RGB_COLORS);
        if (!dib.Image.isNull())
            m_canvas.StretchBlt(dest, dib.Image, src, rop);
    }

    void stretchDib(const TRecordReader &r)
    {
        // The bitmap follows the parameters at 28 and runs to the record's end. It is decoded
        // first, so a bitmap that cannot be read leaves the target untouched.
        const TDib dib = DecodePackedDib(r.Sub(28, r.Size() - 28), r.U16(10));
        if (dib.Image.isNull())
            return;
        const QRectF dest(r.I16(26), r.I16(24), r.I16(22), r.I16(20));
        m_canvas.StretchBlt(dest, dib.Image, DibSource(dib, r.I16(18), r.I16(16), r.I16(14), r.I16(12)), r.U32(6));
    }

    void setDibToDev(const TRecordReader &r)
    {
        const TDib dib = DecodePackedDib(r.Sub(24, r.Size() - 24), r.U16(6));
        if (dib.Image.isNull())
            return;
        // One width and height serve both source and target, so the record does not scale in
        // itself. It carries no raster operation either, so a fixed one is passed.
        const double w = r.I16(18), h = r.I16(16);
        const QRectF dest(r.I16(22), r.I16(20), w, h);
        m_canvas.StretchBlt(dest, dib.Image, DibSource(dib, r.I16(14), r.I16(12), w, h), 0x00CC0020);
    }

    void patBlt(const TRecordReader &r)
    {
        const QRectF dest(r.I16(16), r.I16(14), r.I16(12), r.I16(10));
        // A null image and an empty source mark an operation without a bitmap, as in dibBlt().
        m_canvas.StretchBlt(dest, QImage(), QRectF(), r.U32(6));
    }

    // The size of a record whose function's high byte counts its parameter
    // words: the size and function fields and those words.
    static constexpr qint64 fixedSize(quint16 function) { return 6 + 2 * qint64(function >> 8); }

    // Plays one record. Escapes, palettes, flood fills, device-dependent
    // bitmaps and the rest have no row and draw nothing.
    void record(quint16 function, const TRecordReader &r)
    {
        using P = TWmfPlayer;
        using C = TGdiCanvas;
        // fixedSize() serves the rows whose function states all their parameter words. The others
        // give their minimum as a number: META_CREATEPENINDIRECT has 2 in its high byte, which
        // would make 10 bytes, yet createPen() reads up to byte 16. A handler that comes to read
        // further without a test needs a larger minimum here.
        static constexpr TRecordRow<P> rows[] = {
            {META_SETBKCOLOR, fixedSize(META_SETBKCOLOR), &P::setField<&TDcState::BkColor>},
            {META_SETBKMODE, fixedSize(META_SETBKMODE), &P::setField<&TDcState::BkMode>},
            {META_SETMAPMODE, fixedSize(META_SETMAPMODE), &P::setMapMode},
            {META_SETROP2, fixedSize(META_SETROP2), &P::setField<&TDcState::Rop2>},
            {META_SETPOLYFILLMODE, fixedSize(META_SETPOLYFILLMODE), &P::setField<&TDcState::PolyFillMode>},
            {META_SETSTRETCHBLTMODE, fixedSize(META_SETSTRETCHBLTMODE), &P::setField<&TDcState::StretchMode>},
            {META_SETTEXTALIGN, fixedSize(META_SETTEXTALIGN), &P::setField<&TDcState::TextAlign>},
            {META_SETTEXTCOLOR, fixedSize(META_SETTEXTCOLOR), &P::setField<&TDcState::TextColor>},

            {META_SETWINDOWORG, fixedSize(META_SETWINDOWORG), &P::setOrigin<true>},
            {META_SETVIEWPORTORG, fixedSize(META_SETVIEWPORTORG), &P::setOrigin<false>},
            {META_OFFSETWINDOWORG, fixedSize(META_OFFSETWINDOWORG), &P::offsetOrigin<true>},
            {META_OFFSETVIEWPORTORG, fixedSize(META_OFFSETVIEWPORTORG), &P::offsetOrigin<false>},
            {META_SETWINDOWEXT, fixedSize(META_SETWINDOWEXT), &P::setExtent<true>},
            {META_SETVIEWPORTEXT, fixedSize(META_SETVIEWPORTEXT), &P::setExtent<false>},
            {META_SCALEWINDOWEXT, fixedSize(META_SCALEWINDOWEXT), &P::scaleExtent<true>},
            {META_SCALEVIEWPORTEXT, fixedSize(META_SCALEVIEWPORTEXT), &P::scaleExtent<false>},
            {META_SAVEDC, 6, &P::saveDc},
            {META_RESTOREDC, fixedSize(META_RESTOREDC), &P::restoreDc},

            {META_MOVETO, fixedSize(META_MOVETO), &P::atPoint<&C::MoveTo>},
            {META_LINETO, fixedSize(META_LINETO), &P::atPoint<&C::LineTo>},
            {META_SETPIXEL, fixedSize(META_SETPIXEL), &P::setPixel},
            {META_RECTANGLE, fixedSize(META_RECTANGLE), &P::inBox<&C::Rectangle>},
            {META_ELLIPSE, fixedSize(META_ELLIPSE), &P::inBox<&C::Ellipse>},
            {META_ROUNDRECT, fixedSize(META_ROUNDRECT), &P::roundRect},
            {META_ARC, fixedSize(META_ARC), &P::arc<TArcKind::Arc>},
            {META_PIE, fixedSize(META_PIE), &P::arc<TArcKind::Pie>},
            {META_CHORD, fixedSize(META_CHORD), &P::arc<TArcKind::Chord>},
            {META_POLYGON, 8, &P::poly<&C::Polygon>},
            {META_POLYLINE, 8, &P::poly<&C::Polyline>},
            {META_POLYPOLYGON, 8, &P::polyPolygon},

            {META_INTERSECTCLIPRECT, fixedSize(META_INTERSECTCLIPRECT), &P::inBox<&C::IntersectClipRect>},
            {META_EXCLUDECLIPRECT, fixedSize(META_EXCLUDECLIPRECT), &P::inBox<&C::ExcludeClipRect>},
            {META_OFFSETCLIPRGN, fixedSize(META_OFFSETCLIPRGN), &P::atPoint<&C::OffsetClipRgn>},
            {META_SELECTCLIPREGION, fixedSize(META_SELECTCLIPREGION), &P::selectClipRegion},
            {META_FILLREGION, fixedSize(META_FILLREGION), &P::fillRegion},
            {META_FRAMEREGION, fixedSize(META_FRAMEREGION), &P::frameRegion},
            {META_PAINTREGION, fixedSize(META_PAINTREGION), &P::paintRegion},
            {META_INVERTREGION, fixedSize(META_INVERTREGION), &P::invertRegion},

            {META_SELECTOBJECT, fixedSize(META_SELECTOBJECT), &P::selectObject},
            {META_DELETEOBJECT, fixedSize(META_DELETEOBJECT), &P::deleteObject},
            {META_CREATEPENINDIRECT, 16, &P::createPen},
            {META_CREATEBRUSHINDIRECT, 14, &P::createBrush},
            {META_CREATEFONTINDIRECT, 24, &P::createFont},
            {META_DIBCREATEPATTERNBRUSH, 8, &P::createPatternBrush},
            {META_CREATEREGION, 8, &P::createRegion},
            {META_CREATEPALETTE, 8, &P::createOther},
            {META_CREATEPATTERNBRUSH, 8, &P::createOther},
            {META_CREATEBITMAP, 8, &P::createOther},
            {META_CREATEBITMAPINDIRECT, 8, &P::createOther},

            {META_TEXTOUT, 8, &P::textOut},
            {META_EXTTEXTOUT, 14, &P::extTextOut},

            {META_DIBBITBLT, 22, &P::dibBlt<false>},
            {META_DIBSTRETCHBLT, 26, &P::dibBlt<true>},
            // The fixed parameters and at least a byte of the bitmap.
            {META_STRETCHDIB, 29, &P::stretchDib},
            {META_SETDIBTODEV, 25, &P::setDibToDev},
            {META_PATBLT, fixedSize(META_PATBLT), &P::patBlt},
        };
        // Built at compile time and shared by all plays, so a record costs one lookup. The player
        // type and the number of rows are deduced from rows.
        static constexpr TRecordTable table(rows);
        table.Play(*this, function, r);
    }

    // Both are references, so the file's bytes and its description have to outlive the player.
    const QByteArray &m_data;
    const TMetafileInfo &m_info;
    TGdiCanvas m_canvas;
    // The index is the number by which records name an object. The table does not shrink; a
    // deleted object leaves std::monostate behind.
    std::vector<TGdiObject> m_objects;
    // Holds exactly the indices of the empty slots of m_objects. create() and remove() change both
    // together.
    std::set<quint32> m_free;
};

} // namespace

void PlayWmf(const QByteArray &data, const TMetafileInfo &info, QPainter &painter, const QRectF &target)
{
    // The player lives until the end of this statement, and its object table goes with it, so
    // nothing is carried from one play to the next.
    TWmfPlayer(data, info, painter, target).Play();
}

} // namespace kelmora::metafile
