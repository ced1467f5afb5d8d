// Placeholder: replaced by the picture component.
#include "platform/picture/Picture.h"

#include <QStringList>

namespace kelmora {

namespace {
std::vector<TFileFormat> &formats()
{
    static std::vector<TFileFormat> f;
    return f;
}
} // namespace

TPicture::TPicture() = default;
TPicture::~TPicture() = default;

void TPicture::RegisterFileFormat(const QString &extension, const QString &description,
                                  std::function<std::unique_ptr<TGraphic>()> make)
{
    formats().push_back({extension, description, std::move(make)});
}

const std::vector<TFileFormat> &TPicture::FileFormats() { return formats(); }

QString TPicture::FileMask()
{
    QStringList pieces;
    for (auto it = formats().rbegin(); it != formats().rend(); ++it)
        pieces << QStringLiteral("*.") + it->Extension;
    return pieces.join(QLatin1Char(';'));
}

void TPicture::LoadFromFile(const QString &) {}
void TPicture::Clear() { m_graphic.reset(); }
int TPicture::Width() const { return m_graphic ? m_graphic->Width() : 0; }
int TPicture::Height() const { return m_graphic ? m_graphic->Height() : 0; }

void RegisterStandardPictureKinds()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    for (const char *ext : {"wmf", "emf", "ico", "bmp", "jpeg", "jpg"})
        TPicture::RegisterFileFormat(QString::fromLatin1(ext), QString(), nullptr);
}

QByteArray ReadWholeFile(const QString &) { return {}; }

} // namespace kelmora
