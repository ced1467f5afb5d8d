// Little-endian reads from a block of bytes: a metafile record, a bitmap or
// icon file, a bitmap's header. Every read is checked against the block's
// size in 64-bit arithmetic; a read outside the block yields 0, so damaged
// input can never make a reader read out of bounds. Callers test Has()
// before they trust a count or an offset.
#pragma once

#include <QtGlobal>
#include <cstring>

namespace kelmora {

class TRecordReader {
public:
    TRecordReader(const uchar *data, qint64 size) : m_data(data), m_size(size < 0 ? 0 : size) { }

    qint64 Size() const { return m_size; }
    const uchar *Data() const { return m_data; }

    // True when [offset, offset + length) lies inside the record.
    bool Has(qint64 offset, qint64 length) const
    {
        return offset >= 0 && length >= 0 && offset <= m_size && length <= m_size - offset;
    }
    // Has() for count items of itemSize bytes each, without overflow.
    bool HasItems(qint64 offset, qint64 count, qint64 itemSize) const
    {
        if (count < 0 || itemSize <= 0 || offset < 0 || offset > m_size)
            return false;
        return count <= (m_size - offset) / itemSize;
    }

    quint8 U8(qint64 offset) const { return Has(offset, 1) ? m_data[offset] : 0; }
    quint16 U16(qint64 offset) const
    {
        if (!Has(offset, 2))
            return 0;
        return quint16(m_data[offset] | (m_data[offset + 1] << 8));
    }
    qint16 I16(qint64 offset) const { return qint16(U16(offset)); }
    quint32 U32(qint64 offset) const
    {
        if (!Has(offset, 4))
            return 0;
        return quint32(m_data[offset]) | (quint32(m_data[offset + 1]) << 8) | (quint32(m_data[offset + 2]) << 16)
            | (quint32(m_data[offset + 3]) << 24);
    }
    qint32 I32(qint64 offset) const { return qint32(U32(offset)); }
    float F32(qint64 offset) const
    {
        const quint32 bits = U32(offset);
        float f;
        std::memcpy(&f, &bits, sizeof f);
        return f;
    }
    // A view of [offset, offset + length), empty when it does not fit.
    TRecordReader Sub(qint64 offset, qint64 length) const
    {
        if (!Has(offset, length))
            return TRecordReader(nullptr, 0);
        return TRecordReader(m_data + offset, length);
    }

private:
    const uchar *m_data;
    qint64 m_size;
};

} // namespace kelmora
