// The graphics objects a metafile creates and selects: pens, brushes, fonts,
// and the kinds a play only has to keep a table slot for (palettes, regions,
// everything unknown). Sizes are in logical units of the metafile.
#pragma once

#include <QColor>
#include <QImage>
#include <QPainterPath>
#include <QString>
#include <variant>
#include <vector>

namespace kelmora::metafile {

// Pen styles and flags (low bits: style; 0x0F00: end cap; 0xF000: join).
enum : quint32 {
    PS_SOLID = 0,
    PS_DASH = 1,
    PS_DOT = 2,
    PS_DASHDOT = 3,
    PS_DASHDOTDOT = 4,
    PS_NULL = 5,
    PS_INSIDEFRAME = 6,
    PS_USERSTYLE = 7,
    PS_ALTERNATE = 8,
    PS_STYLE_MASK = 0x0F,
    PS_ENDCAP_SQUARE = 0x100,
    PS_ENDCAP_FLAT = 0x200,
    PS_ENDCAP_MASK = 0xF00,
    PS_JOIN_BEVEL = 0x1000,
    PS_JOIN_MITER = 0x2000,
    PS_JOIN_MASK = 0xF000,
    PS_GEOMETRIC = 0x10000,
};

enum : quint32 { BS_SOLID = 0, BS_NULL = 1, BS_HATCHED = 2, BS_PATTERN = 3, BS_DIBPATTERN = 5, BS_DIBPATTERNPT = 6 };

struct TGdiPen {
    quint32 Style = PS_SOLID;
    double Width = 0; // logical units; 0 is one device pixel
    QColor Color = Qt::black;
    bool Extended = false; // made by an extended-pen record: caps, joins, geometric dashes
    std::vector<double> UserDashes; // PS_USERSTYLE, logical units
};

struct TGdiBrush {
    quint32 Style = BS_SOLID;
    QColor Color = Qt::white;
    quint32 Hatch = 0;
    QImage Pattern; // BS_DIBPATTERN / BS_PATTERN
};

struct TGdiFont {
    qint32 Height = 0;
    qint32 Width = 0;
    qint32 Escapement = 0; // tenths of a degree, counter-clockwise
    qint32 Weight = 400;
    bool Italic = false;
    bool Underline = false;
    bool StrikeOut = false;
    quint8 CharSet = 1; // DEFAULT_CHARSET
    quint8 PitchAndFamily = 0;
    QString FaceName;
};

// A region object, kept in logical units.
struct TGdiRegion {
    QPainterPath Path;
};

// A slot that holds an object the player does not draw with (a palette, a
// colour space, an object of an unknown kind); it still occupies its slot.
struct TGdiOther { };

using TGdiObject = std::variant<std::monostate, TGdiPen, TGdiBrush, TGdiFont, TGdiRegion, TGdiOther>;

// A COLORREF (0x00BBGGRR).
inline QColor ColorFromRef(quint32 ref)
{
    return QColor(int(ref & 0xFF), int((ref >> 8) & 0xFF), int((ref >> 16) & 0xFF));
}

// A brush as the brush records describe it (style, colour, hatch); a style
// without a pattern that the player does not draw is drawn solid.
TGdiBrush LogBrush(quint32 style, const QColor &color, quint32 hatch);
// A brush of the pattern records, with their decoded bitmap as its pattern
// (a null image when it could not be decoded).
TGdiBrush PatternBrush(const QImage &pattern);

// The stock object with the given index (the index without its 0x80000000
// flag); monostate for an index that names no stock object.
TGdiObject StockObject(quint32 index);

} // namespace kelmora::metafile
