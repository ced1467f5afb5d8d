#include "platform/picture/DibReader.h"

#include "platform/Errors.h"
#include "platform/RecordReader.h"
#include "platform/picture/PictureLimits.h"
#include "platform/picture/PixelBuffer.h"

#include <QBuffer>
#include <QImageReader>
#include <algorithm>
#include <bit>
#include <limits>

namespace kelmora {

void ThrowInvalidBitmap()
{
    throw EInvalidGraphic(QStringLiteral("Bitmap image is not valid"));
}

namespace {

// A picture's bitmap is read strictly; a blit's the way the system plays it.
enum class DibMode { Picture, Blit };

// What is wrong with a bitmap: a picture raises it, a blit leaves it undrawn.
enum class Fault { None, Short, Invalid };

[[noreturn]] void raise(Fault fault)
{
    if (fault == Fault::Short)
        throw EReadError();
    ThrowInvalidBitmap();
}

bool isKnownHeaderSize(uint32_t size)
{
    return size == 12 || size == 40 || size == 52 || size == 56 || size == 108 || size == 124;
}

// One colour channel of a 16- or 32-bit pixel, scaled to 8 bits. A picture
// scales over the mask's whole span with rounding. A blit scales over the
// mask's lowest run of set bits as the system does: runs of 8 bits and more
// keep their top 8 bits, shorter ones are rounded in 32-bit arithmetic;
// bits above a gap in the mask spill into the channel's neighbours' bytes
// only through qRgba's masking, as they always have.
template <DibMode Mode> struct Channel {
    uint32_t mask = 0;
    int shift = 0;
    int bits = 0; // blits
    uint64_t max = 0;

    explicit Channel(uint32_t m) : mask(m)
    {
        if (!mask)
            return;
        shift = std::countr_zero(mask);
        if constexpr (Mode == DibMode::Blit) {
            bits = std::countr_one(mask >> shift);
            max = bits < 8 ? (uint32_t(1) << bits) - 1 : 0;
        } else {
            max = (uint64_t(1) << std::bit_width(mask >> shift)) - 1;
        }
    }
    int value(uint32_t px, int absent) const
    {
        if (!mask)
            return absent;
        if constexpr (Mode == DibMode::Blit) {
            const uint32_t v = (px & mask) >> shift;
            if (bits >= 8)
                return int(v >> (bits - 8));
            const uint32_t m = uint32_t(max);
            return int((v * 255 + m / 2) / m);
        } else {
            const uint64_t v = (px & mask) >> shift;
            return int((v * 255 + max / 2) / max);
        }
    }
};

// A picture's pixels come out of the picture budget (EOutOfMemory past it);
// a blit's bitmap was bounded by its own limits and is null when the memory
// is not there.
template <DibMode Mode> QImage allocate(int width, int height, QImage::Format format)
{
    if constexpr (Mode == DibMode::Blit)
        return QImage(width, height, format);
    else
        return AllocatePictureImage(width, height, format);
}

// Returns the null image of a blit, or raises the fault of a picture.
template <DibMode Mode> QImage refuse(Fault fault)
{
    if constexpr (Mode == DibMode::Picture)
        raise(fault);
    return QImage();
}

// Colour table padded to 256 entries; indices the file gives no colour for are black.
std::vector<QRgb> fullPalette(const DibInfo &info)
{
    std::vector<QRgb> table(256, qRgb(0, 0, 0));
    std::copy_n(info.palette.begin(), std::min<qsizetype>(info.palette.size(), 256), table.begin());
    return table;
}

template <DibMode Mode>
QImage decodeUncompressed(const DibInfo &info, const unsigned char *p, size_t n, size_t *consumed)
{
    constexpr bool blit = Mode == DibMode::Blit;
    const int w = info.width;
    const int h = info.height;
    const int64_t stride = DibStride(w, info.bitCount);
    // The last row's padding is not required: some writers leave it out.
    // Pixel data larger than any file the component reads are damage; data
    // shorter than the picture are a file that ends too early.
    const int64_t rowBytes = (int64_t(w) * info.bitCount + 7) / 8;
    if (rowBytes > MaxPictureFileBytes || (h > 1 && stride > (MaxPictureFileBytes - rowBytes) / (h - 1)))
        return refuse<Mode>(Fault::Invalid);
    const int64_t need = stride * (h - 1) + rowBytes;
    if (uint64_t(need) > n)
        return refuse<Mode>(Fault::Short);
    if (consumed)
        *consumed = size_t(std::min<int64_t>(stride * h, int64_t(n)));

    const bool masked = info.bitCount == 16 || (info.bitCount == 32 && info.compression != BI_RGB);
    const bool hasAlpha = (masked && info.masks[3] != 0) || (info.bitCount == 32 && info.fourthByteIsAlpha && !masked);
    // A blit keeps every 32-bit bitmap's fourth byte for the alpha blend.
    const QImage::Format format = blit && info.bitCount == 32 ? QImage::Format_ARGB32_Premultiplied
        : hasAlpha                                            ? QImage::Format_ARGB32
                                                              : QImage::Format_RGB32;
    QImage image = allocate<Mode>(w, h, format);
    if (image.isNull())
        return image;
    const std::vector<QRgb> palette = info.bitCount <= 8 ? fullPalette(info) : std::vector<QRgb>();
    const Channel<Mode> red(info.masks[0]), green(info.masks[1]), blue(info.masks[2]), alpha(info.masks[3]);
    uint32_t alphaSeen = 0;
    const bool fourthByte = info.fourthByteIsAlpha;

    for (int y = 0; y < h; ++y) {
        const unsigned char *src = p + stride * (info.topDown ? y : h - 1 - y);
        auto *dst = reinterpret_cast<QRgb *>(image.scanLine(y));
        switch (info.bitCount) {
        case 1:
        case 4:
        case 8: {
            const int bits = info.bitCount;
            const int perByte = 8 / bits;
            const unsigned mask = (1u << bits) - 1;
            for (int x = 0; x < w; ++x) {
                const int shift = 8 - bits * (x % perByte + 1);
                dst[x] = palette[(src[x / perByte] >> shift) & mask];
            }
            break;
        }
        case 24:
            for (int x = 0; x < w; ++x, src += 3)
                dst[x] = qRgb(src[2], src[1], src[0]);
            break;
        case 16:
        case 32:
            if (!masked && fourthByte) {
                for (int x = 0; x < w; ++x, src += 4) {
                    dst[x] = qRgba(src[2], src[1], src[0], src[3]);
                    if constexpr (!blit) // a blit keeps its alpha as it is
                        alphaSeen |= src[3];
                }
                break;
            }
            if (!masked) {
                for (int x = 0; x < w; ++x, src += 4)
                    dst[x] = qRgb(src[2], src[1], src[0]);
                break;
            }
            for (int x = 0; x < w; ++x) {
                uint32_t px;
                if (info.bitCount == 16) {
                    px = uint32_t(src[0] | (src[1] << 8));
                    src += 2;
                } else {
                    px = uint32_t(src[0]) | (uint32_t(src[1]) << 8) | (uint32_t(src[2]) << 16)
                        | (uint32_t(src[3]) << 24);
                    src += 4;
                }
                const int a = alpha.value(px, 255);
                alphaSeen |= uint32_t(a);
                dst[x] = qRgba(red.value(px, 0), green.value(px, 0), blue.value(px, 0), a);
            }
            break;
        }
    }
    // Writers that declare an alpha channel but leave it all zero mean an
    // opaque picture, not an invisible one.
    if (!blit && hasAlpha && alphaSeen == 0)
        image = image.convertToFormat(QImage::Format_RGB32);
    return image;
}

// Whether n bytes of runs could reach the picture's far corner. The stream
// moves at most 255 rows and 255 columns per four bytes of a delta (a line
// end moves one row per two), and paints or passes at most 255 pixels of a
// row per two bytes of a run; the end mark leaves everything after it blank.
// A picture whose far corner no stream of n bytes can reach is mostly not
// described by its file, and decoding it would cost far more than the
// file's bytes can justify.
bool runsReachCorner(int64_t w, int64_t h, size_t n)
{
    const int64_t deltas = (h - 1 + 254) / 255;
    const int64_t columnsLeft = std::max<int64_t>(0, w - 1 - 255 * deltas);
    return 4 * deltas + 2 * ((columnsLeft + 254) / 255) <= int64_t(n);
}

// Run-length pixels. A picture's runs must stay inside it and its stream
// must be whole; a blit's runs are clipped at the edges and its stream may
// stop anywhere, as the system plays them. Pixels no run reaches keep the
// first colour of the table.
template <DibMode Mode> QImage decodeRle(const DibInfo &info, const unsigned char *p, size_t n, qint64 rlePixelsPerByte)
{
    constexpr bool blit = Mode == DibMode::Blit;
    const int w = info.width;
    const int h = info.height;
    const bool four = info.compression == BI_RLE4;
    if constexpr (blit) {
        // A real bitmap needs some bytes per row and per 255 pixels; tiny
        // bits that claim a huge bitmap are not decoded.
        if (int64_t(w) * h > std::max<qint64>(1 << 16, qint64(n) * rlePixelsPerByte))
            return QImage();
    } else {
        CheckPixelBudget(w, h);
        if (int64_t(w) * h > MaxUnreachedRlePixels && !runsReachCorner(w, h, n))
            ThrowInvalidBitmap();
    }
    QImage image = allocate<Mode>(w, h, QImage::Format_RGB32);
    if (image.isNull())
        return image;
    const std::vector<QRgb> palette = fullPalette(info);
    image.fill(palette[0]);

    int64_t x = 0;
    int64_t y = 0; // counted from the first row stored
    size_t i = 0;
    uchar *const base = image.bits();
    const qsizetype bytesPerLine = image.bytesPerLine();
    auto row = [&]() { return reinterpret_cast<QRgb *>(base + bytesPerLine * (info.topDown ? y : h - 1 - y)); };
    // How many of count pixels from (x, y) lie inside; a picture raises a
    // run that leaves it, a blit's is clipped.
    auto inside = [&](int64_t count) -> int64_t {
        if (y < h && x + count <= w)
            return count;
        if constexpr (!blit)
            ThrowInvalidBitmap();
        return y < h && x < w ? w - x : 0;
    };
    for (;;) {
        if (blit && y >= h)
            break;
        if (n - i < 2) {
            // A stream that ends without its end-of-bitmap mark is whole only
            // when every row has been ended; otherwise the file ends too early.
            if (blit || y >= h)
                break;
            throw EReadError();
        }
        const unsigned a = p[i];
        const unsigned b = p[i + 1];
        i += 2;
        if (a > 0) {
            // A blit's run stops at the row's end.
            const int64_t count = inside(a);
            if (count > 0) {
                QRgb *dst = row() + x;
                if (four) {
                    const QRgb colours[2] = {palette[b >> 4], palette[b & 15]};
                    for (int64_t k = 0; k < count; ++k)
                        dst[k] = colours[k % 2];
                } else {
                    std::fill_n(dst, count, palette[b]);
                }
            }
            x += count;
        } else if (b == 0) {
            x = 0;
            ++y;
        } else if (b == 1) {
            break;
        } else if (b == 2) {
            if (n - i < 2) {
                if constexpr (blit)
                    break;
                throw EReadError();
            }
            x += p[i];
            y += p[i + 1];
            i += 2;
            if (!blit && (x > w || y > h))
                ThrowInvalidBitmap();
        } else {
            const size_t bytes = four ? (b + 1) / 2 : b;
            // The pixels of a blit's run that the bits cut short keep the
            // first colour.
            const unsigned stored = unsigned(std::min(bytes, n - i)) * (four ? 2 : 1);
            if (!blit && stored < b)
                throw EReadError();
            const int64_t count = inside(std::min(b, stored));
            if (count > 0) {
                QRgb *dst = row() + x;
                const unsigned char *src = p + i;
                for (int64_t k = 0; k < count; ++k)
                    dst[k] = palette[four ? (k % 2 == 0 ? src[k / 2] >> 4 : src[k / 2] & 15) : src[k]];
            }
            x += b;
            i += std::min((bytes + 1) & ~size_t(1), n - i);
        }
    }
    return image;
}

// The pixels after a header read in the given mode.
template <DibMode Mode>
QImage decodePixels(const DibInfo &info, const unsigned char *p, size_t n, size_t *consumed, qint64 rlePixelsPerByte)
{
    if (info.compression == BI_RLE8 || info.compression == BI_RLE4)
        return decodeRle<Mode>(info, p, n, rlePixelsPerByte);
    return decodeUncompressed<Mode>(info, p, n, consumed);
}

// JPEG or PNG bits in a blit, bounded before they are decoded.
QImage decodeEmbedded(const TRecordReader &bits, const DibBlitOptions &options)
{
    QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char *>(bits.Data()), bits.Size());
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    const QSize size = reader.size();
    if (!size.isValid() || size.width() > options.maxSide || size.height() > options.maxSide
        || qint64(size.width()) * size.height() > options.maxPixels)
        return {};
    return reader.read().convertToFormat(QImage::Format_RGB32);
}

struct Reading {
    DibMode mode = DibMode::Picture;
    size_t pixelOffset = 0; // pictures
    const DibBlitOptions *blit = nullptr; // blits
};

// The info header, masks and colour table at r, in the reading's mode.
// *embedded, for blits, is set when the bits are JPEG or PNG: then only the
// header fields have been read.
Fault parseInfo(const TRecordReader &r, const Reading &reading, DibInfo &info, bool *embedded = nullptr)
{
    const bool blit = reading.mode == DibMode::Blit;
    const size_t n = size_t(r.Size());
    const unsigned char *p = r.Data();
    if (n < 4)
        return Fault::Short;
    info.headerSize = r.U32(0);
    if (blit ? info.headerSize != 12 && info.headerSize < 40 : !isKnownHeaderSize(info.headerSize))
        return Fault::Invalid;
    if (n < info.headerSize)
        return Fault::Short;

    int64_t width;
    int64_t height;
    size_t entrySize;
    uint32_t colorsUsed = 0;
    if (info.headerSize == 12) {
        width = r.U16(4);
        height = r.U16(6);
        info.bitCount = r.U16(10);
        entrySize = 3;
        if (!blit && info.bitCount != 1 && info.bitCount != 4 && info.bitCount != 8 && info.bitCount != 24)
            return Fault::Invalid;
    } else {
        width = r.I32(4);
        if (!blit && width <= 0)
            return Fault::Invalid;
        height = r.I32(8);
        info.bitCount = r.U16(14);
        info.compression = r.U32(16);
        colorsUsed = r.U32(32);
        entrySize = 4;
        if (blit) {
            // A blit's masks sit after the 40 bytes of an info header
            // whatever its size, and are read only for bit fields.
            if (info.compression == BI_BITFIELDS) {
                if (!r.Has(40, 12))
                    return Fault::Short;
                for (int k = 0; k < 3; ++k)
                    info.masks[k] = r.U32(40 + 4 * k);
            }
            if (info.compression == BI_JPEG || info.compression == BI_PNG) {
                *embedded = true;
                return Fault::None;
            }
        } else {
            if (info.headerSize >= 52)
                for (int k = 0; k < 3; ++k)
                    info.masks[k] = r.U32(40 + 4 * k);
            if (info.headerSize >= 56)
                info.masks[3] = r.U32(52);
        }
    }
    if (height < 0) {
        info.topDown = true;
        height = -height;
    }
    if (width <= 0 || height <= 0 || height > std::numeric_limits<int32_t>::max())
        return Fault::Invalid;
    if (blit
        && (width > reading.blit->maxSide || height > reading.blit->maxSide
            || width * height > reading.blit->maxPixels))
        return Fault::Invalid;
    info.width = int(width);
    info.height = int(height);

    switch (info.bitCount) {
    case 1:
    case 4:
    case 8:
    case 16:
    case 24:
    case 32:
        break;
    default:
        return Fault::Invalid;
    }
    switch (info.compression) {
    case BI_RGB:
        break;
    case BI_RLE8:
    case BI_RLE4:
        // Run-length pictures are always stored bottom-up; blits take them
        // top-down too.
        if (info.bitCount != (info.compression == BI_RLE8 ? 8 : 4) || (!blit && info.topDown))
            return Fault::Invalid;
        break;
    case BI_BITFIELDS:
        // Blits take bit fields at any depth; 1 to 8 and 24 bits ignore them.
        if (!blit && info.bitCount != 16 && info.bitCount != 32)
            return Fault::Invalid;
        break;
    case BI_ALPHABITFIELDS:
        if (blit || (info.bitCount != 16 && info.bitCount != 32))
            return Fault::Invalid;
        break;
    default: // BI_JPEG and BI_PNG in pictures, and unknown kinds
        return Fault::Invalid;
    }

    size_t pos = info.headerSize;
    const bool bitFields = info.compression == BI_BITFIELDS || info.compression == BI_ALPHABITFIELDS;
    if (bitFields && info.headerSize == 40) {
        // The masks follow a plain info header.
        const size_t count = info.compression == BI_ALPHABITFIELDS ? 4 : 3;
        if (n - pos < 4 * count)
            return Fault::Short;
        for (size_t k = 0; k < count; ++k)
            info.masks[k] = r.U32(qint64(pos + 4 * k));
        pos += 4 * count;
    }
    if (blit) {
        // A blit's 32-bit pixels keep their fourth byte; bit fields never
        // carry alpha.
        info.masks[3] = 0;
        info.fourthByteIsAlpha = true;
    } else if (info.compression == BI_BITFIELDS && info.headerSize < 56) {
        info.masks[3] = 0;
    }
    if (info.compression == BI_RGB && info.bitCount == 16) {
        info.masks[0] = 0x7C00;
        info.masks[1] = 0x03E0;
        info.masks[2] = 0x001F;
        info.masks[3] = 0;
    }
    if (!blit && bitFields && (info.masks[0] | info.masks[1] | info.masks[2]) == 0)
        return Fault::Invalid;
    if (reading.pixelOffset != 0 && reading.pixelOffset < pos)
        return Fault::Invalid;

    if (info.bitCount <= 8) {
        const size_t full = size_t(1) << info.bitCount;
        if (blit && reading.blit->paletteIndices) {
            info.palette.reserve(qsizetype(full));
            for (size_t k = 0; k < full; ++k) {
                const int g = int(k * 255 / (full - 1));
                info.palette.append(qRgb(g, g, g));
            }
            info.tableEnd = pos + 2 * full;
            return Fault::None;
        }
        size_t count = colorsUsed != 0 ? std::min<size_t>(colorsUsed, full) : full;
        if (reading.pixelOffset != 0)
            count = std::min(count, (reading.pixelOffset - pos) / entrySize);
        if (pos > n || (n - pos) / entrySize < count) {
            // A blit's table may be cut short by its block; the colours it
            // lacks are black.
            if (!blit)
                return Fault::Short;
            count = pos <= n ? (n - pos) / entrySize : 0;
        }
        info.palette.reserve(qsizetype(count));
        for (size_t k = 0; k < count; ++k) {
            const unsigned char *e = p + pos + k * entrySize;
            info.palette.append(qRgb(e[2], e[1], e[0]));
        }
        pos += count * entrySize;
    }
    info.tableEnd = pos;
    return Fault::None;
}

} // namespace

DibInfo ReadDibInfo(const unsigned char *p, size_t n, size_t pixelOffset)
{
    DibInfo info;
    const Fault fault = parseInfo(TRecordReader(p, qint64(n)), Reading{DibMode::Picture, pixelOffset, nullptr}, info);
    if (fault != Fault::None)
        raise(fault);
    return info;
}

QImage DecodeDibPixels(const DibInfo &info, const unsigned char *p, size_t n, size_t *consumed)
{
    return decodePixels<DibMode::Picture>(info, p, n, consumed, 0);
}

DibBlitImage DecodeBlitDib(const TRecordReader &header, const TRecordReader &bits, const DibBlitOptions &options)
{
    DibBlitImage out;
    DibInfo info;
    bool embedded = false;
    if (parseInfo(header, Reading{DibMode::Blit, 0, &options}, info, &embedded) != Fault::None)
        return out;
    if (embedded) {
        out.image = decodeEmbedded(bits, options);
        out.bottomUp = false;
        return out;
    }
    out.bottomUp = !info.topDown;
    out.image = decodePixels<DibMode::Blit>(info, bits.Data(), size_t(bits.Size()), nullptr, options.rlePixelsPerByte);
    out.fourthByte = info.bitCount == 32 && !out.image.isNull();
    return out;
}

DibBlitImage DecodePackedBlitDib(const TRecordReader &dib, const DibBlitOptions &options)
{
    // Where the bits begin: after the header, the masks of a plain info
    // header and as many table entries as the header counts (a whole table
    // when it counts none), as the system finds them.
    const qint64 headerSize = dib.U32(0);
    qint64 bitCount;
    qint64 colors = 0;
    quint32 compression = BI_RGB;
    if (headerSize == 12) {
        bitCount = dib.U16(10);
        if (bitCount <= 8)
            colors = qint64(1) << bitCount;
    } else if (headerSize >= 40 && dib.Has(0, headerSize)) {
        bitCount = dib.U16(14);
        compression = dib.U32(16);
        colors = dib.U32(32);
        if (!colors && bitCount <= 8)
            colors = qint64(1) << bitCount;
    } else {
        return {};
    }
    if (colors > 256 && bitCount <= 8)
        colors = 256;
    const int entry = options.paletteIndices ? 2 : (headerSize == 12 ? 3 : 4);
    qint64 bitsAt = headerSize + (compression == BI_BITFIELDS && headerSize == 40 ? 12 : 0);
    if (colors > (dib.Size() - bitsAt) / entry)
        return {};
    bitsAt += colors * entry;
    if (!dib.Has(bitsAt, 0))
        return {};
    return DecodeBlitDib(dib.Sub(0, bitsAt), dib.Sub(bitsAt, dib.Size() - bitsAt), options);
}

} // namespace kelmora
