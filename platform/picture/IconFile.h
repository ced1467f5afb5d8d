// Icon files (".ico"): a directory of images, each a DIB with its AND mask or
// a PNG stream.
#pragma once

#include <QByteArray>
#include <QImage>
#include <vector>

namespace kelmora {

// What the directory's images really are (taken from their own headers, not
// from the directory, which writers often fill in loosely).
struct IconCandidate {
    int width = 0;
    int height = 0;
    int bitsPerPixel = 0;
};

// The image that best fits a size x size icon: an exact fit with the most
// colours; else the nearest size (the larger one on a tie, since shrinking
// keeps more detail than growing), then the most colours. -1 for none.
int ChooseIconImage(const std::vector<IconCandidate> &candidates, int size);

// Decodes the image of the file that best fits size x size and returns it at
// exactly that size (Format_ARGB32_Premultiplied). A file shorter than its
// 6-byte header: EReadError "Stream read error". Anything that is not an
// icon (reserved or type fields, no images, entries out of bounds, damaged
// image data): EInvalidGraphic "Icon image is not valid".
QImage DecodeIconFile(const QByteArray &data, int size);

} // namespace kelmora
