#include "platform/picture/Jpeg.h"

#include "platform/metadata/ColorProfile.h"
#include "platform/metadata/Orientation.h"
#include "platform/picture/DecodeCancel.h"
#include "platform/picture/JpegCodec.h"
#include "platform/picture/PictureLimits.h"
#include "platform/picture/PixelBuffer.h"
#include "platform/picture/StretchDraw.h"

#include <cstdlib>

namespace kelmora {

namespace {
TJPEGPixelFormat g_defaultPixelFormat = jf24Bit;

// The ICC profile libjpeg gave, freed when the decode is done.
class IccBuffer {
public:
    IccBuffer(unsigned char *data, unsigned int size) : m_data(data), m_size(size) { }
    ~IccBuffer() { std::free(m_data); }
    IccBuffer(const IccBuffer &) = delete;
    IccBuffer &operator=(const IccBuffer &) = delete;
    // A view of the bytes (no copy), valid while this buffer lives.
    QByteArray bytes() const
    {
        return m_data ? QByteArray::fromRawData(reinterpret_cast<const char *>(m_data), qsizetype(m_size))
                      : QByteArray();
    }

private:
    unsigned char *m_data;
    unsigned int m_size;
};

const unsigned char *bytes(const QByteArray &data)
{
    return reinterpret_cast<const unsigned char *>(data.constData());
}

// libjpeg gives CMYK samples only; turn them into Format_RGB32 in place.
void cmykToRgb(QImage &image, bool inverted)
{
    for (int y = 0; y < image.height(); ++y) {
        uchar *p = image.scanLine(y);
        for (int x = 0; x < image.width(); ++x, p += 4) {
            unsigned c = p[0], m = p[1], ye = p[2], k = p[3];
            if (!inverted) {
                c = 255 - c;
                m = 255 - m;
                ye = 255 - ye;
                k = 255 - k;
            }
            reinterpret_cast<QRgb *>(p)[0] = qRgb(int(c * k / 255), int(m * k / 255), int(ye * k / 255));
        }
    }
}
} // namespace

TJPEGImage::TJPEGImage() : m_pixelFormat(g_defaultPixelFormat) { }

void TJPEGImage::SetDefaultPixelFormat(TJPEGPixelFormat format)
{
    g_defaultPixelFormat = format;
}

namespace {

// However simple a picture, its compressed data spend at least about one bit
// on every block of 8 x 8 pixels (a progressive file's first scan codes each
// block's DC difference). A file that claims far more blocks than its bytes
// can hold would make the decoder fill hundreds of megabytes out of a few
// bytes, so past a few megapixels it is refused as invalid, like a bitmap
// whose runs cannot reach its far corner. The factor leaves eight times the
// room the sparsest real file needs; a photo cut short still shows.
constexpr int64_t kMaxPixelsPerByte = 64 * 64;
constexpr int64_t kPixelsDecodedWhateverTheData = int64_t(1) << 22;

void checkDataCanDescribe(int64_t width, int64_t height, int64_t bytes)
{
    const int64_t pixels = width * height;
    if (pixels > kPixelsDecodedWhateverTheData && pixels / kMaxPixelsPerByte > bytes)
        throw EInvalidGraphic(QStringLiteral("JPEG image is not valid"));
}

} // namespace

void TJPEGImage::LoadFromBytes(const QByteArray &data)
{
    if (data.isEmpty())
        return;
    JpegHeader header;
    JpegDiagnostics diagnostics;
    if (const int code = ReadJpegHeader(bytes(data), size_t(data.size()), &header, &diagnostics))
        throw EJPEG(code);
    CheckPixelBudget(header.width, header.height);
    checkDataCanDescribe(header.width, header.height, data.size());
    m_orientation = ReadExifOrientation(data);
    const QSize upright = UprightSize(header.width, header.height, m_orientation);
    m_data = data;
    m_width = upright.width();
    m_height = upright.height();
    m_lastWarning = diagnostics.lastWarningCode;
}

void TJPEGImage::Decode()
{
    if (m_errorCode)
        throw EJPEG(m_errorCode);
    if (!m_image.isNull() || m_data.isEmpty())
        return;

    JpegHeader header;
    JpegDiagnostics diagnostics;
    if (const int code = ReadJpegHeader(bytes(m_data), size_t(m_data.size()), &header, &diagnostics)) {
        m_errorCode = code;
        throw EJPEG(code);
    }
    JpegTarget target;
    target.output = ChooseJpegOutput(header, m_pixelFormat == jf8Bit);
    // libjpeg writes every row of the picture, also when the file ends too
    // early (it then makes up the missing data), before the decode returns 0.
    QImage image = AllocatePictureImage(header.width, header.height,
        target.output == JpegOutput::Indexed ? QImage::Format_Indexed8 : QImage::Format_RGB32, true);
    target.pixels = image.bits();
    target.stride = image.bytesPerLine();
    target.width = header.width;
    target.height = header.height;
    target.cancel = TDecodeCancelScope::Current();
    const int code = DecodeJpeg(bytes(m_data), size_t(m_data.size()), &target, &diagnostics);
    const IccBuffer icc(target.icc, target.iccSize);
    if (code == kJpegCancelled)
        throw EDecodeCancelled(); // nothing is kept: the next decode starts afresh
    m_lastWarning = diagnostics.lastWarningCode;
    if (code) {
        m_errorCode = code;
        throw EJPEG(code);
    }
    if (target.output == JpegOutput::Indexed) {
        image.setColorTable(QList<QRgb>(target.colormap, target.colormap + target.colorCount));
        // A quantized picture keeps its palette; only grey-scale files, which
        // always decode to it, take their profile (a grey profile).
        if (header.grayscale && m_pixelFormat != jf8Bit)
            image = ConvertToSrgb(std::move(image), icc.bytes());
    } else if (target.output == JpegOutput::Cmyk) {
        if (!ConvertCmykToSrgb(image, icc.bytes(), target.adobeInverted))
            cmykToRgb(image, target.adobeInverted);
    } else {
        image = ConvertToSrgb(std::move(image), icc.bytes());
    }
    m_image = std::move(image);
}

void TJPEGImage::Draw(QPainter &painter, const QRect &rect)
{
    if (m_data.isEmpty())
        return;
    Decode();
    StretchDrawOriented(painter, rect, m_image, m_orientation);
}

} // namespace kelmora
