#include "platform/lists/Volumes.h"

#include "platform/NativeName.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <mutex>
#include <poll.h>
#include <unistd.h>

namespace kelmora {

namespace {

// The mount table is read again only when it has changed since it was last
// read: the lists ask for the volumes several times at every folder change,
// and the kernel tells of every mount and unmount in the process's mount
// namespace (propagated ones too) by marking the table's open file with
// POLLPRI until it is polled (proc(5)). The file stays open for the process's
// life; a table read after that mark holds the change.
QList<TVolume> systemVolumes()
{
    static std::mutex lock;
    static int fd = -1;
    static bool known = false;
    static QList<TVolume> volumes;
    const std::lock_guard guard(lock);
    if (fd < 0) {
        fd = ::open("/proc/self/mountinfo", O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            return ParseMountInfo(QByteArray());
    }
    pollfd changed{fd, POLLPRI, 0};
    if (::poll(&changed, 1, 0) < 0 || (changed.revents & (POLLPRI | POLLERR | POLLNVAL)))
        known = false;
    if (known)
        return volumes;
    QByteArray table;
    char buf[16384];
    for (off_t at = 0;;) {
        const ssize_t n = ::pread(fd, buf, sizeof buf, at);
        if (n > 0) {
            table.append(buf, qsizetype(n));
            at += n;
        } else if (n == 0) {
            break;
        } else if (errno != EINTR) {
            return ParseMountInfo(QByteArray()); // read again at the next call
        }
    }
    volumes = ParseMountInfo(table);
    known = true;
    return volumes;
}

VolumeSource g_source = systemVolumes;

// The mount table writes space, tab, newline and backslash as \ooo.
QString unescape(const QByteArray &field)
{
    QByteArray out;
    out.reserve(field.size());
    for (qsizetype i = 0; i < field.size(); ++i) {
        const char c = field.at(i);
        if (c == '\\' && i + 3 < field.size()) {
            const QByteArray oct = field.mid(i + 1, 3);
            bool ok = false;
            const int v = oct.toInt(&ok, 8);
            if (ok && oct.size() == 3) {
                out.append(char(v));
                i += 3;
                continue;
            }
        }
        out.append(c);
    }
    return FromNativeName(out);
}

bool isPseudoFs(const QString &type)
{
    static const QStringList pseudo = {
        QStringLiteral("proc"),
        QStringLiteral("sysfs"),
        QStringLiteral("devtmpfs"),
        QStringLiteral("devpts"),
        QStringLiteral("tmpfs"),
        QStringLiteral("ramfs"),
        QStringLiteral("cgroup"),
        QStringLiteral("cgroup2"),
        QStringLiteral("securityfs"),
        QStringLiteral("pstore"),
        QStringLiteral("efivarfs"),
        QStringLiteral("bpf"),
        QStringLiteral("debugfs"),
        QStringLiteral("tracefs"),
        QStringLiteral("configfs"),
        QStringLiteral("fusectl"),
        QStringLiteral("hugetlbfs"),
        QStringLiteral("mqueue"),
        QStringLiteral("autofs"),
        QStringLiteral("binfmt_misc"),
        QStringLiteral("rpc_pipefs"),
        QStringLiteral("nsfs"),
        QStringLiteral("selinuxfs"),
        QStringLiteral("nfsd"),
        QStringLiteral("fuse.gvfsd-fuse"),
        QStringLiteral("fuse.portal"),
        QStringLiteral("fuse.lxcfs"),
    };
    return pseudo.contains(type);
}

// Folders of the system itself, and places under them, are not volumes to
// browse; removable media under /run/media are.
bool isSystemPlace(const QString &mountPoint)
{
    static const QStringList places = {
        QStringLiteral("/proc"),
        QStringLiteral("/sys"),
        QStringLiteral("/dev"),
        QStringLiteral("/run"),
        QStringLiteral("/boot"),
        QStringLiteral("/efi"),
        QStringLiteral("/snap"),
        QStringLiteral("/usr"),
        QStringLiteral("/var"),
        QStringLiteral("/tmp"),
        QStringLiteral("/etc"),
        QStringLiteral("/bin"),
        QStringLiteral("/sbin"),
        QStringLiteral("/lib"),
        QStringLiteral("/lib32"),
        QStringLiteral("/lib64"),
        QStringLiteral("/libx32"),
        QStringLiteral("/opt"),
        QStringLiteral("/srv"),
        QStringLiteral("/root"),
    };
    if (mountPoint.startsWith(QLatin1String("/run/media/")))
        return false;
    for (const QString &p : places) {
        if (mountPoint == p || mountPoint.startsWith(p + QLatin1Char('/')))
            return true;
    }
    // The usual homes of other mounts are part of the root file system.
    return mountPoint == QLatin1String("/home") || mountPoint == QLatin1String("/media")
        || mountPoint == QLatin1String("/mnt");
}

bool isHiddenPlace(const QString &mountPoint)
{
    return mountPoint.contains(QLatin1String("/."));
}

// File systems whose names are found without regard to case.
bool isCaseInsensitiveFs(const QString &type)
{
    static const QStringList types = {QStringLiteral("vfat"), QStringLiteral("msdos"), QStringLiteral("exfat"),
        QStringLiteral("cifs"), QStringLiteral("smb3"), QStringLiteral("smbfs")};
    return types.contains(type);
}

bool isUnder(const QString &path, const QString &root)
{
    if (root == QLatin1String("/"))
        return path.startsWith(QLatin1Char('/'));
    return path == root || (path.startsWith(root) && path.at(root.size()) == QLatin1Char('/'));
}

} // namespace

QList<TVolume> ParseMountInfo(const QByteArray &mountInfo)
{
    TVolume root{QStringLiteral("/"), QString(), true};
    QList<TVolume> others;
    for (const QByteArray &line : mountInfo.split('\n')) {
        const QList<QByteArray> fields = line.split(' ');
        // id parent major:minor root mount-point options [optional...] - type source super-options
        const qsizetype dash = fields.indexOf(QByteArray("-"), 6);
        if (fields.size() < 5 || dash < 0 || dash + 1 >= fields.size())
            continue;
        const QString mountPoint = unescape(fields.at(4));
        const QString type = QString::fromLatin1(fields.at(dash + 1));
        TVolume v{mountPoint, type, !isCaseInsensitiveFs(type)};
        if (mountPoint == QLatin1String("/")) {
            root = v; // a later line mounts over an earlier one
            continue;
        }
        // Mounting again on a place hides what was mounted there.
        others.removeIf([&](const TVolume &o) { return o.root == mountPoint; });
        if (!mountPoint.startsWith(QLatin1Char('/')) || isPseudoFs(type) || isSystemPlace(mountPoint)
            || isHiddenPlace(mountPoint))
            continue;
        others.append(v);
    }
    std::sort(others.begin(), others.end(), [](const TVolume &a, const TVolume &b) {
        const int c = a.root.compare(b.root, Qt::CaseInsensitive);
        return c != 0 ? c < 0 : a.root < b.root;
    });
    others.prepend(root);
    return others;
}

QList<TVolume> MountedVolumes()
{
    return g_source();
}

TVolume VolumeFor(const QString &path)
{
    const QList<TVolume> volumes = MountedVolumes();
    TVolume best = volumes.first();
    for (const TVolume &v : volumes) {
        if (v.root.size() > best.root.size() && isUnder(path, v.root))
            best = v;
    }
    return best;
}

void SetVolumeSource(VolumeSource source)
{
    g_source = source ? source : systemVolumes;
}

} // namespace kelmora
