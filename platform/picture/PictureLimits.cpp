#include "platform/picture/PictureLimits.h"

#include "platform/Errors.h"

namespace kelmora {

void CheckPixelBudget(int64_t width, int64_t height)
{
    // Divided rather than multiplied: two factors near 2^31 give a product
    // times four that no 64-bit integer holds.
    if (width > 0 && height > 0 && width > MaxPicturePixelBytes / 4 / height)
        throw EOutOfMemory(
            QStringLiteral("Out of memory: a picture of %1 x %2 pixels needs more than 1 GiB").arg(width).arg(height));
}

} // namespace kelmora
