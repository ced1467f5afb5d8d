// The icon picture kind (".ico"): always the standard icon size, drawn at
// that size at the top-left corner of the rectangle it is given, never scaled
// to the rectangle.
#pragma once

#include "platform/picture/Picture.h"

#include <QImage>

namespace kelmora {

class TIcon : public TGraphic {
public:
    void LoadFromBytes(const QByteArray &data) override;
    int Width() const override { return StandardIconSize; }
    int Height() const override { return StandardIconSize; }
    void Draw(QPainter &painter, const QRect &rect) override;
    // The image shown, StandardIconSize square.
    const QImage &Image() const { return m_image; }

private:
    QImage m_image;
};

} // namespace kelmora
