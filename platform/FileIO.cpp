/*
 * Turns POSIX file calls into the run-time library's codes and exceptions. Paths pass through
 * NativePath, are opened as regular files only, and the bytes then move through one retry loop
 * that ReadFully, ReadFullyAt and WriteFully share. TFile adds record counting on top: its Try
 * methods return a code, and the raising ones turn a nonzero code into EInOutError. Open, read,
 * write, close, unlink and rename go through a table of function pointers picked per thread, while
 * status checks and folder calls go straight to the system. Errors travel in errno, so it has to
 * be read before another call can change it.
 */
#include "platform/FileIO.h"

#include "platform/NativeName.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kelmora {

EInOutError::EInOutError(int code) : Exception(IOErrorText(code)), m_code(code) { }

// An errno outside the table comes back as its own number, so on Linux EPIPE (32) ends up as the
// text "I/O error 32".
int IOCodeFromErrno(int err)
{
    switch (err) {
    case ENOENT:
        return ioFileNotFound;
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP:
    case EINVAL:
        return ioInvalidFilename;
    case EMFILE:
    case ENFILE:
        return ioTooManyOpenFiles;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
    case ETXTBSY:
    case EEXIST:
        return ioAccessDenied;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
        return ioDiskFull;
    case EIO:
        return ioDeviceError;
    default:
        return err;
    }
}

QString IOErrorText(int code)
{
    switch (code) {
    case ioFileNotFound:
        return QStringLiteral("File not found");
    case ioInvalidFilename:
        return QStringLiteral("Invalid filename");
    case ioTooManyOpenFiles:
        return QStringLiteral("Too many open files");
    case ioAccessDenied:
        return QStringLiteral("File access denied");
    case ioEndOfFile:
        return QStringLiteral("Read beyond end of file");
    case ioDiskFull:
        return QStringLiteral("Disk full");
    default:
        return QStringLiteral("I/O error %1").arg(code);
    }
}

void RaiseIOError(int code)
{
    throw EInOutError(code);
}

void RaiseLastOSError()
{
    RaiseIOError(IOCodeFromErrno(errno));
}

namespace {
int sysOpen(const char *path, int flags, mode_t mode)
{
    return ::open(path, flags, mode);
}
ssize_t sysCopyFileRange(int fdIn, int fdOut, size_t count)
{
    return ::copy_file_range(fdIn, nullptr, fdOut, nullptr, count, 0);
}
// The entries are matched by position, so their order must stay that of the fields in
// FileSyscalls.
constexpr FileSyscalls kDefaultSyscalls
    = {sysOpen, ::read, ::pread, ::write, ::close, ::fsync, ::rename, ::unlink, sysCopyFileRange};
FileSyscalls g_allThreads = kDefaultSyscalls;
thread_local FileSyscalls t_own = kDefaultSyscalls;
// Constant-initialised and local to this file, so that the file routines
// below reach it with one thread-local load and no guard.
thread_local const FileSyscalls *t_syscalls = &g_allThreads;
inline const FileSyscalls &calls()
{
    return *t_syscalls;
}
} // namespace

const FileSyscalls &Syscalls()
{
    return calls();
}

FileSyscalls &ThreadSyscalls()
{
    // Only the switch to the own table fills it, so repeated calls keep entries already replaced.
    // It starts from the system's calls, not from changes made in the table of all threads.
    if (t_syscalls != &t_own) {
        t_own = kDefaultSyscalls;
        t_syscalls = &t_own;
    }
    return t_own;
}

FileSyscalls &AllThreadsSyscalls()
{
    return g_allThreads;
}

void ResetSyscalls()
{
    t_syscalls = &g_allThreads;
}

void ResetAllThreadsSyscalls()
{
    g_allThreads = kDefaultSyscalls;
}

int CloseThroughSeam(int fd)
{
    return calls().close(fd);
}

QByteArray NativePath(const QString &path)
{
    return ToNativeName(path);
}

QString NameFromNative(const QByteArray &native)
{
    return FromNativeName(native);
}

UniqueFd OpenRegularFile(const QString &path, int flags, mode_t mode, int *code)
{
    *code = 0;
    if (path.isEmpty()) {
        *code = ioFileNotFound;
        return UniqueFd();
    }
    const QByteArray native = NativePath(path);
    // Something that is there and no regular file is not even opened: opening
    // some devices has effects of its own.
    struct stat st;
    // A failing stat is not reported here: with O_CREAT the file may not exist yet, and otherwise
    // the open below meets the error and supplies its code.
    if (::stat(native.constData(), &st) == 0 && !S_ISREG(st.st_mode)) {
        *code = ioAccessDenied;
        return UniqueFd();
    }
    int fd;
    do {
        fd = calls().open(native.constData(), flags | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, mode);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        // ENXIO: a socket, or a pipe that nobody reads, put there since the look.
        *code = errno == ENXIO ? ioAccessDenied : IOCodeFromErrno(errno);
        return UniqueFd();
    }
    UniqueFd file(fd);
    // The name may have been given to something else between the stat and the open. The descriptor
    // can no longer change what it refers to, so this second check is the one that decides.
    if (::fstat(fd, &st) != 0) {
        *code = IOCodeFromErrno(errno);
        return UniqueFd();
    }
    if (!S_ISREG(st.st_mode)) {
        *code = ioAccessDenied;
        return UniqueFd();
    }
    return file;
}

UniqueFd OpenRegularFileAt(int dirfd, const char *name, struct stat *st)
{
    int fd;
    do {
        fd = ::openat(dirfd, name, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0)
        return UniqueFd();
    UniqueFd file(fd);
    if (::fstat(fd, st) != 0)
        return UniqueFd();
    if (!S_ISREG(st->st_mode)) {
        errno = EINVAL;
        return UniqueFd();
    }
    return file;
}

namespace {
// Repeats step(done), which moves bytes from offset done on and returns what
// the system call returned, until count bytes are moved, a call moves none,
// or one fails; EINTR is retried.
template <typename Step> size_t transferFully(size_t count, int *err, Step step)
{
    *err = 0;
    // Short transfers are normal, so each step continues at done. With count 10 and steps that
    // return 4, 4 and 0, the result is 8 with *err 0; the caller tells a short end from a failure
    // by *err.
    size_t done = 0;
    while (done < count) {
        const ssize_t n = step(done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            *err = errno;
            break;
        }
        // Without this stop, a read at the end of the file would repeat forever.
        if (n == 0)
            break;
        done += size_t(n);
    }
    return done;
}
} // namespace

size_t ReadFully(int fd, void *buf, size_t count, int *err)
{
    char *p = static_cast<char *>(buf);
    return transferFully(count, err, [&](size_t done) { return calls().read(fd, p + done, count - done); });
}

// The position advances with the bytes already in: for 50 bytes at offset 100, a first read of 30
// is followed by one for 20 bytes at 130.
size_t ReadFullyAt(int fd, void *buf, size_t count, off_t offset, int *err)
{
    char *p = static_cast<char *>(buf);
    return transferFully(
        count, err, [&](size_t done) { return calls().pread(fd, p + done, count - done, offset + off_t(done)); });
}

size_t WriteFully(int fd, const void *buf, size_t count, int *err)
{
    const char *p = static_cast<const char *>(buf);
    return transferFully(count, err, [&](size_t done) { return calls().write(fd, p + done, count - done); });
}

int TFile::open(const QString &path, int flags, int recSize)
{
    m_fd.reset();
    m_path = path;
    // BlockRead and BlockWrite divide by the record size, so it must never be zero.
    m_recSize = recSize > 0 ? recSize : 1;
    int code = 0;
    m_fd = OpenRegularFile(path, flags, 0666, &code);
    return code;
}

int TFile::TryReset(const QString &path, TReadOpenMode mode, int recSize)
{
    return open(path, mode == TReadOpenMode::ReadWrite ? O_RDWR : O_RDONLY, recSize);
}

void TFile::Reset(const QString &path, TReadOpenMode mode, int recSize)
{
    if (int code = TryReset(path, mode, recSize))
        RaiseIOError(code);
}

int TFile::TryRewrite(const QString &path, int recSize)
{
    return open(path, O_WRONLY | O_CREAT | O_TRUNC, recSize);
}

void TFile::BlockRead(void *buf, int count, int *result)
{
    if (!m_fd.valid())
        RaiseIOError(ioFileNotOpen);
    int err = 0;
    // The buffer must hold count times the record size, and count must not be negative, as it
    // would turn into a huge size_t. Widening before the multiplication keeps the product from
    // overflowing int.
    const size_t got = ReadFully(m_fd.get(), buf, size_t(count) * size_t(m_recSize), &err);
    if (err)
        RaiseIOError(IOCodeFromErrno(err));
    // Rounds down: 300 bytes in records of 128 count as 2, though the other 44 bytes are in the
    // buffer and the file offset is past them.
    const int records = int(got / size_t(m_recSize));
    if (result)
        *result = records;
    else if (records < count)
        RaiseIOError(ioEndOfFile);
}

void TFile::BlockWrite(const void *buf, int count, int *result)
{
    if (!m_fd.valid())
        RaiseIOError(ioFileNotOpen);
    int err = 0;
    const size_t done = WriteFully(m_fd.get(), buf, size_t(count) * size_t(m_recSize), &err);
    // With a result, a full disk shows as a short count.
    if (err && !(result && (err == ENOSPC || err == EDQUOT)))
        RaiseIOError(IOCodeFromErrno(err));
    // If the disk fills after 250 bytes of five 100-byte records, the result is 2, and the 50
    // bytes of the third record remain in the file.
    const int records = int(done / size_t(m_recSize));
    if (result)
        *result = records;
    else if (records < count)
        RaiseIOError(ioDiskFull);
}

int TFile::TryClose()
{
    if (!m_fd.valid())
        return ioFileNotOpen;
    if (!m_fd.Close())
        return IOCodeFromErrno(errno);
    return 0;
}

void TFile::Close()
{
    if (int code = TryClose())
        RaiseIOError(code);
}

QString IncludeTrailingPathDelimiter(const QString &folder)
{
    if (folder.endsWith(PathDelim))
        return folder;
    return folder + PathDelim;
}

QString ExtractFileName(const QString &path)
{
    return path.mid(path.lastIndexOf(PathDelim) + 1);
}

// "/a/b" gives "/a", "/a" gives "/", and a bare "b" gives an empty string.
QString ExtractFileDir(const QString &path)
{
    const int i = path.lastIndexOf(PathDelim);
    if (i < 0)
        return QString();
    if (i == 0)
        return QString(PathDelim);
    return path.left(i);
}

QString ExtractFileExt(const QString &path)
{
    // Cutting off the folder first keeps its dots out: "/a.b/c" has no extension, while "x.tar.gz"
    // gives "gz".
    const QString name = ExtractFileName(path);
    const int dot = name.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? QString() : name.mid(dot + 1);
}

// Links are followed, so a dangling link counts as missing, as does a path whose status cannot be
// read. Devices and pipes count as files.
bool FileExists(const QString &path)
{
    struct stat st;
    return !path.isEmpty() && ::stat(NativePath(path).constData(), &st) == 0 && !S_ISDIR(st.st_mode);
}

bool DirectoryExists(const QString &path)
{
    struct stat st;
    return !path.isEmpty() && ::stat(NativePath(path).constData(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool DeleteFile(const QString &path)
{
    struct stat st;
    const QByteArray p = NativePath(path);
    // lstat looks at the link itself, so a link to a folder or to nothing can be deleted and its
    // target stays.
    if (path.isEmpty() || ::lstat(p.constData(), &st) != 0 || S_ISDIR(st.st_mode))
        return false;
    return calls().unlink(p.constData()) == 0;
}

// An existing file at the new name is replaced, and a move to another file system fails.
bool RenameFile(const QString &from, const QString &to)
{
    return calls().rename(NativePath(from).constData(), NativePath(to).constData()) == 0;
}

QString GetCurrentDir()
{
    char buf[PATH_MAX];
    if (!::getcwd(buf, sizeof buf))
        return QString();
    return NameFromNative(QByteArray(buf));
}

void ChDir(const QString &path)
{
    // The current folder belongs to the whole process, so relative paths change for every thread.
    // An empty path never reaches chdir, which leaves errno meaningless, hence its fixed code.
    if (path.isEmpty() || ::chdir(NativePath(path).constData()) != 0)
        RaiseIOError(path.isEmpty() ? ioFileNotFound : IOCodeFromErrno(errno));
}

} // namespace kelmora
