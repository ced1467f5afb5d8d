#include "browse/Fit.h"

namespace kelmora {

FitResult FitPicture(int32_t w, int32_t h, int32_t maxW, int32_t maxH)
{
    FitResult r;
    r.Width = w;
    r.Height = h;
    if (w > maxW || h > maxH) {
        r.Stretch = true;
        if (w > maxW) {
            r.Width = maxW;
            r.Height = int32_t(int64_t(maxW) * h / w);
        }
        // The width follows from the picture's own size, replacing the one above.
        if (r.Height > maxH) {
            r.Height = maxH;
            r.Width = int32_t(int64_t(w) * maxH / h);
        }
    }
    return r;
}

} // namespace kelmora
