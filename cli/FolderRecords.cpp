#include "cli/FolderRecords.h"

#include "cli/Command.h"

#include "descriptions/DescFile.h"
#include "platform/AnsiText.h"
#include "platform/FileIO.h"

#include <QHash>
#include <algorithm>
#include <bitset>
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

namespace {

// Finds and opens the folder's description file. Returns the descriptor, or
// -1 when there is nothing to read, with out's status saying why.
int openRecordFile(int dirfd, TFolderRecords *out, off_t *size)
{
    const TRecordFile f = OpenRecordFile(dirfd);
    out->FileName = f.Name ? QByteArray(f.Name) : QByteArray();
    out->TrailingBytes = 0;
    out->Shortened = false;
    out->Error = f.Error;
    out->Status = f.Status;
    *size = off_t(f.Size);
    return f.Fd;
}

} // namespace

void ReadFolderRecords(int dirfd, TFolderRecords *out)
{
    off_t size = 0;
    const int fd = openRecordFile(dirfd, out, &size);
    if (fd >= 0) {
        if (!readRecords(fd, size, out)) {
            out->Status = TReadStatus::Failed;
            out->Error = errno;
        }
        out->Shortened = out->Status == TReadStatus::Ok
            && off_t(out->Table.Records.size() * sizeof(TDescRecord) + out->TrailingBytes) < size;
        ::close(fd);
    }
    if (out->Status != TReadStatus::Ok)
        out->Table.Records.clear();
    out->Table.Reindex();
}

namespace {

// A 16-bit mark of a name under the a-to-z rule: names that are the same
// under it have the same mark.
uint32_t quickNameMark(const TShortString &name)
{
    const int n = name.Length;
    uint64_t first = 0, last = 0;
    std::memcpy(&first, name.Chars, size_t(std::min(n, 8)));
    if (n > 8)
        std::memcpy(&last, name.Chars + n - 8, 8);
    uint64_t h = (FoldWord(first) ^ uint64_t(n)) * 0x9E3779B97F4A7C15ull;
    h = (h ^ FoldWord(last)) * 0xFF51AFD7ED558CCDull;
    return uint32_t(h >> 48);
}

} // namespace

void FindInFolderRecords(int dirfd, const std::function<bool(const TDescRecord &)> &matches, TFolderRecords *out,
    std::vector<TDescRecord> *found)
{
    found->clear();
    off_t size = 0;
    const int fd = openRecordFile(dirfd, out, &size);
    if (fd < 0)
        return;
    constexpr size_t rec = sizeof(TDescRecord);
    // A buffer that stays in the processor's cache; the file is read once.
    static std::vector<char> buffer(128 * rec);
    std::vector<bool> dropped; // beside found, one for each
    QMultiHash<uint64_t, size_t> byName; // the hits not dropped, by the hash of their folded names
    std::bitset<65536> marks; // the quick marks of the hits' names
    const uint64_t seed = NameHashSeed();
    size_t have = 0;
    for (;;) {
        const ssize_t n = ::read(fd, buffer.data() + have, buffer.size() - have);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            out->Status = TReadStatus::Failed;
            out->Error = errno;
            found->clear();
            ::close(fd);
            return;
        }
        if (n == 0)
            break;
        have += size_t(n);
        const size_t whole = have / rec;
        for (size_t r = 0; r < whole; ++r) {
            const auto &record = *reinterpret_cast<const TDescRecord *>(buffer.data() + r * rec);
            // Most records bear no hit's name: a quick mark of the name
            // (its length and its first and last eight bytes, folded) lets
            // them pass without folding and hashing it whole.
            const uint32_t mark = quickNameMark(record.FileName);
            const bool maybeHit = marks.test(mark);
            const bool match = matches(record);
            if (!maybeHit && !match)
                continue;
            const uint64_t hash = FoldedNameHash(record.FileName, seed);
            if (maybeHit) {
                // A later record of a hit's name: that hit does not count.
                for (auto it = byName.find(hash); it != byName.end() && it.key() == hash;) {
                    if (SameFoldedName(record.FileName, (*found)[it.value()].FileName)) {
                        dropped[it.value()] = true;
                        it = byName.erase(it);
                    } else {
                        ++it;
                    }
                }
            }
            if (match) {
                byName.insert(hash, found->size());
                marks.set(mark);
                dropped.push_back(false);
                found->push_back(record);
            }
        }
        const size_t used = whole * rec;
        std::memmove(buffer.data(), buffer.data() + used, have - used);
        have -= used;
    }
    ::close(fd);
    out->TrailingBytes = have;
    size_t kept = 0;
    for (size_t k = 0; k < found->size(); ++k)
        if (!dropped[k])
            (*found)[kept++] = (*found)[k];
    found->resize(kept);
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

QByteArray TextForOutput(const QByteArray &stored)
{
    if (IsValidUtf8(stored)) // ASCII included
        return stored;
    QByteArray out;
    out.reserve(stored.size() * 2);
    for (char c : stored) {
        const TUtf8Of1252 &u = kUtf8Of1252[static_cast<unsigned char>(c)];
        out.append(u.Bytes, u.Length);
    }
    return out;
}

QByteArray FileNameForRecord(int dirfd, const QByteArray &recordName)
{
    const std::string name = FileNameOfRecord(dirfd, recordName.constData(), size_t(recordName.size()));
    return QByteArray(name.data(), qsizetype(name.size()));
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
