// The XMP sidecar reader (exiv2's XMP parser and the description taken from
// it): a description read, written into the packet again, reads back the same.
#include "cli/XmpSidecar.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > 1 << 16)
        return 0;
    return kelmora::cli::FuzzXmpSidecar(reinterpret_cast<const char *>(data), size);
}
