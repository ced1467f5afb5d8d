#include "platform/FileReplacement.h"

#include "platform/FileIO.h"
#include "platform/WholeFile.h"

#include <QRandomGenerator>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kelmora {

namespace {

// The folder took no temporary file, or refused the rename: where the
// in-place fallback may step in.
class ENoNewName : public EInOutError {
public:
    using EInOutError::EInOutError;
};

[[noreturn]] void raiseErrno(int err)
{
    RaiseIOError(IOCodeFromErrno(err));
}

[[noreturn]] void raiseNoNewName(int err)
{
    throw ENoNewName(IOCodeFromErrno(err));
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

bool writeAllAt0(int fd, QByteArrayView bytes)
{
    int err = 0;
    return ::lseek(fd, 0, SEEK_SET) == 0
        && WriteFully(fd, bytes.data(), size_t(bytes.size()), &err) == size_t(bytes.size());
}

// The file itself rewritten, for a folder that takes no new names.
bool replaceInPlace(const QString &path, QByteArrayView bytes)
{
    struct stat st;
    if (::lstat(NativePath(path).constData(), &st) != 0 || !S_ISREG(st.st_mode))
        return false;
    int code = 0;
    UniqueFd fd = OpenRegularFile(path, O_WRONLY | O_NOFOLLOW, 0, &code);
    if (!fd.valid())
        return false;
    const FileContents before = ReadCappedFile(path, std::max<qint64>(st.st_size, bytes.size()) + (1 << 20));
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
    return fd.Close() && synced;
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
        if (!S_ISREG(st.st_mode))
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
    m_fd.reset();
    if (!m_committed && !m_tmpPath.isEmpty())
        Syscalls().unlink(m_tmpPath.constData());
}

void TFileReplacement::openTemporary()
{
    int fd = Syscalls().open(m_dir.constData(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
    if (fd < 0 && errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)
        raiseNoNewName(errno);
    if (fd < 0) {
        // No unnamed files here: a hidden name of our own, never an existing one.
        for (int attempt = 0; fd < 0; ++attempt) {
            const QByteArray tmp = uniqueHiddenName(m_dir, m_name);
            fd = Syscalls().open(tmp.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
            if (fd >= 0)
                m_tmpPath = tmp;
            else if (errno != EEXIST || attempt >= 100)
                raiseNoNewName(errno);
        }
    }
    m_fd.reset(fd);
    if (m_hasOld) {
        // Keeping the owner needs the right to give files away; without it the
        // group may still be kept. The mode is set after, as chown clears set-id bits.
        if (::fchown(fd, m_oldUid, m_oldGid) != 0)
            (void)!::fchown(fd, uid_t(-1), m_oldGid);
        if (::fchmod(fd, m_oldMode) != 0)
            raiseErrno(errno);
    } else if (::fchmod(fd, 0666 & ~currentUmask()) != 0) {
        raiseErrno(errno);
    }
}

void TFileReplacement::Write(const char *data, size_t size)
{
    int err = 0;
    const size_t done = WriteFully(m_fd.get(), data, size, &err);
    if (err)
        raiseErrno(err);
    if (done < size)
        RaiseIOError(ioDiskFull);
}

void TFileReplacement::linkTemporary()
{
    const QByteArray proc = "/proc/self/fd/" + QByteArray::number(m_fd.get());
    for (int attempt = 0;; ++attempt) {
        const QByteArray tmp = uniqueHiddenName(m_dir, m_name);
        int rc = ::linkat(AT_FDCWD, proc.constData(), AT_FDCWD, tmp.constData(), AT_SYMLINK_FOLLOW);
        if (rc != 0 && errno == ENOENT)
            rc = ::linkat(m_fd.get(), "", AT_FDCWD, tmp.constData(), AT_EMPTY_PATH); // no /proc
        if (rc == 0) {
            m_tmpPath = tmp;
            return;
        }
        if (errno != EEXIST || attempt >= 100)
            raiseNoNewName(errno);
    }
}

void TFileReplacement::fsyncFolder()
{
    UniqueFd dir(Syscalls().open(m_dir.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0));
    if (!dir.valid())
        raiseErrno(errno);
    const int rc = Syscalls().fsync(dir.get());
    const int err = errno;
    dir.reset();
    // Some file systems cannot flush a folder; the rename is then as durable as they make it.
    if (rc != 0 && err != EINVAL && err != EROFS)
        raiseErrno(err);
}

void TFileReplacement::Commit()
{
    if (Syscalls().fsync(m_fd.get()) != 0)
        raiseErrno(errno);
    if (m_tmpPath.isEmpty())
        linkTemporary();
    // Close reports late write errors on some file systems: look before renaming.
    if (!m_fd.Close())
        raiseErrno(errno);
    if (Syscalls().rename(m_tmpPath.constData(), m_path.constData()) != 0)
        raiseNoNewName(errno);
    m_committed = true;
    fsyncFolder();
}

bool ReplaceFileContents(const QString &path, QByteArrayView bytes, ReplaceOptions options)
{
    const bool report = options.onFailure == ReplaceOptions::OnFailure::Report;
    try {
        TFileReplacement out(path);
        try {
            out.Write(bytes.data(), size_t(bytes.size()));
            out.Commit();
        } catch (const EInOutError &) {
            if (report && out.Committed())
                return true;
            throw;
        }
        return true;
    } catch (const ENoNewName &) {
        if (options.inPlaceFallback && replaceInPlace(path, bytes))
            return true;
        if (!report)
            throw;
    } catch (const EInOutError &) {
        if (!report)
            throw;
    }
    return false;
}

} // namespace kelmora
