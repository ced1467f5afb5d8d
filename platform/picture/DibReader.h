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
//
// It reads in one of two modes. A picture (a bitmap file, an icon's image)
// is read strictly: every fault is an error with its text. A bitmap inside a
// metafile's record (a blit, a pattern brush) is read the way the system
// plays it: a fault only leaves the bitmap undrawn (a null image), and what
// the system accepts is accepted too (see DibBlitOptions).
#pragma once

#include <QImage>
#include <QList>
#include <QtGlobal>
#include <cstddef>
#include <cstdint>

namespace kelmora {

class TRecordReader;

enum DibCompression : uint32_t {
    BI_RGB = 0,
    BI_RLE8 = 1,
    BI_RLE4 = 2,
    BI_BITFIELDS = 3,
    BI_JPEG = 4,
    BI_PNG = 5,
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

// How a blit's bitmap is read. Beyond the strict reading it accepts any info
// header of 40 bytes or more, 16 and 32 bits per pixel in a core header,
// bit fields at any depth, top-down run-length bitmaps, a colour table cut
// short by its block (the missing colours are black), all-zero masks (black),
// runs and deltas past the edges (clipped; a stream may stop anywhere), and
// JPEG or PNG bits (through Qt's readers). It keeps the fourth byte of
// 32-bit pixels. It is bounded by its own limits instead of the picture
// budget, and never throws.
struct DibBlitOptions {
    // DIB_PAL_COLORS: the table holds 16-bit indices into the palette of the
    // recording context, which the file does not carry; a grey ramp stands in.
    bool paletteIndices = false;
    qint64 maxSide = 0; // width and height
    qint64 maxPixels = 0;
    qint64 rlePixelsPerByte = 0; // pixels a byte of runs may stand for (at least 2^16 in all)
};

struct DibBlitImage {
    // Top-down; null when the bitmap cannot be drawn. Format_RGB32, or for
    // 32-bit pixels Format_ARGB32_Premultiplied holding the fourth byte as
    // it was stored (the system's alpha blend takes it as premultiplied
    // alpha; other blits ignore it).
    QImage image;
    bool bottomUp = true; // the rows were stored bottom-up
    bool fourthByte = false; // image holds the stored fourth byte of 32-bit pixels
};

// The bitmap whose header and colour table are in header and whose pixels
// are bits, as EMF records keep them apart.
DibBlitImage DecodeBlitDib(const TRecordReader &header, const TRecordReader &bits, const DibBlitOptions &options);
// A packed bitmap (header, colour table and bits in one block), as WMF
// records and pattern brushes carry it.
DibBlitImage DecodePackedBlitDib(const TRecordReader &dib, const DibBlitOptions &options);

} // namespace kelmora
