// The players on small hand-made files: clipping and saved states, mapping,
// world transforms, raster operations, the WMF object table, 8-bit text, and
// hostile records that must be skipped or end the play without harm.
#include "MetafileBuilder.h"

#include "platform/metafile/Metafile.h"
#include "platform/metafile/RecordTypes.h"
#include "platform/metafile/TextCharset.h"

#include <QImage>
#include <QPainter>
#include <QTest>

using namespace kelmora;
using namespace kelmora::metafile;
using test::TEmfBuilder;
using test::TWmfBuilder;

namespace {

// Colours are packed with red in the lowest byte and blue in the third, so 0x0000FF is red and
// 0xFF0000 is blue.
constexpr quint32 Red = 0x0000FF, Blue = 0xFF0000;
// The high bit marks a stock object instead of a slot in the file's own table, so no record has to
// create this pen first.
constexpr qint64 NullPen = 0x80000008;

// A brush of colour in slot 1, selected, and no pen.
TEmfBuilder emfWithBrush(quint32 colour)
{
    // Slot 0 of an EMF table stands for the metafile itself, so created objects start at 1. The
    // null pen keeps outlines out of the probed pixels, leaving only the fill to judge. The
    // builder is returned by value, so each test extends its own copy.
    TEmfBuilder b;
    b.Add(EMR_CREATEBRUSHINDIRECT, {1, 0, colour, 0}).Add(EMR_SELECTOBJECT, {1}).Add(EMR_SELECTOBJECT, {NullPen});
    return b;
}

// Pixels that nothing paints come out white, and the tests rely on that to show that a record was
// clipped, ignored or never reached. At the default size the unmapped coordinates in the fixtures
// can be read directly as pixels.
QImage play(const QByteArray &bytes, QSize size = QSize(100, 100))
{
    return test::PlayMetafile(bytes, size);
}

QColor at(const QImage &img, int x, int y)
{
    return img.pixelColor(x, y);
}

} // namespace

// Qt Test runs each private slot as a test, and a slot named with the suffix _data fills the rows
// that its partner reads with QFETCH, matched by column name and type. The class has no fields and
// each test builds its own file, so the tests can run alone or in any order.
class TestMetafileRecords : public QObject {
    Q_OBJECT

private slots:
    void clipAndRestore()
    {
        TEmfBuilder b = emfWithBrush(Red);
        // The red rectangle covers the whole picture but may only show inside 20..60. The blue one
        // lies wholly outside that clip, so it appears only if the restore really removed the
        // clip.
        b.Add(EMR_SAVEDC, {})
            .Add(EMR_INTERSECTCLIPRECT, {20, 20, 60, 60})
            .Add(EMR_RECTANGLE, {0, 0, 100, 100})
            .Add(EMR_RESTOREDC, {-1})
            .Add(EMR_CREATEBRUSHINDIRECT, {2, 0, Blue, 0})
            .Add(EMR_SELECTOBJECT, {2})
            .Add(EMR_RECTANGLE, {70, 70, 90, 90});
        const QImage img = play(b.Bytes());
        QCOMPARE(at(img, 40, 40), QColor(Qt::red));
        QCOMPARE(at(img, 10, 10), QColor(Qt::white));
        QCOMPARE(at(img, 65, 40), QColor(Qt::white));
        QCOMPARE(at(img, 80, 80), QColor(Qt::blue)); // the clip went with RestoreDC
    }

    // A negative level counts back from the newest save and a positive one names a save from the
    // oldest, starting at 1. With two saves on the stack, -2 and 1 therefore mean the same state,
    // the one without a clip. A level that is ignored leaves both clips in force, so only the top
    // left quarter is painted.
    void restoreLevels_data()
    {
        QTest::addColumn<int>("restore");
        QTest::addColumn<QColor>("rightTop");
        QTest::addColumn<QColor>("leftBottom");
        QTest::addColumn<QColor>("rightBottom");
        // Save; clip to the left half; save; clip to the top half; restore.
        QTest::newRow("-1: back to the left half") << -1 << QColor(Qt::white) << QColor(Qt::red) << QColor(Qt::white);
        QTest::newRow("-2: back to no clip") << -2 << QColor(Qt::red) << QColor(Qt::red) << QColor(Qt::red);
        QTest::newRow("1: the first save") << 1 << QColor(Qt::red) << QColor(Qt::red) << QColor(Qt::red);
        QTest::newRow("-3: deeper than saved, ignored")
            << -3 << QColor(Qt::white) << QColor(Qt::white) << QColor(Qt::white);
        QTest::newRow("0: ignored") << 0 << QColor(Qt::white) << QColor(Qt::white) << QColor(Qt::white);
    }
    void restoreLevels()
    {
        QFETCH(int, restore);
        QFETCH(QColor, rightTop);
        QFETCH(QColor, leftBottom);
        QFETCH(QColor, rightBottom);
        TEmfBuilder b = emfWithBrush(Red);
        b.Add(EMR_SAVEDC, {})
            .Add(EMR_INTERSECTCLIPRECT, {0, 0, 50, 100})
            .Add(EMR_SAVEDC, {})
            .Add(EMR_INTERSECTCLIPRECT, {0, 0, 100, 50})
            .Add(EMR_RESTOREDC, {restore})
            .Add(EMR_RECTANGLE, {0, 0, 100, 100});
        const QImage img = play(b.Bytes());
        // This quarter lies inside both clips and is red for every row, which proves that the
        // rectangle was drawn at all. The other three probes tell which clip is left.
        QCOMPARE(at(img, 25, 25), QColor(Qt::red));
        QCOMPARE(at(img, 75, 25), rightTop);
        QCOMPARE(at(img, 25, 75), leftBottom);
        QCOMPARE(at(img, 75, 75), rightBottom);
    }

    void excludeAndRegionClips()
    {
        TEmfBuilder b = emfWithBrush(Red);
        b.Add(EMR_EXCLUDECLIPRECT, {20, 20, 60, 60}).Add(EMR_RECTANGLE, {0, 0, 100, 100});
        QImage img = play(b.Bytes());
        QCOMPARE(at(img, 40, 40), QColor(Qt::white));
        QCOMPARE(at(img, 10, 10), QColor(Qt::red));

        // A region of two rectangles (device units) selected as the clip.
        TEmfBuilder r = emfWithBrush(Red);
        // The region data takes 64 bytes: a 32-byte header and two rectangles of 16 bytes each.
        // The header's bounds are the whole picture, so the white probe at (50, 50) fails if the
        // player clips to the bounds instead of to the rectangles.
        r.Add(EMR_EXTSELECTCLIPRGN,
             {32 + 32, 5 /* RGN_COPY */, 32, 1, 2, 32, 0, 0, 100, 100, //
                 0, 0, 30, 30, 70, 70, 100, 100})
            .Add(EMR_RECTANGLE, {0, 0, 100, 100});
        img = play(r.Bytes());
        QCOMPARE(at(img, 10, 10), QColor(Qt::red));
        QCOMPARE(at(img, 85, 85), QColor(Qt::red));
        QCOMPARE(at(img, 50, 50), QColor(Qt::white));
    }

    void mapping_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        // Each draws a red square that lands on 10..50 x 10..50 pixels.
        TEmfBuilder aniso = emfWithBrush(Red);
        // The extents scale by 100/1000, so 100 becomes 10 and 500 becomes 50.
        aniso.Add(EMR_SETMAPMODE, {8})
            .Add(EMR_SETWINDOWEXTEX, {1000, 1000})
            .Add(EMR_SETVIEWPORTEXTEX, {100, 100})
            .Add(EMR_RECTANGLE, {100, 100, 500, 500});
        QTest::newRow("anisotropic window and viewport") << aniso.Bytes();
        // Tenths of a millimetre at one pixel per millimetre, y upwards.
        TEmfBuilder lometric = emfWithBrush(Red);
        // 100 tenths are 10 mm and so 10 pixels. Because y grows upwards, the negative values land
        // below the origin, at 10..50 from the top.
        lometric.Add(EMR_SETMAPMODE, {2}).Add(EMR_RECTANGLE, {100, -100, 500, -500});
        QTest::newRow("fixed mode, y up") << lometric.Bytes();
        TEmfBuilder world = emfWithBrush(Red);
        // Doubling takes 5 to 10 and 25 to 50.
        world.Add(EMR_SETWORLDTRANSFORM, {test::FloatBits(2), 0, 0, test::FloatBits(2), 0, 0})
            .Add(EMR_RECTANGLE, {5, 5, 25, 25});
        QTest::newRow("world transform") << world.Bytes();
        TEmfBuilder modified = emfWithBrush(Red);
        // Left multiply applies the new shift before the old scale: (10 - 5) * 2 = 10 and (30 - 5)
        // * 2 = 50. The other order would give 10 * 2 - 5 = 15 and 30 * 2 - 5 = 55, which the
        // probes at 12 and 53 would catch.
        modified.Add(EMR_SETWORLDTRANSFORM, {test::FloatBits(2), 0, 0, test::FloatBits(2), 0, 0})
            .Add(EMR_MODIFYWORLDTRANSFORM,
                {test::FloatBits(1), 0, 0, test::FloatBits(1), test::FloatBits(-5), test::FloatBits(-5), 2})
            .Add(EMR_RECTANGLE, {10, 10, 30, 30});
        QTest::newRow("world transform, left multiply") << modified.Bytes();
        TWmfBuilder wmf;
        // WMF stores a rectangle's parameters backwards, as bottom, right, top, left, and splits a
        // colour into a low and a high word. The scale is again 100/1000, so 500 becomes 50.
        wmf.Add(META_CREATEBRUSHINDIRECT, {0, 0x00FF, 0, 0}) // red brush
            .Add(META_SELECTOBJECT, {0})
            .Add(META_SETWINDOWEXT, {1000, 1000}) // window extent 1000 x 1000 onto the 100 x 100 box
            .Add(META_RECTANGLE, {500, 500, 100, 100});
        QTest::newRow("WMF window onto the box") << wmf.Bytes();
    }
    void mapping()
    {
        QFETCH(QByteArray, bytes);
        const QImage img = play(bytes);
        // The probes stay two or three pixels away from the expected edges at 10 and 50, so
        // rounding at an edge does not matter while a shift or a wrong scale still shows.
        QCOMPARE(at(img, 30, 30), QColor(Qt::red));
        QCOMPARE(at(img, 12, 12), QColor(Qt::red));
        QCOMPARE(at(img, 48, 48), QColor(Qt::red));
        QCOMPARE(at(img, 7, 30), QColor(Qt::white));
        QCOMPARE(at(img, 53, 30), QColor(Qt::white));
        QCOMPARE(at(img, 30, 53), QColor(Qt::white));
    }

    void xorRasterOperation()
    {
        TEmfBuilder once = emfWithBrush(Red);
        // Mode 7 is XOR with the destination: white (255, 255, 255) with red (255, 0, 0) gives (0,
        // 255, 255).
        once.Add(EMR_SETROP2, {7}).Add(EMR_RECTANGLE, {0, 0, 100, 100});
        QCOMPARE(at(play(once.Bytes()), 50, 50), QColor(0, 255, 255));
        TEmfBuilder twice = emfWithBrush(Red);
        // A second XOR with the same colour undoes the first and brings the white back, which
        // works only if the player reads the real destination pixels.
        twice.Add(EMR_SETROP2, {7}).Add(EMR_RECTANGLE, {0, 0, 100, 100}).Add(EMR_RECTANGLE, {0, 0, 100, 100});
        QCOMPARE(at(play(twice.Bytes()), 50, 50), QColor(Qt::white));
        TEmfBuilder nop = emfWithBrush(Red);
        // Mode 11 leaves the destination alone, so even a filled rectangle must change nothing.
        nop.Add(EMR_SETROP2, {11}).Add(EMR_RECTANGLE, {0, 0, 100, 100});
        QCOMPARE(at(play(nop.Bytes()), 50, 50), QColor(Qt::white));
    }

    void polyFillMode()
    {
        // Two nested squares in one poly-polygon: alternate leaves the inner
        // one open, winding (same direction) fills it.
        for (const bool winding : {false, true}) {
            TEmfBuilder b = emfWithBrush(Red);
            // The payload is the bounds, 2 polygons, 8 points in total, 4 points for each polygon,
            // then the points. A ray from (50, 50) crosses two edges, an even number, so alternate
            // leaves it open; both squares run the same way, so its winding number is 2 and
            // winding fills it.
            b.Add(EMR_SETPOLYFILLMODE, {winding ? 2 : 1})
                .Add(EMR_POLYPOLYGON,
                    {0, 0, 100, 100, 2, 8, 4, 4, //
                        10, 10, 90, 10, 90, 90, 10, 90, 30, 30, 70, 30, 70, 70, 30, 70});
            const QImage img = play(b.Bytes());
            QCOMPARE(at(img, 20, 20), QColor(Qt::red));
            QCOMPARE(at(img, 50, 50), winding ? QColor(Qt::red) : QColor(Qt::white));
        }
    }

    void geometricPenWidth()
    {
        // A pen 4 logical units wide in a tenfold mapping is 40 pixels wide.
        TEmfBuilder b;
        // The line runs at y = 5, which maps to pixel 50, so the pen covers about 30..70. The
        // probes at 33 and 67 fail if the width is not scaled with the mapping, and the one at 25
        // fails if it is scaled too far.
        b.Add(EMR_CREATEPEN, {1, 0, 4, 0, Blue})
            .Add(EMR_SELECTOBJECT, {1})
            .Add(EMR_SETMAPMODE, {8})
            .Add(EMR_SETWINDOWEXTEX, {10, 10})
            .Add(EMR_SETVIEWPORTEXTEX, {100, 100})
            .Add(EMR_MOVETOEX, {0, 5})
            .Add(EMR_LINETO, {10, 5});
        const QImage img = play(b.Bytes());
        QCOMPARE(at(img, 50, 50), QColor(Qt::blue));
        QCOMPARE(at(img, 50, 33), QColor(Qt::blue));
        QCOMPARE(at(img, 50, 67), QColor(Qt::blue));
        QCOMPARE(at(img, 50, 25), QColor(Qt::white));
    }

    // Every record that creates an object takes the lowest free slot, also a
    // palette that is never drawn with.
    void wmfObjectTable()
    {
        TWmfBuilder b;
        // If the palette took no slot, the blue brush would sit in slot 1 and selecting 2 would
        // not find it. If the freed slot 0 were not used again, selecting 0 would not find the red
        // brush. The two rectangles fill the left and right halves, so each selection can be
        // checked by itself.
        b.Add(META_CREATEPENINDIRECT, {5, 0, 0, 0, 0}) // null pen: slot 0
            .Add(META_CREATEPALETTE, {0x300, 0}) // palette: slot 1
            .Add(META_CREATEBRUSHINDIRECT, {0, 0x0000, 0x00FF, 0}) // blue brush: slot 2
            .Add(META_SELECTOBJECT, {0}) // select the null pen
            .Add(META_DELETEOBJECT, {0}) // free slot 0
            .Add(META_CREATEBRUSHINDIRECT, {0, 0x00FF, 0, 0}) // red brush: slot 0
            .Add(META_SELECTOBJECT, {2})
            .Add(META_RECTANGLE, {100, 50, 0, 0})
            .Add(META_SELECTOBJECT, {0})
            .Add(META_RECTANGLE, {100, 100, 0, 50});
        const QImage img = play(b.Bytes());
        QCOMPARE(at(img, 25, 50), QColor(Qt::blue));
        QCOMPARE(at(img, 75, 50), QColor(Qt::red));
    }

    void wmfTableFull()
    {
        // One slot: the second brush is lost, the first stays selectable.
        TWmfBuilder b(QSize(100, 100), 1);
        // Blue here would mean that the second brush had overwritten the only slot.
        b.Add(META_CREATEBRUSHINDIRECT, {0, 0x00FF, 0, 0})
            .Add(META_CREATEBRUSHINDIRECT, {0, 0x0000, 0x00FF, 0})
            .Add(META_SELECTOBJECT, {0})
            .Add(META_RECTANGLE, {100, 100, 0, 0});
        QCOMPARE(at(play(b.Bytes()), 50, 50), QColor(Qt::red));
    }

    void ansiText_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("charset");
        QTest::addColumn<QString>("text");
        // The euro sign, the curly quotes and the œ sit in 0x80..0x9F, where Latin-1 has only
        // control characters, so these rows tell Windows-1252 from Latin-1. The Russian and Greek
        // rows use bytes that would be accented Latin letters if the charset were ignored.
        QTest::newRow("ANSI") << QByteArray("\x80 caf\xe9 \x93ok\x94") << 0 << QStringLiteral("€ café “ok”");
        QTest::newRow("default") << QByteArray("\x9c") << 1 << QStringLiteral("œ");
        QTest::newRow("Russian") << QByteArray("\xcf\xf0\xe8") << 204 << QStringLiteral("При");
        QTest::newRow("Greek") << QByteArray("\xe1") << 161 << QStringLiteral("α");
    }
    void ansiText()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(int, charset);
        QFETCH(QString, text);
        QCOMPARE(metafile::DecodeCharset(bytes, quint8(charset)), text);
    }

    void textIsDrawn()
    {
        // A WMF TEXTOUT of "Xg" in a 40-unit font, black, top-aligned at (10, 20).
        TWmfBuilder b;
        QByteArray font;
        // These words are height, width, escapement, orientation and weight. The negative height
        // asks for a character height of 40 and not a line height of 40.
        for (qint16 w : {-40, 0, 0, 0, 400})
            test::PutU16(font, quint16(w));
        // The length is passed explicitly because the constructor would otherwise stop at the
        // first zero byte.
        font.append(QByteArray("\0\0\0\0\0\0\0\0", 8));
        font.append("DejaVu Sans");
        font.append('\0');
        b.AddRaw(META_CREATEFONTINDIRECT, font).Add(META_SELECTOBJECT, {0}).Add(META_SETBKMODE, {1});
        QByteArray text;
        // The payload is the character count, the bytes, then y before x. Two characters fill a
        // whole word, so no padding byte is needed.
        test::PutU16(text, 2);
        text.append("Xg");
        test::PutU16(text, 20);
        test::PutU16(text, 10);
        b.AddRaw(META_TEXTOUT, text);
        const QImage img = play(b.Bytes());
        // Glyph shapes vary with the installed fonts, so the test counts dark pixels instead of
        // comparing a picture. Text that starts at 20 with this height must end above row 70; dark
        // pixels lower down would mean a wrong size or alignment.
        int dark = 0, below = 0;
        for (int y = 0; y < 100; ++y)
            for (int x = 0; x < 100; ++x)
                if (qGray(img.pixel(x, y)) < 128)
                    (y < 70 ? dark : below) += 1;
        QVERIFY(dark > 100);
        QCOMPARE(below, 0);
        QCOMPARE(at(img, 5, 10), QColor(Qt::white));
    }

    // Records with lying counts, sizes and coordinates: each is skipped (and
    // the red square after it is drawn) or ends the play (and it is not).
    void hostileEmfRecords_data()
    {
        QTest::addColumn<QByteArray>("record"); // type, then payload
        QTest::addColumn<bool>("continues");
        // Values are cut to 32 bits, so signed coordinates and unsigned counts can share one list.
        auto rec = [](quint32 type, std::initializer_list<qint64> params) {
            QByteArray r;
            test::PutU32(r, type);
            for (qint64 p : params)
                test::PutU32(r, quint32(p));
            return r;
        };
        // Sizes computed in 32 bits would wrap on such counts. In the next row, 2^31 counts of 4
        // bytes come to 2^33, which becomes 0 and would pass a plain length check.
        QTest::newRow("polygon of 2^32-1 points") << rec(EMR_POLYGON, {0, 0, 1, 1, 0xFFFFFFFF, 1, 1}) << true;
        QTest::newRow("poly-polygon of 2^31 polygons")
            << rec(EMR_POLYPOLYGON, {0, 0, 1, 1, 0x80000000, 4, 4, 0, 0, 1, 1}) << true;
        QTest::newRow("poly-polygon counts beyond total")
            << rec(EMR_POLYPOLYGON, {0, 0, 1, 1, 2, 2, 0x7FFFFFFF, 0x7FFFFFFF, 0, 0, 1, 1}) << true;
        // The width is 4294967294, which does not fit a signed 32-bit integer.
        QTest::newRow("huge ellipse") << rec(EMR_ELLIPSE, {-2147483647, -2147483647, 2147483647, 2147483647}) << true;
        QTest::newRow("absurd world transform")
            << rec(EMR_SETWORLDTRANSFORM, {test::FloatBits(1e30f), 0, 0, test::FloatBits(1e30f), 0, 0}) << true;
        QTest::newRow("NaN world transform")
            << rec(EMR_SETWORLDTRANSFORM, {0x7FC00000, 0, 0, 0x7FC00000, 0, 0}) << true;
        // Offset 76 is right, since the 8-byte record header and 17 fields precede the one
        // character; only the count lies.
        QTest::newRow("text of 2^32-1 characters")
            << rec(EMR_EXTTEXTOUTW, {0, 0, 0, 0, 1, 0, 0, 10, 10, 0xFFFFFFFF, 76, 0, 0, 0, 0, 0, 0, 0x41}) << true;
        QTest::newRow("text offsets past the record")
            << rec(EMR_EXTTEXTOUTW, {0, 0, 0, 0, 1, 0, 0, 10, 10, 4, 0x7FFFFFF0, 0, 0, 0, 0, 0, 0x7FFFFFF0}) << true;
        // A 100000 x 100000 bitmap whose bits are four bytes.
        QTest::newRow("bitmap beyond the caps") << rec(EMR_STRETCHDIBITS,
            {0, 0, 0, 0, 0, 0, 0, 0, 10, 10, 80, 40, 120, 4, 0, 0xCC0020, 100, 100, //
                40, 100000, 100000, 0x200001, 0, 0, 0, 0, 0, 0, 0})
                                                << true;
        QTest::newRow("bitmap offsets past the record") << rec(
            EMR_STRETCHDIBITS, {0, 0, 0, 0, 0, 0, 0, 0, 10, 10, 0x7FFFFFFF, 40, 0x7FFFFFFF, 4, 0, 0xCC0020, 100, 100})
                                                        << true;
        QTest::newRow("gradient of 2^32-1 vertices")
            << rec(EMR_GRADIENTFILL, {0, 0, 1, 1, 0xFFFFFFFF, 0xFFFFFFFF, 2}) << true;
        QTest::newRow("object beyond the table") << rec(EMR_CREATEBRUSHINDIRECT, {60000, 0, Blue, 0}) << true;
        // The 48 bytes hold the header and one rectangle, whatever the count says.
        QTest::newRow("region of 2^32-1 rectangles")
            << rec(EMR_EXTSELECTCLIPRGN, {48, 5, 32, 1, 0xFFFFFFFF, 16, 0, 0, 1, 1, 0, 0, 1, 1}) << true;
        // The absolute value of this level does not fit a signed 32-bit integer, so negating it
        // would overflow.
        QTest::newRow("restore to minus 2^31") << rec(EMR_RESTOREDC, {-2147483647 - 1}) << true;
        QTest::newRow("too short for its kind") << rec(EMR_RECTANGLE, {}) << true;
    }
    void hostileEmfRecords()
    {
        QFETCH(QByteArray, record);
        QFETCH(bool, continues);
        TEmfBuilder b = emfWithBrush(Red);
        // The types used here are below 256 and stored low byte first, so the first byte is the
        // whole type; the payload starts after four bytes. The rectangle then also shows that the
        // record left no harmful clip or transform behind.
        b.AddRaw(quint32(uchar(record[0])), record.mid(4)).Add(EMR_RECTANGLE, {0, 0, 100, 100});
        const QImage img = play(b.Bytes());
        QCOMPARE(at(img, 50, 50), continues ? QColor(Qt::red) : QColor(Qt::white));
    }

    void recordSizeBeyondTheFileEndsThePlay()
    {
        // The file ends with a 24-byte rectangle record and a 20-byte end record, so the rectangle
        // starts 44 bytes before the end and its size field is 4 bytes further on.
        QByteArray bytes = emfWithBrush(Red).Add(EMR_RECTANGLE, {0, 0, 100, 100}).Bytes();
        // The rectangle record says it is far longer than the file.
        const int rectangle = bytes.size() - 20 - 24;
        test::SetU32(bytes, rectangle + 4, 0x7FFFFFF0);
        QCOMPARE(at(play(bytes), 50, 50), QColor(Qt::white));
        test::SetU32(bytes, rectangle + 4, 4); // shorter than a record header
        QCOMPARE(at(play(bytes), 50, 50), QColor(Qt::white));
    }

    void hostileWmfRecords_data()
    {
        QTest::addColumn<quint16>("function");
        QTest::addColumn<QByteArray>("payload");
        // Each value is cut to 16 bits, so 65535 and -32768 can both be written.
        auto words = [](std::initializer_list<qint64> ws) {
            QByteArray r;
            for (qint64 w : ws)
                test::PutU16(r, quint16(w));
            return r;
        };
        QTest::newRow("polygon of 32767 points") << quint16(0x0324) << words({32767, 0, 0, 10, 10});
        QTest::newRow("poly-polygon of 65535 polygons") << quint16(0x0538) << words({65535, 3, 0, 0, 1, 1});
        QTest::newRow("text longer than the record") << quint16(0x0521) << words({32767, 0x4141});
        QTest::newRow("ext text longer than the record") << quint16(0x0A32) << words({10, 10, 32767, 6, 0, 0});
        QTest::newRow("region of 32767 scans")
            << quint16(0x06FF) << words({0, 6, 0, 0, 0, 32767, 0, 0, 0, 1, 1, 4, 0, 1});
        // The parameters run bottom, right, top, left, so each side is 65535 long, too much for a
        // signed 16-bit integer.
        QTest::newRow("huge ellipse") << quint16(0x0418) << words({32767, 32767, -32768, -32768});
        QTest::newRow("select an empty slot") << quint16(0x012D) << words({9});
        QTest::newRow("delete beyond the table") << quint16(0x01F0) << words({65535});
        QTest::newRow("bitmap beyond the caps") << quint16(0x0F43)
                                                << (words({0x20, 0xCC, 0, 2, 4, 0, 0, 10, 10, 0, 0})
                                                       + words({40, 0, 0x7FFF, 0x7FFF, 0x7FFF, 0x7FFF, 1, 24}));
    }
    void hostileWmfRecords()
    {
        // Each of these records must be skipped, never end the play. Slot 0 is selected again
        // afterwards, so the red square also shows that the object table survived.
        QFETCH(quint16, function);
        QFETCH(QByteArray, payload);
        TWmfBuilder b;
        b.Add(META_CREATEBRUSHINDIRECT, {0, 0x00FF, 0, 0})
            .Add(META_SELECTOBJECT, {0})
            .AddRaw(function, payload)
            .Add(META_SELECTOBJECT, {0})
            .Add(META_RECTANGLE, {100, 100, 0, 0});
        QCOMPARE(at(play(b.Bytes()), 50, 50), QColor(Qt::red));
    }
};

// The macro supplies main() with an application object, which drawing text needs. The generated
// moc code is included below because the Q_OBJECT class is defined in this source file.
QTEST_MAIN(TestMetafileRecords)
#include "tst_metafile_records.moc"
