// Giving up a decode half-way: a JPEG decode under a set cancel flag stops
// without remembering an error, and decoding ahead gives up the picture in
// hand when the user moves elsewhere, handing over nothing half-decoded.
// With several workers, the most wanted pictures are taken first, pictures
// being decoded hold their places and bytes until their workers let them go,
// and a decode no longer wanted that its decoder cannot stop is thrown away
// without holding up the others.
#include "../platform/picture/JpegWriter.h"
#include "../support/KelmoraTest.h"
#include "../support/PictureFiles.h"

#include "browse/DecodeAhead.h"
#include "platform/picture/DecodeCancel.h"
#include "platform/picture/Jpeg.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QPainter>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <chrono>
#include <condition_variable>
#include <mutex>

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

// Holds the workers just before they decode the pixels of the paths it is
// told to hold (every path when none is named), until it is opened: a
// decode that takes as long as the test wants, and cannot be given up.
class Gate {
public:
    explicit Gate(QStringList only = {}) : m_only(std::move(only)) { }
    void operator()(const QString &path)
    {
        std::unique_lock lock(m_mutex);
        if (!m_only.isEmpty() && !m_only.contains(path))
            return;
        m_at << path;
        m_changed.notify_all();
        m_changed.wait(lock, [this] { return m_open; });
    }
    // Waits until count workers are held.
    bool WaitFor(int count)
    {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, std::chrono::seconds(20), [&] { return m_at.size() >= count; });
    }
    QStringList Held()
    {
        std::lock_guard lock(m_mutex);
        QStringList l = m_at;
        l.sort();
        return l;
    }
    void Open()
    {
        std::lock_guard lock(m_mutex);
        m_open = true;
        m_changed.notify_all();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    QStringList m_only;
    QStringList m_at;
    bool m_open = false;
};

QStringList Sorted(QStringList l)
{
    l.sort();
    return l;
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
    QStringList pictures(const QString &prefix, int count)
    {
        QStringList paths;
        for (int i = 0; i < count; ++i)
            paths << write(QStringLiteral("%1%2.bmp").arg(prefix).arg(i), MakeBmp(20 + i, 10));
        return paths;
    }

    // Waits (up to 20 s) until done() holds.
    template <class Done> static bool WaitUntil(Done done)
    {
        QElapsedTimer clock;
        clock.start();
        while (!done()) {
            if (clock.elapsed() > 20000)
                return false;
            QThread::usleep(200);
        }
        return true;
    }
    // Waits until a worker has path in hand (false once it is ready instead).
    static bool WaitInHand(const TDecodeAhead &ahead, const QString &path)
    {
        return WaitUntil([&] { return ahead.InHand().contains(path) || ahead.ReadyPaths().contains(path); })
            && ahead.InHand().contains(path);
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
        QVERIFY(WaitUntil([&] { return ahead->InHand().size() == 2 || !ahead->ReadyPaths().isEmpty(); }));
        QCOMPARE(ahead->InHand().size(), 2);
        ahead.reset();
    }

    // The workers start on the pictures in the order they are wanted (the
    // direction of travel first), as many at once as there are workers; the
    // user's own load meanwhile finds nothing and does not wait.
    void mostWantedTakenFirst_data()
    {
        QTest::addColumn<int>("workers");
        QTest::newRow("one worker") << 1;
        QTest::newRow("two workers") << 2;
        QTest::newRow("three workers") << 3;
    }
    void mostWantedTakenFirst()
    {
        QFETCH(int, workers);
        const QStringList wanted = pictures(QStringLiteral("order"), 3);
        Gate gate;
        TDecodeAhead ahead(workers);
        QCOMPARE(ahead.Workers(), workers);
        ahead.SetDecodeGate(std::ref(gate));
        const auto open = qScopeGuard([&] { gate.Open(); });
        ahead.Want(wanted);
        QVERIFY(gate.WaitFor(workers));
        QTest::qWait(50);
        QCOMPARE(gate.Held(), wanted.mid(0, workers));
        QCOMPARE(Sorted(ahead.InHand()), wanted.mid(0, workers));
        QElapsedTimer clock;
        clock.start();
        QVERIFY(!ahead.Take(wanted[0]));
        QVERIFY(clock.elapsed() < 1000);
        gate.Open();
        QVERIFY(ahead.WaitIdle(20000));
        QCOMPARE(Sorted(ahead.ReadyPaths()), wanted);
        QCOMPARE(ahead.PeakHeld(), TDecodeAhead::kMaxAhead);
    }

    // One picture kept and two in the workers' hands, no longer wanted,
    // take every place until those two end: the third worker starts nothing
    // beside them, and what they decode is thrown away.
    void picturesInHandHoldTheirPlaces()
    {
        const QString kept = write(QStringLiteral("kept.bmp"), MakeBmp(8, 8));
        const QStringList first = pictures(QStringLiteral("first"), 2);
        const QStringList next = pictures(QStringLiteral("next"), 2);
        Gate gate(first);
        TDecodeAhead ahead(3);
        ahead.SetDecodeGate(std::ref(gate));
        const auto open = qScopeGuard([&] { gate.Open(); });
        ahead.Want({kept});
        QVERIFY(ahead.WaitIdle(20000));
        ahead.Want(QStringList{kept} + first);
        QVERIFY(gate.WaitFor(2));
        ahead.Want(QStringList{kept} + next);
        QTest::qWait(100);
        QCOMPARE(Sorted(ahead.InHand()), first);
        QCOMPARE(ahead.ReadyPaths(), QStringList{kept});
        gate.Open();
        QVERIFY(ahead.WaitIdle(20000));
        QCOMPARE(Sorted(ahead.ReadyPaths()), Sorted(QStringList{kept} + next));
        QCOMPARE(ahead.PeakHeld(), TDecodeAhead::kMaxAhead);
        QCOMPARE(ahead.GivenUp(), 2);
    }

    // Two pictures at once within bytes for one and a half: the second
    // worker, counting what the first holds, does not decode its picture.
    void picturesBeingDecodedCountInTheBytes()
    {
        const QStringList two = pictures(QStringLiteral("bytes"), 2);
        const int64_t one = int64_t(21) * 10 * 4 + QFileInfo(two[1]).size();
        Gate gate;
        TDecodeAhead ahead(2, one * 8 / 5);
        ahead.SetDecodeGate(std::ref(gate));
        const auto open = qScopeGuard([&] { gate.Open(); });
        ahead.Want(two);
        QVERIFY(gate.WaitFor(1));
        QTRY_VERIFY(ahead.InHand().size() == 1); // the other let its picture go
        gate.Open();
        QVERIFY(ahead.WaitIdle(20000));
        QCOMPARE(ahead.ReadyPaths().size(), 1);
        QVERIFY(ahead.PeakBytes() <= one * 8 / 5);
        QVERIFY(ahead.PeakBytes() >= one * 2 / 3);
    }

    // A picture being decoded counts what its decode takes at its height,
    // kept its decoded size and its file: a HEIC or AVIF decode more (its
    // libraries' planes and copies beside the pixels), a JPEG the same.
    void decodeCountsWhatItTakes_data()
    {
        QTest::addColumn<QString>("fixture");
        QTest::addColumn<bool>("more");
        QTest::newRow("HEIC") << QStringLiteral("corners.heic") << true;
        QTest::newRow("AVIF") << QStringLiteral("corners.avif") << true;
        QTest::newRow("JPEG") << QString() << false;
    }
    void decodeCountsWhatItTakes()
    {
        QFETCH(QString, fixture);
        QFETCH(bool, more);
        const QString path = fixture.isEmpty() ? write(QStringLiteral("quadrants.jpg"), QuadrantsJpeg(64, 32, false))
                                               : write(fixture, PhotoFixture(fixture));
        Gate gate;
        TDecodeAhead ahead(1);
        ahead.SetDecodeGate(std::ref(gate));
        const auto open = qScopeGuard([&] { gate.Open(); });
        ahead.Want({path});
        QVERIFY(gate.WaitFor(1));
        const int64_t decoding = ahead.PeakBytes();
        gate.Open();
        QVERIFY(ahead.WaitIdle(20000));
        QCOMPARE(ahead.ReadyPaths(), QStringList{path});
        const int64_t keptBytes = ahead.ReadyBytes();
        const std::unique_ptr<TGraphic> kept = ahead.Take(path);
        QVERIFY(kept);
        QCOMPARE(keptBytes, int64_t(kept->Width()) * kept->Height() * 4 + QFileInfo(path).size());
        QCOMPARE(ahead.PeakBytes(), std::max(decoding, keptBytes));
        QCOMPARE(decoding > keptBytes, more);
        QCOMPARE(decoding == keptBytes, !more);
    }

    // A decode that cannot stop goes on after the user has moved elsewhere;
    // the other worker decodes the picture now wanted meanwhile. The picture
    // left in hand is thrown away as it ends, or kept when it is wanted again
    // by then (not decoded a second time).
    void decodeNoLongerWanted_data()
    {
        QTest::addColumn<bool>("wantedAgain");
        QTest::newRow("thrown away") << false;
        QTest::newRow("wanted again before it ends") << true;
    }
    void decodeNoLongerWanted()
    {
        QFETCH(bool, wantedAgain);
        const QString slow = write(QStringLiteral("slow.bmp"), MakeBmp(30, 10));
        const QString other = write(QStringLiteral("other.bmp"), MakeBmp(40, 10));
        Gate gate({slow});
        TDecodeAhead ahead(2);
        ahead.SetDecodeGate(std::ref(gate));
        const auto open = qScopeGuard([&] { gate.Open(); });
        ahead.Want({slow});
        QVERIFY(gate.WaitFor(1));
        ahead.Want({other});
        QVERIFY(WaitUntil([&] { return ahead.ReadyPaths().contains(other); }));
        QCOMPARE(ahead.InHand(), QStringList{slow});
        if (wantedAgain) {
            ahead.Want({other, slow});
            QTest::qWait(50);
            QCOMPARE(ahead.InHand(), QStringList{slow}); // not a second time beside it
        }
        gate.Open();
        QVERIFY(ahead.WaitIdle(20000));
        QCOMPARE(Sorted(ahead.ReadyPaths()), wantedAgain ? Sorted({other, slow}) : QStringList{other});
        QCOMPARE(ahead.Decodes(), 2);
        QCOMPARE(ahead.GivenUp(), 1);
    }
};

KELMORA_TEST_MAIN(DecodeCancelTest)
#include "tst_decodecancel.moc"
