// Small metafiles whose records ask the painter for far more work than any
// picture area can show: extreme pens, dash styles, mappings, transforms,
// point counts and regions. Played by the watchdog test and the benchmark.
#pragma once

#include "MetafileBuilder.h"
#include "platform/metafile/RecordTypes.h"

#include <QString>
#include <functional>
#include <vector>

namespace kelmora::test {

// Builds EMF files in memory, each paired with a name that tells the case. HostileMetafiles()
// gives every case a fresh TEmfBuilder and a function that appends its records. Their order
// matters, because a record acts on the state left by earlier ones: mapping or clip first, then
// pen, brush or font, then the drawing. Slot 1 holds the pen, slot 2 the brush and slot 3 the
// font. Payloads that are long or of mixed field sizes come ready-made from helpers and go in
// through AddRaw().
struct THostileMetafile {
    QString Name;
    QByteArray Bytes;
};

namespace hostile {

using namespace kelmora::metafile;

constexpr quint32 PS_USERSTYLE = 7, PS_GEOMETRIC = 0x10000, PS_DASH = 1;
// The largest signed 32-bit value, held in 64 bits. Its negative, which Draw() also uses, still
// fits a 32-bit field.
constexpr qint64 Huge = 0x7FFFFFFF;

// A geometric pen of the given width in slot 1, dashed by entries (user
// style) or solid when there are none, and a solid brush in slot 2.
inline void SelectPen(TEmfBuilder &b, quint32 width, const std::vector<quint32> &entries)
{
    QByteArray pen;
    PutU32(pen, 1); // slot
    for (int i = 0; i < 4; ++i)
        PutU32(pen, 0); // no bitmap
    // With entries the style is 0x10000 | 7 = 0x10007; without them it is 0x10000, a solid line.
    PutU32(pen, PS_GEOMETRIC | (entries.empty() ? 0 : PS_USERSTYLE));
    PutU32(pen, width);
    PutU32(pen, 0); // BS_SOLID
    PutU32(pen, 0x0000FF); // red
    PutU32(pen, 0);
    // This count must equal the number of entries written after it, since a reader takes the dash
    // lengths from it.
    PutU32(pen, quint32(entries.size()));
    for (quint32 e : entries)
        PutU32(pen, e);
    b.AddRaw(EMR_EXTCREATEPEN, pen);
    // Creating an object does not select it; without this record the drawing would go on with the
    // previous pen.
    b.Add(EMR_SELECTOBJECT, {1});
    b.Add(EMR_CREATEBRUSHINDIRECT, {2, 0, 0x00FF00, 0});
    b.Add(EMR_SELECTOBJECT, {2});
}

// Window extent over viewport extent: logical units per device pixel.
inline void Map(TEmfBuilder &b, qint64 window, qint64 viewport)
{
    // The mode comes first because the extents have no effect in a fixed mode such as the default
    // MM_TEXT.
    b.Add(EMR_SETMAPMODE, {8}); // MM_ANISOTROPIC
    b.Add(EMR_SETWINDOWEXTEX, {window, window});
    b.Add(EMR_SETVIEWPORTEXTEX, {viewport, viewport});
}

// Lines, a rectangle, an ellipse and a stroked path reaching from the origin
// across what the mapping makes of the logical range.
inline void Draw(TEmfBuilder &b, qint64 far)
{
    b.Add(EMR_MOVETOEX, {-far, -far});
    b.Add(EMR_LINETO, {far, far});
    b.Add(EMR_LINETO, {far, -far});
    b.Add(EMR_RECTANGLE, {-far, -far, far, far});
    b.Add(EMR_ELLIPSE, {-far, -far, far, far});
    b.Add(EMR_BEGINPATH, {});
    b.Add(EMR_MOVETOEX, {-far, 0});
    b.Add(EMR_LINETO, {far, 3});
    b.Add(EMR_LINETO, {0, far});
    b.Add(EMR_ENDPATH, {});
    b.Add(EMR_STROKEPATH, {0, 0, 0, 0});
    // Stroking uses up the path, so the filled one has to be begun anew.
    b.Add(EMR_BEGINPATH, {});
    b.Add(EMR_MOVETOEX, {1, 1});
    b.Add(EMR_LINETO, {far, 1});
    // The triangle is left open, and filling closes it. With far = 1 its three points coincide at
    // (1, 1), which gives a path of no length.
    b.Add(EMR_LINETO, {far, far});
    b.Add(EMR_ENDPATH, {});
    b.Add(EMR_STROKEANDFILLPATH, {0, 0, 0, 0});
}

inline QByteArray PolyRecord(qint64 points, qint64 span)
{
    QByteArray p;
    for (int i = 0; i < 4; ++i)
        PutU32(p, 0);
    PutU32(p, quint32(points));
    for (qint64 i = 0; i < points; ++i) {
        // A zigzag over the whole span, so no two points coincide.
        PutU16(p, quint16(qint16((i * 7919) % span)));
        // y jumps between 0 and span - 1, so each line crosses the full height. With span 625 the
        // points start (0, 0), (419, 624), (213, 0). A span above 32768 would overflow the signed
        // 16-bit coordinates.
        PutU16(p, quint16(qint16((i % 2) ? span - 1 : 0)));
    }
    return p;
}

inline QByteArray ClipRegion(qint64 rects)
{
    QByteArray p;
    // The region data is a 32-byte header and 16 bytes for each rectangle, so 100000 rectangles
    // make 1600032 bytes.
    PutU32(p, quint32(32 + 16 * rects)); // cbRgnData
    PutU32(p, 5); // RGN_COPY
    PutU32(p, 32);
    PutU32(p, 1);
    PutU32(p, quint32(rects));
    PutU32(p, quint32(16 * rects));
    for (int v : {0, 0, 625, 432})
        PutU32(p, quint32(v));
    for (qint64 i = 0; i < rects; ++i)
        for (qint64 v : {i % 625, i % 432, i % 625 + 1, i % 432 + 1})
            PutU32(p, quint32(v));
    return p;
}

inline QByteArray TextRecord(int chars)
{
    QByteArray p;
    for (int v : {0, 0, 0, 0})
        PutU32(p, quint32(v));
    PutU32(p, 1); // GM_COMPATIBLE
    PutU32(p, FloatBits(1));
    PutU32(p, FloatBits(1));
    PutU32(p, 0); // reference
    PutU32(p, 0);
    PutU32(p, quint32(chars));
    // The offset counts from the start of the record: 8 bytes of type and size, then 68 bytes of
    // fixed fields, so the string begins at 76.
    PutU32(p, 76); // string offset
    PutU32(p, 0); // options
    for (int v : {0, 0, 0, 0})
        PutU32(p, quint32(v));
    PutU32(p, 0); // no advances
    for (int i = 0; i < chars; ++i)
        PutU16(p, quint16('W'));
    return p;
}

inline QByteArray FontRecord(qint32 height)
{
    QByteArray p;
    PutU32(p, 3); // slot
    // A negative height asks for the height of the characters, without the extra space of the
    // line.
    PutU32(p, quint32(height));
    for (int i = 0; i < 6; ++i)
        PutU32(p, 0);
    for (char c : QByteArray("Sans"))
        PutU16(p, quint16(uchar(c)));
    // The loop above does not copy the name's closing zero; this padding supplies it.
    while (p.size() < 92)
        PutU16(p, 0);
    return p;
}

} // namespace hostile

// An EMF whose header's byte count is set to its length (what the fuzz
// target does with every input), so that its records are all played.
inline QByteArray WithWholeByteCount(QByteArray bytes)
{
    // The signature is at byte 40 and the count at byte 48 of an 88-byte header. Shorter or other
    // input is returned unchanged, so SetU32() never writes past the end.
    if (bytes.size() >= 88 && bytes.mid(40, 4) == QByteArray(" EMF"))
        SetU32(bytes, 48, quint32(bytes.size()));
    return bytes;
}

// Every hostile metafile: 625 x 432 pixels in the default mapping.
inline std::vector<THostileMetafile> HostileMetafiles()
{
    using namespace hostile;
    const QSize area(625, 432);
    std::vector<THostileMetafile> files;
    // The function is run at once and not kept, so the callers' lambdas may capture loop variables
    // by reference.
    auto add = [&](const QString &name, const std::function<void(TEmfBuilder &)> &records) {
        TEmfBuilder b(area);
        records(b);
        files.push_back({name, b.Bytes()});
    };
    struct TMapping {
        const char *Name;
        qint64 Window, Viewport, Far;
    };
    // Far is chosen to suit the mapping. 700 reaches past the 625 x 432 picture; with a huge
    // window even Huge shrinks to one pixel; with a huge viewport a single unit already lands 2^31
    // - 1 pixels away.
    const TMapping mappings[] = {
        {"normal", 1, 1, 700},
        {"window huge", Huge, 1, Huge},
        {"viewport huge", 1, Huge, 1},
    };
    for (const TMapping &m : mappings) {
        for (int n = 1; n <= 16; ++n) {
            for (int kind = 0; kind < 3; ++kind) {
                std::vector<quint32> entries;
                for (int i = 0; i < n; ++i)
                    entries.push_back(kind == 0 ? 0 : kind == 1 ? 1 : quint32(i % 2));
                const char *pattern[] = {"zeros", "ones", "zero-one"};
                add(QStringLiteral("%1 entries of %2, %3").arg(n).arg(pattern[kind], m.Name), [&](TEmfBuilder &b) {
                    Map(b, m.Window, m.Viewport);
                    SelectPen(b, 1, entries);
                    Draw(b, m.Far);
                });
            }
        }
        add(QStringLiteral("pen 2^31 wide, %1").arg(m.Name), [&](TEmfBuilder &b) {
            Map(b, m.Window, m.Viewport);
            // 0x80000000 is one more than a signed 32-bit integer can hold, and turns negative if
            // read as one.
            SelectPen(b, 0x80000000u, {});
            Draw(b, m.Far);
        });
        add(QStringLiteral("pen 2^31 wide dashed, %1").arg(m.Name), [&](TEmfBuilder &b) {
            Map(b, m.Window, m.Viewport);
            SelectPen(b, 0x80000000u, {1, 0, 1});
            Draw(b, m.Far);
        });
        add(QStringLiteral("old dashed pen, %1").arg(m.Name), [&](TEmfBuilder &b) {
            Map(b, m.Window, m.Viewport);
            b.Add(EMR_CREATEPEN, {1, PS_DASH, 1, 0, 0xFF});
            b.Add(EMR_SELECTOBJECT, {1});
            Draw(b, m.Far);
        });
    }
    for (qint64 w : {qint64(1), Huge})
        for (qint64 v : {qint64(1), Huge})
            add(QStringLiteral("window %1 viewport %2").arg(w).arg(v), [&](TEmfBuilder &b) {
                // With both extents huge the scale is 1, yet multiplying Huge by the viewport
                // before dividing gives nearly 2^62.
                Map(b, w, v);
                SelectPen(b, 3, {1, 1});
                Draw(b, Huge);
                b.AddRaw(EMR_EXTCREATEFONTINDIRECTW, FontRecord(-12));
                b.Add(EMR_SELECTOBJECT, {3});
                b.AddRaw(EMR_EXTTEXTOUTW, TextRecord(200));
            });
    // Here the world transform does the scaling in place of the mapping: 1e-9 brings Huge down to
    // about 2 pixels, and 1e9 takes it to about 2 * 10^18.
    for (float scale : {1e-9f, 1e9f})
        add(QStringLiteral("world scale %1").arg(double(scale)), [&](TEmfBuilder &b) {
            b.Add(EMR_SETWORLDTRANSFORM,
                {FloatBits(scale), FloatBits(0), FloatBits(0), FloatBits(scale), FloatBits(0), FloatBits(0)});
            SelectPen(b, 1, {1, 0});
            Draw(b, Huge);
            b.AddRaw(EMR_EXTCREATEFONTINDIRECTW, FontRecord(-12));
            b.Add(EMR_SELECTOBJECT, {3});
            b.AddRaw(EMR_EXTTEXTOUTW, TextRecord(1000));
        });
    add(QStringLiteral("polygon of 10^6 points"), [&](TEmfBuilder &b) {
        SelectPen(b, 1, {});
        b.AddRaw(EMR_POLYGON16, PolyRecord(1000000, 625));
    });
    add(QStringLiteral("polyline of 10^6 points, dashed"), [&](TEmfBuilder &b) {
        SelectPen(b, 1, {1, 1});
        b.AddRaw(EMR_POLYLINE16, PolyRecord(1000000, 625));
    });
    add(QStringLiteral("polygon of 10^6 points, huge mapping"), [&](TEmfBuilder &b) {
        Map(b, 1, Huge);
        SelectPen(b, 1, {});
        b.AddRaw(EMR_POLYGON16, PolyRecord(1000000, 32000));
    });
    add(QStringLiteral("clip region of 10^5 rectangles"), [&](TEmfBuilder &b) {
        // The clip is selected before the drawing, so that every shape has to be cut against all
        // its rectangles.
        b.AddRaw(EMR_EXTSELECTCLIPRGN, ClipRegion(100000));
        SelectPen(b, 1, {});
        Draw(b, 700);
    });
    add(QStringLiteral("clip region of 4096 rectangles"), [&](TEmfBuilder &b) {
        b.AddRaw(EMR_EXTSELECTCLIPRGN, ClipRegion(4096));
        SelectPen(b, 1, {1, 1});
        Draw(b, 700);
    });
    add(QStringLiteral("text of 32767 characters, 4096 pixels high"), [&](TEmfBuilder &b) {
        b.AddRaw(EMR_EXTCREATEFONTINDIRECTW, FontRecord(-4096));
        b.Add(EMR_SELECTOBJECT, {3});
        b.AddRaw(EMR_EXTTEXTOUTW, TextRecord(32767));
    });
    add(QStringLiteral("many large fills"), [&](TEmfBuilder &b) {
        SelectPen(b, 40, {});
        for (int i = 0; i < 20000; ++i)
            b.Add(EMR_ELLIPSE, {-i, -i, 625 + i, 432 + i});
    });
    return files;
}

} // namespace kelmora::test
