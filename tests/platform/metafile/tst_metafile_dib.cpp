// Bitmaps in EMF records as the player draws them: the row order the bitmap
// was stored in, the opaque picture a blit shows, and the stored fourth byte
// that only a per-pixel alpha blend uses.
#include "../picture/BmpBuilder.h"
#include "MetafileBuilder.h"
#include "platform/metafile/RecordTypes.h"

#include <QImage>
#include <QTest>

using namespace kelmora;
using namespace kelmora::metafile;
using test::PutU32;
using test::TEmfBuilder;

namespace {

// A 40-byte info header and its colour table.
QByteArray infoHeader(int w, int h, int bitCount, quint32 compression, const QList<QRgb> &palette = {})
{
    test::DibSpec s;
    s.width = w;
    s.height = h;
    s.bitCount = bitCount;
    s.compression = compression;
    s.palette = palette;
    s.colorsUsed = quint32(palette.size());
    return test::dibHeader(s);
}

// EMR_STRETCHDIBITS of the whole bitmap (w x h) onto (0, 0, w, h).
QByteArray stretchDiBits(int w, int h, const QByteArray &header, const QByteArray &bits)
{
    QByteArray r;
    for (qint64 v : std::initializer_list<qint64>{
             0, 0, 0, 0, 0, 0, 0, 0, w, h, 80, header.size(), 80 + header.size(), bits.size(), 0, 0xCC0020, w, h})
        PutU32(r, quint32(v));
    return r + header + bits;
}

// EMR_ALPHABLEND of the whole bitmap onto (0, 0, w, h) with the bitmap's own
// alpha (AC_SRC_ALPHA) at full constant alpha.
QByteArray alphaBlend(int w, int h, const QByteArray &header, const QByteArray &bits)
{
    constexpr qint64 at = 108; // the header follows the record's fields
    QByteArray r;
    for (qint64 v : std::initializer_list<qint64>{0, 0, 0, 0, 0, 0, w, h, 0x01FF0000, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, at,
             header.size(), at + header.size(), bits.size(), w, h})
        PutU32(r, quint32(v));
    return r + header + bits;
}

QImage play(quint32 type, const QByteArray &record)
{
    TEmfBuilder b(QSize(2, 2));
    b.AddRaw(type, record);
    return test::PlayMetafile(b.Bytes(), QSize(2, 2));
}

} // namespace

Q_DECLARE_METATYPE(QList<QRgb>)

class TestMetafileDib : public QObject {
    Q_OBJECT
private slots:
    void blits_data()
    {
        QTest::addColumn<quint32>("type");
        QTest::addColumn<QByteArray>("record");
        QTest::addColumn<QList<QRgb>>("expected"); // the 2 x 2 target, row by row from the top

        const QRgb red = qRgb(255, 0, 0), blue = qRgb(0, 0, 255), white = qRgb(255, 255, 255);
        // The first run paints the first row stored: the top one of a
        // top-down bitmap, the bottom one otherwise.
        const QByteArray runs = test::byteList({2, 1, 0, 0, 0, 1});
        QTest::newRow("bottom-up RLE") << quint32(EMR_STRETCHDIBITS)
                                       << stretchDiBits(2, 2, infoHeader(2, 2, 8, 1, {blue, red}), runs)
                                       << QList<QRgb>{blue, blue, red, red};
        QTest::newRow("top-down RLE") << quint32(EMR_STRETCHDIBITS)
                                      << stretchDiBits(2, 2, infoHeader(2, -2, 8, 1, {blue, red}), runs)
                                      << QList<QRgb>{red, red, blue, blue};
        // A fourth byte of 0 does not make a blit's pixels transparent.
        const QByteArray pixels32 = test::byteList({0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255, 0});
        QTest::newRow("32 bits, blit") << quint32(EMR_STRETCHDIBITS)
                                       << stretchDiBits(2, 2, infoHeader(2, 2, 32, 0), pixels32)
                                       << QList<QRgb>{red, red, red, red};
        // Premultiplied: half-transparent red on the top row (stored last),
        // fully transparent on the bottom row.
        const QByteArray halfRed = test::byteList({0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 128, 128, 0, 0, 128, 128});
        QTest::newRow("32 bits, per-pixel alpha blend")
            << quint32(EMR_ALPHABLEND) << alphaBlend(2, 2, infoHeader(2, 2, 32, 0), halfRed)
            << QList<QRgb>{qRgb(255, 127, 127), qRgb(255, 127, 127), white, white};
    }
    void blits()
    {
        QFETCH(quint32, type);
        QFETCH(QByteArray, record);
        QFETCH(QList<QRgb>, expected);
        const QImage image = play(type, record);
        for (int i = 0; i < 4; ++i) {
            const QRgb got = image.pixel(i % 2, i / 2), want = expected[i];
            QVERIFY2(qAbs(qRed(got) - qRed(want)) <= 2 && qAbs(qGreen(got) - qGreen(want)) <= 2
                    && qAbs(qBlue(got) - qBlue(want)) <= 2,
                qPrintable(QStringLiteral("pixel %1: %2, expected %3")
                               .arg(i)
                               .arg(got, 8, 16, QLatin1Char('0'))
                               .arg(want, 8, 16, QLatin1Char('0'))));
        }
    }
};

QTEST_GUILESS_MAIN(TestMetafileDib)
#include "tst_metafile_dib.moc"
