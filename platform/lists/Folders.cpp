#include "platform/lists/Folders.h"

#include "platform/FileIO.h"
#include "platform/lists/Volumes.h"

#include <QDir>
#include <QHash>
#include <unistd.h>

namespace kelmora {

namespace {
QHash<QString, QString> &remembered()
{
    static QHash<QString, QString> folders;
    return folders;
}
} // namespace

QString NormalFolder(const QString &folder)
{
    if (folder.isEmpty())
        return folder;
    QString abs = folder;
    if (!abs.startsWith(PathDelim))
        abs = IncludeTrailingPathDelimiter(GetCurrentDir()) + abs;
    return QDir::cleanPath(abs);
}

bool SameFolder(const QString &a, const QString &b)
{
    const QString na = NormalFolder(a);
    const QString nb = NormalFolder(b);
    if (na == nb)
        return true;
    if (na.compare(nb, Qt::CaseInsensitive) != 0)
        return false;
    // Equal but for case: the same folder only where the volume says so, and
    // the volume's own mount point is always compared exactly.
    const TVolume v = VolumeFor(na);
    return !v.caseSensitive && VolumeFor(nb).root == v.root;
}

QString EnterFolder(const QString &folder)
{
    ChDir(folder);
    const QString current = GetCurrentDir();
    if (current.isEmpty())
        RaiseLastOSError(); // entered, but the system cannot name it (removed meanwhile)
    remembered().insert(VolumeFor(current).root, current);
    return current;
}

void ReturnToFolder(const QString &folder)
{
    if (folder.isEmpty())
        return;
    if (::chdir(NativePath(folder).constData()) != 0) {
        // Nothing better to do: the failure that brought us here is reported.
    }
}

QString RememberedFolderOn(const QString &volumeRoot)
{
    return remembered().value(volumeRoot);
}

} // namespace kelmora
