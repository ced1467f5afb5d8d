// Playing the samples: colours where the drawing is known, clipping with
// save and restore, and the picture filling whatever rectangle it is given.
#include "platform/metafile/Metafile.h"

#include <QFile>
#include <QImage>
#include <QPainter>
#include <QTest>

using namespace kelmora;

namespace {

const QColor Untouched(Qt::white);

TMetafile load(const QString &name)
{
    QFile f(QStringLiteral(KELMORA_TEST_DATA "/metafile/") + name);
    if (!f.open(QIODevice::ReadOnly))
        qFatal("missing sample %s", qPrintable(name));
    TMetafile mf;
    mf.LoadFromBytes(f.readAll());
    return mf;
}

QImage render(TMetafile &mf, QSize imageSize, QRect rect)
{
    QImage img(imageSize, QImage::Format_RGB32);
    img.fill(Untouched);
    QPainter p(&img);
    mf.Draw(p, rect);
    return img;
}

QImage renderNatural(const QString &name)
{
    TMetafile mf = load(name);
    const QSize size(mf.Width(), mf.Height());
    return render(mf, size, QRect(QPoint(0, 0), size));
}

bool near(QColor a, QColor b, int tolerance = 8)
{
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance
        && std::abs(a.blue() - b.blue()) <= tolerance;
}

// How many pixels of rect are close to colour.
int count(const QImage &img, QRect rect, QColor colour, int tolerance = 40)
{
    int n = 0;
    rect = rect.intersected(img.rect());
    for (int y = rect.top(); y <= rect.bottom(); ++y)
        for (int x = rect.left(); x <= rect.right(); ++x)
            n += near(img.pixelColor(x, y), colour, tolerance);
    return n;
}

// The EMF sample maps its 1000 x 500 logical window onto 320 x 160 pixels.
QPoint emfAt(double x, double y)
{
    return QPoint(int(x * 0.32), int(y * 0.32));
}
// The WMF sample: 5760 x 2880 units onto 384 x 192 pixels.
QPoint wmfAt(double x, double y)
{
    return QPoint(int(x / 15), int(y / 15));
}

const QColor EmfBackground(255, 255, 200);
const QColor EmfRed(220, 40, 40);
const QColor EmfGreen(40, 180, 60);
const QColor EmfPurple(128, 0, 128);
const QColor WmfBackground(200, 230, 255);
const QColor WmfOrange(255, 160, 0);
const QColor WmfNavy(0, 0, 128);

} // namespace

class TestMetafilePlay : public QObject {
    Q_OBJECT

private slots:
    void emfSampleColours_data()
    {
        QTest::addColumn<QPoint>("at");
        QTest::addColumn<QColor>("colour");
        QTest::newRow("background") << emfAt(300, 450) << EmfBackground;
        QTest::newRow("inside the ellipse") << emfAt(200, 175) << EmfRed;
        QTest::newRow("inside the triangle") << emfAt(550, 220) << EmfGreen;
        // The hatched rectangle spans 720..980 but is clipped to 750..950.
        QTest::newRow("left of the clip") << emfAt(730, 100) << EmfBackground;
        QTest::newRow("right of the clip") << emfAt(968, 100) << EmfBackground;
        // The Bézier path is filled after RestoreDC: no clip any more.
        QTest::newRow("path below the old clip") << emfAt(930, 285) << EmfGreen;
        // 4 x 2 bitmap stretched onto 500..700 x 350..450; bottom-up rows.
        QTest::newRow("bitmap top left") << emfAt(505, 355) << QColor(0, 0, 0);
        QTest::newRow("bitmap top right") << emfAt(695, 355) << QColor(255, 0, 255);
        QTest::newRow("bitmap bottom left") << emfAt(505, 445) << QColor(255, 0, 0);
        QTest::newRow("bitmap bottom right") << emfAt(695, 445) << QColor(255, 255, 255);
    }
    void emfSampleColours()
    {
        QFETCH(QPoint, at);
        QFETCH(QColor, colour);
        static const QImage img = renderNatural("sample_uemf.emf");
        QVERIFY2(near(img.pixelColor(at), colour), qPrintable(img.pixelColor(at).name()));
    }

    void emfSampleHatchAndText()
    {
        const QImage img = renderNatural("sample_uemf.emf");
        const QRect hatch(emfAt(752, 52), emfAt(948, 198));
        const int purple = count(img, hatch, EmfPurple);
        // A diagonal cross hatch on a transparent background: some purple,
        // background between the lines.
        QVERIFY2(purple > hatch.width() * hatch.height() / 10, qPrintable(QString::number(purple)));
        QVERIFY(count(img, hatch, EmfBackground, 8) > hatch.width() * hatch.height() / 3);
        // Black bold text "EMF été" on its baseline at y 440.
        QVERIFY(count(img, QRect(emfAt(60, 390), emfAt(330, 440)), Qt::black, 60) > 100);
        QCOMPARE(count(img, QRect(emfAt(60, 455), emfAt(330, 495)), Qt::black, 60), 0);
    }

    void wmfSampleColours_data()
    {
        QTest::addColumn<QPoint>("at");
        QTest::addColumn<QColor>("colour");
        QTest::newRow("background") << wmfAt(3000, 2750) << WmfBackground;
        QTest::newRow("inside the circle") << wmfAt(1200, 1200) << WmfOrange;
        QTest::newRow("star tip") << wmfAt(3600, 800) << WmfOrange;
        // Alternate filling leaves the pentagon in the middle of the star open.
        QTest::newRow("star centre") << wmfAt(3600, 1500) << WmfBackground;
        // The rectangle 4700..5700 x 100..2700 is clipped to 4800..5600 x 200..1400.
        QTest::newRow("rectangle inside the clip") << wmfAt(5200, 800) << WmfOrange;
        QTest::newRow("rectangle left of the clip") << wmfAt(4750, 800) << WmfBackground;
        QTest::newRow("rectangle below the clip") << wmfAt(5200, 2400) << WmfBackground;
        // After RestoreDC the bitmap (4800..5600 x 1600..2000) is not clipped.
        QTest::newRow("bitmap top left") << wmfAt(4830, 1630) << QColor(0, 0, 0);
        QTest::newRow("bitmap top right") << wmfAt(5570, 1630) << QColor(255, 0, 255);
        QTest::newRow("bitmap bottom left") << wmfAt(4830, 1970) << QColor(255, 0, 0);
        QTest::newRow("bitmap bottom right") << wmfAt(5570, 1970) << QColor(255, 255, 255);
    }
    void wmfSampleColours()
    {
        QFETCH(QPoint, at);
        QFETCH(QColor, colour);
        static const QImage img = renderNatural("sample_uemf.wmf");
        QVERIFY2(near(img.pixelColor(at), colour), qPrintable(img.pixelColor(at).name()));
    }

    void wmfSampleText()
    {
        const QImage img = renderNatural("sample_uemf.wmf");
        // Navy "WMF text", 300 units high, on its baseline at y 2600.
        QVERIFY(count(img, QRect(wmfAt(400, 2300), wmfAt(2200, 2600)), WmfNavy, 60) > 80);
        QCOMPARE(count(img, QRect(wmfAt(400, 2680), wmfAt(2200, 2800)), WmfNavy, 60), 0);
    }

    // Drawn into a rectangle of another size and place, the picture fills it:
    // the background reaches the rectangle's corners and nothing is drawn
    // outside it.
    void fillsTheRectangle_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QRect>("rect");
        QTest::addColumn<QColor>("background");
        QTest::newRow("EMF larger") << "sample_uemf.emf" << QRect(10, 20, 640, 320) << EmfBackground;
        QTest::newRow("EMF smaller, other shape") << "sample_uemf.emf" << QRect(30, 40, 160, 120) << EmfBackground;
        QTest::newRow("WMF larger") << "sample_uemf.wmf" << QRect(10, 20, 768, 384) << WmfBackground;
        QTest::newRow("WMF smaller") << "sample_uemf.wmf" << QRect(30, 40, 96, 48) << WmfBackground;
    }
    void fillsTheRectangle()
    {
        QFETCH(QString, file);
        QFETCH(QRect, rect);
        QFETCH(QColor, background);
        TMetafile mf = load(file);
        const QImage img = render(mf, QSize(800, 420), rect);
        // In by 4 % of each side (at least 2 pixels, past the frame's pen).
        const int dx = std::max(2, rect.width() / 25), dy = std::max(2, rect.height() / 25);
        for (QPoint p : {rect.topLeft() + QPoint(dx, dy), rect.topRight() + QPoint(-dx, dy),
                 rect.bottomLeft() + QPoint(dx, -dy), rect.bottomRight() + QPoint(-dx, -dy)})
            QVERIFY2(near(img.pixelColor(p), background), qPrintable(img.pixelColor(p).name()));
        // Out by 6 pixels: the frame's pen straddles the picture's edge.
        for (QPoint p : {rect.topLeft() + QPoint(-6, -6), rect.bottomRight() + QPoint(6, 6),
                 QPoint(rect.center().x(), rect.bottom() + 6), QPoint(rect.right() + 6, rect.center().y())})
            QCOMPARE(img.pixelColor(p), Untouched);
        // The shapes scale with the rectangle.
        if (file.endsWith(QLatin1String(".emf"))) {
            const QPoint ellipse(rect.left() + rect.width() * 200 / 1000, rect.top() + rect.height() * 175 / 500);
            QVERIFY(near(img.pixelColor(ellipse), EmfRed));
        } else {
            const QPoint circle(rect.left() + rect.width() * 1200 / 5760, rect.top() + rect.height() * 1200 / 2880);
            QVERIFY(near(img.pixelColor(circle), WmfOrange));
        }
    }

    void emptyRectangleDrawsNothing()
    {
        TMetafile mf = load("sample_uemf.emf");
        const QImage img = render(mf, QSize(50, 50), QRect(10, 10, 0, 30));
        QCOMPARE(count(img, img.rect(), Untouched, 0), 50 * 50);
    }

    // The painter comes back as it was given: transform, clip and pen.
    void painterStateIsKept()
    {
        TMetafile mf = load("chart.emf");
        QImage img(200, 200, QImage::Format_RGB32);
        QPainter p(&img);
        p.translate(5, 7);
        p.setClipRect(0, 0, 100, 100);
        p.setPen(Qt::green);
        mf.Draw(p, QRect(0, 0, 150, 100));
        QCOMPARE(p.transform(), QTransform::fromTranslate(5, 7));
        QCOMPARE(p.clipBoundingRect(), QRectF(0, 0, 100, 100));
        QCOMPARE(p.pen().color(), QColor(Qt::green));
    }
};

QTEST_MAIN(TestMetafilePlay)
#include "tst_metafile_play.moc"
