// The companion file reader: any bytes parse to nothing or to entries that
// serialize back to the very same bytes. FuzzCompanion also reads each input
// with a checksum that fits, so that the entries themselves are exercised.
#include "descriptions/Companion.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    return kelmora::FuzzCompanion(data, size);
}
