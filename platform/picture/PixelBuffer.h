// Pixel storage for large decoded pictures.
#pragma once

#include <QImage>

namespace kelmora {

// A new image of the given size and format, its pixels uninitialised. Large
// images get memory that the kernel backs with huge pages where it can, so
// that the first write of a 100 MB picture costs a few hundred page faults
// instead of tens of thousands. Checks the memory budget first (EOutOfMemory).
QImage AllocatePictureImage(int width, int height, QImage::Format format);

} // namespace kelmora
