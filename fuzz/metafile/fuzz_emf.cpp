// Enhanced metafiles. The header's byte count is set to the input's length,
// so that mutations reach the records instead of the "ends too early" check.
#include "MetafileFuzz.h"

#include <cstring>

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    kelmora::fuzz::InitializeGui();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    if (size >= 88 && bytes.size() < (1 << 30)) {
        const quint32 n = quint32(size);
        std::memcpy(bytes.data() + 48, &n, 4);
    }
    kelmora::fuzz::LoadAndDraw(bytes);
    return 0;
}
