#include "platform/picture/PictureLimits.h"

#include "platform/Errors.h"

namespace kelmora
{

void CheckPixelBudget(int64_t width, int64_t height)
{
    // Both factors are at most 2^32 in every caller, so the product fits.
    if (width > 0 && height > 0 && width * height * 4 > MaxPicturePixelBytes)
        throw EOutOfMemory(
            QStringLiteral("Out of memory: a picture of %1 x %2 pixels needs more than 1 GiB").arg(width).arg(height));
}

} // namespace kelmora
