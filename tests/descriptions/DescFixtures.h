// Small description-file fixtures, built byte by byte.
#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

namespace kelmora::test {

// One 513-byte record; fill goes into the bytes behind each text's length.
inline QByteArray Rec(const QByteArray &name, const QByteArray &desc, char status = 0, char fill = 0)
{
    QByteArray r(513, fill);
    r[0] = char(name.size());
    r.replace(1, name.size(), name);
    r[256] = char(desc.size());
    r.replace(257, desc.size(), desc);
    r[512] = status;
    return r;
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
