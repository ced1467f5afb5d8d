/*
 * Decodes a bitmap file at load and stretches it when drawn; a load that throws keeps the previous
 * image.
 */
#include "platform/picture/Bitmap.h"

#include "platform/picture/BitmapFile.h"
#include "platform/picture/StretchDraw.h"

namespace kelmora {

void TBitmap::LoadFromBytes(const QByteArray &data)
{
    m_image = DecodeBitmapFile(data);
}

void TBitmap::Draw(QPainter &painter, const QRect &rect)
{
    StretchDraw(painter, rect, m_image);
}

} // namespace kelmora
