// Small picture files written by the tests themselves.
#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QtEndian>

namespace kelmora::test {

#ifdef KELMORA_TEST_DATA
// A picture of tests/data/photos, read whole; a missing one ends the test.
inline QByteArray PhotoFixture(const QString &name)
{
    // KELMORA_TEST_DATA must be a string literal, since it is joined to the suffix at compile
    // time.
    QFile f(QStringLiteral(KELMORA_TEST_DATA "/photos/") + name);
    if (!f.open(QIODevice::ReadOnly))
        qFatal("missing fixture %s", qPrintable(name));
    return f.readAll();
}
#endif

// Overwrites two bytes in place and never grows b, so at + 2 must not exceed its size.
inline void put16(QByteArray &b, int at, quint16 v)
{
    qToLittleEndian<quint16>(v, b.data() + at);
}
inline void put32(QByteArray &b, int at, quint32 v)
{
    qToLittleEndian<quint32>(v, b.data() + at);
}

// A 24-bit bottom-up bitmap of one colour.
inline QByteArray MakeBmp(int w, int h, quint8 r = 200, quint8 g = 40, quint8 b = 40)
{
    // Rows are padded to a multiple of four bytes: w = 5 needs 15, and (15 + 3) & ~3 gives 16.
    const int stride = (w * 3 + 3) & ~3;
    QByteArray f(54 + stride * h, '\0');
    f[0] = 'B';
    f[1] = 'M';
    put32(f, 2, quint32(f.size()));
    put32(f, 10, 54);
    put32(f, 14, 40);
    put32(f, 18, quint32(w));
    // A positive height means bottom-up rows, so y = 0 below is the lowest one.
    put32(f, 22, quint32(h));
    put16(f, 26, 1);
    put16(f, 28, 24);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            char *p = f.data() + 54 + y * stride + x * 3;
            p[0] = char(b);
            p[1] = char(g);
            p[2] = char(r);
        }
    return f;
}

// An icon holding one 32-bit image of size x size.
inline QByteArray MakeIco(int size = 16)
{
    const int xorBytes = size * size * 4;
    // The mask has one bit per pixel in rows padded to 32 bits: size 16 gives 4 bytes a row.
    const int andStride = ((size + 31) / 32) * 4;
    const int dib = 40 + xorBytes + andStride * size;
    QByteArray f(6 + 16 + dib, '\0');
    put16(f, 2, 1); // icon
    put16(f, 4, 1); // one image
    // The size field is one byte, so 256 is stored as 0.
    f[6] = char(size == 256 ? 0 : size);
    f[7] = char(size == 256 ? 0 : size);
    put16(f, 10, 1);
    put16(f, 12, 32);
    put32(f, 14, quint32(dib));
    put32(f, 18, 22);
    put32(f, 22, 40);
    put32(f, 26, quint32(size));
    // The height counts the colour rows and the mask rows together, hence twice the size.
    put32(f, 30, quint32(size * 2));
    put16(f, 34, 1);
    put16(f, 36, 32);
    for (int i = 0; i < size * size; ++i)
        put32(f, 22 + 40 + i * 4, 0xFF2080E0u);
    return f;
}

inline bool WriteBytes(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    // A short write counts as failure; f's destructor closes the file.
    return f.write(bytes) == bytes.size();
}

} // namespace kelmora::test
