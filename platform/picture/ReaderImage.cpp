#include "platform/picture/ReaderImage.h"

#include "platform/Errors.h"
#include "platform/metadata/ColorProfile.h"
#include "platform/metadata/Orientation.h"
#include "platform/picture/PictureLimits.h"

#include <QCoreApplication>
#include <QThread>
#include <algorithm>
#include <cstring>
#include <mutex>
#include <vector>

namespace kelmora {

// The smallest headers: PNG's signature and IHDR chunk; GIF's header and
// logical screen descriptor; TIFF's byte order, magic number and first IFD
// offset; WebP's RIFF header with a VP8 or VP8X chunk's header.
const TReaderKind PngKind{"png", QStringLiteral("PNG"), 33, true};
const TReaderKind GifKind{"gif", QStringLiteral("GIF"), 13, false};
const TReaderKind TiffKind{"tiff", QStringLiteral("TIFF"), 8, true};
const TReaderKind WebPKind{"webp", QStringLiteral("WebP"), 30, true};

namespace {
// Browsers show frames that ask for less than this as if they asked for 100 ms.
constexpr int MinFrameDelay = 20;
constexpr int ShortFrameDelay = 100;
// What a frame may always take, whatever the header claims (a GIF's canvas
// may be larger than its first frame).
constexpr int64_t MinAllocationLimitMb = 64;
} // namespace

namespace {

uint32_t bigEndian32(const char *p)
{
    return uint32_t(uint8_t(p[0])) << 24 | uint32_t(uint8_t(p[1])) << 16 | uint32_t(uint8_t(p[2])) << 8
        | uint32_t(uint8_t(p[3]));
}

// Whether every chunk of a PNG file other than its pixel data lies inside the
// file. libpng allocates (and clears) a buffer of such a chunk's declared
// length before it finds that the file has no such bytes: a 748-byte file
// claiming a 2 GB text chunk would hold the user interface for seconds and
// take gigabytes, so such a file is taken for what it is, one that ends
// inside a chunk. Pixel data (IDAT) are read in pieces; a file cut inside them
// is left to the draw, as before.
bool pngChunksFit(const QByteArray &data)
{
    constexpr qsizetype signature = 8;
    constexpr qsizetype chunkFrame = 12; // length, type, CRC
    if (!data.startsWith(QByteArrayView("\x89PNG\r\n\x1a\n", signature)))
        return true; // no PNG at all: the reader says so
    qsizetype at = signature;
    while (at + chunkFrame <= data.size()) {
        const uint32_t length = bigEndian32(data.constData() + at);
        const char *type = data.constData() + at + 4;
        if (length > uint32_t(data.size() - at - chunkFrame))
            return std::memcmp(type, "IDAT", 4) == 0;
        if (std::memcmp(type, "IEND", 4) == 0)
            break;
        at += chunkFrame + qsizetype(length);
    }
    return true;
}

// However simple a picture, its compressed data spend some bytes on every
// stretch of pixels: deflate (PNG) gives at most 1,032 bytes for one, so a
// one-bit picture at most 8,256 pixels a byte; LZW (GIF) restarts its table
// every 4,096 codes, at most about 1,400 pixels a byte. A file that claims
// many times more would make the reader fill hundreds of megabytes out of a
// few bytes (a 78-byte GIF held the user interface for two seconds), so past
// a few megapixels it is refused as invalid, as bitmaps and JPEG are.
// Twice those figures; 0 where no bound is known.
int64_t pixelsPerByte(const TReaderKind &kind)
{
    if (&kind == &PngKind)
        return 2 * 8256;
    if (&kind == &GifKind)
        return 4096;
    return 0;
}

bool dataCanDescribe(const TReaderKind &kind, const QSize &size, qsizetype bytes)
{
    constexpr int64_t decodedWhateverTheData = int64_t(1) << 22;
    const int64_t perByte = pixelsPerByte(kind);
    const int64_t pixels = int64_t(size.width()) * size.height();
    return perByte == 0 || pixels <= decodedWhateverTheData || pixels / perByte <= bytes;
}

} // namespace

namespace {
// Qt keeps one allocation limit for all its image readers in a process, so a
// read on one thread would change the limit of a read on another. The limit in
// force is the user interface thread's own while it reads (its outcome is the
// same whatever the other threads do); otherwise the largest of the other
// threads' reads, each of which then checks its frames against its own limit.
std::mutex limitMutex;
std::vector<int> userLimits;
std::vector<int> otherLimits;

void applyLimit()
{
    const std::vector<int> &limits = userLimits.empty() ? otherLimits : userLimits;
    if (!limits.empty())
        QImageReader::setAllocationLimit(*std::max_element(limits.begin(), limits.end()));
}

bool onUserThread()
{
    const QCoreApplication *app = QCoreApplication::instance();
    return !app || QThread::currentThread() == app->thread();
}
} // namespace

TReaderLimitScope::TReaderLimitScope(int megabytes) : m_megabytes(megabytes), m_user(onUserThread())
{
    std::lock_guard lock(limitMutex);
    (m_user ? userLimits : otherLimits).push_back(megabytes);
    applyLimit();
}

TReaderLimitScope::~TReaderLimitScope()
{
    std::lock_guard lock(limitMutex);
    std::vector<int> &limits = m_user ? userLimits : otherLimits;
    limits.erase(std::find(limits.begin(), limits.end(), m_megabytes));
    applyLimit();
}

bool TReaderLimitScope::Refuses(const QImage &frame) const
{
    // What Qt refuses: a picture of more bytes than the limit's megabytes.
    return !m_user && frame.sizeInBytes() > qsizetype(m_megabytes) << 20;
}

TReaderImage::TReaderImage(const TReaderKind &kind) : m_kind(kind) { }

TReaderImage::~TReaderImage() = default;

void TReaderImage::openReader()
{
    m_reader.reset();
    m_buffer = std::make_unique<QBuffer>();
    m_buffer->setData(m_fileBytes);
    m_buffer->open(QIODevice::ReadOnly);
    m_reader = std::make_unique<QImageReader>(m_buffer.get(), m_kind.format);
    // The kind is the extension's: a GIF named .png is no PNG picture, and is
    // not read by another kind's reader.
    m_reader->setAutoDetectImageFormat(false);
    // Orientation is applied by our own rule for every kind alike.
    m_reader->setAutoTransform(false);
    // The memory budget is the component's own (PictureLimits.h). Once the
    // header has given the size, no frame may need much more than that: a
    // tiny file that claims 8 x 8 must not make the reader fill a canvas of
    // hundreds of megabytes.
    // Before the header is read (at load) nothing large is needed at all.
    // A frame may also not need more than the file's bytes can describe (a
    // 78-byte GIF whose second frame widens the canvas to 65,527 pixels).
    const int64_t claimedMb = (int64_t(Width()) * Height() * 4 * 2 >> 20) + 1;
    const int64_t perByte = pixelsPerByte(m_kind);
    const int64_t describableMb
        = perByte ? (int64_t(m_fileBytes.size()) * perByte * 4 >> 20) + 1 : MaxPicturePixelBytes >> 20;
    const int64_t limitMb = std::max(claimedMb, std::min<int64_t>(MinAllocationLimitMb, describableMb));
    m_limitMb = int(std::clamp<int64_t>(limitMb, 1, MaxPicturePixelBytes >> 20));
}

void TReaderImage::LoadFromBytes(const QByteArray &data)
{
    if (data.isEmpty())
        return;
    if (data.size() < m_kind.headerBytes)
        throw EReadError();
    if (&m_kind == &PngKind && !pngChunksFit(data))
        throw EReadError();
    m_fileBytes = data;
    openReader();
    const TReaderLimitScope limit(m_limitMb);
    const QSize size = m_reader->canRead() ? m_reader->size() : QSize();
    if (!size.isValid() || size.isEmpty()) {
        m_fileBytes.clear();
        m_reader.reset();
        ThrowNotValid(m_kind.name);
    }
    if (m_kind.exif) {
        EmbeddedMetadata metadata = ReadEmbeddedMetadata(data);
        m_orientation = metadata.orientation;
        m_icc = std::move(metadata.icc);
    }
    const QSize upright = UprightSize(size.width(), size.height(), m_orientation);
    try {
        SetSize(upright.width(), upright.height());
    } catch (...) {
        m_fileBytes.clear();
        throw;
    }
    if (!dataCanDescribe(m_kind, size, data.size())) {
        m_fileBytes.clear();
        m_reader.reset();
        ThrowNotValid(m_kind.name);
    }
    m_frameCount = m_reader->supportsAnimation() ? m_reader->imageCount() : 1;
    m_loopCount = m_reader->loopCount();
    m_reader.reset();
    m_buffer.reset();
}

QImage TReaderImage::readFrame()
{
    QImage frame;
    {
        const TReaderLimitScope limit(m_limitMb);
        frame = m_reader->read();
        if (!frame.isNull() && limit.Refuses(frame))
            return QImage();
    }
    if (frame.isNull())
        return frame;
    m_delay = m_reader->nextImageDelay();
    if (!m_icc.isEmpty())
        frame = ConvertToSrgb(std::move(frame), m_icc);
    return frame;
}

QImage TReaderImage::DecodePixels()
{
    openReader();
    QImage first = readFrame();
    if (first.isNull())
        ThrowNotValid(m_kind.name);
    m_frameNumber = 0;
    if (!IsAnimated()) {
        m_reader.reset();
        m_buffer.reset();
    }
    return first;
}

int TReaderImage::FrameDelay()
{
    Decode();
    return m_delay < MinFrameDelay ? ShortFrameDelay : m_delay;
}

void TReaderImage::Stop()
{
    m_ended = true;
    m_reader.reset();
    m_buffer.reset();
}

bool TReaderImage::NextFrame()
{
    Decode();
    if (!IsAnimated() || !m_reader || m_ended)
        return false;
    QImage next = readFrame();
    if (next.isNull()) {
        // The end of the file (or a damaged frame): once more from the start
        // while the loop count allows (-1: for ever).
        if (m_loopCount >= 0 && m_loopsDone >= m_loopCount) {
            Stop();
            return false;
        }
        ++m_loopsDone;
        openReader();
        next = readFrame();
        if (next.isNull()) {
            Stop();
            return false;
        }
        m_frameNumber = 0;
    } else {
        ++m_frameNumber;
    }
    m_image = std::move(next);
    return true;
}

} // namespace kelmora
