// The byte-for-byte copy of one file, without a window: the loop behind
// CopyOneFile, kept apart so that it can be tested and measured on its own.
#pragma once

#include "platform/FileIO.h"

#include <QString>

namespace kelmora {

// The block size of every read, and the size of the only buffer.
inline constexpr int kCopyBlockSize = 2048;

// Copies the bytes of source to dest in blocks of kCopyBlockSize, through one
// buffer; no time stamp or attribute is carried over.
//
// The source is opened for reading with the access of mode, raising: a source
// that cannot be opened throws EInOutError and nothing is created. Returns
// false, having created nothing, when dest cannot be created, and also when
// dest is the source file itself (the same file by device and inode, or the
// same path), because creating it would empty the source.
//
// Once dest exists, every failure throws EInOutError (a write that stores
// fewer bytes than were read throws "Disk full") and removes dest again, so a
// stopped copy never leaves a partial file behind. Both files are closed on
// every way out.
bool CopyFileBlocks(const QString &source, const QString &dest, TReadOpenMode mode);

// True when dest names the file that the open descriptor sourceFd stands for,
// or the same path as source.
bool IsSameFile(int sourceFd, const QString &source, const QString &dest);

} // namespace kelmora
