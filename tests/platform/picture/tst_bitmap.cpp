// The bitmap reader: every header and pixel variant that real files use,
// decoded to the expected colours, and every kind of damage reported as the
// error the picture component promises.
#include "../../support/TestSeed.h"
#include "BmpBuilder.h"
#include "platform/Errors.h"
#include "platform/picture/Bitmap.h"
#include "platform/picture/BitmapFile.h"

#include <QPainter>
#include <QRandomGenerator>
#include <QTest>

using namespace kelmora;
using namespace kelmora::test;

Q_DECLARE_METATYPE(QImage)

namespace {

// How a decode ended. Broadly, ReadError means the bytes ran out, Invalid that the bytes present
// contradict the format or each other, and OutOfMemory that the picture asked for is over the
// memory budget.
enum Outcome { Ok, ReadError, Invalid, OutOfMemory };

// Turns the reader's exceptions into a value that a table row can hold. The message text is part
// of the check: an EReadError or EInvalidGraphic with any other text comes back as Ok, so a row
// that expects the error fails. The image is written only after a successful decode, so in that
// case the caller's image stays null. An exception of another type passes straight through and
// fails the test.
Outcome outcomeOf(const QByteArray &file, QImage *image = nullptr)
{
    try {
        QImage decoded = DecodeBitmapFile(file);
        if (image)
            *image = decoded;
        return Ok;
    } catch (const EReadError &e) {
        return e.Message() == QLatin1String("Stream read error") ? ReadError : Ok;
    } catch (const EInvalidGraphic &e) {
        return e.Message() == QLatin1String("Bitmap image is not valid") ? Invalid : Ok;
    } catch (const EOutOfMemory &) {
        return OutOfMemory;
    }
}

// Expected pictures are built from the same rule that produced the pixels.
QImage expected(int w, int h, const std::function<QRgb(int, int)> &colour)
{
    QImage image(w, h, QImage::Format_ARGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            image.setPixel(x, y, colour(x, y));
    return image;
}

// Red and green repeat every 16 entries, but blue steps by 37, which is odd, so up to 256 entries
// no two colours are equal and a wrong index shows up as a wrong colour. Entry 1 is (16, 239, 37)
// and entry 17 is (16, 239, 117).
QList<QRgb> palette(int n)
{
    QList<QRgb> p;
    for (int i = 0; i < n; ++i)
        p << qRgb((i * 16) % 256, 255 - (i * 16) % 256, (i * 37) % 256);
    return p;
}

// BMP rows are padded to a multiple of 4 bytes, and a width of 5 needs padding at every depth
// except 32 bits: 24-bit rows hold 15 bytes and take 16, 8-bit rows hold 5 and take 8.
const int W = 5, H = 3;
// The tables are read in step: entry k of level5 or level6 is the stored value, and entry k of
// level8 or level8g6 is the 8-bit value it must decode to.
const int level5[3] = {0, 16, 31};
const int level6[3] = {0, 32, 63};
const int level8[3] = {0, 132, 255}; // 16 of 31 and 32 of 63 both scale to 132 and 130
const int level8g6[3] = {0, 130, 255};

// Red depends only on x, green only on y and blue on both, so swapped channels, flipped rows and
// shifted columns all give wrong pixels. Within W x H no channel leaves 0 to 255: the last pixel,
// (4, 2), is (200, 200, 75). qRgb sets alpha to 255, so callers mask it off before storing the
// pixel.
QRgb direct(int x, int y)
{
    return qRgb(x * 50, y * 100, 255 - x * 40 - y * 10);
}

// Height comes before width in the argument list: spec(40, 8, 1, 3, 4) is 4 wide and 3 high. A
// negative height marks a top-down file.
DibSpec spec(int header, int bits, uint32_t compression = 0, int height = H, int width = W)
{
    DibSpec s;
    s.headerSize = header;
    s.width = width;
    s.height = height;
    s.bitCount = bits;
    s.compression = compression;
    return s;
}

// The sign of the height and the row order given to packRows must agree, so both come from
// topDown. The index (x + 2 * y) % colours reaches at most 8 before the remainder is taken, so
// larger palettes use only their first nine entries, while a palette of 7 wraps: pixel (4, 2) gets
// index 1. A colorsUsed of 0 leaves the table length to the bit depth.
QByteArray indexedFile(int header, int bits, int colours, bool topDown, uint32_t colorsUsed = 0)
{
    DibSpec s = spec(header, bits, 0, topDown ? -H : H);
    s.palette = palette(colours);
    s.colorsUsed = colorsUsed;
    return bmpFile(s, packRows(W, H, bits, topDown, [&](int x, int y) { return uint32_t((x + 2 * y) % colours); }));
}

// Must use the same index formula as indexedFile, or correct decodes would fail.
QImage indexedExpected(int colours)
{
    const QList<QRgb> p = palette(colours);
    return expected(W, H, [&](int x, int y) { return p[(x + 2 * y) % colours]; });
}

// For 32 bits the fourth byte is set to 0x7F, yet the rows compare with the opaque colours of
// direct, so a reader that took it for alpha would fail.
QByteArray directFile(int header, int bits, bool topDown)
{
    DibSpec s = spec(header, bits, 0, topDown ? -H : H);
    return bmpFile(s, packRows(W, H, bits, topDown, [&](int x, int y) {
        // The fourth byte of 32-bit BI_RGB pixels carries nothing.
        return uint32_t(direct(x, y) & 0xFFFFFF) | (bits == 32 ? 0x7F000000u : 0u);
    }));
}

} // namespace

// Qt Test runs each slot, and calls the slot of the same name ending in _data first to fill the
// table; the test slot then runs once per row.
class TestBitmap : public QObject {
    Q_OBJECT
private slots:
    void decodesVariant_data();
    void decodesVariant();
    void zeroBytesIsAnEmptyBitmap();
    void rejectsDamage_data();
    void rejectsDamage();
    void mutatedFilesNeverCrash();
    void randomBytesNeverCrash();
    void drawsStretchedWithoutSmoothing();
};

// Each row pairs a file with the picture it must decode to, both computed from one colour rule, so
// a new variant needs no stored image.
void TestBitmap::decodesVariant_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QImage>("picture");

    QTest::newRow("1 bit") << indexedFile(40, 1, 2, false) << indexedExpected(2);
    QTest::newRow("4 bits") << indexedFile(40, 4, 16, false) << indexedExpected(16);
    QTest::newRow("8 bits") << indexedFile(40, 8, 256, false) << indexedExpected(256);
    // A palette shorter than the bit depth allows needs its length in the header, so the count is
    // passed twice: once to build the table and once as colorsUsed.
    QTest::newRow("8 bits, palette of 6") << indexedFile(40, 8, 6, false, 6) << indexedExpected(6);
    QTest::newRow("4 bits, palette of 3") << indexedFile(40, 4, 3, false, 3) << indexedExpected(3);
    QTest::newRow("8 bits, top-down") << indexedFile(40, 8, 7, true, 7) << indexedExpected(7);
    QTest::newRow("24 bits") << directFile(40, 24, false) << expected(W, H, direct);
    QTest::newRow("24 bits, top-down") << directFile(40, 24, true) << expected(W, H, direct);
    QTest::newRow("32 bits, BI_RGB") << directFile(40, 32, false) << expected(W, H, direct);
    // The 12-byte header has no colours-used field, so an 8-bit file with it carries the full 256
    // entries.
    QTest::newRow("OS/2 header, 8 bits") << indexedFile(12, 8, 256, false) << indexedExpected(256);
    QTest::newRow("OS/2 header, 24 bits") << directFile(12, 24, false) << expected(W, H, direct);
    QTest::newRow("V4 header, 24 bits") << directFile(108, 24, false) << expected(W, H, direct);
    QTest::newRow("V5 header, 8 bits") << indexedFile(124, 8, 20, false, 20) << indexedExpected(20);
    QTest::newRow("V5 header, 24 bits, top-down") << directFile(124, 24, true) << expected(W, H, direct);

    {
        // Without masks, 16-bit pixels are 5-5-5 with red on top. Pixel (1, 2) is stored as 16 <<
        // 10 | 31 << 5 | 0 = 0x43E0 and must decode to (132, 255, 0).
        auto colour = [](int x, int y) { return qRgb(level8[x % 3], level8[y % 3], level8[(x + y) % 3]); };
        QTest::newRow("16 bits, 5-5-5") << bmpFile(spec(40, 16), packRows(W, H, 16, false, [](int x, int y) {
            return uint32_t(level5[x % 3] << 10 | level5[y % 3] << 5 | level5[(x + y) % 3]);
        })) << expected(W, H, colour);
    }
    {
        // Green has 6 bits here, so its middle level decodes to 130 where red and blue give 132.
        // Pixel (1, 1) is stored as 0x841F and must decode to (132, 130, 255).
        DibSpec s = spec(40, 16, 3);
        s.masks[0] = 0xF800;
        s.masks[1] = 0x07E0;
        s.masks[2] = 0x001F;
        s.maskCount = 3;
        QTest::newRow("16 bits, 5-6-5 bit fields") << bmpFile(s, packRows(W, H, 16, false, [](int x, int y) {
            return uint32_t(level5[x % 3] << 11 | level6[y % 3] << 5 | level5[(x + y) % 3]);
        })) << expected(W, H, [](int x, int y) { return qRgb(level8[x % 3], level8g6[y % 3], level8[(x + y) % 3]); });
    }
    {
        DibSpec s = spec(40, 32, 3);
        s.masks[0] = 0x000000FF; // red in the low byte: the masks, not the byte order, decide
        s.masks[1] = 0x0000FF00;
        s.masks[2] = 0x00FF0000;
        s.maskCount = 3;
        QTest::newRow("32 bits, bit fields") << bmpFile(s, packRows(W, H, 32, false, [](int x, int y) {
            const QRgb c = direct(x, y);
            // The 0xAB in the top byte lies outside the three masks. The expected colours are
            // opaque, so those bits must not turn into alpha.
            return uint32_t(qRed(c) | qGreen(c) << 8 | qBlue(c) << 16 | 0xAB000000u);
        })) << expected(W, H, direct);
    }
    {
        // maskCount is left alone because the 124-byte header has its own mask fields, unlike the
        // 40-byte one, where the masks follow the header.
        DibSpec s = spec(124, 32, 3);
        s.masks[0] = 0x00FF0000;
        s.masks[1] = 0x0000FF00;
        s.masks[2] = 0x000000FF;
        s.masks[3] = 0xFF000000;
        // Only pixel (0, 0) gets alpha 0; the highest value is 250, at (4, 2). One non-zero alpha
        // is enough for the channel to count, so (0, 0) must stay transparent and still keep its
        // blue of 255, which premultiplied storage would lose.
        auto alpha = [](int x, int y) { return (x * 60 + y * 5) % 256; };
        QTest::newRow("V5 header, 32 bits with alpha") << bmpFile(s, packRows(W, H, 32, false, [&](int x, int y) {
            return uint32_t(direct(x, y) & 0xFFFFFF) | alpha(x, y) << 24;
        })) << expected(W, H, [&](int x, int y) {
            const QRgb c = direct(x, y);
            return qRgba(qRed(c), qGreen(c), qBlue(c), alpha(x, y));
        });
        // The same header and masks, but with zero in every alpha byte: the channel is then taken
        // as unused and the picture as opaque, not as fully transparent.
        QTest::newRow("V5 header, 32 bits, alpha all zero is opaque")
            << bmpFile(s, packRows(W, H, 32, false, [&](int x, int y) { return uint32_t(direct(x, y) & 0xFFFFFF); }))
            << expected(W, H, direct);
    }
    {
        // Four masks follow the 40-byte header. Every pixel has alpha 0x80, so neither dropping
        // the alpha nor treating it as opaque would pass.
        DibSpec s = spec(40, 32, 6);
        s.masks[0] = 0x00FF0000;
        s.masks[1] = 0x0000FF00;
        s.masks[2] = 0x000000FF;
        s.masks[3] = 0xFF000000;
        s.maskCount = 4;
        QTest::newRow("32 bits, BI_ALPHABITFIELDS")
            << bmpFile(s, packRows(W, H, 32, false, [&](int x, int y) { return uint32_t(direct(x, y)) & 0x80FFFFFF; }))
            << expected(W, H, [](int x, int y) { return direct(x, y) & 0x80FFFFFF; });
    }
    {
        // Runs, an absolute run with its pad byte, and a delta that leaves two
        // pixels at colour 0.
        DibSpec s = spec(40, 8, 1, 3, 4);
        s.palette = palette(4);
        // The stream starts with the bottom row, while rows lists the top row first. 0401 paints 1
        // 1 1 1; the absolute run 0003 gives 2 3 1 plus a pad byte, and 0102 adds the 2; the delta
        // 00020200 moves two pixels right and no rows up, and 0203 paints 3 3.
        const QByteArray rle = QByteArray::fromHex("0401"
                                                   "0000"
                                                   "0003020301000102"
                                                   "0000"
                                                   "00020200"
                                                   "0203"
                                                   "0001");
        const QList<QRgb> p = palette(4);
        const int rows[3][4] = {{0, 0, 3, 3}, {2, 3, 1, 2}, {1, 1, 1, 1}};
        QTest::newRow("RLE8") << bmpFile(s, rle) << expected(4, 3, [&](int x, int y) { return p[rows[y][x]]; });
    }
    {
        DibSpec s = spec(40, 4, 2, 2, 5);
        s.palette = palette(16);
        // A run alternates between the two halves of its byte, so 0512 paints 1 2 1 2 1. The
        // absolute run of 3 takes its indices from 34 50; the last half byte is unused, and as two
        // bytes are already an even count, no pad follows. 0266 then paints 6 6.
        const QByteArray rle = QByteArray::fromHex("0512"
                                                   "0000"
                                                   "000334500266"
                                                   "0001");
        const QList<QRgb> p = palette(16);
        const int rows[2][5] = {{3, 4, 5, 6, 6}, {1, 2, 1, 2, 1}};
        QTest::newRow("RLE4") << bmpFile(s, rle) << expected(5, 2, [&](int x, int y) { return p[rows[y][x]]; });
    }
    {
        // bfOffBits leaves a gap after the colour table.
        DibSpec s = spec(40, 24);
        QByteArray file = bmpFile(s, QByteArray(7, 'x') + packRows(W, H, 24, false, [](int x, int y) {
            return uint32_t(direct(x, y) & 0xFFFFFF);
        }));
        // Offset 10 holds bfOffBits. It becomes 61, just past the seven 'x' bytes; a reader that
        // went straight on from the header would take those for pixels.
        set32(file, 10, 14 + 40 + 7);
        QTest::newRow("gap before the pixels") << file << expected(W, H, direct);
    }
    {
        // No colours-used count, and bfOffBits leaves room for 4 entries only.
        DibSpec s = spec(40, 8);
        // With colorsUsed at 0, an 8-bit file would have a table of 256 entries, or 1024 bytes.
        // The 16 bytes between the headers and the pixels must limit it to 4 entries, or pixel
        // bytes would be read as colours.
        s.palette = palette(4);
        QByteArray file = bmpFile(s, packRows(W, H, 8, false, [](int x, int y) { return uint32_t((x + 2 * y) % 4); }));
        QTest::newRow("palette cut by the pixel offset") << file << indexedExpected(4);
    }
}

// Goes through TBitmap, while the damage tests call DecodeBitmapFile by way of outcomeOf. The
// sizes are compared first so that the loop stays inside both images.
void TestBitmap::decodesVariant()
{
    QFETCH(QByteArray, file);
    QFETCH(QImage, picture);
    TBitmap bitmap;
    bitmap.LoadFromBytes(file);
    QCOMPARE(bitmap.Width(), picture.width());
    QCOMPARE(bitmap.Height(), picture.height());
    // In ARGB32 an image without alpha reads as alpha 255, so one comparison covers colour and
    // opacity for every variant.
    const QImage got = bitmap.Image().convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            if (got.pixel(x, y) != picture.pixel(x, y))
                QFAIL(qPrintable(QStringLiteral("pixel (%1, %2): %3, expected %4")
                                     .arg(x)
                                     .arg(y)
                                     .arg(got.pixel(x, y), 8, 16)
                                     .arg(picture.pixel(x, y), 8, 16)));
}

// An empty input is a valid picture of size 0 x 0, not a short read, and drawing it must leave the
// canvas as it was.
void TestBitmap::zeroBytesIsAnEmptyBitmap()
{
    TBitmap bitmap;
    bitmap.LoadFromBytes(QByteArray());
    QCOMPARE(bitmap.Width(), 0);
    QCOMPARE(bitmap.Height(), 0);
    QImage canvas(4, 4, QImage::Format_RGB32);
    canvas.fill(Qt::white);
    QPainter painter(&canvas);
    bitmap.Draw(painter, QRect(0, 0, 4, 4));
    painter.end();
    QCOMPARE(canvas.pixel(1, 1), qRgb(255, 255, 255));
}

// Rows that expect Ok sit beside the failures and mark where a limit lies or what the reader
// tolerates.
void TestBitmap::rejectsDamage_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<int>("outcome");

    // 102 bytes: 14 of file header, 40 of info header and three rows of 16. The cuts below are
    // measured against this layout.
    const QByteArray good = directFile(40, 24, false);
    QTest::newRow("1 byte") << QByteArray("B") << int(ReadError);
    QTest::newRow("2 bytes") << QByteArray("BM") << int(ReadError);
    QTest::newRow("13 bytes") << good.left(13) << int(ReadError);
    // Exactly as long as the file header, so the length is enough and the type bytes decide;
    // anything shorter is a read error.
    QTest::newRow("text of 14 bytes") << QByteArray("Hello, world!\n") << int(Invalid);
    QTest::newRow("type not BM") << QByteArray("MB") + good.mid(2) << int(Invalid);
    QTest::newRow("file header only") << good.left(14) << int(ReadError);
    QTest::newRow("info header cut") << good.left(30) << int(ReadError);
    QTest::newRow("OS/2 header cut") << directFile(12, 24, false).left(20) << int(ReadError);
    QTest::newRow("colour table cut") << indexedFile(40, 8, 256, false).left(14 + 40 + 100) << int(ReadError);
    {
        DibSpec s = spec(40, 16, 3);
        QTest::newRow("bit masks cut") << bmpFile(s, QByteArray()).left(14 + 40 + 6) << int(ReadError);
    }
    // The last row ends with one pad byte, so cutting 5 bytes also removes 4 bytes of colour.
    QTest::newRow("pixels cut") << good.left(good.size() - 5) << int(ReadError);
    QTest::newRow("no pixels") << good.left(14 + 40) << int(ReadError);
    {
        QByteArray f = good;
        // An offset of 103 in a file of 102 bytes counts as a short file. Offsets 20 and 14 lie
        // within the file but point back into the headers, which is a contradiction and so
        // Invalid.
        set32(f, 10, uint32_t(f.size() + 1));
        QTest::newRow("pixel offset past the end") << f << int(ReadError);
        set32(f, 10, 20);
        QTest::newRow("pixel offset inside the header") << f << int(Invalid);
        set32(f, 10, 14);
        QTest::newRow("pixel offset at the info header") << f << int(Invalid);
    }
    {
        QByteArray f = good;
        set32(f, 14, 20);
        QTest::newRow("unknown header size") << f << int(Invalid);
    }
    // The 64 zero bytes are more than the 48 that a 5 x 3 picture at 24 bits needs, so for those
    // rows it is the header that fails and not a lack of pixels.
    auto withHeader = [](DibSpec s, const QByteArray &pixels = QByteArray(64, '\0')) { return bmpFile(s, pixels); };
    QTest::newRow("7 bits") << withHeader(spec(40, 7)) << int(Invalid);
    QTest::newRow("BI_JPEG") << withHeader(spec(40, 24, 4)) << int(Invalid);
    QTest::newRow("BI_PNG") << withHeader(spec(40, 24, 5)) << int(Invalid);
    QTest::newRow("RLE8 at 24 bits") << withHeader(spec(40, 24, 1)) << int(Invalid);
    QTest::newRow("RLE4 at 8 bits") << withHeader(spec(40, 8, 2)) << int(Invalid);
    QTest::newRow("RLE8 top-down") << withHeader(spec(40, 8, 1, -3)) << int(Invalid);
    QTest::newRow("bit fields at 24 bits") << withHeader(spec(40, 24, 3)) << int(Invalid);
    QTest::newRow("width 0") << withHeader(spec(40, 24, 0, 3, 0)) << int(Invalid);
    QTest::newRow("height 0") << withHeader(spec(40, 24, 0, 0)) << int(Invalid);
    QTest::newRow("negative width") << withHeader(spec(40, 24, 0, 3, -5)) << int(Invalid);
    // The magnitude 2^31 does not fit a 32-bit int, so this height cannot simply be negated to get
    // the row count.
    QTest::newRow("height -2^31") << withHeader(spec(40, 24, 0, int(0x80000000u))) << int(Invalid);
    QTest::newRow("OS/2 width 0") << withHeader(spec(12, 24, 0, 3, 0)) << int(Invalid);
    // The file holds only 64 pixel bytes, yet the answer is Invalid and not a read error: the
    // claimed size is judged before the pixels are looked for.
    QTest::newRow("100000 x 100000, 24 bits") << withHeader(spec(40, 24, 0, 100000, 100000)) << int(Invalid);
    // At 4 bytes per pixel this is 2^64 - 2^34 + 4 bytes, more than a signed 64-bit number holds,
    // so a careless size calculation would wrap.
    QTest::newRow("2^31-1 x 2^31-1, 32 bits") << withHeader(spec(40, 32, 0, 0x7FFFFFFF, 0x7FFFFFFF)) << int(Invalid);
    QTest::newRow("65535 x 65535, OS/2") << withHeader(spec(12, 24, 0, 65535, 65535)) << int(Invalid);
    {
        // The stream is a bare end mark, which at 2000 x 2000 below is Invalid. Here the budget
        // has to be checked first, as 10^10 pixels exceed it.
        DibSpec s = spec(40, 8, 1, 100000, 100000);
        s.palette = palette(2);
        QTest::newRow("100000 x 100000, RLE8") << bmpFile(s, QByteArray::fromHex("0001")) << int(OutOfMemory);
    }
    {
        // The streams below are for a picture 4 wide and 3 high: leaving the picture is Invalid,
        // while running out of bytes inside it is a ReadError.
        DibSpec s = spec(40, 8, 1, 3, 4);
        s.palette = palette(4);
        QTest::newRow("RLE run past the row's end") << bmpFile(s, QByteArray::fromHex("05010001")) << int(Invalid);
        QTest::newRow("RLE absolute run past the row's end")
            << bmpFile(s, QByteArray::fromHex("0005010101010100")) << int(Invalid);
        // Three rows are painted and ended, then a fourth is begun. The row without an end mark
        // further down stops after the third row and is accepted.
        QTest::newRow("RLE past the last row")
            << bmpFile(s, QByteArray::fromHex("040100000401000004010000040100000001")) << int(Invalid);
        QTest::newRow("RLE delta out of the picture")
            << bmpFile(s, QByteArray::fromHex("000205000001")) << int(Invalid);
        QTest::newRow("RLE data end before the picture does")
            << bmpFile(s, QByteArray::fromHex("04010000")) << int(ReadError);
        QTest::newRow("RLE absolute run cut") << bmpFile(s, QByteArray::fromHex("00040101")) << int(ReadError);
        QTest::newRow("RLE all rows ended, no end mark")
            << bmpFile(s, QByteArray::fromHex("040100000401000004010000")) << int(Ok);
    }
    {
        // 63 bytes whose header claims 3 x 83,886,080 pixels, just inside the
        // memory budget: refused before anything is allocated.
        DibSpec s = spec(40, 4, 2, 83886080, 3);
        s.palette = palette(1);
        // 14 + 40 + 4 for the single colour + 5 of stream makes 63 bytes. The stream ends one row
        // and then the picture, so it covers almost none of the claimed height.
        const QByteArray f = bmpFile(s, QByteArray::fromHex("0000000100"));
        QCOMPARE(f.size(), 63);
        QTest::newRow("RLE4, 63 bytes for 3 x 83886080") << f << int(Invalid);
    }
    {
        // Runs that cover every row of a 2000 x 2000 picture, and the same
        // picture with only the end mark, which reaches none of it.
        DibSpec s = spec(40, 8, 1, 2000, 2000);
        s.palette = palette(4);
        QByteArray row;
        // Seven runs of 255 pixels make 1785, and the run of 0xD7 = 215 completes the 2000 before
        // the end of the row.
        for (int k = 0; k < 7; ++k)
            row += QByteArray::fromHex("ff01");
        row += QByteArray::fromHex("d7020000");
        QTest::newRow("RLE8 2000 x 2000, every row covered")
            << bmpFile(s, row.repeated(2000) + QByteArray::fromHex("0001")) << int(Ok);
        QTest::newRow("RLE8 2000 x 2000, only the end mark") << bmpFile(s, QByteArray::fromHex("0001")) << int(Invalid);
        // Deltas reach the far corner with few bytes: 8 of them, up and across.
        QByteArray jumps;
        // Each delta moves 249 right and 249 up, so eight of them reach column and row 1992, where
        // 0103 paints one pixel. How far the stream gets is what counts, not how many pixels it
        // paints.
        for (int k = 0; k < 8; ++k)
            jumps += QByteArray::fromHex("0002f9f9");
        QTest::newRow("RLE8 2000 x 2000, reached by deltas")
            << bmpFile(s, jumps + QByteArray::fromHex("01030001")) << int(Ok);
        // The same bare end mark is accepted at one million pixels and refused at four million, so
        // the rule that a stream must reach its picture applies only above some size in between.
        s = spec(40, 8, 1, 1000, 1000);
        s.palette = palette(4);
        QTest::newRow("RLE8 1000 x 1000, only the end mark") << bmpFile(s, QByteArray::fromHex("0001")) << int(Ok);
    }
}

void TestBitmap::rejectsDamage()
{
    QFETCH(QByteArray, file);
    QFETCH(int, outcome);
    QCOMPARE(int(outcomeOf(file)), outcome);
}

// Damage anywhere but in the size fields (which could ask for a legal but
// huge picture): the reader either decodes a picture of the header's size or
// fails with one of its errors.
void TestBitmap::mutatedFilesNeverCrash()
{
    const QList<QByteArray> seeds = {
        indexedFile(40, 1, 2, false),
        indexedFile(40, 4, 16, false),
        indexedFile(40, 8, 6, false, 6),
        indexedFile(12, 8, 256, false),
        directFile(40, 24, false),
        directFile(124, 32, true),
        directFile(40, 32, false),
    };
    // The generator is seeded, so a given seed repeats the same sequence of damage.
    QRandomGenerator rng(TestSeed(20241));
    for (const QByteArray &seed : seeds) {
        for (int round = 0; round < 400; ++round) {
            QByteArray f = seed;
            const int flips = 1 + int(rng.bounded(4));
            for (int k = 0; k < flips; ++k) {
                const int at = int(rng.bounded(f.size()));
                // In a 40-byte header these eight bytes are width and height. In the 12-byte
                // header they hold the 16-bit width and height, then the planes and the bit count.
                // A skipped position still uses up its turn, so a round may change fewer bytes
                // than flips says, or none.
                if (at >= 18 && at < 26)
                    continue;
                f[at] = char(rng.bounded(256));
            }
            // About one file in four is also cut, to anything from 0 bytes to one short of its
            // length. This comes after the byte changes, which need a non-empty file to pick from.
            if (rng.bounded(4) == 0)
                f.truncate(int(rng.bounded(f.size())));
            QImage image;
            const Outcome o = outcomeOf(f, &image);
            // A file cut to nothing decodes to an empty picture, so it is exempt. An error with an
            // unexpected text also fails here, because outcomeOf then returns Ok and leaves the
            // image null.
            if (o == Ok && !f.isEmpty())
                QVERIFY(!image.isNull() && image.width() > 0 && image.height() > 0);
        }
    }
}

void TestBitmap::randomBytesNeverCrash()
{
    QRandomGenerator rng(TestSeed(7));
    for (int round = 0; round < 2000; ++round) {
        // At least 14 bytes, so the file header is complete, and the BM set below gets the data
        // past the type check.
        QByteArray f(int(rng.bounded(14, 400)), '\0');
        for (char &c : f)
            c = char(rng.bounded(256));
        f[0] = 'B';
        f[1] = 'M';
        // Odd rounds get a known header size. The limits 18 and 26 are where the header-size field
        // and the width and height fields end, so set32 stays inside the array.
        if (round % 2 && f.size() >= 18) {
            // A believable header with small sizes, so the pixel paths run.
            const uint32_t sizes[] = {12, 40, 108, 124};
            set32(f, 14, sizes[rng.bounded(4)]);
            if (f.size() >= 26) {
                set32(f, 18, uint32_t(rng.bounded(1, 40)));
                // The range includes negative heights for top-down files, and 0, which must be
                // refused.
                set32(f, 22, uint32_t(rng.bounded(-40, 40)));
            }
        }
        const Outcome o = outcomeOf(f);
        // Any outcome will do for random bytes; what matters is that outcomeOf returns, since a
        // crash or an exception of another type would not get this far.
        QVERIFY(o == Ok || o == ReadError || o == Invalid || o == OutOfMemory);
    }
}

void TestBitmap::drawsStretchedWithoutSmoothing()
{
    DibSpec s = spec(40, 24, 0, 2, 2);
    const QRgb colours[2][2] = {{qRgb(255, 0, 0), qRgb(0, 255, 0)}, {qRgb(0, 0, 255), qRgb(255, 255, 0)}};
    TBitmap bitmap;
    bitmap.LoadFromBytes(
        bmpFile(s, packRows(2, 2, 24, false, [&](int x, int y) { return uint32_t(colours[y][x] & 0xFFFFFF); })));
    QImage canvas(8, 6, QImage::Format_RGB32);
    canvas.fill(Qt::black);
    QPainter painter(&canvas);
    // Smoothing is switched on in the painter on purpose: Draw has to repeat pixels even when its
    // caller asked for smooth scaling.
    painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
    bitmap.Draw(painter, QRect(0, 0, 8, 6));
    // Painting must be finished before the canvas is read. Each source pixel then covers a block 4
    // wide and 3 high, so canvas pixel (5, 2) is colours[0][1], green.
    painter.end();
    // Every pixel is one of the four colours: repeated, never blended.
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 8; ++x)
            QCOMPARE(canvas.pixel(x, y), colours[y / 3][x / 4]);
}

// No QGuiApplication is created. QImage, and a QPainter on a QImage, work without one; a test that
// used QPixmap would need it.
QTEST_GUILESS_MAIN(TestBitmap)
#include "tst_bitmap.moc"
