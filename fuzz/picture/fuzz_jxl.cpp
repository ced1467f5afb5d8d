// The JPEG XL kind around libjxl: the basic information and colour encoding
// at load, the first frame, upright and in sRGB, at the first draw. Pictures
// above kMaxFuzzPixels are not decoded.
#include "PictureFuzz.h"
#include "platform/picture/JpegXl.h"

using namespace kelmora;

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzz::InitializeGuiApplication("fuzz_jxl");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    TJpegXlImage image;
    fuzz::LoadAndDraw(image, fuzz::InputBytes(data, size));
    return 0;
}
