// The picture area: where it paints, how it scales, and a JPEG whose pixels
// turn out damaged while it paints.
#include "BmpBuilder.h"
#include "JpegWriter.h"
#include "platform/picture/Animation.h"
#include "platform/picture/ImageControl.h"
#include "tests/support/DialogScript.h"
#include "tests/support/KelmoraTest.h"

#include <QBuffer>
#include <QFile>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTest>

using namespace kelmora;
using namespace kelmora::test;

namespace {

const QRgb Red = qRgb(255, 0, 0), Green = qRgb(0, 255, 0), Blue = qRgb(0, 0, 255), Yellow = qRgb(255, 255, 0);
// None of the test pictures contains this colour, so a pixel that still has it was not painted.
const QRgb Background = qRgb(10, 20, 30);

QByteArray fourColourBitmap(int w, int h)
{
    DibSpec s;
    s.width = w;
    s.height = h;
    // The callback gives the colour of each pixel. The halves split at w / 2 and h / 2, rounded
    // down: a 2 x 2 bitmap has one pixel of each colour, and a 41-wide one has 20 columns on the
    // left and 21 on the right.
    return bmpFile(s, packRows(w, h, 24, false, [&](int x, int y) {
        const QRgb c = y < h / 2 ? (x < w / 2 ? Red : Green) : (x < w / 2 ? Blue : Yellow);
        return uint32_t(c & 0xFFFFFF);
    }));
}

} // namespace

// Qt Test calls init() before and cleanup() after each test function, and for each data row, so
// every case writes its pictures into a fresh directory. Most tests follow one path: write() makes
// a file, the control's Picture() loads it, the area is resized, and paint() returns what the
// control drew.
class TestImageControl : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void destRect_data();
    void destRect();
    void stretchesByRepeatingPixels();
    void ownSizeIsCentred();
    void noPicturePaintsNothing();
    void iconAtTopLeftNeverScaled();
    void jpegStretched();
    void decodeErrorIsShownOnceAfterThePaint();
    void resizesFromTheTopLeftCorner();
    void animationPlaysWhileVisible();
    void highDensityShowsDeviceDetail();

private:
    QString write(const QString &name, const QByteArray &bytes);
    QImage paint(TImage &image);
    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestImageControl::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

void TestImageControl::cleanup()
{
    // Destroying the QTemporaryDir deletes the directory with the files written into it.
    m_dir.reset();
}

QString TestImageControl::write(const QString &name, const QByteArray &bytes)
{
    const QString path = m_dir->filePath(name);
    QFile f(path);
    // The QTest macros return without a value, so they cannot be used in a function that returns a
    // path; a failed write ends the whole run instead.
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
        qFatal("cannot write %s", qPrintable(path));
    // The QFile is closed as the function returns, so the bytes are on disk before the caller
    // opens the path.
    return path;
}

// What the area shows, over a known background.
QImage TestImageControl::paint(TImage &image)
{
    QImage canvas(image.size(), QImage::Format_RGB32);
    canvas.fill(Background);
    // Only DrawChildren is passed: without DrawWindowBackground the widget's own background is not
    // filled in, and Background stays wherever the control paints nothing. render() paints at once
    // and needs no visible window, so most tests never show the control.
    image.render(&canvas, QPoint(), QRegion(), QWidget::DrawChildren);
    return canvas;
}

void TestImageControl::destRect_data()
{
    QTest::addColumn<bool>("stretch");
    QTest::addColumn<bool>("center");
    QTest::addColumn<QSize>("area");
    QTest::addColumn<QSize>("picture");
    QTest::addColumn<QRect>("rect");
    // Stretching overrides centring and ignores the picture's own size.
    QTest::newRow("stretched: the whole area")
        << true << true << QSize(625, 312) << QSize(1000, 500) << QRect(0, 0, 625, 312);
    QTest::newRow("own size, area of that size")
        << false << true << QSize(400, 300) << QSize(400, 300) << QRect(0, 0, 400, 300);
    // The left edge is (100 - 41) / 2 = 29.5, rounded down to 29; the top is (50 - 20) / 2 = 15.
    QTest::newRow("own size, centred") << false << true << QSize(100, 50) << QSize(41, 20) << QRect(29, 15, 41, 20);
    // The offsets are negative and round towards zero, as C++ division does: (10 - 15) / 2 = -2
    // and (10 - 13) / 2 = -1. Rounding down would give -3 and -2.
    QTest::newRow("own size, larger than the area")
        << false << true << QSize(10, 10) << QSize(15, 13) << QRect(-2, -1, 15, 13);
    QTest::newRow("own size, not centred") << false << false << QSize(100, 50) << QSize(41, 20) << QRect(0, 0, 41, 20);
}

void TestImageControl::destRect()
{
    QFETCH(bool, stretch);
    QFETCH(bool, center);
    QFETCH(QSize, area);
    QFETCH(QSize, picture);
    QFETCH(QRect, rect);
    TImage image;
    // The picture's size reaches the control through a real file of that size, not through a
    // setter.
    image.Picture().LoadFromFile(write("p.bmp", fourColourBitmap(picture.width(), picture.height())));
    image.SetStretch(stretch);
    image.SetCenter(center);
    image.resize(area);
    QCOMPARE(image.DestRect(), rect);
}

void TestImageControl::stretchesByRepeatingPixels()
{
    TImage image;
    image.Picture().LoadFromFile(write("p.bmp", fourColourBitmap(2, 2)));
    image.SetStretch(true);
    // Each of the four source pixels must fill a block of 4 x 3. The comparison is exact, so
    // smoothing between neighbours would fail at the block edges.
    image.resize(8, 6);
    const QImage shown = paint(image);
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 8; ++x)
            QCOMPARE(shown.pixel(x, y), y < 3 ? (x < 4 ? Red : Green) : (x < 4 ? Blue : Yellow));
}

void TestImageControl::ownSizeIsCentred()
{
    TImage image;
    image.Picture().LoadFromFile(write("p.bmp", fourColourBitmap(4, 2)));
    // Neither SetStretch nor SetCenter is called, so this also fixes the defaults: own size,
    // centred. The picture starts at (10 - 4) / 2 = 3 across and (8 - 2) / 2 = 3 down and covers
    // (3, 3) to (6, 4).
    image.resize(10, 8);
    const QImage shown = paint(image);
    QCOMPARE(shown.pixel(3, 3), Red);
    QCOMPARE(shown.pixel(6, 4), Yellow);
    QCOMPARE(shown.pixel(2, 3), Background);
    QCOMPARE(shown.pixel(7, 4), Background);
    QCOMPARE(shown.pixel(3, 5), Background);
}

void TestImageControl::noPicturePaintsNothing()
{
    TImage image;
    image.resize(12, 9);
    // With stretching on, the destination is the whole area, so anything drawn for a missing
    // picture would show.
    image.SetStretch(true);
    QImage shown = paint(image);
    for (int y = 0; y < 9; ++y)
        for (int x = 0; x < 12; ++x)
            QCOMPARE(shown.pixel(x, y), Background);
    // Nor does the empty bitmap of a zero-byte file.
    image.Picture().LoadFromFile(write("empty.bmp", QByteArray()));
    shown = paint(image);
    QCOMPARE(shown.pixel(5, 5), Background);
}

void TestImageControl::iconAtTopLeftNeverScaled()
{
    TImage image;
    image.Picture().LoadFromFile(write("i.ico", icoFile({{iconDib(32, 32, Blue), 32, 32}})));
    // Stretching is on but must not affect an icon: a scaled one would cover all five points
    // checked below.
    image.SetStretch(true);
    image.resize(100, 80);
    const QImage shown = paint(image);
    QCOMPARE(shown.pixel(0, 0), Blue);
    QCOMPARE(shown.pixel(31, 31), Blue);
    QCOMPARE(shown.pixel(32, 10), Background);
    QCOMPARE(shown.pixel(10, 32), Background);
    QCOMPARE(shown.pixel(60, 60), Background);
}

void TestImageControl::jpegStretched()
{
    TImage image;
    image.Picture().LoadFromFile(write("q.jpg", WriteJpeg(Quadrants(64, 48))));
    image.SetStretch(true);
    image.resize(32, 24);
    const QImage shown = paint(image);
    // JPEG is lossy, so each channel may differ by up to 15.
    auto near = [](QRgb a, QRgb b) {
        return std::abs(qRed(a) - qRed(b)) < 16 && std::abs(qGreen(a) - qGreen(b)) < 16
            && std::abs(qBlue(a) - qBlue(b)) < 16;
    };
    // The picture is halved to 32 x 24, which makes each quadrant 16 x 12. The points lie well
    // inside them, away from the edges where colours blend.
    QVERIFY(near(shown.pixel(4, 4), Red));
    QVERIFY(near(shown.pixel(28, 4), Green));
    QVERIFY(near(shown.pixel(4, 20), Blue));
    QVERIFY(near(shown.pixel(28, 20), qRgb(255, 255, 255)));
}

void TestImageControl::decodeErrorIsShownOnceAfterThePaint()
{
    // Notes a box that comes up while a paint is running, which would mean an
    // error left the paint event.
    struct {
        int duringPaint = 0;
        bool painting = false;
    } watcher;
    // The callback refers to watcher, which is declared first and so outlives the script that
    // calls it.
    DialogScript boxes;
    boxes.whenShown([&watcher](QWidget *) {
        if (watcher.painting)
            ++watcher.duringPaint;
    });
    TImage image;
    image.Picture().LoadFromFile(
        write("bad.jpg", DamageHuffmanTable(WriteJpeg(Quadrants(64, 48)), HuffmanDamage::Oversubscribed)));
    // The load succeeds, because this damage is found only when the pixels are decoded at the
    // first paint.
    QCOMPARE(image.Picture().Width(), 64);
    image.SetStretch(true);
    image.resize(64, 48);

    watcher.painting = true;
    QImage shown = paint(image);
    watcher.painting = false;
    QCOMPARE(shown.pixel(10, 10), Background);
    // The box comes up from the event loop, not from the paint, so the test has to run events
    // until it appears.
    QTRY_COMPARE(boxes.texts().size(), 1);
    // The box shows the exception's text with a full stop added.
    QCOMPARE(boxes.texts().first(), QStringLiteral("JPEG error #8."));

    // Later paints show nothing and report nothing again.
    watcher.painting = true;
    shown = paint(image);
    shown = paint(image);
    watcher.painting = false;
    // Gives a wrongly repeated report time to appear before the boxes are counted again.
    QTest::qWait(100);
    QCOMPARE(boxes.texts().size(), 1);
    QCOMPARE(watcher.duringPaint, 0);

    // A new picture that fails the same way is reported again.
    image.Picture().LoadFromFile(
        write("bad2.jpg", DamageHuffmanTable(WriteJpeg(Quadrants(32, 32)), HuffmanDamage::Oversubscribed)));
    paint(image);
    QTRY_COMPARE(boxes.texts().size(), 2);
}

void TestImageControl::resizesFromTheTopLeftCorner()
{
    QWidget form;
    form.resize(900, 600);
    // The form is the parent and deletes the control.
    auto *image = new TImage(&form);
    image->setGeometry(160, 33, 625, 432);
    image->SetWidth(288);
    QCOMPARE(image->geometry(), QRect(160, 33, 288, 432));
    image->SetHeight(100);
    QCOMPARE(image->geometry(), QRect(160, 33, 288, 100));
}

void TestImageControl::animationPlaysWhileVisible()
{
    TImage image;
    image.Picture().LoadFromFile(QStringLiteral(KELMORA_TEST_DATA "/photos/animated.gif"));
    image.resize(8, 8);
    // Graphic() returns the general type; the cast gives null if the loaded kind cannot animate.
    auto *animation = dynamic_cast<TAnimation *>(image.Picture().Graphic());
    QVERIFY(animation && animation->IsAnimated());
    image.show();
    QVERIFY(QTest::qWaitForWindowExposed(&image));
    // Red, green, blue, 100 ms each, looping.
    const QRgb frames[3] = {Red, Green, Blue};
    // Frame 0 is showing at the start, so the first wait is for frame 1; 0 after 2 proves the
    // loop.
    for (int step : {1, 2, 0, 1}) {
        QTRY_COMPARE_WITH_TIMEOUT(animation->FrameNumber(), step, 2000);
        // No events are processed between the wait and this paint, so a timer cannot move the
        // animation on in between.
        QCOMPARE(paint(image).pixel(4, 4), frames[step]);
    }

    // Hidden, it stands still; shown again, it goes on.
    image.hide();
    QVERIFY(!image.Animating());
    const int hiddenAt = animation->FrameNumber();
    QTest::qWait(350);
    QCOMPARE(animation->FrameNumber(), hiddenAt);
    image.show();
    // How long the window takes to reappear varies, so any change of frame counts, not one given
    // frame.
    QTRY_VERIFY_WITH_TIMEOUT(animation->FrameNumber() != hiddenAt, 2000);

    // Stopped (another folder), it keeps its frame.
    image.StopAnimation();
    const int stoppedAt = animation->FrameNumber();
    QTest::qWait(350);
    QCOMPARE(animation->FrameNumber(), stoppedAt);
    // The control is still visible here, so it is the call that stopped the animation, not hiding.
    QVERIFY(!image.Animating());
}

void TestImageControl::highDensityShowsDeviceDetail()
{
    // Columns one pixel wide, alternately black and white, of a picture twice
    // the area's size: at 1x every other column is dropped (one colour), at
    // device pixel ratio 2 every column is a device pixel of its own.
    QImage stripes(1250, 864, QImage::Format_RGB32);
    for (int y = 0; y < stripes.height(); ++y)
        for (int x = 0; x < stripes.width(); ++x)
            stripes.setPixel(x, y, x % 2 ? qRgb(255, 255, 255) : qRgb(0, 0, 0));
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    // PNG is lossless, so the one-pixel stripes reach the control unblurred.
    QVERIFY(stripes.save(&buffer, "png"));
    TImage image;
    image.Picture().LoadFromFile(write("stripes.png", png));
    image.SetStretch(true);
    image.resize(625, 432);

    // Counts neighbouring pixels that differ in row 100. 1,250 alternating columns give 1,249
    // changes, and a single colour gives 0.
    auto changesAlongRow = [](const QImage &grab) {
        int changes = 0;
        for (int x = 1; x < grab.width(); ++x)
            changes += grab.pixel(x, 100) != grab.pixel(x - 1, 100);
        return changes;
    };
    const QImage single = paint(image);
    QImage dense(1250, 864, QImage::Format_RGB32);
    // With this ratio the 1250 x 864 image stands for 625 x 432 logical pixels, the control's
    // size. It has to be set before rendering, since it decides the painter's scale.
    dense.setDevicePixelRatio(2);
    dense.fill(Background);
    image.render(&dense, QPoint(), QRegion(), QWidget::DrawChildren);
    QCOMPARE(changesAlongRow(single), 0);
    QCOMPARE(changesAlongRow(dense), 1249);
}

KELMORA_TEST_MAIN(TestImageControl)
#include "tst_imagecontrol.moc"
