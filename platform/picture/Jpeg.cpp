#include "platform/picture/Jpeg.h"

#include "platform/picture/JpegCodec.h"
#include "platform/picture/PictureLimits.h"
#include "platform/picture/PixelBuffer.h"
#include "platform/picture/StretchDraw.h"

namespace kelmora {

namespace {
TJPEGPixelFormat g_defaultPixelFormat = jf24Bit;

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

TJPEGPixelFormat TJPEGImage::DefaultPixelFormat()
{
    return g_defaultPixelFormat;
}

void TJPEGImage::SetDefaultPixelFormat(TJPEGPixelFormat format)
{
    g_defaultPixelFormat = format;
}

void TJPEGImage::LoadFromBytes(const QByteArray &data)
{
    if (data.isEmpty())
        return;
    JpegHeader header;
    JpegDiagnostics diagnostics;
    if (const int code = ReadJpegHeader(bytes(data), size_t(data.size()), &header, &diagnostics))
        throw EJPEG(code);
    CheckPixelBudget(header.width, header.height);
    m_data = data;
    m_width = header.width;
    m_height = header.height;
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
    QImage image = AllocatePictureImage(
        m_width, m_height, target.output == JpegOutput::Indexed ? QImage::Format_Indexed8 : QImage::Format_RGB32);
    target.pixels = image.bits();
    target.stride = image.bytesPerLine();
    target.width = m_width;
    target.height = m_height;
    const int code = DecodeJpeg(bytes(m_data), size_t(m_data.size()), &target, &diagnostics);
    m_lastWarning = diagnostics.lastWarningCode;
    if (code) {
        m_errorCode = code;
        throw EJPEG(code);
    }
    if (target.output == JpegOutput::Indexed)
        image.setColorTable(QList<QRgb>(target.colormap, target.colormap + target.colorCount));
    else if (target.output == JpegOutput::Cmyk)
        cmykToRgb(image, target.adobeInverted);
    m_image = std::move(image);
}

void TJPEGImage::Draw(QPainter &painter, const QRect &rect)
{
    if (m_data.isEmpty())
        return;
    Decode();
    StretchDraw(painter, rect, m_image);
}

} // namespace kelmora
