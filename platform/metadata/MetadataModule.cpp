#include "platform/metadata/MetadataModule.h"

#include <QColorSpace>
#include <algorithm>
#include <cstdlib>
#include <exiv2/exiv2.hpp>
#include <iterator>
#include <lcms2.h>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace kelmora {

namespace {

struct ProfileCloser {
    void operator()(void *p) const { cmsCloseProfile(p); }
};
struct TransformDeleter {
    void operator()(void *t) const { cmsDeleteTransform(t); }
};
using Profile = std::unique_ptr<void, ProfileCloser>;
using Transform = std::unique_ptr<void, TransformDeleter>;

Profile openProfile(const QByteArray &icc)
{
    if (icc.isEmpty())
        return {};
    return Profile(cmsOpenProfileFromMem(icc.constData(), cmsUInt32Number(icc.size())));
}

// Runs the transform over the rows of the picture in a few bands at once:
// a 24-megapixel photo takes a noticeable time on one core, and lcms2's
// transforms may be shared by threads.
void transformRows(void *transform, const uchar *source, qsizetype sourceStride, uchar *target, qsizetype targetStride,
    int width, int height)
{
    const int cores = int(std::clamp(std::thread::hardware_concurrency(), 1u, 8u));
    const int bands = int(std::min<int64_t>(cores, std::max<int64_t>(1, int64_t(width) * height / (1 << 20))));
    auto run = [&](int first, int last) {
        cmsDoTransformLineStride(transform, source + first * sourceStride, target + first * targetStride,
            cmsUInt32Number(width), cmsUInt32Number(last - first), cmsUInt32Number(sourceStride),
            cmsUInt32Number(targetStride), 0, 0);
    };
    if (bands <= 1) {
        run(0, height);
        return;
    }
    std::vector<std::thread> threads;
    const int rowsPerBand = (height + bands - 1) / bands;
    for (int first = rowsPerBand; first < height; first += rowsPerBand)
        threads.emplace_back(run, first, std::min(height, first + rowsPerBand));
    run(0, std::min(height, rowsPerBand));
    for (std::thread &t : threads)
        t.join();
}

// The profile's colour space from its header (bytes 16 to 19), read as a
// number: lcms2 hands it back as an enumeration, which a damaged file can
// fill with a value outside it.
uint32_t colorSpaceOf(const QByteArray &icc)
{
    if (icc.size() < 20)
        return 0;
    const auto *p = reinterpret_cast<const uchar *>(icc.constData()) + 16;
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]);
}

Profile srgb()
{
    return Profile(cmsCreate_sRGBProfile());
}

// True when the transform leaves every colour of a 9 x 9 x 9 grid over the
// cube where it was, to within one level: the profile describes sRGB (most
// photos carry such a profile), and converting the pixels would change
// nothing but take the time of a pass over a large picture.
bool isIdentity(void *transform)
{
    constexpr int Steps = 9;
    uchar in[Steps * Steps * Steps * 4];
    uchar out[sizeof in];
    int n = 0;
    for (int r = 0; r < Steps; ++r)
        for (int g = 0; g < Steps; ++g)
            for (int b = 0; b < Steps; ++b, n += 4) {
                in[n] = uchar(std::min(255, b * 32));
                in[n + 1] = uchar(std::min(255, g * 32));
                in[n + 2] = uchar(std::min(255, r * 32));
                in[n + 3] = 0xFF;
            }
    std::copy(std::begin(in), std::end(in), std::begin(out));
    cmsDoTransform(transform, in, out, Steps * Steps * Steps);
    for (size_t i = 0; i < sizeof in; ++i)
        if (std::abs(int(in[i]) - int(out[i])) > 1)
            return false;
    return true;
}

} // namespace

namespace {

// lcms2's layout of the pixels of a QImage format that can be converted in
// place as it is (0: none; the picture is first converted to RGB32 or ARGB32).
cmsUInt32Number inPlaceType(QImage::Format format)
{
    switch (format) {
    case QImage::Format_RGB32:
    case QImage::Format_ARGB32:
        return TYPE_BGRA_8;
    case QImage::Format_RGBX8888:
    case QImage::Format_RGBA8888:
        return TYPE_RGBA_8;
    case QImage::Format_RGB888:
        return TYPE_RGB_8;
    default:
        return 0;
    }
}

QImage convertToSrgb(QImage image, const QByteArray &icc)
{
    if (image.isNull())
        return image;
    const Profile source = openProfile(icc);
    if (!source)
        return image;
    const uint32_t space = colorSpaceOf(icc);
    const bool alpha = image.hasAlphaChannel();
    const QImage::Format outFormat = alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32;
    const bool rgb = space == uint32_t(cmsSigRgbData);
    if (!rgb && !(space == uint32_t(cmsSigGrayData) && !alpha))
        return image;
    const Profile target = srgb();
    const cmsUInt32Number flags = alpha ? cmsFLAGS_COPY_ALPHA : 0;
    if (rgb) {
        // Building the optimised transform costs more than the probe: the
        // probe runs on a plain one first.
        const Transform probe(cmsCreateTransform(
            source.get(), TYPE_BGRA_8, target.get(), TYPE_BGRA_8, INTENT_PERCEPTUAL, flags | cmsFLAGS_NOOPTIMIZE));
        if (!probe || isIdentity(probe.get()))
            return image;
        // In place, in the picture's own layout where lcms2 knows it: a
        // second picture-sized buffer would raise the decode's peak memory.
        cmsUInt32Number type = inPlaceType(image.format());
        if (!type) {
            image.convertTo(outFormat);
            type = TYPE_BGRA_8;
        }
        const Transform transform(cmsCreateTransform(source.get(), type, target.get(), type, INTENT_PERCEPTUAL, flags));
        if (!transform)
            return image;
        uchar *pixels = image.bits();
        transformRows(
            transform.get(), pixels, image.bytesPerLine(), pixels, image.bytesPerLine(), image.width(), image.height());
        image.setColorSpace(QColorSpace());
        return image;
    }
    const Transform transform(
        cmsCreateTransform(source.get(), TYPE_GRAY_8, target.get(), TYPE_BGRA_8, INTENT_PERCEPTUAL, flags));
    if (!transform)
        return image;
    image.convertTo(QImage::Format_Grayscale8);
    QImage out(image.size(), outFormat);
    if (out.isNull())
        return image;
    out.fill(0xFF000000u); // the alpha byte, which lcms2 does not write
    transformRows(transform.get(), image.constBits(), image.bytesPerLine(), out.bits(), out.bytesPerLine(),
        image.width(), image.height());
    return out;
}

bool convertCmykToSrgb(QImage &image, const QByteArray &icc, bool inverted)
{
    const Profile source = openProfile(icc);
    if (!source || colorSpaceOf(icc) != uint32_t(cmsSigCmykData))
        return false;
    const Profile target = srgb();
    // Adobe's inverted samples are what lcms2 calls "reversed" CMYK.
    const Transform transform(cmsCreateTransform(
        source.get(), inverted ? TYPE_CMYK_8_REV : TYPE_CMYK_8, target.get(), TYPE_BGRA_8, INTENT_PERCEPTUAL, 0));
    if (!transform)
        return false;
    // In place: each 4-byte CMYK pixel becomes a 4-byte BGRA pixel. The
    // transform leaves the alpha byte (where K was) alone, so it is set after.
    uchar *pixels = image.bits();
    transformRows(
        transform.get(), pixels, image.bytesPerLine(), pixels, image.bytesPerLine(), image.width(), image.height());
    for (int y = 0; y < image.height(); ++y) {
        auto *p = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x)
            p[x] |= 0xFF000000u;
    }
    return true;
}

void muteExiv2()
{
    // exiv2 writes its warnings to standard error; a damaged block is shown
    // as stored, without a word.
    static std::once_flag once;
    std::call_once(once, [] { Exiv2::LogMsg::setLevel(Exiv2::LogMsg::mute); });
}

EmbeddedMetadata readEmbeddedMetadata(const QByteArray &file)
{
    EmbeddedMetadata found;
    muteExiv2();
    try {
        Exiv2::Image::AutoPtr image
            = Exiv2::ImageFactory::open(reinterpret_cast<const Exiv2::byte *>(file.constData()), long(file.size()));
        if (!image.get())
            return found;
        image->readMetadata();
        const Exiv2::ExifData &exif = image->exifData();
        const auto it = exif.findKey(Exiv2::ExifKey("Exif.Image.Orientation"));
        if (it != exif.end() && it->count() >= 1) {
            const long value = it->toLong(0);
            if (value >= 1 && value <= 8)
                found.orientation = int(value);
        }
        if (const Exiv2::DataBuf *icc = image->iccProfile(); icc && icc->pData_ && icc->size_ > 0)
            found.icc = QByteArray(reinterpret_cast<const char *>(icc->pData_), qsizetype(icc->size_));
    } catch (const std::exception &) {
        return EmbeddedMetadata();
    }
    return found;
}

} // namespace

} // namespace kelmora

extern "C" void KelmoraReadEmbeddedMetadata(const QByteArray *file, kelmora::EmbeddedMetadata *found)
{
    *found = kelmora::readEmbeddedMetadata(*file);
}

extern "C" void KelmoraConvertToSrgb(QImage *image, const QByteArray *icc)
{
    *image = kelmora::convertToSrgb(std::move(*image), *icc);
}

extern "C" bool KelmoraConvertCmykToSrgb(QImage *image, const QByteArray *icc, bool inverted)
{
    return kelmora::convertCmykToSrgb(*image, *icc, inverted);
}
