/*
 * Keeps a metafile's bytes with its parsed header and replays them on each draw through the player
 * for its kind.
 */
#include "platform/metafile/Metafile.h"

#include "platform/metafile/EmfPlayer.h"
#include "platform/metafile/WmfPlayer.h"
#include "platform/picture/MetafileKind.h"

#include <QPainter>

namespace kelmora {

void TMetafile::LoadFromBytes(const QByteArray &data)
{
    // Parsed into a local first, because this can throw and the members must then still describe
    // the earlier picture.
    const metafile::TMetafileInfo info = metafile::ReadMetafileInfo(data);
    m_data = data;
    m_info = info;
    m_loaded = true;
}

void TMetafile::Draw(QPainter &painter, const QRect &rect)
{
    // Mirrored pictures have negative frame sizes, so only zero is refused.
    if (!m_loaded || rect.isEmpty() || m_info.DeviceFrame.width() == 0 || m_info.DeviceFrame.height() == 0)
        return;
    if (m_info.Kind == metafile::TMetafileKind::Enhanced)
        metafile::PlayEmf(m_data, m_info, painter, QRectF(rect));
    else
        metafile::PlayWmf(m_data, m_info, painter, QRectF(rect));
}

std::unique_ptr<TGraphic> MakeMetafile()
{
    return std::make_unique<TMetafile>();
}

} // namespace kelmora
