// The descript.ion reader, in every encoding and with detection: each entry
// it reads that can be written again must read back the same.
#include "cli/DescriptIon.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > 1 << 16)
        return 0; // longer files only repeat lines
    return kelmora::cli::FuzzDescriptIon(reinterpret_cast<const char *>(data), size);
}
