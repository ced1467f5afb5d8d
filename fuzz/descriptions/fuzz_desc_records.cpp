// The description record reader. Each input is read by names taken from its
// own records (so that names match) and by a fixed list of names;
// FuzzDescRecords aborts when the reader breaks one of its promises. One input
// in sixteen is also read as a real file through ReadDescFile, with reads that
// return short pieces (so that a partial record is carried over to the next
// read, as on a slow medium), and must give the same table. Only a sample,
// because ReadDescFile's megabyte buffer costs more than everything else.
#include "descriptions/DescFile.h"

#include <QStringList>
#include <cstdlib>
#include <cstring>
#include <sys/mman.h>
#include <unistd.h>

using namespace kelmora;

namespace
{

int g_fd = -1;
QString g_path;
size_t g_chunk = 1;

ssize_t shortRead(int fd, void *buf, size_t count)
{
    return ::read(fd, buf, count < g_chunk ? count : g_chunk);
}

// Restores the real read when the file read is done.
struct ShortReads {
    explicit ShortReads(size_t chunk)
    {
        g_chunk = chunk;
        ThreadSyscalls().read = shortRead;
    }
    ~ShortReads() { ResetSyscalls(); }
};

uint32_t checksum(const uint8_t *data, size_t size)
{
    uint32_t h = 2166136261u;
    for (size_t i = 0; i < size; ++i)
        h = (h ^ data[i]) * 16777619u;
    return h;
}

void writeInput(const uint8_t *data, size_t size)
{
    if (::ftruncate(g_fd, 0) != 0)
        std::abort();
    size_t done = 0;
    while (done < size) {
        const ssize_t n = ::pwrite(g_fd, data + done, size - done, off_t(done));
        if (n <= 0)
            std::abort();
        done += size_t(n);
    }
}

TDescTable tableFor(const QStringList &names)
{
    TDescTable t;
    t.Rebuild(names);
    return t;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    g_fd = ::memfd_create("fuzz_desc_records", MFD_CLOEXEC);
    if (g_fd < 0)
        std::abort();
    g_path = QStringLiteral("/proc/self/fd/%1").arg(g_fd);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // Past a few thousand records nothing new happens, and the file read
    // would only slow the run down.
    if (size > 4 * 513 * 2048 + 513)
        return 0;
    FuzzDescRecords(data, size);
    static const QStringList names{
        QStringLiteral("a.jpg"), QStringLiteral("A.JPG"), QStringLiteral("x"), QString(), QStringLiteral("pic.bmp")};
    FuzzDescRecords(data, size, names);

    const uint32_t h = checksum(data, size);
    if (h % 16 != 0)
        return 0;
    TDescTable fromBytes = tableFor(names);
    bool shortPiece = false;
    try {
        ApplyDescRecords(fromBytes, reinterpret_cast<const char *>(data), size);
    } catch (const EInOutError &) {
        shortPiece = true;
    }
    writeInput(data, size);
    TDescTable fromFile = tableFor(names);
    bool raised = false;
    try {
        const ShortReads reads(1 + (h >> 8) % 1100);
        if (!ReadDescFile(fromFile, g_path, TReadOpenMode::ReadOnly))
            std::abort();
    } catch (const EInOutError &e) {
        raised = true;
        if (e.ErrorCode() != ioEndOfFile)
            std::abort();
    }
    if (raised != shortPiece || fromFile.Unread)
        std::abort();
    for (size_t i = 0; i < fromBytes.Records.size(); ++i)
        if (std::memcmp(&fromBytes.Records[i], &fromFile.Records[i], sizeof(TDescRecord)) != 0)
            std::abort();
    return 0;
}
