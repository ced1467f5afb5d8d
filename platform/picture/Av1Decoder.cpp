#include "platform/picture/Av1Decoder.h"

#include "platform/picture/HeifPluginImage.h"
#include "platform/picture/HevcDecoder.h"

#include <atomic>
#include <cstring>
#include <dav1d/dav1d.h>
#include <libheif/heif_plugin.h>
#include <mutex>

// Why a decoder of our own: libheif 1.15's own dav1d decoder opens dav1d
// with its default settings, which take a thread per core of the process
// (any number) and a frame delay growing with them: dav1d then keeps a set
// of frame buffers for every frame it could decode at once. A still picture
// is one frame, so that buys no speed, only memory (a 24 MP decode's peak
// grew from 188 MB on one core to 343 MB on three, and further with more
// cores), and libheif has no setting for either. This decoder makes the same dav1d calls as
// libheif's (the same data, the same loop, the same planes, colour
// description and errors handed back), with at most CodecThreads() threads
// and a frame delay of one: the pixels are the same.

namespace kelmora {

namespace {

// Above libheif's own AV1 decoders (dav1d 150, libaom 100): ours is chosen.
constexpr int Priority = 170;
// libheif's own limit on a frame's pixels (32768 x 32768), which its dav1d
// decoder hands to dav1d.
constexpr unsigned FrameSizeLimit = 32768u * 32768u;

std::atomic<bool> useOwn{true};

const char noText[] = "";
const char successText[] = "Success";

struct Decoder {
    Dav1dContext *context = nullptr;
    Dav1dData data = {};
    bool strict = false;
};

const char *pluginName()
{
    return "dav1d AV1 decoder, threads bounded, no frame delay";
}

void initPlugin() {}

void deinitPlugin() {}

int supportsFormat(heif_compression_format format)
{
    return format == heif_compression_AV1 && useOwn.load(std::memory_order_relaxed) ? Priority : 0;
}

heif_error newDecoder(void **out)
{
    auto *decoder = new Decoder;
    Dav1dSettings settings;
    dav1d_default_settings(&settings);
    // The decode's own bound, where it is tighter: a stream may state a
    // frame far larger than the picture is stored (TCodedAreaLimit).
    const long long bound = TCodedAreaLimit::Current();
    settings.frame_size_limit = bound > 0 && bound < FrameSizeLimit ? unsigned(bound) : FrameSizeLimit;
    settings.all_layers = 0;
    // The threads start from the decoding thread and inherit its priority
    // and scheduling policy (decoding ahead runs at the idle policy). One
    // frame at a time: a still picture has no other to decode beside it.
    settings.n_threads = CodecThreads();
    settings.max_frame_delay = 1;
    if (dav1d_open(&decoder->context, &settings) != 0) {
        delete decoder;
        return {heif_error_Decoder_plugin_error, heif_suberror_Unspecified, successText};
    }
    *out = decoder;
    return {heif_error_Ok, heif_suberror_Unspecified, successText};
}

void freeDecoder(void *raw)
{
    auto *decoder = static_cast<Decoder *>(raw);
    if (!decoder)
        return;
    // Also data of no bytes holds a reference (libheif's decoder leaks it).
    dav1d_data_unref(&decoder->data);
    if (decoder->context)
        dav1d_close(&decoder->context);
    delete decoder;
}

void setStrictDecoding(void *raw, int flag)
{
    static_cast<Decoder *>(raw)->strict = flag != 0;
}

// libheif hands the coded picture once: the configuration's units and the
// item's data together.
heif_error pushData(void *raw, const void *data, size_t size)
{
    auto *decoder = static_cast<Decoder *>(raw);
    dav1d_data_unref(&decoder->data);
    uint8_t *to = dav1d_data_create(&decoder->data, size);
    if (!to)
        return {heif_error_Memory_allocation_error, heif_suberror_Unspecified, successText};
    if (size) // an item without data comes as none at all
        std::memcpy(to, data, size);
    return {heif_error_Ok, heif_suberror_Unspecified, successText};
}

// A plane's size in a picture of the layout (libheif's rounding: up).
void planeSize(const Dav1dPicture &frame, int plane, int *width, int *height)
{
    *width = frame.p.w;
    *height = frame.p.h;
    if (plane == 0)
        return;
    if (frame.p.layout == DAV1D_PIXEL_LAYOUT_I420 || frame.p.layout == DAV1D_PIXEL_LAYOUT_I422)
        *width = (*width + 1) / 2;
    if (frame.p.layout == DAV1D_PIXEL_LAYOUT_I420)
        *height = (*height + 1) / 2;
}

// dav1d's planes copied into a new YCbCr (or monochrome) image of the
// picture's layout and bit depth, with the sequence's colour description,
// as libheif's own decoder makes it: a colour value libheif does not know
// is a warning on the image, or with strict decoding an error.
heif_error toHeifImage(const Decoder &decoder, const Dav1dPicture &frame, heif_image **out)
{
    heif_chroma chroma = heif_chroma_undefined;
    heif_colorspace colorspace = heif_colorspace_YCbCr;
    switch (frame.p.layout) {
    case DAV1D_PIXEL_LAYOUT_I420:
        chroma = heif_chroma_420;
        break;
    case DAV1D_PIXEL_LAYOUT_I422:
        chroma = heif_chroma_422;
        break;
    case DAV1D_PIXEL_LAYOUT_I444:
        chroma = heif_chroma_444;
        break;
    case DAV1D_PIXEL_LAYOUT_I400:
        chroma = heif_chroma_monochrome;
        colorspace = heif_colorspace_monochrome;
        break;
    default:
        return {heif_error_Decoder_plugin_error, heif_suberror_Unspecified, noText};
    }
    heif_error error = heif_image_create(frame.p.w, frame.p.h, colorspace, chroma, out);
    if (error.code != heif_error_Ok)
        return error;

    error = SetHeifColour(*out, decoder.strict, uint16_t(frame.seq_hdr->pri), uint16_t(frame.seq_hdr->trc),
        uint16_t(frame.seq_hdr->mtrx), frame.seq_hdr->color_range != 0);
    if (error.code != heif_error_Ok) {
        heif_image_release(*out);
        *out = nullptr;
        return error;
    }

    const heif_channel channels[3] = {heif_channel_Y, heif_channel_Cb, heif_channel_Cr};
    for (int c = 0; c < (chroma == heif_chroma_monochrome ? 1 : 3); ++c) {
        int width = 0, height = 0;
        planeSize(frame, c, &width, &height);
        error = AddHeifPlane(*out, channels[c], width, height, frame.p.bpc, static_cast<const uint8_t *>(frame.data[c]),
            frame.stride[c > 0 ? 1 : 0]);
        if (error.code != heif_error_Ok) {
            heif_image_release(*out);
            *out = nullptr;
            return error;
        }
    }
    return {heif_error_Ok, heif_suberror_Unspecified, successText};
}

// Sends what was pushed and takes the picture, as libheif's own decoder
// does: dav1d may want its data sent again (EAGAIN) or flushed by sending
// none before the picture comes out; any other answer is an error.
heif_error decodeImage(void *raw, heif_image **out)
{
    auto *decoder = static_cast<Decoder *>(raw);
    Dav1dPicture frame = {};
    bool flushed = false;
    for (;;) {
        int result = dav1d_send_data(decoder->context, &decoder->data);
        if (result < 0 && result != DAV1D_ERR(EAGAIN))
            return {heif_error_Decoder_plugin_error, heif_suberror_Unspecified, noText};
        result = dav1d_get_picture(decoder->context, &frame);
        if (!flushed && result == DAV1D_ERR(EAGAIN)) {
            if (decoder->data.sz == 0)
                flushed = true;
            continue;
        }
        if (result < 0)
            return {heif_error_Decoder_plugin_error, heif_suberror_Unspecified, noText};
        break;
    }
    *out = nullptr;
    const heif_error error = toHeifImage(*decoder, frame, out);
    dav1d_picture_unref(&frame);
    return error;
}

const heif_decoder_plugin plugin = {
    3,
    pluginName,
    initPlugin,
    deinitPlugin,
    supportsFormat,
    newDecoder,
    freeDecoder,
    pushData,
    decodeImage,
    setStrictDecoding,
    "kelmora-dav1d",
};

} // namespace

void RegisterAv1Decoder()
{
    static std::once_flag once;
    std::call_once(once, [] { heif_register_decoder_plugin(&plugin); });
}

} // namespace kelmora

void KelmoraHeifUseOwnAv1Decoder(bool own)
{
    kelmora::useOwn.store(own, std::memory_order_relaxed);
}
