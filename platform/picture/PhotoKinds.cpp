#include "platform/picture/PhotoKinds.h"

#include "platform/Errors.h"
#include "platform/picture/Heif.h"
#include "platform/picture/JpegXl.h"
#include "platform/picture/Picture.h"
#include "platform/picture/ReaderImage.h"
#include "platform/picture/ReaderModule.h"

#include <QCoreApplication>
#include <QDir>
#include <QImageIOHandler>
#include <QJsonArray>
#include <QJsonObject>
#include <QLibrary>
#include <QPluginLoader>
#include <cstdio>

namespace kelmora {

namespace {

void addPluginKeys(const QJsonObject &meta, QSet<QByteArray> &kinds)
{
    if (meta.value(QLatin1String("IID")).toString() != QLatin1String(QImageIOHandlerFactoryInterface_iid))
        return;
    const QJsonArray keys = meta.value(QLatin1String("MetaData")).toObject().value(QLatin1String("Keys")).toArray();
    for (const QJsonValue &key : keys)
        kinds << key.toString().toLatin1();
}

// A module's function, or an error naming the kind when its module cannot be
// opened.
template <typename Function> Function moduleFunction(const char *file, const char *symbol, const QString &kind)
{
    return reinterpret_cast<Function>(ReaderModuleFunction(file, symbol, kind));
}

std::unique_ptr<TGraphic> owned(TGraphic *graphic)
{
    if (!graphic)
        throw EOutOfMemory();
    return std::unique_ptr<TGraphic>(graphic);
}

// The decoders libheif has are those it was built with, and the libraries it
// links tell which without loading it (with its codecs, a few milliseconds of
// every start): libde265 decodes HEVC, dav1d AV1. What this does not show
// (another decoder, or none) is asked of libheif itself, loaded.
int heifDecodersFromLinkage()
{
    // With these the loader may take another libheif than the system's.
    if (!qEnvironmentVariableIsEmpty("LD_LIBRARY_PATH") || !qEnvironmentVariableIsEmpty("LD_PRELOAD"))
        return 0;
    const QByteArray module = ReaderModulePath(HeifModuleFile);
    QByteArray library;
    for (const QByteArray &name : module.isEmpty() ? QByteArrayList() : NeededLibraries(module))
        if (name.startsWith("libheif.so"))
            library = KELMORA_HEIF_LIBDIR "/" + name;
    int decoders = 0;
    for (const QByteArray &name : library.isEmpty() ? QByteArrayList() : NeededLibraries(library)) {
        if (name.startsWith("libde265.so"))
            decoders |= HeifHevcDecoder;
        if (name.startsWith("libdav1d.so"))
            decoders |= HeifAv1Decoder;
    }
    return decoders;
}

} // namespace

QSet<QByteArray> QtReadableKinds()
{
    QSet<QByteArray> kinds;
#if QT_CONFIG(imageformat_png)
    kinds << "png";
#endif
    // The folders and the metadata Qt's own plugin loader reads, without
    // loading a plugin (or the libraries it links) until a picture needs it.
    for (const QString &folder : QCoreApplication::libraryPaths()) {
        const QDir plugins(folder + QStringLiteral("/imageformats"));
        for (const QFileInfo &file : plugins.entryInfoList(QDir::Files)) {
            if (QLibrary::isLibrary(file.fileName()))
                addPluginKeys(QPluginLoader(file.absoluteFilePath()).metaData(), kinds);
        }
    }
    for (const QStaticPlugin &plugin : QPluginLoader::staticPlugins())
        addPluginKeys(plugin.metaData(), kinds);
    return kinds;
}

QStringList RegisterPhotoKinds()
{
    const QSet<QByteArray> qtFormats = QtReadableKinds();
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

    int heifDecoders = heifDecodersFromLinkage();
    if (heifDecoders != (HeifHevcDecoder | HeifAv1Decoder)) {
        QString error;
        const auto decoders = reinterpret_cast<decltype(&KelmoraHeifDecoders)>(
            ReaderModuleSymbol(HeifModuleFile, "KelmoraHeifDecoders", &error));
        heifDecoders = decoders ? decoders() : 0;
    }
    auto heif = [](const char *kind) {
        return [kind]() -> std::unique_ptr<TGraphic> {
            return owned(moduleFunction<decltype(&KelmoraMakeHeifImage)>(
                HeifModuleFile, "KelmoraMakeHeifImage", QString::fromLatin1(kind))(kind));
        };
    };
    const bool hevc = heifDecoders & HeifHevcDecoder;
    add(QStringLiteral("heic"), QStringLiteral("HEIF Image"), hevc, heif("HEIF"));
    add(QStringLiteral("heif"), QStringLiteral("HEIF Image"), hevc, heif("HEIF"));
    add(QStringLiteral("avif"), QStringLiteral("AVIF Image"), bool(heifDecoders & HeifAv1Decoder), heif("AVIF"));
    // libjxl reads every JPEG XL file: its module is opened at the first one.
    add(QStringLiteral("jxl"), QStringLiteral("JPEG XL Image"), !ReaderModulePath(JpegXlModuleFile).isEmpty(), [] {
        return owned(moduleFunction<decltype(&KelmoraMakeJpegXlImage)>(
            JpegXlModuleFile, "KelmoraMakeJpegXlImage", QStringLiteral("JPEG XL"))());
    });
    if (!missing.isEmpty()) {
        const QByteArray line = "Kelmora: no reader for the picture kinds "
            + missing.join(QStringLiteral(", ")).toUtf8() + "; their files are not listed\n";
        std::fputs(line.constData(), stderr);
    }
    return missing;
}

} // namespace kelmora
