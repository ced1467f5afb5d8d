#include "platform/picture/PhotoKinds.h"

#include "platform/picture/Heif.h"
#include "platform/picture/JpegXl.h"
#include "platform/picture/Picture.h"
#include "platform/picture/ReaderImage.h"

#include <QImageReader>
#include <cstdio>
#include <libheif/heif.h>

namespace kelmora {

QStringList RegisterPhotoKinds()
{
    const QList<QByteArray> qtFormats = QImageReader::supportedImageFormats();
    QStringList missing;
    auto add = [&missing](const QString &extension, const QString &description, bool available, auto make) {
        if (available)
            TPicture::RegisterFileFormat(extension, description, make);
        else
            missing << extension;
    };
    auto reader = [](const TReaderKind &kind) {
        return [&kind]() -> std::unique_ptr<TGraphic> { return std::make_unique<TReaderImage>(kind); };
    };
    add(QStringLiteral("png"), QStringLiteral("Portable Network Graphics"), qtFormats.contains("png"), reader(PngKind));
    add(QStringLiteral("gif"), QStringLiteral("GIF Image"), qtFormats.contains("gif"), reader(GifKind));
    const bool tiff = qtFormats.contains("tiff");
    add(QStringLiteral("tif"), QStringLiteral("TIFF Image"), tiff, reader(TiffKind));
    add(QStringLiteral("tiff"), QStringLiteral("TIFF Image"), tiff, reader(TiffKind));
    add(QStringLiteral("webp"), QStringLiteral("WebP Image"), qtFormats.contains("webp"), reader(WebPKind));
    const bool hevc = heif_have_decoder_for_format(heif_compression_HEVC);
    auto heif = [] { return std::make_unique<THeifImage>(QStringLiteral("HEIF")); };
    add(QStringLiteral("heic"), QStringLiteral("HEIF Image"), hevc, heif);
    add(QStringLiteral("heif"), QStringLiteral("HEIF Image"), hevc, heif);
    add(QStringLiteral("avif"), QStringLiteral("AVIF Image"), bool(heif_have_decoder_for_format(heif_compression_AV1)),
        [] { return std::make_unique<THeifImage>(QStringLiteral("AVIF")); });
    add(QStringLiteral("jxl"), QStringLiteral("JPEG XL Image"), true, [] { return std::make_unique<TJpegXlImage>(); });
    if (!missing.isEmpty()) {
        const QByteArray line = "Kelmora: no reader for the picture kinds "
            + missing.join(QStringLiteral(", ")).toUtf8() + "; their files are not listed\n";
        std::fputs(line.constData(), stderr);
    }
    return missing;
}

} // namespace kelmora
