/*
 * Finds a section by name through the section header table of an ELF image, reading through a
 * callback so that a byte buffer and an open file share one parser. The identification bytes
 * settle field width and byte order, the header then locates the table, the table locates the name
 * strings, and the first matching name selects the section whose bytes are returned. Both
 * callbacks refuse a range outside the image, and a failure at any step gives nothing.
 */
#include "platform/version/ElfSection.h"

#include "platform/FileIO.h"

#include <algorithm>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <sys/stat.h>
#include <vector>

namespace kelmora {

namespace {

// Reads size bytes at offset of an image whose total size is known; false when
// they are not all there.
using ReadAt = std::function<bool(uint64_t offset, uint64_t size, char *out)>;

constexpr uint32_t kShtNobits = 8;
constexpr uint16_t kShnXindex = 0xFFFF;
// These caps bound what a damaged header can make the parser allocate. 65536 sections of the usual
// 64 bytes take 4 MiB, so the table cap matters only when the header claims much larger entries.
constexpr uint64_t kMaxSections = 1 << 16;
constexpr uint64_t kMaxNamesBytes = 1 << 20;
constexpr uint64_t kMaxTableBytes = 16 << 20;

struct Format {
    bool is64 = false;
    bool bigEndian = false;

    // Goes from the most significant byte down, whichever end that is: little-endian 34 12 takes
    // p[1] first and gives 0x1234. Reading bytewise also means p needs no alignment.
    uint64_t field(const char *p, int bytes) const
    {
        uint64_t v = 0;
        for (int i = 0; i < bytes; ++i) {
            const uint64_t b = uint8_t(p[bigEndian ? i : bytes - 1 - i]);
            v = (v << 8) | b;
        }
        return v;
    }
};

struct Section {
    uint32_t name = 0;
    uint32_t type = 0;
    uint64_t offset = 0;
    uint64_t size = 0;
    uint32_t link = 0;
};

Section sectionAt(const Format &f, const char *p)
{
    Section s;
    s.name = uint32_t(f.field(p, 4));
    s.type = uint32_t(f.field(p + 4, 4));
    if (f.is64) {
        s.offset = f.field(p + 24, 8);
        s.size = f.field(p + 32, 8);
        s.link = uint32_t(f.field(p + 40, 4));
    } else {
        s.offset = f.field(p + 16, 4);
        s.size = f.field(p + 20, 4);
        s.link = uint32_t(f.field(p + 24, 4));
    }
    return s;
}

bool inFile(uint64_t offset, uint64_t size, uint64_t fileSize)
{
    // Subtracting after the first test avoids offset + size, which could wrap around for 64-bit
    // values taken from the file.
    return offset <= fileSize && size <= fileSize - offset;
}

std::optional<QByteArray> findSection(uint64_t fileSize, const ReadAt &read, QByteArrayView name, qsizetype maxBytes)
{
    char ident[64] = {};
    // 52 bytes is the whole 32-bit header; the 64-byte one can be demanded only once the class
    // byte is known.
    if (fileSize < 52 || !read(0, std::min<uint64_t>(64, fileSize), ident))
        return std::nullopt;
    if (std::memcmp(ident,
            "\x7F"
            "ELF",
            4)
            != 0
        || (ident[4] != 1 && ident[4] != 2) || (ident[5] != 1 && ident[5] != 2))
        return std::nullopt;
    Format f;
    f.is64 = ident[4] == 2;
    f.bigEndian = ident[5] == 2;
    if (f.is64 && fileSize < 64)
        return std::nullopt;
    const uint64_t shoff = f.is64 ? f.field(ident + 0x28, 8) : f.field(ident + 0x20, 4);
    const uint64_t shentsize = f.field(ident + (f.is64 ? 0x3A : 0x2E), 2);
    uint64_t shnum = f.field(ident + (f.is64 ? 0x3C : 0x30), 2);
    uint64_t shstrndx = f.field(ident + (f.is64 ? 0x3E : 0x32), 2);
    const uint64_t minEntry = f.is64 ? 64 : 40;
    if (shoff == 0 || shentsize < minEntry || !inFile(shoff, shentsize, fileSize))
        return std::nullopt;

    // Section 0 carries the real count and name-table index when they do not
    // fit in the header's fields.
    std::vector<char> entry(shentsize);
    if (!read(shoff, shentsize, entry.data()))
        return std::nullopt;
    const Section first = sectionAt(f, entry.data());
    if (shnum == 0)
        shnum = first.size;
    if (shstrndx == kShnXindex)
        shstrndx = first.link;
    // Checked after section 0 has had its say, since its 64-bit size can be anything. The count is
    // capped before it is multiplied, so the product with a 16-bit entry size cannot overflow.
    if (shnum == 0 || shnum > kMaxSections || shstrndx >= shnum || shnum * shentsize > kMaxTableBytes
        || !inFile(shoff, shnum * shentsize, fileSize))
        return std::nullopt;

    std::vector<char> table(shnum * shentsize);
    if (!read(shoff, table.size(), table.data()))
        return std::nullopt;
    const Section names = sectionAt(f, table.data() + shstrndx * shentsize);
    if (names.type == kShtNobits || names.size > kMaxNamesBytes || !inFile(names.offset, names.size, fileSize))
        return std::nullopt;
    std::vector<char> strings(names.size);
    if (!read(names.offset, names.size, strings.data()))
        return std::nullopt;

    for (uint64_t i = 0; i < shnum; ++i) {
        const Section s = sectionAt(f, table.data() + i * shentsize);
        // An empty name table is caught here too, because no offset is below zero size.
        if (s.name >= strings.size())
            continue;
        const char *start = strings.data() + s.name;
        // The search stops at the table's end, so a name lacking its zero is skipped instead of
        // being read past the buffer.
        const void *zero = std::memchr(start, 0, strings.size() - s.name);
        if (!zero || QByteArrayView(start, static_cast<const char *>(zero) - start) != name)
            continue;
        // The first match decides: if it has no bytes in the file, later sections of the same name
        // are not tried. The full size must fit even when maxBytes would cut it.
        if (s.type == kShtNobits || !inFile(s.offset, s.size, fileSize))
            return std::nullopt;
        QByteArray bytes(qsizetype(std::min<uint64_t>(s.size, uint64_t(maxBytes))), Qt::Uninitialized);
        if (!read(s.offset, uint64_t(bytes.size()), bytes.data()))
            return std::nullopt;
        return bytes;
    }
    return std::nullopt;
}

} // namespace

std::optional<QByteArray> FindElfSection(QByteArrayView image, QByteArrayView name, qsizetype maxBytes)
{
    const uint64_t size = uint64_t(image.size());
    return findSection(
        size,
        [&](uint64_t offset, uint64_t n, char *out) {
            if (!inFile(offset, n, size))
                return false;
            if (n > 0) // an empty section may come with no buffer at all
                std::memcpy(out, image.data() + offset, n);
            return true;
        },
        name, maxBytes);
}

std::optional<QByteArray> FindElfSectionInFile(const QString &path, QByteArrayView name, qsizetype maxBytes)
{
    int code = 0;
    const UniqueFd fd = OpenRegularFile(path, O_RDONLY, 0, &code);
    struct stat st;
    if (!fd.valid() || ::fstat(fd.get(), &st) != 0 || st.st_size <= 0)
        return std::nullopt;
    // The size is taken once. If the file shrinks afterwards, a read comes up short of n and the
    // lookup fails.
    const uint64_t size = uint64_t(st.st_size);
    return findSection(
        size,
        [&](uint64_t offset, uint64_t n, char *out) {
            if (!inFile(offset, n, size))
                return false;
            int err = 0;
            return ReadFullyAt(fd.get(), out, size_t(n), off_t(offset), &err) == n;
        },
        name, maxBytes);
}

} // namespace kelmora
