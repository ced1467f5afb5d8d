// The icon kind: always the standard size, the best-fitting image of the file,
// drawn unscaled at the top-left corner; anything else is not an icon.
#include "BmpBuilder.h"
#include "platform/Errors.h"
#include "platform/picture/Icon.h"
#include "platform/picture/IconFile.h"

#include <QPainter>
#include <QTest>

using namespace kelmora;
using namespace kelmora::test;

namespace {

// qRgb sets alpha to 255, so a pixel equals one of these only if it is opaque as well as of that
// colour.
const QRgb Red = qRgb(255, 0, 0), Green = qRgb(0, 255, 0), Blue = qRgb(0, 0, 255), Yellow = qRgb(255, 255, 0);

IconEntry dib(int size, int bits, QRgb colour)
{
    return {iconDib(size, bits, colour), size, bits};
}

IconEntry png(int size, QRgb colour)
{
    QImage image(size, size, QImage::Format_ARGB32);
    image.fill(colour);
    return {pngBytes(image), size, 32};
}

// The colour in the middle of the icon as shown.
QRgb shownColour(const QByteArray &file)
{
    TIcon icon;
    icon.LoadFromBytes(file);
    // Point (16, 16) lies just past the centre of a 32 x 32 icon. Setting the alpha bits leaves
    // only the colour to compare; transparency has its own test below.
    return icon.Image().pixel(16, 16) | 0xFF000000u;
}

} // namespace

class TestIcon : public QObject {
    Q_OBJECT
private slots:
    void sizeIsAlwaysStandard_data();
    void sizeIsAlwaysStandard();
    void choosesBestImage_data();
    void choosesBestImage();
    void andMaskMakesPixelsTransparent();
    void drawsUnscaledAtTopLeft();
    void rejectsWhatIsNotAnIcon_data();
    void rejectsWhatIsNotAnIcon();
};

void TestIcon::sizeIsAlwaysStandard_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::newRow("16 x 16 only") << icoFile({dib(16, 32, Red)});
    QTest::newRow("48 x 48 only") << icoFile({dib(48, 24, Red)});
    QTest::newRow("256 x 256 PNG only") << icoFile({png(256, Red)});
}

void TestIcon::sizeIsAlwaysStandard()
{
    QFETCH(QByteArray, file);
    TIcon icon;
    icon.LoadFromBytes(file);
    QCOMPARE(icon.Width(), StandardIconSize);
    QCOMPARE(icon.Height(), StandardIconSize);
    QCOMPARE(icon.Image().size(), QSize(StandardIconSize, StandardIconSize));
}

void TestIcon::choosesBestImage_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QRgb>("colour");
    // Two images match the size exactly, so depth decides: 32 bits beat 4, although the 4-bit
    // image comes first. The yellow 48 x 48 image is as deep but loses on size.
    QTest::newRow("exact size with the most colours")
        << icoFile({dib(16, 32, Red), dib(32, 4, Green), dib(32, 32, Blue), dib(48, 32, Yellow)}) << Blue;
    // Taking the last exact match would show red, and taking the largest image would show blue.
    QTest::newRow("exact size first in the file")
        << icoFile({dib(32, 24, Green), dib(32, 8, Red), dib(64, 32, Blue)}) << Green;
    // The distances from 32 are 32, 8 and 96, so the 24 x 24 image wins although it has to be
    // enlarged.
    QTest::newRow("nearest size") << icoFile({dib(64, 32, Red), dib(24, 32, Green), dib(128, 32, Blue)}) << Green;
    // Both sizes are 16 away from 32, so only the tie rule can choose between them.
    QTest::newRow("equally near: the larger") << icoFile({dib(16, 32, Red), dib(48, 32, Green)}) << Green;
    QTest::newRow("PNG and DIB") << icoFile({png(256, Red), png(32, Green), dib(16, 32, Blue)}) << Green;
}

void TestIcon::choosesBestImage()
{
    QFETCH(QByteArray, file);
    QFETCH(QRgb, colour);
    QCOMPARE(shownColour(file), colour);
}

void TestIcon::andMaskMakesPixelsTransparent()
{
    // A 24-bit image has no alpha of its own, so the transparency seen here can come only from the
    // mask, which is set for the left half (x below 16).
    const QByteArray file = icoFile({{iconDib(32, 24, Red, [](int x, int) { return x < 16; }), 32, 24}});
    TIcon icon;
    icon.LoadFromBytes(file);
    QCOMPARE(qAlpha(icon.Image().pixel(4, 10)), 0);
    QCOMPARE(icon.Image().pixel(20, 10), Red);
}

void TestIcon::drawsUnscaledAtTopLeft()
{
    TIcon icon;
    icon.LoadFromBytes(icoFile({dib(32, 32, Blue)}));
    QImage canvas(120, 90, QImage::Format_RGB32);
    canvas.fill(Qt::white);
    QPainter painter(&canvas);
    // The rectangle is larger than the icon in both directions, so scaling or centring would move
    // the edges checked below.
    icon.Draw(painter, QRect(10, 20, 100, 60));
    painter.end();
    QCOMPARE(canvas.pixel(10, 20), Blue);
    // The last icon pixel is 10 + 31 across and 20 + 31 down; the next two checks lie one pixel
    // beyond, at 10 + 32 and 20 + 32.
    QCOMPARE(canvas.pixel(41, 51), Blue);
    QCOMPARE(canvas.pixel(42, 30), qRgb(255, 255, 255));
    QCOMPARE(canvas.pixel(20, 52), qRgb(255, 255, 255));
    QCOMPARE(canvas.pixel(9, 19), qRgb(255, 255, 255));
}

void TestIcon::rejectsWhatIsNotAnIcon_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("message");
    const QString invalid = QStringLiteral("Icon image is not valid");
    const QString shortFile = QStringLiteral("Stream read error");
    // The rows below damage this one-image file by offset: a 6-byte header (reserved, type, count)
    // and then a 16-byte entry, with the data size at 6 + 8 and the data offset at 6 + 12. Data
    // that ends too early expects the read error, and wrong content expects the invalid-icon
    // error.
    const QByteArray good = icoFile({dib(32, 32, Red)});

    QTest::newRow("zero bytes") << QByteArray() << shortFile;
    QTest::newRow("5 bytes") << good.left(5) << shortFile;
    QTest::newRow("a bitmap file") << QByteArray("BM") + good.mid(2) << invalid;
    QByteArray f = good;
    f[0] = 1;
    QTest::newRow("reserved not 0") << f << invalid;
    f = good;
    f[2] = 2;
    QTest::newRow("a cursor") << f << invalid;
    f = good;
    f[4] = 0;
    QTest::newRow("no images") << f << invalid;
    QTest::newRow("directory cut") << good.left(6 + 8) << shortFile;
    f = good;
    set32(f, 6 + 12, uint32_t(good.size()));
    QTest::newRow("image past the end") << f << shortFile;
    f = good;
    // The data starts after the directory, so a length equal to the whole file's must run past the
    // end.
    set32(f, 6 + 8, uint32_t(good.size()));
    QTest::newRow("image size past the end") << f << shortFile;
    f = good;
    set32(f, 6 + 12, 2);
    QTest::newRow("image inside the directory") << f << invalid;
    QTest::newRow("image data cut") << good.left(good.size() - 200) << shortFile;
    QTest::newRow("image not a DIB") << icoFile({{QByteArray(200, 'z'), 32, 32}}) << invalid;
    // The PNG is cut before the icon file is built around it, so the damage is in the image and
    // the file itself is not short.
    QTest::newRow("damaged PNG") << icoFile({{png(32, Red).data.left(40), 32, 32}}) << invalid;
    QTest::newRow("text") << QByteArray("Not an icon at all, just some words.") << invalid;
}

void TestIcon::rejectsWhatIsNotAnIcon()
{
    QFETCH(QByteArray, file);
    QFETCH(QString, message);
    TIcon icon;
    try {
        icon.LoadFromBytes(file);
        // Reached only when nothing was thrown. An exception of a type other than Exception is not
        // caught below and fails the test too.
        QFAIL("loaded");
    } catch (const Exception &e) {
        QCOMPARE(e.Message(), message);
    }
}

QTEST_GUILESS_MAIN(TestIcon)
#include "tst_icon.moc"
