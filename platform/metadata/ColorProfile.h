// Embedded colour profiles: a picture's pixels converted from its ICC profile
// to sRGB with Little CMS, once, when the picture is decoded. A picture
// without a profile is taken as sRGB and left as it is.
#pragma once

#include <QByteArray>
#include <QImage>

namespace kelmora {

// Converts an RGB or grey picture (any QImage format) from the profile to
// sRGB. RGB pixels in Format_RGB32, ARGB32, RGBX8888, RGBA8888 or RGB888 are
// converted in place and keep their format; any other picture becomes
// Format_RGB32, or Format_ARGB32 when it has an alpha channel. Returns the picture unchanged when the profile is empty,
// cannot be read, does not describe RGB or grey data of this picture, or is
// sRGB itself (it maps every colour to itself within one level).
QImage ConvertToSrgb(QImage image, const QByteArray &icc);

// Converts CMYK samples (4 bytes a pixel, C M Y K, inverted as Adobe writes
// them when inverted is set) in a Format_RGB32-sized picture through a CMYK
// profile to sRGB in place. False, with the pixels untouched, when the profile
// cannot be used; the caller then converts them its own way.
bool ConvertCmykToSrgb(QImage &image, const QByteArray &icc, bool inverted);

} // namespace kelmora
