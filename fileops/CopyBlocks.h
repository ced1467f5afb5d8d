// The byte-for-byte copy of one file, without a window: the loop behind
// CopyOneFile, kept apart so that it can be tested and measured on its own.
#pragma once

#include "platform/FileIO.h"

#include <QString>
#include <sys/stat.h>

namespace kelmora {

// The block size of the copy where the kernel refuses to copy in place, and
// the size of its only buffer.
inline constexpr int kCopyBlockSize = 1 << 20;

// Copies the bytes of source to dest; no time stamp or attribute is carried
// over. The kernel moves the bytes (copy_file_range, which lets the file
// system clone them or copy them without a trip through this process); where
// it refuses (another file system, a kind of file it cannot copy, an old
// kernel), the rest is copied in blocks of kCopyBlockSize through one buffer.
//
// The source is opened for reading with the access of mode, raising: a source
// that cannot be opened throws EInOutError and nothing is created. Returns
// false, having created nothing, when dest cannot be created, and also when
// dest is the source file itself (the same file by device and inode, or the
// same path), because creating it would empty the source.
//
// Once dest exists, every failure throws EInOutError (a write that stores
// fewer bytes than were read throws "Disk full", and so does a destination
// that ends up shorter than the bytes the copy reported) and removes dest
// again, so a stopped copy never leaves a partial file behind. Both files are
// closed on every way out.
bool CopyFileBlocks(const QString &source, const QString &dest, TReadOpenMode mode);

// The two files of the last copy that this thread ran to its end, as fstat
// saw them (the source when it was opened, the destination at the end), so
// that a caller can know them without looking their names up again.
struct TCopiedPair {
    QString Source;
    QString Dest;
    struct stat SourceStat = {};
    struct stat DestStat = {};
};
const TCopiedPair &LastCopy();

// True when dest names the file that the open descriptor sourceFd stands for,
// or the same path as source.
bool IsSameFile(int sourceFd, const QString &source, const QString &dest);

} // namespace kelmora
