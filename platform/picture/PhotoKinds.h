// The picture kinds beyond the classic five, registered after them in this
// order: "png", "gif", "tif", "tiff", "webp", "heic", "heif", "avif", "jxl".
#pragma once

#include <QStringList>

namespace kelmora {

// Registers every kind whose reader this system has, and writes one line on
// standard error naming the extensions it could not register (a missing Qt
// image-format plugin or libheif decoder). Returns those extensions.
QStringList RegisterPhotoKinds();

} // namespace kelmora
