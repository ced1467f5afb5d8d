// Writes the table of Windows-1252 bytes as UTF-8 that the listing uses
// (Listing.h), made by the program's own decoder, so that the listing, which
// runs without Qt, turns every byte into what the window shows.
#include "platform/AnsiText.h"

#include <cstdio>

int main()
{
    std::printf("// Made by MakeUtf8Of1252 when the program is built.\nconst TUtf8Of1252 kUtf8Of1252[256] = {\n");
    for (int b = 0; b < 256; ++b) {
        const QByteArray utf8 = kelmora::FromAnsi(QByteArray(1, char(b))).toUtf8();
        if (utf8.isEmpty() || utf8.size() > 3)
            return 1;
        std::printf("    {%d, {", int(utf8.size()));
        for (int k = 0; k < 3; ++k)
            std::printf("%s'\\x%02x'", k ? ", " : "", k < utf8.size() ? static_cast<unsigned char>(utf8[k]) : 0);
        std::printf("}},\n");
    }
    std::printf("};\n");
    return 0;
}
