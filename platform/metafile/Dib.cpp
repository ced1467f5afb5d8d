#include "platform/metafile/Dib.h"

#include "platform/RecordReader.h"
#include "platform/metafile/PlayLimits.h"

#include <QBuffer>
#include <QImageReader>
#include <array>
#include <vector>

namespace kelmora::metafile {

namespace {

enum : quint32 { BI_RGB = 0, BI_RLE8 = 1, BI_RLE4 = 2, BI_BITFIELDS = 3, BI_JPEG = 4, BI_PNG = 5 };

struct THeader {
    qint64 Width = 0;
    qint64 Height = 0; // negative: top-down
    int BitCount = 0;
    quint32 Compression = BI_RGB;
    quint32 ColorsUsed = 0;
    qint64 HeaderSize = 0;
    bool Core = false;
    std::array<quint32, 3> Masks{0, 0, 0};
};

bool readHeader(const TRecordReader &info, THeader &h)
{
    h.HeaderSize = info.U32(0);
    if (h.HeaderSize == 12 && info.Has(0, 12)) {
        h.Core = true;
        h.Width = info.U16(4);
        h.Height = info.U16(6);
        h.BitCount = info.U16(10);
        return true;
    }
    if (h.HeaderSize < 40 || !info.Has(0, h.HeaderSize))
        return false;
    h.Width = info.I32(4);
    h.Height = info.I32(8);
    h.BitCount = info.U16(14);
    h.Compression = info.U32(16);
    h.ColorsUsed = info.U32(32);
    if (h.Compression == BI_BITFIELDS) {
        // Masks follow a 40-byte header; later headers hold them inside.
        const qint64 at = 40;
        if (!info.Has(at, 12))
            return false;
        h.Masks = {info.U32(at), info.U32(at + 4), info.U32(at + 8)};
    }
    return true;
}

// The colour table, or a grey ramp where a palette is referred to by index
// (the logical palette of the recording context is not part of the file).
std::vector<QRgb> readColorTable(const TRecordReader &info, const THeader &h, quint32 usage)
{
    std::vector<QRgb> table;
    if (h.BitCount > 8)
        return table;
    const qint64 full = qint64(1) << h.BitCount;
    qint64 count = h.ColorsUsed && h.ColorsUsed < full ? h.ColorsUsed : full;
    qint64 at = h.HeaderSize;
    if (h.Compression == BI_BITFIELDS && h.HeaderSize == 40)
        at += 12;
    table.assign(size_t(full), qRgb(0, 0, 0));
    if (usage == DIB_PAL_COLORS) {
        for (qint64 i = 0; i < full; ++i) {
            const int g = int(i * 255 / (full - 1 ? full - 1 : 1));
            table[size_t(i)] = qRgb(g, g, g);
        }
        return table;
    }
    const int entry = h.Core ? 3 : 4;
    if (!info.HasItems(at, count, entry))
        count = info.Has(at, 0) ? (info.Size() - at) / entry : 0;
    for (qint64 i = 0; i < count; ++i) {
        const qint64 o = at + i * entry;
        table[size_t(i)] = qRgb(info.U8(o + 2), info.U8(o + 1), info.U8(o));
    }
    return table;
}

int shiftOf(quint32 mask)
{
    int s = 0;
    while (mask && !(mask & 1)) {
        mask >>= 1;
        ++s;
    }
    return s;
}

int bitsOf(quint32 mask)
{
    int n = 0;
    mask >>= shiftOf(mask);
    while (mask & 1) {
        mask >>= 1;
        ++n;
    }
    return n;
}

// A channel taken by a bit-field mask, scaled to 8 bits.
int channel(quint32 pixel, quint32 mask, int shift, int bits)
{
    if (!mask || bits == 0)
        return 0;
    const quint32 v = (pixel & mask) >> shift;
    if (bits >= 8)
        return int(v >> (bits - 8));
    const quint32 max = (1u << bits) - 1;
    return int((v * 255 + max / 2) / max);
}

// Expands RLE8 or RLE4 bits into one palette index per pixel, bottom-up rows.
// Pixels the runs never reach stay at index 0.
std::vector<quint8> expandRle(const TRecordReader &bits, qint64 w, qint64 h, bool four)
{
    std::vector<quint8> out(size_t(w * h), 0);
    qint64 x = 0, y = 0, i = 0;
    auto put = [&](quint8 v) {
        if (x < w && y < h)
            out[size_t(y * w + x)] = v;
        ++x;
    };
    while (i + 1 < bits.Size() && y < h) {
        const quint8 n = bits.U8(i), v = bits.U8(i + 1);
        i += 2;
        if (n) {
            for (int k = 0; k < n && x < w; ++k)
                put(four ? quint8((k & 1) ? (v & 0x0F) : (v >> 4)) : v);
            continue;
        }
        if (v == 0) { // end of line
            x = 0;
            ++y;
        } else if (v == 1) { // end of bitmap
            break;
        } else if (v == 2) { // delta
            x += bits.U8(i);
            y += bits.U8(i + 1);
            i += 2;
        } else { // absolute run of v pixels, padded to a word
            const qint64 bytes = four ? (v + 1) / 2 : v;
            for (int k = 0; k < v; ++k) {
                const quint8 b = bits.U8(i + (four ? k / 2 : k));
                put(four ? quint8((k & 1) ? (b & 0x0F) : (b >> 4)) : b);
            }
            i += (bytes + 1) & ~qint64(1);
        }
    }
    return out;
}

QImage decodeEmbedded(const TRecordReader &bits)
{
    QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char *>(bits.Data()), bits.Size());
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    const QSize size = reader.size();
    if (!size.isValid() || size.width() > MaxDibSide || size.height() > MaxDibSide
        || qint64(size.width()) * size.height() > MaxDibPixels)
        return {};
    return reader.read().convertToFormat(QImage::Format_RGB32);
}

} // namespace

TDib DecodeDib(const TRecordReader &info, const TRecordReader &bits, quint32 usage)
{
    TDib dib;
    THeader h;
    if (!readHeader(info, h))
        return dib;
    if (h.Compression == BI_JPEG || h.Compression == BI_PNG) {
        dib.Image = decodeEmbedded(bits);
        dib.BottomUp = false;
        return dib;
    }
    const qint64 w = h.Width;
    const qint64 height = h.Height < 0 ? -h.Height : h.Height;
    if (w <= 0 || height <= 0 || w > MaxDibSide || height > MaxDibSide || w * height > MaxDibPixels)
        return dib;
    const int bpp = h.BitCount;
    if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 16 && bpp != 24 && bpp != 32)
        return dib;
    const bool rle = h.Compression == BI_RLE8 || h.Compression == BI_RLE4;
    if (rle && bpp != (h.Compression == BI_RLE8 ? 8 : 4))
        return dib;
    if (!rle && h.Compression != BI_RGB && h.Compression != BI_BITFIELDS)
        return dib;
    dib.BottomUp = h.Height > 0;

    const std::vector<QRgb> table = readColorTable(info, h, usage);
    const qint64 stride = ((w * bpp + 31) / 32) * 4;
    // Uncompressed bits must hold every row (the last one may lack its
    // padding), as the system requires; a bitmap is never made larger than
    // its bits can fill.
    if (!rle && bits.Size() < stride * (height - 1) + (w * bpp + 7) / 8)
        return dib;
    // Run-length bits expand, but a real bitmap needs some bytes per row and
    // per 255 pixels; tiny bits that claim a huge bitmap are not decoded.
    if (rle && w * height > std::max<qint64>(1 << 16, bits.Size() * RleMaxPixelsPerByte))
        return dib;
    const qint64 rows = rle ? height : std::min(height, bits.Size() / stride + 1);

    QImage img(int(w), int(height), bpp == 32 ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32);
    if (img.isNull())
        return dib;
    img.fill(bpp == 32 ? 0 : qRgb(0, 0, 0));

    std::vector<quint8> expanded;
    if (rle)
        expanded = expandRle(bits, w, height, h.Compression == BI_RLE4);

    quint32 masks[3] = {h.Masks[0], h.Masks[1], h.Masks[2]};
    if (h.Compression != BI_BITFIELDS) {
        if (bpp == 16) {
            masks[0] = 0x7C00;
            masks[1] = 0x03E0;
            masks[2] = 0x001F;
        } else {
            masks[0] = 0x00FF0000;
            masks[1] = 0x0000FF00;
            masks[2] = 0x000000FF;
        }
    }
    const int shifts[3] = {shiftOf(masks[0]), shiftOf(masks[1]), shiftOf(masks[2])};
    const int widths[3] = {bitsOf(masks[0]), bitsOf(masks[1]), bitsOf(masks[2])};
    const bool plain32 = bpp == 32 && h.Compression != BI_BITFIELDS;

    for (qint64 row = 0; row < rows; ++row) {
        const qint64 outRow = dib.BottomUp ? height - 1 - row : row;
        QRgb *dst = reinterpret_cast<QRgb *>(img.scanLine(int(outRow)));
        if (rle) {
            const quint8 *src = expanded.data() + row * w;
            for (qint64 x = 0; x < w; ++x)
                dst[x] = table[src[x] & (table.size() - 1)];
            continue;
        }
        const uchar *src = bits.Data() + row * stride;
        switch (bpp) {
        case 1:
            for (qint64 x = 0; x < w; ++x)
                dst[x] = table[(src[x >> 3] >> (7 - (x & 7))) & 1];
            break;
        case 4:
            for (qint64 x = 0; x < w; ++x)
                dst[x] = table[(src[x >> 1] >> ((x & 1) ? 0 : 4)) & 0x0F];
            break;
        case 8:
            for (qint64 x = 0; x < w; ++x)
                dst[x] = table[src[x]];
            break;
        case 24:
            for (qint64 x = 0; x < w; ++x)
                dst[x] = qRgb(src[3 * x + 2], src[3 * x + 1], src[3 * x]);
            break;
        case 16:
            for (qint64 x = 0; x < w; ++x) {
                const quint32 p = quint32(src[2 * x] | (src[2 * x + 1] << 8));
                dst[x] = qRgb(channel(p, masks[0], shifts[0], widths[0]), channel(p, masks[1], shifts[1], widths[1]),
                    channel(p, masks[2], shifts[2], widths[2]));
            }
            break;
        case 32:
            for (qint64 x = 0; x < w; ++x) {
                const uchar *q = src + 4 * x;
                if (plain32) {
                    dst[x] = qRgba(q[2], q[1], q[0], q[3]);
                } else {
                    const quint32 p
                        = quint32(q[0]) | (quint32(q[1]) << 8) | (quint32(q[2]) << 16) | (quint32(q[3]) << 24);
                    dst[x] = qRgba(channel(p, masks[0], shifts[0], widths[0]),
                        channel(p, masks[1], shifts[1], widths[1]), channel(p, masks[2], shifts[2], widths[2]), 255);
                }
            }
            break;
        }
    }
    if (bpp == 32) {
        // The fourth byte is alpha only where the context says so (an alpha
        // blend with per-pixel alpha); everywhere else the bitmap is opaque.
        dib.Alpha = img;
        QImage opaque(img.size(), QImage::Format_RGB32);
        for (int y = 0; y < img.height(); ++y) {
            const QRgb *src = reinterpret_cast<const QRgb *>(img.constScanLine(y));
            QRgb *dst = reinterpret_cast<QRgb *>(opaque.scanLine(y));
            for (int x = 0; x < img.width(); ++x)
                dst[x] = src[x] | 0xFF000000u;
        }
        dib.Image = opaque;
    } else {
        dib.Image = img;
    }
    return dib;
}

} // namespace kelmora::metafile

namespace kelmora::metafile {

TDib DecodePackedDib(const TRecordReader &dib, quint32 usage)
{
    const qint64 headerSize = dib.U32(0);
    qint64 bpp, colors = 0, compression = BI_RGB;
    if (headerSize == 12) {
        bpp = dib.U16(10);
        if (bpp <= 8)
            colors = qint64(1) << bpp;
    } else if (headerSize >= 40 && dib.Has(0, headerSize)) {
        bpp = dib.U16(14);
        compression = dib.U32(16);
        colors = dib.U32(32);
        if (!colors && bpp <= 8)
            colors = qint64(1) << bpp;
    } else {
        return {};
    }
    if (colors > 256 && bpp <= 8)
        colors = 256;
    const int entry = usage == DIB_PAL_COLORS ? 2 : (headerSize == 12 ? 3 : 4);
    qint64 bitsAt = headerSize + (compression == BI_BITFIELDS && headerSize == 40 ? 12 : 0);
    if (colors > (dib.Size() - bitsAt) / entry)
        return {};
    bitsAt += colors * entry;
    if (!dib.Has(bitsAt, 0))
        return {};
    return DecodeDib(dib.Sub(0, bitsAt), dib.Sub(bitsAt, dib.Size() - bitsAt), usage);
}

} // namespace kelmora::metafile
