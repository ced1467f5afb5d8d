// One record of an "@.KMD" description file, byte by byte, for tests and
// benchmarks that write such files themselves.
#pragma once

#include <QByteArray>
#include <cstring>

namespace kelmora::test {

// 513 bytes: length byte and 255 name bytes, length byte and 255 description
// bytes, status byte; fill goes into the bytes behind each text.
inline QByteArray KmdRecord(const QByteArray &name, const QByteArray &description, char status = 0, char fill = 0)
{
    QByteArray r(513, fill);
    r[0] = char(name.size());
    std::memcpy(r.data() + 1, name.constData(), size_t(name.size()));
    r[256] = char(description.size());
    std::memcpy(r.data() + 257, description.constData(), size_t(description.size()));
    r[512] = status;
    return r;
}

} // namespace kelmora::test
