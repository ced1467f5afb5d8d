// Reading the names of a folder for the lists: readdir, the hidden rule, the
// mask, and the lists' order.
#pragma once

#include <QStringList>
#include <dirent.h>
#include <functional>

namespace kelmora {

class TFileMask;

// The calls behind a folder reading. Tests replace entries to see the state
// during a reading or to make it fail part way; production code never does.
struct DirSyscalls {
    DIR *(*opendir)(const char *path);
    struct dirent *(*readdir)(DIR *dir);
    int (*closedir)(DIR *dir);
};
DirSyscalls &DirCalls();
void ResetDirCalls();

enum class TEntryKind { Files, Folders };

// The names in folder of the given kind that are not hidden (a name beginning
// with ".") and, for files, match mask; files are regular files (a link
// counts as what it points to; pipes, devices and dangling links are never
// listed). onLongList runs once, when the 101st name is taken. Raises
// EInOutError when the folder cannot be opened or read. Unsorted.
QStringList ReadFolderNames(const QString &folder, TEntryKind kind, const TFileMask *mask = nullptr,
    const std::function<void()> &onLongList = {});

// The lists' order: by name without regard to case, names equal so ordered
// by their exact text.
void SortNames(QStringList &names);

} // namespace kelmora
