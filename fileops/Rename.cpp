/*
 * Vets a new picture name, then renames the file without replacing another. RenameRefusal returns
 * the message to show, or an empty string when the name may be used; RenameNoReplace returns 0 or
 * an I/O code. The folder can change between the two calls, so the rename tests for the target
 * again.
 */
#include "fileops/Rename.h"

#include "descriptions/DescRecord.h"
#include "platform/AnsiText.h"
#include "platform/FileIO.h"

#include <QFile>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>

namespace kelmora {

namespace {

QByteArray nativeIn(const QString &folder, const QString &name)
{
    return NativePath(IncludeTrailingPathDelimiter(folder) + name);
}

bool exists(const QByteArray &path)
{
    struct stat st;
    // lstat does not follow links, so a symbolic link whose target is gone still counts as a taken
    // name.
    return ::lstat(path.constData(), &st) == 0;
}

} // namespace

QString RenameRefusal(
    const QString &folder, const QString &oldName, const QString &newName, const TDescTable &table, int record)
{
    if (newName.isEmpty())
        return QStringLiteral("Please enter a name for the picture.");
    if (newName.contains(QLatin1Char('/')))
        return QStringLiteral("A name cannot contain \"/\".");
    if (newName.contains(QChar(0)))
        return QStringLiteral("A name cannot contain a null character.");
    // NAME_MAX limits encoded bytes, not characters: 128 letters of two UTF-8 bytes each make 256,
    // over a limit of 255.
    if (QFile::encodeName(newName).size() > NAME_MAX || AnsiLength(newName) > 255)
        return QStringLiteral("The name is too long.");
    if (newName == oldName)
        return QString();
    // A change of letter case only is the same entry on a folder that ignores case.
    if (exists(nativeIn(folder, newName)) && newName.compare(oldName, Qt::CaseInsensitive) != 0)
        return QStringLiteral("A file named \"") + newName + QStringLiteral("\" already exists.");
    if (table.HoldsName(ToAnsi(newName, 255), record) && UpperAZ(ToAnsi(newName, 255)) != UpperAZ(ToAnsi(oldName, 255)))
        return QStringLiteral("This folder's descriptions still hold one for \"") + newName
            + QStringLiteral("\", a picture that is not here. Please choose another name.");
    return QString();
}

int RenameNoReplace(const QString &folder, const QString &oldName, const QString &newName)
{
    const QByteArray from = nativeIn(folder, oldName);
    const QByteArray to = nativeIn(folder, newName);
    if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) == 0)
        return 0;
    // Only these three errors lead to the fallback; the others are final. A taken name gives
    // ioAccessDenied on both paths, so callers see one code for it.
    if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP)
        return errno == EEXIST ? ioAccessDenied : IOCodeFromErrno(errno);
    // A file system without the exclusive rename: check, then rename.
    if (exists(to) && newName.compare(oldName, Qt::CaseInsensitive) != 0)
        return ioAccessDenied;
    return ::rename(from.constData(), to.constData()) == 0 ? 0 : IOCodeFromErrno(errno);
}

} // namespace kelmora
