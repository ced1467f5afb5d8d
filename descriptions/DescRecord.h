// The description record: a picture's name and its description, as the
// description file stores them, 513 bytes each.
#pragma once

#include <QByteArray>
#include <cstdint>
#include <cstring>

namespace kelmora {

// A length byte followed by up to 255 single-byte characters. The bytes behind
// the length carry no meaning; assigning a shorter text leaves them as they were.
#pragma pack(push, 1)
struct TShortString {
    uint8_t Length = 0;
    char Chars[255] = {};

    QByteArray Bytes() const { return QByteArray(Chars, Length); }
    void Assign(const char *data, int size)
    {
        const int n = size < 255 ? (size > 0 ? size : 0) : 255;
        std::memmove(Chars, data, size_t(n));
        Length = uint8_t(n);
    }
    void Assign(const QByteArray &bytes) { Assign(bytes.constData(), int(bytes.size())); }
};

struct TDescRecord {
    TShortString FileName;
    TShortString Description;
    uint8_t Status = 0;
};
#pragma pack(pop)
static_assert(sizeof(TDescRecord) == 513, "a description record is 513 bytes");

} // namespace kelmora
