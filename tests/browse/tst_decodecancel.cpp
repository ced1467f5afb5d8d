// Giving up a decode half-way: a JPEG decode under a set cancel flag stops
// without remembering an error, and decoding ahead gives up the picture in
// hand when the user moves elsewhere, handing over nothing half-decoded.
#include "../platform/picture/JpegWriter.h"
#include "../support/KelmoraTest.h"
#include "../support/PictureFiles.h"

#include "browse/DecodeAhead.h"
#include "platform/picture/DecodeCancel.h"
#include "platform/picture/Jpeg.h"

#include <QElapsedTimer>
#include <QPainter>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

using namespace kelmora;
using namespace kelmora::test;

namespace {

QByteArray QuadrantsJpeg(int w, int h, bool progressive)
{
    JpegWriteOptions o;
    o.progressive = progressive;
    return WriteJpeg(Quadrants(w, h), o);
}

// The picture drawn at its own size.
QImage Drawn(TGraphic &g)
{
    QImage out(g.Width(), g.Height(), QImage::Format_RGB32);
    out.fill(Qt::black);
    QPainter p(&out);
    g.Draw(p, out.rect());
    return out;
}

// Red, green / blue, white: each quadrant's centre close to its colour.
bool ShowsQuadrants(const QImage &img)
{
    const int w = img.width(), h = img.height();
    const QRgb expected[] = {qRgb(255, 0, 0), qRgb(0, 255, 0), qRgb(0, 0, 255), qRgb(255, 255, 255)};
    const QPoint at[] = {{w / 4, h / 4}, {3 * w / 4, h / 4}, {w / 4, 3 * h / 4}, {3 * w / 4, 3 * h / 4}};
    for (int i = 0; i < 4; ++i) {
        const QRgb p = img.pixel(at[i]);
        if (std::abs(qRed(p) - qRed(expected[i])) > 16 || std::abs(qGreen(p) - qGreen(expected[i])) > 16
            || std::abs(qBlue(p) - qBlue(expected[i])) > 16)
            return false;
    }
    return true;
}

} // namespace

class DecodeCancelTest : public QObject {
    Q_OBJECT

    QTemporaryDir m_tmp;

    QString write(const QString &name, const QByteArray &bytes)
    {
        const QString path = m_tmp.path() + QLatin1Char('/') + name;
        return WriteBytes(path, bytes) ? path : QString();
    }

    // Waits until the worker has path in hand.
    static bool WaitInHand(const TDecodeAhead &ahead, const QString &path)
    {
        QElapsedTimer clock;
        clock.start();
        while (!ahead.InHand().contains(path)) {
            if (clock.elapsed() > 20000 || ahead.ReadyPaths().contains(path))
                return false;
            QThread::usleep(200);
        }
        return true;
    }

private slots:
    // A progressive file is given up while libjpeg reads its scans, a
    // baseline one in its rows; either way the picture decodes whole later.
    void cancelledDecodeLeavesNoError_data()
    {
        QTest::addColumn<bool>("progressive");
        QTest::newRow("baseline") << false;
        QTest::newRow("progressive") << true;
    }
    void cancelledDecodeLeavesNoError()
    {
        QFETCH(bool, progressive);
        TJPEGImage jpeg;
        jpeg.LoadFromBytes(QuadrantsJpeg(64, 48, progressive));
        const std::atomic<bool> cancel = true;
        {
            const TDecodeCancelScope scope(cancel);
            QVERIFY_THROWS_EXCEPTION(EDecodeCancelled, Drawn(jpeg));
        }
        QCOMPARE(TDecodeCancelScope::Current(), nullptr);
        QVERIFY(ShowsQuadrants(Drawn(jpeg)));
        // An unset flag changes nothing.
        TJPEGImage again;
        again.LoadFromBytes(QuadrantsJpeg(64, 48, progressive));
        const std::atomic<bool> keepGoing = false;
        const TDecodeCancelScope scope(keepGoing);
        QVERIFY(ShowsQuadrants(Drawn(again)));
    }

    // The user moves elsewhere while a large picture is in hand: it is given
    // up, never handed over, and decoded whole when it is wanted once more,
    // also when it is wanted again before the worker has let it go.
    void jumpGivesUpThePictureInHand_data()
    {
        QTest::addColumn<bool>("wantedAgainAtOnce");
        QTest::newRow("wanted again later") << false;
        QTest::newRow("wanted again at once") << true;
    }
    void jumpGivesUpThePictureInHand()
    {
        QFETCH(bool, wantedAgainAtOnce);
        const QString big = write(QStringLiteral("big.jpg"), QuadrantsJpeg(4000, 3000, true));
        const QString small = write(QStringLiteral("small.jpg"), QuadrantsJpeg(32, 24, false));
        TDecodeAhead ahead;
        ahead.Want({big});
        QVERIFY(WaitInHand(ahead, big));
        QThread::msleep(20); // most likely in libjpeg's scans by now
        ahead.Want({small});
        if (wantedAgainAtOnce)
            ahead.Want({small, big});
        QVERIFY(ahead.WaitIdle(30000));
        QCOMPARE(ahead.GivenUp(), 1);
        if (!wantedAgainAtOnce) {
            QCOMPARE(ahead.ReadyPaths(), QStringList{small});
            QVERIFY(!ahead.Take(big));
            ahead.Want({big});
            QVERIFY(ahead.WaitIdle(30000));
        }
        std::unique_ptr<TGraphic> g = ahead.Take(big);
        QVERIFY(g);
        QVERIFY(ShowsQuadrants(Drawn(*g)));
        QCOMPARE(ahead.GivenUp(), 1);
    }

    // Clearing and closing give up the picture in hand too.
    void clearGivesUpThePictureInHand()
    {
        const QString big = write(QStringLiteral("big.jpg"), QuadrantsJpeg(4000, 3000, true));
        TDecodeAhead ahead;
        ahead.Want({big});
        QVERIFY(WaitInHand(ahead, big));
        QThread::msleep(20);
        ahead.Clear();
        QVERIFY(ahead.WaitIdle(30000));
        QCOMPARE(ahead.GivenUp(), 1);
        QVERIFY(ahead.ReadyPaths().isEmpty());
    }

    // Closing while two workers decode: the JPEG is given up, the picture
    // whose decoder cannot stop runs to its end, and nothing outlives the
    // close.
    void closeWhileTwoDecodesRun()
    {
        const QString jpeg = write(QStringLiteral("big.jpg"), QuadrantsJpeg(4000, 3000, true));
        QImage noise(3000, 2000, QImage::Format_RGB32);
        for (int y = 0; y < noise.height(); ++y) {
            auto *row = reinterpret_cast<QRgb *>(noise.scanLine(y));
            for (int x = 0; x < noise.width(); ++x)
                row[x] = qRgb((x * 7 + y * 13) & 255, (x * y) & 255, (x ^ y) & 255);
        }
        const QString png = m_tmp.path() + QStringLiteral("/big.png");
        QVERIFY(noise.save(png));
        auto ahead = std::make_unique<TDecodeAhead>(2);
        ahead->Want({jpeg, png});
        QElapsedTimer clock;
        clock.start();
        while (ahead->InHand().size() < 2 && ahead->ReadyPaths().isEmpty() && clock.elapsed() < 20000)
            QThread::usleep(200);
        QCOMPARE(ahead->InHand().size(), 2);
        ahead.reset();
    }
};

KELMORA_TEST_MAIN(DecodeCancelTest)
#include "tst_decodecancel.moc"
