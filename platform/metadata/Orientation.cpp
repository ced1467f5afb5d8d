/*
 * Reads a picture's orientation and colour profile through the metadata module, and turns stored
 * sizes into upright ones; an empty file gets the defaults without the module being opened.
 */
#include "platform/metadata/Orientation.h"

#include "platform/metadata/MetadataModule.h"

namespace kelmora {

EmbeddedMetadata ReadEmbeddedMetadata(const QByteArray &file)
{
    EmbeddedMetadata found;
    if (file.isEmpty())
        return found;
    reinterpret_cast<decltype(&KelmoraReadEmbeddedMetadata)>(MetadataFunction("KelmoraReadEmbeddedMetadata"))(
        &file, &found);
    return found;
}

bool SwapsWidthAndHeight(int orientation)
{
    return orientation >= 5 && orientation <= 8;
}

QSize UprightSize(int width, int height, int orientation)
{
    // Stored as 400 by 300 with orientation 6, a picture is 300 by 400 upright.
    return SwapsWidthAndHeight(orientation) ? QSize(height, width) : QSize(width, height);
}

} // namespace kelmora
