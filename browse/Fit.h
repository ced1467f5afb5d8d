// Fitting a picture into the picture area.
#pragma once

#include <cstdint>

namespace kelmora {

struct FitResult {
    bool Stretch = false;
    int32_t Width = 0; // shown width
    int32_t Height = 0; // shown height
};

// Fits a picture of w x h into at most maxW x maxH: a picture larger than the
// area in either direction is stretched to fit, keeping its proportions up to
// the truncation of each division. Both tests are strict, so a picture exactly
// as large as the area is not stretched. Products are formed in 64 bits, so no
// picture size overflows.
FitResult FitPicture(int32_t w, int32_t h, int32_t maxW, int32_t maxH);

} // namespace kelmora
