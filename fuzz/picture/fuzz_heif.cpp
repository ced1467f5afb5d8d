// The HEIF kind around libheif: the primary image's boxes at load, the
// decode with its transformations and ICC profile at the first draw.
// Pictures above kMaxFuzzPixels are not decoded.
#include "PictureFuzz.h"
#include "platform/picture/Heif.h"

using namespace kelmora;

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzz::InitializeGuiApplication("fuzz_heif");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    THeifImage image(QStringLiteral("HEIF"));
    fuzz::LoadAndDraw(image, fuzz::InputBytes(data, size));
    return 0;
}
