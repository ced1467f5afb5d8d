/*
 * Checks how FitPicture scales a picture into an area of 625 by 432 pixels. Each row of fit_data
 * gives a picture size, then the expected stretch flag and shown size, and fit compares all three
 * results with it.
 */
#include "browse/Fit.h"

#include <QTest>

using namespace kelmora;

class FitTest : public QObject {
    Q_OBJECT
private slots:
    void fit_data()
    {
        QTest::addColumn<int>("w");
        QTest::addColumn<int>("h");
        QTest::addColumn<bool>("stretch");
        QTest::addColumn<int>("sw");
        QTest::addColumn<int>("sh");
        QTest::newRow("smaller both ways") << 400 << 300 << false << 400 << 300;
        // Equal to the limits still counts as fitting, so nothing is scaled.
        QTest::newRow("exactly the area") << 625 << 432 << false << 625 << 432;
        QTest::newRow("one pixel too wide") << 626 << 100 << true << 625 << 99;
        QTest::newRow("wide") << 1000 << 500 << true << 625 << 312;
        // Only the height is over: 500 * 432 / 600 gives a width of 360.
        QTest::newRow("narrow but tall") << 500 << 600 << true << 360 << 432;
        QTest::newRow("large both ways") << 800 << 1200 << true << 288 << 432;
        QTest::newRow("no picture") << 0 << 0 << false << 0 << 0;
        // One row over is enough to scale: 625 * 432 / 433 is 623.56, and the fraction is dropped.
        QTest::newRow("one pixel too tall") << 625 << 433 << true << 623 << 432;
        // Too wide, and still too tall after the first step: the width comes
        // from the picture's own size (from the first step's 625 x 438 it
        // would be 616).
        QTest::newRow("too wide, then too tall") << 627 << 440 << true << 615 << 432;
        // 32-bit products would overflow here.
        QTest::newRow("huge") << 2000000000 << 1000000000 << true << 625 << 312;
        // The short side drops to 0, yet the result still counts as stretched.
        QTest::newRow("one by huge") << 1 << 2000000000 << true << 0 << 432;
        QTest::newRow("huge by one") << 2000000000 << 1 << true << 625 << 0;
    }
    void fit()
    {
        QFETCH(int, w);
        QFETCH(int, h);
        QFETCH(bool, stretch);
        QFETCH(int, sw);
        QFETCH(int, sh);
        const FitResult r = FitPicture(w, h, 625, 432);
        QCOMPARE(r.Stretch, stretch);
        QCOMPARE(r.Width, sw);
        QCOMPARE(r.Height, sh);
    }
};

QTEST_GUILESS_MAIN(FitTest)
#include "tst_fit.moc"
