#include "platform/FileIO.h"

#include <QFile>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kelmora {

EInOutError::EInOutError(int code) : Exception(IOErrorText(code)), m_code(code) { }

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
const FileSyscalls kDefaultSyscalls
    = {sysOpen, ::read, ::write, ::close, ::fsync, ::rename, ::unlink, sysCopyFileRange};
FileSyscalls g_syscalls = kDefaultSyscalls;
} // namespace

FileSyscalls &Syscalls()
{
    return g_syscalls;
}

void ResetSyscalls()
{
    g_syscalls = kDefaultSyscalls;
}

QByteArray NativePath(const QString &path)
{
    return QFile::encodeName(path);
}

TFile::~TFile()
{
    if (m_fd >= 0)
        g_syscalls.close(m_fd);
}

int TFile::open(const QString &path, int flags, int recSize)
{
    if (m_fd >= 0) {
        g_syscalls.close(m_fd);
        m_fd = -1;
    }
    m_path = path;
    m_recSize = recSize > 0 ? recSize : 1;
    if (path.isEmpty())
        return ioFileNotFound;
    int fd;
    do {
        fd = g_syscalls.open(NativePath(path).constData(), flags | O_CLOEXEC, 0666);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0)
        return IOCodeFromErrno(errno);
    struct stat st;
    if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
        g_syscalls.close(fd);
        return ioAccessDenied;
    }
    m_fd = fd;
    return 0;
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

void TFile::Rewrite(const QString &path, int recSize)
{
    if (int code = TryRewrite(path, recSize))
        RaiseIOError(code);
}

void TFile::BlockRead(void *buf, int count, int *result)
{
    if (m_fd < 0)
        RaiseIOError(103); // file not open
    const size_t want = size_t(count) * size_t(m_recSize);
    size_t got = 0;
    char *p = static_cast<char *>(buf);
    while (got < want) {
        ssize_t n = g_syscalls.read(m_fd, p + got, want - got);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            RaiseLastOSError();
        }
        if (n == 0)
            break;
        got += size_t(n);
    }
    const int records = int(got / size_t(m_recSize));
    if (result)
        *result = records;
    else if (records < count)
        RaiseIOError(ioEndOfFile);
}

void TFile::BlockWrite(const void *buf, int count, int *result)
{
    if (m_fd < 0)
        RaiseIOError(103);
    const size_t want = size_t(count) * size_t(m_recSize);
    size_t done = 0;
    const char *p = static_cast<const char *>(buf);
    while (done < want) {
        ssize_t n = g_syscalls.write(m_fd, p + done, want - done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            if (result && (errno == ENOSPC || errno == EDQUOT))
                break; // a full disk shows as a short count
            RaiseLastOSError();
        }
        if (n == 0)
            break;
        done += size_t(n);
    }
    const int records = int(done / size_t(m_recSize));
    if (result)
        *result = records;
    else if (records < count)
        RaiseIOError(ioDiskFull);
}

int64_t TFile::FileSize()
{
    if (m_fd < 0)
        RaiseIOError(103);
    struct stat st;
    if (::fstat(m_fd, &st) != 0)
        RaiseLastOSError();
    return int64_t(st.st_size) / m_recSize;
}

bool TFile::Eof()
{
    if (m_fd < 0)
        RaiseIOError(103);
    off_t pos = ::lseek(m_fd, 0, SEEK_CUR);
    struct stat st;
    if (pos < 0 || ::fstat(m_fd, &st) != 0)
        RaiseLastOSError();
    return pos >= st.st_size;
}

int TFile::TryClose()
{
    if (m_fd < 0)
        return 103;
    int fd = m_fd;
    m_fd = -1;
    if (g_syscalls.close(fd) != 0)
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

QString ExcludeTrailingPathDelimiter(const QString &folder)
{
    QString f = folder;
    while (f.size() > 1 && f.endsWith(PathDelim))
        f.chop(1);
    return f;
}

QString ExtractFileName(const QString &path)
{
    return path.mid(path.lastIndexOf(PathDelim) + 1);
}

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
    const QString name = ExtractFileName(path);
    const int dot = name.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? QString() : name.mid(dot + 1);
}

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
    if (path.isEmpty() || ::lstat(p.constData(), &st) != 0 || S_ISDIR(st.st_mode))
        return false;
    return g_syscalls.unlink(p.constData()) == 0;
}

bool RenameFile(const QString &from, const QString &to)
{
    return g_syscalls.rename(NativePath(from).constData(), NativePath(to).constData()) == 0;
}

QString GetCurrentDir()
{
    char buf[PATH_MAX];
    if (!::getcwd(buf, sizeof buf))
        return QString();
    return QFile::decodeName(buf);
}

void ChDir(const QString &path)
{
    if (path.isEmpty() || ::chdir(NativePath(path).constData()) != 0)
        RaiseIOError(path.isEmpty() ? ioFileNotFound : IOCodeFromErrno(errno));
}

} // namespace kelmora
