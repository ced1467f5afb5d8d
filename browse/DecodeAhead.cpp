#include "browse/DecodeAhead.h"

#include "platform/FileIO.h"
#include "platform/WholeFile.h"
#include "platform/metafile/Metafile.h"
#include "platform/picture/Animation.h"
#include "platform/picture/DecodeCancel.h"
#include "platform/picture/PictureLimits.h"

#include <QImage>
#include <QPainter>
#include <algorithm>
#include <chrono>
#include <fstream>
#include <malloc.h>
#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <utility>

namespace kelmora {

TFileVersion TFileVersion::Of(const struct stat &st)
{
    return TFileVersion{st.st_dev, st.st_ino, st.st_size, st.st_mtim, st.st_ctim};
}

bool TFileVersion::operator==(const TFileVersion &o) const
{
    return Device == o.Device && Inode == o.Inode && Size == o.Size && Modified.tv_sec == o.Modified.tv_sec
        && Modified.tv_nsec == o.Modified.tv_nsec && Changed.tv_sec == o.Changed.tv_sec
        && Changed.tv_nsec == o.Changed.tv_nsec;
}

bool TFileVersion::Read(const QString &path, TFileVersion *version)
{
    struct stat st;
    if (::stat(NativePath(path).constData(), &st) != 0 || !S_ISREG(st.st_mode))
        return false;
    *version = TFileVersion::Of(st);
    return true;
}

namespace {

bool IdentityOf(const QString &path, TFileVersion *identity)
{
    return TFileVersion::Read(path, identity);
}

const TFileFormat *FormatOf(const QString &path)
{
    const QString extension = ExtractFileExt(path);
    for (const TFileFormat &f : TPicture::FileFormats())
        if (f.Extension.compare(extension, Qt::CaseInsensitive) == 0)
            return f.Make ? &f : nullptr;
    return nullptr;
}

// What the system can still give, from /proc/meminfo ("MemAvailable"), in bytes.
int64_t AvailableMemory()
{
    std::ifstream meminfo("/proc/meminfo");
    std::string key;
    int64_t kib = 0;
    std::string unit;
    while (meminfo >> key >> kib >> unit) {
        if (key == "MemAvailable:")
            return kib * 1024;
    }
    return TDecodeAhead::kMaxAheadBytes * 2;
}

} // namespace

int TDecodeAhead::DefaultWorkers()
{
    cpu_set_t cores;
    CPU_ZERO(&cores);
    const int usable = ::sched_getaffinity(0, sizeof cores, &cores) == 0 ? CPU_COUNT(&cores)
                                                                         : int(std::thread::hardware_concurrency());
    return std::clamp(usable - 1, 1, kMaxWorkers);
}

TDecodeAhead::TDecodeAhead(int workers, int64_t maxBytes) : m_maxBytes(maxBytes)
{
    const int count = workers > 0 ? std::min(workers, kMaxWorkers) : DefaultWorkers();
    for (int i = 0; i < count; ++i)
        m_workers.push_back(std::make_unique<Worker>());
    for (const std::unique_ptr<Worker> &w : m_workers) {
        Worker *worker = w.get();
        worker->Thread = std::thread([this, worker] { run(*worker); });
    }
}

TDecodeAhead::~TDecodeAhead()
{
    {
        std::lock_guard lock(m_mutex);
        m_stop = true;
        m_queue.clear();
        for (const std::unique_ptr<Worker> &w : m_workers)
            w->Cancel = true;
    }
    m_wake.notify_all();
    for (const std::unique_ptr<Worker> &w : m_workers)
        w->Thread.join();
}

int TDecodeAhead::Workers() const
{
    return int(m_workers.size());
}

bool TDecodeAhead::wanted(const QString &path) const
{
    return m_wanted.contains(path);
}

bool TDecodeAhead::isReady(const QString &path) const
{
    for (const Ready &r : m_ready)
        if (r.Path == path)
            return true;
    return false;
}

int TDecodeAhead::busy() const
{
    int n = 0;
    for (const std::unique_ptr<Worker> &w : m_workers)
        n += w->InHand.isEmpty() ? 0 : 1;
    return n;
}

int64_t TDecodeAhead::heldBytes() const
{
    int64_t bytes = 0;
    for (const Ready &r : m_ready)
        bytes += r.Bytes;
    for (const std::unique_ptr<Worker> &w : m_workers)
        bytes += w->Reserved;
    return bytes;
}

bool TDecodeAhead::idle() const
{
    return m_queue.empty() && busy() == 0;
}

void TDecodeAhead::notePeak()
{
    m_peakHeld = std::max(m_peakHeld, int(m_ready.size()) + busy());
    m_peakBytes = std::max(m_peakBytes, heldBytes());
}

void TDecodeAhead::Want(const QStringList &paths)
{
    const QStringList next = paths.mid(0, kMaxAhead);
    std::deque<Ready> dropped; // freed outside the lock
    {
        std::lock_guard lock(m_mutex);
        if (next == m_wanted)
            return;
        m_wanted = next;
        for (auto it = m_ready.begin(); it != m_ready.end();) {
            if (wanted(it->Path)) {
                ++it;
            } else {
                dropped.push_back(std::move(*it));
                it = m_ready.erase(it);
            }
        }
        m_queue.clear();
        for (const std::unique_ptr<Worker> &w : m_workers)
            if (!w->InHand.isEmpty() && !next.contains(w->InHand))
                w->Cancel = true;
        for (const QString &p : next) {
            // A picture in hand that was given up is decoded again.
            bool have = isReady(p);
            for (const std::unique_ptr<Worker> &w : m_workers)
                have = have || (w->InHand == p && !w->Cancel);
            if (!have)
                m_queue.push_back(p);
        }
    }
    m_wake.notify_all();
    m_idle.notify_all();
}

std::unique_ptr<TGraphic> TDecodeAhead::Take(const QString &path, TFileVersion *identity)
{
    Ready found;
    {
        std::lock_guard lock(m_mutex);
        for (auto it = m_ready.begin(); it != m_ready.end(); ++it) {
            if (it->Path == path) {
                found = std::move(*it);
                m_ready.erase(it);
                break;
            }
        }
    }
    if (found.Graphic)
        m_wake.notify_all(); // a place is free
    TFileVersion now;
    if (!found.Graphic || !IdentityOf(path, &now) || !(now == found.Identity))
        return nullptr;
    if (identity)
        *identity = found.Identity;
    return std::move(found.Graphic);
}

void TDecodeAhead::Showing(const QString &path, const TFileVersion *identity, const TGraphic *graphic)
{
    m_shown = Shown{path, identity ? *identity : TFileVersion{}, identity != nullptr, graphic, false};
}

void TDecodeAhead::Painted(const TGraphic *graphic)
{
    if (graphic && graphic == m_shown.Graphic)
        m_shown.Painted = true;
}

bool TDecodeAhead::HandBack(std::unique_ptr<TGraphic> graphic, bool drawFailed)
{
    const Shown shown = std::exchange(m_shown, Shown{});
    if (!graphic || graphic.get() != shown.Graphic || !shown.Known || !shown.Painted || drawFailed)
        return false;
    // An animation would come back at the frame it had reached, not at its
    // first one as a fresh load shows it.
    if (auto *animation = dynamic_cast<TAnimation *>(graphic.get()); animation && animation->IsAnimated())
        return false;
    if (dynamic_cast<TMetafile *>(graphic.get()))
        return false;
    Ready ready;
    ready.Path = shown.Path;
    ready.Identity = shown.Identity;
    ready.Bytes = int64_t(graphic->Width()) * graphic->Height() * 4 + shown.Identity.Size;
    ready.Graphic = std::move(graphic);
    const int64_t room = budget();
    std::lock_guard lock(m_mutex);
    if (isReady(ready.Path) || heldBytes() + ready.Bytes > room || int(m_ready.size()) + busy() >= kMaxAhead)
        return false; // freed once the lock is let go (declared before it)
    m_ready.push_back(std::move(ready));
    notePeak();
    return true;
}

void TDecodeAhead::DropGone()
{
    std::deque<Ready> dropped;
    {
        std::lock_guard lock(m_mutex);
        for (auto it = m_ready.begin(); it != m_ready.end();) {
            TFileVersion now;
            if (IdentityOf(it->Path, &now) && now == it->Identity) {
                ++it;
            } else {
                dropped.push_back(std::move(*it));
                it = m_ready.erase(it);
            }
        }
    }
    m_wake.notify_all();
}

void TDecodeAhead::Clear()
{
    std::deque<Ready> dropped;
    {
        std::lock_guard lock(m_mutex);
        m_wanted.clear();
        m_queue.clear();
        dropped.swap(m_ready);
        for (const std::unique_ptr<Worker> &w : m_workers)
            if (!w->InHand.isEmpty())
                w->Cancel = true;
    }
    m_wake.notify_all();
    m_idle.notify_all();
}

void TDecodeAhead::Hold(bool held)
{
    {
        std::lock_guard lock(m_mutex);
        m_held = held;
    }
    m_wake.notify_all();
}

QStringList TDecodeAhead::ReadyPaths() const
{
    std::lock_guard lock(m_mutex);
    QStringList paths;
    for (const Ready &r : m_ready)
        paths << r.Path;
    return paths;
}

int64_t TDecodeAhead::ReadyBytes() const
{
    std::lock_guard lock(m_mutex);
    int64_t bytes = 0;
    for (const Ready &r : m_ready)
        bytes += r.Bytes;
    return bytes;
}

QStringList TDecodeAhead::InHand() const
{
    std::lock_guard lock(m_mutex);
    QStringList paths;
    for (const std::unique_ptr<Worker> &w : m_workers)
        if (!w->InHand.isEmpty())
            paths << w->InHand;
    return paths;
}

int TDecodeAhead::GivenUp() const
{
    std::lock_guard lock(m_mutex);
    return m_givenUp;
}

int TDecodeAhead::Decodes() const
{
    std::lock_guard lock(m_mutex);
    return m_decodes;
}

int TDecodeAhead::PeakHeld() const
{
    std::lock_guard lock(m_mutex);
    return m_peakHeld;
}

int64_t TDecodeAhead::PeakBytes() const
{
    std::lock_guard lock(m_mutex);
    return m_peakBytes;
}

void TDecodeAhead::SetDecodeGate(std::function<void(const QString &path)> gate)
{
    std::lock_guard lock(m_mutex);
    m_gate = std::move(gate);
}

bool TDecodeAhead::WaitIdle(int timeoutMs) const
{
    std::unique_lock lock(m_mutex);
    return m_idle.wait_for(lock, std::chrono::milliseconds(timeoutMs), [this] { return idle(); });
}

int64_t TDecodeAhead::budget() const
{
    return std::min(m_maxBytes, AvailableMemory() / 2);
}

bool TDecodeAhead::nextWork(std::deque<QString>::iterator *at)
{
    // A picture kept already is not decoded again; once kept pictures take
    // every place, nothing queued is decoded.
    for (auto it = m_queue.begin(); it != m_queue.end();)
        it = isReady(*it) ? m_queue.erase(it) : it + 1;
    if (int(m_ready.size()) >= kMaxAhead)
        m_queue.clear();
    // A picture being decoded holds its place until its worker lets it go.
    if (m_held || int(m_ready.size()) + busy() >= kMaxAhead)
        return false;
    for (auto it = m_queue.begin(); it != m_queue.end(); ++it) {
        // A picture given up but still in a worker's hands (a decoder that
        // cannot stop half-way) is not decoded twice at once: when it
        // comes back wanted, it is kept as it ends, or decoded again then.
        bool inHand = false;
        for (const std::unique_ptr<Worker> &w : m_workers)
            inHand = inHand || w->InHand == *it;
        if (!inHand) {
            *at = it;
            return true;
        }
    }
    return false;
}

void TDecodeAhead::run(Worker &worker)
{
    // The workers give way to the user interface thread and to every other
    // program: decoding ahead uses only time nobody else wants. The threads a
    // decoder starts (dav1d's, libjxl's) take the same policy.
    ::setpriority(PRIO_PROCESS, pid_t(::syscall(SYS_gettid)), 10);
    const sched_param idlePolicy{};
    ::pthread_setschedparam(::pthread_self(), SCHED_IDLE, &idlePolicy);
    std::unique_lock lock(m_mutex);
    for (;;) {
        std::deque<QString>::iterator at;
        while (!m_stop && !nextWork(&at)) {
            if (idle())
                m_idle.notify_all();
            m_wake.wait(lock);
        }
        if (m_stop)
            return;
        const QString path = *at;
        m_queue.erase(at);
        worker.InHand = path;
        worker.Cancel = false;
        worker.Reserved = 0;
        notePeak();
        lock.unlock();
        std::optional<Ready> ready = decode(worker, path);
        lock.lock();
        if (worker.Cancel)
            ++m_givenUp;
        // Kept while it is wanted, also when it was given up and wanted again
        // before its decoder ended; its place and bytes pass from the worker
        // to the pictures kept.
        if (ready && wanted(path) && !isReady(path) && heldBytes() - worker.Reserved + ready->Bytes <= budget())
            m_ready.push_back(std::move(*ready));
        worker.InHand.clear();
        worker.Reserved = 0;
        m_wake.notify_all(); // a place is free
        if (idle())
            m_idle.notify_all();
        // What is not kept is freed outside the lock; then the memory the
        // decoder left free in this thread's malloc arena goes back to the
        // system, so that the next decode, on any thread, does not come on
        // top of it (a few milliseconds, against a decode's hundreds).
        lock.unlock();
        ready.reset();
        ::malloc_trim(0);
        lock.lock();
    }
}

std::optional<TDecodeAhead::Ready> TDecodeAhead::decode(Worker &worker, const QString &path)
{
    int64_t room = 0;
    std::function<void(const QString &)> gate;
    {
        std::lock_guard lock(m_mutex);
        if (worker.Cancel || !wanted(path) || isReady(path))
            return std::nullopt;
        room = budget() - heldBytes();
        gate = m_gate;
    }
    const TFileFormat *format = FormatOf(path);
    if (!format || room <= 0)
        return std::nullopt;

    Ready ready;
    ready.Path = path;
    try {
        std::unique_ptr<TGraphic> graphic = format->Make();
        if (dynamic_cast<TMetafile *>(graphic.get()))
            return std::nullopt;
        struct stat st;
        FileContents file = ReadCappedFile(path, std::min(room, MaxPictureFileBytes), &st);
        // A file that changed or was replaced while it was read is not the
        // one decoded.
        if (file.state != FileState::Read || file.bytes.isEmpty() || !IdentityOf(path, &ready.Identity)
            || !(ready.Identity == TFileVersion::Of(st)))
            return std::nullopt;
        const QByteArray data = std::move(file.bytes);
        {
            std::lock_guard lock(m_mutex);
            ++m_decodes;
            worker.Reserved = data.size();
            notePeak();
        }
        graphic->LoadFromBytes(data);
        // Kept, the decoded pixels, four bytes each, and the file's bytes,
        // which a kind may keep. While it is decoded, what the kind's
        // libraries hold at the decode's height (for some kinds more than
        // the pixels) and the file: counted before the pixels are decoded,
        // with what the other workers hold.
        ready.Bytes = int64_t(graphic->Width()) * graphic->Height() * 4 + data.size();
        const int64_t decoding = std::max(ready.Bytes, graphic->DecodingBytes() + int64_t(data.size()));
        {
            std::lock_guard lock(m_mutex);
            if (worker.Cancel || heldBytes() - worker.Reserved + decoding > budget())
                return std::nullopt; // the user has moved on, or there is no room
            worker.Reserved = decoding;
            notePeak();
        }
        if (gate)
            gate(path);
        // A kind that decodes its pixels at the first paint does it now,
        // giving it up when the user moves elsewhere meanwhile.
        const TDecodeCancelScope cancellable(worker.Cancel);
        QImage target(1, 1, QImage::Format_RGB32);
        QPainter painter(&target);
        graphic->Draw(painter, QRect(0, 0, 1, 1));
        painter.end();
        ready.Graphic = std::move(graphic);
    } catch (...) {
        return std::nullopt; // left to the normal load, which reports it where it belongs
    }
    return ready;
}

} // namespace kelmora
