// The description record and the description table of one side.
#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>
#include <cstdint>
#include <cstring>
#include <vector>

namespace kelmora {

// A length byte followed by up to 255 single-byte characters. The bytes behind
// the length carry no meaning; assigning a shorter text leaves them as they were.
#pragma pack(push, 1)
struct TShortString {
    uint8_t Length = 0;
    char Chars[255] = {};

    QByteArray Bytes() const { return QByteArray(Chars, Length); }
    void Assign(const QByteArray &bytes)
    {
        const int n = bytes.size() < 255 ? int(bytes.size()) : 255;
        std::memcpy(Chars, bytes.constData(), size_t(n));
        Length = uint8_t(n);
    }
};

struct TDescRecord {
    TShortString FileName;
    TShortString Description;
    uint8_t Status = 0;
};
#pragma pack(pop)
static_assert(sizeof(TDescRecord) == 513, "a description record is 513 bytes");

enum class TDescSide { Source, Dest };

struct TDescTable {
    std::vector<TDescRecord> Records;
    QString FilePath;
    bool ReadOnly = false;
};

} // namespace kelmora
