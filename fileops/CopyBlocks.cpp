#include "fileops/CopyBlocks.h"

#include <QDir>
#include <QFileInfo>
#include <sys/stat.h>

namespace kelmora {

bool IsSameFile(int sourceFd, const QString &source, const QString &dest)
{
    if (QDir::cleanPath(QFileInfo(source).absoluteFilePath()) == QDir::cleanPath(QFileInfo(dest).absoluteFilePath()))
        return true;
    struct stat s;
    struct stat d;
    if (::fstat(sourceFd, &s) != 0 || ::stat(NativePath(dest).constData(), &d) != 0)
        return false; // a destination that does not exist yet is no other name of the source
    return s.st_dev == d.st_dev && s.st_ino == d.st_ino;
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

bool CopyFileBlocks(const QString &source, const QString &dest, TReadOpenMode mode)
{
    TFile in;
    in.Reset(source, mode, 1);
    if (IsSameFile(in.Handle(), source, dest))
        return false;

    // Declared before the destination, so that a partial file is removed
    // after it has been closed.
    PartialFileGuard partial;
    TFile out;
    if (out.TryRewrite(dest, 1) != 0)
        return false;
    partial.Arm(dest);

    char buffer[kCopyBlockSize];
    int read = 0;
    int written = 0;
    do {
        in.BlockRead(buffer, kCopyBlockSize, &read);
        out.BlockWrite(buffer, read, &written);
    } while (read != 0 && written == read);
    if (written != read)
        RaiseIOError(ioDiskFull);

    in.Close();
    out.Close();
    partial.Disarm();
    return true;
}

} // namespace kelmora
