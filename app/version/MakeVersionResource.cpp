// The build's generator of a version resource file:
//   kelmora_mkversion OUT --file-version 5.0.0.16 --product-version 1.0.0.0
//       [--block 040904E4 --string Key=Value ...]... [--translation 0409 04E4]...
//       [--no-fixed-info]
// Each --block starts a string table; the --string options after it fill it.
#include "app/version/VersionResourceBuilder.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <string>

namespace {

// Ends the process with status 2; noreturn tells the compiler that code after a failed check is
// not reached.
[[noreturn]] void fail(const std::string &why)
{
    std::fprintf(stderr, "kelmora_mkversion: %s\n", why.c_str());
    std::exit(2);
}

std::array<uint16_t, 4> version(const std::string &text)
{
    std::array<uint16_t, 4> parts{};
    size_t at = 0;
    for (size_t i = 0; i < 4; ++i) {
        size_t used = 0;
        unsigned long v = 0;
        try {
            v = std::stoul(text.substr(at), &used, 10);
        } catch (const std::exception &) {
            fail("bad version " + text);
        }
        if (v > 0xFFFF)
            fail("version part out of range in " + text);
        parts[i] = uint16_t(v);
        at += used;
        if (i < 3) {
            if (at >= text.size() || text[at] != '.')
                fail("a version has four parts: " + text);
            ++at;
        }
    }
    if (at != text.size())
        fail("bad version " + text);
    return parts;
}

// The end pointer must reach the closing zero, so 04E4 is taken and 04G4 refused. Empty text needs
// its own test, since strtoul stops at once there and returns 0.
uint16_t hexWord(const std::string &text)
{
    char *end = nullptr;
    const unsigned long v = std::strtoul(text.c_str(), &end, 16);
    if (text.empty() || *end != '\0' || v > 0xFFFF)
        fail("bad hexadecimal word " + text);
    return uint16_t(v);
}

} // namespace

int main(int argc, char **argv)
{
    if (argc < 2)
        fail("usage: kelmora_mkversion OUT options...");
    kelmora::VersionResourceSpec spec;
    for (int i = 2; i < argc; ++i) {
        const std::string option = argv[i];
        // Moves i onto the value, so the loop's own increment then passes it.
        const auto next = [&]() -> std::string {
            if (i + 1 >= argc)
                fail(option + " needs a value");
            return argv[++i];
        };
        if (option == "--file-version") {
            spec.fileVersion = version(next());
        } else if (option == "--product-version") {
            spec.productVersion = version(next());
        } else if (option == "--no-fixed-info") {
            spec.fixedInfo = false;
        } else if (option == "--block") {
            spec.tables.push_back({next(), {}});
        } else if (option == "--string") {
            const std::string pair = next();
            // The first equals sign splits, so Comments=a=b gives the value a=b.
            const size_t eq = pair.find('=');
            if (eq == std::string::npos || spec.tables.empty())
                fail("--string Key=Value follows a --block");
            spec.tables.back().strings.emplace_back(pair.substr(0, eq), pair.substr(eq + 1));
        } else if (option == "--translation") {
            // Read in its own statement because the evaluation order of call arguments is
            // unspecified: two next() calls in one call could swap language and code page.
            const uint16_t language = hexWord(next());
            spec.translations.emplace_back(language, hexWord(next()));
        } else {
            fail("unknown option " + option);
        }
    }
    std::vector<uint8_t> bytes;
    try {
        bytes = kelmora::BuildVersionResource(spec);
    } catch (const std::exception &e) {
        fail(e.what());
    }
    const std::string out = argv[1];
    // The bytes go to a side file that is renamed onto OUT once complete, so a failed write leaves
    // OUT as it was.
    const std::string temp = out + ".part";
    std::FILE *f = std::fopen(temp.c_str(), "wb");
    if (!f)
        fail("cannot write " + temp);
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // fclose stands first because it must run even after a short write, and buffered data may fail
    // to be written only then.
    if (std::fclose(f) != 0 || !written || std::rename(temp.c_str(), out.c_str()) != 0) {
        std::remove(temp.c_str());
        fail("cannot write " + out);
    }
    return 0;
}
