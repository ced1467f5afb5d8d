// Plays the records of an enhanced metafile onto a canvas.
#pragma once

#include "platform/metafile/MetafileHeader.h"

#include <QByteArray>
#include <QRectF>

class QPainter;

namespace kelmora::metafile {

// Plays data (a whole EMF, as ReadMetafileInfo described it) so that its
// frame fills target. Unknown records are skipped; a malformed record is
// skipped, or ends the play where its size makes the next one unreachable.
void PlayEmf(const QByteArray &data, const TMetafileInfo &info, QPainter &painter, const QRectF &target);

} // namespace kelmora::metafile
