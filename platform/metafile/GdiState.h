// The state of a device context while a metafile plays: mapping, selected
// objects, colours and modes, current position and clip. A saved state is a
// copy of this (objects are copied by value, which is what selecting them into
// a context means for a player: deleting a selected object changes nothing).
#pragma once

#include "platform/metafile/GdiClip.h"
#include "platform/metafile/GdiObjects.h"

#include <QPointF>
#include <QSizeF>
#include <QTransform>

namespace kelmora::metafile {

enum : int {
    MM_TEXT = 1,
    MM_LOMETRIC = 2,
    MM_HIMETRIC = 3,
    MM_LOENGLISH = 4,
    MM_HIENGLISH = 5,
    MM_TWIPS = 6,
    MM_ISOTROPIC = 7,
    MM_ANISOTROPIC = 8,
};
enum : int { TRANSPARENT = 1, OPAQUE = 2 };
enum : int { ALTERNATE = 1, WINDING = 2 };
enum : int { R2_COPYPEN = 13 };
enum : int { HALFTONE = 4 };
enum : quint32 {
    TA_UPDATECP = 1,
    TA_RIGHT = 2,
    TA_CENTER = 6,
    TA_HORZ_MASK = 6,
    TA_BOTTOM = 8,
    TA_BASELINE = 24,
    TA_VERT_MASK = 24,
};

struct TDcState {
    int MapMode = MM_TEXT;
    QPointF WindowOrg{0, 0};
    QSizeF WindowExt{1, 1};
    QPointF ViewportOrg{0, 0};
    QSizeF ViewportExt{1, 1};
    QTransform World;

    TGdiPen Pen;
    TGdiBrush Brush;
    TGdiFont Font;

    QColor TextColor = Qt::black;
    QColor BkColor = Qt::white;
    int BkMode = OPAQUE;
    quint32 TextAlign = 0;
    int PolyFillMode = ALTERNATE;
    int Rop2 = R2_COPYPEN;
    int StretchMode = 1;
    double MiterLimit = 10;
    bool ArcClockwise = false;

    QPointF CurrentPos; // target coordinates
    TGdiClip Clip;
};

// Logical to reference-device coordinates by the state's mapping mode
// (window and viewport), not counting the world transform.
QTransform PageTransform(const TDcState &state, const QSizeF &pixelsPerMm);

// An extent a mapping can divide by: finite and not zero.
bool UsableExtent(const QSizeF &extent);
// A transform whose every element is finite.
bool UsableTransform(const QTransform &t);

// Changes the mapping mode the way the system does: the fixed modes set their
// own extents; switching to a scalable mode keeps the extents in force.
void SetMapMode(TDcState &state, int mode, const QSizeF &pixelsPerMm);

} // namespace kelmora::metafile
