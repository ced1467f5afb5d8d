#include "cli/Listing.h"

#include "platform/AnsiText.h" // UpperAZ of a byte, inline: nothing of Qt is called

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#ifdef __SSE2__
#include <emmintrin.h>
#endif
#include <fcntl.h>
#include <memory>
#include <pthread.h>
#include <sched.h>
#include <sys/auxv.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <thread>
#include <unistd.h>

namespace kelmora::cli {

#include "Utf8Of1252.inc"

namespace {

constexpr size_t kRecord = sizeof(TDescRecord);

// Standard output's buffer.
char g_out[1 << 18];
size_t g_outSize = 0;

void writeAll(const char *p, size_t left)
{
    while (left > 0) {
        const ssize_t n = ::write(STDOUT_FILENO, p, left);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break; // a closed pipe: nothing more can be said
        p += n;
        left -= size_t(n);
    }
}

// Writes the pieces whole, as many at a time as one call takes.
void writeAll(std::vector<iovec> &pieces)
{
    size_t from = 0;
    while (from < pieces.size()) {
        const int n = int(std::min<size_t>(pieces.size() - from, 512));
        const ssize_t done = ::writev(STDOUT_FILENO, pieces.data() + from, n);
        if (done < 0 && errno == EINTR)
            continue;
        if (done <= 0)
            return;
        size_t left = size_t(done);
        while (from < pieces.size() && left >= pieces[from].iov_len)
            left -= pieces[from++].iov_len;
        if (left > 0) {
            pieces[from].iov_base = static_cast<char *>(pieces[from].iov_base) + left;
            pieces[from].iov_len -= left;
        }
    }
}

} // namespace

uint64_t NameHashSeed()
{
    uint64_t seed = 0x9E3779B97F4A7C15ull;
    if (const auto *random = reinterpret_cast<const unsigned char *>(::getauxval(AT_RANDOM)))
        std::memcpy(&seed, random, sizeof seed);
    return seed | 1;
}

namespace {

// Fresh memory for the listing's large arrays, zero to begin with: mapped
// whole and, from 2 MB on, in huge pages where the system has them, so that
// filling it costs a few faults instead of one for every 4 KB (a fifth of a
// listing's time otherwise). A huge page is cleared whole when it is first
// touched: a smaller array stays in small pages. It only grows, keeping its
// bytes.
class TBigBuffer {
public:
    TBigBuffer() = default;
    TBigBuffer(const TBigBuffer &) = delete;
    TBigBuffer &operator=(const TBigBuffer &) = delete;
    ~TBigBuffer()
    {
        if (m_data)
            ::munmap(m_data, m_capacity);
    }
    char *Data() const { return static_cast<char *>(m_data); }
    template <class T> T *As() const { return static_cast<T *>(m_data); }
    // At least bytes of room (twice as much as before, when it grows); the
    // process ends when there is no memory left, as it does for any
    // allocation.
    void Reserve(size_t bytes)
    {
        if (bytes <= m_capacity)
            return;
        constexpr size_t page = 4096, huge = 2 << 20;
        // Whole huge pages from 2 MB on (a mapping of whole huge pages is
        // also placed on their boundaries), else whole small pages.
        const size_t want = std::max(bytes, m_capacity * 2);
        const size_t unit = want >= huge ? huge : page;
        const size_t cap = (want + unit - 1) & ~(unit - 1);
        void *p = m_data
            ? ::mremap(m_data, m_capacity, cap, MREMAP_MAYMOVE)
            : ::mmap(nullptr, cap, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
        if (p == MAP_FAILED)
            std::abort();
        if (cap >= huge)
            ::madvise(p, cap, MADV_HUGEPAGE);
        m_data = p;
        m_capacity = cap;
    }

private:
    void *m_data = nullptr;
    size_t m_capacity = 0;
};

} // namespace

uint64_t FoldedNameHash(const TShortString &name, uint64_t seed)
{
    const int n = name.Length;
    uint64_t h = seed ^ (uint64_t(n) * 0x9E3779B97F4A7C15ull);
    for (int i = 0; i < n; i += 8) {
        uint64_t w;
        std::memcpy(&w, name.Chars + i, 8); // within the record: the description follows
        if (n - i < 8)
            w &= ~0ull >> (8 * (8 - (n - i)));
        h = (h ^ FoldWord(w)) * 0xFF51AFD7ED558CCDull;
        h ^= h >> 32;
    }
    h ^= h >> 29;
    h *= 0xFF51AFD7ED558CCDull;
    return h ^ (h >> 32);
}

bool SameFoldedName(const TShortString &a, const TShortString &b)
{
    if (a.Length != b.Length)
        return false;
    for (int i = 0; i < a.Length; ++i)
        if (UpperAZ(a.Chars[i]) != UpperAZ(b.Chars[i]))
            return false;
    return true;
}

namespace {

// Marks each record that a later record of its name supersedes, from the
// names' hashes; same(i, j) confirms that records i and j bear one name. A
// slot holds half the hash and the index (Index: uint32_t for any file of
// fewer than 2^32 - 1 records, so that the table is half as large). Each
// record's slot is asked for well ahead of its turn, so that the lookups of
// a large table do not wait on memory one by one.
template <class Index, class Same> void settle(const uint64_t *hashes, size_t count, uint8_t *superseded, Same same)
{
    struct Slot {
        Index Tag;
        Index Last; // the last record of the name so far, plus one; 0: empty
    };
    size_t cap = 16;
    while (cap < count * 2)
        cap *= 2;
    TBigBuffer memory; // zero: every slot empty
    memory.Reserve(cap * sizeof(Slot));
    Slot *const table = memory.As<Slot>();
    const size_t mask = cap - 1;
    const auto tagOf = [](uint64_t hash) { return Index(hash >> (64 - 8 * sizeof(Index))); };
    constexpr size_t kAhead = 24;
    for (size_t i = 0; i < std::min(count, kAhead); ++i)
        __builtin_prefetch(&table[hashes[i] & mask]);
    for (size_t i = 0; i < count; ++i) {
        if (i + kAhead < count)
            __builtin_prefetch(&table[hashes[i + kAhead] & mask]);
        const uint64_t hash = hashes[i];
        const Index tag = tagOf(hash);
        size_t at = hash & mask;
        while (table[at].Last != 0 && !(table[at].Tag == tag && same(size_t(table[at].Last - 1), i)))
            at = (at + 1) & mask;
        if (table[at].Last != 0)
            superseded[table[at].Last - 1] = 1;
        table[at] = Slot{tag, Index(i + 1)};
    }
}

template <class Same> void settle(const uint64_t *hashes, size_t count, uint8_t *superseded, Same same)
{
    if (count < UINT32_MAX)
        settle<uint32_t>(hashes, count, superseded, same);
    else
        settle<uint64_t>(hashes, count, superseded, same);
}

// Copies text to out with tabs, line breaks and backslashes escaped, a byte
// at a time; returns the end.
char *putEscapedBytes(char *out, const char *text, size_t size)
{
    for (size_t i = 0; i < size; ++i) {
        const char c = text[i];
        if (c != '\t' && c != '\n' && c != '\r' && c != '\\') {
            *out++ = c;
            continue;
        }
        *out++ = '\\';
        *out++ = c == '\t' ? 't' : c == '\n' ? 'n' : c == '\r' ? 'r' : '\\';
    }
    return out;
}

// Copies the longest beginning of text that is ASCII and needs no escaping,
// sixteen bytes at a time; returns how many bytes. Past: the bytes after
// text may be read (and up to 15 bytes written after the copy), which lets
// a short text be copied in one go.
template <bool Past> size_t copyPlain(char *out, const char *text, size_t size)
{
    size_t i = 0;
#ifdef __SSE2__
    // As signed bytes, tab, line feed and carriage return are below 14, and
    // so is every byte above 127.
    const __m128i below = _mm_set1_epi8(14);
    const __m128i backslash = _mm_set1_epi8('\\');
    for (; Past ? i < size : i + 16 <= size; i += 16) {
        const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i *>(text + i));
        unsigned flags
            = unsigned(_mm_movemask_epi8(_mm_or_si128(_mm_cmplt_epi8(c, below), _mm_cmpeq_epi8(c, backslash))));
        if (size - i < 16)
            flags &= (1u << (size - i)) - 1;
        _mm_storeu_si128(reinterpret_cast<__m128i *>(out + i), c);
        if (flags != 0)
            return i + size_t(__builtin_ctz(flags));
    }
    if (Past)
        return size;
#endif
    for (; i < size; ++i) {
        const char c = text[i];
        if (static_cast<unsigned char>(c) >= 0x80 || c == '\t' || c == '\n' || c == '\r' || c == '\\')
            return i;
        out[i] = c;
    }
    return size;
}

bool hasHighByte(const char *text, size_t size)
{
    for (size_t i = 0; i < size; ++i)
        if (static_cast<unsigned char>(text[i]) >= 0x80)
            return true;
    return false;
}

// A stored text as UTF-8, escaped: the bytes as they are when they are
// UTF-8 (ASCII included), else Windows-1252. Only a text with a byte above
// 127 is looked at twice: the plain beginning is the same either way.
template <bool Past> char *putText(char *out, const char *text, size_t size)
{
    const size_t plain = copyPlain<Past>(out, text, size);
    out += plain;
    text += plain;
    size -= plain;
    if (size == 0)
        return out;
    if (!hasHighByte(text, size) || IsUtf8(text, size))
        return putEscapedBytes(out, text, size);
    for (size_t i = 0; i < size; ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c < 0x80) {
            out = putEscapedBytes(out, text + i, 1);
        } else {
            std::memcpy(out, kUtf8Of1252[c].Bytes, 3);
            out += kUtf8Of1252[c].Length;
        }
    }
    return out;
}

// One line of a listing; Past as for copyPlain, for the record's text.
template <bool Past> char *putLine(char *out, int dirfd, const TDescRecord &rec)
{
    const TShortString &n = rec.FileName;
    const size_t plain = copyPlain<Past>(out, n.Chars, n.Length);
    if (plain == n.Length) {
        out += plain;
    } else if (!hasHighByte(n.Chars + plain, n.Length - plain) || IsUtf8(n.Chars + plain, n.Length - plain)) {
        out = putEscapedBytes(out + plain, n.Chars + plain, n.Length - plain);
    } else {
        // The file's own bytes when the folder holds that name, else its text.
        const std::string name = FileNameOfRecord(dirfd, n.Chars, n.Length);
        out = putEscapedBytes(out, name.data(), name.size());
    }
    *out++ = '\t';
    const TShortString &d = rec.Description;
    int begin, end;
    TrimmedBounds(d, &begin, &end);
    out = putText<Past>(out, d.Chars + begin, size_t(end - begin));
    *out++ = '\n';
    return out;
}

} // namespace

void TrimmedBounds(const TShortString &description, int *begin, int *end)
{
    *begin = 0;
    *end = description.Length;
    while (*begin < *end && static_cast<unsigned char>(description.Chars[*begin]) <= 32)
        ++*begin;
    while (*end > *begin && static_cast<unsigned char>(description.Chars[*end - 1]) <= 32)
        --*end;
}

bool IsBlank(const TShortString &description)
{
    for (int k = 0; k < description.Length; ++k)
        if (static_cast<unsigned char>(description.Chars[k]) > 32)
            return false;
    return true;
}

void Out(const char *data, size_t size)
{
    if (g_outSize + size > sizeof g_out)
        FlushOut();
    if (size > sizeof g_out) {
        writeAll(data, size);
        return;
    }
    std::memcpy(g_out + g_outSize, data, size);
    g_outSize += size;
}

void FlushOut()
{
    writeAll(g_out, g_outSize);
    g_outSize = 0;
}

TRecordFile OpenRecordFile(int dirfd)
{
    TRecordFile f;
    for (const char *name : {"@.KMD", "@.KMX", "@.KMY"}) {
        struct stat st;
        if (::fstatat(dirfd, name, &st, 0) != 0) {
            if (errno == ENOENT)
                continue;
            f.Name = name;
            f.Status = TReadStatus::Failed;
            f.Error = errno;
            return f;
        }
        f.Name = name;
        if (!S_ISREG(st.st_mode)) {
            f.Status = TReadStatus::Special;
            return f;
        }
        // It may have been replaced since: opened without blocking and looked at again.
        const int fd = ::openat(dirfd, name, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        if (fd < 0) {
            f.Status = TReadStatus::Failed;
            f.Error = errno;
            return f;
        }
        if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
            ::close(fd);
            f.Status = TReadStatus::Special;
            return f;
        }
        f.Fd = fd;
        f.Size = st.st_size;
        f.Status = TReadStatus::Ok;
        return f;
    }
    return f;
}

bool IsUtf8(const char *data, size_t size)
{
    const auto *s = reinterpret_cast<const unsigned char *>(data);
    size_t i = 0;
    while (i < size) {
        // ASCII eight bytes at a time.
        if (i + 8 <= size) {
            uint64_t w;
            std::memcpy(&w, s + i, 8);
            if ((w & 0x8080808080808080ull) == 0) {
                i += 8;
                continue;
            }
        }
        const unsigned char c = s[i];
        if (c < 0x80) {
            ++i;
            continue;
        }
        size_t n;
        unsigned char low = 0x80, high = 0xBF; // the second byte's range
        if (c >= 0xC2 && c <= 0xDF) {
            n = 2;
        } else if (c >= 0xE0 && c <= 0xEF) {
            n = 3;
            if (c == 0xE0)
                low = 0xA0; // not overlong
            else if (c == 0xED)
                high = 0x9F; // not a surrogate
        } else if (c >= 0xF0 && c <= 0xF4) {
            n = 4;
            if (c == 0xF0)
                low = 0x90; // not overlong
            else if (c == 0xF4)
                high = 0x8F; // not above U+10FFFF
        } else {
            return false;
        }
        if (size - i < n || s[i + 1] < low || s[i + 1] > high)
            return false;
        for (size_t k = 2; k < n; ++k)
            if ((s[i + k] & 0xC0) != 0x80)
                return false;
        i += n;
    }
    return true;
}

std::string FileNameOfRecord(int dirfd, const char *name, size_t size)
{
    const std::string raw(name, size);
    struct stat st;
    if (IsUtf8(name, size) || ::fstatat(dirfd, raw.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0)
        return raw;
    std::string text;
    for (unsigned char c : raw)
        text.append(kUtf8Of1252[c].Bytes, kUtf8Of1252[c].Length);
    return text;
}

char *PutEscaped(char *out, const char *text, size_t size)
{
    const size_t plain = copyPlain<false>(out, text, size);
    return putEscapedBytes(out + plain, text + plain, size - plain);
}

char *PutText(char *out, const char *text, size_t size)
{
    return putText<false>(out, text, size);
}

char *PutLine(char *out, int dirfd, const TDescRecord &rec)
{
    return putLine<false>(out, dirfd, rec);
}

std::string ShortenedMessage(const std::string &path)
{
    return "kelmora-desc: " + path + ": changed while it was read (it became shorter); the listing stops here\n";
}

std::vector<uint8_t> SupersededRecords(const TDescRecord *records, size_t count)
{
    const uint64_t seed = NameHashSeed();
    std::vector<uint64_t> hashes(count);
    for (size_t i = 0; i < count; ++i)
        hashes[i] = FoldedNameHash(records[i].FileName, seed);
    std::vector<uint8_t> superseded(count, 0);
    settle(hashes.data(), count, superseded.data(),
        [&](size_t a, size_t b) { return SameFoldedName(records[a].FileName, records[b].FileName); });
    return superseded;
}

namespace {

// The file is read in pieces of this many records, each through a buffer that
// stays in the processor's cache; the threads take the pieces in turn.
constexpr size_t kPieceRecords = 256;
// Below this many records one thread lists faster than several start.
constexpr size_t kThreadedRecords = 8192;
constexpr size_t kMostThreads = 8;
constexpr size_t kLongestLine = 2 * 3 * 255 + 2; // a stored byte takes at most three in UTF-8

struct TPieceOut {
    size_t Thread = 0;
    size_t Begin = 0; // where its lines begin in the thread's output
};

// One thread's lines, one piece after another.
struct TThreadOut {
    TBigBuffer Data;
    size_t Size = 0;

    char *Room(size_t bytes)
    {
        Data.Reserve(Size + bytes);
        return Data.Data() + Size;
    }
};

struct TListJob {
    int Fd;
    int Dirfd;
    size_t Count;
    size_t Pieces;
    uint64_t Seed;
    std::atomic<size_t> Next{0};
    std::atomic<size_t> End; // records before the first that could not be read
    std::atomic<int> Error{0};
    uint64_t *Hashes = nullptr;
    uint16_t *LineLength = nullptr; // 0: no line (a blank description)
    std::vector<TPieceOut> PieceOut;
    std::unique_ptr<TThreadOut[]> ThreadOut;

    void lowerEnd(size_t end)
    {
        size_t now = End.load();
        while (end < now && !End.compare_exchange_weak(now, end)) { }
    }

    void run(size_t thread)
    {
        // Room after the last record for the sixteen-byte reads of its text.
        std::vector<char> buffer(kPieceRecords * kRecord + 16);
        TThreadOut &out = ThreadOut[thread];
        for (;;) {
            const size_t piece = Next.fetch_add(1);
            const size_t first = piece * kPieceRecords;
            if (piece >= Pieces || first >= End.load())
                return;
            const size_t records = std::min(kPieceRecords, Count - first);
            const size_t want = records * kRecord;
            size_t have = 0;
            const char *const src = buffer.data();
            while (have < want) {
                const ssize_t n = ::pread(Fd, buffer.data() + have, want - have, off_t(first * kRecord + have));
                if (n < 0 && errno == EINTR)
                    continue;
                if (n < 0) {
                    Error.store(errno);
                    lowerEnd(first);
                    return;
                }
                if (n == 0)
                    break;
                have += size_t(n);
            }
            const size_t whole = have / kRecord;
            if (whole < records)
                lowerEnd(first + whole);
            PieceOut[piece] = TPieceOut{thread, out.Size};
            char *at = out.Room(whole * kLongestLine + 16); // and room for sixteen-byte writes
            for (size_t r = 0; r < whole; ++r) {
                const auto &rec = *reinterpret_cast<const TDescRecord *>(src + r * kRecord);
                Hashes[first + r] = FoldedNameHash(rec.FileName, Seed);
                if (IsBlank(rec.Description)) {
                    LineLength[first + r] = 0;
                    continue;
                }
                char *const end = putLine<true>(at, Dirfd, rec);
                LineLength[first + r] = uint16_t(end - at);
                at = end;
            }
            out.Size = size_t(at - out.Data.Data());
            if (whole < records)
                return;
        }
    }
};

size_t threadsFor(size_t count)
{
    if (count < kThreadedRecords)
        return 1;
    cpu_set_t cpus;
    size_t usable = 1;
    if (::sched_getaffinity(0, sizeof cpus, &cpus) == 0)
        usable = size_t(CPU_COUNT(&cpus));
    return std::clamp<size_t>(std::min(usable, count / kThreadedRecords), 1, kMostThreads);
}

// Whether records a and b of the file bear one name, read again (a pair of
// names of one hash is rare). Names that cannot be read again are taken as
// the same: their hashes are.
bool sameNameInFile(int fd, size_t a, size_t b)
{
    TShortString names[2];
    for (int k = 0; k < 2; ++k) {
        const size_t i = k == 0 ? a : b;
        if (::pread(fd, &names[k], sizeof names[k], off_t(i * kRecord)) != ssize_t(sizeof names[k]))
            return true;
    }
    return SameFoldedName(names[0], names[1]);
}

} // namespace

TListResult ListRecords(int fd, int64_t size, int dirfd)
{
    TListResult result;
    const size_t count = size_t(std::max<int64_t>(size, 0)) / kRecord;
    result.TrailingBytes = size_t(std::max<int64_t>(size, 0)) % kRecord;
    TListJob job;
    job.Fd = fd;
    job.Dirfd = dirfd;
    job.Count = count;
    job.Pieces = (count + kPieceRecords - 1) / kPieceRecords;
    job.Seed = NameHashSeed();
    job.End.store(count);
    // The hashes, the lines' lengths and the marks of superseded records.
    TBigBuffer arrays;
    arrays.Reserve(count * (sizeof(uint64_t) + sizeof(uint16_t) + 1));
    job.Hashes = arrays.As<uint64_t>();
    job.LineLength = reinterpret_cast<uint16_t *>(job.Hashes + count);
    job.PieceOut.resize(job.Pieces);
    const size_t threads = threadsFor(count);
    job.ThreadOut = std::make_unique<TThreadOut[]>(threads);
    // A first guess at each thread's lines, an eighth of its share of the
    // file, so that they begin in huge pages; they grow as they need.
    for (size_t t = 0; t < threads; ++t)
        job.ThreadOut[t].Data.Reserve(size_t(size) / threads / 8);
    {
        // Each helper on a processor of its own: left to itself, the
        // scheduler starts a new thread beside the one that made it and
        // moves it only after most of a short listing has gone by.
        std::vector<int> cpus;
        cpu_set_t allowed;
        if (threads > 1 && ::sched_getaffinity(0, sizeof allowed, &allowed) == 0) {
            const int here = ::sched_getcpu();
            for (int c = 0; c < CPU_SETSIZE; ++c)
                if (CPU_ISSET(c, &allowed) && c != here)
                    cpus.push_back(c);
        }
        std::vector<std::thread> helpers;
        for (size_t t = 1; t < threads; ++t) {
            helpers.emplace_back([&job, t] { job.run(t); });
            if (!cpus.empty()) {
                cpu_set_t one;
                CPU_ZERO(&one);
                CPU_SET(cpus[(t - 1) % cpus.size()], &one);
                ::pthread_setaffinity_np(helpers.back().native_handle(), sizeof one, &one);
            }
        }
        job.run(0);
        for (std::thread &h : helpers)
            h.join();
    }
    if (job.Error.load() != 0) {
        result.Outcome = TListOutcome::Failed;
        result.Error = job.Error.load();
        return result;
    }
    const size_t end = job.End.load();
    if (end < count) {
        result.Outcome = TListOutcome::Shortened;
        result.TrailingBytes = 0;
    }
    uint8_t *const dropped = reinterpret_cast<uint8_t *>(job.LineLength + count);
    settle(job.Hashes, end, dropped, [fd](size_t a, size_t b) { return sameNameInFile(fd, a, b); });

    // The lines in file order, leaving out those of superseded records.
    FlushOut();
    std::vector<iovec> pieces;
    for (size_t piece = 0; piece * kPieceRecords < end; ++piece) {
        const TPieceOut &po = job.PieceOut[piece];
        char *const data = job.ThreadOut[po.Thread].Data.Data();
        size_t at = po.Begin, from = po.Begin;
        const size_t last = std::min(end, (piece + 1) * kPieceRecords);
        for (size_t r = piece * kPieceRecords; r < last; ++r) {
            const size_t length = job.LineLength[r];
            if (dropped[r] && length) {
                if (at > from)
                    pieces.push_back(iovec{data + from, at - from});
                from = at + length;
            }
            at += length;
        }
        if (at > from)
            pieces.push_back(iovec{data + from, at - from});
    }
    writeAll(pieces);
    return result;
}

} // namespace kelmora::cli
