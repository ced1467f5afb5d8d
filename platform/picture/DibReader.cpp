#include "platform/picture/DibReader.h"

#include "platform/Errors.h"
#include "platform/RecordReader.h"
#include "platform/picture/PictureLimits.h"
#include "platform/picture/PixelBuffer.h"

#include <algorithm>
#include <bit>
#include <limits>

namespace kelmora {

void ThrowInvalidBitmap()
{
    throw EInvalidGraphic(QStringLiteral("Bitmap image is not valid"));
}

namespace {

bool isKnownHeaderSize(uint32_t size)
{
    return size == 12 || size == 40 || size == 52 || size == 56 || size == 108 || size == 124;
}

// One colour channel of a 16- or 32-bit pixel, scaled to 8 bits.
struct Channel {
    uint32_t mask = 0;
    int shift = 0;
    uint64_t max = 0;

    explicit Channel(uint32_t m) : mask(m)
    {
        if (mask) {
            shift = std::countr_zero(mask);
            max = (uint64_t(1) << std::bit_width(mask >> shift)) - 1;
        }
    }
    int value(uint32_t px, int absent) const
    {
        if (!mask)
            return absent;
        const uint64_t v = (px & mask) >> shift;
        return int((v * 255 + max / 2) / max);
    }
};

QImage allocate(int width, int height, QImage::Format format)
{
    return AllocatePictureImage(width, height, format);
}

// Colour table padded to 256 entries; indices the file gives no colour for are black.
std::vector<QRgb> fullPalette(const DibInfo &info)
{
    std::vector<QRgb> table(256, qRgb(0, 0, 0));
    std::copy_n(info.palette.begin(), std::min<qsizetype>(info.palette.size(), 256), table.begin());
    return table;
}

QImage decodeUncompressed(const DibInfo &info, const unsigned char *p, size_t n, size_t *consumed)
{
    const int w = info.width;
    const int h = info.height;
    const int64_t stride = DibStride(w, info.bitCount);
    // The last row's padding is not required: some writers leave it out.
    // Pixel data larger than any file the component reads are damage; data
    // shorter than the picture are a file that ends too early.
    const int64_t rowBytes = (int64_t(w) * info.bitCount + 7) / 8;
    if (rowBytes > MaxPictureFileBytes || (h > 1 && stride > (MaxPictureFileBytes - rowBytes) / (h - 1)))
        ThrowInvalidBitmap();
    const int64_t need = stride * (h - 1) + rowBytes;
    if (uint64_t(need) > n)
        throw EReadError();
    if (consumed)
        *consumed = size_t(std::min<int64_t>(stride * h, int64_t(n)));

    const bool masked = info.bitCount == 16 || (info.bitCount == 32 && info.compression != BI_RGB);
    const bool hasAlpha = (masked && info.masks[3] != 0) || (info.bitCount == 32 && info.fourthByteIsAlpha && !masked);
    QImage image = allocate(w, h, hasAlpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    const std::vector<QRgb> palette = info.bitCount <= 8 ? fullPalette(info) : std::vector<QRgb>();
    const Channel red(info.masks[0]), green(info.masks[1]), blue(info.masks[2]), alpha(info.masks[3]);
    uint32_t alphaSeen = 0;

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
            if (!masked) {
                for (int x = 0; x < w; ++x, src += 4) {
                    dst[x]
                        = info.fourthByteIsAlpha ? qRgba(src[2], src[1], src[0], src[3]) : qRgb(src[2], src[1], src[0]);
                    alphaSeen |= src[3];
                }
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
    if (hasAlpha && alphaSeen == 0)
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

QImage decodeRle(const DibInfo &info, const unsigned char *p, size_t n)
{
    const int w = info.width;
    const int h = info.height;
    const bool four = info.compression == BI_RLE4;
    CheckPixelBudget(w, h);
    if (int64_t(w) * h > MaxUnreachedRlePixels && !runsReachCorner(w, h, n))
        ThrowInvalidBitmap();
    QImage image = allocate(w, h, QImage::Format_RGB32);
    const std::vector<QRgb> palette = fullPalette(info);
    image.fill(palette[0]);

    int x = 0;
    int y = 0; // counted from the bottom row
    size_t i = 0;
    auto put = [&](unsigned index) {
        if (x >= w || y >= h)
            ThrowInvalidBitmap();
        reinterpret_cast<QRgb *>(image.scanLine(h - 1 - y))[x++] = palette[index];
    };
    for (;;) {
        if (n - i < 2) {
            // A stream that ends without its end-of-bitmap mark is whole only
            // when every row has been ended; otherwise the file ends too early.
            if (y >= h)
                break;
            throw EReadError();
        }
        const unsigned a = p[i];
        const unsigned b = p[i + 1];
        i += 2;
        if (a > 0) {
            for (unsigned k = 0; k < a; ++k)
                put(four ? (k % 2 == 0 ? b >> 4 : b & 15) : b);
        } else if (b == 0) {
            x = 0;
            ++y;
        } else if (b == 1) {
            break;
        } else if (b == 2) {
            if (n - i < 2)
                throw EReadError();
            x += p[i];
            y += p[i + 1];
            i += 2;
            if (x > w || y > h)
                ThrowInvalidBitmap();
        } else {
            const size_t bytes = four ? (b + 1) / 2 : b;
            if (n - i < bytes)
                throw EReadError();
            for (unsigned k = 0; k < b; ++k)
                put(four ? (k % 2 == 0 ? p[i + k / 2] >> 4 : p[i + k / 2] & 15) : p[i + k]);
            i += std::min((bytes + 1) & ~size_t(1), n - i);
        }
    }
    return image;
}

} // namespace

DibInfo ReadDibInfo(const unsigned char *p, size_t n, size_t pixelOffset)
{
    if (n < 4)
        throw EReadError();
    const TRecordReader r(p, qint64(n));
    DibInfo info;
    info.headerSize = r.U32(0);
    if (!isKnownHeaderSize(info.headerSize))
        ThrowInvalidBitmap();
    if (n < info.headerSize)
        throw EReadError();

    int64_t height;
    size_t entrySize;
    uint32_t colorsUsed = 0;
    if (info.headerSize == 12) {
        info.width = r.U16(4);
        height = r.U16(6);
        info.bitCount = r.U16(10);
        entrySize = 3;
        if (info.bitCount != 1 && info.bitCount != 4 && info.bitCount != 8 && info.bitCount != 24)
            ThrowInvalidBitmap();
    } else {
        const int32_t width = r.I32(4);
        if (width <= 0)
            ThrowInvalidBitmap();
        info.width = width;
        height = r.I32(8);
        info.bitCount = r.U16(14);
        info.compression = r.U32(16);
        colorsUsed = r.U32(32);
        entrySize = 4;
        if (info.headerSize >= 52)
            for (int k = 0; k < 3; ++k)
                info.masks[k] = r.U32(40 + 4 * k);
        if (info.headerSize >= 56)
            info.masks[3] = r.U32(52);
    }
    if (height < 0) {
        info.topDown = true;
        height = -height;
    }
    if (info.width <= 0 || height <= 0 || height > std::numeric_limits<int32_t>::max())
        ThrowInvalidBitmap();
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
        ThrowInvalidBitmap();
    }
    switch (info.compression) {
    case BI_RGB:
        break;
    case BI_RLE8:
    case BI_RLE4:
        // Run-length pictures are always stored bottom-up.
        if (info.bitCount != (info.compression == BI_RLE8 ? 8 : 4) || info.topDown)
            ThrowInvalidBitmap();
        break;
    case BI_BITFIELDS:
    case BI_ALPHABITFIELDS:
        if (info.bitCount != 16 && info.bitCount != 32)
            ThrowInvalidBitmap();
        break;
    default: // BI_JPEG, BI_PNG and unknown kinds
        ThrowInvalidBitmap();
    }

    size_t pos = info.headerSize;
    const bool bitFields = info.compression == BI_BITFIELDS || info.compression == BI_ALPHABITFIELDS;
    if (bitFields && info.headerSize == 40) {
        // The masks follow a plain info header.
        const size_t count = info.compression == BI_ALPHABITFIELDS ? 4 : 3;
        if (n - pos < 4 * count)
            throw EReadError();
        for (size_t k = 0; k < count; ++k)
            info.masks[k] = r.U32(pos + 4 * k);
        pos += 4 * count;
    }
    if (info.compression == BI_BITFIELDS && info.headerSize < 56)
        info.masks[3] = 0;
    if (info.compression == BI_RGB && info.bitCount == 16) {
        info.masks[0] = 0x7C00;
        info.masks[1] = 0x03E0;
        info.masks[2] = 0x001F;
        info.masks[3] = 0;
    }
    if (bitFields && (info.masks[0] | info.masks[1] | info.masks[2]) == 0)
        ThrowInvalidBitmap();
    if (pixelOffset != 0 && pixelOffset < pos)
        ThrowInvalidBitmap();

    if (info.bitCount <= 8) {
        const size_t full = size_t(1) << info.bitCount;
        size_t count = colorsUsed != 0 ? std::min<size_t>(colorsUsed, full) : full;
        if (pixelOffset != 0)
            count = std::min(count, (pixelOffset - pos) / entrySize);
        if ((n - pos) / entrySize < count)
            throw EReadError();
        info.palette.reserve(qsizetype(count));
        for (size_t k = 0; k < count; ++k) {
            const unsigned char *e = p + pos + k * entrySize;
            info.palette.append(qRgb(e[2], e[1], e[0]));
        }
        pos += count * entrySize;
    }
    info.tableEnd = pos;
    return info;
}

QImage DecodeDibPixels(const DibInfo &info, const unsigned char *p, size_t n, size_t *consumed)
{
    if (info.compression == BI_RLE8 || info.compression == BI_RLE4)
        return decodeRle(info, p, n);
    return decodeUncompressed(info, p, n, consumed);
}

} // namespace kelmora
