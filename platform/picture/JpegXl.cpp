#include "platform/picture/JpegXl.h"

#include "platform/Errors.h"
#include "platform/metadata/ColorProfile.h"
#include "platform/metadata/Orientation.h"
#include "platform/picture/DecodeCancel.h"

#include <jxl/decode.h>
#include <jxl/decode_cxx.h>
#include <jxl/thread_parallel_runner.h>
#include <jxl/thread_parallel_runner_cxx.h>

namespace kelmora {

namespace {

const QString Kind = QStringLiteral("JPEG XL");
constexpr int64_t ParallelPixels = 1 << 20;

// The formats the pixels are asked for: RGB for an opaque picture (three
// bytes a pixel, not four), RGBA otherwise, 8 bits a sample, rows padded to
// 4 bytes as QImage's are (Format_RGB888 and Format_RGBA8888).
constexpr JxlPixelFormat RgbFormat{3, JXL_TYPE_UINT8, JXL_NATIVE_ENDIAN, 4};
constexpr JxlPixelFormat RgbaFormat{4, JXL_TYPE_UINT8, JXL_NATIVE_ENDIAN, 4};

bool isSrgb(const JxlColorEncoding &c)
{
    return c.color_space == JXL_COLOR_SPACE_RGB && c.white_point == JXL_WHITE_POINT_D65
        && c.primaries == JXL_PRIMARIES_SRGB && c.transfer_function == JXL_TRANSFER_FUNCTION_SRGB;
}

// For a picture stored in XYB (lossy, uses_original_profile false) libjxl
// chooses the colours its pixels come out in, and can make them sRGB in the
// same pass as the decode, at no cost: asked at its colour encoding event,
// the pixels need no conversion after. Left to itself, it gives them in the
// file's own colour space (or linear sRGB under an ICC profile), which would
// then be converted through lcms2 in a second pass over the whole picture.
// Grey pictures and high dynamic range ones (PQ, HLG) keep the library's own
// choice and go through lcms2 as before: libjxl takes only a grey preference
// for grey, and its own mapping of high dynamic range to sRGB is not lcms2's.
// Both the header pass, which decides whether a conversion is owed, and the
// decode ask the same of the same file, so they agree on what the pixels are.
void preferSrgbForXyb(JxlDecoder *decoder, const JxlBasicInfo &info)
{
    if (info.uses_original_profile || info.num_color_channels != 3)
        return;
    JxlColorEncoding original{};
    if (JxlDecoderGetColorAsEncodedProfile(decoder, nullptr, JXL_COLOR_PROFILE_TARGET_ORIGINAL, &original)
            == JXL_DEC_SUCCESS
        && (original.transfer_function == JXL_TRANSFER_FUNCTION_PQ
            || original.transfer_function == JXL_TRANSFER_FUNCTION_HLG))
        return;
    JxlColorEncoding srgb{};
    srgb.color_space = JXL_COLOR_SPACE_RGB;
    srgb.white_point = JXL_WHITE_POINT_D65;
    srgb.primaries = JXL_PRIMARIES_SRGB;
    srgb.transfer_function = JXL_TRANSFER_FUNCTION_SRGB;
    srgb.rendering_intent = JXL_RENDERING_INTENT_PERCEPTUAL;
    // Only a preference: the data profile asked after it says what was done.
    JxlDecoderSetPreferredColorProfile(decoder, &srgb);
}

// A decoder over the whole file: a file that ends inside what is asked for
// says so with JXL_DEC_NEED_MORE_INPUT.
JxlDecoderPtr openDecoder(const QByteArray &data, int events)
{
    JxlDecoderPtr decoder = JxlDecoderMake(nullptr);
    if (!decoder)
        throw EOutOfMemory();
    if (JxlDecoderSubscribeEvents(decoder.get(), events) != JXL_DEC_SUCCESS
        || JxlDecoderSetInput(decoder.get(), reinterpret_cast<const uint8_t *>(data.constData()), size_t(data.size()))
            != JXL_DEC_SUCCESS)
        ThrowNotValid(Kind);
    return decoder;
}

// The library's thread pool (or this thread alone, for a small picture), with
// a way to give the decode up half-way: once the flag is set, the tasks still
// to run do nothing and the runner reports a failure, which ends the decode at
// once. libjxl has no call of its own for stopping a decode; a runner that
// fails is its way out.
struct CancellableRunner {
    void *pool = nullptr;
    const std::atomic<bool> *cancel = nullptr;
};

struct CancellableCall {
    void *opaque;
    JxlParallelRunInit init;
    JxlParallelRunFunction task;
    const std::atomic<bool> *cancel;
};

JxlParallelRetCode initCall(void *opaque, size_t threads)
{
    const auto *call = static_cast<CancellableCall *>(opaque);
    return call->init(call->opaque, threads);
}

void runTask(void *opaque, uint32_t value, size_t thread)
{
    const auto *call = static_cast<CancellableCall *>(opaque);
    if (!call->cancel->load(std::memory_order_relaxed))
        call->task(call->opaque, value, thread);
}

JxlParallelRetCode runCancellable(
    void *runner, void *opaque, JxlParallelRunInit init, JxlParallelRunFunction task, uint32_t start, uint32_t end)
{
    const auto *r = static_cast<CancellableRunner *>(runner);
    if (r->cancel->load())
        return JXL_PARALLEL_RET_RUNNER_ERROR;
    CancellableCall call{opaque, init, task, r->cancel};
    JxlParallelRetCode code = 0;
    if (r->pool) {
        code = JxlThreadParallelRunner(r->pool, &call, initCall, runTask, start, end);
    } else if ((code = init(opaque, 1)) == 0) {
        // A small picture, on this thread alone.
        for (uint32_t i = start; i < end; ++i)
            runTask(&call, i, 0);
    }
    return r->cancel->load() ? JXL_PARALLEL_RET_RUNNER_ERROR : code;
}

} // namespace

void TJpegXlImage::LoadFromBytes(const QByteArray &data)
{
    if (data.isEmpty())
        return;
    switch (JxlSignatureCheck(reinterpret_cast<const uint8_t *>(data.constData()), size_t(data.size()))) {
    case JXL_SIG_NOT_ENOUGH_BYTES:
        throw EReadError();
    case JXL_SIG_CODESTREAM:
    case JXL_SIG_CONTAINER:
        break;
    default:
        ThrowNotValid(Kind);
    }
    const JxlDecoderPtr decoder = openDecoder(data, JXL_DEC_BASIC_INFO | JXL_DEC_COLOR_ENCODING);
    JxlBasicInfo info{};
    for (;;) {
        const JxlDecoderStatus status = JxlDecoderProcessInput(decoder.get());
        if (status == JXL_DEC_NEED_MORE_INPUT)
            throw EReadError();
        if (status == JXL_DEC_BASIC_INFO) {
            if (JxlDecoderGetBasicInfo(decoder.get(), &info) != JXL_DEC_SUCCESS || info.xsize == 0 || info.ysize == 0)
                ThrowNotValid(Kind);
            // Checked before anything of the picture's size exists.
            const QSize upright = UprightSize(int(std::min<uint32_t>(info.xsize, INT32_MAX)),
                int(std::min<uint32_t>(info.ysize, INT32_MAX)), int(info.orientation));
            SetSize(upright.width(), upright.height());
        } else if (status == JXL_DEC_COLOR_ENCODING) {
            preferSrgbForXyb(decoder.get(), info);
            JxlColorEncoding encoding{};
            if (JxlDecoderGetColorAsEncodedProfile(decoder.get(), nullptr, JXL_COLOR_PROFILE_TARGET_DATA, &encoding)
                    == JXL_DEC_SUCCESS
                && isSrgb(encoding))
                break;
            size_t size = 0;
            if (JxlDecoderGetICCProfileSize(decoder.get(), nullptr, JXL_COLOR_PROFILE_TARGET_DATA, &size)
                    == JXL_DEC_SUCCESS
                && size > 0 && size < (size_t(1) << 26)) {
                QByteArray icc(qsizetype(size), Qt::Uninitialized);
                if (JxlDecoderGetColorAsICCProfile(decoder.get(), nullptr, JXL_COLOR_PROFILE_TARGET_DATA,
                        reinterpret_cast<uint8_t *>(icc.data()), size)
                    == JXL_DEC_SUCCESS)
                    m_icc = std::move(icc);
            }
            break;
        } else if (status == JXL_DEC_SUCCESS) {
            break;
        } else {
            ThrowNotValid(Kind);
        }
    }
    m_fileBytes = data;
}

QImage TJpegXlImage::DecodePixels()
{
    const JxlDecoderPtr decoder
        = openDecoder(m_fileBytes, JXL_DEC_BASIC_INFO | JXL_DEC_COLOR_ENCODING | JXL_DEC_FULL_IMAGE);
    // Threads pay off for photos; for a small picture starting them costs
    // more than the decode.
    JxlThreadParallelRunnerPtr pool;
    if (int64_t(Width()) * Height() >= ParallelPixels)
        pool = JxlThreadParallelRunnerMake(nullptr, JxlThreadParallelRunnerDefaultNumWorkerThreads());
    // Work done ahead of the user can be given up half-way.
    CancellableRunner runner{pool.get(), TDecodeCancelScope::Current()};
    if (runner.cancel)
        JxlDecoderSetParallelRunner(decoder.get(), runCancellable, &runner);
    else if (pool)
        JxlDecoderSetParallelRunner(decoder.get(), JxlThreadParallelRunner, pool.get());
    QImage image;
    JxlBasicInfo info{};
    for (;;) {
        const JxlDecoderStatus status = JxlDecoderProcessInput(decoder.get());
        if (status == JXL_DEC_BASIC_INFO) {
            if (JxlDecoderGetBasicInfo(decoder.get(), &info) != JXL_DEC_SUCCESS)
                ThrowNotValid(Kind);
        } else if (status == JXL_DEC_COLOR_ENCODING) {
            preferSrgbForXyb(decoder.get(), info); // as the header pass did: m_icc holds for these pixels
        } else if (status == JXL_DEC_NEED_IMAGE_OUT_BUFFER) {
            size_t size = 0;
            const bool alpha = info.alpha_bits > 0;
            // The library writes straight into the picture's own pixels.
            const JxlPixelFormat &format = alpha ? RgbaFormat : RgbFormat;
            image = QImage(Width(), Height(), alpha ? QImage::Format_RGBA8888 : QImage::Format_RGB888);
            if (image.isNull())
                throw EOutOfMemory();
            if (JxlDecoderImageOutBufferSize(decoder.get(), &format, &size) != JXL_DEC_SUCCESS
                || size > size_t(image.sizeInBytes())
                || JxlDecoderSetImageOutBuffer(decoder.get(), &format, image.bits(), size) != JXL_DEC_SUCCESS)
                ThrowNotValid(Kind);
        } else if (status == JXL_DEC_FULL_IMAGE) {
            break; // the first frame of an animation
        } else {
            if (runner.cancel && runner.cancel->load())
                throw EDecodeCancelled(); // given up: decoding ahead lets the picture go
            // An error, or the file ending inside its pixels.
            ThrowNotValid(Kind);
        }
    }
    if (image.isNull())
        ThrowNotValid(Kind);
    if (!m_icc.isEmpty())
        return ConvertToSrgb(std::move(image), m_icc);
    return image;
}

} // namespace kelmora

kelmora::TGraphic *KelmoraMakeJpegXlImage()
{
    return new kelmora::TJpegXlImage();
}
