/*
 * Turns the bytes of an icon file into one square image of the requested size. DecodeIconFile
 * checks the directory, then has every entry described from its own header before ChooseIconImage
 * picks one. Pixels are decoded for the chosen entry alone, through the PNG or the DIB path, and
 * scaled if the size differs. Entries point into the caller's bytes, so those must outlive the
 * decoding.
 */
#include "platform/picture/IconFile.h"

#include "platform/Errors.h"
#include "platform/RecordReader.h"
#include "platform/picture/DibReader.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <tuple>

namespace kelmora {

namespace {

constexpr size_t HeaderSize = 6;
constexpr size_t EntrySize = 16;
const unsigned char PngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};

[[noreturn]] void throwInvalidIcon()
{
    throw EInvalidGraphic(QStringLiteral("Icon image is not valid"));
}

uint32_t be32(const unsigned char *p)
{
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
}

struct Entry {
    const unsigned char *data;
    size_t size;
    bool png;
};

bool isPng(const unsigned char *p, size_t n)
{
    return n >= 8 && std::equal(PngSignature, PngSignature + 8, p);
}

// The candidate's real size and depth; false when its header is unusable.
bool describe(const Entry &e, IconCandidate *c)
{
    if (e.png) {
        // Signature, IHDR length and type, then width, height, depth, colour type.
        if (e.size < 26 || std::memcmp(e.data + 12, "IHDR", 4) != 0)
            return false;
        // Capped at 2^30 so that the unsigned 32-bit value fits an int; the size only ranks
        // candidates here.
        c->width = int(std::min<uint32_t>(be32(e.data + 16), 1u << 30));
        c->height = int(std::min<uint32_t>(be32(e.data + 20), 1u << 30));
        const int depth = e.data[24];
        // Samples per pixel, indexed by colour type: type 6 at depth 8 gives 4 * 8 = 32 bits. A
        // type with no entry gives 0 and so ranks last among images of equal size.
        const int channels[7] = {1, 0, 3, 1, 2, 0, 4};
        const int type = e.data[25];
        c->bitsPerPixel = type < 7 ? depth * channels[type] : 0;
        return true;
    }
    try {
        const DibInfo info = ReadDibInfo(e.data, e.size, 0);
        c->width = info.width;
        c->height = info.height / 2;
        c->bitsPerPixel = info.bitCount;
        return true;
    } catch (const EInvalidGraphic &) {
    } catch (const EReadError &) { }
    return false;
}

QImage decodeDib(const Entry &e)
{
    // A 32 x 32 icon states a height of 64. Halving it before the pixels are decoded limits that
    // step to the colour rows, so that the mask is looked for right after the bytes used.
    DibInfo info = ReadDibInfo(e.data, e.size, 0);
    // The height counts the colour rows and the mask rows.
    info.height /= 2;
    if (info.height <= 0 || info.compression != BI_RGB)
        throwInvalidIcon();
    info.fourthByteIsAlpha = true;
    size_t used = 0;
    QImage image = DecodeDibPixels(info, e.data + info.tableEnd, e.size - info.tableEnd, &used);
    // An image that already has alpha is returned as it is, without reading its mask.
    if (image.hasAlphaChannel())
        return image;

    // The AND mask: a set bit is a transparent pixel.
    image = image.convertToFormat(QImage::Format_ARGB32);
    const int w = info.width, h = info.height;
    const int64_t maskStride = DibStride(w, 1);
    const size_t maskStart = info.tableEnd + used;
    if (int64_t(e.size - maskStart) < maskStride * h)
        return image; // no mask: an opaque icon
    const unsigned char *mask = e.data + maskStart;
    for (int y = 0; y < h; ++y) {
        // Mask rows follow the order of the colour rows: in a bottom-up icon of 32 rows, y = 0
        // reads row 31. The highest bit is the leftmost pixel, so x = 10 tests 0x20 in byte 1.
        const unsigned char *row = mask + maskStride * (info.topDown ? y : h - 1 - y);
        auto *dst = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < w; ++x)
            if (row[x / 8] & (0x80 >> (x % 8)))
                dst[x] = 0;
    }
    return image;
}

QImage decode(const Entry &e)
{
    if (e.png) {
        QImage image = QImage::fromData(QByteArrayView(e.data, qsizetype(e.size)), "PNG");
        if (image.isNull())
            throwInvalidIcon();
        return image;
    }
    // Damage inside the image is reported as an invalid icon, even when its data ends too early;
    // running out of memory passes through unchanged.
    try {
        return decodeDib(e);
    } catch (const EReadError &) {
        throwInvalidIcon();
    } catch (const EOutOfMemory &) {
        throw;
    } catch (const EInvalidGraphic &) {
        throwInvalidIcon();
    }
}

} // namespace

// For size 32, images of 16 x 16 and 48 x 48 are both at distance 32; the negated areas, -256 and
// -2304, make the larger one win. Among equal keys the first in the directory stays.
int ChooseIconImage(const std::vector<IconCandidate> &candidates, int size)
{
    int best = -1;
    // Smaller keys are better: distance from the size, smaller-than-wanted
    // after larger, fewer colours after more.
    std::tuple<int64_t, int64_t, int> bestKey;
    for (size_t i = 0; i < candidates.size(); ++i) {
        const IconCandidate &c = candidates[i];
        const int64_t distance = std::abs(int64_t(c.width) - size) + std::abs(int64_t(c.height) - size);
        const auto key = std::make_tuple(distance, -int64_t(c.width) * c.height, -c.bitsPerPixel);
        if (best < 0 || key < bestKey) {
            best = int(i);
            bestKey = key;
        }
    }
    return best;
}

QImage DecodeIconFile(const QByteArray &data, int size)
{
    const size_t n = size_t(data.size());
    if (n < HeaderSize)
        throw EReadError();
    const auto *p = reinterpret_cast<const unsigned char *>(data.constData());
    const TRecordReader file(p, qint64(n));
    const uint16_t reserved = file.U16(0);
    const uint16_t type = file.U16(2);
    const size_t count = file.U16(4);
    if (reserved != 0 || type != 1 || count == 0)
        throwInvalidIcon();
    // A directory, or an image it points to, that reaches past the file's
    // end is a file that ends too early ("Stream read error").
    const size_t directoryEnd = HeaderSize + EntrySize * count;
    if (directoryEnd > n)
        throw EReadError();

    std::vector<Entry> entries;
    std::vector<IconCandidate> candidates;
    for (size_t i = 0; i < count; ++i) {
        const qint64 entry = qint64(HeaderSize + EntrySize * i);
        const uint64_t bytes = file.U32(entry + 8);
        const uint64_t offset = file.U32(entry + 12);
        // Image data may not be empty or overlap the header and directory.
        if (bytes == 0 || offset < directoryEnd)
            throwInvalidIcon();
        // Both values are 32-bit numbers held in 64 bits, so the sum cannot wrap.
        if (offset + bytes > n)
            throw EReadError();
        const Entry e{p + offset, size_t(bytes), isPng(p + offset, size_t(bytes))};
        IconCandidate c;
        // One unusable header rejects the whole file, even if another image would have been
        // chosen.
        if (!describe(e, &c))
            throwInvalidIcon();
        entries.push_back(e);
        candidates.push_back(c);
    }

    // Never -1 here: count is not zero, and each pass of the loop adds to both lists or throws, so
    // their indexes match.
    const int chosen = ChooseIconImage(candidates, size);
    QImage image = decode(entries[size_t(chosen)]);
    if (image.width() != size || image.height() != size)
        image = image.scaled(size, size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    return image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

} // namespace kelmora
