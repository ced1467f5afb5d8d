// The listing of a folder's descriptions and what it rests on, without Qt:
// finding and opening the description file, telling UTF-8 from Windows-1252,
// and writing the lines of the records that count. kelmora-desc's "list" runs
// on this alone, so that the program that answers it loads no Qt at all; the
// tool's other commands use the same pieces.
#pragma once

#include "descriptions/DescRecord.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace kelmora::cli {

// Writes bytes to standard output, buffered: the buffer is written out whole
// when full, before a message, and at the end.
void Out(const char *data, size_t size);
void FlushOut();

// How a folder's description file was found and read.
enum class TReadStatus {
    Ok,
    Missing, // no such file
    Special, // a pipe, device, socket or folder (or a link to one): not read
    Failed, // the open or a read failed; Error holds errno
};

struct TRecordFile {
    int Fd = -1; // open when Status is Ok; the caller closes it
    const char *Name = nullptr; // "@.KMD", "@.KMX" or "@.KMY"; nullptr when Missing
    TReadStatus Status = TReadStatus::Missing;
    int Error = 0;
    int64_t Size = 0; // when Ok, as it was when opened
};

// Finds and opens the description file of the folder dirfd: "@.KMD", else
// the legacy "@.KMX", else "@.KMY", never blocking on a special file.
TRecordFile OpenRecordFile(int dirfd);

// Whether bytes are well-formed UTF-8 (RFC 3629: no overlong forms, no
// surrogates, nothing above U+10FFFF). ASCII is.
bool IsUtf8(const char *data, size_t size);

// Windows-1252 as UTF-8, one byte at a time, as the program's own decoder
// gives it (the table is made from it when the program is built).
struct TUtf8Of1252 {
    uint8_t Length;
    char Bytes[3];
};
extern const TUtf8Of1252 kUtf8Of1252[256];

// A record's name as the name of the file it stands for: its own bytes when
// they are UTF-8 or name an entry of the folder dirfd, else its text in UTF-8.
std::string FileNameOfRecord(int dirfd, const char *name, size_t size);

// A description as the window shows it, without bytes 0 to 32 at either end,
// as bounds in description.Chars; blank: nothing is left.
void TrimmedBounds(const TShortString &description, int *begin, int *end);
bool IsBlank(const TShortString &description);

// Copies text to out with tabs, line breaks and backslashes written as \t,
// \n, \r and \\ (so that every line can be split and read back); returns
// the end.
char *PutEscaped(char *out, const char *text, size_t size);
// Copies a stored text to out in UTF-8 (Windows-1252 unless it is UTF-8),
// escaped; out has room for three bytes of each.
char *PutText(char *out, const char *text, size_t size);
// One line of a listing: the record's name as a file name, a tab, the
// description trimmed as shown, a line break; out has room for 1,532 bytes.
char *PutLine(char *out, int dirfd, const TDescRecord &rec);

// The message of a listing cut short because its file became shorter while it
// was read; path names the file.
std::string ShortenedMessage(const std::string &path);

// A name's hash under the a-to-z rule ("a" to "z" folded, every other byte
// as it is), seeded: NameHashSeed, the process's own, from the random bytes
// the system gives every program it starts, so that names cannot be chosen
// to collide. The name is read a word at a time from within its record.
uint64_t NameHashSeed();
uint64_t FoldedNameHash(const TShortString &name, uint64_t seed);
// Whether two names are one under the a-to-z rule.
bool SameFoldedName(const TShortString &a, const TShortString &b);
// Eight bytes with "a" to "z" folded, all at once.
inline uint64_t FoldWord(uint64_t w)
{
    constexpr uint64_t ones = 0x0101010101010101ull;
    const uint64_t low = w & (0x7F * ones);
    const uint64_t fromA = low + (0x80 - 'a') * ones; // high bit: at least "a"
    const uint64_t pastZ = low + (0x80 - 'z' - 1) * ones; // high bit: after "z"
    const uint64_t letters = (fromA ^ pastZ) & ~w & (0x80 * ones);
    return w - (letters >> 2);
}

// Which records of a file a later record of the same name supersedes (the
// a-to-z rule): superseded[i] is set for each such record i.
std::vector<uint8_t> SupersededRecords(const TDescRecord *records, size_t count);

enum class TListOutcome {
    Done, // every record was read and listed
    Shortened, // the file ended early: the records before its end were listed
    Failed, // a read failed (Error); nothing was written
};

struct TListResult {
    TListOutcome Outcome = TListOutcome::Done;
    int Error = 0;
    size_t TrailingBytes = 0; // a last piece shorter than a record, not listed
};

// Writes the plain listing of the open description file fd of size bytes in
// the folder dirfd: one line per record that counts and has a description,
// name, tab and the description trimmed as shown, with tabs, line breaks and
// backslashes escaped. Large files are read on several threads; the lines are
// written in file order once the whole file is read. Nothing is written
// unless Outcome is Done or Shortened.
TListResult ListRecords(int fd, int64_t size, int dirfd);

} // namespace kelmora::cli
