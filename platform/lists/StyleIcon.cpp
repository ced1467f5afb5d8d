#include "platform/lists/StyleIcon.h"

#include <QApplication>
#include <QImageReader>
#include <QPixmap>

namespace kelmora {

namespace {

// Fusion, built into Qt, with no icon theme draws its standard icons from
// Qt's own resources, all PNG files.
bool iconsAreQtResources(const QStyle *style)
{
    return style->name() == QLatin1String("fusion") && QIcon::themeName().isEmpty();
}

} // namespace

QIcon StyleIcon(const QStyle *style, QStyle::StandardPixmap which)
{
    const char *file = nullptr;
    switch (which) {
    case QStyle::SP_DriveHDIcon:
        file = "harddrive-16.png";
        break;
    case QStyle::SP_DirOpenIcon:
        file = "diropen-16.png";
        break;
    case QStyle::SP_DirClosedIcon:
        file = "dirclosed-16.png";
        break;
    default:
        break;
    }
    if (file && iconsAreQtResources(style)) {
        QImageReader reader(QStringLiteral(":/qt-project.org/styles/commonstyle/images/") + QLatin1String(file), "png");
        reader.setAutoDetectImageFormat(false);
        const QImage image = reader.read();
        if (!image.isNull())
            return QIcon(QPixmap::fromImage(image));
    }
    return style->standardIcon(which);
}

TStylePicturesWithoutPlugins::TStylePicturesWithoutPlugins()
{
    // The style first, so that it is never looked for among the plugins here.
    if (!iconsAreQtResources(QApplication::style()))
        return;
    m_paths = QCoreApplication::libraryPaths();
    QCoreApplication::setLibraryPaths({});
    m_active = true;
}

TStylePicturesWithoutPlugins::~TStylePicturesWithoutPlugins()
{
    // Setting the folders again makes every plugin loader look into them.
    if (m_active)
        QCoreApplication::setLibraryPaths(m_paths);
}

} // namespace kelmora
