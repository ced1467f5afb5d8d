// Opening a file for reading without ever blocking on it: a pipe, device or
// socket (or a link to one) where a file is expected counts as a file that
// cannot be opened.
#pragma once

#include <QByteArray>
#include <cstddef>
#include <sys/stat.h>

namespace kelmora {

// openat(dirfd, name) read-only and non-blocking, kept only when it is a
// regular file; st receives its status. Returns the descriptor (close it) or
// -1 with errno set (EINVAL for a file that is not regular).
int OpenRegularForReading(int dirfd, const char *name, struct stat &st);

// Reads the whole of a regular file of at most maxSize bytes; false when it
// cannot be opened or read, or is larger.
bool ReadRegularFile(int dirfd, const char *name, size_t maxSize, QByteArray &out);

} // namespace kelmora
