/*
 * Checks the rectangle PrintRect gives for a picture of w by h on a page of PW by PH, and the
 * errors it raises when none can be worked out. Qt Test runs rect() and failure() once for each
 * row that the slot of the same name with _data adds, and QFETCH takes the values by column name.
 * The expected sizes follow one rule: fill the width of the page, or fill its height if the
 * picture would then be too tall, and drop fractions.
 */
#include "browse/PrintRect.h"
#include "platform/Errors.h"

#include <QTest>

using namespace kelmora;

class PrintRectTest : public QObject {
    Q_OBJECT
private slots:
    void rect_data()
    {
        QTest::addColumn<int>("w");
        QTest::addColumn<int>("h");
        QTest::addColumn<int>("PW");
        QTest::addColumn<int>("PH");
        // QRect counts its right and bottom edges inclusively, so this column and the next hold
        // the width and height: a result 4800 wide has r.right() 4799.
        QTest::addColumn<int>("right");
        QTest::addColumn<int>("bottom");
        // Portrait 4800 x 6600 and landscape 6600 x 4800.
        QTest::newRow("small wide: enlarged by width") << 1000 << 500 << 4800 << 6600 << 4800 << 2400;
        // Filling the width would make the picture 1000 * 4800 / 500 = 9600 high, more than 6600,
        // so the height decides: 500 * 6600 / 1000 = 3300 wide.
        QTest::newRow("small tall: enlarged by height") << 500 << 1000 << 4800 << 6600 << 3300 << 6600;
        QTest::newRow("small square: by width") << 1000 << 1000 << 4800 << 6600 << 4800 << 4800;
        QTest::newRow("square on landscape: cut back") << 1000 << 1000 << 6600 << 4800 << 4800 << 4800;
        QTest::newRow("W 5333.3335 on landscape") << 1000 << 900 << 6600 << 4800 << 5333 << 4800;
        QTest::newRow("640 x 480") << 640 << 480 << 4800 << 6600 << 4800 << 3600;
        QTest::newRow("H 2057.1428 truncated") << 7 << 3 << 4800 << 6600 << 4800 << 2057;
        QTest::newRow("large: reduced by width") << 10000 << 5000 << 4800 << 6600 << 4800 << 2400;
        QTest::newRow("as wide as the page") << 4800 << 100 << 4800 << 6600 << 4800 << 100;
        QTest::newRow("as tall as the page") << 100 << 6600 << 4800 << 6600 << 100 << 6600;
        QTest::newRow("large: by width, then by height") << 10000 << 20000 << 4800 << 6600 << 3300 << 6600;
        // Single precision: H is 3999.9998 in float (4000 in double) ...
        QTest::newRow("float H below 4000") << 6 << 5 << 4800 << 6600 << 4800 << 3999;
        // ... and W exactly 1800 in float (1799.99... in double).
        QTest::newRow("float W exactly 1800") << 3 << 11 << 4800 << 6600 << 1800 << 6600;
        // Extreme proportions and sizes.
        QTest::newRow("1 x 100000: zero width") << 1 << 100000 << 4800 << 6600 << 0 << 6600;
        QTest::newRow("100000 x 1: zero height") << 100000 << 1 << 4800 << 6600 << 4800 << 0;
        QTest::newRow("65535 square portrait") << 65535 << 65535 << 4800 << 6600 << 4800 << 4800;
        QTest::newRow("65535 square landscape") << 65535 << 65535 << 6600 << 4800 << 4800 << 4800;
        // A width of 0 is no error as long as there is a height: the page height is filled and the
        // width stays 0.
        QTest::newRow("zero width, some height") << 0 << 5 << 4800 << 6600 << 0 << 6600;
        QTest::newRow("zero width, tall") << 0 << 100000 << 4800 << 6600 << 0 << 6600;
    }
    void rect()
    {
        QFETCH(int, w);
        QFETCH(int, h);
        QFETCH(int, PW);
        QFETCH(int, PH);
        QFETCH(int, right);
        QFETCH(int, bottom);
        const QRect r = PrintRect(w, h, PW, PH);
        QCOMPARE(r.left(), 0);
        QCOMPARE(r.top(), 0);
        QCOMPARE(r.width(), right);
        QCOMPARE(r.height(), bottom);
    }

    void failure_data()
    {
        QTest::addColumn<int>("w");
        QTest::addColumn<int>("h");
        QTest::addColumn<QString>("text");
        // In IEEE arithmetic 0 / 0 is an invalid operation, while another finite number over 0 is
        // a division by zero, hence the two texts.
        QTest::newRow("no picture") << 0 << 0 << QStringLiteral("Invalid floating point operation");
        QTest::newRow("zero height") << 7 << 0 << QStringLiteral("Floating point division by zero");
        QTest::newRow("wide, zero height") << 100000 << 0 << QStringLiteral("Floating point division by zero");
    }
    void failure()
    {
        QFETCH(int, w);
        QFETCH(int, h);
        QFETCH(QString, text);
        try {
            PrintRect(w, h, 4800, 6600);
            QFAIL("no error");
        } catch (const Exception &e) {
            QCOMPARE(e.Message(), text);
        }
    }

    // A float that leaves the integer range is an error, never a wrapped size.
    void beyondIntegerRange() { QVERIFY_THROWS_EXCEPTION(EOverflow, PrintRect(1000, 500, INT32_MAX, INT32_MAX)); }
};

QTEST_GUILESS_MAIN(PrintRectTest)
#include "tst_printrect.moc"
