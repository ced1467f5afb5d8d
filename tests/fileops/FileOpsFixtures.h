// Small fixtures of the file operation tests: files with known bytes, "@.KMD"
// description files written and read record by record, and files that even
// root may not change.
#pragma once

#include "../support/ImmutableGuard.h"
#include "../support/KmdRecord.h"
#include "../support/PictureFiles.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QList>
#include <QPair>
#include <QString>
#include <QTest>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace kelmora::test {

// Bytes that differ from block to block, so that a lost or repeated block shows.
inline QByteArray Pattern(qsizetype size, int seed = 1)
{
    QByteArray b(size, Qt::Uninitialized);
    uint32_t x = uint32_t(seed) * 2654435761u + 1u;
    for (qsizetype i = 0; i < size; ++i) {
        x = x * 1103515245u + 12345u;
        b[i] = char(x >> 16);
    }
    return b;
}

inline QByteArray ReadBytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// One record of an "@.KMD" file: length byte and 255 name bytes, length byte
// and 255 description bytes, status byte.
struct KmdEntry {
    QByteArray name;
    QByteArray description;
};

inline bool WriteKmd(const QString &folder, const QList<KmdEntry> &entries)
{
    QByteArray bytes;
    for (const KmdEntry &e : entries)
        bytes += KmdRecord(e.name, e.description);
    return WriteBytes(folder + QStringLiteral("/@.KMD"), bytes);
}

// The records of a description file; an empty list when there is none.
inline QList<KmdEntry> ReadKmd(const QString &folder)
{
    const QByteArray bytes = ReadBytes(folder + QStringLiteral("/@.KMD"));
    QList<KmdEntry> entries;
    for (qsizetype at = 0; at + 513 <= bytes.size(); at += 513) {
        const char *r = bytes.constData() + at;
        entries.append({QByteArray(r + 1, uint8_t(r[0])), QByteArray(r + 257, uint8_t(r[256]))});
    }
    return entries;
}

// The description that a folder's "@.KMD" holds for name; a null array when
// it has no record of that name.
inline QByteArray KmdDescription(const QString &folder, const QByteArray &name)
{
    for (const KmdEntry &e : ReadKmd(folder)) {
        if (e.name == name)
            return e.description.isNull() ? QByteArray("") : e.description;
    }
    return QByteArray();
}

// Number of file descriptors this process holds open.
inline int OpenFileCount()
{
    return int(QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::Files | QDir::System).size());
}

} // namespace kelmora::test
