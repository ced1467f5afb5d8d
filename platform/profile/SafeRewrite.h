// Reading and replacing a small text file so that a failure never leaves it
// half-written: the profile file's own file routines.
#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

namespace kelmora {

// Largest file that is read at all; anything bigger is not a settings file.
constexpr qint64 kSafeFileMaxBytes = 16 * 1024 * 1024;

enum class FileState { Missing, Read, Unusable };

struct FileContents {
    FileState state = FileState::Missing;
    QByteArray bytes; // when Read
};

// Reads the whole file at path. Missing: there is no such file (a dangling
// link counts as none). Unusable: something is there that is no regular file
// (a folder, a device, a pipe), is bigger than kSafeFileMaxBytes, or could not
// be read. Never blocks on a pipe or a device.
FileContents ReadCappedFile(const QString &path);

// Replaces the file at path with bytes. A temporary file in the same folder is
// written, flushed, given the old file's mode and owner and renamed over the
// old file (a link named path is replaced, never written through). When the
// folder cannot take the temporary file and the file itself may be written,
// the file is rewritten in place with its new size reserved first, and put
// back as it was if that write fails. Returns false, with the file as it was,
// when neither works.
bool ReplaceFileSafely(const QString &path, const QByteArray &bytes);

} // namespace kelmora
