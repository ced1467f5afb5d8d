#include "platform/picture/HevcDecoder.h"

#include "platform/picture/HeifPluginImage.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <libde265/de265.h>
#include <libheif/heif_plugin.h>
#include <limits>
#include <mutex>
#include <set>
#include <sched.h>
#include <span>
#include <vector>

// Why a decoder of our own: libheif 1.15's own libde265 decoder starts
// libde265 with one worker thread and has no setting for more, so a HEVC
// picture decodes on one core whatever the cores (3 s for 24 MP). libde265
// itself spreads the rows of a picture coded with wavefront parallel
// processing (x265's default) or tiles over as many threads as it is given,
// and runs its in-loop filters in parallel bands. This decoder does what
// libheif's does, step for step (the same NAL units, the same decode loop,
// the same planes and colour description handed back), with more threads
// and the units given as a byte stream where that reads the same (below):
// the pixels are the same.

namespace kelmora {

namespace {

// Above libheif's own decoders (100): ours is chosen for HEVC.
constexpr int Priority = 120;
constexpr int MaxThreads = 8;

std::atomic<bool> useOwn{true};

const char noText[] = "";
const char successText[] = "Success";

// The limit of the decode on this thread, and those of every decode in
// progress: libheif decodes the tiles of a grid on threads of its own, where
// the largest limit in force stands in for the decode's own.
thread_local long long codedAreaLimit = 0;
std::mutex limitsMutex;
std::multiset<long long> limitsInForce;

long long limitHere()
{
    if (codedAreaLimit > 0)
        return codedAreaLimit;
    const std::lock_guard lock(limitsMutex);
    return limitsInForce.empty() ? 0 : *limitsInForce.rbegin();
}

// The bits of a unit's payload, the emulation prevention bytes (03 after
// 00 00) left out as they are read.
class TBits {
public:
    TBits(const uint8_t *data, size_t size) : m_data(data), m_size(size) { }

    bool Ok() const { return m_ok; }
    uint64_t Read(int bits)
    {
        uint64_t v = 0;
        for (int i = 0; i < bits; ++i)
            v = v << 1 | bit();
        return v;
    }
    // ue(v): as many zeros as value bits after the leading one, at most 32.
    uint64_t ReadExpGolomb()
    {
        int zeros = 0;
        while (m_ok && bit() == 0)
            if (++zeros > 32)
                m_ok = false;
        if (!m_ok)
            return 0;
        return (uint64_t(1) << zeros) - 1 + Read(zeros);
    }

private:
    unsigned bit()
    {
        if (m_bit == 0) {
            if (m_at < m_size && m_zeros >= 2 && m_data[m_at] == 3) {
                ++m_at;
                m_zeros = 0;
            }
            if (m_at >= m_size) {
                m_ok = false;
                return 0;
            }
            m_byte = m_data[m_at++];
            m_zeros = m_byte == 0 ? m_zeros + 1 : 0;
            m_bit = 8;
        }
        --m_bit;
        return (m_byte >> m_bit) & 1;
    }

    const uint8_t *m_data;
    size_t m_size;
    size_t m_at = 0;
    int m_zeros = 0;
    uint8_t m_byte = 0;
    int m_bit = 0;
    bool m_ok = true;
};

// The unit's coded size, where it is a sequence parameter set that states
// one larger than the limit in force.
bool beyondTheLimit(std::span<const uint8_t> unit)
{
    unsigned long long width = 0;
    unsigned long long height = 0;
    if (!SequencePictureSize(unit.data(), unit.size(), width, height) || width == 0 || height == 0)
        return false;
    const long long limit = limitHere();
    return limit > 0 && width > uint64_t(limit) / height;
}

struct Decoder {
    de265_decoder_context *context = nullptr;
    bool strict = false;
    // Whether libde265 was last given a byte stream, whose last unit it
    // holds until the stream ends.
    bool streaming = false;
};

const char *pluginName()
{
    return "libde265 HEVC decoder on several threads";
}

void initPlugin()
{
    de265_init();
}

void deinitPlugin()
{
    de265_free();
}

int supportsFormat(heif_compression_format format)
{
    return format == heif_compression_HEVC && useOwn.load(std::memory_order_relaxed) ? Priority : 0;
}

heif_error newDecoder(void **out)
{
    auto *decoder = new Decoder;
    decoder->context = de265_new_decoder();
    // The threads start from the decoding thread and inherit its priority
    // and scheduling policy (decoding ahead runs at the idle policy).
    de265_start_worker_threads(decoder->context, CodecThreads());
    *out = decoder;
    return {heif_error_Ok, heif_suberror_Unspecified, successText};
}

void freeDecoder(void *raw)
{
    auto *decoder = static_cast<Decoder *>(raw);
    de265_free_decoder(decoder->context);
    delete decoder;
}

void setStrictDecoding(void *raw, int flag)
{
    static_cast<Decoder *>(raw)->strict = flag != 0;
}

// Whether libde265 reads the unit the same from a byte stream (after a start
// code) as given whole: its header's second byte is not zero (a valid one
// never is), it holds no "00 00" followed by 00, 01 or 02 (a start code, or
// what a valid unit never holds), and it does not end in zero.
// Then the bytes libde265 takes out and remembers are the same either way.
bool readsTheSameAsAStream(std::span<const uint8_t> unit)
{
    if (unit.size() < 2 || unit.size() > size_t(std::numeric_limits<int>::max()) || unit[1] == 0 || unit.back() == 0)
        return false;
    for (size_t at = 0; at + 2 < unit.size(); ++at) {
        const auto *zero = static_cast<const uint8_t *>(std::memchr(unit.data() + at, 0, unit.size() - 2 - at));
        if (!zero)
            break;
        at = size_t(zero - unit.data());
        if (zero[1] == 0) {
            if (zero[2] <= 2)
                return false;
            at += 2; // both ways count zeros anew after the third byte
        }
    }
    return true;
}

// libheif hands the coded picture as NAL units, each after a 4-byte length
// (all of a picture at once).
//
// libde265 takes the emulation prevention bytes out of a unit given whole by
// moving the rest of the unit down over each one (a 20 MB picture has about
// a thousand: about a second on one thread, before any row is decoded); from
// a byte stream it drops them as it reads. So the units go in as a byte
// stream (each after a start code, 00 00 01) when each reads the same that
// way, else whole, as libheif's own decoder gives them.
heif_error pushData(void *raw, const void *data, size_t size)
{
    auto *decoder = static_cast<Decoder *>(raw);
    const auto *bytes = static_cast<const uint8_t *>(data);
    std::vector<std::span<const uint8_t>> units;
    size_t at = 0;
    while (at < size) {
        if (size - at < 4)
            return {heif_error_Decoder_plugin_error, heif_suberror_End_of_data, noText};
        const uint32_t length = uint32_t(bytes[at]) << 24 | uint32_t(bytes[at + 1]) << 16 | uint32_t(bytes[at + 2]) << 8
            | uint32_t(bytes[at + 3]);
        at += 4;
        if (length > size - at)
            return {heif_error_Decoder_plugin_error, heif_suberror_End_of_data, noText};
        units.emplace_back(bytes + at, length);
        if (beyondTheLimit(units.back()))
            return {heif_error_Decoder_plugin_error, heif_suberror_Invalid_image_size, noText};
        at += length;
    }
    if (std::all_of(units.begin(), units.end(), readsTheSameAsAStream)) {
        static constexpr uint8_t startCode[3] = {0, 0, 1};
        for (const auto &unit : units) {
            de265_push_data(decoder->context, startCode, 3, 0, nullptr);
            de265_push_data(decoder->context, unit.data(), int(unit.size()), 0, nullptr);
        }
        decoder->streaming = decoder->streaming || !units.empty();
    } else {
        // libde265 queues the unit it still holds from the stream first.
        if (decoder->streaming)
            de265_push_end_of_NAL(decoder->context);
        decoder->streaming = false;
        for (const auto &unit : units)
            de265_push_NAL(decoder->context, unit.data(), int(unit.size()), 0, nullptr);
    }
    return {heif_error_Ok, heif_suberror_Unspecified, successText};
}

// libde265's planes copied into a new YCbCr (or monochrome) image of the
// stream's chroma and bit depth.
heif_error toHeifImage(const de265_image *picture, heif_image **out)
{
    const bool mono = de265_get_chroma_format(picture) == de265_chroma_mono;
    heif_error error = heif_image_create(de265_get_image_width(picture, 0), de265_get_image_height(picture, 0),
        mono ? heif_colorspace_monochrome : heif_colorspace_YCbCr,
        // The two enumerations number the chroma formats alike.
        static_cast<heif_chroma>(de265_get_chroma_format(picture)), out);
    if (error.code)
        return error;
    const heif_channel channels[3] = {heif_channel_Y, heif_channel_Cb, heif_channel_Cr};
    const int bits = de265_get_bits_per_pixel(picture, 0);
    for (int c = 0; c < (mono ? 1 : 3); ++c) {
        if (de265_get_bits_per_pixel(picture, c) != bits) {
            heif_image_release(*out);
            return {heif_error_Unsupported_feature, heif_suberror_Unsupported_color_conversion,
                "Channels with different number of bits per pixel are not supported"};
        }
        int stride = 0;
        const uint8_t *plane = de265_get_image_plane(picture, c, &stride);
        const int width = de265_get_image_width(picture, c);
        const int height = de265_get_image_height(picture, c);
        if (width <= 0 || height <= 0) {
            heif_image_release(*out);
            return {heif_error_Decoder_plugin_error, heif_suberror_Invalid_image_size, noText};
        }
        error = AddHeifPlane(*out, channels[c], width, height, bits, plane, stride);
        if (error.code) {
            heif_image_release(*out);
            return error;
        }
    }
    return {heif_error_Ok, heif_suberror_Unspecified, successText};
}

// Decodes what was pushed; the last picture of the stream is the image. As
// with libheif's own decoder, a decode error ends the loop without an error
// of its own: libheif judges what was (or was not) handed back.
heif_error decodeImage(void *raw, heif_image **out)
{
    auto *decoder = static_cast<Decoder *>(raw);
    heif_error result = {heif_error_Ok, heif_suberror_Unspecified, successText};
    de265_flush_data(decoder->context);
    *out = nullptr;
    int more = 0;
    do {
        more = 0;
        if (de265_decode(decoder->context, &more) != DE265_OK)
            break;
        if (const de265_image *picture = de265_get_next_picture(decoder->context)) {
            if (*out) {
                heif_image_release(*out);
                *out = nullptr;
            }
            result = toHeifImage(picture, out);
            if (result.code != heif_error_Ok) {
                // toHeifImage has let go of what it made; no image is handed back.
                *out = nullptr;
                return result;
            }
            // The stream's colour description, as libheif's own decoder gives it.
            result = SetHeifColour(*out, decoder->strict, uint16_t(de265_get_image_colour_primaries(picture)),
                uint16_t(de265_get_image_transfer_characteristics(picture)),
                uint16_t(de265_get_image_matrix_coefficients(picture)), de265_get_image_full_range_flag(picture) != 0);
            if (result.code != heif_error_Ok) {
                heif_image_release(*out);
                *out = nullptr;
                return result;
            }
            de265_release_next_picture(decoder->context);
        }
    } while (more);
    return result;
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
    "kelmora-libde265",
};

} // namespace

TCodedAreaLimit::TCodedAreaLimit(long long samples) : m_samples(samples), m_before(codedAreaLimit)
{
    codedAreaLimit = samples;
    const std::lock_guard lock(limitsMutex);
    limitsInForce.insert(samples);
}

TCodedAreaLimit::~TCodedAreaLimit()
{
    codedAreaLimit = m_before;
    const std::lock_guard lock(limitsMutex);
    limitsInForce.erase(limitsInForce.find(m_samples));
}

long long TCodedAreaLimit::Current()
{
    return limitHere();
}

bool SequencePictureSize(const unsigned char *unit, unsigned long size, unsigned long long &width,
    unsigned long long &height)
{
    // The header: forbidden bit, the unit's type (33: a sequence parameter
    // set), layer and temporal numbers.
    if (size < 2 || ((unit[0] >> 1) & 0x3F) != 33)
        return false;
    TBits bits(unit + 2, size - 2);
    bits.Read(4); // video parameter set
    const int subLayers = int(bits.Read(3));
    bits.Read(1); // temporal nesting
    // profile_tier_level: the general profile and level (96 bits), then a
    // profile and a level flag for each sub-layer, padded to eight, and what
    // the flags announce.
    bits.Read(64);
    bits.Read(32);
    bool profile[8] = {};
    bool level[8] = {};
    for (int i = 0; i < subLayers; ++i) {
        profile[i] = bits.Read(1) != 0;
        level[i] = bits.Read(1) != 0;
    }
    if (subLayers > 0)
        for (int i = subLayers; i < 8; ++i)
            bits.Read(2);
    for (int i = 0; i < subLayers; ++i) {
        if (profile[i]) {
            bits.Read(64);
            bits.Read(24);
        }
        if (level[i])
            bits.Read(8);
    }
    bits.ReadExpGolomb(); // sequence parameter set's number
    if (bits.ReadExpGolomb() == 3)
        bits.Read(1); // separate colour planes
    width = bits.ReadExpGolomb();
    height = bits.ReadExpGolomb();
    return bits.Ok();
}

int CodecThreads()
{
    cpu_set_t cores;
    CPU_ZERO(&cores);
    const int count = sched_getaffinity(0, sizeof cores, &cores) == 0 ? CPU_COUNT(&cores) : 1;
    return std::clamp(count, 1, MaxThreads);
}

void RegisterHevcDecoder()
{
    static std::once_flag once;
    std::call_once(once, [] { heif_register_decoder_plugin(&plugin); });
}

} // namespace kelmora

void KelmoraHeifUseOwnHevcDecoder(bool own)
{
    kelmora::useOwn.store(own, std::memory_order_relaxed);
}
