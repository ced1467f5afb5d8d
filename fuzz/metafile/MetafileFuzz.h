// What both metafile fuzz targets do with an input: load it and, if it
// loaded, play it into an image of the picture area's size, as the program
// would: a play that takes too long there is a finding as much as a crash.
#pragma once

#include "platform/Errors.h"
#include "platform/metafile/Metafile.h"

#include <QByteArray>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <cstdint>

namespace kelmora::fuzz
{

// Fonts and the painter need a GUI application; the offscreen platform
// needs no display. The application lives until the process ends and is
// never destroyed: destroying it from a static destructor, after Qt's own
// statics are gone, crashes.
inline void InitializeGui()
{
    static int argc = 1;
    static char name[] = "fuzz_metafile";
    static char *argv[] = {name, nullptr};
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // Qt's warnings about the odd fonts random face names find only slow
    // the run down.
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &) {});
    if (!QGuiApplication::instance())
        static_cast<void>(new QGuiApplication(argc, argv));
}

inline void LoadAndDraw(const QByteArray &bytes)
{
    TMetafile mf;
    try {
        mf.LoadFromBytes(bytes);
    } catch (const Exception &) {
        return;
    }
    QImage image(625, 432, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    mf.Draw(painter, image.rect());
}

} // namespace kelmora::fuzz
