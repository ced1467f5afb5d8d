#include "platform/metafile/EmfPlayer.h"

#include "platform/RecordReader.h"
#include "platform/metafile/Dib.h"
#include "platform/metafile/GdiCanvas.h"
#include "platform/metafile/PlayLimits.h"
#include "platform/metafile/RecordTypes.h"
#include "platform/metafile/TextCharset.h"

#include <cmath>
#include <optional>

namespace kelmora::metafile {

namespace {

enum : quint32 { MWT_IDENTITY = 1, MWT_LEFTMULTIPLY = 2, MWT_RIGHTMULTIPLY = 3, MWT_SET = 4 };

QPointF pointL(const TRecordReader &r, qint64 at)
{
    return QPointF(r.I32(at), r.I32(at + 4));
}
QRectF rectL(const TRecordReader &r, qint64 at)
{
    return QRectF(QPointF(r.I32(at), r.I32(at + 4)), QPointF(r.I32(at + 8), r.I32(at + 12)));
}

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
    const qint64 headerSize = rgn.U32(0);
    const qint64 count = rgn.U32(8);
    if (headerSize < 32 || count > MaxRegionRects || !rgn.HasItems(headerSize, count, 16))
        return std::nullopt;
    QPainterPath path;
    path.setFillRule(Qt::WindingFill);
    for (qint64 i = 0; i < count; ++i)
        path.addRect(rectL(rgn, headerSize + 16 * i).normalized());
    isRect = count == 1;
    return path;
}

// The fixed part of a record, which must be there for the record to be played.
qint64 minimumSize(quint32 type)
{
    switch (type) {
    case EMR_POLYBEZIER:
    case EMR_POLYGON:
    case EMR_POLYLINE:
    case EMR_POLYBEZIERTO:
    case EMR_POLYLINETO:
    case EMR_POLYBEZIER16:
    case EMR_POLYGON16:
    case EMR_POLYLINE16:
    case EMR_POLYBEZIERTO16:
    case EMR_POLYLINETO16:
    case EMR_POLYDRAW:
    case EMR_POLYDRAW16:
        return 28;
    case EMR_POLYPOLYLINE:
    case EMR_POLYPOLYGON:
    case EMR_POLYPOLYLINE16:
    case EMR_POLYPOLYGON16:
        return 32;
    case EMR_SETWINDOWEXTEX:
    case EMR_SETWINDOWORGEX:
    case EMR_SETVIEWPORTEXTEX:
    case EMR_SETVIEWPORTORGEX:
    case EMR_MOVETOEX:
    case EMR_LINETO:
    case EMR_OFFSETCLIPRGN:
    case EMR_EXTSELECTCLIPRGN:
        return 16;
    case EMR_SETPIXELV:
        return 20;
    case EMR_SCALEVIEWPORTEXTEX:
    case EMR_SCALEWINDOWEXTEX:
    case EMR_ELLIPSE:
    case EMR_RECTANGLE:
    case EMR_INTERSECTCLIPRECT:
    case EMR_EXCLUDECLIPRECT:
        return 24;
    case EMR_SETWORLDTRANSFORM:
    case EMR_ROUNDRECT:
        return 32;
    case EMR_MODIFYWORLDTRANSFORM:
        return 36;
    case EMR_ARC:
    case EMR_ARCTO:
    case EMR_CHORD:
    case EMR_PIE:
        return 40;
    case EMR_ANGLEARC:
    case EMR_INVERTRGN:
    case EMR_PAINTRGN:
        return 28;
    case EMR_FILLRGN:
        return 32;
    case EMR_FRAMERGN:
        return 40;
    case EMR_SETMAPMODE:
    case EMR_SETBKMODE:
    case EMR_SETPOLYFILLMODE:
    case EMR_SETROP2:
    case EMR_SETSTRETCHBLTMODE:
    case EMR_SETTEXTALIGN:
    case EMR_SETTEXTCOLOR:
    case EMR_SETBKCOLOR:
    case EMR_SETARCDIRECTION:
    case EMR_SETMITERLIMIT:
    case EMR_RESTOREDC:
    case EMR_SELECTOBJECT:
    case EMR_DELETEOBJECT:
    case EMR_SELECTCLIPPATH:
    case EMR_CREATEPALETTE:
    case EMR_CREATECOLORSPACE:
    case EMR_CREATECOLORSPACEW:
        return 12;
    default:
        return 8;
    }
}

class TEmfPlayer {
public:
    TEmfPlayer(const QByteArray &data, const TMetafileInfo &info, QPainter &painter, const QRectF &target)
        : m_data(data), m_info(info), m_canvas(painter, target, info.DeviceFrame, info.PixelsPerMm)
    { }

    void Play()
    {
        const uchar *bytes = reinterpret_cast<const uchar *>(m_data.constData());
        const qint64 end = std::min<qint64>(m_info.RecordsEnd, m_data.size());
        qint64 at = m_info.RecordsBegin;
        for (qint64 n = 0; n < MaxRecords && at + 8 <= end && !m_canvas.Exhausted(); ++n) {
            const TRecordReader head(bytes + at, end - at);
            const quint32 type = head.U32(0);
            const qint64 size = head.U32(4);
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
    TDcState &st() { return m_canvas.State(); }

    // The slot of a created object, or null when the index is outside the
    // table the header asked for.
    TGdiObject *slot(quint32 index)
    {
        if (index == 0 || index >= m_info.Handles || index >= MaxObjects)
            return nullptr;
        if (index >= m_objects.size())
            m_objects.resize(size_t(index) + 1);
        return &m_objects[index];
    }

    void select(quint32 index)
    {
        TGdiObject object;
        if (index & 0x80000000u) {
            object = StockObject(index & 0x7FFFFFFFu);
        } else {
            if (index == 0 || index >= m_objects.size())
                return;
            object = m_objects[index];
        }
        m_canvas.SelectObject(object);
    }

    // count points of 4 (16-bit) or 8 bytes at offset at.
    std::optional<QPolygonF> points(const TRecordReader &r, qint64 at, qint64 count, bool small)
    {
        const int item = small ? 4 : 8;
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

    void poly(quint32 type, const TRecordReader &r, bool small)
    {
        const auto pts = points(r, 28, r.U32(24), small);
        if (!pts)
            return;
        switch (type) {
        case EMR_POLYBEZIER:
        case EMR_POLYBEZIER16:
            m_canvas.PolyBezier(*pts);
            break;
        case EMR_POLYGON:
        case EMR_POLYGON16:
            m_canvas.Polygon(*pts);
            break;
        case EMR_POLYLINE:
        case EMR_POLYLINE16:
            m_canvas.Polyline(*pts);
            break;
        case EMR_POLYBEZIERTO:
        case EMR_POLYBEZIERTO16:
            m_canvas.PolyBezierTo(*pts);
            break;
        default:
            m_canvas.PolylineTo(*pts);
            break;
        }
    }

    void polyPoly(const TRecordReader &r, bool small, bool polygons)
    {
        const qint64 nPolys = r.U32(24), total = r.U32(28);
        if (nPolys > MaxPointsPerRecord || !r.HasItems(32, nPolys, 4))
            return;
        const auto all = points(r, 32 + 4 * nPolys, total, small);
        if (!all)
            return;
        std::vector<QPolygonF> list;
        list.reserve(size_t(nPolys));
        qint64 used = 0;
        for (qint64 i = 0; i < nPolys; ++i) {
            const qint64 n = r.U32(32 + 4 * i);
            if (n > total - used)
                return;
            list.push_back(all->mid(used, n));
            used += n;
        }
        if (polygons)
            m_canvas.PolyPolygon(list);
        else
            m_canvas.PolyPolyline(list);
    }

    void polyDraw(const TRecordReader &r, bool small)
    {
        const qint64 count = r.U32(24);
        const auto pts = points(r, 28, count, small);
        if (!pts || !r.HasItems(28 + count * (small ? 4 : 8), count, 1))
            return;
        const qint64 typesAt = 28 + count * (small ? 4 : 8);
        for (qint64 i = 0; i < count; ++i) {
            const quint8 t = r.U8(typesAt + i);
            const QPointF p = (*pts)[i];
            switch (t & ~1) {
            case 6: // PT_MOVETO
                m_canvas.MoveTo(p);
                break;
            case 2: // PT_LINETO
                m_canvas.LineTo(p);
                break;
            case 4: // PT_BEZIERTO, three points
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

    void createPen(const TRecordReader &r)
    {
        TGdiObject *s = slot(r.U32(8));
        if (!s || !r.Has(0, 28))
            return;
        TGdiPen pen;
        pen.Style = r.U32(12);
        pen.Width = std::fabs(double(r.I32(16)));
        pen.Color = ColorFromRef(r.U32(24));
        *s = pen;
    }

    void extCreatePen(const TRecordReader &r)
    {
        TGdiObject *s = slot(r.U32(8));
        if (!s || !r.Has(0, 52))
            return;
        TGdiPen pen;
        pen.Extended = true;
        pen.Style = r.U32(28);
        pen.Width = double(r.U32(32));
        if (r.U32(36) == BS_NULL)
            pen.Style = (pen.Style & ~PS_STYLE_MASK) | PS_NULL;
        pen.Color = ColorFromRef(r.U32(40));
        const qint64 entries = r.U32(48);
        if ((pen.Style & PS_STYLE_MASK) == PS_USERSTYLE && entries <= 16 && r.HasItems(52, entries, 4))
            for (qint64 i = 0; i < entries; ++i)
                pen.UserDashes.push_back(double(r.U32(52 + 4 * i)));
        *s = pen;
    }

    void createBrush(const TRecordReader &r)
    {
        TGdiObject *s = slot(r.U32(8));
        if (!s || !r.Has(0, 24))
            return;
        TGdiBrush brush;
        brush.Style = r.U32(12);
        brush.Color = ColorFromRef(r.U32(16));
        brush.Hatch = r.U32(20);
        if (brush.Style != BS_SOLID && brush.Style != BS_NULL && brush.Style != BS_HATCHED)
            brush.Style = BS_SOLID;
        *s = brush;
    }

    TDib dibAt(const TRecordReader &r, qint64 offBmi, qint64 cbBmi, qint64 offBits, qint64 cbBits, quint32 usage)
    {
        if (!cbBmi || !r.Has(offBmi, cbBmi) || !r.Has(offBits, cbBits))
            return {};
        return DecodeDib(r.Sub(offBmi, cbBmi), r.Sub(offBits, cbBits), usage);
    }

    void createPatternBrush(const TRecordReader &r)
    {
        TGdiObject *s = slot(r.U32(8));
        if (!s || !r.Has(0, 32))
            return;
        TGdiBrush brush;
        brush.Style = BS_DIBPATTERN;
        brush.Pattern = dibAt(r, r.U32(16), r.U32(20), r.U32(24), r.U32(28), r.U32(12)).Image;
        brush.Color = Qt::black;
        *s = brush;
    }

    void createFont(const TRecordReader &r)
    {
        TGdiObject *s = slot(r.U32(8));
        if (!s || !r.Has(0, 40))
            return;
        TGdiFont f;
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
        for (qint64 i = 0; i < 32 && r.Has(40 + 2 * i, 2); ++i) {
            const quint16 c = r.U16(40 + 2 * i);
            if (!c)
                break;
            face.append(QChar(c));
        }
        f.FaceName = face;
        *s = f;
    }

    void extTextOut(const TRecordReader &r, bool wide)
    {
        if (!r.Has(0, 76))
            return;
        TTextRun run;
        run.Reference = pointL(r, 36);
        const qint64 chars = std::min<qint64>(r.U32(44), MaxTextChars);
        const qint64 offString = r.U32(48);
        run.Options = r.U32(52);
        run.Rect = rectL(r, 56);
        const qint64 offDx = r.U32(72);
        if (wide) {
            if (!r.HasItems(offString, chars, 2))
                return;
            run.Text.reserve(chars);
            for (qint64 i = 0; i < chars; ++i)
                run.Text.append(QChar(r.U16(offString + 2 * i)));
        } else {
            if (!r.Has(offString, chars))
                return;
            run.Text = DecodeCharset(
                QByteArray(reinterpret_cast<const char *>(r.Data() + offString), chars), st().Font.CharSet);
        }
        const qint64 step = (run.Options & ETO_PDY) ? 8 : 4;
        const bool perUnit = wide || !IsMultiByteCharset(st().Font.CharSet);
        if (offDx && perUnit && run.Text.size() == chars && r.HasItems(offDx, chars, step)) {
            run.Dx.reserve(size_t(chars));
            for (qint64 i = 0; i < chars; ++i)
                run.Dx.push_back(double(r.I32(offDx + step * i)));
        }
        m_canvas.TextOut(run);
    }

    void smallTextOut(const TRecordReader &r)
    {
        if (!r.Has(0, 36))
            return;
        TTextRun run;
        run.Reference = pointL(r, 8);
        const qint64 chars = std::min<qint64>(r.U32(16), MaxTextChars);
        run.Options = r.U32(20);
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
        m_canvas.TextOut(run);
    }

    // The source rectangle of a blit in the source bitmap's pixels.
    static QRectF sourceRect(const TRecordReader &r, qint64 xformAtOffset, const QRectF &src)
    {
        const auto x = xformAt(r, xformAtOffset);
        if (!x || !x->isInvertible())
            return src;
        return x->mapRect(src);
    }

    void bitBlt(const TRecordReader &r, bool stretch)
    {
        if (!r.Has(0, stretch ? 108 : 100))
            return;
        const QRectF dest(r.I32(24), r.I32(28), r.I32(32), r.I32(36));
        const quint32 rop = r.U32(40);
        const TDib dib = dibAt(r, r.U32(84), r.U32(88), r.U32(92), r.U32(96), r.U32(80));
        QRectF src(r.I32(44), r.I32(48), dest.width(), dest.height());
        if (stretch)
            src.setSize(QSizeF(r.I32(100), r.I32(104)));
        m_canvas.StretchBlt(dest, dib.Image, sourceRect(r, 52, src), rop);
    }

    void stretchDiBits(const TRecordReader &r)
    {
        if (!r.Has(0, 80))
            return;
        const TDib dib = dibAt(r, r.U32(48), r.U32(52), r.U32(56), r.U32(60), r.U32(64));
        if (dib.Image.isNull())
            return;
        const QRectF dest(r.I32(24), r.I32(28), r.I32(72), r.I32(76));
        m_canvas.StretchBlt(dest, dib.Image, DibSource(dib, r.I32(32), r.I32(36), r.I32(40), r.I32(44)), r.U32(68));
    }

    void setDiBitsToDevice(const TRecordReader &r)
    {
        if (!r.Has(0, 76))
            return;
        const TDib dib = dibAt(r, r.U32(48), r.U32(52), r.U32(56), r.U32(60), r.U32(64));
        if (dib.Image.isNull())
            return;
        const double w = r.I32(40), h = r.I32(44);
        const QRectF dest(r.I32(24), r.I32(28), w, h);
        m_canvas.StretchBlt(dest, dib.Image, DibSource(dib, r.I32(32), r.I32(36), w, h), 0x00CC0020);
    }

    void alphaBlend(const TRecordReader &r, bool transparent)
    {
        if (!r.Has(0, 108))
            return;
        const TDib dib = dibAt(r, r.U32(84), r.U32(88), r.U32(92), r.U32(96), r.U32(80));
        if (dib.Image.isNull())
            return;
        const QRectF dest(r.I32(24), r.I32(28), r.I32(32), r.I32(36));
        const QRectF src = sourceRect(r, 52, QRectF(r.I32(44), r.I32(48), r.I32(100), r.I32(104)));
        if (transparent) {
            // Pixels of the transparent colour are left out.
            const QRgb key = ColorFromRef(r.U32(40)).rgb() | 0xFF000000u;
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
        const QImage &img = perPixel && !dib.Alpha.isNull() ? dib.Alpha : dib.Image;
        m_canvas.AlphaBlend(dest, img, src, r.U8(42));
    }

    void gradientFill(const TRecordReader &r)
    {
        if (!r.Has(0, 36))
            return;
        const qint64 nVer = r.U32(24), nItems = r.U32(28);
        const quint32 mode = r.U32(32);
        if (nVer > MaxGradientItems || nItems > MaxGradientItems || !r.HasItems(36, nVer, 16))
            return;
        std::vector<TGradientVertex> v;
        v.reserve(size_t(nVer));
        for (qint64 i = 0; i < nVer; ++i) {
            const qint64 o = 36 + 16 * i;
            v.push_back(
                {QPointF(r.I32(o), r.I32(o + 4)), QColor(r.U16(o + 8) >> 8, r.U16(o + 10) >> 8, r.U16(o + 12) >> 8)});
        }
        const qint64 itemsAt = 36 + 16 * nVer;
        const qint64 itemSize = mode == 2 ? 12 : 8;
        if (!r.HasItems(itemsAt, nItems, itemSize))
            return;
        for (qint64 i = 0; i < nItems; ++i) {
            const qint64 o = itemsAt + itemSize * i;
            const quint32 a = r.U32(o), b = r.U32(o + 4);
            if (a >= v.size() || b >= v.size())
                continue;
            if (mode == 2) {
                const quint32 c = r.U32(o + 8);
                if (c < v.size())
                    m_canvas.GradientFillTriangle(v[a], v[b], v[c]);
            } else if (mode == 0 || mode == 1) {
                m_canvas.GradientFillRect(v[a], v[b], mode == 1);
            }
        }
    }

    // A region record's brush (ihBrush) as a brush.
    std::optional<TGdiBrush> brushAt(quint32 index)
    {
        TGdiObject object;
        if (index & 0x80000000u)
            object = StockObject(index & 0x7FFFFFFFu);
        else if (index && index < m_objects.size())
            object = m_objects[index];
        if (auto *b = std::get_if<TGdiBrush>(&object))
            return *b;
        return std::nullopt;
    }

    void setExtent(bool window, const TRecordReader &r)
    {
        const double x = r.I32(8), y = r.I32(12);
        m_canvas.SetExtent(window, x, y);
    }

    void scaleExtent(bool window, const TRecordReader &r)
    {
        const double xNum = r.I32(8), xDen = r.I32(12), yNum = r.I32(16), yDen = r.I32(20);
        m_canvas.ScaleExtent(window, xNum, xDen, yNum, yDen);
    }

    void record(quint32 type, const TRecordReader &r)
    {
        if (r.Size() < minimumSize(type))
            return;
        switch (type) {
        case EMR_POLYBEZIER:
        case EMR_POLYGON:
        case EMR_POLYLINE:
        case EMR_POLYBEZIERTO:
        case EMR_POLYLINETO:
            poly(type, r, false);
            break;
        case EMR_POLYBEZIER16:
        case EMR_POLYGON16:
        case EMR_POLYLINE16:
        case EMR_POLYBEZIERTO16:
        case EMR_POLYLINETO16:
            poly(type, r, true);
            break;
        case EMR_POLYPOLYLINE:
        case EMR_POLYPOLYGON:
            polyPoly(r, false, type == EMR_POLYPOLYGON);
            break;
        case EMR_POLYPOLYLINE16:
        case EMR_POLYPOLYGON16:
            polyPoly(r, true, type == EMR_POLYPOLYGON16);
            break;
        case EMR_POLYDRAW:
        case EMR_POLYDRAW16:
            polyDraw(r, type == EMR_POLYDRAW16);
            break;
        case EMR_SETWINDOWEXTEX:
        case EMR_SETVIEWPORTEXTEX:
            setExtent(type == EMR_SETWINDOWEXTEX, r);
            break;
        case EMR_SETWINDOWORGEX:
            st().WindowOrg = pointL(r, 8);
            m_canvas.MappingChanged();
            break;
        case EMR_SETVIEWPORTORGEX:
            st().ViewportOrg = pointL(r, 8);
            m_canvas.MappingChanged();
            break;
        case EMR_SCALEVIEWPORTEXTEX:
        case EMR_SCALEWINDOWEXTEX:
            scaleExtent(type == EMR_SCALEWINDOWEXTEX, r);
            break;
        case EMR_SETMAPMODE:
            SetMapMode(st(), int(r.U32(8)), m_canvas.PixelsPerMm());
            m_canvas.MappingChanged();
            break;
        case EMR_SETWORLDTRANSFORM:
            if (const auto x = xformAt(r, 8); x && r.Has(8, 24)) {
                st().World = *x;
                m_canvas.MappingChanged();
            }
            break;
        case EMR_MODIFYWORLDTRANSFORM: {
            if (!r.Has(8, 28))
                break;
            const auto x = xformAt(r, 8);
            const quint32 mode = r.U32(32);
            QTransform world = st().World;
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
            break;
        }
        case EMR_SAVEDC:
            m_canvas.SaveDC();
            break;
        case EMR_RESTOREDC:
            m_canvas.RestoreDC(r.I32(8));
            break;
        case EMR_SETBKMODE:
            st().BkMode = int(r.U32(8));
            break;
        case EMR_SETPOLYFILLMODE:
            st().PolyFillMode = int(r.U32(8));
            break;
        case EMR_SETROP2:
            st().Rop2 = int(r.U32(8));
            break;
        case EMR_SETSTRETCHBLTMODE:
            st().StretchMode = int(r.U32(8));
            break;
        case EMR_SETTEXTALIGN:
            st().TextAlign = r.U32(8);
            break;
        case EMR_SETTEXTCOLOR:
            st().TextColor = ColorFromRef(r.U32(8));
            break;
        case EMR_SETBKCOLOR:
            st().BkColor = ColorFromRef(r.U32(8));
            break;
        case EMR_SETARCDIRECTION:
            st().ArcClockwise = r.U32(8) == 2;
            break;
        case EMR_SETMITERLIMIT: {
            // Written as an integer by the format's description, as a float
            // by the system's recorder.
            const quint32 raw = r.U32(8);
            const double limit = raw < 0x10000 ? double(raw) : double(r.F32(8));
            if (std::isfinite(limit) && limit >= 1)
                st().MiterLimit = std::min(limit, 1e4);
            break;
        }
        case EMR_MOVETOEX:
            m_canvas.MoveTo(pointL(r, 8));
            break;
        case EMR_LINETO:
            m_canvas.LineTo(pointL(r, 8));
            break;
        case EMR_SETPIXELV:
            m_canvas.SetPixel(pointL(r, 8), ColorFromRef(r.U32(16)));
            break;
        case EMR_ELLIPSE:
            m_canvas.Ellipse(rectL(r, 8));
            break;
        case EMR_RECTANGLE:
            m_canvas.Rectangle(rectL(r, 8));
            break;
        case EMR_ROUNDRECT:
            m_canvas.RoundRect(rectL(r, 8), QSizeF(r.I32(24), r.I32(28)));
            break;
        case EMR_ARC:
            m_canvas.ArcShape(rectL(r, 8), pointL(r, 24), pointL(r, 32), TArcKind::Arc);
            break;
        case EMR_ARCTO:
            m_canvas.ArcShape(rectL(r, 8), pointL(r, 24), pointL(r, 32), TArcKind::ArcTo);
            break;
        case EMR_CHORD:
            m_canvas.ArcShape(rectL(r, 8), pointL(r, 24), pointL(r, 32), TArcKind::Chord);
            break;
        case EMR_PIE:
            m_canvas.ArcShape(rectL(r, 8), pointL(r, 24), pointL(r, 32), TArcKind::Pie);
            break;
        case EMR_ANGLEARC:
            m_canvas.AngleArc(pointL(r, 8), double(r.U32(16)), r.F32(20), r.F32(24));
            break;
        case EMR_SELECTOBJECT:
            select(r.U32(8));
            break;
        case EMR_DELETEOBJECT: {
            const quint32 index = r.U32(8);
            if (index && index < m_objects.size())
                m_objects[index] = std::monostate{};
            break;
        }
        case EMR_CREATEPEN:
            createPen(r);
            break;
        case EMR_EXTCREATEPEN:
            extCreatePen(r);
            break;
        case EMR_CREATEBRUSHINDIRECT:
            createBrush(r);
            break;
        case EMR_CREATEDIBPATTERNBRUSHPT:
        case EMR_CREATEMONOBRUSH:
            createPatternBrush(r);
            break;
        case EMR_EXTCREATEFONTINDIRECTW:
            createFont(r);
            break;
        case EMR_CREATEPALETTE:
        case EMR_CREATECOLORSPACE:
        case EMR_CREATECOLORSPACEW:
            if (TGdiObject *s = slot(r.U32(8)))
                *s = TGdiOther{};
            break;
        case EMR_BEGINPATH:
            m_canvas.BeginPath();
            break;
        case EMR_ENDPATH:
            m_canvas.EndPath();
            break;
        case EMR_CLOSEFIGURE:
            m_canvas.CloseFigure();
            break;
        case EMR_FILLPATH:
            m_canvas.FillPath();
            break;
        case EMR_STROKEPATH:
            m_canvas.StrokePath();
            break;
        case EMR_STROKEANDFILLPATH:
            m_canvas.StrokeAndFillPath();
            break;
        case EMR_WIDENPATH:
            m_canvas.WidenPath();
            break;
        case EMR_FLATTENPATH:
            break;
        case EMR_ABORTPATH:
            m_canvas.AbortPath();
            break;
        case EMR_SELECTCLIPPATH:
            m_canvas.SelectClipPath(int(r.U32(8)));
            break;
        case EMR_INTERSECTCLIPRECT:
            m_canvas.IntersectClipRect(rectL(r, 8));
            break;
        case EMR_EXCLUDECLIPRECT:
            m_canvas.ExcludeClipRect(rectL(r, 8));
            break;
        case EMR_OFFSETCLIPRGN:
            m_canvas.OffsetClipRgn(pointL(r, 8));
            break;
        case EMR_EXTSELECTCLIPRGN: {
            const qint64 size = r.U32(8);
            const int mode = int(r.U32(12));
            if (size == 0) {
                if (mode == RGN_COPY)
                    m_canvas.ResetClip();
                break;
            }
            bool isRect = false;
            if (const auto rgn = regionAt(r, 16, size, isRect))
                m_canvas.SelectClipRegion(*rgn, isRect, mode);
            break;
        }
        case EMR_FILLRGN:
        case EMR_PAINTRGN:
        case EMR_INVERTRGN:
        case EMR_FRAMERGN: {
            const qint64 size = r.U32(24);
            const qint64 at = type == EMR_FRAMERGN ? 40 : (type == EMR_FILLRGN ? 32 : 28);
            bool isRect = false;
            const auto rgn = regionAt(r, at, size, isRect);
            if (!rgn)
                break;
            if (type == EMR_INVERTRGN) {
                m_canvas.InvertRegion(*rgn);
            } else if (type == EMR_PAINTRGN) {
                m_canvas.FillRegion(*rgn, st().Brush);
            } else if (const auto brush = brushAt(r.U32(28))) {
                if (type == EMR_FILLRGN)
                    m_canvas.FillRegion(*rgn, *brush);
                else
                    m_canvas.FrameRegion(*rgn, *brush, QSizeF(r.I32(32), r.I32(36)));
            }
            break;
        }
        case EMR_EXTTEXTOUTW:
        case EMR_EXTTEXTOUTA:
            extTextOut(r, type == EMR_EXTTEXTOUTW);
            break;
        case EMR_SMALLTEXTOUT:
            smallTextOut(r);
            break;
        case EMR_BITBLT:
        case EMR_STRETCHBLT:
            bitBlt(r, type == EMR_STRETCHBLT);
            break;
        case EMR_STRETCHDIBITS:
            stretchDiBits(r);
            break;
        case EMR_SETDIBITSTODEVICE:
            setDiBitsToDevice(r);
            break;
        case EMR_ALPHABLEND:
        case EMR_TRANSPARENTBLT:
            alphaBlend(r, type == EMR_TRANSPARENTBLT);
            break;
        case EMR_GRADIENTFILL:
            gradientFill(r);
            break;
        default:
            // Comments (and the EMF+ records inside them), palettes, colour
            // management and the rest draw nothing here.
            break;
        }
    }

    const QByteArray &m_data;
    const TMetafileInfo &m_info;
    TGdiCanvas m_canvas;
    std::vector<TGdiObject> m_objects;
};

} // namespace

void PlayEmf(const QByteArray &data, const TMetafileInfo &info, QPainter &painter, const QRectF &target)
{
    TEmfPlayer(data, info, painter, target).Play();
}

} // namespace kelmora::metafile
