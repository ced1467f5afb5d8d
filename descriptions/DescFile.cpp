/*
 * Carries picture descriptions between a file of 513-byte records and a TDescTable that Rebuild
 * has filled with names. Reading runs from ReadDescFile through applyWhole to applyRecord, which
 * puts a description into the listed records of its name or sets the record aside in Absent.
 * Saving runs from SaveDescTable through SaveDescTableFile to WriteDescFile, which joins Records,
 * Untrimmed and Absent into a new file. Unread ties the two together: a read that did not get
 * through the file leaves it set, and a save then refuses to overwrite that file.
 */
#include "descriptions/DescFile.h"

#include "descriptions/Companion.h"
#include "platform/AnsiText.h"
#include "platform/FileReplacement.h"
#include "platform/NativeName.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace kelmora {

namespace {

constexpr size_t kRecordSize = sizeof(TDescRecord);
// Records are read and written in blocks of this many, about a megabyte.
constexpr size_t kBlockRecords = 2048;

// Bytes 0 to 32 are trimmed from both ends of a read description.
inline bool isBlank(char c)
{
    // Without the cast, a signed char would make bytes from 0x80 up negative, and accented letters
    // at the ends would be trimmed too.
    return static_cast<unsigned char>(c) <= 32;
}

// Offsets follow the packed TDescRecord: name length at 0, name from 1, description length at 256,
// description from 257, status at 512. A matched record's status is not taken over.
void applyRecord(TDescTable &table, const char *rec)
{
    const auto nameLen = static_cast<unsigned char>(rec[0]);
    const char *desc = rec + 257;
    int begin = 0;
    int end = static_cast<unsigned char>(rec[256]);
    // A stored length of 5 holding "  ab " gives begin 2 and end 4; a text of blanks alone ends
    // with begin equal to end and becomes empty.
    while (begin < end && isBlank(desc[begin]))
        ++begin;
    while (end > begin && isBlank(desc[end - 1]))
        --end;
    bool matched = false;
    const bool trimmed = begin > 0 || end < static_cast<unsigned char>(rec[256]);
    // Runs once per listed record of the name. A later file record replaces the text, so the raw
    // form kept for an earlier one must go as well, or a save could write back the earlier one's
    // blanks.
    const auto assign = [&](int i) {
        table.Records[size_t(i)].Description.Assign(desc + begin, end - begin);
        if (trimmed)
            std::memcpy(static_cast<void *>(&table.Untrimmed[i]), rec, kRecordSize);
        else
            table.Untrimmed.remove(i);
        if (size_t(i) < table.FromFile.size())
            table.FromFile[size_t(i)] = true;
        matched = true;
    };
    table.ForEachMatch(rec + 1, nameLen, assign);
    // A UTF-8 name is stored as UTF-8 while a file whose name is the bytes of
    // its Windows-1252 form shares the folder; once that file is gone the
    // record still belongs to it.
    const QByteArray stored(rec + 1, nameLen);
    if (!matched && nameLen != 0
        && !std::all_of(stored.begin(), stored.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
        // A record stored as C3 A9 for "é" finds nothing when the table holds that name as E9;
        // NameKey turns the decoded name into E9 and the search is repeated.
        const QString name = FromNativeName(stored);
        if (!HoldsRawBytes(name) && ToNativeName(name) == stored) {
            const QByteArray key = table.NameKey(name);
            if (key != stored)
                table.ForEachMatch(key.constData(), int(key.size()), assign);
        }
    }
    // A record whose picture is not listed is kept as it stands.
    if (!matched) {
        TDescRecord &kept = table.Absent.emplace_back();
        std::memcpy(static_cast<void *>(&kept), rec, kRecordSize);
    }
}

// Whether reading the stored description gives text.
bool readsAs(const TShortString &stored, const TShortString &text)
{
    // Must trim exactly as applyRecord does, or WriteDescFile would misjudge whether the raw bytes
    // still stand for the text.
    int begin = 0;
    int end = stored.Length;
    while (begin < end && isBlank(stored.Chars[begin]))
        ++begin;
    while (end > begin && isBlank(stored.Chars[end - 1]))
        --end;
    return end - begin == text.Length && std::memcmp(stored.Chars + begin, text.Chars, size_t(text.Length)) == 0;
}

size_t applyWhole(TDescTable &table, const char *data, size_t size)
{
    // Of 1100 bytes, two records are applied and the last 74 bytes are left to the caller.
    const size_t n = size / kRecordSize;
    for (size_t i = 0; i < n; ++i)
        applyRecord(table, data + i * kRecordSize);
    return n;
}

} // namespace

void AssignTrimmed(TShortString &to, const TShortString &from)
{
    int begin = 0;
    int end = from.Length;
    while (begin < end && isBlank(from.Chars[begin]))
        ++begin;
    while (end > begin && isBlank(from.Chars[end - 1]))
        --end;
    to.Assign(from.Chars + begin, end - begin);
}

QString DescFilePath(const QString &folder)
{
    return IncludeTrailingPathDelimiter(folder) + DescFileName();
}

bool LocateDescFile(const QString &folder)
{
    const QString dir = IncludeTrailingPathDelimiter(folder);
    const QString kmd = dir + DescFileName();
    if (FileExists(kmd))
        return true;
    for (const char *legacy : {"@.KMX", "@.KMY"}) {
        const QString old = dir + QLatin1String(legacy);
        if (FileExists(old)) {
            RenameFile(old, kmd); // a failed rename shows as a failed open
            return true;
        }
    }
    return false;
}

size_t ApplyDescRecords(TDescTable &table, const char *data, size_t size)
{
    const size_t n = applyWhole(table, data, size);
    if (size % kRecordSize)
        RaiseIOError(ioEndOfFile);
    return n;
}

bool ReadDescFile(TDescTable &table, const QString &path, TReadOpenMode mode)
{
    // Set before the open, so that a failed open or a read error leaves it set.
    table.Unread = true;
    table.Untrimmed.clear();
    TFile f;
    if (f.TryReset(path, mode, int(kRecordSize)) != 0)
        return false;
    // Whole records are applied as they arrive, so a failing read keeps what
    // came before it; a partial record waits at the front of the buffer.
    std::vector<char> buf(kBlockRecords * kRecordSize);
    // Bytes at the front of buf not yet applied. The buffer holds a whole number of records, so
    // fewer than 513 bytes remain after each round and a full buffer is never the reason for n
    // being 0.
    size_t have = 0;
    for (;;) {
        int err = 0;
        const size_t n = ReadFully(f.Handle(), buf.data() + have, buf.size() - have, &err);
        have += n;
        if (err) {
            // The bytes that came before the error are already counted in have. Unread stays set,
            // which keeps a later save from replacing the file with partial content.
            applyWhole(table, buf.data(), have);
            RaiseIOError(IOCodeFromErrno(err));
        }
        if (n == 0)
            break;
        const size_t used = applyWhole(table, buf.data(), have) * kRecordSize;
        std::memmove(buf.data(), buf.data() + used, have - used);
        have -= used;
    }
    if (have > 0) {
        // Every whole record is in; the table holds what the file could give.
        table.Unread = false;
        RaiseIOError(ioEndOfFile);
    }
    f.Close();
    table.Unread = false;
    return true;
}

void WriteDescFile(const TDescTable &table, const QString &path)
{
    TFileReplacement out(path);
    std::vector<char> buf;
    buf.reserve(std::min(table.Records.size(), kBlockRecords) * kRecordSize);
    for (size_t i = 0; i < table.Records.size(); ++i) {
        if (table.IsForgotten(i))
            continue;
        const TDescRecord &r = table.Records[i];
        const size_t at = buf.size();
        // The zero fill covers the bytes behind both texts, where the table may still hold remains
        // of longer ones.
        buf.resize(at + kRecordSize, '\0');
        char *p = buf.data() + at;
        p[0] = char(r.FileName.Length);
        std::memcpy(p + 1, r.FileName.Chars, r.FileName.Length);
        // The raw form is written while it still trims to the current text and the name is
        // unchanged: "  ab " goes back in full for "ab", but after an edit to "abc" just those
        // three bytes are written.
        const TShortString *desc = &r.Description;
        const auto untrimmed = table.Untrimmed.constFind(int(i));
        if (untrimmed != table.Untrimmed.cend() && readsAs(untrimmed->Description, r.Description)
            && untrimmed->FileName.Bytes() == r.FileName.Bytes())
            desc = &untrimmed->Description;
        p[256] = char(desc->Length);
        std::memcpy(p + 257, desc->Chars, desc->Length);
        p[512] = char(r.Status);
        if (buf.size() >= kBlockRecords * kRecordSize) {
            out.Write(buf.data(), buf.size());
            buf.clear();
        }
    }
    // The records of absent pictures go as they were read.
    for (const TDescRecord &r : table.Absent) {
        // The struct can be copied as it is because it is packed to the file's 513-byte layout.
        const char *p = reinterpret_cast<const char *>(&r);
        buf.insert(buf.end(), p, p + kRecordSize);
        if (buf.size() >= kBlockRecords * kRecordSize) {
            out.Write(buf.data(), buf.size());
            buf.clear();
        }
    }
    if (!buf.empty())
        out.Write(buf.data(), buf.size());
    out.Commit();
}

void SaveDescTableFile(const TDescTable &table)
{
    if (table.ReadOnly)
        return;
    if (table.FilePath.isEmpty())
        RaiseIOError(ioFileNotFound);
    // Unread alone does not refuse: when the file no longer exists there is nothing to lose, and a
    // new one is written.
    if (table.Unread && FileExists(table.FilePath))
        RaiseIOError(ioAccessDenied);
    WriteDescFile(table, table.FilePath);
}

void SaveDescTable(const TDescTable &table)
{
    // Raises on failure, so the companion is not updated after a failed save.
    SaveDescTableFile(table);
    if (!table.ReadOnly)
        UpdateCompanion(table);
}

namespace {

// What the reader promises for any input; a broken promise aborts, which is
// what a fuzzer notices.
int checkReader(TDescTable &table, const uint8_t *data, size_t size)
{
    const std::vector<TDescRecord> before = table.Records;
    const char *bytes = reinterpret_cast<const char *>(data);
    try {
        ApplyDescRecords(table, bytes, size);
        if (size % kRecordSize)
            std::abort(); // a short piece must raise
    } catch (const EInOutError &e) {
        if (e.ErrorCode() != ioEndOfFile || size % kRecordSize == 0)
            std::abort();
    }
    if (table.Records.size() != before.size())
        std::abort();
    for (size_t i = 0; i < table.Records.size(); ++i) {
        const TDescRecord &r = table.Records[i];
        // Compares the length byte and all 255 characters, so a stray write behind the name's
        // length is caught as well.
        if (std::memcmp(&r.FileName, &before[i].FileName, sizeof r.FileName) != 0 || r.Status != 0)
            std::abort();
        const TShortString &d = r.Description;
        if (d.Length && (isBlank(d.Chars[0]) || isBlank(d.Chars[d.Length - 1])))
            std::abort();
    }
    return 0;
}

} // namespace

int FuzzDescRecords(const uint8_t *data, size_t size, const QStringList &names)
{
    TDescTable table;
    table.Rebuild(names);
    return checkReader(table, data, size);
}

int FuzzDescRecords(const uint8_t *data, size_t size)
{
    QList<QByteArray> names;
    for (size_t at = 0; at + kRecordSize <= size; at += kRecordSize) {
        const char *rec = reinterpret_cast<const char *>(data + at);
        QByteArray name(rec + 1, static_cast<unsigned char>(rec[0]));
        // The second, fourth and so on are lowered, so that matching them depends on the
        // upper-case rule.
        if (names.size() % 2)
            name = name.toLower();
        names.append(name);
    }
    TDescTable table;
    table.Rebuild(names);
    return checkReader(table, data, size);
}

} // namespace kelmora
