// Files that are no regular files, made where a picture, a description file
// or a settings file is expected: a pipe (FIFO), a link to /dev/zero (a
// device that never ends) and a unix socket. Opening the first blocks and
// reading the second never ends for a program that does not look first.
#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QStringList>
#include <cstring>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace kelmora::test {

inline QStringList SpecialFileKinds()
{
    return {QStringLiteral("pipe"), QStringLiteral("link to /dev/zero"), QStringLiteral("socket")};
}

// Puts a special file of kind at path (removing a file there first).
inline bool MakeSpecialFile(const QString &kind, const QString &path)
{
    const QByteArray p = QFile::encodeName(path);
    ::unlink(p.constData());
    if (kind == QLatin1String("pipe"))
        return ::mkfifo(p.constData(), 0666) == 0;
    if (kind == QLatin1String("link to /dev/zero"))
        return ::symlink("/dev/zero", p.constData()) == 0;
    if (kind == QLatin1String("socket")) {
        sockaddr_un addr = {};
        addr.sun_family = AF_UNIX;
        if (size_t(p.size()) >= sizeof addr.sun_path)
            return false;
        std::memcpy(addr.sun_path, p.constData(), size_t(p.size()));
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const bool ok = fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) == 0;
        if (fd >= 0)
            ::close(fd); // the socket's name stays behind
        return ok;
    }
    return false;
}

// The kind of file at path as lstat sees it (S_IFIFO, S_IFLNK, ...), 0 when none.
inline mode_t FileTypeAt(const QString &path)
{
    struct stat st;
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? (st.st_mode & S_IFMT) : 0;
}

} // namespace kelmora::test
