#include "platform/version/VersionInfo.h"

#include "platform/AnsiText.h"
#include "platform/version/ElfSection.h"
#include "platform/version/VersionResource.h"

#include <cstring>

namespace kelmora {

namespace {

// The block that GetFileVersionInfoA fills:
//   a 16-byte header (the mark, the resource's length, the block's length),
//   the resource, padded to 32 bits,
//   room for the ANSI copies of the text values: the copy of a value at
//   resource offset o lies at twice o, with room for twice the value's bytes
//   and four more. ANSI text takes at most three bytes for each UTF-16 unit
//   (UTF-8 for text beyond Windows-1252) and one for the zero, and every value
//   is followed by at least a node header before the next one starts, so the
//   copies never overlap.
constexpr char kMark[4] = {'K', 'V', 'I', '1'};
constexpr qsizetype kHeaderBytes = 16;
constexpr qsizetype kMaxResourceBytes = 0xFFFF; // the root's wLength is a WORD

struct Layout {
    qsizetype ansiAt = 0;
    qsizetype total = 0;
};

Layout layoutFor(qsizetype resourceBytes)
{
    Layout l;
    l.ansiAt = kHeaderBytes + ((resourceBytes + 3) & ~qsizetype(3));
    l.total = l.ansiAt + 2 * resourceBytes + 4;
    return l;
}

qsizetype ansiRoom(const VersionValue &v)
{
    return 2 * v.size + 4;
}

QByteArray resourceOf(const std::optional<QByteArray> &section)
{
    if (!section)
        return QByteArray();
    const qsizetype length = VersionResourceLength(*section);
    return section->left(length);
}

} // namespace

QByteArray ExtractVersionResource(QByteArrayView image)
{
    return resourceOf(FindElfSection(image, kVersionSectionName, kMaxResourceBytes));
}

QByteArray ReadVersionResource(const QString &path)
{
    return resourceOf(FindElfSectionInFile(path, kVersionSectionName, kMaxResourceBytes));
}

uint32_t VersionInfoBlockSize(QByteArrayView resource)
{
    const qsizetype length = VersionResourceLength(resource.first(std::min(resource.size(), kMaxResourceBytes)));
    return length > 0 ? uint32_t(layoutFor(length).total) : 0;
}

bool FillVersionInfoBlock(QByteArrayView resource, uint32_t len, void *data)
{
    if (!data)
        return false;
    char *block = static_cast<char *>(data);
    std::memset(block, 0, len);
    const qsizetype length = VersionResourceLength(resource.first(std::min(resource.size(), kMaxResourceBytes)));
    const Layout layout = layoutFor(length);
    if (length == 0 || qsizetype(len) < layout.total)
        return false;
    const QByteArrayView res = resource.first(length);
    const uint32_t header[3] = {uint32_t(length), uint32_t(layout.total), 0};
    std::memcpy(block, kMark, sizeof kMark);
    std::memcpy(block + sizeof kMark, header, sizeof header);
    std::memcpy(block + kHeaderBytes, res.data(), size_t(length));
    ForEachVersionText(res, [&](const VersionValue &v) {
        const QByteArray ansi = ToAnsi(VersionText(res, v), int(ansiRoom(v) - 1));
        std::memcpy(block + layout.ansiAt + 2 * v.offset, ansi.constData(), size_t(ansi.size()));
    });
    return true;
}

uint32_t GetFileVersionInfoSizeA(const QString &path, uint32_t *handle)
{
    if (handle)
        *handle = 0;
    return VersionInfoBlockSize(ReadVersionResource(path));
}

bool GetFileVersionInfoA(const QString &path, uint32_t, uint32_t len, void *data)
{
    if (!data)
        return false;
    return FillVersionInfoBlock(ReadVersionResource(path), len, data);
}

bool VerQueryValueA(const void *block, const QString &subBlock, const void **buffer, uint32_t *len)
{
    if (!block || !buffer || !len)
        return false;
    const char *b = static_cast<const char *>(block);
    uint32_t header[3];
    if (std::memcmp(b, kMark, sizeof kMark) != 0)
        return false;
    std::memcpy(header, b + sizeof kMark, sizeof header);
    const qsizetype length = header[0];
    const Layout layout = layoutFor(length);
    if (length < 8 || length > kMaxResourceBytes || header[1] != uint32_t(layout.total))
        return false;
    const QByteArrayView res(b + kHeaderBytes, length);
    const std::optional<VersionValue> v = FindVersionValue(res, subBlock);
    if (!v)
        return false;
    if (!v->text) {
        *buffer = b + kHeaderBytes + v->offset;
        *len = uint32_t(v->size);
        return true;
    }
    const char *ansi = b + layout.ansiAt + 2 * v->offset;
    const void *zero = std::memchr(ansi, 0, size_t(ansiRoom(*v)));
    if (!zero)
        return false;
    *buffer = ansi;
    *len = uint32_t(static_cast<const char *>(zero) - ansi + 1);
    return true;
}

} // namespace kelmora
