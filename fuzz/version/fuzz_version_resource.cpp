// The version resource parser on the resource's own bytes (VS_VERSIONINFO).
#include "VersionFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    kelmora::fuzz::QueryVersionResource(QByteArrayView(reinterpret_cast<const char *>(data), qsizetype(size)));
    return 0;
}
