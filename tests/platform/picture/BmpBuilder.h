// Builds bitmap and icon files byte by byte for the tests, so each fixture
// says exactly which header, masks and pixel layout it holds.
#pragma once

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QList>
#include <cstdint>
#include <functional>
#include <initializer_list>

namespace kelmora::test {

inline void put16(QByteArray &b, uint32_t v)
{
    b.append(char(v & 0xFF));
    b.append(char((v >> 8) & 0xFF));
}
inline void put32(QByteArray &b, uint32_t v)
{
    put16(b, v & 0xFFFF);
    put16(b, v >> 16);
}
// The given byte values, in order.
inline QByteArray byteList(std::initializer_list<int> values)
{
    QByteArray b;
    for (int v : values)
        b.append(char(v));
    return b;
}
inline void set32(QByteArray &b, int at, uint32_t v)
{
    for (int k = 0; k < 4; ++k)
        b[at + k] = char((v >> (8 * k)) & 0xFF);
}

struct DibSpec {
    int headerSize = 40; // 12, 40, 52, 56, 108, 124
    int width = 0;
    int height = 0; // negative: top-down
    int bitCount = 24;
    uint32_t compression = 0;
    QList<QRgb> palette;
    uint32_t colorsUsed = 0;
    uint32_t masks[4] = {0, 0, 0, 0};
    int maskCount = 0; // masks written after a 40-byte header
};

// The info header, masks and colour table of a DIB.
inline QByteArray dibHeader(const DibSpec &s)
{
    QByteArray b;
    if (s.headerSize == 12) {
        put32(b, 12);
        put16(b, uint32_t(s.width));
        put16(b, uint32_t(s.height));
        put16(b, 1);
        put16(b, uint32_t(s.bitCount));
    } else {
        put32(b, uint32_t(s.headerSize));
        put32(b, uint32_t(s.width));
        put32(b, uint32_t(s.height));
        put16(b, 1);
        put16(b, uint32_t(s.bitCount));
        put32(b, s.compression);
        put32(b, 0); // image size
        put32(b, 2835);
        put32(b, 2835);
        put32(b, s.colorsUsed);
        put32(b, 0);
        if (s.headerSize >= 52)
            for (int k = 0; k < 3; ++k)
                put32(b, s.masks[k]);
        if (s.headerSize >= 56)
            put32(b, s.masks[3]);
        while (b.size() < s.headerSize)
            b.append('\0'); // colour space, end points, gamma, intent, profile
        for (int k = 0; k < s.maskCount; ++k)
            put32(b, s.masks[k]);
    }
    for (QRgb c : s.palette) {
        b.append(char(qBlue(c)));
        b.append(char(qGreen(c)));
        b.append(char(qRed(c)));
        if (s.headerSize != 12)
            b.append('\0');
    }
    return b;
}

// A whole bitmap file: file header, DIB header, pixels.
inline QByteArray bmpFile(const DibSpec &s, const QByteArray &pixels)
{
    const QByteArray dib = dibHeader(s);
    QByteArray b("BM");
    put32(b, uint32_t(14 + dib.size() + pixels.size()));
    put32(b, 0);
    put32(b, uint32_t(14 + dib.size()));
    return b + dib + pixels;
}

// Uncompressed rows, bottom-up unless topDown, each padded to 32 bits.
// value(x, y) gives the raw pixel (an index, or packed bits) of the picture's
// row y counted from the top.
inline QByteArray packRows(
    int width, int height, int bitCount, bool topDown, const std::function<uint32_t(int, int)> &value)
{
    const int stride = ((width * bitCount + 31) / 32) * 4;
    QByteArray b;
    for (int r = 0; r < height; ++r) {
        const int y = topDown ? r : height - 1 - r;
        QByteArray row(stride, '\0');
        for (int x = 0; x < width; ++x) {
            const uint32_t v = value(x, y);
            if (bitCount < 8) {
                const int bit = x * bitCount;
                row[bit / 8] = char(uchar(row[bit / 8]) | (v << (8 - bitCount - bit % 8)));
            } else {
                for (int k = 0; k < bitCount / 8; ++k)
                    row[x * bitCount / 8 + k] = char((v >> (8 * k)) & 0xFF);
            }
        }
        b += row;
    }
    return b;
}

inline QByteArray pngBytes(const QImage &image)
{
    QByteArray b;
    QBuffer buffer(&b);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return b;
}

// An icon's DIB image: a solid colour, 32 bits with alpha or 24 bits with an
// AND mask whose set bits are given by transparent(x, y).
inline QByteArray iconDib(
    int size, int bitCount, QRgb colour, const std::function<bool(int, int)> &transparent = nullptr)
{
    DibSpec s;
    s.width = size;
    s.height = 2 * size;
    s.bitCount = bitCount;
    QByteArray b = dibHeader(s);
    b += packRows(size, size, bitCount, false,
        [&](int, int) { return bitCount == 32 ? uint32_t(colour) : uint32_t(colour & 0xFFFFFF); });
    b += packRows(size, size, 1, false, [&](int x, int y) { return transparent && transparent(x, y) ? 1u : 0u; });
    return b;
}

// An icon file holding the given images; the directory's size fields are
// filled from dims (0 for 256).
struct IconEntry {
    QByteArray data;
    int size;
    int bitCount;
};
inline QByteArray icoFile(const QList<IconEntry> &entries)
{
    QByteArray b;
    put16(b, 0);
    put16(b, 1);
    put16(b, uint32_t(entries.size()));
    uint32_t offset = uint32_t(6 + 16 * entries.size());
    for (const IconEntry &e : entries) {
        b.append(char(e.size >= 256 ? 0 : e.size));
        b.append(char(e.size >= 256 ? 0 : e.size));
        b.append('\0');
        b.append('\0');
        put16(b, 1);
        put16(b, uint32_t(e.bitCount));
        put32(b, uint32_t(e.data.size()));
        put32(b, offset);
        offset += uint32_t(e.data.size());
    }
    for (const IconEntry &e : entries)
        b += e.data;
    return b;
}

} // namespace kelmora::test
