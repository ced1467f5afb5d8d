#include "cli/FolderRecords.h"

#include "descriptions/DescFile.h"
#include "platform/AnsiText.h"
#include "platform/FileIO.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kelmora::cli {

QString TFolderRecords::Reason() const
{
    if (Status == TReadStatus::Special)
        return QStringLiteral("not a regular file (a pipe, device, socket or folder); not read");
    if (Status == TReadStatus::Failed)
        return QStringLiteral("cannot be read: %1").arg(ErrnoText(Error));
    return QString();
}

namespace {

// A large table is fresh memory that is written once: in huge pages it costs
// a few hundred faults instead of one per 4 KB page. Only advice.
void adviseHugePages(void *data, size_t size)
{
    constexpr uintptr_t huge = 2 << 20;
    if (size < 4 * huge)
        return;
    const uintptr_t begin = (reinterpret_cast<uintptr_t>(data) + huge - 1) & ~(huge - 1);
    const uintptr_t end = (reinterpret_cast<uintptr_t>(data) + size) & ~(huge - 1);
    if (end > begin)
        ::madvise(reinterpret_cast<void *>(begin), end - begin, MADV_HUGEPAGE);
}

// Reads the open regular file fd into the table's records; false with errno.
bool readRecords(int fd, off_t sizeHint, TFolderRecords *out)
{
    constexpr size_t rec = sizeof(TDescRecord);
    std::vector<TDescRecord> &records = out->Table.Records;
    // One record more than the file holds, for a last short piece or growth.
    // Records left from the folder before are overwritten, not cleared first:
    // clearing would write every byte twice.
    const size_t need = size_t(std::max<off_t>(sizeHint, 0)) / rec + 1;
    if (records.capacity() < need) {
        records.reserve(need);
        adviseHugePages(records.data(), need * rec);
    }
    if (records.size() < need)
        records.resize(need);
    size_t have = 0;
    for (;;) {
        const size_t room = records.size() * rec - have;
        const ssize_t n = ::read(fd, reinterpret_cast<char *>(records.data()) + have, room);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return false;
        if (n == 0)
            break;
        have += size_t(n);
        if (size_t(n) == room)
            records.resize(records.size() * 2);
    }
    records.resize(have / rec);
    out->TrailingBytes = have % rec;
    return true;
}

} // namespace

void ReadFolderRecords(int dirfd, TFolderRecords *out)
{
    out->FileName.clear();
    out->TrailingBytes = 0;
    auto finish = [out](TReadStatus status, int err) {
        if (status != TReadStatus::Ok)
            out->Table.Records.clear();
        out->Status = status;
        out->Error = err;
        out->Table.Reindex();
    };
    for (const char *name : {"@.KMD", "@.KMX", "@.KMY"}) {
        struct stat st;
        if (::fstatat(dirfd, name, &st, 0) != 0) {
            if (errno == ENOENT)
                continue;
            out->FileName = name;
            return finish(TReadStatus::Failed, errno);
        }
        out->FileName = name;
        if (!S_ISREG(st.st_mode))
            return finish(TReadStatus::Special, 0);
        // It may have been replaced since: opened without blocking and looked at again.
        const int fd = ::openat(dirfd, name, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        if (fd < 0)
            return finish(TReadStatus::Failed, errno);
        TReadStatus status = TReadStatus::Ok;
        int err = 0;
        if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
            status = TReadStatus::Special;
        } else if (!readRecords(fd, st.st_size, out)) {
            status = TReadStatus::Failed;
            err = errno;
        }
        ::close(fd);
        return finish(status, err);
    }
    finish(TReadStatus::Missing, 0);
}

TFolderRecords ReadFolderRecords(int dirfd)
{
    TFolderRecords out;
    ReadFolderRecords(dirfd, &out);
    return out;
}

int EffectiveRecord(const TDescTable &table, const QByteArray &name)
{
    int last = -1;
    table.ForEachMatch(name.constData(), int(name.size()), [&](int i) { last = i; });
    return last;
}

bool IsEffective(const TDescTable &table, int i)
{
    const TShortString &n = table.Records[size_t(i)].FileName;
    int last = -1;
    table.ForEachMatch(n.Chars, n.Length, [&](int j) { last = j; });
    return last == i;
}

void TrimmedBounds(const TShortString &description, int *begin, int *end)
{
    *begin = 0;
    *end = description.Length;
    while (*begin < *end && static_cast<unsigned char>(description.Chars[*begin]) <= 32)
        ++*begin;
    while (*end > *begin && static_cast<unsigned char>(description.Chars[*end - 1]) <= 32)
        --*end;
}

QByteArray TrimmedDescription(const TShortString &description)
{
    int begin, end;
    TrimmedBounds(description, &begin, &end);
    return QByteArray(description.Chars + begin, end - begin);
}

QByteArray RecordNameFor(const QByteArray &fileName)
{
    if (IsValidUtf8(fileName))
        return ToAnsi(QString::fromUtf8(fileName));
    return fileName;
}

QSet<QByteArray> RawNamesOf(const std::vector<TEntry> &entries)
{
    QSet<QByteArray> raw;
    for (const TEntry &e : entries)
        if (!e.Folder && !IsValidUtf8(e.Name))
            raw.insert(UpperAZ(e.Name));
    return raw;
}

QByteArray RecordNameFor(const QByteArray &fileName, const QSet<QByteArray> &rawNames)
{
    const QByteArray plain = RecordNameFor(fileName);
    if (plain != fileName && IsValidUtf8(fileName) && rawNames.contains(UpperAZ(plain)))
        return fileName;
    return plain;
}

QByteArray RecordNameIn(int dirfd, const QByteArray &fileName)
{
    const QByteArray plain = RecordNameFor(fileName);
    if (plain == fileName)
        return plain;
    std::vector<TEntry> entries;
    if (!ListEntries(dirfd, &entries))
        return plain;
    return RecordNameFor(fileName, RawNamesOf(entries));
}

QByteArray StoredTextFor(const QByteArray &argument)
{
    return RecordNameFor(argument);
}

namespace {

bool isAscii(const QByteArray &bytes)
{
    for (char c : bytes)
        if (static_cast<unsigned char>(c) >= 0x80)
            return false;
    return true;
}

// Windows-1252 as UTF-8, byte by byte. The table is filled once by Qt's own
// decoder, so the mapping is the one FromAnsi uses; converting through a fresh
// decoder for every record would cost more than the rest of a listing.
const QByteArray *windows1252Table()
{
    static const auto *table = [] {
        auto *t = new QByteArray[256];
        for (int b = 0; b < 256; ++b)
            t[b] = FromAnsi(QByteArray(1, char(b))).toUtf8();
        return t;
    }();
    return table;
}

} // namespace

QByteArray TextForOutput(const QByteArray &stored)
{
    if (isAscii(stored) || IsValidUtf8(stored))
        return stored;
    const QByteArray *table = windows1252Table();
    QByteArray out;
    out.reserve(stored.size() * 2);
    for (char c : stored)
        out += table[static_cast<unsigned char>(c)];
    return out;
}

QByteArray FileNameForRecord(int dirfd, const QByteArray &recordName)
{
    if (IsValidUtf8(recordName))
        return recordName;
    struct stat st;
    if (::fstatat(dirfd, recordName.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0)
        return recordName;
    return FromAnsi(recordName).toUtf8();
}

void SaveCurrentFolder(TDescTable &table)
{
    const QString here = QStringLiteral(".");
    LocateDescFile(here);
    table.FilePath = DescFilePath(here);
    table.ReadOnly = false;
    table.Unread = false;
    SaveDescTable(table);
}

} // namespace kelmora::cli
