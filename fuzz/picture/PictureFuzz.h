// What the picture fuzz targets do with an input: load it as the picture
// component would load a file of its kind and, if it loaded, draw it into a
// small image as the picture area would. Failures the component reports
// (exceptions of ours) are expected; anything else is a finding.
#pragma once

#include "../common/GuiFuzz.h"
#include "platform/Errors.h"
#include "platform/picture/Animation.h"
#include "platform/picture/Picture.h"

#include <QByteArray>
#include <QImage>
#include <QPainter>
#include <cstdint>
#include <functional>

namespace kelmora::fuzz {

// Pictures above this many pixels are loaded but not drawn, as libjpeg-turbo's
// own fuzzers refuse them: decoding them shows nothing new and takes the time
// of thousands of smaller inputs.
constexpr int64_t kMaxFuzzPixels = 4 * 1024 * 1024;

inline QByteArray InputBytes(const uint8_t *data, size_t size)
{
    return QByteArray(reinterpret_cast<const char *>(data), qsizetype(size));
}

inline void LoadAndDraw(TGraphic &graphic, const QByteArray &bytes)
{
    try {
        graphic.LoadFromBytes(bytes);
    } catch (const Exception &) {
        return;
    }
    if (int64_t(graphic.Width()) * graphic.Height() > kMaxFuzzPixels)
        return;
    QImage image(64, 48, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    try {
        graphic.Draw(painter, image.rect());
        // A second draw must give the same outcome without decoding again.
        graphic.Draw(painter, QRect(3, 2, 17, 40));
    } catch (const Exception &) { }
}

// Steps through a few frames of an animation that loaded and drew.
inline void PlayFrames(TGraphic &graphic, TAnimation &animation)
{
    if (int64_t(graphic.Width()) * graphic.Height() > kMaxFuzzPixels)
        return;
    try {
        if (!animation.IsAnimated())
            return;
        QImage image(16, 16, QImage::Format_RGB32);
        QPainter painter(&image);
        for (int i = 0; i < 4 && animation.NextFrame(); ++i) {
            static_cast<void>(animation.FrameDelay());
            graphic.Draw(painter, image.rect());
        }
    } catch (const Exception &) { }
}

} // namespace kelmora::fuzz
