// The immutable attribute (chattr +i), which stops root too: a file or folder
// that carries it cannot be written, renamed or removed. Set through the
// ioctl, so the tests need no e2fsprogs.
#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace kelmora::test {

// Sets or clears the flag; false when the file system does not take it.
inline bool SetImmutable(const QString &path, bool on)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    int flags = 0;
    bool ok = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    if (ok) {
        flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
        ok = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    }
    ::close(fd);
    return ok;
}

// Sets the flag while it lives; cleared again on destruction or by Clear().
class ImmutableGuard {
public:
    explicit ImmutableGuard(const QString &path) : m_path(path), m_ok(SetImmutable(path, true)) { }
    ~ImmutableGuard() { Clear(); }
    ImmutableGuard(const ImmutableGuard &) = delete;
    ImmutableGuard &operator=(const ImmutableGuard &) = delete;
    bool Ok() const { return m_ok; }
    void Clear()
    {
        if (m_ok)
            SetImmutable(m_path, false);
        m_ok = false;
    }

private:
    QString m_path;
    bool m_ok;
};

} // namespace kelmora::test
