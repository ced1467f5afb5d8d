// The readers of pictures' embedded metadata, exiv2 (EXIF orientation, ICC
// profiles) and Little CMS (the profiles' conversion to sRGB), live in a module
// opened at the first picture that needs one, rather than loaded with the
// program at every start. ColorProfile.h and Orientation.h are the program's
// way to them.
#pragma once

#include "platform/metadata/ColorProfile.h"
#include "platform/metadata/Orientation.h"

namespace kelmora {
// The module's function of that name, the module opened at the first call;
// EInvalidGraphic naming the loader's error when it cannot be opened.
void *MetadataFunction(const char *symbol);
} // namespace kelmora

inline constexpr char MetadataModuleFile[] = "kelmora-metadata.so";

// The module's functions.
extern "C" {
void KelmoraReadEmbeddedMetadata(const QByteArray *file, kelmora::EmbeddedMetadata *found);
void KelmoraConvertToSrgb(QImage *image, const QByteArray *icc);
bool KelmoraConvertCmykToSrgb(QImage *image, const QByteArray *icc, bool inverted);
}
