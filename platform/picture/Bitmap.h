// The bitmap picture kind (".bmp"): decoded whole at load, drawn stretched.
#pragma once

#include "platform/picture/Picture.h"

#include <QImage>

namespace kelmora {

class TBitmap : public TGraphic {
public:
    void LoadFromBytes(const QByteArray &data) override;
    int Width() const override { return m_image.width(); }
    int Height() const override { return m_image.height(); }
    void Draw(QPainter &painter, const QRect &rect) override;
    // The decoded pixels; null for the empty bitmap of a zero-byte file.
    const QImage &Image() const { return m_image; }

private:
    QImage m_image;
};

} // namespace kelmora
