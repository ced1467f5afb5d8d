// The memory budget of the picture component.
//
// A picture is held wholly in memory, its file bytes and its decoded pixels,
// so the component refuses work that could not end well on a desktop machine
// before it allocates anything: a file over MaxPictureFileBytes is not read,
// and a picture whose decoded pixels (four bytes each) would take more than
// MaxPicturePixelBytes is not decoded. Both fail with EOutOfMemory, which is
// not an invalid-picture error: the user is told, and the previous picture
// stays on show.
#pragma once

#include <cstdint>

namespace kelmora {

constexpr int64_t MaxPictureFileBytes = int64_t(1) << 30;
constexpr int64_t MaxPicturePixelBytes = int64_t(1) << 30;

// Run-length encoded bitmaps up to this many pixels are decoded whatever
// their runs reach; larger ones only when their runs can reach every row
// and column (DibReader.cpp).
constexpr int64_t MaxUnreachedRlePixels = int64_t(1) << 20;

// Throws EOutOfMemory when width x height pixels of four bytes exceed the budget.
void CheckPixelBudget(int64_t width, int64_t height);

} // namespace kelmora
