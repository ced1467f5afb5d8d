// Stand-ins for the operating system's version-information calls, over the
// standard version resource (VS_VERSIONINFO) that the build embeds in the
// executable. They work on any file and on plain byte buffers, so every rule
// about missing information, blocks and keys is testable.
#pragma once

#include <QByteArray>
#include <QString>
#include <cstdint>

namespace kelmora {

// Size of a file's version information; 0 when it has none or cannot be read.
uint32_t GetFileVersionInfoSizeA(const QString &path, uint32_t *handle);
// Copies the version information into data (len bytes). False on failure.
bool GetFileVersionInfoA(const QString &path, uint32_t handle, uint32_t len, void *data);
// Locates "\" (the fixed file information, VS_FIXEDFILEINFO) or
// "\StringFileInfo\<block>\<key>" (a zero-terminated ANSI text) in a buffer
// filled by GetFileVersionInfoA. False when not found.
bool VerQueryValueA(const void *block, const QString &subBlock, const void **buffer, uint32_t *len);

// The fixed file information as the query for "\" yields it.
struct VSFixedFileInfo {
    uint32_t dwSignature;
    uint32_t dwStrucVersion;
    uint32_t dwFileVersionMS;
    uint32_t dwFileVersionLS;
    uint32_t dwProductVersionMS;
    uint32_t dwProductVersionLS;
    uint32_t dwFileFlagsMask;
    uint32_t dwFileFlags;
    uint32_t dwFileOS;
    uint32_t dwFileType;
    uint32_t dwFileSubtype;
    uint32_t dwFileDateMS;
    uint32_t dwFileDateLS;
};

} // namespace kelmora
