#include "platform/metadata/Orientation.h"

#include <exiv2/exiv2.hpp>
#include <mutex>

namespace kelmora {

namespace {
void muteExiv2()
{
    // exiv2 writes its warnings to standard error; a damaged block is shown
    // as stored, without a word.
    static std::once_flag once;
    std::call_once(once, [] { Exiv2::LogMsg::setLevel(Exiv2::LogMsg::mute); });
}
} // namespace

EmbeddedMetadata ReadEmbeddedMetadata(const QByteArray &file)
{
    EmbeddedMetadata found;
    if (file.isEmpty())
        return found;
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

bool SwapsWidthAndHeight(int orientation)
{
    return orientation >= 5 && orientation <= 8;
}

QSize UprightSize(int width, int height, int orientation)
{
    return SwapsWidthAndHeight(orientation) ? QSize(height, width) : QSize(width, height);
}

} // namespace kelmora
