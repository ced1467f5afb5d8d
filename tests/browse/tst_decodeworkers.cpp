// Decoding ahead on several workers: the most wanted pictures are taken
// first, pictures being decoded hold their places and bytes until their
// workers let them go, and a decode no longer wanted (one its decoder cannot
// stop) is thrown away without holding up the others.
#include "../support/KelmoraTest.h"
#include "../support/PictureFiles.h"

#include "browse/DecodeAhead.h"

#include <QElapsedTimer>
#include <QFileInfo>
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

bool WaitReady(const TDecodeAhead &ahead, const QString &path)
{
    QElapsedTimer clock;
    clock.start();
    while (!ahead.ReadyPaths().contains(path)) {
        if (clock.elapsed() > 20000)
            return false;
        QThread::msleep(1);
    }
    return true;
}

} // namespace

class DecodeWorkersTest : public QObject {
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

private slots:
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
        QVERIFY(WaitReady(ahead, other));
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

KELMORA_TEST_MAIN(DecodeWorkersTest)
#include "tst_decodeworkers.moc"
