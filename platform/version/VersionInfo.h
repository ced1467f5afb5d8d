// Stand-ins for the operating system's version-information calls, over the
// standard version resource (VS_VERSIONINFO) that the build embeds in the
// executable's ".kelmora_version" section. They work on any file and on plain
// byte buffers, so every rule about missing information, blocks and keys is
// testable.
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <cstdint>

namespace kelmora {

// Size of a file's version information; 0 when it has none or cannot be read.
// Like the system's, it is more than the resource itself: the block also holds
// the ANSI copies of the text values that VerQueryValueA hands out.
uint32_t GetFileVersionInfoSizeA(const QString &path, uint32_t *handle);
// Fills data (len bytes, at least the size above) with the version
// information. False, with data zeroed, on failure.
bool GetFileVersionInfoA(const QString &path, uint32_t handle, uint32_t len, void *data);
// Locates "\" (the fixed file information, VS_FIXEDFILEINFO) or
// "\StringFileInfo\<block>\<key>" (a zero-terminated ANSI text; *len counts
// its bytes with the zero) in a block filled by GetFileVersionInfoA. Keys match
// without regard to case. The pointer lives as long as the block. False when
// not found or when block was not filled by GetFileVersionInfoA.
bool VerQueryValueA(const void *block, const QString &subBlock, const void **buffer, uint32_t *len);

// The version resource of an executable image, empty when it has none.
QByteArray ExtractVersionResource(QByteArrayView image);
// The same for a file; reads only the ELF headers and the section.
QByteArray ReadVersionResource(const QString &path);
// The block size and filling that GetFileVersionInfoSizeA and
// GetFileVersionInfoA give for a file carrying this resource; 0 and false when
// the bytes are no version resource.
uint32_t VersionInfoBlockSize(QByteArrayView resource);
bool FillVersionInfoBlock(QByteArrayView resource, uint32_t len, void *data);

// The section of the executable that holds the resource.
inline constexpr char kVersionSectionName[] = ".kelmora_version";

// The fixed file information as the query for "\" yields it (little-endian
// fields, as stored).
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
constexpr uint32_t kFixedFileInfoSignature = 0xFEEF04BD;

} // namespace kelmora
