// Little-endian fields of the binary picture formats (bitmap and icon files),
// read from a byte range whose bounds the caller has already checked.
#pragma once

#include <cstddef>
#include <cstdint>

namespace kelmora::le {

inline uint16_t U16(const unsigned char *p)
{
    return uint16_t(p[0] | (p[1] << 8));
}
inline uint32_t U32(const unsigned char *p)
{
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}
inline int32_t I32(const unsigned char *p)
{
    return int32_t(U32(p));
}

} // namespace kelmora::le
