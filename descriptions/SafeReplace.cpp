#include "descriptions/SafeReplace.h"

#include "platform/FileIO.h"

#include <QRandomGenerator>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kelmora {

namespace {

[[noreturn]] void raiseErrno(int err)
{
    RaiseIOError(IOCodeFromErrno(err));
}

QByteArray uniqueHiddenName(const QByteArray &dir, const QByteArray &name)
{
    static const char digits[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    QByteArray suffix(8, '0');
    for (char &c : suffix)
        c = digits[QRandomGenerator::global()->bounded(int(sizeof digits - 1))];
    return dir + '/' + '.' + name + '-' + suffix;
}

mode_t currentUmask()
{
    const mode_t m = ::umask(0);
    ::umask(m);
    return m;
}

} // namespace

TFileReplacement::TFileReplacement(const QString &path)
{
    m_path = NativePath(path);
    const QString dir = ExtractFileDir(path);
    m_dir = dir.isEmpty() ? QByteArray(".") : NativePath(dir);
    m_name = NativePath(ExtractFileName(path));
    if (m_name.isEmpty())
        RaiseIOError(ioFileNotFound);

    // What the plain create (open O_WRONLY|O_CREAT|O_TRUNC) would have met: it
    // follows a symlink, so the file it would have written is the target.
    struct stat st;
    if (::stat(m_path.constData(), &st) == 0) {
        if (S_ISDIR(st.st_mode))
            RaiseIOError(ioAccessDenied);
        if (::faccessat(AT_FDCWD, m_path.constData(), W_OK, AT_EACCESS) != 0)
            raiseErrno(errno);
        m_hasOld = true;
        m_oldMode = st.st_mode & 07777;
        m_oldUid = st.st_uid;
        m_oldGid = st.st_gid;
    } else if (errno != ENOENT) {
        raiseErrno(errno);
    }
    openTemporary();
}

TFileReplacement::~TFileReplacement()
{
    if (m_fd >= 0)
        Syscalls().close(m_fd);
    if (!m_committed && !m_tmpPath.isEmpty())
        Syscalls().unlink(m_tmpPath.constData());
}

void TFileReplacement::openTemporary()
{
    int fd = Syscalls().open(m_dir.constData(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
    if (fd < 0 && errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)
        raiseErrno(errno);
    if (fd < 0) {
        // No unnamed files here: a hidden name of our own, never an existing one.
        for (int attempt = 0; fd < 0; ++attempt) {
            const QByteArray tmp = uniqueHiddenName(m_dir, m_name);
            fd = Syscalls().open(tmp.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
            if (fd >= 0)
                m_tmpPath = tmp;
            else if (errno != EEXIST || attempt >= 100)
                raiseErrno(errno);
        }
    }
    m_fd = fd;
    if (m_hasOld) {
        // Keeping the owner needs the right to give files away; without it the
        // group may still be kept. The mode is set after, as chown clears set-id bits.
        if (::fchown(m_fd, m_oldUid, m_oldGid) != 0)
            (void)!::fchown(m_fd, uid_t(-1), m_oldGid);
        if (::fchmod(m_fd, m_oldMode) != 0)
            raiseErrno(errno);
    } else if (::fchmod(m_fd, 0666 & ~currentUmask()) != 0) {
        raiseErrno(errno);
    }
}

void TFileReplacement::Write(const char *data, size_t size)
{
    size_t done = 0;
    while (done < size) {
        const ssize_t n = Syscalls().write(m_fd, data + done, size - done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            raiseErrno(errno);
        }
        if (n == 0)
            RaiseIOError(ioDiskFull);
        done += size_t(n);
    }
}

void TFileReplacement::linkTemporary()
{
    const QByteArray proc = "/proc/self/fd/" + QByteArray::number(m_fd);
    for (int attempt = 0;; ++attempt) {
        const QByteArray tmp = uniqueHiddenName(m_dir, m_name);
        int rc = ::linkat(AT_FDCWD, proc.constData(), AT_FDCWD, tmp.constData(), AT_SYMLINK_FOLLOW);
        if (rc != 0 && errno == ENOENT)
            rc = ::linkat(m_fd, "", AT_FDCWD, tmp.constData(), AT_EMPTY_PATH); // no /proc
        if (rc == 0) {
            m_tmpPath = tmp;
            return;
        }
        if (errno != EEXIST || attempt >= 100)
            raiseErrno(errno);
    }
}

void TFileReplacement::fsyncFolder()
{
    const int dfd = Syscalls().open(m_dir.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
    if (dfd < 0)
        raiseErrno(errno);
    const int rc = Syscalls().fsync(dfd);
    const int err = errno;
    Syscalls().close(dfd);
    // Some file systems cannot flush a folder; the rename is then as durable as they make it.
    if (rc != 0 && err != EINVAL && err != EROFS)
        raiseErrno(err);
}

void TFileReplacement::Commit()
{
    if (Syscalls().fsync(m_fd) != 0)
        raiseErrno(errno);
    if (m_tmpPath.isEmpty())
        linkTemporary();
    // Close reports late write errors on some file systems: look before renaming.
    const int fd = m_fd;
    m_fd = -1;
    if (Syscalls().close(fd) != 0)
        raiseErrno(errno);
    if (Syscalls().rename(m_tmpPath.constData(), m_path.constData()) != 0)
        raiseErrno(errno);
    m_committed = true;
    fsyncFolder();
}

} // namespace kelmora
