/*
 * Builds pen, brush and font values from record fields or a stock index. Each function starts from
 * a default-constructed struct and overwrites only some fields, so the rest keep the defaults of
 * GdiObjects.h. Nothing here holds state: results go back by value, and StockObject returns them
 * in the TGdiObject variant, whose active alternative tells the kind.
 */
#include "platform/metafile/GdiObjects.h"

namespace kelmora::metafile {

namespace {

TGdiBrush solidBrush(int grey)
{
    TGdiBrush b;
    b.Color = QColor(grey, grey, grey);
    return b;
}

TGdiPen solidPen(QColor c)
{
    TGdiPen p;
    p.Color = c;
    return p;
}

TGdiFont stockFont(const char *face, qint32 height, quint8 pitchAndFamily)
{
    TGdiFont f;
    f.FaceName = QString::fromLatin1(face);
    f.Height = height;
    f.PitchAndFamily = pitchAndFamily;
    return f;
}

} // namespace

TGdiBrush LogBrush(quint32 style, const QColor &color, quint32 hatch)
{
    TGdiBrush brush;
    brush.Style = style;
    brush.Color = color;
    brush.Hatch = hatch;
    // The pattern styles also turn solid, as no bitmap comes in here: style 3 becomes 0 and keeps
    // its colour.
    if (brush.Style != BS_SOLID && brush.Style != BS_NULL && brush.Style != BS_HATCHED)
        brush.Style = BS_SOLID;
    return brush;
}

TGdiBrush PatternBrush(const QImage &pattern)
{
    TGdiBrush brush;
    brush.Style = BS_DIBPATTERN;
    brush.Pattern = pattern;
    brush.Color = Qt::black;
    return brush;
}

TGdiObject StockObject(quint32 index)
{
    switch (index) {
    case 0: // WHITE_BRUSH
        return solidBrush(255);
    case 1: // LTGRAY_BRUSH
        return solidBrush(192);
    case 2: // GRAY_BRUSH
        return solidBrush(128);
    case 3: // DKGRAY_BRUSH
        return solidBrush(64);
    case 4: // BLACK_BRUSH
        return solidBrush(0);
    case 5: { // NULL_BRUSH
        TGdiBrush b;
        b.Style = BS_NULL;
        return b;
    }
    case 6: // WHITE_PEN
        return solidPen(Qt::white);
    case 7: // BLACK_PEN
        return solidPen(Qt::black);
    case 8: { // NULL_PEN
        TGdiPen p;
        p.Style = PS_NULL;
        return p;
    }
    case 10: // OEM_FIXED_FONT
    case 11: // ANSI_FIXED_FONT
    case 16: // SYSTEM_FIXED_FONT
        // The high nibble 0x30 gives a monospace hint when the font is realised; 0x20 gives sans
        // serif.
        return stockFont("Courier New", 16, 0x31);
    case 12: // ANSI_VAR_FONT
    case 13: // SYSTEM_FONT
    case 14: // DEVICE_DEFAULT_FONT
        return stockFont("System", 16, 0x22);
    case 17: // DEFAULT_GUI_FONT
        // Negative, so 11 is the character height, not the cell height.
        return stockFont("MS Shell Dlg", -11, 0x22);
    case 15: // DEFAULT_PALETTE
        return TGdiOther{};
    case 18: // DC_BRUSH
        return solidBrush(255);
    case 19: // DC_PEN
        return solidPen(Qt::black);
    default:
        // Index 9 and everything above 19 end here.
        return std::monostate{};
    }
}

} // namespace kelmora::metafile
