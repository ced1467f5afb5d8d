// Reader of device-independent bitmaps (DIBs), the pixel format of bitmap
// files and of the classic images inside icon files.
//
// Our own reader, because the picture component must tell a file that ends
// inside its headers ("Stream read error") from damaged content ("Bitmap image
// is not valid"), and no library reader makes that distinction. It knows the
// header variants that real files use: BITMAPCOREHEADER (12 bytes, OS/2),
// BITMAPINFOHEADER (40) and its extensions (52, 56), V4 (108) and V5 (124);
// 1, 4, 8, 16, 24 and 32 bits per pixel; BI_RGB, BI_RLE8, BI_RLE4,
// BI_BITFIELDS and BI_ALPHABITFIELDS; bottom-up and top-down row order.
#pragma once

#include <QImage>
#include <QList>
#include <cstddef>
#include <cstdint>

namespace kelmora {

enum DibCompression : uint32_t {
    BI_RGB = 0,
    BI_RLE8 = 1,
    BI_RLE4 = 2,
    BI_BITFIELDS = 3,
    BI_ALPHABITFIELDS = 6,
};

struct DibInfo {
    uint32_t headerSize = 0;
    int width = 0;
    int height = 0; // always positive
    bool topDown = false;
    int bitCount = 0;
    uint32_t compression = BI_RGB;
    uint32_t masks[4] = {0, 0, 0, 0}; // red, green, blue, alpha (16 and 32 bits)
    QList<QRgb> palette; // colours of the indexed kinds; may be shorter than 2^bitCount
    size_t tableEnd = 0; // bytes of header, masks and palette
    // Icons keep alpha in the fourth byte of 32-bit pixels; bitmap files do not.
    bool fourthByteIsAlpha = false;
};

// Parses the info header, the bit masks and the colour table at p (n bytes
// available). pixelOffset, when not 0, is where the pixel data begin relative
// to p: the colour table may not reach past it. Throws EReadError when the
// data end inside the header, masks or table; EInvalidGraphic("Bitmap image is
// not valid") for a header that no reader can use.
DibInfo ReadDibInfo(const unsigned char *p, size_t n, size_t pixelOffset);

// Decodes the pixels (n bytes at p) into Format_RGB32, or Format_ARGB32 when
// the pixels carry alpha. Throws EReadError when the data end before the
// picture does, EInvalidGraphic("Bitmap image is not valid") for runs outside
// the picture or a run-length picture far larger than its runs can reach,
// EOutOfMemory past the budget; nothing large is allocated before these
// checks. *consumed, when given, receives the bytes used (uncompressed only).
QImage DecodeDibPixels(const DibInfo &info, const unsigned char *p, size_t n, size_t *consumed = nullptr);

// Bytes of one uncompressed row, padded to 32 bits.
inline int64_t DibStride(int64_t width, int bitCount)
{
    return ((width * bitCount + 31) / 32) * 4;
}

[[noreturn]] void ThrowInvalidBitmap();

} // namespace kelmora
