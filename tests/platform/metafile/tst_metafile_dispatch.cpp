// How the players pick and check records: a record plays from the fewest
// bytes its kind needs and is skipped, the play going on, when it is one
// field shorter; a type that shares only its low byte with a known one plays
// as nothing.
#include "MetafileBuilder.h"

#include "platform/metafile/RecordTypes.h"

#include <QImage>
#include <QTest>

using namespace kelmora;
using namespace kelmora::metafile;

namespace {

constexpr quint32 Red = 0x0000FF, Blue = 0xFF0000;
constexpr quint32 R2_BLACK = 1, BLACKNESS = 0x00000042;

QByteArray dwords(std::initializer_list<qint64> values)
{
    QByteArray b;
    for (qint64 v : values)
        test::PutU32(b, quint32(v));
    return b;
}

QByteArray words(std::initializer_list<qint64> values)
{
    QByteArray b;
    for (qint64 v : values)
        test::PutU16(b, quint16(v));
    return b;
}

// A red brush made and selected; then the record; then slot 1 selected (the
// slot a brush record under test fills) and a rectangle over the whole area;
// then the record again when it draws. Returns the colour in the middle.
QColor emfMiddle(quint32 type, const QByteArray &payload, bool draws = false)
{
    test::TEmfBuilder b;
    b.Add(EMR_CREATEBRUSHINDIRECT, {1, 0, Red, 0})
        .Add(EMR_SELECTOBJECT, {1})
        .AddRaw(type, payload)
        .Add(EMR_SELECTOBJECT, {1})
        .Add(EMR_RECTANGLE, {0, 0, 100, 100});
    if (draws)
        b.AddRaw(type, payload);
    return test::PlayMetafile(b.Bytes(), QSize(100, 100)).pixelColor(50, 50);
}

QColor wmfMiddle(quint16 function, const QByteArray &payload, bool draws = false)
{
    test::TWmfBuilder b;
    b.Add(META_CREATEBRUSHINDIRECT, {0, 0x00FF, 0, 0})
        .Add(META_SELECTOBJECT, {0})
        .AddRaw(function, payload)
        .Add(META_SELECTOBJECT, {1})
        .Add(META_RECTANGLE, {100, 100, 0, 0});
    if (draws)
        b.AddRaw(function, payload);
    return test::PlayMetafile(b.Bytes(), QSize(100, 100)).pixelColor(50, 50);
}

} // namespace

class TestMetafileDispatch : public QObject {
    Q_OBJECT

private slots:
    // Each payload is exactly as long as its record kind needs, and changes
    // the middle of the red square when played.
    void emfRecordAtItsMinimum_data()
    {
        QTest::addColumn<quint32>("type");
        QTest::addColumn<QByteArray>("payload");
        QTest::addColumn<QColor>("played");
        QTest::addColumn<bool>("draws");
        QTest::newRow("raster operation") << quint32(EMR_SETROP2) << dwords({R2_BLACK}) << QColor(Qt::black) << false;
        QTest::newRow("viewport origin") << quint32(EMR_SETVIEWPORTORGEX) << dwords({200, 200}) << QColor(Qt::white)
                                         << false;
        QTest::newRow("clip rectangle") << quint32(EMR_INTERSECTCLIPRECT) << dwords({0, 0, 10, 10}) << QColor(Qt::white)
                                        << false;
        QTest::newRow("world transform") << quint32(EMR_SETWORLDTRANSFORM)
                                         << dwords({test::FloatBits(0.25f), 0, 0, test::FloatBits(0.25f), 0, 0})
                                         << QColor(Qt::white) << false;
        QTest::newRow("world transform changed")
            << quint32(EMR_MODIFYWORLDTRANSFORM)
            << dwords({test::FloatBits(1), 0, 0, test::FloatBits(1), test::FloatBits(200), test::FloatBits(200), 4})
            << QColor(Qt::white) << false;
        QTest::newRow("brush") << quint32(EMR_CREATEBRUSHINDIRECT) << dwords({1, 0, Blue, 0}) << QColor(Qt::blue)
                               << false;
        // Bounds, destination, operation, source origin, transform, background
        // colour, usage and an empty bitmap: a blit of the operation alone.
        QTest::newRow("blit without a bitmap")
            << quint32(EMR_BITBLT)
            << dwords({0, 0, 99, 99, 0, 0, 100, 100, BLACKNESS, 0, 0, test::FloatBits(1), 0, 0, test::FloatBits(1), 0,
                   0, 0, 0, 0, 0, 0, 0})
            << QColor(Qt::black) << true;
    }
    void emfRecordAtItsMinimum()
    {
        QFETCH(quint32, type);
        QFETCH(QByteArray, payload);
        QFETCH(QColor, played);
        QFETCH(bool, draws);
        QCOMPARE(emfMiddle(type, payload, draws), played);
        QCOMPARE(emfMiddle(type, payload.chopped(4), draws), QColor(Qt::red));
    }

    void wmfRecordAtItsMinimum_data()
    {
        QTest::addColumn<quint16>("function");
        QTest::addColumn<QByteArray>("payload");
        QTest::addColumn<QColor>("played");
        QTest::addColumn<bool>("draws");
        QTest::newRow("raster operation") << quint16(META_SETROP2) << words({R2_BLACK}) << QColor(Qt::black) << false;
        QTest::newRow("viewport origin") << quint16(META_SETVIEWPORTORG) << words({200, 200}) << QColor(Qt::white)
                                         << false;
        QTest::newRow("clip rectangle") << quint16(META_INTERSECTCLIPRECT) << words({10, 10, 0, 0}) << QColor(Qt::white)
                                        << false;
        QTest::newRow("brush") << quint16(META_CREATEBRUSHINDIRECT) << words({0, 0x0000, 0x00FF, 0}) << QColor(Qt::blue)
                               << false;
        // Operation, height, width, y, x.
        QTest::newRow("pattern blit") << quint16(META_PATBLT) << words({BLACKNESS, 0, 100, 100, 0, 0})
                                      << QColor(Qt::black) << true;
    }
    void wmfRecordAtItsMinimum()
    {
        QFETCH(quint16, function);
        QFETCH(QByteArray, payload);
        QFETCH(QColor, played);
        QFETCH(bool, draws);
        QCOMPARE(wmfMiddle(function, payload, draws), played);
        QCOMPARE(wmfMiddle(function, payload.chopped(2), draws), QColor(Qt::red));
    }

    // The raster operation's record under types that differ from it only
    // above the low byte.
    void lookalikeTypesPlayNothing()
    {
        QCOMPARE(emfMiddle(0x100 | EMR_SETROP2, dwords({R2_BLACK})), QColor(Qt::red));
        QCOMPARE(wmfMiddle(0x0400 | (META_SETROP2 & 0xFF), words({R2_BLACK, 0, 0, 0})), QColor(Qt::red));
    }
};

QTEST_MAIN(TestMetafileDispatch)
#include "tst_metafile_dispatch.moc"
