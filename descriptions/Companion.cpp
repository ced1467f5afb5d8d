#include "descriptions/Companion.h"

#include "descriptions/DescTable.h"
#include "platform/AnsiText.h"
#include "platform/FileIO.h"
#include "platform/FileReplacement.h"
#include "platform/NativeName.h"
#include "platform/UniqueFd.h"
#include "platform/WholeFile.h"
#include "platform/digest/Sha256.h"

#include <QHash>
#include <QSet>
#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <system_error>
#include <thread>
#include <mutex>
#include <unistd.h>
#include <zlib.h>

namespace kelmora {

namespace {

constexpr char kMagic[4] = {'K', 'M', 'I', '\x1a'};
constexpr uint16_t kVersion = 1;
constexpr size_t kHeaderSize = 12;
constexpr size_t kChecksumSize = 4;
constexpr size_t kEntryFixed = 1 + 8 + 8 + 8 + 8 + 4 + 16; // without the name
constexpr size_t kMaxFileSize = size_t(64) << 20;
constexpr size_t kSampleSize = size_t(64) << 10;

void put(QByteArray &out, uint64_t v, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out.append(char((v >> (8 * i)) & 0xff));
}

uint64_t get(const char *p, int bytes)
{
    uint64_t v = 0;
    for (int i = 0; i < bytes; ++i)
        v |= uint64_t(static_cast<unsigned char>(p[i])) << (8 * i);
    return v;
}

// CRC-32 (zlib's), little-endian.
QByteArray checksum(const char *data, size_t size)
{
    const uLong crc = crc32_z(crc32_z(0, nullptr, 0), reinterpret_cast<const Bytef *>(data), size);
    QByteArray out;
    put(out, uint64_t(crc), 4);
    return out;
}

QString nameToPath(const QString &dir, const QByteArray &recordName)
{
    return dir + FromAnsi(recordName);
}

// The name on disk of a record's name: its bytes as they are when they are
// all ASCII (the common case, without the two conversions), else through the
// text the record holds.
QByteArray nativeName(const QByteArray &recordName)
{
    for (const char c : recordName)
        if (static_cast<unsigned char>(c) >= 0x80)
            return ToNativeName(FromAnsi(recordName));
    return recordName;
}

struct IdKey {
    uint64_t dev, ino;
    friend bool operator==(const IdKey &a, const IdKey &b) { return a.dev == b.dev && a.ino == b.ino; }
};
size_t qHash(const IdKey &k, size_t seed = 0)
{
    return qHashMulti(seed, k.dev, k.ino);
}

// The status of name, relative to dirfd with symlinks followed, as an
// identity; false unless it is a regular file. The digest is left as it was.
bool statIdentityAt(int dirfd, const char *name, TFileIdentity &id)
{
    struct stat st;
    if (::fstatat(dirfd, name, &st, 0) != 0 || !S_ISREG(st.st_mode))
        return false;
    const std::array<uint8_t, 16> digest = id.Digest;
    id = IdentityOf(st);
    id.Digest = digest;
    return true;
}

// Looks up every entry's name in the folder dir, filling its identity and
// present[i] for each one that is a regular file. A save looks at every
// described picture of its folder, and a status costs a few microseconds
// (a tenth of a second for 100,000 pictures), so a large folder is looked at
// by several threads, each taking its own slice of the names.
void statAll(const QString &dir, std::vector<TCompanionEntry> &entries, std::vector<char> &present)
{
    const UniqueFd folder(::open(NativePath(dir).constData(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!folder.valid())
        return;
    const auto slice = [&](size_t from, size_t to) {
        for (size_t i = from; i < to; ++i)
            present[i] = statIdentityAt(folder.get(), nativeName(entries[i].Name).constData(), entries[i].Id);
    };
    constexpr size_t kPerThread = 8192;
    const size_t threads
        = std::min<size_t>({entries.size() / kPerThread, std::max(1u, std::thread::hardware_concurrency()), 8});
    if (threads < 2) {
        slice(0, entries.size());
        return;
    }
    std::vector<std::thread> workers;
    const size_t step = (entries.size() + threads - 1) / threads;
    try {
        for (size_t from = step; from < entries.size(); from += step)
            workers.emplace_back(slice, from, std::min(entries.size(), from + step));
    } catch (const std::system_error &) {
        // No thread to be had: the rest on this one.
        const size_t from = step * (workers.size() + 1);
        slice(from, entries.size());
    }
    slice(0, std::min(step, entries.size()));
    for (std::thread &t : workers)
        t.join();
}

std::mutex g_notedMutex;
QHash<IdKey, TFileIdentity> g_noted;

// Fills id.Digest from a noted digest of the same file, unchanged.
bool NotedDigest(TFileIdentity &id)
{
    std::lock_guard lock(g_notedMutex);
    const auto it = g_noted.constFind(IdKey{id.Device, id.Inode});
    if (it == g_noted.cend() || !it->SameInode(id))
        return false;
    id.Digest = it->Digest;
    return true;
}

} // namespace

QString CompanionFilePath(const QString &folder)
{
    return IncludeTrailingPathDelimiter(folder) + CompanionFileName();
}

bool StatIdentity(const QString &path, TFileIdentity &id)
{
    return statIdentityAt(AT_FDCWD, NativePath(path).constData(), id);
}

TFileIdentity IdentityOf(const struct stat &st)
{
    TFileIdentity id;
    id.Device = uint64_t(st.st_dev);
    id.Inode = uint64_t(st.st_ino);
    id.Size = uint64_t(st.st_size);
    id.MTimeSec = int64_t(st.st_mtim.tv_sec);
    id.MTimeNsec = uint32_t(st.st_mtim.tv_nsec);
    return id;
}

bool ComputeDigest(const QString &path, TFileIdentity &id)
{
    struct stat st;
    const UniqueFd file = OpenRegularFileAt(AT_FDCWD, NativePath(path).constData(), &st);
    if (!file.valid())
        return false;
    const int fd = file.get();
    // Exactly size bytes at offset; false on any shortfall.
    const auto preadAll = [fd](char *to, size_t size, off_t offset) {
        int err = 0;
        return ReadFullyAt(fd, to, size, offset, &err) == size;
    };
    // Both ends of the file rather than all of it: a picture's identity shows
    // in its header and its last bytes, and a folder of large photos must not
    // be read whole at every save that meets a new one.
    const size_t size = size_t(st.st_size);
    std::vector<char> buf(std::min(size, 2 * kSampleSize));
    bool ok;
    if (size <= 2 * kSampleSize) {
        ok = preadAll(buf.data(), size, 0);
    } else {
        ok = preadAll(buf.data(), kSampleSize, 0)
            && preadAll(buf.data() + kSampleSize, kSampleSize, off_t(size - kSampleSize));
    }
    if (!ok)
        return false;
    // OpenSSL's SHA-256 uses the processor's SHA instructions where it has
    // them: ten times QCryptographicHash's speed here, which a save meeting a
    // folder of new pictures pays once per picture.
    unsigned char d[32];
    if (!Sha256(buf.data(), buf.size(), d))
        return false;
    std::memcpy(id.Digest.data(), d, id.Digest.size());
    return true;
}

QByteArray SerializeCompanion(const std::vector<TCompanionEntry> &entries)
{
    size_t total = kHeaderSize + kChecksumSize;
    for (const TCompanionEntry &e : entries)
        total += kEntryFixed + size_t(std::min<qsizetype>(e.Name.size(), 255));
    QByteArray out;
    out.reserve(qsizetype(total));
    out.append(kMagic, 4);
    put(out, kVersion, 2);
    put(out, 0, 2);
    put(out, entries.size(), 4);
    for (const TCompanionEntry &e : entries) {
        const QByteArray name = e.Name.left(255);
        put(out, uint64_t(name.size()), 1);
        out.append(name);
        put(out, e.Id.Device, 8);
        put(out, e.Id.Inode, 8);
        put(out, e.Id.Size, 8);
        put(out, uint64_t(e.Id.MTimeSec), 8);
        put(out, e.Id.MTimeNsec, 4);
        out.append(reinterpret_cast<const char *>(e.Id.Digest.data()), qsizetype(e.Id.Digest.size()));
    }
    out.append(checksum(out.constData(), size_t(out.size())));
    return out;
}

bool ParseCompanion(const char *data, size_t size, std::vector<TCompanionEntry> &out)
{
    out.clear();
    if (size < kHeaderSize + kChecksumSize || size > kMaxFileSize)
        return false;
    if (std::memcmp(data, kMagic, 4) != 0 || get(data + 4, 2) != kVersion || get(data + 6, 2) != 0)
        return false;
    const size_t body = size - kChecksumSize;
    if (checksum(data, body) != QByteArray(data + body, kChecksumSize))
        return false;
    const uint64_t n = get(data + 8, 4);
    // Each entry has at least one name byte: a count the size cannot hold is
    // refused before anything is allocated.
    if (n > (body - kHeaderSize) / (kEntryFixed + 1))
        return false;
    std::vector<TCompanionEntry> entries;
    entries.reserve(size_t(n));
    size_t at = kHeaderSize;
    for (uint64_t i = 0; i < n; ++i) {
        if (body - at < kEntryFixed + 1)
            return false;
        const size_t len = static_cast<unsigned char>(data[at]);
        if (len == 0 || body - at < kEntryFixed + len)
            return false;
        TCompanionEntry e;
        e.Name = QByteArray(data + at + 1, qsizetype(len));
        const char *p = data + at + 1 + len;
        e.Id.Device = get(p, 8);
        e.Id.Inode = get(p + 8, 8);
        e.Id.Size = get(p + 16, 8);
        e.Id.MTimeSec = int64_t(get(p + 24, 8));
        e.Id.MTimeNsec = uint32_t(get(p + 32, 4));
        if (e.Id.MTimeNsec >= 1000000000u)
            return false;
        std::memcpy(e.Id.Digest.data(), p + 36, 16);
        entries.push_back(std::move(e));
        at += kEntryFixed + len;
    }
    if (at != body)
        return false;
    out = std::move(entries);
    return true;
}

std::vector<TCompanionEntry> ReadCompanion(const QString &folder)
{
    std::vector<TCompanionEntry> entries;
    const FileContents file = ReadCappedFile(CompanionFilePath(folder), kMaxFileSize);
    if (file.state == FileState::Read)
        ParseCompanion(file.bytes.constData(), size_t(file.bytes.size()), entries);
    return entries;
}

bool UpdateCompanion(const TDescTable &table)
{
    try {
        const QString dir = IncludeTrailingPathDelimiter(ExtractFileDir(table.FilePath));
        const std::vector<TCompanionEntry> old = ReadCompanion(dir);
        QHash<QByteArray, const TCompanionEntry *> byName;
        QHash<IdKey, const TCompanionEntry *> byInode;
        byName.reserve(qsizetype(old.size()));
        byInode.reserve(qsizetype(old.size()));
        for (const TCompanionEntry &e : old) {
            byName.insert(e.Name, &e);
            byInode.insert(IdKey{e.Id.Device, e.Id.Inode}, &e);
        }
        // The described records in order, each name once: the first record
        // of a name is the one saved.
        std::vector<TCompanionEntry> entries;
        entries.reserve(table.Records.size() + table.Absent.size());
        QSet<QByteArray> seen;
        seen.reserve(qsizetype(table.Records.size() + table.Absent.size()));
        auto want = [&](const TDescRecord &r) {
            if (r.Description.Length == 0)
                return;
            TCompanionEntry e;
            e.Name = r.FileName.Bytes();
            if (e.Name.isEmpty() || seen.contains(e.Name))
                return;
            seen.insert(e.Name);
            entries.push_back(std::move(e));
        };
        for (size_t i = 0; i < table.Records.size(); ++i)
            if (!table.IsForgotten(i))
                want(table.Records[i]);
        for (const TDescRecord &r : table.Absent)
            want(r);

        std::vector<char> present(entries.size(), 0);
        statAll(dir, entries, present);

        size_t kept = 0;
        for (size_t i = 0; i < entries.size(); ++i) {
            TCompanionEntry &e = entries[i];
            if (present[i]) {
                const TCompanionEntry *was = byInode.value(IdKey{e.Id.Device, e.Id.Inode});
                if (was && was->Id.SameInode(e.Id))
                    e.Id.Digest = was->Id.Digest;
                else if (!NotedDigest(e.Id) && !ComputeDigest(nameToPath(dir, e.Name), e.Id))
                    continue;
            } else if (const TCompanionEntry *was = byName.value(e.Name)) {
                e.Id = was->Id; // absent: who it was when last seen
            } else {
                continue;
            }
            if (kept != i)
                entries[kept] = std::move(e);
            ++kept;
        }
        entries.resize(kept);
        if (entries.empty()) {
            // Nothing to follow: no file at all rather than an empty one.
            RemoveCompanion(dir);
            return true;
        }
        const QByteArray bytes = SerializeCompanion(entries);
        TFileReplacement out(CompanionFilePath(dir));
        out.Write(bytes.constData(), size_t(bytes.size()));
        out.Commit();
        return true;
    } catch (...) {
        return false;
    }
}

void NoteDigest(const TFileIdentity &id)
{
    std::lock_guard lock(g_notedMutex);
    g_noted.insert(IdKey{id.Device, id.Inode}, id);
}

void ForgetNotedDigests()
{
    std::lock_guard lock(g_notedMutex);
    g_noted.clear();
}

void RemoveCompanion(const QString &folder)
{
    ::unlink(NativePath(CompanionFilePath(folder)).constData());
}

namespace {

void checkParse(const char *bytes, size_t size)
{
    std::vector<TCompanionEntry> entries;
    if (!ParseCompanion(bytes, size, entries)) {
        if (!entries.empty())
            std::abort();
        return;
    }
    const QByteArray again = SerializeCompanion(entries);
    if (size_t(again.size()) != size || std::memcmp(again.constData(), bytes, size) != 0)
        std::abort();
}

} // namespace

int FuzzCompanion(const uint8_t *data, size_t size)
{
    const char *bytes = reinterpret_cast<const char *>(data);
    checkParse(bytes, size);
    // The same input with a checksum that fits, so that the entries are
    // parsed and not only the checksum refused.
    if (size >= kChecksumSize && size <= kMaxFileSize) {
        QByteArray fixed(bytes, qsizetype(size - kChecksumSize));
        fixed.append(checksum(fixed.constData(), size_t(fixed.size())));
        checkParse(fixed.constData(), size_t(fixed.size()));
    }
    return 0;
}

} // namespace kelmora
