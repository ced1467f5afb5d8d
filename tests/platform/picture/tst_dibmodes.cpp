// The DIB reader's two modes side by side: a bitmap read as a picture must be
// whole and exactly what the bitmap file format allows, while the same bytes
// inside a metafile's blit are read the way the system plays them. Each row
// is one small bitmap that tells the modes apart (or shows they agree).
#include "BmpBuilder.h"
#include "platform/Errors.h"
#include "platform/RecordReader.h"
#include "platform/picture/DibReader.h"

#include <QTest>

using namespace kelmora;
using namespace kelmora::test;

Q_DECLARE_METATYPE(QImage)

namespace {

const QRgb Red = qRgb(255, 0, 0);
const QRgb Blue = qRgb(0, 0, 255);
const QRgb Black = qRgb(0, 0, 0);
const QRgb White = qRgb(255, 255, 255);

// A picture of the given format whose pixels, row by row from the top, are
// the given raw values.
QImage pixels(int w, int h, QImage::Format format, const QList<QRgb> &values)
{
    QImage image(w, h, format);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            reinterpret_cast<QRgb *>(image.scanLine(y))[x] = values[y * w + x];
    return image;
}

QImage rgb(int w, int h, const QList<QRgb> &values)
{
    return pixels(w, h, QImage::Format_RGB32, values);
}

// What the picture mode makes of a header block and its pixels: the image,
// or the error's text.
QString readAsPicture(const QByteArray &header, const QByteArray &bits, QImage *image)
{
    try {
        const DibInfo info = ReadDibInfo(reinterpret_cast<const uchar *>(header.constData()), size_t(header.size()), 0);
        *image = DecodeDibPixels(info, reinterpret_cast<const uchar *>(bits.constData()), size_t(bits.size()));
        return QString();
    } catch (const EReadError &e) {
        return e.Message();
    } catch (const EInvalidGraphic &e) {
        return e.Message();
    }
}

DibBlitOptions blitOptions(bool paletteIndices)
{
    DibBlitOptions options;
    options.paletteIndices = paletteIndices;
    options.maxSide = 1 << 16;
    options.maxPixels = qint64(1) << 24;
    options.rlePixelsPerByte = 1024;
    return options;
}

DibSpec spec(int headerSize, int width, int height, int bitCount, uint32_t compression = 0)
{
    return DibSpec{.headerSize = headerSize,
        .width = width,
        .height = height,
        .bitCount = bitCount,
        .compression = compression,
        .palette = {},
        .colorsUsed = 0,
        .masks = {},
        .maskCount = 0};
}

DibSpec indexed(int width, int height, int bitCount, uint32_t compression, const QList<QRgb> &palette)
{
    DibSpec s = spec(40, width, height, bitCount, compression);
    s.palette = palette;
    s.colorsUsed = uint32_t(palette.size());
    return s;
}

DibSpec bitFields(int bitCount, uint32_t r, uint32_t g, uint32_t b)
{
    DibSpec s = spec(40, 1, 1, bitCount, BI_BITFIELDS);
    s.masks[0] = r;
    s.masks[1] = g;
    s.masks[2] = b;
    s.maskCount = 3;
    return s;
}

const QString Short = QStringLiteral("Stream read error");
const QString Invalid = QStringLiteral("Bitmap image is not valid");

} // namespace

class TestDibModes : public QObject {
    Q_OBJECT
private slots:
    void modes_data();
    void modes();
    void packedTableWithPaletteIndices();
};

void TestDibModes::modes_data()
{
    QTest::addColumn<QByteArray>("header"); // info header, masks and colour table
    QTest::addColumn<QByteArray>("bits");
    QTest::addColumn<QString>("pictureError"); // empty: the picture reads
    QTest::addColumn<QImage>("picture");
    QTest::addColumn<QImage>("blit"); // null: the blit draws nothing
    QTest::addColumn<bool>("bottomUp");

    const QList<QRgb> two = {Blue, Red};
    const QImage none;

    // 4 x 2, bottom row first: a run of 6 red pixels on a 4-pixel row.
    QTest::newRow("RLE run past the row's end")
        << dibHeader(indexed(4, 2, 8, BI_RLE8, two)) << byteList({6, 1, 0, 0, 0, 1}) << Invalid << none
        << rgb(4, 2, {Blue, Blue, Blue, Blue, Red, Red, Red, Red}) << true;
    QTest::newRow("RLE delta past the bottom-up top")
        << dibHeader(indexed(2, 2, 8, BI_RLE8, two)) << byteList({0, 2, 0, 5, 2, 1, 0, 1}) << Invalid << none
        << rgb(2, 2, {Blue, Blue, Blue, Blue}) << true;
    QTest::newRow("RLE stream that stops inside its rows")
        << dibHeader(indexed(2, 2, 8, BI_RLE8, two)) << byteList({2, 1}) << Short << none
        << rgb(2, 2, {Blue, Blue, Red, Red}) << true;
    QTest::newRow("RLE absolute run cut short by the bits")
        << dibHeader(indexed(4, 1, 4, BI_RLE4, two)) << byteList({0, 4, 0x11}) << Short << none
        << rgb(4, 1, {Red, Red, Blue, Blue}) << true;
    QTest::newRow("top-down RLE") << dibHeader(indexed(2, -2, 8, BI_RLE8, two)) << byteList({2, 1, 0, 0, 0, 1})
                                  << Invalid << none << rgb(2, 2, {Red, Red, Blue, Blue}) << false;

    // The header counts two colours, the block holds one.
    QTest::newRow("short colour table") << dibHeader(indexed(2, 1, 1, BI_RGB, two)).chopped(4)
                                        << byteList({0x40, 0, 0, 0}) << Short << none << rgb(2, 1, {Blue, Black})
                                        << true;
    QTest::newRow("colour table shorter than the header's count")
        << dibHeader(indexed(2, 1, 8, BI_RGB, two)) << byteList({1, 2, 0, 0}) << QString() << rgb(2, 1, {Red, Black})
        << rgb(2, 1, {Red, Black}) << true;

    DibSpec os2 = spec(64, 1, 1, 24);
    QTest::newRow("64-byte header") << dibHeader(os2) << byteList({0, 0, 255, 0}) << Invalid << none << rgb(1, 1, {Red})
                                    << true;
    QTest::newRow("16 bits in a core header")
        << dibHeader(spec(12, 1, 1, 16)) << byteList({0x00, 0x7C, 0, 0}) << Invalid << none << rgb(1, 1, {Red}) << true;

    // The stored fourth byte: ignored by the bitmap file, kept for the alpha blend.
    QTest::newRow("32-bit alpha") << dibHeader(spec(40, 1, 1, 32)) << byteList({10, 20, 30, 128}) << QString()
                                  << rgb(1, 1, {qRgb(30, 20, 10)})
                                  << pixels(1, 1, QImage::Format_ARGB32_Premultiplied, {qRgba(30, 20, 10, 128)})
                                  << true;

    const QByteArray topDownRows
        = packRows(2, 2, 24, true, [](int x, int y) { return y == 0 && x == 0 ? 0xFF0000u : 0u; });
    QTest::newRow("top-down") << dibHeader(spec(40, 2, -2, 24)) << topDownRows << QString()
                              << rgb(2, 2, {Red, Black, Black, Black}) << rgb(2, 2, {Red, Black, Black, Black})
                              << false;
    QTest::newRow("uncompressed rows missing")
        << dibHeader(spec(40, 2, 2, 24)) << topDownRows.left(8) << Short << none << none << true;

    QTest::newRow("bit fields 5-6-5") << dibHeader(bitFields(16, 0xF800, 0x07E0, 0x001F))
                                      << byteList({0x1F, 0xF8, 0, 0}) << QString() << rgb(1, 1, {qRgb(255, 0, 255)})
                                      << rgb(1, 1, {qRgb(255, 0, 255)}) << true;
    // A 10-bit channel: the picture rounds 3/1023 to 1, the system keeps the top 8 bits.
    QTest::newRow("bit fields 10-10-10") << dibHeader(bitFields(32, 0x3FF00000, 0x000FFC00, 0x000003FF))
                                         << byteList({3, 0, 0, 0}) << QString() << rgb(1, 1, {qRgb(0, 0, 1)})
                                         << pixels(1, 1, QImage::Format_ARGB32_Premultiplied, {qRgb(0, 0, 0)}) << true;
    QTest::newRow("all-zero bit fields") << dibHeader(bitFields(16, 0, 0, 0)) << byteList({0xFF, 0xFF, 0, 0}) << Invalid
                                         << none << rgb(1, 1, {Black}) << true;
    QTest::newRow("bit fields at 8 bits") <<
        [] {
            DibSpec s = indexed(1, 1, 8, BI_BITFIELDS, {Red});
            s.maskCount = 3;
            return dibHeader(s);
        }() << byteList({0, 0, 0, 0}) << Invalid
                                          << none << rgb(1, 1, {Red}) << true;

    QImage png(2, 1, QImage::Format_RGB32);
    png.setPixel(0, 0, Red);
    png.setPixel(1, 0, Blue);
    QTest::newRow("PNG bits") << dibHeader(spec(40, 2, 1, 0, BI_PNG)) << pngBytes(png) << Invalid << none
                              << rgb(2, 1, {Red, Blue}) << false;

    // Wider than any blit's bitmap, well inside the picture budget.
    QTest::newRow("beyond the blit's limits") << dibHeader(indexed(70000, 1, 1, BI_RGB, two)) << QByteArray(8752, '\0')
                                              << QString() << QImage(70000, 1, QImage::Format_RGB32) << none << true;
}

void TestDibModes::modes()
{
    QFETCH(QByteArray, header);
    QFETCH(QByteArray, bits);
    QFETCH(QString, pictureError);
    QFETCH(QImage, picture);
    QFETCH(QImage, blit);
    QFETCH(bool, bottomUp);

    QImage read;
    QCOMPARE(readAsPicture(header, bits, &read), pictureError);
    if (pictureError.isEmpty()) {
        if (picture.width() > 1000) { // a size check only
            QCOMPARE(read.size(), picture.size());
        } else {
            QCOMPARE(read.format(), picture.format());
            QCOMPARE(read, picture);
        }
    }

    const TRecordReader h(reinterpret_cast<const uchar *>(header.constData()), header.size());
    const TRecordReader b(reinterpret_cast<const uchar *>(bits.constData()), bits.size());
    const DibBlitImage drawn = DecodeBlitDib(h, b, blitOptions(false));
    QCOMPARE(drawn.image.isNull(), blit.isNull());
    if (blit.isNull())
        return;
    QCOMPARE(drawn.image.format(), blit.format());
    QCOMPARE(drawn.image, blit);
    QCOMPARE(drawn.bottomUp, bottomUp);
    QCOMPARE(drawn.fourthByte, blit.format() == QImage::Format_ARGB32_Premultiplied);
}

// DIB_PAL_COLORS: two-byte entries that index the recording context's
// palette, which the file does not hold; the packed block's bits begin after
// them, and a grey ramp stands in for the colours.
void TestDibModes::packedTableWithPaletteIndices()
{
    QByteArray dib = dibHeader(spec(40, 2, 1, 1));
    set32(dib, 32, 2); // colours used
    dib += byteList({5, 0, 9, 0}); // palette indices
    dib += byteList({0x40, 0, 0, 0}); // pixels: 0, 1
    const TRecordReader r(reinterpret_cast<const uchar *>(dib.constData()), dib.size());
    const DibBlitImage drawn = DecodePackedBlitDib(r, blitOptions(true));
    QCOMPARE(drawn.image, rgb(2, 1, {Black, White}));

    // Read as colours, the same block is four bytes short of its pixels.
    QVERIFY(DecodePackedBlitDib(r, blitOptions(false)).image.isNull());
}

QTEST_GUILESS_MAIN(TestDibModes)
#include "tst_dibmodes.moc"
