// The picture kinds beyond the classic five, registered after them in this
// order: "png", "gif", "tif", "tiff", "webp", "heic", "heif", "avif", "jxl".
#pragma once

#include <QSet>
#include <QStringList>

namespace kelmora {

// Registers every kind whose reader this system has, and writes one line on
// standard error naming the extensions it could not register (a missing Qt
// image-format plugin or libheif decoder). Returns those extensions.
QStringList RegisterPhotoKinds();

// The kinds (Qt's format keys, "png", "gif", "tiff", ...) that Qt's image
// readers of this system read: its own and its image-format plugins', learned
// from the plugins' metadata without loading them.
QSet<QByteArray> QtReadableKinds();

} // namespace kelmora
