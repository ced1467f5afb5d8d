// Faults of the disk injected into the program's file routines through their
// syscall seam, for as long as the injecting object lives.
#pragma once

#include "platform/FileIO.h"

#include <QByteArray>
#include <QFile>
#include <QString>
#include <cerrno>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <unistd.h>

namespace kelmora::test {

// One fault of the disk, injected into the program's file routines while it
// lives (Qt's own file access is not touched). With a folder, only files
// opened under it fail, as when one medium is bad. The first afterCalls calls
// of the faulty kind work, so that a fault can strike in the middle of a copy.
// A fault strikes the thread that made it, so that a worker's reads neither
// fail nor count; one made for all threads strikes every thread that has no
// fault of its own (the test makes it before those threads start their calls).
class InjectedFault {
public:
    enum Kind { ReadError, WriteError, FsyncError, RenameError, CloseError };
    enum Threads { ThisThread, AllThreads };

    // The seam for faults of a test's own: replace the calls of Calls().
    explicit InjectedFault(Threads threads = ThisThread) : m_threads(threads) { }
    InjectedFault(
        Kind kind, int err, int afterCalls = 0, const QString &folder = QString(), Threads threads = ThisThread)
        : m_threads(threads)
    {
        s_err = err;
        s_left = afterCalls;
        s_struck = 0;
        s_folder = folder.isEmpty() ? QByteArray() : QFile::encodeName(folder) + '/';
        s_fds.clear();
        FileSyscalls &s = Calls();
        s.open = [](const char *path, int flags, mode_t mode) -> int {
            const int fd = ::open(path, flags, mode);
            if (fd >= 0) {
                const std::lock_guard lock(s_mutex);
                s_fds[fd] = under(path);
            }
            return fd;
        };
        // A bad medium under a copy: the kernel's in-place copy is refused,
        // so that the copy's bytes go through the reads and writes that fail.
        if (kind == ReadError || kind == WriteError)
            s.copy_file_range = [](int, int, size_t) -> ssize_t {
                errno = ENOSYS;
                return -1;
            };
        switch (kind) {
        case ReadError:
            s.read = [](int fd, void *buf, size_t n) -> ssize_t { return strike(fd) ? -1 : ::read(fd, buf, n); };
            break;
        case WriteError:
            s.write
                = [](int fd, const void *buf, size_t n) -> ssize_t { return strike(fd) ? -1 : ::write(fd, buf, n); };
            break;
        case FsyncError:
            s.fsync = [](int fd) -> int { return strike(fd) ? -1 : ::fsync(fd); };
            break;
        case RenameError:
            s.rename = [](const char *a, const char *b) -> int {
                return strikeIf(under(a) || under(b)) ? -1 : ::rename(a, b);
            };
            break;
        case CloseError:
            // The descriptor is closed all the same, as the kernel does.
            s.close = [](int fd) -> int {
                const bool fail = strike(fd);
                const int rc = ::close(fd);
                return fail ? -1 : rc;
            };
            break;
        }
    }
    ~InjectedFault() { Restore(); }
    // The program's file routines' calls (this thread's, or all threads'),
    // restored when this object ends.
    FileSyscalls &Calls() { return m_threads == AllThreads ? AllThreadsSyscalls() : ThreadSyscalls(); }
    // Ends the faults before this object ends.
    void Restore()
    {
        if (m_threads == AllThreads)
            ResetAllThreadsSyscalls();
        else
            ResetSyscalls();
    }
    InjectedFault(const InjectedFault &) = delete;
    InjectedFault &operator=(const InjectedFault &) = delete;
    // Calls that failed so far.
    static int Struck()
    {
        const std::lock_guard lock(s_mutex);
        return s_struck;
    }

private:
    static bool under(const char *path)
    {
        // A folder opened for an unnamed file counts as under itself.
        const QByteArray p = QByteArray(path) + '/';
        return s_folder.isEmpty() || p.startsWith(s_folder);
    }
    static bool strike(int fd)
    {
        const std::lock_guard lock(s_mutex);
        const auto it = s_fds.find(fd);
        return strikeLocked(s_folder.isEmpty() || (it != s_fds.end() && it->second));
    }
    static bool strikeIf(bool applies)
    {
        const std::lock_guard lock(s_mutex);
        return strikeLocked(applies);
    }
    static bool strikeLocked(bool applies)
    {
        if (!applies)
            return false;
        if (s_left > 0) {
            --s_left;
            return false;
        }
        ++s_struck;
        errno = s_err;
        return true;
    }
    Threads m_threads = ThisThread;
    // Guards what the calls below count when several threads make them.
    static inline std::mutex s_mutex;
    static inline int s_err = 0;
    static inline int s_left = 0;
    static inline int s_struck = 0;
    static inline QByteArray s_folder;
    static inline std::map<int, bool> s_fds; // descriptor: opened under the folder
};

} // namespace kelmora::test
