/*
 * Tests a folder by really creating a file there: unnamed if possible, otherwise under a fixed
 * name and then random ones. Create leaves the probe open; Remove ends it and reports errors,
 * while the destructor cleans up silently after an early exit.
 */
#include "platform/WriteProbe.h"

#include "platform/FileIO.h"

#include <QRandomGenerator>
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace kelmora {

namespace {

QByteArray uniqueProbeName(const QByteArray &dir)
{
    static const char digits[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    QByteArray suffix(6, '0');
    for (char &c : suffix)
        c = digits[QRandomGenerator::global()->bounded(int(sizeof digits - 1))];
    return dir + "Kelmora-" + suffix + ".tmp";
}

} // namespace

TWriteProbe::~TWriteProbe()
{
    m_fd.reset();
    if (!m_path.isEmpty())
        Syscalls().unlink(m_path.constData());
}

bool TWriteProbe::Create(const QString &folder)
{
    const QByteArray dir = NativePath(IncludeTrailingPathDelimiter(folder));
    int fd = Syscalls().open(dir.constData(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
    if (fd >= 0) {
        m_fd.reset(fd);
        return true;
    }
    // These errors can mean just that O_TMPFILE is unsupported, which says nothing yet about
    // whether a named file can be created.
    if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)
        return false; // the folder refuses new files
    const int flags = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC;
    QByteArray path = dir + NativePath(ProbeFileName());
    for (int attempt = 0; attempt < 100; ++attempt) {
        fd = Syscalls().open(path.constData(), flags, 0600);
        if (fd >= 0) {
            m_fd.reset(fd);
            m_path = path;
            return true;
        }
        if (errno != EEXIST)
            return false;
        path = uniqueProbeName(dir);
    }
    return false;
}

void TWriteProbe::Remove()
{
    if (!m_fd.Close())
        RaiseLastOSError();
    if (!m_path.isEmpty()) {
        const QByteArray path = m_path;
        // Cleared first, so the destructor does not unlink the name a second time when the call
        // below fails and raises.
        m_path.clear();
        if (Syscalls().unlink(path.constData()) != 0)
            RaiseLastOSError();
    }
}

} // namespace kelmora
