// Placeholder: replaced by the version resource reader.
#include "platform/version/VersionInfo.h"

namespace kelmora {

uint32_t GetFileVersionInfoSizeA(const QString &, uint32_t *handle)
{
    if (handle)
        *handle = 0;
    return 0;
}
bool GetFileVersionInfoA(const QString &, uint32_t, uint32_t, void *) { return false; }
bool VerQueryValueA(const void *, const QString &, const void **, uint32_t *) { return false; }

} // namespace kelmora
