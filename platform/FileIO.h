// The run-time file routines the program is written against: files with a
// record size, opened in "raising" mode (a failure throws EInOutError) or in
// "tested" mode (the caller examines the returned code), plus the small set of
// path and folder helpers. Every POSIX error is turned into the run-time
// library's code and text by one table, IOErrorText.
//
// This is the bottom of the program's one file layer: every file the program
// opens goes through OpenRegularFile and every read or write through
// ReadFully / WriteFully, all over the syscall seam below. Beside it:
// UniqueFd.h (the descriptor's owner), WholeFile.h (the capped whole-file
// reader), FileReplacement.h (replacing a file whole) and WriteProbe.h.
#pragma once

#include "platform/Errors.h"
#include "platform/UniqueFd.h"

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <sys/stat.h>
#include <sys/types.h>

namespace kelmora {

// The access with which a file is opened for reading.
enum class TReadOpenMode { ReadWrite, ReadOnly };

// Run-time library codes used by the table.
enum IOCode : int {
    ioFileNotFound = 2,
    ioInvalidFilename = 3,
    ioTooManyOpenFiles = 4,
    ioAccessDenied = 5,
    ioEndOfFile = 100,
    ioDiskFull = 101,
    ioFileNotOpen = 103, // a read or write on a file variable that is not open
    ioDeviceError = 1117, // EIO: a failing medium
};

int IOCodeFromErrno(int err);
QString IOErrorText(int code);
[[noreturn]] void RaiseIOError(int code);
[[noreturn]] void RaiseLastOSError(); // from errno

// The system calls behind every file routine. Tests replace entries to inject
// the faults that real disks give (EIO, ENOSPC, short writes); production code
// never touches them.
struct FileSyscalls {
    int (*open)(const char *path, int flags, mode_t mode);
    ssize_t (*read)(int fd, void *buf, size_t count);
    ssize_t (*pread)(int fd, void *buf, size_t count, off_t offset);
    ssize_t (*write)(int fd, const void *buf, size_t count);
    int (*close)(int fd);
    int (*fsync)(int fd);
    int (*rename)(const char *from, const char *to);
    int (*unlink)(const char *path);
    // In-kernel copy between two descriptors, at their file offsets.
    ssize_t (*copy_file_range)(int fdIn, int fdOut, size_t count);
};

// The calls in effect on the calling thread: its own table when it was given
// one, else the table of all threads (one thread-local load).
const FileSyscalls &Syscalls();
// Gives the calling thread a table of its own (the system's calls, or what it
// already had) and returns it for changing: a fault injected there strikes
// this thread only, never a worker's reads.
FileSyscalls &ThreadSyscalls();
// The table of every thread that has none of its own, for changing. Changes
// must be made before the threads that are to see them start their calls
// (or hand over through a lock), and undone after those calls end.
FileSyscalls &AllThreadsSyscalls();
// The calling thread back on the table of all threads.
void ResetSyscalls();
// The table of all threads back on the system's calls.
void ResetAllThreadsSyscalls();

// Opens a file without ever blocking or taking a terminal (O_NONBLOCK,
// O_NOCTTY and O_CLOEXEC are added to flags; EINTR is retried) and only when
// it is a regular file, a link being followed: a folder, pipe, device or
// socket, also one put in the file's place after it was listed, is never read
// or written and gives ioAccessDenied. Returns the descriptor, or an invalid
// one with *code set to the run-time library's code.
UniqueFd OpenRegularFile(const QString &path, int flags, mode_t mode, int *code);
// The same for a name in an open folder (or AT_FDCWD), read-only: for walks
// over a tree that hold their folders open. Invalid, with errno set (EINVAL for
// something that is no regular file), when it cannot be opened; st receives
// the file's status.
UniqueFd OpenRegularFileAt(int dirfd, const char *name, struct stat *st);

// Reads until count bytes are in, the file ends or a read fails; EINTR is
// retried. Returns the number of bytes read; *err is 0, or the errno of the
// failing read (what came before it is counted).
size_t ReadFully(int fd, void *buf, size_t count, int *err);
// The same at a position, leaving the file offset alone.
size_t ReadFullyAt(int fd, void *buf, size_t count, off_t offset, int *err);
// Writes until count bytes are stored, a write stores nothing (*err 0) or a
// write fails (*err its errno); EINTR is retried. Returns the bytes stored.
size_t WriteFully(int fd, const void *buf, size_t count, int *err);

// A file variable: closed when it goes out of scope (errors of that implicit
// close are ignored; call Close to see them).
class TFile {
public:
    TFile() = default;
    TFile(const TFile &) = delete;
    TFile &operator=(const TFile &) = delete;

    // Open an existing file for reading with the access that mode gives.
    int TryReset(const QString &path, TReadOpenMode mode, int recSize);
    void Reset(const QString &path, TReadOpenMode mode, int recSize);
    // Create a file, or empty an existing one, for writing.
    int TryRewrite(const QString &path, int recSize);

    // Reads up to count records. With result, *result is the number of whole
    // records read; without, fewer than count fails with "Read beyond end of file".
    void BlockRead(void *buf, int count, int *result = nullptr);
    // Writes count records. With result, *result is the number written (a full
    // disk gives a short count); without, a short write fails with "Disk full".
    void BlockWrite(const void *buf, int count, int *result = nullptr);

    void Close();
    int TryClose();
    int Handle() const { return m_fd.get(); }
    const QString &Path() const { return m_path; }

private:
    int open(const QString &path, int flags, int recSize);
    UniqueFd m_fd;
    int m_recSize = 1;
    QString m_path;
};

// Paths use the native separator.
constexpr QChar PathDelim = QLatin1Char('/');
QString IncludeTrailingPathDelimiter(const QString &folder);
QString ExtractFileName(const QString &path); // text after the last separator
QString ExtractFileDir(const QString &path); // folder of a path; the root keeps its separator
QString ExtractFileExt(const QString &path); // text after the last ".", without the dot

bool FileExists(const QString &path); // a file (not a folder) of that name exists
bool DirectoryExists(const QString &path); // the path names an existing folder
bool DeleteFile(const QString &path);
bool RenameFile(const QString &from, const QString &to);
QString GetCurrentDir();
void ChDir(const QString &path); // raising

// A name as the system takes it, and a name the system gave back as text.
QByteArray NativePath(const QString &path);
QString NameFromNative(const QByteArray &native);

} // namespace kelmora
