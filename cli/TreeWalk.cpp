#include "cli/TreeWalk.h"

#include "cli/Files.h"

#include <cerrno>
#include <fcntl.h>
#include <set>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace kelmora::cli {

namespace {

struct Level {
    int fd = -1;
    QByteArray path;
    std::vector<QByteArray> children; // sub-folder names still to visit
    size_t next = 0;
};

// A deep tree keeps one descriptor per level open: allow as many as the
// system lets this process have.
void raiseDescriptorLimit()
{
    struct rlimit rl;
    if (::getrlimit(RLIMIT_NOFILE, &rl) == 0 && rl.rlim_cur < rl.rlim_max) {
        rl.rlim_cur = rl.rlim_max;
        ::setrlimit(RLIMIT_NOFILE, &rl);
    }
}

} // namespace

bool WalkFolders(const QByteArray &root, bool recursive, const std::function<void(int, const QByteArray &)> &visit,
    const std::function<void(const QByteArray &, int)> &skipped)
{
    const int rootFd = ::open(root.constData(), O_RDONLY | O_DIRECTORY | O_NONBLOCK | O_CLOEXEC);
    if (rootFd < 0)
        return false;
    if (recursive)
        raiseDescriptorLimit();
    std::set<std::pair<dev_t, ino_t>> seen;
    std::vector<Level> stack;
    auto enter = [&](int fd, QByteArray path) {
        struct stat st;
        if (::fstat(fd, &st) == 0 && !seen.insert({st.st_dev, st.st_ino}).second) {
            ::close(fd);
            return;
        }
        visit(fd, path);
        Level level;
        level.fd = fd;
        level.path = std::move(path);
        if (recursive) {
            std::vector<TEntry> entries;
            if (!ListEntries(fd, &entries))
                skipped(level.path, errno);
            for (TEntry &e : entries)
                if (e.Folder)
                    level.children.push_back(std::move(e.Name));
        }
        stack.push_back(std::move(level));
    };
    enter(rootFd, root);
    while (!stack.empty()) {
        Level &top = stack.back();
        if (top.next >= top.children.size()) {
            ::close(top.fd);
            stack.pop_back();
            continue;
        }
        const QByteArray name = top.children[top.next++];
        QByteArray path = JoinPath(top.path, name);
        const int fd = ::openat(top.fd, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) {
            skipped(path, errno);
            continue;
        }
        enter(fd, std::move(path));
    }
    return true;
}

} // namespace kelmora::cli
