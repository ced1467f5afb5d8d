// What the process has mapped: now, or when a window first paints.
#pragma once

#include <QByteArray>
#include <QEvent>
#include <QFile>
#include <QObject>

namespace kelmora::test {

inline QByteArray MappedNow()
{
    QFile maps(QStringLiteral("/proc/self/maps"));
    return maps.open(QIODevice::ReadOnly) ? maps.readAll() : QByteArray();
}

inline bool IsLoaded(const QByteArray &library)
{
    return MappedNow().contains("/" + library);
}

// The first of Qt's image-format plugins, or of the libraries they link,
// among the mappings, or null.
inline const char *ImagePluginAmong(const QByteArray &maps)
{
    for (const char *library : {"imageformats/", "libwebp.so", "libtiff.so"})
        if (maps.contains(library))
            return library;
    return nullptr;
}

// The mappings when the window it watches first paints.
class TMappedAtFirstPaint : public QObject {
public:
    bool eventFilter(QObject *, QEvent *e) override
    {
        if (e->type() == QEvent::Paint && maps.isEmpty())
            maps = MappedNow();
        return false;
    }
    QByteArray maps;
};

} // namespace kelmora::test
