// The style's standard icons that the lists show, read without waking Qt's
// image-format plugins.
#pragma once

#include <QIcon>
#include <QStringList>
#include <QStyle>

namespace kelmora {

// The same icon as style->standardIcon(which). Where the style draws it from
// Qt's own resources (Fusion with no icon theme, or with one that lacks the
// icon), the resource is read as the PNG it is: a file read by name makes
// QImageReader first load every image-format plugin, and the libraries each
// links, to ask whether it reads a ".png", before the first window is painted.
QIcon StyleIcon(const QStyle *style, QStyle::StandardPixmap which);

// While it lives, Qt finds no plugin that it has not looked up before, so
// that the widgets built meanwhile read the style's icons (a menu bar reads
// its extension button's at once) with Qt's own PNG reader. It acts only
// where those icons are Qt's own resources or the icon theme's, looked up
// then and read when painted (the application's style is Fusion); plugins
// Qt has found before stay found. Once it ends the plugins are found again,
// each loaded at its first picture.
class TStylePicturesWithoutPlugins {
public:
    TStylePicturesWithoutPlugins();
    ~TStylePicturesWithoutPlugins();
    TStylePicturesWithoutPlugins(const TStylePicturesWithoutPlugins &) = delete;
    TStylePicturesWithoutPlugins &operator=(const TStylePicturesWithoutPlugins &) = delete;

private:
    QStringList m_paths;
    bool m_active = false;
};

} // namespace kelmora
