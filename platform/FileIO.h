// The run-time file routines the program is written against: files with a
// record size, opened in "raising" mode (a failure throws EInOutError) or in
// "tested" mode (the caller examines the returned code), plus the small set of
// path and folder helpers. Every POSIX error is turned into the run-time
// library's code and text by one table, IOErrorText.
#pragma once

#include "platform/Errors.h"

#include <QByteArray>
#include <QString>
#include <cstdint>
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
    ssize_t (*write)(int fd, const void *buf, size_t count);
    int (*close)(int fd);
    int (*fsync)(int fd);
    int (*rename)(const char *from, const char *to);
    int (*unlink)(const char *path);
    // In-kernel copy between two descriptors, at their file offsets.
    ssize_t (*copy_file_range)(int fdIn, int fdOut, size_t count);
};
FileSyscalls &Syscalls();
void ResetSyscalls();

// A file variable: closed when it goes out of scope (errors of that implicit
// close are ignored; call Close to see them).
class TFile {
public:
    TFile() = default;
    ~TFile();
    TFile(const TFile &) = delete;
    TFile &operator=(const TFile &) = delete;

    // Open an existing file for reading with the access that mode gives.
    int TryReset(const QString &path, TReadOpenMode mode, int recSize);
    void Reset(const QString &path, TReadOpenMode mode, int recSize);
    // Create a file, or empty an existing one, for writing.
    int TryRewrite(const QString &path, int recSize);
    void Rewrite(const QString &path, int recSize);

    // Reads up to count records. With result, *result is the number of whole
    // records read; without, fewer than count fails with "Read beyond end of file".
    void BlockRead(void *buf, int count, int *result = nullptr);
    // Writes count records. With result, *result is the number written (a full
    // disk gives a short count); without, a short write fails with "Disk full".
    void BlockWrite(const void *buf, int count, int *result = nullptr);

    bool Eof();
    int64_t FileSize();
    void Close();
    int TryClose();
    bool IsOpen() const { return m_fd >= 0; }
    int Handle() const { return m_fd; }
    const QString &Path() const { return m_path; }

private:
    int open(const QString &path, int flags, int recSize);
    int m_fd = -1;
    int m_recSize = 1;
    QString m_path;
};

// Paths use the native separator.
constexpr QChar PathDelim = QLatin1Char('/');
QString IncludeTrailingPathDelimiter(const QString &folder);
QString ExcludeTrailingPathDelimiter(const QString &folder); // keeps a volume root
QString ExtractFileName(const QString &path); // text after the last separator
QString ExtractFileDir(const QString &path); // folder of a path; the root keeps its separator
QString ExtractFileExt(const QString &path); // text after the last ".", without the dot

bool FileExists(const QString &path); // a file (not a folder) of that name exists
bool DirectoryExists(const QString &path); // the path names an existing folder
bool DeleteFile(const QString &path);
bool RenameFile(const QString &from, const QString &to);
QString GetCurrentDir();
void ChDir(const QString &path); // raising

QByteArray NativePath(const QString &path);

} // namespace kelmora
