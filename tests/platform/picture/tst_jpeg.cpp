// The JPEG kind: the size from the header alone, pixels decoded at the first
// draw, warnings ignored, errors as "JPEG error #%d" with libjpeg's code.
#include "DrawnPicture.h"
#include "JpegWriter.h"
#include "platform/Errors.h"
#include "platform/picture/Jpeg.h"

#include <QPainter>
#include <QTest>
#include <cstdio>
// clang-format off
#include <jpeglib.h>
#include <jerror.h>
// clang-format on

using namespace kelmora;
using namespace kelmora::test;

namespace {

// The tolerance is inclusive and applies to each channel separately; alpha is ignored.
bool near(QRgb a, QRgb b, int tolerance = 12)
{
    return std::abs(qRed(a) - qRed(b)) <= tolerance && std::abs(qGreen(a) - qGreen(b)) <= tolerance
        && std::abs(qBlue(a) - qBlue(b)) <= tolerance;
}

QByteArray quadrantsJpeg(JpegWriteOptions options = {})
{
    return WriteJpeg(Quadrants(64, 48), options);
}

// Returns 0 when the file loads, libjpeg's code when it is refused, and -1 when the exception's
// message does not carry its own code. Nothing is drawn, so only errors raised at load are seen.
int loadError(const QByteArray &file)
{
    TJPEGImage jpeg;
    try {
        jpeg.LoadFromBytes(file);
    } catch (const EJPEG &e) {
        if (e.Message() != QStringLiteral("JPEG error #%1").arg(e.Code()))
            return -1;
        return e.Code();
    }
    return 0;
}

} // namespace

// The tests follow the two stages of the kind. LoadFromBytes reads the header and gives the size
// or an error; the first draw, here through DrawnAtOwnSize, decodes the pixels and can fail
// separately. Image() is null until a decode has succeeded.
class TestJpeg : public QObject {
    Q_OBJECT
private slots:
    void sizeComesFromTheHeaderAlone();
    void decodesAtFirstDraw_data();
    void decodesAtFirstDraw();
    void eightBitsQuantizeTo236Colours();
    void zeroBytesIsAnEmptyPicture();
    void headerErrors_data();
    void headerErrors();
    void truncatedScanDataIsOnlyAWarning();
    void decodeErrorBehindAGoodHeader();
    void sizeBeyondWhatTheDataCanHold_data();
    void sizeBeyondWhatTheDataCanHold();
};

void TestJpeg::sizeComesFromTheHeaderAlone()
{
    TJPEGImage jpeg;
    // Neither side is a multiple of 8, so a size rounded up to whole blocks (40 x 24) would be
    // caught.
    jpeg.LoadFromBytes(WriteJpeg(Quadrants(37, 23)));
    QCOMPARE(jpeg.Width(), 37);
    QCOMPARE(jpeg.Height(), 23);
    QVERIFY(jpeg.Image().isNull());
}

void TestJpeg::decodesAtFirstDraw_data()
{
    QTest::addColumn<bool>("progressive");
    QTest::addColumn<bool>("grayscale");
    QTest::addColumn<bool>("cmyk");
    QTest::newRow("baseline") << false << false << false;
    QTest::newRow("progressive") << true << false << false;
    QTest::newRow("grey-scale") << false << true << false;
    QTest::newRow("grey-scale, progressive") << true << true << false;
    QTest::newRow("CMYK (Adobe)") << false << false << true;
}

void TestJpeg::decodesAtFirstDraw()
{
    QFETCH(bool, progressive);
    QFETCH(bool, grayscale);
    QFETCH(bool, cmyk);
    TJPEGImage jpeg;
    JpegWriteOptions options;
    options.cmyk = cmyk;
    options.progressive = progressive;
    options.grayscale = grayscale;
    jpeg.LoadFromBytes(quadrantsJpeg(options));
    const QImage canvas = DrawnAtOwnSize(jpeg);
    QVERIFY(!jpeg.Image().isNull());
    // Qt's own grey conversion supplies the expected levels; the tolerance of near() covers small
    // differences from the grey stored in the file.
    const QImage reference
        = grayscale ? Quadrants(64, 48).convertToFormat(QImage::Format_Grayscale8) : Quadrants(64, 48);
    // One point in each quadrant, at least 14 pixels from the borders at x = 32 and y = 24, where
    // compression mixes the colours.
    for (QPoint p : {QPoint(10, 10), QPoint(50, 10), QPoint(10, 40), QPoint(50, 40)})
        QVERIFY2(near(canvas.pixel(p), reference.pixel(p)),
            qPrintable(
                QString::number(canvas.pixel(p), 16) + QLatin1Char(' ') + QString::number(reference.pixel(p), 16)));
    if (grayscale) {
        // Grey-scale files decode at 8 bits, quantized to 236 levels.
        QCOMPARE(jpeg.Image().format(), QImage::Format_Indexed8);
        QVERIFY(jpeg.Image().colorCount() <= 236);
        // The picture has only four flat areas, so this many entries means the table is a full
        // range of levels and not just the greys in use.
        QVERIFY(jpeg.Image().colorCount() > 200);
    } else {
        QCOMPARE(jpeg.Image().format(), QImage::Format_RGB32);
        QCOMPARE(qAlpha(jpeg.Image().pixel(5, 5)), 255);
    }
}

void TestJpeg::eightBitsQuantizeTo236Colours()
{
    TJPEGImage jpeg;
    jpeg.SetPixelFormat(jf8Bit);
    jpeg.LoadFromBytes(quadrantsJpeg());
    const QImage canvas = DrawnAtOwnSize(jpeg);
    QCOMPARE(jpeg.Image().format(), QImage::Format_Indexed8);
    QVERIFY(jpeg.Image().colorCount() <= 236);
    // The tolerance is doubled, since a palette of at most 236 colours can only approximate the
    // decoded ones.
    QVERIFY(near(canvas.pixel(10, 10), qRgb(255, 0, 0), 24));
    QVERIFY(near(canvas.pixel(50, 40), qRgb(255, 255, 255), 24));
}

void TestJpeg::zeroBytesIsAnEmptyPicture()
{
    TJPEGImage jpeg;
    // An empty file is accepted, whereas a single byte is refused in the header tests below.
    jpeg.LoadFromBytes(QByteArray());
    QCOMPARE(jpeg.Width(), 0);
    QCOMPARE(jpeg.Height(), 0);
    QImage canvas(4, 4, QImage::Format_RGB32);
    canvas.fill(Qt::white);
    QPainter painter(&canvas);
    // Drawn directly on a canvas of its own, because a 0 x 0 picture has no size to make one from.
    // The draw must neither throw nor paint.
    jpeg.Draw(painter, canvas.rect());
    painter.end();
    QCOMPARE(canvas.pixel(2, 2), qRgb(255, 255, 255));
}

void TestJpeg::headerErrors_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<int>("code"); // -2: any error code

    const QByteArray good = quadrantsJpeg();
    QTest::newRow("not a JPEG") << QByteArray("Hello, world. Not a picture.") << int(JERR_NO_SOI);
    // The length is given because the data contains zero bytes, at which a plain string would end.
    QTest::newRow("a bitmap") << QByteArray("BM\x36\x00\x00\x00\x00\x00\x00\x00\x36\x00\x00\x00", 14)
                              << int(JERR_NO_SOI);
    QTest::newRow("one byte") << QByteArray("\xFF", 1) << int(JERR_NO_SOI);
    // Which error libjpeg raises depends on where the data stops, so this row and the next accept
    // any code.
    QTest::newRow("start of image only") << good.left(2) << -2;
    QTest::newRow("cut inside the header") << good.left(120) << -2;
    // This damage is noticed while the header is read. The Oversubscribed kind, used further down,
    // gives the same code but only at the draw.
    QTest::newRow("corrupt Huffman table")
        << DamageHuffmanTable(good, HuffmanDamage::TooManyCodes) << int(JERR_BAD_HUFF_TABLE);
}

void TestJpeg::headerErrors()
{
    QFETCH(QByteArray, file);
    QFETCH(int, code);
    // An empty file loads without error, so a helper that returned nothing would otherwise be
    // reported as a wrong code.
    QVERIFY(!file.isEmpty());
    const int got = loadError(file);
    if (code == -2)
        QVERIFY2(got > 0, qPrintable(QString::number(got)));
    else
        QCOMPARE(got, code);
}

void TestJpeg::truncatedScanDataIsOnlyAWarning()
{
    const QByteArray good = WriteJpeg(Quadrants(256, 256));
    TJPEGImage jpeg;
    // Keeps the first 60 percent of the bytes. The rows are stored from the top, so the pixel
    // checked at (20, 20) comes from data before the cut.
    jpeg.LoadFromBytes(good.left(good.size() * 6 / 10));
    QCOMPARE(jpeg.Width(), 256);
    const QImage canvas = DrawnAtOwnSize(jpeg);
    // libjpeg warns of the early end of the file, then of the end of the data
    // segment that it finds there.
    QVERIFY(jpeg.LastWarningCode() == JWRN_HIT_MARKER || jpeg.LastWarningCode() == JWRN_JPEG_EOF);
    QVERIFY(near(canvas.pixel(20, 20), qRgb(255, 0, 0)));
}

void TestJpeg::decodeErrorBehindAGoodHeader()
{
    TJPEGImage jpeg;
    jpeg.LoadFromBytes(DamageHuffmanTable(quadrantsJpeg(), HuffmanDamage::Oversubscribed));
    QCOMPARE(jpeg.Width(), 64);
    QCOMPARE(jpeg.Height(), 48);
    // The second attempt shows that a failed decode is not remembered as a finished, blank
    // picture: the draw throws again.
    for (int attempt = 0; attempt < 2; ++attempt) {
        try {
            DrawnAtOwnSize(jpeg);
            QFAIL("drawn");
        } catch (const EJPEG &e) {
            QCOMPARE(e.Code(), int(JERR_BAD_HUFF_TABLE));
            QCOMPARE(e.Message(), QStringLiteral("JPEG error #8"));
        }
    }
    QVERIFY(jpeg.Image().isNull());
}

// The frame header's size, rewritten: a few hundred bytes of data claiming a
// huge picture.
static QByteArray withFrameSize(QByteArray file, int width, int height)
{
    // The search starts after the two-byte start marker and stops at the first baseline (C0) or
    // progressive (C2) frame header. The bound keeps the writes up to i + 8 inside the array.
    for (qsizetype i = 2; i + 9 < file.size(); ++i) {
        const auto m = static_cast<unsigned char>(file[i + 1]);
        if (static_cast<unsigned char>(file[i]) == 0xFF && (m == 0xC0 || m == 0xC2)) {
            // The size follows the marker, the segment length and the precision byte, height
            // first, high byte first: 16000 is written as 3E 80.
            file[i + 5] = char(height >> 8);
            file[i + 6] = char(height);
            file[i + 7] = char(width >> 8);
            file[i + 8] = char(width);
            return file;
        }
    }
    return QByteArray();
}

void TestJpeg::sizeBeyondWhatTheDataCanHold_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    QTest::addColumn<bool>("refused");
    // In blocks of 8 x 8 this claims 2000 x 2000 = 4,000,000 blocks. The next row claims 375 x 375
    // = 140,625 and is still refused; the last claims 250 x 250 = 62,500 and is loaded.
    QTest::newRow("16000 x 16000 from a small file") << 16000 << 16000 << true;
    QTest::newRow("3000 x 3000 from a small file") << 3000 << 3000 << true;
    // Small pictures are decoded whatever their data, as a cut file is.
    QTest::newRow("2000 x 2000 from a small file") << 2000 << 2000 << false;
}

// Work in proportion to what the bytes can describe: a picture whose blocks
// far outnumber the file's bytes is refused before its pixels are allocated.
void TestJpeg::sizeBeyondWhatTheDataCanHold()
{
    QFETCH(int, width);
    QFETCH(int, height);
    QFETCH(bool, refused);
    const QByteArray file = withFrameSize(quadrantsJpeg(), width, height);
    // withFrameSize returns nothing when it finds no frame header, and an empty file would load as
    // an empty picture.
    QVERIFY(!file.isEmpty());
    TJPEGImage jpeg;
    try {
        jpeg.LoadFromBytes(file);
        QVERIFY(!refused);
        QCOMPARE(jpeg.Width(), width);
    } catch (const EJPEG &) {
        // An error from libjpeg fails every row, because the refusal has to come from the size
        // check, with its own message.
        QFAIL("a libjpeg error, not the size rule");
    } catch (const EInvalidGraphic &e) {
        QVERIFY(refused);
        QCOMPARE(e.Message(), QStringLiteral("JPEG image is not valid"));
    }
}

QTEST_GUILESS_MAIN(TestJpeg)
#include "tst_jpeg.moc"
