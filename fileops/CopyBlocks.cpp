#include "fileops/CopyBlocks.h"

#include <QDir>
#include <QFileInfo>
#include <cerrno>
#include <memory>
#include <sys/stat.h>

namespace kelmora {

namespace {

thread_local TCopiedPair t_lastCopy;

// IsSameFile with the source's fstat already taken.
bool IsSameFileAs(const struct stat &s, const QString &source, const QString &dest)
{
    if (QDir::cleanPath(QFileInfo(source).absoluteFilePath()) == QDir::cleanPath(QFileInfo(dest).absoluteFilePath()))
        return true;
    struct stat d;
    if (::stat(NativePath(dest).constData(), &d) != 0)
        return false; // a destination that does not exist yet is no other name of the source
    return s.st_dev == d.st_dev && s.st_ino == d.st_ino;
}

// The fstat of an open file, raising.
struct stat StatOf(int fd)
{
    struct stat st;
    if (::fstat(fd, &st) != 0)
        RaiseLastOSError();
    return st;
}

} // namespace

const TCopiedPair &LastCopy()
{
    return t_lastCopy;
}

bool IsSameFile(int sourceFd, const QString &source, const QString &dest)
{
    struct stat s;
    if (::fstat(sourceFd, &s) != 0)
        return false;
    return IsSameFileAs(s, source, dest);
}

namespace {

// Removes the destination of a copy that did not run to its end. Armed once
// the destination exists; disarmed when the copy is complete and closed.
class PartialFileGuard {
public:
    PartialFileGuard() = default;
    ~PartialFileGuard()
    {
        if (!m_path.isEmpty())
            DeleteFile(m_path);
    }
    PartialFileGuard(const PartialFileGuard &) = delete;
    PartialFileGuard &operator=(const PartialFileGuard &) = delete;
    void Arm(const QString &path) { m_path = path; }
    void Disarm() { m_path.clear(); }

private:
    QString m_path;
};

} // namespace

namespace {

// Why copy_file_range may refuse a pair of files: the copy then goes on in
// blocks from where the kernel stopped.
bool KernelRefusesCopy(int err)
{
    return err == EXDEV || err == EINVAL || err == ENOSYS || err == EOPNOTSUPP || err == ENOTSUP;
}

// Copies what the kernel will copy in place, from the descriptors' offsets.
// Returns the bytes moved; stops early (without an error) where the kernel
// refuses or reports the source's end before expected, so that the block loop
// takes over from the same offsets. Other errors are raised.
int64_t CopyInKernel(int in, int out, int64_t expected)
{
    // Large calls, but not one for the whole file, so that a huge copy can be
    // followed with a debugger or strace and never asks for more than fits.
    constexpr size_t kChunk = size_t(1) << 30;
    int64_t copied = 0;
    for (;;) {
        const ssize_t n = Syscalls().copy_file_range(in, out, kChunk);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            if (KernelRefusesCopy(errno))
                return copied;
            RaiseLastOSError();
        }
        if (n == 0)
            return copied; // the end, or a file system that copies nothing: the blocks decide
        copied += n;
        if (copied >= expected)
            return copied; // the rest, if the source grew, goes by blocks, which read to the end
    }
}

} // namespace

bool CopyFileBlocks(const QString &source, const QString &dest, TReadOpenMode mode)
{
    TFile in;
    in.Reset(source, mode, 1);
    const struct stat sourceStat = StatOf(in.Handle());
    if (IsSameFileAs(sourceStat, source, dest))
        return false;

    // Declared before the destination, so that a partial file is removed
    // after it has been closed.
    PartialFileGuard partial;
    TFile out;
    if (out.TryRewrite(dest, 1) != 0)
        return false;
    partial.Arm(dest);

    int64_t total = CopyInKernel(in.Handle(), out.Handle(), int64_t(sourceStat.st_size));

    std::unique_ptr<char[]> buffer(new char[kCopyBlockSize]);
    int read = 0;
    int written = 0;
    do {
        in.BlockRead(buffer.get(), kCopyBlockSize, &read);
        out.BlockWrite(buffer.get(), read, &written);
        total += written;
    } while (read != 0 && written == read);
    // A write that stored less than it was given, or a kernel copy that
    // reported bytes the destination does not hold: the copy is incomplete.
    const struct stat destStat = StatOf(out.Handle());
    if (written != read || int64_t(destStat.st_size) != total)
        RaiseIOError(ioDiskFull);

    in.Close();
    out.Close();
    partial.Disarm();
    t_lastCopy = TCopiedPair{source, dest, sourceStat, destStat};
    return true;
}

} // namespace kelmora
