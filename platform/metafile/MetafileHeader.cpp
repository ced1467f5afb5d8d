/*
 * Recognises a metafile by its leading bytes and reduces its header to a TMetafileInfo.
 * ReadMetafileInfo picks one of two readers, and each checks that the bytes are there before it
 * reads fields, then that the values make sense, then computes sizes. Missing bytes raise
 * EReadError, while contradictory values end in invalid(). Whatever is not EMF goes to the
 * placeable reader, which rejects a foreign key.
 */
#include "platform/metafile/MetafileHeader.h"

#include "platform/Errors.h"
#include "platform/RecordReader.h"

#include <cmath>
#include <limits>

namespace kelmora::metafile {

namespace {

[[noreturn]] void invalid()
{
    throw EInvalidGraphic(QStringLiteral("Metafile is not valid"));
}

// A converted size, rounded to the nearest pixel and kept inside int.
int roundedPixels(double value)
{
    value = std::fabs(value);
    // Written as a negation so that NaN, which fails every comparison, is caught too and never
    // reaches lround.
    if (!(value < double(std::numeric_limits<int>::max())))
        return std::numeric_limits<int>::max();
    return int(std::lround(value));
}

bool isEmf(const TRecordReader &r)
{
    // The length test comes first, as the signature occupies bytes 40 to 43.
    return r.Has(0, 44) && r.U32(0) == 1 && r.U32(40) == EmfSignature;
}

TMetafileInfo readEmf(const TRecordReader &r)
{
    if (!r.Has(0, EmfHeaderMinSize))
        throw EReadError();
    const quint32 headerSize = r.U32(4);
    const quint32 bytes = r.U32(48);
    // The byte count includes the header, so a smaller count is a contradiction rather than a
    // short file.
    if (headerSize < quint32(EmfHeaderMinSize) || bytes < headerSize)
        invalid();
    if (qint64(bytes) > r.Size())
        throw EReadError();

    // Held in 64 bits so that subtracting opposite 32-bit extremes cannot overflow.
    const qint64 frameLeft = r.I32(24), frameTop = r.I32(28), frameRight = r.I32(32), frameBottom = r.I32(36);
    const qint32 devW = r.I32(72), devH = r.I32(76), mmW = r.I32(80), mmH = r.I32(84);
    if (devW <= 0 || devH <= 0 || mmW <= 0 || mmH <= 0)
        invalid();

    TMetafileInfo info;
    info.Kind = TMetafileKind::Enhanced;
    // Both edges of the frame belong to it.
    const qint64 spanX = frameRight - frameLeft, spanY = frameBottom - frameTop;
    // The extra unit follows the sign: 0..9999 gives 10000, 9999..0 gives -10000, and equal edges
    // give 1, so the extent is never zero.
    const double extentX = double(spanX >= 0 ? spanX + 1 : spanX - 1);
    const double extentY = double(spanY >= 0 ? spanY + 1 : spanY - 1);
    // For example, 1920 pixels over 480 mm is 0.04 per hundredth, so an extent of 10000 becomes
    // 400 pixels.
    const double perHundredthX = double(devW) / (double(mmW) * 100.0);
    const double perHundredthY = double(devH) / (double(mmH) * 100.0);
    info.Width = roundedPixels(extentX * perHundredthX);
    info.Height = roundedPixels(extentY * perHundredthY);
    // The extents stay signed here, unlike Width and Height, which is how mirroring reaches the
    // player.
    info.DeviceFrame = QRectF(double(frameLeft) * perHundredthX, double(frameTop) * perHundredthY,
        extentX * perHundredthX, extentY * perHundredthY);
    info.PixelsPerMm = QSizeF(double(devW) / mmW, double(devH) / mmH);
    info.Handles = r.U16(56);
    // The EMF header is itself the first record, so play starts at offset 0.
    info.RecordsBegin = 0;
    info.RecordsEnd = bytes;
    return info;
}

TMetafileInfo readPlaceable(const TRecordReader &r)
{
    if (!r.Has(0, PlaceableHeaderSize))
        throw EReadError();
    // The checksum sits at byte 20, right after the ten words it covers.
    if (r.U32(0) != PlaceableKey || r.U16(20) != PlaceableChecksum(r.Data()))
        invalid();
    const qint64 left = r.I16(6), top = r.I16(8), right = r.I16(10), bottom = r.I16(12);
    const quint16 inch = r.U16(14);
    if (inch == 0)
        invalid();

    // The standard header that follows: type 1 (memory) or 2 (disk), nine
    // words long. Its size field is not trusted: writers differ on whether it
    // counts the placeable header, so the records run to the end record or the
    // end of the file.
    const qint64 h = PlaceableHeaderSize;
    if (!r.Has(h, WmfHeaderSize))
        throw EReadError();
    const quint16 type = r.U16(h), headerWords = r.U16(h + 2);
    if ((type != 1 && type != 2) || headerWords != 9)
        invalid();

    TMetafileInfo info;
    info.Kind = TMetafileKind::Placeable;
    // A box 2880 units wide at 1440 per inch becomes 192 pixels.
    const double perUnit = double(ScreenPixelsPerInch) / inch;
    info.Width = roundedPixels(double(right - left) * perUnit);
    info.Height = roundedPixels(double(bottom - top) * perUnit);
    // No extra unit is added here, so equal edges give a zero size, which Draw skips.
    info.DeviceFrame = QRectF(double(left), double(top), double(right - left), double(bottom - top));
    info.PixelsPerMm = QSizeF(inch / 25.4, inch / 25.4);
    info.Handles = r.U16(h + 10);
    info.RecordsBegin = h + WmfHeaderSize;
    info.RecordsEnd = r.Size();
    return info;
}

} // namespace

quint16 PlaceableChecksum(const uchar *header)
{
    quint16 sum = 0;
    // Words are put together low byte first, whatever the host's byte order. The caller must
    // supply at least 20 bytes.
    for (int i = 0; i < 10; ++i)
        sum ^= quint16(header[2 * i] | (header[2 * i + 1] << 8));
    return sum;
}

TMetafileInfo ReadMetafileInfo(const QByteArray &data)
{
    const TRecordReader r(reinterpret_cast<const uchar *>(data.constData()), data.size());
    return isEmf(r) ? readEmf(r) : readPlaceable(r);
}

} // namespace kelmora::metafile
