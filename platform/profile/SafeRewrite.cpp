#include "platform/profile/SafeRewrite.h"

#include "platform/FileIO.h"

#include <QFileInfo>
#include <QRandomGenerator>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kelmora {

namespace {

// Closes a descriptor when it goes out of scope unless it was released.
class Fd {
public:
    explicit Fd(int fd = -1) : m_fd(fd) { }
    ~Fd()
    {
        if (m_fd >= 0)
            Syscalls().close(m_fd);
    }
    Fd(const Fd &) = delete;
    Fd &operator=(const Fd &) = delete;
    int get() const { return m_fd; }
    void reset(int fd)
    {
        close();
        m_fd = fd;
    }
    bool valid() const { return m_fd >= 0; }
    // Closes now and tells whether the close succeeded (a late write error
    // shows up here on some file systems).
    bool close()
    {
        const int fd = m_fd;
        m_fd = -1;
        return fd < 0 || Syscalls().close(fd) == 0;
    }

private:
    int m_fd;
};

int openRetrying(const QByteArray &path, int flags, mode_t mode)
{
    int fd;
    do {
        fd = Syscalls().open(path.constData(), flags | O_CLOEXEC, mode);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

bool writeAll(int fd, const QByteArray &bytes)
{
    const char *p = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t n = Syscalls().write(fd, p, size_t(left));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        p += n;
        left -= n;
    }
    return true;
}

bool writeAllAt0(int fd, const QByteArray &bytes)
{
    return ::lseek(fd, 0, SEEK_SET) == 0 && writeAll(fd, bytes);
}

void syncFolder(const QByteArray &folder)
{
    Fd dir(openRetrying(folder, O_RDONLY | O_DIRECTORY, 0));
    if (dir.valid())
        Syscalls().fsync(dir.get()); // the rename is done; a failure here loses nothing we can mend
}

QByteArray temporaryName(const QString &path)
{
    const QFileInfo info(path);
    const QString name = QStringLiteral(".%1.%2.tmp")
                             .arg(info.fileName())
                             .arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0'));
    return NativePath(info.absolutePath() + PathDelim + name);
}

enum class Outcome { Done, NoNewName, Failed };

// The new file beside the old one, renamed over it. NoNewName: the folder
// took no temporary file or the rename was refused. Anything but Done leaves
// no trace.
Outcome replaceByRename(const QString &path, const QByteArray &bytes)
{
    const QByteArray target = NativePath(path);
    struct stat old;
    const bool hadFile = ::stat(target.constData(), &old) == 0 && S_ISREG(old.st_mode);

    QByteArray temp;
    Fd fd;
    for (int attempt = 0; attempt < 16 && !fd.valid(); ++attempt) {
        temp = temporaryName(path);
        fd.reset(openRetrying(temp, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, 0666));
        if (!fd.valid() && errno != EEXIST)
            return Outcome::NoNewName;
    }
    if (!fd.valid())
        return Outcome::NoNewName;
    if (hadFile) {
        // Best effort: an owner we may not give stays ours, and the mode is
        // set after the owner because a change of owner clears set-id bits.
        [[maybe_unused]] const int owned = ::fchown(fd.get(), old.st_uid, old.st_gid);
        [[maybe_unused]] const int moded = ::fchmod(fd.get(), old.st_mode & 07777);
    }
    const bool written = writeAll(fd.get(), bytes) && Syscalls().fsync(fd.get()) == 0;
    if (!fd.close() || !written) {
        Syscalls().unlink(temp.constData());
        return Outcome::Failed;
    }
    if (Syscalls().rename(temp.constData(), target.constData()) != 0) {
        Syscalls().unlink(temp.constData());
        return Outcome::NoNewName;
    }
    syncFolder(NativePath(QFileInfo(path).absolutePath()));
    return Outcome::Done;
}

// The file itself rewritten, for a folder that takes no new names. The new
// size is reserved before the first byte changes; a write that still fails
// puts the old bytes back.
bool replaceInPlace(const QString &path, const QByteArray &bytes)
{
    const QByteArray target = NativePath(path);
    struct stat st;
    if (::lstat(target.constData(), &st) != 0 || !S_ISREG(st.st_mode))
        return false;
    Fd fd(openRetrying(target, O_WRONLY | O_NOFOLLOW | O_NONBLOCK, 0));
    if (!fd.valid() || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode))
        return false;
    const FileContents before = ReadCappedFile(path);
    if (before.state != FileState::Read)
        return false;
    if (bytes.size() > before.bytes.size() && ::fallocate(fd.get(), FALLOC_FL_KEEP_SIZE, 0, off_t(bytes.size())) != 0
        && errno != EOPNOTSUPP && errno != ENOSYS)
        return false;
    if (!writeAllAt0(fd.get(), bytes) || ::ftruncate(fd.get(), off_t(bytes.size())) != 0) {
        if (writeAllAt0(fd.get(), before.bytes) && ::ftruncate(fd.get(), off_t(before.bytes.size())) == 0)
            Syscalls().fsync(fd.get());
        return false;
    }
    const bool synced = Syscalls().fsync(fd.get()) == 0;
    return fd.close() && synced;
}

} // namespace

FileContents ReadCappedFile(const QString &path)
{
    FileContents result;
    if (path.isEmpty())
        return result;
    Fd fd(openRetrying(NativePath(path), O_RDONLY | O_NONBLOCK | O_NOCTTY, 0));
    if (!fd.valid()) {
        result.state = (errno == ENOENT || errno == ENOTDIR) ? FileState::Missing : FileState::Unusable;
        return result;
    }
    result.state = FileState::Unusable;
    struct stat st;
    if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > kSafeFileMaxBytes)
        return result;
    QByteArray bytes(qsizetype(st.st_size) + 1, Qt::Uninitialized);
    qsizetype got = 0;
    for (;;) {
        if (got == bytes.size()) {
            // The file grew while we read it.
            if (bytes.size() > kSafeFileMaxBytes)
                return result;
            bytes.resize(std::min<qsizetype>(bytes.size() * 2, kSafeFileMaxBytes + 1));
        }
        const ssize_t n = Syscalls().read(fd.get(), bytes.data() + got, size_t(bytes.size() - got));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return result;
        if (n == 0)
            break;
        got += n;
    }
    bytes.truncate(got);
    result.state = FileState::Read;
    result.bytes = std::move(bytes);
    return result;
}

bool ReplaceFileSafely(const QString &path, const QByteArray &bytes)
{
    if (path.isEmpty())
        return false;
    switch (replaceByRename(path, bytes)) {
    case Outcome::Done:
        return true;
    case Outcome::NoNewName:
        return replaceInPlace(path, bytes);
    case Outcome::Failed:
        break;
    }
    return false;
}

} // namespace kelmora
