#include "platform/picture/PixelBuffer.h"

#include "platform/Errors.h"
#include "platform/picture/PictureLimits.h"

#include <cstdlib>
#include <limits>
#include <sys/mman.h>

namespace kelmora {

namespace {
constexpr size_t HugePage = size_t(2) << 20;
constexpr size_t LargeImageBytes = HugePage;

void freePixels(void *p)
{
    std::free(p);
}
} // namespace

QImage AllocatePictureImage(int width, int height, QImage::Format format)
{
    CheckPixelBudget(width, height);
    const int depth = QImage::toPixelFormat(format).bitsPerPixel();
    const qsizetype stride = ((qsizetype(width) * depth + 31) / 32) * 4;
    const size_t bytes = size_t(stride) * size_t(height);
    if (bytes < LargeImageBytes || stride > std::numeric_limits<int>::max()) {
        QImage image(width, height, format);
        if (image.isNull())
            throw EOutOfMemory();
        return image;
    }
    const size_t rounded = (bytes + HugePage - 1) / HugePage * HugePage;
    void *p = nullptr;
    if (posix_memalign(&p, HugePage, rounded) != 0 || !p)
        throw EOutOfMemory();
    madvise(p, rounded, MADV_HUGEPAGE);
    QImage image(static_cast<uchar *>(p), width, height, stride, format, freePixels, p);
    if (image.isNull()) {
        std::free(p);
        throw EOutOfMemory();
    }
    return image;
}

} // namespace kelmora
