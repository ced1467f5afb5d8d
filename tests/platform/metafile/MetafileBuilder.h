// Small EMF and placeable WMF files made record by record, for tests that
// need a drawing whose every pixel is known.
#pragma once

#include "platform/metafile/Metafile.h"

#include <QByteArray>
#include <QImage>
#include <QPainter>
#include <QRect>
#include <QSize>
#include <QtEndian>
#include <cstring>
#include <initializer_list>

namespace kelmora::test {

inline void PutU16(QByteArray &b, quint16 v)
{
    b.append(char(v & 0xFF));
    b.append(char(v >> 8));
}
inline void PutU32(QByteArray &b, quint32 v)
{
    PutU16(b, quint16(v & 0xFFFF));
    PutU16(b, quint16(v >> 16));
}
inline void SetU32(QByteArray &b, int at, quint32 v)
{
    qToLittleEndian<quint32>(v, b.data() + at);
}
// The bits of a 32-bit float, as a record stores it.
inline quint32 FloatBits(float f)
{
    quint32 u;
    std::memcpy(&u, &f, 4);
    return u;
}

// An EMF whose reference device has one pixel per millimetre, so a frame of
// (0, 0, 100 * w - 1, 100 * h - 1) hundredths is w by h pixels and, in the
// default MM_TEXT mapping, logical units are pixels.
class TEmfBuilder {
public:
    explicit TEmfBuilder(QSize pixels = QSize(100, 100), quint16 handles = 16)
    {
        PutU32(m_bytes, 1);
        PutU32(m_bytes, 88);
        for (int v : {0, 0, pixels.width() - 1, pixels.height() - 1})
            PutU32(m_bytes, quint32(v));
        for (int v : {0, 0, 100 * pixels.width() - 1, 100 * pixels.height() - 1})
            PutU32(m_bytes, quint32(v));
        PutU32(m_bytes, 0x464D4520); // " EMF"
        PutU32(m_bytes, 0x10000);
        PutU32(m_bytes, 0); // nBytes, set by Bytes()
        PutU32(m_bytes, 0); // nRecords
        PutU16(m_bytes, handles);
        PutU16(m_bytes, 0);
        PutU32(m_bytes, 0);
        PutU32(m_bytes, 0);
        PutU32(m_bytes, 0);
        for (int v : {pixels.width(), pixels.height(), pixels.width(), pixels.height()})
            PutU32(m_bytes, quint32(v));
        m_records = 1;
    }

    // A record of 32-bit parameters.
    TEmfBuilder &Add(quint32 type, std::initializer_list<qint64> params)
    {
        QByteArray payload;
        for (qint64 p : params)
            PutU32(payload, quint32(p));
        return AddRaw(type, payload);
    }
    TEmfBuilder &AddRaw(quint32 type, const QByteArray &payload)
    {
        PutU32(m_bytes, type);
        PutU32(m_bytes, quint32(8 + payload.size()));
        m_bytes.append(payload);
        ++m_records;
        return *this;
    }
    QByteArray Bytes() const
    {
        QByteArray b = m_bytes;
        for (quint32 v : {14u, 20u, 0u, 0u, 20u})
            PutU32(b, v);
        SetU32(b, 48, quint32(b.size()));
        SetU32(b, 52, m_records + 1);
        return b;
    }

private:
    QByteArray m_bytes;
    quint32 m_records = 0;
};

// A placeable WMF with the box (0, 0, w, h) at 96 units per inch, so that its
// size is w by h pixels and, in its default mapping, logical units are pixels.
class TWmfBuilder {
public:
    explicit TWmfBuilder(QSize pixels = QSize(100, 100), quint16 objects = 16) : m_objects(objects)
    {
        QByteArray h;
        PutU32(h, 0x9AC6CDD7);
        for (int v : {0, 0, 0, pixels.width(), pixels.height(), 96})
            PutU16(h, quint16(v));
        PutU32(h, 0);
        quint16 sum = 0;
        for (int i = 0; i < 10; ++i)
            sum ^= quint16(uchar(h[2 * i]) | (uchar(h[2 * i + 1]) << 8));
        PutU16(h, sum);
        m_bytes = h;
    }

    // A record of 16-bit parameters, in the order the file stores them.
    TWmfBuilder &Add(quint16 function, std::initializer_list<qint64> words)
    {
        QByteArray payload;
        for (qint64 w : words)
            PutU16(payload, quint16(w));
        return AddRaw(function, payload);
    }
    TWmfBuilder &AddRaw(quint16 function, QByteArray payload)
    {
        if (payload.size() % 2)
            payload.append('\0');
        PutU32(m_records, quint32(3 + payload.size() / 2));
        PutU16(m_records, function);
        m_records.append(payload);
        return *this;
    }
    QByteArray Bytes() const
    {
        QByteArray b = m_bytes;
        const QByteArray records = m_records + QByteArray::fromHex("030000000000");
        PutU16(b, 1);
        PutU16(b, 9);
        PutU16(b, 0x300);
        PutU32(b, quint32((18 + records.size()) / 2));
        PutU16(b, m_objects);
        PutU32(b, 0);
        PutU16(b, 0);
        return b + records;
    }

private:
    QByteArray m_bytes;
    QByteArray m_records;
    quint16 m_objects;
};

// Plays a metafile's bytes into a white image of size, filling it.
inline QImage PlayMetafile(const QByteArray &bytes, QSize size)
{
    TMetafile mf;
    mf.LoadFromBytes(bytes);
    QImage img(size, QImage::Format_RGB32);
    img.fill(Qt::white);
    QPainter p(&img);
    mf.Draw(p, img.rect());
    return img;
}

} // namespace kelmora::test
