#include "platform/picture/BitmapFile.h"

#include "platform/Errors.h"
#include "platform/RecordReader.h"
#include "platform/picture/DibReader.h"

namespace kelmora {

namespace {
constexpr size_t FileHeaderSize = 14;
}

QImage DecodeBitmapFile(const QByteArray &data)
{
    const size_t n = size_t(data.size());
    if (n == 0)
        return QImage();
    if (n < FileHeaderSize)
        throw EReadError();
    const auto *p = reinterpret_cast<const unsigned char *>(data.constData());
    if (p[0] != 'B' || p[1] != 'M')
        ThrowInvalidBitmap();
    // bfSize is ignored: writers get it wrong too often for it to mean damage.
    const uint32_t offBits = TRecordReader(p, qint64(n)).U32(10);
    if (offBits != 0 && offBits <= FileHeaderSize)
        ThrowInvalidBitmap();
    const size_t relativeOffset = offBits != 0 ? offBits - FileHeaderSize : 0;
    // A file that ends inside its headers, or before its pixel data, is
    // short ("Stream read error").
    const DibInfo info = ReadDibInfo(p + FileHeaderSize, n - FileHeaderSize, relativeOffset);
    if (offBits > n)
        throw EReadError();
    const size_t pixelStart = offBits != 0 ? offBits : FileHeaderSize + info.tableEnd;
    return DecodeDibPixels(info, p + pixelStart, n - pixelStart);
}

} // namespace kelmora
