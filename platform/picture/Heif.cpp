#include "platform/picture/Heif.h"

#include "platform/Errors.h"
#include "platform/metadata/ColorProfile.h"
#include "platform/picture/Av1Decoder.h"
#include "platform/picture/HeifBoxes.h"
#include "platform/picture/HevcDecoder.h"

#include <algorithm>
#include <libheif/heif.h>
#include <memory>
#include <optional>

namespace kelmora {

namespace {

struct ContextDeleter {
    void operator()(heif_context *c) const { heif_context_free(c); }
};
struct HandleDeleter {
    void operator()(heif_image_handle *h) const { heif_image_handle_release(h); }
};
struct OptionsDeleter {
    void operator()(heif_decoding_options *o) const { heif_decoding_options_free(o); }
};
using Context = std::unique_ptr<heif_context, ContextDeleter>;
using Handle = std::unique_ptr<heif_image_handle, HandleDeleter>;

// The smallest box header ISO media files begin with (the "ftyp" box).
constexpr int MinHeaderBytes = 12;

// True when the file begins with an "ftyp" box and one of its top-level
// boxes reaches past its end: a file cut short, not damaged content.
bool endsInsideABox(const QByteArray &data)
{
    if (data.size() < 8 || data.mid(4, 4) != "ftyp")
        return false;
    auto be = [&data](qsizetype at, int bytes) {
        uint64_t v = 0;
        for (int i = 0; i < bytes; ++i)
            v = (v << 8) | uchar(data[at + i]);
        return v;
    };
    qsizetype at = 0;
    while (at < data.size()) {
        if (data.size() - at < 8)
            return true;
        uint64_t size = be(at, 4);
        if (size == 1) {
            if (data.size() - at < 16)
                return true;
            size = be(at + 8, 8);
        } else if (size == 0) {
            return false; // the last box, to the end of the file
        }
        if (size < 8)
            return false;
        if (size > uint64_t(data.size() - at))
            return true;
        at += qsizetype(size);
    }
    return false;
}

// libheif's error as ours: the file ends inside its boxes, memory runs out,
// or the content is damaged.
[[noreturn]] void throwFor(const heif_error &error, const QByteArray &data, const QString &kind)
{
    if (error.code == heif_error_Memory_allocation_error)
        throw EOutOfMemory();
    const bool shortOfData = error.subcode == heif_suberror_End_of_data || error.subcode == heif_suberror_No_ftyp_box
        || error.subcode == heif_suberror_No_meta_box;
    if (shortOfData && endsInsideABox(data))
        throw EReadError();
    ThrowNotValid(kind);
}

// The file's boxes parsed (the bytes must outlive the context) and its
// primary image.
Handle openPrimary(const QByteArray &data, const QString &kind, Context &context)
{
    context.reset(heif_context_alloc());
    if (!context)
        throw EOutOfMemory();
    heif_error error
        = heif_context_read_from_memory_without_copy(context.get(), data.constData(), size_t(data.size()), nullptr);
    if (error.code != heif_error_Ok)
        throwFor(error, data, kind);
    heif_image_handle *handle = nullptr;
    error = heif_context_get_primary_image_handle(context.get(), &handle);
    if (error.code != heif_error_Ok || !handle)
        throwFor(error, data, kind);
    return Handle(handle);
}

void releaseImage(void *image)
{
    heif_image_release(static_cast<heif_image *>(image));
}

} // namespace

// Every use of libheif here begins with a reader made or the decoders asked
// for: the HEVC and AV1 decoders are registered before any decode.
THeifImage::THeifImage(QString kind) : m_kind(std::move(kind))
{
    RegisterHevcDecoder();
    RegisterAv1Decoder();
}

void THeifImage::LoadFromBytes(const QByteArray &data)
{
    if (data.isEmpty())
        return;
    if (data.size() < MinHeaderBytes)
        throw EReadError();
    Context context;
    const Handle handle = openPrimary(data, m_kind, context);
    const int width = heif_image_handle_get_width(handle.get());
    const int height = heif_image_handle_get_height(handle.get());
    if (width <= 0 || height <= 0)
        ThrowNotValid(m_kind);
    SetSize(width, height);
    const heif_color_profile_type profile = heif_image_handle_get_color_profile_type(handle.get());
    if (profile == heif_color_profile_type_prof || profile == heif_color_profile_type_rICC) {
        QByteArray icc(qsizetype(heif_image_handle_get_raw_color_profile_size(handle.get())), Qt::Uninitialized);
        if (!icc.isEmpty() && heif_image_handle_get_raw_color_profile(handle.get(), icc.data()).code == heif_error_Ok)
            m_icc = std::move(icc);
    }
    m_alpha = heif_image_handle_has_alpha_channel(handle.get());
    m_codedBytes = data.size();
    m_fileBytes = data;
}

// At its height a decode holds the codec's planes, libheif's copy of them
// and the RGB(A) pixels, and copies of the coded data: libheif's and, for
// AV1, dav1d's. Measured at 24 MP (files of the key-to-paint benchmark's
// picture at two qualities each, our HEVC and AV1 decoders on one and three
// cores): 6.3-6.5 bytes a pixel opaque, 8.6 with alpha (AVIF), beside the
// file's bytes 2.5 times (HEIC) and 3.0 times (AVIF); the file itself is
// counted by the caller.
int64_t THeifImage::DecodingBytes() const
{
    const int64_t pixels = int64_t(Width()) * Height();
    // By the kind's name: an AVIF file's codec is AV1, a HEIF file's HEVC.
    const int64_t coded = m_kind == QLatin1String("AVIF") ? 2 * int64_t(m_codedBytes) : 3 * int64_t(m_codedBytes) / 2;
    return (m_alpha ? pixels * 9 : pixels * 13 / 2) + coded;
}

QImage THeifImage::DecodePixels()
{
    Context context;
    const Handle handle = openPrimary(m_fileBytes, m_kind, context);
    // No plane of the decode may be larger than the picture claims to be
    // (a coded stream can claim another size than the file's boxes).
    heif_context_set_maximum_image_size_limit(context.get(), std::max(Width(), Height()) + 64);
    // That limit bounds each side alone; the area is bounded as well, by the
    // stored size's (before rotation and crop) with the same 64 pixels more
    // on each side. The canvas of a grid or an overlay is made at the size
    // its own data states before any tile is decoded: a picture stored 32
    // pixels wide and 32,272 high whose grid states 26,456 x 22,874 had
    // gigabytes allocated, for seconds, before its decode failed. And the
    // decoder's planes are made at the coded size its stream states: a
    // picture stored 32 x 8,192 and coded 8,192 x 8,192 was decoded whole.
    int storedWidth = heif_image_handle_get_ispe_width(handle.get());
    int storedHeight = heif_image_handle_get_ispe_height(handle.get());
    if (storedWidth <= 0 || storedHeight <= 0) {
        storedWidth = Width();
        storedHeight = Height();
    }
    const qint64 storedArea = (qint64(storedWidth) + 64) * (qint64(storedHeight) + 64);
    if (const std::optional<QSize> canvas = DerivedPrimaryCanvas(m_fileBytes))
        if (qint64(canvas->width()) * canvas->height() > storedArea)
            ThrowNotValid(m_kind);
    const TCodedAreaLimit codedArea(storedArea);
    const bool alpha = heif_image_handle_has_alpha_channel(handle.get());
    const std::unique_ptr<heif_decoding_options, OptionsDeleter> options(heif_decoding_options_alloc());
    options->convert_hdr_to_8bit = 1;
    // The library's interleaved pixels are kept as they are, in the byte
    // order Qt reads as RGB888 or RGBA8888: no copy, no pass over them, and
    // an opaque picture takes three bytes a pixel, not four.
    heif_image *decoded = nullptr;
    const heif_error error = heif_decode_image(handle.get(), &decoded, heif_colorspace_RGB,
        alpha ? heif_chroma_interleaved_RGBA : heif_chroma_interleaved_RGB, options.get());
    if (error.code != heif_error_Ok || !decoded)
        throwFor(error, m_fileBytes, m_kind);
    int stride = 0;
    uint8_t *pixels = heif_image_get_plane(decoded, heif_channel_interleaved, &stride);
    const int width = heif_image_get_width(decoded, heif_channel_interleaved);
    const int height = heif_image_get_height(decoded, heif_channel_interleaved);
    if (!pixels || width != Width() || height != Height()) {
        heif_image_release(decoded);
        ThrowNotValid(m_kind);
    }
    const QImage::Format format = alpha ? QImage::Format_RGBA8888 : QImage::Format_RGB888;
    QImage image;
    if (stride % 4 == 0) {
        image = QImage(pixels, width, height, stride, format, releaseImage, decoded);
    } else {
        // Qt's rows begin on 4-byte boundaries (libheif's normally do too).
        image = QImage(width, height, format);
        if (image.isNull()) {
            heif_image_release(decoded);
            throw EOutOfMemory();
        }
        for (int y = 0; y < height; ++y)
            std::copy_n(pixels + ptrdiff_t(y) * stride, width * (alpha ? 4 : 3), image.scanLine(y));
        heif_image_release(decoded);
    }
    if (m_icc.isEmpty())
        return image;
    // The only reference to the pixels, so the conversion works on them.
    return ConvertToSrgb(std::move(image), m_icc);
}

} // namespace kelmora

kelmora::TGraphic *KelmoraMakeHeifImage(const char *kind)
{
    return new kelmora::THeifImage(QString::fromLatin1(kind));
}

int KelmoraHeifDecoders()
{
    kelmora::RegisterHevcDecoder();
    kelmora::RegisterAv1Decoder();
    return (heif_have_decoder_for_format(heif_compression_HEVC) ? HeifHevcDecoder : 0)
        | (heif_have_decoder_for_format(heif_compression_AV1) ? HeifAv1Decoder : 0);
}
