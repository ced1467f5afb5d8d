#include "platform/metafile/WmfPlayer.h"

#include "platform/RecordReader.h"
#include "platform/metafile/Dib.h"
#include "platform/metafile/GdiCanvas.h"
#include "platform/metafile/PlayLimits.h"
#include "platform/metafile/RecordTypes.h"
#include "platform/metafile/TextCharset.h"

#include <optional>
#include <set>

namespace kelmora::metafile {

namespace {

// A rectangle stored as bottom, right, top, left (the formats' reversed
// parameter order) at offset at.
QRectF rectBRTL(const TRecordReader &r, qint64 at)
{
    return QRectF(QPointF(r.I16(at + 6), r.I16(at + 4)), QPointF(r.I16(at + 2), r.I16(at)));
}
// A point stored as y, x.
QPointF pointYX(const TRecordReader &r, qint64 at)
{
    return QPointF(r.I16(at + 2), r.I16(at));
}

class TWmfPlayer {
public:
    TWmfPlayer(const QByteArray &data, const TMetafileInfo &info, QPainter &painter, const QRectF &target)
        : m_data(data), m_info(info), m_canvas(painter, target, info.DeviceFrame, info.PixelsPerMm)
    {
        TDcState &s = m_canvas.State();
        s.MapMode = MM_ANISOTROPIC;
        s.WindowOrg = s.ViewportOrg = info.DeviceFrame.topLeft();
        const QSizeF box(info.DeviceFrame.width() ? info.DeviceFrame.width() : 1,
            info.DeviceFrame.height() ? info.DeviceFrame.height() : 1);
        s.WindowExt = s.ViewportExt = box;
        m_canvas.MappingChanged();
    }

    void Play()
    {
        const uchar *bytes = reinterpret_cast<const uchar *>(m_data.constData());
        const qint64 end = std::min<qint64>(m_info.RecordsEnd, m_data.size());
        qint64 at = m_info.RecordsBegin;
        for (qint64 n = 0; n < MaxRecords && at + 6 <= end && !m_canvas.Exhausted(); ++n) {
            const TRecordReader head(bytes + at, end - at);
            const qint64 size = qint64(head.U32(0)) * 2;
            const quint16 function = head.U16(4);
            if (size < 6 || size > end - at)
                return;
            if (function == META_EOF)
                return;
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
        if (!m_free.empty()) {
            index = *m_free.begin();
            m_free.erase(m_free.begin());
        } else if (m_objects.size() < std::min<quint32>(m_info.Handles, MaxObjects)) {
            index = quint32(m_objects.size());
            m_objects.emplace_back();
        } else {
            return;
        }
        m_objects[index] = std::move(object);
    }

    const TGdiObject *object(quint32 index) const
    {
        if (index >= m_objects.size() || std::holds_alternative<std::monostate>(m_objects[index]))
            return nullptr;
        return &m_objects[index];
    }

    void remove(quint32 index)
    {
        if (!object(index))
            return;
        m_objects[index] = std::monostate{};
        m_free.insert(index);
    }

    void select(quint32 index)
    {
        const TGdiObject *o = object(index);
        if (!o)
            return;
        m_canvas.SelectObject(*o);
    }

    std::optional<QPolygonF> points(const TRecordReader &r, qint64 at, qint64 count)
    {
        if (count < 0 || count > MaxPointsPerRecord || !r.HasItems(at, count, 4) || !m_canvas.TakePoints(count))
            return std::nullopt;
        QPolygonF poly;
        poly.reserve(count);
        for (qint64 i = 0; i < count; ++i)
            poly << QPointF(r.I16(at + 4 * i), r.I16(at + 4 * i + 2));
        return poly;
    }

    void polyPolygon(const TRecordReader &r)
    {
        const qint64 n = r.U16(6);
        if (!r.HasItems(8, n, 2))
            return;
        qint64 total = 0;
        for (qint64 i = 0; i < n; ++i)
            total += r.U16(8 + 2 * i);
        const auto all = points(r, 8 + 2 * n, total);
        if (!all)
            return;
        std::vector<QPolygonF> list;
        list.reserve(size_t(n));
        qint64 used = 0;
        for (qint64 i = 0; i < n; ++i) {
            const qint64 k = r.U16(8 + 2 * i);
            list.push_back(all->mid(used, k));
            used += k;
        }
        m_canvas.PolyPolygon(list);
    }

    void createPen(const TRecordReader &r)
    {
        TGdiPen pen;
        pen.Style = r.U16(6);
        pen.Width = std::abs(int(r.I16(8)));
        pen.Color = ColorFromRef(r.U32(12));
        create(pen);
    }

    void createBrush(const TRecordReader &r)
    {
        TGdiBrush brush;
        brush.Style = r.U16(6);
        brush.Color = ColorFromRef(r.U32(8));
        brush.Hatch = r.U16(12);
        if (brush.Style != BS_SOLID && brush.Style != BS_NULL && brush.Style != BS_HATCHED)
            brush.Style = BS_SOLID;
        create(brush);
    }

    void createPatternBrush(const TRecordReader &r)
    {
        TGdiBrush brush;
        brush.Style = BS_DIBPATTERN;
        brush.Color = Qt::black;
        if (r.Size() > 10)
            brush.Pattern = DecodePackedDib(r.Sub(10, r.Size() - 10), r.U16(8)).Image;
        create(brush);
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
        for (qint64 i = 0; i < 32 && r.Has(24 + i, 1); ++i) {
            const char c = char(r.U8(24 + i));
            if (!c)
                break;
            face.append(c);
        }
        f.FaceName = DecodeCharset(face, f.CharSet == 2 ? 0 : f.CharSet);
        create(f);
    }

    // A region record: its scans of left/right pairs, in logical units.
    void createRegion(const TRecordReader &r)
    {
        TGdiRegion region;
        region.Path.setFillRule(Qt::WindingFill);
        const qint64 scans = r.I16(16);
        qint64 at = 28;
        qint64 rects = 0;
        for (qint64 i = 0; i < scans && r.Has(at, 6); ++i) {
            const qint64 count = r.U16(at);
            const double top = r.I16(at + 2), bottom = r.I16(at + 4);
            const qint64 pairs = count / 2;
            if (!r.HasItems(at + 6, pairs, 4) || (rects += pairs) > MaxRegionRects)
                break;
            for (qint64 k = 0; k < pairs; ++k) {
                const double left = r.I16(at + 6 + 4 * k), right = r.I16(at + 8 + 4 * k);
                region.Path.addRect(QRectF(QPointF(left, top), QPointF(right, bottom)).normalized());
            }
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

    void textOut(const TRecordReader &r)
    {
        const qint64 len = r.I16(6);
        if (len <= 0 || !r.Has(8, len))
            return;
        const qint64 after = 8 + ((len + 1) & ~qint64(1));
        if (!r.Has(after, 4))
            return;
        TTextRun run;
        run.Text = DecodeCharset(
            QByteArray(reinterpret_cast<const char *>(r.Data() + 8), std::min(len, MaxTextChars)), st().Font.CharSet);
        run.Reference = pointYX(r, after);
        m_canvas.TextOut(run);
    }

    void extTextOut(const TRecordReader &r)
    {
        if (!r.Has(6, 8))
            return;
        TTextRun run;
        run.Reference = pointYX(r, 6);
        const qint64 len = r.I16(10);
        run.Options = r.U16(12);
        qint64 at = 14;
        if (run.Options & (ETO_OPAQUE | ETO_CLIPPED)) {
            if (!r.Has(at, 8))
                return;
            run.Rect = QRectF(QPointF(r.I16(at), r.I16(at + 2)), QPointF(r.I16(at + 4), r.I16(at + 6)));
            at += 8;
        }
        if (len < 0 || !r.Has(at, len))
            return;
        const qint64 chars = std::min(len, MaxTextChars);
        run.Text = DecodeCharset(QByteArray(reinterpret_cast<const char *>(r.Data() + at), chars), st().Font.CharSet);
        const qint64 dxAt = at + ((len + 1) & ~qint64(1));
        if (!IsMultiByteCharset(st().Font.CharSet) && run.Text.size() == chars && r.HasItems(dxAt, chars, 2)) {
            run.Dx.reserve(size_t(chars));
            for (qint64 i = 0; i < chars; ++i)
                run.Dx.push_back(double(r.I16(dxAt + 2 * i)));
        }
        m_canvas.TextOut(run);
    }

    // DIBBITBLT and DIBSTRETCHBLT: with a bitmap, or (one word shorter in the
    // parameters, with a reserved word) without, as pattern operations.
    void dibBlt(const TRecordReader &r, bool stretch)
    {
        const qint64 words = r.Size() / 2;
        const bool noBitmap = words == (stretch ? 0x0B : 0x09) + 3;
        const quint32 rop = r.U32(6);
        QRectF src, dest;
        qint64 at = 10;
        if (stretch) {
            const double sh = r.I16(at), sw = r.I16(at + 2), sy = r.I16(at + 4), sx = r.I16(at + 6);
            at += noBitmap ? 10 : 8;
            dest = QRectF(r.I16(at + 6), r.I16(at + 4), r.I16(at + 2), r.I16(at));
            src = QRectF(sx, sy, sw, sh);
            at += 8;
        } else {
            const double sy = r.I16(at), sx = r.I16(at + 2);
            at += noBitmap ? 6 : 4;
            dest = QRectF(r.I16(at + 6), r.I16(at + 4), r.I16(at + 2), r.I16(at));
            src = QRectF(sx, sy, dest.width(), dest.height());
            at += 8;
        }
        if (noBitmap) {
            m_canvas.StretchBlt(dest, QImage(), src, rop);
            return;
        }
        if (!r.Has(at, 0))
            return;
        const TDib dib = DecodePackedDib(r.Sub(at, r.Size() - at), DIB_RGB_COLORS);
        if (!dib.Image.isNull())
            m_canvas.StretchBlt(dest, dib.Image, src, rop);
    }

    void stretchDib(const TRecordReader &r)
    {
        if (r.Size() <= 28)
            return;
        const TDib dib = DecodePackedDib(r.Sub(28, r.Size() - 28), r.U16(10));
        if (dib.Image.isNull())
            return;
        const QRectF dest(r.I16(26), r.I16(24), r.I16(22), r.I16(20));
        m_canvas.StretchBlt(dest, dib.Image, DibSource(dib, r.I16(18), r.I16(16), r.I16(14), r.I16(12)), r.U32(6));
    }

    void setDibToDev(const TRecordReader &r)
    {
        if (r.Size() <= 24)
            return;
        const TDib dib = DecodePackedDib(r.Sub(24, r.Size() - 24), r.U16(6));
        if (dib.Image.isNull())
            return;
        const double w = r.I16(18), h = r.I16(16);
        const QRectF dest(r.I16(22), r.I16(20), w, h);
        m_canvas.StretchBlt(dest, dib.Image, DibSource(dib, r.I16(14), r.I16(12), w, h), 0x00CC0020);
    }

    void patBlt(const TRecordReader &r)
    {
        const QRectF dest(r.I16(16), r.I16(14), r.I16(12), r.I16(10));
        m_canvas.StretchBlt(dest, QImage(), QRectF(), r.U32(6));
    }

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

    void setExtent(bool window, const TRecordReader &r)
    {
        const double y = r.I16(6), x = r.I16(8);
        m_canvas.SetExtent(window, x, y);
    }

    void scaleExtent(bool window, const TRecordReader &r)
    {
        const double yDen = r.I16(6), yNum = r.I16(8), xDen = r.I16(10), xNum = r.I16(12);
        m_canvas.ScaleExtent(window, xNum, xDen, yNum, yDen);
    }

    // The parameter words a record needs before it can be played.
    static qint64 minimumSize(quint16 function)
    {
        switch (function) {
        case META_SAVEDC:
            return 6;
        case META_POLYGON:
        case META_POLYLINE:
        case META_POLYPOLYGON:
        case META_TEXTOUT:
        case META_EXTTEXTOUT:
        case META_DIBCREATEPATTERNBRUSH:
        case META_CREATEREGION:
        case META_CREATEPALETTE:
        case META_CREATEPATTERNBRUSH:
        case META_CREATEBITMAP:
        case META_CREATEBITMAPINDIRECT:
        case META_ESCAPE:
            return 8;
        case META_CREATEPENINDIRECT:
            return 16;
        case META_CREATEBRUSHINDIRECT:
            return 14;
        case META_CREATEFONTINDIRECT:
            return 24;
        case META_DIBBITBLT:
            return 22;
        case META_DIBSTRETCHBLT:
            return 26;
        case META_STRETCHDIB:
            return 28;
        case META_SETDIBTODEV:
            return 24;
        default:
            // Fixed records carry (function >> 8) parameter words.
            return 6 + 2 * qint64(function >> 8);
        }
    }

    void record(quint16 function, const TRecordReader &r)
    {
        if (r.Size() < minimumSize(function))
            return;
        switch (function) {
        case META_SETBKCOLOR:
            st().BkColor = ColorFromRef(r.U32(6));
            break;
        case META_SETBKMODE:
            st().BkMode = r.U16(6);
            break;
        case META_SETMAPMODE:
            SetMapMode(st(), r.U16(6), m_canvas.PixelsPerMm());
            m_canvas.MappingChanged();
            break;
        case META_SETROP2:
            st().Rop2 = r.U16(6);
            break;
        case META_SETPOLYFILLMODE:
            st().PolyFillMode = r.U16(6);
            break;
        case META_SETSTRETCHBLTMODE:
            st().StretchMode = r.U16(6);
            break;
        case META_SETTEXTALIGN:
            st().TextAlign = r.U16(6);
            break;
        case META_SETTEXTCOLOR:
            st().TextColor = ColorFromRef(r.U32(6));
            break;
        case META_SETWINDOWORG:
            st().WindowOrg = pointYX(r, 6);
            m_canvas.MappingChanged();
            break;
        case META_SETVIEWPORTORG:
            st().ViewportOrg = pointYX(r, 6);
            m_canvas.MappingChanged();
            break;
        case META_OFFSETWINDOWORG:
            st().WindowOrg += pointYX(r, 6);
            m_canvas.MappingChanged();
            break;
        case META_OFFSETVIEWPORTORG:
            st().ViewportOrg += pointYX(r, 6);
            m_canvas.MappingChanged();
            break;
        case META_SETWINDOWEXT:
        case META_SETVIEWPORTEXT:
            setExtent(function == META_SETWINDOWEXT, r);
            break;
        case META_SCALEWINDOWEXT:
        case META_SCALEVIEWPORTEXT:
            scaleExtent(function == META_SCALEWINDOWEXT, r);
            break;
        case META_SAVEDC:
            m_canvas.SaveDC();
            break;
        case META_RESTOREDC:
            m_canvas.RestoreDC(r.I16(6));
            break;
        case META_MOVETO:
            m_canvas.MoveTo(pointYX(r, 6));
            break;
        case META_LINETO:
            m_canvas.LineTo(pointYX(r, 6));
            break;
        case META_SETPIXEL:
            m_canvas.SetPixel(pointYX(r, 10), ColorFromRef(r.U32(6)));
            break;
        case META_RECTANGLE:
            m_canvas.Rectangle(rectBRTL(r, 6));
            break;
        case META_ELLIPSE:
            m_canvas.Ellipse(rectBRTL(r, 6));
            break;
        case META_ROUNDRECT:
            m_canvas.RoundRect(rectBRTL(r, 10), QSizeF(r.I16(8), r.I16(6)));
            break;
        case META_ARC:
        case META_PIE:
        case META_CHORD: {
            const TArcKind kind
                = function == META_ARC ? TArcKind::Arc : (function == META_PIE ? TArcKind::Pie : TArcKind::Chord);
            m_canvas.ArcShape(rectBRTL(r, 14), pointYX(r, 10), pointYX(r, 6), kind);
            break;
        }
        case META_POLYGON:
        case META_POLYLINE:
            if (const auto pts = points(r, 8, r.I16(6))) {
                if (function == META_POLYGON)
                    m_canvas.Polygon(*pts);
                else
                    m_canvas.Polyline(*pts);
            }
            break;
        case META_POLYPOLYGON:
            polyPolygon(r);
            break;
        case META_INTERSECTCLIPRECT:
            m_canvas.IntersectClipRect(rectBRTL(r, 6));
            break;
        case META_EXCLUDECLIPRECT:
            m_canvas.ExcludeClipRect(rectBRTL(r, 6));
            break;
        case META_OFFSETCLIPRGN:
            m_canvas.OffsetClipRgn(pointYX(r, 6));
            break;
        case META_SELECTCLIPREGION: {
            const quint16 index = r.U16(6);
            if (const TGdiRegion *region = regionAt(index))
                m_canvas.SelectObject(TGdiObject(*region));
            else
                m_canvas.ResetClip();
            break;
        }
        case META_FILLREGION:
            if (const TGdiRegion *region = regionAt(r.U16(6)))
                if (const TGdiBrush *brush = brushAt(r.U16(8)))
                    m_canvas.FillRegion(region->Path, *brush);
            break;
        case META_FRAMEREGION:
            if (const TGdiRegion *region = regionAt(r.U16(6)))
                if (const TGdiBrush *brush = brushAt(r.U16(8)))
                    m_canvas.FrameRegion(region->Path, *brush, QSizeF(r.I16(12), r.I16(10)));
            break;
        case META_PAINTREGION:
            if (const TGdiRegion *region = regionAt(r.U16(6)))
                m_canvas.FillRegion(region->Path, st().Brush);
            break;
        case META_INVERTREGION:
            if (const TGdiRegion *region = regionAt(r.U16(6)))
                m_canvas.InvertRegion(region->Path);
            break;
        case META_SELECTOBJECT:
            select(r.U16(6));
            break;
        case META_DELETEOBJECT:
            remove(r.U16(6));
            break;
        case META_CREATEPENINDIRECT:
            createPen(r);
            break;
        case META_CREATEBRUSHINDIRECT:
            createBrush(r);
            break;
        case META_CREATEFONTINDIRECT:
            createFont(r);
            break;
        case META_DIBCREATEPATTERNBRUSH:
            createPatternBrush(r);
            break;
        case META_CREATEREGION:
            createRegion(r);
            break;
        case META_CREATEPALETTE:
        case META_CREATEPATTERNBRUSH:
        case META_CREATEBITMAP:
        case META_CREATEBITMAPINDIRECT:
            create(TGdiOther{});
            break;
        case META_TEXTOUT:
            textOut(r);
            break;
        case META_EXTTEXTOUT:
            extTextOut(r);
            break;
        case META_DIBBITBLT:
        case META_DIBSTRETCHBLT:
            dibBlt(r, function == META_DIBSTRETCHBLT);
            break;
        case META_STRETCHDIB:
            stretchDib(r);
            break;
        case META_SETDIBTODEV:
            setDibToDev(r);
            break;
        case META_PATBLT:
            patBlt(r);
            break;
        default:
            // Escapes, palettes, flood fills, device-dependent bitmaps and the
            // rest draw nothing here.
            break;
        }
    }

    const QByteArray &m_data;
    const TMetafileInfo &m_info;
    TGdiCanvas m_canvas;
    std::vector<TGdiObject> m_objects;
    std::set<quint32> m_free;
};

} // namespace

void PlayWmf(const QByteArray &data, const TMetafileInfo &info, QPainter &painter, const QRectF &target)
{
    TWmfPlayer(data, info, painter, target).Play();
}

} // namespace kelmora::metafile
