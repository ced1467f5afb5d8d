// Bitmap files (".bmp"): the 14-byte file header followed by a DIB.
#pragma once

#include <QByteArray>
#include <QImage>

namespace kelmora {

// Decodes a whole bitmap file. Zero bytes give a null image (an empty bitmap,
// not an error). 1 to 13 bytes, or a file that ends inside the info header,
// its bit masks or its colour table: EReadError "Stream read error". A type
// other than "BM", an unusable header, a bad pixel offset or damaged pixel
// data: EInvalidGraphic "Bitmap image is not valid". EOutOfMemory past the
// memory budget.
QImage DecodeBitmapFile(const QByteArray &data);

} // namespace kelmora
