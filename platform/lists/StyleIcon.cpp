#include "platform/lists/StyleIcon.h"

#include <QApplication>
#include <QGuiApplication>
#include <QImageReader>
#include <QPixmap>

namespace kelmora {

namespace {

// Whether the style asks the desktop's icon theme before its own resources.
bool styleAsksTheIconTheme()
{
    return QGuiApplication::desktopSettingsAware() && !QIcon::themeName().isEmpty();
}

} // namespace

QIcon StyleIcon(const QStyle *style, QStyle::StandardPixmap which)
{
    // Each icon's file among Qt's resources, and its name in an icon theme.
    const char *file = nullptr;
    const char *themed = nullptr;
    switch (which) {
    case QStyle::SP_DriveHDIcon:
        file = "harddrive-16.png";
        themed = "drive-harddisk";
        break;
    case QStyle::SP_DirOpenIcon:
        file = "diropen-16.png";
        themed = "folder-open";
        break;
    case QStyle::SP_DirClosedIcon:
        file = "dirclosed-16.png";
        themed = "folder";
        break;
    default:
        break;
    }
    // Fusion, built into Qt, draws these from Qt's own resources, all PNG
    // files, unless the icon theme has them.
    if (!file || style->name() != QLatin1String("fusion"))
        return style->standardIcon(which);
    // With an icon theme Fusion shows the theme's icon where the theme has
    // one, and its own resource where it has not (a bare X session's hicolor
    // has none of these): the same test here, then the same resource read
    // without the plugins.
    if (styleAsksTheIconTheme() && !QIcon::fromTheme(QLatin1String(themed)).isNull())
        return style->standardIcon(which);
    QImageReader reader(QStringLiteral(":/qt-project.org/styles/commonstyle/images/") + QLatin1String(file), "png");
    reader.setAutoDetectImageFormat(false);
    const QImage image = reader.read();
    if (!image.isNull())
        return QIcon(QPixmap::fromImage(image));
    return style->standardIcon(which);
}

TStylePicturesWithoutPlugins::TStylePicturesWithoutPlugins()
{
    // The style first, so that it is never looked for among the plugins here;
    // and Qt's icon loader, which learns once, at its first use, whether an
    // icon-engine plugin reads SVG icons: asked now, while the plugins can be
    // found, so that a theme's SVG icons stay shown.
    if (QApplication::style()->name() != QLatin1String("fusion"))
        return;
    QIcon::themeName();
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
