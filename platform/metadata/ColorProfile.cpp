#include "platform/metadata/ColorProfile.h"

#include "platform/Errors.h"
#include "platform/metadata/MetadataModule.h"
#include "platform/picture/ReaderModule.h"

namespace kelmora {

void *MetadataFunction(const char *symbol)
{
    QString error;
    if (void *address = ReaderModuleSymbol(MetadataModuleFile, symbol, &error))
        return address;
    throw EInvalidGraphic(QStringLiteral("The picture metadata reader cannot be loaded: %1").arg(error));
}

QImage ConvertToSrgb(QImage image, const QByteArray &icc)
{
    if (icc.isEmpty() || image.isNull())
        return image;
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
