// The icon reader (".ico"): the directory, the choice of image, DIB images
// with their AND masks and PNG images.
#include "PictureFuzz.h"
#include "platform/picture/Icon.h"

#include <cstring>

using namespace kelmora;

namespace
{

// Whether a PNG stream inside the input declares a chunk longer than the
// bytes that follow it. libpng allocates a chunk's declared length before it
// finds the data missing, up to a gigabyte for a few bytes of input: a
// property of libpng (the allocation is not touched and is freed at once),
// which would only stop the run for its memory limit.
bool pngChunkPastEnd(const uint8_t *data, size_t size)
{
    static const uint8_t signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    for (size_t at = 0; at + 8 <= size; ++at) {
        if (std::memcmp(data + at, signature, 8) != 0)
            continue;
        for (size_t p = at + 8; p + 8 <= size;) {
            const uint32_t length
                = uint32_t(data[p]) << 24 | uint32_t(data[p + 1]) << 16 | uint32_t(data[p + 2]) << 8 | data[p + 3];
            if (length > size - p - 8)
                return true;
            if (std::memcmp(data + p + 4, "IEND", 4) == 0)
                break;
            p += 12 + size_t(length);
        }
    }
    return false;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzz::InitializeGuiApplication("fuzz_icon");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (pngChunkPastEnd(data, size))
        return 0;
    TIcon icon;
    fuzz::LoadAndDraw(icon, fuzz::InputBytes(data, size));
    return 0;
}
