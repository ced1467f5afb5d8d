#include "platform/lists/FolderReader.h"

#include "platform/FileIO.h"
#include "platform/lists/FileMask.h"

#include <QFile>
#include <algorithm>
#include <cerrno>
#include <memory>
#include <optional>
#include <sys/stat.h>
#include <vector>

namespace kelmora
{

namespace
{
const DirSyscalls kDefaultDirCalls = {::opendir, ::readdir, ::closedir};
DirSyscalls g_dirCalls = kDefaultDirCalls;

struct DirCloser {
    void operator()(DIR *d) const { g_dirCalls.closedir(d); }
};

// What an entry is, asking the file system only when readdir does not say.
std::optional<TEntryKind> kindOf(DIR *dir, const dirent *e)
{
    unsigned char type = e->d_type;
    if (type == DT_LNK || type == DT_UNKNOWN) {
        struct stat st;
        if (::fstatat(::dirfd(dir), e->d_name, &st, 0) != 0)
            return std::nullopt;
        type = S_ISREG(st.st_mode) ? DT_REG : S_ISDIR(st.st_mode) ? DT_DIR : DT_UNKNOWN;
    }
    if (type == DT_REG)
        return TEntryKind::Files;
    if (type == DT_DIR)
        return TEntryKind::Folders;
    return std::nullopt;
}
} // namespace

DirSyscalls &DirCalls()
{
    return g_dirCalls;
}

void ResetDirCalls()
{
    g_dirCalls = kDefaultDirCalls;
}

QStringList ReadFolderNames(
    const QString &folder, TEntryKind kind, const TFileMask *mask, const std::function<void()> &onLongList)
{
    std::unique_ptr<DIR, DirCloser> dir(g_dirCalls.opendir(NativePath(folder).constData()));
    if (!dir)
        RaiseLastOSError();
    QStringList names;
    for (;;) {
        errno = 0;
        const dirent *e = g_dirCalls.readdir(dir.get());
        if (!e) {
            if (errno != 0)
                RaiseLastOSError();
            break;
        }
        if (e->d_name[0] == '.')
            continue; // hidden, and "." and ".."
        if (kindOf(dir.get(), e) != kind)
            continue;
        QString name = QFile::decodeName(e->d_name);
        if (mask && !mask->Matches(name))
            continue;
        names.append(std::move(name));
        if (names.size() == 101 && onLongList)
            onLongList();
    }
    return names;
}

void SortNames(QStringList &names)
{
    // Fold each name once; comparing folded keys is far cheaper than folding
    // inside every comparison of the sort.
    struct Keyed {
        QString key;
        QString name;
    };
    std::vector<Keyed> keyed;
    keyed.reserve(size_t(names.size()));
    for (QString &n : names)
        keyed.push_back({n.toCaseFolded(), std::move(n)});
    std::sort(keyed.begin(), keyed.end(), [](const Keyed &a, const Keyed &b) {
        const int c = QStringView(a.key).compare(QStringView(b.key));
        return c != 0 ? c < 0 : a.name < b.name;
    });
    for (size_t i = 0; i < keyed.size(); ++i)
        names[qsizetype(i)] = std::move(keyed[i].name);
}

} // namespace kelmora
