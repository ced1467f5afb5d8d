// Reading a whole file into memory, capped: the picture component's and the
// settings file's one reader, also for decoding ahead.
#pragma once

#include <QByteArray>
#include <QString>
#include <sys/stat.h>

namespace kelmora {

enum class FileState {
    Missing, // no such file (a dangling link counts as none)
    Read, // bytes holds the whole file
    CannotOpen, // refused, or no regular file (a folder, a pipe, a device, a socket)
    TooBig, // larger than the cap, by its size or by what a growing file gave
    ReadFailed, // a read failed; code says how
};

struct FileContents {
    FileState state = FileState::Missing;
    QByteArray bytes; // when Read
    int code = 0; // the run-time library's code when CannotOpen or ReadFailed
};

// Reads the file at path through OpenRegularFile, so it never blocks on a pipe
// or a device. Nothing larger than maxBytes is allocated; a file that shrinks
// while it is read gives what it still holds. Allocation failures are thrown
// as std::bad_alloc. With status, that receives the status of the very
// descriptor read, taken before its first read (when the file is opened).
FileContents ReadCappedFile(const QString &path, qint64 maxBytes, struct stat *status = nullptr);

} // namespace kelmora
