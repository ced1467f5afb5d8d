// The WebP kind around Qt's reader: the header read at load, the decode at the
// first draw, EXIF orientation and ICC profile, and a few frames of an
// animation. Pictures above kMaxFuzzPixels are not decoded.
#include "PictureFuzz.h"
#include "platform/picture/ReaderImage.h"

using namespace kelmora;

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzz::InitializeGuiApplication("fuzz_webp");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    TReaderImage image(WebPKind);
    fuzz::LoadAndDraw(image, fuzz::InputBytes(data, size));
    fuzz::PlayFrames(image, image);
    return 0;
}
