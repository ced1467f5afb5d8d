/*
 * Turns the mapping fields of a TDcState into a logical-to-device transform and switches mapping
 * modes. scaleOf is the shared core: PageTransform joins its scale with the two origins, and
 * SetMapMode stores its result as extents when a scalable mode follows a fixed one.
 */
#include "platform/metafile/GdiState.h"

#include <cmath>

namespace kelmora::metafile {

namespace {

// Millimetres per logical unit of the fixed modes; 0 for the others.
double millimetresPerUnit(int mode)
{
    switch (mode) {
    case MM_LOMETRIC:
        return 0.1;
    case MM_HIMETRIC:
        return 0.01;
    case MM_LOENGLISH:
        return 0.254;
    case MM_HIENGLISH:
        return 0.0254;
    case MM_TWIPS:
        return 25.4 / 1440.0;
    default:
        return 0;
    }
}

// Device units per logical unit along each axis.
QSizeF scaleOf(const TDcState &s, const QSizeF &pixelsPerMm)
{
    if (s.MapMode == MM_TEXT)
        return {1, 1};
    // Logical y grows upwards in these modes, hence the minus: at 4 pixels per mm, MM_LOMETRIC
    // gives 0.4 and -0.4.
    if (const double mm = millimetresPerUnit(s.MapMode))
        return {mm * pixelsPerMm.width(), -mm * pixelsPerMm.height()};
    double sx = s.ViewportExt.width() / s.WindowExt.width();
    double sy = s.ViewportExt.height() / s.WindowExt.height();
    if (s.MapMode == MM_ISOTROPIC) {
        // The smaller magnitude serves both axes, but each keeps its sign: 2 and -3 become 2 and
        // -2.
        const double m = std::min(std::fabs(sx), std::fabs(sy));
        sx = std::copysign(m, sx);
        sy = std::copysign(m, sy);
    }
    return {sx, sy};
}

} // namespace

bool UsableExtent(const QSizeF &e)
{
    return std::isfinite(e.width()) && std::isfinite(e.height()) && e.width() != 0 && e.height() != 0;
}

bool UsableTransform(const QTransform &t)
{
    for (double v : {t.m11(), t.m12(), t.m13(), t.m21(), t.m22(), t.m23(), t.m31(), t.m32(), t.m33()})
        if (!std::isfinite(v))
            return false;
    return true;
}

QTransform PageTransform(const TDcState &s, const QSizeF &pixelsPerMm)
{
    const QSizeF k = scaleOf(s, pixelsPerMm);
    // The window origin lands on the viewport origin: with scale 2 and origins 10 and 5, the
    // offset is -15 and 10 maps to 5.
    return QTransform(k.width(), 0, 0, k.height(), s.ViewportOrg.x() - s.WindowOrg.x() * k.width(),
        s.ViewportOrg.y() - s.WindowOrg.y() * k.height());
}

void SetMapMode(TDcState &s, int mode, const QSizeF &pixelsPerMm)
{
    if (mode < MM_TEXT || mode > MM_ANISOTROPIC || mode == s.MapMode)
        return;
    if (mode == MM_ISOTROPIC || mode == MM_ANISOTROPIC) {
        // Keep the scale of the mode in force as the new extents.
        const QSizeF k = scaleOf(s, pixelsPerMm);
        // A 1 by 1 window makes the later quotient equal k, sign included. k has to be taken
        // before MapMode changes.
        if (s.MapMode != MM_ISOTROPIC && s.MapMode != MM_ANISOTROPIC) {
            s.WindowExt = QSizeF(1, 1);
            s.ViewportExt = k;
        }
    }
    s.MapMode = mode;
}

} // namespace kelmora::metafile
