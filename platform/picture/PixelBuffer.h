// Pixel storage for large decoded pictures.
#pragma once

#include <QImage>
#include <cstddef>
#include <cstdint>

namespace kelmora {

// A new image of the given size and format. Large images get memory that the
// kernel backs with huge pages where it can, so that the first write of a
// 100 MB picture costs a few hundred page faults instead of tens of
// thousands, and the memory of a large picture just let go is kept for a
// moment for the next picture of the same size (see below). Checks the memory
// budget first (EOutOfMemory).
//
// A small image's pixels are uninitialised; a large image's pixels are zero,
// unless everyPixelWritten is set: the caller then promises to write every
// pixel of every row before anything reads them (a decoder that fills the
// picture row by row), and memory taken back from a picture let go is handed
// over as it is, with only the bytes past each row's last pixel cleared.
QImage AllocatePictureImage(int width, int height, QImage::Format format, bool everyPixelWritten = false);

// The memory of large pictures let go and kept for the next one. A block is
// kept only where it would otherwise go back to the system, at most
// kKeptPixelBlocks of them; the next large image of the same mapped size takes
// one, the next of another size lets them all go first, and a block not taken
// within kPixelBlockHoldMs goes back to the system.
constexpr int kKeptPixelBlocks = 2;
constexpr int kPixelBlockHoldMs = 1000;

struct KeptPixels {
    int blocks = 0;
    size_t bytes = 0;
    uint64_t reused = 0; // large images given memory taken back, since the start
};
KeptPixels KeptPixelMemory();

// Gives every kept block back to the system now.
void ReleaseKeptPixelMemory();

} // namespace kelmora
