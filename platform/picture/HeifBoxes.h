// What a HEIF or AVIF file's own boxes say of its primary image where
// libheif 1.15 acts on it before it checks it.
//
// A primary image derived from others, a grid of tiles ("grid") or an
// overlay of images ("iovl"), states the size of its canvas in its item data;
// libheif makes the canvas at that size before it decodes a single tile, and
// checks it against nothing but the largest side allowed. Read here, the
// canvas can be weighed against the size the file gives the picture.
#pragma once

#include <QByteArray>
#include <QSize>
#include <optional>

namespace kelmora {

// The canvas size a primary image of type "grid" or "iovl" states, as
// stored (before any rotation or crop). Nothing when the primary image is
// of another type, or when the boxes that would say it cannot be read
// (libheif then finds the damage itself). A side beyond the range of int is
// given as INT_MAX.
std::optional<QSize> DerivedPrimaryCanvas(const QByteArray &file);

} // namespace kelmora
