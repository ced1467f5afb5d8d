/*
 * Reads files and lists folders through POSIX calls on byte names, and converts paths between
 * bytes and the program's text form. Calls that take a dirfd resolve names against it, while
 * TextPathFor gives relative paths that fit only the current folder, so EnterFolder has to come
 * first. Failures come back as a status or as false, with the errno value kept for ErrnoText to
 * put into words.
 */
#include "cli/Files.h"

#include "platform/FileIO.h"

#include <QFile>
#include <algorithm>
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kelmora::cli {

namespace {

// Closes the descriptor on every return path of the reader. A negative value is allowed, so it can
// wrap an open that failed.
struct FdCloser {
    int fd;
    ~FdCloser()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

} // namespace

TFileBytes ReadRegularFileAt(int dirfd, const QByteArray &name)
{
    TFileBytes out;
    struct stat st;
    // Flags of 0 follow links: a link to a regular file is read, and a dangling link gives ENOENT
    // and counts as Missing.
    if (::fstatat(dirfd, name.constData(), &st, 0) != 0) {
        out.Status = errno == ENOENT ? TReadStatus::Missing : TReadStatus::Failed;
        out.Error = errno;
        return out;
    }
    if (!S_ISREG(st.st_mode)) {
        out.Status = TReadStatus::Special;
        return out;
    }
    // It may have been replaced since: opened without blocking and looked at again.
    FdCloser f{::openat(dirfd, name.constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC)};
    if (f.fd < 0) {
        out.Status = TReadStatus::Failed;
        out.Error = errno;
        return out;
    }
    // Asks the open descriptor, not the name, so the answer holds for the very file that is read
    // below.
    if (::fstat(f.fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        out.Status = TReadStatus::Special;
        return out;
    }
    QByteArray data;
    // The extra byte lets the end be seen without growing: a 100-byte file gets 101 bytes, the
    // first read fills 100 and the next returns 0. The size is only a hint, as the file may grow
    // meanwhile.
    data.resize(qsizetype(std::max<off_t>(st.st_size, 0)) + 1);
    qsizetype have = 0;
    for (;;) {
        // With no room left, read would be asked for 0 bytes and return 0, which would pass for
        // the end of the file.
        if (have == data.size())
            data.resize(data.size() * 2);
        const ssize_t n = ::read(f.fd, data.data() + have, size_t(data.size() - have));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            out.Status = TReadStatus::Failed;
            out.Error = errno;
            return out;
        }
        if (n == 0)
            break;
        have += n;
    }
    data.truncate(have);
    out.Data = std::move(data);
    out.Status = TReadStatus::Ok;
    return out;
}

bool ListEntries(int dirfd, std::vector<TEntry> *entries)
{
    entries->clear();
    // Opening "." gives a descriptor of its own, so closedir leaves the caller's dirfd open and
    // its read position untouched.
    const int fd = ::openat(dirfd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    DIR *d = ::fdopendir(fd);
    // fdopendir owns the descriptor only when it succeeds; here it must still be closed, and close
    // may change errno.
    if (!d) {
        const int err = errno;
        ::close(fd);
        errno = err;
        return false;
    }
    // readdir returns null both at the end and on an error; only errno tells them apart, so it is
    // zeroed before each call.
    errno = 0;
    while (struct dirent *e = ::readdir(d)) {
        const QByteArray name(e->d_name);
        if (name == "." || name == "..")
            continue;
        TEntry entry;
        entry.Name = name;
        unsigned char type = e->d_type;
        // Some file systems give no type, and a link's type says nothing of its target, so both
        // are looked up. A link to a folder ends up neither Folder nor Regular.
        if (type == DT_UNKNOWN || type == DT_LNK) {
            struct stat st;
            if (::fstatat(::dirfd(d), e->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && !S_ISLNK(st.st_mode))
                type = S_ISDIR(st.st_mode) ? DT_DIR : S_ISREG(st.st_mode) ? DT_REG : DT_UNKNOWN;
            else if (::fstatat(::dirfd(d), e->d_name, &st, 0) == 0 && S_ISREG(st.st_mode))
                entry.Regular = true; // a link to a regular file
        }
        entry.Folder = type == DT_DIR;
        entry.Regular = entry.Regular || type == DT_REG;
        entries->push_back(std::move(entry));
        errno = 0;
    }
    const int err = errno;
    ::closedir(d);
    std::sort(entries->begin(), entries->end(), [](const TEntry &a, const TEntry &b) { return a.Name < b.Name; });
    // After a read error the entries gathered so far stay in the list, sorted, although the result
    // is false.
    errno = err;
    return err == 0;
}

// Trailing slashes go first, so "a/b/" gives "a" and "b". "/x" gives "/" and "x", and "/" alone
// gives "/" and an empty name.
void SplitPath(const QByteArray &path, QByteArray *folder, QByteArray *name)
{
    QByteArray p = path;
    while (p.size() > 1 && p.endsWith('/'))
        p.chop(1);
    const qsizetype slash = p.lastIndexOf('/');
    if (slash < 0) {
        *folder = ".";
        *name = p;
    } else {
        *folder = slash == 0 ? QByteArray("/") : p.left(slash);
        *name = p.mid(slash + 1);
    }
}

QByteArray JoinPath(const QByteArray &folder, const QByteArray &name)
{
    if (folder.isEmpty() || folder == ".")
        return name;
    return folder.endsWith('/') ? folder + name : folder + '/' + name;
}

bool EnterFolder(const QByteArray &folder)
{
    return ::chdir(folder.constData()) == 0;
}

// Decodes the name, then converts it back and compares the bytes. path is set even when the result
// is false, and must not be used then.
bool TextPathFor(const QByteArray &name, QString *path)
{
    *path = QFile::decodeName(name);
    return NativePath(*path) == name;
}

QString ErrnoText(int err)
{
    return IOErrorText(IOCodeFromErrno(err));
}

bool IsValidUtf8(const QByteArray &bytes)
{
    return IsUtf8(bytes.constData(), size_t(bytes.size()));
}

} // namespace kelmora::cli
