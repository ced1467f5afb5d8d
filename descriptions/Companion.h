// The companion file ".@.KMI": who each described picture of a folder is, so
// that a description whose picture was renamed or moved by another program can
// find that picture again.
//
// It lies hidden beside "@.KMD" and is rewritten after every save of the
// folder's descriptions, with one entry for each record of the save that has a
// description and whose picture could be looked at (or, for a picture that is
// absent, the entry the previous companion held for that name). Nothing
// depends on it: a companion that is missing, damaged or stale is read as
// having no entries and rebuilt by the next save; readers of "@.KMD" never
// look at it.
//
// Format, version 1, every number little-endian:
//
//   offset  width  field
//   0       4      magic "KMI\x1a"
//   4       2      version, 1
//   6       2      flags, 0 (a reader refuses other values)
//   8       4      n, the number of entries
//   12      ...    n entries, each:
//                    1    name length L, 1 to 255
//                    L    the name, the bytes of the record's FileName
//                    8    st_dev of the picture
//                    8    st_ino
//                    8    st_size
//                    8    st_mtim.tv_sec (signed)
//                    4    st_mtim.tv_nsec, below 1,000,000,000
//                    16   content digest: the first 16 bytes of SHA-256 over
//                         the file's first 64 KiB followed by its last 64 KiB
//                         (the whole file once when it is at most 128 KiB)
//   end-4   4      checksum: CRC-32 (as zlib computes it) over every byte
//                  before it
//
// The file ends right after the checksum. A reader refuses a file of more than
// 64 MiB, a count that the size cannot hold, an entry running past the
// checksum, and any byte left over.
#pragma once

#include <QByteArray>
#include <QString>
#include <array>
#include <cstddef>
#include <cstdint>
#include <sys/stat.h>
#include <vector>

namespace kelmora {

struct TDescTable;

inline QString CompanionFileName()
{
    return QStringLiteral(".@.KMI");
}
QString CompanionFilePath(const QString &folder);

// What makes a file the same file: its device and inode with its size and
// modification time, and across volumes its size, modification time and
// content digest.
struct TFileIdentity {
    uint64_t Device = 0;
    uint64_t Inode = 0;
    uint64_t Size = 0;
    int64_t MTimeSec = 0;
    uint32_t MTimeNsec = 0;
    std::array<uint8_t, 16> Digest = {};

    // Same device, inode, size and modification time.
    bool SameInode(const TFileIdentity &o) const { return Device == o.Device && Inode == o.Inode && SameStat(o); }
    bool SameStat(const TFileIdentity &o) const
    {
        return Size == o.Size && MTimeSec == o.MTimeSec && MTimeNsec == o.MTimeNsec;
    }
};

struct TCompanionEntry {
    QByteArray Name; // a record's FileName bytes
    TFileIdentity Id;
};

// The identity that a stat result gives (the digest left empty).
TFileIdentity IdentityOf(const struct stat &st);
// Device, inode, size and modification time of the file at path (symlinks
// followed); false when it is not a regular file that can be looked at. The
// digest is left as it was.
bool StatIdentity(const QString &path, TFileIdentity &id);
// Fills id.Digest from the file's content; false when it cannot be read.
bool ComputeDigest(const QString &path, TFileIdentity &id);

// The bytes of a companion file holding entries, and back. Parse returns false
// for anything that is not a whole, intact version 1 file; out is then empty.
QByteArray SerializeCompanion(const std::vector<TCompanionEntry> &entries);
bool ParseCompanion(const char *data, size_t size, std::vector<TCompanionEntry> &out);

// The entries of the folder's companion; empty when it is missing, is not a
// regular file, cannot be read or is damaged. Never raises, never blocks on a
// pipe.
std::vector<TCompanionEntry> ReadCompanion(const QString &folder);

// Rewrites the companion of the folder of table.FilePath after table was
// saved there (see above). Digests are taken from the previous companion where
// the picture's device, inode, size and time are unchanged, so a picture's
// content is read once, not at every save. Best effort: returns false when the
// companion could not be written, and never raises.
bool UpdateCompanion(const TDescTable &table);

// Digests known without reading the file: a byte copy of a picture whose
// digest was known has that digest too. UpdateCompanion takes a noted digest
// like an entry of the previous companion, only while the file's device,
// inode, size and modification time are the noted ones. Kept until forgotten.
void NoteDigest(const TFileIdentity &id);
void ForgetNotedDigests();

// Removes the folder's companion, quietly.
void RemoveCompanion(const QString &folder);

// Entry for a fuzz target: parses the bytes, and when they parse, checks that
// serializing the entries gives the same bytes back. Aborts on a broken
// promise; returns 0.
int FuzzCompanion(const uint8_t *data, size_t size);

} // namespace kelmora
