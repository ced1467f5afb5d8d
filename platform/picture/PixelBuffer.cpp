#include "platform/picture/PixelBuffer.h"

#include "platform/Errors.h"
#include "platform/picture/PictureLimits.h"

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <mutex>
#include <new>
#include <sys/mman.h>
#include <thread>
#include <vector>

namespace kelmora {

namespace {
constexpr size_t HugePage = size_t(2) << 20;
constexpr size_t LargeImageBytes = HugePage;

using Clock = std::chrono::steady_clock;

// Large pictures are mapped on their own, 2 MiB aligned and advised for huge
// pages, so that letting one go is exactly one unmapping: the moment the pool
// below may keep the block instead. Under AddressSanitizer the memory comes
// from posix_memalign, as the sanitizer watches it.
#if defined(__SANITIZE_ADDRESS__)
void *mapBlock(size_t length)
{
    void *p = nullptr;
    if (posix_memalign(&p, HugePage, length) != 0)
        return nullptr;
    std::memset(p, 0, length);
    return p;
}
void unmapBlock(void *p, size_t)
{
    std::free(p);
}
#else
void *mapBlock(size_t length)
{
    void *raw = mmap(nullptr, length + HugePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (raw == MAP_FAILED)
        return nullptr;
    const auto start = (reinterpret_cast<uintptr_t>(raw) + HugePage - 1) & ~uintptr_t(HugePage - 1);
    const size_t head = start - reinterpret_cast<uintptr_t>(raw);
    if (head)
        munmap(raw, head);
    if (HugePage - head)
        munmap(reinterpret_cast<void *>(start + length), HugePage - head);
    void *p = reinterpret_cast<void *>(start);
    madvise(p, length, MADV_HUGEPAGE);
    return p;
}
void unmapBlock(void *p, size_t length)
{
    munmap(p, length);
}
#endif

struct Block {
    void *p = nullptr;
    size_t length = 0;
    Clock::time_point keptAt;
};

// Keeps the blocks of pictures let go, for the next picture of the same size:
// its decode then writes memory already backed instead of waiting for the
// kernel to fault in and zero some 100 MB. Pictures are let go and allocated
// on the user-interface thread and on decoding ahead's worker, so everything
// is under one mutex; unmapping (a few milliseconds for a large block) is
// done outside it. A thread of its own gives back what is not taken in time;
// it runs only while something is kept.
class BlockPool {
public:
    BlockPool() { m_blocks.reserve(kKeptPixelBlocks); }

    // A kept block of exactly this length, or null. Blocks of other lengths
    // go back to the system first, before the caller maps a new one.
    void *take(size_t length)
    {
        std::vector<Block> release;
        void *found = nullptr;
        {
            std::lock_guard lock(m_mutex);
            for (auto it = m_blocks.begin(); it != m_blocks.end();) {
                if (!found && it->length == length) {
                    found = it->p;
                    it = m_blocks.erase(it);
                } else if (it->length != length) {
                    release.push_back(*it);
                    it = m_blocks.erase(it);
                } else {
                    ++it;
                }
            }
            if (found)
                ++m_reused;
        }
        unmapAll(release);
        return found;
    }

    // Keeps a block let go, making room by giving back the oldest. Called
    // from a picture's destructor: nothing here may throw, so the room for
    // the blocks is reserved once, and a block that cannot be watched (no
    // thread to give it back) goes back at once.
    void keep(void *p, size_t length) noexcept
    {
        Block evicted;
        {
            std::lock_guard lock(m_mutex);
            if (!m_reaperRunning) {
                try {
                    std::thread([this] { reap(); }).detach();
                    m_reaperRunning = true;
                } catch (...) {
                    evicted = Block{p, length, {}};
                }
            }
            if (m_reaperRunning) {
                if (int(m_blocks.size()) >= kKeptPixelBlocks) {
                    evicted = m_blocks.front();
                    m_blocks.erase(m_blocks.begin());
                }
                m_blocks.push_back(Block{p, length, Clock::now()});
            }
        }
        m_wake.notify_all();
        if (evicted.p)
            unmapBlock(evicted.p, evicted.length);
    }

    void releaseAll()
    {
        std::vector<Block> release;
        {
            std::lock_guard lock(m_mutex);
            release.swap(m_blocks);
        }
        unmapAll(release);
    }

    KeptPixels state()
    {
        std::lock_guard lock(m_mutex);
        KeptPixels s;
        s.blocks = int(m_blocks.size());
        for (const Block &b : m_blocks)
            s.bytes += b.length;
        s.reused = m_reused;
        return s;
    }

private:
    static void unmapAll(const std::vector<Block> &blocks)
    {
        for (const Block &b : blocks)
            unmapBlock(b.p, b.length);
    }

    void reap()
    {
        const auto hold = std::chrono::milliseconds(kPixelBlockHoldMs);
        std::unique_lock lock(m_mutex);
        while (!m_blocks.empty()) {
            // The oldest block is the first to be due.
            const Clock::time_point due = m_blocks.front().keptAt + hold;
            if (Clock::now() < due) {
                m_wake.wait_until(lock, due);
                continue;
            }
            const Block expired = m_blocks.front();
            m_blocks.erase(m_blocks.begin());
            lock.unlock();
            unmapBlock(expired.p, expired.length);
            lock.lock();
        }
        m_reaperRunning = false;
    }

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::vector<Block> m_blocks; // oldest first
    bool m_reaperRunning = false;
    uint64_t m_reused = 0;
};

// Never destroyed: pictures held by static objects may be let go at exit, and
// the reaper thread may still be waiting.
BlockPool &pool()
{
    static BlockPool *p = new BlockPool;
    return *p;
}

struct MappedPixels {
    void *p;
    size_t length;
};

void letGo(void *info)
{
    auto *m = static_cast<MappedPixels *>(info);
    pool().keep(m->p, m->length);
    delete m;
}

// The bytes of each row past its last pixel, which a decoder writing every
// pixel leaves as they were.
void clearRowEnds(uchar *p, qsizetype stride, qsizetype rowBytes, int height)
{
    if (rowBytes >= stride)
        return;
    for (int y = 0; y < height; ++y)
        std::memset(p + qsizetype(y) * stride + rowBytes, 0, size_t(stride - rowBytes));
}
} // namespace

QImage AllocatePictureImage(int width, int height, QImage::Format format, bool everyPixelWritten)
{
    CheckPixelBudget(width, height);
    const int depth = QImage::toPixelFormat(format).bitsPerPixel();
    const qsizetype stride = ((qsizetype(width) * depth + 31) / 32) * 4;
    const size_t bytes = size_t(stride) * size_t(height);
    if (bytes < LargeImageBytes || stride > std::numeric_limits<int>::max()) {
        QImage image(width, height, format);
        if (image.isNull())
            throw EOutOfMemory();
        return image;
    }
    const size_t length = (bytes + HugePage - 1) / HugePage * HugePage;
    void *p = pool().take(length);
    if (p) {
        if (everyPixelWritten)
            clearRowEnds(static_cast<uchar *>(p), stride, (qsizetype(width) * depth + 7) / 8, height);
        else
            std::memset(p, 0, bytes);
    } else if (!(p = mapBlock(length))) {
        throw EOutOfMemory();
    }
    MappedPixels *info = nullptr;
    try {
        info = new MappedPixels{p, length};
    } catch (const std::bad_alloc &) {
        pool().keep(p, length);
        throw EOutOfMemory();
    }
    QImage image(static_cast<uchar *>(p), width, height, stride, format, letGo, info);
    if (image.isNull()) {
        letGo(info);
        throw EOutOfMemory();
    }
    return image;
}

KeptPixels KeptPixelMemory()
{
    return pool().state();
}

void ReleaseKeptPixelMemory()
{
    pool().releaseAll();
}

} // namespace kelmora
