// A GUI application for fuzz targets that paint: fonts and QPainter on a
// QImage need one. The offscreen platform needs no display.
#pragma once

#include <QGuiApplication>

namespace kelmora::fuzz
{

// The application lives until the process ends and is never destroyed:
// destroying it from a static destructor, after Qt's own statics are gone,
// crashes.
inline void InitializeGuiApplication(const char *programName)
{
    static int argc = 1;
    static char *argv[] = {const_cast<char *>(programName), nullptr};
    qputenv("QT_QPA_PLATFORM", "offscreen");
    if (!QGuiApplication::instance())
        static_cast<void>(new QGuiApplication(argc, argv));
}

} // namespace kelmora::fuzz
