// The orientation a picture file records for its pixels: the eight values of
// the EXIF Orientation tag, which HEIF's transformations and JPEG XL's own
// orientation field use as well. 1 is "as stored".
#pragma once

#include <QByteArray>
#include <QSize>

namespace kelmora {

constexpr int NormalOrientation = 1;

// What exiv2 finds in a JPEG, PNG, WebP or TIFF file held in memory: the
// EXIF Orientation (NormalOrientation for a file without EXIF, with a damaged
// EXIF block or with a value outside 1 to 8) and the embedded ICC profile
// (empty for none).
struct EmbeddedMetadata {
    int orientation = NormalOrientation;
    QByteArray icc;
};
EmbeddedMetadata ReadEmbeddedMetadata(const QByteArray &file);

inline int ReadExifOrientation(const QByteArray &file)
{
    return ReadEmbeddedMetadata(file).orientation;
}

// True for the values that turn the picture a quarter (5 to 8): its upright
// width is its stored height.
bool SwapsWidthAndHeight(int orientation);

// The upright size of a picture stored as width by height.
QSize UprightSize(int width, int height, int orientation);

} // namespace kelmora
