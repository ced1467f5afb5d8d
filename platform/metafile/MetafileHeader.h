// What a metafile's header says: its kind, its size in pixels, and the
// rectangle of its reference device that a play maps onto the target.
//
// Kind by content: a file whose first record is an enhanced-metafile header
// (type 1 and the signature " EMF" at offset 40) is an EMF; any other file must
// begin with the 22-byte placeable WMF header (key 0x9AC6CDD7, the XOR of its
// first ten 16-bit words as checksum) followed by a standard WMF header.
//
// Sizes. EMF: the frame (rclFrame, hundredths of a millimetre) counts both of
// its edges, so a frame 0..9999 is 10000 hundredths wide; it is converted to
// pixels of the reference device (szlDevice over szlMillimeters) and rounded to
// the nearest pixel. WMF: the bounding box in the header's units per inch is
// converted to 96 pixels per inch and rounded to the nearest pixel. A frame or
// box given right-to-left or bottom-to-top has the size of its magnitude and
// plays mirrored.
#pragma once

#include <QByteArray>
#include <QRectF>
#include <QSizeF>

namespace kelmora::metafile {

enum class TMetafileKind { Enhanced, Placeable };

struct TMetafileInfo {
    TMetafileKind Kind = TMetafileKind::Enhanced;
    int Width = 0;
    int Height = 0;
    // The picture in reference-device units (EMF: device pixels; WMF: the
    // box's logical units); a play maps it onto the target rectangle.
    QRectF DeviceFrame;
    // Reference device pixels per millimetre, for the fixed mapping modes.
    QSizeF PixelsPerMm;
    // Size of the object table the file asks for.
    quint32 Handles = 0;
    // Where the records begin and end inside the file's bytes.
    qint64 RecordsBegin = 0;
    qint64 RecordsEnd = 0;
};

constexpr quint32 PlaceableKey = 0x9AC6CDD7u;
constexpr quint32 EmfSignature = 0x464D4520u;
constexpr int PlaceableHeaderSize = 22;
constexpr int WmfHeaderSize = 18;
constexpr int EmfHeaderMinSize = 88;
constexpr int ScreenPixelsPerInch = 96;

// Throws EInvalidGraphic("Metafile is not valid") for content of no known
// kind, EReadError for a file shorter than its header says.
TMetafileInfo ReadMetafileInfo(const QByteArray &data);

// The checksum a placeable header must carry: the XOR of its first ten words.
quint16 PlaceableChecksum(const uchar *header);

} // namespace kelmora::metafile
