#include "platform/picture/DecodedImage.h"

#include "platform/Errors.h"
#include "platform/picture/DecodeCancel.h"
#include "platform/picture/PictureLimits.h"
#include "platform/picture/PixelBuffer.h"
#include "platform/picture/StretchDraw.h"

#include <QCoreApplication>
#include <QThread>
#include <QTimer>
#include <malloc.h>
#include <new>

namespace kelmora {

void TDecodedImage::SetSize(int width, int height)
{
    CheckPixelBudget(width, height);
    m_width = width;
    m_height = height;
}

void TDecodedImage::Decode()
{
    if (m_failure)
        std::rethrow_exception(m_failure);
    if (!m_image.isNull() || !HasContent())
        return;
    try {
        // These decoders take their memory from their libraries, never from
        // the pixel memory kept for the next large picture: what is kept goes
        // back first, so that it never comes on top of this decode's peak.
        ReleaseKeptPixelMemory();
        m_image = DecodePixels();
        ReleaseFileBytes();
        GiveBackFreedMemoryLater();
    } catch (const std::bad_alloc &) {
        m_failure = std::make_exception_ptr(EOutOfMemory());
        throw EOutOfMemory();
    } catch (const EDecodeCancelled &) {
        throw; // given up, not failed: the next draw decodes afresh
    } catch (...) {
        m_failure = std::current_exception();
        throw;
    }
}

void TDecodedImage::Draw(QPainter &painter, const QRect &rect)
{
    if (m_image.isNull() && !HasContent())
        return;
    Decode();
    StretchDrawOriented(painter, rect, m_image, m_orientation);
}

void TDecodedImage::GiveBackFreedMemoryLater()
{
    // A decode on the user interface thread leaves what its library freed
    // (a large picture's planes and copies: a HEIC's 195 MB at 24 MP) in the
    // thread's malloc arena, resident, under every later decode. It goes
    // back to the system once the events in hand are done (the paint that
    // shows the picture first). Decoding ahead's workers do the same for
    // theirs after each decode.
    if (!qApp || QThread::currentThread() != qApp->thread())
        return;
    static bool pending = false;
    if (pending)
        return;
    pending = true;
    QTimer::singleShot(0, qApp, [] {
        pending = false;
        ::malloc_trim(0);
    });
}

void MapLargeBlocksApart()
{
    // glibc maps a large block on its own only while it is larger than a
    // threshold that rises to the size of every mapped block freed, up to
    // 32 MiB; after the first picture a codec's planes (24 MB of luma at
    // 24 MP) come from the malloc arena of the thread that asked, and with
    // decoding ahead several threads decode at once, each arena keeping what
    // its decodes freed until it is trimmed. With two workers on pictures
    // of 24 MP the peak resident size went from 604-809 MB to 555-588 for
    // HEIC and from 608-790 MB to 446-550 for AVIF; a jump's decode costs a
    // few per cent more (fresh memory to fault in). A fixed threshold no
    // longer rises. The pixels of the pictures shown are mapped by the
    // program itself (PixelBuffer) and do not depend on it.
    ::mallopt(M_MMAP_THRESHOLD, 4 * 1024 * 1024);
}

void ThrowNotValid(const QString &kind)
{
    throw EInvalidGraphic(QStringLiteral("%1 image is not valid").arg(kind));
}

} // namespace kelmora
