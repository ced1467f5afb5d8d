/*
 * Keeps one process-wide table of picture formats and loads a file by finding its extension there,
 * making an empty graphic with that format's factory and giving it the file's bytes. A loaded
 * graphic reaches the picture through Assign, so a failed load leaves the current one in place.
 * RegisterStandardPictureKinds fills the table and has to run before the first load or FileMask;
 * the table has no lock.
 */
#include "platform/picture/Picture.h"

#include "platform/FileIO.h"
#include "platform/WholeFile.h"
#include "platform/picture/Bitmap.h"
#include "platform/picture/Icon.h"
#include "platform/picture/Jpeg.h"
#include "platform/picture/MetafileKind.h"
#include "platform/picture/PhotoKinds.h"
#include "platform/picture/PictureLimits.h"

#include <QGuiApplication>
#include <QScreen>
#include <QStringList>
#include <new>

namespace kelmora {

namespace {
// Built at the first call, so it exists whoever registers first. A later registration may move the
// elements, so pointers from findFormat must not be kept across one.
std::vector<TFileFormat> &formats()
{
    static std::vector<TFileFormat> f;
    return f;
}

// The first match wins: an extension registered twice keeps its earlier factory.
const TFileFormat *findFormat(const QString &extension)
{
    for (const TFileFormat &f : formats())
        if (f.Extension.compare(extension, Qt::CaseInsensitive) == 0)
            return &f;
    return nullptr;
}
} // namespace

TPicture::TPicture() = default;
TPicture::~TPicture() = default;

void TPicture::RegisterFileFormat(
    const QString &extension, const QString &description, std::function<std::unique_ptr<TGraphic>()> make)
{
    formats().push_back({extension.toLower(), description, std::move(make)});
}

const std::vector<TFileFormat> &TPicture::FileFormats()
{
    return formats();
}

QString TPicture::FileMask()
{
    QStringList pieces;
    // Formats registered as wmf, emf, ico give "*.ico;*.emf;*.wmf".
    for (auto it = formats().rbegin(); it != formats().rend(); ++it)
        pieces << QStringLiteral("*.") + it->Extension;
    return pieces.join(QLatin1Char(';'));
}

std::unique_ptr<TGraphic> TPicture::LoadFromFile(const QString &path)
{
    // The extension of the file name; a name without "." has none.
    const QString extension = ExtractFileExt(path);
    const TFileFormat *format = findFormat(extension);
    if (!format || !format->Make)
        throw EInvalidGraphic(QStringLiteral("Unknown picture file extension (.%1)").arg(extension));
    // Held locally until its bytes are read, so an exception destroys this graphic and not the one
    // on show.
    std::unique_ptr<TGraphic> graphic = format->Make();
    try {
        graphic->LoadFromBytes(ReadWholeFile(path));
    } catch (const std::bad_alloc &) {
        throw EOutOfMemory();
    }
    return Assign(std::move(graphic));
}

std::unique_ptr<TGraphic> TPicture::Assign(std::unique_ptr<TGraphic> graphic)
{
    // After the swap the parameter holds the previous picture, which goes back to the caller; a
    // caller that ignores it destroys it.
    std::swap(m_graphic, graphic);
    m_drawFailureReported = false;
    return graphic;
}

void TPicture::Clear()
{
    m_graphic.reset();
    m_drawFailureReported = false;
}

int TPicture::Width() const
{
    return m_graphic ? m_graphic->Width() : 0;
}

int TPicture::Height() const
{
    return m_graphic ? m_graphic->Height() : 0;
}

void RegisterStandardPictureKinds()
{
    static bool done = false;
    if (done)
        return;
    // A second run would append every format again, and FileMask would list each twice.
    done = true;
    TPicture::RegisterFileFormat(QStringLiteral("wmf"), QStringLiteral("Metafiles"), MakeMetafile);
    TPicture::RegisterFileFormat(QStringLiteral("emf"), QStringLiteral("Enhanced Metafiles"), MakeMetafile);
    TPicture::RegisterFileFormat(
        QStringLiteral("ico"), QStringLiteral("Icons"), [] { return std::make_unique<TIcon>(); });
    TPicture::RegisterFileFormat(
        QStringLiteral("bmp"), QStringLiteral("Bitmaps"), [] { return std::make_unique<TBitmap>(); });
    auto jpeg = [] { return std::make_unique<TJPEGImage>(); };
    TPicture::RegisterFileFormat(QStringLiteral("jpeg"), QStringLiteral("JPEG Image File"), jpeg);
    TPicture::RegisterFileFormat(QStringLiteral("jpg"), QStringLiteral("JPEG Image File"), jpeg);
    RegisterPhotoKinds();

    // The screen exists only under a GUI application (not in a tool or test
    // that runs a plain QCoreApplication).
    if (qobject_cast<QGuiApplication *>(QCoreApplication::instance())) {
        // A screen of 8 bits shows at most 256 colours; one of 24 bits leaves the default as it
        // is.
        if (const QScreen *screen = QGuiApplication::primaryScreen(); screen && screen->depth() <= 8)
            TJPEGImage::SetDefaultPixelFormat(jf8Bit);
    }
}

QByteArray ReadWholeFile(const QString &path)
{
    // Read-only: a picture is never written, and a file the user may only
    // read is still shown.
    FileContents file = ReadCappedFile(path, MaxPictureFileBytes);
    switch (file.state) {
    case FileState::Read:
        return std::move(file.bytes);
    case FileState::TooBig:
        throw EOutOfMemory(QStringLiteral("Out of memory: the file %1 is larger than 1 GiB").arg(path));
    case FileState::ReadFailed:
        throw EReadError();
    case FileState::Missing:
    case FileState::CannotOpen:
        break;
    }
    // A missing file and one that cannot be opened both end here, with the same error.
    throw EFOpenError(path);
}

} // namespace kelmora
