// Writes a standard version resource (VS_VERSIONINFO, the 32-bit layout):
// the build's generator of the shipped resource and the tests' maker of
// variants. Plain C++ with no library, so the generator builds before
// anything else of the program.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace kelmora {

struct VersionResourceSpec {
    bool fixedInfo = true; // false: the root carries no fixed file information
    std::array<uint16_t, 4> fileVersion{};
    std::array<uint16_t, 4> productVersion{};
    struct StringTable {
        std::string block; // e.g. "040904E4": language and code page in hex
        std::vector<std::pair<std::string, std::string>> strings; // key, value: UTF-8
    };
    std::vector<StringTable> tables;
    std::vector<std::pair<uint16_t, uint16_t>> translations; // language, code page
};

std::vector<uint8_t> BuildVersionResource(const VersionResourceSpec &spec);

} // namespace kelmora
