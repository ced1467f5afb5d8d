/*
 * Decodes icon data at load, where a bad file throws and the old image stays, then paints it
 * unscaled.
 */
#include "platform/picture/Icon.h"

#include "platform/picture/IconFile.h"

#include <QPainter>

namespace kelmora {

void TIcon::LoadFromBytes(const QByteArray &data)
{
    m_image = DecodeIconFile(data, StandardIconSize);
}

void TIcon::Draw(QPainter &painter, const QRect &rect)
{
    painter.drawImage(rect.topLeft(), m_image);
}

} // namespace kelmora
