/*
 * Opens a file by name, checks the type on the open descriptor, and reads its content up to a size
 * limit.
 */
#include "descriptions/RegularFile.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace kelmora {

int OpenRegularForReading(int dirfd, const char *name, struct stat &st)
{
    int fd;
    do {
        // Without O_NONBLOCK, opening a pipe that has no writer would wait; O_NOCTTY keeps a
        // terminal from becoming the controlling one.
        fd = ::openat(dirfd, name, O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0)
        return -1;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        // Set after close, which may itself change errno.
        errno = EINVAL;
        return -1;
    }
    return fd;
}

bool ReadRegularFile(int dirfd, const char *name, size_t maxSize, QByteArray &out)
{
    struct stat st;
    const int fd = OpenRegularForReading(dirfd, name, st);
    if (fd < 0)
        return false;
    // Checked before the resize, so an oversized file costs no memory and leaves out untouched.
    bool ok = uint64_t(st.st_size) <= maxSize;
    if (ok) {
        out.resize(qsizetype(st.st_size));
        size_t have = 0;
        while (have < size_t(out.size())) {
            const ssize_t n = ::read(fd, out.data() + have, size_t(out.size()) - have);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break; // shrank while read: what came is all there is
            have += size_t(n);
        }
        // If 100 bytes were measured and the file ended after 60, out holds 60.
        out.truncate(qsizetype(have));
        // Grown while read: not the file that was measured.
        char extra;
        ssize_t n;
        do {
            n = ::read(fd, &extra, 1);
        } while (n < 0 && errno == EINTR);
        ok = n == 0;
    }
    ::close(fd);
    return ok;
}

} // namespace kelmora
