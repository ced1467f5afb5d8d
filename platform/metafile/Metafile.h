// The metafile kind of the picture component: enhanced metafiles (EMF) and
// placeable Windows metafiles (WMF), told apart by content. The file's bytes
// are kept; each Draw plays its records so that the picture fills the
// rectangle it is given. Sizes and errors: MetafileHeader.h.
#pragma once

#include "platform/metafile/MetafileHeader.h"
#include "platform/picture/Picture.h"

#include <memory>

namespace kelmora {

class TMetafile : public TGraphic {
public:
    // Throws EInvalidGraphic "Metafile is not valid" or EReadError "Stream
    // read error"; on failure the metafile keeps what it held before.
    void LoadFromBytes(const QByteArray &data) override;
    int Width() const override { return m_loaded ? m_info.Width : 0; }
    int Height() const override { return m_loaded ? m_info.Height : 0; }
    // Plays the records into rect (stretched to it); nothing for an empty
    // rect or a picture without extent.
    void Draw(QPainter &painter, const QRect &rect) override;

    bool IsEnhanced() const { return m_loaded && m_info.Kind == metafile::TMetafileKind::Enhanced; }

private:
    QByteArray m_data;
    metafile::TMetafileInfo m_info;
    bool m_loaded = false;
};

} // namespace kelmora
