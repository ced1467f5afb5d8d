// The JPEG kind around libjpeg-turbo: the header read at load, the decode at
// the first draw, in 24-bit and in 8-bit (quantized) pixel format, grey-scale
// and CMYK files. Pictures above kMaxFuzzPixels are not decoded.
#include "PictureFuzz.h"
#include "platform/picture/Jpeg.h"

using namespace kelmora;

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzz::InitializeGuiApplication("fuzz_jpeg");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    TJPEGImage jpeg;
    // Both pixel formats, chosen by the input so that a replay decides alike.
    jpeg.SetPixelFormat(size % 4 == 1 ? jf8Bit : jf24Bit);
    fuzz::LoadAndDraw(jpeg, fuzz::InputBytes(data, size));
    return 0;
}
