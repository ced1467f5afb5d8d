// Device-independent bitmaps as metafiles embed them, decoded by the picture
// component's DIB reader in its blit mode (platform/picture/DibReader.h):
// what the system accepts is drawn, anything else is not. Sizes are capped
// (see PlayLimits.h); a bitmap beyond them, or one whose bits are missing, is
// not decoded. This adapter adds what only the players need: the record's
// colour usage, and the opaque image beside a 32-bit bitmap's alpha.
#pragma once

#include <QImage>
#include <QRectF>

namespace kelmora {
class TRecordReader;
}

namespace kelmora::metafile {

enum : quint32 { DIB_RGB_COLORS = 0, DIB_PAL_COLORS = 1 };

struct TDib {
    // Top-down; Format_RGB32, or Format_ARGB32_Premultiplied for 32-bit
    // bitmaps whose fourth byte may be alpha (see Alpha).
    QImage Image;
    bool BottomUp = true; // the rows were stored bottom-up
    QImage Alpha; // the 32-bit bitmap with its fourth byte as premultiplied alpha
};

// A source rectangle counted from the DIB's bottom row (bottom-up DIBs), as
// the blit records give it, in the image's top-down pixels.
inline QRectF DibSource(const TDib &dib, double x, double y, double w, double h)
{
    if (dib.BottomUp)
        y = dib.Image.height() - y - h;
    return QRectF(x, y, w, h);
}

// Decodes the bitmap whose header and colour table are info and whose pixels
// are bits. Returns a null Image when it cannot be decoded.
TDib DecodeDib(const TRecordReader &info, const TRecordReader &bits, quint32 usage);

// A packed DIB (header, colour table and bits in one block), as WMF records
// and pattern brushes carry it.
TDib DecodePackedDib(const TRecordReader &dib, quint32 usage);

} // namespace kelmora::metafile
