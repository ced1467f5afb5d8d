/*
 * Prepares the limits and colour usage for the DIB reader and turns its result into the form the
 * metafile players draw from. Both decoders take the same path: blitOptions before the reader,
 * fromBlit after it. A bitmap whose fourth byte may be alpha comes out as two images, one opaque
 * and one with alpha.
 */
#include "platform/metafile/Dib.h"

#include "platform/RecordReader.h"
#include "platform/metafile/PlayLimits.h"
#include "platform/picture/DibReader.h"

namespace kelmora::metafile {

namespace {

DibBlitOptions blitOptions(quint32 usage)
{
    DibBlitOptions options;
    options.paletteIndices = usage == DIB_PAL_COLORS;
    options.maxSide = MaxDibSide;
    options.maxPixels = MaxDibPixels;
    options.rlePixelsPerByte = RleMaxPixelsPerByte;
    return options;
}

TDib fromBlit(DibBlitImage blit)
{
    TDib dib;
    dib.BottomUp = blit.bottomUp;
    if (!blit.fourthByte) {
        dib.Image = std::move(blit.image);
        return dib;
    }
    // The fourth byte is alpha only where the context says so (an alpha
    // blend with per-pixel alpha); everywhere else the bitmap is opaque.
    dib.Alpha = std::move(blit.image);
    // When the opaque image cannot be allocated, the empty TDib returned drops Alpha as well, so
    // callers can tell failure from Image alone.
    dib.Image = QImage(dib.Alpha.size(), QImage::Format_RGB32);
    if (dib.Image.isNull())
        return {};
    const int w = dib.Alpha.width();
    for (int y = 0; y < dib.Alpha.height(); ++y) {
        const auto *src = reinterpret_cast<const QRgb *>(dib.Alpha.constScanLine(y));
        auto *dst = reinterpret_cast<QRgb *>(dib.Image.scanLine(y));
        for (int x = 0; x < w; ++x)
            dst[x] = src[x] | 0xFF000000u;
    }
    return dib;
}

} // namespace

TDib DecodeDib(const TRecordReader &info, const TRecordReader &bits, quint32 usage)
{
    return fromBlit(DecodeBlitDib(info, bits, blitOptions(usage)));
}

TDib DecodePackedDib(const TRecordReader &dib, quint32 usage)
{
    return fromBlit(DecodePackedBlitDib(dib, blitOptions(usage)));
}

} // namespace kelmora::metafile
