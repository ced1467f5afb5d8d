// Small description-file fixtures, built byte by byte.
#pragma once

#include "../support/KmdRecord.h"

#include <QByteArray>
#include <QFile>
#include <QString>

namespace kelmora::test {

// One 513-byte record; fill goes into the bytes behind each text's length.
inline QByteArray Rec(const QByteArray &name, const QByteArray &desc, char status = 0, char fill = 0)
{
    return KmdRecord(name, desc, status, fill);
}

inline void WriteFixture(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size())
        qFatal("cannot write fixture %s", qPrintable(path));
}

inline QByteArray ReadFixture(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

} // namespace kelmora::test
