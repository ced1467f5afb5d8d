#include "browse/DecodeAhead.h"

#include "platform/FileIO.h"
#include "platform/WholeFile.h"
#include "platform/metafile/Metafile.h"
#include "platform/picture/Animation.h"
#include "platform/picture/DecodeCancel.h"
#include "platform/picture/PictureLimits.h"

#include <QImage>
#include <QPainter>
#include <chrono>
#include <fstream>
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

TDecodeAhead::TDecodeAhead() : m_thread([this] { run(); }) { }

TDecodeAhead::~TDecodeAhead()
{
    {
        std::lock_guard lock(m_mutex);
        m_stop = true;
        m_queue.clear();
        m_cancel = true;
    }
    m_wake.notify_all();
    m_thread.join();
}

bool TDecodeAhead::wanted(const QString &path) const
{
    return m_wanted.contains(path);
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
        ++m_generation;
        for (auto it = m_ready.begin(); it != m_ready.end();) {
            if (wanted(it->Path)) {
                ++it;
            } else {
                dropped.push_back(std::move(*it));
                it = m_ready.erase(it);
            }
        }
        m_queue.clear();
        if (!m_inHand.isEmpty() && !next.contains(m_inHand))
            m_cancel = true;
        for (const QString &p : next) {
            // A picture in hand that was given up is decoded again.
            bool have = p == m_inHand && !m_cancel;
            for (const Ready &r : m_ready)
                have = have || r.Path == p;
            if (!have)
                m_queue.push_back(p);
        }
    }
    m_wake.notify_all();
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
    int64_t held = ready.Bytes;
    for (const Ready &r : m_ready) {
        if (r.Path == ready.Path)
            return false;
        held += r.Bytes;
    }
    if (held > room || int(m_ready.size()) >= kMaxAhead)
        return false; // freed once the lock is let go (declared before it)
    m_ready.push_back(std::move(ready));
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
}

void TDecodeAhead::Clear()
{
    std::deque<Ready> dropped;
    {
        std::lock_guard lock(m_mutex);
        m_wanted.clear();
        ++m_generation;
        m_queue.clear();
        dropped.swap(m_ready);
        if (!m_inHand.isEmpty())
            m_cancel = true;
    }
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

QString TDecodeAhead::InHand() const
{
    std::lock_guard lock(m_mutex);
    return m_inHand;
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

bool TDecodeAhead::WaitIdle(int timeoutMs) const
{
    std::unique_lock lock(m_mutex);
    return m_idle.wait_for(
        lock, std::chrono::milliseconds(timeoutMs), [this] { return m_queue.empty() && m_inHand.isEmpty(); });
}

int64_t TDecodeAhead::budget() const
{
    return std::min(kMaxAheadBytes, AvailableMemory() / 2);
}

void TDecodeAhead::run()
{
    // The worker gives way to the user interface thread and to every other
    // program: decoding ahead uses only time nobody else wants.
    ::setpriority(PRIO_PROCESS, pid_t(::syscall(SYS_gettid)), 10);
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_wake.wait(lock, [this] { return m_stop || (!m_held && !m_queue.empty()); });
        if (m_stop)
            return;
        const QString path = m_queue.front();
        m_queue.pop_front();
        m_inHand = path;
        m_cancel = false;
        const uint64_t generation = m_generation;
        lock.unlock();
        decode(path, generation);
        lock.lock();
        if (m_cancel)
            ++m_givenUp;
        m_inHand.clear();
        if (m_queue.empty())
            m_idle.notify_all();
    }
}

void TDecodeAhead::decode(const QString &path, uint64_t generation)
{
    int64_t room = 0;
    {
        std::lock_guard lock(m_mutex);
        if (generation != m_generation || !wanted(path) || int(m_ready.size()) >= kMaxAhead)
            return;
        for (const Ready &r : m_ready)
            if (r.Path == path)
                return; // decoded while it was given up, and wanted again

        room = budget();
        for (const Ready &r : m_ready)
            room -= r.Bytes;
    }
    const TFileFormat *format = FormatOf(path);
    if (!format || room <= 0)
        return;

    Ready ready;
    ready.Path = path;
    try {
        std::unique_ptr<TGraphic> graphic = format->Make();
        if (dynamic_cast<TMetafile *>(graphic.get()))
            return;
        struct stat st;
        FileContents file = ReadCappedFile(path, std::min(room, MaxPictureFileBytes), &st);
        // A file that changed or was replaced while it was read is not the
        // one decoded.
        if (file.state != FileState::Read || file.bytes.isEmpty() || !IdentityOf(path, &ready.Identity)
            || !(ready.Identity == TFileVersion::Of(st)))
            return;
        const QByteArray data = std::move(file.bytes);
        {
            std::lock_guard lock(m_mutex);
            ++m_decodes;
        }
        graphic->LoadFromBytes(data);
        // The decoded pixels, four bytes each, and the file's bytes, which a
        // kind may keep: checked before the pixels are decoded.
        ready.Bytes = int64_t(graphic->Width()) * graphic->Height() * 4 + data.size();
        if (ready.Bytes > room)
            return;
        {
            std::lock_guard lock(m_mutex);
            if (generation != m_generation)
                return; // the user has moved on: cancelled
        }
        // A kind that decodes its pixels at the first paint does it now,
        // giving it up when the user moves elsewhere meanwhile.
        const TDecodeCancelScope cancellable(m_cancel);
        QImage target(1, 1, QImage::Format_RGB32);
        QPainter painter(&target);
        graphic->Draw(painter, QRect(0, 0, 1, 1));
        painter.end();
        ready.Graphic = std::move(graphic);
    } catch (...) {
        return; // left to the normal load, which reports it where it belongs
    }
    {
        std::lock_guard lock(m_mutex);
        if (generation != m_generation && !wanted(path))
            return;
        int64_t held = ready.Bytes;
        for (const Ready &r : m_ready) {
            if (r.Path == path)
                return; // handed back meanwhile
            held += r.Bytes;
        }
        if (held > budget() || int(m_ready.size()) >= kMaxAhead)
            return;
        m_ready.push_back(std::move(ready));
    }
}

} // namespace kelmora
