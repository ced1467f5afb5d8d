// The bitmap reader (".bmp"): file header, every DIB header variant, masks,
// colour table, uncompressed and RLE pixels.
#include "PictureFuzz.h"
#include "platform/picture/Bitmap.h"
#include "platform/picture/DibReader.h"

using namespace kelmora;

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzz::InitializeGuiApplication("fuzz_bitmap");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // A bitmap is decoded whole at load: refuse huge ones before, by the
    // reader's own header parse (which the load repeats).
    if (size > 14) {
        try {
            const DibInfo info = ReadDibInfo(data + 14, size - 14, 0);
            if (int64_t(info.width) * info.height > fuzz::kMaxFuzzPixels)
                return 0;
        } catch (const Exception &) {
        }
    }
    TBitmap bitmap;
    fuzz::LoadAndDraw(bitmap, fuzz::InputBytes(data, size));
    return 0;
}
