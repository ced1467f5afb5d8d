/*
 * Builds the resource in memory as a tree of nodes, written depth first into one byte vector.
 * BuildVersionResource describes the tree with nested lambdas; Writer runs them between reserving
 * a node's length and filling it in, so the length covers whatever they appended. Alignment is
 * counted from the start of the vector, where the root node begins. Size is checked once, at the
 * end.
 */
#include "app/version/VersionResourceBuilder.h"

#include <functional>
#include <stdexcept>

namespace kelmora {

namespace {

constexpr uint32_t kSignature = 0xFEEF04BD;
constexpr uint32_t kStrucVersion = 0x00010000;
constexpr uint32_t kFileFlagsMask = 0x3F;
constexpr uint32_t kOsNtWindows32 = 0x00040004;
constexpr uint32_t kFileTypeApp = 1;

// UTF-8 to UTF-16; a malformed sequence becomes U+FFFD.
std::u16string utf16(const std::string &utf8)
{
    std::u16string out;
    size_t i = 0;
    while (i < utf8.size()) {
        const auto lead = uint8_t(utf8[i]);
        // The lead byte's high bits give the number of continuation bytes; 4 marks a byte that
        // cannot start a sequence.
        const size_t extra = lead < 0x80 ? 0
            : (lead >> 5) == 0x6         ? 1
            : (lead >> 4) == 0xE         ? 2
            : (lead >> 3) == 0x1E        ? 3
                                         : 4;
        uint32_t cp = lead & (0x7F >> extra);
        bool ok = extra < 4 && i + extra < utf8.size();
        for (size_t k = 1; ok && k <= extra; ++k) {
            const auto next = uint8_t(utf8[i + k]);
            ok = (next & 0xC0) == 0x80;
            cp = (cp << 6) | (next & 0x3F);
        }
        if (!ok || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
            out.push_back(u'\uFFFD');
            // Skips one byte only, so a valid character right after a broken lead byte is still
            // read.
            ++i;
            continue;
        }
        i += extra + 1;
        if (cp >= 0x10000) {
            // Splits into a surrogate pair: U+1F600 leaves 0xF600, whose upper part 0x3D and low
            // ten bits 0x200 give D83D DE00.
            cp -= 0x10000;
            out.push_back(char16_t(0xD800 + (cp >> 10)));
            out.push_back(char16_t(0xDC00 + (cp & 0x3FF)));
        } else {
            out.push_back(char16_t(cp));
        }
    }
    return out;
}

class Writer {
public:
    std::vector<uint8_t> bytes;

    void word(uint16_t v)
    {
        bytes.push_back(uint8_t(v));
        bytes.push_back(uint8_t(v >> 8));
    }
    void dword(uint32_t v)
    {
        word(uint16_t(v));
        word(uint16_t(v >> 16));
    }
    void text(const std::u16string &s)
    {
        for (char16_t c : s)
            word(uint16_t(c));
        word(0);
    }
    void align()
    {
        while (bytes.size() % 4 != 0)
            bytes.push_back(0);
    }
    void setWord(size_t at, uint16_t v)
    {
        bytes[at] = uint8_t(v);
        bytes[at + 1] = uint8_t(v >> 8);
    }

    // One node: header, key, value, children; wLength covers all but the
    // padding after the last child.
    void node(const std::string &key, uint16_t type, uint16_t valueLength, const std::function<void()> &value,
        const std::function<void()> &children = {})
    {
        // Padding goes in before start is taken, so it counts in the parent's length and not in
        // this node's.
        align();
        const size_t start = bytes.size();
        word(0);
        word(valueLength);
        word(type);
        text(utf16(key));
        // The root's header and key take 38 bytes, for instance, so its value starts at 40.
        align();
        if (value)
            value();
        if (children)
            children();
        setWord(start, uint16_t(bytes.size() - start));
    }
};

uint32_t high(const std::array<uint16_t, 4> &v)
{
    return (uint32_t(v[0]) << 16) | v[1];
}
uint32_t low(const std::array<uint16_t, 4> &v)
{
    return (uint32_t(v[2]) << 16) | v[3];
}

} // namespace

std::vector<uint8_t> BuildVersionResource(const VersionResourceSpec &spec)
{
    Writer w;
    const auto fixed = [&] {
        // Thirteen dwords make the 52 bytes given as the root's value length below; the two must
        // change together.
        for (uint32_t v :
            {kSignature, kStrucVersion, high(spec.fileVersion), low(spec.fileVersion), high(spec.productVersion),
                low(spec.productVersion), kFileFlagsMask, 0u, kOsNtWindows32, kFileTypeApp, 0u, 0u, 0u})
            w.dword(v);
    };
    const auto children = [&] {
        if (!spec.tables.empty()) {
            w.node("StringFileInfo", 1, 0, {}, [&] {
                for (const auto &table : spec.tables) {
                    w.node(table.block, 1, 0, {}, [&] {
                        for (const auto &[key, value] : table.strings) {
                            const std::u16string v = utf16(value);
                            // A text value's length counts 16-bit units with the closing zero, so
                            // abc gives 4; Translation below counts bytes.
                            w.node(key, 1, uint16_t(v.size() + 1), [&] { w.text(v); });
                        }
                    });
                }
            });
        }
        if (!spec.translations.empty()) {
            w.node("VarFileInfo", 1, 0, {}, [&] {
                w.node("Translation", 0, uint16_t(4 * spec.translations.size()), [&] {
                    for (const auto &[language, codePage] : spec.translations) {
                        w.word(language);
                        w.word(codePage);
                    }
                });
            });
        }
    };
    w.node("VS_VERSION_INFO", 0, spec.fixedInfo ? 52 : 0, spec.fixedInfo ? std::function<void()>(fixed) : nullptr,
        children);
    // Length fields are 16 bits wide and are cut silently while writing. No node is longer than
    // the whole, so this one test keeps a cut length from being returned.
    if (w.bytes.size() > 0xFFFF)
        throw std::length_error("a version resource holds at most 65535 bytes");
    return w.bytes;
}

} // namespace kelmora
