/*
 * Passes both conversions to functions looked up by name in the metadata module, after returning
 * early when there is no profile.
 */
#include "platform/metadata/ColorProfile.h"

#include "platform/metadata/MetadataModule.h"
#include "platform/picture/ReaderModule.h"

namespace kelmora {

void *MetadataFunction(const char *symbol)
{
    return ReaderModuleFunction(MetadataModuleFile, symbol, QStringLiteral("picture metadata"));
}

QImage ConvertToSrgb(QImage image, const QByteArray &icc)
{
    if (icc.isEmpty() || image.isNull())
        return image;
    // The string must name the same function as the decltype: the compiler cannot check this cast.
    reinterpret_cast<decltype(&KelmoraConvertToSrgb)>(MetadataFunction("KelmoraConvertToSrgb"))(&image, &icc);
    return image;
}

bool ConvertCmykToSrgb(QImage &image, const QByteArray &icc, bool inverted)
{
    if (icc.isEmpty())
        return false;
    return reinterpret_cast<decltype(&KelmoraConvertCmykToSrgb)>(MetadataFunction("KelmoraConvertCmykToSrgb"))(
        &image, &icc, inverted);
}

} // namespace kelmora
