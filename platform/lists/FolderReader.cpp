/*
 * Reads a folder through a replaceable table of directory calls and sorts the names in a separate
 * step. Each entry passes its tests from cheap to costly: the leading dot, the kind, the mask on
 * the raw bytes and, only if that leaves it open, the mask on the decoded name. The table is
 * shared by the whole process, so replacing an entry also affects a reading in progress, down to
 * the call that closes the stream.
 */
#include "platform/lists/FolderReader.h"

#include "platform/FileIO.h"
#include "platform/NativeName.h"
#include "platform/lists/FileMask.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <sys/stat.h>
#include <vector>

namespace kelmora {

namespace {
const DirSyscalls kDefaultDirCalls = {::opendir, ::readdir, ::closedir};
DirSyscalls g_dirCalls = kDefaultDirCalls;

struct DirCloser {
    void operator()(DIR *d) const { g_dirCalls.closedir(d); }
};

// What an entry is, asking the file system only when readdir does not say.
std::optional<TEntryKind> kindOf(DIR *dir, const dirent *e)
{
    unsigned char type = e->d_type;
    // Some file systems report no type, and a link has to be followed: flags of 0 make fstatat
    // describe the target, so a link to a folder counts as a folder.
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
        // readdir returns null both at the end and on failure; only an errno cleared beforehand
        // tells the two apart.
        errno = 0;
        const dirent *e = g_dirCalls.readdir(dir.get());
        if (!e) {
            if (errno != 0)
                RaiseLastOSError();
            break;
        }
        if (e->d_name[0] == '.')
            continue; // hidden, and "." and ".."
        // An entry without a kind, such as a pipe or a dangling link, compares unequal to both
        // kinds and is skipped here.
        if (kindOf(dir.get(), e) != kind)
            continue;
        const int byBytes = mask ? mask->MatchesNative(e->d_name, std::strlen(e->d_name)) : 1;
        if (byBytes == 0)
            continue;
        QString name = FromNativeName(QByteArray(e->d_name));
        if (byBytes < 0 && !mask->Matches(name))
            continue;
        names.append(std::move(name));
        if (names.size() == 101 && onLongList)
            onLongList();
    }
    return names;
}

void SortNames(QStringList &names)
{
    // Each name is folded once into one buffer of UTF-8 keys (whose byte
    // order is the code point order), so the sort compares packed bytes with
    // memcmp instead of folding, and chasing, two strings per comparison.
    struct Keyed {
        // An offset and not a pointer, since keys may move in memory as it grows.
        uint32_t offset;
        uint32_t length;
        qsizetype index;
    };
    QByteArray keys;
    keys.reserve(names.size() * 20);
    std::vector<Keyed> keyed;
    keyed.reserve(size_t(names.size()));
    for (qsizetype i = 0; i < names.size(); ++i) {
        const QString &name = names.at(i);
        const qsizetype offset = keys.size();
        bool ascii = true;
        for (QChar c : name)
            ascii = ascii && c.unicode() < 0x80;
        if (ascii) {
            for (QChar c : name) {
                const char b = char(c.unicode());
                keys.append((b >= 'A' && b <= 'Z') ? char(b + ('a' - 'A')) : b);
            }
        } else {
            keys.append(name.toCaseFolded().toUtf8());
        }
        keyed.push_back({uint32_t(offset), uint32_t(keys.size() - offset), i});
    }
    const char *base = keys.constData();
    std::sort(keyed.begin(), keyed.end(), [&](const Keyed &a, const Keyed &b) {
        const int c = std::memcmp(base + a.offset, base + b.offset, std::min(a.length, b.length));
        if (c != 0)
            return c < 0;
        // One key is the start of the other: "ab" comes before "abc".
        if (a.length != b.length)
            return a.length < b.length;
        // "Readme" and "readme" share a key, so the exact text puts "Readme" first. This reads
        // names, which therefore must not be moved from until the sort is done.
        return names.at(a.index) < names.at(b.index);
    });
    QStringList sorted;
    sorted.reserve(names.size());
    for (const Keyed &k : keyed)
        sorted.append(std::move(names[k.index]));
    names = std::move(sorted);
}

} // namespace kelmora
