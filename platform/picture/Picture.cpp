#include "platform/picture/Picture.h"

#include "platform/FileIO.h"
#include "platform/picture/Bitmap.h"
#include "platform/picture/Icon.h"
#include "platform/picture/Jpeg.h"
#include "platform/picture/MetafileKind.h"
#include "platform/picture/PhotoKinds.h"
#include "platform/picture/PictureLimits.h"

#include <QGuiApplication>
#include <QScreen>
#include <QStringList>
#include <cerrno>
#include <fcntl.h>
#include <new>
#include <sys/stat.h>

namespace kelmora {

namespace {
std::vector<TFileFormat> &formats()
{
    static std::vector<TFileFormat> f;
    return f;
}

const TFileFormat *findFormat(const QString &extension)
{
    for (const TFileFormat &f : formats())
        if (f.Extension.compare(extension, Qt::CaseInsensitive) == 0)
            return &f;
    return nullptr;
}

// Closes the descriptor on every way out of ReadWholeFile.
struct FdGuard {
    int fd;
    ~FdGuard()
    {
        if (fd >= 0)
            Syscalls().close(fd);
    }
};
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
    for (auto it = formats().rbegin(); it != formats().rend(); ++it)
        pieces << QStringLiteral("*.") + it->Extension;
    return pieces.join(QLatin1Char(';'));
}

void TPicture::LoadFromFile(const QString &path)
{
    // The extension of the file name; a name without "." has none.
    const QString extension = ExtractFileExt(path);
    const TFileFormat *format = findFormat(extension);
    if (!format || !format->Make)
        throw EInvalidGraphic(QStringLiteral("Unknown picture file extension (.%1)").arg(extension));
    std::unique_ptr<TGraphic> graphic = format->Make();
    try {
        graphic->LoadFromBytes(ReadWholeFile(path));
    } catch (const std::bad_alloc &) {
        throw EOutOfMemory();
    }
    m_graphic = std::move(graphic);
    m_drawFailureReported = false;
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
        if (const QScreen *screen = QGuiApplication::primaryScreen(); screen && screen->depth() <= 8)
            TJPEGImage::SetDefaultPixelFormat(jf8Bit);
    }
}

QByteArray ReadWholeFile(const QString &path)
{
    // Read-only: a picture is never written, and a file the user may only
    // read is still shown.
    FdGuard file{-1};
    if (!path.isEmpty()) {
        do {
            file.fd = Syscalls().open(NativePath(path).constData(), O_RDONLY | O_CLOEXEC, 0);
        } while (file.fd < 0 && errno == EINTR);
    }
    struct stat st;
    if (file.fd < 0 || ::fstat(file.fd, &st) != 0 || S_ISDIR(st.st_mode))
        throw EFOpenError(path);
    if (st.st_size > MaxPictureFileBytes)
        throw EOutOfMemory(QStringLiteral("Out of memory: the file %1 is larger than 1 GiB").arg(path));

    QByteArray data;
    try {
        data.resize(qsizetype(st.st_size));
    } catch (const std::bad_alloc &) {
        throw EOutOfMemory();
    }
    qsizetype got = 0;
    while (got < data.size()) {
        const ssize_t n = Syscalls().read(file.fd, data.data() + got, size_t(data.size() - got));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            throw EReadError();
        if (n == 0)
            break; // the file shrank while it was read: keep what is there
        got += n;
    }
    data.resize(got);
    return data;
}

} // namespace kelmora
