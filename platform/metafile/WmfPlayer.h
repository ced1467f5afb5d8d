// Plays the records of a placeable Windows metafile onto a canvas.
#pragma once

#include "platform/metafile/MetafileHeader.h"

#include <QByteArray>
#include <QRectF>

class QPainter;

namespace kelmora::metafile {

// Plays data (a whole placeable WMF, as ReadMetafileInfo described it) so that
// its bounding box fills target. The play starts in the anisotropic mapping
// mode with the box as window and viewport, as a placeable metafile is played
// into a picture of its size; the records' window then maps onto the box.
//
// Object table: every record that creates an object, including kinds that are
// not drawn with (palettes, regions, bitmaps), takes the lowest free slot of
// the table whose size the header gives; a creation that finds no free slot
// is lost.
void PlayWmf(const QByteArray &data, const TMetafileInfo &info, QPainter &painter, const QRectF &target);

} // namespace kelmora::metafile
